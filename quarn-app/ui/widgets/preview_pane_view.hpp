// The preview pane: the delivered content's name and state, and the Text tab of raw assets.
#pragma once

#include <functional>

#include <QWidget>

#include "quarn-app/app.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quarn::ui {

class PreviewPaneView : public QWidget {
public:
    using Post = std::function<void(Message)>;

    PreviewPaneView(Post post, QWidget* parent);

    void refresh(const PreviewPane& pane, bool waiting);

    QLabel& status() const { return *status_; }
    QPlainTextEdit& text() const { return *text_; }

private:
    Post post_;
    QPushButton* viewport_tab_;
    QPushButton* text_tab_;
    QPushButton* binary_tab_;
    QLabel* status_;
    QPlainTextEdit* text_;
};

}  // namespace quarn::ui
