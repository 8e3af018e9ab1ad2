// The record declaration dialog: the rows' texts, the file-plan location
// chosen per row, the grouping of the declarations by location, and the
// declaration calls that a library makes of them.

#include "client/commands/recordscmd.h"
#include "client/commands/tests/onscreen.h"
#include "client/commands/tests/requestqueue.h"

#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

using namespace clcmdtest;
using namespace clcmd;

namespace {

FilePlanLocation location(const char* name, const char* second, bool isDefault = false)
{
    FilePlanLocation l{name, second, isDefault, std::vector<BYTE>(kLocationSize, 0)};
    setFieldText(l.entry.data(), 0, 257, name);
    setFieldText(l.entry.data(), 257, 259, second);
    return l;
}

DeclarationRow row(const char* item, LONG mode, std::vector<FilePlanLocation> locations = {}, int chosen = -1)
{
    DeclarationRow r;
    r.doc = docId(item, "");
    vyxutil_utlSafeStrcpy(r.doc.id.holdfast.achVersion, sizeof r.doc.id.holdfast.achVersion, "1");
    r.className = "Contracts";
    r.mode = mode;
    r.locations = std::move(locations);
    r.chosen = chosen;
    return r;
}

} // namespace

TEST(RecordDeclaration, ModeOneRowsGoTogetherByTheirLocation)
{
    const std::vector<FilePlanLocation> plan = {location("Legal", "2026"), location("Sales", "EU"),
                                                location("LEGAL", "2026")};
    std::vector<DeclarationRow> rows = {row("A", 1, plan, 0), row("B", 1, plan, 1), row("C", 1, plan, 2),
                                        row("D", 0), row("E", 1, plan, 0), row("F", 2)};
    EXPECT_EQ(declarationGroups(rows), (std::vector<std::vector<std::size_t>>{{0, 2, 4}, {1}}));
    rows[2].result = 0;   // sent already
    rows[4].chosen = -1;  // not ready
    EXPECT_EQ(declarationGroups(rows), (std::vector<std::vector<std::size_t>>{{0}, {1}}));

    // The locations of a class: up to the first entry marked unused.
    Object cls(vyxDmObjTypeClassCfg, "Contracts");
    for (int i = 0; i < 3; ++i) {
        cls.setText(kClassLocations + kLocationSize * i, 257, "L" + std::to_string(i));
        cls.setText(kClassLocations + kLocationSize * i + 257, 259, "S" + std::to_string(i));
    }
    cls.setWord(kClassLocations + kLocationSize + 528, 1);
    cls.setWord(kClassLocations + kLocationSize * 3 + 516, static_cast<DWORD>(-1));
    const auto locations = filePlanLocations(cls.object);
    ASSERT_EQ(locations.size(), 3u);
    EXPECT_EQ(locations[2].second, "S2");
    EXPECT_TRUE(locations[1].isDefault);
    EXPECT_FALSE(locations[0].isDefault);
}

TEST(RecordDeclaration, TheDialogAsksForMissingLocationsAndSendsEachRowOnce)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = loggedInLibrary("declare_dialog");
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    const std::vector<FilePlanLocation> plan = {location("Legal", "2026"), location("Sales", "EU", true)};
    std::vector<DeclarationRow> rows = {row("A", 0), row("B", 1, plan), row("C", 2), row("D", 1, plan, 0),
                                        row("E", 1, plan, 0)};
    RecordDeclarationDialog* seen = nullptr;
    ui.answerOnce(kDeclareDialog, [&](plat::DialogDriver& d) {
        seen = d.as<RecordDeclarationDialog>();
        const plat::Control* list = d.control(kDeclareDocs);
        EXPECT_EQ(list->itemText(0, 0), "Not sent");
        EXPECT_EQ(list->itemText(0, 1), "Declare");
        EXPECT_EQ(list->itemText(1, 0), "Choose a location");
        EXPECT_EQ(list->itemText(1, 2), "(not chosen)");
        EXPECT_EQ(list->itemText(2, 1), "Declare with related documents");
        EXPECT_EQ(list->itemText(3, 2), "Legal (2026)");
        EXPECT_FALSE(d.visible(kDeclareLocations));

        // A mode-1 row without a location blocks the declaration.
        d.press(kDeclareDeclare);
        EXPECT_FALSE(static_cast<plat::Dialog&>(d.window()).isEnded());
        EXPECT_TRUE(seen->calls.empty()) << "nothing sent";

        d.selectItems(kDeclareDocs, {1, 3});
        EXPECT_FALSE(d.visible(kDeclareLocations)) << "two rows: no locations";
        d.selectItems(kDeclareDocs, {1});
        ASSERT_TRUE(d.visible(kDeclareLocations));
        EXPECT_EQ(d.items(kDeclareLocations), (std::vector<std::string>{"Legal", "Sales"}));
        EXPECT_EQ(d.selection(kDeclareLocations), 1) << "the default location first";
        d.press(kDeclareUseLocation);
        EXPECT_EQ(list->itemText(1, 2), "Sales (EU)");

        // This library has no records server: it refuses the declaration of
        // the mode-0 row, and the dialog stays open with that row failed.
        d.press(kDeclareDeclare);
        EXPECT_EQ(seen->calls, (std::vector<std::vector<std::size_t>>{{0}}));
        EXPECT_FALSE(static_cast<plat::Dialog&>(d.window()).isEnded());
        EXPECT_EQ(list->itemText(0, 0), "Failed");
        EXPECT_NE(seen->rows()[0].result, kRowNotSent);
        // Declare again: only what was not sent goes, mode 2 next.
        d.press(kDeclareDeclare);
        EXPECT_EQ(seen->calls, (std::vector<std::vector<std::size_t>>{{2}}));
        EXPECT_EQ(seen->rows()[1].result, kRowNotSent) << "mode 1 waits behind the refused call";
        d.press(plat::IDCANCEL);
    });
    RecordDeclarationDialog dialog(rows, nullptr, lib.get());
    EXPECT_EQ(dialog.doModal(), plat::IDCANCEL);
    ui.takeFailures();
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

TEST(RecordDeclaration, TheCommandNeedsRecordsManagement)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    for (LibSession* s : {&lib->login, &lib->session})
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, "NoRecordsHere");
    DocList docs({docId("A")});
    EXPECT_EQ(vyxdeclareDORcmd_cmdDeclareAsRecords(nullptr, &docs.list, nullptr, {}, lib.get()), E_FAIL);
    EXPECT_TRUE(ui.windows().empty()) << "no configuration: nothing shown";
    EXPECT_EQ(vyxdeclareDORcmd_cmdDeclareAsRecords(nullptr, &docs.list, nullptr, {}, nullptr), E_FAIL);
}

TEST(RecordDeclarationOnScreen, TheDialogLaysOutItsControls)
{
    auto lib = libraryRecord(true);
    const std::vector<FilePlanLocation> plan = {location("Legal", "2026"), location("Sales", "EU", true)};
    RecordDeclarationDialog dialog({row("A", 0), row("B", 1, plan)}, nullptr, lib.get());
    renderAndCheck(dialog, "record-declaration.png");
}
