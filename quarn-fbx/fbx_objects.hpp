// Builders of two kinds of FBX objects shared by the model writer: the standard body of a null
// model, and a texture object naming an image file, linked to one property of a material.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quarn-fbx/fbx_document.hpp"

namespace quarn {

// Appends "Version" 232 and the "Properties70" every null model carries (a -90° X pre-rotation,
// so the Z-up skeleton stands in the Y-up scene) to `model`, after its existing children.
void fbx_object_node(FbxNode& model);

// The name a texture object takes from an image path: the file stem of its last component, with
// "/" and "\" both separators and drive or share prefixes not counting; "not_found" when the path
// has no such component (empty, a root alone, ".", ending in "..").
std::string fbx_texture_name(std::string_view path);

// Appends a "Texture" object for the image at `path` under the document's objects and links it
// ("OP") to the property `material_property` ("DiffuseColor", "NormalMap") of the material
// `material_id`. Each call makes a new texture object.
void fbx_texture_node(FbxDocument& document, std::string_view path, std::int64_t material_id,
                      std::string_view material_property);

}  // namespace quarn
