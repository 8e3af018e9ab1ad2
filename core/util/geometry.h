// core/util/geometry.h — 3-D points and vectors and 3x3 matrices.
//
// A point or vector is three consecutive doubles x, y, z; a matrix is nine
// doubles in row-major order. Vectors are row vectors: transforming v by M
// gives v·M, out[j] = v.x·m[0][j] + v.y·m[1][j] + v.z·m[2][j]. Angles are
// radians, counter-clockwise from the positive x axis. An output may be one
// of the inputs. Null arguments do nothing (results 0).
#pragma once

#include "platform/export.h"

// out = a + b; out = a - b; out = point + t·direction.
QAN_EXPORT_C void vyxutil_mathAddPoint(double* out, const double* a, const double* b);
QAN_EXPORT_C void vyxutil_mathSubtractPoint(double* out, const double* a, const double* b);
QAN_EXPORT_C void vyxutil_mathProjectPoint(double* out, const double* point, const double* direction, double t);
QAN_EXPORT_C double vyxutil_mathDotProduct(const double* a, const double* b);
QAN_EXPORT_C void vyxutil_mathCrossProduct(double* out, const double* a, const double* b);
// sqrt(|x² + y² + z²|).
QAN_EXPORT_C double vyxutil_mathVectorLength(const double* v);
QAN_EXPORT_C double vyxutil_mathDistance(const double* a, const double* b);
// Scales v to length 1 when it is longer than 1e-7; a shorter one stays.
QAN_EXPORT_C void vyxutil_mathNormalizeVector(double* v);
// out = a - b, normalised.
QAN_EXPORT_C void vyxutil_mathComputeNormal(double* out, const double* a, const double* b);
// 1 when every coordinate differs by less than 1e-5.
QAN_EXPORT_C int vyxutil_mathPointsEqual(const double* a, const double* b);
// 1 when two of the points coincide or p2 and p3 lie in the same direction
// from p1; 0 otherwise (also when p1 lies between p2 and p3).
QAN_EXPORT_C int vyxutil_mathPointsAreColinear(const double* p1, const double* p2, const double* p3);
// The angle of p1 - p2 in [0, 2π); a vertical or zero vector pointing down
// (or nowhere) gives 3π/2.
QAN_EXPORT_C void vyxutil_mathAngleFromPositiveXAxis(double* angle, const double* p1, const double* p2);
// Brings the angle into [0, 2π).
QAN_EXPORT_C void vyxutil_mathNormalizeAngle(double* angle);

QAN_EXPORT_C void vyxutil_mathMatrixGetIdentity(double* m);
// Multiplies the diagonal by sx, sy, sz.
QAN_EXPORT_C void vyxutil_mathMatrixScale(double* m, double sx, double sy, double sz);
// Writes the rotation elements of each non-zero angle (angle 3 about z, then
// angle 1 about x, then angle 2); other elements stay, so start from the identity.
QAN_EXPORT_C void vyxutil_mathMatrixRotateByAngles(double* m, double angle1, double angle2, double angle3);
// out = a·b.
QAN_EXPORT_C void vyxutil_mathMatrixMultiply(double* out, const double* a, const double* b);
QAN_EXPORT_C void vyxutil_mathMatrixTranspose(double* m);
// a·(b × c) for the three rows a, b, c.
QAN_EXPORT_C double vyxutil_mathMatrixDeterminant(const double* a, const double* b, const double* c);
// out = v·m.
QAN_EXPORT_C void vyxutil_mathMultiplyVectorByMatrix(double* out, const double* v, const double* m);
// out[i] = in[i]·m for count points (nothing for count ≤ 0).
QAN_EXPORT_C void vyxutil_mathTransformPointArray(double* out, const double* in, int count, const double* m);
