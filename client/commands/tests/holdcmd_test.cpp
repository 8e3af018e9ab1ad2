// Process holds: the grouping of documents by the hold configurations that
// apply to them, the hold list property, and the hold dialog placing and
// releasing holds in a Holdfast library on disk.

#include "client/commands/holdcmd.h"
#include "client/commands/tests/onscreen.h"
#include "client/commands/tests/requestqueue.h"

#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QTimer>

using namespace clcmdtest;
using namespace clcmd;

namespace {

// Holds are checked at three levels: the text of the hold list property, the sorting of documents
// into dialogs, and the dialog itself on a library on disk. The helpers build configurations and
// documents in memory and turn results into plain names for comparison. The steps of the library
// test build on each other: the first dialog places a hold, the monitor lists it, and a later
// dialog releases it. Between them the stored requests are read back through this queue
// description, so the order of those steps must stay.
constexpr RequestQueue kHoldRequests{vyxDmObjTypeHoldRequest, 7, 7, 0, 920, 2192};

// The scope decides which documents a configuration is offered for; the description is the text
// the dialog shows for it. Both are written at their offsets in the partial object.
PartialObject holdCfg(const char* name, LONG scope, const char* description = "")
{
    PartialObject p = partial(vyxDmObjTypeHoldCfg, name);
    setWordAt(&p, kHoldCfgScope, static_cast<DWORD>(scope));
    setFieldText(&p, kHoldCfgDescription, 257, description);
    return p;
}

// Owns a list of configurations for the length of a scope: the constructor adds each one in the
// order given and the destructor frees the list. The object must outlive the calls that are handed
// its list.
struct HoldCfgs {
    utlVyxList list{};
    explicit HoldCfgs(std::initializer_list<PartialObject> cfgs)
    {
        for (const PartialObject& p : cfgs)
            vyxdmobj_PartialObjectListAddObject(&list, &p);
    }
    ~HoldCfgs() { vyxdmobj_PartialObjectListFree(&list); }
};

// Keeps the order, so a comparison also checks the order in which a dialog offers its
// configurations.
std::vector<std::string> namesOf(const std::vector<PartialObject>& cfgs)
{
    std::vector<std::string> out;
    for (const PartialObject& p : cfgs)
        out.emplace_back(p.hdr.achName);
    return out;
}

std::vector<std::string> itemsOf(const std::vector<DocId>& docs)
{
    // Reads the Holdfast member of the id, so it suits documents of that library type only.
    std::vector<std::string> out;
    for (const DocId& d : docs)
        out.emplace_back(d.id.holdfast.achItemId);
    return out;
}

// A document of no class, at its first version.
DocId heldDoc(const char* item)
{
    DocId id = docId(item, "");
    vyxutil_utlSafeStrcpy(id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion, "1");
    return id;
}

} // namespace

TEST(HoldList, EntriesAreAddedAndRemovedAsText)
{
    // An entry is written as configuration(holder), and removal needs both parts to match.
    EXPECT_EQ(holdListRemove("C1(u1), C2(u2)", "C1", "u1"), "C2(u2)");
    EXPECT_EQ(holdListAdd("C2(u2)", "C3", "u1"), "C2(u2), C3(u1)");
    EXPECT_EQ(holdListAdd("", "C3", "u1"), "C3(u1)");
    EXPECT_EQ(holdListAdd("C3(u1)", "C3", "u1"), "C3(u1), C3(u1)") << "no check for an equal entry";
    // Both the first and the last entry match C1 and u1, and both go. One removal therefore also
    // clears repeats that holdListAdd let in.
    EXPECT_EQ(holdListRemove(" c1(U1) ,, C2(u2),C1(u1)", "C1", "u1"), "C2(u2)") << "any case, empty parts dropped";
    EXPECT_EQ(holdListRemove("C2(u2)", "C1", "u1"), "C2(u2)");
    EXPECT_EQ(holdListRemove("C1(u1)", "C1", "u1"), "");
    const std::string holder(80, 'h');
    EXPECT_EQ(holdListAdd("", "C", holder), "C(" + std::string(64, 'h') + ")") << "the holder is cut to 64";
    std::string longList;
    // Uncut, the 300 entries would take 3188 characters: 10 of 7, 90 of 8 and 200 of 9, with 299
    // separators of 2. The limit of 2048 checked below therefore comes into play.
    for (int i = 0; i < 300; ++i)
        longList = holdListAdd(longList, "Cfg" + std::to_string(i), "u");
    EXPECT_LE(holdListRemove(longList, "Cfg0", "u").size(), 2048u);
}

TEST(HoldGroups, DocumentsGoToTheDialogsOfTheirConfigurations)
{
    auto lib = libraryRecord(true);
    // Only X and Y exist as classes. U2 names a class that is not stored, and is grouped with the
    // unclassified U1.
    for (const char* cls : {"X", "Y"}) {
        Object c(vyxDmObjTypeClassCfg, cls);
        c.store();
    }
    storeLinks({{vyxDmObjTypeHoldCfg, "LitX"}}, vyxDmObjTypeClassCfg, nullptr, {partial(vyxDmObjTypeClassCfg, "X")});
    storeLinks({{vyxDmObjTypeHoldCfg, "Both"}}, vyxDmObjTypeClassCfg, nullptr, {partial(vyxDmObjTypeClassCfg, "X")});
    DocList docs({docId("X1", "X"), docId("Y1", "Y"), docId("U1", ""), docId("X2", "X"), docId("U2", "Unknown")});

    // Scope 1 reaches classified documents, 2 every document, 3 those of a linked class, 4 those
    // of a linked class and the unclassified, 5 the unclassified alone. LitX and Both are linked
    // to X, so X gets LitX, Both, All and Every, Y gets All and Every, and the unclassified get
    // Every, Loose and Both.
    HoldCfgs cfgs({holdCfg("LitX", 3), holdCfg("All", 1), holdCfg("Every", 2), holdCfg("Loose", 5),
                   holdCfg("Both", 4)});
    const auto groups = holdGroups(&cfgs.list, &docs.list, lib.get());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "X");
    EXPECT_EQ(groups[0].mode, HoldMode::kClassOrAll);
    // Configurations linked to the class come before the general ones: Both moves ahead of All
    // although it was given last.
    EXPECT_EQ(namesOf(groups[0].configs), (std::vector<std::string>{"LitX", "Both", "All", "Every"}));
    EXPECT_EQ(itemsOf(groups[0].docs), (std::vector<std::string>{"X1", "X2"}));
    EXPECT_EQ(groups[1].mode, HoldMode::kClassOrAll);
    EXPECT_EQ(namesOf(groups[1].configs), (std::vector<std::string>{"All", "Every"}));
    EXPECT_EQ(itemsOf(groups[1].docs), (std::vector<std::string>{"Y1"}));
    EXPECT_EQ(groups[2].mode, HoldMode::kGroupB);
    EXPECT_EQ(namesOf(groups[2].configs), (std::vector<std::string>{"Every", "Loose", "Both"}));
    EXPECT_EQ(itemsOf(groups[2].docs), (std::vector<std::string>{"U1", "U2"}));

    // Without configurations for every classified document, Y is left to
    // the last dialog, which offers none.
    HoldCfgs classOnly({holdCfg("LitX", 3), holdCfg("Loose", 5)});
    const auto later = holdGroups(&classOnly.list, &docs.list, lib.get());
    // The group without configurations comes last, so the unclassified documents move up to index
    // 1 and Y falls back to index 2.
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[1].mode, HoldMode::kGroupB);
    EXPECT_EQ(later[2].mode, HoldMode::kNoConfig);
    EXPECT_TRUE(later[2].configs.empty());
    EXPECT_EQ(itemsOf(later[2].docs), (std::vector<std::string>{"Y1"}));
}

TEST(HoldCommand, HoldsArePlacedAndReleasedInTheLibrary)
{
    qantest::UiScript ui;
    answerErrors(ui);
    const std::string repo = "hold_dialog";
    auto lib = loggedInLibrary(repo);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    // The administrator's hold configuration, for every document.
    {
        auto link = std::make_unique<CfgLink>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink,
                                  nullptr);
        link->aNodes[0].objType = vyxDmObjTypeHoldCfg;
        link->lNodeCount = 1;
        // Scope 2 includes documents without a class, which H1 and H2 are; scope 1 or 3 would
        // offer them nothing.
        HoldCfgs mine({holdCfg("Litigation", 2, "Court case 17")});
        ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &mine.list, repo.c_str(),
                                                   reinterpret_cast<DmObj*>(link.get()), vyxDmObjTypeUserCfg,
                                                   kAdmin, &kNeverCheck, 0),
                  S_OK);
    }
    DocList docs({heldDoc("H1"), heldDoc("H2")});
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 62);
    setCmdFlags(cmd.get(), flag::kInteractive);

    // Both documents held, the same one twice; the second released again before OK.
    ui.answerOnce(kHoldDialog, [&](plat::DialogDriver& d) {
        // Neither document has a class, so a single dialog covers both and one answer is enough.
        EXPECT_NE(d.caption().find("unclassified"), std::string::npos) << d.caption();
        EXPECT_EQ(d.items(kHoldConfig), (std::vector<std::string>{"Litigation"}));
        EXPECT_EQ(d.text(kHoldDescription), "Court case 17");
        EXPECT_FALSE(d.visible(kHoldRefresh));
        EXPECT_TRUE(d.items(kHoldList).empty());
        d.selectItems(kHoldDocs, {0, 1});
        // Two documents times one configuration make two rows, and the second press adds none.
        d.press(kHoldHold);
        d.press(kHoldHold);
        EXPECT_EQ(d.items(kHoldList).size(), 2u) << "one slot per document and configuration";
        EXPECT_EQ(d.control(kHoldList)->itemText(1, 1), "New");
        d.selectItems(kHoldList, {1});
        d.press(kHoldRelease);
        EXPECT_EQ(d.items(kHoldList).size(), 1u) << "a new hold released is simply dropped";
        d.press(kHoldOk);
    });
    EXPECT_EQ(runHoldDialogs(nullptr, &docs.list, cmd.get(), {}, lib.get()), S_OK);
    // The library's hold list: holder, holder kind, configuration, document.
    auto stored = queueEntries(lib.get(), kHoldRequests);
    // Only H1 reaches the library, since the new hold on H2 was dropped before OK.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(textOf(stored[0], 0), kAdmin);
    EXPECT_EQ(wordOf(stored[0], 132), 4u);
    EXPECT_EQ(textOf(stored[0], 136), "Litigation");
    // The document is stored as a whole DocId from byte 224 on; adding the member's own offset
    // leads to its item text.
    EXPECT_EQ(textOf(stored[0], 224 + offsetof(DocId, id)), "H1");

    // The monitor, by user: the held document fills the list.
    {
        // The monitor is filtered by user below, so the library's list of users is written to the
        // cache before that dialog opens.
        utlVyxList users{};
        NameEntry admin{};
        vyxutil_utlSafeStrcpy(admin.achName, sizeof admin.achName, kAdmin);
        vyxutil_utlSafeStrcpy(admin.achDisplayName, sizeof admin.achDisplayName, kAdmin);
        vyxdmobj_NameListAdd(&users, &admin);
        EXPECT_EQ(vyxcache_serverWriteNameList(&users, repo.c_str(), vyxDmObjTypeUserCfg, nullptr, &kNeverCheck, 0),
                  S_OK);
        vyxdmobj_NameListFree(&users);
    }
    ui.answerOnce(kHoldDialog, [&](plat::DialogDriver& d) {
        // With neither documents nor a command record the same dialog runs as a monitor: it offers
        // Refresh in place of Hold.
        EXPECT_FALSE(d.visible(kHoldHold));
        EXPECT_TRUE(d.visible(kHoldRefresh));
        EXPECT_FALSE(d.visible(kHoldFilterValue));
        d.select(kHoldFilterKind, 2);
        EXPECT_TRUE(d.visible(kHoldFilterValue));
        // The lists are filled by this press, after the kind of filter has been chosen.
        d.press(kHoldRefresh);
        EXPECT_EQ(d.items(kHoldDocs), (std::vector<std::string>{"H1"}));
        EXPECT_EQ(d.items(kHoldList), (std::vector<std::string>{"Litigation"}));
        EXPECT_EQ(d.control(kHoldList)->itemText(0, 1), "Held");
        // Cancel leaves the stored hold alone, and the next dialog relies on finding it.
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(runHoldDialogs(nullptr, nullptr, nullptr, {}, lib.get()), S_OK);

    // The held document's hold released.
    ui.answerOnce(kHoldDialog, [&](plat::DialogDriver& d) {
        ASSERT_EQ(d.items(kHoldList).size(), 1u) << "the library's hold is listed";
        EXPECT_EQ(d.control(kHoldList)->itemText(0, 1), "Held");
        d.selectItems(kHoldList, {0});
        d.press(kHoldRelease);
        // Unlike a new hold, one already stored keeps its row and is only marked for release.
        EXPECT_EQ(d.control(kHoldList)->itemText(0, 1), "Release");
        d.press(kHoldOk);
    });
    EXPECT_EQ(runHoldDialogs(nullptr, &docs.list, cmd.get(), {}, lib.get()), S_OK);
    // A release takes the request out of the queue; no entry marked as released stays behind.
    EXPECT_TRUE(queueEntries(lib.get(), kHoldRequests).empty());
    EXPECT_EQ(vyxprocessholdcmd_cmdProcessHold(nullptr, &docs.list, cmd.get(), {}, nullptr), E_FAIL);
    // This build has no hold monitor modules (plug-in product 9) to bring up
    // to date: the command refuses before any dialog.
    const auto holdDialogs = [&] {
        const auto seen = ui.windows();
        return std::count_if(seen.begin(), seen.end(), [](const auto& w) { return w.templateId == kHoldDialog; });
    };
    // The script remembers the dialogs answered earlier in this test, so the refusal is shown by
    // an unchanged count and not by a count of zero.
    const auto shown = holdDialogs();
    EXPECT_EQ(vyxprocessholdcmd_cmdProcessHold(nullptr, &docs.list, cmd.get(), {}, lib.get()), E_FAIL);
    EXPECT_EQ(holdDialogs(), shown);
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

TEST(HoldDialogOnScreen, TheDialogLaysOutItsControls)
{
    auto lib = loggedInLibrary("hold_screen");   // its empty hold list is read without a message
    for (HoldMode mode : {HoldMode::kGroupB, HoldMode::kMonitor}) {
        // The dialog is built directly, without the grouping, so the test picks the mode itself.
        HoldGroup group;
        group.mode = mode;
        group.configs = {holdCfg("Litigation", 2, "Court case")};
        group.docs = {docId("H1", "")};
        HoldDialog dialog(group, nullptr, nullptr, lib.get());
        renderAndCheck(dialog, mode == HoldMode::kMonitor ? "hold-monitor.png" : "hold.png");
    }
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}
