// designer/areas/process/tests/service/automation_test.cpp — the process
// editors against the library "Default" that a real qanserver serves: a
// rule, an external action and an alarm made in their editors, and a job of
// the three made in its editor, are what the automation service QanPcSrv,
// started beside the server, runs on the documents the rule selects.

#include "designer/areas/process/actiondlg.h"
#include "designer/areas/process/alarmdlg.h"
#include "designer/areas/process/jobdlg.h"
#include "designer/areas/process/ruledlg.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace cfgpc;
using Driver = plat::DialogDriver;
namespace pq = processrec::process;
namespace rs = processrec::search;

constexpr const char* kService = "ORVDMProcessManager";
constexpr const char* kRepository = "Default";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "process-editors-secret";
constexpr LONG kAddDocument = 4;
constexpr LONG kCfgAdd = 3;

template <class Condition> bool eventually(Condition condition, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

void putWord(DmObj* o, std::size_t at, LONG v) { std::memcpy(reinterpret_cast<BYTE*>(o) + at, &v, sizeof v); }

HRESULT cfgAdd(DmObj* object, ClientLib* lib)
{
    RecordBuffer cmd(lib->session.hdr.libType, vyxDmObjTypeCfgCmd);
    putWord(cmd.obj(), kCfgCmdOperation, kCfgAdd);
    return vyxlbcmd_cmdProcessCfgCmd(object, cmd.as<CfgCmd>(), {}, lib);
}

class EditorsAndService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLbSpC");
        server_ = new qantest::Child({QAN_QANSERVER},
                                     qantest::environmentWith({{"QAN_LISTENER_PORT", "0"},
                                                               {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
        const std::string url = server_->waitFor(std::regex("listening on (\\S+)/ "), 60);
        ASSERT_FALSE(url.empty()) << server_->output();
        utlVyxList libs{};
        ASSERT_EQ(vyxcache_clientReadLibList(&libs, kRepository, plat::computerName().c_str(), ""), S_OK);
        ASSERT_EQ(libs.dwNumInList, 1u);
        lib_ = new ClientLib();
        vyxdmobj_ClientLibCopy(lib_, vyxutil_utlVyxListItems<ClientLib>(libs));
        vyxdmobj_ClientLibListFree(&libs);
        vyxdmobj_SessionSetUserGroupPassword(&lib_->login, kAdmin, nullptr, kPassword, 0);
        lib_->dwFlags |= kClientLibSaveLogin | kClientLibEnableLogging;
        lib_->dwMaxLogFileSizeK = 1024;
        // The service's library: the same record, one session, checked every second.
        const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
        utlVyxList list{};
        vyxutil_utlVyxListAdd(&list, lib_, sizeof(ClientLib));
        ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
        HKEY key{};
        const std::string libKey = serviceKey + "\\Libraries\\" + kRepository;
        ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
        const DWORD one = 1;
        plat::regSetValue(key, "Sessions", plat::REG_DWORD, &one, 4);
        plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &one, 4);
        plat::regCloseKey(key);
        ASSERT_EQ(vyxlibmg_libraryLogin(lib_, 0, {}), S_OK);
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib_, 0, {}), S_OK);
        // The service configuration: its queue runs.
        LONG service = 4;
        RecordBuffer config(vyxLibTypeHoldfastMgr, vyxDmObjTypeServiceCfg);
        vyxdmobj_ObjectInitialize(config.obj(), vyxLibTypeHoldfastMgr, vyxDmObjTypeServiceCfg, &service);
        putWord(config.obj(), 500, 1);
        ASSERT_EQ(cfgAdd(config.obj(), lib_), S_OK);
    }
    static void TearDownTestSuite()
    {
        vyxlibmg_libraryLogout(lib_);
        vyxdmobj_ClientLibFree(lib_);
        delete lib_;
        if (server_)
            server_->end(SIGINT);
        delete server_;
    }

    static std::string addDocument(const std::string& title)
    {
        const std::filesystem::path file = qantest::freshFolder("in") / "doc.txt";
        std::ofstream(file) << title;
        cdtwstest::Command add(kAddDocument);
        vyxutil_utlSafeStrcpy(add.text(cdtwstest::kClassField), 65, "Document");
        vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, file.string().c_str());
        cdtwstest::TitleProfile profile(add, title);
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib_), S_OK) << title;
        return add.docId().id.holdfast.achItemId;
    }

    // Entries of a request search over every request of a queue.
    static std::vector<std::vector<BYTE>> allRequests(LONG selector, LONG kind, LONG cfgType, std::size_t size)
    {
        RecordBuffer search(vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch);
        DmObj* s = search.obj();
        putWord(s, rs::kType, 1);
        putWord(s, rs::kSelector, selector);
        putWord(s, rs::kObjectKind, kind);
        putWord(s, rs::kMaximum, 1000);
        putWord(s, rs::kCfgType, cfgType);
        putWord(s, rs::kKind, 4);
        utlVyxList found{};
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, search.as<VyxSearch>(), {}, lib_), S_OK);
        std::vector<std::vector<BYTE>> entries;
        for (DWORD i = 0; i < found.dwNumInList; ++i) {
            const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, size));
            entries.emplace_back(e, e + size);
        }
        vyxutil_utlVyxListFree(&found, nullptr, size);
        return entries;
    }
    static std::size_t processRequests() { return allRequests(10, vyxDmObjTypeProcessRequest, 6, 484).size(); }
    // The item ids of the documents with a lifecycle request, with how many each has.
    static std::map<std::string, int> lifecycleRequests()
    {
        std::map<std::string, int> out;
        for (const auto& e : allRequests(13, vyxDmObjTypeWipRequest, 10, 912))
            ++out[reinterpret_cast<const DocId*>(e.data() + 160)->id.holdfast.achItemId];
        return out;
    }
    static std::string serviceLog()
    {
        std::string text;
        for (const auto& f : std::filesystem::directory_iterator(qantest::dataHome() / "logs"))
            if (f.path().filename().string().rfind(kService, 0) == 0) {
                std::ifstream in(f.path());
                text += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        return text;
    }
    // The job's process request, as its alarm queues it when due.
    static void queueJob(const std::string& job)
    {
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeProcessRequest);
        putWord(r.obj(), pq::kFlags, static_cast<LONG>(5 | pq::kLogActivity));
        putWord(r.obj(), pq::kObjType, vyxDmObjTypeJobCfg);
        putField(reinterpret_cast<char*>(r.obj()) + pq::kObjName, pq::kNameSize, job);
        putWord(r.obj(), pq::kStatus, 1);
        ASSERT_EQ(cfgAdd(r.obj(), lib_), S_OK);
    }

    qantest::UiScript ui;
    static ClientLib* lib_;
    static qantest::Child* server_;
};

ClientLib* EditorsAndService::lib_ = nullptr;
qantest::Child* EditorsAndService::server_ = nullptr;

TEST_F(EditorsAndService, AJobMadeInTheEditorsRunsOnTheDocumentsItsRuleSelects)
{
    const std::string lid = addDocument("crate lid");
    const std::string base = addDocument("crate base");
    addDocument("barrel");

    auto run = [&](FamilyEditor editor, UINT dialog, const std::function<void(Driver&)>& body) {
        ui.answerOnce(dialog, body);
        return editor(lib_, "", "", kModeNew, {}) == 1;
    };
    ASSERT_TRUE(run(runRuleEditor, kRuleDialog, [](Driver& d) {
        d.type(kRlName, "Crates");
        ASSERT_TRUE(d.selectText(kRlProperty, "Title")) << ::testing::PrintToString(d.items(kRlProperty));
        d.selectText(kRlOperator, "like");
        d.type(kRlText, "crate%");
        d.press(plat::IDOK);
    }));
    ASSERT_TRUE(run(runActionEditor, kActionDialog, [](Driver& d) {
        d.type(kXaName, "Release");
        d.selectText(kXaType, "Lifecycle transition");
        d.type(kXaState, "Released");
        d.press(plat::IDOK);
    }));
    ASSERT_TRUE(run(runAlarmEditor, kAlarmDialog, [](Driver& d) {
        d.type(kAlName, "Every hour");
        d.selectText(kAlType, "Interval");
        d.type(kAlCount, "1");
        d.selectText(kAlUnit, "Hourly");
        d.press(plat::IDOK);
    }));
    ASSERT_TRUE(run(runJobEditor, kJobDialog, [](Driver& d) {
        d.type(kJbName, "Release crates");
        d.press(kJbLogStatus);
        d.select(kJbTabs, 1);
        d.selectText(kJbRule, "Crates");
        d.selectText(kJbAction, "Release");
        d.selectText(kJbAlarm, "Every hour");
        d.press(plat::IDOK);
    }));

    // The alarm manager, outside this system, submits the job when due.
    queueJob("Release crates");
    qantest::Child service({QAN_PCSRV}, qantest::environmentWith({{"QAN_COMPUTER_NAME", "autobox"},
                                                                   {"QAN_SERVICE_NAME", kService}}));
    ASSERT_TRUE(eventually([&] { return processRequests() == 0; }, 60s)) << serviceLog();
    EXPECT_EQ(service.end(SIGTERM), 0);
    EXPECT_EQ(lifecycleRequests(), (std::map<std::string, int>{{lid, 1}, {base, 1}})) << serviceLog();
}

} // namespace
