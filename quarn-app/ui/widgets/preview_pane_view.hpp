// The preview pane: the viewport with its information and key-help panels, the read-only text
// view and the hex view of raw assets, the information line and the tab buttons. In the main
// window it has a header with the pop-out and close buttons; the preview window shows it alone.
// It reflects a window's Preview; every button sends a message.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "quarn-app/app.hpp"
#include "quarn-app/preview_info.hpp"

class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace quarn::ui {

class HexView;
class ViewportOverlay;

class PreviewPaneView : public QWidget {
public:
    using Post = std::function<void(Message)>;

    // `pane`: shown beside the asset list, with the header.
    PreviewPaneView(Post post, bool pane, QWidget* parent);

    // `overlay`: show the key help; `waiting`: a preview job runs.
    void refresh(const Preview& preview, bool overlay, bool waiting);
    // The Text and Binary views back at their first line (new raw content).
    void scroll_to_top();

    ViewportOverlay& overlay() const { return *overlay_; }
    QPlainTextEdit& text() const { return *text_; }
    HexView& hex() const { return *hex_; }
    QWidget& body() const;
    QPushButton& tab_button(PreviewTab tab) const { return *tabs_[std::size_t(tab)]; }
    const std::vector<PreviewInfoRow>& info_rows() const { return info_; }
    QLabel& line_name() const { return *line_name_; }
    QLabel& line_detail() const { return *line_detail_; }
    QWidget& key_help() const { return *key_help_; }
    QWidget& spinner() const { return *spinner_; }

private:
    QWidget* build_header();
    QWidget* build_viewport_page();
    QWidget* build_info_line();
    QWidget* build_tabs();
    void show_info(std::vector<PreviewInfoRow> rows);

    Post post_;
    QStackedWidget* body_ = nullptr;
    ViewportOverlay* overlay_ = nullptr;
    QWidget* info_panel_ = nullptr;
    QGridLayout* info_grid_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* key_help_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    HexView* hex_ = nullptr;
    QWidget* line_ = nullptr;
    QLabel* line_name_ = nullptr;
    QLabel* line_detail_ = nullptr;
    std::vector<QPushButton*> tabs_;
    std::optional<PreviewTab> styled_tab_;  // the tab the buttons are styled for
    std::vector<PreviewInfoRow> info_;
    std::uint64_t shown_content_ = 0;  // the content the text and hex views hold
};

}  // namespace quarn::ui
