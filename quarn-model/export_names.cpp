/*
 * Turns arbitrary names into text that each model file format accepts, walking UTF-8 with ICU's
 * macros over at most INT32_MAX bytes. Each function first trims Unicode white space from both
 * ends. readable_name then makes the text valid UTF-8 and masks control characters.
 * identifier_name builds on the file-name sanitizer. The other two swap characters for "_" one at
 * a time.
 */
#include "quarn-model/export_names.hpp"

#include <array>
#include <climits>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "quarn-utils/paths.hpp"
#include "quarn-utils/utf8.hpp"

namespace quarn {
std::string_view trim_white_space(std::string_view text) {
    // ICU offsets are int32_t, so only the first INT32_MAX bytes are scanned.
    auto length = int32_t(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(text.data(), next, length, c);
        // An invalid sequence (c < 0) stops the trim, so malformed bytes stay in place rather than
        // being taken for white space.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        // U8_PREV never steps back past start, so the two scans cannot cross; for "  a  " start
        // ends at 2 and end at 3, giving "a".
        U8_PREV(text.data(), start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

namespace {

// C0 controls including NUL, then DEL and the C1 range 0x80 to 0x9F.
bool is_control(UChar32 c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string readable_name(std::string_view name) {
    const std::string valid = to_valid_utf8(name);
    const std::string_view trimmed = trim_white_space(valid);
    std::string result;
    result.reserve(trimmed.size());
    auto length = int32_t(std::min<std::size_t>(trimmed.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(trimmed.data(), i, length, c);
        // A control character becomes one "_"; any other character is copied as its own i - start
        // bytes.
        if (is_control(c)) {
            result += '_';
        } else {
            result.append(trimmed.data() + start, std::size_t(i - start));
        }
    }
    return result;
}

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Words a script would read as its own: the names get a "_" in front.
bool is_script_keyword(std::string_view name) {
    static constexpr std::array<std::string_view, 8> keywords{"do",    "if",     "case",   "else",
                                                              "while", "global", "switch", "default"};
    for (auto keyword : keywords) {
        if (keyword.size() != name.size()) continue;
        bool equal = true;
        for (std::size_t i = 0; i < name.size() && equal; ++i) {
            char c = name[i];
            // Only ASCII capitals are folded, so "IF" or "Default" match the lower-case keywords.
            equal = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == keyword[i];
        }
        if (equal) return true;
    }
    return false;
}

}  // namespace

std::string identifier_name(std::string_view name) {
    std::string result = sanitize_file_name(trim_white_space(name));
    for (char& c : result) {
        if (c == ' ') c = '_';
    }
    // For example "2d" becomes "_2d" and "While" becomes "_While"; an empty result gets no prefix.
    if (!result.empty() && (is_ascii_digit(result[0]) || is_script_keyword(result))) result.insert(0, 1, '_');
    return result;
}

std::string alphanumeric_name(std::string_view name) {
    name = trim_white_space(name);
    std::string result;
    result.reserve(name.size());
    auto length = int32_t(std::min<std::size_t>(name.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        // The lead byte alone is kept, and only when the character is a single ASCII byte.
        char first = name[std::size_t(i)];
        UChar32 c = 0;
        U8_NEXT(name.data(), i, length, c);
        // One "_" per character, however many bytes it takes.
        result += c >= 0 && c < 0x80 && (is_ascii_letter(first) || is_ascii_digit(first) || first == '-') ? first : '_';
    }
    return result;
}

std::string comment_safe_name(std::string_view name) {
    std::string result(trim_white_space(name));
    for (char& c : result) {
        if (c == '\n' || c == '\r' || c == '#') c = '_';
    }
    return result;
}

std::string index_range_text(std::uint64_t count) {
    // count - 1 is the last index: 5 gives "0:4", while 0 and 1 both give "0".
    return count <= 1 ? std::string("0") : fmt::format("0:{}", count - 1);
}

}  // namespace quarn
