// viewer/engines/text/sccvw/tests/fuzz/pdfpicture_input.h — one input as a
// PDF file a person opens in the viewer, or as a JPEG picture whatever it is
// called: the text-viewer library chooses as its window does (a file whose
// bytes start as a JPEG stream is a picture, a ".pdf" one a PDF), its pages
// are asked for their text and the first few and the last drawn, small and
// at the size of a window, with highlights across them.
//
// A file is opened or refused as one the library cannot read; one that opens
// has a page at least (a picture exactly one, without text), and each page's
// text starts where the text of the pages before it ends.
//
// Shared by pdfpicture_fuzzer and the seed replay of viewer_sccvw_docs_tests
// (PdfAndPictureFiles.EverySeedIsOpenedAndDrawnOrRefused). Qt starts as for
// the plain text pages.
#pragma once

#include "viewer/engines/text/sccvw/tests/fuzz/plaintext_input.h"

#include <memory>

namespace pdfpicturefuzz {

[[noreturn]] inline void wrong(const char* what, int page)
{
    std::fprintf(stderr, "PDF and picture pages: %s (page %d)\n", what, page);
    std::abort();
}

// The file is written as folder/document.pdf.
inline void readFile(const std::filesystem::path& folder, const std::uint8_t* data, std::size_t size)
{
    plaintextfuzz::startQt();   // as the plain text pages start it
    const std::string file = (folder / "document.pdf").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    long answer = sccvw::kOk;
    const bool picture = sccvw::isJpegPicture(file);
    std::unique_ptr<sccvw::Document> document;
    // The window takes an exception out of the open for a file it cannot read.
    try {
        document = picture ? sccvw::openPicture(file, &answer) : sccvw::openPdf(file, &answer);
    } catch (...) {
        return;
    }
    if (!document) {
        if (answer != (picture ? sccvw::kCannotRead : sccvw::kUnreadablePdf))
            wrong("a file refused with another answer", -1);
        return;
    }
    const int pages = document->pageCount();
    if (pages < 1 || (picture && pages != 1))
        wrong("a document of no page, or a picture of several", pages);

    // The texts of the first pages follow each other; past them only the
    // last page is asked, as a reader jumping to the end asks it.
    std::int64_t next = 0;
    for (int i = 0; i < pages && i < 4; ++i) {
        sccvw::PageText text;
        if (!document->pageText(i, text)) {
            if (picture)
                continue;
            sccvw::PageText again;
            if (document->pageText(i, again))
                wrong("a page whose text comes and goes", i);
            continue;
        }
        if (picture)
            wrong("a picture with text", i);
        if (text.base != next)
            wrong(text.base < next ? "a page's text overlapping the one before" : "a gap between two pages' texts", i);
        next = text.base + static_cast<std::int64_t>(text.bytes.size());
    }
    if (sccvw::PageText last; pages > 4 && document->pageText(pages - 1, last) && last.base < next)
        wrong("the last page's text overlapping the first pages'", pages - 1);

    const std::int64_t length = next > 0 ? next : 16;
    const std::vector<sccvw::Highlight> highlights{{0, length, 0x0000FF, 0xFFFF00},
                                                   {length / 2, 3, 0, 0xFFFFFF},
                                                   {1, 1, 0x00FF00, 0},
                                                   {length > 0 ? length - 1 : 0, 1 << 20, 0, 0xFF00FF}};
    // A thumbnail's area, a window's at 100 per cent and a strip a scroll
    // leaves; the page's geometry as the engine gives it.
    const sccvw::PageArea areas[] = {{85, 113, 12240, 15840}, {816, 1056, 12240, 15840}, {1, 700, 12240, 15840}};
    std::vector<int> drawn;
    for (const int i : {0, 1, 2, pages - 1})
        if (i < pages && (drawn.empty() || i > drawn.back()))
            drawn.push_back(i);
    for (const int i : drawn) {
        for (const sccvw::PageArea& area : areas) {
            if (&area != &areas[0] && i != 0)
                continue;
            QImage image(area.width, area.height, QImage::Format_RGB32);
            image.fill(Qt::white);
            // The window logs a page that could not be drawn and goes on.
            try {
                document->drawPage(i, area, highlights, image);
            } catch (...) {
            }
            if (image.width() != area.width || image.height() != area.height)
                wrong("a page drawn into another picture", i);
        }
    }
}

} // namespace pdfpicturefuzz
