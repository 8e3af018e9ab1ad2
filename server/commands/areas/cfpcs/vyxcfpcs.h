// server/commands/areas/cfpcs/vyxcfpcs.h — QanCfPcS, the configuration server
// of the process domain, loaded by the configuration dispatcher by name.
//
// Process configurations (alarm and hold configurations, rules, rule sets,
// external actions, action sets, jobs: kinds 44 to 50) take the generic
// configuration command; the process requests (alarm, process, approval and
// hold requests: kinds 61 to 64) the request protocol. Every job keeps one
// alarm request: a write of the job replaces its alarm requests by a new
// one (unless its option at 500 says it wants none), a delete of the job or
// of its alarm configuration deletes them, so that the process service runs
// the job when its alarm comes due.
//
// The exports are those of every loaded configuration server (vyxcfgs.h).
#pragma once

#include "core/objects/records/processrecords.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"

// The action code of a job's alarm request (the process service's), whose
// source is the job (kind 50) by name.
inline constexpr LONG kCfPcsJobAlarmAction = 225;

// Request codes of the process and approval requests (kinds 62 and 63)
// beyond the request protocol. Each reads, changes and writes the stored
// request under the lock of its kind, so that two users counting or
// deciding at once lose nothing and count nothing twice; the caller's
// record gets the stored request as the command left it.
//
// 20: adds the caller's two counter words to the stored ones (process
//     request: children done at 2348 and removed at 2352; approval request:
//     approved at 1760 and removed at 1764) and writes it.
// 21: as 20, but deletes the request instead when the two counters reach
//     the count they belong to (2344; 1756): S_FALSE then.
// 22: an approval decision: the caller's record is an approval request with
//     the decided status at 900. The stored status becomes it and the
//     approval it belongs to (by its parent reference) counts one approved
//     more or one less when the decision moved it into or out of status 1:
//     S_OK when the count changed, S_FALSE when it did not.
inline constexpr LONG kCfPcsCountRequest = processrec::code::kCount;
inline constexpr LONG kCfPcsCountRequestOrDelete = processrec::code::kCountOrDelete;
inline constexpr LONG kCfPcsDecideApproval = processrec::code::kDecide;

