// The visible list: the catalogued records that the user's load settings ask for, in display
// order: by kind label, then by display name, both compared byte by byte. The game loading builds
// it once per load under the asset table's read lock; rows of the asset list, the search, the
// preview and the exports address assets through positions in it.
//
// Each row keeps what the search tests beside its id: the counts of the record's kind and its
// lower-cased display name, so a search reads the list alone. The names are front-coded in
// blocks of consecutive rows: sorted neighbours share most of their bytes, so they take little
// room, and a search reads each block in one forward pass.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn-utils/front_coding.hpp"
#include "src/catalogue/asset_table.hpp"

namespace ombrel {

// Which counts a row carries for the search; the others count 0.
enum class RowCounts : std::uint8_t {
    None,
    Image,      // width, height
    Model,      // mesh count, bone count
    Animation,  // frame count, frame rate
    Absent,     // no record under the id: no search matches the row
};

struct VisibleRow {
    std::uint64_t id;
    RowCounts counts;
    // The kind's two counts in RowCounts order; widths, heights and mesh counts beyond 16 bits
    // count as 0.
    std::uint16_t first_count;
    std::uint16_t second_count;
};

class VisibleList {
public:
    // Rows per block of front-coded names.
    static constexpr std::size_t ROWS_PER_BLOCK = 2048;

    VisibleList() = default;
    // Rows for `ids` in this order, from the records of `table`; an id the table lacks is a row no
    // search matches.
    VisibleList(const AssetTable& table, std::span<const std::uint64_t> ids);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { *this = VisibleList(); }

    // The row, or its id, at a position below size().
    const VisibleRow& row(std::size_t position) const { return slots_[position].row; }
    std::uint64_t operator[](std::size_t position) const { return row(position).id; }
    auto ids() const {
        return std::views::iota(std::size_t{0}, size_) |
               std::views::transform([this](std::size_t position) { return (*this)[position]; });
    }

    // Rows [block * ROWS_PER_BLOCK, its end) have their lower-cased display names in block
    // `block`, read in row order.
    std::size_t block_count() const { return name_blocks_.size(); }
    quarn::FrontCodedReader lowered_names(std::size_t block) const {
        return quarn::FrontCodedReader(name_blocks_[block]);
    }

private:
    friend VisibleList build_visible_list(const AssetTable& table, std::uint32_t load_settings);

    // What a row is sorted by: the display name, then the id of the record at a table position.
    struct NameKey {
        const char* name;
        std::uint32_t name_size;
        std::uint32_t table_position;  // ABSENT: no record
    };
    static constexpr std::uint32_t ABSENT = UINT32_MAX;
    // A slot holds its row's key while the list is built, then the row: the sorted keys turn into
    // rows in place, so building never holds both.
    union Slot {
        NameKey key;
        VisibleRow row;
    };

    explicit VisibleList(std::size_t size);
    // Turns every slot's key into its row and writes the name blocks, on the worker pool.
    void finish_rows(const AssetTable& table);

    std::unique_ptr<Slot[]> slots_;
    std::size_t size_ = 0;
    std::vector<std::string> name_blocks_;
};

// Whether `load_settings` lists records of the asset's kind. Skeletons are never listed; raw
// files are listed by either raw-file bit.
bool is_listed(const Asset& asset, std::uint32_t load_settings);

// The listed records of `table` (read-locked by the caller) sorted by (kind label, display name).
// Records with equal keys stay in ascending id order, so the same game gives the same list every
// run. Keys are made once per record and sorted on the shared worker pool.
VisibleList build_visible_list(const AssetTable& table, std::uint32_t load_settings);

struct KindLabel {
    std::string_view label;
    std::string display_name;

    // Label first, then display name, byte by byte.
    friend auto operator<=>(const KindLabel&, const KindLabel&) = default;
};

// The order key of one id; none when the table holds no record under it.
std::optional<KindLabel> asset_kind_label(const AssetTable& table, std::uint64_t id);

// Whether id `a` orders strictly before id `b` by their keys. Both must be in the table.
bool compare_asset_ids(const AssetTable& table, std::uint64_t a, std::uint64_t b);

}  // namespace ombrel
