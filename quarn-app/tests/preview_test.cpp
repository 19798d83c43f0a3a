// The preview component through a fake viewport: flags, tabs, text, the far clip and a missing GPU.
#include "quarn-app/preview.hpp"

#include "quarn-app/preview_component.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Records what the component asks of its viewport and answers the setters with `result`.
struct FakeLog {
    std::vector<std::string> calls;
    // Returned by set_image and set_model. set_image_set returns nothing, so an image set cannot
    // report it.
    PreviewResult<void> result;
    float far_clip = 0.0f;
    PreviewControls controls = PreviewControls::Maya;
};

// Writes every call into a FakeLog it holds by reference, so the log must outlive each viewport;
// it offers no GPU viewport.
class FakeViewport final : public PreviewViewport {
public:
    explicit FakeViewport(FakeLog& log) : log_(log) {}
    void clear() override { log_.calls.push_back("clear"); }
    PreviewResult<void> set_image(std::string name, Image) override {
        log_.calls.push_back("image " + name);
        return log_.result;
    }
    void set_image_set(std::string name, std::vector<std::pair<std::uint32_t, Image>> images) override {
        log_.calls.push_back("set " + name + " " + std::to_string(images.size()));
    }
    PreviewResult<void> set_model(std::string name, Model, std::vector<std::optional<Image>>) override {
        log_.calls.push_back("model " + name);
        return log_.result;
    }
    void set_far_clip(float far_clip) override {
        log_.calls.push_back("far clip");
        log_.far_clip = far_clip;
    }
    void handle_input(const ViewportMessage&, float far_clip, PreviewControls controls) override {
        log_.calls.push_back("input");
        log_.far_clip = far_clip;
        log_.controls = controls;
    }
    void mark_dirty() override { log_.calls.push_back("dirty"); }
    Viewport* gpu_viewport() override { return nullptr; }

private:
    FakeLog& log_;
};

PreviewViewportFactory fake(FakeLog& log) {
    // Each factory call makes a new viewport over the same log, captured by reference.
    return [&log] { return std::make_unique<FakeViewport>(log); };
}

preview::Bytes bytes(std::string_view text) {
    // Every byte content is named notes.txt, which the raw test checks.
    return {"notes.txt", std::vector<std::uint8_t>(text.begin(), text.end())};
}

// From the cases: each content first marks the viewport dirty, and None and Failed clear it, with
// None counting as unsupported. A NotSupported result marks unsupported, any other error marks
// failed, and an image set ignores the result. The tab returns to Viewport, show returns false,
// and name, text and raw bytes are emptied.
TEST(Preview, ContentSetsFlagsTabAndCallsTheViewport) {
    struct Case {
        const char* name;
        PreviewContent content;
        PreviewResult<void> result;
        bool failed, unsupported;
        std::vector<std::string> calls;
    };
    Case cases[] = {
        {"none", preview::None{}, {}, false, true, {"dirty", "clear"}},
        {"failed", preview::Failed{}, {}, true, false, {"dirty", "clear"}},
        {"image", preview::Image{"rock", {}}, {}, false, false, {"dirty", "image rock"}},
        {"image refused",
         preview::Image{"rock", {}},
         std::unexpected(PreviewError::NotSupported),
         false,
         true,
         {"dirty", "image rock"}},
        {"image without data",
         preview::Image{"rock", {}},
         std::unexpected(PreviewError::NoImageData),
         true,
         false,
         {"dirty", "image rock"}},
        {"model", preview::Model{"crate", {}, {}}, {}, false, false, {"dirty", "model crate"}},
        {"model out of memory",
         preview::Model{"crate", {}, {}},
         std::unexpected(PreviewError::Allocation),
         true,
         false,
         {"dirty", "model crate"}},
        {"image set",
         preview::ImageSet{"metal", {{0, {}}, {3, {}}}},
         std::unexpected(PreviewError::NotSupported),
         false,
         false,
         {"dirty", "set metal 2"}},
    };
    for (Case& c : cases) {
        FakeLog log{{}, c.result};
        Preview preview(fake(log));
        // Starting on the Binary tab shows that showing content moves it back.
        preview.show_tab(PreviewTab::Binary);
        EXPECT_FALSE(preview.show(std::move(c.content))) << c.name;
        EXPECT_EQ(preview.failed(), c.failed) << c.name;
        EXPECT_EQ(preview.unsupported(), c.unsupported) << c.name;
        EXPECT_EQ(preview.tab(), PreviewTab::Viewport) << c.name;
        EXPECT_EQ(log.calls, c.calls) << c.name;
        EXPECT_TRUE(preview.name().empty() && preview.text().empty() && !preview.raw()) << c.name;
    }
}

// Raw bytes open the Text tab only when they are valid UTF-8 without the control characters the
// cases reject. Tabs, line breaks and U+0085 pass, and empty data counts as text. Anything else
// opens the Binary tab with NOT_TEXT as the text.
TEST(Preview, RawContentIsShownAsTextOrForTheHexView) {
    struct Case {
        std::string data;
        bool text;
    };
    // The NUL case gives its length so the embedded NUL stays in the data instead of ending the
    // string.
    const Case cases[] = {
        {"abc", true},
        {"tab\tline\ncr\r\x1f end", true},
        {"next line \xc2\x85 ok", true},
        {std::string("nul\0byte", 8), false},
        {"bell \x07", false},
        {"\xc2\x86 is a control", false},
        {"del \x7f", false},
        {"\xff\xfe not utf-8", false},
        {"", true},
    };
    for (const Case& c : cases) {
        FakeLog log;
        Preview preview(fake(log));
        EXPECT_TRUE(preview.show(bytes(c.data))) << c.data;
        EXPECT_EQ(preview.tab(), c.text ? PreviewTab::Text : PreviewTab::Binary) << c.data;
        // The text shown is the data itself or NOT_TEXT, while raw keeps every byte for the hex
        // view.
        EXPECT_EQ(preview.text(), c.text ? c.data : std::string(NOT_TEXT)) << c.data;
        EXPECT_EQ(preview.name(), "notes.txt");
        ASSERT_TRUE(preview.raw().has_value());
        EXPECT_EQ(preview.raw()->size(), c.data.size());
        EXPECT_FALSE(preview.failed() || preview.unsupported());
        // Raw content still clears the viewport after marking it dirty.
        EXPECT_EQ(log.calls, (std::vector<std::string>{"dirty", "clear"}));
    }
}

// effective_far_clip keeps the far clip between 10000 and 1000000. Input forwards the clamped
// value with the preview controls, and a settings change marks the viewport dirty and sets the far
// clip again.
TEST(Preview, FarClipIsClampedAndFollowsTheSettings) {
    EXPECT_EQ(effective_far_clip(5000), 10000.0f);
    EXPECT_EQ(effective_far_clip(20000), 20000.0f);
    EXPECT_EQ(effective_far_clip(2000000), 1000000.0f);
    FakeLog log;
    Preview preview(fake(log));
    Settings settings;
    settings.far_clip = 2000000;
    settings.preview_controls = PreviewControls::Blender;
    preview.viewport_input(viewport_message::ResetView{}, settings);
    EXPECT_EQ(log.far_clip, 1000000.0f);
    EXPECT_EQ(log.controls, PreviewControls::Blender);
    settings.far_clip = 30000;
    preview.settings_changed(settings);
    EXPECT_EQ(log.far_clip, 30000.0f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"input", "dirty", "far clip"}));
}

TEST(Preview, WithoutAGpuContentFailsWithTheReasonAndALaterContentTriesAgain) {
    FakeLog log;
    int attempts = 0;
    bool gpu = false;
    // The factory fails until gpu is set, and attempts counts every call to it.
    Preview preview([&]() -> PreviewViewportResult {
        ++attempts;
        if (!gpu) return std::unexpected("no Vulkan device: the preview needs one (none found)");
        return std::make_unique<FakeViewport>(log);
    });
    // Nothing has been shown yet, so there is no viewport, no failure and no cause.
    EXPECT_EQ(preview.viewport(), nullptr);
    EXPECT_FALSE(preview.failed());
    EXPECT_EQ(preview.failure_cause(), "");
    preview.viewport_input(viewport_message::ToggleGrid{}, Settings{});  // dropped, no crash
    preview.show(preview::Image{"rock", {}});
    EXPECT_TRUE(preview.failed());
    EXPECT_FALSE(preview.unsupported());
    EXPECT_EQ(preview.failure_cause(), "no Vulkan device: the preview needs one (none found)");
    // Raw bytes need no GPU.
    preview.show(bytes("text"));
    EXPECT_FALSE(preview.failed());
    EXPECT_EQ(preview.failure_cause(), "");
    EXPECT_EQ(preview.tab(), PreviewTab::Text);
    gpu = true;
    preview.show(preview::Model{"crate", {}, {}});
    EXPECT_FALSE(preview.failed());
    EXPECT_EQ(preview.failure_cause(), "");
    EXPECT_NE(preview.viewport(), nullptr);
    // Three calls in all: a failed factory call is not kept as final, so later content can still
    // get a viewport.
    EXPECT_EQ(attempts, 3);
    // Only the model's calls are logged, since the earlier attempts made no viewport.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"dirty", "model crate"}));
    // A content that fails to read has no known cause.
    preview.show(preview::Failed{});
    EXPECT_TRUE(preview.failed());
    EXPECT_EQ(preview.failure_cause(), "");
}

// Messages for a closed preview are dropped with an empty task. Once the preview is open, a
// viewport message passes the description's far clip clamped from 5000 up to 10000. Raw content
// asks to scroll the preview text, and SettingsChanged takes the description's new far clip.
TEST(Preview, ComponentMessagesReachAnOpenPreviewOnly) {
    FakeLog log;
    AppDescription description;
    description.preview_viewports = fake(log);
    description.current_settings.far_clip = 5000;
    WindowContent content;
    auto send = [&](PreviewMessage message) {
        return component_update(content, description, component::Preview{std::move(message)});
    };
    EXPECT_TRUE(send(preview_message::Viewport{viewport_message::ToggleBones{}}).empty());
    EXPECT_TRUE(log.calls.empty());  // closed: dropped

    component_update(content, description, component::OpenPreview{});
    ASSERT_TRUE(content.preview);
    send(preview_message::Viewport{viewport_message::ToggleBones{}});
    EXPECT_EQ(log.far_clip, 10000.0f);
    send(preview_message::ShowTab{PreviewTab::Binary});
    EXPECT_EQ(content.preview->tab(), PreviewTab::Binary);
    const Task scroll = send(preview_message::Content{bytes("abc")});
    ASSERT_EQ(scroll.size(), 1u);
    EXPECT_EQ(std::get<action::ScrollTo>(scroll[0]).target, ScrollTarget::PreviewText);
    description.current_settings.far_clip = 40000;
    send(preview_message::SettingsChanged{});
    EXPECT_EQ(log.far_clip, 40000.0f);
    // The order is the viewport input, then dirty and clear for the raw bytes, then dirty and the
    // far clip for the settings change.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"input", "dirty", "clear", "dirty", "far clip"}));

    // Closing forgets the preview with its viewport.
    component_update(content, description, component::TogglePreview{});
    EXPECT_FALSE(content.preview);
}

}  // namespace
}  // namespace quarn
