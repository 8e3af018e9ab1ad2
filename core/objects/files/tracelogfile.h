// core/objects/files/tracelogfile.h — the library trace file: a readable trace of
// what library operations do, one text file per library (or per user: the
// session log), apart from the diagnostic trace logs.
//
// Three settings decide whether a line is written and where; they travel
// with the library session (logging flag, file name, level limit) or are
// given one by one:
//  - the line is written only when the logging flag is exactly 1;
//  - a level limit of 0 writes every level, otherwise only levels up to it;
//  - the file is "<data home>/log/<file name>". The name is taken as a plain
//    file name: separators and control characters in it are written '_', and
//    a name of dots only has its dots written '_', so no name reaches outside
//    the log folder.
// The filter is applied before anything is formatted or opened.
//
// Each line is "<date and time>\t<tick count>\t<text>" and a line end unless
// the text ends in one. Lines are only ever appended; a file that has grown
// to its size is moved aside and a new one begun (platform/logfiles.h). Every append happens
// under the named lock of the file's path, so writers in any thread or
// process never mix their lines.
//
// Results: S_OK when the line was written or the file could not be opened;
// E_FAIL when filtered out (missing text, format or message id; logging flag
// not 1; level above a non-zero limit), for a missing session, or when the
// lock cannot be had.
#pragma once

#include "core/objects/session/session.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"

QAN_EXPORT_C HRESULT vyxdmobj_TraceLogWriteMessage(LONG level, LONG logging, const char* fileName, LONG levelLimit,
                                                   const char* text);
// Formats into 1024 characters (cut beyond), then writes.
QAN_EXPORT_C HRESULT vyxdmobj_TraceLogPrintfMessage(LONG level, LONG logging, const char* fileName, LONG levelLimit,
                                                    const char* format, ...) __attribute__((format(printf, 5, 6)));
QAN_EXPORT_C HRESULT vyxdmobj_TraceLogPrintfMessageSession(LONG level, const LibSession* session, const char* format,
                                                           ...) __attribute__((format(printf, 3, 4)));
// Formats message id of the module (the empty handle: the message library)
// with its inserts into 256 characters (cut beyond), then writes.
QAN_EXPORT_C HRESULT vyxdmobj_TraceLogRscFormatMsg(LONG level, LONG logging, const char* fileName, LONG levelLimit,
                                                   plat::ModuleHandle module, UINT messageId, ...);
QAN_EXPORT_C HRESULT vyxdmobj_TraceLogRscFormatMsgSession(LONG level, const LibSession* session,
                                                          plat::ModuleHandle module, UINT messageId, ...);
