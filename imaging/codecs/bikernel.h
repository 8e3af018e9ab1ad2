// imaging/codecs/bikernel.h — the bilevel decoding kernel: coded bits of the
// fax codings (and arithmetic-coded bilevel images) to lines, either as
// raster bytes or as run-end records.
//
// The kernel is resumable. A call runs until it needs more coded bytes
// (0x2000), has filled the caller's output (0x1500), has delivered every
// wanted line (0x1F01), has met the end of the coded data (0x9F00) or has
// failed (0x8000 and above); the next call goes on from there. Coded bytes
// that a line needs but that have not all arrived stay in the kernel, which
// decodes that line again once the rest is given, so any split of the input
// gives the same lines.
#pragma once

#include "imaging/codecs/abic.h"

#include "platform/vexamem/vexamem.h"

#include <cstddef>
#include <cstdint>

namespace vexa {

// The bilevel codecs' buffers, from the toolkit's memory library.
namespace bilevel {
template <class T>
T* allocate(std::size_t bytes)
{
    void* block = nullptr;
    if (bytes == 0 || bytes > 0xFFFFFFFFu || vexamem_Allocate(static_cast<std::uint32_t>(bytes), &block, __LINE__, "bilevel"))
        return nullptr;
    return static_cast<T*>(block);
}
template <class T>
void release(T*& p)
{
    if (p) {
        void* block = const_cast<void*>(static_cast<const void*>(p));
        vexamem_Free(&block, __LINE__, "bilevel");
        p = nullptr;
    }
}
} // namespace bilevel

// Algorithm codes of the bilevel line decoder.
enum : std::int32_t {
    kBilevelOrvMmr = 0,   // two-dimensional lines, optional tagged end-of-line codes; T.6 decodes as this
    kBilevelG3Mh = 1,     // T.4 one-dimensional
    kBilevelG3Mr = 2,     // T.4 two-dimensional, tag bit after every end-of-line code
    kBilevelG4 = 3,       // T.6
    kBilevelTiff2 = 6,    // one-dimensional lines, each from a byte boundary, no end codes
    kBilevelAbic = -1,    // adaptive arithmetic-coded bilevel images
};

// Kernel statuses.
enum : std::uint16_t {
    kBiStarted = 0x0000,
    kBiOutputFull = 0x1500,
    kBiLinesDelivered = 0x1501,
    kBiLinesDecoded = 0x1F01,
    kBiInitialised = 0x1F02,
    kBiNeedInput = 0x2000,
    kBiNoInput = 0x8008,
    kBiInputTooLarge = 0x800B,
    kBiRunPastWidth = 0x8F0C,
    kBiBadCode = 0x8F0D,
    kBiMisplacedEol = 0x8F0E,
    kBiBadAlgorithm = 0x8F0B,
    kBiAbicMarker = 0x8F12,
    kBiEndOfData = 0x9F00,
};

inline bool isBiError(std::uint16_t status) { return status >= 0x8000 && status != kBiEndOfData; }

class BiKernel {
public:
    static constexpr std::uint32_t kMaxWidth = 13984;
    static constexpr std::uint32_t kMaxInput = 65536;

    struct Setup {
        std::int32_t algorithm = kBilevelG4;
        std::uint32_t width = 0;          // decoding width
        std::uint32_t outputWidth = 0;    // width of the delivered lines (at most the decoding width)
        std::uint32_t bytesPerLine = 0;   // of delivered raster lines
        std::uint32_t reduction = 1;      // of every n decoded lines the first is delivered
        std::uint32_t lines = 0;          // lines to decode; 0 for no limit
        std::uint32_t wanted = 0;         // lines to deliver; 0 for no limit
        bool runs = false;                // deliver run-end records
        bool negate = false;
        bool recover = true;              // search the next end-of-line code after a damaged T.4 line
        bool discard = false;             // decode only: nothing is written
    };

    BiKernel() = default;
    ~BiKernel();
    BiKernel(const BiKernel&) = delete;
    BiKernel& operator=(const BiKernel&) = delete;

    // Allocates the line buffers and the input area; false when out of memory.
    bool init(const Setup& setup);
    // Back to the first line with a fresh all-white reference; coded bytes
    // held are dropped.
    void reset();
    // Adds coded bytes after those held; kBiInputTooLarge above 64 KiB.
    std::uint16_t feed(const std::uint8_t* data, std::uint32_t count);
    // No more coded bytes will come.
    void endOfInput() { inputEnded_ = true; }
    void setOutput(std::uint8_t* out, std::uint32_t size)
    {
        out_ = out;
        outSize_ = size;
        produced_ = 0;
    }
    std::uint32_t produced() const { return produced_; }
    void skipLines(std::uint32_t lines) { skip_ += lines; }
    std::uint16_t run();

    std::uint32_t linesDecoded() const { return decoded_; }
    std::uint32_t linesDelivered() const { return delivered_; }
    std::uint32_t recoveries() const { return recoveries_; }
    // Coded bytes held and not yet decoded.
    std::uint32_t bytesHeld() const { return held_ > (bitPos_ >> 3) ? held_ - std::uint32_t(bitPos_ >> 3) : 0; }
    // Bytes of the line being handed out that did not fit the last output.
    bool linePending() const { return pendingSize_ > pendingAt_; }

private:
    enum class Line : std::uint8_t { Done, End, NeedInput, Failed };

    Line decodeLine();
    Line startOfLine(bool& oneDimensional);
    Line decodeOneDimensional();
    Line decodeTwoDimensional();
    Line decodeAbicLine();
    bool decodeRun(bool black, std::uint32_t& run);
    Line searchEol();
    void finishLine();
    void deliverLine();
    std::uint32_t renderRaster(std::uint8_t* out) const;
    std::uint32_t renderRecord(std::uint8_t* out) const;
    std::uint32_t peek32() const;
    bool overran() const { return bitPos_ > std::uint64_t(held_) * 8; }
    // Fewer than bits of the input are held past the bit position, and more may come.
    bool awaiting(std::uint32_t bits) const { return !inputEnded_ && bitPos_ + bits > std::uint64_t(held_) * 8; }
    void restartBlock();

    Setup setup_;
    std::uint8_t* input_ = nullptr;    // held coded bytes, zero padded
    std::uint32_t held_ = 0;
    std::uint64_t bitPos_ = 0;
    bool inputEnded_ = false;

    std::uint16_t* ref_ = nullptr;     // reference line changes, padded with the width
    std::uint16_t* cur_ = nullptr;
    std::uint32_t refCount_ = 0;
    std::uint32_t curCount_ = 0;
    std::uint8_t* pending_ = nullptr;  // a delivered line that waits for output room
    std::uint32_t pendingSize_ = 0;
    std::uint32_t pendingAt_ = 0;

    std::uint8_t* out_ = nullptr;
    std::uint32_t outSize_ = 0;
    std::uint32_t produced_ = 0;

    std::uint32_t decoded_ = 0;
    std::uint32_t delivered_ = 0;
    std::uint32_t skip_ = 0;
    std::uint32_t recoveries_ = 0;
    std::uint16_t status_ = kBiStarted;
    std::uint16_t lineStatus_ = 0;     // why the last line failed
    std::uint32_t blockLines_ = 0;     // lines of the current coded block
    bool searching_ = false;           // looking for the end-of-line code after a damaged line
    std::uint32_t zeros_ = 0;          // zero bits seen by the search
    bool wantTag_ = false;
    bool blockEnded_ = false;          // an end code was read; a new block may follow
    bool nextOneDimensional_ = true;   // T.4 two-dimensional: the tag of the last end-of-line code

    AbicDecoder abic_;
};

} // namespace vexa
