// services/print/tests/printlibrary.cpp — a Holdfast library on disk for
// the print service's tests and benchmark.

#include "services/print/tests/printlibrary.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdms.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "server/repository/holdfast/holdfast.h"

#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace printtest {
namespace {

constexpr const char* kRepository = "print_repository";
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "print-admin-secret";
constexpr const char* kClass = "Spec";
constexpr const char* kItemType = "Drawing";
constexpr LONG kAdd = 4, kPrint = 28;
constexpr std::size_t kClassField = 4545;
constexpr std::size_t kArguments = 3828;
constexpr std::size_t kRequestPaperSize = 1339;
constexpr std::size_t kEntryShortId = 65;
constexpr std::size_t kEntryDocId = 160;
constexpr LONG kObjectWrite = 1;

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

void check(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error(what);
}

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
    lib->dwMaxLogFileSizeK = 4096;
}

// A document command record, freed with it.
struct Command {
    DmObj* object = nullptr;
    explicit Command(LONG cmdId)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDmCmd, nullptr);
        cmd()->cmdId = cmdId;
    }
    ~Command() { vyxdmobj_ObjectAllocFree(&object); }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    DmCmd* cmd() { return reinterpret_cast<DmCmd*>(object); }
    char* text(std::size_t offset) { return reinterpret_cast<char*>(object) + offset; }
    DocId& docId() { return *reinterpret_cast<DocId*>(text(kDmCmdDocId)); }
};

// A profile of a title and an empty file name, attached to a command.
class TitleProfile {
public:
    TitleProfile(Command& command, const std::string& title) : command_(command)
    {
        void* block = nullptr;
        vyxutil_utlMemAlloc(&block, 1, 1, sizeof(DocProfile));
        profile_ = static_cast<DmObj*>(block);
        vyxdmobj_ObjectInitialize(profile_, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"DcTitle", title}, {"FileName", ""}}) {
            ProfileAttr attr{};
            std::strncpy(attr.achName, name.c_str(), sizeof attr.achName - 1);
            attr.lValueSize = 64;
            attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;
            vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, value.c_str());
            vyxdmobj_ProfileAttrListAddAttr(&reinterpret_cast<DocProfileHoldfast*>(profile_)->attributes, &attr);
        }
        command.cmd()->pProfile = plat::Slot<DmObj>::adopt(profile_);
    }
    ~TitleProfile()
    {
        command_.cmd()->pProfile.release();
        vyxdmobj_ObjectFree(profile_);
        void* block = profile_;
        vyxutil_utlMemFree(&block);
    }
    TitleProfile(const TitleProfile&) = delete;
    TitleProfile& operator=(const TitleProfile&) = delete;

private:
    Command& command_;
    DmObj* profile_ = nullptr;
};

} // namespace

void registerComServer(const char* module)
{
    static std::set<std::string> registered;
    if (registered.count(module))
        return;
    const plat::ModuleHandle handle = plat::loadModule(module);
    auto registerServer = handle ? plat::moduleFunction<HRESULT (*)()>(handle, "DllRegisterServer") : nullptr;
    check(registerServer && registerServer() == S_OK, std::string(module) + " does not register its classes");
    registered.insert(module);
}

Object::Object(LONG kind) { vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr); }
Object::~Object() { vyxdmobj_ObjectAllocFree(&object); }

std::string onePagePdf()
{
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
           "trailer<</Root 1 0 R>>\n%%EOF\n";
}

PrintLibrary::PrintLibrary(const fs::path& inputs) : inputs_(inputs), lib_(std::make_unique<ClientLib>())
{
    // The command library stays loaded: the modules it links keep trace logs.
    static const plat::ModuleHandle pinned = plat::loadModule("QanCdTwS");
    check(static_cast<bool>(pinned), "QanCdTwS does not load");
    registerComServer("QanTrans");
    registerComServer("QanLibHf");
    hf::Connection::createRepository(kRepository, {kAdmin, kPassword});
    {
        hf::Connection repo;
        repo.connect(kRepository, kAdmin, kPassword);
        auto defs = repo.definitions();
        defs.addAttribute({"FileName", "File name", hf::kAttrVarChar, 254});
        defs.addAttribute({"DcTitle", "Title", hf::kAttrVarChar, 64});
        for (const char* name : {"Stage", "Checked", "Printed"})
            defs.addAttribute({name, name, hf::kAttrVarChar, 64});
        hf::ItemTypeDef drawing;
        drawing.name = kItemType;
        drawing.classification = 2;
        drawing.attributes = {{"FileName"}, {"DcTitle"}, {"Stage"}, {"Checked"}, {"Printed"}};
        defs.addItemType(drawing);
    }
    describeLibrary(lib_.get());
    check(vyxlibmg_libraryLogin(lib_.get(), 0, {}) == S_OK, "login");
    check(vyxlibmg_libraryObjectActivate(lib_.get(), 0, {}) == S_OK, "driver");
    Object library(vyxDmObjTypeLibCfg);
    setText(library.as<LibCfg>()->properties.achClass, "DocClass");
    write(library.object);
    Object cls(vyxDmObjTypeClassCfg);
    setText(cls.object->hdr.achName, kClass);
    setText(cls.as<ClassCfg>()->lib.achHoldfast, kItemType);
    cls.as<ClassCfg>()->dwMode = 2;
    write(cls.object);
    // The service's queue runs for this library.
    Object service(vyxDmObjTypeServiceCfg);
    const DWORD on = 1;
    std::memcpy(reinterpret_cast<BYTE*>(service.object) + 500, &on, sizeof on);
    write(service.object);
}

PrintLibrary::~PrintLibrary() { vyxlibmg_libraryLogout(lib_.get()); }

void writeObject(ClientLib* lib, DmObj* object)
{
    DmObj* command = nullptr;
    vyxdmobj_ObjectAllocInitialize(&command, vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
    reinterpret_cast<::ObjectCmd*>(command)->lOperation = kObjectWrite;
    utlVyxList list{};
    vyxdmobj_ObjectListCreate(&list, 0);
    vyxdmobj_ObjectListAddObject(&list, object);
    plat::Variant c, objects;
    vyxdmobj_ObjectWriteToVariant(&c, command);
    vyxdmobj_ObjectListWriteToVariant(&objects, &list);
    vyxdmobj_ObjectListFree(&list);
    const HRESULT hr = lib->pIVyxDmsLibrary.get()->ObjectCmd(&c, &objects);
    vyxdmobj_ObjectAllocFree(&command);
    check(hr == S_OK, "writing a configuration object");
}

void PrintLibrary::write(DmObj* object) { writeObject(lib_.get(), object); }

void writePrinterConfiguration(ClientLib* lib, const std::string& name, const std::string& printer, DWORD state)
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
    writeObject(lib, cfg.object);
}

void PrintLibrary::printerConfiguration(const std::string& name, const std::string& printer, DWORD state)
{
    writePrinterConfiguration(lib_.get(), name, printer, state);
}

void writeNotificationOfPrints(ClientLib* lib, const std::string& config, const std::string& notification)
{
    Object notify(vyxDmObjTypeNotification);
    setText(notify.object->hdr.achName, notification);
    notify.as<NotifyCfg>()->dwFlags1152 = 5;
    writeObject(lib, notify.object);
    Object link(vyxDmObjTypeCfgLink);
    auto* path = link.as<CfgLink>();
    path->lNodeCount = 2;
    path->aNodes[0].objType = vyxDmObjTypePrintCfg;
    setText(path->aNodes[0].achName, config);
    path->aNodes[1].objType = vyxDmObjTypeNotification;
    setText(path->aNodes[1].achName, notification);
    writeObject(lib, link.object);
}

DocId addDocumentTo(ClientLib* lib, const fs::path& file, const std::string& content, const std::string& cls,
                    const std::string& title)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    Command add(kAdd);
    vyxutil_utlSafeStrcpy(add.text(kClassField), 65, cls.c_str());
    vyxutil_utlSafeStrcpy(add.text(kDmCmdLocalFile), 261, file.c_str());
    TitleProfile profile(add, title);
    check(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib) == S_OK,
          "adding " + file.filename().string());
    return add.docId();
}

DocId addDocumentWithoutFileTo(ClientLib* lib, const std::string& cls, const std::string& title)
{
    Command add(kAdd);
    vyxutil_utlSafeStrcpy(add.text(kClassField), 65, cls.c_str());
    TitleProfile profile(add, title);
    check(vyxlbcmd_cmdProcessDocumentCmd(nullptr, add.cmd(), nullptr, 0, {}, lib) == S_OK, "adding " + title);
    return add.docId();
}

DocId PrintLibrary::addDocumentWithoutFile(const std::string& title)
{
    return addDocumentWithoutFileTo(lib_.get(), kClass, title);
}

DocId PrintLibrary::addDocument(const std::string& name, const std::string& content, const std::string& title)
{
    return addDocumentTo(lib_.get(), inputs_ / name, content, kClass, title);
}

void PrintLibrary::registerService(DWORD sessions)
{
    auto record = std::make_unique<ClientLib>();
    describeLibrary(record.get());
    registerServiceLibrary(*record, sessions);
}

void registerServiceLibrary(const ClientLib& record, DWORD sessions)
{
    const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
    utlVyxList list{};
    vyxutil_utlVyxListAdd(&list, &record, sizeof(ClientLib));
    const HRESULT hr = vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list);
    vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
    check(hr == S_OK, "the service's library list");
    HKEY key{};
    const std::string name(record.login.hdr.achName, strnlen(record.login.hdr.achName, sizeof record.login.hdr.achName));
    const std::string libKey = serviceKey + "\\Libraries\\" + name;
    check(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr) == 0,
          "the service's library key");
    const DWORD one = 1;
    plat::regSetValue(key, "Sessions", plat::REG_DWORD, &sessions, 4);
    plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &one, 4);
    // No reader of the status pipe waits for its first texts.
    const DWORD noStartDelay = 0;
    plat::regSetValue(key, "SessionStartDelayMs", plat::REG_DWORD, &noStartDelay, 4);
    plat::regCloseKey(key);
}

void PrintLibrary::queuePrint(const std::vector<DocId>& docs, const std::string& config)
{
    queuePrintOn(lib_.get(), docs, config);
}

void queuePrintOn(ClientLib* lib, const std::vector<DocId>& docs, const std::string& config)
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
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&ids, print.cmd(), nullptr, 0, {}, lib);
    vyxutil_utlVyxListFree(&ids, nullptr, sizeof(DocId));
    check(hr == S_OK, "the print command");
}

namespace {

HRESULT configurationCommandOn(ClientLib* lib, DmObj* object, LONG code)
{
    Object command(vyxDmObjTypeCfgCmd);
    std::memcpy(reinterpret_cast<BYTE*>(command.object) + kCfgCmdOperation, &code, sizeof code);
    return vyxlbcmd_cmdProcessCfgCmd(object, command.as<CfgCmd>(), {}, lib);
}

std::vector<std::vector<BYTE>> stored(ClientLib* lib, LONG kind, LONG resultKind, LONG member, DWORD entrySize,
                                      std::size_t size)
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
    if (FAILED(vyxlbcmd_cmdProcessCfgSearch(&found, search, {}, lib)))
        return out;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, entrySize); ++i) {
        const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, entrySize));
        Object request(kind);
        std::memcpy(reinterpret_cast<BYTE*>(request.object) + 500, entry + kEntryDocId, sizeof(DocId));
        vyxutil_utlSafeStrcpy(request.object->hdr.achShortId, 11, reinterpret_cast<const char*>(entry) + kEntryShortId);
        if (SUCCEEDED(configurationCommandOn(lib, request.object, 1)))
            out.emplace_back(reinterpret_cast<BYTE*>(request.object), reinterpret_cast<BYTE*>(request.object) + size);
    }
    vyxdmobj_HoldRequestObjectListFree(&found);
    return out;
}

} // namespace

std::vector<std::vector<BYTE>> printRequestsOf(ClientLib* lib)
{
    return stored(lib, vyxDmObjTypePrintRequest, 5, 2, 980, sizeof(PrintRequest));
}

std::vector<std::vector<BYTE>> notificationRequestsOf(ClientLib* lib)
{
    return stored(lib, vyxDmObjTypeNotificationRequest, 11, 11, 912, sizeof(NotifyRequest));
}

HRESULT PrintLibrary::configurationCommand(DmObj* object, LONG code)
{
    return configurationCommandOn(lib_.get(), object, code);
}

std::vector<std::vector<BYTE>> PrintLibrary::printRequests() { return printRequestsOf(lib_.get()); }

std::vector<std::vector<BYTE>> PrintLibrary::notificationRequests() { return notificationRequestsOf(lib_.get()); }

void PrintLibrary::removeAllPrintRequests()
{
    for (const auto& r : printRequests()) {
        Object request(vyxDmObjTypePrintRequest);
        std::memcpy(request.object, r.data(), r.size());
        configurationCommand(request.object, 9);
    }
}

} // namespace printtest
