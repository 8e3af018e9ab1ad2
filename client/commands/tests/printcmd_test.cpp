// The print command: the print dialog set from print configurations in the
// client cache, the print requests it builds, and the requests as they are
// stored in a Holdfast library on disk for the print service.

#include "client/commands/printcmd.h"
#include "client/commands/tests/onscreen.h"
#include "client/commands/tests/requestqueue.h"
#include "client/commands/tests/statusbar.h"

#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"
#include "tests/support/virtual_display.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace clcmdtest;
using namespace clcmd;

namespace {

// A print configuration of print type 2 or 3 with its printer's sizes of
// paper and paper sources.
struct PrintCfgSpec {
    // Texts are held as plain pointers, so the tests give string literals.
    const char* name;
    DWORD type;
    // The low bits are the priority, 4 low, 5 normal, 6 high. 0x10 lets the user go lower and 0x20
    // higher.
    DWORD priority;
    DWORD delayed;
    // One bit for each setting the user may change: 0x1FFF opens them all, 0 none, and bit 11
    // alone opens the paper size.
    DWORD allowed;
    // Packed: orientation in the lowest three bits, sides from bit 3, colour from bit 6, and 0x100
    // for collate.
    DWORD defaults;
    DWORD maxCopies;
    std::vector<std::pair<const char*, BYTE>> sizes;   // name, flags (1 offered, 2 landscape)
    // Counts from 0 through all sizes, offered or not.
    DWORD defaultSize;
    std::vector<const char*> sources;
    DWORD defaultSource;
};

// Writes the configuration by byte offset. Only the sizes and sources given are written, and the
// names still have to be stored with storeNamesIn for the dialog to list them.
void storePrintCfg(const std::string& library, const PrintCfgSpec& spec)
{
    Object cfg(vyxDmObjTypePrintCfg, spec.name);
    cfg.setWord(11728, spec.type);
    cfg.setWord(508, spec.priority);
    cfg.setWord(512, spec.delayed);
    cfg.setWord(1844, spec.allowed);
    cfg.setWord(1848, spec.defaults);
    cfg.setWord(1836, spec.maxCopies);
    cfg.setWord(11740, spec.defaultSize);
    // Entries are 72 bytes apart, each a 65 byte name with its flag byte at +68. The second size
    // thus has its name at 11816 and its flags at 11884.
    for (std::size_t i = 0; i < spec.sizes.size(); ++i) {
        cfg.setText(11744 + 72 * i, 65, spec.sizes[i].first);
        reinterpret_cast<BYTE*>(cfg.object)[11744 + 72 * i + 68] = spec.sizes[i].second;
    }
    // Sources are 33 bytes apart, the third at 1926. An empty name still takes its place, so the
    // numbers of those after it do not shift.
    for (std::size_t i = 0; i < spec.sources.size(); ++i)
        cfg.setText(1860 + 33 * i, 33, spec.sources[i]);
    cfg.setWord(1856, spec.defaultSource);
    storeIn(library, cfg);
}

// Groups the stored requests by configuration name, since several prints share one library. Within
// a name they keep the order in which they were read.
std::map<std::string, std::vector<std::vector<BYTE>>> requestsByCfg(ClientLib* lib)
{
    std::map<std::string, std::vector<std::vector<BYTE>>> out;
    for (auto& r : storedRequests(lib, kPrintRequests))
        out[textOf(r, kPrintReqCfgName)].push_back(r);
    return out;
}

} // namespace

// A word without 0x10 or 0x20 lists just its own priority and is closed. With them the list grows:
// 5 | 0x10 gives 4 and 5, and 6 | 0x10 gives all three. A priority outside 4 to 6, such as 0 or 9,
// lists all three with 5 selected, and whether it is open still depends on the two bits.
TEST(PrintCommand, PriorityChoicesFollowThePriorityWord)
{
    const struct {
        DWORD word;
        std::vector<int> listed;
        int selected;
        bool open;
    } cases[] = {
        {4, {4}, 4, false},        {4 | 0x20, {4, 5, 6}, 4, true}, {5, {5}, 5, false},
        {5 | 0x10, {4, 5}, 5, true}, {5 | 0x20, {5, 6}, 5, true},  {6 | 0x10, {4, 5, 6}, 6, true},
        {6, {6}, 6, false},        {0, {4, 5, 6}, 5, false},      {9 | 0x30, {4, 5, 6}, 5, true},
    };
    for (const auto& c : cases) {
        const PriorityChoices p = priorityChoices(c.word);
        EXPECT_EQ(p.priorities, c.listed) << c.word;
        EXPECT_EQ(p.selected, c.selected) << c.word;
        EXPECT_EQ(p.open, c.open) << c.word;
    }
}

// Five configurations, four of them offered, are printed from one opening of the dialog, and the
// stored requests are compared afterwards. Each press of Print sends one request for each of the
// two documents, so five presses, the last of them refused, leave eight requests.
TEST(PrintCommand, TheDialogBuildsTheRequestOfEachConfiguration)
{
    qantest::UiScript ui;
    answerErrors(ui);
    const std::string repo = "print_dialog";
    auto lib = loggedInLibrary(repo);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    // Open: every setting allowed, defaults orientation 3, sides 2, colour 2, collate.
    storePrintCfg(repo, {"Plotter", 2, 5 | 0x30, 0x1, 0x1FFF, 3 | (2 << 3) | (2 << 6) | 0x100, 5,
                         {{"A4", 0x1}, {"A3 landscape", 0x3}, {"Legal", 0x2}}, 1, {"Tray 1", "", "Manual feed"}, 2});
    // Fixed: nothing open, no default orientation: the default paper decides.
    storePrintCfg(repo, {"Fixed", 2, 6, 0, 0, 0, 0, {{"A4", 0x1}}, 0, {"Tray 1"}, 0});
    storePrintCfg(repo, {"Plain", 3, 4, 0, 0, 0, 0, {}, 0, {}, 0});
    // A paper to choose but none offered: the print cannot be sent.
    storePrintCfg(repo, {"NoPaper", 2, 5 | 0x10, 0, 1u << 11, 0, 0, {{"Off", 0x0}}, 0, {}, 0});
    // Type 0x12 is in the names list but must not appear in the dialog.
    storePrintCfg(repo, {"Service", 0x12, 5, 0, 0, 0, 0, {}, 0, {}, 0});   // not offered
    // The order of the names is the order of the list in the dialog, which makes "Plotter" row 0.
    storeNamesIn(repo, vyxDmObjTypePrintCfg, {"Plotter", "Fixed", "Plain", "NoPaper", "Service"});

    // The function is written with its namespace because the variable being declared has the same
    // name and already hides it here.
    DocList docs(clcmdtest::docs(2, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 28);
    // Makes the command open the dialog. Without this flag it sends the request found in the
    // command record, as the batch test shows.
    setCmdFlags(cmd.get(), flag::kInteractive);
    // The dialog's creation time is kept outside the script, as the expected print times are
    // worked out from it after the dialog is gone.
    std::time_t t0 = 0;
    ui.answerOnce(kPrintDialog, [&](plat::DialogDriver& d) {
        t0 = d.as<PrintDialog>()->created;
        EXPECT_EQ(d.checked(kPrintAllConfigs), 1) << "the user has no list of his own";
        EXPECT_EQ(d.items(kPrintConfigs), (std::vector<std::string>{"Plotter", "Fixed", "Plain", "NoPaper"}));
        EXPECT_EQ(d.selection(kPrintConfigs), 0) << "the first of several is chosen as the dialog opens";
        EXPECT_TRUE(d.enabled(kPrintPrint));
        EXPECT_FALSE(d.enabled(kPrintTime));

        ASSERT_TRUE(d.select(kPrintConfigs, 0));
        EXPECT_TRUE(d.enabled(kPrintPrint));
        EXPECT_EQ(d.items(kPrintPriority), (std::vector<std::string>{"Low", "Normal", "High"}));
        // Row 1 is "Normal", priority 5 in the configuration's word.
        EXPECT_EQ(d.selection(kPrintPriority), 1);
        // "Legal" has only the landscape flag 0x2 without 0x1, so it is not offered.
        EXPECT_EQ(d.items(kPrintPaperSize), (std::vector<std::string>{"A4", "A3 landscape"}));
        EXPECT_EQ(d.selection(kPrintPaperSize), 1);
        // The empty name in the middle is left out of the list.
        EXPECT_EQ(d.items(kPrintSource), (std::vector<std::string>{"Tray 1", "Manual feed"}));
        // The orientation buttons are numbered in step with the value: 4021 is 1, so 4023 is 3.
        EXPECT_EQ(d.checked(4023), 1) << "default orientation 3";
        EXPECT_EQ(d.checked(4026), 1);
        EXPECT_EQ(d.checked(4030), 1);
        EXPECT_EQ(d.checked(kPrintCollate), 1);
        // The highest number of copies comes from the configuration's maxCopies.
        EXPECT_EQ(d.control(kPrintCopiesSpin)->rangeHigh(), 5);
        d.select(kPrintPriority, 2);
        d.selectText(kPrintSource, "Tray 1");
        // Two steps up from one copy give 3.
        d.stepSpin(kPrintCopiesSpin, 2);
        EXPECT_EQ(d.text(kPrintCopies), "3");
        // Later: 60 minutes and one day on.
        d.press(kPrintLater);
        EXPECT_TRUE(d.enabled(kPrintMinutes));
        // A step is one minute here and one day in the next line, so the offsets are 3600 and
        // 86400 seconds.
        d.stepSpin(kPrintMinutes, 60);
        d.stepSpin(kPrintDays, 1);
        EXPECT_EQ(d.text(kPrintTime), localTimeText(t0 + 3600));
        EXPECT_EQ(d.text(kPrintDate), localDateText(t0 + 86400));
        d.press(kPrintPrint);
        // Printing leaves the dialog open and adds one row for each document, with the document in
        // column 0 and the result in column 1.
        EXPECT_EQ(d.items(kPrintResults).size(), 2u);
        EXPECT_EQ(d.control(kPrintResults)->itemText(0, 0), "D1");
        EXPECT_EQ(d.control(kPrintResults)->itemText(1, 1), "Completed");

        // 30 minutes back, one day on; printed now again below with "Plain".
        d.stepSpin(kPrintMinutes, -90);
        d.press(kPrintPrint);

        ASSERT_TRUE(d.selectText(kPrintConfigs, "Fixed"));
        // Priority 6 without 0x10 or 0x20 leaves nothing to choose: the list holds only "High" and
        // is disabled.
        EXPECT_FALSE(d.enabled(kPrintPriority));
        EXPECT_EQ(d.items(kPrintPriority), (std::vector<std::string>{"High"}));
        EXPECT_FALSE(d.enabled(kPrintPaperSize));
        EXPECT_FALSE(d.enabled(kPrintCopies));
        EXPECT_FALSE(d.visible(kPrintGroupB));
        // The defaults word is 0, so the orientation is taken from the paper: "A4" has no
        // landscape flag.
        EXPECT_EQ(d.checked(4021), 1) << "a paper that is not landscape: portrait";
        EXPECT_FALSE(d.enabled(4022));
        // Back from Later to Now, so the requests sent from here on carry time 0 and no delay bit.
        d.press(kPrintNow);
        d.press(kPrintPrint);

        ASSERT_TRUE(d.selectText(kPrintConfigs, "Plain"));
        // Type 3 has no printer options: the controls are hidden, not just disabled.
        EXPECT_FALSE(d.visible(kPrintPaperSize));
        EXPECT_FALSE(d.visible(kPrintGroupA));
        d.press(kPrintPrint);

        ASSERT_TRUE(d.selectText(kPrintConfigs, "NoPaper"));
        // Bit 11 opens the paper list, but its only size is not offered, so the list is enabled
        // and empty.
        EXPECT_TRUE(d.enabled(kPrintPaperSize));
        EXPECT_TRUE(d.items(kPrintPaperSize).empty());
        d.press(kPrintPrint);
        // The refused print adds no rows to the results; they stay at the eight of the four prints
        // before.
        EXPECT_EQ(d.as<PrintDialog>()->lastResult, E_FAIL);
        EXPECT_EQ(d.items(kPrintResults).size(), 8u) << "four prints of two documents";
        d.press(plat::IDCANCEL);
    });
    // The command returns the result of the last print alone, although the four before it went
    // out.
    EXPECT_EQ(vyxprintcmd_cmdPrint(&docs.list, cmd.get(), {}, lib.get()), E_FAIL) << "the last print failed";

    auto stored = requestsByCfg(lib.get());
    // Two prints of two documents.
    ASSERT_EQ(stored["Plotter"].size(), 4u);
    EXPECT_EQ(stored["Fixed"].size(), 2u);
    EXPECT_EQ(stored["Plain"].size(), 2u);
    // Uses count because indexing the map with a missing name would add it.
    EXPECT_EQ(stored.count("NoPaper"), 0u);
    // A multiset, because the two documents of one print share a time and the order of the stored
    // requests does not matter.
    std::multiset<DWORD> times;
    for (const auto& r : stored["Plotter"]) {
        // orientation 3, sides 2 (16), colour 2 (128), collate, priority 6, delayed
        EXPECT_EQ(wordOf(r, kPrintReqOptions), 3u | 16u | 128u | 256u | (6u << 9) | (1u << 13));
        EXPECT_EQ(textOf(r, kPrintReqPaperSize), "A3 landscape");
        EXPECT_EQ(textOf(r, kPrintReqSource, 33), "Tray 1");
        EXPECT_EQ(wordOf(r, kPrintReqCopies), 3u);
        EXPECT_EQ(textOf(r, 1144), kAdmin) << "filed under the session's user";
        times.insert(wordOf(r, kPrintReqTime));
    }
    // Narrowed to the 32 bit word in which the request stores its time.
    const auto t = static_cast<DWORD>(t0);
    EXPECT_EQ(times, (std::multiset<DWORD>{t + 3600 + 86400, t + 3600 + 86400, t - 1800 + 86400, t - 1800 + 86400}));
    for (const auto& r : stored["Fixed"]) {
        // Orientation 1 and priority 6: 1 + 3072 = 3073. Sides and colour stay 0, and there is no
        // delay bit.
        EXPECT_EQ(wordOf(r, kPrintReqOptions), 1u | (6u << 9));
        EXPECT_EQ(textOf(r, kPrintReqPaperSize), "A4");
        EXPECT_EQ(wordOf(r, kPrintReqCopies), 1u);
        EXPECT_EQ(wordOf(r, kPrintReqTime), 0u);
    }
    for (const auto& r : stored["Plain"]) {
        // Only the priority, 4 << 9 = 2048; without printer options no orientation, paper or
        // collating goes into the request.
        EXPECT_EQ(wordOf(r, kPrintReqOptions), 4u << 9);
        EXPECT_EQ(textOf(r, kPrintReqPaperSize), "");
        EXPECT_EQ(wordOf(r, kPrintReqCopies), 1u);
    }
    // Logging out comes first, as it still needs the record that the next line clears.
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

// With several configurations offered and none the user's default, the
// first is chosen as the dialog opens: Print works at once and sends it.
// The user's default still wins over the first.
TEST(PrintCommand, TheFirstOfSeveralConfigurationsIsChosenAtOnce)
{
    qantest::UiScript ui;
    answerErrors(ui);
    const std::string repo = "print_first";
    auto lib = loggedInLibrary(repo);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    storePrintCfg(repo, {"Plain", 3, 4, 0, 0, 0, 0, {}, 0, {}, 0});
    storePrintCfg(repo, {"Draft", 3, 5, 0, 0, 0, 0, {}, 0, {}, 0});
    // "Plain" is named first, so it is the one expected to be chosen.
    storeNamesIn(repo, vyxDmObjTypePrintCfg, {"Plain", "Draft"});

    DocList docs(clcmdtest::docs(1, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 28);
    setCmdFlags(cmd.get(), flag::kInteractive);
    ui.answerOnce(kPrintDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kPrintConfigs), (std::vector<std::string>{"Plain", "Draft"}));
        EXPECT_EQ(d.selection(kPrintConfigs), 0) << "the first configuration is chosen at once";
        EXPECT_EQ(d.checked(kPrintOwnConfigs), 0);
        EXPECT_EQ(d.window().focus(), kPrintConfigs) << "the keyboard starts in the list, not on a button";
        EXPECT_TRUE(d.enabled(kPrintPrint));
        // No configuration is selected by the script before this, so the request must come from
        // the choice the dialog made itself.
        d.press(kPrintPrint);
        EXPECT_EQ(d.items(kPrintResults), (std::vector<std::string>{"D1"}));
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(vyxprintcmd_cmdPrint(&docs.list, cmd.get(), {}, lib.get()), S_OK);
    const auto stored = storedRequests(lib.get(), kPrintRequests);
    ASSERT_EQ(stored.size(), 1u) << "Print pressed at once sends the first configuration";
    EXPECT_EQ(textOf(stored[0], kPrintReqCfgName), "Plain");
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());

    // The user's default configuration, named in another case, is the one chosen.
    auto plant = libraryRecord(true, "ownchoice");
    storePrintCfg(kLibrary, {"Plain", 3, 4, 0, 0, 0, 0, {}, 0, {}, 0});
    storePrintCfg(kLibrary, {"Draft", 3, 5, 0, 0, 0, 0, {}, 0, {}, 0});
    storeNamesIn(kLibrary, vyxDmObjTypePrintCfg, {"Plain", "Draft"});
    // Preferences are filed under the user name, which has to match the one in the library record
    // above.
    Object prefs(vyxDmObjTypeClientPrefsCfg, "ownchoice");
    vyxutil_utlSafeStrcpy(prefs.as<ClientPrefsCfg>()->achDefaultPrinter,
                          sizeof prefs.as<ClientPrefsCfg>()->achDefaultPrinter, "DRAFT");
    // Written before the dialog is made, so that it finds the default when it loads the user's
    // preferences.
    ASSERT_EQ(vyxcache_clientWriteUserPrefs(prefs.object, kLibrary, kCacheHost, "", 0), S_OK);
    PrintDialog dialog(&docs.list, cmd.get(), plant.get());
    ui.answerOnce(kPrintDialog, [&](plat::DialogDriver& d) {
        // Row 1 is "Draft", found from "DRAFT" without regard to case; row 0 would mean that the
        // first of the list had won.
        EXPECT_EQ(d.selection(kPrintConfigs), 1) << "the user's default";
        EXPECT_TRUE(d.enabled(kPrintPrint));
        d.press(plat::IDCANCEL);
    });
    dialog.doModal();
}

// A request filled in by the caller is sent without a dialog. 55 documents at 25 a batch make
// three batches, and each document has to end with its own stored request, its own status and its
// place in the list.
TEST(PrintCommand, ARequestFromTheCallerGoesOutInBatches)
{
    qantest::UiScript ui;
    answerErrors(ui);
    StatusShown shown;
    StatusBar desktop(ui);
    Parent parent;
    auto lib = loggedInLibrary("print_batches");
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 28);
    // Documents and library are both required; each is left out once and the call fails.
    EXPECT_EQ(vyxprintcmd_cmdPrint(nullptr, cmd.get(), {}, lib.get()), E_FAIL) << "no documents";
    DocList docs(clcmdtest::docs(55, ""));
    EXPECT_EQ(vyxprintcmd_cmdPrint(&docs.list, cmd.get(), {}, nullptr), E_FAIL) << "no library";

    // The request is not a separate record but lies inside the command's data, so writing to it
    // fills the command too. The last part of this test depends on that.
    auto* request = reinterpret_cast<DmObj*>(textAt(cmd.get(), kCmdData1));
    // Comes before the fields are set, as it prepares the record they are written to.
    vyxdmobj_ObjectInitialize(request, vyxLibTypeHoldfastMgr, vyxDmObjTypePrintRequest, nullptr);
    setFieldText(request, kPrintReqCfgName, 65, "Batch");
    // Priority 5 and no other option.
    setWordAt(request, kPrintReqOptions, 5u << 9);
    setWordAt(request, kPrintReqCopies, 2);
    setWordAt(cmd.get(), kCmdDocsPerBatch, 25);
    DWORD processed = 0;
    CommandRecord again(vyxLibTypeHoldfastMgr, 28);
    // The second command gets its own copy of the request, so it is complete by itself, and the
    // first one is left for the direct call further down.
    std::memcpy(textAt(again.get(), kCmdData1), request, kPrintReqSize);
    setWordAt(again.get(), kCmdDocsPerBatch, 25);
    EXPECT_EQ(vyxprintcmd_printBatches(&processed, &docs.list, request, again.get(), parent.handle(), lib.get()),
              S_OK);
    EXPECT_EQ(processed, 55u);
    // One line for each batch, with positions counted from 1. The last batch holds only what is
    // left, 55 - 50 = 5.
    EXPECT_EQ(desktop.lines,
              (std::vector<std::string>{"Sending the print requests for documents 1 to 25 of 55...",
                                        "Sending the print requests for documents 26 to 50 of 55...",
                                        "Sending the print requests for documents 51 to 55 of 55..."}))
        << "three batches: 25, 25 and 5";
    // The mark is set in the command record passed to printBatches, not in the one that holds the
    // request.
    EXPECT_EQ(wordAt(again.get(), kCmdPrintSent), 1u);
    // A status of 0 for every document, so that no batch can fail unnoticed behind a good overall
    // result.
    for (DWORD i = 0; i < 55; ++i)
        EXPECT_EQ(wordAt(&docs[i], kDocStatus), 0u) << i;
    EXPECT_EQ(docs.items().back(), "D55") << "the returned ids took their places";
    const auto stored = storedRequests(lib.get(), kPrintRequests);
    ASSERT_EQ(stored.size(), 55u);
    for (const auto& r : stored) {
        EXPECT_EQ(textOf(r, kPrintReqCfgName), "Batch");
        EXPECT_EQ(wordOf(r, kPrintReqCopies), 2u);
    }
    // The command itself, not interactive, sends what the caller put in.
    DocList two(clcmdtest::docs(2, ""));
    // The interactive flag is not set in this command, and its data still holds the "Batch"
    // request from above. Two more documents bring the stored total from 55 to 57.
    EXPECT_EQ(vyxprintcmd_cmdPrint(&two.list, cmd.get(), {}, lib.get()), S_OK);
    EXPECT_EQ(storedRequests(lib.get(), kPrintRequests).size(), 57u);
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

TEST(PrintDialogOnScreen, TheDialogLaysOutItsControls)
{
    auto lib = libraryRecord(true);
    storePrintCfg(kLibrary, {"Plotter", 2, 5 | 0x30, 0, 0x1FFF, 3, 5, {{"A4", 0x1}}, 0, {"Tray 1"}, 0});
    storeNamesIn(kLibrary, vyxDmObjTypePrintCfg, {"Plotter"});
    DocList docs(clcmdtest::docs(1, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 28);
    PrintDialog dialog(&docs.list, cmd.get(), lib.get());
    renderAndCheck(dialog, "print.png", [](QWidget* shown) {
        // What stands right above "Print now" names the choice of when: the
        // two buttons once came straight after the colours, as two more.
        const QWidget* now = shown->findChild<QWidget*>(QStringLiteral("control-%1").arg(kPrintNow));
        ASSERT_NE(now, nullptr);
        const QWidget* above = nullptr;
        // In its column: the printer's options stand beside it.
        const auto sameColumn = [&](const QWidget* w) {
            const QRect at(w->mapTo(shown, QPoint(0, 0)), w->size());
            const QRect nowAt(now->mapTo(shown, QPoint(0, 0)), now->size());
            return at.left() < nowAt.right() && nowAt.left() < at.right();
        };
        // Of the visible controls in the column that lie higher than "Print now", the one furthest
        // down is kept, so the search ends with its nearest neighbour.
        for (QWidget* w : shown->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^control-"))))
            if (w->isVisible() && w != now && sameColumn(w) && w->y() < now->y() && (!above || w->y() > above->y()))
                above = w;
        // Gives null both when nothing was found and when the neighbour is not a label; the
        // message below tells the two apart.
        const auto* label = qobject_cast<const QLabel*>(above);
        ASSERT_NE(label, nullptr) << "above Print now: " << (above ? above->objectName().toStdString() : "nothing");
        EXPECT_EQ(label->text().toStdString(), "When:");
    });
}

// Configurations without printer options open the dialog at the size of
// what it shows, as Render's: the lists keep the height they ask for, not
// the room of the options the dialog hid as it opened.
TEST(PrintDialogOnScreen, WithoutPrinterOptionsTheDialogIsNoTallerThanItsControls)
{
    auto lib = libraryRecord(true);
    storePrintCfg(kLibrary, {"Plain", 3, 4, 0, 0, 0, 0, {}, 0, {}, 0});
    storePrintCfg(kLibrary, {"Draft", 3, 5, 0, 0, 0, 0, {}, 0, {}, 0});
    storeNamesIn(kLibrary, vyxDmObjTypePrintCfg, {"Plain", "Draft"});
    DocList docs(clcmdtest::docs(1, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 28);
    PrintDialog dialog(&docs.list, cmd.get(), lib.get());
    renderAndCheck(dialog, "print-no-options.png", [](QWidget* shown) {
        // Type 3 configurations hide the paper size, which stands here for all printer options.
        EXPECT_FALSE(shown->findChild<QWidget*>(QStringLiteral("control-%1").arg(kPrintPaperSize))->isVisible());
        EXPECT_LE(shown->height(), shown->sizeHint().height()) << "no room beyond what the controls ask";
        for (int id : {kPrintConfigs, kPrintResults}) {
            const QWidget* list = shown->findChild<QWidget*>(QStringLiteral("control-%1").arg(id));
            ASSERT_NE(list, nullptr) << id;
            // Four pixels are allowed over the height the list asks for.
            EXPECT_LE(list->height(), list->sizeHint().height() + 4) << "list " << id << " keeps its own height";
        }
    });
}

// The results of a print, in a dialog with and without the printer's
// options: each row's document and result read whole at the default font
// (the result was cut to "Compl..."), and the rows of a print of a few
// documents show without a scroll bar (one came with the second row).
TEST(PrintDialogOnScreen, TheResultsOfAPrintShowWholeWithoutScrolling)
{
    qantest::UiScript ui;
    answerErrors(ui);
    const std::string repo = "print_results_shown";
    auto lib = loggedInLibrary(repo);
    ASSERT_EQ(lib->session.lLoggedIn, 1);
    storePrintCfg(repo, {"Plain", 3, 4, 0, 0, 0, 0, {}, 0, {}, 0});
    storePrintCfg(repo, {"Plotter", 2, 5 | 0x30, 0, 0x1FFF, 3, 5, {{"A4", 0x1}}, 0, {"Tray 1"}, 0});
    storeNamesIn(repo, vyxDmObjTypePrintCfg, {"Plain", "Plotter"});
    // Documents named by their files, as the desktop hands them over.
    std::vector<DocId> ids = clcmdtest::docs(4, "");
    // Long and short names mixed; the longest shows whether the document column takes too much
    // room from the result.
    const char* files[] = {"pump-housing-drawing-rev-c.txt", "plan.txt", "notes of the second review.txt", "a.txt"};
    for (std::size_t i = 0; i < ids.size(); ++i)
        vyxutil_utlSafeStrcpy(ids[i].achFileName, sizeof ids[i].achFileName, files[i]);
    // Built only after the file names are set in the ids.
    DocList docs(ids);
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 28);
    // Row 0 is "Plain" without printer options, row 1 "Plotter" with them. Each gets a new dialog,
    // so the results list starts empty.
    for (int config : {0, 1}) {
        PrintDialog dialog(&docs.list, cmd.get(), lib.get());
        const std::string file = "print-results-" + std::to_string(config) + ".png";
        renderAndCheck(dialog, file.c_str(), [&](QWidget* shown) {
            // Input goes in as from the user, so the dialog reacts to the selection and the click
            // as it would in use.
            plat::UserInput(dialog).select(kPrintConfigs, config);
            plat::UserInput(dialog).click(kPrintPrint);
            // The new rows have to be carried to the Qt widgets and laid out before they are
            // measured.
            plat::gui::refreshNow();
            QCoreApplication::processEvents();
            auto* results = shown->findChild<QTreeWidget*>(QStringLiteral("control-%1").arg(kPrintResults));
            ASSERT_NE(results, nullptr);
            // Four documents were printed, so four rows must be seen whole.
            EXPECT_EQ(qantest::checkListTextsShown(results, file), 4) << "one row for each document printed";
            EXPECT_GT(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), file), 1);
        });
    }
    // Two dialogs with four documents each; a click that did nothing would leave fewer.
    EXPECT_EQ(storedRequests(lib.get(), kPrintRequests).size(), 8u);
    vyxlibmg_libraryLogout(lib.get());
    vyxdmobj_ClientLibFree(lib.get());
}

namespace {

// Events run until the condition holds or the time is out.
bool waitOnScreen(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(10))
{
    // The steady clock is not moved by changes of the system time.
    const auto end = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // At most about 20 ms of Qt events at a time, then the platform's own messages, so that
        // both queues keep moving while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        plat::pumpMessages();
    }
    return true;
}

// A click of the person's mouse on the configuration's row, through the X
// server (xdotool), as the hand moves the pointer there and presses.
bool clickConfiguration(QWidget* dialog, const QString& name)
{
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("control-%1").arg(kPrintConfigs));
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) != name)
            continue;
        // The row's rectangle is relative to the list's viewport, while xdotool needs a position
        // on the screen.
        const QPoint at = list->viewport()->mapToGlobal(list->visualItemRect(list->topLevelItem(i)).center());
        const std::string move = "xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y());
        if (std::system((move + " >/dev/null 2>&1").c_str()) != 0)
            return false;
        // The condition never holds, so this is a plain pause of 150 ms during which events are
        // still handled.
        waitOnScreen([] { return false; }, std::chrono::milliseconds(150));   // the pointer seen entering first
        return std::system("xdotool click 1 >/dev/null 2>&1") == 0;
    }
    return false;
}

// On the display: the dialog opens for the configuration without printer
// options at the size of what it shows, grows for the printer's options
// when the person clicks that configuration, beside the rest rather than
// below it (the options once stacked the dialog to 1000 pixels, taller than
// a small screen), and gives the room back when the first is clicked again.
void growAndShrinkOnX()
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start on the display";
    auto lib = libraryRecord(true, "xprinter");
    storePrintCfg(kLibrary, {"Plain", 3, 4, 0, 0, 0, 0, {}, 0, {}, 0});
    storePrintCfg(kLibrary, {"Plotter", 2, 5 | 0x30, 0, 0x1FFF, 3, 5, {{"A4", 0x1}}, 0, {"Tray 1"}, 0});
    storeNamesIn(kLibrary, vyxDmObjTypePrintCfg, {"Plain", "Plotter"});
    DocList docs(clcmdtest::docs(1, ""));
    CommandRecord cmd(vyxLibTypeHoldfastMgr, 28);
    PrintDialog dialog(&docs.list, cmd.get(), lib.get());
    // Set as the last step of the script, so a script that stopped at a failed ASSERT, which
    // leaves only the lambda, cannot pass for a full run.
    bool walked = false;
    // Queued before doModal and run by its event loop, because the dialog has no window until
    // then.
    QTimer::singleShot(0, [&] {
        QWidget* shown = nullptr;
        ASSERT_TRUE(waitOnScreen([&] {
            shown = plat::gui::widgetOfWindow(dialog.handle());
            return shown && shown->isVisible();
        }));
        const QWidget* printer = shown->findChild<QWidget*>(QStringLiteral("control-%1").arg(kPrintPaperSize));
        ASSERT_NE(printer, nullptr);
        EXPECT_FALSE(printer->isVisible()) << "the first configuration has no printer options";
        // Taken before the first click, while only the plain configuration is shown.
        const int plain = shown->height(), plainWidth = shown->width();
        EXPECT_LE(plain, shown->sizeHint().height()) << "no room beyond what the controls ask";

        ASSERT_TRUE(clickConfiguration(shown, QStringLiteral("Plotter")));
        // The resize arrives through the X server some time after the click, so it is waited for
        // and not read at once.
        EXPECT_TRUE(waitOnScreen([&] { return printer->isVisible() && shown->width() > plainWidth + 150; }))
            << "the options shown, the dialog grown from " << plainWidth << " to " << shown->width() << " wide";
        // Twenty pixels of extra height are allowed; options placed below the rest would need far
        // more.
        EXPECT_LE(shown->height(), plain + 20) << "the options stacked below the rest";
        EXPECT_GT(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), "print-x-options.png"), 1);

        ASSERT_TRUE(clickConfiguration(shown, QStringLiteral("Plain")));
        // Exact sizes are asked for here, as even a little room left behind at each change would
        // add up.
        EXPECT_TRUE(waitOnScreen([&] {
            return !printer->isVisible() && shown->height() == plain && shown->width() == plainWidth;
        })) << "the room of the options given back: " << shown->width() << " x " << shown->height() << " for "
            << plainWidth << " x " << plain;
        EXPECT_GT(qantest::checkWindowOnScreen(dialog, QString(qantest::screenshotFolder()), "print-x-plain.png"), 1);
        walked = true;
        dialog.endDialog(plat::IDCANCEL);
    });
    dialog.doModal();
    plat::setWindowView(nullptr);
    EXPECT_TRUE(walked);
}

} // namespace

// Starts the test program a second time for this one test, with a virtual display in its
// environment, and judges it by its exit code and output. A Qt application picks its platform when
// it starts, so a process already using another one cannot move to X.
TEST(PrintDialogOnX, GrowsForThePrinterOptionsAndGivesTheRoomBack)
{
    // The variable is set only for the child, which then does the real work; without this branch
    // it would start a child of its own.
    if (std::getenv("QAN_PRINT_DIALOG_X_CHILD")) {
        growAndShrinkOnX();
        return;
    }
    // Kept to the end of the test, as the child draws on it.
    qantest::VirtualDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no virtual display here";
    // The leak checker's suppressions lie beside this source file, so the path is built from it
    // and does not depend on the working directory.
    const std::string suppressions =
        (std::filesystem::path(__FILE__).parent_path() / "xdisplay-lsan.supp").lexically_normal().string();
    // The running program itself, through its link in /proc, with the filter narrowed to this
    // test.
    qantest::Child child({"/proc/self/exe", "--gtest_filter=PrintDialogOnX.*"},
                         qantest::environmentWith({{"QAN_PRINT_DIALOG_X_CHILD", "1"},
                                                   {"DISPLAY", display.name()},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"LSAN_OPTIONS", "suppressions=" + suppressions}}));
    // The limit of 120 seconds also ends a child whose dialog was never closed.
    const int code = child.endWithin(120, SIGKILL);
    EXPECT_EQ(code, 0) << child.output();
    // The exit code alone is not enough, as a run whose filter matches no test can also end with
    // 0.
    EXPECT_NE(child.output().find("[  PASSED  ] 1 test"), std::string::npos) << child.output();
}
