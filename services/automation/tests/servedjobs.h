// services/automation/tests/servedjobs.h — the automation service's jobs in
// a library of the tests and the benchmark: a rule on the title, an action
// and a job of the two; the job's process request queued as its alarm
// queues it; and the requests read back.
#pragma once

#include "services/automation/pcinternal.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docid.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace servedjobs {

// A record of a kind in a buffer of the largest size.
struct Record {
    std::vector<BYTE> buffer = std::vector<BYTE>(kDmObjLargestSize);
    explicit Record(LONG kind, const std::string& name = {})
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(obj()->hdr.achName, sizeof obj()->hdr.achName, name.c_str());
    }
    ~Record() { vyxdmobj_ObjectFree(obj()); }
    DmObj* obj() { return reinterpret_cast<DmObj*>(buffer.data()); }
    template <class T>
    T* as() { return reinterpret_cast<T*>(buffer.data()); }
};

// A rule on the title, an external action of a type with its data, and
// a job of the two.
inline void defineJob(ClientLib* lib, const std::string& job, const std::string& titleLike, LONG actionType,
                      const std::string& actionData, const std::function<void(XActionCfg*)>& moreData = {})
{
    Record rule(vyxDmObjTypeRuleCfg, job + " rule");
    auto* r = rule.as<RuleCfg>();
    vyxutil_utlSafeStrcpy(r->achName, sizeof r->achName, "DcTitle");
    r->lValue4 = 7;   // like
    r->lForm = 1;
    vyxutil_utlSafeStrcpy(r->operand.achText, sizeof r->operand.achText, titleLike.c_str());
    ASSERT_EQ(pcsrv::cfgCmd(rule.obj(), pcsrv::kCmdAdd, lib), S_OK);
    Record action(vyxDmObjTypeXActionCfg, job + " action");
    action.as<XActionCfg>()->lActionType = actionType;
    vyxutil_utlSafeStrcpy(action.as<XActionCfg>()->action.achName, 65, actionData.c_str());
    if (moreData)
        moreData(action.as<XActionCfg>());
    ASSERT_EQ(pcsrv::cfgCmd(action.obj(), pcsrv::kCmdAdd, lib), S_OK);
    Record cfg(vyxDmObjTypeJobCfg, job);
    auto* j = cfg.as<JobCfg>();
    j->alValues[0] = 1;   // no alarm request: the test queues the job
    j->alValues[6] = 1;   // log status
    vyxutil_utlSafeStrcpy(j->achName3, sizeof j->achName3, (job + " rule").c_str());
    j->lValue1 = 1;
    vyxutil_utlSafeStrcpy(j->achName4, sizeof j->achName4, (job + " action").c_str());
    j->lValue2 = 1;
    ASSERT_EQ(pcsrv::cfgCmd(cfg.obj(), pcsrv::kCmdAdd, lib), S_OK);
}

// The job's process request, as its alarm queues it when due.
inline void queueJob(ClientLib* lib, const std::string& job, bool collective = false, bool history = false)
{
    pcsrv::Request r(vyxLibTypeHoldfastMgr);
    r.setPriority(5);
    namespace pr = pcsrv::pr;
    r.setWord(pr::kFlags, static_cast<LONG>(r.flags() | pr::kLogActivity | (collective ? pr::kCollective : 0)
                                            | (history ? pr::kDocHistory : 0)));
    r.setWord(pr::kObjType, vyxDmObjTypeJobCfg);
    r.setText(pr::kObjName, pr::kNameSize, job);
    r.setWord(pr::kStatus, pcsrv::kStatusReady);
    ASSERT_EQ(pcsrv::cfgCmd(r.obj(), pcsrv::kCmdAdd, lib), S_OK);
}

// The process requests of every kind in the library.
inline std::size_t processRequests(ClientLib* lib)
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
    EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, reinterpret_cast<VyxSearch*>(s), {}, lib), S_OK);
    const std::size_t n = found.dwNumInList;
    vyxdmobj_ProcessRequestObjectListFree(&found);
    return n;
}

// The item ids of the documents with a lifecycle request, with how many each has.
inline std::map<std::string, int> lifecycleRequests(ClientLib* lib)
{
    Record search(vyxDmObjTypeVyxSearch);
    DmObj* s = search.obj();
    pcsrv::put<LONG>(s, 500, 1);
    pcsrv::put<LONG>(s, 504, 13);
    pcsrv::put<LONG>(s, 1280, vyxDmObjTypeWipRequest);
    pcsrv::put<LONG>(s, 1556, 1000);
    pcsrv::put<LONG>(s, 1840, 10);
    pcsrv::put<LONG>(s, 1844, 3);
    utlVyxList found{};
    EXPECT_EQ(vyxlbcmd_cmdProcessCfgSearch(&found, reinterpret_cast<VyxSearch*>(s), {}, lib), S_OK);
    std::map<std::string, int> out;
    for (DWORD i = 0; i < found.dwNumInList; ++i) {
        const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, 912));
        const auto* id = reinterpret_cast<const DocId*>(e + 160);
        ++out[id->id.holdfast.achItemId];
    }
    vyxdmobj_WipRequestObjectListFree(&found);
    return out;
}

} // namespace servedjobs
