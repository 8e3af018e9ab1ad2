// imaging/jpeg/jpegcolour.cpp — conversion between 8-bit RGB and YCbCr (the
// full-range form JPEG files use), and the palette maps that turn luminance
// and quantised chroma into palette indices.

#include "imaging/jpeg/jpegcolour.h"
#include "imaging/jpeg/jpegpalettes.h"
#include "imaging/jpeg/jpegtransform.h"
#include "imaging/jpeg/vexajpg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace vexajpg {

namespace {

// value * thousandths / 1000 + bias, to the nearest integer, halves down.
constexpr int roundHalfDown(long long thousandths)
{
    // Adding 499 and then flooring sends an exact half down: 2500 gives 2999 / 1000 = 2, while
    // 2501 gives 3.
    const long long t = thousandths + 499;
    // Integer division truncates toward zero, so the negative branch floors by hand: -1500 becomes
    // t = -1001 and then -2, which is still a half going down.
    return static_cast<int>(t >= 0 ? t / 1000 : -((-t + 999) / 1000));
}

// The three luminance weights are held at four times their size and add up to 4.000, so toYcc
// needs just two additions and a shift by 2 per sample. The chroma tables take the difference from
// Y, which runs from -255 to 255, hence 511 entries.
struct ForwardTables {
    std::array<int, 256> wr{}, wg{}, wb{};
    std::array<std::uint8_t, 511> cr{}, cb{};   // indexed by difference + 255
    constexpr ForwardTables()
    {
        for (int v = 0; v < 256; ++v) {
            wr[v] = roundHalfDown(1196LL * v);
            wg[v] = roundHalfDown(2348LL * v);
            // The extra 1000 adds 1 to the fourfold sum ahead of the shift in toYcc. White then
            // gives 305 + 599 + 117 = 1021, and 1021 >> 2 is 255; black gives 1 >> 2 = 0.
            wb[v] = roundHalfDown(456LL * v + 1000);
        }
        for (int d = -255; d <= 255; ++d) {
            // The clamp matters for real colours: pure red has r - y = 179, and 128 + 0.713 * 179
            // rounds to 256, which would wrap to 0 in a byte.
            cr[d + 255] = static_cast<std::uint8_t>(std::clamp(roundHalfDown(128000 + 713LL * d), 0, 255));
            cb[d + 255] = static_cast<std::uint8_t>(std::clamp(roundHalfDown(128000 + 564LL * d), 0, 255));
        }
    }
};
constexpr ForwardTables kForward;

// c - 128 times k, toward zero; the G terms take c - 128 within +-127.
constexpr int scaledOffset(int c, long long k100000, bool symmetric)
{
    int d = c - 128;
    if (symmetric)
        d = std::clamp(d, -127, 127);
    // The product keeps the sign of d and the division drops the fraction, so results mirror
    // around 128: d = 100 with 140200 gives 140 and d = -100 gives -140. A shift would floor the
    // negative side instead.
    const long long p = k100000 * d;
    return static_cast<int>(p / 100000);
}

// Offsets reach from -226 to 225 (blue), so they need signed 16 bits. The two G tables hold twice
// the real contribution; users add them first and halve the sum once, which keeps a bit of
// precision.
struct InverseTables {
    std::array<std::int16_t, 256> rOffset{}, bOffset{}, gCr{}, gCb{};
    constexpr InverseTables()
    {
        for (int c = 0; c < 256; ++c) {
            rOffset[c] = static_cast<std::int16_t>(scaledOffset(c, 140200, false));
            bOffset[c] = static_cast<std::int16_t>(scaledOffset(c, 177200, false));
            gCr[c] = static_cast<std::int16_t>(scaledOffset(c, 142828, true));
            gCb[c] = static_cast<std::int16_t>(scaledOffset(c, 68828, true));
        }
    }
};
constexpr InverseTables kInverse;

// Needed because Y plus an offset can leave the byte range at both ends: with the blue table the
// sum spans -226 to 480.
inline std::uint8_t clampSample(int v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

struct Ycc {
    int y, cb, cr;
};

// Arguments must lie in 0..255, as they index the tables directly. Pure red (255, 0, 0) gives y =
// (305 + 0 + 1) >> 2 = 76, cb from difference -76 = 85, and cr from difference 179 = 255.
inline Ycc toYcc(int r, int g, int b)
{
    const int y = (kForward.wr[r] + kForward.wg[g] + kForward.wb[b]) >> 2;
    // Y stays within 0..255, so a difference plus 255 stays within 0..510, the bounds of the
    // tables.
    return {y, kForward.cb[b - y + 255], kForward.cr[r - y + 255]};
}

// Not an exact inverse of toYcc, since both directions round: the (76, 85, 255) that pure red
// becomes comes back as (254, 0, 0).
inline void toRgb(int y, int cb, int cr, int& r, int& g, int& b)
{
    r = clampSample(y + kInverse.rOffset[cr]);
    // The sum is halved after the addition and a negative sum rounds down; the vector versions use
    // an arithmetic shift by 1 to get the same result.
    g = clampSample(y - ((kInverse.gCr[cr] + kInverse.gCb[cb]) >> 1));
    b = clampSample(y + kInverse.bOffset[cb]);
}

// The RGB side of one sample: R, G, B, or B, G, R with order 1.
struct RgbOrder {
    // Byte offsets of red and blue within a pixel; green sits at offset 1 in both orders, so it is
    // not stored.
    int r, b;
    explicit RgbOrder(bool bgr) : r(bgr ? 2 : 0), b(bgr ? 0 : 2) {}
};

#if defined(__x86_64__)
// The inverse tables' offsets without the tables: each is c - 128 (within
// +-127 for the G terms) times its factor, toward zero, which these 16-bit
// multipliers give exactly for every c: |d| * 2 * k >> 16, with d's sign.
constexpr std::uint16_t kROffsetFactor = 45940;    // 1.402 / 2 in 16 bits
// There is little room to alter this value: for |d| = 57 the table has 57 * 1.772 = 101.004, so
// 101, and 114 * 58063 >> 16 is also 101, but a factor of 58062 would give 100.
constexpr std::uint16_t kBOffsetFactor = 58063;    // 1.772 / 2
// Lowering this by one breaks the match with the table: at |d| = 124 the table holds 177 and 248 *
// 46774 >> 16 is 177, while 46773 would give 176.
constexpr std::uint16_t kGCrFactor = 46774;        // 1.42828 / 2
constexpr std::uint16_t kGCbFactor = 22551;        // 0.68828 / 2

// Byte shuffles between three interleaved samples (48 bytes) and three
// planes of sixteen: pick[k][j] takes sample part k from the j-th 16 bytes,
// put[k][j] places plane k into them.
struct Shuffles {
    std::uint8_t pick[3][3][16], put[3][3][16];
};
constexpr Shuffles makeShuffles()
{
    // For k = 1 and plane byte 5, from is 16, so pick[1][1][5] is 0 and the other two masks hold
    // 0x80 there. A shuffle index with its top bit set yields a zero byte, which is what lets the
    // three partial results be joined with OR.
    Shuffles t{};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            for (int b = 0; b < 16; ++b) {
                const int from = 3 * b + k;   // plane byte b, interleaved at from
                t.pick[k][j][b] = from / 16 == j ? static_cast<std::uint8_t>(from % 16) : 0x80;
                const int at = 16 * j + b;    // interleaved byte at, of plane at % 3
                t.put[k][j][b] = at % 3 == k ? static_cast<std::uint8_t>(at / 3) : 0x80;
            }
    return t;
}
// The alignment is required by the aligned loads of the masks. Each mask is 16 bytes long, so
// aligning the whole table aligns each row.
alignas(16) constexpr Shuffles kShuffles = makeShuffles();

// Callers must have checked haveSsse3() first, because the target attribute lets the compiler emit
// these instructions whatever the build's baseline is.
[[gnu::target("ssse3")]] inline __m128i offsetOf(__m128i d, std::uint16_t factor)
{
    // Working on the magnitude makes the dropped fraction round toward zero, as in scaledOffset.
    // For d = -100 and the R factor, 200 * 45940 >> 16 is 140, and the sign step turns it into
    // -140.
    const __m128i magnitude = _mm_slli_epi16(_mm_abs_epi16(d), 1);
    // The high multiply has to be the unsigned one, since three of the four factors exceed 32767
    // and would be read as negative by the signed form.
    return _mm_sign_epi16(_mm_mulhi_epu16(magnitude, _mm_set1_epi16(static_cast<short>(factor))), d);
}

// YCbCr to RGB sixteen samples at a time, exactly as the tables do; returns
// the samples converted.
[[gnu::target("ssse3")]] std::uint32_t toRgbSixteens(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t samples,
                                                     int cbAt, int crAt, int rAt, int bAt)
{
    auto mask = [](const std::uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i lowest = _mm_set1_epi16(-127);
    std::uint32_t x = 0;
    // A step runs just when 16 whole samples remain, so the 48-byte reads and writes stay inside
    // the line. The caller converts the remainder, starting from the returned count.
    for (; x + 16 <= samples; x += 16) {
        const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x + 32))};
        __m128i plane[3];
        // Gathers the 16 bytes of each component from all three input registers into one register,
        // so plane[0] is Y and plane[cbAt] and plane[crAt] are the chroma.
        for (int k = 0; k < 3; ++k)
            plane[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], mask(kShuffles.pick[k][0])),
                                                 _mm_shuffle_epi8(in[1], mask(kShuffles.pick[k][1]))),
                                    _mm_shuffle_epi8(in[2], mask(kShuffles.pick[k][2])));
        __m128i rgb[3][2];
        // The arithmetic needs 16-bit lanes, so the sixteen samples are handled as a low and a
        // high group of eight.
        for (int half = 0; half < 2; ++half) {
            auto widen = [&](__m128i v) { return half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
            const __m128i y = widen(plane[0]);
            const __m128i cb = _mm_sub_epi16(widen(plane[cbAt]), centre);
            const __m128i cr = _mm_sub_epi16(widen(plane[crAt]), centre);
            // The floor of -127 reproduces the symmetric clamp in scaledOffset. Without it a Cr of
            // 0 would give -182 here against -181 in the table. R and B use the unclamped
            // difference, as their tables do.
            const __m128i g = _mm_add_epi16(offsetOf(_mm_max_epi16(cr, lowest), kGCrFactor),
                                            offsetOf(_mm_max_epi16(cb, lowest), kGCbFactor));
            rgb[0][half] = _mm_add_epi16(y, offsetOf(cr, kROffsetFactor));
            rgb[1][half] = _mm_sub_epi16(y, _mm_srai_epi16(g, 1));
            rgb[2][half] = _mm_add_epi16(y, offsetOf(cb, kBOffsetFactor));
        }
        __m128i out[3];   // the planes in the order they are stored
        // Packing with unsigned saturation limits each sum to 0..255, taking the place of
        // clampSample. Indexing by rAt and bAt puts red and blue where the requested byte order
        // wants them.
        out[rAt] = _mm_packus_epi16(rgb[0][0], rgb[0][1]);
        out[1] = _mm_packus_epi16(rgb[1][0], rgb[1][1]);
        out[bAt] = _mm_packus_epi16(rgb[2][0], rgb[2][1]);
        // The 48 source bytes are already in registers before the first store, so the vector step
        // also works when dst and src are the same address.
        for (int j = 0; j < 3; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x + 16 * j),
                             _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(out[0], mask(kShuffles.put[0][j])),
                                                       _mm_shuffle_epi8(out[1], mask(kShuffles.put[1][j]))),
                                          _mm_shuffle_epi8(out[2], mask(kShuffles.put[2][j]))));
    }
    return x;
}
#endif

#if defined(__x86_64__)
// The library's chroma terms eight samples at a time by the multipliers
// above (exactly the tables' values); returns the samples done.
[[gnu::target("ssse3")]] std::uint32_t termsEights(const std::uint8_t* cb, const std::uint8_t* cr, std::uint32_t count,
                                                   std::int16_t* r, std::int16_t* g, std::int16_t* b)
{
    // Reads exactly eight bytes and widens them with zeros, so the loop touches nothing past cb +
    // count or cr + count.
    auto load = [](const std::uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    };
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i lowest = _mm_set1_epi16(-127);
    std::uint32_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i dcb = _mm_sub_epi16(load(cb + x), centre);
        const __m128i dcr = _mm_sub_epi16(load(cr + x), centre);
        // Same -127 floor as in toRgbSixteens, and for G alone, so that these terms equal those
        // the scalar loop of chromaTerms would store.
        const __m128i sum = _mm_add_epi16(offsetOf(_mm_max_epi16(dcr, lowest), kGCrFactor),
                                          offsetOf(_mm_max_epi16(dcb, lowest), kGCbFactor));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), offsetOf(dcr, kROffsetFactor));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), _mm_srai_epi16(sum, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), offsetOf(dcb, kBOffsetFactor));
    }
    return x;
}

// Three planes of sixteen bytes into 48 interleaved ones by way of the
// first two's byte pairs: pairs[j][0] picks from the pairs of pixels 0..7,
// pairs[j][1] from those of 8..15, third[j] the third plane's bytes, for
// output register j.
struct RgbPairShuffles {
    std::uint8_t pairs[3][2][16], third[3][16];
};
constexpr RgbPairShuffles makeRgbPairShuffles()
{
    RgbPairShuffles t{};
    for (int j = 0; j < 3; ++j)
        for (int b = 0; b < 16; ++b) {
            // Output byte 16 (j = 1, b = 0) is pixel 5, part 1, so it comes from byte 2 * 5 + 1 =
            // 11 of the low pairs. The first output register covers pixels 0 to 5, the second 5 to
            // 10, the third 10 to 15.
            const int at = 16 * j + b, pixel = at / 3, part = at % 3;
            for (int half = 0; half < 2; ++half)
                t.pairs[j][half][b] = part < 2 && pixel / 8 == half ? static_cast<std::uint8_t>(2 * (pixel % 8) + part) : 0x80;
            t.third[j][b] = part == 2 ? static_cast<std::uint8_t>(pixel) : 0x80;
        }
    return t;
}
alignas(16) constexpr RgbPairShuffles kRgbPairShuffles = makeRgbPairShuffles();

// Sixteen pixels at a time from the luminance and the terms; returns the
// pixels written.
template <bool Doubled, bool Bgr>
[[gnu::target("ssse3")]] std::uint32_t rgbSixteens(std::uint8_t* out, const std::uint8_t* y, const std::int16_t* r,
                                                   const std::int16_t* g, const std::int16_t* b, std::uint32_t width)
{
    auto mask = [](const std::uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); };
    // The terms of pixels x..x+7 and x+8..x+15.
    auto terms = [](const std::int16_t* t, std::uint32_t x, __m128i& low, __m128i& high) {
        // With doubled terms, eight of them serve sixteen pixels. Unpacking the vector with itself
        // repeats each one, t0 t0 t1 t1 and so on, and x / 2 is a whole multiple of 8 because x
        // advances by 16.
        if constexpr (Doubled) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x / 2));
            low = _mm_unpacklo_epi16(v, v);
            high = _mm_unpackhi_epi16(v, v);
        } else {
            low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x));
            high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x + 8));
        }
    };
    std::uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        const __m128i y0 = _mm_unpacklo_epi8(luma, _mm_setzero_si128()), y1 = _mm_unpackhi_epi8(luma, _mm_setzero_si128());
        __m128i lo, hi;
        terms(r, x, lo, hi);
        // The sums are 16-bit here but int in writeRgbLine's scalar loop; both agree as long as Y
        // plus or minus a term fits in 16 bits, which the library's own terms do by a wide margin.
        const __m128i red = _mm_packus_epi16(_mm_add_epi16(y0, lo), _mm_add_epi16(y1, hi));
        terms(g, x, lo, hi);
        // Subtracted, unlike the other two, because the G term is stored as the positive halved
        // sum.
        const __m128i green = _mm_packus_epi16(_mm_sub_epi16(y0, lo), _mm_sub_epi16(y1, hi));
        terms(b, x, lo, hi);
        const __m128i blue = _mm_packus_epi16(_mm_add_epi16(y0, lo), _mm_add_epi16(y1, hi));
        // Swapping the outer planes is all that B, G, R needs; the shuffles below serve both
        // orders.
        const __m128i first = Bgr ? blue : red, third = Bgr ? red : blue;
        const __m128i pairs[2] = {_mm_unpacklo_epi8(first, green), _mm_unpackhi_epi8(first, green)};
        const RgbPairShuffles& m = kRgbPairShuffles;
        auto* o = reinterpret_cast<__m128i*>(out + 3 * x);
        // Only the middle register mixes both pair halves. The first needs pixels 0 to 5 and the
        // last 10 to 15, so pairs[0][1] and pairs[2][0] are all 0x80 and are left out.
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(pairs[0], mask(m.pairs[0][0])),
                                         _mm_shuffle_epi8(third, mask(m.third[0]))));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(pairs[0], mask(m.pairs[1][0])),
                                                          _mm_shuffle_epi8(pairs[1], mask(m.pairs[1][1]))),
                                             _mm_shuffle_epi8(third, mask(m.third[1]))));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_shuffle_epi8(pairs[1], mask(m.pairs[2][1])),
                                             _mm_shuffle_epi8(third, mask(m.third[2]))));
    }
    return x;
}

using RgbSixteens = std::uint32_t (*)(std::uint8_t*, const std::uint8_t*, const std::int16_t*, const std::int16_t*,
                                      const std::int16_t*, std::uint32_t);
// Indexed [doubled][bgr], so the choice is made once per line and the pixel loop has no branches
// on it.
constexpr RgbSixteens kRgbSixteens[2][2] = {{rgbSixteens<false, false>, rgbSixteens<false, true>},
                                            {rgbSixteens<true, false>, rgbSixteens<true, true>}};
#endif

std::uint32_t convert3(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t lines, std::uint32_t samples,
                       std::uint32_t dstStride, std::uint32_t srcStride, std::uint32_t order, std::uint32_t direction,
                       bool crFirst)
{
    // A null pointer converts nothing and returns 0, the same value as a completed conversion, so
    // the result cannot tell the two apart.
    if (!dst || !src)
        return 0;
    const RgbOrder o(order == 1);
    const int cbAt = crFirst ? 2 : 1, crAt = crFirst ? 1 : 2;
    // Strides are in bytes and come from the caller independently of samples, so padded lines work
    // on either side.
    for (std::uint32_t line = 0; line < lines; ++line, dst += dstStride, src += srcStride) {
        std::uint32_t i = 0;
#if defined(__x86_64__)
        // The vector path exists for YCbCr to RGB alone; a nonzero direction, RGB to YCbCr, goes
        // through the tables for the whole line.
        if (!direction && haveSsse3())
            i = toRgbSixteens(dst, src, samples, cbAt, crAt, o.r, o.b);
#endif
        // Finishes what the vector step left: with 37 samples it did 32 and this loop does 5.
        // Inputs are read into locals before the outputs are written.
        for (; i < samples; ++i) {
            const std::uint8_t* s = src + 3 * i;
            std::uint8_t* d = dst + 3 * i;
            if (direction) {
                const Ycc c = toYcc(s[o.r], s[1], s[o.b]);
                d[0] = static_cast<std::uint8_t>(c.y);
                d[cbAt] = static_cast<std::uint8_t>(c.cb);
                d[crAt] = static_cast<std::uint8_t>(c.cr);
            } else {
                int r, g, b;
                toRgb(s[0], s[cbAt], s[crAt], r, g, b);
                d[o.r] = static_cast<std::uint8_t>(r);
                d[1] = static_cast<std::uint8_t>(g);
                d[o.b] = static_cast<std::uint8_t>(b);
            }
        }
    }
    return 0;
}

// The 2:1 forms. RGB to YCbCr reads the RGB side as B, G, R whatever the
// order says, and writes a pair's chroma Cr first but for rgbToYYCbCr with
// an order other than 1 (the combinations the library has always produced).
std::uint32_t convertPairs(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t lines, std::uint32_t samples,
                           std::uint32_t srcStride, std::uint16_t* dstStride, std::uint32_t order,
                           std::uint32_t direction, bool cbCrExport)
{
    if (!dst || !src || !dstStride)
        return 0;
    // Rounded up, so an odd width still gets a full group for its last sample: 5 samples make 3
    // pairs.
    const std::uint32_t pairs = (samples + 1) / 2;
    if (direction) {
        // Each pair takes four bytes: two luminances, then two chroma values. Output lines follow
        // one another without padding, and the stride is reported to the caller instead of being
        // chosen by it.
        const std::uint32_t outStride = 4 * pairs;
        *dstStride = static_cast<std::uint16_t>(outStride);
        const bool crFirst = !(cbCrExport && order != 1);
        for (std::uint32_t line = 0; line < lines; ++line, dst += outStride, src += srcStride) {
            auto sample = [&](std::uint32_t i) {
                const std::uint8_t* s = src + 3 * std::min(i, samples - 1);
                return toYcc(s[2], s[1], s[0]);
            };
            // The first pair has no left neighbour, so sample 0 stands in for it and carries three
            // quarters of that pair's chroma weight.
            Ycc previousOdd = sample(0);
            for (std::uint32_t p = 0; p < pairs; ++p) {
                const Ycc even = sample(2 * p);
                // With an odd width the last sample is repeated as its own partner, for both its
                // luminance and its chroma.
                const Ycc odd = 2 * p + 1 < samples ? sample(2 * p + 1) : even;
                std::uint8_t* d = dst + 4 * p;
                d[0] = static_cast<std::uint8_t>(even.y);
                d[1] = static_cast<std::uint8_t>(odd.y);
                // A 1-2-1 filter centred on the even sample: neighbours 100 and 130 around 120
                // give 470 >> 2 = 117. The weights total 4, so the result still fits a byte.
                const int cb = (previousOdd.cb + 2 * even.cb + odd.cb) >> 2;
                const int cr = (previousOdd.cr + 2 * even.cr + odd.cr) >> 2;
                d[2] = static_cast<std::uint8_t>(crFirst ? cr : cb);
                d[3] = static_cast<std::uint8_t>(crFirst ? cb : cr);
                // Must come after the filter, which needs the odd sample of the pair before; it
                // becomes the left neighbour of the next pair.
                previousOdd = odd;
            }
        }
        return 0;
    }
    const std::uint32_t outStride = 3 * samples;
    *dstStride = static_cast<std::uint16_t>(outStride);
    const RgbOrder o(order == 1);
    // In this direction the chroma order depends on the export alone; order affects just the RGB
    // side.
    const int cbAt = cbCrExport ? 2 : 3, crAt = cbCrExport ? 3 : 2;
    for (std::uint32_t line = 0; line < lines; ++line, dst += outStride, src += srcStride) {
        for (std::uint32_t p = 0; p < pairs; ++p) {
            const std::uint8_t* s = src + 4 * p;
            // The last pair has no right neighbour, so averaging it with itself leaves its chroma
            // unchanged.
            const std::uint8_t* next = p + 1 < pairs ? s + 4 : s;
            // The second condition drops the padding sample of an odd width, so exactly samples
            // pixels are written per line.
            for (std::uint32_t half = 0; half < 2 && 2 * p + half < samples; ++half) {
                int cb = s[cbAt], cr = s[crAt];
                // The stored chroma is centred on the even sample, which uses it as is. The odd
                // sample lies halfway to the next pair and takes the average, so 100 and 111 give
                // 105.
                if (half) {
                    cb = (cb + next[cbAt]) >> 1;
                    cr = (cr + next[crAt]) >> 1;
                }
                int r, g, b;
                toRgb(s[half], cb, cr, r, g, b);
                std::uint8_t* d = dst + 3 * (2 * p + half);
                d[o.r] = static_cast<std::uint8_t>(r);
                d[1] = static_cast<std::uint8_t>(g);
                d[o.b] = static_cast<std::uint8_t>(b);
            }
        }
    }
    return 0;
}

} // namespace

void chromaTerms(const std::int16_t* tables, const std::uint8_t* cb, const std::uint8_t* cr, std::uint32_t count, std::int16_t* r,
                 std::int16_t* g, std::int16_t* b)
{
    // A caller's table is one run of 1024 entries: r at 0, gCr at 256, gCb at 512 and b at 768.
    // The order must match these offsets.
    const std::int16_t* rOf = tables ? tables : kInverse.rOffset.data();
    const std::int16_t* gOfCr = tables ? tables + 256 : kInverse.gCr.data();
    const std::int16_t* gOfCb = tables ? tables + 512 : kInverse.gCb.data();
    const std::int16_t* bOf = tables ? tables + 768 : kInverse.bOffset.data();
    std::uint32_t x = 0;
#if defined(__x86_64__)
    // The multipliers in termsEights encode the library's own factors, so a caller's tables have
    // to go through the lookup loop.
    if (!tables && haveSsse3())
        x = termsEights(cb, cr, count, r, g, b);
#endif
    for (; x < count; ++x) {
        const std::uint8_t c = cb[x], d = cr[x];
        r[x] = rOf[d];
        // The sum is halved, not each part: 181 and -29 give 152 >> 1 = 76, whereas halving them
        // separately would give 90 - 15 = 75.
        g[x] = static_cast<std::int16_t>((gOfCr[d] + gOfCb[c]) >> 1);
        b[x] = bOf[c];
    }
}

void writeRgbLine(std::uint8_t* out, const std::uint8_t* y, const std::int16_t* r, const std::int16_t* g,
                  const std::int16_t* b, std::uint32_t width, bool doubled, bool bgr)
{
    std::uint32_t x = 0;
#if defined(__x86_64__)
    // Usable with a caller's tables too, since the terms arrive already computed and the vector
    // code just adds them to Y.
    if (haveSsse3())
        x = kRgbSixteens[doubled][bgr](out, y, r, g, b, width);
#endif
    const RgbOrder o(bgr);
    for (; x < width; ++x) {
        // When doubled, pixels 4 and 5 share term 2, and an odd width needs (width + 1) / 2 terms.
        // The terms are repeated without smoothing.
        const std::uint32_t t = doubled ? x >> 1 : x;
        std::uint8_t* p = out + 3 * x;
        p[o.r] = clampSample(y[x] + r[t]);
        p[1] = clampSample(y[x] - g[t]);
        p[o.b] = clampSample(y[x] + b[t]);
    }
}

// ---- Chroma levels and palettes -------------------------------------------
// (the maps themselves are generated when the library is built)

using namespace palettes;

// These accessors hand out the storage of the generated arrays themselves, not copies, so callers
// must not free them.
const std::uint8_t* cbLevels() { return kCbLevels.data(); }
const std::uint8_t* crLevels() { return kCrLevels.data(); }
const std::uint8_t* paletteVga() { return kVga.data(); }
const std::uint8_t* paletteXga() { return kXga.data(); }
const std::uint8_t* paletteGrey() { return kGrey.data(); }
const std::uint8_t* greyMapTable() { return kGreyMapTable.data(); }

} // namespace vexajpg

// ---- Exports -------------------------------------------------------------------

QAN_EXPORT_C std::uint32_t rgbToYCbCr(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t lines,
                                      std::uint32_t samples, std::uint32_t destinationStride,
                                      std::uint32_t sourceStride, std::uint32_t order, std::uint32_t direction)
{
    // Only the low 16 bits of each stride count, so a negative stride for bottom-up images cannot
    // be passed: -48 would be taken as 65488.
    return vexajpg::convert3(destination, source, lines, samples, destinationStride & 0xFFFF, sourceStride & 0xFFFF,
                             order, direction, false);
}

QAN_EXPORT_C std::uint32_t rgbToYCrCb(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t lines,
                                      std::uint32_t samples, std::uint32_t destinationStride,
                                      std::uint32_t sourceStride, std::uint32_t order, std::uint32_t direction)
{
    // The final true places Cr at byte 1 and Cb at byte 2 of each sample, for reading as well as
    // writing.
    return vexajpg::convert3(destination, source, lines, samples, destinationStride & 0xFFFF, sourceStride & 0xFFFF,
                             order, direction, true);
}

// The source stride comes before the destination stride here, the reverse of rgbToYCbCr, and the
// destination stride is an output that must not be null.
QAN_EXPORT_C std::uint32_t rgbToYYCbCr(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t lines,
                                       std::uint32_t samples, std::uint32_t sourceStride,
                                       std::uint16_t* destinationStride, std::uint32_t order, std::uint32_t direction)
{
    return vexajpg::convertPairs(destination, source, lines, samples, sourceStride & 0xFFFF, destinationStride, order,
                                 direction, true);
}

QAN_EXPORT_C std::uint32_t rgbToYYCrCb(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t lines,
                                       std::uint32_t samples, std::uint32_t sourceStride,
                                       std::uint16_t* destinationStride, std::uint32_t order, std::uint32_t direction)
{
    // With false, Cr precedes Cb in both directions and for any order value.
    return vexajpg::convertPairs(destination, source, lines, samples, sourceStride & 0xFFFF, destinationStride, order,
                                 direction, false);
}
