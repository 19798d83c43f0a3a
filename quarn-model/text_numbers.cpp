#include "quarn-model/text_numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace quarn {
namespace {

char* copy(std::string_view text, char* out) { return std::copy(text.begin(), text.end(), out); }

// NaN and the infinities, which both forms write alike; null for a finite value.
char* special_text(float value, char* out) {
    if (std::isnan(value)) return copy("NaN", out);
    if (std::isinf(value)) return copy(value < 0 ? "-inf" : "inf", out);
    return nullptr;
}

}  // namespace

char* six_decimal_text(float value, char* out) {
    if (char* end = special_text(value, out)) return end;
    // The standard library's fixed form is exact and rounds ties to even.
    return std::to_chars(out, out + MAX_FLOAT_TEXT, value, std::chars_format::fixed, 6).ptr;
}

char* shortest_text(float value, char* out) {
    if (char* end = special_text(value, out)) return end;
    // The fixed form without a precision pads large values with their exact digits, not the
    // shortest ones: take the shortest digits from the scientific form and lay them out here.
    char scientific[32];
    char* end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
    std::string_view text(scientific, std::size_t(end - scientific));
    auto e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    char digits[16];
    std::size_t count = 0;
    for (char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') digits[count++] = c;
    }
    if (text[0] == '-') *out++ = '-';
    // The digits d0 d1 ... stand for d0.d1... × 10^exponent.
    int point = exponent + 1;  // digits before the point
    if (point <= 0) {
        out = copy("0.", out);
        out = std::fill_n(out, -point, '0');
        return std::copy(digits, digits + count, out);
    }
    for (std::size_t i = 0; i < count || int(i) < point; ++i) {
        if (int(i) == point) *out++ = '.';
        *out++ = i < count ? digits[i] : '0';
    }
    return out;
}

}  // namespace quarn
