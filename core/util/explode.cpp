// core/util/explode.cpp — the expander of the compression kit.
//
// Codes are read by table: one lookup yields the symbol and its code length
// for the length, distance and ASCII literal codes alike, and a 64-bit bit
// buffer refilled a word at a time keeps every token's bits at hand. The
// stream is outside input: a token is acted on only after its bits were all
// really there, and a distance must stay within what was already produced.

#include "core/util/implode.h"

#include "core/util/implodecodes.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace dcl {

namespace {

using namespace codes;

constexpr unsigned kFlushAt = 2 * kMaxDictionary;   // produced bytes go out, history moves down
constexpr unsigned kCopySlack = 16;                 // word-wide copies run past a match
constexpr unsigned kHistorySize = kFlushAt + kMaxMatch + kCopySlack;
constexpr unsigned kInChunk = 2048;
constexpr int kTokenBits = 32;   // no token is longer: 1 + 7 + 8 + 8 + 6 = 30

template <std::size_t N, std::size_t TableBits>
struct DecodeTable {
    struct Entry {
        std::uint16_t symbol;
        std::uint8_t bits;
    };
    std::array<Entry, (1u << TableBits)> entries{};
};

// Every bit pattern of TableBits bits maps to the symbol whose code it starts
// with; the codes are complete, so no pattern is left unmapped.
template <std::size_t TableBits, std::size_t N>
constexpr DecodeTable<N, TableBits> makeDecodeTable(const std::array<std::uint8_t, N>& bits,
                                                    const std::array<std::uint16_t, N>& codes)
{
    DecodeTable<N, TableBits> t{};
    for (std::size_t sym = 0; sym < N; ++sym)
        for (unsigned i = codes[sym]; i < (1u << TableBits); i += 1u << bits[sym])
            t.entries[i] = {static_cast<std::uint16_t>(sym), bits[sym]};
    return t;
}

constexpr auto kLengthDecode = makeDecodeTable<7>(kLengthCodeBits, kLengthCodes);
constexpr auto kDistanceDecode = makeDecodeTable<8>(kDistanceCodeBits, kDistanceCodes);
constexpr auto kAsciiDecode = makeDecodeTable<kMaxAsciiCodeBits>(kAsciiCodeBits, kAsciiCodes);

struct Decoder {
    std::uint8_t window[kHistorySize];
    std::uint8_t in[kInChunk];

    ReadRoutine read;
    WriteRoutine write;
    void* param;
    const std::uint8_t* inPos;
    const std::uint8_t* inEnd;
    bool endOfInput;
    bool aborted;

    // Bits above bitCount are either zero or the very bits the next refill
    // ORs in again. bitCount turns negative only when a token ran past the end
    // of the input.
    std::uint64_t bits;
    int bitCount;

    void start(ReadRoutine r, WriteRoutine w, void* p)
    {
        read = r;
        write = w;
        param = p;
        inPos = inEnd = in;
        endOfInput = false;
        aborted = false;
        bits = 0;
        bitCount = 0;
    }

    bool pull()
    {
        if (endOfInput)
            return false;
        plat::UINT asked = kInChunk;
        const plat::UINT got = read(reinterpret_cast<char*>(in), &asked, param);
        if (got == 0 || got > kInChunk) {
            aborted = got != 0;   // the routine wrote past what it was given
            endOfInput = true;
            return false;
        }
        inPos = in;
        inEnd = in + got;
        return true;
    }

    void refill()
    {
        if (inEnd - inPos >= 8) {
            bits |= load64(inPos) << bitCount;
            inPos += (63 - bitCount) >> 3;
            bitCount |= 56;
            return;
        }
        while (bitCount <= 56) {
            if (inPos == inEnd && !pull())
                return;
            bits |= static_cast<std::uint64_t>(*inPos++) << bitCount;
            bitCount += 8;
        }
    }

    void consume(unsigned n)
    {
        bits >>= n;
        bitCount -= static_cast<int>(n);
    }

    unsigned take(unsigned n)
    {
        const unsigned v = static_cast<unsigned>(bits) & ((1u << n) - 1);
        consume(n);
        return v;
    }

    void emit(const std::uint8_t* from, const std::uint8_t* to)
    {
        plat::UINT size = static_cast<plat::UINT>(to - from);
        if (size)
            write(reinterpret_cast<char*>(const_cast<std::uint8_t*>(from)), &size, param);
    }

    plat::UINT expand()
    {
        refill();
        if (bitCount < 16)
            return aborted ? kAbort : kBadData;
        const unsigned mode = take(8);
        const unsigned dictBits = take(8);
        if (mode != kBinary && mode != kAscii)
            return kInvalidMode;
        if (dictBits < 4 || dictBits > kMaxDictBits)
            return kInvalidDictSize;
        return mode == kAscii ? expandTokens<true>(dictBits) : expandTokens<false>(dictBits);
    }

    template <bool ascii>
    plat::UINT expandTokens(unsigned dictBits)
    {
        unsigned pos = 0;       // next byte of the window to produce
        unsigned flushed = 0;   // window bytes before this went out already
        for (;;) {
            if (bitCount < kTokenBits)
                refill();
            if (!(bits & 1)) {
                unsigned byte;
                if constexpr (ascii) {
                    const auto e = kAsciiDecode.entries[(bits >> 1) & ((1u << kMaxAsciiCodeBits) - 1)];
                    byte = e.symbol;
                    consume(1 + e.bits);
                } else {
                    byte = static_cast<unsigned>(bits >> 1) & 0xFF;
                    consume(9);
                }
                if (bitCount < 0)
                    break;
                window[pos++] = static_cast<std::uint8_t>(byte);
            } else {
                const auto le = kLengthDecode.entries[(bits >> 1) & 0x7F];
                consume(1 + le.bits);
                const unsigned sym = le.symbol;
                const unsigned len = kLengthBase[sym] + take(kLengthExtra[sym]);
                if (len == kEndOfStream) {
                    if (bitCount < 0)
                        break;
                    emit(window + flushed, window + pos);
                    return kOk;
                }
                const auto de = kDistanceDecode.entries[bits & 0xFF];
                consume(de.bits);
                const unsigned distance =
                    len == kMinMatch ? ((de.symbol << kLengthTwoLowBits) | take(kLengthTwoLowBits)) + 1
                                     : ((de.symbol << dictBits) | take(dictBits)) + 1;
                if (bitCount < 0 || distance > pos)
                    break;
                copyMatch(pos, distance, len);
                pos += len;
            }
            if (pos >= kFlushAt) {
                emit(window + flushed, window + pos);
                std::memmove(window, window + pos - kMaxDictionary, kMaxDictionary);
                pos = kMaxDictionary;
                flushed = kMaxDictionary;
            }
        }
        return aborted ? kAbort : kBadData;
    }

    void copyMatch(unsigned pos, unsigned distance, unsigned len)
    {
        std::uint8_t* dst = window + pos;
        const std::uint8_t* src = dst - distance;
        if (distance >= 8) {
            // Eight bytes at a time never read what this copy has yet to write.
            for (unsigned i = 0; i < len; i += 8)
                std::memcpy(dst + i, src + i, 8);
        } else if (distance == 1) {
            std::memset(dst, *src, len);
        } else {
            for (unsigned i = 0; i < len; ++i)
                dst[i] = src[i];
        }
    }
};

static_assert(sizeof(Decoder) + alignof(Decoder) <= kExplodeWorkSize,
              "the expander must fit the work buffer callers provide");

} // namespace

plat::UINT explode(ReadRoutine read, WriteRoutine write, char* work, void* param) noexcept
{
    if (!read || !write || !work)
        return kAbort;
    void* place = work;
    std::size_t room = kExplodeWorkSize;
    if (!std::align(alignof(Decoder), sizeof(Decoder), place, room))
        return kAbort;
    auto* decoder = new (place) Decoder;
    decoder->start(read, write, param);
    return decoder->expand();
}

} // namespace dcl
