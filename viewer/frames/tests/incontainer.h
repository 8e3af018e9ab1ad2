// viewer/frames/tests/incontainer.h — the container the in-place tests put
// the viewer into: over the object stand-in, it hands out its two native
// windows (the frame's and the document's).
#pragma once

#include "viewer/frames/inplaceframe.h"

#include <cstdint>

namespace viewer_test {

class InPlaceTestContainer final : public viewer::IInPlaceContainer {
public:
    InPlaceTestContainer(std::uint64_t frame, std::uint64_t document) : frame_(frame), document_(document) {}
    plat::HRESULT QueryInterface(plat::REFIID iid, void** object) override
    {
        if (iid == plat::IID_IUnknown || iid == viewer::IID_IInPlaceContainer) {
            *object = this;
            AddRef();
            return 0;
        }
        *object = nullptr;
        return plat::hresult(0x80004002);
    }
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override { return --refs_; }
    plat::HRESULT GetWindows(std::uint64_t* frame, std::uint64_t* document) override
    {
        *frame = frame_;
        *document = document_;
        return 0;
    }

private:
    std::uint64_t frame_, document_;
    plat::ULONG refs_ = 1;
};

} // namespace viewer_test
