// integration/groupware/tests/groupware_screen_test.cpp — the save options
// dialog as people see it: rendered by the Qt view to PNG files and checked.

#include "integration/groupware/kestoi/saveopts.h"

#include "platform/gui/qtview.h"
#include "tests/support/screen_check.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace gwscreen {
namespace {

using namespace kestoi;

void renderAndCheck(plat::Dialog& dialog, const char* file)
{
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    bool checked = false;
    int waits = 0;
    std::function<void()> check = [&] {
        QWidget* shown = plat::gui::widgetOfWindow(dialog.handle());
        if ((!shown || !shown->isVisible()) && ++waits < 500) {
            QTimer::singleShot(10, check);
            return;
        }
        EXPECT_GT(qantest::checkWindowOnScreen(dialog, QStringLiteral(QAN_SCREENSHOT_DIR), file), 1) << file;
        checked = true;
        dialog.endDialog(kOptionsCancel);
    };
    QTimer::singleShot(0, check);
    dialog.doModal();
    plat::setWindowView(nullptr);
    EXPECT_TRUE(checked) << file;
}

TEST(GroupwareScreens, TheSaveOptionsDialogInItsShapes)
{
    const struct {
        const char* file;
        int mode;
        bool several;
        DWORD saveType;
    } shapes[] = {
        {"groupware-save-options.png", kModeSave, false, kAsk},
        {"groupware-save-options-several.png", kModeSave, true, kAsk},
        {"groupware-send-options.png", kModeSend, false, kAsk},
        {"groupware-save-document-only.png", kModeSave, false, kSaveDocumentOnly},
    };
    for (const auto& s : shapes) {
        SaveOptions o;
        o.mappingName = "Mail";
        o.nameText = "Weekly report";
        setField(o.flags, kDeleteAfter, kAsk);
        setField(o.flags, kSaveType, s.saveType);
        setField(o.flags, kFormat, kFormatAsk);
        setField(o.flags, kNaming, kNamingGiven);
        setField(o.flags, kWholeDocument, kAsk);
        setField(o.flags, kPromptDetails, kYes);
        setField(o.flags, kSaveBeforeSend, kAsk);
        setField(o.flags, kSentAttachments, kAsk);
        for (const char* name : {"plan.pdf", "minutes.txt", "photo of the pump.jpg"}) {
            AttachmentEntry a;
            a.source = name;
            o.attachments.push_back(std::move(a));
        }
        SaveOptionsDialog dialog(s.mode, s.several, false, o);
        renderAndCheck(dialog, s.file);
    }
}

}  // namespace
}  // namespace gwscreen
