// viewer/engines/text/sccvw/library.cpp — the window class "SCCVIEWER" and
// its requests: open a document, tell what it is, draw its pages into the
// engine's device context, highlight spans of its text.

#include "viewer/engines/text/sccvw/document.h"
#include "viewer/engines/text/sccvw/sccvw.h"

#include "platform/export.h"
#include "platform/textdc.h"
#include "platform/tracelog.h"
#include "platform/window.h"
#include "platform/windowclass.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace sccvw {
namespace {

// The drawn area laid onto the memory context as a top-down 24-bit image.
void copyToDc(const QImage& image, plat::gdi::Dc& dc, int left, int top)
{
    const QImage rows = image.convertToFormat(QImage::Format_BGR888);
    plat::gdi::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(plat::gdi::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = rows.width();
    info.bmiHeader.biHeight = -rows.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = plat::gdi::BI_RGB;
    // Rows of a device-independent bitmap are padded to 4 bytes, as Qt pads
    // an image's; an image of other rows is copied into that form first.
    const std::size_t stride = (static_cast<std::size_t>(rows.width()) * 3 + 3) / 4 * 4;
    const unsigned char* bits = rows.constBits();
    std::vector<unsigned char> copied;
    if (static_cast<std::size_t>(rows.bytesPerLine()) != stride) {
        copied.resize(stride * static_cast<std::size_t>(rows.height()));
        for (int y = 0; y < rows.height(); ++y)
            std::memcpy(copied.data() + stride * static_cast<std::size_t>(y), rows.constScanLine(y),
                        static_cast<std::size_t>(rows.width()) * 3);
        bits = copied.data();
    }
    plat::gdi::stretchDIBits(dc, left, top, rows.width(), rows.height(), 0, 0, rows.width(), rows.height(), bits,
                             &info, plat::gdi::DIB_RGB_COLORS, plat::gdi::SRCCOPY);
}

class ViewerWindow : public plat::Window {
public:
    ~ViewerWindow() override { destroy(); }

protected:
    plat::LRESULT onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        switch (message) {
        case kViewFile: return viewFile(reinterpret_cast<ViewFileRecord*>(lParam));
        case kFileInfo: return fileInfo(reinterpret_cast<FileInfoRecord*>(lParam));
        case kBeginDraw: return document_ ? kOk : kBadRequest;
        case kPageQuery: return pageQuery(reinterpret_cast<PageQueryRecord*>(lParam));
        case kDrawPage: return drawPage(reinterpret_cast<DrawPageRecord*>(lParam));
        case kHighlight:
            if (static_cast<std::uint32_t>(wParam) != kHighlightWParam)
                return kBadRequest;
            return highlight(reinterpret_cast<const HighlightRecord*>(lParam));
        case kDestroyFirst: highlights_.clear(); return kOk;
        case kDestroySecond: document_.reset(); return kOk;
        default: return Window::onMessage(message, wParam, lParam);
        }
    }

    void onDestroy() override { document_.reset(); }

private:
    plat::LRESULT viewFile(const ViewFileRecord* r)
    {
        if (!r || r->size < sizeof(ViewFileRecord))
            return kBadRequest;
        const char* path = pathOf(*r);
        if (!path || !*path)
            return kBadRequest;
        document_.reset();
        highlights_.clear();
        const std::string file(path, strnlen(path, 4096));
        long answer = kNotSupported;
        try {
            plat::ensureTextApplication();
            if (isJpegPicture(file))
                document_ = openPicture(file, &answer);
            else if (isPicture(file))
                answer = kNotSupported;
            else if (isPdfDocument(file))
                document_ = openPdf(file, &answer);
            else if (isOfficeDocument(file))
                document_ = openOffice(file, &answer);
            else
                document_ = openPlainText(file, &answer);
        } catch (...) {
            document_.reset();
            answer = kCannotRead;
        }
        if (!document_) {
            const std::string text = "cannot open " + file + " (" + std::to_string(answer) + ")";
            libraryLog().logMessage(text.c_str(), 1);
            return answer;
        }
        return kOk;
    }

    plat::LRESULT fileInfo(FileInfoRecord* r) const
    {
        if (!r || r->size < sizeof(FileInfoRecord) || !document_)
            return kBadRequest;
        std::memset(r->formatName, 0, sizeof r->formatName);
        std::strncpy(r->formatName, document_->formatName(), sizeof r->formatName - 1);
        r->fileId = document_->fileId();
        r->pageCount = static_cast<std::uint32_t>(document_->pageCount());
        return kOk;
    }

    plat::LRESULT pageQuery(PageQueryRecord* r) const
    {
        if (!r || r->size < sizeof(PageQueryRecord) || !document_)
            return kBadRequest;
        r->pageCount = static_cast<std::uint32_t>(document_->pageCount());
        r->pageWidth = document_->pageWidth();
        r->pageHeight = document_->pageHeight();
        r->pageKind = document_->pageKind();
        return kOk;
    }

    plat::LRESULT drawPage(DrawPageRecord* r)
    {
        if (!r || r->size < sizeof(DrawPageRecord) || !document_)
            return kBadRequest;
        r->palette = 0;
        const int count = document_->pageCount();
        if (r->pageIndex >= static_cast<std::uint32_t>(count))
            return kLastPage;   // past the end: nothing to draw, and the loop ends
        const int index = static_cast<int>(r->pageIndex);
        const plat::LRESULT answer = index + 1 == count ? kLastPage : kOk;

        PageText text;
        if (document_->pageText(index, text))
            sendPiece(text);

        plat::gdi::Dc* dc = memoryDcOf(*r);
        if (!dc)
            return answer;   // the engine had no bitmap for it: the numbering stays
        const int left = std::max(r->left, 0);
        const int top = std::max(r->top, 0);
        const int right = std::min<int>(r->right, dc->width());
        const int bottom = std::min<int>(r->bottom, dc->height());
        if (right <= left || bottom <= top || r->pageWidth == 0 || r->pageHeight == 0)
            return answer;
        // The area is scaled from the page geometry the engine gives, which
        // stands for the whole output area whatever size the document's own
        // page has.
        PageArea area{right - left, bottom - top, r->pageWidth, r->pageHeight};
        QImage image(area.width, area.height, QImage::Format_RGB32);
        if (image.isNull())
            return answer;
        image.fill(Qt::white);
        try {
            document_->drawPage(index, area, highlights_, image);
        } catch (...) {
            libraryLog().logMessage("a page could not be drawn", 1);
        }
        copyToDc(image, *dc, left, top);
        return answer;
    }

    plat::LRESULT highlight(const HighlightRecord* r)
    {
        if (!r || r->length <= 0)
            return kBadRequest;
        highlights_.push_back(Highlight{r->position, r->length, r->textColour, r->backColour});
        return kOk;
    }

    // The parent finds the words it looks for in the page's text; the
    // highlights it asks for meanwhile come in before the page is painted.
    void sendPiece(const PageText& text)
    {
        if (!owner() || text.bytes.empty())
            return;
        plat::Slot<char> chars = plat::Slot<char>::adopt(const_cast<char*>(text.bytes.data()));
        TextPieceRecord piece;
        piece.base = static_cast<std::int32_t>(text.base);
        piece.count = static_cast<std::int32_t>(std::min<std::size_t>(text.bytes.size(), 0x7FFFFFFF));
        piece.chars = chars.id();
        plat::sendMessage(owner(), kTextPiece, 0, reinterpret_cast<plat::LPARAM>(&piece));
        chars.release();
    }

    std::unique_ptr<Document> document_;
    std::vector<Highlight> highlights_;
};

plat::Window* makeViewerWindow() { return new ViewerWindow; }

// Loading the library offers its window class; unloading takes it back with
// the windows left of it, before their code goes.
struct ClassRegistration {
    ClassRegistration() { plat::registerWindowClass(kWindowClass, &makeViewerWindow); }
    ~ClassRegistration() { plat::unregisterWindowClass(kWindowClass); }
};
const ClassRegistration registration;

} // namespace

QanTraceLog& libraryLog()
{
    static QanTraceLog log("SCCVW");
    return log;
}

} // namespace sccvw

int SccVwRegisterViewer()
{
    if (plat::isWindowClassRegistered(sccvw::kWindowClass))
        return 1;
    return plat::registerWindowClass(sccvw::kWindowClass, &sccvw::makeViewerWindow) ? 1 : 0;
}
