// designer/areas/library/tests/e2e/served_test.cpp — the library area's
// editors against a library that qanserver serves: administration areas made
// in the editor limit what a second administrator sees, and a notification
// set up in the editor with two recipients is what the notification service
// mails (QanNtSrv and QanSmtp delivering to an SMTP server of the test's own).

#include "designer/areas/library/cfglbarea.h"
#include "designer/areas/library/namedtextdlg.h"
#include "designer/areas/library/notifydlg.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "server/repository/holdfast/holdfast.h"
#include "services/common/vyx3scmn.h"
#include "services/engines/mail/client/mailclient.h"
#include "services/engines/mail/tests/smtpsink.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace cfglb;

namespace {

// The same name is used for the registry key that startNotificationService fills and for
// QAN_SERVICE_NAME given to the child process. The two must stay equal, or the service starts
// under a name that has no settings.
constexpr const char* kService = "ORVDMNotificationManager";
constexpr const char* kLibrary = "Served";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "served-admin-secret";
constexpr const char* kSecond = "bert";
constexpr const char* kSecondPassword = "bert-secret";
constexpr const char* kClass = "Spec";
constexpr LONG kAdd = 4;
constexpr LONG kOriginUser = 5;
constexpr LONG kKindArea = 69;

// Taking the field as an array reference lets the compiler supply N, so the copy is bounded by the
// field's own size. A plain pointer does not compile here, which is why addedDocument casts a text
// buffer to char(&)[65] before calling it.
template <std::size_t N>
void put(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// Returns nothing because ASSERT_EQ needs a void function. A failed assertion leaves only this
// helper: the caller goes on, with the failure recorded.
void setDword(const std::string& key, const char* name, DWORD value)
{
    plat::RegistryKey k{};
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_ALL_ACCESS, &k, nullptr), 0u);
    plat::regSetValue(k, name, plat::REG_DWORD, &value, sizeof value);
    plat::regCloseKey(k);
}

// The served library's record, logged in as the user.
std::unique_ptr<ClientLib> servedLibrary(const std::string& url, const char* user, const char* password)
{
    // The record only carries the address and the credentials; nothing here logs in. Callers log
    // in and activate it themselves, or, as startNotificationService does, write it to the
    // registry for another process.
    auto lib = std::make_unique<ClientLib>();
    // The clearing has to come before the loop below, since it would wipe whatever the sessions
    // had already been given.
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    // Both sessions in the record get the same library name, machine and server address. The user
    // and password go to the login session alone, after the loop.
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        put(s->hdr.achName, kLibrary);
        put(s->achVyxLibraryMachine, plat::computerName());
        put(s->holdfast.achLibrarySystem, kLibrary);
        put(s->achSOAPServerURL, url);
    }
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, user, nullptr, password, 0);
    lib->dwFlags = kClientLibSaveLogin;
    return lib;
}

// The designer's tree over one served library, as the frame builds it: the
// library node (an administrator's when the server says so) with its area
// and its administration areas folder.
class Tree {
public:
    // The tree borrows the record. The slot holds it while the nodes live and gives it up in the
    // destructor, because the record is freed elsewhere: lib_ in TearDownTestSuite, the second
    // user's by its unique_ptr.
    explicit Tree(ClientLib* lib) : slot_(plat::Slot<ClientLib>::adopt(lib))
    {
        CfgNode library{};
        library.nodeType = kNodeLibrary;
        library.library = slot_;
        // Starts at 0, so a call that leaves it alone yields a node without administrator rights.
        // The status is asked afresh for each tree, which is how the second user's tree gets a
        // different answer from the first.
        LONG admin = 0;
        vyxcfgutil_cfgobjGetLibraryAdminStatus(&admin, vyxDmObjTypeAdminLibCfg, nullptr, lib);
        library.adminStatus = admin == 1 ? 1 : 0;
        vyxcfgutil_cfgobjAddToList(&library, &root_);
        CfgNode area{};
        area.nodeType = kNodeLibraryArea;
        // The node in the tree is reached through this->library(); the plain name would mean the
        // local variable, which hides the method here.
        area.adminStatus = this->library()->adminStatus;
        // The order of the two additions counts: area() looks for child 0 of the library and
        // areas() for child 1.
        vyxcfgutil_cfgobjAddToList(&area, this->library());
        CfgNode areas{};
        areas.nodeType = kNodeAdminAreas;
        areas.editable = 1;
        put(areas.header.achName, "Administration Areas");
        vyxcfgutil_cfgobjAddToList(&areas, this->library());
    }
    ~Tree()
    {
        // The nodes go before the slot is released, because the library node refers to the same
        // slot.
        vyxcfgutil_cfgobjFree(&root_);
        slot_.release();
    }
    CfgNode* library() { return vyxcfgNodeChild(&root_, 0); }
    CfgNode* area() { return vyxcfgNodeChild(library(), 0); }
    CfgNode* areas() { return vyxcfgNodeChild(library(), 1); }
    std::vector<std::string> listedAreas()
    {
        // Dropping the old children first makes the names come from a new listing rather than from
        // an earlier expansion. Node pointers taken below areas() before this call must not be
        // used after it.
        vyxcfgutil_cfgobjFree(areas());
        adminAreasExpand(areas());
        std::vector<std::string> names;
        for (DWORD i = 0; i < areas()->childCount; ++i)
            names.push_back(vyxcfgNodeChild(areas(), i)->header.achName);
        return names;
    }

private:
    plat::Slot<ClientLib> slot_;
    CfgNode root_{};
};

// An administrators node below the node, as the frame adds it.
CfgNode* administratorsBelow(CfgNode* parent)
{
    CfgNode admins{};
    admins.nodeType = kNodeAdministrators;
    admins.header.objType = vyxDmObjTypeAdminLibCfg;
    admins.stored = 1;
    put(admins.header.achName, "Library Administrators");
    vyxcfgutil_cfgobjAddToList(&admins, parent);
    // Callers get the node that sits in the tree, found as the parent's last child; the local one
    // ends with this function.
    return vyxcfgNodeChild(parent, parent->childCount - 1);
}

// A user of the library in a users folder below the node, to be dragged.
CfgNode* userBelow(CfgNode* parent, const char* name)
{
    CfgNode users{};
    users.nodeType = kNodeAdminUsers;
    put(users.header.achName, "all users");
    vyxcfgutil_cfgobjAddToList(&users, parent);
    CfgNode* folder = vyxcfgNodeChild(parent, parent->childCount - 1);
    CfgNode user{};
    user.nodeType = kNodeAdminUser;
    user.header.objType = vyxDmObjTypeUserCfg;
    user.stored = 1;
    put(user.header.achName, name);
    vyxcfgutil_cfgobjAddToList(&user, folder);
    // The folder was made a moment ago and holds just this user, so index 0 is the right one. Each
    // call adds another users folder below the parent.
    return vyxcfgNodeChild(folder, 0);
}

// The mail sink, the server, the service and the logged-in record are static and serve both tests,
// so what one test stores in the library is there for the other. The script that answers dialogs
// belongs to a single test, since gtest makes a new fixture object for each.
class ServedLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A static local, so the module handle is kept until the program ends and not only until
        // this function returns.
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        sink_ = new smtptest::Sink(qantest::dataHome() / "inbox");
        ASSERT_TRUE(sink_->running()) << sink_->output();
        server_ = new qantest::Child({plat::moduleFolder() + "/qanserver"},
                                     qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                               {"QAN_LISTENER_PORT", "0"},
                                                               {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                                               {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                                               {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
        url_ = server_->waitFor("listening on (http://[0-9.:]+)/ ", 240);
        ASSERT_FALSE(url_.empty()) << server_->output();
        for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
            qantest::registerComServer(module);
        // The repository is made directly, not through the server, with the administrator's name
        // and password that the server was started with.
        hf::Connection::createRepository(kLibrary, {kAdmin, kPassword});
        {
            // The block ends this direct connection before the client logs in through the server.
            hf::Connection repo;
            repo.connect(kLibrary, kAdmin, kPassword);
            cdtwstest::defineDrawings(repo);
            // The second user gets no administrator's rights here. The area test relies on that:
            // what he may administer later comes from the drop alone.
            repo.users().addUser({kSecond, "Bert", "", "", "ClientUserEdit"}, kSecondPassword);
        }
        // Ownership passes to the static pointer, which TearDownTestSuite logs out, frees and
        // deletes.
        lib_ = servedLibrary(url_, kAdmin, kPassword).release();
        ASSERT_EQ(vyxlibmg_libraryLogin(lib_, 0, {}), S_OK);
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(lib_, 0, {}), S_OK);
    }

    static void TearDownTestSuite()
    {
        // The order runs from the users to what they use: the service ends first, then the client
        // logs out while the server still answers, then the server stops, and the sink goes last.
        // The null checks cover a setup that stopped halfway, and a test run in which the service
        // was never started.
        if (service_) {
            EXPECT_EQ(service_->end(SIGTERM), 0) << service_->output();
        }
        delete service_;
        if (lib_) {
            vyxlibmg_libraryLogout(lib_);
            vyxdmobj_ClientLibFree(lib_);
            delete lib_;
        }
        if (server_)
            server_->end(SIGINT);
        delete server_;
        delete sink_;
    }

    static void startNotificationService()
    {
        const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
        // Removes what an earlier run may have left below the key, so that the service finds just
        // the one library written here.
        plat::regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey.c_str());
        auto record = servedLibrary(url_, kAdmin, kPassword);
        utlVyxList list{};
        vyxutil_utlVyxListAdd(&list, record.get(), sizeof(ClientLib));
        ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
        // The path ends in "ORVDMNotificationManager\Libraries\Served". The library list has to be
        // written first; the two numbers below are then added to that library's own key.
        const std::string libraryKey = serviceKey + "\\Libraries\\" + kLibrary;
        setDword(libraryKey, "Sessions", 1);
        setDword(libraryKey, "CheckEverySecs", 1);
        // Pointing the mail server setting at the sink keeps the mails inside the test, where they
        // can be counted and read.
        ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "MailServer", sink_->url()), 0u);
        ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "MailFile", "notices@example.org"),
                  0u);
        ASSERT_EQ(plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "UserName", "Notices"), 0u);
        setDword(mailclient::kSettingsKey, "Security", 0);
        // The service is a separate process that shares these settings only through QAN_HOME, so
        // they are written and the store is closed before it starts.
        plat::registryCloseStore();
        service_ = new qantest::Child({plat::moduleFolder() + "/QanNtSrv"},
                                      qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                                {"QAN_SERVICE_NAME", kService}}));
    }

    // A document of the library's class, added through the server.
    static DocId addedDocument(const std::string& title, const std::string& file)
    {
        {
            // The buffer has the size of the largest object, so the record fits whatever type it
            // is initialized as. ObjectFree below releases what the object holds; the bytes
            // themselves belong to the vector.
            std::vector<BYTE> bytes(kDmObjLargestSize);
            DmObj* cls = reinterpret_cast<DmObj*>(bytes.data());
            vyxdmobj_ObjectInitialize(cls, vyxLibTypeHoldfastMgr, vyxDmObjTypeClassCfg, nullptr);
            put(cls->hdr.achName, kClass);
            put(reinterpret_cast<ClassCfg*>(cls)->lib.achHoldfast, cdtwstest::kDocType);
            reinterpret_cast<ClassCfg*>(cls)->dwMode = 2;
            // The class has to be stored before the add command below, which names it.
            vyxcfgutil_cfgobjAddToLibraryCmd(cls, nullptr, 3, lib_, {});
            vyxdmobj_ObjectFree(cls);
        }
        const fs::path folder = qantest::freshFolder("client-" + file);
        cdtwstest::writeFile(folder / file, "first");
        cdtwstest::Command add(kAdd);
        // The command hands out its field as a plain pointer, so the length is stated in the cast.
        // It must not exceed the real size of that field, because put bounds its copy by it.
        put(*reinterpret_cast<char(*)[65]>(add.text(cdtwstest::kClassField)), kClass);
        vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, (folder / file).c_str());
        // A named local rather than a temporary, so that the profile still exists when the command
        // runs on the next line.
        cdtwstest::TitleProfile profile(add, title);
        EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib_), S_OK);
        return add.docId();
    }

    qantest::UiScript ui;
    static smtptest::Sink* sink_;
    static qantest::Child* server_;
    static qantest::Child* service_;
    static ClientLib* lib_;
    static std::string url_;
};

// The null start values tell TearDownTestSuite which of these were ever started.
smtptest::Sink* ServedLibrary::sink_ = nullptr;
qantest::Child* ServedLibrary::server_ = nullptr;
qantest::Child* ServedLibrary::service_ = nullptr;
ClientLib* ServedLibrary::lib_ = nullptr;
std::string ServedLibrary::url_;

// Two areas made in the editor by the library's administrator; the second
// user, dropped onto one area's administrators, administers that area (and
// not the library) and sees that one alone.
TEST_F(ServedLibrary, AnAreaLimitsWhatASecondAdministratorSees)
{
    Tree tree(lib_);
    ASSERT_EQ(tree.library()->adminStatus, 1);
    const NamedTextSpec& spec = adminAreaSpec();
    for (const char* name : {"North", "South"}) {
        // The answer is registered before the command because the dialog opens and closes inside
        // adminAreasCommand. It serves one dialog only, so each area gets its own.
        ui.answerOnce(kAdminAreaDialog, [&](plat::DialogDriver& d) {
            ASSERT_TRUE(d.type(spec.baseId + kNtName, name));
            ASSERT_TRUE(d.press(plat::IDOK));
        });
        ASSERT_EQ(adminAreasCommand(nullptr, tree.areas(), kAreaCmdNew), 1) << name;
    }
    EXPECT_EQ(tree.listedAreas(), (std::vector<std::string>{"North", "South"}));

    // The user dropped onto North's administrators.
    CfgNode* north = vyxcfgNodeChild(tree.areas(), 0);
    CfgNode* adminsNode = administratorsBelow(north);
    ASSERT_EQ(administratorsDrop(nullptr, userBelow(tree.area(), kSecond), adminsNode), S_OK);
    administratorsExpand(adminsNode);
    // Expanding the administrators gives the groups folder first and the users folder second,
    // hence index 1.
    CfgNode* northUsers = vyxcfgNodeChild(adminsNode, 1);
    administratorsExpand(northUsers);
    ASSERT_EQ(northUsers->childCount, 1u) << "North's administrators list the user";
    EXPECT_STREQ(vyxcfgNodeChild(northUsers, 0)->header.achName, kSecond);

    // The second user's designer.
    std::unique_ptr<ClientLib> second = servedLibrary(url_, kSecond, kSecondPassword);
    ASSERT_EQ(vyxlibmg_libraryLogin(second.get(), 0, {}), S_OK);
    ASSERT_EQ(vyxlibmg_libraryObjectActivate(second.get(), 0, {}), S_OK);
    {
        // The inner block ends this tree before the second user's record is logged out and freed
        // below, since the tree's library node refers to that record.
        Tree seen(second.get());
        EXPECT_EQ(seen.library()->adminStatus, 0) << "no administrator of the library";
        EXPECT_EQ(seen.listedAreas(), (std::vector<std::string>{"North"}));
        EXPECT_EQ(vyxcfgNodeChild(seen.areas(), 0)->adminStatus, 1);

        // Not the library's administrator: the server refuses to make him
        // one, and the editor says so.
        std::vector<std::string> shown;
        ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
            shown.push_back(box.text);
            return plat::IDOK;
        });
        // This node hangs below the library's own area and not below North, so the drop asks for
        // rights over the whole library, which the user lacks.
        CfgNode* target = administratorsBelow(seen.area());
        EXPECT_TRUE(FAILED(administratorsDrop(nullptr, userBelow(seen.area(), kSecond), target)));
        EXPECT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        // The status is asked again, so the test rests on what the server now says and not just on
        // the failure code of the drop.
        LONG admin = 0;
        vyxcfgutil_cfgobjGetLibraryAdminStatus(&admin, vyxDmObjTypeAdminLibCfg, nullptr, second.get());
        EXPECT_EQ(admin, 0);
    }
    vyxlibmg_libraryLogout(second.get());
    vyxdmobj_ClientLibFree(second.get());
}

// A mail notification made in the editor with two typed recipients: the
// service mails its subject and text to both.
TEST_F(ServedLibrary, ANotificationMadeInTheEditorIsMailedToItsTwoRecipients)
{
    Tree tree(lib_);
    // The expansion puts the notification folder below the area; without it the lookup by type
    // would find nothing.
    notificationsExpand(tree.area());
    CfgNode* folder = nullptr;
    ASSERT_EQ(vyxcfgutil_cfgobjGetChildNodeByType(&folder, tree.area(), kNodeNotificationFolder), S_OK);
    // Tab 1 is the message page and tab 2 the recipients. Each page is turned to before its fields
    // are used.
    ui.answer(kNotifyDialog, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.type(kNfName, "Reviewed"));
        ASSERT_TRUE(d.select(kNfTabs, 1));
        ASSERT_TRUE(d.type(kNfSubject, "A drawing to review"));
        ASSERT_TRUE(d.type(kNfText, "Please review the drawing."));
        ASSERT_TRUE(d.select(kNfTabs, 2));
        ASSERT_TRUE(d.selectText(kNfRecipientKind, "Address"));
        ASSERT_TRUE(d.selectText(kNfAddressSource, "The name is the address"));
        for (const char* address : {"alice@example.org", "bob@example.org"}) {
            ASSERT_TRUE(d.type(kNfAddress, address));
            ASSERT_TRUE(d.press(kNfAdd));
        }
        ASSERT_TRUE(d.press(plat::IDOK));
    });
    ASSERT_EQ(notificationsCommand(nullptr, folder, kAreaCmdNew), 1);

    // The notification is already stored when the service starts, and the request that names it is
    // queued only after that.
    startNotificationService();
    const DocId id = addedDocument("Pump housing", "pump.dwg");
    // Counted before the request is queued, so that earlier mails do not matter. With none so far
    // the test waits for 1 message and reads the one at index 0.
    const std::size_t before = sink_->messages().size();
    char key[65] = {};
    ASSERT_EQ(vyx3scmn_QueueNotificationRequest(lib_, "Reviewed", &id, kOriginUser, nullptr, kAdmin, "", key), S_OK);
    ASSERT_TRUE(sink_->waitForMessages(before + 1, 60s)) << service_->output();
    const smtptest::Received mail = sink_->messages().at(before);
    // Sorted because the order in which the two recipients are delivered is not what the test is
    // about.
    std::vector<std::string> to = mail.recipients;
    std::sort(to.begin(), to.end());
    EXPECT_EQ(to, (std::vector<std::string>{"alice@example.org", "bob@example.org"}));
    EXPECT_EQ(mail.header("Subject"), "A drawing to review");
    // The raw mail also carries headers, so the text is searched for and not compared as a whole.
    EXPECT_NE(mail.raw.find("Please review the drawing."), std::string::npos) << mail.raw;
}

} // namespace
