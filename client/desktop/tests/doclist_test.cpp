// client/desktop/tests/doclist_test.cpp — the document list and its bar as
// the desktop shows them: a library's views in the combo box, the row limit
// held within the view's bounds, results handed in by another program with
// the counts their counters give, the refresh flags, and the selected count.

#include "client/desktop/tests/desktoptest.h"

#include "platform/winuser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace desktoptest;

constexpr UINT kErrorDialog = 13760;
constexpr int kErrorDialogOk = 13766;

class DocList : public ::testing::Test {
protected:
    void SetUp() override
    {
        qantest::registerComServer("QanCaMgr");
        qantest::registerComServer("QanDsk");
        ui.answerMessageBoxes(plat::IDOK);
        ui.answer(kErrorDialog, [this](plat::DialogDriver& d) {
            ++errors;
            d.press(kErrorDialogOk);
        });
        writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
        writeLibraryList("Lists", {{"Pumps"}});
        writeLibrarySettings("Pumps");
        desktop = std::make_unique<Desktop>();
        ASSERT_EQ(desktop->start("Lists"), S_OK);
    }
    void logIn()
    {
        ASSERT_EQ(desktop->desktop->SetClientLibrary(loggedIn(desktop->record("Pumps")), plat::VARIANT_TRUE), S_OK);
        plat::pumpMessages();
    }
    std::vector<std::string> comboItems()
    {
        std::vector<std::string> items;
        plat::Control* combo = desktop->control(kViewCombo);
        for (int i = 0; i < combo->itemCount(); ++i)
            items.push_back(combo->itemText(i));
        return items;
    }
    std::vector<std::string> columns()
    {
        std::vector<std::string> titles;
        plat::Control* list = desktop->control(kDocList);
        for (int c = 0; c < list->columnCount(); ++c)
            titles.push_back(list->column(c)->text);
        return titles;
    }
    std::string label(int id) { return desktop->window->itemText(id); }

    qantest::UiScript ui;
    int errors = 0;
    std::unique_ptr<Desktop> desktop;
};

TEST_F(DocList, TheBarOffersTheLibrarysViewsOnceItsConfigurationIsLoaded)
{
    for (int id : {kViewLabel, kViewCombo, kRowLabel, kRowEdit, kRowSpin})
        EXPECT_FALSE(desktop->control(id)->isEnabled()) << id << ": no library with views yet";
    EXPECT_EQ(desktop->control(kViewCombo)->itemCount(), 0);

    logIn();
    EXPECT_EQ(comboItems(), (std::vector<std::string>{"Default View", "Engineering View"}));
    for (int id : {kViewLabel, kViewCombo, kRowLabel, kRowEdit, kRowSpin})
        EXPECT_TRUE(desktop->control(id)->isEnabled()) << id;
    // The client configuration's default view, its columns after the state column.
    plat::Control* combo = desktop->control(kViewCombo);
    EXPECT_EQ(combo->text(), "Engineering View");
    EXPECT_EQ(columns(), (std::vector<std::string>{"State", "Document Title", "Status"}));
    // The up-down control runs from the view's row step to its row limit.
    EXPECT_EQ(desktop->control(kRowSpin)->rangeLow(), 50);
    EXPECT_EQ(desktop->control(kRowSpin)->rangeHigh(), 500);
    EXPECT_EQ(desktop->control(kRowEdit)->text(), "50");

    // The user's choice reloads the columns from that view.
    plat::UserInput user(*desktop->window);
    ASSERT_TRUE(user.select(kViewCombo, combo->findItemText("Default View")));
    EXPECT_EQ(columns(), (std::vector<std::string>{"State", "Document Title", "File", "Version"}));

    // A search of another program that brings a view the configuration does
    // not offer adds it once; a search with a listed view removes it.
    for (int twice = 0; twice < 2; ++twice) {
        plat::Variant results = resultsVariant(3);
        plat::Variant search = searchVariant("Archive", 3, 3, 3);
        ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
    }
    EXPECT_EQ(comboItems(), (std::vector<std::string>{"Archived", "Default View", "Engineering View"}));
    EXPECT_EQ(combo->text(), "Archived");
    EXPECT_EQ(columns(), (std::vector<std::string>{"State", "Document Title", "Version"}));
    EXPECT_EQ(desktop->control(kDocList)->itemCount(), 3);
    plat::Variant results = resultsVariant(2);
    plat::Variant search = searchVariant("Engineering", 2, 2, 2);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
    EXPECT_EQ(comboItems(), (std::vector<std::string>{"Default View", "Engineering View"}));
    // A view name that nothing knows changes nothing.
    plat::Variant more = resultsVariant(2);
    plat::Variant unknown = searchVariant("Nowhere", 2, 2, 2);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&unknown, &more), S_OK);
    EXPECT_EQ(combo->text(), "Engineering View");
    EXPECT_EQ(columns(), (std::vector<std::string>{"State", "Document Title", "Status"}));
}

TEST_F(DocList, TheRowLimitStaysWithinTheView)
{
    logIn();
    plat::UserInput user(*desktop->window);
    const struct {
        const char* typed;
        const char* left;
    } cases[] = {{"0", "1"}, {"", "1"}, {"120", "120"}, {"500", "500"}, {"501", "500"}, {"99999999", "500"}};
    for (const auto& k : cases) {
        ASSERT_TRUE(user.focus(kRowEdit));
        desktop->control(kRowEdit)->setText(k.typed);
        ASSERT_TRUE(user.focus(kDocList));
        EXPECT_EQ(desktop->control(kRowEdit)->text(), k.left) << "typed '" << k.typed << "'";
    }
    // The up-down control writes its number into the field.
    ASSERT_TRUE(user.setValue(kRowSpin, 150));
    EXPECT_EQ(desktop->control(kRowEdit)->text(), "150");
}

TEST_F(DocList, TheCountsFollowTheResultCounters)
{
    logIn();
    const struct {
        LONG a, b, c;
        LONG type;
        DWORD flags;
        const char* found;
    } cases[] = {
        {4, 4, 4, vyxLibTypeHoldfastMgr, 0, "Documents: 4"},                  // C + A = B
        {4, 8, 4, vyxLibTypeHoldfastMgr, 0, "Documents: 4"},                  // C + A = B, the second form
        {4, 5, 4, vyxLibTypeHoldfastMgr, 0, "Documents: 4, 3 more found"},    // B differs from both
        {4, 4, 9, vyxLibTypeHoldfastMgr, 0, "Documents: 4 of 9"},             // B equals A only
        // A Velcor page of 4 rows of the 9 found (total, position, rows
        // returned): 4 of 9, where "9 not listed" told of 5 rows too many.
        {9, 4, 4, vyxLibTypeVelcorDoc, 0, "Documents: 4 of 9"},
        {4, 5, 4, vyxLibTypeVelcorDoc, 1, "Documents: 4"},                    // a folder of a type-1 library
    };
    for (const auto& k : cases) {
        plat::Variant results = resultsVariant(4);
        plat::Variant search = searchVariant("Engineering", k.a, k.b, k.c, k.type, k.flags);
        ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
        EXPECT_EQ(label(kListLabel), k.found) << k.a << " " << k.b << " " << k.c;
        EXPECT_TRUE(desktop->control(kListLabel)->isEnabled());
    }
    EXPECT_EQ(label(kCountLabel), "Selected: 0");
    plat::UserInput user(*desktop->window);
    ASSERT_TRUE(user.selectItems(kDocList, {0, 2}));
    EXPECT_EQ(label(kCountLabel), "Selected: 2");

    // The cells are the document list's: the view's columns after the state column.
    plat::Control* list = desktop->control(kDocList);
    EXPECT_EQ(list->itemText(1, 0), "");
    EXPECT_EQ(list->itemText(1, 1), "Title D1");
    EXPECT_EQ(list->itemText(1, 2), "Released");

    // Refresh flags without bit 0 do nothing.
    ASSERT_EQ(desktop->desktop->RefreshDesktopDocList(nullptr, 0x10), S_OK);
    EXPECT_EQ(list->itemCount(), 4);
    plat::Variant ids;
    utlVyxList none{};
    vyxdmobj_DocIdListWriteToVariant(&ids, &none);
    ASSERT_EQ(desktop->desktop->RefreshDesktopDocList(&ids, 0x20), S_OK);
    EXPECT_EQ(list->itemCount(), 4);
    // A full refresh reads the search again: here the library cannot be
    // reached, and the list stays empty.
    ASSERT_EQ(desktop->desktop->RefreshDesktopDocList(nullptr, 0x11), S_OK);
    EXPECT_EQ(list->itemCount(), 0);
    EXPECT_EQ(label(kListLabel), "Documents: 0");
    EXPECT_FALSE(desktop->control(kListLabel)->isEnabled());
    // The desktop's log says why, where the empty list alone said nothing.
    std::ifstream in(plat::dataHome() + "/logs/QanDsk.log");
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find("the list of Pumps could not be read again"), std::string::npos) << log;
}

TEST_F(DocList, ASelectionHoldsRowsOfOneKind)
{
    logIn();
    plat::Variant results = resultsVariant(4, {2});
    plat::Variant search = searchVariant("Engineering", 4, 4, 4);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
    plat::UserInput user(*desktop->window);
    ASSERT_TRUE(user.selectItems(kDocList, {0, 1, 2}));
    EXPECT_EQ(desktop->control(kDocList)->selectedItems(), (std::vector<int>{0, 1})) << "the group node stays out";
    EXPECT_EQ(label(kCountLabel), "Selected: 2");
}

// A program hands the desktop documents to select: each is found at its row
// wherever a sort moved it, its item id matched ignoring case; one asked
// twice counts twice, one not shown counts nothing, and what was selected
// stays selected.
TEST_F(DocList, ProgramsSelectDocumentsByTheirIdsWhereverTheirRowsAre)
{
    logIn();
    plat::Variant results = resultsVariant(6);
    plat::Variant search = searchVariant("Engineering", 6, 6, 6);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
    plat::UserInput user(*desktop->window);
    ASSERT_TRUE(user.clickColumn(kDocList, 1));
    ASSERT_TRUE(user.clickColumn(kDocList, 1));   // descending: D5 first
    ASSERT_TRUE(user.selectItems(kDocList, {0}));
    utlVyxList wanted{};
    vyxdmobj_DocIdListCreate(&wanted, 0);
    for (const char* item : {"d3", "D1", "D1", "D9"}) {
        DocId id{};
        ASSERT_EQ(vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, item, "1"), S_OK);
        vyxdmobj_DocIdListAddObject(&wanted, &id);
    }
    plat::Variant ids;
    vyxdmobj_DocIdListWriteToVariant(&ids, &wanted);
    vyxdmobj_DocIdListFree(&wanted);
    INT found = -1;
    ASSERT_EQ(desktop->desktop->HighlightDesktopDocList(&ids, &found), S_OK);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(desktop->control(kDocList)->selectedItems(), (std::vector<int>{0, 2, 4})) << "D5, D3 and D1";
    EXPECT_EQ(label(kCountLabel), "Selected: 3");
}

TEST_F(DocList, ProgramsReadTheListsDocumentsInTheOrderShown)
{
    logIn();
    plat::Variant results = resultsVariant(5);
    plat::Variant search = searchVariant("Engineering", 5, 5, 5);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
    plat::UserInput user(*desktop->window);
    // Sorted by title, descending: the rows move, the ids follow them.
    ASSERT_TRUE(user.clickColumn(kDocList, 1));
    ASSERT_TRUE(user.clickColumn(kDocList, 1));
    ASSERT_TRUE(user.selectItems(kDocList, {0, 1}));
    plat::Variant ids;
    utlVyxList empty{};
    vyxdmobj_DocIdListWriteToVariant(&ids, &empty);
    ASSERT_EQ(desktop->desktop->GetDesktopDocList(&ids, 2, nullptr, 0, nullptr, 0), S_OK);
    utlVyxList read{};
    ASSERT_EQ(vyxdmobj_DocIdListCreateFromVariant(&read, &ids), S_OK);
    ASSERT_EQ(read.dwNumInList, 2u);
    const auto* docs = static_cast<const DocId*>(read.pArray.get());
    EXPECT_STREQ(docs[0].id.holdfast.achItemId, "D4");
    EXPECT_STREQ(docs[1].id.holdfast.achItemId, "D3");
    vyxdmobj_DocIdListFree(&read);

    // The same rows as result rows (type 1), in the columns shown; all rows.
    const auto resultRows = [&](INT flags) {
        plat::Variant answer;
        EXPECT_EQ(desktop->desktop->GetDesktopDocList(&answer, flags, nullptr, 0, nullptr, 1), S_OK);
        DocSearchResults rows{};
        EXPECT_EQ(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &answer), S_OK);
        std::vector<std::string> items;
        for (DWORD i = 0; i < rows.dwNumItems; ++i) {
            const char* item = nullptr;
            const char* title = nullptr;
            const DWORD row = static_cast<DWORD>(rows.pItems.get()[i].lRow);
            EXPECT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&item, nullptr, row, 0, 0, &rows, nullptr), S_OK);
            EXPECT_EQ(vyxdmobj_DocSearchResultsGetDocFieldString(&title, nullptr, row, 0, 1, &rows, nullptr), S_OK);
            items.push_back(std::string(item) + ":" + title);
        }
        EXPECT_EQ(rows.dwNumPropColumns, 2u) << "the view's columns: Title and Status";
        vyxdmobj_DocSearchResultsFree(&rows);
        return items;
    };
    EXPECT_EQ(resultRows(2), (std::vector<std::string>{"D4:Title D4", "D3:Title D3"}));
    EXPECT_EQ(resultRows(1).size(), 5u);
    EXPECT_TRUE(resultRows(4).empty()) << "no parent: nothing";
}

} // namespace

// ---- How rows look, their tips and the box of a row with children

namespace {

// The view "Engineering" again, with view options (shade odd rows, the
// relation tree, the lock image and the two relation columns).
void writeEngineeringView(DWORD options)
{
    DmObj* object = listObject(vyxDmObjTypeViewCfg, "Engineering");
    auto* view = reinterpret_cast<ViewCfg*>(object);
    setText(view->hdr.achName2, "Engineering View");
    setText(view->achName, "Engineering View");
    view->lValue3 = 500;
    view->lValue4 = 50;
    view->lTextCount = 2;
    vyxutil_utlSafeStrcpy(view->achTexts[0], 65, "Title");
    vyxutil_utlSafeStrcpy(view->achTexts[1], 65, "Status");
    view->dwFlags = options;
    storeObject(object, "Pumps");
}

// Document rows with their settings words (bit 0 checked out, 0x400
// compound, 0x800 linked, 0x1000 locked); a long title in the last row.
plat::Variant rowsWithSettings(const std::vector<DWORD>& settings)
{
    std::vector<qantest::Row> table;
    for (std::size_t r = 0; r < settings.size(); ++r) {
        const std::string id = "D" + std::to_string(r);
        const std::string title = r + 1 == settings.size() ? std::string(120, 'w') : "Title " + id;
        table.push_back({id, "1", "", "Pumps", "Drawing", "", id + ".dwg", title, "Draft"});
    }
    qantest::ResultSet set;
    qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Title", "Status"}, table);
    for (std::size_t r = 0; r < settings.size(); ++r)
        set->pRowValues.get()[r] = settings[r];
    plat::Variant v;
    EXPECT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(&v, set.get()), S_OK);
    return v;
}

constexpr DWORD kShadeOddRows = 0x1, kCompoundColumn = 0x2, kLockColumn = 0x4, kLockImage = 0x8, kRelationTree = 0x10;

} // namespace

TEST_F(DocList, RowsShowTheirStateImagesShadingAndBox)
{
    writeEngineeringView(kShadeOddRows | kCompoundColumn | kLockColumn | kLockImage | kRelationTree);
    logIn();
    plat::Variant results = rowsWithSettings({0x1, 0x1000, 0x400 | 0x800, 0x1 | 0x1000, 0});
    plat::Variant search = searchVariant("Engineering", 5, 5, 5);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
    plat::Control* list = desktop->control(kDocList);
    ASSERT_EQ(list->itemCount(), 5);
    ASSERT_EQ(list->column(0)->text, "State") << "the state column comes first";

    // The first column: the check-out slot (checked out 1, else locked 4),
    // the compound slot (2) and the linked slot (3), each kept when empty.
    struct Case {
        int row;
        int checkout, compound, linked;
        DWORD back;
    } cases[] = {
        {0, 1, -1, -1, plat::kDefaultColour},
        {1, 4, -1, -1, 0xFFFFF0},
        {2, -1, 2, 3, plat::kDefaultColour},
        {3, 1, -1, -1, 0xFFFFF0},   // checked out wins over locked
        {4, -1, -1, -1, plat::kDefaultColour},
    };
    for (const Case& c : cases) {
        const plat::VirtualCell first = list->virtualCell(c.row, 0);
        ASSERT_EQ(first.pictureCount, 4) << c.row << ": the icon and three state slots";
        EXPECT_EQ(first.pictures[1].index, c.checkout) << c.row;
        EXPECT_EQ(first.pictures[2].index, c.compound) << c.row;
        EXPECT_EQ(first.pictures[3].index, c.linked) << c.row;
        EXPECT_EQ(first.backColour, c.back) << c.row << ": odd rows are shaded";
        EXPECT_EQ(list->virtualCell(c.row, 1).backColour, c.back) << c.row << ": the whole row";
        EXPECT_EQ(first.box, plat::CellBox::kClosed) << c.row << ": rows of a relation tree have a box";
        EXPECT_EQ(list->virtualCell(c.row, 1).pictureCount, 0) << "pictures only in the first column";
    }
    EXPECT_EQ(list->virtualCell(0, 1).text, "Title D0");
}

TEST_F(DocList, AClickOnARowsBoxOpensItAndSelectsNothing)
{
    writeEngineeringView(kRelationTree);
    logIn();
    plat::Variant results = rowsWithSettings({0, 0, 0});
    plat::Variant search = searchVariant("Engineering", 3, 3, 3);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
    plat::Control* list = desktop->control(kDocList);
    plat::ControlRect cell;
    ASSERT_TRUE(list->listCellRect(1, 0, cell));
    plat::UserInput user(*desktop->window);

    // On the label: the list's own click, which selects.
    bool taken = true;
    ASSERT_TRUE(user.clickList(kDocList, cell.right - 2, cell.top + 2, 0, &taken));
    EXPECT_FALSE(taken);
    ASSERT_EQ(list->listHitTest(cell.left + 5, cell.top + 2).part, plat::kListHitOnBox);

    // On the box: the row opens; its library has no relations for it, so
    // the box goes. The click selects nothing.
    ASSERT_TRUE(user.clickList(kDocList, cell.left + 5, cell.top + 2, 0, &taken));
    EXPECT_TRUE(taken);
    EXPECT_TRUE(list->selectedItems().empty());
    EXPECT_EQ(list->virtualCell(1, 0).box, plat::CellBox::kNone);
    EXPECT_EQ(list->virtualCell(0, 0).box, plat::CellBox::kClosed) << "the other rows keep theirs";
    // Once without a box, the same place is the row's indent.
    ASSERT_TRUE(user.clickList(kDocList, cell.left + 5, cell.top + 2, 0, &taken));
    EXPECT_FALSE(taken);
}

TEST_F(DocList, ACellsTipIsItsWholeTextWhereTheColumnCutsIt)
{
    logIn();
    plat::Variant results = rowsWithSettings({0, 0});
    plat::Variant search = searchVariant("Engineering", 2, 2, 2);
    ASSERT_EQ(desktop->desktop->LoadSearchAndResults(&search, &results), S_OK);
    plat::Control* list = desktop->control(kDocList);
    ASSERT_TRUE(list->setColumnWidth(1, 150));
    EXPECT_EQ(list->listInfoTip(1, 1), std::string(120, 'w')) << "a cut text";
    EXPECT_EQ(list->listInfoTip(0, 1), "") << "a text that fits";
    EXPECT_EQ(list->listInfoTip(0, 0), "") << "the state column has no text";
    EXPECT_EQ(list->listInfoTip(9, 1), "") << "no such row";
}
