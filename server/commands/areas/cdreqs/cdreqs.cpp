// server/commands/areas/cdreqs/cdreqs.cpp — what the three command servers
// share: records for one call, the session user of a request and the folder
// command.

#include "server/commands/areas/cdreqs/cdreqs.h"

#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "server/commands/dispatch/vyxcmds.h"
#include "interfaces/vyxdms.h"

namespace cdreqs {

ObjectPtr makeObject(LONG kind, LONG libType)
{
    DmObj* obj = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&obj, libType, kind, nullptr)))
        return nullptr;
    return ObjectPtr(obj);
}

LONG libraryTypeOf(IVyxDmsLibrary* driver)
{
    LONG libType = 0;
    if (driver)
        driver->get_LibraryType(&libType);
    return libType;
}

HRESULT fileUnderSessionUser(DmObj* request, IVyxDmsLibrary* driver)
{
    if (!request || !driver)
        return E_FAIL;
    plat::Variant form;
    if (FAILED(driver->get_Session(&form)))
        return E_FAIL;
    LibSession session{};
    if (FAILED(vyxdmobj_ObjectCreateFromVariant(asDmObj(&session), &form)) || session.hdr.objType != vyxDmObjTypeSession) {
        vyxdmobj_ObjectFree(asDmObj(&session));
        return E_FAIL;
    }
    char* user = reinterpret_cast<char*>(request) + kRequestUser;
    char* group = reinterpret_cast<char*>(request) + kRequestGroup;
    vyxdmobj_SessionGetUserAndGroup(user, kNameSize, group, kNameSize, &session);
    vyxdmobj_ObjectFree(asDmObj(&session));
    return user[0] ? S_OK : E_FAIL;
}

}  // namespace cdreqs

// The same in the three libraries: none carries out a folder command.
HRESULT VyxDmCmdServerFolderIdCmd(DmCmd*, utlVyxList*, VARIANT*, IVyxDmsLibrary*)
{
    return E_FAIL;
}
