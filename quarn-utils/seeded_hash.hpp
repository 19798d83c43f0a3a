// SeededHash: the hash of every table keyed by values a game file chooses (ids, name hashes,
// stream keys, names). std::hash of an integer is the integer itself and its hash of a string has
// a fixed seed, so a file could choose keys that all land in one bucket and make every insert and
// lookup walk all of them. XXH3 under a seed drawn at random once per process leaves nothing to
// choose offline. HashMap and HashSet are the standard tables with it; strings in them are found
// by string_view without a copy.
//
// The order such a table iterates in changes from run to run: nothing written may follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quarn {

// Drawn at random on the first call; the same for the rest of the process.
std::uint64_t hash_seed();

struct SeededHash {
    using is_transparent = void;

    std::size_t operator()(std::string_view bytes) const noexcept {
        return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
    }
    // Every integer as 64 bits, so that a lookup by a wider type finds a key of a narrower one.
    std::size_t operator()(std::uint64_t value) const noexcept {
        return XXH3_64bits_withSeed(&value, sizeof value, seed);
    }

    std::uint64_t seed = hash_seed();
};

template <class Key, class Value>
using HashMap = std::unordered_map<Key, Value, SeededHash, std::equal_to<>>;
template <class Key>
using HashSet = std::unordered_set<Key, SeededHash, std::equal_to<>>;

}  // namespace quarn
