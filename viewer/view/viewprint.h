// viewer/view/viewprint.h — printing the page view's document: each cell's
// page drawn by the engine onto the printer's device context (a page of its
// own opened for printing, painted into the cell) with the page's
// annotations drawn over it by the overlay library; the print command with
// the platform's print dialog, the silent print an automation client
// starts, and the print error it reads back.
#pragma once

#include "viewer/engines/manager/imageeng.h"
#include "viewer/engines/manager/lumoieng.h"
#include "viewer/print/printsetup.h"
#include "viewer/print/viewprint.h"

#include "platform/module.h"
#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace viewer {

class CViewDoc;
class CViewView;

// The pages of a document as the engine prints them.
class CViewPrintSource : public PrintPageSource {
public:
    // rotation: the view's (0 when printing unrotated is asked for);
    // printFlags: the document's print flag (0 or less: the engine is told
    // so in the display record's last field). The source holds the
    // document for as long as it lives (its printJobs count); once the
    // document is closed its pages fail with the print error.
    CViewPrintSource(CViewDoc* document, std::uint16_t rotation, std::int32_t printFlags);
    ~CViewPrintSource() override;
    CViewPrintSource(const CViewPrintSource&) = delete;
    CViewPrintSource& operator=(const CViewPrintSource&) = delete;

    std::uint32_t pageCount() const override;
    std::uint32_t enginePageNumber(std::uint32_t page) const override;
    bool printInRect(PrintSurface& printer, std::uint32_t page, plat::gdi::RECT& rect, bool preview,
                     bool annotations, PrintError* error) override;
    // The engine's size of the page, turned with the view's rotation.
    bool pageShape(std::uint32_t page, std::int32_t& width, std::int32_t& height) override;

private:
    // The engine's page (width × height of its own pixels) drawn into the
    // place on the printer's context, smoothed; false with the engine's error.
    bool drawSmoothed(QZIMG_HANDLE page, PrintSurface& printer, const QzRect& place, std::int32_t width,
                      std::int32_t height);

    CViewDoc* document_;
    std::uint16_t rotation_;
    std::int32_t printFlags_;
};

// The print error of the engine's last error: its code and text, the text
// followed by the level's words; 1801 and its text when it has none.
PrintError enginePrintError();

// What a print of the view takes: the program's options, the document's
// print state and the printer's paper.
struct ViewPrintRequestArgs {
    const PrintOptions* options = nullptr;
    CPrinterSetup* setup = nullptr;
    DocumentPrintState* document = nullptr;   // none: no page set-up, margin or headers
};

// The settings of a print of the view's document, pages from .. to (0, 0:
// all), copies as the view keeps them.
ViewPrintSettings viewPrintSettings(const CViewView& view, const ViewPrintRequestArgs& args, std::uint32_t from,
                                    std::uint32_t to, std::int32_t copies);

// The silent print: pages from .. to of the view's document to the current
// printer, no dialog and no message box; true when no print error was
// recorded. The error is kept for printErrorString.
bool OnFilePrintSilent(CViewView& view, const ViewPrintRequestArgs& args, std::int16_t from, std::int16_t to,
                       std::int32_t copies = 1);
// The print command: the platform's print dialog over owner (a printer or a
// PDF file), then every page. A failure keeps the print error.
enum class PrintOutcome { printed, cancelled, failed };
PrintOutcome OnFilePrint(CViewView& view, const ViewPrintRequestArgs& args, plat::WindowHandle owner);
// The print preview over owner: the view's sheets as the current printer
// would print them; its Print button prints them there. previewBars, when
// given, is called with false before the preview shows and with true once it
// has gone (the frame hides its bars meanwhile).
PrintOutcome OnFilePrintPreview(CViewView& view, const ViewPrintRequestArgs& args, plat::WindowHandle owner,
                                plat::ModuleHandle resources = {},
                                const std::function<void(bool shown)>& previewBars = {});
// What GetPrintErrorStr answers.
std::string printErrorString();

} // namespace viewer
