// imaging/raster/recomp.cpp — an image's data decoded and coded anew into
// memory, replacing its metaobject only once the new one is whole.

#include "imaging/api/bytesrc.h"
#include "imaging/codecs/codedsrc.h"
#include "imaging/model/image.h"
#include "imaging/model/metaobj.h"
#include "imaging/raster/raspipe.h"

#include <new>

#undef VEXA_UNIT
#define VEXA_UNIT "recomp"

namespace vexa {

namespace {

} // namespace

// Takes over target: each return from here on has either deleted it or handed it to the new
// metaobject, so the caller must not use it after the call. The image keeps its present metaobject
// on every failing path, since replaceMetaobject is the last step before the final return. An
// equal encoding returns 0 with nothing decoded.
Error RecompressImage(Image& image, EncDesc* target)
{
    if (!target)
        return VEXA_ERROR(kErrBadArgument);
    ImageMetaobj* meta = image.metaobject();
    const EncDesc* current = meta && meta->coded() ? meta->coded()->encoding() : nullptr;
    if (!current) {
        delete target;
        return VEXA_ERROR(kErrBadValue);
    }
    if (*current == *target) {
        delete target;
        return 0;
    }
    if (Error e = EncUtl::deriveEncoding(target); isError(e)) {
        delete target;
        return VEXA_SITE(e);
    }
    // Compared again because target has been through deriveEncoding: a request that differed from
    // current before may equal it now.
    if (*current == *target) {
        delete target;
        return 0;
    }

    Error chain = 0;
    auto* memory = new BuffSrc(nullptr, 0, false);
    ByteSrc* encoded = nullptr;
    // Captures by reference, so it deletes what the pointers hold when it is called. Setting a
    // pointer to nullptr is how the code below takes an object out of its reach.
    auto cleanUp = [&] {
        delete encoded;
        delete memory;
        delete target;
        return chain;
    };
    if (!memory) {
        chain = VEXA_ERROR(kErrNoMemory);
        return cleanUp();
    }
    if (VEXA_PASS(chain, memory->pendingError()))
        return cleanUp();
    double one = 1.0, alsoOne = 1.0;
    RasFilt* lines = nullptr;
    if (VEXA_PASS(chain, meta->openRaster(lines, &one, &alsoOne, current->colour(), 1, 1)))
        return cleanUp();
    if (!lines) {
        chain = VEXA_ERROR(kErrNoMemory);
        return cleanUp();
    }
    if (VEXA_PASS(chain, RasPipe::create(lines, *target, encoded, 0)))
        return cleanUp();
    if (!encoded) {
        chain = VEXA_ERROR(kErrNoMemory);
        return cleanUp();
    }
    if (auto* coded = dynamic_cast<CodedSrc*>(encoded); coded && VEXA_PASS(chain, coded->pendingError()))
        return cleanUp();
    // Back to the start first, so that the copy into memory takes the coded data from its first
    // byte.
    std::int32_t at = 0;
    if (VEXA_PASS(chain, encoded->seek(0, 0, at)) || VEXA_PASS(chain, copyInBlocks(*encoded, *memory)))
        return cleanUp();
    // The source built on the old metaobject's raster goes before that metaobject is replaced; the
    // nullptr keeps cleanUp from deleting it twice.
    delete encoded;
    encoded = nullptr;

    EncDesc* copy = nullptr;
    if (target->clone(copy) || !copy) {
        // Reported to the caller, with the image as it was.
        chain = VEXA_ERROR(kErrNoMemory);
        return cleanUp();
    }
    auto* data = new EncSrcFwd(memory, *copy);
    delete copy;
    // From here memory is reached through data, so the failure paths below delete data and leave
    // memory alone.
    memory = nullptr;
    if (!data) {
        chain = VEXA_ERROR(kErrNoMemory);
        return cleanUp();
    }
    if (Error e = data->pendingError()) {
        delete data;
        chain = VEXA_SITE(e);
        return cleanUp();
    }
    std::int32_t width = 0, height = 0;
    if (VEXA_PASS(chain, meta->queryImageSize(width, height))) {
        delete data;
        return cleanUp();
    }
    NLStr name = meta->name();
    auto* fresh = new ImageMetaobj(name, width, height, meta->dataXResolution(), meta->dataYResolution(),
                                   meta->width(), meta->height(), meta->xResolution(), meta->yResolution(), data,
                                   target);
    if (!fresh) {
        delete data;
        chain = VEXA_ERROR(kErrNoMemory);
        return cleanUp();
    }
    // fresh now holds both data and target, so a failure deletes fresh alone.
    target = nullptr;
    if (Error e = fresh->queryError()) {
        delete fresh;
        chain = VEXA_SITE(e);
        return cleanUp();
    }
    image.replaceMetaobject(fresh);
    return cleanUp();
}

} // namespace vexa
