// imaging/jpeg/jpegkernel.h — the per-scan work record (PDS) that the coding
// control builds and the entropy kernels run on, and the kernels' entries.
//
// A kernel is resumable: it returns with a status word whenever it needs what
// only the coding control can give (compressed bytes, a coefficient buffer,
// the consumption of a strip) and, called again on the same PDS, goes on from
// exactly there. The DCT decoder keeps its state in the PDS alone: it decodes
// each MCU into blocks of its own from a checkpoint at the MCU's start and
// writes them out only once the MCU is whole; input that ends inside an MCU
// is kept in the PDS's carry area, and the MCU is decoded again from the
// checkpoint once the next bytes arrive.
#pragma once

#include "imaging/jpeg/jpegcodec.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace vexajpg {

// Kernel statuses.
enum : std::uint16_t {
    kStatusStart = 0,
    kStatusNeedData = 0x1500,
    kStatusNeedBuffer = 0x1600,
    kStatusStrip = 0x1F00,
    kStatusNeedBytes = 0x2000,
    kStatusMissingMarker = 0x4302,
    kStatusBadRestart = 0x4303,
    kStatusAcPastBand = 0x4308,
    kStatusDcClass = 0x4310,
    kStatusEmptyResume = 0x8008,
    kStatusBadCode = 0x821B,
    kStatusPastBlock = 0x821E,
    kStatusSmallBuffer = 0x8605,
    kStatusNoBuffer = 0x8606,
    kStatusLossless = 0x8F01,
    kStatusHierarchical = 0x8F02,
    kStatusSampling = 0x8FFB,
    kStatusNoInterval = 0x8FFC,
    kStatusNoUnits = 0x8FFD,
    kStatusFrameType = 0x8FFF,
    kStatusDone = 0x9000,
    kStatusNoCode = 0x821D,
    kStatusWorkArea = 0x810B,
    kStatusWrongRestart = 0x89AC,   // lossless decoder
    kStatusChainEnded = 0x8707,
};

// One adaptive probability estimate of the QM coder.
struct ArithBin {
    std::uint8_t state;
    std::uint8_t mps;
};

// The statistics of one table id: DC bins (5 contexts of 4, then the
// magnitude bins X1..X15 and M2..M15), AC bins (end-of-block, zero and first
// magnitude bin per position 1..63, then X2..X15 and M2..M15 below and
// above Kx).
struct ArithStats {
    ArithBin dc[49];
    ArithBin ac[245];
};

constexpr int kMaxMcuBlocks = 10;
constexpr std::uint32_t kCarrySize = 16384;

struct PdsComp {
    std::uint8_t id;
    std::uint8_t sampling;
    std::uint8_t dcTable, acTable;
    std::uint8_t dcConditioning, acConditioning;
    std::uint8_t blocksPerMcu;       // H x V in interleaved scans, 1 otherwise
    std::uint8_t rows;               // block rows of an MCU (V, 1 otherwise)
    std::uint8_t columns;            // blocks per row of an MCU (H, 1 otherwise)
    SCCOMP_DESCR* scanComponent;
    COMP_DESCR* component;
    std::uint32_t keepCount;         // blocks kept of each block row of an MCU row
    std::uint32_t dropCount;         // padding blocks dropped after them (0: every block kept)
    const HUFF_TBL* dcHuff;
    const HUFF_TBL* acHuff;
    std::uint8_t dcL, dcU, kx;       // arithmetic conditioning

    // Decoding state.
    int dcPredictor;
    int dcContext;
    int lastDc;                      // encoding: the DC of the component's last block
    // Output: the open segment of each block row of the current MCU row.
    CoefSegment* rowSegment[4];
    std::uint32_t rowSeen[4];        // blocks decoded for the row in this MCU row
    Buf_Desc* rowBuffer[4];          // the buffer each row's segment lies in
    CoefSegment* lastSegment;        // of the component's list
    // Progressive scans: the component's grid of partly decoded blocks.
    std::int16_t* coefs;
    std::uint32_t coefWidth, coefHeight;
};

// The entropy encoder of DCT-based scans: the components' coefficient
// chains coded into compressed bytes, kept in the encoder's own output
// until the control hands them on. It stops after every MCU row once that
// output holds more than a buffer's worth.
// The encoder's coded bytes: a buffer that grows and is written through a
// pointer, with room checked once per word.
class ByteOut {
public:
    std::size_t size() const { return used_; }
    const std::uint8_t* data() const { return bytes_.get(); }
    void clear() { used_ = 0; }
    // Room for n more bytes.
    void reserve(std::size_t n)
    {
        if (room_ - used_ < n)
            grow(used_ + n);
    }
    void push_back(std::uint8_t b)
    {
        reserve(1);
        bytes_[used_++] = b;
    }
    // After reserve: bytes written without a check.
    void put(std::uint8_t b) { bytes_[used_++] = b; }
    // Room for n more bytes, written through the pointer returned; finish
    // takes the pointer past the last one written.
    std::uint8_t* claim(std::size_t n)
    {
        reserve(n);
        return bytes_.get() + used_;
    }
    void finish(const std::uint8_t* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }
    void put4(std::uint32_t word)
    {
        bytes_[used_] = static_cast<std::uint8_t>(word >> 24);
        bytes_[used_ + 1] = static_cast<std::uint8_t>(word >> 16);
        bytes_[used_ + 2] = static_cast<std::uint8_t>(word >> 8);
        bytes_[used_ + 3] = static_cast<std::uint8_t>(word);
        used_ += 4;
    }

private:
    void grow(std::size_t need)
    {
        std::size_t room = room_ ? room_ : 4096;
        while (room < need)
            room *= 2;
        std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[room]);
        if (used_)
            std::copy_n(bytes_.get(), used_, bigger.get());
        bytes_ = std::move(bigger);
        room_ = room;
    }
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t used_ = 0, room_ = 0;
};

struct EncoderState {
    ByteOut out;                        // coded bytes not yet handed on
    std::uint64_t bits = 0;             // Huffman: pending bits (fewer than 32), the newest at the low end
    int bitCount = 0;
    // Arithmetic coder registers; the last byte may still take a carry.
    std::uint32_t c = 0, a = 0;
    int ct = 0;
    int buffer = -1;                    // the byte held back, -1 none
    std::uint32_t stackedFf = 0, stackedZeros = 0;
    // Each component's input: the next block of each block row of the MCU row.
    struct Cursor {
        const CoefSegment* segment = nullptr;
        std::uint32_t offset = 0;       // bytes into the segment
    };
    Cursor cursor[4][4];
    std::size_t outPos = 0;             // bytes of out already handed on
};

// The coding control's side of a lossless scan: it moves whole lines of a
// scan component between the kernel and the caller's pels.
class LosslessLines {
public:
    // Decoding: one reconstructed line (width samples) of scan component i;
    // false when its pels have no room for it.
    virtual bool put(int i, const int* samples) = 0;
    // Encoding: the next line of scan component i; false when its pels hold
    // no further line.
    virtual bool get(int i, int* samples) = 0;

protected:
    ~LosslessLines() = default;
};

struct LosslessState;   // the lossless kernels' own record (lossless.cpp)
struct LosslessStateDeleter {
    void operator()(LosslessState* s) const;
};

struct PDS {
    std::uint16_t status = 0;
    std::uint8_t needComp = 0;
    std::uint32_t unitCount = 0;
    std::uint32_t unitsDone = 0;
    std::uint16_t lines = 0, samplesPerLine = 0;
    std::uint16_t unitRows = 0, unitsPerRow = 0;
    std::uint16_t blocksPerMcu = 0;
    std::uint16_t restartInterval = 0;
    std::uint16_t stripUnits = 0;
    std::uint8_t frameType = 0, precision = 0, compCount = 0;
    std::uint8_t ss = 0, se = 0, ah = 0, al = 0;
    std::uint8_t firstScan = 0;
    std::uint8_t nextRst = 0xD0;
    std::uint16_t decodeScale = 8;

    // Compressed data: the bytes of the current window.
    const std::uint8_t* codeBuf = nullptr;
    std::uint32_t codePos = 0;
    std::uint32_t codeLen = 0;
    // At the end of the scan: the second byte of the marker that ended it;
    // codePos is then just behind that marker.
    std::uint8_t endMarker = 0;

    // Coefficient buffers the kernel may take; the control tops the list up.
    Buf_Desc* freeBuffers = nullptr;
    Buf_Desc* usedBuffers = nullptr;   // every buffer the scan took, for the control

    PdsComp comp[4] = {};

    // ---- Kernel state ----
    enum Step : std::uint8_t { kSetUp, kDecode, kCommit, kIntervalEnd, kStripResume, kFinished };
    Step step = kSetUp;
    Step stepAfterStrip = kDecode;
    std::uint32_t unitsRemaining = 0;
    std::uint32_t intervalLeft = 0;
    std::uint32_t rowLeft = 0;
    std::uint32_t stripLeft = 0;
    std::uint32_t mcuRow = 0;           // MCU rows (or block rows of a single-component scan) begun
    bool arithmetic = false;
    bool progressive = false;
    bool freshInterval = false;         // the interval's coder state is still to be set up

    // Bit reader and arithmetic decoder registers, with the checkpoint taken
    // at the start of the current MCU.
    struct Reader {
        std::uint64_t bits = 0;     // next bits at the top
        int count = 0;              // valid bits
        bool markerMet = false;
        // Arithmetic decoder.
        std::uint32_t c = 0, a = 0;
        int ct = 0;
        // Progressive Huffman scans: blocks left in the current end-of-band run.
        std::uint32_t eobRun = 0;
    };
    Reader reader;
    Reader checkpoint;
    int checkpointPredictor[4] = {};
    int checkpointContext[4] = {};
    ArithStats stats[4];                // per table id: DC bins of DC ids, AC bins of AC ids
    ArithStats checkpointStats[4];

    // Input consumed since the checkpoint: the carry (bytes of earlier
    // buffers) first, then codeBuf from checkpointPos.
    std::uint8_t carry[kCarrySize];
    std::uint32_t carryLen = 0;
    std::uint32_t carryPos = 0;         // read position in the carry
    std::uint32_t checkpointPos = 0;    // codeBuf offset at the checkpoint (bytes after the carry)
    std::uint32_t markerOffset = 0;     // codeBuf offset of a met marker's second byte
    bool checkpointStale = false;       // the MCU being decoded started without one

    // The MCU being decoded.
    std::int16_t block[kMaxMcuBlocks][64];
    std::uint8_t blockCount[kMaxMcuBlocks];
    int mcuBlocks = 0;
    int committed = 0;
    EncoderState encoder;
    std::uint32_t blockRowOf[kMaxMcuBlocks];   // progressive: where each block of the MCU lives
    std::uint32_t blockColumnOf[kMaxMcuBlocks];

    // Lossless scans: MCUs per line, and the lines of the caller's pels.
    std::uint16_t mcusPerLine = 0;
    LosslessLines* lineIo = nullptr;
    std::unique_ptr<LosslessState, LosslessStateDeleter> lossless;
};

void DctDecodeKernel(PDS& pds);
void DctEncodeKernel(PDS& pds);
void LosslessDecodeKernel(PDS& pds);
void LosslessEncodeKernel(PDS& pds);



// The QM coder's probability estimates: Qe, the next state after an MPS and
// after an LPS, and whether an LPS switches the MPS sense.
struct QeState {
    std::uint16_t qe;
    std::uint8_t nextMps;
    std::uint8_t nextLps;
    std::uint8_t switchMps;
};
extern const QeState kQeStates[114];
constexpr std::uint8_t kFixedState = 113;   // Qe 0x5A1D without adaptation

} // namespace vexajpg
