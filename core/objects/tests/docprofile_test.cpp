/*
 * Exercises document profiles, records whose attributes sit in lists at byte offsets that depend
 * on the library type. Helpers allocate records, write raw fields by offset and feed property
 * definitions in; the tests then read lists directly or go through the lookup calls by name or
 * display name. Much of the checking is table driven, with a fresh profile per row so that no
 * value or flag carries over. The list and serialisation tests also compare the count of live
 * memory slots before and after, so a buffer that is lost makes them fail.
 */
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/vyxutil.h"
#include "platform/bytearray.h"

#include "resultset_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A record of a kind, allocated and initialised, freed by its kind's rules.
struct ProfileRecord {
    ProfileRecord(LONG kind, LONG libType)
    {
        // The allocator takes the library type before the kind, the reverse of this constructor's
        // parameters. EXPECT is used because GoogleTest's fatal assertions are not meant for
        // constructors.
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, libType, kind, nullptr), S_OK);
    }
    ~ProfileRecord() { vyxdmobj_ObjectAllocFree(&obj); }
    // The destructor frees obj, so a copied holder would free the same record twice.
    ProfileRecord(const ProfileRecord&) = delete;
    ProfileRecord& operator=(const ProfileRecord&) = delete;
    DmObj* obj = nullptr;
};

// Copies the bytes with memcpy, so the offset need not suit a DWORD's alignment and no struct for
// the record's layout is needed.
void putLong(DmObj* obj, std::size_t offset, DWORD value)
{
    std::memcpy(reinterpret_cast<BYTE*>(obj) + offset, &value, sizeof value);
}
char* textAt(DmObj* obj, std::size_t offset) { return reinterpret_cast<char*>(obj) + offset; }
utlVyxList* listAt(const DmObj* obj, std::size_t offset)
{
    return reinterpret_cast<utlVyxList*>(const_cast<char*>(reinterpret_cast<const char*>(obj)) + offset);
}
// The item size is the list's stride, so this works only on lists that hold ProfileAttr entries.
ProfileAttr* attrAt(const utlVyxList* list, DWORD index)
{
    return static_cast<ProfileAttr*>(vyxutil_utlVyxListItem(list, index, sizeof(ProfileAttr)));
}

// Byte offsets of the list heads, counted from the start of the record. Which of them are real
// lists depends on the library type: the three groups belong to Brixom profiles, the other two to
// document library and Holdfast profiles.
constexpr std::size_t kGroup0 = 536, kGroup1 = 544, kGroup2 = 552, kVelcorList = 852, kHoldfastList = 696;

struct Definition {
    const char* name;
    const char* displayName;
    // The defaults let a caller name just the two strings. A value size of 32, group 0 and no
    // flags then apply.
    LONG valueSize = 32;
    DWORD libTypeWord = 0;   // d: group, library-type bits
    DWORD flags = 0;
};

// Adds an attribute from a property definition of the profile's type.
HRESULT addDefinition(DmObj* profile, const Definition& d)
{
    // The library type is taken from the profile itself, because a definition of another type is
    // refused.
    ProfileRecord definition(vyxDmObjTypeDocPropDef, profile->hdr.libType);
    vyxutil_utlSafeStrcpy(definition.obj->hdr.achName, d.name);
    // textAt returns a bare pointer that carries no array size, so the bound of 65 is passed by
    // hand.
    vyxutil_utlSafeStrcpy(textAt(definition.obj, kPropDefDisplayName), 65, d.displayName);
    putLong(definition.obj, kPropDefValueSize, static_cast<DWORD>(d.valueSize));
    // A marker that the first test expects to find again in the attribute's lDefinitionWord.
    putLong(definition.obj, kPropDefDefinitionWord, 0xABCD);
    putLong(definition.obj, kPropDefFlags, d.flags);
    putLong(definition.obj, kPropDefLibTypeWord, d.libTypeWord);
    // The definition record is freed on return, so whatever the tests read from the profile later
    // has to be the profile's own copy.
    return vyxdmobj_DocProfileAddAttrFromDefinition(profile, definition.obj);
}

// Puts the group number above the access bits used in the tables below: group(1) is 0x80000 and
// group(2) is 0x100000, so either can be combined with 0x2 or 0x6 without overlap.
constexpr DWORD group(DWORD g) { return g << 19; }

std::string profileValueOf(const DmObj* profile, const char* name)
{
    char value[300];
    if (FAILED(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, name, profile)))
        return "<none>";
    return value;
}

// Gives false for a name that is not found as well as for a cleared flag, so a false result alone
// does not prove that the attribute exists.
bool applied(const DmObj* profile, const char* name)
{
    ProfileAttr* attr = nullptr;
    return SUCCEEDED(vyxdmobj_DocProfileGetAttrPtr(&attr, name, profile)) && (attr->dwFlags & kProfileAttrApply);
}

TEST(ProfileDefinitions, AttributesLandInTheListOfTheirTypeAndGroup)
{
    // The last column shows how bits of d are rearranged. In group 0, 0x6 becomes 0x3. In group 1,
    // 0x2 becomes 0x1 and the group itself adds 0x4, while group 2 with no other bits gives 0x8.
    // For a document library the sense is reversed: no access bits give 0x1 and 0x2 gives 0.
    const struct {
        const char* what;
        LONG libType;
        DWORD d;
        HRESULT result;
        std::size_t list;
        DWORD libTypeBits;
    } cases[] = {
        {"Brixom group 0", 2, 0x6, S_OK, kGroup0, 0x3},
        {"Brixom group 1", 2, group(1) | 0x2, S_OK, kGroup1, 0x1 | 0x4},
        {"Brixom group 2", 2, group(2), S_OK, kGroup2, 0x8},
        {"Brixom group 3 is refused", 2, group(3), E_FAIL, 0, 0},
        {"document library, no access bits", 1, 0x0, S_OK, kVelcorList, 0x1},
        {"document library, access bits", 1, 0x2, S_OK, kVelcorList, 0x0},
        {"Holdfast", 3, (1u << 15) | (0xFFu << 3) | 0x7, S_OK, kHoldfastList, 0x1FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRecord profile(vyxDmObjTypeDocProfile, c.libType);
        // Every flag bit is set on purpose, so that the 0x1F expected further down shows which
        // bits are masked off.
        ASSERT_EQ(addDefinition(profile.obj, {"Title", "Document Title", 40, c.d, 0xFFFFFFFF}), c.result);
        for (std::size_t offset : {kGroup0, kGroup1, kGroup2, kVelcorList, kHoldfastList}) {
            if (c.libType == 1 && offset != kVelcorList)
                continue;   // the id fields of a type-1 profile lie there
            // A refused definition must leave each inspected list empty, and an accepted one must
            // add to its own list and to no other.
            const DWORD expected = c.result == S_OK && offset == c.list ? 1u : 0u;
            EXPECT_EQ(listAt(profile.obj, offset)->dwNumInList, expected) << offset;
        }
        // The refused row has list offset 0, where the record's header lies, so reading an
        // attribute from there would take header bytes for a list.
        if (c.result != S_OK)
            continue;
        const ProfileAttr* attr = attrAt(listAt(profile.obj, c.list), 0);
        EXPECT_STREQ(attr->achName, "Title");
        EXPECT_STREQ(attr->achDisplayName, "Document Title");
        EXPECT_EQ(attr->lValueSize, 40);
        EXPECT_EQ(attr->lDefinitionWord, 0xABCD);
        EXPECT_EQ(attr->dwFlags, 0x1Fu) << "bits 0 to 4 of the definition, apply cleared";
        EXPECT_EQ(attr->dwLibTypeBits, c.libTypeBits);
        // Fatal, because the lines after it read through the pointer.
        ASSERT_NE(attr->pchValue.get(), nullptr);
        // The buffer is one byte larger than the value size, for the NUL: 40 + 1 = 41.
        EXPECT_EQ(vyxutil_utlMemSize(attr->pchValue.get()), 41u);
        EXPECT_STREQ(attr->pchValue.get(), "");
    }

    // The profile is created with vyxLibTypeVelcorDoc and the definition with the Brixom type, so
    // the two library types disagree and the add has to fail before the list is touched.
    ProfileRecord brixom(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
    ProfileRecord definition(vyxDmObjTypeDocPropDef, vyxLibTypeBrixomDS);
    EXPECT_EQ(vyxdmobj_DocProfileAddAttrFromDefinition(brixom.obj, definition.obj), E_FAIL)
        << "a definition of another library type would write over the id fields";
    EXPECT_EQ(listAt(brixom.obj, kVelcorList)->dwNumInList, 0u);
}

struct AttrSpec {
    const char* name;
    const char* value;   // null: no value buffer
};

// Hands each value buffer over to the list, which releases it in vyxdmobj_ProfileAttrListFree;
// nothing is freed here. The return type must be void because a failing ASSERT returns from this
// helper, and it does not stop the calling test.
void fillList(utlVyxList* list, const std::vector<AttrSpec>& specs)
{
    for (const auto& s : specs) {
        ProfileAttr attr{};
        vyxutil_utlSafeStrcpy(attr.achName, s.name);
        // The same size is recorded even when there is no buffer. The cut of a long value to 19
        // characters in a later test depends on this 20.
        attr.lValueSize = 20;
        if (s.value) {
            ASSERT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 20, s.value), S_OK);
        }
        ASSERT_EQ(vyxdmobj_ProfileAttrListAddAttr(list, &attr), S_OK);
    }
}

TEST(ProfileAttributeLists, CompareSeesValueDifferencesAndMissingNamesakes)
{
    // Result 0 means equal and 1 means different. Names match without regard to letter case or
    // position, while values are compared by case. A buffer missing on either side is not a
    // difference. The comparison goes by the first list's attributes: in the row with the unnamed
    // attribute, B with "y" has no namesake either, yet the result is 0.
    const struct {
        const char* what;
        std::vector<AttrSpec> a, b;
        int expected;
    } cases[] = {
        {"same values", {{"A", "x"}, {"B", "y"}}, {{"b", "y"}, {"A", "x"}}, 0},
        {"a value differing in letter case", {{"A", "Draft"}}, {{"A", "draft"}}, 1},
        {"different counts", {{"A", "x"}}, {{"A", "x"}, {"B", "y"}}, 1},
        {"both empty", {}, {}, 0},
        {"no buffer and no namesake", {{"A", nullptr}}, {{"B", "y"}}, 0},
        {"a value without namesake", {{"A", "x"}}, {{"B", "x"}}, 1},
        {"one side has no buffer", {{"A", "x"}}, {{"A", nullptr}}, 0},
        {"an unnamed attribute is not looked at", {{"", "x"}}, {{"B", "y"}}, 0},
    };
    for (const auto& c : cases) {
        utlVyxList a{}, b{};
        fillList(&a, c.a);
        fillList(&b, c.b);
        EXPECT_EQ(vyxdmobj_ProfileAttrListCompare(&a, &b), c.expected) << c.what;
        vyxdmobj_ProfileAttrListFree(&a);
        vyxdmobj_ProfileAttrListFree(&b);
    }
}

TEST(ProfileAttributeLists, ValuesAreTrimmedCutAndFlagged)
{
    // Taken before the inner block, which closes before the count is compared, so the slot and the
    // list are out of scope by then.
    const auto liveBefore = plat::slots::liveCount();
    {
        plat::Slot<char> value;
        // Trimming comes before cutting. "abcdefgh" is left after the trim and its first 5
        // characters are kept; cutting first would have left just "abc" of the text.
        ASSERT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&value, 5, "  abcdefgh \t"), S_OK);
        EXPECT_EQ(vyxutil_utlMemSize(value.get()), 6u);
        EXPECT_STREQ(value.get(), "abcde");
        vyxutil_utlMemFree(&value);
        EXPECT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(nullptr, 5, "x"), E_FAIL);

        utlVyxList list{};
        // Three states that the calls below treat differently: a value, an empty buffer and no
        // buffer at all. The indexes 0, 1 and 2 used further down refer to this order.
        fillList(&list, {{"Title", "Old"}, {"Empty", ""}, {"NoBuffer", nullptr}});
        EXPECT_EQ(vyxdmobj_ProfileAttrListSetAttrValue("a much longer value than twenty", "title", &list, 1, 1), S_OK);
        // Much larger than the value size, so the shortened text must come from the stored value
        // and not from the reader's buffer. Of the 31 characters given, 19 and the NUL fill the 20
        // bytes.
        char value20[64];
        ASSERT_EQ(vyxdmobj_ProfileAttrListGetAttrValue(value20, sizeof value20, "TITLE", &list), S_OK);
        EXPECT_STREQ(value20, "a much longer value") << "cut to the value size with its NUL";
        EXPECT_EQ(vyxdmobj_ProfileAttrListSetAttrValue("v", "NoBuffer", &list, 1, 1), E_FAIL);
        EXPECT_TRUE(attrAt(&list, 2)->dwFlags & kProfileAttrApply) << "the flag is set before the write fails";
        EXPECT_EQ(vyxdmobj_ProfileAttrListSetAttrValue("v", "Absent", &list, 1, 1), E_FAIL);
        EXPECT_EQ(vyxdmobj_ProfileAttrListGetAttrValue(value20, sizeof value20, "Absent", &list), E_FAIL);
        EXPECT_STREQ(value20, "") << "emptied first";

        // Clears the flag on attributes that have a buffer. The one at index 2 keeps the flag left
        // by the failed write, and the check for any set flag passes over it.
        vyxdmobj_ProfileAttrListSetApplyFlag(&list, 0, 0);
        EXPECT_EQ(vyxdmobj_ProfileAttrListIsApplyFlagSetForAnyAttr(&list), 0) << "an attribute without a buffer";
        EXPECT_TRUE(attrAt(&list, 2)->dwFlags & kProfileAttrApply) << "is left alone";
        // The last argument restricts the call to attributes with text, so "Title" is flagged and
        // "Empty" is not.
        vyxdmobj_ProfileAttrListSetApplyFlag(&list, 1, 1);
        EXPECT_TRUE(attrAt(&list, 0)->dwFlags & kProfileAttrApply);
        EXPECT_FALSE(attrAt(&list, 1)->dwFlags & kProfileAttrApply) << "only values that are not empty";
        // Here an empty buffer is enough to be flagged; only the attribute without a buffer is
        // passed over.
        vyxdmobj_ProfileAttrListSetReadOnlyFlag(&list, 1);
        EXPECT_TRUE(attrAt(&list, 1)->dwFlags & kProfileAttrReadOnly);
        EXPECT_FALSE(attrAt(&list, 2)->dwFlags & kProfileAttrReadOnly);
        // Empties the text but keeps the buffer. Unlike the apply flag call above, it also resets
        // the flag on an attribute that has no buffer.
        vyxdmobj_ProfileAttrListClearValues(&list);
        EXPECT_STREQ(attrAt(&list, 0)->pchValue.get(), "");
        EXPECT_FALSE(attrAt(&list, 0)->dwFlags & kProfileAttrApply);
        EXPECT_FALSE(attrAt(&list, 2)->dwFlags & kProfileAttrApply);

        // The result is 1 for added and 0 for already present, not an HRESULT. "EMPTY" matches
        // "Empty" whatever the case, so only "New" raises the count from 3 to 4.
        ProfileAttr duplicate{};
        vyxutil_utlSafeStrcpy(duplicate.achName, "EMPTY");
        EXPECT_EQ(vyxdmobj_ProfileAttrListAddUnique(&list, &duplicate), 0);
        vyxutil_utlSafeStrcpy(duplicate.achName, "New");
        EXPECT_EQ(vyxdmobj_ProfileAttrListAddUnique(&list, &duplicate), 1);
        EXPECT_EQ(list.dwNumInList, 4u);
        vyxdmobj_ProfileAttrListFree(&list);
        EXPECT_EQ(list.dwNumInList, 0u);
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

// A type-1 profile with Title, Number (display name "Doc Number"), an empty
// value and an attribute without a value buffer.
void buildVelcorProfile(DmObj* profile)
{
    ASSERT_EQ(addDefinition(profile, {"Title", "Title", 20}), S_OK);
    ASSERT_EQ(addDefinition(profile, {"Number", "Doc Number", 20}), S_OK);
    ASSERT_EQ(addDefinition(profile, {"Empty", "Empty", 20}), S_OK);
    // Added straight to the list, because adding through a definition allocates a value buffer and
    // this attribute has to be without one.
    ProfileAttr bare{};
    vyxutil_utlSafeStrcpy(bare.achName, "Bare");
    ASSERT_EQ(vyxdmobj_ProfileAttrListAddAttr(listAt(profile, kVelcorList), &bare), S_OK);
    ASSERT_EQ(vyxdmobj_DocProfileSetAttrValue("Report", "Title", profile), S_OK);
    ASSERT_EQ(vyxdmobj_DocProfileSetAttrValue("42", "Number", profile), S_OK);
}

TEST(ProfilePlaceholders, NamesBetweenPercentSignsAreReplaced)
{
    ProfileRecord profile(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
    buildVelcorProfile(profile.obj);
    // A name between percent signs may be an attribute's name or its display name, in any letter
    // case. "[1,3]" picks characters 1 to 3, counted from one, so "Report" gives "Rep". An empty
    // value removes the placeholder, whereas an unknown name or a missing buffer leaves it as
    // written and the scan goes on to later ones. A percent sign without a partner is plain text.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Doc %Title%.pdf", "Doc Report.pdf"},
        {"%title%-%Doc Number%", "Report-42"},
        {"%Title[1,3]%", "Rep"},
        {"%Empty%|%Title%", "|Report"},
        {"%Missing% and %Bare% and %Title%", "%Missing% and %Bare% and Report"},
        {"%Title% costs 5% more", "Report costs 5% more"},
        {"%Title%%Number%", "Report42"},
        {"50% off", "50% off"},
        {"only %Missing% here", "only %Missing% here"},
        {"%Bare%", "%Bare%"},
        {"no placeholders", "no placeholders"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The text is rewritten in place, so the array needs room for the expanded result and not
        // just for the input.
        char text[64];
        std::strcpy(text, c.text);
        EXPECT_EQ(vyxdmobj_DocProfileModifyString(text, sizeof text, profile.obj), S_OK) << c.text;
        EXPECT_STREQ(text, c.expected) << c.text;
    }
    // Done after the table, whose "%Empty%|%Title%" row relies on this value still being empty.
    ASSERT_EQ(vyxdmobj_DocProfileSetAttrValue("a longer value", "Empty", profile.obj), S_OK);
    char small[16] = "%Empty%";
    // The size passed is 10 although the array has 16 bytes. Nine characters and the NUL fit, so
    // "a longer value" stops after its second space.
    ASSERT_EQ(vyxdmobj_DocProfileModifyString(small, 10, profile.obj), S_OK);
    EXPECT_STREQ(small, "a longer ") << "the result is cut to the size";
    char untouched[16] = "%Title%";
    // A null profile counts as success and changes nothing.
    EXPECT_EQ(vyxdmobj_DocProfileModifyString(untouched, sizeof untouched, nullptr), S_OK);
    EXPECT_STREQ(untouched, "%Title%");
}

struct Value {
    const char* name;
    const char* value;
};

// Sets values (apply flags cleared after) on a profile built from names.
void setValues(DmObj* profile, const std::vector<Value>& values)
{
    // The setter takes the value first and the name second, the reverse of the members of Value.
    // The name may also be a display name.
    for (const auto& v : values)
        ASSERT_EQ(vyxdmobj_DocProfileSetAttrValue(v.value, v.name, profile), S_OK) << v.name;
    // With the flags cleared here, a flag found set after a merge must have been set by the merge.
    vyxdmobj_DocProfileSetApplyFlag(profile, 0, 0);
}

TEST(ProfileMerging, EachModeCopiesWhatItShould)
{
    // Mode 0 copies nothing. Mode 1 copies every value that is not reserved, empty ones included,
    // so Number goes from "7" to "". Mode 2 only fills destination values that are empty, so "Old"
    // stays. Mode 3 overwrites, but not with an empty source value, so Number keeps "7".
    const struct {
        LONG mode;
        const char* title;       // expected destination values afterwards
        const char* empty;
        bool titleApplied;
    } cases[] = {
        {0, "Old", "", false},
        {1, "New", "Filled", true},
        {2, "Old", "Filled", false},
        {3, "New", "Filled", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ProfileRecord source(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
        // Another library type than the source, so the modes are also checked across two record
        // layouts.
        ProfileRecord destination(vyxDmObjTypeDocProfile, vyxLibTypeHoldfastMgr);
        for (DmObj* p : {source.obj, destination.obj}) {
            ASSERT_EQ(addDefinition(p, {"Title", "Title"}), S_OK);
            ASSERT_EQ(addDefinition(p, {"Number", "Doc Number"}), S_OK);
            ASSERT_EQ(addDefinition(p, {"Empty", "Empty"}), S_OK);
            ASSERT_EQ(addDefinition(p, {"eKastel", "Kastel"}), S_OK);
        }
        // The blanks around "New" must be gone in the destination, and the empty Number separates
        // mode 1 from mode 3.
        setValues(source.obj, {{"Title", "  New  "}, {"Number", ""}, {"Empty", "Filled"}, {"eKastel", "secret"}});
        setValues(destination.obj, {{"Title", "Old"}, {"Number", "7"}});
        ASSERT_EQ(vyxdmobj_DocProfileUpdateFromProfile(destination.obj, source.obj, c.mode), S_OK);
        EXPECT_EQ(profileValueOf(destination.obj, "Title"), c.title);
        EXPECT_EQ(profileValueOf(destination.obj, "Number"), c.mode == 1 ? "" : "7") << "an empty source value";
        EXPECT_EQ(profileValueOf(destination.obj, "Empty"), c.empty);
        EXPECT_EQ(profileValueOf(destination.obj, "eKastel"), "") << "reserved names are never copied";
        // The apply flag follows the copy: it is set where Title was overwritten and stays clear
        // in modes 0 and 2.
        EXPECT_EQ(applied(destination.obj, "Title"), c.titleApplied);
    }
    EXPECT_EQ(vyxdmobj_DocProfileUpdateFromProfile(nullptr, nullptr, 1), E_FAIL);
}

TEST(ProfileMerging, AcrossLibraryTypes)
{
    // The names G0 to G2 differ from the display names, so a merge with the other library types
    // can match these attributes only by display name.
    auto brixom = [](DmObj* p) {
        ASSERT_EQ(addDefinition(p, {"G0", "First", 20, group(0)}), S_OK);
        ASSERT_EQ(addDefinition(p, {"G1", "Second", 20, group(1)}), S_OK);
        ASSERT_EQ(addDefinition(p, {"G2", "Third", 20, group(2)}), S_OK);
    };
    // The same three attributes for types that keep one list; name and display name are equal
    // here.
    auto single = [](DmObj* p) {
        ASSERT_EQ(addDefinition(p, {"First", "First"}), S_OK);
        ASSERT_EQ(addDefinition(p, {"Second", "Second"}), S_OK);
        ASSERT_EQ(addDefinition(p, {"Third", "Third"}), S_OK);
    };
    const std::vector<Value> values = {{"First", "1"}, {"Second", "2"}, {"Third", "3"}};
    const struct {
        const char* what;
        LONG from, to;
        const char* expected;   // First Second Third of the destination
    } cases[] = {
        {"Brixom into Brixom, group by group", 2, 2, "123"},
        {"Brixom into a document library: every group", 2, 1, "123"},
        {"Brixom into Holdfast: the first group only", 2, 3, "1"},
        {"Holdfast into a document library", 3, 1, "123"},
        {"document library into Brixom: offered to each group", 1, 2, "123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRecord source(vyxDmObjTypeDocProfile, c.from);
        ProfileRecord destination(vyxDmObjTypeDocProfile, c.to);
        (c.from == 2 ? brixom : single)(source.obj);
        (c.to == 2 ? brixom : single)(destination.obj);
        setValues(source.obj, values);
        ASSERT_EQ(vyxdmobj_DocProfileUpdateFromProfile(destination.obj, source.obj, 1), S_OK);
        // An uncopied attribute still has an empty buffer and adds nothing to the string. When
        // just group 0 is copied, "1" + "" + "" gives "1".
        const std::string got = profileValueOf(destination.obj, "First") + profileValueOf(destination.obj, "Second")
            + profileValueOf(destination.obj, "Third");
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(vyxdmobj_DocProfileIsApplyFlagSetForAnyAttr(destination.obj), 1);
    }
}

TEST(ProfileFilling, FromTemplatesAndSearchRows)
{
    ProfileRecord docTemplate(vyxDmObjTypeDocTemplateCfg, vyxLibTypeVelcorDoc);
    // Entries are pairs of equally sized text slots, name then value. Entry i therefore begins 2 *
    // i slots after kDocTemplateValues, which puts the value of entry 5 in slot 11.
    auto entry = [&](int i, const char* name, const char* value) {
        char* at = textAt(docTemplate.obj, kDocTemplateValues + i * 2 * kDocTemplateTextSize);
        std::strcpy(at, name);
        std::strcpy(at + kDocTemplateTextSize, value);
    };
    // The blanks around both name and value must be trimmed, or the name would match nothing.
    // Entries 2 to 4 and 6 to 58 are not filled in, so the walk must not stop at the first gap if
    // it is to reach entry 59.
    entry(0, " Title ", " From template ");
    entry(1, "Number", "");
    entry(5, "Empty", "E");
    // Names the same attribute as entry 1 does, this time by its display name.
    entry(59, "Doc Number", "99");
    for (LONG mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        // A new profile for each mode, since values filled by one mode would change what mode 2
        // still finds empty.
        ProfileRecord profile(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
        buildVelcorProfile(profile.obj);
        ASSERT_EQ(vyxdmobj_DocProfileSetFromDocTemplate(profile.obj, docTemplate.obj, mode), S_OK);
        EXPECT_EQ(profileValueOf(profile.obj, "Title"), mode == 2 ? "Report" : "From template");
        EXPECT_EQ(profileValueOf(profile.obj, "Empty"), "E");
        EXPECT_EQ(profileValueOf(profile.obj, "Number"), mode == 2 ? "42" : "99") << "the last entry wins";
    }

    qantest::ResultSet results;
    // Each row starts with seven fixed cells, item id and version id first, followed by one cell
    // per named column. "Absent" matches no attribute of the profile, and the fill still succeeds.
    qantest::buildResults(results.get(), vyxLibTypeBrixomDS, {"First", "Second", "Absent"},
                          {{"ITEM1", "3", "", "", "", "", "a.doc", "one", "2024-01-31{QAN_TIME}", "x"},
                           {"ITEM2", "", "", "", "", "", "b.doc", "two", "", ""}});
    ProfileRecord profile(vyxDmObjTypeDocProfile, vyxLibTypeBrixomDS);
    ASSERT_EQ(addDefinition(profile.obj, {"G0", "First", 20, group(0)}), S_OK);
    ASSERT_EQ(addDefinition(profile.obj, {"G2", "Second", 20, group(2)}), S_OK);
    setValues(profile.obj, {{"First", "stale"}});
    ASSERT_EQ(vyxdmobj_DocProfileFillFromSearchResultDoc(profile.obj, results.get(), 0), S_OK);
    // Views the same record through the Brixom layout to reach the id fields, which are not
    // attributes.
    const auto* view = reinterpret_cast<const DocProfileBrixom*>(profile.obj);
    EXPECT_STREQ(view->achItemId, "ITEM1");
    EXPECT_STREQ(view->achVersionId, "3");
    EXPECT_EQ(profileValueOf(profile.obj, "First"), "one");
    EXPECT_EQ(profileValueOf(profile.obj, "Second"), "2024-01-31") << "the text before the time marker";
    // Values that come from a search row are not marked for applying, in contrast to those copied
    // by a merge.
    EXPECT_EQ(vyxdmobj_DocProfileIsApplyFlagSetForAnyAttr(profile.obj), 0);
    ASSERT_EQ(vyxdmobj_DocProfileFillFromSearchResultDoc(profile.obj, results.get(), 1), S_OK);
    EXPECT_EQ(profileValueOf(profile.obj, "First"), "two");
    EXPECT_EQ(profileValueOf(profile.obj, "Second"), "") << "values are cleared first";
    // There are two rows, so index 2 is the first one past the end.
    EXPECT_EQ(vyxdmobj_DocProfileFillFromSearchResultDoc(profile.obj, results.get(), 2), E_FAIL);

    ProfileRecord other(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
    buildVelcorProfile(other.obj);
    EXPECT_EQ(vyxdmobj_DocProfileFillFromSearchResultDoc(other.obj, results.get(), 0), E_FAIL)
        << "a row of another library type";
    // The library type is checked before the values are cleared, so a refused row leaves the
    // profile as it was.
    EXPECT_EQ(profileValueOf(other.obj, "Title"), "Report");
}

// An empty name names no attribute: each read, write and merge by one leaves
// the attribute without a display name (group 1 here, behind one in group 0
// that has one) as it was, and a search row's column without a name fills
// nothing.
TEST(ProfileLookups, AnEmptyNameFindsNoAttribute)
{
    // The unnamed column holds "stray". Were an empty column name to match an empty display name,
    // that text would end up in Code.
    qantest::ResultSet results;
    qantest::buildResults(results.get(), vyxLibTypeBrixomDS, {"", "First"},
                          {{"ITEM1", "3", "", "", "", "", "a.doc", "stray", "one"}});
    const struct {
        const char* what;
        // std::function is needed because the search row's lambda captures the results by
        // reference, while the others capture nothing.
        std::function<HRESULT(DmObj*)> act;
        HRESULT result;
        const char* code;   // the unnamed attribute's value afterwards
    } cases[] = {
        {"pointer",
         [](DmObj* p) {
             // Starts as a pointer that is not null, so finding null afterwards proves that the
             // failing call wrote it.
             ProfileAttr* attr = reinterpret_cast<ProfileAttr*>(0x1);
             const HRESULT hr = vyxdmobj_DocProfileGetAttrPtr(&attr, "", p);
             EXPECT_EQ(attr, nullptr);
             return hr;
         },
         E_FAIL, "7"},
        {"value read",
         [](DmObj* p) {
             char value[8] = "stale";
             const HRESULT hr = vyxdmobj_ProfileAttrListGetAttrValue(value, sizeof value, "", listAt(p, kGroup1));
             EXPECT_STREQ(value, "");
             return hr;
         },
         E_FAIL, "7"},
        {"list write",
         [](DmObj* p) { return vyxdmobj_ProfileAttrListSetAttrValue("x", "", listAt(p, kGroup1), 1, 1); }, E_FAIL,
         "7"},
        {"profile write", [](DmObj* p) { return vyxdmobj_DocProfileSetAttrValue("x", "", p); }, E_FAIL, "7"},
        {"apply flag",
         [](DmObj* p) {
             // The call's outcome is not examined here, so the lambda supplies S_OK itself; the
             // effect is checked by the applied() test after the row has run.
             vyxdmobj_DocProfileSetAttrApplyFlag(p, 1, "");
             return S_OK;
         },
         S_OK, "7"},
        {"merge of an attribute without a display name",
         [](DmObj* p) {
             ProfileRecord source(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
             // The source attribute has no display name either. If two empty names counted as a
             // match, "x" would overwrite the "7" in Code.
             EXPECT_EQ(addDefinition(source.obj, {"Other", "", 20}), S_OK);
             EXPECT_EQ(vyxdmobj_DocProfileSetAttrValue("x", "Other", source.obj), S_OK);
             return vyxdmobj_DocProfileUpdateFromProfile(p, source.obj, 1);
         },
         S_OK, "7"},
        {"search row", [&](DmObj* p) { return vyxdmobj_DocProfileFillFromSearchResultDoc(p, results.get(), 0); },
         S_OK, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRecord profile(vyxDmObjTypeDocProfile, vyxLibTypeBrixomDS);
        ASSERT_EQ(addDefinition(profile.obj, {"G0", "First", 20, group(0)}), S_OK);
        ASSERT_EQ(addDefinition(profile.obj, {"Code", "", 20, group(1)}), S_OK);
        setValues(profile.obj, {{"Code", "7"}});
        EXPECT_EQ(c.act(profile.obj), c.result);
        // Code stays "7" except after the search row, which clears all values before filling and
        // so leaves "".
        EXPECT_EQ(profileValueOf(profile.obj, "Code"), c.code);
        EXPECT_FALSE(applied(profile.obj, "Code"));
    }
}

TEST(ProfileSerialisation, ProfilesAndProfileListsRoundTrip)
{
    const auto liveBefore = plat::slots::liveCount();
    {
        ProfileRecord velcor(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
        buildVelcorProfile(velcor.obj);
        std::strcpy(reinterpret_cast<DocProfileVelcor*>(velcor.obj)->achDocId, "A1");
        ProfileRecord brixom(vyxDmObjTypeDocProfile, vyxLibTypeBrixomDS);
        ASSERT_EQ(addDefinition(brixom.obj, {"G1", "Second", 20, group(1)}), S_OK);
        setValues(brixom.obj, {{"Second", "two"}});

        // Reused further down for the profile list.
        plat::Variant form;
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, velcor.obj), S_OK);
        ProfileRecord back(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(back.obj, &form), S_OK);
        EXPECT_EQ(vyxdmobj_DocProfileCompare(back.obj, velcor.obj), 0);
        EXPECT_EQ(profileValueOf(back.obj, "Doc Number"), "42");
        ProfileAttr* bare = nullptr;
        ASSERT_EQ(vyxdmobj_DocProfileGetAttrPtr(&bare, "Bare", back.obj), S_OK);
        EXPECT_TRUE(bare->pchValue.empty()) << "no value buffer stays none";
        ASSERT_EQ(vyxdmobj_DocProfileSetAttrValue("changed", "Title", back.obj), S_OK);
        EXPECT_EQ(vyxdmobj_DocProfileCompare(back.obj, velcor.obj), 1);
        EXPECT_EQ(vyxdmobj_DocProfileCompare(back.obj, brixom.obj), 1) << "another library type";

        // A profile moved into a list belongs to the list.
        utlVyxList list{};
        ASSERT_EQ(vyxdmobj_DocProfileListAddDocProfile(&list, velcor.obj), S_OK);
        ASSERT_EQ(vyxdmobj_DocProfileListAddDocProfile(&list, brixom.obj), S_OK);
        // Moving a profile into the list resets the source's kind. The ProfileRecord destructors
        // still run on both sources after the list has been freed, and without this reset the
        // attribute lists would be freed a second time.
        EXPECT_EQ(velcor.obj->hdr.objType, vyxDmObjTypeNone);
        vyxdmobj_ObjectFree(velcor.obj);   // does nothing: the entry keeps the lists
        ASSERT_EQ(vyxdmobj_DocProfileListExtend(&list, 1), S_OK);   // a zeroed entry travels too

        ASSERT_EQ(vyxdmobj_DocProfileListWriteToVariant(&form, &list), S_OK);
        utlVyxList read{};
        ASSERT_EQ(vyxdmobj_DocProfileListCreateFromVariant(&read, &form), S_OK);
        ASSERT_EQ(read.dwNumInList, 3u);
        // Entries lie in the list by value, one DocProfile apart, so that size is the stride even
        // though they are read through the common header type.
        const auto* first = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&read, 0, sizeof(DocProfile)));
        const auto* second = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&read, 1, sizeof(DocProfile)));
        EXPECT_STREQ(reinterpret_cast<const DocProfileVelcor*>(first)->achDocId, "A1");
        EXPECT_EQ(profileValueOf(first, "Title"), "Report");
        EXPECT_EQ(profileValueOf(second, "Second"), "two");
        EXPECT_EQ(vyxdmobj_DocProfileCompare(first, static_cast<const DmObj*>(vyxutil_utlVyxListItem(
                                                        &list, 0, sizeof(DocProfile)))),
                  0);

        // An entry of another kind would be freed by that kind's rules.
        std::vector<BYTE> stream;
        // Copies the serialised bytes out of the variant, so that they can be altered and wrapped
        // in a new one.
        vyxdmobj_ReadVariantForm(&form, [&](DmObjStreamIn& in) {
            stream.assign(in.at, in.end);
            return S_OK;
        });
        const LONG preferences = vyxDmObjTypeClientPrefsCfg;
        // Byte 8 of the stream is where the first entry's kind is stored.
        std::memcpy(stream.data() + 8, &preferences, sizeof preferences);
        plat::Variant damaged = plat::byteArrayVariant(stream);
        utlVyxList refused{};
        EXPECT_EQ(vyxdmobj_DocProfileListCreateFromVariant(&refused, &damaged), E_FAIL);
        // Freed after the failure as well, so that entries read before the error do not linger and
        // the list can be used for the next attempt.
        vyxdmobj_DocProfileListFree(&refused);
        const LONG profileKind = vyxDmObjTypeDocProfile;
        // Puts the proper kind back, so that the missing last byte is the only reason left for the
        // second read to fail.
        std::memcpy(stream.data() + 8, &profileKind, sizeof profileKind);
        stream.pop_back();
        plat::Variant truncated = plat::byteArrayVariant(stream);
        EXPECT_EQ(vyxdmobj_DocProfileListCreateFromVariant(&refused, &truncated), E_FAIL);
        vyxdmobj_DocProfileListFree(&refused);

        vyxdmobj_DocProfileListFree(&read);
        vyxdmobj_DocProfileListFree(&list);
    }
    // Compared after the block has closed, when the records, the variants and the lists, including
    // those of the two failed reads, must have given back their slots.
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

} // namespace
