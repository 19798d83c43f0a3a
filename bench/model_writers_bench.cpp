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

#include "bench/large_model.hpp"
#include "quarn-model/model.hpp"

namespace {

using namespace quarn;
namespace fs = std::filesystem;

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
    static const Model model = bench::large_model(4);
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
    static const Model model = bench::large_model(500);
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
