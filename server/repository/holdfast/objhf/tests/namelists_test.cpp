// server/repository/holdfast/objhf/tests/namelists_test.cpp — the name lists
// of every search kind against a real repository, the reading of an
// access-control list into a security list, and the refusal of the
// administration paths to a user without the right.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"

#include <string>
#include <utility>
#include <vector>

using namespace objhftest;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A name-list search record of one search kind.
class NameListSearch {
public:
    explicit NameListSearch(LONG kind) : record_(std::make_unique<VyxSearch>())
    {
        vyxdmobj_ObjectInitialize(asDmObj(record_.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        record_->lSearchType = kind;
    }
    ~NameListSearch() { vyxdmobj_ObjectFree(asDmObj(record_.get())); }

    NameListSearch& number(std::size_t position, LONG value)
    {
        std::memcpy(area() + position, &value, sizeof value);
        return *this;
    }
    NameListSearch& text(std::size_t position, const std::string& value)
    {
        std::memcpy(area() + position, value.c_str(), value.size() + 1);
        return *this;
    }
    DmObj* get() { return asDmObj(record_.get()); }
    VyxSearch* record() { return record_.get(); }

private:
    BYTE* area() { return reinterpret_cast<BYTE*>(record_.get()) + kNameListParameters; }
    std::unique_ptr<VyxSearch> record_;
};

Entries entriesOf(const utlVyxList& list)
{
    Entries out;
    const auto* e = static_cast<const NameEntry*>(list.pArray.get());
    for (DWORD i = 0; e && i < list.dwNumInList; ++i)
        out.emplace_back(e[i].achName, e[i].achDisplayName);
    return out;
}

std::vector<std::string> namesOf(const utlVyxList& list)
{
    std::vector<std::string> out;
    for (auto& e : entriesOf(list))
        out.push_back(e.first);
    return out;
}

}  // namespace

class NameLists : public Layer {
protected:
    void SetUp() override
    {
        Layer::SetUp();
        auto users = setup.users();
        users.addUser({"tlxconct", "", "", "", "ClientUserRead"}, "connect-secret-1");
        users.addUser({"reader", "", "cn=reader", "rdr", "ClientUserRead"}, "reader-secret-1");
        users.addGroup({"Drafting", "Drafting office", {kClerk, "reader"}});
        users.addGroup({"Records", "", {kClerk}});
    }

    void loginAsClerk()
    {
        setLogin(user.get(), kClerk, kClerkPassword);
        ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    }

    HRESULT read(NameListSearch& search)
    {
        vyxdmobj_NameListFree(&list);
        return vyxobjhf_NameListRead(search.get(), &list, user.get());
    }

    void TearDown() override
    {
        vyxdmobj_NameListFree(&list);
        Layer::TearDown();
    }

    utlVyxList list{};
};

TEST_F(NameLists, UnknownKindsAndSavedSearchesFailWithAnEmptyList)
{
    loginAsAdministrator();
    for (LONG kind : {5, 18, 6, 21, 0}) {
        NameListSearch search(kind);
        EXPECT_EQ(read(search), E_FAIL) << kind;
        EXPECT_EQ(list.dwNumInList, 0u) << kind;
    }
    NameListSearch badFlag(2);
    badFlag.number(kUsersGroupFlag, 7);
    EXPECT_EQ(read(badFlag), E_FAIL);
    NameListSearch badUserFlag(3);
    badUserFlag.number(kGroupsUserFlag, -1);
    EXPECT_EQ(read(badUserFlag), E_FAIL);
}

TEST_F(NameLists, UsersByNameFormWithoutTheConnectUserAndGroupMembersSorted)
{
    loginAsAdministrator();
    struct Case {
        LONG form;
        Entries expected;   // sorted by display name; an empty description shows the name
    } cases[] = {
        {0, {{hftest::kAdmin, "Administrator"}, {"reader", "reader"}, {kClerk, "The clerk"}}},
        {1, {{"", "Administrator"}, {"cn=reader", "cn=reader"}, {"", "The clerk"}}},
        {2, {{"", "Administrator"}, {"rdr", "rdr"}, {"", "The clerk"}}},
    };
    for (const auto& c : cases) {
        NameListSearch search(2);
        search.number(kUsersGroupFlag, 0).number(kUsersNameForm, c.form);
        ASSERT_EQ(read(search), S_OK) << c.form;
        EXPECT_EQ(entriesOf(list), c.expected) << c.form;
    }

    NameListSearch members(2);
    members.number(kUsersGroupFlag, 1).text(kUsersGroupName, "Drafting");
    ASSERT_EQ(read(members), S_OK);
    EXPECT_EQ(entriesOf(list), (Entries{{"reader", "reader"}, {kClerk, "The clerk"}}));

    members.text(kUsersGroupName, "Nowhere");
    EXPECT_EQ(read(members), E_FAIL);
    EXPECT_EQ(list.dwNumInList, 0u);
}

TEST_F(NameLists, GroupsAllAndOfOneUser)
{
    loginAsClerk();
    NameListSearch all(3);
    ASSERT_EQ(read(all), S_OK);
    EXPECT_EQ(entriesOf(list), (Entries{{"Drafting", "Drafting office"}, {"Records", "Records"}}));

    NameListSearch mine(3);
    mine.number(kGroupsUserFlag, 1).text(kGroupsUserName, "reader");
    ASSERT_EQ(read(mine), S_OK);
    EXPECT_EQ(entriesOf(list), (Entries{{"Drafting", "Drafting office"}}));

    mine.text(kGroupsUserName, hftest::kAdmin);
    EXPECT_EQ(read(mine), S_OK) << "no groups is no failure";
    EXPECT_EQ(list.dwNumInList, 0u);
}

TEST_F(NameLists, AttributesByScopeAndExclusion)
{
    loginAsAdministrator();
    auto defs = setup.definitions();
    for (const char* name : {"VYXObjKey", "VYXText1", "VYXNumberX", "VYXTex", "Title", "SOURCE", "user_id"})
        defs.addAttribute({name, std::string(name) + " attribute", hf::kAttrVarChar, 64});
    hf::ItemTypeDef letter;
    letter.name = "Letter";
    letter.attributes = {{"Title"}, {"SOURCE"}, {"VYXObjKey"}};
    defs.addItemType(letter);

    // Without exclusion the fixed properties of every document are listed
    // too; the list is sorted by display name (the attributes' here are
    // their names).
    auto withFixed = [](std::vector<std::string> names) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& n : names)
            entries.emplace_back(n, n);
        const std::pair<const char*, const char*> fixed[] = {
            {"SYSROOTATTRS.ACLCODE", "Access List Code"},  {"SYSROOTATTRS.CREATETS", "Created"},
            {"SYSROOTATTRS.CREATEUSERID", "Created By"},   {"SYSROOTATTRS.LASTCHANGEDTS", "Last Changed"},
            {"SYSROOTATTRS.LASTCHANGEDUSERID", "Last Changed By"}, {"Checked_Out_UserID", "Checked Out By"},
            {"Checked_Out_TS", "Checked Out"}, {"ITEMID", "Item ID"}, {"VERSIONID", "Version ID"},
            {"PID", "Persistent ID"}};
        for (const auto& [name, display] : fixed)
            entries.emplace_back(name, display);
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return vyxutil_utlStricmp(a.second.c_str(), b.second.c_str()) < 0;
        });
        names.clear();
        for (const auto& e : entries)
            names.push_back(e.first);
        return names;
    };
    struct Case {
        LONG scope;
        LONG exclude;
        const char* itemType;
        std::vector<std::string> expected;   // by display name
    } cases[] = {
        {0, 1, "", {"Title", "VYXNumberX", "VYXObjKey", "VYXTex", "VYXText1"}},
        {0, 0, "", withFixed({"SOURCE", "Title", "user_id", "VYXNumberX", "VYXObjKey", "VYXTex", "VYXText1"})},
        {2, 1, "", {"Title", "VYXTex"}},
        {3, 1, "", {"VYXNumberX", "VYXObjKey", "VYXText1"}},
        {1, 1, "Letter", {"Title", "VYXObjKey"}},
        {1, 0, "Letter", withFixed({"SOURCE", "Title", "VYXObjKey"})},
    };
    for (const auto& c : cases) {
        NameListSearch search(4);
        search.number(kPropertiesScope, c.scope).number(kPropertiesExclusion, c.exclude).text(kPropertiesItemType,
                                                                                               c.itemType);
        ASSERT_EQ(read(search), S_OK) << c.scope << "/" << c.exclude;
        EXPECT_EQ(namesOf(list), c.expected) << c.scope << "/" << c.exclude;
    }
    NameListSearch missing(4);
    missing.number(kPropertiesScope, 1).text(kPropertiesItemType, "NoSuchType");
    EXPECT_EQ(read(missing), E_FAIL);
}

TEST_F(NameLists, ItemTypesByScope)
{
    loginAsAdministrator();
    auto defs = setup.definitions();
    for (const char* name : {"VYXCfg", "VYXQueue", "Letter", "TLXFORMS", "vyxfolder"}) {
        hf::ItemTypeDef type;
        type.name = name;
        defs.addItemType(type);
    }
    const std::vector<std::string> parts = {"TLXANNOTATION", "TLXBASE", "TLXBASESTREAM", "TLXBASETEXT", "TLXNOTELOG"};
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a < b; });
        return v;
    };
    std::vector<std::string> ordinary = parts;
    ordinary.insert(ordinary.end(), {"Letter", "vyxfolder"});
    std::vector<std::string> everything = ordinary;
    everything.insert(everything.end(), {"VYXCfg", "VYXQueue"});

    struct Case {
        LONG scope;
        HRESULT result;
        std::vector<std::string> expected;
    } cases[] = {
        {202, S_OK, {"VYXCfg", "VYXQueue"}},
        {200, S_OK, ordinary},
        {201, S_OK, ordinary},
        {1, S_OK, everything},
        {77, E_FAIL, {}},
    };
    for (const auto& c : cases) {
        NameListSearch search(16);
        search.number(kItemTypesScope, c.scope);
        EXPECT_EQ(read(search), c.result) << c.scope;
        // Entries carry no display name, so the sort by display name keeps
        // the repository's order; compare as sets.
        EXPECT_EQ(sorted(namesOf(list)), sorted(c.expected)) << c.scope;
        for (const auto& e : entriesOf(list))
            EXPECT_EQ(e.second, "") << e.first;
    }
}

TEST_F(NameLists, ResourceManagersAndTheirCollections)
{
    loginAsClerk();
    NameListSearch managers(17);
    ASSERT_EQ(read(managers), S_OK);
    EXPECT_EQ(entriesOf(list), (Entries{{"RMDB", ""}}));

    NameListSearch collections(19);
    collections.text(kCollectionsRmName, "RMDB");
    ASSERT_EQ(read(collections), S_OK);
    EXPECT_EQ(entriesOf(list), (Entries{{"CBR.CLLCT001", ""}}));

    collections.text(kCollectionsRmName, "NoSuchRM");
    EXPECT_EQ(read(collections), E_FAIL);
    EXPECT_EQ(list.dwNumInList, 0u);
}

TEST_F(NameLists, SecurityNamesByTypeAndFilter)
{
    loginAsAdministrator();
    auto authorization = setup.authorization();
    for (const char* name : {"VYXPublicEditACL", "VYXServiceACL", "DraftACL", "Draft_2ACL", "VYX12ACL"})
        authorization.addAcl({0, name, "", {{kClerk, hf::kPatronUser, "ClientUserEdit"}}});

    struct Case {
        const char* what;
        LONG type;
        const char* filter;
        const char* setName;
        HRESULT result;
        std::vector<std::string> expected;
    } cases[] = {
        {"lists, excluded and dynamic ones left out", 0, "", "", S_OK, {"DraftACL", "Draft_2ACL", "PublicReadACL"}},
        {"lists by filter, case ignored", 0, "draft%", "", S_OK, {"DraftACL", "Draft_2ACL"}},
        {"'_' is one character", 0, "Draft_ACL", "", E_FAIL, {}},
        {"a filter's quote is a character", 0, "Draft'%", "", E_FAIL, {}},
        {"privileges", 1, "", "", S_OK,
         {"DefinitionAdmin", "ItemAdd", "ItemCheckOut", "ItemDelete", "ItemRead", "ItemUpdate", "UserACLOwner",
          "UserAdmin"}},
        {"privilege groups", 2, "", "", S_OK, {"ItemPrivs"}},
        {"privilege sets by filter", 3, "Client%", "", S_OK, {"ClientUserEdit", "ClientUserRead"}},
        {"privilege sets unfiltered", 3, "", "", S_OK, {"AllPrivs", "ClientUserEdit", "ClientUserRead"}},
        {"privileges of a set are not listed", 3, "", "AllPrivs", E_FAIL, {}},
        {"privileges of a group are not listed", 2, "", "ItemPrivs", E_FAIL, {}},
        {"unknown type", 9, "", "", E_FAIL, {}},
    };
    for (const auto& c : cases) {
        NameListSearch search(20);
        search.text(kSecurityNameFilter, c.filter).number(kSecurityType, c.type).text(kSecuritySetName, c.setName);
        EXPECT_EQ(read(search), c.result) << c.what;
        EXPECT_EQ(namesOf(list), c.expected) << c.what;
        for (const auto& e : entriesOf(list))
            EXPECT_EQ(e.first, e.second) << c.what;
    }
}

TEST(NameFilter, PercentAnyRunUnderscoreOneCaseIgnored)
{
    struct Case {
        const char* name;
        const char* filter;
        bool matches;
    } cases[] = {
        {"DraftACL", "draftacl", true}, {"DraftACL", "%ACL", true},   {"DraftACL", "D%t%L", true},
        {"DraftACL", "Draft", false},   {"DraftACL", "_raftACL", true}, {"DraftACL", "%%", true},
        {"", "%", true},                {"", "_", false},             {"a%b", "a%b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyxobjhf_NameMatchesFilter(c.name, c.filter), c.matches) << c.name << " ~ " << c.filter;
}

TEST_F(NameLists, AccessControlListIntoASecurityList)
{
    loginAsClerk();
    auto authorization = setup.authorization();
    authorization.addAcl({0, "MixedACL", "", {{kClerk, hf::kPatronUser, "ClientUserEdit"},
                                              {"", hf::kPatronUser, "ClientUserRead"},
                                              {"Drafting", hf::kPatronGroup, "ClientUserRead"},
                                              {hf::kPublicPatron, hf::kPatronPublic, "ClientUserRead"}}});
    authorization.addAcl({0, "NamelessACL", "", {{"", hf::kPatronGroup, "ClientUserRead"}}});
    authorization.addAcl({0, "EmptyACL", "", {}});

    struct Expected {
        std::string name;
        std::string privilegeSet;
        DWORD kind;
    };
    struct Case {
        const char* acl;
        HRESULT result;
        std::vector<Expected> entries;
    } cases[] = {
        {"MixedACL", S_OK, {{kClerk, "ClientUserEdit", 1}, {"Drafting", "ClientUserRead", 2},
                            {hf::kPublicPatron, "ClientUserRead", 4}}},
        {"NamelessACL", S_OK, {}},
        {"EmptyACL", E_FAIL, {}},
        {"NoSuchACL", E_FAIL, {}},
    };
    for (const auto& c : cases) {
        NameListSearch search(21);
        search.text(kAclName, c.acl);
        utlVyxList security{};
        EXPECT_EQ(vyxobjhf_AclPrivSetListRead(search.get(), &security, user.get()), c.result) << c.acl;
        EXPECT_EQ(search.record()->lSubType, 24) << c.acl;
        ASSERT_EQ(security.dwNumInList, c.entries.size()) << c.acl;
        const auto* e = static_cast<const AccessEntry*>(security.pArray.get());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(std::string(e[i].achName), c.entries[i].name) << c.acl << " " << i;
            EXPECT_EQ(std::string(e[i].achName + kAclEntryNameSize), c.entries[i].privilegeSet) << c.acl << " " << i;
            EXPECT_EQ(e[i].dwAccess, c.entries[i].kind) << c.acl << " " << i;
        }
        vyxdmobj_SecurityListFree(&security);
    }
}

TEST_F(NameLists, UsersWithAndWithoutAPrivilege)
{
    loginAsAdministrator();
    struct Case {
        const char* what;
        const char* privilege;
        const char* filterUser;
        LONG mode;
        std::vector<std::string> expected;
    } cases[] = {
        {"with UserAdmin", "UserAdmin", "", 0, {hftest::kAdmin}},
        {"without ItemAdd", "ItemAdd", "", 1, {"reader", "tlxconct"}},
        {"any mode takes everyone", "ItemAdd", "", 5, {hftest::kAdmin, "reader", kClerk, "tlxconct"}},
        {"unknown privilege: nobody has it", "NoSuchPriv", "", 0, {}},
        {"filter user lacks it, asked with", "ItemAdd", "reader", 0, {}},
        {"filter user has it, asked without", "ItemRead", kClerk, 1, {}},
        {"filter user has it, asked with", "ItemAdd", kClerk, 0, {kClerk}},
        {"unknown filter user", "ItemAdd", "nobody", 0, {}},
    };
    for (const auto& c : cases) {
        NameListSearch search(22);
        search.text(kPrivUsersPrivilege, c.privilege).text(kPrivUsersFilterUser, c.filterUser).number(kPrivUsersMode,
                                                                                                      c.mode);
        EXPECT_EQ(read(search), S_OK) << c.what;
        auto names = namesOf(list);
        std::sort(names.begin(), names.end());
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << c.what;
    }

    LONG has = -1;
    EXPECT_EQ(vyxobjhf_CheckUserForPriv(kClerk, "ItemUpdate", user.get(), &has), S_OK);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(vyxobjhf_CheckUserForPriv("reader", "ItemUpdate", user.get(), &has), S_OK);
    EXPECT_EQ(has, 0);
    EXPECT_EQ(vyxobjhf_CheckUserForPriv("nobody", "ItemUpdate", user.get(), &has), S_OK);
    EXPECT_EQ(has, 0);
}

TEST_F(NameLists, AdministrationPathsRefuseAUserWithoutTheRight)
{
    loginAsClerk();
    const HRESULT refused = plat::hresult(0x80040000u | hf::kErrNotAuthorized);

    NameListSearch everyone(22);
    everyone.text(kPrivUsersPrivilege, "UserAdmin").number(kPrivUsersMode, 0);
    EXPECT_EQ(read(everyone), refused);
    EXPECT_EQ(list.dwNumInList, 0u);
    EXPECT_EQ(errorOf(user.get()).lNativeCode, 0);
    EXPECT_NE(std::string(errorOf(user.get()).achText).find("UserAdmin"), std::string::npos);

    NameListSearch other(22);
    other.text(kPrivUsersPrivilege, "UserAdmin").text(kPrivUsersFilterUser, hftest::kAdmin).number(kPrivUsersMode, 0);
    EXPECT_EQ(read(other), refused);

    LONG has = -1;
    EXPECT_EQ(vyxobjhf_CheckUserForPriv(hftest::kAdmin, "UserAdmin", user.get(), &has), refused);
    EXPECT_EQ(has, 0);

    // About himself the user may ask.
    NameListSearch himself(22);
    himself.text(kPrivUsersPrivilege, "ItemAdd").text(kPrivUsersFilterUser, kClerk).number(kPrivUsersMode, 0);
    EXPECT_EQ(read(himself), S_OK);
    EXPECT_EQ(namesOf(list), std::vector<std::string>{kClerk});
    EXPECT_EQ(vyxobjhf_CheckUserForPriv(kClerk, "UserAdmin", user.get(), &has), S_OK);
    EXPECT_EQ(has, 0);

    // The administrator's record reads another user's groups only for a
    // user who holds the right; his own groups always.
    setLogin(admin.get(), hftest::kAdmin, hftest::kAdminPassword);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(admin.get()), S_OK);
    NameListSearch groups(3);
    groups.number(kGroupsUserFlag, 1).text(kGroupsUserName, "reader");
    EXPECT_EQ(vyxobjhf_NameListRead(groups.get(), &list, admin.get()), refused);
    EXPECT_EQ(list.dwNumInList, 0u);
    groups.text(kGroupsUserName, kClerk);
    EXPECT_EQ(vyxobjhf_NameListRead(groups.get(), &list, admin.get()), S_OK);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"Drafting", "Records"}));
}
