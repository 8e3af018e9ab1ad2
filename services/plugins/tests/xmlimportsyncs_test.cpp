// services/plugins/tests/xmlimportsyncs_test.cpp — the items of one import
// share the syncs of their commits: a run of many items syncs the library's
// log a few times, not twice an item, and every item is still stored whole
// or not at all. An item that fails takes nothing of the others with it; a
// sync that fails counts the items it was to make durable as not stored; an
// import killed part way leaves whole items only, each one before the last
// stored.

#include "services/plugins/tests/xmllibrary.h"

#include "platform/module.h"
#include "server/repository/holdfast/tests/countedlogsyncs.h"
#include "tests/support/childprocess.h"
#include "tests/support/this_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace xmltest;

namespace {

constexpr const char* kKilledHome = "QAN_XML_KILLED_HOME";
constexpr const char* kKilledInput = "QAN_XML_KILLED_INPUT";
constexpr const char* kKilledLibrary = "xml-import-killed";

VyxXmlImportEntry importEntry()
{
    static const plat::ModuleHandle m = plat::loadModule("QanXMLIn");
    EXPECT_TRUE(m) << plat::moduleErrorText();
    return plat::moduleFunction<VyxXmlImportEntry>(m, "vyxxml_xmlImport");
}

// Assemblies (unique by number) of parts (unique by number).
void configure(XmlLibrary& l)
{
    l.addClass("Assembly", {"Number"});
    l.addClass("Part", {"Number"});
    l.addComponents({{"Assemblies", "Assembly"}, {"Parts", "Part"}});
    l.addDtd("Assembly", {"Parts"});
    l.addUpdate("In", {{"%DcTitle%", "%Title%"},
                       {"%Number%", "%Number%"},
                       {"%Code%", "%Code%"},
                       {"%QuorlSequence%", "%Seq%"}});
    l.addMap("Items", {{"Assembly", "Assembly", "In"}, {"Part", "Part", "In"}});
    XmlLibrary::ImportSettings settings;
    settings.map = "Items";
    l.addImportSettings("Import", settings);
}

std::string partTitle(const std::string& assembly, int part)
{
    return "Part " + assembly + "-" + std::to_string(part);
}

// The file of an assembly of that many parts, part k numbered assembly-k at
// sequence k; the part failing (when given) has the code of the first, which
// a repository that keeps codes unique refuses as it writes the part.
fs::path assemblyFile(const std::string& number, int parts, int failing = 0)
{
    std::string xml = "<Assembly Title='Assembly " + number + "' Number='" + number + "'>";
    for (int k = 1; k <= parts; ++k) {
        const std::string n = number + "-" + std::to_string(k);
        const std::string code = "code " + (k == failing ? number + "-1" : n);
        xml += "<Part Title='" + partTitle(number, k) + "' Number='" + n + "' Code='" + code + "' Seq='" +
               std::to_string(k) + "'/>";
    }
    const fs::path file = qantest::freshFolder("xml-import-syncs") / "in.xml";
    writeText(file, xml + "</Assembly>");
    return file;
}

// The children of the assembly by sequence, each checked whole: its title,
// number and code are the part's of that sequence.
std::map<LONG, DocId> wholeChildren(XmlLibrary& library, const std::string& assembly)
{
    std::map<LONG, DocId> children;
    const auto found = library.titled("Assembly " + assembly);
    EXPECT_EQ(found.size(), 1u) << assembly;
    if (found.size() != 1)
        return children;
    std::vector<xmlplg::ChildLink> links;
    EXPECT_EQ(xmlplg::fetchChildren(links, library.lib(), found[0], {}), S_OK);
    for (const xmlplg::ChildLink& l : links) {
        const std::string n = assembly + "-" + std::to_string(l.sequence);
        EXPECT_EQ(library.value(l.child, "DcTitle"), partTitle(assembly, l.sequence));
        EXPECT_EQ(library.value(l.child, "Number"), n);
        EXPECT_EQ(library.value(l.child, "Code"), "code " + n);
        EXPECT_TRUE(children.emplace(l.sequence, l.child).second) << "sequence " << l.sequence << " linked twice";
    }
    return children;
}

} // namespace

TEST(XmlImportSyncs, ARunOfItemsSharesItsSyncsAndAFailedItemTakesNothingOfTheOthers)
{
    hftest::CountedLogSyncs counted;   // before the library, whose connections go through it
    XmlLibrary library("xml-import-syncs", {}, {"Code"});
    configure(library);
    constexpr int kParts = 150;
    constexpr int kFailing = 70;
    const fs::path file = assemblyFile("S", kParts, kFailing);

    StatusLog status;
    const int syncsBefore = counted.syncs();
    EXPECT_EQ(importEntry()(library.lib(), {}, StatusLog::callback, file.c_str(), "", "Import"), E_FAIL);
    const int syncs = counted.syncs() - syncsBefore;
    EXPECT_TRUE(status.has("1 items could not be stored"));
    // Two commits an item (its add and its link), synced in runs: a few
    // syncs of the log for the whole import.
    EXPECT_LT(syncs, (kParts + 1) / 8) << "syncs of the log for " << kParts + 1 << " items";

    const std::map<LONG, DocId> children = wholeChildren(library, "S");
    EXPECT_EQ(children.size(), static_cast<std::size_t>(kParts - 1));
    for (int k = 1; k <= kParts; ++k)
        EXPECT_EQ(children.count(k), k == kFailing ? 0u : 1u) << "part " << k;
    EXPECT_TRUE(library.titled(partTitle("S", kFailing)).empty());
}

TEST(XmlImportSyncs, ASyncThatFailsCountsEveryItemItWasToMakeDurableAsNotStored)
{
    hftest::CountedLogSyncs counted;
    XmlLibrary library("xml-import-sync-fails");
    configure(library);
    {
        StatusLog status;
        counted.failSyncs(true);
        EXPECT_EQ(importEntry()(library.lib(), {}, StatusLog::callback, assemblyFile("F", 3).c_str(), "", "Import"),
                  E_FAIL);
        counted.failSyncs(false);
        EXPECT_TRUE(status.has("4 items could not be stored"));
    }
    // The failure stays with the run it struck.
    StatusLog status;
    EXPECT_EQ(importEntry()(library.lib(), {}, StatusLog::callback, assemblyFile("G", 2).c_str(), "", "Import"),
              S_OK);
    EXPECT_FALSE(status.has("could not be stored"));
    EXPECT_EQ(wholeChildren(library, "G").size(), 2u);
}

TEST(XmlImportSyncs, AnImportKilledPartWayLeavesWholeItemsOnly)
{
    XmlLibrary library(kKilledLibrary);
    configure(library);
    constexpr int kParts = 600;
    const fs::path file = assemblyFile("K", kParts);
    qantest::Child importer({qantest::thisProgram(), "--gtest_filter=XmlImportSyncs.DISABLED_ImportsUntilKilled",
                             "--gtest_also_run_disabled_tests"},
                            qantest::environmentWith({{kKilledHome, qantest::dataHome().string()},
                                                      {kKilledInput, file.string()}}));
    // Killed while it stores the parts, some way into the run.
    ASSERT_FALSE(importer.waitFor("storing item (1[2-9][0-9])\\n", 300).empty()) << importer.output();
    importer.end(SIGKILL);
    ASSERT_EQ(importer.output().find("import ended"), std::string::npos) << "killed too late";

    // The parts stored are the first ones, each whole; each is linked, but
    // for the last, whose link the kill may have come before.
    const std::map<LONG, DocId> children = wholeChildren(library, "K");
    int stored = 0, unlinked = 0;
    for (int k = 1; k <= kParts; ++k) {
        const auto found = library.titled(partTitle("K", k));
        ASSERT_LE(found.size(), 1u) << "part " << k;
        if (found.empty())
            continue;
        EXPECT_EQ(stored, k - 1) << "part " << k << " stored after a part lost";
        stored = k;
        EXPECT_EQ(library.value(found[0], "Code"), "code K-" + std::to_string(k));
        const bool linked = children.count(k) == 1;
        unlinked += !linked;
        EXPECT_TRUE(linked || unlinked == 1) << "part " << k << " unlinked, beside another";
    }
    EXPECT_GE(stored, 110);
    EXPECT_LT(stored, kParts);
    EXPECT_EQ(children.size() + unlinked, static_cast<std::size_t>(stored));
    EXPECT_TRUE(!unlinked || children.count(stored) == 0) << "the unlinked part is not the last stored";
}

namespace {

// The killed importer's progress: a line for each item it is about to make.
void printProgress(plat::HWND, const char* format, ...)
{
    static int items = 0;
    if (format && std::string(format).rfind("Creating an item", 0) == 0) {
        std::printf("storing item %d\n", ++items);
        std::fflush(stdout);
    }
}

} // namespace

// The importer that AnImportKilledPartWayLeavesWholeItemsOnly kills: the
// library and file of that test, in its data home.
TEST(XmlImportSyncs, DISABLED_ImportsUntilKilled)
{
    const char* home = std::getenv(kKilledHome);
    const char* input = std::getenv(kKilledInput);
    if (!home || !input)
        GTEST_SKIP() << "run by AnImportKilledPartWayLeavesWholeItemsOnly";
    setenv("QAN_HOME", home, 1);
    XmlLibrary library(kKilledLibrary, XmlLibrary::Existing{});
    importEntry()(library.lib(), {}, printProgress, input, "", "Import");
    std::printf("import ended\n");
    std::fflush(stdout);
}
