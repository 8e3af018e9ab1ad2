#include "core/objects/session/userprefs.h"

#include "core/objects/session/docid.h"
#include "core/util/vyxutil.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string prefsFileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Prefs {
    explicit Prefs(LONG libType) : p(std::make_unique<ClientPrefsCfg>())
    {
        EXPECT_EQ(vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(p.get()), libType, vyxDmObjTypeClientPrefsCfg,
                                            const_cast<char*>("alice")),
                  S_OK);
    }
    ~Prefs() { vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(p.get())); }
    ClientPrefsCfg* operator->() { return p.get(); }
    ClientPrefsCfg* get() { return p.get(); }
    std::unique_ptr<ClientPrefsCfg> p;
};

void addDocs(utlVyxList* list, LONG libType, std::vector<std::string> ids)
{
    for (const auto& text : ids) {
        DocId id{};
        ASSERT_EQ(vyxdmobj_DocIdSetIdAndVersion(&id, libType, text.c_str(), "2"), S_OK);
        ASSERT_EQ(vyxdmobj_DocIdListAddObject(list, &id), S_OK);
    }
}

std::vector<std::string> docTexts(const utlVyxList& list)
{
    std::vector<std::string> texts;
    for (DWORD i = 0; i < list.dwNumInList; ++i) {
        char text[300];
        vyxdmobj_DocIdGetIdAndVersion(text, sizeof text, nullptr, 0, &vyxutil_utlVyxListItems<DocId>(list)[i]);
        EXPECT_EQ(vyxutil_utlVyxListItems<DocId>(list)[i].lLibType != 0, true);
        texts.emplace_back(text);
    }
    return texts;
}

std::vector<std::string> printerNames(const utlVyxList& list)
{
    std::vector<std::string> names;
    for (DWORD i = 0; i < list.dwNumInList; ++i)
        names.emplace_back(vyxutil_utlVyxListItems<PartialObject>(list)[i].hdr.achName);
    return names;
}

TEST(UserPreferences, RoundTripForEveryLibraryType)
{
    for (LONG type : {vyxLibTypeVelcorDoc, vyxLibTypeBrixomDS, vyxLibTypeHoldfastMgr}) {
        Prefs prefs(type);
        prefs->dwFlags = kPrefsPathDialogOnView | kPrefsPathDialogOnCheckOut;
        vyxutil_utlSafeStrcpy(prefs->achDefaultClass, "Drawing");
        vyxutil_utlSafeStrcpy(prefs->achCheckOutFolder, "/home/alice/checkout");
        vyxutil_utlSafeStrcpy(prefs->achViewFolder, "/tmp/view");
        vyxutil_utlSafeStrcpy(prefs->achCopyFolder, "/home/alice/copies");
        prefs->dwMailFlags = kPrefsMailShowDialog | (5u << 1) | (2u << 5) | kPrefsMailCompress;
        addDocs(&prefs->recentDocs, type, {"DOC001", "DOC002", "DOC003"});
        addDocs(&prefs->favouriteDocs, type, {"FAV9"});
        addDocs(&prefs->favouriteSearches, type, {"SRCH1", "SRCH2"});
        vyxutil_utlSafeStrcpy(prefs->achDefaultPrinter, "Plotter A0");
        for (const char* name : {"Plotter A0", "Laser 3"}) {
            PartialObject printer{};
            vyxutil_utlSafeStrcpy(printer.hdr.achName, name);
            ASSERT_EQ(vyxdmobj_PartialObjectListAddObject(&prefs->favouritePrinters, &printer), S_OK);
        }

        const fs::path file = qantest::freshFolder(std::to_string(type)) / "alice.ini";
        ASSERT_EQ(vyxuserprefs_writeUserPrefs(prefs.get(), file.c_str()), S_OK);
        const std::string text = prefsFileText(file);
        EXPECT_NE(text.find("[Defaults]\r\nViewEnablePathDialog=1\r\nCopyEnablePathDialog=0\r\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("[Mail]\r\nDisplayDialog=1\r\nSystem=5\r\nAttachmentMethod=2\r\nCompressSet=1\r\n"),
                  std::string::npos);
        EXPECT_NE(text.find("Doc_2_Id=DOC003\r\n"), std::string::npos);

        Prefs back(type);
        ASSERT_EQ(vyxuserprefs_readUserPrefs(back.get(), file.c_str()), S_OK);
        EXPECT_EQ(back->dwFlags, prefs->dwFlags) << type;
        EXPECT_STREQ(back->achDefaultClass, "Drawing");
        EXPECT_STREQ(back->achCheckOutFolder, "/home/alice/checkout");
        EXPECT_STREQ(back->achViewFolder, "/tmp/view");
        EXPECT_STREQ(back->achCopyFolder, "/home/alice/copies");
        EXPECT_EQ(back->dwMailFlags, prefs->dwMailFlags);
        EXPECT_EQ(docTexts(back->recentDocs), (std::vector<std::string>{"DOC001", "DOC002", "DOC003"})) << type;
        EXPECT_EQ(docTexts(back->favouriteDocs), std::vector<std::string>{"FAV9"});
        EXPECT_EQ(docTexts(back->favouriteSearches), (std::vector<std::string>{"SRCH1", "SRCH2"}));
        EXPECT_EQ(vyxutil_utlVyxListItems<DocId>(back->recentDocs)[0].lLibType, type);
        EXPECT_STREQ(back->achDefaultPrinter, "Plotter A0");
        EXPECT_EQ(printerNames(back->favouritePrinters), (std::vector<std::string>{"Plotter A0", "Laser 3"}));
    }
}

TEST(UserPreferences, ReadingKeepsToWhatTheFileHolds)
{
    const fs::path file = qantest::freshFolder() / "prefs.ini";
    std::ofstream(file, std::ios::binary) << "[Mail]\r\nSystem=18\r\nDisplayDialog=3\r\n"
                                          << "[RecentDocuments]\r\nNumberInList=5\r\nDoc_0_Id=A1\r\nDoc_1_Id=A2\r\n"
                                          << "[FavoriteDocuments]\r\nDoc_0_Id=ignored\r\n"
                                          << "[FavoritePrinters]\r\nDefault_Id=\r\nNumberInList=1\r\nPrinter_0_Id="
                                          << std::string(100, 'p') << "\r\n";
    Prefs prefs(vyxLibTypeHoldfastMgr);
    prefs->dwMailFlags = 1u << 12;   // bits outside the mail fields are kept
    addDocs(&prefs->recentDocs, vyxLibTypeHoldfastMgr, {"KEPT"});
    ASSERT_EQ(vyxuserprefs_readUserPrefs(prefs.get(), file.c_str()), S_OK);
    EXPECT_EQ(prefs->dwMailFlags, (1u << 12) | (2u << 1) | kPrefsMailShowDialog) << "only the low four bits of 18";
    EXPECT_EQ(docTexts(prefs->recentDocs), (std::vector<std::string>{"KEPT", "A1", "A2"}));
    EXPECT_EQ(prefs->favouriteDocs.dwNumInList, 0u) << "no NumberInList: nothing";
    EXPECT_STREQ(prefs->achDefaultPrinter, "");
    EXPECT_EQ(printerNames(prefs->favouritePrinters), std::vector<std::string>{std::string(64, 'p')});

    ASSERT_EQ(vyxuserprefs_writeMail(prefs.get(), file.c_str()), S_OK);
    EXPECT_NE(prefsFileText(file).find("System=2\r\n"), std::string::npos);

    // A missing file fails and leaves the record as it was.
    Prefs untouched(vyxLibTypeHoldfastMgr);
    untouched->dwFlags = 7;
    EXPECT_EQ(vyxuserprefs_readUserPrefs(untouched.get(), (file.parent_path() / "none.ini").c_str()), E_FAIL);
    EXPECT_EQ(untouched->dwFlags, 7u);
}

TEST(UserPreferences, AShorterListLeavesOldKeysThatReadersIgnore)
{
    const fs::path file = qantest::freshFolder() / "prefs.ini";
    Prefs three(vyxLibTypeBrixomDS);
    addDocs(&three->recentDocs, vyxLibTypeBrixomDS, {"R1", "R2", "R3"});
    ASSERT_EQ(vyxuserprefs_writeUserPrefs(three.get(), file.c_str()), S_OK);
    Prefs one(vyxLibTypeBrixomDS);
    addDocs(&one->recentDocs, vyxLibTypeBrixomDS, {"N1"});
    ASSERT_EQ(vyxuserprefs_writeUserPrefs(one.get(), file.c_str()), S_OK);

    const std::string text = prefsFileText(file);
    EXPECT_NE(text.find("Doc_1_Id=R2"), std::string::npos);
    EXPECT_NE(text.find("Doc_2_Id=R3"), std::string::npos);
    EXPECT_NE(text.find("Default_Id=\r\n"), std::string::npos);
    Prefs back(vyxLibTypeBrixomDS);
    ASSERT_EQ(vyxuserprefs_readUserPrefs(back.get(), file.c_str()), S_OK);
    EXPECT_EQ(docTexts(back->recentDocs), std::vector<std::string>{"N1"});
}

} // namespace
