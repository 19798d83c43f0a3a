/*
 * Builds the preview area: an optional header with pop-out and close buttons, a stack of pages
 * (viewport with floating overlays, read-only text, hex dump, empty media), an info line and the
 * tab buttons. The buttons only post messages. refresh is the one path back in: it pulls the tab,
 * overlay panels, info rows, text and bytes from a Preview, and skips work whose inputs have not
 * changed.
 */
#include "quarn-app/ui/widgets/preview_pane_view.hpp"

#include <tuple>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/icon_glyphs.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/widgets/hex_view.hpp"
#include "quarn-app/ui/widgets/spinner.hpp"
#include "quarn-app/ui/widgets/styled_box.hpp"
#include "quarn-app/ui/widgets/viewport_overlay.hpp"
#include "quarn-utils/utf8.hpp"

namespace quarn::ui {

namespace {

// Width of the info panel's label column, in pixels.
constexpr int LABEL_WIDTH = 75;
constexpr double GLYPH_MARGIN = 8.0;

// A button with an icon glyph before its label (or alone, when the label is empty).
class GlyphButton : public QPushButton {
public:
    GlyphButton(Glyph glyph, const QString& label, QWidget* parent)
        : QPushButton(label.isEmpty() ? QString() : "     " + label, parent), glyph_(glyph) {
        // Without a label, the button is a square the size of the glyph plus a margin on each
        // side, with the glyph centred.
        if (label.isEmpty()) setFixedSize(int(GLYPH_SIZE + 2 * GLYPH_MARGIN), int(GLYPH_SIZE + 2 * GLYPH_MARGIN));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class draws the button and its text first; the glyph goes on top, white when
        // the button is enabled and grey when it is not.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double left = text().isEmpty() ? (width() - GLYPH_SIZE) / 2.0 : GLYPH_MARGIN;
        paint_glyph(painter, glyph_, QRectF(left, (height() - GLYPH_SIZE) / 2.0, GLYPH_SIZE, GLYPH_SIZE),
                    isEnabled() ? to_qt(style::WHITE) : to_qt(style::MID_GREY));
    }

private:
    Glyph glyph_;
};

struct KeyHint {
    const char* action;
    const char* key;
};
constexpr KeyHint KEY_HINTS[] = {
    {"Toggle Bones:", "[B]"}, {"Toggle Wireframe:", "[W]"}, {"Toggle Shaded:", "[M]"},
    {"Toggle Grid:", "[G]"},  {"Reset View:", "[R]"},       {"Cycle Image:", "[N]"},
};

QFont courier(int pixel_size) {
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixel_size);
    return font;
}

// Courier at 16 pixels, coloured through the palette's WindowText role, which set_colour changes
// later.
QLabel* coloured_label(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // values quote the game's names: never markup
    label->setFont(courier(16));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A panel drawn over the viewport that lets the mouse through to it.
QWidget* overlay_panel(QWidget* parent, QGridLayout*& grid) {
    // The panel's grid is returned through the grid argument, so callers can fill the panel after
    // placing it.
    auto* panel = new StyledBox(style::OVERLAY_BOX, parent);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    return panel;
}

void set_colour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

}  // namespace

PreviewPaneView::PreviewPaneView(Post post, bool pane, QWidget* parent) : QWidget(parent), post_(std::move(post)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (pane) {
        // Only the docked pane gets the header; its buttons post PopOutPreview and TogglePreview.
        column->addWidget(build_header());
    }
    body_ = new QStackedWidget(this);
    // Page order matters: refresh selects the page with int(tab), and tabs_ is built in the same
    // order, so the stack's order must match PreviewTab's numbering.
    body_->addWidget(build_viewport_page());
    text_ = new QPlainTextEdit(body_);
    text_->setReadOnly(true);
    text_->setFont(courier(14));
    text_->document()->setDocumentMargin(4);
    text_->setStyleSheet(scrollbar_sheet());
    body_->addWidget(text_);
    hex_ = new HexView(body_);
    hex_->setStyleSheet(scrollbar_sheet());
    body_->addWidget(hex_);
    body_->addWidget(new QWidget(body_));  // media: nothing
    column->addWidget(body_, 1);
    column->addWidget(build_info_line());
    column->addWidget(build_tabs());
}

QWidget* PreviewPaneView::build_header() {
    auto* header = new QWidget(this);
    header->setFixedHeight(30);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel("Asset Preview", header), 1);
    auto button = [&](Glyph glyph, const QString& tip, ComponentMessage message) {
        auto* pressed = new GlyphButton(glyph, {}, header);
        pressed->setStyleSheet(button_sheet(style::icon_button));
        pressed->setToolTip(tip);
        connect(pressed, &QPushButton::clicked, this,
                [this, message] { post_(message::MainWindow{main_window::Content{message}}); });
        row->addWidget(pressed);
    };
    button(Glyph::PopOut, "Pop Out", component::PopOutPreview{});
    button(Glyph::Close, "Close", component::TogglePreview{});
    return header;
}

QWidget* PreviewPaneView::build_viewport_page() {
    auto* page = new QWidget(this);
    auto* stack = new QGridLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    overlay_ = new ViewportOverlay(post_, page);
    // The overlay and the panels share grid cell (0, 0), so the panels lie over the overlay at its
    // top-left corner.
    stack->addWidget(overlay_, 0, 0);

    auto* panels = new QWidget(page);
    // The panels are transparent to the mouse, so clicks and drags on them and between them reach
    // the overlay underneath.
    panels->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The panels float over the viewport within its width: what they say never widens the pane.
    panels->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(panels);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    info_panel_ = overlay_panel(panels, info_grid_);
    column->addWidget(info_panel_);
    // As in the asset list.
    spinner_ = new Spinner({.track = to_qt(style::GREY_067), .bar = to_qt(style::BLUE)}, panels);
    column->addWidget(spinner_);
    QGridLayout* keys = nullptr;
    // overlay_panel sets keys before the loop below uses it.
    key_help_ = overlay_panel(panels, keys);
    int row = 0;
    // One row per hint: the action in blue in column 0 and its key in white in column 1.
    for (const auto& hint : KEY_HINTS) {
        keys->addWidget(coloured_label(hint.action, to_qt(style::BLUE), key_help_), row, 0);
        keys->addWidget(coloured_label(hint.key, to_qt(style::WHITE), key_help_), row, 1);
        ++row;
    }
    column->addWidget(key_help_);
    column->addStretch(1);
    stack->addWidget(panels, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    return page;
}

QWidget* PreviewPaneView::build_info_line() {
    line_ = new QWidget(this);
    auto* row = new QHBoxLayout(line_);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    line_name_ = new QLabel(line_);
    line_name_->setTextFormat(Qt::PlainText);
    line_name_->setFont(courier(16));
    // A long name wraps in the width the pane has, never widening it.
    line_name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line_name_->setWordWrap(true);  // after the policy, which it marks as height-for-width
    line_detail_ = new QLabel(line_);
    line_detail_->setTextFormat(Qt::PlainText);
    line_detail_->setFont(courier(16));
    row->addWidget(line_name_, 1);
    row->addWidget(line_detail_);
    return line_;
}

QWidget* PreviewPaneView::build_tabs() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const std::tuple<Glyph, const char*, PreviewTab> tabs[] = {{Glyph::ViewportTab, "Viewport", PreviewTab::Viewport},
                                                               {Glyph::TextTab, "Text", PreviewTab::Text},
                                                               {Glyph::BinaryTab, "Binary", PreviewTab::Binary}};
    for (const auto& [glyph, label, tab] : tabs) {
        auto* button = new GlyphButton(glyph, label, bar);
        // The object name is the label text, so each button can be found by name.
        button->setObjectName(label);
        button->setCheckable(true);
        // A click only posts ShowTab. refresh then sets the button's checked state again from the
        // preview.
        connect(button, &QPushButton::clicked, this, [this, tab] {
            post_(message::PreviewHost{main_window::Content{component::Preview{preview_message::ShowTab{tab}}}});
        });
        row->addWidget(button);
        tabs_.push_back(button);
    }
    row->addStretch(1);
    return bar;
}

QWidget& PreviewPaneView::body() const { return *body_->currentWidget(); }

void PreviewPaneView::show_info(std::vector<PreviewInfoRow> rows) {
    // Equal rows leave the labels in place, so a refresh that changes nothing builds no widgets.
    if (rows == info_) {
        return;
    }
    info_ = std::move(rows);
    // takeAt(0) empties the grid one item at a time, deleting both the label and its layout item.
    while (auto* item = info_grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const auto& [label, value] : info_) {
        auto* name = coloured_label(to_qt(label), to_qt(style::BLUE), info_panel_);
        // A fixed label width keeps the colons lined up across rows.
        name->setFixedWidth(LABEL_WIDTH);
        info_grid_->addWidget(name, row, 0);
        info_grid_->addWidget(coloured_label(":", to_qt(style::BLUE), info_panel_), row, 1);
        // Values quote the archive's names: no control in them may reorder or hide what is shown.
        auto* shown = coloured_label(to_qt(escape_controls(value)), to_qt(style::WHITE), info_panel_);
        shown->setWordWrap(true);  // a cause or a name longer than the pane
        info_grid_->addWidget(shown, row, 2);
        ++row;
    }
}

void PreviewPaneView::refresh(const Preview& preview, bool overlay, bool waiting) {
    const PreviewTab tab = preview.tab();
    body_->setCurrentIndex(int(tab));
    // Restyled by the tab the preview shows, not by the buttons' checked state: Qt has already
    // checked a button the user clicked.
    const bool restyle = styled_tab_ != tab;
    styled_tab_ = tab;
    for (std::size_t index = 0; index < tabs_.size(); ++index) {
        const bool shown = std::size_t(tab) == index;
        if (restyle) {
            // Style sheets are set only when the shown tab changes; the checked and enabled states
            // are set on every refresh.
            tabs_[index]->setStyleSheet(
                button_sheet([shown](style::Status status) { return style::pane_tab(shown, status); }));
        }
        tabs_[index]->setChecked(shown);
        tabs_[index]->setEnabled(preview_tab_enabled(preview, PreviewTab(index)));
    }

    auto* viewport = preview.viewport();
    overlay_->set_viewport(viewport ? viewport->gpu_viewport() : nullptr);
    show_info(preview_info(preview));
    // The spinner shows while waiting, and the key help only when overlay is set.
    spinner_->setVisible(waiting);
    key_help_->setVisible(overlay);

    // Text and bytes are reloaded only when content_number changes, so other refreshes skip
    // setPlainText and the hex view's new ranges.
    if (preview.content_number() != shown_content_) {
        shown_content_ = preview.content_number();
        text_->setPlainText(to_qt(preview.text()));
        const auto& raw = preview.raw();
        // The hex view borrows these bytes, so they must stay alive until the next set_bytes. With
        // no raw content it gets an empty span and paints only its header.
        hex_->set_bytes(raw ? std::span<const std::uint8_t>(*raw) : std::span<const std::uint8_t>());
    }

    // The info line shows on every tab except Viewport.
    line_->setVisible(tab != PreviewTab::Viewport);
    const auto line = preview_info_line(preview);
    line_name_->setText(to_qt(escape_controls(line.name)));
    // A failed preview shows its name in gold.
    set_colour(*line_name_, preview.failed() ? to_qt(style::GOLD) : to_qt(style::WHITE));
    line_detail_->setText(to_qt(line.detail));
}

void PreviewPaneView::scroll_to_top() {
    // Both scroll views go back to the top, whichever tab is showing.
    text_->verticalScrollBar()->setValue(0);
    hex_->verticalScrollBar()->setValue(0);
}

}  // namespace quarn::ui
