// The preview pane over a preview on the GPU: the body, the information panel, the information
// line and the tab buttons for each kind of content; the header, key help and spinner.
#include "quarn-app/ui/widgets/preview_pane_view.hpp"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/hex_view.hpp"
#include "quarn-app/ui/widgets/viewport_overlay.hpp"
#include "quarn-gpu/tests/vulkan_validation.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"

namespace quarn::ui {
namespace {

using PreviewPaneTest = testing::GpuTest;
using Rows = std::vector<PreviewInfoRow>;

// A solid-colour image. The pane reports it as 4 by 4 in the image case, and the flag makes it
// sRGB for one image-set entry.
Image solid(bool srgb) { return *Image::solid_color(1, 0, 0, 1, srgb); }

// A 4 by 4 R8Uint image with one frame. When it is shown, the pane reports "Unable to preview this
// image".
Image unsampleable() {
    Image image = *Image::create(ImageFormat::R8Uint, 4, 4, 1);
    (void)image.create_frame();
    return image;
}

preview::Bytes bytes(std::string name, std::vector<std::uint8_t> data) { return {std::move(name), std::move(data)}; }

// For each kind of content, checks the tab it opens, the enabled tab buttons, the panel rows on
// the Viewport tab, and the text and colour of the information line.
TEST_F(PreviewPaneTest, EachContentShowsItsBodyPanelLineAndTabs) {
    testing::qt_application();
    std::vector<Message> posted;
    // With true the pane carries its "Asset Preview" header; the false pane in
    // KeyHelpSpinnerAndHeaderFollowTheirFlags has none.
    PreviewPaneView pane([&](Message message) { posted.push_back(std::move(message)); }, true, nullptr);
    pane.resize(500, 400);
    pane.show();
    Preview preview;
    ASSERT_TRUE(preview.viewport()) << "no GPU";

    // The panel rows are checked only on the Viewport tab. The line's name and detail texts are
    // checked for every case.
    struct Case {
        const char* name;
        PreviewContent content;
        PreviewTab tab;
        Rows panel;  // on the Viewport tab
        std::string line_name, line_detail;
        bool viewport, text, binary;  // enabled tab buttons
    };
    // 255 zero bytes make the content binary. The line shows "Size: 0xFF", and the hex view's last
    // visible row has index 15.
    std::vector<std::uint8_t> binary(255, 0);
    Case cases[] = {
        {"nothing", preview::None{}, PreviewTab::Viewport, Rows{{"Status", "<not supported for preview>"}},
         "Name: ", "(Unsupported)", true, false, false},
        {"failed", preview::Failed{}, PreviewTab::Viewport, Rows{{"Status", "<failed to load>"}},
         "Name: <failed to load>", "(Error)", true, false, false},
        {"image", preview::Image{"rock", solid(false)}, PreviewTab::Viewport,
         Rows{{"Name", "rock"}, {"Width", "4"}, {"Height", "4"}, {"Scale", "100%"}}, "Name: ", "", true, false, false},
        // Three meshes and two hair ribbons; four bones.
        {"model", preview::Model{"crate", fixtures::fixture_model(), {}}, PreviewTab::Viewport,
         Rows{{"Name", "crate"}, {"Meshes", "5"}, {"Verts", "34"}, {"Tris", "12"}, {"Bones", "4"}}, "Name: ", "", true,
         false, false},
        {"image set", preview::ImageSet{"metal", {{0, solid(true)}, {0, unsampleable()}}}, PreviewTab::Viewport,
         Rows{{"Name", "metal"},
              {"Image", "1 of 2"},
              {"Usage", "Albedo"},
              {"Width", "4"},
              {"Height", "4"},
              {"Scale", "100%"}},
         "Name: ", "", true, false, false},
        {"image set of a failed image", preview::ImageSet{"glass", {{0, unsampleable()}}}, PreviewTab::Viewport,
         Rows{{"Name", "glass"}, {"Image", "1 of 1"}, {"Status", "Unable to preview this image"}}, "Name: ", "", true,
         false, false},
        {"empty image set", preview::ImageSet{"air", {}}, PreviewTab::Viewport,
         Rows{{"Name", "air"}, {"Image", "0 of 0"}, {"Usage", "Unknown"}, {"Width", "0"}, {"Height", "0"}},
         "Name: ", "", true, false, false},
        {"text", bytes("notes.txt", {'a', '\n', 'b', '\n', 'c'}), PreviewTab::Text, Rows{{"Name", "N/A"}},
         "Name: notes.txt", "Lines: 3", false, true, true},
        {"binary", bytes("blob.bin", binary), PreviewTab::Binary, Rows{{"Name", "N/A"}}, "Name: blob.bin", "Size: 0xFF",
         false, true, true},
    };
    // Each case's content is moved into the preview, so the table can be run only once.
    for (Case& c : cases) {
        preview.show(std::move(c.content));
        // true shows the key help and false hides the spinner, as the flag test traces.
        pane.refresh(preview, true, false);
        EXPECT_EQ(preview.tab(), c.tab) << c.name;
        EXPECT_EQ(pane.tab_button(PreviewTab::Viewport).isEnabled(), c.viewport) << c.name;
        EXPECT_EQ(pane.tab_button(PreviewTab::Text).isEnabled(), c.text) << c.name;
        EXPECT_EQ(pane.tab_button(PreviewTab::Binary).isEnabled(), c.binary) << c.name;
        EXPECT_TRUE(pane.tab_button(c.tab).isChecked()) << c.name;
        if (c.tab == PreviewTab::Viewport) {
            // On the Viewport tab, the pane's body is the widget the overlay sits in.
            EXPECT_EQ(&pane.body(), pane.overlay().parentWidget()) << c.name;
            EXPECT_EQ(pane.info_rows(), c.panel) << c.name;
            // The line name is hidden on the Viewport tab, but its text is still set, and that
            // text is checked below.
            EXPECT_FALSE(pane.line_name().isVisible()) << c.name;
        } else {
            EXPECT_TRUE(pane.line_name().isVisible()) << c.name;
        }
        EXPECT_EQ(pane.line_name().text().toStdString(), c.line_name) << c.name;
        EXPECT_EQ(pane.line_detail().text().toStdString(), c.line_detail) << c.name;
        const QColor name_colour = pane.line_name().palette().color(QPalette::WindowText);
        // The name takes this colour exactly when the preview reports failure, and any other
        // colour otherwise.
        EXPECT_EQ(name_colour == QColor::fromRgbF(0.831373, 0.686275, 0.215686), preview.failed()) << c.name;
    }
    // The last content, binary: its hex view holds the bytes and the text view the note.
    EXPECT_EQ(&pane.body(), &pane.hex());
    // The text view of binary content holds a fixed note instead of the bytes.
    EXPECT_EQ(pane.text().toPlainText().toStdString(), "<This asset can't be represented as text>");
    EXPECT_EQ(pane.hex().visible_rows().back().index, 15u);

    // The tab buttons ask for their tab; the header pops out and closes the pane.
    posted.clear();
    // The click posts a request for the Text tab without the preview switching to it.
    pane.tab_button(PreviewTab::Text).click();
    // Clicks run in findChildren order, and the checks below expect Pop Out to post before Close.
    for (auto* button : pane.findChildren<QPushButton*>()) {
        if (button->toolTip() == "Pop Out" || button->toolTip() == "Close") button->click();
    }
    ASSERT_EQ(posted.size(), 3u);
    // A tab request is posted as a PreviewHost message, while the header buttons post through
    // MainWindow.
    const auto& show = std::get<message::PreviewHost>(posted[0]);
    const auto& tab = std::get<component::Preview>(std::get<main_window::Content>(show.message).message);
    EXPECT_EQ(std::get<preview_message::ShowTab>(tab.message).tab, PreviewTab::Text);
    const auto& pop = std::get<main_window::Content>(std::get<message::MainWindow>(posted[1]).message);
    EXPECT_TRUE(std::holds_alternative<component::PopOutPreview>(pop.message));
    const auto& close = std::get<main_window::Content>(std::get<message::MainWindow>(posted[2]).message);
    EXPECT_TRUE(std::holds_alternative<component::TogglePreview>(close.message));
}

TEST_F(PreviewPaneTest, ClickedTabIsDrawnAsTheShownOne) {
    testing::qt_application();
    PreviewPaneView pane([](Message) {}, true, nullptr);
    pane.show();
    Preview preview;
    preview.show(bytes("blob.bin", {0, 1, 2}));
    pane.refresh(preview, true, false);
    ASSERT_EQ(preview.tab(), PreviewTab::Binary);
    // The two sheets must differ, or the loop's checks could not tell the shown tab from the
    // other.
    const QString shown = pane.tab_button(PreviewTab::Binary).styleSheet();
    const QString other = pane.tab_button(PreviewTab::Text).styleSheet();
    ASSERT_NE(shown, other);

    // Qt checks the clicked button before the preview switches to its tab.
    for (const PreviewTab tab : {PreviewTab::Text, PreviewTab::Binary}) {
        pane.tab_button(tab).click();
        // No handler applies the click's message, so the test switches the tab itself before
        // refreshing.
        preview.show_tab(tab);
        pane.refresh(preview, true, false);
        const PreviewTab away = tab == PreviewTab::Text ? PreviewTab::Binary : PreviewTab::Text;
        // After the refresh, the clicked tab wears the shown sheet and the other tab the plain
        // one, so refresh restyles both.
        EXPECT_EQ(pane.tab_button(tab).styleSheet(), shown);
        EXPECT_EQ(pane.tab_button(away).styleSheet(), other);
        EXPECT_TRUE(pane.tab_button(tab).isChecked());
        EXPECT_FALSE(pane.tab_button(away).isChecked());
    }
}

// Sizes are upper-case hexadecimal padded to at least two digits: 10 gives 0x0A, 255 gives 0xFF,
// and 4096 gives 0x1000.
TEST_F(PreviewPaneTest, SizeLineInHexadecimal) {
    testing::qt_application();
    Preview preview;
    for (const auto& [size, text] : std::vector<std::pair<std::size_t, std::string>>{
             {255, "Size: 0xFF"}, {10, "Size: 0x0A"}, {4096, "Size: 0x1000"}}) {
        preview.show(bytes("blob", std::vector<std::uint8_t>(size, 0)));
        // preview_info_line reads the preview alone; no pane is needed.
        EXPECT_EQ(preview_info_line(preview).detail, text);
    }
}

TEST_F(PreviewPaneTest, KeyHelpSpinnerAndHeaderFollowTheirFlags) {
    testing::qt_application();
    PreviewPaneView pane([](Message) {}, true, nullptr);
    // false builds a pane without the header.
    PreviewPaneView window_pane([](Message) {}, false, nullptr);
    pane.show();
    window_pane.show();
    Preview preview;
    // Key help off and spinner on: each flag drives one widget.
    pane.refresh(preview, false, true);
    EXPECT_FALSE(pane.key_help().isVisible());
    EXPECT_TRUE(pane.spinner().isVisible());
    pane.refresh(preview, true, false);
    EXPECT_TRUE(pane.key_help().isVisible());
    EXPECT_FALSE(pane.spinner().isVisible());
    auto has_header = [](const QWidget& widget) {
        for (auto* label : widget.findChildren<QLabel*>()) {
            if (label->text() == "Asset Preview") return true;
        }
        return false;
    };
    EXPECT_TRUE(has_header(pane));
    EXPECT_FALSE(has_header(window_pane));
}

TEST_F(PreviewPaneTest, ReopenedPreviewAfterTheOldOneIsGone) {
    testing::qt_application();
    PreviewPaneView pane([](Message) {}, true, nullptr);
    pane.resize(400, 300);
    pane.show();
    // Held in an optional so the preview and its viewport can be destroyed and made again while
    // the pane lives.
    std::optional<Preview> preview(std::in_place);
    pane.refresh(*preview, true, false);
    // Closed: the pane is hidden, then the preview with its viewport goes.
    pane.hide();
    preview.reset();
    pane.show();
    preview.emplace();
    pane.refresh(*preview, true, false);
    // Drawing the pane makes it lay out and paint with the new viewport.
    pane.grab();
    // The new viewport's bounds must match the overlay's current width.
    EXPECT_EQ(pane.overlay().window_bounds().width, float(pane.overlay().width()));
}

TEST(PreviewPaneWithoutGpu, ShowsTheFailureAndStillShowsRawBytes) {
    testing::qt_application();
    PreviewPaneView pane([](Message) {}, true, nullptr);
    pane.resize(400, 300);
    pane.show();
    // The factory's error makes the viewport fail, as on a machine without a GPU.
    Preview preview(
        []() -> PreviewViewportResult { return std::unexpected("no Vulkan device: the preview needs one"); });
    preview.show(preview::Image{"rock", solid(false)});
    pane.refresh(preview, true, false);
    // Image content then shows only a failed status with the factory's message as its cause.
    EXPECT_EQ(pane.info_rows(),
              (Rows{{"Status", "<failed to load>"}, {"Cause", "no Vulkan device: the preview needs one"}}));
    pane.grab();  // the viewport widget paints its background only
    preview.show(bytes("notes.txt", {'o', 'k'}));
    pane.refresh(preview, true, false);
    // Raw bytes do not need the viewport, so their text is still shown in the text view.
    EXPECT_EQ(&pane.body(), &pane.text());
    EXPECT_EQ(pane.text().toPlainText(), "ok");
}

TEST(PreviewPaneWithoutGpu, AnEntryNameIsShownAsItStandsNeverAsMarkup) {
    testing::qt_application();
    PreviewPaneView pane([](Message) {}, true, nullptr);
    Preview preview([]() -> PreviewViewportResult { return std::unexpected("no GPU"); });
    preview.show(bytes("<b>notes</b><img src=x>.txt", {'o', 'k'}));
    pane.refresh(preview, true, false);
    const QLabel& name = pane.line_name();
    // Read as markup, the tags would vanish and the label would need less than its text's width:
    // a little less would still hold it on one line.
    const int width = name.fontMetrics().horizontalAdvance(name.text());
    // Ten pixels less must add a wrapped line; read as markup, the shorter text would fit either
    // way.
    EXPECT_GT(name.heightForWidth(width - 10), name.heightForWidth(width + 10));
}

// A right-to-left override would show "barrelgnp.txt" as "barreltxt.png".
TEST_F(PreviewPaneTest, ControlsInANameShowAsTheirEscapes) {
    testing::qt_application();
    PreviewPaneView pane([](Message) {}, true, nullptr);
    pane.resize(500, 400);
    pane.show();
    Preview preview;
    ASSERT_TRUE(preview.viewport()) << "no GPU";
    // The name embeds U+202E, the right-to-left override, in UTF-8, between "barrel" and
    // "gnp.txt".
    preview.show(preview::Image{"barrel\xe2\x80\xaegnp.txt", solid(false)});
    pane.refresh(preview, true, false);
    bool shown = false;
    // Any label of the panel may show the escaped name.
    for (const auto* label : pane.findChildren<QLabel*>()) {
        if (label->text() == "barrel\\u202egnp.txt") shown = true;
    }
    EXPECT_TRUE(shown) << "in the panel";
    preview.show(bytes("barrel\xe2\x80\xaegnp.txt", {'o', 'k'}));
    pane.refresh(preview, true, false);
    // The information line for raw bytes escapes the same control after its "Name: " prefix.
    EXPECT_EQ(pane.line_name().text().toStdString(), "Name: barrel\\u202egnp.txt");
}

}  // namespace
}  // namespace quarn::ui
