// imaging/jpeg/vexajpg.h — the JPEG codec library: its exports and the records
// its callers hand it.
//
// An instance decodes one JPEG stream into component samples (pels) or, later,
// encodes pels into one. `JPEGInit` reads the headers up to the first scan;
// `JPEGRun` then works until it needs something of the caller (more input, an
// output buffer, a pel buffer), returns the request's code, and goes on from
// exactly there when called again with the buffer. Results are 16-bit codes in
// the low half of the result; 0 is success. An instance keeps all its state,
// lossless scans included, to itself: different instances may be run at once
// on different threads; one instance is used by one thread at a time.
#pragma once

#include "platform/export.h"

#include <cstdint>

// A buffer of a caller's chain, or one of the codec's own blocks. The caller
// reads `bufused` of output and pel buffers to learn how much was produced.
// Records the caller builds in its own memory, never stored or sent: the data
// and next fields are native pointers.
struct Buf_Desc {
    std::uint8_t* data;
    std::uint32_t buflen;
    std::uint32_t bufused;
    Buf_Desc* next;
};

// How one component's samples lie in the caller's pel lines.
struct JpegComponentRecord {
    std::uint16_t id;               // a component of the frame
    std::uint16_t lineSkip;         // bytes between the end of one line and the start of the next
    std::uint16_t lineLength;       // bytes of one line
    std::uint16_t samplesPerGroup;  // samples of this component in each pixel group (1 normally)
    std::uint16_t sampleSpacing;    // bytes from one sample of the component to the next
    std::uint16_t offset;           // of the first sample within a pixel group
    Buf_Desc* pels;                 // the component's pel chain, or null (pel mode 0x20 only)
};

// An instance: an id of the process's table of live objects, so that a stale
// or made-up handle is refused rather than followed.
using JpegHandle = std::uint32_t;

// Mode word of JPEGInit.
enum : std::uint32_t {
    kJpegInputBuffer = 0x1,       // input: one buffer, pointer and length
    kJpegInputChain = 0x2,        // input: a Buf_Desc chain
    kJpegInputMask = 0x3,
    kJpegOutputBuffer = 0x4,      // output: one buffer with a 32-bit length word
    kJpegOutputChain = 0x8,       // output: a Buf_Desc chain
    kJpegOutputMask = 0xC,
    kJpegPelsBuffer = 0x10,       // pels: pointer and length
    kJpegPelsChains = 0x20,       // pels: Buf_Desc chains
    kJpegPelsMask = 0x30,
    kJpegPaletteOutput = 0x80,
    kJpegRequestsNameComponent = 0x100,
    kJpegEncode = 0x200,
    kJpegDirectionMask = 0x600,
    kJpegStopAfterScan = 0x800,
    kJpegOwnResolution = 0x1000,
    kJpegCallerTransforms = 0x2000,
    kJpegFreeConsumedPels = 0x4000,
    kJpegPlanarPels = 0x8000,
};

// Codes JPEGRun returns that are no failures.
enum : std::uint32_t {
    kJpegDone = 0,
    kJpegScanEnded = 2,            // mode 0x800: another scan follows
    kJpegHeadersRead = 3,
    kJpegNeedInput = 0x300,
    kJpegNeedPels = 0x600,         // 0x200 + identifier with mode 0x100
    kJpegNeedOutput = 0x700,
};

QAN_EXPORT_C std::uint32_t JPEGInit(JpegHandle* handle, std::uint32_t mode, void* input, std::uint32_t inputLength,
                                    void* output, std::uint32_t* outputLength, void* pels, std::uint32_t pelLength,
                                    std::uint32_t width, std::uint32_t height, std::uint32_t reserved,
                                    std::uint32_t componentCount, JpegComponentRecord* components);
QAN_EXPORT_C std::uint32_t JPEGRun(JpegHandle handle, void* input, std::uint32_t inputLength, void* output,
                                   std::uint32_t* outputLength, void* pels, std::uint32_t pelLength);
// JPEGSetParms type 10 (decoding): pels as colour pixels, converted from
// the component samples in the pass that delivers them. Value 0: component
// samples (the default); 1: R, G, B; 2: B, G, R. The records take the frame's
// components as luminance, Cb and Cr in their order (one component: grey,
// R = G = B = Y), and must lay them out as one 3-byte pixel: one chain, one
// line pitch, sample spacing 3, offsets 0, 1 and 2 (a grey one offset 0);
// otherwise JPEGRun fails with 0xBDD. Frames other than 8-bit DCT ones of
// one or three components, chroma at full or half resolution, give 0xC21;
// once the inverse stage has begun, 0xC22. The pixels are those of rgbToYCbCr
// over the samples; or, with 1,024 more values, R = Y + t[Cr], G = Y -
// ((t[256 + Cr] + t[512 + Cb]) >> 1), B = Y + t[768 + Cb], each limited to
// 0..255, t being those values read as signed (-1024 to 1024, else 0xC21).
QAN_EXPORT_C std::uint32_t JPEGSetParms(JpegHandle handle, std::uint32_t type, std::uint32_t byteLength,
                                        const std::uint16_t* values);
QAN_EXPORT_C std::uint32_t JPEGQuery(JpegHandle handle, std::uint32_t query, std::uint16_t* size, void* out);
QAN_EXPORT_C std::uint32_t JPEGGetErr(JpegHandle handle, std::uint16_t* details, const char** message);
QAN_EXPORT_C std::uint32_t JPEGFree(JpegHandle handle);

// The transform stages, for callers that run them themselves (mode 0x2000).
QAN_EXPORT_C std::uint32_t FDCTCalc(JpegHandle handle, Buf_Desc* pels);
QAN_EXPORT_C std::uint32_t IDCTCalc(JpegHandle handle, Buf_Desc* pels);

// Line-oriented colour conversion between 8-bit RGB and YCbCr; direction
// non-zero converts RGB to YCbCr. Order 1 stores the RGB side B, G, R.
QAN_EXPORT_C std::uint32_t rgbToYCbCr(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t lines,
                                      std::uint32_t samples, std::uint32_t destinationStride,
                                      std::uint32_t sourceStride, std::uint32_t order, std::uint32_t direction);
QAN_EXPORT_C std::uint32_t rgbToYCrCb(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t lines,
                                      std::uint32_t samples, std::uint32_t destinationStride,
                                      std::uint32_t sourceStride, std::uint32_t order, std::uint32_t direction);
// The 2:1 forms: pairs of samples as Y0, Y1 and the pair's chroma; the
// destination's bytes per line are written to *destinationStride.
QAN_EXPORT_C std::uint32_t rgbToYYCbCr(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t lines,
                                       std::uint32_t samples, std::uint32_t sourceStride,
                                       std::uint16_t* destinationStride, std::uint32_t order,
                                       std::uint32_t direction);
QAN_EXPORT_C std::uint32_t rgbToYYCrCb(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t lines,
                                       std::uint32_t samples, std::uint32_t sourceStride,
                                       std::uint16_t* destinationStride, std::uint32_t order,
                                       std::uint32_t direction);

// The palette maps: index (chroma index << 8) | (Y & 0xFC) | dither phase,
// where the chroma index is the sum of the Cb and Cr levels (127 neutral)
// and bit 0 of the phase alternates along a line, bit 1 from line to line.
// Constant data of the library, generated when it is built (nothing is
// computed when it is loaded); callers only read them.
QAN_EXPORT_C std::uint8_t _FPUCPALTABVGA[65536];
QAN_EXPORT_C std::uint8_t _FPUCPALTABXGA[65536];
QAN_EXPORT_C std::uint8_t _FPUCPALTABBGA[65536];
