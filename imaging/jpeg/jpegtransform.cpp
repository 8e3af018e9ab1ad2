// imaging/jpeg/jpegtransform.cpp — the inverse stage (decoded coefficient
// blocks to pels, reduced by the decode scale, subsampled chroma replicated,
// palette indices in palette mode) and the forward stage (pels to quantised
// coefficient blocks).

#include "imaging/jpeg/jpegtransform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#include <immintrin.h>
#endif

// The transforms are cloned for AVX2 and chosen when the library loads. A
// build instrumented for fuzzing runs that choice before its run time is
// ready and crashes while loading, so there the plain form alone is built.
#if defined(__has_feature)
#if __has_feature(coverage_sanitizer) || __has_feature(address_sanitizer)
#define QAN_JPEG_CLONES
#endif
#endif
#ifndef QAN_JPEG_CLONES
#define QAN_JPEG_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

namespace vexajpg {

void freeDctControl(DCT_CNTRL* dct)
{
    delete dct;
}

// ---- Inverse transforms ------------------------------------------------------

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr std::int64_t fix(double x)
{
    return static_cast<std::int64_t>(x * (1 << kConstBits) + 0.5);
}

inline std::int64_t descale(std::int64_t x, int n)
{
    return (x + (std::int64_t{1} << (n - 1))) >> n;
}

// One 8-point inverse DCT (scaled by the square root of 8), the even and odd
// halves of the Loeffler-Ligtenberg-Moschytz factorisation.
inline void idct8Points(std::int64_t i0, std::int64_t i1, std::int64_t i2, std::int64_t i3, std::int64_t i4,
                        std::int64_t i5, std::int64_t i6, std::int64_t i7, std::int64_t out[8])
{
    std::int64_t z1 = (i2 + i6) * fix(0.541196100);
    const std::int64_t tmp2 = z1 - i6 * fix(1.847759065);
    const std::int64_t tmp3 = z1 + i2 * fix(0.765366865);
    const std::int64_t tmp0 = (i0 + i4) << kConstBits;
    const std::int64_t tmp1 = (i0 - i4) << kConstBits;
    const std::int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    const std::int64_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    std::int64_t t0 = i7, t1 = i5, t2 = i3, t3 = i1;
    z1 = t0 + t3;
    std::int64_t z2 = t1 + t2, z3 = t0 + t2, z4 = t1 + t3;
    const std::int64_t z5 = (z3 + z4) * fix(1.175875602);
    t0 *= fix(0.298631336);
    t1 *= fix(2.053119869);
    t2 *= fix(3.072711026);
    t3 *= fix(1.501321110);
    z1 *= -fix(0.899976223);
    z2 *= -fix(2.562915447);
    z3 = z3 * -fix(1.961570560) + z5;
    z4 = z4 * -fix(0.390180644) + z5;
    t0 += z1 + z3;
    t1 += z2 + z4;
    t2 += z2 + z3;
    t3 += z1 + z4;
    out[0] = tmp10 + t3;
    out[7] = tmp10 - t3;
    out[1] = tmp11 + t2;
    out[6] = tmp11 - t2;
    out[2] = tmp12 + t1;
    out[5] = tmp12 - t1;
    out[3] = tmp13 + t0;
    out[4] = tmp13 - t0;
}

// The 8-bit samples' transform in 32-bit arithmetic, eight columns (then
// eight rows) at a time so that the compiler keeps them in vector
// registers. Valid streams never leave 32 bits; the sums wrap rather than
// overflow for hostile ones, whose samples are then wrong but limited.
using Wrap = std::uint32_t;

constexpr Wrap wfix(double x)
{
    return static_cast<Wrap>(static_cast<std::int32_t>(x * (1 << kConstBits) + 0.5));
}

inline std::int32_t signedOf(Wrap v)
{
    return static_cast<std::int32_t>(v);
}

// The butterflies of one pass over eight lanes: lane l of the inputs is
// s[8 * k + l] for k = 0..7; the even and odd halves come out per lane.
struct Halves {
    Wrap tmp10[8], tmp11[8], tmp12[8], tmp13[8], t0[8], t1[8], t2[8], t3[8];
};

inline void inversePass(const Wrap* s, Halves& h)
{
    for (int c = 0; c < 8; ++c) {
        const Wrap i0 = s[c], i1 = s[8 + c], i2 = s[16 + c], i3 = s[24 + c], i4 = s[32 + c], i5 = s[40 + c],
                   i6 = s[48 + c], i7 = s[56 + c];
        const Wrap z1 = (i2 + i6) * wfix(0.541196100);
        const Wrap e2 = z1 - i6 * wfix(1.847759065);
        const Wrap e3 = z1 + i2 * wfix(0.765366865);
        const Wrap e0 = (i0 + i4) << kConstBits;
        const Wrap e1 = (i0 - i4) << kConstBits;
        h.tmp10[c] = e0 + e3;
        h.tmp13[c] = e0 - e3;
        h.tmp11[c] = e1 + e2;
        h.tmp12[c] = e1 - e2;
        const Wrap o1 = i7 + i1, o2 = i5 + i3, o3 = i7 + i3, o4 = i5 + i1;
        const Wrap z5 = (o3 + o4) * wfix(1.175875602);
        const Wrap zz1 = o1 * (0u - wfix(0.899976223));
        const Wrap zz2 = o2 * (0u - wfix(2.562915447));
        const Wrap zz3 = o3 * (0u - wfix(1.961570560)) + z5;
        const Wrap zz4 = o4 * (0u - wfix(0.390180644)) + z5;
        h.t0[c] = i7 * wfix(0.298631336) + zz1 + zz3;
        h.t1[c] = i5 * wfix(2.053119869) + zz2 + zz4;
        h.t2[c] = i3 * wfix(3.072711026) + zz2 + zz3;
        h.t3[c] = i1 * wfix(1.501321110) + zz1 + zz4;
    }
}

QAN_JPEG_CLONES
void inverse8Narrow(const std::int32_t* in, int* out)
{
    Wrap columns[64];
    for (int i = 0; i < 64; ++i)
        columns[i] = static_cast<Wrap>(in[i]);
    Halves h;
    inversePass(columns, h);   // each lane one column
    constexpr int shift1 = kConstBits - kPass1Bits;
    constexpr Wrap round1 = Wrap{1} << (shift1 - 1);
    auto narrow = [](Wrap v) { return static_cast<Wrap>(signedOf(v + round1) >> shift1); };
    // The rows' inputs, transposed so that each lane is one row again.
    Wrap rows[64];
    for (int c = 0; c < 8; ++c) {
        rows[8 * 0 + c] = narrow(h.tmp10[c] + h.t3[c]);
        rows[8 * 7 + c] = narrow(h.tmp10[c] - h.t3[c]);
        rows[8 * 1 + c] = narrow(h.tmp11[c] + h.t2[c]);
        rows[8 * 6 + c] = narrow(h.tmp11[c] - h.t2[c]);
        rows[8 * 2 + c] = narrow(h.tmp12[c] + h.t1[c]);
        rows[8 * 5 + c] = narrow(h.tmp12[c] - h.t1[c]);
        rows[8 * 3 + c] = narrow(h.tmp13[c] + h.t0[c]);
        rows[8 * 4 + c] = narrow(h.tmp13[c] - h.t0[c]);
    }
    Wrap transposed[64];
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            transposed[8 * r + k] = rows[8 * k + r];
    inversePass(transposed, h);
    constexpr int shift2 = kConstBits + kPass1Bits + 3;
    constexpr Wrap round2 = (Wrap{1} << (shift2 - 1)) + (Wrap{128} << shift2);   // with the level shift
    auto limit = [](Wrap v) { return std::clamp(signedOf(v + round2) >> shift2, 0, 255); };
    for (int r = 0; r < 8; ++r) {
        int* o = out + 8 * r;
        o[0] = limit(h.tmp10[r] + h.t3[r]);
        o[7] = limit(h.tmp10[r] - h.t3[r]);
        o[1] = limit(h.tmp11[r] + h.t2[r]);
        o[6] = limit(h.tmp11[r] - h.t2[r]);
        o[2] = limit(h.tmp12[r] + h.t1[r]);
        o[5] = limit(h.tmp12[r] - h.t1[r]);
        o[3] = limit(h.tmp13[r] + h.t0[r]);
        o[4] = limit(h.tmp13[r] - h.t0[r]);
    }
}

#if defined(__SSE2__)
// The same transform in 16-bit lanes, a block row of eight samples to a
// register. Every product and sum is still taken in 32 bits (pairs of
// 16-bit inputs multiplied and added at once), so the results are those of
// inverse8Narrow bit for bit as long as the inputs and the first pass's
// narrowed results fit in 16 bits; false when they do not, and the 32-bit
// transform is then run instead.
constexpr std::int32_t lane(double x)
{
    return static_cast<std::int32_t>(fix(x));
}

// The odd half written out per input: t0..t3 as sums of i1, i3, i5, i7.
constexpr std::int32_t kA = lane(1.175875602), kB = lane(1.961570560), kC = lane(0.390180644),
                       kD = lane(0.899976223), kE = lane(2.562915447);
constexpr std::int32_t kOdd[4][4] = {
    {kA - kD, kA - kB, kA, lane(0.298631336) - kD - kB + kA},   // t0
    {kA - kC, kA - kE, lane(2.053119869) - kE - kC + kA, kA},   // t1
    {kA, lane(3.072711026) - kE - kB + kA, kA - kE, kA - kB},   // t2
    {lane(1.501321110) - kD - kC + kA, kA, kA - kC, kA - kD},   // t3
};
constexpr std::int32_t kEven[4][2] = {
    {1 << kConstBits, 1 << kConstBits},                                   // e0: i0, i4
    {1 << kConstBits, -(1 << kConstBits)},                                // e1
    {lane(0.541196100) + lane(0.765366865), lane(0.541196100)},           // e3: i2, i6
    {lane(0.541196100), lane(0.541196100) - lane(1.847759065)},           // e2
};
constexpr bool fitsLane(std::int32_t v)
{
    return v >= -32768 && v <= 32767;
}
static_assert(fitsLane(kOdd[0][3]) && fitsLane(kOdd[1][1]) && fitsLane(kOdd[2][1]) && fitsLane(kOdd[3][0]) &&
              fitsLane(kEven[2][0]) && fitsLane(kEven[3][1]));

inline __m128i pairOf(std::int32_t a, std::int32_t b)
{
    return _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(a & 0xFFFF) |
                                           static_cast<std::uint32_t>(b) << 16));
}

// One pass over four lanes of 32-bit results, from the inputs interleaved in
// pairs (i0 i4, i2 i6, i1 i3, i5 i7); out[k] = (output k + round) >> shift.
// With upperZero the inputs i4..i7 are known to be zero (p57 is not read):
// the products they would add are left out, which changes no sum.
template <int shift, bool upperZero>
[[gnu::always_inline]] inline void passHalf(__m128i p04, __m128i p26, __m128i p13, __m128i p57, __m128i round,
                                            __m128i out[8])
{
    const __m128i e0 = _mm_madd_epi16(p04, pairOf(kEven[0][0], kEven[0][1]));
    const __m128i e1 = upperZero ? e0 : _mm_madd_epi16(p04, pairOf(kEven[1][0], kEven[1][1]));
    const __m128i e3 = _mm_madd_epi16(p26, pairOf(kEven[2][0], kEven[2][1]));
    const __m128i e2 = _mm_madd_epi16(p26, pairOf(kEven[3][0], kEven[3][1]));
    const __m128i tmp10 = _mm_add_epi32(_mm_add_epi32(e0, e3), round);
    const __m128i tmp13 = _mm_add_epi32(_mm_sub_epi32(e0, e3), round);
    const __m128i tmp11 = _mm_add_epi32(_mm_add_epi32(e1, e2), round);
    const __m128i tmp12 = _mm_add_epi32(_mm_sub_epi32(e1, e2), round);
    __m128i t[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        t[j] = _mm_madd_epi16(p13, pairOf(kOdd[j][0], kOdd[j][1]));
        if (!upperZero)
            t[j] = _mm_add_epi32(t[j], _mm_madd_epi16(p57, pairOf(kOdd[j][2], kOdd[j][3])));
    }
    out[0] = _mm_srai_epi32(_mm_add_epi32(tmp10, t[3]), shift);
    out[7] = _mm_srai_epi32(_mm_sub_epi32(tmp10, t[3]), shift);
    out[1] = _mm_srai_epi32(_mm_add_epi32(tmp11, t[2]), shift);
    out[6] = _mm_srai_epi32(_mm_sub_epi32(tmp11, t[2]), shift);
    out[2] = _mm_srai_epi32(_mm_add_epi32(tmp12, t[1]), shift);
    out[5] = _mm_srai_epi32(_mm_sub_epi32(tmp12, t[1]), shift);
    out[3] = _mm_srai_epi32(_mm_add_epi32(tmp13, t[0]), shift);
    out[4] = _mm_srai_epi32(_mm_sub_epi32(tmp13, t[0]), shift);
}

// One pass over eight lanes: v[k] holds input k of each lane; out[k] the
// results packed to 16 bits (saturated). With range: false when a result
// needed saturating. With upperZero v[4..7] are zero; with lowerLanes the
// lanes 4..7 of every v are zero and the round is below 1 << shift, so that
// their results are zero and are not computed.
template <int shift, bool range, bool upperZero = false, bool lowerLanes = false>
[[gnu::always_inline]] inline bool pass16(const __m128i v[8], __m128i round, __m128i out[8])
{
    __m128i lo[8], hi[8];
    const __m128i zero = _mm_setzero_si128();
    passHalf<shift, upperZero>(_mm_unpacklo_epi16(v[0], upperZero ? zero : v[4]),
                               _mm_unpacklo_epi16(v[2], upperZero ? zero : v[6]), _mm_unpacklo_epi16(v[1], v[3]),
                               upperZero ? zero : _mm_unpacklo_epi16(v[5], v[7]), round, lo);
    if (lowerLanes) {
        for (__m128i& h : hi)
            h = zero;
    } else {
        passHalf<shift, upperZero>(_mm_unpackhi_epi16(v[0], upperZero ? zero : v[4]),
                                   _mm_unpackhi_epi16(v[2], upperZero ? zero : v[6]), _mm_unpackhi_epi16(v[1], v[3]),
                                   upperZero ? zero : _mm_unpackhi_epi16(v[5], v[7]), round, hi);
    }
    __m128i outside = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(0x8000);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        if (range)   // within 16 bits exactly when v + 0x8000 has no bit above 15
            outside = _mm_or_si128(outside, lowerLanes ? _mm_add_epi32(lo[k], bias)
                                                       : _mm_or_si128(_mm_add_epi32(lo[k], bias), _mm_add_epi32(hi[k], bias)));
        out[k] = _mm_packs_epi32(lo[k], hi[k]);
    }
    return !range || _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(outside, 16), _mm_setzero_si128())) == 0xFFFF;
}

inline void transpose16(__m128i r[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// The first ten zig-zag positions all lie in the first four rows and columns.
constexpr int kQuarterCount = 10;

// Both passes of a block whose coefficients beyond the fourth row (rowsZero)
// or beyond the fourth column (columnsZero) are zero: the products of those
// zeros are left out, so the samples are those of the whole transform.
template <class Sample, bool rowsZero, bool columnsZero>
[[gnu::always_inline]] inline bool inverseLanes16(__m128i v[8], Sample* out, std::size_t stride)
{
    __m128i rows[8];
    constexpr int shift1 = kConstBits - kPass1Bits;
    // each lane one column; columns 4..7 give zeros (the round is below 1 << shift1)
    if (!pass16<shift1, true, rowsZero, columnsZero>(v, _mm_set1_epi32(1 << (shift1 - 1)), rows))
        return false;
    transpose16(rows);   // each lane one row; with columnsZero rows[4..7] are zero
    constexpr int shift2 = kConstBits + kPass1Bits + 3;
    const auto round2 = static_cast<std::int32_t>((Wrap{1} << (shift2 - 1)) + (Wrap{128} << shift2));
    pass16<shift2, false, columnsZero>(rows, _mm_set1_epi32(round2), v);
    // Saturating to 16 bits keeps the order, so limiting after it is the
    // same (packing to bytes limits to 0..255 itself).
    if constexpr (!std::is_same_v<Sample, std::uint8_t>)
        for (int k = 0; k < 8; ++k)
            v[k] = _mm_min_epi16(_mm_max_epi16(v[k], _mm_setzero_si128()), _mm_set1_epi16(255));
    transpose16(v);
    if constexpr (std::is_same_v<Sample, std::uint8_t>) {
        for (int r = 0; r < 8; r += 2) {
            const __m128i two = _mm_packus_epi16(v[r], v[r + 1]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride * r), two);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride * (r + 1)), _mm_unpackhi_epi64(two, two));
        }
    } else {
        for (int r = 0; r < 8; ++r) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + stride * r), _mm_unpacklo_epi16(v[r], _mm_setzero_si128()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + stride * r + 4), _mm_unpackhi_epi16(v[r], _mm_setzero_si128()));
        }
    }
    return true;
}

// Stores int samples, or bytes (Sample std::uint8_t), of the dequantised
// block natural, whose coefficients past the first count in zig-zag order
// are zero. About half the blocks of a photograph at quality 85 (most of
// its chroma) end within the first ten, and the transform then leaves out
// what the zeros of the other three quarters would add.
template <class Sample>
bool inverse8Lanes16(const std::int16_t* natural, Sample* out, std::size_t stride, int count)
{
    __m128i v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + 8 * k));
    if (count <= kQuarterCount)
        return inverseLanes16<Sample, true, true>(v, out, stride);
    return inverseLanes16<Sample, false, false>(v, out, stride);
}
#endif

// Full-size inverse DCT of a dequantised block (natural order) into 8 x 8
// samples, level-shifted and limited to 0..maxSample.
void inverse8(const std::int64_t* in, int* out, int levelShift, int maxSample)
{
    std::int64_t ws[64];
    for (int col = 0; col < 8; ++col) {
        const std::int64_t* s = in + col;
        if ((s[8] | s[16] | s[24] | s[32] | s[40] | s[48] | s[56]) == 0) {
            const std::int64_t dc = s[0] << kPass1Bits;
            for (int k = 0; k < 8; ++k)
                ws[8 * k + col] = dc;
            continue;
        }
        std::int64_t o[8];
        idct8Points(s[0], s[8], s[16], s[24], s[32], s[40], s[48], s[56], o);
        for (int k = 0; k < 8; ++k)
            ws[8 * k + col] = descale(o[k], kConstBits - kPass1Bits);
    }
    for (int r = 0; r < 8; ++r) {
        const std::int64_t* s = ws + 8 * r;
        std::int64_t o[8];
        idct8Points(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], o);
        for (int k = 0; k < 8; ++k) {
            const std::int64_t v = descale(o[k], kConstBits + kPass1Bits + 3) + levelShift;
            out[8 * r + k] = static_cast<int>(std::clamp<std::int64_t>(v, 0, maxSample));
        }
    }
}

// Reduced inverse DCTs: the block's d x d samples, each the mean of the full
// block's samples over the area it stands for (partly covered samples
// weighed by their share).
struct ReducedBasis {
    std::int64_t a[8][8][8];   // [d - 1][sample][frequency], 14 fraction bits
    ReducedBasis()
    {
        const double pi = std::acos(-1.0);
        for (int d = 1; d <= 8; ++d)
            for (int i = 0; i < d; ++i) {
                const double from = i * 8.0 / d, to = (i + 1) * 8.0 / d;
                for (int u = 0; u < 8; ++u) {
                    const double c = u == 0 ? std::sqrt(0.5) : 1.0;
                    double sum = 0;
                    for (int x = 0; x < 8; ++x) {
                        const double share = std::max(0.0, std::min<double>(to, x + 1) - std::max<double>(from, x));
                        sum += share * 0.5 * c * std::cos((2 * x + 1) * u * pi / 16);
                    }
                    a[d - 1][i][u] = std::llround(sum / (to - from) * 16384.0);
                }
            }
    }
};

const ReducedBasis& reducedBasis()
{
    static const ReducedBasis basis;
    return basis;
}

void inverseReduced(const std::int64_t* in, int d, int* out, int levelShift, int maxSample)
{
    const auto& a = reducedBasis().a[d - 1];
    std::int64_t r[8][8];   // [v][x]
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < d; ++x) {
            std::int64_t sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += a[x][u] * in[8 * v + u];
            r[v][x] = sum;
        }
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) {
            std::int64_t sum = 0;
            for (int v = 0; v < 8; ++v)
                sum += a[y][v] * r[v][x];
            const std::int64_t value = descale(sum, 28) + levelShift;
            out[d * y + x] = static_cast<int>(std::clamp<std::int64_t>(value, 0, maxSample));
        }
}

} // namespace

void inverseTransform32(const std::int16_t* zigzag, int count, const std::uint16_t* quant, int* out)
{
    std::int32_t narrow[64] = {};
    for (int z = 0; z < std::clamp(count, 0, 64); ++z)
        narrow[kZigzagToNatural[z]] = std::int32_t{zigzag[z]} * quant[z];
    inverse8Narrow(narrow, out);
}

void inverseTransform(const std::int16_t* zigzag, int count, const std::uint16_t* quant, int scale, int precision,
                      int* out)
{
    inverseTransform(zigzag, count, quant, scale, precision, out, static_cast<std::size_t>(scale));
}

void inverseTransform(const std::int16_t* zigzag, int count, const std::uint16_t* quant, int scale, int precision,
                      int* out, std::size_t stride)
{
    const int levelShift = 1 << (precision - 1);
    const int maxSample = (1 << precision) - 1;
    const int n = std::clamp(count, 0, 64);
    if (n <= 1) {   // a constant block
        const std::int64_t dc = n == 1 ? std::int64_t{zigzag[0]} * quant[0] : 0;
        const int value = static_cast<int>(std::clamp<std::int64_t>(descale(dc, 3) + levelShift, 0, maxSample));
        for (int y = 0; y < scale; ++y)
            std::fill_n(out + stride * static_cast<std::size_t>(y), scale, value);
        return;
    }
    int samples[64];
    if (scale == 8 && precision <= 8) {
#if defined(__SSE2__)
        alignas(16) std::int16_t lanes[64];
        // Eight stores of a zero the compiler cannot see through: it would
        // make them one string store, which starts too slowly for 128 bytes.
        __m128i zero = _mm_setzero_si128();
        asm("" : "+x"(zero));
        for (int k = 0; k < 64; k += 8)
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes + k), zero);
        std::uint32_t outside = 0;
        for (int z = 0; z < n; ++z) {
            const std::int32_t v = std::int32_t{zigzag[z]} * quant[z];
            outside |= static_cast<std::uint32_t>(v + 0x8000);
            lanes[kZigzagToNatural[z]] = static_cast<std::int16_t>(v);
        }
        if ((outside >> 16) == 0 && inverse8Lanes16(lanes, out, stride, n))
            return;
#endif
        inverseTransform32(zigzag, n, quant, samples);
    } else {
        std::int64_t natural[64] = {};
        for (int z = 0; z < n; ++z)
            natural[kZigzagToNatural[z]] = std::int64_t{zigzag[z]} * quant[z];
        if (scale == 8)
            inverse8(natural, samples, levelShift, maxSample);
        else
            inverseReduced(natural, scale, samples, levelShift, maxSample);
    }
    for (int y = 0; y < scale; ++y)
        std::copy_n(samples + y * scale, scale, out + stride * static_cast<std::size_t>(y));
}

#if defined(__SSE2__)
namespace {

// Natural-order coefficients times their steps into lanes; false when a
// product does not fit 16 bits (its high half is not its low half's sign)
// or a step is 2^15 or more.
[[gnu::always_inline]] inline bool dequantiseNatural(const __m128i natural[8], const std::uint16_t* quantNatural,
                                                     std::int16_t* lanes)
{
    __m128i fits = _mm_set1_epi16(-1), steps = _mm_setzero_si128();
    for (int k = 0; k < 8; ++k) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quantNatural + 8 * k));
        const __m128i lo = _mm_mullo_epi16(natural[k], q);
        fits = _mm_and_si128(fits, _mm_cmpeq_epi16(_mm_mulhi_epi16(natural[k], q), _mm_srai_epi16(lo, 15)));
        steps = _mm_or_si128(steps, q);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8 * k), lo);
    }
    return _mm_movemask_epi8(fits) == 0xFFFF && _mm_movemask_epi8(_mm_srai_epi16(steps, 15)) == 0;
}

} // namespace
#endif

#if defined(__x86_64__)
namespace {

// A block's 64 16-bit values moved between zig-zag and natural order in
// registers: output vector r is the union of byte shuffles of the input
// vectors that hold its lanes.
struct Reorder {
    std::uint8_t pick[8][8][16];   // [output vector][input vector]: source bytes, 0x80 none
    std::uint8_t from[8];          // input vectors each output vector takes lanes of
};

constexpr Reorder makeReorder(bool toNatural)
{
    Reorder t{};
    for (auto& byOutput : t.pick)
        for (auto& byInput : byOutput)
            for (auto& b : byInput)
                b = 0x80;
    for (int o = 0; o < 64; ++o) {
        int source = 0;   // the input position output o takes
        if (toNatural) {
            for (int z = 0; z < 64; ++z)
                if (kZigzagToNatural[z] == o)
                    source = z;
        } else {
            source = kZigzagToNatural[o];
        }
        const int r = o / 8, j = source / 8;
        t.pick[r][j][2 * (o % 8)] = static_cast<std::uint8_t>(2 * (source % 8));
        t.pick[r][j][2 * (o % 8) + 1] = static_cast<std::uint8_t>(2 * (source % 8) + 1);
        t.from[r] = static_cast<std::uint8_t>(t.from[r] | 1 << j);
    }
    return t;
}

alignas(16) constexpr Reorder kToNatural = makeReorder(true);
alignas(16) constexpr Reorder kToZigzag = makeReorder(false);

// With inputs below 8, the input vectors from that one on are zero and are
// not read.
template <int inputs = 8>
[[gnu::target("ssse3")]] inline void reorder(const Reorder& t, const __m128i in[8], __m128i out[8])
{
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        __m128i v = _mm_setzero_si128();
#pragma GCC unroll 8
        for (int j = 0; j < inputs; ++j)
            if (t.from[r] >> j & 1)
                v = _mm_or_si128(v, _mm_shuffle_epi8(in[j], _mm_load_si128(reinterpret_cast<const __m128i*>(t.pick[r][j]))));
        out[r] = v;
    }
}

// inverseTransform8 with the block's 64 values readable: the first count
// taken, moved to natural order and dequantised in registers. False when
// the 16-bit lanes do not hold the block (nothing written then).
template <class Sample>
[[gnu::target("ssse3")]] bool inverseWhole8(const std::int16_t* zigzag, int count, const std::uint16_t* quantNatural,
                                           Sample* out, std::size_t stride)
{
    __m128i in[8], natural[8];
    const __m128i kept = _mm_set1_epi16(static_cast<std::int16_t>(count));
    for (int j = 0; j < 8; ++j) {
        const __m128i at = _mm_add_epi16(_mm_set1_epi16(static_cast<std::int16_t>(8 * j)),
                                         _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        in[j] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zigzag + 8 * j)), _mm_cmpgt_epi16(kept, at));
    }
    // Most blocks end early: their shuffles leave out the vectors past the count.
    if (count <= 16)
        reorder<2>(kToNatural, in, natural);
    else if (count <= 32)
        reorder<4>(kToNatural, in, natural);
    else
        reorder(kToNatural, in, natural);
    alignas(16) std::int16_t lanes[64];
    return dequantiseNatural(natural, quantNatural, lanes) && inverse8Lanes16(lanes, out, stride, count);
}

} // namespace
#endif

namespace {

// The transform of a block that no 16-bit lanes hold, into out.
void inverseOutsideLanes(const std::int16_t* zigzag, int count, const std::uint16_t* quant, int* out,
                         std::size_t stride)
{
    inverseTransform(zigzag, count, quant, 8, 8, out, stride);
}

void inverseOutsideLanes(const std::int16_t* zigzag, int count, const std::uint16_t* quant, std::uint8_t* out,
                         std::size_t stride)
{
    if (count <= 1) {   // a constant block, as inverseTransform makes it
        const std::int64_t dc = count == 1 ? std::int64_t{zigzag[0]} * quant[0] : 0;
        const auto value = static_cast<std::uint8_t>(std::clamp<std::int64_t>(descale(dc, 3) + 128, 0, 255));
        for (int y = 0; y < 8; ++y)
            std::memset(out + stride * static_cast<std::size_t>(y), value, 8);
        return;
    }
    int samples[64];   // 0..255
    inverseTransform(zigzag, count, quant, 8, 8, samples, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(samples[8 * y + x]);
}

template <class Sample>
void inverse8Into(const std::int16_t* zigzag, int count, const std::uint16_t* quant, const std::uint16_t* quantNatural,
                  Sample* out, std::size_t stride, bool readWhole)
{
#if defined(__SSE2__)
    const int n = std::clamp(count, 0, 64);
#if defined(__x86_64__)
    const bool whole = n > 1 && readWhole && haveSsse3();
    if (whole && inverseWhole8(zigzag, n, quantNatural, out, stride))
        return;
#else
    const bool whole = false;
#endif
    if (n > 1 && !whole) {
        alignas(16) std::int16_t lanes[64];
        __m128i zero = _mm_setzero_si128();
        asm("" : "+x"(zero));   // eight stores, not a string store (see inverseTransform)
        for (int k = 0; k < 64; k += 8)
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes + k), zero);
        for (int z = 0; z < n; ++z)
            lanes[kZigzagToNatural[z]] = zigzag[z];
        __m128i natural[8];
        for (int k = 0; k < 8; ++k)
            natural[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 8 * k));
        if (dequantiseNatural(natural, quantNatural, lanes) && inverse8Lanes16(lanes, out, stride, n))
            return;
    }
#else
    (void)quantNatural;
    (void)readWhole;
#endif
    inverseOutsideLanes(zigzag, count, quant, out, stride);
}

} // namespace

void inverseTransform8(const std::int16_t* zigzag, int count, const std::uint16_t* quant,
                       const std::uint16_t* quantNatural, int* out, std::size_t stride, bool readWhole)
{
    inverse8Into(zigzag, count, quant, quantNatural, out, stride, readWhole);
}

void inverseTransform8(const std::int16_t* zigzag, int count, const std::uint16_t* quant,
                       const std::uint16_t* quantNatural, std::uint8_t* out, std::size_t stride, bool readWhole)
{
    inverse8Into(zigzag, count, quant, quantNatural, out, stride, readWhole);
}

// ---- Forward transform -------------------------------------------------------

namespace {

// One 8-point forward DCT (scaled by the square root of 8).
inline void fdct8Points(const std::int64_t* s, int stride, std::int64_t out[8])
{
    const std::int64_t tmp0 = s[0] + s[7 * stride], tmp7 = s[0] - s[7 * stride];
    const std::int64_t tmp1 = s[stride] + s[6 * stride], tmp6 = s[stride] - s[6 * stride];
    const std::int64_t tmp2 = s[2 * stride] + s[5 * stride], tmp5 = s[2 * stride] - s[5 * stride];
    const std::int64_t tmp3 = s[3 * stride] + s[4 * stride], tmp4 = s[3 * stride] - s[4 * stride];

    const std::int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    const std::int64_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    out[0] = (tmp10 + tmp11) << kConstBits;
    out[4] = (tmp10 - tmp11) << kConstBits;
    const std::int64_t z1 = (tmp12 + tmp13) * fix(0.541196100);
    out[2] = z1 + tmp13 * fix(0.765366865);
    out[6] = z1 - tmp12 * fix(1.847759065);

    std::int64_t z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
    std::int64_t zz1 = tmp4 + tmp7;
    const std::int64_t z5 = (z3 + z4) * fix(1.175875602);
    const std::int64_t t4 = tmp4 * fix(0.298631336);
    const std::int64_t t5 = tmp5 * fix(2.053119869);
    const std::int64_t t6 = tmp6 * fix(3.072711026);
    const std::int64_t t7 = tmp7 * fix(1.501321110);
    zz1 *= -fix(0.899976223);
    z2 *= -fix(2.562915447);
    z3 = z3 * -fix(1.961570560) + z5;
    z4 = z4 * -fix(0.390180644) + z5;
    out[7] = t4 + zz1 + z3;
    out[5] = t5 + z2 + z4;
    out[3] = t6 + z2 + z3;
    out[1] = t7 + zz1 + z4;
}

} // namespace

namespace {

// The forward transform of 8-bit samples in 32-bit lanes, rows then columns
// eight at a time (the inputs' range keeps every sum within 32 bits).
QAN_JPEG_CLONES
void forward8Narrow(const int* samples, std::int32_t* natural)
{
    std::int32_t ws[64];
    std::int32_t in[64];
    for (int i = 0; i < 64; ++i)
        in[i] = samples[i] - 128;
    // Rows: lane r is row r; in[8 * r + k] read as columns k of a transposed block.
    std::int32_t t[64];
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            t[8 * k + r] = in[8 * r + k];
    auto pass = [](const std::int32_t* s, std::int32_t* o, int shift) {
        std::int32_t r0[8], r1[8], r2[8], r3[8], r4[8], r5[8], r6[8], r7[8];
        for (int l = 0; l < 8; ++l) {
            const std::int32_t tmp0 = s[l] + s[56 + l], tmp7 = s[l] - s[56 + l];
            const std::int32_t tmp1 = s[8 + l] + s[48 + l], tmp6 = s[8 + l] - s[48 + l];
            const std::int32_t tmp2 = s[16 + l] + s[40 + l], tmp5 = s[16 + l] - s[40 + l];
            const std::int32_t tmp3 = s[24 + l] + s[32 + l], tmp4 = s[24 + l] - s[32 + l];
            const std::int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
            const std::int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
            r0[l] = (tmp10 + tmp11) * (1 << kConstBits);
            r4[l] = (tmp10 - tmp11) * (1 << kConstBits);
            const std::int32_t z1 = (tmp12 + tmp13) * static_cast<std::int32_t>(fix(0.541196100));
            r2[l] = z1 + tmp13 * static_cast<std::int32_t>(fix(0.765366865));
            r6[l] = z1 - tmp12 * static_cast<std::int32_t>(fix(1.847759065));
            std::int32_t z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7, zz1 = tmp4 + tmp7;
            const std::int32_t z5 = (z3 + z4) * static_cast<std::int32_t>(fix(1.175875602));
            zz1 *= -static_cast<std::int32_t>(fix(0.899976223));
            z2 *= -static_cast<std::int32_t>(fix(2.562915447));
            z3 = z3 * -static_cast<std::int32_t>(fix(1.961570560)) + z5;
            z4 = z4 * -static_cast<std::int32_t>(fix(0.390180644)) + z5;
            r7[l] = tmp4 * static_cast<std::int32_t>(fix(0.298631336)) + zz1 + z3;
            r5[l] = tmp5 * static_cast<std::int32_t>(fix(2.053119869)) + z2 + z4;
            r3[l] = tmp6 * static_cast<std::int32_t>(fix(3.072711026)) + z2 + z3;
            r1[l] = tmp7 * static_cast<std::int32_t>(fix(1.501321110)) + zz1 + z4;
        }
        const std::int32_t round = 1 << (shift - 1);
        const std::int32_t* rows[8] = {r0, r1, r2, r3, r4, r5, r6, r7};
        for (int k = 0; k < 8; ++k)
            for (int l = 0; l < 8; ++l)
                o[8 * k + l] = (rows[k][l] + round) >> shift;
    };
    // First pass over rows (lanes are rows, outputs by frequency u).
    pass(t, ws, kConstBits - kPass1Bits);   // ws[8 * u + r]
    // Second pass over columns: lanes are frequencies u, inputs rows r.
    std::int32_t tr[64];
    for (int u = 0; u < 8; ++u)
        for (int r = 0; r < 8; ++r)
            tr[8 * r + u] = ws[8 * u + r];
    pass(tr, natural, kConstBits + kPass1Bits + 3);   // natural[8 * v + u]
}

} // namespace

#if defined(__SSE2__)
namespace {

// The forward pass of forward8Narrow with each output written out per
// input (t4..t7 for the odd half, tmp10..tmp13 for the even half), so that
// pairs of 16-bit inputs are multiplied and added at once in 32 bits: the
// same sums exactly (kA..kE are the inverse's constants).
constexpr std::int32_t kForwardOdd[4][4] = {
    // t4, t5 | t6, t7
    {lane(0.298631336) - kD - kB + kA, kA, kA - kB, kA - kD},   // output 7
    {kA, lane(2.053119869) - kE - kC + kA, kA - kE, kA - kC},   // output 5
    {kA - kB, kA - kE, lane(3.072711026) - kE - kB + kA, kA},   // output 3
    {kA - kD, kA - kC, kA, lane(1.501321110) - kD - kC + kA},   // output 1
};
constexpr std::int32_t kForwardEven[4][2] = {
    {1 << kConstBits, 1 << kConstBits},                                  // output 0: tmp10, tmp11
    {1 << kConstBits, -(1 << kConstBits)},                               // output 4
    {lane(0.541196100) + lane(0.765366865), lane(0.541196100)},          // output 2: tmp13, tmp12
    {lane(0.541196100), lane(0.541196100) - lane(1.847759065)},          // output 6
};
static_assert(fitsLane(kForwardOdd[0][0]) && fitsLane(kForwardOdd[1][1]) && fitsLane(kForwardOdd[2][2]) &&
              fitsLane(kForwardOdd[3][3]) && fitsLane(kA - kE) && fitsLane(kForwardEven[2][0]) &&
              fitsLane(kForwardEven[3][1]));

// Two 16-bit vectors interleaved, multiplied by a pair and added: 32-bit
// sums of the low and the high four lanes, rounded, shifted and packed.
template <int shift>
[[gnu::always_inline]] inline __m128i forwardSum(__m128i a, __m128i b, std::int32_t ka, std::int32_t kb)
{
    const __m128i k = pairOf(ka, kb), round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), shift),
                           _mm_srai_epi32(_mm_add_epi32(hi, round), shift));
}

template <int shift>
[[gnu::always_inline]] inline __m128i forwardSum4(__m128i a, __m128i b, __m128i c, __m128i d, const std::int32_t* k)
{
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i kab = pairOf(k[0], k[1]), kcd = pairOf(k[2], k[3]);
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), kab),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(c, d), kcd));
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), kab),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(c, d), kcd));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), shift),
                           _mm_srai_epi32(_mm_add_epi32(hi, round), shift));
}

// One pass over eight lanes: v[k] holds input k of each lane. The sums of
// two and four inputs stay within 16 bits for 8-bit samples (the first
// pass's results are below 2^13 in magnitude).
template <int shift>
[[gnu::always_inline]] inline void forwardPass16(const __m128i v[8], __m128i out[8])
{
    const __m128i tmp0 = _mm_add_epi16(v[0], v[7]), tmp7 = _mm_sub_epi16(v[0], v[7]);
    const __m128i tmp1 = _mm_add_epi16(v[1], v[6]), tmp6 = _mm_sub_epi16(v[1], v[6]);
    const __m128i tmp2 = _mm_add_epi16(v[2], v[5]), tmp5 = _mm_sub_epi16(v[2], v[5]);
    const __m128i tmp3 = _mm_add_epi16(v[3], v[4]), tmp4 = _mm_sub_epi16(v[3], v[4]);
    const __m128i tmp10 = _mm_add_epi16(tmp0, tmp3), tmp13 = _mm_sub_epi16(tmp0, tmp3);
    const __m128i tmp11 = _mm_add_epi16(tmp1, tmp2), tmp12 = _mm_sub_epi16(tmp1, tmp2);
    out[0] = forwardSum<shift>(tmp10, tmp11, kForwardEven[0][0], kForwardEven[0][1]);
    out[4] = forwardSum<shift>(tmp10, tmp11, kForwardEven[1][0], kForwardEven[1][1]);
    out[2] = forwardSum<shift>(tmp13, tmp12, kForwardEven[2][0], kForwardEven[2][1]);
    out[6] = forwardSum<shift>(tmp13, tmp12, kForwardEven[3][0], kForwardEven[3][1]);
    out[7] = forwardSum4<shift>(tmp4, tmp5, tmp6, tmp7, kForwardOdd[0]);
    out[5] = forwardSum4<shift>(tmp4, tmp5, tmp6, tmp7, kForwardOdd[1]);
    out[3] = forwardSum4<shift>(tmp4, tmp5, tmp6, tmp7, kForwardOdd[2]);
    out[1] = forwardSum4<shift>(tmp4, tmp5, tmp6, tmp7, kForwardOdd[3]);
}

} // namespace
#endif

void forwardTransform8(const std::uint8_t* samples, std::size_t stride, std::int16_t* natural)
{
#if defined(__SSE2__)
    __m128i v[8], w[8];
    for (int r = 0; r < 8; ++r) {
        const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + stride * r));
        v[r] = _mm_sub_epi16(_mm_unpacklo_epi8(row, _mm_setzero_si128()), _mm_set1_epi16(128));
    }
    transpose16(v);   // v[k]: column k, a lane per row
    forwardPass16<kConstBits - kPass1Bits>(v, w);
    transpose16(w);   // w[r]: row r, a lane per horizontal frequency
    forwardPass16<kConstBits + kPass1Bits + 3>(w, v);
    for (int k = 0; k < 8; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(natural + 8 * k), v[k]);
#else
    int wide[64];
    std::int32_t coefficients[64];
    for (int i = 0; i < 64; ++i)
        wide[i] = samples[stride * (i / 8) + i % 8];
    forward8Narrow(wide, coefficients);
    std::copy_n(coefficients, 64, natural);
#endif
}

#if defined(__x86_64__)
namespace {

// forwardPass16 and transpose16 in 256-bit vectors, a block in each 128-bit
// half: every operation stays within its half, so each block gets
// forwardTransform8's coefficients exactly.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i pairOf256(std::int32_t a, std::int32_t b)
{
    return _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(a & 0xFFFF) | static_cast<std::uint32_t>(b) << 16));
}

template <int shift>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i packRounded(__m256i lo, __m256i hi)
{
    const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), shift),
                              _mm256_srai_epi32(_mm256_add_epi32(hi, round), shift));
}

template <int shift>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i forwardSum256(__m256i a, __m256i b, const std::int32_t* k)
{
    const __m256i kab = pairOf256(k[0], k[1]);
    return packRounded<shift>(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), kab),
                              _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), kab));
}

template <int shift>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i forwardSum4x256(__m256i a, __m256i b, __m256i c, __m256i d,
                                                                            const std::int32_t* k)
{
    const __m256i kab = pairOf256(k[0], k[1]), kcd = pairOf256(k[2], k[3]);
    return packRounded<shift>(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), kab),
                                               _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), kcd)),
                              _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), kab),
                                               _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), kcd)));
}

template <int shift>
[[gnu::target("avx2"), gnu::always_inline]] inline void forwardPass256(const __m256i v[8], __m256i out[8])
{
    const __m256i tmp0 = _mm256_add_epi16(v[0], v[7]), tmp7 = _mm256_sub_epi16(v[0], v[7]);
    const __m256i tmp1 = _mm256_add_epi16(v[1], v[6]), tmp6 = _mm256_sub_epi16(v[1], v[6]);
    const __m256i tmp2 = _mm256_add_epi16(v[2], v[5]), tmp5 = _mm256_sub_epi16(v[2], v[5]);
    const __m256i tmp3 = _mm256_add_epi16(v[3], v[4]), tmp4 = _mm256_sub_epi16(v[3], v[4]);
    const __m256i tmp10 = _mm256_add_epi16(tmp0, tmp3), tmp13 = _mm256_sub_epi16(tmp0, tmp3);
    const __m256i tmp11 = _mm256_add_epi16(tmp1, tmp2), tmp12 = _mm256_sub_epi16(tmp1, tmp2);
    out[0] = forwardSum256<shift>(tmp10, tmp11, kForwardEven[0]);
    out[4] = forwardSum256<shift>(tmp10, tmp11, kForwardEven[1]);
    out[2] = forwardSum256<shift>(tmp13, tmp12, kForwardEven[2]);
    out[6] = forwardSum256<shift>(tmp13, tmp12, kForwardEven[3]);
    out[7] = forwardSum4x256<shift>(tmp4, tmp5, tmp6, tmp7, kForwardOdd[0]);
    out[5] = forwardSum4x256<shift>(tmp4, tmp5, tmp6, tmp7, kForwardOdd[1]);
    out[3] = forwardSum4x256<shift>(tmp4, tmp5, tmp6, tmp7, kForwardOdd[2]);
    out[1] = forwardSum4x256<shift>(tmp4, tmp5, tmp6, tmp7, kForwardOdd[3]);
}

[[gnu::target("avx2"), gnu::always_inline]] inline void transpose256(__m256i r[8])
{
    const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    r[0] = _mm256_unpacklo_epi64(b0, b4);
    r[1] = _mm256_unpackhi_epi64(b0, b4);
    r[2] = _mm256_unpacklo_epi64(b1, b5);
    r[3] = _mm256_unpackhi_epi64(b1, b5);
    r[4] = _mm256_unpacklo_epi64(b2, b6);
    r[5] = _mm256_unpackhi_epi64(b2, b6);
    r[6] = _mm256_unpacklo_epi64(b3, b7);
    r[7] = _mm256_unpackhi_epi64(b3, b7);
}

// The pair's coefficients in registers: v[k] holds row k of natural order,
// the first block's in the low half.
[[gnu::target("avx2"), gnu::always_inline]] inline void forwardPair256(const std::uint8_t* samples, std::size_t stride,
                                                                       __m256i v[8])
{
    __m256i w[8];
    for (int r = 0; r < 8; ++r) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + stride * r));
        v[r] = _mm256_sub_epi16(_mm256_cvtepu8_epi16(row), _mm256_set1_epi16(128));
    }
    transpose256(v);
    forwardPass256<kConstBits - kPass1Bits>(v, w);
    transpose256(w);
    forwardPass256<kConstBits + kPass1Bits + 3>(w, v);
}

[[gnu::target("avx2"), gnu::always_inline]] inline void storePair(const __m256i v[8], std::int16_t* natural)
{
    for (int k = 0; k < 8; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(natural + 8 * k), _mm256_castsi256_si128(v[k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(natural + 64 + 8 * k), _mm256_extracti128_si256(v[k], 1));
    }
}

[[gnu::target("avx2")]] void forwardPairAvx2(const std::uint8_t* samples, std::size_t stride, std::int16_t* natural)
{
    __m256i v[8];
    forwardPair256(samples, stride, v);
    storePair(v, natural);
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

} // namespace
#endif

void forwardTransform8x2(const std::uint8_t* samples, std::size_t stride, std::int16_t* natural)
{
#if defined(__x86_64__)
    if (haveAvx2()) {
        forwardPairAvx2(samples, stride, natural);
        return;
    }
#endif
    forwardTransform8(samples, stride, natural);
    forwardTransform8(samples + 8, stride, natural + 64);
}

void forwardTransform(const int* samples, int precision, std::int32_t* natural)
{
    if (precision <= 8) {
        forward8Narrow(samples, natural);
        return;
    }
    const int levelShift = 1 << (precision - 1);
    std::int64_t in[64], ws[64];
    for (int i = 0; i < 64; ++i)
        in[i] = samples[i] - levelShift;
    for (int r = 0; r < 8; ++r) {
        std::int64_t o[8];
        fdct8Points(in + 8 * r, 1, o);
        for (int k = 0; k < 8; ++k)
            ws[8 * r + k] = descale(o[k], kConstBits - kPass1Bits);
    }
    for (int c = 0; c < 8; ++c) {
        std::int64_t o[8];
        fdct8Points(ws + c, 8, o);
        // Both passes scale by the square root of 8 and the first by 4 more:
        // the coefficients of the orthonormal transform are 1/8 of the result.
        for (int k = 0; k < 8; ++k)
            natural[8 * k + c] = static_cast<std::int32_t>(descale(o[k], kConstBits + kPass1Bits + 3));
    }
}

int quantiseBlock(const std::int32_t* natural, const std::uint16_t* quant, int precision, std::int16_t* zigzag)
{
    // The largest magnitude the entropy coders code at this precision.
    const std::int32_t limit = (1 << (precision + 3)) - 1;
    int count = 1;
    for (int z = 0; z < 64; ++z) {
        const std::int32_t c = natural[kZigzagToNatural[z]];
        const std::int32_t q = quant[z];
        const std::int32_t roundingTerm = q / 2;
        const std::int32_t threshold = roundingTerm - 1;   // magnitudes up to it quantise to 0
        std::int32_t v = 0;
        if (std::abs(c) > threshold || z == 0) {
            v = c >= 0 ? (c + roundingTerm) / q : (c - roundingTerm) / q;
            v = std::clamp<std::int32_t>(v, -limit - 1, limit);
        }
        zigzag[z] = static_cast<std::int16_t>(v);
        if (v != 0)
            count = z + 1;
    }
    return count;
}

// n / q for n * q below 2^40: with m = ceil(2^40 / q), n * m / 2^40 exceeds
// n / q by less than n / 2^40 < 1 / q, which never reaches the next whole
// number.
constexpr int kReciprocalBits = 40;

// In 16-bit lanes, for steps q up to 255 and n = |coefficient| + q / 2
// below 2^12 (8-bit transforms give magnitudes below 1,200): with 2^s the
// least power of two not below q (s at least 1) and m = ceil(2^(12 + s) / q)
// (below 2^14), n * m / 2^(12 + s) exceeds n / q by n (m q - 2^(12 + s)) /
// (q 2^(12 + s)), below n q / (q 2^(12 + s)) <= 1 / q: never the next whole
// number. The high half of (n << 4) * m is n * m / 2^12, and the high half
// of its product with 2^(16 - s) shifts that down by s.
constexpr int kLaneBits = 12;

Quantiser::Quantiser(const std::uint16_t* quant, int precision) : limit_((1 << (precision + 3)) - 1)
{
    lanes_ = precision <= 8;
    for (int z = 0; z < 64; ++z) {
        const std::uint64_t q = quant[z] ? quant[z] : 1;
        reciprocal_[z] = ((std::uint64_t{1} << kReciprocalBits) + q - 1) / q;
        half_[z] = static_cast<std::int32_t>(q / 2);
        lanes_ = lanes_ && q <= 255;
        const int s = std::max(1, static_cast<int>(std::bit_width(q - 1)));
        const int at = kZigzagToNatural[z];
        laneHalf_[at] = static_cast<std::uint16_t>(q / 2);
        laneReciprocal_[at] = static_cast<std::uint16_t>(((std::uint64_t{1} << (kLaneBits + s)) + q - 1) / q);
        laneShift_[at] = static_cast<std::uint16_t>(1u << (16 - std::min(s, 15)));
    }
}

int Quantiser::quantise(const std::int32_t* natural, std::int16_t* zigzag) const
{
    int count = 1;
    for (int z = 0; z < 64; ++z) {
        const std::int32_t c = natural[kZigzagToNatural[z]];
        const std::int32_t a = c < 0 ? -c : c;
        std::int32_t v = 0;
        if (a >= half_[z]) {   // smaller magnitudes quantise to 0
            // Coefficients are below 2^(precision + 4) and steps below 2^16.
            const auto n = static_cast<std::uint64_t>(a + half_[z]);
            v = static_cast<std::int32_t>((n * reciprocal_[z]) >> kReciprocalBits);
            v = std::min(v, c < 0 ? limit_ + 1 : limit_);
            if (c < 0)
                v = -v;
            count = v ? z + 1 : count;
        }
        zigzag[z] = static_cast<std::int16_t>(v);
    }
    return count;
}

#if defined(__x86_64__)
namespace {

// The quantised natural-order vectors into zig-zag order at zigzag; returns
// the count.
[[gnu::target("ssse3")]] int storeZigzag(const __m128i natural[8], std::int16_t* zigzag)
{
    __m128i z[8];
    reorder(kToZigzag, natural, z);
    std::uint64_t nonZero = 0;
    for (int k = 0; k < 8; k += 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zigzag + 8 * k), z[k]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zigzag + 8 * k + 8), z[k + 1]);
        const __m128i zero = _mm_packs_epi16(_mm_cmpeq_epi16(z[k], _mm_setzero_si128()),
                                             _mm_cmpeq_epi16(z[k + 1], _mm_setzero_si128()));
        nonZero |= std::uint64_t{static_cast<std::uint16_t>(~_mm_movemask_epi8(zero))} << (8 * k);
    }
    return std::max(1, static_cast<int>(std::bit_width(nonZero)));
}

} // namespace
#endif

int Quantiser::quantise(const std::int16_t* natural, std::int16_t* zigzag) const
{
#if defined(__x86_64__)
    if (lanes_ && haveSsse3()) {
        __m128i vectors[8];
        __m128i outside = _mm_setzero_si128();
        for (int k = 0; k < 64; k += 8) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + k));
            const __m128i sign = _mm_srai_epi16(c, 15);
            const __m128i a = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);
            const __m128i n = _mm_add_epi16(a, _mm_load_si128(reinterpret_cast<const __m128i*>(laneHalf_ + k)));
            outside = _mm_or_si128(outside, n);
            __m128i v = _mm_mulhi_epu16(_mm_slli_epi16(n, 16 - kLaneBits),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(laneReciprocal_ + k)));
            v = _mm_mulhi_epu16(v, _mm_load_si128(reinterpret_cast<const __m128i*>(laneShift_ + k)));
            v = _mm_min_epi16(v, _mm_sub_epi16(_mm_set1_epi16(static_cast<std::int16_t>(limit_)), sign));
            vectors[k / 8] = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(outside, kLaneBits), _mm_setzero_si128())) == 0xFFFF)
            return storeZigzag(vectors, zigzag);
    }
#endif
    std::int32_t wide[64];
    std::copy_n(natural, 64, wide);
    return quantise(wide, zigzag);
}

#if defined(__x86_64__)
namespace {

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i bothHalves(const void* sixteenBytes)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(sixteenBytes)));
}

// The 16-bit lane quantiser of Quantiser::quantise over two blocks at once,
// one in each 128-bit half of v (v[k]: row k of natural order), moved to
// zig-zag order at zigzag and zigzag + 64 (packed: zigzag + counts[0] + 1).
// False, nothing written, where a magnitude needs the wide way.
[[gnu::target("avx2"), gnu::always_inline]] inline bool quantiseLanes256(const __m256i v[8], const std::uint16_t* half,
                                                                         const std::uint16_t* reciprocal,
                                                                         const std::uint16_t* shift, std::int32_t limit,
                                                                         std::int16_t* zigzag, int counts[2],
                                                                         bool packed = false)
{
    __m256i q[8];
    __m256i outside = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(static_cast<std::int16_t>(limit));
    for (int k = 0; k < 8; ++k) {
        const __m256i sign = _mm256_srai_epi16(v[k], 15);
        const __m256i a = _mm256_sub_epi16(_mm256_xor_si256(v[k], sign), sign);
        const __m256i n = _mm256_add_epi16(a, bothHalves(half + 8 * k));
        outside = _mm256_or_si256(outside, n);
        __m256i t = _mm256_mulhi_epu16(_mm256_slli_epi16(n, 16 - kLaneBits), bothHalves(reciprocal + 8 * k));
        t = _mm256_mulhi_epu16(t, bothHalves(shift + 8 * k));
        t = _mm256_min_epi16(t, _mm256_sub_epi16(top, sign));
        q[k] = _mm256_sub_epi16(_mm256_xor_si256(t, sign), sign);
    }
    if (!_mm256_testz_si256(_mm256_srli_epi16(outside, kLaneBits), _mm256_set1_epi16(-1)))
        return false;
    __m256i z[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        __m256i w = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            if (kToZigzag.from[r] >> j & 1)
                w = _mm256_or_si256(w, _mm256_shuffle_epi8(q[j], bothHalves(kToZigzag.pick[r][j])));
        z[r] = w;
    }
    std::uint64_t first = 0, second = 0;
    for (int r = 0; r < 8; r += 2) {
        // Bytes 0..15 of the mask are the first block's lanes, 16..31 the second's.
        const __m256i zero = _mm256_packs_epi16(_mm256_cmpeq_epi16(z[r], _mm256_setzero_si256()),
                                                _mm256_cmpeq_epi16(z[r + 1], _mm256_setzero_si256()));
        const auto nonZero = static_cast<std::uint32_t>(~_mm256_movemask_epi8(zero));
        first |= std::uint64_t{nonZero & 0xFFFF} << (8 * r);
        second |= std::uint64_t{nonZero >> 16} << (8 * r);
    }
    counts[0] = std::max(1, static_cast<int>(std::bit_width(first)));
    counts[1] = std::max(1, static_cast<int>(std::bit_width(second)));
    // The second block is stored after the first, over what lies past the
    // first one's count when packed.
    std::int16_t* const next = packed ? zigzag + counts[0] + 1 : zigzag + 64;
    for (int r = 0; r < 8; r += 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zigzag + 8 * r), _mm256_castsi256_si128(z[r]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(zigzag + 8 * r + 8), _mm256_castsi256_si128(z[r + 1]));
    }
    for (int r = 0; r < 8; r += 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(next + 8 * r), _mm256_extracti128_si256(z[r], 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(next + 8 * r + 8), _mm256_extracti128_si256(z[r + 1], 1));
    }
    return true;
}

[[gnu::target("avx2")]] bool quantisePairAvx2(const std::int16_t* natural, const std::uint16_t* half,
                                              const std::uint16_t* reciprocal, const std::uint16_t* shift,
                                              std::int32_t limit, std::int16_t* zigzag, int counts[2])
{
    __m256i v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + 8 * k))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + 64 + 8 * k)), 1);
    return quantiseLanes256(v, half, reciprocal, shift, limit, zigzag, counts);
}

// forwardPairAvx2 with its coefficients quantised in registers; false (the
// coefficients at natural instead) where a magnitude needs the wide way.
[[gnu::target("avx2")]] bool transformPairAvx2(const std::uint8_t* samples, std::size_t stride, const std::uint16_t* half,
                                               const std::uint16_t* reciprocal, const std::uint16_t* shift,
                                               std::int32_t limit, std::int16_t* zigzag, int counts[2],
                                               std::int16_t* natural, bool packed)
{
    __m256i v[8];
    forwardPair256(samples, stride, v);
    if (quantiseLanes256(v, half, reciprocal, shift, limit, zigzag, counts, packed))
        return true;
    storePair(v, natural);
    return false;
}

} // namespace
#endif

void Quantiser::quantisePair(const std::int16_t* natural, std::int16_t* zigzag, int counts[2]) const
{
#if defined(__x86_64__)
    if (lanes_ && haveAvx2() &&
        quantisePairAvx2(natural, laneHalf_, laneReciprocal_, laneShift_, limit_, zigzag, counts))
        return;
#endif
    counts[0] = quantise(natural, zigzag);
    counts[1] = quantise(natural + 64, zigzag + 64);
}

namespace {

void transformPairInto(const Quantiser& q, const std::uint8_t* samples, std::size_t stride, std::int16_t* zigzag,
                       int counts[2], bool packed, bool lanes, const std::uint16_t* half, const std::uint16_t* reciprocal,
                       const std::uint16_t* shift, std::int32_t limit)
{
    std::int16_t natural[128];
#if defined(__x86_64__)
    if (lanes && haveAvx2()) {
        if (transformPairAvx2(samples, stride, half, reciprocal, shift, limit, zigzag, counts, natural, packed))
            return;
    } else {
        forwardTransform8x2(samples, stride, natural);
    }
#else
    (void)lanes, (void)half, (void)reciprocal, (void)shift, (void)limit;
    forwardTransform8x2(samples, stride, natural);
#endif
    counts[0] = q.quantise(natural, zigzag);
    counts[1] = q.quantise(natural + 64, packed ? zigzag + counts[0] + 1 : zigzag + 64);
}

} // namespace

void Quantiser::transformPair(const std::uint8_t* samples, std::size_t stride, std::int16_t* zigzag, int counts[2]) const
{
    transformPairInto(*this, samples, stride, zigzag, counts, false, lanes_, laneHalf_, laneReciprocal_, laneShift_, limit_);
}

void Quantiser::transformPairPacked(const std::uint8_t* samples, std::size_t stride, std::int16_t* zigzag,
                                    int counts[2]) const
{
    transformPairInto(*this, samples, stride, zigzag, counts, true, lanes_, laneHalf_, laneReciprocal_, laneShift_, limit_);
}

} // namespace vexajpg
