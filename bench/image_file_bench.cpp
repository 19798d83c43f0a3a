// Image files saved to disk whole (temporary file, encode, commit): 4096 x 4096 RGBA to PNG and
// TIFF at 8 and 16 bits, six BGRA frames to TGA. Each runs on one uniform colour, the best case
// of every encoder, and on noise, its worst. Bytes are the pixels handed over, not the file size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "quarn-texture/image_file.hpp"

namespace {

using quarn::Image;
using quarn::ImageFileType;
using quarn::ImageFormat;

constexpr std::uint32_t SIDE = 4096;

Image image_of(ImageFormat format, std::size_t frames, bool noise) {
    Image image = *Image::create(format, SIDE, SIDE, 1);
    std::uint32_t state = 12345;
    for (std::size_t f = 0; f < frames; ++f) {
        auto frame = *image.create_frame();
        for (std::size_t i = 0; i < frame.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            frame[i] = noise ? static_cast<std::uint8_t>(state >> 24) : static_cast<std::uint8_t>(0x40 + i % 4);
        }
    }
    return image;
}

void save(benchmark::State& state, ImageFormat format, std::size_t frames, ImageFileType type, const char* name) {
    const bool noise = state.range(0) != 0;
    const Image image = image_of(format, frames, noise);
    const auto path = std::filesystem::temp_directory_path() / name;
    for (auto _ : state) {
        if (!quarn::save_image_file(image, type, path)) state.SkipWithError("save failed");
    }
    std::filesystem::remove(path);
    state.SetLabel(noise ? "noise" : "uniform");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.frames.size() * image.frames[0].size()));
}

void BM_PngRgba8(benchmark::State& state) {
    save(state, ImageFormat::R8G8B8A8Unorm, 1, ImageFileType::Png, "bench_rgba8.png");
}
void BM_PngRgba16(benchmark::State& state) {
    save(state, ImageFormat::R16G16B16A16Unorm, 1, ImageFileType::Png, "bench_rgba16.png");
}
void BM_TiffRgba8(benchmark::State& state) {
    save(state, ImageFormat::R8G8B8A8Unorm, 1, ImageFileType::Tiff, "bench_rgba8.tiff");
}
void BM_TiffRgba16(benchmark::State& state) {
    save(state, ImageFormat::R16G16B16A16Unorm, 1, ImageFileType::Tiff, "bench_rgba16.tiff");
}
void BM_TgaBgraSixFrames(benchmark::State& state) {
    save(state, ImageFormat::B8G8R8A8Unorm, 6, ImageFileType::Tga, "bench_bgra.tga");
}

BENCHMARK(BM_PngRgba8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PngRgba16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TiffRgba8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TiffRgba16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TgaBgraSixFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
