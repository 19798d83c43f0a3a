// The shell as the user sees it: widgets in their states, grabbed on screen, against the colours of
// the shell's style tables painted over what lies behind them.
#include <functional>
#include <initializer_list>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolTip>

#include <gtest/gtest.h>

#include "quarn-app/tests/shell_harness.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/hex_view.hpp"
#include "quarn-app/ui/widgets/preview_pane_view.hpp"
#include "quarn-app/ui/windows/settings_view.hpp"

namespace quarn::ui {
namespace {

using namespace std::chrono_literals;

// The colours painted one over the other, the first at the bottom.
QColor seen(std::initializer_list<style::Colour> layers) {
    // A one-pixel image that starts transparent takes each layer in turn with the painter's
    // default source-over mode, so a translucent layer blends with those beneath it; a single
    // opaque layer gives exactly its own colour.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter painter(&pixel);
    for (const auto& layer : layers) painter.fillRect(0, 0, 1, 1, to_qt(layer));
    // The painter is ended so its painting is finished on the image before the pixel is read back.
    painter.end();
    return pixel.pixelColor(0, 0);
}

// A pixel of a widget's window as it is on screen, in the widget's coordinates.
QColor on_screen(QWidget& widget, QPoint at) {
    // The whole window is grabbed rather than the widget, so the pixel includes what the window
    // paints beneath the widget; mapTo turns the widget point into window coordinates.
    QWidget& window = *widget.window();
    return window.grab().toImage().pixelColor(widget.mapTo(&window, at));
}

// The brightest pixel of `area` of a widget as it is on screen.
QColor brightest(QWidget& widget, QRect area) {
    QWidget& window = *widget.window();
    // The area is shifted by the widget's origin in its window before it is cut out; a widget at
    // (100, 40) with area (2, 2, 96, 20) copies window pixels (102, 42, 96, 20).
    const QImage shown = window.grab().toImage().copy(area.translated(widget.mapTo(&window, QPoint(0, 0))));
    // Starting at black, only a strictly brighter pixel by qGray replaces the best so far, so ties
    // keep the first one in row order and an empty area returns black.
    QColor most = Qt::black;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (qGray(shown.pixel(x, y)) > qGray(most.rgb())) most = shown.pixelColor(x, y);
        }
    }
    return most;
}

// The top-level widget Qt shows a tooltip in.
QWidget* shown_tooltip() {
    // A tooltip is its own top-level widget of Qt's internal QTipLabel class, so it is found by
    // class name, and hidden ones are skipped.
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
    }
    return nullptr;
}

TEST(ShellLooks, WidgetsInTheirStatesShowTheStyleTablesColours) {
    apply_theme(testing::qt_application());
    testing::Harness h;
    SettingsView settings(h.app, [](Message) {}, nullptr);
    settings.resize(1200, 800);
    settings.show();
    // Setting the page in the app state and refreshing is what switches the view; the lambda then
    // returns that page's widget.
    auto show_page = [&](SettingsPage page) {
        h.app.settings_view.page = page;
        settings.refresh();
        return &settings.page(page);
    };
    PreviewPaneView pane([](Message) {}, true, nullptr);
    pane.resize(500, 400);
    pane.show();
    // Five hundred lines and 100000 bytes give both preview views more than fits in a 500 by 400
    // pane, so each gets a vertical scroll bar to sample.
    pane.text().setPlainText(QString("a line of text\n").repeated(500));
    const std::vector<std::uint8_t> bytes(100'000, 0x41);
    pane.hex().set_bytes(bytes);
    // The text and hex views share this stack; the scroll-bar cases switch it to the view they
    // sample.
    auto& preview_body = *static_cast<QStackedWidget*>(pane.text().parentWidget());

    const auto input = style::search_input(style::InputStatus::Disabled);
    const auto& rails = style::SCROLLABLE;
    struct Case {
        const char* what;
        std::function<QColor()> shown;  // sets the state up, then the pixel
        QColor expected;
    };
    const Case cases[] = {
        {"settings page beside its controls",
         [&] {
             QWidget* page = show_page(SettingsPage::General);
             return on_screen(*page, QPoint(page->width() / 2, page->height() - 20));
         },
         seen({*style::PANEL.background})},
        {"disabled custom-scale field, its text",
         [&] {
             // The second line edit on the General page is taken as the custom-scale field; the
             // case needs it disabled and holding text, or the brightest pixel would be
             // background.
             auto* field = show_page(SettingsPage::General)->findChildren<QLineEdit*>()[1];
             EXPECT_FALSE(field->isEnabled());
             EXPECT_FALSE(field->text().isEmpty());
             // Inside the border: the text is all that is brighter than the background.
             return brightest(*field, field->rect().adjusted(2, 2, -2, -2));
         },
         seen({input.value})},
        {"tooltip, its border and its inside",
         [&] {
             // The last check box on the page that has a tooltip is used.
             QCheckBox* raw = nullptr;
             for (auto* box : show_page(SettingsPage::General)->findChildren<QCheckBox*>()) {
                 if (!box->toolTip().isEmpty()) raw = box;
             }
             QToolTip::showText(raw->mapToGlobal(QPoint(4, 4)), raw->toolTip(), raw);
             QWidget* tip = nullptr;
             // The tooltip appears only once events are processed, so events run until a visible
             // tip widget exists, for up to five seconds.
             EXPECT_TRUE(testing::process_events_until([&] { return (tip = shown_tooltip()) != nullptr; }, 5s));
             const QImage image = tip->grab().toImage();
             // At mid-height, column 3 lies inside the border and column 0 on it.
             const int middle = image.height() / 2;
             EXPECT_EQ(image.pixelColor(3, middle), seen({*style::TOOLTIP.background}));
             // The tip is hidden before returning so a later grab does not catch it.
             QToolTip::hideText();
             return image.pixelColor(0, middle);
         },
         seen({style::TOOLTIP.border.colour})},
        {"pick list, the option under the cursor",
         [&] {
             auto* list = show_page(SettingsPage::Images)->findChildren<QComboBox*>()[0];
             list->showPopup();
             QAbstractItemView& options = *list->view();
             const QPoint over = options.visualRect(options.model()->index(2, 0)).center();
             // A synthetic move over the third option's centre, with its global position mapped
             // from the viewport, makes the list hover that row as a real cursor would.
             QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(options.viewport()->mapToGlobal(over)),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
             QCoreApplication::sendEvent(options.viewport(), &move);
             const QImage image = options.viewport()->grab().toImage();
             const QPoint other = options.visualRect(options.model()->index(0, 0)).center();
             // The first option, not hovered, must still show the plain menu background, so only
             // the hovered row differs; x 2 stays just inside each row's left edge.
             EXPECT_EQ(image.pixelColor(2, other.y()), seen({style::MENU.background}));
             list->hidePopup();
             return image.pixelColor(2, over.y());
         },
         seen({style::MENU.selected_background})},
        {"preview text view, the end of its scroll bar",
         [&] {
             // The text view is put on top of the stack so its scroll bar is laid out and painted
             // before the window is grabbed.
             preview_body.setCurrentWidget(&pane.text());
             QScrollBar& bar = *pane.text().verticalScrollBar();
             // Four pixels above the bar's bottom end, the case expects the rail colour rather
             // than the handle's.
             return on_screen(bar, QPoint(bar.width() / 2, bar.height() - 4));
         },
         seen({rails.rail})},
        {"preview hex view, the end of its scroll bar",
         [&] {
             preview_body.setCurrentWidget(&pane.hex());
             QScrollBar& bar = *pane.hex().verticalScrollBar();
             return on_screen(bar, QPoint(bar.width() / 2, bar.height() - 4));
         },
         seen({rails.rail})},
    };
    // Cases run in order on the same views, so the page or stack widget one leaves shown is still
    // shown when the next starts.
    for (const auto& c : cases) {
        const QColor shown = c.shown();
        // Within one step of 8-bit rounding.
        const int off = std::max({std::abs(shown.red() - c.expected.red()), std::abs(shown.green() - c.expected.green()),
                                  std::abs(shown.blue() - c.expected.blue())});
        EXPECT_LE(off, 1) << c.what << ": " << shown.name().toStdString() << " for " << c.expected.name().toStdString();
    }
}

}  // namespace
}  // namespace quarn::ui
