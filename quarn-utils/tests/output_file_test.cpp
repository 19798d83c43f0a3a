#include "quarn-utils/output_file.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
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
        EXPECT_EQ(result.error().message, "cannot write " + target.string() + ": Input/output error");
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

TEST_F(OutputFileTest, FolderThatCannotTakeTheFileIsAnErrorNamingTheFile) {
    std::ofstream(folder_ / "plain_file") << "x";
    const struct {
        fs::path target;
        IoErrorKind kind;
    } cases[] = {
        {folder_ / "missing" / "a.png", IoErrorKind::NotFound},
        {folder_ / "plain_file" / "a.png", IoErrorKind::Other},  // not a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        auto file = OutputFile::create(c.target);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().kind, c.kind);
        const std::string named = "cannot create " + c.target.string() + ": ";
        EXPECT_TRUE(file.error().to_string().starts_with(named)) << file.error().to_string();
        EXPECT_GT(file.error().to_string().size(), named.size());  // the system's words follow
    }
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

// What a target holds, for the pair cases: "<none>", "<folder>" or the file's text.
std::string held(const fs::path& path) {
    if (fs::is_directory(path)) return "<folder>";
    if (!fs::exists(path)) return "<none>";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void place(const fs::path& path, const std::string& what) {
    if (what == "<folder>") {
        fs::create_directories(path / "inside");
    } else if (what != "<none>") {
        std::ofstream(path) << what;
    }
}

TEST_F(OutputFileTest, APairIsCommittedWholeOrLeavesBothOlderTargets) {
    const std::string main_text(5000, 'm'), companion_text(5000, 'c');
    struct Case {
        const char* name;
        std::string main_before, companion_before;
        std::size_t main_bytes, companion_bytes;
        std::uint64_t fault_after;  // 0: no fault
        bool committed;
        std::string main_after, companion_after;
    };
    const Case cases[] = {
        {"both new over both old", "old scene", "old script", 5000, 5000, 0, true, main_text, companion_text},
        {"both new where nothing was", "<none>", "<none>", 5000, 5000, 0, true, main_text, companion_text},
        // The companion is written out whole; the main file fails at its last flush.
        {"main fails to write", "old scene", "old script", 5000, 10, 1000, false, "old scene", "old script"},
        {"companion fails to write", "old scene", "old script", 10, 5000, 1000, false, "old scene", "old script"},
        // Renaming a file over a folder fails once the companion is already in place.
        {"main cannot take its place", "<folder>", "old script", 5000, 5000, 0, false, "<folder>", "old script"},
        {"main cannot take its place, no older companion", "<folder>", "<none>", 5000, 5000, 0, false, "<folder>",
         "<none>"},
        {"companion target is a folder", "old scene", "<folder>", 5000, 5000, 0, false, "old scene", "<folder>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path main_target = folder_ / "model.ma", companion_target = folder_ / "model_BIND.mel";
        place(main_target, c.main_before);
        place(companion_target, c.companion_before);
        IoResult<void> result;
        {
            std::optional<ScopedWriteFault> fault;
            if (c.fault_after != 0) fault.emplace(c.fault_after);
            auto main = OutputFile::create(main_target);
            auto companion = OutputFile::create(companion_target);
            ASSERT_TRUE(main && companion);
            main->write(main_text.substr(0, c.main_bytes));
            companion->write(companion_text.substr(0, c.companion_bytes));
            result = commit_together(*main, *companion);
        }
        EXPECT_EQ(result.has_value(), c.committed);
        EXPECT_EQ(held(main_target), c.main_after);
        EXPECT_EQ(held(companion_target), c.companion_after);
        // No temporary or set-aside file is left behind.
        std::vector<fs::path> expected;
        for (const auto* target : {&main_target, &companion_target}) {
            if (fs::exists(*target)) expected.push_back(target->filename());
        }
        auto found = files();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
}

// Runs `work` in a child process and gives its wait status: exit code 0 once `work` returns. An
// alarm stops a child that hangs.
int status_of_child(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
bool exited_well(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The names in `folder`, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A single file written into `folder`: what the next export into it does first.
void export_into(const fs::path& folder) {
    auto next = OutputFile::create(folder / "next.png");
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->write("next"));
    ASSERT_TRUE(next->commit());
}

TEST_F(OutputFileTest, APairKilledAtAnyRenameLeavesWholeTargetsThatTheNextExportMakesOnePair) {
    struct Case {
        const char* name;
        std::string main_before, companion_before;
    };
    const Case cases[] = {
        {"over an older pair", "old scene", "old script"},
        {"where nothing was", "<none>", "<none>"},
        {"over an older scene alone", "old scene", "<none>"},
        {"over an older script alone", "<none>", "old script"},
    };
    for (const auto& c : cases) {
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE(testing::Message() << c.name << ", killed at rename " << step);
            const fs::path folder = folder_ / (std::string(c.name) + " " + std::to_string(step));
            fs::create_directories(folder);
            const fs::path main_target = folder / "model.ma", companion_target = folder / "model_BIND.mel";
            place(main_target, c.main_before);
            place(companion_target, c.companion_before);

            const int status = status_of_child([&] {
                int renames = 0;
                ScopedRenameHook kill([&](const fs::path&) {
                    if (++renames == step) ::raise(SIGKILL);
                });
                auto main = OutputFile::create(main_target);
                auto companion = OutputFile::create(companion_target);
                if (!main || !companion || !main->write("new scene") || !companion->write("new script") ||
                    !commit_together(*main, *companion))
                    ::_exit(1);
            });
            ASSERT_TRUE(killed(status) || exited_well(status)) << status;
            const auto main_held = held(main_target), companion_held = held(companion_target);
            EXPECT_TRUE(main_held == c.main_before || main_held == "new scene") << main_held;
            EXPECT_TRUE(companion_held == c.companion_before || companion_held == "new script") << companion_held;

            export_into(folder);
            // The first rename decides the pair: before it the older files stay, after it the new ones win.
            const bool decided = step > 1;
            EXPECT_EQ(held(main_target), decided ? "new scene" : c.main_before);
            EXPECT_EQ(held(companion_target), decided ? "new script" : c.companion_before);
            std::vector<std::string> expected{"next.png"};
            for (const auto* target : {&main_target, &companion_target}) {
                if (fs::exists(*target)) expected.push_back(target->filename().string());
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(names_in(folder), expected) << "nothing hidden is left";
            if (exited_well(status)) break;
        }
        EXPECT_GT(step, 1) << "the child was killed at least once";
    }
}

TEST_F(OutputFileTest, TheNextExportCleansUpOnlyWhatAKilledWriterLeft) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> before, after;  // name: text or "<folder>"
    };
    const Case cases[] = {
        {"a partial never committed is removed",
         {{"model.obj", "old obj"}, {".model.obj.1f-2.partial", "new obj"}, {".model.mtl.1f-3.partial", "new mtl"}},
         {{"model.obj", "old obj"}}},
        {"a decided pair is finished",
         {{"model.obj", "old obj"},
          {"model.mtl", "old mtl"},
          {".model.obj.1f-3.ready", "new obj"},
          {".model.mtl.1f-3.partial", "new mtl"}},
         {{"model.obj", "new obj"}, {"model.mtl", "new mtl"}}},
        {"a decided pair whose companion is in place already",
         {{"model.obj", "old obj"}, {"model.mtl", "new mtl"}, {".model.obj.1f-3.ready", "new obj"}},
         {{"model.obj", "new obj"}, {"model.mtl", "new mtl"}}},
        {"a decided pair whose companion cannot take its place is dropped whole",
         {{"model.obj", "old obj"},
          {"model.mtl", "<folder>"},
          {".model.obj.1f-3.ready", "new obj"},
          {".model.mtl.1f-3.partial", "new mtl"}},
         {{"model.obj", "old obj"}, {"model.mtl", "<folder>"}}},
        {"a decided pair whose main file cannot take its place is dropped whole",
         {{"model.obj", "<folder>"},
          {"model.mtl", "old mtl"},
          {".model.obj.1f-3.ready", "new obj"},
          {".model.mtl.1f-3.partial", "new mtl"}},
         {{"model.obj", "<folder>"}, {"model.mtl", "old mtl"}}},
        {"two killed processes' leftovers in one folder",
         {{".a.obj.1-0.partial", "a"}, {".b.obj.2-5.ready", "b"}, {".b.mtl.2-5.partial", "b mtl"}},
         {{"b.obj", "b"}, {"b.mtl", "b mtl"}}},
        {"look-alikes stay",
         {{".model.obj.partial", "1"},
          {".model.obj.1F-2.partial", "2"},
          {".model.obj.1f2.partial", "3"},
          {".model.obj.1f-.partial", "4"},
          {".model.obj.11111111111111111-2.partial", "5"},
          {"model.obj.1f-2.partial", "6"},
          {".model.obj.1f-2.partial.bak", "7"},
          {"..1f-2.partial", "8"},
          {"...1f-2.ready", "9"},
          {".folder.1f-2.partial", "<folder>"}},
         {{".model.obj.partial", "1"},
          {".model.obj.1F-2.partial", "2"},
          {".model.obj.1f2.partial", "3"},
          {".model.obj.1f-.partial", "4"},
          {".model.obj.11111111111111111-2.partial", "5"},
          {"model.obj.1f-2.partial", "6"},
          {".model.obj.1f-2.partial.bak", "7"},
          {"..1f-2.partial", "8"},
          {"...1f-2.ready", "9"},
          {".folder.1f-2.partial", "<folder>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = folder_ / c.name;
        fs::create_directories(folder);
        for (const auto& [name, what] : c.before) place(folder / name, what);
        export_into(folder);
        std::map<std::string, std::string> after;
        for (const auto& name : names_in(folder)) after[name] = held(folder / name);
        auto expected = c.after;
        expected["next.png"] = "next";
        EXPECT_EQ(after, expected);
    }
}

// A pipe a child process and the test signal each other through, one byte at a time.
struct Signal {
    int ends[2] = {-1, -1};
    Signal() { EXPECT_EQ(::pipe(ends), 0); }
    ~Signal() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void give() const { EXPECT_EQ(::write(ends[1], "!", 1), 1); }
    bool wait() const {
        char got = 0;
        return ::read(ends[0], &got, 1) == 1;
    }
};

TEST_F(OutputFileTest, ACleanUpLeavesTheFilesOfALiveWriterInAnotherProcess) {
    const fs::path main_target = folder_ / "model.obj", companion_target = folder_ / "model.mtl";
    place(main_target, "old obj");
    place(companion_target, "old mtl");
    Signal paused, resume;
    // The child stops at its second rename: its pair decided, its companion not yet in place.
    const std::function<void()> writer = [&] {
        int renames = 0;
        ScopedRenameHook pause([&](const fs::path&) {
            if (++renames != 2) return;
            paused.give();
            if (!resume.wait()) ::_exit(2);
        });
        auto main = OutputFile::create(main_target);
        auto companion = OutputFile::create(companion_target);
        auto single = OutputFile::create(folder_ / "texture.png");
        if (!main || !companion || !single || !main->write("new obj") || !companion->write("new mtl") ||
            !single->write("png") || !commit_together(*main, *companion) || !single->commit())
            ::_exit(1);
    };
    std::thread child_waiter;
    int status = -1;
    child_waiter = std::thread([&] { status = status_of_child(writer); });
    ASSERT_TRUE(paused.wait());
    export_into(folder_);
    resume.give();
    child_waiter.join();
    EXPECT_TRUE(exited_well(status)) << status;
    EXPECT_EQ(held(main_target), "new obj");
    EXPECT_EQ(held(companion_target), "new mtl");
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"model.mtl", "model.obj", "next.png", "texture.png"}));
}

TEST_F(OutputFileTest, TwoWritersOfOnePairInOneProcessLeaveOneWholePair) {
    const fs::path main_target = folder_ / "a_b.obj", companion_target = folder_ / "a_b.mtl";
    // The first writer to reach the main file's last rename waits there for the other writer to
    // finish (or for a second, should the other writer be made to wait for it).
    std::mutex mutex;
    std::condition_variable changed;
    bool first_paused = false, second_done = false;
    ScopedRenameHook hold_first([&](const fs::path& to) {
        if (to != main_target) return;
        std::unique_lock lock(mutex);
        if (first_paused) return;
        first_paused = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return second_done; });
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
    const std::string winner = obj.substr(obj.rfind(' ') + 1);
    EXPECT_EQ(mtl, "newmtl " + winner) << obj;
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"a_b.mtl", "a_b.obj"}));
}

}  // namespace
}  // namespace quarn
