#include "quarn-utils/hidden_names.hpp"

#include <algorithm>
#include <atomic>
#include <random>

#include <fmt/format.h>

namespace quarn {
namespace {

constexpr std::string_view MARK = ".ombrel-";
constexpr std::string_view JOURNAL_SUFFIX = ".journal";
constexpr std::string_view PARTIAL_SUFFIX = ".partial";
constexpr std::string_view KEPT_SUFFIX = ".kept";

bool hex_digits(std::string_view digits, std::size_t most) {
    return !digits.empty() && digits.size() <= most && std::all_of(digits.begin(), digits.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

bool is_salt(std::string_view salt) { return salt.size() == SALT_DIGITS && hex_digits(salt, SALT_DIGITS); }

// At most MAX_NAME_BYTES bytes of the name, never ending inside a UTF-8 sequence.
std::string_view cut_name(std::string_view name) {
    if (name.size() <= MAX_NAME_BYTES) return name;
    std::size_t end = MAX_NAME_BYTES;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

std::string new_salt() {
    std::random_device device;
    const std::uint64_t salt = (std::uint64_t{device()} << 32) | device();
    return fmt::format("{:016x}", salt);
}

std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

std::string journal_name(std::string_view salt) { return fmt::format("{}{}{}", MARK, salt, JOURNAL_SUFFIX); }

std::string hidden_name(std::string_view target, std::string_view salt, std::uint64_t serial, HiddenKind kind) {
    return fmt::format(".{}{}{}-{:x}{}", cut_name(target), MARK, salt, serial,
                       kind == HiddenKind::Kept ? KEPT_SUFFIX : PARTIAL_SUFFIX);
}

std::optional<ParsedHiddenName> parse_hidden_name(std::string_view name) {
    if (name.ends_with(JOURNAL_SUFFIX)) {
        name.remove_suffix(JOURNAL_SUFFIX.size());
        if (!name.starts_with(MARK) || !is_salt(name.substr(MARK.size()))) return std::nullopt;
        return ParsedHiddenName{HiddenKind::Journal, std::string(name.substr(MARK.size()))};
    }
    HiddenKind kind = HiddenKind::Partial;
    if (name.ends_with(PARTIAL_SUFFIX)) {
        name.remove_suffix(PARTIAL_SUFFIX.size());
    } else if (name.ends_with(KEPT_SUFFIX)) {
        name.remove_suffix(KEPT_SUFFIX.size());
        kind = HiddenKind::Kept;
    } else {
        return std::nullopt;
    }
    // ".<name>" + MARK + salt + "-" + serial
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos || !hex_digits(name.substr(dash + 1), 16)) return std::nullopt;
    name = name.substr(0, dash);
    if (name.size() < MARK.size() + SALT_DIGITS + 1 || !name.starts_with('.')) return std::nullopt;
    const auto salt = name.substr(name.size() - SALT_DIGITS);
    if (!is_salt(salt) || !name.substr(0, name.size() - SALT_DIGITS).ends_with(MARK)) return std::nullopt;
    return ParsedHiddenName{kind, std::string(salt)};
}

}  // namespace quarn
