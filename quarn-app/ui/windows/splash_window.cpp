/*
 * Builds the fixed 865 by 570 splash window: a frame holding a text panel on the left and the
 * animated grid on the right, filled from the app's description. Its two actions leave through
 * `post`: the link button sends OpenLink and the grid's callback sends Finished. Both lambdas
 * capture their own copy of `post`, so the window keeps no state beyond the grid pointer.
 */
#include "quarn-app/ui/windows/splash_window.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/widgets/grid_background.hpp"
#include "quarn-app/ui/widgets/styled_box.hpp"

namespace quarn::ui {

namespace {

// A label under `parent`. A `pixels` of 0 or less keeps the inherited font size, and an empty
// `colour` leaves the text colour to the style sheets.
QLabel* text(const QString& content, QWidget* parent, int pixels = 0, std::optional<style::Colour> colour = {}) {
    auto* label = new QLabel(content, parent);
    if (pixels > 0) {
        QFont font = label->font();
        font.setPixelSize(pixels);
        label->setFont(font);
    }
    if (colour) {
        label->setStyleSheet("color: " + to_qt(*colour).name() + ";");
    }
    return label;
}

}  // namespace

SplashWindow::SplashWindow(const App& app, Post post) : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    const auto& d = app.description;
    setWindowTitle(to_qt(app.title(app.splash_window)));
    setFixedSize(865, 570);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new StyledBox(style::SPLASH_FRAME, this);
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    auto* panel = new StyledBox(style::SPLASH_PANEL, frame);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    column->addSpacing(20);
    auto* name = text(to_qt(d.short_name).toUpper(), panel, 32);
    // Taken from the label after its 32-pixel size was set, so the bold font keeps that size.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    column->addWidget(name);
    column->addWidget(text(to_qt(d.title_text), panel));
    column->addSpacing(42);
    column->addWidget(text("Version " + to_qt(d.version_text), panel));
    auto* maker_row = new QHBoxLayout;
    maker_row->setSpacing(4);
    maker_row->addWidget(text("Developed by:", panel));
    maker_row->addWidget(text(to_qt(d.maker_name), panel, 0, style::PINK));
    maker_row->addStretch(1);
    column->addLayout(maker_row);
    auto* link = new QPushButton(to_qt(d.website_link), panel);
    link->setStyleSheet(button_sheet(style::link_button));
    link->setCursor(Qt::PointingHandCursor);
    // With `this` as the context object, Qt drops the connection when the window is destroyed.
    connect(link, &QPushButton::clicked, this, [post] { post(message::Splash{splash::OpenLink{}}); });
    column->addWidget(link, 0, Qt::AlignLeft);
    column->addStretch(1);
    column->addWidget(text("", panel, 14, style::MID_GREY));
    column->addSpacing(10);
    auto* notice = text(to_qt(d.notice_text), panel);
    // Wrapped so a long notice breaks into lines within the panel's width.
    notice->setWordWrap(true);
    column->addWidget(notice);
    column->addSpacing(20);
    grid_ = new GridBackground([post] { post(message::Splash{splash::Finished{}}); }, frame);
    // One third and two thirds, whatever the texts would like.
    for (auto* side : {static_cast<QWidget*>(panel), static_cast<QWidget*>(grid_)}) {
        // Ignored drops the widgets' width hints, so only the stretch factors 1 and 2 below split
        // the row. Of 865 pixels less the two 1-pixel margins (863), the panel gets about 288 and
        // the grid about 575.
        side->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    }
    row->addWidget(panel, 1);
    row->addWidget(grid_, 2);
}

}  // namespace quarn::ui
