// services/rendition/tests/rendition_e2e_test.cpp — the rendition service
// at work on libraries that qanserver serves, under the suite's supervisor:
// a checked-in document rendered as its own rendition, into a folder and
// into a second library as a new document; a group configuration that
// queues its member's request; a request whose document was deleted; and the
// service killed in the middle of a request and started again.

#include "services/plugins/tests/xmllibrary.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/session.h"
#include "platform/registry.h"
#include "tests/support/childprocess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>

using namespace xmltest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kService = "ORVDMRenditionManager";
constexpr LONG kRender = 35, kCheckout = 11, kCheckin = 10, kDelete = 18;
constexpr std::size_t kArgs = 3828;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 25s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string fileText(const fs::path& p) { return fs::is_regular_file(p) ? readAll(p) : std::string("<none>"); }

// A rendition configuration of a type, its plug-in callbacks by slot.
void addRendition(XmlLibrary& l, const std::string& name, LONG type, const std::string& processingPlugin = {},
                  const std::function<void(RenditionCfg&)>& more = {})
{
    Cfg c(vyxDmObjTypeRenditionCfg, name);
    auto& r = c.as<RenditionCfg>();
    r.dwType = static_cast<DWORD>(type);
    put(r.names2[0], processingPlugin);
    if (more)
        more(r);
    l.store(c);
}

void addFolderOutput(XmlLibrary& l, const std::string& name, const std::string& folder)
{
    Cfg c(vyxDmObjTypeRenditionOutputCfg, name);
    auto& o = c.as<RenditionOutputCfg>();
    o.dwFlags = 2;
    put(o.output.achPath, folder);
    l.store(c);
}

// A library output: this library (as a rendition of the source) or another
// one of this machine with its login.
void addLibraryOutput(XmlLibrary& l, const std::string& name, const std::string& otherLibrary = {})
{
    Cfg c(vyxDmObjTypeRenditionOutputCfg, name);
    auto& o = c.as<RenditionOutputCfg>();
    o.dwFlags = 1;
    auto& out = o.output.type1;
    out.dwOptions = 1u << 1;   // the source's profile values
    if (otherLibrary.empty()) {
        out.dwOptions |= 1u;
    } else {
        out.lDestinationKind = vyxLibTypeHoldfastMgr;
        put(out.achName, otherLibrary);
        put(out.achText, plat::computerName());
        LibSession login;
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&login), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxdmobj_SessionSetUserGroupPassword(&login, kAdmin, nullptr, kPassword, 0);
        put(out.destination.kind3.achText1, kAdmin);
        put(out.destination.kind3.achText2, std::string(login.holdfast.achPassword));
        put(out.destination.kind3.achName1, otherLibrary);
    }
    l.store(c);
}

void link(XmlLibrary& l, LONG parentKind, const std::string& parent, LONG childKind, const std::string& child)
{
    Cfg c(vyxDmObjTypeCfgLink, parent + "." + child);
    auto& link = c.as<CfgLink>();
    link.aNodes[0].objType = parentKind;
    link.aNodes[0].libType = vyxLibTypeHoldfastMgr;
    put(link.aNodes[0].achName, parent);
    link.aNodes[1].objType = childKind;
    link.aNodes[1].libType = vyxLibTypeHoldfastMgr;
    put(link.aNodes[1].achName, child);
    link.lNodeCount = 2;
    cdtwstest::writeObject(l.driver(), c.object);
}

// A service plug-in: a program that notes each start, then waits.
void addSleeperPlugin(XmlLibrary& l, const std::string& name, const fs::path& program)
{
    Cfg c(vyxDmObjTypePluginCfg, name);
    auto& p = c.as<PluginCfg>();
    p.dwFlags = 3;
    PluginFileEntry file{};
    file.dwFlags = (1u << 1) | (1u << 2);   // run it, as a program
    put(file.achText1, program.string());
    vyxutil_utlVyxListAdd(&p.files, &file, sizeof file);
    l.store(c);
}

// The render command (35) for the documents, as a check-in whose action
// asks for a rendition runs it.
HRESULT render(XmlLibrary& l, const DocId& id, const std::string& cfgName, LONG processAfter = 0)
{
    cdtwstest::Command cmd(kRender);
    RendRequest request{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&request), vyxLibTypeHoldfastMgr, vyxDmObjTypeRendRequest,
                              nullptr);
    request.lValue3 = 5;
    put(request.achName3, cfgName);
    request.lValue2 = processAfter;
    request.lValue1 = static_cast<LONG>(std::time(nullptr));
    std::memcpy(cmd.text(kArgs), &request, sizeof request);
    utlVyxList ids{};
    vyxdmobj_DocIdListAddObject(&ids, &id);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&ids, cmd.cmd(), nullptr, 0, {}, l.lib());
    vyxdmobj_DocIdListFree(&ids);
    return hr;
}

HRESULT runCmd(XmlLibrary& l, cdtwstest::Command& cmd, utlVyxList* ids = nullptr)
{
    return vyxlbcmd_cmdProcessDocumentCmd(ids, cmd.cmd(), nullptr, 0, {}, l.lib());
}

// The rendition requests of the library: waiting ones whatever their time,
// errored and in process.
DWORD queuedRequests(XmlLibrary& l)
{
    DWORD n = 0;
    for (const LONG kind : {0, 3}) {
        Cfg search(vyxDmObjTypeVyxSearch, "");
        auto& s = search.as<VyxSearch>();
        s.lSearchType = 1;
        s.lSubType = 6;
        s.lObjKind = vyxDmObjTypeRendRequest;
        s.lLimit2 = 100;
        s.dwCriteriaFlags = 3;
        std::memcpy(reinterpret_cast<BYTE*>(&s) + 1844, &kind, sizeof kind);
        utlVyxList found{};
        vyxlbcmd_cmdProcessCfgSearch(&found, &s, {}, l.lib());
        n += vyxutil_utlVyxListHeldCount(&found, 912);
        vyxutil_utlVyxListFree(&found, nullptr, 912);
    }
    return n;
}

// The session log of the service for the library.
std::string sessionLog(const std::string& library)
{
    return fileText(qantest::dataHome() / "logs" / (std::string(kService) + "_" + library + "_1.log"));
}

void serveLibrary(const XmlLibrary& l, const std::string& url)
{
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey.c_str());
    ClientLib record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    for (LibSession* s : {&record.login, &record.session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        put(s->hdr.achName, l.name());
        put(s->achVyxLibraryMachine, plat::computerName());
        put(s->holdfast.achLibrarySystem, l.name());
        put(s->achSOAPServerURL, url);
    }
    vyxdmobj_SessionSetUserGroupPassword(&record.login, kAdmin, nullptr, kPassword, 0);
    record.dwFlags = kClientLibSaveLogin | kClientLibEnableLogging | kClientLibEnableVerboseLogging;
    record.dwMaxLogFileSizeK = 4096;
    utlVyxList list{};
    vyxutil_utlVyxListAdd(&list, &record, sizeof record);
    ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
    HKEY key{};
    const std::string libKey = serviceKey + "\\Libraries\\" + l.name();
    ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
    const DWORD one = 1;
    plat::regSetValue(key, "Sessions", plat::REG_DWORD, &one, 4);
    plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &one, 4);
    plat::regCloseKey(key);
}

} // namespace

TEST(RenditionService, RendersStoresQueuesAndSurvivesAKill)
{
    qantest::Child server({plat::moduleFolder() + "/qanserver"},
                          qantest::environmentWith({{"QAN_HOME", qantest::dataHome().string()},
                                                    {"QAN_LISTENER_PORT", "0"},
                                                    {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                                    {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                                    {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}));
    const std::string url = server.waitFor(std::regex("listening on (http://[0-9.:]+)/ "), 240);
    ASSERT_FALSE(url.empty()) << server.output();
    for (const char* module : {"QanPlatformSoap", "QanTrans", "QanLbSpC", "QanCaMgr", "QanCaSpC"})
        qantest::registerComServer(module);
    XmlLibrary from("RendFrom", url);
    XmlLibrary into("RendInto", url);
    ASSERT_NE(from.driver(), nullptr);
    ASSERT_NE(into.driver(), nullptr);
    from.addClass("Spec");
    into.addClass("Spec");

    // The configuration: a native rendition stored as the document's own
    // rendition, into a folder by its title, and into the second library; a
    // group whose rule routes drawings to a member configuration; a slow
    // one whose processing plug-in takes its time.
    const fs::path out = qantest::freshFolder("rendition-out");
    addRendition(from, "Native", 6);
    addLibraryOutput(from, "AsRendition");
    addFolderOutput(from, "ByTitle", (out / "%DcTitle%").string());
    addLibraryOutput(from, "ToOther", into.name());
    for (const char* output : {"AsRendition", "ByTitle", "ToOther"})
        link(from, vyxDmObjTypeRenditionCfg, "Native", vyxDmObjTypeRenditionOutputCfg, output);
    addRendition(from, "Member", 6);
    addFolderOutput(from, "MemberFolder", (out / "member").string());
    link(from, vyxDmObjTypeRenditionCfg, "Member", vyxDmObjTypeRenditionOutputCfg, "MemberFolder");
    addRendition(from, "Group", 5, {}, [](RenditionCfg& r) {
        r.rendition.type5.lValue = -1;
        put(r.rendition.type5.entries[0].achName1, "Member");
        put(r.rendition.type5.entries[0].achText, "DcTitle");
        put(r.rendition.type5.entries[0].achName2, "STATION");
        r.rendition.type5.entries[0].lValue = 1;   // contains
    });
    const fs::path started = out / "sleeper-starts";
    const fs::path sleeper = qantest::freshFolder("rendition-plugin") / "sleeper.sh";
    writeText(sleeper, "#!/bin/sh\necho started >> '" + started.string() + "'\nsleep 3\n");
    ::chmod(sleeper.c_str(), 0755);
    addSleeperPlugin(from, "Sleeper", sleeper);
    addRendition(from, "Slow", 6, "Sleeper");
    addFolderOutput(from, "SlowFolder", (out / "slow").string());
    link(from, vyxDmObjTypeRenditionCfg, "Slow", vyxDmObjTypeRenditionOutputCfg, "SlowFolder");

    // The service serves the first library, under the supervisor.
    serveLibrary(from, url);
    qantest::Child install({plat::moduleFolder() + "/QanRnSrv", "-i"}, qantest::environmentWith({}));
    EXPECT_EQ(install.end(0), 0) << install.output();
    auto supervisor = std::make_unique<qantest::Child>(
        std::vector<std::string>{plat::moduleFolder() + "/qansvc", "run", kService}, qantest::environmentWith({}));
    std::string pid = supervisor->waitFor(std::regex(std::string(kService) + " started, pid ([0-9]+)"));
    ASSERT_FALSE(pid.empty()) << supervisor->output();

    // A document checked out and in, whose check-in renders it.
    DocId id = from.add("Spec", {{"DcTitle", "pump layout"}}, "plan.dwg", "version one");
    const fs::path work = qantest::freshFolder("rendition-work");
    {
        cdtwstest::Command checkout(kCheckout);
        checkout.docId() = id;
        vyxutil_utlSafeStrcpy(checkout.text(kDmCmdWorkingFolder), 261, work.c_str());
        ASSERT_EQ(runCmd(from, checkout), S_OK);
        writeText(work / "plan.dwg", "version two");
        cdtwstest::Command checkin(kCheckin);
        checkin.docId() = id;
        vyxutil_utlSafeStrcpy(checkin.text(kDmCmdLocalFile), 261, (work / "plan.dwg").c_str());
        ASSERT_EQ(runCmd(from, checkin), S_OK);
        id = checkin.docId();
    }
    ASSERT_EQ(render(from, id, "Native"), S_OK);
    ASSERT_TRUE(eventually([&] { return fileText(out / "pump layout" / "plan.dwg") == "version two"; }))
        << sessionLog(from.name()) << supervisor->output();
    ASSERT_TRUE(eventually([&] { return into.titled("pump layout").size() == 1; })) << sessionLog(from.name());
    EXPECT_EQ(into.content(into.titled("pump layout")[0]), "version two");
    // The rendition of the document in its own library: a document of its
    // own with the source's profile and content.
    ASSERT_TRUE(eventually([&] { return from.titled("pump layout").size() == 2; })) << sessionLog(from.name());
    for (const DocId& found : from.titled("pump layout"))
        EXPECT_EQ(from.content(found), "version two");
    ASSERT_TRUE(eventually([&] { return queuedRequests(from) == 0; })) << sessionLog(from.name());
    EXPECT_EQ(sessionLog(from.name()).find("Login to the library"), std::string::npos);

    // A group configuration queues its member's request, which renders.
    const DocId station = from.add("Spec", {{"DcTitle", "Pump Station"}}, "station.dwg", "station");
    ASSERT_EQ(render(from, station, "Group"), S_OK);
    ASSERT_TRUE(eventually([&] { return fileText(out / "member" / "station.dwg") == "station"; }))
        << sessionLog(from.name()) << supervisor->output();

    // A request whose document is deleted before the service takes it is
    // removed without a rendition.
    {
        DocId gone = from.add("Spec", {{"DcTitle", "gone"}}, "gone.dwg", "gone");
        ASSERT_EQ(render(from, gone, "Member", static_cast<LONG>(std::time(nullptr)) + 2), S_OK);
        cdtwstest::Command remove(kDelete);
        utlVyxList ids{};
        vyxdmobj_DocIdListAddObject(&ids, &gone);
        EXPECT_EQ(runCmd(from, remove, &ids), S_OK);
        vyxdmobj_DocIdListFree(&ids);
        ASSERT_TRUE(eventually([&] {
            return sessionLog(from.name()).find("The document no longer exists") != std::string::npos;
        })) << sessionLog(from.name());
        ASSERT_TRUE(eventually([&] { return queuedRequests(from) == 0; })) << sessionLog(from.name());
        EXPECT_FALSE(fs::exists(out / "member" / "gone.dwg"));
    }

    // Killed while its plug-in works on a request: started again, the
    // service takes the request over and renders it once, and the killed
    // run's working folder is gone.
    const DocId slow = from.add("Spec", {{"DcTitle", "slow"}}, "slow.dwg", "slow");
    ASSERT_EQ(render(from, slow, "Slow"), S_OK);
    ASSERT_TRUE(eventually([&] { return fs::exists(started); })) << sessionLog(from.name());
    ::kill(std::stoi(pid), SIGKILL);
    EXPECT_FALSE(supervisor->waitFor(std::regex(std::string(kService) + " ended")).empty()) << supervisor->output();
    supervisor->signal(SIGINT);
    supervisor->end(0);
    EXPECT_FALSE(fs::exists(out / "slow" / "slow.dwg"));
    EXPECT_EQ(queuedRequests(from), 1u);
    supervisor = std::make_unique<qantest::Child>(
        std::vector<std::string>{plat::moduleFolder() + "/qansvc", "run", kService}, qantest::environmentWith({}));
    ASSERT_FALSE(supervisor->waitFor(std::regex(std::string(kService) + " started")).empty()) << supervisor->output();
    ASSERT_TRUE(eventually([&] { return fileText(out / "slow" / "slow.dwg") == "slow"; }, 40s))
        << sessionLog(from.name()) << supervisor->output();
    ASSERT_TRUE(eventually([&] { return queuedRequests(from) == 0; })) << sessionLog(from.name());
    EXPECT_EQ(fileText(started), "started\nstarted\n") << "the plug-in ran once per start of the request";
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out / "slow"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no half-copied file beside the rendition";
    supervisor->signal(SIGINT);
    EXPECT_EQ(supervisor->end(0), 0) << supervisor->output();
}
