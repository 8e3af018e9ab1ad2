// services/automation/tests/pcsrv_service_test.cpp — QanPcSrv running over a
// library served by qanserver: a job due now selects the documents of its rule and
// queues a lifecycle request for each; the service killed mid-job and
// started again finishes every document request once.

#include "services/automation/pcinternal.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/files/dochistory.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "services/automation/tests/servedjobs.h"
#include "services/automation/tests/servedlibrary.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <csignal>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using pcsrv::Request;
using servedjobs::Record;
namespace pr = pcsrv::pr;

namespace {

using servedlibrary::kAdmin;
using servedlibrary::kService;
constexpr const char* kPassword = "automation-admin-secret";

using servedlibrary::eventually;

class AutomationLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The library "Default" served by qanserver, made on its first start
        // in this data home; every login of the test and of the service goes
        // through its SOAP service. Two sessions share the queue, as two
        // processors would.
        servedlibrary::start(&server_, &lib_, kPassword, 2);
    }
    static void TearDownTestSuite()
    {
        servedlibrary::stop(server_, lib_);
        lib_ = nullptr;
        server_ = nullptr;
    }

    static DocId addDocument(const std::string& title) { return servedlibrary::addDocument(lib_, title); }
    static void defineJob(const std::string& job, const std::string& titleLike, LONG actionType,
                          const std::string& actionData, const std::function<void(XActionCfg*)>& moreData = {})
    {
        servedjobs::defineJob(lib_, job, titleLike, actionType, actionData, moreData);
    }
    static void queueJob(const std::string& job, bool collective = false, bool history = false)
    {
        servedjobs::queueJob(lib_, job, collective, history);
    }
    static std::size_t processRequests() { return servedjobs::processRequests(lib_); }
    static std::map<std::string, int> lifecycleRequests() { return servedjobs::lifecycleRequests(lib_); }

    static std::string serviceLog() { return servedlibrary::serviceLog(); }

    // How many times the service's log tells of the deletion of a request
    // naming each item.
    static std::map<std::string, int> deletedRequests(const std::string& log, const std::set<std::string>& items)
    {
        std::map<std::string, int> deleted;
        for (const auto& item : items)
            deleted[item] = 0;
        for (std::size_t at = log.find("Request deleted: "); at != std::string::npos;
             at = log.find("Request deleted: ", at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            for (const auto& item : items)
                if (line.find(item) != std::string::npos)
                    ++deleted[item];
        }
        return deleted;
    }

    // The item ids of the documents with a notification request, with how many each has.
    static std::map<std::string, int> notificationRequests()
    {
        Record search(vyxDmObjTypeVyxSearch);
        DmObj* s = search.obj();
        pcsrv::put<LONG>(s, 500, 1);
        pcsrv::put<LONG>(s, 504, 11);
        pcsrv::put<LONG>(s, 1280, vyxDmObjTypeNotificationRequest);
        pcsrv::put<LONG>(s, 1556, 1000);
        pcsrv::put<LONG>(s, 1840, 11);
        pcsrv::put<LONG>(s, 1844, 3);
        utlVyxList found{};
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, reinterpret_cast<VyxSearch*>(s), {}, lib_), S_OK);
        std::map<std::string, int> out;
        for (DWORD i = 0; i < found.dwNumInList; ++i) {
            const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, 912));
            ++out[reinterpret_cast<const DocId*>(e + 160)->id.holdfast.achItemId];
        }
        vyxdmobj_NotificationRequestObjectListFree(&found);
        return out;
    }

    // The process requests of the library, read whole.
    static std::vector<Request> allProcessRequests()
    {
        Record search(vyxDmObjTypeVyxSearch);
        DmObj* s = search.obj();
        pcsrv::put<LONG>(s, 500, 1);
        pcsrv::put<LONG>(s, 504, 10);
        pcsrv::put<LONG>(s, 1280, vyxDmObjTypeProcessRequest);
        pcsrv::put<LONG>(s, 1556, 1000);
        pcsrv::put<LONG>(s, 1840, 6);
        pcsrv::put<LONG>(s, 1844, 4);
        utlVyxList found{};
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, reinterpret_cast<VyxSearch*>(s), {}, lib_), S_OK);
        std::vector<Request> out;
        for (DWORD i = 0; i < found.dwNumInList; ++i) {
            const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, pr::kEntrySize));
            for (const LONG type : {LONG{vyxDmObjTypeJobCfg}, pcsrv::kObjTypeDocument}) {
                Request r(vyxLibTypeHoldfastMgr);
                r.setKey(pcsrv::textAt(e, 65, 11));
                r.setWord(pr::kObjType, type);
                r.setText(pr::kObjName, pr::kNameSize, pcsrv::textAt(e, 0, 65));
                if (SUCCEEDED(pcsrv::readRequest(&r, lib_))) {
                    out.push_back(r);
                    break;
                }
            }
        }
        vyxdmobj_ProcessRequestObjectListFree(&found);
        return out;
    }

    // Changes a stored request as the approval side does: under the
    // request's lock, taken as the administrator once the service lets go
    // of it, on the request read afresh under that lock. A write without
    // the lock is undone by the service's next lock or unlock of the
    // request, which writes back the record it read just before.
    static void changeUnderLock(Request key, const std::function<void(Request&)>& change)
    {
        key.setText(pr::kLockId, pr::kShortSize, kAdmin);
        ASSERT_TRUE(eventually([&] { return SUCCEEDED(pcsrv::cfgCmd(key.obj(), pcsrv::kCmdLock, lib_)); }, 60s))
            << key.objName();
        Request stored(key);
        ASSERT_EQ(pcsrv::readRequest(&stored, lib_), S_OK) << key.objName();
        change(stored);
        EXPECT_EQ(pcsrv::updateRequest(&stored, lib_), S_OK) << key.objName();
        EXPECT_EQ(pcsrv::cfgCmd(key.obj(), pcsrv::kCmdUnlock, lib_), S_OK) << key.objName();
    }

    static std::size_t approvalRequests()
    {
        Record search(vyxDmObjTypeVyxSearch);
        DmObj* s = search.obj();
        pcsrv::put<LONG>(s, 500, 1);
        pcsrv::put<LONG>(s, 504, 9);
        pcsrv::put<LONG>(s, 1280, vyxDmObjTypeApprovalRequest);
        pcsrv::put<LONG>(s, 1556, 1000);
        pcsrv::put<LONG>(s, 1840, 5);
        pcsrv::put<LONG>(s, 1844, 4);
        utlVyxList found{};
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, reinterpret_cast<VyxSearch*>(s), {}, lib_), S_OK);
        const std::size_t n = found.dwNumInList;
        vyxdmobj_ApprovalRequestObjectListFree(&found);
        return n;
    }

    static void defineNotification(const std::string& name)
    {
        Record n(vyxDmObjTypeNotification, name);
        ASSERT_EQ(pcsrv::cfgCmd(n.obj(), pcsrv::kCmdAdd, lib_), S_OK);
    }

    // An action set of notification actions, one per notification.
    static void defineNoticeSet(const std::string& set, const std::vector<std::string>& notices)
    {
        Record cfg(vyxDmObjTypeActionSetCfg, set);
        auto* a = cfg.as<ActionSetCfg>();
        for (const auto& n : notices) {
            defineNotification(n);
            Record action(vyxDmObjTypeXActionCfg, n + " action");
            action.as<XActionCfg>()->lActionType = 7;
            vyxutil_utlSafeStrcpy(action.as<XActionCfg>()->action.achName, 65, n.c_str());
            ASSERT_EQ(pcsrv::cfgCmd(action.obj(), pcsrv::kCmdAdd, lib_), S_OK);
            vyxutil_utlSafeStrcpy(a->entries[a->count].achAction, 65, (n + " action").c_str());
            a->entries[a->count].lValue = 1;
            ++a->count;
        }
        ASSERT_EQ(pcsrv::cfgCmd(cfg.obj(), pcsrv::kCmdAdd, lib_), S_OK);
    }

    // Changes the stored job: its task becomes an action set, and more.
    static void changeJob(const std::string& job, const std::string& actionSet, bool collective, bool approval)
    {
        Record cfg(vyxDmObjTypeJobCfg, job);
        ASSERT_EQ(pcsrv::cfgCmd(cfg.obj(), pcsrv::kCmdRead, lib_), S_OK);
        auto* j = cfg.as<JobCfg>();
        if (!actionSet.empty()) {
            vyxutil_utlSafeStrcpy(j->achName4, sizeof j->achName4, actionSet.c_str());
            j->lValue2 = 2;
        }
        j->alValues[5] = collective ? 1 : 0;
        j->alValues[2] = approval ? 1 : 0;
        ASSERT_EQ(pcsrv::cfgCmd(cfg.obj(), pcsrv::kCmdModify, lib_), S_OK);
    }

    static std::vector<std::string> environment()
    {
        return qantest::environmentWith({{"QAN_COMPUTER_NAME", "autobox"}, {"QAN_SERVICE_NAME", kService}});
    }

    static void runTaskTypes(const std::vector<struct TaskCase>& cases);

    static ClientLib* lib_;
    static qantest::Child* server_;
};

ClientLib* AutomationLibrary::lib_ = nullptr;
qantest::Child* AutomationLibrary::server_ = nullptr;

TEST_F(AutomationLibrary, AJobDueNowQueuesALifecycleRequestForEachDocumentOfItsRule)
{
    const DocId a = addDocument("pump housing");
    const DocId b = addDocument("pump shaft");
    const DocId c = addDocument("pump seal");
    addDocument("valve body");
    defineJob("Release pumps", "pump%", 5, "Released");
    {
        // Each document the job finishes gets the time in its file name property.
        Record cfg(vyxDmObjTypeJobCfg, "Release pumps");
        ASSERT_EQ(pcsrv::cfgCmd(cfg.obj(), pcsrv::kCmdRead, lib_), S_OK);
        vyxutil_utlSafeStrcpy(cfg.as<JobCfg>()->achText, 257, "FileName");
        ASSERT_EQ(pcsrv::cfgCmd(cfg.obj(), pcsrv::kCmdModify, lib_), S_OK);
    }
    const LONG before = static_cast<LONG>(std::time(nullptr));
    queueJob("Release pumps");
    qantest::Child service({QAN_PCSRV}, environment());
    ASSERT_TRUE(eventually([&] { return processRequests() == 0; }, 60s)) << serviceLog();
    EXPECT_EQ(service.end(SIGTERM), 0);
    const auto queued = lifecycleRequests();
    EXPECT_EQ(queued, (std::map<std::string, int>{{a.id.holdfast.achItemId, 1}, {b.id.holdfast.achItemId, 1},
                                                   {c.id.holdfast.achItemId, 1}}));
    for (const DocId& d : {a, b, c}) {
        std::vector<std::string> stamp;
        ASSERT_EQ(pcsrv::readProperties(lib_, d, {"FileName"}, &stamp), S_OK);
        ASSERT_EQ(stamp.size(), 1u);
        EXPECT_GE(std::atol(stamp[0].c_str()), before) << d.id.holdfast.achItemId << " " << stamp[0];
    }
}

TEST_F(AutomationLibrary, KilledMidJobAndStartedAgainItEndsEveryDocumentRequestOnce)
{
    std::set<std::string> items;
    for (const char* t : {"gear wheel", "gear box", "gear rack"})
        items.insert(addDocument(t).id.holdfast.achItemId);
    defineJob("Gear notices", "gear%", 5, "unused");
    defineNoticeSet("Gear set", {"Gear first", "Gear second"});
    changeJob("Gear notices", "Gear set", false, false);
    queueJob("Gear notices");
    {
        qantest::Child service({QAN_PCSRV}, environment());
        ASSERT_TRUE(eventually([&] { return !notificationRequests().empty(); }, 60s)) << serviceLog();
        service.end(SIGKILL);
    }
    ASSERT_GT(processRequests(), 0u) << "killed mid-job";
    qantest::Child again({QAN_PCSRV}, environment());
    ASSERT_TRUE(eventually([&] { return processRequests() == 0; }, 60s)) << serviceLog();
    EXPECT_EQ(again.end(SIGTERM), 0);
    // Each document had both of its tasks, and its request went once.
    const auto notices = notificationRequests();
    for (const auto& item : items)
        EXPECT_GE(notices.count(item) ? notices.at(item) : 0, 2) << item;
    const std::string log = serviceLog();
    const auto deleted = deletedRequests(log, items);
    for (const auto& item : items)
        EXPECT_EQ(deleted.at(item), 1) << item << "\n" << log;
}

// Killed while it held the job and its documents: the next run takes up
// each request its dead session held, once, the documents the recovery of
// the job released among them.
TEST_F(AutomationLibrary, KilledHoldingTheJobAndItsDocumentsItTakesEachUpAgain)
{
    for (const char* t : {"bolt head", "bolt shank"})
        addDocument(t);
    defineJob("Bolt notices", "bolt%", 5, "unused");
    defineNoticeSet("Bolt set", {"Bolt first", "Bolt second"});
    changeJob("Bolt notices", "Bolt set", false, false);
    queueJob("Bolt notices");
    {
        qantest::Child service({QAN_PCSRV}, environment());
        ASSERT_TRUE(eventually([&] { return !notificationRequests().empty(); }, 60s)) << serviceLog();
        service.end(SIGKILL);
    }
    // As a session of this machine that is gone left them: each in work and
    // held by it.
    std::size_t held = 0;
    for (Request r : allProcessRequests()) {
        r.setText(pr::kLockId, pr::kShortSize, "autobox_9");
        r.setWord(pr::kStatus, pcsrv::kStatusWorking);
        ASSERT_EQ(pcsrv::cfgCmd(r.obj(), pcsrv::kCmdModify, lib_), S_OK);
        ++held;
    }
    ASSERT_GE(held, 2u) << "the job and a document";
    // One session, so that no second one takes up what the first passes by.
    const std::string libKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + servedlibrary::kService
                               + "\\Libraries\\" + servedlibrary::kRepository;
    const auto sessions = [&](DWORD n) {
        HKEY key{};
        ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
        plat::regSetValue(key, "Sessions", plat::REG_DWORD, &n, 4);
        plat::regCloseKey(key);
    };
    const DWORD before = plat::regReadDword(HKEY_LOCAL_MACHINE, libKey.c_str(), "Sessions").value_or(1);
    sessions(1);
    qantest::Child again({QAN_PCSRV}, environment());
    EXPECT_TRUE(eventually([&] { return processRequests() == 0; }, 45s)) << serviceLog();
    EXPECT_EQ(again.end(SIGTERM), 0);
    sessions(before);
}

TEST_F(AutomationLibrary, ACollectiveApprovalJobWaitsForBothApprovers)
{
    std::set<std::string> items = {addDocument("bolt long").id.holdfast.achItemId,
                                   addDocument("bolt short").id.holdfast.achItemId};
    const auto boltNotices = [&] {
        std::size_t n = 0;
        for (const auto& [item, count] : notificationRequests())
            n += items.count(item) ? static_cast<std::size_t>(count) : 0;
        return n;
    };
    defineJob("Bolt review", "bolt%", 5, "unused");
    defineNoticeSet("Bolt set", {"Bolt notice"});
    changeJob("Bolt review", "Bolt set", true, true);
    queueJob("Bolt review", true);
    qantest::Child service({QAN_PCSRV}, environment());
    // The job's approval request and one per document; every request waits.
    ASSERT_TRUE(eventually([&] { return approvalRequests() == 3; }, 60s)) << serviceLog();
    const auto states = [&] {
        std::string text;
        for (const Request& r : allProcessRequests())
            text += r.objName() + " " + std::to_string(r.status()) + "/" + std::to_string(r.taskType()) + "\n";
        return text;
    };
    ASSERT_TRUE(eventually([&] {
        const auto all = allProcessRequests();
        return all.size() == 3 && std::all_of(all.begin(), all.end(), [](const Request& r) {
                   return r.status() == pcsrv::kStatusWorking && r.taskType() == pcsrv::kTaskApproval;
               });
    }, 60s)) << states();
    // The approval side: the first approver's document is ready again, yet
    // the group waits, as the job still waits for the second approver.
    const auto all = allProcessRequests();
    std::vector<Request> docs;
    for (const Request& r : all)
        if (r.objType() == pcsrv::kObjTypeDocument)
            docs.push_back(r);
    const auto job = std::find_if(all.begin(), all.end(), [](const Request& r) { return r.objType() == vyxDmObjTypeJobCfg; });
    ASSERT_EQ(docs.size(), 2u);
    ASSERT_NE(job, all.end());
    const auto approve = [](Request& doc) {
        doc.setWord(pr::kStatus, pcsrv::kStatusReady);
        doc.setWord(pr::kTaskType, pcsrv::kTaskNone);
        doc.setText(pr::kTaskName, pr::kShortSize, "");
    };
    ASSERT_NO_FATAL_FAILURE(changeUnderLock(docs[0], approve));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(boltNotices(), 0u) << "nothing ran before both approved";
    EXPECT_EQ(processRequests(), 3u);
    // The second approval: the job moves to its first task, both documents run it together.
    ASSERT_NO_FATAL_FAILURE(changeUnderLock(docs[1], approve));
    ASSERT_NO_FATAL_FAILURE(changeUnderLock(*job, [&](Request& r) {
        r.setWord(pr::kTaskType, pcsrv::kTaskNone);
        r.setText(pr::kToDo, pr::kNameSize, docs[1].toDo());
        pcsrv::setNextStep(&r);
    }));
    ASSERT_TRUE(eventually([&] { return processRequests() == 0; }, 60s)) << states() << serviceLog();
    EXPECT_EQ(service.end(SIGTERM), 0);
    EXPECT_EQ(boltNotices(), 2u);
}

struct TaskCase {
    LONG type;
    const char* data;
    bool errored;   // the task fails: its document request is left errored
};

// Runs one job per task type, each on a document of its own, and checks
// what each left in the library.
void AutomationLibrary::runTaskTypes(const std::vector<TaskCase>& cases)
{
    std::map<LONG, DocId> docs;
    std::size_t errors = 0;
    for (const TaskCase& c : cases) {
        const std::string tag = "type" + std::to_string(c.type) + "x";
        docs[c.type] = addDocument(tag + " doc");
        defineJob(tag + " job", tag + "%", c.type, c.data);
        queueJob(tag + " job");
        errors += c.errored ? 1 : 0;
    }
    qantest::Child service({QAN_PCSRV}, environment());
    // Done when only the errored document requests (and their waiting jobs) are left.
    ASSERT_TRUE(eventually([&] {
        const auto all = allProcessRequests();
        std::size_t errored = 0, waiting = 0;
        for (const Request& r : all) {
            errored += r.objType() == pcsrv::kObjTypeDocument && r.status() == pcsrv::kStatusErrored;
            waiting += r.objType() == vyxDmObjTypeJobCfg && r.status() == pcsrv::kStatusWorking;
        }
        return errored == errors && waiting == errors && all.size() == 2 * errors;
    }, 60s)) << serviceLog();
    EXPECT_EQ(service.end(SIGTERM), 0);
    const auto lifecycle = lifecycleRequests();
    const auto notices = notificationRequests();
    for (const TaskCase& c : cases) {
        const std::string item = docs[c.type].id.holdfast.achItemId;
        std::vector<std::string> value;
        // Type 2 deletes its document; every other type leaves it.
        EXPECT_EQ(SUCCEEDED(pcsrv::readProperties(lib_, docs[c.type], {"DcTitle"}, &value)), c.type != 2) << c.type;
        // Type 5 queues a lifecycle request, 7 a notification request.
        EXPECT_EQ(lifecycle.count(item), c.type == 5 ? 1u : 0u) << c.type;
        EXPECT_EQ(notices.count(item), c.type == 7 ? 1u : 0u) << c.type;
    }
}

TEST_F(AutomationLibrary, TaskTypesTwoToSix)
{
    runTaskTypes({{2, "", false}, {3, "No such plug-in", false}, {4, "", true}, {5, "Typed", false}, {6, "", false}});
}

TEST_F(AutomationLibrary, TaskTypesSevenToTenWithoutTheirXmlSettings)
{
    defineNotification("Type notice");
    runTaskTypes({{7, "Type notice", false}, {8, "", true}, {9, "No import", true}, {10, "No export", true}});
}

// The document's security list as the library reads it.
std::vector<AccessEntry> securityOf(ClientLib* lib, const DocId& doc)
{
    cdtwstest::Command read(216);
    vyxutil_utlMemAlloc(&read.cmd()->pSecurity, 1, 1, sizeof(utlVyxList));
    EXPECT_EQ(vyxlbcmd_cmdProcessDocumentDataCmd(&doc, read.cmd(), 1, 1 << 2, 0, 0, {}, lib), S_OK);
    std::vector<AccessEntry> out;
    if (utlVyxList* list = read.cmd()->pSecurity.get())
        for (DWORD i = 0; i < list->dwNumInList; ++i)
            out.push_back(static_cast<AccessEntry*>(list->pArray.get())[i]);
    vyxdmobj_DmCmdAllocFree(&read.object);
    return out;
}

// Security actions change the document's list as the server keeps it; a
// records declaration goes out with the action's own settings and, with no
// records server here, the library's failure leaves its request errored;
// with history asked for, each task leaves its event in the history of a
// class that logs activity.
TEST_F(AutomationLibrary, SecurityRecordsAndTheTaskHistory)
{
    constexpr const char* kClass = "Document";
    {
        Record cls(vyxDmObjTypeClassCfg, kClass);
        ASSERT_EQ(pcsrv::cfgCmd(cls.obj(), pcsrv::kCmdRead, lib_), S_OK);
        cls.as<ClassCfg>()->dwLifeCycle |= 1u << 1;   // log the activity on its documents
        ASSERT_EQ(pcsrv::cfgCmd(cls.obj(), pcsrv::kCmdModify, lib_), S_OK);
    }
    const DocId secured = addDocument("sec4x doc");
    const DocId declared = addDocument("dec8x doc");
    defineJob("sec4x job", "sec4x%", 4, "", [](XActionCfg* a) {
        StepEntry& e = a->action.steps[0];
        vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, kAdmin);
        vyxutil_utlSafeStrcpy(e.achText, sizeof e.achText, "ClientUserRead");
        e.dwFlags = kAccessEntryKindUser | (2u << kAccessEntryLevelShift) | (1u << 6);   // add the user
    });
    defineJob("dec8x job", "dec8x%", 8, "", [](XActionCfg* a) {
        const LONG classSpecific = 1;
        std::memcpy(&a->action, &classSpecific, sizeof classSpecific);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(&a->action) + 4, 257, "Contracts");
    });
    const auto before = securityOf(lib_, secured);
    queueJob("sec4x job", false, true);
    queueJob("dec8x job", false, true);
    qantest::Child service({QAN_PCSRV}, environment());
    // The declaration fails here: its document request stays errored, its job waiting.
    ASSERT_TRUE(eventually([&] {
        const auto all = allProcessRequests();
        return all.size() == 2 && std::any_of(all.begin(), all.end(), [](const Request& r) {
            return r.objType() == pcsrv::kObjTypeDocument && r.status() == pcsrv::kStatusErrored;
        });
    }, 60s)) << serviceLog() << service.output();
    EXPECT_EQ(service.end(SIGTERM), 0);
    const std::string log = serviceLog();

    const auto after = securityOf(lib_, secured);
    const auto admin = std::find_if(after.begin(), after.end(),
                                    [](const AccessEntry& e) { return std::strcmp(e.achName, kAdmin) == 0; });
    ASSERT_NE(admin, after.end()) << before.size();
    EXPECT_STREQ(admin->achName + 65, "ClientUserRead");
    EXPECT_TRUE(std::none_of(before.begin(), before.end(), [](const AccessEntry& e) {
        return std::strcmp(e.achName, kAdmin) == 0 && std::strcmp(e.achName + 65, "ClientUserRead") == 0;
    }));

    const auto errored = allProcessRequests();
    const auto request = std::find_if(errored.begin(), errored.end(), [](const Request& r) {
        return r.objType() == pcsrv::kObjTypeDocument;
    });
    ASSERT_NE(request, errored.end());
    EXPECT_EQ(request->text(pr::kParentName, pr::kNameSize), "dec8x job");
    EXPECT_EQ(request->objName().rfind(declared.id.holdfast.achItemId, 0), 0u) << request->objName();
    // Told in the service's event log with its reason, which is written
    // whether or not the library's session log is on.
    std::ifstream in(qantest::dataHome() / "logs" / (std::string(kService) + ".events.log"));
    const std::string events((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(events.find("A document request by dec8x job failed: The external action "), std::string::npos) << events;
}

// The task events of the document's lifecycle history.
std::vector<DocHistoryEvent> taskEvents(ClientLib* lib, const DocId& doc, const std::string& className)
{
    Record lc(vyxDmObjTypeDocLifeCycle);
    DocId id = doc;
    vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, className.c_str());
    lc.as<DocLifeCycle>()->docId = id;
    Record get(vyxDmObjTypeCfgCmd);
    pcsrv::put<LONG>(get.obj(), kCfgCmdOperation, pcsrv::kCmdRead);
    pcsrv::put<LONG>(get.obj(), kCfgCmdFileTransfer, 1);
    const std::string folder = qantest::freshFolder("history").string();
    pcsrv::setTextAt(get.obj(), kCfgCmdWorkingFolder, 261, folder);
    std::vector<DocHistoryEvent> out;
    if (FAILED(vyxlbcmd_cmdProcessCfgCmd(lc.obj(), get.as<CfgCmd>(), {}, lib)))
        return out;
    const std::string file = lc.obj()->hdr.achFilePath;
    LONG next = 1;
    vyxdochistory_readNextEventNumber(&next, file.c_str());
    for (LONG i = 1; i < next; ++i) {
        DocHistoryEvent e{};
        if (SUCCEEDED(vyxdochistory_readEventByNumber(&e, i, file.c_str())) && e.lCmdId == 225)
            out.push_back(e);
    }
    return out;
}

// With history asked for, a task leaves its event, under the service's
// login, in the history of a document whose class logs activity.
TEST_F(AutomationLibrary, ATaskLeavesItsEventInTheDocumentHistory)
{
    constexpr const char* kClass = "Document";
    Record cls(vyxDmObjTypeClassCfg, kClass);
    ASSERT_EQ(pcsrv::cfgCmd(cls.obj(), pcsrv::kCmdRead, lib_), S_OK);
    cls.as<ClassCfg>()->dwLifeCycle |= 1u << 1;   // log the activity on its documents
    ASSERT_EQ(pcsrv::cfgCmd(cls.obj(), pcsrv::kCmdModify, lib_), S_OK);
    Record lcfg(vyxDmObjTypeLibCfg, "Library Configuration");
    pcsrv::cfgCmd(lcfg.obj(), pcsrv::kCmdRead, lib_);
    const std::string classProperty = lcfg.as<LibCfg>()->properties.achClass;
    const DocId secured = addDocument("his4x doc");
    {
        // The document's class property, which the service classifies it by.
        cdtwstest::Command set(30);
        vyxutil_utlSafeStrcpy(set.text(3828), 256, kClass);
        vyxutil_utlSafeStrcpy(set.text(3828 + 256), 260, classProperty.c_str());
        utlVyxList ids{};
        vyxdmobj_DocIdListAddObject(&ids, &secured);
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(&ids, set.cmd(), nullptr, 0, {}, lib_), S_OK);
        vyxdmobj_DocIdListFree(&ids);
    }
    std::vector<std::string> values;
    pcsrv::readProperties(lib_, secured, {classProperty}, &values);
    defineJob("his4x job", "his4x%", 4, "", [](XActionCfg* a) {
        StepEntry& e = a->action.steps[0];
        vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, kAdmin);
        vyxutil_utlSafeStrcpy(e.achText, sizeof e.achText, "ClientUserRead");
        e.dwFlags = kAccessEntryKindUser | (1u << 6);
    });
    queueJob("his4x job", false, true);
    qantest::Child service({QAN_PCSRV}, environment());
    ASSERT_TRUE(eventually([&] { return allProcessRequests().empty(); }, 30s)) << serviceLog();
    EXPECT_EQ(service.end(SIGTERM), 0);
    const auto events = taskEvents(lib_, secured, kClass);
    ASSERT_EQ(events.size(), 1u) << classProperty << "=" << (values.empty() ? "" : values[0]) << serviceLog();
    // A job's request keeps no requester: the event names the login that
    // carried the task out, the service's.
    EXPECT_STREQ(events[0].achUser, kAdmin);
    const DocHistoryJobTask& task = events[0].fields.job;
    EXPECT_STREQ(task.achJobName, "his4x job");
    EXPECT_STREQ(task.achTaskType, pcsrv::kindName(vyxDmObjTypeXActionCfg).c_str());
    EXPECT_STREQ(task.achTaskName, "his4x job action");
    EXPECT_EQ(task.lTaskStatus, 0);
}

// Six sessions share three jobs of three documents each, two tasks a
// document: two independent jobs, whose documents' last tasks each take the
// job's request, and a collective one, whose documents take it at every step
// and whose last document of a step takes all its siblings. Sessions pass by
// what another holds; each document still has each task once, every job
// ends, and each independent document's request goes once (the log tells of
// those; a collective step's siblings go with its last document).
TEST_F(AutomationLibrary, SixSessionsOnThreeJobsDoEachTaskOfEachDocumentOnce)
{
    std::set<std::string> items, independent;
    for (const char* job : {"Busy first", "Busy second", "Busy group"}) {
        const std::string tag = std::string(job).substr(5);
        for (const char* part : {" cap", " rod", " pin"}) {
            const std::string item = addDocument("busy" + tag + part).id.holdfast.achItemId;
            items.insert(item);
            if (tag != "group")
                independent.insert(item);
        }
        defineJob(job, "busy" + tag + " %", 5, "unused");
        defineNoticeSet(tag + " set", {tag + " one", tag + " two"});
        const bool collective = tag == "group";
        changeJob(job, tag + " set", collective, false);
        queueJob(job, collective);
    }
    servedlibrary::setSessions(6);
    qantest::Child service({QAN_PCSRV}, environment());
    const bool done = eventually([&] { return processRequests() == 0; }, 120s);
    servedlibrary::setSessions(2);
    ASSERT_TRUE(done) << serviceLog();
    EXPECT_EQ(service.end(SIGTERM), 0);
    const auto notices = notificationRequests();
    for (const auto& item : items)
        EXPECT_EQ(notices.count(item) ? notices.at(item) : 0, 2) << item;
    const std::string log = serviceLog();
    const auto deleted = deletedRequests(log, independent);
    for (const auto& item : independent)
        EXPECT_EQ(deleted.at(item), 1) << item << "\n" << log;
}

// A job request listed while it was ready, and expanded into its document
// requests by another session before this one's turn: this session takes
// its lock, finds it waiting for its documents, and leaves it as it is,
// where running its first phase again would select the documents a second
// time and end the job before them.
TEST_F(AutomationLibrary, AJobExpandedSinceItWasListedIsNotRunAgain)
{
    defineJob("Listed job", "listed%", 5, "Released");
    Request job(vyxLibTypeHoldfastMgr);
    job.setPriority(5);
    job.setWord(pr::kFlags, static_cast<LONG>(job.flags() | pr::kLogActivity));
    job.setWord(pr::kObjType, vyxDmObjTypeJobCfg);
    job.setText(pr::kObjName, pr::kNameSize, "Listed job");
    job.setWord(pr::kStatus, pcsrv::kStatusWorking);   // as its expansion leaves it
    job.setWord(pr::kNumChildren, 2);
    ASSERT_EQ(pcsrv::cfgCmd(job.obj(), pcsrv::kCmdAdd, lib_), S_OK);
    const auto all = allProcessRequests();
    const auto stored = std::find_if(all.begin(), all.end(), [](const Request& r) { return r.objName() == "Listed job"; });
    ASSERT_NE(stored, all.end());
    // Its entry as the list held it, worked by a session of this process.
    std::vector<BYTE> entry(pr::kEntrySize);
    pcsrv::put<LONG>(entry.data(), pr::kEntryObjType, vyxDmObjTypeJobCfg);
    pcsrv::setTextAt(entry.data(), pr::kEntryObjName, pr::kNameSize, "Listed job");
    pcsrv::setTextAt(entry.data(), pr::kEntryKey, 11, stored->key());
    pcsrv::put<DWORD>(entry.data(), pr::kEntryFlags, stored->flags());
    ServiceThread session{};
    vyxdmobj_ClientLibCopy(&session.library, lib_);
    vyxutil_utlSafeStrcpy(session.processorName, sizeof session.processorName, "autobox_1");
    // Outside a running service the stop check answers "stop"; a session
    // already stopping finishes the request it has, and so does this one.
    session.bStoppingProcess = 1;
    pcsrv::Turn turn;
    pcsrv::workOnJob(entry.data(), &session, &turn);
    vyxdmobj_ClientLibFree(&session.library);
    EXPECT_FALSE(turn.stepped);
    Request after(*stored);
    ASSERT_EQ(pcsrv::readRequest(&after, lib_), S_OK);
    EXPECT_EQ(after.status(), pcsrv::kStatusWorking);
    EXPECT_EQ(after.taskType(), pcsrv::kTaskNone) << "its first phase ran again";
    EXPECT_EQ(after.text(pr::kLockId, pr::kShortSize), "") << "its lock was let go";
    EXPECT_EQ(pcsrv::cfgCmd(after.obj(), pcsrv::kCmdDelete, lib_), S_OK);
}

// A session's lock of a request stamps its lease (the lock's own write
// does, where the library stores it with the lock), so that another
// machine's session does not take the request for one a dead holder left.
TEST_F(AutomationLibrary, ASessionsLockStampsTheLeaseOfTheRequest)
{
    Request job(vyxLibTypeHoldfastMgr);
    job.setPriority(5);
    job.setWord(pr::kObjType, vyxDmObjTypeJobCfg);
    job.setText(pr::kObjName, pr::kNameSize, "Leased job");
    job.setWord(pr::kStatus, pcsrv::kStatusReady);
    job.setWord(pr::kProcessAfter, 100);
    ASSERT_EQ(pcsrv::cfgCmd(job.obj(), pcsrv::kCmdAdd, lib_), S_OK);
    const auto all = allProcessRequests();
    const auto added = std::find_if(all.begin(), all.end(), [](const Request& r) { return r.objName() == "Leased job"; });
    ASSERT_NE(added, all.end());
    ServiceThread session{};
    vyxdmobj_ClientLibCopy(&session.library, lib_);
    vyxutil_utlSafeStrcpy(session.processorName, sizeof session.processorName, "autobox_1");
    const LONG before = static_cast<LONG>(std::time(nullptr));
    Request key(*added);
    EXPECT_EQ(pcsrv::lockRequest(&session, &key, 1), S_OK);
    Request stored(*added);
    ASSERT_EQ(pcsrv::readRequest(&stored, lib_), S_OK);
    EXPECT_EQ(stored.text(pr::kLockId, pr::kShortSize), "autobox_1");
    EXPECT_GE(stored.word(pr::kProcessAfter), before);
    EXPECT_EQ(pcsrv::unlockRequest(&session, &key, 1), S_OK);
    vyxdmobj_ClientLibFree(&session.library);
    EXPECT_EQ(pcsrv::cfgCmd(stored.obj(), pcsrv::kCmdDelete, lib_), S_OK);
}

// A document request whose job request is gone can never take its last
// step: the first pass to try marks it errored, with the failed read of its
// job as its reason, and no pass takes it up again. One whose job another
// processor holds waits for it, ready, as before.
TEST_F(AutomationLibrary, ADocumentRequestWhoseJobIsGoneFailsOnceWithItsReason)
{
    auto storedKey = [&](const std::string& name) {
        for (const Request& r : allProcessRequests())
            if (r.objName() == name)
                return r.key();
        ADD_FAILURE() << name << " is not stored";
        return std::string();
    };
    auto addJob = [&](const std::string& name) {
        Request job(vyxLibTypeHoldfastMgr);
        job.setPriority(5);
        job.setWord(pr::kObjType, vyxDmObjTypeJobCfg);
        job.setText(pr::kObjName, pr::kNameSize, name);
        job.setWord(pr::kStatus, pcsrv::kStatusWorking);
        job.setWord(pr::kNumChildren, 1);
        EXPECT_EQ(pcsrv::cfgCmd(job.obj(), pcsrv::kCmdAdd, lib_), S_OK) << name;
        job.setKey(storedKey(name));
        return job;
    };
    // Names of this run's own, for the log that runs before it wrote to.
    static int runs = 0;
    const std::string ended = "Ended job " + std::to_string(++runs);
    Request gone = addJob(ended);
    ASSERT_EQ(pcsrv::cfgCmd(gone.obj(), pcsrv::kCmdDelete, lib_), S_OK);
    // Held by a session of another machine, whose lease is fresh.
    Request held = addJob("Held job");
    held.setText(pr::kLockId, pr::kShortSize, "otherbox_1");
    ASSERT_EQ(pcsrv::cfgCmd(held.obj(), pcsrv::kCmdLock, lib_), S_OK);
    held.setWord(pr::kProcessAfter, static_cast<LONG>(std::time(nullptr)) + 3600);
    ASSERT_EQ(pcsrv::cfgCmd(held.obj(), pcsrv::kCmdCopyField, lib_), S_OK);

    const struct Case {
        const char* document;
        const Request* job;
        bool errored;
    } cases[] = {{"orphan doc", &gone, true}, {"waiting doc", &held, false}};
    std::vector<Request> docs;
    for (const Case& c : cases) {
        // Its last task due, as its job left it.
        Request doc(vyxLibTypeHoldfastMgr);
        doc.setPriority(5);
        doc.setWord(pr::kFlags, static_cast<LONG>(doc.flags() | pr::kLogActivity));
        doc.setWord(pr::kObjType, pcsrv::kObjTypeDocument);
        doc.setText(pr::kObjName, pr::kNameSize, c.document);
        doc.setWord(pr::kStatus, pcsrv::kStatusReady);
        doc.setWord(pr::kTaskType, pcsrv::kTaskAction);
        doc.setText(pr::kTaskName, pr::kShortSize, "Some action");
        doc.setWord(pr::kParentType, vyxDmObjTypeJobCfg);
        doc.setText(pr::kParentName, pr::kNameSize, c.job->objName());
        doc.setText(pr::kParentKey, pr::kShortSize, c.job->key());
        ASSERT_EQ(pcsrv::cfgCmd(doc.obj(), pcsrv::kCmdAdd, lib_), S_OK) << c.document;
        doc.setKey(storedKey(c.document));
        docs.push_back(doc);
    }
    auto stored = [&](std::size_t i) {
        Request r(docs[i]);
        EXPECT_EQ(pcsrv::readRequest(&r, lib_), S_OK) << cases[i].document;
        return r;
    };
    {
        qantest::Child service({QAN_PCSRV}, environment());
        ASSERT_TRUE(eventually([&] { return stored(0).status() == pcsrv::kStatusErrored; }, 60s)) << serviceLog();
        // Passes go on (a cycle a second), the waiting document's among them.
        std::this_thread::sleep_for(3s);
        EXPECT_EQ(service.end(SIGTERM), 0);
    }
    const std::string log = serviceLog();
    // Each read of the job is told ("Reading the parent request (its kind,
    // name, key)"), before its failure is.
    std::istringstream lines(log);
    std::size_t orphanReads = 0;
    for (std::string line; std::getline(lines, line);)
        orphanReads += line.find(" " + ended + ", ") != std::string::npos;
    EXPECT_EQ(orphanReads, 1u) << "the orphan's job was looked for again\n" << log;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const Request after = stored(i);
        const std::string reason = after.text(pr::kErrorMsg, pr::kErrorSize);
        EXPECT_EQ(after.status(), cases[i].errored ? pcsrv::kStatusErrored : pcsrv::kStatusReady) << cases[i].document;
        if (cases[i].errored)
            EXPECT_NE(reason.find(ended + " ("), std::string::npos) << reason;
        else
            EXPECT_EQ(reason, "") << cases[i].document;
        EXPECT_EQ(after.text(pr::kLockId, pr::kShortSize), "") << cases[i].document << ": its lock was not let go";
        EXPECT_EQ(pcsrv::cfgCmd(docs[i].obj(), pcsrv::kCmdDelete, lib_), S_OK);
    }
    EXPECT_EQ(pcsrv::cfgCmd(held.obj(), pcsrv::kCmdUnlock, lib_), S_OK);
    EXPECT_EQ(pcsrv::cfgCmd(held.obj(), pcsrv::kCmdDelete, lib_), S_OK);
}

} // namespace
