// An image entry: its probe (the image header), then its reader, with a stream database mounted
// that holds the streamed levels of the streamed seed: the first stored, the second compressed
// for the stand-in decoder.
#include "fuzz/fuzz_target.hpp"
#include "src/archive/streamdb_cache.hpp"
#include "src/readers/image_asset.hpp"
#include "src/readers/image_probe.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/image_resources.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/streamdb_builder.hpp"

namespace {

using namespace ombrel;

constexpr std::uint32_t RGBA8 = 3;
// Two streamed levels of 4 x 6 and 2 x 3 RGBA8 pixels.
const fixtures::ImageMipEntryFields LARGE{
    .width = 4, .height = 6, .stream_size = 96, .stream_key = 0xA1, .inline_marker = 1};
const fixtures::ImageMipEntryFields SMALL{
    .width = 2, .height = 3, .stream_size = 24, .stream_key = 0xB2, .inline_marker = 1};

struct Streams {
    ScopedOodleDecoder decoder{fixtures::stand_in_decoder()};
    fixtures::GameFolder folder;
    StreamDbCache cache;
    Streams() {
        folder.write(
            "textures.streamdb",
            fixtures::StreamDbBuilder{}
                .add(LARGE.stream_key, fixtures::counting_bytes(LARGE.stream_size))
                .add(SMALL.stream_key, fixtures::stand_in_compress(fixtures::counting_bytes(SMALL.stream_size))));
        (void)cache.mount(folder.path());
    }
};

const StreamDbIndex& streams() {
    static const Streams made;
    static const auto snapshot = made.cache.snapshot();
    return *snapshot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto record = probe_image(fuzz::stored_entry({data, size}));
    if (record) (void)load_image(*record, streams());
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using namespace fixtures;
    return {
        image_payload({}),
        image_payload({.version = 29, .mip_count = 2, .mips = {{8, 8}, {4, 4}}}),
        image_resource({.pixels = counting_bytes(16)}),
        image_resource({.header = {.mip_count = 2, .format_code = RGBA8, .streamed = true, .listed_entries = 2},
                        .entries = {LARGE, SMALL}}),
    };
}
