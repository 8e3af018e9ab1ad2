// server/commands/utilities/cfuts/documentread.cpp — a document's current
// profile as the library gives it to the driver's login, and so whether
// that login may read the document.
//
// The profile is read with the document data command through the driver,
// so the repository applies the login's own rights to it (an access list
// that keeps the user out refuses the read): the server judges a read from
// its record of the login, never from what the client says of the
// document. The administrator's login (the services, the designer) reads
// every document.

#include "server/commands/utilities/cfuts/cfutsinternal.h"

#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "library/lbcmd/vyxlbcmd.h"

using namespace cfuts;

namespace {

constexpr LONG kDocDataCmd = 216;
constexpr LONG kDocDataProfile = 1;      // the sub-command that reads the profile
constexpr LONG kDocDataCurrent = 2;      // of the document's current version

}  // namespace

HRESULT vyxcfuts_documentReadProfile(DmObj* profile, const DocId* docId, IVyxDmsLibrary* driver)
{
    if (!profile || !docId || !driver)
        return E_POINTER;
    ObjectPtr command = makeObject(vyxDmObjTypeDmCmd, driver);
    if (!command)
        return E_OUTOFMEMORY;
    auto* cmd = as<DmCmd>(command);
    cmd->cmdId = kDocDataCmd;
    std::memcpy(text(cmd, kDmCmdDocId), docId, sizeof(DocId));
    setField(cmd, kDmCmdSubCommand, kDocDataProfile);
    setField(cmd, kDmCmdModeFlags, kDocDataCurrent);
    HRESULT hr = vyxutil_utlMemAlloc(&cmd->pProfile, 1, 1, sizeof(DocProfile));
    if (FAILED(hr))
        return hr;
    vyxdmobj_ObjectInitialize(cmd->pProfile.get(), profile->hdr.libType, vyxDmObjTypeDocProfile, nullptr);
    hr = vyxlbcmd_cmdProcessServiceDocumentCmd(nullptr, cmd, driver, 0);
    if (FAILED(hr))
        return hr;
    if (!cmd->pProfile)
        return E_FAIL;
    vyxdmobj_ObjectFree(profile);
    return vyxdmobj_ObjectCopy(profile, cmd->pProfile.get());
}

HRESULT vyxcfuts_documentReadAllowed(const DocId* docId, IVyxDmsLibrary* driver)
{
    if (!docId || !driver)
        return E_POINTER;
    if (vyxcfuts_sessionIsLibraryAdmin(driver))
        return S_OK;
    ObjectPtr profile = makeObject(vyxDmObjTypeDocProfile, driver);
    if (!profile)
        return E_OUTOFMEMORY;
    if (SUCCEEDED(vyxcfuts_documentReadProfile(profile.get(), docId, driver)))
        return S_OK;
    CFUTS_ERROR("Document read refused: the library does not let the user read the document.");
    return E_ACCESSDENIED;
}
