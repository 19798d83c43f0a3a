// An image entry: its probe (the image header), then its reader.
#include "fuzz/fuzz_target.hpp"
#include "src/archive/streamdb_cache.hpp"
#include "src/readers/image_asset.hpp"
#include "src/readers/image_probe.hpp"
#include "src/tests/fixtures/image_resources.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto record = ombrel::probe_image(ombrel::fuzz::stored_entry({data, size}));
    if (record) {
        const ombrel::StreamDbIndex no_streams;
        (void)ombrel::load_image(*record, no_streams);
    }
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using namespace ombrel::fixtures;
    return {
        image_payload({}),
        image_payload({.version = 29, .mip_count = 2, .mips = {{8, 8}, {4, 4}}}),
        image_resource({.pixels = counting_bytes(16)}),
    };
}
