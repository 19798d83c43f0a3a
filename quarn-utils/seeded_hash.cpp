/*
 * Draws the hash seed once per process, combining two random_device draws into 64 bits.
 */
#include "quarn-utils/seeded_hash.hpp"

#include <random>

namespace quarn {

std::uint64_t hash_seed() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return std::uint64_t{device()} << 32 | device();
    }();
    return seed;
}

}  // namespace quarn
