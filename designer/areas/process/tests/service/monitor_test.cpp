// designer/areas/process/tests/service/monitor_test.cpp — the monitors'
// operations as two users of the library "Default" that a real qanserver
// serves work them: each lists only the requests of the jobs given to him,
// in every view of the process monitor and in the alarm monitor; the last
// approval needed moves a request on to its next step; and the server
// refuses a user every change of a request of a job that is not his,
// whatever path the client takes, and every new request for such a job.

#include "designer/areas/process/alarmmonops.h"
#include "designer/areas/process/editorbase.h"
#include "designer/areas/process/requestops.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/processrecords.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "server/repository/holdfast/holdfast.h"
#include "services/automation/tests/servedlibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace monitorscenario {
namespace {

using namespace cfgpc;
namespace pq = processrec::process;
namespace aq = processrec::approval;
namespace qe = processrec::entry;

// Used twice: to start the server and to connect to its repository as the administrator who adds
// the users.
constexpr const char* kPassword = "process-monitor-secret";
// Command codes passed to the server with a record. The refusal test sends them directly, without
// the monitor operations.
constexpr LONG kRead = 1, kAdd = 3, kWrite = 5, kDelete = 9;
// The parent kind of a request that belongs to a document and not to a job.
constexpr LONG kDocument = 5;

struct User {
    const char* name;
    const char* password;
    // The order counts: the listing test compares this vector with usersJobs element by element.
    std::vector<std::string> jobs;   // given to him by a link from the job
};
// "Review" is kept for the approval test, which moves its request on, while "Mine" serves the
// listing and refusal tests.
const User kAlice{"alice", "alice-secret-1", {"Mine", "Review"}};
const User kBert{"bert", "bert-secret-1", {"Theirs"}};

void put(char* o, std::size_t at, LONG v) { std::memcpy(o + at, &v, 4); }

// A queue entry of a request's key, as a search gives it.
std::vector<BYTE> entryOf(LONG parentKind, const std::string& parentName, const std::string& id)
{
    // The buffer starts zeroed and only kind, name and id are filled, which is the key the
    // operations look a request up by. The same layout serves process and approval requests.
    std::vector<BYTE> e(qe::kProcessSize);
    std::memcpy(e.data() + qe::kObjType, &parentKind, 4);
    putField(reinterpret_cast<char*>(e.data()) + qe::kObjName, 257, parentName);
    putField(reinterpret_cast<char*>(e.data()) + qe::kKey, 11, id);
    return e;
}

// Server, administrator login and both user logins are shared by all tests, and requests stay in
// the queue between them. A test must therefore look for the ids it made and not for totals.
class MonitorScenario : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        servedlibrary::start(&server_, &admin_, kPassword, 1);
        {
            // The users are added straight in the repository, over a connection that lasts only
            // for this block. They must exist before a job is linked to them and before loginAs
            // runs.
            hf::Connection repository;
            repository.connect(servedlibrary::kRepository, servedlibrary::kAdmin, kPassword);
            for (const User* u : {&kAlice, &kBert})
                repository.users().addUser({u->name, u->name, "", "", "ClientUserEdit"}, u->password);
        }

        for (const User* u : {&kAlice, &kBert}) {
            // Made anew for each user, so that bert's list does not also hold alice's jobs.
            utlVyxList given{};
            for (const std::string& job : u->jobs) {
                RecordBuffer r(vyxLibTypeHoldfastMgr, vyxDmObjTypeJobCfg);
                putField(r.obj()->hdr.achName, job);
                r.as<JobCfg>()->alValues[0] = 1;   // no alarm request of its own
                // A failed ASSERT leaves the set-up early with alice_ and bert_ still null, which
                // is why the tear-down checks them.
                ASSERT_EQ(servedlibrary::cfgCommand(r.obj(), kAdd, admin_), S_OK) << job;
                // The link runs from the job in node 0 to the user in node 1; this is what makes
                // the job his.
                CfgLink link{};
                link.hdr.objType = vyxDmObjTypeCfgLink;
                link.lNodeCount = 2;
                link.aNodes[0].objType = vyxDmObjTypeJobCfg;
                putField(link.aNodes[0].achName, job);
                link.aNodes[1].objType = vyxDmObjTypeUserCfg;
                putField(link.aNodes[1].achName, u->name);
                ASSERT_EQ(vyxcfgutil_cfgobjProcessCfgLinkCmd(&link, nullptr, admin_, {}, kCfgLinkAdd), S_OK) << job;
                // Collects the same job for the cached list written after the loop, so links and
                // cache agree.
                PartialObject entry{};
                entry.hdr.objType = vyxDmObjTypeJobCfg;
                entry.hdr.libType = vyxLibTypeHoldfastMgr;
                putField(entry.hdr.achName, job);
                vyxdmobj_PartialObjectListAddObject(&given, &entry);
            }
            // The user's jobs in the cache, as the cache build lists them
            // from the links.
            CfgLink jobs{};
            jobs.hdr.objType = vyxDmObjTypeCfgLink;
            jobs.lNodeCount = 1;
            jobs.aNodes[0].objType = vyxDmObjTypeJobCfg;
            static constexpr ClientCheck kEveryRead{0, 1, 0};
            // Written under the user's name by the administrator's session, before that user logs
            // in.
            ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &given, admin_->session.hdr.achName,
                                                       reinterpret_cast<const DmObj*>(&jobs), vyxDmObjTypeUserCfg,
                                                       u->name, &kEveryRead, 0),
                      S_OK);
            vyxdmobj_PartialObjectListFree(&given);
        }
        // Comes last, when users, links and cached lists are all in place.
        alice_ = loginAs(kAlice);
        bert_ = loginAs(kBert);
    }
    static void TearDownTestSuite()
    {
        // The users log out while the server still runs. The record's contents are freed before
        // the record itself, which loginAs made with new.
        for (ClientLib** lib : {&alice_, &bert_})
            if (*lib) {
                vyxlibmg_libraryLogout(*lib);
                vyxdmobj_ClientLibFree(*lib);
                delete *lib;
                *lib = nullptr;
            }
        servedlibrary::stop(server_, admin_);
        admin_ = nullptr;
        server_ = nullptr;
    }
    // The library's record, logged in as the user.
    static ClientLib* loginAs(const User& user)
    {
        // The caller owns the record; TearDownTestSuite frees it.
        auto* lib = new ClientLib();
        // Both halves name the same repository, machine and server. The address is copied from the
        // administrator's login, so admin_ must be set first. User and password go into the login
        // half only.
        for (LibSession* s : {&lib->login, &lib->session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession,
                                      nullptr);
            putField(s->hdr.achName, servedlibrary::kRepository);
            putField(s->achVyxLibraryMachine, plat::computerName());
            putField(s->holdfast.achLibrarySystem, servedlibrary::kRepository);
            putField(s->achSOAPServerURL, admin_->login.achSOAPServerURL);
        }
        vyxdmobj_SessionSetUserGroupPassword(&lib->login, user.name, nullptr, user.password, 0);
        lib->dwFlags = kClientLibSaveLogin;
        // A failed login is recorded but the record is still returned, so the tear-down can free
        // it.
        EXPECT_EQ(vyxlibmg_libraryLogin(lib, 0, {}), S_OK) << user.name;
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib, 0, {}), S_OK) << user.name;
        return lib;
    }

    // A configuration command on a request of the key (parent kind, name, id).
    static HRESULT command(LONG code, RecordBuffer& r, ClientLib* lib)
    {
        return servedlibrary::cfgCommand(r.obj(), code, lib);
    }
    static void keyed(RecordBuffer& r, LONG kind, LONG parentKind, const std::string& name, const std::string& id)
    {
        // The key is built with the administrator's login even when the request will be sent as
        // bert, so a refusal comes from the command under test and not from preparing it. Any kind
        // other than a process request is treated as an approval request.
        const CVyxProcessRequestOps ops;
        if (kind == vyxDmObjTypeProcessRequest)
            ops.processRequestFromEntry(r.obj(), entryOf(parentKind, name, id).data(), admin_);
        else
            ops.approvalRequestFromEntry(r.obj(), entryOf(parentKind, name, id).data(), admin_);
    }
    // A request added by the administrator, as the automation service adds
    // them, with its fields set by fill; its id.
    static std::string add(LONG kind, LONG parentKind, const std::string& name, LONG refKind = 0,
                           const std::string& refName = {}, const std::string& refId = {},
                           const std::function<void(char*)>& fill = {})
    {
        // The two kinds keep the same fields at different offsets, so each write below picks its
        // offset by kind.
        const bool process = kind == vyxDmObjTypeProcessRequest;
        RecordBuffer r(vyxLibTypeHoldfastMgr, kind);
        char* o = reinterpret_cast<char*>(r.obj());
        put(o, process ? pq::kObjType : aq::kObjType, parentKind);
        putField(o + (process ? pq::kObjName : aq::kObjName), 257, name);
        put(o, process ? pq::kParentType : aq::kParentType, refKind);
        putField(o + (process ? pq::kParentName : aq::kParentName), 257, refName);
        putField(o + (process ? pq::kParentKey : aq::kParentKey), 65, refId);
        if (process)
            put(o, pq::kFlags, 5);
        // Runs after the defaults, so fill can replace them: onApproval swaps the plain flags 5
        // for 5 with the collective bit.
        if (fill)
            fill(o);
        EXPECT_EQ(command(kAdd, r, admin_), S_OK) << name;
        // The id is read from the record after the add, since the caller does not choose it.
        return fieldText(r.obj()->hdr.achShortId);
    }
    // The stored request's bytes; empty when it is gone.
    static std::vector<char> stored(LONG kind, LONG parentKind, const std::string& name, const std::string& id)
    {
        // Read as the administrator, so what a user may do has no bearing on the answer. Any
        // failed read counts as gone. The length is that of the whole record, 2680 bytes for a
        // process request and 2092 for an approval request, so two results can be compared byte
        // for byte.
        RecordBuffer r(vyxLibTypeHoldfastMgr, kind);
        keyed(r, kind, parentKind, name, id);
        if (FAILED(command(kRead, r, admin_)))
            return {};
        const char* o = reinterpret_cast<const char*>(r.obj());
        return std::vector<char>(o, o + (kind == vyxDmObjTypeProcessRequest ? 2680 : 2092));
    }
    // An alarm request of the job, as the library makes one for it; its row.
    static AlarmQueueRow alarmOf(const std::string& job)
    {
        // Written by offset; the refusal test uses 634, 708 and 712 for the same name, parent kind
        // and job.
        RecordBuffer alarm(vyxLibTypeHoldfastMgr, vyxDmObjTypeAlarmRequest);
        char* o = reinterpret_cast<char*>(alarm.obj());
        putField(o + 634, 65, "Hourly");
        put(o, 500, 5);
        put(o, 700, 1);
        put(o, 704, 225);
        put(o, 708, vyxDmObjTypeJobCfg);
        putField(o + 712, 65, job);
        EXPECT_EQ(command(kAdd, alarm, admin_), S_OK) << job;
        // The row is put together from the values just written and not read back, so a change to
        // one must be made to the other.
        return {"Hourly", fieldText(alarm.obj()->hdr.achShortId), 1, vyxDmObjTypeJobCfg, job, 0, 0, 5};
    }
    static LONG wordOf(const std::vector<char>& record, std::size_t at)
    {
        // A missing record gives -1, which keeps it apart from a stored 0 when a test expects a
        // field to be untouched.
        return record.empty() ? -1 : wordAt<LONG>(record.data(), at);
    }

    // A request of the job on its approval step (two approvals needed of
    // its two documents' requests), as the automation service leaves it.
    struct OnApproval {
        // Entries in the form the monitor operations take: the job's request, its collective
        // approval, and one approval and one child per document. approvals, children and docs
        // share one order, so index 0 is the same document in all three.
        std::vector<BYTE> current, collective;
        std::vector<std::vector<BYTE>> approvals, children;
        std::string top, collectiveId;
        std::vector<std::string> docs;
    };
    static OnApproval onApproval(const std::string& job)
    {
        // Parents are added first because their ids go into the records below: the documents'
        // requests name the job's request, and their approvals name the collective one.
        OnApproval a;
        a.top = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, job, 0, {}, {}, [](char* o) {
            put(o, pq::kFlags, 5 | static_cast<LONG>(pq::kCollective));
            put(o, pq::kStatus, 3);
            put(o, pq::kTaskType, vyxDmObjTypeApprovalRequest);
            // The steps still to come, as kind, \x05, name, with \x04 between steps. The literal
            // is split where the next character is a hex digit: the 4 of "49" and the A of
            // "Archive" would otherwise be read as part of the escape. The P of "Publish" is no
            // hex digit, so it needs no split.
            putField(o + pq::kToDo, pq::kNameSize, "48\x05Publish\x04" "49\x05" "Archive");
            put(o, pq::kNumChildren, 2);
        });
        a.collectiveId = add(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, job,
                             vyxDmObjTypeProcessRequest, job, a.top, [](char* o) {
                                 put(o, aq::kFlags, 5 | static_cast<LONG>(pq::kCollective) | (1 << 7));
                                 // Two needed with two documents, so one approval is not enough
                                 // and both together are.
                                 put(o, aq::kNeeded, 2);
                             });
        // The documents are named after the job, for example "Review-1" and "Review-2". Tests
        // rebuild these names, so the suffixes must stay in step with them.
        for (const char* doc : {"-1", "-2"}) {
            const std::string d = job + doc;
            a.docs.push_back(add(vyxDmObjTypeProcessRequest, kDocument, d, vyxDmObjTypeJobCfg, job, a.top,
                                 [](char* o) {
                                     put(o, pq::kStatus, 3);
                                     put(o, pq::kTaskType, vyxDmObjTypeApprovalRequest);
                                 }));
            a.children.push_back(entryOf(kDocument, d, a.docs.back()));
            // The approval refers to the collective request, not to the job's request, so it leads
            // to the job by way of its parent.
            a.approvals.push_back(entryOf(kDocument, d,
                                          add(vyxDmObjTypeApprovalRequest, kDocument, d, vyxDmObjTypeApprovalRequest,
                                              job, a.collectiveId)));
        }
        a.current = entryOf(vyxDmObjTypeJobCfg, job, a.top);
        a.collective = entryOf(vyxDmObjTypeApprovalRequest, job, a.collectiveId);
        return a;
    }

    static qantest::Child* server_;
    static ClientLib* admin_;
    static ClientLib* alice_;
    static ClientLib* bert_;
};

qantest::Child* MonitorScenario::server_ = nullptr;
ClientLib* MonitorScenario::admin_ = nullptr;
ClientLib* MonitorScenario::alice_ = nullptr;
ClientLib* MonitorScenario::bert_ = nullptr;

TEST_F(MonitorScenario, EachUserListsOnlyTheRequestsOfHisJobsInEveryView)
{
    // ASSERT, because every list checked below is filtered by these jobs.
    ASSERT_EQ(usersJobs(alice_), kAlice.jobs);
    ASSERT_EQ(usersJobs(bert_), kBert.jobs);
    struct Request {
        const char* job;
        // The fourth request has status 3 but no step kind. It shows that the "not on a step" view
        // goes by the step kind: only the second request, with 47, is left out of it.
        LONG priority, status, stepKind;
    } const requests[] = {{"Mine", 6, 1, 0}, {"Mine", 4, 3, 47}, {"Theirs", 6, 1, 0}, {"Theirs", 5, 3, 0}};
    std::map<std::string, int> places;
    for (const Request& r : requests) {
        const std::string id = add(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, r.job, 0, {}, {}, [&](char* o) {
            put(o, pq::kFlags, r.priority);
            put(o, pq::kStatus, r.status);
            put(o, pq::kTaskType, r.stepKind);
        });
        // The right side of an assignment is evaluated first since C++17, so size() is taken
        // before the new key is inserted and the places run 0, 1, 2, 3 as in the table above.
        places[id] = static_cast<int>(places.size());
    }
    // Each view's search and the rows each user keeps of it (places above;
    // requests other tests made are not counted).
    struct Case {
        // The expected rows are places in requests: "in work" with value 3 finds places 1 and 3,
        // of which alice keeps 1 and bert 3.
        const char* what;
        LONG view, value;
        const char* job;
        std::vector<int> alice, bert;
    } const cases[] = {
        {"all", kViewAll, 0, "", {0, 1}, {2, 3}},
        {"in work", kViewByStatus, 3, "", {1}, {3}},
        {"highest priority", kViewByPriority, 6, "", {0}, {2}},
        {"one job", kViewByJob, 0, "Mine", {0, 1}, {}},
        {"not on a step", kViewNoStep, 0, "", {0}, {2, 3}},
    };
    const CVyxProcessRequestOps ops;
    for (const Case& c : cases)
        for (auto [lib, expected] : {std::pair{alice_, &c.alice}, {bert_, &c.bert}}) {
            std::vector<std::vector<BYTE>> entries;
            // The view is searched first and the rows of other users' jobs are dropped afterwards
            // by keepUsersJobs. For "one job" with "Mine", bert's list must end up empty although
            // the search itself succeeds.
            EXPECT_EQ(ops.searchMonitorView(&entries, c.view, c.value, c.job, 100, lib), S_OK) << c.what;
            keepUsersJobs(&entries, usersJobs(lib));
            std::vector<int> listed;
            // Ids that are not in places belong to other tests and are skipped.
            for (const auto& e : entries)
                if (auto at = places.find(textAt(e.data(), qe::kKey, 11)); at != places.end())
                    listed.push_back(at->second);
            // The search order is not under test, so both sides are compared in ascending order.
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(listed, *expected) << c.what << " for " << (lib == alice_ ? "alice" : "bert");
        }

    // The alarm monitor keeps the alarm requests of the user's jobs alike.
    const std::string mine = alarmOf("Mine").id, theirs = alarmOf("Theirs").id;
    // The same two alarms with the roles swapped: what one user must see, the other must not.
    for (auto [lib, own, other] : {std::tuple{alice_, mine, theirs}, {bert_, theirs, mine}}) {
        std::vector<AlarmQueueRow> rows;
        // Here the jobs are passed into the call, so the rows come back already filtered.
        EXPECT_EQ(alarmMonitorRows(&rows, kAlarmViewAll, 0, "", 100, usersJobs(lib), lib), S_OK);
        auto has = [&](const std::string& id) {
            return std::any_of(rows.begin(), rows.end(), [&](const AlarmQueueRow& r) { return r.id == id; });
        };
        EXPECT_TRUE(has(own));
        EXPECT_FALSE(has(other));
    }
}

TEST_F(MonitorScenario, TheLastApprovalNeededMovesTheRequestOnToItsNextStep)
{
    const CVyxProcessRequestOps ops;
    OnApproval a = onApproval("Review");
    // Collects the names the operation asks about. It must stay empty here, as alice meets no
    // refusal.
    std::vector<std::string> asked;
    auto goOn = [&](const std::string& name, bool) {
        asked.push_back(name);
        return true;
    };
    bool released = false;
    // One approval decided, which makes one of the two needed: the count is stored, but the
    // request stays on its step.
    EXPECT_EQ(ops.decideApprovals(a.current.data(), a.collective.data(), {a.approvals[0]}, 1, goOn, &released, alice_),
              1);
    EXPECT_FALSE(released);
    EXPECT_EQ(wordOf(stored(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Review", a.collectiveId),
                     aq::kApproved),
              1);
    // The second approval brings the count to two of two, and this same call must also release the
    // request.
    EXPECT_EQ(ops.decideApprovals(a.current.data(), a.collective.data(), {a.approvals[1]}, 1, goOn, &released, alice_),
              1);
    EXPECT_TRUE(released);
    EXPECT_TRUE(asked.empty());
    const auto request = stored(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Review", a.top);
    // The checks below read from the record's bytes, so an empty one must end the test here.
    ASSERT_FALSE(request.empty());
    // The first step has moved out of the to-do list into the current task: kind 48 and name
    // "Publish", leaving only the step of kind 49.
    EXPECT_EQ(wordOf(request, pq::kTaskType), 48);
    EXPECT_EQ(textAt(request.data(), pq::kTaskName, pq::kShortSize), "Publish");
    EXPECT_EQ(textAt(request.data(), pq::kToDo, pq::kNameSize), "49\x05" "Archive");
    EXPECT_EQ(textAt(request.data(), pq::kLockId, pq::kShortSize), "") << "the lock given back";
    // The collective approval has done its work and must be gone once the request moves on.
    EXPECT_TRUE(stored(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Review", a.collectiveId).empty());
    // The document names count from 1 while the index counts from 0.
    for (std::size_t i = 0; i < a.docs.size(); ++i) {
        const auto doc = stored(vyxDmObjTypeProcessRequest, kDocument, "Review-" + std::to_string(i + 1), a.docs[i]);
        EXPECT_EQ(wordOf(doc, pq::kStatus), 1) << "the document's request waits again";
        EXPECT_EQ(wordOf(doc, pq::kTaskType), 0);
        EXPECT_EQ(textAt(doc.data(), pq::kLockId, pq::kShortSize), "");
    }
}

TEST_F(MonitorScenario, TheServerRefusesAUserEveryChangeOfAnotherUsersRequest)
{
    using Change = CVyxProcessRequestOps::RequestChange;
    using Release = CVyxProcessRequestOps::ReleaseResult;
    const CVyxProcessRequestOps ops;
    OnApproval a = onApproval("Mine");
    const AlarmQueueRow alarmRow = alarmOf("Mine");
    // Taken after all set-up and before bert's first attempt, to be compared whole at the end.
    const std::vector<char> before = stored(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", a.top);

    // Every operation of the monitors, as bert: each reports the refusal
    // where its lock would have failed.
    std::vector<std::string> asked;
    // Returning true lets the operation carry on past a refusal, so one call can gather several
    // names.
    auto goOn = [&](const std::string& name, bool) {
        asked.push_back(name);
        return true;
    };
    for (auto [change, value] : {std::pair{Change::Priority, 4}, {Change::SuspendOrResume, 0}, {Change::Delete, 0}})
        EXPECT_TRUE(FAILED(ops.changeProcessRequest(a.current.data(), change, value, bert_)));
    EXPECT_TRUE(FAILED(ops.changeProcessRequest(a.children[0].data(), Change::Retry, 0, bert_)));
    // Starts true so that the check below proves the call itself cleared it; gone further down is
    // set up the same way.
    bool released = true;
    // The result counts the approvals decided, so 0 means that neither was accepted.
    EXPECT_EQ(ops.decideApprovals(a.current.data(), a.collective.data(), a.approvals, 1, goOn, &released, bert_), 0);
    EXPECT_FALSE(released);
    EXPECT_EQ(ops.releaseFromApproval(a.current.data(), a.collective.data(), false, false, bert_),
              Release::RequestLocked);
    bool gone = true;
    EXPECT_EQ(ops.deleteChildRequests(a.current.data(), a.collective.data(), a.children, a.approvals, goOn, &gone,
                                      bert_),
              0);
    EXPECT_FALSE(gone);
    // Gathered over both calls that were given goOn, in the order asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"Mine-1", "Mine-2", "Mine"}));
    for (auto change : {AlarmChange::Priority, AlarmChange::SuspendOrResume, AlarmChange::Reset, AlarmChange::Delete})
        EXPECT_TRUE(FAILED(changeAlarmRequest(alarmRow, change, 4, bert_)));

    // A client that skips the lock and names the request's key gets the
    // same answer from the server.
    struct Direct {
        // The request's key and the command to send for it. The list covers the job's request, a
        // document's request, the collective approval and a single approval.
        LONG kind, parentKind;
        std::string name, id;
        LONG code;
    } const direct[] = {
        {vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", a.top, kWrite},
        {vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", a.top, kDelete},
        {vyxDmObjTypeProcessRequest, kDocument, "Mine-1", a.docs[0], kDelete},
        {vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Mine", a.collectiveId, processrec::code::kCount},
        {vyxDmObjTypeApprovalRequest, kDocument, "Mine-2", textAt(a.approvals[1].data(), qe::kKey, 11),
         processrec::code::kDecide},
    };
    for (const Direct& d : direct) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, d.kind);
        keyed(r, d.kind, d.parentKind, d.name, d.id);
        // The read fills the record with its stored values, so the command after it differs only
        // in what is set here. It also shows that bert can reach the request and is refused the
        // change alone.
        ASSERT_EQ(command(kRead, r, bert_), S_OK) << d.name << ": reading is not a change";
        // Gives the count and decide commands a real change to carry. The approved count of 2 is
        // just what this request needs to be released.
        if (d.kind == vyxDmObjTypeApprovalRequest) {
            put(reinterpret_cast<char*>(r.obj()), aq::kStatus, 1);
            put(reinterpret_cast<char*>(r.obj()), aq::kApproved, 2);
        }
        // The exact code is checked, so a request that was not found or badly formed does not pass
        // for a refusal.
        EXPECT_EQ(command(d.code, r, bert_), E_ACCESSDENIED) << d.name << " " << d.code;
    }
    // Nor may he queue work for alice's job, its documents or its alarm;
    // his own job he may.
    struct New {
        // A request to queue and the answer expected. The job is named directly in the first and
        // fourth rows; in the second and third it is reached through the parent, which for the
        // third is the collective approval.
        LONG kind, parentKind;
        std::string name;
        LONG refKind;
        std::string refName, refId;
        HRESULT result;
    } const queued[] = {
        {vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", 0, "", "", E_ACCESSDENIED},
        {vyxDmObjTypeProcessRequest, kDocument, "Mine-9", vyxDmObjTypeJobCfg, "Mine", a.top, E_ACCESSDENIED},
        {vyxDmObjTypeApprovalRequest, kDocument, "Mine-9", vyxDmObjTypeApprovalRequest, "Mine", a.collectiveId,
         E_ACCESSDENIED},
        {vyxDmObjTypeAlarmRequest, vyxDmObjTypeJobCfg, "Mine", 0, "", "", E_ACCESSDENIED},
        {vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Theirs", 0, "", "", S_OK},
    };
    for (const New& n : queued) {
        RecordBuffer r(vyxLibTypeHoldfastMgr, n.kind);
        char* o = reinterpret_cast<char*>(r.obj());
        // An alarm request has its own layout, with the job at offset 712, and leaves the
        // reference fields of the row unused.
        if (n.kind == vyxDmObjTypeAlarmRequest) {
            putField(o + 634, 65, "Hourly");
            put(o, 708, n.parentKind);
            putField(o + 712, 65, n.name);
        } else {
            const bool process = n.kind == vyxDmObjTypeProcessRequest;
            put(o, process ? pq::kObjType : aq::kObjType, n.parentKind);
            putField(o + (process ? pq::kObjName : aq::kObjName), 257, n.name);
            put(o, process ? pq::kParentType : aq::kParentType, n.refKind);
            putField(o + (process ? pq::kParentName : aq::kParentName), 257, n.refName);
            putField(o + (process ? pq::kParentKey : aq::kParentKey), 65, n.refId);
        }
        EXPECT_EQ(command(kAdd, r, bert_), n.result) << n.kind << " " << n.name;
        // Bert takes his own request out again, using the key the add left in the record. This
        // also shows that delete works for him when the job is his.
        if (n.result == S_OK) {
            EXPECT_EQ(command(kDelete, r, bert_), S_OK) << n.name;
        }
    }

    // Nothing changed; alice, whose job it is, may.
    EXPECT_EQ(stored(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", a.top), before);
    const auto collective = stored(vyxDmObjTypeApprovalRequest, vyxDmObjTypeApprovalRequest, "Mine", a.collectiveId);
    // Still 0, although bert sent a count of 2 with the count command.
    EXPECT_EQ(wordOf(collective, aq::kApproved), 0);
    // Status 0 means undecided. Had an approval been deleted, wordOf would give -1 and the check
    // would fail too.
    for (const auto& e : a.approvals)
        EXPECT_EQ(wordOf(stored(vyxDmObjTypeApprovalRequest, kDocument, textAt(e.data(), qe::kObjName, 257),
                                textAt(e.data(), qe::kKey, 11)),
                         aq::kStatus),
                  0);
    // The same change with the same value that bert was refused, so the login is the only
    // difference.
    EXPECT_EQ(ops.changeProcessRequest(a.current.data(), Change::Priority, 4, alice_), S_OK);
    // The low four bits hold the priority, which goes from 5 to 4. The mask leaves out the other
    // flags, such as the collective bit.
    EXPECT_EQ(wordOf(stored(vyxDmObjTypeProcessRequest, vyxDmObjTypeJobCfg, "Mine", a.top), pq::kFlags) & 0xF, 4);
    EXPECT_EQ(changeAlarmRequest(alarmRow, AlarmChange::Priority, 4, alice_), S_OK);
}

} // namespace
} // namespace monitorscenario
