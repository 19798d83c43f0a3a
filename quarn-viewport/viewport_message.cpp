/*
 * Maps a mouse drag to a camera action under the chosen mouse scheme.
 */
#include "quarn-viewport/viewport_message.hpp"

namespace quarn {

DragAction drag_action(PreviewControls controls, std::optional<MouseButton> button, std::uint8_t modifiers) {
    const bool shift = (modifiers & SHIFT) != 0;
    const bool alt_or_ctrl = (modifiers & (ALT | CTRL)) != 0;
    // A plain move, with no button held, is ignored under both schemes.
    if (!button) return DragAction::Ignored;
    if (controls == PreviewControls::Maya) {
        // Under Maya, Shift plays no part, so Ctrl+Shift with the middle button still pans.
        if (!alt_or_ctrl) return DragAction::Ignored;
        switch (*button) {
            case MouseButton::Left: return DragAction::Orbit;
            case MouseButton::Right: return DragAction::Dolly;
            case MouseButton::Middle: return DragAction::Pan;
        }
        // Reached only for a button value outside the three enumerators.
        return DragAction::Ignored;
    }
    if (*button != MouseButton::Middle) return DragAction::Ignored;
    // Shift is tested before Alt and Ctrl, so Shift+Ctrl+Alt with the middle button pans.
    if (shift) return DragAction::Pan;
    return alt_or_ctrl ? DragAction::Dolly : DragAction::Orbit;
}

}  // namespace quarn
