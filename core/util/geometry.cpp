// core/util/geometry.cpp — 3-D points and vectors and 3x3 matrices.

#include "core/util/geometry.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kNormalizeMin = 1e-7;     // shorter vectors are not scaled
constexpr double kSamePointTolerance = 1e-5;
constexpr double kCoincideLength = 1e-8;
constexpr double kSameDirection = 0.99999;
constexpr double kAxisTolerance = 1e-6;

struct Vec {
    double x, y, z;
};

Vec load(const double* p) { return {p[0], p[1], p[2]}; }

void store(double* out, const Vec& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

Vec minus(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Vec& v) { return std::sqrt(std::fabs(dot(v, v))); }

Vec normalized(Vec v)
{
    const double n = length(v);
    if (n > kNormalizeMin)
        v = {v.x / n, v.y / n, v.z / n};
    return v;
}

Vec cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec times(const Vec& v, const double* m)
{
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

} // namespace

void vyxutil_mathAddPoint(double* out, const double* a, const double* b)
{
    if (out && a && b)
        store(out, {a[0] + b[0], a[1] + b[1], a[2] + b[2]});
}

void vyxutil_mathSubtractPoint(double* out, const double* a, const double* b)
{
    if (out && a && b)
        store(out, minus(load(a), load(b)));
}

void vyxutil_mathProjectPoint(double* out, const double* point, const double* direction, double t)
{
    if (out && point && direction)
        store(out, {point[0] + t * direction[0], point[1] + t * direction[1], point[2] + t * direction[2]});
}

double vyxutil_mathDotProduct(const double* a, const double* b)
{
    return a && b ? dot(load(a), load(b)) : 0.0;
}

void vyxutil_mathCrossProduct(double* out, const double* a, const double* b)
{
    if (out && a && b)
        store(out, cross(load(a), load(b)));
}

double vyxutil_mathVectorLength(const double* v)
{
    return v ? length(load(v)) : 0.0;
}

double vyxutil_mathDistance(const double* a, const double* b)
{
    return a && b ? length(minus(load(a), load(b))) : 0.0;
}

void vyxutil_mathNormalizeVector(double* v)
{
    if (v)
        store(v, normalized(load(v)));
}

void vyxutil_mathComputeNormal(double* out, const double* a, const double* b)
{
    if (out && a && b)
        store(out, normalized(minus(load(a), load(b))));
}

int vyxutil_mathPointsEqual(const double* a, const double* b)
{
    if (!a || !b)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) < kSamePointTolerance))
            return 0;
    return 1;
}

int vyxutil_mathPointsAreColinear(const double* p1, const double* p2, const double* p3)
{
    if (!p1 || !p2 || !p3)
        return 0;
    const Vec a = load(p1), b = load(p2), c = load(p3);
    const Vec v1 = normalized(minus(b, a));
    const Vec v2 = normalized(minus(c, a));
    const Vec v3 = normalized(minus(c, b));
    if (length(v1) < kCoincideLength || length(v2) < kCoincideLength || length(v3) < kCoincideLength)
        return 1;
    return dot(v1, v2) > kSameDirection ? 1 : 0;
}

void vyxutil_mathAngleFromPositiveXAxis(double* angle, const double* p1, const double* p2)
{
    if (!angle || !p1 || !p2)
        return;
    const double dx = p1[0] - p2[0];
    const double dy = p1[1] - p2[1];
    constexpr double pi = std::numbers::pi;
    if (std::fabs(dx) < kAxisTolerance) {
        *angle = dy > 0 ? pi / 2 : 3 * pi / 2;
    } else if (std::fabs(dy) < kAxisTolerance) {
        *angle = dx > 0 ? 0.0 : pi;
    } else {
        const double a = std::atan(std::fabs(dy) / std::fabs(dx));
        if (dy > 0)
            *angle = dx > 0 ? a : pi - a;
        else
            *angle = dx < 0 ? a + pi : kTwoPi - a;
    }
}

void vyxutil_mathNormalizeAngle(double* angle)
{
    if (!angle)
        return;
    double a = std::fmod(*angle, kTwoPi);
    if (a < 0)
        a += kTwoPi;
    *angle = a;
}

void vyxutil_mathMatrixGetIdentity(double* m)
{
    if (!m)
        return;
    for (int i = 0; i < 9; ++i)
        m[i] = i % 4 == 0 ? 1.0 : 0.0;
}

void vyxutil_mathMatrixScale(double* m, double sx, double sy, double sz)
{
    if (!m)
        return;
    m[0] *= sx;
    m[4] *= sy;
    m[8] *= sz;
}

void vyxutil_mathMatrixRotateByAngles(double* m, double angle1, double angle2, double angle3)
{
    if (!m)
        return;
    // Element (row, column) is m[3 * row + column].
    if (angle3 != 0) {
        const double c = std::cos(angle3), s = std::sin(angle3);
        m[0] = c, m[4] = c, m[1] = s, m[3] = -s;
    }
    if (angle1 != 0) {
        const double c = std::cos(angle1), s = std::sin(angle1);
        m[4] = c, m[8] = c, m[5] = s, m[7] = -s;
    }
    if (angle2 != 0) {
        const double c = std::cos(angle2), s = std::sin(angle2);
        m[4] = c, m[0] = c, m[3] = s, m[1] = -s;
    }
}

void vyxutil_mathMatrixMultiply(double* out, const double* a, const double* b)
{
    if (!out || !a || !b)
        return;
    double product[9];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            product[3 * row + column] = a[3 * row] * b[column] + a[3 * row + 1] * b[3 + column] +
                                        a[3 * row + 2] * b[6 + column];
    for (int i = 0; i < 9; ++i)
        out[i] = product[i];
}

void vyxutil_mathMatrixTranspose(double* m)
{
    if (!m)
        return;
    for (int row = 0; row < 3; ++row)
        for (int column = row + 1; column < 3; ++column) {
            const double t = m[3 * row + column];
            m[3 * row + column] = m[3 * column + row];
            m[3 * column + row] = t;
        }
}

double vyxutil_mathMatrixDeterminant(const double* a, const double* b, const double* c)
{
    return a && b && c ? dot(load(a), cross(load(b), load(c))) : 0.0;
}

void vyxutil_mathMultiplyVectorByMatrix(double* out, const double* v, const double* m)
{
    if (out && v && m)
        store(out, times(load(v), m));
}

void vyxutil_mathTransformPointArray(double* out, const double* in, int count, const double* m)
{
    if (!out || !in || !m)
        return;
    for (int i = 0; i < count; ++i)
        store(out + 3 * i, times(load(in + 3 * i), m));
}
