// The formats of two files, OBJ with its MTL and a Maya scene with its bind script: an export that
// fails after the companion was written whole leaves both older files as they were.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-model/model.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "quarn-utils/output_file.hpp"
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

}  // namespace
}  // namespace quarn
