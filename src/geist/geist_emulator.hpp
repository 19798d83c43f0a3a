// GeistEmulator: one loaded geist graph (typed variables, opcodes, joints) together with the bind
// pose of the skeleton it drives and the per-frame keys that feed its input variables. Opcodes
// reach variables by id, keys by name hash. A loader fills it in this order: set_skeleton,
// load_graph, the key setters, interpolate_keys; run then evaluates it frame by frame into an
// Animation. One thread uses an emulator at a time; it owns everything it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn-animation/animation.hpp"
#include "quarn-model/skeleton.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "quarn-utils/seeded_hash.hpp"
#include "src/geist/geist_value.hpp"

namespace ombrel {

class GeistOpcode;

struct GeistVariable {
    GeistValue value;
    std::uint32_t name_hash = 0;
    std::uint16_t type_code = 0;  // as stored: only the low three bits select the kind
};

struct GeistKey {
    std::uint32_t name_hash = 0;
    GeistValue value;
    friend bool operator==(const GeistKey&, const GeistKey&) = default;
};

struct GeistBindPose {
    quarn::Vector3 position;
    quarn::Quaternion rotation;
};

// Ids of the three built-in variables every loaded graph ends with; a joint bound to one of them
// is unbound in that component.
inline constexpr std::uint32_t GEIST_UNBOUND_POSITION = 0xFFFFFFF0;
inline constexpr std::uint32_t GEIST_UNBOUND_SCALE = 0xFFFFFFF4;
inline constexpr std::uint32_t GEIST_UNBOUND_ORIENTATION = 0xFFFFFFF8;

struct GeistNode {
    quarn::Quaternion bind_rotation;  // of the skeleton bone named like the joint, lower-cased
    std::string name;                 // as stored in the graph, case kept
    std::optional<std::size_t> parent;
    std::uint32_t position_variable = GEIST_UNBOUND_POSITION;
    std::uint32_t scale_variable = GEIST_UNBOUND_SCALE;
    std::uint32_t orientation_variable = GEIST_UNBOUND_ORIENTATION;
    quarn::Vector3 offset;         // added to a bound position
    quarn::Quaternion rotation;    // multiplied onto a bound orientation
    quarn::Vector3 bind_position;  // of that same bone
};

// One node's transform on one frame. The keys are present only for bound components and are
// relative to the parent's model transform; the model values feed the children.
struct GeistNodeTransform {
    std::optional<quarn::Quaternion> rotation_key;
    quarn::Quaternion model_rotation;
    std::optional<quarn::Vector3> position_key;
    quarn::Vector3 model_position;
    std::optional<float> scale_key;
};

class GeistEmulator {
public:
    GeistEmulator();
    ~GeistEmulator();
    GeistEmulator(GeistEmulator&&) noexcept;
    GeistEmulator& operator=(GeistEmulator&&) noexcept;

    // Rebuilds the bone maps from the bones; unnamed bones are skipped, a later bone of the same
    // name replaces an earlier one, and a parent without a name counts as none.
    void set_skeleton(std::span<const quarn::Bone> bones);
    // What the bone maps of these bones hold, as set_skeleton will count them in skeleton_bytes.
    static std::uint64_t skeleton_map_bytes(std::span<const quarn::Bone> bones);

    // Each appends one key to the frame's list; nothing is merged.
    void set_float_key(std::uint32_t frame, std::uint32_t name_hash, float value);
    void set_vector3_key(std::uint32_t frame, std::uint32_t name_hash, quarn::Vector3 value);
    void set_angle_key(std::uint32_t frame, std::uint32_t name_hash, float first, float second);
    void set_quaternion_key(std::uint32_t frame, std::uint32_t name_hash, quarn::Quaternion value);

    // The current value of the variable with this id, or null.
    const GeistValue* lookup(std::uint32_t id) const {
        auto found = variable_by_id.find(id);
        if (found == variable_by_id.end() || found->second >= variables.size()) return nullptr;
        return &variables[found->second].value;
    }
    // Replaces the whole value (kind included) of the variable with this id; no such variable:
    // nothing happens.
    void store(std::uint32_t id, const GeistValue& value) {
        auto found = variable_by_id.find(id);
        if (found != variable_by_id.end() && found->second < variables.size()) {
            variables[found->second].value = value;
        }
    }
    // Stores the key's value into the graph variable of its name hash; built-ins are not reachable.
    void apply_key(const GeistKey& key);
    // The graph variable that apply_key stores keys of this name hash into, if any.
    std::optional<std::size_t> keyed_variable(std::uint32_t name_hash) const {
        auto found = variable_by_hash.find(name_hash);
        if (found == variable_by_hash.end() || found->second >= variables.size()) return std::nullopt;
        return found->second;
    }

    // Reads a graph resource: variables, the three built-ins, opcodes, joints and the node
    // "origin". Every buffer the load takes, kept or not, is counted before it is taken, and so is
    // what a run will make for each node: a load that would hold more than `max_bytes` at once
    // stops with out of memory. Sets graph_bytes to what the graph keeps. Errors: IoError
    // unexpected end ("failed to fill whole buffer") for a table, value or string that does not
    // fit; invalid data for text that is not UTF-8 and, with a message naming the variable or
    // opcode, for an unknown variable type, a type record that does not match its instance or an
    // unknown opcode type; invalid seek for a step that overflows; out of memory. A failed load
    // leaves a partial emulator.
    quarn::IoResult<void> load_graph(quarn::ByteCursor& cursor, std::uint64_t max_bytes = UINT64_MAX);
    // Appends the node "origin", bound to the given ids where present.
    void push_origin_node(std::optional<std::uint32_t> position_id, std::optional<std::uint32_t> orientation_id);
    // Takes over the other emulator's variables (with their values), both variable maps, keys and
    // nodes, and starts again from frame 0; opcodes, bone maps, frame count and rate stay, and so
    // does graph_bytes: the other emulator is one of the same graph.
    void take_state_from(GeistEmulator&& other);

    // Fills the frames between two keys of one variable and kind with interpolated keys;
    // afterwards each frame holds at most one key per (name hash, kind), in ascending
    // (name hash, kind) order.
    void interpolate_keys();
    // What interpolate_keys would leave: for each variable and kind, a key on every frame from its
    // first key to its last; of those, the keys it would make on frames between, for variables
    // that keys are applied to; and the groups (variables and kinds) it would fill.
    struct InterpolatedKeyCount {
        std::uint64_t keys = 0;
        std::uint64_t made_for_graph = 0;
        std::uint64_t groups = 0;
    };
    InterpolatedKeyCount interpolated_key_count() const;
    // The number of keys run will record: frame_count times the keyed components of the nodes
    // that have a transform.
    std::uint64_t recorded_key_count() const;
    // What it holds: the bone maps, the graph and the keys, as geist_memory.hpp counts them.
    std::uint64_t held_bytes() const;
    // Evaluates frames 0 to frame_count - 1: applies keys, executes the opcodes, records each
    // node's keyed components as curves named by the lower-cased node name, in creation order.
    quarn::Animation run();
    // The node's transform on the current variable values; none when the index is out of range or
    // a bound variable on its parent chain does not exist.
    std::optional<GeistNodeTransform> node_transform(std::size_t index) const;

    std::vector<GeistVariable> variables;
    std::vector<std::unique_ptr<GeistOpcode>> opcodes;
    std::vector<GeistNode> nodes;
    quarn::HashMap<std::uint32_t, std::size_t> variable_by_hash;
    quarn::HashMap<std::uint32_t, std::size_t> variable_by_id;
    quarn::HashMap<std::uint32_t, std::vector<GeistKey>> keys;
    quarn::HashMap<std::string, GeistBindPose> bind_poses;
    quarn::HashMap<std::string, std::optional<std::string>> bone_parents;
    std::uint32_t last_frame = 0;
    std::uint32_t frame_count = 0;
    std::uint32_t frame_rate = 0;
    // What the bone maps hold (set_skeleton), and what the loaded graph keeps with what a run
    // makes for each node (load_graph).
    std::uint64_t skeleton_bytes = 0;
    std::uint64_t graph_bytes = 0;

private:
    void add_key(std::uint32_t frame, std::uint32_t name_hash, GeistValue value);
};

// The index of the first name that, lower-cased, equals `name` byte for byte.
std::optional<std::size_t> find_joint_by_name(std::span<const std::string> joint_names, std::string_view name);

}  // namespace ombrel
