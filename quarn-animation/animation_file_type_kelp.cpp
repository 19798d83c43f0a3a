// The kelp animation file: under "root" a "meta" node and "anim" (frame rate, looping), whose
// children are made in three passes over the animation: one "curv" per written component of
// every keyed curve (translation and scale give one per axis, sharing their frames), then one
// "ntif" per notification curve, then one "CMOV" per mode override.
#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string_view>

#include "quarn-animation/animation.hpp"
#include "quarn-kelp/kelp_file.hpp"
#include "quarn-model/kelp_tree.hpp"

namespace quarn {
namespace {

using Type = KelpPropertyType;

std::string_view mode_text(AnimationCurveMode mode) {
    switch (mode) {
        case AnimationCurveMode::Absolute: return "absolute";
        case AnimationCurveMode::Additive: return "additive";
        case AnimationCurveMode::Relative: return "relative";
    }
    return "absolute";
}

// The value of component `axis` of a key: one axis of a vector, else the whole value.
void push_key_value(KelpProperty& values, const Vector3& value, std::size_t axis) { values.push_float(value[axis]); }
void push_key_value(KelpProperty& values, const Quaternion& value, std::size_t) { push_value(values, value); }
void push_key_value(KelpProperty& values, bool value, std::size_t) { values.push_byte(value ? 1 : 0); }
void push_key_value(KelpProperty& values, float value, std::size_t) { values.push_float(value); }

// One "curv" per entry of `key_names`, component i of every key under key_names[i].
template <class Value>
WriteResult<void> add_curve(KelpNode& anim, const AnimationCurve& curve, std::span<const std::string_view> key_names,
                            Type value_type) {
    const auto keys = curve.keys<Value>();
    std::uint32_t largest_frame = 0;
    for (const auto& key : keys) largest_frame = std::max(largest_frame, key.frame);
    for (std::size_t component = 0; component < key_names.size(); ++component) {
        auto& node = anim.add_child("curv");
        node.add_property(Type::String, "nn").push_string(curve.name());
        node.add_property(Type::String, "m").push_string(mode_text(curve.mode()));
        node.add_property(Type::String, "kp").push_string(key_names[component]);
        auto [frames, values] = node.add_property_pair(index_property_type(largest_frame), "kb", value_type, "kv");
        if (auto reserved = frames.reserve(keys.size()); !reserved) return reserved;
        if (auto reserved = values.reserve(keys.size()); !reserved) return reserved;
        for (const auto& key : keys) {
            frames.push_index(key.frame);
            push_key_value(values, key.value, component);
        }
    }
    return {};
}

WriteResult<void> add_curve(KelpNode& anim, const AnimationCurve& curve) {
    static constexpr std::array<std::string_view, 3> translation{"tx", "ty", "tz"};
    static constexpr std::array<std::string_view, 3> scale{"sx", "sy", "sz"};
    static constexpr std::array<std::string_view, 1> rotation{"rq"}, visibility{"vb"}, weight{"bs"};
    switch (curve.kind()) {
        case AnimationCurveKind::Translation: return add_curve<Vector3>(anim, curve, translation, Type::Float);
        case AnimationCurveKind::Rotation: return add_curve<Quaternion>(anim, curve, rotation, Type::Vector4);
        case AnimationCurveKind::Scale: return add_curve<Vector3>(anim, curve, scale, Type::Float);
        case AnimationCurveKind::Visibility: return add_curve<bool>(anim, curve, visibility, Type::Byte);
        case AnimationCurveKind::Float: return add_curve<float>(anim, curve, weight, Type::Float);
        case AnimationCurveKind::Notification: break;
    }
    return {};
}

WriteResult<void> add_notification(KelpNode& anim, const AnimationCurve& curve) {
    auto& node = anim.add_child("ntif");
    node.add_property(Type::String, "n").push_string(curve.name());
    auto frames = node.add_reserved_property(Type::Integer32, "kb", curve.key_count());
    if (!frames) return std::unexpected(frames.error());
    for (const auto& key : curve.keys<NoValue>()) (*frames)->push_int(key.frame);
    return {};
}

void add_mode_override(KelpNode& anim, const AnimationModeOverride& mode_override) {
    auto& node = anim.add_child("CMOV");
    node.add_property(Type::String, "nn").push_string(mode_override.name);
    node.add_property(Type::String, "m").push_string(mode_text(mode_override.mode));
    node.add_property(Type::Byte, "ot").push_byte(mode_override.translation ? 1 : 0);
    node.add_property(Type::Byte, "or").push_byte(mode_override.rotation ? 1 : 0);
    node.add_property(Type::Byte, "os").push_byte(mode_override.scale ? 1 : 0);
}

// `released` is null or the animation itself: then each keyed curve's keys are freed once its
// nodes hold them; notification curves are read again below and kept.
WriteResult<KelpNode> animation_tree(const Animation& animation, Animation* released) {
    auto root = new_kelp_tree(animation.up_axis);
    auto& anim = root.add_child("anim");
    anim.add_property(Type::Float, "fr").push_float(animation.frame_rate);
    anim.add_property(Type::Byte, "lo").push_byte(animation.looping ? 1 : 0);
    for (std::size_t i = 0; i < animation.curves.size(); ++i) {
        const AnimationCurve& curve = animation.curves[i];
        if (auto added = add_curve(anim, curve); !added) return std::unexpected(added.error());
        if (released && curve.kind() != AnimationCurveKind::Notification) released->curves[i].release_keys();
    }
    for (const auto& curve : animation.curves) {
        if (curve.kind() != AnimationCurveKind::Notification) continue;
        if (auto added = add_notification(anim, curve); !added) return std::unexpected(added.error());
    }
    for (const auto& mode_override : animation.mode_overrides) add_mode_override(anim, mode_override);
    return root;
}

WriteResult<void> save_kelp(const Animation& animation, std::filesystem::path path, Animation* released) {
    try {
        auto tree = animation_tree(animation, released);
        if (!tree) return std::unexpected(tree.error());
        return write_kelp_file(std::move(path), *tree);
    } catch (const std::bad_alloc&) {
        return std::unexpected(WriteError::reservation("memory allocation failed"));
    }
}

}  // namespace

WriteResult<void> Animation::save(std::filesystem::path path) const& {
    return save_kelp(*this, std::move(path), nullptr);
}

WriteResult<void> Animation::save(std::filesystem::path path) && { return save_kelp(*this, std::move(path), this); }

}  // namespace quarn
