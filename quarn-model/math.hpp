// The plain value types every model, skeleton, animation and material value is held in, with the
// few operations the rest of the program needs: the rotation matrix of a quaternion, the matrix
// product, component access by index and the debug text of vectors and quaternions.
//
// Matrices use the row-vector convention: m[r][c] is at 4 * r + c, a point (x, y, z) becomes
// (x, y, z, 1) * m, rows 0 to 2 are the images of the X, Y and Z axes and row 3 the translation.
// Nothing here allocates (apart from debug text), fails or keeps state.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <fmt/format.h>

namespace quarn {

struct Vector2 {
    float x = 0.0f, y = 0.0f;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    // 0 is x, 1 is y, 2 is z; any other index is a programming error that stops the program.
    float& operator[](std::size_t index);
    float operator[](std::size_t index) const;

    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// A material colour: red, green, blue, alpha in x, y, z, w.
struct Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(const Vector4&, const Vector4&) = default;
};

struct Matrix4x4;

// A rotation; w is the scalar part. It need not be of unit length: to_matrix normalises.
struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    // The rotation matrix of the normalised quaternion, translation zero; the zero quaternion
    // gives the identity.
    Matrix4x4 to_matrix() const;

    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

struct alignas(16) Matrix4x4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(std::size_t row, std::size_t column) { return m[4 * row + column]; }
    float at(std::size_t row, std::size_t column) const { return m[4 * row + column]; }

    static Matrix4x4 identity() { return {}; }
    // The transform that applies b first and then a.
    static Matrix4x4 multiply(const Matrix4x4& a, const Matrix4x4& b);

    // The general inverse: the adjugate (from the 2 x 2 minors of rows 0-1 and 2-3) multiplied by
    // the reciprocal of the determinant. A singular matrix gives infinities or NaN; callers that
    // can meet one never read the result.
    Matrix4x4 inverse() const;

    friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;
};

static_assert(sizeof(Vector3) == 12 && alignof(Vector3) == 4, "positions pack without gaps");
// Animations and geist keys hold millions of rotations beside a frame or a name.
static_assert(sizeof(Quaternion) == 16 && alignof(Quaternion) == 4, "rotations pack without gaps");

// How debug text is laid out: "{:#}" asks for one field a line, "{:.2}" for fixed decimals.
struct DebugStyle {
    bool multi_line = false;
    int decimals = -1;  // -1: the shortest text that reads back as the same value
};

// "Vector3 { x: 1.0, y: 2.5, z: -3.0 }"
std::string debug_text(const Vector3& value, DebugStyle style = {});
// "Quaternion { x: 0.0, y: 0.0, z: 0.0, w: 1.0 }"
std::string debug_text(const Quaternion& value, DebugStyle style = {});

// One float of a debug text: 1.0, -0.0, 1e-5, 1.5e16, inf, NaN; or with fixed decimals.
std::string debug_float(float value, int decimals = -1);

// Reads the options of a debug text in a format string: an optional "#" then an optional ".N".
struct DebugTextFormatter {
    DebugStyle style;

    constexpr fmt::format_parse_context::iterator parse(fmt::format_parse_context& context) {
        auto it = context.begin();
        auto end = context.end();
        if (it != end && *it == '#') {
            style.multi_line = true;
            ++it;
        }
        if (it != end && *it == '.') {
            ++it;
            if (it == end || *it < '0' || *it > '9') throw fmt::format_error("missing decimals");
            style.decimals = 0;
            for (; it != end && *it >= '0' && *it <= '9' && style.decimals < 100; ++it) {
                style.decimals = style.decimals * 10 + (*it - '0');
            }
        }
        if (it != end && *it != '}') throw fmt::format_error("invalid debug text format");
        return it;
    }
};

}  // namespace quarn

template <>
struct fmt::formatter<quarn::Vector3> : quarn::DebugTextFormatter {
    auto format(const quarn::Vector3& value, fmt::format_context& context) const {
        return fmt::format_to(context.out(), "{}", quarn::debug_text(value, style));
    }
};

template <>
struct fmt::formatter<quarn::Quaternion> : quarn::DebugTextFormatter {
    auto format(const quarn::Quaternion& value, fmt::format_context& context) const {
        return fmt::format_to(context.out(), "{}", quarn::debug_text(value, style));
    }
};
