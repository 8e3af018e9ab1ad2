// viewer/overlays/tests/ovnames_test.cpp — annotations by name through the
// C interface: the name rules, a name used twice, the name list, deleting
// all that may be deleted, the caller's data and the option bits.

#include "viewer/overlays/tests/overlay_fixture.h"

#include "viewer/overlays/ovapp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace names_tests {

using namespace qzov;
using ovtest::Overlay;

class Named : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ovApp().LoadResources("ENU"));
        for (const char* n : {"A", "B", "C"})
            ASSERT_EQ(create(n, {10, 10, 60, 40}), 1) << n;
    }

    static QzOvAttributes boxRecord(OvRect r)
    {
        QzOvAttributes a{};
        a.typeCode = kOvRectangle;
        a.objectRect = r;
        a.movable = a.deletable = a.visible = a.selectable = a.editable = 1;
        a.lineWidth = 2;
        return a;
    }
    std::int32_t create(const char* name, OvRect r)
    {
        const QzOvAttributes a = boxRecord(r);
        return qzOverlayObjCreate(o.handle, name, &a, &view);
    }
    std::int32_t error() { return qzOverlayGetLastError(o.handle, nullptr); }

    Overlay o{1000, 1000};
    ovtest::View window;
    QzOvDisplayInfo view = ovtest::viewOf(window, nullptr, 1000, 1000);
};

TEST_F(Named, ANewNameMustPassEveryRule)
{
    struct Case {
        const char* newName;
        std::int32_t code;   // 0: taken
    } cases[] = {
        {"A.B", 45}, {"X:Y", 45}, {"\x80X", 45}, {"TAB\t", 45}, {"ABCDEFGHI", 46}, {" AB", 38},
        {"b", 29}, {"NEW", 0},
    };
    for (const Case& c : cases) {
        const std::int32_t result = qzOverlayObjSetData(o.handle, "A", c.newName, nullptr);
        EXPECT_EQ(result, c.code ? 0 : 1) << c.newName;
        EXPECT_EQ(error(), c.code) << c.newName;
        if (!c.code) {
            ASSERT_EQ(qzOverlayObjSetData(o.handle, "NEW", "A", nullptr), 1);
        }
    }
    // The current name in other case changes nothing.
    EXPECT_EQ(qzOverlayObjSetData(o.handle, "A", "a0000000", nullptr), 1);
    EXPECT_EQ(o.manager().names[0], "A0000000");
}

TEST_F(Named, CreateRefusesANameInUseAndTheReservedOne)
{
    EXPECT_EQ(create("b", {0, 0, 5, 5}), 0);
    EXPECT_EQ(error(), 29);
    EXPECT_EQ(create("OverlayHeader", {0, 0, 5, 5}), 0);
    EXPECT_EQ(error(), 30);
    EXPECT_EQ(o.manager().count(), 3);
    EXPECT_EQ(qzOverlayObjCreate(o.handle, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(error(), 8);
    // A rectangle reaching past 2^29 pixels, whose sides and handles would
    // not fit 32 bits.
    for (const OvRect far :
         {OvRect{10, 16394, INT32_MIN, -3}, OvRect{0, 0, (1 << 29) + 1, 5}, OvRect{0, INT32_MIN, 5, 5}}) {
        EXPECT_EQ(create("far", far), 0);
        EXPECT_EQ(error(), 8);
    }
    EXPECT_EQ(o.manager().count(), 3);

    QzOvAttributes back{};
    ASSERT_EQ(qzOverlayObjGetData(o.handle, "c0000000", &back), 1) << "found ignoring case";
    EXPECT_EQ(back.objectRect, (OvRect{10, 10, 60, 40}));
    EXPECT_EQ(qzOverlayObjGetData(o.handle, "Z", &back), 0);
    EXPECT_EQ(error(), 25);
}

TEST_F(Named, TheNameListIsCopiedOnlyWhereTheCallersSizeTakesIt)
{
    std::int32_t size = 0;
    EXPECT_EQ(qzOverlayObjGetNames(o.handle, nullptr, &size, ';'), 3);
    EXPECT_EQ(size, 27);
    char small[12];
    std::memset(small, 'x', sizeof small);
    size = sizeof small;
    EXPECT_EQ(qzOverlayObjGetNames(o.handle, small, &size, ';'), 3);
    EXPECT_EQ(size, 27);
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'x')) << "nothing written past its size";
    char whole[27];
    size = sizeof whole;
    EXPECT_EQ(qzOverlayObjGetNames(o.handle, whole, &size, ';'), 3);
    EXPECT_STREQ(whole, "A0000000;B0000000;C0000000");
    EXPECT_EQ(qzOverlayObjGetNames(o.handle, whole, &size, 0), -1);
    EXPECT_EQ(qzOverlayGetLastError(0, nullptr), 28);

    char one[4];
    EXPECT_EQ(qzOverlayObjGetNameByIndex(o.handle, 1, one, sizeof one), 1);
    EXPECT_STREQ(one, "B00");
    EXPECT_EQ(qzOverlayObjGetNameByIndex(o.handle, 3, one, sizeof one), 0);
    EXPECT_EQ(error(), 33);
}

TEST_F(Named, DestroyingAllKeepsWhatMayNotBeDeleted)
{
    QzOvAttributes kept = boxRecord({10, 10, 60, 40});
    kept.deletable = 0;
    ASSERT_EQ(qzOverlayObjSetData(o.handle, "B", nullptr, &kept), 1);
    EXPECT_EQ(qzOverlayObjDestroy(o.handle, "B"), 0);
    EXPECT_EQ(error(), 26);
    EXPECT_EQ(qzOverlayObjDestroy(o.handle, ""), 1);
    EXPECT_EQ(error(), 26);
    ASSERT_EQ(o.manager().count(), 1);
    EXPECT_EQ(o.manager().names, (std::vector<std::string>{"B0000000"}));
    QzOvAttributes back{};
    EXPECT_EQ(qzOverlayObjGetData(o.handle, "B", &back), 1) << "still found by its name";
    EXPECT_EQ(qzOverlayObjDestroy(o.handle, "Z"), 0);
    EXPECT_EQ(error(), 25);
}

TEST_F(Named, UserDataAndOptionsOfTheAnnotationAtAPoint)
{
    const OvRect at{20, 20, 20, 20};
    const plat::BYTE data[] = {7, 8, 9};
    ASSERT_EQ(qzOverlaySetUserData(o.handle, &at, data, sizeof data), 1);
    EXPECT_EQ(qzOverlayGetUserDataSize(o.handle, &at), sizeof data);
    plat::BYTE got[3] = {};
    ASSERT_EQ(qzOverlayGetUserData(o.handle, &at, got), 1);
    EXPECT_EQ(std::memcmp(got, data, sizeof data), 0);
    ASSERT_EQ(qzOverlaySetUserData(o.handle, &at, nullptr, 0), 1);
    EXPECT_EQ(qzOverlayGetUserData(o.handle, &at, got), 0);
    EXPECT_EQ(error(), 24);
    const OvRect nowhere{900, 900, 900, 900};
    EXPECT_EQ(qzOverlayGetUserDataSize(o.handle, &nowhere), 0xFFFF);
    EXPECT_EQ(error(), 5);

    ASSERT_EQ(qzOverlaySetOptions(o.handle, nullptr, kOptionMoveResize | kOptionVisible | kOptionSelectable), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(o.manager().at(i)->GetOptions(), kOptionMoveResize | kOptionVisible | kOptionSelectable) << i;
    o.manager().at(2)->SetResizable(0);
    EXPECT_EQ(qzOverlayGetOptions(o.handle, &at) & kOptionMoveResize, kOptionMoveResize) << "moved though not sized";
}

} // namespace names_tests
