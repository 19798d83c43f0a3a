// The animation reader on an "anim" entry, in a game holding its skeleton and the embedded Raw
// File of the compressed fixture animation, so both plain and compressed inputs reach the decoder.
#include "fuzz/fuzz_target.hpp"
#include "src/archive/oodle_decompress.hpp"
#include "src/readers/animation_asset.hpp"
#include "src/tests/fixtures/anim_game.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace {

using namespace ombrel;

const fixtures::AnimGame& game() {
    static const ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    static const fixtures::AnimGame made(true);
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& assets = game().assets;
    AnimationRecord record{.location = fuzz::stored_entry({data, size})};
    record.location.name = game().animation.location().name;  // finds the embedded Raw File
    (void)read_animation(make_read_context(assets, StreamDbCache{}), Asset{record});
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    return {fixtures::AnimGame(false).entry, fixtures::AnimGame(true).entry};
}
