// services/engines/pdf/tests/pdfmerge_test.cpp — the PDF assembly library's
// jobs on real PDFs, checked with qpdf and pdftotext.

#include "services/engines/pdf/vyxpdfmerge.h"
#include "services/engines/pdf/batch.h"
#include "services/engines/acrobat-plugin/watermark.h"
#include "services/engines/pdf/tests/fuzz/outline_input.h"
#include "services/engines/pdf/tests/fuzz/sequence_input.h"
#include "services/engines/acrobat-plugin/outline.h"
#include "services/framework/vyxservc.h"

#include "platform/module.h"
#include "platform/profile.h"
#include "platform/statuswindow.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <cmath>

namespace fs = std::filesystem;

namespace {

// The value does not fit a positive 32-bit int; the cast gives -2147467259, the form in which the
// jobs' int results are compared.
constexpr int kFailed = static_cast<int>(0x80004005);

// A PDF of letter-size pages, each reading "<label> page <n>"; with
// bookmarks, one top-level bookmark per page titled "<label> <n>".
void makePdf(const fs::path& path, const std::string& label, int pages)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    for (int i = 1; i <= pages; ++i) {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 24);
        // Cairo counts from the top left corner, so the baseline lies 144 points below the upper
        // edge and 72 points, one inch, from the left.
        cairo_move_to(cr, 72, 144);
        const std::string text = label + " page " + std::to_string(i);
        cairo_show_text(cr, text.c_str());
        const std::string mark = label + " " + std::to_string(i);
        // Cairo's own link syntax for a page of the same document; its page numbers start at 1, as
        // the loop does.
        const std::string link = "page=" + std::to_string(i);
        cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT, mark.c_str(), link.c_str(),
                                      CAIRO_PDF_OUTLINE_FLAG_OPEN);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Destroying the surface finishes the PDF. The file is complete only from here on, so callers
    // can read it as soon as makePdf returns.
    cairo_surface_destroy(surface);
}

// Only exit status 0 passes. qpdf uses other codes for errors and for warnings, so a file that
// qpdf could read after repairing it fails as well.
bool checks(const fs::path& pdf) { return std::system(("qpdf --check '" + pdf.string() + "' >/dev/null 2>&1").c_str()) == 0; }

std::string pageText(const fs::path& pdf, int page)
{
    // The same number is given as first and last page, which limits pdftotext to that one page;
    // the closing "-" sends its text to standard output.
    const std::string p = std::to_string(page);
    return qantest::commandOutput("pdftotext -raw -f " + p + " -l " + p + " '" + pdf.string() + "' -");
}

// The leading "0" keeps stoi from throwing when qpdf prints nothing: an unreadable file counts as
// 0 pages, while an output of "6" becomes "06" and still gives 6.
int pageCount(const fs::path& pdf) { return std::stoi("0" + qantest::commandOutput("qpdf --show-npages '" + pdf.string() + "' 2>/dev/null")); }

// Top-level bookmark titles with their 1-based pages, as qpdf reads them.
std::vector<std::pair<std::string, int>> topBookmarks(const fs::path& pdf)
{
    // Read as text with a pattern instead of a JSON parser. The pattern relies on qpdf's
    // indentation and on the page key standing before the title key within an entry.
    const std::string json = qantest::commandOutput("qpdf --json --json-key=outlines '" + pdf.string() + "'");
    std::vector<std::pair<std::string, int>> marks;
    // Top-level entries open at an indent of four blanks, their keys at six.
    const std::string entry = R"re(\n    \{[^]*?\n      "destpageposfrom1": (\w+),[^]*?\n      "title": "([^"]*)")re";
    // Group 1 is the page and group 2 the title, the reverse of the pair's order. A bookmark
    // without a destination has "null" there and is given page 0, which no real page has.
    for (const auto& m : qantest::allMatches(json, entry))
        marks.emplace_back(m[2], m[1] == "null" ? 0 : std::stoi(m[1]));
    return marks;
}

// Each tuple is section, key and value. The keys are set one by one, so keys from an earlier call
// on the same file stay unless they are named again.
void write(const fs::path& jobFile, const std::vector<std::tuple<std::string, std::string, std::string>>& values)
{
    for (const auto& [section, key, value] : values)
        plat::profileWriteString(section.c_str(), key.c_str(), value.c_str(), jobFile.c_str());
}

struct Merged {
    fs::path folder, target;
};

// Builds the document that the merge and extraction tests share: three, two and one pages, so A
// covers pages 1 to 3, B pages 4 and 5, and C page 6.
Merged mergeThree()
{
    Merged m{qantest::freshFolder("merge"), {}};
    makePdf(m.folder / "a.pdf", "Alpha", 3);
    makePdf(m.folder / "b.pdf", "Beta", 2);
    makePdf(m.folder / "c.pdf", "Gamma", 1);
    m.target = m.folder / "merged.pdf";
    const fs::path job = m.folder / "merge.ini";
    write(job, {{"AdobeAPIMergeParams", "NumFiles", "3"},
                {"AdobeAPIMergeParams", "TargetFileName", m.target.string()},
                {"AdobeAPIMergeParams", "File1", (m.folder / "a.pdf").string()},
                {"AdobeAPIMergeParams", "File1BMarkTitle", "A"},
                {"AdobeAPIMergeParams", "File2", (m.folder / "b.pdf").string()},
                {"AdobeAPIMergeParams", "File2BMarkTitle", "B"},
                {"AdobeAPIMergeParams", "File3", (m.folder / "c.pdf").string()},
                {"AdobeAPIMergeParams", "File3BMarkTitle", "C"}});
    // A failed expectation does not leave the function, so the paths are returned either way; the
    // callers then check the merged file themselves before they rely on it.
    EXPECT_EQ(vyxpdfmerge_MergePDFFiles(job.c_str()), 0);
    return m;
}

} // namespace

TEST(PdfMerge, ThreePdfsGiveEveryPageInOrderWithStartAndEndBookmarks)
{
    const Merged m = mergeThree();
    ASSERT_TRUE(checks(m.target));
    // Fatal on a wrong count, since the page by page comparison below would otherwise only repeat
    // the same failure for each page.
    ASSERT_EQ(pageCount(m.target), 6);
    const char* expected[] = {"Alpha page 1", "Alpha page 2", "Alpha page 3", "Beta page 1", "Beta page 2",
                              "Gamma page 1"};
    for (int page = 1; page <= 6; ++page)
        EXPECT_NE(pageText(m.target, page).find(expected[page - 1]), std::string::npos) << page;
    // Every input brings its own bookmarks, the first input's under a parent
    // named after its file; then the pair of every input at its first and
    // last page.
    const std::vector<std::pair<std::string, int>> want = {
        {"a.pdf", 0},     {"Beta 1", 4},  {"Beta 2", 5},    {"Gamma 1", 6},   {"Start - A", 1},
        {"End - A", 3}, {"Start - B", 4}, {"End - B", 5}, {"Start - C", 6}, {"End - C", 6}};
    // The whole list is compared, so a missing, additional or reordered bookmark fails, not just a
    // wrong page.
    EXPECT_EQ(topBookmarks(m.target), want);
}

TEST(PdfMerge, IncompleteJobsFailWithoutWritingTheTarget)
{
    const fs::path folder = qantest::freshFolder("incomplete");
    makePdf(folder / "a.pdf", "Alpha", 1);
    const fs::path target = folder / "out.pdf";
    // Each case leaves out or spoils one thing a merge needs, while the rest of its job stays
    // usable, so the failure can be put down to that one thing.
    struct Case {
        const char* what;
        std::vector<std::tuple<std::string, std::string, std::string>> values;
    } cases[] = {
        {"no files", {{"AdobeAPIMergeParams", "TargetFileName", target.string()}}},
        {"no target", {{"AdobeAPIMergeParams", "NumFiles", "1"}, {"AdobeAPIMergeParams", "File1", (folder / "a.pdf").string()}}},
        {"second file missing",
         {{"AdobeAPIMergeParams", "NumFiles", "2"}, {"AdobeAPIMergeParams", "TargetFileName", target.string()},
          {"AdobeAPIMergeParams", "File1", (folder / "a.pdf").string()}, {"AdobeAPIMergeParams", "File1BMarkTitle", "A"}}},
        {"input not a PDF",
         {{"AdobeAPIMergeParams", "NumFiles", "1"}, {"AdobeAPIMergeParams", "TargetFileName", target.string()},
          {"AdobeAPIMergeParams", "File1", (folder / "merge.ini").string()}, {"AdobeAPIMergeParams", "File1BMarkTitle", "A"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a job file of its own. Reusing one would let keys of the previous case
        // fill the gap that the next case is about.
        const fs::path job = folder / ("job" + std::to_string(n++) + ".ini");
        write(job, c.values);
        // This is the input named by the last case: a file that exists but holds plain text, so
        // that opening it succeeds and reading it as a PDF does not.
        std::ofstream(folder / "merge.ini") << "not a pdf";
        EXPECT_EQ(vyxpdfmerge_MergePDFFiles(job.c_str()), kFailed) << c.what;
        // All cases share this target and nothing else creates it, so finding it here means that a
        // failed job wrote it.
        EXPECT_FALSE(fs::exists(target)) << c.what;
    }
}

TEST(PdfMerge, ExtractionCopiesThePagesBetweenASectionsBookmarks)
{
    // The merge supplies the input, so this also covers the agreement between the two jobs on how
    // a section's start and end bookmarks are titled.
    const Merged m = mergeThree();
    const fs::path job = m.folder / "extract.ini";
    const fs::path target = m.folder / "b-only.pdf";
    write(job, {{"AdobeAPIExtractionParams", "SourceFileName", m.target.string()},
                {"AdobeAPIExtractionParams", "TargetFileName", target.string()},
                {"AdobeAPIExtractionParams", "ExtractionStartingPoint", "B"}});
    ASSERT_EQ(vyxpdfmerge_ExtractPDFSection(job.c_str()), 0);
    ASSERT_TRUE(checks(target));
    // "Start - B" points to page 4 and "End - B" to page 5 of the merged file; both ends are
    // included, which makes two pages.
    ASSERT_EQ(pageCount(target), 2);
    EXPECT_NE(pageText(target, 1).find("Beta page 1"), std::string::npos);
    EXPECT_NE(pageText(target, 2).find("Beta page 2"), std::string::npos);

    // Only the section's name changes; source and target stay valid, so the failure below comes
    // from the search finding no such section.
    plat::profileWriteString("AdobeAPIExtractionParams", "ExtractionStartingPoint", "Nowhere", job.c_str());
    // Without this the file from the successful extraction would still be there, and the check
    // that a failed job writes nothing could not hold.
    fs::remove(target);
    EXPECT_EQ(vyxpdfmerge_ExtractPDFSection(job.c_str()), kFailed);
    EXPECT_FALSE(fs::exists(target));
}

// A PDF of the given objects (1: the catalog), its cross-reference table
// worked out.
std::string pdfOf(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.5\n";
    std::vector<std::size_t> offsets;
    // The offset is taken before the object is appended, so it points to the object's number. The
    // header is nine bytes long, which puts object 1 at offset 9.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // One entry more than there are objects: object 0 heads the list of free entries and must be
    // there, so six objects give a table of seven.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t at : offsets) {
        char entry[32];
        // A cross-reference entry is exactly 20 bytes: ten digits, a blank, five digits, a blank,
        // "n", a blank and the line end. For offset 9 it reads "0000000009 00000 n ".
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        pdf += entry;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// A bookmark's destination in a damaged file may name any object; only a
// page of the document is followed. A copy of the page tree's root once left
// the merged document to crash as it was closed.
TEST(PdfOutlines, DestinationsThatNameNoPageAreCopiedWithoutOne)
{
    const fs::path folder = qantest::freshFolder("outline-destinations");
    const fs::path input = folder / "in.pdf";
    const fs::path target = folder / "merged.pdf";
    const fs::path job = folder / "merge.ini";
    write(job, {{"AdobeAPIMergeParams", "NumFiles", "1"},
                {"AdobeAPIMergeParams", "TargetFileName", target.string()},
                {"AdobeAPIMergeParams", "File1", input.string()},
                {"AdobeAPIMergeParams", "File1BMarkTitle", "A"}});
    // In turn these name the page tree's root directly, the same through a named destination, the
    // catalog through a GoTo action, the bookmark itself and, as the one valid case, the page.
    for (const char* destination : {"/Dest [2 0 R /Fit]", "/Dest /tree", "/A << /S /GoTo /D [1 0 R /Fit] >>",
                                    "/Dest [5 0 R /Fit]", "/Dest [3 0 R /Fit]"}) {
        // The stream is a temporary that is closed at the end of this statement, so the job below
        // reads a complete file.
        std::ofstream(input, std::ios::binary)
            << pdfOf({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /Dests << /tree [2 0 R /Fit] >> >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                      "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>",
                      std::string("<< /Title (Mark) /Parent 4 0 R ") + destination + " >>"});
        // Each round must write its own result; a merged file left from the previous destination
        // would satisfy the checks that follow.
        fs::remove(target);
        ASSERT_EQ(vyxpdfmerge_MergePDFFiles(job.c_str()), 0) << destination;
        EXPECT_TRUE(checks(target)) << destination;
        // A stray destination must not bring pages with it either: the input has one page, and the
        // merged file must have one too.
        EXPECT_EQ(pageCount(target), 1) << destination;
    }
}

// In a damaged file a bookmark may list itself, or its parent, among its
// children. The merge copies each bookmark once, and counting the open
// bookmarks as a document is written ends; both once followed such an item
// every time they met it, which doubled at every level.
TEST(PdfOutlines, BookmarksThatListThemselvesAreCopiedAndCountedOnce)
{
    const fs::path folder = qantest::freshFolder("outline-loops");
    const fs::path input = folder / "in.pdf";
    const fs::path target = folder / "merged.pdf";
    const fs::path job = folder / "merge.ini";
    // Objects 5 and 6 are siblings under the outline root, and each also names 5 and 6 as its own
    // first and last child. Following /First therefore leads back to object 5 at every depth.
    const std::string pdf = pdfOf({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                   "<< /Type /Outlines /First 5 0 R /Last 6 0 R >>",
                                   "<< /Title (Looping A) /Parent 4 0 R /First 5 0 R /Last 6 0 R /Next 6 0 R >>",
                                   "<< /Title (Looping B) /Parent 4 0 R /First 5 0 R /Last 6 0 R /Prev 5 0 R >>"});
    std::ofstream(input, std::ios::binary) << pdf;
    write(job, {{"AdobeAPIMergeParams", "NumFiles", "1"},
                {"AdobeAPIMergeParams", "TargetFileName", target.string()},
                {"AdobeAPIMergeParams", "File1", input.string()},
                {"AdobeAPIMergeParams", "File1BMarkTitle", "A"}});
    // The merge runs in a child process, so a run without end or a crash does not take the other
    // tests down with it.
    ASSERT_TRUE(qantest::endsInAChild([&] { return vyxpdfmerge_MergePDFFiles(job.c_str()); }));
    ASSERT_TRUE(checks(target));
    // The titles are counted in the whole JSON text, at any depth, because the copies may stand
    // below other bookmarks and topBookmarks() sees only the top level.
    const std::string outlines = qantest::commandOutput("qpdf --json --json-key=outlines '" + target.string() + "'");
    for (const char* title : {"\"Looping A\"", "\"Looping B\""})
        EXPECT_EQ(qantest::allMatches(outlines, title).size(), 1u) << title;

    EXPECT_TRUE(qantest::endsInAChild([&] {
        QPDF read;
        // qpdf reads objects from this memory when they are needed, so the string has to outlive
        // the QPDF object; it belongs to the enclosing test and does.
        read.processMemoryFile("in.pdf", pdf.data(), pdf.size());
        pdfoutline::recount(read);
        // Two bookmarks exist and each is met along several paths. A count of 2 shows that each
        // was counted once, and the lambda turns that into the exit value 0.
        return read.getRoot().getKey("/Outlines").getKey("/Count").getIntValue() == 2 ? 0 : 1;
    }));
}

// The extraction looks at each bookmark once: two that list each other
// among their children once doubled the search at every level, so a
// section's bookmarks twenty levels down were never reached.
TEST(PdfOutlines, AnExtractionFindsASectionBelowBookmarksThatListEachOther)
{
    const fs::path folder = qantest::freshFolder("outline-loops-extract");
    const fs::path input = folder / "in.pdf";
    const fs::path target = folder / "section.pdf";
    const fs::path job = folder / "extract.ini";
    // A search that visits the looping pair again at each level doubles its work each time: twenty
    // levels make about a million visits instead of a few dozen.
    constexpr int kChain = 20;   // objects 7 .. 7 + kChain - 1, each the only child of the one before
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Outlines /First 5 0 R /Last 7 0 R >>",
        "<< /Title (Looping A) /Parent 4 0 R /First 5 0 R /Last 6 0 R /Next 6 0 R >>",
        "<< /Title (Looping B) /Parent 4 0 R /First 5 0 R /Last 6 0 R /Prev 5 0 R /Next 7 0 R >>"};
    for (int i = 0; i < kChain; ++i) {
        // The six objects above come first, so step i makes object 7 + i: step 0 is object 7 with
        // child 8, and step 19 is object 26 with child 27.
        const int self = 7 + i;
        const int child = i + 1 < kChain ? self + 1 : 7 + kChain;
        // Step 0 hangs from the outline root as the sibling after object 6; later steps name the
        // object before them as parent. The deepest one has two children, 27 and 28, so its /Last
        // lies one past its /First.
        objects.push_back("<< /Title (Level " + std::to_string(i) + ") /Parent " + std::to_string(i ? self - 1 : 4) +
                          " 0 R /First " + std::to_string(child) + " 0 R /Last " +
                          std::to_string(i + 1 < kChain ? child : child + 1) + " 0 R" +
                          (i ? "" : " /Prev 6 0 R") + " >>");
    }
    // The deepest object of the chain, 6 + 20 = 26, is the parent of the section's two bookmarks.
    // Their numbers, last + 1 and last + 2, follow from the order in which they are appended.
    const int last = 6 + kChain;
    objects.push_back("<< /Title (Start - X) /Parent " + std::to_string(last) + " 0 R /Next " +
                      std::to_string(last + 2) + " 0 R /Dest [3 0 R /Fit] >>");
    // The pair's titles match the section "X" asked for below, in the form that the merge gives
    // its own start and end bookmarks.
    objects.push_back("<< /Title (End - X) /Parent " + std::to_string(last) + " 0 R /Prev " +
                      std::to_string(last + 1) + " 0 R /Dest [3 0 R /Fit] >>");
    std::ofstream(input, std::ios::binary) << pdfOf(objects);
    write(job, {{"AdobeAPIExtractionParams", "SourceFileName", input.string()},
                {"AdobeAPIExtractionParams", "TargetFileName", target.string()},
                {"AdobeAPIExtractionParams", "ExtractionStartingPoint", "X"}});
    ASSERT_EQ(vyxpdfmerge_ExtractPDFSection(job.c_str()), 0);
    ASSERT_TRUE(checks(target));
    // Start and end name the same page, so the section is that single page, copied once.
    EXPECT_EQ(pageCount(target), 1);
}

// The libFuzzer program's seeds and finds through the merge and the
// extraction.
TEST(PdfOutlines, EverySeedGoesThroughTheJobs)
{
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_OUTLINE_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The additional parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A breach ends the whole test program with abort instead of a failed expectation. The job
        // file written on the first use of a folder holds absolute or relative paths to it, so
        // each seed works within the folder it is given.
        outlinefuzz::throughTheJobs(qantest::freshFolder("outline-seed"),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // Guards against a loop that passes because it ran over nothing: with an empty seed folder no
    // input would be checked at all.
    EXPECT_GE(seeds, 2);
}

// The sequence fuzzer's seeds and finds (tests/fuzz/sequence_input.h aborts
// on a wrong answer): read, and their scripts run under tight limits.
TEST(BatchSequences, EverySeedIsReadOrRefused)
{
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_SEQUENCE_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The seed's first byte is not part of the text. An even value has the rest read as a
        // sequence file, an odd one has it wrapped into a signing sequence and compared after
        // reading.
        sequencefuzz::readSequence(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 6);
}

TEST(PdfMerge, BookmarkTitlesAreCutTo256Bytes)
{
    // "Start - " takes 8 bytes, so 248 of the 300 letters fit into 256 and the other 52 are
    // dropped.
    const adobeapi::BookmarkEntry entry = pdfjob::bookmarkEntry("Start - " + std::string(300, 'x'), 4);
    // The length is given because a title that fills its field leaves no room for a terminating
    // null; reading it as a C string would run on into the next member.
    EXPECT_EQ(std::string(entry.title, 256), "Start - " + std::string(248, 'x'));
    EXPECT_EQ(entry.page, 4);
    EXPECT_EQ(std::string(entry.reserved, 260), std::string(260, '\0'));
}

TEST(PdfWatermarks, RecordsAreReadUpToTheFirstEmptyValue)
{
    const fs::path job = qantest::freshFolder("records") / "job.ini";
    // Forty letters against the thirty that the record is expected to keep, so this value also
    // covers the cutting of the text.
    write(job, {{"Watermarks", "Value_0", std::string(40, 'w')},
                {"Watermarks", "PageXLocation_0", "-150"},
                {"Watermarks", "Opacity_0", "35"},
                {"Watermarks", "Value_1", "Second"},
                {"Watermarks", "Font_1", "Arial Black"},
                {"Watermarks", "PageRange_1", "1"},
                {"Watermarks", "StartPage_1", "2"},
                {"Watermarks", "EndPage_1", "99"},
                {"Watermarks", "Value_2", "Third"},
                {"Watermarks", "Value_4", "after the gap"}});
    const std::vector<adobeapi::WatermarkRecord> records = pdfjob::watermarkRecords(job.string());
    // Value_3 is missing, so reading stops after the third record, and Value_4 is not picked up
    // although it is set.
    ASSERT_EQ(records.size(), 3u);
    // Fixes the size of a record at 1440 / 3 = 480 bytes. Adding a member, or a change in padding,
    // shows up here.
    EXPECT_EQ(records.size() * sizeof(adobeapi::WatermarkRecord), 1440u);
    EXPECT_EQ(std::string(records[0].text), std::string(30, 'w'));
    // No font, height, size or angle is set for record 0, so the values checked for them here are
    // the defaults: Times-Roman, 0.5, 60 and 30.
    EXPECT_EQ(std::string(records[0].font), "Times-Roman");
    EXPECT_DOUBLE_EQ(records[0].x, 1.0);
    EXPECT_DOUBLE_EQ(records[0].y, 0.5);
    EXPECT_DOUBLE_EQ(records[0].opacity, 0.35);
    EXPECT_EQ(records[0].fontSize, 60);
    EXPECT_EQ(records[0].angle, 30);
    // The blank in "Arial Black" is gone, since the record holds a font name of the kind PDF uses,
    // which has no blanks.
    EXPECT_EQ(std::string(records[1].font), "ArialBlack");
    EXPECT_EQ(records[1].startPage, 2);
    EXPECT_EQ(records[1].endPage, 99);
    EXPECT_EQ(std::string(records[2].jobFile), job.string());
    EXPECT_EQ(records[0].last + records[1].last, 0);
    // The mark stands on the final record alone, so a reader of the array can stop there without
    // knowing its length.
    EXPECT_EQ(records[2].last, 1);
}

TEST(PdfWatermarks, PlacementNumbers)
{
    const watermark::Box letter{0, watermark::toFixed(792), watermark::toFixed(612), 0};
    // The expected e and f are the text's origin, a and b the first row of its matrix. At 90
    // degrees the products are about -9.96 and 50.008, cut to -9 and 50, which gives e = 315 and f
    // = 346.
    struct Case {
        int angle;
        double e, f, a, b;
    } cases[] = {
        // 100 × 20 points at the centre: 50 to the left, 10 below.
        {0, 306 - 50, 396 - 10, 60, 0},
        // Turned with the text: theta = 90 × 3.14/180 + atan2(20, 100).
        {90, 306 - std::trunc(std::cos(90 * 0.017444444444444446 + std::atan2(20.0, 100.0)) * std::sqrt(10400.0) * 0.5),
         396 - std::trunc(std::sin(90 * 0.017444444444444446 + std::atan2(20.0, 100.0)) * std::sqrt(10400.0) * 0.5),
         60 * std::cos(90 * 0.017444444444444446), 60 * std::sin(90 * 0.017444444444444446)},
    };
    // The text box of 100 by 20 points has a diagonal of sqrt(10400), about 101.98. Half of it,
    // turned by the text's angle plus the diagonal's own, leads from the page's centre to the
    // origin.
    for (const Case& c : cases) {
        const watermark::Matrix m = watermark::textMatrix(letter, 0.5, 0.5, c.angle, 60, 100, 20);
        // The tolerance is one step of a number with sixteen fraction bits, so a result that went
        // through fixed point may differ in its last bit.
        EXPECT_NEAR(m.e, c.e, 1.0 / 65536) << c.angle;
        EXPECT_NEAR(m.f, c.f, 1.0 / 65536) << c.angle;
        EXPECT_NEAR(m.a, c.a, 1e-9) << c.angle;
        EXPECT_NEAR(m.b, c.b, 1e-9) << c.angle;
        // Rotation with equal scaling has c = -b and d = a; a wrong sign would mirror the text
        // instead of turning it.
        EXPECT_NEAR(m.c, -c.b, 1e-9) << c.angle;
        EXPECT_NEAR(m.d, c.a, 1e-9) << c.angle;
    }
    // Red is the lowest byte of the number and blue the highest, the reverse of the order used in
    // web colours, so 0x0000FF is pure red.
    const watermark::Rgb red = watermark::colorOf(0x0000FF);
    EXPECT_NEAR(red.red, 1.0, 1e-4);
    EXPECT_EQ(red.green + red.blue, 0.0);
    const watermark::Rgb grey = watermark::colorOf(0x808080);
    for (double channel : {grey.red, grey.green, grey.blue})
        EXPECT_NEAR(channel, 128.0 / 255, 1.0 / 65536);

    adobeapi::WatermarkRecord r{};
    // Pages go in counted from 1 and come out counted from 0. Over five pages, 2 to 99 gives 1 to
    // 4, and a start of 0 is taken as the first page. A start of 4 with an end of 2 gives 3 to 1,
    // a span with no pages.
    struct Span {
        int range, start, end, first, last;
    } spans[] = {{0, 0, 0, 0, 4}, {1, 2, 99, 1, 4}, {1, 0, 2, 0, 1}, {1, 4, 2, 3, 1}};
    for (const Span& s : spans) {
        r.pageRange = s.range;
        r.startPage = s.start;
        r.endPage = s.end;
        const watermark::PageSpan got = watermark::pagesOf(r, 5);
        EXPECT_EQ(got.first, s.first) << s.start;
        EXPECT_EQ(got.last, s.last) << s.start;
    }
}

TEST(PdfWatermarks, TheDriverStampsTheTextOnThePagesOfItsRange)
{
    const fs::path folder = qantest::freshFolder("stamp");
    const fs::path pdf = folder / "doc.pdf";
    makePdf(pdf, "Body", 5);
    const fs::path job = folder / "doc.ini";
    // The two records differ in range: the first names none and goes on all pages, while the
    // second starts at page 4 and its end of 99 is held to the five pages there are.
    write(job, {{"Watermarks", "PDF File", pdf.string()},
                {"Watermarks", "Value_0", "CONFIDENTIAL"},
                {"Watermarks", "TextColor_0", "255"},
                {"Watermarks", "Value_1", "DRAFT"},
                {"Watermarks", "TextAngle_1", "0"},
                {"Watermarks", "PageRange_1", "1"},
                {"Watermarks", "StartPage_1", "4"},
                {"Watermarks", "EndPage_1", "99"}});
    // The driver is a program of its own, looked up in the running module's folder, so it has to
    // be built beside the tests.
    const std::string driver = (fs::path(plat::moduleFolder()) / "QanAdobeDriver").string();
    ASSERT_EQ(std::system(("'" + driver + "' '" + job.string() + "'").c_str()), 0);
    ASSERT_TRUE(checks(pdf));
    ASSERT_EQ(pageCount(pdf), 5);
    for (int page = 1; page <= 5; ++page) {
        const std::string text = pageText(pdf, page);
        EXPECT_NE(text.find("Body page " + std::to_string(page)), std::string::npos) << page;
        EXPECT_NE(text.find("CONFIDENTIAL"), std::string::npos) << page;
        // Compares two truths, so the text must be present on pages 4 and 5 and also absent from
        // pages 1 to 3.
        EXPECT_EQ(text.find("DRAFT") != std::string::npos, page >= 4) << page;
    }
    // No PDF named, or one that is not there: the driver says it failed.
    const fs::path missing = folder / "missing.ini";
    // The job is well formed and has a text to stamp; only the PDF it names does not exist, which
    // leaves that as the cause of the failure.
    write(missing, {{"Watermarks", "PDF File", (folder / "nothing.pdf").string()}, {"Watermarks", "Value_0", "X"}});
    EXPECT_NE(std::system(("'" + driver + "' '" + missing.string() + "' 2>/dev/null").c_str()), 0);
    // This job file was never written, so the library call meets a job without any settings and
    // has to report failure by itself.
    EXPECT_EQ(vyxpdfmerge_AddWaterMark((folder / "empty.ini").c_str()), kFailed);
}

TEST(PdfStatus, TextsGoToTheJobsStatusWindowWhenItNamesOne)
{
    const fs::path folder = qantest::freshFolder("status");
    const fs::path job = folder / "job.ini";
    std::ofstream(job) << "[Watermarks]\r\n";
    // The job names no window, so there is nowhere to send the text; that is not an error, and the
    // call still returns 0.
    EXPECT_EQ(vyxpdfmerge_PostStatusMsg(job.c_str(), 1, 12410), 0);

    plat::StatusWindowEndpoint window;
    // The window is created for records of exactly this size, which is what lets the callback
    // below read each one as a StatusMessageData.
    ASSERT_EQ(window.create("pdftest", sizeof(StatusMessageData)), 0u);
    plat::profileWriteString("System", "ExternalMsgs", window.handleText().c_str(), job.c_str());
    std::vector<StatusMessageData> got;
    // The job runs on a thread of its own because this thread has to keep dispatching the window's
    // messages meanwhile. It fails as the job names no PDF, and that failure is what produces the
    // message.
    std::thread sender([&] { EXPECT_EQ(vyxpdfmerge_AddWaterMark(job.c_str()), kFailed); });
    // Up to 200 rounds with 10 ms between them, about two seconds, and the loop ends earlier once
    // a message has arrived.
    for (int i = 0; i < 200 && got.empty(); ++i) {
        window.dispatch([&](const void* record, std::size_t) {
            got.push_back(*static_cast<const StatusMessageData*>(record));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Joined before the fatal assertion below: leaving the test with the thread still joinable
    // would end the program.
    sender.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].logLevel, 1);
    EXPECT_EQ(got[0].indent, 1);
    EXPECT_NE(std::string(got[0].text).find("PDF"), std::string::npos) << got[0].text;
}

TEST(PdfSigning, SequenceEscapesTheScriptAndIsRemovedAfterTheJob)
{
    // The password holds a quote and parentheses, the characters that matter to the two escapings:
    // the quote in a JavaScript string, the parentheses in the sequence file's strings.
    pdfjob::SigningParams p{"pa\"ss(1)", "/ids/me.apf", "Here", "", "", ""};
    const std::string script = pdfjob::signingScript(p);
    // rfind with position 0 can match only at the very start, so this asks whether the script
    // begins with that text.
    EXPECT_EQ(script.rfind("/* Sign Doc */\n", 0), 0u);
    // First escaping, for JavaScript: the quote gets a backslash, and the parentheses stay as they
    // are.
    EXPECT_NE(script.find("sh.login(\"pa\\\"ss(1)\", \"/ids/me.apf\")"), std::string::npos);
    EXPECT_NE(script.find("reason: \"\""), std::string::npos);
    const std::string sequence = pdfjob::signingSequence(script);
    EXPECT_EQ(sequence.find('\n'), std::string::npos);
    // Second escaping, for the sequence file: the backslash from the first one is doubled and the
    // parentheses get one each, so the password reads pa\\"ss\(1\) there.
    EXPECT_NE(sequence.find("pa\\\\\"ss\\(1\\)"), std::string::npos);
    EXPECT_NE(sequence.find("/Title [/t (Execute JavaScript)]"), std::string::npos);
    // Line ends are written as the two characters backslash and r, which is why no real newline is
    // found above.
    EXPECT_NE(sequence.find("/* Sign Doc */\\rtry {\\r"), std::string::npos);

    const fs::path folder = qantest::freshFolder("sign");
    makePdf(folder / "doc.pdf", "Signed", 1);
    const fs::path job = folder / "sign.ini";
    // The folder "Sequences" does not exist yet, which the first attempt below depends on.
    const fs::path sequenceFile = folder / "Sequences" / "SignDoc.sequ";
    write(job, {{"AdobeAPISignatureParams", "TargetFileName", (folder / "doc.pdf").string()},
                {"AdobeAPISignatureParams", "APFFilename", "/ids/me.apf"},
                {"AdobeAPISignatureParams", "APFPassword", "secret"},
                {"AdobeAPISignatureParams", "SequenceFile", sequenceFile.string()}});
    ::chmod(job.c_str(), 0600);
    // The sequence's folder is not there: nothing is done.
    EXPECT_EQ(vyxpdfmerge_SignPDFDoc(job.c_str()), kFailed);
    // With the folder in place the next attempt gets further than the first and fails at a later
    // step, the missing identity.
    fs::create_directories(sequenceFile.parent_path());
    // The identity file is not there: the sequence runs and signs nothing.
    EXPECT_EQ(vyxpdfmerge_SignPDFDoc(job.c_str()), kFailed);
    EXPECT_FALSE(fs::exists(sequenceFile));   // the password is left nowhere
    // A job file that others may read is refused: it holds the password.
    ::chmod(job.c_str(), 0644);
    EXPECT_EQ(vyxpdfmerge_SignPDFDoc(job.c_str()), kFailed);
}

TEST(PdfSigning, TheSequenceGivesBackTheScriptThatRunsInIt)
{
    // Every character the two escapings touch comes back as it was.
    const pdfjob::SigningParams p{"p\\a\"s(s)\n1", "/ids/(me).p12", "Room \"4\"", "", "a\\b", "App"};
    const std::string script = pdfjob::signingScript(p);
    // The script goes through the writing and the reading side together, so a character escaped by
    // one and not undone by the other shows up as a difference from the original.
    const std::optional<batch::Sequence> sequence = batch::parseSequence(pdfjob::signingSequence(script));
    ASSERT_TRUE(sequence);
    // Fatal when it fails, because the lines below index the first command.
    ASSERT_EQ(sequence->commands.size(), 1u);
    EXPECT_EQ(sequence->commands[0].handler, "JavaScript");
    EXPECT_EQ(sequence->commands[0].script, script);
    EXPECT_EQ(sequence->inputVariation, 3);
    EXPECT_EQ(sequence->outputVariation, 2);
    EXPECT_FALSE(sequence->addToBaseName);
    // These are an empty text, a dictionary that is never closed, a string that is never closed,
    // and a dictionary that is closed but holds no commands.
    for (const char* broken : {"", "<</Commands [/c <</0 [/c <<>>]>>]", "<</Commands [/t (open>>", "<</X [/q 1]>>"})
        EXPECT_FALSE(batch::parseSequence(broken)) << broken;

    // The script's own catch block reports an error property by property.
    // Texts that are the engine's own are matched by the error's name.
    struct Case {
        const char* script;
        std::vector<std::string> console;
        std::string uncaught;
    } cases[] = {
        {"try { var h = security.getHandler(\"Other\"); h.login(\"x\", \"y\"); } catch (e) {\n"
         "for (var i in e) console.println(i + \": \" + e[i]);\nconsole.println(\"e: \" + e);\n}",
         {"name: TypeError", "message: *", "e: TypeError: *"}, ""},
        {"try { this.nothing(); } catch (e) {\n"
         "for (var i in e) console.println(i + \": \" + e[i]);\nconsole.println(\"e: \" + e);\n}",
         {"name: TypeError", "message: nothing is not a function", "e: TypeError: nothing is not a function"}, ""},
        {"var a = [1, 'two', {k: 3}]; console.println(a[1] + a.length + (1 + 2)); // done", {"two33"}, ""},
        {"this.nothing();", {}, "TypeError: nothing is not a function"},
        {"console.println(\"open);", {}, "SyntaxError: *"},
        {"undefinedName.x;", {}, "ReferenceError: *"},
    };
    // A pattern that ends in "*" matches by its beginning: "SyntaxError: *" accepts whatever
    // message the engine adds. Other patterns must be equal to the text, including the empty one
    // for a script that ends normally.
    auto matches = [](const std::string& text, const std::string& pattern) {
        return pattern.size() > 1 && pattern.back() == '*' ? text.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0
                                                           : text == pattern;
    };
    // The array case prints "two33" because a string comes first: "two" is joined with the length
    // 3 and then with the sum 3 in its parentheses.
    for (const Case& c : cases) {
        // getHandler() gives null here, so the script's h.login() fails inside its try block,
        // which is how the first case gets its TypeError.
        struct Security : batch::Native {
            batch::Value call(const std::string&, std::vector<batch::Value>&) override { return batch::Value::null(); }
        };
        std::vector<std::string> console;
        const std::string uncaught =
            batch::run(c.script, {{"security", batch::Value::of(std::make_shared<Security>())}},
                       batch::Value::of(std::make_shared<batch::Native>()), console);
        // Fatal on a different number of lines, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(console.size(), c.console.size()) << c.script;
        for (std::size_t i = 0; i < console.size(); ++i)
            EXPECT_TRUE(matches(console[i], c.console[i])) << c.script << " | " << console[i];
        EXPECT_TRUE(matches(uncaught, c.uncaught)) << c.script << " | " << uncaught;
    }
}

TEST(PdfSigning, EveryErrorOfAScriptIsOneTheScriptCanCatchAndTheScriptReachesNothingElse)
{
    // An object of the application that fails in every way C++ can.
    struct Failing : batch::Native {
        batch::Value get(const std::string& name) override
        {
            if (name == "broken")
                throw std::runtime_error("the property cannot be read");
            // Other properties read as a default value, so a name that the object does not know is
            // no error in itself.
            return {};
        }
        batch::Value call(const std::string& method, std::vector<batch::Value>& args) override
        {
            if (method == "badAlloc")
                throw std::bad_alloc();
            // The scripts pass one argument, so args.at(5) throws std::out_of_range before
            // anything is converted.
            if (method == "outOfRange")
                return batch::Value::of(static_cast<double>(std::stoul(args.at(5).toString())));
            if (method == "general")
                throw batch::ScriptError("GeneralError", "the identity file is damaged");
            if (method == "echo")
                return args.empty() ? batch::Value{} : args[0];
            // Unknown methods go to the base class, so this object adds failures without changing
            // how the rest behaves.
            return Native::call(method, args);
        }
    };
    // Closes the try that is put before each body. An error the engine turns into a script error
    // is printed as "name: message"; one that escapes ends up in the result of run() instead.
    const std::string catchAll = "} catch (e) { console.println(e.name + ': ' + e.message); }";
    struct Case {
        std::string what, body, printed;   // printed: the start of the caught error's line
    } cases[] = {
        {"index of 20 digits", "var a = [1, 2]; console.println(String(a[12345678901234567890]));", "undefined"},
        {"index of 40 digits", "var a = [1]; a['1234567890123456789012345678901234567890'] = 1; "
                               "console.println(a.length);", "1"},
        {"index past the array", "console.println(String([1, 2][4294967296]));", "undefined"},
        {"bad_alloc of a native", "app.badAlloc();", "Error: "},
        {"std::out_of_range of a native", "app.outOfRange(1);", "Error: "},
        {"a property that throws", "app.broken;", "Error: the property cannot be read"},
        {"the application's own error", "app.general();", "GeneralError: the identity file is damaged"},
        {"deep recursion", "(function f() { f(); })();", "RangeError: "},
        {"a heap without end", "var s = 'x'; for (;;) s = s + s;", "Error: alloc failed"},
        {"a value that reads back", "console.println(app.echo({a: [1, 'b'], get c() { for (;;); }}).a[1]);", "b"},
        {"no file, process or network", "console.println([typeof require, typeof print, typeof Duktape, "
                                         "typeof process, typeof XMLHttpRequest, typeof load].join());",
         "undefined,undefined,undefined,undefined,undefined,undefined"},
    };
    batch::Limits limits;
    // Eight MiB: the string that doubles in the endless heap case reaches this limit after some
    // twenty rounds, and the script must then get an error it can catch.
    limits.heapBytes = 8u << 20;
    // The index 4294967296 is 2^32, which would become 0 if cut to 32 bits and wrongly print 1.
    // The echo case has a getter that never returns, so "b" is printed only if passing the object
    // does not run it.
    for (const Case& c : cases) {
        std::vector<std::string> console;
        const std::string uncaught = batch::run("try { " + c.body + catchAll, {{"app", batch::Value::of(std::make_shared<Failing>())}},
                                                batch::Value::of(std::make_shared<batch::Native>()), console, limits);
        // Nothing may come out of run() uncaught: each failure, also a C++ exception, has to reach
        // the script's own catch.
        EXPECT_EQ(uncaught, "") << c.what;
        ASSERT_EQ(console.size(), 1u) << c.what;
        EXPECT_EQ(console[0].rfind(c.printed, 0), 0u) << c.what << " | " << console[0];
    }

    // A script that never ends is ended at its time limit, caught or not;
    // the next script runs as ever.
    limits.cpuMilliseconds = 200;
    // The second script starts a new loop in its catch block, so catching the error must not buy
    // it more time. The third keeps writing, but to no more than 1000 keys, so it is the time that
    // ends it and not the heap.
    for (const char* endless : {"for (;;) {}", "try { for (;;) {} } catch (e) { for (;;) {} }",
                                "var o = {}; for (var i = 0; ; ++i) o['k' + (i % 1000)] = i;"}) {
        std::vector<std::string> console;
        EXPECT_EQ(batch::run(endless, {}, batch::Value{}, console, limits).rfind("RangeError: ", 0), 0u) << endless;
    }
    // Run with the same limits after three scripts that were cut off, this shows that no used up
    // time or pending error carries over into the next run.
    std::vector<std::string> console;
    EXPECT_EQ(batch::run("console.println('after');", {}, batch::Value{}, console, limits), "");
    EXPECT_EQ(console, std::vector<std::string>{"after"});
}

namespace {

// A signer's identity file: a self-made certificate and its key in a
// PKCS#12 file under that password; the certificate in cert.pem beside it.
fs::path makeIdentity(const fs::path& folder, const std::string& password)
{
    const std::string f = folder.string();
    // The password goes to openssl through a file, so its quotes, parentheses and backslashes
    // never pass through the shell.
    std::ofstream(folder / "password") << password;
    // The commands are joined with &&, so the final word is printed only when both openssl steps
    // succeeded; their error output is kept for the failure message.
    const std::string made = qantest::commandOutput(
        "cd '" + f + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
        "-subj '/CN=Qan Test Signer' 2>&1 && openssl pkcs12 -export -inkey key.pem -in cert.pem -out me.p12 "
        "-passout file:password 2>&1 && echo made");
    EXPECT_NE(made.find("made"), std::string::npos) << made;
    return folder / "me.p12";
}

// openssl's own check of the signature: the signed ranges against the
// certificate it was made with.
std::string opensslVerifies(const fs::path& pdf, const fs::path& folder)
{
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first group is the start of the first range, 0; the next three are its length, the start
    // of the second range and the second length.
    const auto m = qantest::searchPattern(bytes, R"(/ByteRange\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*\])");
    if (m.empty())
        return "no byte ranges";
    const std::size_t a = std::stoul(m[2]), b = std::stoul(m[3]), c = std::stoul(m[4]);
    // The two ranges joined are the content that was signed: everything before the "<" of
    // /Contents and everything after its ">".
    std::ofstream(folder / "signed.bin", std::ios::binary) << bytes.substr(0, a) + bytes.substr(b, c);
    // Leaves out the two brackets. With a = 1000 and b = 33770 this takes 32768 digits from offset
    // 1001.
    std::string hex = bytes.substr(a + 1, b - a - 2);
    std::string der;
    // Two digits make one byte. The zeros that pad the reserved space are decoded as well; they
    // follow the DER structure, whose own length tells openssl where it ends.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        der.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    std::ofstream(folder / "signature.der", std::ios::binary) << der;
    const std::string f = folder.string();
    // The signer's certificate is its own issuer, so it is given as the trusted root. -binary
    // keeps openssl from changing line ends in the content before it compares digests.
    return qantest::commandOutput("cd '" + f + "' && openssl cms -verify -binary -inform DER -in signature.der "
                                  "-content signed.bin -CAfile cert.pem -purpose any -out /dev/null 2>&1");
}

} // namespace

TEST(PdfSigning, TheJobSignsThePdfSoThatPdfsigAndOpensslVerifyIt)
{
    const fs::path folder = qantest::freshFolder("signed");
    // Quote, parentheses and a final backslash: the password has to come through both escapings
    // unchanged, or the identity file does not open.
    const std::string password = "se\"c(r)et\\";
    const fs::path identity = makeIdentity(folder, password);
    makePdf(folder / "doc.pdf", "Signed", 2);
    const fs::path job = folder / "sign.ini";
    const fs::path sequenceFile = folder / "SignDoc.sequ";
    // The old file is removed first so that each job starts empty, and the mode is set again
    // because the new file gets the default one, which may let others read it and be refused.
    auto jobWith = [&](const std::string& pass) {
        fs::remove(job);
        write(job, {{"AdobeAPISignatureParams", "TargetFileName", (folder / "doc.pdf").string()},
                    {"AdobeAPISignatureParams", "APFFilename", identity.string()},
                    {"AdobeAPISignatureParams", "APFPassword", pass},
                    {"AdobeAPISignatureParams", "APFSignLocation", "Room (4)"},
                    {"AdobeAPISignatureParams", "SequenceFile", sequenceFile.string()}});
        ::chmod(job.c_str(), 0600);
    };
    // A wrong password signs nothing, and the job fails.
    jobWith("wrong");
    EXPECT_EQ(vyxpdfmerge_SignPDFDoc(job.c_str()), kFailed);
    // The document must be free of signatures after the failed attempt, not merely reported as
    // failed: pdfsig finds none in it.
    EXPECT_EQ(qantest::commandOutput("pdfsig '" + (folder / "doc.pdf").string() + "' 2>&1").find("Signature #1"),
              std::string::npos);

    jobWith(password);
    EXPECT_EQ(vyxpdfmerge_SignPDFDoc(job.c_str()), 0);
    // The sequence file holds the password in its script, so it must be gone after a successful
    // job too.
    EXPECT_FALSE(fs::exists(sequenceFile));
    const fs::path pdf = folder / "doc.pdf";
    EXPECT_TRUE(checks(pdf));
    EXPECT_EQ(pageCount(pdf), 2);
    EXPECT_NE(pageText(pdf, 2).find("Signed page 2"), std::string::npos);
    const std::string report = qantest::commandOutput("pdfsig '" + pdf.string() + "' 2>&1");
    // Besides validity this asks for "Total document signed", which pdfsig prints when the byte
    // ranges cover the file to its end except for the signature itself.
    for (const char* line : {"Signature #1", "Signer Certificate Common Name: Qan Test Signer",
                             "Signature Type: adbe.pkcs7.detached", "Total document signed",
                             "Signature Validation: Signature is Valid."})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    // A second opinion that does not rest on a PDF library: the ranges are cut out by hand and
    // checked by openssl alone.
    EXPECT_NE(opensslVerifies(pdf, folder).find("Verification successful"), std::string::npos);
    // The signature is invisible, and the absent reason is left out.
    const std::string json = qantest::commandOutput("qpdf --json --json-key=acroform '" + pdf.string() + "'");
    EXPECT_NE(json.find("\"fullname\": \"Signature\""), std::string::npos) << json;
    // The qdf form is uncompressed and evenly laid out, so entries can be found by plain text
    // search, with each number of an array on a line of its own.
    const std::string raw = qantest::commandOutput("qpdf --qdf '" + pdf.string() + "' -");
    EXPECT_NE(raw.find("/Rect [\n    0\n    0\n    0\n    0\n  ]"), std::string::npos);
    // The job sets no reason, and prepare() leaves out an entry whose text is empty instead of
    // writing an empty string.
    EXPECT_EQ(raw.find("/Reason"), std::string::npos);
    EXPECT_NE(raw.find("/Location (Room \\(4\\))"), std::string::npos);

    // Signed again, the field's name is taken: the file is left alone and
    // the first signature stands.
    const auto before = fs::last_write_time(pdf);
    // The job file is unchanged and still right, so the one difference from the successful run is
    // that the document now has a field of that name.
    EXPECT_EQ(vyxpdfmerge_SignPDFDoc(job.c_str()), kFailed);
    // An equal time stamp shows that the file was not even rewritten with the same content.
    EXPECT_EQ(fs::last_write_time(pdf), before);
    EXPECT_NE(qantest::commandOutput("pdfsig '" + pdf.string() + "' 2>&1").find("Signature is Valid."),
              std::string::npos);
}
