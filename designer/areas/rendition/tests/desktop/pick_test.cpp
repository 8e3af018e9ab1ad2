// designer/areas/rendition/tests/desktop/pick_test.cpp — the XML publish
// document picked through the running desktop: the desktop's own selection
// dialog lists the rows of its current library, and the editor takes the
// chosen document only from the library it edits.

#include "designer/areas/rendition/rendcfgdlg.h"

#include "client/desktop/tests/desktoptest.h"
#include "client/desktop/tests/resultrows.h"
#include "designer/core/tests/holdfastlib.h"

#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace cfgrn;
using namespace desktoptest;

constexpr UINT kSelectDialog = 14700;
constexpr int kSelectList = 223;
constexpr UINT kDesktopErrorDialog = 13760;   // the client's library error, with its OK button
constexpr int kDesktopErrorOk = 13766;
// What the editor says of a document of another library (0x80044E07).
constexpr const char* kOtherLibrary = "Choose a document of the library Designer Library.";

bool sameId(const DocId& a, const DocId& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(XmlPublishDocument, OnlyADocumentOfTheEditedLibraryIsTaken)
{
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    qantest::registerComServer("QanCaMgr");
    qantest::registerComServer("QanDsk");
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgrn_pick_repository");
    ClientLib* lib = libraries.at(0);

    qantest::UiScript ui;
    // Neither the desktop nor the title's read reach a server for these
    // rows: the client shows its library error, which is dismissed.
    ui.answer(kDesktopErrorDialog, [](plat::DialogDriver& d) { d.press(kDesktopErrorOk); });
    std::vector<std::string> refused;
    ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
        refused.push_back(box.text);
        return plat::IDOK;
    });
    writeMenuEntries("", "mainmenu", {submenuEntry("&Documents", "documents")});
    writeMenu("", "library", {{"Log &in", 23}, {"Log &out", 24}});
    // The edited library, named as the desktop lists it but for case, and another.
    writeLibraryList("Publish", {{"Pumps"}, {"DESIGNER LIBRARY"}});
    writeLibrarySettings("Pumps");
    writeLibrarySettings("DESIGNER LIBRARY");
    Desktop desktop;
    plat::holdKey(0x10, true);   // no logins at the start
    ASSERT_EQ(desktop.start("Publish"), S_OK);
    plat::holdKey(0x10, false);

    auto cfg = std::make_unique<RenditionCfg>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeRenditionCfg,
                              nullptr);
    vyxutil_utlSafeStrcpy(cfg->hdr.achName, sizeof cfg->hdr.achName, "Publish");
    cfg->dwType = kTypeXml;
    cfg->rendition.type7.dwOptions = 0x10;   // a second source: a library document
    ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<const DmObj*>(cfg.get()), nullptr, cfgarea::kModeNew,
                                               lib, {}),
              S_OK);
    ASSERT_EQ(vyxcfgutil_cfgobjRetrieveCfg(reinterpret_cast<DmObj*>(cfg.get()), lib, {}), S_OK);
    const DocId none = cfg->rendition.type7.docId;   // as the library keeps an empty id

    struct Case {
        const char* library;
        const char* item;
        bool taken;
    } cases[] = {{"Pumps", "P-100", false}, {"DESIGNER LIBRARY", "D-200", true}};
    for (const Case& c : cases) {
        ASSERT_EQ(desktop.desktop->SetClientLibrary(loggedIn(desktop.record(c.library)), plat::VARIANT_TRUE), S_OK);
        plat::pumpMessages();
        plat::Variant search;
        DmObj* object = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr),
                  S_OK);
        vyxdmobj_ObjectWriteToVariant(&search, object);
        vyxdmobj_ObjectAllocFree(&object);
        plat::Variant rows;
        writeRows(&rows, {c.item});
        ASSERT_EQ(desktop.desktop->LoadSearchAndResults(&search, &rows), S_OK);

        bool listed = false;
        ui.answerOnce(kSelectDialog, [&](plat::DialogDriver& d) {
            listed = d.items(kSelectList).size() == 1;
            ASSERT_TRUE(d.select(kSelectList, 0));
            d.press(plat::IDOK);
        });
        refused.clear();
        ui.answerOnce(kRenditionCfgDialog, [&](plat::DialogDriver& d) {
            ASSERT_TRUE(d.select(cfgarea::kQdTabs, 2));
            ASSERT_TRUE(d.press(kRcXmlSecondDocument));
            ASSERT_TRUE(d.press(kRcXmlSelect));
            d.press(cfgarea::kQdClose);
        });
        RenditionCfgDialog dialog(lib, cfg.get(), cfgarea::kModeEdit, "Publish");
        dialog.doModal();
        EXPECT_TRUE(listed) << c.library << ": the desktop's row";
        if (c.taken) {
            EXPECT_EQ(std::string(cfg->rendition.type7.docId.id.holdfast.achItemId), c.item) << c.library;
            EXPECT_EQ(std::count(refused.begin(), refused.end(), kOtherLibrary), 0) << c.library;
        } else {
            EXPECT_TRUE(sameId(cfg->rendition.type7.docId, none)) << c.library << ": nothing changes";
            EXPECT_EQ(refused, std::vector<std::string>{kOtherLibrary}) << c.library;
        }
    }
}

} // namespace
