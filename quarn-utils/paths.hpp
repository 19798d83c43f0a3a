// Turning asset names of the game into file and folder names of the export tree, and writing
// references between exported files as relative paths.
//
// Names come from untrusted game data, so sanitize_path keeps only plain names: whatever a name
// holds, `output_folder / sanitize_path(name)` stays inside the output folder. The output folder
// itself is the user's choice and never goes through these functions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// One name made safe as a file name on every system we write for (Windows being the strictest):
// " * / : < > ? \ | and control characters (C0 and C1, not DEL) become "_", as do the invisible
// characters that change how a name is shown (is_invisible_format: bidirectional controls,
// zero-width and other format characters, line and paragraph separators), leading dots, and
// trailing dots and blanks (one "_" each); aux, con, nul and prn in any letter case get a leading
// "_". Invalid UTF-8 sequences become U+FFFD.
std::string sanitize_file_name(std::string_view name);

// The longest file name, in bytes, that every system we write for takes: Linux's file systems
// take 255 bytes, Windows 255 UTF-16 units, which a name of 255 UTF-8 bytes never exceeds.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

// The longest name from which sanitize_file_name can make a file name of MAX_FILE_NAME_BYTES: it
// makes no character shorter than a quarter of its bytes. A longer name from game data can be
// refused where it is read, before it is copied or converted.
inline constexpr std::size_t MAX_FILE_NAME_SOURCE_BYTES = 4 * MAX_FILE_NAME_BYTES;

// A file name as an error text shows it: whole up to MAX_FILE_NAME_BYTES, else cut there at the
// start of a character and followed by "…".
std::string shown_file_name(std::string_view name);

// A name from game data as a relative path: "/" and "\" both separate components; drive
// prefixes ("C:"), roots, empty components, "." and ".." are dropped; every other component goes
// through sanitize_file_name. The result never leaves the folder it is joined to; it is empty
// when nothing is left.
std::filesystem::path sanitize_path(std::string_view name);

// `path` as seen from the folder `base`: the common leading components are dropped, one ".."
// stands for each remaining base component. When exactly one of the two is absolute: `path` when
// it is the absolute one, else nothing; nothing also when `base` climbs out with ".." where the
// two differ. Components compare byte for byte.
std::optional<std::filesystem::path> relative_path(const std::filesystem::path& path,
                                                   const std::filesystem::path& base);

// The file stem (the file name without its last extension; a leading dot does not start one) as
// UTF-8 text, each invalid sequence as U+FFFD; empty when the path has no file name.
std::string file_stem_text(const std::filesystem::path& path);

}  // namespace quarn
