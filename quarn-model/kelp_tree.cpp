/*
 * Builds the shared opening of every kelp tree: a "root" node whose "meta" child holds string
 * properties in a fixed order, "a", "s", then "sr" only when a models folder is given, then "up".
 */
#include "quarn-model/kelp_tree.hpp"

namespace quarn {
namespace {

std::string_view axis_letter(UpAxis axis) {
    switch (axis) {
        case UpAxis::X: return "x";
        case UpAxis::Y: return "y";
        case UpAxis::Z: return "z";
    }
    // Reached only for a value outside the three enumerators; such an axis is written as "z".
    return "z";
}

}  // namespace

KelpNode new_kelp_tree(UpAxis up_axis, std::optional<std::string_view> models_folder) {
    auto root = KelpNode::new_root("root");
    auto& meta = root.add_child("meta");
    meta.add_property(KelpPropertyType::String, "a").push_string("Kavrin");
    meta.add_property(KelpPropertyType::String, "s").push_string("Exported by QuarnLib");
    if (models_folder) meta.add_property(KelpPropertyType::String, "sr").push_string(*models_folder);
    meta.add_property(KelpPropertyType::String, "up").push_string(axis_letter(up_axis));
    return root;
}

}  // namespace quarn
