// What the model, animation and world-scene kelp files share: the "root" and "meta" nodes every
// one starts with, and the math types as kelp values.
#pragma once

#include <optional>
#include <string_view>

#include "quarn-kelp/kelp_node.hpp"
#include "quarn-model/math.hpp"
#include "quarn-model/model.hpp"

namespace quarn {

// "root" with its "meta" child: the maker, the exporter, the models folder (world scenes only)
// and the up axis as "x", "y" or "z".
KelpNode new_kelp_tree(UpAxis up_axis, std::optional<std::string_view> models_folder = std::nullopt);

inline void push_value(KelpProperty& property, const Vector2& v) { property.push_floats({v.x, v.y}); }
inline void push_value(KelpProperty& property, const Vector3& v) { property.push_floats({v.x, v.y, v.z}); }
inline void push_value(KelpProperty& property, const Vector4& v) { property.push_floats({v.x, v.y, v.z, v.w}); }
inline void push_value(KelpProperty& property, const Quaternion& q) { property.push_floats({q.x, q.y, q.z, q.w}); }

}  // namespace quarn
