// The values a geist graph computes with: a tagged value of one of four kinds, the type codes
// graph files and animation tracks name those kinds by, and the defaults a new variable of each
// kind starts with.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "quarn-model/math.hpp"

namespace ombrel {

// A direction in the plane as a pair; the pole solver reads it as the sine and cosine of half a
// roll angle.
struct GeistAngle {
    float first = 0.0f;
    float second = 1.0f;
    friend bool operator==(const GeistAngle&, const GeistAngle&) = default;
};

// Alternatives in declaration order: Float, Vector3, Angle, Quaternion. Each default-constructs
// to the default its kind's variables start with.
using GeistValue = std::variant<float, quarn::Vector3, GeistAngle, quarn::Quaternion>;

// The variant index of a value, used to group keys by kind.
enum class GeistValueKind : std::uint8_t { Float = 0, Vector3 = 1, Angle = 2, Quaternion = 3 };

inline GeistValueKind kind_of(const GeistValue& value) { return static_cast<GeistValueKind>(value.index()); }

// The default value of the kind a type code names by its low three bits (1 Float, 2 Angle,
// 3 Vector3, 4 Quaternion); none for any other code.
inline std::optional<GeistValue> default_value_for_type_code(std::uint16_t type_code) {
    switch (type_code & 7u) {
        case 1: return GeistValue{0.0f};
        case 2: return GeistValue{GeistAngle{}};
        case 3: return GeistValue{quarn::Vector3{}};
        case 4: return GeistValue{quarn::Quaternion{}};
        default: return std::nullopt;
    }
}

// The value as T when it holds a T, else T's default: the rule every operand read follows.
template <class T>
T value_or_default(const GeistValue& value) {
    if (const T* held = std::get_if<T>(&value)) return *held;
    return T{};
}

}  // namespace ombrel
