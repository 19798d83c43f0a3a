#include "src/archive/resource_location.hpp"

#include <utility>

#include "src/archive/file_reader.hpp"
#include "src/archive/oodle_decompress.hpp"

namespace ombrel {
namespace {

// Kind 4 puts a header of its own before the compressed block; nothing in it is needed.
constexpr std::uint64_t BLOCK_HEADER_SIZE = 12;

ReadResult<quarn::ByteCursor> decode(std::span<const std::uint8_t> block, std::uint64_t raw_size) {
    auto data = oodle_decode(block, raw_size, MAX_ENTRY_RAW_SIZE);
    if (!data) return std::unexpected(data.error());
    return quarn::ByteCursor(std::move(*data));
}

}  // namespace

std::shared_ptr<const ArchiveHandle> archive_handle(std::filesystem::path path, std::weak_ptr<const ArchiveFile> open) {
    return std::make_shared<const ArchiveHandle>(ArchiveHandle{.path = std::move(path), .open = std::move(open)});
}

ReadResult<quarn::ByteCursor> ResourceLocation::read_data() const {
    const auto open = archive->open.lock();
    auto stored =
        open ? open->read_range(data_offset, stored_size) : read_file_range(archive->path, data_offset, stored_size);
    if (!stored) return std::unexpected(stored.error());
    return data_from(std::move(*stored));
}

ReadResult<quarn::ByteCursor> ResourceLocation::data_from(std::vector<std::uint8_t> stored) const {
    switch (compression) {
        case CompressionKind::Stored: return quarn::ByteCursor(std::move(stored));
        case CompressionKind::Oodle:
        case CompressionKind::Oodle5: return decode(stored, raw_size);
        case CompressionKind::OodleAfterHeader:
            if (stored.size() < BLOCK_HEADER_SIZE) return std::unexpected(ReadError::Decompression{});
            return decode(std::span(stored).subspan(BLOCK_HEADER_SIZE), raw_size);
        case CompressionKind::Unhandled1:
        case CompressionKind::Unhandled3: break;
    }
    // Kinds 1 and 3, and any value outside the six kinds: never a decoding path.
    return std::unexpected(ReadError::Unsupported{});
}

}  // namespace ombrel
