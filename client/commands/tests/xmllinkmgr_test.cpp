// The component link manager: which buttons a user may press, documents added
// from the desktop's selection, order and primary marks carried to the links.

#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/clscreen.h"
#include "client/commands/xmllinkmgr.h"
#include "client/commands/xmltree.h"

#include "platform/gui/qtview.h"
#include "platform/menu.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

using namespace clcmdtest;
using namespace clcmd;

namespace {

// Tests the link manager dialog on links held in memory. Component pairs a stored-style
// configuration, which sets the limits and the class, with the list of links, and it owns both.
// The dialog gets pointers to them, so a Component has to outlive the dialog's run, and what the
// dialog applies can be read back from the same list afterwards. The scripted answers press the
// buttons while doModal runs; the checks on the links follow once it has returned.
struct Component {
    Object cfg{vyxDmObjTypeDTDCompCfg, "Chapters"};
    utlVyxList links{};
    explicit Component(DWORD maxLinks, DWORD maxPrimary = 1)
    {
        cfg.setText(dtdcomp::kClassName, 65, "Chapter");
        cfg.setWord(dtdcomp::kLinkKind, kLinkByClass);
        cfg.setWord(dtdcomp::kMaxLinks, maxLinks);
        cfg.setWord(dtdcomp::kMaxPrimary, maxPrimary);
        cfg.setWord(dtdcomp::kShownCount, 2);
    }
    ~Component()
    {
        // Each link is freed as an object first and the array after it, since the links can no
        // longer be reached once the array is gone. The pointer check covers a list that never had
        // a link.
        CpDoc* l = static_cast<CpDoc*>(links.pArray.get());
        for (DWORD i = 0; l && i < links.dwNumInList; ++i)
            vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&l[i]));
        vyxutil_utlVyxListFree(&links, nullptr, sizeof(CpDoc));
    }
    void link(const DocId& parent, const std::string& child, LONG sequence, bool primary = false)
    {
        CpDoc l{};
        // Initializing gives the link its library and object type; the fields below are set
        // afterwards so that they are not overwritten.
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&l), vyxLibTypeHoldfastMgr, vyxDmObjTypeCpDocLink, nullptr);
        l.parent = parent;
        l.child = docId(child, "Chapter");
        l.lCommandId = kXmlComponentRelation;
        l.lSequence = sequence;
        if (primary)
            l.dwFlags |= kLinkPrimary;
        vyxutil_utlVyxListAdd(&links, &l, sizeof l);
    }
    // There is no range check: the index must be below dwNumInList.
    CpDoc& at(DWORD i) { return static_cast<CpDoc*>(links.pArray.get())[i]; }
    std::vector<std::string> children()
    {
        std::vector<std::string> out;
        for (DWORD i = 0; i < links.dwNumInList; ++i)
            out.push_back(at(i).child.id.holdfast.achItemId);
        return out;
    }
};

} // namespace

// Opens the dialog once for each combination of right, lock and limit. With two links present, a
// maximum of 3 leaves room to add and a maximum of 2 does not, while marking a link as primary
// does not depend on that maximum.
TEST(XmlLinkManager, ButtonsFollowRightsLockAndLimits)
{
    qantest::UiScript ui;
    answerErrors(ui);
    auto lib = libraryRecord(true);
    const DocId book = docId("B1", "Book");
    struct Case {
        const char* what;
        int editable;
        bool checkedOut;
        DWORD maxLinks;
        bool add, primary;
    } cases[] = {
        {"room for one more", 1, false, 3, true, true},
        {"at the maximum", 1, false, 2, false, true},
        {"without the right", 0, false, 3, false, false},
        {"parent checked out", 1, true, 3, false, false},
    };
    for (const Case& c : cases) {
        // A new set of links for each case, because the dialog works on the list it is given.
        Component comp(c.maxLinks);
        comp.link(book, "C1", 1);
        comp.link(book, "C2", 2);
        XmlLinkMgrDialog dialog;
        dialog.component = comp.cfg.object;
        dialog.links = &comp.links;
        dialog.parent = book;
        // The flag goes on the dialog's own copy of the parent, so book stays unmarked for the
        // next case.
        dialog.parent.dwRowFlags = c.checkedOut ? 0x1 : 0;
        dialog.lib = lib.get();
        dialog.editable = c.editable;
        ui.answerOnce(kLinkMgrDialog, [&](plat::DialogDriver& d) {
            EXPECT_EQ(d.items(kLinkMgrList).size(), 2u) << c.what;
            EXPECT_EQ(d.text(kLinkMgrMaxLinks), std::to_string(c.maxLinks)) << c.what;
            EXPECT_EQ(d.enabled(kLinkMgrAdd), c.add) << c.what;
            EXPECT_EQ(d.enabled(kLinkMgrPrimary), c.primary) << c.what;
            EXPECT_FALSE(d.enabled(kLinkMgrDelete)) << c.what << ": nothing selected";
            d.selectItems(kLinkMgrList, {0});
            EXPECT_EQ(d.enabled(kLinkMgrUp), c.editable == 1 && !c.checkedOut) << c.what;
            // Moving needs exactly one selected row, while deleting works on several, so the
            // second selection turns Up off and leaves Delete on for an editor.
            d.selectItems(kLinkMgrList, {0, 1});
            EXPECT_FALSE(d.enabled(kLinkMgrUp)) << c.what << ": two rows selected";
            EXPECT_EQ(d.enabled(kLinkMgrDelete), c.editable == 1 && !c.checkedOut) << c.what;
            EXPECT_TRUE(d.enabled(kLinkMgrDone)) << c.what;
            d.press(kLinkMgrDone);
        });
        EXPECT_EQ(dialog.doModal(), plat::IDOK) << c.what;
        EXPECT_EQ(dialog.changed, c.editable) << c.what << ": Done reports a change only for an editor";
    }
}

// One session with the dialog: add from the desktop, reorder, mark as primary, then apply and read
// the links back.
TEST(XmlLinkManager, AddsChosenDocumentsOnceAndCarriesOrderAndPrimaryMarks)
{
    qantest::UiScript ui;
    answerErrors(ui);
    DesktopStandIn desktop;
    auto lib = libraryRecord(true);
    const DocId book = docId("B1", "Book");
    Component comp(5, 1);
    comp.link(book, "C1", 1);
    // Of the four selected documents, book is the parent and C1 is already linked, so only C2 and
    // C3 are new and the list grows from 1 row to 3.
    desktop.selected.assign({book, docId("C1", "Chapter"), docId("C2", "Chapter"), docId("C3", "Chapter")});
    XmlLinkMgrDialog dialog;
    dialog.component = comp.cfg.object;
    dialog.links = &comp.links;
    dialog.parent = book;
    dialog.lib = lib.get();
    dialog.editable = 1;
    ui.answerOnce(kLinkMgrDialog, [&](plat::DialogDriver& d) {
        d.press(kLinkMgrAdd);
        EXPECT_EQ(d.items(kLinkMgrList).size(), 3u) << "the parent and a linked document are not added";
        d.selectItems(kLinkMgrList, {0});
        d.press(kLinkMgrUp);   // the first row stays first
        // C1 changes places with C2, so the rows read C2, C1, C3. C3 is then asked to move below
        // the last row, which changes nothing.
        d.press(kLinkMgrDown);
        d.selectItems(kLinkMgrList, {2});
        d.press(kLinkMgrDown);   // the last row stays last
        d.selectItems(kLinkMgrList, {0, 1, 2});
        d.press(kLinkMgrPrimary);
        EXPECT_FALSE(d.enabled(kLinkMgrPrimary)) << "the maximum of primary links is reached";
        d.press(kLinkMgrApply);
        d.press(kLinkMgrDone);
    });
    EXPECT_EQ(dialog.doModal(), plat::IDOK);
    EXPECT_EQ(dialog.changed, 1);
    // The array keeps the order in which the links were added; the new row order is found only in
    // lSequence. Rows C2, C1, C3 therefore give C1 the number 2, C2 the number 1 and C3 the number
    // 3.
    ASSERT_EQ(comp.children(), (std::vector<std::string>{"C1", "C2", "C3"}));
    EXPECT_EQ(comp.at(0).lSequence, 2) << "C1 moved down one row";
    EXPECT_EQ(comp.at(1).lSequence, 1);
    EXPECT_EQ(comp.at(2).lSequence, 3);
    for (DWORD i = 0; i < 3; ++i)
        EXPECT_TRUE(comp.at(i).dwFlags & kLinkPrimary) << i << ": all three marked while none was primary";
    // C2 was linked by the dialog and not by the helper, so its fields show what Add itself fills
    // in.
    const CpDoc& added = comp.at(1);
    EXPECT_EQ(added.lCommandId, kXmlComponentRelation);
    EXPECT_TRUE(vyxdmobj_DocIdsAreSame(&added.parent, &book));
    EXPECT_EQ(added.lTick, kLinkByClass);
    EXPECT_STREQ(added.achTickText, "Chapter");
    EXPECT_EQ(added.lInitMark, 5);
    // The mask covers the bits 0x08, 0x10, 0x20 and 0x40. The expected 0x58 is 0x08, 0x10 and
    // 0x40, with 0x20 left clear.
    EXPECT_EQ(added.dwFlags & 0x78u, 0x58u) << "fixed, latest version and carried on; no online limit";
    // Pressing Add once asked the desktop for its selection with one filter.
    ASSERT_EQ(desktop.filters.size(), 1u);
}

// Right-clicks a row and records the menu that opens. The menu is found by the name in the
// component's configuration, so it must be stored before the dialog runs.
TEST(XmlLinkManager, TheDocumentsPopupMenuRunsOnTheSelectedRows)
{
    qantest::UiScript ui;
    answerErrors(ui);
    Object menu(vyxDmObjTypeMenuCfg, "ChapterDocuments");
    MenuEntry& e = menu.as<MenuCfg>()->entries[0];
    e.lType = vyxMenuItemTypeCommand;
    e.lValue1 = 1;
    e.area.type1.lValue = 42;
    vyxutil_utlSafeStrcpy(e.achText, sizeof e.achText, "View");
    menu.as<MenuCfg>()->lEntryCount = 1;
    menu.store();
    auto lib = libraryRecord(true);
    const DocId book = docId("B1", "Book");
    Component comp(5);
    // The menu names lie one after another in fields of 65 bytes, so an offset of 2 * 65 fills the
    // third.
    comp.cfg.setText(dtdcomp::kDocumentMenus + 2 * 65, 65, "ChapterDocuments");
    comp.link(book, "C1", 1);
    comp.link(book, "C2", 2);
    std::vector<std::string> shown;
    ui.answerMenuOnce([&](const plat::Menu& m) {
        for (int i = 0; i < m.count(); ++i)
            shown.push_back(m.item(i).text);
        // Zero stands for no choice, so the menu closes without running a command.
        return 0u;
    });
    XmlLinkMgrDialog dialog;
    dialog.component = comp.cfg.object;
    dialog.links = &comp.links;
    dialog.parent = book;
    dialog.lib = lib.get();
    dialog.editable = 1;
    ui.answerOnce(kLinkMgrDialog, [&](plat::DialogDriver& d) {
        // Rows count from 0, so this is the second one, C2.
        d.rightClick(kLinkMgrList, 1);
        d.press(kLinkMgrDone);
    });
    dialog.doModal();
    // The check comes after the dialog has closed, so a menu that never opened fails it too, with
    // an empty list.
    EXPECT_EQ(shown, (std::vector<std::string>{"View"}));
}

TEST(XmlLinkManagerOnScreen, LaysOutItsControls)
{
    auto lib = libraryRecord(true);
    const DocId book = docId("B1", "Book");
    Component comp(5);
    // One link is primary and the other is not, so the picture shows both kinds of row.
    comp.link(book, "C1", 1, true);
    comp.link(book, "C2", 2);
    XmlLinkMgrDialog dialog;
    dialog.component = comp.cfg.object;
    dialog.links = &comp.links;
    dialog.parent = book;
    dialog.lib = lib.get();
    dialog.editable = 1;
    clcmdtest::renderAndCheck(dialog, "xml-link-manager.png");
}
