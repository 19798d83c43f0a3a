// The formats an animation is exported in; the export's settings choose among them and
// Animation::save writes each.
#pragma once

#include <cstdint>

namespace quarn {

enum class AnimationFileType : std::uint8_t { Kelp };

}  // namespace quarn
