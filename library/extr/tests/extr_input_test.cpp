// library/extr/tests/extr_input_test.cpp — the extraction file read into the
// reference list, and input that is damaged or odd: malformed XML, files that
// are not plain files, and a seeded mutation loop over the readers
// (QAN_FUZZ_ITERATIONS runs it longer).

#include "library/extr/tests/extrfixture.h"
#include "library/extr/tests/fuzz/extr_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <random>

using namespace extrtest;
using ::testing::ElementsAre;

namespace {

// Feeds extraction files and documents, well formed and damaged, to the link readers and checks
// the reports they leave. mergedReport writes its text to a file, merges that file into a new
// reference list and returns the lines of the report appended from it; the table test and the
// mutation loop both go through it. It removes the old report first, because appending would
// otherwise carry lines over from the call before. The document tests call scanFileOfType instead
// and expect S_OK even from damaged input, so what was found shows only in the report.
std::vector<std::string> mergedReport(const fs::path& folder, const std::string& extraction)
{
    const fs::path file = folder / "extraction.tmp";
    const fs::path report = folder / "merged.Out";
    fs::remove(report);
    writeText(file, extraction);
    extr::ReferenceList references(folder.string() + "/");
    references.mergeExtractionFile(file.string().c_str());
    EXPECT_EQ(extr::appendReport(report.string().c_str(), references.entries()), S_OK);
    return reportLines(report);
}

TEST(ExtrExtractionFile, LinesBecomeMergedReferences)
{
    const fs::path folder = qantest::freshFolder();
    writeText(folder / "schemas/x.xsd", "x");
    writeText(folder / "rel.doc", "x");
    const std::string xsd = (folder / "schemas/x.xsd").string();
    const std::string longPath = "/" + std::string(300, 'p') + ".doc";
    // User data right after its file path is kept whole, as in WORDMLURI_urn:x|Alias; after a name
    // line the part from the bar on is gone, so WORDMLURI_urn:q|B is reported as WORDMLURI_urn:q.
    // An EMBED_ name whose file exists becomes the plain path, while gone.doc, which does not
    // exist, keeps the prefix.
    const struct {
        const char* what;
        std::string lines;
        std::vector<std::string> report;
    } cases[] = {
        {"a schema with its user data",
         "{Xref_Name}EMBED_" + xsd + "\n{Xref_FilePath}" + xsd + "\n{Xref_UserData}WORDMLURI_urn:x|Alias\n",
         {xsd, "WORDMLURI_urn:x|Alias"}},
        {"keys ignoring case, blanks and CR trimmed, images counted",
         "  {xref_filepath}/a/one.doc \r\n{IMAGE_FILEPATH}/a/two.tif\n", {"/a/one.doc", "/a/two.tif"}},
        {"user data not after its file path goes to the last reference",
         "{Xref_FilePath}/a/one.doc\n{Xref_Name}/a/two.doc\n{Xref_UserData}WORDMLURI_urn:q|B\n",
         {"/a/one.doc", "/a/two.doc", "WORDMLURI_urn:q"}},
        {"other lines skipped", "{Other}/a/x.doc\nXref_Name}/a/y.doc\n{Xref_Name/a/z.doc\n\n", {}},
        {"a relative link judged from the document's folder",
         "{Xref_Name}EMBED_rel.doc\n{Xref_FilePath}rel.doc\n{Xref_Name}EMBED_gone.doc\n{Xref_FilePath}gone.doc\n",
         {(folder / "rel.doc").string(), "EMBED_gone.doc"}},
        {"an over-long line is cut, and its rest starts no line of its own",
         "{Xref_FilePath}/a/" + std::string(3000, 'x') + "{Xref_FilePath}/etc/passwd\n{Xref_FilePath}/a/ok.doc\n",
         {"/a/ok.doc"}},
        {"a path longer than a report line takes is left out", "{Xref_FilePath}" + longPath + "\n", {}},
        {"a zero byte ends the line's text", std::string("{Xref_FilePath}/a/z.doc\0/b/hidden\n", 34), {"/a/z.doc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergedReport(folder, c.lines), c.report) << c.what;
}

TEST(ExtrExtractionFile, ReportIsAppendedTo)
{
    const fs::path folder = qantest::freshFolder();
    writeText(folder / "merged.Out", "");
    const fs::path report = folder / "kept.Out";
    writeText(report, "/earlier/line.doc\r\n");
    extr::ReferenceList references(folder.string() + "/");
    // The bar splits the entry: the path and the user data come out as two report lines.
    references.merge("/a/new.doc|user data");
    ASSERT_EQ(extr::appendReport(report.string().c_str(), references.entries()), S_OK);
    EXPECT_THAT(reportLines(report), ElementsAre("/earlier/line.doc", "/a/new.doc", "user data"));
    // Appending does not create the report's folder, so a missing one gives E_FAIL.
    EXPECT_EQ(extr::appendReport((folder / "no/such/folder/r.Out").string().c_str(), references.entries()), E_FAIL);
}

// Damaged and odd documents end the scan with what was found before the
// damage, quickly and without a fault.
TEST(ExtrMalformed, DamagedAndOddDocumentsFailCleanly)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path fifo = folder / "pipe.xml";
    // Opening a pipe for reading blocks until a writer opens it, and nothing here ever does, so a
    // reader that treated it as a plain file would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder / "folder.xml");
    writeText(folder / "links/ok.doc", "x");
    // The target exists, so a scan that reaches this link reports the plain path and not an EMBED_
    // line.
    const std::string ok = oleLink((folder / "links/ok.doc").string());
    std::string nested;
    for (int i = 0; i < 20000; ++i)
        nested += "<w:p>";
    // Each entity after the first repeats the one before it ten times: a is 10 characters, b 100,
    // and so on up to h with 100 million. The text asks for h four times and the attribute once
    // more, so full expansion would come to 500 million characters.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                               "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]><l><w:instrText>&h;&h;&h;&h;</w:instrText>"
                               "<o:OLEObject Moniker=\"&h;\"/></l>";
    const struct {
        const char* what;
        std::string document;   // written to damaged.xml unless empty
        fs::path scanned;
        bool linkAfterDamage = false;   // the link after an odd include is still found
    } cases[] = {
        {"empty file", " ", {}},
        {"cut inside a tag", wordDocument(ok).substr(0, 300), {}},
        {"binary bytes", std::string("\x00\xff\xfe<\x01\x02<o:OLEObject", 17), {}},
        {"invalid UTF-8 in a value", wordDocument(oleLink("\xc3\x28\xff.doc")), {}},
        {"deeper than the reader goes", wordDocument(ok + nested), {}},
        {"entities that multiply", laughs, {}},
        {"an unclosed field path and more field ends than begins",
         wordDocument("<w:p><w:r><w:fldChar w:fldCharType=\"end\"/><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                      "<w:r><w:instrText> INCLUDETEXT \"unclosed.xml </w:instrText></w:r></w:p>" + ok), {}},
        {"an include that names a pipe", wordDocument(includeField(fifo.string()) + ok), {}, true},
        {"an include that names a folder", wordDocument(includeField((folder / "folder.xml").string()) + ok), {}, true},
        {"a pipe as the document", "", fifo},
        {"a folder as the document", "", folder / "folder.xml"},
        {"a missing document", "", folder / "missing.xml"},
    };
    for (const auto& c : cases) {
        fs::path document = c.scanned;
        // An empty scanned path marks a row that brings its own text, which overwrites
        // damaged.xml. The pipe, the folder and the missing document are scanned where they are,
        // since writing text there would defeat the case.
        if (document.empty()) {
            document = folder / "damaged.xml";
            writeText(document, c.document);
        }
        const fs::path report = folder / "damaged.Out";
        fs::remove(report);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(extr::scanFileOfType(controlFor(document, report), extr::kFileTypeWordXml), S_OK) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        // In these rows the good link stands after the odd include, so finding it proves that the
        // scan went on past the include.
        if (c.linkAfterDamage) {
            EXPECT_THAT(reportLines(report), ::testing::Contains((folder / "links/ok.doc").string())) << c.what;
        }
    }
}

// Seeded mutations of a Word XML document and of an extraction file.
TEST(ExtrMalformed, MutatedInputsAreReadWithoutFault)
{
    const char* setting = std::getenv("QAN_FUZZ_ITERATIONS");
    // Without the variable there are 150 rounds; text that is not a number makes atoi return 0,
    // which is raised to 1 so that the loop still runs.
    const int iterations = setting ? std::max(1, std::atoi(setting)) : 150;
    const fs::path folder = qantest::freshFolder();
    writeText(folder / "sub/inc.xml", wordDocument(oleLink("/a/inner.doc")));
    const std::string word = wordDocument(includeField(fieldCodePath("sub\\inc.xml")) + oleLink("/a/one.doc") +
                                              includeField("deep.xml", 2) + "<xs:include schemaLocation=\"b.xsd\"/>",
                                          " xmlns:ns0=\"urn:x\"");
    const std::string extraction = "{Xref_Name}EMBED_/a/x.xsd\n{Xref_FilePath}/a/x.xsd\n"
                                   "{Xref_UserData}WORDMLURI_urn:x|Alias\n{Image_FilePath}/a/i.tif\n";
    // The fixed seed gives the same sequence on each run, so the round number printed on a failure
    // is enough to find its input again. The lambda holds the generator by reference; a copy would
    // repeat the same edits each round.
    std::mt19937 random(20261217);
    const auto mutate = [&](std::string text) {
        const int edits = 1 + static_cast<int>(random() % 8);
        // Stops once the text is empty, since the position below is taken modulo its size.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = static_cast<char>(random()); break;
            // Picks one of 11 characters, indexes 0 to 10; the last is the zero byte written out
            // in the literal, not its terminator.
            case 1: text.insert(at, 1, "<>\"&;{}|\\\n\0"[random() % 11]); break;
            case 2: text.erase(at, 1 + random() % 16); break;
            default: text.resize(at); break;
            }
        }
        return text;
    };
    for (int i = 0; i < iterations; ++i) {
        const fs::path document = folder / "mutated.xml";
        writeText(document, mutate(word));
        const fs::path report = folder / "mutated.Out";
        fs::remove(report);
        // Odd rounds read the text as Word XML and even ones as plain XML, so both readers get
        // their share of the mutations.
        ASSERT_EQ(extr::scanFileOfType(controlFor(document, report), i % 2 ? extr::kFileTypeWordXml : extr::kFileTypeXml),
                  S_OK) << i;
        mergedReport(folder, mutate(extraction));
    }
}

// The libFuzzer program's seeds and finds, each through the reader its first
// byte picks.
TEST(ExtrMalformed, EverySeedIsReadWithoutFault)
{
    int seeds = 0;
    for (const auto& entry : fs::directory_iterator(QAN_EXTR_SEEDS)) {
        const std::string bytes = readText(entry.path());
        // Asks for a fresh folder for each seed, so that files left by one do not affect how the
        // next is read.
        extrfuzz::readInput(qantest::freshFolder(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    // Keeps a seed folder that is empty or nearly so from passing as a success.
    EXPECT_GE(seeds, 5);
}

} // namespace
