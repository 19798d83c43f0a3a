#include "quarn-model/model_names.hpp"

#include <cstring>
#include <variant>

#include <fmt/format.h>

#include "quarn-model/export_names.hpp"

namespace quarn {
namespace {

// Colours compare by their bits: a material holding a NaN colour still equals its copy.
bool same_value(const MaterialProperty& a, const MaterialProperty& b) {
    if (a.usage != b.usage || a.value.index() != b.value.index()) return false;
    if (const auto* text = std::get_if<std::string>(&a.value)) return *text == std::get<std::string>(b.value);
    return std::memcmp(&std::get<Vector4>(a.value), &std::get<Vector4>(b.value), sizeof(Vector4)) == 0;
}

bool same_material(const Material& a, const Material& b) {
    if (a.name != b.name || a.textures != b.textures || a.values.size() != b.values.size()) return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (!same_value(a.values[i], b.values[i])) return false;
    }
    return true;
}

std::vector<std::size_t> first_equal_materials(std::span<const Material> materials) {
    std::vector<std::size_t> first(materials.size());
    // Per name, the materials of that name unlike every one before them.
    std::unordered_map<std::string_view, std::vector<std::size_t>> distinct;
    for (std::size_t k = 0; k < materials.size(); ++k) {
        auto& candidates = distinct[materials[k].name];
        first[k] = k;
        for (auto earlier : candidates) {
            if (same_material(materials[earlier], materials[k])) {
                first[k] = earlier;
                break;
            }
        }
        if (first[k] == k) candidates.push_back(k);
    }
    return first;
}

std::string name_or(const std::optional<std::string>& name, std::string_view fallback, std::size_t index) {
    std::string readable = name ? readable_name(*name) : std::string();
    return readable.empty() ? fmt::format("{}{}", fallback, index) : readable;
}

}  // namespace

void NameTable::plan(std::string_view name, std::span<const std::string_view> forms) {
    for (auto form : forms) planned_.insert(fmt::format("{}{}", name, form));
}

bool NameTable::free(std::string_view name, std::span<const std::string_view> forms, bool unplanned) const {
    for (auto form : forms) {
        const auto full = fmt::format("{}{}", name, form);
        if (held_.contains(full) || (unplanned && planned_.contains(full))) return false;
    }
    return true;
}

std::string NameTable::claim(std::string_view name, std::span<const std::string_view> forms) {
    std::string given(name);
    if (!free(given, forms, false)) {
        auto& suffix = last_suffix_[given];
        do {
            given = fmt::format("{}_{}", name, ++suffix);
        } while (!free(given, forms, true));
    }
    for (auto form : forms) {
        auto full = fmt::format("{}{}", given, form);
        planned_.insert(full);
        held_.insert(std::move(full));
    }
    return given;
}

std::vector<std::string> unique_names(std::vector<std::string> names, std::span<const std::size_t> same_as) {
    NameTable table;
    for (const auto& name : names) table.plan(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = i < same_as.size() && same_as[i] < i ? names[same_as[i]] : table.claim(names[i]);
    }
    return names;
}

ModelNames model_names(const Model& model) {
    ModelNames names;
    std::vector<std::string> bones, meshes, materials;
    bones.reserve(model.skeleton.bones.size());
    for (std::size_t b = 0; b < model.skeleton.bones.size(); ++b) {
        bones.push_back(name_or(model.skeleton.bones[b].name, "quarn_bone_", b));
    }
    meshes.reserve(model.meshes.size());
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        meshes.push_back(name_or(model.meshes[m].name, "QuarnMesh", m));
    }
    materials.reserve(model.materials.size());
    for (std::size_t k = 0; k < model.materials.size(); ++k) {
        materials.push_back(name_or(model.materials[k].name, "material_", k));
    }
    names.first_equal_material = first_equal_materials(model.materials);
    names.bones = unique_names(std::move(bones));
    names.meshes = unique_names(std::move(meshes));
    names.materials = unique_names(std::move(materials), names.first_equal_material);
    return names;
}

}  // namespace quarn
