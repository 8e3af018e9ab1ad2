// imaging/model/resource.h — the bases of the document model's resources and
// presentation objects, with the answers their classes give when they have
// nothing of their own.
//
// The document model proper (pages, images, graphics, texts, references)
// builds on these; here are only the bases and the fixed answers.
#pragma once

#include "imaging/api/export.h"
#include "imaging/foundation/array.h"
#include "imaging/foundation/map.h"

#include <cstdint>

namespace vexa {

// Presentation-object types.
enum : std::uint32_t {
    kPresTypeImage = 0,
    kPresTypeText = 1,
    kPresTypeResourceRef = 2,
    kPresTypeGraphic = 3,
};

class Resource : public ExportNfy {
public:
    explicit Resource(std::uint32_t kind) : ExportNfy(kind) {}
    // A resource without a resolution of its own: 0 per inch.
    virtual Resolution queryXResolution() const { return Resolution(0.0, kUnitInch); }
    virtual Resolution queryYResolution() const { return Resolution(0.0, kUnitInch); }

protected:
    std::uint32_t owner_ = 0;
    std::uint32_t ownerData_ = 0;
};

// Presentation data: what a page shows.
class PData : public Resource {
public:
    using Resource::Resource;
    virtual std::uint32_t queryType() const = 0;
    virtual std::uint16_t getBitsPerPixel() const { return 0; }
};

class ResRef : public PData {
public:
    explicit ResRef(std::uint32_t referenceType) : PData(kSimKindResourceRef), referenceType_(referenceType) {}
    // A reference is of presentation type 2 whatever it refers to.
    std::uint32_t queryType() const override { return kPresTypeResourceRef; }
    std::uint32_t referenceType() const { return referenceType_; }

private:
    std::uint32_t referenceType_;
};

class PText : public PData {
public:
    PText() : PData(kSimKindPresText) {}
    std::uint32_t queryType() const override { return kPresTypeText; }
    // Text counts as one bit per pixel, whatever its fonts and colours.
    std::uint16_t getBitsPerPixel() const override { return 1; }
};

// A list of plain memory blocks (a text's font list), owning them.
struct PtrList {
    PtrList(std::uint16_t capacity, std::uint16_t shift) : blocks(capacity, shift, true, disposeBlock)
    {
        pending = blocks.pendingError();
    }
    Error pending = 0;
    OwnArray blocks;
};

} // namespace vexa
