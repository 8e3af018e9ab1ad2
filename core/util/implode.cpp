// core/util/implode.cpp — the compressor of the compression kit.
//
// Matches are found through hash chains over three-byte prefixes, plus a
// table of the last place of every two-byte pair for the short matches the
// format allows near by. The parse is lazy: a match is held back one byte
// when the match at the next byte, priced by the format's real code lengths,
// does better. For records (mostly runs of zeros) a chain's stretch inside a
// run of one byte is taken at once, with the result walking it would give.
// Everything lives in the caller's work buffer.

#include "core/util/implode.h"

#include "core/util/implodecodes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace dcl {

namespace {

using namespace codes;

constexpr unsigned kDictBits = kMaxDictBits;
constexpr unsigned kDictSize = kMaxDictionary;
constexpr unsigned kDictMask = kDictSize - 1;
// The lazy step looks at the match one byte further on.
constexpr unsigned kLookahead = kMaxMatch + 1;
constexpr unsigned kWindowSize = 2 * kDictSize + kLookahead;
constexpr unsigned kSlack = 16;   // word-wide compares and hashing run past the data
constexpr unsigned kHashBits = 12;
constexpr unsigned kPairHashBits = 11;
constexpr unsigned kOutChunk = 4096;

// Search effort: candidates per position; a length good enough to stop
// searching and to take without the lazy look one byte further; a length that
// makes that look cheaper (a quarter of the candidates). Tuned on C headers and
// executables: longer searches buy little with a 4096-byte dictionary.
constexpr unsigned kMaxChain = 96;
constexpr unsigned kNiceLength = 48;
constexpr unsigned kGoodLength = 12;
// Bits per byte assumed for bytes a candidate parse leaves uncovered, when two
// parses of unequal reach are compared.
constexpr unsigned kBitsPerUncoveredByte = 6;
// Runs of one byte at least this long are linked into the chains at once.
constexpr unsigned kRunFillLength = 16;
constexpr unsigned kRunCheckStep = 8;
// Links of a run are written eight at a time; each lane wraps on its own.
constexpr unsigned kLinkLanes = 8;
using LinkLanes = std::uint16_t __attribute__((vector_size(kLinkLanes * sizeof(std::uint16_t))));

struct LengthField {
    std::uint16_t bits;   // the match flag, the length code and its extra bits
    std::uint8_t count;
};

constexpr std::array<LengthField, kMaxMatch + 2> makeLengthFields()
{
    std::array<LengthField, kMaxMatch + 2> out{};
    for (unsigned len = kMinMatch; len <= kEndOfStream; ++len) {
        for (unsigned sym = 0; sym < kLengthSymbols; ++sym) {
            const unsigned base = kLengthBase[sym];
            if (len < base || len >= base + (1u << kLengthExtra[sym]))
                continue;
            const unsigned code = kLengthCodes[sym] | ((len - base) << kLengthCodeBits[sym]);
            out[len].bits = static_cast<std::uint16_t>(1u | (code << 1));
            out[len].count = static_cast<std::uint8_t>(1 + kLengthCodeBits[sym] + kLengthExtra[sym]);
        }
    }
    return out;
}

constexpr auto kLengthFields = makeLengthFields();
static_assert(kLengthFields[kEndOfStream].count == 16);

inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline unsigned hash3(const std::uint8_t* p)
{
    return ((load32(p) << 8) * 2654435761u) >> (32 - kHashBits);
}

inline unsigned hash2(const std::uint8_t* p)
{
    return ((load32(p) << 16) * 2654435761u) >> (32 - kPairHashBits);
}

// Length of the common run of a and b, at most limit; may read 7 bytes past.
inline unsigned commonLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    while (n < limit) {
        const std::uint64_t diff = load64(a + n) ^ load64(b + n);
        if (diff) {
            n += static_cast<unsigned>(__builtin_ctzll(diff)) >> 3;
            return n < limit ? n : limit;
        }
        n += 8;
    }
    return limit;
}

// Bytes equal to c just before p, at most limit; reads no further back.
inline unsigned runBefore(const std::uint8_t* p, std::uint8_t c, unsigned limit)
{
    const std::uint64_t pattern = 0x0101010101010101ull * c;
    unsigned n = 0;
    for (; n + 8 <= limit; n += 8) {
        // The byte nearest p is the word's highest.
        const std::uint64_t diff = load64(p - n - 8) ^ pattern;
        if (diff)
            return n + (static_cast<unsigned>(__builtin_clzll(diff)) >> 3);
    }
    while (n < limit && p[-1 - static_cast<std::ptrdiff_t>(n)] == c)
        ++n;
    return n;
}

struct DistanceField {
    std::uint32_t bits;
    unsigned count;
};

inline DistanceField distanceField(unsigned len, unsigned distance)
{
    const unsigned lowBits = len == kMinMatch ? kLengthTwoLowBits : kDictBits;
    const unsigned d = distance - 1;
    const unsigned high = d >> lowBits;
    const unsigned codeBits = kDistanceCodeBits[high];
    return {kDistanceCodes[high] | ((d & ((1u << lowBits) - 1)) << codeBits), codeBits + lowBits};
}

inline unsigned matchCost(unsigned len, unsigned distance)
{
    return kLengthFields[len].count + distanceField(len, distance).count;
}

constexpr unsigned kLiteralCost = 9;

struct Match {
    unsigned len = 0;   // 0: none
    unsigned distance = 0;
};

// kRecords: the input is records (fields of fixed width, mostly runs of
// zeros), whose chains are walked a run at a time.
template <bool kRecords>
struct Encoder {
    std::uint16_t head[1u << kHashBits];
    std::uint16_t chain[kDictSize];   // by stream position modulo the dictionary
    std::uint16_t pairHead[1u << kPairHashBits];
    std::uint8_t window[kWindowSize + kSlack];
    std::uint8_t out[kOutChunk + 64];

    ReadRoutine read;
    WriteRoutine write;
    void* param;
    std::uint32_t base;   // stream position of window[0], modulo 2^32
    unsigned fill;
    bool endOfInput;
    bool aborted;

    std::uint64_t bitBuffer;
    unsigned bitCount;
    std::uint8_t* outPos;

    void start(ReadRoutine r, WriteRoutine w, void* p)
    {
        std::memset(head, 0, sizeof head);
        std::memset(chain, 0, sizeof chain);
        std::memset(pairHead, 0, sizeof pairHead);
        std::memset(window, 0, sizeof window);
        read = r;
        write = w;
        param = p;
        base = 0;
        fill = 0;
        endOfInput = false;
        aborted = false;
        bitBuffer = 0;
        bitCount = 0;
        outPos = out;
    }

    void fillWindow()
    {
        while (fill < kWindowSize && !endOfInput) {
            const plat::UINT room = kWindowSize - fill;
            plat::UINT asked = room;
            const plat::UINT got = read(reinterpret_cast<char*>(window + fill), &asked, param);
            if (got == 0) {
                endOfInput = true;
            } else if (got > room) {
                // The routine has written past what it was given; nothing it
                // delivered can be trusted.
                aborted = true;
                endOfInput = true;
            } else {
                fill += got;
            }
        }
    }

    void put(std::uint32_t bits, unsigned count)
    {
        bitBuffer |= static_cast<std::uint64_t>(bits) << bitCount;
        bitCount += count;
        std::memcpy(outPos, &bitBuffer, sizeof bitBuffer);
        outPos += bitCount >> 3;
        bitBuffer >>= bitCount & ~7u;
        bitCount &= 7;
    }

    void flushOut()
    {
        plat::UINT size = static_cast<plat::UINT>(outPos - out);
        if (size)
            write(reinterpret_cast<char*>(out), &size, param);
        outPos = out;
    }

    void putLiteral(std::uint8_t byte)
    {
        put(static_cast<std::uint32_t>(byte) << 1, kLiteralCost);
    }

    void putMatch(unsigned len, unsigned distance)
    {
        const LengthField lf = kLengthFields[len];
        const DistanceField df = distanceField(len, distance);
        put(lf.bits | (df.bits << lf.count), lf.count + df.count);
    }

    void insert(unsigned pos)
    {
        const std::uint32_t at = base + pos;
        const unsigned h = hash3(window + pos);
        chain[at & kDictMask] = head[h];
        head[h] = static_cast<std::uint16_t>(at);
        pairHead[hash2(window + pos)] = static_cast<std::uint16_t>(at);
    }

    // Inserts the positions from first up to end. Inside a run of one byte
    // every position has the same hashes, so each one links to the one before
    // it: such a stretch is written as that sequence at once, which leaves
    // the tables as inserting position by position would. knownSame: bytes
    // from first on known to equal the byte after them (a match at distance 1
    // tells that of all its own).
    void insertRange(unsigned first, unsigned end, unsigned knownSame)
    {
        unsigned pos = first;
        if (end < first + kRunFillLength) {   // too short to hold a run worth linking at once
            for (; pos < end; ++pos)
                insert(pos);
            return;
        }
        while (pos < end) {
            insert(pos);
            const unsigned reach = fill - pos - 1 < end + 1 - pos ? fill - pos - 1 : end + 1 - pos;
            unsigned same = knownSame < reach ? knownSame : reach;
            knownSame = 0;
            if (same == 0 && load64(window + pos) != load64(window + pos + 1)) {
                // Runs are looked for every few positions only: one found a
                // little late is linked from there on just the same.
                const unsigned stop = end - pos > kRunCheckStep ? pos + kRunCheckStep : end;
                for (++pos; pos < stop; ++pos)
                    insert(pos);
                continue;
            }
            // window[pos .. pos + same] hold one byte; the hashes of the
            // positions up to runEnd read only those bytes.
            same += commonLength(window + pos + same, window + pos + same + 1, reach - same);
            const unsigned runEnd = pos + same - 1 < end ? pos + same - 1 : end;
            if (same < kRunFillLength || runEnd <= pos + 1) {
                ++pos;
                continue;
            }
            linkInSequence(base + pos + 1, runEnd - pos - 1);
            const std::uint16_t last = static_cast<std::uint16_t>(base + runEnd - 1);
            head[hash3(window + pos)] = last;
            pairHead[hash2(window + pos)] = last;
            pos = runEnd;
        }
    }

    // chain[at] = at - 1 for count positions from at on.
    void linkInSequence(std::uint32_t at, unsigned count)
    {
        while (count != 0) {
            const unsigned index = at & kDictMask;
            const unsigned n = count < kDictSize - index ? count : kDictSize - index;
            std::uint16_t* const links = chain + index;
            const std::uint16_t previous = static_cast<std::uint16_t>(at - 1);
            unsigned i = 0;
            if (n >= kLinkLanes) {
                LinkLanes lanes;
                for (unsigned lane = 0; lane < kLinkLanes; ++lane)
                    lanes[lane] = static_cast<std::uint16_t>(previous + lane);
                for (; i + kLinkLanes <= n; i += kLinkLanes) {
                    std::memcpy(links + i, &lanes, sizeof lanes);
                    lanes += static_cast<std::uint16_t>(kLinkLanes);
                }
            }
            for (; i < n; ++i)
                links[i] = static_cast<std::uint16_t>(previous + i);
            at += n;
            count -= n;
        }
    }

    struct RunStretch {
        unsigned covered;   // candidates of the chain taken
        bool done;          // the search ends with the best match found
    };

    // The candidates of a chain that lie in one run of the byte `here` starts
    // with, taken at once. Every place of such a run was linked to the place
    // before it (insertions go in stream order, and each of those places
    // hashes the same three bytes), so the chain walks the run backwards one
    // byte at a time, and the length each place matches follows from how far
    // the run reaches ahead of it: the bytes it holds when shorter than the
    // run at `here`, that run when longer, compared only when equal. The
    // result, and the candidates counted against the chain's limit, are
    // those of walking the places one by one.
    static RunStretch throughRun(const std::uint8_t* here, unsigned distance, unsigned runHere, unsigned maxLen,
                                 unsigned steps, unsigned maxDistance, unsigned& bestLen, Match& best)
    {
        const std::uint8_t* const there = here - distance;
        const std::uint8_t c = here[0];
        // Places of the run before this one that the walk may still reach.
        const unsigned reach = std::min(steps - 1, maxDistance - distance);
        const unsigned covered = runBefore(there, c, reach) + 1;
        // The run's bytes from the first place on, counted to one past runHere.
        const unsigned ahead = commonLength(there, there + 1, runHere) + 1;
        auto offer = [&](unsigned len, unsigned at) {
            if (len <= bestLen)
                return false;
            bestLen = len;
            best = {len, distance + at};
            return len >= kNiceLength || len == maxLen;
        };
        // Places j with ahead + j < runHere: each matches ahead + j bytes.
        if (ahead < runHere) {
            const unsigned shorter = std::min(covered, runHere - ahead);
            if (ahead + shorter - 1 >= kNiceLength) {
                const unsigned j = kNiceLength > ahead ? kNiceLength - ahead : 0;
                offer(ahead + j, j);
                return {j + 1, true};
            }
            offer(ahead + shorter - 1, shorter - 1);
        }
        // The place whose run ends where the run at here ends: compared on.
        if (ahead <= runHere && runHere - ahead < covered) {
            const unsigned j = runHere - ahead;
            if (offer(commonLength(here, here - distance - j, maxLen), j))
                return {j + 1, true};
        }
        // Places whose run reaches further: each matches runHere bytes.
        const unsigned first = ahead > runHere ? 0 : runHere - ahead + 1;
        if (first < covered && offer(runHere, first))
            return {first + 1, true};
        return {covered, false};
    }

    // Best match at pos against the history before it. Chains hold 16-bit
    // positions; a link is followed only while distances grow and stay in
    // the dictionary, and every candidate is compared byte for byte, so stale
    // or colliding entries cost time but never produce a wrong match.
    Match find(unsigned pos, unsigned chainLimit) const
    {
        Match best;
        const unsigned maxLen = fill - pos < kMaxMatch ? fill - pos : kMaxMatch;
        if (maxLen < kMinMatch)
            return best;
        const unsigned maxDistance = pos < kDictSize ? pos : kDictSize;
        const std::uint8_t* const here = window + pos;
        const std::uint32_t at = base + pos;

        // In records a place that starts with three equal bytes meets long
        // stretches of its chain inside earlier runs of that byte; its walk
        // takes them at once. Other places, and every place of other input
        // (whose runs are short, so that taking them costs more than it
        // saves: a third more instructions on executables), walk one
        // candidate at a time. Both walks find the same match.
        bool found;
        if constexpr (kRecords)
            found = maxLen > kMinMatch && here[0] == here[1] && here[1] == here[2]
                        ? walk<true>(here, at, maxLen, maxDistance, chainLimit, best)
                        : walk<false>(here, at, maxLen, maxDistance, chainLimit, best);
        else
            found = walk<false>(here, at, maxLen, maxDistance, chainLimit, best);
        if (found)
            return best;

        const unsigned pairDistance = static_cast<std::uint16_t>(at - pairHead[hash2(here)]);
        const unsigned pairReach = 1u << (kLengthTwoLowBits + 6);
        if (pairDistance != 0 && pairDistance <= maxDistance && pairDistance <= pairReach &&
            here[0] == here[-static_cast<int>(pairDistance)] && here[1] == here[1 - static_cast<int>(pairDistance)])
            best = {kMinMatch, pairDistance};
        return best;
    }

    // The walk of here's chain for matches of three bytes or more; true with
    // one found, in best.
    template <bool kRunHere>
    bool walk(const std::uint8_t* here, std::uint32_t at, unsigned maxLen, unsigned maxDistance, unsigned chainLimit,
              Match& best) const
    {
        unsigned bestLen = kMinMatch;   // the chains look for 3 bytes or more
        unsigned lastDistance = 0;
        // The bytes from here that repeat its first byte (at most maxLen),
        // worked out when a stretch is first met.
        unsigned runHere = 0;
        std::uint16_t candidate = head[hash3(here)];
        for (unsigned steps = chainLimit; steps != 0; --steps) {
            const unsigned distance = static_cast<std::uint16_t>(at - candidate);
            if (distance <= lastDistance || distance > maxDistance)
                break;
            lastDistance = distance;
            const std::uint8_t* const there = here - distance;
            const std::uint16_t next = chain[candidate & kDictMask];   // loads early, off the compare's path
            if constexpr (kRunHere) {
                if (there[0] == here[0] && there[1] == here[0] && there[2] == here[0]) {
                    if (runHere == 0)
                        runHere = commonLength(here, here + 1, maxLen - 1) + 1;
                    const RunStretch s =
                        throughRun(here, distance, runHere, maxLen, steps, maxDistance, bestLen, best);
                    if (s.done)
                        return true;
                    // The last place of the stretch stands for the candidates it covered.
                    steps -= s.covered - 1;
                    lastDistance = distance + s.covered - 1;
                    candidate = chain[static_cast<std::uint16_t>(candidate - (s.covered - 1)) & kDictMask];
                    continue;
                }
            }
            if (there[bestLen] == here[bestLen] && load32(there) << 8 == load32(here) << 8) {
                const unsigned len = commonLength(here, there, maxLen);
                if (len > bestLen) {
                    bestLen = len;
                    best = {len, distance};
                    if (len >= kNiceLength || len == maxLen)
                        break;
                }
            }
            candidate = next;
        }
        return best.len != 0;
    }

    // For the positions from first up to end, the end of match m: a match at
    // distance 1 lies in a run of one byte, so each byte from first to the
    // match's last but one equals the byte after it.
    static unsigned knownRun(const Match& m, unsigned first, unsigned end)
    {
        return m.distance == 1 && end > first + 1 ? end - 1 - first : 0;
    }

    // True when a literal and then `later` is the cheaper way on than `now`.
    static bool laterIsBetter(const Match& now, const Match& later)
    {
        const unsigned reachNow = now.len;
        const unsigned reachLater = later.len + 1;
        unsigned costNow = matchCost(now.len, now.distance);
        unsigned costLater = kLiteralCost + matchCost(later.len, later.distance);
        if (reachLater > reachNow)
            costNow += (reachLater - reachNow) * kBitsPerUncoveredByte;
        else
            costLater += (reachNow - reachLater) * kBitsPerUncoveredByte;
        return costLater < costNow;
    }

    bool compress()
    {
        unsigned pos = 0;
        Match held;   // a match at pos - 1 waiting for the one at pos
        fillWindow();
        for (;;) {
            if (aborted)
                return false;
            const unsigned limit = endOfInput ? fill : fill - kLookahead;
            while (pos < limit) {
                const Match m = find(pos, held.len >= kGoodLength ? kMaxChain / 4 : kMaxChain);
                insert(pos);
                if (held.len) {
                    if (m.len && laterIsBetter(held, m)) {
                        putLiteral(window[pos - 1]);
                        held = m;
                        ++pos;
                    } else {
                        const unsigned startPos = pos - 1;
                        putMatch(held.len, held.distance);
                        insertRange(pos + 1, startPos + held.len, knownRun(held, pos + 1, startPos + held.len));
                        pos = startPos + held.len;
                        held = {};
                    }
                } else if (!m.len) {
                    putLiteral(window[pos]);
                    ++pos;
                } else if (m.len >= kNiceLength) {
                    putMatch(m.len, m.distance);
                    insertRange(pos + 1, pos + m.len, knownRun(m, pos + 1, pos + m.len));
                    pos += m.len;
                } else {
                    held = m;
                    ++pos;
                }
                if (outPos - out >= static_cast<std::ptrdiff_t>(kOutChunk))
                    flushOut();
            }
            if (endOfInput)
                break;
            const unsigned shift = pos - kDictSize;
            std::memmove(window, window + shift, fill - shift);
            base += shift;
            fill -= shift;
            pos -= shift;
            fillWindow();
        }
        if (held.len)
            putMatch(held.len, held.distance);
        put(kLengthFields[kEndOfStream].bits, kLengthFields[kEndOfStream].count);
        if (bitCount)
            ++outPos;   // the last partial byte is already stored, zero-padded
        flushOut();
        return true;
    }
};

static_assert(sizeof(Encoder<true>) + alignof(Encoder<true>) <= kImplodeWorkSize &&
                  sizeof(Encoder<false>) + alignof(Encoder<false>) <= kImplodeWorkSize,
              "the compressor must fit the work buffer callers provide");

template <bool kRecords>
plat::UINT run(ReadRoutine read, WriteRoutine write, char* work, void* param, plat::UINT* type,
               plat::UINT* dictSize) noexcept
{
    if (!read || !write || !work || !type || !dictSize)
        return kAbort;
    if (*type != kBinary)
        return kInvalidMode;
    if (*dictSize != kDictionary4096)
        return kInvalidDictSize;

    void* place = work;
    std::size_t room = kImplodeWorkSize;
    if (!std::align(alignof(Encoder<kRecords>), sizeof(Encoder<kRecords>), place, room))
        return kAbort;
    auto* encoder = new (place) Encoder<kRecords>;
    encoder->start(read, write, param);
    encoder->put(static_cast<std::uint32_t>(kBinary) | (kDictBits << 8), 16);
    return encoder->compress() ? kOk : kAbort;
}

} // namespace

plat::UINT implode(ReadRoutine read, WriteRoutine write, char* work, void* param, plat::UINT* type,
                   plat::UINT* dictSize) noexcept
{
    return run<false>(read, write, work, param, type, dictSize);
}

plat::UINT implodeRecords(ReadRoutine read, WriteRoutine write, char* work, void* param, plat::UINT* type,
                          plat::UINT* dictSize) noexcept
{
    return run<true>(read, write, work, param, type, dictSize);
}

} // namespace dcl
