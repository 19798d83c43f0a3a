/*
 * Drives a shown MainWindow over an App built from a fake asset manager, and checks what its
 * widgets show after App fields are set by hand and refresh is called: the search bar and status
 * line, the bottom bar's buttons and export progress, the width the preview pane leaves to the
 * asset list, the About page switch, and the header badge. The window's posted messages are only
 * collected, never applied. Each test therefore sets the state that handling them would produce
 * before the next refresh. Layout checks first let queued events run and draw the window. The test
 * that names a real preview image needs a Vulkan device through the GpuTest fixture.
 */
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "quarn-app/tests/fake_asset_manager.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"
#include "quarn-app/ui/widgets/header_badge.hpp"
#include "quarn-app/ui/widgets/preview_pane_view.hpp"
#include "quarn-app/ui/windows/main_window.hpp"
#include "quarn-gpu/tests/vulkan_validation.hpp"

namespace quarn::ui {
namespace {

using namespace std::chrono_literals;

// Members are initialized in declaration order. The manager therefore exists before the App built
// from its description, and the App exists before the window that is given it.
struct Window {
    // The row count goes to the fake manager. The first test reads it back in the status line, for
    // example 500000 rows giving "500000 assets loaded".
    explicit Window(std::uint64_t rows)
        : manager(std::make_shared<testing::FakeAssetManager>(rows)),
          app(ombrel_description(manager)),
          window(app, [this](Message message) { posted.push_back(std::move(message)); }) {
        // Shown so that isVisible on child widgets reflects the window's own rules; the children
        // of a hidden window always report invisible.
        window.show();
    }
    // Looks a button up by its caption. A missing caption is recorded as a non-fatal failure that
    // names the caption.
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

// The rows trace three rules. The Search button is shown only above 500000 loaded assets (500000
// hidden, 500001 shown, 300 hidden). Search and Clear are enabled only with typed text and neither
// loading nor exporting. The status reads "Showing N assets out of N loaded" with text, "N assets
// loaded" without, and "Loading..." while loading, while exporting keeps the "Showing" form.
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
    // A fresh Window per row keeps one row's state from leaking into the next.
    for (const auto& c : cases) {
        Window w(c.loaded);
        w.app.search_text = c.text;
        w.app.description.loading = c.loading;
        w.app.description.exporting = c.exporting;
        // Fields were written directly, so only refresh brings them into the widgets.
        w.window.refresh();
        // Streaming the loaded count names the failing row.
        EXPECT_EQ(w.button("Search").isVisible(), c.search_shown) << c.loaded;
        EXPECT_EQ(w.button("Search").isEnabled(), c.search_enabled);
        EXPECT_EQ(w.button("Clear").isEnabled(), c.search_enabled);
        // While busy the input becomes read-only rather than disabled, and the next check shows it
        // keeps the typed text.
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

    // A selection would enable Export Selected, so its staying disabled here comes from the export
    // being in progress.
    w.app.description.selection = {3};
    w.app.description.exporting = true;
    // 150 is outside the bar's range: the value is held at 100 while the text shows the raw
    // "150%".
    w.app.description.export_percent = 150;
    w.window.refresh();
    for (const char* caption : {"Load File", "Export Selected", "Export All"}) {
        EXPECT_FALSE(w.button(caption).isEnabled()) << caption;
    }
    EXPECT_TRUE(w.button("Cancel").isEnabled());
    EXPECT_TRUE(w.window.progress().isVisible());
    EXPECT_EQ(w.window.progress().value(), 100);
    EXPECT_EQ(w.window.progress().text(), "150%");

    // Cleared so that only the Cancel click's message is counted.
    w.posted.clear();
    w.button("Cancel").click();
    ASSERT_EQ(w.posted.size(), 1u);
    // The Message variant holds message::MainWindow, whose message holds main_window::Action.
    // std::get throws bad_variant_access if either level holds another alternative.
    const auto& action = std::get<main_window::Action>(std::get<message::MainWindow>(w.posted[0]).message);
    EXPECT_EQ(action.button, ActionButton::Cancel);
    // The window does not apply its own message, so the test sets the flag the handling would set.
    w.app.description.cancel_requested = true;
    w.window.refresh();
    // Once a cancel is requested, the button's caption becomes "Canceling..." and it is disabled.
    EXPECT_EQ(w.window.button("Cancel"), nullptr);
    EXPECT_FALSE(w.button("Canceling...").isEnabled());

    // The bar's blue fills the whole track.
    w.app.description.export_percent = 100;
    // Refreshed at exactly 100 so that the fill should reach the track's end.
    w.window.refresh();
    const QImage bar = w.window.progress().grab().toImage();
    // The pixel 6 from the right edge on the middle row must already be the blue fill, not the
    // track.
    EXPECT_EQ(bar.pixelColor(bar.width() - 6, bar.height() / 2).rgb(), to_qt(style::BLUE).rgb());
}

// Lets the layout requests run as the event loop would (each pass climbs one level), then draws.
void settle(QWidget& window) {
    for (int pass = 0; pass < 8; ++pass) QCoreApplication::processEvents();
    window.grab();
}

// What the pane shows, long or short, leaves the asset list the width it has beside a short
// preview, about half the window: the pane's texts wrap in its width instead, or are clipped when
// one word is longer than the pane.
TEST(MainWindow, PreviewPaneTakesTheSameWidthWhateverItsTextsSay) {
    // One Window is reused so that the list width from the first, short case is the baseline for
    // the others.
    testing::qt_application();
    // This cause is long and has spaces. It serves as the failure text and also as the text
    // expected whole, wrapped.
    const std::string no_device = "no Vulkan device: the preview needs one (vkCreateInstance: ErrorIncompatibleDriver)";
    const std::string long_name = "textures/environment/props/industrial/long_descriptive_name_02.txt";
    const struct {
        const char* name;
        std::string cause;  // of the preview without a device
        PreviewContent content;
        std::string whole;  // a text shown whole in the pane, on more than one line
    } cases[] = {
        {"short cause", "no GPU", preview::Image{"rock", {}}, ""},
        {"cause of a missing device", no_device, preview::Image{"rock", {}}, no_device},
        {"cause of one long word", std::string(300, 'x'), preview::Image{"rock", {}}, ""},
        {"raw entry of a long name", no_device, preview::Bytes{long_name, {'o', 'k'}}, "Name: " + long_name},
    };
    Window w(10);
    const auto& pane = w.window.preview_pane();
    // Zero means unset. The first case stores its width, and every case must match it.
    int short_width = 0;
    for (const auto& c : cases) {
        // The factory returns an error, so the Preview has no viewport and the pane shows the
        // cause instead.
        w.app.main_content.preview.emplace([&]() -> PreviewViewportResult { return std::unexpected(c.cause); });
        w.app.main_content.preview->show(c.content);
        w.window.refresh();
        settle(w.window);
        const int list_width = w.window.asset_list().width();
        if (short_width == 0) short_width = list_width;
        EXPECT_EQ(list_width, short_width) << c.name;
        // At least two fifths of the window, in integer pixels: a 1000-pixel window requires 400.
        EXPECT_GE(list_width, w.window.width() * 2 / 5) << c.name;
        // Cases with no whole text only check the width.
        if (c.whole.empty()) continue;
        const QLabel* label = nullptr;
        // Only a visible label with exactly the expected text counts. If several match, the last
        // one found is kept.
        for (const auto* candidate : pane.findChildren<QLabel*>()) {
            if (candidate->isVisible() && candidate->text().toStdString() == c.whole) label = candidate;
        }
        ASSERT_NE(label, nullptr) << c.name;
        // The label's rectangle in the pane's coordinates, so it can be compared with the pane's
        // own rect.
        const QRect shown(label->mapTo(&pane, QPoint(0, 0)), label->size());
        // The label must lie wholly inside the pane; the message gives how far its right edge
        // reaches.
        EXPECT_TRUE(pane.rect().contains(shown)) << c.name << ": " << shown.right() << " past " << pane.width();
        // The label must be at least as tall as its wrapped text needs at its width, so no line is
        // cut off at the bottom.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << c.name;
        // At least two font lines tall, which shows the text wrapped instead of widening the pane.
        EXPECT_GE(label->height(), 2 * label->fontMetrics().height()) << c.name << ": one line";
    }
}

using MainWindowOnGpu = testing::GpuTest;

// With a device the panel names the image: a long name wraps or is clipped like any other text.
TEST_F(MainWindowOnGpu, PreviewPaneTakesTheSameWidthWhateverTheImageIsCalled) {
    testing::qt_application();
    Window w(10);
    // Default construction creates a real viewport; without a GPU the test stops at the next
    // assertion.
    w.app.main_content.preview.emplace();
    ASSERT_TRUE(w.app.main_content.preview->viewport()) << "no GPU";
    int short_width = 0;
    // The three names are short, one long word with no spaces (clipped), and a long name with
    // spaces (wrapped).
    for (const char* name : {"rock", "very_long_descriptive_texture_name_variant_02_albedo_lod0",
                             "props industrial very long descriptive texture name variant 02"}) {
        w.app.main_content.preview->show(preview::Image{name, *Image::solid_color(1, 0, 0, 1, false)});
        w.window.refresh();
        settle(w.window);
        const int list_width = w.window.asset_list().width();
        if (short_width == 0) short_width = list_width;
        EXPECT_EQ(list_width, short_width) << name;
    }
    // Checked once, since every name has already matched the first width.
    EXPECT_GE(short_width, w.window.width() * 2 / 5);
}

TEST(MainWindow, PageSwitchesShowTheirPageAndTheirLook) {
    testing::qt_application();
    Window w(10);
    w.window.refresh();
    // The page's address is kept, so that identity and not content shows which page is current.
    const QWidget* list_page = &w.window.current_page();
    // Samples the middle column, three rows from the top of the button's own rendering, where its
    // background shows.
    auto background = [&](const char* caption) {
        const QImage image = w.button(caption).grab().toImage();
        return image.pixelColor(image.width() / 2, 3).rgb();
    };
    // The About button's look before its page opens is the idle look the other buttons keep.
    const auto idle = background("About");
    w.app.about_open = true;
    w.window.refresh();
    EXPECT_NE(&w.window.current_page(), list_page);
    EXPECT_TRUE(w.window.current_page().findChild<QLabel*>() != nullptr);
    // The notice line adds its full stop to a notice that has none.
    QStringList notices;
    for (auto* label : w.window.current_page().findChildren<QLabel*>()) {
        // The notice is found by its fixed opening. Exactly one label may carry it, and it must
        // end with a full stop.
        if (label->text().startsWith("\"OMBREL\" ")) notices << label->text();
    }
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].endsWith(" Tamber Kell.")) << notices[0].toStdString();
    EXPECT_EQ(background("About"), to_qt(style::BLUE).rgb());
    EXPECT_EQ(background("Settings"), idle);
    // Guards the two checks above: if idle were blue as well, they would prove nothing.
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
    // 32 by 32 pixels of 4 bytes each gives 4096 bytes, all 200.
    w.app.header_image = RgbaImage{std::vector<std::uint8_t>(32 * 32 * 4, 200), 32, 32};
    w.window.refresh();
    ASSERT_TRUE(w.window.header_badge().isVisible());

    auto* badge = w.window.header_badge().findChild<HeaderBadge*>();
    ASSERT_NE(badge, nullptr);
    // Waits up to five seconds for the event loop to advance the turn past 0.05, which shows the
    // badge animates while shown.
    ASSERT_TRUE(testing::process_events_until([&] { return badge->t() > 0.05f; }, 5s));
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers the deactivation to the badge at once, so the following check sees its
    // effect without running the loop.
    QApplication::sendEvent(badge, &deactivate);
    EXPECT_FALSE(badge->animating());
    const float still = badge->t();
    // The predicate never holds, so this simply runs the event loop for the full 100 ms; t must
    // not move meanwhile.
    testing::process_events_until([] { return false; }, 100ms);
    EXPECT_EQ(badge->t(), still);
    // At t = 2.5 the angle is half a turn (π), and at 5.0 it is back to 0.
    EXPECT_NEAR(HeaderBadge::angle(2.5f), 3.14159265, 1e-5);
    EXPECT_NEAR(HeaderBadge::angle(5.0f), 0.0, 1e-5);
}

}  // namespace
}  // namespace quarn::ui
