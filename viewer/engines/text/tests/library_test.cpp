// The text engine over the real text-viewer library, through the engine
// manager: plain text laid out into its pages with its search words
// highlighted, and office documents LibreOffice wrote, converted once.

#include "viewer/engines/text/tests/manager_fixture.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>

namespace fs = std::filesystem;
namespace gdi = plat::gdi;
using namespace qzimg;

namespace {

// Opens real documents through the manager and checks page counts, pixels, error codes and
// leftover processes. The fixtures answer no viewer folder, so the base fixture takes the viewer
// library from the module folder. Office documents are generated once for the suite, then opened
// with soffice replaced by a script named through QAN_OFFICE_PROGRAM, and the PDF found in the
// library's cache is judged with pdfinfo and pdftoppm. The fixture holds one document and one
// file, so a test releases them before it opens again.
class TextLibraryUnderTheManager : public texttest::TextUnderTheManager {
protected:
    std::optional<std::string> viewerFolder() const override { return std::nullopt; }
};

// Pixels of the system's highlight colour on a page.
int highlighted(const gdi::Dc& dc)
{
    // A COLORREF keeps red in its lowest byte, so 0x00D77800 is red 0, green 120, blue 215. The
    // match is exact: a blended edge pixel does not count.
    int n = 0;
    for (int y = 0; y < dc.height(); y += 1)
        for (int x = 0; x < dc.width(); x += 1)
            n += dc.pixel(x, y) == 0x00D77800u;
    return n;
}

} // namespace

TEST_F(TextLibraryUnderTheManager, APlainTextOf200LinesGivesItsPagesAndItsWordsHighlight)
{
    // 60 lines a page; the word sought is on line 70 only, on page 2.
    const std::string path = (folder_ / "notes.txt").string();
    {
        std::ofstream out(path);
        for (int i = 1; i <= 200; ++i)
            out << "Line " << i << (i == 70 ? " holds the needle here" : " of the notes") << "\n";
    }
    ASSERT_EQ(open(path, "NEEDLE|absent"), 4);
    auto page2 = drawn(2, 792, 1024);
    ASSERT_TRUE(page2);
    // Counted before the next drawn(), which deletes the bitmap this Dc has selected.
    EXPECT_GT(highlighted(*page2), 50);
    auto page1 = drawn(1, 792, 1024);
    ASSERT_TRUE(page1);
    EXPECT_EQ(highlighted(*page1), 0);
    // Without this count a blank page 1 would also pass the check for no highlight.
    int dark = 0;
    for (int y = 36; y < 100; ++y)
        for (int x = 36; x < 400; ++x)
            dark += page1->pixel(x, y) == 0u;
    EXPECT_GT(dark, 50) << "page 1 shows its first lines";
    close();

    ASSERT_EQ(open(path), 4);
    page2 = drawn(2, 792, 1024);
    EXPECT_EQ(highlighted(*page2), 0) << "no words, no highlight";
    close();
}

namespace {

// A document LibreOffice wrote, made from a small flat ODF file.
fs::path officeDocument(const fs::path& folder, const char* source, const char* kind, const std::string& body,
                        const char* format)
{
    // The temporary stream closes at the end of this statement, so the source is complete before
    // soffice reads it. The kind ends the MIME type and has to agree with the element in the body.
    std::ofstream(folder / source)
        << "<?xml version=\"1.0\"?><office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument."
        << kind << "\"><office:body>" << body << "</office:body></office:document>";
    // The cd puts the result beside the source, and a profile of its own keeps this run apart from
    // the user's LibreOffice. The output is dropped, so a failed conversion shows up when the test
    // looks for the file.
    qantest::commandOutput("cd " + folder.string() + " && soffice -env:UserInstallation=file://" +
                           (folder / "profile").string() + " --headless --convert-to " + format + " " + source +
                           " 2>&1");
    return folder / fs::path(source).replace_extension(format);
}

// Numbers from 1 go between the two parts: "a", "b" and 2 give "a1ba2b". For the slides the number
// completes the page name, p1 to p3.
std::string repeated(const std::string& before, const std::string& after, int n)
{
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += before + std::to_string(i) + after;
    return out;
}

class OfficeUnderTheManager : public TextLibraryUnderTheManager {
protected:
    static void SetUpTestSuite()
    {
        // The list then stays empty, and the test skips itself on the same question.
        if (qantest::commandOutput("command -v soffice").empty())
            return;
        const fs::path folder = qantest::dataHome() / "office-documents";
        fs::create_directories(folder);
        documents() = {
            officeDocument(folder, "memo.fodt", "text",
                           "<office:text>" + repeated("<text:p>Paragraph ", " of the memo.</text:p>", 70) +
                               "</office:text>",
                           "docx"),
            officeDocument(folder, "costs.fods", "spreadsheet",
                           "<office:spreadsheet><table:table table:name=\"Costs\">" +
                               repeated("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Cost ",
                                        "</text:p></table:table-cell></table:table-row>", 20) +
                               "</table:table></office:spreadsheet>",
                           "xlsx"),
            officeDocument(folder, "deck.fodp", "presentation",
                           "<office:presentation>" +
                               repeated("<draw:page draw:name=\"p", "\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" "
                                        "svg:width=\"20cm\" svg:height=\"4cm\"><draw:text-box><text:p>A slide"
                                        "</text:p></draw:text-box></draw:frame></draw:page>", 3) +
                               "</office:presentation>",
                           "odp"),
        };
    }
    static std::vector<fs::path>& documents()
    {
        static std::vector<fs::path> list;
        return list;
    }
};

// The PDF the library made of a document, from its cache.
fs::path cachedPdf(const fs::path& document)
{
    // A key file begins with the document's path and a newline; comparing the newline too keeps
    // memo.docx from matching a longer name that starts the same. The PDF shares the key file's
    // stem. No match gives an empty path.
    for (const auto& item : fs::directory_iterator(qantest::dataHome() / "sccvw" / "cache"))
        if (item.path().extension() == ".key" &&
            qantest::fileContent(item.path()).rfind(document.string() + "\n", 0) == 0)
            return fs::path(item.path()).replace_extension(".pdf");
    return {};
}

} // namespace

TEST_F(OfficeUnderTheManager, OfficeDocumentsOpenWithLibreOfficesPagesAndAreConvertedOnce)
{
    if (qantest::commandOutput("command -v soffice").empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // soffice behind a script that counts its starts.
    const fs::path wrapper = qantest::freshFolder();
    // Each start appends one newline to the file "starts", then exec hands over to the real
    // soffice with the same arguments. The tr strips the newline after the program's path, which
    // would otherwise cut "$@" off the exec line.
    std::ofstream(wrapper / "soffice") << "#!/bin/sh\necho >> " << (wrapper / "starts").string() << "\nexec "
                                       << qantest::commandOutput("command -v soffice | tr -d '\\n'") << " \"$@\"\n";
    fs::permissions(wrapper / "soffice", fs::perms::owner_all);
    // The variable names the folder, not the script. It is set after SetUpTestSuite has made the
    // documents, so those runs are not counted.
    qantest::ScopedEnvironment program("QAN_OFFICE_PROGRAM", wrapper.string());
    const auto starts = [&] {
        const std::string text = qantest::fileContent(wrapper / "starts");
        return std::count(text.begin(), text.end(), '\n');
    };

    for (const fs::path& document : documents()) {
        SCOPED_TRACE(document.filename().string());
        ASSERT_TRUE(fs::exists(document));
        const int pages = open(document.string());
        EXPECT_EQ(starts(), 1);
        const fs::path pdf = cachedPdf(document);
        ASSERT_FALSE(pdf.empty());
        const std::string info = qantest::commandOutput("pdfinfo " + pdf.string());
        int expected = 0;
        double wide = 0, high = 0;
        std::sscanf(info.c_str() + info.find("Pages:"), "Pages: %d", &expected);
        std::sscanf(info.c_str() + info.find("Page size:"), "Page size: %lf x %lf", &wide, &high);
        EXPECT_EQ(pages, expected);

        // Page 1 beside pdftoppm's picture of the same PDF at the scale that
        // fits the 612 x 792 page: at most 1% of the pixels differ by more
        // than a quarter in a channel (antialiased edges).
        auto page = drawn(1, 612, 792);
        ASSERT_TRUE(page);
        char dpi[32];
        // 72 dpi draws one pixel a point. An A4 page of 595 x 842 gives min(1.029, 0.941), so
        // about 67.7 dpi.
        std::snprintf(dpi, sizeof dpi, "%.17g", 72 * std::min(612 / wide, 792 / high));
        const fs::path reference = wrapper / "page1";
        qantest::commandOutput("pdftoppm -png -r " + std::string(dpi) + " -f 1 -l 1 -singlefile " + pdf.string() + " " +
                               reference.string());
        const QImage picture(QString::fromStdString(reference.string() + ".png"));
        ASSERT_FALSE(picture.isNull());
        // Only the area common to both is compared, as the scaled picture can be narrower or lower
        // than the page.
        const int w = std::min(picture.width(), 612), h = std::min(picture.height(), 792);
        int different = 0, dark = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb e = picture.pixel(x, y);
                const gdi::COLORREF c = page->pixel(x, y);
                const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                different += std::abs(r - qRed(e)) > 64 || std::abs(g - qGreen(e)) > 64 || std::abs(b - qBlue(e)) > 64;
                // Dark means a channel average below 128; the count keeps two blank pages from
                // passing as equal.
                dark += r + g + b < 3 * 128;
            }
        EXPECT_GT(dark, 100);
        EXPECT_LE(different, w * h / 100) << different;
        close();
        // A second open takes the PDF the first made.
        EXPECT_EQ(open(document.string()), expected);
        EXPECT_EQ(starts(), 1);
        close();
        // The next document counts its starts from zero again.
        fs::remove(wrapper / "starts");
    }
}

namespace {

// Whether the process runs (a zombie has ended).
bool runs(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state letter follows the program name, as in "12 (sh) S 1". The name may itself hold
    // spaces or parentheses, so the last closing one is sought.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

} // namespace

TEST_F(TextLibraryUnderTheManager, AConversionPastTheTimeOutIsReportedAndLeavesNoProcess)
{
    // An office that never finishes, with a child of its own.
    const fs::path office = qantest::freshFolder();
    const fs::path pids = office / "pids";
    // The script records its own pid and that of its background sleep; the sleep in the foreground
    // is not listed.
    std::ofstream(office / "soffice") << "#!/bin/sh\necho $$ >> " << pids.string() << "\nsleep 300 &\necho $! >> "
                                      << pids.string() << "\nsleep 300\n";
    fs::permissions(office / "soffice", fs::perms::owner_all);
    std::ofstream(office / "report.docx") << "never converted";
    qantest::ScopedEnvironment program("QAN_OFFICE_PROGRAM", office.string());
    qantest::ScopedEnvironment timeout("QAN_SCCVW_CONVERT_SECONDS", "1");

    EXPECT_EQ(open((office / "report.docx").string()), 0);
    std::uint16_t detail = 0;
    // 29 stands in the upper 16 bits and 2500 in the lower: 29 * 65536 + 2500 = 1903044.
    EXPECT_EQ(qzImgGetLastError(server_, &detail), static_cast<std::int32_t>(29u << 16 | 2500));
    const std::string text = qzImgGetErrorString(server_, qzImgGetLastError(server_, &detail));
    EXPECT_NE(text.find("The document could not be opened."), std::string::npos) << text;
    // close() would also release file_, which is 0 when the file was refused.
    qzImgDo(doc_, QZDSP_DO_DEINIT_DOCUMENT, 0, nullptr);

    std::ifstream list(pids);
    int started = 0;
    // Waits up to 500 times 10 ms, so about 5 seconds for a pid.
    for (int pid = 0; list >> pid; ++started) {
        // A killed child is reaped by whoever adopted it: wait for that.
        for (int i = 0; i < 500 && runs(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(runs(pid)) << pid;
    }
    // An empty list would run no check above, so the count proves that the script did start.
    EXPECT_EQ(started, 2);
}
