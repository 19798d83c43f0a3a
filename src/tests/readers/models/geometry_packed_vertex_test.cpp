#include <gtest/gtest.h>

#include <cmath>

#include "src/readers/models/packed_vertex.hpp"

namespace ombrel {
namespace {

TEST(PackedVertex, CoordinatesSpanScaleFromBias) {
    struct Case {
        std::uint16_t value;
        float scale;
        float bias;
        float expected;
    };
    const Case cases[] = {
        {0, 2.0f, -1.0f, -1.0f},            // bottom of the range is the bias
        {65535, 1.0f, 0.0f, 1.0f},          // 65535 times the unit rounds to exactly 1
        {65535, 2.0f, -1.0f, 1.0f},         // so the top is bias + scale
        {32768, 1.0f, 0.0f, 0.500007629f},  // 32768 / 65535, not one half
        {1, 1.0f, 0.0f, 1.52590219e-5f},   {65535, 0.0f, 3.5f, 3.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " * " << c.scale << " + " << c.bias);
        EXPECT_EQ(unpack_coordinate(c.value, c.scale, c.bias), c.expected);
    }
}

TEST(PackedVertex, NormalBytesMapToMinusOneToOneAndAreNormalised) {
    const float third = -0.577350259f;  // -1 / sqrt(3)
    struct Case {
        std::uint32_t word;
        quarn::Vector3 expected;
    };
    const Case cases[] = {
        {0x808080, {0.0f, 0.0f, 0.0f}},  // the zero vector stays as it is
        {0x8080FF, {1.0f, 0.0f, 0.0f}},  // 0.9921875 normalised
        {0x808000, {-1.0f, 0.0f, 0.0f}},   {0x80FF80, {0.0f, 1.0f, 0.0f}},    {0x008080, {0.0f, 0.0f, -1.0f}},
        {0x000000, {third, third, third}}, {0xFF808000, {-1.0f, 0.0f, 0.0f}},  // byte 3 is not part of the normal
        {0x808081, {1.0f, 0.0f, 0.0f}},  // tiny but above the cut-off: still normalised
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(unpack_normal(c.word), c.expected);
    }
}

TEST(PackedVertex, FourWeightsFromTheNormalWord) {
    struct Case {
        std::uint64_t word;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {0, {1.0f, 0.0f, 0.0f, 0.0f}},
        {0x7Full << 56, {0.5f, 0.5f, 0.0f, 0.0f}},
        {0xFFull << 56, {0.5f, 0.5f, 0.0f, 0.0f}},  // bit 63 is not a weight bit
        {0xFull << 28, {1.0f - 15.0f / 45.0f, 0.0f, 15.0f / 45.0f, 0.0f}},
        {0xFull << 24, {0.75f, 0.0f, 0.0f, 0.25f}},
        {0x00FFFFFF'00FFFFFFull, {1.0f, 0.0f, 0.0f, 0.0f}},  // the normal bytes and bits 32-55
        // The three together pass 1: what remains clamps to 0.
        {(0x7Full << 56) | (0xFFull << 24), {0.0f, 0.5f, 15.0f / 45.0f, 0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(unpack_weights(c.word), c.expected);
    }
}

TEST(PackedVertex, SevenWeightsFromTheFourByteStreamAndTheNormalWord) {
    struct Case {
        std::uint32_t bytes;
        std::uint64_t word;
        std::array<float, 7> expected;
    };
    const float w5_max = 255.0f / 1912.5f;
    const float w6_max = 127.0f / 1301.75f;
    const Case cases[] = {
        {0, 0, {1.0f, 0, 0, 0, 0, 0, 0}},
        {0x000000FF, 0, {0.5f, 0.5f, 0, 0, 0, 0, 0}},
        {0x0000FF00, 0, {1.0f - 1.0f / 3.0f, 0, 255.0f / 765.0f, 0, 0, 0, 0}},
        {0x00FF0000, 0, {0.75f, 0, 0, 0.25f, 0, 0, 0}},
        {0xFF000000, 0, {1.0f - 255.0f / 1530.0f, 0, 0, 0, 255.0f / 1530.0f, 0, 0}},
        {0, 0xFFull << 24, {1.0f - w5_max, 0, 0, 0, 0, w5_max, 0}},
        {0, 0xFFull << 56, {1.0f - w6_max, 0, 0, 0, 0, 0, w6_max}},  // bit 63 dropped
        {0xFFFFFFFF,
         (0xFFull << 56) | (0xFFull << 24),
         {0.0f, 0.5f, 255.0f / 765.0f, 0.25f, 255.0f / 1530.0f, w5_max, w6_max}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bytes << " " << c.word);
        EXPECT_EQ(unpack_weights7(c.bytes, c.word), c.expected);
    }
}

TEST(PackedVertex, NineBitBoneIndicesStraddleTheHalves) {
    using Indices = std::array<std::uint16_t, 7>;
    // i0 at lo 23-31, i1 at lo 14-22, i2 at lo 5-13, i3 high 5 bits at lo 0-4 and low 4 bits at hi
    // 28-31, i4 at hi 19-27, i5 at hi 10-18, i6 at hi 0-8.
    const auto pack = [](const Indices& i) {
        const std::uint64_t lo =
            (std::uint64_t{i[0]} << 23) | (std::uint64_t{i[1]} << 14) | (std::uint64_t{i[2]} << 5) | (i[3] >> 4);
        const std::uint64_t hi =
            (std::uint64_t{i[3] & 0xFu} << 28) | (std::uint64_t{i[4]} << 19) | (std::uint64_t{i[5]} << 10) | i[6];
        return lo | (hi << 32);
    };
    const Indices cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {511, 511, 511, 511, 511, 511, 511},
        {1, 2, 3, 0x1AB, 5, 6, 7},
        {300, 0, 511, 0x10F, 0, 256, 1},
    };
    for (const auto& expected : cases) {
        EXPECT_EQ(unpack_bone_indices9(pack(expected)), expected);
    }
    // Bit 9 of the high half belongs to no index.
    EXPECT_EQ(unpack_bone_indices9(std::uint64_t{0x200} << 32), Indices{});
}

}  // namespace
}  // namespace ombrel
