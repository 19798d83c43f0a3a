// Animation: skeletal motion as curves, one per driven bone (or target) and property, each a list
// of keyed frames. The game's animation reader and the geist emulator build it; the animation
// writers read it, and the animation export scales its translation keys before writing.
//
// A curve's kind fixes the type of its key values (Vector3 for translation and scale, Quaternion
// for rotation, a flag for visibility, nothing for a notification, a float for a float curve), so
// a key of another type cannot end up in it. Keys keep the order they were added in; nothing
// sorts or merges them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn-model/math.hpp"
#include "quarn-model/model.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

enum class AnimationCurveKind : std::uint8_t {
    Translation = 0,
    Rotation = 1,
    Scale = 2,
    Visibility = 3,
    Notification = 4,
    Float = 5,
};

// How a curve's values combine with the bind pose; the writers spell them "absolute",
// "additive", "relative".
enum class AnimationCurveMode : std::uint8_t { Absolute = 0, Additive = 1, Relative = 2 };

// A notification key carries only its frame.
struct NoValue {
    friend bool operator==(NoValue, NoValue) = default;
};

template <class Value>
struct AnimationKey {
    Value value;
    std::uint32_t frame = 0;
    friend bool operator==(const AnimationKey&, const AnimationKey&) = default;
};

class AnimationCurve {
public:
    AnimationCurve(AnimationCurveKind kind, std::string name, AnimationCurveMode mode);

    AnimationCurveKind kind() const { return kind_; }
    // The bone or target the curve drives, or the notification's name.
    const std::string& name() const { return name_; }
    AnimationCurveMode mode() const { return mode_; }

    // Appends a key when Value is the value type of the curve's kind; otherwise does nothing.
    template <class Value>
    void add_key(Value value, std::uint32_t frame) {
        if (auto* keys = std::get_if<std::vector<AnimationKey<Value>>>(&keys_)) {
            keys->push_back({value, frame});
        }
    }

    // The keys in the order added, or none when Value is not the curve's value type.
    template <class Value>
    std::span<const AnimationKey<Value>> keys() const {
        if (auto* keys = std::get_if<std::vector<AnimationKey<Value>>>(&keys_)) return *keys;
        return {};
    }
    template <class Value>
    std::span<AnimationKey<Value>> keys() {
        if (auto* keys = std::get_if<std::vector<AnimationKey<Value>>>(&keys_)) return *keys;
        return {};
    }

    std::size_t key_count() const;
    // Makes room for `count` keys in all, so that adding up to that many does not reallocate.
    void reserve(std::size_t count);
    // Drops every key and gives back their memory.
    void release_keys();

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    using Keys = std::variant<std::vector<AnimationKey<Vector3>>, std::vector<AnimationKey<Quaternion>>,
                              std::vector<AnimationKey<bool>>, std::vector<AnimationKey<NoValue>>,
                              std::vector<AnimationKey<float>>>;

    static Keys empty_keys(AnimationCurveKind kind);

    AnimationCurveKind kind_;
    std::string name_;
    AnimationCurveMode mode_;
    Keys keys_;
};

// Replaces the mode of one node's curves for the chosen properties.
struct AnimationModeOverride {
    std::string name;
    AnimationCurveMode mode = AnimationCurveMode::Absolute;
    bool translation = false;
    bool rotation = false;
    bool scale = false;
    friend bool operator==(const AnimationModeOverride&, const AnimationModeOverride&) = default;
};

struct Animation {
    std::vector<AnimationCurve> curves;
    std::vector<AnimationModeOverride> mode_overrides;
    float frame_rate = 0.0f;  // frames per second
    bool looping = false;
    UpAxis up_axis = UpAxis::Z;

    // Writes the animation as a kelp file at `path` with its extension replaced by "kelp"
    // (animation_file_type_kelp.cpp).
    WriteResult<void> save(std::filesystem::path path) const&;
    // Writes it the same way, but frees each curve's keys as soon as the file's tree holds them,
    // so that a long animation is not held twice while it is written.
    WriteResult<void> save(std::filesystem::path path) &&;

    friend bool operator==(const Animation&, const Animation&) = default;
};

}  // namespace quarn
