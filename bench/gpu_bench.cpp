// GPU frame conversion: a 2048 x 2048 BC7 frame decoded to RGBA8, one conversion at a time and
// four at once, with the converter's pipelines kept between calls (cached:1) and built anew for
// every call (cached:0). Real time per conversion; the GPU instance is created before timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-texture/gpu_converter.hpp"

namespace {

constexpr std::uint32_t SIDE = 2048;

const std::vector<std::uint8_t>& bc7_frame() {
    static const std::vector<std::uint8_t> frame = [] {
        std::vector<std::uint8_t> bytes(std::size_t{SIDE / 4} * (SIDE / 4) * 16);
        std::mt19937 random(1);
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        // A first byte of 0 names no BC7 mode; keep every block a valid one.
        for (std::size_t i = 0; i < bytes.size(); i += 16) bytes[i] |= 1u << (i / 16 % 8);
        return bytes;
    }();
    return frame;
}

void BM_Bc7ToRgba8(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    if (!quarn::GpuInstance::get()) {
        state.SkipWithError("no GPU instance");
        return;
    }
    const auto& frame = bc7_frame();
    // Untimed first call: with the cache on, the timed calls find their pipeline built.
    if (!quarn::gpu_convert_frame({}, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_R8G8B8A8_UNORM, SIDE, SIDE, frame)) {
        state.SkipWithError("conversion failed");
        return;
    }
    for (auto _ : state) {
        if (!cached) quarn::gpu_converter_clear_cache();
        auto pixels =
            quarn::gpu_convert_frame({}, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_R8G8B8A8_UNORM, SIDE, SIDE, frame);
        if (!pixels) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(pixels->data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Bc7ToRgba8)
    ->ArgName("cached")
    ->Arg(1)
    ->Arg(0)
    ->Threads(1)
    ->Threads(4)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
