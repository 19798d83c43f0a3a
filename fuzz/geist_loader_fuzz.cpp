// The geist loader on an animation body, then a run of what it loads, in a game whose identity
// graph has 200 joints bound in position and orientation (400 keys a frame for as many frames as
// a body claims: over all frames, more than a run may record) and whose embedded key file holds
// the chunks of the first seed. The first input byte picks the layout (bit 0: packed) and whether
// a packed body's trailer is read (bit 1).
#include "fuzz/fuzz_target.hpp"
#include "src/tests/fixtures/geist_animations.hpp"
#include "src/tests/fixtures/geist_game.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace {

using namespace ombrel;
using fixtures::GeistSegmentRecord;

constexpr std::uint16_t JOINTS = 200;
// Name hashes of joint 0's position and orientation variables, and of joint 1's.
constexpr std::uint32_t POSITION = 0x10000, ORIENTATION = 0x20000, OTHER_POSITION = 0x10001;

// Frames first_frame to first_frame + 9 of joint 0: Vector3 keys on two of them, a rotation on one.
GeistSegmentRecord joint_record(std::uint16_t first_frame) {
    GeistSegmentRecord record{.first_frame = first_frame, .frame_count = 10};
    std::vector<std::uint8_t> moves(16, 0), turns(16, 0);
    moves[2] = moves[9] = 1;
    turns[5] = 1;
    record.types[0] = {{moves},
                       fixtures::geist_values(std::vector<quarn::Vector3>{{1, 0, 0}}),
                       fixtures::geist_values(std::vector<quarn::Vector3>{{2, 0, 0}, {3, 0, 0}})};
    record.types[3] = {{turns},
                       fixtures::geist_values(std::vector<quarn::Quaternion>{{0, 0, 0, 1}}),
                       fixtures::geist_values(std::vector<quarn::Quaternion>{{0, 0.6f, 0, 0.8f}})};
    return record;
}

fixtures::GeistPackedBody joint_body(std::uint16_t frame_count) {
    fixtures::GeistBlock block;
    block.constant_tracks = {{OTHER_POSITION, {1, 0, 0, 0}}};
    block.constants[0] = fixtures::geist_values(std::vector<quarn::Vector3>{{0, 1, 0}});
    block.animated_tracks = {{POSITION, {1, 0, 0, 0}}, {ORIENTATION, {0, 0, 0, 1}}};
    return {.frame_count = frame_count,
            .blocks = {block},
            .resident_segments = {{joint_record(0)}},
            .chunk_segments = {{joint_record(10)}}};
}

struct Game {
    ScopedOodleDecoder decoder{fixtures::stand_in_decoder()};
    fixtures::GeistGame game;
    Game() {
        game.set_identity(fixtures::many_joint_identity(JOINTS));
        game.add_key_file(fixtures::geist_packed_body(joint_body(30)).key_file);
    }
};

fixtures::GeistGame& game() {
    static Game made;
    return made.game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto emulator = game().load({data + 1, data + size}, (data[0] & 1) != 0, (data[0] & 2) != 0);
    if (emulator) (void)emulator->run();
    return 0;
}

std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    using fuzz::with_kind;
    fixtures::GeistPlainBody plain{.tracks = {{POSITION, 3}, {ORIENTATION, 4}}, .frame_count = 2};
    plain.words = {1, 2, 3, 0, 0, 0, 1, 4, 5, 6, 0, 0.6f, 0, 0.8f};
    return {
        with_kind(3, fixtures::geist_packed_body(joint_body(30)).body),
        with_kind(1, fixtures::geist_packed_body(joint_body(30)).body),
        // No tracks, but every frame claimed: the run would record a key per joint and frame.
        with_kind(3, fixtures::geist_packed_body({.frame_count = 65535}).body),
        with_kind(3, fixtures::geist_fan_out_body(4, 4)),
        with_kind(0, fixtures::geist_plain_body(plain)),
    };
}
