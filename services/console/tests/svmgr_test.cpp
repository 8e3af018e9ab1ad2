// services/console/tests/svmgr_test.cpp — the console's rules without a
// screen: state texts and command enabling, the library list in the
// registry (with the earlier key), login values by type, blackouts, status
// pipe names and lines, the viewers' ring of lines and their titles, and
// the library dialogs driven as a user would.

#include "services/console/svmgr.h"

#include "core/util/encryption.h"
#include "platform/registry.h"
#include "platform/windowview.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace svmgr;

// The tests share this service's keys in the registry, so those that count its libraries clear the
// keys first.
constexpr const char* kService = "ORVDMAlarmManager";

// Removes both places a list can be loaded from. Were the earlier key left, a load that should
// find nothing would fall back to it.
void clearServiceKeys(const std::string& service)
{
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, ("SOFTWARE\\ORV\\Tq5 Corvane\\" + service).c_str());
    // The earlier path ends in \Libraries; cutting it at the last backslash deletes the key above,
    // with all it holds. A service without an earlier key gives an empty path, which must not
    // reach regDeleteTree directly under HKEY_LOCAL_MACHINE.
    const std::string earlier = earlierLibrariesKey(service);
    if (!earlier.empty())
        plat::regDeleteTree(HKEY_LOCAL_MACHINE, earlier.substr(0, earlier.rfind('\\')).c_str());
}

// A library record as the settings dialog leaves it.
void addLibrary(ServiceHolder& holder, const char* name, DWORD sessions = 1, bool disabled = false)
{
    ServiceLib r;
    makeNewLibrary(&r, nullptr);
    std::strcpy(r.lib.login.hdr.achName, name);
    std::strcpy(r.lib.login.achVyxLibraryMachine, "LIBSRV");
    // In a helper, ASSERT_TRUE leaves the helper and not the test: on failure the record is not
    // appended and the caller goes on, with the failure noted.
    ASSERT_TRUE(setRecordLogin(r, "", "store1", "admin", "secret"));
    r.dwSessions = sessions;
    if (disabled)
        r.lib.dwFlags |= kClientLibDisabled;
    holder.append(r);
}

// Gives the names in the order the registry lists them. A key that is missing and a key without
// subkeys both give an empty list, so a caller cannot tell them apart.
std::vector<std::string> subKeys(const std::string& path)
{
    std::vector<std::string> names;
    HKEY key{};
    if (plat::regOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), plat::KEY_READ, &key) != 0)
        return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Set anew for each call, because it goes in as the room in the buffer and can come back
        // as the length of the name.
        DWORD size = sizeof name;
        // Any error ends the list, not just the one for no more keys.
        if (plat::regEnumKey(key, i, name, &size) != 0)
            break;
        names.emplace_back(name);
    }
    plat::regCloseKey(key);
    return names;
}

TEST(ConsoleRules, StateTextsAndTheCommandsEachStateOffers)
{
    // Pausing follows the accepted controls: the two RUNNING rows differ in that flag alone. A
    // paused service offers stop although its row does not accept it. States 0 and 8 lie just
    // outside the defined 1 to 7 and get the text for an unknown state and no command.
    const struct {
        DWORD state, accepted;
        UINT text;
        bool start, stop, pause;
    } cases[] = {
        {plat::SERVICE_STOPPED, 0, 16020, true, false, false},
        {plat::SERVICE_START_PENDING, 0, 16021, false, false, false},
        {plat::SERVICE_STOP_PENDING, 0, 16022, false, false, false},
        {plat::SERVICE_RUNNING, plat::SERVICE_ACCEPT_STOP | plat::SERVICE_ACCEPT_PAUSE_CONTINUE, 16023, false, true, true},
        {plat::SERVICE_RUNNING, plat::SERVICE_ACCEPT_STOP, 16023, false, true, false},
        {plat::SERVICE_CONTINUE_PENDING, 0, 16024, false, false, false},
        {plat::SERVICE_PAUSE_PENDING, 0, 16025, false, false, false},
        {plat::SERVICE_PAUSED, plat::SERVICE_ACCEPT_PAUSE_CONTINUE, 16026, true, true, true},
        {0, 0, 16027, false, false, false},
        {8, 0, 16027, false, false, false},
    };
    for (const auto& c : cases) {
        plat::ServiceStatus s;
        s.dwCurrentState = c.state;
        s.dwControlsAccepted = c.accepted;
        const CommandStates on = commandStates(s);
        EXPECT_EQ(stateTextId(c.state), c.text) << c.state;
        EXPECT_EQ(on.start, c.start) << c.state;
        EXPECT_EQ(on.stop, c.stop) << c.state;
        EXPECT_EQ(on.pause, c.pause) << c.state << " accepts " << c.accepted;
    }
    // A running service whose status carries a library's refusal of its
    // login has words and a picture of its own; in any other state, or with
    // another exit code, the state's own.
    const struct {
        // The loop gives every row the same service-specific code, so the state and the Win32 exit
        // code alone decide. A running service with ERROR_PROCESS_ABORTED therefore keeps 16023
        // although the specific code is set.
        DWORD state, exit;
        UINT text;
        int image;
    } refusals[] = {
        {plat::SERVICE_RUNNING, 0, 16023, kImageRunning},
        {plat::SERVICE_RUNNING, plat::ERROR_SERVICE_SPECIFIC_ERROR, kStateTextLoginRefused, kImageLoginRefused},
        {plat::SERVICE_RUNNING, plat::ERROR_PROCESS_ABORTED, 16023, kImageRunning},
        {plat::SERVICE_PAUSED, plat::ERROR_SERVICE_SPECIFIC_ERROR, 16026, kImageNotRunning},
        {plat::SERVICE_STOPPED, plat::ERROR_SERVICE_SPECIFIC_ERROR, 16020, kImageNotRunning},
    };
    for (const auto& c : refusals) {
        plat::ServiceStatus s;
        s.dwCurrentState = c.state;
        s.dwWin32ExitCode = c.exit;
        s.dwServiceSpecificExitCode = 0x80044D05;
        EXPECT_EQ(stateTextId(s), c.text) << c.state << " exit " << c.exit;
        EXPECT_EQ(stateImage(s), c.image) << c.state << " exit " << c.exit;
    }
}

TEST(ConsoleRegistry, SavedListLoadsBackAndRemovedLibrariesAreLeftOut)
{
    clearServiceKeys(kService);
    {
        ServiceHolder holder(localMachineName(), kService, "Alarms");
        addLibrary(holder, "Alpha", 2);
        addLibrary(holder, "Beta", 1, true);
        addLibrary(holder, "Gamma");
        // Gamma, appended third, stays in the holder with its flag set; it is the save that leaves
        // it out.
        holder.at(2).lib.dwFlags |= kClientLibMarkedForDeletion;
        ASSERT_EQ(holder.save(), 0u);
    }
    // Read straight from the registry, so a fault in load cannot hide one in save.
    EXPECT_EQ(subKeys(librariesKey(kService)), (std::vector<std::string>{"Alpha", "Beta"}));

    ServiceHolder again(localMachineName(), kService, "Alarms");
    ASSERT_EQ(again.load(), 0u);
    ASSERT_EQ(again.count(), 2);
    EXPECT_EQ(libraryName(again.at(0)), "Alpha");
    EXPECT_EQ(again.at(0).dwSessions, 2u);
    EXPECT_FALSE(isDisabled(again.at(0)));
    EXPECT_TRUE(isDisabled(again.at(1)));
    EXPECT_EQ(recordUser(again.at(0)), "admin");
    EXPECT_EQ(recordPassword(again.at(0)), "secret");
    // Names are found whatever their case: "beta" gives the index of "Beta".
    EXPECT_EQ(again.find("beta"), 1);

    // Every library removed: saving deletes every library key.
    for (int i = 0; i < again.count(); ++i)
        again.at(i).lib.dwFlags |= kClientLibMarkedForDeletion;
    ASSERT_EQ(again.save(), 0u);
    EXPECT_TRUE(subKeys(librariesKey(kService)).empty());
}

// Each case writes a library under the earlier key by hand, loads it and saves it. The save must
// create the new key and leave the earlier one as it was, so both hold "Old" at the end.
TEST(ConsoleRegistry, EarlierKeyIsReadWhenTheKeyIsMissingAndTheNextSaveWritesTheKey)
{
    const struct {
        const char* service;
        const char* earlier;
    } cases[] = {
        {"ORVDMAlarmManager", "SOFTWARE\\Marlpond Software, Inc.\\Quorl_AlarmManager\\Libraries"},
        {"ORVDMRenditionManager", "SOFTWARE\\Marlpond Software, Inc.\\Quorl_RenditionManager\\Libraries"},
    };
    for (const auto& c : cases) {
        clearServiceKeys(c.service);
        // Asserted and not just expected, because the lines below write to this very path; with
        // another path the load would find nothing.
        ASSERT_EQ(earlierLibrariesKey(c.service), c.earlier);
        const std::string old = std::string(c.earlier) + "\\Old";
        // These two values, the type and the name, are all that load needs to take the subkey as a
        // library.
        ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, old.c_str(), "LibraryType", "HoldfastMgr"), 0u);
        ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, old.c_str(), "LibraryName", "Old"), 0u);
        ServiceHolder holder(localMachineName(), c.service, c.service);
        ASSERT_EQ(holder.load(), 0u) << c.service;
        ASSERT_EQ(holder.count(), 1) << c.service;
        EXPECT_EQ(libraryName(holder.at(0)), "Old");
        ASSERT_EQ(holder.save(), 0u);
        EXPECT_EQ(subKeys(librariesKey(c.service)), std::vector<std::string>{"Old"}) << c.service;
        EXPECT_EQ(subKeys(c.earlier), std::vector<std::string>{"Old"}) << "the earlier key is only read";
    }
    // Neither key: an empty list, no error. Another machine: its registry cannot be reached.
    clearServiceKeys(kService);
    // The loop has left this service with both keys, hence the clearing just before.
    ServiceHolder none(localMachineName(), kService, kService);
    EXPECT_EQ(none.load(), 0u);
    EXPECT_EQ(none.count(), 0);
    // Both calls must report an error, so an unreachable machine is not mistaken for one with an
    // empty list.
    ServiceHolder remote("FARAWAY", kService, kService);
    EXPECT_NE(remote.load(), 0u);
    EXPECT_NE(remote.save(), 0u);
}

TEST(ConsoleRules, LoginValuesByTypeWithSystemAndMachineJoinedAndThePasswordEncrypted)
{
    ServiceLib r;
    makeNewLibrary(&r, nullptr);
    r.lib.login.hdr.libType = vyxLibTypeBrixomDS;
    // Put in beforehand so that the check below can show setRecordLogin empties it.
    std::strcpy(r.lib.login.brixom.achGroup, "staff");
    ASSERT_TRUE(setRecordLogin(r, "DBHOST", "PROD", "clerk", "pa55word"));
    const LibSessionBrixom& b = r.lib.login.brixom;
    // The second argument is the machine and the third the system; the stored field has the system
    // first, so DBHOST and PROD become PROD^DBHOST, and the two reading functions split it again.
    EXPECT_STREQ(b.achSystemAndMachine, "PROD^DBHOST");
    EXPECT_STREQ(b.achGroup, "") << "values the dialog does not show are emptied";
    // The field must not hold the password in clear, while recordPassword still gives it back.
    EXPECT_EQ(std::string(b.achPassword).find("pa55word"), std::string::npos);
    EXPECT_EQ(recordPassword(r), "pa55word");
    EXPECT_EQ(recordLibraryMachine(r), "DBHOST");
    EXPECT_EQ(recordLibrarySystem(r), "PROD");
    // A password the server gave the service (its whole field encrypted,
    // the rest of it zeros) shows as itself, not followed by the zeros,
    // which a character typed at its end would come after and be lost.
    ASSERT_EQ(vyxdmobj_SessionSetUserGroupPassword(&r.lib.login, nullptr, nullptr, "given", 0), S_OK);
    EXPECT_EQ(recordPassword(r), "given");
    vyxdmobj_ServiceLibFree(&r);

    // Add with a row chosen: its type, interval, sessions and blackouts, no library part.
    ServiceLib model, fresh;
    makeNewLibrary(&model, nullptr);
    std::strcpy(model.lib.login.hdr.achName, "Model");
    model.dwSessions = 4;
    model.dwCheckEverySecs = 90;
    // An empty list would not show whether blackouts are taken over, so the model gets one entry.
    ASSERT_EQ(vyxdmobj_ServiceBlackoutListCreate(&model.blackouts, 1), S_OK);
    makeNewLibrary(&fresh, &model);
    // The name belongs to the library part, so it does not come over from the model, while the
    // counts and times below do.
    EXPECT_EQ(libraryName(fresh), "");
    EXPECT_EQ(fresh.dwSessions, 4u);
    EXPECT_EQ(fresh.dwCheckEverySecs, 90u);
    EXPECT_EQ(fresh.blackouts.dwNumInList, 1u);
    vyxdmobj_ServiceLibFree(&model);
    vyxdmobj_ServiceLibFree(&fresh);
}

TEST(ConsoleRules, BlackoutsAreValidatedAndKeptSortedWithEqualStartsMerged)
{
    // A message of 0 means accepted. Days count from 1, so 0 is refused like the day after the
    // last: 32 for a month, 8 for a week. A duration of 0 is refused whatever the day.
    const struct {
        DWORD period, day, duration;
        UINT message;
    } checks[] = {
        {kBlackoutMonthly, 31, 60, 0},     {kBlackoutMonthly, 32, 60, 16072}, {kBlackoutMonthly, 0, 60, 16072},
        {kBlackoutWeekly, 7, 60, 0},       {kBlackoutWeekly, 8, 60, 16071},   {kBlackoutWeekly, 0, 60, 16071},
        {kBlackoutDaily, 1, 60, 0},        {kBlackoutDaily, 1, 0, 16073},
    };
    for (const auto& c : checks)
        EXPECT_EQ(validateBlackout({c.period, c.day, 0, c.duration}), c.message)
            << c.period << " day " << c.day << " for " << c.duration;

    // The result of mergeBlackout is the index where the entry ends up. The order is period, then
    // day, then start: monthly day 2 at 0 seconds goes to index 2, after both daily entries and
    // before monthly day 5, although its start is the smallest.
    std::vector<ServiceBlackout> list;
    EXPECT_EQ(mergeBlackout(list, {kBlackoutMonthly, 5, 3600, 600}), 0);
    EXPECT_EQ(mergeBlackout(list, {kBlackoutDaily, 1, 7200, 600}), 0);
    EXPECT_EQ(mergeBlackout(list, {kBlackoutDaily, 1, 3600, 600}), 0);
    EXPECT_EQ(mergeBlackout(list, {kBlackoutMonthly, 2, 0, 600}), 2);
    // The daily entry at 7200 is already at index 1, so its duration goes from 600 to 1800 and the
    // list stays at four.
    EXPECT_EQ(mergeBlackout(list, {kBlackoutDaily, 1, 7200, 1800}), 1) << "same period, day and start";
    ASSERT_EQ(list.size(), 4u);
    const DWORD starts[] = {3600, 7200, 0, 3600};
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].dwStartSeconds, starts[i]) << i;
    EXPECT_EQ(list[1].dwForSeconds, 1800u) << "the last duration";
    // Day 7 is Saturday, so the week is counted from Sunday as day 1.
    EXPECT_EQ(blackoutPeriodText({kBlackoutWeekly, 7, 0, 60}), "Weekly, day 7 (Sat)");
    EXPECT_EQ(blackoutPeriodText({kBlackoutMonthly, 31, 0, 60}), "Monthly, day 31");
    EXPECT_EQ(blackoutPeriodText({kBlackoutDaily, 1, 0, 60}), "Daily");
}

TEST(ConsoleRules, StatusPipeNamesAndHowAMessageBecomesLines)
{
    std::string lower = localMachineName();
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The local machine, recognised in lower case too, becomes a dot; another machine keeps its
    // name. The session number goes in as given, counted from 0.
    EXPECT_EQ(statusPipeName(lower, "ORVDMAlarmManager", "Main", 2), "\\\\.\\pipe\\ORVDMAlarmManager_Main_2");
    EXPECT_EQ(statusPipeName("FARAWAY", "ORVDMAlarmManager", "Main", 0), "\\\\FARAWAY\\pipe\\ORVDMAlarmManager_Main_0");

    // One line holds at most 256 characters, so 300 make lines of 256 and 44. Exactly 256 make one
    // line, with no empty one after it.
    const std::string longText(300, 'x');
    const struct {
        std::string message;
        std::vector<std::string> lines;
    } cases[] = {
        {"short text" + std::string(1, '\0'), {"short text"}},
        {longText + '\0', {std::string(256, 'x'), std::string(44, 'x')}},
        {std::string(256, 'y') + '\0', {std::string(256, 'y')}},
        {std::string("abc\0hidden", 10), {"abc"}},
        {"no zero at all", {"no zero at all"}},
        {"", {}},
    };
    // A message ends at its first zero byte, or at its own end if it has none. The "abc" case
    // passes a length of 10, since without it the string would be built only up to the zero and
    // nothing hidden would be tested.
    for (const auto& c : cases)
        EXPECT_EQ(statusTextsOfMessage(c.message), c.lines) << c.message.size() << " bytes";
}

TEST(ConsoleRules, SavedRectanglesAndTheViewerLayout)
{
    plat::Rect r;
    // A Rect holds a position and a size, while the text holds two corners: 10 + 300 gives 310 and
    // 20 + 200 gives 220. The round trip shows that parsing turns the corners back into a size.
    ASSERT_TRUE(parseRectText(rectText({10, 20, 300, 200}), &r));
    EXPECT_EQ(r, (plat::Rect{10, 20, 300, 200}));
    EXPECT_EQ(rectText({10, 20, 300, 200}), "10,20,310,220");
    // Too few and too many numbers, letters, and corners the wrong way round ("5,5,1,1") are all
    // refused, so a damaged setting is not used as a place.
    for (const char* bad : {"", "1,2,3", "5,5,1,1", "1,2,3,4,5", "a,b,c,d"})
        EXPECT_FALSE(parseRectText(bad, &r)) << bad;

    // The controls are placed from the bottom right, with gaps of 4: 400 - 4 gives 396 for the
    // right edge. The status bar's own height is left open, as the buttons are measured from its
    // top.
    const ViewerPlacement p = placeViewerControls(400, 300);
    EXPECT_EQ(p.statusBar.bottom, 300);
    EXPECT_EQ(p.ok.right, 396);
    EXPECT_EQ(p.ok.bottom, p.statusBar.top - 4);
    EXPECT_EQ(p.clear.right, p.ok.left - 4);
    EXPECT_EQ(p.list, (plat::ControlRect{4, 4, 396, p.ok.top - 4}));
}

// The description is a face, then a line break and a size in points. At 96 dots per inch 12 points
// make 12 * 96 / 72 = 16; the minus sign is the Windows way to ask for the height of the
// characters and not of the line. A missing face or size gets a default.
TEST(ConsoleRules, TheAboutTitleFontFromItsDescription)
{
    const struct {
        const char* description;
        const char* face;
        int height;
    } cases[] = {{"", "MS Sans Serif", -11}, {"Arial\n12", "Arial", -16}, {"Serif", "Serif", -11}};
    for (const auto& c : cases) {
        const plat::ControlFont font = aboutTitleFont(c.description);
        EXPECT_EQ(font.face, c.face) << c.description;
        EXPECT_EQ(font.height, c.height) << c.description;
        EXPECT_EQ(font.weight, 700);
    }
}

// ---- Windows, headless -------------------------------------------------------------------

class ConsoleWindows : public ::testing::Test {
protected:
    // Runs before each test of this fixture, and each test has its own ui, so neither stored
    // libraries nor scripted answers pass from one test to the next.
    void SetUp() override { clearServiceKeys(kService); }
    qantest::UiScript ui;
};

TEST_F(ConsoleWindows, ViewersOpenOncePerSessionWithTheirPipesAndOldestLinesGo)
{
    {
        ServiceHolder holder(localMachineName(), kService, "Alarms");
        addLibrary(holder, "Main", 3);
        addLibrary(holder, "Off", 2, true);
        ASSERT_EQ(holder.save(), 0u);
    }
    // A placement saved by an earlier run would take the place of the cascade that is measured
    // below.
    plat::regDeleteTree(HKEY_CURRENT_USER, viewerPlacementKey().c_str());
    ServiceManagerWindow console;
    ASSERT_TRUE(console.create());
    ServiceHolder holder(localMachineName(), kService, "Alarms");
    ASSERT_EQ(holder.load(), 0u);
    // Index 0 is Main, whose three sessions give three viewers; the second library is not among
    // those chosen.
    EXPECT_EQ(console.openViewers(holder, {0}, false), 3);
    EXPECT_EQ(console.openViewers(holder, {0}, false), 0) << "a title that is open is not opened again";
    ASSERT_EQ(console.viewers().size(), 3u);
    for (DWORD i = 0; i < 3; ++i) {
        const StatusViewer& v = *console.viewers()[i];
        EXPECT_EQ(v.title(), viewerTitle(localMachineName(), "Alarms", "Main", i));
        // The title counts sessions from 1 and the pipe from 0: the first viewer is "Session 1" on
        // the pipe ending in _0.
        EXPECT_NE(v.title().find("Session " + std::to_string(i + 1)), std::string::npos) << v.title();
        EXPECT_EQ(v.pipeName(), "\\\\.\\pipe\\ORVDMAlarmManager_Main_" + std::to_string(i));
    }
    // Cascaded from the console, 20 pixels apart.
    EXPECT_EQ(console.viewers()[1]->rect().x - console.viewers()[0]->rect().x, 20);

    // The ring of lines: the 501st line takes the place of the first.
    StatusViewer& first = *console.viewers()[0];
    // The reader must be stopped first, or a line of its own could come in among those counted
    // here.
    first.stopReader();
    plat::Control* list = first.control(StatusViewer::kList);
    list->clearItems();
    for (int i = 0; i <= kMaxStatusLines; ++i)
        first.addLine("line " + std::to_string(i));
    ASSERT_EQ(list->itemCount(), kMaxStatusLines);
    EXPECT_EQ(list->itemText(0, 1), "line 1");
    EXPECT_EQ(list->itemText(kMaxStatusLines - 1, 1), "line 500");
    EXPECT_FALSE(list->itemText(0, 0).empty()) << "the time of arrival";
    list->clearItems();
    first.addLine("only line");
    EXPECT_GT(list->column(1)->width, 250) << "the first line's column takes the list's width";

    // Closed and opened again: the saved placement holds; one outside the desktop is ignored.
    const plat::Rect placed{300, 200, 420, 260};
    console.viewers()[1]->move(placed);
    // Copied while the viewers are open, since they are looked up by title after they have been
    // closed and opened again.
    const std::string secondTitle = console.viewers()[1]->title();
    const std::string thirdTitle = console.viewers()[2]->title();
    plat::regWriteText(HKEY_CURRENT_USER, viewerPlacementKey().c_str(), thirdTitle.c_str(), "-9000,-9000,-8600,-8700");
    // The later one is closed first, so that index 1 still means the second viewer in the next
    // line.
    console.closeViewer(console.viewers()[2].get());
    console.closeViewer(console.viewers()[1].get());
    // Has to come after the closing: a viewer saves its place as it closes, and that would replace
    // the one off the desktop.
    plat::regWriteText(HKEY_CURRENT_USER, viewerPlacementKey().c_str(), thirdTitle.c_str(), "-9000,-9000,-8600,-8700");
    // The first viewer is still open, so two of the three sessions are opened.
    EXPECT_EQ(console.openViewers(holder, {0}, false), 2);
    const StatusViewer* second = console.findViewer(secondTitle);
    const StatusViewer* third = console.findViewer(thirdTitle);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->rect().x, placed.x);
    EXPECT_EQ(second->rect().y, placed.y);
    EXPECT_GT(third->rect().x, 0) << "cascaded";
    console.destroy();
    EXPECT_TRUE(console.viewers().empty());
}

TEST_F(ConsoleWindows, TheMainWindowComesBackWhereItWasUnlessThatIsOffTheDesktop)
{
    const std::string settingsKey = profileKey() + "\\Settings";
    {
        ServiceManagerWindow console;
        ASSERT_TRUE(console.create());
        console.move({70, 80, 640, 420});
        // The position is stored as the window goes, as two corners: 70 + 640 gives 710 and 80 +
        // 420 gives 500.
        console.destroy();
    }
    // A value that is missing becomes an empty text, so the check fails with a message.
    EXPECT_EQ(plat::regReadText(HKEY_CURRENT_USER, settingsKey.c_str(), "MainFramePos").value_or(""), "70,80,710,500");
    {
        ServiceManagerWindow console;
        ASSERT_TRUE(console.create());
        EXPECT_EQ(console.rect(), (plat::Rect{70, 80, 640, 420}));
    }
    // Written after the second console's block has ended, so that nothing that console does as it
    // goes can replace it.
    plat::regWriteText(HKEY_CURRENT_USER, settingsKey.c_str(), "MainFramePos", "-5000,-5000,-4000,-4500");
    ServiceManagerWindow console;
    ASSERT_TRUE(console.create());
    EXPECT_GE(console.rect().x, 0) << "a place off the desktop is not taken";
}

TEST_F(ConsoleWindows, UncheckedLibraryIsStoredDisabledAndASameNamedAddAsksFirst)
{
    {
        ServiceHolder holder(localMachineName(), kService, "Alarms");
        addLibrary(holder, "Main");
        addLibrary(holder, "Second");
        ASSERT_EQ(holder.save(), 0u);
    }
    // Handed over without a load; the dialog's list still shows both libraries, so the dialog
    // reads them itself.
    ServiceHolder holder(localMachineName(), kService, "Alarms");
    // The answers are set up before doModal, which does not return until the dialog has ended.
    ui.answerOnce(kLibraryListDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(LibraryListDialog::kList), (std::vector<std::string>{"Main", "Second"}));
        EXPECT_EQ(d.selection(LibraryListDialog::kList), 0);
        EXPECT_EQ(d.control(LibraryListDialog::kList)->itemText(0, 5), "") << "no user shown";
        d.checkItem(LibraryListDialog::kList, 1, false);
        // With no row chosen, the new library has no model to start from.
        d.select(LibraryListDialog::kList, -1);
        // Opens the settings dialog inside this one; its own answer, set up below, runs before
        // this press returns.
        d.press(LibraryListDialog::kAdd);   // a library named "main": refused with No
        d.press(plat::IDOK);
    });
    ui.answerOnce(kLibrarySettingsDialog, [](plat::DialogDriver& d) {
        EXPECT_TRUE(d.visible(settings::kSessions));
        EXPECT_FALSE(d.enabled(settings::kLibraryMachine)) << "a Holdfast library has no library machine";
        // Differs from "Main" in case alone, which is enough for the question about an equal name.
        d.type(settings::kName, "main");
        d.type(settings::kServerMachine, "LIBSRV");
        d.type(settings::kSystem, "store");
        d.type(settings::kUser, "u");
        d.press(plat::IDOK);
    });
    ui.answerMessageBoxes(plat::IDNO);
    LibraryListDialog dlg(holder);
    EXPECT_EQ(dlg.doModal(), plat::IDOK);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes()[0].text.find("main"), std::string::npos);

    // A fresh holder shows what was stored and not what the dialog's holder has in memory.
    ServiceHolder stored(localMachineName(), kService, "Alarms");
    ASSERT_EQ(stored.load(), 0u);
    ASSERT_EQ(stored.count(), 2) << "No left the list as it was";
    EXPECT_FALSE(isDisabled(stored.at(0)));
    EXPECT_TRUE(isDisabled(stored.at(1)));
    // The refused entry had the user "u"; "admin" shows that it did not replace the first library.
    EXPECT_EQ(recordUser(stored.at(0)), "admin");
}

TEST_F(ConsoleWindows, SettingsRefuseMissingValuesAndTheCacheManagerHasOneSession)
{
    // The fixture clears kService alone, so this service's keys are cleared here.
    clearServiceKeys(kCacheManagerService);
    ServiceLib record;
    makeNewLibrary(&record, nullptr);
    // Four sessions go in so that the 1 expected at the end is the dialog's doing and not the
    // record's own default.
    record.dwSessions = 4;
    ui.answerOnce(kLibrarySettingsDialog, [](plat::DialogDriver& d) {
        EXPECT_FALSE(d.visible(settings::kSessions));
        EXPECT_FALSE(d.enabled(settings::kCacheMachine));
        d.type(settings::kName, "Cache/Lib");
        d.press(plat::IDOK);   // no server machine: refused, the dialog stays
        // A refused OK must leave the dialog open, or the values typed below would go nowhere.
        EXPECT_FALSE(d.window().exists() && static_cast<plat::Dialog&>(d.window()).isEnded());
        d.type(settings::kServerMachine, "LIBSRV");
        d.type(settings::kSystem, "store");
        d.type(settings::kUser, "u");
        d.type(settings::kPassword, "pw");
        // The allowed range is 1 to 999999, so 0 is the nearest value below it.
        d.type(settings::kCheckEvery, "0");
        d.press(plat::IDOK);   // out of range
        d.type(settings::kCheckEvery, "45");
        // Blackouts: two with the same period, day and start become one, with the last duration.
        d.select(settings::kTab, 2);
        // Durations are typed in minutes and stored in seconds. The second press has the same
        // period, day and start, so 15 gives way to 20 and is stored as 20 * 60 = 1200.
        d.type(settings::kDuration, "15");
        d.press(settings::kAddBlackout);
        d.type(settings::kDuration, "20");
        d.press(settings::kAddBlackout);
        d.selectText(settings::kPeriod, "Monthly");
        d.type(settings::kDay, "32");
        d.press(settings::kAddBlackout);   // refused
        d.type(settings::kDay, "31");
        d.press(settings::kAddBlackout);
        // Four presses leave two entries: one merged, one refused for day 32, then the daily one
        // and monthly day 31 remain.
        EXPECT_EQ(d.items(settings::kBlackoutList).size(), 2u);
        d.press(plat::IDOK);
    });
    ui.answerMessageBoxes(plat::IDOK);
    LibrarySettingsDialog dlg(kCacheManagerService, record, false);
    ASSERT_EQ(dlg.doModal(), plat::IDOK);
    const auto boxes = ui.messageBoxes();
    // Asserted before the boxes are indexed. They come in the order of the three refused presses:
    // the missing server machine, the interval, the day.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, formattedResource(16055, {std::string("Library server machine")}));
    EXPECT_EQ(boxes[1].text, formattedResource(16056, {std::string("Check every (seconds)"), 1L, 999999L}));
    EXPECT_EQ(boxes[2].text, resourceText(16072));
    EXPECT_EQ(libraryName(record), "Cache_Lib") << "a name a file could not have";
    EXPECT_EQ(record.dwSessions, 1u);
    EXPECT_EQ(record.dwCheckEverySecs, 45u);
    EXPECT_EQ(recordPassword(record), "pw");
    // The count must be right before the array is read as two blackouts; the pointer taken next
    // belongs to the record and must not be used once the record is freed.
    ASSERT_EQ(record.blackouts.dwNumInList, 2u);
    const auto* b = static_cast<const ServiceBlackout*>(record.blackouts.pArray.get());
    EXPECT_EQ(b[0].dwStartPeriodType, kBlackoutDaily);
    EXPECT_EQ(b[0].dwForSeconds, 20u * 60);
    EXPECT_EQ(b[1].dwStartPeriodType, kBlackoutMonthly);
    EXPECT_EQ(b[1].dwStartDay, 31u);
    vyxdmobj_ServiceLibFree(&record);
}

} // namespace
