// library/cadf/tests/reff_test.cpp — file types of drawings and office
// files, and the reference tree read from the link extraction program's
// control and report files.

#include "library/cadf/tests/designfixture.h"
#include "library/cadf/tests/entryfixture.h"
#include "library/cadf/vyxreff.h"

#include "core/objects/lists/typedlists.h"
#include "platform/profile.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>

using namespace cadftest;

namespace {

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::filesystem::path script(const std::filesystem::path& folder, const std::string& name, const std::string& body)
{
    const auto path = folder / name;
    writeFile(path, bytesOf("#!/bin/sh\n" + body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

} // namespace

TEST(CadFileType, ClassifiesByExtensionFirstWordAndSignature) {
    const auto folder = qantest::freshFolder();
    Bytes cell = designFile(false, {});
    cell[0] = 0x08;
    cell[1] = 0x05;
    writeFile(folder / "plan.dgn", designFile(false, {}));
    writeFile(folder / "parts.cel", cell);
    writeFile(folder / "new.dwg", bytesOf("AC1015 and more"));
    writeFile(folder / "lower.dwg", bytesOf("ac1014xx"));
    writeFile(folder / "newer.dwg", bytesOf("AC1021 and more"));
    writeFile(folder / "short.dwg", bytesOf("AC10"));
    struct Case { const char* name; LONG type; HRESULT result; } cases[] = {
        {"plan.dgn", 1, S_OK},
        {"parts.cel", 2, S_OK},
        {"new.dwg", 8, S_OK},
        {"lower.dwg", 7, S_OK},
        {"newer.dwg", 0, VYXCADF_E_NOTCADFILE},
        {"short.dwg", 0, VYXCADF_E_NOTCADFILE},
        {"missing.XsD", 16, S_OK},   // by name alone
        {"letter.Doc", 10, S_OK},
        {"sheet.xls", 11, S_OK},
        {"slides.PPT", 12, S_OK},
        {"data.xml", 15, S_OK},
        {"missing.dgn", 0, VYXCADF_E_NOTCADFILE},
    };
    for (const Case& c : cases) {
        LONG type = -1;
        EXPECT_EQ(vyxcadf_reffVerifyFileIsCADFile(&type, (folder / c.name).c_str()), c.result) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    LONG type = -1;
    EXPECT_TRUE(FAILED(vyxcadf_reffVerifyFileIsCADFile(&type, "README")));
    EXPECT_EQ(type, 0);

    // The AutoCAD check itself.
    DWORD size = 0;
    EXPECT_EQ(vyxcadf_acadVerifyFile((folder / "new.dwg").c_str(), &type, &size), S_OK);
    EXPECT_EQ(size, 15u);
    EXPECT_EQ(vyxcadf_acadVerifyFile("", &type, nullptr), VYXCADF_E_NOARGUMENT);
    EXPECT_EQ(vyxcadf_acadVerifyFile((folder / "none.dwg").c_str(), &type, nullptr), VYXCADF_E_OPEN);
    EXPECT_EQ(vyxcadf_acadVerifyFile((folder / "short.dwg").c_str(), &type, nullptr), VYXCADF_E_SHORTSIGNATURE);
    EXPECT_EQ(vyxcadf_acadIsAcadFileType(nullptr, "AC1015"), E_FAIL);
    EXPECT_EQ(vyxcadf_acadIsAcadFileType(&type, "AC1018"), S_OK);
    EXPECT_EQ(type, 9);
}

TEST(ReferenceReport, ReadsFilesBesideTheScannedOneAndMarksRepeats) {
    const auto folder = qantest::freshFolder();
    writeFile(folder / "main.dgn", designFile(false, {}));
    writeFile(folder / "ref.dgn", designFile(false, {}));
    writeFile(folder / "schema.xsd", bytesOf("<schema/>"));
    const auto report = folder / "main.Out";
    writeFile(report, bytesOf("[Report]\r\n"
                              "MAIN.DGN\r\n"
                              "/nowhere/dir/ref.dgn\r\n"
                              "other.dgn\n"
                              "   /nowhere/dir/ref.dgn  \r\n"
                              "noextension\r\n"
                              "schema.xsd\r\n"
                              "WORDMLURI_http://example.com/schema\r\n"
                              "x.xsd\r\n"
                              "plain.txt\r\n"));
    Entry scanned(folder / "main.dgn");
    ASSERT_EQ(vyxcadf_externalReadExtractionFile(report.c_str(), scanned.entry.get(), scanned.entry.get()), S_OK);
    const std::string dir = folder.string() + "/";
    struct Expected { const char* name; std::string fullPath; std::string directory; LONG repeat; const char* logical; const char* uri; } expected[] = {
        {"ref.dgn", dir + "ref.dgn", dir, 0, "", ""},
        {"other.dgn", dir + "other.dgn", "", 0, "", ""},
        {"ref.dgn", dir + "ref.dgn", dir, 1, "", ""},
        {"schema.xsd", dir + "schema.xsd", dir, 0, "WORDMLURI", "http://example.com/schema"},
        {"x.xsd", dir + "x.xsd", "", 0, "", ""},
        {"plain.txt", dir + "plain.txt", "", 0, "", ""},
    };
    ASSERT_EQ(scanned.count(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ExternalFileEntry& c = scanned.child(i);
        EXPECT_STREQ(c.fileName, expected[i].name) << i;
        EXPECT_EQ(std::string(c.fullPath), expected[i].fullPath) << i;
        EXPECT_EQ(std::string(c.directory), expected[i].directory) << i;
        EXPECT_EQ(c.repeat, expected[i].repeat) << i;
        EXPECT_STREQ(c.logicalName, expected[i].logical) << i;
        EXPECT_STREQ(c.schemaUri, expected[i].uri) << i;
    }
    EXPECT_EQ(scanned.child(2).firstEntry.get(), &scanned.child(0));
    EXPECT_FALSE(std::filesystem::exists(report));
    // A missing report adds nothing and is no failure.
    EXPECT_EQ(vyxcadf_externalReadExtractionFile(report.c_str(), scanned.entry.get(), scanned.entry.get()), S_OK);
    EXPECT_EQ(scanned.count(), std::size(expected));
}

TEST(ReferenceExtractor, RunsOnTheControlFileAndIsEndedWhenItHangs) {
    const auto folder = qantest::freshFolder();
    writeFile(folder / "main.dgn", designFile(false, {}));
    Entry scanned(folder / "main.dgn");
    scanned.entry->manageWordMlSchemas = 1;
    const auto control = folder / "main.Ctl";
    const auto report = folder / "main.Out";
    ASSERT_EQ(vyxcadf_externalWriteControlFile(control.c_str(), report.c_str(), scanned.entry.get()), S_OK);
    char value[300];
    plat::profileGetString("Control", "ScanFileSpec", "", value, sizeof value, control.c_str());
    EXPECT_EQ(std::string(value), (folder / "main.dgn").string());
    plat::profileGetString("Control", "WordMLSchemaMgmt", "", value, sizeof value, control.c_str());
    EXPECT_STREQ(value, "1");

    // An extractor that reports one file named in its control file.
    const auto writer = script(folder, "writer", "report=$(sed -n 's/^ReportFileSpec=//p' \"$1\" | tr -d '\\r')\n"
                                                 "printf 'sub/found.dgn\\r\\n' > \"$report\"\n");
    ASSERT_EQ(vyxcadf_externalRunExtractor(writer.c_str(), control.c_str(), 10000), S_OK);
    ASSERT_EQ(vyxcadf_externalReadExtractionFile(report.c_str(), scanned.entry.get(), scanned.entry.get()), S_OK);
    ASSERT_EQ(scanned.count(), 1u);
    EXPECT_EQ(std::string(scanned.child(0).fullPath), (folder / "found.dgn").string());

    const auto hanging = script(folder, "hanging", "exec sleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(vyxcadf_externalRunExtractor(hanging.c_str(), control.c_str(), 300), E_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "it ran its 30 s";
    EXPECT_EQ(vyxcadf_externalRunExtractor((folder / "absent").c_str(), control.c_str(), 300),
              static_cast<HRESULT>(plat::ERROR_FILE_NOT_FOUND));
}

// An extractor that does not end in time is asked to close, may still write
// its report then, and is ended when it does not close within the grace period.
TEST(ReferenceExtractor, AHungExtractorIsAskedToCloseBeforeItIsEnded) {
    const auto folder = qantest::freshFolder();
    writeFile(folder / "main.dgn", designFile(false, {}));
    Entry scanned(folder / "main.dgn");
    const auto control = folder / "main.Ctl";
    const auto report = folder / "main.Out";
    ASSERT_EQ(vyxcadf_externalWriteControlFile(control.c_str(), report.c_str(), scanned.entry.get()), S_OK);
    using Clock = std::chrono::steady_clock;

    const auto closing = script(folder, "closing",
        "report=$(sed -n 's/^ReportFileSpec=//p' \"$1\" | tr -d '\\r')\n"
        "trap 'kill $!; printf \"late.dgn\\r\\n\" > \"$report\"; exit 0' TERM\n"
        "sleep 30 & wait\n");
    // Each script is given 3 s, long enough to have set its trap when asked.
    auto started = Clock::now();
    EXPECT_EQ(vyxcadf_externalRunExtractor(closing.c_str(), control.c_str(), 3000, 20000), E_FAIL);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(20)) << "it closed when asked";
    ASSERT_EQ(vyxcadf_externalReadExtractionFile(report.c_str(), scanned.entry.get(), scanned.entry.get()), S_OK);
    ASSERT_EQ(scanned.count(), 1u);
    EXPECT_STREQ(scanned.child(0).fileName, "late.dgn");

    const auto pidFile = folder / "deaf.pid";
    const auto deaf = script(folder, "deaf", "trap '' TERM\necho $$ > \"" + pidFile.string() + "\"\nexec sleep 30\n");
    started = Clock::now();
    EXPECT_EQ(vyxcadf_externalRunExtractor(deaf.c_str(), control.c_str(), 3000, 700), E_FAIL);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(3700)) << "the grace period was given";
    std::ifstream in(pidFile);
    int pid = 0;
    ASSERT_TRUE(in >> pid);
    EXPECT_EQ(kill(pid, 0), -1) << "it was ended";
    EXPECT_EQ(errno, ESRCH);
}

TEST(ReferenceExtractor, ExtractionLeavesNoControlOrReportFileBehind) {
    const auto folder = qantest::freshFolder();
    const auto temp = qantest::freshFolder();
    qantest::ScopedEnvironment tmpdir("TMPDIR", temp.string());
    writeFile(folder / "main.dgn", designFile(false, {}));
    Bytes cell = designFile(false, {});
    cell[1] = 0x05;
    writeFile(folder / "parts.cel", cell);
    struct Case { const char* name; LONG type; } cases[] = {{"main.dgn", 1}, {"parts.cel", 2}, {"missing.dgn", 0}};
    for (const Case& c : cases) {
        Entry e(folder / c.name);
        EXPECT_EQ(vyxcadf_reffExtract(e.entry.get(), 1), S_OK) << c.name;
        EXPECT_EQ(e.entry->fileType, c.type) << c.name;
        EXPECT_EQ(e.count(), 0u) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}
