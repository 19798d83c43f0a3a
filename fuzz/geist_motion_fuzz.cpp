// A whole "geistmotion" entry: GeistMotionReader over the input, which loads and runs every motion
// as the export's reading does; nothing is written. The game's identity graph has 200 joints bound in position and
// orientation (400 keys a frame: over all frames, more than a run may record); its embedded key
// file holds the chunks of an ordinary packed body.
#include <string>

#include "fuzz/fuzz_target.hpp"
#include "src/tests/fixtures/geist_animations.hpp"
#include "src/tests/fixtures/geist_game.hpp"
#include "src/tests/fixtures/hostile_geist_entries.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace {

using namespace ombrel;
using fixtures::GeistGame;

constexpr std::uint16_t JOINTS = 200;
// Name hashes of joint 0's position and orientation variables.
constexpr std::uint32_t POSITION = 0x10000, ORIENTATION = 0x20000;

// Joint 0's position keyed on the first and the last of `frame_count` frames, interpolated
// between; a chunk segment keys it once more.
fixtures::GeistPackedBody moved_joint(std::uint16_t frame_count) {
    fixtures::GeistBlock block{.constant_tracks = {{POSITION, {1, 0, 0, 0}}},
                               .animated_tracks = {{POSITION, {1, 0, 0, 0}}}};
    block.constants[0] = fixtures::geist_values(std::vector<quarn::Vector3>{{0, 0, 0}});
    const auto last = static_cast<std::uint16_t>(frame_count - 1);
    fixtures::GeistSegmentRecord record{.first_frame = last, .frame_count = 1};
    record.types[0] = {{{0}}, fixtures::geist_values(std::vector<quarn::Vector3>{{1, 2, 3}}), {}};
    return {
        .frame_count = frame_count, .blocks = {block}, .resident_segments = {{record}}, .chunk_segments = {{record}}};
}

// Joint 0 turned on each of two frames.
fixtures::GeistPlainBody turning(std::string name) {
    return {.name = std::move(name),
            .tracks = {{ORIENTATION, 4}},
            .words = {0, 0, 0, 1, 0, 0.6f, 0, 0.8f},
            .frame_count = 2,
            .frame_rate = 24};
}

fixtures::GeistMotionRecord record(std::uint16_t frame_count, fixtures::GeistPlainBody motion) {
    return {.signature_a = GeistGame::SIGNATURE,
            .packed_body = fixtures::geist_packed_body(moved_joint(frame_count)).body,
            .motion = std::move(motion)};
}

struct Game {
    ScopedOodleDecoder decoder{fixtures::stand_in_decoder()};
    GeistGame game;
    Game() {
        game.set_identity(fixtures::many_joint_identity(JOINTS));
        game.add_key_file(fixtures::geist_packed_body(moved_joint(30)).key_file);
    }
};

GeistGame& game() {
    static Game made;
    return made.game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)fixtures::run_geist_motions(game().entry, game().assets, quarn::ByteCursor({data, data + size}));
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    const auto base = fixtures::geist_plain_body(turning("base"));
    std::vector<std::vector<std::uint8_t>> seeds = {
        fixtures::geistmotion_entry(false, GeistGame::SIGNATURE, 0, base,
                                    {record(30, turning("turn")), record(1000, {.name = "hold", .frame_count = 1000})}),
        fixtures::geistmotion_entry(false, GeistGame::SIGNATURE, 0, base, {{.layout_flag = 0}}),
    };
    // Those that end at once in this game: over all frames its joints record more than a run may.
    for (const fixtures::HostileGeistEntry& entry : fixtures::hostile_geist_entries()) {
        if (entry.name.ends_with("of 150 joints over all frames")) seeds.push_back(entry.bytes);
    }
    return seeds;
}
