// The probe of geist animation and motion entries. The first input byte picks motion (odd) or
// animation (even), the rest is the entry.
#include "fuzz/fuzz_target.hpp"
#include "src/geist/geist_probe.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    (void)ombrel::probe_geist_asset(ombrel::fuzz::stored_entry({data + 1, size - 1}), (data[0] & 1) != 0);
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using namespace ombrel::fixtures;
    using ombrel::fuzz::with_kind;
    return {
        with_kind(0, geistanim_payload({})),
        with_kind(0, geistanim_payload({.packed = false, .entry_names = {"hips", "spine"}, .word_count = 3})),
        with_kind(1, geistmotion_payload(1, 2)),
    };
}
