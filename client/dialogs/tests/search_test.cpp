// client/dialogs/tests/search_test.cpp — the search dialog through
// vyxclientdlg_cmdSearchProcess (what it writes into the search record, the
// remembered values in QanSearchData.Ini, the preview), its content and
// library criteria pages, and the power search.

#include "client/dialogs/clientdlg.h"
#include "client/dialogs/powersearch.h"
#include "client/dialogs/searchdlg.h"
#include "client/dialogs/tests/dlgtest.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/fileini.h"
#include "platform/winuser.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace cldlg;
using namespace dlgtest;

// A search record, freed with its lists.
struct SearchRecord {
    // Owned by this struct, which frees it in its destructor. Pass the struct by reference, as
    // runSearch does: a copy would hold the same pointer and free the record a second time.
    DmObj* object = nullptr;
    explicit SearchRecord(LONG libType)
    {
        vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypeVyxSearch, nullptr);
    }
    ~SearchRecord()
    {
        // The two criteria lists are reached through the record, so they are freed before it.
        vyxdmobj_VyxQueryCriteriaListFree(&get()->criteria);
        vyxdmobj_VyxQueryCriteriaListFree(&get()->contents);
        vyxdmobj_ObjectAllocFree(&object);
    }
    VyxSearch* get() { return reinterpret_cast<VyxSearch*>(object); }
    std::vector<VyxCriteria> criteria() { return criteriaOf(get()->criteria); }
    std::string viewName() { return textAt(object, kVyxSearchViewName); }
};

// What the criteria list says: "Title like pump; Number = 42".
std::string describe(const std::vector<VyxCriteria>& rows)
{
    std::string out;
    for (const VyxCriteria& c : rows) {
        // Separator, operator and link are plain text around the values. A row without an operator
        // therefore shows two spaces, as in "TITLE  valve", and a row without a link ends with its
        // value.
        if (!out.empty())
            out += "; ";
        out += std::string(c.achPropertyName) + " " + c.achSearchOp + " " + c.achValue;
        if (c.achLogical1[0])
            out += std::string(" ") + c.achLogical1;
    }
    return out;
}

// A library whose cache holds the client configuration, three views and
// search configurations.
struct SearchLibrary {
    Library lib;
    SearchLibrary(const char* name, LONG libType, const char* defaultConfig = "Drawings") : lib(name, libType)
    {
        // The last two arguments choose the default view and the default configuration. View A and
        // View B share the display text "Standard" on purpose: a test checks which of them is
        // taken when that text is chosen.
        writeSearchClient(lib, {{"View A", "Standard"}, {"View B", "Standard"}, {"View C", "Compact"}},
                          {"Other", defaultConfig}, "View C", defaultConfig);
    }
    ClientLib* get() { return lib.get(); }
};

// A search configuration with fields.
struct SearchConfig {
    Record record;
    // The next free slot in aFields, and so also the number of fields added. field() does not
    // compare it with the array's size; a test may add at most kSearchFieldCount.
    int count = 0;
    SearchConfig(const char* name, LONG libType) : record(vyxDmObjTypeSearchCfg, name, libType) {}
    SearchCfg& cfg() { return *record.as<SearchCfg>(); }
    SearchConfig& field(LONG kind, const char* name, int op, DWORD flags = 0, LONG subtype = 0)
    {
        // The name serves as property and as label. The operator code is shifted past the two
        // lowest flag bits: code 7 becomes 28, and flags such as kFieldMultiValue are added to it.
        PropertyEntry def = fieldDef(kind, name, name, flags | (static_cast<DWORD>(op) << 2));
        setDefNumber(def, kPropertyValue, subtype);
        cfg().aFields[count++] = def;
        return *this;
    }
};

// Belongs to dwDisplayFlags, whereas the next three are bits of dwLibraryFlags. That is why this
// one and kCaseMayChange can both be bit 4, 0x10, without a clash.
constexpr DWORD kRememberWithoutAsking = 1u << 4;
constexpr DWORD kListMayChange = 1u << 1;
constexpr DWORD kAllMayChange = 1u << 2;
constexpr DWORD kCaseMayChange = 1u << 4;

// Runs the search dialog with a responder; its result.
LONG runSearch(SearchLibrary& lib, SearchRecord& search, std::function<void(plat::DialogDriver&, SearchDlg&)> look)
{
    // Must live until the dialog has returned, since its answers are used while the call at the
    // end is still running.
    qantest::UiScript ui;
    // Message boxes on the way, such as the one for an empty search, are answered with OK so that
    // they do not stop the run.
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kSearchTemplate, [&](plat::DialogDriver& d) {
        SearchDlg* dlg = d.as<SearchDlg>();
        ASSERT_NE(dlg, nullptr);
        look(d, *dlg);
        // The test's own part may already have ended the dialog with Search. If not, Cancel ends
        // it here, because the entry point returns only when the dialog is over. Whether the
        // window still exists is asked first.
        if (d.window().exists() && !dlg->isEnded())
            d.press(kSearchCancel);
    });
    return vyxclientdlg_cmdSearchProcess(search.get(), nullptr, lib.get(), plat::HWND{});
}

// Reads one section through Python's configparser, so the file's format is judged by a second
// reader and not by the code that wrote it. The script copies the pairs into a text file, one to a
// line with a tab between key and value.
std::map<std::string, std::string> readWithConfigParser(const fs::path& ini, const std::string& section)
{
    const fs::path out = qantest::freshFolder() / "parsed.txt";
    const fs::path script = qantest::freshFolder() / "parse.py";
    // Interpolation is off so that a percent sign in a search value stays as it is, and
    // optionxform is replaced because configparser otherwise turns keys to lower case. The stream
    // is a temporary and is closed before the script is started.
    std::ofstream(script) << "import configparser, sys\n"
                             "p = configparser.ConfigParser(interpolation=None)\n"
                             "p.optionxform = str\n"
                             "p.read(sys.argv[1])\n"
                             "with open(sys.argv[3], 'w') as f:\n"
                             "    for k, v in p[sys.argv[2]].items():\n"
                             "        f.write(k + '\\t' + v + '\\n')\n";
    // The arguments stand in single quotes for the shell, so spaces in paths and section names are
    // fine but a single quote is not.
    const std::string command =
        "python3 '" + script.string() + "' '" + ini.string() + "' '" + section + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, std::string> values;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first tab: a tab inside a value survives, one inside a key would not.
        const std::size_t tab = line.find('\t');
        values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

fs::path searchDataIni()
{
    // Room for a path of 260 characters and its terminating zero.
    char path[261] = {};
    vyxutil_fileGetIniFilePath(path, kSearchDataIni, 0);
    return path;
}

// ---- the search dialog ------------------------------------------------------------------------------------

TEST(SearchDialog, FillsTheSearchRecordAndRemembersTheValues)
{
    SearchLibrary lib("SearchDlgLib", vyxLibTypeHoldfastMgr);
    SearchConfig drawings("Drawings", vyxLibTypeHoldfastMgr);
    // The six fields cover the cases checked below: a value with an operator, a number, several
    // values, a value without an operator (Author), an operator without a value (Owner) and
    // neither (Status).
    drawings.field(kFieldText, "Title", 7)
        .field(kFieldText, "Number", 1, 0, kSubtypeDigits)
        .field(kFieldText, "Tags", 1, kFieldMultiValue)
        .field(kFieldText, "Author", 0)
        .field(kFieldText, "Owner", 5)
        .field(kFieldText, "Status", 0);
    drawings.cfg().lColumns = 2;
    // Remembering without asking makes the dialog write the values to the INI file on Search with
    // no question in between.
    drawings.cfg().dwDisplayFlags = 0x1 | 0x2 | 0x8 | kRememberWithoutAsking;
    drawings.cfg().dwLibraryFlags = kListMayChange | kAllMayChange | kCaseMayChange;
    std::strcpy(drawings.cfg().library.aachItemTypes[0], "EngineeringDrawings1");
    lib.lib.write(drawings.record.object);
    // A second configuration with one field, which the end of the test switches to.
    SearchConfig other("Other", vyxLibTypeHoldfastMgr);
    other.field(kFieldText, "Name", 7);
    lib.lib.write(other.record.object);

    SearchRecord search(vyxLibTypeHoldfastMgr);
    const LONG result = runSearch(lib, search, [&](plat::DialogDriver& d, SearchDlg& dlg) {
        EXPECT_TRUE(dlg.configLoaded);
        EXPECT_EQ(d.text(kSearchConfigCombo), "Drawings") << "the default search configuration";
        EXPECT_EQ(d.items(kSearchViewCombo), (std::vector<std::string>{"Standard", "Standard", "Compact"}));
        EXPECT_EQ(d.text(kSearchViewCombo), "Compact") << "the default view";
        ASSERT_EQ(dlg.fieldCount(), 6);
        // Field i has its controls from 1000 + 10 * i on, and the operator box lies at a fixed
        // offset from there: for field 5 that is 1050 plus the offset.
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(d.control(1000 + 10 * i + kSearchOperatorOffset), nullptr) << "operator box of field " << i;
        EXPECT_TRUE(d.visible(kSearchClear));
        EXPECT_TRUE(d.visible(kSearchSave));
        EXPECT_FALSE(d.visible(kSearchSaveAs)) << "no saved-search document yet";
        EXPECT_FALSE(d.visible(kSearchOpen));
        EXPECT_EQ(d.items(kSearchTabs), (std::vector<std::string>{"Search form", "Library criteria"}));
        // The operator's code is the data of the entry, not its position in the box, so it is read
        // through itemData.
        EXPECT_EQ(dlg.operatorBox(0)->itemData(dlg.operatorBox(0)->selection()), 7u) << "preselected like";
        EXPECT_EQ(dlg.operatorBox(1)->itemCount(), 7) << "digits: none and six comparisons";

        d.type(1000, "pump");
        d.type(1010, "42");
        // Commas separate the values. A value that contains a comma or a quote is put in quotes,
        // with inner quotes doubled, so this text holds three values and gives three criteria
        // below.
        dlg.field(2)->setValue(R"(plain, "with, comma", "say ""hi""")");
        d.type(1030, "nobody") ;   // a value without an operator gives no criterion
        d.select(kSearchViewCombo, 0);   // "Standard": the later of the two views wins
        d.press(kSearchButton);
        EXPECT_TRUE(dlg.isEnded());
    });
    ASSERT_EQ(result, S_OK);
    // Title and Number give one row each and Tags gives three. Author has a value but no operator,
    // Owner an operator but no value, Status neither, so none of these gives a row.
    EXPECT_EQ(describe(search.criteria()), "Title like pump and; Number = 42 and; Tags = plain and; "
                                           "Tags = with, comma and; Tags = say \"hi\"")
        << "the last criterion's links are cleared";
    EXPECT_EQ(search.viewName(), "View B");
    // The name has 20 characters and the record keeps the first 15. The INI file, checked further
    // down, holds the full name.
    EXPECT_EQ(recordItemType(*search.get(), 0), "EngineeringDraw") << "item type names are cut to 15 characters";
    EXPECT_EQ(search.get()->dwLibCriteriaFlags & kLibCriteriaAll, 0u);

    // The remembered values, as Python's INI reader sees them.
    const auto ini = readWithConfigParser(searchDataIni(), "Drawings");
    EXPECT_EQ(ini.at("Value_Title"), "pump");
    EXPECT_EQ(ini.at("SearchOp_Title"), "7");
    EXPECT_EQ(ini.at("Value_Tags"), R"(plain, "with, comma", "say ""hi""")");
    // "nobody" was typed into Author but took no part in the search, so it is not remembered
    // either.
    EXPECT_EQ(ini.at("Value_Author"), "") << "no operator: written empty";
    EXPECT_EQ(ini.at("SearchOp_Author"), "0");
    EXPECT_EQ(ini.at("View"), "Standard");
    EXPECT_EQ(ini.at("ItemType_All"), "0");
    EXPECT_EQ(ini.at("ItemType_Name_0"), "EngineeringDrawings1");
    EXPECT_EQ(ini.at("CaseInsensitive"), "0");

    // The next run puts them back; a field written empty keeps the
    // configuration's operator.
    SearchRecord again(vyxLibTypeHoldfastMgr);
    runSearch(lib, again, [&](plat::DialogDriver& d, SearchDlg& dlg) {
        EXPECT_EQ(d.text(1000), "pump");
        EXPECT_EQ(d.text(1010), "42");
        EXPECT_EQ(d.text(1030), "") << "Author was written empty";
        EXPECT_EQ(dlg.operatorBox(4)->itemData(dlg.operatorBox(4)->selection()), 5u) << "Owner keeps its preselection";
        EXPECT_EQ(d.text(kSearchViewCombo), "Standard");
        // Clear empties the fields and selects the no-operator entry.
        d.press(kSearchClear);
        EXPECT_EQ(d.text(1000), "");
        EXPECT_EQ(dlg.operatorBox(0)->itemData(dlg.operatorBox(0)->selection()), 0u);
        d.press(kSearchButton);
        EXPECT_FALSE(dlg.isEnded()) << "nothing entered: the dialog stays open";
        // Another configuration.
        d.selectText(kSearchConfigCombo, "Other");
        // Switching the configuration replaces the six fields by the one of "Other".
        EXPECT_EQ(dlg.fieldCount(), 1);
    });
}

TEST(SearchDialog, CabinetsComeBackFromTheFileAndAnEmptyListSearchesAll)
{
    SearchLibrary lib("CabinetLib", vyxLibTypeVelcorDoc, "Cabinet Search");
    SearchConfig cfg("Cabinet Search", vyxLibTypeVelcorDoc);
    cfg.field(kFieldText, "Subject", 7);
    cfg.cfg().dwLibraryFlags = kListMayChange | kAllMayChange;
    lib.lib.write(cfg.record.object);
    // The file of an earlier run: five cabinets, then a write of three left
    // numbers 3 and 4 behind.
    const std::string ini = searchDataIni().string();
    // Value_ and SearchOp_ followed by the property's name hold a field's text and its operator
    // code, here 7 for "like". Cabinet_All set to 0 means that the listed cabinets count and not
    // all of them.
    vyxutil_filePutIniFileSetting("pump", "Cabinet Search", "Value_Subject", ini.c_str());
    vyxutil_filePutIniFileSetting("7", "Cabinet Search", "SearchOp_Subject", ini.c_str());
    vyxutil_filePutIniFileSetting("0", "Cabinet Search", "Cabinet_All", ini.c_str());
    // A display name and an id with the same number describe one cabinet. The dialog has to take
    // the numbers as they come, the two left behind included.
    for (int n = 0; n < 5; ++n) {
        vyxutil_filePutIniFileSetting(("Cabinet " + std::to_string(n)).c_str(), "Cabinet Search",
                                      ("Cabinet_DisplayName_" + std::to_string(n)).c_str(), ini.c_str());
        vyxutil_filePutIniFileSetting(("cab-" + std::to_string(n)).c_str(), "Cabinet Search",
                                      ("Cabinet_Id_" + std::to_string(n)).c_str(), ini.c_str());
    }
    SearchRecord search(vyxLibTypeVelcorDoc);
    ASSERT_EQ(runSearch(lib, search,
                        [&](plat::DialogDriver& d, SearchDlg& dlg) {
                            EXPECT_EQ(d.text(1000), "pump");
                            EXPECT_EQ(d.items(kSearchDialogPageIds.cabinets.list).size(), 5u);
                            EXPECT_EQ(d.checked(kSearchDialogPageIds.cabinets.all), 0);
                            // Type 1 text fields offer no "=" and no "<>".
                            EXPECT_EQ(dlg.operatorBox(0)->findItemData(1), -1);
                            d.press(kSearchButton);
                        }),
              S_OK);
    const FolderId* cabinets = recordCabinets(*search.get());
    // The cabinets keep the order of their numbers, so number 4 from the file is in slot 4 of the
    // record.
    EXPECT_STREQ(cabinets[4].achRepositoryId, "cab-4");
    EXPECT_STREQ(cabinets[4].achName, "Cabinet 4");
    EXPECT_EQ(cabinets[0].lLibType, vyxLibTypeVelcorDoc);
    EXPECT_EQ(search.get()->dwLibCriteriaFlags & kLibCriteriaAll, 0u);

    // Emptied, the list searches every cabinet, in the record and the dialog.
    SearchRecord all(vyxLibTypeVelcorDoc);
    runSearch(lib, all, [&](plat::DialogDriver& d, SearchDlg& dlg) {
        d.select(kSearchTabs, 1);
        // Tab and page numbers differ here: the content page, page 1, has no tab in this dialog,
        // so the second tab shows page 2, the library criteria.
        EXPECT_EQ(dlg.currentPage(), 2);
        std::vector<int> every{0, 1, 2, 3, 4};
        d.selectItems(kSearchDialogPageIds.cabinets.list, every);
        d.press(kSearchDialogPageIds.cabinets.remove);
        EXPECT_TRUE(d.items(kSearchDialogPageIds.cabinets.list).empty());
        d.press(kSearchButton);
        EXPECT_EQ(d.checked(kSearchDialogPageIds.cabinets.all), 1);
    });
    // With the list empty the record gets the flag for all cabinets; otherwise the search would
    // name none at all.
    EXPECT_EQ(all.get()->dwLibCriteriaFlags & kLibCriteriaAll, kLibCriteriaAll);
}

TEST(SearchDialog, SaveAsMakesANewSavedSearchAndALoadedSearchIsShown)
{
    const fs::path log = qantest::freshFolder() / "clcmd.log";
    // The test commands module writes the commands it receives to this file, read back at the end.
    // SAVED-2 below is the item id it gives to the newly saved search.
    qantest::ScopedEnvironment logEnv("QAN_TEST_CLCMD_LOG", log.string());
    qantest::ScopedEnvironment savedEnv("QAN_TEST_SAVED_ITEM", "SAVED-2");
    setClientCommandsModule(QAN_TEST_CLCMD);
    SearchLibrary lib("SavedSearchLib", vyxLibTypeHoldfastMgr, "Saved");
    SearchConfig cfg("Saved", vyxLibTypeHoldfastMgr);
    cfg.field(kFieldText, "Title", 7).field(kFieldText, "Tags", 1, kFieldMultiValue);
    cfg.cfg().dwDisplayFlags = 0x2 | 0x4;
    lib.lib.write(cfg.record.object);
    SearchRecord search(vyxLibTypeHoldfastMgr);
    // A reference into the search record: filling it makes the record look as if it came from a
    // saved search, which is what brings up Save As.
    DocId& saved = savedSearchDocId(*search.get());
    saved.lLibType = vyxLibTypeHoldfastMgr;
    std::strcpy(saved.id.holdfast.achItemId, "SAVED-1");
    // runSearch is not used here because it answers message boxes with OK, and this test needs No.
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDNO);
    ui.answer(kSearchTemplate, [&](plat::DialogDriver& d) {
        auto& dlg = *d.as<SearchDlg>();
        EXPECT_TRUE(d.visible(kSearchSaveAs)) << "the search has a saved-search document";
        d.type(1000, "pump");
        d.press(kSearchSaveAs);
        EXPECT_STREQ(savedSearchDocId(*search.get()).id.holdfast.achItemId, "SAVED-2") << "a new document";
        // Open with a desktop that offers no document selection: nothing is loaded.
        d.press(kSearchOpen);
        EXPECT_EQ(d.text(1000), "") << "Open clears the form first";

        // A loaded search: criteria on the form's fields and on one it lacks,
        // joined by "or" (the question is answered No: the form shows them).
        std::vector<VyxCriteria> rows(4);
        // A row gives property, operator, value and the link to the next row. The "or" after "red"
        // is what makes the dialog ask, and the last row has no link.
        const char* spec[4][4] = {{"Title", "like", "valve", "and"},
                                  {"Tags", "=", "red", "or"},
                                  {"Tags", "=", "blue", "and"},
                                  {"Maker", "=", "ACME", ""}};
        for (int i = 0; i < 4; ++i) {
            CRIT_SET(rows[i], achPropertyName, spec[i][0]);
            CRIT_SET(rows[i], achSearchOp, spec[i][1]);
            CRIT_SET(rows[i], achValue, spec[i][2]);
            CRIT_SET(rows[i], achLogical1, spec[i][3]);
        }
        replaceCriteria(search.get()->criteria, rows);
        // Called directly in place of loading a document through Open, after the record has been
        // given its criteria.
        dlg.fillFromSearch();
        EXPECT_FALSE(dlg.isEnded());
        EXPECT_EQ(d.text(1000), "valve");
        // The two Tags rows come back as one text with a comma between the values, the reverse of
        // what Search does with such a field.
        EXPECT_EQ(d.text(1010), "red, blue") << "a multi-value field gathers its criteria";
        ASSERT_EQ(dlg.fieldCount(), 3) << "a new field for the property the form lacks";
        // The added field is number 2, so its edit box is 1020, and its operator code 1 is the "="
        // of the loaded row.
        EXPECT_EQ(d.text(1020), "ACME");
        EXPECT_EQ(dlg.operatorBox(2)->itemData(dlg.operatorBox(2)->selection()), 1u);
        d.press(kSearchCancel);
    });
    EXPECT_EQ(vyxclientdlg_cmdSearchProcess(search.get(), nullptr, lib.get(), plat::HWND{}), E_FAIL);
    // The module is a global setting and is taken out before the checks, so a fatal one among them
    // cannot leave it in place for the next test.
    setClientCommandsModule(nullptr);
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "the question about \"or\", asked once";
    EXPECT_NE(ui.messageBoxes()[0].text.find("or"), std::string::npos);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("command 38"), std::string::npos) << text.str();
    // The log holds the flags in decimal, so the number looked for is 6256, which is 0x1870.
    EXPECT_NE(text.str().find("search action 2 flags " + std::to_string(0x1870)), std::string::npos) << text.str();
}

TEST(SearchDialog, AFieldAValueListLinkControlsBecomesAList)
{
    SearchLibrary lib("LinkedSearchLib", vyxLibTypeHoldfastMgr, "Linked");
    SearchConfig cfg("Linked", vyxLibTypeHoldfastMgr);
    cfg.field(kFieldText, "Status", 1).field(kFieldText, "Title", 7);
    lib.lib.write(cfg.record.object);
    // Three parts work together: the value list, a link that names the property and the list, and
    // a table that ties the link to the search configuration "Linked".
    lib.lib.writeValueList("Statuses", {"Draft", "Released"});
    Record link(vyxDmObjTypeCvlLinkCfg, "StatusLink", vyxLibTypeHoldfastMgr);
    fillLink(link.object, "Status", "Statuses", "", "", {});
    lib.lib.write(link.object);
    lib.lib.writeLinks({{vyxDmObjTypeSearchCfg, "Linked"}}, {"StatusLink"});
    SearchRecord search(vyxLibTypeHoldfastMgr);
    runSearch(lib, search, [&](plat::DialogDriver& d, SearchDlg& dlg) {
        ASSERT_EQ(dlg.fieldCount(), 2);
        // The configuration still says text; the link turns the field into a list. Title has no
        // link and stays a text field.
        EXPECT_EQ(dlg.field(0)->kind(), kFieldList);
        EXPECT_EQ(d.control(1000)->kind(), plat::ControlKind::kCombo);
        EXPECT_EQ(d.items(1000), (std::vector<std::string>{"Draft", "Released"}));
        EXPECT_EQ(dlg.field(1)->kind(), kFieldText);
    });
}

TEST(SearchDialog, FortyFieldsAndAnEmptyNameEndsTheList)
{
    SearchLibrary lib("FortyFieldsLib", vyxLibTypeHoldfastMgr, "Forty");
    SearchConfig forty("Forty", vyxLibTypeHoldfastMgr);
    // Fills every slot of aFields, so no empty definition follows the last one and the array's
    // size has to end the list.
    for (int i = 0; i < kSearchFieldCount; ++i)
        forty.field(kFieldText, ("P" + std::to_string(i)).c_str(), 7);
    lib.lib.write(forty.record.object);
    SearchConfig gap("Other", vyxLibTypeHoldfastMgr);
    // D is a complete definition but comes after the empty name, so it must not appear. The record
    // is called "Other" because SearchLibrary lists that name among its configurations.
    gap.field(kFieldText, "A", 7).field(kFieldText, "B", 7).field(kFieldText, "", 7).field(kFieldText, "D", 7);
    lib.lib.write(gap.record.object);
    SearchRecord search(vyxLibTypeHoldfastMgr);
    runSearch(lib, search, [&](plat::DialogDriver& d, SearchDlg& dlg) {
        EXPECT_EQ(dlg.fieldCount(), 40);
        // 1000 + 10 * 39 is 1390, and the operator box lies 4 above it at 1394.
        EXPECT_EQ(dlg.field(39)->baseId(), 1390);
        EXPECT_NE(d.control(1394), nullptr) << "the last field's operator box";
        d.selectText(kSearchConfigCombo, "Other");
        EXPECT_EQ(dlg.fieldCount(), 2) << "the definition without a property name ends the list";
    });
}

TEST(SearchDialog, PreviewClosesOnEveryButtonAndHandsBackItsSize)
{
    Library lib("PreviewLib", vyxLibTypeHoldfastMgr);
    for (int button : {kSearchClear, kSearchCancel}) {
        // Made anew for each button, because the preview writes the window's size into the record.
        // It is never written to the library: the preview works on the object it is given.
        SearchConfig cfg("Preview", vyxLibTypeHoldfastMgr);
        cfg.field(kFieldText, "Title", 7);
        cfg.cfg().dwDisplayFlags = 0x1 | 0x8;
        qantest::UiScript ui;
        ui.answer(kSearchTemplate, [&](plat::DialogDriver& d) {
            EXPECT_FALSE(d.enabled(kSearchButton)) << "the preview runs nothing";
            plat::Rect r = d.window().rect();
            // Sizes that a default layout is unlikely to hit, so finding them in the record shows
            // that they came from the window.
            r.width = 777;
            r.height = 555;
            d.window().move(r);
            d.press(button);
            EXPECT_TRUE(d.as<SearchDlg>()->isEnded()) << button;
        });
        ASSERT_EQ(vyxclientdlg_cmdSearchPreview(cfg.record.object, lib.get(), plat::HWND{}), S_OK);
        EXPECT_EQ(cfg.cfg().lWidth, 777) << button;
        EXPECT_EQ(cfg.cfg().lHeight, 555) << button;
    }
    // Without a configuration there is nothing to show, and the call fails instead of opening a
    // dialog.
    EXPECT_EQ(vyxclientdlg_cmdSearchPreview(nullptr, lib.get(), plat::HWND{}), E_FAIL);
}

// ---- the pages on their own -----------------------------------------------------------------------------

// The library criteria the pages edit, kept in a search record.
class RecordSlots : public LibraryCriteriaStore {
public:
    // Keeps a reference and no copy, so the search record must outlive this object. What the pages
    // change is at once visible in the record.
    explicit RecordSlots(VyxSearch& s) : s_(s) {}
    bool all() const override { return s_.dwLibCriteriaFlags & 1; }
    // Sets the whole word to 1 or 0, so other flags in it do not survive the call.
    void setAll(bool on) override { s_.dwLibCriteriaFlags = on ? 1 : 0; }
    bool caseInsensitive() const override { return false; }
    // This store has no place for the case setting: a change is dropped and the getter always says
    // false.
    void setCaseInsensitive(bool) override {}
    FolderId* cabinets() override { return recordCabinets(s_); }
    std::string itemType(int i) const override { return recordItemType(s_, i); }
    void setItemType(int i, const std::string& n) override { setRecordItemType(s_, i, n); }

private:
    VyxSearch& s_;
};

TEST(SearchPages, ContentRowsDefaultsAndClear)
{
    // A bare window is enough for the pages, so no dialog has to run. The library type is set
    // before the controls are made, and the content boxes are filled once they exist.
    plat::Window window;
    SearchPages pages(window, kSearchDialogPageIds);
    pages.setLibrary(nullptr, vyxLibTypeBrixomDS);
    pages.createControls();
    pages.prepareContentCombos();
    const ContentIds& ids = pages.contentIds();
    // Only the second row, with no selection in any of its boxes.
    window.setItemText(ids.firstText + 1, "turbine");
    // With nothing selected the collecting code falls back on its own values: order 1 and distance
    // 5.
    for (int id : {ids.firstLink + 1, ids.firstOrder + 1, ids.firstDistance + 1})
        window.control(id)->setSelection(-1);
    SearchRecord search(vyxLibTypeBrixomDS);
    pages.collectContent(*search.get());
    std::vector<VyxCriteria> rows = criteriaOf(search.get()->contents);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].achValue, "turbine");
    EXPECT_STREQ(rows[0].achSearchOp, "like");
    EXPECT_EQ(rows[0].lOrder, 1);
    EXPECT_EQ(rows[0].lDistance, 5);
    EXPECT_STREQ(rows[0].achLogical1, "") << "the only row is the last: no link";

    // Two rows: the first keeps "and" (its link box is on code 1), the
    // selected order and distance are taken.
    window.setItemText(ids.firstText, "pump");
    window.control(ids.firstOrder)->setSelection(1);
    window.control(ids.firstDistance)->setSelection(3);
    // Collecting replaces what the record held: with the row from before and two new ones,
    // appending would give three.
    pages.collectContent(*search.get());
    rows = criteriaOf(search.get()->contents);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[0].achLogical1, "and");
    EXPECT_EQ(rows[0].lOrder, 1);
    // The box's entry at position 3 stands for a distance of 10; position and value are not the
    // same thing.
    EXPECT_EQ(rows[0].lDistance, 10);

    pages.clearContent();
    EXPECT_EQ(window.itemText(ids.firstText), "");
    // Clearing selects the entry 0, which is not the same as having no selection: that gave a
    // distance of 5 above.
    EXPECT_EQ(window.itemText(ids.firstDistance), "0");
    EXPECT_EQ(window.control(ids.firstOrder)->itemData(window.control(ids.firstOrder)->selection()), 1u);

    // Filled back from a record.
    VyxCriteria c{};
    std::strcpy(c.achValue, "valve");
    // Upper case on purpose: the link is recognised in either case and selects the entry with code
    // 2.
    std::strcpy(c.achLogical1, "OR");
    c.lOrder = 0;
    c.lDistance = 20;
    // The rows collected above have to go first, since Add puts its row into the same list and
    // "valve" would not be the first.
    vyxdmobj_VyxQueryCriteriaListFree(&search.get()->contents);
    vyxdmobj_VyxQueryCriteriaListAdd(&search.get()->contents, &c);
    pages.fillContent(*search.get());
    EXPECT_EQ(window.itemText(ids.firstText), "valve");
    EXPECT_EQ(window.control(ids.firstLink)->itemData(window.control(ids.firstLink)->selection()), 2u);
    EXPECT_EQ(window.itemText(ids.firstDistance), "20");
}

TEST(SearchPages, ItemTypesAndCabinetsInTheirSlots)
{
    SearchRecord search(vyxLibTypeHoldfastMgr);
    RecordSlots store(*search.get());
    plat::Window window;
    SearchPages pages(window, kPowerSearchPageIds);
    pages.setLibrary(nullptr, vyxLibTypeHoldfastMgr);
    pages.setStore(&store);
    pages.createControls();
    // Written through the store and not through the page, so the list shows them only after
    // refreshLibrary.
    for (int i = 0; i < 9; ++i)
        store.setItemType(i, "Type" + std::to_string(i));
    pages.refreshLibrary(true, nullptr);
    const LibraryListIds& l = kPowerSearchPageIds.itemTypes;
    EXPECT_EQ(window.control(l.list)->itemCount(), 9);
    std::vector<std::string> chosen{"TYPE3"};   // already listed, in other letters
    // Nine are listed and there are twenty slots. TYPE3 counts as the Type3 already there, New0 to
    // New10 take slots 9 to 19, and New11 finds no room.
    for (int i = 0; i < 12; ++i)
        chosen.push_back("New" + std::to_string(i));
    pages.addItemTypes(chosen);
    EXPECT_EQ(window.control(l.list)->itemCount(), 20) << "eleven added, the twelfth dropped";
    EXPECT_EQ(store.itemType(19), "New10");
    EXPECT_FALSE(window.control(l.add)->isEnabled()) << "twenty listed: Add is off";

    // Remove two, move one.
    window.control(l.list)->setItemSelected(0, true);
    window.control(l.list)->setItemSelected(2, true);
    // Type0 and Type2 go and the others close up, so Type1 and Type3 lead. Eighteen are left in
    // slots 0 to 17, slot 18 is empty, and Add is possible again.
    pages.onClicked(l.remove);
    EXPECT_EQ(store.itemType(0), "Type1");
    EXPECT_EQ(store.itemType(1), "Type3");
    EXPECT_EQ(store.itemType(18), "");
    EXPECT_TRUE(window.control(l.add)->isEnabled());
    window.control(l.list)->setSelection(1);
    // Type3 changes places with Type1 in the list and in the store, and the selection moves with
    // it, so a second press would act on the same entry.
    pages.onClicked(l.up);
    EXPECT_EQ(store.itemType(0), "Type3");
    EXPECT_EQ(window.control(l.list)->itemText(0), "Type3");
    EXPECT_EQ(window.control(l.list)->selection(), 0);

    // Twenty letters go in and the first 15 come back, the same cut that the search dialog's test
    // sees.
    setRecordItemType(*search.get(), 0, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(recordItemType(*search.get(), 0), "ABCDEFGHIJKLMNO");

    // Cabinets: the same one twice keeps one line.
    SearchRecord cabinets(vyxLibTypeVelcorDoc);
    RecordSlots cabinetStore(*cabinets.get());
    plat::Window cabinetWindow;
    SearchPages cabinetPages(cabinetWindow, kPowerSearchPageIds);
    cabinetPages.setLibrary(nullptr, vyxLibTypeVelcorDoc);
    cabinetPages.setStore(&cabinetStore);
    cabinetPages.createControls();
    FolderId f{};
    // The library type of this entry is left at 0; the page fills in its own, as the last check
    // shows.
    f.dwFlags = kFolderIdRepository;
    std::strcpy(f.achRepositoryId, "cab-9");
    std::strcpy(f.achName, "Plans");
    cabinetPages.addCabinet(f);
    std::strcpy(f.achName, "Plans (new)");
    // The id is the same and the name differs. The id decides that it is the same cabinet, and the
    // newer name replaces the older one.
    cabinetPages.addCabinet(f);
    const LibraryListIds& cl = kPowerSearchPageIds.cabinets;
    EXPECT_EQ(cabinetWindow.control(cl.list)->itemCount(), 1);
    EXPECT_EQ(cabinetWindow.control(cl.list)->itemText(0), "Plans (new)");
    EXPECT_EQ(recordCabinets(*cabinets.get())[0].lLibType, vyxLibTypeVelcorDoc);
}

// ---- the power search ---------------------------------------------------------------------------------------

struct PropertySpec {
    // The name that goes into the criteria; display is what the property box shows.
    const char* name;
    const char* display;
    LONG valueType;    // 0 text, 1 number, 2 date
    DWORD typeWord;    // searchable bit and, in type 3, the attribute type
};
// The library's property definitions (kind 2) in the cache, with their
// words where the repositories put them.
void writeProperties(Library& lib, const std::vector<PropertySpec>& specs)
{
    utlVyxList list{};
    for (const PropertySpec& p : specs) {
        Record def(vyxDmObjTypeDocPropDef, p.name, lib.get()->session.hdr.libType);
        std::strcpy(def.as<DocPropDef>()->achDisplayName, p.display);
        // The value type shares a word with other flags and is shifted to its place there.
        def.as<DocPropDef>()->dwFlags = static_cast<DWORD>(p.valueType) << kPropDefValueTypeShift;
        def.as<DocPropDef>()->dwTypeWord = p.typeWord;
        vyxdmobj_ObjectListAddObject(&list, def.object);
    }
    const ClientCheck never{0, 0, 0};
    EXPECT_EQ(vyxcache_serverWriteObjectList(&list, lib.name(), vyxDmObjTypeDocPropDef, nullptr, &never, 0), S_OK);
    // The list belongs to this function; the dialog later works from what was written to the
    // cache.
    vyxdmobj_ObjectListFree(&list);
}

TEST(PowerSearch, BuildsGroupedCriteriaRowByRow)
{
    SearchLibrary lib("PowerLib", vyxLibTypeHoldfastMgr);
    constexpr DWORD kQueryable = kPropDefSearchableHoldfast;
    constexpr DWORD kTimeOnly = 8u << kPropDefDataTypeShift;
    // Each entry tries a rule of the property box: two ordinary ones, the version id that is left
    // out although it is queryable, a text and a number without the mark, and a date that holds
    // only a time.
    writeProperties(lib.lib, {{"TITLE", "Title", 0, kQueryable},
                              {"PARTNO", "Part number", 1, kQueryable},
                              {"VERSIONID", "Version", 1, kQueryable},
                              {"HIDDEN", "Hidden", 0, 0},
                              {"COUNT", "Count", 1, 0},
                              {"SHIFT", "Shift start", 2, kQueryable | kTimeOnly}});
    SearchRecord search(vyxLibTypeHoldfastMgr);
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kPowerTemplate, [&](plat::DialogDriver& d) {
        auto* dlg = d.as<PowerSearchDlg>();
        ASSERT_NE(dlg, nullptr);
        const std::vector<std::string> offered = d.items(kPowerProperty);
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "Version"), 0) << "VERSIONID is never offered";
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "Hidden"), 0) << "not marked for type 3";
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "Count"), 0) << "a number that is not queryable";
        EXPECT_EQ(std::count(offered.begin(), offered.end(), "Title"), 1);
        // A time-only date: the picker, in the time format.
        d.selectText(kPowerProperty, "Shift start");
        EXPECT_TRUE(d.control(kPowerValueDate)->isVisible());
        EXPECT_FALSE(d.control(kPowerValueEdit)->isVisible());
        EXPECT_TRUE(d.control(kPowerValueDate)->hasStyle(plat::style::kTimeFormat));
        d.press(kPowerAdd);   // no property: message, nothing added
        EXPECT_EQ(search.get()->criteria.dwNumInList, 0u);
        // The property is chosen first because it decides which value control is shown, the edit
        // box or the date picker. A null operator leaves the operator box alone.
        auto addRow = [&](const char* property, const char* op, const char* value) {
            d.selectText(kPowerProperty, property);
            if (op)
                d.selectText(kPowerOperator, op);
            d.type(kPowerValueEdit, value);
            d.press(kPowerAdd);
        };
        addRow("Title", "like", "pump%");
        addRow("Part number", "=", "7");
        addRow("Title", nullptr, "valve");   // no operator: an empty operator text
        d.selectItems(kPowerList, {1, 2});
        dlg->runMenuCommand(kPowerMenuGroupOr);
        // The list shows a link in front of the row it leads to, with the brackets of the group at
        // its two ends.
        EXPECT_EQ(d.control(kPowerList)->itemText(1, 0), "and (");
        EXPECT_EQ(d.control(kPowerList)->itemText(2, 0), "         or )");
        EXPECT_EQ(d.control(kPowerList)->itemText(1, 1), "Part number");
        d.selectItems(kPowerList, {1});
        // With one row selected there is nothing to group, so the grouping commands are missing.
        // The 0 marks a separator.
        EXPECT_EQ(dlg->menuCommands(), (std::vector<UINT>{kPowerMenuAdd, kPowerMenuInsert, kPowerMenuDelete,
                                                          kPowerMenuUp, kPowerMenuDown, 0, kPowerMenuClearAll}));
        d.select(kPowerViewCombo, 2);
        d.press(kPowerSearch);
    });
    ASSERT_EQ(vyxclientdlg_cmdPowerSearchProcess(search.get(), nullptr, lib.get(), plat::HWND{}), S_OK);
    const std::vector<VyxCriteria> rows = search.criteria();
    ASSERT_EQ(rows.size(), 3u);
    // The record keeps a link with the row before it: the "or" shown at the third row is stored in
    // the second. The two spaces in the last row are its empty operator.
    EXPECT_EQ(describe(rows), "TITLE like pump% and; PARTNO = 7 or; TITLE  valve");
    // The brackets make it Title like pump% and (Part number = 7 or the valve row). Without them
    // the "or" would not be held together as one condition.
    EXPECT_EQ(rows[1].lOpenParens, 1);
    EXPECT_EQ(rows[2].lCloseParens, 1);
    EXPECT_EQ(search.viewName(), "View C");
    EXPECT_EQ(search.get()->dwLibCriteriaFlags & kLibCriteriaAll, kLibCriteriaAll) << "no item types: all";
}

} // namespace
