// services/print/tests/prsrv_test.cpp — the print and plot service end to
// end: a Holdfast library on disk with documents and print configurations,
// print requests queued by the print command (28) as the client sends it,
// the service program QanPrSrv taking them, and a private CUPS scheduler
// whose queues write every job into a file. One scheduler and one library
// for the program; the service runs once per case.

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/tests/privatecupsd.h"
#include "platform/system.h"
#include "server/commands/documents/tests/cdtwstest.h"
#include "server/repository/holdfast/holdfast.h"
#include "interfaces/vyxdms.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cdtwstest::Command;

namespace {

constexpr const char* kService = "ORVDMPrintPlotManager";
constexpr const char* kLibrary = "PrintLibrary";
constexpr const char* kRepository = "print_repository";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "print-admin-secret";
constexpr const char* kClass = "Spec";
constexpr LONG kAdd = 4, kPrint = 28;
constexpr std::size_t kClassField = 4545;
constexpr std::size_t kArguments = 3828;
constexpr std::size_t kRequestPaperSize = 1339;
constexpr std::size_t kEntryShortId = 65;
constexpr std::size_t kEntryDocId = 160;

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string onePagePdf()
{
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
           "trailer<</Root 1 0 R>>\n%%EOF\n";
}

struct Object {
    DmObj* object = nullptr;
    explicit Object(LONG kind) { vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr); }
    ~Object() { vyxdmobj_ObjectAllocFree(&object); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    template <class T>
    T* as() { return reinterpret_cast<T*>(object); }
};

void describeLibrary(ClientLib* lib)
{
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        setText(s->hdr.achName, kLibrary);
        setText(s->achVyxLibraryMachine, plat::computerName());
        setText(s->holdfast.achLibrarySystem, kRepository);
    }
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kPassword, 0);
    lib->dwFlags = kClientLibSaveLogin | kClientLibEnableLogging | kClientLibEnableVerboseLogging;
    lib->dwMaxLogFileSizeK = 1024;
}

// The library, its documents and configurations, and the scheduler: made
// once for the program.
struct World {
    std::unique_ptr<qantest::PrivateCupsd> cups;
    std::unique_ptr<ClientLib> lib = std::make_unique<ClientLib>();
    DocId pdf{}, text{};
    std::unique_ptr<hf::Connection> repo;
};
World* world = nullptr;

void writeCfg(DmObj* object) { cdtwstest::writeObject(world->lib->pIVyxDmsLibrary.get(), object); }

// A print configuration of a printer, with A4 paper.
void printerConfiguration(const std::string& name, const std::string& printer, DWORD state = 0)
{
    Object cfg(vyxDmObjTypePrintCfg);
    auto* c = cfg.as<PrintCfg>();
    setText(c->hdr.achName, name);
    c->dwType = 2 | (state << 4);
    setText(c->print.type2.achText1, printer);
    c->print.type2.dwFlag = 1;   // print by the document's own type
    c->print.type2.dwOptions1 = 0xFF;
    setText(c->printers[0].achName, "iso_a4_210x297mm");
    c->lNextPrinter = 1;
    writeCfg(cfg.object);
}

DocId addDocument(const std::string& name, const std::string& content, const std::string& title)
{
    const fs::path in = qantest::dataHome() / "in" / name;
    fs::create_directories(in.parent_path());
    std::ofstream(in, std::ios::binary) << content;
    Command add(kAdd);
    vyxutil_utlSafeStrcpy(add.text(kClassField), 65, kClass);
    vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, in.c_str());
    cdtwstest::TitleProfile profile(add, title);
    EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, world->lib.get()), S_OK);
    return add.docId();
}

class PrintWorld : public ::testing::Environment {
public:
    void SetUp() override
    {
        static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
        ASSERT_TRUE(pinned);
        world = new World;
        world->cups = std::make_unique<qantest::PrivateCupsd>(QAN_PPD_FOLDER);
        ASSERT_EQ(world->cups->tool({"lpadmin", "-p", "QanHeld", "-E", "-v", "file:///dev/null", "-P",
                                     std::string(QAN_PPD_FOLDER) + "/QanRaw.ppd"}),
                  0);
        ASSERT_EQ(world->cups->tool({"cupsdisable", "QanHeld"}), 0);
        qantest::registerComServer("QanTrans");
        qantest::registerComServer("QanLibHf");
        hf::Connection::createRepository(kRepository, {kAdmin, kPassword});
        world->repo = std::make_unique<hf::Connection>();
        world->repo->connect(kRepository, kAdmin, kPassword);
        cdtwstest::defineDrawings(*world->repo);
        describeLibrary(world->lib.get());
        ASSERT_EQ(vyxlibmg_libraryLogin(world->lib.get(), 0, {}), S_OK);
        ASSERT_EQ(vyxlibmg_libraryObjectActivate(world->lib.get(), 0, {}), S_OK);
        {
            Object library(vyxDmObjTypeLibCfg);
            setText(library.as<LibCfg>()->properties.achClass, "DocClass");
            writeCfg(library.object);
            Object cls(vyxDmObjTypeClassCfg);
            setText(cls.object->hdr.achName, kClass);
            setText(cls.as<ClassCfg>()->lib.achHoldfast, cdtwstest::kDocType);
            cls.as<ClassCfg>()->dwMode = 2;
            writeCfg(cls.object);
            // The service's queue runs for this library.
            Object service(vyxDmObjTypeServiceCfg);
            DWORD on = 1;
            std::memcpy(reinterpret_cast<BYTE*>(service.object) + 500, &on, sizeof on);
            writeCfg(service.object);
        }
        world->pdf = addDocument("drawing.pdf", onePagePdf(), "pump drawing");
        world->text = addDocument("notes.txt", "Pump notes\nsecond line\n", "pump notes");

        printerConfiguration("Office", "QanJobs");
        printerConfiguration("Nowhere", "NoSuchQueue");
        printerConfiguration("Held", "QanHeld");
        printerConfiguration("Closed", "QanJobs", 2);
        printerConfiguration("Closed2", "QanJobs", 2);
        printerConfiguration("Closed3", "QanJobs", 2);
        // Groups: three members whose conditions all hold for the notes,
        // and one whose default index names no member.
        struct Member {
            const char* queue;
            const char* property;
            const char* value;
            LONG compare;
        };
        const auto group = [](const char* name, std::vector<Member> members, LONG defaultIndex) {
            Object cfg(vyxDmObjTypePrintCfg);
            auto* c = cfg.as<PrintCfg>();
            setText(c->hdr.achName, name);
            c->dwType = 4;
            c->print.type4.lValue = defaultIndex;
            for (std::size_t i = 0; i < members.size(); ++i) {
                setText(c->print.type4.entries[i].achText1, members[i].queue);
                setText(c->print.type4.entries[i].achText2, members[i].property);
                setText(c->print.type4.entries[i].achText3, members[i].value);
                c->print.type4.entries[i].lValue = members[i].compare;
            }
            writeCfg(cfg.object);
        };
        group("Sorter", {{"Closed", "DcTitle", "PUMP NOTES", 0}, {"Closed2", "DcTitle", "NOTE", 1},
                         {"Closed3", "DcTitle", "pump notes", 0}}, -1);
        group("Default25", {{"Closed", "DcTitle", "valve", 0}}, 25);
        // Office tells the notification "Printed" about every print.
        Object notify(vyxDmObjTypeNotification);
        setText(notify.object->hdr.achName, "Printed");
        notify.as<NotifyCfg>()->dwFlags1152 = 5;
        writeCfg(notify.object);
        Object link(vyxDmObjTypeCfgLink);
        auto* path = link.as<CfgLink>();
        path->lNodeCount = 2;
        path->aNodes[0].objType = vyxDmObjTypePrintCfg;
        setText(path->aNodes[0].achName, "Office");
        path->aNodes[1].objType = vyxDmObjTypeNotification;
        setText(path->aNodes[1].achName, "Printed");
        writeCfg(link.object);

        // The service's library: one session, a pass every second.
        const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
        auto record = std::make_unique<ClientLib>();
        describeLibrary(record.get());
        utlVyxList list{};
        vyxutil_utlVyxListAdd(&list, record.get(), sizeof(ClientLib));
        ASSERT_EQ(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list), S_OK);
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
        HKEY key{};
        const std::string libKey = serviceKey + "\\Libraries\\" + kLibrary;
        ASSERT_EQ(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr), 0u);
        const DWORD one = 1;
        plat::regSetValue(key, "Sessions", plat::REG_DWORD, &one, 4);
        plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &one, 4);
        plat::regCloseKey(key);
    }
    void TearDown() override
    {
        if (!world)
            return;
        vyxlibmg_libraryLogout(world->lib.get());
        world->repo.reset();
        world->cups.reset();
        delete world;
        world = nullptr;
    }
};
const auto* const kPrintWorld = ::testing::AddGlobalTestEnvironment(new PrintWorld);

// Queues print requests for documents to a configuration, as the client's
// print command does.
void queuePrint(const std::vector<DocId>& docs, const std::string& config)
{
    Command print(kPrint);
    auto* r = reinterpret_cast<PrintRequest*>(print.text(kArguments));
    setText(r->achName3, config);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(r) + kRequestPaperSize, 65, "iso_a4_210x297mm");
    r->dwOptions = 5u << 9;
    r->lValue3 = 1;
    utlVyxList ids{};
    for (const DocId& d : docs)
        vyxutil_utlVyxListAdd(&ids, &d, sizeof d);
    EXPECT_EQ(vyxlbcmd_cmdProcessDocumentCmd(&ids, print.cmd(), nullptr, 0, {}, world->lib.get()), S_OK);
    vyxutil_utlVyxListFree(&ids, nullptr, sizeof(DocId));
}

// The stored requests of a kind, whole.
std::vector<std::vector<BYTE>> stored(LONG kind, LONG resultKind, LONG member, DWORD entrySize, std::size_t size)
{
    Object s(vyxDmObjTypeVyxSearch);
    auto* search = s.as<VyxSearch>();
    search->lSearchType = 1;
    search->lObjKind = kind;
    search->lLimit2 = 1000;
    const DWORD words[][2] = {{504, static_cast<DWORD>(resultKind)}, {1840, static_cast<DWORD>(member)}, {1844, 3}};
    for (const auto& w : words)
        std::memcpy(reinterpret_cast<BYTE*>(s.object) + w[0], &w[1], 4);
    utlVyxList found{};
    std::vector<std::vector<BYTE>> out;
    if (FAILED(vyxlbcmd_cmdProcessCfgSearch(&found, search, {}, world->lib.get())))
        return out;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, entrySize); ++i) {
        const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, entrySize));
        Object request(kind);
        std::memcpy(reinterpret_cast<BYTE*>(request.object) + 500, entry + kEntryDocId, sizeof(DocId));
        vyxutil_utlSafeStrcpy(request.object->hdr.achShortId, 11, reinterpret_cast<const char*>(entry) + kEntryShortId);
        Object command(vyxDmObjTypeCfgCmd);
        const LONG get = 1;
        std::memcpy(reinterpret_cast<BYTE*>(command.object) + kCfgCmdOperation, &get, sizeof get);
        if (SUCCEEDED(vyxlbcmd_cmdProcessCfgCmd(request.object, command.as<CfgCmd>(), {}, world->lib.get())))
            out.emplace_back(reinterpret_cast<BYTE*>(request.object), reinterpret_cast<BYTE*>(request.object) + size);
    }
    vyxdmobj_HoldRequestObjectListFree(&found);
    return out;
}
std::vector<std::vector<BYTE>> printRequests() { return stored(vyxDmObjTypePrintRequest, 5, 2, 980, sizeof(PrintRequest)); }
std::vector<std::vector<BYTE>> notificationRequests()
{
    return stored(vyxDmObjTypeNotificationRequest, 11, 11, 912, sizeof(NotifyRequest));
}

const PrintRequest& asRequest(const std::vector<BYTE>& bytes) { return *reinterpret_cast<const PrintRequest*>(bytes.data()); }
LONG stateOf(const std::vector<BYTE>& bytes) { return static_cast<LONG>((asRequest(bytes).dwOptions >> 9) & 0xF); }

template <class Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 60s)
{
    for (const auto until = std::chrono::steady_clock::now() + limit; !condition();) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::vector<fs::path> jobFiles()
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(world->cups->jobsFolder()))
        if (e.path().extension() == ".out")
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

qantest::Child startService()
{
    return qantest::Child({QAN_PRINT_SERVICE}, qantest::environmentWith({{"QAN_SERVICE_NAME", kService}}));
}

TEST(PrintService, PrintsTheQueuedDocumentsDeletesTheRequestsAndNotifies)
{
    for (const fs::path& f : jobFiles())
        fs::remove(f);
    queuePrint({world->pdf, world->text}, "Office");
    ASSERT_EQ(printRequests().size(), 2u);
    auto service = startService();
    ASSERT_TRUE(eventually([] { return printRequests().empty(); })) << printRequests().size();
    EXPECT_EQ(service.end(SIGTERM), 0);

    // The pages CUPS made: one job of each document, both PDF.
    const auto jobs = jobFiles();
    ASSERT_EQ(jobs.size(), 2u);
    for (const fs::path& job : jobs)
        EXPECT_EQ(fileText(job).rfind("%PDF-", 0), 0u) << job;
    // Each job is one page; the text document's was made by CUPS under its name.
    std::string titles;
    for (const fs::path& job : jobs) {
        plat::Process pdfinfo;
        const fs::path out = job.string() + ".info";
        ASSERT_EQ(pdfinfo.start({"/bin/sh", "-c", "pdfinfo \"$0\" > \"$1\"", job.string(), out.string()}, nullptr, true), 0u);
        ASSERT_TRUE(pdfinfo.wait(30000));
        const std::string info = fileText(out);
        EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +1\n"))) << info;
        titles += info.substr(0, info.find('\n')) + "\n";
    }
    EXPECT_NE(titles.find("notes.txt"), std::string::npos) << titles;

    // One notification for each print, queued to "Printed".
    const auto notes = notificationRequests();
    ASSERT_EQ(notes.size(), 2u);
    for (const auto& n : notes) {
        const auto& r = *reinterpret_cast<const NotifyRequest*>(n.data());
        EXPECT_EQ(std::string(r.achText1), "Printed");
        EXPECT_EQ(r.dwFlags & 0xF, 5u);
        EXPECT_EQ(std::string(r.area.common.achText3), "Office");
    }
}

// The session's log, where every status text of the service goes.
std::string serviceLog()
{
    return fileText(qantest::dataHome() / "logs" / (std::string(kService) + "_" + kLibrary + "_1.log"));
}

// The position of a text in the log after a position; npos when not there.
std::size_t logged(const std::string& text, std::size_t after = 0)
{
    return serviceLog().find(text, after);
}

void removeAllPrintRequests()
{
    for (const auto& r : printRequests()) {
        Object request(vyxDmObjTypePrintRequest);
        std::memcpy(request.object, r.data(), r.size());
        Object command(vyxDmObjTypeCfgCmd);
        const LONG remove = 9;
        std::memcpy(reinterpret_cast<BYTE*>(command.object) + kCfgCmdOperation, &remove, sizeof remove);
        vyxlbcmd_cmdProcessCfgCmd(request.object, command.as<CfgCmd>(), {}, world->lib.get());
    }
}

TEST(PrintService, LeavesRequestsItCannotPrintErroredOrInactiveWithTheReason)
{
    queuePrint({world->text}, "Nowhere");
    queuePrint({world->text}, "Closed");
    const std::size_t start = serviceLog().size();
    auto service = startService();
    // The failure is the request's error text; the errored pass of each
    // later run puts it back to be tried again, so the log tells it.
    const std::string failure = "The printer NoSuchQueue cannot be opened (1801).";
    ASSERT_TRUE(eventually([&] { return logged("Marking the request errored.", logged(failure, start)) != std::string::npos; }))
        << serviceLog().substr(start);
    std::map<std::string, std::vector<BYTE>> byConfig;
    ASSERT_TRUE(eventually([&] {
        byConfig.clear();
        for (const auto& r : printRequests())
            byConfig[asRequest(r).achName3] = r;
        return byConfig.size() == 2 && stateOf(byConfig["Closed"]) == 2;
    }));
    EXPECT_EQ(service.end(SIGTERM), 0);
    const PrintRequest& nowhere = asRequest(byConfig["Nowhere"]);
    if (stateOf(byConfig["Nowhere"]) == 1) {
        EXPECT_EQ(std::string(nowhere.achText2), failure);
    }
    EXPECT_TRUE(std::string(asRequest(byConfig["Closed"]).achName6).empty());
    EXPECT_EQ(logged("Removing the request from the library.", start), std::string::npos) << "never deleted";
    removeAllPrintRequests();
}

TEST(PrintService, ACancelledJobIsAFailureAndAStopLeavesTheRequestWaiting)
{
    ASSERT_TRUE(printRequests().empty());
    queuePrint({world->text}, "Held");
    const std::size_t start = serviceLog().size();
    auto service = startService();
    const auto heldJob = [] {
        int job = 0;
        for (const auto& j : plat::spoolerJobs("QanHeld", false))
            job = j.id;
        return job;
    };
    int job = 0;
    ASSERT_TRUE(eventually([&] { return (job = heldJob()) != 0; }));
    // Cancelled in the scheduler: a failure, never printed.
    ASSERT_TRUE(plat::spoolerCancelJob("QanHeld", job));
    const std::string failure = "The print job " + std::to_string(job) + " was cancelled without printing";
    ASSERT_TRUE(eventually([&] { return logged("Marking the request errored.", logged(failure, start)) != std::string::npos; }))
        << serviceLog().substr(start);
    EXPECT_EQ(logged("Removing the request from the library.", start), std::string::npos) << "never deleted";
    // Put back by the errored pass, it is printed again; stopped while its
    // job waits, the job is cancelled and the request waits again.
    ASSERT_TRUE(eventually([&] { const int next = heldJob(); return next != 0 && next != job; }));
    EXPECT_EQ(service.end(SIGTERM), 0);
    EXPECT_TRUE(plat::spoolerJobs("QanHeld", false).empty()) << "the job is cancelled";
    const auto left = printRequests();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(stateOf(left[0]), 5);
    EXPECT_TRUE(std::string(asRequest(left[0]).achName6).empty());
    removeAllPrintRequests();
}

TEST(PrintService, AGroupRequeuesToItsMatchingMembersAndADeletedDocumentIsNotPrinted)
{
    ASSERT_TRUE(printRequests().empty());
    queuePrint({world->text}, "Sorter");
    queuePrint({world->text}, "Default25");
    const DocId gone = addDocument("gone.txt", "soon deleted\n", "gone");
    queuePrint({gone}, "Office");
    {
        Command remove(18);
        utlVyxList ids{};
        vyxutil_utlVyxListAdd(&ids, &gone, sizeof gone);
        ASSERT_EQ(vyxlbcmd_cmdProcessDocumentCmd(&ids, remove.cmd(), nullptr, 0, {}, world->lib.get()), S_OK);
        vyxutil_utlVyxListFree(&ids, nullptr, sizeof(DocId));
    }
    const auto jobsBefore = jobFiles().size();
    const std::size_t start = serviceLog().size();
    auto service = startService();
    // Each member's copy (state 6, one copy) reaches its inactive queue and
    // stays there; the group's own requests and the deleted document's go.
    std::map<std::string, LONG> states;
    ASSERT_TRUE(eventually([&] {
        states.clear();
        for (const auto& r : printRequests())
            states[asRequest(r).achName3] = stateOf(r);
        return states == std::map<std::string, LONG>{{"Closed", 2}, {"Closed2", 2}, {"Closed3", 2}};
    })) << printRequests().size() << "\n" << serviceLog().substr(start);
    EXPECT_EQ(service.end(SIGTERM), 0);
    for (const auto& r : printRequests())
        EXPECT_EQ(asRequest(r).lValue3, 1);
    EXPECT_NE(logged("The document was deleted or is not found.", start), std::string::npos);
    EXPECT_EQ(jobFiles().size(), jobsBefore) << "nothing printed";
    removeAllPrintRequests();
}

} // namespace
