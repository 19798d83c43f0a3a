// The index of one resource archive (a ".resources" file): its entries with their resource type
// and name texts, read in one forward pass. The game loading reads every archive through it and
// turns the entries it keeps into ResourceLocations; no entry data is read here.
//
// Layout: a 136-byte header; the table of 144-byte entries right after it; the string block (a
// u64 count N, N skipped u64 values, N NUL-terminated UTF-8 texts) right after the table; and,
// after an auxiliary block that is skipped, the string-index table of u64 text numbers. An entry
// names its texts by positions in that table, relative to its own string base.
//
// Refused as malformed (the whole archive fails): tables not where the header puts them, a text
// position outside the string-index table or a text number outside the N texts, a compression
// value outside the six kinds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/archive/file_reader.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"

namespace ombrel {

namespace archive_layout {
inline constexpr std::uint64_t HEADER_SIZE = 136;
inline constexpr std::uint64_t ENTRY_SIZE = 144;

// Header fields, by byte offset in the header.
inline constexpr std::size_t ENTRY_COUNT_AT = 36;          // u32
inline constexpr std::size_t AUX4_COUNT_AT = 44;           // u32, 4-byte items at the aux offset
inline constexpr std::size_t STRING_INDEX_COUNT_AT = 48;   // u32
inline constexpr std::size_t AUX16_COUNT_AT = 52;          // u32, 16-byte items after those
inline constexpr std::size_t STRING_TABLE_OFFSET_AT = 68;  // u64
inline constexpr std::size_t ENTRY_TABLE_OFFSET_AT = 84;   // u64
inline constexpr std::size_t AUX_OFFSET_AT = 100;          // u64

// Entry fields, by byte offset in the entry.
inline constexpr std::size_t TYPE_INDEX_AT = 0;     // u64
inline constexpr std::size_t NAME_INDEX_AT = 8;     // u64
inline constexpr std::size_t STRING_BASE_AT = 32;   // u64
inline constexpr std::size_t DATA_OFFSET_AT = 56;   // u64
inline constexpr std::size_t STORED_SIZE_AT = 64;   // u64
inline constexpr std::size_t RAW_SIZE_AT = 72;      // u64
inline constexpr std::size_t GENERATION_AT = 88;    // u64
inline constexpr std::size_t STREAM_HASH_AT = 96;   // u64
inline constexpr std::size_t VERSION_AT = 104;      // u32
inline constexpr std::size_t COMPRESSION_AT = 112;  // u16
inline constexpr std::size_t QUALIFIER_AT = 114;    // u16
}  // namespace archive_layout

// The fields of one 144-byte entry that the program uses.
struct ResourceEntry {
    std::uint64_t type_index = 0;  // position of the type text number, relative to string_base
    std::uint64_t name_index = 0;  // position of the name text number, relative to string_base
    std::uint64_t string_base = 0;
    std::uint64_t data_offset = 0;
    std::uint64_t stored_size = 0;  // 0: the entry carries no data
    std::uint64_t raw_size = 0;
    std::uint64_t generation = 0;
    std::uint64_t stream_hash = 0;
    std::uint32_t version = 0;
    CompressionKind compression = CompressionKind::Stored;
    std::uint16_t qualifier = 0;  // 100..102: a variation; 400..435: a locale; else neither

    // The entry's location: `name`, the archive's handle, the data fields, and the variation and
    // locale the qualifier gives.
    ResourceLocation location(quarn::SharedText name, std::shared_ptr<const ArchiveHandle> archive) const;
};

class ResourceFile {
public:
    // Reads the index of the archive at `path` and keeps the archive open while the index lives,
    // so the entries' data is read through that one file. Errors: Io (open, short header, table or
    // block, invalid UTF-8, a failed positioning), Unsupported (the malformed layouts listed above,
    // texts of more than 4 GiB together).
    static ReadResult<ResourceFile> read_index(const std::filesystem::path& path);

    // The handle every location of this archive shares.
    const std::shared_ptr<const ArchiveHandle>& archive() const { return archive_; }
    // The entries in table order.
    std::span<const ResourceEntry> entries() const { return entries_; }
    // An entry's resource type word ("image", "model", ...) and name; valid while this lives.
    std::string_view type_text(const ResourceEntry& entry) const;
    std::string_view name_text(const ResourceEntry& entry) const;
    // The type word as a part of the index's text pool, for records that outlive the index.
    quarn::SharedText type_word(const ResourceEntry& entry) const;
    // The entry's location; its name is a part of the index's text pool.
    ResourceLocation location(const ResourceEntry& entry) const;

    // The N texts of the string block, by text number (below text_count()).
    std::uint64_t text_count() const { return text_ends_.size(); }
    std::string_view text(std::uint64_t number) const;
    std::span<const std::uint64_t> string_indices() const { return string_indices_; }

private:
    std::uint64_t text_number(std::uint64_t base, std::uint64_t index) const;
    quarn::SharedText pooled_text(std::uint64_t number) const;

    std::shared_ptr<const ArchiveHandle> archive_;
    std::shared_ptr<const ArchiveFile> file_;
    std::vector<ResourceEntry> entries_;
    // All N texts back to back without their terminators; text i ends at text_ends_[i].
    quarn::SharedText text_pool_;
    std::vector<std::uint64_t> text_ends_;
    std::vector<std::uint64_t> string_indices_;
};

}  // namespace ombrel
