#include "core/objects/variants/objvariant.h"
#include "core/objects/records/records.h"
#include "core/util/vyxutil.h"
#include "core/util/zipvariant.h"
#include "platform/bytearray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

utlVyxList* objListAt(DmObj* obj, std::size_t offset)
{
    return reinterpret_cast<utlVyxList*>(reinterpret_cast<BYTE*>(obj) + offset);
}

// The bytes of a variant form after expansion.
Bytes expandedForm(const VARIANT* v)
{
    plat::Variant out;
    EXPECT_EQ(vyxutil_zipExpandVariantSafearray(&out, v), S_OK);
    auto span = plat::bytesOf(&out);
    return Bytes(span.begin(), span.end());
}

struct ObjRecord {
    explicit ObjRecord(LONG kind, LONG libType = vyxLibTypeHoldfastMgr)
    {
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, libType, kind, nullptr), S_OK);
    }
    ~ObjRecord() { vyxdmobj_ObjectAllocFree(&obj); }
    ObjRecord(const ObjRecord&) = delete;
    ObjRecord& operator=(const ObjRecord&) = delete;
    DmObj* obj = nullptr;
};

void fillList(utlVyxList* list, DWORD count, DWORD entrySize, BYTE seed)
{
    ASSERT_EQ(vyxutil_utlVyxListExtend(list, count, entrySize), S_OK);
    auto* bytes = static_cast<BYTE*>(list->pArray.get());
    for (std::size_t i = 0; i < std::size_t{count} * entrySize; ++i)
        bytes[i] = static_cast<BYTE>(seed + i * 7);
}

bool sameEntries(const utlVyxList* a, const utlVyxList* b, DWORD entrySize)
{
    if (a->dwNumInList != b->dwNumInList)
        return false;
    if (a->dwNumInList == 0)
        return true;
    return std::memcmp(a->pArray.get(), b->pArray.get(), std::size_t{a->dwNumInList} * entrySize) == 0 &&
           a->pArray.get() != b->pArray.get();
}

TEST(ObjectVariant, KindsWithFlatListsRoundTrip)
{
    struct ListAt {
        std::size_t offset;
        DWORD entrySize;
    };
    struct Case {
        LONG kind;
        std::vector<ListAt> lists;
    } cases[] = {
        {vyxDmObjTypePluginCfg, {{768, 920}}},
        {vyxDmObjTypeCvlLinkCfg, {{1600, 584}}},
        {vyxDmObjTypeViewCfg, {{3816, 396}}},
        {vyxDmObjTypeClientPrefsCfg, {{1356, 640}, {1364, 640}, {1372, 640}, {1448, 752}}},
        {vyxDmObjTypeWFMapCfg, {{1608, 88}, {1616, 2592}}},
        {vyxDmObjTypeHFItemTypeCfg, {{1100, 1616}}},
        {vyxDmObjTypeDTDCfg, {{764, 72}}},
        {vyxDmObjTypePublishCfg, {{1908, 932}, {1916, 932}, {1924, 8676}, {1932, 1148}}},
        {vyxDmObjTypeXMLMapCfg, {{768, 340}}},
    };
    const auto liveBefore = plat::slots::liveCount();
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        ObjRecord source(c.kind);
        vyxutil_utlSafeStrcpy(source.obj->hdr.achName, "distinctive name");
        BYTE seed = 1;
        for (const auto& l : c.lists)
            fillList(objListAt(source.obj, l.offset), 3 + seed % 2, l.entrySize, seed), seed += 40;
        if (c.kind == vyxDmObjTypeHFItemTypeCfg)   // its entries are property definition records
            for (DWORD i = 0; i < objListAt(source.obj, 1100)->dwNumInList; ++i)
                static_cast<DmObj*>(vyxutil_utlVyxListItem(objListAt(source.obj, 1100), i, 1616))->hdr.objType =
                    vyxDmObjTypeDocPropDef;

        plat::Variant form;
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, source.obj), S_OK);
        ObjRecord copy(vyxDmObjTypeNone);   // room for any kind, all zero: the form says which
        ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(copy.obj, &form), S_OK);
        EXPECT_EQ(copy.obj->hdr.objType, c.kind);
        EXPECT_STREQ(copy.obj->hdr.achName, "distinctive name");
        for (const auto& l : c.lists)
            EXPECT_TRUE(sameEntries(objListAt(source.obj, l.offset), objListAt(copy.obj, l.offset), l.entrySize))
                << "list at " << l.offset;

        // A form cut anywhere is refused and what was read is freed cleanly.
        const Bytes whole = expandedForm(&form);
        for (std::size_t cut : {std::size_t{4}, std::size_t{499}, whole.size() - 1, whole.size() / 2}) {
            plat::Variant cutForm = plat::byteArrayVariant({whole.data(), cut});
            ObjRecord partial(vyxDmObjTypeNone);
            EXPECT_NE(vyxdmobj_ObjectCreateFromVariant(partial.obj, &cutForm), S_OK) << "cut at " << cut;
            partial.obj->hdr.objType = c.kind;   // free whatever was read
        }
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

// A record embedded in another travels with its own kind word, which the
// reader must hold to the kind its place requires: freeing the outer record
// frees each embedded one by that word.
TEST(ObjectVariant, EmbeddedRecordsOfAnotherKindAreRefused)
{
    // A list of the caller's that a forged handle word names.
    utlVyxList callers{};
    ASSERT_EQ(vyxutil_utlVyxListCreate(&callers, 3, 920), S_OK);
    const auto liveBefore = plat::slots::liveCount();

    struct Case {
        const char* what;
        LONG outerKind;
        std::size_t embeddedAt;   // offset of the embedded record in the form
        LONG claimedKind;
    } cases[] = {
        {"item type entry claiming a state configuration", vyxDmObjTypeHFItemTypeCfg, 1992, vyxDmObjTypeStateCfg},
        {"item type entry claiming a plug-in with a list", vyxDmObjTypeHFItemTypeCfg, 1992, vyxDmObjTypePluginCfg},
        {"compound child claiming a state configuration", vyxDmObjTypeCpDocLink, 5908, vyxDmObjTypeStateCfg},
        {"compound child claiming a plug-in with a list", vyxDmObjTypeCpDocLink, 5908, vyxDmObjTypePluginCfg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjRecord source(c.outerKind);
        const bool tree = c.outerKind == vyxDmObjTypeCpDocLink;
        const std::size_t listOffset = tree ? 5900 : 1100;
        const DWORD entrySize = tree ? 5908 : 1616;
        ASSERT_EQ(vyxutil_utlVyxListCreate(objListAt(source.obj, listOffset), 2, entrySize), S_OK);
        for (DWORD i = 0; i < 2; ++i)
            ASSERT_EQ(vyxdmobj_ObjectInitialize(
                          static_cast<DmObj*>(vyxutil_utlVyxListItem(objListAt(source.obj, listOffset), i, entrySize)),
                          vyxLibTypeHoldfastMgr, tree ? vyxDmObjTypeCpDocLink : vyxDmObjTypeDocPropDef, nullptr),
                      S_OK);
        plat::Variant form;
        ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, source.obj), S_OK);

        Bytes bytes = expandedForm(&form);
        std::memcpy(bytes.data() + c.embeddedAt, &c.claimedKind, 4);
        const DWORD count = callers.dwNumInList;
        const std::uint32_t handle = callers.pArray.id();
        std::memcpy(bytes.data() + c.embeddedAt + 768, &count, 4);   // the plug-in's file list head
        std::memcpy(bytes.data() + c.embeddedAt + 772, &handle, 4);
        plat::Variant forged = plat::byteArrayVariant(bytes);

        ObjRecord target(vyxDmObjTypeNone);
        EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(target.obj, &forged), E_FAIL);
        target.obj->hdr.objType = c.outerKind;   // free whatever was read
        vyxdmobj_ObjectFree(target.obj);
        EXPECT_NE(callers.pArray.get(), nullptr) << "the caller's list was freed";
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
    vyxutil_utlVyxListFree(&callers, nullptr, 920);
}

TEST(ObjectVariant, OverstatedCountsAreRefusedBeforeAllocating)
{
    ObjRecord source(vyxDmObjTypeViewCfg);
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, source.obj), S_OK);
    Bytes bytes = expandedForm(&form);
    const DWORD huge = 0x7FFFFFF0;
    std::memcpy(bytes.data() + 3816, &huge, 4);
    plat::Variant forged = plat::byteArrayVariant(bytes);
    ObjRecord target(vyxDmObjTypeViewCfg);
    EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(target.obj, &forged), E_FAIL);
    EXPECT_TRUE(objListAt(target.obj, 3816)->pArray.empty());
}

// An object list's room grows with the entries that really come, and all it
// makes is paid from the thread's budget: a count that zeros bear out, but
// not its entries, makes room for no more than those entries; a list read
// whole holds room for its count and no more, and costs its budget just that
// room once read (while it grows, the room it moves out of as well); a
// budget short of it refuses the list, knowing it ran short.
TEST(ObjectVariant, AnObjectListMakesRoomAsItsEntriesArriveAndPaysItsBudget)
{
    const auto listOf = [](DWORD n) {
        utlVyxList list{};
        vyxdmobj_ObjectListCreate(&list, 0);
        for (DWORD i = 0; i < n; ++i) {
            ObjRecord view(vyxDmObjTypeViewCfg);
            vyxdmobj_ObjectListAddObject(&list, view.obj);
        }
        plat::Variant v;
        EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&v, &list), S_OK);
        vyxdmobj_ObjectListFree(&list);
        return expandedForm(&v);
    };
    constexpr std::size_t kRoom = kDmObjLargestSize;
    Bytes overstated = listOf(3);
    const DWORD stated = 1000;
    std::memcpy(overstated.data(), &stated, sizeof stated);
    overstated.resize(std::size_t{stated} * sizeof(DmObjHeader) + 8, 0);
    const struct Case {
        const char* what;
        Bytes form;
        std::size_t budget;
        HRESULT read;
        bool ranShort;
        std::size_t room;   // of the list read
    } cases[] = {
        {"a count only zeros bear out", overstated, 10 * kRoom, E_FAIL, false, 0},
        {"twenty entries", listOf(20), 40 * kRoom, S_OK, false, 20 * kRoom},
        {"twenty entries, a budget short", listOf(20), 19 * kRoom, E_OUTOFMEMORY, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::Variant form = plat::byteArrayVariant(c.form);
        utlVyxList list{};
        UtlMemBudget budget(c.budget);
        EXPECT_EQ(vyxdmobj_ObjectListCreateFromVariant(&list, &form), c.read);
        EXPECT_EQ(budget.ranShort(), c.ranShort);
        if (SUCCEEDED(c.read)) {
            EXPECT_EQ(vyxutil_utlMemSize(list.pArray.get()), c.room);
            EXPECT_GE(budget.left(), c.budget - c.room - 4096);
        }
        vyxdmobj_ObjectListFree(&list);
    }
}

// Sets the values of a controlled-vocabulary list (null for an absent value).
void setValues(DmObj* cvl, std::vector<const char*> values)
{
    utlVyxList* list = objListAt(cvl, 504);
    ASSERT_EQ(vyxutil_utlVyxListCreate(list, static_cast<DWORD>(values.size()), sizeof(plat::Slot<char>)), S_OK);
    auto* slots = static_cast<plat::Slot<char>*>(list->pArray.get());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        char* copy = nullptr;
        ASSERT_EQ(vyxutil_utlStrdup(&copy, values[i]), S_OK);
        slots[i] = plat::Slot<char>::adopt(copy);
    }
}

const char* valueAt(DmObj* cvl, DWORD i)
{
    return static_cast<plat::Slot<char>*>(objListAt(cvl, 504)->pArray.get())[i].get();
}

TEST(ObjectVariant, VocabularyValuesTravelAsOneBlock)
{
    ObjRecord source(vyxDmObjTypeCvlListCfg);
    setValues(source.obj, {"A", "", "BC"});
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, source.obj), S_OK);
    const Bytes bytes = expandedForm(&form);
    ASSERT_EQ(bytes.size(), 1448u + 4 + 7);
    DWORD length;
    std::memcpy(&length, bytes.data() + 1448, 4);
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(std::memcmp(bytes.data() + 1452, "A\x04\x04" "BC\x04\0", 7), 0);

    ObjRecord copy(vyxDmObjTypeCvlListCfg);
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(copy.obj, &form), S_OK);
    ASSERT_EQ(objListAt(copy.obj, 504)->dwNumInList, 3u);
    EXPECT_STREQ(valueAt(copy.obj, 0), "A");
    EXPECT_EQ(valueAt(copy.obj, 1), nullptr) << "an empty value reads back absent";
    EXPECT_STREQ(valueAt(copy.obj, 2), "BC") << "values after an empty one are kept";
}

TEST(ObjectVariant, VocabularyWithoutValuesKeepsItsCountAndTheNextObjectInAList)
{
    ObjRecord cvl(vyxDmObjTypeCvlListCfg);
    objListAt(cvl.obj, 504)->dwNumInList = 2;   // a count without a value array
    ObjRecord empty(vyxDmObjTypeCvlListCfg);
    ObjRecord user(vyxDmObjTypeUserCfg);
    vyxutil_utlSafeStrcpy(user.obj->hdr.achName, "after");

    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, cvl.obj), S_OK);
    EXPECT_EQ(expandedForm(&form).size(), 1452u);
    ObjRecord copy(vyxDmObjTypeCvlListCfg);
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(copy.obj, &form), S_OK);
    EXPECT_EQ(objListAt(copy.obj, 504)->dwNumInList, 2u);
    EXPECT_TRUE(objListAt(copy.obj, 504)->pArray.empty());
    objListAt(copy.obj, 504)->dwNumInList = 0;

    // In a list, an empty vocabulary must not shift the object after it.
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_ObjectListAddObject(&list, empty.obj), S_OK);
    ASSERT_EQ(vyxdmobj_ObjectListAddObject(&list, user.obj), S_OK);
    plat::Variant listForm;
    ASSERT_EQ(vyxdmobj_ObjectListWriteToVariant(&listForm, &list), S_OK);
    utlVyxList back{};
    ASSERT_EQ(vyxdmobj_ObjectListCreateFromVariant(&back, &listForm), S_OK);
    ASSERT_EQ(back.dwNumInList, 2u);
    auto* second = static_cast<DmObj*>(vyxutil_utlVyxListItem(&back, 1, kDmObjLargestSize));
    EXPECT_EQ(second->hdr.objType, vyxDmObjTypeUserCfg);
    EXPECT_STREQ(second->hdr.achName, "after");
    vyxdmobj_ObjectListFree(&list);
    vyxdmobj_ObjectListFree(&back);
}

void addAttr(utlVyxList* list, const char* name, const char* value, LONG valueSize)
{
    ProfileAttr attr{};
    vyxutil_utlSafeStrcpy(attr.achName, name);
    attr.lValueSize = valueSize;
    if (value) {
        ASSERT_EQ(vyxutil_utlMemAlloc(&attr.pchValue, static_cast<DWORD>(valueSize) + 1, 1, 1), S_OK);
        vyxutil_utlSafeStrcpy(attr.pchValue.get(), static_cast<std::size_t>(valueSize) + 1, value);
    }
    ASSERT_EQ(vyxutil_utlVyxListAdd(list, &attr, sizeof attr), S_OK);
}

const ProfileAttr* objAttrAt(const utlVyxList* list, DWORD i)
{
    return static_cast<const ProfileAttr*>(vyxutil_utlVyxListItem(list, i, sizeof(ProfileAttr)));
}

TEST(ObjectVariant, CopyOfAUserOwnsItsOwnValues)
{
    const auto liveBefore = plat::slots::liveCount();
    UserCfg* source = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(reinterpret_cast<DmObj**>(&source), 1, vyxDmObjTypeUserCfg, nullptr), S_OK);
    addAttr(&source->attributes, "Title", "Drawing 12", 40);
    addAttr(&source->attributes, "Owner", nullptr, 20);
    addAttr(&source->attributes, "Status", "Released", 10);

    UserCfg copy;
    vyxdmobj_ObjectCopy(asDmObj(&copy), asDmObj(source));
    DmObj* sourceObj = asDmObj(source);
    vyxdmobj_ObjectAllocFree(&sourceObj);

    ASSERT_EQ(copy.attributes.dwNumInList, 3u);
    EXPECT_STREQ(objAttrAt(&copy.attributes, 0)->pchValue.get(), "Drawing 12");
    EXPECT_EQ(objAttrAt(&copy.attributes, 0)->lValueSize, 40);
    EXPECT_EQ(vyxutil_utlMemSize(objAttrAt(&copy.attributes, 0)->pchValue.get()), 41u);
    EXPECT_TRUE(objAttrAt(&copy.attributes, 1)->pchValue.empty()) << "no value buffer stays none";
    EXPECT_STREQ(objAttrAt(&copy.attributes, 2)->pchValue.get(), "Released");
    vyxdmobj_ObjectFree(asDmObj(&copy));
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

TEST(ObjectVariant, ProfilesCarryTheListsOfTheirLibraryType)
{
    ObjRecord profile(vyxDmObjTypeDocProfile, vyxLibTypeBrixomDS);
    addAttr(objListAt(profile.obj, 536), "A", "1", 5);
    addAttr(objListAt(profile.obj, 552), "C", "3", 5);
    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, profile.obj), S_OK);
    ObjRecord copy(vyxDmObjTypeDocProfile, vyxLibTypeBrixomDS);
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(copy.obj, &form), S_OK);
    EXPECT_STREQ(objAttrAt(objListAt(copy.obj, 536), 0)->pchValue.get(), "1");
    EXPECT_EQ(objListAt(copy.obj, 544)->dwNumInList, 0u);
    EXPECT_STREQ(objAttrAt(objListAt(copy.obj, 552), 0)->pchValue.get(), "3");
}

TEST(ObjectVariant, CompoundTreesTravelDepthFirst)
{
    ObjRecord root(vyxDmObjTypeCpDocLink);
    utlVyxList* children = objListAt(root.obj, 5900);
    ASSERT_EQ(vyxutil_utlVyxListCreate(children, 2, 5908), S_OK);
    for (DWORD i = 0; i < 2; ++i) {
        auto* child = static_cast<DmObj*>(vyxutil_utlVyxListItem(children, i, 5908));
        ASSERT_EQ(vyxdmobj_ObjectInitialize(child, 3, vyxDmObjTypeCpDocLink, nullptr), S_OK);
        vyxutil_utlSafeSNPrintf(child->hdr.achName, 65, "child %u", i);
    }
    auto* first = static_cast<DmObj*>(vyxutil_utlVyxListItem(children, 0, 5908));
    ASSERT_EQ(vyxutil_utlVyxListCreate(objListAt(first, 5900), 1, 5908), S_OK);
    auto* grandchild = static_cast<DmObj*>(vyxutil_utlVyxListItem(objListAt(first, 5900), 0, 5908));
    ASSERT_EQ(vyxdmobj_ObjectInitialize(grandchild, 3, vyxDmObjTypeCpDocLink, nullptr), S_OK);
    vyxutil_utlSafeStrcpy(grandchild->hdr.achName, "grandchild");

    plat::Variant form;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&form, root.obj), S_OK);
    const Bytes bytes = expandedForm(&form);
    ASSERT_EQ(bytes.size(), 4u * 5908);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 5908 + 12), "child 0");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 2 * 5908 + 12), "grandchild");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 3 * 5908 + 12), "child 1");

    ObjRecord copy(vyxDmObjTypeCpDocLink);
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(copy.obj, &form), S_OK);
    auto* copiedFirst = static_cast<DmObj*>(vyxutil_utlVyxListItem(objListAt(copy.obj, 5900), 0, 5908));
    ASSERT_NE(copiedFirst, nullptr);
    auto* copiedGrandchild = static_cast<DmObj*>(vyxutil_utlVyxListItem(objListAt(copiedFirst, 5900), 0, 5908));
    ASSERT_NE(copiedGrandchild, nullptr);
    EXPECT_STREQ(copiedGrandchild->hdr.achName, "grandchild");
}

TEST(ObjectVariant, MixedListStopsAtAnElementWithoutKind)
{
    ObjRecord view(vyxDmObjTypeViewCfg);
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_ObjectListAddObject(&list, view.obj), S_OK);
    ASSERT_EQ(vyxdmobj_ObjectListExtend(&list, 1), S_OK);   // second element: kind 0
    plat::Variant form;
    EXPECT_EQ(vyxdmobj_ObjectListWriteToVariant(&form, &list), E_FAIL);
    const Bytes bytes = expandedForm(&form);
    ASSERT_EQ(bytes.size(), 8u + 3824);
    DWORD count;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 2u);
    vyxdmobj_ObjectListFree(&list);
}

// The uncompressed form holds exactly the bytes the compressed one expands
// to, compresses to the very same variant, and reads back as the same record.
TEST(ObjectVariant, ThePlainFormIsTheCompressedFormsBytes)
{
    ObjRecord root(vyxDmObjTypeCpDocLink);
    vyxutil_utlSafeStrcpy(root.obj->hdr.achName, "root");
    utlVyxList* children = objListAt(root.obj, 5900);
    ASSERT_EQ(vyxutil_utlVyxListCreate(children, 1, 5908), S_OK);
    auto* child = static_cast<DmObj*>(vyxutil_utlVyxListItem(children, 0, 5908));
    ASSERT_EQ(vyxdmobj_ObjectInitialize(child, 3, vyxDmObjTypeCpDocLink, nullptr), S_OK);
    vyxutil_utlSafeStrcpy(child->hdr.achName, "child");

    plat::Variant compressed, plain;
    ASSERT_EQ(vyxdmobj_ObjectWriteToVariant(&compressed, root.obj), S_OK);
    ASSERT_EQ(vyxdmobj_ObjectWriteToPlainVariant(&plain, root.obj), S_OK);
    const auto plainSpan = plat::bytesOf(static_cast<const VARIANT*>(&plain));
    const Bytes plainBytes(plainSpan.begin(), plainSpan.end());
    EXPECT_EQ(plainBytes, expandedForm(&compressed));
    plat::Variant packed = plat::byteArrayVariant(plainBytes);
    ASSERT_EQ(vyxutil_zipCompressVariantSafearray(&packed), S_OK);
    const auto a = plat::bytesOf(static_cast<const VARIANT*>(&packed));
    const auto b = plat::bytesOf(static_cast<const VARIANT*>(&compressed));
    EXPECT_EQ(Bytes(a.begin(), a.end()), Bytes(b.begin(), b.end()));

    ObjRecord copy(vyxDmObjTypeCpDocLink);
    ASSERT_EQ(vyxdmobj_ObjectCreateFromVariant(copy.obj, &plain), S_OK);
    EXPECT_STREQ(copy.obj->hdr.achName, "root");
    auto* copiedChild = static_cast<DmObj*>(vyxutil_utlVyxListItem(objListAt(copy.obj, 5900), 0, 5908));
    ASSERT_NE(copiedChild, nullptr);
    EXPECT_STREQ(copiedChild->hdr.achName, "child");
    const auto after = plat::bytesOf(static_cast<const VARIANT*>(&plain));
    EXPECT_EQ(Bytes(after.begin(), after.end()), plainBytes) << "reading leaves the variant as it was";
}

// A form reckoned larger than what its writer puts is zero after the last
// byte put, also where the buffer's memory held other bytes before; and one
// written whole is exactly its bytes.
TEST(ObjectVariant, AFormIsZeroAfterTheLastBytePut)
{
    for (const std::size_t put : {std::size_t{0}, std::size_t{5}, std::size_t{64}}) {
        SCOPED_TRACE(put);
        {
            // Memory of the size just used and given back: the buffer is likely to be made in it.
            std::vector<BYTE> before(64, 0xA5);
            plat::Variant used = plat::byteArrayVariant(before);
        }
        plat::Variant form;
        ASSERT_EQ(vyxdmobj_WriteVariantForm(&form, 64,
                                            [&](DmObjStreamOut& out) {
                                                const Bytes bytes(put, 0x7E);
                                                return out.put(bytes.data(), bytes.size()) ? S_OK : E_FAIL;
                                            }),
                  S_OK);
        Bytes expected(64, 0);
        std::fill(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(put), 0x7E);
        EXPECT_EQ(expandedForm(&form), expected);
    }
}

TEST(ObjectVariant, ReadersRefuseOtherVariantTypes)
{
    ObjRecord record(vyxDmObjTypeRole);
    vyxutil_utlSafeStrcpy(record.obj->hdr.achName, "untouched");
    plat::Variant text = plat::Variant::ofText("not a record");
    EXPECT_EQ(vyxdmobj_ObjectCreateFromVariant(record.obj, &text), E_INVALIDARG);
    EXPECT_STREQ(record.obj->hdr.achName, "untouched");
    utlVyxList list{};
    EXPECT_EQ(vyxdmobj_ObjectListCreateFromVariant(&list, &text), E_INVALIDARG);
    char* out = nullptr;
    EXPECT_EQ(vyxdmobj_StringCreateFromVariant(&out, &text), E_INVALIDARG);
}

TEST(ObjectVariant, StringsRoundTripWithTheirTerminator)
{
    for (const char* text : {"", "a library name", "text with \xC3\xA9 accents"}) {
        plat::Variant form;
        ASSERT_EQ(vyxdmobj_StringWriteToVariant(&form, text), S_OK);
        EXPECT_EQ(expandedForm(&form).size(), std::strlen(text) + 1);
        char* back = nullptr;
        ASSERT_EQ(vyxdmobj_StringCreateFromVariant(&back, &form), S_OK);
        EXPECT_STREQ(back, text);
        void* block = back;
        vyxutil_utlMemFree(&block);
    }
    // Bytes without a terminator still read back as a terminated text.
    plat::Variant raw = plat::byteArrayVariant(Bytes{'a', 'b'});
    char* back = nullptr;
    ASSERT_EQ(vyxdmobj_StringCreateFromVariant(&back, &raw), S_OK);
    EXPECT_STREQ(back, "ab");
    void* block = back;
    vyxutil_utlMemFree(&block);
}

} // namespace
