// The insert-object dialog of the viewer program shown by the Qt view as
// people see it (with the main frame's pictures, under the offscreen view).

#include "viewer/app/insertobjectdlg.h"

#include "platform/gui/qtview.h"
#include "platform/headless.h"
#include "tests/support/screen_check.h"

#include <gtest/gtest.h>

using namespace viewer;

namespace {

plat::CLSID insertClass(unsigned char n)
{
    plat::CLSID id{};
    id.Data1 = n;
    return id;
}

} // namespace

TEST(InsertObjectDialogOnScreen, ShowsEveryControlInsideWithoutOverlapsOrCutText)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    const std::vector<InsertableClass> classes{{insertClass(1), "Bitmap Image"}, {insertClass(3), "Sound Recording"}};
    qantest::checkModalOnScreen(QString(qantest::screenshotFolder()), "viewer-insert-object.png", kInsertObjectDialog,
                                [&] { askInsertObject({}, classes, {}, {}); });
    plat::setWindowView(nullptr);
}
