// library/extr/tests/extr_program_test.cpp — the program as its caller starts
// it: the control file path on the command line, the control file's keys,
// the debug log, skipped files and the exit code.

#include "library/extr/tests/extrfixture.h"

#include "platform/module.h"
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace extrtest;
using ::testing::ElementsAre;

namespace {

// Checks how the extractor is started and what it leaves behind. The command line tests call
// controlPathFromArguments and readControl directly, with tables of accepted and refused input.
// The program tests write a control file with writeControl, start the built program through
// runExtractor and judge it by exit code, report and debug log. Because the program runs as a
// process of its own, the files named in the control file are its only results besides the exit
// code. With the Windows value 0x80004005 for E_FAIL, the code kept here is 5.
constexpr DWORD kExitFail = E_FAIL & 0xFF;   // what a process exit code keeps of E_FAIL

// Writes the keys in the order given and adds none, so a test leaves out a required key simply by
// not listing it.
void writeControl(const fs::path& control, const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::string text = "[Control]\r\n";
    for (const auto& [key, value] : keys)
        text += key + "=" + value + "\r\n";
    writeText(control, text);
}

// The arguments follow the program's path unchanged, so quotes put into them reach the program as
// characters. Start and wait are checked with EXPECT, which records a failure but still goes on to
// return the exit code.
DWORD runExtractor(const std::vector<std::string>& arguments)
{
    plat::Process program;
    std::vector<std::string> vector{QAN_EXTR_PROGRAM};
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(program.start(vector), 0u);
    EXPECT_TRUE(program.wait(30000));
    return program.exitCode();
}

TEST(ExtrCommandLine, ControlPathIsTrimmedAndUnquoted)
{
    // A path with a blank may arrive as two arguments: the third row's pieces are joined with one
    // blank before the quotes come off, giving /tmp/a b.Ctl. The last row passes a count of 0 and
    // a pointer that may be null, and expects an empty path.
    const struct {
        std::vector<const char*> argv;
        const char* path;
    } cases[] = {
        {{"QanExtr", "\"/tmp/a b.Ctl\""}, "/tmp/a b.Ctl"},
        {{"QanExtr", "  /tmp/c.Ctl \t"}, "/tmp/c.Ctl"},
        {{"QanExtr", "\"/tmp/a", "b.Ctl\""}, "/tmp/a b.Ctl"},
        {{"\"/tmp/only.Ctl\""}, "/tmp/only.Ctl"},   // the whole command line when it has no arguments
        {{"QanExtr", "\"\""}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extr::controlPathFromArguments(static_cast<int>(c.argv.size()), c.argv.data()), c.path) << c.path;
}

TEST(ExtrCommandLine, ControlFileKeys)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path control = folder / "doc.Ctl";
    // Only the first character of WordMLSchemaMgmt counts, and only if it is a digit: 12 gives 1,
    // 7 gives 7, and x or nothing gives 0. Debug is switched on by true or yes in the letter cases
    // shown, but not by 1 or on.
    const struct {
        const char* schemaMgmt;
        const char* debug;
        int expectedSchemaMgmt;
        bool expectedDebug;
    } cases[] = {
        {"1", "TRUE", 1, true}, {"0", "yes", 0, true}, {"12", "Yes", 1, true},
        {"x", "1", 0, false},   {"", "on", 0, false},  {"7", "", 7, false},
    };
    for (const auto& c : cases) {
        writeControl(control, {{"ScanFileSpec", "/d/doc.xml"}, {"ReportFileSpec", "/d/doc.Out"},
                               {"WordMLSchemaMgmt", c.schemaMgmt}, {"Debug", c.debug}});
        // A new object for each row, so that a value from the row before cannot pass for one just
        // read.
        extr::Control read;
        ASSERT_EQ(extr::readControl(control.string().c_str(), &read), S_OK);
        EXPECT_EQ(read.scanFile, "/d/doc.xml");
        EXPECT_EQ(read.reportFile, "/d/doc.Out");
        EXPECT_EQ(read.wordMlSchemaMgmt, c.expectedSchemaMgmt) << c.schemaMgmt;
        EXPECT_EQ(read.debug, c.expectedDebug) << c.debug;
        // No row sets DebugFileSpec, so this is the default log path.
        EXPECT_EQ(read.debugFile, plat::dataHome() + "/QANEXTR.DBG");
    }

    const std::string longPath = "/" + std::string(300, 'p');
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
    } refused[] = {
        {"no document", {{"ReportFileSpec", "/d/doc.Out"}}},
        {"no report", {{"ScanFileSpec", "/d/doc.xml"}}},
        {"a document path too long to be one", {{"ScanFileSpec", longPath}, {"ReportFileSpec", "/d/doc.Out"}}},
    };
    for (const auto& c : refused) {
        writeControl(control, c.keys);
        extr::Control read;
        EXPECT_EQ(extr::readControl(control.string().c_str(), &read), E_FAIL) << c.what;
    }
    extr::Control read;
    EXPECT_EQ(extr::readControl((folder / "missing.Ctl").string().c_str(), &read), E_FAIL);
    EXPECT_EQ(extr::readControl(folder.string().c_str(), &read), E_FAIL);
    EXPECT_EQ(extr::readControl("", &read), E_FAIL);
}

TEST(ExtrProgram, WithoutAControlFileItFails)
{
    const fs::path folder = qantest::freshFolder();
    EXPECT_EQ(runExtractor({"\"" + (folder / "missing.Ctl").string() + "\""}), kExitFail);
    EXPECT_EQ(runExtractor({}), kExitFail);   // its own file is no control file
}

// Project files are passed over before anything is read; the debug log gets
// its start line.
TEST(ExtrProgram, SkippedFilesLeaveTheReportAlone)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path report = folder / "plan.Out";
    const fs::path debugLog = folder / "extr.dbg";
    for (const char* name : {"plan.mpp", "PLAN.MPT"}) {
        const fs::path document = folder / name;
        // The document does hold a link, so a missing report shows that the file was passed over
        // and not that it had nothing to report.
        writeText(document, wordDocument(oleLink("/a/linked.doc")));
        const fs::path control = folder / "plan.Ctl";
        writeControl(control, {{"ScanFileSpec", document.string()}, {"ReportFileSpec", report.string()},
                               {"WordMLSchemaMgmt", "0"}, {"Debug", "yes"}, {"DebugFileSpec", debugLog.string()}});
        EXPECT_EQ(runExtractor({"\"" + control.string() + "\""}), 0u) << name;
        EXPECT_FALSE(fs::exists(report)) << name;
    }
    // One line for each of the two runs: the log is appended to, not started afresh.
    EXPECT_EQ(readText(debugLog), "QanExtr.Exe: starting link extraction process\n"
                                  "QanExtr.Exe: starting link extraction process\n");

    // A file the classification calls a drawing of another kind is passed over too.
    writeText(folder / "drawing.xml", wordDocument(oleLink("/a/linked.doc")));
    EXPECT_EQ(extr::scanFileOfType(controlFor(folder / "drawing.xml", report), extr::kFileTypeSkipped), S_OK);
    EXPECT_FALSE(fs::exists(report));
}

// The whole way through the program: a Word XML document classified by its
// extension, its links in the report.
TEST(ExtrProgram, ReportsTheLinksOfAWordDocument)
{
    const plat::ModuleHandle cadf = plat::loadModule("QanCadF");
    if (!plat::moduleSymbol(cadf, "vyxcadf_reffVerifyFileIsCADFile"))
        GTEST_SKIP() << "QanCadF does not classify files yet";
    const fs::path folder = qantest::freshFolder();
    writeText(folder / "links/a.xls", "x");
    // inner.doc is never created, unlike a.xls, so its link is expected with the EMBED_ prefix.
    writeText(folder / "sub/inc.xml", wordDocument(oleLink((folder / "links/inner.doc").string())));
    const fs::path document = folder / "Main.XML";
    writeText(document, wordDocument(includeField(fieldCodePath("sub\\inc.xml")) +
                                     oleLink((folder / "links/a.xls").string())));
    const fs::path control = folder / "Main.Ctl";
    const fs::path report = folder / "Main.Out";
    writeControl(control, {{"ScanFileSpec", document.string()}, {"ReportFileSpec", report.string()},
                           {"WordMLSchemaMgmt", "1"}});
    EXPECT_EQ(runExtractor({"\"" + control.string() + "\""}), 0u);
    // The document's own references come first, in text order; those found inside the included
    // file follow, although the include stands before the a.xls link.
    EXPECT_THAT(reportLines(report), ElementsAre((folder / "sub/inc.xml").string(), (folder / "links/a.xls").string(),
                                                 "EMBED_" + (folder / "links/inner.doc").string()));
}

} // namespace
