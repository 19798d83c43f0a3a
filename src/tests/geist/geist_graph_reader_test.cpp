/*
 * Checks GeistEmulator::load_graph against byte images the geist_graphs fixture builds from a
 * GeistGraph description, sometimes after patching u32 fields at offsets the fixture's layout
 * reports. Loading must decode every opcode type with its constants and operands in field order,
 * add built-in variables, build one node per joint plus an origin node, and clear keys and
 * last_frame. A skeleton set before loading supplies each joint's bind position and parent,
 * matched by lower-cased name. Malformed input must fail with a specific IoError, and every
 * truncation must fail as unexpected_eof.
 */
#include <functional>

#include <gtest/gtest.h>

#include "src/geist/geist_opcode.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/geist_graphs.hpp"
#include "src/tests/geist/geist_test_values.hpp"

namespace ombrel {
namespace {

using namespace geist_test;
using fixtures::GeistGraph;
using fixtures::GeistGraphJoint;
using fixtures::GeistGraphOpcode;
using fixtures::GeistGraphVariable;
using quarn::IoError;

// These equal entries in all_opcode_types and are reused by tests that rebuild a graph around a
// single rotation or twist opcode.
constexpr std::uint32_t ROTATION_HASH = 0x297C98F1;
constexpr std::uint32_t TWIST_HASH = 0x28E44688;

// The caller keeps the emulator, so it can inspect what loading left behind.
quarn::IoResult<void> load(GeistEmulator& emulator, std::vector<std::uint8_t> bytes) {
    quarn::ByteCursor cursor(std::move(bytes));
    return emulator.load_graph(cursor);
}

// A successful load records a test failure and returns a default IoError, so the caller's
// comparison fails too instead of reading an absent error.
IoError load_error(std::vector<std::uint8_t> bytes) {
    GeistEmulator emulator;
    auto loaded = load(emulator, std::move(bytes));
    EXPECT_FALSE(loaded.has_value());
    return loaded ? IoError{} : loaded.error();
}

// Builds the InvalidData errors that carry a message, for comparison with what the loader reports.
IoError invalid_data(std::string what) { return {quarn::IoErrorKind::InvalidData, std::move(what)}; }

// Names are always present and rotation stays default here, because joint matching reads only
// names, parents and positions.
quarn::Bone bone(std::string name, std::int32_t parent, Vector3 position = {}) {
    quarn::Bone bone;
    bone.name = std::move(name);
    bone.parent = parent;
    bone.local_position = position;
    return bone;
}

// Every opcode type with distinct constants and ids, and the debug text it must decode to.
struct OpcodeCase {
    // Each opcode's operand ids are distinct across all cases (101 to 164), so any field read out
    // of order shows up as a wrong number in the text.
    GeistGraphOpcode opcode;
    const char* text;
};

// The expected text prints whole floats with a trailing .0 and keeps 1e-7 in exponent form.
std::vector<OpcodeCase> all_opcode_types() {
    return {
        {{0xCC713F4C, {}, {101, 102}}, "GeistOpcodeAssign3 { from: 101, to: 102 }"},
        {{0x5215AAEF, {}, {103, 104}}, "GeistOpcodeAssign4 { from: 103, to: 104 }"},
        {{0xE511BEA8, {1, 2.5f, -3}, {105}},
         "GeistOpcodeConstant3 { value: Vector3 { x: 1.0, y: 2.5, z: -3.0 }, to: 105 }"},
        {{0x7B752B0B, {0.5f, -0.5f, 0.25f, 1}, {106}},
         "GeistOpcodeConstant4 { value: Quaternion { x: 0.5, y: -0.5, z: 0.25, w: 1.0 }, to: 106 }"},
        {{0xB4210FC2, {}, {107, 108, 109, 110}},
         "GeistOpcodeConstraintAim { position: 107, at_position: 108, up_position: 109, orientation: 110 }"},
        {{0xC98F3993, {0.1f, 0.2f, 0.3f, 0.4f, 5, 6, 7}, {111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122}},
         "GeistOpcodeFoot { rotation: Quaternion { x: 0.1, y: 0.2, z: 0.3, w: 0.4 }, position: Vector3 { x: 5.0, y: "
         "6.0, "
         "z: 7.0 }, plant_position: 111, plant_orientation: 112, rel_target_position: 113, rel_target_orientation: "
         "114, "
         "rel_base_orientation: 115, weight: 116, ankle_position: 117, ankle_orientation: 118, out_toe_position: 119, "
         "out_toe_orientation: 120, out_ankle_position: 121, out_ankle_orientation: 122 }"},
        {{0x68FA132F, {}, {123, 124, 125}}, "GeistOpcodeOrientationFromSpace { space: 123, from: 124, to: 125 }"},
        {{0xF63FE48B, {}, {126, 127, 128}}, "GeistOpcodeOrientationToSpace { space: 126, from: 127, to: 128 }"},
        {{0x728B6C6B, {}, {129, 130, 131, 132}},
         "GeistOpcodeOrientationInterpolation { from: 129, to: 130, weight: 131, orientation: 132 }"},
        {{0xA67C657A, {}, {133, 134, 135, 136, 137}},
         "GeistOpcodePolePositionResolve { space: 133, origin: 134, target: 135, angle: 136, position: 137 }"},
        {{0x0B267B15, {}, {138, 139, 140, 141}},
         "GeistOpcodePositionFromSpace { space_orientation: 138, space_position: 139, in_position: 140, out_position: "
         "141 }"},
        {{0x926429E0, {}, {142, 143, 144, 145}},
         "GeistOpcodePositionToSpace { space_orientation: 142, space_position: 143, in_position: 144, out_position: "
         "145 }"},
        {{0x52EF54C7, {}, {146, 147, 148, 149}},
         "GeistOpcodePositionInterpolation { from: 146, to: 147, weight: 148, position: 149 }"},
        {{ROTATION_HASH, {-1, 0, 1e-7f, 2}, {150, 151}},
         "GeistOpcodeRotation { rotation: Quaternion { x: -1.0, y: 0.0, z: 1e-7, w: 2.0 }, from: 150, to: 151 }"},
        {{0x77B281AD, {}, {}}, "GeistOpcodeTransform"},
        {{0xB469456F, {7, 8, 9}, {152, 153, 154}},
         "GeistOpcodeTranslation { translation: Vector3 { x: 7.0, y: 8.0, z: 9.0 }, space: 152, from: 153, to: 154 }"},
        {{0xFC7A9C25, {0.5f, 1.5f}, {155, 156, 157, 158, 159, 160, 161}},
         "GeistOpcodeTriangulateration { distance: [0.5, 1.5], origin: 155, target: 156, pole: 157, orientation0: 158, "
         "orientation1: 159, position0: 160, position1: 161 }"},
        {{TWIST_HASH, {1, 0, 0, 0, 1, 0, 0.75f}, {162, 163, 164}},
         "GeistOpcodeTwist { position0: Vector3 { x: 1.0, y: 0.0, z: 0.0 }, position1: Vector3 { x: 0.0, y: 1.0, z: "
         "0.0 }, "
         "weight: 0.75, parent_orientation: 162, in_orientation: 163, out_orientation: 164 }"},
    };
}

// Variables, all opcode types, three joints and both origin variables.
GeistGraph full_graph() {
    GeistGraph graph;
    // Each variable gives a key hash, a type code, an id and a name; the weight's 0x0011 keeps
    // high bits set and the non-ASCII name checks that valid UTF-8 passes.
    graph.variables = {{0x92425993, 3, 7, "origin_position"},
                       {0x81BBEEBA, 4, 8, "origin_orientation"},
                       {0x1111, 0x0011, 1, "weight"},
                       {0x2222, 2, 2, "ängle"}};
    for (const OpcodeCase& entry : all_opcode_types()) graph.opcodes.push_back(entry.opcode);
    // After the name come the position, scale and orientation variable ids, as Head's
    // scale_variable of 1 shows; Spine leaves them at their defaults.
    graph.joints = {{"Hips", 7, 0xFFFFFFF4, 8}, {"Spine"}, {"Head", 0xFFFFFFF0, 1}};
    return graph;
}

TEST(GeistGraphReader, EveryOpcodeTypeDecodesItsConstantsAndOperandsInFieldOrder) {
    GeistEmulator emulator;
    ASSERT_TRUE(load(emulator, fixtures::geist_graph_resource(full_graph()).bytes));
    const auto cases = all_opcode_types();
    ASSERT_EQ(emulator.opcodes.size(), cases.size());
    // Each instance yields exactly one opcode, in the order the graph lists them.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(emulator.opcodes[i]->describe(), cases[i].text);
}

TEST(GeistGraphReader, DescribeHasAMultiLineForm) {
    GeistOpcodeConstant3 constant;
    constant.value = {1, 2.5f, -3};
    constant.to = 7;
    // The multi-line form indents four spaces per level, expands nested values and arrays, and
    // ends each field with a comma.
    EXPECT_EQ(
        constant.describe(true),
        "GeistOpcodeConstant3 {\n    value: Vector3 {\n        x: 1.0,\n        y: 2.5,\n        z: -3.0,\n    },\n"
        "    to: 7,\n}");
    GeistOpcodeTriangulateration chain;
    chain.distance = {0.5f, 1.5f};
    EXPECT_TRUE(chain.describe(true).starts_with(
        "GeistOpcodeTriangulateration {\n    distance: [\n        0.5,\n        1.5,\n    ],\n    origin: 0,\n"));
    // An opcode without fields prints only its name in this form too.
    EXPECT_EQ(GeistOpcodeTransform().describe(true), "GeistOpcodeTransform");
}

TEST(GeistGraphReader, LoadsVariablesBuiltInsJointsAndOrigin) {
    GeistEmulator emulator;
    // The skeleton, a key and last_frame of 9 are set before loading, so the test can see what the
    // load keeps and what it resets.
    emulator.set_skeleton(std::vector<quarn::Bone>{bone("hips", -1, {0, 1, 0}), bone("spine", 0, {0, 0.5f, 0})});
    emulator.set_float_key(4, 0x1111, 1.0f);
    emulator.last_frame = 9;
    ASSERT_TRUE(load(emulator, fixtures::geist_graph_resource(full_graph()).bytes));

    // Seven variables: the four the graph declares plus the built-in position, scale and
    // orientation.
    ASSERT_EQ(emulator.variables.size(), 7u);
    EXPECT_EQ(emulator.variables[2].type_code, 0x0011);
    EXPECT_EQ(*emulator.lookup(1), GeistValue{0.0f});
    EXPECT_EQ(*emulator.lookup(2), GeistValue{GeistAngle{}});
    EXPECT_EQ(*emulator.lookup(GEIST_UNBOUND_POSITION), GeistValue{Vector3{}});
    EXPECT_EQ(*emulator.lookup(GEIST_UNBOUND_SCALE), GeistValue{0.0f});
    EXPECT_EQ(*emulator.lookup(GEIST_UNBOUND_ORIENTATION), GeistValue{Quaternion{}});
    // The built-in orientation gets no hash entry, so keys can never reach it.
    EXPECT_FALSE(emulator.variable_by_hash.contains(GEIST_UNBOUND_ORIENTATION));
    EXPECT_TRUE(emulator.keys.empty());
    EXPECT_EQ(emulator.last_frame, 0u);

    // Three joints, then the origin node appended last.
    ASSERT_EQ(emulator.nodes.size(), 4u);
    EXPECT_EQ(emulator.nodes[0].name, "Hips");
    EXPECT_EQ(emulator.nodes[0].parent, std::nullopt);
    // "Hips" matches bone "hips" once lower-cased and takes its local position as the bind
    // position; Spine's parent is joint 0 because bone "spine" hangs from "hips".
    EXPECT_EQ(emulator.nodes[0].bind_position, Vector3(0, 1, 0));
    EXPECT_EQ(emulator.nodes[1].parent, 0u);
    EXPECT_EQ(emulator.nodes[1].bind_position, Vector3(0, 0.5f, 0));
    EXPECT_EQ(emulator.nodes[2].parent, std::nullopt);  // no bone of that name
    EXPECT_EQ(emulator.nodes[2].scale_variable, 1u);
    // The origin node takes ids 7 and 8 from the two origin variables and falls back to the
    // built-in scale.
    const GeistNode& origin = emulator.nodes[3];
    EXPECT_EQ(origin.name, "origin");
    EXPECT_EQ(origin.position_variable, 7u);
    EXPECT_EQ(origin.scale_variable, GEIST_UNBOUND_SCALE);
    EXPECT_EQ(origin.orientation_variable, 8u);
}

TEST(GeistGraphReader, SmallestGraphNeedsItsJointSection) {
    fixtures::ByteWriter header;
    // A block size of 72 followed by 72 zero bytes is still too short, and 40 more zero bytes
    // supply the joint section.
    header.put_u32(72).put_zeros(72);
    EXPECT_EQ(load_error(header.bytes()), IoError::unexpected_eof());
    header.put_zeros(40);
    GeistEmulator emulator;
    ASSERT_TRUE(load(emulator, header.bytes()));
    // An all-zero header declares nothing, yet the load still adds the three built-ins and an
    // origin node bound to the built-in position and orientation.
    EXPECT_EQ(emulator.variables.size(), 3u);
    EXPECT_TRUE(emulator.opcodes.empty());
    ASSERT_EQ(emulator.nodes.size(), 1u);
    EXPECT_EQ(emulator.nodes[0].position_variable, GEIST_UNBOUND_POSITION);
    EXPECT_EQ(emulator.nodes[0].orientation_variable, GEIST_UNBOUND_ORIENTATION);
}

TEST(GeistGraphReader, SurplusInstanceOrTypeRecordsAreIgnored) {
    // With three instances, 2 type records yield 2 opcodes and 4 yield 3: the smaller count wins
    // and surplus records are skipped.
    for (std::uint32_t type_records : {2u, 4u}) {
        GeistGraph graph;
        graph.opcodes.assign(3, GeistGraphOpcode{0x77B281AD});
        graph.type_record_count = type_records;
        GeistEmulator emulator;
        ASSERT_TRUE(load(emulator, fixtures::geist_graph_resource(graph).bytes));
        EXPECT_EQ(emulator.opcodes.size(), std::min(3u, type_records));
    }
}

TEST(GeistGraphReader, ValuesMustLieWhollyInsideTheBlob) {
    GeistGraph rotation;
    rotation.opcodes = {{ROTATION_HASH, {0, 0, 0, 1}, {5, 6}}};
    auto built = fixtures::geist_graph_resource(rotation);
    GeistEmulator emulator;
    ASSERT_TRUE(load(emulator, built.bytes));
    EXPECT_EQ(emulator.opcodes[0]->describe(),
              "GeistOpcodeRotation { rotation: Quaternion { x: 0.0, y: 0.0, z: 0.0, w: 1.0 }, from: 5, to: 6 }");
    // Shrinking the declared blob to 20 bytes leaves part of this opcode's data outside it, so the
    // load fails as truncated.
    fixtures::patch_u32(built.bytes, fixtures::GeistGraphLayout::BLOB_SIZE_FIELD, 20);
    EXPECT_EQ(load_error(built.bytes), IoError::unexpected_eof());

    GeistGraph twist;
    twist.opcodes = {{TWIST_HASH, {1, 0, 0, 0, 1, 0, 0.5f}, {1, 2, 3}}};
    built = fixtures::geist_graph_resource(twist);
    const std::uint32_t blob_size = 40;
    // The twist's seven floats take 28 bytes: starting them 28 bytes before the end of the 40-byte
    // blob fits exactly, while 24 bytes before runs 4 bytes past it.
    for (auto [from_end, loads] : {std::pair{28u, true}, std::pair{24u, false}}) {
        SCOPED_TRACE(from_end);
        auto bytes = built.bytes;
        fixtures::patch_u32(bytes, built.layout.instances, blob_size - from_end);
        // Operands move to offset 0, so only the placement of the constants decides the outcome.
        fixtures::patch_u32(bytes, built.layout.instances + 8, 0);
        GeistEmulator twisted;
        EXPECT_EQ(load(twisted, bytes).has_value(), loads);
    }
}

TEST(GeistGraphReader, FaultsGiveTheirErrors) {
    struct Row {
        const char* name;
        std::function<void(GeistGraph&)> change_graph;
        std::function<void(fixtures::BuiltGeistGraph&)> change_bytes;
        IoError error;
    };
    auto none = [](auto&) {};
    const Row rows[] = {
        {"variable type 5", [](GeistGraph& g) { g.variables[2].type_code = 5; }, none,
         invalid_data("geist variable 2 has type code 0x0005, whose low bits are not 1 to 4")},
        {"variable type 0", [](GeistGraph& g) { g.variables[2].type_code = 0x10; }, none,
         invalid_data("geist variable 2 has type code 0x0010, whose low bits are not 1 to 4")},
        {"name not UTF-8", [](GeistGraph& g) { g.variables[1].name = "\xC3\x28"; }, none, IoError::invalid_data()},
        {"name truncated UTF-8", [](GeistGraph& g) { g.variables[0].name = "ab\xE2\x82"; }, none,
         IoError::invalid_data()},
        {"name offset past the end", none,
         [](fixtures::BuiltGeistGraph& b) { fixtures::patch_u32(b.bytes, 76, 0xFFFFFF00); }, IoError::unexpected_eof()},
        {"type record differs", [](GeistGraph& g) { g.opcodes[3].type_record_hash = 0x5215AAEF; }, none,
         invalid_data("geist opcode 3 has type hash 0x5215aaef in its type record but 0x7b752b0b in its instance")},
        {"unknown type",
         [](GeistGraph& g) {
             // Both hashes change so the record and instance agree, letting the unknown-hash error
             // surface instead of the mismatch error.
             g.opcodes[5].type_hash = 0x12345678;
             g.opcodes[5].type_record_hash = 0x12345678;
         },
         none, invalid_data("geist opcode 5 has the unknown type hash 0x12345678")},
        {"operands past the blob", none,
         [](fixtures::BuiltGeistGraph& b) { fixtures::patch_u32(b.bytes, b.layout.instances + 8, 0xFFFFFFFC); },
         IoError::unexpected_eof()},
        {"variable table past the end", none,
         [](fixtures::BuiltGeistGraph& b) { fixtures::patch_u32(b.bytes, 40, 0x10000000); }, IoError::unexpected_eof()},
        {"instance table past the end", none,
         [](fixtures::BuiltGeistGraph& b) { fixtures::patch_u32(b.bytes, 52, 0xFFFFFFFF); }, IoError::unexpected_eof()},
        {"joint name not UTF-8", [](GeistGraph& g) { g.joints[1].name = "\xFF"; }, none, IoError::invalid_data()},
        {"joint count beyond the data", none,
         [](fixtures::BuiltGeistGraph& b) { fixtures::patch_u32(b.bytes, b.layout.joint_counts, 0xFFFFFFF0); },
         IoError::unexpected_eof()},
        {"skipped records beyond the data", none,
         [](fixtures::BuiltGeistGraph& b) { fixtures::patch_u32(b.bytes, b.layout.joint_section + 4, 0x7FFFFFFF); },
         IoError::unexpected_eof()},
        {"block size past the end", none,
         [](fixtures::BuiltGeistGraph& b) { fixtures::patch_u32(b.bytes, 0, 0xFFFFFFF0); }, IoError::unexpected_eof()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the full graph, edits the description, then edits the serialized
        // bytes, so one fault is injected at a time.
        GeistGraph graph = full_graph();
        row.change_graph(graph);
        auto built = fixtures::geist_graph_resource(graph);
        row.change_bytes(built);
        EXPECT_EQ(load_error(built.bytes), row.error);
    }
}

TEST(GeistGraphReader, EveryTruncationFailsWithoutACrash) {
    const auto bytes = fixtures::geist_graph_resource(full_graph()).bytes;
    // Every proper prefix, the empty one included, must fail as unexpected_eof rather than with
    // another error or a crash.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(load_error({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)}),
                  IoError::unexpected_eof());
    }
}

TEST(GeistGraphReader, JointsMatchBonesByLowerCasedNameAndTakeTheFirstJointAsParent) {
    GeistEmulator emulator;
    emulator.set_skeleton(std::vector<quarn::Bone>{bone("spine", -1, {1, 2, 3}), bone("arm", 0), bone("hand", 1)});
    GeistGraph graph;
    graph.joints = {{"Arm"}, {"SPINE"}, {"spine"}, {"Hand"}};
    ASSERT_TRUE(load(emulator, fixtures::geist_graph_resource(graph).bytes));
    // Bone "arm" hangs from "spine", and of the two joints that lower-case to "spine" the first,
    // "SPINE" at index 1, becomes Arm's parent.
    EXPECT_EQ(emulator.nodes[0].parent, 1u);  // the first joint named like the parent bone
    EXPECT_EQ(emulator.nodes[1].parent, std::nullopt);
    EXPECT_EQ(emulator.nodes[1].name, "SPINE");
    EXPECT_EQ(emulator.nodes[1].bind_position, Vector3(1, 2, 3));
    EXPECT_EQ(emulator.nodes[3].parent, 0u);
    const std::vector<std::string> names = {"Arm", "SPINE", "spine"};
    // The lookup lower-cases joint names but not the query, so "spine" finds index 1 and "SPINE"
    // finds nothing.
    EXPECT_EQ(find_joint_by_name(names, "spine"), 1u);
    EXPECT_EQ(find_joint_by_name(names, "SPINE"), std::nullopt);
}

TEST(GeistGraphReader, DuplicateBoneNamesCannotMakeParentsCyclic) {
    GeistEmulator emulator;
    // The later "a" names "b" as its parent, and "b" names "a": each joint is the other's parent.
    emulator.set_skeleton(std::vector<quarn::Bone>{bone("a", -1), bone("b", 0), bone("a", 1)});
    GeistGraph graph;
    graph.joints = {{"A"}, {"B"}};
    ASSERT_TRUE(load(emulator, fixtures::geist_graph_resource(graph).bytes));
    // The loader leaves joint A without a parent, so the chain ends at joint 0.
    EXPECT_EQ(emulator.nodes[0].parent, std::nullopt);
    EXPECT_EQ(emulator.nodes[1].parent, 0u);
    emulator.frame_count = 2;
    // Running two frames must finish and still give joint 1 a transform, which depends on the
    // parent chain ending.
    emulator.run();
    EXPECT_TRUE(emulator.node_transform(1).has_value());
}

}  // namespace
}  // namespace ombrel
