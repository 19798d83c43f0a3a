// The reader of the game's "hair" resources: strands of particles (poly-lines) with one hair
// material, all inside the archive entry (never in the stream database).
//
// Not read: the per-particle and per-strand data behind the particles (the preview and the
// writers use positions only) and every material name after the first.
#pragma once

#include <optional>

#include "quarn-model/material.hpp"
#include "quarn-model/model.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

namespace hair_layout {
// Head: strand count S at 0, particle count P at 4, two counts of unread data at 8 and 12, then
// the position bias x, y, z and the position scale.
inline constexpr std::uint64_t HEAD_SIZE = 32;
inline constexpr std::size_t STRAND_COUNT_AT = 0;
inline constexpr std::size_t PARTICLE_COUNT_AT = 4;
inline constexpr std::size_t BIAS_AT = 16;
inline constexpr std::size_t SCALE_AT = 28;
// Behind the head's name: an unread block, then S strand ends, the names and P particles.
inline constexpr std::int64_t UNREAD_BLOCK_SIZE = 57;
inline constexpr std::uint64_t PARTICLE_SIZE = 8;  // u16 x, y, z and 2 unused bytes
}  // namespace hair_layout

// Reads a "hair" resource into a Model with one Hair and at most one material (the first name's
// hair material, "not_found" when the catalogue has no such Material asset).
// Errors: those of the entry read; Io "failed to fill whole buffer" for data cut short; Io
// invalid data for a name that is not UTF-8; Unsupported for strand ends that decrease or pass
// the particle count.
ReadResult<quarn::Model> read_hair_model(const ReadContext& context, const ModelRecord& model);

}  // namespace ombrel
