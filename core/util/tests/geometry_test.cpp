// core/util/tests/geometry_test.cpp — points, vectors, angles and matrices.

#include "core/util/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

using V = std::array<double, 3>;
using M = std::array<double, 9>;
constexpr double pi = std::numbers::pi;

// The tolerance is absolute, so it suits values near one; all three components are compared even
// after a failure, and the index in the message tells which one is off.
void expectNear(const V& got, const V& want, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12) << what << " [" << i << "]";
}

TEST(Geometry, VectorArithmetic)
{
    const V a{1, 2, 3}, b{4, -5, 6};
    V out{};
    vyxutil_mathAddPoint(out.data(), a.data(), b.data());
    expectNear(out, {5, -3, 9}, "add");
    vyxutil_mathSubtractPoint(out.data(), a.data(), b.data());
    expectNear(out, {-3, 7, -3}, "subtract");
    // The last argument scales the second vector before it is added: 1 + 0.5 * 4 = 3, 2 - 2.5 =
    // -0.5, 3 + 3 = 6.
    vyxutil_mathProjectPoint(out.data(), a.data(), b.data(), 0.5);
    expectNear(out, {3, -0.5, 6}, "project");
    EXPECT_DOUBLE_EQ(vyxutil_mathDotProduct(a.data(), b.data()), 12);
    EXPECT_DOUBLE_EQ(vyxutil_mathVectorLength(V{3, 4, 12}.data()), 13);
    EXPECT_DOUBLE_EQ(vyxutil_mathDistance(a.data(), V{4, 6, 3}.data()), 5);

    // The cross product of x and y is z, also into one of its inputs.
    V x{1, 0, 0};
    const V y{0, 1, 0};
    // The output is also the first operand, so no component may be stored before the inputs are
    // read: with x[0] already overwritten by 0, the last component, 1 * 1 - 0 * 0, would come out
    // as 0.
    vyxutil_mathCrossProduct(x.data(), x.data(), y.data());
    expectNear(x, {0, 0, 1}, "cross in place");
    EXPECT_DOUBLE_EQ(vyxutil_mathMatrixDeterminant(V{1, 0, 0}.data(), y.data(), V{0, 0, 1}.data()), 1);

    // A vector of length 1e-8 has to stay as it is; dividing by its length would turn it into {1,
    // 0, 0}.
    V longOne{0, 3, 4}, tiny{1e-8, 0, 0};
    vyxutil_mathNormalizeVector(longOne.data());
    vyxutil_mathNormalizeVector(tiny.data());
    expectNear(longOne, {0, 0.6, 0.8}, "normalised");
    expectNear(tiny, {1e-8, 0, 0}, "too short to normalise");
    // The result is the unit vector from the second point towards the first; swapping the
    // arguments would flip its sign.
    vyxutil_mathComputeNormal(out.data(), V{2, 0, 0}.data(), V{0, 0, 0}.data());
    expectNear(out, {1, 0, 0}, "normal");
}

TEST(Geometry, PointTests)
{
    // The limit lies between 9e-6 and 2e-5, and offsets of opposite sign in two coordinates still
    // count as equal.
    EXPECT_EQ(vyxutil_mathPointsEqual(V{1, 1, 1}.data(), V{1 + 9e-6, 1, 1 - 9e-6}.data()), 1);
    EXPECT_EQ(vyxutil_mathPointsEqual(V{1, 1, 1}.data(), V{1, 1, 1 + 2e-5}.data()), 0);

    // The order of the points matters: seen from p1, the other two must lie in the same direction.
    // The first two cases use the same three points and differ only in which one is p1.
    struct Case {
        V p1, p2, p3;
        int colinear;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1},
        {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0},   // p1 between the others
        {{0, 0, 0}, {0, 0, 0}, {5, 1, 0}, 1},   // two equal points
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyxutil_mathPointsAreColinear(c.p1.data(), c.p2.data(), c.p3.data()), c.colinear)
            << c.p1[0] << "," << c.p2[0] << "," << c.p3[0];
}

TEST(Geometry, Angles)
{
    // The angle is that of the direction from p2 to p1, from 0 up to but not including 2 pi. Two
    // equal points have no direction and give 3 pi / 2, the same as straight down.
    struct Case {
        V p1, p2;
        double angle;
    } cases[] = {
        {{-1, -1, 0}, {0, 0, 0}, 5 * pi / 4}, {{0, -2, 0}, {0, 0, 0}, 3 * pi / 2},
        {{0, 0, 0}, {0, 0, 0}, 3 * pi / 2},   {{0, 2, 0}, {0, 0, 0}, pi / 2},
        {{2, 0, 0}, {0, 0, 0}, 0},            {{-2, 0, 0}, {0, 0, 0}, pi},
        {{1, 1, 0}, {0, 0, 0}, pi / 4},       {{-1, 1, 0}, {0, 0, 0}, 3 * pi / 4},
        {{1, -1, 0}, {0, 0, 0}, 7 * pi / 4},  {{3, 3, 0}, {2, 2, 0}, pi / 4},
    };
    for (const Case& c : cases) {
        // No expected angle is negative, so a call that writes nothing fails.
        double angle = -1;
        vyxutil_mathAngleFromPositiveXAxis(&angle, c.p1.data(), c.p2.data());
        EXPECT_NEAR(angle, c.angle, 1e-12) << c.p1[0] << "," << c.p1[1];
    }
    // 5 pi needs two full turns taken off, and 2 pi itself must become 0.
    struct Norm {
        double in, out;
    } norms[] = {{-pi / 2, 3 * pi / 2}, {2 * pi, 0}, {5 * pi, pi}, {1, 1}};
    for (const Norm& n : norms) {
        double a = n.in;
        vyxutil_mathNormalizeAngle(&a);
        EXPECT_NEAR(a, n.out, 1e-12) << n.in;
    }
}

TEST(Geometry, Matrices)
{
    M identity{};
    vyxutil_mathMatrixGetIdentity(identity.data());
    EXPECT_EQ(identity, (M{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    const M any{1, 2, 3, 4, 5, 6, 7, 8, 10};
    M out;
    out.fill(99);
    vyxutil_mathMatrixMultiply(out.data(), identity.data(), any.data());
    EXPECT_EQ(out, any);   // every element written
    M product = any;
    vyxutil_mathMatrixMultiply(product.data(), product.data(), any.data());
    EXPECT_EQ(product, (M{30, 36, 45, 66, 81, 102, 109, 134, 169}));

    M t = any;
    vyxutil_mathMatrixTranspose(t.data());
    EXPECT_EQ(t, (M{1, 4, 7, 2, 5, 8, 3, 6, 10}));

    M scaled = any;
    // Only the diagonal changes (1 * 2, 5 * 3, 10 * 0.5); this is not a product with a scaling
    // matrix, which would change whole rows or columns.
    vyxutil_mathMatrixScale(scaled.data(), 2, 3, 0.5);
    EXPECT_EQ(scaled, (M{2, 2, 3, 4, 15, 6, 7, 8, 5}));

    // Row vectors: angle 3 alone turns x towards y, angle 1 alone y towards z.
    V v{1, 0, 0};
    M rz = identity;
    vyxutil_mathMatrixRotateByAngles(rz.data(), 0, 0, pi / 2);
    vyxutil_mathMultiplyVectorByMatrix(v.data(), v.data(), rz.data());
    expectNear(v, {0, 1, 0}, "about z");
    M rx = identity;
    vyxutil_mathMatrixRotateByAngles(rx.data(), pi / 2, 0, 0);
    vyxutil_mathMultiplyVectorByMatrix(v.data(), v.data(), rx.data());
    expectNear(v, {0, 0, 1}, "about x");
    M r2 = identity;
    // The second angle also acts between x and y, but against the third: at pi / 2, m[0][1] is -1
    // here and +1 in rz.
    vyxutil_mathMatrixRotateByAngles(r2.data(), 0, pi / 2, 0);
    EXPECT_NEAR(r2[3], 1, 1e-12);   // m[1][0] = sin
    EXPECT_NEAR(r2[1], -1, 1e-12);  // m[0][1] = -sin

    // Points are packed three doubles each and transformed in place, so each must be read whole
    // before it is written.
    double points[6] = {1, 0, 0, 0, 2, 0};
    vyxutil_mathTransformPointArray(points, points, 2, rz.data());
    expectNear({points[0], points[1], points[2]}, {0, 1, 0}, "first point");
    expectNear({points[3], points[4], points[5]}, {-2, 0, 0}, "second point");
    double untouched[3] = {7, 7, 7};
    vyxutil_mathTransformPointArray(untouched, points, 0, rz.data());
    EXPECT_EQ(untouched[0], 7);
}

} // namespace
