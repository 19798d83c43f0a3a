// The catalogue probe of geist entries ("geistanim" and "geistmotion"): fills the row of an
// Animation Set at load time. It reads the signature words of the entry's head (geist_entry.hpp),
// to tell whether the character the graph drives is one this program knows
// (geist_reference_models.hpp), and, for a "geistanim", the frame count and frame rate at the
// front of its body (read_geist_frames). It loads no model and no graph.
#pragma once

#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/asset.hpp"

namespace ombrel {

// The Animation Set part of the catalogue record with the location moved in and is_motion as
// passed (false for "geistanim", true for "geistmotion"). Status: Placeholder for a "geistanim"
// with 0 frames; otherwise Loaded when a signature word names a known model, else Not Supported.
// A "geistmotion" always carries 1 frame at rate 1.
// Errors: those of the entry read; Io "failed to fill whole buffer" when a field read or stepped
// over is cut short; Io "invalid seek to a negative or overflowing position" when a step overflows.
ReadResult<AnimationSetRecord> probe_geist_asset(ResourceLocation location, bool is_motion);
// The same from the entry's data read beforehand (what location.read_data() gives), so the game
// loading can read the data of many entries at once.
ReadResult<AnimationSetRecord> probe_geist_asset(ResourceLocation location, quarn::ByteCursor data, bool is_motion);

}  // namespace ombrel
