/*
 * Keeps a material's two lists ordered by usage. Single entries go in by binary search, while
 * batches are sorted stably and merged. Both ways put equal usages in insertion order after the
 * entries already present. Texture references also get a hash over all four fields that operator==
 * compares, so equal references hash alike.
 */
#include "quarn-model/material.hpp"

#include <algorithm>
#include <array>
#include <iterator>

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
    // upper_bound finds the first entry with a greater usage; e.g. usages [0, 3, 3, 8] and a new 3
    // go in at index 3, after both 3s.
    auto position = std::upper_bound(list.begin(), list.end(), entry.usage,
                                     [](MaterialTextureRefUsage usage, const Entry& e) { return usage < e.usage; });
    list.insert(position, std::move(entry));
}

// Each behind every entry whose usage is less than or equal to its own, in turn.
template <class Entry>
void insert_all_by_usage(std::vector<Entry>& list, std::vector<Entry> entries) {
    const auto by_usage = [](const Entry& a, const Entry& b) { return a.usage < b.usage; };
    // Stable, so new entries of equal usage keep their given order among themselves.
    std::stable_sort(entries.begin(), entries.end(), by_usage);
    const auto middle = static_cast<std::ptrdiff_t>(list.size());
    list.insert(list.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    // inplace_merge is stable and takes the first range on ties, so old entries stay ahead of new
    // ones of equal usage, the same order that one-by-one inserts give.
    std::inplace_merge(list.begin(), list.begin() + middle, list.end(), by_usage);
}

}  // namespace

std::string_view usage_text(MaterialTextureRefUsage usage) {
    auto index = static_cast<std::uint32_t>(usage);
    // Count, value 14, reads "Count"; any value past the table reads "Unknown".
    return index < USAGE_TEXTS.size() ? USAGE_TEXTS[index] : "Unknown";
}

std::size_t MaterialTextureRefHash::operator()(const MaterialTextureRef& reference) const {
    const SeededHash hash;
    std::size_t seed = hash(reference.file_name);
    // The hash_combine mix with the 64-bit golden-ratio constant; the order of the mixes matters,
    // so swapping fields changes every hash.
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    mix(static_cast<std::uint32_t>(reference.usage));
    mix(hash(reference.name));
    mix(hash(reference.hash));
    return seed;
}

void Material::insert_texture(MaterialTextureRef reference) { insert_by_usage(textures, std::move(reference)); }

void Material::insert_value(MaterialProperty value) { insert_by_usage(values, std::move(value)); }

void Material::insert_textures(std::vector<MaterialTextureRef> references) {
    insert_all_by_usage(textures, std::move(references));
}

void Material::insert_values(std::vector<MaterialProperty> properties) {
    insert_all_by_usage(values, std::move(properties));
}

}  // namespace quarn
