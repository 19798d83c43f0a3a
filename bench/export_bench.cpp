// Exporting many images and one large model, one after another (parallel:0) and on the worker
// pool (parallel:1), as an export run does.
//   images/<route>: 200 images of 1024 x 1024 through export_image: BC7 to PNG (the GPU
//   conversion), RGBA8 to PNG (no conversion), BC1 to DDS (written as stored); images per second.
//   model_formats: the 1,000,000-vertex model of large_model.hpp in all seven formats through
//   write_model_formats, or through Model::save format after format.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <unistd.h>

#include "bench/large_model.hpp"
#include "quarn-gpu/gpu_instance.hpp"
#include "quarn-threads/worker_pool.hpp"
#include "src/export/image_export.hpp"
#include "src/export/model_export.hpp"

namespace {

namespace fs = std::filesystem;
using quarn::ImageFileType;
using quarn::ImageFormat;

constexpr std::uint32_t SIDE = 1024;
constexpr std::size_t IMAGE_COUNT = 200;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("export_bench_" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

// A frame of smooth gradients (compressible as real textures are); block formats get blocks
// of one valid mode each.
quarn::Image test_image(ImageFormat format) {
    auto image = quarn::Image::create(format, SIDE, SIDE, 1);
    auto frame = image->create_frame();
    auto& bytes = *frame;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i / 4 + i / 4096) % 256);
    if (format == ImageFormat::Bc7Unorm) {
        for (std::size_t i = 0; i < bytes.size(); i += 16) bytes[i] = 0x40;  // mode 6
    }
    return std::move(*image);
}

void images(benchmark::State& state, ImageFormat format, ImageFileType type) {
    const bool parallel = state.range(0) != 0;
    if (format == ImageFormat::Bc7Unorm && !quarn::GpuInstance::get()) {
        state.SkipWithError("no GPU instance");
        return;
    }
    const quarn::Image source = test_image(format);
    Folder folder;
    ombrel::ExportContext context;
    context.settings.output_directory = folder.path;
    context.settings.image_file_type = type;
    std::vector<ombrel::ImageRecord> records(IMAGE_COUNT);
    for (std::size_t i = 0; i < IMAGE_COUNT; ++i) records[i].location.name = "textures/t" + std::to_string(i);

    std::atomic<bool> failed{false};
    const auto export_one = [&](std::size_t i) {
        if (!ombrel::export_image(context, records[i], source, std::nullopt, ombrel::NormalMapHint::None))
            failed = true;
    };
    for (auto _ : state) {
        if (parallel) {
            quarn::worker_arena().execute([&] { tbb::parallel_for(std::size_t{0}, IMAGE_COUNT, export_one); });
        } else {
            for (std::size_t i = 0; i < IMAGE_COUNT; ++i) export_one(i);
        }
    }
    if (failed) state.SkipWithError("an export failed");
    state.SetItemsProcessed(std::int64_t(state.iterations() * IMAGE_COUNT));
}

void model_formats(benchmark::State& state) {
    const bool parallel = state.range(0) != 0;
    static const quarn::Model model = bench::large_model(64);
    const std::vector<quarn::ModelFileType> formats = {quarn::ModelFileType::Obj,     quarn::ModelFileType::ValveSmd,
                                                       quarn::ModelFileType::XnaLara, quarn::ModelFileType::XModel,
                                                       quarn::ModelFileType::Kelp,    quarn::ModelFileType::Maya,
                                                       quarn::ModelFileType::Fbx};
    Folder folder;
    for (auto _ : state) {
        bool written = true;
        if (parallel) {
            written = ombrel::write_model_formats(formats, model, folder.path, "model", false).has_value();
        } else {
            for (const auto format : formats) written = model.save(folder.path / "model", format) && written;
        }
        if (!written) state.SkipWithError("write failed");
    }
}

BENCHMARK_CAPTURE(images, bc7_to_png, ImageFormat::Bc7Unorm, ImageFileType::Png)
    ->ArgName("parallel")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(images, rgba8_to_png, ImageFormat::R8G8B8A8Unorm, ImageFileType::Png)
    ->ArgName("parallel")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(images, bc1_to_dds, ImageFormat::Bc1Unorm, ImageFileType::Dds)
    ->ArgName("parallel")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(model_formats)
    ->ArgName("parallel")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
