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

#include "server/commands/dispatch/cfgs/vyxcfgs.h"

// The action code of a job's alarm request (the process service's), whose
// source is the job (kind 50) by name.
inline constexpr LONG kCfPcsJobAlarmAction = 225;
