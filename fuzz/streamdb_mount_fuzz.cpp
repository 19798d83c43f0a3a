// The stream database: the input is a whole ".streamdb" file, mounted, then its blocks of the seeds'
// keys read, one as stored and one through the stand-in decoder, as the geometry and image readers
// read theirs.
#include "fuzz/fuzz_target.hpp"
#include "src/archive/streamdb_cache.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/streamdb_builder.hpp"

namespace {

constexpr std::uint64_t STORED_KEY = 7, COMPRESSED_KEY = 9;
constexpr std::uint64_t STORED_SIZE = 4, COMPRESSED_RAW_SIZE = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ombrel::ScopedOodleDecoder decoder(ombrel::fixtures::stand_in_decoder());
    ombrel::fuzz::write_input("a.streamdb", {data, size});
    const ombrel::StreamDbCache cache;
    if (!cache.mount(ombrel::fuzz::work_folder())) return 0;
    (void)cache.read(STORED_KEY, STORED_SIZE);
    (void)cache.read(COMPRESSED_KEY, COMPRESSED_RAW_SIZE);
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    ombrel::fixtures::StreamDbBuilder two;
    two.add(STORED_KEY, {1, 2, 3, 4})
        .add(COMPRESSED_KEY, ombrel::fixtures::stand_in_compress(std::vector<std::uint8_t>(COMPRESSED_RAW_SIZE, 5)));
    return {ombrel::fixtures::StreamDbBuilder().build(), two.build()};
}
