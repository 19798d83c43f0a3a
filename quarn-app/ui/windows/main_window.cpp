/*
 * Builds the main window and keeps it in step with the App state, which it only reads. The
 * constructor lays out a top bar, then a stacked widget holding the list page, the about page and
 * a SettingsView; the list page stacks the search bar, the asset list beside the preview pane, and
 * the action bar. It keeps pointers to every control that refresh() later changes. Each click or
 * typed edit becomes a MainWindowMessage, wrapped by to_main and handed to post_, so nothing here
 * edits the state directly. refresh() then reads the state back into the widgets and has to be
 * called after each change for the window to show it.
 */
#include "quarn-app/ui/windows/main_window.hpp"

#include <algorithm>
#include <cstring>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"
#include "quarn-app/ui/widgets/header_badge.hpp"
#include "quarn-app/ui/widgets/preview_pane_view.hpp"
#include "quarn-app/ui/widgets/styled_box.hpp"
#include "quarn-app/ui/windows/settings_view.hpp"
#include "quarn-utils/unicode_case.hpp"

namespace quarn::ui {

namespace {

// The Search button is shown only once loaded_count() reaches this many assets. Return in the
// field submits whatever the count is.
constexpr std::uint64_t SEARCH_BUTTON_FROM = 500001;
// Padding for the top-bar, search-bar and page-switch buttons; the bottom action buttons use
// ACTION_PADDING, which is one pixel taller at top and bottom.
const QMargins BUTTON_PADDING(10, 5, 10, 5);
const QMargins ACTION_PADDING(10, 6, 10, 6);

// Works on a copy of the font, so the caller's font is left as it was; the size is set in pixels,
// not points.
QFont sized_font(QFont font, int pixels, bool bold = false) {
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Turns a tightly packed RGBA buffer of width*4 bytes per row into a QImage. It copies row by row
// through scanLine, so the image's own row stride is respected.
QImage header_picture(const RgbaImage& image) {
    QImage picture(int(image.width), int(image.height), QImage::Format_RGBA8888);
    // A buffer shorter than width*height*4 bytes gives a null image rather than a read past its
    // end. For example, a 32x32 picture needs 4096 bytes. The pixmap made from a null image shows
    // nothing in the badge.
    if (image.pixels.size() < std::size_t(image.width) * image.height * 4) {
        return {};
    }
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(picture.scanLine(int(y)), image.pixels.data() + std::size_t(y) * image.width * 4, image.width * 4);
    }
    return picture;
}

QString upper_name(const std::string& name) { return to_qt(name).toUpper(); }

// Wraps a main-window message in the top-level Message variant that post_ takes.
Message to_main(MainWindowMessage message) { return message::MainWindow{std::move(message)}; }

}  // namespace

// The build order matters: build_top_bar sets about_, settings_ and badge_, and build_search_bar
// sets the search controls. The list page's widgets must exist before the pages are added.
// refresh() dereferences all of these pointers without checking.
MainWindow::MainWindow(const App& app, Post post) : app_(app), post_(std::move(post)) {
    setWindowTitle(to_qt(app_.title(app_.main_window)));
    setMinimumSize(980, 625);
    resize(980, 625);
    setAcceptDrops(true);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_top_bar());

    pages_ = new QStackedWidget(this);
    list_page_ = new QWidget(pages_);
    auto* list_layout = new QVBoxLayout(list_page_);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);
    list_layout->addWidget(build_search_bar());
    auto* content = new QWidget(list_page_);
    auto* content_layout = new QHBoxLayout(content);
    content_layout->setContentsMargins(8, 0, 8, 0);
    content_layout->setSpacing(4);
    // The asset list and the preview pane get equal stretch, so they split the width evenly while
    // both are shown.
    asset_list_ = new AssetListView(app_, post_, content);
    preview_pane_ = new PreviewPaneView(post_, true, content);
    content_layout->addWidget(asset_list_, 1);
    content_layout->addWidget(preview_pane_, 1);
    list_layout->addWidget(content, 1);
    list_layout->addWidget(build_bottom_bar());
    about_page_ = build_about_page();
    settings_page_ = new SettingsView(app_, post_, pages_);
    // Pages are added in the order list, about, settings; refresh() picks among them by widget,
    // not by index.
    pages_->addWidget(list_page_);
    pages_->addWidget(about_page_);
    pages_->addWidget(settings_page_);
    layout->addWidget(pages_, 1);
    // Every drop goes to the window, which takes files as a copy: a text field would take them as
    // text, and as a move when the source proposes one.
    for (auto* field : findChildren<QLineEdit*>()) field->setAcceptDrops(false);
}

// The outer widget's 8-pixel side margins match the content row below, so the styled bar lines up
// with the list and preview.
QWidget* MainWindow::build_top_bar() {
    auto* outer = new QWidget(this);
    auto* outer_layout = new QHBoxLayout(outer);
    outer_layout->setContentsMargins(8, 0, 8, 0);
    auto* bar = new StyledBox(style::TOP_BAR, outer);
    outer_layout->addWidget(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    auto* donate = new QPushButton("Donate", bar);
    donate->setStyleSheet(button_sheet(style::shell_button, BUTTON_PADDING));
    connect(donate, &QPushButton::clicked, this,
            [this] { post_(to_main(main_window::Header{header::OpenDonation{}})); });
    row->addWidget(donate);

    // The stretches on both sides keep the name, "by" and maker line centred between the Donate
    // button and the page switches.
    row->addStretch(1);
    auto* name = new QLabel(upper_name(app_.description.short_name), bar);
    name->setFont(sized_font(font(), 32, true));
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    auto* by = new QLabel("by", bar);
    by->setFont(sized_font(font(), 12));
    row->addWidget(by, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    auto* maker = new QLabel(to_qt(app_.description.maker_name), bar);
    maker->setFont(sized_font(font(), 14));
    maker->setStyleSheet("color: " + to_qt(style::PINK).name() + ";");
    row->addWidget(maker, 0, Qt::AlignVCenter);
    row->addStretch(1);

    auto* group = new StyledBox(style::PAGE_GROUP, bar);
    auto* switches = new QHBoxLayout(group);
    switches->setContentsMargins(2, 2, 2, 2);
    switches->setSpacing(0);
    // About and Settings get their style sheet only in refresh() through set_page_look, which also
    // marks the page that is open.
    about_ = new QPushButton("About", group);
    connect(about_, &QPushButton::clicked, this,
            [this] { post_(to_main(main_window::Header{header::ToggleAbout{}})); });
    auto* separator = new StyledBox(style::SEPARATOR, group);
    separator->setFixedSize(1, 20);
    settings_ = new QPushButton("Settings", group);
    connect(settings_, &QPushButton::clicked, this,
            [this] { post_(to_main(main_window::Header{header::ToggleSettings{}})); });
    switches->addWidget(about_);
    switches->addWidget(separator, 0, Qt::AlignVCenter);
    switches->addWidget(settings_);
    row->addWidget(group, 0, Qt::AlignVCenter);

    // The badge is a fixed 40x36 box. The ring is placed at x=4, and the picture is placed at
    // (6,2) and scaled into 32x32 inside it. It stays hidden until refresh() sees a header image.
    badge_ = new QWidget(bar);
    badge_->setFixedSize(40, 36);
    auto* ring = new HeaderBadge(badge_);
    ring->move(4, 0);
    header_picture_ = new QLabel(badge_);
    header_picture_->setGeometry(6, 2, 32, 32);
    header_picture_->setScaledContents(true);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    badge_->hide();
    return outer;
}

QWidget* MainWindow::build_search_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    search_input_ = new QLineEdit(bar);
    search_input_->setFixedWidth(350);
    search_input_->setPlaceholderText("Search for assets...");
    search_input_->setStyleSheet(search_input_sheet());
    // textEdited fires only on user typing, not on setText, so each keystroke posts the whole new
    // text as a Changed message.
    connect(search_input_, &QLineEdit::textEdited, this,
            [this](const QString& text) { post_(to_main(main_window::Search{search::Changed{from_qt(text)}})); });
    connect(search_input_, &QLineEdit::returnPressed, this, [this] {
        const auto& d = app_.description;
        // Mirrors the enabled state refresh() gives the Search button: Return submits nothing
        // while the text is empty or while loading or exporting.
        if (!app_.search_text.empty() && !d.loading && !d.exporting) {
            post_(to_main(main_window::Search{search::Submit{}}));
        }
    });
    search_ = new QPushButton("Search", bar);
    search_->setStyleSheet(button_sheet(style::shell_button, BUTTON_PADDING));
    connect(search_, &QPushButton::clicked, this, [this] { post_(to_main(main_window::Search{search::Submit{}})); });
    clear_ = new QPushButton("Clear", bar);
    clear_->setStyleSheet(button_sheet(style::shell_button, BUTTON_PADDING));
    connect(clear_, &QPushButton::clicked, this, [this] { post_(to_main(main_window::Search{search::Clear{}})); });
    status_ = new QLabel(bar);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_->setStyleSheet("color: " + to_qt(style::LIGHT_GREY).name() + ";");
    row->addWidget(search_input_);
    row->addWidget(search_);
    row->addWidget(clear_);
    row->addWidget(status_, 1);
    return bar;
}

// The button is parented to the window at first. Adding it to the bottom bar's row reparents it to
// the bar. The action is captured by value, so each button always posts its own ActionButton.
QPushButton* MainWindow::action_button(const QString& caption, ActionButton action) {
    auto* button = new QPushButton(caption, this);
    button->setStyleSheet(button_sheet(style::shell_button, ACTION_PADDING));
    connect(button, &QPushButton::clicked, this, [this, action] { post_(to_main(main_window::Action{action})); });
    return button;
}

QWidget* MainWindow::build_bottom_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 10, 8, 10);
    row->setSpacing(8);
    load_game_ = action_button("Load Game", ActionButton::LoadGame);
    load_file_ = action_button("Load File", ActionButton::LoadFile);
    export_selected_ = action_button("Export Selected", ActionButton::ExportSelected);
    export_all_ = action_button("Export All", ActionButton::ExportAll);
    cancel_ = action_button("Cancel", ActionButton::Cancel);
    progress_ = new QProgressBar(bar);
    // The bar runs 0 to 100; refresh() clamps the export percentage into that range.
    progress_->setRange(0, 100);
    progress_->setFixedSize(200, 32);
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setStyleSheet(progress_bar_sheet());
    for (auto* widget : {load_game_, load_file_, export_selected_, export_all_, cancel_}) {
        row->addWidget(widget);
    }
    row->addStretch(1);
    row->addWidget(progress_);
    return bar;
}

// Centres its labels vertically between two equal stretches. Each label's colour and pixel size
// come from an inline style sheet.
QWidget* MainWindow::build_about_page() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(8);
    column->addStretch(1);
    auto add = [&](const QString& text, const QColor& colour, int size) {
        auto* label = new QLabel(text, page);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QString("color: %1; font-size: %2px;").arg(colour.name()).arg(size));
        column->addWidget(label);
    };
    add("Thank you for using my tools, built for the community of artists and modders.", to_qt(style::GOLD), 20);
    column->addSpacing(20);
    add("Please report all bugs or crashes to me on twitter/discord @Kavrin.", to_qt(style::LIGHT_GREY), 18);
    column->addSpacing(20);
    add("", to_qt(style::MID_GREY), 16);
    add("\"" + upper_name(app_.description.short_name) + "\" " + to_qt(app_.description.notice_text) + ".",
        to_qt(style::MID_GREY), 16);
    column->addStretch(1);
    return page;
}

// Linear search of all descendant buttons, including those on the settings page; returns the first
// with exactly this caption, or null if none. The cancel button's caption changes to
// "Canceling..." while a cancel is pending, so "Cancel" does not find it then.
QPushButton* MainWindow::button(const QString& caption) const {
    for (auto* candidate : findChildren<QPushButton*>()) {
        if (candidate->text() == caption) {
            return candidate;
        }
    }
    return nullptr;
}

// Never null here: the stack always holds its three pages and always shows one of them.
QWidget& MainWindow::current_page() const { return *pages_->currentWidget(); }

// Restyles only when the open state changed, or when no sheet is set yet. On the first refresh the
// "shown" property is unset and reads as false, but the sheet is empty, so a closed button still
// gets styled.
void MainWindow::set_page_look(QPushButton& button, bool shown) {
    if (button.property("shown").toBool() == shown && !button.styleSheet().isEmpty()) {
        return;
    }
    button.setProperty("shown", shown);
    button.setStyleSheet(
        button_sheet([shown](style::Status status) { return style::page_button(shown, status); }, BUTTON_PADDING));
}

// Reads only the App state and the asset manager. Every widget value is set from them on each
// call, so calling it twice in a row changes nothing.
void MainWindow::refresh() {
    const auto& d = app_.description;
    const auto& manager = *d.asset_manager;
    const bool busy = d.loading || d.exporting;
    const QSignalBlocker block_search(search_input_);
    // About takes precedence over settings, and settings over the list. If both flags are set, the
    // about page is shown.
    pages_->setCurrentWidget(app_.about_open ? about_page_ : app_.settings_open ? settings_page_ : list_page_);
    if (app_.settings_open) {
        settings_page_->refresh();
    }
    set_page_look(*about_, app_.about_open);
    set_page_look(*settings_, app_.settings_open);
    badge_->setVisible(app_.header_image.has_value());
    // The header is converted only when it differs from the last one shown. When the image goes
    // away the badge just hides, and shown_header_ keeps the old picture, so the same image coming
    // back is not converted again.
    if (app_.header_image && shown_header_ != app_.header_image) {
        shown_header_ = app_.header_image;
        header_picture_->setPixmap(QPixmap::fromImage(header_picture(*app_.header_image)));
    }

    // Comparing first avoids setText when nothing changed, since setText would move the cursor to
    // the end while the user is typing.
    if (from_qt(search_input_->text()) != app_.search_text) {
        search_input_->setText(to_qt(app_.search_text));
    }
    search_input_->setReadOnly(busy);
    search_->setVisible(manager.loaded_count() >= SEARCH_BUTTON_FROM);
    search_->setEnabled(!app_.search_text.empty() && !busy);
    clear_->setEnabled(!app_.search_text.empty() && !busy);
    // Loading wins over the search count. With a search active, 120 matches among 5000 assets read
    // "Showing 120 assets out of 5000 loaded"; with no search, the text is "120 assets loaded".
    if (d.loading) {
        status_->setText("Loading...");
    } else if (!app_.search_text.empty()) {
        status_->setText(
            QString("Showing %1 assets out of %2 loaded").arg(manager.visible_count()).arg(manager.loaded_count()));
    } else {
        status_->setText(QString("%1 assets loaded").arg(manager.visible_count()));
    }

    load_game_->setVisible(manager.supports_load_game());
    load_game_->setEnabled(!busy);
    load_file_->setVisible(manager.supports_load_files());
    load_file_->setEnabled(!busy);
    export_selected_->setEnabled(!busy && !d.selection.empty());
    export_all_->setEnabled(!busy && !manager.is_empty());
    // The cancel button shows only while exporting. After a cancel is requested it stays visible
    // but disabled, with the caption "Canceling...".
    cancel_->setVisible(d.exporting);
    cancel_->setEnabled(!d.cancel_requested);
    cancel_->setText(d.cancel_requested ? "Canceling..." : "Cancel");
    progress_->setVisible(d.exporting);
    // The bar's value is clamped to 100, while the text shows the unclamped percentage.
    progress_->setValue(int(std::min<std::uint32_t>(d.export_percent, 100)));
    progress_->setFormat(QString("%1%").arg(d.export_percent));

    const auto& preview = app_.main_content.preview;
    preview_pane_->setVisible(preview.has_value());
    if (preview) {
        // The third argument is true whenever the preview state is anything other than
        // PREVIEW_IDLE. The pane is refreshed only while a preview exists.
        preview_pane_->refresh(*preview, d.current_settings.preview_overlay, d.preview_state != PREVIEW_IDLE);
    }
    asset_list_->refresh();
}

}  // namespace quarn::ui
