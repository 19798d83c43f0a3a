// Preview: the state behind a window's preview pane: the viewport with its renderer, the text and
// bytes of a raw asset, the shown tab and whether the last content failed or has nothing to show.
// It installs each PreviewContent a preview job delivers and passes viewport input on.
//
// Without a GPU the preview has no viewport: content that needs one shows the failed state with
// the reason, and the next content tries to create the viewport again. Raw content needs no GPU.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn-app/core/settings.hpp"
#include "quarn-app/message.hpp"
#include "quarn-app/preview_viewport.hpp"

namespace quarn {

// The far plane of the preview: the setting clamped to 10,000 to 1,000,000.
float effective_far_clip(std::uint32_t far_clip);

// Raw data counts as text when it is valid UTF-8 without control characters other than U+0009 to
// U+000D, U+001F and U+0085.
bool is_text(const std::vector<std::uint8_t>& data);

// The text view's content for raw data that is not text.
inline constexpr std::string_view NOT_TEXT = "<This asset can't be represented as text>";

class Preview {
public:
    explicit Preview(PreviewViewportFactory make_viewport = make_gpu_preview_viewport);

    void show_tab(PreviewTab tab) { tab_ = tab; }

    // Installs delivered content. Returns true when the text view should scroll back to its top
    // (raw content).
    bool show(PreviewContent content);

    // Viewport input with the far clip and mouse scheme of the settings.
    void viewport_input(const ViewportMessage& message, const Settings& settings);

    // The settings changed: the far plane follows them and a new frame is due.
    void settings_changed(const Settings& settings);

    // Drawing a frame changes no state of the preview, so views may render through it.
    PreviewViewport* viewport() const { return viewport_.get(); }
    // The text view's content: the raw bytes themselves when they are text, so a large entry is
    // held once; NOT_TEXT for other raw bytes; empty without raw content.
    std::string_view text() const;
    const std::string& name() const { return name_; }
    const std::optional<std::vector<std::uint8_t>>& raw() const { return raw_; }
    bool failed() const { return failed_; }
    // Why the preview failed, when that is known (no GPU); else empty.
    const std::string& failure_cause() const { return failure_cause_; }
    bool unsupported() const { return unsupported_; }
    PreviewTab tab() const { return tab_; }
    // Numbers every content shown in the process, so views can tell a new one from the last; 0
    // before the first.
    std::uint64_t content_number() const { return content_number_; }

private:
    bool has_viewport();
    void set_result(const PreviewResult<void>& result);

    PreviewViewportFactory make_viewport_;
    std::unique_ptr<PreviewViewport> viewport_;
    std::string name_;
    std::optional<std::vector<std::uint8_t>> raw_;
    bool raw_is_text_ = false;
    bool failed_ = false;
    std::string failure_cause_;
    bool unsupported_ = false;
    PreviewTab tab_ = PreviewTab::Viewport;
    std::uint64_t content_number_ = 0;
};

}  // namespace quarn
