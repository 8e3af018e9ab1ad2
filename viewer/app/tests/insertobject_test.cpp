// The insert-object dialog, answered as a user answers it (its picture is
// taken with the frame's, viewer/frames/tests/insertobject_screen_test.cpp).

#include "viewer/app/insertobjectdlg.h"

#include "platform/headless.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace {

// The ids differ only in Data1, so a test can tell which class came back by comparing that one
// field.
plat::CLSID classNumbered(unsigned char n)
{
    plat::CLSID id{};
    id.Data1 = n;
    return id;
}

} // namespace

TEST(InsertObjectDialog, ListsTheClassesButTheNoteTypeAndReturnsTheOneChosen)
{
    const std::vector<InsertableClass> classes{
        {classNumbered(1), "Bitmap Image"}, {classNumbered(2), "Sticky Note"}, {classNumbered(3), "Sound"}};
    qantest::UiScript ui;
    ui.answer(kInsertObjectDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.items(kInsertObjectTypes), (std::vector<std::string>{"Bitmap Image", "Sound"}));
        EXPECT_EQ(d.control(kInsertObjectCreateNew)->checked(), 1);
        EXPECT_EQ(d.control(kInsertObjectTypes)->selectedItems(), std::vector<int>{0});
        // Index 1 counts in the filtered list, where Sticky Note has no row. It therefore picks
        // Sound, the third class, and the returned Data1 must be 3 and not 2.
        d.selectItems(kInsertObjectTypes, {1});
        d.press(plat::IDOK);
    });
    const std::optional<plat::CLSID> chosen = askInsertObject({}, classes, "Sticky Note", {});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Data1, 3u);

    // Cancel has to give an empty optional, so a caller can tell it from a chosen class.
    ui.answer(kInsertObjectDialog, [&](plat::DialogDriver& d) { d.press(plat::IDCANCEL); });
    EXPECT_FALSE(askInsertObject({}, classes, "Sticky Note", {}));

    // Nothing to insert: OK cannot be pressed.
    bool okEnabled = true;
    // okEnabled starts out true and is overwritten only inside this handler, so the check at the
    // end also fails if the dialog never opens.
    ui.answer(kInsertObjectDialog, [&](plat::DialogDriver& d) {
        okEnabled = d.enabled(plat::IDOK);
        d.press(plat::IDCANCEL);
    });
    EXPECT_FALSE(askInsertObject({}, {{classNumbered(2), "Sticky Note"}}, "Sticky Note", {}));
    EXPECT_FALSE(okEnabled);
}
