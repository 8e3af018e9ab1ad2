// integration/groupware/tests/gwfixture.cpp — the groupware server, its mail
// documents, and the recording desktop.

#include "integration/groupware/tests/gwfixture.h"

#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/safearray.h"
#include "platform/slot.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

namespace gwtest {

namespace fs = std::filesystem;

namespace {

// The integration's sources are built into this program, and their
// module-load object reads the registry before main gives the run its own
// data home: the store it opens lies in the module folder, shared by every
// program of the build. Before the first test the store is opened again,
// from the run's home, so the program's entries run at once do not register
// and delete the same classes in one store.
class RunsOwnRegistry : public ::testing::Environment {
public:
    void SetUp() override { plat::registryCloseStore(); }
};

[[maybe_unused]] const auto* const kRunsOwnRegistry = ::testing::AddGlobalTestEnvironment(new RunsOwnRegistry);

} // namespace

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string stringsFile() { return QAN_GROUPWARE_STRINGS; }

plat::ModuleHandle clientModule()
{
    static const plat::ModuleHandle m = plat::loadModule("kestoclient");
    return m;
}
void callLog(bool on) { plat::moduleFunction<void (*)(int32_t)>(clientModule(), "kesto_callLog")(on ? 1 : 0); }
std::string callLogText()
{
    std::string text(16384, '\0');
    const int32_t n = plat::moduleFunction<int32_t (*)(char*, int32_t)>(clientModule(), "kesto_callLogText")(
        text.data(), static_cast<int32_t>(text.size()));
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(n), text.size() - 1));
    return text;
}
void openDatabase(const char* path)
{
    plat::moduleFunction<void (*)(const char*, const char*)>(clientModule(), "kesto_workspaceSetDatabase")("", path);
}
void openDocument(uint32_t id, bool isNew, const char* field)
{
    plat::moduleFunction<void (*)(uint32_t, int32_t, const char*)>(clientModule(), "kesto_workspaceSetDocument")(
        id, isNew ? 1 : 0, field);
}

IdArray::IdArray(std::vector<uint32_t> ids)
{
    plat::VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI4;
    v.parray = plat::SafeArrayCreateVector(VT_UI4, 0, static_cast<ULONG>(ids.size()));
    for (LONG i = 0; i < static_cast<LONG>(ids.size()); ++i)
        plat::SafeArrayPutElement(v.parray, &i, &ids[static_cast<std::size_t>(i)]);
}
IdArray::~IdArray() { plat::VariantClear(&v); }

VARIANT missing()
{
    VARIANT v;
    plat::VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

namespace {

template <class... V>
std::vector<Variant> vars(V&&... v)
{
    std::vector<Variant> out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}

}  // namespace

GroupwareServer& GroupwareServer::get()
{
    static GroupwareServer* g = [] {
        auto* made = new GroupwareServer;
        const std::string setup = "QAN_VELCOR_USER='Ann Lee/Acme' QAN_VELCOR_SHORT_NAME=alee QAN_VELCOR_PASSWORD=gw-secret-1 '" +
                                  plat::moduleFolder() + "/velcorsetup' " + kServer + " 2>&1";
        const std::string out = qantest::commandOutput(setup);
        EXPECT_NE(out.find("holds the library"), std::string::npos) << out;
        ::setenv("QAN_KESTO_SERVER", kServer, 1);
        ::setenv("QAN_KESTO_USER", "alee", 1);
        ::setenv("QAN_KESTO_PASSWORD", "gw-secret-1", 1);
        qantest::registerComServer("velcorstore");
        qantest::registerComServer("kestoclient");
        made->connection = kesto::connectTo(kServer);
        made->mail = kesto::callObject(made->connection->session, "getDatabase",
                                       vars(Variant::ofText(""), Variant::ofText(kMailPath), Variant::ofBool(true)));
        return made;
    }();
    return *g;
}

uint32_t makeDocument(const MailSpec& spec)
{
    GroupwareServer& g = GroupwareServer::get();
    return makeDocument(spec, g.connection, g.mail);
}

uint32_t makeDocument(const MailSpec& spec, const kesto::ConnectionPtr& connection, const Ref& database)
{
    Ref doc = kesto::callObject(database, "createDocument");
    for (const auto& [name, values] : spec.items) {
        Ref v = kesto::callObject(connection->bridge, "newVector");
        for (const std::string& t : values)
            kesto::call(v, "addElement", vars(Variant::ofText(t)));
        kesto::call(doc, "replaceItemValue", vars(Variant::ofText(name), kesto::objectVariant(v)));
    }
    for (const auto& [name, seconds] : spec.dates) {
        Variant d;
        d.vt = VT_DATE;
        d.date = seconds;
        kesto::call(doc, "replaceItemValue", vars(Variant::ofText(name), std::move(d)));
    }
    Ref body = kesto::callObject(doc, "createRichTextItem", vars(Variant::ofText(spec.bodyItem)));
    if (!spec.body.empty())
        kesto::call(body, "appendText", vars(Variant::ofText(spec.body)));
    const fs::path folder = qantest::freshFolder("attachments");
    for (const FileAttachment& f : spec.files) {
        const fs::path path = folder / ("file" + std::to_string(&f - spec.files.data()));
        std::ofstream(path, std::ios::binary) << f.content;
        kesto::call(body, "embedObject", vars(Variant::ofI4(1454), Variant::ofText(""), Variant::ofText(path.string()),
                                              Variant::ofText(f.source)));
    }
    kesto::call(doc, "save");
    return static_cast<uint32_t>(std::stoul(kesto::callText(doc, "getNoteID"), nullptr, 16));
}

kestoi::Dispatch standInDocument(uint32_t noteId)
{
    kestoi::Dispatch session, db, doc;
    EXPECT_EQ(kestoi::getDispatchFromProgId(session.out(), "Kesto.KestoSession"), S_OK);
    std::vector<Variant> a;
    a.push_back(Variant::ofBool(false));
    a.push_back(Variant::ofText(kMailPath));
    a.push_back(Variant::ofText(""));
    EXPECT_EQ(kestoi::callObject(session.get(), "GetDatabase", &db, std::move(a)), S_OK);
    std::vector<Variant> id;
    id.push_back(Variant::ofText(kestoi::noteIdText(noteId)));
    kestoi::callObject(db.get(), "GetDocumentByID", &doc, std::move(id));
    return doc;
}

bool documentExists(uint32_t noteId)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", noteId);
    return static_cast<bool>(kesto::callObject(GroupwareServer::get().mail, "getDocumentByID", vars(Variant::ofText(hex))));
}

DWORD mappingFlags(DWORD kind, DWORD format, DWORD naming, DWORD deleteAfter, DWORD saveType, bool noAttachmentsOnly,
                   DWORD prompt)
{
    return kind | (format << 4) | (naming << 8) | (deleteAfter << 11) | (saveType << 13) | ((noAttachmentsOnly ? 1u : 0u) << 16) |
           (prompt << 23);
}

// ---- The desktop ------------------------------------------------------------------------

Desktop* Desktop::current = nullptr;

namespace {

constexpr const char* kProfileAttributes[] = {"Title", "Subject", "Author", "Sender", "Kind"};
std::vector<PartialObject> gExchangeNames;

int32_t isRunning() { return Desktop::current->running ? 0 : -2; }
int32_t start(VyxHandle)
{
    ++Desktop::current->starts;
    return 0;
}
int32_t getCfg(DmObj* cfg, const char*, const char* library, int32_t appType)
{
    Desktop& d = *Desktop::current;
    if (appType != 10 || (library && *library && d.library != library))
        return E_FAIL;
    std::memcpy(static_cast<void*>(cfg), d.cfg.get(), sizeof(AppIntegrationCfg));
    return 0;
}
int32_t displayError(const void* record, const char*, int32_t)
{
    const auto* block = static_cast<const char*>(record);
    Desktop::current->errors.push_back(block + 344);
    return 0;
}

std::string itemIdOf(const DocId& id)
{
    return kestoi::fieldText(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId);
}

int32_t process(VyxAppIntOperation* op)
{
    Desktop& d = *Desktop::current;
    d.operations.push_back(op->opCmd);
    auto* list = reinterpret_cast<AppIntOperation*>(op);
    auto* entry = list->documents.dwNumInList ? static_cast<VyxAppIntDoc*>(list->documents.pArray.get()) : nullptr;
    switch (op->opCmd) {
    case vyxAppIntOpCmdLibrarySelect:
        if (d.cancelLibrarySelection)
            return 2;
        vyxutil_utlSafeStrcpy(op->u.library.achLibrary, sizeof op->u.library.achLibrary, d.library.c_str());
        return 0;
    case vyxAppIntOpCmdGetProfile: {
        DmObj* profile = entry ? reinterpret_cast<AppIntDoc*>(entry)->profile.get() : nullptr;
        if (!profile)
            return -1;
        ++d.profilesFetched;
        vyxdmobj_ObjectInitialize(profile, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        for (const char* name : kProfileAttributes) {
            ProfileAttr attr{};
            vyxutil_utlSafeStrcpy(attr.achName, sizeof attr.achName, name);
            vyxutil_utlSafeStrcpy(attr.achDisplayName, sizeof attr.achDisplayName, name);
            attr.lValueSize = 256;
            vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 256, "");
            vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileHoldfast*>(profile)->attributes, &attr);
        }
        return 0;
    }
    case vyxAppIntOpCmdCopy: {
        CopyCall c;
        c.callFlags = op->callFlags;
        c.opFlags = op->u.doc.opFlags;
        c.maxDocs = op->u.doc.maxDocs;
        c.fileSpec = kestoi::fieldText(op->u.doc.achFileSpec, sizeof op->u.doc.achFileSpec);
        c.folder = kestoi::fieldText(op->u.doc.achPrompt, sizeof op->u.doc.achPrompt);
        for (uint32_t i = 0; i < list->documents.dwNumInList; ++i) {
            DocId id{};
            std::memcpy(&id, entry[i].docId, sizeof id);
            c.itemIds.push_back(itemIdOf(id));
        }
        d.copies.push_back(c);
        if (d.copyAnswer != 0)
            return d.copyAnswer;
        const auto write = [&](const std::string& name, const std::string& content) {
            const std::string path = (fs::path(c.folder) / name).string();
            std::ofstream(path, std::ios::binary) << content;
            d.written.push_back(path);
            return path;
        };
        if (op->u.doc.opFlags & 0x40) {
            std::string content = "[Library Link]\n";
            for (const std::string& id : c.itemIds)
                content += id + "\n";
            const std::string path = write("Library Link.Vml", content);
            if (entry) {
                vyxutil_utlSafeStrcpy(entry->achFileSpec, sizeof entry->achFileSpec, path.c_str());
                return 0;
            }
            VyxAppIntDoc result{};
            vyxutil_utlSafeStrcpy(result.achFileSpec, sizeof result.achFileSpec, path.c_str());
            vyxapint_appIntDocListAddDoc(&op->docList, &result);
            return 0;
        }
        for (const FileAttachment& f : d.picks) {
            VyxAppIntDoc result{};
            vyxutil_utlSafeStrcpy(result.achFileSpec, sizeof result.achFileSpec, write(f.source, f.content).c_str());
            vyxapint_appIntDocListAddDoc(&op->docList, &result);
        }
        return 0;
    }
    case vyxAppIntOpCmdAddDocument: {
        if (!entry)
            return -1;
        if (d.onAdd)
            d.onAdd(d.added.size());
        AddedDocument a;
        const std::string path = kestoi::fieldText(entry->achFileSpec, sizeof entry->achFileSpec);

        a.fileName = fs::path(path).filename().string();
        a.content = readFile(path);
        a.mapping = kestoi::fieldText(op->u.doc.achFileSpec, sizeof op->u.doc.achFileSpec);
        a.opFlags = op->u.doc.opFlags;
        a.library = kestoi::fieldText(entry->achLibrary, sizeof entry->achLibrary);
        if (DmObj* profile = reinterpret_cast<AppIntDoc*>(entry)->profile.get()) {
            a.hadProfile = true;
            for (const char* name : kProfileAttributes) {
                char value[300] = {};
                vyxapint_ProfileGetAttrValue(value, sizeof value, name, profile);
                a.attributes[name] = value;
            }
        }
        a.itemId = "G" + std::to_string(d.added.size() + 1);
        DocId id{};
        id.lLibType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, a.itemId.c_str());
        std::memcpy(entry->docId, &id, sizeof id);
        d.added.push_back(std::move(a));
        return 0;
    }
    case vyxAppIntOpCmdCpDoc: {
        if (op->u.cpdoc.cpdocOp == 9)
            return 0;
        DocId parent{}, child{};
        std::memcpy(&parent, op->u.cpdoc.cpDoc + 3180, sizeof parent);
        std::memcpy(&child, op->u.cpdoc.cpDoc + 3820, sizeof child);
        d.links.push_back({itemIdOf(parent), itemIdOf(child), kestoi::fieldText(parent.achDisplay1, sizeof parent.achDisplay1)});
        return 0;
    }
    default: return -1;
    }
}

int32_t exchangeList(VyxList* list, const char*, int32_t appType)
{
    gExchangeNames.clear();
    for (const ExchangeConfig& c : Desktop::current->exchange) {
        PartialObject p{};
        vyxutil_utlSafeStrcpy(p.hdr.achName, sizeof p.hdr.achName, c.name.c_str());
        gExchangeNames.push_back(p);
    }
    list->dwNumInList = static_cast<uint32_t>(gExchangeNames.size());
    list->pArray = appType == 10 && !gExchangeNames.empty()
                       ? plat::Slot<void>::adopt(gExchangeNames.data()).id()
                       : 0;
    if (list->pArray == 0)
        list->dwNumInList = 0;
    return 0;
}

void partialListFree(VyxList* list)
{
    if (list->pArray)
        plat::Slot<void>::fromId(list->pArray).release();
    list->pArray = 0;
    list->dwNumInList = 0;
}

int32_t exchangeCfg(DmObj* cfg, const char*, const char* name)
{
    for (const ExchangeConfig& c : Desktop::current->exchange) {
        if (c.name != name)
            continue;
        auto* record = reinterpret_cast<ProfUpdateCfg*>(cfg);
        record->dwFlags = c.appType | (c.askMode << 5);
        for (std::size_t i = 0; i < c.pairs.size() && i < kProfUpdateEntryCount; ++i) {
            ProfileUpdateEntry& e = record->entries[i];
            e.dwFlags = c.pairs[i].mode;
            vyxutil_utlSafeStrcpy(e.achText1, sizeof e.achText1, c.pairs[i].attribute.c_str());
            vyxutil_utlSafeStrcpy(e.achText2, sizeof e.achText2, c.pairs[i].spec.c_str());
            vyxutil_utlSafeStrcpy(e.achText3, sizeof e.achText3, c.pairs[i].constant.c_str());
        }
        return 0;
    }
    return E_FAIL;
}

const kestoi::ApiCalls kDesktopCalls = {
    isRunning,     start,           getCfg,        displayError,
    process,       vyxapint_appIntOperationFree, vyxapint_appIntDocListAddDoc,
    exchangeList,  exchangeCfg,     vyxapint_AssignValueToProfile, partialListFree,
    vyxapint_ProfileFree,
};

}  // namespace

Desktop::Desktop() : cfg(std::make_unique<AppIntegrationCfg>())
{
    std::memset(static_cast<void*>(cfg.get()), 0, sizeof *cfg);
    current = this;
    kestoi::setApiCalls(&kDesktopCalls);
}

Desktop::~Desktop()
{
    kestoi::setApiCalls(nullptr);
    current = nullptr;
}

void Desktop::setMapping(std::size_t index, const std::string& name, const std::string& forms, DWORD flags1, DWORD flags2,
                         const std::string& nameText)
{
    AppIntSettingsA& m = cfg->area.settings.settingsA[index];
    m.dwFlags = flags1;
    m.dwFlags2 = flags2;
    vyxutil_utlSafeStrcpy(m.achText1, sizeof m.achText1, name.c_str());
    vyxutil_utlSafeStrcpy(m.achText2, sizeof m.achText2, forms.c_str());
    vyxutil_utlSafeStrcpy(m.achText3, sizeof m.achText3, nameText.c_str());
}

void Desktop::setMenuEntry(std::size_t index, DWORD action, const std::string& label)
{
    AppIntSettingsC& e = cfg->area.settings.settingsC[index];
    e.dwFlags = action;
    vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, label.c_str());
}


// ---- The SMTP server

SmtpServer::SmtpServer(const fs::path& folder) : folder_(folder)
{
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    int out[2];
    if (::pipe(out) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl("/usr/bin/python3", "python3", QAN_SMTP_SINK, folder_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd wait{out[0], POLLIN, 0};
        if (::poll(&wait, 1, 1000) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    const std::string marker = "listening on ";
    if (text.rfind(marker, 0) == 0)
        port_ = text.substr(marker.size(), text.find('\n') - marker.size());
}

SmtpServer::~SmtpServer()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::vector<fs::path> SmtpServer::messages() const
{
    std::vector<fs::path> out;
    for (int n = 1; fs::exists(folder_ / (std::to_string(n) + ".eml")); ++n)
        out.push_back(folder_ / (std::to_string(n) + ".eml"));
    return out;
}

namespace {

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

}  // namespace

ReadMail readMail(const fs::path& eml)
{
    ReadMail m;
    const std::string out = qantest::commandOutput("/usr/bin/python3 '" QAN_GROUPWARE_TEST_DATA "/mailparts.py' '" +
                                                   eml.string() + "'");
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const std::size_t tab = line.find('\t');
        const std::string key = line.substr(0, tab);
        const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (key == "from")
            m.from = unescape(rest);
        else if (key == "to")
            m.to = unescape(rest);
        else if (key == "subject")
            m.subject = unescape(rest);
        else if (key == "body")
            m.body = unescape(rest);
        else if (key == "file")
            m.files.emplace_back(unescape(rest.substr(0, rest.find('\t'))), unescape(rest.substr(rest.find('\t') + 1)));
    }
    return m;
}


}  // namespace gwtest
