// server/commands/documents/checkin.h — storing documents: the add routine
// and the check-in routine that the add, check-in, rename and revise
// handlers end in, and the routines of other command groups that they call.
//
// The add and the check-in take a file already on the server (the command
// record's local file path); the handlers of the switch put an uploaded file
// there, or a file they fetched into a server working folder. A path that
// came from the client is never used unless it lies inside the command's
// transfer folder.
#pragma once

#include "server/commands/documents/cdtws.h"
#include "server/commands/documents/folderactions.h"
#include "server/commands/utilities/cduts.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"
#include "platform/export.h"
#include "platform/servercall.h"
#include "server/drivers/librarylog.h"

#include <string>

// ---- the add and the check-in ----------------------------------------------------------

// Adds a document from the command's local file (none: a profile-only
// document), profile and security list, then links it into compound
// documents, folders and security; post-steps 1 also fills the new id and
// runs the lifecycle steps. The result is stored in the failure field.
HRESULT vyxcdtws_documentAdd(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver);
// Checks the current document in from the command's local file; the new
// version becomes the current document id.
HRESULT vyxcdtws_documentCheckin(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver);
// Checks the content of the source document in as the new version of the
// target; options (or null) may give the profile to apply.
HRESULT vyxcdtws_checkinNewVersionDocId(VyxErrorBlock* error, DocId* target, DocId* source, DmCmd* options,
                                        VARIANT* extra, IVyxDmsLibrary* driver);

// ---- fields of the command record used by the add and the check-in ----------------------

namespace cdtws {

inline constexpr std::size_t kClassSize = 65;

inline constexpr std::size_t kDmCmdRenameFile = 3764;        // LONG, 1: give the file the new base name
inline constexpr std::size_t kDmCmdCheckWips = 3768;         // LONG, 1: check active work-in-progress
inline constexpr std::size_t kDmCmdCheckUnique = 3772;       // LONG, 1: check uniqueness
inline constexpr std::size_t kDmCmdArguments = 3828;         // the command's argument area
inline constexpr std::size_t kDmCmdTemplateName = 4480;      // char[65]
inline constexpr std::size_t kDmCmdClass = 4545;             // char[65]
inline constexpr std::size_t kDmCmdAddSourceId = kDmCmdArguments + 8;   // DocId of add from library

inline constexpr DWORD kAddOptionMajorRevision = 1u << 4;
inline constexpr DWORD kAddOptionMinorRevision = 1u << 5;
inline constexpr DWORD kAddOptionDocNumber = 1u << 6;

// Status bits of a document id.
inline constexpr DWORD kDocIdNoContent = kDocIdSettingNoContent;

inline constexpr HRESULT kLocalFileMissing = plat::hresult(0x80044B01);

inline char* localFileOf(DmCmd* cmd) { return &field<char>(cmd, kDmCmdLocalFile); }

// A command record of the library type, freed when it goes. Whatever its
// slots hold is lent by another record and is detached, never freed, here.
class OwnedCmd {
public:
    OwnedCmd(LONG libType, LONG cmdId);
    ~OwnedCmd();
    OwnedCmd(const OwnedCmd&) = delete;
    OwnedCmd& operator=(const OwnedCmd&) = delete;
    DmCmd* get() const { return reinterpret_cast<DmCmd*>(object_); }
    DmCmd* operator->() const { return get(); }
    explicit operator bool() const { return object_ != nullptr; }
    // The other record's byte image, its blocks lent (never freed here).
    void copyLending(const DmCmd* other);
    void lendProfile(plat::Slot<DmObj> profile) { get()->pProfile = profile; }
    void lendSecurity(plat::Slot<utlVyxList> security) { get()->pSecurity = security; }
    void lendCpDoc(plat::Slot<DmObj> set) { get()->pCpDoc = set; }

private:
    DmObj* object_ = nullptr;
};

// A record of a kind, freed when it goes.
struct OwnedObject {
    DmObj* object = nullptr;
    OwnedObject(LONG libType, LONG kind) { vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr); }
    ~OwnedObject()
    {
        if (object)
            vyxdmobj_ObjectFree(object);
        vyxdmobj_ObjectAllocFree(&object);
    }
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
    template <class T>
    T* as() const { return reinterpret_cast<T*>(object); }
};

// A server working folder, deleted with its contents when it goes.
struct WorkingFolder {
    char path[kPathSize] = {};
    HRESULT hr;
    WorkingFolder();
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
};

// The library's administrator session (as the user, when one is given) for
// the life of the object, when wanted.
class AdminSession {
public:
    AdminSession(bool wanted, const char* user, const char* password, IVyxDmsLibrary* driver) : driver_(driver)
    {
        if (wanted)
            on_ = SUCCEEDED(vyxcduts_LibrarySetAdmin(1, user, password, driver));
    }
    ~AdminSession()
    {
        if (on_)
            vyxcduts_LibrarySetAdmin(0, nullptr, nullptr, driver_);
    }
    AdminSession(const AdminSession&) = delete;
    AdminSession& operator=(const AdminSession&) = delete;

private:
    IVyxDmsLibrary* driver_;
    bool on_ = false;
};

// Runs a handler's body between its library-log timing lines; without a
// command record the body does not run and the result is 0x80044807.
template <class Body>
HRESULT timedHandler(IVyxDmsLibrary* driver, const char* name, DmCmd* cmd, Body body)
{
    qan::LibraryLogTiming timing(driver, name);
    const HRESULT hr = cmd ? body() : kNoCommandRecord;
    timing.end(hr);
    return hr;
}

// Puts the name of the transfer's first file (the uploaded file) into the
// command's local file path, and, with verify, refuses (E_ACCESSDENIED) a
// local path that is not inside the command's transfer folder: a client's
// own path is never a server path. remembered keeps the path it replaced.
HRESULT useUploadedFile(DmCmd* cmd, bool verify, std::string* remembered, bool* replaced);
// Runs the folder actions and the security entries of the document template
// on the document; the result of reading the template.
HRESULT applyDocumentTemplate(const char* templateName, DocId* docId, DmObj* profile, VARIANT* extra,
                              IVyxDmsLibrary* driver);
// The multi-file transfer the command's transfer slot holds (one reference
// for the caller), or none.
IVyxDmsTransferMulti* heldMultiTransfer(DmCmd* cmd);
// Releases the transfer object of the command's transfer slot and clears it.
void releaseTransfer(DmCmd* cmd);
// Whether the command's upload is its transfer's only file and the command
// names no compound-document children: then nothing but the store of the
// document itself reads the uploaded file.
bool uploadIsSoleFile(DmCmd* cmd);
// Runs store (the add or the check-in) on the uploaded file; the client's
// path is put back and the transfer released afterwards. The uploaded file
// belongs to the transfer's working folder, which goes with the transfer:
// when nothing else reads it, it is handed to the store, which may move it
// into the library instead of copying it.
template <class Store>
HRESULT storeUploadedFile(DmCmd* cmd, bool verify, Store store)
{
    std::string remembered;
    bool replaced = false;
    HRESULT hr = useUploadedFile(cmd, verify, &remembered, &replaced);
    if (SUCCEEDED(hr)) {
        const bool handOver = replaced && verify && uploadIsSoleFile(cmd);
        plat::UploadHandOver handed(handOver ? localFileOf(cmd) : nullptr);
        hr = store();
    }
    if (replaced)
        vyxutil_utlSafeStrcpy(localFileOf(cmd), kPathSize, remembered.c_str());
    releaseTransfer(cmd);
    return hr;
}

// Splits a path into the document command's folder, file name and full path.
void setDocCmdPaths(DocCmd* doc, const char* path);
// The file-name part of a path (after its last "/" or "\").
std::string fileNamePart(const char* path);
// Gathers the direct children of the document into the set through the
// document data command (216, read, compound children) with a link filter:
// word 4 as given, the relation-type mask, one level, version mode 1 and the
// word at 300 as given. The command's result.
inline constexpr DWORD kRelationMaskDefault = 0x10002;
HRESULT gatherChildren(plat::Slot<DmObj> set, const DocId& parent, LONG word4, DWORD relationMask, DWORD word300,
                       VARIANT* extra, IVyxDmsLibrary* driver);
// The library configuration's class property value of the profile ("" when
// either is missing).
std::string profileClass(DmObj* profile, IVyxDmsLibrary* driver);
// The class configuration of that name read into cfg (cache first).
HRESULT readClassCfg(DmObj* cfg, const char* className, IVyxDmsLibrary* driver);

} // namespace cdtws

// ---- numbering and the key property checks (numbering.h) ---------------------------------

// Numbering.
// The file at path (kPathSize bytes) may be renamed to the number: path
// then names it.
HRESULT vyxcdtws_docnumberGenerateAndAssign(VyxErrorBlock* error, DmObj* profile, char* path,
                                            IVyxDmsLibrary* driver);
HRESULT vyxcdtws_revisionnumberGetByDocId(VyxErrorBlock* error, char* value, DocId* docId, DmObj* profile,
                                          LONG major, LONG minor, LONG reserved, IVyxDmsLibrary* driver);
// Uniqueness and active work-in-progress checks.
HRESULT vyxcdtws_documentVerifyUniqueness(VyxErrorBlock* error, LONG* count, DocId* docId, DmObj* profile,
                                          const char* className, LONG allowed, LONG onlyItself, LONG withRevision,
                                          IVyxDmsLibrary* driver);
HRESULT vyxcdtws_documentVerifyNumOfActiveWips(VyxErrorBlock* error, LONG* count, LONG option, DmObj* profile,
                                               const char* className, IVyxDmsLibrary* driver);

// ---- routines of the compound-document links -----------------------------------------------

// Compound-document links.
QAN_EXPORT_C HRESULT vyxcdcpdocs_cpdocUpdateRelTypeObjects(LONG mode, DmObj* set, LONG option,
                                                           IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_updateToNewDocIdVersion(VyxErrorBlock* error, DocId* newId, DocId* oldId,
                                                         LONG moveChildren, LONG moveParents, LONG retireOld,
                                                         IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_verifySingleParentForCpDoc(DmObj* node, IVyxDmsLibrary* driver);
