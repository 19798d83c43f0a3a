// The number forms and name helpers every text model writer shares.
#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quarn-model/euler_angles.hpp"
#include "quarn-model/export_names.hpp"
#include "quarn-model/text_numbers.hpp"

namespace quarn {
namespace {

// SixDecimals always prints six places; ShortestFloat prints the fewest digits that identify the
// float, never with an exponent. −0 keeps its sign in both forms, and so does −1e-9 after
// rounding. FLT_MAX in six-decimal form is its exact decimal value, while the shortest form pads
// with zeros instead of switching to an exponent.
TEST(TextNumbers, SixDecimalAndShortestForms) {
    struct Case {
        float value;
        const char* six;
        const char* shortest;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.5f, "0.500000", "0.5"},
        {12.0f, "12.000000", "12"},
        {1.0f, "1.000000", "1"},
        {-0.0f, "-0.000000", "-0"},
        {0.0f, "0.000000", "0"},
        {-1e-9f, "-0.000000", "-0.000000001"},
        {1e-7f, "0.000000", "0.0000001"},
        {1e6f, "1000000.000000", "1000000"},
        {0.1f, "0.100000", "0.1"},
        {-2.75f, "-2.750000", "-2.75"},
        {0.0078125f, "0.007812", "0.0078125"},  // an exact tie rounds to even
        {0.0234375f, "0.023438", "0.0234375"},
        {FLT_MAX, "340282346638528859811704183484516925440.000000", "340282350000000000000000000000000000000"},
        {std::numeric_limits<float>::denorm_min(), "0.000000", "0.000000000000000000000000000000000000000000001"},
        {std::nanf(""), "NaN", "NaN"},
        {inf, "inf", "inf"},
        {-inf, "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        // Each failure message prints the other form, so a failing case can be told apart from the
        // rest.
        EXPECT_EQ(fmt::format("{}", SixDecimals{c.value}), c.six) << c.shortest;
        EXPECT_EQ(fmt::format("{}", ShortestFloat{c.value}), c.shortest) << c.six;
    }
}

TEST(TextNumbers, ShortestFormReadsBackAsTheSameFloat) {
    for (float value : {0.3f, 1.0f / 3.0f, 123456.79f, 3.0e-5f, 7.0e12f, 0.1f + 0.2f}) {
        const auto text = fmt::format("{}", ShortestFloat{value});
        // strtof must give back the exact float, including for 0.1f + 0.2f; 7e12 must still print
        // without 'e'.
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
    }
}

TEST(ExportNames, EachHelperOverItsCases) {
    struct Case {
        std::string_view name;
        std::string_view identifier;
        std::string_view alphanumeric;
        std::string_view comment_safe;
    };
    // Ends are trimmed, including ideographic and no-break spaces. identifier_name keeps '#' and
    // 'é' and puts '_' before a leading digit. alphanumeric_name turns each of these into '_', so
    // the two bytes of 'é' become one '_'. comment_safe_name keeps spaces and dots but replaces
    // '#'.
    const Case cases[] = {
        {" 2nd bone ", "_2nd_bone", "2nd_bone", "2nd bone"},
        {"Switch", "_Switch", "Switch", "Switch"},
        {"DEFAULT", "_DEFAULT", "DEFAULT", "DEFAULT"},
        {"for", "for", "for", "for"},
        {"a:b", "a_b", "a_b", "a:b"},
        {"Body #2", "Body_#2", "Body__2", "Body _2"},
        {"Left Hand.001", "Left_Hand.001", "Left_Hand_001", "Left Hand.001"},
        {"caf\u00e9-1", "caf\u00e9-1", "caf_-1", "caf\u00e9-1"},
        {"\u3000line\nbreak\r\u00a0", "line_break", "line_break", "line_break"},
        {"", "", "", ""},
        {"end.", "end_", "end_", "end."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identifier_name(c.name), c.identifier) << c.name;
        EXPECT_EQ(alphanumeric_name(c.name), c.alphanumeric) << c.name;
        EXPECT_EQ(comment_safe_name(c.name), c.comment_safe) << c.name;
    }
    // Counts 0 and 1 both give "0"; any larger n gives "0:" followed by n − 1.
    EXPECT_EQ(index_range_text(0), "0");
    EXPECT_EQ(index_range_text(1), "0");
    EXPECT_EQ(index_range_text(2), "0:1");
    EXPECT_EQ(index_range_text(5), "0:4");
}

TEST(EulerAngles, DecomposesIntoXThenYThenZ) {
    const float h = 0.7071068f;
    struct Case {
        Quaternion rotation;
        const char* text;  // six-decimal radians
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, "0.000000 -0.000000 0.000000"},
        {{h, 0, 0, h}, "1.570796 -0.000000 0.000000"},
        {{0, h, 0, h}, "-0.000000 1.570796 0.000000"},  // X and Z line up: Z is 0
        {{0, 0, 0, 0}, "0.000000 -0.000000 0.000000"},
    };
    for (const auto& c : cases) {
        const Vector3 r = euler_angles(c.rotation);
        EXPECT_EQ(fmt::format("{} {} {}", SixDecimals{r.x}, SixDecimals{r.y}, SixDecimals{r.z}), c.text);
    }
    // Rebuilt as Rz·Ry·Rx, the angles give the quaternion's matrix back.
    for (const Quaternion q : {Quaternion{0.1f, 0.2f, 0.3f, 0.9f}, Quaternion{-0.5f, 0.5f, 0.5f, 0.5f},
                               Quaternion{0.3f, -0.7f, 0.1f, 0.2f}}) {
        const Vector3 r = euler_angles(q);
        // Builds the matrix of a rotation about one axis: axis 0 is X, 1 is Y and 2 is Z.
        auto axis = [](int i, float angle) {
            const float half = angle / 2;
            Quaternion a{0, 0, 0, std::cos(half)};
            (i == 0 ? a.x : i == 1 ? a.y : a.z) = std::sin(half);
            return a.to_matrix();
        };
        // Row vectors: X first, then Y, then Z.
        const Matrix4x4 rebuilt = Matrix4x4::multiply(axis(2, r.z), Matrix4x4::multiply(axis(1, r.y), axis(0, r.x)));
        const Matrix4x4 expected = q.to_matrix();
        // All 16 entries are compared, the translation row included, which must stay as in the
        // identity.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(rebuilt.m[i], expected.m[i], 1e-5f) << i;
    }
}

}  // namespace
}  // namespace quarn
