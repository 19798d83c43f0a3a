// The main window: top bar with the page switches, the about page, the settings page, the search
// bar, the asset list beside the preview pane, and the bottom bar with the export progress.
#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "quarn-app/app.hpp"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace quarn::ui {

class AssetListView;
class PreviewPaneView;
class SettingsView;

class MainWindow : public QWidget {
public:
    using Post = std::function<void(Message)>;

    MainWindow(const App& app, Post post);

    // Reflects the state into the widgets; setting a value never reports back as an edit.
    void refresh();

    AssetListView& asset_list() { return *asset_list_; }
    PreviewPaneView& preview_pane() { return *preview_pane_; }
    SettingsView& settings_view() { return *settings_page_; }
    QLineEdit& search_input() { return *search_input_; }

    // Test access to the controls by caption.
    QPushButton* button(const QString& caption) const;
    QLabel& status() const { return *status_; }
    QProgressBar& progress() const { return *progress_; }
    QWidget& current_page() const;
    QWidget& header_badge() const { return *badge_; }

private:
    QWidget* build_top_bar();
    QWidget* build_search_bar();
    QWidget* build_bottom_bar();
    QWidget* build_about_page();
    QPushButton* action_button(const QString& caption, ActionButton action);
    static void set_page_look(QPushButton& button, bool shown);

    const App& app_;
    Post post_;
    QStackedWidget* pages_ = nullptr;
    QWidget* list_page_ = nullptr;
    QWidget* about_page_ = nullptr;
    SettingsView* settings_page_ = nullptr;
    QPushButton* about_ = nullptr;
    QPushButton* settings_ = nullptr;
    QWidget* badge_ = nullptr;  // the header picture on its turning ring
    QLabel* header_picture_ = nullptr;
    std::optional<RgbaImage> shown_header_;
    QLineEdit* search_input_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* status_ = nullptr;
    AssetListView* asset_list_ = nullptr;
    PreviewPaneView* preview_pane_ = nullptr;
    QPushButton* load_game_ = nullptr;
    QPushButton* load_file_ = nullptr;
    QPushButton* export_selected_ = nullptr;
    QPushButton* export_all_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace quarn::ui
