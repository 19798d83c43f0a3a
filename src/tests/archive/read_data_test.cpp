#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "src/archive/oodle_decompress.hpp"
#include "src/archive/resource_file.hpp"
#include "src/archive/resource_location.hpp"
#include "src/tests/fixtures/archive_builder.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/claiming_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/memset_stream.hpp"
#include "src/tests/fixtures/peak_memory.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using fixtures::ArchiveBuilder;
using fixtures::GameFolder;
using fixtures::text_bytes;
using quarn::IoError;
using quarn::IoErrorKind;

const std::vector<std::uint8_t> RAW = text_bytes("the entry's decoded data");

// One archive entry of each compression kind, as the game stores it.
ArchiveBuilder archive_of_every_kind() {
    ArchiveBuilder archive;
    // Stored: raw size deliberately wrong, it is not consulted.
    archive.add({.type = "rawfile", .name = "stored", .stored = RAW, .raw_size = 3});
    archive.add({.type = "rawfile",
                 .name = "kind1",
                 .stored = RAW,
                 .raw_size = RAW.size(),
                 .compression = CompressionKind::Unhandled1});
    archive.add_compressed("rawfile", "kind2", fixtures::stand_in_compress(RAW), RAW.size(), CompressionKind::Oodle);
    archive.add({.type = "rawfile",
                 .name = "kind3",
                 .stored = RAW,
                 .raw_size = RAW.size(),
                 .compression = CompressionKind::Unhandled3});
    // Kind 4: the builder puts 12 header bytes before the block; the stand-in fails on them.
    archive.add_compressed("rawfile", "kind4", fixtures::stand_in_compress(RAW), RAW.size(),
                           CompressionKind::OodleAfterHeader);
    archive.add_compressed("rawfile", "kind5", fixtures::stand_in_compress(RAW), RAW.size(), CompressionKind::Oodle5);
    return archive;
}

std::vector<ResourceLocation> locations_of(const std::filesystem::path& path) {
    auto index = ResourceFile::read_index(path);
    EXPECT_TRUE(index);
    std::vector<ResourceLocation> locations;
    for (const auto& entry : index->entries()) locations.push_back(index->location(entry));
    return locations;
}

TEST(ReadData, EveryCompressionKindOnReadableAndMissingFiles) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    GameFolder folder;
    const auto path = folder.write("a.resources", archive_of_every_kind());
    const auto locations = locations_of(path);
    ASSERT_EQ(locations.size(), 6u);

    struct Case {
        CompressionKind kind;
        std::optional<ReadError> error;  // none: the data is RAW
    };
    const Case cases[] = {
        {CompressionKind::Stored, {}},
        {CompressionKind::Unhandled1, ReadError::Unsupported{}},
        {CompressionKind::Oodle, {}},
        {CompressionKind::Unhandled3, ReadError::Unsupported{}},
        {CompressionKind::OodleAfterHeader, {}},
        {CompressionKind::Oodle5, {}},
    };
    const auto missing = archive_handle(folder.path() / "gone.resources");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(static_cast<int>(cases[i].kind));
        ASSERT_EQ(locations[i].compression, cases[i].kind);
        auto data = locations[i].read_data();
        if (cases[i].error) {
            ASSERT_FALSE(data);
            EXPECT_EQ(data.error(), *cases[i].error);
        } else {
            ASSERT_TRUE(data);
            EXPECT_EQ(std::vector(data->data().begin(), data->data().end()), RAW);
            EXPECT_EQ(data->position(), 0u);
        }
        // An unreadable archive is an input/output error whatever the kind.
        ResourceLocation elsewhere = locations[i];
        elsewhere.archive = missing;
        auto failed = elsewhere.read_data();
        ASSERT_FALSE(failed);
        ASSERT_TRUE(failed.error().is<ReadError::Io>());
        EXPECT_EQ(failed.error().get_if<ReadError::Io>()->error.kind, IoErrorKind::NotFound);
    }
}

TEST(ReadData, GoesThroughTheArchiveItsIndexKeepsOpen) {
    GameFolder folder;
    ArchiveBuilder archive;
    archive.add({.type = "rawfile", .name = "stored", .stored = RAW, .raw_size = RAW.size()});
    const auto path = folder.write("a.resources", archive);
    std::optional<ResourceLocation> location;
    {
        auto index = ResourceFile::read_index(path);
        ASSERT_TRUE(index);
        location = index->location(index->entries()[0]);
        // Moved away: only the file the index holds open still reaches the bytes.
        std::filesystem::rename(path, folder.path() / "moved.resources");
        auto data = location->read_data();
        ASSERT_TRUE(data);
        EXPECT_EQ(std::vector(data->data().begin(), data->data().end()), RAW);
    }
    // With the index gone the location opens its path again, which is no longer there.
    auto failed = location->read_data();
    ASSERT_FALSE(failed);
    ASSERT_TRUE(failed.error().is<ReadError::Io>());
    EXPECT_EQ(failed.error().get_if<ReadError::Io>()->error.kind, IoErrorKind::NotFound);
}

// A location over a file holding `bytes`, to reach corners the index never produces.
struct Stored {
    GameFolder folder;
    ResourceLocation location;

    explicit Stored(const std::vector<std::uint8_t>& bytes) {
        location.archive = archive_handle(folder.write("x.resources", bytes));
        location.stored_size = bytes.size();
    }
};

TEST(ReadData, RangesOfTheStoredBytes) {
    Stored file(text_bytes("0123456789"));
    struct Case {
        std::uint64_t offset;
        std::uint64_t size;
        std::optional<std::string_view> data;  // none: "failed to fill whole buffer"
    };
    const Case cases[] = {
        {0, 4, "0123"},                  // offset 0 is the first byte
        {6, 4, "6789"},                  // up to the last byte
        {3, 0, ""},                      // nothing stored
        {7, 4, {}},                      // one byte past the end
        {11, 1, {}},                     // starts past the end
        {~std::uint64_t{0} - 2, 8, {}},  // offset plus size overflows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        file.location.data_offset = c.offset;
        file.location.stored_size = c.size;
        auto data = file.location.read_data();
        if (c.data) {
            ASSERT_TRUE(data);
            EXPECT_EQ(std::vector(data->data().begin(), data->data().end()), text_bytes(*c.data));
        } else {
            ASSERT_FALSE(data);
            EXPECT_EQ(data.error(), ReadError(IoError::unexpected_eof()));
        }
    }
}

TEST(ReadData, DecoderOutcomes) {
    const auto block = fixtures::stand_in_compress(RAW);
    Stored file(block);
    const ReadError decompression = ReadError::Decompression{};
    struct Case {
        const char* what;
        OodleDecoder decoder;
        CompressionKind kind;
        std::uint64_t raw_size;
        std::uint64_t stored_size;
        ReadError error;
    };
    const Case cases[] = {
        // A decode short of the raw size must not pass for data padded with zeros.
        {"short", fixtures::short_stand_in_decoder(RAW.size() - 1), CompressionKind::Oodle, RAW.size(), block.size(),
         decompression},
        {"failing", fixtures::failing_decoder(), CompressionKind::Oodle5, RAW.size(), block.size(), decompression},
        // Far above what an entry may claim: refused before the buffer exists.
        {"absurd raw size", fixtures::stand_in_decoder(), CompressionKind::Oodle, std::uint64_t{1} << 40, block.size(),
         IoError::out_of_memory()},
        {"kind 4 shorter than its header", fixtures::stand_in_decoder(), CompressionKind::OodleAfterHeader, RAW.size(),
         11, decompression},
        {"unknown kind", fixtures::stand_in_decoder(), static_cast<CompressionKind>(9), RAW.size(), block.size(),
         ReadError::Unsupported{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedOodleDecoder decoder(c.decoder);
        file.location.compression = c.kind;
        file.location.raw_size = c.raw_size;
        file.location.stored_size = c.stored_size;
        auto data = file.location.read_data();
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error(), c.error);
    }
}

TEST(OodleDecompress, WrappersReportTheDecoderResult) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    const auto block = fixtures::stand_in_compress(RAW);

    std::vector<std::uint8_t> out(RAW.size());
    EXPECT_EQ(oodle_decompress(block, out), RAW.size());
    EXPECT_EQ(out, RAW);
    EXPECT_EQ(oodle_decompress_owned(block, out), RAW.size());
    auto owned = oodle_decompress_owned(block, RAW.size(), MAX_ENTRY_RAW_SIZE);
    ASSERT_TRUE(owned);
    EXPECT_EQ(*owned, RAW);

    // Failures: a destination of the wrong size, and the compressed buffer is still released
    // (the leak checker would see it otherwise).
    std::vector<std::uint8_t> too_long(RAW.size() + 1);
    EXPECT_EQ(oodle_decompress(block, too_long), std::unexpected(ReadError(ReadError::Decompression{})));
    EXPECT_EQ(oodle_decompress_owned(block, too_long), std::unexpected(ReadError(ReadError::Decompression{})));
    EXPECT_EQ(oodle_decompress_owned(block, RAW.size() + 1, MAX_ENTRY_RAW_SIZE),
              std::unexpected(ReadError(ReadError::Decompression{})));
}

TEST(OodleDecompress, StreamDecoderSitsBehindTheDoorByDefault) {
    // Two one-block Kraken streams: a stored block (header 4C 06, then the bytes) and the
    // smallest stream there is, a 6-byte memset block of 256 KiB (header 0C 06, quantum
    // 07 FF FF, the byte).
    std::vector<std::uint8_t> stored = {0x4C, 0x06};
    stored.insert(stored.end(), RAW.begin(), RAW.end());
    std::vector<std::uint8_t> out(RAW.size());
    EXPECT_EQ(oodle_decompress(stored, out), RAW.size());
    EXPECT_EQ(out, RAW);

    auto memset = oodle_decompress_owned({0x0C, 0x06, 0x07, 0xFF, 0xFF, 0x2A}, 0x40000, MAX_ENTRY_RAW_SIZE);
    ASSERT_TRUE(memset);
    EXPECT_EQ(std::count(memset->begin(), memset->end(), 0x2A), 0x40000);
}

TEST(OodleDecompress, RawSizesNoStreamCanReachAreRefusedBeforeDecoding) {
    struct Case {
        std::uint64_t raw_size;
        std::uint64_t compressed_size;
        std::uint64_t max_raw_size;
        std::optional<ReadError> refused;  // none: the decoder runs
    };
    const ReadError decompression = ReadError::Decompression{};
    const Case cases[] = {
        {0, 0, MAX_ENTRY_RAW_SIZE, {}},
        {0x40000, 6, MAX_ENTRY_RAW_SIZE, {}},             // one 256 KiB block in its smallest form
        {0x40001, 6, MAX_ENTRY_RAW_SIZE, decompression},  // a second block needs 6 bytes more
        {0x40001, 12, MAX_ENTRY_RAW_SIZE, {}},
        {1, 5, MAX_ENTRY_RAW_SIZE, decompression},
        {0x40001, 12, 0x40000, IoError::out_of_memory()},  // above the cap of its kind
        {~std::uint64_t{0}, 100, ~std::uint64_t{0}, decompression},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw_size);
        int calls = 0;
        ScopedOodleDecoder decoder([&calls](auto, auto) -> std::expected<std::size_t, quarn::lz::Error> {
            ++calls;
            return std::unexpected(quarn::lz::Error::truncated);
        });
        const std::vector<std::uint8_t> compressed(c.compressed_size);
        auto decoded = oodle_decode(compressed, c.raw_size, c.max_raw_size);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.refused.value_or(decompression));
        EXPECT_EQ(calls, c.refused ? 0 : 1);
    }
}

// Entries whose few stored bytes claim hundreds of megabytes: one real 256 KiB block, then bytes
// that are no block. Within the cap the claim costs only what decodes; above it nothing at all.
TEST(ReadData, HostileRawSizesCostNoMemory) {
    std::vector<std::uint8_t> block = {0x0C, 0x06, 0x07, 0xFF, 0xFF, 0x2A};  // a 256 KiB memset block
    struct Case {
        std::size_t stored_size;
        std::uint64_t raw_size;
        ReadError error;
    };
    const Case cases[] = {
        {6'000, 250'000'000, ReadError::Decompression{}},
        {60'000, 2'600'000'000, IoError::out_of_memory()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw_size);
        block.resize(c.stored_size);
        ArchiveBuilder archive;
        archive.add({.type = "rawfile",
                     .name = "claim",
                     .stored = block,
                     .raw_size = c.raw_size,
                     .compression = CompressionKind::Oodle});
        GameFolder folder;
        const auto locations = locations_of(folder.write("a.resources", archive));
        ASSERT_EQ(locations.size(), 1u);
        fixtures::reset_peak_memory();
        const std::uint64_t before = fixtures::peak_memory();
        auto data = locations[0].read_data();
        const std::uint64_t grown = fixtures::peak_memory() - before;
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error(), c.error);
        EXPECT_LT(grown, std::uint64_t{48} << 20) << "the claim cost " << (grown >> 20) << " MiB";
    }
}

// A reader of the data's first bytes gets the blocks that hold them from the real decoder, and
// nothing behind: here the stream behind its first block claims a gigabyte. Stored bytes come whole.
TEST(ReadData, APrefixDecodesOnlyTheBlocksThatHoldIt) {
    constexpr std::uint64_t BLOCK = fixtures::MEMSET_BLOCK_SIZE;
    const std::vector<std::uint8_t> resource(BLOCK + 10, 7);
    ArchiveBuilder archive;
    archive.add_compressed("rawfile", "claim", fixtures::claiming_stream(resource, fixtures::CLAIMED_RAW_SIZE),
                           fixtures::CLAIMED_RAW_SIZE);
    archive.add_stored("rawfile", "stored", RAW);
    GameFolder folder;
    const auto locations = locations_of(folder.write("a.resources", archive));
    ASSERT_EQ(locations.size(), 2u);
    const struct {
        std::size_t location;
        std::uint64_t wanted;
        std::uint64_t length;
    } cases[] = {{0, 1, BLOCK}, {0, BLOCK, BLOCK}, {0, BLOCK + 1, 2 * BLOCK}, {1, 1, RAW.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        const ResourceLocation& location = locations[c.location];
        const auto stored = location.read_stored();
        ASSERT_TRUE(stored);
        fixtures::reset_peak_memory();
        const std::uint64_t before = fixtures::peak_memory();
        auto data = location.data_prefix_from(*stored, c.wanted);
        const std::uint64_t grown = fixtures::peak_memory() - before;
        ASSERT_TRUE(data);
        EXPECT_EQ(data->length(), c.length);
        const auto expected = c.location == 0 ? std::span(resource) : std::span(RAW);
        EXPECT_TRUE(std::ranges::equal(data->data().first(std::min(c.length, expected.size())),
                                       expected.first(std::min(c.length, expected.size()))));
        EXPECT_LT(grown, std::uint64_t{48} << 20) << "the prefix cost " << (grown >> 20) << " MiB";
    }
}

// A bound is checked before anything is read: on the raw size of compressed data, on the stored
// size of data stored as is, whatever the raw size field says.
TEST(ReadData, ABoundRefusesLargerDataBeforeReadingIt) {
    constexpr std::string_view REFUSAL = "an entry of more than 10 bytes";
    constexpr EntryBound BOUND{10, REFUSAL};
    const struct {
        std::uint64_t stored_size;
        std::uint64_t raw_size;
        CompressionKind compression;
        bool refused;
    } cases[] = {
        {10, 10, CompressionKind::Stored, false},
        {11, 1, CompressionKind::Stored, true},
        {5, 10, CompressionKind::Oodle, false},
        {5, 11, CompressionKind::Oodle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored_size << " " << c.raw_size);
        ResourceLocation location;
        location.archive = archive_handle("/no/such/archive.resources");
        location.stored_size = c.stored_size;
        location.raw_size = c.raw_size;
        location.compression = c.compression;
        EXPECT_EQ(location.check_bound(BOUND).has_value(), !c.refused);
        const auto data = location.read_data(BOUND);
        ASSERT_FALSE(data);  // past the bound, or else the missing archive
        EXPECT_EQ(data.error() == ReadError(ReadError::Unsupported{REFUSAL}), c.refused);
    }
}

}  // namespace
}  // namespace ombrel
