// imaging/codecs/bikernel.cpp — the bilevel decoding kernel.

#include "imaging/codecs/bikernel.h"
#include "imaging/codecs/faxcodes.h"

#include "platform/vexamem/vexamem.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vexa {

namespace {

constexpr std::uint32_t kInputCapacity = 2 * BiKernel::kMaxInput;
constexpr std::uint32_t kInputPadding = 16;   // zero bytes after the held input, for the look-ahead
constexpr std::uint32_t kLinePadding = 8;     // width sentinels after a line's changes
constexpr std::uint64_t kLookAheadBits = 40;  // a lookup reads at most this far past the bit position

// Lookup entries: a run length, or one of these.
constexpr std::int16_t kInvalid = -1;
constexpr std::int16_t kEolCode = -2;

struct RunEntry {
    std::int16_t value;
    std::uint8_t length;
};

template <std::size_t Bits>
struct RunTable {
    std::array<RunEntry, (1u << Bits)> entries{};
};

template <std::size_t Bits>
void place(RunTable<Bits>& t, fax::Code c, std::int16_t value)
{
    const std::uint32_t spare = Bits - c.length;
    const std::uint32_t first = std::uint32_t(c.bits) << spare;
    for (std::uint32_t i = 0; i < (1u << spare); ++i)
        t.entries[first + i] = {value, c.length};
}

template <std::size_t Bits>
RunTable<Bits> buildRunTable(const fax::Code (&terminating)[64], const fax::Code (&makeUp)[28])
{
    RunTable<Bits> t;
    for (auto& e : t.entries)
        e = {kInvalid, 0};
    for (int i = 0; i < 64; ++i)
        place(t, terminating[i], std::int16_t(i));
    for (int k = 1; k < 28; ++k)
        place(t, makeUp[k], std::int16_t(64 * k));
    for (int k = 0; k < 13; ++k)
        place(t, fax::kExtendedMakeUp[k], std::int16_t(1792 + 64 * k));
    place(t, fax::kEol, kEolCode);
    return t;
}

// White codes are at most 12 bits long, black ones 13.
const RunTable<12> kWhite = buildRunTable<12>(fax::kWhiteTerminating, fax::kWhiteMakeUp);
const RunTable<13> kBlack = buildRunTable<13>(fax::kBlackTerminating, fax::kBlackMakeUp);

// Two-dimensional modes by the next 7 bits.
enum Mode : std::uint8_t { kModePass, kModeHorizontal, kModeVertical, kModeZeros, kModeBad };
// Four bytes, so that an entry is one load kept in a register.
struct alignas(4) ModeEntry {
    Mode mode;
    std::int8_t delta;   // a1 − b1 of a vertical mode
    std::uint8_t length;
    std::uint8_t unused = 0;
};
static_assert(sizeof(ModeEntry) == 4);

const std::array<ModeEntry, 128> kModes = [] {
    std::array<ModeEntry, 128> t{};
    auto put = [&t](fax::Code c, Mode m, int delta) {
        const std::uint32_t spare = 7 - c.length;
        for (std::uint32_t i = 0; i < (1u << spare); ++i)
            t[(std::uint32_t(c.bits) << spare) + i] = {m, std::int8_t(delta), c.length, 0};
    };
    for (auto& e : t)
        e = {kModeBad, 0, 7, 0};
    put(fax::kPass, kModePass, 0);
    put(fax::kHorizontal, kModeHorizontal, 0);
    for (int d = -3; d <= 3; ++d)
        put(fax::kVertical[d + 3], kModeVertical, d);
    t[0] = {kModeZeros, 0, 0, 0};
    return t;
}();

} // namespace

BiKernel::~BiKernel()
{
    bilevel::release(input_);
    bilevel::release(ref_);
    bilevel::release(cur_);
    bilevel::release(pending_);
}

bool BiKernel::init(const Setup& setup)
{
    setup_ = setup;
    if (setup_.reduction == 0)
        setup_.reduction = 1;
    const std::uint32_t changes = setup_.width + kLinePadding + 8;
    input_ = bilevel::allocate<std::uint8_t>((kInputCapacity + kInputPadding));
    ref_ = bilevel::allocate<std::uint16_t>((changes * sizeof(std::uint16_t)));
    cur_ = bilevel::allocate<std::uint16_t>((changes * sizeof(std::uint16_t)));
    const std::uint32_t lineBytes = std::max<std::uint32_t>(setup_.bytesPerLine, 2 * changes + 16);
    pending_ = bilevel::allocate<std::uint8_t>((lineBytes));
    if (!input_ || !ref_ || !cur_ || !pending_)
        return false;
    if (setup_.algorithm == kBilevelAbic && !abic_.init(setup_.width))
        return false;
    reset();
    return true;
}

void BiKernel::reset()
{
    held_ = 0;
    bitPos_ = 0;
    inputEnded_ = false;
    std::memset(input_, 0, kInputPadding);
    decoded_ = 0;
    delivered_ = 0;
    skip_ = 0;
    recoveries_ = 0;
    pendingSize_ = pendingAt_ = 0;
    status_ = kBiStarted;
    restartBlock();
    blockLines_ = 0;
    if (setup_.algorithm == kBilevelAbic)
        abic_.start();
}

void BiKernel::restartBlock()
{
    refCount_ = 0;
    for (std::uint32_t i = 0; i < kLinePadding; ++i)
        ref_[i] = static_cast<std::uint16_t>(setup_.width);
    searching_ = false;
    zeros_ = 0;
    wantTag_ = false;
    blockEnded_ = false;
    nextOneDimensional_ = true;
    blockLines_ = 0;
}

std::uint16_t BiKernel::feed(const std::uint8_t* data, std::uint32_t count)
{
    if (count > kMaxInput)
        return status_ = kBiInputTooLarge;
    const std::uint32_t drop = std::min<std::uint32_t>(std::uint32_t(bitPos_ >> 3), held_);
    if (drop) {
        std::memmove(input_, input_ + drop, held_ - drop);
        held_ -= drop;
        bitPos_ -= std::uint64_t(drop) * 8;
    }
    if (held_ + count > kInputCapacity)   // a "line" longer than any a valid coding makes
        return status_ = kBiBadCode;
    std::memcpy(input_ + held_, data, count);
    held_ += count;
    std::memset(input_ + held_, 0, kInputPadding);
    if (status_ == kBiNeedInput)
        status_ = kBiStarted;
    return status_;
}

std::uint32_t BiKernel::peek32() const
{
    std::uint64_t w;
    std::memcpy(&w, input_ + (bitPos_ >> 3), sizeof w);   // the padding keeps this inside the input area
    w = __builtin_bswap64(w);
    return static_cast<std::uint32_t>((w << (bitPos_ & 7)) >> 32);
}

std::uint16_t BiKernel::run()
{
    if (isBiError(status_) || status_ == kBiEndOfData)
        return status_;
    for (;;) {
        if (linePending()) {
            const std::uint32_t n = std::min(pendingSize_ - pendingAt_, outSize_ - produced_);
            std::memcpy(out_ + produced_, pending_ + pendingAt_, n);
            produced_ += n;
            pendingAt_ += n;
            if (linePending())
                return status_ = kBiOutputFull;
        }
        if (setup_.wanted && delivered_ >= setup_.wanted)
            return status_ = kBiLinesDelivered;
        if (setup_.lines && decoded_ >= setup_.lines)
            return status_ = kBiLinesDecoded;
        if (produced_ == outSize_ && !setup_.discard)
            return status_ = kBiOutputFull;

        const Line r = decodeLine();
        switch (r) {
        case Line::Done:
            deliverLine();
            break;
        case Line::NeedInput:
            if (inputEnded_)
                return status_ = kBiEndOfData;
            return status_ = kBiNeedInput;
        case Line::End:
            // An end code: a further block may follow when lines are missing.
            bitPos_ = (bitPos_ + 7) & ~std::uint64_t(7);
            if (!setup_.lines || decoded_ >= setup_.lines)
                return status_ = kBiEndOfData;
            if (bitPos_ >= std::uint64_t(held_) * 8) {
                if (inputEnded_)
                    return status_ = kBiEndOfData;
                blockEnded_ = true;
                return status_ = kBiNeedInput;
            }
            restartBlock();
            break;
        case Line::Failed:
            if (blockLines_ == 0 && decoded_ > 0)
                return status_ = kBiEndOfData;   // what follows an end code is no new block
            if ((setup_.algorithm == kBilevelG3Mh || setup_.algorithm == kBilevelG3Mr) && setup_.recover) {
                // The damaged line becomes white with its last 64 columns black.
                const std::uint32_t w = setup_.width;
                cur_[0] = static_cast<std::uint16_t>(w >= 64 ? w - 64 : 0);
                curCount_ = 1;
                ++recoveries_;
                searching_ = true;
                zeros_ = 0;
                wantTag_ = false;
                deliverLine();
                break;
            }
            return status_ = lineStatus_;
        }
    }
}

BiKernel::Line BiKernel::decodeLine()
{
    if (blockEnded_) {
        if (bitPos_ >= std::uint64_t(held_) * 8)
            return Line::NeedInput;
        restartBlock();
    }
    if (searching_) {
        const Line s = searchEol();
        if (s != Line::Done)
            return s;
    }
    const std::uint64_t lineStart = bitPos_;
    Line r;
    if (setup_.algorithm == kBilevelAbic) {
        r = decodeAbicLine();
    } else {
        bool oneDimensional = false;
        r = startOfLine(oneDimensional);
        if (r == Line::Done)
            r = oneDimensional ? decodeOneDimensional() : decodeTwoDimensional();
        // A failure may only be the look-ahead running into bytes still to come.
        if (overran() || (r == Line::Failed && !inputEnded_ && bitPos_ + kLookAheadBits > std::uint64_t(held_) * 8))
            r = Line::NeedInput;
    }
    if (r == Line::NeedInput) {
        bitPos_ = lineStart;
        if (setup_.algorithm == kBilevelAbic)
            abic_.rollback();
    }
    return r;
}

BiKernel::Line BiKernel::startOfLine(bool& oneDimensional)
{
    const std::int32_t a = setup_.algorithm;
    if (a == kBilevelTiff2) {
        bitPos_ = (bitPos_ + 7) & ~std::uint64_t(7);
        if (bitPos_ >= std::uint64_t(held_) * 8)
            return Line::NeedInput;
        oneDimensional = true;
        return Line::Done;
    }
    if (a == kBilevelG3Mh || a == kBilevelG3Mr) {
        std::uint32_t eols = 0;
        for (;;) {
            if (overran())
                return Line::NeedInput;
            const std::uint32_t v = peek32();
            const int zeros = v ? __builtin_clz(v) : 32;
            if (zeros == 32) {
                bitPos_ += 24;   // fill
                if (bitPos_ >= std::uint64_t(held_) * 8)
                    return Line::NeedInput;
                continue;
            }
            if (zeros < 11)
                break;
            bitPos_ += std::uint64_t(zeros) + 1;
            ++eols;
            if (a == kBilevelG3Mr) {
                nextOneDimensional_ = (peek32() >> 31) != 0;
                bitPos_ += 1;
            }
        }
        if (eols >= 2)
            return Line::End;
        oneDimensional = a == kBilevelG3Mh || nextOneDimensional_;
        return Line::Done;
    }
    // Two-dimensional codings: an end-of-line code may carry a tag bit; two
    // in a row end the block. Whether a code stands here shows only once its
    // bits have arrived: bits still to come read as zeros, which would take
    // a cut end code for a line.
    oneDimensional = false;
    if (awaiting(12))
        return Line::NeedInput;
    if ((peek32() >> 20) != fax::kEol.bits)
        return Line::Done;
    bitPos_ += 12;
    if (awaiting(13))
        return Line::NeedInput;
    if ((peek32() >> 20) != fax::kEol.bits) {
        const std::uint32_t v = peek32();
        oneDimensional = (v >> 31) != 0;
        bitPos_ += 1;
        if (((v << 1) >> 20) != fax::kEol.bits)
            return Line::Done;
    }
    // The rest of the end code, with or without tag bits.
    for (;;) {
        if (awaiting(13))
            return Line::NeedInput;
        const std::uint32_t v = peek32();
        if ((v >> 20) == fax::kEol.bits)
            bitPos_ += 12;
        else if ((v >> 31) && ((v << 1) >> 20) == fax::kEol.bits)
            bitPos_ += 13;
        else
            break;
        if (overran())
            break;
    }
    return Line::End;
}

bool BiKernel::decodeRun(bool black, std::uint32_t& run)
{
    run = 0;
    for (;;) {
        const std::uint32_t v = peek32();
        const RunEntry e = black ? kBlack.entries[v >> 19] : kWhite.entries[v >> 20];
        if (e.value < 0) {
            lineStatus_ = e.value == kEolCode ? kBiMisplacedEol : kBiBadCode;
            return false;
        }
        bitPos_ += e.length;
        run += std::uint32_t(e.value);
        if (e.value < 64)
            return true;
        if (overran()) {
            lineStatus_ = kBiBadCode;
            return false;
        }
    }
}

BiKernel::Line BiKernel::decodeOneDimensional()
{
    const std::uint32_t w = setup_.width;
    std::uint32_t pos = 0;
    std::uint32_t n = 0;
    bool black = false;
    while (pos < w) {
        std::uint32_t run = 0;
        if (!decodeRun(black, run))
            return Line::Failed;
        pos += run;
        if (pos > w) {
            lineStatus_ = kBiRunPastWidth;
            return Line::Failed;
        }
        if (pos < w)
            cur_[n++] = static_cast<std::uint16_t>(pos);
        black = !black;
    }
    curCount_ = n;
    return Line::Done;
}

BiKernel::Line BiKernel::decodeTwoDimensional()
{
    const std::int32_t w = static_cast<std::int32_t>(setup_.width);
    // The reference changes run on with the width as sentinels, so b1 and b2
    // need no bounds checks while a0 is inside the line.
    const std::uint16_t* r = ref_;
    std::uint16_t* out = cur_;
    std::int32_t a0 = -1;
    std::uint32_t j = 0;   // index of b1 in the reference changes; its parity is the current colour
    std::uint32_t n = 0;
    bool black = false;
    // The bit position and the coded bits from it on are kept in registers
    // while modes are read, the bits refilled only when fewer than 32 are
    // left: a mode's code then waits on no load of the input and no store of
    // the position. bitPos_ follows at every way out and around the run
    // decoder.
    std::uint64_t pos = bitPos_;
    std::uint64_t bits = 0;
    std::int32_t valid = 0;
    auto refill = [&] {
        std::uint64_t word;
        std::memcpy(&word, input_ + (pos >> 3), sizeof word);   // the padding keeps this inside the input area
        bits = __builtin_bswap64(word) << (pos & 7);
        valid = 64 - static_cast<std::int32_t>(pos & 7);
    };
    auto consume = [&](std::uint32_t length) {
        bits <<= length;
        valid -= static_cast<std::int32_t>(length);
        pos += length;
        if (valid < 32)
            refill();
    };
    auto leave = [&](Line result) {
        bitPos_ = pos;
        return result;
    };
    refill();
    while (a0 < w) {
        while (std::int32_t(r[j]) <= a0)
            j += 2;
        const ModeEntry m = kModes[bits >> 57];
        const std::int32_t b1 = r[j];
        if (m.mode == kModeVertical) {
            consume(m.length);
            const std::int32_t a1 = b1 + m.delta;
            if (a1 < (a0 < 0 ? 0 : a0) || a1 > w) {
                lineStatus_ = a1 > w ? kBiRunPastWidth : kBiBadCode;
                return leave(Line::Failed);
            }
            if (a1 < w)
                out[n++] = static_cast<std::uint16_t>(a1);
            a0 = a1;
            black = !black;
            j = j > 0 ? j - 1 : j + 1;
            continue;
        }
        switch (m.mode) {
        case kModePass: {
            consume(m.length);
            const std::int32_t b2 = r[j + 1];
            if (b2 > w) {
                lineStatus_ = kBiRunPastWidth;
                return leave(Line::Failed);
            }
            a0 = b2;
            j += 2;
            break;
        }
        case kModeHorizontal: {
            consume(m.length);
            bitPos_ = pos;
            std::uint32_t run1 = 0;
            std::uint32_t run2 = 0;
            if (!decodeRun(black, run1) || !decodeRun(!black, run2))
                return Line::Failed;
            pos = bitPos_;
            refill();
            const std::int32_t a1 = (a0 < 0 ? 0 : a0) + std::int32_t(run1);
            const std::int32_t a2 = a1 + std::int32_t(run2);
            if (a2 > w) {
                lineStatus_ = kBiRunPastWidth;
                return leave(Line::Failed);
            }
            if (a1 < w)
                out[n++] = static_cast<std::uint16_t>(a1);
            if (a2 < w)
                out[n++] = static_cast<std::uint16_t>(a2);
            a0 = a2;
            break;
        }
        case kModeZeros:
            lineStatus_ = (bits >> 52) == fax::kEol.bits ? kBiMisplacedEol : kBiBadCode;
            return leave(Line::Failed);
        default:
            lineStatus_ = kBiBadCode;
            return leave(Line::Failed);
        }
        // No check for running past the input here: the zero padding after
        // it is no code word, so a line stops within a few codes of the end.
    }
    curCount_ = n;
    return leave(Line::Done);
}

BiKernel::Line BiKernel::decodeAbicLine()
{
    std::uint32_t n = 0;
    const AbicDecoder::Result r = abic_.decodeLine(input_, held_, bitPos_, ref_, refCount_, cur_, n, inputEnded_);
    if (r == AbicDecoder::Result::NeedInput)
        return Line::NeedInput;
    if (r == AbicDecoder::Result::Marker) {
        lineStatus_ = kBiAbicMarker;
        return Line::Failed;
    }
    curCount_ = n;
    return Line::Done;
}

BiKernel::Line BiKernel::searchEol()
{
    // Bit by bit: this runs only after damage.
    const std::uint64_t end = std::uint64_t(held_) * 8;
    while (bitPos_ < end) {
        const bool one = (input_[bitPos_ >> 3] >> (7 - (bitPos_ & 7))) & 1;
        ++bitPos_;
        if (wantTag_) {
            wantTag_ = false;
            if (one) {
                searching_ = false;
                nextOneDimensional_ = true;
                return Line::Done;
            }
            zeros_ = 1;   // the tag bit 0 may start the next code's zeros
            continue;
        }
        if (!one) {
            ++zeros_;
            continue;
        }
        if (zeros_ >= 11) {
            if (setup_.algorithm == kBilevelG3Mr) {
                wantTag_ = true;
                zeros_ = 0;
                continue;
            }
            searching_ = false;
            zeros_ = 0;
            return Line::Done;
        }
        zeros_ = 0;
    }
    return inputEnded_ ? Line::End : Line::NeedInput;
}

void BiKernel::deliverLine()
{
    const std::uint16_t w = static_cast<std::uint16_t>(setup_.width);
    for (std::uint32_t i = 0; i < kLinePadding; ++i)
        cur_[curCount_ + i] = w;
    const std::uint32_t index = decoded_++;
    ++blockLines_;
    std::swap(ref_, cur_);
    refCount_ = curCount_;
    if (skip_) {
        --skip_;
        return;
    }
    if (index % setup_.reduction != 0 || setup_.discard)
        return;
    ++delivered_;
    const std::uint32_t room = outSize_ - produced_;
    const std::uint32_t size = setup_.runs ? 0 : setup_.bytesPerLine;
    if (!setup_.runs && room >= size) {
        produced_ += renderRaster(out_ + produced_);
        return;
    }
    pendingSize_ = setup_.runs ? renderRecord(pending_) : renderRaster(pending_);
    pendingAt_ = 0;
    const std::uint32_t n = std::min(pendingSize_, room);
    std::memcpy(out_ + produced_, pending_, n);
    produced_ += n;
    pendingAt_ = n;
}

// The last decoded line (now the reference) as raster bits: the coding's
// black runs as 1 bits, or with the negate option its white runs. Each
// change flips every pixel from it to the line's end, so a 64-pixel word is
// the flips of its own changes applied to the colour the word before ended
// in: one XOR a change and one store a word, where setting each run's bits
// took two partial bytes and a fill a run. Equal changes (empty runs)
// cancel, as they set nothing before.
std::uint32_t BiKernel::renderRaster(std::uint8_t* out) const
{
    // Members in locals: the stores into the line may alias them otherwise.
    const std::uint32_t w = setup_.outputWidth;
    const std::uint32_t bytes = setup_.bytesPerLine;
    const std::uint16_t* const changes = ref_;
    const std::uint32_t count = refCount_;
    std::uint64_t bits = setup_.negate ? ~std::uint64_t{0} : 0;   // the word's pixels, its changes so far applied
    std::uint32_t word = 0;
    auto storeWord = [out](std::uint32_t at, std::uint64_t v) {
        v = __builtin_bswap64(v);
        std::memcpy(out + std::size_t{at} * 8, &v, 8);
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t c = changes[i];
        if (c >= w)
            break;   // the changes rise: none later is inside the line
        // The words before the change's lie wholly inside the width and the line.
        for (const std::uint32_t k = c / 64; word < k; ++word) {
            storeWord(word, bits);
            bits = std::uint64_t{0} - (bits & 1);   // the colour the word ends in goes on
        }
        bits ^= ~std::uint64_t{0} >> (c % 64);
    }
    // From the last change's word on: the pixels past the width clear, the
    // last word cut to the line's bytes.
    for (; std::size_t{word} * 8 < bytes; ++word) {
        const std::uint32_t first = word * 64;
        const std::uint64_t v = first >= w ? 0 : w - first >= 64 ? bits : bits & ~(~std::uint64_t{0} >> (w - first));
        if (std::size_t{word} * 8 + 8 <= bytes) {
            storeWord(word, v);
        } else {
            const std::uint64_t big = __builtin_bswap64(v);
            std::memcpy(out + std::size_t{word} * 8, &big, bytes - std::size_t{word} * 8);
        }
        bits = std::uint64_t{0} - (bits & 1);
    }
    return bytes;
}

// The last decoded line as a run-end record.
std::uint32_t BiKernel::renderRecord(std::uint8_t* out) const
{
    const std::uint32_t w = setup_.outputWidth;
    auto put = [out](std::uint32_t word, std::uint32_t value) {
        out[2 * word] = static_cast<std::uint8_t>(value);
        out[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    std::uint32_t n = 4;
    if (setup_.negate)
        put(n++, 0);
    for (std::uint32_t i = 0; i < refCount_; ++i)
        put(n++, std::min<std::uint32_t>(ref_[i], w));
    // Closed with (w, w): after a pair ending at w when the positions are
    // odd, after two pairs of w when there are none.
    const std::uint32_t positions = n - 4;
    const std::uint32_t closing = positions == 0 ? 4 : positions % 2 ? 3 : 2;
    for (std::uint32_t k = 0; k < closing; ++k)
        put(n++, w);
    const std::uint32_t length = n * 2;
    put(0, length);
    put(1, 0);
    put(2, 0);
    put(3, 0);
    return length;
}

} // namespace vexa
