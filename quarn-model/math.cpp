/*
 * Carries out the vector, quaternion and matrix operations declared beside the types, and their
 * debug text. debug_text passes each field through fields_text, which formats every float with
 * debug_float under the caller's DebugStyle. Matrices are flat arrays of 16 floats, read through
 * at() in multiply and by raw index in inverse. Nothing keeps state; the one failure path is an
 * out-of-range Vector3 index, which prints a message and aborts.
 */
#include "quarn-model/math.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace quarn {
namespace {

// Called only from Vector3::operator[] with an index above 2; it prints and aborts instead of
// returning a reference to nothing.
[[noreturn]] void bad_vector_index() {
    std::fputs("Bad index into Vector3!\n", stderr);
    std::abort();
}

// Single-line gives "Vector3 { x: 1.0, y: 2.5, z: 0.0 }"; multi-line puts each field on its own
// indented line ending in a comma, then a lone closing brace.
std::string fields_text(std::string_view type, std::initializer_list<std::pair<char, float>> fields, DebugStyle style) {
    std::string text(type);
    text += style.multi_line ? " {\n" : " { ";
    bool first = true;
    for (auto [name, value] : fields) {
        if (style.multi_line) {
            text += "    ";
        } else if (!first) {
            text += ", ";
        }
        first = false;
        text += name;
        text += ": ";
        text += debug_float(value, style.decimals);
        if (style.multi_line) text += ",\n";
    }
    text += style.multi_line ? "}" : " }";
    return text;
}

}  // namespace

float& Vector3::operator[](std::size_t index) {
    switch (index) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
    }
    bad_vector_index();
}

// Reuses the non-const switch; that path only returns a reference and writes nothing, so the
// const_cast changes no state.
float Vector3::operator[](std::size_t index) const { return const_cast<Vector3&>(*this)[index]; }

Matrix4x4 Quaternion::to_matrix() const {
    float n = x * x + y * y + z * z + w * w;
    // s = 2 / |q|² normalises here, so q and 2q give the same matrix; the zero quaternion gets s =
    // 0 and thus the identity.
    float s = n > 0.0f ? 2.0f / n : 0.0f;
    return {{1.0f - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y), 0.0f, s * (x * y - w * z),
             1.0f - s * (x * x + z * z), s * (y * z + w * x), 0.0f, s * (x * z + w * y), s * (y * z - w * x),
             1.0f - s * (x * x + y * y), 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}

Matrix4x4 Matrix4x4::multiply(const Matrix4x4& a, const Matrix4x4& b) {
    // Row i of the result is the rows of a weighted by row i of b, added in row order: four
    // 4-wide multiply-adds the compiler vectorises.
    Matrix4x4 result;
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            // result[i][j] sums b[i][k] · a[k][j], that is b times a, so with row vectors a point
            // is carried through b first, then a.
            result.at(i, j) =
                b.at(i, 0) * a.at(0, j) + b.at(i, 1) * a.at(1, j) + b.at(i, 2) * a.at(2, j) + b.at(i, 3) * a.at(3, j);
        }
    }
    return result;
}

Matrix4x4 Matrix4x4::inverse() const {
    // Cofactors from the 2 x 2 minors of rows 0-1 (s) and rows 2-3 (c).
    const auto& a = m;
    const float s0 = a[0] * a[5] - a[4] * a[1];
    const float s1 = a[0] * a[6] - a[4] * a[2];
    const float s2 = a[0] * a[7] - a[4] * a[3];
    const float s3 = a[1] * a[6] - a[5] * a[2];
    const float s4 = a[1] * a[7] - a[5] * a[3];
    const float s5 = a[2] * a[7] - a[6] * a[3];
    const float c5 = a[10] * a[15] - a[14] * a[11];
    const float c4 = a[9] * a[15] - a[13] * a[11];
    const float c3 = a[9] * a[14] - a[13] * a[10];
    const float c2 = a[8] * a[15] - a[12] * a[11];
    const float c1 = a[8] * a[14] - a[12] * a[10];
    const float c0 = a[8] * a[13] - a[12] * a[9];
    // Laplace expansion by complementary minors: each 2 x 2 minor of rows 0-1 times its matching
    // minor of rows 2-3, with alternating signs.
    const float determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const float r = 1.0f / determinant;
    return {{(a[5] * c5 - a[6] * c4 + a[7] * c3) * r, (-a[1] * c5 + a[2] * c4 - a[3] * c3) * r,
             (a[13] * s5 - a[14] * s4 + a[15] * s3) * r, (-a[9] * s5 + a[10] * s4 - a[11] * s3) * r,
             (-a[4] * c5 + a[6] * c2 - a[7] * c1) * r, (a[0] * c5 - a[2] * c2 + a[3] * c1) * r,
             (-a[12] * s5 + a[14] * s2 - a[15] * s1) * r, (a[8] * s5 - a[10] * s2 + a[11] * s1) * r,
             (a[4] * c4 - a[5] * c2 + a[7] * c0) * r, (-a[0] * c4 + a[1] * c2 - a[3] * c0) * r,
             (a[12] * s4 - a[13] * s2 + a[15] * s0) * r, (-a[8] * s4 + a[9] * s2 - a[11] * s0) * r,
             (-a[4] * c3 + a[5] * c1 - a[6] * c0) * r, (a[0] * c3 - a[1] * c1 + a[2] * c0) * r,
             (-a[12] * s3 + a[13] * s1 - a[14] * s0) * r, (a[8] * s3 - a[9] * s1 + a[10] * s0) * r}};
}

std::string debug_float(float value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (decimals >= 0) {
        char buffer[64];
        // The double holds the float exactly, so this rounds the exact value.
        int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, double(value));
        if (length >= 0 && std::size_t(length) < sizeof buffer) return std::string(buffer, std::size_t(length));
        // Fixed output longer than 63 characters, e.g. 1e38 with 30 decimals: snprintf returned
        // the full length, so a second pass writes into a string with room for the terminator,
        // which pop_back then drops.
        std::string text(std::size_t(length) + 1, '\0');
        std::snprintf(text.data(), text.size(), "%.*f", decimals, double(value));
        text.pop_back();
        return text;
    }

    // Shortest round-trip digits and their decimal exponent: value = d.ddd * 10^exponent.
    char buffer[32];
    // 32 characters hold any float's shortest scientific form; e.g. 2.5 gives "2.5e+00", split
    // below into digits "25" and exponent 0.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, std::size_t(end - buffer));
    std::string sign;
    if (scientific.front() == '-') {
        sign = "-";
        scientific.remove_prefix(1);
    }
    auto e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    auto exponent_text = scientific.substr(e + 1);
    // from_chars rejects a leading '+', so it is stripped first; "+16" then reads as 16.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    float magnitude = std::fabs(value);
    // Very small or very large magnitudes stay scientific: 1.5e16 gives digits "15", exponent 16,
    // text "1.5e16". Zero never takes this path.
    if ((magnitude != 0.0f && magnitude < 1e-4f) || magnitude >= 1e16f) {
        std::string text = sign + digits.substr(0, 1);
        if (digits.size() > 1) text.append(".").append(digits, 1);
        return text + "e" + std::to_string(exponent);
    }
    // 0.00125: digits "125", exponent -3, so two zeros follow "0." to give "0.00125".
    if (exponent < 0) return sign + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    auto whole = std::size_t(exponent) + 1;
    // 2500: digits "25", exponent 3, whole 4, padded to "2500.0"; -0.0 gives "-0.0" the same way.
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    // 2.5: digits "25", whole 1, split into "2.5".
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string debug_text(const Vector3& value, DebugStyle style) {
    return fields_text("Vector3", {{'x', value.x}, {'y', value.y}, {'z', value.z}}, style);
}

std::string debug_text(const Quaternion& value, DebugStyle style) {
    return fields_text("Quaternion", {{'x', value.x}, {'y', value.y}, {'z', value.z}, {'w', value.w}}, style);
}

}  // namespace quarn
