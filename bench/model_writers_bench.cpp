// Writing large models. Text formats are formatted straight into the write buffer, so they run at
// tens of MB/s or more; FBX measures every record once and writes straight through, so its write
// calls are the buffer's 8 KiB flushes and the large arrays, not one per record.
//   text/<format>: a 1,000,000-vertex, 2,000,000-face mesh with one UV layer, one colour layer and
//   four weights, 4 bones; bytes written per second.
//   fbx: the same mesh over 500 bones; time, and the operating system's write calls per file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "quarn-model/model.hpp"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

constexpr std::uint64_t vertex_count = 1'000'000;
constexpr std::uint64_t face_count = 2'000'000;

Model large_model(std::size_t bones) {
    Model model;
    model.skeleton.bones.resize(bones);
    for (std::size_t b = 1; b < bones; ++b) {
        model.skeleton.bones[b].parent = std::int32_t(b - 1);
        model.skeleton.bones[b].local_position = {0.0f, 0.1f, 0.0f};
    }
    model.skeleton.generate_world_transforms();
    Mesh mesh;
    mesh.material = 0;
    mesh.vertices = VertexBuffer::with_capacity(vertex_count, 1, 1, 4);
    for (std::uint64_t v = 0; v < vertex_count; ++v) {
        mesh.vertices.push();
        const float f = float(v) * 0.001f;
        mesh.vertices.set_position(v, {f, f * 0.5f, -f});
        mesh.vertices.set_normal(v, {0.0f, 0.6f, 0.8f});
        mesh.vertices.set_uv(v, 0, {f - float(std::uint64_t(f)), 0.25f});
        for (std::uint64_t slot = 0; slot < 4; ++slot) {
            mesh.vertices.set_weight(v, slot, {std::uint16_t((v + slot * 7) % bones), 0.25f});
        }
        mesh.vertices.set_colour(v, 0, {255, std::uint8_t(v), 0, 255});
    }
    mesh.faces.reserve(face_count);
    for (std::uint64_t f = 0; f < face_count; ++f) {
        const auto a = std::uint32_t(f % (vertex_count - 2));
        mesh.faces.push_back({a, a + 1, a + 2});
    }
    model.meshes.push_back(std::move(mesh));
    model.materials.push_back({"material", {{"textures/albedo.png", MaterialTextureRefUsage::Albedo, "", 1}}, {}});
    return model;
}

// Write system calls of this process so far.
std::uint64_t write_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "syscw:") return value;
    }
    return 0;
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("model_writers_bench_" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

std::uint64_t folder_bytes(const fs::path& folder) {
    std::uint64_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(folder)) bytes += entry.file_size();
    return bytes;
}

void text(benchmark::State& state, ModelFileType type) {
    static const Model model = large_model(4);
    Folder folder;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        if (!model.save(folder.path / "model", type)) state.SkipWithError("write failed");
        state.PauseTiming();
        bytes += folder_bytes(folder.path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

void fbx(benchmark::State& state) {
    static const Model model = large_model(500);
    Folder folder;
    std::uint64_t bytes = 0, calls = 0;
    for (auto _ : state) {
        const auto before = write_calls();
        if (!model.save(folder.path / "model", ModelFileType::Fbx)) state.SkipWithError("write failed");
        calls += write_calls() - before;
        state.PauseTiming();
        bytes += folder_bytes(folder.path);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    state.counters["write_calls"] = benchmark::Counter(double(calls), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(text, obj, ModelFileType::Obj)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(text, smd, ModelFileType::ValveSmd)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(text, xnalara, ModelFileType::XnaLara)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(text, xmodel, ModelFileType::XModel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(fbx)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
