// designer/core/tests/view/cfgdialogs_view_test.cpp — the configuration
// utilities' dialogs as people see them: each opened through its entry
// point on a Holdfast library on disk, shown by the Qt view under the
// offscreen platform, saved as a picture, its controls inside the dialog,
// apart from each other and with their texts whole.

#include "designer/core/tests/holdfastlib.h"

#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/colordialog.h"
#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using designertest::LibraryList;

// Opens the configuration dialogs one after another in a single test and inspects each while its
// own modal call is still running. The check is queued on a timer before the entry point is
// called, runs inside the dialog's event loop and cancels the dialog, which lets the blocked call
// return. The dialogs work on one library on disk, filled first with roles, states and a link
// between two of them. That link has to be stored before the parent list is read, and the Qt view
// has to be in place before the first dialog opens.
constexpr LONG kRole = 8;
constexpr LONG kState = 10;

// Opens one modal dialog through open(); once it is on the screen it is
// checked, saved as file and cancelled.
void dialogOnScreen(const char* file, UINT templateId, const std::function<void()>& open)
{
    bool checked = false;
    // A zero delay fires as soon as an event loop turns, which here is the dialog's own loop
    // inside open(). Queued after open() it would come too late, since that call returns only once
    // the dialog has ended.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), file), 1) << file;
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    // Catches an entry point that returns without opening a dialog; the expectations in the
    // callback would then never have run and could not fail.
    EXPECT_TRUE(checked) << file << " never showed";
}

CfgNode storedNode(SHORT type, const char* name)
{
    // Value initialisation leaves the other fields zero, so a test node carries nothing but its
    // type, its name and the stored mark.
    CfgNode n{};
    n.nodeType = type;
    vyxutil_utlSafeStrcpy(n.header.achName, sizeof n.header.achName, name);
    n.stored = 1;
    return n;
}

TEST(CfgDialogsOnScreen, EveryDialogLaysOutItsControls)
{
    // An assertion rather than an expectation, because each step below depends on the view.
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start (QT_QPA_PLATFORM=offscreen?)";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");   // its trace logs live on
    ASSERT_TRUE(pinned);
    LibraryList libraries;
    designertest::holdfastLibrary(libraries, "dialog_repository");
    ClientLib* lib = libraries.at(0);
    designertest::writeObjects(lib, kRole, {"Author", "Checker", "Document Controller"});
    designertest::writeObjects(lib, kState, {"Draft", "Released"});
    // Node 0 is the referring object and node 1 the one referred to. Asking for the parents of
    // Author further down must therefore find exactly one entry, Draft.
    CfgLink link{};   // Draft refers to Author
    link.hdr.objType = vyxDmObjTypeCfgLink;
    link.lNodeCount = 2;
    link.aNodes[0].objType = kState;
    vyxutil_utlSafeStrcpy(link.aNodes[0].achName, 65, "Draft");
    link.aNodes[1].objType = kRole;
    vyxutil_utlSafeStrcpy(link.aNodes[1].achName, 65, "Author");
    ASSERT_EQ(vyxcfgutil_cfgobjProcessCfgLinkCmd(&link, nullptr, lib, {}, kCfgLinkAdd), S_OK);

    // One list, empty at first, serves the three selection dialogs and is freed once after the
    // last of them.
    utlVyxList chosen{};
    dialogOnScreen("cfg-users.png", 30680, [&] { vyxcfgutil_SelectUsers(&chosen, 10, lib, 1, {}); });
    // Users and groups are chosen in the same template, 30680, so only the file name keeps their
    // pictures apart.
    dialogOnScreen("cfg-groups.png", 30680, [&] { vyxcfgutil_SelectGroups(&chosen, 10, lib, 1, {}); });
    dialogOnScreen("cfg-names.png", 30690,
                   [&] { vyxcfgutil_CfgNameList(&chosen, 10, kRole, 1, 0, 0, nullptr, 1, lib, {}); });
    vyxdmobj_NameListFree(&chosen);

    dialogOnScreen("cfg-request-time.png", 30700, [] {
        LONG time = 0;
        vyxcfgutil_requestProcessTimeGet(&time, "Process the request", {});
    });
    dialogOnScreen("cfg-callback.png", 30600, [] {
        char name[256] = "OnRelease";
        char file[256] = "release_hooks.dll";
        vyxcfgutil_callbackSelect(name, file, nullptr, {});
    });
    dialogOnScreen("cfg-confirm.png", 30670, [] {
        LONG answer = 0;
        vyxcfgutil_cfgobjConfirmation(&answer, 9, {});
    });
    dialogOnScreen("cfg-about.png", 1000, [] { vyxutilcfg_cmdAbout(); });
    dialogOnScreen("cfg-colour.png", plat::kColorDialogTemplate, [] {
        DWORD colour = plat::rgb(0x20, 0x60, 0xC0);
        vyxcfgutil_selectColor(&colour);
    });
    dialogOnScreen("cfg-library-property.png", 30720, [&] {
        char spec[256] = {};
        vyxcfgutil_libpropertySelectUpdateSpec(spec, lib, {}, 1);
    });

    utlVyxList referring{};
    ASSERT_EQ(vyxcfgutil_cfgobjGetParentList(&referring, "Author", kRole, lib, {}), S_OK);
    // Checked before the dialog opens, so that a missing link is reported here and not as an odd
    // picture of an empty list.
    ASSERT_EQ(referring.dwNumInList, 1u) << "the state refers to the role";
    dialogOnScreen("cfg-links.png", 30620, [&] {
        vyxcfgutil_cfgobjAddDeleteLink(&referring, "Author", kRole, "alice", vyxDmObjTypeUserCfg, kCfgLinkAdd, lib,
                                       {});
    });
    // The list is an argument of the dialog above and can go only after that dialog has closed.
    vyxdmobj_PartialObjectListFree(&referring);

    plat::Slot<ClientLib> slot = plat::Slot<ClientLib>::adopt(lib);
    CfgNode root{};
    CfgNode library{};
    library.nodeType = kCfgNodeLibrary;
    vyxutil_utlSafeStrcpy(library.header.achName, sizeof library.header.achName, designertest::kLibraryName);
    library.library = slot;
    library.adminStatus = 1;
    vyxcfgutil_cfgobjAddToList(&library, &root);
    const CfgNode role = storedNode(5131, "Author");
    // Author is hung below the node reached through root, not below the local variable library.
    // The tree becomes root, library, Author, and the dialog is given child 0 of child 0.
    vyxcfgutil_cfgobjAddToList(&role, vyxcfgNodeChild(&root, 0));
    dialogOnScreen("cfg-referring.png", 30610,
                   [&] { vyxcfgutil_cfgobjReferencedBy(vyxcfgNodeChild(vyxcfgNodeChild(&root, 0), 0), {}); });
    // The tree, whose library node was given the slot, is freed before the slot lets go. The
    // replicate dialog below still uses lib, so the library has to outlive both steps.
    vyxcfgutil_cfgobjFree(&root);
    slot.release();

    dialogOnScreen("cfg-replicate.png", 30640, [&] {
        DmObj* object = nullptr;
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kRole, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, "Reviewer");
        LONG ask = 1, independent = 1, overwrite = 0, links = 1, users = 1;
        // Source and target are the same library. An expectation is used because a failed
        // assertion would leave the lambda before the object is freed.
        EXPECT_EQ(vyxcfgutil_cfgobjReplicate(object, lib, lib, &ask, &independent, &overwrite, &links, &users, 1, {}),
                  E_FAIL)
            << "cancelled";
        vyxdmobj_ObjectAllocFree(&object);
    });
    // The view is set for the whole process, so it is taken away again for tests that run later.
    plat::setWindowView(nullptr);
}

}  // namespace
