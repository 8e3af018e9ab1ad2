// imaging/api/tests/fuzz/apiany.h — any bytes through the exported
// interface as a viewer drives it, for the fuzzer and the sanitized tests
// alike: appended in pieces to a growing source a document is read from,
// every page asked, shown and rendered; then a script of the object
// exports with made-up handles and sizes. Nothing may crash, loop or leak.
#pragma once

#include "imaging/api/vexaapi.h"
#include "platform/gdisurface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa::test {

// Pages larger than this many pixels at the rendering's 50 per inch are
// only asked, not drawn.
constexpr double kLargestDrawn = 1500.0;

inline void drainSource(SimHandle source, rcStruct& rc)
{
    std::vector<std::uint8_t> chunk(16384);
    std::uint32_t got = 0, total = 0;
    while (SimTbsReadByteSrc(source, chunk.data(), 16384, &got, 0, &rc) == 0 && got > 0 && total < (8u << 20))
        total += got;
    SimTbsDestroySrc(source, &rc);
}

inline void showAndRender(SimHandle page, rcStruct& rc)
{
    std::uint32_t count = 0, bits = 0, space = 0, bytes = 0;
    SimTbsQueryNumPagePresObj(page, &count, &rc);
    SimTbsQueryNumPageResources(page, &count, &rc);
    SimTbsQueryPageMaxBitsPerPixel(page, &bits, &rc);
    SimTbsQueryPageMaxColorSpace(page, &space, &rc);
    SimTbsQueryPageByteSize(page, &bytes, &rc);
    for (std::uint32_t i = 0; i < count && i < 8; ++i) {
        SimHandle object = 0;
        std::uint32_t type = 0;
        SimRationalPair size{};
        if (SimTbsQueryPagePresObj(page, i, &object, &rc) == 0) {
            SimTbsQueryPresObjType(object, &type, &rc);
            SimTbsQueryPresObjExtents(object, 2, &size, &rc);
        }
    }
    SimRationalPair inches{};
    if (SimTbsQueryPageExtents(page, 0, &inches, &rc) != 0 || inches.x.denominator == 0 || inches.y.denominator == 0)
        return;
    const double w = 50.0 * inches.x.numerator / inches.x.denominator;
    const double h = 50.0 * inches.y.numerator / inches.y.denominator;
    if (!(w > 0 && h > 0 && w < kLargestDrawn && h < kLargestDrawn))
        return;

    const SimRationalPair at50{{50, 1}, {50, 1}};
    const SimFidelity fidelity{0, 0, 0, 0};
    SimHandle display = 0;
    if (SimTbsCreateDspFromPage(0, page, nullptr, 0, &at50, 0, 0, 0, &fidelity, nullptr, &display, 0, &rc) == 0) {
        plat::gdi::Window window(64, 64, plat::gdi::DeviceKind::trueColour);
        SimTbsDisplayDsp(display, &window.dc(), &window, nullptr, nullptr, &rc);
        SimTbsRotateDsp(display, 90, 0, &rc);
        SimTbsNegateDsp(display, 0, &rc);
        const SimRect all{0, 0, 64, 64};
        SimTbsDisplayDsp2(display, &window.dc(), &window, &all, &all, &rc);
        SimTbsDestroyDsp(display, &rc);
    }
    struct Output {
        std::uint16_t bits;
        const char* compression;
    } outputs[] = {{1, "SIMCOMP_G4_MMR"}, {8, "SIMCOMP_UNCOMPRESSED"}};
    for (const Output& o : outputs) {
        SimRegion region{0, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
        SimRationalPair size{{0, 1}, {0, 1}}, resolution = at50;
        SimHandle source = 0;
        std::uint32_t bytesPerLine = 0, lines = 0;
        SimTbsCreateByteSrcFromPage(page, &region, 0, &size, 0, &resolution, 1, 0, 0, 1, o.bits, 4, o.compression, 0,
                                    0, 0, nullptr, nullptr, &source, &bytesPerLine, &lines, 0, &rc);
        if (source)
            drainSource(source, rc);
    }
}

inline void readInPieces(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return;
    rcStruct rc{44, 0};
    SimHandle manager = 0, source = 0, doc = 0;
    SimTbsCreateDSMgr(&manager, &rc);
    SimTbsCreateByteBufferSrc(nullptr, 0, 0, &source, &rc);
    SimTbsCreateDocFromSource(source, manager, nullptr, nullptr, 0, nullptr, 0, &doc, 0, &rc);
    // Pieces of sizes the input's own bytes choose.
    std::size_t at = 0;
    std::uint32_t pages = 0;
    for (std::size_t step = 1; at < size; step = step * 3 + data[at - 1] % 64) {
        const std::size_t n = std::min(step, size - at);
        SimTbsAppendByteBufferSrc(source, const_cast<std::uint8_t*>(data + at), std::uint32_t(n), 2, 0, &rc);
        at += n;
        if (doc)
            SimTbsQueryNumDocPages(doc, &pages, &rc);
    }
    SimTbsSetByteSrcComplete(source, &rc);
    if (!doc)
        SimTbsCreateDocFromSource(source, manager, nullptr, nullptr, 0, nullptr, 0, &doc, 0, &rc);
    if (doc && SimTbsQueryNumDocPages(doc, &pages, &rc) != 3002) {
        for (std::uint32_t i = 0; i < pages && i < 4; ++i) {
            SimHandle page = 0;
            if (SimTbsQueryDocPage(doc, i, &page, &rc) == 0)
                showAndRender(page, rc);
        }
    }
    SimTbsDestroyDoc(doc, &rc);
    SimTbsDestroySrc(source, &rc);
    SimTbsDestroyDSMgr(manager, &rc);
}

// A page's turn decodes and turns each picture on it anew: a few turns of a
// script say what forty would.
constexpr int kMostTurns = 4;

// The object exports driven by the input: each four bytes pick an export,
// a handle (a live one or one made up) and a size.
inline void scriptObjects(const std::uint8_t* data, std::size_t size)
{
    rcStruct rc{44, 0};
    std::vector<SimHandle> live;
    std::vector<std::uint8_t> pixels(4096, 0x5A);
    int turns = 0;
    for (std::size_t i = 0; i + 4 <= size && i < 4 * 256; i += 4) {
        const std::uint8_t op = data[i] % 12, pick = data[i + 1];
        const std::int32_t n = static_cast<std::int8_t>(data[i + 2]), d = data[i + 3] % 4;
        const SimHandle handle = live.empty() || (pick & 0x80) ? SimHandle(pick) << (pick % 24) : live[pick % live.size()];
        const SimRationalPair size{{n, d}, {n + 1, d}};
        SimHandle made = 0;
        std::uint32_t value = 0;
        std::uint16_t small = 0;
        SimRationalPair out{};
        switch (op) {
        case 0:
            SimTbsCreateImg(nullptr, std::uint16_t(1 << (pick % 5)), pick % 9, &size, pick % 3, &size, nullptr,
                            pixels.data(), std::uint32_t(pixels.size()), 1, nullptr, 0x2, 0, &made, 0, &rc);
            break;
        case 1: SimTbsCreatePage(nullptr, pick % 9, &size, 0, nullptr, 0, &made, &rc); break;
        case 2: SimTbsCreateMaskResource(nullptr, pick % 9, &size, &made, &rc); break;
        case 3: SimTbsCreateHighlightResource(nullptr, pick % 9, &size, nullptr, &made, &rc); break;
        case 4: {
            const SIMNLSNAME name{"R", 1, 850};
            SimTbsCreateResRef(&name, pick % 6, small, &made, &rc);
            break;
        }
        case 5: SimTbsQueryPresObjExtents(handle, pick % 9, &out, &rc); break;
        case 6: SimTbsScalePresObj(handle, 2, &size, 0, 0, &rc); break;   // a few pixels, never a poster
        case 7: SimTbsSetPresObjResolution(handle, pick % 9, &size, &rc); break;
        case 8: {
            value = 1000;
            SimTbsInsertPagePresObj(handle, live.empty() ? 0 : live.back(), 0, nullptr, nullptr, nullptr, 0, 0, &value,
                                    &rc);
            break;
        }
        case 9:
            if (++turns <= kMostTurns)
                SimTbsRotatePage(handle, n * 90, &rc);
            break;
        case 10: SimTbsQueryPageExtents(handle, pick % 9, &out, &rc); break;
        default:
            // Destroyed through the family it belongs to, if any.
            if (SimTbsDestroyPresObj(handle, &rc) != 0)
                SimTbsDestroyPage(handle, &rc);
            break;
        }
        if (made)
            live.push_back(made);
    }
    for (SimHandle h : live) {
        if (SimTbsDestroyPresObj(h, &rc) != 0)
            SimTbsDestroyPage(h, &rc);
    }
}

} // namespace vexa::test
