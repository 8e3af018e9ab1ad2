// platform/comref.h — one held reference to a COM interface, given back when
// the holder goes.
#pragma once

namespace plat {

template <class I>
struct ComRef {
    I* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (p)
            p->Release();
    }
    I* operator->() const noexcept { return p; }
    // Where a call that hands out a reference puts it (void** form).
    void** out() noexcept { return reinterpret_cast<void**>(&p); }
    // Hands the reference to the caller.
    I* release() noexcept
    {
        I* taken = p;
        p = nullptr;
        return taken;
    }
};

} // namespace plat
