// Matrix4x4::inverse against Imath's general 4 x 4 inverse.
#include "quarn-model/math.hpp"

#include <cmath>

#include <Imath/ImathMatrix.h>
#include <gtest/gtest.h>

namespace quarn {
namespace {

Imath::M44f to_imath(const Matrix4x4& a) {
    Imath::M44f out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[r][c] = a.at(r, c);
    }
    return out;
}

TEST(MatrixInverse, MatchesImathAndUndoesTheMatrix) {
    const Matrix4x4 cases[] = {
        Matrix4x4::identity(),
        // Rotation, scale and translation, as bones and the model matrix hold them.
        Matrix4x4::multiply(Quaternion{0.2f, -0.4f, 0.1f, 0.9f}.to_matrix(),
                            {{2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 3, 0, 10, -20, 5, 1}}),
        // A look-at view of the preview camera.
        {{0, 0.156f, 0.988f, 0, 0, 0.988f, -0.156f, 0, -1, 0, 0, 0, 0, 0, -100, 1}},
        // A perspective projection: no affine last column.
        {{1.2f, 0, 0, 0, 0, 1.57f, 0, 0, 0, 0, -1.00002f, -1, 0, 0, -0.2f, 0}},
        {{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3}},
    };
    for (const Matrix4x4& matrix : cases) {
        const Matrix4x4 inverse = matrix.inverse();
        const Imath::M44f expected = to_imath(matrix).gjInverse();
        const Matrix4x4 product = Matrix4x4::multiply(matrix, inverse);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(inverse.at(r, c), expected[r][c], 1e-4f * (1 + std::fabs(expected[r][c])));
                EXPECT_NEAR(product.at(r, c), r == c ? 1.0f : 0.0f, 1e-4f);
            }
        }
    }
}

TEST(MatrixInverse, SingularMatrixGivesNonFiniteValues) {
    // The view of the image mode has a zero third column.
    const Matrix4x4 singular{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 0, 1}};
    const Matrix4x4 inverse = singular.inverse();
    bool any_non_finite = false;
    for (float value : inverse.m) any_non_finite |= !std::isfinite(value);
    EXPECT_TRUE(any_non_finite);
}

}  // namespace
}  // namespace quarn
