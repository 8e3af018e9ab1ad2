// The automation server's frame: its registrations in the registry store,
// the type information beside the dispatch tables, collections, the argument
// conversions, error reporting with the product's texts, names, property
// definitions and compound-document links.

#include "client/automation/apinames.h"
#include "client/automation/apiobjects.h"

#include "core/objects/errors/dmerror.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace qanapi;

namespace {

plat::Variant number(LONG n)
{
    plat::Variant v;
    v.vt = plat::VT_I4;
    v.lVal = n;
    return v;
}
// A null argument gives a text variant with a null string inside. That is a given argument, unlike
// the one from missing(), and the conversions tell the two apart.
plat::Variant text(const char* s)
{
    plat::Variant v;
    v.vt = plat::VT_BSTR;
    v.bstrVal = s ? plat::bstrFromUtf8(s) : nullptr;
    return v;
}
plat::Variant missing()
{
    plat::Variant v;
    v.vt = plat::VT_ERROR;
    v.scode = plat::DISP_E_PARAMNOTFOUND;
    return v;
}
// Takes over the string and frees it, so the caller must not use or free it afterwards. This suits
// the getters, which hand out a string the caller owns.
std::string utf8(BSTR b)
{
    std::string s = plat::bstrToUtf8(b);
    plat::SysFreeString(b);
    return s;
}

// The thread's error object: its source and description.
std::pair<std::string, std::string> takeErrorInfo()
{
    plat::IErrorInfo* info = nullptr;
    // GetErrorInfo also removes the object from the thread, so each report can be taken only once
    // and a second call returns two empty texts.
    if (plat::GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    BSTR source = nullptr, description = nullptr;
    info->GetSource(&source);
    info->GetDescription(&description);
    info->Release();
    return {utf8(source), utf8(description)};
}

// Tells a key that is not there, "<missing>", from a key without the value asked for, "<no
// value>". A null name reads the key's default value.
std::string registryValue(const std::string& key, const char* name = nullptr)
{
    // The key is opened only to learn whether it exists. The read below goes by path again, so the
    // handle is closed first.
    plat::RegistryKey k{};
    if (plat::regOpenKey(plat::HKEY_CLASSES_ROOT, key.c_str(), plat::KEY_READ, &k) != 0)
        return "<missing>";
    plat::regCloseKey(k);
    return plat::regReadText(plat::HKEY_CLASSES_ROOT, key.c_str(), name).value_or("<no value>");
}

} // namespace

TEST(AutomationTypeInformation, TwentyNineDualClassesAndSeventeenEnumerations)
{
    // A set drops duplicates, so one id used twice anywhere, even as a CLSID in one class and an
    // IID in another, makes the count fall short.
    std::set<std::string> ids;
    for (const ClassInfo& c : kClasses) {
        ids.insert(plat::guidToString(c.clsid));
        ids.insert(plat::guidToString(c.iid));
    }
    EXPECT_EQ(ids.size(), 2 * kClassCount) << "every CLSID and IID is its own";
    EXPECT_EQ(enumerations().size(), 17u);
    EXPECT_EQ(classHelpString(*classInfo(CLSID_ZEVoziziAPI)), "DMApplication Class");
    EXPECT_EQ(classDescription(*classInfo(CLSID_ZEVoziziAPI)), "ZEVoziziAPI Class");
    EXPECT_EQ(interfaceHelpString(*classInfo(CLSID_DMLibrary)), "IDMLibrary Interface");

    // The dispatch tables of the classes served here hold one member per
    // slot, as the class table counts them.
    struct Served {
        // Pairs a class with the dispatch table that serves it. The class table counts the members
        // separately, so a method added to one and not the other fails here.
        const CLSID& clsid;
        const plat::DispatchTable& table;
    } served[] = {
        {CLSID_DMLibrary, libraryTable()},
        {CLSID_DMItem, itemTable()},
        {CLSID_DMCompoundDocLink, linkTable()},
        {CLSID_DMName, nameTable()},
        {CLSID_DMProperty, propertyTable()},
        {CLSID_DMNames, collectionTable<IDMNames, IDMName>()},
    };
    for (const Served& s : served) {
        const ClassInfo* c = classInfo(s.clsid);
        // Stops the test when the class is not in the table, since the checks below read through
        // the pointer.
        ASSERT_TRUE(c);
        EXPECT_EQ(s.table.members().size(), c->members) << c->name;
        EXPECT_EQ(s.table.iid(), c->iid) << c->name;
    }
}

// The order matters: register, read the keys, create objects through them, unregister, see that
// they are gone, and register again.
TEST(AutomationRegistration, EveryClassByBothProgIdsAndGoneWhenUnregistered)
{
    qantest::registerComServer("QanClientApi");
    const std::string libid = "{7C8382B2-F7D6-4F90-A078-D1107B85A95C}";
    for (const ClassInfo& c : kClasses) {
        const std::string clsid = plat::guidToString(c.clsid);
        const std::string versioned = versionedProgId(c), independent = progId(c);
        // The versioned and the independent ProgID must lead to the same class and carry the same
        // description.
        for (const std::string& name : {versioned, independent}) {
            CLSID found{};
            EXPECT_EQ(plat::clsidFromProgId(name.c_str(), &found), S_OK) << name;
            EXPECT_EQ(found, c.clsid) << name;
            EXPECT_EQ(registryValue(name), classDescription(c)) << name;
        }
        EXPECT_EQ(registryValue(independent + "\\CurVer"), versioned);
        const std::string key = "CLSID\\" + clsid;
        EXPECT_EQ(registryValue(key + "\\ProgID"), versioned);
        EXPECT_EQ(registryValue(key + "\\VersionIndependentProgID"), independent);
        // The threading model is a named value of its key, while the other texts checked here are
        // default values.
        EXPECT_EQ(registryValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(registryValue(key + "\\TypeLib"), libid);
        // This key is a bare marker. Only its presence counts, so the answer for a key without a
        // value passes as well.
        EXPECT_NE(registryValue(key + "\\Programmable"), "<missing>");
    }

    // The application object by its ProgID, called by name.
    CLSID clsid{};
    ASSERT_EQ(plat::clsidFromProgId("ZEVoziziAPI.ZEVoziziAPI", &clsid), S_OK);
    plat::IDispatch* api = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(clsid, nullptr, plat::CLSCTX_ALL, plat::IID_IDispatch,
                                     reinterpret_cast<void**>(&api)),
              S_OK);
    plat::Bstr member = plat::Bstr::fromUtf8("ApiVersion");
    // The way a script calls a member: the name is turned into an id first, then the property is
    // read by that id with no arguments.
    LPOLESTR names[] = {member.get()};
    DISPID id = 0;
    ASSERT_EQ(api->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
    plat::DISPPARAMS none{};
    plat::Variant version;
    ASSERT_EQ(api->Invoke(id, GUID_NULL, 0, plat::DISPATCH_PROPERTYGET, &none, &version, nullptr, nullptr), S_OK);
    EXPECT_EQ(plat::bstrToUtf8(version.bstrVal), "8.3.0.61");
    api->Release();

    // Every registered class is made by its ProgID and answers its own
    // interface, as a dual one.
    for (const ClassInfo& c : kClasses) {
        CLSID byName{};
        ASSERT_EQ(plat::clsidFromProgId(progId(c).c_str(), &byName), S_OK) << c.name;
        // The object is asked for by the class's own interface and then for IDispatch, so a class
        // that offers only one of them fails.
        plat::IUnknown* object = nullptr;
        ASSERT_EQ(plat::CoCreateInstance(byName, nullptr, plat::CLSCTX_ALL, c.iid, reinterpret_cast<void**>(&object)),
                  S_OK)
            << c.name;
        plat::IDispatch* dispatch = nullptr;
        EXPECT_EQ(object->QueryInterface(plat::IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK) << c.name;
        // The check above does not stop the test, so a failed query can still arrive here with a
        // null pointer.
        if (dispatch)
            dispatch->Release();
        object->Release();
    }

    auto module = plat::loadModule("QanClientApi");
    ASSERT_TRUE(module);
    // Both entry points take no arguments and return an HRESULT, so the one function type serves
    // for registering and unregistering.
    auto unregister = reinterpret_cast<plat::DllRegisterServerFunction>(plat::moduleSymbol(module, "DllUnregisterServer"));
    ASSERT_TRUE(unregister);
    EXPECT_EQ(unregister(), S_OK);
    for (const ClassInfo& c : kClasses) {
        CLSID found{};
        EXPECT_EQ(plat::clsidFromProgId(versionedProgId(c).c_str(), &found), plat::CO_E_CLASSSTRING);
        EXPECT_EQ(registryValue("CLSID\\" + plat::guidToString(c.clsid)), "<missing>");
    }
    // Unregistering must remove only the server's own keys below CLSID, since other servers
    // register under the same parent.
    EXPECT_NE(registryValue("CLSID"), "<missing>") << "the CLSID key itself stays";
    // Puts the registrations back, so that a test running later in the same process still finds
    // the classes.
    auto reregister = reinterpret_cast<plat::DllRegisterServerFunction>(plat::moduleSymbol(module, "DllRegisterServer"));
    EXPECT_EQ(reregister(), S_OK);
}

TEST(AutomationCollection, ItemsCountFromOneAndOutsideIndexesAreRefused)
{
    IDMNames* names = nullptr;
    ASSERT_EQ(createObject<NamesObject>(&names), S_OK);
    // The test keeps its own reference to every name, apart from the one the collection takes in
    // Add. The releases near the end use it to count what is left.
    IDMName* added[3] = {};
    for (int i = 0; i < 3; ++i) {
        NameObject* made = nullptr;
        ASSERT_EQ(createObject<NameObject>(&added[i]), S_OK);
        // The cast is valid because the object was just created as a NameObject; set is reached
        // through the class and not through the interface here.
        made = static_cast<NameObject*>(added[i]);
        made->set("n" + std::to_string(i + 1), "Name " + std::to_string(i + 1));
        ASSERT_EQ(names->Add(added[i]), S_OK);
    }
    // Returns the name at an index, or a marker when the call fails. The element comes with a
    // reference, which is given back before returning so that the counts checked later stay right.
    auto nameAt = [&](const plat::Variant& index, HRESULT* hr = nullptr) {
        IDMName* element = nullptr;
        const HRESULT got = names->get_Item(index, &element);
        if (hr)
            *hr = got;
        if (FAILED(got))
            return std::string("<failed>");
        BSTR n = nullptr;
        element->get_Name(&n);
        element->Release();
        return utf8(n);
    };
    EXPECT_EQ(nameAt(number(1)), "n1");
    // A text that holds a number is converted and used as an index. One that does not, such as
    // "first" below, is a type mismatch and not a bad index.
    EXPECT_EQ(nameAt(text("2")), "n2");
    HRESULT hr = S_OK;
    // With three elements the valid indexes are 1 to 3, so these are the one below, the one above
    // and a negative one.
    for (LONG outside : {0, 4, -1}) {
        EXPECT_EQ(nameAt(number(outside), &hr), "<failed>");
        EXPECT_EQ(hr, plat::DISP_E_BADINDEX) << outside;
        EXPECT_EQ(names->Remove(number(outside)), plat::DISP_E_BADINDEX) << outside;
    }
    EXPECT_EQ(nameAt(text("first"), &hr), "<failed>");
    EXPECT_EQ(hr, plat::DISP_E_TYPEMISMATCH) << "a name is no index";
    // The elements behind the removed one move up, so n2 is found at index 1 afterwards.
    ASSERT_EQ(names->Remove(number(1)), S_OK);
    EXPECT_EQ(nameAt(number(1)), "n2");
    LONG count = 0;
    names->get_Count(&count);
    EXPECT_EQ(count, 2);

    // The enumerator walks its own copy.
    plat::IUnknown* unknown = nullptr;
    ASSERT_EQ(names->get__NewEnum(&unknown), S_OK);
    IEnumVARIANT* walk = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)), S_OK);
    unknown->Release();
    // Emptied while the enumerator is open. The two names left after the removal must still come
    // out of it below.
    EXPECT_EQ(names->Clear(), S_OK);
    VARIANT got[3]{};
    ULONG fetched = 0;
    // Three were asked for and two exist, so the call hands out two and returns S_FALSE. The count
    // says how many entries of the array may be read.
    EXPECT_EQ(walk->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(got[i].vt, plat::VT_DISPATCH);
        // Each variant holds a reference to its name. Without this the final releases below would
        // not reach 0.
        plat::VariantClear(&got[i]);
    }
    EXPECT_EQ(walk->Next(0, got, &fetched), E_INVALIDARG);
    // COM lets the count be left out only when a single element is asked for, so a null pointer
    // with 2 is refused.
    EXPECT_EQ(walk->Next(2, got, nullptr), E_POINTER);
    // The enumerator holds references through its copy, so it has to go before the names are
    // expected to drop to 0.
    walk->Release();

    // Clear gave back every reference the collection held.
    for (IDMName* n : added)
        EXPECT_EQ(n->Release(), 0u);
    names->get_Count(&count);
    EXPECT_EQ(count, 0);
    // An empty collection still gives an enumerator. It fetches nothing and ends at once.
    ASSERT_EQ(names->get__NewEnum(&unknown), S_OK);
    unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk));
    unknown->Release();
    EXPECT_EQ(walk->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    walk->Release();
    EXPECT_EQ(names->Add(nullptr), E_POINTER);
    names->Release();
}

TEST(AutomationArguments, OptionalBooleansStringsAndDates)
{
    VARIANT_BOOL byRef = plat::VARIANT_TRUE;
    plat::Variant refBool;
    refBool.vt = plat::VT_BYREF | plat::VT_BOOL;
    refBool.pboolVal = &byRef;
    plat::Variant one;
    one.vt = plat::VT_BOOL;
    // VARIANT_TRUE is -1, so a Boolean variant holding 1 is a valid argument that reads as false.
    one.boolVal = 1;
    plat::Variant yes;
    yes.vt = plat::VT_BOOL;
    yes.boolVal = plat::VARIANT_TRUE;
    // The last column is what the output must hold afterwards. It is set to -5 before each call,
    // so -5 in the refused case means that a failure leaves the output alone.
    struct Case {
        const char* what;
        const VARIANT& argument;
        HRESULT hr;
        int value;
    } cases[] = {
        {"missing gives the default", missing(), S_OK, 7},
        {"VARIANT_TRUE", yes, S_OK, 1},
        {"Boolean 1 is not VARIANT_TRUE", one, S_OK, 0},
        {"by reference", refBool, S_OK, 1},
        {"an integer", number(1), E_INVALIDARG, -5},
    };
    for (const Case& c : cases) {
        int value = -5;
        // The default of 7 is neither 0 nor 1, so it cannot be mistaken for a converted Boolean.
        // It also shows that the default is passed through unchanged.
        EXPECT_EQ(getOptionalBool(&value, c.argument, 7), c.hr) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }

    char buffer[5] = "xxxx";
    // Starts at a value the function does not give, so the 0 for a missing argument has to be
    // written by the call.
    int given = 9;
    EXPECT_EQ(getOptionalString(buffer, sizeof buffer, missing(), &given), S_OK);
    EXPECT_EQ(given, 0);
    EXPECT_EQ(getOptionalString(buffer, sizeof buffer, number(3), &given), E_INVALIDARG);
    EXPECT_EQ(getOptionalString(buffer, sizeof buffer, text(nullptr), &given), S_OK);
    // A null string counts as given, unlike a missing argument. A caller can so tell clearing a
    // text from leaving it as it is.
    EXPECT_EQ(given, 1);
    EXPECT_STREQ(buffer, "") << "a null string is an empty one";
    // The buffer has 5 bytes, so four characters and the terminator fit. Cutting the text is not
    // reported as an error.
    EXPECT_EQ(getOptionalString(buffer, sizeof buffer, text("abcdefgh"), &given), S_OK);
    EXPECT_STREQ(buffer, "abcd") << "cut to the buffer";

    LONG seconds = 0;
    plat::Variant date;
    date.vt = plat::VT_DATE;
    // Days since 1970 begin at 25569, and the half day is 0.5 * 86400 = 43200 seconds, which is
    // the 12 * 3600 expected.
    date.date = 25569.5;   // 1 January 1970, noon
    EXPECT_EQ(getOptionalDate(&seconds, date, &given), S_OK);
    EXPECT_EQ(seconds, 12 * 3600);
    // Only a date variant is accepted: a text is not parsed, and a number is not taken as a count
    // of days or seconds.
    EXPECT_EQ(getOptionalDate(&seconds, text(""), &given), E_INVALIDARG);
    EXPECT_EQ(getOptionalDate(&seconds, number(4), &given), E_INVALIDARG);

    EXPECT_EQ(propertyTypeFromAttrType(2), dmPropertyTypeString);
    EXPECT_EQ(propertyTypeFromAttrType(6), dmPropertyTypeDecimal);
    // Type 0 falls back to a string, so a definition that was never filled still has a usable
    // type.
    EXPECT_EQ(propertyTypeFromAttrType(0), dmPropertyTypeString);
    plat::Variant converted;
    // The second argument is the attribute's type and decides the variant: type 4 turns the text
    // into a 32-bit integer.
    variantFromAttrString("42", 4, &converted);
    EXPECT_EQ(converted.vt, plat::VT_I4);
    EXPECT_EQ(converted.lVal, 42);
    plat::Variant kept;
    variantFromAttrString("not a number", 3, &kept);
    EXPECT_EQ(kept.vt, plat::VT_BSTR) << "a failed conversion keeps the text";
}

TEST(AutomationErrors, ReportResultReplacesTheGeneralFailureAndCarriesTheProductText)
{
    VyxErrorBlock record{};
    vyxdmerror_formatArgs(&record, plat::hresult(0x80044D03));
    // The expected text comes from the product's own formatter with the same record, so the test
    // does not depend on the wording or the language.
    char expected[512] = {};
    vyxdmerror_formatVyxMsg(expected, sizeof expected, &record);

    // The error object belongs to the thread and outlives the call that set it, so an old one
    // would be taken for a report of the successful call below.
    plat::SetErrorInfo(0, nullptr);   // what earlier calls on this thread left
    EXPECT_EQ(reportResult(CLSID_DMLibrary, S_OK, &record), S_OK);
    EXPECT_EQ(takeErrorInfo().first, "") << "success reports nothing";

    // E_FAIL says nothing by itself, so the code in the error record takes its place and becomes
    // both the result and the source of the description.
    EXPECT_EQ(reportResult(CLSID_DMLibrary, E_FAIL, &record), plat::hresult(0x80044D03));
    const auto [source, description] = takeErrorInfo();
    EXPECT_EQ(source, "ZEVoziziAPI.DMLibrary.1");
    EXPECT_EQ(description, expected);
    // The comparison above would also hold if both texts were empty, so this makes sure there was
    // something to compare.
    EXPECT_FALSE(description.empty());

    // With no record to take a code from, E_FAIL becomes the general error instead. The source
    // still names the class that was passed in.
    EXPECT_EQ(reportResult(CLSID_DMItem, E_FAIL, nullptr), kGeneralError);
    EXPECT_EQ(takeErrorInfo().first, "ZEVoziziAPI.DMItem.1");
    // The record holds another code, yet only E_FAIL is replaced.
    EXPECT_EQ(reportResult(CLSID_DMItem, E_INVALIDARG, &record), E_INVALIDARG) << "other codes are kept";
    EXPECT_EQ(reportResult(CLSID_DMItem, 5, nullptr), 5) << "positive codes go through too";
    EXPECT_EQ(takeErrorInfo().first, "ZEVoziziAPI.DMItem.1");

    IDMLibrary* library = nullptr;
    ASSERT_EQ(createObject<LibraryObject>(&library), S_OK);
    plat::ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(library->QueryInterface(plat::IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    // The library reports errors for its own interface only. S_FALSE is the answer for an
    // interface that exists but belongs to another class.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDMLibrary), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDMItem), S_FALSE);
    support->Release();
    library->Release();
    IDMName* name = nullptr;
    ASSERT_EQ(createObject<NameObject>(&name), S_OK);
    // A name has no error reporting of its own, so the query fails instead of giving an object
    // that answers S_FALSE.
    EXPECT_EQ(name->QueryInterface(plat::IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), E_NOINTERFACE);
    BSTR empty = nullptr;
    EXPECT_EQ(name->get_DisplayName(&empty), S_OK);
    EXPECT_EQ(utf8(empty), "");
    name->Release();
}

TEST(AutomationProperty, NumbersFollowTheRecordWhateverTheType)
{
    IDMProperty* property = nullptr;
    ASSERT_EQ(createObject<PropertyObject>(&property), S_OK);
    // Starts at -1 so that the type of an empty definition must come from the getter.
    LONG type = -1;
    EXPECT_EQ(property->get_Type(&type), S_OK);
    EXPECT_EQ(type, dmPropertyTypeString) << "an empty definition";

    // Built on the stack and initialised as a library object first, since setDefinition takes it
    // by its common header.
    DocPropDef decimal{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&decimal), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef,
                              nullptr);
    std::snprintf(decimal.hdr.achName, sizeof decimal.hdr.achName, "%s", "Cost");
    std::snprintf(decimal.achDisplayName, sizeof decimal.achDisplayName, "%s", "Cost of the part");
    // The type is one field within a larger word, so it is shifted into place. Type 6 is the
    // decimal of the conversion test above.
    decimal.dwTypeWord = 6u << kPropDefDataTypeShift;
    // Two numbers serve four getters: the first is read as precision and as minimum, the second as
    // scale and as maximum. The getters do not look at the type to decide which reading makes
    // sense.
    decimal.lValue1 = 12;
    decimal.lValue2 = 2;
    ASSERT_EQ(static_cast<PropertyObject*>(property)->setDefinition(reinterpret_cast<DmObj*>(&decimal)), S_OK);
    // Freed before any getter is called, so the values read below must come from what the property
    // itself keeps.
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&decimal));
    LONG precision = 0, scale = 0, minValue = 0, maxValue = 0;
    property->get_Precision(&precision);
    property->get_Scale(&scale);
    property->get_MinValue(&minValue);
    property->get_MaxValue(&maxValue);
    property->get_Type(&type);
    // Compared as one list, so a failure shows all five values together.
    EXPECT_EQ(std::vector<LONG>({precision, scale, minValue, maxValue, type}),
              std::vector<LONG>({12, 2, 12, 2, dmPropertyTypeDecimal}));
    BSTR name = nullptr;
    property->get_DisplayName(&name);
    EXPECT_EQ(utf8(name), "Cost of the part");
    EXPECT_EQ(property->get_Name(nullptr), E_POINTER);
    property->Release();
}

// The link object and its interface are the same object. Values are set through one side and read
// through the other, so the test sees both the record and what a script gets.
TEST(AutomationLink, CommandsFlagsAndRecordValuesAsTheScriptSeesThem)
{
    LinkObject* link = nullptr;
    IDMCompoundDocLink* made = nullptr;
    ASSERT_EQ(newLink(&link, &made), S_OK);
    LONG value = 99;
    made->get_AvailableToCommands(&value);
    EXPECT_EQ(value, 0) << "a new link takes part in no command";
    made->put_DefaultCheckoutAction(1);
    // The value put is not the value read: 8 goes in and -1 comes out, because a single command
    // opens the link to all of them.
    made->put_AvailableToCommands(8);   // print
    made->get_AvailableToCommands(&value);
    EXPECT_EQ(value, -1) << "any command makes it available to all";
    made->put_AvailableToCommands(0);
    made->get_AvailableToCommands(&value);
    EXPECT_EQ(value, 0);
    made->get_DefaultCheckoutAction(&value);
    // Taking the link out of all commands clears only those. The check-out action set before it
    // survives, and it accepts 1 but not 2.
    EXPECT_EQ(value, 1) << "the default action stays";
    EXPECT_EQ(made->put_DefaultCheckoutAction(2), E_INVALIDARG);

    // Written to the record directly, because the setter above allows all commands or none. With
    // bits 2 and 5 on, the getter names just one of them, the copy.
    link->node().dwAllowedCommands = (1u << 2) | (1u << 5);
    made->get_AvailableToCommands(&value);
    EXPECT_EQ(value, 1) << "copy comes before print";

    VARIANT_BOOL on = 0;
    // 1 is not VARIANT_TRUE, so it is stored as false without an error.
    made->put_IsPrimary(1);
    made->get_IsPrimary(&on);
    EXPECT_EQ(on, plat::VARIANT_FALSE) << "only VARIANT_TRUE sets a flag";
    made->put_IsPrimary(plat::VARIANT_TRUE);
    made->get_IsPrimary(&on);
    EXPECT_EQ(on, plat::VARIANT_TRUE);

    // A refused value must leave the old one in place, which the read below confirms.
    EXPECT_EQ(made->put_XmlComponentType(1), E_INVALIDARG);
    made->get_XmlComponentType(&value);
    EXPECT_EQ(value, 0);

    // Text that is too long is cut and not refused: of 2000 characters 1790 are kept.
    plat::Bstr longText = plat::Bstr::fromUtf8(std::string(2000, 'u'));
    made->put_UserData(longText.get());
    BSTR data = nullptr;
    made->get_UserData(&data);
    EXPECT_EQ(utf8(data).size(), 1790u);

    // Each relationship type is stored as a command id, and the getter turns it back. The pairs
    // follow no formula, so both directions rest on a table and have to agree.
    for (auto [type, code] : {std::pair{16, 0}, {1, 2}, {128, 21}, {64, 25}}) {
        ASSERT_EQ(link->setRelationshipType(type), S_OK) << type;
        EXPECT_EQ(link->node().lCommandId, code) << type;
        made->get_RelationshipType(&value);
        EXPECT_EQ(value, type);
    }
    EXPECT_EQ(link->setRelationshipType(-1), E_INVALIDARG);
    // An id that belongs to no relationship type can only come from the record itself. The getter
    // then fails and does not make up a type.
    link->node().lCommandId = 22;
    EXPECT_EQ(made->get_RelationshipType(&value), E_FAIL);

    EXPECT_EQ(made->Add(), E_UNEXPECTED) << "a link made directly belongs to no library";
    made->Release();
}

namespace qanapi {
// The factories are called directly, without the registry or a class factory. These declarations
// have to match the definitions, or the test will not link.
HRESULT createApplication(IUnknown* outer, REFIID iid, void** object) noexcept;
HRESULT createClient(IUnknown* outer, REFIID iid, void** object) noexcept;
} // namespace qanapi

TEST(AutomationApplication, VersionClientAndLibrariesTheDesktopDoesNotKnow)
{
    IZEVoziziAPI* api = nullptr;
    ASSERT_EQ(createApplication(nullptr, IID_IZEVoziziAPI, reinterpret_cast<void**>(&api)), S_OK);
    BSTR version = nullptr;
    ASSERT_EQ(api->get_ApiVersion(&version), S_OK);
    EXPECT_EQ(utf8(version), "8.3.0.61");
    IZEVoziziAPI* same = nullptr;
    ASSERT_EQ(api->get_Application(&same), S_OK);
    // The application returns itself with a reference added, which is why same is released
    // separately from api.
    EXPECT_EQ(same, api);
    same->Release();

    // Starts from a value that is not null, so the check below proves that a failed call clears
    // the out pointer. The value is never used as an address.
    IZEVozizi* client = reinterpret_cast<IZEVozizi*>(0x1);
    EXPECT_EQ(api->GetClient(0, &client), plat::hresult(0x800401E3)) << "no desktop runs";
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(api->GetClient(0, nullptr), E_POINTER);

    plat::Bstr eng = plat::Bstr::fromUtf8("Eng"), srv = plat::Bstr::fromUtf8("srv1"),
               cache = plat::Bstr::fromUtf8("cache1"), sys = plat::Bstr::fromUtf8("SYS");
    IDMLibrary* library = nullptr;
    ASSERT_EQ(api->GetLibrary(eng.get(), srv.get(), cache.get(), sys.get(), &library), S_OK);
    // This local hides the helper function of the same name for the rest of the test.
    BSTR text = nullptr;
    // Pairs a getter with the text it must return. The two cache server getters are different
    // names for one value, so both expect the third argument of GetLibrary.
    struct Read {
        HRESULT (IDMLibrary::*get)(BSTR*);
        const char* expected;
    } reads[] = {
        {&IDMLibrary::get_DisplayName, "Eng"},
        {&IDMLibrary::get_DMLibraryServerName, "srv1"},
        {&IDMLibrary::get_ZEVoziziCacheServerName, "cache1"},
        {&IDMLibrary::get_DAVeruvaCacheServerName, "cache1"},
        {&IDMLibrary::get_SystemName, "SYS"},
        {&IDMLibrary::get_UserName, ""},
    };
    for (const Read& r : reads) {
        ASSERT_EQ((library->*r.get)(&text), S_OK) << r.expected;
        // Every getter hands out a new string, and utf8 frees it, so the one variable can be
        // reused from round to round.
        EXPECT_EQ(utf8(text), r.expected);
    }
    // Starts as true, so the getter has to write the false that is expected.
    VARIANT_BOOL on = plat::VARIANT_TRUE;
    library->get_IsLoggedIn(&on);
    EXPECT_EQ(on, plat::VARIANT_FALSE);
    library->Release();
    // Null texts are empty ones.
    ASSERT_EQ(api->GetLibrary(nullptr, nullptr, nullptr, nullptr, &library), S_OK);
    // A library made from four null texts is still a whole object whose getters succeed.
    ASSERT_EQ(library->get_DisplayName(&text), S_OK);
    EXPECT_EQ(utf8(text), "");
    library->Release();
    api->Release();

    // A client object made directly stands for no desktop.
    IZEVozizi* direct = nullptr;
    // Made by its factory and not by GetClient, which refuses without a desktop. The object itself
    // can exist, but it reports the same code as soon as the libraries are asked for.
    ASSERT_EQ(createClient(nullptr, IID_IZEVozizi, reinterpret_cast<void**>(&direct)), S_OK);
    IDMLibraries* libraries = nullptr;
    EXPECT_EQ(direct->get_Libraries(&libraries), plat::hresult(0x800401E3));
    EXPECT_EQ(libraries, nullptr);
    direct->Release();
}
