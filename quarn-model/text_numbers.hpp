// The number forms of the text model files (OBJ, SMD, XNALara, XModel, Maya ASCII). Floats are
// written either with exactly six decimals, or with the fewest digits that read back as the same
// float; never with an exponent, not-a-number as "NaN" and the infinities as "inf" and "-inf".
// Both format straight into a write buffer through fmt:
//   file.print("v {} {} {}\n", SixDecimals{x}, SixDecimals{y}, SixDecimals{z});
#pragma once

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

namespace quarn {

// Room for the longest text of either form (the smallest subnormal in full, with its sign).
inline constexpr std::size_t MAX_FLOAT_TEXT = 64;

// Fixed point with six decimals, rounded from the exact value with ties to even; a negative value
// that rounds to zero keeps its sign (-0.000000).
char* six_decimal_text(float value, char* out);
// The shortest digits that read back as `value`, laid out without an exponent and without a point
// when whole: 1, -0, 0.0000001, 340282350000000000000000000000000000000.
char* shortest_text(float value, char* out);

struct SixDecimals {
    float value;
};
struct ShortestFloat {
    float value;
};

template <char* (*text)(float, char*)>
struct FloatTextFormatter {
    constexpr auto parse(fmt::format_parse_context& context) { return context.begin(); }
    template <class Number>
    auto format(Number number, fmt::format_context& context) const {
        char buffer[MAX_FLOAT_TEXT];
        return std::copy(buffer, text(number.value, buffer), context.out());
    }
};

}  // namespace quarn

template <>
struct fmt::formatter<quarn::SixDecimals> : quarn::FloatTextFormatter<quarn::six_decimal_text> {};
template <>
struct fmt::formatter<quarn::ShortestFloat> : quarn::FloatTextFormatter<quarn::shortest_text> {};
