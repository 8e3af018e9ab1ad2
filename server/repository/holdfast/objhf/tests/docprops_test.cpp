// server/repository/holdfast/objhf/tests/docprops_test.cpp — the fixed
// properties, property definitions read from attribute definitions, property
// types, blank profiles, profiles read from items, document lookup and the
// access-list name tests.

#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include <filesystem>

#include <string>
#include <vector>

using namespace objhftest;

namespace {

// Holds one profile object in a plain byte buffer and shows it to the object layer as a DmObj. The
// destructor hands the object to vyxdmobj_ObjectFree before the vector releases the bytes, so what
// hangs off the attribute list goes first. Keep it uncopied: a copy would duplicate the pointers
// in those bytes and both destructors would free them.
struct ProfileRecord {
    // Sized for the largest object and filled with zeros, so the record starts with an empty name
    // and no list whichever type is laid over it.
    std::vector<char> bytes = std::vector<char>(kDmObjLargestSize);
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
    ProfileRecord(const char* itemType)
    {
        // The bytes are given their object type first; the item type name is then written through
        // the pointer the accessor returns for that object.
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        // strcpy checks no length, so itemType must be a non-null name short enough for the field.
        // An empty name is allowed and is used below for a refused profile.
        std::strcpy(vyxdocumenthf_ProfileItemTypeName(obj()), itemType);
    }
    ~ProfileRecord() { vyxdmobj_ObjectFree(obj()); }
    utlVyxList* list() { return vyxdocumenthf_ProfileAttrList(obj()); }
    // Copies the names in list order, so a comparison checks the order as well as the contents.
    // The strings are independent of the list, which lets a test walk them while it changes the
    // list.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (DWORD i = 0; i < list()->dwNumInList; ++i)
            out.push_back(vyxutil_utlVyxListItems<ProfileAttr>(*list())[i].achName);
        return out;
    }
    ProfileAttr* attr(const char* name)
    {
        // Stays null unless the lookup sets it, which is how callers learn that a name is absent;
        // the lookup's own return value is not looked at. The pointer leads to the attribute
        // itself, so fetch it again after the profile is made afresh.
        ProfileAttr* a = nullptr;
        vyxdmobj_ProfileAttrListGetAttrPtr(&a, name, list());
        return a;
    }
};

}  // namespace

// Defines one attribute for each kind of value the tests check and an item type, DpDoc, that
// carries all of them but DpCode. Tests rely on that gap when they need an attribute that is
// defined but not on the item. Changing a limit here changes expected sizes and values further
// down.
class DocProps : public ObjectLayer {
protected:
    void SetUp() override
    {
        ObjectLayer::SetUp();
        auto defs = setup.definitions();
        // The length 254 and the minimum 3 come back in the definition test as lValue3 and
        // lValue2, and the 1 between them as lValue1.
        defs.addAttribute({"DpTitle", "Title", hf::kAttrVarChar, 254, 1, 3});
        // The upper limit 2147483647 has ten digits, which is where the expected value size of 11
        // comes from.
        hf::AttributeDef count{"DpCount", "Count", hf::kAttrLong, 0, 0, -1000, 2147483647};
        defs.addAttribute(count);
        hf::AttributeDef amount{"DpAmount", "Amount", hf::kAttrDecimal};
        amount.precision = 15;
        amount.scale = 2;
        defs.addAttribute(amount);
        defs.addAttribute({"DpStamp", "Stamp", hf::kAttrTimestamp});
        // The string type 7 is outside the accepted set and has to be read back as 1. The
        // attribute is both unique and nullable, so the test can show that unique wins and the
        // property is required.
        hf::AttributeDef code{"DpCode", "Code", hf::kAttrChar, 8, 7};
        code.unique = true;
        code.nullable = true;
        code.defaultValue = "AB";
        defs.addAttribute(code);
        // Differs from the fixed property ITEMID in letter case alone. A blank profile leaves it
        // out, while reading the item type still lists it.
        defs.addAttribute({"itemid", "Shadow", hf::kAttrVarChar, 20});
        hf::ItemTypeDef type;
        type.name = "DpDoc";
        // The false beside DpTitle makes it required in this type; the others keep the default and
        // are read as not required. The order given here is the order in which profiles and the
        // item type's property list are expected to name them.
        type.attributes = {{"DpTitle", false}, {"DpCount"}, {"itemid"}, {"DpStamp"}, {"DpAmount"}};
        defs.addItemType(type);
    }

    // Reads a property definition (kind 2) by name through the object table.
    HRESULT readDef(std::vector<char>& bytes, const char* name)
    {
        // Wiping the buffer removes the result of an earlier read, so after a failed read a zero
        // type or size really means that nothing was filled in. Sizing it may also move the bytes,
        // so a pointer taken before this call must not be used after it.
        bytes.assign(kDmObjLargestSize, 0);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(bytes.data()), vyxLibTypeHoldfastMgr, 2, nullptr);
        // The name in the header is the key of the read. On success it is replaced by the
        // property's own spelling, as checked_out_userid comes back as Checked_Out_UserID; on
        // failure it stays as given.
        objhf::setText(reinterpret_cast<DocPropDef*>(bytes.data())->hdr.achName, name);
        return read(reinterpret_cast<DmObj*>(bytes.data()));
    }
};

// Puts the same names through the fixed-property test, the search name and the type lookup, so
// that the three agree on what counts as a fixed property.
TEST_F(DocProps, FixedPropertiesAnswerByNameOrSearchName)
{
    // A known fixed name gives its search name in the table's spelling: createts and
    // SYSROOTATTRS.CREATETS both end as CREATETS. Any other name comes back unchanged, and one
    // that is not defined at all has type 2. The rows with shortened names show that a match needs
    // the whole name.
    struct Case {
        const char* name;
        int isApi;
        const char* searchName;
        LONG type;
    } cases[] = {
        {"SYSROOTATTRS.CREATETS", 1, "CREATETS", 9},
        {"createts", 1, "CREATETS", 9},
        {"Checked_Out_TS", 1, "Checked_Out_TS", 9},
        {"Checked_Out_UserID", 1, "Checked_Out_UserID", 2},
        {"ITEMID", 1, "ITEMID", 2},
        {"sysrootattrs.aclcode", 1, "ACLCODE", 2},
        {"DpCount", 0, "DpCount", 4},
        {"DpStamp", 0, "DpStamp", 9},
        {"NoSuchProperty", 0, "NoSuchProperty", 2},
        {"", 0, "", 2},
        {"SYSROOTATTRS.CREATE", 0, "SYSROOTATTRS.CREATE", 2},
        {"Checked_Out", 0, "Checked_Out", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vyxdocumenthf_DocIsApiProperty(c.name), c.isApi);
        char search[65] = {};
        vyxdocumenthf_DocPropGetSearchName(search, sizeof search, c.name);
        EXPECT_STREQ(search, c.searchName);
        // The type lookup takes the session because a name such as DpCount has its type, 4, from
        // the attribute definition made in SetUp.
        EXPECT_EQ(vyxdocumenthf_GetPropertyType(c.name, user.get()), c.type);
    }
    // Starts as null so that the check after the failed lookup can tell that no row was handed out
    // for an empty name.
    const HfApiProperty* row = nullptr;
    EXPECT_EQ(vyxdocumenthf_DocApiPropGetEntry(&row, ""), E_FAIL) << "a row without a search name has its name only";
    EXPECT_EQ(row, nullptr);

    utlVyxList names{};
    ASSERT_EQ(vyxdocumenthf_DocApiPropsGetNames(&names), S_OK);
    // Asserted rather than expected, since the next checks index entries 9 and 1 and need the list
    // to be that long. Entry 9 is the last of the ten.
    ASSERT_EQ(names.dwNumInList, 10u);
    EXPECT_STREQ(vyxutil_utlVyxListItems<NameEntry>(names)[9].achName, "PID");
    EXPECT_STREQ(vyxutil_utlVyxListItems<NameEntry>(names)[1].achDisplayName, "Created");
    vyxdmobj_NameListFree(&names);
}

TEST_F(DocProps, DefinitionsAreReadFromAttributeDefinitions)
{
    std::vector<char> bytes;
    // Works the pointer out anew on each use because readDef resizes the buffer, which is still
    // empty when this lambda is made.
    auto def = [&] { return reinterpret_cast<DocPropDef*>(bytes.data()); };
    // The data type is one byte inside dwTypeWord, beside flags such as kPropDefUnique and
    // kPropDefApiProperty, so it has to be shifted down and masked before it is compared.
    auto dataType = [&] { return static_cast<int>((def()->dwTypeWord >> kPropDefDataTypeShift) & 0xFF); };
    // The format takes three bits starting at bit 2 of dwFlags: flags of 12, binary 1100, would
    // give format 3.
    auto format = [&] { return static_cast<int>((def()->dwFlags >> 2) & 7); };

    ASSERT_EQ(readDef(bytes, "DpCount"), S_OK);
    EXPECT_EQ(dataType(), 4);
    EXPECT_EQ(format(), kValueFormatLong);
    EXPECT_EQ(def()->lValueSize, 11) << "ten digits of the maximum and the terminator";
    EXPECT_EQ(def()->lValue2, 2147483647);

    // The meaning of the value fields depends on the data type. For this decimal lValue1 is the
    // precision 15 and lValue2 the scale 2, while for the long above lValue2 was the maximum.
    ASSERT_EQ(readDef(bytes, "DpAmount"), S_OK);
    EXPECT_EQ(def()->lValueSize, 17);
    EXPECT_EQ(def()->lValue1, 15);
    EXPECT_EQ(def()->lValue2, 2);

    ASSERT_EQ(readDef(bytes, "DpTitle"), S_OK);
    // The length of 254 and one character for the terminator.
    EXPECT_EQ(def()->lValueSize, 255);
    EXPECT_EQ(def()->lValue1, 1) << "character type";
    EXPECT_EQ(def()->lValue2, 3) << "minimum length";
    EXPECT_EQ(def()->lValue3, 254);
    EXPECT_STREQ(def()->achDisplayName, "Title");
    // Read by itself the attribute is not required. The requirement belongs to DpDoc and shows up
    // when the property is read through a profile or the item type.
    EXPECT_EQ(def()->dwFlags & kPropDefRequired, 0u);

    ASSERT_EQ(readDef(bytes, "DpCode"), S_OK);
    EXPECT_EQ(dataType(), 2);
    EXPECT_EQ(def()->lValue1, 1) << "a string type outside 1, 2, 4, 8, 16 becomes 1";
    // A fixed-length string keeps its length of 8 in lValue2 and leaves lValue3 at 0, unlike
    // DpTitle, which has its minimum in lValue2 and its maximum in lValue3.
    EXPECT_EQ(def()->lValue2, 8);
    EXPECT_EQ(def()->lValue3, 0);
    EXPECT_TRUE(def()->dwFlags & kPropDefRequired) << "unique is always required";
    EXPECT_TRUE(def()->dwTypeWord & kPropDefUnique);
    EXPECT_STREQ(def()->achText, "AB");

    // SetUp defines no attribute of this name; the definition comes from the fixed properties and
    // is marked both as one of them and as read-only.
    ASSERT_EQ(readDef(bytes, "SYSROOTATTRS.CREATETS"), S_OK);
    EXPECT_TRUE(def()->dwTypeWord & kPropDefApiProperty);
    EXPECT_EQ(dataType(), 9);
    EXPECT_EQ(def()->lValueSize, 32);
    EXPECT_TRUE(def()->dwFlags & kPropDefReadOnly);

    ASSERT_NE(readDef(bytes, "NoSuchAttribute"), S_OK);
    EXPECT_STREQ(def()->hdr.achName, "NoSuchAttribute") << "left as given";
    // Zero because readDef cleared the buffer and the failed read wrote no type into it.
    EXPECT_EQ(dataType(), 0);
}

// A read by a name that names no property (empty, unknown, the start of a
// stored attribute's or a fixed property's name, a stored attribute's name
// in other letters) answers as for a property that does not exist, and
// never with another property's definition or value; a fixed property's
// name is found in any letter case. The item is checked out, so that the
// check-out user, the first fixed property without a search name, has a
// value to give away.
TEST_F(DocProps, ANameThatNamesNoPropertyReadsNoOtherProperty)
{
    hf::Connection* repository = objhf::datastoreOf(user.get());
    auto item = repository->createItem("DpDoc", hf::kSemanticDocument);
    item->setAttribute("DpTitle", hf::Value::text("Gear box"));
    item->add();
    // Must follow add, as the item has to be stored before it can be checked out. It gives
    // Checked_Out_UserID the administrator's name, the value the last row expects.
    item->checkOut();
    hf::ItemPtr found;
    ASSERT_EQ(vyxdocumenthf_DocumentGet(&found, item->pid().itemId.c_str(), "", 0, nullptr, user.get()), S_OK);
    ASSERT_TRUE(found);
    // The lookup is followed by an explicit retrieve, so the attribute values are loaded before
    // properties are read from the item.
    found->retrieve();

    // A null in defined stands for both outcomes at once: the definition read fails and the value
    // stays empty. The empty name appears twice because api sends it down two different paths, the
    // fixed properties and the item's own attributes.
    const struct {
        const char* name;
        const char* defined;   // the definition read, or null for none
        bool api;              // read as a fixed property
        std::string value;
    } cases[] = {
        {"", nullptr, true, ""},
        {"", nullptr, false, ""},
        {"NoSuchProperty", nullptr, false, ""},
        {"DpTit", nullptr, false, ""},
        {"dptitle", nullptr, false, ""},
        {"SYSROOTATTRS.CREATE", nullptr, true, ""},
        {"Checked_Out", nullptr, true, ""},
        {"DpTitle", "DpTitle", false, "Gear box"},
        {"checked_out_userid", "Checked_Out_UserID", true, hftest::kAdmin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.name + (c.api ? "\" as a fixed property" : "\""));
        std::vector<char> bytes;
        const HRESULT read = readDef(bytes, c.name);
        // Taken after readDef, which allocates the buffer; before that call the vector is empty.
        const auto* def = reinterpret_cast<const DocPropDef*>(bytes.data());
        EXPECT_EQ(read, c.defined ? S_OK : E_FAIL);
        EXPECT_STREQ(def->hdr.achName, c.defined ? c.defined : c.name) << "a definition not found is left as given";
        if (!c.defined) {
            EXPECT_EQ(def->dwTypeWord, 0u);
            EXPECT_EQ(def->lValueSize, 0);
        }

        ProfileAttr attribute{};
        vyxutil_utlSafeStrcpy(attribute.achName, sizeof attribute.achName, c.name);
        // This flag alone decides whether the name is looked up among the fixed properties or
        // among the item's attributes.
        attribute.dwLibTypeBits = c.api ? kProfileAttrApiProperty : 0;
        attribute.lValueSize = 65;
        // The value needs a buffer before the read, sized by lValueSize, because the comparison
        // below turns the pointer into a string even when the property was not found.
        ASSERT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&attribute.pchValue, attribute.lValueSize, nullptr), S_OK);
        const HRESULT value = vyxdocumenthf_ProfilePropertyGetAttr(&attribute, found, user.get());
        EXPECT_EQ(std::string(attribute.pchValue.get()), c.value);
        // For a fixed property the result code is checked along with the value. For the item's own
        // attributes the test pins down the value alone.
        if (c.api) {
            EXPECT_EQ(value, c.defined ? S_OK : E_FAIL);
        }
        vyxdmobj_ProfileAttrFree(&attribute);
    }
}

TEST_F(DocProps, BlankProfileHoldsTheFixedPropertiesThenTheItemTypes)
{
    ProfileRecord profile("DpDoc");
    ASSERT_EQ(vyxdocumenthf_ProfileCreateBlankProfile(profile.obj(), 0, nullptr, user.get()), S_OK);
    // Ten fixed properties come first, then DpDoc's attributes in the order the type lists them.
    // The comparison covers order, so a new fixed property or a reordered type has to be entered
    // here too.
    const std::vector<std::string> expected = {
        "SYSROOTATTRS.ACLCODE", "SYSROOTATTRS.CREATETS", "SYSROOTATTRS.CREATEUSERID", "SYSROOTATTRS.LASTCHANGEDTS",
        "SYSROOTATTRS.LASTCHANGEDUSERID", "Checked_Out_UserID", "Checked_Out_TS", "ITEMID", "VERSIONID", "PID",
        "DpTitle", "DpCount", "DpStamp", "DpAmount"};
    EXPECT_EQ(profile.names(), expected) << "the lower-case itemid is dropped";
    EXPECT_STREQ(vyxdocumenthf_ProfileItemTypeName(profile.obj()), "DpDoc");
    ProfileAttr* title = profile.attr("DpTitle");
    ASSERT_TRUE(title);
    // The flag comes from the item type's entry for DpTitle; the definition read alone does not
    // carry it.
    EXPECT_TRUE(title->dwFlags & kProfileAttrRequired) << "required by the item type";
    EXPECT_EQ(title->lValueSize, 255);
    EXPECT_EQ((title->dwLibTypeBits >> kProfileAttrDataTypeShift) & 0xFF, 1u);
    ProfileAttr* pid = profile.attr("PID");
    ASSERT_TRUE(pid);
    EXPECT_TRUE(pid->dwLibTypeBits & kProfileAttrApiProperty);
    EXPECT_EQ(pid->lValueSize, 129);
    // A blank profile has a value buffer for each attribute, empty but present, and none is marked
    // to be applied. The assert on the buffer comes first because the string comparison needs a
    // real pointer.
    for (DWORD i = 0; i < profile.list()->dwNumInList; ++i) {
        const ProfileAttr& a = vyxutil_utlVyxListItems<ProfileAttr>(*profile.list())[i];
        ASSERT_TRUE(a.pchValue.get()) << a.achName;
        EXPECT_STREQ(a.pchValue.get(), "") << a.achName;
        EXPECT_EQ(a.dwFlags & kProfileAttrApply, 0u) << a.achName;
    }

    // Filling the same record again must replace the list and not append to it, otherwise names()
    // would return 28 entries instead of 14. The title and pid pointers belong to the first list
    // and are not used after this call.
    ASSERT_EQ(vyxdocumenthf_ProfileCreateBlankProfile(profile.obj(), 0, nullptr, user.get()), S_OK);
    EXPECT_EQ(profile.names(), expected) << "made afresh over a profile that held attributes";

    // An unknown type fails with E_FAIL after the fixed properties are in place, so the caller is
    // left with those ten. An empty type name is a bad argument instead and gives E_INVALIDARG.
    ProfileRecord unknown("NoSuchType");
    EXPECT_EQ(vyxdocumenthf_ProfileCreateBlankProfile(unknown.obj(), 0, nullptr, user.get()), E_FAIL);
    EXPECT_EQ(unknown.names().size(), 10u) << "the fixed properties are kept";
    ProfileRecord unnamed("");
    EXPECT_EQ(vyxdocumenthf_ProfileCreateBlankProfile(unnamed.obj(), 0, nullptr, user.get()), E_INVALIDARG);
}

// Stores one value of each kind and reads all of them back as text through a profile, next to
// fixed properties whose values come from the item's identity.
TEST_F(DocProps, ProfileReadsEveryPropertyTypeOfAStoredItem)
{
    hf::Connection* repository = objhf::datastoreOf(user.get());
    auto item = repository->createItem("DpDoc", hf::kSemanticDocument);
    item->setAttribute("DpTitle", hf::Value::text("Pump housing"));
    item->setAttribute("DpCount", hf::Value::longInt(-42));
    item->setAttribute("DpStamp", hf::Value::timestamp("2003-05-17-13.45.10.250000"));
    item->setAttribute("DpAmount", hf::Value::decimal("1234.50"));
    item->add();

    hf::ItemPtr found;
    ASSERT_EQ(vyxdocumenthf_DocumentGet(&found, item->pid().itemId.c_str(), "", 0, nullptr, user.get()), S_OK);
    ASSERT_TRUE(found);
    found->retrieve();
    ProfileRecord profile("DpDoc");
    // The blank profile supplies the names and value buffers; ProfileGetAttrList then fills the
    // values in place, so the two calls are needed in this order.
    ASSERT_EQ(vyxdocumenthf_ProfileCreateBlankProfile(profile.obj(), 0, nullptr, user.get()), S_OK);
    EXPECT_EQ(vyxdocumenthf_ProfileGetAttrList(profile.list(), found, user.get()), S_OK);
    // Values are compared in their text form: the long -42 as "-42", the decimal with its trailing
    // zero, the timestamp down to the microseconds. The item is new and not checked out, hence
    // version 1 and an empty check-out user.
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {
        {"DpTitle", "Pump housing"},
        {"DpCount", "-42"},
        {"DpStamp", "2003-05-17-13.45.10.250000"},
        {"DpAmount", "1234.50"},
        {"ITEMID", item->pid().itemId},
        {"VERSIONID", "1"},
        {"PID", hfPidToString(item->pid())},
        {"SYSROOTATTRS.CREATEUSERID", hftest::kAdmin},
        {"Checked_Out_UserID", ""},
    };
    for (const Case& c : cases) {
        ProfileAttr* a = profile.attr(c.name);
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(std::string(a->pchValue.get()), c.value) << c.name;
    }
    // The PID text has to survive the way back into its parts, because a profile holds it as a
    // string and nothing else.
    auto back = hfPidFromString(hfPidToString(item->pid()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->itemId, item->pid().itemId);
    EXPECT_EQ(back->versionId, "1");
    EXPECT_EQ(back->itemType, "DpDoc");

    DocId id{};
    EXPECT_EQ(vyxdocumenthf_DocumentUpdateVyxDocId(&id, found), S_OK);
    EXPECT_EQ(id.lLibType, 3);
    EXPECT_EQ(std::string(id.id.holdfast.achItemId), item->pid().itemId);
    EXPECT_STREQ(id.id.holdfast.achVersion, "1");
}

// A profile naming properties the item has nothing under (one its type
// lacks, one no definition has) reads them empty, whatever they held, and
// the item's own as they are stored; the same with every trace written.
TEST_F(DocProps, ProfileReadsWhatTheItemLacksEmptyAndTheRestAsStored)
{
    auto defs = setup.definitions();
    // Includes DpCode, which DpDoc does not have. A profile made from this type and filled from a
    // DpDoc item therefore asks for an attribute that the item cannot answer.
    hf::ItemTypeDef wide;
    wide.name = "DpWide";
    wide.attributes = {{"DpCode"}, {"DpTitle", false}, {"DpCount"}};
    defs.addItemType(wide);
    hf::Connection* repository = objhf::datastoreOf(user.get());
    auto item = repository->createItem("DpDoc", hf::kSemanticDocument);
    item->setAttribute("DpTitle", hf::Value::text("Valve seat"));
    item->setAttribute("DpCount", hf::Value::longInt(7));
    item->add();
    hf::ItemPtr found;
    ASSERT_EQ(vyxdocumenthf_DocumentGet(&found, item->pid().itemId.c_str(), "", 0, nullptr, user.get()), S_OK);
    ASSERT_TRUE(found);
    found->retrieve();

    // Both trace levels go through the same steps, so that writing the traces is shown not to
    // alter what is read.
    for (const char* level : {"1", "6"}) {
        qantest::ScopedEnvironment tracing("QAN_TRACE_LEVEL", level);
        ProfileRecord profile("DpWide");
        ASSERT_EQ(vyxdocumenthf_ProfileCreateBlankProfile(profile.obj(), 0, nullptr, user.get()), S_OK);
        ProfileAttr* unknown = profile.attr("DpCode");
        ASSERT_TRUE(unknown);
        // Copies DpCode's entry to get a plausible size and type, then gives it a name that no
        // definition has.
        ProfileAttr stray = *unknown;
        std::memcpy(stray.achName, "DpNoSuch", sizeof "DpNoSuch");
        // Drops the pointer copied from DpCode's entry before a new buffer is assigned; otherwise
        // two entries would share one value.
        stray.pchValue = {};
        ASSERT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&stray.pchValue, stray.lValueSize, nullptr), S_OK);
        ASSERT_TRUE(vyxdmobj_ProfileAttrListAddUnique(profile.list(), &stray));
        // Each value is first set to "stale", so an empty result afterwards proves that the read
        // cleared it and did not merely leave it alone.
        for (const std::string& name : profile.names())
            vyxdmobj_ProfileAttrListSetAttrValue("stale", name.c_str(), profile.list(), 0, 0);
        EXPECT_EQ(vyxdocumenthf_ProfileGetAttrList(profile.list(), found, user.get()), S_OK);
        const struct {
            const char* name;
            std::string value;
        } cases[] = {
            {"DpTitle", "Valve seat"}, {"DpCount", "7"}, {"DpCode", ""}, {"DpNoSuch", ""},
            {"ITEMID", item->pid().itemId}, {"VERSIONID", "1"}, {"Checked_Out_UserID", ""},
        };
        for (const auto& c : cases) {
            ProfileAttr* a = profile.attr(c.name);
            ASSERT_TRUE(a) << c.name;
            EXPECT_EQ(std::string(a->pchValue.get()), c.value) << c.name << " at trace level " << level;
        }
    }
}

// Compares item pointers rather than contents, since two objects read separately would hold the
// same values and could not show whether the cache was used.
TEST_F(DocProps, DocumentLookupUsesTheCachedItemOnlyForItsVersion)
{
    hf::Connection* repository = objhf::datastoreOf(user.get());
    auto item = repository->createItem("DpDoc", hf::kSemanticDocument);
    item->setAttribute("DpTitle", hf::Value::text("Cached"));
    item->add();
    const std::string itemId = item->pid().itemId;

    hf::ItemPtr first, second, third;
    ASSERT_EQ(vyxdocumenthf_DocumentGet(&first, itemId.c_str(), "1", 1, nullptr, user.get()), S_OK);
    // After a lookup with 1 as its fourth argument the session names the item it has cached.
    EXPECT_STREQ(user->achCachedItemId, itemId.c_str());
    ASSERT_EQ(vyxdocumenthf_DocumentGet(&second, itemId.c_str(), "1", 1, nullptr, user.get()), S_OK);
    EXPECT_EQ(first.get(), second.get()) << "the cached item, without a query";
    ASSERT_EQ(vyxdocumenthf_DocumentGet(&third, itemId.c_str(), "", 1, nullptr, user.get()), S_OK);
    EXPECT_EQ(first.get(), third.get()) << "the query's result is the cached item";

    // One pointer goes through all the failing lookups, and the check at the end shows that none
    // of them left an item in it. Malformed version text is refused as an argument, while odd text
    // in the item id is simply an id that matches nothing.
    hf::ItemPtr none;
    EXPECT_EQ(vyxdocumenthf_DocumentGet(&none, "NOSUCHITEMID0000000000000A", "", 0, nullptr, user.get()), E_FAIL);
    EXPECT_EQ(vyxdocumenthf_DocumentGet(&none, itemId.c_str(), "2", 0, nullptr, user.get()), E_FAIL);
    EXPECT_EQ(vyxdocumenthf_DocumentGet(&none, "", "", 0, nullptr, user.get()), E_FAIL);
    EXPECT_EQ(vyxdocumenthf_DocumentGet(&none, itemId.c_str(), "1] or [@ITEMID != \"\"", 0, nullptr,
                                        user.get()),
              E_INVALIDARG)
        << "a version id is a number or nothing";
    EXPECT_EQ(vyxdocumenthf_DocumentGet(&none, "\" or @ITEMID != \"", "", 0, nullptr, user.get()), E_FAIL)
        << "an item id is only ever a quoted value";
    EXPECT_FALSE(none);
}

// Without a version the lookup answers the latest version: the cached item
// only while it is that version.
TEST_F(DocProps, DocumentLookupWithoutAVersionPassesOverAnOlderCachedItem)
{
    hf::Connection* repository = objhf::datastoreOf(user.get());
    auto item = repository->createItem("DpDoc", hf::kSemanticDocument);
    item->setAttribute("DpTitle", hf::Value::text("First"));
    item->add();
    const std::string itemId = item->pid().itemId;
    hf::ItemPtr first, latest;
    ASSERT_EQ(vyxdocumenthf_DocumentGet(&first, itemId.c_str(), "1", 1, nullptr, user.get()), S_OK);

    // The new version is made through a second object for the same item. Updating through first
    // would change the cached object itself, and the test could no longer tell a stale cache from
    // a fresh read.
    auto other = repository->itemFromPid(itemId);
    other->setAttribute("DpTitle", hf::Value::text("Second"));
    other->update(hf::kUpdateNewVersion);
    ASSERT_EQ(vyxdocumenthf_DocumentGet(&latest, itemId.c_str(), "", 1, nullptr, user.get()), S_OK);
    EXPECT_NE(latest.get(), first.get());
    EXPECT_EQ(latest->pid().versionId, "2");
    EXPECT_EQ(latest->attribute("DpTitle").asText(), "Second");
    // The cache moves on to the version just found, so it no longer refers to version 1.
    EXPECT_STREQ(user->achCachedVersionId, "2");
}

// A document the user may not read is not found, as one that is not there:
// a failure without an error of the repository, and nothing cached. One he
// may read comes back read from the repository.
TEST_F(DocProps, DocumentLookupFindsOnlyDocumentsTheUserMayRead)
{
    // The list names the administrator alone. An item carrying it is hidden from the clerk who
    // logs in further down.
    setup.authorization().addAcl({0, "DpAdminOnly", "", {{hftest::kAdmin, hf::kPatronUser, "ClientUserEdit"}}});
    hf::Connection* repository = objhf::datastoreOf(user.get());
    std::string ids[2];
    // Item 0 is left open and item 1 gets the restricted list before it is added. Both are stored
    // under the first login, ahead of the change of user.
    for (int i = 0; i < 2; ++i) {
        auto item = repository->createItem("DpDoc", hf::kSemanticDocument);
        item->setAttribute("DpTitle", hf::Value::text(i ? "Guarded" : "Open"));
        if (i)
            item->setProperty(hf::kAclCodeProperty, hf::Value::text("DpAdminOnly"));
        item->add();
        ids[i] = item->pid().itemId;
    }
    // The session is logged out before new credentials are set, and the lookups below run as the
    // clerk. The repository pointer was obtained under the old login and is not used again.
    vyxobjhf_ConnectionLogout(user.get());
    setLogin(user.get(), kClerk, kClerkPassword);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);

    for (const char* version : {"", "1"}) {
        // A fresh error block for each version, so the zeros checked below describe this lookup
        // and not an earlier one.
        VyxErrorBlock error{};
        hf::ItemPtr found;
        EXPECT_EQ(vyxdocumenthf_DocumentGet(&found, ids[1].c_str(), version, 1, &error, user.get()), E_FAIL)
            << version;
        EXPECT_FALSE(found);
        EXPECT_EQ(error.dwSource, 0u);
        EXPECT_EQ(error.hrCode, S_OK);
        EXPECT_STRNE(user->achCachedItemId, ids[1].c_str());

        ASSERT_EQ(vyxdocumenthf_DocumentGet(&found, ids[0].c_str(), version, 1, &error, user.get()), S_OK)
            << version;
        EXPECT_EQ(found->attribute("DpTitle").asText(), "Open");
        EXPECT_EQ(found->pid().versionId, "1");
        // Empties the cache at the end of a pass, so the next version text is answered from the
        // repository and not by the item just found.
        vyxobjhf_ConnectionCachedYrDdoFree(user.get());
    }
}

// A dynamic name is VYX, then digits or nothing, then ACL, in any letter case and with nothing
// after it: VYX1A2ACL fails on the letter between the digits and VYX12ACLX on its last letter. A
// product user name is QAN_ followed by letters and digits or nothing, so the hyphen in QAN_A-1
// rules it out.
TEST(AclNames, DynamicAndProductUserLists)
{
    struct Case {
        const char* name;
        int dynamic;
        int product;
    } cases[] = {
        {"VYX12ACL", 1, 0}, {"vyxacl", 1, 0},  {"VYX0ACL", 1, 0},    {"VYX12ACLX", 0, 0}, {"VYX1A2ACL", 0, 0},
        {"QAN_", 0, 1},     {"qan_AB12", 0, 1}, {"QAN_A-1", 0, 0},   {"", 0, 0},          {"VYXACL", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vyxdocumenthf_AclIsDynamicVyx(c.name), c.dynamic) << c.name;
        EXPECT_EQ(vyxdocumenthf_AclIsQANUserACL(c.name), c.product) << c.name;
    }
    EXPECT_EQ(vyxdocumenthf_AclIsDynamicVyx(nullptr), 0);
}

TEST_F(DocProps, ItemTypeReadListsItsPropertyDefinitions)
{
    std::vector<char> bytes(kDmObjLargestSize);
    auto* cfg = reinterpret_cast<HFItemTypeCfg*>(bytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(cfg), vyxLibTypeHoldfastMgr, 37, nullptr);
    objhf::setText(cfg->hdr.achName, "DpDoc");
    ASSERT_EQ(read(reinterpret_cast<DmObj*>(cfg)), S_OK);
    // Here itemid is listed, although the blank profile drops it, and DpTitle is required because
    // this type says so.
    struct Expected {
        const char* name;
        int type;
        bool required;
    } expected[] = {{"DpTitle", 1, true}, {"DpCount", 4, false}, {"itemid", 1, false}, {"DpStamp", 9, false},
                    {"DpAmount", 6, false}};
    // Asserted because the loop below indexes the list by the expected table; a shorter list must
    // stop the test first.
    ASSERT_EQ(vyxutil_utlVyxListHeldCount(&cfg->properties, sizeof(DocPropDef)), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto* def = static_cast<const DocPropDef*>(
            vyxutil_utlVyxListItem(&cfg->properties, static_cast<DWORD>(i), sizeof(DocPropDef)));
        EXPECT_STREQ(def->hdr.achName, expected[i].name);
        EXPECT_EQ(static_cast<int>((def->dwTypeWord >> kPropDefDataTypeShift) & 0xFF), expected[i].type)
            << expected[i].name;
        EXPECT_EQ((def->dwFlags & kPropDefRequired) != 0, expected[i].required) << expected[i].name;
    }
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(cfg));
}

TEST_F(DocProps, ViewAndThumbnailRenditionCommands)
{
    hf::Connection* repository = objhf::datastoreOf(user.get());
    auto item = repository->createItem("DpDoc", hf::kSemanticDocument);
    item->setAttribute("DpTitle", hf::Value::text("Viewed"));
    item->add();
    std::vector<char> bytes(sizeof(DocCmd));
    auto* command = reinterpret_cast<DocCmd*>(bytes.data());
    vyxdmobj_ObjectInitialize(asDmObj(command), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
    command->docId.lLibType = 3;
    objhf::setText(command->docId.id.holdfast.achItemId, item->pid().itemId);
    objhf::setText(command->docId.id.holdfast.achVersion, "1");

    DocSearchResults results{};
    ASSERT_EQ(vyxdocumenthf_docCmdGetView(&results, command, user.get()), S_OK);
    ASSERT_EQ(results.dwNumItems, 1u);
    DocId row{};
    ASSERT_EQ(vyxdmobj_DocIdGetFromDocSearchResults(&row, &results, 0), S_OK);
    EXPECT_EQ(std::string(row.id.holdfast.achItemId), item->pid().itemId);
    vyxdmobj_DocSearchResultsFree(&results);

    // The test's name is part of the folder, so tests that share the data home do not write over
    // each other's pictures.
    const std::filesystem::path folder = std::filesystem::path(plat::dataHome()) / ("thumbs-" + name);
    std::filesystem::create_directories(folder);
    hftest::writeFile(folder / "thumb.png", "picture");
    objhf::setText(command->achFullFileSpec, (folder / "thumb.png").string());
    // The steps share one command and one document and depend on their order: the id can be read
    // after the add, type 19 has none, operation 9 is refused, and after the delete the id is gone
    // again.
    struct Step {
        LONG type;
        LONG op;
        HRESULT result;
        bool idFilled;
    } steps[] = {
        {20, kDocRenditionAdd, S_OK, false},   {20, kDocRenditionGetId, S_OK, true},
        {19, kDocRenditionGetId, E_FAIL, false}, {20, 9, E_FAIL, false},
        {20, kDocRenditionDelete, S_OK, false}, {20, kDocRenditionGetId, E_FAIL, false},
    };
    for (const Step& s : steps) {
        command->rendition.lRenditionType = s.type;
        command->rendition.lRenditionOp = s.op;
        // Cleared before each step, because the id filled in by the second step would otherwise
        // still be there and make the later steps look as if they had found one.
        std::memset(&command->rendition.renditionDocId, 0, sizeof(DocId));
        EXPECT_EQ(vyxdocumenthf_docCmdDocRendition(command, user.get()), s.result) << s.type << "/" << s.op;
        EXPECT_EQ(command->rendition.renditionDocId.id.holdfast.achItemId[0] != '\0', s.idFilled)
            << s.type << "/" << s.op;
    }
}
