// server/commands/documents/docdata.cpp — document data (216), the profiles
// of a list (231) and property values (30).
//
// Document data is the one way the handlers read and write what the
// repository keeps about a document besides its content; the others build
// a command record of their own and call it.

#include "server/commands/documents/docdata.h"
#include "server/commands/documents/cdlinks.h"

#include "core/objects/session/docprofile.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/util/safestring.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

using namespace docdata;

namespace {

// Whether the profile holds no attributes yet.
bool profileIsEmpty(const DmObj* profile, LONG libType)
{
    if (libType == vyxLibTypeBrixomDS) {
        const auto* p = reinterpret_cast<const DocProfileBrixom*>(profile);
        return std::all_of(std::begin(p->groups), std::end(p->groups),
                           [](const utlVyxList& l) { return l.dwNumInList == 0; });
    }
    if (libType == vyxLibTypeVelcorDoc)
        return reinterpret_cast<const DocProfileVelcor*>(profile)->attributes.dwNumInList == 0;
    return reinterpret_cast<const DocProfileHoldfast*>(profile)->attributes.dwNumInList == 0;
}

// The repository id and version that the profile read carries, copied into the id.
void copyIdFromProfile(DocId* id, const DmObj* profile, LONG libType)
{
    const BYTE* block = reinterpret_cast<const BYTE*>(profile) + 504;
    BYTE* target = reinterpret_cast<BYTE*>(id) + 468;
    switch (libType) {
    case vyxLibTypeBrixomDS: std::memcpy(target, block, 24); break;
    case vyxLibTypeVelcorDoc: std::memcpy(target, block, 85); break;
    case vyxLibTypeHoldfastMgr: std::memcpy(target, block + 16, 172); break;
    default: break;
    }
}

// The compound-document link manager (16) on the command's set and filter,
// in mode 5 (gather) or 6 (write the link objects). The set's parent is the
// current document.
HRESULT cpDocs(DmCmd* cmd, LONG mode, IVyxDmsLibrary* driver)
{
    Command links(driver, 16);
    if (!links)
        return E_OUTOFMEMORY;
    put<LONG>(links.get(), kArgs, mode);
    links->pCpDoc = cmd->pCpDoc;
    links->pBlock = cmd->pBlock;
    links.setCurrent(cdtws::currentDocId(cmd));
    const HRESULT hr = vyxcdtws_cpdocmanagerDocId(links.get(), nullptr, nullptr, driver);
    links->pCpDoc = {};
    links->pBlock = {};
    return hr;
}

HRESULT readData(DmCmd* cmd, DWORD flags, LONG libType, IVyxDmsLibrary* driver)
{
    DocId* id = &cdtws::currentDocId(cmd);
    if ((flags & kDataProfile) && cmd->pProfile.get()) {
        DmObj* profile = cmd->pProfile.get();
        DocCommand read(driver, vyxDmDocCmdGetProfile, id);
        if (!read)
            return E_OUTOFMEMORY;
        if (flags & kDataLatest)
            cdlinks::clearVersion(&read->docId, libType);
        if (profileIsEmpty(profile, libType)) {
            if (libType == vyxLibTypeBrixomDS) {
                if (flags & kDataPartialBlank)
                    vyxcduts_createBlankPartialDocProfile(profile, driver);
                put<LONG>(read.get(), 1948, 7);
            } else if (flags & kDataPartialBlank) {
                vyxcduts_createBlankPartialDocProfile(profile, driver);
            } else {
                vyxcduts_createBlankDocProfile(profile, 0, driver);
            }
        }
        read.lend(cmd->pProfile, {});
        const HRESULT hr = read.send();
        if (FAILED(hr)) {
            read.copyErrorTo(cmd);
            return hr;
        }
        if (flags & kDataLatest)
            copyIdFromProfile(id, profile, libType);
    }
    if ((flags & kDataSecurity) && cmd->pSecurity.get()) {
        DocCommand read(driver, vyxDmDocCmdGetSecurity, id);
        if (!read)
            return E_OUTOFMEMORY;
        read.lend({}, cmd->pSecurity);
        const HRESULT hr = read.send();
        if (FAILED(hr)) {
            read.copyErrorTo(cmd);
            return hr;
        }
    }
    if ((flags & kDataCpDocs) && cmd->pCpDoc.get() && cmd->pBlock.get())
        cpDocs(cmd, 5, driver);   // gathers the set; its result is not used
    return S_OK;
}

HRESULT writeData(DmCmd* cmd, DWORD flags, IVyxDmsLibrary* driver)
{
    DocId* id = &cdtws::currentDocId(cmd);
    if ((flags & kDataProfile) && cmd->pProfile.get()) {
        DocCommand set(driver, vyxDmDocCmdSetProfile, id);
        if (!set)
            return E_OUTOFMEMORY;
        const LONG option = get<LONG>(cmd, kProfileOption);
        set->lUseIndex = option;
        set->lIndex = option;
        set.lend(cmd->pProfile, {});
        const HRESULT hr = set.send();
        if (FAILED(hr)) {
            set.copyErrorTo(cmd);
            return hr;
        }
    }
    if ((flags & kDataSecurity) && cmd->pSecurity.get()) {
        DocCommand set(driver, vyxDmDocCmdSetSecurity, id);
        if (!set)
            return E_OUTOFMEMORY;
        set.lend({}, cmd->pSecurity);
        const HRESULT hr = set.send();
        if (FAILED(hr)) {
            set.copyErrorTo(cmd);
            return hr;
        }
    }
    if ((flags & kDataCpDocs) && cmd->pCpDoc.get())
        cpDocs(cmd, 6, driver);   // writes the set's link objects
    if (flags & kDataPostStep)
        postStep(id, 30, 1, driver);
    return S_OK;
}

// ---- Property assignments ---------------------------------------------------------------

inline constexpr std::size_t kAssignEntrySize = 536;
inline constexpr int kAssignEntryCount = 10;
inline constexpr std::size_t kAssignName = 256;
inline constexpr std::size_t kAssignMode = 516;
inline constexpr std::size_t kAssignScope = 520;
inline constexpr std::size_t kAssignNumber = 524;

const BYTE* assignEntry(const DmCmd* cmd, int i)
{
    return reinterpret_cast<const BYTE*>(cmd) + kArgs + static_cast<std::size_t>(i) * kAssignEntrySize;
}

std::string entryText(const BYTE* entry, std::size_t offset, std::size_t size)
{
    const char* p = reinterpret_cast<const char*>(entry) + offset;
    return std::string(p, strnlen(p, size));
}

// The id of the document with its version text replaced.
DocId withVersion(const DocId& id, LONG libType, const std::string& version)
{
    DocId copy = id;
    if (libType == vyxLibTypeBrixomDS)
        vyxutil_utlSafeStrcpy(copy.id.brixom.achVersionId, sizeof copy.id.brixom.achVersionId, version.c_str());
    else
        vyxutil_utlSafeStrcpy(copy.id.holdfast.achVersion, sizeof copy.id.holdfast.achVersion, version.c_str());
    return copy;
}

// The versions an assignment entry's scope names, as version texts; an
// empty text stands for the id's own version.
std::vector<std::string> scopeVersions(const BYTE* entry, long current)
{
    const LONG scope = get<LONG>(entry, kAssignScope);
    const std::string n = entryText(entry, kAssignNumber, kAssignEntrySize - kAssignNumber);
    switch (scope) {
    case 0: return {std::to_string(current)};
    case 1: return {std::to_string(current - std::strtol(n.c_str(), nullptr, 10))};
    case 2: return {n};
    case 3: {
        std::vector<std::string> all;
        for (long v = 1; v <= current; ++v)
            all.push_back(std::to_string(v));
        return all;
    }
    default: return {std::string()};
    }
}

HRESULT propertiesByVersion(DmCmd* cmd, utlVyxList* docIds, IVyxDmsLibrary* driver, LONG libType,
                            const char* versionProperty)
{
    auto* ids = static_cast<DocId*>(docIds->pArray.get());
    for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
        DocId id = ids[i];
        Profile profile(driver);
        if (!profile.get() || FAILED(runDocumentData(driver, &id, kDataRead, kDataProfile, profile.slot(), {})))
            continue;
        char current[21] = {};
        if (FAILED(vyxdmobj_DocProfileGetAttrValue(current, sizeof current, versionProperty, profile.get())) ||
            !current[0]) {
            CDTWS_ERROR("ERROR: The current version number cannot be read");
            continue;
        }
        const long currentNumber = std::strtol(current, nullptr, 10);
        for (int e = 0; e < kAssignEntryCount; ++e) {
            const BYTE* entry = assignEntry(cmd, e);
            if (!entry[kAssignName])
                break;
            vyxcdtws_propertiesAssignValueToProfile(profile.get(), entry);
            for (const std::string& version : scopeVersions(entry, currentNumber)) {
                DocId target = version.empty() ? id : withVersion(id, libType, version);
                runDocumentData(driver, &target, kDataWrite, kDataProfile, profile.slot(), {});
            }
        }
        postStep(&id, cmd->cmdId, 1, driver);
    }
    return S_OK;
}

// Cuts the text to at most size bytes without splitting a UTF-8 character.
void cutToBytes(std::string& text, std::size_t size)
{
    if (text.size() <= size)
        return;
    std::size_t end = size;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

}  // namespace

// ---- Document data -----------------------------------------------------------------------

HRESULT vyxcdtws_documentData(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_documentData");
    HRESULT hr = S_OK;
    if (!cmd) {
        hr = cdtws::kNoCommandRecord;
    } else {
        const LONG mode = get<LONG>(cmd, kArgs);
        const DWORD flags = get<DWORD>(cmd, kArgs + 4);
        if (mode == kDataRead)
            hr = readData(cmd, flags, libraryType(driver), driver);
        else if (mode == kDataWrite)
            hr = writeData(cmd, flags, driver);
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_docprofilesDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docprofilesDocIdList");
    (void)cmd;
    utlVyxList profiles{};
    if (extra && extra->vt != plat::VT_EMPTY)
        vyxdmobj_DocProfileListCreateFromVariant(&profiles, extra);
    auto* ids = docIds ? static_cast<DocId*>(docIds->pArray.get()) : nullptr;
    for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
        DocId id = ids[i];
        DWORD flags = kDataProfile | kDataSecurity;
        if (vyxdmobj_DocIdVersionIsEmpty(&id))
            flags |= kDataLatest;
        Profile profile(driver);
        if (!profile.get())
            continue;
        runDocumentData(driver, &id, kDataRead, flags, profile.slot(), {});
        vyxdmobj_DocProfileListAddDocProfile(&profiles, profile.get());
    }
    if (extra) {
        plat::VariantClear(extra);
        vyxdmobj_DocProfileListWriteToVariant(extra, &profiles);
    }
    vyxdmobj_DocProfileListFree(&profiles);
    timing.end(S_OK);
    return S_OK;
}

// ---- Properties ----------------------------------------------------------------------------

HRESULT vyxcdtws_propertiesAssignValueToProfile(DmObj* profile, const BYTE* entry)
{
    const std::string name = entryText(entry, kAssignName, kAssignMode - kAssignName);
    if (name.empty()) {
        plat::tracef(cdtws::traceLog(), plat::kTraceError, "ERROR: Zero-length property. Returning: %d",
                     static_cast<int>(E_FAIL));
        return E_FAIL;
    }
    ProfileAttr* attr = nullptr;
    if (FAILED(vyxdmobj_DocProfileGetAttrPtr(&attr, name.c_str(), profile)) || !attr) {
        CDTWS_ERROR("ERROR: Error getting attribute pointer");
        return E_FAIL;
    }
    const char* held = attr->pchValue.get();
    const std::string current = held ? std::string(held) : std::string();
    const std::string value = entryText(entry, 0, kAssignName);
    std::string text;
    switch (get<LONG>(entry, kAssignMode)) {
    case 0: text = value; break;
    case 1:
        text = current;
        if (profile->hdr.libType == vyxLibTypeBrixomDS && (attr->dwLibTypeBits & kPropDefMultiValue) &&
            !current.empty())
            text += ", ";
        text += value;
        break;
    case 3: break;
    default: return E_FAIL;   // no such assignment: the profile stays as it was
    }
    if (attr->lValueSize > 0)
        cutToBytes(text, static_cast<std::size_t>(attr->lValueSize));
    if (strcasecmp(text.c_str(), current.c_str()) != 0)
        attr->dwFlags |= kProfileAttrApply;
    vyxdmobj_DocProfileSetAttrValue(text.c_str(), name.c_str(), profile);
    return S_OK;
}

HRESULT vyxcdtws_propertiesDocIdListVelcorDoc(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_propertiesDocIdListVelcorDoc");
    auto* ids = static_cast<DocId*>(docIds->pArray.get());
    for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
        DocId id = ids[i];
        Profile profile(driver);
        if (!profile.get() || FAILED(runDocumentData(driver, &id, kDataRead, kDataProfile, profile.slot(), {})))
            continue;
        for (int e = 0; e < kAssignEntryCount && assignEntry(cmd, e)[kAssignName]; ++e)
            vyxcdtws_propertiesAssignValueToProfile(profile.get(), assignEntry(cmd, e));
        runDocumentData(driver, &id, kDataWrite, kDataProfile, profile.slot(), {});
        postStep(&id, cmd->cmdId, 1, driver);
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_propertiesDocIdListBrixom(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_propertiesDocIdListBrixom");
    propertiesByVersion(cmd, docIds, driver, vyxLibTypeBrixomDS, "brxDocCurVerNum");
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_propertiesDocIdListHoldfastMgr(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_propertiesDocIdListHoldfastMgr");
    propertiesByVersion(cmd, docIds, driver, vyxLibTypeHoldfastMgr, "VERSIONID");
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_propertiesDocIdList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_propertiesDocIdList");
    HRESULT hr = S_OK;
    if (!cmd)
        hr = cdtws::kNoCommandRecord;
    else if (!docIds)
        hr = cdtws::kNoIdList;
    else {
        switch (libraryType(driver)) {
        case vyxLibTypeBrixomDS: hr = vyxcdtws_propertiesDocIdListBrixom(cmd, docIds, extra, driver); break;
        case vyxLibTypeVelcorDoc: hr = vyxcdtws_propertiesDocIdListVelcorDoc(cmd, docIds, extra, driver); break;
        case vyxLibTypeHoldfastMgr: hr = vyxcdtws_propertiesDocIdListHoldfastMgr(cmd, docIds, extra, driver); break;
        default: hr = E_FAIL; break;
        }
    }
    timing.end(hr);
    return hr;
}

