// server/commands/documents/docdata.h — the document-data handlers of
// QanCdTwS: delete and library update, document data (profile, security
// list, compound-document set), profiles of a list, property values,
// attribute modification, security actions, password change and document
// information; and the small tools they share for sending document commands
// through the driver and building command records of their own.
#pragma once

#include "server/commands/documents/cdtws.h"

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "platform/types.h"
#include "platform/variant.h"

#include <cstddef>
#include <cstring>

struct IVyxDmsLibrary;
struct PropModCfg;
struct PropModEntry;

// ---- Handlers besides those of the switch (declared in cdtws.h) --------------------------

// 0 when the document has no hold request, E_FAIL when it has one, or the
// search's failure.
HRESULT vyxcdtws_processverifyNoHolds(DocId* docId, LONG libType, IVyxDmsLibrary* driver);
// Property assignments by library type (30).
HRESULT vyxcdtws_propertiesDocIdListBrixom(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_propertiesDocIdListVelcorDoc(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_propertiesDocIdListHoldfastMgr(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra,
                                                IVyxDmsLibrary* driver);
// One assignment entry (536 bytes of the argument area) applied to a profile.
HRESULT vyxcdtws_propertiesAssignValueToProfile(DmObj* profile, const BYTE* entry);
// Attribute modification (217) by operation.
HRESULT vyxcdtws_attributemodifyBuildString(DmObj* profile, const PropModCfg* cfg, const DmCmd* cmd);
HRESULT vyxcdtws_attributemodifyIncrement(DmObj* profile, const PropModCfg* cfg);
HRESULT vyxcdtws_attributemodifyClear(DmObj* profile, const PropModCfg* cfg);
// out receives at most docdata::kBuiltTextSize bytes.
HRESULT vyxcdtws_attributemodifyBuildStringByCSVFile(char* out, const PropModEntry* segment, const DmObj* profile);
HRESULT vyxcdtws_attributemodifyBuildStringFromCharRange(char* text, const PropModEntry* segment);
// Security actions (39) on one document.
HRESULT vyxcdtws_securityactionDocId(DmCmd* cmd, DocId* docId, VARIANT* extra, IVyxDmsLibrary* driver);
// The get-info document command for the current document (228).
HRESULT vyxcdtws_getinfoDocId(DmCmd* cmd, IVyxDmsLibrary* driver);

// ---- Shared tools --------------------------------------------------------------------------

namespace docdata {

inline constexpr HRESULT kErrOnHold = plat::hresult(0x8004481C);

inline constexpr std::size_t kArgs = 3828;            // the command record's argument area
inline constexpr std::size_t kCmdFlags = 504;         // DWORD, the command flags
inline constexpr std::size_t kProfileOption = 3780;   // LONG, both profile-write options

// Document data (216): modes and data flags.
inline constexpr LONG kDataRead = 1;
inline constexpr LONG kDataWrite = 5;
inline constexpr DWORD kDataCpDocs = 1u << 0;
inline constexpr DWORD kDataProfile = 1u << 1;
inline constexpr DWORD kDataSecurity = 1u << 2;
inline constexpr DWORD kDataPostStep = 1u << 3;
inline constexpr DWORD kDataLatest = 1u << 4;
inline constexpr DWORD kDataPartialBlank = 1u << 6;

// Texts built by attribute modification.
inline constexpr std::size_t kBuiltTextSize = 2057;

template <class T>
T get(const void* record, std::size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const BYTE*>(record) + offset, sizeof v);
    return v;
}
template <class T>
void put(void* record, std::size_t offset, T v)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &v, sizeof v);
}
inline char* textAt(void* record, std::size_t offset) { return static_cast<char*>(record) + offset; }
inline const char* textAt(const void* record, std::size_t offset) { return static_cast<const char*>(record) + offset; }

inline HRESULT& resultOf(DocId* id) { return *reinterpret_cast<HRESULT*>(reinterpret_cast<BYTE*>(id) + 464); }

// A command record (kind 76) of the driver's library type with blocks of its
// own, freed with them when it goes.
class Command {
public:
    Command(IVyxDmsLibrary* driver, LONG cmdId);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    explicit operator bool() const { return cmd_ != nullptr; }
    DmCmd* get() const { return cmd_; }
    DmCmd* operator->() const { return cmd_; }
    // A new empty profile or security list of the record.
    DmObj* newProfile();
    utlVyxList* newSecurity();
    void setData(LONG mode, DWORD flags);
    void setCurrent(const DocId& id);

private:
    DmCmd* cmd_ = nullptr;
    LONG libType_ = 0;
};

// Document commands go through the library's round trip.
using cdtws::DocCommand;
using cdtws::libraryType;

// Document data (216) on one document with a command record of its own.
// The profile and security list read land in `profile` / `security` when
// they are given (their blocks are lent to the call).
HRESULT runDocumentData(IVyxDmsLibrary* driver, DocId* id, LONG mode, DWORD flags, plat::Slot<DmObj> profile,
                        plat::Slot<utlVyxList> security, DmCmd* errorTo = nullptr);

// A profile (kind 73) of the driver's library type, freed when it goes.
class Profile {
public:
    explicit Profile(IVyxDmsLibrary* driver);
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    DmObj* get() const { return slot_.get(); }
    const plat::Slot<DmObj>& slot() const { return slot_; }

private:
    plat::Slot<DmObj> slot_;
};

// A security list head, freed when it goes.
class SecurityList {
public:
    SecurityList();
    ~SecurityList();
    SecurityList(const SecurityList&) = delete;
    SecurityList& operator=(const SecurityList&) = delete;
    utlVyxList* get() const { return slot_.get(); }
    const plat::Slot<utlVyxList>& slot() const { return slot_; }

private:
    plat::Slot<utlVyxList> slot_;
};

// The authority post-step (no command record, check-roles 0) and, when the
// command is under lifecycle control for the document, its transition.
HRESULT postStep(DocId* id, LONG cmdId, LONG transitionMode, IVyxDmsLibrary* driver);

}  // namespace docdata

// ---- Routines of other command groups ----------------------------------------------------
// Lifecycle history, markups and compound-document links.

HRESULT vyxcddochists_lifecycleDelete(DocId* docId, IVyxDmsLibrary* driver);
HRESULT vyxcddochists_lifecycleExists(DocId* docId, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docmarkupDelete(void* reserved, DocId* docId, VARIANT* extra, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_deleteAllCpDocLinksForDocId(DocId* docId, LONG asParent, LONG asChild, IVyxDmsLibrary* driver);
