#include "core/objects/dmobj.h"
#include "core/objects/records/records.h"
#include "core/util/vyxutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct ExpectedKind {
    LONG kind;
    LONG size;
    const char* cacheName;
};

// Sizes and cache folders of kinds 1 to 84, as stored files and peers expect them.
constexpr ExpectedKind kExpected[] = {
    {1, 3716, "libcfgs"}, {2, 1616, "docprops"}, {3, 2888, ""}, {4, 5908, ""}, {5, 500, ""},
    {6, 2804, "docprofupds"}, {7, 7340, "folders"}, {8, 764, "roles"}, {9, 8596, "classes"},
    {10, 64976, "states"}, {11, 4020, "notifications"}, {12, 4140, "propmods"}, {13, 53004, "actions"},
    {14, 1368, "plugins"}, {15, 64448, "renddestinations"}, {16, 1448, "cvls"}, {17, 1608, "cvls"},
    {18, 22540, "searches"}, {19, 3824, "views"}, {20, 5872, "menus"}, {21, 21452, "clientcfgs"},
    {22, 1460, "clientprefs"}, {23, 26408, "printcfgs"}, {24, 2576, "printrequests"}, {25, 9424, "rendcfgs"},
    {26, 2184, "rendrequests"}, {27, 1624, "wfmaps"}, {28, 2412, "wiprequests"}, {29, 2856, "notifyrequests"},
    {30, 500, "groups"}, {31, 508, "users"}, {32, 1984, ""}, {33, 26428, "appint"},
    {34, 94996, "doctemplates"}, {35, 500, "admin\\lib"}, {36, 500, "admin\\tarrow"}, {37, 1992, "item type"},
    {38, 772, "dtdcfgs"}, {39, 2280, "dtdcomps"}, {40, 500, "admin\\up3"}, {41, 500, "admin\\up3"},
    {42, 500, "admin\\up3"}, {43, 508, ""}, {44, 856, "alarms"}, {45, 1028, "holds"}, {46, 916, "rules"},
    {47, 1564, "rulesets"}, {48, 4176, "Xactions"}, {49, 1896, "actionsets"}, {50, 1804, "jobs"},
    {51, 2544, "publishcfgs"}, {52, 2184, "publishrequests"}, {53, 0, "replcfgs"}, {54, 4140, "propmods"},
    {55, 4140, "propmods"}, {56, 1148, "lifecycle"}, {57, 7892, ""}, {58, 1416, ""}, {59, 1628, ""},
    {60, 2076, "docnumber"}, {61, 1624, "alarmrequests"}, {62, 2680, "processrequests"},
    {63, 2092, "approvalrequests"}, {64, 2192, "holdrequests"}, {65, 1412, "errormsgcfgs"},
    {66, 760, "statusmsgcfgs"}, {67, 1576, "txtfltcfgs"}, {68, 2184, "txtfltrequests"},
    {69, 760, "adminenvs"}, {70, 2688, "xmlimports"}, {71, 776, "xmlmaps"}, {72, 1284, "xmlexports"},
    {73, 860, ""}, {74, 3452, ""}, {75, 10288, ""}, {76, 11412, ""}, {77, 17144, ""}, {78, 9460, ""},
    {79, 2000, ""}, {80, 1632, ""}, {81, 1368, ""}, {82, 508, ""}, {83, 500, ""}, {84, 5948, ""},
};

bool allZero(const void* p, std::size_t from, std::size_t to)
{
    const auto* b = static_cast<const BYTE*>(p);
    return std::all_of(b + from, b + to, [](BYTE c) { return c == 0; });
}

LONG longAt(const DmObj* obj, std::size_t offset)
{
    LONG v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(obj) + offset, sizeof v);
    return v;
}

TEST(ObjectKinds, EveryKindAllocatesInitialisesAndFrees)
{
    ASSERT_EQ(std::size(kExpected), 84u);
    const auto liveBefore = plat::slots::liveCount();
    for (const auto& e : kExpected) {
        SCOPED_TRACE("kind " + std::to_string(e.kind));
        const DmObjKind* row = nullptr;
        ASSERT_EQ(vyxdmobj_ObjectKindLookup(&row, e.kind), S_OK);
        EXPECT_EQ(row->size, e.size);

        SHORT version = -1;
        ASSERT_EQ(vyxdmobj_ObjectGetVersion(&version, e.kind), S_OK);
        EXPECT_EQ(version, e.kind == vyxDmObjTypeReplCfg ? 0 : 1);

        char cache[32];
        ASSERT_EQ(vyxdmobj_ObjectGetCacheName(cache, sizeof cache, e.kind), S_OK);
        EXPECT_STREQ(cache, e.cacheName);

        DmObj* obj = reinterpret_cast<DmObj*>(0x1);
        const HRESULT hr = vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, e.kind, nullptr);
        if (e.kind == vyxDmObjTypeReplCfg) {   // reserved: no room for a header
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(obj, nullptr);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(vyxutil_utlMemSize(obj), static_cast<std::size_t>(e.size));
        EXPECT_EQ(obj->hdr.objType, e.kind);
        EXPECT_EQ(obj->hdr.libType, vyxLibTypeHoldfastMgr);
        EXPECT_EQ(obj->hdr.version, 1);

        vyxdmobj_ObjectFree(obj);
        if (e.kind != vyxDmObjTypeVyxSearch) {   // a search keeps its record when freed
            EXPECT_TRUE(allZero(obj, 0, e.size));
            vyxdmobj_ObjectFree(obj);   // a second free meets kind 0 and is ignored
        }
        vyxdmobj_ObjectAllocFree(&obj);
        EXPECT_EQ(obj, nullptr);
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
}

TEST(ObjectKinds, KindsOutsideTheTableAreRefused)
{
    for (LONG kind : {85, -1, 1000}) {
        DmObj* obj = reinterpret_cast<DmObj*>(0x1);
        EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, 0, kind, nullptr), E_FAIL) << kind;
        EXPECT_EQ(obj, nullptr) << kind;
        SHORT version = 42;
        EXPECT_EQ(vyxdmobj_ObjectGetVersion(&version, kind), E_FAIL) << kind;
        EXPECT_EQ(version, 42) << kind;
        char name[8] = "keep";
        EXPECT_EQ(vyxdmobj_ObjectGetCacheName(name, sizeof name, kind), E_FAIL) << kind;
        EXPECT_STREQ(name, "keep");
        const DmObjKind* row = nullptr;
        EXPECT_EQ(vyxdmobj_ObjectKindLookup(&row, kind), E_FAIL);
        EXPECT_EQ(row, nullptr);
    }
    SHORT version = 42;
    EXPECT_EQ(vyxdmobj_ObjectGetVersion(&version, vyxDmObjTypeNone), E_FAIL) << "row 0 is never looked up";

    // A record of an unknown kind is left alone by free.
    BYTE record[500] = {};
    record[0] = 99;
    record[100] = 7;
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(record));
    EXPECT_EQ(record[100], 7);
    EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(nullptr, 0, 1, nullptr), E_FAIL);
    vyxdmobj_ObjectFree(nullptr);
    vyxdmobj_ObjectAllocFree(nullptr);
}

TEST(ObjectKinds, KindZeroIsTheLargestZeroedBlock)
{
    DmObj* obj = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, 3, vyxDmObjTypeNone, nullptr), S_OK);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(vyxutil_utlMemSize(obj), 95000u);
    EXPECT_TRUE(allZero(obj, 0, 95000));
    vyxdmobj_ObjectAllocFree(&obj);
    EXPECT_EQ(obj, nullptr);
}

TEST(ObjectKinds, CacheNameIsCutToTheBuffer)
{
    char name[5];
    EXPECT_EQ(vyxdmobj_ObjectGetCacheName(name, sizeof name, vyxDmObjTypeRenditionOutputCfg), S_OK);
    EXPECT_STREQ(name, "rend");
    EXPECT_EQ(vyxdmobj_ObjectGetCacheName(name, 0, vyxDmObjTypeRenditionOutputCfg), E_INVALIDARG);
}

TEST(ObjectKinds, InitialiseFunctionsSetTheirFields)
{
    DmObj* obj = nullptr;

    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, 2, vyxDmObjTypeViewCfg, nullptr), S_OK);
    EXPECT_EQ(longAt(obj, 832), 1000);
    EXPECT_EQ(longAt(obj, 836), 100);
    EXPECT_EQ(longAt(obj, 3812), 7);
    vyxdmobj_ObjectAllocFree(&obj);

    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, 2, vyxDmObjTypeWFMapCfg, nullptr), S_OK);
    EXPECT_EQ(longAt(obj, 1604), 7776000);
    vyxdmobj_ObjectAllocFree(&obj);

    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, 2, vyxDmObjTypeCacheCfg, nullptr), S_OK);
    for (int i = 0; i < 30; ++i) {
        const std::size_t entry = 784 + 40 * i;
        const bool on = i == 0 || i == 2 || i == 4 || i == 25 || i == 28;
        EXPECT_EQ(longAt(obj, entry), i);
        EXPECT_EQ(longAt(obj, entry + 4), on ? 1 : 0) << i;
        EXPECT_EQ(longAt(obj, entry + 8), 1);
        EXPECT_EQ(longAt(obj, entry + 12), 4);
        EXPECT_EQ(longAt(obj, entry + 16), 0);
        EXPECT_EQ(longAt(obj, entry + 20), 2);
        EXPECT_TRUE(allZero(obj, entry + 24, entry + 40));
    }
    vyxdmobj_ObjectAllocFree(&obj);

    for (LONG kind : {vyxDmObjTypeDocLifeCycle, vyxDmObjTypeErrorMsgCfg, vyxDmObjTypeStatusMsgCfg}) {
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, 1, kind, nullptr), S_OK);
        EXPECT_EQ(obj->hdr.dwFlags, kDmObjFlagHasFile | kDmObjFlagFileKind) << kind;
        vyxdmobj_ObjectAllocFree(&obj);
    }
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, 1, vyxDmObjTypePublishCfg, nullptr), S_OK);
    EXPECT_EQ(obj->hdr.dwFlags, kDmObjFlagHasFile);
    vyxdmobj_ObjectAllocFree(&obj);

    const char* user = "a-user-name-longer-than-the-sixty-four-characters-of-an-object-name-field";
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&obj, 1, vyxDmObjTypeClientPrefsCfg, const_cast<char*>(user)), S_OK);
    EXPECT_EQ(std::string(obj->hdr.achName), std::string(user, 64)) << "cut to the name field";
    vyxdmobj_ObjectAllocFree(&obj);
}

TEST(ObjectKinds, ServiceConfigurationIsNamedAfterItsType)
{
    struct Case {
        LONG type;
        const char* name;
    } cases[] = {{0, "VYXPrintServiceCfg"},   {1, "VYXRenditionServiceCfg"},   {2, ""},
                 {3, "VYXAlarmServiceCfg"},   {4, "VYXProcessServiceCfg"},     {5, "VYXPublishServiceCfg"},
                 {6, "VYXFenmarchServiceCfg"}, {7, "VYXNotificationServiceCfg"}, {8, "VYXWipServiceCfg"},
                 {9, "VYXTextFilterServiceCfg"}, {10, ""}};
    for (const auto& c : cases) {
        ServiceCfg service;
        LONG type = c.type;
        ASSERT_EQ(vyxdmobj_ObjectInitialize(asDmObj(&service), 2, vyxDmObjTypeServiceCfg, &type), S_OK);
        EXPECT_STREQ(service.hdr.achName, c.name) << c.type;
        EXPECT_EQ(service.lServiceType, c.type);
    }
    ServiceCfg service;
    ASSERT_EQ(vyxdmobj_ObjectInitialize(asDmObj(&service), 2, vyxDmObjTypeServiceCfg, nullptr), S_OK);
    EXPECT_STREQ(service.hdr.achName, "");
    EXPECT_EQ(service.lServiceType, 0);
}

TEST(ObjectKinds, CompoundNodeIsSetUpForItsCommand)
{
    struct Case {
        LONG command;
        DWORD flags;
    } cases[] = {{0, 0x58}, {4, 0x58}, {3, 0x18}, {25, 0x18}, {11, 0x48}};
    for (const auto& c : cases) {
        DmObj* node = nullptr;
        LONG command = c.command;
        ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&node, 3, vyxDmObjTypeCpDocLink, &command), S_OK);
        EXPECT_EQ(static_cast<DWORD>(longAt(node, 500)), c.flags) << c.command;
        EXPECT_EQ(longAt(node, 504), 1);
        EXPECT_EQ(longAt(node, 3180), 3);
        EXPECT_EQ(longAt(node, 3820), 3);
        EXPECT_EQ(longAt(node, 4460), c.command);
        EXPECT_EQ(longAt(node, 4472), 5);
        vyxdmobj_ObjectAllocFree(&node);
    }
}

TEST(ObjectKinds, FreeReleasesOwnedListsAndNestedRecords)
{
    const auto liveBefore = plat::slots::liveCount();

    ClientPrefsCfg prefs;
    ASSERT_EQ(vyxdmobj_ObjectInitialize(asDmObj(&prefs), 1, vyxDmObjTypeClientPrefsCfg, nullptr), S_OK);
    BYTE docId[kDocIdSize] = {1};
    BYTE printer[kPartialObjSize] = {2};
    for (auto* list : {&prefs.recentDocs, &prefs.favouriteDocs, &prefs.favouriteSearches})
        ASSERT_EQ(vyxutil_utlVyxListAdd(list, docId, kDocIdSize), S_OK);
    ASSERT_EQ(vyxutil_utlVyxListAdd(&prefs.favouritePrinters, printer, kPartialObjSize), S_OK);

    UserCfg user;
    ASSERT_EQ(vyxdmobj_ObjectInitialize(asDmObj(&user), 1, vyxDmObjTypeUserCfg, nullptr), S_OK);
    ProfileAttr attr{};
    ASSERT_EQ(vyxutil_utlMemAlloc(&attr.pchValue, 11, 1, 1), S_OK);
    ASSERT_EQ(vyxutil_utlVyxListAdd(&user.attributes, &attr, sizeof attr), S_OK);

    // A compound-document tree: a node with a child that has a child.
    DmObj* root = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&root, 3, vyxDmObjTypeCpDocLink, nullptr), S_OK);
    auto* children = reinterpret_cast<utlVyxList*>(reinterpret_cast<BYTE*>(root) + 5900);
    ASSERT_EQ(vyxutil_utlVyxListExtend(children, 1, 5908), S_OK);
    auto* child = static_cast<DmObj*>(vyxutil_utlVyxListItem(children, 0, 5908));
    ASSERT_EQ(vyxdmobj_ObjectInitialize(child, 3, vyxDmObjTypeCpDocLink, nullptr), S_OK);
    auto* grandchildren = reinterpret_cast<utlVyxList*>(reinterpret_cast<BYTE*>(child) + 5900);
    ASSERT_EQ(vyxutil_utlVyxListExtend(grandchildren, 2, 5908), S_OK);

    EXPECT_GT(plat::slots::liveCount(), liveBefore);
    vyxdmobj_ObjectFree(asDmObj(&prefs));
    vyxdmobj_ObjectFree(asDmObj(&user));
    vyxdmobj_ObjectAllocFree(&root);
    // Every list block and value buffer went back; LeakSanitizer checks the memory.
    EXPECT_EQ(plat::slots::liveCount(), liveBefore);
    EXPECT_TRUE(allZero(&prefs, 0, sizeof prefs));
    EXPECT_TRUE(allZero(&user, 0, sizeof user));
}

} // namespace
