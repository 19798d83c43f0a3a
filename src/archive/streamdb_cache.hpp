// StreamDbCache: the shared index of the game's stream database files (".streamdb"), which hold
// the large payloads (image mip levels, model geometry) as blocks found by a 64-bit key. Mounting
// a game folder fills the index; readers fetch a block by key and the raw size they expect.
//
// File layout as read: u32 skip count at 20, u32 key count N at 24; after the 32-byte header, 8
// bytes and 24 x skip count bytes are skipped; then N u64 keys and N 12-byte block records (u32
// offset in 16-byte units, u32 stored size, u32 not read). Nothing else is examined.
//
// A copy of a StreamDbCache is another handle to the same index. A mount builds a fresh index
// and publishes it whole; readers take a snapshot once and read from it without any lock, so a
// remount never pulls the index from under a running read.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "quarn-utils/byte_cursor.hpp"
#include "quarn-utils/seeded_hash.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

namespace streamdb_layout {
inline constexpr std::uint64_t HEADER_SIZE = 32;
inline constexpr std::size_t SKIP_COUNT_AT = 20;  // u32
inline constexpr std::size_t KEY_COUNT_AT = 24;   // u32
inline constexpr std::uint64_t GAP_AFTER_HEADER = 8;
inline constexpr std::uint64_t SKIPPED_RECORD_SIZE = 24;
inline constexpr std::uint64_t KEY_SIZE = 8;
inline constexpr std::uint64_t BLOCK_RECORD_SIZE = 12;
inline constexpr std::uint64_t OFFSET_UNIT = 16;
}  // namespace streamdb_layout

// Where one block lives.
struct StreamDbEntry {
    std::shared_ptr<const std::filesystem::path> path;  // one handle per mounted file
    std::uint64_t offset = 0;                           // byte offset of the stored bytes
    std::uint64_t size = 0;                             // stored byte count
};

// One published state of the index: immutable once handed out.
class StreamDbIndex {
public:
    // The block under `key` as a cursor at 0. A block whose stored size equals `raw_size` is
    // returned as stored; any other is decoded to `raw_size` bytes. Errors: StreamMissing for a
    // key not mounted, Io, Decompression.
    ReadResult<quarn::ByteCursor> read(std::uint64_t key, std::uint64_t raw_size) const;

    // Whether `key` is mounted.
    bool contains(std::uint64_t key) const;

private:
    friend class StreamDbCache;
    quarn::HashMap<std::uint64_t, StreamDbEntry> entries_;
};

// Why a mount failed: the stream database file that failed (the folder when listing it failed)
// and the error.
struct StreamDbMountError {
    std::filesystem::path path;
    ReadError error;

    friend bool operator==(const StreamDbMountError&, const StreamDbMountError&) = default;
};

class StreamDbCache {
public:
    StreamDbCache();

    // Empties the index, then mounts every file directly in `game_folder` whose extension is
    // exactly "streamdb", in listing order; a key mounted later replaces the earlier one. The
    // first failure (listing, opening, a short table) ends the mount with ReadError::Io and
    // keeps the keys inserted before it.
    std::expected<void, StreamDbMountError> mount(const std::filesystem::path& game_folder) const;

    // The index as last published; it stays valid and unchanged while it is held.
    std::shared_ptr<const StreamDbIndex> snapshot() const;

    // StreamDbIndex::read and contains on the current snapshot.
    ReadResult<quarn::ByteCursor> read(std::uint64_t key, std::uint64_t raw_size) const;
    bool contains(std::uint64_t key) const;

private:
    struct Shared {
        std::mutex mounting;  // one mount at a time
        std::atomic<std::shared_ptr<const StreamDbIndex>> current;
    };

    std::shared_ptr<Shared> shared_;
};

}  // namespace ombrel
