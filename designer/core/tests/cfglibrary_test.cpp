// designer/core/tests/cfglibrary_test.cpp — the configuration utilities on a
// Holdfast library on disk: the existence checks before an add, deletes with
// and without a question, a link deleted rather than the object it links,
// child lists past one page of 500, and reads with the cache asked first.

#include "designer/core/tests/holdfastlib.h"

#include "designer/cfgutil/vyxcfgutil.h"
#include "server/commands/tests/support/holdfastdriver.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

using designertest::LibraryList;
using designertest::storedNames;

constexpr LONG kRole = 8;
constexpr LONG kState = 10;

// The user and group picker and its controls.
constexpr UINT kPicker = 30680;
constexpr int kPickerAdd = 30682;
constexpr int kPickerList = 30683;

// The link to the role of the name at the top of the tree, whose users are
// linked below it.
CfgLink roleLink(const char* name)
{
    CfgLink role{};
    role.hdr.objType = vyxDmObjTypeCfgLink;
    role.lNodeCount = 1;
    role.aNodes[0].objType = kRole;
    vyxutil_utlSafeStrcpy(role.aNodes[0].achName, 65, name);
    return role;
}

struct OwnedObject {
    OwnedObject(LONG kind, const char* name, const char* area = "")
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
        vyxutil_utlSafeStrcpy(object->hdr.achName2, sizeof object->hdr.achName2, area);
    }
    ~OwnedObject() { vyxdmobj_ObjectAllocFree(&object); }
    DmObj* object = nullptr;
};

class CfgLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int repositories = 0;
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");   // its trace logs live on
        ASSERT_TRUE(pinned);
        designertest::holdfastLibrary(libraries, "cfg_repository_" + std::to_string(++repositories));
        lib = libraries.at(0);
    }
    LibraryList libraries;
    ClientLib* lib = nullptr;
};

CfgNode treeNode(SHORT type, const char* name, bool stored)
{
    CfgNode n{};
    n.nodeType = type;
    vyxutil_utlSafeStrcpy(n.header.achName, sizeof n.header.achName, name);
    n.stored = stored ? 1 : 0;
    return n;
}

TEST_F(CfgLibrary, AnExistingNameIsReplacedOnlyWhenTheUserSaysSoAndNeverAcrossAreas)
{
    designertest::writeObjects(lib, kRole, {"Author"});
    qantest::UiScript ui;
    OwnedObject again(kRole, "Author");
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
    EXPECT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(again.object, nullptr, 3, lib, {}), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].type & plat::MB_TYPEMASK, plat::MB_YESNO);
    EXPECT_NE(ui.messageBoxes()[0].text.find("The Role Author exists already"), std::string::npos) << ui.messageBoxes()[0].text;

    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    EXPECT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(again.object, nullptr, 3, lib, {}), S_OK);

    OwnedObject elsewhere(kRole, "Author", "Plant");
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDOK; });
    EXPECT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(elsewhere.object, nullptr, 3, lib, {}), E_FAIL);
    ASSERT_EQ(ui.messageBoxes().size(), 3u);
    EXPECT_NE(ui.messageBoxes()[2].text.find("Global Area"), std::string::npos) << ui.messageBoxes()[2].text;
    EXPECT_EQ(storedNames(lib, kRole), std::vector<std::string>{"Author"});

    OwnedObject fresh(kRole, "Editor");
    EXPECT_EQ(vyxcfgutil_cfgobjAddToLibraryCmd(fresh.object, nullptr, 3, lib, {}), S_OK);
    EXPECT_EQ(ui.messageBoxes().size(), 3u) << "a new name asks nothing";
    EXPECT_EQ(storedNames(lib, kRole), (std::vector<std::string>{"Author", "Editor"}));
}

// The existence check asks about the object of the name sent only: a
// property definition sent with no name read back another property of the
// library, and the question offered to replace that one.
TEST_F(CfgLibrary, TheExistenceCheckAsksAboutNoObjectOfAnotherName)
{
    constexpr LONG kPropertyDefinition = 2;
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDNO);
    OwnedObject unnamed(kPropertyDefinition, "");
    vyxcfgutil_cfgobjVerifyIfExists(unnamed.object, lib, {});
    for (const auto& box : ui.messageBoxes())
        ADD_FAILURE() << "asked: " << box.text;
}

// Select Users on a role's users: the administrator picked and added is
// linked; picked and added again, the picker says he is listed already,
// by the name it shows and the one the tree shows, and the library holds
// him once.
TEST_F(CfgLibrary, AUserAddedWhereHeIsListedAlreadyIsToldByName)
{
    designertest::writeObjects(lib, kRole, {"Author"});
    CfgLink role = roleLink("Author");
    const auto holders = [&] {
        CfgLink below = role;
        below.aNodes[below.lNodeCount++].objType = vyxDmObjTypeUserCfg;
        utlVyxList found{};
        EXPECT_EQ(vyxcfgutil_cfgobjGetCfgLinkList(&found, reinterpret_cast<const DmObj*>(&below), lib), S_OK);
        std::vector<std::string> names;
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject)); ++i)
            names.push_back(vyxutil_utlVyxListItems<PartialObject>(found)[i].hdr.achName);
        vyxdmobj_PartialObjectListFree(&found);
        return names;
    };
    qantest::UiScript ui;
    ui.answerMessageBoxes(plat::IDOK);
    const auto pickTheAdministrator = [](plat::DialogDriver& d) {
        // The list shows the users by their display names.
        EXPECT_TRUE(d.selectText(kPickerList, "Administrator")) << ::testing::PrintToString(d.items(kPickerList));
        EXPECT_TRUE(d.press(kPickerAdd));
        EXPECT_TRUE(d.press(plat::IDOK));   // Close
    };
    for (int round = 1; round <= 2; ++round) {
        ui.answerOnce(kPicker, pickTheAdministrator);
        vyxcfgutil_BuildUserCfgLink(&role, lib, {});
        EXPECT_EQ(holders(), std::vector<std::string>{designertest::kAdmin}) << "round " << round;
    }
    ASSERT_EQ(ui.messageBoxes().size(), 1u) << "the first Add links him without a word";
    const std::string told = ui.messageBoxes()[0].text;
    EXPECT_NE(told.find("user Administrator (admin) is listed here already"), std::string::npos) << told;
}

// The user and group picker, to pick and to link (Select Groups is the same
// picker over the groups): Add takes the rows selected, so it is enabled
// only while one is (with none it did nothing, and the picker stayed open
// without a word).
TEST_F(CfgLibrary, ThePickersAddIsEnabledOnlyWhileARowIsSelected)
{
    designertest::writeObjects(lib, kRole, {"Author"});
    CfgLink role = roleLink("Author");
    struct Case {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"Select Users", [&] { utlVyxList chosen{}; vyxcfgutil_SelectUsers(&chosen, 10, lib, 1, {}); vyxdmobj_NameListFree(&chosen); }},
        {"users of a role", [&] { vyxcfgutil_BuildUserCfgLink(&role, lib, {}); }},
    };
    for (const Case& c : cases) {
        qantest::UiScript ui;
        ui.answerMessageBoxes(plat::IDOK);
        bool ran = false;
        ui.answerOnce(kPicker, [&](plat::DialogDriver& d) {
            ran = true;
            EXPECT_FALSE(d.items(kPickerList).empty()) << c.what;
            EXPECT_FALSE(d.enabled(kPickerAdd)) << c.what << ": nothing selected as it opens";
            EXPECT_TRUE(d.selectItems(kPickerList, {0})) << c.what;
            EXPECT_TRUE(d.enabled(kPickerAdd)) << c.what << ": a row selected";
            EXPECT_TRUE(d.selectItems(kPickerList, {})) << c.what;
            EXPECT_FALSE(d.enabled(kPickerAdd)) << c.what << ": the selection cleared";
            d.close();
        });
        c.open();
        EXPECT_TRUE(ran) << c.what;
        EXPECT_TRUE(ui.messageBoxes().empty()) << c.what;
    }
}

TEST_F(CfgLibrary, ALinkedNodeDeletesItsLinkAndATopLevelNodeItsObject)
{
    designertest::writeObjects(lib, kRole, {"Author"});
    designertest::writeObjects(lib, kState, {"Draft"});
    qantest::UiScript ui;
    CfgLink link{};
    link.hdr.objType = vyxDmObjTypeCfgLink;
    link.lNodeCount = 2;
    link.aNodes[0].objType = kState;
    vyxutil_utlSafeStrcpy(link.aNodes[0].achName, 65, "Draft");
    link.aNodes[1].objType = kRole;
    vyxutil_utlSafeStrcpy(link.aNodes[1].achName, 65, "Author");
    ui.answerMessageBoxes(plat::IDOK);
    ASSERT_EQ(vyxcfgutil_cfgobjProcessCfgLinkCmd(&link, nullptr, lib, {}, kCfgLinkAdd), S_OK)
        << (ui.messageBoxes().empty() ? std::string() : ui.messageBoxes()[0].text);
    EXPECT_TRUE(ui.windows().empty()) << "nothing else uses the state: no propagation";

    // The tree: the library, the state, the role linked below it, and the role on its own.
    plat::Slot<ClientLib> slot = plat::Slot<ClientLib>::adopt(lib);
    CfgNode root{};
    CfgNode library = treeNode(kCfgNodeLibrary, designertest::kLibraryName, false);
    library.library = slot;
    library.adminStatus = 1;
    vyxcfgutil_cfgobjAddToList(&library, &root);
    CfgNode* libraryNode = vyxcfgNodeChild(&root, 0);
    const CfgNode stateModel = treeNode(5121, "Draft", true);
    const CfgNode roleModel = treeNode(5131, "Author", true);
    const CfgNode linkedModel = treeNode(5131, "", true);
    vyxcfgutil_cfgobjAddToList(&stateModel, libraryNode);
    vyxcfgutil_cfgobjAddToList(&roleModel, libraryNode);
    CfgNode* state = vyxcfgNodeChild(libraryNode, 0);
    CfgLink below{};   // the roles linked below the state: the path ends in the kind asked for
    below.hdr.objType = vyxDmObjTypeCfgLink;
    below.lNodeCount = 2;
    below.aNodes[0] = link.aNodes[0];
    below.aNodes[1].objType = kRole;
    ASSERT_EQ(vyxcfgutil_cfgobjBuildCfgLinkList(&linkedModel, &below, state), S_OK);
    ASSERT_EQ(state->childCount, 1u);
    EXPECT_STREQ(vyxcfgNodeChild(state, 0)->header.achName, "Author");

    // Deleting the role itself asks first: the state refers to it.
    OwnedObject author(kRole, "Author");
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
    EXPECT_EQ(vyxcfgutil_cfgobjDelete(author.object, lib, 1, {}), 0);
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes()[0].text.find("Author"), std::string::npos);
    EXPECT_EQ(storedNames(lib, kRole), std::vector<std::string>{"Author"});

    LONG confirmed = 0;
    EXPECT_EQ(vyxcfgutil_cfgobjHandleGenericDelete({}, vyxcfgNodeChild(state, 0), kRole, &confirmed, 1, 1), 1);
    EXPECT_EQ(storedNames(lib, kRole), std::vector<std::string>{"Author"}) << "the link went, the role stays";
    vyxcfgutil_cfgobjFree(state);
    vyxcfgutil_cfgobjBuildCfgLinkList(nullptr, &below, state);
    EXPECT_EQ(state->childCount, 0u);

    EXPECT_EQ(vyxcfgutil_cfgobjHandleGenericDelete({}, vyxcfgNodeChild(libraryNode, 1), kRole, &confirmed, 1, 1), 1);
    EXPECT_TRUE(storedNames(lib, kRole).empty()) << "nothing referred to it: deleted without a question";
    EXPECT_EQ(ui.messageBoxes().size(), 1u) << "no question once nothing refers to it";
    vyxcfgutil_cfgobjFree(&root);
    slot.release();
}

// The search record goes to the library and back: a page of two at a time
// ends with every role once, the flag cleared on the last page.
TEST_F(CfgLibrary, ASearchSentAgainWhileMoreAreFlaggedGivesTheNextPage)
{
    designertest::writeObjects(lib, kRole, {"Erin", "Dave", "Carol", "Bob", "Alice"});
    DmObj* search = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    auto setLong = [&](std::size_t at, LONG value) {
        std::memcpy(reinterpret_cast<BYTE*>(search) + at, &value, sizeof value);
    };
    setLong(kCfgSearchScope, 1);
    setLong(kCfgSearchType, 2);
    setLong(kCfgSearchObjectType, kRole);
    setLong(kCfgSearchMaxResults, 2);
    setLong(kCfgSearchPathCount, 1);
    setLong(kCfgSearchAllObjects, 1);
    std::vector<std::string> seen;
    std::vector<DWORD> pages;
    for (int call = 0; call < 6; ++call) {
        utlVyxList page{};
        ASSERT_EQ(vyxcfgutil_cfgobjSearch(nullptr, &page, reinterpret_cast<VyxSearch*>(search), lib, {}), S_OK);
        pages.push_back(page.dwNumInList);
        for (DWORD i = 0; i < page.dwNumInList; ++i)
            seen.emplace_back(vyxutil_utlVyxListItems<PartialObject>(page)[i].hdr.achName);
        vyxdmobj_PartialObjectListFree(&page);
        if (reinterpret_cast<VyxSearch*>(search)->lLimit1 != 1)
            break;
    }
    vyxdmobj_ObjectAllocFree(&search);
    EXPECT_EQ(pages, (std::vector<DWORD>{2, 2, 1}));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Alice", "Bob", "Carol", "Dave", "Erin"}));
}

// A driver double serves the pages here, as writing more than 500 objects
// through the Holdfast object layer takes minutes (each add compares its name
// with every stored object of the type): 500, 500 and 120 roles, each page
// in reverse name order, the more-results flag set on the first two. The
// object layer's own paging is tested in its tests.
TEST(CfgPaging, MoreThanOnePageOfObjectsAllBecomeChildrenInNameOrder)
{
    cmdtest::DriverRef driver(cmdtest::HoldfastDriver::create("PagedLib"));
    int pages = 0;
    driver->intercept = [&](cmdtest::Call call, VARIANT* search, VARIANT* results) -> std::optional<HRESULT> {
        if (call != cmdtest::Call::VyxSearchCmd)
            return std::nullopt;
        DmObj* record = nullptr;
        vyxdmobj_ObjectAllocInitialize(&record, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        vyxdmobj_ObjectFree(record);
        vyxdmobj_ObjectCreateFromVariant(record, search);
        EXPECT_EQ(reinterpret_cast<VyxSearch*>(record)->lLimit2, 500);
        const int page = pages++;
        const int count = page < 2 ? 500 : 120;
        utlVyxList list{};
        vyxdmobj_PartialObjectListCreate(&list, 0);
        for (int i = count - 1; i >= 0; --i) {
            PartialObject entry{};
            entry.hdr.objType = 8;
            std::snprintf(entry.hdr.achName, sizeof entry.hdr.achName, "Role%04d", page * 500 + i);
            vyxdmobj_PartialObjectListAddObject(&list, &entry);
        }
        reinterpret_cast<VyxSearch*>(record)->lLimit1 = page < 2 ? 1 : 0;
        vyxdmobj_ObjectWriteToVariant(search, record);
        vyxdmobj_PartialObjectListWriteToVariant(results, &list);
        vyxdmobj_PartialObjectListFree(&list);
        vyxdmobj_ObjectAllocFree(&record);
        return S_OK;
    };
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    lib->session.hdr.libType = vyxLibTypeHoldfastMgr;
    lib->pIVyxDmsLibrary = VyxDmsLibrarySlot::adopt(driver.get());
    plat::Slot<ClientLib> slot = plat::Slot<ClientLib>::adopt(lib.get());
    CfgNode root{};
    CfgNode library = treeNode(kCfgNodeLibrary, "PagedLib", false);
    library.library = slot;
    vyxcfgutil_cfgobjAddToList(&library, &root);
    CfgNode* libraryNode = vyxcfgNodeChild(&root, 0);
    CfgNode model = treeNode(5131, "", true);
    model.draggable = 1;
    ASSERT_EQ(vyxcfgutil_cfgobjBuildCfgList(&model, libraryNode, kRole), S_OK);
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(libraryNode->childCount, 1120u);
    EXPECT_STREQ(vyxcfgNodeChild(libraryNode, 0)->header.achName, "Role0000");
    EXPECT_STREQ(vyxcfgNodeChild(libraryNode, 1119)->header.achName, "Role1119");
    EXPECT_EQ(vyxcfgNodeChild(libraryNode, 700)->draggable, 1) << "each child is a copy of the model";
    vyxcfgutil_cfgobjFree(&root);
    lib->pIVyxDmsLibrary.release();
    slot.release();
}

TEST_F(CfgLibrary, ReadsAskTheLibraryWhenTheCacheCannotAnswer)
{
    designertest::writeObjects(lib, kRole, {"Author"});
    OwnedObject role(kRole, "Author");
    EXPECT_EQ(vyxcfgutil_cfgRead(role.object, lib, 1), S_OK) << "no cache server here: the library answers";
    EXPECT_STREQ(role.object->hdr.achName, "Author");
    OwnedObject unnamed(kRole, "");
    EXPECT_EQ(vyxcfgutil_cfgRead(unnamed.object, lib, 0), E_FAIL);
    OwnedObject missing(kRole, "Nobody");
    EXPECT_LT(vyxcfgutil_cfgRead(missing.object, lib, 0), 0);
}

}  // namespace
