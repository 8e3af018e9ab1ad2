// integration/cad/tests/desktop_test.cpp — the CAD editor module against a
// desktop of its own process, logged in to a library that qanserver serves:
// the module binds the real suite and the client's windows open in the
// editor's process, answered as a person would.
//
// Still to come here: the document opened from the library (the selection
// dialog answered), its text node changed and checked in with properties
// exchanged by a configuration of the library, and both viewers' view and
// markup save.

#include "integration/cad/tests/cadhost.h"
#include "integration/cad/ustn/vyx3ustn.h"

#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "interfaces/clcmdexports.h"
#include "library/cadf/tests/designfixture.h"
#include "library/libmg.h"
#include "platform/system.h"
#include "tests/support/childprocess.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>


namespace {

namespace fs = std::filesystem;
using qantest::Child;
using qantest::environmentWith;

constexpr const char* kServedLibrary = "Default";
constexpr const char* kServedAdmin = "admin";
constexpr const char* kServedPassword = "cad-admin-secret";

fs::path designWithNode(const fs::path& path, const std::string& text)
{
    std::vector<cadftest::Bytes> node = cadftest::textNode(false, {text}, 7);
    cadf::putWord(node[0].data() + 40, 1);
    cadftest::writeFile(path, cadftest::designFile(false, node));
    return path;
}

TEST(CadAgainstADesktop, TheEditorBindsTheSuiteAndHandsANewDesignFileToTheLibrary)
{
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
        qantest::registerComServer(module);
    Child server({plat::moduleFolder() + "/qanserver"},
                 environmentWith(qantest::servedLibrarySettings(qantest::dataHome().string(), kServedAdmin,
                                                                kServedPassword)));
    const std::string url = server.waitFor("listening on (http://[0-9.:]+)/ ", 300);
    ASSERT_FALSE(url.empty()) << server.output();

    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    cadtest::MainWindow editor("MstnTop");
    cadtest::Host host("libQanUstn.so", {.scriptedApi = false, .editorLibrary = true});
    ASSERT_EQ(CAD_CALL(host, vyx3ustn_dlmLoadLibraryCalls)(), 0) << "the real suite binds";
    EXPECT_EQ(CAD_CALL(host, vyx3ustn_dlmIsRunning)(), -2) << "no desktop yet";

    Child desktop({plat::moduleFolder() + "/qandesktop", "--soap-server-url", url, "--cache-server",
                   plat::computerName()},
                  environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                   {"QAN_UI", "headless"},
                                   {"QT_QPA_PLATFORM", "offscreen"}}));
    for (int attempt = 0; attempt < 240 && CAD_CALL(host, vyx3ustn_dlmIsRunning)() != 0; ++attempt)
        ::usleep(250 * 1000);
    ASSERT_EQ(CAD_CALL(host, vyx3ustn_dlmIsRunning)(), 0) << desktop.output();

    // The administrator logged in and the session handed to the desktop.
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kServedLibrary);
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->achClientCacheServer, sizeof s->achClientCacheServer, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->achServerCacheMachine, sizeof s->achServerCacheMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->achSOAPServerURL, sizeof s->achSOAPServerURL, url.c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, kServedLibrary);
        vyxdmobj_SessionSetUserGroupPassword(s, kServedAdmin, nullptr, kServedPassword, 0);
    }
    const plat::ModuleHandle libmg = plat::loadModule("QanLibMg"), clcmd = plat::loadModule("QanClCmd");
    ASSERT_EQ(QAN_MODULE_FUNCTION(libmg, vyxlibmg_libraryLogin)(lib.get(), 0, {}), S_OK);
    ASSERT_EQ(QAN_MODULE_FUNCTION(clcmd, vyxdsktpcmd_librarySetClientLib)(lib.get(), 1, nullptr), S_OK);

    // Added to the library through the new-document form on close.
    const fs::path file = designWithNode(qantest::freshFolder("editor-work") / "plan.dgn", "first issue");
    ui.answer(13650, [](plat::DialogDriver& d) {
        d.select(13691, 0);
        d.type(12000, "Plan");
        d.press(13651);
    });
    EXPECT_EQ(CAD_CALL(host, vyx3ustn_dlmCmdNewFile)(file.c_str(), kServedLibrary), 0);
    bool formShown = false;
    for (const plat::SeenWindow& w : ui.windows())
        formShown = formShown || (w.templateId == 13650 && w.answered);
    EXPECT_TRUE(formShown) << "the client's new-document form ran in the editor's process\n" << desktop.output();
    EXPECT_TRUE(fs::exists(file));

    QAN_MODULE_FUNCTION(libmg, vyxlibmg_libraryLogout)(lib.get());
    CAD_CALL(host, vyx3ustn_dlmUnloadLibraryCalls)();
    desktop.end(SIGINT);
    server.end(SIGINT);
}

} // namespace
