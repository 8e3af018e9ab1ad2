// viewer/engines/text/sccvw/tests/sccvw_test.cpp — the text-viewer library
// driven as the text engine drives it: loaded by its full path, a window of
// its class inside a hidden parent, the requests sent in the engine's order,
// pages drawn into memory device contexts of the engine's page size.

#include "viewer/engines/text/sccvw/sccvw.h"

#include "platform/gdisurface.h"
#include "platform/module.h"
#include "platform/window.h"
#include "platform/windowclass.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
namespace gdi = plat::gdi;

namespace {

constexpr std::uint32_t kHighlightText = 0x00FFFFFF;   // white on
constexpr std::uint32_t kHighlightBack = 0x00FF0000;   // blue (0x00BBGGRR)

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The engine's hidden parent: it finds its words in the text pieces the
// library sends and asks for each hit to be highlighted, as the engine's
// word scan does.
class HiddenParent : public plat::Window {
public:
    struct Piece {
        std::int32_t base;
        std::string text;
    };
    std::vector<std::string> words;
    plat::WindowHandle view;
    std::vector<Piece> pieces;
    std::vector<sccvw::HighlightRecord> asked;

protected:
    plat::LRESULT onMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override
    {
        if (message != sccvw::kTextPiece || !lParam)
            return Window::onMessage(message, wParam, lParam);
        const auto* r = reinterpret_cast<const sccvw::TextPieceRecord*>(lParam);
        const char* chars = sccvw::charsOf(*r);
        if (!chars)
            return 0;
        pieces.push_back(Piece{r->base, std::string(chars, static_cast<std::size_t>(r->count))});
        for (const std::string& word : words)
            for (std::size_t at = pieces.back().text.find(word); at != std::string::npos;
                 at = pieces.back().text.find(word, at + word.size())) {
                sccvw::HighlightRecord h{r->base + static_cast<std::int32_t>(at), static_cast<std::int32_t>(word.size()),
                                         kHighlightText, kHighlightBack};
                asked.push_back(h);
                plat::sendMessage(view, sccvw::kHighlight, sccvw::kHighlightWParam, reinterpret_cast<plat::LPARAM>(&h));
            }
        return 0;
    }
};

struct PageBitmap {
    int width = 0;
    int height = 0;
    std::uint32_t kind = 0;
    std::vector<gdi::COLORREF> pixels;

    gdi::COLORREF at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Pixels darker than mid-grey in the rectangle.
    int darkIn(int left, int top, int right, int bottom) const
    {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const gdi::COLORREF c = at(x, y);
                dark += ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) < 3 * 128;
            }
        return dark;
    }
    int countOf(gdi::COLORREF colour, int top, int bottom) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x)
                n += at(x, y) == colour;
        return n;
    }
};

struct Opened {
    long viewAnswer = 0;
    sccvw::FileInfoRecord info;
    std::vector<PageBitmap> pages;
    std::vector<long> drawAnswers;
};

// One draw request as the engine sends it: a white page with a black frame
// of W x H, the output area by the page kind.
long drawPage(plat::WindowHandle view, std::uint32_t index, int width, int height, PageBitmap* page)
{
    sccvw::PageQueryRecord query;
    const std::uint32_t kind =
        plat::sendMessage(view, sccvw::kPageQuery, 0, reinterpret_cast<plat::LPARAM>(&query)) == 0 ? query.pageKind : 1;
    std::unique_ptr<gdi::Dc> dc(gdi::Dc::createMemory(gdi::DeviceKind::trueColour));
    gdi::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    gdi::Bitmap* bitmap = gdi::createDIBitmap(*dc, header);
    dc->select(bitmap);
    dc->fillRect({0, 0, width, height}, gdi::BLACK_BRUSH);
    dc->fillRect({1, 1, width - 1, height - 1}, gdi::WHITE_BRUSH);

    const bool full = kind >= 3 && kind <= 5;
    sccvw::DrawPageRecord draw;
    draw.pageIndex = index;
    draw.pageWidth = full ? 12240 : 10800;
    draw.pageHeight = full ? 15800 : 14400;
    draw.top = full ? 0 : 36;
    draw.left = full ? 0 : 36;
    draw.bottom = full ? height : height - 36;
    draw.right = full ? width : width - 36;
    plat::Slot<gdi::Dc> slot = plat::Slot<gdi::Dc>::adopt(dc.get());
    draw.memoryDc = slot.id();
    const long answer =
        static_cast<long>(plat::sendMessage(view, sccvw::kDrawPage, 0, reinterpret_cast<plat::LPARAM>(&draw)));
    slot.release();
    EXPECT_EQ(draw.palette, 0u);
    if (page) {
        page->width = width;
        page->height = height;
        page->kind = kind;
        page->pixels.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                page->pixels[static_cast<std::size_t>(y) * width + x] = dc->pixel(x, y);
    }
    dc->select(nullptr);
    gdi::deleteObject(bitmap);
    return answer;
}

// The engine's opening of a file: view file, file information, the start of
// drawing, then every page until the library marks the last one.
Opened openAsEngine(const std::string& path, HiddenParent& parent, bool keepPixels = true)
{
    Opened o;
    parent.pieces.clear();
    parent.asked.clear();
    parent.view = plat::createWindowOfClass(sccvw::kWindowClass, path, parent.handle(), plat::Rect{10, 10, 35, 80},
                                            sccvw::kViewChildId);
    EXPECT_TRUE(parent.view);
    sccvw::ViewFileRecord file;
    plat::Slot<char> text = plat::Slot<char>::adopt(const_cast<char*>(path.c_str()));
    file.path = text.id();
    o.viewAnswer = static_cast<long>(plat::sendMessage(parent.view, sccvw::kViewFile, 0, reinterpret_cast<plat::LPARAM>(&file)));
    text.release();
    if (o.viewAnswer == 0 &&
        plat::sendMessage(parent.view, sccvw::kFileInfo, 0, reinterpret_cast<plat::LPARAM>(&o.info)) == 0) {
        const int width = o.info.fileId == sccvw::kFileIdPaged ? 612 : 792;
        const int height = o.info.fileId == sccvw::kFileIdPaged ? 792 : 1024;
        EXPECT_EQ(plat::sendMessage(parent.view, sccvw::kBeginDraw), 0);
        for (std::uint32_t i = 0; i < 10000; ++i) {
            PageBitmap page;
            o.drawAnswers.push_back(drawPage(parent.view, i, width, height, keepPixels ? &page : nullptr));
            o.pages.push_back(std::move(page));
            if (o.drawAnswers.back() > 0)
                break;
        }
    }
    plat::sendMessage(parent.view, sccvw::kDestroyFirst);
    plat::sendMessage(parent.view, sccvw::kDestroySecond);
    EXPECT_TRUE(plat::destroyWindowOfClass(parent.view));
    return o;
}

// The library loaded as the engine loads it, for the whole program.
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        module = plat::loadModule((plat::moduleFolder() + "/" + sccvw::kLibraryName).c_str());
        ASSERT_TRUE(module) << plat::moduleErrorText();
    }
    void TearDown() override { plat::unloadModule(module); }
    static inline plat::ModuleHandle module;
};
[[maybe_unused]] ::testing::Environment* const kLibrary = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

class Sccvw : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(parent.create()); }
    void TearDown() override { parent.destroy(); }
    HiddenParent parent;
};

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// "plain" spelled with an a-umlaut of Latin-1, a byte UTF-8 has no use for.
std::string latin1(std::string text)
{
    for (std::size_t at = text.find("plain"); at != std::string::npos; at = text.find("plain", at))
        text.replace(at, 5, "pl\xE4in");
    return text;
}

std::string numberedLines(int count, const char* end = "\n")
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "Line " + std::to_string(i) + " of the plain text" + end;
    return text;
}

TEST_F(Sccvw, TheViewerClassIsRegisteredOnLoadAndTakesItsWindowsWhenRemoved)
{
    EXPECT_TRUE(plat::isWindowClassRegistered("sccviewer"));
    const plat::ModuleHandle second = plat::loadModule((plat::moduleFolder() + "/" + sccvw::kLibraryName).c_str());
    ASSERT_TRUE(second);
    auto registerAgain = plat::moduleFunction<int (*)()>(second, sccvw::kRegisterEntry);
    ASSERT_NE(registerAgain, nullptr);
    EXPECT_EQ(registerAgain(), 1);

    const plat::WindowHandle view =
        plat::createWindowOfClass(sccvw::kWindowClass, "/nothing", parent.handle(), plat::Rect{}, sccvw::kViewChildId);
    ASSERT_TRUE(plat::isWindow(view));
    EXPECT_EQ(plat::windowClassName(view), sccvw::kWindowClass);
    EXPECT_EQ(plat::windowTitle(view), "/nothing");
    EXPECT_EQ(plat::windowChildId(view), sccvw::kViewChildId);
    // A request before any file is open is refused, not guessed at.
    sccvw::FileInfoRecord info;
    EXPECT_EQ(plat::sendMessage(view, sccvw::kFileInfo, 0, reinterpret_cast<plat::LPARAM>(&info)), sccvw::kBadRequest);
    EXPECT_EQ(plat::sendMessage(view, sccvw::kViewFile, 0, 0), sccvw::kBadRequest);

    // The class goes with the library; so do the windows left of it.
    ASSERT_TRUE(plat::unloadModule(second));
    plat::unregisterWindowClass(sccvw::kWindowClass);
    EXPECT_FALSE(plat::isWindow(view));
    EXPECT_FALSE(plat::createWindowOfClass(sccvw::kWindowClass, "/nothing", parent.handle(), plat::Rect{}));
    EXPECT_EQ(registerAgain(), 1);
    EXPECT_TRUE(plat::isWindowClassRegistered(sccvw::kWindowClass));
}

// Plain text: 60 lines a page at the engine's framed 7.5 by 10 inch page.
TEST_F(Sccvw, PlainTextPagesFollowTheLayoutRules)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> pageStarts;   // each page's text begins so
    } cases[] = {
        {"200 lines", numberedLines(200), {"Line 1 ", "Line 61 ", "Line 121 ", "Line 181 "}},
        {"200 lines with CR LF", numberedLines(200, "\r\n"), {"Line 1 ", "Line 61 ", "Line 121 ", "Line 181 "}},
        {"a form feed", numberedLines(10) + "\f" + numberedLines(3), {"Line 1 ", "Line 1 "}},
        {"a line too wide for the page wraps", numberedLines(55) + repeated("word ", 400) + "\n", {"Line 1 ", "word"}},
        {"bytes that are no UTF-8", latin1(numberedLines(70)), {"Line 1 ", "Line 61 "}},
        {"a form feed on an empty page", "\f\f" + numberedLines(3), {"Line 1 "}},
        {"no text", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = qantest::freshFolder() / "plain.txt";
        writeFile(file, c.text);
        const Opened o = openAsEngine(file.string(), parent);
        ASSERT_EQ(o.viewAnswer, sccvw::kOk);
        EXPECT_EQ(o.info.fileId, sccvw::kFileIdPlainText);
        const std::size_t pages = std::max<std::size_t>(c.pageStarts.size(), 1);
        EXPECT_EQ(o.info.pageCount, pages);
        ASSERT_EQ(o.pages.size(), pages);
        for (std::size_t i = 0; i < pages; ++i)
            EXPECT_EQ(o.drawAnswers[i], i + 1 == pages ? sccvw::kLastPage : sccvw::kOk) << i;
        ASSERT_EQ(parent.pieces.size(), c.pageStarts.size());
        for (std::size_t i = 0; i < c.pageStarts.size(); ++i) {
            const HiddenParent::Piece& piece = parent.pieces[i];
            EXPECT_EQ(piece.text.rfind(c.pageStarts[i], 0), 0u) << i << ": " << piece.text.substr(0, 20);
            // A piece is the document's own bytes at its base, and the
            // pieces follow each other to the document's end.
            EXPECT_EQ(c.text.substr(static_cast<std::size_t>(piece.base), piece.text.size()), piece.text) << i;
            const std::size_t end = i + 1 < c.pageStarts.size() ? static_cast<std::size_t>(parent.pieces[i + 1].base)
                                                                 : c.text.size();
            EXPECT_EQ(piece.base + piece.text.size(), end) << i;
        }
        for (const PageBitmap& page : o.pages) {
            EXPECT_EQ(page.kind, sccvw::kPageKindText);
            ASSERT_EQ(page.width, 792);
            // Text inside the output area where there is text, none in the
            // frame's margin.
            EXPECT_EQ(page.darkIn(1, 1, 791, 36), 0);
            EXPECT_EQ(page.darkIn(1, 988, 791, 1023), 0);
            EXPECT_EQ(page.darkIn(756, 1, 791, 1023), 0);
            EXPECT_EQ(page.darkIn(36, 36, 756, 988) > 0, !c.pageStarts.empty());
        }
    }
    // 60 lines fill the first page down to its last sixth of an inch.
    const fs::path file = qantest::freshFolder() / "full.txt";
    writeFile(file, numberedLines(60));
    const Opened o = openAsEngine(file.string(), parent);
    ASSERT_EQ(o.pages.size(), 1u);
    const double pitch = 952.0 / 60;
    EXPECT_GT(o.pages[0].darkIn(36, 36 + static_cast<int>(59 * pitch), 756, 988), 0);
    EXPECT_EQ(o.pages[0].darkIn(300, 36, 756, 988), 0);   // short lines leave the right side empty
}

TEST_F(Sccvw, WordsThePieceHoldsAreDrawnHighlightedOnTheirPage)
{
    std::string text = numberedLines(200);
    const std::string needle = "needle";
    const std::size_t line65 = text.find("Line 65 ");
    text.insert(line65, needle + " ");
    const fs::path file = qantest::freshFolder() / "words.txt";
    writeFile(file, text);
    parent.words = {needle};
    const Opened o = openAsEngine(file.string(), parent);
    ASSERT_EQ(o.pages.size(), 4u);
    ASSERT_EQ(parent.asked.size(), 1u);
    EXPECT_EQ(static_cast<std::size_t>(parent.asked[0].position), line65);
    // Line 65 is the fifth line of page 2: its band alone shows the colour.
    const double pitch = 952.0 / 60;
    const int top = 36 + static_cast<int>(4 * pitch), bottom = 36 + static_cast<int>(5 * pitch) + 1;
    EXPECT_GT(o.pages[1].countOf(kHighlightBack, top, bottom), 20);
    EXPECT_EQ(o.pages[1].countOf(kHighlightBack, 0, top) + o.pages[1].countOf(kHighlightBack, bottom, 1024), 0);
    EXPECT_EQ(o.pages[0].countOf(kHighlightBack, 0, 1024), 0);
}

TEST_F(Sccvw, APageOfALongRunDrawsItsOwnLinesAndHighlights)
{
    // One run of two-byte letters over several pages, no line end: a page
    // is drawn from its own lines' bytes, so a word at the third page's
    // first byte and one at its last are highlighted on its first and last
    // lines, and nowhere else.
    const std::string word = "Z\xC3\xBCrich ";   // six letters, seven bytes
    std::string text = repeated(word, 3000);
    const fs::path first = qantest::freshFolder() / "run.txt";
    writeFile(first, text);
    const Opened plain = openAsEngine(first.string(), parent, false);
    ASSERT_GE(plain.pages.size(), 4u);
    ASSERT_GE(parent.pieces.size(), 4u);
    const auto start = static_cast<std::size_t>(parent.pieces[2].base);
    const std::size_t end = start + parent.pieces[2].text.size();
    ASSERT_EQ(text.compare(end - word.size(), word.size(), word), 0);
    ASSERT_EQ(text.compare(start, word.size(), word), 0);
    // The same six letters, one byte shorter each: the layout stays.
    text.replace(end - word.size(), word.size() - 1, "needle");
    text.replace(start, word.size() - 1, "needle");
    const fs::path second = qantest::freshFolder() / "needles.txt";
    writeFile(second, text);
    parent.words = {"needle"};
    const Opened o = openAsEngine(second.string(), parent);
    ASSERT_EQ(o.pages.size(), plain.pages.size());
    ASSERT_EQ(parent.asked.size(), 2u);
    const double pitch = 952.0 / 60;
    const int top0 = 36, bottom0 = 36 + static_cast<int>(pitch) + 1;
    const int top59 = 36 + static_cast<int>(59 * pitch), bottom59 = 989;
    EXPECT_GT(o.pages[2].countOf(kHighlightBack, top0, bottom0), 20);
    EXPECT_GT(o.pages[2].countOf(kHighlightBack, top59, bottom59), 20);
    EXPECT_EQ(o.pages[2].countOf(kHighlightBack, bottom0, top59), 0);
    for (std::size_t i = 0; i < o.pages.size(); ++i)
        EXPECT_EQ(o.pages[i].countOf(kHighlightBack, 0, 1024) > 0, i == 2) << i;
    // Every line of the full pages has its letters.
    for (int line = 0; line < 60; ++line)
        EXPECT_GT(o.pages[1].darkIn(36, 36 + static_cast<int>(line * pitch) + 2, 756, 36 + static_cast<int>((line + 1) * pitch) - 2), 0)
            << line;
}

TEST_F(Sccvw, FilesItCannotShowAreRefused)
{
    const fs::path folder = qantest::freshFolder();
    writeFile(folder / "binary.dat", std::string("MZ\0\0\x90\x03", 6));
    ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
    fs::create_directory(folder / "sub.docx");
    struct Case {
        const char* what;
        fs::path path;
        long answer;
    } cases[] = {
        {"a NUL byte in a file", folder / "binary.dat", sccvw::kNotSupported},
        {"a file that is not there", folder / "missing.txt", sccvw::kCannotRead},
        {"a folder", folder, sccvw::kCannotRead},
        {"a pipe nobody writes to", folder / "pipe.txt", sccvw::kCannotRead},
        {"an office ending on a folder", folder / "sub.docx", sccvw::kCannotRead},
    };
    for (const Case& c : cases) {
        const Opened o = openAsEngine(c.path.string(), parent);
        EXPECT_EQ(o.viewAnswer, c.answer) << c.what;
        EXPECT_TRUE(o.pages.empty()) << c.what;
    }
    // A draw request past the last page marks the end instead of drawing.
    writeFile(folder / "short.txt", "one line\n");
    parent.view = plat::createWindowOfClass(sccvw::kWindowClass, "short", parent.handle(), plat::Rect{});
    const std::string path = (folder / "short.txt").string();
    sccvw::ViewFileRecord file;
    plat::Slot<char> text = plat::Slot<char>::adopt(const_cast<char*>(path.c_str()));
    file.path = text.id();
    ASSERT_EQ(plat::sendMessage(parent.view, sccvw::kViewFile, 0, reinterpret_cast<plat::LPARAM>(&file)), sccvw::kOk);
    text.release();
    PageBitmap page;
    EXPECT_EQ(drawPage(parent.view, 5, 792, 1024, &page), sccvw::kLastPage);
    EXPECT_EQ(page.darkIn(36, 36, 756, 988), 0);
    sccvw::HighlightRecord h{0, 3, 0, 0};
    EXPECT_EQ(plat::sendMessage(parent.view, sccvw::kHighlight, 0, reinterpret_cast<plat::LPARAM>(&h)), sccvw::kBadRequest);
    plat::destroyWindowOfClass(parent.view);
}

// A JPEG is shown as one page of its picture, known by its content whatever
// it is called (a scan saved with ".tif" that holds a JPEG); one whose data
// is damaged is refused as unreadable rather than drawn as a blank page.
TEST_F(Sccvw, AJpegPictureIsShownAsOnePageWhateverItsName)
{
    const fs::path folder = qantest::freshFolder();
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(20, 30, 140));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "photo.jpg").string()), "JPEG"));
    fs::copy_file(folder / "photo.jpg", folder / "scan.tif");
    fs::copy_file(folder / "photo.jpg", folder / "picture");
    writeFile(folder / "broken.jpg", std::string("\xFF\xD8\xFF\xE0 not the rest of a picture", 31));
    struct Case {
        const char* name;
        long answer;
    } cases[] = {{"photo.jpg", sccvw::kOk}, {"scan.tif", sccvw::kOk}, {"picture", sccvw::kOk},
                 {"broken.jpg", sccvw::kCannotRead}};
    for (const Case& c : cases) {
        const Opened o = openAsEngine((folder / c.name).string(), parent);
        EXPECT_EQ(o.viewAnswer, c.answer) << c.name;
        if (c.answer != sccvw::kOk) {
            EXPECT_TRUE(o.pages.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(o.info.fileId, sccvw::kFileIdPaged) << c.name;
        EXPECT_EQ(o.info.pageCount, 1u) << c.name;
        ASSERT_EQ(o.pages.size(), 1u) << c.name;
        const PageBitmap& page = o.pages[0];
        // Twice as wide as high, across the page's width at its top.
        EXPECT_GT(page.darkIn(20, 20, 592, 290), (572 * 270) * 95 / 100) << c.name;
        EXPECT_EQ(page.darkIn(20, 330, 592, 770), 0) << c.name;
    }
}

// --- Office documents, converted by LibreOffice

const char* const kOdfNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
    R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2")";

std::string flatOdf(const char* kind, const std::string& body)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><office:document )") + kOdfNamespaces +
           R"( office:mimetype="application/vnd.oasis.opendocument.)" + kind + R"("><office:body>)" + body +
           "</office:body></office:document>";
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// A binary PPM as pdftoppm writes it.
Picture readPpm(const fs::path& path)
{
    Picture p;
    const std::string bytes = qantest::fileContent(path);
    int max = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &max, &used) != 3 || max != 255)
        return {};
    const std::size_t start = static_cast<std::size_t>(used) + 1, size = static_cast<std::size_t>(p.width) * p.height * 3;
    if (bytes.size() < start + size)
        return {};
    p.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return p;
}

class SccvwOffice : public Sccvw {
protected:
    // Three documents LibreOffice itself wrote, made from small flat ODF
    // files with one start of soffice each, in a profile of this run.
    static void SetUpTestSuite()
    {
        folder() = qantest::dataHome() / "office-fixtures";
        fs::create_directories(folder());
        std::string paragraphs;
        for (int i = 1; i <= 80; ++i)
            paragraphs += "<text:p>Paragraph " + std::to_string(i) + " of the quarterly letter.</text:p>";
        std::string rows;
        for (int i = 1; i <= 30; ++i)
            rows += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Item " + std::to_string(i) +
                    "</text:p></table:table-cell></table:table-row>";
        std::string slides;
        for (int i = 1; i <= 2; ++i)
            slides += "<draw:page draw:name=\"page" + std::to_string(i) +
                      "\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" svg:height=\"4cm\"><draw:text-box>"
                      "<text:p>Slide " + std::to_string(i) + " of the review</text:p></draw:text-box></draw:frame></draw:page>";
        writeFile(folder() / "letter.fodt", flatOdf("text", "<office:text>" + paragraphs + "</office:text>"));
        writeFile(folder() / "sheet.fods",
                  flatOdf("spreadsheet", "<office:spreadsheet><table:table table:name=\"Sheet1\">" + rows +
                                             "</table:table></office:spreadsheet>"));
        writeFile(folder() / "slides.fodp", flatOdf("presentation", "<office:presentation>" + slides + "</office:presentation>"));
        const std::string profile = "file://" + (qantest::dataHome() / "fixture-profile").string();
        for (auto [source, target] : {std::pair{"letter.fodt", "docx"}, {"sheet.fods", "xlsx"}, {"slides.fodp", "odp"}})
            qantest::commandOutput("cd " + shellQuoted(folder().string()) + " && soffice " +
                                   shellQuoted("-env:UserInstallation=" + profile) + " --headless --convert-to " +
                                   target + " " + source + " 2>&1");
    }
    static fs::path& folder()
    {
        static fs::path path;
        return path;
    }
};

// The PDF the library keeps for a document: the cache entry whose key names it.
fs::path cachedPdfOf(const fs::path& document)
{
    const fs::path cache = qantest::dataHome() / "sccvw" / "cache";
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator(cache, ignored))
        if (item.path().extension() == ".key" &&
            qantest::fileContent(item.path()).rfind(fs::absolute(document).lexically_normal().string() + "\n", 0) == 0)
            return fs::path(item.path()).replace_extension(".pdf");
    return {};
}

int startsCounted(const fs::path& counter)
{
    const std::string text = qantest::fileContent(counter);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(SccvwOffice, OpensWithLibreOfficesPagesAndConvertsEachFileOnce)
{
    if (qantest::commandOutput("command -v soffice").empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // soffice behind a script that counts its starts.
    const fs::path wrapper = qantest::freshFolder();
    const fs::path counter = wrapper / "starts";
    writeFile(wrapper / "soffice", "#!/bin/sh\necho start >> " + shellQuoted(counter.string()) +
                                       "\nexec " + shellQuoted(qantest::commandOutput("command -v soffice").substr(
                                                       0, qantest::commandOutput("command -v soffice").size() - 1)) +
                                       " \"$@\"\n");
    fs::permissions(wrapper / "soffice", fs::perms::owner_all);
    qantest::ScopedEnvironment program("QAN_OFFICE_PROGRAM", wrapper.string());

    for (const char* name : {"letter.docx", "sheet.xlsx", "slides.odp"}) {
        SCOPED_TRACE(name);
        const fs::path document = folder() / name;
        ASSERT_TRUE(fs::exists(document)) << "soffice made no " << name;
        const int before = startsCounted(counter);
        const Opened o = openAsEngine(document.string(), parent);
        ASSERT_EQ(o.viewAnswer, sccvw::kOk);
        EXPECT_EQ(startsCounted(counter), before + 1);
        EXPECT_EQ(o.info.fileId, sccvw::kFileIdPaged);

        const fs::path pdf = cachedPdfOf(document);
        ASSERT_FALSE(pdf.empty());
        const std::string info = qantest::commandOutput("pdfinfo " + shellQuoted(pdf.string()));
        int pages = 0;
        double pointsWide = 0, pointsHigh = 0;
        const std::size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos);
        std::sscanf(info.c_str() + at, "Pages: %d", &pages);
        std::sscanf(info.c_str() + info.find("Page size:"), "Page size: %lf x %lf", &pointsWide, &pointsHigh);
        EXPECT_EQ(o.info.pageCount, static_cast<std::uint32_t>(pages));
        ASSERT_EQ(o.pages.size(), static_cast<std::size_t>(pages));

        // Page 1 as pdftoppm draws LibreOffice's PDF at the scale that fits
        // the 612 x 792 bitmap, at its top left corner. Tolerance:
        // two renderings of one page by poppler may differ in their
        // antialiased edges, so a pixel counts as different when a channel
        // is off by more than 64, and at most 1% of the pixels may be.
        const double scale = std::min(612 / pointsWide, 792 / pointsHigh);
        char dpi[32];
        std::snprintf(dpi, sizeof dpi, "%.17g", 72 * scale);
        const fs::path reference = wrapper / (std::string(name) + "-page");
        qantest::commandOutput("pdftoppm -r " + std::string(dpi) + " -f 1 -l 1 -singlefile " + shellQuoted(pdf.string()) +
                               " " + shellQuoted(reference.string()));
        const Picture expected = readPpm(reference.string() + ".ppm");
        ASSERT_GT(expected.width, 0);
        const PageBitmap& drawn = o.pages[0];
        EXPECT_EQ(drawn.kind, sccvw::kPageKindFull);
        const int width = std::min(expected.width, 612), height = std::min(expected.height, 792);
        int different = 0, dark = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* e = &expected.rgb[(static_cast<std::size_t>(y) * expected.width + x) * 3];
                const gdi::COLORREF c = drawn.at(x, y);
                const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                different += std::abs(r - e[0]) > 64 || std::abs(g - e[1]) > 64 || std::abs(b - e[2]) > 64;
                dark += r + g + b < 3 * 128;
            }
        EXPECT_GT(dark, 100);   // the page shows its text
        EXPECT_LE(different, width * height / 100) << different << " of " << width * height;
    }
    // A second open takes the PDF the first one made.
    const int before = startsCounted(counter);
    for (const char* name : {"letter.docx", "sheet.xlsx", "slides.odp"})
        EXPECT_EQ(openAsEngine((folder() / name).string(), parent, false).viewAnswer, sccvw::kOk) << name;
    EXPECT_EQ(startsCounted(counter), before);
    // A document changed since (another time), or a kept PDF that no longer
    // reads, is converted anew.
    const fs::path slides = folder() / "slides.odp";
    const fs::path older = cachedPdfOf(slides);
    fs::last_write_time(slides, fs::last_write_time(slides) + std::chrono::hours(1));
    EXPECT_EQ(openAsEngine(slides.string(), parent, false).viewAnswer, sccvw::kOk);
    EXPECT_EQ(startsCounted(counter), before + 1);
    EXPECT_FALSE(fs::exists(older)) << "the older version's PDF goes";
    writeFile(cachedPdfOf(slides), "%PDF-1.4 cut short");
    EXPECT_EQ(openAsEngine(slides.string(), parent, false).pages.size(), 2u);
    EXPECT_EQ(startsCounted(counter), before + 2);

    // The text pieces carry the page's words, for the engine's search, and
    // a word found is drawn in the highlight's colours where it stands.
    parent.words = {"Paragraph 3 "};
    const Opened searched = openAsEngine((folder() / "letter.docx").string(), parent);
    ASSERT_FALSE(parent.pieces.empty());
    EXPECT_NE(parent.pieces[0].text.find("quarterly"), std::string::npos);
    EXPECT_EQ(parent.asked.size(), 1u);
    // One line's band, below the first paragraph's.
    const PageBitmap& first = searched.pages[0];
    EXPECT_GT(first.countOf(kHighlightBack, 0, 792), 100);
    int top = 792, bottom = 0, text = 792;
    for (int y = 0; y < 792; ++y) {
        if (first.countOf(kHighlightBack, y, y + 1) > 0)
            top = std::min(top, y), bottom = std::max(bottom, y);
        if (first.darkIn(0, y, 612, y + 1) > 0)
            text = std::min(text, y);
    }
    EXPECT_LT(bottom - top, 20);
    EXPECT_GT(top, text + 10);
}

// --- Conversions that cannot be made

// The state and the process group of a process; false when it is gone.
bool processState(int pid, char& state, int& group)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    int parent = 0;
    return close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &group) == 3;
}

bool runs(int pid)
{
    char state = 0;
    int group = 0;
    return processState(pid, state, group) && state != 'Z';
}

// The processes of a group that still run (not ended, nor waiting to be reaped).
std::vector<int> runningInGroup(int group)
{
    std::vector<int> found;
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator("/proc", ignored)) {
        const std::string name = item.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char state = 0;
        int its = 0;
        if (processState(std::stoi(name), state, its) && its == group && state != 'Z')
            found.push_back(std::stoi(name));
    }
    return found;
}

TEST_F(Sccvw, AConversionPastTheTimeOutIsEndedWithEveryProcessItStarted)
{
    const fs::path fake = qantest::freshFolder();
    const fs::path pids = fake / "pids";
    // An office that never finishes, and a child of its own.
    writeFile(fake / "soffice", "#!/bin/sh\necho $$ >> " + shellQuoted(pids.string()) + "\nsleep 300 &\necho $! >> " +
                                    shellQuoted(pids.string()) + "\nsleep 300\n");
    fs::permissions(fake / "soffice", fs::perms::owner_all);
    writeFile(fake / "report.docx", "not converted");
    qantest::ScopedEnvironment program("QAN_OFFICE_PROGRAM", fake.string());
    qantest::ScopedEnvironment timeout("QAN_SCCVW_CONVERT_SECONDS", "1");

    const Opened o = openAsEngine((fake / "report.docx").string(), parent);
    EXPECT_EQ(o.viewAnswer, sccvw::kConversionTimedOut);
    std::vector<int> started;
    std::ifstream list(pids);
    for (int pid = 0; list >> pid;)
        started.push_back(pid);
    // The office leads its group, so nothing of that group may run on, not
    // even a child it had no time to write down.
    ASSERT_FALSE(started.empty());
    for (int i = 0; i < 500 && !runningInGroup(started[0]).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));   // a killed child's new parent reaps it
    EXPECT_TRUE(runningInGroup(started[0]).empty());
    for (int pid : started)
        EXPECT_FALSE(runs(pid)) << pid;
    EXPECT_NE(qantest::fileContent(qantest::dataHome() / "logs" / "SCCVW.log").find("ran past 1 seconds"),
              std::string::npos);
}

TEST_F(Sccvw, WithoutLibreOfficeOfficeEndingsAreNotSupportedNorArePictures)
{
    const fs::path folder = qantest::freshFolder();
    qantest::ScopedEnvironment program("QAN_OFFICE_PROGRAM", (folder / "no-office").string());
    // The same bytes under each name: office endings need the office,
    // pictures are not shown, any other name is read as the text it is.
    struct Case {
        const char* name;
        long answer;
    } cases[] = {
        {"memo.docx", sccvw::kNotSupported}, {"MEMO.DOC", sccvw::kNotSupported}, {"sheet.xls", sccvw::kNotSupported},
        {"book.ods", sccvw::kNotSupported},  {"slides.odp", sccvw::kNotSupported}, {"page.htm", sccvw::kNotSupported},
        {"notes.txt", sccvw::kOk},           {"README", sccvw::kOk},               {"docx.log", sccvw::kOk},
        {"figure.eps", sccvw::kNotSupported}, {"logo.WMF", sccvw::kNotSupported},
        // The image engine's own types reach the library only when that
        // engine could not read them.
        {"x.gif", sccvw::kNotSupported},      {"scan.TIFF", sccvw::kNotSupported}, {"letter.afp", sccvw::kNotSupported},
        {"letter.mda", sccvw::kNotSupported}, {"scan.ica", sccvw::kNotSupported},
    };
    for (const Case& c : cases) {
        writeFile(folder / c.name, "never converted\n");
        const Opened o = openAsEngine((folder / c.name).string(), parent);
        EXPECT_EQ(o.viewAnswer, c.answer) << c.name;
        EXPECT_TRUE(cachedPdfOf(folder / c.name).empty()) << c.name;
    }
    // An empty picture is no blank page, though an empty text is one.
    for (const Case& c : {Case{"empty.gif", sccvw::kNotSupported}, Case{"empty.txt", sccvw::kOk}}) {
        writeFile(folder / c.name, "");
        const Opened o = openAsEngine((folder / c.name).string(), parent);
        EXPECT_EQ(o.viewAnswer, c.answer) << c.name;
        EXPECT_EQ(o.pages.size(), c.answer == sccvw::kOk ? 1u : 0u) << c.name;
    }
}

} // namespace
