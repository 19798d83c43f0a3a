// The kelp world-scene file: under "root" a "meta" node (with the models folder when the scene
// has one) and one "inst" per instance, each with one "file" child naming its model and an "rf"
// property holding that child's hash.
#include <new>

#include "quarn-kelp/kelp_file.hpp"
#include "quarn-model/kelp_tree.hpp"
#include "quarn-model/world_scene.hpp"

namespace quarn {
namespace {

using Type = KelpPropertyType;

KelpNode scene_tree(const WorldScene& scene) {
    auto root = new_kelp_tree(scene.up_axis, scene.models_relative_path);
    for (const auto& instance : scene.instances) {
        auto& node = root.add_child("inst");
        if (instance.name) node.add_property(Type::String, "n").push_string(*instance.name);
        push_value(node.add_property(Type::Vector3, "p"), instance.position);
        push_value(node.add_property(Type::Vector4, "r"), instance.rotation);
        push_value(node.add_property(Type::Vector3, "s"), instance.scale);
        auto& file = node.add_child("file");
        file.add_property(Type::String, "p").push_string(instance.model_path);
        node.add_property(Type::Integer64, "rf").push_long(file.hash());
    }
    return root;
}

}  // namespace

WriteResult<void> WorldScene::save(std::filesystem::path path) const {
    try {
        return write_kelp_file(std::move(path), scene_tree(*this));
    } catch (const std::bad_alloc&) {
        return std::unexpected(WriteError::reservation("memory allocation failed"));
    }
}

}  // namespace quarn
