// CPU image work on a 4096 x 4096 frame: each should run close to memory bandwidth on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "quarn-texture/image.hpp"

namespace {

using quarn::Image;
using quarn::ImageFormat;

constexpr std::uint32_t SIDE = 4096;

// Fills one SIDE x SIDE frame from a linear congruential generator seeded at 12345, so every run
// sees the same noise; only the top byte of each state is kept, as the low bits of such a
// generator repeat quickly. Both dereferences require that create and create_frame succeed.
Image noise_image(ImageFormat format) {
    Image image = *Image::create(format, SIDE, SIDE, 1);
    auto frame = *image.create_frame();
    std::uint32_t state = 12345;
    for (auto& byte : frame) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

void set_bytes(benchmark::State& state, const Image& image) {
    // The byte count per iteration is the size of the first frame, so each rate counts the source
    // frame rather than the output frame.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.frames[0].size()));
}

void BM_SwizzleRgbaToBgra(benchmark::State& state) {
    Image image = noise_image(ImageFormat::R8G8B8A8Unorm);
    for (auto _ : state) {
        // DoNotOptimize keeps the call's result alive and ClobberMemory makes the pixel writes
        // count, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(image.swizzle(ImageFormat::B8G8R8A8Unorm));
        benchmark::ClobberMemory();
    }
    set_bytes(state, image);
}
BENCHMARK(BM_SwizzleRgbaToBgra)->Unit(benchmark::kMillisecond);

void BM_UnpackBgrToRgba(benchmark::State& state) {
    const Image source = noise_image(ImageFormat::B8G8R8);
    for (auto _ : state) {
        // Each timed conversion starts from a fresh copy of the B8G8R8 source, because convert
        // runs on the copy; the copy itself is kept out of the timing.
        state.PauseTiming();
        Image image = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(image.convert(ImageFormat::R8G8B8A8Unorm));
        benchmark::ClobberMemory();
        state.PauseTiming();
        image = Image{};  // the free is not part of the conversion
        state.ResumeTiming();
    }
    set_bytes(state, source);
}
BENCHMARK(BM_UnpackBgrToRgba)->Unit(benchmark::kMillisecond);

void BM_ReconstructNormalZ(benchmark::State& state) {
    Image image = noise_image(ImageFormat::R8G8B8A8Unorm);
    for (auto _ : state) {
        // Argument 0 or 1 becomes the flag passed to reconstruct_normal_z, so both settings are
        // timed separately.
        benchmark::DoNotOptimize(image.reconstruct_normal_z(state.range(0) != 0));
        benchmark::ClobberMemory();
    }
    set_bytes(state, image);
}
BENCHMARK(BM_ReconstructNormalZ)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScaleBias(benchmark::State& state) {
    Image image = noise_image(ImageFormat::R8G8B8A8Unorm);
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.transform_pixels({quarn::PixelTransform::ScaleBias, 0.75f, 0.125f}));
        benchmark::ClobberMemory();
    }
    set_bytes(state, image);
}
BENCHMARK(BM_ScaleBias)->Unit(benchmark::kMillisecond);

// The memory bound the others are measured against: one read and one write of the frame.
void BM_Copy(benchmark::State& state) {
    const Image image = noise_image(ImageFormat::R8G8B8A8Unorm);
    // The target is allocated once, before the loop, so only the copy itself is timed.
    std::vector<std::uint8_t> target(image.frames[0].size());
    for (auto _ : state) {
        std::copy(image.frames[0].begin(), image.frames[0].end(), target.begin());
        benchmark::ClobberMemory();
    }
    set_bytes(state, image);
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

}  // namespace
