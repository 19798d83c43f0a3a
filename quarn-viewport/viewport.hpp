// Viewport: one preview viewport's state as the viewport widget sees it: its last bounds, since
// when it needs a new frame, the renderer and the last frame. handle_input applies the widget's
// messages: resizes, the view keys, the wheel and drags.
#pragma once

#include <expected>
#include <limits>
#include <optional>

#include "quarn-viewport/viewport_message.hpp"
#include "quarn-viewport/viewport_renderer.hpp"

namespace quarn {

struct ViewportBounds {
    float x = -std::numeric_limits<float>::infinity();
    float y = -std::numeric_limits<float>::infinity();
    float width = std::numeric_limits<float>::infinity();
    float height = std::numeric_limits<float>::infinity();
};

class Viewport {
public:
    // A viewport that wants its first frame at once. Fails when there is no GPU.
    static std::expected<Viewport, GpuError> create(ViewportTime now = std::chrono::steady_clock::now());

    // Applies one message. `far_clip` is the far plane the settings give, `controls` the mouse
    // scheme. Every message but a frame and an ignored drag makes the viewport dirty at `now`.
    void handle_input(const ViewportMessage& message, float far_clip, PreviewControls controls,
                      ViewportTime now = std::chrono::steady_clock::now());

    ViewportBounds bounds;  // the widget's last laid-out rectangle, as sent
    std::optional<ViewportTime> dirty_since;
    ViewportRenderer renderer;
    FrameHandle frame;

private:
    Viewport(ViewportRenderer renderer, ViewportTime now);
};

}  // namespace quarn
