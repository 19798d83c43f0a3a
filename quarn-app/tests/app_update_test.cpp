/*
 * Drives the application's update step through the test harness and checks what each message
 * leaves behind: the busy flags that turn messages away, how dropped files pick what to load, the
 * follow-ups after a load, reloads after a settings change, export progress and cancelling,
 * preview request numbering, and the splash, title and controller handling. Each test builds a
 * Harness with a row count, sets fields of its description `h.d`, applies messages and inspects
 * the returned Task for actions such as StartJob or ShowError. Applying a message only queues its
 * jobs; run_jobs runs them through the fake asset manager and returns what their answers produce,
 * so a test can look at the state between a job's start and its end.
 */
#include <fstream>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quarn-app/settings_file.hpp"
#include "quarn-app/tests/shell_harness.hpp"

namespace quarn {
namespace {

using testing::Harness;

// Wraps a main-window message in the top-level Message, so tests can send header, settings and
// window events the way the main window would.
Message main(MainWindowMessage message) { return message::MainWindow{std::move(message)}; }
// Builds the message the settings page sends when its values change; the reload tests use it to
// set off the reload rule.
Message settings_changed(Settings settings) {
    return main(main_window::Settings{settings_message::Changed{std::move(settings)}});
}

// Turns string literals into a path list, the form that load messages, dropped files and
// last_files are compared against.
std::vector<std::filesystem::path> paths(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

// Collects, in order, a copy of each job of type J among the task's StartJob actions; jobs of
// other kinds are skipped, so an empty result means no job of that kind was queued.
template <class J>
std::vector<J> jobs(const Task& task) {
    std::vector<J> found;
    for (const auto& start : Harness::all<action::StartJob>(task)) {
        if (auto* job = std::get_if<J>(&start.job)) found.push_back(*job);
    }
    return found;
}

// The three states set before each message in the busy-flag test; Loading and Exporting each set
// exactly one flag.
enum class Busy { Idle, Loading, Exporting };

TEST(AppUpdate, BusyFlagsIgnoreLoadsExportsAndSorts) {
    struct Case {
        const char* what;
        std::function<Message(Harness&)> message;
        // Tells whether the message had its effect: for most cases a started job, for sorting a
        // recorded sort, for copying and picking the matching action.
        std::function<bool(Harness&, const Task&)> acted;
        // Whether the message still acts while loading or while exporting; in the table only
        // CopyCell acts during an export, and no case acts while loading.
        bool while_loading;
        bool while_exporting;
    };
    auto started = [](Harness&, const Task& task) { return !Harness::all<action::StartJob>(task).empty(); };
    const Case cases[] = {
        {"LoadFiles", [](Harness&) { return Message{message::LoadFiles{paths({"a.pack"})}}; }, started, false, false},
        {"LoadGame", [](Harness&) { return Message{message::LoadGame{}}; }, started, false, false},
        {"FilesDropped",
         [](Harness& h) {
             h.d.dropped_files = paths({"a.pack"});
             return Message{message::FilesDropped{}};
         },
         started, false, false},
        {"LoadLastFiles",
         [](Harness& h) {
             // The remembered file must exist on disk, because LoadLastFiles shows an error and
             // starts nothing when one is missing.
             std::ofstream(h.folder.path() / "a.pack") << "x";
             h.d.current_settings.last_files = std::vector{h.folder.path() / "a.pack"};
             return Message{message::LoadLastFiles{}};
         },
         started, false, false},
        {"ExportAsset", [](Harness&) { return Message{message::ExportAsset{1}}; }, started, false, false},
        {"ExportSelected", [](Harness&) { return Message{message::ExportSelected{}}; }, started, false, false},
        {"ExportAll", [](Harness&) { return Message{message::ExportAll{}}; }, started, false, false},
        {"SortColumns", [](Harness&) { return Message{message::SortColumns{}}; },
         [](Harness& h, const Task&) { return !h.manager->sorts.empty(); }, false, false},
        {"CopyCell",
         [](Harness&) {
             return Message{message::CopyCell{2, 0}};
         },
         [](Harness&, const Task& task) { return !Harness::all<action::WriteClipboard>(task).empty(); }, false, true},
        {"PickGameFiles", [](Harness&) { return main(main_window::PickGameFiles{}); },
         [](Harness&, const Task& task) { return !Harness::all<action::PickGameFiles>(task).empty(); }, false, false},
    };
    for (const auto& c : cases) {
        for (Busy busy : {Busy::Idle, Busy::Loading, Busy::Exporting}) {
            // A fresh harness with 10 rows for every case and state, so one run's flags or sort
            // records can't leak into the next.
            Harness h(10);
            h.d.loading = busy == Busy::Loading;
            h.d.exporting = busy == Busy::Exporting;
            const Task task = h.apply(c.message(h));
            // Idle always expects the effect; otherwise the case's own flag for that state
            // decides, e.g. CopyCell while exporting expects a clipboard write, while loading
            // none.
            const bool expected = busy == Busy::Idle || (busy == Busy::Loading ? c.while_loading : c.while_exporting);
            EXPECT_EQ(c.acted(h, task), expected) << c.what << " busy " << int(busy);
        }
    }
}

// The first dropped file with a loadable extension, .pack or .resources in any letter case,
// decides the kind, and only files of that kind are loaded: in the second case x.txt is skipped,
// b.resources decides, and a.pack is left out.
TEST(AppUpdate, DropsLoadTheFirstListedExtensionOnlyInEitherCase) {
    struct Case {
        std::vector<std::filesystem::path> dropped;
        // std::nullopt means no load job may start at all.
        std::optional<std::vector<std::filesystem::path>> loaded;
    };
    // In the last case the dot in dir.v2 belongs to a folder, so that file still counts as .pack;
    // a.resources.txt ends in .txt and game and resources have no extension, so that drop loads
    // nothing.
    const Case cases[] = {
        {paths({"a.pack", "b.resources"}), paths({"a.pack"})},
        {paths({"x.txt", "b.resources", "a.pack", "c.resources"}), paths({"b.resources", "c.resources"})},
        {paths({"A.RESOURCES"}), paths({"A.RESOURCES"})},
        {paths({"notes.txt", "game", "resources", "a.resources.txt"}), std::nullopt},
        {paths({"dir.v2/a.pack", "b.Pack", "c.resources", "d.PACK"}), paths({"dir.v2/a.pack", "b.Pack", "d.PACK"})},
    };
    for (const auto& c : cases) {
        Harness h(3);
        for (const auto& file : c.dropped) {
            // Each file arrives as its own window event; the files gather in dropped_files until
            // drain handles them.
            h.apply(message::WindowEvent{UiEvent::dropped(file), h.app.main_window});
        }
        const Task task = h.drain();  // one FilesDropped for the whole drop
        const auto loads = jobs<job::LoadFiles>(task);
        if (!c.loaded) {
            EXPECT_TRUE(loads.empty()) << c.dropped.front();
            continue;
        }
        ASSERT_EQ(loads.size(), 1u) << c.dropped.front();
        EXPECT_EQ(loads[0].paths, *c.loaded);
        // Starting the load empties the gathered list, so the next drop begins fresh.
        EXPECT_TRUE(h.d.dropped_files.empty());
    }
}

// A drop that arrives while a load runs isn't kept for later: nothing is gathered and draining
// queues nothing.
TEST(AppUpdate, DropsWhileBusyAreForgotten) {
    Harness h(3);
    h.d.loading = true;
    h.apply(message::WindowEvent{UiEvent::dropped("a.pack"), h.app.main_window});
    EXPECT_TRUE(h.d.dropped_files.empty());
    EXPECT_TRUE(h.drain().empty());
}

// The fake manager answers this load with 120 rows, and the search text set beforehand must be
// applied again to them.
TEST(AppUpdate, LoadFinishedFollowUps) {
    Harness h(0);
    h.manager->rows_after_load = 120;
    h.app.search_text = "asset 1";
    const Task started = h.apply(message::LoadFiles{paths({"/g/a.pack"})});
    EXPECT_TRUE(h.d.loading);
    // run_jobs runs the queued load and applies its answer, so the loading flag is cleared by that
    // answer, not by the start.
    const Task after = h.run_jobs(started);
    EXPECT_FALSE(h.d.loading);
    // The search ran again on the new catalogue, the list was sorted and the files remembered.
    ASSERT_FALSE(h.manager->searches.empty());
    EXPECT_EQ(h.manager->searches.back()->names[0].text, "asset 1");
    EXPECT_EQ(h.manager->sorts.size(), 1u);
    EXPECT_EQ(h.d.current_settings.last_files, paths({"/g/a.pack"}));
    // The remembered files are written to the settings file in the config folder as well as kept
    // in memory.
    EXPECT_EQ(read_settings_file(h.d.config_folder, "ombrel").last_files, paths({"/g/a.pack"}));
    EXPECT_EQ(h.manager->visible_count(), 31u);  // "asset 1", "asset 10" to "asset 19", "asset 100" to "asset 119"
    EXPECT_EQ(Harness::all<action::ScrollTo>(after).size(), 2u);  // back to the top

    // The follow-ups in order.
    App& app = h.app;
    // update returns the follow-ups as messages in its Task rather than applying them, so their
    // order can be read off directly: search, header, sort, then settings.
    const Task direct = app.update(message::LoadFinished{std::nullopt, paths({"b.pack"})});
    ASSERT_EQ(direct.size(), 4u);
    // Unwraps an action that is a Message holding a main-window message; std::get throws on any
    // other shape, which fails the test.
    auto inner = [](const Action& action) { return std::get<message::MainWindow>(std::get<Message>(action)).message; };
    EXPECT_TRUE(std::holds_alternative<main_window::Search>(inner(direct[0])));
    EXPECT_TRUE(std::holds_alternative<main_window::Header>(inner(direct[1])));
    EXPECT_TRUE(std::holds_alternative<message::SortColumns>(std::get<Message>(direct[2])));
    EXPECT_TRUE(std::holds_alternative<main_window::Settings>(inner(direct[3])));
}

// A load that reports an error shows it under the program title, leaves nothing to reload, sets no
// last_files and writes no settings file.
TEST(AppUpdate, FailedLoadShowsItsErrorAndForgetsTheReload) {
    Harness h(5);
    h.manager->load_error = ErrorReport{"Bad file", "a.pack: failed to fill whole buffer"};
    const Task after = h.run_jobs(h.apply(message::LoadFiles{paths({"a.pack"})}));
    const auto errors = Harness::all<action::ShowError>(after);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Ombrel");
    EXPECT_EQ(errors[0].text, "Bad file");
    EXPECT_EQ(errors[0].details, "a.pack: failed to fill whole buffer");
    EXPECT_FALSE(h.d.reload_files);
    EXPECT_FALSE(h.d.current_settings.last_files);
    EXPECT_FALSE(std::filesystem::exists(h.d.config_folder / "ombrel.dat"));
}

// A job that throws ends with its failure shown, the cause in the details, and the shell ready
// for the next job.
TEST(AppUpdate, JobsThatThrowShowTheirFailureAndTheShellGoesOn) {
    // Every armed hook throws this std::runtime_error, whose message must come out as the error's
    // details.
    const auto boom = [] { throw std::runtime_error("out of memory"); };
    struct Case {
        const char* name;
        std::function<void(testing::FakeAssetManager&)> arm;
        Message start;
        std::string_view text;
    };
    // Each case arms one hook and starts the job that calls it; LOAD_FAILED, EXPORT_FAILED and
    // PREVIEW_FAILED are the texts each failure must show.
    const Case cases[] = {
        {"load", [&](auto& m) { m.during_load = boom; }, message::LoadFiles{paths({"a.pack"})}, LOAD_FAILED},
        {"export", [&](auto& m) { m.during_export = boom; }, message::ExportAll{}, EXPORT_FAILED},
        {"preview", [&](auto& m) { m.during_preview = boom; }, message::PreviewAsset{3, false}, PREVIEW_FAILED},
    };
    for (const auto& c : cases) {
        Harness h(5);
        c.arm(*h.manager);
        const auto errors = Harness::all<action::ShowError>(h.run_jobs(h.apply(c.start)));
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].text, c.text) << c.name;
        EXPECT_EQ(errors[0].details, "out of memory") << c.name;
        EXPECT_FALSE(h.d.loading) << c.name;
        EXPECT_FALSE(h.d.exporting) << c.name;
        EXPECT_EQ(h.d.preview_state, PREVIEW_IDLE) << c.name;
        // The next job starts.
        h.manager->during_load = nullptr;
        EXPECT_EQ(jobs<job::LoadFiles>(h.apply(message::LoadFiles{paths({"b.pack"})})).size(), 1u) << c.name;
    }
}

// Closing the main window ends the program, cancelling a running export as its Cancel would.
TEST(AppUpdate, ClosingTheMainWindowCancelsARunningExport) {
    // Runs without and with an export: the close exits either way, but asks the manager to cancel
    // only when an export runs.
    for (const bool exporting : {false, true}) {
        Harness h(5);
        if (exporting) h.apply(message::ExportAll{});
        const Task closed = h.apply(main(main_window::Event{UiEvent{UiEvent::Kind::Closed}}));
        EXPECT_EQ(Harness::all<action::Exit>(closed).size(), 1u) << exporting;
        EXPECT_EQ(h.manager->cancels, exporting ? 1 : 0);
        EXPECT_EQ(h.d.cancel_requested, exporting);
    }
}

// A game load leaves last_files as they were and sets reload_files to an empty list, which the
// reload test below restarts as a game load.
TEST(AppUpdate, GameLoadKeepsLastFiles) {
    Harness h(5);
    h.d.current_settings.last_files = paths({"old.pack"});
    h.run_jobs(h.apply(message::LoadGame{}));
    EXPECT_EQ(h.d.current_settings.last_files, paths({"old.pack"}));
    EXPECT_EQ(h.d.reload_files, std::vector<std::filesystem::path>{});
}

// A settings change marks a reload pending; the reload starts only once no load or export runs and
// the settings page is closed.
TEST(AppUpdate, ReloadRunsWhenNothingBlocksIt) {
    Settings raw_files;
    // This value differs from the starting load settings in a way that marks a reload, as the
    // first block checks.
    raw_files.load_settings = 0x3F;
    {  // Changed while a load runs: the reload follows that load.
        Harness h(5);
        const Task first = h.apply(message::LoadFiles{paths({"a.pack"})});
        h.apply(settings_changed(raw_files));
        EXPECT_TRUE(h.d.reload_pending);
        // Running the first load's job ends that load, and its end starts the pending reload with
        // the same paths and the new settings.
        const Task reload = h.run_jobs(first);
        const auto loads = jobs<job::LoadFiles>(reload);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].paths, paths({"a.pack"}));
        EXPECT_EQ(loads[0].settings.load_settings, 0x3Fu);
        EXPECT_FALSE(h.d.reload_pending);
    }
    {  // Changed on the open settings page: the reload waits for the page to close.
        Harness h(5);
        h.run_jobs(h.apply(message::LoadFiles{paths({"a.pack"})}));
        h.apply(main(main_window::Header{header::ToggleSettings{}}));
        // While the page is open neither the change nor an explicit ReloadIfPending starts a load;
        // toggling the page shut does.
        EXPECT_TRUE(jobs<job::LoadFiles>(h.apply(settings_changed(raw_files))).empty());
        EXPECT_TRUE(jobs<job::LoadFiles>(h.apply(message::ReloadIfPending{})).empty());
        EXPECT_EQ(jobs<job::LoadFiles>(h.apply(main(main_window::Header{header::ToggleSettings{}}))).size(), 1u);
    }
    {  // Changed during an export: the reload follows the export's end.
        Harness h(5);
        h.run_jobs(h.apply(message::LoadFiles{paths({"a.pack"})}));
        const Task export_started = h.apply(message::ExportAll{});
        h.apply(settings_changed(raw_files));
        EXPECT_TRUE(jobs<job::LoadFiles>(h.apply(message::ReloadIfPending{})).empty());
        // The reload job comes out of the export's end, not out of the ReloadIfPending sent during
        // it.
        EXPECT_EQ(jobs<job::LoadFiles>(h.run_jobs(export_started)).size(), 1u);
    }
    {  // A game load is reloaded as a game load; after a failed load there is nothing to reload.
        Harness h(5);
        h.run_jobs(h.apply(message::LoadGame{}));
        h.apply(settings_changed(raw_files));
        EXPECT_EQ(jobs<job::LoadGame>(h.apply(message::ReloadIfPending{})).size(), 1u);
    }
}

// In the table, equal values leave nothing pending, and so do the two changes with bit 0x40 set
// both before and after; every other change marks a reload.
TEST(AppUpdate, ReloadPendingRule) {
    struct Case {
        std::uint32_t before, after;
        bool pending;
    };
    const Case cases[] = {
        {0x1F, 0x3F, true}, {0x5F, 0x7F, false}, {0x1F, 0x0F, true}, {0x1F, 0x1F, false},
        {0x1F, 0x5F, true}, {0x3F, 0x5F, true},  {0x00, 0x20, true}, {0x60, 0x40, false},
    };
    for (const auto& c : cases) {
        Harness h;
        h.d.current_settings.load_settings = c.before;
        Settings next = h.d.current_settings;
        next.load_settings = c.after;
        h.apply(settings_changed(next));
        // std::hex prints both values in hex, so a failing case reads as it is written in the
        // table.
        EXPECT_EQ(h.d.reload_pending, c.pending) << std::hex << c.before << " -> " << c.after;
    }
}

// ExportSelected sends the selected rows in ascending order, the set {3, 1} becoming {1, 3}.
TEST(AppUpdate, ExportsRunAndReportProgress) {
    Harness h(4);
    h.d.selection = {3, 1};
    const Task started = h.apply(message::ExportSelected{});
    ASSERT_EQ(jobs<job::Export>(started).size(), 1u);
    EXPECT_EQ(jobs<job::Export>(started)[0].rows, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_TRUE(h.d.exporting);
    // A progress value of 250 shows as 100, so the percent is held at 100; the export's end puts
    // it back to 0.
    h.apply(ExportProgress{250, false});
    EXPECT_EQ(h.d.export_percent, 100u);
    h.run_jobs(started);
    EXPECT_FALSE(h.d.exporting);
    EXPECT_EQ(h.d.export_percent, 0u);

    h.d.selection.clear();
    // An empty selection still starts an export, with no rows, and its end clears the exporting
    // flag like any other.
    const Task empty = h.apply(message::ExportSelected{});
    EXPECT_TRUE(jobs<job::Export>(empty)[0].rows.empty());
    h.run_jobs(empty);
    EXPECT_FALSE(h.d.exporting);
    // ExportAll sends every row, 0 to 3 for a harness of 4.
    EXPECT_EQ(jobs<job::Export>(h.apply(message::ExportAll{}))[0].rows, (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

TEST(AppUpdate, CancelIsAskedOnceAndClearedByTheNextExport) {
    Harness h(4);
    h.apply(message::ExportAll{});
    EXPECT_EQ(h.manager->cancel_resets, 1);  // before the job runs, so a Cancel in between is kept
    h.apply(message::CancelExport{});
    // The second Cancel isn't passed on: the manager is asked once per running export.
    h.apply(message::CancelExport{});
    EXPECT_EQ(h.manager->cancels, 1);
    EXPECT_TRUE(h.d.cancel_requested);
    // A progress report whose second field is true ends the export and clears the request.
    h.apply(ExportProgress{100, true});
    EXPECT_FALSE(h.d.cancel_requested);
    // A Cancel that arrives after its export ended is forgotten by the next export.
    h.apply(message::CancelExport{});
    EXPECT_TRUE(h.d.cancel_requested);
    h.apply(message::ExportAll{});
    EXPECT_FALSE(h.d.cancel_requested);
    EXPECT_EQ(h.manager->cancel_resets, 2);
    h.apply(message::CancelExport{});
    // Three cancels: one for the first export, one for the Cancel after its end, one for this
    // export's Cancel, so the late Cancel did reach the manager before the next export's reset
    // cleared it.
    EXPECT_EQ(h.manager->cancels, 3);
}

// Previews of rows 5, 6 and 7 arrive in a row: only the first starts a job, numbered 0, and the
// other two only move the pending row to 7 and the request counter to 2.
TEST(AppUpdate, PreviewAnswersOnlyTheLatestRequest) {
    Harness h(10);
    Task first;
    for (std::uint64_t row : {5, 6, 7}) {
        Task task = h.apply(message::PreviewAsset{row, false});
        if (row == 5)
            first = task;
        else
            EXPECT_TRUE(jobs<job::Preview>(task).empty());
    }
    ASSERT_EQ(jobs<job::Preview>(first).size(), 1u);
    EXPECT_EQ(jobs<job::Preview>(first)[0].row, 5u);
    EXPECT_EQ(jobs<job::Preview>(first)[0].request_number, 0u);
    // Its answer is no longer wanted, so the running job was asked to stop reading.
    EXPECT_TRUE(jobs<job::Preview>(first)[0].stop.stop_requested());
    EXPECT_EQ(h.d.preview_request, 2u);
    EXPECT_EQ(h.d.preview_row, 7u);
    ASSERT_TRUE(h.app.main_content.preview);  // the pane opened

    // The answer for row 5 is stale: dropped, and row 7 is previewed next with number 2.
    const Task next = h.apply(PreviewReady{preview::Bytes{"asset 5", {'p'}}, 0});
    ASSERT_EQ(jobs<job::Preview>(next).size(), 1u);
    EXPECT_EQ(jobs<job::Preview>(next)[0].row, 7u);
    EXPECT_EQ(jobs<job::Preview>(next)[0].request_number, 2u);
    EXPECT_FALSE(jobs<job::Preview>(next)[0].stop.stop_requested());
    EXPECT_FALSE(h.app.main_content.preview->raw());

    // Running the job answers row 7 with text, shown in the Text tab, and the preview state
    // returns to idle.
    h.run_jobs(next);
    EXPECT_EQ(h.d.preview_state, PREVIEW_IDLE);
    EXPECT_EQ(h.app.main_content.preview->name(), "asset 7");
    EXPECT_EQ(h.app.main_content.preview->tab(), PreviewTab::Text);

    // An answer nobody waits for is dropped.
    EXPECT_TRUE(h.apply(PreviewReady{preview::Failed{}, 0}).empty());
    EXPECT_EQ(h.app.main_content.preview->name(), "asset 7");
}

// A raw preview may hold a gigabyte: the bytes a job sends are the bytes shown, never a copy.
TEST(AppUpdate, PreviewBytesReachThePaneWithoutACopy) {
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "preview window" : "main window");
        Harness h(10);
        h.d.current_settings.preview_window = window;
        h.apply(message::PreviewAsset{5, true});
        // Comparing the data pointer of a 1 MiB buffer proves the vector was moved, not copied, on
        // its way into either pane.
        std::vector<std::uint8_t> bytes(std::size_t{1} << 20, 0xAB);
        const std::uint8_t* sent = bytes.data();
        h.apply(PreviewReady{preview::Bytes{"asset 5", std::move(bytes)}, 0});
        const auto& shown = window ? h.app.preview_window->content.preview : h.app.main_content.preview;
        ASSERT_TRUE(shown && shown->raw());
        EXPECT_EQ(shown->raw()->data(), sent);
    }
}

// With no rows, row 0 doesn't exist: no job starts, the state stays idle, and previewing the
// selection gives an empty task.
TEST(AppUpdate, PreviewOfAnEmptyCatalogueDoesNothing) {
    Harness h(0);
    EXPECT_TRUE(jobs<job::Preview>(h.apply(message::PreviewAsset{0, false})).empty());
    EXPECT_EQ(h.d.preview_state, PREVIEW_IDLE);
    EXPECT_TRUE(h.apply(message::PreviewSelection{}).empty());
}

// From the selection {8, 4} the smallest row, 4, is previewed, and the Alt modifier asks for the
// raw view.
TEST(AppUpdate, PreviewSelectionUsesTheSmallestRowAndAltForRaw) {
    Harness h(10);
    h.d.selection = {8, 4};
    h.d.modifiers = MODIFIER_ALT;
    const auto previews = jobs<job::Preview>(h.apply(message::PreviewSelection{}));
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].row, 4u);
    EXPECT_TRUE(previews[0].raw);
}

// With the preview_window setting on, toggling the preview opens the separate window, whose pane
// takes the selected row while the main pane stays closed; closing that window drops it.
TEST(AppUpdate, PreviewWindowTakesThePreviews) {
    Harness h(10);
    h.d.current_settings.preview_window = true;
    h.d.selection = {2};
    const Task task = h.apply(message::TogglePreview{});
    const auto opened = Harness::all<action::OpenPreviewWindow>(task);
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(h.app.preview_window);
    EXPECT_EQ(h.app.title(opened[0].window), "Ombrel | Asset Preview");
    h.run_jobs(task);
    EXPECT_EQ(h.app.preview_window->content.preview->name(), "asset 2");
    EXPECT_FALSE(h.app.main_content.preview);
    h.apply(message::WindowEvent{UiEvent::window(UiEvent::Kind::Closed), opened[0].window});
    EXPECT_FALSE(h.app.preview_window);
}

// One missing file in last_files stops the whole load: the error names the missing path with ":
// not found", the list is cleared, and the cleared settings are saved.
TEST(AppUpdate, LoadLastFilesWithAMissingFile) {
    Harness h(0);
    std::ofstream(h.folder.path() / "a.pack") << "x";
    h.d.current_settings.last_files = std::vector{h.folder.path() / "a.pack", h.folder.path() / "gone.pack"};
    const Task task = h.apply(message::LoadLastFiles{});
    EXPECT_TRUE(Harness::all<action::StartJob>(task).empty());
    const auto errors = Harness::all<action::ShowError>(task);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text,
              "One or more of the last loaded files were missing. Please select new game files to load.");
    EXPECT_EQ(errors[0].details, (h.folder.path() / "gone.pack").string() + ": not found");
    EXPECT_FALSE(h.d.current_settings.last_files);
    EXPECT_EQ(read_settings_file(h.d.config_folder, "ombrel"), h.d.current_settings);

    h.d.current_settings.last_files = std::vector<std::filesystem::path>{};
    EXPECT_TRUE(h.apply(message::LoadLastFiles{}).empty());  // an empty list counts as none
}

// Finishing the splash closes its window and shows the main one once; a second Finished does
// nothing because splash_pending is already false.
TEST(AppUpdate, SplashEndsIntoTheMainWindow) {
    Harness h;
    const Task task = h.apply(message::Splash{splash::Finished{}});
    ASSERT_EQ(Harness::all<action::CloseWindow>(task).size(), 1u);
    EXPECT_EQ(Harness::all<action::CloseWindow>(task)[0].window, h.app.splash_window);
    EXPECT_EQ(Harness::all<action::ShowWindow>(task)[0].window, h.app.main_window);
    EXPECT_FALSE(h.app.splash_pending);
    EXPECT_TRUE(h.apply(message::Splash{splash::Finished{}}).empty());
    // Closing the splash after its intro no longer ends the program.
    EXPECT_TRUE(h.apply(message::WindowEvent{UiEvent::window(UiEvent::Kind::Closed), h.app.splash_window}).empty());
    EXPECT_EQ(Harness::all<action::Exit>(
                  h.apply(message::WindowEvent{UiEvent::window(UiEvent::Kind::Closed), h.app.main_window}))
                  .size(),
              1u);
}

TEST(AppUpdate, Titles) {
    Harness h;
    EXPECT_EQ(h.app.title(h.app.main_window), "Ombrel v1.3.3");
    EXPECT_EQ(h.app.title(h.app.splash_window), "Ombrel v1.3.3");
    // A window id the app doesn't own gets an empty title.
    EXPECT_EQ(h.app.title(99), "");
}

TEST(AppUpdate, ControllerReadyReplacesThePlaceholder) {
    Harness h;
    h.d.controller = ombrel_description(h.manager).controller;  // its receiver is gone
    EXPECT_FALSE(h.d.controller->send(message::Nothing{}));
    // A fresh channel whose receiver lives in this test, so a send through the replaced controller
    // can be seen arriving.
    auto [sender, receiver] = make_channel<Message>();
    h.apply(message::ControllerReady{sender});
    EXPECT_TRUE(h.d.controller->send(message::Nothing{}));
    EXPECT_TRUE(receiver.try_recv());
}

}  // namespace
}  // namespace quarn
