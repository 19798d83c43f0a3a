// A world's static-instances resource.
#include "fuzz/fuzz_target.hpp"
#include "src/readers/static_instances.hpp"
#include "src/tests/fixtures/world_resources.hpp"

// The read result is discarded, so only reading arbitrary bytes to the end without a crash is
// tested.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quarn::ByteCursor cursor(std::vector<std::uint8_t>(data, data + size));
    (void)ombrel::read_static_instances(cursor);
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using ombrel::fixtures::static_instances_resource;
    // Both seeds share these two model names, one with an extension and one without.
    const std::vector<std::string> models = {"models/crate.lwo", "models/vase"};
    // The first seed's instances point at valid indices in reverse order. The second has zero
    // parts, variant 2, and an instance whose model_index of 7 lies past the two names.
    return {
        static_instances_resource({.model_names = models, .instances = {{.model_index = 1}, {.model_index = 0}}}),
        static_instances_resource({.part_count = 0,
                                   .part_names = {},
                                   .variant = 2,
                                   .model_names = models,
                                   .instances = {{.model_index = 7}}}),
    };
}
