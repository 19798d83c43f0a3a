// The whole program on a real X display (run under xvfb-run): the shell over the game's
// AssetManager loads the fixture game, searches it, copies and previews a row, then exports every
// row, driven by keys that xdotool types into the window as a user would. A mouse click selects
// the row; no key does.

#include <filesystem>
#include <fstream>
#include <map>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include "quarn-app/app_description.hpp"
#include "quarn-app/settings_file.hpp"
#include "quarn-app/ui/shell.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"
#include "quarn-app/ui/windows/main_window.hpp"
#include "src/program/game_asset_manager.hpp"
#include "src/tests/fixtures/export_game.hpp"
#include "src/tests/fixtures/fixture_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using namespace std::chrono_literals;
using quarn::testing::process_events_until;

void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// Tabs until `target` has the focus.
void tab_to(const QWidget* target) {
    for (int tab = 0; tab < 60 && QApplication::focusWidget() != target; ++tab) {
        xdotool({"key", "Tab"});
        process_events_until([&] { return QApplication::focusWidget() == target; }, 30ms);
    }
    ASSERT_EQ(QApplication::focusWidget(), target);
}

TEST(Program, LoadsTheFixtureGameSearchesCopiesPreviewsAndExportsDrivenByKeys) {
    quarn::testing::qt_application();
    ScopedOodleDecoder decoder{fixtures::stand_in_decoder()};
    fixtures::GameFolder folder;
    const auto game = fixtures::write_fixture_game(folder);
    // The export game's archive beside the DLC: images and models that export whole.
    fixtures::GameFolder export_folder;
    const auto exportable = folder.path() / "dlc/dlc2_pc.resources";
    std::filesystem::copy_file(fixtures::write_export_game(export_folder).archive, exportable);

    auto manager = std::make_shared<GameAssetManager>(Catalogue::create());
    auto description = quarn::ombrel_description(manager);
    description.config_folder = folder.make_folder("config");
    const auto output = folder.make_folder("exported");
    quarn::Settings settings;
    settings.last_files = {{game.dlc_archive, exportable}};
    // Raw files too: their preview shows the entry's bytes.
    settings.load_settings |= quarn::LOAD_RAW_FILES;
    settings.image_file_type = quarn::ImageFileType::Tga;
    settings.output_directory = output;
    ASSERT_TRUE(quarn::write_settings_file(description.config_folder, description.short_name, settings));
    description.current_settings = quarn::read_settings_file(description.config_folder, description.short_name);
    ASSERT_EQ(description.current_settings, settings);
    quarn::ui::Shell shell(std::move(description));
    shell.start();
    auto& window = shell.main_window();
    ASSERT_TRUE(process_events_until([&] { return window.isVisible() && window.isActiveWindow(); }, 15s));
    const auto& app = shell.app();

    // Tab to "Load Last File" and press it.
    QPushButton* load_last = window.asset_list().empty_page().findChild<QPushButton*>();
    ASSERT_NE(load_last, nullptr);
    ASSERT_NO_FATAL_FAILURE(tab_to(load_last));
    xdotool({"key", "space"});
    ASSERT_TRUE(process_events_until([&] { return !app.description.loading && manager->loaded_count() > 0; }, 30s));
    const auto loaded = manager->loaded_count();

    // Ctrl+F, then the search as typed.
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(process_events_until([&] { return QApplication::focusWidget() == &window.search_input(); }, 5s));
    xdotool({"type", "--delay", "30", "e1"});
    ASSERT_TRUE(
        process_events_until([&] { return app.search_text == "e1" && manager->visible_count() < loaded; }, 10s));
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

    // Clear the search, then Tab to "Export All" and press it.
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(process_events_until([&] { return QApplication::focusWidget() == &window.search_input(); }, 5s));
    xdotool({"key", "ctrl+a", "BackSpace", "Return"});
    ASSERT_TRUE(process_events_until([&] { return manager->visible_count() == loaded; }, 10s));
    ASSERT_NO_FATAL_FAILURE(tab_to(window.button("Export All")));
    xdotool({"key", "space"});
    const auto finished = [&] {
        if (app.description.exporting) return false;
        for (std::uint64_t row = 0; row < manager->visible_count(); ++row) {
            const auto status = manager->row_info(row)[2].text;
            if (status == "Loaded" || status == "Exporting...") return false;
        }
        return true;
    };
    ASSERT_TRUE(process_events_until(finished, 60s));

    // Everything exports but the probe-only payloads of the fixture game (and the compfile that is
    // no container), which fail, and what was never supported. The fixture's hero shadows the
    // export game's, whose geometry lives in a stream database this folder lacks.
    const std::map<std::pair<std::string, std::string>, std::string> not_exported = {
        {{"anims/run", "Animation"}, "Error"},
        {{"geist/walk", "Animation"}, "Error"},
        {{"geist/idle", "Animation Set"}, "Not Supported"},
        {{"textures/broken", "Image"}, "Not Supported"},
        {{"textures/rock", "Image"}, "Error"},
        {{"hairs/hair/beard", "Model"}, "Error"},
        {{"models/crate", "Model"}, "Error"},
        {{"models/hero", "Model"}, "Error"},
        {{"models/locked", "Model"}, "Not Supported"},
        {{"models/vase", "Model"}, "Error"},
        {{"maps/e1.txt", "Raw File"}, "Error"},
    };
    for (std::uint64_t row = 0; row < manager->visible_count(); ++row) {
        const auto cells = manager->row_info(row);
        const auto expected = not_exported.find({cells[0].text, cells[1].text});
        EXPECT_EQ(cells[2].text, expected == not_exported.end() ? "Exported" : expected->second)
            << cells[0].text << " (" << cells[1].text << ")";
    }

    // The files: images in the chosen type (a TGA's width sits at byte 12), models and their
    // images, the world scenes and a raw file's bytes as stored.
    const auto bytes = [](const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    for (const auto* image : {"images/ui/logo.tga", "images/tex/skin_n.tga", "models/props/_images/cloth.tga"}) {
        const auto tga = bytes(output / image);
        ASSERT_GT(tga.size(), 18u) << image;
        EXPECT_EQ(tga[12], 4) << image;
    }
    for (const auto* scene : {"models/props/crate.kelp", "models/props/barrel.kelp", "worlds/e1_world.kelp",
                              "world_entities/maps/e1.kelp"}) {
        EXPECT_GT(bytes(output / scene).size(), 0u) << scene;
    }
    EXPECT_EQ(bytes(output / "raw_files/decls/fx"), "fx { }");
}

}  // namespace
}  // namespace ombrel
