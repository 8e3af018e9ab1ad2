// designer/areas/process/tests/view/cfgpc_view_test.cpp — the process area's
// editors as people see them: each editor on each of its pages, and the
// pages of each external action type, shown by the Qt view under the
// offscreen platform over a Holdfast library, saved as a picture, its
// controls inside the dialog, apart and with their texts whole.

#include "designer/areas/process/actiondlg.h"
#include "designer/areas/process/alarmdlg.h"
#include "designer/areas/process/alarmmonitor.h"
#include "designer/areas/process/holddlg.h"
#include "designer/areas/process/jobdlg.h"
#include "designer/areas/process/procmonitor.h"
#include "designer/areas/process/reqdetails.h"
#include "designer/areas/process/ruledlg.h"
#include "designer/areas/process/setdlgs.h"
#include "designer/core/tests/holdfastlib.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "interfaces/cnfgexports.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include "platform/gui/qtview.h"
#include "platform/window.h"
#include "platform/windowview.h"
#include "tests/support/screen_check.h"
#include "tests/support/x_controls.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The display the dialogs show on, through which the person's clicks come.
const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new qantest::QtOnVirtualDisplay);

using namespace cfgpc;

// Shows the dialog open() runs; for each of its states (a tab, a type, a
// frequency chosen by setUp) photographs it, then closes it.
void dialogOnScreen(const std::string& file, UINT templateId, int tabs,
                    const std::vector<std::function<void(plat::Dialog&)>>& states, const std::function<void()>& open)
{
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<plat::Dialog*>(plat::windowFromHandle(plat::activeWindow()));
        ASSERT_NE(dialog, nullptr) << file;
        EXPECT_EQ(dialog->templateId(), templateId) << file;
        int shot = 0;
        auto photograph = [&] {
            const std::string name = file + "-" + std::to_string(++shot) + ".png";
            EXPECT_GT(qantest::checkWindowOnScreen(*dialog, QString(qantest::screenshotFolder()), name.c_str()), 1)
                << name;
        };
        plat::Control* tab = dialog->control(tabs);
        for (int page = 0; tab && page < tab->itemCount(); ++page) {
            EXPECT_TRUE(qantest::chooseTabAt(*dialog, tabs, page)) << file << " tab " << page;
            photograph();
        }
        for (const auto& state : states) {
            state(*dialog);
            photograph();
        }
        checked = true;
        dialog->endDialog(plat::IDCANCEL);
    });
    open();
    EXPECT_TRUE(checked) << file << " never showed";
}

std::function<void(plat::Dialog&)> choose(int combo, const char* text, int tabs = 0)
{
    return [=](plat::Dialog& d) {
        qantest::ByHand input(d);
        if (tabs)
            input.select(tabs, 0);
        plat::Control* c = d.control(combo);
        input.select(combo, c->findItemText(text));
    };
}

TEST(ProcessAreaOnScreen, EveryEditorLaysOutItsPages)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgpc_view_repository");
    ClientLib* lib = libraries.at(0);

    dialogOnScreen("cfgpc-rule", kRuleDialog, kRlTabs,
                   {choose(kRlProperty, "Created"), choose(kRlOperator, "minus")},
                   [&] { runRuleEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-ruleset", kRuleSetDialog, kRsTabs, {},
                   [&] { runRuleSetEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-actionset", kActionSetDialog, kAsTabs, {},
                   [&] { runActionSetEditor(lib, "", "", kModeNew, {}); });
    std::vector<std::function<void(plat::Dialog&)>> types;
    for (const char* type : {"Document command", "Plug-in", "Security", "Lifecycle transition", "Folder action",
                             "Notification", "Records declaration", "XML import", "XML export"})
        types.push_back(choose(kXaType, type, kXaTabs));
    dialogOnScreen("cfgpc-action", kActionDialog, kXaTabs, types,
                   [&] { runActionEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-job", kJobDialog, kJbTabs, {},
                   [&] { runJobEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-alarm", kAlarmDialog, kAlTabs,
                   {choose(kAlType, "Recurring"), choose(kAlFrequency, "Weekly"), choose(kAlFrequency, "Monthly"),
                    choose(kAlFrequency, "Yearly"), choose(kAlRecurCondition, "Between"), choose(kAlType, "One time"),
                    choose(kAlOnceCondition, "Between"), choose(kAlType, "Interval")},
                   [&] { runAlarmEditor(lib, "", "", kModeNew, {}); });
    dialogOnScreen("cfgpc-hold", kHoldDialog, kHdTabs, {}, [&] { runHoldEditor(lib, "", "", kModeNew, {}); });
    plat::setWindowView(nullptr);
}

} // namespace

namespace {

// A request stored through the process configuration server; its id.
std::string addRequest(ClientLib* lib, LONG kind, LONG parentKind, const std::string& parent, LONG refKind = 0,
                       const std::string& refName = {}, const std::string& refId = {})
{
    namespace pq = processrec::process;
    namespace aq = processrec::approval;
    const bool process = kind == vyxDmObjTypeProcessRequest;
    RecordBuffer r(vyxLibTypeHoldfastMgr, kind);
    char* o = reinterpret_cast<char*>(r.obj());
    auto put = [&](std::size_t at, LONG v) { std::memcpy(o + at, &v, 4); };
    put(process ? pq::kObjType : aq::kObjType, parentKind);
    putField(o + (process ? pq::kObjName : aq::kObjName), 257, parent);
    put(process ? pq::kParentType : aq::kParentType, refKind);
    putField(o + (process ? pq::kParentName : aq::kParentName), 257, refName);
    putField(o + (process ? pq::kParentKey : aq::kParentKey), 65, refId);
    put(500, 5 | (process ? 0 : 1 << 7));
    if (process) {
        put(pq::kStatus, 3);
        put(pq::kTaskType, 47);
        putField(o + pq::kTaskName, 65, "Approve");
        putField(o + pq::kToDo, 257, "48\x05Publish");
    }
    RecordBuffer cmd(vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd);
    const LONG add = 3;
    std::memcpy(reinterpret_cast<BYTE*>(cmd.obj()) + kCfgCmdOperation, &add, 4);
    EXPECT_EQ(vyxlbcmd_cmdProcessCfgCmd(r.obj(), cmd.as<CfgCmd>(), {}, lib), S_OK) << kind << " " << parent;
    return fieldText(r.obj()->hdr.achShortId);
}

std::vector<BYTE> entryOf(LONG parentKind, const std::string& parent, const std::string& id)
{
    namespace qe = processrec::entry;
    std::vector<BYTE> e(qe::kProcessSize);
    std::memcpy(e.data() + qe::kObjType, &parentKind, 4);
    putField(reinterpret_cast<char*>(e.data()) + qe::kObjName, 257, parent);
    putField(reinterpret_cast<char*>(e.data()) + qe::kKey, 11, id);
    return e;
}

std::function<void(plat::Dialog&)> focusList(int list, bool selectFirst)
{
    return [=](plat::Dialog& d) {
        // The first row clicked, or the list clicked below its rows: either
        // gives it the keyboard.
        if (selectFirst && d.control(list)->itemCount() > 0) {
            qantest::ByHand(d).select(list, 0);
        } else {
            auto* view = qobject_cast<QAbstractItemView*>(qantest::shownControl(d, list));
            ASSERT_NE(view, nullptr) << "list " << list;
            const QRect inside = view->viewport()->rect();
            EXPECT_TRUE(qantest::clickByX(view->viewport(), QPoint(inside.left() + 8, inside.bottom() - 4)));
        }
        EXPECT_TRUE(qantest::waitFor([&] { return d.focus() == list; }, 10)) << "list " << list << " has not the focus";
    };
}

TEST(ProcessAreaOnScreen, TheMonitorsAndTheirDialogsLayOutTheirWindows)
{
    if (!qantest::QtOnVirtualDisplay::unavailable().empty())
        GTEST_SKIP() << qantest::QtOnVirtualDisplay::unavailable();
    ASSERT_TRUE(plat::gui::useQtView()) << "Qt cannot start";
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    ASSERT_TRUE(pinned);
    designertest::LibraryList libraries;
    designertest::holdfastLibrary(libraries, "cfgpc_monitor_view_repository");
    ClientLib* lib = libraries.at(0);
    // The user's job, with a request on its approval step and its documents.
    CfgLink link{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
    link.aNodes[link.lNodeCount++].objType = vyxDmObjTypeJobCfg;
    utlVyxList jobs{};
    PartialObject job{};
    job.hdr.objType = vyxDmObjTypeJobCfg;
    putField(job.hdr.achName, "Invoices");
    vyxdmobj_PartialObjectListAddObject(&jobs, &job);
    const ClientCheck never{0, 0, 0};
    ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &jobs, designertest::kLibraryName,
                                               reinterpret_cast<DmObj*>(&link), vyxDmObjTypeUserCfg,
                                               designertest::kAdmin, &never, 0),
              S_OK);
    vyxdmobj_PartialObjectListFree(&jobs);
    const std::string top = addRequest(lib, vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Invoices");
    const std::string collective = addRequest(lib, vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest,
                                              "Invoices", vyxDmObjTypeProcessRequest, "Invoices", top);
    for (const char* doc : {"INV-0001", "INV-0002"}) {
        addRequest(lib, vyxDmObjTypeProcessRequest, 5, doc, vyxDmObjTypeJobCfg, "Invoices", top);
        addRequest(lib, vyxDmObjTypeApprovalRequest, 5, doc, vyxDmObjTypeApprovalRequest, "Invoices", collective);
    }

    dialogOnScreen("cfgpc-processmonitor", kProcessMonitorDialog, 0,
                   {focusList(kPmList, true), focusList(kPmApprovalList, true), focusList(kPmChildList, true)},
                   [&] { vyxcfgprocessmon_showMonitorDlg(lib, {}, 0); });
    const std::vector<BYTE> request = entryOf(vyxDmObjTypeJobCfg, "Invoices", top);
    const std::vector<BYTE> held = entryOf(vyxDmObjTypeApprovalRequest, "Invoices", collective);
    dialogOnScreen("cfgpc-requestdetails", kRequestDetailsDialog, 0, {[](plat::Dialog&) {}},
                   [&] { showRequestDetails(lib, request.data(), held.data(), {}); });
    const std::vector<BYTE> document = entryOf(5, "INV-0001", "");
    dialogOnScreen("cfgpc-documentrequestdetails", kDocumentRequestDetailsDialog, 0, {[](plat::Dialog&) {}},
                   [&] { showDocumentRequestDetails(lib, document.data(), true, {}, held.data(), {}); });
    dialogOnScreen("cfgpc-processpriority", kProcessPriorityDialog, 0, {[](plat::Dialog&) {}},
                   [&] { choosePriority(5, {}); });
    dialogOnScreen("cfgpc-decision", kDecisionDialog, 0, {[](plat::Dialog&) {}}, [&] { chooseDecision(1, {}); });
    dialogOnScreen("cfgpc-alarmmonitor", kAlarmMonitorDialog, 0, {focusList(kAmList, false)},
                   [&] { vyxcfgalarmmon_showMonitorDlg(lib, {}, 0); });
    AlarmQueueRow row{"Nightly", "0000000042", 2, vyxDmObjTypeJobCfg, "Invoices", 1767000000, 0, 6};
    dialogOnScreen("cfgpc-alarmdetails", kAlarmDetailsDialog, 0, {[](plat::Dialog&) {}},
                   [&] { showAlarmRequestDetails(row, "admin", {}); });
    dialogOnScreen("cfgpc-alarmpriority", kAlarmPriorityDialog, 0, {[](plat::Dialog&) {}}, [&] {
        chooseValue(kAlarmPriorityDialog, "Priority", {{alarmPriorityText(4), 4}, {alarmPriorityText(5), 5},
                                                       {alarmPriorityText(6), 6}}, 5, {});
    });
    plat::setWindowView(nullptr);
}

} // namespace
