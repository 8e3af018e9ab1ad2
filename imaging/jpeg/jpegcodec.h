// imaging/jpeg/jpegcodec.h — the records of one instance of the codec: the
// table set, Huffman tables, the frame with its components and scans, the
// buffer blocks and their free lists, and the failure that ends an export.
//
// These records live only in the memory of the instance; pointers in them are
// native. What crosses the library's edge is in vexajpg.h.
#pragma once

#include "imaging/jpeg/vexajpg.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexajpg {

inline std::uint32_t ceilDiv(std::uint32_t a, std::uint32_t b)
{
    return b ? (a + b - 1) / b : 0;
}

// A failure anywhere inside an export: its code, and optionally the message
// and details the instance keeps for JPEGGetErr. Thrown inside the library
// only; every export catches it.
struct Failure {
    std::uint16_t code;
};

struct Instance;
struct PDS;

// ---- Huffman tables -------------------------------------------------------

struct HCODE {
    std::uint16_t code;
    std::uint16_t length;   // 0: the symbol has no code
};

// One entry of the quick-decode table, looked up with the next 8 bits.
struct QuickEntry {
    std::uint8_t flagsAndLength;   // flags in the high bits, bits consumed in the low bits
    std::uint8_t symbol;
    std::int16_t value;
};
static_assert(sizeof(QuickEntry) == 4);

enum : std::uint8_t {
    kQuickFinal = 0x00,       // code and extra bits within the 8 bits: value is final
    kQuickExtraBits = 0x80,   // code within the 8 bits, extra bits beyond: value = their count
    kQuickLongCode = 0x40,    // code longer than 8 bits: value = the 8-bit prefix
    kQuickSpecial = 0xC0,     // end of block (symbol 255), run of 16 zeros (254), reserved code (253)
    kQuickReserved = 0xC8,
    kQuickLengthMask = 0x0F,
    kQuickUnfilled = 0xFF,
};
enum : std::uint8_t { kQuickEob = 255, kQuickZrl = 254, kQuickAllOnes = 253 };

struct HUFF_TBL {
    std::uint16_t codeCount;
    std::uint16_t counts[17];       // counts[1..16]: codes of each length
    std::uint16_t greatestLength;
    std::int32_t maxCode[18];       // greatest code of each length, -1 without codes; [17] sentinel
    std::int32_t valueOffset[17];   // symbol index of a code = code + valueOffset[length]
    std::uint8_t symbols[256];
    HCODE* ept;                     // the code of each symbol
    QuickEntry quick[256];
    // The symbol a code of at most 8 bits stands for, by its 8-bit prefix
    // (length 0: a longer code), for the decoders that read symbols.
    std::uint8_t lookLength[256];
    std::uint8_t lookSymbol[256];
    // The sequential decoder's table, looked up with the next kFastBits
    // bits: a code with its extra bits in one entry (0: decode the slow way).
    std::uint32_t fast[1 << 9];
};

// Entries of HUFF_TBL::fast: the bits consumed in the low byte (the code's
// alone when the extra bits lie beyond), the run in bits 8..11, the value
// (final) or the count of extra bits (not final) in the high half.
constexpr int kFastBits = 9;
enum : std::uint32_t {
    kFastFinal = 1u << 12,
    kFastEob = 1u << 13,
};

// ---- Table set, frame, components, scans ----------------------------------

struct QuantTable {
    std::uint16_t values[64];   // zig-zag order, as in the stream
    std::uint16_t factor;       // JPEGSetParms type 8; 0 when not set
    bool defined;
    bool sixteenBit;
};

struct JPEG_TBLS {
    std::uint8_t dcConditioning[4];   // lower bound low nibble, upper bound high nibble
    std::uint8_t acConditioning[4];   // Kx
    HUFF_TBL* dc[4];
    HUFF_TBL* ac[4];
    QuantTable quant[4];
};

struct DCT_CNTRL;
struct SCCOMP_DESCR;

struct COMP_DESCR {
    COMP_DESCR* next;
    std::uint8_t id;
    std::uint8_t sampling;          // H high nibble, V low nibble; 0x99 not yet seen in this frame
    std::uint8_t quantSelector;
    struct CoefSegment* coefficients;   // the decoded coefficient chain, in block-row order
    struct CoefSegment* lastCoefficient = nullptr;   // its last segment, so that appending walks nothing
    DCT_CNTRL* dct;
    COMP_DESCR* nextInOrder;        // processing order
    std::uint16_t lineLength = 0;
    std::uint16_t lineSkip = 0;
    std::uint16_t sampleSpacing = 1;
    std::uint16_t samplesPerGroup = 1;
    std::uint16_t offset = 0;
    std::uint16_t palettePosition = 0;   // 1 luminance, 2 and 3 chroma
    Buf_Desc* pels = nullptr;            // the caller's chain or the codec's 16-byte descriptor
    bool ownsPelDescriptor = false;      // pel mode 0x10: the descriptor is the codec's
    std::uint32_t pitch = 0;             // line skip + line length
    std::uint8_t coefficientNeed = 255;  // leading coefficients wanted; 0: not wanted
    std::uint8_t passedFrom = 64;        // the first coefficient of a scan passed over (64: none)
    std::uint16_t padding = 0;           // bytes to skip after each line
    std::uint32_t widthInBlocks = 0;     // of the component's own grid
    std::uint32_t heightInBlocks = 0;
    // Progressive frames: every block of the component's MCU-padded grid,
    // 64 coefficients in zig-zag order each, refined scan by scan.
    std::int16_t* progressive = nullptr;
    std::uint32_t progressiveWidth = 0;    // blocks per row of that grid
    std::uint32_t progressiveHeight = 0;

    int h() const { return sampling >> 4; }
    int v() const { return sampling & 0x0F; }
};

struct SCCOMP_DESCR {
    SCCOMP_DESCR* next;
    COMP_DESCR* component;
    std::uint8_t id;
    std::uint8_t sampling = 0x99;
    std::uint8_t dcSelector;
    std::uint8_t acSelector;
    std::uint16_t width;    // in samples (lossless) or blocks (DCT)
    std::uint16_t height;
};

struct FRAME_HDR;

struct C_SCAN_HDR {
    C_SCAN_HDR* next;
    SCCOMP_DESCR* components;
    FRAME_HDR* frame;
    std::uint16_t restartInterval;
    std::uint8_t ss, se, ahal;
    std::uint16_t blocksPerMcu;
    PDS* pds;
    bool outputFirst;
    std::uint16_t codingType;     // 1 DCT, 2 lossless
    std::uint16_t pending;        // the buffer the caller must supply before the scan goes on
    std::uint8_t componentCount;
    bool finished;
};

struct FRAME_HDR {
    COMP_DESCR* components;
    C_SCAN_HDR* scans;
    std::uint16_t lines;
    std::uint16_t samplesPerLine;
    std::uint16_t mcusPerLine;
    std::uint16_t mcuRows;
    std::uint16_t hMax = 1;
    std::uint16_t vMax = 1;
    std::uint8_t type;
    std::uint8_t precision;
    std::uint16_t decodeScale = 8;
    COMP_DESCR* waiting = nullptr;     // the component whose transform stage waits for a buffer
    bool starved = false;              // ... for coefficient data only: no pel buffer is full
    std::uint16_t fastPathLimit = 6;
    std::uint16_t componentCount;
    COMP_DESCR* firstInOrder;
    std::uint16_t scaleNumerator = 1;
    std::uint16_t scaleDenominator = 1;

    bool lossless() const { return type == 0xC3 || type == 0xCB; }
    bool progressive() const { return type == 0xC2 || type == 0xCA; }
    bool arithmetic() const { return type > 0xC8; }
};

// ---- Buffer blocks --------------------------------------------------------

constexpr std::uint32_t kBlockSize = 262136;
constexpr std::uint32_t kBlockData = kBlockSize - sizeof(std::uint32_t) * 4;   // 262,120 as on the original

// A coefficient segment: whole coded blocks of one block row, one after
// another (a 16-bit count n, then n coefficients in zig-zag order).
struct CoefSegment {
    std::int16_t* data;
    std::uint32_t length;        // bytes of block data (closed) or bytes left (open)
    CoefSegment* next;
    CoefSegment* previous;
    Buf_Desc* block;
    std::uint8_t closed;         // 0x80: ends a block row
    std::uint8_t row;            // the block row of the MCU row it belongs to
    std::uint32_t blockRow;      // of the component's block grid
};
enum : std::uint8_t { kSegmentEndsRow = 0x80 };

// A codec block: the descriptor, then its data. Coefficient blocks hold
// their segments in the data.
struct CodecBlock {
    Buf_Desc desc;
    std::uint32_t liveSegments;   // coefficient blocks: segments not yet consumed
    bool heldByKernel;            // the decoder still writes into it
    alignas(16) std::uint8_t data[kBlockData];
};
inline CodecBlock* blockOf(Buf_Desc* d) { return reinterpret_cast<CodecBlock*>(d); }

// ---- Parser states --------------------------------------------------------

enum ParseState : std::uint8_t {
    kExpectSoi = 0,
    kHeaders = 2,
    kScanHeaderAgain = 3,
    kScanData = 4,
    kEoiSeen = 5,
    kFlushAfterEoi = 6,
};

// ---- The instance ---------------------------------------------------------

constexpr std::uint32_t kGuardFront = 0x494D4754;   // "TGMI"
constexpr std::uint32_t kGuardBack = 0x494D4742;    // "BGMI"
constexpr std::uint32_t kStagingSize = 2055;        // the staging area's first size
constexpr std::uint32_t kLargestRequest = 65535 + 4; // a marker, a length and the largest segment
constexpr std::uint32_t kMaxCoefficientBlocks = 2048; // 512 MiB of coefficient data per instance
// Rows of units (MCU rows, or block rows of a single component) that a scan
// whose data go straight to pels decodes before they are transformed.
constexpr std::uint32_t kStripRows = 4;
constexpr std::uint32_t kMaxScans = 1000;

struct Instance {
    std::uint32_t guardFront = kGuardFront;
    JPEG_TBLS* tables = nullptr;
    FRAME_HDR* frame = nullptr;
    std::uint16_t restartInterval = 0;
    std::uint8_t frameType = 0;

    // Parse states, the head last.
    std::vector<std::uint8_t> states;
    C_SCAN_HDR* scan = nullptr;
    std::uint16_t scanCounter = 0;
    bool firstImage = true;

    // Input window: the bytes the parser and the kernels read, either straight
    // in the caller's buffer or gathered in the staging area, which grows to
    // hold a whole marker segment that straddles the caller's buffers.
    const std::uint8_t* windowStart = nullptr;
    const std::uint8_t* next = nullptr;        // the next byte to read
    const std::uint8_t* windowEnd = nullptr;   // one past the last byte
    const std::uint8_t* segmentMark = nullptr;
    const std::uint8_t* passThrough = nullptr; // encoding: first byte not yet copied to the output
    std::uint32_t takenFromInput = 0;          // of the current caller buffer
    std::uint32_t inputLength = 0;
    std::vector<std::uint8_t> staging;
    bool windowInStaging = false;

    // The caller's buffers.
    const std::uint8_t* inputData = nullptr;
    Buf_Desc* inputCurrent = nullptr;
    Buf_Desc* inputFirst = nullptr;
    std::uint8_t* outputData = nullptr;
    std::uint32_t* outputLengthWord = nullptr;
    Buf_Desc* outputCurrent = nullptr;
    Buf_Desc* outputFirst = nullptr;
    std::uint32_t outputWritten = 0;
    std::uint32_t outputLength = 0;

    std::uint16_t derivedFlags = 0;   // bit 0 decoding, bit 1 post-scaling
    std::uint32_t mode = 0;
    std::uint16_t highPrecisionParameter = 1;
    const std::uint8_t* paletteMap = nullptr;
    const std::uint8_t* palette = nullptr;
    std::uint16_t paletteLength = 0;
    // Pels as colour pixels instead of component samples (JPEGSetParms type
    // 10): 0 samples, 1 R, G, B, 2 B, G, R; and the conversion's tables
    // (4 x 256, see jpegcolour.h; empty: the library's own).
    std::uint16_t colourOutput = 0;
    std::vector<std::int16_t> colourTables;

    Buf_Desc* freeDataBlocks = nullptr;
    Buf_Desc* freeCoefBlocks = nullptr;
    std::vector<CodecBlock*> allBlocks;   // every block made, freed with the instance

    std::uint16_t lastCode = 0;
    const char* message = nullptr;
    std::uint16_t details[4] = {};
    std::uint32_t guardBack = kGuardBack;

    bool decoding() const { return (mode & kJpegDirectionMask) == 0; }
};

// ---- Failures -------------------------------------------------------------

// Ends the export with code, recording the message given and, in details 2
// and 3, the failure's position in the caller's input (unless the failure
// gives details of its own there).
[[noreturn]] void fail(Instance& in, std::uint16_t code, const char* message = nullptr, bool ownDetails = false);
[[noreturn]] void failWith(Instance& in, std::uint16_t code, const char* message, std::uint16_t d0,
                           std::uint16_t d1 = 0);
// Records a correction's message (the parse goes on).
void note(Instance& in, const char* message, std::uint16_t detail1);

// ---- Tables (jpegtables.cpp) ----------------------------------------------

JPEG_TBLS* newTableSet(Instance& in);
HUFF_TBL* newHuffmanTable(Instance& in);
// Builds the code and quick-decode tables of a table just read; 0 or a failure code.
std::uint16_t setupHuffmanTable(HUFF_TBL& table, bool ac);
COMP_DESCR* newComponent(Instance& in);
SCCOMP_DESCR* newScanComponent(Instance& in);
C_SCAN_HDR* newScan(Instance& in);
FRAME_HDR* newFrame(Instance& in);
// A data or coefficient block, from its free list or new.
Buf_Desc* takeDataBlock(Instance& in);
Buf_Desc* takeCoefBlock(Instance& in);
void giveDataBlocks(Instance& in, Buf_Desc* chain);
void giveCoefBlocks(Instance& in, Buf_Desc* chain);
void freeScan(Instance& in, C_SCAN_HDR* scan);
void freeComponent(Instance& in, COMP_DESCR* component);
void freeInstanceRecords(Instance& in);

// ---- Input window and output (jpegwindow.cpp) ------------------------------

// Makes sure n bytes follow the read position: 0, or 0x300 when the caller's
// input is used up (the read position then goes back to the segment mark).
// With mark set the segment mark becomes the read position first.
std::uint16_t ensureBytes(Instance& in, std::uint32_t n, bool mark);
inline std::uint8_t readByte(Instance& in) { return *in.next++; }
inline std::uint16_t read16(Instance& in)
{
    const std::uint16_t v = static_cast<std::uint16_t>(in.next[0] << 8 | in.next[1]);
    in.next += 2;
    return v;
}
void putBack(Instance& in);   // one byte
// The bytes of the window from the read position on (the kernels' input).
std::uint32_t windowBytesLeft(const Instance& in);
// After a kernel has used the whole window: the next bytes of the caller's
// input become the window; 0x300 when there are none.
std::uint16_t refillWindow(Instance& in);
// A kernel stopped at a marker: the window becomes FF, the marker's second
// byte, then whatever followed it.
void restoreMarker(Instance& in, std::uint8_t marker, const std::uint8_t* after);
// Encoding: copies the header bytes read since the last copy to the output.
std::uint16_t copyToOutput(Instance& in);
// The position of a failure in the caller's current input buffer.
std::uint32_t inputPosition(const Instance& in);

// ---- Parser and coding control ---------------------------------------------

// Reads the stream marker by marker; flag bit 0 stops after the first scan
// header with 3.
std::uint16_t parse(Instance& in, unsigned flags);
// Runs one scan: 0 when it is finished, a request code, or a failure.
std::uint16_t runScan(Instance& in, C_SCAN_HDR& scan);
void freePds(PDS* pds);

// The zig-zag order: natural index of each zig-zag position (plus 16 guard
// entries pointing at 63).
inline constexpr std::uint8_t kZigzagToNatural[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

} // namespace vexajpg
