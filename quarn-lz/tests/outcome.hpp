// A decoder result as text, so a failed check shows which error came instead of which was due.
#pragma once

#include <expected>
#include <string>

#include "quarn-lz/lz.hpp"

namespace quarn::lz::testing {

template <typename T>
std::string outcome(const std::expected<T, Error>& result) {
    return result ? "success" : std::string(to_string(result.error()));
}

inline std::string outcome(Error error) { return std::string(to_string(error)); }

}  // namespace quarn::lz::testing
