// client/messages/docref.cpp — document references and their array form.

#include "client/messages/docref.h"

#include "platform/bstr.h"
#include "platform/safearray.h"

#include <algorithm>
#include <cstring>

namespace msgvw {

namespace {

// Packs document references into a two-dimensional array of VARIANTs and unpacks such arrays
// again. One table of offsets and widths drives both directions: referenceField turns a field
// number into an address, and the setter, the packer and the unpacker all go through it. Reading
// first checks the type and the number of dimensions through referenceArrayCount, so a VARIANT of
// another shape yields zero references.
struct FieldPlace {
    std::size_t offset;
    std::size_t width;
};
constexpr FieldPlace kFields[kReferenceFields] = {
    {offsetof(DocumentReference, achLibraryName), 257}, {offsetof(DocumentReference, achLibraryType), 257},
    {offsetof(DocumentReference, achServer), 257},      {offsetof(DocumentReference, achSystem), 257},
    {offsetof(DocumentReference, achItemId), 65},       {offsetof(DocumentReference, achVersionId), 65},
    {offsetof(DocumentReference, achDraft), 65},        {offsetof(DocumentReference, achFileName), 261},
    {offsetof(DocumentReference, achTitle), 257},
};

// The bytes of text that fit in width − 1 without a character cut in two.
std::size_t fittingLength(const char* text, std::size_t width) noexcept
{
    std::size_t n = strnlen(text, width);
    if (n < width)
        return n;
    n = width - 1;
    // text[n] is the first byte left out; while it is a UTF-8 continuation byte the cut lies
    // inside a character and moves back. With width 5 and "abc€" (3 + 3 bytes), n starts at 4 on a
    // continuation byte, steps to 3 on the lead byte, and "abc" remains.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

bool isReferenceArray(const VARIANT& array) noexcept
{
    return array.vt == (VT_ARRAY | VT_VARIANT) && array.parray && plat::SafeArrayGetDim(array.parray) == 2;
}

} // namespace

char* referenceField(DocumentReference& ref, int k, std::size_t* width) noexcept
{
    if (k < 1 || k > kReferenceFields)
        return nullptr;
    const FieldPlace& place = kFields[k - 1];
    if (width)
        *width = place.width;
    return reinterpret_cast<char*>(&ref) + place.offset;
}

void setReferenceField(DocumentReference& ref, int k, const char* text) noexcept
{
    std::size_t width = 0;
    char* field = referenceField(ref, k, &width);
    if (!field)
        return;
    // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
    // text; a null text therefore empties the field.
    std::memset(field, 0, width);
    if (text)
        std::memcpy(field, text, fittingLength(text, width));
}

HRESULT referenceArrayCreate(VARIANT* out, const DocumentReference* refs, std::size_t count) noexcept
{
    if (!out || (count > 0 && !refs))
        return E_POINTER;
    plat::VariantInit(out);
    const plat::SAFEARRAYBOUND bounds[2] = {{kReferenceFields, 1}, {static_cast<ULONG>(count), 1}};
    SAFEARRAY* array = plat::SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array)
        return E_OUTOFMEMORY;
    for (std::size_t j = 0; j < count; ++j) {
        // A copy, because referenceField takes a non-const reference.
        DocumentReference ref = refs[j];
        for (int k = 1; k <= kReferenceFields; ++k) {
            std::size_t width = 0;
            const char* field = referenceField(ref, k, &width);
            plat::Variant text = plat::Variant::ofText(std::string_view(field, strnlen(field, width)));
            const LONG at[2] = {k, static_cast<LONG>(j + 1)};
            if (FAILED(plat::SafeArrayPutElement(array, at, &text))) {
                plat::SafeArrayDestroy(array);
                return E_OUTOFMEMORY;
            }
        }
    }
    // Set last, so a failure above leaves out as an empty VARIANT.
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array;
    return S_OK;
}

LONG referenceArrayCount(const VARIANT& array) noexcept
{
    LONG upper = 0;
    if (!isReferenceArray(array) || FAILED(plat::SafeArrayGetUBound(array.parray, 2, &upper)))
        return 0;
    return std::clamp<LONG>(upper, 0, kMostReferences);
}

LONG referenceArrayRead(const VARIANT& array, DocumentReference* refs, LONG capacity) noexcept
{
    const LONG n = std::min(referenceArrayCount(array), capacity);
    if (n <= 0 || !refs)
        return 0;
    // Elements skipped below leave their fields empty thanks to this; references beyond n are not
    // touched.
    std::memset(static_cast<void*>(refs), 0, sizeof(DocumentReference) * static_cast<std::size_t>(n));
    for (LONG j = 1; j <= n; ++j) {
        for (int k = 1; k <= kReferenceFields; ++k) {
            const LONG at[2] = {k, j};
            plat::Variant element;
            if (FAILED(plat::SafeArrayGetElement(array.parray, at, &element)) || element.vt != VT_BSTR)
                continue;
            std::size_t width = 0;
            char* field = referenceField(refs[j - 1], k, &width);
            plat::bstrToUtf8(field, width, element.bstrVal);
        }
    }
    return n;
}

} // namespace msgvw
