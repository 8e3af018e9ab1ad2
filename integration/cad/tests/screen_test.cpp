// integration/cad/tests/screen_test.cpp — what a person sees of the CAD
// integrations through the Qt view: the editor module's status window with
// its Cancel and the question over it during a property exchange, and the
// raster viewer's standard open dialog; each rendered to PNG and checked.

// Before any Qt header: Qt's "slots" keyword would change the platform's handles.
#include "platform/slot.h"

#include "integration/cad/myrio/vyxmyrio.h"
#include "integration/cad/tests/cadhost.h"
#include "integration/cad/ustn/vyx3ustn.h"

#include "core/util/msg/dmmsg.h"
#include "library/cadf/tests/designfixture.h"
#include "platform/filedialog.h"
#include "platform/gui/qtview.h"
#include "platform/windowlist.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

QString shots() { return QString(qantest::screenshotFolder()); }

class CadOnScreen : public ::testing::Test {
protected:
    void TearDown() override { plat::setWindowView(nullptr); }
};

plat::Window* shownWindowOf(UINT templateId)
{
    for (const plat::TopLevelWindow& w : plat::listTopLevelWindows())
        if (plat::Window* window = w.local && w.visible ? plat::windowFromHandle(w.handle) : nullptr;
            window && window->templateId() == templateId)
            return window;
    return nullptr;
}

TEST_F(CadOnScreen, TheExchangesStatusWindowWithCancelAndItsQuestion)
{
    qantest::UiScript ui;
    cadtest::MainWindow editor("MstnTop");
    cadtest::Host host("libQanUstn.so");
    host.api->running = host.api->runningAfterStart = 0;
    ASSERT_EQ(CAD_CALL(host, vyx3ustn_dlmLoadLibraryCalls)(), 0);
    // One text node, asked about: the status window stays while the question shows.
    const fs::path file = qantest::freshFolder("screen") / "plan.dgn";
    {
        std::vector<cadftest::Bytes> elements = cadftest::textNode(false, {"old"}, 7);
        cadf::putWord(elements[0].data() + 40, 1);
        cadftest::writeFile(file, cadftest::designFile(false, elements));
    }
    host.editor->activeFile = file.string();
    std::vector<unsigned char> record(2804, 0);
    const uint32_t mode = 2 | (1u << 5);   // the editor's, asking
    std::memcpy(record.data() + 500, &mode, 4);
    const uint32_t direction = 2, kind = 1;
    std::memcpy(record.data() + 504, &direction, 4);
    std::memcpy(record.data() + 508, &kind, 4);
    std::memcpy(record.data() + 504 + 8, "%Title%", 8);
    std::memcpy(record.data() + 504 + 138, "%1%", 4);
    host.api->exchanges = {{"Title block", record}};

    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    bool checked = false;
    // The status window pumps the queue as it opens: the question is awaited.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* question = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        if (checked || !question || question->templateId() != 1296u)
            return;
        checked = true;
        plat::Window* status = shownWindowOf(VYXDMMSG_IDD_STATUS);
        EXPECT_NE(status, nullptr) << "the status window shows during the exchange";
        if (status) {
            EXPECT_TRUE(status->control(plat::IDCANCEL)->isVisible()) << "it offers Cancel";
            EXPECT_GE(qantest::checkWindowOnScreen(*status, shots(), "cad-exchange-status.png"), 2);
        }
        EXPECT_GE(qantest::checkWindowOnScreen(*question, shots(), "cad-exchange-question.png"), 5);
        question->endDialog(plat::IDCANCEL);   // None: the exchange ends
    });
    poll.start(20);
    EXPECT_EQ(CAD_CALL(host, vyx3ustn_dlmPropertyExchange)(1, 0, file.c_str(), "Drawings", nullptr, nullptr), 0);
    EXPECT_TRUE(checked) << "the question never showed";
    EXPECT_EQ(shownWindowOf(VYXDMMSG_IDD_STATUS), nullptr) << "the status window goes with the exchange";
    plat::setWindowView(nullptr);
    CAD_CALL(host, vyx3ustn_dlmUnloadLibraryCalls)();
}

TEST_F(CadOnScreen, TheRasterViewersStandardOpenAndSaveDialogs)
{
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    cadtest::MainWindow viewer(VYXMYRIO_MAIN_WINDOW);
    const fs::path folder = qantest::freshFolder("myriad-screen");
    fs::copy_file(cadtest::built("libQanMyrIO.so"), folder / "libQanMyrIO.so");
    // No settings file: the library hands every request to the standard dialogs.
    const plat::ModuleHandle module = plat::loadModule((folder / "libQanMyrIO.so").c_str());
    ASSERT_TRUE(module);
    for (const char* f : {"plan.tif", "site.tif"})
        std::ofstream(folder / f) << "x";
    const std::string image = (folder / "plan.tif").string();
    const struct Case {
        const char* shot;
        uint32_t flags;
        std::function<int32_t(VyxOpenFileName*)> ask;
    } cases[] = {
        {"cad-raster-open.png", plat::OFN_EXPLORER | plat::OFN_FILEMUSTEXIST,
         [&](VyxOpenFileName* o) {
             return plat::moduleFunction<decltype(&getOpenImageName)>(module, "getOpenImageName")(o);
         }},
        {"cad-raster-save-markup.png", plat::OFN_EXPLORER | plat::OFN_OVERWRITEPROMPT,
         [&](VyxOpenFileName* o) {
             return plat::moduleFunction<decltype(&getSaveMarkupName)>(module, "getSaveMarkupName")(o, image.c_str());
         }},
    };
    ASSERT_TRUE(plat::gui::useQtView());
    for (const Case& c : cases) {
        std::vector<char> buffer(261, '\0');
        VyxOpenFileName ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = 261;
        ofn.lpstrFilter = "Images (*.tif)\0*.tif\0All files\0*.*\0\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrInitialDir = folder.c_str();
        ofn.Flags = c.flags;
        qantest::checkModalOnScreen(shots(), c.shot, plat::kFileDialogTemplate,
                                    [&] { EXPECT_EQ(c.ask(&ofn), 0) << c.shot; });
    }
    plat::setWindowView(nullptr);
    plat::unloadModule(module);
}

} // namespace
