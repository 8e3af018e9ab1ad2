// Desktop access: what happens without a desktop, the desktop's start-up, the
// selection filter, the selection of files, validated library lists and the
// recent-documents list.

#include "client/commands/tests/clcmdtest.h"

#include "core/objects/records/records.h"
#include "tests/support/ui_script.h"

using namespace clcmdtest;

TEST(DesktopAccess, WithoutADesktopCallsFailAndRefreshesAreNoOps)
{
    EXPECT_FALSE(vyxdsktpcmd_desktopIsRunning());
    auto lib = libraryRecord(true);
    // The record goes in filled, so the empty name checked next shows that a failing call clears
    // it instead of leaving the old library in place.
    EXPECT_EQ(vyxdsktpcmd_libraryGetClientLib(lib.get(), nullptr, nullptr), E_FAIL);
    EXPECT_EQ(lib->session.hdr.achName[0], '\0') << "the record is cleared";
    // With no desktop there is nothing to refresh, which counts as success even with null
    // arguments, so a caller need not ask first whether the desktop runs.
    EXPECT_EQ(vyxdsktpcmd_refreshDocList(nullptr, 1, nullptr), S_OK);
    EXPECT_EQ(vyxdsktpcmd_refreshFolderList(nullptr, nullptr), S_OK);
    EXPECT_EQ(vyxdsktpcmd_libraryGetLibAndClientCfgFromCache(nullptr, nullptr, kLibrary, "", "", "u", "g"), E_FAIL)
        << "no cache machine";
    EXPECT_EQ(vyxDmCmdCommand(31, {}, nullptr, nullptr, nullptr), E_FAIL) << "no library record to be had";
}

TEST(DesktopAccess, TheDesktopRemembersItsPageForTheNextStart)
{
    const auto page = [] {
        // Zeroed, so that the result is a proper string even if nothing is written to it.
        char value[512] = {};
        vyxcache_clientGetDesktopIniValue(value, sizeof value, "Startup", "DefaultPage");
        return std::string(value);
    };
    ASSERT_EQ(vyxDmCmdStartupDesktop({}, "file:///srv/qan/desktop.htm"), S_OK);
    EXPECT_EQ(page(), "file:///srv/qan/desktop.htm");
    // Without a page the one remembered stays.
    EXPECT_EQ(vyxDmCmdStartupDesktop({}, ""), E_FAIL);
    EXPECT_EQ(vyxDmCmdStartupDesktop({}, nullptr), E_FAIL);
    EXPECT_EQ(page(), "file:///srv/qan/desktop.htm");
    EXPECT_EQ(vyxDmCmdCloseDesktop({}), S_OK);
}

TEST(DesktopAccess, SelectionFilterAndFilesChosenFromTheFileSystem)
{
    // A filter is split at semicolons, commas and blanks, a bare extension gets a leading dot, and
    // the parts are joined with semicolons. "*.dwg" is a pattern already and passes unchanged.
    struct Case {
        const char* given;
        const char* sent;
    } cases[] = {
        {"doc;txt,pdf", ".doc;.txt;.pdf"},
        {"doc pdf", ".doc;.pdf"},
        {"*.dwg", "*.dwg"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clcmd::normaliseExtensionFilter(c.given), c.sent) << c.given;

    DesktopStandIn desktop;
    vyxdmobj_ClientLibCopy(&desktop.library, libraryRecord(true).get());
    desktop.selected.assign({docId("A")});
    DocList chosen;
    auto lib = libraryRecord(false);
    LONG status = 0;
    ASSERT_EQ(vyxdsktpcmd_documentSelectDocuments(&chosen.list, lib.get(), 10, nullptr, "doc;txt,pdf", 0, &status,
                                                  {}, nullptr),
              S_OK);
    EXPECT_EQ(desktop.filters, (std::vector<std::string>{".doc;.txt;.pdf"}));
    EXPECT_EQ(chosen.items(), (std::vector<std::string>{"A"}));
    EXPECT_STREQ(lib->session.hdr.achName, kLibrary);

    // Status 4 marks a selection from the file system. The call still returns S_OK, so a caller
    // must look at the status before using the library record, which loses the name the first
    // selection gave it.
    desktop.selectionStatus = 4;
    ASSERT_EQ(vyxdsktpcmd_documentSelectDocuments(&chosen.list, lib.get(), 10, nullptr, nullptr, 0, &status, {},
                                                  nullptr),
              S_OK);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(lib->session.hdr.achName[0], '\0') << "files from the file system leave the library record cleared";
}

TEST(DesktopAccess, ValidatedLibraryList)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    answerErrors(ui);
    utlVyxList list{};
    EXPECT_EQ(vyxdsktpcmd_libraryGetValidatedList(&list, 2, 1, 0xFFFFFFFF, 1, nullptr), E_FAIL);
    EXPECT_EQ(ui.messageBoxes().size(), 1u) << "message 10127";
    EXPECT_EQ(list.dwNumInList, 0u);
    auto lib = libraryRecord(true);
    vyxdmobj_ClientLibListAddLib(&desktop.libraries, lib.get());
    EXPECT_EQ(vyxdsktpcmd_libraryGetValidatedList(&list, 2, 1, 0xFFFFFFFF, 1, nullptr), S_OK);
    EXPECT_EQ(list.dwNumInList, 1u);
    vyxdmobj_ClientLibListFree(&list);
    vyxdmobj_ClientLibListFree(&desktop.libraries);
}

TEST(DesktopAccess, RecentDocumentsNewestFirstWithoutRepeats)
{
    // A client configuration with the recent list on, at most five entries,
    // assigned to the user's group.
    Object client(vyxDmObjTypeClientCfg, "Recent Client");
    client.as<ClientCfg>()->dwFlags4 = 0x2;
    client.as<ClientCfg>()->lValue2 = 5;
    client.store();
    storeLinks({{vyxDmObjTypeClientCfg, nullptr}}, vyxDmObjTypeGroupCfg, "eng", {partial(21, "Recent Client")});

    auto lib = libraryRecord(true, "recentuser");
    Object prefs(vyxDmObjTypeClientPrefsCfg, "recentuser");
    auto* p = prefs.as<ClientPrefsCfg>();
    // Stored oldest first, which makes C the most recent of the old documents.
    for (const char* item : {"A", "B", "C"}) {
        const DocId id = docId(item);
        vyxdmobj_DocIdListAddObject(&p->recentDocs, &id);
    }
    ASSERT_EQ(vyxcache_clientWriteUserPrefs(prefs.object, kLibrary, kCacheHost, "", 0), S_OK);

    // The lower-case c matches the stored C, so case does not make a document a new one. Three
    // added and the two left over, B and A, make exactly the five entries allowed.
    DocList added({docId("X"), docId("c"), docId("Y")});
    ASSERT_EQ(vyxdsktpcmd_userprefsAddRecentDocuments(&added.list, 0, {}, lib.get()), S_OK);
    // Reading into a fresh object shows what reached the cache, not what prefs still holds in
    // memory.
    Object read(vyxDmObjTypeClientPrefsCfg, "");
    ASSERT_EQ(vyxcache_clientReadUserPrefs(read.object, kLibrary, kCacheHost, "", vyxLibTypeHoldfastMgr, "recentuser",
                                           0),
              S_OK);
    DocList recent;
    vyxdmobj_DocIdListAppend(&recent.list, &read.as<ClientPrefsCfg>()->recentDocs);
    EXPECT_EQ(recent.items(), (std::vector<std::string>{"X", "c", "Y", "B", "A"}))
        << "the new ones, then the old from the last back, C being c already";
}
