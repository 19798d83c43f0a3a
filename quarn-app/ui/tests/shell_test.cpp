/*
 * Drives the whole shell through its message queue with a fake asset manager and checks what the
 * user meets: the splash giving way to the main window, a load reported in the status bar, error
 * boxes with escaped details, the file dialog's filter, and how closing treats running jobs. Tests
 * wait on conditions with process_events_until rather than fixed sleeps. The two that run the
 * event loop close the main window from a zero-delay timer, with a ten-second timer that exits
 * with 1 as a guard.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "quarn-app/job_threads.hpp"
#include "quarn-app/tests/shell_harness.hpp"
#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/shell.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/grid_background.hpp"
#include "quarn-app/ui/windows/main_window.hpp"
#include "quarn-app/ui/windows/splash_window.hpp"

namespace quarn::ui {
namespace {

using namespace std::chrono_literals;

TEST(Shell, StartsWithTheSplashLoadsAFileAndClosesWithAnUnwritableConfigFolder) {
    testing::qt_application();
    testing::TemporaryFolder folder;
    // A plain file stands where a folder would have to be created, so the config folder beneath it
    // can never be made.
    std::ofstream(folder.path() / "blocker") << "a file where the folder would go";
    auto manager = std::make_shared<testing::FakeAssetManager>(0);
    // The fake reports 1234 rows after a load, which is the count the status text is later matched
    // against.
    manager->rows_after_load = 1234;
    auto description = ombrel_description(manager);
    description.config_folder = folder.path() / "blocker" / "config";
    Shell shell(std::move(description));
    shell.start();

    EXPECT_TRUE(shell.splash_window().isVisible());
    EXPECT_FALSE(shell.main_window().isVisible());
    EXPECT_EQ(shell.splash_window().windowTitle(), "Ombrel v1.3.3");
    // The splash gives way to the main window only while events run; ASSERT stops the test if that
    // never happens within ten seconds.
    ASSERT_TRUE(testing::process_events_until([&] { return shell.main_window().isVisible(); }, 10s));
    EXPECT_FALSE(shell.splash_window().isVisible());
    // Nothing keeps running once the splash is gone.
    EXPECT_FALSE(shell.splash_window().grid().animating());
    // The window icon is set after the window shows, so it is waited for rather than checked at
    // once.
    EXPECT_TRUE(testing::process_events_until([&] { return !shell.main_window().windowIcon().isNull(); }, 5s));

    shell.post(message::LoadFiles{{"/games/a.pack"}});
    ASSERT_TRUE(testing::process_events_until(
        [&] { return shell.main_window().status().text() == "1234 assets loaded"; }, 10s));
    // The load's files were saved as a settings change; the folder cannot be made, the values stay.
    EXPECT_EQ(shell.app().description.current_settings.last_files, std::vector<std::filesystem::path>{"/games/a.pack"});
    EXPECT_TRUE(shell.main_window().button("Export All")->isEnabled());
    EXPECT_FALSE(shell.main_window().button("Export Selected")->isEnabled());

    // The close is queued to run inside exec, so exec returns 0 only if closing the main window
    // ends the program; otherwise the ten-second timer exits with 1.
    QTimer::singleShot(0, &shell.main_window(), [&] { shell.main_window().close(); });
    QTimer::singleShot(10000, &shell.main_window(), [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST(Shell, ErrorsShowTheirCauseInTheDetailsAndOnStandardErrorWithControlsEscaped) {
    testing::qt_application();
    const struct {
        std::string details;
        std::string shown;
    } cases[] = {
        {"/g/caf\xc3\xa9 a.pack: not found", "/g/caf\xc3\xa9 a.pack: not found"},
        {"/g/\x1b[2J\xc2\x9b"
         "1m\x9b.pack: bad\r\n",
         "/g/\\x1b[2J\\u009b1m\\x9b.pack: bad\\x0d\\x0a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // A fresh shell per case keeps an earlier case's message box from being found.
        Shell shell(ombrel_description(std::make_shared<testing::FakeAssetManager>(0)));
        ::testing::internal::CaptureStderr();
        shell.post(message::MainWindow{main_window::ShowError{"Failed to load resource file!", c.details}});
        QMessageBox* box = nullptr;
        testing::process_events_until([&] { return (box = shell.main_window().findChild<QMessageBox*>()) != nullptr; },
                                      5s);
        // Capture is ended before the ASSERT below, since a failing ASSERT returns and would
        // otherwise leave standard error captured.
        const std::string printed = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Failed to load resource file!");
        EXPECT_EQ(box->detailedText().toStdString(), c.shown);
        // The printed line carries the message followed by the escaped details in parentheses.
        EXPECT_NE(printed.find("Failed to load resource file! (" + c.shown + ")\n"), std::string::npos) << printed;
    }
}

// The file dialog lists the very files a drop would load.
TEST(Shell, TheFileDialogOffersTheFilesADropTakes) {
    testing::qt_application();
    testing::TemporaryFolder folder;
    // The names mix letter case, bare words and near-miss extensions, so only the filter's own
    // rules decide which are listed.
    const std::string names[] = {"a.resources", "B.RESOURCES", "c.Pack", "d.PACK", "e.pack.txt",
                                 "resources",   "f.txt",       "g.pak",  "h.Resources"};
    for (const auto& name : names) std::ofstream(folder.path() / name) << "x";
    Shell shell(ombrel_description(std::make_shared<testing::FakeAssetManager>(0)));
    shell.post(message::MainWindow{main_window::PickGameFiles{}});
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(testing::process_events_until(
        [&] { return (dialog = shell.main_window().findChild<QFileDialog*>()) != nullptr; }, 5s));
    auto* view = dialog->findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    dialog->setDirectory(path_to_qt(folder.path()));
    std::set<std::string> taken;
    for (const auto& name : names) {
        // The expected set comes from the same first file filter a drop uses, so the dialog is
        // checked against that rule, not a copied list.
        if (shell.app().description.file_filters[0].extension_of(name)) taken.insert(name);
    }
    // The folder is listed in the background; once the dialog shows as many files as a drop takes,
    // a moment more lets a wrong filter show more.
    auto rows = [&] { return view->model()->rowCount(view->rootIndex()); };
    testing::process_events_until([&] { return rows() >= int(taken.size()); }, 10s);
    // A condition that is never true turns this into a plain 200 ms wait with events running.
    testing::process_events_until([] { return false; }, 200ms);
    std::set<std::string> offered;
    for (int row = 0; row < rows(); ++row) {
        offered.insert(from_qt(view->model()->index(row, 0, view->rootIndex()).data().toString()));
    }
    EXPECT_EQ(offered, taken);
    // Five of the nine names are taken, so an empty result on both sides cannot pass.
    EXPECT_EQ(taken.size(), 5u);
    dialog->close();
}

// Closing the main window ends the program at once: a running export is cancelled and waited for
// (its assets under way finish), a running load is left to end on its own.
TEST(Shell, ClosingCancelsAnExportAndLeavesALoadRunning) {
    testing::qt_application();
    enum class Busy { Export, Load };
    for (const Busy busy : {Busy::Export, Busy::Load}) {
        auto manager = std::make_shared<testing::FakeAssetManager>(10);
        // The flag is atomic because the load's job thread reads it while the test thread sets it.
        std::atomic<bool> released = false;
        // The export runs until it is cancelled; the load until the test lets it go.
        manager->during_export = [&] {
            while (manager->cancels == 0) std::this_thread::sleep_for(1ms);
        };
        manager->during_load = [&] {
            while (!released) std::this_thread::sleep_for(1ms);
        };
        // Timing starts before the shell is built, so the check below covers its destruction too.
        const auto started = std::chrono::steady_clock::now();
        {
            Shell shell(ombrel_description(manager));
            shell.start();
            shell.post(message::Splash{splash::Finished{}});
            ASSERT_TRUE(testing::process_events_until([&] { return shell.main_window().isVisible(); }, 5s));
            if (busy == Busy::Export) {
                shell.post(message::ExportAll{});
                // Waiting until the busy flag is set makes the close land while the job is
                // running.
                ASSERT_TRUE(testing::process_events_until([&] { return shell.app().description.exporting; }, 5s));
            } else {
                shell.post(message::LoadFiles{{"/games/a.pack"}});
                ASSERT_TRUE(testing::process_events_until([&] { return shell.app().description.loading; }, 5s));
            }
            QTimer::singleShot(0, &shell.main_window(), [&] { shell.main_window().close(); });
            QTimer::singleShot(10000, &shell.main_window(), [] { QCoreApplication::exit(1); });
            EXPECT_EQ(QApplication::exec(), 0);
        }
        // Under ten seconds in all means the export's cancel did not hang and the load was not
        // waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        if (busy == Busy::Export) {
            EXPECT_EQ(manager->cancels, 1);
            EXPECT_EQ(jobs_left_running(), 0u);
        } else {
            // The load is still running after the shell is gone; releasing it must then let the
            // count of running jobs fall to zero.
            EXPECT_EQ(jobs_left_running(), 1u);
            released = true;
            EXPECT_TRUE(testing::process_events_until([] { return jobs_left_running() == 0; }, 5s));
        }
    }
}

}  // namespace
}  // namespace quarn::ui
