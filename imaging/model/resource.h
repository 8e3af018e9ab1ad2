// imaging/model/resource.h — the bases of the document model's resources and
// presentation objects, and the answers a class gives for what it does not
// do itself.
//
// Everything a page holds or places is a Resource: the page and every piece
// of presentation data (PData: images, graphics, texts, resource
// references). Constructors never fail; a failed step is left in the
// object's error, which the holder reads with queryError. An operation a
// class does not support answers with its default here: crop and
// createImgSrc with warning 14, clone with error 14 and nothing, rotate and
// scale of presentation data with error 14.
#pragma once

#include "imaging/api/export.h"
#include "imaging/foundation/map.h"
#include "imaging/foundation/numbers.h"

#include <cstdint>

namespace vexa {

class ImgSrc;
class MOPipe;
class Str;
struct RasterRequest;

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

    // A second object sharing the holder's data; only the page has one.
    virtual Resource* clone();
    virtual Error crop(const Rect& area, std::uint32_t flag);
    virtual Error queryError() const { return error_; }
    // The pixel grid.
    virtual void querySize(std::int32_t& width, std::int32_t& height) const;
    virtual Error queryExtents(std::int32_t unit, Ration& width, Ration& height) const;
    // Without a resolution of its own: 0 per inch.
    virtual void queryXResolution(Resolution& out) const { out = Resolution(0.0, kUnitInch); }
    virtual void queryYResolution(Resolution& out) const { out = Resolution(0.0, kUnitInch); }
    virtual Error queryMaxBitsPerPixel(std::uint16_t& bits) const = 0;
    // The page, document or reference that holds the object; null when
    // free-standing.
    virtual ExportNfy* queryOwner() const { return owner_; }
    virtual void setOwner(ExportNfy* owner) { owner_ = owner; }
    // An independent copy with data of its own.
    virtual Error duplicate(Resource*& copy) const = 0;
    // May replace the map's scale factors by ones the object delivers more
    // cheaply; the offsets stay.
    virtual Error adjustMap(Map& map, const double* xScale, const double* yScale);
    virtual Error queryName(Str& name) const = 0;
    // The rectangle of the object's pixels that holds real data.
    virtual Error queryContentRect(Rect& rect) const;
    virtual Error createImgSrc(const RasterRequest& request, ImgSrc*& source);
    virtual Error createMOSource(std::uint32_t option, MOPipe*& pipe) = 0;
    virtual std::uint32_t queryMaxColorSpace() const = 0;
    virtual Error queryByteSize(std::uint32_t& bytes) const;
    virtual std::uint32_t queryMixOption() const { return 0; }
    virtual Error rotate(std::uint16_t angle) = 0;

    // The answers of the convenience callers that want a value.
    Resolution queryXResolution() const
    {
        Resolution r;
        queryXResolution(r);
        return r;
    }
    Resolution queryYResolution() const
    {
        Resolution r;
        queryYResolution(r);
        return r;
    }

protected:
    Error error_ = 0;

private:
    ExportNfy* owner_ = nullptr;
};

// Presentation data: what a page shows.
class PData : public Resource {
public:
    using Resource::Resource;

    Error queryMaxBitsPerPixel(std::uint16_t& bits) const override
    {
        bits = queryBitsPerPixel();
        return 0;
    }
    // Every concrete class duplicates through its duplicateData.
    Error duplicate(Resource*& copy) const override;
    std::uint32_t queryMaxColorSpace() const override { return queryColorSpace(); }
    Error rotate(std::uint16_t angle) override;

    virtual Error duplicateData(PData*& copy) const = 0;
    virtual std::uint32_t queryType() const = 0;
    virtual std::uint16_t queryBitsPerPixel() const { return 0; }
    virtual void setXResolution(const Resolution&) {}
    virtual void setYResolution(const Resolution&) {}
    virtual std::uint32_t queryColorSpace() const { return 0; }
    virtual Error scale(std::int32_t width, std::int32_t height);
    // Whether the object takes part in output under three selector values;
    // only a resource reference decides.
    virtual bool isIncluded(std::uint16_t first, std::uint16_t second, std::uint16_t third) const = 0;
};

} // namespace vexa
