// Whole exports in processes of their own (the export driver, src/tests/tools), as users run them:
// one killed at a rename, link or removal counted across the whole process, from an older export
// and from an empty folder, then another export; and two exports of one game into one folder at
// once, one of them held up at its first lock or its first open, from an older export and from a
// killed one. Every target stays whole, and the folder ends as a clean export leaves it: the same
// files byte for byte, no hidden file, every row as a clean export ends it; files of the user's
// beside the targets, named like ours or not, stay as they were.
//
// The test samples the kill points and runs the pairs of exports a few times; the sweep script
// (scripts/export_sweep.sh) sets EXPORT_SWEEP_STRIDE=1 and EXPORT_SWEEP_ROUNDS to run them all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quarn-utils/hidden_names.hpp"
#include "src/tests/fixtures/export_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"

extern char** environ;

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // by path below the root: a file's bytes, or "<folder>"

// How many kill points each sweep skips, and how many rounds of two exports at once run.
int setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Tree tree_of(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto name = fs::relative(entry.path(), root).generic_string();
        tree[name] = entry.is_directory() ? "<folder>" : text_of(entry.path());
    }
    return tree;
}

void write_tree(const fs::path& root, const Tree& tree) {
    for (const auto& [name, what] : tree) {
        if (what == "<folder>") {
            fs::create_directories(root / name);
        } else {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name, std::ios::binary) << what;
        }
    }
}

// Files of the user's in a folder the export writes into, some named like hidden files of ours or
// of earlier versions of ombrel; an older export's folder holds them.
const Tree USER_FILES = {
    {"models/props/notes.txt", "notes"},
    {"models/props/.notes.txt.1-1.ready", "the user's"},
    {"models/props/.crate.obj.abc-2.ready", "the user's"},
    {"models/props/.crate.obj.abc-1.partial", "the user's"},
    {"models/props/.crate.obj.ombrel-0123456789abcdef-1.partial", "no journal names its salt"},
    {"models/props/.ombrel-fedcba9876543210.journal", "no journal's header"},
};

bool hidden(const std::string& path) {
    return quarn::parse_hidden_name(fs::path(path).filename().string()).has_value();
}

// One export driver process.
class Export {
public:
    // Starts the driver into `output`, with `faults` set in its environment.
    Export(const fs::path& archive, const fs::path& output, const std::map<std::string, std::string>& faults)
        : rows_file_(output.string() + "." + std::to_string(++started_) + ".rows") {
        // ASan wants to come first among the libraries loaded; the preloaded one needs none of it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> environment{"LD_PRELOAD=" FILE_FAULTS,
                                             "ASAN_OPTIONS=verify_asan_link_order=0:" + std::string(asan ? asan : "")};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view entry(*variable);
            if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("ASAN_OPTIONS="))
                environment.emplace_back(entry);
        }
        for (const auto& [name, value] : faults) environment.push_back(name + "=" + value);
        std::vector<char*> envp, argv;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string driver = EXPORT_DRIVER, out = output.string(), game = archive.string();
        argv = {driver.data(), out.data(), game.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, rows_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&pid_, driver.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Its wait status.
    int wait() {
        int status = -1;
        ::waitpid(pid_, &status, 0);
        return status;
    }
    // What it printed: each row's status, kind and name.
    std::string rows() const { return text_of(rows_file_); }

private:
    static inline int started_ = 0;
    std::string rows_file_;  // beside the output folder
    pid_t pid_ = -1;
};

bool exited_well(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
bool killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

class ExportProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        archive_ = fixtures::write_export_game(game_).archive;
        const fs::path count = game_.path() / "changes";
        Export clean(archive_, game_.path() / "clean", {{"FILE_FAULTS_COUNT_TO", count.string()}});
        ASSERT_TRUE(exited_well(clean.wait()));
        rows_ = clean.rows();
        clean_ = tree_of(game_.path() / "clean");
        changes_ = std::stoi(text_of(count));
        ASSERT_GT(changes_, 0);
        ASSERT_EQ(rows_.find("Error"), std::string::npos) << rows_;
        for (const auto& [name, what] : clean_) {
            ASSERT_FALSE(hidden(name)) << name;
            older_[name] = what == "<folder>" ? what : "older " + name;
        }
    }

    // A fresh output folder holding the older export with the user's files, or nothing.
    fs::path output(const std::string& name, bool from_older) {
        const fs::path folder = game_.make_folder(name);
        if (from_older) {
            write_tree(folder, older_);
            write_tree(folder, USER_FILES);
        }
        return folder;
    }

    // Every target in `folder` holds a whole file, of the clean export or of the older one; every
    // file of the user's is as it was; every other file is hidden.
    void expect_whole(const fs::path& folder) {
        for (const auto& [name, what] : tree_of(folder)) {
            if (const auto user = USER_FILES.find(name); user != USER_FILES.end()) {
                EXPECT_EQ(what, user->second) << name;
            } else if (const auto clean = clean_.find(name); clean != clean_.end()) {
                EXPECT_TRUE(what == clean->second || what == older_[name]) << name << " is not whole";
            } else {
                EXPECT_TRUE(hidden(name) || what == "<folder>") << name;
            }
        }
    }

    // A clean export's folder and rows, beside the user's files when there were any.
    void expect_clean(const fs::path& folder, const std::string& rows, bool with_user_files) {
        EXPECT_EQ(rows, rows_);
        auto expected = clean_;
        if (with_user_files) expected.insert(USER_FILES.begin(), USER_FILES.end());
        const auto tree = tree_of(folder);
        EXPECT_EQ(tree.size(), expected.size());
        for (const auto& [name, what] : tree) {
            const auto found = expected.find(name);
            EXPECT_TRUE(found != expected.end() && found->second == what) << name;
        }
    }

    fixtures::GameFolder game_;
    fs::path archive_;
    std::string rows_;
    Tree clean_, older_;
    int changes_ = 0;
};

TEST_F(ExportProcesses, AnExportKilledAtAnyChangeIsMadeCleanByTheNext) {
    const int stride = setting("EXPORT_SWEEP_STRIDE", std::max(1, changes_ / 6));
    for (const bool from_older : {true, false}) {
        int kills = 0;
        for (int kill_at = 1 + (from_older ? 0 : stride / 2); kill_at <= changes_; kill_at += stride) {
            SCOPED_TRACE(testing::Message() << (from_older ? "from an older export" : "from an empty folder")
                                            << ", killed at change " << kill_at << " of " << changes_);
            const auto folder = output((from_older ? "older " : "empty ") + std::to_string(kill_at), from_older);
            Export first(archive_, folder, {{"FILE_FAULTS_KILL_AT", std::to_string(kill_at)}});
            const int status = first.wait();
            ASSERT_TRUE(killed(status) || exited_well(status)) << status;
            expect_whole(folder);
            Export next(archive_, folder, {});
            ASSERT_TRUE(exited_well(next.wait()));
            expect_clean(folder, next.rows(), from_older);
            if (exited_well(status)) break;  // an export from an older one makes fewer folders
            ++kills;
        }
        EXPECT_GT(kills, 0);
    }
}

TEST_F(ExportProcesses, TwoExportsAtOnceIntoOneFolderEndAsOne) {
    const std::map<std::string, std::string> held_up[] = {
        {},
        {{"FILE_FAULTS_DELAY_LOCK_MS", "100"}},
        {{"FILE_FAULTS_DELAY_OPEN_MS", "100"}},
    };
    const int rounds = setting("EXPORT_SWEEP_ROUNDS", 1);
    for (int round = 0; round < rounds; ++round) {
        for (const bool from_older : {true, false}) {
            for (std::size_t delay = 0; delay < std::size(held_up); ++delay) {
                SCOPED_TRACE(testing::Message()
                             << "round " << round << (from_older ? ", from an older export" : ", from a killed one")
                             << ", held up "
                             << (delay == 0   ? "nowhere"
                                 : delay == 1 ? "at its first lock"
                                              : "at its first open"));
                const auto folder =
                    output("twice " + std::to_string(round) + " " + std::to_string(from_older) + std::to_string(delay),
                           from_older);
                if (!from_older) {
                    // How many changes a run makes varies a little with the order its assets end in.
                    const int kill_at = 1 + (round * 37 + int(delay) * 11) % (changes_ * 3 / 4);
                    Export killed_export(archive_, folder, {{"FILE_FAULTS_KILL_AT", std::to_string(kill_at)}});
                    ASSERT_TRUE(killed(killed_export.wait()));
                }
                auto faults = held_up[delay];
                faults["FILE_FAULTS_OPEN_PATH"] = folder.string();
                Export first(archive_, folder, faults), second(archive_, folder, {});
                EXPECT_TRUE(exited_well(first.wait()));
                EXPECT_TRUE(exited_well(second.wait()));
                expect_clean(folder, first.rows(), from_older);
                EXPECT_EQ(second.rows(), rows_);
            }
        }
    }
}

}  // namespace
}  // namespace ombrel
