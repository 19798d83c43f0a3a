/*
 * Reads a resource archive's index in one forward pass: the header, the entry table, the string
 * block, then a seek past the auxiliary block to the string-index table. At each step it checks
 * that the table sits where the header puts it. Every count is checked against the file's
 * remaining bytes before it reserves memory, so an inflated count fails as a short read rather
 * than an allocation. Texts go into one pool with one end offset per text. The type, name and
 * location accessors turn an entry's base and index into a text number, then slice that pool.
 */
#include "src/archive/resource_file.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "quarn-utils/utf8.hpp"
#include "src/archive/file_reader.hpp"

namespace ombrel {
namespace {

using quarn::IoError;
namespace layout = archive_layout;

// Compression values 0..5 are the kinds; anything above is malformed.
constexpr std::uint16_t COMPRESSION_KINDS = 6;

// Assembles a little-endian integer byte by byte, so the result does not depend on host byte order
// or alignment; e.g. bytes 0x34 0x12 read as u16 give 0x1234. The caller keeps at + sizeof(T)
// within the span.
template <class T>
T load(std::span<const std::uint8_t> bytes, std::size_t at) {
    T value = 0;
    // Each byte is widened to T before the shift, so bytes above the fourth of a u64 are shifted
    // in 64 bits; the cast narrows back the int that a u16 shift produces.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{bytes[at + i]} << (8 * i));
    return value;
}

// The header fields the reader uses; the offsets are absolute file positions, compared against the
// reader's position.
struct Header {
    std::uint32_t entry_count;
    std::uint32_t aux4_count;
    std::uint32_t string_index_count;
    std::uint32_t aux16_count;
    std::uint64_t string_table_offset;
    std::uint64_t entry_table_offset;
    std::uint64_t aux_offset;
};

Header parse_header(std::span<const std::uint8_t> bytes) {
    return {
        .entry_count = load<std::uint32_t>(bytes, layout::ENTRY_COUNT_AT),
        .aux4_count = load<std::uint32_t>(bytes, layout::AUX4_COUNT_AT),
        .string_index_count = load<std::uint32_t>(bytes, layout::STRING_INDEX_COUNT_AT),
        .aux16_count = load<std::uint32_t>(bytes, layout::AUX16_COUNT_AT),
        .string_table_offset = load<std::uint64_t>(bytes, layout::STRING_TABLE_OFFSET_AT),
        .entry_table_offset = load<std::uint64_t>(bytes, layout::ENTRY_TABLE_OFFSET_AT),
        .aux_offset = load<std::uint64_t>(bytes, layout::AUX_OFFSET_AT),
    };
}

// The compression value is cast here without a check; read_index rejects values of 6 and above
// before the entry is kept.
ResourceEntry parse_entry(std::span<const std::uint8_t> bytes) {
    return {
        .type_index = load<std::uint64_t>(bytes, layout::TYPE_INDEX_AT),
        .name_index = load<std::uint64_t>(bytes, layout::NAME_INDEX_AT),
        .string_base = load<std::uint64_t>(bytes, layout::STRING_BASE_AT),
        .data_offset = load<std::uint64_t>(bytes, layout::DATA_OFFSET_AT),
        .stored_size = load<std::uint64_t>(bytes, layout::STORED_SIZE_AT),
        .raw_size = load<std::uint64_t>(bytes, layout::RAW_SIZE_AT),
        .generation = load<std::uint64_t>(bytes, layout::GENERATION_AT),
        .stream_hash = load<std::uint64_t>(bytes, layout::STREAM_HASH_AT),
        .version = load<std::uint32_t>(bytes, layout::VERSION_AT),
        .compression = static_cast<CompressionKind>(load<std::uint16_t>(bytes, layout::COMPRESSION_AT)),
        .qualifier = load<std::uint16_t>(bytes, layout::QUALIFIER_AT),
    };
}

// True when a text position of an entry names one of the N texts through the string-index table.
bool resolves(std::uint64_t base, std::uint64_t index, std::span<const std::uint64_t> string_indices,
              std::uint64_t text_count) {
    // Base plus index is the slot in the string-index table. An overflowing sum counts as
    // unresolved rather than wrapping to a small slot. E.g. base 10 and index 2 read slot 12,
    // which must exist and hold a text number below text_count.
    std::uint64_t slot = 0;
    if (__builtin_add_overflow(base, index, &slot)) return false;
    return slot < string_indices.size() && string_indices[slot] < text_count;
}

// Turns a failed reservation into the out-of-memory Io error instead of an exception; length_error
// covers counts above the vector's max_size.
template <class T>
ReadResult<void> reserve(std::vector<T>& items, std::uint64_t count) {
    try {
        items.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return std::unexpected(IoError::out_of_memory());
    } catch (const std::length_error&) {
        return std::unexpected(IoError::out_of_memory());
    }
    return {};
}

}  // namespace

ResourceLocation ResourceEntry::location(quarn::SharedText name, std::shared_ptr<const ArchiveHandle> archive) const {
    // Unsigned 16-bit range tests: qualifier - 100 < 3 and qualifier - 400 < 36.
    const auto variation_offset = static_cast<std::uint16_t>(qualifier - 100);
    // E.g. qualifier 101 gives 1, below 3, so variation 101; qualifier 50 wraps to 65486, failing
    // the test, so one comparison checks both ends of each range.
    const auto locale_offset = static_cast<std::uint16_t>(qualifier - 400);
    return {
        .name = std::move(name),
        .archive = std::move(archive),
        .data_offset = data_offset,
        .stored_size = stored_size,
        .raw_size = raw_size,
        .generation = generation,
        .stream_hash = stream_hash,
        .version = version,
        .compression = compression,
        .variation = variation_offset < 3 ? qualifier : std::uint16_t{0},
        .locale = locale_offset < 36 ? static_cast<Locale>(qualifier) : Locale::None,
    };
}

ReadResult<ResourceFile> ResourceFile::read_index(const std::filesystem::path& path) {
    auto open = ArchiveFile::open(path);
    if (!open) return std::unexpected(open.error());
    FileReader file(*open);

    std::array<std::uint8_t, layout::HEADER_SIZE> header_bytes;
    if (auto read = file.read_exact(header_bytes); !read) return std::unexpected(read.error());
    const Header header = parse_header(header_bytes);
    // The entry table must start right after the header; any other offset is refused rather than
    // followed.
    if (file.position() != header.entry_table_offset) return std::unexpected(ReadError::Unsupported{});

    ResourceFile index;
    // The handle takes the open file before it is moved out of `open`. The handle only observes
    // the file, so file_ is what keeps it open while the index lives.
    index.archive_ = archive_handle(path, *open);
    index.file_ = std::move(*open);
    // The count must fit the file before it sizes anything.
    if (std::uint64_t{header.entry_count} * layout::ENTRY_SIZE > file.remaining()) {
        // entry_count is a u32, so the product with 144 cannot overflow a u64.
        return std::unexpected(IoError::unexpected_eof());
    }
    if (auto reserved = reserve(index.entries_, header.entry_count); !reserved) {
        return std::unexpected(reserved.error());
    }
    std::array<std::uint8_t, layout::ENTRY_SIZE> entry_bytes;
    for (std::uint32_t i = 0; i < header.entry_count; ++i) {
        if (auto read = file.read_exact(entry_bytes); !read) return std::unexpected(read.error());
        const ResourceEntry entry = parse_entry(entry_bytes);
        // Only entries with one of the six compression kinds are kept, so later code switches over
        // known values.
        if (static_cast<std::uint16_t>(entry.compression) >= COMPRESSION_KINDS) {
            return std::unexpected(ReadError::Unsupported{});
        }
        index.entries_.push_back(entry);
    }
    if (file.position() != header.string_table_offset) return std::unexpected(ReadError::Unsupported{});

    auto text_count = file.read_u64();
    if (!text_count) return std::unexpected(text_count.error());
    // N skipped values, then N texts of at least their terminator each.
    if (*text_count > file.remaining() / 9) return std::unexpected(IoError::unexpected_eof());
    // The division above keeps text_count * 8 from overflowing and bounds the reservation; e.g. 90
    // remaining bytes admit at most 10 texts.
    if (auto skipped = file.skip(*text_count * 8); !skipped) return std::unexpected(skipped.error());
    if (auto reserved = reserve(index.text_ends_, *text_count); !reserved) return std::unexpected(reserved.error());
    std::string texts;
    // The texts end where the auxiliary block starts, which bounds their bytes: sized once, the
    // pool is neither moved while it grows nor copied when it is shared. A bound past the end of
    // the file is no size.
    if (header.aux_offset > file.position() && header.aux_offset - file.position() <= file.remaining()) {
        try {
            // Capped at the pool's addressable size, since a pool past it is refused below anyway.
            texts.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(header.aux_offset - file.position(), quarn::SharedText::MAX_SIZE)));
        } catch (const std::bad_alloc&) {
            // It grows as it reads instead.
        }
    }
    for (std::uint64_t i = 0; i < *text_count; ++i) {
        // Only the bytes appended for this text are validated, so the UTF-8 check stays linear
        // over the whole pool.
        const std::size_t start = texts.size();
        if (auto read = file.read_until_zero(texts); !read) return std::unexpected(read.error());
        if (!quarn::is_valid_utf8(std::string_view(texts).substr(start))) {
            return std::unexpected(IoError::invalid_data());
        }
        // Names are parts of one pool, addressed in 32 bits.
        if (texts.size() > quarn::SharedText::MAX_SIZE) return std::unexpected(ReadError::Unsupported{});
        // The pool size after each text is that text's end; the next text starts there.
        index.text_ends_.push_back(texts.size());
    }
    index.text_pool_ = quarn::SharedText(std::move(texts));

    // The auxiliary block is skipped by its length: the 4-byte items, then the 16-byte items. E.g.
    // 3 and 2 items give 12 + 32 = 44 bytes past aux_offset. Both counts are u32, so only adding
    // aux_offset can overflow.
    const std::uint64_t aux_items = std::uint64_t{header.aux4_count} * 4 + std::uint64_t{header.aux16_count} * 16;
    std::uint64_t string_index_at = 0;
    if (__builtin_add_overflow(header.aux_offset, aux_items, &string_index_at)) {
        return std::unexpected(IoError::invalid_seek());
    }
    if (auto moved = file.seek(string_index_at); !moved) return std::unexpected(moved.error());
    // Checked before the resize, so a large count fails as a short read instead of allocating.
    if (std::uint64_t{header.string_index_count} * 8 > file.remaining()) {
        return std::unexpected(IoError::unexpected_eof());
    }
    index.string_indices_.resize(header.string_index_count);
    for (auto& value : index.string_indices_) {
        auto read = file.read_u64();
        if (!read) return std::unexpected(read.error());
        value = *read;
    }

    // Checking every entry here is what lets text_number index the table without checks.
    for (const ResourceEntry& entry : index.entries_) {
        if (!resolves(entry.string_base, entry.type_index, index.string_indices_, index.text_count()) ||
            !resolves(entry.string_base, entry.name_index, index.string_indices_, index.text_count())) {
            return std::unexpected(ReadError::Unsupported{});
        }
    }
    return index;
}

std::string_view ResourceFile::text(std::uint64_t number) const {
    // Text 0 starts at the pool's start, every other text at the previous one's end; e.g. ends {3,
    // 8} give text 1 the bytes 3 to 8. The number must be below text_count().
    const std::uint64_t start = number == 0 ? 0 : text_ends_[number - 1];
    return text_pool_.view().substr(start, text_ends_[number] - start);
}

quarn::SharedText ResourceFile::pooled_text(std::uint64_t number) const {
    const std::string_view part = text(number);
    // The offset is recovered from the view's address within the pool, so the result is a part of
    // the pool rather than a new string.
    return text_pool_.substr(static_cast<std::size_t>(part.data() - text_pool_.data()), part.size());
}

std::uint64_t ResourceFile::text_number(std::uint64_t base, std::uint64_t index) const {
    // read_index has checked that every entry's positions resolve.
    return string_indices_[base + index];
}

std::string_view ResourceFile::type_text(const ResourceEntry& entry) const {
    return text(text_number(entry.string_base, entry.type_index));
}

std::string_view ResourceFile::name_text(const ResourceEntry& entry) const {
    return text(text_number(entry.string_base, entry.name_index));
}

quarn::SharedText ResourceFile::type_word(const ResourceEntry& entry) const {
    return pooled_text(text_number(entry.string_base, entry.type_index));
}

ResourceLocation ResourceFile::location(const ResourceEntry& entry) const {
    // Every location made here carries the same archive_ handle, so reads go through this index's
    // open file while it lives.
    return entry.location(pooled_text(text_number(entry.string_base, entry.name_index)), archive_);
}

}  // namespace ombrel
