/*
 * Defines the emulator's special members here, where the opcode type is complete so its
 * unique_ptrs can be destroyed. It builds the bone maps from a skeleton and counts what they hold,
 * appends keys into per-frame lists, and counts the memory all of these hold. take_state_from
 * hands one run's variables, keys and nodes to the next, and apply_key writes a key into its graph
 * variable.
 */
#include "src/geist/geist_emulator.hpp"

#include "src/geist/geist_memory.hpp"
#include "src/geist/geist_opcode.hpp"

namespace ombrel {

GeistEmulator::GeistEmulator() = default;
GeistEmulator::~GeistEmulator() = default;
GeistEmulator::GeistEmulator(GeistEmulator&&) noexcept = default;
GeistEmulator& GeistEmulator::operator=(GeistEmulator&&) noexcept = default;

void GeistEmulator::set_skeleton(std::span<const quarn::Bone> bones) {
    // Both maps are cleared first, so a second call leaves no bones from the first.
    bind_poses.clear();
    bone_parents.clear();
    for (const quarn::Bone& bone : bones) {
        // Unnamed bones are neither keys nor parents, so they are skipped.
        if (!bone.name) continue;
        bind_poses[*bone.name] = {bone.local_position, bone.local_rotation};
        std::optional<std::string> parent;
        // Parents precede their children in a read skeleton; an index past the list is no parent.
        if (bone.parent >= 0 && static_cast<std::size_t>(bone.parent) < bones.size()) {
            parent = bones[static_cast<std::size_t>(bone.parent)].name;
        }
        bone_parents[*bone.name] = std::move(parent);
    }
    // Recounted from the same bones, so skeleton_bytes matches what the maps now hold.
    skeleton_bytes = skeleton_map_bytes(bones);
}

std::uint64_t GeistEmulator::skeleton_map_bytes(std::span<const quarn::Bone> bones) {
    // A bone's name is a key of both maps and may be another bone's parent.
    std::uint64_t bytes = 0;
    for (const quarn::Bone& bone : bones) {
        // Three texts per named bone: its key in bind_poses, its key in bone_parents, and its copy
        // as a child's parent; a repeated name is counted again.
        if (bone.name) bytes += geist_memory::BONE_ENTRIES + 3 * geist_memory::text(bone.name->size());
    }
    return bytes;
}

std::uint64_t GeistEmulator::held_bytes() const {
    std::uint64_t bytes = skeleton_bytes + graph_bytes + keys.size() * geist_memory::FRAME_LIST;
    // Capacity, not size, since push_back may hold more room than the keys it stores.
    for (const auto& [frame, list] : keys) bytes += list.capacity() * geist_memory::KEY;
    return bytes;
}

void GeistEmulator::add_key(std::uint32_t frame, std::uint32_t name_hash, GeistValue value) {
    // The first key of a frame creates its list; a repeated key on the same frame is kept beside
    // the first.
    keys[frame].push_back({name_hash, value});
}

void GeistEmulator::set_float_key(std::uint32_t frame, std::uint32_t name_hash, float value) {
    add_key(frame, name_hash, value);
}

void GeistEmulator::set_vector3_key(std::uint32_t frame, std::uint32_t name_hash, quarn::Vector3 value) {
    add_key(frame, name_hash, value);
}

void GeistEmulator::set_angle_key(std::uint32_t frame, std::uint32_t name_hash, float first, float second) {
    add_key(frame, name_hash, GeistAngle{first, second});
}

void GeistEmulator::set_quaternion_key(std::uint32_t frame, std::uint32_t name_hash, quarn::Quaternion value) {
    add_key(frame, name_hash, value);
}

void GeistEmulator::take_state_from(GeistEmulator&& other) {
    variables = std::move(other.variables);
    variable_by_hash = std::move(other.variable_by_hash);
    variable_by_id = std::move(other.variable_by_id);
    keys = std::move(other.keys);
    nodes = std::move(other.nodes);
    // Opcodes are kept, so the next run starts again from frame 0 on the same graph with the taken
    // values.
    last_frame = 0;
}

void GeistEmulator::apply_key(const GeistKey& key) {
    // A key whose name hash matches no graph variable is dropped without error.
    if (auto variable = keyed_variable(key.name_hash)) variables[*variable].value = key.value;
}

}  // namespace ombrel
