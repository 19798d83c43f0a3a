/*
 * Builds a kelp node tree from a Model and writes it: a "skel" node with the bones, IK handles and
 * constraints, one "matl" node per material, a "mesh" node per mesh followed by that mesh's "blsh"
 * nodes, and then the "hair" nodes. Nodes refer to bones, materials, meshes, textures and colours
 * by the hash of the referenced node. So add_skeleton and add_materials run first and return hash
 * lists by index, which the later steps look up. Faces are checked before any node is built. Any
 * failed reservation aborts the whole tree, and running out of memory becomes a reservation error.
 */
#include "quarn-model/model_file_type_kelp.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "quarn-kelp/kelp_file.hpp"
#include "quarn-model/kelp_tree.hpp"
#include "quarn-model/model_writers.hpp"
#include "quarn-model/writer_rules.hpp"

namespace quarn {
namespace {

using Type = KelpPropertyType;

// Fixed slot names by usage value, Albedo to Metalness; the later usages are "extra" names.
constexpr std::array<std::string_view, 13> SLOT_NAMES{
    "albedo", "diffuse",   "specular", "normal", "emissive", "emask", "estrength",
    "gloss",  "roughness", "ao",       "aniso",  "cavity",   "metal",
};

// Hashes of the "bone" nodes by bone index.
using BoneHashes = std::vector<std::uint64_t>;

// Precondition: bone is below bones.size(). Each caller checks this before calling, because
// bones[bone] is not checked here.
void add_bone_reference(KelpNode& node, std::string_view name, std::uint64_t bone, const BoneHashes& bones) {
    node.add_property(Type::Integer64, name).push_long(bones[bone]);
}

void add_byte(KelpNode& node, std::string_view name, std::uint8_t value) {
    node.add_property(Type::Byte, name).push_byte(value);
}

void add_text(KelpNode& node, std::string_view name, std::string_view text) {
    node.add_property(Type::String, name).push_string(text);
}

void add_bone(KelpNode& skel, const Skeleton& skeleton, std::size_t index) {
    const auto& bone = skeleton.bones[index];
    auto& node = skel.add_child("bone");
    // An unnamed bone gets a name from its index, e.g. bone 7 becomes "quarn_bone_7".
    add_text(node, "n", bone.name ? *bone.name : fmt::format("quarn_bone_{}", index));
    // A negative written parent is stored as its unsigned 32-bit form, e.g. -1 becomes 4294967295.
    node.add_property(Type::Integer32, "p").push_int(std::uint32_t(written_parent(skeleton.bones, index)));
    add_byte(node, "ssc", bone.segment_scale_compensate ? 1 : 0);
    push_value(node.add_property(Type::Vector3, "lp"), bone.local_position);
    push_value(node.add_property(Type::Vector4, "lr"), bone.local_rotation);
    push_value(node.add_property(Type::Vector3, "wp"), bone.world_position);
    push_value(node.add_property(Type::Vector4, "wr"), bone.world_rotation);
    push_value(node.add_property(Type::Vector3, "s"), bone.local_scale);
}

void add_ik_handle(KelpNode& skel, const IkHandle& handle, const BoneHashes& bones) {
    const auto count = bones.size();
    // A handle whose start or end bone lies outside the skeleton is dropped whole. The optional
    // bones below are only left out when they are missing or out of range.
    if (handle.start_bone >= count || handle.end_bone >= count) return;
    auto in_skeleton = [count](const std::optional<std::uint64_t>& bone) { return bone && *bone < count; };
    auto& node = skel.add_child("ikhd");
    if (handle.name) add_text(node, "n", *handle.name);
    add_bone_reference(node, "sb", handle.start_bone, bones);
    add_bone_reference(node, "eb", handle.end_bone, bones);
    if (in_skeleton(handle.target_bone)) add_bone_reference(node, "tb", *handle.target_bone, bones);
    if (handle.target_offset) push_value(node.add_property(Type::Vector3, "to"), *handle.target_offset);
    if (in_skeleton(handle.pole_vector_bone)) add_bone_reference(node, "pv", *handle.pole_vector_bone, bones);
    if (in_skeleton(handle.pole_bone)) add_bone_reference(node, "pb", *handle.pole_bone, bones);
    add_byte(node, "tr", handle.use_target_rotation ? 1 : 0);
}

std::string_view constraint_kind_text(ConstraintKind kind) {
    switch (kind) {
        case ConstraintKind::Point: return "pt";
        case ConstraintKind::Orient: return "or";
        case ConstraintKind::Scale: return "sc";
    }
    // Reached only for a value outside the three enumerators, which is then written as a point
    // constraint.
    return "pt";
}

void add_constraint(KelpNode& skel, const Constraint& constraint, const BoneHashes& bones) {
    // A constraint whose constrained bone or target bone lies outside the skeleton is not written
    // at all.
    if (constraint.constraint_bone >= bones.size() || constraint.target_bone >= bones.size()) return;
    auto& node = skel.add_child("cnst");
    if (constraint.name) add_text(node, "n", *constraint.name);
    add_text(node, "ct", constraint_kind_text(constraint.kind));
    add_bone_reference(node, "cb", constraint.constraint_bone, bones);
    add_bone_reference(node, "tb", constraint.target_bone, bones);
    // The two flag alternatives become an "mo" byte, while explicit offsets become a "co" vector
    // of three or four components. A node therefore carries either "mo" or "co", never both.
    std::visit(
        [&node](const auto& offset) {
            using Offset = std::decay_t<decltype(offset)>;
            if constexpr (std::is_same_v<Offset, NoOffset>) {
                add_byte(node, "mo", 0);
            } else if constexpr (std::is_same_v<Offset, MaintainOffset>) {
                add_byte(node, "mo", 1);
            } else if constexpr (std::is_same_v<Offset, Vector3>) {
                push_value(node.add_property(Type::Vector3, "co"), offset);
            } else {
                push_value(node.add_property(Type::Vector4, "co"), offset);
            }
        },
        constraint.offset);
    node.add_property(Type::Float, "wt").push_float(constraint.weight);
    add_byte(node, "sx", constraint.skip_x ? 1 : 0);
    add_byte(node, "sy", constraint.skip_y ? 1 : 0);
    add_byte(node, "sz", constraint.skip_z ? 1 : 0);
}

BoneHashes add_skeleton(KelpNode& modl, const Skeleton& skeleton) {
    BoneHashes bones;
    // With no bones there is no "skel" node and the list stays empty. Meshes then get no weights,
    // because add_mesh receives a bone count of 0.
    if (skeleton.bones.empty()) return bones;
    auto& skel = modl.add_child("skel");
    bones.reserve(skeleton.bones.size());
    for (std::size_t i = 0; i < skeleton.bones.size(); ++i) {
        add_bone(skel, skeleton, i);
        // Reads the hash of the bone node just appended, so it must come directly after add_bone.
        // Index i of the list matches bone i.
        bones.push_back(skel.children().back()->hash());
    }
    // Handles and constraints come after every bone is added, so they can refer to bones of any
    // index, including later ones.
    for (const auto& handle : skeleton.ik_handles) add_ik_handle(skel, handle, bones);
    for (const auto& constraint : skeleton.constraints) add_constraint(skel, constraint, bones);
    return bones;
}

// Hash of the "matl" node of every material, by index.
std::vector<std::uint64_t> add_materials(KelpNode& modl, const std::vector<Material>& materials) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(materials.size());
    for (const auto& material : materials) {
        auto& node = modl.add_child("matl");
        add_text(node, "n", material.name);
        add_text(node, "t", "pbr");
        // The counter and the used set are fresh for each material. Slot names are therefore
        // unique within one material, and extra numbers restart at 0 for each material.
        std::uint32_t extra = 0;
        std::unordered_set<std::string> used;
        for (const auto& texture : material.textures) {
            auto& file = node.add_child("file");
            add_text(file, "p", texture.file_name);
            // The property is named after the slot, and its value is the hash of the "file" child
            // holding the path.
            node.add_property(Type::Integer64, material_slot_name(extra, used, texture.usage)).push_long(file.hash());
        }
        for (const auto& value : material.values) {
            // The name is taken before the type check, so a text value still uses up its slot or
            // an extra number. For example, a second Albedo entry after an Albedo texture becomes
            // "extra0" even if that entry is text.
            auto name = material_slot_name(extra, used, value.usage);
            const auto* colour = std::get_if<Vector4>(&value.value);
            if (colour == nullptr) continue;  // a text value only takes its name
            auto& colr = node.add_child("colr");
            add_text(colr, "cs", "srgb");
            push_value(colr.add_property(Type::Vector4, "rgba"), *colour);
            node.add_property(Type::Integer64, name).push_long(colr.hash());
        }
        hashes.push_back(node.hash());
    }
    return hashes;
}

void add_material_reference(KelpNode& node, std::optional<std::uint64_t> material,
                            const std::vector<std::uint64_t>& materials) {
    // A missing material, or an index past the list, leaves the node without an "m" property.
    if (material && *material < materials.size())
        node.add_property(Type::Integer64, "m").push_long(materials[*material]);
}

// One element of every vertex, `size` bytes at `offset` within it.
WriteResult<void> add_vertex_stream(KelpNode& node, Type type, std::string_view name, const VertexBuffer& vertices,
                                    std::uint64_t offset, std::size_t size) {
    // Reserves one entry per vertex. Vertex v's element starts at byte v * stride + offset of the
    // packed buffer and is copied as raw bytes.
    auto property = node.add_reserved_property(type, name, vertices.len());
    if (!property) return std::unexpected(property.error());
    const auto* data = vertices.data().data();
    for (std::uint64_t v = 0; v < vertices.len(); ++v) {
        (*property)->push_bytes({data + v * vertices.stride() + offset, size});
    }
    return {};
}

WriteResult<void> add_weights(KelpNode& node, const VertexBuffer& vertices, std::size_t bone_count) {
    // The "wb" and "wv" arrays are parallel, with max_weights entries per vertex in slot order.
    // For example, 100 vertices with 4 weights give 400 entries in each.
    const auto slots = vertices.len() * vertices.max_weights();
    auto bones = node.add_reserved_property(index_property_type(bone_count), "wb", slots);
    if (!bones) return std::unexpected(bones.error());
    auto weights = node.add_reserved_property(Type::Float, "wv", slots);
    if (!weights) return std::unexpected(weights.error());
    for (std::uint64_t v = 0; v < vertices.len(); ++v) {
        for (std::uint64_t slot = 0; slot < vertices.max_weights(); ++slot) {
            auto weight = vertices.weight(v, slot);
            // A slot whose bone lies past the skeleton is written as a value-initialised weight,
            // so no "wb" entry points past the skeleton.
            if (weight.bone >= bone_count) weight = {};
            (*bones)->push_index(weight.bone);
            (*weights)->push_float(weight.weight);
        }
    }
    return {};
}

WriteResult<void> add_mesh(KelpNode& node, const Mesh& mesh, std::size_t bone_count,
                           const std::vector<std::uint64_t>& materials) {
    const auto& vertices = mesh.vertices;
    const auto vertex_count = vertices.len();
    if (mesh.name) add_text(node, "n", *mesh.name);
    add_byte(node, "ul", std::uint8_t(vertices.uv_layers()));
    add_byte(node, "mi", std::uint8_t(vertices.max_weights()));
    add_byte(node, "cl", std::uint8_t(vertices.colour_layers()));
    // Only Quaternion gives "quaternion"; every other method is written as "linear".
    add_text(node, "sm", mesh.skinning_method == SkinningMethod::Quaternion ? "quaternion" : "linear");
    if (auto added = add_vertex_stream(node, Type::Vector3, "vp", vertices, VertexBuffer::POSITION_OFFSET, 12);
        !added) {
        return added;
    }
    if (auto added = add_vertex_stream(node, Type::Vector3, "vn", vertices, VertexBuffer::NORMAL_OFFSET, 12); !added) {
        return added;
    }
    for (std::uint64_t k = 0; k < vertices.colour_layers(); ++k) {
        auto name = fmt::format("c{}", k);
        if (auto added = add_vertex_stream(node, Type::Integer32, name, vertices, vertices.colour_offset(k), 4);
            !added) {
            return added;
        }
    }
    for (std::uint64_t k = 0; k < vertices.uv_layers(); ++k) {
        auto name = fmt::format("u{}", k);
        if (auto added = add_vertex_stream(node, Type::Vector2, name, vertices, vertices.uv_offset(k), 8); !added) {
            return added;
        }
    }
    // Weights are written only when the skeleton has bones.
    if (bone_count > 0) {
        if (auto added = add_weights(node, vertices, bone_count); !added) return added;
    }
    auto faces =
        node.add_reserved_property(index_property_type(vertex_count), "f", 3 * std::uint64_t(mesh.faces.size()));
    if (!faces) return std::unexpected(faces.error());
    // The winding is reversed: face (0, 1, 2) is written as 2, 1, 0. The indices were checked
    // against the vertex count by check_faces before the tree was built.
    for (const auto& face : mesh.faces) {
        (*faces)->push_index(face[2]);
        (*faces)->push_index(face[1]);
        (*faces)->push_index(face[0]);
    }
    add_material_reference(node, mesh.material, materials);
    return {};
}

WriteResult<void> add_blend_shape(KelpNode& modl, const BlendShape& shape, const KelpNode& mesh_node,
                                  const VertexBuffer& vertices) {
    // The blend shape is a sibling under "modl" that names its mesh by hash, so it is added only
    // after the mesh node is complete.
    auto& node = modl.add_child("blsh");
    add_text(node, "n", shape.name);
    node.add_property(Type::Integer64, "b").push_long(mesh_node.hash());
    node.add_property(Type::Float, "ts").push_float(shape.target_scale);
    // Entries past the vertices are left out; offsets are in ascending vertex order.
    const auto end = vertices.len() > std::numeric_limits<std::uint32_t>::max()
                         ? shape.offsets.end()
                         : shape.offsets.lower_bound(std::uint32_t(vertices.len()));
    const auto kept = std::uint64_t(std::distance(shape.offsets.begin(), end));
    const std::uint64_t largest = kept == 0 ? 0 : std::prev(end)->first;
    // The largest kept index decides the index property type. An empty shape passes 0 and reserves
    // no entries.
    auto indices = node.add_reserved_property(index_property_type(largest), "vi", kept);
    if (!indices) return std::unexpected(indices.error());
    auto positions = node.add_reserved_property(Type::Vector3, "vp", kept);
    if (!positions) return std::unexpected(positions.error());
    for (auto it = shape.offsets.begin(); it != end; ++it) {
        const auto base = vertices.position(it->first);
        (*indices)->push_index(it->first);
        // Stores the absolute morphed position rather than the offset. For example, base (1, 0, 0)
        // plus offset (0, 0.5, 0) is written as (1, 0.5, 0).
        push_value(**positions, Vector3{base.x + it->second.x, base.y + it->second.y, base.z + it->second.z});
    }
    return {};
}

WriteResult<void> add_hair(KelpNode& node, const Hair& hair, const std::vector<std::uint64_t>& materials) {
    if (hair.name) add_text(node, "n", *hair.name);
    // The largest segment count decides the index type, with 0 for a hair that has no segments.
    // Segments and particles are written exactly as stored.
    const std::uint64_t largest =
        hair.segments.empty() ? 0 : *std::max_element(hair.segments.begin(), hair.segments.end());
    auto segments = node.add_reserved_property(index_property_type(largest), "se", hair.segments.size());
    if (!segments) return std::unexpected(segments.error());
    for (auto count : hair.segments) (*segments)->push_index(count);
    auto particles = node.add_reserved_property(Type::Vector3, "pt", hair.particles.size());
    if (!particles) return std::unexpected(particles.error());
    for (const auto& particle : hair.particles) push_value(**particles, particle);
    add_material_reference(node, hair.material, materials);
    return {};
}

WriteResult<KelpNode> model_tree(const Model& model) {
    auto root = new_kelp_tree(model.up_axis);
    auto& modl = root.add_child("modl");
    // Skeleton and materials must come before meshes and hairs, because those only refer to them
    // through these hash lists.
    const auto bones = add_skeleton(modl, model.skeleton);
    const auto materials = add_materials(modl, model.materials);
    for (const auto& mesh : model.meshes) {
        auto& mesh_node = modl.add_child("mesh");
        // The first failing step returns its error, and the partly built tree is discarded.
        if (auto added = add_mesh(mesh_node, mesh, bones.size(), materials); !added)
            return std::unexpected(added.error());
        for (const auto& shape : mesh.blend_shapes) {
            if (auto added = add_blend_shape(modl, shape, mesh_node, mesh.vertices); !added) {
                return std::unexpected(added.error());
            }
        }
    }
    for (const auto& hair : model.hairs) {
        if (auto added = add_hair(modl.add_child("hair"), hair, materials); !added)
            return std::unexpected(added.error());
    }
    return root;
}

}  // namespace

std::string material_slot_name(std::uint32_t& extra_counter, std::unordered_set<std::string>& used_names,
                               MaterialTextureRefUsage usage) {
    const auto index = static_cast<std::uint32_t>(usage);
    // A usage below 13 gets its fixed name the first time only. Repeats and later usages take
    // "extraN" from the shared counter. For example, the textures Albedo, Albedo, Normal are named
    // "albedo", "extra0", "normal".
    if (index < SLOT_NAMES.size()) {
        std::string name(SLOT_NAMES[index]);
        if (used_names.insert(name).second) return name;
    }
    return fmt::format("extra{}", extra_counter++);
}

WriteResult<void> save_kelp_model(const Model& model, const std::filesystem::path& path) {
    // Faces naming vertices past their mesh are refused here, before any node or file is created.
    if (auto checked = check_faces(model); !checked) return checked;
    try {
        auto tree = model_tree(model);
        if (!tree) return std::unexpected(tree.error());
        return write_kelp_file(path, *tree);
    } catch (const std::bad_alloc&) {
        return std::unexpected(WriteError::reservation("memory allocation failed"));
    }
}

}  // namespace quarn
