// server/commands/dispatch/vyxcmds.h — the command dispatcher QanCmdS and the
// contract of every server command library.
//
// A library driver hands a document, folder or search command to one of the
// three exports of QanCmdS. The dispatcher picks the server command library
// that owns the command id, loads it from the suite's module folder, calls
// the export of the same name with the arguments unchanged and unloads it
// again. Every server command library exports the same names with the same
// arguments (the default library QanCdTwS also the search command); it
// answers a command id that it does not handle with E_FAIL, reports
// per-document results in each DocId's result field and may put its own
// error into the command record's failure HRESULT. A command over a list
// reports the first document's failure as its result, never merely the
// outcome of the last document.
//
// Records belong to the driver; the driver interface is passed on without a
// reference taken.
#pragma once

#include "core/objects/records/cmdrecords.h"
#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>

struct IVyxDmsLibrary;

// The transfer object of the call (plat::Slot<IUnknown>) in the command
// record: the driver puts its own transfer here before the call, or clears
// the slot, and takes it back afterwards.
inline constexpr std::size_t kDmCmdTransferSlot = 3812;

// The command libraries by file name.
inline constexpr const char* kCmdLibUtilities = "QanCdUtS.dll";
inline constexpr const char* kCmdLibDefault = "QanCdTwS.dll";
inline constexpr const char* kCmdLibPrint = "QanCdPrS.dll";
inline constexpr const char* kCmdLibRendition = "QanCdRnS.dll";
inline constexpr const char* kCmdLibProcess = "QanCdPcS.dll";
inline constexpr const char* kCmdLibPublish = "QanCdPbS.dll";    // not part of this system
inline constexpr const char* kCmdLibFenmarch = "QanCdFtS.dll";   // not part of this system

// A document command over the documents of the list. A failure that the
// command record does not carry yet is put into its failure HRESULT.
QAN_EXPORT_C HRESULT VyxDmCmdServerDocIdCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
// A folder command; the command record is not written.
QAN_EXPORT_C HRESULT VyxDmCmdServerFolderIdCmd(DmCmd* cmd, utlVyxList* ids, VARIANT* extra, IVyxDmsLibrary* driver);
// A search command, always run by the default library.
QAN_EXPORT_C HRESULT VyxDmCmdServerVyxSearchCmd(VyxSearch* search, VARIANT* result, IVyxDmsLibrary* driver);

// Signatures of the three exports, in the dispatcher and in every command
// library: those of the dispatcher's own declarations above, which every
// command library includes for its definitions.
using VyxDmCmdServerDocIdCmdFn = decltype(&VyxDmCmdServerDocIdCmd);
using VyxDmCmdServerFolderIdCmdFn = decltype(&VyxDmCmdServerFolderIdCmd);
using VyxDmCmdServerVyxSearchCmdFn = decltype(&VyxDmCmdServerVyxSearchCmd);
