// An archive entry's data read by its compression kind, through the stand-in decoder, so every
// path of the entry read is reached, compressed kinds included. The first input byte is the kind
// (known or not), the next eight the raw size, the rest the stored bytes.
#include <cstring>

#include "fuzz/fuzz_target.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace {

using namespace ombrel;

constexpr std::size_t HEAD = 9;
constexpr std::size_t KIND_4_HEADER = 12;

std::vector<std::uint8_t> seed(CompressionKind kind, std::uint64_t raw_size, std::vector<std::uint8_t> stored) {
    std::vector<std::uint8_t> input(HEAD);
    input[0] = static_cast<std::uint8_t>(kind);
    std::memcpy(input.data() + 1, &raw_size, sizeof(raw_size));
    input.insert(input.end(), stored.begin(), stored.end());
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    if (size < HEAD) return 0;
    auto location = fuzz::stored_entry({data + HEAD, size - HEAD});
    location.compression = static_cast<CompressionKind>(data[0]);
    std::memcpy(&location.raw_size, data + 1, sizeof(location.raw_size));
    (void)location.read_data();
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    const std::vector<std::uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    auto compressed = fixtures::stand_in_compress(raw);
    auto after_header = std::vector<std::uint8_t>(KIND_4_HEADER, 0xCD);
    after_header.insert(after_header.end(), compressed.begin(), compressed.end());
    return {
        seed(CompressionKind::Stored, raw.size(), raw),
        seed(CompressionKind::Oodle, raw.size(), compressed),
        seed(CompressionKind::OodleAfterHeader, raw.size(), after_header),
        seed(CompressionKind::Oodle5, raw.size(), compressed),
        seed(CompressionKind::Unhandled1, raw.size(), raw),
    };
}
