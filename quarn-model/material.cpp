#include "quarn-model/material.hpp"

#include <algorithm>
#include <array>

#include "quarn-utils/seeded_hash.hpp"

namespace quarn {
namespace {

// Display texts, by usage value.
constexpr std::array<std::string_view, 15> USAGE_TEXTS = {
    "Albedo", "Diffuse",   "Specular",          "Normal",     "Emissive", "Emissive Mask", "Emissive Strength",
    "Gloss",  "Roughness", "Ambient Occlusion", "Anisotropy", "Cavity",   "Metalness",     "Unknown",
    "Count",
};

// Behind every entry whose usage is less than or equal to `usage`.
template <class Entry>
void insert_by_usage(std::vector<Entry>& list, Entry entry) {
    auto position = std::upper_bound(list.begin(), list.end(), entry.usage,
                                     [](MaterialTextureRefUsage usage, const Entry& e) { return usage < e.usage; });
    list.insert(position, std::move(entry));
}

}  // namespace

std::string_view usage_text(MaterialTextureRefUsage usage) {
    auto index = static_cast<std::uint32_t>(usage);
    return index < USAGE_TEXTS.size() ? USAGE_TEXTS[index] : "Unknown";
}

std::size_t MaterialTextureRefHash::operator()(const MaterialTextureRef& reference) const {
    const SeededHash hash;
    std::size_t seed = hash(reference.file_name);
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    mix(static_cast<std::uint32_t>(reference.usage));
    mix(hash(reference.name));
    mix(hash(reference.hash));
    return seed;
}

void Material::insert_texture(MaterialTextureRef reference) { insert_by_usage(textures, std::move(reference)); }

void Material::insert_value(MaterialProperty value) { insert_by_usage(values, std::move(value)); }

}  // namespace quarn
