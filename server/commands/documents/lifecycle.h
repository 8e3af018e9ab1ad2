// server/commands/documents/lifecycle.h — lifecycle history and transitions:
// the document's lifecycle history object (events and votes, kept by the
// configuration server that owns it) and the work-in-progress requests that
// move documents through the states of their class's lifecycle.
//
// Nothing here moves a document: a transition queues a request that the
// lifecycle service carries out. A request for a document still waiting in
// the queue refuses a second one (0x8004510D) in place of a lock.
//
// The existence test and the delete of a history are declared in docdata.h;
// the handlers of commands 40, 200, 221 and 222 and vyxcdtws_transitionDocId
// in cdtws.h.
#pragma once

#include "server/commands/documents/cdtws.h"

#include <cstddef>

// Appends an event (a kLifecycleEventSize record) to the document's history.
HRESULT vyxcddochists_lifecycleAddEvent(const BYTE* event, DocId* docId, IVyxDmsLibrary* driver);
// Submits a vote on the document: the vote record (kVoteRecordSize) names the
// route and the states it leads to, the 80-byte block the voter, the vote and
// its time; first and second (65 each, may be null) go with it. The history's
// answer: 0x80045113 recorded, 0x80045114 approved, 0x80045115 rejected.
HRESULT vyxcddochists_lifecycleSubmitVote(DocId* docId, const BYTE* voteRecord, const BYTE* voteBlock,
                                          const char* first, const char* second, IVyxDmsLibrary* driver);

// Command 40 by its two modes: requests from the command's template, one per
// document of the list; each document's status in its result field.
HRESULT vyxcdtws_transitionDocIdListByTransition(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved,
                                                 IVyxDmsLibrary* driver);
HRESULT vyxcdtws_transitionDocIdListByAction(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved,
                                             IVyxDmsLibrary* driver);
// Whether the document's compound-document children allow it into the state
// of the display name, by the rule of that state. 0 when they do.
HRESULT vyxcdtws_transitionDocIdVerifyChildrenState(DmCmd* cmd, const char* targetState, DocId* docId,
                                                    VARIANT* reserved, IVyxDmsLibrary* driver);

namespace lifecycle {

using cdtws::Record;

using cdtws::kNameSize;
// The kind of a state (StateCfg::dwFlags3800).
inline constexpr DWORD kStateKindMask = 0x7;
inline constexpr std::size_t kLifecycleEventSize = 844;
inline constexpr std::size_t kVoteRecordSize = 588;
inline constexpr std::size_t kVoteBlockSize = 80;

// Document id flag bits: under a lifecycle (4), the kind of request an action
// makes (5-8), declared as a record (12).
inline constexpr DWORD kIdUnderLifecycle = 1u << 4;
inline constexpr unsigned kIdRequestKindShift = 5;
inline constexpr DWORD kIdRequestKindMask = 0xFu << kIdRequestKindShift;
inline constexpr DWORD kIdRecord = 1u << 12;

// The request's flags word: bits 0-3 the request kind (4 to 6), bit 4, bits
// 5-7 the mode, bits 8-15 the command-type character (the command id).
inline constexpr DWORD kRequestKindMask = 0xF;
inline constexpr DWORD kRequestBit4 = 1u << 4;
inline constexpr unsigned kRequestModeShift = 5;
inline constexpr DWORD kRequestModeMask = 0x7u << kRequestModeShift;
inline constexpr unsigned kRequestCmdTypeShift = 8;
inline constexpr DWORD kRequestCmdTypeMask = 0xFFu << kRequestCmdTypeShift;
inline constexpr LONG kModeByTransition = 0;
inline constexpr LONG kModeByAction = 1;
inline constexpr LONG kDefaultRequestKind = 5;
inline constexpr char kTransitionCmdType = '(';   // command 40

// Argument area of commands 221 and 222 (offsets in the command record).
inline constexpr std::size_t kArgState = 3828;     // char[65]
inline constexpr std::size_t kArgClass = 3893;     // char[65]
inline constexpr std::size_t kArgTarget = 3958;    // char[65]
inline constexpr std::size_t kArgUser = 4024;      // char[65]
inline constexpr std::size_t kArgGroup = 4089;     // char[65]
inline constexpr std::size_t kArgFurther = 4154;   // char[65]
inline constexpr std::size_t kArgOptions = 4224;   // DWORD

// Results.
inline constexpr HRESULT kStateUnreadable = plat::hresult(0x80045109);
inline constexpr HRESULT kClassUnreadable = plat::hresult(0x8004510A);
inline constexpr HRESULT kRequestPending = plat::hresult(0x8004510D);
inline constexpr HRESULT kChildNotInWork = plat::hresult(0x8004510F);
inline constexpr HRESULT kChildNotKind2 = plat::hresult(0x80045110);
inline constexpr HRESULT kChildNotKind1 = plat::hresult(0x80045111);
inline constexpr HRESULT kChildOtherGroup = plat::hresult(0x80045112);

// Command 40 by transition for the documents of the list, with the request
// that commands 221 and 222 make: kind 6, from-state and target state, the
// class, user, group and further name (the role) of their argument area;
// for a login that is no administrator of the library each request must
// name a route the role offers (vyxcduts_transitionRouteOffered). The
// number of documents whose request was queued.
LONG transitionToState(const DmCmd* cmd, utlVyxList* docIds, const char* fromState, const char* target,
                       IVyxDmsLibrary* driver);
// Command 40 as a client files it: as vyxcdtws_transitionDocIdList, except
// that a login which is no administrator of the library has a request by
// transition queued only where it names a route his role offers from the
// document's current state; any other document gets 0x8004510C.
HRESULT transitionAsFiled(DmCmd* cmd, utlVyxList* docIds, VARIANT* reserved, IVyxDmsLibrary* driver);
// The compound-document children of the document, read with command 216:
// the relation types of the mask, one level or all.
HRESULT readChildren(utlVyxList* children, DocId* docId, DWORD relationMask, bool oneLevel, IVyxDmsLibrary* driver);

}  // namespace lifecycle
