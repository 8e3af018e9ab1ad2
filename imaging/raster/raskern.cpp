// imaging/raster/raskern.cpp — the byte kernels behind the line filters.

#include "imaging/raster/raskern.h"
#include "imaging/raster/colkern.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vexa::kernel {

// Transforms raster lines in bulk: bit inversion, line and pixel reversal, joining and splitting
// of planes, and conversion between RGB and luma with two chrominance samples. The exported colour
// conversions are mostly thin shells over templates, whose arguments fix the channel order. On
// x86-64 a vector routine first takes whole blocks and returns the number of pixels done, and the
// scalar loop carries on from that pixel with the same chrominance history. The two paths must
// therefore give identical bytes, or a line would change character where one hands over to the
// other. The only state kept between calls is the cached CPU tests.
void invertBytes(std::size_t count, std::uint8_t* buffer)
{
    // Eight bytes a step: a bilevel page of white-is-zero lines is inverted
    // whole on its way out, and the compiler leaves the byte loop as it is.
    std::size_t i = 0;
    // The bound is written i + 8 <= count because count - 8 would wrap for a count below eight.
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        // The word goes through memcpy because buffer may start at any address; a cast pointer
        // would need alignment.
        std::memcpy(&word, buffer + i, 8);
        word = ~word;
        std::memcpy(buffer + i, &word, 8);
    }
    // At most seven bytes are left here, and a count of zero passes both loops untouched.
    for (; i < count; ++i)
        buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
}

void copyLinesReversed(std::uint32_t lines, std::size_t bytesPerLine, const std::uint8_t* source,
                       std::uint8_t* destination)
{
    for (std::uint32_t i = 0; i < lines; ++i)
        std::memcpy(destination + std::size_t{lines - 1 - i} * bytesPerLine, source + std::size_t{i} * bytesPerLine,
                    bytesPerLine);
}

// Works in three passes: byte order, bit order within each byte, then a left shift that removes
// the padding now in front. For a width of 10 there are 2 bytes and a shift of 6: pixel 9 sits at
// bit 1 of the first byte after the reversal and moves up to bit 7.
void mirror1(std::uint32_t width, std::uint8_t* line)
{
    const std::size_t bytes = (std::size_t{width} + 7) / 8;
    std::reverse(line, line + bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        line[i] = kBitsReversed[line[i]];
    // The line ended inside its last byte, so it now starts there: shift it to bit 0.
    const unsigned shift = static_cast<unsigned>(bytes * 8 - width);
    // A width that is a multiple of eight has no padding, so the line is already in place.
    if (shift == 0)
        return;
    // The pass must run forwards, since each byte takes its low bits from the following byte
    // before that one is shifted. The last byte has no successor and is filled with zeros.
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t next = i + 1 < bytes ? line[i + 1] : 0;
        line[i] = static_cast<std::uint8_t>((line[i] << shift) | (next >> (8 - shift)));
    }
}

void mirror8(std::uint32_t width, std::uint8_t* line) { std::reverse(line, line + width); }

void mirror24(std::uint32_t width, std::uint8_t* line)
{
    // Besides skipping a single pixel, this keeps width - 1 from wrapping to a huge index when the
    // width is 0.
    if (width < 2)
        return;
    // Whole pixels trade places from both ends inwards while their three bytes keep their order,
    // so RGB stays RGB. In an odd width the middle pixel is left alone.
    for (std::size_t i = 0, j = width - 1; i < j; ++i, --j) {
        std::swap(line[3 * i], line[3 * j]);
        std::swap(line[3 * i + 1], line[3 * j + 1]);
        std::swap(line[3 * i + 2], line[3 * j + 2]);
    }
}

// The planes are listed from 3 down to 1, yet plane1 fills byte 0. Passing them in ascending order
// would compile and silently exchange the first and third channels.
void Interleave3Planes(std::size_t count, std::uint8_t* destination, const std::uint8_t* plane3,
                       const std::uint8_t* plane2, const std::uint8_t* plane1)
{
    for (std::size_t i = 0; i < count; ++i) {
        destination[3 * i] = plane1[i];
        destination[3 * i + 1] = plane2[i];
        destination[3 * i + 2] = plane3[i];
    }
}

namespace {

// Here count is the end index, not a length: pixels from up to count - 1 are split. That lets the
// vector routine pass its stopping point and the full count. The restrict qualifiers promise that
// the planes overlap neither one another nor the source.
void deinterleave3Bytes(std::size_t from, std::size_t count, std::uint8_t* __restrict plane3,
                        std::uint8_t* __restrict plane2, std::uint8_t* __restrict plane1,
                        const std::uint8_t* __restrict source)
{
    for (std::size_t i = from; i < count; ++i) {
        plane1[i] = source[3 * i];
        plane2[i] = source[3 * i + 1];
        plane3[i] = source[3 * i + 2];
    }
}

#if defined(__x86_64__)
// Sixteen pixels a step, the 48 bytes as three vectors: byte o of plane p
// is source byte 3o + p, which vector (3o + p) / 16 holds; each plane is
// the three vectors shuffled into place and joined.
struct SplitMasks {
    // Indexed by plane, then source vector, then output byte.
    std::uint8_t at[3][3][16];
};

constexpr SplitMasks splitMasks()
{
    SplitMasks m{};
    for (unsigned p = 0; p < 3; ++p)
        for (unsigned v = 0; v < 3; ++v)
            for (unsigned o = 0; o < 16; ++o) {
                // For plane 1, output byte 5 is source byte 16, so vector 1 supplies it from
                // position 0 and the other two vectors get 0x80.
                const unsigned byte = 3 * o + p;
                // A mask byte with its top bit set makes the shuffle write zero, which lets the
                // three partial results be joined by a plain OR.
                m.at[p][v][o] = static_cast<std::uint8_t>(byte / 16 == v ? byte % 16 : 0x80);
            }
    return m;
}

// Must be reached only after a CPU test, because the target attribute lets it use SSSE3
// instructions whatever the rest of the program is built for. It finishes the line itself, handing
// the last 0 to 15 pixels to the byte loop.
[[gnu::target("ssse3")]] void deinterleave3Vectors(std::size_t count, std::uint8_t* plane3,
                                                            std::uint8_t* plane2, std::uint8_t* plane1,
                                                            const std::uint8_t* source)
{
    static constexpr SplitMasks kMasks = splitMasks();
    __m128i mask[3][3];
    for (unsigned p = 0; p < 3; ++p)
        for (unsigned v = 0; v < 3; ++v)
            mask[p][v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.at[p][v]));
    // Ordered so that index p is the byte position within a pixel, matching the first index of the
    // masks.
    std::uint8_t* planes[3] = {plane1, plane2, plane3};
    std::size_t i = 0;
    // A step is taken only when all 48 source bytes belong to the line, so neither the loads nor
    // the stores pass its end.
    for (; i + 16 <= count; i += 16) {
        const std::uint8_t* from = source + 3 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        for (unsigned p = 0; p < 3; ++p) {
            const __m128i joined = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask[p][0]), _mm_shuffle_epi8(b, mask[p][1])),
                                                _mm_shuffle_epi8(c, mask[p][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[p] + i), joined);
        }
    }
    deinterleave3Bytes(i, count, plane3, plane2, plane1, source);
}
#endif

} // namespace

void deinterleave3(std::size_t count, std::uint8_t* plane3, std::uint8_t* plane2, std::uint8_t* plane1,
                   const std::uint8_t* source)
{
#if defined(__x86_64__)
    // Tested once, on the first call, and kept for later ones.
    static const bool vectors = __builtin_cpu_supports("ssse3");
    if (vectors) {
        deinterleave3Vectors(count, plane3, plane2, plane1, source);
        return;
    }
#endif
    deinterleave3Bytes(0, count, plane3, plane2, plane1, source);
}

// The planes of one line lie planeSize bytes apart, so the four pointers advance together by
// planeBytesPerLine. With 10 output bytes a line and at least 3 plane bytes, sourceBytes is 3: two
// plane bytes give eight output bytes and the third gives the last two.
void assemblePlanes(std::uint32_t lines, std::size_t planeSize, std::uint32_t outputBytesPerLine,
                    std::uint32_t planeBytesPerLine, std::uint8_t* destination, const std::uint8_t* source)
{
    // Each plane byte holds eight pixels, which make four output bytes.
    const std::uint32_t sourceBytes = std::min(planeBytesPerLine, (outputBytesPerLine + 3) / 4);
    for (std::uint32_t y = 0; y < lines; ++y) {
        const std::uint8_t* p1 = source + std::size_t{y} * planeBytesPerLine;
        const std::uint8_t* p2 = p1 + planeSize;
        const std::uint8_t* p3 = p2 + planeSize;
        const std::uint8_t* p4 = p3 + planeSize;
        std::uint8_t* out = destination + std::size_t{y} * outputBytesPerLine;
        for (std::uint32_t i = 0; i < sourceBytes; ++i) {
            // The second condition cuts the last plane byte short when the output line does not
            // end on a multiple of four bytes.
            for (unsigned pair = 0; pair < 4 && 4 * i + pair < outputBytesPerLine; ++pair) {
                // Pair 0 takes bits 7 and 6, pair 3 bits 1 and 0, so the leftmost pixel ends in
                // the high nibble of the first output byte. A pixel set in planes 1 and 3 only
                // becomes binary 1010, or 10.
                const unsigned high = 7 - 2 * pair, low = 6 - 2 * pair;
                auto pixel = [&](unsigned bit) {
                    return static_cast<unsigned>(((p1[i] >> bit) & 1u) << 3 | ((p2[i] >> bit) & 1u) << 2 |
                                                 ((p3[i] >> bit) & 1u) << 1 | ((p4[i] >> bit) & 1u));
                };
                out[4 * i + pair] = static_cast<std::uint8_t>(pixel(high) << 4 | pixel(low));
            }
        }
        // Plane lines shorter than the output leave a remainder, which is cleared so that no
        // earlier buffer contents show through.
        for (std::uint32_t b = 4 * sourceBytes; b < outputBytesPerLine; ++b)
            out[b] = 0;
    }
}

void translateBytes(std::size_t count, const std::uint8_t* table, std::uint8_t* buffer)
{
    // A byte can index any of the table's 256 entries and no others, so no range test is needed.
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = table[buffer[i]];
}

// --- colour ---

namespace {

using colour::cbOf;
using colour::crOf;
using colour::luminance;

inline std::uint8_t clampByte(std::int32_t v) { return static_cast<std::uint8_t>(colour::clamp255(v)); }

// Y, then the two chrominance samples in the order asked, of each pixel.
template <bool CrFirst>
void rgbToLumaChroma(std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    // The pixel is read and converted in full before its three bytes are written, so out may be
    // the same buffer as in.
    for (std::size_t i = 0; i < count; ++i, in += 3, out += 3) {
        const std::uint8_t r = in[0], b = in[2];
        const std::uint8_t y = luminance(in);
        // Both differences are taken against the rounded 8-bit luma, not the exact sum; the vector
        // path does likewise, and using a finer luma in one of them would make the results differ.
        const std::uint8_t cr = crOf(r, y), cb = cbOf(b, y);
        out[0] = y;
        out[1] = CrFirst ? cr : cb;
        out[2] = CrFirst ? cb : cr;
    }
}

#if defined(__x86_64__)
// The tables of colkern.h as the linear forms they round: over every input
// each of these equals its table's entry (the kernels' tests compare all
// 2^24 colours), so that a register of pixels goes through at a time
// without a lookup. Y = (TR + TG + TB) >> 2 with TR = (4899 R + 2018) >> 12,
// TG = (4809 G + 972) >> 11, TB = ((3735 B + 4151) >> 13) + 1;
// Cr = 128 + ((5841 d + 4089) >> 13) for d = R - Y, Cb = 128 +
// ((18481 d + 16403) >> 15) less one at d = -226 and d = 125 for d = B - Y,
// both clamped to 0..255.

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// Shuffles taking channel c of eight of sixteen pixels (48 bytes in three
// registers) into eight 16-bit lanes, [3 × set + c][register]: lane l of set
// s holds pixel s × setStep + l × laneStep.
struct PixelShuffles {
    // The alignment is required, since the rows are read with aligned loads; at 16 bytes a row,
    // every row then starts on a 16-byte boundary.
    alignas(16) std::int8_t mask[6][3][16];
};
// Steps (1, 2) separate left and right pixels of pairs; steps (8, 1) separate the first eight
// pixels from the next eight.
constexpr PixelShuffles pixelShuffles(int setStep, int laneStep)
{
    PixelShuffles s{};
    for (int set = 0; set < 2; ++set)
        for (int c = 0; c < 3; ++c)
            for (int reg = 0; reg < 3; ++reg)
                for (int lane = 0; lane < 8; ++lane) {
                    // The byte's position relative to this register. With steps (1, 2), set 1,
                    // lane 2 and channel 2 mean pixel 5, byte 17: out of range for register 0,
                    // position 1 in register 1.
                    const int at = 3 * (set * setStep + lane * laneStep) + c - 16 * reg;
                    s.mask[3 * set + c][reg][2 * lane] = static_cast<std::int8_t>(at >= 0 && at < 16 ? at : -128);
                    // The upper byte is always zeroed, which widens the sample to an unsigned
                    // 16-bit value.
                    s.mask[3 * set + c][reg][2 * lane + 1] = -128;
                }
    return s;
}
// The left pixels of the pairs, then the right ones.
constexpr PixelShuffles kPairShuffles = pixelShuffles(1, 2);

// (factor × x + offset) >> shift of eight 16-bit lanes, in 32 bits.
template <int Shift>
[[gnu::target("ssse3")]] inline __m128i linear(__m128i x, std::int16_t factor, std::int16_t offset)
{
    const __m128i ones = _mm_set1_epi16(1);
    // Factor and offset share a 32-bit lane, and the casts to unsigned keep a negative factor from
    // spilling its sign into the offset.
    const __m128i form = _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(offset)) << 16 |
                                        static_cast<std::uint16_t>(factor));
    // Multiply-add on the pairs (x, 1) gives x × factor + offset in one instruction. The shift is
    // arithmetic and so rounds down: with 5841, 4089 and 13, x = 100 gives 71 and x = -100 gives
    // -71.
    const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, ones), form), Shift);
    const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, ones), form), Shift);
    return _mm_packs_epi32(low, high);
}

// RGB to the pairs with AVX2, thirty-two pixels at a time: each 128-bit
// half of a register holds sixteen pixels, the low half the first sixteen
// (without AVX2 the tables serve).
bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// The AVX2 byte shuffle works within each 128-bit half, so both halves need the same mask.
[[gnu::target("avx2")]] inline __m256i bothHalves(const std::int8_t* shuffle)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(shuffle)));
}

// The index which is 3 × set + channel: 0 to 2 are R, G, B of the left pixels, 3 to 5 those of the
// right ones.
[[gnu::target("avx2")]] inline __m256i channel2(int which, __m256i a, __m256i b, __m256i c)
{
    const auto& m = kPairShuffles.mask[which];
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, bothHalves(m[0])), _mm256_shuffle_epi8(b, bothHalves(m[1]))),
                           _mm256_shuffle_epi8(c, bothHalves(m[2])));
}

// Bytes at low in the low half, those 48 further in the high half.
[[gnu::target("avx2")]] inline __m256i halves(const std::uint8_t* low)
{
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(low + 48), reinterpret_cast<const __m128i*>(low));
}

// The 256-bit counterpart of linear, giving the same values for the same arguments.
template <int Shift>
[[gnu::target("avx2")]] inline __m256i linear2(__m256i x, std::int16_t factor, std::int16_t offset)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i form = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint16_t>(offset)) << 16 |
                                           static_cast<std::uint16_t>(factor));
    const __m256i low = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, ones), form), Shift);
    const __m256i high = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(x, ones), form), Shift);
    return _mm256_packs_epi32(low, high);   // within each half, as the unpacks were
}

[[gnu::target("avx2")]] inline __m256i luma2(__m256i r, __m256i g, __m256i b)
{
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(linear2<12>(r, 4899, 2018), linear2<11>(g, 4809, 972)),
                                         linear2<13>(b, 3735, 4151));
    // The 1 belongs to the blue term, and has to be added before the shift. White sums to 305 +
    // 599 + 117 = 1021 and gives 255, so the result always fits a byte.
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(1)), 2);
}

[[gnu::target("avx2")]] inline __m256i clamped2(__m256i v)
{
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// Pure red has Y = 76 and a difference of 179, which comes to 256; the clamp brings it back to
// 255.
[[gnu::target("avx2")]] inline __m256i redChroma2(__m256i r, __m256i y)
{
    return clamped2(_mm256_add_epi16(linear2<13>(_mm256_sub_epi16(r, y), 5841, 4089), _mm256_set1_epi16(128)));
}

[[gnu::target("avx2")]] inline __m256i blueChroma2(__m256i b, __m256i y)
{
    const __m256i d = _mm256_sub_epi16(b, y);
    __m256i v = _mm256_add_epi16(linear2<15>(d, 18481, 16403), _mm256_set1_epi16(128));
    // A compare yields -1 in matching lanes, so adding it subtracts one. Pure yellow has Y = 226
    // and B = 0: the linear form gives 1, and the correction makes it 0.
    v = _mm256_add_epi16(v, _mm256_cmpeq_epi16(d, _mm256_set1_epi16(-226)));
    v = _mm256_add_epi16(v, _mm256_cmpeq_epi16(d, _mm256_set1_epi16(125)));
    return clamped2(v);
}

// The pair means of both halves: the low half's previous sample is the
// high half of the right samples before, the high half's the low half of
// these.
[[gnu::target("avx2")]] inline __m256i pairMean2(__m256i before, __m256i left, __m256i right)
{
    // Within each half this shifts the right samples up one lane and brings the preceding sample
    // into lane 0, so lane k holds the right sample of pair k - 1.
    const __m256i previous = _mm256_alignr_epi8(right, _mm256_permute2x128_si256(before, right, 0x21), 14);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(previous, right), _mm256_slli_epi16(left, 1)), 2);
}

// Takes whole blocks of 32 pixels, 96 bytes in and 64 out, and returns the pixels done. The two
// references carry the chrominance history in and out; the pointers are copies, so the caller must
// advance its own.
template <bool CrFirst>
[[gnu::target("avx2")]] std::size_t rgbToPairedAvx2(std::size_t count, std::uint8_t* out, const std::uint8_t* in,
                                                   std::uint32_t& previousCr, std::uint32_t& previousCb)
{
    // All lanes are filled, but the first pairMean2 uses just the topmost one.
    __m256i crBefore = _mm256_set1_epi16(static_cast<std::int16_t>(previousCr));
    __m256i cbBefore = _mm256_set1_epi16(static_cast<std::int16_t>(previousCb));
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32, in += 96, out += 64) {
        const __m256i a = halves(in), b = halves(in + 16), c = halves(in + 32);
        const __m256i rLeft = channel2(0, a, b, c), rRight = channel2(3, a, b, c);
        const __m256i bLeft = channel2(2, a, b, c), bRight = channel2(5, a, b, c);
        const __m256i yLeft = luma2(rLeft, channel2(1, a, b, c), bLeft);
        const __m256i yRight = luma2(rRight, channel2(4, a, b, c), bRight);
        const __m256i crRight = redChroma2(rRight, yRight), cbRight = blueChroma2(bRight, yRight);
        const __m256i cr = pairMean2(crBefore, redChroma2(rLeft, yLeft), crRight);
        const __m256i cb = pairMean2(cbBefore, blueChroma2(bLeft, yLeft), cbRight);
        // The unfiltered right samples become the history, not the means just made; otherwise the
        // smoothing would run on from pair to pair.
        crBefore = crRight;
        cbBefore = cbRight;
        // Left luma in the low byte and right luma in the high one gives memory order Y, Y. The OR
        // relies on lanes staying within 0 to 255.
        const __m256i lumas = _mm256_or_si256(yLeft, _mm256_slli_epi16(yRight, 8));
        const __m256i chromas =
            CrFirst ? _mm256_or_si256(cr, _mm256_slli_epi16(cb, 8)) : _mm256_or_si256(cb, _mm256_slli_epi16(cr, 8));
        const __m256i low = _mm256_unpacklo_epi16(lumas, chromas), high = _mm256_unpackhi_epi16(lumas, chromas);
        // The unpacks leave pairs 0-3 and 8-11 in low, 4-7 and 12-15 in high. These permutes
        // restore line order: pairs 0 to 7 first, then 8 to 15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }
    // Lane 15 is the right pixel of the last pair done, which the scalar loop needs as its
    // previous sample.
    previousCr = static_cast<std::uint32_t>(_mm256_extract_epi16(crBefore, 15));
    previousCb = static_cast<std::uint32_t>(_mm256_extract_epi16(cbBefore, 15));
    return i;
}

// Back from Y, Cr, Cb by the inverse tables' linear forms (c the
// chrominance sample): RFromCr = (5743 (c - 128) + 2034) >> 12;
// GFromCr2 = (2925 (c - 128) + 1081) >> 11 with 2 more at 0, 1 less at 64
// and 1 more at 192; GFromCb2 = -((1409 (128 - c) + 3) >> 11) below 128
// (1 more at 0), else (176 (c - 128) + 128) >> 8; BFromCb = (3629 (c - 128)
// + 1031) >> 11 with 1 more at 0 and at 127.

// Channel c of pixels 8 × half to 8 × half + 7 into 16-bit lanes,
// [3 × half + c]; and back, the bytes of the three output registers from
// the channels' bytes, [register][channel].
constexpr PixelShuffles kPlaneShuffles = pixelShuffles(8, 1);
struct PixelOutput {
    alignas(16) std::int8_t out[3][3][16];
};
constexpr PixelOutput kPixelOutput = [] {
    PixelOutput s{};
    for (int reg = 0; reg < 3; ++reg)
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 16; ++j) {
                // Output byte 20 lies in register 1 at position 4 and is channel 2 of pixel 6,
                // because 20 = 3 × 6 + 2.
                const int at = 16 * reg + j;
                s.out[reg][c][j] = static_cast<std::int8_t>(at % 3 == c ? at / 3 : -128);
            }
    return s;
}();

[[gnu::target("ssse3")]] inline __m128i plane(int which, __m128i a, __m128i b, __m128i c)
{
    const auto* m = reinterpret_cast<const __m128i*>(kPlaneShuffles.mask[which]);
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(m)), _mm_shuffle_epi8(b, _mm_load_si128(m + 1))),
                        _mm_shuffle_epi8(c, _mm_load_si128(m + 2)));
}

// value where c equals at, else 0.
[[gnu::target("ssse3")]] inline __m128i where(__m128i c, std::int16_t at, std::int16_t value)
{
    return _mm_and_si128(_mm_cmpeq_epi16(c, _mm_set1_epi16(at)), _mm_set1_epi16(value));
}

// R, G, B of eight pixels, 16-bit lanes unclamped.
[[gnu::target("ssse3")]] inline void rgbOfLanes(__m128i y, __m128i cr, __m128i cb, __m128i& r, __m128i& g, __m128i& b)
{
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i dr = _mm_sub_epi16(cr, centre), db = _mm_sub_epi16(cb, centre);
    r = _mm_add_epi16(y, linear<12>(dr, 5743, 2034));
    __m128i gFromCr = linear<11>(dr, 2925, 1081);
    gFromCr = _mm_add_epi16(gFromCr, _mm_add_epi16(_mm_add_epi16(where(cr, 0, 2), where(cr, 64, -1)), where(cr, 192, 1)));
    // The Cb share of green has a different slope on each side of 128, so both forms are computed
    // from the distance and this mask picks one per lane.
    const __m128i below = _mm_cmpgt_epi16(centre, cb);
    const __m128i distance = _mm_abs_epi16(db);
    const __m128i gFromCbBelow = _mm_sub_epi16(_mm_setzero_si128(), linear<11>(distance, 1409, 3));
    __m128i gFromCb = _mm_or_si128(_mm_and_si128(below, gFromCbBelow), _mm_andnot_si128(below, linear<8>(distance, 176, 128)));
    gFromCb = _mm_add_epi16(gFromCb, where(cb, 0, 1));
    // The two shares are summed before halving, so rounding happens once. With Cr = 128 and Cb = 0
    // they are 0 and -87; the shift gives -44, and green rises by 44.
    g = _mm_sub_epi16(y, _mm_srai_epi16(_mm_add_epi16(gFromCb, gFromCr), 1));
    b = _mm_add_epi16(y, _mm_add_epi16(linear<11>(db, 3629, 1031), _mm_add_epi16(where(cb, 0, 1), where(cb, 127, 1))));
}

// The line's first count / 16 × 16 pixels; returns the pixels done.
[[gnu::target("ssse3")]] std::size_t yCrCbToRgbSsse3(std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16, in += 48, out += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        __m128i r0, g0, b0, r1, g1, b1;
        // Channel 1 is taken as Cr and channel 2 as Cb; planes 0 to 2 cover pixels 0 to 7, planes
        // 3 to 5 the next eight.
        rgbOfLanes(plane(0, a, b, c), plane(1, a, b, c), plane(2, a, b, c), r0, g0, b0);
        rgbOfLanes(plane(3, a, b, c), plane(4, a, b, c), plane(5, a, b, c), r1, g1, b1);
        // The packs clamp to 0..255.
        const __m128i channels[3] = {_mm_packus_epi16(r0, r1), _mm_packus_epi16(g0, g1), _mm_packus_epi16(b0, b1)};
        for (int reg = 0; reg < 3; ++reg) {
            const auto* m = reinterpret_cast<const __m128i*>(kPixelOutput.out[reg]);
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(channels[0], _mm_load_si128(m)),
                                                        _mm_shuffle_epi8(channels[1], _mm_load_si128(m + 1))),
                                           _mm_shuffle_epi8(channels[2], _mm_load_si128(m + 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * reg), v);
        }
    }
    return i;
}
#endif

// The paired form from RGB: a pair's chrominance is (previous + 2 × left +
// right) / 4, the previous being the right pixel of the pair before (the
// first pixel itself before the first pair).
template <bool CrFirst>
void rgbToPaired(std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    // The history below is seeded from the first pixel, which an empty line does not have.
    if (count == 0)
        return;
    std::uint32_t y = luminance(in);
    std::uint32_t previousCr = crOf(in[0], std::int32_t(y)), previousCb = cbOf(in[2], std::int32_t(y));
    std::size_t i = 0;
#if defined(__x86_64__)
    if (count >= 32 && haveAvx2()) {
        // The history is updated by reference, so the scalar loop goes on exactly where the blocks
        // stopped.
        i = rgbToPairedAvx2<CrFirst>(count, out, in, previousCr, previousCb);
        in += 3 * i;
        out += 2 * i;
    }
#endif
    for (; i + 2 <= count; i += 2, in += 6, out += 4) {
        const std::int32_t ya = luminance(in), yb = luminance(in + 3);
        const std::uint32_t crB = crOf(in[3], yb), cbB = cbOf(in[5], yb);
        // In the first pair previous equals left, so the mean becomes (3 × left + right) / 4,
        // rounded down.
        const std::uint32_t cr = (previousCr + 2u * crOf(in[0], ya) + crB) >> 2;
        const std::uint32_t cb = (previousCb + 2u * cbOf(in[2], ya) + cbB) >> 2;
        out[0] = static_cast<std::uint8_t>(ya);
        out[1] = static_cast<std::uint8_t>(yb);
        out[2] = static_cast<std::uint8_t>(CrFirst ? cr : cb);
        out[3] = static_cast<std::uint8_t>(CrFirst ? cb : cr);
        previousCr = crB;
        previousCb = cbB;
    }
    // An odd last pixel stands in for its missing partner and still fills a four-byte group, so
    // the output takes 2 × (count + 1) bytes for an odd count.
    if (i < count) {
        const std::int32_t yc = luminance(in);
        const std::uint32_t cr = (previousCr + 3u * crOf(in[0], yc)) >> 2;
        const std::uint32_t cb = (previousCb + 3u * cbOf(in[2], yc)) >> 2;
        out[0] = out[1] = static_cast<std::uint8_t>(yc);
        out[2] = static_cast<std::uint8_t>(CrFirst ? cr : cb);
        out[3] = static_cast<std::uint8_t>(CrFirst ? cb : cr);
    }
}

template <unsigned A, unsigned B>
void swapBytes(std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    for (std::size_t i = 0; i < count; ++i, in += 3, out += 3) {
        // The copy lets out equal in; without it the first store would destroy a byte still to be
        // moved.
        const std::uint8_t p[3] = {in[0], in[1], in[2]};
        out[A] = p[B];
        // The index 3 - A - B is the byte that stays put: 1 for <0, 2>, 0 for <1, 2>.
        out[3 - A - B] = p[3 - A - B];
        out[B] = p[A];
    }
}

// The sum is formed in unsigned, so it cannot wrap at 255; halves round down, 255 and 254 giving
// 254.
inline std::uint8_t mean(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((unsigned{a} + b) >> 1); }

} // namespace

void RgbToGrayKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    // Output byte i never lies beyond source byte 3 × i, so the conversion may run in place.
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = luminance(source + 3 * i);
}

void RgbToYCrCbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    rgbToLumaChroma<true>(count, destination, source);
}

void RgbToYCbCrKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    rgbToLumaChroma<false>(count, destination, source);
}

void RgbToYYCrCbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    rgbToPaired<true>(count, destination, source);
}

void RgbToYYCbCrKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    rgbToPaired<false>(count, destination, source);
}

void YCrCbToRgbKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    std::size_t i = 0;
#if defined(__x86_64__)
    // A shorter line would not fill one vector block. Whatever the blocks leave, at most 15
    // pixels, goes through the table loop.
    if (count >= 16 && haveSsse3()) {
        i = yCrCbToRgbSsse3(count, destination, source);
        source += 3 * i;
        destination += 3 * i;
    }
#endif
    for (; i < count; ++i, source += 3, destination += 3) {
        // The three samples are copied to locals before any store, so in-place use works here too.
        const std::int32_t y = source[0];
        const std::uint8_t cr = source[1], cb = source[2];
        const std::int32_t g = y - ((colour::kGFromCb2[cb] + colour::kGFromCr2[cr]) >> 1);
        destination[0] = clampByte(y + colour::kRFromCr[cr]);
        destination[1] = clampByte(g);
        destination[2] = clampByte(y + colour::kBFromCb[cb]);
    }
}

void SwapRBKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    swapBytes<0, 2>(count, destination, source);
}

void SwapChromaKernel(std::size_t count, std::uint8_t* destination, const std::uint8_t* source)
{
    swapBytes<1, 2>(count, destination, source);
}

void SubsampleChromaKernel(std::uint16_t exchange, std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    if (count == 0)
        return;
    // A nonzero exchange swaps which source chrominance is written first in each group.
    const unsigned a = exchange ? 2 : 1, b = exchange ? 1 : 2;
    unsigned previousA = in[a], previousB = in[b];
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2, in += 6, out += 4) {
        out[0] = in[0];
        out[1] = in[3];
        // Weights 1, 2, 1 over the previous right, the left and the right sample: 100, 100 and 120
        // give 420 >> 2 = 105.
        out[2] = static_cast<std::uint8_t>((previousA + 2u * in[a] + in[3 + a]) >> 2);
        out[3] = static_cast<std::uint8_t>((previousB + 2u * in[b] + in[3 + b]) >> 2);
        previousA = in[3 + a];
        previousB = in[3 + b];
    }
    if (i < count) {
        out[0] = in[0];
        out[2] = static_cast<std::uint8_t>((previousA + 3u * in[a]) >> 2);
        out[3] = static_cast<std::uint8_t>((previousB + 3u * in[b]) >> 2);
    }
}

void UpsampleChromaKernel(std::uint16_t exchange, std::size_t count, std::uint8_t* out, const std::uint8_t* in)
{
    const std::size_t full = count / 2;
    const unsigned first = exchange ? 3 : 2;
    const unsigned second = exchange ? 2 : 3;
    // Four bytes become six, so the output overtakes the input and the two buffers must be
    // separate.
    for (std::size_t g = 0; g < full; ++g, in += 4, out += 6) {
        const bool last = g + 1 == full;
        out[0] = in[0];
        out[1] = in[first];
        out[2] = in[second];
        out[3] = in[1];
        // The left pixel keeps the group's own chrominance and the right one takes the mean with
        // the next group's. The last full group repeats its own instead of reading ahead.
        out[4] = last ? in[first] : mean(in[first], in[4 + first]);
        out[5] = last ? in[second] : mean(in[second], in[4 + second]);
    }
    // An odd last pixel uses only the first luma of its group.
    if (count & 1) {
        out[0] = in[0];
        out[1] = in[first];
        out[2] = in[second];
    }
}

void FillWordsKernel(std::uint32_t value, std::size_t count, std::uint32_t* destination)
{
    std::fill(destination, destination + count, value);
}

} // namespace vexa::kernel
