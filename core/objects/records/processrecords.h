// core/objects/records/processrecords.h — the fields of process requests
// (kind 62) and approval requests (kind 63) that the automation service and
// the designer's process editors both read, the queue entries a request
// search returns, and the fields of the request search record (kind 77).
// The requests have no struct of their own: their layouts are generic, and
// these places are the ones the suite relies on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace processrec {

// ---- The process request (kind 62) ----------------------------------------------------
namespace process {
inline constexpr std::size_t kFlags = 500;          // bits 0-3 priority, 4 collective, 5 log, 6 history, 7-9 option
inline constexpr std::size_t kRequestUser = 508;    // char[65]
inline constexpr std::size_t kRequestGroup = 573;   // char[65]
inline constexpr std::size_t kObjType = 640;        // the key's parent kind
inline constexpr std::size_t kObjName = 644;        // char[257], the key's parent name
inline constexpr std::size_t kTaskType = 904;
inline constexpr std::size_t kTaskName = 908;       // char[65]
inline constexpr std::size_t kCompleted = 973;      // char[257]
inline constexpr std::size_t kToDo = 1230;          // char[257]
inline constexpr std::size_t kStatus = 1488;
inline constexpr std::size_t kProcessAfter = 1492;
inline constexpr std::size_t kRequestTime = 1496;
inline constexpr std::size_t kParentType = 2016;    // the parent reference: kind,
inline constexpr std::size_t kParentName = 2020;    // char[257] name
inline constexpr std::size_t kParentKey = 2277;     // char[65] and request id
inline constexpr std::size_t kNumChildren = 2344;
inline constexpr std::size_t kCompletedChildren = 2348;
inline constexpr std::size_t kKilledChildren = 2352;
inline constexpr std::size_t kLockId = 2356;        // char[65]: the lock holder's user name
inline constexpr std::size_t kErrorMsg = 2421;      // char[256]
inline constexpr std::size_t kNameSize = 257;
inline constexpr std::size_t kShortSize = 65;
inline constexpr std::size_t kErrorSize = 256;
inline constexpr std::uint32_t kCollective = 1u << 4;
inline constexpr std::uint32_t kLogActivity = 1u << 5;
inline constexpr std::uint32_t kDocHistory = 1u << 6;
inline constexpr unsigned kOptionShift = 7;
} // namespace process

// ---- The approval request (kind 63) ---------------------------------------------------
namespace approval {
inline constexpr std::size_t kObjType = 636;
inline constexpr std::size_t kObjName = 640;        // char[257]
inline constexpr std::size_t kParentType = 1428;
inline constexpr std::size_t kParentName = 1432;    // char[257]
inline constexpr std::size_t kParentKey = 1689;     // char[65]
inline constexpr std::size_t kFlags = 500;          // bit 4 collective, bit 7 decisions from the monitor
inline constexpr std::size_t kStatus = 900;         // 0 open, 1 approved, 2 rejected
inline constexpr std::size_t kNeeded = 1756;        // a collective approval's counters
inline constexpr std::size_t kApproved = 1760;
inline constexpr std::size_t kRemoved = 1764;
inline constexpr std::int32_t kStatusApproved = 1;
} // namespace approval

// ---- Request codes of the process configuration server ---------------------------------
// Counter changes and decisions made in the stored request under its lock
// (the server's header says what each does).
namespace code {
inline constexpr std::int32_t kCount = 20;
inline constexpr std::int32_t kCountOrDelete = 21;
inline constexpr std::int32_t kDecide = 22;
} // namespace code

// ---- Queue entries of a request search -------------------------------------------------
// Process request entries are 484 bytes, approval request entries 480; the
// key fields lie at the same places in both.
namespace entry {
inline constexpr std::size_t kProcessSize = 484;
inline constexpr std::size_t kApprovalSize = 480;
inline constexpr std::size_t kObjType = 0;
inline constexpr std::size_t kObjName = 4;          // char[257]
inline constexpr std::size_t kKey = 333;            // char[11]
inline constexpr std::size_t kStatus = 464;
inline constexpr std::size_t kFlags = 476;
} // namespace entry

// ---- The request search (kind 77) -----------------------------------------------------
namespace search {
inline constexpr std::size_t kType = 500;
inline constexpr std::size_t kSelector = 504;       // queue code: 10 process, 9 approval requests
inline constexpr std::size_t kObjectKind = 1280;
inline constexpr std::size_t kFirst = 1544;
inline constexpr std::size_t kMaximum = 1556;
inline constexpr std::size_t kCfgType = 1840;       // request class: 6 process, 5 approval requests
inline constexpr std::size_t kKind = 1844;          // search mode
inline constexpr std::size_t kPriority = 1848;      // the priority a search selects
inline constexpr std::size_t kObjType = 1852;       // mode 2: parent kind
inline constexpr std::size_t kObjName = 1856;       // mode 2: parent name, char[65]
inline constexpr std::size_t kStatus = 1924;
inline constexpr std::size_t kParentType = 1928;    // mode 6: the parent reference
inline constexpr std::size_t kParentName = 1932;    // char[257]
inline constexpr std::size_t kParentKey = 2189;     // char[65]
inline constexpr std::size_t kSortName = 2256;
inline constexpr std::size_t kSortDate = 2260;
inline constexpr std::size_t kSortPriority = 2264;
inline constexpr std::int32_t kSelectorProcessRequests = 10;
inline constexpr std::int32_t kSelectorApprovalRequests = 9;
inline constexpr std::int32_t kCfgTypeProcessRequests = 6;
inline constexpr std::int32_t kCfgTypeApprovalRequests = 5;
inline constexpr std::int32_t kModeByParentKindAndName = 2;
inline constexpr std::int32_t kModeByParentReference = 6;
} // namespace search

} // namespace processrec
