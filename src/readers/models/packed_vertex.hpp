// Packed vertex values of the game's model geometry: the decoders that turn the compact forms of
// the vertex streams (16-bit positions and UVs, byte normals, weights hidden in the spare bits of
// the normal word, 9-bit bone indices) into the values a Mesh holds. All are pure functions in
// single precision; their exact results matter because exports are compared byte for byte.
#pragma once

#include <array>
#include <cstdint>

#include "quarn-model/math.hpp"

namespace ombrel {

// The single-precision value nearest to 1/65535: a packed u16 times this lies in 0..1.
inline constexpr float PACKED_UNIT = 1.5259022e-5f;

// One packed position or UV component: value * PACKED_UNIT * scale + bias, in that order.
inline float unpack_coordinate(std::uint16_t value, float scale, float bias) {
    return static_cast<float>(value) * PACKED_UNIT * scale + bias;
}

// Bytes 0-2 of the word are x, y, z as b / 128 - 1; the vector is normalised unless it is
// (nearly) zero. Byte 3 and up are ignored.
quarn::Vector3 unpack_normal(std::uint32_t word);

// Four weights from the normal-stream word: w1 from bits 56-62, w2 from bits 28-31, w3 from bits
// 24-27, and w0 what remains of 1, clamped to 0..1.
std::array<float, 4> unpack_weights(std::uint64_t word);

// Seven weights: w1 to w4 from the four bytes of the four-byte stream, w5 from bits 24-31 and w6
// from bits 56-62 of the normal-stream word, and w0 what remains of 1, clamped to 0..1.
std::array<float, 7> unpack_weights7(std::uint32_t bytes, std::uint64_t word);

// Seven 9-bit bone indices packed from the top of the low word down, the fourth one straddling
// the two halves.
std::array<std::uint16_t, 7> unpack_bone_indices9(std::uint64_t word);

}  // namespace ombrel
