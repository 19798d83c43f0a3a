/*
 * Checks the model math: how a quaternion becomes a matrix, the order in which Matrix4x4::multiply
 * composes, bounds-checked Vector3 indexing, and the text from debug_float and the fmt formatters.
 * The local helpers treat a point as a row vector multiplied by the matrix, with the translation
 * in row 3. Every expected value assumes that layout.
 */
#include "quarn-model/math.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Multiplies the row vector (x, y, z, 1) by m and keeps the first three results.
Vector3 transform_point(const Matrix4x4& m, Vector3 p) {
    Vector3 out;
    for (std::size_t c = 0; c < 3; ++c) {
        out[c] = p.x * m.at(0, c) + p.y * m.at(1, c) + p.z * m.at(2, c) + m.at(3, c);
    }
    return out;
}

// Starts from a default Matrix4x4, which the identity expectations below require to be the
// identity, and writes the offset into row 3.
Matrix4x4 translation(Vector3 t) {
    Matrix4x4 m;
    m.at(3, 0) = t.x;
    m.at(3, 1) = t.y;
    m.at(3, 2) = t.z;
    return m;
}

TEST(Math, QuaternionToMatrix) {
    // A zero quaternion yields the identity rather than a degenerate matrix, and so does a pure w
    // of any length, since the input is normalised.
    EXPECT_EQ((Quaternion{0, 0, 0, 0}.to_matrix()), Matrix4x4::identity());
    EXPECT_EQ((Quaternion{0, 0, 0, 2}.to_matrix()), Matrix4x4::identity());

    // Components are x, y, z, w: the sine and cosine of 45 degrees about Z, a 90 degree turn that
    // takes the X axis to Y.
    auto quarter_turn = Quaternion{0, 0, 0.7071068f, 0.7071068f}.to_matrix();
    auto image = transform_point(quarter_turn, {1, 0, 0});
    EXPECT_NEAR(image.x, 0.0f, 1e-6f);
    EXPECT_NEAR(image.y, 1.0f, 1e-6f);
    EXPECT_NEAR(image.z, 0.0f, 1e-6f);
    EXPECT_EQ(quarter_turn.at(3, 3), 1.0f);

    // Not normalised: the length does not matter.
    auto long_turn = Quaternion{0, 0, 3, 3}.to_matrix();
    for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(long_turn.m[i], quarter_turn.m[i], 1e-6f) << i;
}

TEST(Math, MultiplyAppliesSecondOperandFirst) {
    Matrix4x4 a;
    for (std::size_t i = 0; i < 16; ++i) a.m[i] = float(i) * 0.5f - 3.0f;
    EXPECT_EQ(Matrix4x4::multiply(a, Matrix4x4::identity()), a);
    EXPECT_EQ(Matrix4x4::multiply(Matrix4x4::identity(), a), a);
    EXPECT_EQ(Matrix4x4::multiply(translation({1, 2, 3}), translation({10, 20, 30})), translation({11, 22, 33}));

    // Rotate a quarter turn about Z, then move: (1, 0, 0) -> (0, 1, 0) -> (5, 1, 0).
    auto rotate_then_move = Matrix4x4::multiply(translation({5, 0, 0}), Quaternion{0, 0, 1, 1}.to_matrix());
    auto image = transform_point(rotate_then_move, {1, 0, 0});
    EXPECT_NEAR(image.x, 5.0f, 1e-6f);
    EXPECT_NEAR(image.y, 1.0f, 1e-6f);

    // Every element is computed, none assumed: the last column takes part too.
    Matrix4x4 b;
    b.at(0, 3) = 2.0f;
    b.at(3, 3) = 4.0f;
    auto product = Matrix4x4::multiply(translation({1, 2, 3}), b);
    EXPECT_EQ(product.at(0, 0), 1.0f + 2.0f * 1.0f);
    EXPECT_EQ(product.at(0, 3), 2.0f);
    EXPECT_EQ(product.at(3, 0), 4.0f * 1.0f);
}

TEST(Math, Vector3Index) {
    Vector3 v{1, 2, 3};
    v[1] = 7;
    EXPECT_EQ(v, (Vector3{1, 7, 3}));
    EXPECT_EQ(std::as_const(v)[2], 3.0f);
    EXPECT_DEATH(v[3], "Bad index into Vector3!");
}

TEST(Math, DebugFloat) {
    struct Case {
        float value;
        const char* text;
    };
    // Whole numbers keep a ".0". Below 1e-4, and from 1e16 upward, the text switches to exponent
    // form, as 0.00001 and 1e16 show against 0.0001 and 9.999999e15.
    for (auto [value, text] :
         {Case{1.0f, "1.0"}, Case{2.5f, "2.5"}, Case{-3.0f, "-3.0"}, Case{-0.0f, "-0.0"}, Case{0.0f, "0.0"},
          Case{0.00001f, "1e-5"}, Case{0.0001f, "0.0001"}, Case{100000.0f, "100000.0"}, Case{0.1f, "0.1"},
          Case{1.5e16f, "1.5e16"}, Case{1e16f, "1e16"}, Case{9.999999e15f, "9999999000000000.0"},
          Case{-1.25e-7f, "-1.25e-7"}, Case{123.456f, "123.456"}, Case{std::numeric_limits<float>::infinity(), "inf"},
          Case{-std::numeric_limits<float>::infinity(), "-inf"},
          Case{std::numeric_limits<float>::quiet_NaN(), "NaN"}}) {
        EXPECT_EQ(debug_float(value), text) << text;
    }
    EXPECT_EQ(debug_float(1.0f, 2), "1.00");
    EXPECT_EQ(debug_float(-0.0f, 1), "-0.0");
    EXPECT_EQ(debug_float(2.675f, 2), "2.67");  // the float lies just below 2.675
    // With an explicit digit count the fixed form is used, and zero digits drops the point; the
    // exact tie 0.5 rounds to even.
    EXPECT_EQ(debug_float(0.5f, 0), "0");
}

TEST(Math, DebugText) {
    Vector3 v{1, 2.5f, -3};
    EXPECT_EQ(fmt::format("{}", v), "Vector3 { x: 1.0, y: 2.5, z: -3.0 }");
    EXPECT_EQ(fmt::format("{:.2}", v), "Vector3 { x: 1.00, y: 2.50, z: -3.00 }");
    EXPECT_EQ(fmt::format("{}", Quaternion{}), "Quaternion { x: 0.0, y: 0.0, z: 0.0, w: 1.0 }");
    EXPECT_EQ(fmt::format("{:#}", Quaternion{0.5f, 0, 0, 1}),
              "Quaternion {\n    x: 0.5,\n    y: 0.0,\n    z: 0.0,\n    w: 1.0,\n}");
    EXPECT_EQ(fmt::format("{:#.1}", v), "Vector3 {\n    x: 1.0,\n    y: 2.5,\n    z: -3.0,\n}");
}

}  // namespace
}  // namespace quarn
