// Hair: the strands of one hair object, as particle positions strand after strand. A strand of
// s segments has s + 1 particles, so the particle count is the sum of (segments + 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn-model/math.hpp"

namespace quarn {

struct Hair {
    std::optional<std::string> name;
    std::optional<std::uint64_t> material;  // into the model's materials
    std::vector<std::uint32_t> segments;    // one entry per strand
    std::vector<Vector3> particles;

    // No name, no material, room for strand_count strands when that much can be had.
    static Hair with_capacity(std::uint64_t strand_count);

    friend bool operator==(const Hair&, const Hair&) = default;
};

}  // namespace quarn
