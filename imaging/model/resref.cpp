// imaging/model/resref.cpp — resource references and their metaobject pipe.

#include "imaging/model/resref.h"

#include "imaging/api/export.h"
#include "imaging/api/imagesrc.h"
#include "imaging/foundation/str.h"
#include "imaging/model/graphic.h"
#include "imaging/model/metaobj.h"
#include "imaging/model/page.h"
#include "imaging/raster/ras2img.h"

#include <algorithm>
#include <cstring>
#include <new>

#undef VEXA_UNIT
// Implements a reference that finds a named resource through its owner and passes most operations
// on to it. The usual path is to check the metaobject, count one nesting level with Reach, let
// resolve fill the cached target, then forward the call or answer that the resource is missing.
// For image output the type and level choose between forwarding, painting a yellow rectangle and
// giving no source. The pipe reads the metaobject alone, so streaming a reference does not need
// the resource to be found.
#define VEXA_UNIT "resref"

namespace vexa {

namespace {

// This is a warning, so an isError test alone does not notice a missing resource; callers must
// look at the pointer too.
Error missing() { return makeWarning(kErrSystem, VEXA_UNIT, __LINE__); }

// A reference built over no metaobject has nothing to refer to.
Error noMetaobject() { return makeError(kErrBadValue, VEXA_UNIT, __LINE__); }

// How deep this thread is in references reaching their resources.
thread_local std::uint16_t tNesting = 0;

// One level of reaching through a reference; beyond the bound the resource
// counts as missing.
struct Reach {
    // The test runs before the increment: the sixteenth nested level sees 15 and is allowed, the
    // seventeenth sees 16 and is refused. The count rises even on refusal, so the destructor can
    // decrement unconditionally.
    Reach() : allowed(tNesting < kMaxReferenceNesting) { ++tNesting; }
    ~Reach() { --tNesting; }
    Reach(const Reach&) = delete;
    Reach& operator=(const Reach&) = delete;
    const bool allowed;
};

} // namespace

ResRef::ResRef(const NLStr& name, std::uint32_t type, std::uint32_t level) : PData(kSimKindResourceRef)
{
    meta_ = new ResRefMetaobj(name, type, level);
    if (!meta_)
        error_ = VEXA_ERROR(kErrNoMemory);
    else if (Error e = meta_->queryError())
        VEXA_PASS(error_, e);
}

// Null is accepted here; operations such as crop and queryResource then answer kErrBadValue.
ResRef::ResRef(ResRefMetaobj* metaobject) : PData(kSimKindResourceRef), meta_(metaobject)
{
    if (!meta_)
        VEXA_DIAGNOSE();
}

ResRef::~ResRef()
{
    delete meta_;
    delete target_;
}

std::uint32_t ResRef::referenceType() const
{
    // Unknown types collapse to 0 here, but isIncluded and createImgSrc read the raw value. A
    // stored type of 7 reads 0 from this method, yet falls into the default branch of those two.
    const std::uint32_t type = meta_ ? meta_->referenceType() : 0;
    return type >= 1 && type <= 4 ? type : 0;
}

std::uint32_t ResRef::level() const { return meta_ ? meta_->level() : 0; }

void ResRef::resolve() const
{
    // Only success is cached. A failed search leaves the target null, so the next use asks the
    // owner again, and callers see every early return below as a missing resource.
    if (target_ || !meta_)
        return;
    ExportNfy* owner = queryOwner();
    if (!owner)
        return;
    NLStr name;
    if (isError(meta_->queryName(name)))
        return;
    // The owner is asked with the name in code page 850, so a name that cannot be converted is
    // never looked up.
    if (name.codePage() != 850 && isError(name.convertTo(850)))
        return;
    // The request carries the address of the target, which is how the owner's answer arrives; the
    // member is mutable so that const queries can fill it.
    NotifyNameRequest request{&name, &target_};
    // Callers look at the target, not at what the owner answers.
    owner->notify(kPageLocate, &request, false);
    // The reference holds what it found: no one else may destroy it or hand
    // it on as free-standing.
    if (target_ && !target_->queryOwner())
        target_->setOwner(const_cast<ResRef*>(this));
}

Error ResRef::queryResource(Resource*& resource) const
{
    resource = nullptr;
    if (!meta_)
        return noMetaobject();
    resolve();
    resource = target_;
    return target_ ? 0 : missing();
}

Error ResRef::crop(const Rect& area, std::uint32_t flag)
{
    if (!meta_)
        return noMetaobject();
    // The level must stay counted until the forwarded call returns. References inside the target
    // add their own levels on top, and that is what ends a circular chain.
    Reach reach;
    resolve();
    if (!target_ || !reach.allowed)
        return missing();
    // Type 1 reports success without cropping the target, though a missing resource has already
    // been answered above.
    return referenceType() == 1 ? 0 : VEXA_SITE(target_->crop(area, flag));
}

void ResRef::querySize(std::int32_t& width, std::int32_t& height) const
{
    // There is no error to return, so a missing resource shows up as a size of 0 by 0.
    width = height = 0;
    Reach reach;
    resolve();
    if (!target_ || !reach.allowed) {
        VEXA_DIAGNOSE();
        return;
    }
    target_->querySize(width, height);
}

Error ResRef::queryExtents(std::int32_t unit, Ration& width, Ration& height) const
{
    width = height = Ration(0, 1);
    if (!meta_)
        return noMetaobject();
    Reach reach;
    resolve();
    if (!target_ || !reach.allowed)
        return missing();
    return VEXA_SITE(target_->queryExtents(unit, width, height));
}

namespace {

// The referred resource's resolution across or down; 0 per inch without one.
void resolutionOf(const ResRef& reference, bool across, Resolution& out)
{
    out = Resolution(0.0, kUnitInch);
    Reach reach;
    Resource* target = nullptr;
    // queryResource does not count a nesting level itself, so one is taken above and tested before
    // the call.
    if (reach.allowed && !isError(reference.queryResource(target)) && target)
        across ? target->queryXResolution(out) : target->queryYResolution(out);
    else
        VEXA_DIAGNOSE();
}

} // namespace

void ResRef::queryXResolution(Resolution& out) const { resolutionOf(*this, true, out); }

void ResRef::queryYResolution(Resolution& out) const { resolutionOf(*this, false, out); }

Error ResRef::queryName(Str& out) const
{
    if (!meta_)
        return out.assign("", 0);
    return VEXA_SITE(meta_->copyName(out));
}

Error ResRef::queryContentRect(Rect& rect) const
{
    rect.clear();
    if (!meta_)
        return noMetaobject();
    Reach reach;
    resolve();
    if (!target_ || !reach.allowed)
        return missing();
    return VEXA_SITE(target_->queryContentRect(rect));
}

Error ResRef::rotate(std::uint16_t angle)
{
    if (!meta_)
        return noMetaobject();
    if (referenceType() == 0)
        return VEXA_ERROR(kErrBadValue);
    Reach reach;
    resolve();
    if (!target_ || !reach.allowed)
        return missing();
    return VEXA_SITE(target_->rotate(angle));
}

std::uint16_t ResRef::queryBitsPerPixel() const
{
    // A type 3 reference is painted as a plain rectangle, so its depth is fixed and the resource
    // need not be found.
    if (referenceType() == 3)
        return 1;
    Reach reach;
    resolve();
    if (!target_ || !reach.allowed) {
        VEXA_DIAGNOSE();
        return 0;
    }
    std::uint16_t bits = 0;
    target_->queryMaxBitsPerPixel(bits);
    return bits;
}

std::uint32_t ResRef::queryColorSpace() const
{
    if (referenceType() == 3)
        return 0;
    Reach reach;
    resolve();
    return target_ && reach.allowed ? target_->queryMaxColorSpace() : 0;
}

bool ResRef::isIncluded(std::uint16_t first, std::uint16_t second, std::uint16_t third) const
{
    const std::int32_t level = static_cast<std::int32_t>(this->level());
    // With level 5, type 1 is included from selector 5 upwards and type 2 up to selector 4.
    // Without a metaobject the type counts as 0 and the answer is true.
    switch (meta_ ? meta_->referenceType() : 0) {
    case 0: return true;
    case 1: return std::int32_t{first} >= level;
    case 2: return std::int32_t{second} < level;
    case 3: return std::int32_t{third} >= level;
    case 4: return false;
    default: VEXA_DIAGNOSE(); return false;
    }
}

Error ResRef::createImgSrc(const RasterRequest& request, ImgSrc*& source)
{
    source = nullptr;
    if (!meta_)
        return noMetaobject();
    Reach reach;
    resolve();
    if (!target_ || !reach.allowed)
        return missing();
    const std::int32_t level = static_cast<std::int32_t>(this->level());
    // These conditions mirror isIncluded and must change together with it. An excluded reference
    // answers 0 with a null source, so success alone does not promise something to draw.
    switch (meta_->referenceType()) {
    case 0: return VEXA_SITE(target_->createImgSrc(request, source));
    case 1:
        return std::int32_t(request.value1) < level ? 0 : VEXA_SITE(target_->createImgSrc(request, source));
    case 2:
        return std::int32_t(request.value2) < level ? VEXA_SITE(target_->createImgSrc(request, source)) : 0;
    case 3: return std::int32_t(request.value3) < level ? 0 : paintRectangle(request, source);
    case 4: return 0;
    default: return VEXA_ERROR(kErrBadValue);
    }
}

Error ResRef::paintRectangle(const RasterRequest& request, ImgSrc*& source) const
{
    std::int32_t width = 0, height = 0;
    // Relies on createImgSrc having resolved the target. An empty resource gives success and no
    // source.
    target_->querySize(width, height);
    if (width == 0 || height == 0)
        return 0;
    static constexpr std::uint8_t kYellow[3] = {0xFF, 0xFF, 0x00};
    ImgSrc* painted = nullptr;
    // The qualifier is needed because the member function of the same name hides the free one.
    if (Error e = vexa::paintRectangle(request, width, height, kYellow, painted))
        return VEXA_SITE(e);
    Rect rect;
    painted->getExtent(rect);
    // Laid over what lies under it: AND in colour (a highlighter's yellow),
    // XOR in grey, as a reference's area mixes by colour.
    auto* area = new OASrc(painted, rect, kMixByColour, request.bitsPerPixel, kPresTypeResourceRef);
    if (!area) {
        delete painted;
        return VEXA_ERROR(kErrNoMemory);
    }
    // From here the area holds the painted source, so this path deletes the area alone.
    if (Error e = area->pendingError(); isError(e)) {
        delete area;
        return VEXA_SITE(e);
    }
    source = area;
    return 0;
}

Error ResRef::createMOSource(std::uint32_t option, MOPipe*& pipe)
{
    pipe = nullptr;
    if (!meta_)
        return noMetaobject();
    // Success with a null pipe: under option 1 a type 1 reference contributes nothing to the
    // stream.
    if (option == 1 && referenceType() == 1)
        return 0;
    // The pipe refers to this object instead of copying it, so the reference must outlive the
    // pipe.
    pipe = new ResRefMOS(*this);
    if (!pipe)
        return VEXA_ERROR(kErrNoMemory);
    if (Error e = pipe->pendingError(); isError(e)) {
        delete pipe;
        pipe = nullptr;
        return VEXA_SITE(e);
    }
    return 0;
}

Error ResRef::duplicateData(PData*& copy) const
{
    copy = nullptr;
    if (!meta_)
        return noMetaobject();
    Metaobj* meta = meta_ ? meta_->clone() : nullptr;
    if (!meta)
        return VEXA_ERROR(kErrNoMemory);
    Error chain = 0;
    if (VEXA_PASS(chain, meta->queryError())) {
        delete meta;
        return chain;
    }
    // Only the metaobject is copied. The duplicate starts without owner or target and finds the
    // resource itself once it has an owner. From here on it owns the clone, so later failures
    // delete just the duplicate.
    auto* made = new ResRef(static_cast<ResRefMetaobj*>(meta));
    if (!made) {
        delete meta;
        return VEXA_ERROR(kErrNoMemory);
    }
    if (VEXA_PASS(chain, made->queryError())) {
        delete made;
        return chain;
    }
    copy = made;
    return chain;
}

// --- the pipe ---

Error ResRefMOS::getNext(Metaobj*& next)
{
    next = nullptr;
    Error chain = 0;
    if (position_ == 0) {
        const ResRefMetaobj* meta = reference_.metaobject();
        next = meta ? meta->clone() : nullptr;
        if (!next)
            return VEXA_ERROR(kErrNoMemory);
        VEXA_PASS(chain, next->queryError());
        // The position advances even if the clone carries an error, so the next call goes on to
        // the end marker.
        position_ = 1;
    } else {
        position_ = 2;
        if (VEXA_PASS(chain, endOfStream(next)))
            return chain;
    }
    // On an error the caller gets null; with a mere warning it gets both the object and the code.
    if (isError(chain)) {
        delete next;
        next = nullptr;
    }
    return chain;
}

Error ResRefMOS::seek(std::int32_t offset, std::int32_t origin, std::int32_t& position)
{
    auto clamp = [](std::int32_t p) { return p <= 0 ? 0 : p >= 2 ? 2 : p; };
    switch (origin) {
    case 0:
        // A refused offset returns before anything is written, leaving the pipe's position and the
        // caller's variable as they were.
        if (offset < 0)
            return VEXA_ERROR(kErrBadArgument);
        position_ = clamp(offset);
        break;
    // The sum is formed in 64 bits because position 2 plus a very large offset would overflow 32
    // bits before the clamp.
    case 1: position_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{position_} + offset, 0, 2)); break;
    case 2:
        if (offset > 0)
            return VEXA_ERROR(kErrBadArgument);
        // An offset of -1 gives 1, while -9 is first raised to -2 and gives 0.
        position_ = clamp(2 + (offset < -2 ? -2 : offset));
        break;
    default: VEXA_DIAGNOSE(); break;
    }
    position = position_;
    return 0;
}

// The clone continues from the current position, unlike that of a text's pipe, which starts over.
MOPipe* ResRefMOS::clone() { return new ResRefMOS(reference_, position_); }

} // namespace vexa
