// What writers killed, paused or failing at any step leave in a folder, and what the next export
// into it makes of that: every pair ends whole (both older or both new files), no hidden file of
// ours stays, a finished pair is never taken back nor replaced by an older one, and nothing whose
// name is not ours is renamed or removed; with and without hard links. Writers run in child
// processes, stopped at a chosen step by the file-step hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
                SCOPED_TRACE(testing::Message() << (links ? "with" : "without") << " hard links, older pair '" << older
                                                << "', killed at step " << step);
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
    EXPECT_EQ(hidden_left(folder),
              (std::vector<std::string>{".d.obj.ombrel-" + salt + "-3.new", ".e.obj.ombrel-" + salt + "-2.new"}));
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

TEST_F(FolderJournals, ADeadPairIsSettledBeforeALaterWriteOfItsTargets) {
    // Within one round, so no clean-up runs: the later commit settles the dead pair first, and the
    // dead pair never lands over what was written later. A later pair, or a single file of a
    // pair's target (a Maya scene without bones, written without its bind script).
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> write_later;
        std::string_view scene, script;  // held in the end
    };
    const Case cases[] = {
        {"a pair", [](const fs::path& folder) { return write_pair(folder, "later").has_value(); }, "scene later",
         "script later"},
        {"a single file",
         [](const fs::path& folder) {
             auto scene = OutputFile::create(folder / MAIN);
             return scene && scene->write("scene alone") && scene->commit_after_pairs();
         },
         "scene alone", "script dead"},
    };
    for (const Case& c : cases) {
        for (const int dead_step : {pair_step(FileStep::Rename, 1), pair_step(FileStep::Rename, 2)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", dead writer killed at step " << dead_step);
            const auto folder = folder_with("later " + std::string(c.what) + std::to_string(dead_step), "old");
            export_into(folder);
            ASSERT_TRUE(killed(pair_killed_at(folder, "dead", dead_step)));
            ASSERT_TRUE(c.write_later(folder));
            EXPECT_EQ(held(folder / MAIN), c.scene);
            EXPECT_EQ(held(folder / COMPANION), c.script);
            export_into(folder);
            EXPECT_EQ(held(folder / MAIN), c.scene);
            EXPECT_EQ(held(folder / COMPANION), c.script);
            EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
        }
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
            SCOPED_TRACE(testing::Message()
                         << (same_process ? "a thread" : "a process") << ", dead writer killed at step " << dead_step);
            const auto folder = folder_with("race " + std::to_string(same_process) + std::to_string(dead_step), "old");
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

TEST_F(FolderJournals, EveryPairOfManyWritersAtOnceIsRecorded) {
    // As Export All on a 64-core machine, a thread for every two cores: a writer whose journal is
    // removed under it again and again by the writers before it waits on, and never commits its
    // pair unrecorded.
    constexpr int WRITERS = 32, PAIRS = 25;
    const auto folder = folder_with("crowded", "old");
    std::atomic<int> records = 0, committed = 0;
    const ScopedFileStepHook count([&](FileStep step, const fs::path&) {
        if (step == FileStep::Record) ++records;
        return std::error_code();
    });
    std::vector<std::thread> writers;
    for (int writer = 0; writer < WRITERS; ++writer) {
        writers.emplace_back([&, writer] {
            for (int pair = 0; pair < PAIRS; ++pair) {
                if (write_pair(folder, std::to_string(writer) + "-" + std::to_string(pair))) ++committed;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(committed.load(), WRITERS * PAIRS);
    EXPECT_EQ(records.load(), 2 * committed.load()) << "each pair recorded, then cleared";
    EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
}

TEST_F(FolderJournals, ARecordThatCannotBeClearedHoldsOffEveryLaterPair) {
    // A later writer settles a dead writer's pair and fails to clear its record: it records no
    // pair of its own after the old record, which alone would be read, but fails, naming the
    // journal; were it to commit, it is killed between its renames.
    for (const int dead_step : {pair_step(FileStep::Rename, 1), pair_step(FileStep::Rename, 2)}) {
        SCOPED_TRACE(testing::Message() << "dead writer killed at step " << dead_step);
        const auto folder = folder_with("uncleared " + std::to_string(dead_step), "old");
        export_into(folder);  // so that the later writer's commit settles the dead pair itself
        ASSERT_TRUE(killed(pair_killed_at(folder, "dead", dead_step)));
        const int later = status_of_child([&] {
            int records = 0;
            const ScopedFileStepHook hook([&](FileStep step, const fs::path& path) {
                if (step == FileStep::Record && ++records == 1) return std::make_error_code(std::errc::io_error);
                if (step == FileStep::Rename && path == folder / MAIN && records > 1) ::raise(SIGKILL);
                return std::error_code();
            });
            const auto written = write_pair(folder, "later");
            const bool names_journal =
                !written && written.error().message.find((folder / JOURNAL_NAME).string()) != std::string::npos;
            ::_exit(names_journal ? 0 : 1);
        });
        EXPECT_TRUE(exited_well(later)) << later;
        export_into(folder);
        EXPECT_EQ(pair_in(folder), "dead");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
        export_into(folder);
        EXPECT_EQ(pair_in(folder), "dead");
    }
}

TEST_F(FolderJournals, AProgramWithoutLocksLeavesTheJournalToItsHolder) {
    // A writer holds the journal, about to record its pair, when a program that gets no locks
    // there (on a network folder one client may get them and another not) exports a pair into the
    // folder: the journal stays its holder's, so that the next export finishes its pair, which
    // was killed between its renames.
    const auto folder = folder_with("held", "old");
    Signal paused, resume;
    Child holder([&] {
        int records = 0, renames = 0;
        const ScopedFileStepHook hook([&](FileStep step, const fs::path&) {
            if (step == FileStep::Record && ++records == 1) {
                paused.give();
                if (resume.wait() == 0) ::_exit(2);
            }
            if (step == FileStep::Rename && ++renames == 2) ::raise(SIGKILL);
            return std::error_code();
        });
        (void)write_pair(folder, "held");
        ::_exit(1);
    });
    ASSERT_EQ(paused.wait(), '!');
    {
        const ScopedLockRefusal no_locks;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(write_pair(folder, "unlocked"));
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(pair_in(folder), "unlocked");
    EXPECT_TRUE(fs::exists(folder / JOURNAL_NAME));
    resume.give();
    EXPECT_TRUE(killed(holder.wait()));
    export_into(folder);
    EXPECT_EQ(pair_in(folder), "held");
    EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
}

TEST_F(FolderJournals, AProgramWithoutLocksCommitsNoPairOverARecordedOne) {
    // The dead writer's pair is still to be finished by a program that gets locks: one that gets
    // none fails its pair, naming the journal, rather than have the dead pair land over it later.
    const int first_rename = pair_step(FileStep::Rename, 1);
    const auto folder = folder_with("recorded", "old");
    ASSERT_TRUE(killed(pair_killed_at(folder, "dead", first_rename)));
    {
        const ScopedLockRefusal no_locks;
        testing::internal::CaptureStderr();
        const auto written = write_pair(folder, "newer");
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().message.find((folder / JOURNAL_NAME).string()), std::string::npos)
            << written.error().message;
        EXPECT_EQ(pair_in(folder), "old");
    }
    export_into(folder);
    EXPECT_EQ(pair_in(folder), "dead");
    EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
}

TEST_F(FolderJournals, AWriterMissingOneOfItsNewFilesFailsAndLeavesTheOlderPair) {
    // Someone removes a writer's new file once the pair is recorded (the clean-up of a program
    // that gets locks where the writer gets none): the writer reports the missing file and takes
    // its pair back, never taking the file as moved already.
    for (const std::string_view removed : {COMPANION, MAIN}) {
        SCOPED_TRACE(removed);
        const auto folder = folder_with("missing " + std::string(removed), "old");
        int records = 0;
        const ScopedFileStepHook remove([&](FileStep step, const fs::path&) {
            if (step != FileStep::Record || ++records != 1) return std::error_code();
            for (const auto& name : hidden_left(folder)) {
                if (name.starts_with("." + std::string(removed) + ".") && name.ends_with(".new"))
                    fs::remove(folder / name);
            }
            return std::error_code();
        });
        const auto written = write_pair(folder, "new");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message,
                  "cannot write " + (folder / removed).string() + ": No such file or directory");
        EXPECT_EQ(pair_in(folder), "old");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(FolderJournals, AHiddenFileRemovedBeforeItMovedIsNeverTakenAsMoved) {
    // Someone removes a writer's new file once the pair is recorded, and the writer then cannot
    // record that it takes the pair back (a full disk), or is killed while taking it back: the next
    // export finds the file gone from its hidden name and its target without it, and takes the
    // pair back. The older main file has the new one's size, so only the checksum tells them apart.
    enum class Then { NoRoomForTheTurnBack, KilledTakingItBack };
    for (const std::string_view removed : {COMPANION, MAIN}) {
        for (const Then then : {Then::NoRoomForTheTurnBack, Then::KilledTakingItBack}) {
            for (const std::string older : {"old", ""}) {
                SCOPED_TRACE(testing::Message()
                             << removed << ", " << (then == Then::KilledTakingItBack ? "killed" : "full")
                             << ", older pair '" << older << "'");
                const auto folder =
                    folder_with("removed " + std::string(removed) + std::to_string(int(then)) + older, older);
                const int status = status_of_child([&] {
                    int records = 0;
                    bool turned_back = false;
                    const ScopedFileStepHook hook([&](FileStep step, const fs::path&) {
                        if (turned_back) ::raise(SIGKILL);
                        if (step != FileStep::Record) return std::error_code();
                        if (++records == 1) {
                            for (const auto& name : hidden_left(folder)) {
                                if (name.starts_with("." + std::string(removed) + ".") && name.ends_with(".new"))
                                    fs::remove(folder / name);
                            }
                        }
                        if (records == 2 && then == Then::NoRoomForTheTurnBack)
                            return std::make_error_code(std::errc::no_space_on_device);
                        turned_back = records == 2;
                        return std::error_code();
                    });
                    ::_exit(write_pair(folder, "new") ? 1 : 0);  // it must fail
                });
                ASSERT_TRUE(then == Then::KilledTakingItBack ? killed(status) : exited_well(status)) << status;
                export_into(folder);
                EXPECT_EQ(pair_in(folder), older.empty() ? "<none> | <none>" : older);
                EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
            }
        }
    }
}

TEST_F(FolderJournals, AFileThatFailsInAFolderItMadeTakesTheFolderWithIt) {
    const auto failing = [](const fs::path& target) {
        return [target](FileStep step, const fs::path& path) {
            return step == FileStep::Rename && path == target ? std::make_error_code(std::errc::permission_denied)
                                                              : std::error_code();
        };
    };
    {
        SCOPED_TRACE("a pair");
        const fs::path made = folder_ / "made for a pair" / "deeper";
        const ScopedFileStepHook fail(failing(made / MAIN));
        EXPECT_FALSE(write_pair(made, "new"));
        EXPECT_FALSE(fs::exists(folder_ / "made for a pair"));
    }
    {
        SCOPED_TRACE("a single file of a pair's target");
        const fs::path made = folder_ / "made for a scene" / "deeper";
        const ScopedFileStepHook fail(failing(made / MAIN));
        auto scene = OutputFile::create(made / MAIN);
        ASSERT_TRUE(scene);
        EXPECT_FALSE(scene->commit_after_pairs());
        EXPECT_FALSE(fs::exists(folder_ / "made for a scene"));
    }
}

TEST_F(FolderJournals, SomethingElseAtTheJournalsNameIsLeftAloneAndSaid) {
    // A symbolic link, a folder or a file of the user's at the journal's name: pairs are still
    // written whole, as without locks, and standard error names it once.
    const State around = {{"notes.txt", "notes"}};
    const std::string journal_name(JOURNAL_NAME);
    for (const std::string& what : {std::string("<link to notes.txt>"), std::string("<dangling link>"),
                                    std::string("<folder>"), std::string("the user's own notes")}) {
        SCOPED_TRACE(what);
        const auto folder = folder_with("taken " + std::to_string(what.size()), "old");
        place(folder / "notes.txt", "notes");
        if (what == "<link to notes.txt>") {
            fs::create_symlink("notes.txt", folder / journal_name);
        } else if (what == "<dangling link>") {
            fs::create_symlink("gone.txt", folder / journal_name);
        } else {
            place(folder / journal_name, what);
        }
        const auto before = state_of(folder);
        testing::internal::CaptureStderr();
        export_into(folder);
        EXPECT_TRUE(write_pair(folder, "new"));
        EXPECT_TRUE(write_pair(folder, "newer"));
        const auto said = testing::internal::GetCapturedStderr();
        const auto named = said.find((folder / journal_name).string() + " is no journal of ombrel's");
        EXPECT_NE(named, std::string::npos) << said;
        EXPECT_EQ(said.find(folder.string(), named + 1), std::string::npos) << "said once: " << said;
        EXPECT_EQ(pair_in(folder), "newer");
        auto after = state_of(folder);
        EXPECT_EQ(after.at("notes.txt"), "notes");
        EXPECT_EQ(after.at(journal_name), before.at(journal_name));
        EXPECT_EQ(fs::is_symlink(folder / journal_name), what.find("link") != std::string::npos);
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{journal_name});
    }
}

TEST_F(FolderJournals, AJournalThatCannotBeOpenedOrLockedFailsThePairNamingIt) {
    // Not for want of locks, nor for something else at its name: no pair, nor a single file of a
    // pair's target, commits unrecorded, and the error names the journal and the cause.
    struct Case {
        const char* what;
        std::errc error;
        bool on_open;  // else on the lock
        std::string_view step;
    };
    const Case cases[] = {
        {"no descriptor left", std::errc::too_many_files_open, true, "open"},
        {"a journal of another user's", std::errc::permission_denied, true, "open"},
        {"a full disk", std::errc::no_space_on_device, true, "open"},
        {"an I/O error on its lock", std::errc::io_error, false, "lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folder = folder_with(c.what, "old");
        const auto journal = folder / JOURNAL_NAME;
        {
            const ScopedFileStepHook hook([&](FileStep step, const fs::path& path) {
                return c.on_open && step == FileStep::Open && path == journal ? std::make_error_code(c.error)
                                                                              : std::error_code();
            });
            std::optional<ScopedLockRefusal> locks;
            if (!c.on_open) locks.emplace(c.error);
            testing::internal::CaptureStderr();
            const auto written = write_pair(folder, "new");
            auto scene = OutputFile::create(folder / MAIN);
            ASSERT_TRUE(scene);
            ASSERT_TRUE(scene->write("scene alone"));
            const auto single = scene->commit_after_pairs();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            const auto cause = "cannot " + std::string(c.step) + " the journal " + journal.string() + ": " +
                               std::make_error_code(c.error).message();
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().message, "cannot write " + (folder / MAIN).string() + ": " + cause);
            ASSERT_FALSE(single);
            EXPECT_EQ(single.error().message, "cannot write " + (folder / MAIN).string() + ": " + cause);
            EXPECT_EQ(pair_in(folder), "old");
        }
        export_into(folder);
        EXPECT_TRUE(write_pair(folder, "new"));
        EXPECT_EQ(pair_in(folder), "new");
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(FolderJournals, ACompanionIsTakenBackOnlyWhenItIsTheFileWritten) {
    // With no older companion, the writer's main file fails to take its place and the writer is
    // killed before it removes the new companion; the user may then put a file of the same size
    // there, which the next export leaves.
    for (const std::string after_kill : {"script new", "script usr"}) {
        SCOPED_TRACE(after_kill);
        const auto folder = folder_with("taken back " + after_kill, "");
        const int status = status_of_child([&] {
            const ScopedFileStepHook hook([&](FileStep step, const fs::path& path) {
                if (step == FileStep::Rename && path == folder / MAIN)
                    return std::make_error_code(std::errc::permission_denied);
                if (step == FileStep::Remove && path == folder / COMPANION) ::raise(SIGKILL);
                return std::error_code();
            });
            (void)write_pair(folder, "new");
        });
        ASSERT_TRUE(killed(status));
        ASSERT_EQ(held(folder / COMPANION), "script new");
        fs::remove(folder / COMPANION);
        place(folder / COMPANION, after_kill);
        export_into(folder);
        EXPECT_EQ(held(folder / MAIN), "<none>");
        EXPECT_EQ(held(folder / COMPANION), after_kill == "script new" ? "<none>" : after_kill);
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
}

TEST_F(FolderJournals, ARecordOfTheVersionBeforeIsSettledAsItWas) {
    // Left by writers of the builds before, whose records keep sizes, and in version 2 a checksum
    // of the companion: the pair is put in place, or taken back. A companion that had no older
    // file is then removed only where the record's checksum proves it the one written; a hidden
    // file gone counts as moved only where its target has the recorded size.
    const std::string salt = "0123456789abcdef";
    const std::string main_new = ".model.ma.ombrel-" + salt + "-1.new";
    const std::string companion_new = ".model_BIND.mel.ombrel-" + salt + "-2.new";
    const std::string companion_old = ".model_BIND.mel.ombrel-" + salt + "-3.old";
    const std::string companion(COMPANION);
    const std::string kept = "ombrel-pair 1 " + salt + " 1 8 2 9 3 model.ma model_BIND.mel e4ebae67d8dd67af\n";
    const std::string none_kept = "ombrel-pair 1 " + salt + " 1 8 2 9 - model.ma model_BIND.mel 1d9688488d59f943\n";
    // The checksum of "script v1".
    const std::string kept_2 =
        "ombrel-pair 2 " + salt + " 1 8 2 9 77c352ac6584b648 3 model.ma model_BIND.mel eb2cb1a652b1f41b\n";
    const std::string none_kept_2 =
        "ombrel-pair 2 " + salt + " 1 8 2 9 77c352ac6584b648 - model.ma model_BIND.mel 5e319e8058f72fdf\n";
    struct Case {
        const char* name;
        std::string journal;
        State before;
        std::string pair_after;
    };
    const Case cases[] = {
        {"killed before its renames",
         kept,
         {{main_new, "scene v1"}, {companion_new, "script v1"}, {companion_old, "script old"}},
         "v1"},
        {"killed between its renames",
         kept,
         {{main_new, "scene v1"}, {companion, "script v1"}, {companion_old, "script old"}},
         "v1"},
        {"killed taking it back",
         kept + "back\n",
         {{main_new, "scene v1"}, {companion, "script v1"}, {companion_old, "script old"}},
         "old"},
        {"killed taking it back, with no older companion",
         none_kept + "back\n",
         {{main_new, "scene v1"}, {companion, "script v1"}},
         "scene old | script v1"},
        {"killed between its renames, its hidden main file removed",
         kept,
         {{companion, "script v1"}, {companion_old, "script old"}},
         "old"},
        {"version 2, killed between its renames",
         kept_2,
         {{main_new, "scene v1"}, {companion, "script v1"}, {companion_old, "script old"}},
         "v1"},
        {"version 2, killed taking it back, with no older companion",
         none_kept_2 + "back\n",
         {{main_new, "scene v1"}, {companion, "script v1"}},
         "scene old | <none>"},
        {"version 2, killed between its renames, its hidden main file removed",
         kept_2,
         {{companion, "script v1"}, {companion_old, "script old"}},
         "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = folder_with(c.name, "old");
        for (const auto& [name, what] : c.before) {
            fs::remove(folder / name);
            place(folder / name, what);
        }
        place(folder / std::string(JOURNAL_NAME), c.journal);
        export_into(folder);
        EXPECT_EQ(pair_in(folder), c.pair_after);
        EXPECT_EQ(hidden_left(folder), std::vector<std::string>{});
    }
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
    kept.main = {"odd name %\n .obj", 0x10, 1234, 0x0123456789abcdef};
    kept.companion = {"odd name %\n .mtl", 0x11, 0, 0xfeedface01234567};
    kept.old_serial = 0x12;
    kept.main_before = 1233;
    PairRecord absent = kept;
    absent.old_serial.reset();
    absent.main_before.reset();

    for (const auto& record : {kept, absent}) {
        EXPECT_EQ(read_pair_record(pair_line(record)), record);
        auto back = record;
        back.back = true;
        EXPECT_EQ(read_pair_record(pair_line(record) + std::string(back_line())), back);
    }
    // Records of the versions before are read too: they keep no checksum of the main file nor the
    // size of its older file, and the first no checksum of the companion.
    PairRecord before = kept;
    before.main.checksum.reset();
    before.main_before.reset();
    EXPECT_EQ(read_pair_record("ombrel-pair 2 0123456789abcdef 10 1234 11 0 feedface01234567 12 "
                               "odd%20name%20%25%0A%20.obj odd%20name%20%25%0A%20.mtl da163e1755fb43af\n"),
              before);
    before.companion.checksum.reset();
    EXPECT_EQ(read_pair_record("ombrel-pair 1 0123456789abcdef 10 1234 11 0 12 odd%20name%20%25%0A%20.obj "
                               "odd%20name%20%25%0A%20.mtl ed69750a38f3a287\n"),
              before);
    // Cut anywhere, the record is either read whole or not at all, and so is the turn back; the
    // text is still a journal's.
    const std::string text = pair_line(kept) + std::string(back_line());
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        const auto partly = read_pair_record(text.substr(0, cut));
        const auto line_end = text.find('\n');
        EXPECT_EQ(partly.has_value(), cut > line_end) << cut;
        EXPECT_FALSE(partly && partly->back) << cut;
        EXPECT_TRUE(journal_text(text.substr(0, cut))) << cut;
    }
    // Any other text is someone else's, also that of an earlier version's journals.
    for (const std::string other : {"notes", "ombrel-pairs", "ombrel-journal 1 0123456789abcdef\n", " ombrel-pair 2"}) {
        EXPECT_FALSE(journal_text(other)) << other;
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
