// AssetTable: every catalogued record under its id, as compact as a game of half a million
// entries needs. Records sit in chunks that never move as the table grows (no node per record, no
// second copy while growing); an open-addressing index of 32-bit positions finds them by id.
// Lookups and iteration read like those of a map: entries are (id, record) pairs, find gives an
// iterator or end(), at throws std::out_of_range for a missing id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "quarn-utils/chunked_vector.hpp"
#include "quarn-utils/seeded_hash.hpp"
#include "src/catalogue/asset.hpp"

namespace ombrel {

class AssetTable {
    using Storage = quarn::ChunkedVector<std::pair<const std::uint64_t, Asset>>;

public:
    using value_type = std::pair<const std::uint64_t, Asset>;
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;

    // The most records a table holds; positions are 32-bit.
    static constexpr std::size_t MAX_RECORDS = std::numeric_limits<std::uint32_t>::max() - 1;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear();
    // Index room for `count` records, so adding that many never rebuilds the index.
    void reserve(std::size_t count) { reserve_index(count); }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // The entry at a position below size(), for loops that split the table into ranges.
    const value_type& entry(std::size_t position) const { return entries_[position]; }

    iterator find(std::uint64_t id);
    const_iterator find(std::uint64_t id) const;
    bool contains(std::uint64_t id) const { return find(id) != end(); }
    Asset& at(std::uint64_t id);
    const Asset& at(std::uint64_t id) const;

    // Adds the record unless the id is taken; either way the entry under the id and whether it was
    // added. The record is taken by reference, as a map's is, so `emplace(a.id(), std::move(a))`
    // reads the id before anything moves.
    template <class A>
    std::pair<iterator, bool> emplace(std::uint64_t id, A&& asset) {
        return add(id, Asset(std::forward<A>(asset)), false);
    }
    // Adds the record, or puts it in the place of the one under the id.
    template <class A>
    iterator insert_or_assign(std::uint64_t id, A&& asset) {
        return add(id, Asset(std::forward<A>(asset)), true).first;
    }
    // Removes the id's record; gives how many were removed (0 or 1).
    std::size_t erase(std::uint64_t id);

    // Adds `count` records as if each were offered in reading order: a free id takes its record; a
    // taken id keeps the record it has unless `replaces(incoming, kept)`. `make_all(place)` must
    // call place(i, id, record) once for every i below count, and may do so on several threads at
    // once (each record is its own slot). Nothing changes when making a record throws. The batch
    // must fit MAX_RECORDS (the caller checks).
    template <class MakeAll, class Replaces>
    void merge_batch(std::size_t count, MakeAll&& make_all, Replaces&& replaces);

private:
    static constexpr std::uint32_t FREE = std::numeric_limits<std::uint32_t>::max();

    std::pair<iterator, bool> add(std::uint64_t id, Asset&& asset, bool replace);
    // The index slot that holds `id`, or the free slot where it would go.
    std::size_t slot_of(std::uint64_t id) const;
    // Index room for `count` records, at most half full; rebuilds the index when it grows.
    void reserve_index(std::size_t count);
    void rebuild_index();
    // Moves the record at `from` to the constructed slot `to` under `id` (the key is const, so the
    // slot is made anew).
    void place(std::size_t from, std::size_t to, std::uint64_t id);
    // Indexes the records from `base` on in order, folding those whose id is taken.
    void fold_batch(std::size_t base, const auto& replaces);

    Storage entries_;
    std::vector<std::uint32_t> index_;  // positions in entries_, or FREE; a power of two long
    quarn::SeededHash hash_;            // of an id, whose low bits give its home slot
};

template <class MakeAll, class Replaces>
void AssetTable::merge_batch(std::size_t count, MakeAll&& make_all, Replaces&& replaces) {
    const std::size_t base = entries_.size();
    reserve_index(base + count);
    entries_.make_room(count);
    // The records are built where they stay, on the threads that make them, so the table's memory
    // is first touched in parallel too.
    std::vector<std::uint8_t> built(count, 0);
    try {
        make_all([&](std::size_t i, std::uint64_t id, Asset&& asset) {
            std::construct_at(entries_.raw_slot(base + i), id, std::move(asset));
            built[i] = 1;
        });
    } catch (...) {
        for (std::size_t i = 0; i < count; ++i) {
            if (built[i]) std::destroy_at(entries_.raw_slot(base + i));
        }
        entries_.truncate(base);  // gives back the room made for the batch
        throw;
    }
    entries_.adopt_constructed(count);
    fold_batch(base, replaces);
}

void AssetTable::fold_batch(std::size_t base, const auto& replaces) {
    const std::size_t end = entries_.size();
    std::size_t kept = base;
    for (std::size_t i = base; i < end; ++i) {
        const std::uint64_t id = entries_[i].first;
        const std::size_t slot = slot_of(id);
        if (index_[slot] != FREE) {
            Asset& existing = entries_[index_[slot]].second;
            if (replaces(entries_[i].second, existing)) existing = std::move(entries_[i].second);
            continue;
        }
        if (i != kept) place(i, kept, id);
        index_[slot] = static_cast<std::uint32_t>(kept++);
    }
    entries_.truncate(kept);
}

}  // namespace ombrel
