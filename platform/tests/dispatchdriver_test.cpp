// The automation client driver against a scripted object: what a failure
// carries, how results are converted, and who holds the interface.
#include "platform/dispatchdriver.h"

#include "platform/bstr.h"
#include "platform/com.h"

#include "platform/tests/counted_object.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace dispatchdriver_test {

using plat::DispatchDriver;
using plat::DispatchError;
using plat::Variant;
using plattest::CountedObject;

// The ids double as expected text: a failure by id is reported as "member 2", which is kFail.
constexpr DISPID kAnswer = 1;
constexpr DISPID kFail = 2;

// "Answer" gives a copy of answer; "Fail" fails with the exception fields.
class Scripted : public CountedObject {
public:
    Variant answer;
    HRESULT scode = 0;
    std::string description;

    // Looks at the first name only. An unknown one gives DISPID_UNKNOWN together with an error
    // code, as COM prescribes.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, plat::LCID, DISPID* ids) override
    {
        const std::u16string name = names[0];
        *ids = name == u"Answer" ? kAnswer : name == u"Fail" ? kFail : plat::DISPID_UNKNOWN;
        return *ids == plat::DISPID_UNKNOWN ? plat::DISP_E_UNKNOWNNAME : plat::S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, plat::LCID, WORD, DISPPARAMS*, plat::VARIANT* result, EXCEPINFO* exception,
                   UINT*) override
    {
        if (id == kAnswer)
            return result ? plat::VariantCopy(result, &answer) : plat::S_OK;
        // "Answer" hands out a copy, so the script keeps its own value and any reference in it;
        // the reference counts checked below depend on that.
        if (id != kFail)
            return plat::DISP_E_MEMBERNOTFOUND;
        exception->scode = scode;
        // With no description the field is left as the caller set it, which makes the driver word
        // the message itself.
        if (!description.empty())
            exception->bstrDescription = plat::bstrFromUtf8(description);
        return plat::DISP_E_EXCEPTION;
    }
};

// Opens the by-name call to the test.
class Driver : public DispatchDriver {
public:
    using DispatchDriver::call;
    using DispatchDriver::DispatchDriver;
};

TEST(DispatchDriver, AFailureCarriesTheObjectsCodeAndTextOrNamesTheMember)
{
    // The code is the object's scode, or DISP_E_EXCEPTION (80020009) where that is 0. The text is
    // the object's description, or a sentence with the member and the code where that is empty.
    struct Case {
        HRESULT scode;
        const char* description;
        HRESULT code;
        const char* byName;
        const char* byId;
    } cases[] = {
        {plat::E_FAIL, "the queue is full", plat::E_FAIL, "the queue is full", "the queue is full"},
        {0, "the queue is full", plat::DISP_E_EXCEPTION, "the queue is full", "the queue is full"},
        {0, "", plat::DISP_E_EXCEPTION, "the call of Fail failed (80020009)", "the call of member 2 failed (80020009)"},
        {plat::E_ACCESSDENIED, "", plat::E_ACCESSDENIED, "the call of Fail failed (80070005)",
         "the call of member 2 failed (80070005)"},
    };
    // Passing true hands the object's first reference to the driver, so the test does not release
    // it and may use the pointer as long as the driver lives.
    auto* object = new Scripted;
    Driver driver(object, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byName);
        object->scode = c.scode;
        object->description = c.description;
        // Reset for each row, so the name is looked up anew and not taken from the row before.
        DISPID cache = plat::DISPID_UNKNOWN;
        try {
            driver.call(cache, "Fail", plat::VT_BOOL);
            ADD_FAILURE() << "no error by name";
        } catch (const DispatchError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.byName);
        }
        try {
            driver.Invoke(kFail);
            ADD_FAILURE() << "no error by id";
        } catch (const DispatchError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.byId);
        }
    }
}

TEST(DispatchDriver, ResultsAreConvertedOrRefused)
{
    auto* object = new Scripted;
    Driver driver(object, true);
    object->answer = Variant::ofText("42");
    EXPECT_EQ(driver.InvokeLong(kAnswer), 42);
    object->answer = Variant::ofI4(1);
    EXPECT_TRUE(driver.InvokeBool(kAnswer));
    object->answer = Variant::ofText("not a number");
    EXPECT_THROW(driver.InvokeLong(kAnswer), DispatchError);
    EXPECT_THROW(driver.InvokeBool(kAnswer), DispatchError);

    // The code InvokeObject refuses the answer with (S_OK: it took it).
    auto refusal = [&]() -> HRESULT {
        try {
            // An object that is taken comes with a reference for the caller; it is given back here
            // so that the counts below stay right.
            if (IDispatch* taken = driver.InvokeObject(kAnswer))
                taken->Release();
        } catch (const DispatchError& e) {
            return e.code();
        }
        return plat::S_OK;
    };

    // An object result as IUnknown is asked for IDispatch; the caller gets
    // one reference, the result's own is let go.
    auto* inner = new CountedObject;
    // One reference stays with the test, and this second one is for the VARIANT, which passes it
    // on to the answer.
    inner->AddRef();
    VARIANT unknown{};
    unknown.vt = plat::VT_UNKNOWN;
    unknown.punkVal = inner;
    object->answer = Variant(std::move(unknown));
    IDispatch* got = driver.InvokeObject(kAnswer);
    EXPECT_EQ(got, static_cast<IDispatch*>(inner));
    EXPECT_EQ(inner->refs(), 3u) << "the test's, the answer's and the caller's";
    got->Release();
    // From here on inner no longer gives out IDispatch, so the same answer that was taken above is
    // refused.
    inner->refuseDispatch();
    EXPECT_EQ(refusal(), plat::E_NOINTERFACE) << "a plain object was taken";
    // An empty result means no object and is no error, unlike the number below, which is refused.
    object->answer = Variant();
    EXPECT_EQ(driver.InvokeObject(kAnswer), nullptr);
    object->answer = Variant::ofI4(7);
    EXPECT_EQ(refusal(), plat::DISP_E_TYPEMISMATCH) << "a number was taken for an object";
    // Clearing the answer drops its reference, which leaves the test's own. A count of 1 also
    // shows that the refused attempt kept none.
    object->answer = Variant();
    EXPECT_EQ(inner->refs(), 1u);
    inner->Release();
}

TEST(DispatchDriver, HoldsOnlyWhatItOwnsAndFailsPlainlyWithoutAnObject)
{
    auto* first = new Scripted;
    auto* borrowed = new Scripted;
    {
        DispatchDriver driver;
        EXPECT_THROW(driver.IdOfName("Answer"), DispatchError);
        EXPECT_THROW(driver.Invoke(kAnswer), DispatchError);
        // Creating reports failure by its return value, where the calls on an empty driver above
        // throw.
        EXPECT_EQ(driver.CreateDispatch("QanTest.Nothing"), plat::CO_E_CLASSSTRING);
        EXPECT_EQ(driver.Dispatch(), nullptr);

        // A reference for the driver to own. Attaching the next object releases it, and the test's
        // own keeps first alive for the check.
        first->AddRef();
        driver.AttachDispatch(first, true);
        EXPECT_EQ(driver.IdOfName("Answer"), kAnswer);
        // A name the object does not know gives DISPID_UNKNOWN; the exception is for a driver
        // without an object.
        EXPECT_EQ(driver.IdOfName("Missing"), plat::DISPID_UNKNOWN);
        driver.AttachDispatch(borrowed, false);
        EXPECT_EQ(first->refs(), 1u) << "the owned interface is released when another is attached";
    }
    // Checked after the block, when the driver's destructor has run.
    EXPECT_EQ(borrowed->refs(), 1u) << "a borrowed interface is left alone";
    borrowed->Release();
    first->Release();
}

} // namespace dispatchdriver_test
