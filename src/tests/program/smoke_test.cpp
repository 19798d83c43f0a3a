// The whole program on a real X display (run under xvfb-run): the shell over the game's
// AssetManager loads the fixture game, searches it, copies and previews a row, driven by keys that
// xdotool types into the window as a user would. A mouse click selects the row; no key does.

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include "quarn-app/app_description.hpp"
#include "quarn-app/ui/shell.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"
#include "quarn-app/ui/windows/main_window.hpp"
#include "src/game/game_asset_manager.hpp"
#include "src/tests/fixtures/fixture_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using quarn::testing::process_events_until;

// The export run is not built yet: an export ends at once with its final report.
class NoExportAssetManager final : public GameAssetManager {
public:
    using GameAssetManager::GameAssetManager;
    void export_rows(quarn::Settings, std::optional<quarn::MessageSender> sender, std::vector<std::uint64_t>) override {
        if (sender) sender->send(quarn::ExportProgress{100, true});
    }
};

void xdotool(const QStringList& arguments) { ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString(); }

TEST(Program, LoadsTheFixtureGameSearchesCopiesAndPreviewsDrivenByKeys) {
    quarn::testing::qt_application();
    ScopedOodleDecoder decoder{fixtures::stand_in_decoder()};
    fixtures::GameFolder folder;
    const auto game = fixtures::write_fixture_game(folder);

    auto manager = std::make_shared<NoExportAssetManager>(Catalogue::create());
    auto description = quarn::ombrel_description(manager);
    description.config_folder = folder.make_folder("config");
    description.current_settings.last_files = {{game.dlc_archive}};
    // Raw files too: their preview shows the entry's bytes.
    description.current_settings.load_settings |= quarn::LOAD_RAW_FILES;
    quarn::ui::Shell shell(std::move(description));
    shell.start();
    auto& window = shell.main_window();
    ASSERT_TRUE(process_events_until([&] { return window.isVisible() && window.isActiveWindow(); }, 15s));
    const auto& app = shell.app();

    // Tab to "Load Last File" and press it.
    QPushButton* load_last = window.asset_list().empty_page().findChild<QPushButton*>();
    ASSERT_NE(load_last, nullptr);
    for (int tab = 0; tab < 60 && QApplication::focusWidget() != load_last; ++tab) {
        xdotool({"key", "Tab"});
        process_events_until([&] { return false; }, 30ms);
    }
    ASSERT_EQ(QApplication::focusWidget(), load_last);
    xdotool({"key", "space"});
    ASSERT_TRUE(process_events_until([&] { return !app.description.loading && manager->loaded_count() > 0; }, 30s));
    const auto loaded = manager->loaded_count();

    // Ctrl+F, then the search as typed.
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(process_events_until([&] { return QApplication::focusWidget() == &window.search_input(); }, 5s));
    xdotool({"type", "--delay", "30", "e1"});
    ASSERT_TRUE(process_events_until([&] { return app.search_text == "e1" && manager->visible_count() < loaded; }, 10s));
    ASSERT_GE(manager->visible_count(), 1u);
    for (std::uint64_t row = 0; row < manager->visible_count(); ++row) {
        EXPECT_NE(manager->row_info(row).front().text.find("e1"), std::string::npos);
    }
    const QString status = QString("Showing %1 assets out of %2 loaded").arg(manager->visible_count()).arg(loaded);
    EXPECT_TRUE(process_events_until([&] { return window.status().text() == status; }, 5s));

    // Click the raw file's row.
    std::uint64_t raw = 0;
    while (raw < manager->visible_count() && manager->row_info(raw)[1].text != "Raw File") ++raw;
    ASSERT_LT(raw, manager->visible_count());
    const QPoint row = window.asset_list().viewport()->mapToGlobal(QPoint(100, int(raw) * 28 + 14));
    xdotool({"mousemove", QString::number(row.x()), QString::number(row.y()), "click", "1"});
    ASSERT_TRUE(process_events_until([&] { return app.description.selection == std::set<std::uint64_t>{raw}; }, 5s));

    // Ctrl+C copies the selected row's name; "p" opens the preview, which shows that row.
    xdotool({"key", "ctrl+c"});
    const QString name = QString::fromStdString(manager->row_info(raw)[0].text);
    EXPECT_TRUE(process_events_until([&] { return QGuiApplication::clipboard()->text() == name; }, 5s));
    xdotool({"key", "p"});
    ASSERT_TRUE(process_events_until(
        [&] { return app.main_content.preview && app.main_content.preview->raw().has_value(); }, 10s));
    const auto& shown = app.main_content.preview->name();
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(name.endsWith(QString::fromStdString(shown))) << shown;
}

}  // namespace
}  // namespace ombrel
