// imaging/model/resref.h — a reference to a resource kept elsewhere under a
// name (an overlay or segment page), and the metaobject pipe of one.
//
// The reference finds the resource through its owner the first time it needs
// it and keeps its own copy from then on; nearly every operation is then the
// copy's. Its type and level decide whether the resource takes part in an
// output: 0 always, 1 when selector 1 >= level, 2 when selector 2 < level,
// 3 when selector 3 >= level (painted as a plain rectangle of the
// resource's size), 4 never.
#pragma once

#include "imaging/model/mopipe.h"
#include "imaging/model/resource.h"

#include <cstdint>

namespace vexa {

class NLStr;
class ResRefMetaobj;

// References being resolved within one another, at most: a resource that
// refers to itself, directly or through others, ends there as a missing one.
constexpr std::uint16_t kMaxReferenceNesting = 16;

class ResRef : public PData {
public:
    ResRef(const NLStr& name, std::uint32_t type, std::uint32_t level);
    // Takes over the metaobject.
    explicit ResRef(ResRefMetaobj* metaobject);
    ~ResRef() override;

    Error crop(const Rect& area, std::uint32_t flag) override;
    void querySize(std::int32_t& width, std::int32_t& height) const override;
    Error queryExtents(std::int32_t unit, Ration& width, Ration& height) const override;
    void queryXResolution(Resolution& out) const override;
    void queryYResolution(Resolution& out) const override;
    Error queryName(Str& name) const override;
    Error queryContentRect(Rect& rect) const override;
    // The request's value1 to value3 are the three selectors.
    Error createImgSrc(const RasterRequest& request, ImgSrc*& source) override;
    Error createMOSource(std::uint32_t option, MOPipe*& pipe) override;
    std::uint32_t queryMaxColorSpace() const override { return queryColorSpace(); }
    Error rotate(std::uint16_t angle) override;
    Error duplicateData(PData*& copy) const override;
    std::uint32_t queryType() const override { return kPresTypeResourceRef; }
    std::uint16_t queryBitsPerPixel() const override;
    std::uint32_t queryColorSpace() const override;
    bool isIncluded(std::uint16_t first, std::uint16_t second, std::uint16_t third) const override;

    using Resource::queryXResolution;
    using Resource::queryYResolution;

    // The referred resource (still the reference's); warning 4 without one.
    Error queryResource(Resource*& resource) const;
    // Types outside 1 to 4 read 0.
    std::uint32_t referenceType() const;
    std::uint32_t level() const;
    // The next use asks the owner for the resource again.
    void forgetResource() { target_ = nullptr; }
    const ResRefMetaobj* metaobject() const { return meta_; }

private:
    // Asks the owner once for the resource.
    void resolve() const;
    Error paintRectangle(const RasterRequest& request, ImgSrc*& source) const;

    ResRefMetaobj* meta_ = nullptr;
    mutable Resource* target_ = nullptr;
};

// The reference's metaobject, then end metaobjects.
class ResRefMOS : public MOPipe {
public:
    explicit ResRefMOS(const ResRef& reference, std::int32_t position = 0)
        : reference_(reference), position_(position)
    {
    }
    Error getNext(Metaobj*& next) override;
    // Positions 0 (before the reference), 1 (before the end), 2 (at the end).
    Error seek(std::int32_t offset, std::int32_t origin, std::int32_t& position) override;
    MOPipe* clone() override;

private:
    const ResRef& reference_;
    std::int32_t position_;
};

} // namespace vexa
