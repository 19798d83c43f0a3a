/*
 * Builds and serves the index of stream database blocks. mount_folder lists the folder and hands
 * each matching file to mount_file, which reads the header, skips the unused tables, then fills a
 * hash map from the key table and the block records that follow it. StreamDbCache::mount
 * serializes mounts with a mutex and publishes the new index through an atomic shared_ptr, even
 * when the mount fails partway. Readers take a snapshot through that pointer, and
 * StreamDbIndex::read then loads the block's stored bytes, decompressing them unless their size
 * already equals the raw size asked for.
 */
#include "src/archive/streamdb_cache.hpp"

#include <array>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "src/archive/file_reader.hpp"
#include "src/archive/oodle_decompress.hpp"

namespace ombrel {
namespace {

using quarn::IoError;
namespace layout = streamdb_layout;

// Little-endian: bytes 10 00 00 00 give 16. Every caller passes a fixed-size array and a constant
// offset, so at + 3 stays inside the span.
std::uint32_t load_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// Plain string equality on the extension, so the match is case-sensitive: "a.streamdb" matches,
// but "a.StreamDb" and "a.streamdb.bak" do not.
bool is_streamdb(const std::filesystem::path& path) {
    return path.extension().native() == std::filesystem::path(".streamdb").native();
}

using Entries = quarn::HashMap<std::uint64_t, StreamDbEntry>;

ReadResult<void> mount_file(const std::filesystem::path& path, Entries& entries) {
    // One path object serves every entry of this file. Each entry holds a share of it, so the path
    // lives as long as any snapshot that refers to it.
    const auto handle = std::make_shared<const std::filesystem::path>(path);
    auto file = FileReader::open(path);
    if (!file) return std::unexpected(file.error());

    std::array<std::uint8_t, layout::HEADER_SIZE> header;
    if (auto read = file->read_exact(header); !read) return std::unexpected(read.error());
    const std::uint32_t skip_count = load_u32(header, layout::SKIP_COUNT_AT);
    const std::uint32_t key_count = load_u32(header, layout::KEY_COUNT_AT);
    // In 64 bits: a skip count past the file's end fails on the next read instead of wrapping.
    if (auto skipped = file->skip(layout::GAP_AFTER_HEADER + layout::SKIPPED_RECORD_SIZE * skip_count); !skipped) {
        return std::unexpected(skipped.error());
    }

    // Checked before the vector is sized, so a key count the file cannot hold fails here instead
    // of allocating up to 32 GiB. The block records after the keys are not covered by this check;
    // a short record table fails later, at read_exact.
    if (std::uint64_t{key_count} * layout::KEY_SIZE > file->remaining()) {
        return std::unexpected(IoError::unexpected_eof());
    }
    std::vector<std::uint64_t> keys(key_count);
    for (auto& key : keys) {
        auto read = file->read_u64();
        if (!read) return std::unexpected(read.error());
        key = *read;
    }

    // Reserves for the worst case. Keys repeated across files make the map smaller than this.
    try {
        entries.reserve(entries.size() + key_count);
    } catch (const std::bad_alloc&) {
        return std::unexpected(IoError::out_of_memory());
    }
    std::array<std::uint8_t, layout::BLOCK_RECORD_SIZE> record;
    // The records are in key order, so the i-th record belongs to the i-th key. An offset field of
    // 0x100 gives byte 4096. A repeated key, even within one file, keeps its last record. On a
    // failure, the keys already inserted stay in the map.
    for (const std::uint64_t key : keys) {
        if (auto read = file->read_exact(record); !read) return std::unexpected(read.error());
        entries.insert_or_assign(key, StreamDbEntry{
                                          .path = handle,
                                          .offset = std::uint64_t{load_u32(record, 0)} * layout::OFFSET_UNIT,
                                          .size = load_u32(record, 4),
                                      });
    }
    return {};
}

std::expected<void, StreamDbMountError> mount_folder(const std::filesystem::path& game_folder, Entries& entries) {
    // Blames the folder itself and turns the std::error_code value into an IoError through
    // from_errno.
    const auto listing_failed = [&](const std::error_code& error) {
        return std::unexpected(StreamDbMountError{game_folder, IoError::from_errno(error.value())});
    };
    std::error_code error;
    std::filesystem::directory_iterator listing(game_folder, error);
    if (error) return listing_failed(error);
    // A failed step of the listing ends it; the error is checked after the loop.
    for (; listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        if (!is_streamdb(listing->path())) continue;
        // The first file that fails stops the mount, and the files listed after it are not
        // mounted.
        if (auto mounted = mount_file(listing->path(), entries); !mounted) {
            return std::unexpected(StreamDbMountError{listing->path(), std::move(mounted.error())});
        }
    }
    if (error) return listing_failed(error);
    return {};
}

}  // namespace

// An empty index is published from the start, so snapshot() never returns null.
StreamDbCache::StreamDbCache() : shared_(std::make_shared<Shared>()) {
    shared_->current.store(std::make_shared<const StreamDbIndex>());
}

std::shared_ptr<const StreamDbIndex> StreamDbCache::snapshot() const { return shared_->current.load(); }

std::expected<void, StreamDbMountError> StreamDbCache::mount(const std::filesystem::path& game_folder) const {
    // The mutex only orders mounts against each other; readers never take it.
    std::lock_guard hold(shared_->mounting);
    // The old index is replaced by an empty one before the new one is built. While a mount runs,
    // readers therefore see no keys at all, rather than a mix of the old and new sets.
    shared_->current.store(std::make_shared<const StreamDbIndex>());
    auto index = std::make_shared<StreamDbIndex>();
    // Whatever was mounted before a failure stays published.
    auto mounted = mount_folder(game_folder, index->entries_);
    // The new index stays private until this store, and it is published whatever mounted holds.
    shared_->current.store(std::move(index));
    return mounted;
}

// Each call takes its own snapshot. If a mount lands between contains and read, the two can answer
// from different indexes.
bool StreamDbCache::contains(std::uint64_t key) const { return snapshot()->contains(key); }

ReadResult<quarn::ByteCursor> StreamDbCache::read(std::uint64_t key, std::uint64_t raw_size) const {
    return snapshot()->read(key, raw_size);
}

bool StreamDbIndex::contains(std::uint64_t key) const { return entries_.contains(key); }

ReadResult<quarn::ByteCursor> StreamDbIndex::read(std::uint64_t key, std::uint64_t raw_size) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::unexpected(ReadError::StreamMissing{});
    const StreamDbEntry& entry = found->second;

    // Reads exactly entry.size bytes starting at entry.offset in the file the entry was mounted
    // from.
    auto stored = read_file_range(*entry.path, entry.offset, entry.size);
    if (!stored) return std::unexpected(stored.error());
    // The file does not say whether a block is compressed: a stored size equal to the raw size
    // means it is not.
    if (raw_size == entry.size) return quarn::ByteCursor(std::move(*stored));
    // Decodes to raw_size bytes, with MAX_STREAM_BLOCK_RAW_SIZE passed as the limit.
    auto data = oodle_decompress_owned(std::move(*stored), raw_size, MAX_STREAM_BLOCK_RAW_SIZE);
    if (!data) return std::unexpected(data.error());
    return quarn::ByteCursor(std::move(*data));
}

}  // namespace ombrel
