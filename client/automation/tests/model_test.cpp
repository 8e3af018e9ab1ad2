// The objects that describe and find documents, without a library: item
// descriptors by their flag word, item properties typed by their attribute
// and following it across a refresh, access lists both ways, the link query's
// filter, display views, lifecycle map walks, searches with their criteria
// and flags, and search results typed by their columns.

#include "client/automation/apimodel.h"
#include "client/automation/apiobjects.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/tests/resultset_builder.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "platform/safearray.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace qanapi;

namespace {

// Takes the string over and frees it, so the caller must not touch b afterwards. A null string
// reads as "", which means a check against "" cannot tell a null result from an empty one.
std::string text(BSTR b)
{
    std::string out = b ? plat::bstrToUtf8(b) : std::string();
    plat::SysFreeString(b);
    return out;
}

// Runs a getter on a string pointer that starts as null and hands the result to text(), which
// frees it. The getter's own result code is dropped, so a getter that fails without writing looks
// like one that returned an empty string. Where the failure matters, the tests call the getter
// directly and compare the code.
template <class Getter>
std::string textOf(Getter&& get)
{
    BSTR b = nullptr;
    get(&b);
    return text(b);
}

// Compares with VARIANT_TRUE itself, which is -1, and not with "not zero". A getter that wrote 1
// for true would therefore count as false here and fail its check.
bool on(VARIANT_BOOL v) { return v == plat::VARIANT_TRUE; }

// Reads a one-dimensional array of variants into strings. An element that is not text becomes a
// marker with its type number, so a VT_I4 element shows up as "<vt 3>" in a failed comparison and
// does not pass for text.
std::vector<std::string> stringsOf(const VARIANT& array)
{
    std::vector<std::string> out;
    EXPECT_EQ(array.vt, plat::VT_ARRAY | plat::VT_VARIANT);
    // The bounds start as an empty range: if the two calls below write nothing, the loop from 0 to
    // -1 does not run. The upper bound is inclusive, hence the <= in the loop.
    LONG low = 0, high = -1;
    plat::SafeArrayGetLBound(array.parray, 1, &low);
    plat::SafeArrayGetUBound(array.parray, 1, &high);
    EXPECT_EQ(low, 0);
    for (LONG i = low; i <= high; ++i) {
        plat::Variant v;
        plat::SafeArrayGetElement(array.parray, &i, &v);
        out.push_back(v.vt == plat::VT_BSTR ? plat::bstrToUtf8(v.bstrVal) : "<vt " + std::to_string(v.vt) + ">");
    }
    return out;
}

// Builds the form in which the setters under test take a list of names: a zero-based array of
// variants, each holding a string. stringsOf() reads the same form back, so the pair can check a
// round trip.
plat::Variant stringArray(const std::vector<std::string>& names)
{
    plat::Variant array;
    array.vt = plat::VT_ARRAY | plat::VT_VARIANT;
    array.parray = plat::SafeArrayCreateVector(plat::VT_VARIANT, 0, static_cast<ULONG>(names.size()));
    for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
        plat::Variant v;
        v.vt = plat::VT_BSTR;
        v.bstrVal = plat::bstrFromUtf8(names[i]);
        plat::SafeArrayPutElement(array.parray, &i, &v);
    }
    return array;
}

plat::Variant textValue(const char* t)
{
    plat::Variant v;
    v.vt = plat::VT_BSTR;
    v.bstrVal = plat::bstrFromUtf8(t);
    return v;
}

} // namespace

// ---- Item descriptors -------------------------------------------------------------------------

TEST(AutomationDescriptor, TheFlagWordAnswersEachQuestion)
{
    // Bit 0 means checked out, bit 1 takes the content away, bit 3 gives links and bit 12 marks an
    // item of record. Bits 10 and 11 are read together as a number: 1 gives children and links,
    // while 2 gives links alone.
    struct Case {
        DWORD flags;
        bool content, children, links, checkedOut, ofRecord;
    } cases[] = {
        {0, true, false, false, false, false},
        {1u << 0, true, false, false, true, false},
        {1u << 1, false, false, false, false, false},
        {1u << 10, true, true, true, false, false},
        {1u << 11, true, false, true, false, false},   // compound relation 2: linked, no children
        {1u << 3, true, false, true, false, false},
        {1u << 12, true, false, false, false, true},
    };
    // Each case starts from a zeroed id and sets a single flag word, so an answer cannot come from
    // another field. The descriptor is made without a library, which shows that these five
    // questions are answered from the flag word.
    for (const Case& c : cases) {
        DocId id{};
        id.lLibType = vyxLibTypeHoldfastMgr;
        id.dwRowFlags = c.flags;
        IDMItemDescriptor* d = nullptr;
        ASSERT_EQ(makeItemDescriptor(id, nullptr, &d), S_OK);
        VARIANT_BOOL v = 0;
        d->get_HasContent(&v);
        EXPECT_EQ(on(v), c.content) << c.flags;
        d->get_HasCompoundDocChildren(&v);
        EXPECT_EQ(on(v), c.children) << c.flags;
        d->get_HasCompoundDocLinks(&v);
        EXPECT_EQ(on(v), c.links) << c.flags;
        d->get_IsCheckedOut(&v);
        EXPECT_EQ(on(v), c.checkedOut) << c.flags;
        d->get_IsItemOfRecord(&v);
        EXPECT_EQ(on(v), c.ofRecord) << c.flags;
        EXPECT_EQ(d->get_HasContent(nullptr), E_POINTER);
        d->Release();
    }
}

TEST(AutomationDescriptor, ASnapshotOfTheItemWithItsIdentity)
{
    IDMLibrary* library = nullptr;
    ASSERT_EQ(newLibrary(nullptr, &library), S_OK);
    ItemObject* object = nullptr;
    IDMItem* item = nullptr;
    ASSERT_EQ(newItem(&object, &item), S_OK);
    object->setLibrary(library);
    // This is a reference to the item's own record. The writes through it further down change the
    // item without another call, and the comparison of the two descriptors rests on that.
    DocId& id = object->docId();
    id.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, "Document");
    vyxutil_utlSafeStrcpy(id.achDisplay3, sizeof id.achDisplay3, "Draft");
    vyxutil_utlSafeStrcpy(id.achFileName, sizeof id.achFileName, "a.txt");

    IDMItemDescriptor* before = nullptr;
    ASSERT_EQ(item->get_ItemDescriptor(&before), S_OK);
    // Preset to true so that a getter which left the variable untouched would fail the check for
    // false.
    VARIANT_BOOL exists = plat::VARIANT_TRUE;
    before->get_ExistsInLibrary(&exists);
    EXPECT_FALSE(on(exists)) << "not added yet";
    EXPECT_EQ(textOf([&](BSTR* b) { before->get_Id(b); }), "");

    // The first descriptor was taken while these three fields were empty, the second is taken once
    // they are filled. Between the two, the answer to ExistsInLibrary turns from false to true and
    // the id from "" to "A1".
    vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, "A1");
    vyxutil_utlSafeStrcpy(id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion, "2");
    vyxutil_utlSafeStrcpy(id.id.holdfast.achIdentity, sizeof id.id.holdfast.achIdentity, "PID-A1");
    id.dwRowFlags |= 1;   // checked out
    IDMItemDescriptor* after = nullptr;
    ASSERT_EQ(item->get_ItemDescriptor(&after), S_OK);
    VARIANT_BOOL out = 0;
    before->get_IsCheckedOut(&out);
    EXPECT_FALSE(on(out)) << "a descriptor does not follow the item";
    after->get_IsCheckedOut(&out);
    EXPECT_TRUE(on(out));
    after->get_ExistsInLibrary(&exists);
    EXPECT_TRUE(on(exists));
    EXPECT_EQ(textOf([&](BSTR* b) { after->get_Id(b); }), "A1");
    EXPECT_EQ(textOf([&](BSTR* b) { after->get_Version(b); }), "2");
    EXPECT_EQ(textOf([&](BSTR* b) { after->get_PID(b); }), "PID-A1");
    EXPECT_EQ(textOf([&](BSTR* b) { after->get_Class(b); }), "Document");
    EXPECT_EQ(textOf([&](BSTR* b) { after->get_State(b); }), "Draft");
    EXPECT_EQ(textOf([&](BSTR* b) { after->get_FileName(b); }), "a.txt");
    // The getter hands out a counted reference, which is why it is released after the comparison.
    // Comparing pointers checks that the descriptor names the very library set on the item and not
    // an equal one.
    IDMLibrary* back = nullptr;
    EXPECT_EQ(after->get_Library(&back), S_OK);
    EXPECT_EQ(back, library);
    back->Release();

    // The collection takes descriptors from index 1; the library knows them again.
    IDMItemDescriptors* collection = nullptr;
    ASSERT_EQ(createObject<DescriptorsObject>(&collection), S_OK);
    EXPECT_EQ(collection->Add(before), S_OK);
    EXPECT_EQ(collection->Add(after), S_OK);
    IDMItemDescriptor* first = nullptr;
    ASSERT_EQ(collection->get_Item(plat::Variant::ofI4(1), &first), S_OK);
    EXPECT_EQ(first, before);
    first->Release();
    // Positions count from 1, so this takes out the first descriptor and leaves the second. The
    // test still holds its own reference to the removed one and releases it at the end.
    EXPECT_EQ(collection->Remove(plat::Variant::ofI4(1)), S_OK);
    LONG count = 0;
    collection->get_Count(&count);
    EXPECT_EQ(count, 1);
    // The id is read back through the descriptor's interface. A library passed in the same place
    // is also a valid object, but it is refused with E_INVALIDARG because it carries no document
    // id.
    DocId copied{};
    EXPECT_EQ(documentIdOf(after, &copied), S_OK);
    EXPECT_STREQ(copied.id.holdfast.achItemId, "A1");
    EXPECT_EQ(documentIdOf(library, &copied), E_INVALIDARG) << "a library names no document";
    IDMItem* retrieved = nullptr;
    EXPECT_EQ(library->RetrieveItem(nullptr, &retrieved), E_POINTER);
    collection->Release();

    // One a script makes itself belongs to no library.
    IDMItemDescriptor* own = nullptr;
    // Made with createObject and not with makeItemDescriptor, so it has neither an id nor a
    // library. The three questions below need a library for their answer and fail with
    // E_UNEXPECTED, where the flag questions in the test above did without one.
    ASSERT_EQ(createObject<DescriptorObject>(&own), S_OK);
    EXPECT_EQ(own->get_Library(&back), E_UNEXPECTED);
    EXPECT_EQ(own->get_IsControlled(&out), E_UNEXPECTED);
    EXPECT_EQ(own->get_SupportsContent(&out), E_UNEXPECTED);
    own->Release();
    before->Release();
    after->Release();
    item->Release();
    library->Release();
}

// ---- Item properties ---------------------------------------------------------------------------

namespace {

// One attribute as a test writes it down. The type code is the plain number, which addAttribute()
// shifts into place. The flags go into the record as they are: the tests below use bit 0 for
// required and bit 1 for read-only.
struct AttributeSpec {
    const char* name;
    LONG typeCode;
    const char* value;
    DWORD flags;
};

// Builds one attribute record and appends it to the profile list. The function returns nothing
// because the fatal assertions inside need that. Such a failure leaves only this helper, and the
// calling test goes on with the attribute absent.
void addAttribute(utlVyxList* list, const AttributeSpec& spec)
{
    ProfileAttr a{};
    vyxutil_utlSafeStrcpy(a.achName, sizeof a.achName, spec.name);
    vyxutil_utlSafeStrcpy(a.achDisplayName, sizeof a.achDisplayName, (std::string(spec.name) + " shown").c_str());
    // The same size is stored in the record and used for the allocation below, so the record
    // states the real length of its buffer. Change it here and both follow.
    a.lValueSize = 64;
    a.dwFlags = spec.flags;
    // The type code sits one bit up in the word, with bit 0 left clear. Code 4 is stored as 8 and
    // code 10 as 20.
    a.dwLibTypeBits = static_cast<DWORD>(spec.typeCode) << 1;
    ASSERT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&a.pchValue, a.lValueSize, spec.value), S_OK);
    // Ownership of the value buffer moves to the list when the call succeeds. After a failure it
    // is still this function's to free, and freeing it after a success would leave the list with a
    // dead pointer.
    if (vyxdmobj_ProfileAttrListAddAttr(list, &a) != S_OK) {   // the list takes the value buffer
        vyxdmobj_ProfileAttrFree(&a);
        FAIL() << spec.name;
    }
}

// An item whose profile holds the attributes, and a property over each.
struct PropertyFixture {
    IDMItem* item = nullptr;
    ItemObject* object = nullptr;
    std::vector<IDMItemProperty*> properties;

    // Properties come out in the order of the specs, so properties[i] in a test stands for
    // specs[i].
    explicit PropertyFixture(const std::vector<AttributeSpec>& specs)
    {
        newItem(&object, &item);
        for (const AttributeSpec& s : specs)
            addAttribute(object->attributes(), s);
        // This runs as a second pass because a property is bound by its position in the attribute
        // list. The attributes must be in place before the first bind.
        for (std::size_t i = 0; i < specs.size(); ++i) {
            IDMItemProperty* p = nullptr;
            createObject<ItemPropertyObject>(&p);
            static_cast<ItemPropertyObject*>(p)->bind(object, i);
            properties.push_back(p);
        }
    }
    // The properties go first, as they are bound to the item. The item's reference is dropped
    // last, and its attribute list must not be used after that.
    ~PropertyFixture()
    {
        for (IDMItemProperty* p : properties)
            p->Release();
        item->Release();
    }
};

} // namespace

TEST(AutomationItemProperty, ValuesAreTypedByTheAttributeType)
{
    // The attribute's code picks the type and the text must then fit it completely. "12" under
    // code 4 becomes a VT_I4, but "12ab" stays text while get_Type still reports a long. An empty
    // date is VT_NULL and not an empty string. Code 1 counts as a string type like code 2, so its
    // "42" is not turned into a number.
    struct Case {
        LONG code;
        const char* value;
        VARTYPE vt;
        LONG type;
    } cases[] = {
        {4, "12", plat::VT_I4, dmPropertyTypeLong},
        {4, "12ab", plat::VT_BSTR, dmPropertyTypeLong},
        {3, "7", plat::VT_I2, dmPropertyTypeShort},
        {10, "2.5", plat::VT_R8, dmPropertyTypeDouble},
        {7, "", plat::VT_NULL, dmPropertyTypeDate},
        {8, "2026-12-30-10.15.00.000000", plat::VT_DATE, dmPropertyTypeTime},
        {9, "2026-13-45-10.00.00", plat::VT_BSTR, dmPropertyTypeTimestamp},   // no such day
        {2, "text", plat::VT_BSTR, dmPropertyTypeString},
        {1, "42", plat::VT_BSTR, dmPropertyTypeString},
    };
    for (const Case& c : cases) {
        PropertyFixture f({{"P", c.code, c.value, 0}});
        plat::Variant v;
        ASSERT_EQ(f.properties[0]->get_Value(&v), S_OK) << c.code << " " << c.value;
        EXPECT_EQ(v.vt, c.vt) << c.code << " " << c.value;
        // The sole VT_I4 case holds "12", hence the fixed number. Values that fall back to text
        // must come back unaltered. For the short, double, date and null cases just the variant
        // type is checked.
        if (v.vt == plat::VT_I4) {
            EXPECT_EQ(v.lVal, 12);
        } else if (v.vt == plat::VT_BSTR) {
            EXPECT_EQ(plat::bstrToUtf8(v.bstrVal), c.value);
        }
        LONG type = -1;
        f.properties[0]->get_Type(&type);
        EXPECT_EQ(type, c.type) << c.code;
    }
}

TEST(AutomationItemProperty, APutMarksTheValueAndAPropertyFollowsItsAttribute)
{
    PropertyFixture f({{"Title", 2, "old", 0}, {"Locked", 2, "kept", 1u << 1}, {"Count", 4, "1", 1u << 0}});
    // Reads a property and converts what comes back to text, so one comparison serves both text
    // and number attributes: the long 5 compares as "5". It expects a value that converts, so it
    // does not suit a property whose attribute is gone.
    const auto value = [&](std::size_t i) {
        plat::Variant v;
        f.properties[i]->get_Value(&v);
        plat::Variant t;
        plat::VariantChangeType(&t, &v, 0, plat::VT_BSTR);
        return plat::bstrToUtf8(t.bstrVal);
    };
    // Looks the attribute up by name on each call and keeps no pointer, because the list is
    // emptied and filled again later in the test. An attribute that is not found counts as not
    // applied.
    const auto applied = [&](const char* name) {
        ProfileAttr* a = nullptr;
        vyxdmobj_ProfileAttrListGetAttrPtr(&a, name, f.object->attributes());
        return a && (a->dwFlags & kProfileAttrApplyFlag) != 0;
    };
    // This must come before the first put, since that put is what turns the answer to true.
    EXPECT_FALSE(f.object->propertiesChanged());
    plat::Variant null;
    null.vt = plat::VT_NULL;
    // A null empties the value of a text attribute, and emptying counts as a change: "old" becomes
    // "" and the attribute carries the apply flag like one given a new text.
    EXPECT_EQ(f.properties[0]->put_Value(null), S_OK);
    EXPECT_EQ(value(0), "");
    EXPECT_TRUE(applied("Title"));
    EXPECT_TRUE(f.object->propertiesChanged());
    EXPECT_EQ(f.properties[1]->put_Value(textValue("changed")), S_OK) << "the library decides at the update";
    EXPECT_EQ(value(1), "changed");
    EXPECT_EQ(f.properties[2]->put_Value(plat::Variant::ofI4(5)), S_OK);
    EXPECT_EQ(value(2), "5");
    VARIANT_BOOL b = 0;
    f.properties[1]->get_IsReadOnly(&b);
    EXPECT_TRUE(on(b));
    f.properties[2]->get_IsRequired(&b);
    EXPECT_TRUE(on(b));
    EXPECT_EQ(textOf([&](BSTR* t) { f.properties[2]->get_DisplayName(t); }), "Count shown");

    // The profile read again with its attributes in another order: each
    // property still shows its own attribute.
    utlVyxList* list = f.object->attributes();
    vyxdmobj_ProfileAttrListFree(list);
    addAttribute(list, {"Count", 4, "9", 0});
    addAttribute(list, {"Title", 2, "new", 0});
    EXPECT_EQ(textOf([&](BSTR* t) { f.properties[0]->get_Name(t); }), "Title");
    EXPECT_EQ(value(0), "new");
    EXPECT_EQ(value(2), "9");
    plat::Variant gone;
    EXPECT_EQ(f.properties[1]->get_Value(&gone), E_UNEXPECTED) << "the profile no longer holds it";
    EXPECT_EQ(f.properties[1]->put_Value(null), E_UNEXPECTED);
}

// ---- Access lists -------------------------------------------------------------------------------

namespace {

// The name field is used as two slots of 65 bytes: the name in the first, the privilege set's name
// in the second. In the tests below kind 1 is a user, 2 and 4 are groups and 3 is a system list,
// whose name stands in the first slot.
AccessEntry entry(DWORD kind, const char* name, const char* set = "")
{
    AccessEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, 65, name);
    vyxutil_utlSafeStrcpy(e.achName + 65, 65, set);
    e.dwAccess = kind;
    return e;
}

// An access entry as the automation objects show it, in plain values that compare member by
// member. Its type is numbered differently from the record's kind: 0 is a user and 1 a group.
struct Ace {
    std::string name;
    LONG type;
    std::string set;
    bool operator==(const Ace&) const = default;
};

// Reads the entries of a list through its interface and releases what it fetched. A list that
// refuses to give its entries, as a system list does, yields an empty vector, so a test has to
// check that refusal separately.
std::vector<Ace> acesOf(IDMSecurityACL* acl)
{
    std::vector<Ace> out;
    IDMSecurityACEs* entries = nullptr;
    if (FAILED(acl->get_UserSecurityACEs(&entries)))
        return out;
    LONG count = 0;
    entries->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        IDMSecurityACE* a = nullptr;
        entries->get_Item(plat::Variant::ofI4(i), &a);
        // The start value -9 is none of the expected types, so a getter that wrote nothing shows
        // up in the comparison. The same trick is used for other numbers further down.
        LONG type = -9;
        a->get_NameType(&type);
        out.push_back({textOf([&](BSTR* t) { a->get_Name(t); }), type,
                       textOf([&](BSTR* t) { a->get_PrivilegeSetName(t); })});
        a->Release();
    }
    entries->Release();
    return out;
}

// Builds a user list with the given entries and returns it with a reference that the caller must
// release. The type is set before the entries are asked for. The fetched collection is the list's
// own, so what is added to it needs no putting back.
IDMSecurityACL* userAcl(const std::vector<Ace>& aces)
{
    IDMSecurityACL* acl = nullptr;
    createObject<AclObject>(&acl);
    acl->put_Type(dmSecurityACLTypeUser);
    IDMSecurityACEs* entries = nullptr;
    acl->get_UserSecurityACEs(&entries);
    for (const Ace& a : aces) {
        IDMSecurityACE* e = nullptr;
        createObject<AceObject>(&e);
        plat::Bstr name = plat::Bstr::fromUtf8(a.name), set = plat::Bstr::fromUtf8(a.set);
        e->put_Name(name.get());
        e->put_PrivilegeSetName(set.get());
        // An entry marked kNotSet skips the call altogether, so the object keeps the state it was
        // created in. That is how the case of a name type never set is made.
        if (a.type != kNotSet)
            e->put_NameType(a.type);
        entries->Add(e);
        e->Release();
    }
    entries->Release();
    return acl;
}

} // namespace

TEST(AutomationSecurity, AnItemsAccessListReadsAsASystemOrAUserList)
{
    // A lone entry of kind 3 makes a system list, the other cases make user lists. Kinds 2 and 4
    // both read as a group. In the third case the entry of kind 5 stops the reading without an
    // error: "staff" before it is kept and "ann" after it is lost.
    struct Case {
        const char* what;
        std::vector<AccessEntry> entries;
        LONG type;
        std::string systemName;
        std::vector<Ace> aces;
    } cases[] = {
        {"one system entry", {entry(3, "PublicReadACL")}, dmSecurityACLTypeSystem, "PublicReadACL", {}},
        {"users and a group of type 4",
         {entry(1, "ann", "AllPrivs"), entry(1, "bob", "ClientUserRead"), entry(4, "staff", "ClientUserEdit")},
         dmSecurityACLTypeUser, "",
         {{"ann", 0, "AllPrivs"}, {"bob", 0, "ClientUserRead"}, {"staff", 1, "ClientUserEdit"}}},
        {"an entry of another kind ends the list", {entry(2, "staff", "S"), entry(5, "odd"), entry(1, "ann", "A")},
         dmSecurityACLTypeUser, "", {{"staff", 1, "S"}}},
        {"an empty list", {}, dmSecurityACLTypeUser, "", {}},
    };
    for (Case& c : cases) {
        utlVyxList list{};
        for (const AccessEntry& e : c.entries)
            vyxdmobj_SecurityListAddObject(&list, &e);
        IDMSecurityACL* acl = nullptr;
        ASSERT_EQ(aclFromSecurityList(&list, &acl), S_OK) << c.what;
        LONG type = -9;
        acl->get_Type(&type);
        EXPECT_EQ(type, c.type) << c.what;
        // For the system case acesOf() returns an empty vector because the list refuses its
        // entries, which matches the empty expectation in the table. The refusal itself is checked
        // a few lines below.
        EXPECT_EQ(acesOf(acl), c.aces) << c.what;
        BSTR name = nullptr;
        if (c.type == dmSecurityACLTypeSystem) {
            EXPECT_EQ(acl->get_SystemACLName(&name), S_OK);
            EXPECT_EQ(text(name), c.systemName);
            IDMSecurityACEs* none = nullptr;
            EXPECT_EQ(acl->get_UserSecurityACEs(&none), E_FAIL) << "no entries on a system list";
        } else {
            EXPECT_EQ(acl->get_SystemACLName(&name), E_FAIL) << c.what;
        }
        acl->Release();
        vyxdmobj_SecurityListFree(&list);
    }
}

TEST(AutomationSecurity, AnAccessListBecomesTheItemsSecurityListOrIsRefused)
{
    // The way back from an access list to the item's records. A group is written as kind 2,
    // although the reading test above takes both 2 and 4 for a group. In the fourth case a valid
    // "ann" precedes the faulty "bob", and still no entry is left behind: a refusal leaves the
    // list empty.
    struct Case {
        const char* what;
        std::vector<Ace> aces;       // a user list unless systemName is given
        const char* systemName;
        bool userListsAllowed;
        HRESULT result;
        std::vector<std::pair<std::string, DWORD>> entries;   // name, kind
    } cases[] = {
        {"a system list", {}, "Restricted", true, S_OK, {{"Restricted", 3}}},
        {"a user and a group", {{"ann", 0, "AllPrivs"}, {"staff", 1, "ClientUserRead"}}, nullptr, true, S_OK,
         {{"ann", 1}, {"staff", 2}}},
        {"no entries empties it", {}, nullptr, true, S_OK, {}},
        {"a name type never set", {{"ann", 0, "A"}, {"bob", kNotSet, "B"}}, nullptr, true, E_INVALIDARG, {}},
        {"user lists not allowed", {{"ann", 0, "A"}}, nullptr, false, E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        IDMSecurityACL* acl = nullptr;
        if (c.systemName) {
            createObject<AclObject>(&acl);
            acl->put_Type(dmSecurityACLTypeSystem);
            plat::Bstr name = plat::Bstr::fromUtf8(c.systemName);
            acl->put_SystemACLName(name.get());
        } else {
            acl = userAcl(c.aces);
        }
        utlVyxList list{};
        EXPECT_EQ(securityListFromAcl(acl, c.userListsAllowed, &list), c.result) << c.what;
        std::vector<std::pair<std::string, DWORD>> got;
        // The list holds raw records, so the count and the item access both need the record's
        // size. It must be the size the entries were added with, or the items would be read at
        // wrong places.
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, sizeof(AccessEntry)); ++i) {
            const auto* e = static_cast<const AccessEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(AccessEntry)));
            // The access word is packed. Its low three bits are the kind, and the five bits from
            // bit 6 up must hold 1 in the entries checked here. For a user with no other bits set
            // the word would be 1 + 64 = 65.
            got.emplace_back(e->achName, e->dwAccess & 0x7);
            EXPECT_EQ((e->dwAccess >> 6) & 0x1F, 1u) << c.what;
        }
        EXPECT_EQ(got, c.entries) << c.what;
        vyxdmobj_SecurityListFree(&list);
        acl->Release();
    }

    // A list whose type was never set gives an empty list; its setters keep their values.
    IDMSecurityACL* unset = nullptr;
    ASSERT_EQ(createObject<AclObject>(&unset), S_OK);
    utlVyxList list{};
    EXPECT_EQ(securityListFromAcl(unset, true, &list), S_OK);
    EXPECT_EQ(list.dwNumInList, 0u);
    EXPECT_EQ(unset->put_Type(2), E_INVALIDARG);
    EXPECT_EQ(unset->put_Type(dmSecurityACLTypeUser), S_OK);
    // The wrong type is tried twice, before and after a valid one. The second refusal must leave
    // the user type in place, which the read below confirms.
    EXPECT_EQ(unset->put_Type(2), E_INVALIDARG);
    LONG type = -9;
    unset->get_Type(&type);
    EXPECT_EQ(type, dmSecurityACLTypeUser);
    EXPECT_TRUE(acesOf(unset).empty()) << "a new user list starts with an empty collection";
    IDMSecurityACE* ace = nullptr;
    ASSERT_EQ(createObject<AceObject>(&ace), S_OK);
    EXPECT_EQ(ace->put_NameType(2), E_INVALIDARG);
    ace->Release();
    unset->Release();
}

// ---- Compound-document links -------------------------------------------------------------------------

TEST(AutomationLinks, TheLinkQuerysFilter)
{
    // The arguments are translated, not copied. List type 0 becomes direction 1 and 1 becomes 0.
    // Relation types -1, 1 and 16 each end as 16. Recursion 0 gives depth 1 and recursion 1 gives
    // depth 0. So {1, -1, 1, 0} yields direction 0, relations 16, version 0, depth 0. The version
    // goes through unchanged, with -1 and 5 refused.
    struct Case {
        LONG listType, relTypes, recursion, version;
        HRESULT result;
        DWORD direction, relations, versionBits, depth;
    } cases[] = {
        {0, 16, 0, 3, S_OK, 1, 16, 3, 1},
        {1, -1, 1, 0, S_OK, 0, 16, 0, 0},
        {1, 1, 0, 4, S_OK, 0, 16, 4, 1},
        {2, 16, 0, 0, E_INVALIDARG, 0, 0, 0, 0},
        {0, 0, 0, 0, E_INVALIDARG, 0, 0, 0, 0},
        {0, 16, 2, 0, E_INVALIDARG, 0, 0, 0, 0},
        {0, 16, 0, 5, E_INVALIDARG, 0, 0, 0, 0},
        {0, 16, 0, -1, E_INVALIDARG, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BYTE filter[kCmdBlockSize];
        // Filled with a pattern so that a word the function does not write cannot pass for zero.
        // The zeros expected at the end of the loop thus prove that the function wrote them
        // itself.
        std::memset(filter, 0xAB, sizeof filter);
        EXPECT_EQ(ItemObject::fillLinkFilter(filter, c.listType, c.relTypes, c.recursion, c.version), c.result)
            << c.listType << " " << c.relTypes << " " << c.recursion << " " << c.version;
        // After a refusal the contents of the filter are not part of the contract, so nothing in
        // it is compared.
        if (c.result != S_OK)
            continue;
        // The numbers are byte offsets into the filter block. They are fixed by the layout of the
        // command record, so they change only together with fillLinkFilter().
        EXPECT_EQ(wordAt(filter, 0), c.direction);
        EXPECT_EQ(wordAt(filter, 288), c.relations);
        EXPECT_EQ(wordAt(filter, 292), c.versionBits);
        EXPECT_EQ(wordAt(filter, 296), c.depth);
        for (std::size_t at : {4u, 12u, 20u, 24u})
            EXPECT_EQ(wordAt(filter, at), 0u) << at;
    }
}

// ---- Display views -------------------------------------------------------------------------------

TEST(AutomationDisplayView, NamesLimitsAndPropertyNames)
{
    ViewCfg record{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&record), vyxLibTypeHoldfastMgr, vyxDmObjTypeViewCfg, nullptr);
    // The record has two names that are easy to swap. The one in the header comes out as the
    // display name, the other one as the name proper.
    vyxutil_utlSafeStrcpy(record.hdr.achName, sizeof record.hdr.achName, "Documents");
    vyxutil_utlSafeStrcpy(record.achName, sizeof record.achName, "All documents");
    // The three numbers have plain field names; the cases below show what they stand for: the
    // column width is 200, the number of rows 1000 and the increment 100.
    record.lValue2 = 200;
    record.lValue3 = 1000;
    record.lValue4 = 100;
    // The count has to match the slots filled below, as it tells how many of them are in use. Each
    // slot takes 65 bytes with its end mark.
    record.lTextCount = 3;
    for (int i = 0; i < 3; ++i)
        vyxutil_utlSafeStrcpy(record.achTexts[i], 65, ("P" + std::to_string(i)).c_str());
    IDMDisplayView* view = nullptr;
    ASSERT_EQ(createObject<DisplayViewObject>(&view), S_OK);
    ASSERT_EQ(static_cast<DisplayViewObject*>(view)->setView(reinterpret_cast<DmObj*>(&record)), S_OK);
    // Freed before the first getter is called. Everything read from here on must come from the
    // view's own copy, so a view that kept pointers into the record would fail.
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&record));

    IDMName* name = nullptr;
    ASSERT_EQ(view->get_Name(&name), S_OK);
    EXPECT_EQ(textOf([&](BSTR* t) { name->get_Name(t); }), "All documents");
    EXPECT_EQ(textOf([&](BSTR* t) { name->get_DisplayName(t); }), "Documents");
    IDMName* renamed = nullptr;
    createObject<NameObject>(&renamed);
    static_cast<NameObject*>(renamed)->set("Mine", "ignored");
    EXPECT_EQ(view->put_Name(renamed), S_OK);
    // The pointer is used again for the next fetch, so the first name object has to be released
    // before it is overwritten.
    name->Release();
    view->get_Name(&name);
    EXPECT_EQ(textOf([&](BSTR* t) { name->get_Name(t); }), "Mine");
    EXPECT_EQ(textOf([&](BSTR* t) { name->get_DisplayName(t); }), "Documents") << "the configuration name stays";
    name->Release();
    renamed->Release();

    using Put = HRESULT (IDMDisplayView::*)(LONG);
    using Get = HRESULT (IDMDisplayView::*)(LONG*);
    // The cases run in order on the same view and depend on it. The refused -5 leaves the rows at
    // 1000, and that is the limit for the increment: 1001 is refused and 1000 accepted. An
    // increment of 0 is refused, while a width of 0 is allowed.
    struct Case {
        const char* what;
        Put put;
        Get get;
        LONG value;
        HRESULT result;
        LONG after;
    } cases[] = {
        {"width -1", &IDMDisplayView::put_MaxColumnWidth, &IDMDisplayView::get_MaxColumnWidth, -1, E_INVALIDARG, 200},
        {"width 0", &IDMDisplayView::put_MaxColumnWidth, &IDMDisplayView::get_MaxColumnWidth, 0, S_OK, 0},
        {"rows -5", &IDMDisplayView::put_MaxItemsReturned, &IDMDisplayView::get_MaxItemsReturned, -5, E_INVALIDARG, 1000},
        {"increment above the rows", &IDMDisplayView::put_ItemsReturnedIncrement,
         &IDMDisplayView::get_ItemsReturnedIncrement, 1001, E_INVALIDARG, 100},
        {"increment 0", &IDMDisplayView::put_ItemsReturnedIncrement, &IDMDisplayView::get_ItemsReturnedIncrement, 0,
         E_INVALIDARG, 100},
        {"increment the rows", &IDMDisplayView::put_ItemsReturnedIncrement,
         &IDMDisplayView::get_ItemsReturnedIncrement, 1000, S_OK, 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((view->*c.put)(c.value), c.result) << c.what;
        LONG now = -9;
        (view->*c.get)(&now);
        EXPECT_EQ(now, c.after) << c.what;
    }

    plat::Variant names;
    ASSERT_EQ(view->get_PropertyNames(&names), S_OK);
    EXPECT_EQ(stringsOf(names), (std::vector<std::string>{"P0", "P1", "P2"}));
    // A put replaces the whole list. Going from three names to two also checks that "P2" does not
    // linger in the third slot.
    EXPECT_EQ(view->put_PropertyNames(stringArray({"A", "B"})), S_OK);
    plat::Variant two;
    view->get_PropertyNames(&two);
    EXPECT_EQ(stringsOf(two), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(view->put_PropertyNames(stringArray(std::vector<std::string>(41, "X"))), E_INVALIDARG)
        << "a view holds 40 names";
    EXPECT_EQ(view->put_PropertyNames(plat::Variant::ofI4(3)), E_INVALIDARG);
    // Read into a fresh variant after both refusals, one for too many names and one for a value
    // that is no array. The earlier pair must still be there, so the setter has to check before it
    // writes.
    plat::Variant kept;
    view->get_PropertyNames(&kept);
    EXPECT_EQ(stringsOf(kept), (std::vector<std::string>{"A", "B"}));
    view->Release();
}

// ---- Lifecycle maps -----------------------------------------------------------------------------------

namespace {

// A lifecycle map built by hand. It owns the route list and frees it at the end of the scope, so a
// map must outlive the calls that read it. Routes keep the order in which they are added, and the
// results below depend on that order.
struct Map {
    WFMapCfg map{};
    ~Map() { vyxutil_utlVyxListFree(&map.routes, nullptr, sizeof(WorkflowRoute)); }
    // A plain route, type 0: the fields hold what their names say, with the label in the prompt.
    void transition(const char* label, const char* from, const char* to, std::vector<const char*> roles)
    {
        WorkflowRoute r{};
        r.dwFlags = 0;
        vyxutil_utlSafeStrcpy(r.achPrompt, 65, label);
        vyxutil_utlSafeStrcpy(r.achSourceState, 65, from);
        vyxutil_utlSafeStrcpy(r.achDestState, 65, to);
        add(r, roles);
    }
    // A vote, type 1, uses the same fields for other things. The prompt holds the state the vote
    // is taken in, the source field the first outcome and the destination field the first label.
    // For the vote on Review that is "Review", "Released" and "Approve". The second outcome and
    // its label go into the two backward fields.
    void vote(const char* from, const char* first, const char* firstLabel, const char* second,
              const char* secondLabel, std::vector<const char*> roles)
    {
        WorkflowRoute r{};
        r.dwFlags = 1;
        vyxutil_utlSafeStrcpy(r.achPrompt, 65, from);
        vyxutil_utlSafeStrcpy(r.achSourceState, 65, first);
        vyxutil_utlSafeStrcpy(r.achDestState, 65, firstLabel);
        vyxutil_utlSafeStrcpy(r.achBackwardState, 65, second);
        vyxutil_utlSafeStrcpy(r.achBackwardPrompt, 65, secondLabel);
        add(r, roles);
    }
    // Writes the role names into the route and appends a copy of it to the map, so the caller's
    // record may go away afterwards. The number of roles must fit the fixed array in the record,
    // as the loop does not check it.
    void add(WorkflowRoute& r, const std::vector<const char*>& roles)
    {
        for (std::size_t i = 0; i < roles.size(); ++i)
            vyxutil_utlSafeStrcpy(r.roles[i].achName, sizeof r.roles[i].achName, roles[i]);
        ASSERT_EQ(vyxutil_utlVyxListAdd(&map.routes, &r, sizeof r), S_OK);
    }
};

} // namespace

TEST(AutomationLifecycleMap, TransitionsAndLabelsWalkEveryRoute)
{
    Map m;
    m.transition("Submit", "Draft", "Review", {"Author", "Editor"});
    m.transition("Publish", "Draft", "Released", {"Editor", "Author"});
    m.transition("Skip", "Draft", "Review", {"Editor"});
    m.vote("Review", "Released", "Approve", "Draft", "Reject", {"Approver"});
    m.transition("Resubmit", "Review", "Draft", {"Author"});

    // The results follow the order in which the routes were added. Author at Draft matches Submit
    // and Publish but not Skip, which names just Editor, so two targets come back. A state without
    // a matching route is no error: the call succeeds with an empty list.
    struct Targets {
        const char* from;
        const char* role;
        std::vector<std::string> to;
    } targets[] = {
        {"Draft", "Author", {"Review", "Released"}},
        {"draft", "EDITOR", {"Review", "Released", "Review"}},   // names ignore case; one per match
        {"Review", "Approver", {"Released", "Draft"}},           // a vote gives both outcomes
        {"Released", "Author", {}},
    };
    for (const Targets& t : targets) {
        std::vector<std::string> found;
        EXPECT_EQ(transitionTargets(m.map, t.from, t.role, &found), S_OK) << t.from << " " << t.role;
        EXPECT_EQ(found, t.to) << t.from << " " << t.role;
    }
    // Labels are looked up by the two states alone, without a role. Review to Draft first meets
    // the vote's "Reject" and then the later route, so "Resubmit" is the answer. Unlike the
    // targets, a pair without a route fails here and leaves the label empty.
    struct Label {
        const char* from;
        const char* to;
        HRESULT result;
        const char* label;
    } labels[] = {
        {"Draft", "Review", S_OK, "Skip"},   // the last matching route wins
        {"Review", "Released", S_OK, "Approve"},
        {"Review", "Draft", S_OK, "Resubmit"},
        {"Released", "Draft", E_FAIL, ""},
    };
    for (const Label& l : labels) {
        std::string label;
        EXPECT_EQ(transitionLabel(m.map, l.from, l.to, &label), l.result) << l.from << " " << l.to;
        EXPECT_EQ(label, l.label) << l.from << " " << l.to;
    }

    // The second outcome of a vote; then a route of an unknown type.
    Map v;
    v.vote("Review", "Released", "Approve", "Archived", "Shelve", {"Approver"});
    std::string label;
    EXPECT_EQ(transitionLabel(v.map, "Review", "Archived", &label), S_OK);
    EXPECT_EQ(label, "Shelve");
    // A route type that is neither 0 nor 1. It stands behind a vote that already matches, yet both
    // calls fail, so the walk goes through to the end and does not stop at the first match.
    WorkflowRoute odd{};
    odd.dwFlags = 5;
    v.add(odd, {"Approver"});
    std::vector<std::string> found;
    EXPECT_EQ(transitionTargets(v.map, "Review", "Approver", &found), E_UNEXPECTED);
    EXPECT_EQ(transitionLabel(v.map, "Review", "Archived", &label), E_UNEXPECTED);
}

// ---- Searches -------------------------------------------------------------------------------------------

namespace {

// Makes a search set to criteria and returns its interface. The object pointer is a second view of
// the same search without a reference of its own, so it is valid only until the interface is
// released. The checks are the non-fatal kind because a function that returns a value cannot use
// the fatal ones.
IDMSearch* newCriteriaSearch(SearchObject** object)
{
    IDMSearch* search = nullptr;
    EXPECT_EQ(newSearch(object, &search), S_OK);
    EXPECT_EQ((*object)->setSearchType(dmSearchTypeCriteria), S_OK);
    return search;
}

// Returns a filled criterion whose reference the caller must pass on or release. The setters'
// results are not looked at, so an operator out of range shows up when the set is given to a
// search.
IDMPropertyCriterion* criterion(const char* name, LONG compare, const VARIANT& value, LONG logical)
{
    IDMPropertyCriterion* c = nullptr;
    createObject<PropertyCriterionObject>(&c);
    plat::Bstr n = plat::Bstr::fromUtf8(name);
    c->put_PropertyName(n.get());
    c->put_CompareOp(compare);
    c->put_PropertyValue(value);
    c->put_LogicalOp(logical);
    return c;
}

// Takes over the references in the vector: each criterion is added and then released, so the set
// alone keeps it alive. The pointers in the vector must not be used afterwards.
IDMPropertyCriteria* criteria(std::vector<IDMPropertyCriterion*> list)
{
    IDMPropertyCriteria* c = nullptr;
    createObject<PropertyCriteriaObject>(&c);
    for (IDMPropertyCriterion* e : list) {
        c->Add(e);
        e->Release();
    }
    return c;
}

// One criterion as the search record keeps it. The operators and the value are text there,
// whatever type they were given in.
struct StoredCriterion {
    std::string name, op, value, logical;
    bool operator==(const StoredCriterion&) const = default;
};

// Copies the records out of the search's list, so the result stays as it was when later puts
// change the list. Property criteria and content criteria share one record type and can both be
// read this way.
std::vector<StoredCriterion> stored(const utlVyxList& list)
{
    std::vector<StoredCriterion> out;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, sizeof(VyxCriteria)); ++i) {
        const auto* c = static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(&list, i, sizeof(VyxCriteria)));
        out.push_back({c->achPropertyName, c->achSearchOp, c->achValue, c->achLogical1});
    }
    return out;
}

} // namespace

TEST(AutomationSearch, FlagsItemTypesAndTheQueryString)
{
    SearchObject* object = nullptr;
    IDMSearch* search = newCriteriaSearch(&object);
    LONG type = -1;
    search->get_SearchType(&type);
    EXPECT_EQ(type, dmSearchTypeCriteria);
    BSTR query = nullptr;
    EXPECT_EQ(search->get_LibraryQueryString(&query), E_INVALIDARG);
    // From here on this name hides the helper text() within the test. The checks below go through
    // textOf(), which is not affected.
    plat::Bstr text = plat::Bstr::fromUtf8("/Document");
    EXPECT_EQ(search->put_LibraryQueryString(text.get()), E_INVALIDARG);
    EXPECT_EQ(object->setSearchType(2), E_INVALIDARG);

    struct Flag {
        HRESULT (IDMSearch::*put)(LONG);
        HRESULT (IDMSearch::*get)(LONG*);
        DWORD bit;
    } flags[] = {{&IDMSearch::put_IsCaseSensitive, &IDMSearch::get_IsCaseSensitive, 1u << 1},
                 {&IDMSearch::put_SearchAllItemTypes, &IDMSearch::get_SearchAllItemTypes, 1u << 0}};
    for (const Flag& f : flags) {
        // The flags are numbers read as automation booleans. True is -1, and 0xFFFF counts as well
        // because its 16 bits are the same. The number 1 is not true. The order matters: after two
        // true values the final 0 must clear the bit again, in the getter as well as in the
        // record.
        for (const auto& [given, set] : {std::pair{1, false}, {-1, true}, {0xFFFF, true}, {0, false}}) {
            (search->*f.put)(given);
            LONG now = 7;
            (search->*f.get)(&now);
            EXPECT_EQ(now, set ? plat::VARIANT_TRUE : plat::VARIANT_FALSE) << given;
            EXPECT_EQ((object->record().dwLibCriteriaFlags & f.bit) != 0, set) << given;
        }
    }

    EXPECT_EQ(search->put_ItemTypeList(stringArray({"Document", "Drawing", "Note"})), S_OK);
    plat::Variant listed;
    search->get_ItemTypeList(&listed);
    EXPECT_EQ(stringsOf(listed), (std::vector<std::string>{"Document", "Drawing", "Note"}));
    EXPECT_EQ(search->put_ItemTypeList(stringArray(std::vector<std::string>(21, "T"))), E_INVALIDARG);
    EXPECT_EQ(search->put_ItemTypeList(stringArray({"A-name-of-16-chr"})), E_INVALIDARG) << "a slot holds 15";
    EXPECT_EQ(search->put_ItemTypeList(plat::Variant::ofI4(1)), E_INVALIDARG);
    plat::Variant kept;
    search->get_ItemTypeList(&kept);
    EXPECT_EQ(stringsOf(kept).size(), 3u) << "a refused list keeps the old one";
    // A shorter list after a longer one: the slots that held "Drawing" and "Note" must no longer
    // show up when the list is read.
    EXPECT_EQ(search->put_ItemTypeList(stringArray({"Note"})), S_OK);
    plat::Variant one;
    search->get_ItemTypeList(&one);
    EXPECT_EQ(stringsOf(one), (std::vector<std::string>{"Note"}));

    IDMSearch* queried = nullptr;
    SearchObject* queryObject = nullptr;
    ASSERT_EQ(newSearch(&queryObject, &queried), S_OK);
    queryObject->setSearchType(dmSearchTypeQueryString);
    EXPECT_EQ(queried->put_LibraryQueryString(text.get()), S_OK);
    EXPECT_EQ(textOf([&](BSTR* b) { queried->get_LibraryQueryString(b); }), "/Document");
    queried->get_SearchType(&type);
    EXPECT_EQ(type, dmSearchTypeQueryString);
    EXPECT_EQ(queried->Update(), E_INVALIDARG) << "no saved-search item yet";
    queried->Release();
    search->Release();
}

TEST(AutomationSearch, CriteriaAreStoredAsTextAndReadBack)
{
    // The operators are numbers in the interface and text in the record. Each of the eight codes
    // goes to text and back. The text is put in capitals on the way, because reading it must
    // ignore case.
    for (LONG op = 0; op <= 7; ++op) {
        const char* text = nullptr;
        ASSERT_EQ(compareOpText(op, &text), S_OK);
        LONG back = -1;
        std::string upper = text;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(compareOpOfText(upper.c_str(), &back), S_OK) << text;
        EXPECT_EQ(back, op) << text;
    }
    LONG op = -1;
    EXPECT_EQ(compareOpOfText("~", &op), E_UNEXPECTED);
    EXPECT_EQ(logicalOpOfText("xor", &op), E_UNEXPECTED);
    EXPECT_EQ(logicalOpOfText("", &op), S_OK);
    EXPECT_EQ(op, 0);

    SearchObject* object = nullptr;
    IDMSearch* search = newCriteriaSearch(&object);
    // Both criteria are given with logical operator 1, yet Count is stored without one, since it
    // is the last of its set. Putting the set twice gives four records, and each set ends with its
    // own empty operator.
    IDMPropertyCriteria* set = criteria({criterion("Title", 3, textValue("B"), 1), criterion("Count", 0, plat::Variant::ofI4(5), 1)});
    EXPECT_EQ(search->put_PropertyCriteria(set), S_OK);
    EXPECT_EQ(search->put_PropertyCriteria(set), S_OK) << "criteria are only ever added";
    const std::vector<StoredCriterion> twice = {
        {"Title", ">=", "B", "or"}, {"Count", "=", "5", ""}, {"Title", ">=", "B", "or"}, {"Count", "=", "5", ""}};
    EXPECT_EQ(stored(object->record().criteria), twice);
    set->Release();

    // Compare operator 6 is valid and 8 is not. The set is stored one by one up to the fault, so
    // "Owner" joins the four records already there and makes five. Refused item types, in
    // contrast, leave the old list as it was.
    IDMPropertyCriteria* bad = criteria({criterion("Owner", 6, textValue("ann"), 0), criterion("X", 8, textValue("1"), 0)});
    EXPECT_EQ(search->put_PropertyCriteria(bad), E_INVALIDARG);
    EXPECT_EQ(stored(object->record().criteria).size(), 5u) << "the criteria before it stay";
    bad->Release();
    IDMPropertyCriteria* longName = criteria({criterion(std::string(257, 'n').c_str(), 0, textValue("1"), 0)});
    EXPECT_EQ(search->put_PropertyCriteria(longName), E_INVALIDARG) << "a name the record cannot hold";
    longName->Release();
    EXPECT_EQ(search->put_PropertyCriteria(nullptr), E_POINTER);

    // The objects are built anew from the stored text: ">=" comes back as 3 and "or" as 1. The
    // count of five also shows that the criterion with the long name left nothing behind.
    IDMPropertyCriteria* back = nullptr;
    ASSERT_EQ(search->get_PropertyCriteria(&back), S_OK);
    LONG count = 0;
    back->get_Count(&count);
    ASSERT_EQ(count, 5);
    IDMPropertyCriterion* first = nullptr;
    back->get_Item(plat::Variant::ofI4(1), &first);
    LONG compare = -1, logical = -1;
    first->get_CompareOp(&compare);
    first->get_LogicalOp(&logical);
    EXPECT_EQ(compare, 3);
    EXPECT_EQ(logical, 1);
    first->Release();
    IDMPropertyCriterion* second = nullptr;
    back->get_Item(plat::Variant::ofI4(2), &second);
    second->get_LogicalOp(&logical);
    EXPECT_EQ(logical, 0) << "the last of a set joins nothing";
    // Count was given as the number 5 but returns as the text "5". The record keeps text alone, so
    // the original type is lost.
    plat::Variant value;
    second->get_PropertyValue(&value);
    ASSERT_EQ(value.vt, plat::VT_BSTR);
    EXPECT_EQ(plat::bstrToUtf8(value.bstrVal), "5");
    second->Release();
    back->Release();

    // Content criteria compare with "like".
    IDMContentCriteria* contents = nullptr;
    createObject<ContentCriteriaObject>(&contents);
    for (const char* phrase : {"seal", "pump"}) {
        IDMContentCriterion* c = nullptr;
        createObject<ContentCriterionObject>(&c);
        plat::Bstr p = plat::Bstr::fromUtf8(phrase);
        c->put_SearchString(p.get());
        // As with the property criteria, both phrases are given an operator and the last one loses
        // it when stored. The name stays empty, because a phrase is not tied to a property.
        c->put_LogicalOp(1);
        contents->Add(c);
        c->Release();
    }
    EXPECT_EQ(search->put_ContentCriteria(contents), S_OK);
    EXPECT_EQ(stored(object->record().contents),
              (std::vector<StoredCriterion>{{"", "like", "seal", "or"}, {"", "like", "pump", ""}}));
    contents->Release();
    search->Release();
}

TEST(AutomationSearch, TheRunsCommandRecord)
{
    SearchObject* object = nullptr;
    IDMSearch* search = newCriteriaSearch(&object);
    DocSearchResults rows{};
    DmCmd* made = object->buildExecuteCommand(vyxLibTypeHoldfastMgr, &rows);
    ASSERT_NE(made, nullptr);
    // The wrapper takes over the command. The raw pointer is used for the checks below and is
    // valid until the reset further down.
    Command cmd(made);
    EXPECT_EQ(made->cmdId, 38);
    const DWORD options = wordAt(made, kCmdOptions);
    // Bits 1, 6, 7 and 13 must be set, together 0x20C2. The next check wants bit 0, bits 2 to 5
    // and bits 8 to 12 clear. The two masks cover the low 14 bits between them without overlap;
    // nothing is said about the bits above.
    EXPECT_EQ(options & ((1u << 1) | (1u << 6) | (1u << 7) | (1u << 13)), (1u << 1) | (1u << 6) | (1u << 7) | (1u << 13));
    EXPECT_EQ(options & (0x1u | (0xFu << 2) | (0x1Fu << 8)), 0u);
    EXPECT_EQ(wordAt(made, kCmdDocsPerBatch), 0u);
    EXPECT_EQ(wordAt(made, kCmdData), 1u);
    EXPECT_EQ(wordAt(made, kCmdData2) & 0x6u, 0u) << "no dialog, results kept";
    // The command points at the search's own record and at the caller's rows and holds no copies.
    // Both must therefore live as long as the command is in use.
    EXPECT_EQ(made->pVyxSearch.get(), reinterpret_cast<DmObj*>(&object->record()));
    EXPECT_EQ(made->pResults.get(), &rows);
    EXPECT_EQ(object->record().lSearchType, 7);
    EXPECT_EQ(object->record().lSubType, 4);
    // Dropped before the search is released, because the command still points into the search's
    // record.
    cmd.reset(nullptr);
    IDMSearchResults* results = nullptr;
    EXPECT_EQ(search->Execute(plat::Variant(), &results), E_UNEXPECTED) << "a search of no library";
    search->Release();
}

// ---- Search results -------------------------------------------------------------------------------------

TEST(AutomationSearchResults, ColumnsRowsAndValuesTypedByTheirColumns)
{
    // Three titles are given but ten values per row. The first seven belong to the fixed columns,
    // from the id to the file name, and the last three to the titles.
    qantest::ResultSet set;
    qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Count", "Due", "Title"},
                          {{"A1", "1", "PID-1", "Report", "Document", "Draft", "a.txt", "42", "", "First"},
                           {"B2", "3", "PID-2", "Note", "Document", "Released", "b.txt", "n/a", "", "Second"}});
    const LONG types[] = {4, 7, 2};
    // The column descriptions are one block of bytes, with the type 76 bytes into each
    // description. The number is copied in as bytes, since such a place need not be aligned for
    // it. The codes are those of the item properties: 4 a long, 7 a date, 2 a string.
    for (DWORD c = 0; c < 3; ++c)
        std::memcpy(set->achPropColumns + c * kSearchColumnDescSize + 76, &types[c], sizeof types[c]);

    IDMSearchResults* results = nullptr;
    const std::string view = "Mine";
    ASSERT_EQ(makeSearchResults(*set.get(), nullptr, &view, &results), S_OK);
    EXPECT_EQ(textOf([&](BSTR* b) { results->get_ViewName(b); }), "Mine");
    plat::Variant names;
    ASSERT_EQ(results->get_PropertyDisplayNames(&names), S_OK);
    EXPECT_EQ(stringsOf(names), (std::vector<std::string>{"Count", "Due", "Title"}));

    IDMSearchResultItems* items = nullptr;
    ASSERT_EQ(results->get_SearchResultItems(&items), S_OK);
    results->Release();   // the items hold what they need
    LONG count = 0;
    items->get_Count(&count);
    ASSERT_EQ(count, 2);
    struct Expected {
        const char* id;
        LONG number;         // 0: the text below
        const char* text;
    } rows[] = {{"A1", 42, nullptr}, {"B2", 0, "n/a"}};
    // Cells are typed by their column with the same fallback as item properties: "42" in the Count
    // column becomes a number and "n/a" stays text. The items count from 1, hence r + 1, while the
    // values inside a row count from 0.
    for (LONG r = 0; r < 2; ++r) {
        IDMSearchResultItem* item = nullptr;
        ASSERT_EQ(items->get_Item(plat::Variant::ofI4(r + 1), &item), S_OK);
        IDMItemDescriptor* d = nullptr;
        ASSERT_EQ(item->get_ItemDescriptor(&d), S_OK);
        EXPECT_EQ(textOf([&](BSTR* b) { d->get_Id(b); }), rows[r].id);
        d->Release();
        plat::Variant values;
        ASSERT_EQ(item->get_ViewValues(&values), S_OK);
        ASSERT_EQ(values.vt, plat::VT_ARRAY | plat::VT_VARIANT);
        plat::Variant v;
        LONG at = 0;
        plat::SafeArrayGetElement(values.parray, &at, &v);
        if (rows[r].number) {
            ASSERT_EQ(v.vt, plat::VT_I4) << r;
            EXPECT_EQ(v.lVal, rows[r].number);
        } else {
            ASSERT_EQ(v.vt, plat::VT_BSTR) << r;
            EXPECT_EQ(plat::bstrToUtf8(v.bstrVal), rows[r].text);
        }
        plat::Variant due;
        at = 1;
        plat::SafeArrayGetElement(values.parray, &at, &due);
        EXPECT_EQ(due.vt, plat::VT_NULL) << "an empty date";
        item->Release();
    }
    items->Release();

    // Nothing found: no rows, yet a title per column.
    qantest::ResultSet none;
    // Filled by hand, as there are no rows to build from. The total column count has to include
    // the fixed columns, not just the two with titles. Each description begins with its title, so
    // the second one starts a full description further on.
    none->lLibType = vyxLibTypeHoldfastMgr;
    none->dwNumPropColumns = 2;
    none->dwNumColumns = kSearchFixedColumns + 2;
    std::strcpy(none->achPropColumns, "Count");
    std::strcpy(none->achPropColumns + kSearchColumnDescSize, "Title");
    IDMSearchResults* empty = nullptr;
    ASSERT_EQ(makeSearchResults(*none.get(), nullptr, nullptr, &empty), S_OK);
    EXPECT_EQ(textOf([&](BSTR* b) { empty->get_ViewName(b); }), "");
    plat::Variant titles;
    empty->get_PropertyDisplayNames(&titles);
    EXPECT_EQ(stringsOf(titles).size(), 2u);
    IDMSearchResultItems* noItems = nullptr;
    ASSERT_EQ(empty->get_SearchResultItems(&noItems), S_OK);
    noItems->get_Count(&count);
    EXPECT_EQ(count, 0);
    noItems->Release();
    empty->Release();
}

// ---- The update -------------------------------------------------------------------------------------

TEST(AutomationUpdate, TheDecisionTableAsASequenceOfCommands)
{
    using S = UpdateStep;
    // The five flags stand in the order updatePlan() takes them. In the cases with changed content
    // no separate write of properties or access list follows, even where those flags are set. A
    // new version asked for with nothing changed gives no steps at all.
    struct Case {
        const char* what;
        bool content, checkedOut, newVersion, properties, security;
        std::vector<UpdateStep> steps;
    } cases[] = {
        {"nothing changed sends nothing", false, false, false, false, false, {}},
        {"nothing changed, checked out, new version", false, true, true, false, false, {}},
        {"content, not checked out", true, false, false, false, false, {S::CheckoutCheckinSameVersion}},
        {"content, not checked out, new version", true, false, true, true, false, {S::CheckoutCheckinNewVersion}},
        {"content, checked out", true, true, false, true, true, {S::StoreContentSameVersion, S::RefreshAfterContent}},
        {"content, checked out, new version", true, true, true, false, false,
         {S::StoreContentNewVersion, S::RefreshAfterContent}},
        {"properties, same version", false, false, false, true, false, {S::WriteProperties}},
        {"both, same version: properties first", false, true, false, true, true,
         {S::WriteProperties, S::WriteAccessList}},
        {"access list only", false, false, false, false, true, {S::WriteAccessList}},
        {"new version, not checked out: the check-in carries both", false, false, true, true, true,
         {S::CheckoutCheckinNewVersion}},
        {"new version, checked out: in, out again, then the writes", false, true, true, true, true,
         {S::CheckinNewVersion, S::CheckoutKeepingChanges, S::WriteProperties, S::WriteAccessList}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(updatePlan(c.content, c.checkedOut, c.newVersion, c.properties, c.security), c.steps) << c.what;

    // The first failure ends the run; a failed re-read after stored content is S_FALSE.
    std::vector<UpdateStep> ran;
    // Makes a step runner that notes each step and fails on one of them. The failing step is
    // captured by value, because the parameter is gone once the runner has been returned. The
    // record of steps is shared by reference so the test can read it.
    const auto failing = [&](UpdateStep failOn) {
        return [&ran, failOn](UpdateStep s) {
            ran.push_back(s);
            return s == failOn ? E_ACCESSDENIED : S_OK;
        };
    };
    // The failing step is itself in the record, the one after it is not: a step counts as run even
    // when it fails, and its error is what the whole run returns.
    EXPECT_EQ(runUpdatePlan({S::WriteProperties, S::WriteAccessList}, failing(S::WriteProperties)), E_ACCESSDENIED);
    EXPECT_EQ(ran, (std::vector<UpdateStep>{S::WriteProperties}));
    ran.clear();
    // The content has already been stored when the re-read fails. S_FALSE still counts as success
    // for a caller that tests with SUCCEEDED, so the stored content is not reported as lost.
    EXPECT_EQ(runUpdatePlan({S::StoreContentNewVersion, S::RefreshAfterContent}, failing(S::RefreshAfterContent)),
              S_FALSE);
    EXPECT_EQ(runUpdatePlan({}, failing(S::WriteProperties)), S_OK);
}

// ---- The configuration object ---------------------------------------------------------------------

TEST(AutomationConfiguration, ValuesOutsideItsEnumerationsAndAMissingLibrary)
{
    IDMConfiguration* cfg = nullptr;
    ASSERT_EQ(createObject<ConfigurationObject>(&cfg), S_OK);
    BSTR name = nullptr;
    EXPECT_EQ(cfg->GetDMSystemPropertyName(3, &name), E_UNEXPECTED);
    EXPECT_EQ(text(name), "") << "the name is written all the same";
    IDMNames* names = nullptr;
    // This pair of values is how automation passes an optional argument that the caller left out.
    // An empty variant would be a different thing.
    plat::Variant omitted;
    omitted.vt = plat::VT_ERROR;
    omitted.scode = plat::DISP_E_PARAMNOTFOUND;
    EXPECT_EQ(cfg->ListObjectNames(9, omitted, &names), E_UNEXPECTED);
    // There is no library here either, yet the code is E_INVALIDARG. The class name is therefore
    // checked before a library is looked for, and the third call gets as far as the missing
    // library.
    EXPECT_EQ(cfg->ListObjectNames(1, plat::Variant::ofI4(5), &names), E_INVALIDARG) << "a class name that is no text";
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(cfg->ListObjectNames(1, omitted, &names), E_UNEXPECTED) << "no library to read";
    IDMLibrary* library = nullptr;
    EXPECT_EQ(cfg->get_Library(&library), E_UNEXPECTED);
    EXPECT_EQ(cfg->GetDMSystemPropertyName(0, nullptr), E_POINTER);
    cfg->Release();
}
