/*
 * Checks the array calls of plat (create, bounds, element access, locks, copy, destroy) and then
 * the byte-array helpers built on variants. The tests go through the public calls and also read
 * the descriptor itself (rgsabound, pvData, cLocks), so they pin the memory layout as well as the
 * return codes. Two rules run through them: elements are copied or reference-counted on the way in
 * and out, and an array with a non-zero lock count cannot be destroyed. Arrays are mostly held in
 * an ArrayGuard or a Variant; tests that check the result of destroying an array hold a bare
 * pointer instead.
 */
#include "platform/bytearray.h"
#include "platform/safearray.h"

#include "platform/tests/counted_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using plattest::CountedObject;

// Destroys the array at the end of a test, unlocking it first if need be.
struct ArrayGuard {
    // May be null, and may be filled in after construction, as when SafeArrayCopy writes straight
    // into it.
    SAFEARRAY* psa;
    ~ArrayGuard()
    {
        // Each pass takes one lock off, and the loop ends when the count is zero and
        // SafeArrayUnlock answers E_UNEXPECTED. Without it, a test that stops at a failed ASSERT
        // while holding a lock would leak its array, because SafeArrayDestroy refuses a locked
        // one.
        while (psa && plat::SafeArrayUnlock(psa) == S_OK) {
        }
        plat::SafeArrayDestroy(psa);
    }
};

TEST(SafeArray, KeepsBoundsPerDimensionFirstIndexFastest)
{
    ArrayGuard vec{plat::SafeArrayCreateVector(VT_I4, 5, 3)};
    ASSERT_NE(vec.psa, nullptr);
    LONG lb = 0, ub = 0;
    EXPECT_EQ(plat::SafeArrayGetDim(vec.psa), 1u);
    EXPECT_EQ(plat::SafeArrayGetElemsize(vec.psa), 4u);
    ASSERT_EQ(plat::SafeArrayGetLBound(vec.psa, 1, &lb), S_OK);
    ASSERT_EQ(plat::SafeArrayGetUBound(vec.psa, 1, &ub), S_OK);
    // The arguments are the lower bound and the element count, so the upper bound is 5 + 3 - 1 =
    // 7.
    EXPECT_EQ(lb, 5);
    EXPECT_EQ(ub, 7);
    // Dimensions are numbered from 1, so for a vector both 0 and 2 are out of range.
    EXPECT_EQ(plat::SafeArrayGetLBound(vec.psa, 0, &lb), DISP_E_BADINDEX);
    EXPECT_EQ(plat::SafeArrayGetUBound(vec.psa, 2, &ub), DISP_E_BADINDEX);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(plat::SafeArrayGetVartype(vec.psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);

    // Three rows from 1, two columns from -1.
    const SAFEARRAYBOUND bounds[] = {{3, 1}, {2, -1}};
    ArrayGuard grid{plat::SafeArrayCreate(VT_I2, 2, bounds)};
    ASSERT_NE(grid.psa, nullptr);
    // rgsabound runs opposite to the array passed at creation: entry 0 is {2, -1}, which the bound
    // calls know as dimension 2.
    EXPECT_EQ(grid.psa->rgsabound[0].cElements, 2u) << "the descriptor lists the last dimension first";
    EXPECT_EQ(grid.psa->rgsabound[0].lLbound, -1);
    ASSERT_EQ(plat::SafeArrayGetUBound(grid.psa, 1, &ub), S_OK);
    EXPECT_EQ(ub, 3);
    ASSERT_EQ(plat::SafeArrayGetLBound(grid.psa, 2, &lb), S_OK);
    EXPECT_EQ(lb, -1);
    for (LONG row = 1; row <= 3; ++row) {
        for (LONG col = -1; col <= 0; ++col) {
            // Indices are given in the order of the bounds passed at creation, the row first, not
            // in the descriptor's reversed order.
            LONG at[] = {row, col};
            SHORT value = static_cast<SHORT>(10 * row + col);
            ASSERT_EQ(plat::SafeArrayPutElement(grid.psa, at, &value), S_OK);
        }
    }
    // The cell offset is (row - 1) + 3 * (col + 1). Column -1 therefore fills cells 0 to 2 with 9,
    // 19, 29 and column 0 fills cells 3 to 5 with 10, 20, 30; {2, 0} lands on cell 4, which holds
    // 20.
    const auto* cells = static_cast<const SHORT*>(grid.psa->pvData);
    EXPECT_EQ((std::vector<SHORT>(cells, cells + 6)), (std::vector<SHORT>{9, 19, 29, 10, 20, 30}));
    LONG at[] = {2, 0};
    SHORT value = 0;
    ASSERT_EQ(plat::SafeArrayGetElement(grid.psa, at, &value), S_OK);
    EXPECT_EQ(value, 20);
}

TEST(SafeArray, ElementTypesAndSizes)
{
    // Texts and objects are stored as pointers and variants in place, so their sizes are written
    // with sizeof and hold for any pointer width.
    const struct {
        VARTYPE vt;
        UINT size;
    } types[] = {{VT_UI1, 1}, {VT_I1, 1}, {VT_I2, 2}, {VT_UI2, 2}, {VT_BOOL, 2}, {VT_I4, 4}, {VT_UI4, 4},
                 {VT_R4, 4}, {VT_R8, 8}, {VT_BSTR, sizeof(BSTR)}, {VT_VARIANT, sizeof(VARIANT)},
                 {VT_UNKNOWN, sizeof(void*)}, {VT_DISPATCH, sizeof(void*)}};
    for (const auto& t : types) {
        ArrayGuard a{plat::SafeArrayCreateVector(t.vt, 0, 2)};
        ASSERT_NE(a.psa, nullptr) << t.vt;
        EXPECT_EQ(plat::SafeArrayGetElemsize(a.psa), t.size) << t.vt;
        VARTYPE vt = VT_EMPTY;
        plat::SafeArrayGetVartype(a.psa, &vt);
        EXPECT_EQ(vt, t.vt);
    }
    // Refused are types that hold no value, the currency and decimal types, an unknown number, and
    // a known element type combined with the array or by-reference flag.
    for (VARTYPE bad : {VT_EMPTY, VT_NULL, VT_CY, VT_DECIMAL, VARTYPE(99), VARTYPE(VT_ARRAY | VT_I4),
                        VARTYPE(VT_BYREF | VT_I4)})
        EXPECT_EQ(plat::SafeArrayCreateVector(bad, 0, 2), nullptr) << bad;
}

TEST(SafeArray, IndicesOutsideTheBoundsAreRefused)
{
    const SAFEARRAYBOUND bounds[] = {{3, 1}, {2, -1}};
    ArrayGuard a{plat::SafeArrayCreate(VT_I4, 2, bounds)};
    ASSERT_NE(a.psa, nullptr);
    // Valid rows are 1 to 3 and valid columns -1 to 0, and each pair breaks just one of them. The
    // extreme values matter because subtracting the lower bound can overflow 32 bits: INT32_MIN -
    // 1 for a row, INT32_MAX + 1 for a column.
    const LONG outside[][2] = {{0, -1}, {4, -1}, {1, -2}, {1, 1}, {INT32_MIN, 0}, {INT32_MAX, 0}, {1, INT32_MAX}};
    for (const auto& idx : outside) {
        LONG at[] = {idx[0], idx[1]};
        LONG value = 1;
        void* p = nullptr;
        EXPECT_EQ(plat::SafeArrayPutElement(a.psa, at, &value), DISP_E_BADINDEX) << idx[0] << ',' << idx[1];
        EXPECT_EQ(plat::SafeArrayGetElement(a.psa, at, &value), DISP_E_BADINDEX) << idx[0] << ',' << idx[1];
        EXPECT_EQ(plat::SafeArrayPtrOfIndex(a.psa, at, &p), DISP_E_BADINDEX) << idx[0] << ',' << idx[1];
    }
    LONG at[] = {3, 0};
    void* p = nullptr;
    ASSERT_EQ(plat::SafeArrayPtrOfIndex(a.psa, at, &p), S_OK);
    // (3 - 1) + 3 * (0 + 1) = 5, the last of six cells.
    EXPECT_EQ(p, static_cast<LONG*>(a.psa->pvData) + 5) << "the last element";

    // An empty array has no valid index but still a data pointer.
    ArrayGuard none{plat::SafeArrayCreateVector(VT_UI1, 0, 0)};
    ASSERT_NE(none.psa, nullptr);
    LONG zero = 0;
    BYTE b = 0;
    EXPECT_EQ(plat::SafeArrayGetElement(none.psa, &zero, &b), DISP_E_BADINDEX);
    LONG ub = 0;
    plat::SafeArrayGetUBound(none.psa, 1, &ub);
    // With no elements the upper bound is one below the lower: 0 + 0 - 1 = -1.
    EXPECT_EQ(ub, -1);
    void* data = nullptr;
    ASSERT_EQ(plat::SafeArrayAccessData(none.psa, &data), S_OK);
    EXPECT_NE(data, nullptr);
    plat::SafeArrayUnaccessData(none.psa);
}

TEST(SafeArray, HugeOrWrappingSizesFailCleanly)
{
    // One byte more than INT32_MAX.
    EXPECT_EQ(plat::SafeArrayCreateVector(VT_UI1, 0, 0x80000000u), nullptr);
    EXPECT_EQ(plat::SafeArrayCreateVector(VT_UI1, 0, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(plat::SafeArrayCreateVector(VT_R8, 0, 0x10000000u), nullptr) << "2 GiB of doubles";
    // 2^27 variants of at least 16 bytes each come to 2^31 bytes or more.
    EXPECT_EQ(plat::SafeArrayCreateVector(VT_VARIANT, 0, 0x08000000u), nullptr);
    // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic and would pass for an empty
    // array.
    const SAFEARRAYBOUND square[] = {{65536, 0}, {65536, 0}};
    EXPECT_EQ(plat::SafeArrayCreate(VT_UI1, 2, square), nullptr) << "2^32 elements";
    // The product of these counts does not fit in 64 bits either, so a size check made only after
    // multiplying would see a wrapped number.
    const SAFEARRAYBOUND wraps[] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {2, 0}};
    EXPECT_EQ(plat::SafeArrayCreate(VT_UI1, 4, wraps), nullptr);
    // INT32_MAX + 2 - 1 is one too high for a LONG, and in the next case INT32_MIN + 0 - 1 is one
    // too low, although both arrays would be tiny.
    EXPECT_EQ(plat::SafeArrayCreateVector(VT_UI1, INT32_MAX, 2), nullptr) << "upper bound past 32 bits";
    EXPECT_EQ(plat::SafeArrayCreateVector(VT_UI1, INT32_MIN, 0), nullptr) << "upper bound below 32 bits";
    EXPECT_EQ(plat::SafeArrayCreate(VT_UI1, 0, square), nullptr);
    EXPECT_EQ(plat::SafeArrayCreate(VT_UI1, 1, nullptr), nullptr);

    // The highest start that still works: with one element the upper bound is INT32_MAX itself.
    ArrayGuard top{plat::SafeArrayCreateVector(VT_UI1, INT32_MAX, 1)};
    ASSERT_NE(top.psa, nullptr);
    LONG at = INT32_MAX;
    BYTE value = 7;
    EXPECT_EQ(plat::SafeArrayPutElement(top.psa, &at, &value), S_OK);
}

TEST(SafeArray, LockedArraysCannotBeDestroyed)
{
    // Held without an ArrayGuard because the test destroys the array itself, and a guard would
    // destroy it a second time.
    SAFEARRAY* psa = plat::SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(psa, nullptr);
    void* data = nullptr;
    ASSERT_EQ(plat::SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    ASSERT_EQ(plat::SafeArrayLock(psa), S_OK);
    // SafeArrayAccessData takes a lock on the same counter as SafeArrayLock, so the two calls
    // together make 2.
    EXPECT_EQ(psa->cLocks, 2u);
    EXPECT_EQ(plat::SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);

    LONG at = 0;
    BSTR text = plat::bstrFromUtf8("while locked");
    EXPECT_EQ(plat::SafeArrayPutElement(psa, &at, text), S_OK) << "elements stay writable";
    plat::SysFreeString(text);

    EXPECT_EQ(plat::SafeArrayUnlock(psa), S_OK);
    // One of the two locks is still held, so the array is refused again.
    EXPECT_EQ(plat::SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(plat::SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(plat::SafeArrayUnlock(psa), E_UNEXPECTED) << "unlocking an unlocked array";
    // The refused unlock leaves the count at 0 instead of wrapping it round.
    EXPECT_EQ(psa->cLocks, 0u);

    // 65535 is the highest count. The refused lock after it must not change the count, or the same
    // number of unlocks would not bring it back to zero and the destroy below would fail.
    for (int i = 0; i < 65535; ++i)
        ASSERT_EQ(plat::SafeArrayLock(psa), S_OK);
    EXPECT_EQ(plat::SafeArrayLock(psa), E_UNEXPECTED);
    for (int i = 0; i < 65535; ++i)
        ASSERT_EQ(plat::SafeArrayUnlock(psa), S_OK);
    EXPECT_EQ(plat::SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(plat::SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(plat::SafeArrayLock(nullptr), E_INVALIDARG);
}

TEST(SafeArray, TextElementsAreCopiedInAndOut)
{
    ArrayGuard a{plat::SafeArrayCreateVector(VT_BSTR, 0, 3)};
    LONG at = 1;
    plat::Bstr mine = plat::Bstr::fromUtf8("mine");
    // For texts and objects SafeArrayPutElement takes the pointer itself, not its address as for
    // numbers and variants; SafeArrayGetElement takes the address of a pointer to fill.
    ASSERT_EQ(plat::SafeArrayPutElement(a.psa, &at, mine.get()), S_OK);
    EXPECT_NE(static_cast<BSTR*>(a.psa->pvData)[1], mine.get()) << "the array holds its own copy";
    plat::Bstr replacement = plat::Bstr::fromUtf8("replacement");
    ASSERT_EQ(plat::SafeArrayPutElement(a.psa, &at, replacement.get()), S_OK);   // frees "mine"'s copy

    plat::Bstr out;
    ASSERT_EQ(plat::SafeArrayGetElement(a.psa, &at, out.out()), S_OK);
    EXPECT_EQ(out.utf8(), "replacement");
    // The text handed out is a copy too, so out can free it without touching the array's element.
    EXPECT_NE(out.get(), static_cast<BSTR*>(a.psa->pvData)[1]);

    at = 2;
    ASSERT_EQ(plat::SafeArrayGetElement(a.psa, &at, out.out()), S_OK);
    EXPECT_EQ(out.get(), nullptr) << "a new text array holds null texts";
    at = 0;
    ASSERT_EQ(plat::SafeArrayPutElement(a.psa, &at, nullptr), S_OK);
}

TEST(SafeArray, ObjectElementsCountTheirReferences)
{
    bool destroyed = false;
    auto* object = new CountedObject(&destroyed);
    SAFEARRAY* psa = plat::SafeArrayCreateVector(VT_DISPATCH, 0, 2);
    LONG at = 0;
    // The parameter is untyped, so the cast picks the IDispatch pointer here; a plain
    // CountedObject pointer would be passed on unconverted.
    ASSERT_EQ(plat::SafeArrayPutElement(psa, &at, static_cast<IDispatch*>(object)), S_OK);
    at = 1;
    ASSERT_EQ(plat::SafeArrayPutElement(psa, &at, static_cast<IDispatch*>(object)), S_OK);
    // One reference from new and one for each of the two elements.
    EXPECT_EQ(object->refs(), 3u);
    ASSERT_EQ(plat::SafeArrayPutElement(psa, &at, nullptr), S_OK);
    EXPECT_EQ(object->refs(), 2u) << "the replaced element is released";

    IDispatch* got = nullptr;
    at = 0;
    ASSERT_EQ(plat::SafeArrayGetElement(psa, &at, &got), S_OK);
    EXPECT_EQ(got, object);
    EXPECT_EQ(object->refs(), 3u);
    // SafeArrayGetElement added a reference for the caller, who has to give it back; this returns
    // the count to 2.
    got->Release();

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(plat::SafeArrayCopy(psa, &copy), S_OK);
    // The copy holds the object in its one filled element: 2 + 1 = 3. Destroying both arrays then
    // leaves the test's own reference.
    EXPECT_EQ(object->refs(), 3u);
    EXPECT_EQ(plat::SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(plat::SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(object->refs(), 1u);
    object->Release();
    EXPECT_TRUE(destroyed);
}

TEST(SafeArray, CopyIsDeepAndUnlocked)
{
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {2, 0}};
    ArrayGuard variants{plat::SafeArrayCreate(VT_VARIANT, 2, bounds)};
    LONG at[] = {2, 1};
    plat::Variant text = plat::Variant::ofText("nested text");
    ASSERT_EQ(plat::SafeArrayPutElement(variants.psa, at, &text), S_OK);
    plat::Variant bytes;
    const BYTE raw[] = {1, 2, 3};
    ASSERT_EQ(plat::replaceWithByteArray(&bytes, raw, sizeof raw), S_OK);
    LONG first[] = {1, 0};
    ASSERT_EQ(plat::SafeArrayPutElement(variants.psa, first, &bytes), S_OK);
    // Locked so that the zero count checked on the copy shows that locks are not carried over. The
    // guard takes this lock off at the end.
    plat::SafeArrayLock(variants.psa);

    ArrayGuard copy{nullptr};
    ASSERT_EQ(plat::SafeArrayCopy(variants.psa, &copy.psa), S_OK);
    EXPECT_EQ(copy.psa->cLocks, 0u);
    LONG ub = 0;
    plat::SafeArrayGetUBound(copy.psa, 2, &ub);
    EXPECT_EQ(ub, 1);

    // Change the original; the copy keeps what it had.
    plat::Variant other = plat::Variant::ofI4(5);
    ASSERT_EQ(plat::SafeArrayPutElement(variants.psa, at, &other), S_OK);
    plat::Variant got;
    ASSERT_EQ(plat::SafeArrayGetElement(copy.psa, at, &got), S_OK);
    EXPECT_EQ(got.vt, VT_BSTR);
    EXPECT_EQ(plat::bstrToUtf8(got.bstrVal), "nested text");
    got.clear();
    ASSERT_EQ(plat::SafeArrayGetElement(copy.psa, first, &got), S_OK);
    ASSERT_TRUE(plat::isByteArray(&got));
    // The nested array was duplicated as well, not shared by pointer.
    EXPECT_NE(got.parray, bytes.parray);
    EXPECT_EQ(plat::bytesOf(&got)[2], 3);

    // The address of got serves only as a non-null starting value and is not read through.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(&got);   // overwritten with null
    EXPECT_EQ(plat::SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(ByteArray, MakesViewsAndRecognisesOnlyOneDimensionalByteArrays)
{
    plat::Variant v = plat::Variant::ofText("replaced");
    const BYTE raw[] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(plat::replaceWithByteArray(&v, raw, sizeof raw), S_OK);   // the text is released
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    LONG lb = -1;
    plat::SafeArrayGetLBound(v.parray, 1, &lb);
    EXPECT_EQ(lb, 0);
    ASSERT_TRUE(plat::isNonEmptyByteArray(&v));
    const auto view = plat::bytesOf(static_cast<const VARIANT*>(&v));
    EXPECT_EQ(std::vector<BYTE>(view.begin(), view.end()), std::vector<BYTE>(raw, raw + 4));

    // Replacing with its own bytes reads them before the old array goes.
    const auto own = plat::bytesOf(&v);
    // The source lies inside the array being replaced; starting at offset 1, two bytes give 0xAD,
    // 0xBE.
    ASSERT_EQ(plat::replaceWithByteArray(&v, own.data() + 1, 2), S_OK);
    EXPECT_EQ(plat::bytesOf(&v)[0], 0xAD);
    EXPECT_EQ(plat::bytesOf(&v).size(), 2u);

    plat::Variant empty = plat::byteArrayVariant({});
    EXPECT_TRUE(plat::isByteArray(&empty));
    EXPECT_FALSE(plat::isNonEmptyByteArray(&empty));
    EXPECT_TRUE(plat::bytesOf(&empty).empty());

    // Each variant from here on misses the definition of a byte array in one way: element type,
    // number of dimensions, a label that disagrees with the array, no array, or by reference.
    plat::Variant shorts;
    shorts.vt = VT_ARRAY | VT_UI2;
    shorts.parray = plat::SafeArrayCreateVector(VT_UI2, 0, 1);
    const SAFEARRAYBOUND square[] = {{2, 0}, {2, 0}};
    plat::Variant grid;
    grid.vt = VT_ARRAY | VT_UI1;
    grid.parray = plat::SafeArrayCreate(VT_UI1, 2, square);
    plat::Variant mislabelled;
    mislabelled.vt = VT_ARRAY | VT_UI1;
    // The variant claims bytes but its array holds text pointers, so the array's own element type
    // has to be checked, not just vt.
    mislabelled.parray = plat::SafeArrayCreateVector(VT_BSTR, 0, 2);
    plat::Variant nullArray;
    nullArray.vt = VT_ARRAY | VT_UI1;
    // byRef points at this local pointer and only borrows the array; v still owns it. The array
    // behind it is a genuine byte array, so the by-reference flag alone rules it out.
    SAFEARRAY* held = v.parray;
    plat::Variant byRef;
    byRef.vt = VT_BYREF | VT_ARRAY | VT_UI1;
    byRef.pparray = &held;
    plat::Variant text = plat::Variant::ofText("bytes?");
    const VARIANT* notByteArrays[] = {&shorts, &grid, &mislabelled, &nullArray, &byRef, &text, nullptr};
    for (const VARIANT* notBytes : notByteArrays) {
        EXPECT_FALSE(plat::isByteArray(notBytes)) << (notBytes ? notBytes->vt : 0);
        EXPECT_TRUE(plat::bytesOf(notBytes).empty());
    }
}

TEST(ByteArray, FailedReplaceLeavesTheVariant)
{
    plat::Variant v = plat::Variant::ofText("kept");
    EXPECT_EQ(plat::replaceWithByteArray(&v, nullptr, 3), E_INVALIDARG);
    // The source has far fewer bytes than the length claims, so the size must be refused before
    // anything is read from it.
    EXPECT_EQ(plat::replaceWithByteArray(&v, "x", std::size_t{0x80000000u}), E_OUTOFMEMORY);
    EXPECT_EQ(plat::bstrToUtf8(v.bstrVal), "kept");
    EXPECT_EQ(plat::replaceWithByteArray(nullptr, "x", 1), E_INVALIDARG);

    plat::Variant locked = plat::byteArrayVariant(std::vector<BYTE>{1, 2});
    plat::SafeArrayLock(locked.parray);
    // The old array cannot be destroyed while locked, so the replacement is refused and the two
    // bytes stay.
    EXPECT_EQ(plat::replaceWithByteArray(&locked, "abc", 3), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(plat::bytesOf(&locked).size(), 2u);
    // Taken off so that the array can be destroyed when the variant goes.
    plat::SafeArrayUnlock(locked.parray);
}

} // namespace
