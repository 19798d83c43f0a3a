// What writers killed, paused or failing at any step leave in a folder, and what the next export
// into it makes of that: every pair ends whole (both older or both new files), no hidden file of
// ours stays, a finished pair is never taken back nor replaced by an older one, and nothing whose
// name is not ours is renamed or removed; with and without hard links. Writers run in child
// processes, stopped at a chosen step by the file-step hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "quarn-utils/file_lock.hpp"
#include "quarn-utils/file_steps.hpp"
#include "quarn-utils/folder_clean_up.hpp"
#include "quarn-utils/hidden_names.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/pair_record.hpp"
#include "quarn-utils/tests/fixtures/child_process.hpp"
#include "quarn-utils/tests/fixtures/folder_state.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using State = std::map<std::string, std::string>;
using namespace std::chrono_literals;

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

// How a file system without hard links (FAT, exFAT) answers a link.
std::error_code without_links(FileStep step) {
    return step == FileStep::Link ? std::make_error_code(std::errc::operation_not_permitted) : std::error_code();
}

// Raises SIGKILL before the `step`-th file step (counted from 1) while it lives; links fail
// unless `links`.
struct KillAtStep {
    KillAtStep(int step, bool links)
        : hook([this, step, links](FileStep kind, const fs::path&) {
              if (++taken == step) ::raise(SIGKILL);
              return links ? std::error_code() : without_links(kind);
          }) {}
    int taken = 0;
    ScopedFileStepHook hook;
};

// The steps `work` takes, as the hook sees them; links fail unless `links`.
std::vector<std::pair<FileStep, fs::path>> steps_of(const std::function<void()>& work, bool links = true) {
    std::vector<std::pair<FileStep, fs::path>> steps;
    const ScopedFileStepHook record([&](FileStep step, const fs::path& path) {
        steps.emplace_back(step, path);
        return links ? std::error_code() : without_links(step);
    });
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
int pair_killed_at(const fs::path& folder, const std::string& tag, int step, bool links = true) {
    return status_of_child([&] {
        KillAtStep kill(step, links);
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
        if (hidden_kind(name) || name == JOURNAL_NAME) found.push_back(name);
    }
    return found;
}

// Runs `work` on a thread of its own, and gives `resume` a moment to let a paused writer on
// before the thread is joined: a clean-up waits for the journal a paused commit holds.
void beside(const std::function<void()>& work, const Signal& resume) {
    std::thread thread(work);
    std::this_thread::sleep_for(200ms);
    resume.give();
    thread.join();
}

class FolderJournals : public ::testing::Test {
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
    int pair_step(FileStep kind, int n, const std::string& older = "old", bool links = true) {
        const auto folder = folder_with("dry " + std::to_string(++dry_runs_), older);
        return nth_step(steps_of([&] { ASSERT_TRUE(write_pair(folder, "new")); }, links), kind, n);
    }

    TempFolder folder_;
    int dry_runs_ = 0;
};

TEST_F(FolderJournals, APairKilledAtAnyStepEndsWholeOnceTheNextExportHasRun) {
    for (const bool links : {true, false}) {
        for (const std::string older : {"old", ""}) {
            // The pair is decided once its record is in the journal.
            const int decided_after = pair_step(FileStep::Record, 1, older, links);
            ASSERT_GT(decided_after, 0);
            for (int step = 1;; ++step) {
                SCOPED_TRACE(testing::Message() << (links ? "with" : "without") << " hard links, older pair '"
                                                << older << "', killed at step " << step);
                const auto folder = folder_with(std::to_string(links) + std::to_string(step) + older, older);
                const int status = pair_killed_at(folder, "new", step, links);
                ASSERT_TRUE(killed(status) || exited_well(status)) << status;
                for (const auto& [name, prefix] : {std::pair{MAIN, "scene "}, {COMPANION, "script "}}) {
                    const auto now = held(folder / name);
                    EXPECT_TRUE(now == prefix + std::string("new") ||
                                now == (older.empty() ? "<none>" : prefix + older))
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
}

TEST_F(FolderJournals, ACleanUpKilledAtAnyStepIsFinishedByTheNext) {
    // Writers killed with their pair decided: before any rename, and with the companion in place.
    for (const int writer_step : {pair_step(FileStep::Rename, 1), pair_step(FileStep::Rename, 2)}) {
        for (int cleaner_step = 1;; ++cleaner_step) {
            SCOPED_TRACE(testing::Message() << "writer killed at " << writer_step << ", clean-up at " << cleaner_step);
            const auto folder = folder_with(std::to_string(writer_step) + "_" + std::to_string(cleaner_step), "old");
            ASSERT_TRUE(killed(pair_killed_at(folder, "new", writer_step)));
            const int cleaner = status_of_child([&] {
                KillAtStep kill(cleaner_step, true);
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

TEST_F(FolderJournals, APairWhoseMainFileFailsToTakeItsPlaceEndsOldEvenWhenKilledWhileTakingItBack) {
    // The main file's rename fails once: the pair ends as its writer's commit ended, old once the
    // turn back is recorded, and new when the writer died before (the next export finishes it).
    for (const bool links : {true, false}) {
        const auto failing = [links](const fs::path& folder) {
            return [folder, links, failed = false](FileStep step, const fs::path& path) mutable {
                if (step == FileStep::Rename && path == folder / MAIN && !failed) {
                    failed = true;
                    return std::make_error_code(std::errc::permission_denied);
                }
                return links ? std::error_code() : without_links(step);
            };
        };
        int back_recorded = 0;
        {
            const auto folder = folder_with("dry back " + std::to_string(links), "old");
            std::vector<FileStep> steps;
            auto fail = failing(folder);
            const ScopedFileStepHook record([&](FileStep step, const fs::path& path) {
                steps.push_back(step);
                return fail(step, path);
            });
            const auto result = write_pair(folder, "new");
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, "cannot write " + (folder / MAIN).string() + ": Permission denied");
            EXPECT_EQ(pair_in(folder), "old");
            EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
            // The second record: the turn back.
            const auto first = std::find(steps.begin(), steps.end(), FileStep::Record);
            back_recorded = int(std::find(first + 1, steps.end(), FileStep::Record) - steps.begin()) + 1;
            ASSERT_LE(back_recorded, int(steps.size()));
        }
        for (int step = pair_step(FileStep::Rename, 2, "old", links);; ++step) {
            SCOPED_TRACE(testing::Message() << (links ? "with" : "without") << " hard links, killed at step " << step);
            const auto folder = folder_with("back " + std::to_string(links) + std::to_string(step), "old");
            const int status = status_of_child([&] {
                int taken = 0;
                auto fail = failing(folder);
                const ScopedFileStepHook kill([&](FileStep step_taken, const fs::path& path) {
                    if (++taken == step) ::raise(SIGKILL);
                    return fail(step_taken, path);
                });
                ::_exit(write_pair(folder, "new") ? 1 : 0);  // it must fail
            });
            ASSERT_TRUE(killed(status) || exited_well(status)) << status;
            export_into(folder);
            EXPECT_EQ(pair_in(folder), step > back_recorded ? "old" : "new");
            EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
            if (exited_well(status)) break;
        }
    }
}

TEST_F(FolderJournals, OnlyOurHiddenFilesAreTouched) {
    const fs::path folder = folder_with("mixed", "old");
    // A killed writer's pair, decided but not yet in place, beside files of the user's and
    // leftovers of earlier versions of ombrel, which are left alone.
    const int first_rename = pair_step(FileStep::Rename, 1);
    ASSERT_TRUE(killed(pair_killed_at(folder, "new", first_rename)));
    const std::string salt = "0123456789abcdef";
    const State users = {
        {"notes.txt", "notes"},
        {"foo.obj", "foo"},
        {".notes.txt.1-1.ready", "ready of the user's"},
        {".foo.obj.abc-1.partial", "partial"},
        {".model.ma.1f-3.ready", "an older program's"},
        {".a.obj.ombrel-" + salt + "-1.partial", "an earlier version's"},
        {".a.obj.ombrel-" + salt + "-2.kept", "an earlier version's"},
        {".ombrel-" + salt + ".journal", "ombrel-journal 1 " + salt + "\n"},
        {".a.obj.ombrel-0123456789ABCDEF-1.new", "not our salt"},
        {".a.obj.ombrel-0123-1.new", "not our salt"},
        {".a.obj.ombrel-" + salt + "-1.new.bak", "not our name"},
        {"a.obj.ombrel-" + salt + "-1.old", "not hidden"},
        {".ombrel.journal.bak", "not our journal"},
        {".d.obj.ombrel-" + salt + "-3.new", "<folder>"},
    };
    for (const auto& [name, what] : users) place(folder / name, what);
    fs::create_symlink("notes.txt", folder / (".e.obj.ombrel-" + salt + "-2.new"));
    // Ours, and dead: a new file of a killed writer and an older file it kept.
    place(folder / (".b.obj.ombrel-" + salt + "-4.new"), "dead");
    place(folder / (".b.mtl.ombrel-" + salt + "-5.old"), "dead");

    export_into(folder);
    auto after = state_of(folder);
    EXPECT_EQ(pair_in(folder), "new");
    for (const auto& [name, what] : users) EXPECT_EQ(after[name], what) << name;
    EXPECT_TRUE(fs::is_symlink(folder / (".e.obj.ombrel-" + salt + "-2.new")));
    EXPECT_EQ(hidden_left(folder), (std::vector<std::string>{".d.obj.ombrel-" + salt + "-3.new",
                                                             ".e.obj.ombrel-" + salt + "-2.new"}));
    EXPECT_EQ(after.size(), users.size() + 4) << testing::PrintToString(after);  // the pair, next.png, the link
}

TEST_F(FolderJournals, APairIsPutInPlaceOnlyWithTheFilesItsRecordNames) {
    // A decided pair whose new file someone changed afterwards: nothing but the file the record
    // names is renamed onto a target, and the pair never ends mixed.
    const int first_rename = pair_step(FileStep::Rename, 1);
    for (const std::string_view changed : {COMPANION, MAIN}) {
        SCOPED_TRACE(changed);
        const auto folder = folder_with(std::string(changed), "old");
        ASSERT_TRUE(killed(pair_killed_at(folder, "new", first_rename)));
        fs::path hidden;
        for (const auto& name : hidden_left(folder)) {
            if (name.starts_with("." + std::string(changed) + ".") && name.ends_with(".new")) hidden = folder / name;
        }
        ASSERT_FALSE(hidden.empty());
        place(hidden, "changed by someone else");
        export_into(folder);
        EXPECT_EQ(pair_in(folder), "old");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(FolderJournals, AFinishedPairIsNeverTakenBack) {
    // Killed once both files are in place but before its record is cleared: the user then edits
    // or removes the main file, and the next export leaves the user's change and the companion.
    const int cleared = pair_step(FileStep::Record, 2);
    for (const std::string edit : {"scene edited by the user", "<none>"}) {
        SCOPED_TRACE(edit);
        const auto folder = folder_with("finished " + std::to_string(edit.size()), "old");
        ASSERT_TRUE(killed(pair_killed_at(folder, "new", cleared)));
        ASSERT_EQ(pair_in(folder), "new");
        fs::remove(folder / MAIN);
        place(folder / MAIN, edit);
        export_into(folder);
        EXPECT_EQ(held(folder / MAIN), edit);
        EXPECT_EQ(held(folder / COMPANION), "script new");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(FolderJournals, ADeadPairIsSettledBeforeALaterPairOfItsTargets) {
    // Within one round, so no clean-up runs: the later writer's commit settles the dead pair
    // first, and the dead pair never replaces the later one.
    for (const int dead_step : {pair_step(FileStep::Rename, 1), pair_step(FileStep::Rename, 2)}) {
        SCOPED_TRACE(testing::Message() << "dead writer killed at step " << dead_step);
        const auto folder = folder_with("later " + std::to_string(dead_step), "old");
        export_into(folder);
        ASSERT_TRUE(killed(pair_killed_at(folder, "dead", dead_step)));
        ASSERT_TRUE(write_pair(folder, "later"));
        EXPECT_EQ(pair_in(folder), "later");
        export_into(folder);
        EXPECT_EQ(pair_in(folder), "later");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(FolderJournals, ACleanUpLeavesEveryFileOfALiveWriterAtEachOfItsSteps) {
    for (int pause_at = 1;; ++pause_at) {
        SCOPED_TRACE(testing::Message() << "paused at step " << pause_at);
        const auto folder = folder_with("live " + std::to_string(pause_at), "old");
        Signal paused, resume;
        Child writer([&] {
            int taken = 0;
            const ScopedFileStepHook pause([&](FileStep, const fs::path&) {
                if (++taken == pause_at) {
                    paused.give('p');
                    if (resume.wait() == 0) ::_exit(2);
                }
                return std::error_code();
            });
            auto single = OutputFile::create(folder / "texture.png");
            if (!write_pair(folder, "new") || !single || !single->write("png") || !single->commit()) ::_exit(1);
            if (taken < pause_at) paused.give('d');
        });
        const char got = paused.wait();
        ASSERT_TRUE(got == 'p' || got == 'd') << int(got);
        if (got == 'p') beside([&] { export_into(folder); }, resume);
        EXPECT_TRUE(exited_well(writer.wait()));
        EXPECT_EQ(pair_in(folder), "new");
        EXPECT_EQ(state_of(folder).at("texture.png"), "png");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
        if (got == 'd') break;
    }
}

TEST_F(FolderJournals, TwoCleanUpsAtOnceSettleAPairOnce) {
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
                if (step == FileStep::Rename && ++renames == pause_at_rename) {
                    paused.give();
                    if (resume.wait() == 0) ::_exit(2);
                }
                return std::error_code();
            });
            clean_up_once(folder);
        });
        ASSERT_EQ(paused.wait(), '!');
        const auto while_paused = state_of(folder);
        std::thread second([&] { export_into(folder); });
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(state_of(folder), while_paused) << "the second clean-up waits for the first";
        resume.give();
        second.join();
        EXPECT_TRUE(exited_well(first.wait()));
        EXPECT_EQ(pair_in(folder), "new");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(FolderJournals, ACleanUpWaitsForACommitOfTheSamePair) {
    // A dead writer's decided pair "dead" (killed before its first or its second rename), and a
    // live writer of "live" stopped between its renames, in another process and in this one: the
    // clean-up neither puts "dead" in place half-way through the live commit nor puts the rest of
    // "dead" beside "live" after it, and nothing waits for ever.
    for (const bool same_process : {false, true}) {
        for (const int dead_step : {pair_step(FileStep::Rename, 1), pair_step(FileStep::Rename, 2)}) {
            SCOPED_TRACE(testing::Message() << (same_process ? "a thread" : "a process") << ", dead writer killed at step "
                                            << dead_step);
            const auto folder =
                folder_with("race " + std::to_string(same_process) + std::to_string(dead_step), "old");
            export_into(folder);  // so the live writer finds the folder cleaned in its round
            ASSERT_TRUE(killed(pair_killed_at(folder, "dead", dead_step)));
            const int status = status_of_child([&] {
                Signal paused, resume;
                const auto live_writer = [&] {
                    int renames = 0;
                    const ScopedFileStepHook pause([&](FileStep step, const fs::path&) {
                        if (step == FileStep::Rename && ++renames == 2) {
                            paused.give();
                            if (resume.wait() == 0) ::_exit(2);
                        }
                        return std::error_code();
                    });
                    if (!write_pair(folder, "live")) ::_exit(1);
                };
                std::optional<Child> other;
                std::optional<std::thread> thread;
                if (same_process) {
                    thread.emplace(live_writer);
                } else {
                    other.emplace(live_writer);
                }
                if (paused.wait() != '!') ::_exit(3);
                beside([&] { export_into(folder); }, resume);
                if (thread) thread->join();
                if (other && !exited_well(other->wait())) ::_exit(4);
            });
            EXPECT_TRUE(exited_well(status)) << status;
            const auto pair = pair_in(folder);
            EXPECT_TRUE(pair == "dead" || pair == "live") << pair;
            EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
        }
    }
}

TEST_F(FolderJournals, ALeftoverFoundInAFolderAlreadyCleanedIsHandledInTheNextRound) {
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

TEST_F(FolderJournals, WithoutFileLocksNothingOfAnotherWriterIsTouchedAndPairsStayWhole) {
    // A writer killed with its pair decided, in a folder that then gives no locks (as a network
    // folder without a lock service): no one can tell it is dead, so its files stay.
    const int first_rename = pair_step(FileStep::Rename, 1);
    const auto folder = folder_with("no locks", "old");
    ASSERT_TRUE(killed(pair_killed_at(folder, "dead", first_rename)));
    const auto dead_left = hidden_left(folder);
    ASSERT_FALSE(dead_left.empty());
    {
        const ScopedLockRefusal no_locks;
        testing::internal::CaptureStderr();
        export_into(folder);
        // Pairs of two threads at once still end whole, one after the other.
        const auto other = folder_with("no locks, two writers", "old");
        std::thread first([&] { EXPECT_TRUE(write_pair(other, "first")); });
        std::thread second([&] { EXPECT_TRUE(write_pair(other, "second")); });
        first.join();
        second.join();
        const auto said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(other.string() + " gives no file locks"), std::string::npos) << said;
        EXPECT_EQ(said.find(other.string(), said.find(other.string()) + 1), std::string::npos) << "said once";
        const auto pair = pair_in(other);
        EXPECT_TRUE(pair == "first" || pair == "second") << pair;
        EXPECT_EQ(hidden_left(other), std::vector<std::string>{});
        EXPECT_EQ(hidden_left(folder), dead_left);
        EXPECT_EQ(pair_in(folder), "old");
    }
    export_into(folder);
    EXPECT_EQ(pair_in(folder), "dead");
    EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
}

TEST(HiddenNames, OnlyOurFormsAreRead) {
    const std::string salt = "0123456789abcdef";
    const std::string target = "model.obj";
    const auto fresh = hidden_name(target, salt, 0x2a, HiddenKind::New);
    const auto old = hidden_name(target, salt, 7, HiddenKind::Old);
    EXPECT_EQ(fresh, ".model.obj.ombrel-0123456789abcdef-2a.new");
    EXPECT_EQ(old, ".model.obj.ombrel-0123456789abcdef-7.old");
    EXPECT_EQ(hidden_kind(fresh), HiddenKind::New);
    EXPECT_EQ(hidden_kind(old), HiddenKind::Old);
    EXPECT_EQ(process_salt().size(), SALT_DIGITS);
    EXPECT_EQ(hidden_kind(hidden_name(target, process_salt(), next_serial(), HiddenKind::New)), HiddenKind::New);
    for (const std::string name :
         {".model.obj.1f-2.partial", ".model.obj.1f-3.ready", ".model.obj.ombrel-0123456789abcdef-1.partial",
          ".model.obj.ombrel-0123456789abcdef-1.kept", ".model.obj.ombrel-0123456789abcde-1.new",
          ".model.obj.ombrel-0123456789abcdeF-1.new", ".model.obj.ombrel-0123456789abcdef-.new",
          ".model.obj.ombrel-0123456789abcdef-1.new.bak", "model.obj.ombrel-0123456789abcdef-1.new",
          ".ombrel-0123456789abcdef-1.new", ".ombrel-0123456789abcdef.journal", ".ombrel.journal",
          ".model.obj.ombrel-0123456789abcdef-11111111111111111.old"}) {
        EXPECT_FALSE(hidden_kind(name)) << name;
    }
    // A long target's name is cut, never inside a character.
    const std::string long_target = std::string(95, 'a') + "\xc3\xa9" + std::string(200, 'b');
    EXPECT_EQ(hidden_name(long_target, salt, 1, HiddenKind::New),
              "." + std::string(95, 'a') + ".ombrel-0123456789abcdef-1.new");
}

TEST(PairRecords, RecordsReadBackAndARecordCutShortIsNeverRead) {
    PairRecord kept;
    kept.salt = "0123456789abcdef";
    kept.main = {"odd name %\n .obj", 0x10, 1234};
    kept.companion = {"odd name %\n .mtl", 0x11, 0};
    kept.old_serial = 0x12;
    PairRecord absent = kept;
    absent.old_serial.reset();

    for (const auto& record : {kept, absent}) {
        EXPECT_EQ(read_pair_record(pair_line(record)), record);
        auto back = record;
        back.back = true;
        EXPECT_EQ(read_pair_record(pair_line(record) + std::string(back_line())), back);
    }
    // Cut anywhere, the record is either read whole or not at all, and so is the turn back.
    const std::string text = pair_line(kept) + std::string(back_line());
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        const auto partly = read_pair_record(text.substr(0, cut));
        const auto line_end = text.find('\n');
        EXPECT_EQ(partly.has_value(), cut > line_end) << cut;
        EXPECT_FALSE(partly && partly->back) << cut;
    }
    // A record with one byte changed is passed over.
    std::string spoilt = pair_line(kept);
    spoilt[20] ^= 1;
    EXPECT_FALSE(read_pair_record(spoilt));
    // A record naming a target outside the folder, or hidden files outside it through its salt, is
    // passed over, whatever its checksum says.
    PairRecord climbing = absent;
    climbing.salt = "../../../0123456";
    EXPECT_FALSE(read_pair_record(pair_line(climbing)));
    for (const std::string& target : std::vector<std::string>{"../notes.txt", "/tmp/notes.txt", "sub/notes.txt", ".",
                                                              "..", std::string("a\0b", 3)}) {
        PairRecord outside = absent;
        outside.companion.target = target;
        EXPECT_FALSE(read_pair_record(pair_line(outside))) << target;
    }
}

}  // namespace
}  // namespace quarn
