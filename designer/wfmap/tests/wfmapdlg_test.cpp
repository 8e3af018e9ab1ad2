// designer/wfmap/tests/wfmapdlg_test.cpp — the viewer, the map window and the
// route dialog, headless: the entry point's refusals, the menus by
// permissions, dragging, time units, the route dialog's save chain, and the
// class map saved to a Holdfast library on disk and read back.

#include "designer/core/tests/holdfastlib.h"
#include "designer/wfmap/routedlg.h"
#include "designer/wfmap/tests/wfmaptest.h"
#include "designer/wfmap/wfmapdlg.h"
#include "designer/wfmap/wfmapinternal.h"
#include "core/util/msg/dmmsg.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

using namespace wfmap;
using designertest::LibraryList;
using wfmaptest::MapRecord;

// Object type numbers as the configuration library uses them, both for the objects written and for
// the nodes of a link. kRole is also the type a role participant carries in a stored route: the
// vote test below expects 8 there.
constexpr LONG kRole = 8;
constexpr UINT kLibraryErrorDialog = 13760;
constexpr LONG kClass = 9;
constexpr LONG kState = 10;

// Links the last object of the path under those before it, so {class, state} puts a state in a
// class and {class, state, role} puts a role on that state within that class only. The caller
// keeps the path within aNodes; the longest used here has three nodes. ASSERT_EQ returns from this
// function only, so a failed link marks the test as failed but the library's setup runs on.
void link(ClientLib* lib, std::initializer_list<std::pair<LONG, const char*>> path)
{
    CfgLink l{};
    l.hdr.objType = vyxDmObjTypeCfgLink;
    l.lNodeCount = static_cast<LONG>(path.size());
    int i = 0;
    for (const auto& [type, name] : path) {
        l.aNodes[i].objType = type;
        vyxutil_utlSafeStrcpy(l.aNodes[i].achName, 65, name);
        ++i;
    }
    ASSERT_EQ(vyxcfgutil_cfgobjProcessCfgLinkCmd(&l, nullptr, lib, {}, kCfgLinkAdd), S_OK);
}

// A class with four linked states on a Holdfast library.
struct ContractLibrary {
    LibraryList libraries;
    ClientLib* lib = nullptr;
    // The objects are written before the links, which refer to them by type and name. The order of
    // the state names matters to no test, but the names do: the maps built below use the same
    // four.
    explicit ContractLibrary(const char* repository)
    {
        designertest::holdfastLibrary(libraries, repository);
        lib = libraries.at(0);
        designertest::writeObjects(lib, kRole, {"Checker"});
        designertest::writeObjects(lib, kState, {"Draft", "Review", "Approved", "Rejected"});
        designertest::writeObjects(lib, kClass, {"Contract"});
        for (const char* s : {"Draft", "Review", "Approved", "Rejected"})
            link(lib, {{kClass, "Contract"}, {kState, s}});
        // Three nodes: the role belongs to Review inside Contract, not to the class or to the
        // other states.
        link(lib, {{kClass, "Contract"}, {kState, "Review"}, {kRole, "Checker"}});
    }
};

// Builds the command that the viewer's entry point takes. The returned pointer is the same memory
// as holder, so the caller frees holder, once, after the last use of the command. The flags decide
// whether the entry point shows the viewer at all.
DmCmd* lifecycleCommand(DmObj*& holder, LONG mode, LONG edit, LONG history, const char* className, DWORD flags)
{
    vyxdmobj_ObjectAllocInitialize(&holder, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr);
    auto* command = reinterpret_cast<DmCmd*>(holder);
    command->hdr.dwFlags = flags;
    BYTE* data = reinterpret_cast<BYTE*>(command) + kLifecycleViewData;
    // The view data is a packed block behind the command's own fields: mode at byte 0, edit at 4,
    // history at 8 and the class name from 12 on. The values are copied bytewise because the block
    // is addressed as raw bytes and not through a struct.
    std::memcpy(data, &mode, 4);
    std::memcpy(data + 4, &edit, 4);
    std::memcpy(data + 8, &history, 4);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(data + 12), 65, className);
    return command;
}

// Shows the viewer through its entry point (a class map without a document)
// and lets the steps play the user; the dialog is closed afterwards.
void showViewer(qantest::UiScript& script, ClientLib* lib, const DocId* document, LONG mode, LONG edit,
                const std::function<void(plat::DialogDriver&, CVyxWFMapDlg&)>& steps)
{
    // Proves that the dialog came up. The expectations sit in steps, which run only from inside
    // the dialog; without this flag a viewer that never opened would let a test pass with nothing
    // checked.
    bool shown = false;
    if (document) {
        // The test's document has a lifecycle but no item in the library: the
        // library's error about its profile (the creator is looked up there) is closed.
        script.answer(kLibraryErrorDialog, [](plat::DialogDriver& d) { d.close(); });
    }
    script.answerOnce(kViewerDialog, [&](plat::DialogDriver& d) {
        shown = true;
        // A failed ASSERT inside steps returns from steps alone, so the close below is still
        // reached and the modal call of the entry point can end.
        steps(d, *d.as<CVyxWFMapDlg>());
        d.close();
    });
    DmObj* holder = nullptr;
    // The history argument is fixed at 1, and the flag kDmCmdLifecycleView is what makes the entry
    // point open the dialog. The call blocks until the script has closed it, so the locals
    // captured by reference above outlive their use, and the command is freed only after it
    // returns.
    DmCmd* command = lifecycleCommand(holder, mode, edit, 1, "Contract", kDmCmdLifecycleView);
    EXPECT_EQ(VyxWFMapView(document, command, {}, lib), 0);
    vyxdmobj_ObjectAllocFree(&holder);
    EXPECT_TRUE(shown);
}

TEST(WFMapView, RefusesWithoutLibraryAndShowsNothingWithoutTheFlag)
{
    qantest::UiScript script;
    bool shown = false;
    // Registered although no viewer is expected: should one open, it is closed at once and
    // recorded, so the test fails instead of waiting in a modal dialog.
    script.answer(kViewerDialog, [&](plat::DialogDriver& d) { shown = true; d.close(); });
    DmObj* holder = nullptr;
    DmCmd* quiet = lifecycleCommand(holder, kModeView, 0, 0, "Contract", 0);
    ClientLib lib{};
    // The missing library is refused even though this command asks for no window. With a library,
    // the command without the flag counts as done and gives 0. A zeroed library is enough, as
    // nothing is shown from it.
    EXPECT_EQ(VyxWFMapView(nullptr, quiet, {}, nullptr), E_FAIL);
    EXPECT_EQ(VyxWFMapView(nullptr, quiet, {}, &lib), 0);
    EXPECT_FALSE(shown);
    vyxdmobj_ObjectAllocFree(&holder);
}

// splitSeconds picks the largest unit that divides the value without remainder: 5400 is one and a
// half hours, so it becomes 90 minutes, while 1209600 is 14 whole days and becomes 2 weeks. Months
// are left out of the choice: 7776000 is exactly 3 times 2592000, yet it comes back as 90 days.
// Zero, which every unit divides, stays in seconds.
TEST(WFMapView, TimeUnitsSplitAndJoin)
{
    struct Case {
        LONG seconds, number, unit;
    } cases[] = {
        {3600, 1, kUnitHours}, {7200, 2, kUnitHours}, {5400, 90, kUnitMinutes}, {86400, 1, kUnitDays},
        {7776000, 90, kUnitDays}, {120, 2, kUnitMinutes}, {1209600, 2, kUnitWeeks}, {59, 59, kUnitSeconds},
        {0, 0, kUnitSeconds},
    };
    for (const Case& c : cases) {
        LONG number = -1;
        LONG unit = -1;
        splitSeconds(c.seconds, &number, &unit);
        EXPECT_EQ(number, c.number) << c.seconds;
        EXPECT_EQ(unit, c.unit) << c.seconds;
        // The third argument is what secondsOf returns for a unit it does not know. -7 is none of
        // the values in the table, so a unit that splitSeconds got wrong cannot pass by accident.
        EXPECT_EQ(secondsOf(number, unit, -7), c.seconds) << c.seconds;
    }
    // A month counts as 30 days, 30 * 86400 = 2592000 seconds. The dialogs can join months
    // although the split never produces them for such a value.
    EXPECT_EQ(secondsOf(3, kUnitMonths, 0), 3 * 2592000);
    EXPECT_EQ(secondsOf(3, 9, 77), 77);   // an unknown unit keeps the value
}

TEST(WFMapWindow, MenusFollowThePermissions)
{
    CVyxWFMapWnd window;
    window.stateEditor = {};   // no state editor: no "view the state" entry
    MapPermissions p;
    window.permissions = &p;
    // Flattens a menu into its command ids, with 0 for a separator, so one comparison covers the
    // entries, their order and the separator's place.
    auto ids = [](const plat::Menu& m) {
        std::vector<UINT> out;
        for (int i = 0; i < m.count(); ++i)
            out.push_back(m.item(i).isSeparator() ? 0 : m.item(i).id);
        return out;
    };
    // The first three flags tell a document from a class map, whether the user may act, and
    // whether the class map is open for editing; the last value holds the map's options. Opening a
    // route (31630) is offered in each case. In a document the other entries need a user who may
    // act and kOptDocumentChanges, and the entries after the separator need kOptRouteChanges as
    // well.
    struct Case {
        const char* what;
        MapPermissions p;
        std::vector<UINT> state, route;
    } cases[] = {
        {"class map viewed", {false, true, false, 0}, {}, {31630}},
        {"class map edited", {false, true, true, 0}, {31621, 0, 31622}, {31630, 0, 31631}},
        {"document, no changes", {true, true, false, 0}, {}, {31630}},
        {"document, colours only", {true, true, false, kOptDocumentChanges}, {31621}, {31630}},
        {"document, routes too", {true, true, false, kOptDocumentChanges | kOptRouteChanges}, {31621, 0, 31622},
         {31630, 0, 31631}},
        {"document, user may not act", {true, false, false, kOptDocumentChanges | kOptRouteChanges}, {}, {31630}},
    };
    for (const Case& c : cases) {
        // The window holds a pointer to p, so assigning to p is enough to change the rights it
        // sees; the menus are built anew at each call.
        p = c.p;
        EXPECT_EQ(ids(window.stateMenu()), c.state) << c.what;
        EXPECT_EQ(ids(window.routeMenu()), c.route) << c.what;
    }
}

TEST(WFMapWindow, DraggedStatesSlideAlongTheFreeAxisOrStay)
{
    wfmaptest::OwnerWindow owner;
    MapRecord map;
    map.state("Draft", 0, 0).state("Review", 200, 0).state("Approved", 200, 100);
    CVyxWFMapWnd window;
    window.model.owner = owner.handle();
    window.model.Build(*map.get(), nullptr, false);
    // The press falls inside Draft, whose corner is at (0, 0), and makes it the dragged state. The
    // grab offset of 10 is not kept: the next move puts the corner itself at the mouse position.
    window.OnLButtonDown({10, 10});
    ASSERT_EQ(window.model.draggedState, 0);
    // Free: the corner follows the mouse.
    window.OnMouseMove(kLeftButton, {50, 30});
    EXPECT_EQ(window.model.states[0]->entry.lX, 50);
    EXPECT_EQ(window.model.states[0]->entry.lY, 30);
    // Too near Review on x: keeps x, takes y.
    window.OnMouseMove(kLeftButton, {180, 60});
    EXPECT_EQ(window.model.states[0]->entry.lX, 50);
    EXPECT_EQ(window.model.states[0]->entry.lY, 60);
    // Blocked both ways: stays.
    window.model.states[0]->entry.lX = 130;
    // The position is written straight into the entry, past the checks of a drag. From (130, 20)
    // the mouse at (190, 90) would land beside Approved at (200, 100). Taking only x gives (190,
    // 20), beside Review at (200, 0), and taking only y gives (130, 90), again beside Approved, so
    // neither axis is free.
    window.model.states[0]->entry.lY = 20;
    window.OnMouseMove(kLeftButton, {190, 90});
    EXPECT_EQ(window.model.states[0]->entry.lX, 130);
    EXPECT_EQ(window.model.states[0]->entry.lY, 20);
    // Without the left button nothing moves.
    window.OnMouseMove(0, {400, 400});
    EXPECT_EQ(window.model.states[0]->entry.lX, 130);
    window.OnLButtonUp({400, 400});
    EXPECT_EQ(window.model.draggedState, -1);
}

TEST(WFMapWindow, AClickOnSeveralLegsAsksWhichOne)
{
    qantest::UiScript script;
    wfmaptest::OwnerWindow owner;
    MapRecord map;
    map.state("A", 0, 0).state("B", 0, 100).state("C", 300, 100).state("D", 300, 0);
    map.transition("A", "C").transition("B", "D");   // both climb at x = 185
    CVyxWFMapWnd window;
    window.model.owner = owner.handle();
    window.model.Build(*map.get(), nullptr, false);
    std::vector<std::string> offered;
    // The pick dialog is modal and runs inside HitRoute, so its answer has to be registered before
    // the call. The entries stand in the order of the legs, and the one at position 1 comes back
    // as leg 1.
    script.answerOnce(kRoutePickDialog, [&](plat::DialogDriver& d) {
        offered = d.items(31773);
        EXPECT_TRUE(d.select(31773, 1));
        EXPECT_TRUE(d.press(31771));
    });
    EXPECT_EQ(window.model.HitRoute({185, 60}), 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"A --> C", "B --> D"}));
    // An answerOnce serves a single dialog, so the second click needs its own. Closing the dialog
    // without a choice gives -1, the same as no leg hit, and callers must not use the result as an
    // index unchecked.
    script.answerOnce(kRoutePickDialog, [](plat::DialogDriver& d) { EXPECT_TRUE(d.close()); });
    EXPECT_EQ(window.model.HitRoute({185, 60}), -1);
    EXPECT_EQ(window.model.HitRoute({100, 17}), 0);   // one leg: no question
}

TEST(WFMapWindow, SmallDrawingsMoveToTheCornerWithoutScrolling)
{
    wfmaptest::OwnerWindow owner;
    MapRecord map;
    map.state("Draft", 120, 80).state("Review", 320, 80).transition("Draft", "Review");
    CVyxWFMapWnd window;
    window.model.owner = owner.handle();
    window.model.Build(*map.get(), nullptr, false);
    window.setClientSize(600, 300);
    // Moves the drawing as well as setting the bars: the states start at x = 120 and y = 80, and
    // afterwards the bounds begin at 0, 0. A range no larger than the page means there is nothing
    // to scroll.
    window.UpdateScrollBars();
    const MapRect b = window.model.GetBounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(window.horizontal.position, 0);
    EXPECT_LE(window.horizontal.maximum - window.horizontal.minimum, window.horizontal.page);
    // A drawing wider than the window scrolls by pixels.
    window.setClientSize(200, 300);
    // Review's corner lies 200 to the right of Draft's, so the drawing cannot fit a client width
    // of 200 and the bar gets a real range.
    window.UpdateScrollBars();
    const LONG before = window.model.states[1]->entry.lX;
    const LONG position = window.horizontal.position;
    // Scrolling shifts the states themselves: one line down moves the bar's position up by 1 and
    // each lX checked down by 1. Coordinates read from the model are therefore relative to the
    // current scroll position.
    window.OnHScroll(kLineDown, 0);
    EXPECT_EQ(window.model.states[1]->entry.lX, before - 1);
    EXPECT_EQ(window.horizontal.position, position + 1);
}

// The route dialog on a model of three states; the responder plays the user.
struct RouteFixture {
    wfmaptest::OwnerWindow owner;
    MapRecord map;
    CVyxWFMapModel model;
    // Build creates the states, so the roles can only be set after it. It runs without a library
    // here, and the roles the participants page is to offer are put on Review by hand. The tests
    // rely on the indexes: Review 0, Approved 1, Rejected 2.
    RouteFixture()
    {
        map.state("Review", 0, 100).state("Approved", 300, 0).state("Rejected", 300, 200);
        model.owner = owner.handle();
        model.Build(*map.get(), nullptr, false);
        model.states[0]->roles = {"Checker", "Lawyer"};
    }
};

TEST(RouteDialog, ANewVoteBecomesTwoLegsWithTheElapsedTimeCleared)
{
    qantest::UiScript script;
    RouteFixture f;
    CVyxWFMapDlg viewer(nullptr, nullptr, kModeEdit, 1, 1, "Contract");
    // Leg -1 with a source and a destination means a new route, so the dialog opens with both
    // states filled in. The vote is chosen before its backward state, and the participants are
    // moved from the offered list (31732) to the chosen one (31733) by the add button.
    script.answer(kRouteDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(31666), "Review");
        EXPECT_EQ(d.text(31678), "Approved");
        EXPECT_TRUE(d.select(31647, 1));    // a vote
        EXPECT_TRUE(d.selectText(31687, "Rejected"));
        EXPECT_TRUE(d.select(31643, 2));    // participants
        EXPECT_EQ(d.items(31732), (std::vector<std::string>{"Checker", "Lawyer"}));
        EXPECT_TRUE(d.selectItems(31732, {0, 1}));
        EXPECT_TRUE(d.press(31734));
        EXPECT_EQ(d.items(31733), (std::vector<std::string>{"Checker", "Lawyer"}));
        // Written into the dialog's own copy of the leg, so that a value is surely there when OK
        // is pressed. The 0 expected below then shows that saving a vote clears it, and not that
        // it was empty all along.
        d.as<CVyxWFMapRouteDlg>()->leg.settings.lElapsedTime = 3600;   // whatever the page showed
        EXPECT_TRUE(d.press(31645));
    });
    ASSERT_EQ(runRouteDialog(f.model, viewer, -1, 0, 1, kModeNew, 1), S_OK);
    ASSERT_EQ(f.model.legs.size(), 2u);
    const WorkflowRoute& s = f.model.legs[0]->settings;
    EXPECT_EQ(routeType(s), kRouteTypeVote);
    EXPECT_STREQ(s.achPrompt, "Review");
    EXPECT_STREQ(s.achSourceState, "Approved");
    EXPECT_STREQ(s.achBackwardState, "Rejected");
    EXPECT_STREQ(s.achBackwardPrompt, "Rejected");
    EXPECT_EQ(s.lElapsedTime, 0);
    EXPECT_STREQ(s.roles[0].achName, "Checker");
    EXPECT_EQ(s.roles[0].lObjType, 8);
    // The second leg shares the vote's settings but is marked as the backward one and ends at
    // state 2, Rejected.
    EXPECT_EQ(f.model.legs[1]->leg, kBackwardLeg);
    EXPECT_EQ(f.model.legs[1]->destination, 2);
    MapRecord out;
    ASSERT_EQ(f.model.WriteBack(*out.get()), S_OK);
    // The two legs are one route in the stored map; writing a record for each leg would double the
    // vote at the next Build.
    EXPECT_EQ(out.routeCount(), 1u);
}

TEST(RouteDialog, ParticipantsStopAt25AndUnlinkedRolesLeave)
{
    qantest::UiScript script;
    RouteFixture f;
    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i)
        many.push_back("Role " + std::to_string(100 + i));
    f.model.states[0]->roles = many;
    // The seed has no states; it serves only to produce a filled WorkflowRoute. RouteBetween then
    // ties the route to states 0 and 1 of the fixture's model, and has to succeed before AddRoute
    // takes it in.
    MapRecord seed;
    seed.transition("Review", "Approved");
    CVyxWFMapRoute tpl;
    tpl.settings = *seed.routeAt(0);
    vyxutil_utlSafeStrcpy(tpl.settings.roles[0].achName, 65, "Gone");   // no longer linked
    vyxutil_utlSafeStrcpy(tpl.settings.roles[1].achName, 65, "Role 100");
    ASSERT_EQ(f.model.RouteBetween(tpl, 0, 1), S_OK);
    f.model.AddRoute(tpl);
    CVyxWFMapDlg viewer(nullptr, nullptr, kModeEdit, 1, 1, "Contract");
    script.answer(kRouteDialog, [&](plat::DialogDriver& d) {
        // Read before the participants page is chosen: the list is filled when the dialog opens.
        // "Gone" is dropped because it is not among the roles of the source state, and "Role 100"
        // stays because it is.
        EXPECT_EQ(d.items(31733), (std::vector<std::string>{"Role 100"}));
        EXPECT_FALSE(d.enabled(31647));   // the type is chosen only for a new route
        EXPECT_TRUE(d.select(31643, 2));
        std::vector<int> all(30);
        for (int i = 0; i < 30; ++i)
            all[static_cast<std::size_t>(i)] = i;
        // All 30 roles are still offered, including the one already chosen. Adding them skips Role
        // 100 as a duplicate and takes the next 24, Role 101 to Role 124, which makes 25
        // (kMaxParticipants). The rest is left out, and the add button goes off while the list is
        // full.
        EXPECT_TRUE(d.selectItems(31732, all));
        EXPECT_TRUE(d.press(31734));
        EXPECT_EQ(d.items(31733).size(), 25u);
        EXPECT_FALSE(d.enabled(31734));
        EXPECT_TRUE(d.press(31645));
    });
    ASSERT_EQ(runRouteDialog(f.model, viewer, 0, -1, -1, kModeEdit, 1), S_OK);
    const WorkflowRoute& s = f.model.legs[0]->settings;
    EXPECT_STREQ(s.roles[0].achName, "Role 100");
    EXPECT_STREQ(s.roles[24].achName, "Role 124");
    EXPECT_EQ(f.model.legs.size(), 1u);
}

TEST(RouteDialog, AVoteIsOfferedOnlyWhileDocumentsMayChangeTheirLifecycle)
{
    qantest::UiScript script;
    RouteFixture f;
    CVyxWFMapDlg viewer(nullptr, nullptr, kModeEdit, 1, 1, "Contract");
    for (LONG changes : {1, 0}) {
        // The route dialog takes this from the viewer when it opens, so the value is set before
        // each run. With 0 the type list shrinks to one entry but stays enabled, since that
        // depends on the route being new.
        viewer.documentChanges = changes;
        std::vector<std::string> types;
        script.answerOnce(kRouteDialog, [&](plat::DialogDriver& d) {
            types = d.items(31647);
            EXPECT_TRUE(d.enabled(31647));   // a new route chooses its type
            d.close();
        });
        runRouteDialog(f.model, viewer, -1, 0, 1, kModeNew, 1);
        EXPECT_EQ(types.size(), changes ? 2u : 1u) << changes;
    }
}

TEST(RouteDialog, UsersFromAListOrAPropertyMustNameIt)
{
    qantest::UiScript script;
    RouteFixture f;
    CVyxWFMapDlg viewer(nullptr, nullptr, kModeEdit, 1, 1, "Contract");
    std::vector<std::string> messages;
    // Each refusal shows a message box, which must be answered for the press of OK to return. The
    // texts are collected in order, so the count below proves one message for each refused save.
    script.answerMessageBox([&](const plat::SeenMessageBox& box) {
        messages.push_back(box.text);
        return plat::IDOK;
    });
    script.answer(kRouteDialog, [&](plat::DialogDriver& d) {
        // A vote, because saveChain insists on the value list or the property for a vote. The
        // radios for the source of the users (31740 and 31741) appear only once users are chosen
        // instead of roles.
        EXPECT_TRUE(d.select(31647, 1));   // a vote
        EXPECT_TRUE(d.select(31643, 2));
        EXPECT_TRUE(d.press(31731));       // users
        EXPECT_TRUE(d.visible(31740));
        EXPECT_TRUE(d.press(31740));       // from a value list, none chosen
        EXPECT_TRUE(d.press(31645));
        EXPECT_FALSE(d.as<plat::Dialog>()->isEnded());
        EXPECT_TRUE(d.press(31741));       // from a property, none chosen
        EXPECT_TRUE(d.press(31645));
        EXPECT_FALSE(d.as<plat::Dialog>()->isEnded());
        // Cancel is the way out after two refused saves. The dialog then reports E_FAIL and the
        // model has no leg, so a refused save has left nothing half stored.
        EXPECT_TRUE(d.press(31644));
    });
    EXPECT_EQ(runRouteDialog(f.model, viewer, -1, 0, 1, kModeNew, 1), E_FAIL);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("value list"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("document property"), std::string::npos) << messages[1];
    EXPECT_TRUE(f.model.legs.empty());
}

TEST(RouteDialog, DrawingOntoJoinedStatesOpensTheRouteAndCancelChangesNothing)
{
    qantest::UiScript script;
    RouteFixture f;
    MapRecord seed;
    seed.transition("Review", "Approved");
    CVyxWFMapRoute tpl;
    tpl.settings = *seed.routeAt(0);
    ASSERT_EQ(f.model.RouteBetween(tpl, 0, 1), S_OK);
    f.model.AddRoute(tpl);
    CVyxWFMapDlg viewer(nullptr, nullptr, kModeEdit, 1, 1, "Contract");
    std::string title;
    script.answer(kRouteDialog, [&](plat::DialogDriver& d) {
        title = d.caption();
        d.type(31664, "Changed");
        EXPECT_TRUE(d.press(31644));
    });
    // The arguments are those of a new route, but states 0 and 1 are already joined, so the
    // existing leg is opened and no second one is made. The typed text went into the dialog's copy
    // only, which is why the leg's prompt is still the old one after cancel.
    EXPECT_EQ(runRouteDialog(f.model, viewer, -1, 0, 1, kModeNew, 1), E_FAIL);
    EXPECT_EQ(title, rscString(31516));
    EXPECT_STREQ(f.model.legs[0]->settings.achPrompt, "Approved");
    EXPECT_EQ(f.model.legs.size(), 1u);
}

TEST(WFMapViewer, TheClassMapIsSavedAndReadBackFromTheLibrary)
{
    qantest::UiScript script;
    ContractLibrary library("wfmap_saved");

    // A new map (command 3): states placed by the user, a vote and a transition.
    showViewer(script, library.lib, nullptr, kModeNew, 1, [&](plat::DialogDriver& d, CVyxWFMapDlg& viewer) {
        ASSERT_EQ(viewer.map.model.states.size(), 0u);   // mode 3 reads nothing
        MapRecord seed;
        seed.state("Draft", 0, 0, 0xFF).state("Review", 200, 0).state("Approved", 400, -60).state("Rejected", 400, 80);
        seed.transition("Draft", "Review").vote("Review", "Approved", "Rejected");
        // Replaces the empty map of the open viewer in place of drawing it by hand; the save that
        // follows works from this model.
        viewer.map.model.Build(*seed.get(), library.lib, false);
        EXPECT_TRUE(d.selectText(31501, rscString(31505)));   // options
        EXPECT_TRUE(d.setCheck(31552, true));
        // A number outside the spin's range is brought into it when the edit is left.
        EXPECT_TRUE(d.type(31554, "0"));
        // Moving the focus away is what triggers the correction of the number. The control shows
        // the raw 0 until then and 1, the lower end of its range, afterwards.
        EXPECT_TRUE(d.focus(31552));
        EXPECT_EQ(d.text(31554), "1");
        EXPECT_TRUE(d.type(31554, "2"));
        EXPECT_TRUE(d.press(31504));
        // Saving leaves the dialog open, so the outcome can be read from the viewer here. A map
        // that is new to the library is added; the second part of the test expects a modify for
        // the same map.
        EXPECT_EQ(viewer.savedCommand, vyxDmCfgCmdAdd);
        EXPECT_EQ(viewer.savedResult, S_OK);
    });

    // The name given here is the key: cfgRead looks up the class's map by it and fills the rest of
    // the record from the library, independently of the viewer.
    MapRecord read("Contract");
    ASSERT_EQ(vyxcfgutil_cfgRead(read.object(), library.lib, 0), S_OK);
    ASSERT_EQ(read.stateCount(), 4u);
    EXPECT_STREQ(read.stateAt(0)->achName, "Draft");
    EXPECT_EQ(read.stateAt(0)->lColor, 0xFF);
    ASSERT_EQ(read.routeCount(), 2u);   // the vote once
    EXPECT_EQ(routeType(*read.routeAt(1)), kRouteTypeVote);
    EXPECT_STREQ(read.routeAt(1)->achBackwardState, "Rejected");
    EXPECT_EQ(read.get()->dwOptions & kOptCompressEvents, kOptCompressEvents);
    // The 2 typed on the options page counts days and is stored in seconds, 172800.
    EXPECT_EQ(read.get()->lCompressTime, 2 * 86400);

    // Edited (command 5): the map is read, a leg removed and a state moved.
    showViewer(script, library.lib, nullptr, kModeEdit, 1, [&](plat::DialogDriver& d, CVyxWFMapDlg& viewer) {
        ASSERT_EQ(viewer.map.model.states.size(), 4u);
        ASSERT_EQ(viewer.map.model.legs.size(), 3u);
        EXPECT_EQ(d.items(31501).size(), 4u);   // map, general, options, authors
        // Leg 0 is the transition from Draft to Review and has no partner, so one of the three
        // legs goes. The two left belong to the vote, which is why a single route is read back
        // below.
        viewer.map.model.DeleteRouteAndPartner(0);
        viewer.map.model.states[3]->entry.lY += 40;
        EXPECT_TRUE(d.press(31504));
        EXPECT_EQ(viewer.savedCommand, vyxDmCfgCmdModify);
        EXPECT_EQ(viewer.savedResult, S_OK);
    });

    MapRecord again("Contract");
    ASSERT_EQ(vyxcfgutil_cfgRead(again.object(), library.lib, 0), S_OK);
    EXPECT_EQ(again.routeCount(), 1u);
    EXPECT_EQ(routeType(*again.routeAt(0)), kRouteTypeVote);
}

TEST(WFMapViewer, AViewedClassMapCannotBeChanged)
{
    qantest::UiScript script;
    ContractLibrary library("wfmap_viewed");
    showViewer(script, library.lib, nullptr, kModeView, 0, [&](plat::DialogDriver& d, CVyxWFMapDlg& viewer) {
        // Linked states without a map are placed in a row.
        ASSERT_EQ(viewer.map.model.states.size(), 4u);
        for (const auto& s : viewer.map.model.states)
            EXPECT_GE(s->entry.lX, 0);
        EXPECT_FALSE(d.enabled(31504));
        // Only the entry that opens a route is left; the separator and the entry after it belong
        // to maps that may be edited.
        EXPECT_EQ(viewer.map.routeMenu().count(), 1);
    });
}

// The reads show their lines in the status window while the viewer is still
// hidden, so that window has no owner: it is closed once the map is read, and
// nothing of it stays behind the viewer.
TEST(WFMapViewer, TheStatusWindowOfTheReadsClosesBeforeTheMapShows)
{
    qantest::UiScript script;
    ContractLibrary library("wfmap_status");
    // The mode is set by a free function and not on the viewer, so it lasts beyond this dialog. It
    // is changed before the viewer opens because the reads happen on the way to showing it.
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(1);
    showViewer(script, library.lib, nullptr, kModeView, 0, [&](plat::DialogDriver&, CVyxWFMapDlg& viewer) {
        EXPECT_EQ(viewer.map.model.states.size(), 4u);
        EXPECT_FALSE(script.liveWindow(VYXDMMSG_IDD_STATUS));
    });
    EXPECT_FALSE(script.liveWindow(VYXDMMSG_IDD_STATUS));
    // Leaves mode 1 and sends a close, so that neither the mode nor a status window is carried
    // into later tests.
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
    // Without this the two checks for no live window would also pass if the status window had
    // never been shown.
    EXPECT_EQ(script.lastWindow(VYXDMMSG_IDD_STATUS).templateId, VYXDMMSG_IDD_STATUS) << "shown while reading";
}

} // namespace

namespace {

using namespace wfmap;
using wfmaptest::MapRecord;

// A document of the class, with a history file of transitions and prints.
struct History {
    DocId doc{};
    char path[261] = {};
    // Commands are written before transitions, so in a mixed history the transitions are the
    // newest events. The class name goes into achDisplay2 and the counter gives each document an
    // item id of its own: H1, H2 and so on. The constructor uses EXPECT because the ASSERT macros
    // return a value-less statement that a constructor does not allow.
    explicit History(std::initializer_list<std::pair<const char*, const char*>> transitions,
                     std::initializer_list<LONG> commands = {})
    {
        static int documents = 0;
        doc.lLibType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(doc.achDisplay2, sizeof doc.achDisplay2, "Contract");
        const std::string item = "H" + std::to_string(++documents);
        vyxutil_utlSafeStrcpy(doc.id.holdfast.achItemId, sizeof doc.id.holdfast.achItemId, item.c_str());
        // In a folder of this run's own, never the machine's shared
        // temporary folder, where another run's document of the same id
        // would mix its events into these.
        const std::string folder = qantest::freshFolder("history").string();
        EXPECT_EQ(vyxdochistory_initializeFile(path, folder.c_str(), &doc, "alice"), S_OK);
        for (LONG c : commands) {
            DocHistoryEvent e{};
            e.lCmdId = c;
            vyxdochistory_writeEvent(&e, path);
        }
        for (const auto& [from, to] : transitions) {
            DocHistoryEvent e{};
            e.lCmdId = 40;
            vyxutil_utlSafeStrcpy(e.fields.transition.achSourceState, 65, from);
            vyxutil_utlSafeStrcpy(e.fields.transition.achDestinationState, 65, to);
            vyxdochistory_writeEvent(&e, path);
        }
    }
    // The object owns the file at path, which must outlive the viewer that reads it. Copying is
    // ruled out, since the copy's destructor would delete the file under the original.
    ~History() { std::remove(path); }
    History(const History&) = delete;
    History& operator=(const History&) = delete;
};

// Replays the history on the map in a document viewer without a library.
void replay(History& history, const std::function<void(plat::DialogDriver&, CVyxWFMapDlg&)>& steps)
{
    qantest::UiScript script;
    script.answerOnce(kViewerDialog, [&](plat::DialogDriver& d) {
        auto* viewer = d.as<CVyxWFMapDlg>();
        MapRecord map;
        map.state("Draft", 0, 0).state("Review", 200, 0).state("Approved", 400, 0);
        map.transition("Draft", "Review").transition("Review", "Approved");
        viewer->map.model.Build(*map.get(), nullptr, false);
        // Replaces the pause between the steps of a flash with nothing, so the replay takes no
        // real time and the highlight can be checked right after the call.
        viewer->map.model.wait = [](unsigned) {};
        // The path has to be set before readEvents, which takes the events from it. The map is
        // already built by then, so a replayed transition can be found among its legs.
        viewer->takeHistoryFile(history.path);
        viewer->readEvents();
        steps(d, *viewer);
        d.close();
    });
    CVyxWFMapDlg viewer(nullptr, &history.doc, kModeView, 0, 1, "Contract");
    viewer.doModal();
}

bool highlighted(CVyxWFMapDlg& v, int leg) { return v.map.model.legs[static_cast<std::size_t>(leg)]->highlighted; }

TEST(HistoryReplay, ASingleTransitionFlashesOnceAndAgainAfterAReset)
{
    History h({{"Draft", "Review"}});
    replay(h, [](plat::DialogDriver& d, CVyxWFMapDlg& v) {
        ASSERT_EQ(v.eventCount, 1);
        v.OnNextEvent();
        EXPECT_TRUE(highlighted(v, 0));
        EXPECT_FALSE(d.enabled(31508));
        // A reset takes the highlight off the legs and starts the playback over, which turns the
        // button for the next event (31508) on again. It is off whenever no transition is left to
        // show.
        v.OnResetPlayback();
        EXPECT_FALSE(highlighted(v, 0));
        EXPECT_TRUE(d.enabled(31508));
        v.OnNextEvent();
        EXPECT_TRUE(highlighted(v, 0));
    });
}

TEST(HistoryReplay, TwoLastTransitionsFlashInTurnAndEventsWithoutThemFlashNothing)
{
    // Three events but only two steps: the event of command 28 is listed, yet it is no transition
    // and takes no press. The list shows the newest first, while the playback runs from the older
    // transition to the newer one.
    History two({{"Draft", "Review"}, {"Review", "Approved"}}, {28});
    replay(two, [](plat::DialogDriver& d, CVyxWFMapDlg& v) {
        ASSERT_EQ(v.eventCount, 3);
        EXPECT_EQ(d.items(31600).size(), 3u);   // newest first
        EXPECT_EQ(v.control(31600)->itemText(0, 3), "Review --> Approved");
        v.OnNextEvent();
        EXPECT_TRUE(highlighted(v, 0));
        EXPECT_FALSE(highlighted(v, 1));
        EXPECT_TRUE(d.enabled(31508));
        v.OnNextEvent();
        EXPECT_TRUE(highlighted(v, 1));
        EXPECT_TRUE(highlighted(v, 0));   // earlier steps stay visible
        EXPECT_FALSE(d.enabled(31508));
    });
    // With no transition at all, the first press finds nothing to flash and only turns the button
    // off.
    History none({}, {28, 35});
    replay(none, [](plat::DialogDriver& d, CVyxWFMapDlg& v) {
        v.OnNextEvent();
        EXPECT_FALSE(highlighted(v, 0));
        EXPECT_FALSE(highlighted(v, 1));
        EXPECT_FALSE(d.enabled(31508));
    });
}

// A class whose map lets documents change their lifecycle, with the library's
// administrator as an author of the class.
void storeClassMap(ClientLib* lib, DWORD options)
{
    MapRecord map("Contract");
    map.state("Draft", 0, 0).state("Review", 200, 0).state("Approved", 400, 0).state("Rejected", 400, 100);
    map.transition("Draft", "Review").vote("Review", "Approved", "Rejected");
    map.get()->dwOptions = options;
    vyxutil_utlSafeStrcpy(map.get()->authors[0].achName, 65, designertest::kAdmin);
    map.get()->authors[0].lObjType = 31;
    vyxutil_utlSafeStrcpy(map.get()->authors[1].achName, 65, "bob");
    map.get()->authors[1].lObjType = 31;
    DmObj* command = nullptr;
    vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
    const LONG code = vyxDmCfgCmdAdd;
    // The command code is written at its byte offset inside the allocated object, which is freed
    // again once the command has run.
    std::memcpy(reinterpret_cast<BYTE*>(command) + kCfgCmdCode, &code, sizeof code);
    EXPECT_EQ(vyxcfgutil_cfgobjCmd(nullptr, map.object(), reinterpret_cast<CfgCmd*>(command), lib, {}), S_OK);
    vyxdmobj_ObjectAllocFree(&command);
}

DocId contractDocument()
{
    DocId doc{};
    doc.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(doc.achDisplay2, sizeof doc.achDisplay2, "Contract");
    vyxutil_utlSafeStrcpy(doc.id.holdfast.achItemId, sizeof doc.id.holdfast.achItemId, "A2002");
    return doc;
}

TEST(WFMapViewer, ADocumentsOwnMapIsSavedWithItsHistory)
{
    qantest::UiScript script;
    ContractLibrary library("wfmap_document");
    storeClassMap(library.lib, kOptDocumentChanges | kOptRouteChanges | kOptClassAuthors);
    const DocId doc = contractDocument();
    // View mode with editing off: the right to change comes from the class map's options and from
    // the user being an author of the class. The viewer therefore offers Save here, although the
    // same arguments give a read-only class map.
    showViewer(script, library.lib, &doc, kModeView, 0, [&](plat::DialogDriver& d, CVyxWFMapDlg& viewer) {
        EXPECT_EQ(viewer.mayAct, 1);   // an author of the class
        ASSERT_EQ(viewer.map.model.states.size(), 4u);   // the class map, copied
        EXPECT_TRUE(d.enabled(31504));
        EXPECT_EQ(viewer.map.routeMenu().count(), 3);   // open, separator, delete
        // Leg 1 is the forward leg of the vote; its backward partner goes with it, which leaves
        // one of the three legs. That single leg is what the second opening has to find.
        viewer.map.model.DeleteRouteAndPartner(1);       // the document drops the vote
        EXPECT_TRUE(d.press(31504));
        EXPECT_EQ(viewer.savedCommand, 22);
        EXPECT_EQ(viewer.savedResult, S_OK);
    });
    // Opened again, the document shows its own map from its history file.
    showViewer(script, library.lib, &doc, kModeView, 0, [&](plat::DialogDriver&, CVyxWFMapDlg& viewer) {
        EXPECT_FALSE(viewer.historyFile.empty());
        EXPECT_EQ(viewer.map.model.states.size(), 4u);
        EXPECT_EQ(viewer.map.model.legs.size(), 1u);
    });
}

TEST(WFMapViewer, ADocumentOfAClassWithoutDocumentChangesIsReadOnly)
{
    qantest::UiScript script;
    ContractLibrary library("wfmap_readonly");
    // With no options set, even an author of the class gets no Save and no entry that changes a
    // route.
    storeClassMap(library.lib, 0);
    const DocId doc = contractDocument();
    showViewer(script, library.lib, &doc, kModeView, 0, [&](plat::DialogDriver& d, CVyxWFMapDlg& viewer) {
        EXPECT_FALSE(d.enabled(31504));
        EXPECT_EQ(viewer.map.routeMenu().count(), 1);
        // The one entry that may remain is the view of the state, which is there only if a state
        // editor is available.
        EXPECT_EQ(viewer.map.stateMenu().count(), viewer.map.stateEditor ? 1 : 0);
    });
}

TEST(WFMapViewer, AClassAuthorStaysAnAuthorOfTheDocument)
{
    qantest::UiScript script;
    ContractLibrary library("wfmap_authors");
    storeClassMap(library.lib, kOptDocumentChanges | kOptDocumentAuthors | kOptClassAuthors);
    const DocId doc = contractDocument();
    // The texts are joined, so the checks below hold whether the refusals come in one box or in
    // one for each author.
    std::string messages;
    script.answerMessageBox([&](const plat::SeenMessageBox& box) {
        messages += box.text + "\n";
        return plat::IDOK;
    });
    showViewer(script, library.lib, &doc, kModeView, 0, [&](plat::DialogDriver& d, CVyxWFMapDlg&) {
        EXPECT_TRUE(d.selectText(31501, rscString(31506)));
        ASSERT_EQ(d.items(31580).size(), 2u);
        // Both are picked at once to show that the refusal is decided for each author: each is
        // named in a message and neither leaves the list.
        EXPECT_TRUE(d.selectItems(31580, {0, 1}));
        EXPECT_TRUE(d.press(31582));
        EXPECT_EQ(d.items(31580).size(), 2u);   // both are authors of the class
    });
    EXPECT_NE(messages.find("bob is an author of the class"), std::string::npos) << messages;
    EXPECT_NE(messages.find("admin is an author of the class"), std::string::npos) << messages;
}

} // namespace
