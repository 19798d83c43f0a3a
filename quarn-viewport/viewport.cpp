/*
 * Routes the viewport widget's messages to the renderer and keeps dirty_since, the time from which
 * the shown frame is out of date. handle_input deals with a rendered frame first: it stores the
 * frame and clears dirty_since only if the redraw was requested at or after that time. Drags are
 * mapped through drag_action and move the camera. Every other message marks the viewport dirty and
 * is then applied to the renderer as a resize, view reset, toggle, image cycle or wheel step.
 * create obtains a renderer first and passes on its GPU error.
 */
#include "quarn-viewport/viewport.hpp"

#include <algorithm>
#include <type_traits>

namespace quarn {

namespace vm = viewport_message;

// dirty_since starts at now, so the first frame is requested at once.
Viewport::Viewport(ViewportRenderer renderer_, ViewportTime now) : dirty_since(now), renderer(std::move(renderer_)) {}

std::expected<Viewport, GpuError> Viewport::create(ViewportTime now) {
    auto renderer = ViewportRenderer::create();
    if (!renderer) return std::unexpected(renderer.error());
    return Viewport(std::move(*renderer), now);
}

void Viewport::handle_input(const ViewportMessage& message, float far_clip, PreviewControls controls,
                            ViewportTime now) {
    if (const auto* ready = std::get_if<vm::FrameReady>(&message)) {
        frame = ready->frame;
        // A frame requested before the latest input does not show that input, so the viewport
        // stays dirty. A request at the same instant counts as current.
        if (dirty_since && ready->requested >= *dirty_since) dirty_since.reset();
        return;
    }
    if (const auto* drag = std::get_if<vm::Drag>(&message)) {
        const DragAction action = drag_action(controls, drag->button, drag->modifiers);
        switch (action) {
            // Returns before update_camera and before dirty_since is set, so moves the scheme
            // ignores never request a redraw.
            case DragAction::Ignored: return;
            case DragAction::Orbit: renderer.camera.orbit(drag->dx, drag->dy); break;
            case DragAction::Dolly: renderer.camera.dolly(drag->dx); break;
            case DragAction::Pan: renderer.camera.pan(drag->dx, drag->dy); break;
        }
        renderer.update_camera();
        dirty_since = now;
        return;
    }
    // The viewport is marked dirty even when the visit then does nothing, such as a ResetView
    // while the camera is in image mode.
    dirty_since = now;
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, vm::Resize>) {
                // The renderer may clamp the size or keep its old targets, but bounds always
                // record the values that were sent, negative ones included.
                renderer.resize({m.width, m.height}, far_clip);
                bounds = {m.x, m.y, m.width, m.height};
            } else if constexpr (std::is_same_v<M, vm::ResetView>) {
                if (renderer.camera.mode != CameraMode::Orbit) return;
                renderer.camera.reset_orbit();
                renderer.update_camera();
            } else if constexpr (std::is_same_v<M, vm::ToggleGrid>) {
                renderer.show_grid = !renderer.show_grid;
            } else if constexpr (std::is_same_v<M, vm::ToggleBones>) {
                renderer.show_bones = !renderer.show_bones;
            } else if constexpr (std::is_same_v<M, vm::ToggleWireframe>) {
                renderer.wireframe = renderer.wireframe == 0 ? 1 : 0;
            } else if constexpr (std::is_same_v<M, vm::ToggleShaded>) {
                // The shaded flag lives in the camera uniform, so it has to be uploaded. The grid,
                // bones and wireframe flags are read only when drawing.
                renderer.camera.default_shaded = renderer.camera.default_shaded == 1 ? 0 : 1;
                renderer.update_camera();
            } else if constexpr (std::is_same_v<M, vm::CycleImage>) {
                renderer.cycle_image();
            } else if constexpr (std::is_same_v<M, vm::Wheel>) {
                renderer.wheel(m.delta);
            }
        },
        message);
}

}  // namespace quarn
