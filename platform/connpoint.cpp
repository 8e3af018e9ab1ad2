// platform/connpoint.cpp — connection points and the raising of events.

#include "platform/connpoint.h"

#include "platform/variant.h"

#include <algorithm>

namespace plat {

ConnectionPoint::ConnectionPoint(REFIID events, IUnknown* owner, IConnectionPointContainer* container) noexcept
    : events_(events), owner_(owner), container_(container)
{
}

ConnectionPoint::~ConnectionPoint() { unadviseAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IConnectionPoint)
        return E_NOINTERFACE;
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG ConnectionPoint::AddRef() { return owner_->AddRef(); }
ULONG ConnectionPoint::Release() { return owner_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (iid == nullptr)
        return E_POINTER;
    *iid = events_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (container == nullptr)
        return E_POINTER;
    *container = container_;
    if (container_)
        container_->AddRef();
    return container_ ? S_OK : E_FAIL;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (cookie == nullptr)
        return E_POINTER;
    *cookie = 0;
    if (sink == nullptr)
        return E_POINTER;
    // An event interface is a dispatch interface: its own id, or IDispatch.
    void* found = nullptr;
    if (FAILED(sink->QueryInterface(events_, &found)) || found == nullptr) {
        found = nullptr;
        if (FAILED(sink->QueryInterface(IID_IDispatch, &found)) || found == nullptr)
            return CONNECT_E_CANNOTCONNECT;
    }
    std::lock_guard<std::mutex> hold(lock_);
    try {
        sinks_.push_back(Sink{nextCookie_, static_cast<IDispatch*>(found)});
    } catch (...) {
        static_cast<IDispatch*>(found)->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = nextCookie_++;
    if (nextCookie_ == 0)
        nextCookie_ = 1;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie)
{
    IDispatch* gone = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto found =
            std::find_if(sinks_.begin(), sinks_.end(), [cookie](const Sink& s) { return s.cookie == cookie; });
        if (found == sinks_.end())
            return CONNECT_E_NOCONNECTION;
        gone = found->dispatch;
        sinks_.erase(found);
    }
    gone->Release();   // outside the lock: the sink may call back
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    if (connections)
        *connections = nullptr;
    return E_NOTIMPL;
}

std::size_t ConnectionPoint::sinkCount() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return sinks_.size();
}

void ConnectionPoint::unadviseAll() noexcept
{
    std::vector<Sink> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        gone.swap(sinks_);
    }
    for (const Sink& s : gone)
        s.dispatch->Release();
}

std::size_t ConnectionPoint::raise(DISPID member, const VARIANT* args, UINT count) noexcept
{
    std::vector<IDispatch*> called;
    try {
        std::lock_guard<std::mutex> hold(lock_);
        called.reserve(sinks_.size());
        for (const Sink& s : sinks_) {
            s.dispatch->AddRef();
            called.push_back(s.dispatch);
        }
    } catch (...) {
        for (IDispatch* d : called)
            d->Release();
        return 0;
    }
    std::vector<VARIANT> reversed(count);
    for (IDispatch* sink : called) {
        // Each sink gets its own copies, last argument first, as Invoke expects.
        bool copied = true;
        for (UINT i = 0; i < count; ++i) {
            VariantInit(&reversed[i]);
            if (FAILED(VariantCopy(&reversed[i], &args[count - 1 - i])))
                copied = false;
        }
        if (copied) {
            DISPPARAMS params{count ? reversed.data() : nullptr, nullptr, count, 0};
            sink->Invoke(member, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
        for (VARIANT& v : reversed)
            VariantClear(&v);
        sink->Release();
    }
    return called.size();
}

} // namespace plat
