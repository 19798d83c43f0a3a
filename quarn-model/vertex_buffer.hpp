// VertexBuffer: the vertices of one mesh packed back to back in one byte buffer, so readers fill
// a vertex by index and writers walk the vertices by stride, with no object per vertex.
//
// One vertex, all values little-endian, packed without gaps:
//   position x, y, z (f32) | normal x, y, z (f32) | per UV layer: u, v (f32)
//   | per weight slot: bone index (u16), weight (f32) | per colour layer: red, green, blue, alpha (u8)
// stride = 24 + 8 * uv_layers + 6 * max_weights + 4 * colour_layers. A new vertex is all zero
// bytes, so a slot no reader fills is bone 0 with weight 0. The three layer counts are fixed when
// the buffer is created.
//
// Vertex, layer and slot numbers given to the accessors are caller contracts and are not checked:
// callers iterate within len() and the counts.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quarn-model/math.hpp"

namespace quarn {

// One weight slot: which bone, and how much.
struct VertexWeight {
    std::uint16_t bone = 0;
    float weight = 0.0f;
    friend bool operator==(const VertexWeight&, const VertexWeight&) = default;
};

using VertexColour = std::array<std::uint8_t, 4>;  // red, green, blue, alpha

class VertexBuffer {
public:
    static constexpr std::uint64_t POSITION_OFFSET = 0;
    static constexpr std::uint64_t NORMAL_OFFSET = 12;
    static constexpr std::uint64_t UV_BASE = 24;
    static constexpr std::uint64_t UV_SIZE = 8;
    static constexpr std::uint64_t WEIGHT_SIZE = 6;
    static constexpr std::uint64_t COLOUR_SIZE = 4;

    VertexBuffer() : VertexBuffer(0, 0, 0) {}
    VertexBuffer(std::uint64_t colour_layers, std::uint64_t uv_layers, std::uint64_t max_weights);

    // Empty, with room for vertex_count vertices when that much can be had (the room is only a
    // hint; callers check counts from game data against the data first).
    static VertexBuffer with_capacity(std::uint64_t vertex_count, std::uint64_t colour_layers, std::uint64_t uv_layers,
                                      std::uint64_t max_weights);

    std::uint64_t colour_layers() const { return colour_layers_; }
    std::uint64_t uv_layers() const { return uv_layers_; }
    std::uint64_t max_weights() const { return max_weights_; }
    std::uint64_t stride() const { return stride_; }

    // Byte offsets within one vertex.
    std::uint64_t uv_offset(std::uint64_t layer) const { return UV_BASE + UV_SIZE * layer; }
    std::uint64_t weight_offset(std::uint64_t slot) const {
        return UV_BASE + UV_SIZE * uv_layers_ + WEIGHT_SIZE * slot;
    }
    std::uint64_t colour_offset(std::uint64_t layer) const {
        return UV_BASE + UV_SIZE * uv_layers_ + WEIGHT_SIZE * max_weights_ + COLOUR_SIZE * layer;
    }

    // Appends one all-zero vertex and returns its index. Inline: readers call it once per vertex.
    std::uint64_t push() {
        data_.resize(data_.size() + stride_);
        return data_.size() / stride_ - 1;
    }
    // Whole vertices in the data.
    std::uint64_t len() const { return data_.size() / stride_; }

    std::vector<std::uint8_t>& data() { return data_; }
    const std::vector<std::uint8_t>& data() const { return data_; }

    Vector3 position(std::uint64_t vertex) const { return load<Vector3>(vertex, POSITION_OFFSET); }
    void set_position(std::uint64_t vertex, const Vector3& value) { store(vertex, POSITION_OFFSET, value); }
    Vector3 normal(std::uint64_t vertex) const { return load<Vector3>(vertex, NORMAL_OFFSET); }
    void set_normal(std::uint64_t vertex, const Vector3& value) { store(vertex, NORMAL_OFFSET, value); }
    Vector2 uv(std::uint64_t vertex, std::uint64_t layer) const { return load<Vector2>(vertex, uv_offset(layer)); }
    void set_uv(std::uint64_t vertex, std::uint64_t layer, const Vector2& value) {
        store(vertex, uv_offset(layer), value);
    }
    VertexWeight weight(std::uint64_t vertex, std::uint64_t slot) const;
    void set_weight(std::uint64_t vertex, std::uint64_t slot, const VertexWeight& value) {
        const auto offset = weight_offset(slot);
        store(vertex, offset, value.bone);
        store(vertex, offset + 2, value.weight);
    }
    VertexColour colour(std::uint64_t vertex, std::uint64_t layer) const {
        return load<VertexColour>(vertex, colour_offset(layer));
    }
    void set_colour(std::uint64_t vertex, std::uint64_t layer, const VertexColour& value) {
        store(vertex, colour_offset(layer), value);
    }

    // The weights of a vertex summed per bone, sorted by bone index. Every slot counts, also one
    // of weight 0, so an unfilled slot yields an entry for bone 0.
    std::vector<VertexWeight> vertex_weights(std::uint64_t vertex) const;

    friend bool operator==(const VertexBuffer&, const VertexBuffer&) = default;

private:
    static_assert(std::endian::native == std::endian::little, "vertex values are stored as in memory");

    template <class T>
    T load(std::uint64_t vertex, std::uint64_t offset) const {
        T value;
        std::memcpy(&value, data_.data() + vertex * stride_ + offset, sizeof(T));
        return value;
    }
    template <class T>
    void store(std::uint64_t vertex, std::uint64_t offset, const T& value) {
        std::memcpy(data_.data() + vertex * stride_ + offset, &value, sizeof(T));
    }

    std::vector<std::uint8_t> data_;
    std::uint64_t colour_layers_ = 0;
    std::uint64_t uv_layers_ = 0;
    std::uint64_t max_weights_ = 0;
    std::uint64_t stride_ = 24;
};

}  // namespace quarn
