// Command utilities: batches cut from a document list, the last folder of
// each command in the desktop INI file, result texts, support files.

#include "client/commands/tests/clcmdtest.h"

#include "core/objects/lists/typedlists.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <filesystem>
#include <fstream>

using namespace clcmdtest;

// Walks one master list of 120 documents with a caller-owned position. A call copies the next
// batch into a list and moves the position past it, so the caller repeats until the position
// reaches 120. With a size of 50 the batches start at D1, D51 and D101 and hold 50, 50 and 20. The
// second case shows that size 0 gives the same cut as 50; the third, that a null position puts the
// whole list into one batch whatever the size.
TEST(Batches, CutFromTheMasterList)
{
    DocList master(docs(120));
    struct Case {
        DWORD size;
        bool counter;
        std::vector<DWORD> lengths;
    } cases[] = {
        {50, true, {50, 50, 20}},
        {0, true, {50, 50, 20}},
        {50, false, {120}},
    };
    for (const Case& c : cases) {
        DWORD position = 0;
        std::vector<DWORD> lengths;
        std::vector<std::string> firsts;
        // The bound of 5 ends the loop even if the position stops advancing; the surplus lengths
        // then fail the comparison instead of hanging the test. Three passes are the longest
        // expected run.
        while (lengths.size() < 5) {
            DocList batch;
            ASSERT_EQ(vyxutilcmd_multidocBuildProcessList(&batch.list, c.counter ? &position : nullptr, c.size,
                                                          &master.list),
                      S_OK);
            lengths.push_back(batch.list.dwNumInList);
            firsts.push_back(batch.items().front());
            // Without a counter there is no position to continue from, so one pass is the whole
            // case.
            if (!c.counter || position >= 120)
                break;
        }
        EXPECT_EQ(lengths, c.lengths) << c.size;
        if (c.counter) {
            EXPECT_EQ(position, 120u);
            EXPECT_EQ(firsts, (std::vector<std::string>{"D1", "D51", "D101"}));
        }
    }
    // An empty master list is a failure, not a successful batch of zero documents.
    DocList empty, batch;
    EXPECT_EQ(vyxutilcmd_multidocBuildProcessList(&batch.list, nullptr, 50, &empty.list), E_FAIL);
}

// The last argument picks the direction: 0 stores the caller's folder under the key of the
// command, 1 reads the stored folder back into the buffer. Commands that share a key see each
// other's folder.
TEST(LastFolders, OneKeyPerCommandAndNoneForTheOthers)
{
    char folder[261] = "/work/checkouts";
    ASSERT_EQ(vyxutilcmd_inifileGetLastDirectoryByCmdId(folder, 12, 0), S_OK);
    // Zeroed first, so the text compared below can have come from the call alone.
    char read[261] = {};
    ASSERT_EQ(vyxutilcmd_inifileGetLastDirectoryByCmdId(read, 11, 1), S_OK);
    EXPECT_STREQ(read, "/work/checkouts") << "11 and 12 share LastCheckoutDirectory";
    char copy[261] = "/work/copies";
    ASSERT_EQ(vyxutilcmd_inifileGetLastDirectoryByCmdId(copy, 14, 0), S_OK);
    char value[261] = {};
    // Read past the command function, straight from the Preferences section, so the key name
    // itself is pinned and not just a matching store and read.
    vyxcache_clientGetDesktopIniValue(value, sizeof value, "Preferences", "LastCopyDirectory");
    EXPECT_STREQ(value, "/work/copies");
    char xml[261] = "/work/xml";
    EXPECT_EQ(vyxutilcmd_inifileGetLastDirectoryByCmdId(xml, 68, 0), E_FAIL) << "XML import has no key";
}

// The text comes from the status word kept in the document record. A fresh document reads as
// completed; a word with the high bit set, which marks a failed HRESULT, must give some other,
// non-empty text. The exact failure wording is left open.
TEST(ResultTexts, SuccessAndFailureOfADocument)
{
    DocId doc = docId("D1");
    char text[200] = {};
    ASSERT_EQ(vyxutilcmd_cmdGetReturnStatusStringForDocId(text, sizeof text, &doc), S_OK);
    EXPECT_STREQ(text, "Completed");
    clcmd::setWordAt(&doc, clcmd::kDocStatus, 0x80071234);
    ASSERT_EQ(vyxutilcmd_cmdGetReturnStatusStringForDocId(text, sizeof text, &doc), S_OK);
    EXPECT_NE(std::string(text), "Completed");
    EXPECT_FALSE(std::string(text).empty());
    EXPECT_EQ(vyxutilcmd_cmdGetReturnStatusStringForDocId(nullptr, 10, &doc), E_FAIL);
}

// The list is both input and output: it goes in with plain file names, and the call replaces an
// entry in place with the full path it settled on. The login must come before the activation, and
// both before the fetch, because absent.cfg makes the call turn to the library.
TEST(SupportFiles, FoundWhereTheyLieAndTheMissingAskedOfTheLibrary)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    auto lib = holdfastLibrary("support_files");
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kAdminPassword, 0);
    clcmd::CommandRecord login(vyxLibTypeHoldfastMgr, 23);
    clcmd::setWordAt(login.get(), clcmd::kCmdData1, 6);
    ASSERT_EQ(vyxlogincmd_cmdLogin(login.get(), {}, lib.get()), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib.get(), 0, {}), S_OK);

    const std::filesystem::path home = plat::dataHome();
    const std::filesystem::path server = home / "daveruva" / "support", client = home / "zevozizi" / "support";
    std::filesystem::create_directories(server);
    std::filesystem::create_directories(client);
    // both.cfg lies in the two folders and local.cfg in the client folder alone, so the paths
    // returned show the search order: server folder first, then client.
    std::ofstream(server / "both.cfg") << "server";
    std::ofstream(client / "both.cfg") << "client";
    std::ofstream(client / "local.cfg") << "client";
    // Clears what an earlier run may have left; a file here would be found and the library not
    // asked.
    std::filesystem::remove(server / "absent.cfg");

    const std::vector<std::string> asked{"both.cfg", "local.cfg", "absent.cfg", "../outside.cfg"};
    utlVyxList names{};
    ASSERT_EQ(vyxutil_utlVyxListCreate(&names, static_cast<DWORD>(asked.size()), clcmd::kPathSize), S_OK);
    names.dwNumInList = static_cast<DWORD>(asked.size());
    // The array is one block of rows of kPathSize bytes. The same row size has to be given to
    // create, to this cast and to free, or entries[1] would point into the middle of another row.
    auto* entries = static_cast<char(*)[clcmd::kPathSize]>(names.pArray.get());
    for (std::size_t i = 0; i < asked.size(); ++i)
        vyxutil_utlSafeStrcpy(entries[i], clcmd::kPathSize, asked[i].c_str());

    // The library has no such file either: the fetch gives nothing, and the
    // entry names where it would have been placed.
    EXPECT_EQ(vyxutilcmd_cmdGetSupportFiles(&names, 0, {}, lib.get()), S_OK);
    EXPECT_EQ(std::string(entries[0]), (server / "both.cfg").string());
    EXPECT_EQ(std::string(entries[1]), (client / "local.cfg").string());
    EXPECT_EQ(std::string(entries[2]), (client / "absent.cfg").string());
    EXPECT_EQ(std::string(entries[3]), "../outside.cfg") << "not a plain file name: left alone";
    EXPECT_TRUE(ui.windows().empty()) << "the fetch shows nothing";
    EXPECT_EQ(vyxutilcmd_cmdGetSupportFiles(nullptr, 0, {}, lib.get()), E_FAIL);
    vyxutil_utlVyxListFree(&names, nullptr, clcmd::kPathSize);
    vyxdmobj_ClientLibFree(lib.get());
}

// A drawing's backup and lock files go with it; other names stay, in a folder
// whose listing is kept (unchanged for a while) as in one just changed.
TEST(CadSideFiles, TheFilesOfTheDrawingGoAndOthersStay)
{
    namespace fs = std::filesystem;
    // The side file is named by replacing the drawing's extension: plan.dwg has plan.BAK, not
    // plan.dwg.BAK, and other.BAK belongs to another drawing. The second case needs a file system
    // that tells plan.bak from plan.BAK. The expected lists are in byte order, capitals before
    // small letters, to match the sort below.
    const struct {
        std::vector<std::string> present;
        std::vector<std::string> left;
    } cases[] = {
        {{"plan.dwg", "plan.BAK", "plan.DWK"}, {"plan.dwg"}},
        {{"plan.dwg", "plan.bak", "plan.Dwk"}, {"plan.Dwk", "plan.bak", "plan.dwg"}},   // only the names asked go
        {{"plan.dwg", "plan.dwg.BAK", "other.BAK"}, {"other.BAK", "plan.dwg", "plan.dwg.BAK"}},
    };
    for (const bool settled : {true, false}) {
        for (const auto& c : cases) {
            const fs::path dir = qantest::freshFolder("cad-side");
            for (const std::string& name : c.present)
                std::ofstream(dir / name) << "x";
            // Has to follow the creation of the files, since adding a file renews the folder's
            // time and would make it look just changed again.
            if (settled)   // an unchanged folder: its listing is kept, and a file made after it still found
                fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::minutes(1));
            const std::string drawing = (dir / "plan.dwg").string();
            EXPECT_EQ(vyxutilcmd_fileCADFileCleanup(drawing.c_str()), S_OK);
            // Added after the first cleanup has seen the folder. If the second cleanup worked from
            // an outdated listing, plan.BAK would remain and the comparison would fail.
            std::ofstream(dir / "plan.BAK") << "made after";
            EXPECT_EQ(vyxutilcmd_fileCADFileCleanup(drawing.c_str()), S_OK);
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(dir))
                left.push_back(entry.path().filename().string());
            // The directory iterator gives entries in no fixed order.
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, c.left) << c.present[1] << (settled ? ", settled" : "");
        }
    }
    // No drawing means nothing to clean up, which counts as success, unlike the null arguments
    // refused with E_FAIL elsewhere in these tests.
    EXPECT_EQ(vyxutilcmd_fileCADFileCleanup(nullptr), S_OK);
    EXPECT_EQ(vyxutilcmd_fileCADFileCleanup(""), S_OK);
}
