/*
 * Implements the decoders declared in packed_vertex.hpp. Each is a pure function from raw stream
 * words to single-precision values. The two weight decoders fill slots 1 and up with their own
 * scales and then share one helper that sets slot 0 to what the other slots leave of 1.
 */
#include "src/readers/models/packed_vertex.hpp"

#include <algorithm>
#include <cmath>

namespace ombrel {

namespace {

// Below this length a normal is left as it is rather than blown up.
constexpr float NORMAL_EPSILON = 1.1920929e-7f;

// 0.0078125 is exactly 1/128, so byte 0 gives -1, 128 gives 0 and 255 gives 0.9921875, and the
// multiply itself adds no rounding.
float unpack_normal_component(std::uint32_t byte) { return static_cast<float>(byte) * 0.0078125f - 1.0f; }

// What is left of 1 after the listed weights, subtracted in order and clamped to 0..1.
template <std::size_t N>
float remaining_weight(const std::array<float, N>& weights) {
    float rest = 1.0f;
    // Slot 0 is the one being computed and still holds 0, so the loop starts at 1. For example,
    // weights 0.5 and 0.7 leave -0.2, which is clamped to 0.
    for (std::size_t i = 1; i < N; ++i) rest -= weights[i];
    return std::min(1.0f, std::max(0.0f, rest));
}

}  // namespace

quarn::Vector3 unpack_normal(std::uint32_t word) {
    quarn::Vector3 normal{unpack_normal_component(word & 0xFF), unpack_normal_component((word >> 8) & 0xFF),
                          unpack_normal_component((word >> 16) & 0xFF)};
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // Three bytes of 128 decode to (0,0,0). Such a vector is returned as it is instead of being
    // divided by a zero length.
    if (length > NORMAL_EPSILON) {
        normal.x /= length;
        normal.y /= length;
        normal.z /= length;
    }
    return normal;
}

std::array<float, 4> unpack_weights(std::uint64_t word) {
    std::array<float, 4> weights{};
    // The maxima are 127/254 = 0.5, 15/45 = 1/3 and 15/60 = 0.25. Together they can pass 1, and
    // then w0 clamps to 0.
    weights[1] = static_cast<float>((word >> 56) & 0x7F) / 254.0f;
    weights[2] = static_cast<float>((word >> 28) & 0xF) / 45.0f;
    weights[3] = static_cast<float>((word >> 24) & 0xF) / 60.0f;
    weights[0] = remaining_weight(weights);
    return weights;
}

std::array<float, 7> unpack_weights7(std::uint32_t bytes, std::uint64_t word) {
    std::array<float, 7> weights{};
    weights[1] = static_cast<float>(bytes & 0xFF) / 510.0f;
    weights[2] = static_cast<float>((bytes >> 8) & 0xFF) / 765.0f;
    weights[3] = static_cast<float>((bytes >> 16) & 0xFF) / 1020.0f;
    // Shifting the u32 right by 24 leaves only the top byte, so no mask is needed.
    weights[4] = static_cast<float>(bytes >> 24) / 1530.0f;
    weights[5] = static_cast<float>((word >> 24) & 0xFF) / 1912.5f;
    weights[6] = static_cast<float>((word >> 56) & 0x7F) / 1301.75f;
    weights[0] = remaining_weight(weights);
    return weights;
}

std::array<std::uint16_t, 7> unpack_bone_indices9(std::uint64_t word) {
    const auto lo = static_cast<std::uint32_t>(word);
    const auto hi = static_cast<std::uint32_t>(word >> 32);
    // The low word is read from bit 31 down in 9-bit steps: 31-23, 22-14 and 13-5. Its last 5 bits
    // plus the high word's top 4 bits form the fourth index. The high word then gives 27-19, 18-10
    // and 8-0, which leaves bit 9 unused.
    return {
        static_cast<std::uint16_t>(lo >> 23),           static_cast<std::uint16_t>((lo >> 14) & 0x1FF),
        static_cast<std::uint16_t>((lo >> 5) & 0x1FF),  static_cast<std::uint16_t>(((lo & 0x1F) << 4) | (hi >> 28)),
        static_cast<std::uint16_t>((hi >> 19) & 0x1FF), static_cast<std::uint16_t>((hi >> 10) & 0x1FF),
        static_cast<std::uint16_t>(hi & 0x1FF),
    };
}

}  // namespace ombrel
