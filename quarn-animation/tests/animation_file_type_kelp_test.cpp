// The kelp animation file of the shared fixture animation, read back through the test reader:
// the three passes in order, every curve component with its frame and value types, notification
// tracks and mode overrides.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-animation/animation.hpp"
#include "quarn-animation/tests/fixtures/animation_fixture.hpp"
#include "quarn-kelp/kelp_node.hpp"
#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

using fixtures::ParsedKelpNode;
using Names = std::vector<std::string>;
using Integers = std::vector<std::uint64_t>;
using Floats = std::vector<float>;

// These are the raw type codes the test reader reports for each property, compared with each
// property's type field below.
constexpr std::uint16_t BYTE_TYPE = 0x0062, SHORT_TYPE = 0x0068, INTEGER32_TYPE = 0x0069, FLOAT_TYPE = 0x0066,
                        VECTOR4_TYPE = 0x7634;

// Saves under the name walk, which save turns into walk.kelp, then parses the file. Failures are
// recorded without stopping, and an empty node is returned instead so later checks fail rather
// than dereference nothing.
ParsedKelpNode written_root(const Animation& animation) {
    fixtures::TempFolder folder;
    auto saved = animation.save(folder / "walk");
    EXPECT_TRUE(saved) << (saved ? "" : saved.error().to_string());
    auto root = fixtures::read_kelp_root(folder / "walk.kelp");
    EXPECT_TRUE(root) << (root ? "" : root.error());
    return root ? *root : ParsedKelpNode{};
}

// Records a failure naming the node and the property when it is missing, then returns it through
// get.
const fixtures::ParsedKelpProperty& property(const ParsedKelpNode& node, std::string_view name) {
    EXPECT_NE(node.property(name), nullptr) << node.identifier << " has no " << name;
    return node.get(name);
}

Names identifiers(const ParsedKelpNode& node) {
    Names names;
    for (const auto& child : node.children) names.push_back(child.identifier);
    return names;
}

// The fixture animation's up axis is y, unlike the default z seen in the empty-animation test.
TEST(KelpAnimationFile, CurvesThenNotificationsThenOverridesInCreationOrder) {
    const auto root = written_root(fixtures::fixture_animation());
    ASSERT_EQ(identifiers(root), (Names{"meta", "anim"}));
    EXPECT_EQ(property(root.children[0], "up").strings, Names{"y"});
    const auto& anim = root.children[1];
    EXPECT_EQ(anim.property_names(), (Names{"fr", "lo"}));
    EXPECT_EQ(property(anim, "fr").floats(), Floats{30.0f});
    EXPECT_EQ(property(anim, "lo").integers(), Integers{1});
    // 13 comes from the component table in the next test: three Vector3 curves give three nodes
    // each (9), plus four single-component curves.
    Names expected(13, "curv");
    expected.insert(expected.end(), {"ntif", "ntif", "CMOV", "CMOV"});
    EXPECT_EQ(identifiers(anim), expected);
    // Every node in depth-first order must carry the next hash after KELP_FIRST_HASH, so hashes
    // follow tree order with no gaps.
    const auto nodes = fixtures::depth_first(root);
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->hash, KELP_FIRST_HASH + i) << i;
}

TEST(KelpAnimationFile, EveryCurveComponentWithItsFramesAndValues) {
    // There is one row per curv node in file order. float_values or byte_values stays empty when
    // kv holds the other kind, and each quaternion key spreads over four floats. The frame type
    // follows the curve's largest frame: 20 and 255 give BYTE, 256 and 65535 give SHORT, and 65536
    // gives INTEGER32. The keyless arm_l translation still writes three nodes, with empty kb and
    // kv and the byte type, since its largest frame stays 0.
    const struct {
        const char* node;
        const char* mode;
        const char* key;
        std::uint16_t frame_type;
        Integers frames;
        std::uint16_t value_type;
        Floats float_values;
        Integers byte_values;
    } expected[] = {
        {"pelvis", "absolute", "tx", BYTE_TYPE, {0, 10, 20}, FLOAT_TYPE, {0.0f, 0.5f, 1.0f}, {}},
        {"pelvis", "absolute", "ty", BYTE_TYPE, {0, 10, 20}, FLOAT_TYPE, {0.0f, 0.25f, -0.5f}, {}},
        {"pelvis", "absolute", "tz", BYTE_TYPE, {0, 10, 20}, FLOAT_TYPE, {1.0f, 1.0f, 1.5f}, {}},
        {"arm_l",
         "additive",
         "rq",
         BYTE_TYPE,
         {0, 255},
         VECTOR4_TYPE,
         {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.70710677f, 0.70710677f},
         {}},
        {"arm_l", "relative", "sx", SHORT_TYPE, {0, 256}, FLOAT_TYPE, {1.0f, 2.0f}, {}},
        {"arm_l", "relative", "sy", SHORT_TYPE, {0, 256}, FLOAT_TYPE, {1.0f, 0.5f}, {}},
        {"arm_l", "relative", "sz", SHORT_TYPE, {0, 256}, FLOAT_TYPE, {1.0f, 1.0f}, {}},
        {"pelvis", "absolute", "vb", BYTE_TYPE, {0, 5}, BYTE_TYPE, {}, {1, 0}},
        {"smile", "absolute", "bs", INTEGER32_TYPE, {0, 65536}, FLOAT_TYPE, {0.0f, 1.0f}, {}},
        {"arm_l", "absolute", "tx", BYTE_TYPE, {}, FLOAT_TYPE, {}, {}},
        {"arm_l", "absolute", "ty", BYTE_TYPE, {}, FLOAT_TYPE, {}, {}},
        {"arm_l", "absolute", "tz", BYTE_TYPE, {}, FLOAT_TYPE, {}, {}},
        {"pelvis", "relative", "rq", SHORT_TYPE, {65535}, VECTOR4_TYPE, {0.5f, 0.5f, 0.5f, 0.5f}, {}},
    };
    // children.at(1) is anim. Filtering to curv nodes keeps the notification and override nodes
    // after them from shifting indices.
    const auto root = written_root(fixtures::fixture_animation());
    const auto curves = root.children.at(1).children_with("curv");
    ASSERT_EQ(curves.size(), std::size(expected));
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const auto& curve = *curves[i];
        const auto& e = expected[i];
        SCOPED_TRACE(i);
        // Every curv node has the same five properties in this order, whatever the curve kind.
        EXPECT_EQ(curve.property_names(), (Names{"nn", "m", "kp", "kb", "kv"}));
        EXPECT_EQ(property(curve, "nn").strings, Names{e.node});
        EXPECT_EQ(property(curve, "m").strings, Names{e.mode});
        EXPECT_EQ(property(curve, "kp").strings, Names{e.key});
        EXPECT_EQ(property(curve, "kb").type, e.frame_type);
        EXPECT_EQ(property(curve, "kb").integers(), e.frames);
        EXPECT_EQ(property(curve, "kv").type, e.value_type);
        EXPECT_EQ(property(curve, "kv").floats(), e.float_values);
        EXPECT_EQ(property(curve, "kv").integers(), e.byte_values);
    }
}

// Notification frames are always written as 32-bit integers, unlike curv frames: footstep_l's
// frames 3 and 12 would fit a byte but still come out as INTEGER32.
TEST(KelpAnimationFile, NotificationsAndModeOverrides) {
    const auto root = written_root(fixtures::fixture_animation());
    const auto& anim = root.children.at(1);
    const auto notifications = anim.children_with("ntif");
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[0]->property_names(), (Names{"n", "kb"}));
    EXPECT_EQ(property(*notifications[0], "n").strings, Names{"footstep_l"});
    EXPECT_EQ(property(*notifications[0], "kb").type, INTEGER32_TYPE);
    EXPECT_EQ(property(*notifications[0], "kb").integers(), (Integers{3, 12}));
    EXPECT_EQ(property(*notifications[1], "n").strings, Names{"cue"});
    EXPECT_EQ(property(*notifications[1], "kb").integers(), Integers{1});

    // Each override's three flags are written as bytes 1 or 0; only the first override is checked
    // field by field.
    const auto overrides = anim.children_with("CMOV");
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_EQ(overrides[0]->property_names(), (Names{"nn", "m", "ot", "or", "os"}));
    EXPECT_EQ(property(*overrides[0], "nn").strings, Names{"pelvis"});
    EXPECT_EQ(property(*overrides[0], "m").strings, Names{"relative"});
    EXPECT_EQ(property(*overrides[0], "ot").integers(), Integers{1});
    EXPECT_EQ(property(*overrides[0], "or").integers(), Integers{0});
    EXPECT_EQ(property(*overrides[0], "os").integers(), Integers{1});
    EXPECT_EQ(property(*overrides[1], "m").strings, Names{"additive"});
    EXPECT_EQ(property(*overrides[1], "or").integers(), Integers{1});
}

// A default Animation has no curves or overrides, so anim keeps only fr and lo with no children,
// and meta's up is z from the default up_axis.
TEST(KelpAnimationFile, EmptyAnimationHasOnlyItsHeaderNodes) {
    const auto root = written_root(Animation{});
    ASSERT_EQ(identifiers(root), (Names{"meta", "anim"}));
    EXPECT_EQ(property(root.children[0], "up").strings, Names{"z"});
    EXPECT_EQ(root.children[1].property_names(), (Names{"fr", "lo"}));
    EXPECT_TRUE(root.children[1].children.empty());
}

// Reads the whole file for an exact comparison; a file that cannot be opened gives an empty
// string.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The rvalue save frees each keyed curve's keys during the write. The bytes must still match,
// because a curve's nodes are filled before its keys are released.
TEST(KelpAnimationFile, AnAnimationUsedUpByItsSaveWritesTheSameFile) {
    fixtures::TempFolder folder;
    const Animation kept = fixtures::fixture_animation();
    Animation used = kept;
    ASSERT_TRUE(kept.save(folder / "kept"));
    ASSERT_TRUE(std::move(used).save(folder / "used"));
    EXPECT_EQ(file_bytes(folder / "used.kelp"), file_bytes(folder / "kept.kelp"));
    // Keyed curves gave their keys up as they were written; notifications are read last and kept.
    for (std::size_t i = 0; i < used.curves.size(); ++i) {
        const bool notification = used.curves[i].kind() == AnimationCurveKind::Notification;
        EXPECT_EQ(used.curves[i].key_count(), notification ? kept.curves[i].key_count() : 0u) << i;
        // Checking the name as well shows that release_keys drops only the keys, not the rest of
        // the curve.
        EXPECT_EQ(used.curves[i].name(), kept.curves[i].name());
    }
}

// A write fault is active for this scope. The save must report an Io error and leave the folder
// with no entries, not even a partial file.
TEST(KelpAnimationFile, FailingDiskLeavesNoFile) {
    fixtures::TempFolder folder;
    ScopedWriteFault fault(200);
    auto saved = fixtures::fixture_animation().save(folder / "walk");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, WriteErrorKind::Io);
    EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
}  // namespace quarn
