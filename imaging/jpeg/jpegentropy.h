// imaging/jpeg/jpegentropy.h — the entropy-coded segment machinery that the
// DCT and the lossless kernels share: the compressed bytes as a decoder reads
// them (the carry, then the current buffer, with the MCU checkpoint), the
// Huffman bit reader, the QM decoder, the end of an interval; and the
// Huffman bit writer and QM encoder of the encoders.
#pragma once

#include "imaging/jpeg/jpegkernel.h"

#include <cstdint>

namespace vexajpg {

// ---- Decoding ---------------------------------------------------------------

// The decoder ran out of compressed bytes inside a unit (or a marker).
struct NeedBytes {};
// The scan ends with a status.
struct KernelStop {
    std::uint16_t status;
};

// The byte ahead bytes past the read position, -1 when not there yet.
int peekByte(const PDS& p, std::uint32_t ahead);
void consume(PDS& p, std::uint32_t n);
// What has been read is done with: the unit that follows starts here.
void checkpoint(PDS& p);
// Back to the checkpoint, every byte read since kept in the carry; false
// when the carry cannot hold them.
bool rewind(PDS& p);

void fillBits(PDS& p);

inline void need(PDS& p, int n)
{
    if (p.reader.count < n) {
        fillBits(p);
        if (p.reader.count < n)
            throw NeedBytes{};
    }
}

inline unsigned peekBits(const PDS& p, int n)
{
    return static_cast<unsigned>(p.reader.bits >> (64 - n));
}

inline void skipBits(PDS& p, int n)
{
    p.reader.bits <<= n;
    p.reader.count -= n;
}

// The value of size extra bits (1..16): negative when the first is 0.
// Without a branch, as the signs of coefficients are not foreseeable.
inline int extendBits(unsigned bits, int size)
{
    const int v = static_cast<int>(bits);
    const int negative = static_cast<int>((bits >> (size - 1)) & 1) - 1;   // -1 when the first bit is 0
    return v + (negative & (1 - (1 << size)));
}

inline int receiveExtend(PDS& p, int size)
{
    need(p, size);
    const unsigned bits = peekBits(p, size);
    skipBits(p, size);
    return extendBits(bits, size);
}

// A DC or lossless difference, Huffman-coded (category 16: 32768).
int decodeDcDifference(PDS& p, const HUFF_TBL& t);

// The QM decoder: its registers at an interval's start, one decision.
void initDecoder(PDS& p);
int decodeDecision(PDS& p, ArithBin& bin);

// Finds the marker that ends an interval and stops on its 0xFF.
void findMarker(PDS& p);
// The end of an interval (units counted in unitsRemaining, intervalLeft):
// the marker that follows it. True when the scan is finished; its marker's
// second byte is then in endMarker.
bool endInterval(PDS& p);

// ---- Encoding ---------------------------------------------------------------

struct EncodeStop {
    std::uint16_t status;
};

inline void emitByte(EncoderState& e, std::uint8_t b)
{
    e.out.push_back(b);
    if (b == 0xFF)
        e.out.push_back(0x00);   // a data 0xFF is followed by a stuffed zero
}

// The pending bits' oldest 32 bits go out: as one word when none of its
// bytes is 0xFF, else byte by byte with the stuffed zeros.
inline void emitWord(EncoderState& e)
{
    e.bitCount -= 32;
    const auto word = static_cast<std::uint32_t>(e.bits >> e.bitCount);
    e.out.reserve(8);
    if (((~word - 0x01010101u) & word & 0x80808080u) == 0) {
        e.out.put4(word);
    } else {
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto b = static_cast<std::uint8_t>(word >> shift);
            e.out.put(b);
            if (b == 0xFF)
                e.out.put(0x00);
        }
    }
}

// Appends n bits (at most 32) of value.
inline void putBits(EncoderState& e, std::uint32_t value, int n)
{
    if (n == 0)
        return;
    e.bits = (e.bits << n) | (value & (0xFFFFFFFFu >> (32 - n)));
    e.bitCount += n;
    if (e.bitCount >= 32)
        emitWord(e);
}

// The interval's last bits, padded with 1-bits to a byte.
void flushBits(EncoderState& e);

inline void putCode(EncoderState& e, const HUFF_TBL& t, int symbol)
{
    const HCODE& c = t.ept[symbol];
    if (c.length == 0)
        throw EncodeStop{kStatusNoCode};
    putBits(e, c.code, c.length);
}

void initEncoder(EncoderState& e);
void encodeDecision(EncoderState& e, ArithBin& bin, int d);
void flushArithmetic(EncoderState& e);

} // namespace vexajpg
