/*
 * Decides the names a model's writers share. Each bone, mesh and material name goes through
 * readable_name, with a prefix plus index when the result is empty. Materials equal in name,
 * textures and values are linked to the first such material. Each list is then made unique through
 * a NameTable, which tracks held and planned names in every form. claim_lists plans all names
 * first, claims unchanged names before changed ones, and finally copies the names that linked
 * entries share.
 */
#include "quarn-model/model_names.hpp"

#include <cstring>
#include <variant>

#include <fmt/format.h>

#include "quarn-model/export_names.hpp"

namespace quarn {
namespace {

// Colours compare by their bits: a material holding a NaN colour still equals its copy.
bool same_value(const MaterialProperty& a, const MaterialProperty& b) {
    // Checking the variant index first makes the std::get calls below valid.
    if (a.usage != b.usage || a.value.index() != b.value.index()) return false;
    if (const auto* text = std::get_if<std::string>(&a.value)) return *text == std::get<std::string>(b.value);
    // Because bits are compared, NaN colours match their copies, while 0.0 and -0.0 count as
    // different.
    return std::memcmp(&std::get<Vector4>(a.value), &std::get<Vector4>(b.value), sizeof(Vector4)) == 0;
}

bool same_material(const Material& a, const Material& b) {
    if (a.name != b.name || a.textures != b.textures || a.values.size() != b.values.size()) return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (!same_value(a.values[i], b.values[i])) return false;
    }
    return true;
}

// For each material, gives the index of its earliest equal material. For example, equal "skin"
// materials at 0 and 2 give {0, 1, 0}.
std::vector<std::size_t> first_equal_materials(std::span<const Material> materials) {
    std::vector<std::size_t> first(materials.size());
    // Per name, the materials of that name unlike every one before them.
    HashMap<std::string_view, std::vector<std::size_t>> distinct;
    for (std::size_t k = 0; k < materials.size(); ++k) {
        auto& candidates = distinct[materials[k].name];
        first[k] = k;
        for (auto earlier : candidates) {
            if (same_material(materials[earlier], materials[k])) {
                first[k] = earlier;
                break;
            }
        }
        // Only materials unlike every earlier one become candidates, so later materials are
        // compared against those representatives alone.
        if (first[k] == k) candidates.push_back(k);
    }
    return first;
}

// The thing's readable name, or `fallback` and its index when that is empty; unchanged when the
// thing had a name that was readable already.
void add_readable(NameList& list, const std::optional<std::string>& name, std::string_view fallback,
                  std::size_t index) {
    std::string readable = name ? readable_name(*name) : std::string();
    if (readable.empty()) {
        // A fallback name is always marked changed, so in claim_lists it yields to names kept as
        // they were.
        list.add(fmt::format("{}{}", fallback, index), false);
    } else {
        // A name counts as unchanged only when readable_name returned it exactly.
        const bool unchanged = readable == *name;
        list.add(std::move(readable), unchanged);
    }
}

}  // namespace

void NameTable::plan(std::string_view name, std::span<const std::string_view> forms) {
    for (auto form : forms) planned_.insert(fmt::format("{}{}", name, form));
}

bool NameTable::free(std::string_view name, std::span<const std::string_view> forms, bool unplanned) const {
    for (auto form : forms) {
        const auto full = fmt::format("{}{}", name, form);
        // With unplanned set, a name someone else planned also counts as taken, so a suffixed name
        // never steals it.
        if (held_.contains(full) || (unplanned && planned_.contains(full))) return false;
    }
    return true;
}

std::string NameTable::claim(std::string_view name, std::span<const std::string_view> forms) {
    std::string given(name);
    // The first test ignores planned names, since the name being claimed was itself planned by
    // this same thing.
    if (!free(given, forms, false)) {
        // The counter per base name resumes where it stopped: three claims of "a" give "a", "a_1"
        // and "a_2" without retesting "_1".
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

void claim_lists(NameTable& table, std::span<NameList> lists) {
    const auto shares = [](const NameList& list, std::size_t i) {
        // An entry shares only when same_as covers it and points to an earlier entry; an empty
        // same_as means no sharing.
        return i < list.same_as.size() && list.same_as[i] < i;
    };
    for (const auto& list : lists) {
        for (const auto& name : list.names) table.plan(name, list.forms);
    }
    // The unchanged pass runs first, so a name that already fits keeps it, whatever the entry
    // order.
    for (const bool unchanged : {true, false}) {
        for (auto& list : lists) {
            for (std::size_t i = 0; i < list.names.size(); ++i) {
                if (list.unchanged[i] == unchanged && !shares(list, i)) {
                    list.names[i] = table.claim(list.names[i], list.forms);
                }
            }
        }
    }
    // In list order, so an entry sharing with one that shares takes the final name.
    for (auto& list : lists) {
        for (std::size_t i = 0; i < list.names.size(); ++i) {
            // same_as[i] < i, so the entry copied from has already received its final name in this
            // loop.
            if (shares(list, i)) list.names[i] = list.names[list.same_as[i]];
        }
    }
}

std::vector<std::string> unique_names(NameList list) {
    NameTable table;
    claim_lists(table, {&list, 1});
    return std::move(list.names);
}

ModelNames model_names(const Model& model) {
    ModelNames names;
    NameList bones, meshes, materials;
    for (std::size_t b = 0; b < model.skeleton.bones.size(); ++b) {
        add_readable(bones, model.skeleton.bones[b].name, "quarn_bone_", b);
    }
    for (std::size_t m = 0; m < model.meshes.size(); ++m) add_readable(meshes, model.meshes[m].name, "QuarnMesh", m);
    for (std::size_t k = 0; k < model.materials.size(); ++k) {
        add_readable(materials, model.materials[k].name, "material_", k);
    }
    names.first_equal_material = first_equal_materials(model.materials);
    // The materials list shares names along the same links, so equal materials get one name.
    materials.same_as = names.first_equal_material;
    names.bones = unique_names(std::move(bones));
    names.meshes = unique_names(std::move(meshes));
    names.materials = unique_names(std::move(materials));
    return names;
}

}  // namespace quarn
