/*
 * Checks who owns what when VARIANTs are cleared, copied and moved. Most tests use plain VARIANT
 * structs, which have no destructor, so each owned value is cleared by hand; the last test covers
 * plat::Variant, which does this itself. Pointer comparisons tell a deep copy from a shared one,
 * and CountedObject shows references taken and given back through its count and its destroyed
 * flag.
 */
#include "platform/safearray.h"
#include "platform/variant.h"

#include "platform/tests/counted_object.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using plattest::CountedObject;

// The caller owns the returned text and must pass the VARIANT to VariantClear; the plain struct
// does not free it.
VARIANT textVariant(const char* text)
{
    VARIANT v;
    plat::VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = plat::bstrFromUtf8(text);
    return v;
}

TEST(Variant, ClearReleasesWhatItOwnsAndNothingByReference)
{
    // The object reports its destruction through this flag, so the flag is declared first and
    // outlives it.
    bool destroyed = false;
    auto* object = new CountedObject(&destroyed);
    VARIANT v;
    plat::VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;   // the VARIANT takes over the creator's reference
    ASSERT_EQ(plat::VariantClear(&v), S_OK);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(v.vt, VT_EMPTY);

    VARIANT text = textVariant("owned");
    EXPECT_EQ(plat::VariantClear(&text), S_OK);   // a leak here fails the leak check
    EXPECT_EQ(text.vt, VT_EMPTY);

    BSTR kept = plat::bstrFromUtf8("kept");
    VARIANT ref;
    plat::VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    // The reference points at the local variable kept, not at a copy of the text, so the test
    // remains responsible for freeing it.
    ref.pbstrVal = &kept;
    EXPECT_EQ(plat::VariantClear(&ref), S_OK);
    EXPECT_EQ(plat::bstrToUtf8(kept), "kept") << "a by-reference VARIANT owns nothing";
    plat::SysFreeString(kept);

    VARIANT array;
    plat::VariantInit(&array);
    array.vt = VT_ARRAY | VT_I4;
    array.parray = plat::SafeArrayCreateVector(VT_I4, 0, 4);
    EXPECT_EQ(plat::VariantClear(&array), S_OK);
}

TEST(Variant, ClearRefusesUnknownTypesAndLockedArrays)
{
    // The list mixes types that a VARIANT does not hold here, a bare VT_VARIANT, which is valid
    // just with VT_BYREF or VT_ARRAY, those two flags on types that cannot carry them, and flag
    // bits outside the two. No payload is set, so there is nothing to release after the refusal.
    for (VARTYPE bad : {VARTYPE(15), VT_CY, VT_DECIMAL, VT_VARIANT, VARTYPE(VT_BYREF | VT_EMPTY),
                        VARTYPE(VT_ARRAY | VT_NULL), VARTYPE(0x1000 | VT_I4), VARTYPE(0x8000 | VT_I4), VARTYPE(24)}) {
        VARIANT v;
        plat::VariantInit(&v);
        v.vt = bad;
        EXPECT_EQ(plat::VariantClear(&v), DISP_E_BADVARTYPE) << bad;
        EXPECT_EQ(v.vt, bad) << "left as it was";
    }
    VARIANT v;
    plat::VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = plat::SafeArrayCreateVector(VT_UI1, 0, 8);
    ASSERT_EQ(plat::SafeArrayLock(v.parray), S_OK);
    EXPECT_EQ(plat::VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    // The refused clear left the array in place and still owned by v. Without this unlock the next
    // clear would be refused as well and the array would leak.
    ASSERT_EQ(plat::SafeArrayUnlock(v.parray), S_OK);
    EXPECT_EQ(plat::VariantClear(&v), S_OK);
    EXPECT_EQ(plat::VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CopyIsDeepForTextsArraysAndReferences)
{
    // Text: a separate copy, and the destination's old content is released.
    VARIANT src = textVariant("hello");
    // Has to hold a valid value before the copy, because VariantCopy releases the old content of
    // its destination.
    VARIANT dst = textVariant("old content");
    ASSERT_EQ(plat::VariantCopy(&dst, &src), S_OK);
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_EQ(plat::bstrToUtf8(dst.bstrVal), "hello");
    plat::VariantClear(&src);
    EXPECT_EQ(plat::bstrToUtf8(dst.bstrVal), "hello") << "the copy outlives its source";
    EXPECT_EQ(plat::VariantCopy(&dst, &dst), S_OK) << "copying onto itself changes nothing";
    EXPECT_EQ(plat::bstrToUtf8(dst.bstrVal), "hello");
    plat::VariantClear(&dst);

    // A null BSTR stays null.
    VARIANT nullText;
    plat::VariantInit(&nullText);
    // bstrVal is not assigned, so the test relies on VariantInit leaving the payload null.
    nullText.vt = VT_BSTR;
    ASSERT_EQ(plat::VariantCopy(&dst, &nullText), S_OK);
    EXPECT_EQ(dst.vt, VT_BSTR);
    EXPECT_EQ(dst.bstrVal, nullptr);

    // Objects: one more reference, given back by the clear.
    auto* object = new CountedObject;
    VARIANT obj;
    plat::VariantInit(&obj);
    obj.vt = VT_UNKNOWN;
    obj.punkVal = object;
    ASSERT_EQ(plat::VariantCopy(&dst, &obj), S_OK);
    EXPECT_EQ(object->refs(), 2u);
    plat::VariantClear(&dst);
    EXPECT_EQ(object->refs(), 1u);
    plat::VariantClear(&obj);

    // Arrays of VARIANTs holding texts: every level copied.
    VARIANT arr;
    plat::VariantInit(&arr);
    arr.vt = VT_ARRAY | VT_VARIANT;
    // Lower bound 1 and two elements, so the valid indexes are 1 and 2. The text goes into index
    // 2, the last one.
    arr.parray = plat::SafeArrayCreateVector(VT_VARIANT, 1, 2);
    VARIANT element = textVariant("inner");
    LONG index = 2;
    ASSERT_EQ(plat::SafeArrayPutElement(arr.parray, &index, &element), S_OK);
    plat::VariantClear(&element);
    ASSERT_EQ(plat::VariantCopy(&dst, &arr), S_OK);
    EXPECT_NE(dst.parray, arr.parray);
    // The source is cleared before the copy is read: had the elements been shared, "inner" would
    // be gone by now.
    plat::VariantClear(&arr);
    VARIANT read;
    ASSERT_EQ(plat::SafeArrayGetElement(dst.parray, &index, &read), S_OK);
    EXPECT_EQ(plat::bstrToUtf8(read.bstrVal), "inner");
    // SafeArrayGetElement hands out a copy that the caller owns, so read is cleared in addition to
    // dst.
    plat::VariantClear(&read);
    plat::VariantClear(&dst);
}

TEST(Variant, CopyOfAnElementOfTheDestinationsOwnArray)
{
    // The source lives inside the destination: it must be copied before the
    // destination lets go of its array.
    VARIANT dst;
    plat::VariantInit(&dst);
    dst.vt = VT_ARRAY | VT_VARIANT;
    dst.parray = plat::SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT element = textVariant("survivor");
    LONG index = 0;
    ASSERT_EQ(plat::SafeArrayPutElement(dst.parray, &index, &element), S_OK);
    plat::VariantClear(&element);
    const VARIANT* inside = static_cast<const VARIANT*>(dst.parray->pvData);
    // inside points into the array that this call frees, so it must not be used afterwards. The
    // text is duplicated first, then the array goes, then dst receives the duplicate.
    ASSERT_EQ(plat::VariantCopy(&dst, inside), S_OK);
    EXPECT_EQ(dst.vt, VT_BSTR);
    EXPECT_EQ(plat::bstrToUtf8(dst.bstrVal), "survivor");
    plat::VariantClear(&dst);
}

TEST(Variant, CopyByReferenceCopiesThePointerAndCopyIndTheValue)
{
    BSTR text = plat::bstrFromUtf8("referenced");
    VARIANT ref;
    plat::VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;

    VARIANT dst;
    plat::VariantInit(&dst);
    ASSERT_EQ(plat::VariantCopy(&dst, &ref), S_OK);
    EXPECT_EQ(dst.vt, VT_BYREF | VT_BSTR);
    EXPECT_EQ(dst.pbstrVal, &text);

    // dst still holds the borrowed pointer from the copy above. Replacing it must not free text,
    // which is compared on the following lines.
    ASSERT_EQ(plat::VariantCopyInd(&dst, &ref), S_OK);
    EXPECT_EQ(dst.vt, VT_BSTR);
    EXPECT_NE(dst.bstrVal, text);
    EXPECT_EQ(plat::bstrToUtf8(dst.bstrVal), "referenced");
    plat::VariantClear(&dst);

    LONG number = 42;
    VARIANT inner;
    plat::VariantInit(&inner);
    inner.vt = VT_BYREF | VT_I4;
    inner.plVal = &number;
    VARIANT outer;
    plat::VariantInit(&outer);
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    // Follows outer to inner and inner to number, ending with 42 by value. One more level is
    // refused: twice refers to outer, which is itself a reference to a VARIANT.
    ASSERT_EQ(plat::VariantCopyInd(&dst, &outer), S_OK);
    EXPECT_EQ(dst.vt, VT_I4);
    EXPECT_EQ(dst.lVal, 42);

    VARIANT twice;
    plat::VariantInit(&twice);
    twice.vt = VT_BYREF | VT_VARIANT;
    twice.pvarVal = &outer;
    EXPECT_EQ(plat::VariantCopyInd(&dst, &twice), E_INVALIDARG);
    VARIANT dangling;
    plat::VariantInit(&dangling);
    dangling.vt = VT_BYREF | VT_I4;
    EXPECT_EQ(plat::VariantCopyInd(&dst, &dangling), E_INVALIDARG) << "a null reference is refused, not read";
    EXPECT_EQ(dst.vt, VT_I4) << "failures leave the destination alone";
    plat::SysFreeString(text);
}

TEST(Variant, FailedCopyLeavesTheDestinationAsItWas)
{
    VARIANT dst = textVariant("keep me");
    VARIANT bad;
    plat::VariantInit(&bad);
    bad.vt = VT_DECIMAL;
    EXPECT_EQ(plat::VariantCopy(&dst, &bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(plat::bstrToUtf8(dst.bstrVal), "keep me");

    // A destination whose array is locked cannot be cleared, so it is not overwritten.
    VARIANT locked;
    plat::VariantInit(&locked);
    locked.vt = VT_ARRAY | VT_UI1;
    locked.parray = plat::SafeArrayCreateVector(VT_UI1, 0, 1);
    plat::SafeArrayLock(locked.parray);
    // The roles are swapped here: dst, still holding "keep me", is the source. Success would have
    // dropped the locked array, so the copy fails and locked keeps it.
    EXPECT_EQ(plat::VariantCopy(&locked, &dst), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(locked.vt, VT_ARRAY | VT_UI1);
    plat::SafeArrayUnlock(locked.parray);
    plat::VariantClear(&locked);
    plat::VariantClear(&dst);
}

TEST(Variant, HolderClearsItselfAndPassesAsAVariantPointer)
{
    bool destroyed = false;
    {
        // The inner scope makes the destructor run before destroyed is checked.
        plat::Variant v;
        v.vt = VT_UNKNOWN;
        v.punkVal = new CountedObject(&destroyed);
        // The move leaves v as VT_EMPTY, so the single reference is released once, by moved, and
        // not a second time by v.
        plat::Variant moved = std::move(v);
        EXPECT_EQ(v.vt, VT_EMPTY);
        VARIANT* raw = &moved;
        EXPECT_EQ(raw->vt, VT_UNKNOWN);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);

    plat::Variant text = plat::Variant::ofText("made");
    EXPECT_EQ(text.vt, VT_BSTR);
    // detach hands the text to a plain VARIANT that nobody clears automatically. The constructor
    // below takes it over and empties out, so there is one owner at each step and the text is
    // freed by adopted.
    VARIANT out = text.detach();
    EXPECT_EQ(text.vt, VT_EMPTY);
    plat::Variant adopted(std::move(out));
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(plat::bstrToUtf8(adopted.bstrVal), "made");
}

} // namespace
