// The formats of two files, OBJ with its MTL and a Maya scene with its bind script: an export that
// fails after the companion was written whole leaves both older files as they were, and a Maya
// scene written alone never has an older pair put over it.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-model/model.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/folder_clean_up.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/tests/fixtures/child_process.hpp"
#include "quarn-utils/tests/fixtures/folder_state.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
    const auto bytes = fixtures::read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

TEST(CompanionFiles, AFailedExportLeavesBothOlderFiles) {
    struct Format {
        ModelFileType type;
        const char* main;
        const char* companion;
    };
    const Model model = fixtures::two_bone_model();
    for (const Format format : {Format{ModelFileType::Obj, "model.obj", "model.mtl"},
                                Format{ModelFileType::Maya, "model.ma", "model_BIND.mel"}}) {
        SCOPED_TRACE(format.main);
        // The companion is the smaller file: a fault past its size fails only the main file.
        std::uint64_t companion_size = 0;
        {
            fixtures::TempFolder sizes;
            ASSERT_TRUE(model.save(sizes / "model", format.type));
            companion_size = fs::file_size(sizes / format.companion);
            ASSERT_LT(companion_size, fs::file_size(sizes / format.main));
        }
        for (const bool main_is_a_folder : {false, true}) {
            SCOPED_TRACE(main_is_a_folder ? "the main file cannot take its place" : "the main file fails to write");
            fixtures::TempFolder folder;
            if (main_is_a_folder) {
                fs::create_directories(folder / format.main / "inside");
            } else {
                std::ofstream(folder / format.main) << "older main file";
            }
            std::ofstream(folder / format.companion) << "older companion";
            WriteResult<> saved;
            {
                std::optional<ScopedWriteFault> fault;
                if (!main_is_a_folder) fault.emplace(companion_size);
                saved = model.save(folder / "model", format.type);
            }
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().kind, WriteErrorKind::Io);
            EXPECT_EQ(text_of(folder / format.companion), "older companion");
            if (main_is_a_folder) {
                EXPECT_TRUE(fs::is_directory(folder / format.main / "inside"));
            } else {
                EXPECT_EQ(text_of(folder / format.main), "older main file");
            }
            std::vector<fs::path> expected{format.main, format.companion};
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(folder.entries(), expected);
        }
    }
}

TEST(CompanionFiles, AKilledExportsSceneAndScriptNeverLandOverASceneWrittenAlone) {
    // An export of a model with bones is killed between its scene's and its script's renames;
    // later in the same run a model without bones is exported to the same name, its scene alone.
    // That scene stays, also once the next run has cleaned up the folder.
    const Model boneless = fixtures::fixture_model_without_bones();
    const fixtures::TempFolder temporary;
    const fs::path alone = temporary / "alone", folder = temporary / "killed";
    ASSERT_TRUE(boneless.save(alone / "model", ModelFileType::Maya));
    ASSERT_TRUE(boneless.save(folder / "model", ModelFileType::Maya));
    const int status = fixtures::status_of_child([&] {
        int renames = 0;
        const ScopedFileStepHook kill([&](FileStep step, const fs::path&) {
            if (step == FileStep::Rename && ++renames == 2) ::raise(SIGKILL);
            return std::error_code();
        });
        (void)fixtures::two_bone_model().save(folder / "model", ModelFileType::Maya);
    });
    ASSERT_TRUE(fixtures::killed(status));
    ASSERT_TRUE(boneless.save(folder / "model", ModelFileType::Maya));
    clean_up_folders_again();
    clean_up_once(folder);
    EXPECT_EQ(text_of(folder / "model.ma"), text_of(alone / "model.ma"));
    EXPECT_EQ(fixtures::names_in(folder), (std::vector<std::string>{"model.ma", "model_BIND.mel"}));
}

}  // namespace
}  // namespace quarn
