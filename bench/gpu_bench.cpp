// GPU frame conversion: a 1024 x 1024 BC7 frame decoded to RGBA8.
// - BM_ConvertFrame: whole calls, one thread at a time and four at once, either with the GPU
//   objects kept from earlier calls (later calls, first_call:0) or with them dropped before every
//   call (first calls, first_call:1: pipeline, slot, textures and buffers made anew).
// - BM_ConvertFrameSteps: the steps of one call timed apart, as milliseconds per call: set-up
//   (checks, slot, textures, buffers, pipeline, recording), upload (the copy into the staging
//   buffer), gpu (submission and wait) and readback (the copy out into the result); cpu is the
//   processor time of the whole process per call, the driver's threads included, which a busy
//   machine disturbs less than the real time.
// Real time throughout: a software driver does the GPU work on threads of its own. The GPU
// instance is created before timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-texture/gpu_converter.hpp"

namespace {

constexpr std::uint32_t SIDE = 1024;
constexpr VkFormat SOURCE = VK_FORMAT_BC7_UNORM_BLOCK;
constexpr VkFormat TARGET = VK_FORMAT_R8G8B8A8_UNORM;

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

// An untimed first conversion: creates the GPU instance and leaves the objects of later calls.
bool warm_up(benchmark::State& state) {
    if (!quarn::GpuInstance::get()) {
        state.SkipWithError("no GPU instance");
        return false;
    }
    if (!quarn::gpu_convert_frame({}, SOURCE, TARGET, SIDE, SIDE, bc7_frame())) {
        state.SkipWithError("conversion failed");
        return false;
    }
    return true;
}

void BM_ConvertFrame(benchmark::State& state) {
    const bool first_call = state.range(0) != 0;
    if (!warm_up(state)) return;
    for (auto _ : state) {
        if (first_call) quarn::gpu_converter_clear_cache();
        auto pixels = quarn::gpu_convert_frame({}, SOURCE, TARGET, SIDE, SIDE, bc7_frame());
        if (!pixels) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(pixels->data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ConvertFrame)
    ->ArgName("first_call")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(4)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double process_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

class StepClock {
public:
    // Milliseconds since the last call (or since construction).
    double lap() {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
        return ms;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

void BM_ConvertFrameSteps(benchmark::State& state) {
    const bool first_call = state.range(0) != 0;
    if (!warm_up(state)) return;
    double setup = 0, upload = 0, gpu = 0, readback = 0, cpu = 0;
    for (auto _ : state) {
        if (first_call) {
            state.PauseTiming();
            quarn::gpu_converter_clear_cache();
            state.ResumeTiming();
        }
        const double cpu_start = process_cpu_ms();
        StepClock clock;
        auto conversion = quarn::GpuFrameConversion::prepare({}, SOURCE, TARGET, SIDE, SIDE, bc7_frame());
        if (!conversion) {
            state.SkipWithError("set-up failed");
            break;
        }
        setup += clock.lap();
        conversion->upload();
        upload += clock.lap();
        if (!conversion->run()) {
            state.SkipWithError("GPU work failed");
            break;
        }
        gpu += clock.lap();
        auto pixels = conversion->read();
        readback += clock.lap();
        cpu += process_cpu_ms() - cpu_start;
        if (!pixels) {
            state.SkipWithError("read-back failed");
            break;
        }
        benchmark::DoNotOptimize(pixels->data());
    }
    const auto per_call = benchmark::Counter::kAvgIterations;
    state.counters["setup_ms"] = benchmark::Counter(setup, per_call);
    state.counters["upload_ms"] = benchmark::Counter(upload, per_call);
    state.counters["gpu_ms"] = benchmark::Counter(gpu, per_call);
    state.counters["readback_ms"] = benchmark::Counter(readback, per_call);
    state.counters["cpu_ms"] = benchmark::Counter(cpu, per_call);
}

BENCHMARK(BM_ConvertFrameSteps)
    ->ArgName("first_call")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
