// A reference-counted automation object for tests: counts its references and
// records when it is destroyed, so that tests can check who holds what.
#pragma once

#include "platform/unknown.h"

namespace plattest {

class CountedObject final : public plat::IDispatch {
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

    ULONG refs() const { return refs_; }
    // Makes QueryInterface refuse IID_IDispatch, as a plain object would.
    void refuseDispatch() { dispatch_ = false; }

private:
    ~CountedObject()
    {
        if (destroyed_)
            *destroyed_ = true;
    }

    ULONG refs_ = 1;
    bool dispatch_ = true;
    bool* destroyed_;
};

} // namespace plattest
