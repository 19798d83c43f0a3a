// The catalogue probe of "anim" entries: fills an animation's row at load time with its frame
// count and frame rate. It reads the skeleton name and the fixed animation head behind it; the
// skeleton is not looked up, so a missing or mismatched skeleton shows only when the animation is
// read. The head is the reader's own (animation_asset.hpp).
#pragma once

#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/asset.hpp"

namespace ombrel {

// The Animation part of the catalogue record with the location moved in; status Placeholder when
// the frame count is 0, else Loaded. Errors: those of the entry read and of the skeleton name
// (short data, invalid UTF-8); Io "failed to fill whole buffer" when the head is cut short.
ReadResult<AnimationRecord> animation_probe(ResourceLocation location);
// The same from the entry's data read beforehand (what location.read_data() gives), so the game
// loading can read the data of many entries at once.
ReadResult<AnimationRecord> animation_probe(ResourceLocation location, quarn::ByteCursor data);

}  // namespace ombrel
