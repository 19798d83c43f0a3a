// Unicode case mapping. Asset ids are hashes of lower-cased names and the search matches
// lower-cased names, so both call this one function: were they to lower-case differently, an id
// computed from a search result would name another asset.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// The full default Unicode lower-case mapping (root locale, so no Turkish dotless i; a capital
// sigma at the end of a word becomes the final sigma). ASCII-only text takes a fast path.
// Invalid UTF-8 never fails; its bytes come out as ICU leaves them.
std::string to_lower(std::string_view text);

// Whether the text is ASCII, which to_lower maps byte by byte with ascii_lower: such a text can be
// lower-cased in place, or matched against lower-case text without building its lower-case copy.
bool is_ascii(std::string_view text);
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The full upper-case mapping of the first character (ß becomes SS), the rest unchanged.
std::string capitalize_first(std::string_view text);

}  // namespace quarn
