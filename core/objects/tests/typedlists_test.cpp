#include "core/objects/dmobj.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool allZero(const void* p, std::size_t n)
{
    const auto* b = static_cast<const BYTE*>(p);
    return std::all_of(b, b + n, [](BYTE c) { return c == 0; });
}

// The operations of the families that delete entries.
struct DeletingFamily {
    const char* name;
    DWORD entrySize;
    HRESULT (*create)(utlVyxList*, DWORD);
    HRESULT (*addObject)(utlVyxList*, const void*);
    HRESULT (*deleteObject)(utlVyxList*, DWORD);
    HRESULT (*free)(utlVyxList*);
};

template <class Entry, HRESULT (*Add)(utlVyxList*, const Entry*)>
HRESULT addAs(utlVyxList* list, const void* entry)
{
    return Add(list, static_cast<const Entry*>(entry));
}

const DeletingFamily kDeletingFamilies[] = {
    {"security", 136, vyxdmobj_SecurityListCreate, addAs<AccessEntry, vyxdmobj_SecurityListAddObject>,
     vyxdmobj_SecurityListDeleteObject, vyxdmobj_SecurityListFree},
    {"folder action", 2996, vyxdmobj_FolderActionListCreate, vyxdmobj_FolderActionListAddObject,
     vyxdmobj_FolderActionListDeleteObject, vyxdmobj_FolderActionListFree},
    {"plug-in file", 920, vyxdmobj_PluginFileListCreate, vyxdmobj_PluginFileListAddObject,
     vyxdmobj_PluginFileListDeleteObject, vyxdmobj_PluginFileListFree},
    {"partial object", 752, vyxdmobj_PartialObjectListCreate,
     addAs<PartialObject, vyxdmobj_PartialObjectListAddObject>, vyxdmobj_PartialObjectListDeleteObject,
     vyxdmobj_PartialObjectListFree},
    {"smart folder", 8380, vyxdmobj_SmartFolderListCreate, vyxdmobj_SmartFolderListAddObject,
     vyxdmobj_SmartFolderListDeleteObject, vyxdmobj_SmartFolderListFree},
    {"xml children", 76, vyxdmobj_XMLChildrenListCreate, vyxdmobj_XMLChildrenListAddObject,
     vyxdmobj_XMLChildrenListDeleteObject, vyxdmobj_XMLChildrenListFree},
};

std::vector<BYTE> markedEntry(DWORD size, BYTE mark)
{
    std::vector<BYTE> entry(size, 0);
    entry[0] = mark;
    entry[size - 1] = mark;
    return entry;
}

TEST(TypedLists, CreateAddAndDeleteFollowTheListRules)
{
    for (const auto& f : kDeletingFamilies) {
        SCOPED_TRACE(f.name);
        const auto liveBefore = plat::slots::liveCount();
        utlVyxList list{7, {}};
        ASSERT_EQ(f.create(&list, 0), S_OK);
        EXPECT_EQ(list.dwNumInList, 0u);
        EXPECT_EQ(list.pArray.get(), nullptr);
        EXPECT_EQ(f.deleteObject(&list, 0), E_FAIL) << "empty list";
        EXPECT_EQ(f.deleteObject(nullptr, 0), E_FAIL);

        // One entry: index 1 is refused, index 0 leaves a zeroed first slot.
        const auto a = markedEntry(f.entrySize, 0xA1);
        ASSERT_EQ(f.addObject(&list, a.data()), S_OK);
        ASSERT_EQ(list.dwNumInList, 1u);
        EXPECT_EQ(std::memcmp(list.pArray.get(), a.data(), f.entrySize), 0);
        EXPECT_EQ(f.deleteObject(&list, 1), E_FAIL);
        EXPECT_EQ(list.dwNumInList, 1u);
        ASSERT_EQ(f.deleteObject(&list, 0), S_OK);
        EXPECT_EQ(list.dwNumInList, 0u);
        EXPECT_TRUE(allZero(list.pArray.get(), f.entrySize));

        // Deleting in the middle moves the later entries down.
        for (BYTE mark : {1, 2, 3})
            ASSERT_EQ(f.addObject(&list, markedEntry(f.entrySize, mark).data()), S_OK);
        ASSERT_EQ(f.deleteObject(&list, 1), S_OK);
        ASSERT_EQ(list.dwNumInList, 2u);
        const auto* bytes = static_cast<const BYTE*>(list.pArray.get());
        EXPECT_EQ(bytes[0], 1);
        EXPECT_EQ(bytes[f.entrySize], 3);
        EXPECT_EQ(bytes[2 * f.entrySize - 1], 3);
        EXPECT_TRUE(allZero(bytes + 2 * f.entrySize, f.entrySize)) << "freed last slot";

        ASSERT_EQ(f.free(&list), S_OK);
        EXPECT_EQ(list.dwNumInList, 0u);
        EXPECT_TRUE(list.pArray.empty());
        EXPECT_EQ(f.free(nullptr), E_FAIL);

        // Create makes exactly count zeroed entries in a fresh head.
        list.dwNumInList = 99;
        ASSERT_EQ(f.create(&list, 3), S_OK);
        EXPECT_EQ(list.dwNumInList, 3u);
        EXPECT_EQ(vyxutil_utlMemSize(list.pArray.get()), 3u * f.entrySize);
        EXPECT_TRUE(allZero(list.pArray.get(), 3u * f.entrySize));
        f.free(&list);
        EXPECT_EQ(plat::slots::liveCount(), liveBefore);
    }
}

TEST(TypedLists, CreateReportsEveryFailureAsOutOfMemory)
{
    EXPECT_EQ(vyxdmobj_SecurityListCreate(nullptr, 1), E_OUTOFMEMORY);
    EXPECT_EQ(vyxdmobj_NameListCreate(nullptr, 0), E_OUTOFMEMORY);
    utlVyxList list{};
    EXPECT_EQ(vyxdmobj_SmartFolderListCreate(&list, 0x7FFFFFFF), E_OUTOFMEMORY);
    EXPECT_EQ(list.dwNumInList, 0u);
}

NameEntry typedNameEntry(const char* name, const char* displayName)
{
    NameEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, name);
    vyxutil_utlSafeStrcpy(e.achDisplayName, displayName);
    return e;
}

std::vector<std::string> names(const utlVyxList& list, bool display = false)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < list.dwNumInList; ++i) {
        const auto& e = vyxutil_utlVyxListItems<NameEntry>(list)[i];
        out.emplace_back(display ? e.achDisplayName : e.achName);
    }
    return out;
}

std::vector<std::string> values(const utlVyxList& list)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < list.dwNumInList; ++i)
        out.emplace_back(vyxutil_utlVyxListItems<ValueEntry>(list)[i].achValue);
    return out;
}

TEST(TypedLists, ValuesAreUniqueByExactTextNamesIgnoringCase)
{
    utlVyxList valueList{};
    struct ValueCase {
        const char* text;
        int added;
    } valueCases[] = {{"Draft", 1}, {"draft", 1}, {"Draft", 0}, {"DRAFT", 1}, {"", 1}, {"", 0}, {"é", 1}, {"É", 1}};
    for (const auto& c : valueCases)
        EXPECT_EQ(vyxdmobj_ValueListAddUnique(&valueList, c.text), c.added) << c.text;
    EXPECT_EQ(values(valueList), (std::vector<std::string>{"Draft", "draft", "DRAFT", "", "é", "É"}));

    // A text longer than an entry is stored cut, and is then present.
    const std::string longText(200, 'x');
    EXPECT_EQ(vyxdmobj_ValueListAddUnique(&valueList, longText.c_str()), 1);
    EXPECT_EQ(vyxdmobj_ValueListAddUnique(&valueList, longText.c_str()), 0);
    EXPECT_EQ(values(valueList).back(), std::string(132, 'x'));
    EXPECT_EQ(vyxdmobj_ValueListAddUnique(nullptr, "a"), 0);
    EXPECT_EQ(vyxdmobj_ValueListAddUnique(&valueList, nullptr), 0);
    vyxdmobj_ValueListFree(&valueList);

    utlVyxList nameList{};
    struct NameCase {
        const char* name;
        const char* displayName;
        int added;
    } nameCases[] = {
        {"author", "Author", 1},
        {"AUTHOR", "Writer", 0},     // same name in other letters
        {"title", "Document title", 1},
        {"document TITLE", "x", 0},  // matches a display name
        {"code", "", 1},
        {"", "", 1},                 // no name: not kept out by the empty display name of "code"
        {"", "y", 1},                // nor by another entry without a name
    };
    for (const auto& c : nameCases) {
        const NameEntry e = typedNameEntry(c.name, c.displayName);
        EXPECT_EQ(vyxdmobj_NameListAddUnique(&nameList, &e), c.added) << c.name;
    }
    EXPECT_EQ(names(nameList), (std::vector<std::string>{"author", "title", "code", "", ""}));
    vyxdmobj_NameListFree(&nameList);
}

TEST(TypedLists, NameLookupPrefersNamesThenDisplayNames)
{
    utlVyxList list{};
    for (const auto& e : {typedNameEntry("id1", "Status"), typedNameEntry("status", "State"), typedNameEntry("id3", "Owner"),
                          typedNameEntry("id4", "")})
        ASSERT_EQ(vyxdmobj_NameListAdd(&list, &e), S_OK);

    struct Case {
        const char* text;
        HRESULT hr;
        const char* foundName;
    } cases[] = {
        {"STATUS", S_OK, "status"},   // a name wins over an earlier display name
        {"owner", S_OK, "id3"},       // found by its display name
        {"Id1", S_OK, "id1"},
        {"stat", E_FAIL, nullptr},
        {"", E_FAIL, nullptr},        // not the entry without a display name
        {"ID4", S_OK, "id4"},
    };
    for (const auto& c : cases) {
        NameEntry* found = reinterpret_cast<NameEntry*>(0x1);
        EXPECT_EQ(vyxdmobj_NameListGetNamePtr(&found, c.text, &list), c.hr) << c.text;
        if (c.foundName) {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->achName, c.foundName);
        } else {
            EXPECT_EQ(found, nullptr) << c.text;
        }
    }
    EXPECT_EQ(vyxdmobj_NameListGetNamePtr(nullptr, "owner", &list), S_OK) << "the out pointer may be null";
    EXPECT_EQ(vyxdmobj_NameListGetNamePtr(nullptr, nullptr, &list), E_FAIL);
    EXPECT_EQ(vyxdmobj_NameListGetNamePtr(nullptr, "owner", nullptr), E_FAIL);
    utlVyxList empty{};
    EXPECT_EQ(vyxdmobj_NameListGetNamePtr(nullptr, "owner", &empty), E_FAIL);

    char buffer[6] = "stale";
    EXPECT_EQ(vyxdmobj_NameListGetDisplayNameFromName(buffer, sizeof buffer, "ID3", &list), S_OK);
    EXPECT_STREQ(buffer, "Owner");
    EXPECT_EQ(vyxdmobj_NameListGetDisplayNameFromName(buffer, 4, "status", &list), S_OK);
    EXPECT_STREQ(buffer, "Sta") << "cut to the buffer";
    EXPECT_EQ(vyxdmobj_NameListGetDisplayNameFromName(buffer, sizeof buffer, "none", &list), E_FAIL);
    EXPECT_STREQ(buffer, "") << "emptied when nothing is found";
    EXPECT_EQ(vyxdmobj_NameListGetDisplayNameFromName(buffer, sizeof buffer, "", &list), E_FAIL);
    EXPECT_EQ(vyxdmobj_NameListGetDisplayNameFromName(nullptr, 4, "status", &list), E_FAIL);
    vyxdmobj_NameListFree(&list);
}

TEST(TypedLists, SortsAscendingIgnoringCaseAndKeepEqualEntriesInOrder)
{
    utlVyxList list{};
    for (const auto& e : {typedNameEntry("beta", "2"), typedNameEntry("Alpha", "3"), typedNameEntry("gamma", "1"),
                          typedNameEntry("ALPHA", "0"), typedNameEntry("", "9")})
        vyxdmobj_NameListAdd(&list, &e);
    vyxdmobj_NameListSortByName(&list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"", "Alpha", "ALPHA", "beta", "gamma"}));
    vyxdmobj_NameListSortByDisplayName(&list);
    EXPECT_EQ(names(list, true), (std::vector<std::string>{"0", "1", "2", "3", "9"}));
    vyxdmobj_NameListFree(&list);

    utlVyxList partials{};
    for (const char* name : {"report", "Budget", "agenda", "budget"}) {
        PartialObject p{};
        vyxutil_utlSafeStrcpy(p.hdr.achName, name);
        p.summary[327] = static_cast<BYTE>(name[1]);
        vyxdmobj_PartialObjectListAddObject(&partials, &p);
    }
    vyxdmobj_PartialObjectListSortByName(&partials);
    std::vector<std::string> sorted;
    for (DWORD i = 0; i < partials.dwNumInList; ++i) {
        const auto& p = vyxutil_utlVyxListItems<PartialObject>(partials)[i];
        sorted.emplace_back(p.hdr.achName);
        EXPECT_EQ(p.summary[327], static_cast<BYTE>(p.hdr.achName[1])) << "entries move whole";
    }
    EXPECT_EQ(sorted, (std::vector<std::string>{"agenda", "Budget", "budget", "report"}));
    vyxdmobj_PartialObjectListFree(&partials);

    vyxdmobj_NameListSortByName(nullptr);
    vyxdmobj_PartialObjectListSortByName(nullptr);
}

// A controlled-vocabulary list record with its value texts.
struct CvlRecord {
    DmObj* record = nullptr;
    explicit CvlRecord(std::initializer_list<const char*> texts)
    {
        vyxdmobj_ObjectAllocInitialize(&record, 1, vyxDmObjTypeCvlListCfg, nullptr);
        utlVyxList* v = valuesHead();
        vyxutil_utlVyxListCreate(v, static_cast<DWORD>(texts.size()), sizeof(plat::Slot<char>));
        auto* slots = vyxutil_utlVyxListItems<plat::Slot<char>>(*v);
        for (const char* t : texts) {
            char* copy = nullptr;
            if (t)
                vyxutil_utlStrdup(&copy, t);
            *slots++ = plat::Slot<char>::adopt(copy);
        }
    }
    ~CvlRecord() { vyxdmobj_ObjectAllocFree(&record); }
    utlVyxList* valuesHead() { return reinterpret_cast<utlVyxList*>(reinterpret_cast<BYTE*>(record) + 504); }
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (DWORD i = 0; i < valuesHead()->dwNumInList; ++i) {
            const char* t = vyxutil_utlVyxListItems<plat::Slot<char>>(*valuesHead())[i].get();
            out.emplace_back(t ? t : "(null)");
        }
        return out;
    }
};

TEST(TypedLists, ControlledVocabularyValuesSortAsNumbersOrTextAndDelete)
{
    const auto liveBefore = plat::slots::liveCount();
    {
        CvlRecord cvl({"10", "9", "beta", nullptr, "Alpha", "1.5"});
        vyxdmobj_CvlListSortList(cvl.record);
        EXPECT_EQ(cvl.texts(), (std::vector<std::string>{"(null)", "1.5", "9", "10", "Alpha", "beta"}));

        EXPECT_EQ(vyxdmobj_CvlListDeleteObject(cvl.valuesHead(), 6), S_OK) << "out of range: nothing happens";
        EXPECT_EQ(cvl.valuesHead()->dwNumInList, 6u);
        EXPECT_EQ(vyxdmobj_CvlListDeleteObject(cvl.valuesHead(), 2), S_OK);
        EXPECT_EQ(cvl.texts(), (std::vector<std::string>{"(null)", "1.5", "10", "Alpha", "beta"}));
        const auto* slots = vyxutil_utlVyxListItems<plat::Slot<char>>(*cvl.valuesHead());
        EXPECT_TRUE(slots[5].empty()) << "freed last slot cleared";
        EXPECT_EQ(vyxdmobj_CvlListDeleteObject(nullptr, 0), S_OK);
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore) << "every value text was released";
    CvlRecord empty({});
    vyxdmobj_CvlListSortList(empty.record);
    EXPECT_EQ(vyxdmobj_CvlListDeleteObject(empty.valuesHead(), 0), S_OK);
    vyxdmobj_CvlListSortList(nullptr);
}

TEST(TypedLists, CopiesFreeTheDestinationWhereTheFamilySaysSo)
{
    const auto liveBefore = plat::slots::liveCount();
    AccessEntry entry{};
    vyxutil_utlSafeStrcpy(entry.achName, "editors");
    entry.dwAccess = kAccessEntryKindGroup | (5u << kAccessEntryLevelShift);
    utlVyxList source{}, destination{};
    ASSERT_EQ(vyxdmobj_SecurityListAddObject(&source, &entry), S_OK);
    ASSERT_EQ(vyxdmobj_SecurityListCreate(&destination, 4), S_OK);
    ASSERT_EQ(vyxdmobj_SecurityListCopy(&destination, &source), S_OK);
    ASSERT_EQ(destination.dwNumInList, 1u);
    EXPECT_NE(destination.pArray.get(), source.pArray.get());
    EXPECT_EQ(std::memcmp(destination.pArray.get(), &entry, sizeof entry), 0);
    utlVyxList empty{};
    ASSERT_EQ(vyxdmobj_SecurityListCopy(&destination, &empty), S_OK);
    EXPECT_EQ(destination.dwNumInList, 0u);
    EXPECT_TRUE(destination.pArray.empty());
    EXPECT_EQ(plat::slots::liveCount(), liveBefore + 1) << "the destination's old array was freed";

    BYTE process[136] = {'p'};
    utlVyxList processes{}, processCopy{};
    vyxdmobj_ServiceProcessListAdd(&processes, process);
    vyxdmobj_ServiceProcessListCreate(&processCopy, 2);
    ASSERT_EQ(vyxdmobj_ServiceProcessListCopy(&processCopy, &processes), S_OK);
    EXPECT_EQ(processCopy.dwNumInList, 1u);
    utlVyxList blackouts{}, blackoutCopy{};
    vyxdmobj_ServiceBlackoutListCreate(&blackouts, 3);
    vyxdmobj_ServiceBlackoutListCreate(&blackoutCopy, 1);
    ASSERT_EQ(vyxdmobj_ServiceBlackoutListCopy(&blackoutCopy, &blackouts), S_OK);
    EXPECT_EQ(blackoutCopy.dwNumInList, 3u);

    // The name list's copy does not free the destination first.
    utlVyxList names{}, nameCopy{};
    const NameEntry n = typedNameEntry("a", "A");
    vyxdmobj_NameListAdd(&names, &n);
    ASSERT_EQ(vyxdmobj_NameListCopy(&nameCopy, &names), S_OK);
    EXPECT_EQ(std::memcmp(nameCopy.pArray.get(), &n, sizeof n), 0);

    for (auto* l : {&source, &destination, &processes, &processCopy})
        vyxdmobj_SecurityListFree(l);
    vyxdmobj_ServiceBlackoutListFree(&blackouts);
    vyxdmobj_ServiceBlackoutListFree(&blackoutCopy);
    vyxdmobj_NameListFree(&names);
    vyxdmobj_NameListFree(&nameCopy);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

TEST(TypedLists, PartialObjectsAppend)
{
    utlVyxList destination{}, source{}, empty{};
    PartialObject p{};
    p.hdr.objType = vyxDmObjTypeDocument;
    vyxdmobj_PartialObjectListAddObject(&destination, &p);
    vyxdmobj_PartialObjectListCreate(&source, 2);
    EXPECT_EQ(vyxdmobj_PartialObjectListAppend(&destination, &empty), S_OK);
    EXPECT_EQ(destination.dwNumInList, 1u);
    ASSERT_EQ(vyxdmobj_PartialObjectListAppend(&destination, &source), S_OK);
    EXPECT_EQ(destination.dwNumInList, 3u);
    EXPECT_EQ(vyxutil_utlVyxListItems<PartialObject>(destination)[0].hdr.objType, vyxDmObjTypeDocument);
    EXPECT_EQ(vyxdmobj_PartialObjectListAppend(nullptr, &source), E_FAIL);
    EXPECT_EQ(vyxdmobj_PartialObjectListAppend(&destination, nullptr), E_FAIL);
    vyxdmobj_PartialObjectListFree(&destination);
    vyxdmobj_PartialObjectListFree(&source);
}

TEST(TypedLists, IndexListHoldsValues)
{
    utlVyxList list{};
    for (DWORD v : {7u, 0u, 0xFFFFFFFFu})
        ASSERT_EQ(vyxdmobj_VyxIndexListAdd(&list, v), S_OK);
    ASSERT_EQ(list.dwNumInList, 3u);
    EXPECT_EQ(vyxutil_utlVyxListItems<DWORD>(list)[2], 0xFFFFFFFFu);
    EXPECT_EQ(vyxdmobj_VyxIndexListFree(&list), S_OK);
    EXPECT_EQ(list.dwNumInList, 0u);
    EXPECT_EQ(vyxdmobj_VyxIndexListFree(nullptr), E_FAIL);
}

// Trees of nested lists: every level is released.
utlVyxList* listAt(void* entry, std::size_t offset)
{
    return reinterpret_cast<utlVyxList*>(static_cast<BYTE*>(entry) + offset);
}

TEST(TypedLists, EntriesThatOwnListsReleaseThem)
{
    const auto liveBefore = plat::slots::liveCount();

    // XML children own compound-document node lists, whose nodes own children.
    utlVyxList xml{};
    ASSERT_EQ(vyxdmobj_XMLChildrenListCreate(&xml, 3), S_OK);
    for (DWORD i = 0; i < 3; ++i) {
        utlVyxList* nodes = listAt(vyxutil_utlVyxListItem(&xml, i, kXmlChildSize), 68);
        vyxutil_utlVyxListCreate(nodes, 2, 5908);
        vyxutil_utlVyxListCreate(listAt(vyxutil_utlVyxListItem(nodes, 1, 5908), 5900), 1, 5908);
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore + 7);
    ASSERT_EQ(vyxdmobj_XMLChildrenListDeleteObject(&xml, 0), S_OK);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore + 5) << "delete releases the entry's node lists";
    EXPECT_EQ(vyxdmobj_XMLChildrenListDeleteObject(&xml, 2), E_FAIL);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore + 5) << "a refused delete releases nothing";
    ASSERT_EQ(vyxdmobj_XMLChildrenListFree(&xml), S_OK);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);

    // External files: a tree of lists of the same type.
    utlVyxList files{};
    ASSERT_EQ(vyxdmobj_ExternalFileListCreate(&files, 2), S_OK);
    utlVyxList* level = listAt(vyxutil_utlVyxListItem(&files, 1, kExternalFileSize), 804);
    for (int depth = 0; depth < 4; ++depth) {
        vyxdmobj_ExternalFileListCreate(level, 1);
        level = listAt(level->pArray.get(), 804);
    }
    ASSERT_EQ(vyxdmobj_ExternalFileListFree(&files), S_OK);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);

    // Property definitions are records whose free runs on each entry.
    DmObj* definition = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&definition, 2, vyxDmObjTypeDocPropDef, nullptr), S_OK);
    utlVyxList definitions{};
    ASSERT_EQ(vyxdmobj_DocPropDefListAddObject(&definitions, definition), S_OK);
    ASSERT_EQ(vyxdmobj_DocPropDefListExtend(&definitions, 2), S_OK);
    EXPECT_EQ(definitions.dwNumInList, 3u);
    EXPECT_EQ(vyxdmobj_DocPropDefListDeleteObject(&definitions, 1), S_OK);
    ASSERT_EQ(vyxdmobj_DocPropDefListFree(&definitions), S_OK);
    vyxdmobj_ObjectAllocFree(&definition);
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

TEST(TypedLists, ApplicationIntegrationDocumentsOwnTheirProfilesAndChildren)
{
    const auto liveBefore = plat::slots::liveCount();
    DmObj* profile = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&profile, 1, vyxDmObjTypeDocProfile, nullptr), S_OK);

    AppIntDoc doc{};
    doc.docId[0] = 'D';
    doc.profile = plat::Slot<DmObj>::adopt(profile);
    AppIntDoc child{}, grandchild{};
    ASSERT_EQ(vyxdmobj_AppIntDocListAddDoc(&child.children, &grandchild), S_OK);
    ASSERT_EQ(vyxdmobj_AppIntDocListAddDoc(&doc.children, &child), S_OK);

    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_AppIntDocListAddDoc(&list, &doc), S_OK);
    ASSERT_EQ(vyxdmobj_AppIntDocListExtend(&list, 1), S_OK);
    EXPECT_EQ(list.dwNumInList, 2u);
    ASSERT_EQ(vyxdmobj_AppIntDocListFree(&list), S_OK);
    EXPECT_EQ(profile->hdr.objType, 0) << "the profile's contents are freed";
    EXPECT_EQ(vyxutil_utlMemSize(profile), 860u) << "its memory stays the owner's";

    void* block = profile;
    vyxutil_utlMemFree(&block);
    plat::Slot<DmObj> stale = doc.profile;
    stale.release();
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

TEST(TypedLists, ApplicationIntegrationDocumentsFromDocumentIds)
{
    utlVyxList ids{};
    ASSERT_EQ(vyxutil_utlVyxListCreate(&ids, 3, 640), S_OK);
    for (DWORD i = 0; i < 3; ++i) {
        auto* id = static_cast<BYTE*>(vyxutil_utlVyxListItem(&ids, i, 640));
        id[0] = static_cast<BYTE>('a' + i);
        id[639] = static_cast<BYTE>('A' + i);
    }
    struct Case {
        LONG maximum;
        DWORD expected;
    } cases[] = {{5, 3}, {3, 3}, {2, 2}, {1, 1}, {0, 3}, {-4, 3}};
    for (const auto& c : cases) {
        utlVyxList list{9, {}};
        ASSERT_EQ(vyxdmobj_AppIntDocListFromDocIdList(&list, &ids, c.maximum), S_OK) << c.maximum;
        ASSERT_EQ(list.dwNumInList, c.expected) << c.maximum;
        for (DWORD i = 0; i < c.expected; ++i) {
            const auto& doc = vyxutil_utlVyxListItems<AppIntDoc>(list)[i];
            EXPECT_EQ(std::memcmp(doc.docId, vyxutil_utlVyxListItem(&ids, i, 640), 640), 0);
            EXPECT_TRUE(allZero(reinterpret_cast<const BYTE*>(&doc) + 640, sizeof doc - 640));
        }
        vyxdmobj_AppIntDocListFree(&list);
    }
    utlVyxList empty{}, list{9, {}};
    EXPECT_EQ(vyxdmobj_AppIntDocListFromDocIdList(&list, &empty, 2), S_OK);
    EXPECT_EQ(list.dwNumInList, 0u);
    EXPECT_EQ(vyxdmobj_AppIntDocListFromDocIdList(&list, nullptr, 2), E_FAIL);
    ids.dwNumInList = 4;   // more than the array holds
    EXPECT_EQ(vyxdmobj_AppIntDocListFromDocIdList(&list, &ids, 0), E_FAIL);
    ids.dwNumInList = 3;
    vyxutil_utlVyxListFree(&ids, nullptr, 640);
}

TEST(TypedLists, PropertyDefinitionsAreFoundByNameOrDisplayName)
{
    utlVyxList objects{};
    ASSERT_EQ(vyxutil_utlVyxListCreate(&objects, 3, kDmObjLargestSize), S_OK);
    const char* defs[][2] = {{"Title", "Author"}, {"author", "Written by"}, {"size", "Size in bytes"}};
    for (DWORD i = 0; i < 3; ++i) {
        auto* record = static_cast<DmObj*>(vyxutil_utlVyxListItem(&objects, i, kDmObjLargestSize));
        vyxdmobj_ObjectInitialize(record, 1, vyxDmObjTypeDocPropDef, nullptr);
        vyxutil_utlSafeStrcpy(record->hdr.achName, defs[i][0]);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(record) + 757, 65, defs[i][1]);
    }
    struct Case {
        const char* text;
        LONG selector;
        int found;   // index, or -1
    } cases[] = {{"AUTHOR", 0, 1}, {"author", 1, 0}, {"written BY", 1, 1}, {"Written by", 0, -1},
                 {"size", 7, -1},  {"SIZE IN BYTES", 7, 2}, {"", 0, -1}};
    for (const auto& c : cases) {
        DmObj* found = reinterpret_cast<DmObj*>(0x1);
        EXPECT_EQ(vyxdmobj_DocPropDefListGetPropDefPtr(&found, &objects, c.text, c.selector),
                  c.found < 0 ? E_FAIL : S_OK)
            << c.text;
        EXPECT_EQ(found, c.found < 0 ? nullptr : vyxutil_utlVyxListItem(&objects, c.found, kDmObjLargestSize))
            << c.text;
    }
    EXPECT_EQ(vyxdmobj_DocPropDefListGetPropDefPtr(nullptr, &objects, "size", 0), E_FAIL);
    DmObj* found = nullptr;
    EXPECT_EQ(vyxdmobj_DocPropDefListGetPropDefPtr(&found, nullptr, "size", 0), E_FAIL);
    vyxutil_utlVyxListFree(&objects, nullptr, kDmObjLargestSize);
}

TEST(TypedLists, ValueListAddCutsTheText)
{
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_ValueListAdd(&list, std::string(300, 'v').c_str()), S_OK);
    ASSERT_EQ(vyxdmobj_ValueListExtend(&list, 1), S_OK);
    EXPECT_EQ(values(list), (std::vector<std::string>{std::string(132, 'v'), ""}));
    EXPECT_EQ(vyxdmobj_ValueListAdd(&list, nullptr), E_FAIL);
    vyxdmobj_ValueListFree(&list);
}

} // namespace
