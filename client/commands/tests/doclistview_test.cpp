// The document list view over an owner-data list control: loading with skip
// and update, the three-state sort, relation trees opened by the box, the
// view's format rules, the selection rules and the ids read back; and the
// list as people see it.

#include "client/commands/tests/clcmdtest.h"

#include "client/commands/vyxdoclistview.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/tests/resultset_builder.h"
#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

using namespace clcmdtest;

namespace {

using qantest::Row;

// A row of a document: item id, version, the fixed columns, then the view's values.
Row documentRow(const std::string& item, std::initializer_list<std::string> values, const std::string& version = "1")
{
    Row row{item, version, "", kLibrary, "Drawing", "", item + ".dwg"};
    row.insert(row.end(), values);
    return row;
}

// A window holding a document list with the view's columns.
class ListWindow {
public:
    explicit ListWindow(std::vector<std::string> columns, DWORD viewFlags = 0, DWORD options = 0)
        : columns_(std::move(columns))
    {
        window_.setTitle("Documents");
        list_ = window_.addControl({70, plat::ControlKind::kListView, {}, plat::style::kOwnerData});
        EXPECT_TRUE(window_.create());
        std::memset(static_cast<void*>(&state), 0, sizeof state);
        auto* view = reinterpret_cast<ViewCfg*>(state.viewCfg);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(view), vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg, nullptr);
        vyxutil_utlSafeStrcpy(view->hdr.achName, sizeof view->hdr.achName, "Engineering");
        view->dwFlags = viewFlags;
        view->lTextCount = static_cast<LONG>(columns_.size());
        state.display.dwCount = static_cast<DWORD>(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            vyxutil_utlSafeStrcpy(view->achTexts[i], 65, columns_[i].c_str());
            vyxutil_utlSafeStrcpy(state.display.columns[i].achDisplayName, 65, columns_[i].c_str());
        }
        state.dwOptions = options;
        EXPECT_EQ(vyxdoclistview_Initialize(&state, "Engineering", list_->handle(), 1, 0, 0,
                                            (options & kDocListFlat) != 0),
                  S_OK);
        vyxdoclistview_InsertDocListColumns(&state);
    }
    ~ListWindow()
    {
        vyxdoclistview_Free(&state);
        window_.destroy();
    }

    // Loads rows as a result set of the view's columns.
    void load(const std::vector<Row>& rows, BOOL skip = 0, BOOL update = 0)
    {
        qantest::ResultSet set;
        qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, columns_, rows);
        ASSERT_EQ(vyxdoclistview_LoadDocList(&state, set.get(), skip, update, 1, 0, nullptr, {}), S_OK);
    }
    // The text of one column, row by row, as the list shows it.
    std::vector<std::string> column(int c = 0)
    {
        std::vector<std::string> out;
        for (int row = 0; row < list_->itemCount(); ++row) {
            char text[256] = {};
            vyxdoclistview_GetDispInfo(text, sizeof text, row, c, &state);
            out.emplace_back(text);
        }
        return out;
    }
    void addRule(DWORD action, DWORD condition, const char* property, const char* value, DWORD colour = 0)
    {
        ViewColumn rule{};
        rule.dwFlags = action | (condition << 4);
        vyxutil_utlSafeStrcpy(rule.achName, sizeof rule.achName, property);
        vyxutil_utlSafeStrcpy(rule.achText, sizeof rule.achText, value);
        rule.lValue = static_cast<LONG>(colour);
        vyxutil_utlVyxListAdd(&reinterpret_cast<ViewCfg*>(state.viewCfg)->columns, &rule, sizeof rule);
    }

    DocListViewState state;
    plat::Control* list() const { return list_; }
    plat::Window& window() { return window_; }

private:
    std::vector<std::string> columns_;
    plat::Window window_;
    plat::Control* list_ = nullptr;
};

} // namespace

TEST(DocListView, AColumnClickCyclesAscendingDescendingAndBackToTheLoadOrder)
{
    qantest::UiScript ui;
    ListWindow w({"Title", "Changed"});
    w.load({documentRow("D1", {"pump", "2004-01-02"}), documentRow("D2", {"Valve", "2003-05-06"}),
            documentRow("D3", {"axle", "2005-07-08"})});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"pump", "Valve", "axle"}));
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"axle", "pump", "Valve"})) << "ascending, ignoring case";
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"Valve", "pump", "axle"})) << "descending";
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"pump", "Valve", "axle"})) << "unsorted: the load order again";
    EXPECT_EQ(w.state.userSort.lDirection, 0);

    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 1, {});
    EXPECT_EQ(w.state.userSort.lColumn, 1);
    EXPECT_EQ(w.state.userSort.lDirection, 1) << "another column starts ascending";
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"Valve", "pump", "axle"}));
    // Rows loaded later take their place in the sort.
    w.load({documentRow("D4", {"bolt", "2004-06-01"})});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"Valve", "pump", "bolt", "axle"}));
}

TEST(DocListView, SkipShowsEachDocumentOnceAndUpdateNeverAddsARow)
{
    qantest::UiScript ui;
    ListWindow w({"Title"});
    const std::vector<Row> rows{documentRow("D1", {"first"}), documentRow("D2", {"second"})};
    w.load(rows);
    w.load(rows, 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"first", "second"})) << "loaded twice with skip existing";

    w.load({documentRow("D2", {"second, revised"}), documentRow("D3", {"never shown"})}, 0, 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"first", "second, revised"}));
    w.load({documentRow("D1", {"other version"}, "2")}, 0, 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"other version", "second, revised"}))
        << "without matching versions any version updates";
}

TEST(DocListView, FormatRulesWithConditionsAndEmptyValues)
{
    qantest::UiScript ui;
    ListWindow w({"Title", "State"});
    constexpr DWORD kGreen = 0x00FF00;
    w.addRule(0, 1, "state", "Released", kGreen);   // colour where the state is Released
    w.addRule(2, 1, "State", "");                   // bold where the state is empty
    w.addRule(3, 8, "State", "");                   // italic where the state is not empty
    w.addRule(0, 2, "Title", "zzz", 0x0000FF);      // applies everywhere, but a colour is set first
    w.addRule(2, 5, "State", "Released");           // condition 5 is no condition: ignored
    w.load({documentRow("D1", {"a", "RELEASED"}), documentRow("D2", {"b", ""}), documentRow("D3", {"c", "Draft"})});
    struct Expect {
        bool bold, italic;
        DWORD colour;
    } expected[] = {{false, true, kGreen}, {true, false, 0x0000FF}, {false, true, 0x0000FF}};
    for (int row = 0; row < 3; ++row) {
        DocListRowFormat format{};
        ASSERT_EQ(vyxdoclistview_CustomDraw(&format, row, &w.state), S_OK);
        EXPECT_EQ(format.bold != 0, expected[row].bold) << row;
        EXPECT_EQ(format.italic != 0, expected[row].italic) << row;
        EXPECT_TRUE(format.colourSet) << row;
        EXPECT_EQ(format.colour, expected[row].colour) << row;
    }
}

TEST(DocListView, RowsOpenIntoTheirRelationsAndTheSelectionKeepsToOneKindAndParent)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    ListWindow w({"Title"}, 0x10 | 0x20);
    w.load({documentRow("P1", {"assembly"}), documentRow("P2", {"frame"}), documentRow("P3", {"empty"})});

    // The library's relations: a group node with two documents under P1,
    // nothing under P3.
    auto relations = [](const clcmd::HandlerCall& c) -> HRESULT {
        const DocId* asked = reinterpret_cast<const DocId*>(clcmd::textAt(c.cmd, clcmd::kCmdDocArea));
        qantest::ResultSet set;
        if (std::string(asked->id.holdfast.achItemId) == "P1") {
            qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Title"},
                                  {documentRow("C1", {"bolt"}), documentRow("C2", {"nut"})});
            DocSearchResults& s = set.set;
            // Item 2: the group node (kind 2) holding both documents.
            vyxdmobj_DocSearchResultsExtend(&s, 1, 0);
            s.dwNumRows = 2;
            DocSearchResultItem* items = s.pItems.get();
            items[2] = DocSearchResultItem{};
            items[2].dwState = 2;
            items[2].lParent = -1;
            items[2].lRow = -1;
            for (DWORD child : {0u, 1u}) {
                items[child].lParent = 2;
                vyxutil_utlVyxListAdd(&items[2].indexes, &child, sizeof child);
            }
        }
        return vyxdmobj_DocSearchResultsWriteToVariant(c.extra, set.get());
    };
    HandlerOverride fetch(228, relations);
    vyxdmobj_SessionSetUserGroupPassword(&desktop.library.session, "jsmith", "eng", nullptr, 0);
    desktop.library.session.lLoggedIn = 1;
    vyxutil_utlSafeStrcpy(desktop.library.session.hdr.achName, sizeof desktop.library.session.hdr.achName, kLibrary);
    desktop.library.session.hdr.libType = vyxLibTypeHoldfastMgr;

    constexpr int kRowHeight = 17;
    EXPECT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 200, 2), 0) << "outside the box";
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "Children", "frame", "empty"}));
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 18 + 4, kRowHeight + 2), 1) << "the group's box, one level in";
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "Children", "bolt", "nut", "frame", "empty"}));
    // Opening a row whose relations are empty removes its box.
    EXPECT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 5 * kRowHeight + 2), 1);
    EXPECT_EQ(w.list()->itemCount(), 6) << "nothing opened";
    EXPECT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 5 * kRowHeight + 2), 0) << "no box any more";

    plat::Control* list = w.list();
    list->setStyle(plat::style::kMultiSelect, true);
    const auto refused = [&](int row, LONG maximum, bool extending) {
        const DocListItemChanging change{row, 1, extending ? 1 : 0};
        return vyxdoclistview_HandleItemChanging(&w.state, maximum, &change) == 1;
    };
    list->setSelection(0);
    EXPECT_TRUE(refused(1, 0, true)) << "a group node beside a document";
    EXPECT_TRUE(refused(2, 0, true)) << "a row of another parent";
    EXPECT_FALSE(refused(4, 0, true)) << "another top-level document";
    EXPECT_TRUE(refused(4, 1, true)) << "with at most one selected";
    EXPECT_FALSE(refused(2, 0, false)) << "a plain click starts a new selection";
    list->setItemSelected(4, true);
    DocList selected, all;
    vyxdoclistview_GetDocIds(&selected.list, &w.state, 0x2, nullptr, 0, nullptr);
    vyxdoclistview_GetDocIds(&all.list, &w.state, 0x1, nullptr, 0, nullptr);
    EXPECT_EQ(selected.items(), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(all.items(), (std::vector<std::string>{"P1", "C1", "C2", "P2", "P3"})) << "group nodes give no id";
    DocList members;
    const DocId parent = docId("P1");
    vyxdoclistview_GetDocIds(&members.list, &w.state, 0x4, &parent, 0x4, nullptr);
    EXPECT_EQ(members.items(), (std::vector<std::string>{"C1", "C2"}));

    // Closing takes the rows below away; the sort keeps the trees together.
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "frame", "empty"}));
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    vyxdoclistview_UserSortHandleColumnClick(&w.state, 0, {});
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"frame", "empty", "assembly", "Children", "nut", "bolt"}))
        << "descending: the group's documents sort among themselves under their row";
}

TEST(DocListView, HiddenGroupNodesShowTheirMembersInTheirPlace)
{
    qantest::UiScript ui;
    DesktopStandIn desktop;
    ListWindow w({"Title"}, 0x10 | 0x20, kDocListHideGroups);
    w.load({documentRow("P1", {"assembly"})});
    HandlerOverride fetch(228, [](const clcmd::HandlerCall& c) -> HRESULT {
        qantest::ResultSet set;
        qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Title"}, {documentRow("C1", {"bolt"})});
        DocSearchResults& s = set.set;
        vyxdmobj_DocSearchResultsExtend(&s, 1, 0);
        s.dwNumRows = 1;
        DocSearchResultItem* items = s.pItems.get();
        items[1] = DocSearchResultItem{};
        items[1].dwState = 3;
        items[1].lParent = -1;
        items[1].lRow = -1;
        items[0].lParent = 1;
        const DWORD member = 0;
        vyxutil_utlVyxListAdd(&items[1].indexes, &member, sizeof member);
        return vyxdmobj_DocSearchResultsWriteToVariant(c.extra, set.get());
    });
    desktop.library.session.lLoggedIn = 1;
    vyxutil_utlSafeStrcpy(desktop.library.session.hdr.achName, sizeof desktop.library.session.hdr.achName, kLibrary);
    desktop.library.session.hdr.libType = vyxLibTypeHoldfastMgr;
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "bolt"}));
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    ASSERT_EQ(vyxdoclistview_HandleLButtonDown(&w.state, 4, 2), 1);
    EXPECT_EQ(w.column(0), (std::vector<std::string>{"assembly", "bolt"})) << "on every opening";
}

TEST(DocListView, AsPeopleSeeIt)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    ListWindow w({"Title", "State", "Changed"});
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back(documentRow("D" + std::to_string(i), {"Document " + std::to_string(i), "Draft", "2004-01-02"}));
    w.load(rows);
    w.window().move({0, 0, 520, 320});
    w.window().show();
    EXPECT_GE(qantest::checkWindowOnScreen(w.window(), QStringLiteral(QAN_SCREENSHOT_DIR), "doclistview.png"), 1);
    EXPECT_EQ(w.list()->itemText(150, 0), "Document 150") << "rows come from the list's owner";
}
