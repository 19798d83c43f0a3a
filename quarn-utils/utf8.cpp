/*
 * Checks, repairs and escapes UTF-8 one sequence at a time, with sequence_length giving the length
 * of the well-formed sequence at a position, or 0. is_valid_utf8 walks whole sequences, and
 * to_valid_utf8 copies them and writes U+FFFD for each byte that starts none. escape_controls
 * decodes each sequence with ICU and writes a hex escape for controls and invisible format
 * characters.
 */
#include "quarn-utils/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quarn {

namespace {

// Length of the well-formed sequence at `p`, or 0 when it is not one.
std::ptrdiff_t sequence_length(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
        return 1;
    }
    std::ptrdiff_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // Leads 0xC0 and 0xC1 are left out: they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        // Continuation bytes 0x80 to 0xBF, and 0xF5 to 0xFF, start no sequence.
        return 0;
    }
    // A sequence cut short by the end of the text fails: "\xe6\x97" at the end needs three bytes
    // and has two.
    if (end - p < length) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (std::ptrdiff_t i = 2; i < length; ++i) {
        // Past the second byte only the 10xxxxxx continuation pattern is checked; the narrowed
        // range applies to byte two alone.
        if ((p[i] & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Category Cc covers C0, DEL and the C1 range U+0080 to U+009F.
bool escaped(UChar32 code) { return u_charType(code) == U_CONTROL_CHAR || is_invisible_format(char32_t(code)); }

}  // namespace

bool is_invisible_format(char32_t code) {
    switch (u_charType(UChar32(code))) {
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return true;
        default: return false;
    }
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const auto length = sequence_length(p, end);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const auto length = sequence_length(p, end);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            // Only the bad byte is replaced, so the next one is judged on its own: "\xc0\xaf"
            // becomes two U+FFFD.
            ++p;
            continue;
        }
        text.append(reinterpret_cast<const char*>(p), std::size_t(length));
        p += length;
    }
    return text;
}

std::string escape_controls(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const auto length = sequence_length(p, end);
        // C0 controls and DEL are single bytes and go out as \xNN here; C1 controls are two-byte
        // sequences and reach escaped below.
        if (length == 0 || *p < 0x20 || *p == 0x7F) {
            fmt::format_to(std::back_inserter(text), "\\x{:02x}", *p);
            ++p;
            continue;
        }
        UChar32 code = 0;
        std::int32_t at = 0;
        U8_NEXT_UNSAFE(p, at, code);  // well-formed, as sequence_length found
        if (!escaped(code)) {
            text.append(reinterpret_cast<const char*>(p), std::size_t(length));
        } else if (code <= 0xFFFF) {
            fmt::format_to(std::back_inserter(text), "\\u{:04x}", std::uint32_t(code));
        } else {
            fmt::format_to(std::back_inserter(text), "\\U{:08x}", std::uint32_t(code));
        }
        p += length;
    }
    return text;
}

}  // namespace quarn
