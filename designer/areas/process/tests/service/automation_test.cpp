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
#include "library/lbcmd/vyxlbcmd.h"
#include "services/automation/tests/servedlibrary.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace cfgpc;
using Driver = plat::DialogDriver;
namespace pq = processrec::process;
namespace rs = processrec::search;

using servedlibrary::eventually;
using servedlibrary::kService;
// Used in this file just to start the server; the tests reach the library through the login that
// start hands back.
constexpr const char* kPassword = "process-editors-secret";
// The command code cfgAdd sends to store a new record in the library.
constexpr LONG kCfgAdd = 3;

// Writes a LONG at a byte offset of the record, for fields reached by offset and not by a struct
// member. The copy needs no alignment, but the caller must keep the offset plus four bytes inside
// the record.
void putWord(DmObj* o, std::size_t at, LONG v) { std::memcpy(reinterpret_cast<BYTE*>(o) + at, &v, sizeof v); }

HRESULT cfgAdd(DmObj* object, ClientLib* lib) { return servedlibrary::cfgCommand(object, kCfgAdd, lib); }

// One server and one login serve the whole suite, so whatever a test adds to the library is still
// there for the next one. The helpers count every request in the queue, whichever test made it.
class EditorsAndService : public ::testing::Test {
protected:
    static void SetUpTestSuite() { servedlibrary::start(&server_, &lib_, kPassword, 1); }
    static void TearDownTestSuite()
    {
        servedlibrary::stop(server_, lib_);
        lib_ = nullptr;
        server_ = nullptr;
    }
    static std::string addDocument(const std::string& title)
    {
        // The item id is the key lifecycleRequests uses, so a test can compare the two directly.
        return servedlibrary::addDocument(lib_, title).id.holdfast.achItemId;
    }

    // Entries of a request search over every request of a queue.
    static std::vector<std::vector<BYTE>> allRequests(LONG selector, LONG kind, LONG cfgType, std::size_t size)
    {
        RecordBuffer search(vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch);
        DmObj* s = search.obj();
        putWord(s, rs::kType, 1);
        putWord(s, rs::kSelector, selector);
        putWord(s, rs::kObjectKind, kind);
        // A count taken from the result is complete only while the queue holds no more than 1000
        // matching entries.
        putWord(s, rs::kMaximum, 1000);
        putWord(s, rs::kCfgType, cfgType);
        putWord(s, rs::kKind, 4);
        utlVyxList found{};
        // EXPECT, since ASSERT cannot be used in a function that returns a value. A failed search
        // thus still marks the test as failed, even if the entries come back empty.
        EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, search.as<VyxSearch>(), {}, lib_), S_OK);
        std::vector<std::vector<BYTE>> entries;
        // The entries are copied out because the list is freed below. The same size steps through
        // the list, bounds the copy and frees it, so it must be the entry size of the kind
        // searched: 484 for process requests, 912 for lifecycle requests.
        for (DWORD i = 0; i < found.dwNumInList; ++i) {
            const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, size));
            entries.emplace_back(e, e + size);
        }
        vyxutil_utlVyxListFree(&found, nullptr, size);
        return entries;
    }
    // Counts requests for jobs and for documents alike, so zero means that no work of either sort
    // is left.
    static std::size_t processRequests() { return allRequests(10, vyxDmObjTypeProcessRequest, 6, 484).size(); }
    // The item ids of the documents with a lifecycle request, with how many each has.
    static std::map<std::string, int> lifecycleRequests()
    {
        // A new key starts at 0 before the increment, so two requests for one document give 2. The
        // test can therefore tell a document handled twice from one handled once.
        std::map<std::string, int> out;
        for (const auto& e : allRequests(13, vyxDmObjTypeWipRequest, 10, 912))
            ++out[reinterpret_cast<const DocId*>(e.data() + 160)->id.holdfast.achItemId];
        return out;
    }
    static std::string serviceLog() { return servedlibrary::serviceLog(); }
    // The job's process request, as its alarm queues it when due.
    static void queueJob(const std::string& job)
    {
        // Low flag bits 5 are the priority and status 1 marks a waiting request. A failed ASSERT
        // here leaves only this function; the test itself runs on.
        RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeProcessRequest);
        putWord(r.obj(), pq::kFlags, static_cast<LONG>(5 | pq::kLogActivity));
        putWord(r.obj(), pq::kObjType, vyxDmObjTypeJobCfg);
        putField(reinterpret_cast<char*>(r.obj()) + pq::kObjName, pq::kNameSize, job);
        putWord(r.obj(), pq::kStatus, 1);
        ASSERT_EQ(cfgAdd(r.obj(), lib_), S_OK);
    }

    // Not static: each test gets a fresh script, so no unused dialog answer reaches the next test.
    qantest::UiScript ui;
    static ClientLib* lib_;
    static qantest::Child* server_;
};

ClientLib* EditorsAndService::lib_ = nullptr;
qantest::Child* EditorsAndService::server_ = nullptr;

TEST_F(EditorsAndService, AJobMadeInTheEditorsRunsOnTheDocumentsItsRuleSelects)
{
    // Two titles begin with "crate" and the third does not, so the rule has something to leave
    // out.
    const std::string lid = addDocument("crate lid");
    const std::string base = addDocument("crate base");
    addDocument("barrel");

    auto run = [&](FamilyEditor editor, UINT dialog, const std::function<void(Driver&)>& body) {
        // The answer is set before the editor opens, because the dialog has to be worked while the
        // editor call is still running. A return of 1 counts as made.
        ui.answerOnce(dialog, body);
        return editor(lib_, "", "", kModeNew, {}) == 1;
    };
    ASSERT_TRUE(run(runRuleEditor, kRuleDialog, [](Driver& d) {
        d.type(kRlName, "Crates");
        // A failure here returns from the lambda only, before OK is pressed.
        ASSERT_TRUE(d.selectText(kRlProperty, "Title")) << ::testing::PrintToString(d.items(kRlProperty));
        d.selectText(kRlOperator, "like");
        // The pattern takes "crate lid" and "crate base" but not "barrel".
        d.type(kRlText, "crate%");
        d.press(plat::IDOK);
    }));
    ASSERT_TRUE(run(runActionEditor, kActionDialog, [](Driver& d) {
        d.type(kXaName, "Release");
        d.selectText(kXaType, "Lifecycle transition");
        d.type(kXaState, "Released");
        d.press(plat::IDOK);
    }));
    // The alarm has to exist so that the job can name it; the test does not wait an hour for it.
    ASSERT_TRUE(run(runAlarmEditor, kAlarmDialog, [](Driver& d) {
        d.type(kAlName, "Every hour");
        d.selectText(kAlType, "Interval");
        d.type(kAlCount, "1");
        d.selectText(kAlUnit, "Hourly");
        d.press(plat::IDOK);
    }));
    // The job comes last, since it picks the rule, action and alarm by the names just saved.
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
    // Started after the job is queued, so the request is already waiting when the service first
    // looks.
    qantest::Child service({QAN_PCSRV}, qantest::environmentWith({{"QAN_COMPUTER_NAME", "autobox"},
                                                                   {"QAN_SERVICE_NAME", kService}}));
    // Polls for up to 60 seconds until the queue is empty.
    ASSERT_TRUE(eventually([&] { return processRequests() == 0; }, 60s)) << serviceLog();
    // The service is ended before the results are read, so it can add nothing more while they are
    // compared.
    EXPECT_EQ(service.end(SIGTERM), 0);
    // The whole map is compared: a request for "barrel", a missing crate or a second request for
    // one crate would each fail it.
    EXPECT_EQ(lifecycleRequests(), (std::map<std::string, int>{{lid, 1}, {base, 1}})) << serviceLog();
}

} // namespace
