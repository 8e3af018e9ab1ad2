/*
 * Checks the calls that carry values between automation variants or object properties and plain C
 * types. The value calls convert, write the out variable and empty the variant, on failure as well
 * as on success. The dispatch call differs: it moves the reference out of the variant and leaves a
 * variant of the wrong type alone. The property tests go through a calculator object by property
 * name, where a refused value must leave the property as it was.
 */
#include "core/util/oleauto.h"
#include "core/util/vyxtime.h"
#include "platform/tests/counted_object.h"
#include "platform/tests/test_com_support.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace plat;
using namespace plattest;

TEST(AutomationValues, TakeTypedValuesAndClearTheVariant)
{
    struct BoolCase {
        Variant value;
        HRESULT hr;
        int out;
    } bools[] = {
        {Variant::ofI4(5), S_OK, 1},
        {Variant::ofI4(0), S_OK, 0},
        {Variant::ofBool(true), S_OK, 1},
        {Variant::ofText("True"), S_OK, 1},
        {Variant::ofText("abc"), E_FAIL, 0},
    };
    for (BoolCase& c : bools) {
        // 7 is neither answer, so the check below proves that a failed conversion writes 0 and
        // does not leave the variable alone.
        int out = 7;
        EXPECT_EQ(vyxutil_oleGetBoolFromVariant(&out, &c.value), c.hr);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(c.value.vt, VT_EMPTY);
    }
    Variant v = Variant::ofI4(1);
    EXPECT_EQ(vyxutil_oleGetBoolFromVariant(nullptr, &v), E_INVALIDARG);
    EXPECT_EQ(v.vt, VT_EMPTY) << "cleared even without an out";

    // A number follows the same rule: "17" is stored as 17, and "x" fails and puts 0 over it.
    LONG number = 9;
    v = Variant::ofText("17");
    EXPECT_EQ(vyxutil_oleGetLongFromVariant(&number, &v), S_OK);
    EXPECT_EQ(number, 17);
    v = Variant::ofText("x");
    EXPECT_EQ(vyxutil_oleGetLongFromVariant(&number, &v), E_FAIL);
    EXPECT_EQ(number, 0);

    char text[8];
    struct TextCase {
        Variant value;
        HRESULT hr;
        const char* text;
    } texts[] = {
        {Variant::ofI4(42), S_OK, "42"},
        {Variant(), S_OK, ""},
        {Variant::ofText("ab\xE2\x82\xAC" "cdefgh"), S_OK, "ab\xE2\x82\xAC" "cd"},   // cut at a character, size − 1 bytes
        {Variant::ofText("ab\xE2\x82\xAC"), S_OK, "ab\xE2\x82\xAC"},
    };
    // Turns the second row from empty into null, which reads as an empty text and not as a
    // failure.
    texts[1].value.vt = VT_NULL;
    for (TextCase& c : texts) {
        // Filling the buffer first makes a missing terminator visible in the comparison.
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(vyxutil_oleGetStringFromVariant(text, sizeof text, &c.value), c.hr);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(c.value.vt, VT_EMPTY);
    }
    Variant date;
    const SYSTEMTIME noon = qantest::systemTime(2024, 1, 31, 12);
    ASSERT_EQ(vyxutil_oleGetDateVariantFromSystemTime(&date, &noon), S_OK);
    char expected[32], product[32];
    // This call must leave the variant filled, because the next one converts the same date. Both
    // must give the same text.
    ASSERT_EQ(vyxutil_oleGetVyxTimeStringFromDateVariant(expected, sizeof expected, &date), S_OK);
    EXPECT_EQ(vyxutil_oleGetStringFromVariant(product, sizeof product, &date), S_OK);
    EXPECT_STREQ(product, expected);
    EXPECT_STREQ(product, "2024-01-31-12.00.00.000000");
}

TEST(AutomationValues, DispatchFromAVariantReleasesTheOldObjectFirst)
{
    // Become true when the object concerned is destroyed, which shows a release without touching
    // freed memory.
    bool oldGone = false, unknownGone = false;
    IDispatch* variable = new CountedObject(&oldGone);
    auto* unknown = new CountedObject(&unknownGone);
    Variant notDispatch;
    notDispatch.vt = VT_UNKNOWN;
    notDispatch.punkVal = unknown;
    // The old object goes and the variable becomes null even though the call fails, so a caller
    // cannot count on keeping the earlier object.
    EXPECT_EQ(vyxutil_oleGetDispatchFromVariant(&variable, &notDispatch), E_FAIL);
    EXPECT_TRUE(oldGone);
    EXPECT_EQ(variable, nullptr);
    EXPECT_EQ(notDispatch.vt, VT_UNKNOWN) << "left as it is";
    EXPECT_EQ(unknown->refs(), 1u);

    auto* object = new CountedObject();
    Variant dispatch;
    dispatch.vt = VT_DISPATCH;
    dispatch.pdispVal = object;
    EXPECT_EQ(vyxutil_oleGetDispatchFromVariant(&variable, &dispatch), S_OK);
    EXPECT_EQ(variable, object);
    EXPECT_EQ(dispatch.vt, VT_EMPTY);
    // The count stays 1 because no second reference is taken: the variant gives up its own, and
    // the release below is the last.
    EXPECT_EQ(object->refs(), 1u) << "the reference moved";
    variable->Release();
}

class AutomationProperties : public RegisteredCalc {};

TEST_F(AutomationProperties, ReadAndSetByNameInTheirOwnTypes)
{
    ITestCalc* calc = createCalc();
    ASSERT_NE(calc, nullptr);

    // A number property set from text converts, or is left alone.
    EXPECT_EQ(vyxutil_oleDispatchSetStringProperty(calc, "count", "17"), S_OK);
    // Written as "count" and read as "Count": property names are matched without regard to case.
    LONG count = 0;
    EXPECT_EQ(vyxutil_oleDispatchGetLongProperty(&count, "Count", calc), S_OK);
    EXPECT_EQ(count, 17);
    EXPECT_EQ(vyxutil_oleDispatchSetStringProperty(calc, "Count", "abc"), E_FAIL);
    EXPECT_EQ(vyxutil_oleDispatchGetLongProperty(&count, "Count", calc), S_OK);
    // The text that is not a number was refused before it reached the property, so 17 is still
    // there.
    EXPECT_EQ(count, 17);

    EXPECT_EQ(vyxutil_oleDispatchSetStringProperty(calc, "Name", "calc one"), S_OK);
    char name[32];
    EXPECT_EQ(vyxutil_oleDispatchGetStringProperty(name, sizeof name, "Name", calc), S_OK);
    EXPECT_STREQ(name, "calc one");

    EXPECT_EQ(vyxutil_oleDispatchSetStringProperty(calc, "Ready", "true"), S_OK);
    int ready = 0;
    EXPECT_EQ(vyxutil_oleDispatchGetBooleanProperty(&ready, "Ready", calc), S_OK);
    EXPECT_EQ(ready, 1);
    // A text property read as a boolean: the long form succeeds with 0, the boolean form fails.
    EXPECT_EQ(vyxutil_oleDispatchGetBooleanProperty(&ready, "Name", calc), E_FAIL);
    EXPECT_EQ(vyxutil_oleDispatchGetLongProperty(&count, "Name", calc), S_OK);
    // The variable held 17 until this call, so 0 shows that it was written.
    EXPECT_EQ(count, 0);

    IDispatch* self = nullptr;
    EXPECT_EQ(vyxutil_oleDispatchGetDispatchProperty(&self, "Self", calc), S_OK);
    EXPECT_EQ(self, static_cast<IDispatch*>(calc));
    // The property hands out a reference of its own, to be released apart from the one held
    // through calc.
    self->Release();

    // An empty or null name and a null value are refused as bad arguments, while a well-formed
    // name the object does not have gives the lookup's own error.
    struct Refused {
        const char* name;
        const char* value;
        HRESULT hr;
    } refused[] = {
        {"NoSuchProperty", "1", DISP_E_UNKNOWNNAME},
        {"", "1", E_INVALIDARG},
        {nullptr, "1", E_INVALIDARG},
        {"Name", nullptr, E_INVALIDARG},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(vyxutil_oleDispatchSetStringProperty(calc, r.name, r.value), r.hr) << (r.name ? r.name : "null");
    EXPECT_EQ(vyxutil_oleDispatchGetLongProperty(&count, "NoSuchProperty", calc), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(vyxutil_oleDispatchGetLongProperty(nullptr, "Count", calc), E_INVALIDARG);
    calc->Release();
}

TEST_F(AutomationProperties, ADatePropertySetFromTextAsAUserTypesIt)
{
    qantest::ScopedEnvironment zone("TZ", "UTC0");   // the product time string is UTC
    qantest::LocalePictures pictures;
    ITestCalc* calc = createCalc();
    ASSERT_NE(calc, nullptr);
    // The rows share one object and their order matters: both refused texts expect the 1999 value
    // stored by the row before them. A date without a time means midnight, left-out seconds are 0,
    // and the year 99 is read as 1999.
    const struct {
        const char* typed;
        HRESULT hr;
        const char* stored;   // the property read back as a product time string
    } cases[] = {
        {"1/31/2024 1:45:07 PM", S_OK, "2024-01-31-13.45.07.000000"},
        {"2/29/2024", S_OK, "2024-02-29-00.00.00.000000"},
        {"12/31/99 11:59 PM", S_OK, "1999-12-31-23.59.00.000000"},
        {"2/30/2024", E_FAIL, "1999-12-31-23.59.00.000000"},   // refused, the value stays
        {"soon", E_FAIL, "1999-12-31-23.59.00.000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vyxutil_oleDispatchSetStringProperty(calc, "Due", c.typed), c.hr) << c.typed;
        // Emptied for each row, so text from the row before cannot pass for a fresh read.
        char stored[32] = {};
        EXPECT_EQ(vyxutil_oleDispatchGetStringProperty(stored, sizeof stored, "Due", calc), S_OK);
        EXPECT_STREQ(stored, c.stored) << c.typed;
    }
    calc->Release();
}

} // namespace
