/*
 * Turns names from game data into file names and relative paths, cuts long names for display, and
 * writes one exported path as seen from another folder. sanitize_path splits a name on both
 * separators, drops empty, "." and ".." components, and passes each remaining one to
 * sanitize_file_name. That function decodes UTF-8 into code points with ICU's macros, replaces or
 * trims characters there, and encodes the result again, so a change never splits a multibyte
 * character. relative_path walks the components of both paths in step, with components() having
 * first dropped empty and inner "." parts.
 */
#include "quarn-utils/paths.hpp"

#include <algorithm>
#include <vector>

#include <unicode/utf8.h>

#include "quarn-utils/utf8.hpp"

namespace quarn {
namespace {

// A forbidden character always becomes "_" and ends the leading run, so in "?.x" the dot is kept:
// "_.x".
bool is_forbidden(UChar32 c) {
    constexpr std::u32string_view forbidden = U"\"*/:<>?\\|";
    return forbidden.find(char32_t(c)) != std::u32string_view::npos;
}

// C0 and C1 controls (DEL is kept), and the invisible characters that change how the name around
// them is shown, such as a right-to-left override that shows "x<U+202E>gnp.exe" as "xexe.png".
bool is_replaced(UChar32 c) { return c <= 0x1F || (c >= 0x80 && c <= 0x9F) || is_invisible_format(char32_t(c)); }

// The Unicode White_Space characters that can still be in a name once the characters above are
// replaced.
bool is_blank(UChar32 c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Only exact three-letter names match, so "con.txt" passes unchanged; it runs on the finished
// result, so "CON" becomes "_CON".
bool is_reserved_device(std::string_view name) {
    if (name.size() != 3) return false;
    std::string lower(name);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return lower == "aux" || lower == "con" || lower == "nul" || lower == "prn";
}

// Components the way the path walk below needs them: the root as its own component, no empty
// components, and "." only where it leads a relative path.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> parts;
    for (const auto& part : path) {
        if (part.empty()) continue;
        // "a/b/" ends in an empty component, and "./a/./b" gives ".", "a", "b".
        if (part == "." && !(parts.empty() && path.is_relative())) continue;
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

std::string sanitize_file_name(std::string_view name) {
    std::u32string characters;
    // Stays true only while every character so far was a dot, so "..a" becomes "__a" while "a..b"
    // keeps both dots.
    bool leading = true;
    auto length = int32_t(std::min<std::size_t>(name.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(name.data(), i, length, c);
        // U8_NEXT gives a negative value for an invalid sequence; U+FFFD takes three bytes, so the
        // result can be longer than the input.
        if (c < 0) c = 0xFFFD;
        if (is_forbidden(c)) {
            characters += U'_';
            leading = false;
            continue;
        }
        // A replaced character becomes "_", not ".", so it ends the leading run like any other
        // character.
        UChar32 d = is_replaced(c) ? U'_' : c;
        if (leading && d == U'.') {
            characters += U'_';
        } else {
            characters += char32_t(d);
            leading = false;
        }
    }
    // Each trailing dot or blank is counted and put back as one "_", so "a. " becomes "a__" and
    // keeps its length; a name made only of dots was already all "_" from the loop above.
    std::size_t trailing = 0;
    while (!characters.empty() && (characters.back() == U'.' || is_blank(UChar32(characters.back())))) {
        characters.pop_back();
        ++trailing;
    }
    characters.append(trailing, U'_');

    std::string result;
    result.reserve(name.size() + trailing);
    for (char32_t c : characters) {
        char bytes[U8_MAX_LENGTH];
        int32_t size = 0;
        // Every code point here is valid (decoded, U+FFFD or "_"), which the unchecked append
        // needs.
        U8_APPEND_UNSAFE(bytes, size, UChar32(c));
        result.append(bytes, std::size_t(size));
    }
    // (Built anew rather than inserted in front: g++ 12 warns falsely on string::insert here.)
    if (is_reserved_device(result)) return "_" + result;
    return result;
}

std::string shown_file_name(std::string_view name) {
    if (name.size() <= MAX_FILE_NAME_BYTES) return std::string(name);
    std::size_t cut = MAX_FILE_NAME_BYTES;
    while (cut > 0 && U8_IS_TRAIL(static_cast<std::uint8_t>(name[cut]))) --cut;
    return std::string(name.substr(0, cut)) + "\u2026";
}

std::filesystem::path sanitize_path(std::string_view name) {
    // A drive prefix is only recognised at the very start, as Windows reads "C:name".
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        // Removed once only: "C:D:x" keeps "D:", which sanitize_file_name then turns into "D_".
        name.remove_prefix(2);
    }
    std::filesystem::path result;
    while (!name.empty()) {
        auto end = name.find_first_of("/\\");
        auto component = name.substr(0, end);
        // With no separator left, the rest is one component and the loop ends.
        name.remove_prefix(end == std::string_view::npos ? name.size() : end + 1);
        // ".." is dropped, not applied: "a/../b" gives "a/b".
        if (component.empty() || component == "." || component == "..") continue;
        result /= sanitize_file_name(component);
    }
    return result;
}

std::optional<std::filesystem::path> relative_path(const std::filesystem::path& path,
                                                   const std::filesystem::path& base) {
    if (path.is_absolute() != base.is_absolute()) {
        if (path.is_absolute()) return path;
        return std::nullopt;
    }
    auto ours = components(path);
    auto theirs = components(base);
    std::vector<std::filesystem::path> collected;
    std::size_t i = 0, j = 0;
    while (i < ours.size() || j < theirs.size()) {
        if (i == ours.size()) {
            // Each base component past the end of the path gives one "..": path "a" from base
            // "a/b/c" gives "../..".
            collected.emplace_back("..");
            ++j;
        } else if (j == theirs.size()) {
            collected.insert(collected.end(), ours.begin() + std::ptrdiff_t(i), ours.end());
            break;
        } else if (collected.empty() && ours[i] == theirs[j]) {
            ++i;
            ++j;
        } else if (theirs[j] == ".") {
            collected.push_back(ours[i]);
            ++i;
            ++j;
        } else if (theirs[j] == "..") {
            // Where the two paths differ, the folder a ".." in the base climbs to is unknown, so
            // no answer is given.
            return std::nullopt;
        } else {
            collected.insert(collected.end(), theirs.size() - j, "..");
            collected.insert(collected.end(), ours.begin() + std::ptrdiff_t(i), ours.end());
            break;
        }
    }
    std::filesystem::path result;
    for (const auto& part : collected) result /= part;
    return result;
}

std::string file_stem_text(const std::filesystem::path& path) {
    // The stem's bytes are decoded and encoded again so that each invalid sequence becomes U+FFFD.
    const auto stem = path.stem().u8string();
    const std::string_view bytes(reinterpret_cast<const char*>(stem.data()), stem.size());
    std::string text;
    text.reserve(bytes.size());
    auto length = int32_t(std::min<std::size_t>(bytes.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes.data(), i, length, c);
        if (c < 0) c = 0xFFFD;
        char encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, c);
        text.append(encoded, std::size_t(size));
    }
    return text;
}

}  // namespace quarn
