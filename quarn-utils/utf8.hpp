// UTF-8 validation for texts read from game data.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace quarn
