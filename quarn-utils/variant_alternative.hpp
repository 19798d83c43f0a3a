// Whether a type is exactly one of a variant's alternatives: keeps the kind constructors of error
// values from matching anything that merely converts to a kind.
#pragma once

#include <type_traits>
#include <variant>

namespace quarn {

template <class K, class V>
inline constexpr bool is_alternative = false;
template <class K, class... A>
inline constexpr bool is_alternative<K, std::variant<A...>> = (std::is_same_v<K, A> || ...);

}  // namespace quarn
