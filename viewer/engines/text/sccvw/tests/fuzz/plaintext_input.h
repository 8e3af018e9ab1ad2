// viewer/engines/text/sccvw/tests/fuzz/plaintext_input.h — one input as a
// plain text file a person opens in the viewer: opened by the text-viewer
// library as the view window opens it, its pages asked for their text and
// the first few and the last drawn with highlights across them.
//
// A file is refused only for a zero byte among its first 64 KiB; one that
// opens has a page at least, and its pages' texts follow each other without
// a gap or an overlap to the file's end, each the file's own bytes, so that
// nothing of the file is lost between pages (only form feeds before the
// first line are no page's); from a well-formed file every page's text is
// well formed, no character cut between two pages.
//
// Shared by plaintext_fuzzer and the seed replay of viewer_sccvw_tests
// (PlainTextPages.EverySeedIsPagedWithoutALostByte). Qt starts as the
// viewer starts it (the platform's Qt view), offscreen unless told.
#pragma once

#include "viewer/engines/text/sccvw/document.h"
#include "viewer/engines/text/sccvw/sccvw.h"

#include "platform/gui/qtview.h"
#include "platform/utf8check.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plaintextfuzz {

[[noreturn]] inline void wrong(const char* what, int page)
{
    std::fprintf(stderr, "plain text pages: %s (page %d)\n", what, page);
    std::abort();
}

inline void startQt()
{
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return plat::gui::qtView() != nullptr;
    }();
    if (!started)
        wrong("Qt does not start", -1);
}

inline void readText(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size)
{
    startQt();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
    long answer = 0;
    const std::unique_ptr<sccvw::Document> document = sccvw::openPlainText(file.string(), &answer);
    const bool zeroByteAhead = text.find('\0') < (64u << 10);
    if (!document) {
        if (!zeroByteAhead || answer != sccvw::kNotSupported)
            wrong("a text refused", -1);
        return;
    }
    if (zeroByteAhead)
        wrong("a file with a zero byte ahead opened as text", -1);
    const int pages = document->pageCount();
    if (pages < 1)
        wrong("a text of no page", pages);

    const bool wellFormed = plat::firstMalformedUtf8(text) == std::string::npos;
    std::int64_t next = -1;   // where the next page's text starts
    for (int i = 0; i < pages; ++i) {
        sccvw::PageText page;
        if (!document->pageText(i, page)) {
            if (!text.empty() && text.find_first_not_of('\f') != std::string::npos)
                wrong("a page without text in a text that has some", i);
            continue;
        }
        if (next < 0) {
            if (text.find_first_not_of('\f') != static_cast<std::size_t>(page.base) && page.base != 0)
                wrong("bytes before the first page that are no form feeds", i);
        } else if (page.base != next) {
            wrong(page.base < next ? "a page overlapping the one before" : "bytes between two pages lost", i);
        }
        if (page.base < 0 || page.base + static_cast<std::int64_t>(page.bytes.size()) > static_cast<std::int64_t>(text.size()) ||
            text.compare(static_cast<std::size_t>(page.base), page.bytes.size(), page.bytes) != 0)
            wrong("a page's text that is not the file's", i);
        if (wellFormed && plat::firstMalformedUtf8(page.bytes) != std::string::npos)
            wrong("a character cut between two pages", i);
        next = page.base + static_cast<std::int64_t>(page.bytes.size());
    }
    if (next >= 0 && next != static_cast<std::int64_t>(text.size()))
        wrong("the file's end on no page", pages - 1);

    // The first pages and the last drawn small, with highlights as a search
    // makes them: over the whole text, and short ones that start and end
    // inside characters, across line and page ends and past the text's end.
    const auto length = static_cast<std::int64_t>(text.size());
    const std::vector<sccvw::Highlight> highlights{{0, length, 0x0000FF, 0xFFFF00},
                                                   {length / 2, 3, 0, 0xFFFFFF},
                                                   {1, 1, 0x00FF00, 0},
                                                   {length / 3, length / 5 + 1, 0xFF0000, 0x00FFFF},
                                                   {length > 0 ? length - 1 : 0, 5, 0, 0xFF00FF}};
    for (const int i : {0, 1, 2, pages - 1}) {
        if (i >= pages || (i == pages - 1 && i < 3))
            continue;
        const sccvw::PageArea area{85, 113, document->pageWidth(), document->pageHeight()};
        QImage image(area.width, area.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        document->drawPage(i, area, highlights, image);
    }
}

} // namespace plaintextfuzz
