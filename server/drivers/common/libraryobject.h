// server/drivers/common/libraryobject.h — the COM object every library
// driver is: IVyxDmsLibrary with its dispatch table and error info, and the
// members that answer the same in every driver (the library type, the
// module's version, whether the library log is on and its file).
//
// Derived is the driver's class; it gives `currentSession()`, the session
// of the login the calls run under now.
#pragma once

#include "interfaces/vyxdms.h"
#include "interfaces/vyxdmstable.h"

#include "core/objects/session/session.h"
#include "core/util/fileprogram.h"

#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"

#include <cstring>
#include <string>

QAN_INTERFACE_ID(IVyxDmsLibrary, IID_IVyxDmsLibrary)

namespace drvcommon {

template <class Derived, LONG LibType>
class LibraryObject : public plat::DualDispatch<IVyxDmsLibrary, vyxDmsLibraryDispatchTable>,
                      public plat::ISupportErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsLibrary, static_cast<IVyxDmsLibrary*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsLibrary*>(this)},
                                       {&plat::IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(this)}});
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IVyxDmsLibrary ? S_OK : S_FALSE; }

    HRESULT get_LibraryType(LONG* type) override
    {
        if (!type)
            return E_POINTER;
        *type = LibType;
        return S_OK;
    }

    HRESULT GetVersion(LONG* major, LONG* minor, LONG* build, LONG* patch) override
    {
        if (!major || !minor || !build || !patch)
            return E_POINTER;
        return qanutil::moduleVersions(plat::comServerModulePath(), major, minor, build, patch);
    }

    HRESULT get_LoggingEnabled(VARIANT_BOOL* enabled) override
    {
        if (!enabled)
            return E_POINTER;
        *enabled = session().lSessionLog == 1 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT get_LogFileName(BSTR* fileName) override
    {
        if (!fileName)
            return E_POINTER;
        const LibSession& s = session();
        *fileName = plat::bstrFromUtf8(
            std::string(s.achSessionLogFile, ::strnlen(s.achSessionLogFile, sizeof s.achSessionLogFile)));
        return *fileName ? S_OK : E_OUTOFMEMORY;
    }

private:
    const LibSession& session() const { return static_cast<const Derived*>(this)->currentSession(); }
};

// A new driver object of class T; the driver cannot be aggregated.
template <class T>
HRESULT createLibraryObject(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (outer && iid != plat::IID_IUnknown) {
        if (object)
            *object = nullptr;
        return plat::CLASS_E_NOAGGREGATION;
    }
    return plat::ComObject<T>::create(outer, iid, object);
}

}  // namespace drvcommon
