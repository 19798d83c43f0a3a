/*
 * Creates an empty Hair with room reserved only for the per-strand segment counts.
 */
#include "quarn-model/hair.hpp"

#include "quarn-model/reserve.hpp"

namespace quarn {

Hair Hair::with_capacity(std::uint64_t strand_count) {
    Hair hair;
    reserve_hint(hair.segments, strand_count);
    return hair;
}

}  // namespace quarn
