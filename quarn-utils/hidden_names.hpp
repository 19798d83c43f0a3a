// The names of ombrel's hidden files. Each carries "ombrel-" and the salt of the journal that
// holds it (folder_journal.hpp), sixteen lower-case hex digits drawn at random:
//   .ombrel-<salt>.journal                  a writer's journal of its hidden files in the folder
//   .<name>.ombrel-<salt>-<serial>.partial  a file being written for the target <name>
//   .<name>.ombrel-<salt>-<serial>.kept     the older file of a pair's companion, kept until the
//                                           pair is in place
// <name> is the target's name cut to at most MAX_NAME_BYTES bytes, so that a long target still
// leaves room for the rest; <serial> is lower-case hex, unique in the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

enum class HiddenKind { Journal, Partial, Kept };

inline constexpr std::size_t SALT_DIGITS = 16;
inline constexpr std::size_t MAX_NAME_BYTES = 96;

// A fresh random salt.
std::string new_salt();

// A serial no other hidden file of this process has.
std::uint64_t next_serial();

std::string journal_name(std::string_view salt);

// The name of a partial or kept file for the target named `target`.
std::string hidden_name(std::string_view target, std::string_view salt, std::uint64_t serial, HiddenKind kind);

struct ParsedHiddenName {
    HiddenKind kind;
    std::string salt;
};

// What a name of the forms above is, or nothing for any other name.
std::optional<ParsedHiddenName> parse_hidden_name(std::string_view name);

}  // namespace quarn
