// server/commands/documents/doccmd.cpp — the library type of the driver and
// the document command round trip that every handler makes.

#include "server/commands/documents/cdtws.h"

#include "core/objects/dmobj.h"
#include "core/objects/variants/objvariant.h"
#include "interfaces/vyxplaincmd.h"
#include "platform/comref.h"

#include <cstring>

namespace cdtws {

LONG libraryType(IVyxDmsLibrary* driver)
{
    LONG type = 0;
    if (!driver || FAILED(driver->get_LibraryType(&type)))
        return 0;
    return type;
}

DocCommand::DocCommand(IVyxDmsLibrary* driver, LONG code, const DocId* docId) : driver_(driver)
{
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&record_, libraryType(driver), vyxDmObjTypeDocCmd, nullptr))) {
        record_ = nullptr;
        return;
    }
    get()->docCmd = code;
    if (docId)
        get()->docId = *docId;
}

DocCommand::~DocCommand()
{
    if (!record_)
        return;
    // The lent objects go back to their owner untouched.
    get()->pProfile = {};
    get()->pSecurity = {};
    vyxdmobj_ObjectAllocFree(&record_);
}

void DocCommand::lend(plat::Slot<DmObj> profile, plat::Slot<utlVyxList> security)
{
    profile_ = profile;
    security_ = security;
}

HRESULT DocCommand::send(VARIANT* second)
{
    if (!record_ || !driver_)
        return E_FAIL;
    // A driver that runs the command on the record itself answers in it, the
    // lent objects changed where they are.
    plat::ComRef<IVyxDmsRecordCmd> direct;
    if (SUCCEEDED(driver_->QueryInterface(IID_IVyxDmsRecordCmd, direct.out())) && direct.p) {
        plat::Variant local;
        get()->pProfile = profile_;
        get()->pSecurity = security_;
        const HRESULT hr = direct.p->DocCmdRecord(record_, second ? second : &local);
        get()->pProfile = {};
        get()->pSecurity = {};
        return hr;
    }
    // A driver of this process may take and give back the record uncompressed.
    plat::ComRef<IVyxDmsPlainCmd> plain;
    if (FAILED(driver_->QueryInterface(IID_IVyxDmsPlainCmd, plain.out())))
        plain.p = nullptr;
    plat::Variant command;
    get()->pProfile = profile_;
    get()->pSecurity = security_;
    HRESULT hr = plain.p ? vyxdmobj_ObjectWriteToPlainVariant(&command, record_)
                         : vyxdmobj_ObjectWriteToVariant(&command, record_);
    get()->pProfile = {};
    get()->pSecurity = {};
    if (FAILED(hr))
        return hr;
    plat::Variant local;
    hr = plain.p ? plain.p->DocCmdPlain(&command, second ? second : &local)
                 : driver_->DocCmd(&command, second ? second : &local);
    // Rebuilt from the answer, into the lent objects.
    get()->pProfile = profile_;
    get()->pSecurity = security_;
    if (command.vt != plat::VT_EMPTY && FAILED(vyxdmobj_ObjectCreateFromVariant(record_, &command)) && !FAILED(hr))
        hr = E_FAIL;
    get()->pProfile = {};
    get()->pSecurity = {};
    return hr;
}

void DocCommand::copyErrorTo(DmCmd* cmd) const
{
    if (record_ && cmd)
        std::memcpy(cmd->errorDesc, get()->errorDesc, sizeof cmd->errorDesc);
}

} // namespace cdtws
