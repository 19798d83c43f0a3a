// Whole exports in processes of their own (the export driver, src/tests/tools), as users run them:
// one killed at a rename, link or removal counted across the whole process, from an older export
// and from an empty folder, on a file system with hard links and on one without, then another
// export, also into a copy of the killed folder and after the volume was mounted again; and two
// exports of one game into one folder at once, one of them held up at its first lock or its first
// open, from an older export and from a killed one. Every target stays whole, and the folder ends
// as a clean export leaves it: the same files byte for byte, no hidden file, every row as a clean
// export ends it; files of the user's beside the targets, named like ours or not, stay as they
// were. Where the machine lets the test mount an exFAT volume (root, FUSE, exfat-fuse and
// exfatprogs), the kills and a new mount run on one too.
//
// The test samples the kill points and runs the pairs of exports a few times; the sweep script
// (scripts/export_sweep.sh) sets EXPORT_SWEEP_STRIDE=1 and EXPORT_SWEEP_ROUNDS to run them all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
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
    {"models/props/.crate.obj.ombrel-0123456789abcdef-1.partial", "an earlier version's"},
    {"models/props/.ombrel-fedcba9876543210.journal", "an earlier version's"},
    {"models/props/.ombrel.journal.txt", "the user's"},
};

bool hidden(const std::string& path) {
    const auto name = fs::path(path).filename().string();
    return quarn::hidden_kind(name).has_value() || name == quarn::JOURNAL_NAME;
}

// Runs a shell command, quietly; whether it succeeded.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// An exFAT volume in an image file, mounted through FUSE on a loop device while it lives; nothing
// where the machine does not allow it.
class ExfatVolume {
public:
    static std::optional<ExfatVolume> make(const fs::path& image, const fs::path& mount_point) {
        if (::geteuid() != 0 || !fs::exists("/dev/fuse")) return std::nullopt;
        fs::create_directories(mount_point);
        if (!run("truncate -s 256M '" + image.string() + "'") || !run("mkfs.exfat '" + image.string() + "'"))
            return std::nullopt;
        ExfatVolume volume(image, mount_point);
        if (!volume.mount()) return std::nullopt;
        return volume;
    }
    ExfatVolume(ExfatVolume&& other) noexcept
        : image_(std::move(other.image_)), mount_point_(std::move(other.mount_point_)), device_(std::exchange(other.device_, {})) {}
    ~ExfatVolume() { unmount(); }

    // Unplugged and plugged back.
    bool mount_again() { return unmount() && mount(); }

private:
    ExfatVolume(fs::path image, fs::path mount_point) : image_(std::move(image)), mount_point_(std::move(mount_point)) {}

    bool mount() {
        const fs::path device_file = image_.string() + ".device";
        if (std::system(("losetup -f --show '" + image_.string() + "' > '" + device_file.string() + "' 2>/dev/null")
                            .c_str()) != 0)
            return false;
        device_ = text_of(device_file);
        while (!device_.empty() && device_.back() == '\n') device_.pop_back();
        return !device_.empty() && run("mount.exfat-fuse '" + device_ + "' '" + mount_point_.string() + "'");
    }
    bool unmount() {
        if (device_.empty()) return true;
        const bool unmounted = run("umount '" + mount_point_.string() + "'");
        run("losetup -d '" + std::exchange(device_, {}) + "'");
        return unmounted;
    }

    fs::path image_, mount_point_;
    std::string device_;
};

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
        posix_spawn_file_actions_addopen(&actions, 2, (rows_file_ + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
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
    // What it said on standard error.
    std::string said() const { return text_of(rows_file_ + ".err"); }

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

    // A fresh output folder holding the older export with the user's files, or nothing; below
    // `root` when given.
    fs::path output(const std::string& name, bool from_older, const std::optional<fs::path>& root = {}) {
        const fs::path folder = root ? *root / name : game_.path() / name;
        fs::create_directories(folder);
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

    // Kills an export into fresh folders at every `stride`-th change, from an older export and
    // from an empty folder, each followed by `next` on the killed folder, which must leave it as a
    // clean export does. `faults` go to both exports.
    void sweep_kills(const std::string& name, int stride, const std::map<std::string, std::string>& faults,
                     const std::function<fs::path(const fs::path& killed)>& before_next,
                     const std::optional<fs::path>& root = {}) {
        for (const bool from_older : {true, false}) {
            int kills = 0;
            for (int kill_at = 1 + (from_older ? 0 : stride / 2); kill_at <= changes_; kill_at += stride) {
                SCOPED_TRACE(testing::Message() << name << (from_older ? ", from an older export" : ", from an empty folder")
                                                << ", killed at change " << kill_at << " of " << changes_);
                const auto folder =
                    output(name + (from_older ? " older " : " empty ") + std::to_string(kill_at), from_older, root);
                auto killing = faults;
                killing["FILE_FAULTS_KILL_AT"] = std::to_string(kill_at);
                Export first(archive_, folder, killing);
                const int status = first.wait();
                ASSERT_TRUE(killed(status) || exited_well(status)) << status;
                expect_whole(folder);
                const auto next_folder = before_next(folder);
                Export next(archive_, next_folder, faults);
                ASSERT_TRUE(exited_well(next.wait()));
                expect_clean(next_folder, next.rows(), from_older);
                if (exited_well(status)) break;  // an export from an older one makes fewer folders
                ++kills;
            }
            EXPECT_GT(kills, 0);
        }
    }

    // `rounds` rounds of two exports at once into fresh folders, from an older export and from a
    // killed one, one of the two held up nowhere, at its first lock or at its first open; every
    // folder must end as a clean export leaves it.
    void exports_at_once(const std::string& name, int rounds, const std::optional<fs::path>& root = {}) {
        const std::map<std::string, std::string> held_up[] = {
            {},
            {{"FILE_FAULTS_DELAY_LOCK_MS", "100"}},
            {{"FILE_FAULTS_DELAY_OPEN_MS", "100"}},
        };
        for (int round = 0; round < rounds; ++round) {
            for (const bool from_older : {true, false}) {
                for (std::size_t delay = 0; delay < std::size(held_up); ++delay) {
                    SCOPED_TRACE(testing::Message()
                                 << name << ", round " << round
                                 << (from_older ? ", from an older export" : ", from a killed one") << ", held up "
                                 << (delay == 0   ? "nowhere"
                                     : delay == 1 ? "at its first lock"
                                                  : "at its first open"));
                    const auto folder = output(name + " " + std::to_string(round) + " " + std::to_string(from_older) +
                                                   std::to_string(delay),
                                               from_older, root);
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
                    SCOPED_TRACE(testing::Message() << "what the two said:\n" << first.said() << second.said());
                    expect_clean(folder, first.rows(), from_older);
                    EXPECT_EQ(second.rows(), rows_);
                }
            }
        }
    }

    int stride() const { return setting("EXPORT_SWEEP_STRIDE", std::max(1, changes_ / 6)); }

    fixtures::GameFolder game_;
    fs::path archive_;
    std::string rows_;
    Tree clean_, older_;
    int changes_ = 0;
};

TEST_F(ExportProcesses, AnExportKilledAtAnyChangeIsMadeCleanByTheNext) {
    const auto same_folder = [](const fs::path& killed) { return killed; };
    sweep_kills("links", stride(), {}, same_folder);
    // FAT and exFAT: the older file of a pair is kept as a copy.
    sweep_kills("no links", stride(), {{"FILE_FAULTS_NO_LINKS", "1"}}, same_folder);
}

TEST_F(ExportProcesses, AKilledExportCopiedElsewhereIsMadeCleanByTheNextThere) {
    // A copy keeps names and sizes, where inode numbers change: as a new mount does.
    sweep_kills("copied", stride() * 2, {}, [](const fs::path& killed) {
        const fs::path copy = killed.string() + " copy";
        fs::copy(killed, copy, fs::copy_options::recursive);
        fs::remove_all(killed);
        return copy;
    });
}

TEST_F(ExportProcesses, OnExfatKilledExportsAndANewMountEndClean) {
    auto volume = ExfatVolume::make(game_.path() / "exfat.img", game_.path() / "exfat");
    if (!volume) GTEST_SKIP() << "this machine cannot mount an exFAT volume here";
    const fs::path root = game_.path() / "exfat";
    sweep_kills("exfat", stride() * 2, {}, [](const fs::path& killed) { return killed; }, root);
    sweep_kills("exfat, mounted again", stride() * 3, {}, [&](const fs::path& killed) {
        EXPECT_TRUE(volume->mount_again());
        return killed;
    }, root);
    exports_at_once("exfat, twice", 1, root);
}

TEST_F(ExportProcesses, WithoutFileLocksAnExportEndsCleanAndSaysSo) {
    // As on a network folder without a lock service: nothing is settled or removed that needs a
    // lock, and every file is still written whole.
    const auto folder = output("no locks", true);
    Export first(archive_, folder, {{"FILE_FAULTS_NO_LOCKS", "1"}});
    ASSERT_TRUE(exited_well(first.wait()));
    expect_clean(folder, first.rows(), true);
    EXPECT_NE(first.said().find("gives no file locks"), std::string::npos) << first.said();
}

TEST_F(ExportProcesses, TwoExportsAtOnceIntoOneFolderEndAsOne) {
    exports_at_once("twice", setting("EXPORT_SWEEP_ROUNDS", 1));
}

}  // namespace
}  // namespace ombrel
