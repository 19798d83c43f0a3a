// The bit region shared by Kraken and Leviathan chunks: match distances and long match lengths,
// read alternately from the region's two ends. Internal to quarn-lz.
#pragma once

#include <vector>

#include "quarn-lz/decoder_common.hpp"

namespace quarn::lz {

struct OffsetCodes {
    Bytes codes;         // one byte per distance
    Bytes low_bits;      // per distance, added after scaling; used when scale >= 2
    unsigned scale = 0;  // 0: plain distances; 1..128: scaled
    Bytes length_codes;  // one byte per length
};

// Fills `distances` and `lengths` from `region`, which must be used exactly.
Result<void> decode_offset_bits(Bytes region, const OffsetCodes& codes, std::vector<std::uint64_t>& distances,
                                std::vector<std::uint32_t>& lengths);

}  // namespace quarn::lz
