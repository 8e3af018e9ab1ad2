// imaging/api/simtrref.cpp — the exports that make a reference to a
// resource by name and tell its level, type and the resource it finds.

#include "imaging/api/apiargs.h"
#include "imaging/api/frame.h"
#include "imaging/foundation/str.h"
#include "imaging/model/resref.h"

#undef VEXA_UNIT
// Creates named resource references and answers questions about them through handles. Each export
// opens an ExportFrame, which checks the handle and pointers, collects errors and supplies the
// return code. A reference made by the first export is the object the three queries look up again
// by its handle.
#define VEXA_UNIT "simtrref"

namespace vexa {
namespace {

constexpr std::int32_t kSimBadReferenceType = 6326;

} // namespace
} // namespace vexa

using namespace vexa;

extern "C" {

std::int32_t SimTbsCreateResRef(const SIMNLSNAME* name, std::uint32_t type, std::uint16_t level, SimHandle* reference,
                                rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70e00, rc);
    // Checked first and then set to 0, so a refusal over the name or the type leaves no stale
    // handle behind.
    if (!call.output(reference))
        return call.finish();
    *reference = 0;
    // The name is an input, but output() serves here as its null check. Types 0 to 4 are accepted.
    if (!call.output(name) || !call.require(type <= 4, kSimBadReferenceType, __LINE__))
        return call.finish();
    NLStr text;
    if (!call.run(nameFromBlock(name, text), __LINE__))
        return call.finish();
    auto* made = new ResRef(text, type, level);
    if (!made)
        call.run(VEXA_ERROR(kErrNoMemory), __LINE__);
    else if (!call.run(made->queryError(), __LINE__))
        delete made;
    else
        *reference = made->handle();
    return call.finish();
}

std::int32_t SimTbsQueryResRefLevel(SimHandle reference, std::uint16_t* level, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70e03, rc);
    ResRef* ref = nullptr;
    // The level is narrowed to the 16 bits in which it was given at creation.
    if (call.handle(reference, kSimKindResourceRef, ref) && call.output(level))
        *level = static_cast<std::uint16_t>(ref->level());
    return call.finish();
}

std::int32_t SimTbsQueryResRefType(SimHandle reference, std::uint32_t* type, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70e05, rc);
    ResRef* ref = nullptr;
    if (call.handle(reference, kSimKindResourceRef, ref) && call.output(type))
        *type = ref->referenceType();
    return call.finish();
}

std::int32_t SimTbsQueryResRefResource(SimHandle reference, SimHandle* resource, rcStruct* rc)
{
    ExportFrame call(VEXA_UNIT, 0x70e07, rc);
    ResRef* ref = nullptr;
    if (!call.handle(reference, kSimKindResourceRef, ref) || !call.output(resource))
        return call.finish();
    *resource = 0;
    Resource* found = nullptr;
    // The lookup can succeed without finding anything; the caller then gets a zero handle and no
    // error.
    if (call.run(ref->queryResource(found), __LINE__) && found)
        *resource = found->handle();
    return call.finish();
}

} // extern "C"
