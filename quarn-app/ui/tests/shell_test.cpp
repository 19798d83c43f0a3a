#include <fstream>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "quarn-app/tests/shell_harness.hpp"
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
    std::ofstream(folder.path() / "blocker") << "a file where the folder would go";
    auto manager = std::make_shared<testing::FakeAssetManager>(0);
    manager->rows_after_load = 1234;
    auto description = ombrel_description(manager);
    description.config_folder = folder.path() / "blocker" / "config";
    Shell shell(std::move(description));
    shell.start();

    EXPECT_TRUE(shell.splash_window().isVisible());
    EXPECT_FALSE(shell.main_window().isVisible());
    EXPECT_EQ(shell.splash_window().windowTitle(), "Ombrel v1.3.3");
    ASSERT_TRUE(testing::process_events_until([&] { return shell.main_window().isVisible(); }, 10s));
    EXPECT_FALSE(shell.splash_window().isVisible());
    // Nothing keeps running once the splash is gone.
    EXPECT_FALSE(shell.splash_window().grid().animating());
    EXPECT_TRUE(testing::process_events_until([&] { return !shell.main_window().windowIcon().isNull(); }, 5s));

    shell.post(message::LoadFiles{{"/games/a.pack"}});
    ASSERT_TRUE(testing::process_events_until(
        [&] { return shell.main_window().status().text() == "1234 assets loaded"; }, 10s));
    // The load's files were saved as a settings change; the folder cannot be made, the values stay.
    EXPECT_EQ(shell.app().description.current_settings.last_files, std::vector<std::filesystem::path>{"/games/a.pack"});
    EXPECT_TRUE(shell.main_window().button("Export All")->isEnabled());
    EXPECT_FALSE(shell.main_window().button("Export Selected")->isEnabled());

    QTimer::singleShot(0, &shell.main_window(), [&] { shell.main_window().close(); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace quarn::ui
