// The file around the tree: its name, and what is left on disk when writing fails.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "quarn-kelp/kelp_file.hpp"
#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// A tree of a few times the write buffer, so faults land before, inside and after buffer flushes.
KelpNode tree_of_some_size() {
    auto root = KelpNode::new_root("root");
    // Forty children, each with a hundred three-float values and a string, give a payload several
    // times larger than the 8192 offset the fault test straddles.
    for (int i = 0; i < 40; ++i) {
        auto& child = root.add_child("node");
        auto& values = child.add_property(KelpPropertyType::Vector3, "vp");
        for (int v = 0; v < 100; ++v) values.push_floats({float(v), float(i), 0.5f});
        child.add_property(KelpPropertyType::String, "n").push_string("child " + std::to_string(i));
    }
    return root;
}

// The last dot's suffix is replaced and a name without a dot gets one, as "a.b.c" becoming
// "a.b.kelp" shows; each case gets a fresh folder so entries() lists only that write.
TEST(KelpFile, ExtensionIsReplacedOrAdded) {
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"model.fbx", "model.kelp"}, {"scene", "scene.kelp"}, {"a.b.c", "a.b.kelp"}};
    for (const auto& c : cases) {
        fixtures::TempFolder folder;
        ASSERT_TRUE(write_kelp_file(folder / c.given, KelpNode::new_root("root")));
        EXPECT_EQ(folder.entries(), std::vector<fs::path>{c.written}) << c.given;
    }
}

TEST(KelpFile, FailingDiskGivesTheErrorAndLeavesNoFile) {
    const auto root = tree_of_some_size();
    // 16 is the file header the reader takes before the roots: four magic bytes and three 32-bit
    // fields.
    const auto full_size = 16 + root.size();
    // Offsets cover the first byte, inside and at the end of the header, both sides of 8192 and
    // the very last byte; each must fail as Io and leave the folder empty.
    for (std::uint64_t fault_at : {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{16}, std::uint64_t{39},
                                   std::uint64_t{8192}, std::uint64_t{8193}, full_size - 1}) {
        fixtures::TempFolder folder;
        ScopedWriteFault fault(fault_at);
        auto written = write_kelp_file(folder / "tree", root);
        ASSERT_FALSE(written) << fault_at;
        EXPECT_EQ(written.error().kind, WriteErrorKind::Io) << fault_at;
        EXPECT_TRUE(folder.entries().empty()) << fault_at;
    }
    fixtures::TempFolder folder;
    // A fault at full_size lies just past the last byte, so this write succeeds and parses, which
    // shows the faults above all fell inside the file.
    ScopedWriteFault fault(full_size);
    ASSERT_TRUE(write_kelp_file(folder / "tree", root));
    EXPECT_TRUE(fixtures::read_kelp_file(folder / "tree.kelp"));
}

TEST(KelpFile, FailedWriteKeepsAnOlderFileAsItWas) {
    fixtures::TempFolder folder;
    ASSERT_TRUE(write_kelp_file(folder / "tree", KelpNode::new_root("root")));
    const auto older = fixtures::read_file_bytes(folder / "tree.kelp");
    // Offset 100 lies inside the bigger tree's bytes; the older file must stay byte for byte and
    // nothing else may remain beside it.
    ScopedWriteFault fault(100);
    EXPECT_FALSE(write_kelp_file(folder / "tree", tree_of_some_size()));
    EXPECT_EQ(fixtures::read_file_bytes(folder / "tree.kelp"), older);
    EXPECT_EQ(folder.entries(), std::vector<fs::path>{"tree.kelp"});
}

TEST(KelpFile, AFolderThatCannotBeMadeIsAnInputOutputError) {
    fixtures::TempFolder folder;
    // A plain file stands where the folder "plain" would have to be, so the parent folders cannot
    // be created.
    std::ofstream(folder / "plain") << "a file where the folder goes";
    auto written = write_kelp_file(folder / "plain" / "sub" / "tree", KelpNode::new_root("root"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, WriteErrorKind::Io);
}

TEST(KelpFile, NameLongerThanItsSixteenBitFieldIsRefusedBeforeAnyFile) {
    fixtures::TempFolder folder;
    auto root = KelpNode::new_root("root");
    // 65536 is one more than a 16-bit length holds; the name sits on a child, so the check reaches
    // nested nodes, and the empty folder shows it ran before any file was opened.
    root.add_child("node").add_property(KelpPropertyType::Byte, std::string(65536, 'n'));
    auto written = write_kelp_file(folder / "tree", root);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, WriteErrorKind::TooLarge);
    EXPECT_TRUE(folder.entries().empty());

    auto longest = KelpNode::new_root("root");
    // 65535, the largest value that fits, is still written.
    longest.add_property(KelpPropertyType::Byte, std::string(65535, 'n'));
    EXPECT_TRUE(write_kelp_file(folder / "tree", longest));
}

}  // namespace
}  // namespace quarn
