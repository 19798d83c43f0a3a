/*
 * Writes and reads the one-line pair record of a folder's journal. pair_line joins space-separated
 * fields (the salt, serials and checksums in hex, sizes in decimal, escaped targets) and ends the
 * line with the body's XXH3 hash as 16 hex digits. read_pair_record checks that hash on the first
 * line before read_body walks the fields with Words, in the order pair_line wrote them. Older
 * versions are read with their missing fields left empty, and a "back" line right after the record
 * sets `back`.
 */
#include "quarn-utils/pair_record.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

#include <fmt/format.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "quarn-utils/hidden_names.hpp"

namespace quarn {
namespace {

// Versions 1 and 2, before, kept no checksum of the main file nor the size of its older file;
// version 1 no checksum of the companion either.
constexpr std::string_view HEADERS_BEGIN = "ombrel-pair ";
// pair_line always writes this version; read_body accepts '1' up to it.
constexpr char VERSION = '3';
constexpr std::string_view BACK = "back\n";
constexpr std::string_view NO_OLD_FILE = "-";

// Space is 0x20, so it is escaped too: "a b" is written "a%20b", and '%' is written "%25".
bool escaped(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '%'; }

std::string escape(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        if (escaped(static_cast<unsigned char>(c))) {
            fmt::format_to(std::back_inserter(text), "%{:02X}", static_cast<unsigned char>(c));
        } else {
            text += c;
        }
    }
    return text;
}

// Any '%' must be followed by exactly two hex digits. "a%4" is too short and "a%4g" stops the
// parse early, and either gives nothing.
std::optional<std::string> unescape(std::string_view text) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 3 > text.size() ||
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr != text.data() + i + 3)
            return std::nullopt;
        name += static_cast<char>(value);
        i += 2;
    }
    return name;
}

// A name in the folder itself: a record naming any other path is no record of ours, whatever its
// checksum says.
bool plain_name(std::string_view name) {
    // Checked after unescaping, so "%2F" cannot smuggle a '/' past it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string checksum(std::string_view body) { return fmt::format("{:016x}", XXH3_64bits(body.data(), body.size())); }

// Reads the space-separated words of the record in turn.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}

    // An empty word comes back for two spaces in a row or a trailing space, and parsed() then
    // refuses it as a number.
    std::optional<std::string_view> word() {
        if (at_ > text_.size()) return std::nullopt;
        const auto end = std::min(text_.find(' ', at_), text_.size());
        const auto found = text_.substr(at_, end - at_);
        // After the last word at_ is size + 1, which is what done() and the next word() test.
        at_ = end + 1;
        return found;
    }
    bool number(std::uint64_t& value, int base) {
        const auto text = word();
        return text && parsed(*text, value, base);
    }
    bool number(std::optional<std::uint64_t>& value, int base) {
        std::uint64_t read = 0;
        if (!number(read, base)) return false;
        value = read;
        return true;
    }
    // A number, or none for NO_OLD_FILE.
    bool number_or_none(std::optional<std::uint64_t>& value, int base) {
        const auto text = word();
        if (!text) return false;
        value.reset();
        // Resets first, so a "-" leaves the field empty even if it held a value.
        if (*text == NO_OLD_FILE) return true;
        std::uint64_t read = 0;
        if (!parsed(*text, read, base)) return false;
        value = read;
        return true;
    }
    bool name(std::string& name) {
        const auto text = word();
        auto read = text ? unescape(*text) : std::nullopt;
        if (!read || !plain_name(*read)) return false;
        name = std::move(*read);
        return true;
    }
    // True only once every word is taken: trailing words make read_body refuse the record.
    bool done() const { return at_ > text_.size(); }

private:
    static bool parsed(std::string_view text, std::uint64_t& value, int base) {
        return !text.empty() &&
               std::from_chars(text.data(), text.data() + text.size(), value, base).ptr == text.data() + text.size();
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::optional<PairRecord> read_body(std::string_view body) {
    const auto version_at = HEADERS_BEGIN.size();
    // The version is one character and must be followed by a space, so "…3 salt" passes and
    // "…3salt" or "…31 " does not.
    if (!body.starts_with(HEADERS_BEGIN) || body.size() < version_at + 2 || body[version_at + 1] != ' ')
        return std::nullopt;
    const char version = body[version_at];
    if (version < '1' || version > VERSION) return std::nullopt;
    Words words(body.substr(version_at + 2));
    PairRecord record;
    const auto salt = words.word();
    // Only a salt of ours: the hidden names made of it stay in the folder.
    if (!salt || !is_salt(*salt)) return std::nullopt;
    record.salt = *salt;
    if (!words.number(record.main.serial, 16) || !words.number(record.main.size, 10)) return std::nullopt;
    // Version 3 adds the main checksum and main_before; in version 1 and 2 records both stay
    // empty.
    if (version >= '3' && (!words.number(record.main.checksum, 16) || !words.number_or_none(record.main_before, 10)))
        return std::nullopt;
    if (!words.number(record.companion.serial, 16) || !words.number(record.companion.size, 10)) return std::nullopt;
    if (version >= '2' && !words.number(record.companion.checksum, 16)) return std::nullopt;
    if (!words.number_or_none(record.old_serial, 16)) return std::nullopt;
    if (!words.name(record.main.target) || !words.name(record.companion.target) || !words.done()) return std::nullopt;
    return record;
}

}  // namespace

std::string pair_line(const PairRecord& record) {
    const std::string main_before =
        record.main_before ? fmt::format("{}", *record.main_before) : std::string(NO_OLD_FILE);
    const std::string old = record.old_serial ? fmt::format("{:x}", *record.old_serial) : std::string(NO_OLD_FILE);
    const std::string body = fmt::format(
        "{}{} {} {:x} {} {:x} {} {:x} {} {:x} {} {} {}", HEADERS_BEGIN, VERSION, record.salt, record.main.serial,
        record.main.size, record.main.checksum.value_or(0), main_before, record.companion.serial, record.companion.size,
        record.companion.checksum.value_or(0), old, escape(record.main.target), escape(record.companion.target));
    // The checksum covers the body without the separating space; read_pair_record splits at the
    // last space to match it.
    return fmt::format("{} {}\n", body, checksum(body));
}

std::string_view back_line() { return BACK; }

bool journal_text(std::string_view text) {
    const auto begun = std::min(text.size(), HEADERS_BEGIN.size());
    // A prefix of the header counts, so empty text, or "omb" left by a cut-short first write, is
    // still a journal's.
    return text.substr(0, begun) == HEADERS_BEGIN.substr(0, begun);
}

std::optional<PairRecord> read_pair_record(std::string_view text) {
    const auto end = text.find('\n');
    // A record without its newline is treated as cut short, even when its checksum would match.
    if (end == std::string_view::npos) return std::nullopt;
    const auto line = text.substr(0, end);
    const auto space = line.rfind(' ');
    if (space == std::string_view::npos || line.substr(space + 1) != checksum(line.substr(0, space)))
        return std::nullopt;
    auto record = read_body(line.substr(0, space));
    // Only a "back" line that is whole with its newline counts; "bac" left by a kill does not.
    if (record) record->back = text.substr(end + 1).starts_with(BACK);
    return record;
}

}  // namespace quarn
