// A library driver for tests: counts its references and records when it is
// destroyed; every command answers E_NOTIMPL. Tests that need a method to do
// more derive from it.
#pragma once

#include "interfaces/vyxdms.h"

namespace objtest {

// Lifetime follows the COM rule: Release deletes the object when the count reaches zero, so a
// driver must be made with new and given up through Release. Derived drivers override only the
// methods that their test calls.
class FakeDriver : public IVyxDmsLibrary {
public:
    // Starts with one reference, held by the creator.
    explicit FakeDriver(bool* destroyed = nullptr) : destroyed_(destroyed) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // The out pointer is cleared before the id is checked, so a refused caller finds null
        // there and not a stale value.
        if (!object)
            return plat::E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IVyxDmsLibrary)
            return plat::E_NOINTERFACE;
        *object = static_cast<IVyxDmsLibrary*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return plat::S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is kept in a local because refs_ no longer exists once delete this has run.
        // The count is a plain integer, so a driver belongs to one thread at a time.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG refs() const { return refs_; }

    // None of these stubs writes to its out parameters, so a caller's variables keep the values
    // they had before the call.
    HRESULT GetTypeInfoCount(UINT*) override { return plat::E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return plat::E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override { return plat::E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return plat::E_NOTIMPL;
    }
    HRESULT get_Session(VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT put_Session(const VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT get_LibraryType(LONG*) override { return plat::E_NOTIMPL; }
    HRESULT GetVersion(LONG*, LONG*, LONG*, LONG*) override { return plat::E_NOTIMPL; }
    HRESULT SessionLogin(VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT SessionLogout() override { return plat::E_NOTIMPL; }
    HRESULT ObjectCmd(VARIANT*, VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT SearchForObjects(VARIANT*, VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT CfgCmd(VARIANT*, VARIANT*, IUnknown**, BSTR) override { return plat::E_NOTIMPL; }
    HRESULT VyxSearch(VARIANT*, VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT CfgArchive(VARIANT*, VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT DocIdCmd(VARIANT*, VARIANT*, VARIANT*, IUnknown**, BSTR) override { return plat::E_NOTIMPL; }
    HRESULT CfgReplicate(VARIANT*, VARIANT*, IVyxDmsLibrary*) override { return plat::E_NOTIMPL; }
    HRESULT DocCmd(VARIANT*, VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT FolderCmd(VARIANT*, VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT VyxSearchCmd(VARIANT*, VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT CreateUpload(IUnknown**) override { return plat::E_NOTIMPL; }
    HRESULT get_AdminEnabled(VARIANT_BOOL*) override { return plat::E_NOTIMPL; }
    HRESULT put_AdminEnabled(VARIANT_BOOL) override { return plat::E_NOTIMPL; }
    HRESULT get_LoggingEnabled(VARIANT_BOOL*) override { return plat::E_NOTIMPL; }
    HRESULT get_LogFileName(BSTR*) override { return plat::E_NOTIMPL; }

protected:
    // Being virtual, it lets the delete in Release run a derived driver's destructor too.
    virtual ~FakeDriver()
    {
        if (destroyed_)
            *destroyed_ = true;
    }

private:
    ULONG refs_ = 1;
    // Not owned, and may be null; the flag it points to must outlive the driver.
    bool* destroyed_;
};

} // namespace objtest
