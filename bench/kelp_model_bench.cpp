// Writing a large skinned model as a kelp file: 1,000,000 vertices (two UV layers, one colour
// layer, four weight slots) and 2,000,000 faces over 300 bones. Every array is reserved at its
// full size once and the file goes out through one 8 KB buffer; the figure is the whole save,
// tree building included, in bytes of file per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "quarn-model/model_writers.hpp"

namespace {

constexpr std::uint32_t VERTEX_COUNT = 1'000'000;
constexpr std::uint32_t FACE_COUNT = 2'000'000;
constexpr std::size_t BONE_COUNT = 300;

quarn::Model large_model() {
    quarn::Model model;
    for (std::size_t i = 0; i < BONE_COUNT; ++i) {
        auto& bone = model.skeleton.bones.emplace_back();
        bone.parent = std::int32_t(i) - 1;
    }
    model.materials.push_back({"body", {}, {}});
    auto& mesh = model.meshes.emplace_back();
    mesh.material = 0;
    mesh.vertices = quarn::VertexBuffer(1, 2, 4);
    auto& vertices = mesh.vertices;
    vertices.data().resize(std::uint64_t(VERTEX_COUNT) * vertices.stride());
    for (std::uint32_t v = 0; v < VERTEX_COUNT; ++v) {
        const float f = float(v);
        vertices.set_position(v, {f, f * 0.5f, -f});
        vertices.set_normal(v, {0.0f, 0.0f, 1.0f});
        vertices.set_uv(v, 0, {f * 0.001f, 0.5f});
        vertices.set_uv(v, 1, {0.25f, f * 0.002f});
        for (std::uint64_t slot = 0; slot < 4; ++slot) {
            vertices.set_weight(v, slot, {std::uint16_t((v + slot) % BONE_COUNT), 0.25f});
        }
        vertices.set_colour(v, 0, {255, 128, std::uint8_t(v), 255});
    }
    mesh.faces.reserve(FACE_COUNT);
    for (std::uint32_t f = 0; f < FACE_COUNT; ++f) {
        const std::uint32_t a = f / 2;
        mesh.faces.push_back({a, (a + 1) % VERTEX_COUNT, (a + 2) % VERTEX_COUNT});
    }
    return model;
}

void save_large_kelp_model(benchmark::State& state) {
    const auto model = large_model();
    const auto folder = std::filesystem::temp_directory_path() / "ombrel_kelp_model_bench";
    std::filesystem::create_directories(folder);
    const auto path = folder / "large.kelp";
    for (auto _ : state) {
        if (auto saved = quarn::save_kelp_model(model, path); !saved) {
            state.SkipWithError(saved.error().to_string().c_str());
            break;
        }
    }
    std::error_code ignored;
    const auto file_size = std::filesystem::file_size(path, ignored);
    if (!ignored) state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file_size));
    std::filesystem::remove_all(folder);
}

BENCHMARK(save_large_kelp_model)->Unit(benchmark::kMillisecond);

}  // namespace
