// The settings screen: a sidebar with one button per page and the page beside it (General,
// Models, Images, Animations, Preview, Advanced). Every control shows one setting of the current
// record and, when used, sends the whole record with that one setting changed, taken at that
// moment; buttons send their own settings messages. The view never changes state itself.
#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "quarn-app/app.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace quarn::ui {

class SettingsView : public QWidget {
public:
    using Post = std::function<void(Message)>;

    SettingsView(const App& app, Post post, QWidget* parent);

    // Reflects the current settings and the settings view state; setting a value never reports
    // back as an edit.
    void refresh();

    // The page widget of `page`, for tests to find its controls by their labels.
    QWidget& page(SettingsPage page) const;
    QPushButton& sidebar_button(SettingsPage page) const { return *sidebar_[std::size_t(page)]; }

private:
    struct Page;
    Page& add_page(const char* header);
    void build_general();
    void build_models();
    void build_images();
    void build_animations();
    void build_preview();
    void build_advanced();
    void post_settings(SettingsMessage message);
    // Sends the current record with `edit` applied.
    void change(const std::function<void(Settings&)>& edit);

    const App& app_;
    Post post_;
    QStackedWidget* pages_ = nullptr;
    std::vector<QPushButton*> sidebar_;
    std::vector<Page*> page_columns_;
    // Refreshers of the controls, each reading the state it shows.
    std::vector<std::function<void()>> refreshers_;
};

}  // namespace quarn::ui
