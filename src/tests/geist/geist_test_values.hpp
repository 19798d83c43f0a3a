// Helpers of the geist tests: an emulator holding chosen variables, and value comparison within
// a tolerance with readable failure text.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "src/geist/geist_emulator.hpp"

namespace ombrel::geist_test {

using quarn::Quaternion;
using quarn::Vector3;

// One emulator slot to set up: its id and an initial value of any GeistValue kind.
struct Variable {
    std::uint32_t id;
    GeistValue value;
};

// Each variable gets its id as its name hash too, so keys can reach it.
inline GeistEmulator emulator_with(const std::vector<Variable>& variables) {
    GeistEmulator emulator;
    for (const Variable& variable : variables) {
        // The index is read before push_back, so it names the element about to be added. A
        // repeated id points both maps at the later copy.
        emulator.variable_by_id[variable.id] = emulator.variables.size();
        emulator.variable_by_hash[variable.id] = emulator.variables.size();
        emulator.variables.push_back({variable.value, variable.id, 0});
    }
    return emulator;
}

inline std::string text(const GeistValue& value) {
    struct Printer {
        std::string operator()(float v) const { return "Float " + quarn::debug_float(v); }
        std::string operator()(const Vector3& v) const { return quarn::debug_text(v); }
        std::string operator()(const GeistAngle& v) const {
            return "Angle(" + quarn::debug_float(v.first) + ", " + quarn::debug_float(v.second) + ")";
        }
        std::string operator()(const Quaternion& v) const { return quarn::debug_text(v); }
    };
    return std::visit(Printer{}, value);
}

inline std::vector<float> floats(const GeistValue& value) {
    struct Words {
        std::vector<float> operator()(float v) const { return {v}; }
        std::vector<float> operator()(const Vector3& v) const { return {v.x, v.y, v.z}; }
        std::vector<float> operator()(const GeistAngle& v) const { return {v.first, v.second}; }
        // Quaternions flatten as x, y, z, w, so near compares component by component and treats q
        // and −q as different.
        std::vector<float> operator()(const Quaternion& v) const { return {v.x, v.y, v.z, v.w}; }
    };
    return std::visit(Words{}, value);
}

// Same kind and every component within the tolerance.
inline testing::AssertionResult near(const GeistValue& actual, const GeistValue& expected, float tolerance = 1e-6f) {
    auto a = floats(actual), e = floats(expected);
    // With different kinds the loop never runs, so vectors of different lengths are never indexed
    // together.
    bool equal = actual.index() == expected.index();
    for (std::size_t i = 0; equal && i < a.size(); ++i) equal = std::fabs(a[i] - e[i]) <= tolerance;
    if (equal) return testing::AssertionSuccess();
    return testing::AssertionFailure() << text(actual) << " is not " << text(expected);
}

inline bool finite(const GeistValue& value) {
    for (float c : floats(value)) {
        // Any NaN or infinite component makes the whole value non-finite.
        if (!std::isfinite(c)) return false;
    }
    return true;
}

}  // namespace ombrel::geist_test
