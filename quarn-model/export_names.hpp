// Names of bones, meshes and materials made fit for the text and FBX model files. Each returns a
// new text and never fails; white space at either end (any Unicode white space) is dropped first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// A name every reader takes as one: without white space at either end, each control character
// (C0 with NUL, DEL, C1) as "_" and each invalid UTF-8 sequence as U+FFFD.
std::string readable_name(std::string_view name);

// A name usable as a script identifier (Maya, FBX): a safe file name with spaces as "_", and a
// "_" in front of a leading ASCII digit or of one of the words do, if, case, else, while, global,
// switch and default in any ASCII letter case.
std::string identifier_name(std::string_view name);

// Every character other than an ASCII letter, digit or "-" becomes one "_" (OBJ, MTL, SMD, XModel).
std::string alphanumeric_name(std::string_view name);

// Line feeds, carriage returns and "#" become "_", so the name fits on one line (XNALara).
std::string comment_safe_name(std::string_view name);

// The Maya component range of `count` items: "0" for 0 and 1, else "0:" and count - 1.
std::string index_range_text(std::uint64_t count);

}  // namespace quarn
