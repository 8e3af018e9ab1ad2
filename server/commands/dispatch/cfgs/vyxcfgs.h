// server/commands/dispatch/cfgs/vyxcfgs.h — QanCfgS, the configuration
// dispatcher, and the contract of every configuration server library.
//
// A library driver hands a configuration command (with its object list and
// the files that travel with the objects) or a configuration search to the
// dispatcher, which routes each object by its kind to the configuration
// server of its area: QanCfLbS and QanCfTwS are linked, the others are
// loaded from the suite's module folder for the one call. Every library
// answers a kind or a command code that it does not handle with E_FAIL.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/util/vyxlist.h"
#include "platform/export.h"
#include "platform/types.h"
#include "platform/unknown.h"

struct IVyxDmsLibrary;


QAN_EXPORT_C HRESULT VyxCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT VyxCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver);
// Signatures of the contract's two entry points: those of the dispatcher's
// own exports, whichever name an area library gives its entries.
using VyxCfgServerObjectCmdFn = decltype(&VyxCfgServerObjectCmd);
using VyxCfgServerSearchCmdFn = decltype(&VyxCfgServerSearchCmd);
// Runs the command over every object of the list (kDmObjLargestSize slots)
// with the files that travel: the client's uploaded files (uploadFiles, the
// text form of its upload list) become the objects' files, and objects read
// with their files hand them back through *download.
QAN_EXPORT_C HRESULT VyxCfgServerListCmd(CfgCmd* command, utlVyxList* objects, IUnknown** download,
                                         const char16_t* uploadFiles, IVyxDmsLibrary* driver);

// The library for an object kind: its file name, "" for a linked library
// ("QanCfLbS" or "QanCfTwS" by name), null when the kind has none.
// search: the search column of the routing table.
QAN_EXPORT_C const char* vyxcfgs_LibraryOfKind(LONG kind, BOOL search);

// Whether the caller of the driver may store, delete, replicate or archive
// the object: S_OK for what users file themselves (requests, folders and
// their entries, compound-document nodes, the preferences named after
// themselves), for what the server stores while it carries out a command it
// accepted (platform/servercall.h), and for an administrator of the library
// (the administrator test of the library administration, on the session the
// driver holds for its own login); E_ACCESSDENIED otherwise. A request of a
// kind filed under its user is the caller's to change only where none is
// stored under its key or the stored one is filed under him: another user's
// is an administrator's alone.
QAN_EXPORT_C HRESULT vyxcfgs_ObjectChangeAllowed(const DmObj* object, IVyxDmsLibrary* driver);
// The same judgement for the driver's login while a server command runs,
// for a change the command makes on the login's word (a hold command's
// removal of a document's holds): what the login could not change through
// a configuration command of its own it does not change this way either.
QAN_EXPORT_C HRESULT vyxcfgs_ObjectChangeAllowedForLogin(const DmObj* object, IVyxDmsLibrary* driver);
// A request that the caller of the driver's object request stores straight
// in the object layer, past the area servers, filed as they file it: under
// the caller's user and group, whoever the record names, unless the server
// stores it for a command it accepted or the caller is an administrator of
// the library (the services, queueing the request of the user whose work
// they carry out). Other objects are left as they are.
QAN_EXPORT_C HRESULT vyxcfgs_ObjectFileUnderCaller(DmObj* object, IVyxDmsLibrary* driver);
// An object that the caller of the driver's object request writes (write
// true) or deletes straight in the object layer: judged by
// vyxcfgs_ObjectChangeAllowed and, written, filed by
// vyxcfgs_ObjectFileUnderCaller. Alarm, process and approval requests are
// the work of the job they serve, whose links only the process
// configuration server follows (a job given to the user, the stored request
// a document's request belongs to): straight, they are an administrator's
// to change, as the services and the designer change them. A folder, its
// links, access entries and members go by the login's level on the folder
// (vyxcfuts_folderChangeAllowed). E_ACCESSDENIED when refused.
QAN_EXPORT_C HRESULT vyxcfgs_ObjectStoredStraightAllowed(DmObj* object, BOOL write, IVyxDmsLibrary* driver);
