// A skeleton resource.
#include "fuzz/fuzz_target.hpp"
#include "src/readers/skeleton_asset.hpp"
#include "src/tests/fixtures/skeleton_resources.hpp"

// Whatever read_skeleton returns is thrown away; the run only checks that reading any bytes
// returns without a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarn::ByteCursor cursor(std::vector<std::uint8_t>(data, data + size));
    (void)ombrel::read_skeleton(cursor);
    return 0;
}

// There are two seeds: one from the fixture's default options, and one with three bones chained
// root, spine, head by parent index, with name_shift_count set to 1.
std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using ombrel::fixtures::skeleton_resource;
    return {
        skeleton_resource({}).bytes,
        skeleton_resource({.bones = {{.name = "root"}, {.name = "spine", .parent = 0}, {.name = "head", .parent = 1}},
                           .name_shift_count = 1})
            .bytes,
    };
}
