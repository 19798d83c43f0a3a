// Runs a fuzz target without libFuzzer: feeds it each of its seeds once (the test suite does this,
// so the targets keep building and the seeds keep passing), or with a folder argument writes the
// seeds there as files for a fuzzer run to start from.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_target.hpp"

int main(int argc, char** argv) {
    const auto seeds = fuzz_seeds();
    if (argc > 1) {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream(folder / ("seed-" + std::to_string(i)), std::ios::binary)
                .write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        }
        std::printf("%zu seeds written to %s\n", seeds.size(), argv[1]);
        return 0;
    }
    for (const auto& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
    std::printf("%zu seeds replayed\n", seeds.size());
    return seeds.empty() ? 1 : 0;
}
