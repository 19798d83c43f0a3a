// Material declarations: the game describes each material in a declaration text ("material2", or
// "hairmaterial" for the materials of hair models) naming the image files of its texture
// parameters, a few colours and the parent materials it inherits from.
//
// The reader does not parse the declaration grammar: it scans the lines for a fixed set of
// keywords, learns a texture's parameter from the line before its file path, looks every path up
// as an Image asset and follows the parents. Text values and every other parameter are not read.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "quarn-model/material.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The material of a Material asset: texture references for the images the catalogue has (each
// naming its image by the file stem of the image's display name and carrying the image's asset
// id), colour values, then the parents' references and values behind its own; a parent named
// again, by this material or another it inherits from, adds nothing more. Both lists are sorted
// by usage, entries of equal usage in that order.
// Errors: those of the entry read; Io invalid data for text that is not UTF-8, for parents nested
// more than 64 deep or more than 1,024 of them; a parent's read error.
ReadResult<quarn::Material> read_material(const ReadContext& context, const MaterialRecord& material);

// The material, or an empty one named after the asset when it cannot be read.
quarn::Material read_material_or_placeholder(const ReadContext& context, const MaterialRecord& material);

// What a model's material name that names no Material asset reads as: "not_found", empty.
quarn::Material not_found_material();

// The materials of a model's material names, one per name in name order: each name looked up by
// the hash of its bytes as stored, read with read_material_or_placeholder, or not_found_material.
// Each material is read once however many names find it, in parallel on the worker pool
// (isolated, as the caller holds the table's lock).
std::vector<quarn::Material> read_materials_by_name(const ReadContext& context, std::span<const std::string> names);

// For each material name, the place of the first name of the same hash: names that find one
// material, whose reading and writing is done once however many meshes name it.
std::vector<std::size_t> first_of_same_material(std::span<const std::string> names);

// The name a material is known by: the entry name, led by "hairs/" for a hair material.
std::string material_name(const MaterialRecord& material);

}  // namespace ombrel
