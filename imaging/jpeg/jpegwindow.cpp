// imaging/jpeg/jpegwindow.cpp — the input window the parser and the kernels
// read the caller's compressed bytes through, and the copying of an encoder's
// header bytes to its output.

#include "imaging/jpeg/jpegcodec.h"

#include <algorithm>
#include <cstring>

namespace vexajpg {

namespace {

// The unread bytes of the caller's current input buffer.
struct CallerBytes {
    // Points into the caller's own memory, nothing is copied. A null pointer with length 0 stands
    // for no input at the moment.
    const std::uint8_t* data;
    std::uint32_t length;
};

// Finds the next unread bytes without consuming them; take() does the counting. In chain mode it
// walks on until an element has unread bytes, so empty elements are stepped over.
CallerBytes callerBytes(Instance& in)
{
    for (;;) {
        // One plain buffer: takenFromInput counts from its start.
        if ((in.mode & kJpegInputMask) == kJpegInputBuffer) {
            if (!in.inputData || in.takenFromInput >= in.inputLength)
                return {nullptr, 0};
            return {in.inputData + in.takenFromInput, in.inputLength - in.takenFromInput};
        }
        Buf_Desc* d = in.inputCurrent;
        if (!d)
            return {nullptr, 0};
        // In a chain takenFromInput counts within the current element only, which is why it
        // restarts at 0 on each step to the next.
        if (in.takenFromInput < d->buflen && d->data)
            return {d->data + in.takenFromInput, d->buflen - in.takenFromInput};
        // An element used up: the next one of the chain.
        d->bufused = d->buflen;
        if (!d->next)
            return {nullptr, 0};
        // Moves on only when a next element exists. At the end of the chain the used-up element
        // stays current, so an element linked to it later is found by the next call.
        in.inputCurrent = d->next;
        in.inputCurrent->bufused = 0;
        in.takenFromInput = 0;
    }
}

void take(Instance& in, std::uint32_t n)
{
    // Counts bytes as taken once they are in the window, read or not; inputPosition() subtracts
    // the unread ones again.
    in.takenFromInput += n;
    if ((in.mode & kJpegInputMask) == kJpegInputChain && in.inputCurrent)
        in.inputCurrent->bufused = in.takenFromInput;
}

// Rebases the window's pointers from one block of bytes to another.
void rebase(Instance& in, const std::uint8_t* from, const std::uint8_t* to)
{
    // Null pointers stay null; the others keep their distance from the start of the block.
    auto move = [&](const std::uint8_t*& p) {
        if (p)
            p = to + (p - from);
    };
    move(in.windowStart);
    move(in.next);
    move(in.windowEnd);
    move(in.segmentMark);
    move(in.passThrough);
}

} // namespace

// Makes n bytes readable at in.next, or returns a code asking for input or output. With mark set,
// the current position becomes the segment mark, the point a shortage of input returns to.
std::uint16_t ensureBytes(Instance& in, std::uint32_t n, bool mark)
{
    if (mark || !in.segmentMark)
        in.segmentMark = in.next;
    if (in.next && static_cast<std::uint32_t>(in.windowEnd - in.next) >= n)
        return 0;
    // An encoder's header bytes already read must go out before the window moves, as passThrough
    // points into it. If output runs short, the window is still untouched and the call can be
    // repeated.
    if (!in.decoding())
        if (std::uint16_t rc = copyToOutput(in))
            return rc;
    if (n > kLargestRequest)
        fail(in, 0xE01);

    // Keep the unread bytes from the segment mark on, in the staging area.
    const std::uint8_t* keepFrom = in.segmentMark ? in.segmentMark : in.next;
    const std::uint32_t kept = keepFrom ? static_cast<std::uint32_t>(in.windowEnd - keepFrom) : 0;
    // Counted from the segment mark: with 10 bytes read since the mark and n = 20, the staging
    // area must hold 30.
    const std::uint32_t wanted = static_cast<std::uint32_t>((in.next ? in.next - keepFrom : 0)) + n;
    if (kept == 0 && in.decoding()) {
        CallerBytes c = callerBytes(in);
        if (c.length >= n) {   // the caller's buffer holds it all: read it in place
            in.windowStart = in.next = in.segmentMark = c.data;
            in.windowEnd = c.data + c.length;
            in.windowInStaging = false;
            take(in, c.length);
            return 0;
        }
    }
    if (in.staging.size() < std::max<std::uint32_t>(wanted, kStagingSize)) {
        // The kept bytes may lie in the old staging area, so they are copied and the pointers
        // rebased before the swap.
        std::vector<std::uint8_t> grown(std::max<std::uint32_t>(wanted, kStagingSize));
        if (kept) {
            std::memcpy(grown.data(), keepFrom, kept);
            rebase(in, keepFrom, grown.data());
        }
        in.staging.swap(grown);
    } else if (kept) {
        // The kept bytes may already be in the staging area and overlap their new place, hence
        // memmove.
        std::memmove(in.staging.data(), keepFrom, kept);
        rebase(in, keepFrom, in.staging.data());
    }
    if (!kept) {
        in.windowStart = in.next = in.segmentMark = in.windowEnd = in.staging.data();
        if (!in.decoding())
            in.passThrough = in.staging.data();
    }
    in.windowInStaging = true;
    in.windowStart = in.staging.data();

    // A request may span several chain elements, so bytes are gathered until n are there.
    while (static_cast<std::uint32_t>(in.windowEnd - in.next) < n) {
        CallerBytes c = callerBytes(in);
        if (!c.length) {
            // Back to the segment mark, so that the caller parses the segment again from there.
            // Bytes gathered so far stay in the window.
            in.next = in.segmentMark;
            return kJpegNeedInput;
        }
        // Not zero here: the staging area holds at least the wanted bytes, and fewer than that are
        // in it while the loop runs.
        const std::uint32_t room = static_cast<std::uint32_t>(in.staging.data() + in.staging.size() - in.windowEnd);
        const std::uint32_t n1 = std::min(c.length, room);
        std::memcpy(const_cast<std::uint8_t*>(in.windowEnd), c.data, n1);
        in.windowEnd += n1;
        take(in, n1);
    }
    return 0;
}

void putBack(Instance& in)
{
    if (in.next <= in.windowStart)
        fail(in, 0x1D01);
    --in.next;
}

std::uint32_t windowBytesLeft(const Instance& in)
{
    return in.next ? static_cast<std::uint32_t>(in.windowEnd - in.next) : 0;
}

std::uint16_t refillWindow(Instance& in)
{
    // Whatever is unread in the old window is dropped, even when no new input follows.
    in.next = in.windowEnd;
    in.segmentMark = in.next;
    CallerBytes c = callerBytes(in);
    if (!c.length)
        return kJpegNeedInput;
    in.windowStart = in.next = in.segmentMark = c.data;
    in.windowEnd = c.data + c.length;
    in.windowInStaging = false;
    take(in, c.length);
    return 0;
}

// Puts FF and the marker back in front of the bytes from after on, so that the next read meets the
// marker again. after must point into the current window.
void restoreMarker(Instance& in, std::uint8_t marker, const std::uint8_t* after)
{
    const std::uint32_t rest = static_cast<std::uint32_t>(in.windowEnd - after);
    // With 500 bytes taken and 120 left after the marker, the count goes back to 380 and the
    // window holds just the two marker bytes.
    if (!in.windowInStaging) {
        // The rest lies at the end of the caller's buffer: take it again later.
        in.takenFromInput -= rest;
        if ((in.mode & kJpegInputMask) == kJpegInputChain && in.inputCurrent)
            in.inputCurrent->bufused = in.takenFromInput;
        if (in.staging.size() < kStagingSize)
            in.staging.resize(kStagingSize);
        in.staging[0] = 0xFF;
        in.staging[1] = marker;
        in.windowEnd = in.staging.data() + 2;
    } else {
        const std::size_t offset = static_cast<std::size_t>(after - in.staging.data());
        // Built apart, because after points into the staging area being replaced.
        std::vector<std::uint8_t> rebuilt(std::max<std::size_t>(rest + 2, kStagingSize));
        rebuilt[0] = 0xFF;
        rebuilt[1] = marker;
        std::memcpy(rebuilt.data() + 2, in.staging.data() + offset, rest);
        in.staging.swap(rebuilt);
        in.windowEnd = in.staging.data() + 2 + rest;
    }
    in.windowInStaging = true;
    in.windowStart = in.next = in.segmentMark = in.staging.data();
}

std::uint16_t copyToOutput(Instance& in)
{
    // Sends the bytes between passThrough and next; when decoding, or with nothing read since the
    // last copy, there is nothing to do.
    if (in.decoding() || !in.passThrough || !in.next || in.next <= in.passThrough)
        return 0;
    std::uint32_t pending = static_cast<std::uint32_t>(in.next - in.passThrough);
    const std::uint8_t* from = in.passThrough;
    while (pending) {
        std::uint8_t* out;
        std::uint32_t room;
        if ((in.mode & kJpegOutputMask) == kJpegOutputChain) {
            Buf_Desc* d = in.outputCurrent;
            if (!d)
                return kJpegNeedOutput;
            // A full element leads to the next, or to a new block linked to the chain's end; its
            // fill count must restart at 0 before it is written.
            if (d->bufused >= d->buflen) {
                if (!d->next)
                    d->next = takeDataBlock(in);
                in.outputCurrent = d->next;
                in.outputCurrent->bufused = 0;
                continue;
            }
            out = d->data + d->bufused;
            room = d->buflen - d->bufused;
            const std::uint32_t n = std::min(room, pending);
            std::memcpy(out, from, n);
            d->bufused += n;
            from += n;
            pending -= n;
        } else {
            if (!in.outputData || in.outputWritten >= in.outputLength) {
                // Remembers how far the copy got, so that a repeated call with new output space
                // neither loses nor doubles bytes.
                in.passThrough = from;
                return kJpegNeedOutput;
            }
            out = in.outputData + in.outputWritten;
            room = in.outputLength - in.outputWritten;
            const std::uint32_t n = std::min(room, pending);
            std::memcpy(out, from, n);
            in.outputWritten += n;
            from += n;
            pending -= n;
        }
    }
    in.passThrough = in.next;
    return 0;
}

std::uint32_t inputPosition(const Instance& in)
{
    const std::uint32_t unread = windowBytesLeft(in);
    // With 500 taken and 120 unread the position is 380. Unread bytes kept from an earlier buffer
    // can outnumber those taken from this one; the result is then 0 rather than a wrapped value.
    return in.takenFromInput >= unread ? in.takenFromInput - unread : 0;
}

} // namespace vexajpg
