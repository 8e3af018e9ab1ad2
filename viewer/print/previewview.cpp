// viewer/print/previewview.cpp — the print preview window.

#include "viewer/print/previewview.h"

#include "platform/control.h"

#include <QImage>

#include <algorithm>

namespace viewer {

namespace {

const plat::DialogTemplate& previewTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kPreviewDialog,
        "Print Preview",
        {
            {static_cast<int>(kCmdPreviewPrint), ControlKind::kButton, "&Print..."},
            {static_cast<int>(kCmdPreviewNext), ControlKind::kButton, "&Next Page"},
            {static_cast<int>(kCmdPreviewPrevious), ControlKind::kButton, "Pre&v Page"},
            {static_cast<int>(kCmdPreviewZoomIn), ControlKind::kButton, "Zoom &In", plat::style::kDisabled},
            {static_cast<int>(kCmdPreviewZoomOut), ControlKind::kButton, "Zoom &Out", plat::style::kDisabled},
            {plat::IDCANCEL, ControlKind::kButton, "&Close"},
            {kPreviewSheetNumber, ControlKind::kStatic, "Sheet 1 of 1"},
            {kPreviewSheet, ControlKind::kStatic, {}},
        }};
    return tpl;
}

// The sheet scaled to fit the preview's room, its shape kept, at the top of
// the room and across its middle, the rest of the room clear: the picture
// takes the same room for a sheet of either shape, so that a landscape sheet
// after an upright one leaves the window's controls where they were (they
// once spread into the room it gave back).
plat::Image fitted(const plat::Image& sheet)
{
    if (sheet.width <= 0 || sheet.height <= 0)
        return sheet;
    const QSize size = QSize(sheet.width, sheet.height).scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio);
    const plat::Image scaled = smoothlyScaled(sheet, std::max(size.width(), 1), std::max(size.height(), 1));
    plat::Image room;
    room.width = kPreviewWidth;
    room.height = kPreviewHeight;
    room.pixels.assign(static_cast<std::size_t>(room.width) * static_cast<std::size_t>(room.height), 0u);
    const int left = std::max((room.width - scaled.width) / 2, 0);
    for (int y = 0; y < std::min(scaled.height, room.height); ++y)
        std::copy_n(scaled.pixels.begin() + static_cast<std::ptrdiff_t>(y) * scaled.width,
                    std::min(scaled.width, room.width),
                    room.pixels.begin() + static_cast<std::ptrdiff_t>(y) * room.width + left);
    return room;
}

} // namespace

plat::Image smoothlyScaled(const plat::Image& picture, int width, int height)
{
    if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0
        || picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return {};
    const QImage whole(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                       picture.width * 4, QImage::Format_ARGB32);
    // Qt's smooth scaling averages the area of each pixel when it shrinks.
    const QImage scaled = whole.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    plat::Image out;
    out.width = scaled.width();
    out.height = scaled.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(reinterpret_cast<const std::uint32_t*>(scaled.constScanLine(y)), out.width,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    return out;
}

CPreviewView::CPreviewView(ViewPrintJob& job, const bool* busy, plat::ModuleHandle resources)
    : Dialog(previewTemplate(), resources), job_(job), busy_(busy)
{}

CPreviewView::~CPreviewView()
{
    if (list_)
        plat::destroyImageList(list_);
}

bool CPreviewView::onInitDialog()
{
    sheets_ = job_.sheets();
    sheet_ = 1;
    onDraw();
    return true;
}

bool CPreviewView::showSheet(std::uint32_t sheet)
{
    if (sheet == 0 || sheet > sheets_)
        return false;
    sheet_ = sheet;
    onDraw();
    return true;
}

void CPreviewView::onDraw()
{
    // While a page is being printed nothing is drawn.
    if (busy_ && *busy_)
        return;
    enableControl(static_cast<int>(kCmdPreviewNext), sheet_ < sheets_);
    enableControl(static_cast<int>(kCmdPreviewPrevious), sheet_ > 1);
    enableControl(static_cast<int>(kCmdPreviewPrint), sheets_ > 0);
    setItemText(kPreviewSheetNumber,
                "Sheet " + std::to_string(sheets_ ? sheet_ : 0) + " of " + std::to_string(sheets_));
    plat::Image sheet;
    if (sheets_ == 0 || !job_.drawSheet(sheet_, &sheet, true))
        if (sheet.pixels.empty()) {
            // Nothing to show: a blank sheet of the printer's shape.
            sheet.width = std::max(job_.sheetWidth(), 1);
            sheet.height = std::max(job_.sheetHeight(), 1);
            sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height),
                                0xFFFFFFFFu);
        }
    shown_ = fitted(sheet);
    plat::Control* picture = control(kPreviewSheet);
    if (!picture)
        return;
    picture->setImageList({});
    if (list_)
        plat::destroyImageList(list_);
    list_ = plat::createImageList(shown_.width, shown_.height, 1);
    plat::imageListAdd(list_, shown_);
    picture->setImageList(list_);
    picture->setImage(-1);
    picture->setImage(0);
}

void CPreviewView::onCommand(plat::UINT id)
{
    switch (id) {
    case kCmdPreviewNext: showSheet(sheet_ + 1); return;
    case kCmdPreviewPrevious: showSheet(sheet_ - 1); return;
    case kCmdPreviewZoomIn:
    case kCmdPreviewZoomOut: return;   // no zooming in this preview
    case kCmdPreviewPrint: endDialog(static_cast<int>(kCmdPreviewPrint)); return;
    default: Dialog::onCommand(id);
    }
}

bool runPrintPreview(ViewPrintJob& job, plat::WindowHandle owner, const bool* busy, plat::ModuleHandle resources)
{
    CPreviewView preview(job, busy, resources);
    return preview.doModal(owner) == static_cast<int>(kCmdPreviewPrint);
}

} // namespace viewer
