// imaging/model/pdata.cpp — the default answers of resources and
// presentation data.

#include "imaging/foundation/str.h"
#include "imaging/model/resource.h"

#undef VEXA_UNIT
// Holds the fallbacks for types that do not override them: queries for size, extents, content and
// byte count succeed with an empty result, while operations that need real data report
// kErrBadValue and give back null where they return an object.
#define VEXA_UNIT "pdata"

namespace vexa {

namespace {

// __LINE__ expands here, so crop and createImgSrc both report this line and not their own.
Error warning14() { return makeWarning(kErrBadValue, VEXA_UNIT, __LINE__); }

} // namespace

Resource* Resource::clone()
{
    VEXA_ERROR(kErrBadValue);
    return nullptr;
}

Error Resource::crop(const Rect&, std::uint32_t) { return warning14(); }

void Resource::querySize(std::int32_t& width, std::int32_t& height) const
{
    width = 0;
    height = 0;
}

Error Resource::queryExtents(std::int32_t, Ration& width, Ration& height) const
{
    width = Ration(0, 1);
    height = Ration(0, 1);
    return 0;
}

Error Resource::adjustMap(Map&, const double*, const double*) { return 0; }

Error Resource::queryContentRect(Rect& rect) const
{
    rect.clear();
    return 0;
}

Error Resource::createImgSrc(const RasterRequest&, ImgSrc*& source)
{
    source = nullptr;
    return warning14();
}

Error Resource::queryByteSize(std::uint32_t& bytes) const
{
    bytes = 0;
    return 0;
}

Error PData::duplicate(Resource*& copy) const
{
    // A Resource*& cannot bind to a PData*, hence the local; copy is assigned on failure too.
    PData* data = nullptr;
    const Error e = duplicateData(data);
    copy = data;
    return e;
}

Error PData::rotate(std::uint16_t) { return VEXA_ERROR(kErrBadValue); }

Error PData::scale(std::int32_t, std::int32_t) { return VEXA_ERROR(kErrBadValue); }

} // namespace vexa
