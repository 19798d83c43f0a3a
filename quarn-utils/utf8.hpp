// UTF-8 validation for texts read from game data, and their escaping for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// True for the characters that show nothing yet change what is shown around them: format
// characters (general category Cf: the bidirectional controls that reorder a line, zero-width
// ones, the byte order mark, the soft hyphen, tag characters) and the line and paragraph
// separators. Both escape_controls and file names (paths.hpp) replace them.
bool is_invisible_format(char32_t code);

// The bytes made safe to print on a terminal or show in a message box: C0 controls, DEL and every
// byte that starts no well-formed sequence become \xNN; C1 controls (U+0080 to U+009F, which some
// terminals read as escape sequences) and the invisible characters that change what is shown
// around them (format characters, such as the bidirectional controls that reorder a line,
// zero-width ones and tag characters; line and paragraph separators) become \uNNNN, or \UNNNNNNNN
// past U+FFFF. Anything else, backslashes included, is kept as it is, so an ordinary name prints
// unchanged.
std::string escape_controls(std::string_view bytes);

}  // namespace quarn
