/*
 * Drives AssetListView as a real widget against a FakeAssetManager. The tests cover painting and
 * scroll reports at a million rows, scroll bar and header layout, the right-click row menu, key
 * handling, the empty and loading pages, escaping of control characters in names, and resizing a
 * column by dragging a divider. Messages the view posts are captured. ListWindow also applies them
 * to its App and refreshes the view, so the view sees the same state changes the shell would make.
 * Pixel positions throughout assume rows 28 px tall.
 */
#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "quarn-app/tests/fake_asset_manager.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/tests/mouse.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"
#include "quarn-app/ui/widgets/column_divider.hpp"
#include "quarn-app/ui/widgets/list_header.hpp"
#include "quarn-app/ui/widgets/spinner.hpp"

namespace quarn::ui {
namespace {

using namespace std::chrono_literals;

TEST(AssetListView, ScrolledToTheLastOfAMillionRowsPaintsIt) {
    testing::qt_application();
    constexpr std::uint64_t ROWS = 1'000'000;
    App app(ombrel_description(std::make_shared<testing::FakeAssetManager>(ROWS)));
    // Selecting the second-to-last row makes it paint in the highlight blue checked below.
    app.description.selection = {ROWS - 2};
    std::vector<Message> posted;
    AssetListView view(app, [&](Message message) { posted.push_back(std::move(message)); });
    view.resize(800, 600);
    view.show();
    view.refresh();
    // One million rows at 28 px make 28,000,000 px of content, so 1e12 is far past the end.
    view.scroll_to(0, 1e12);  // past the end: held at the last row
    // The predicate is never true, so this just pumps events for the full 20 ms while layout and
    // painting settle.
    testing::process_events_until([] { return false; }, 20ms);

    const QRect area = view.viewport()->rect();
    // 2 px above the bottom lies in the last row. 30 px up is past one 28 px row, so it lies in
    // the row before.
    EXPECT_EQ(view.row_at(QPoint(10, area.height() - 2)), ROWS - 1);
    EXPECT_EQ(view.row_at(QPoint(10, area.height() - 30)), ROWS - 2);
    const QImage image = view.viewport()->grab().toImage();
    // An odd row's grey beside the Status text, and the selected row above it in blue.
    EXPECT_EQ(image.pixelColor(600, area.height() - 25).rgb(), to_qt(style::GREY_090).rgb());
    EXPECT_EQ(image.pixelColor(600, area.height() - 50).rgb(), to_qt(style::BLUE).rgb());

    // Scrolling reported the viewport, which ends at the last row.
    ASSERT_FALSE(posted.empty());
    // This unwraps the nested variants Message, then MainWindow, then Content, then AssetList,
    // then Scrolled. std::get throws if the last message has another shape, which fails the test.
    const auto& content = std::get<main_window::Content>(std::get<message::MainWindow>(posted.back()).message);
    const auto& scrolled = std::get<list::Scrolled>(std::get<component::AssetList>(content.message).message);
    // The reported viewport ends at the content height, 1,000,000 × 28 = 28,000,000, within 1 px.
    EXPECT_NEAR(scrolled.viewport.y + scrolled.viewport.height, ROWS * 28.0, 1.0);
}

TEST(AssetListView, VerticalBarRunsBesideTheRowsBelowAHeaderOfFullWidth) {
    testing::qt_application();
    App app(ombrel_description(std::make_shared<testing::FakeAssetManager>(1000)));
    AssetListView view(app, [](Message) {});
    view.resize(800, 600);
    view.show();
    view.refresh();
    testing::process_events_until([] { return false; }, 20ms);

    const QScrollBar& bar = *view.verticalScrollBar();
    ASSERT_TRUE(bar.isVisible());
    const QRect rows = view.viewport()->geometry();
    const QRect bar_area(bar.mapTo(&view, QPoint(0, 0)), bar.size());
    EXPECT_EQ(bar_area.top(), rows.top());
    // QRect::right() is left + width - 1, so the bar starts on the first column past the viewport.
    EXPECT_EQ(bar_area.left(), rows.right() + 1);
    // The header covers the full width from y = 0 down to where the rows begin, so it also spans
    // the space above the bar.
    EXPECT_EQ(view.header().geometry(), QRect(0, 0, view.width(), rows.top()));
}

// An asset list in a window whose posted messages go through App::update, as the shell does.
struct ListWindow {
    // manager is declared before app, so it is built first and can be handed to
    // ombrel_description.
    explicit ListWindow(std::uint64_t rows)
        : manager(std::make_shared<testing::FakeAssetManager>(rows)), app(ombrel_description(manager)) {
        // The view is parented to window, which deletes it. The pointer is only a handle.
        view = new AssetListView(
            app, [this](Message message) { post(std::move(message)); }, &window);
        view->resize(900, 400);
        window.resize(900, 400);
        window.show();
        view->refresh();
    }
    // Each message is recorded, applied to the app and followed by a refresh, as the shell's
    // update loop would do.
    void post(Message message) {
        posted.push_back(message);
        apply_message(app, std::move(message));
        view->refresh();
    }
    // A point of the window in the middle of row `row` (rows scrolled to the top).
    QPoint row_point(std::uint64_t row) const {
        // x = 200 is inside the first column. y is the middle of the row: row 3 gives 3 × 28 + 14
        // = 98. This is only right while the list is unscrolled.
        return view->viewport()->mapTo(&window, QPoint(200, int(row * 28 + 14)));
    }
    QMenu* open_menu() const {
        // Menus are children of the view, so the visible one is the open menu. nullptr means none
        // is open.
        for (auto* menu : view->findChildren<QMenu*>()) {
            if (menu->isVisible()) return menu;
        }
        return nullptr;
    }

    std::shared_ptr<testing::FakeAssetManager> manager;
    App app;
    QWidget window;
    AssetListView* view = nullptr;
    std::vector<Message> posted;
};

// Renders a menu as text: a separator is "|", a disabled action is wrapped in parentheses, and a
// submenu's entries follow in brackets, recursively. For example, "(Export) | Preview[Asset Asset
// (Raw)]".
QStringList entries(const QMenu& menu) {
    QStringList texts;
    for (auto* action : menu.actions()) {
        QString text = action->isSeparator() ? "|" : action->text();
        if (!action->isEnabled()) text = "(" + text + ")";
        if (action->menu()) text += "[" + entries(*action->menu()).join(" ") + "]";
        texts << text;
    }
    return texts;
}

TEST(AssetListView, RowMenuOpensForARightPressAndReleaseOverOneRow) {
    testing::qt_application();
    // Each pass builds a fresh window. While exporting, the Export entry must be disabled.
    for (const bool exporting : {false, true}) {
        ListWindow w(10);
        w.app.description.exporting = exporting;
        testing::Mouse mouse(w.window);
        // The press and the release fall on different rows, so no menu may open.
        mouse.press(w.row_point(3), Qt::RightButton);
        mouse.release(w.row_point(4), Qt::RightButton);
        EXPECT_EQ(w.open_menu(), nullptr);
        mouse.press(w.row_point(3), Qt::RightButton);
        // A left press while the right button is held must stop the right release from opening the
        // menu.
        mouse.press(w.row_point(3), Qt::LeftButton);
        mouse.release(w.row_point(3), Qt::RightButton);
        EXPECT_EQ(w.open_menu(), nullptr) << "a left press cancels the menu";
        mouse.release(w.row_point(3), Qt::LeftButton);

        mouse.press(w.row_point(3), Qt::RightButton);
        mouse.release(w.row_point(3), Qt::RightButton);
        QMenu* menu = w.open_menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entries(*menu).join(" "), QString(exporting ? "(Export)" : "Export") +
                                                " | Preview[Asset Asset (Raw)] | Copy[Name Type Status Info]");
        w.posted.clear();
        // Entry 2 is the Preview submenu, after Export and the separator. Its entry 1 is "Asset
        // (Raw)", which must post one raw PreviewAsset for row 3.
        menu->actions()[2]->menu()->actions()[1]->trigger();
        ASSERT_EQ(w.posted.size(), 1u);
        const auto& preview = std::get<message::PreviewAsset>(w.posted[0]);
        EXPECT_EQ(preview.row, 3u);
        EXPECT_TRUE(preview.raw);
        menu->close();
    }
}

TEST(AssetListView, LeavesSelectionAndPageKeysToTheWindow) {
    testing::qt_application();
    ListWindow w(1000);
    const double top = w.view->vertical_offset();
    // The view must leave each key unaccepted so it reaches the window, and must not scroll by
    // itself.
    for (const int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w.view, &press);
        EXPECT_FALSE(press.isAccepted()) << key;
    }
    EXPECT_EQ(w.view->vertical_offset(), top);
}

TEST(AssetListView, EmptyListsSayWhyAndOfferTheLastFiles) {
    testing::qt_application();
    // With nothing loaded, the load hint shows, and the button shows only when there are last
    // files; it is disabled while exporting. With 5 assets and no search match, the no-match hint
    // shows instead.
    const struct {
        std::uint64_t loaded;
        bool last_files;
        bool exporting;
        QString message;
        bool button_shown;
        bool button_enabled;
    } cases[] = {
        {0, true, false, "Load a supported game file to view and export assets.", true, true},
        {0, true, true, "Load a supported game file to view and export assets.", true, false},
        {0, false, false, "Load a supported game file to view and export assets.", false, false},
        {5, true, false, "No assets were found. Try adjusting your search term.", true, true},
    };
    for (const auto& c : cases) {
        ListWindow w(c.loaded);
        if (c.loaded > 0) {
            SearchQuery query;
            // An include term that the test expects to match none of the fake names.
            query.names[0] = {NameTerm::Kind::Include, "nothing"};
            w.manager->search(query);
        }
        if (c.last_files) w.app.description.current_settings.last_files = {{"/games/a.resources"}};
        w.app.description.exporting = c.exporting;
        w.view->refresh();
        ASSERT_TRUE(w.view->empty_page().isVisible());
        EXPECT_EQ(w.view->empty_page().findChild<QLabel*>()->text(), c.message);
        auto* button = w.view->empty_page().findChild<QPushButton*>();
        EXPECT_EQ(button->isVisible(), c.button_shown);
        if (c.button_shown) {
            EXPECT_EQ(button->isEnabled(), c.button_enabled);
            button->click();
            // click() does nothing on a disabled button, so LoadLastFiles must be posted exactly
            // when the button is enabled.
            EXPECT_EQ(c.button_enabled,
                      !w.posted.empty() && std::holds_alternative<message::LoadLastFiles>(w.posted.back()));
        }
    }
}

TEST(AssetListView, LoadingShowsTheTurningSpinnerWhateverTheListHolds) {
    testing::qt_application();
    ListWindow w(100);
    // 100 rows are present, yet loading must still show the turning spinner and hide the empty
    // page.
    w.app.description.loading = true;
    w.view->refresh();
    EXPECT_TRUE(w.view->spinner()->isVisible());
    EXPECT_TRUE(w.view->spinner()->animating());
    EXPECT_FALSE(w.view->empty_page().isVisible());
    w.app.description.loading = false;
    w.view->refresh();
    EXPECT_FALSE(w.view->spinner()->isVisible());
    EXPECT_FALSE(w.view->spinner()->animating());
}

TEST(AssetListView, ControlsInANameShowAsTheirEscapes) {
    testing::qt_application();
    // Paints a one-row list holding only the given name and returns the viewport's pixels.
    const auto painted = [](std::string name) {
        auto manager = std::make_shared<testing::FakeAssetManager>(1);
        manager->names = {std::move(name)};
        App app(ombrel_description(manager));
        AssetListView view(app, [](Message) {});
        view.resize(800, 100);
        view.show();
        view.refresh();
        testing::process_events_until([] { return false; }, 20ms);
        return view.viewport()->grab().toImage();
    };
    // A right-to-left override would show the first as "ui/barreltxt.png".
    const std::pair<std::string, std::string> names[] = {
        {"ui/barrel\xe2\x80\xaegnp.txt", "ui/barrel\\u202egnp.txt"},
        {"ui/\x1b[7mlogo\xe2\x80\x8b", "ui/\\x1b[7mlogo\\u200b"},
    };
    // Each raw name must paint pixel for pixel like its escaped text.
    for (const auto& [name, shown] : names) {
        EXPECT_TRUE(painted(name) == painted(shown)) << shown;
    }
}

TEST(AssetListView, DraggingADividerResizesItsColumnAndEndsAtLeastFiftyWide) {
    testing::qt_application();
    ListWindow w(10);
    auto* divider = w.view->header().dividers()[0];
    // GRAB_MARGIN + 1 px into the divider, 10 px down, lands on its grip.
    const QPoint grip = divider->mapTo(&w.window, QPoint(ColumnDivider::GRAB_MARGIN + 1, 10));
    testing::Mouse mouse(w.window);
    // The press must hit the divider itself and start a resize.
    ASSERT_EQ(mouse.press(grip), divider);
    EXPECT_TRUE(w.app.main_content.asset_list->resizing);
    // Dragging 320 px left takes the column from 350 to 30. The model keeps the value below 50
    // while the drag lasts.
    mouse.move(grip + QPoint(-320, 0));
    EXPECT_FLOAT_EQ(w.app.description.columns[0].width, 30.0f);  // narrower than 50 while dragging
    // The divider is drawn at the 50 px position, 300 px left of where it started, not 320.
    EXPECT_EQ(divider->mapTo(&w.window, QPoint(0, 0)).x(), grip.x() - 1 - ColumnDivider::GRAB_MARGIN - 300)
        << "drawn 50 wide";
    // Moving back to -300 and releasing there leaves the width at exactly 50.
    mouse.move(grip + QPoint(-300, 0));
    mouse.release(grip + QPoint(-300, 0));
    EXPECT_FLOAT_EQ(w.app.description.columns[0].width, 50.0f);
    EXPECT_FALSE(w.app.main_content.asset_list->resizing);

    // Rows paint cells at the new widths: the Type column now starts 54 pixels in.
    const QImage image = w.view->viewport()->grab().toImage();
    bool text_near_column_two = false;
    // Scans just past the Type column's 54 px start, in the middle of the first row, for any light
    // text pixel.
    for (int x = 58; x < 70; ++x) {
        if (image.pixelColor(x, 14).lightnessF() > 0.5) text_near_column_two = true;
    }
    EXPECT_TRUE(text_near_column_two);
}

}  // namespace
}  // namespace quarn::ui
