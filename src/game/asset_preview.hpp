// The asset preview: reading the asset of a selected row for the viewport as one PreviewContent
// (an image, a model with its textures, a material's image set, the entry's bytes, nothing, or a
// failure), which the caller passes on to the user-interface thread.
//
// The asset is read anew on every request; nothing is cached. A preview holds the read locks of
// the search result, the visible list and the asset table, in that order, from the look-up of the
// row until its content is delivered, so a load cannot change the catalogue under it. Everything it
// calls below that point uses the held table and never queues for its lock again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn-model/material.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-viewport/preview_content.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// Models are stored in metres; the preview shows them in inches.
inline constexpr float PREVIEW_MODEL_SCALE = 39.3701f;

// Reads the asset of `row` and calls `deliver` exactly once with its content, before the read locks
// are released:
// - a row or id that is gone, a Placeholder or Not Supported asset, a kind without preview
//   (Skeleton, Animation, Animation Set, World, World Entities) and no `raw`: None;
// - with `raw`, any kind: the entry's bytes; a Raw File: its bytes;
// - Image: the image; Model: the model scaled by PREVIEW_MODEL_SCALE with its materials merged and
//   one optional image per merged material (Albedo, else Diffuse); Material: its texture images,
//   then one swatch per colour value;
// - any read error: Failed (textures that cannot be loaded only leave their image out).
// An entry's bytes are read within the bound of a raw file (which they are shown as), and their
// decompression gives up between blocks, as Failed, once `stop` is requested: a read of a gigabyte
// need not finish when its preview is no longer wanted.
void preview_asset(const Catalogue& catalogue, std::uint64_t row, bool raw,
                   const std::function<void(quarn::PreviewContent)>& deliver, std::stop_token stop = {});

// The preview's title for a display name: its last path component ("/" and "\" both separate),
// or the empty text when that is not a plain name ("", "..", a bare separator).
std::string preview_title(std::string_view display_name);

// One image per reference, in reference order, loaded in parallel on the worker pool: none for a
// null reference, a hash the context's table does not hold, a record of another kind than
// Image, or an image that fails to load.
std::vector<std::optional<quarn::Image>> load_images_by_hash(
    std::span<const quarn::MaterialTextureRef* const> references, const ReadContext& context);

// (usage, image) for each reference whose image loads, in reference order, loaded in parallel on
// the worker pool; the others are left out.
std::vector<std::pair<std::uint32_t, quarn::Image>> load_material_images(
    std::span<const quarn::MaterialTextureRef> references, const ReadContext& context);

// (usage, 4 x 4 sRGB swatch) for each colour value, in value order; text values are skipped, and
// so is a swatch that cannot be made.
std::vector<std::pair<std::uint32_t, quarn::Image>> material_color_images(
    std::span<const quarn::MaterialProperty> values);

}  // namespace ombrel
