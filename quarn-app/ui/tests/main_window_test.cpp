#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "quarn-app/tests/fake_asset_manager.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/header_badge.hpp"
#include "quarn-app/ui/windows/main_window.hpp"

namespace quarn::ui {
namespace {

using namespace std::chrono_literals;

struct Window {
    explicit Window(std::uint64_t rows)
        : manager(std::make_shared<testing::FakeAssetManager>(rows)),
          app(ombrel_description(manager)),
          window(app, [this](Message message) { posted.push_back(std::move(message)); }) {
        window.show();
    }
    QPushButton& button(const char* caption) {
        auto* found = window.button(caption);
        EXPECT_NE(found, nullptr) << caption;
        return *found;
    }

    std::shared_ptr<testing::FakeAssetManager> manager;
    App app;
    MainWindow window;
    std::vector<Message> posted;
};

TEST(MainWindow, SearchBarFollowsTheTextTheListAndTheBusyFlags) {
    testing::qt_application();
    const struct {
        std::uint64_t loaded;
        std::string text;
        bool loading;
        bool exporting;
        bool search_shown;
        bool search_enabled;
        QString status;
    } cases[] = {
        {500'000, "", false, false, false, false, "500000 assets loaded"},
        {500'001, "", false, false, true, false, "500001 assets loaded"},
        {500'001, "a", false, false, true, true, "Showing 500001 assets out of 500001 loaded"},
        {300, "1", false, false, false, true, "Showing 300 assets out of 300 loaded"},
        {300, "1", true, false, false, false, "Loading..."},
        {300, "1", false, true, false, false, "Showing 300 assets out of 300 loaded"},
    };
    for (const auto& c : cases) {
        Window w(c.loaded);
        w.app.search_text = c.text;
        w.app.description.loading = c.loading;
        w.app.description.exporting = c.exporting;
        w.window.refresh();
        EXPECT_EQ(w.button("Search").isVisible(), c.search_shown) << c.loaded;
        EXPECT_EQ(w.button("Search").isEnabled(), c.search_enabled);
        EXPECT_EQ(w.button("Clear").isEnabled(), c.search_enabled);
        EXPECT_EQ(w.window.search_input().isReadOnly(), c.loading || c.exporting);
        EXPECT_EQ(w.window.search_input().text(), QString::fromStdString(c.text));
        EXPECT_EQ(w.window.status().text(), c.status);
    }
}

TEST(MainWindow, BottomBarEnablesItsActionsAndShowsTheExportProgress) {
    testing::qt_application();
    Window w(10);
    w.window.refresh();
    EXPECT_TRUE(w.button("Load File").isEnabled());
    EXPECT_FALSE(w.button("Load Game").isVisible());
    EXPECT_FALSE(w.button("Export Selected").isEnabled());
    EXPECT_TRUE(w.button("Export All").isEnabled());
    EXPECT_FALSE(w.button("Cancel").isVisible());
    EXPECT_FALSE(w.window.progress().isVisible());

    w.app.description.selection = {3};
    w.app.description.exporting = true;
    w.app.description.export_percent = 150;
    w.window.refresh();
    for (const char* caption : {"Load File", "Export Selected", "Export All"}) {
        EXPECT_FALSE(w.button(caption).isEnabled()) << caption;
    }
    EXPECT_TRUE(w.button("Cancel").isEnabled());
    EXPECT_TRUE(w.window.progress().isVisible());
    EXPECT_EQ(w.window.progress().value(), 100);
    EXPECT_EQ(w.window.progress().text(), "150%");

    w.posted.clear();
    w.button("Cancel").click();
    ASSERT_EQ(w.posted.size(), 1u);
    const auto& action = std::get<main_window::Action>(std::get<message::MainWindow>(w.posted[0]).message);
    EXPECT_EQ(action.button, ActionButton::Cancel);
    w.app.description.cancel_requested = true;
    w.window.refresh();
    EXPECT_EQ(w.window.button("Cancel"), nullptr);
    EXPECT_FALSE(w.button("Canceling...").isEnabled());

    // The bar's blue fills the whole track.
    w.app.description.export_percent = 100;
    w.window.refresh();
    const QImage bar = w.window.progress().grab().toImage();
    EXPECT_EQ(bar.pixelColor(bar.width() - 6, bar.height() / 2).rgb(), to_qt(style::BLUE).rgb());
}

TEST(MainWindow, PageSwitchesShowTheirPageAndTheirLook) {
    testing::qt_application();
    Window w(10);
    w.window.refresh();
    const QWidget* list_page = &w.window.current_page();
    auto background = [&](const char* caption) {
        const QImage image = w.button(caption).grab().toImage();
        return image.pixelColor(image.width() / 2, 3).rgb();
    };
    const auto idle = background("About");
    w.app.about_open = true;
    w.window.refresh();
    EXPECT_NE(&w.window.current_page(), list_page);
    EXPECT_TRUE(w.window.current_page().findChild<QLabel*>() != nullptr);
    // The notice line adds its full stop to a notice that has none.
    QStringList notices;
    for (auto* label : w.window.current_page().findChildren<QLabel*>()) {
        if (label->text().startsWith("\"OMBREL\" ")) notices << label->text();
    }
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].endsWith(" Tamber Kell.")) << notices[0].toStdString();
    EXPECT_EQ(background("About"), to_qt(style::BLUE).rgb());
    EXPECT_EQ(background("Settings"), idle);
    EXPECT_NE(idle, to_qt(style::BLUE).rgb());

    w.app.about_open = false;
    w.window.refresh();
    EXPECT_EQ(&w.window.current_page(), list_page);
}

TEST(MainWindow, HeaderBadgeShowsOnlyWithAPictureAndTurnsOnlyWhileItsWindowIsActive) {
    testing::qt_application();
    Window w(10);
    w.window.refresh();
    EXPECT_FALSE(w.window.header_badge().isVisible());
    w.app.header_image = RgbaImage{std::vector<std::uint8_t>(32 * 32 * 4, 200), 32, 32};
    w.window.refresh();
    ASSERT_TRUE(w.window.header_badge().isVisible());

    auto* badge = w.window.header_badge().findChild<HeaderBadge*>();
    ASSERT_NE(badge, nullptr);
    ASSERT_TRUE(testing::process_events_until([&] { return badge->t() > 0.05f; }, 5s));
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(badge, &deactivate);
    EXPECT_FALSE(badge->animating());
    const float still = badge->t();
    testing::process_events_until([] { return false; }, 100ms);
    EXPECT_EQ(badge->t(), still);
    EXPECT_NEAR(HeaderBadge::angle(2.5f), 3.14159265, 1e-5);
    EXPECT_NEAR(HeaderBadge::angle(5.0f), 0.0, 1e-5);
}

}  // namespace
}  // namespace quarn::ui
