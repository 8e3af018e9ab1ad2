// server/commands/areas/cdreqs/vyxcdreqs.h — the print (QanCdPrS), rendition
// (QanCdRnS) and hold (QanCdPcS) command servers.
//
// Each is a server command library (the contract of vyxcmds.h) for one
// command: print (28) and render (35) queue one request per document that
// the background services carry out later, hold (62) places a records hold
// on each document or removes every hold of it. Every other command id ends
// with E_FAIL, as does every folder command.
//
// The command's arguments (from the start of the record's argument area):
//   print:  a print request (kind 24) as the template of every request, then
//           the client's 32-bit authority-check flag, which is not read: the
//           user's lifecycle roles always decide which documents get one;
//   render: a rendition request (kind 26) and the same flag;
//   hold:   the hold configuration's name (65 characters) and, at 68, the
//           hold action (0 place a hold, 2 remove the document's holds).
// Requests and holds are always filed under the session's user and group.
#pragma once

#include "server/commands/dispatch/vyxcmds.h"

#include <cstddef>

inline constexpr std::size_t kCdPcsHoldName = 0;      // in the argument area
inline constexpr std::size_t kCdPcsHoldAction = 68;   // in the argument area
inline constexpr LONG kCdPcsHoldPlace = 0;
inline constexpr LONG kCdPcsHoldRemove = 2;

QAN_EXPORT_C HRESULT vyxcdprs_submitPrintRequest(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdrns_submitRendRequest(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver);
