// viewer/overlays/tests/ovtest_support.h — what the overlay tests share: a
// manager stand-in of a given image size, and a version guard.
#pragma once

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovbase.h"

#include <vector>

namespace ovtest {

// Only what the annotations ask of their manager.
class Host : public qzov::COvHost {
public:
    Host(int width, int height) : width_(width), height_(height) {}
    std::int32_t imageWidth() const override { return width_; }
    std::int32_t imageHeight() const override { return height_; }
    bool keepWithinImage() const override { return keepWithin; }
    bool creating() const override { return creating_; }
    void setCreating(bool on) override { creating_ = on; }
    void setCancelled(bool c) override { cancelled = c; }
    void invalidate(plat::WindowHandle, const qzov::OvRect& r, bool) override { invalidated.push_back(r); }

    bool keepWithin = false;
    bool cancelled = false;
    std::vector<qzov::OvRect> invalidated;

private:
    int width_, height_;
    bool creating_ = false;
};

// Puts the library's write version back at the end of a test.
class VersionGuard {
public:
    explicit VersionGuard(std::uint32_t v) : kept_(qzov::ovApp().writeVersion()) { qzov::ovApp().SetVersion(v); }
    ~VersionGuard() { qzov::ovApp().SetVersion(kept_); }

private:
    std::uint32_t kept_;
};

} // namespace ovtest
