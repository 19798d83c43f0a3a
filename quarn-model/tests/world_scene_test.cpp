// The kelp world-scene file read back through the test reader: the models folder in "meta", each
// instance with its "file" child and the reference to it, hashes in creation order.
#include "quarn-model/world_scene.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-kelp/kelp_node.hpp"
#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

using fixtures::ParsedKelpNode;
using Names = std::vector<std::string>;

// Saves into a fresh temporary folder and parses the written level.kelp, the save adding the
// extension. On any failure it returns an empty node, so the callers' size assertions fail instead
// of reading a missing root.
ParsedKelpNode written_root(const WorldScene& scene) {
    fixtures::TempFolder folder;
    auto saved = scene.save(folder / "level");
    EXPECT_TRUE(saved) << (saved ? "" : saved.error().to_string());
    auto root = fixtures::read_kelp_root(folder / "level.kelp");
    EXPECT_TRUE(root) << (root ? "" : root.error());
    return root ? *root : ParsedKelpNode{};
}

// The first instance has a name, a non-identity rotation and scale 2; the second has no name, so
// it writes no "n" property.
WorldScene two_instances() {
    WorldScene scene;
    scene.models_relative_path = "../../models";
    scene.instances.push_back(
        {Quaternion{0.0f, 0.0f, 0.5f, 0.5f}, "props/crate.kelp", "crate_01", {1, 2, 3}, {2, 2, 2}});
    scene.instances.push_back({Quaternion{}, "props/barrel.kelp", std::nullopt, {-1, 0, 0.5f}, {1, 1, 1}});
    return scene;
}

TEST(KelpWorldScene, InstancesReferToTheirFileNodes) {
    const auto root = written_root(two_instances());
    ASSERT_EQ(root.children.size(), 3u);
    const auto& meta = root.children[0];
    EXPECT_EQ(meta.property_names(), (Names{"a", "s", "sr", "up"}));
    // The meta node carries "sr" only because a models path is set; "up" is "z" when no axis is
    // chosen.
    EXPECT_EQ(meta.property("sr")->strings, Names{"../../models"});
    EXPECT_EQ(meta.property("up")->strings, Names{"z"});

    const auto& first = root.children[1];
    EXPECT_EQ(first.property_names(), (Names{"n", "p", "r", "s", "rf"}));
    EXPECT_EQ(first.property("n")->strings, Names{"crate_01"});
    EXPECT_EQ(first.property("p")->floats(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(first.property("r")->floats(), (std::vector<float>{0, 0, 0.5f, 0.5f}));
    EXPECT_EQ(first.property("s")->floats(), (std::vector<float>{2, 2, 2}));
    const auto& second = root.children[2];
    EXPECT_EQ(second.property_names(), (Names{"p", "r", "s", "rf"}));

    // Hashes are given in creation order: root, meta, then each instance followed by its file
    // child, and the instance's "rf" holds that child's hash.
    const std::uint64_t h = KELP_FIRST_HASH;
    EXPECT_EQ(root.hash, h);
    EXPECT_EQ(meta.hash, h + 1);
    EXPECT_EQ(first.hash, h + 2);
    EXPECT_EQ(first.children.at(0).hash, h + 3);
    EXPECT_EQ(first.property("rf")->integers(), std::vector<std::uint64_t>{h + 3});
    EXPECT_EQ(second.hash, h + 4);
    EXPECT_EQ(second.children.at(0).hash, h + 5);
    EXPECT_EQ(second.property("rf")->integers(), std::vector<std::uint64_t>{h + 5});
    EXPECT_EQ(second.children.at(0).identifier, "file");
    EXPECT_EQ(second.children.at(0).property("p")->strings, Names{"props/barrel.kelp"});
}

// Without a models path "sr" is left out, and UpAxis::Y is written as "y".
TEST(KelpWorldScene, SceneWithoutInstancesOrModelsFolderHasOnlyMeta) {
    WorldScene scene;
    scene.up_axis = UpAxis::Y;
    const auto root = written_root(scene);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].property_names(), (Names{"a", "s", "up"}));
    EXPECT_EQ(root.children[0].property("up")->strings, Names{"y"});
}

TEST(KelpWorldScene, FailingDiskLeavesNoFile) {
    fixtures::TempFolder folder;
    // The save fails partway through, must report Io, and leaves nothing in the folder.
    ScopedWriteFault fault(60);
    auto saved = two_instances().save(folder / "level");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, WriteErrorKind::Io);
    EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
}  // namespace quarn
