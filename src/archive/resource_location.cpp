/*
 * Turns an archive entry's location into its data. read_stored fetches the stored bytes, through
 * the file the index keeps open or by reopening the path. data_from hands stored entries over as
 * is; for the others it strips kind 4's header and decodes the block under MAX_ENTRY_RAW_SIZE.
 * read_data chains the two, its bounded overload checks the bound first, and data_prefix_from
 * decodes only what a wanted prefix needs.
 */
#include "src/archive/resource_location.hpp"

#include <utility>

#include "src/archive/file_reader.hpp"
#include "src/archive/oodle_decompress.hpp"

namespace ombrel {
namespace {

// Kind 4 puts a header of its own before the compressed block; nothing in it is needed.
constexpr std::uint64_t BLOCK_HEADER_SIZE = 12;

// The compressed block within the stored bytes of a compressed kind. Errors: Unsupported for kinds
// never decoded, Decompression for kind 4 shorter than its header.
ReadResult<std::span<const std::uint8_t>> compressed_block(CompressionKind compression,
                                                           std::span<const std::uint8_t> stored) {
    switch (compression) {
        case CompressionKind::Oodle:
        // Kinds 2 and 5 hold the compressed block alone.
        case CompressionKind::Oodle5: return stored;
        case CompressionKind::OodleAfterHeader:
            if (stored.size() < BLOCK_HEADER_SIZE) return std::unexpected(ReadError::Decompression{});
            return stored.subspan(BLOCK_HEADER_SIZE);
        case CompressionKind::Stored:
        case CompressionKind::Unhandled1:
        case CompressionKind::Unhandled3: break;
    }
    // Kinds 1 and 3, and any value outside the six kinds: never a decoding path.
    return std::unexpected(ReadError::Unsupported{});
}

// Serves both the full and the prefix decode: a wanted equal to raw_size decodes everything.
ReadResult<quarn::ByteCursor> decode_prefix(CompressionKind compression, std::span<const std::uint8_t> stored,
                                            std::uint64_t raw_size, std::uint64_t wanted, std::stop_token stop = {}) {
    auto block = compressed_block(compression, stored);
    if (!block) return std::unexpected(block.error());
    // A raw size above the entry maximum fails as out of memory before any buffer is allocated.
    auto data = oodle_decode_prefix(*block, raw_size, MAX_ENTRY_RAW_SIZE, wanted, std::move(stop));
    if (!data) return std::unexpected(data.error());
    return quarn::ByteCursor(std::move(*data));
}

}  // namespace

std::shared_ptr<const ArchiveHandle> archive_handle(std::filesystem::path path, std::weak_ptr<const ArchiveFile> open) {
    return std::make_shared<const ArchiveHandle>(ArchiveHandle{.path = std::move(path), .open = std::move(open)});
}

ReadResult<quarn::ByteCursor> ResourceLocation::read_data(std::stop_token stop) const {
    auto stored = read_stored(stop);
    if (!stored) return std::unexpected(stored.error());
    return data_from(std::move(*stored), std::move(stop));
}

ReadResult<void> ResourceLocation::check_bound(const EntryBound& bound) const {
    // Stored entries are bounded by the bytes they read, the others by what they decode to; e.g.
    // 40 stored bytes claiming 2 GiB fail under a 1 GiB bound before any read.
    return bound.admit(compression == CompressionKind::Stored ? stored_size : raw_size);
}

ReadResult<quarn::ByteCursor> ResourceLocation::read_data(const EntryBound& bound, std::stop_token stop) const {
    if (auto fits = check_bound(bound); !fits) return std::unexpected(fits.error());
    return read_data(std::move(stop));
}

ReadResult<std::vector<std::uint8_t>> ResourceLocation::read_stored(std::stop_token stop) const {
    // The lock yields null once the index holding the file is gone; each call then opens the
    // archive by its path.
    const auto open = archive->open.lock();
    if (open) return open->read_range(data_offset, stored_size, std::move(stop));
    return read_file_range(archive->path, data_offset, stored_size, std::move(stop));
}

ReadResult<quarn::ByteCursor> ResourceLocation::data_from(std::vector<std::uint8_t> stored,
                                                          std::stop_token stop) const {
    // The stored bytes are the data; the buffer is moved into the cursor.
    if (compression == CompressionKind::Stored) return quarn::ByteCursor(std::move(stored));
    return decode_prefix(compression, stored, raw_size, raw_size, std::move(stop));
}

ReadResult<quarn::ByteCursor> ResourceLocation::data_prefix_from(std::span<const std::uint8_t> stored,
                                                                 std::uint64_t wanted) const {
    // The span is not owned, so stored data is copied into a new vector; the decode below takes no
    // stop token and cannot be stopped.
    if (compression == CompressionKind::Stored) return quarn::ByteCursor({stored.begin(), stored.end()});
    return decode_prefix(compression, stored, raw_size, wanted);
}

}  // namespace ombrel
