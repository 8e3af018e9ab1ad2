// designer/areas/library/export/vyxlibutlcfg.h — what QanCfgLb offers a
// program without a designer: the configuration export and import run
// unattended, the log file they share with their caller, and the object
// kinds by display name.
//
// Results are 0 for success and E_FAIL (0x80004005) for failure. The
// library record must be logged in; nothing here logs in or out. A log path
// that is null or empty writes nothing.
#pragma once

#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/types.h"
#include "platform/window.h"

struct ClientLib;

// An entry of the object-kind list, 268 bytes.
struct VyxObjTypeEntry {
    char achDisplayName[261];
    BYTE pad[3];
    LONG lObjType;
};
static_assert(sizeof(VyxObjTypeEntry) == 268);

// Messages the entry points log (texts in QanRscs).
inline constexpr UINT kMsgNoOutputFile = 32117;
inline constexpr UINT kMsgNoObjectNumber = 32119;
inline constexpr UINT kMsgUnknownKind = 32120;

// Imports (direct 1) or only analyses (direct 0) the file, with every item.
QAN_EXPORT_C HRESULT vyxlibutlcfg_cmdLibraryImportFromCommand(ClientLib* lib, plat::HWND parent, const char* inputFile,
                                                              const char* logFile, LONG direct);
// Exports what the selection names ("kind display name[, name]", or a
// parameter file of selections), with everything it refers to.
QAN_EXPORT_C HRESULT vyxlibutlcfg_cmdLibraryExportFromCommand(ClientLib* lib, plat::HWND parent, const char* outputFile,
                                                              const char* selection, const char* logFile);
// Exports what a parameter file (section "Parameter Info") names.
QAN_EXPORT_C HRESULT vyxlibutlcfg_cmdLibraryExportFromParamFile(ClientLib* lib, plat::HWND parent,
                                                                const char* parameterFile, const char* logFile);

// Appends the text and a line break, then with withTime the date and time.
QAN_EXPORT_C int vyxlibutlcfg_logInfoWithTime(const char* logFile, const char* text, int withTime);
QAN_EXPORT_C int vyxlibutlcfg_logInfo(const char* logFile, const char* text);
// Formats string id of the module with text arguments (%1 ...) and logs it.
QAN_EXPORT_C int vyxlibutlcfg_logRscFormatMsg(const char* logFile, plat::ModuleHandle module, UINT id, ...);

// Appends an entry for every kind from 0 to 83 that has a display name.
QAN_EXPORT_C int vyxlibutlcfg_getObjTypeList(utlVyxList* list);
// The kind of the first entry whose display name equals the given one
// (ignoring case), into entry->lObjType.
QAN_EXPORT_C HRESULT vyxlibutlcfg_getObjectTypeByObjectName(VyxObjTypeEntry* entry, const char* displayName,
                                                            const utlVyxList* list);
