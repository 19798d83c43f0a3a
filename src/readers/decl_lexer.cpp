#include "src/readers/decl_lexer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ombrel {
namespace {

// Entities files are nearly all ASCII: one table lookup per byte, decoding only from 0x80 up.
enum class ByteClass : std::uint8_t { Plain, Space, Quote, Wide };

constexpr std::array<ByteClass, 256> BYTE_CLASSES = [] {
    std::array<ByteClass, 256> classes{};
    for (int b = 0x09; b <= 0x0D; ++b) classes[b] = ByteClass::Space;
    classes[' '] = ByteClass::Space;
    classes['"'] = ByteClass::Quote;
    for (int b = 0x80; b <= 0xFF; ++b) classes[b] = ByteClass::Wide;
    return classes;
}();

struct WideChar {
    bool space;
    std::size_t width;
};

// The character starting at a byte from 0x80 up. Malformed UTF-8 is never white space; it is
// stepped over a byte or a broken sequence at a time, so every byte lands in some token.
WideChar decode_wide(std::string_view text, std::size_t at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
    const std::int32_t available = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, 4));
    std::int32_t width = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, width, available, c);
    return {c >= 0 && u_isUWhiteSpace(c), static_cast<std::size_t>(width)};
}

// The byte length of the white-space character at `at`, or 0 when it is not white space.
std::size_t space_width(std::string_view text, std::size_t at) {
    switch (BYTE_CLASSES[static_cast<std::uint8_t>(text[at])]) {
        case ByteClass::Space: return 1;
        case ByteClass::Wide: {
            const WideChar c = decode_wide(text, at);
            return c.space ? c.width : 0;
        }
        default: return 0;
    }
}

}  // namespace

std::optional<DeclLexer::Lexeme> DeclLexer::next_token(std::string_view text) {
    const std::size_t size = text.size();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t width = space_width(text, at);
        if (width == 0) break;
        at += width;
    }
    if (at == size) return std::nullopt;

    const std::size_t start = at;
    while (at < size) {
        const ByteClass kind = BYTE_CLASSES[static_cast<std::uint8_t>(text[at])];
        if (kind == ByteClass::Plain) {
            ++at;
            continue;
        }
        if (kind == ByteClass::Quote) return Lexeme{text.substr(at, 1), text.substr(at + 1)};
        if (kind == ByteClass::Space) break;
        const WideChar c = decode_wide(text, at);
        if (c.space) break;
        at += c.width;
    }
    return Lexeme{text.substr(start, at - start), text.substr(at)};
}

std::string_view DeclLexer::skip_statement(std::string_view text) {
    const std::size_t end = text.find(';');
    return end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
}

std::optional<DeclLexer::Lexeme> DeclLexer::quoted_string(std::string_view text) {
    for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) {
        if (at == 0 || text[at - 1] != '\\') return Lexeme{text.substr(0, at), text.substr(at + 1)};
    }
    return std::nullopt;
}

}  // namespace ombrel
