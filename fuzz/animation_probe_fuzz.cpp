// The probe of an animation entry.
#include "fuzz/fuzz_target.hpp"
#include "src/readers/animation_probe.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

// The whole input is written as one stored entry's data, and the probe's answer is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)ombrel::animation_probe(ombrel::fuzz::stored_entry({data, size}));
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using ombrel::fixtures::anim_payload;
    // One seed names a skeleton, the other leaves the name empty.
    return {anim_payload("skeleton/human.skel", 30, 30), anim_payload("", 0, 60)};
}
