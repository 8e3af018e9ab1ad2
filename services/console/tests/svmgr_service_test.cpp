// services/console/tests/svmgr_service_test.cpp — the console against
// service programs running under the supervisor: it lists the installed
// services with their states, stops one and starts it again through its
// commands, and its status viewer follows a session's status pipe live
// across the stop and the start.

#include "services/console/svmgr.h"

#include "platform/headless.h"
#include "platform/imagelist.h"
#include "platform/messagepipe.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tests/support/childprocess.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace svmgr;
using namespace std::chrono_literals;

// The console has to know both names: they are installed after every name in kKnownServices has
// been deleted, and addMachine is then expected to count 2. kWatched also goes into the registry
// key and the pipe name, so the three must agree.
constexpr const char* kWatched = "ORVDMAlarmManager";
constexpr const char* kOther = "ORVDMProcessManager";

// Pumps the window thread's messages until the condition holds.
bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s)
{
    // A steady clock keeps the limit right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        plat::pumpMessages();
        // Asked after pumping, so the condition sees what the messages just handled have changed.
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last look after the deadline: the condition may have come true during the final sleep,
    // and a limit of zero still gets one answer.
    return done();
}

// A query that fails gives 0, which is no service state (they start at 1), so a service that is
// not installed matches none of the states waited for.
DWORD stateOf(const char* name)
{
    plat::ServiceStatus s;
    return plat::serviceQueryStatus(name, &s, nullptr) == 0 ? s.dwCurrentState : 0;
}

// Takes column 1, the text; column 0 holds the time of arrival. The index in the result is the
// list row, so the size taken at one moment marks where later lines begin.
std::vector<std::string> viewerLines(const StatusViewer& v)
{
    std::vector<std::string> lines;
    const plat::Control* list = v.control(StatusViewer::kList);
    for (int i = 0; i < list->itemCount(); ++i)
        lines.push_back(list->itemText(i, 1));
    return lines;
}

// Looks for part anywhere in a line, from that index on; an index at or past the end finds
// nothing. The index keeps its meaning while the list holds fewer than kMaxStatusLines lines,
// since after that the oldest go and the rest move up.
bool hasLineFrom(const StatusViewer& v, std::size_t from, const std::string& part)
{
    const std::vector<std::string> lines = viewerLines(v);
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos)
            return true;
    return false;
}

TEST(ConsoleWithServices, ListsStopsAndStartsServicesAndFollowsTheirStatusLive)
{
    qantest::UiScript ui;
    // Services left installed by another test would add rows and spoil the count of 2. The result
    // is ignored because a name may not be installed at all.
    for (const char* name : kKnownServices)
        plat::serviceDelete(name);
    for (const char* name : {kWatched, kOther}) {
        plat::ServiceConfig config;
        config.displayName = std::string("Test ") + name;
        config.binaryPath = QAN_TEST_SERVICE;
        config.serviceType = 0x110;
        ASSERT_EQ(plat::serviceCreate(name, config), 0u) << name;
    }
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, ("SOFTWARE\\ORV\\Tq5 Corvane\\" + std::string(kWatched)).c_str());
    {
        // The holder is not loaded, so the saved list has just this record. Its name, "Default",
        // comes back in the pipe name below, and its one session gives the one viewer expected.
        ServiceHolder holder(localMachineName(), kWatched, "");
        ServiceLib r;
        makeNewLibrary(&r, nullptr);
        std::strcpy(r.lib.login.hdr.achName, "Default");
        r.dwCheckEverySecs = 1;
        ASSERT_TRUE(setRecordLogin(r, "", "Default", "admin", "pw"));
        holder.append(r);
        ASSERT_EQ(holder.save(), 0u);
    }

    qantest::Child supervisor({QAN_SUPERVISOR, "run", kWatched, kOther},
                              qantest::environmentWith({{"QAN_TEST_RECOVERY", "none"}}));
    // The console is made after both services run, because its first look at them must already
    // give the text 16023.
    ASSERT_TRUE(pumpUntil([] { return stateOf(kWatched) == plat::SERVICE_RUNNING && stateOf(kOther) == plat::SERVICE_RUNNING; }))
        << "states " << stateOf(kWatched) << " and " << stateOf(kOther) << "; the supervisor said: " << supervisor.output();

    ServiceManagerWindow console;
    ASSERT_TRUE(console.create());
    console.show();
    // The machine is added in lower case and then looked up and shown as localMachineName() spells
    // it, which proves that case does not matter and that the list shows the one spelling. The
    // cast to unsigned char is needed because tolower is undefined for negative values.
    std::string lower = localMachineName();
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(console.addMachine(lower), 2) << "exactly the installed services";
    EXPECT_EQ(console.addMachine(localMachineName()), 0) << "the machine again adds nothing";
    ASSERT_EQ(console.rowCount(), 2);
    const int row = console.findRow(localMachineName(), kWatched);
    ASSERT_GE(row, 0);
    EXPECT_EQ(console.row(row).displayName, std::string("Test ") + kWatched);
    EXPECT_EQ(console.row(row).stateText, resourceText(16023));
    plat::Control* list = console.control(kServiceList);
    // The row in the list control is searched by display name, as it need not equal the index that
    // findRow gives for console.row().
    int listRow = -1;
    for (int i = 0; i < list->itemCount(); ++i)
        if (list->itemText(i, 1) == std::string("Test ") + kWatched)
            listRow = i;
    ASSERT_GE(listRow, 0);
    EXPECT_EQ(list->itemText(listRow, 0), localMachineName());
    EXPECT_EQ(list->itemText(listRow, 2), resourceText(16023));
    EXPECT_EQ(list->itemImage(listRow), 1) << "the running service's picture";
    EXPECT_EQ(plat::imageListCount(list->imageList()), 3) << "stopped, running, running with its login refused";
    // The bound uses 22 characters; the other service's name, with 24, needs more, so this is a
    // lower limit and not the exact width.
    EXPECT_GE(list->column(1)->width, static_cast<int>(std::strlen("Test ORVDMAlarmManager")) * plat::kHeadlessCharWidth)
        << "columns as wide as their widest text";

    plat::UserInput user(console);
    ASSERT_TRUE(user.select(kServiceList, listRow));
    EXPECT_FALSE(console.control(static_cast<int>(kCmdStart))->isEnabled());
    EXPECT_TRUE(console.control(static_cast<int>(kCmdStop))->isEnabled());

    // A viewer of the running service's session shows its lines as they come.
    // The service counts as running before its session has made its status
    // pipe: on a loaded machine the viewer came first and said, rightly, that
    // the pipe was not open yet.
    const std::string pipe = statusPipeName(localMachineName(), kWatched, "Default", 0);
    // The path is made from the part after the last backslash, here ORVDMAlarmManager_Default_0,
    // without the machine and "pipe" parts.
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(plat::messagePipePath(pipe.substr(pipe.rfind('\\') + 1))); }))
        << pipe << "; the supervisor said: " << supervisor.output();
    ASSERT_TRUE(user.click(static_cast<int>(kCmdStatusAll)));
    ASSERT_EQ(console.viewers().size(), 1u);
    // The reference is kept through the stop and the start, so both must leave this viewer open.
    const StatusViewer& viewer = *console.viewers()[0];
    ASSERT_TRUE(pumpUntil([&] { return hasLineFrom(viewer, 0, "pass "); })) << supervisor.output();
    EXPECT_EQ(viewerLines(viewer).front(), resourceText(16033));

    // Stop: the row follows to stopped; the viewer says once that the pipe is closed.
    const std::size_t beforeStop = viewerLines(viewer).size();
    ASSERT_TRUE(user.click(static_cast<int>(kCmdStop)));
    // The text alone is not enough: pendingWaits must be back at 0 too, so that the next command
    // does not meet a wait still going on.
    ASSERT_TRUE(pumpUntil([&] { return console.row(row).stateText == resourceText(16020) && console.pendingWaits() == 0; }))
        << console.row(row).stateText;
    EXPECT_EQ(list->itemText(listRow, 2), resourceText(16020));
    EXPECT_EQ(list->itemImage(listRow), 0);
    EXPECT_TRUE(console.control(static_cast<int>(kCmdStart))->isEnabled());
    EXPECT_FALSE(console.control(static_cast<int>(kCmdStop))->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return hasLineFrom(viewer, beforeStop, resourceText(16032)); }));
    const std::size_t afterClosed = viewerLines(viewer).size();
    // The condition is never true, so this pumps for the full 3 seconds, long enough for at least
    // one retry.
    pumpUntil([] { return false; }, 3s);   // retries every 2 seconds, silently
    EXPECT_EQ(viewerLines(viewer).size(), afterClosed);
    EXPECT_EQ(stateOf(kOther), plat::SERVICE_RUNNING) << "the other service runs on";

    // Start: the viewer is there first, connects again and shows new passes.
    ASSERT_TRUE(user.click(static_cast<int>(kCmdStart)));
    EXPECT_EQ(console.viewers().size(), 1u) << "the viewer that is open serves";
    ASSERT_TRUE(pumpUntil([&] { return console.row(row).stateText == resourceText(16023) && console.pendingWaits() == 0; }));
    ASSERT_TRUE(pumpUntil([&] { return hasLineFrom(viewer, afterClosed, "pass "); }));
    // The count taken after the closing line is the index of the next line, so the connection's
    // line must come before the first new pass.
    EXPECT_EQ(viewerLines(viewer)[afterClosed], resourceText(16033));

    // Paused: start (as continue) and stop are offered, and start lets it continue.
    const plat::ServiceStatus running = console.row(row).lastStatus();
    if (commandStates(running).pause) {
        ASSERT_TRUE(user.click(static_cast<int>(kCmdPause)));
        ASSERT_TRUE(pumpUntil([&] { return console.row(row).stateText == resourceText(16026) && console.pendingWaits() == 0; }));
        EXPECT_TRUE(console.control(static_cast<int>(kCmdStart))->isEnabled());
        EXPECT_TRUE(console.control(static_cast<int>(kCmdStop))->isEnabled());
        EXPECT_EQ(console.itemText(static_cast<int>(kCmdStart)), resourceText(40501));
        ASSERT_TRUE(user.click(static_cast<int>(kCmdStart)));
        ASSERT_TRUE(pumpUntil([&] { return console.row(row).stateText == resourceText(16023) && console.pendingWaits() == 0; }));
    } else {
        // Marks the test as failed but goes on, so the services are still stopped at the end.
        ADD_FAILURE() << "the service takes no pause: accepted " << running.dwControlsAccepted;
    }

    // A start with no viewer open opens the viewers of the enabled libraries first.
    console.closeViewer(console.viewers()[0].get());
    ASSERT_TRUE(user.click(static_cast<int>(kCmdStop)));
    ASSERT_TRUE(pumpUntil([&] { return console.row(row).stateText == resourceText(16020) && console.pendingWaits() == 0; }));
    ASSERT_TRUE(console.viewers().empty());
    ASSERT_TRUE(user.click(static_cast<int>(kCmdStart)));
    // Checked without pumping in between, so the viewer must be open by the time the click
    // returns.
    ASSERT_EQ(console.viewers().size(), 1u);
    EXPECT_TRUE(pumpUntil([&] { return hasLineFrom(*console.viewers()[0], 0, "pass "); }));

    console.destroy();
    // The console is gone, so the services are told directly. Both must have stopped before the
    // supervisor, declared before the console, is destroyed at the end of the test.
    for (const char* name : {kWatched, kOther})
        plat::serviceControl(name, plat::SERVICE_CONTROL_STOP, nullptr);
    EXPECT_TRUE(pumpUntil([] { return stateOf(kWatched) == plat::SERVICE_STOPPED && stateOf(kOther) == plat::SERVICE_STOPPED; }));
}

} // namespace
