// notify_bench — notifications through the whole notification service
// (QanNtSrv on a Holdfast library: queue, lock, request file, QanSmtp,
// QanKMail, SMTP) beside the same messages sent by curl, each its own curl
// process and connection as each notification is its own sender run, in the
// same run, to the same local SMTP server (aiosmtpd); once with a 100 KiB
// attachment and once as a short text. Further figures: QanSmtp alone, run
// once per request file one after the other (the sender's share without the
// queue); curl over one connection; and the start-up of QanSmtp beside
// curl's. The service's time is also given in two, from its start to the
// first mail (its sessions' start-up wait, the recovery wait, the logins) and
// from the first mail to the last; each figure is given with the processor
// time of the processes it ran (the service's with its senders'). The service
// runs again with one session on the same requests, and the work of the N
// sessions is given beside that one's; over each work the time that the
// service's threads and the SMTP server's ran on a processor and waited for
// one says whether the machine held them.
//
// Each round runs both cases and prints their figures with the load average
// of that moment.
//
//   notify_bench [count (default 500)] [sessions (default 10)] [rounds (default 3)]

#include "services/common/vyx3scmn.h"
#include "services/engines/mail/client/mailclient.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/base64.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/benchload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kService = "ORVDMNotificationManager";
constexpr const char* kLibrary = "Bench";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "bench-admin-secret";
constexpr const char* kRecipient = "bench@example.org";
constexpr const char* kSender = "notices@example.org";
constexpr std::size_t kAttachmentBytes = 100 * 1024;

template <std::size_t N>
void put(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "notify_bench: %s\n", what.c_str());
    std::exit(1);
}

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

std::size_t received(const fs::path& inbox)
{
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inbox, ec))
        n += e.path().extension() == ".eml";
    return n;
}

// When the first and the last of a batch of mails arrived (seconds since
// since), the inbox holding count mails at the end.
struct Arrivals {
    double first = 0;
    double last = 0;
};

Arrivals waitForMail(const fs::path& inbox, std::size_t count, std::size_t batch, Clock::time_point since,
                     int limitSeconds, const std::function<void()>& atFirst = {})
{
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - since).count(); };
    Arrivals at;
    bool first = false;
    for (std::size_t n = received(inbox); n < count; n = received(inbox)) {
        if (!first && n + batch > count) {
            at.first = seconds();
            first = true;
            if (atFirst)
                atFirst();
        }
        if (Clock::now() - since > std::chrono::seconds(limitSeconds))
            die("only " + std::to_string(n) + " of " + std::to_string(count) + " mails arrived");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    at.last = seconds();
    if (!first)
        at.first = at.last;
    return at;
}

// Processor time (user and system) of the ended children and theirs: the
// service's includes its senders'.
double childProcessorSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
           + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void registerServer(const char* module)
{
    const plat::ModuleHandle handle = plat::loadModule(module);
    auto reg = handle ? plat::moduleFunction<HRESULT (*)()>(handle, "DllRegisterServer") : nullptr;
    if (!reg || FAILED(reg()))
        die(std::string("cannot register ") + module);
}

ClientLib libraryRecord()
{
    ClientLib lib;
    std::memset(static_cast<void*>(&lib), 0, sizeof lib);
    for (LibSession* s : {&lib.login, &lib.session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        put(s->hdr.achName, kLibrary);
        put(s->achVyxLibraryMachine, plat::computerName());
        put(s->holdfast.achLibrarySystem, kLibrary);
    }
    vyxdmobj_SessionSetUserGroupPassword(&lib.login, kAdmin, nullptr, kPassword, 0);
    lib.dwFlags = kClientLibSaveLogin;
    return lib;
}

class Object {
public:
    Object(LONG kind, const std::string& name) : bytes_(kDmObjLargestSize)
    {
        vyxdmobj_ObjectInitialize(get(), vyxLibTypeHoldfastMgr, kind, nullptr);
        put(get()->hdr.achName, name);
    }
    ~Object() { vyxdmobj_ObjectFree(get()); }
    DmObj* get() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    template <class T>
    T& as()
    {
        return *reinterpret_cast<T*>(bytes_.data());
    }

private:
    std::vector<BYTE> bytes_;
};

HRESULT configCommand(ClientLib* lib, DmObj* object, LONG code)
{
    Object cmd(vyxDmObjTypeCfgCmd, "");
    std::memcpy(reinterpret_cast<BYTE*>(cmd.get()) + kCfgCmdOperation, &code, sizeof code);
    return vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(cmd.get()), {}, lib);
}

// Adds the file as a document of the class with a title; its id.
DocId addDocument(ClientLib* lib, const fs::path& file)
{
    constexpr LONG kAdd = 4;
    constexpr std::size_t kClassField = 4545;
    Object cmd(vyxDmObjTypeDmCmd, "");
    auto& c = cmd.as<DmCmd>();
    c.cmdId = kAdd;
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(&c) + kClassField, 65, "Spec");
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(&c) + kDmCmdLocalFile, 261, file.c_str());
    void* block = nullptr;
    vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile));
    auto* profile = static_cast<DmObj*>(block);
    vyxdmobj_ObjectInitialize(profile, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"DcTitle", "Bench report"}, {"FileName", ""}}) {
        ProfileAttr attr{};
        std::strncpy(attr.achName, name.c_str(), sizeof attr.achName - 1);
        attr.lValueSize = 64;
        attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;
        vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, value.c_str());
        vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileHoldfast*>(profile)->attributes, &attr);
    }
    c.pProfile = plat::Slot<DmObj>::adopt(profile);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &c, nullptr, 0, {}, lib);
    c.pProfile.release();
    vyxdmobj_ObjectFree(profile);
    vyxutil_utlMemFree(&block);
    if (FAILED(hr))
        die("the document could not be added");
    DocId id{};
    std::memcpy(&id, reinterpret_cast<BYTE*>(&c) + kDmCmdDocId, sizeof id);
    return id;
}


} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    const int sessions = argc > 2 ? std::atoi(argv[2]) : 10;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    if (count < 1 || sessions < 1 || sessions > 10)
        die("usage: notify_bench [count] [sessions 1-10]");
    char templ[] = "/tmp/notify_bench.XXXXXX";
    const fs::path home = ::mkdtemp(templ);
    setenv("QAN_HOME", home.c_str(), 1);
    setenv("QAN_UI", "headless", 1);
    setenv("TMPDIR", home.c_str(), 1);

    // The SMTP server.
    const int port = freePort();
    const fs::path inbox = home / "inbox";
    plat::Process sink;
    if (sink.start({"/usr/bin/python3", QAN_SMTP_SINK, inbox.string(), "--port", std::to_string(port)}, nullptr, true))
        die("the SMTP server cannot be started (python3-aiosmtpd)");
    for (int i = 0; !accepts(port); ++i) {
        if (i > 300)
            die("the SMTP server does not answer");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string url = "smtp://127.0.0.1:" + std::to_string(port);

    // The library, its class, the notification and one document of 100 KiB.
    registerServer("QanTrans");
    registerServer("QanLibHf");
    hf::Connection::createRepository(kLibrary, {kAdmin, kPassword});
    {
        hf::Connection repo;
        repo.connect(kLibrary, kAdmin, kPassword);
        auto defs = repo.definitions();
        defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
        defs.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 64});
        hf::ItemTypeDef drawing;
        drawing.name = "Drawing";
        drawing.classification = 2;
        drawing.attributes = {{"FileName"}, {"DcTitle"}};
        defs.addItemType(drawing);
    }
    ClientLib lib = libraryRecord();
    if (FAILED(vyxlibmg_libraryLogin(&lib, 0, {})) || FAILED(vyxlibmg_libraryObjectActivate(&lib, 0, {})))
        die("cannot log in to the library");
    {
        Object cls(vyxDmObjTypeClassCfg, "Spec");
        put(cls.as<ClassCfg>().lib.achHoldfast, "Drawing");
        cls.as<ClassCfg>().dwMode = 2;
        configCommand(&lib, cls.get(), 3);
        Object n(vyxDmObjTypeNotification, "Bench");
        auto& c = n.as<NotifyCfg>();
        c.dwFlags1152 = 5;
        put(c.achSubject, "Bench report was checked in");
        put(c.achMessage, "The document has a new version; it is attached.");
        c.dwMessageFlags = 1 | (2u << 4) | (1u << 7);   // normal, the document's copy, inline
        put(c.aRecipients[0].achName, kRecipient);
        if (FAILED(configCommand(&lib, n.get(), 3)))
            die("the notification could not be stored");
    }
    {
        Object n(vyxDmObjTypeNotification, "BenchText");
        auto& c = n.as<NotifyCfg>();
        c.dwFlags1152 = 5;
        put(c.achSubject, "Bench report was checked in");
        put(c.achMessage, "The document has a new version.");
        c.dwMessageFlags = 1 | (1u << 7);   // normal, no attachment, inline
        put(c.aRecipients[0].achName, kRecipient);
        if (FAILED(configCommand(&lib, n.get(), 3)))
            die("the notification could not be stored");
    }
    std::string content(kAttachmentBytes, '\0');
    std::mt19937 random(7);
    for (char& b : content)
        b = static_cast<char>(random());
    const fs::path file = home / "report.pdf";
    std::ofstream(file, std::ios::binary) << content;
    const DocId id = addDocument(&lib, file);
    vyxlibmg_libraryLogout(&lib);

    // The service's library and the mail settings.
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
    ClientLib record = libraryRecord();
    utlVyxList list{};
    vyxutil_utlVyxListAdd(&list, &record, sizeof record);
    vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof record);
    plat::RegistryKey key{};
    const std::string libraryKey = serviceKey + "\\Libraries\\" + kLibrary;
    plat::regCreateKey(HKEY_LOCAL_MACHINE, libraryKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr);
    const DWORD every = 1;
    plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &every, sizeof every);
    plat::regCloseKey(key);
    plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "MailServer", url);
    plat::regWriteText(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, "MailFile", kSender);
    plat::regCreateKey(HKEY_LOCAL_MACHINE, mailclient::kSettingsKey, plat::KEY_ALL_ACCESS, &key, nullptr);
    const DWORD plain = 0;
    plat::regSetValue(key, "Security", plat::REG_DWORD, &plain, sizeof plain);
    plat::regCloseKey(key);
    plat::registryCloseStore();

    // Start-up alone: the sender with nothing to do (it says how it is used)
    // beside curl saying its version, one process after the other.
    const auto startUp = [](const std::vector<std::string>& command) {
        constexpr int kRuns = 50;
        std::vector<double> ms;
        for (int i = 0; i < kRuns; ++i) {
            plat::Process p;
            const auto t = Clock::now();
            if (p.start(command, nullptr, true))
                die(command[0] + " cannot be started");
            p.wait(0xFFFFFFFF);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    const double senderStartMs = startUp({plat::moduleFolder() + "/QanSmtp"});
    const double curlStartMs = startUp({"curl", "--version"});

    struct Case {
        const char* what;
        const char* notification;
        const char* text;
        bool attached;
    };
    const Case cases[] = {
        {"with a 100 KiB attachment", "Bench", "The document has a new version; it is attached.", true},
        {"short text", "BenchText", "The document has a new version.", false},
    };
    const std::string attachment = plat::base64EncodeLines(content);
    std::size_t mails = 0;   // in the inbox so far
    std::printf("notify_bench: %d notifications a case, %d sessions, to aiosmtpd on loopback\n", count, sessions);
    std::printf("  %-48s %8.2f ms\n", "QanSmtp start-up (median of 50)", senderStartMs);
    std::printf("  %-48s %8.2f ms  (%.2fx)\n", "curl start-up, --version (anchor)", curlStartMs,
                senderStartMs / curlStartMs);
    for (int round = 1; round <= rounds; ++round)
    for (const Case& c : cases) {
        // 1. The service, with its sessions and with one beside them.
        struct ServiceRun {
            Arrivals at;
            double cpu = 0;
            // From the first mail to the last: the service's threads (its
            // senders not counted) and the SMTP server's, on a processor and
            // waiting for one.
            qantest::ScheduledTimes service, server;
        };
        const auto throughService = [&](int withSessions) {
            plat::RegistryKey libraryKeyHandle{};
            plat::regCreateKey(HKEY_LOCAL_MACHINE, libraryKey.c_str(), plat::KEY_ALL_ACCESS, &libraryKeyHandle, nullptr);
            const DWORD n = static_cast<DWORD>(withSessions);
            plat::regSetValue(libraryKeyHandle, "Sessions", plat::REG_DWORD, &n, sizeof n);
            plat::regCloseKey(libraryKeyHandle);
            ClientLib queueing = libraryRecord();
            if (FAILED(vyxlibmg_libraryLogin(&queueing, 0, {})) || FAILED(vyxlibmg_libraryObjectActivate(&queueing, 0, {})))
                die("cannot log in to the library");
            for (int i = 0; i < count; ++i)
                if (FAILED(vyx3scmn_QueueNotificationRequest(&queueing, c.notification, &id, 5, nullptr, kAdmin, "",
                                                             nullptr)))
                    die("a request could not be queued");
            vyxlibmg_libraryLogout(&queueing);
            plat::registryCloseStore();
            setenv("QAN_SERVICE_NAME", kService, 1);
            plat::Process service;
            ServiceRun run;
            const double cpuBefore = childProcessorSeconds();
            const auto start = Clock::now();
            if (service.start({plat::moduleFolder() + "/QanNtSrv"}, nullptr, true))
                die("QanNtSrv cannot be started");
            unsetenv("QAN_SERVICE_NAME");
            mails += static_cast<std::size_t>(count);
            qantest::ScheduledTimes serviceAtFirst, serverAtFirst;
            run.at = waitForMail(inbox, mails, static_cast<std::size_t>(count), start, 1800, [&] {
                serviceAtFirst = qantest::scheduledTimes(service.id());
                serverAtFirst = qantest::scheduledTimes(sink.id());
            });
            const qantest::ScheduledTimes serviceAtLast = qantest::scheduledTimes(service.id());
            const qantest::ScheduledTimes serverAtLast = qantest::scheduledTimes(sink.id());
            run.service = {serviceAtLast.onProcessor - serviceAtFirst.onProcessor,
                           serviceAtLast.waitingForOne - serviceAtFirst.waitingForOne};
            run.server = {serverAtLast.onProcessor - serverAtFirst.onProcessor,
                          serverAtLast.waitingForOne - serverAtFirst.waitingForOne};
            service.askToEnd();
            if (!service.wait(30000))
                service.terminate(1);
            run.cpu = childProcessorSeconds() - cpuBefore;
            return run;
        };
        const ServiceRun many = throughService(sessions);
        const ServiceRun one = sessions > 1 ? throughService(1) : many;
        const Arrivals serviceAt = many.at;
        const double serviceSeconds = serviceAt.last;
        const double serviceCpu = many.cpu;

        // 2. curl: the same messages, each its own process and connection,
        // as the sender sends them; and over one connection.
        const fs::path messages = home / ("curl-" + std::string(c.notification));
        fs::create_directories(messages);
        for (int i = 1; i <= count; ++i) {
            std::ofstream m(messages / ("m" + std::to_string(i) + ".eml"), std::ios::binary);
            m << "From: <" << kSender << ">\r\nTo: " << kRecipient << "\r\nSubject: Bench report was checked in\r\n"
              << "MIME-Version: 1.0\r\n";
            if (c.attached)
                m << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                  << "Content-Type: text/plain; charset=utf-8\r\n\r\n" << c.text << "\r\n"
                  << "--b\r\nContent-Type: application/octet-stream\r\n"
                  << "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
                  << "Content-Transfer-Encoding: base64\r\n\r\n"
                  << attachment << "--b--\r\n";
            else
                m << "Content-Type: text/plain; charset=utf-8\r\n\r\n" << c.text << "\r\n";
        }
        const double curlCpuBefore = childProcessorSeconds();
        const auto eachStart = Clock::now();
        for (int i = 1; i <= count; ++i) {
            plat::Process curl;
            if (curl.start({"curl", "-s", url, "--mail-from", kSender, "--mail-rcpt", kRecipient, "-T",
                            (messages / ("m" + std::to_string(i) + ".eml")).string()},
                           nullptr, true))
                die("curl cannot be started");
            curl.wait(0xFFFFFFFF);
        }
        mails += static_cast<std::size_t>(count);
        const double curlEachSeconds = waitForMail(inbox, mails, static_cast<std::size_t>(count), eachStart, 600).last;
        const double curlCpu = childProcessorSeconds() - curlCpuBefore;
        plat::Process curl;
        const auto curlStart = Clock::now();
        if (curl.start({"curl", "-s", url, "--mail-from", kSender, "--mail-rcpt", kRecipient, "-T",
                        (messages / ("m[1-" + std::to_string(count) + "].eml")).string()},
                       nullptr, true))
            die("curl cannot be started");
        curl.wait(0xFFFFFFFF);
        mails += static_cast<std::size_t>(count);
        const double curlSeconds = waitForMail(inbox, mails, static_cast<std::size_t>(count), curlStart, 600).last;

        // 3. QanSmtp alone, once per request file, one after the other.
        const fs::path files = home / ("files-" + std::string(c.notification));
        fs::create_directories(files);
        const std::string requestFile = (files / "request.Ini").string();
        {
            std::ofstream r(requestFile, std::ios::binary);
            r << "[Message]\r\nSubject=Bench report was checked in\r\nMessage=" << c.text << "\r\n"
              << "Priority=Normal\r\nCompId=5\r\nCode=0\r\n[Recipients]\r\nRecipient_1=" << kRecipient
              << ";Recipient_Specified;Address_None\r\n";
            if (c.attached)
                r << "[Attachments]\r\nAttachment_1=" << file.string() << "\r\n";
        }
        const double senderCpuBefore = childProcessorSeconds();
        const auto senderStart = Clock::now();
        for (int i = 0; i < count; ++i) {
            plat::Process sender;
            sender.start({plat::moduleFolder() + "/QanSmtp", requestFile}, nullptr, true);
            sender.wait(0xFFFFFFFF);
        }
        mails += static_cast<std::size_t>(count);
        const double senderSeconds = waitForMail(inbox, mails, static_cast<std::size_t>(count), senderStart, 1800).last;
        const double senderCpu = childProcessorSeconds() - senderCpuBefore;

        std::printf("  round %d, %s, %s:\n", round, c.what, qantest::loadAverageText().c_str());
        std::printf("    %-46s %8.2f s  %8.1f mails/s  %.2fx  processor %.2f s\n",
                    ("QanNtSrv, " + std::to_string(sessions) + " sessions").c_str(), serviceSeconds,
                    count / serviceSeconds, serviceSeconds / curlEachSeconds, serviceCpu);
        // The service's time in two: from its start to the first mail (its
        // sessions' start-up wait, the library's recovery wait and the
        // logins), and from the first mail to the last (the work).
        std::printf("    %-46s %8.2f s, then to the last %.2f s (%.2fx)\n", "  of it, to the first mail", serviceAt.first,
                    serviceAt.last - serviceAt.first, (serviceAt.last - serviceAt.first) / curlEachSeconds);
        // Where the work's time went: threads that wait for a processor many
        // times as long as they run on one are held by the machine.
        const auto printScheduled = [](const ServiceRun& run) {
            std::printf("    %-46s service %.2f s on a processor, %.2f s waiting for one; SMTP server %.2f s, %.2f s\n",
                        "  of the work, its threads", run.service.onProcessor, run.service.waitingForOne,
                        run.server.onProcessor, run.server.waitingForOne);
        };
        printScheduled(many);
        if (sessions > 1) {
            // The work of N sessions beside one's, from the first mail to the
            // last: the same mails, so the ratio of their times is the ratio
            // of the mails a second.
            const double manyWork = serviceAt.last - serviceAt.first, oneWork = one.at.last - one.at.first;
            std::printf("    %-46s %8.2f s  %8.1f mails/s  %.2fx  processor %.2f s\n", "QanNtSrv, 1 session", one.at.last,
                        count / one.at.last, one.at.last / curlEachSeconds, one.cpu);
            std::printf("    %-46s %8.2f s, then to the last %.2f s (%.2fx)\n", "  of it, to the first mail", one.at.first,
                        oneWork, oneWork / curlEachSeconds);
            printScheduled(one);
            std::printf("    %-46s %8.2fx from the first mail to the last (%.2fx from the start)\n",
                        (std::to_string(sessions) + " sessions beside one").c_str(), manyWork > 0 ? oneWork / manyWork : 0,
                        one.at.last / serviceSeconds);
        }
        std::printf("    %-46s %8.2f s  %8.1f mails/s  %.2fx  processor %.2f s\n", "QanSmtp alone, one process a mail",
                    senderSeconds, count / senderSeconds, senderSeconds / curlEachSeconds, senderCpu);
        std::printf("    %-46s %8.2f s  %8.1f mails/s  1x  processor %.2f s\n", "curl, one process a mail (anchor)",
                    curlEachSeconds, count / curlEachSeconds, curlCpu);
        std::printf("    %-46s %8.2f s  %8.1f mails/s  %.2fx\n", "curl, all over one connection", curlSeconds,
                    count / curlSeconds, curlSeconds / curlEachSeconds);
        std::fflush(stdout);
    }
    sink.askToEnd();
    sink.wait(5000);
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
