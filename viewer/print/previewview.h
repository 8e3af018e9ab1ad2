// viewer/print/previewview.h — the print preview: the sheets of a print
// drawn through the same path as the print itself (the printer's context,
// every cell's page by its source), each shown as a picture in a window
// with the preview's commands: next and previous sheet, print, close. Zoom
// is off: its buttons stay disabled and clicks on the sheet do nothing.
#pragma once

#include "viewer/print/viewprint.h"

#include "platform/imagelist.h"
#include "platform/window.h"

#include <functional>

namespace viewer {

inline constexpr plat::UINT kPreviewDialog = 58100;   // a window built in code
inline constexpr int kPreviewSheet = 1000;            // the sheet's picture
inline constexpr int kPreviewSheetNumber = 1001;      // "Sheet 1 of 3"
inline constexpr plat::UINT kCmdPreviewPrint = 57607;
inline constexpr plat::UINT kCmdPreviewNext = 58114;
inline constexpr plat::UINT kCmdPreviewPrevious = 58115;
inline constexpr plat::UINT kCmdPreviewZoomIn = 58117;
inline constexpr plat::UINT kCmdPreviewZoomOut = 58118;

// The most a sheet's picture takes on the screen, in pixels.
inline constexpr int kPreviewWidth = 420, kPreviewHeight = 560;

class CPreviewView : public plat::Dialog {
public:
    // job: the print being previewed; busy: set while the view prints a page
    // (a repaint then draws nothing).
    explicit CPreviewView(ViewPrintJob& job, const bool* busy = nullptr, plat::ModuleHandle resources = {});
    ~CPreviewView() override;

    // Print pressed: the preview ends and this runs.
    std::function<void()> print;

    std::uint32_t currentSheet() const noexcept { return sheet_; }
    std::uint32_t sheetCount() const noexcept { return sheets_; }
    // Shows the sheet (1 .. sheetCount); false, nothing changed, outside.
    bool showSheet(std::uint32_t sheet);
    // What the picture shows now.
    const plat::Image& picture() const noexcept { return shown_; }

protected:
    bool onInitDialog() override;
    void onCommand(plat::UINT id) override;

private:
    void onDraw();

    ViewPrintJob& job_;
    const bool* busy_;
    std::uint32_t sheet_ = 1, sheets_ = 0;
    plat::Image shown_;
    plat::ImageListHandle list_{};
};

// Runs the preview over owner; true when Print was pressed (the caller
// then prints).
bool runPrintPreview(ViewPrintJob& job, plat::WindowHandle owner, const bool* busy = nullptr,
                     plat::ModuleHandle resources = {});

} // namespace viewer
