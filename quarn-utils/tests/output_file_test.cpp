#include "quarn-utils/output_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quarn {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("output_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename());
        return found;
    }

    fs::path folder_;
};

TEST_F(OutputFileTest, NothingAtTheTargetUntilCommitThenEverything) {
    const fs::path target = folder_ / "model.obj";
    auto file = OutputFile::create(target);
    ASSERT_TRUE(file);
    const std::string big(3 * OutputFile::BUFFER_SIZE + 17, 'x');  // larger than the buffer, in one write
    ASSERT_TRUE(file->write("head "));
    ASSERT_TRUE(file->print("{} {:.3f}\n", 12, 0.5));
    ASSERT_TRUE(file->write(big));
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(file->print("v {}\n", i));
    EXPECT_FALSE(fs::exists(target));

    ASSERT_TRUE(file->commit());
    std::string expected = "head 12 0.500\n" + big;
    for (int i = 0; i < 5000; ++i) expected += "v " + std::to_string(i) + "\n";
    EXPECT_EQ(contents(target), expected);
    EXPECT_EQ(files(), std::vector<fs::path>{"model.obj"});
}

TEST_F(OutputFileTest, PositionAndSeekPatchEarlierBytes) {
    const fs::path target = folder_ / "image.tif";
    auto file = OutputFile::create(target);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(std::string_view("II*\0\0\0\0\0", 8)));
    ASSERT_TRUE(file->write(std::string(10000, 'p')));
    EXPECT_EQ(file->position().value(), 10008u);
    ASSERT_TRUE(file->seek(4));
    EXPECT_EQ(file->position().value(), 4u);
    ASSERT_TRUE(file->write("ABCD"));
    ASSERT_TRUE(file->commit());
    const std::string written = contents(target);
    ASSERT_EQ(written.size(), 10008u);
    EXPECT_EQ(written.substr(0, 8), std::string_view("II*\0ABCD", 8));
}

TEST_F(OutputFileTest, AFailureAnywhereLeavesNoFileAndTheOldOneUntouched) {
    const fs::path target = folder_ / "scene.kelp";
    std::ofstream(target) << "older export";
    for (std::uint64_t fail_after : {0u, 100u, 8192u, 20000u}) {
        ScopedWriteFault fault(fail_after);
        auto file = OutputFile::create(target);
        ASSERT_TRUE(file);
        IoResult<void> result;
        for (int i = 0; i < 3000 && result; ++i) result = file->print("line {}\n", i);
        if (result) result = file->commit();
        ASSERT_FALSE(result) << fail_after;
        EXPECT_EQ(result.error().message, "Input/output error");
        EXPECT_FALSE(file->write("more")) << "the first failure is kept";
        EXPECT_FALSE(file->commit());
    }
    EXPECT_EQ(contents(target), "older export");
    EXPECT_EQ(files(), std::vector<fs::path>{"scene.kelp"});
}

TEST_F(OutputFileTest, DroppedWithoutCommitLeavesNothing) {
    {
        auto file = OutputFile::create(folder_ / "a.smd");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(std::string(20000, 'a')));
        OutputFile moved = std::move(*file);
        ASSERT_TRUE(moved.write("b"));
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(OutputFileTest, MissingFolderIsAnError) {
    auto file = OutputFile::create(folder_ / "missing" / "a.png");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, IoErrorKind::NotFound);
}

TEST_F(OutputFileTest, ConcurrentWritersOfOneTargetLeaveOneCompleteFile) {
    const fs::path target = folder_ / "shared_texture.png";
    std::vector<std::thread> writers;
    for (char fill = 'a'; fill < 'a' + 8; ++fill) {
        writers.emplace_back([&target, fill] {
            auto file = OutputFile::create(target);
            ASSERT_TRUE(file);
            for (int i = 0; i < 200; ++i) ASSERT_TRUE(file->write(std::string(1000, fill)));
            ASSERT_TRUE(file->commit());
        });
    }
    for (auto& writer : writers) writer.join();
    const std::string written = contents(target);
    ASSERT_EQ(written.size(), 200000u);
    EXPECT_EQ(written, std::string(200000, written.front()));
    EXPECT_EQ(files(), std::vector<fs::path>{"shared_texture.png"});
}

}  // namespace
}  // namespace quarn
