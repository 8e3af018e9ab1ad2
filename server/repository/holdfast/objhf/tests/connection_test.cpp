// server/repository/holdfast/objhf/tests/connection_test.cpp — log-in and
// log-out, refused log-ins, the user's information, the administrator
// connection, exception conversion, the entry points and the folder command.

#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/fileini.h"


#include <filesystem>

using namespace objhftest;

class Connection : public Layer {};

TEST_F(Connection, AllThirteenEntryPointsAreFoundByName)
{
    const char* names[] = {"vyxobjhf_ConnectionLogin",   "vyxobjhf_ConnectionLogout", "vyxobjhf_ConnectionGetInfo",
                           "vyxobjhf_ObjectListRead",    "vyxobjhf_ObjectListWrite",  "vyxobjhf_ObjectListDelete",
                           "vyxobjhf_NameListRead",      "vyxobjhf_AclPrivSetListRead", "vyxobjhf_DocCmd",
                           "vyxobjhf_FolderCmd",         "vyxobjhf_DocSearch",        "vyxobjhf_CfgSearch",
                           "vyxobjhf_CpDocListSearch"};
    // Loaded by name from the module folder, as the driver loads it.
    plat::ModuleHandle module = plat::loadModule("QanObjHf");
    ASSERT_TRUE(module) << plat::moduleErrorText();
    for (const char* n : names)
        EXPECT_NE(plat::moduleSymbol(module, n), nullptr) << n;
    EXPECT_EQ(plat::moduleSymbol(module, "vyxobjhf_HandleException"), nullptr) << "internal functions stay hidden";
    plat::unloadModule(module);
}

TEST_F(Connection, LogsInAgainOnAConnectedRecordAndLogsOut)
{
    setLogin(user.get(), kClerk, kClerkPassword);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    EXPECT_EQ(user->lLoggedIn, 1);
    HfDatastore* first = user->datastore;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    EXPECT_EQ(user->datastore, first) << "the datastore object is reused";
    EXPECT_TRUE(first->connection.isConnected());
    EXPECT_EQ(vyxobjhf_ConnectionLogout(user.get()), S_OK);
    EXPECT_EQ(user->datastore, nullptr);
    EXPECT_EQ(user->lLoggedIn, 0);
    EXPECT_EQ(vyxobjhf_ConnectionLogout(admin.get()), S_OK) << "never connected";
}

TEST_F(Connection, LibraryLogTellsConnectionsButNeverThePassword)
{
    user->session.lSessionLog = 1;
    setText(user->session.achSessionLogFile, "objhf_connection.log");
    setLogin(user.get(), kClerk, kClerkPassword);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    ASSERT_EQ(vyxobjhf_ConnectionLogout(user.get()), S_OK);
    setLogin(user.get(), kClerk, "wrong-password-here");
    EXPECT_NE(vyxobjhf_ConnectionLogin(user.get()), S_OK);

    const std::string log = hftest::readFile(qantest::dataHome() / "log" / "objhf_connection.log");
    for (const char* line : {"vyxobjhf_ConnectionLogin - start", "Connecting as: clerk",
                             "Disconnecting current session: clerk", "Finished disconnecting current session: clerk",
                             "Disconnecting session: clerk", "Total session time:", "Repository exception 394"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find(kClerkPassword), std::string::npos);
    EXPECT_EQ(log.find("wrong-password-here"), std::string::npos);
}

TEST_F(Connection, RefusedLoginsGiveTheLayersCodesAndFillTheErrorBlock)
{
    struct Case {
        const char* what;
        const char* userId;
        const char* password;
        std::string repository;
        HRESULT expected;
        LONG native;
    } cases[] = {
        {"wrong password", kClerk, "not-the-password", {}, plat::hresult(0x80044D05), 7127},
        {"unknown user", "nobody", kClerkPassword, {}, plat::hresult(0x80044D05), 7127},
        {"no such repository", kClerk, kClerkPassword, "NoSuchRepository", plat::hresult(0x8004018A), 7130},
    };
    for (const auto& c : cases) {
        std::memset(user->session.errorDesc, 0, sizeof user->session.errorDesc);
        setLogin(user.get(), c.userId, c.password, c.repository);
        EXPECT_EQ(vyxobjhf_ConnectionLogin(user.get()), c.expected) << c.what;
        EXPECT_EQ(user->lLoggedIn, 0) << c.what;
        EXPECT_EQ(user->datastore, nullptr) << c.what;
        const VyxErrorBlock& e = errorOf(user.get());
        EXPECT_EQ(e.dwSource, 3u) << c.what;
        EXPECT_EQ(e.hrCode, c.expected) << c.what;
        EXPECT_EQ(e.lNativeCode, c.native) << c.what;
        EXPECT_STRNE(e.achText, "") << c.what;
        EXPECT_EQ(std::string(e.achText).find(c.password), std::string::npos) << c.what << ": no password in texts";
    }
}

TEST_F(Connection, GetInfoReadsUserGroupsAndRights)
{
    auto users = setup.users();
    users.addGroup({"Drafting", "Drafting office", {kClerk}});
    users.addGroup({"Records", "Records office", {kClerk}});

    struct Case {
        const char* what;
        const char* userId;
        const char* password;
        const char* requestedGroup;
        const char* group;
        const char* groupDescription;
        LONG administrator;
        LONG aclOwner;
    } cases[] = {
        {"requested group kept, case ignored", kClerk, kClerkPassword, "records", "Records", "Records office", 0, 0},
        {"unknown group: the first", kClerk, kClerkPassword, "Nowhere", "Drafting", "Drafting office", 0, 0},
        {"administrator by AllPrivs, in no group", hftest::kAdmin, hftest::kAdminPassword, "Records", "", "", 1, 1},
    };
    for (const auto& c : cases) {
        setLogin(user.get(), c.userId, c.password);
        setText(user->session.holdfast.achGroup, c.requestedGroup);
        ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK) << c.what;
        ASSERT_EQ(vyxobjhf_ConnectionGetInfo(user.get()), S_OK) << c.what;
        const auto& s = user->session.holdfast;
        EXPECT_STREQ(s.achUser, c.userId) << c.what;
        EXPECT_STREQ(s.achGroup, c.group) << c.what;
        EXPECT_STREQ(s.achGroupDescription, c.groupDescription) << c.what;
        EXPECT_EQ(s.lFullAccess, c.administrator) << c.what;
        EXPECT_EQ(s.lAclOwner, c.aclOwner) << c.what;
    }
    EXPECT_EQ(user->session.holdfast.groups.dwNumInList, 0u);
}

TEST_F(Connection, OnlyTheExactPrivilegeSetNameMakesAnAdministrator)
{
    setup.authorization().addPrivilegeSet({"ALLPRIVS", "Look-alike", {"ItemRead"}});
    setup.users().addUser({"shouter", "", "", "", "ALLPRIVS"}, "shouter-secret");
    setLogin(user.get(), "shouter", "shouter-secret");
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    ASSERT_EQ(vyxobjhf_ConnectionGetInfo(user.get()), S_OK);
    EXPECT_EQ(user->session.holdfast.lFullAccess, 0);
    EXPECT_EQ(user->session.holdfast.lAclOwner, 0);
}

TEST_F(Connection, ConfiguredAdministratorAccountsCountIgnoringCase)
{
    const std::string ini = (qantest::dataHome() / objhf::kSettingsFile).string();
    ASSERT_EQ(vyxutil_filePutIniFileSetting("someone; CLERK ", objhf::kSettingsSection, objhf::kSettingAdminAccounts,
                                            ini.c_str()),
              S_OK);
    setLogin(user.get(), kClerk, kClerkPassword);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    ASSERT_EQ(vyxobjhf_ConnectionGetInfo(user.get()), S_OK);
    EXPECT_EQ(user->session.holdfast.lFullAccess, 1);
    std::filesystem::remove(ini);
}

TEST_F(Connection, AdministratorConnectionFollowsTheLibraryConfiguration)
{
    setLogin(user.get(), kClerk, kClerkPassword);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);

    LibCfg cfg{};
    vyxdmobj_ObjectInitialize(asDmObj(&cfg), vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
    setText(cfg.achAdminUserId, hftest::kAdmin);
    DWORD size = sizeof cfg.achAdminPassword;
    ASSERT_TRUE(vyxutil_utlStringEncrypt(cfg.achAdminPassword, &size, hftest::kAdminPassword,
                                         static_cast<DWORD>(std::strlen(hftest::kAdminPassword)), nullptr, 0));

    cfg.dwAdminLoginOptions = 0;
    EXPECT_EQ(vyxobjhf_AdminSessionFromLibCfg(user.get(), &cfg), E_FAIL) << "administrator log-in not enabled";
    EXPECT_STREQ(admin->achClearPassword, "");

    cfg.dwAdminLoginOptions = 1;
    ASSERT_EQ(vyxobjhf_AdminSessionFromLibCfg(user.get(), &cfg), S_OK);
    EXPECT_STREQ(admin->session.holdfast.achUser, hftest::kAdmin);
    EXPECT_EQ(admin->session.holdfast.lFullAccess, 1);
    EXPECT_EQ(admin->session.holdfast.groups.dwNumInList, 0u);
    EXPECT_EQ(vyxobjhf_GetAdminSession(user.get()), S_OK) << "password known: logs in";
    ASSERT_NE(admin->datastore, nullptr);
    EXPECT_EQ(admin->datastore->connection.userName(), hftest::kAdmin);
    admin->session.holdfast.lKeepSession = 1;
    HfDatastore* kept = admin->datastore;
    EXPECT_EQ(vyxobjhf_GetAdminSession(user.get()), S_OK);
    EXPECT_EQ(admin->datastore, kept) << "a kept administrator session is used as it is";

    // With the administrator connected, the user's information comes through
    // it, his own groups too, though he holds no user administration right.
    setup.users().addGroup({"Drafting", "Drafting office", {kClerk}});
    ASSERT_EQ(vyxobjhf_ConnectionGetInfo(user.get()), S_OK);
    EXPECT_STREQ(user->session.holdfast.achUser, kClerk);
    EXPECT_EQ(user->session.holdfast.lFullAccess, 0);
    EXPECT_EQ(user->session.holdfast.groups.dwNumInList, 1u);
    EXPECT_STREQ(user->session.holdfast.achGroup, "Drafting");
}

TEST_F(Connection, WithoutAdministratorConnectionGetInfoUsesTheUsersOwn)
{
    setLogin(user.get(), kClerk, kClerkPassword);
    ASSERT_EQ(vyxobjhf_ConnectionLogin(user.get()), S_OK);
    EXPECT_NE(vyxobjhf_GetAdminSession(user.get()), S_OK) << "no library configuration to read";
    EXPECT_EQ(vyxobjhf_ConnectionGetInfo(user.get()), S_OK);
    EXPECT_STREQ(user->session.holdfast.achUser, kClerk);
    EXPECT_STREQ(user->session.holdfast.achUserDescription, "The clerk");
}

TEST_F(Connection, ExceptionsBecomeTheRepositoryFacilityAndReachTheUsersBlock)
{
    hf::Exception e(hf::kErrItemNotFound, "no item of that id", 42);
    HRESULT hr = 0;
    EXPECT_EQ(vyxobjhf_HandleException(&hr, nullptr, e, admin.get(), "x.cpp", 7), plat::hresult(0x80040000 | 4202));
    EXPECT_EQ(hr, plat::hresult(0x80040000 | 4202));
    for (HfConnection* c : {admin.get(), user.get()}) {
        EXPECT_EQ(errorOf(c).dwSource, 3u);
        EXPECT_EQ(errorOf(c).lNativeCode, 42);
        EXPECT_STREQ(errorOf(c).achText, "no item of that id");
    }

    VyxErrorBlock block{};
    EXPECT_EQ(vyxobjhf_FillOutHFVyxError(&hr, &block, "the folder is missing"), plat::hresult(0x80044005));
    EXPECT_EQ(block.dwSource, 3u);
    EXPECT_EQ(block.lNativeCode, E_FAIL);
    EXPECT_NE(std::string(block.achText).find("the folder is missing"), std::string::npos) << block.achText;
}

TEST_F(Connection, ObjectListsAndFolderCommands)
{
    ObjectCmd command{};
    utlVyxList empty{};
    EXPECT_EQ(vyxobjhf_ObjectListRead(&command, &empty, user.get()), E_FAIL);
    EXPECT_EQ(vyxobjhf_ObjectListWrite(&command, &empty, user.get()), E_FAIL);
    EXPECT_EQ(vyxobjhf_ObjectListDelete(&command, &empty, user.get()), S_OK);

    // Users are never stored by the layer: every user object fails, and a
    // delete goes through every slot.
    utlVyxList users{};
    ASSERT_EQ(vyxdmobj_ObjectListCreate(&users, 2), S_OK);
    for (DWORD i = 0; i < 2; ++i) {
        auto* slot = static_cast<BYTE*>(users.pArray.get()) + i * kDmObjLargestSize;
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(slot), vyxLibTypeHoldfastMgr, vyxDmObjTypeUserCfg,
                                  nullptr);
    }
    EXPECT_EQ(vyxobjhf_ObjectListRead(&command, &users, user.get()), E_FAIL);
    EXPECT_EQ(vyxobjhf_ObjectListDelete(&command, &users, user.get()), E_FAIL);
    vyxdmobj_ObjectListFree(&users);

    FolderCmd folder{};
    folder.lOperation = 1;
    plat::Variant result;
    EXPECT_EQ(vyxobjhf_FolderCmd(asDmObj(&folder), &result, user.get()), E_FAIL);
    folder.lOperation = 2;
    ASSERT_EQ(vyxobjhf_FolderCmd(asDmObj(&folder), &result, user.get()), S_OK);
    utlVyxList folders{};
    ASSERT_EQ(vyxdmobj_CacheFolderListCreateFromVariant(&folders, &result), S_OK);
    EXPECT_EQ(folders.dwNumInList, 0u);
    vyxdmobj_CacheFolderListFree(&folders);
}

TEST_F(Connection, ServerWorkingFoldersAreNewFoldersInTheDataHome)
{
    char first[261] = {}, second[261] = {};
    ASSERT_EQ(vyxobjhf_CreateServerTempDir(first, sizeof first, plat::ModuleHandle{}), S_OK);
    ASSERT_EQ(vyxobjhf_CreateServerTempDir(second, sizeof second, plat::ModuleHandle{}), S_OK);
    EXPECT_STRNE(first, second);
    for (const char* p : {first, second}) {
        std::string path = p;
        EXPECT_EQ(path.back(), '/');
        EXPECT_EQ(path.rfind((qantest::dataHome() / "daveruva/tmp/").string(), 0), 0u) << path;
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
    char tiny[8] = {};
    EXPECT_NE(vyxobjhf_CreateServerTempDir(tiny, sizeof tiny, plat::ModuleHandle{}), S_OK);
}
