// Mounting the stream database: the input is a whole ".streamdb" file.
#include "fuzz/fuzz_target.hpp"
#include "src/archive/streamdb_cache.hpp"
#include "src/tests/fixtures/streamdb_builder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ombrel::fuzz::write_input("a.streamdb", {data, size});
    const ombrel::StreamDbCache cache;
    (void)cache.mount(ombrel::fuzz::work_folder());
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    ombrel::fixtures::StreamDbBuilder two;
    two.add(7, {1, 2, 3, 4}).add(9, std::vector<std::uint8_t>(40, 5));
    return {ombrel::fixtures::StreamDbBuilder().build(), two.build()};
}
