/*
 * Implements the table's id index: linear probing over a power-of-two array of positions into the
 * chunked entries, kept at most half full so every probe run reaches a free slot. add grows the
 * index before appending, erase fills the hole with the last entry and reindexes, and every lookup
 * goes through slot_of.
 */
#include "src/catalogue/asset_table.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace ombrel {

void AssetTable::clear() {
    entries_.clear();
    index_.clear();
}

// Ids are XXH3 hashes of names an archive chooses, so names whose ids share a home slot could be
// searched for offline: the slot comes from the seeded hash of the id.
std::size_t AssetTable::slot_of(std::uint64_t id) const {
    // The mask works only because the index length is a power of two, and the loop ends only
    // because the index always keeps a free slot.
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash_(id) & mask;; slot = (slot + 1) & mask) {
        if (index_[slot] == FREE || entries_[index_[slot]].first == id) return slot;
    }
}

AssetTable::iterator AssetTable::find(std::uint64_t id) {
    // An empty index would make the mask wrap to all ones, so nothing is probed before the first
    // reserve.
    if (index_.empty()) return end();
    const std::uint32_t at = index_[slot_of(id)];
    return at == FREE ? end() : iterator(&entries_, at);
}

AssetTable::const_iterator AssetTable::find(std::uint64_t id) const {
    if (index_.empty()) return end();
    const std::uint32_t at = index_[slot_of(id)];
    return at == FREE ? end() : const_iterator(&entries_, at);
}

Asset& AssetTable::at(std::uint64_t id) {
    const auto found = find(id);
    if (found == end()) throw std::out_of_range("no asset with this id");
    return found->second;
}

const Asset& AssetTable::at(std::uint64_t id) const {
    const auto found = find(id);
    if (found == end()) throw std::out_of_range("no asset with this id");
    return found->second;
}

std::pair<AssetTable::iterator, bool> AssetTable::add(std::uint64_t id, Asset&& asset, bool replace) {
    if (const auto found = find(id); found != end()) {
        if (replace) found->second = std::move(asset);
        return {found, false};
    }
    if (entries_.size() >= MAX_RECORDS) throw std::length_error("asset table full");
    // Grow first: slot_of must probe an index that is non-empty and has room for the new id.
    reserve_index(entries_.size() + 1);
    entries_.emplace_back(id, std::move(asset));
    index_[slot_of(id)] = static_cast<std::uint32_t>(entries_.size() - 1);
    return {iterator(&entries_, entries_.size() - 1), true};
}

std::size_t AssetTable::erase(std::uint64_t id) {
    const auto found = find(id);
    if (found == end()) return 0;
    const std::size_t last = entries_.size() - 1;
    // The last entry moves into the freed position, so its stored position changes; the rebuild
    // below records it.
    if (found.index() != last) place(last, found.index(), entries_[last].first);
    entries_.truncate(last);
    rebuild_index();  // removal is rare; a rebuild keeps the probing simple
    return 1;
}

void AssetTable::reserve_index(std::size_t count) {
    if (count * 2 <= index_.size()) return;
    // Example: 20 records with no index yet start at 16 slots, then double to 32 and 64, the first
    // size that holds 40.
    std::size_t slots = std::max<std::size_t>(index_.size(), 16);
    while (slots < count * 2) slots *= 2;
    index_.assign(slots, FREE);
    rebuild_index();
}

void AssetTable::rebuild_index() {
    std::fill(index_.begin(), index_.end(), FREE);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        index_[slot_of(entries_[i].first)] = static_cast<std::uint32_t>(i);
    }
}

void AssetTable::place(std::size_t from, std::size_t to, std::uint64_t id) {
    // The record is moved out before the destination is destroyed. In erase, the destroyed record
    // is the removed one; callers never pass from equal to to.
    Asset moved = std::move(entries_[from].second);
    std::destroy_at(&entries_[to]);
    std::construct_at(&entries_[to], id, std::move(moved));
}

}  // namespace ombrel
