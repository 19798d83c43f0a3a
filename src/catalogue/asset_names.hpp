// Asset ids and display names. Every record is stored in the asset table under a 64-bit id and
// shown in the list under a display name, both made from the archive entry's name by rules that
// depend on the asset kind. Readers that follow a reference by name (a material's textures and
// parents, a hair model's material, an animation's embedded data, a world's models) rebuild the
// same text and hash it the same way, so these rules and theirs must stay in step.
//
// Every id is XXH3-64 with seed 0 over the UTF-8 bytes of a text. Asset::id and
// Asset::display_name dispatch to the rules below by kind. None of them can fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "src/archive/resource_location.hpp"
#include "src/catalogue/asset.hpp"

namespace ombrel {

// XXH3-64, seed 0, of the text's bytes.
std::uint64_t name_hash(std::string_view text);

// name_hash of the text after full Unicode lower-casing: the id of a Model, also used on bare
// model names.
std::uint64_t lowercase_name_hash(std::string_view text);

// The name up to its first "." (anywhere, also inside a folder part); the whole name without one.
std::string_view asset_name_before_dot(std::string_view name);

// An image name carries options after "$" signs; the id keeps the one option that tells apart
// images sharing a base name, chosen by the image's usage: base + "_" + option text.
std::uint64_t image_asset_id(const ImageRecord& image);
std::string image_display_name(const ImageRecord& image);

// The name before its first "."; when the rest holds "$" options, "_" and the rest's hash in
// hexadecimal follow, so models differing only in options stay apart. "hairs/" leads for hair.
std::string model_display_name(const ModelRecord& model);

// The name's hash, or that of "hairs/" + name for a hair material.
std::uint64_t material_asset_id(const MaterialRecord& material);

// The name, led by the lower-cased locale and "/" when the entry has a locale ("enus/x/y").
std::string raw_file_display_name(const RawFileRecord& raw_file);

// World names carry a fixed 26-byte prefix, which the list leaves out. A shorter name shows as a
// whole; a cut that would split a character moves forward to the next one.
std::string_view world_display_name(std::string_view name);

// The locale's four-letter text ("EnUs"), or "None" for no locale and any unnamed value.
std::string_view locale_text(Locale locale);

}  // namespace ombrel
