/*
 * Checks the byte layout of the interleaved vertex buffer: each vertex is a fixed-stride record of
 * position, normal, the UV layers, the weight slots and the colour layers, read back both through
 * raw bytes and through the typed getters. Further tests cover how the vertex count follows the
 * byte size, how capacity is reserved, and how weight slots are summed per bone.
 */
#include "quarn-model/vertex_buffer.hpp"

#include <cstring>

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Reads a value at any byte offset through memcpy, since weight fields sit at unaligned offsets.
template <class T>
T raw_at(const VertexBuffer& buffer, std::uint64_t byte) {
    T value;
    std::memcpy(&value, buffer.data().data() + byte, sizeof value);
    return value;
}

TEST(VertexBuffer, LayoutTable) {
    // Offsets worked out by hand for the last vertex (index 1) and the last layer or slot.
    struct Case {
        std::uint64_t uvs, weights, colours, stride, uv_byte, weight_byte, colour_byte;
    };
    // Stride is 24 bytes of position and normal, plus 8 per UV layer, 6 per weight slot (16-bit
    // bone, float weight) and 4 per colour: 2 UVs, 7 weights and 1 colour give 24 + 16 + 42 + 4 =
    // 86.
    for (auto c : {Case{0, 0, 0, 24, 0, 0, 0}, Case{1, 4, 1, 60, 60 + 24, 60 + 24 + 8 + 18, 60 + 56},
                   Case{2, 4, 0, 64, 64 + 32, 64 + 40 + 18, 0}, Case{2, 7, 1, 86, 86 + 32, 86 + 40 + 36, 86 + 82},
                   Case{1, 0, 1, 36, 36 + 24, 0, 36 + 32}, Case{0, 1, 2, 38, 0, 38 + 24, 38 + 30 + 4},
                   Case{3, 2, 3, 72, 72 + 40, 72 + 48 + 6, 72 + 60 + 8}}) {
        SCOPED_TRACE(testing::Message() << c.uvs << " UV, " << c.weights << " weights, " << c.colours << " colours");
        VertexBuffer buffer(c.colours, c.uvs, c.weights);
        ASSERT_EQ(buffer.stride(), c.stride);
        EXPECT_EQ(buffer.push(), 0u);
        EXPECT_EQ(buffer.push(), 1u);
        ASSERT_EQ(buffer.len(), 2u);
        ASSERT_EQ(buffer.data().size(), 2 * c.stride);

        buffer.set_position(1, {1, 2, 3});
        buffer.set_normal(1, {0, 0, -1});
        // Vertex 1 starts one stride in; z is the position's third float, and the normal's z lies
        // 12 bytes further on.
        EXPECT_EQ(raw_at<float>(buffer, c.stride + 8), 3.0f);
        EXPECT_EQ(raw_at<float>(buffer, c.stride + 20), -1.0f);
        if (c.uvs > 0) {
            buffer.set_uv(1, c.uvs - 1, {0.25f, 0.75f});
            EXPECT_EQ(raw_at<float>(buffer, c.uv_byte), 0.25f);
            EXPECT_EQ(raw_at<float>(buffer, c.uv_byte + 4), 0.75f);
            EXPECT_EQ(buffer.uv(1, c.uvs - 1), (Vector2{0.25f, 0.75f}));
        }
        if (c.weights > 0) {
            buffer.set_weight(1, c.weights - 1, {513, 0.5f});
            // 513 has two different bytes, so a swapped or shifted bone index would show.
            EXPECT_EQ(raw_at<std::uint16_t>(buffer, c.weight_byte), 513u);
            EXPECT_EQ(raw_at<float>(buffer, c.weight_byte + 2), 0.5f);
            EXPECT_EQ(buffer.weight(1, c.weights - 1), (VertexWeight{513, 0.5f}));
        }
        if (c.colours > 0) {
            buffer.set_colour(1, c.colours - 1, {10, 20, 30, 40});
            // The four channel bytes are stored in order, which a little-endian read sees as
            // 0x281E140A.
            EXPECT_EQ(raw_at<std::uint32_t>(buffer, c.colour_byte), 0x281E140Au);
            EXPECT_EQ(buffer.colour(1, c.colours - 1), (VertexColour{10, 20, 30, 40}));
        }
        EXPECT_EQ(buffer.position(1), (Vector3{1, 2, 3}));
        EXPECT_EQ(buffer.normal(1), (Vector3{0, 0, -1}));
        // Vertex 0 stayed all zero.
        for (std::uint64_t i = 0; i < c.stride; ++i) ASSERT_EQ(buffer.data()[i], 0) << "byte " << i;
    }
}

TEST(VertexBuffer, LenCountsWholeVertices) {
    VertexBuffer buffer;
    // len is the byte size divided by the stride, rounded down: 50 bytes hold two whole vertices
    // and push hands out index 2.
    buffer.data().resize(50);
    EXPECT_EQ(buffer.len(), 2u);
    EXPECT_EQ(buffer.push(), 2u);

    auto reserved = VertexBuffer::with_capacity(1000, 1, 1, 4);
    EXPECT_EQ(reserved.len(), 0u);
    // 1000 vertices of 60 bytes each.
    EXPECT_GE(reserved.data().capacity(), 60'000u);
    // A count no mesh has (from damaged data) reserves nothing rather than failing.
    auto absurd = VertexBuffer::with_capacity(std::uint64_t{1} << 62, 1, 1, 4);
    EXPECT_EQ(absurd.len(), 0u);
    EXPECT_EQ(absurd.stride(), 60u);
}

// Slots naming the same bone are summed and the result is ordered by bone; unset slots read as
// bone 0 with weight 0 and show as that entry until every slot is set.
TEST(VertexBuffer, VertexWeightsSumPerBone) {
    VertexBuffer buffer(0, 1, 4);
    buffer.push();
    buffer.set_weight(0, 0, {3, 0.5f});
    buffer.set_weight(0, 1, {3, 0.25f});
    EXPECT_EQ(buffer.vertex_weights(0), (std::vector<VertexWeight>{{0, 0.0f}, {3, 0.75f}}));

    buffer.set_weight(0, 2, {7, 0.125f});
    buffer.set_weight(0, 3, {1, 0.125f});
    EXPECT_EQ(buffer.vertex_weights(0), (std::vector<VertexWeight>{{1, 0.125f}, {3, 0.75f}, {7, 0.125f}}));

    VertexBuffer unweighted(0, 1, 0);
    unweighted.push();
    // Without weight slots there is nothing to list.
    EXPECT_TRUE(unweighted.vertex_weights(0).empty());
}

}  // namespace
}  // namespace quarn
