/*
 * Checks StreamDbCache, which mount fills from every file with the exact ".streamdb" extension
 * directly inside a folder, mapping 64-bit keys to block records. For a key and an expected raw
 * size, read returns a byte cursor over the block. The stored bytes come back as they are when the
 * raw size equals the stored size, and otherwise pass through the decoder installed by
 * ScopedOodleDecoder. Copies of a cache share one index, which a mount replaces. Later duplicate
 * keys override earlier ones, and a failed mount keeps the keys read before the failure and names
 * the file that failed.
 */
#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "src/archive/oodle_decompress.hpp"
#include "src/archive/streamdb_cache.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/streamdb_builder.hpp"

namespace ombrel {
namespace {

using fixtures::GameFolder;
using fixtures::StreamDbBuilder;
using fixtures::text_bytes;
using quarn::IoError;

// Turns a read result into text so that blocks compare as strings; any error becomes "<error>",
// which no expected block equals.
std::string text_of(const ReadResult<quarn::ByteCursor>& block) {
    if (!block) return "<error>";
    return std::string(block->data().begin(), block->data().end());
}

TEST(StreamDb, HandLaidFileWithOffsetInUnits) {
    // Written at the game's offsets, apart from the builder: no skipped records, one key at 40 and
    // its record at 48, whose unit offset 3 points at byte 48: the block is the record's own
    // first four bytes.
    fixtures::ByteWriter file;
    // 32-byte header with skip count 0 at byte 20 and key count 1 at byte 24; with no skipped
    // records, the 8 filler bytes after it are all that lies before the key.
    file.put_fill(20, 0xEE).put_u32(0).put_u32(1).put_fill(4, 0xEE);  // header
    file.put_fill(8, 0xAA);                                           // skipped
    file.put_u64(0xABCDEF0123456789);                                 // key
    // Record fields: unit offset 3, stored size 4, and a last field of all ones; offset 3 reaching
    // byte 48 means units of 16 bytes.
    file.put_u32(3).put_u32(4).put_u32(0xFFFFFFFF);                   // record
    GameFolder folder;
    folder.write("one.streamdb", file.bytes());
    StreamDbCache cache;
    ASSERT_TRUE(cache.mount(folder.path()));
    // The read asks for raw size 4, equal to the stored size, so the block comes back undecoded:
    // the little-endian 3 of the record's first field.
    EXPECT_EQ(text_of(cache.read(0xABCDEF0123456789, 4)), std::string("\x03\0\0\0", 4));
}

TEST(StreamDb, StoredAndCompressedBlocks) {
    // The decoder stays installed until this object leaves scope, covering every read below that
    // needs decoding.
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    const auto raw = text_bytes("geometry of a level of detail");
    GameFolder folder;
    folder.write("a.streamdb", StreamDbBuilder{}.add(1, text_bytes("plain")).add(2, fixtures::stand_in_compress(raw)));
    StreamDbCache cache;
    ASSERT_TRUE(cache.mount(folder.path()));
    EXPECT_TRUE(cache.contains(1));
    EXPECT_FALSE(cache.contains(3));

    EXPECT_EQ(text_of(cache.read(1, 5)), "plain");
    // Key 2 is stored compressed, so asking for the original length makes the cache decode it.
    EXPECT_EQ(text_of(cache.read(2, raw.size())), std::string(raw.begin(), raw.end()));
    // A stored size equal to the raw size is returned as stored, without decoding.
    const auto stored_block = fixtures::stand_in_compress(raw);
    EXPECT_EQ(text_of(cache.read(2, stored_block.size())), std::string(stored_block.begin(), stored_block.end()));

    const struct {
        const char* what;
        OodleDecoder decoder;
        std::uint64_t raw_size;
        ReadError error;
    } failures[] = {
        {"short decode", fixtures::short_stand_in_decoder(raw.size() - 1), raw.size(), ReadError::Decompression{}},
        {"failed decode", fixtures::failing_decoder(), raw.size(), ReadError::Decompression{}},
        // Above what a block may claim: refused before the buffer exists.
        {"absurd raw size", fixtures::stand_in_decoder(), std::uint64_t{1} << 42, quarn::IoError::out_of_memory()},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        // Installs this case's decoder for the one iteration.
        ScopedOodleDecoder other(failure.decoder);
        auto block = cache.read(2, failure.raw_size);
        ASSERT_FALSE(block);
        EXPECT_EQ(block.error(), failure.error);
    }
    // A key that no mounted file holds gives StreamMissing rather than an I/O error.
    EXPECT_EQ(cache.read(3, 5).error(), ReadError(ReadError::StreamMissing{}));
}

TEST(StreamDb, LaterDuplicateKeysWin) {
    GameFolder folder;
    folder.write("x.streamdb",
                 StreamDbBuilder{}.add(7, text_bytes("first")).add(8, text_bytes("in x")).add(7, text_bytes("again")));
    folder.write("y.streamdb", StreamDbBuilder{}.add(8, text_bytes("in y")));
    StreamDbCache cache;
    ASSERT_TRUE(cache.mount(folder.path()));
    // Within one file, the later record for key 7 replaces the first.
    EXPECT_EQ(text_of(cache.read(7, 5)), "again");
    // Across files the listing order decides, whatever it is.
    std::string last;
    // Finds the stem of the last file the listing yields, "x" or "y", which is the file whose key
    // 8 must be read.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) last = entry.path().stem().string();
    EXPECT_EQ(text_of(cache.read(8, 4)), "in " + last);
}

TEST(StreamDb, OnlyFilesWithTheExactExtensionInTheFolderItself) {
    GameFolder folder;
    const auto block = [](std::uint64_t key) { return StreamDbBuilder{}.add(key, text_bytes("b")); };
    folder.write("real.streamdb", block(1));
    folder.write("upper.STREAMDB", block(2));
    folder.write("longer.streamdbx", block(3));
    folder.write("inside.streamdb.bak", block(4));
    folder.write(".streamdb", block(5));  // a hidden name, no extension
    folder.write("sub/deeper.streamdb", block(6));
    folder.write("streamdb", block(7));
    StreamDbCache cache;
    ASSERT_TRUE(cache.mount(folder.path()));
    EXPECT_TRUE(cache.contains(1));
    // Keys 2 to 7 belong to files whose name is not exactly a name plus ".streamdb" in the top
    // folder.
    for (std::uint64_t key = 2; key <= 7; ++key) EXPECT_FALSE(cache.contains(key)) << key;
}

TEST(StreamDb, MountFailuresNameTheFileThatFailed) {
    struct Case {
        const char* what;
        const char* file;  // the file the error names
        std::function<void(GameFolder&)> fill;
    };
    // Each case fills a fresh folder with one file the mount cannot index, and the error must
    // carry that file's path and an Io error.
    const Case cases[] = {
        {"a folder named like a stream database", "d.streamdb", [](GameFolder& f) { f.make_folder("d.streamdb"); }},
        {"a link to nothing", "l.streamdb",
         [](GameFolder& f) { std::filesystem::create_symlink(f.path() / "gone", f.path() / "l.streamdb"); }},
#ifndef _WIN32
        // Opening a pipe would wait for a writer forever.
        {"a pipe named like a stream database", "p.streamdb",
         [](GameFolder& f) { ASSERT_EQ(::mkfifo((f.path() / "p.streamdb").c_str(), 0600), 0); }},
#endif
        {"short header", "s.streamdb", [](GameFolder& f) { f.write("s.streamdb", std::vector<std::uint8_t>(31)); }},
        {"skip count past the end", "s.streamdb",
         [](GameFolder& f) {
             auto bytes = StreamDbBuilder{}.add(1, text_bytes("b")).build();
             // All ones in the skip count claims skipped records far past the file's end.
             fixtures::patch_u32(bytes, streamdb_layout::SKIP_COUNT_AT, 0xFFFFFFFF);
             f.write("s.streamdb", bytes);
         }},
        {"billions of keys", "s.streamdb",
         [](GameFolder& f) {
             auto bytes = StreamDbBuilder{}.add(1, text_bytes("b")).build();
             // All ones in the key count claims billions of keys in a file that holds one.
             fixtures::patch_u32(bytes, streamdb_layout::KEY_COUNT_AT, 0xFFFFFFFF);
             f.write("s.streamdb", bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder folder;
        c.fill(folder);
        StreamDbCache cache;
        auto mounted = cache.mount(folder.path());
        ASSERT_FALSE(mounted);
        EXPECT_EQ(mounted.error().path, folder.path() / c.file);
        EXPECT_TRUE(mounted.error().error.is<ReadError::Io>());
    }
    StreamDbCache cache;
    GameFolder folder;
    const auto missing = folder.path() / "no such folder";
    // For a folder that does not exist, the error names the folder itself rather than any file.
    const auto mounted = cache.mount(missing);
    ASSERT_FALSE(mounted);
    EXPECT_EQ(mounted.error().path, missing);
}

TEST(StreamDb, FailedMountKeepsTheKeysBeforeTheFailure) {
    GameFolder folder;
    // A skip count of 0 keeps the records right after the gap, which the resize below relies on.
    const StreamDbBuilder builder = StreamDbBuilder{}.skip_count(0).add(1, text_bytes("one")).add(2, text_bytes("two"));
    auto bytes = builder.build();
    // Cut inside the second block record.
    bytes.resize(streamdb_layout::HEADER_SIZE + streamdb_layout::GAP_AFTER_HEADER + 2 * streamdb_layout::KEY_SIZE +
                 streamdb_layout::BLOCK_RECORD_SIZE + 6);
    folder.write("cut.streamdb", bytes);
    StreamDbCache cache;
    auto mounted = cache.mount(folder.path());
    ASSERT_FALSE(mounted);
    EXPECT_EQ(mounted.error(), (StreamDbMountError{folder.path() / "cut.streamdb", IoError::unexpected_eof()}));
    EXPECT_TRUE(cache.contains(1));
    // Key 2's record was cut six bytes in, so it was never indexed.
    EXPECT_EQ(cache.read(2, 3).error(), ReadError(ReadError::StreamMissing{}));
    // The record is there but its block was cut off.
    EXPECT_EQ(cache.read(1, 3).error(), ReadError(IoError::unexpected_eof()));
}

TEST(StreamDb, MountReplacesTheIndexSharedByEveryHandle) {
    GameFolder first;
    first.write("a.streamdb", StreamDbBuilder{}.add(1, text_bytes("a")));
    GameFolder second;
    second.write("b.streamdb", StreamDbBuilder{}.add(2, text_bytes("b")));
    second.write("empty.streamdb", StreamDbBuilder{});
    StreamDbCache cache;
    // The copy shares the original's index, so a mount through either one is seen by both.
    const StreamDbCache handle = cache;
    ASSERT_TRUE(cache.mount(first.path()));
    EXPECT_TRUE(handle.contains(1));
    // Mounting the second folder drops key 1 from the first; the empty file adds no keys and does
    // not fail the mount.
    ASSERT_TRUE(handle.mount(second.path()));
    EXPECT_FALSE(cache.contains(1));
    EXPECT_EQ(text_of(cache.read(2, 1)), "b");
}

TEST(StreamDb, ParallelReadsBesideARemount) {
    GameFolder folder;
    StreamDbBuilder builder;
    for (std::uint64_t key = 0; key < 64; ++key) builder.add(key, text_bytes("block " + std::to_string(key)));
    folder.write("many.streamdb", builder);
    StreamDbCache cache;
    ASSERT_TRUE(cache.mount(folder.path()));
    // std::jthread joins on destruction, so clearing the vector waits for every reader before
    // wrong is checked.
    std::vector<std::jthread> readers;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (std::uint64_t key = 0; key < 64; ++key) {
                const auto expected = "block " + std::to_string(key);
                auto block = cache.read(key, expected.size());
                // A read that meets the remount's empty index finds nothing; any other result
                // is the block itself.
                if (block ? text_of(block) != expected : !block.error().is<ReadError::StreamMissing>()) ++wrong;
            }
        });
    }
    // Remounts the same folder while the four readers run.
    ASSERT_TRUE(cache.mount(folder.path()));
    readers.clear();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace ombrel
