// imageengine_fuzzer — libFuzzer's entry over the viewer's engine for the
// imaging toolkit's formats, the engine's sources compiled in: the input is
// a file the person opens. It is counted, added to a document, and its first
// page is shown at 100 per cent in a window, as the viewer first shows it,
// and drawn whole and in part into small bitmaps, as thumbnails are, through
// the calls the engine manager makes. Seeds:
// imaging/rasterformats/tests/data/ and
// imaging/datastreams/tests/data/modca-seeds/; an input found wrong belongs
// in viewer_modca_tests as a case of the reader it reached.

#include "viewer/engines/manager/devicecontext.h"
#include "viewer/engines/manager/imageeng.h"
#include "platform/gdisurface.h"
#include "platform/slot.h"
#include "tests/support/fuzz_folder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" {
std::uint32_t ImageEngInit(std::uint32_t version);
std::uint32_t ImageEngInitFile(std::uint32_t instance, const char* path, const char*);
std::int32_t ImageEngDeInitFile(std::uint32_t handle);
std::uint32_t ImageEngFileNumberOfPages(std::uint32_t handle);
std::uint32_t ImageEngInitDocument(std::uint32_t instance);
std::int32_t ImageEngDeInitDocument(std::uint32_t handle);
std::int32_t ImageEngAddFileToDocument(std::uint32_t document, std::uint32_t file);
std::uint32_t ImageEngGetNumberOfPages(std::uint32_t document);
std::uint32_t ImageEngInitPage(std::uint32_t document, std::uint16_t n);
std::int32_t ImageEngDeInitPage(std::uint32_t handle);
QzSizeRecord ImageEngGetPageSize(std::uint32_t handle);
std::int32_t ImageEngGetPageMinScale(std::uint32_t handle);
std::int32_t ImageEngGetPageMaxScale(std::uint32_t handle);
std::uint32_t ImageEngRectOfPageToBitmap(std::uint32_t handle, QzRect* rect, QzSizeRecord size);
std::int32_t ImageEngShowPage(std::uint32_t handle, QzShowRecord* record);
}

namespace {

// A drawn bitmap is the caller's, handed over by its handle.
void release(std::uint32_t handle)
{
    if (plat::gdi::Bitmap* bitmap = plat::Slot<plat::gdi::Bitmap>::fromId(handle).release())
        plat::gdi::deleteObject(bitmap);
}

// The page at 100 per cent in a window of 200 x 150, as the viewer's window
// first shows it: the page's display is made at that scale, however large
// the page says it is.
void showInWindow(std::uint32_t page)
{
    plat::gdi::Window window(200, 150, plat::gdi::DeviceKind::trueColour);
    qzimg::DeviceContext dc;
    dc.width = 200;
    dc.height = 150;
    dc.surface = &window.dc();
    auto slot = plat::Slot<qzimg::DeviceContext>::adopt(&dc);
    QzShowRecord r{};
    r.destination = {0, 0, 200, 150};
    r.fit = 100;
    r.scale = 1000;
    r.dc = slot.id();
    r.window = 1;
    (void)ImageEngShowPage(page, &r);
    slot.release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const qantest::FuzzFolder work("imageengine_fuzzer");
    static const bool environment = setenv("QAN_HOME", work.path.c_str(), 1) == 0 &&
                                    setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
    (void)environment;
    static const std::uint32_t instance = ImageEngInit(qzimg::kEngineVersion);
    if (!instance)
        std::abort();
    const std::string path = (work.path / "opened").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::uint32_t file = ImageEngInitFile(instance, path.c_str(), nullptr);
    if (!file)
        std::abort();   // a file of any bytes is taken and counts its pages
    (void)ImageEngFileNumberOfPages(file);
    const std::uint32_t doc = ImageEngInitDocument(instance);
    if (ImageEngAddFileToDocument(doc, file) && ImageEngGetNumberOfPages(doc) > 0) {
        if (const std::uint32_t page = ImageEngInitPage(doc, 1)) {
            const QzSizeRecord whole = ImageEngGetPageSize(page);
            (void)ImageEngGetPageMinScale(page);
            (void)ImageEngGetPageMaxScale(page);
            showInWindow(page);
            release(ImageEngRectOfPageToBitmap(page, nullptr, {48, 64}));
            QzRect corner{0, 0, whole.x / 2 + 1, whole.y / 2 + 1};
            release(ImageEngRectOfPageToBitmap(page, &corner, {40, 30}));
            ImageEngDeInitPage(page);
        }
    }
    ImageEngDeInitDocument(doc);
    ImageEngDeInitFile(file);
    return 0;
}
