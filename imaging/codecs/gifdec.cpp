// imaging/codecs/gifdec.cpp — GIF's LZW image data to padded rows.

#include "imaging/codecs/codecs.h"
#include "imaging/codecs/sequential.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#undef VEXA_UNIT
// Turns LZW codes into rows of 1, 4 or 8 bits a pixel, as a byte source that can stop between any
// two bytes and resume. run() is a state machine: it reads the code size, then alternates between
// fetching a code with code(), unwinding its string and placing pixels, while nextState() picks
// string, code, padding or end from position_. GifLzw holds what must survive between calls: bit
// buffer, sub-block, string table and undelivered pixels. seek() drives the same machine with a
// null buffer, decoding without storing. An error left in pending_ by a constructor stops read()
// and seek() at once.
#define VEXA_UNIT "gifdec"

namespace vexa {

constexpr std::uint16_t kErrBadGifData = 1107;

struct GifLzw {
    // Code width right after a clear code: one bit more than the size byte of the data, since the
    // clear and end codes need room above the roots.
    std::uint32_t initialSize;
    std::uint32_t acc;        // buffered code bits, least significant first
    std::uint32_t accBits;
    std::uint8_t block[255];  // the current data sub-block
    std::uint32_t blockLength;
    std::uint32_t blockIndex;
    std::uint32_t codeSize;
    std::uint32_t mask;
    std::uint32_t clear;
    std::uint32_t end;
    std::uint32_t nextFree;
    std::uint32_t firstFree;
    std::uint32_t limit;
    // The code before the current one. Together with firstChar it forms the next table entry, so
    // the table always runs one string behind the codes.
    std::uint32_t previous;
    std::uint32_t hasPrevious;
    std::uint8_t firstChar;
    std::uint32_t depth;
    std::uint32_t pixelMask;
    std::uint32_t pixelPosition;
    std::uint8_t partial;     // the pixels of the output byte being filled
    std::uint32_t full;
    std::uint16_t prefix[4096];
    std::uint8_t suffix[4096];
    std::uint16_t length[4096];   // pixels of each table string (1 for the roots, unset)
    // Pixels of the current string, last one at the bottom, so that popping gives them in row
    // order. What a request or a row cannot take stays here for later.
    std::uint8_t stack[8192];
    std::uint32_t stackCount;
};

namespace {

// Bounds the walk along the prefix chain, so that stack, twice as large, cannot overflow.
constexpr std::uint32_t kLongestString = 4096;

// Each value names the step run() does next. The state outlives the call, which lets a request end
// in the middle of a string or of the padding.
enum : std::uint8_t {
    kCodeSize = 0,
    kCode = 1,
    kFirstCode = 2,
    kString = 3,
    kFirstPixel = 4,
    kPadding = 5,
    kEnd = 6,
};

// Returns a zeroed block, or null with the reason in pending, so callers need to test only the
// pointer.
GifLzw* newLzw(Error& pending)
{
    void* block = nullptr;
    if (Error e = vexamem_Allocate(sizeof(GifLzw), &block, __LINE__, VEXA_UNIT)) {
        pending = e;
        return nullptr;
    }
    std::memset(block, 0, sizeof(GifLzw));
    return static_cast<GifLzw*>(block);
}

// The previous string and the first pixel of the current one become the
// next table entry, until the table is full.
void addEntry(GifLzw& z)
{
    if (z.full)
        return;
    // Roots have no length stored and count as 1, so any code below clear must be told apart
    // before length is read.
    const std::uint32_t previousLength = z.previous < z.clear ? 1u : z.length[z.previous];
    z.prefix[z.nextFree] = static_cast<std::uint16_t>(z.previous);
    z.suffix[z.nextFree] = z.firstChar;
    z.length[z.nextFree] = static_cast<std::uint16_t>(std::min<std::uint32_t>(previousLength + 1, 0xFFFF));
    // With a size byte of 8 the first entry is 258 and limit is 512: storing entry 511 makes
    // nextFree 512, and the next code is read with 10 bits. At 12 bits the same test closes the
    // table after entry 4095, the last one the arrays hold.
    if (++z.nextFree == z.limit) {
        if (z.codeSize < 12) {
            ++z.codeSize;
            z.limit <<= 1;
            z.mask = z.limit - 1;
        } else {
            z.full = 1;   // no entries until the next clear code
        }
    }
}

// Forgets the strings just by moving nextFree back; old entries stay in the arrays but are out of
// reach, as codes above nextFree are refused.
void resetSizes(GifLzw& z)
{
    z.codeSize = z.initialSize;
    z.limit = 1u << z.codeSize;
    z.mask = z.limit - 1;
    z.nextFree = z.firstFree;
}

} // namespace

GifDec::GifDec(CodedSrc* coded, std::uint32_t width, std::uint32_t height, std::uint16_t alignment)
    : coded_(coded), rows_(height), width_(width)
{
    const EncDesc* encoding = coded_ ? coded_->encoding() : nullptr;
    if (!encoding || coded_->pendingError()) {
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadArgument);
        state_ = kEnd;
        return;
    }
    if (!(lzw_ = newLzw(pending_))) {
        pending_ = VEXA_SITE(pending_);
        state_ = kEnd;
        return;
    }
    lzw_->depth = encoding->bitsPerPixel();
    if (lzw_->depth != 1 && lzw_->depth != 4 && lzw_->depth != 8) {
        VEXA_DIAGNOSE();
        pending_ = VEXA_ERROR(kErrBadEncoding);   // no row layout for such pixels
        state_ = kEnd;
        return;
    }
    const std::uint32_t entries = encoding->colour() ? encoding->colour()->entryCount() : 0;
    // Root codes are cut to the palette's index range and to the pixel depth, so a pixel cannot
    // spill into its neighbour's bits when packed. 16 entries at depth 4 give the mask 15.
    lzw_->pixelMask = (entries ? entries - 1 : 0xFF) & ((1u << lzw_->depth) - 1);
    // Ten pixels of 4 bits take 5 data bytes; with an alignment of 4 the row becomes 8 bytes, the
    // last 3 of them padding. The sums are done in 64 bits so that a large width does not wrap.
    const std::uint64_t data = (std::uint64_t{width_} * lzw_->depth + 7) / 8;
    const std::uint64_t a = alignment ? alignment : 1;
    const std::uint64_t out = (data + a - 1) / a * a;
    // Byte positions are kept as signed 32-bit numbers, so the whole output has to stay below that
    // range.
    if (out * rows_ > 0x7FFFFF00) {
        pending_ = VEXA_ERROR(kErrLineTooLong);
        state_ = kEnd;
        return;
    }
    dataBytesPerRow_ = static_cast<std::uint32_t>(data);
    outBytesPerLine_ = static_cast<std::uint32_t>(out);
    // An image without rows or bytes is finished from the start. This also keeps nextState() from
    // dividing by zero.
    if (rows_ == 0 || outBytesPerLine_ == 0)
        state_ = kEnd;
    if (Error e = coded_->seek(0, kSeekStart, start_))
        VEXA_PASS(pending_, e);
}

GifDec::GifDec(const GifDec& other, CodedSrc* coded)
    : coded_(coded), rows_(other.rows_), width_(other.width_), dataBytesPerRow_(other.dataBytesPerRow_),
      outBytesPerLine_(other.outBytesPerLine_), position_(other.position_), padding_(other.padding_),
      start_(other.start_), state_(other.state_)
{
    pending_ = other.pending_;
    // The block holds no pointers, so a plain copy carries over buffered bits, table and pending
    // pixels, and the copy goes on in mid-string. This needs coded to stand where the other source
    // stands.
    if (other.lzw_ && (lzw_ = newLzw(pending_)) != nullptr)
        std::memcpy(lzw_, other.lzw_, sizeof(GifLzw));
}

GifDec::~GifDec()
{
    if (lzw_) {
        void* block = lzw_;
        vexamem_Free(&block, __LINE__, VEXA_UNIT);
    }
    delete coded_;
}

Error GifDec::code(std::uint32_t& value)
{
    GifLzw& z = *lzw_;
    Error chain = 0;
    // Sub-block borders may fall inside a code, so bytes are added one at a time until enough bits
    // are there. At most 11 bits wait when a byte is added, which leaves acc far from full. With 3
    // bits waiting and a 9-bit code, one byte makes 11; the low 9 are the code and 2 remain.
    while (z.accBits < z.codeSize) {
        if (z.blockIndex >= z.blockLength) {
            std::uint8_t length = 0;
            std::int32_t got = 0;
            if (VEXA_PASS(chain, coded_->read(&length, 1, got)))
                return chain;
            // A zero length is the block terminator. Reaching it here means that a code was still
            // expected, so it counts as an early end, unlike the end code, which stops run()
            // without an error.
            if (got < 1 || length == 0)
                return VEXA_ERROR(kErrDataEnded);   // the data ended inside a code
            if (VEXA_PASS(chain, coded_->read(z.block, length, got)))
                return chain;
            if (got < length)
                return VEXA_ERROR(kErrDataEnded);
            z.blockLength = length;
            z.blockIndex = 0;
        }
        z.acc |= std::uint32_t{z.block[z.blockIndex++]} << z.accBits;
        z.accBits += 8;
    }
    value = z.acc & z.mask;
    z.acc >>= z.codeSize;
    z.accBits -= z.codeSize;
    return 0;
}

void GifDec::nextState()
{
    // position_ counts finished bytes only, so pixels waiting in partial do not move the row or
    // the column computed here.
    if (static_cast<std::uint32_t>(position_) / outBytesPerLine_ >= rows_) {
        state_ = kEnd;
        return;
    }
    const std::uint32_t p = static_cast<std::uint32_t>(position_) % outBytesPerLine_;
    if (p < dataBytesPerRow_) {
        state_ = lzw_->stackCount ? kString : kCode;
    } else {
        padding_ = outBytesPerLine_ - p;
        state_ = kPadding;
    }
}

// Places one pixel; false (and nothing placed) when it would finish a byte
// the request has no room for.
bool GifDec::putPixel(std::uint8_t* buffer, std::int32_t count, std::int32_t& done, std::uint8_t pixel)
{
    GifLzw& z = *lzw_;
    const std::uint32_t perByte = 8 / z.depth;
    const std::uint32_t slot = z.pixelPosition % perByte;
    // A byte is finished by its last slot or by the row's last pixel. Three pixels of 4 bits fill
    // two bytes, the second with its low half left zero.
    const bool finishes = slot + 1 == perByte || z.pixelPosition + 1 == width_;
    // Tested before anything changes, so the caller can offer the same pixel again on the next
    // request.
    if (finishes && done >= count)
        return false;
    // The first pixel goes to the high bits: at depth 4 slot 0 shifts by 4 and slot 1 by 0.
    z.partial = static_cast<std::uint8_t>(z.partial | (pixel << (8 - z.depth - slot * z.depth)));
    ++z.pixelPosition;
    if (finishes) {
        if (buffer)
            buffer[done] = z.partial;
        ++done;
        ++position_;
        z.partial = 0;
        if (z.pixelPosition == width_)
            z.pixelPosition = 0;
    }
    return true;
}

// Decodes up to count bytes into buffer, or skips them when buffer is null.
Error GifDec::run(std::uint8_t* buffer, std::int32_t count, std::int32_t& done)
{
    done = 0;
    Error chain = 0;
    GifLzw* z = lzw_;
    while (count > 0 && state_ != kEnd && done < count) {
        switch (state_) {
        case kCodeSize: {
            std::uint8_t size = 0;
            std::int32_t got = 0;
            if (VEXA_PASS(chain, coded_->read(&size, 1, got)))
                return chain;
            if (got < 1)
                return VEXA_ERROR(kErrDataEnded);
            if (size < 2 || size > 9)
                return VEXA_ERROR(kErrBadGifData);
            // A size byte of 2 gives roots 0 to 3, clear 4, end 5, first free entry 6 and codes of
            // 3 bits.
            z->clear = 1u << size;
            z->end = z->clear + 1;
            z->firstFree = z->clear + 2;
            z->initialSize = size + 1u;
            resetSizes(*z);
            z->acc = z->accBits = 0;
            z->blockLength = z->blockIndex = 0;
            z->pixelPosition = 0;
            z->partial = 0;
            z->stackCount = 0;
            z->hasPrevious = 0;
            z->full = 0;
            state_ = kCode;
            break;
        }
        case kCode:
        case kFirstCode: {
            std::uint32_t c = 0;
            if (VEXA_PASS(chain, code(c)))
                return chain;
            if (c == z->end) {
                state_ = kEnd;
                break;
            }
            if (c == z->clear) {
                resetSizes(*z);
                state_ = kFirstCode;
                break;
            }
            // The first code has no previous string to extend, so it must be a root and adds no
            // entry. Its pixel goes out through kFirstPixel without using the stack.
            if (state_ == kFirstCode || !z->hasPrevious) {
                if (c >= z->clear)
                    return VEXA_ERROR(kErrBadGifData);   // a string before any was made
                z->firstChar = static_cast<std::uint8_t>(c & z->pixelMask);
                z->previous = c;
                z->hasPrevious = 1;
                // Reopens a table that had filled up; until this point after a clear code no entry
                // is attempted.
                z->full = 0;
                state_ = kFirstPixel;
                break;
            }
            if (c > z->nextFree || (c == z->nextFree && z->full))
                return VEXA_ERROR(kErrBadGifData);   // a code the table does not have yet
            const std::uint32_t in = c;
            const bool again = c == z->nextFree;   // the previous string and its first pixel
            auto lengthOf = [z](std::uint32_t code) -> std::uint32_t { return code < z->clear ? 1u : z->length[code]; };
            // The code equal to nextFree stands for the entry about to be made. If the previous
            // string is 5 6, the new one is 5 6 5, of length 3: the last 5 comes from firstChar,
            // the rest from the walk along previous.
            const std::uint32_t stringLength = again ? lengthOf(z->previous) + 1 : lengthOf(c);
            if (z->depth == 8 && buffer && stringLength > 0 && stringLength <= width_ - z->pixelPosition &&
                stringLength <= static_cast<std::uint32_t>(count - done)) {
                // A pixel a byte and room for the whole string: written in
                // place from its last pixel back, no stack between.
                std::uint8_t* out = buffer + done;
                std::uint32_t at = stringLength - 1;
                if (again) {
                    out[at--] = z->firstChar;
                    c = z->previous;
                }
                while (c >= z->clear) {
                    // at may reach 0 only when the walk arrives at a root. This and the test after
                    // the loop keep the writes inside the stretch that stringLength reserved.
                    if (c >= z->nextFree || c < z->firstFree || at == 0)
                        return VEXA_ERROR(kErrBadGifData);
                    out[at--] = z->suffix[c];
                    c = z->prefix[c];
                }
                if (at != 0)
                    return VEXA_ERROR(kErrBadGifData);
                z->firstChar = static_cast<std::uint8_t>(c & z->pixelMask);
                out[0] = z->firstChar;
                // The order matters: addEntry() needs the new firstChar but the old previous.
                // previous then takes in, because c has been walked down to its root by now.
                addEntry(*z);
                z->previous = in;
                done += static_cast<std::int32_t>(stringLength);
                position_ += static_cast<std::int32_t>(stringLength);
                z->pixelPosition += stringLength;
                if (z->pixelPosition == width_)
                    z->pixelPosition = 0;
                nextState();
                break;
            }
            if (c == z->nextFree) {
                z->stack[z->stackCount++] = z->firstChar;   // the previous string and its first pixel
                c = z->previous;
            }
            while (c >= z->clear) {
                // The chain has to stay among entries made since the last clear code; the count
                // also ends a walk that would run too long.
                if (z->stackCount > kLongestString || c >= z->nextFree || c < z->firstFree)
                    return VEXA_ERROR(kErrBadGifData);
                z->stack[z->stackCount++] = z->suffix[c];
                c = z->prefix[c];
            }
            z->firstChar = static_cast<std::uint8_t>(c & z->pixelMask);
            z->stack[z->stackCount++] = z->firstChar;
            addEntry(*z);
            z->previous = in;
            state_ = kString;
            break;
        }
        case kString: {
            const std::uint32_t rowPixelsLeft = width_ - z->pixelPosition;
            if (z->depth == 8) {
                // A pixel a byte: the string goes straight into the row.
                const std::uint32_t room = static_cast<std::uint32_t>(count - done);
                const std::uint32_t n = std::min({rowPixelsLeft, z->stackCount, room});
                if (buffer) {
                    std::uint8_t* out = buffer + done;
                    const std::uint8_t* top = z->stack + z->stackCount;
                    for (std::uint32_t k = 0; k < n; ++k)
                        out[k] = *--top;
                }
                z->stackCount -= n;
                done += static_cast<std::int32_t>(n);
                position_ += static_cast<std::int32_t>(n);
                z->pixelPosition += n;
                if (z->pixelPosition == width_)
                    z->pixelPosition = 0;
                // stackCount + n is the string's length before this step. With 10 pixels waiting,
                // 6 left in the row and room for 4, n is 4, below 6: the state stays kString and 6
                // pixels wait. With room for 8, n is 6, the row is complete and nextState() goes
                // on.
                if (n < std::min(rowPixelsLeft, z->stackCount + n))
                    return 0;   // the request is full
                nextState();
                break;
            }
            bool placed = true;
            // Stops at the row's end even if the string goes on, because padding may have to come
            // between. A full request can still take pixels into partial; the first one that would
            // finish a byte is refused and stays on the stack.
            for (std::uint32_t i = 0; i < rowPixelsLeft && z->stackCount > 0 && placed; ++i) {
                placed = putPixel(buffer, count, done, z->stack[z->stackCount - 1]);
                if (placed)
                    --z->stackCount;
            }
            if (!placed)
                return 0;
            nextState();
            break;
        }
        case kFirstPixel:
            if (!putPixel(buffer, count, done, z->firstChar))
                return 0;
            nextState();
            break;
        case kPadding: {
            // Padding may be split over several requests; padding_ keeps the rest, and the state
            // changes only when it reaches 0.
            const std::uint32_t n = std::min(padding_, static_cast<std::uint32_t>(count - done));
            if (buffer)
                std::memset(buffer + done, 0, n);
            done += static_cast<std::int32_t>(n);
            position_ += static_cast<std::int32_t>(n);
            padding_ -= n;
            if (padding_ == 0)
                nextState();
            break;
        }
        default:
            state_ = kEnd;
            break;
        }
    }
    return 0;
}

Error GifDec::read(void* buffer, std::int32_t count, std::int32_t& delivered)
{
    delivered = 0;
    if (isError(pending_))
        return pending_;
    // Refused here because run() takes a null buffer as an order to skip.
    if (!buffer) {
        VEXA_DIAGNOSE();
        return VEXA_ERROR(kErrBadArgument);
    }
    return VEXA_SITE(run(static_cast<std::uint8_t*>(buffer), count, delivered));
}

Error GifDec::rewind()
{
    std::int32_t at = 0;
    if (Error e = coded_->seek(start_, kSeekStart, at))
        return VEXA_SITE(e);
    if (at != start_)
        VEXA_DIAGNOSE();
    position_ = 0;
    padding_ = 0;
    state_ = rows_ == 0 || outBytesPerLine_ == 0 ? kEnd : kCodeSize;
    const std::uint32_t depth = lzw_->depth;
    const std::uint32_t mask = lzw_->pixelMask;
    // Clears the fields ahead of the tables only. The table contents may stay, since kCodeSize
    // sets nextFree anew before any code is looked up. depth and pixelMask come from the
    // constructor, not the data, so they are saved around this; stackCount lies behind the tables
    // and is cleared apart.
    std::memset(lzw_, 0, offsetof(GifLzw, prefix));
    lzw_->depth = depth;
    lzw_->pixelMask = mask;
    lzw_->stackCount = 0;
    return 0;
}

Error GifDec::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    if (isError(pending_))
        return pending_;
    auto skip = [this](std::int32_t n) {
        std::int32_t skipped = 0;
        return run(nullptr, n, skipped);
    };
    if (Error e = sequential::seek(offset, origin, position_, [this] { return rewind(); }, skip))
        return VEXA_SITE(e);
    // run() moves position_ itself, so the caller learns the place really reached.
    position = position_;
    return 0;
}

ByteSrc* GifDec::clone() { return sequential::cloneOver(*this, coded_); }

} // namespace vexa
