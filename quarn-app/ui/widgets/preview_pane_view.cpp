#include "quarn-app/ui/widgets/preview_pane_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-utils/overloaded.hpp"

namespace quarn::ui {

namespace {

std::string content_title(const PreviewContent& content) {
    return std::visit(Overloaded{
                          [](const preview::None&) { return std::string(); },
                          [](const preview::Failed&) { return std::string(); },
                          [](const auto& shown) { return shown.title; },
                      },
                      content);
}

}  // namespace

PreviewPaneView::PreviewPaneView(Post post, QWidget* parent) : QWidget(parent), post_(std::move(post)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QHBoxLayout();
    auto tab = [&](const QString& caption, PaneTab which) {
        auto* button = new QPushButton(caption, this);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, which] {
            post_(message::PreviewHost{main_window::Content{component::Preview{preview_message::ShowTab{which}}}});
        });
        tabs->addWidget(button);
        return button;
    };
    viewport_tab_ = tab("Viewport", PaneTab::Viewport);
    text_tab_ = tab("Text", PaneTab::Text);
    binary_tab_ = tab("Binary", PaneTab::Binary);
    tabs->addStretch(1);
    auto* pop_out = new QPushButton("Pop Out", this);
    connect(pop_out, &QPushButton::clicked, this,
            [this] { post_(message::PreviewHost{main_window::Content{component::PopOutPreview{}}}); });
    tabs->addWidget(pop_out);
    column->addLayout(tabs);
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    column->addWidget(status_, 1);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    column->addWidget(text_, 1);
}

void PreviewPaneView::refresh(const PreviewPane& pane, bool waiting) {
    viewport_tab_->setChecked(pane.tab == PaneTab::Viewport);
    text_tab_->setChecked(pane.tab == PaneTab::Text);
    binary_tab_->setChecked(pane.tab == PaneTab::Binary);
    const bool text_shown = pane.tab == PaneTab::Text || pane.tab == PaneTab::Binary;
    text_->setVisible(text_shown);
    status_->setVisible(!text_shown);
    if (text_shown && text_->toPlainText() != to_qt(pane.text)) {
        text_->setPlainText(to_qt(pane.text));
    }
    QString status = to_qt(content_title(pane.content));
    if (pane.failed) {
        status = "Failed to load asset";
    } else if (pane.unsupported) {
        status = "Asset preview not supported";
    }
    status_->setText(waiting ? "Loading..." : status);
}

}  // namespace quarn::ui
