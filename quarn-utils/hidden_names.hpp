// The names of ombrel's hidden files in a folder it exports into:
//   .ombrel.journal                     the folder's journal of the pair being committed there
//   .<name>.ombrel-<salt>-<serial>.new  a file being written for the target <name>
//   .<name>.ombrel-<salt>-<serial>.old  the older file of a pair's companion, kept until the
//                                       pair is in place
// <name> is the target's name cut to at most MAX_NAME_BYTES bytes, so that a long target still
// leaves room for the rest; <salt> is sixteen lower-case hex digits drawn at random by each
// process, <serial> lower-case hex, counted in the process. Names of earlier versions of ombrel
// (".partial", ".kept", ".ready", ".ombrel-<salt>.journal") are not of these forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

enum class HiddenKind { New, Old };

inline constexpr std::string_view JOURNAL_NAME = ".ombrel.journal";
inline constexpr std::size_t SALT_DIGITS = 16;
inline constexpr std::size_t MAX_NAME_BYTES = 96;

// This process's salt.
const std::string& process_salt();

// Whether `salt` is one of the form above.
bool is_salt(std::string_view salt);

// A serial no other hidden file of this process has had.
std::uint64_t next_serial();

// The name of a new or old file for the target named `target`.
std::string hidden_name(std::string_view target, std::string_view salt, std::uint64_t serial, HiddenKind kind);

// What a name of the forms above is, or nothing for any other name (the journal's included).
std::optional<HiddenKind> hidden_kind(std::string_view name);

}  // namespace quarn
