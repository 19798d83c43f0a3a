// PreviewControls: the mouse scheme of the preview viewport, a user setting.
#pragma once

#include <cstdint>

namespace quarn {

enum class PreviewControls : std::uint8_t { Maya = 0, Blender = 1 };

}  // namespace quarn
