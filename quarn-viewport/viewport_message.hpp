// ViewportMessage: what the viewport widget reports to its viewport: its new bounds, a rendered
// frame, the view keys (R, G, B, W, M, N), the wheel and mouse drags. PreviewControls picks which
// drags orbit, dolly and pan.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "quarn-viewport/preview_controls.hpp"
#include "quarn-viewport/viewport_frame.hpp"

namespace quarn {

enum class MouseButton : std::uint16_t { Left = 0, Right = 1, Middle = 2 };

// Held modifier keys, as bits.
enum KeyModifier : std::uint8_t { SHIFT = 1, CTRL = 2, ALT = 4 };

using ViewportTime = std::chrono::steady_clock::time_point;
// The widget's picture of a rendered frame; shared so the widget and the viewport hold one copy.
using FrameHandle = std::shared_ptr<const ViewportFrame>;

namespace viewport_message {

struct Resize {
    float x, y, width, height;
};
struct FrameReady {
    FrameHandle frame;
    ViewportTime requested;  // when the redraw that rendered it was asked for
};
struct ResetView {};
struct ToggleGrid {};
struct ToggleBones {};
struct ToggleWireframe {};
struct ToggleShaded {};
struct CycleImage {};
struct Wheel {
    float delta;  // vertical notches, positive forward
};
struct Drag {
    std::optional<MouseButton> button;  // none: a plain move
    float dx, dy;                       // previous cursor position minus current
    std::uint8_t modifiers;             // KeyModifier bits
};

}  // namespace viewport_message

using ViewportMessage =
    std::variant<viewport_message::Resize, viewport_message::FrameReady, viewport_message::ResetView,
                 viewport_message::ToggleGrid, viewport_message::ToggleBones, viewport_message::ToggleWireframe,
                 viewport_message::ToggleShaded, viewport_message::CycleImage, viewport_message::Wheel,
                 viewport_message::Drag>;

enum class DragAction : std::uint8_t { Ignored, Orbit, Dolly, Pan };

// What a drag does under a scheme. Maya: Alt or Ctrl with left orbits, right dollies, middle
// pans. Blender: the middle button only; Shift pans, else Alt or Ctrl dollies, else it orbits.
DragAction drag_action(PreviewControls controls, std::optional<MouseButton> button, std::uint8_t modifiers);

}  // namespace quarn
