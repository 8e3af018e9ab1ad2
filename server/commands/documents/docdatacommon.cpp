// server/commands/documents/docdatacommon.cpp — what the document-data
// handlers share: command records of their own, document commands sent
// through the driver with lent profiles and security lists, the post-step
// after a change.

#include "server/commands/documents/docdata.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "server/commands/utilities/cduts.h"
#include "interfaces/vyxdms.h"

namespace docdata {

// ---- Command records of our own ----------------------------------------------------------

Command::Command(IVyxDmsLibrary* driver, LONG cmdId) : libType_(libraryType(driver))
{
    DmObj* obj = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&obj, libType_, vyxDmObjTypeDmCmd, nullptr))) {
        vyxdmobj_ObjectAllocFree(&obj);
        return;
    }
    cmd_ = reinterpret_cast<DmCmd*>(obj);
    cmd_->cmdId = cmdId;
}

Command::~Command()
{
    DmObj* obj = reinterpret_cast<DmObj*>(cmd_);
    vyxdmobj_DmCmdAllocFree(&obj);
}

DmObj* Command::newProfile()
{
    if (!cmd_ || FAILED(vyxutil_utlMemAlloc(&cmd_->pProfile, 1, 1, sizeof(DocProfile))))
        return nullptr;
    vyxdmobj_ObjectInitialize(cmd_->pProfile.get(), libType_, vyxDmObjTypeDocProfile, nullptr);
    return cmd_->pProfile.get();
}

utlVyxList* Command::newSecurity()
{
    if (!cmd_ || FAILED(vyxutil_utlMemAlloc(&cmd_->pSecurity, 1, 1, sizeof(utlVyxList))))
        return nullptr;
    return cmd_->pSecurity.get();
}

void Command::setData(LONG mode, DWORD flags)
{
    put<LONG>(cmd_, kArgs, mode);
    put<DWORD>(cmd_, kArgs + 4, flags);
}

void Command::setCurrent(const DocId& id) { std::memcpy(&cdtws::currentDocId(cmd_), &id, sizeof id); }

// ---- Profiles and lists of our own ------------------------------------------------------

Profile::Profile(IVyxDmsLibrary* driver)
{
    if (SUCCEEDED(vyxutil_utlMemAlloc(&slot_, 1, 1, sizeof(DocProfile))))
        vyxdmobj_ObjectInitialize(slot_.get(), libraryType(driver), vyxDmObjTypeDocProfile, nullptr);
}

Profile::~Profile()
{
    // A profile moved into a list (kind cleared) no longer owns its attributes.
    if (DmObj* p = slot_.get(); p && p->hdr.objType == vyxDmObjTypeDocProfile)
        vyxdmobj_DocProfileFree(p);
    vyxutil_utlMemFree(&slot_);
}

SecurityList::SecurityList() { vyxutil_utlMemAlloc(&slot_, 1, 1, sizeof(utlVyxList)); }

SecurityList::~SecurityList()
{
    if (utlVyxList* list = slot_.get())
        vyxdmobj_SecurityListFree(list);
    vyxutil_utlMemFree(&slot_);
}

// ---- Document data on one document ------------------------------------------------------

HRESULT runDocumentData(IVyxDmsLibrary* driver, DocId* id, LONG mode, DWORD flags, plat::Slot<DmObj> profile,
                        plat::Slot<utlVyxList> security, DmCmd* errorTo)
{
    Command data(driver, 216);
    if (!data)
        return E_OUTOFMEMORY;
    data.setData(mode, flags);
    data.setCurrent(*id);
    data->pProfile = profile;
    data->pSecurity = security;
    const HRESULT hr = vyxcdtws_documentData(data.get(), nullptr, driver);
    // The id comes back as the read left it (the latest version's, when asked for).
    std::memcpy(id, &cdtws::currentDocId(data.get()), sizeof *id);
    if (FAILED(hr) && errorTo)
        std::memcpy(errorTo->errorDesc, data->errorDesc, sizeof errorTo->errorDesc);
    data->pProfile = {};
    data->pSecurity = {};
    return hr;
}

HRESULT postStep(DocId* id, LONG cmdId, LONG transitionMode, IVyxDmsLibrary* driver)
{
    vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, id, cmdId, 0, driver);
    if (!(id->dwRowFlags & cdtws::kDocIdLifecycleControl))
        return S_OK;
    return vyxcdtws_transitionDocId(id, transitionMode, cmdId, driver);
}

}  // namespace docdata
