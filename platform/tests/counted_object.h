// A reference-counted automation object for tests: counts its references and
// records when it is destroyed, so that tests can check who holds what.
#pragma once

#include "platform/unknown.h"

namespace plattest {

class CountedObject : public plat::IDispatch {
public:
    // Starts with one reference, held by the creator.
    explicit CountedObject(bool* destroyed = nullptr) : destroyed_(destroyed) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return plat::E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || (iid == IID_IDispatch && dispatch_))
            *object = static_cast<plat::IDispatch*>(this);
        else
            return plat::E_NOINTERFACE;
        AddRef();
        return plat::S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // No members to call by name.
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return plat::S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return plat::E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, plat::LCID, DISPID*) override
    {
        return plat::DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, plat::LCID, WORD, DISPPARAMS*, plat::VARIANT*, EXCEPINFO*, UINT*) override
    {
        return plat::DISP_E_MEMBERNOTFOUND;
    }

    ULONG refs() const { return refs_; }
    // Makes QueryInterface refuse IID_IDispatch, as a plain object would.
    void refuseDispatch() { dispatch_ = false; }

protected:
    // Objects that call members by name derive and give GetIDsOfNames and
    // Invoke of their own.
    virtual ~CountedObject()
    {
        if (destroyed_)
            *destroyed_ = true;
    }

private:
    ULONG refs_ = 1;
    bool dispatch_ = true;
    bool* destroyed_;
};

} // namespace plattest
