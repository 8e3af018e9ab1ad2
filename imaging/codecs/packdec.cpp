// imaging/codecs/packdec.cpp — PackBits coded bytes to padded rows.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/sequential.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "packdec"

namespace vexa {

namespace {

enum : std::uint8_t {
    kHeader = 0,
    kLiteral = 1,
    kRepeatByte = 2,
    kRepeat = 3,
    kPackPadding = 4,
    kPackEnd = 5,
};

void copyInverted16(std::uint8_t* to, const std::uint8_t* from)
{
    std::uint64_t w[2];
    std::memcpy(w, from, 16);
    w[0] = ~w[0];
    w[1] = ~w[1];
    std::memcpy(to, w, 16);
}

void invert(std::uint8_t* bytes, std::uint32_t n)
{
    for (std::uint32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

// n bytes of value, sixteen a store and the last sixteen overlapping
// (the library's fill starts up slowly for runs this short).
void fillRun(std::uint8_t* to, std::uint8_t value, std::uint32_t n)
{
    if (n < 16) {
        std::memset(to, value, n);
        return;
    }
    std::uint8_t pattern[16];
    std::memset(pattern, value, sizeof pattern);
    for (std::uint32_t i = 0; i + 16 <= n; i += 16)
        std::memcpy(to + i, pattern, 16);
    std::memcpy(to + n - 16, pattern, 16);
}

} // namespace

PackDec::PackDec(CodedSrc* coded, std::uint32_t width, std::uint32_t height, std::uint16_t alignment)
    : coded_(coded), ahead_(new (std::nothrow) std::uint8_t[kAhead]), rows_(height)
{
    if (!ahead_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        state_ = kPackEnd;
        return;
    }
    const EncDesc* encoding = coded_ ? coded_->encoding() : nullptr;
    if (!encoding || coded_->pendingError()) {
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadArgument);
        state_ = kPackEnd;
        return;
    }
    const auto bits = static_cast<std::uint16_t>(encoding->bitsPerPixel());
    const std::uint64_t coded64 = (std::uint64_t{width} * bits + 7) / 8;
    const std::uint64_t a = alignment ? alignment : 1;
    const std::uint64_t out64 = (coded64 + a - 1) / a * a;
    if (out64 * rows_ > 0x7FFFFF00) {
        pending_ = VEXA_ERROR(kErrLineTooLong);   // more than a 32-bit position can name
        state_ = kPackEnd;
        return;
    }
    codedBytesPerRow_ = static_cast<std::uint32_t>(coded64);
    outBytesPerLine_ = static_cast<std::uint32_t>(out64);
    if (rows_ == 0 || outBytesPerLine_ == 0)
        state_ = kPackEnd;
    std::int32_t at = 0;
    if (Error e = coded_->seek(0, kSeekStart, at))
        VEXA_PASS(pending_, e);
    else if (at != 0)
        VEXA_DIAGNOSE();
}

// The clone's coded source stands where the original's does, ahead of the
// decoding by what the original has buffered: the buffer comes along.
PackDec::PackDec(const PackDec& other, CodedSrc* coded)
    : coded_(coded), ahead_(new (std::nothrow) std::uint8_t[kAhead]), aheadLength_(other.aheadLength_),
      aheadIndex_(other.aheadIndex_), rows_(other.rows_), codedBytesPerRow_(other.codedBytesPerRow_),
      outBytesPerLine_(other.outBytesPerLine_), position_(other.position_), state_(other.state_),
      remaining_(other.remaining_), repeat_(other.repeat_), flip_(other.flip_)
{
    pending_ = other.pending_;
    if (!ahead_) {
        pending_ = VEXA_ERROR(kErrNoMemory);
        state_ = kPackEnd;
        return;
    }
    if (aheadLength_)   // the other's window may be its source's bytes, which stay the other's
        std::memcpy(ahead_.get(), other.window_, aheadLength_);
    window_ = ahead_.get();
}

Error PackDec::take(std::uint8_t* out, std::uint32_t want, std::uint32_t& got)
{
    got = 0;
    Error chain = 0;
    while (got < want) {
        if (aheadIndex_ == aheadLength_) {
            std::int32_t n = 0;
            aheadIndex_ = aheadLength_ = 0;
            const std::uint8_t* shown = nullptr;
            if (coded_->view(kAhead, shown, n) && n > 0) {
                window_ = shown;
            } else {
                window_ = ahead_.get();
                if (VEXA_PASS(chain, coded_->read(ahead_.get(), kAhead, n)))
                    return chain;
            }
            if (n <= 0)
                return 0;   // the end of the coded bytes, for now
            aheadLength_ = static_cast<std::uint32_t>(std::min<std::int32_t>(n, kAhead));
        }
        const std::uint32_t m = std::min(want - got, aheadLength_ - aheadIndex_);
        if (out)
            std::memcpy(out + got, window_ + aheadIndex_, m);
        aheadIndex_ += m;
        got += m;
    }
    return 0;
}

PackDec::~PackDec() { delete coded_; }

void PackDec::nextState()
{
    if (static_cast<std::uint32_t>(position_) / outBytesPerLine_ >= rows_) {
        state_ = kPackEnd;
        return;
    }
    const std::uint32_t p = static_cast<std::uint32_t>(position_) % outBytesPerLine_;
    if (p < codedBytesPerRow_) {
        state_ = kHeader;
    } else {
        remaining_ = outBytesPerLine_ - p;
        state_ = kPackPadding;
    }
}

std::uint32_t PackDec::buffered(std::uint8_t* out, std::uint32_t room)
{
    const std::uint8_t* ahead = window_;
    const std::uint32_t length = aheadLength_;
    std::uint32_t index = aheadIndex_;
    std::uint64_t position = static_cast<std::uint32_t>(position_);
    // Runs ending before the row's coded end leave the state at a header.
    std::uint32_t row = static_cast<std::uint32_t>(position / outBytesPerLine_);
    std::uint64_t rowEnd = std::uint64_t{row} * outBytesPerLine_ + codedBytesPerRow_;
    const std::uint32_t padding = outBytesPerLine_ - codedBytesPerRow_;
    std::uint32_t made = 0;
    bool rowDone = false;
    // Runs are short (128 bytes at most) and many: sixteen bytes a store
    // where the store stays in this request and this row's coded bytes
    // (what lands past the run the runs that follow write over), as the
    // library's copy and fill pay a start-up that such runs do not repay.
    auto fits = [&](std::uint32_t whole) { return whole <= room - made && position + whole <= rowEnd; };
    while (length - index >= 2) {
        const std::uint8_t header = ahead[index];
        std::uint32_t n = 0;
        std::uint8_t* to = out + made;
        if (header < 0x80) {
            n = header + 1u;
            if (n > room - made || n + 1 > length - index)
                break;
            const std::uint8_t* from = ahead + index + 1;
            const std::uint32_t whole = (n + 15) & ~15u;
            if (fits(whole) && index + 1 + whole <= length) {
                if (flip_)
                    for (std::uint32_t i = 0; i < whole; i += 16)
                        copyInverted16(to + i, from + i);
                else
                    for (std::uint32_t i = 0; i < whole; i += 16)
                        std::memcpy(to + i, from + i, 16);
            } else {
                std::memcpy(to, from, n);
                if (flip_)
                    invert(to, n);
            }
            index += n + 1;
        } else if (header > 0x80) {
            n = 1u + (0x100u - header);
            if (n > room - made)
                break;
            repeat_ = ahead[index + 1];
            const auto value = static_cast<std::uint8_t>(repeat_ ^ flip_);
            if (const std::uint32_t whole = (n + 15) & ~15u; fits(whole)) {
                std::uint8_t pattern[16];
                std::memset(pattern, value, sizeof pattern);
                for (std::uint32_t i = 0; i < whole; i += 16)
                    std::memcpy(to + i, pattern, 16);
            } else {
                fillRun(to, value, n);
            }
            index += 2;
        } else {
            ++index;   // 0x80 codes nothing
            continue;
        }
        made += n;
        position += n;
        if (position >= rowEnd) {
            // A row that ends where its coded bytes do: its padding here
            // too, where it fits and a row follows, and on to that row.
            if (position == rowEnd && row + 1 < rows_ && padding <= room - made) {
                std::memset(out + made, flip_, padding);
                made += padding;
                position += padding;
                ++row;
                rowEnd += outBytesPerLine_;
                continue;
            }
            rowDone = true;
            break;
        }
    }
    aheadIndex_ = index;
    position_ = static_cast<std::int32_t>(position);
    if (made)
        remaining_ = 0;
    if (rowDone)
        nextState();
    return made;
}

// Decodes up to count bytes into buffer, or skips them when buffer is null.
Error PackDec::run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done)
{
    done = 0;
    Error chain = 0;
    while (count > 0 && state_ != kPackEnd && done < count) {
        const std::uint32_t room = static_cast<std::uint32_t>(count - done);
        if (state_ == kHeader && buffer) {
            if (const std::uint32_t made = buffered(buffer + done, room)) {
                done += static_cast<std::int32_t>(made);
                continue;
            }
        }
        std::uint32_t made = 0;
        switch (state_) {
        case kHeader:
        case kRepeatByte: {
            std::uint8_t byte = 0;
            std::uint32_t got = 0;
            if (VEXA_PASS(chain, take(&byte, 1, got)))
                return chain;
            if (got < 1)
                return VEXA_ERROR(kErrDataEnded);
            if (state_ == kRepeatByte) {
                repeat_ = byte;
                state_ = kRepeat;
            } else if (byte < 0x80) {
                remaining_ = byte + 1u;
                state_ = kLiteral;
            } else if (byte > 0x80) {
                remaining_ = 1u + (0x100u - byte);   // 1 − n for the signed header n
                state_ = kRepeatByte;
            }
            continue;
        }
        case kLiteral: {
            const std::uint32_t want = std::min(remaining_, room);
            std::uint32_t got = 0;
            if (VEXA_PASS(chain, take(buffer ? buffer + done : nullptr, want, got)))
                return chain;
            made = got;
            if (buffer && flip_)
                invert(buffer + done, got);
            if (got < want) {
                done += static_cast<std::int32_t>(made);
                position_ += static_cast<std::int32_t>(made);
                remaining_ -= made;
                return VEXA_ERROR(kErrDataEnded);
            }
            break;
        }
        case kRepeat:
        case kPackPadding:
            made = std::min(remaining_, room);
            if (buffer)
                std::memset(buffer + done, (state_ == kRepeat ? repeat_ : 0) ^ flip_, made);
            break;
        default:
            break;
        }
        done += static_cast<std::int32_t>(made);
        position_ += static_cast<std::int32_t>(made);
        remaining_ -= made;
        if (remaining_ == 0)
            nextState();
    }
    return 0;
}

Error PackDec::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (isError(pending_))
        return pending_;
    if (!buffer) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    }
    return VEXA_SITE(run(static_cast<std::uint8_t*>(buffer), count, delivered));
}

Error PackDec::rewind()
{
    std::int32_t at = 0;
    Error chain = 0;
    if (VEXA_PASS(chain, coded_->seek(0, kSeekStart, at)))
        return chain;
    if (at != 0)
        VEXA_DIAGNOSE();
    aheadLength_ = aheadIndex_ = 0;
    position_ = 0;
    remaining_ = 0;
    repeat_ = 0;
    state_ = rows_ == 0 || outBytesPerLine_ == 0 ? kPackEnd : kHeader;
    return 0;
}

Error PackDec::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (isError(pending_))
        return pending_;
    auto skip = [this](std::int32_t n) {
        std::int32_t skipped = 0;
        return run(nullptr, n, skipped);
    };
    if (Error e = sequential::seek(offset, origin, position_, [this] { return rewind(); }, skip))
        return VEXA_SITE(e);
    position = position_;
    return 0;
}

ByteSrc* PackDec::clone() { return sequential::cloneOver(*this, coded_); }

bool PackDec::invertFromHere()
{
    flip_ = 0xFF;
    return true;
}

} // namespace vexa
