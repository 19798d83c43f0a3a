// Material: a named surface of a model with the images it uses (MaterialTextureRef, each with
// what it is for) and its colour or text values. Both lists are kept sorted by usage, entries of
// equal usage in insertion order, so writers and the preview find "the albedo" as the first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "quarn-model/math.hpp"

namespace quarn {

// What an image or value of a material is for. The order is the sort order of the lists.
enum class MaterialTextureRefUsage : std::uint32_t {
    Albedo = 0,
    Diffuse = 1,
    Specular = 2,
    Normal = 3,
    Emissive = 4,
    EmissiveMask = 5,
    EmissiveStrength = 6,
    Gloss = 7,
    Roughness = 8,
    AmbientOcclusion = 9,
    Anisotropy = 10,
    Cavity = 11,
    Metalness = 12,
    Unknown = 13,
    Count = 14,
};

// "Albedo", "Emissive Mask", ...: the labels of a material's images in the preview.
std::string_view usage_text(MaterialTextureRefUsage usage);

struct MaterialTextureRef {
    // The image's file stem; during a model export, the exported image's path relative to the
    // model's folder.
    std::string file_name;
    MaterialTextureRefUsage usage = MaterialTextureRefUsage::Albedo;
    std::string name;        // empty in every reference the readers create
    std::uint64_t hash = 0;  // the asset id of the image

    friend bool operator==(const MaterialTextureRef&, const MaterialTextureRef&) = default;
};

struct MaterialTextureRefHash {
    std::size_t operator()(const MaterialTextureRef& reference) const;
};

// A text, or a colour (an sRGB colour: red, green, blue, alpha in x, y, z, w). Colours compare
// with float equality: a NaN component is never equal, 0.0 equals -0.0.
using MaterialPropertyValue = std::variant<std::string, Vector4>;

struct MaterialProperty {
    MaterialPropertyValue value;
    MaterialTextureRefUsage usage = MaterialTextureRefUsage::Albedo;

    friend bool operator==(const MaterialProperty&, const MaterialProperty&) = default;
};

struct Material {
    std::string name;  // hair materials begin with "hairs/"
    std::vector<MaterialTextureRef> textures;
    std::vector<MaterialProperty> values;

    // Inserts behind every reference whose usage is less than or equal to its own.
    void insert_texture(MaterialTextureRef reference);
    // Inserts behind every value whose usage is less than or equal to its own.
    void insert_value(MaterialProperty value);
    // As insert_texture and insert_value for each in turn, in n log n for n entries.
    void insert_textures(std::vector<MaterialTextureRef> references);
    void insert_values(std::vector<MaterialProperty> properties);

    friend bool operator==(const Material&, const Material&) = default;
};

}  // namespace quarn

template <>
struct fmt::formatter<quarn::MaterialTextureRefUsage> : fmt::formatter<std::string_view> {
    auto format(quarn::MaterialTextureRefUsage usage, fmt::format_context& context) const {
        return fmt::formatter<std::string_view>::format(quarn::usage_text(usage), context);
    }
};
