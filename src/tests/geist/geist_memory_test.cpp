// What geist loads count in their memory (geist_memory.hpp) against what the heap really holds
// (heap_watch.hpp): a graph load within its bound, its run and its bone maps, a key refused
// before its frame's list is made, and a character read once for all the names of its model.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/geist/geist_key_sink.hpp"
#include "src/geist/geist_memory.hpp"
#include "src/tests/fixtures/geist_animations.hpp"
#include "src/tests/fixtures/geist_game.hpp"
#include "src/tests/fixtures/geist_graphs.hpp"
#include "src/tests/fixtures/hostile_geist_entries.hpp"
#include "src/tests/geist/heap_watch.hpp"

namespace ombrel {
namespace {

using fixtures::GeistGame;
using fixtures::GeistGraph;

constexpr std::uint32_t FOOT_HASH = 0xC98F3993;
// A heap limit no case here comes near: the cases compare the peaks themselves.
constexpr std::uint64_t UNWATCHED = std::uint64_t{1} << 40;

quarn::IoResult<void> load(GeistEmulator& emulator, quarn::ByteCursor& graph, std::uint64_t max_bytes) {
    EXPECT_TRUE(graph.seek(quarn::SeekFrom::Start, 0));
    return emulator.load_graph(graph, max_bytes);
}

// The smallest bound a graph loads within.
std::uint64_t smallest_bound(quarn::ByteCursor& graph) {
    std::uint64_t refused = 0, loaded = std::uint64_t{1} << 32;
    while (loaded - refused > 1) {
        const std::uint64_t middle = refused + (loaded - refused) / 2;
        GeistEmulator emulator;
        auto result = load(emulator, graph, middle);
        if (result) {
            loaded = middle;
        } else {
            EXPECT_EQ(result.error(), quarn::IoError::out_of_memory());
            refused = middle;
        }
    }
    return loaded;
}

// `count` joints named by `name` and their index, each bound to a position and an orientation
// variable of its own, so that a run records two curves of each.
GeistGraph named_joints(std::size_t count, const std::string& name) {
    GeistGraph graph;
    for (std::size_t j = 0; j < count; ++j) {
        const auto position = static_cast<std::uint16_t>(2 * j), orientation = static_cast<std::uint16_t>(2 * j + 1);
        graph.variables.push_back({0x10000u + position, 3, position, "position"});
        graph.variables.push_back({0x10000u + orientation, 4, orientation, "orientation"});
        graph.joints.push_back({name + std::to_string(j), position, 0xFFFFFFF4, orientation});
    }
    return graph;
}

std::vector<quarn::Bone> bones_named(std::size_t count, const std::string& name) {
    std::vector<quarn::Bone> bones(count);
    for (std::size_t b = 0; b < count; ++b) {
        bones[b].name = name + std::to_string(b);
        bones[b].parent = static_cast<std::int32_t>(b) - 1;
    }
    return bones;
}

TEST(GeistMemory, AGraphLoadHoldsNoMoreThanItsBoundAndItsRunNoMoreThanItCounted) {
    GeistGraph variables;
    for (std::uint16_t v = 0; v < 20000; ++v) variables.variables.push_back({0x10000u + v, 1, v, "a variable's name"});
    GeistGraph solvers;
    solvers.opcodes = {{.type_hash = FOOT_HASH,
                        .constants = {0, 0, 0, 1, 0, 0, 0},
                        .operands = std::vector<std::uint32_t>(12, 0),
                        .copies = 5000}};
    // A capital I with a dot lower-cases to three bytes from two.
    std::string dotted;
    for (int i = 0; i < 40; ++i) dotted += "\xC4\xB0";
    struct Shape {
        const char* what;
        GeistGraph graph;
    };
    const Shape shapes[] = {
        {"20,000 variables", variables},
        {"5,000 foot solvers", solvers},
        {"2,000 joints of short names, each recording two curves", named_joints(2000, "Joint")},
        {"2,000 joints of long names that lower-case longer", named_joints(2000, dotted)},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        quarn::ByteCursor graph(fixtures::geist_graph_resource(shape.graph).bytes);
        const std::uint64_t bound = smallest_bound(graph);
        GeistEmulator emulator;
        geist_test::HeapWatch watch(UNWATCHED);
        ASSERT_TRUE(load(emulator, graph, UINT64_MAX));
        EXPECT_LE(watch.peak(), bound);
        EXPECT_LE(watch.held_now(), emulator.graph_bytes);

        emulator.frame_count = 1;
        const std::uint64_t counted = emulator.graph_bytes + emulator.recorded_key_count() * geist_memory::RECORDED_KEY;
        const quarn::Animation animation = emulator.run();
        EXPECT_LE(watch.peak(), std::max(bound, counted));
        EXPECT_LE(watch.held_now(), counted);
    }
}

TEST(GeistMemory, BoneMapsHoldNoMoreThanCounted) {
    for (const std::string& name : {std::string("bone"), std::string(100, 'b')}) {
        SCOPED_TRACE(name.size());
        const auto bones = bones_named(3000, name);
        GeistEmulator emulator;
        geist_test::HeapWatch watch(UNWATCHED);
        emulator.set_skeleton(bones);
        EXPECT_LE(watch.peak(), emulator.skeleton_bytes);
        EXPECT_EQ(emulator.skeleton_bytes, GeistEmulator::skeleton_map_bytes(bones));
    }
}

TEST(GeistMemory, AKeyPastTheBoundMakesNoFrameList) {
    GeistEmulator emulator;
    GeistBudget budget;
    KeySink keys(emulator, budget, false, MAX_GEIST_LOAD_BYTES - 1);
    ASSERT_TRUE(keys.start(10, 30));
    auto added = keys.add(3, 0x10, 1.0f);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), geist_memory_refusal());
    EXPECT_FALSE(emulator.keys.contains(3));
}

// Its records name one model under signature words of their own. Each read of a 16 MiB model is
// paid for: read again for each of 41 motions, the entry would pass its work bound.
TEST(GeistMemory, ACharacterIsReadOnceForAllTheSignatureWordsOfItsModel) {
    GeistGame game;
    game.set_model_size(16 << 20);
    std::vector<fixtures::GeistMotionRecord> records;
    for (std::uint32_t r = 0; r < 40; ++r) {
        records.push_back({.signature_a = 0x12345678 + r,
                           .signature_b = GeistGame::SIGNATURE,
                           .packed_body = fixtures::geist_packed_body({.frame_count = 1, .trailer = false}).body,
                           .motion = {.name = "motion" + std::to_string(r), .frame_count = 1}});
    }
    const auto entry = fixtures::geistmotion_entry(false, GeistGame::SIGNATURE, 0,
                                                   fixtures::geist_plain_body({.frame_count = 1}), records);
    EXPECT_TRUE(fixtures::run_geist_motions(game.entry, game.assets, quarn::ByteCursor(entry)));
}

}  // namespace
}  // namespace ombrel
