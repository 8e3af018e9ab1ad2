// The document security command and dialog: one document's entries kept
// with code 1 and removed with code 2, the ordered actions of several
// documents, the name filter, a command without the user, and on the screen
// the dialog at a small size and one document on a library not reached.

#include "client/commands/securitycmd.h"
#include "client/commands/tests/clcmdtest.h"
#include "client/commands/tests/screentest.h"

#include "platform/gui/qtview.h"
#include "platform/viewservices.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

using namespace clcmdtest;
using namespace clcmd;
using namespace clcmd::security;

namespace {

// One word holds both values: the type in the low bits, the level shifted above it. entry("eng",
// 2) gives 2 | (1 << kAccessEntryLevelShift). A type must stay below the shift or it would run
// into the level.
AccessEntry entry(const char* name, DWORD type, DWORD level = 1)
{
    AccessEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, name);
    e.dwAccess = type | (level << kAccessEntryLevelShift);
    return e;
}

// The document's entries as the library would answer them.
class DocumentSecurity : public SecurityDialog {
public:
    using SecurityDialog::SecurityDialog;
    // To be filled before the dialog is opened or rendered; the entries are handed over in this
    // order.
    std::vector<AccessEntry> stored;

protected:
    // Takes the place of the question to the library, so the dialog gets its entries without a
    // driver. An empty `stored` is a successful answer with no entries.
    HRESULT readDocumentSecurity(utlVyxList* list) override
    {
        for (const AccessEntry& e : stored)
            vyxdmobj_SecurityListAddObject(list, &e);
        return S_OK;
    }
};

// A Brixom library record (access levels) with users and groups in the cache.
std::unique_ptr<ClientLib> brixomLibrary()
{
    auto lib = libraryRecord(true);
    lib->session.hdr.libType = lib->login.hdr.libType = vyxLibTypeBrixomDS;
    // The tests pick names by position. Position 2 of the users is zed and position 1 of the
    // groups is qa, whether the list is shown as written here or sorted by name.
    for (auto [kind, names] : {std::pair{vyxDmObjTypeUserCfg, std::vector<const char*>{"grab", "abc", "zed"}},
                               std::pair{vyxDmObjTypeGroupCfg, std::vector<const char*>{"eng", "qa"}}}) {
        utlVyxList list{};
        for (const char* n : names) {
            NameEntry e{};
            vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, n);
            vyxdmobj_NameListAdd(&list, &e);
        }
        EXPECT_EQ(vyxcache_serverWriteNameList(&list, kLibrary, kind, nullptr, &kNeverCheck, 0), S_OK);
        vyxdmobj_NameListFree(&list);
    }
    return lib;
}

using Entries = std::vector<std::pair<std::string, DWORD>>;

// Reads the list last sent as a plain array of entries and pairs each name with its action code,
// which is not the type given to entry().
Entries sentEntries(const SecurityDialog& dialog)
{
    Entries out;
    const auto* entries = static_cast<const AccessEntry*>(dialog.sentList.pArray.get());
    // The array pointer may be null when nothing was sent; the result is then empty.
    for (DWORD i = 0; entries && i < dialog.sentList.dwNumInList; ++i)
        out.emplace_back(entries[i].achName, actionOf(entries[i]));
    return out;
}

} // namespace

TEST(Security, OneDocumentSendsKeptEntriesWithCode1AndRemovedOnesWithCode2)
{
    auto lib = brixomLibrary();
    DesktopStandIn desktop;
    qantest::UiScript ui;
    answerErrors(ui);
    DocList one({docId("S1")});
    CommandRecord cmd(vyxLibTypeBrixomDS, 39);
    DocumentSecurity dialog(&one.list, cmd.get(), lib.get());
    // The 2 of eng is its type, not an action: after Reset it shows code 1 like the others. The
    // code 2 seen after Remove is the mark for removal.
    dialog.stored = {entry("alice", 1), entry("eng", 2), entry("bob", 1)};
    // Set up before doModal, which returns only once the dialog has closed; all the steps below
    // run inside that call.
    ui.answerOnce(kSecurityDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kSecurityEntries), (std::vector<std::string>{"alice", "eng", "bob"}));
        EXPECT_FALSE(d.visible(kSecurityActions)) << "one document: no action list";
        d.selectItems(kSecurityEntries, {1});
        d.press(kSecurityRemove);
        EXPECT_EQ(d.items(kSecurityEntries), (std::vector<std::string>{"alice", "bob"}));
        EXPECT_EQ(dialog.workingEntries(), (Entries{{"alice", 1}, {"eng", 2}, {"bob", 1}})) << "kept to be removed";
        // A new user, removed again, is simply dropped.
        d.press(kSecurityUsers);
        d.selectItems(kSecurityNames, {2});
        d.press(kSecurityAdd);
        EXPECT_EQ(d.items(kSecurityEntries).size(), 3u);
        // Positions count the rows shown: alice, bob and the new user, so 2 is the new one. The
        // working list has four entries at this point, with eng still second, so a shown row and a
        // working entry need not have the same position.
        d.selectItems(kSecurityEntries, {2});
        d.press(kSecurityRemove);
        EXPECT_EQ(dialog.workingEntries(), (Entries{{"alice", 1}, {"eng", 2}, {"bob", 1}}));
        d.press(kSecurityApply);
        EXPECT_EQ(sentEntries(dialog), (Entries{{"alice", 1}, {"eng", 2}, {"bob", 1}}));
        EXPECT_EQ(dialog.sentOption, 0x2u) << "one-document mode";
        d.press(kSecurityReset);
        // Nothing here changes `stored`, so Reset comes back to the three entries as first read,
        // with eng no longer marked even though Apply has sent its removal.
        EXPECT_EQ(dialog.workingEntries(), (Entries{{"alice", 1}, {"eng", 1}, {"bob", 1}}));
        d.press(kSecurityDone);
    });
    // Done ends with IDCANCEL even after an Apply; the test with several documents leaves through
    // OK and gets IDOK.
    EXPECT_EQ(dialog.doModal(), plat::IDCANCEL);
    // The sent list is still there after the dialog closes, and the test frees it.
    vyxdmobj_SecurityListFree(&dialog.sentList);
}

TEST(Security, SeveralDocumentsBuildAnOrderedListOfActions)
{
    auto lib = brixomLibrary();
    DesktopStandIn desktop;
    qantest::UiScript ui;
    answerErrors(ui);
    DocList two({docId("S1"), docId("S2")});
    CommandRecord cmd(vyxLibTypeBrixomDS, 39);
    SecurityDialog dialog(&two.list, cmd.get(), lib.get());
    ui.answerOnce(kSecurityDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kSecurityActions).size(), 17u) << "Brixom offers every action";
        // The list is picked by position, and the code is one higher: position 2 is code 3, 8 is 9
        // and 0 is 1.
        d.select(kSecurityActions, 2);   // code 3: every user entry removed
        EXPECT_FALSE(d.enabled(kSecurityNames));
        EXPECT_FALSE(d.enabled(kSecurityAccess));
        // Added with no name, since this action applies to no single user or group; it appears
        // below as an empty name with code 3.
        d.press(kSecurityAdd);
        d.select(kSecurityActions, 8);   // code 9: a new access level
        EXPECT_TRUE(d.enabled(kSecurityAccess));
        d.press(kSecurityAdd);
        d.select(kSecurityActions, 0);   // code 1 for the group qa
        d.press(kSecurityGroups);
        d.selectItems(kSecurityNames, {1});
        d.press(kSecurityAdd);
        EXPECT_EQ(dialog.workingEntries(), (Entries{{"", 3}, {"", 9}, {"qa", 1}}));
        // Position 2 is qa. Up changes it with the entry before, so the codes go from 3, 9, 1 to
        // 3, 1, 9.
        d.selectItems(kSecurityEntries, {2});
        d.press(kSecurityUp);
        EXPECT_EQ(dialog.workingEntries(), (Entries{{"", 3}, {"qa", 1}, {"", 9}})) << "the order is the order applied";
        d.press(kSecurityApply);
        // 0 for several documents, where the test with one document finds 0x2.
        EXPECT_EQ(dialog.sentOption, 0u);
        EXPECT_EQ(d.items(kSecurityStatus).size(), 2u) << "a status row per document";
        d.press(kSecurityOk);
    });
    EXPECT_EQ(dialog.doModal(), plat::IDOK);
    vyxdmobj_SecurityListFree(&dialog.sentList);
}

TEST(Security, TheNameFilter)
{
    struct Case {
        // The pattern is "AB" and the names are in small letters, so case does not count. "abc"
        // begins with it and "grab" ends with it: mode 1 keeps only abc, mode 3 only grab, and
        // modes 2 and 4 keep both.
        DWORD mode;
        std::vector<const char*> kept;
    } cases[] = {{1, {"abc"}}, {2, {"grab", "abc"}}, {3, {"grab"}}, {4, {"grab", "abc"}}};
    for (const Case& c : cases) {
        std::vector<const char*> kept;
        for (const char* name : {"grab", "abc"})
            if (keepsName(c.mode, name, "AB"))
                kept.push_back(name);
        EXPECT_EQ(kept.size(), c.kept.size()) << c.mode;
        // Bounded by both lists, so a wrong number of names is reported above without reading past
        // the shorter one.
        for (std::size_t i = 0; i < kept.size() && i < c.kept.size(); ++i)
            EXPECT_STREQ(kept[i], c.kept[i]) << c.mode;
    }
}

TEST(Security, WithoutTheUserTheCommandsOwnListIsSent)
{
    auto lib = libraryRecord(true);
    qantest::UiScript ui;
    answerErrors(ui);
    DocList docs({docId("S1"), docId("S2"), docId("S3")});
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 39);
    // Three documents at two per batch make a batch of two and one of one. The count checked below
    // is of documents, 3, and not of the 2 batches.
    setWordAt(cmd.get(), kCmdDocsPerBatch, 2);
    DWORD sent = 0;
    vyxsecuritycmd_cmdDocumentSecurity(&sent, &docs.list, cmd.get(), {}, lib.get());
    EXPECT_EQ(sent, 3u);
    EXPECT_NE(vyxsecuritycmd_cmdSecurity(nullptr, &docs.list, cmd.get(), {}, lib.get()), S_OK)
        << "no dialog: the library (without a driver here) answers";
    EXPECT_TRUE(ui.lastWindow(kSecurityDialog).templateId == 0) << "no dialog";
    EXPECT_EQ(vyxsecuritycmd_cmdSecurity(nullptr, nullptr, cmd.get(), {}, lib.get()), E_FAIL);
}

// The dialog fits a 1024 x 768 screen whole, with no empty band above its
// buttons, for several documents and for one (whose entries the library
// answers).
TEST(Security, OnScreen)
{
    constexpr int kSmallWidth = 1024, kSmallHeight = 768, kMostBand = 40;
    auto lib = brixomLibrary();
    for (const bool several : {true, false}) {
        DocList docs(several ? std::vector<DocId>{docId("S1"), docId("S2")} : std::vector<DocId>{docId("S1")});
        CommandRecord cmd(vyxLibTypeBrixomDS, 39);
        DocumentSecurity dialog(&docs.list, cmd.get(), lib.get());
        dialog.stored = {entry("alice", 1), entry("eng", 2)};
        const std::string file = several ? "security.png" : "security-one.png";
        renderAndCheck(dialog, file.c_str(), [&](QWidget* shown) {
            // The frame geometry includes the title bar and borders, so the whole window has to
            // fit the screen and not just its contents.
            const QRect frame = shown->frameGeometry();
            EXPECT_LE(frame.width(), kSmallWidth) << file;
            EXPECT_LE(frame.height(), kSmallHeight) << file;
            // Starting values for the search below. If no button lies in the lower half, the band
            // is measured down to the dialog's bottom edge.
            int fieldsEnd = 0, buttonsTop = shown->height();
            for (QWidget* w : shown->findChildren<QWidget*>()) {
                if (!w->objectName().startsWith("control-") || !w->isVisibleTo(shown))
                    continue;
                // A control may sit inside another widget, so its position is converted to the
                // dialog's coordinates before comparing.
                const QRect r(w->mapTo(shown, QPoint(0, 0)), w->size());
                // Only push buttons in the lower half count as the bottom row; one higher up,
                // beside a list, counts as a field. With fields ending at 700 and buttons starting
                // at 730 the band is 30 and passes, while 745 would give 45 and fail.
                if (qobject_cast<QPushButton*>(w) && r.top() > shown->height() / 2)
                    buttonsTop = std::min(buttonsTop, r.top());
                else
                    fieldsEnd = std::max(fieldsEnd, r.bottom());
            }
            EXPECT_LE(buttonsTop - fieldsEnd, kMostBand) << file << ": an empty band above the buttons";
        });
    }
}

// As a person meets it: one document on a library not reached shows the
// library's error over the desktop once; its OK brings the dialog on, empty,
// and the dialog closes as any other.
TEST(Security, OnScreenALibraryNotReachedShowsItsErrorOnceThenTheDialog)
{
    constexpr int kErrorDialogOk = 13766;
    auto lib = brixomLibrary();   // no driver behind it
    DocList one({docId("S1")});
    CommandRecord cmd(vyxLibTypeBrixomDS, 39);
    // The plain dialog and not DocumentSecurity, so the entries are really asked of the library
    // and the error arises.
    SecurityDialog dialog(&one.list, cmd.get(), lib.get());
    int errors = 0;
    // The error has to be answered while renderAndCheck is still running, so a timer looks for it
    // every 10 ms from the event loop.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The error dialog, or any message box, is answered with its OK.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A window already closed can still be listed among the top-level widgets; skipping
            // hidden ones keeps it from being counted again.
            if (!w->isVisible())
                continue;
            // The two kinds of window name their OK button differently. The security dialog is a
            // top-level window too, but is left alone unless it has a visible button by that name.
            auto* ok = w->objectName() == QLatin1String("message-box")
                           ? w->findChild<QPushButton*>(QStringLiteral("button-%1").arg(plat::IDOK))
                           : w->findChild<QPushButton*>(QStringLiteral("control-%1").arg(kErrorDialogOk));
            if (ok && ok->isVisible()) {
                // Counted before the click, which may close the window and take the button with
                // it.
                ++errors;
                ok->click();
            }
        }
    });
    watch.start();
    // The check runs with the dialog on screen, so a count of 1 here places the error before it.
    // The same count after the call shows that closing raised no other.
    renderAndCheck(dialog, "security-not-reached.png", [&](QWidget*) {
        EXPECT_EQ(errors, 1) << "the library's error, once, before the dialog";
        EXPECT_TRUE(dialog.workingEntries().empty());
    });
    watch.stop();
    EXPECT_EQ(errors, 1);
}
