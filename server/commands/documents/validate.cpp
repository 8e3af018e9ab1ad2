// server/commands/documents/validate.cpp — document ids filled from their
// profiles: the status bits, class, state, version, file name and check-out
// bit, one id (for the handlers) or a whole list (command 53).

#include "server/commands/documents/cdtws.h"

#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"

#include <cstring>

using cdtws::kNameSize;

namespace {

// The argument area of command 53 and of the read command.
constexpr std::size_t kArgClassName = 3828;
constexpr std::size_t kArgStateName = 3828 + 65;
constexpr std::size_t kArgWantClass = 3828 + 132;
constexpr std::size_t kArgWantState = 3828 + 136;
constexpr std::size_t kArgWantVersion = 3828 + 140;
constexpr std::size_t kArgWantCheckout = 3828 + 144;
constexpr std::size_t kArgWantFileName = 3828 + 148;

// Profile flags (offset 500) and the document id status bits they set.
constexpr std::size_t kProfileFlags = 500;
constexpr DWORD kProfileCheckedOut = 1u << 1, kProfileNoContent = 1u << 2, kProfileOnline = 1u << 3;
constexpr DWORD kIdCheckedOut = 1u << 0, kIdNoContent = 1u << 1, kIdOnline = 1u << 9;
// Data flags of command 216: bit 1 the profile, bit 4 (left clear) its other form.
constexpr DWORD kDataProfile = 1u << 1;

struct Wanted {
    LONG cls = 1, state = 1, version = 0, fileName = 1, checkout = 1;
    char className[kNameSize] = {};
    char stateName[kNameSize] = {};
};

// A record of the driver's library type, freed when it goes.
struct Object {
    DmObj* object = nullptr;
    Object(IVyxDmsLibrary* driver, LONG kind)
    {
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, cdtws::libraryType(driver), kind, nullptr)))
            object = nullptr;
    }
    ~Object() { vyxdmobj_ObjectAllocFree(&object); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

// The profile of the document through command 216 (read, the profile only);
// the profile is lent to the read command for the call.
HRESULT readProfile(DmCmd* read, DmObj* profile, const DocId& docId, IVyxDmsLibrary* driver)
{
    cdtws::currentDocId(read) = docId;
    read->pProfile = plat::Slot<DmObj>::adopt(profile);
    const HRESULT hr = vyxcdtws_documentData(read, nullptr, driver);
    read->pProfile.release();
    return hr;
}

// Makes the read command of command 216 (mode 1, the profile).
void prepareRead(DmCmd* read)
{
    read->cmdId = 216;
    cdtws::field<LONG>(read, kDmCmdSubCommand) = 1;
    cdtws::field<DWORD>(read, kDmCmdModeFlags) = kDataProfile;
}

// Takes the names still empty and wanted from the library configuration.
void fillNamesFromConfiguration(Wanted& w, IVyxDmsLibrary* driver)
{
    if (!((w.cls && !w.className[0]) || (w.state && !w.stateName[0])))
        return;
    Object cfg(driver, vyxDmObjTypeLibCfg);
    if (!cfg.object || FAILED(vyxcduts_cfgRead(cfg.object, driver, 1)))
        return;
    const LibCfgProperties& names = reinterpret_cast<LibCfg*>(cfg.object)->properties;
    if (!w.className[0])
        vyxutil_utlSafeStrncpy(w.className, sizeof w.className, names.achClass, sizeof names.achClass);
    if (!w.stateName[0])
        vyxutil_utlSafeStrncpy(w.stateName, sizeof w.stateName, names.achState, sizeof names.achState);
}

// A property value into a field of the id, when the profile has it.
template <std::size_t N>
void takeValue(char (&field)[N], const char* property, const DmObj* profile, std::size_t limit = N)
{
    char value[261] = {};
    if (!property[0] || FAILED(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, property, profile)))
        return;
    value[limit < sizeof value ? limit - 1 : sizeof value - 1] = '\0';
    vyxutil_utlSafeStrcpy(field, N, value);
}

void fill(DocId* id, const DmObj* profile, const Wanted& w, LONG libType)
{
    const DWORD flags = cdtws::field<DWORD>(profile, kProfileFlags);
    auto copyBit = [&](DWORD from, DWORD to) { id->dwRowFlags = (flags & from) ? (id->dwRowFlags | to) : (id->dwRowFlags & ~to); };
    copyBit(kProfileNoContent, kIdNoContent);
    copyBit(kProfileOnline, kIdOnline);
    if (w.checkout)
        copyBit(kProfileCheckedOut, kIdCheckedOut);
    switch (libType) {
    case vyxLibTypeBrixomDS:
        if (w.fileName)
            takeValue(id->achFileName, "brxVerFileName", profile);
        if (w.version)
            takeValue(id->id.brixom.achVersionId, "brxDocCurVerNum", profile);
        break;
    case vyxLibTypeVelcorDoc:
        if (w.fileName)
            takeValue(id->achFileName, "FileName", profile, 256);
        if (w.version) {
            takeValue(id->id.velcor.achVersion, "VersionNumber", profile);
            takeValue(id->id.velcor.achDraft, "DraftNumber", profile);
        }
        break;
    case vyxLibTypeHoldfastMgr:
        if (w.fileName)
            takeValue(id->achFileName, "FileName", profile);
        if (w.version)
            takeValue(id->id.holdfast.achVersion, "VERSIONID", profile);
        break;
    default:
        break;
    }
    if (w.cls)
        takeValue(id->achDisplay2, w.className, profile);
    if (w.state)
        takeValue(id->achDisplay3, w.stateName, profile);
}

} // namespace

HRESULT vyxcdtws_validateDocIdData(DocId* docId, DmObj* profile, LONG wantClass, LONG wantState, LONG wantVersion,
                                   LONG wantFileName, LONG wantCheckout, DmCmd* cmd, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_validateDocIdData");
    if (docId) {
        Wanted w;
        w.cls = wantClass;
        w.state = wantState;
        w.version = wantVersion;
        w.fileName = wantFileName;
        w.checkout = wantCheckout;
        Object own(driver, vyxDmObjTypeDocProfile);
        bool read = profile != nullptr;
        if (!profile && own.object) {
            Object command(driver, vyxDmObjTypeDmCmd);
            if (command.object) {
                DmCmd* readCmd = reinterpret_cast<DmCmd*>(command.object);
                prepareRead(readCmd);
                read = SUCCEEDED(readProfile(readCmd, own.object, *docId, driver));
                profile = own.object;
            }
        }
        if (read) {
            if (cmd) {
                vyxutil_utlSafeStrncpy(w.className, kNameSize, &cdtws::field<char>(cmd, kArgClassName), kNameSize);
                vyxutil_utlSafeStrncpy(w.stateName, kNameSize, &cdtws::field<char>(cmd, kArgStateName), kNameSize);
            }
            fillNamesFromConfiguration(w, driver);
            fill(docId, profile, w, cdtws::libraryType(driver));
        }
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_validateDocIdDataByList(DmCmd* cmd, utlVyxList* docIds, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_validateDocIdDataByList");
    Wanted w;
    if (cmd) {
        vyxutil_utlSafeStrncpy(w.className, kNameSize, &cdtws::field<char>(cmd, kArgClassName), kNameSize);
        vyxutil_utlSafeStrncpy(w.stateName, kNameSize, &cdtws::field<char>(cmd, kArgStateName), kNameSize);
        w.cls = cdtws::field<LONG>(cmd, kArgWantClass);
        w.state = cdtws::field<LONG>(cmd, kArgWantState);
        w.version = cdtws::field<LONG>(cmd, kArgWantVersion);
        w.checkout = cdtws::field<LONG>(cmd, kArgWantCheckout);
        w.fileName = cdtws::field<LONG>(cmd, kArgWantFileName);
    }
    fillNamesFromConfiguration(w, driver);
    const LONG libType = cdtws::libraryType(driver);
    Object command(driver, vyxDmObjTypeDmCmd);
    if (docIds && command.object) {
        DmCmd* read = reinterpret_cast<DmCmd*>(command.object);
        prepareRead(read);
        auto* ids = static_cast<DocId*>(docIds->pArray.get());
        for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
            Object profile(driver, vyxDmObjTypeDocProfile);
            if (profile.object && SUCCEEDED(readProfile(read, profile.object, ids[i], driver)))
                fill(&ids[i], profile.object, w, libType);
        }
    }
    timing.end(S_OK);
    return S_OK;
}
