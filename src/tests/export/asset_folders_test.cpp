// The folders of an export run: which ones it made, that the run removes only those left empty,
// and that a folder another export is writing into is never removed under it.
#include "src/export/asset_folders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn-utils/output_file.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path) {
    auto file = quarn::OutputFile::create(path);
    ASSERT_TRUE(file) << file.error().to_string();
    ASSERT_TRUE(file->write("bytes"));
    ASSERT_TRUE(file->commit());
}

TEST(MakeFolders, GivesTheFoldersItMadeAndNamesTheFolderItCouldNotMake) {
    fixtures::GameFolder folder;
    const auto root = folder.path();
    folder.make_folder("there");
    folder.write("file", std::vector<std::uint8_t>{1});
    const struct {
        fs::path folder;
        std::vector<fs::path> made;
    } cases[] = {
        {root / "a/b/c", {root / "a", root / "a/b", root / "a/b/c"}},
        {root / "a/b/d", {root / "a/b/d"}},
        {root / "there", {}},
        {root / "a/b/c", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(make_folders(c.folder), c.made) << c.folder;

    for (const fs::path& blocked : {root / "file", root / "file/sub"}) {
        const auto made = make_folders(blocked);
        ASSERT_FALSE(made) << blocked;
        EXPECT_TRUE(made.error().message.starts_with("cannot create folder " + blocked.string() + ": "))
            << made.error().message;
    }
}

TEST(MadeFolders, TheRunRemovesTheEmptyFoldersItMadeAndNoOthers) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    folder.make_folder("out/user/empty");
    MadeFolders made;
    {
        AssetFolders failed(&made), written(&made);
        ASSERT_TRUE(failed.create(root / "images/tex/deep"));
        ASSERT_TRUE(written.create(root / "images/ui"));
        ASSERT_TRUE(failed.create(root / "user/empty/made"));
        write_file(root / "images/ui/logo.png");
    }
    made.remove_empty();
    EXPECT_FALSE(fs::exists(root / "images/tex"));
    EXPECT_FALSE(fs::exists(root / "user/empty/made"));
    EXPECT_TRUE(fs::exists(root / "images/ui/logo.png"));
    EXPECT_TRUE(fs::is_directory(root / "user/empty"));
}

TEST(AssetFolders, AFolderAnotherExportWritesIntoIsNeverRemovedUnderIt) {
    fixtures::GameFolder folder;
    const auto shared = folder.path() / "out/models/props";
    // One run made the folder and ends while another run's asset holds it, not yet written.
    MadeFolders first_run;
    { ASSERT_TRUE(AssetFolders(&first_run).create(shared)); }
    AssetFolders second(nullptr);
    ASSERT_TRUE(second.create(shared));
    first_run.remove_empty();
    ASSERT_TRUE(fs::is_directory(shared));
    write_file(shared / "crate.kelp");
}

}  // namespace
}  // namespace ombrel
