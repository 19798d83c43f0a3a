#include "quarn-app/ui/windows/main_window.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/colours.hpp"
#include "quarn-app/ui/widgets/asset_list_view.hpp"
#include "quarn-app/ui/widgets/preview_pane_view.hpp"
#include "quarn-utils/unicode_case.hpp"

namespace quarn::ui {

namespace {

constexpr std::uint64_t SEARCH_BUTTON_FROM = 500001;

QString upper_name(const std::string& name) { return to_qt(name).toUpper(); }

Message to_main(MainWindowMessage message) { return message::MainWindow{std::move(message)}; }

}  // namespace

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
    asset_list_ = new AssetListView(app_, post_, content);
    preview_pane_ = new PreviewPaneView(post_, content);
    content_layout->addWidget(asset_list_, 1);
    content_layout->addWidget(preview_pane_, 1);
    list_layout->addWidget(content, 1);
    list_layout->addWidget(build_bottom_bar());
    about_page_ = build_about_page();
    settings_page_ = new QLabel("Settings", pages_);
    pages_->addWidget(list_page_);
    pages_->addWidget(about_page_);
    pages_->addWidget(settings_page_);
    layout->addWidget(pages_, 1);
}

QWidget* MainWindow::build_top_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 4, 16, 4);
    auto* donate = new QPushButton("Donate", bar);
    connect(donate, &QPushButton::clicked, this, [this] { post_(to_main(main_window::Header{header::OpenDonation{}})); });
    row->addWidget(donate);
    row->addStretch(1);
    auto* name = new QLabel(upper_name(app_.description.short_name), bar);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(32);
    name->setFont(bold);
    row->addWidget(name);
    auto* by = new QLabel("by", bar);
    QFont small = by->font();
    small.setPixelSize(12);
    by->setFont(small);
    row->addWidget(by);
    auto* maker = new QLabel(to_qt(app_.description.maker_name), bar);
    maker->setStyleSheet(QString("color: %1; font-size: 14px;").arg(colours::PINK.name()));
    row->addWidget(maker);
    row->addStretch(1);
    about_ = new QPushButton("About", bar);
    about_->setCheckable(true);
    connect(about_, &QPushButton::clicked, this, [this] { post_(to_main(main_window::Header{header::ToggleAbout{}})); });
    settings_ = new QPushButton("Settings", bar);
    settings_->setCheckable(true);
    connect(settings_, &QPushButton::clicked, this,
            [this] { post_(to_main(main_window::Header{header::ToggleSettings{}})); });
    row->addWidget(about_);
    row->addWidget(settings_);
    return bar;
}

QWidget* MainWindow::build_search_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    search_input_ = new QLineEdit(bar);
    search_input_->setFixedWidth(350);
    search_input_->setPlaceholderText("Search for assets...");
    connect(search_input_, &QLineEdit::textEdited, this,
            [this](const QString& text) { post_(to_main(main_window::Search{search::Changed{from_qt(text)}})); });
    connect(search_input_, &QLineEdit::returnPressed, this, [this] {
        const auto& d = app_.description;
        if (!app_.search_text.empty() && !d.loading && !d.exporting) {
            post_(to_main(main_window::Search{search::Submit{}}));
        }
    });
    search_ = new QPushButton("Search", bar);
    connect(search_, &QPushButton::clicked, this, [this] { post_(to_main(main_window::Search{search::Submit{}})); });
    clear_ = new QPushButton("Clear", bar);
    connect(clear_, &QPushButton::clicked, this, [this] { post_(to_main(main_window::Search{search::Clear{}})); });
    status_ = new QLabel(bar);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_->setStyleSheet(QString("color: %1;").arg(colours::LIGHT_GREY.name()));
    row->addWidget(search_input_);
    row->addWidget(search_);
    row->addWidget(clear_);
    row->addWidget(status_, 1);
    return bar;
}

QPushButton* MainWindow::action_button(const QString& caption, ActionButton action) {
    auto* button = new QPushButton(caption, this);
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
    progress_->setRange(0, 100);
    progress_->setFixedSize(200, 32);
    progress_->setAlignment(Qt::AlignCenter);
    for (auto* widget : {load_game_, load_file_, export_selected_, export_all_, cancel_}) {
        row->addWidget(widget);
    }
    row->addStretch(1);
    row->addWidget(progress_);
    return bar;
}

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
    add("Thank you for using my tools, built for the community of artists and modders.", colours::GOLD, 20);
    column->addSpacing(20);
    add("Please report all bugs or crashes to me on twitter/discord @Kavrin.", colours::LIGHT_GREY, 18);
    column->addSpacing(20);
    add("\"" + upper_name(app_.description.short_name) + "\" " + to_qt(app_.description.notice_text) + ".",
        colours::grey(0.5), 16);
    column->addStretch(1);
    return page;
}

QPushButton* MainWindow::button(const QString& caption) const {
    for (auto* candidate : findChildren<QPushButton*>()) {
        if (candidate->text() == caption) {
            return candidate;
        }
    }
    return nullptr;
}

QWidget& MainWindow::current_page() const { return *pages_->currentWidget(); }

void MainWindow::refresh() {
    const auto& d = app_.description;
    const auto& manager = *d.asset_manager;
    const bool busy = d.loading || d.exporting;
    const QSignalBlocker block_search(search_input_);
    pages_->setCurrentWidget(app_.about_open ? about_page_ : app_.settings_open ? settings_page_ : list_page_);
    about_->setChecked(app_.about_open);
    settings_->setChecked(app_.settings_open);

    if (from_qt(search_input_->text()) != app_.search_text) {
        search_input_->setText(to_qt(app_.search_text));
    }
    search_input_->setReadOnly(busy);
    search_->setVisible(manager.loaded_count() >= SEARCH_BUTTON_FROM);
    search_->setEnabled(!app_.search_text.empty() && !busy);
    clear_->setEnabled(!app_.search_text.empty() && !busy);
    if (d.loading) {
        status_->setText("Loading...");
    } else if (!app_.search_text.empty()) {
        status_->setText(QString("Showing %1 assets out of %2 loaded").arg(manager.visible_count()).arg(manager.loaded_count()));
    } else {
        status_->setText(QString("%1 assets loaded").arg(manager.visible_count()));
    }

    load_game_->setVisible(manager.supports_load_game());
    load_game_->setEnabled(!busy);
    load_file_->setVisible(manager.supports_load_files());
    load_file_->setEnabled(!busy);
    export_selected_->setEnabled(!busy && !d.selection.empty());
    export_all_->setEnabled(!busy && !manager.is_empty());
    cancel_->setVisible(d.exporting);
    cancel_->setEnabled(!d.cancel_requested);
    cancel_->setText(d.cancel_requested ? "Canceling..." : "Cancel");
    progress_->setVisible(d.exporting);
    progress_->setValue(int(std::min<std::uint32_t>(d.export_percent, 100)));
    progress_->setFormat(QString("%1%").arg(d.export_percent));

    const auto& preview = app_.main_content.preview;
    preview_pane_->setVisible(preview.has_value());
    if (preview) {
        preview_pane_->refresh(*preview, d.preview_state != PREVIEW_IDLE);
    }
    asset_list_->refresh();
}

}  // namespace quarn::ui
