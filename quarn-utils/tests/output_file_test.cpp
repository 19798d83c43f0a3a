/*
 * Tests that OutputFile writes nothing to its target until commit, then puts there all the bytes
 * written, including bytes patched in place through seek. The tests also check that a failed
 * write, a missing commit or a failed folder leaves the older target and the folder as they were.
 * Faults come from ScopedWriteFault, and ScopedFileStepHook runs code at file steps such as the
 * rename onto a target. Threads check that writers of one target, one folder or one pair end with
 * whole files. commit_together must place both files of a pair or keep both older targets.
 */
#include "quarn-utils/output_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/tests/fixtures/folder_state.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using fixtures::held;
using fixtures::names_in;
using fixtures::place;

// Gives each test its own empty folder, named from the run's random seed and the test name so that
// tests and runs never share files; files() lists only direct entries, so any leftover file shows
// up in its comparisons.
class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("output_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears a folder left by an earlier run with the same seed and name, whose files would
        // otherwise break the files() checks.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string contents(const fs::path& path) {
        // Read in binary mode so that every byte, such as the zeros in the tif header, compares
        // exactly.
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
    // Not a whole number of buffers, so a partial buffer's worth is still pending when the prints
    // start.
    const std::string big(3 * OutputFile::BUFFER_SIZE + 17, 'x');  // larger than the buffer, in one write
    ASSERT_TRUE(file->write("head "));
    ASSERT_TRUE(file->print("{} {:.3f}\n", 12, 0.5));
    ASSERT_TRUE(file->write(big));
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(file->print("v {}\n", i));
    // All the bytes so far are written, yet the target must not exist before commit.
    EXPECT_FALSE(fs::exists(target));

    ASSERT_TRUE(file->commit());
    std::string expected = "head 12 0.500\n" + big;
    for (int i = 0; i < 5000; ++i) expected += "v " + std::to_string(i) + "\n";
    EXPECT_EQ(contents(target), expected);
    // Only the target remains in the folder, so nothing used on the way is left behind.
    EXPECT_EQ(files(), std::vector<fs::path>{"model.obj"});
}

TEST_F(OutputFileTest, PositionAndSeekPatchEarlierBytes) {
    const fs::path target = folder_ / "image.tif";
    auto file = OutputFile::create(target);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(std::string_view("II*\0\0\0\0\0", 8)));
    ASSERT_TRUE(file->write(std::string(10000, 'p')));
    // Position counts every byte written so far, buffered or not: 8 + 10000 = 10008.
    EXPECT_EQ(file->position().value(), 10008u);
    ASSERT_TRUE(file->seek(4));
    EXPECT_EQ(file->position().value(), 4u);
    // Overwrites bytes 4 to 7 after the 10000 later bytes; the file stays 10008 bytes long because
    // the write ends well before the end.
    ASSERT_TRUE(file->write("ABCD"));
    ASSERT_TRUE(file->commit());
    const std::string written = contents(target);
    ASSERT_EQ(written.size(), 10008u);
    EXPECT_EQ(written.substr(0, 8), std::string_view("II*\0ABCD", 8));
}

TEST_F(OutputFileTest, AFailureAnywhereLeavesNoFileAndTheOldOneUntouched) {
    const fs::path target = folder_ / "scene.kelp";
    std::ofstream(target) << "older export";
    // Each value lets the fault strike at a different point; 0 makes it strike from the start.
    for (std::uint64_t fail_after : {0u, 100u, 8192u, 20000u}) {
        ScopedWriteFault fault(fail_after);
        auto file = OutputFile::create(target);
        ASSERT_TRUE(file);
        IoResult<void> result;
        // Stops at the first failed print; if none fails, the commit must carry the failure, as
        // the assertion below requires.
        for (int i = 0; i < 3000 && result; ++i) result = file->print("line {}\n", i);
        if (result) result = file->commit();
        ASSERT_FALSE(result) << fail_after;
        EXPECT_EQ(result.error().message, "cannot write " + target.string() + ": Input/output error");
        // Once a write has failed, later writes and commits fail too.
        EXPECT_FALSE(file->write("more")) << "the first failure is kept";
        EXPECT_FALSE(file->commit());
    }
    // After four failed attempts the older file is unchanged and no other file was left.
    EXPECT_EQ(contents(target), "older export");
    EXPECT_EQ(files(), std::vector<fs::path>{"scene.kelp"});
}

TEST_F(OutputFileTest, DroppedWithoutCommitLeavesNothing) {
    {
        auto file = OutputFile::create(folder_ / "a.smd");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(std::string(20000, 'a')));
        // Neither the moved-from nor the moved-to object may produce the file when both go out of
        // scope without commit.
        OutputFile moved = std::move(*file);
        ASSERT_TRUE(moved.write("b"));
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(OutputFileTest, MissingFoldersAreMadeForTheFileAndGoAgainWithoutIt) {
    const fs::path deep = folder_ / "models" / "props" / "crate";
    {
        auto dropped = OutputFile::create(deep / "crate.obj");
        ASSERT_TRUE(dropped);
        // create makes the missing folders at once, before anything is written.
        EXPECT_TRUE(fs::is_directory(deep));
        auto failed = OutputFile::create(deep / "crate.mtl");
        ASSERT_TRUE(failed);
        const ScopedWriteFault fault(0);
        // A write of twice the buffer size cannot stay buffered, so the fault set up just before
        // makes it fail.
        ASSERT_FALSE(failed->write(std::string(2 * OutputFile::BUFFER_SIZE, 'x')));
    }
    // folder_ is empty, so the whole models tree made for the dropped and the failed file was
    // removed.
    EXPECT_TRUE(files().empty()) << "the folders made for files that failed are gone";

    std::ofstream(folder_ / "kept.txt") << "the user's";
    auto written = OutputFile::create(deep / "crate.obj");
    ASSERT_TRUE(written && written->commit());
    auto failed = OutputFile::create(folder_ / "models" / "other" / "a.obj");
    ASSERT_TRUE(failed);
    // Assigning drops the first file, so models/other goes, while models stays because it still
    // holds the committed crate.obj.
    failed = OutputFile::create(folder_ / "models" / "third" / "b.obj");  // the first one is dropped
    ASSERT_TRUE(failed);
    EXPECT_FALSE(fs::exists(folder_ / "models" / "other"));
    EXPECT_TRUE(fs::exists(deep / "crate.obj")) << "a folder with a file in it stays";
}

TEST_F(OutputFileTest, WritersMakingAndDroppingOneFolderAtOnceAllGetTheirFiles) {
    // Half the writers drop their file, which takes the folder with it when it is empty: the
    // others make it again and keep theirs.
    for (int round = 0; round < 20; ++round) {
        // A new path each round, so every round starts with none of these folders.
        const fs::path deep = folder_ / std::to_string(round) / "a/b/c/d/e";
        std::vector<std::thread> writers;
        std::atomic<int> failures = 0;
        for (int t = 0; t < 8; ++t) {
            writers.emplace_back([&, t] {
                auto file = OutputFile::create(deep / ("f" + std::to_string(t) + ".png"));
                // Odd writers drop their file without commit; a failed create or an even writer's
                // failed commit counts as a failure.
                if (!file || (t % 2 == 0 && !file->commit())) ++failures;
            });
        }
        for (auto& writer : writers) writer.join();
        EXPECT_EQ(failures.load(), 0) << round;
        // Only the even writers committed, so only their files are checked.
        for (int t = 0; t < 8; t += 2) EXPECT_TRUE(fs::exists(deep / ("f" + std::to_string(t) + ".png"))) << round;
    }
}

TEST_F(OutputFileTest, AFolderThatCannotBeMadeIsAnErrorNamingIt) {
    std::ofstream(folder_ / "plain_file") << "x";
    // plain_file is a regular file, so no folder can be made beneath it.
    auto file = OutputFile::create(folder_ / "plain_file" / "sub" / "a.png");
    ASSERT_FALSE(file);
    // The error names the folder that could not be made, not the target file.
    EXPECT_EQ(file.error().to_string(),
              "cannot create folder " + (folder_ / "plain_file" / "sub").string() + ": Not a directory");
    EXPECT_EQ(files(), std::vector<fs::path>{"plain_file"});
}

TEST_F(OutputFileTest, ConcurrentWritersOfOneTargetLeaveOneCompleteFile) {
    const fs::path target = folder_ / "shared_texture.png";
    std::vector<std::thread> writers;
    for (char fill = 'a'; fill < 'a' + 8; ++fill) {
        writers.emplace_back([&target, fill] {
            auto file = OutputFile::create(target);
            ASSERT_TRUE(file);
            // Each writer writes 200 blocks of 1000 bytes of its own letter, 200000 bytes in all.
            for (int i = 0; i < 200; ++i) ASSERT_TRUE(file->write(std::string(1000, fill)));
            ASSERT_TRUE(file->commit());
        });
    }
    for (auto& writer : writers) writer.join();
    const std::string written = contents(target);
    ASSERT_EQ(written.size(), 200000u);
    // A file of one letter throughout comes wholly from one writer, with no bytes of another mixed
    // in.
    EXPECT_EQ(written, std::string(200000, written.front()));
    EXPECT_EQ(files(), std::vector<fs::path>{"shared_texture.png"});
}

// Each case sets the older targets, an optional write fault and an optional hook, then checks the
// result and what each target holds afterwards; the marker values are passed to place and compared
// with what held returns.
TEST_F(OutputFileTest, APairIsCommittedWholeOrLeavesBothOlderTargets) {
    const std::string main_text(5000, 'm'), companion_text(5000, 'c');
    struct Case {
        const char* name;
        std::string main_before, companion_before;
        std::size_t main_bytes, companion_bytes;
        std::uint64_t fault_after;  // 0: no fault
        bool main_rename_fails;     // a folder takes the main target once the companion is in place
        bool committed;
        std::string main_after, companion_after;
    };
    const Case cases[] = {
        {"both new over both old", "old scene", "old script", 5000, 5000, 0, false, true, main_text, companion_text},
        {"both new where nothing was", "<none>", "<none>", 5000, 5000, 0, false, true, main_text, companion_text},
        // The companion is written out whole; the main file fails at its last flush.
        {"main fails to write", "old scene", "old script", 5000, 10, 1000, false, false, "old scene", "old script"},
        {"companion fails to write", "old scene", "old script", 10, 5000, 1000, false, false, "old scene",
         "old script"},
        {"main target is a folder", "<folder>", "old script", 5000, 5000, 0, false, false, "<folder>", "old script"},
        {"main target is a folder, no older companion", "<folder>", "<none>", 5000, 5000, 0, false, false, "<folder>",
         "<none>"},
        {"companion target is a folder", "old scene", "<folder>", 5000, 5000, 0, false, false, "old scene", "<folder>"},
        // The older companion is put back, or the new one removed where there was none.
        {"main cannot take its place", "old scene", "old script", 5000, 5000, 0, true, false, "<folder>", "old script"},
        {"main cannot take its place, no older companion", "<none>", "<none>", 5000, 5000, 0, true, false, "<folder>",
         "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, whatever the one before left.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path main_target = folder_ / "model.ma", companion_target = folder_ / "model_BIND.mel";
        place(main_target, c.main_before);
        place(companion_target, c.companion_before);
        IoResult<void> result;
        {
            std::optional<ScopedWriteFault> fault;
            if (c.fault_after != 0) fault.emplace(c.fault_after);
            std::optional<ScopedFileStepHook> block;
            if (c.main_rename_fails) {
                // On the rename onto the main target, the hook puts a folder there, so that rename
                // fails after the companion has already taken its place.
                block.emplace([&](FileStep step, const fs::path& path) {
                    if (step == FileStep::Rename && path == main_target) {
                        fs::remove(main_target);
                        place(main_target, "<folder>");
                    }
                    // An empty error code lets the step go ahead.
                    return std::error_code();
                });
            }
            auto main = OutputFile::create(main_target);
            auto companion = OutputFile::create(companion_target);
            ASSERT_TRUE(main && companion);
            // These results are not checked; any write failure must come back from
            // commit_together.
            main->write(main_text.substr(0, c.main_bytes));
            companion->write(companion_text.substr(0, c.companion_bytes));
            result = commit_together(*main, *companion);
        }
        EXPECT_EQ(result.has_value(), c.committed);
        if (c.main_rename_fails) {
            // The failed rename is reported against the main target, with the error from the
            // folder found there.
            EXPECT_EQ(result.error().message, "cannot write " + main_target.string() + ": Is a directory");
        }
        EXPECT_EQ(held(main_target), c.main_after);
        EXPECT_EQ(held(companion_target), c.companion_after);
        // No hidden file or journal is left behind.
        std::vector<std::string> expected;
        // Only targets that exist are expected, so names_in catches any other file left in the
        // folder.
        for (const auto* target : {&main_target, &companion_target}) {
            if (fs::exists(*target)) expected.push_back(target->filename().string());
        }
        EXPECT_EQ(names_in(folder_), expected);
    }
}

TEST_F(OutputFileTest, TwoWritersOfOnePairInOneProcessLeaveOneWholePair) {
    const fs::path main_target = folder_ / "a_b.obj", companion_target = folder_ / "a_b.mtl";
    // The first writer to reach the main file's rename waits there for the other writer to
    // finish (or for a second, should the other writer be made to wait for it).
    std::mutex mutex;
    std::condition_variable changed;
    bool first_paused = false, second_done = false;
    // Other steps pass through. A second arrival at the main rename also passes, since
    // first_paused is already set; the first waits at most a second, so it goes on even if the
    // second writer cannot finish before it.
    ScopedFileStepHook hold_first([&](FileStep step, const fs::path& to) {
        if (step != FileStep::Rename || to != main_target) return std::error_code();
        std::unique_lock lock(mutex);
        if (first_paused) return std::error_code();
        first_paused = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return second_done; });
        return std::error_code();
    });
    const auto write_pair = [&](const std::string& asset) {
        auto main = OutputFile::create(main_target);
        auto companion = OutputFile::create(companion_target);
        ASSERT_TRUE(main && companion);
        ASSERT_TRUE(main->write("mtllib a_b.mtl # " + asset));
        ASSERT_TRUE(companion->write("newmtl " + asset));
        ASSERT_TRUE(commit_together(*main, *companion));
    };
    std::thread first([&] { write_pair("a:b"); });
    {
        std::unique_lock lock(mutex);
        // The second writer starts only once the first is paused at its main rename, so the second
        // commits its whole pair while the first is midway.
        changed.wait(lock, [&] { return first_paused; });
    }
    std::thread second([&] {
        write_pair("a?b");
        const std::lock_guard lock(mutex);
        second_done = true;
        changed.notify_all();
    });
    first.join();
    second.join();
    const std::string obj = held(main_target), mtl = held(companion_target);
    // The asset name after the last space shows whose main file won; the companion must come from
    // that same writer, and the two asset names differ.
    const std::string winner = obj.substr(obj.rfind(' ') + 1);
    EXPECT_EQ(mtl, "newmtl " + winner) << obj;
    // Only the two targets remain, with nothing else left by either writer.
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"a_b.mtl", "a_b.obj"}));
}

}  // namespace
}  // namespace quarn
