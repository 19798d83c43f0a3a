// What writers killed, paused or failing at any step leave in a folder, and what the next export
// into it makes of that: every pair ends whole (both older or both new files), no hidden file of
// ours stays, and nothing that is not provably ours is renamed or removed. Writers run in child
// processes, stopped at a chosen step by the file-step hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/folder_journal.hpp"
#include "quarn-utils/hidden_names.hpp"
#include "quarn-utils/journal_records.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/tests/fixtures/child_process.hpp"
#include "quarn-utils/tests/fixtures/folder_state.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using State = std::map<std::string, std::string>;

constexpr std::string_view MAIN = "model.ma";
constexpr std::string_view COMPANION = "model_BIND.mel";

// Writes the scene and bind script of `tag` as one pair into `folder`.
IoResult<void> write_pair(const fs::path& folder, const std::string& tag) {
    auto main = OutputFile::create(folder / MAIN);
    if (!main) return std::unexpected(main.error());
    auto companion = OutputFile::create(folder / COMPANION);
    if (!companion) return std::unexpected(companion.error());
    if (auto written = main->write("scene " + tag); !written) return written;
    if (auto written = companion->write("script " + tag); !written) return written;
    return commit_together(*main, *companion);
}

// What the next export into the folder does first: a file of its own, in a new round.
void export_into(const fs::path& folder) {
    clean_up_folders_again();
    auto next = OutputFile::create(folder / "next.png");
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->write("next"));
    ASSERT_TRUE(next->commit());
}

// Raises SIGKILL before the `step`-th file step (counted from 1) while it lives.
struct KillAtStep {
    explicit KillAtStep(int step)
        : hook([this, step](FileStep, const fs::path&) {
              if (++taken == step) ::raise(SIGKILL);
          }) {}
    int taken = 0;
    ScopedFileStepHook hook;
};

// The steps `work` takes, as the hook sees them.
std::vector<std::pair<FileStep, fs::path>> steps_of(const std::function<void()>& work) {
    std::vector<std::pair<FileStep, fs::path>> steps;
    const ScopedFileStepHook record([&](FileStep step, const fs::path& path) { steps.emplace_back(step, path); });
    work();
    return steps;
}

// Where the `n`-th step of the kind is among `steps`, counted from 1 (0: nowhere).
int nth_step(const std::vector<std::pair<FileStep, fs::path>>& steps, FileStep kind, int n) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].first == kind && --n == 0) return int(i) + 1;
    }
    return 0;
}

// A child that writes the pair `tag` into `folder` and is killed at its `step`-th file step
// (never, for 0); gives its wait status.
int pair_killed_at(const fs::path& folder, const std::string& tag, int step) {
    return status_of_child([&] {
        KillAtStep kill(step);
        if (!write_pair(folder, tag)) ::_exit(1);
    });
}

// The pair as both targets hold it: "<tag>" when the two match, else what each holds.
std::string pair_in(const fs::path& folder) {
    const auto scene = held(folder / MAIN), script = held(folder / COMPANION);
    if (scene.starts_with("scene ") && script.starts_with("script ") && scene.substr(6) == script.substr(7)) {
        return scene.substr(6);
    }
    return scene + " | " + script;
}

// Every name of `folder` that is ours and hidden.
std::vector<std::string> hidden_left(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& name : names_in(folder)) {
        if (parse_hidden_name(name)) found.push_back(name);
    }
    return found;
}

class PartialFiles : public ::testing::Test {
protected:
    // A fresh sub-folder holding the older pair "old", or nothing for an empty tag.
    fs::path folder_with(const std::string& name, const std::string& older) {
        const fs::path folder = folder_ / name;
        fs::create_directories(folder);
        if (!older.empty()) {
            place(folder / MAIN, "scene " + older);
            place(folder / COMPANION, "script " + older);
        }
        return folder;
    }

    // Where the `n`-th step of the kind comes in writing a pair over the older pair `older`.
    int pair_step(FileStep kind, int n, const std::string& older = "old") {
        const auto folder = folder_with("dry " + std::to_string(++dry_runs_), older);
        return nth_step(steps_of([&] { ASSERT_TRUE(write_pair(folder, "new")); }), kind, n);
    }

    TempFolder folder_;
    int dry_runs_ = 0;
};

TEST_F(PartialFiles, APairKilledAtAnyStepEndsWholeOnceTheNextExportHasRun) {
    for (const std::string older : {"old", ""}) {
        // The pair is decided once its record is in the journal.
        const int decided_after = pair_step(FileStep::Record, 1, older);
        ASSERT_GT(decided_after, 0);
        for (int step = 1;; ++step) {
            SCOPED_TRACE(testing::Message() << "older pair '" << older << "', killed at step " << step);
            const auto folder = folder_with(std::to_string(step) + older, older);
            const int status = pair_killed_at(folder, "new", step);
            ASSERT_TRUE(killed(status) || exited_well(status)) << status;
            for (const auto& [name, prefix] : {std::pair{MAIN, "scene "}, {COMPANION, "script "}}) {
                const auto now = held(folder / name);
                EXPECT_TRUE(now == prefix + std::string("new") || now == (older.empty() ? "<none>" : prefix + older))
                    << name << ": " << now;
            }

            export_into(folder);
            const bool decided = step > decided_after;
            EXPECT_EQ(pair_in(folder), decided ? "new" : older.empty() ? "<none> | <none>" : older);
            EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
            if (exited_well(status)) break;
        }
    }
}

TEST_F(PartialFiles, ACleanUpKilledAtAnyStepIsFinishedByTheNext) {
    // Writers killed with their pair decided: before any rename, and with the companion in place.
    for (const int writer_step : {pair_step(FileStep::Rename, 1), pair_step(FileStep::Rename, 2)}) {
        for (int cleaner_step = 1;; ++cleaner_step) {
            SCOPED_TRACE(testing::Message() << "writer killed at " << writer_step << ", clean-up at " << cleaner_step);
            const auto folder = folder_with(std::to_string(writer_step) + "_" + std::to_string(cleaner_step), "old");
            ASSERT_TRUE(killed(pair_killed_at(folder, "new", writer_step)));
            const int cleaner = status_of_child([&] {
                KillAtStep kill(cleaner_step);
                export_into(folder);
            });
            export_into(folder);
            EXPECT_EQ(pair_in(folder), "new");
            EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
            if (exited_well(cleaner)) break;
            ASSERT_TRUE(killed(cleaner));
        }
    }
}

TEST_F(PartialFiles, APairWhoseMainFileFailsToTakeItsPlaceEndsOldEvenWhenKilledWhileUndoing) {
    // A folder stands at the main target for its rename (the older scene set aside), and is gone
    // again before the next export: the pair ends as its writer's commit ended, the two files old
    // once the undo is recorded, and new when the writer died before it knew of the failure.
    const auto block_main = [](const fs::path& folder) {
        return [folder](FileStep step, const fs::path& path) {
            if (step != FileStep::Rename || path != folder / MAIN) return;
            fs::rename(path, folder / "aside");
            place(path, "<folder>");
        };
    };
    const auto unblock_main = [](const fs::path& folder) {
        fs::remove_all(folder / MAIN);
        fs::rename(folder / "aside", folder / MAIN);
    };
    int undo_recorded = 0;
    {
        const auto folder = folder_with("dry undo", "old");
        std::vector<FileStep> steps;
        const auto block = block_main(folder);
        const ScopedFileStepHook record([&](FileStep step, const fs::path& path) {
            block(step, path);
            steps.push_back(step);
        });
        ASSERT_FALSE(write_pair(folder, "new"));
        undo_recorded =
            int(std::find(std::find(steps.begin(), steps.end(), FileStep::Record) + 1, steps.end(), FileStep::Record) -
                steps.begin()) +
            1;
        ASSERT_LE(undo_recorded, int(steps.size()));
    }
    for (int step = pair_step(FileStep::Rename, 2);; ++step) {
        SCOPED_TRACE(testing::Message() << "killed at step " << step);
        const auto folder = folder_with("undo " + std::to_string(step), "old");
        const int status = status_of_child([&] {
            int taken = 0;
            const auto block = block_main(folder);
            const ScopedFileStepHook kill([&](FileStep step_taken, const fs::path& path) {
                block(step_taken, path);
                if (++taken == step) ::raise(SIGKILL);
            });
            ::_exit(write_pair(folder, "new") ? 1 : 0);  // it must fail
        });
        ASSERT_TRUE(killed(status) || exited_well(status)) << status;
        unblock_main(folder);
        export_into(folder);
        EXPECT_EQ(pair_in(folder), step > undo_recorded ? "old" : "new");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
        if (exited_well(status)) break;
    }
}

TEST_F(PartialFiles, OnlyFilesThatAJournalProvesOursAreTouched) {
    const fs::path folder = folder_with("mixed", "old");
    // A killed writer's pair, decided but not yet in place, beside files of the user's.
    const int first_rename = pair_step(FileStep::Rename, 1);
    ASSERT_TRUE(killed(pair_killed_at(folder, "new", first_rename)));
    const std::string salt = "0123456789abcdef", other = "fedcba9876543210";
    const State users = {
        {"notes.txt", "notes"},
        {"foo.obj", "foo"},
        {".notes.txt.1-1.ready", "ready of the user's"},
        {".foo.obj.abc-2.ready", "ready"},
        {".foo.obj.abc-1.partial", "partial"},
        {".x.obj.abc-1.partial", "partial"},
        {".model.ma.1f-3.ready", "an older program's"},
        // Our names, but no journal proves them ours.
        {".a.obj.ombrel-" + salt + "-1.partial", "no journal"},
        {".a.obj.ombrel-" + salt + "-2.kept", "no journal"},
        {".ombrel-" + salt + ".journal.bak", "ombrel-journal 1 " + salt + "\n"},
        {".ombrel-0123456789ABCDEF.journal", "ombrel-journal 1 0123456789ABCDEF\n"},
        {".ombrel-0123.journal", "ombrel-journal 1 0123\n"},
        // A journal that names another salt, and one not yet begun, with their look-alikes.
        {".ombrel-" + other + ".journal", "ombrel-journal 1 " + salt + "\n"},
        {".b.obj.ombrel-" + other + "-1.partial", "journal of another salt"},
        {".ombrel-1111111111111111.journal", ""},
        {".c.obj.ombrel-1111111111111111-1.partial", "journal not begun"},
        {".d.obj.ombrel-2222222222222222-1.partial", "<folder>"},
    };
    for (const auto& [name, what] : users) place(folder / name, what);
    fs::create_symlink("notes.txt", folder / (".e.obj.ombrel-2222222222222222-2.partial"));
    place(folder / ".ombrel-2222222222222222.journal", "ombrel-journal 1 2222222222222222\n");

    export_into(folder);
    auto after = state_of(folder);
    EXPECT_EQ(pair_in(folder), "new");
    for (const auto& [name, what] : users) EXPECT_EQ(after[name], what) << name;
    EXPECT_TRUE(fs::is_symlink(folder / ".e.obj.ombrel-2222222222222222-2.partial"));
    // Ours, now gone: the journal of the dead writer and the one that begins with its header.
    EXPECT_FALSE(fs::exists(folder / ".ombrel-2222222222222222.journal"));
    EXPECT_EQ(after.size(), users.size() + 4) << testing::PrintToString(after);  // the pair, next.png, the link
}

TEST_F(PartialFiles, APairIsFinishedOnlyWithTheFilesItsRecordNames) {
    // A decided pair whose partial file someone changed afterwards: nothing is renamed onto a
    // target unless the record names that very file, and the pair never ends mixed.
    const int first_rename = pair_step(FileStep::Rename, 1);
    for (const std::string_view changed : {COMPANION, MAIN}) {
        SCOPED_TRACE(changed);
        const auto folder = folder_with(std::string(changed), "old");
        ASSERT_TRUE(killed(pair_killed_at(folder, "new", first_rename)));
        fs::path partial;
        for (const auto& name : hidden_left(folder)) {
            if (name.starts_with("." + std::string(changed) + ".") && name.ends_with(".partial"))
                partial = folder / name;
        }
        ASSERT_FALSE(partial.empty());
        place(partial, "changed by someone else");
        export_into(folder);
        EXPECT_EQ(pair_in(folder), "old");
        EXPECT_EQ(held(partial), "changed by someone else");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{partial.filename().string()});
    }
}

TEST_F(PartialFiles, ACleanUpLeavesEveryFileOfALiveWriterAtEachOfItsSteps) {
    for (int pause_at = 1;; ++pause_at) {
        SCOPED_TRACE(testing::Message() << "paused at step " << pause_at);
        const auto folder = folder_with("live " + std::to_string(pause_at), "old");
        Signal paused, resume;
        Child writer([&] {
            int taken = 0;
            const ScopedFileStepHook pause([&](FileStep, const fs::path&) {
                if (++taken != pause_at) return;
                paused.give('p');
                if (resume.wait() == 0) ::_exit(2);
            });
            auto single = OutputFile::create(folder / "texture.png");
            if (!write_pair(folder, "new") || !single || !single->write("png") || !single->commit()) ::_exit(1);
            if (taken < pause_at) paused.give('d');
        });
        const char got = paused.wait();
        ASSERT_TRUE(got == 'p' || got == 'd') << int(got);
        if (got == 'p') {
            export_into(folder);
            resume.give();
        }
        EXPECT_TRUE(exited_well(writer.wait()));
        EXPECT_EQ(pair_in(folder), "new");
        EXPECT_EQ(state_of(folder).at("texture.png"), "png");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
        if (got == 'd') break;
    }
}

TEST_F(PartialFiles, TwoCleanUpsAtOnceFinishAPairOnce) {
    const int first_rename = pair_step(FileStep::Rename, 1);
    // The first clean-up stops before its first and before its second rename.
    for (const int pause_at_rename : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "first clean-up paused at rename " << pause_at_rename);
        const auto folder = folder_with("twice " + std::to_string(pause_at_rename), "old");
        ASSERT_TRUE(killed(pair_killed_at(folder, "new", first_rename)));
        Signal paused, resume;
        Child first([&] {
            int renames = 0;
            const ScopedFileStepHook pause([&](FileStep step, const fs::path&) {
                if (step != FileStep::Rename || ++renames != pause_at_rename) return;
                paused.give();
                if (resume.wait() == 0) ::_exit(2);
            });
            clean_up_folders_again();
            if (!FolderHold::take(folder)) ::_exit(1);
        });
        ASSERT_EQ(paused.wait(), '!');
        export_into(folder);
        EXPECT_EQ(held(folder / MAIN), "scene old") << "the second clean-up passed the pair over";
        resume.give();
        EXPECT_TRUE(exited_well(first.wait()));
        EXPECT_EQ(pair_in(folder), "new");
        export_into(folder);
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(PartialFiles, ACleanUpWaitsForACommitOfTheSamePair) {
    // A dead writer's decided pair "dead" (killed before its first or its second rename), and a
    // live writer of "live" stopped between its renames: the clean-up must neither put "dead" in
    // place half-way through the live commit nor put the rest of "dead" beside "live" after it.
    for (const int dead_step : {pair_step(FileStep::Rename, 1), pair_step(FileStep::Rename, 2)}) {
        SCOPED_TRACE(testing::Message() << "dead writer killed at step " << dead_step);
        const auto folder = folder_with("race " + std::to_string(dead_step), "old");
        export_into(folder);  // so the live writer finds the folder cleaned in its round
        ASSERT_TRUE(killed(pair_killed_at(folder, "dead", dead_step)));
        Signal paused, resume;
        Child live([&] {
            int renames = 0;
            const ScopedFileStepHook pause([&](FileStep step, const fs::path&) {
                if (step != FileStep::Rename || ++renames != 2) return;
                paused.give();
                if (resume.wait() == 0) ::_exit(2);
            });
            if (!write_pair(folder, "live")) ::_exit(1);
        });
        ASSERT_EQ(paused.wait(), '!');
        std::thread clean_up([&] { export_into(folder); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        resume.give();
        clean_up.join();
        EXPECT_TRUE(exited_well(live.wait()));
        const auto pair = pair_in(folder);
        EXPECT_TRUE(pair == "dead" || pair == "live") << pair;
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(PartialFiles, ALeftoverFoundInAFolderAlreadyCleanedIsHandledInTheNextRound) {
    const int first_rename = pair_step(FileStep::Rename, 1);
    const auto folder = folder_with("later", "old");
    export_into(folder);
    ASSERT_TRUE(killed(pair_killed_at(folder, "new", first_rename)));
    // This round cleaned the folder before the writer died: its leftover waits for the next.
    {
        auto same_round = OutputFile::create(folder / "same.png");
        ASSERT_TRUE(same_round && same_round->commit());
    }
    EXPECT_EQ(pair_in(folder), "old");
    export_into(folder);
    EXPECT_EQ(pair_in(folder), "new");
    EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
}

TEST(HiddenNames, OnlyOurFormsAreRead) {
    const std::string salt = "0123456789abcdef";
    const std::string target = "model.obj";
    const auto partial = hidden_name(target, salt, 0x2a, HiddenKind::Partial);
    const auto kept = hidden_name(target, salt, 7, HiddenKind::Kept);
    EXPECT_EQ(partial, ".model.obj.ombrel-0123456789abcdef-2a.partial");
    EXPECT_EQ(kept, ".model.obj.ombrel-0123456789abcdef-7.kept");
    EXPECT_EQ(journal_name(salt), ".ombrel-0123456789abcdef.journal");
    for (const auto& [name, kind] : {std::pair{partial, HiddenKind::Partial},
                                     {kept, HiddenKind::Kept},
                                     {journal_name(salt), HiddenKind::Journal}}) {
        const auto parsed = parse_hidden_name(name);
        ASSERT_TRUE(parsed) << name;
        EXPECT_EQ(parsed->kind, kind);
        EXPECT_EQ(parsed->salt, salt);
    }
    for (const std::string name :
         {".model.obj.1f-2.partial", ".model.obj.1f-3.ready", ".model.obj.ombrel-0123456789abcde-1.partial",
          ".model.obj.ombrel-0123456789abcdeF-1.partial", ".model.obj.ombrel-0123456789abcdef-.partial",
          ".model.obj.ombrel-0123456789abcdef-1.partial.bak", "model.obj.ombrel-0123456789abcdef-1.partial",
          ".ombrel-0123456789abcdef-1.partial", ".ombrel-0123456789abcdef.journal.old",
          "ombrel-0123456789abcdef.journal", ".ombrel-0123456789abcdef0.journal",
          ".model.obj.ombrel-0123456789abcdef-11111111111111111.kept"}) {
        EXPECT_FALSE(parse_hidden_name(name)) << name;
    }
    // A long target's name is cut, never inside a character.
    const std::string long_target = std::string(95, 'a') + "\xc3\xa9" + std::string(200, 'b');
    const auto cut = hidden_name(long_target, salt, 1, HiddenKind::Partial);
    EXPECT_EQ(cut, "." + std::string(95, 'a') + ".ombrel-0123456789abcdef-1.partial");
}

TEST(JournalRecords, RecordsReadBackAndARecordCutShortIsNeverRead) {
    const std::string salt = "0123456789abcdef";
    PairRecord kept;
    kept.main = {"odd name %\n .obj", 0x10, {11, 22, 33}};
    kept.companion = {"odd name %\n .mtl", 0x11, {44, 55, -66}};
    kept.before = CompanionBefore::Kept;
    kept.kept_serial = 0x12;
    kept.kept = {77, 88, 99};
    PairRecord absent = kept;
    absent.before = CompanionBefore::Absent;
    absent.kept_serial = 0;
    absent.kept = {};
    PairRecord lost = absent;
    lost.before = CompanionBefore::Lost;

    const std::string header = journal_header(salt);
    const std::string text = header + pair_line(kept) + pair_line(absent) + undo_line(0x10) + pair_line(lost);
    const auto read = read_journal(text, salt);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pairs, (std::vector<PairRecord>{kept, absent, lost}));
    EXPECT_EQ(read->undone, (std::set<std::uint64_t>{0x10}));
    EXPECT_FALSE(read_journal(text, "fedcba9876543210"));
    EXPECT_FALSE(read_journal(header.substr(0, header.size() - 1), salt));

    // Cut anywhere, the record is either read whole or not at all, and the next one still is.
    const std::string record = pair_line(kept);
    for (std::size_t cut = 0; cut < record.size(); ++cut) {
        const auto partly = read_journal(header + record.substr(0, cut) + undo_line(5), salt);
        ASSERT_TRUE(partly);
        EXPECT_TRUE(partly->pairs.empty() || (cut + 1 == record.size() && partly->pairs.size() == 1)) << cut;
        EXPECT_EQ(partly->undone, (std::set<std::uint64_t>{5})) << cut;
    }
    // A record with one byte changed is passed over.
    std::string spoilt = record;
    spoilt[10] ^= 1;
    EXPECT_TRUE(read_journal(header + spoilt, salt)->pairs.empty());

    // A record naming a target outside the folder is passed over, whatever its checksum says.
    for (const std::string& target : std::vector<std::string>{"../notes.txt", "/tmp/notes.txt", "sub/notes.txt", ".",
                                                              "..", std::string("a\0b", 3)}) {
        PairRecord outside = absent;
        outside.companion.target = target;
        EXPECT_TRUE(read_journal(header + pair_line(outside), salt)->pairs.empty()) << target;
    }
}

}  // namespace
}  // namespace quarn
