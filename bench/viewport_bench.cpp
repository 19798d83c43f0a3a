// The preview renderer on the GPU, real time:
// - 100 frames of the grid alone at the main window's size (980 x 625) and at twice that, the
//   targets and read-back buffer reused from frame to frame (read-back and un-padding included);
// - set_model of a 1,000,000-vertex model with 200,000 hair segments (repacking, ribbons,
//   uploads, pipelines);
// - set_image of a 4096 x 4096 BC7 image and of an 8192 x 8192 RGBA8 image;
// - 100 frames of a 500,000-triangle model at 1960 x 1250.
// The renderer is built before timing.
#include <benchmark/benchmark.h>

#include <cmath>

#include "quarn-viewport/viewport.hpp"

namespace {

using quarn::Image;
using quarn::ImageFormat;
using quarn::Model;

std::optional<quarn::Viewport> make_viewport(benchmark::State& state, float width, float height) {
    auto viewport = quarn::Viewport::create();
    if (!viewport) {
        state.SkipWithError("no GPU instance");
        return std::nullopt;
    }
    viewport->handle_input(quarn::viewport_message::Resize{0.0f, 0.0f, width, height}, 10000.0f,
                           quarn::PreviewControls::Maya);
    return std::move(*viewport);
}

// A grid of quads in the XY plane, `columns` x `rows` cells, two triangles each.
quarn::Mesh sheet(std::uint32_t columns, std::uint32_t rows) {
    quarn::Mesh mesh;
    mesh.vertices = quarn::VertexBuffer(0, 1, 4);
    for (std::uint32_t y = 0; y <= rows; ++y) {
        for (std::uint32_t x = 0; x <= columns; ++x) {
            const std::uint64_t v = mesh.vertices.push();
            mesh.vertices.set_position(v, {x * 0.05f - 25.0f, y * 0.05f, 0.0f});
            mesh.vertices.set_normal(v, {0, 0, 1});
            mesh.vertices.set_uv(v, 0, {x / float(columns), y / float(rows)});
        }
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < columns; ++x) {
            const std::uint32_t a = y * (columns + 1) + x;
            const std::uint32_t b = a + columns + 1;
            mesh.faces.push_back({a, b, a + 1});
            mesh.faces.push_back({a + 1, b, b + 1});
        }
    }
    return mesh;
}

Model big_model(std::uint32_t columns, std::uint32_t rows, std::uint32_t hair_segments) {
    Model model;
    model.up_axis = quarn::UpAxis::Y;
    model.meshes.push_back(sheet(columns, rows));
    quarn::Hair hair;
    for (std::uint32_t strand = 0; strand < hair_segments / 10; ++strand) {
        hair.segments.push_back(10);
        for (int p = 0; p <= 10; ++p) {
            hair.particles.push_back({strand * 0.001f, p * 0.1f, std::sin(strand * 0.01f)});
        }
    }
    if (hair_segments > 0) model.hairs.push_back(std::move(hair));
    return model;
}

void render_frames(benchmark::State& state, quarn::Viewport& viewport) {
    for (auto _ : state) {
        const quarn::ViewportFrame frame = viewport.renderer.render();
        if (frame.pixels.empty()) {
            state.SkipWithError("frame failed");
            break;
        }
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

void BM_GridFrame(benchmark::State& state) {
    auto viewport = make_viewport(state, state.range(0), state.range(1));
    if (viewport) render_frames(state, *viewport);
}
BENCHMARK(BM_GridFrame)
    ->ArgNames({"width", "height"})
    ->Args({980, 625})
    ->Args({1960, 1250})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SetModel(benchmark::State& state) {
    auto viewport = make_viewport(state, 980, 625);
    if (!viewport) return;
    // 999 x 1000 cells: 1,000,000 vertices.
    const Model model = big_model(999, 999, 200000);
    for (auto _ : state) {
        state.PauseTiming();
        Model copy = model;
        state.ResumeTiming();
        if (!viewport->renderer.set_model("big", std::move(copy), {})) {
            state.SkipWithError("set_model failed");
            break;
        }
    }
}
BENCHMARK(BM_SetModel)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetImage(benchmark::State& state) {
    auto viewport = make_viewport(state, 980, 625);
    if (!viewport) return;
    const auto format = static_cast<ImageFormat>(state.range(0));
    const auto side = static_cast<std::uint32_t>(state.range(1));
    Image image = *Image::create(format, side, side, 1);
    auto frame = *image.create_frame();
    for (std::size_t i = 0; i < frame.size(); i += 16) frame[i] = static_cast<std::uint8_t>(i | 1);
    for (auto _ : state) {
        state.PauseTiming();
        Image copy = image;
        state.ResumeTiming();
        if (!viewport->renderer.set_image("big", std::move(copy))) {
            state.SkipWithError("set_image failed");
            break;
        }
    }
}
BENCHMARK(BM_SetImage)
    ->ArgNames({"format", "side"})
    ->Args({static_cast<int>(ImageFormat::Bc7Unorm), 4096})
    ->Args({static_cast<int>(ImageFormat::R8G8B8A8Unorm), 8192})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ModelFrame(benchmark::State& state) {
    auto viewport = make_viewport(state, 1960, 1250);
    if (!viewport) return;
    // 500 x 500 cells: 500,000 triangles.
    if (!viewport->renderer.set_model("sheet", big_model(500, 500, 0), {})) {
        state.SkipWithError("set_model failed");
        return;
    }
    render_frames(state, *viewport);
}
BENCHMARK(BM_ModelFrame)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
