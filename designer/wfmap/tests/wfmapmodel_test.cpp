// designer/wfmap/tests/wfmapmodel_test.cpp — the lifecycle map model: ports,
// the shapes of legs, the way around boxes, the point limit, placement of new
// states, votes, and the map record written back.

#include "designer/wfmap/tests/wfmaptest.h"

#include <gtest/gtest.h>

namespace {

using namespace wfmap;
using wfmaptest::MapRecord;
using wfmaptest::OwnerWindow;

// A model over the states of the record (no library), as the viewer builds it.
struct Built {
    // The window is declared ahead of the model, so it is created first and destroyed last; the
    // handle stored in model.owner stays good for the model's whole life.
    OwnerWindow window;
    CVyxWFMapModel model;
    explicit Built(MapRecord& map)
    {
        model.owner = window.handle();
        model.Build(*map.get(), nullptr, false);
    }
    // The index is not range-checked here, so tests that rely on a certain number of legs stop
    // with ASSERT_EQ on legs.size() before they read one.
    const CVyxWFMapRoute& leg(int i) { return *model.legs[static_cast<std::size_t>(i)]; }
    // EXPECT_TRUE is used because ASSERT_ macros cannot appear in a function that returns a value.
    // A failed GetRect is therefore reported, but the test runs on with whatever r holds.
    MapRect box(int i)
    {
        MapRect r;
        EXPECT_TRUE(model.states[static_cast<std::size_t>(i)]->GetRect(&r));
        return r;
    }
};

// Copies just the first count points, so comparing the result with an expected vector checks the
// number of points as well as their positions.
std::vector<MapPoint> pointsOf(const CVyxWFMapRoute& leg) { return {leg.points, leg.points + leg.count}; }

TEST(WFMapModel, PortsSpreadEvenlyOverA35PixelBox)
{
    MapRecord one;
    one.state("A", 10, 100).state("B", 300, 100).transition("A", "B");
    Built single(one);
    ASSERT_EQ(single.model.legs.size(), 1u);
    EXPECT_EQ(single.box(0).height(), kMinBoxHeight);
    EXPECT_EQ(single.box(0).width(), kMinBoxWidth);
    // A leg leaves at the right edge: x is 10 plus the minimum width of 70. With one outgoing leg
    // the port lies at half the height, rounded down.
    EXPECT_EQ(single.leg(0).points[0], (MapPoint{80, 100 + 17}));   // 35 / 2

    MapRecord two;
    two.state("A", 10, 100).state("B", 300, 20).state("C", 300, 180).transition("A", "B").transition("A", "C");
    Built pair(two);
    ASSERT_EQ(pair.model.legs.size(), 2u);
    EXPECT_EQ(pair.leg(0).points[0], (MapPoint{80, 111}));   // 35 / 3 = 11
    // The step is rounded down before it is multiplied: 2 * 11 = 22 gives 122, whereas 2 * 35 / 3
    // = 23 would give 123.
    EXPECT_EQ(pair.leg(1).points[0], (MapPoint{80, 122}));
    // Incoming legs enter at the left edge, in the middle of a box with one.
    EXPECT_EQ(pair.leg(0).points[pair.leg(0).count - 1], (MapPoint{300, 37}));
}

TEST(WFMapModel, LegShapesFollowWhereTheDestinationLies)
{
    // A stays at (10, 100), so its port is (80, 117), and the port of B is (bx, by + 17). The
    // single step turns halfway across, (80 + 300) / 2 = 190. The six-point shape goes 5 pixels
    // out of A, crosses at mid-height, (117 + 317) / 2 = 217, and comes in from 5 pixels left of
    // B. At equal heights mid-height would cut through the boxes, so it crosses at 140, 5 pixels
    // below their bottom of 135.
    struct Case {
        const char* what;
        LONG bx, by;
        std::vector<MapPoint> expected;
    } cases[] = {
        {"same height: straight", 300, 100, {{80, 117}, {300, 117}}},
        {"right and lower: one step", 300, 200, {{80, 117}, {190, 117}, {190, 217}, {300, 217}}},
        {"to the left: six points", 0, 300,
         {{80, 117}, {85, 117}, {85, 217}, {-5, 217}, {-5, 317}, {0, 317}}},
        {"under 10 pixels right: six points", 85, 300,
         {{80, 117}, {85, 117}, {85, 217}, {80, 217}, {80, 317}, {85, 317}}},
        // Not a straight line back through both boxes: below them.
        {"to the left at the same height", -200, 100,
         {{80, 117}, {85, 117}, {85, 140}, {-205, 140}, {-205, 117}, {-200, 117}}},
    };
    for (const Case& c : cases) {
        MapRecord map;
        map.state("A", 10, 100).state("B", c.bx, c.by).transition("A", "B");
        Built b(map);
        // ASSERT leaves the whole test at the first case without its leg, as leg(0) could not be
        // read; the EXPECT below lets the remaining cases run, and c.what tells which one failed.
        ASSERT_EQ(b.model.legs.size(), 1u) << c.what;
        EXPECT_EQ(pointsOf(b.leg(0)), c.expected) << c.what;
    }
}

TEST(WFMapModel, LegsGoAroundBoxesOnTheNearerSide)
{
    // B sits on the straight line from A to C; its top is nearer the line.
    MapRecord map;
    // The line runs at y = 117 and B covers 110 to 145, so its top is 7 pixels away and its bottom
    // 28.
    map.state("A", 0, 100).state("B", 200, 110).state("C", 400, 100).transition("A", "C");
    Built b(map);
    ASSERT_EQ(b.model.legs.size(), 1u);
    const CVyxWFMapRoute& leg = b.leg(0);
    // Two ports plus the four corners of one detour. This has to be an ASSERT because the points
    // up to index 4 are read next.
    ASSERT_EQ(leg.count, 6);
    const MapRect box = b.box(1);
    EXPECT_EQ(leg.points[1], (MapPoint{box.left - 5, 117}));
    EXPECT_EQ(leg.points[2], (MapPoint{box.left - 5, box.top - 5}));
    EXPECT_EQ(leg.points[3], (MapPoint{box.right + 5, box.top - 5}));
    EXPECT_EQ(leg.points[4], (MapPoint{box.right + 5, 117}));
    EXPECT_FALSE(wfmaptest::legCrossesBox(leg, box));

    // Lower on the box the detour runs below it.
    MapRecord low;
    // Here B covers 90 to 125: the bottom is 8 pixels from the line at 117 and the top 27, so the
    // other side wins.
    low.state("A", 0, 100).state("B", 200, 90).state("C", 400, 100).transition("A", "C");
    Built l(low);
    const MapRect lowBox = l.box(1);
    EXPECT_EQ(l.leg(0).points[2].y, lowBox.bottom + 5);
    EXPECT_FALSE(wfmaptest::legCrossesBox(l.leg(0), lowBox));
}

TEST(WFMapModel, ALegHoldsAtMost30Points)
{
    MapRecord map;
    map.state("Start", 0, 100);
    // The boxes cover y = 95 to 130 and so lie across the line at 117. At four points a detour,
    // ten of them would need 2 + 10 * 4 = 42 points; seven fill the limit exactly, 2 + 7 * 4 = 30.
    for (int i = 0; i < 10; ++i)
        map.state(("Middle " + std::to_string(i)).c_str(), 120 + 100 * i, 95);
    map.state("End", 1200, 100).transition("Start", "End");
    Built b(map);
    ASSERT_EQ(b.model.legs.size(), 1u);
    EXPECT_EQ(b.leg(0).count, kMaxLegPoints);
    // The first detours are whole; the end port is still the last point.
    EXPECT_FALSE(wfmaptest::legCrossesBox(b.leg(0), b.box(1)));
    // If the limit simply cut off the tail, the leg would end in mid-air; its last slot has to
    // hold the port of End, at 100 + 17.
    EXPECT_EQ(b.leg(0).points[kMaxLegPoints - 1], (MapPoint{1200, 117}));
}

TEST(WFMapModel, NewStatesFormARow15PixelsBelowTheRest)
{
    MapRecord map;
    // Coordinates of -1, -1 mark a state that has no place on the map yet.
    map.state("Placed", 40, 20).state("New one", -1, -1).state("New two", -1, -1).transition("Placed", "New one");
    Built b(map);
    // The bounds must be read before AutoPlace, since the new row enlarges them and the expected
    // positions are counted from the old ones.
    const MapRect before = b.model.GetBounds();
    b.model.AutoPlace();
    const MapRect first = b.box(1);
    const MapRect second = b.box(2);
    EXPECT_EQ(first.left, before.left);
    EXPECT_EQ(first.top, before.bottom + 15);
    // The gap is measured from the right edge of the first box, so a longer label pushes its
    // neighbour further along.
    EXPECT_EQ(second.left, first.right + 15);
    EXPECT_EQ(second.top, first.top);
    EXPECT_EQ(b.box(0).left, 40);   // placed states stay
}

TEST(WFMapModel, AVoteIsDrawnAsTwoLegsAndWrittenBackOnce)
{
    MapRecord map;
    map.state("Review", 0, 100).state("Approved", 300, 0).state("Rejected", 300, 200);
    map.vote("Review", "Approved", "Rejected");
    map.transition("Approved", "Rejected");
    Built b(map);
    // Two legs come from the vote and one from the transition, in the order of the record; the
    // indexes below depend on that.
    ASSERT_EQ(b.model.legs.size(), 3u);
    EXPECT_EQ(b.leg(0).leg, kForwardLeg);
    EXPECT_EQ(b.leg(1).leg, kBackwardLeg);
    // A destination is an index into the states, here Rejected.
    EXPECT_EQ(b.leg(1).destination, 2);
    EXPECT_EQ(b.model.FindPartnerLeg(0), 1);
    EXPECT_EQ(b.model.FindPartnerLeg(1), 0);
    // A transition has no second half, which FindPartnerLeg reports as -1.
    EXPECT_EQ(b.model.FindPartnerLeg(2), -1);

    // Writing into a second record leaves the first one untouched for the comparison.
    MapRecord out;
    ASSERT_EQ(b.model.WriteBack(*out.get()), S_OK);
    ASSERT_EQ(out.routeCount(), 2u);
    // The whole record is compared, so parts that are not drawn, such as the role on the vote,
    // have to survive the round trip too.
    EXPECT_EQ(std::memcmp(out.routeAt(0), map.routeAt(0), sizeof(WorkflowRoute)), 0);
    EXPECT_EQ(std::memcmp(out.routeAt(1), map.routeAt(1), sizeof(WorkflowRoute)), 0);

    // Deleting either leg of the vote takes its partner along.
    b.model.DeleteRouteAndPartner(1);
    ASSERT_EQ(b.model.legs.size(), 1u);
    // The remaining leg was number 2 and is now number 0: deleting shifts the indexes, so one kept
    // from before must not be used afterwards.
    EXPECT_EQ(routeType(b.leg(0).settings), kRouteTypeTransition);
}

TEST(WFMapModel, VotesWithoutBackwardOrWithUnknownStates)
{
    MapRecord map;
    map.state("Review", 0, 100).state("Approved", 300, 100);
    map.vote("Review", "Approved", "");          // one leg
    // An unknown forward state drops the vote entirely, even though its backward state exists.
    map.vote("Review", "Nowhere", "Approved");   // no leg at all
    map.transition("Review", "Review");          // a leg needs two states
    Built b(map);
    ASSERT_EQ(b.model.legs.size(), 1u);
    EXPECT_EQ(b.leg(0).leg, kForwardLeg);
    MapRecord out;
    ASSERT_EQ(b.model.WriteBack(*out.get()), S_OK);
    EXPECT_EQ(out.routeCount(), 1u);   // routes that were not built are lost
}

TEST(WFMapModel, StatesAndLegsWrittenBackAsTheyWereRead)
{
    MapRecord map;
    map.state("Draft", 10, 10, 0x0000FF).state("Review", 200, 10).state("Released", 400, 10, 0x008000);
    // Review to Draft runs against the first transition; opposite directions count as two routes
    // and not as duplicates.
    map.transition("Draft", "Review").transition("Review", "Released").transition("Review", "Draft");
    Built b(map);
    // A state moved by dragging keeps its new position in the record.
    b.model.states[1]->entry.lY = 60;
    MapRecord out;
    ASSERT_EQ(b.model.WriteBack(*out.get()), S_OK);
    ASSERT_EQ(out.stateCount(), 3u);
    for (DWORD i = 0; i < 3; ++i) {
        // The expected state is a copy of the input with one changed coordinate, so a lost name,
        // colour or x would show up as well.
        WorkflowState expected = *map.stateAt(i);
        if (i == 1)
            expected.lY = 60;
        EXPECT_EQ(std::memcmp(out.stateAt(i), &expected, sizeof expected), 0) << i;
    }
    // Routes are compared index by index, so their order has to be kept along with their contents.
    ASSERT_EQ(out.routeCount(), 3u);
    for (DWORD i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(out.routeAt(i), map.routeAt(i), sizeof(WorkflowRoute)), 0) << i;
}

TEST(WFMapModel, LimitsAndDuplicatesAreIgnored)
{
    MapRecord map;
    // One state more than the 100 that are kept, laid out ten to a row: S100 would be alone in the
    // eleventh row.
    for (int i = 0; i < 101; ++i)
        map.state(("S" + std::to_string(i)).c_str(), 100 * (i % 10), 60 * (i / 10));
    map.transition("S0", "S1").transition("S0", "S1");
    Built b(map);
    EXPECT_EQ(b.model.states.size(), 100u);
    EXPECT_EQ(b.model.legs.size(), 1u);
    // A leg from a state to itself is refused here just as Build leaves it out.
    EXPECT_EQ(b.model.NewRoute(3, 3), E_FAIL);
}

TEST(WFMapModel, FindsStatesRoutesAndHits)
{
    MapRecord map;
    map.state("Draft", 0, 0).state("Review", 200, 0).transition("Draft", "Review");
    Built b(map);
    int from = -1;
    int to = -1;
    // Names match regardless of case, and the results are indexes in the order the states were
    // added.
    EXPECT_EQ(b.model.FindStates(&from, &to, "draft", "REVIEW"), S_OK);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 1);
    // The call fails when both names give the same state, and below when one name is empty.
    EXPECT_EQ(b.model.FindStates(&from, &to, "Draft", "Draft"), E_FAIL);
    EXPECT_EQ(b.model.FindStates(&from, &to, "Draft", ""), E_FAIL);
    int leg = -1;
    EXPECT_EQ(b.model.FindRoute(&leg, "Draft", "Review"), S_OK);
    EXPECT_EQ(leg, 0);
    // Direction matters: the leg from Draft to Review does not answer a search the other way
    // round.
    EXPECT_EQ(b.model.FindRoute(&leg, "Review", "Draft"), E_FAIL);
    EXPECT_EQ(b.model.HitState({5, 5}), 0);
    EXPECT_EQ(b.model.HitState({150, 5}), -1);
    // Both boxes start at y = 0, so the leg runs straight at y = 17; the second point is 43 pixels
    // below it.
    EXPECT_EQ(b.model.HitRoute({140, 17}), 0);
    EXPECT_EQ(b.model.HitRoute({140, 60}), -1);
}

TEST(WFMapModel, FlashingLeavesTheRouteHighlighted)
{
    MapRecord map;
    map.state("Draft", 0, 0).state("Review", 200, 0).transition("Draft", "Review");
    Built b(map);
    int paints = 0;
    unsigned waited = 0;
    // Both hooks are replaced by counters, so the test needs no painting and does not really wait
    // two and a half seconds.
    b.model.redraw = [&] { ++paints; };
    b.model.wait = [&](unsigned ms) { waited += ms; };
    b.model.FlashRoute(0);
    EXPECT_TRUE(b.leg(0).highlighted);
    EXPECT_EQ(paints, 6);
    EXPECT_EQ(waited, 2500u);
    b.model.ClearHighlights();
    EXPECT_FALSE(b.leg(0).highlighted);
    b.model.FlashRoute(7);   // no such leg: nothing
}

} // namespace
