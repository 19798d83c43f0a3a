/*
 * Builds VertexBuffer objects and reads their weight slots. The constructor fixes the stride from
 * the three layer counts, with_capacity adds a reservation hint on top of it, and vertex_weights
 * merges every weight slot of one vertex into a list with one entry per bone.
 */
#include "quarn-model/vertex_buffer.hpp"

#include <algorithm>

#include "quarn-model/reserve.hpp"

namespace quarn {

// With one UV layer, four weight slots and one colour layer the stride is 24 + 8 + 24 + 4 = 60
// bytes.
VertexBuffer::VertexBuffer(std::uint64_t colour_layers, std::uint64_t uv_layers, std::uint64_t max_weights)
    : colour_layers_(colour_layers),
      uv_layers_(uv_layers),
      max_weights_(max_weights),
      stride_(UV_BASE + UV_SIZE * uv_layers + WEIGHT_SIZE * max_weights + COLOUR_SIZE * colour_layers) {}

VertexBuffer VertexBuffer::with_capacity(std::uint64_t vertex_count, std::uint64_t colour_layers,
                                         std::uint64_t uv_layers, std::uint64_t max_weights) {
    VertexBuffer buffer(colour_layers, uv_layers, max_weights);
    reserve_hint(buffer.data_, vertex_count, buffer.stride_);
    return buffer;
}

VertexWeight VertexBuffer::weight(std::uint64_t vertex, std::uint64_t slot) const {
    auto offset = weight_offset(slot);
    // The bone index is read from the slot's first two bytes and the weight from the next four,
    // the same layout set_weight writes.
    return {load<std::uint16_t>(vertex, offset), load<float>(vertex, offset + 2)};
}

std::vector<VertexWeight> VertexBuffer::vertex_weights(std::uint64_t vertex) const {
    std::vector<VertexWeight> weights;
    weights.reserve(max_weights_);
    for (std::uint64_t slot = 0; slot < max_weights_; ++slot) {
        auto [bone, weight] = this->weight(vertex, slot);
        // The list stays sorted by bone. A binary search finds the bone's place, a missing bone is
        // inserted with weight 0, and then the slot's weight is added, so slots (3, 0.5), (1,
        // 0.2), (3, 0.3) give [(1, 0.2), (3, 0.8)].
        auto entry = std::lower_bound(weights.begin(), weights.end(), bone,
                                      [](const VertexWeight& w, std::uint16_t b) { return w.bone < b; });
        if (entry == weights.end() || entry->bone != bone) entry = weights.insert(entry, {bone, 0.0f});
        entry->weight += weight;
    }
    return weights;
}

}  // namespace quarn
