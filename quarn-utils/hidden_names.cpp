/*
 * Builds and recognises the hidden file names of the forms set out in hidden_names.hpp.
 * hidden_name joins the cut target name, the mark, the salt, a hex serial and a suffix.
 * hidden_kind takes such a name apart from its end backwards, so a target name that itself holds
 * dashes or the mark still parses. The salt is drawn once per process and serials come from one
 * shared atomic counter, so two calls in one process get different serials.
 */
#include "quarn-utils/hidden_names.hpp"

#include <algorithm>
#include <atomic>
#include <random>

#include <fmt/format.h>

namespace quarn {
namespace {

constexpr std::string_view MARK = ".ombrel-";
constexpr std::string_view NEW_SUFFIX = ".new";
constexpr std::string_view OLD_SUFFIX = ".old";

// Only lower-case digits match, as written by the {:x} and {:016x} formats below; an empty run or
// one longer than `most` fails.
bool hex_digits(std::string_view digits, std::size_t most) {
    return !digits.empty() && digits.size() <= most && std::all_of(digits.begin(), digits.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// At most MAX_NAME_BYTES bytes of the name, never ending inside a UTF-8 sequence.
std::string_view cut_name(std::string_view name) {
    if (name.size() <= MAX_NAME_BYTES) return name;
    // name[MAX_NAME_BYTES] exists because the name is longer. Example: a two-byte character at
    // bytes 95 and 96 makes byte 96 a continuation byte, so end steps back to 95 and the whole
    // character is dropped.
    std::size_t end = MAX_NAME_BYTES;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

}  // namespace

const std::string& process_salt() {
    // Made once, on the first call, even with several threads. The two draws fill the high and low
    // halves, and {:016x} pads to sixteen digits, so the salt always passes is_salt.
    static const std::string salt = [] {
        std::random_device device;
        return fmt::format("{:016x}", (std::uint64_t{device()} << 32) | device());
    }();
    return salt;
}

bool is_salt(std::string_view salt) { return salt.size() == SALT_DIGITS && hex_digits(salt, SALT_DIGITS); }

std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed order is enough: only the values must differ, and no other memory is published
    // through the counter.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

// Example: target "a.obj", salt S, serial 26 and New give ".a.obj.ombrel-S-1a.new".
std::string hidden_name(std::string_view target, std::string_view salt, std::uint64_t serial, HiddenKind kind) {
    return fmt::format(".{}{}{}-{:x}{}", cut_name(target), MARK, salt, serial,
                       kind == HiddenKind::New ? NEW_SUFFIX : OLD_SUFFIX);
}

std::optional<HiddenKind> hidden_kind(std::string_view name) {
    HiddenKind kind = HiddenKind::New;
    if (name.ends_with(NEW_SUFFIX)) {
        name.remove_suffix(NEW_SUFFIX.size());
    } else if (name.ends_with(OLD_SUFFIX)) {
        name.remove_suffix(OLD_SUFFIX.size());
        kind = HiddenKind::Old;
    } else {
        return std::nullopt;
    }
    // ".<name>" + MARK + salt + "-" + serial
    const auto dash = name.rfind('-');
    // The serial follows the last dash, since neither it nor the salt holds one; dashes in the
    // target name stay in the front part.
    if (dash == std::string_view::npos || !hex_digits(name.substr(dash + 1), 16)) return std::nullopt;
    name = name.substr(0, dash);
    // This length check makes the salt's substr below stay within the name.
    if (name.size() < 1 + MARK.size() + SALT_DIGITS || !name.starts_with('.')) return std::nullopt;
    if (!is_salt(name.substr(name.size() - SALT_DIGITS))) return std::nullopt;
    if (!name.substr(0, name.size() - SALT_DIGITS).ends_with(MARK)) return std::nullopt;
    return kind;
}

}  // namespace quarn
