/*
 * Checks ResourceFile::read_index against archive files written into a temporary GameFolder,
 * either field by field with ByteWriter or through ArchiveBuilder, whose layout() gives the byte
 * position of each region. Each test writes bytes, reads the index back from the path, then
 * inspects either the entries with their texts and locations or the exact ReadError returned. The
 * corruption and truncation tables build a fresh archive per case, so each case checks one fault
 * alone. Layout the reader does not accept gives Unsupported, bad text gives invalid_data, and
 * counts or regions that run past the file give unexpected_eof.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "src/archive/resource_file.hpp"
#include "src/tests/fixtures/archive_builder.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

using fixtures::ArchiveBuilder;
using fixtures::GameFolder;
using fixtures::text_bytes;
using quarn::IoError;
namespace layout = archive_layout;

TEST(ResourceFile, ReadsAHandLaidArchive) {
    // Written field by field at the game's offsets, apart from the builder: one entry, texts
    // "image" and "a/b.tga", string base 5 into a 7-slot string-index table.
    fixtures::ByteWriter file;
    // The header is 136 bytes, which is also where the entry table begins, so the single 144-byte
    // entry ends at 280, the string block's offset.
    file.put_zeros(136);
    file.patch_u32(36, 1);    // entry count
    file.patch_u32(44, 1);    // 4-byte aux items
    file.patch_u32(48, 7);    // string-index count
    file.patch_u32(52, 1);    // 16-byte aux items
    file.patch_u64(68, 280);  // string block
    file.patch_u64(84, 136);  // entry table
    file.put_zeros(144);
    // Lookup trace: the type reads slot string base 5 plus type index 1, slot 6, which holds text
    // 0, "image"; the name reads slot 5 plus 0, which holds text 1, "a/b.tga".
    file.patch_u64(136 + 0, 1);        // type index
    file.patch_u64(136 + 8, 0);        // name index
    file.patch_u64(136 + 32, 5);       // string base
    file.patch_u64(136 + 56, 0x1122);  // data offset
    file.patch_u64(136 + 64, 0x33);    // stored size
    file.patch_u64(136 + 72, 0x44);    // raw size
    file.patch_u64(136 + 88, 0x55);    // generation
    file.patch_u64(136 + 96, 0x66);    // stream hash
    file.patch_u32(136 + 104, 81);     // version
    // Compression 4 reads back as OodleAfterHeader, and qualifier 407 reads back as locale EnUs
    // with variation 0, as the checks below expect.
    file.patch_u16(136 + 112, 4);      // compression
    file.patch_u16(136 + 114, 407);    // qualifier
    // String block: a text count of 2, two skipped 8-byte values, then the two NUL-terminated
    // texts in text-number order.
    file.put_u64(2).put_u64(0).put_u64(0).put_null_string("image").put_null_string("a/b.tga");
    // The aux block's offset is known only once the texts are written, so the header field at 100
    // is patched afterwards.
    const std::size_t aux = file.size();
    file.patch_u64(100, aux);
    // One 4-byte and one 16-byte aux item, matching the counts at 44 and 52; the test never checks
    // their 0xFF contents.
    file.put_fill(4 + 16, 0xFF);
    // Slots 0 to 4 hold 9, which is past the two texts; the read still succeeds, so slots that no
    // entry reaches are not checked.
    for (std::uint64_t slot : {9, 9, 9, 9, 9, 1, 0}) file.put_u64(slot);

    GameFolder folder;
    auto index = ResourceFile::read_index(folder.write("hand.resources", file.bytes()));
    ASSERT_TRUE(index);
    ASSERT_EQ(index->entries().size(), 1u);
    const ResourceEntry& entry = index->entries()[0];
    EXPECT_EQ(index->type_text(entry), "image");
    EXPECT_EQ(index->name_text(entry), "a/b.tga");
    const ResourceLocation location = index->location(entry);
    EXPECT_EQ(location.name, "a/b.tga");
    // The location holds the index's own archive handle, whose path is the file that was read.
    EXPECT_EQ(location.archive, index->archive());
    EXPECT_EQ(location.archive->path, folder.path() / "hand.resources");
    EXPECT_EQ(index->type_word(entry), "image");
    EXPECT_EQ(location.data_offset, 0x1122u);
    EXPECT_EQ(location.stored_size, 0x33u);
    EXPECT_EQ(location.raw_size, 0x44u);
    EXPECT_EQ(location.generation, 0x55u);
    EXPECT_EQ(location.stream_hash, 0x66u);
    EXPECT_EQ(location.version, 81u);
    EXPECT_EQ(location.compression, CompressionKind::OodleAfterHeader);
    EXPECT_EQ(location.variation, 0);
    EXPECT_EQ(location.locale, Locale::EnUs);
}

TEST(ResourceFile, EntriesInTableOrderWithSharedTexts) {
    ArchiveBuilder archive;
    archive.add_stored("image", "x.tga", text_bytes("1"));
    archive.add_stored("model", "x.tga", text_bytes("22"));  // same name text as the first
    // A record added without data: its stored size reads back as 0, while the given generation
    // comes through.
    archive.add({.type = "image", .name = "ünïcode/ß", .generation = 7, .stream_hash = 9});
    GameFolder folder;
    std::vector<ResourceLocation> locations;
    quarn::SharedText type_word;
    {
        auto index = ResourceFile::read_index(folder.write("a.resources", archive));
        ASSERT_TRUE(index);
        ASSERT_EQ(index->entries().size(), 3u);
        EXPECT_EQ(index->text_count(), 4u);  // image, x.tga, model, ünïcode/ß
        const std::pair<std::string_view, std::string_view> expected[] = {
            {"image", "x.tga"}, {"model", "x.tga"}, {"image", "ünïcode/ß"}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(index->type_text(index->entries()[i]), expected[i].first);
            EXPECT_EQ(index->name_text(index->entries()[i]), expected[i].second);
            locations.push_back(index->location(index->entries()[i]));
        }
        type_word = index->type_word(index->entries()[1]);
        EXPECT_EQ(index->entries()[2].stored_size, 0u);
        EXPECT_EQ(index->entries()[2].generation, 7u);
    }
    // The names and type words are parts of the index's one text pool and outlive the index; all
    // locations share the archive's one handle.
    EXPECT_EQ(locations[0].name, "x.tga");
    // Equal data pointers show that both entries' "x.tga" resolve to the same pooled text rather
    // than to separate copies.
    EXPECT_EQ(locations[0].name.data(), locations[1].name.data());
    EXPECT_EQ(locations[2].name, "ünïcode/ß");
    EXPECT_EQ(type_word, "model");
    EXPECT_EQ(locations[0].archive.get(), locations[2].archive.get());
}

TEST(ResourceFile, QualifierGivesVariationOrLocale) {
    struct Case {
        std::uint16_t qualifier;
        std::uint16_t variation;
        Locale locale;
    };
    // Qualifiers 100 to 102 become the variation itself, and 400 to 435 become a locale; anything
    // else, such as 99, 103, 399 or 436, gives variation 0 and Locale::None.
    const Case cases[] = {
        {0, 0, Locale::None},     {99, 0, Locale::None},  {100, 100, Locale::None}, {101, 101, Locale::None},
        {102, 102, Locale::None}, {103, 0, Locale::None}, {399, 0, Locale::None},   {400, 0, Locale::ArAe},
        {418, 0, Locale::KoKr},   {435, 0, Locale::ZhTw}, {436, 0, Locale::None},   {0xFFFF, 0, Locale::None},
    };
    ArchiveBuilder archive;
    // One entry per case, in case order, so entry i is read back against cases[i].
    for (const auto& c : cases) archive.add({.type = "t", .name = "n", .qualifier = c.qualifier});
    GameFolder folder;
    auto index = ResourceFile::read_index(folder.write("q.resources", archive));
    ASSERT_TRUE(index);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].qualifier);
        const auto location = index->location(index->entries()[i]);
        EXPECT_EQ(location.variation, cases[i].variation);
        EXPECT_EQ(location.locale, cases[i].locale);
    }
}

TEST(ResourceFile, EmptyArchive) {
    GameFolder folder;
    // An archive with no entries still reads successfully and gives an empty entry list rather
    // than an error.
    auto index = ResourceFile::read_index(folder.write("empty.resources", ArchiveBuilder{}));
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->entries().empty());
}

TEST(ResourceFile, LayoutFaults) {
    ArchiveBuilder archive;
    archive.add_stored("image", "a", text_bytes("data of a"));
    archive.add_stored("model", "b", text_bytes("data of b"));
    const auto where = archive.layout();
    // Byte position of a field inside entry i of the built archive's entry table.
    const auto entry = [&](std::size_t i, std::size_t field) {
        return where.entry_table + layout::ENTRY_SIZE * i + field;
    };
    const ReadError unsupported = ReadError::Unsupported{};

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> corrupt;
        ReadError error;
    };
    const Case cases[] = {
        {"entry table not at 136", [](auto& b) { fixtures::patch_u64(b, layout::ENTRY_TABLE_OFFSET_AT, 144); },
         unsupported},
        {"string block one byte late",
         [&](auto& b) { fixtures::patch_u64(b, layout::STRING_TABLE_OFFSET_AT, where.string_block + 1); }, unsupported},
        {"compression 6", [&](auto& b) { fixtures::patch_u16(b, entry(1, layout::COMPRESSION_AT), 6); }, unsupported},
        {"compression 7", [&](auto& b) { fixtures::patch_u16(b, entry(0, layout::COMPRESSION_AT), 7); }, unsupported},
        {"name position past the string-index table",
         [&](auto& b) { fixtures::patch_u64(b, entry(1, layout::NAME_INDEX_AT), 3); }, unsupported},
        {"string base plus index wraps",
         [&](auto& b) { fixtures::patch_u64(b, entry(0, layout::STRING_BASE_AT), ~std::uint64_t{0}); }, unsupported},
        {"text number past the texts", [&](auto& b) { fixtures::patch_u64(b, where.string_index_table + 8, 4); },
         unsupported},
        {"text not UTF-8", [&](auto& b) { b[where.texts] = 0xFF; }, IoError::invalid_data()},
        {"aux position wraps", [&](auto& b) { fixtures::patch_u64(b, layout::AUX_OFFSET_AT, ~std::uint64_t{0}); },
         IoError::invalid_seek()},
        // Counts that claim more than the file holds fail before anything is sized by them.
        {"billions of entries", [](auto& b) { fixtures::patch_u32(b, layout::ENTRY_COUNT_AT, 0xFFFFFFFF); },
         IoError::unexpected_eof()},
        {"billions of texts", [&](auto& b) { fixtures::patch_u64(b, where.string_block, ~std::uint64_t{0} / 8); },
         IoError::unexpected_eof()},
        {"billions of string indices",
         [](auto& b) { fixtures::patch_u32(b, layout::STRING_INDEX_COUNT_AT, 0xFFFFFFFF); }, IoError::unexpected_eof()},
    };
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh build so that earlier corruptions do not carry over, and
        // each overwrites the same file name.
        auto bytes = archive.build();
        c.corrupt(bytes);
        auto index = ResourceFile::read_index(folder.write("bad.resources", bytes));
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error(), c.error);
    }
}

TEST(ResourceFile, TruncationInEveryRegion) {
    ArchiveBuilder archive;
    archive.add_stored("image", "first", text_bytes("0123456789"));
    archive.add_stored("image", "second", text_bytes("abc"));
    const auto where = archive.layout();
    const auto bytes = archive.build();
    // Each cut ends the file inside one region the index must read, from an empty file up to the
    // string-index table, and every one must give unexpected_eof rather than a partial index.
    const std::pair<const char*, std::uint64_t> cuts[] = {
        {"empty file", 0},
        {"header", 100},
        {"entry table", where.entry_table + layout::ENTRY_SIZE + 20},
        {"text count", where.string_block + 4},
        {"skipped values", where.texts - 4},
        {"texts", where.texts + 3},
        {"aux block", where.aux + 2},
        {"string-index table", where.string_index_table + 12},
    };
    GameFolder folder;
    for (const auto& [what, length] : cuts) {
        SCOPED_TRACE(what);
        auto index =
            ResourceFile::read_index(folder.write("cut.resources", std::vector(bytes.begin(), bytes.begin() + length)));
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error(), ReadError(IoError::unexpected_eof()));
    }
    // Entry data is never read by the index.
    auto index = ResourceFile::read_index(
        folder.write("cut.resources", std::vector(bytes.begin(), bytes.begin() + where.end - 5)));
    EXPECT_TRUE(index);
}

TEST(ResourceFile, MissingArchive) {
    GameFolder folder;
    auto index = ResourceFile::read_index(folder.path() / "none.resources");
    ASSERT_FALSE(index);
    // A file that does not exist surfaces as ReadError::Io carrying the NotFound kind, unlike
    // truncation, which gives unexpected_eof.
    ASSERT_TRUE(index.error().is<ReadError::Io>());
    EXPECT_EQ(index.error().get_if<ReadError::Io>()->error.kind, quarn::IoErrorKind::NotFound);
}

}  // namespace
}  // namespace ombrel
