// designer/areas/rendition/tests/monitor_test.cpp — the rendition request
// monitor over a Holdfast library on disk: its views, a new priority for
// waiting requests while a request in work keeps its state and the
// service's lock, deleting, and starting and stopping the queue.

#include "designer/areas/rendition/cfgrnarea.h"

#include "designer/core/tests/holdfastlib.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/records.h"
#include "platform/module.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace cfgrn;

class RenditionMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int repositories = 0;
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "cfgrn_monitor_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
        ui.answerMessageBoxes(plat::IDOK);
        auto pdf = std::make_unique<RenditionCfg>();
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(pdf.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeRenditionCfg,
                                  nullptr);
        vyxutil_utlSafeStrcpy(pdf->hdr.achName, sizeof pdf->hdr.achName, "Pdf");
        ASSERT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(reinterpret_cast<DmObj*>(pdf.get()), nullptr, 3, lib, {}), S_OK);
    }
    HRESULT command(DmObj* object, LONG code)
    {
        DmObj* cmd = nullptr;
        vyxdmobj_ObjectAllocInitialize(&cmd, vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgCmd, nullptr);
        *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(cmd) + kCfgCmdCode) = code;
        const HRESULT hr = vyxcfgutil_cfgobjCmd(nullptr, object, reinterpret_cast<CfgCmd*>(cmd), lib, {});
        vyxdmobj_ObjectAllocFree(&cmd);
        return hr;
    }
    // A request for Pdf in a state; the service's lock with a holder.
    void queue(LONG state, const char* holder = "")
    {
        RendRequest r{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&r), vyxLibTypeHoldfastMgr, vyxDmObjTypeRendRequest, nullptr);
        vyxutil_utlSafeStrcpy(r.achName3, sizeof r.achName3, "Pdf");
        vyxutil_utlSafeStrcpy(r.achName1, sizeof r.achName1, "admin");
        r.lValue3 = state;
        ASSERT_EQ(command(reinterpret_cast<DmObj*>(&r), 3), S_OK);
        if (*holder) {
            vyxutil_utlSafeStrcpy(r.achName4, sizeof r.achName4, holder);
            ASSERT_EQ(command(reinterpret_cast<DmObj*>(&r), 5), S_OK);
        }
    }
    RendRequest stored(const std::pair<std::string, DocId>& row)
    {
        RendRequest r{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&r), vyxLibTypeHoldfastMgr, vyxDmObjTypeRendRequest, nullptr);
        vyxutil_utlSafeStrcpy(r.hdr.achShortId, sizeof r.hdr.achShortId, row.first.c_str());
        r.docId = row.second;
        EXPECT_EQ(command(reinterpret_cast<DmObj*>(&r), 1), S_OK);
        return r;
    }

    qantest::UiScript ui;
    designertest::LibraryList libraries;
    ClientLib* lib = nullptr;
};

TEST_F(RenditionMonitor, ANewPriorityLeavesARequestInWorkWithItsLock)
{
    queue(5);
    queue(3, "render-host-1");
    cfgarea::RequestMonitor monitor(renditionMonitorKind(), *lib);
    ASSERT_TRUE(monitor.createModeless({}));
    monitor.show();
    plat::UserInput input(monitor);
    ASSERT_TRUE(input.select(monitor.id(cfgarea::kMnViews), 3));
    monitor.refresh();
    const auto rows = monitor.listed();
    ASSERT_EQ(rows.size(), 2u) << "all requests";
    std::vector<std::string> ids;
    std::vector<DocId> docs;
    for (const auto& row : rows) {
        ids.push_back(row.first);
        docs.push_back(row.second);
    }
    EXPECT_EQ(cfgarea::setRequestPriority(lib, renditionMonitorKind(), ids, docs, 6), 1);
    int inWork = 0, raised = 0;
    for (const auto& row : rows) {
        const RendRequest r = stored(row);
        if ((r.lValue3 & 0xF) == 3) {
            ++inWork;
            EXPECT_STREQ(r.achName4, "render-host-1") << "the service keeps its lock";
        } else {
            raised += (r.lValue3 & 0xF) == 6;
        }
    }
    EXPECT_EQ(inWork, 1);
    EXPECT_EQ(raised, 1);

    // One configuration's requests; none for a configuration without name.
    ASSERT_TRUE(input.select(monitor.id(cfgarea::kMnViews), 2));
    monitor.refresh();
    EXPECT_EQ(monitor.listed().size(), 2u);
    EXPECT_TRUE(monitor.control(monitor.id(cfgarea::kMnConfigFilter))->isVisible());
    EXPECT_FALSE(monitor.control(monitor.id(cfgarea::kMnPriorityFilter))->isVisible());

    // The queue stopped and started again.
    ASSERT_TRUE(monitor.control(monitor.id(cfgarea::kMnStop))->isEnabled() ||
                monitor.control(monitor.id(cfgarea::kMnStart))->isEnabled());
    ASSERT_TRUE(input.click(monitor.id(cfgarea::kMnStart)));
    EXPECT_TRUE(monitor.control(monitor.id(cfgarea::kMnStop))->isEnabled());
    EXPECT_FALSE(monitor.control(monitor.id(cfgarea::kMnStart))->isEnabled());
    ASSERT_TRUE(input.click(monitor.id(cfgarea::kMnStop)));
    EXPECT_TRUE(monitor.control(monitor.id(cfgarea::kMnStart))->isEnabled());

    // The details of one request, read from the library.
    ASSERT_TRUE(input.select(monitor.id(cfgarea::kMnViews), 3));
    monitor.refresh();
    bool shown = false;
    ui.answerOnce(renditionMonitorKind().detailsDialog, [&](plat::DialogDriver& d) {
        shown = true;
        EXPECT_EQ(d.control(monitor.id(cfgarea::kMdConfig))->text(), "Pdf");
        EXPECT_EQ(d.control(monitor.id(cfgarea::kMdUser))->text(), "admin");
        EXPECT_FALSE(d.control(monitor.id(cfgarea::kMdPaper))->isVisible()) << "renditions have no paper";
        d.press(plat::IDOK);
    });
    ASSERT_TRUE(input.selectItems(monitor.id(cfgarea::kMnList), {0}));
    ASSERT_TRUE(input.click(monitor.id(cfgarea::kMnDetails)));
    EXPECT_TRUE(shown);

    // F5 reads the list again.
    ASSERT_TRUE(input.pressKey(0x74));
    EXPECT_EQ(monitor.listed().size(), 2u);

    // The context menu offers the commands, greyed as their buttons are.
    std::vector<std::string> offered, greyed;
    ui.answerMenuOnce([&](const plat::Menu& menu) -> UINT {
        for (int i = 0; i < menu.count(); ++i) {
            offered.push_back(menu.item(i).text);
            if (menu.item(i).flags & plat::MF_GRAYED)
                greyed.push_back(menu.item(i).text);
        }
        return static_cast<UINT>(monitor.id(cfgarea::kMnSelectAll));
    });
    ASSERT_TRUE(input.rightClick(monitor.id(cfgarea::kMnList), 0));
    EXPECT_EQ(offered.size(), 8u);
    EXPECT_NE(std::find(greyed.begin(), greyed.end(), "Stop Queue"), greyed.end()) << "the queue is stopped";
    EXPECT_EQ(monitor.control(monitor.id(cfgarea::kMnList))->selectedItems().size(), 2u) << "select all from the menu";

    // Deleting the selected rows.
    ASSERT_TRUE(input.click(monitor.id(cfgarea::kMnDelete)));
    EXPECT_TRUE(monitor.listed().empty());
    monitor.destroy();
}

} // namespace
