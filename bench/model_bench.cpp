// Filling and scaling a large vertex buffer: a 1,000,000-vertex mesh of stride 60 (position,
// normal, two UV layers, two weight slots, two colour layers) must fill and scale in a few
// milliseconds, with the buffer sized once and no allocation per vertex.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "quarn-model/model.hpp"

namespace {

constexpr std::uint64_t VERTEX_COUNT = 1'000'000;

// Sizes `buffer` once, as the readers do, and fills every vertex.
void fill(quarn::VertexBuffer& buffer) {
    buffer.data().resize(VERTEX_COUNT * buffer.stride());
    for (std::uint64_t v = 0; v < VERTEX_COUNT; ++v) {
        float f = float(v);
        buffer.set_position(v, {f, f * 0.5f, -f});
        buffer.set_normal(v, {0.0f, 0.0f, 1.0f});
        buffer.set_uv(v, 0, {f * 0.001f, 0.5f});
        buffer.set_uv(v, 1, {0.25f, f * 0.002f});
        buffer.set_weight(v, 0, {std::uint16_t(v % 300), 0.75f});
        buffer.set_weight(v, 1, {std::uint16_t(v % 7), 0.25f});
    }
}

quarn::VertexBuffer filled_buffer() {
    auto buffer = quarn::VertexBuffer::with_capacity(VERTEX_COUNT, 2, 2, 2);
    fill(buffer);
    return buffer;
}

// The buffer is reserved once, as a reader does per mesh; the loop measures the filling.
void fill_vertex_buffer(benchmark::State& state) {
    auto buffer = filled_buffer();
    for (auto _ : state) {
        buffer.data().clear();
        fill(buffer);
        benchmark::DoNotOptimize(buffer.data().data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * VERTEX_COUNT));
}

void scale_model(benchmark::State& state) {
    quarn::Model model;
    model.meshes.emplace_back().vertices = filled_buffer();
    for (auto _ : state) {
        model.scale(1.0001f);
        benchmark::DoNotOptimize(model.meshes[0].vertices.data().data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * VERTEX_COUNT));
}

BENCHMARK(fill_vertex_buffer)->Unit(benchmark::kMillisecond);
BENCHMARK(scale_model)->Unit(benchmark::kMillisecond);

}  // namespace
