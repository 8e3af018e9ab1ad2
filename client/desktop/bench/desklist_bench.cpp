// client/desktop/bench/desklist_bench.cpp — how long a user waits from the
// library's answer to a search to the document list painted on the screen:
// the answer (a result set of 1,000 or 10,000 rows, as the library server
// hands it back) goes to the desktop control, which loads it into the client
// commands' document list and its counts; the Qt view then paints the list.
// Then what a person does with a long list: selects every row (as the view
// hands the control a selection dragged or Ctrl+A'd), sorts it by a column
// with the rows selected, and has the desktop select documents by their ids
// (as a refresh does for the rows selected before it). Each step on a list
// of 500 rows beside the same step on 50,000, with the load printed.
// Last the served case: a qanserver started here on the same data home
// serves a library of 100,000 documents (and one of 500 beside it), and a
// search of titles asks it for 500 to 100,000 rows through the SOAP client
// driver; its answer goes to the same painted list, with the peak memory of
// this process and of the server over each case. And the History
// of a document of 200 and of 1,000 versions beside one of 2, asked of the
// same server.
// Runs offscreen; a logged-in library with the default view's columns.

#include "client/desktop/desktop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/gui/qtview.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "platform/window.h"
#include "server/commands/tests/support/titlesearch.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qandsk;

constexpr const char* kLibrary = "Pumps";
constexpr const char* kGroup = "Bench";
const ClientCheck kEveryRead{0, 1, 0};

template <std::size_t N>
void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

bool registerServer(const char* module)
{
    const plat::ModuleHandle handle = plat::loadModule(module);
    auto function = handle ? plat::moduleFunction<HRESULT (*)()>(handle, "DllRegisterServer") : nullptr;
    return function && function() == S_OK;
}

// The library in the server cache: its list entry, configuration and the
// property definitions of its default view.
void writeLibrary()
{
    utlVyxList list{};
    vyxdmobj_ClientLibListCreate(&list, 0);
    ClientLib lib{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&lib.login), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&lib.session), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    setText(lib.login.hdr.achName, kLibrary);
    vyxdmobj_ClientLibListAddLib(&list, &lib);
    vyxdmobj_ClientLibFree(&lib);
    vyxcache_serverWriteLibList(kGroup, &list, &kEveryRead, 0);
    vyxdmobj_ClientLibListFree(&list);

    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg, nullptr);
    setText(object->hdr.achName, "Library Configuration");
    vyxcache_serverWriteObject(object, kLibrary, &kEveryRead, 0);
    vyxdmobj_ObjectAllocFree(&object);
    utlVyxList definitions{};
    for (const auto& [name, shown] : {std::pair{"Title", "Title"}, {"FileName", "File name"}, {"VERSIONID", "Version"}}) {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
        setText(object->hdr.achName, name);
        setText(reinterpret_cast<DocPropDef*>(object)->achDisplayName, shown);
        vyxdmobj_ObjectListAddObject(&definitions, object);
        vyxdmobj_ObjectAllocFree(&object);
    }
    vyxcache_serverWriteObjectList(&definitions, kLibrary, vyxDmObjTypeDocPropDef, nullptr, &kEveryRead, 0);
    vyxdmobj_ObjectListFree(&definitions);
}

// The answer of a folder search with n documents in the default view's columns.
void answer(plat::Variant& search, plat::Variant& results, int n)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
    auto* s = reinterpret_cast<VyxSearch*>(object);
    s->lSearchType = 7;
    s->lSubType = 4;
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(object) + kVyxSearchViewName, 65, "<Default View>");
    for (std::size_t counter : {1564u, 1568u, 1572u})
        std::memcpy(reinterpret_cast<BYTE*>(object) + counter, &n, 4);
    vyxdmobj_ObjectWriteToVariant(&search, object);
    vyxdmobj_ObjectAllocFree(&object);

    const char* properties[] = {"Title", "FileName", "VERSIONID"};
    constexpr DWORD kColumns = kSearchFixedColumns + 3;
    std::vector<std::string> texts;
    DocSearchResults set{};
    set.lLibType = vyxLibTypeHoldfastMgr;
    set.dwNumPropColumns = 3;
    for (DWORD i = 0; i < 3; ++i)
        std::strncpy(set.achPropColumns + i * kSearchColumnDescSize, properties[i], kSearchColumnDescSize - 1);
    set.dwNumColumns = kColumns;
    set.dwNumRows = static_cast<DWORD>(n);
    set.dwNumItems = static_cast<DWORD>(n);
    for (int r = 0; r < n; ++r) {
        const std::string id = "DOC" + std::to_string(100000 + r);
        for (const std::string& text : {id, std::string("3"), std::string(), std::string(kLibrary),
                                         std::string("Drawing"), std::string("Released"), id + ".dwg",
                                         "Pump housing " + std::to_string(r), id + ".dwg", std::string("3")})
            texts.push_back(text);
    }
    for (const std::string& text : texts)
        set.dwTextSize += static_cast<DWORD>(text.size() + 1);
    vyxdmobj_DocSearchResultsAlloc(&set);
    DWORD cursor = 0;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        std::memcpy(set.pText.get() + cursor, texts[k].c_str(), texts[k].size() + 1);
        set.pOffsets.get()[k] = cursor;
        cursor += static_cast<DWORD>(texts[k].size() + 1);
    }
    for (int r = 0; r < n; ++r) {
        set.pItems.get()[r].lRow = r;
        set.pItems.get()[r].lParent = -1;
    }
    vyxdmobj_DocSearchResultsWriteToVariant(&results, &set);
    vyxdmobj_DocSearchResultsFree(&set);
}

// The desktop as its page holds it, with the library logged in and current.
struct Desk {
    IVyxDmsDesktop* desktop = nullptr;
    IVyxDesktopSite* site = nullptr;
    plat::Window* window = nullptr;

    Desk()
    {
        plat::CoCreateInstance(CLSID_VyxDmsDesktop, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsDesktop,
                               reinterpret_cast<void**>(&desktop));
        if (!desktop)
            return;
        desktop->QueryInterface(IID_IVyxDesktopSite, reinterpret_cast<void**>(&site));
        desktop->put_CacheServer(plat::Bstr::fromUtf8(plat::computerName()).get());
        desktop->put_LibraryGroup(plat::Bstr::fromUtf8(kGroup).get());
        site->SetPage(plat::Bstr::fromUtf8("qandesktop:/desk/page.htm").get(), nullptr, nullptr);
        LONG handle = 0;
        site->CreateControlWindow(0, &handle);
        window = plat::windowFromHandle(plat::WindowHandle{static_cast<std::uint32_t>(handle)});

        plat::Variant record;
        desktop->GetClientLibrary(plat::Bstr::fromUtf8(kLibrary).get(), &record);
        ClientLib lib{};
        vyxdmobj_ClientLibCreateFromVariant(&lib, &record);
        LibSession& s = lib.session;
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        setText(s.hdr.achName, kLibrary);
        setText(s.holdfast.achUser, "bench");
        s.lLoggedIn = 1;
        plat::Variant loggedIn;
        vyxdmobj_ClientLibWriteToVariant(&loggedIn, &lib);
        vyxdmobj_ClientLibFree(&lib);
        desktop->SetClientLibrary(loggedIn, plat::VARIANT_TRUE);
        settle();
    }
    ~Desk()
    {
        if (site) {
            site->DestroyControlWindow();
            site->Release();
        }
        if (desktop)
            desktop->Release();
    }
    static void settle()
    {
        plat::pumpMessages();
        QCoreApplication::processEvents();
        plat::gui::refreshNow();
    }
};

Desk& desk()
{
    static Desk* one = new Desk;
    return *one;
}

void BM_AnswerToPaintedList(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Desk& d = desk();
    QWidget* list = d.window ? plat::gui::widgetOfControl(d.window->handle(), kDocList) : nullptr;
    if (!list) {
        state.SkipWithError("the desktop's list is not shown");
        return;
    }
    plat::Variant search;
    plat::Variant results;
    answer(search, results, rows);
    for (auto _ : state) {
        d.desktop->LoadSearchAndResults(&search, &results);
        plat::gui::refreshNow();
        list->repaint();
    }
    const plat::Control* model = d.window->control(kDocList);
    if (!model || model->itemCount() != rows)
        state.SkipWithError("the list does not hold the rows");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_AnswerToPaintedList)->Arg(500)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The list of the given rows shown, none selected; null when it is not.
QWidget* shownList(Desk& d, benchmark::State& state, int rows)
{
    QWidget* list = d.window ? plat::gui::widgetOfControl(d.window->handle(), kDocList) : nullptr;
    if (!list) {
        state.SkipWithError("the desktop's list is not shown");
        return nullptr;
    }
    plat::Variant search;
    plat::Variant results;
    answer(search, results, rows);
    d.desktop->LoadSearchAndResults(&search, &results);
    plat::UserInput(*d.window).selectItems(kDocList, {});
    Desk::settle();
    return list;
}

std::vector<int> everyRow(int rows)
{
    std::vector<int> all(static_cast<std::size_t>(rows));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// Every row selected by the user at once, the list bar's count following.
void BM_SelectEveryRow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Desk& d = desk();
    QWidget* list = shownList(d, state, rows);
    if (!list)
        return;
    const std::vector<int> all = everyRow(rows);
    for (auto _ : state) {
        plat::UserInput(*d.window).selectItems(kDocList, all);
        plat::gui::refreshNow();
        list->repaint();
        state.PauseTiming();
        plat::UserInput(*d.window).selectItems(kDocList, {});
        Desk::settle();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SelectEveryRow)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The title's column: the first holds the rows' state pictures.
constexpr int kTitleColumn = 1;

// A click on the title's header with every row selected: ascending, then
// descending, then the answer's order again, the selection kept throughout.
void BM_SortSelectedRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Desk& d = desk();
    QWidget* list = shownList(d, state, rows);
    if (!list)
        return;
    plat::UserInput(*d.window).selectItems(kDocList, everyRow(rows));
    Desk::settle();
    for (auto _ : state) {
        plat::UserInput(*d.window).clickColumn(kDocList, kTitleColumn);
        plat::gui::refreshNow();
        list->repaint();
    }
    const plat::Control* model = d.window->control(kDocList);
    if (!model || static_cast<int>(model->selectedItems().size()) != rows)
        state.SkipWithError("the sort lost the selection");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SortSelectedRows)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The desktop asked to select every document of the list by its id.
void BM_HighlightEveryDocument(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    Desk& d = desk();
    QWidget* list = shownList(d, state, rows);
    if (!list)
        return;
    utlVyxList ids{};
    vyxdmobj_DocIdListCreate(&ids, 0);
    for (int r = 0; r < rows; ++r) {
        DocId id{};
        const std::string item = "DOC" + std::to_string(100000 + r);
        vyxdmobj_DocIdSetIdAndVersion(&id, vyxLibTypeHoldfastMgr, item.c_str(), "3");
        vyxdmobj_DocIdListAddObject(&ids, &id);
    }
    plat::Variant idList;
    vyxdmobj_DocIdListWriteToVariant(&idList, &ids);
    vyxdmobj_DocIdListFree(&ids);
    INT found = 0;
    for (auto _ : state) {
        d.desktop->HighlightDesktopDocList(&idList, &found);
        plat::gui::refreshNow();
        list->repaint();
        state.PauseTiming();
        plat::UserInput(*d.window).selectItems(kDocList, {});
        Desk::settle();
        state.ResumeTiming();
    }
    if (found != rows)
        state.SkipWithError("not every document was found");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_HighlightEveryDocument)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// ---- The served case ---------------------------------------------------------------------------

constexpr const char* kRepository = "Default";   // the library qanserver makes on its first start
// The served login names the library as the server lists it: under the name
// of the desktop's own library, which the cache lists with no library system
// of the server, the server refuses it.
constexpr const char* kServedLibrary = kRepository;
constexpr const char* kAdmin = "admin";
constexpr const char* kPassword = "desklist-bench-secret";
constexpr const char* kLargeType = "Drawing";   // 100,000 documents
constexpr const char* kSmallType = "Sketch";    // 500
constexpr int kLargeLibrary = 100000;
constexpr int kSmallLibrary = 500;
constexpr int kFewVersions = 2;
constexpr int kManyVersions = 200;
constexpr int kMostVersions = 1000;

// Documents of an item type with a title and a file name, added straight
// into the repository by writers of their own.
void addDocuments(const char* itemType, int count)
{
    constexpr int kWriters = 8;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([=] {
            hf::Connection repository;
            repository.connect(kRepository, kAdmin, kPassword);
            for (int i = w; i < count; i += kWriters) {
                const hf::ItemPtr item = repository.createItem(itemType, hf::kSemanticDocument);
                item->setAttribute("DcTitle", hf::Value::text("Pump housing " + std::to_string(i)));
                item->setAttribute("FileName", hf::Value::text("DOC" + std::to_string(100000 + i) + ".dwg"));
                item->add();
            }
        });
    for (std::thread& writer : writers)
        writer.join();
}

// qanserver on loopback over the bench's data home, its library defined for
// documents and filled; logged in to through the SOAP client driver.
class Served {
public:
    Served()
        : server_({plat::moduleFolder() + "/qanserver"},
                  qantest::environmentWith({{"QAN_LISTENER_PORT", "0"},
                                            {"QAN_LISTENER_ADDRESS", "127.0.0.1"},
                                            {"QAN_HOLDFAST_ADMIN_USER", kAdmin},
                                            {"QAN_HOLDFAST_ADMIN_PASSWORD", kPassword}}))
    {
        const std::string url = server_.waitFor("listening on (\\S+)/ ", 300);
        if (url.empty()) {
            why_ = "qanserver did not start: " + server_.output();
            return;
        }
        {
            hf::Connection repository;
            repository.connect(kRepository, kAdmin, kPassword);
            auto definitions = repository.definitions();
            for (const hf::AttributeDef& attribute :
                 {hf::AttributeDef{"FileName", "File name", hf::kAttrVarChar, 254},
                  hf::AttributeDef{"DcTitle", "Title", hf::kAttrVarChar, 64}})
                if (!definitions.attribute(attribute.name))
                    definitions.addAttribute(attribute);
            for (const char* type : {kLargeType, kSmallType}) {
                hf::ItemTypeDef documents;
                documents.name = type;
                documents.classification = 2;
                documents.attributes = {{"FileName"}, {"DcTitle", false, true}};
                definitions.addItemType(documents);
            }
        }
        addDocuments(kSmallType, kSmallLibrary);
        addDocuments(kLargeType, kLargeLibrary);
        for (int versions : {kFewVersions, kManyVersions, kMostVersions})
            versioned_[versions] = documentWithVersions(versions);

        auto record = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(record.get()), 0, sizeof *record);
        LibSession& s = record->login;
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        setText(s.hdr.achName, kServedLibrary);
        setText(s.achVyxLibraryMachine, plat::computerName());
        setText(s.achSOAPServerURL, url);
        setText(s.holdfast.achLibrarySystem, kRepository);
        vyxdmobj_SessionSetUserGroupPassword(&s, kAdmin, nullptr, kPassword, 0);
        vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&record->session), reinterpret_cast<DmObj*>(&s));
        vyxdmobj_ClientLibListAddLib(&list_, record.get());
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&record->session));
        vyxdmobj_ClientLibFree(record.get());
        vyxlibmg_libraryListGetLibByName(&lib_, &list_, kServedLibrary);
        HRESULT hr = lib_ ? vyxlibmg_libraryLogin(lib_, 0, {}) : E_FAIL;
        if (SUCCEEDED(hr))
            hr = vyxlibmg_libraryObjectActivate(lib_, 0, {});
        if (FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            why_ = "the served library cannot be logged in at " + url + " (" + code + ")";
        }
    }
    ~Served()
    {
        if (lib_)
            vyxlibmg_libraryLogout(lib_);
        vyxdmobj_ClientLibListFree(&list_);
    }

    const std::string& why() const { return why_; }
    // The item id of the document with that many versions.
    const std::string& versioned(int versions) { return versioned_[versions]; }
    IVyxDmsLibrary* driver() const { return lib_ ? lib_->pIVyxDmsLibrary.get() : nullptr; }
    pid_t serverPid() const { return server_.pid(); }
    // The processor time the server has used so far (ms).
    double serverCpuMs() const
    {
        std::ifstream in("/proc/" + std::to_string(server_.pid()) + "/stat");
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int k = 3; fields >> field && k <= 15; ++k)
            if (k >= 14)
                ticks += std::atof(field.c_str());   // utime and stime
        return 1000.0 * ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    // A document checked out and in as a new version until it has that many.
    static std::string documentWithVersions(int versions)
    {
        hf::Connection repository;
        repository.connect(kRepository, kAdmin, kPassword);
        const hf::ItemPtr item = repository.createItem(kLargeType, hf::kSemanticDocument);
        item->setAttribute("DcTitle", hf::Value::text("Pump casing, " + std::to_string(versions) + " versions"));
        item->setAttribute("FileName", hf::Value::text("casing.dwg"));
        item->add();
        for (int v = 1; v < versions; ++v) {
            item->retrieve(hf::kRetrieveAttributes | hf::kRetrieveCheckOut);
            item->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
        }
        return item->pid().itemId;
    }

    qantest::Child server_;
    std::map<int, std::string> versioned_;
    std::string why_;
    utlVyxList list_{};
    ClientLib* lib_ = nullptr;
};

// A process's high-water mark of memory (MiB), and starting it afresh.
double peakMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}
void resetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

Served* servedMade = nullptr;

Served& served()
{
    if (!servedMade)
        servedMade = new Served;
    return *servedMade;
}

// The titles search of an item type's documents, asking for rows, through
// the served library; its answer loaded into the list and painted.
void BM_ServedSearchToPaintedList(benchmark::State& state)
{
    const char* type = state.range(0) == kSmallLibrary ? kSmallType : kLargeType;
    const auto rows = static_cast<DWORD>(state.range(1));
    Served& library = served();
    if (!library.why().empty()) {
        state.SkipWithError(library.why().c_str());
        return;
    }
    Desk& d = desk();
    QWidget* list = d.window ? plat::gui::widgetOfControl(d.window->handle(), kDocList) : nullptr;
    if (!list) {
        state.SkipWithError("the desktop's list is not shown");
        return;
    }
    const double serverBefore = library.serverCpuMs();
    resetPeak(::getpid());
    resetPeak(library.serverPid());
    for (auto _ : state) {
        plat::Variant form;
        plat::Variant answer;
        DmObj* search = nullptr;
        vyxdmobj_ObjectAllocInitialize(&search, vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        if (FAILED(cmdtest::titleSearchForm(type, "Pump housing %", &form)) ||
            FAILED(vyxdmobj_ObjectCreateFromVariant(search, &form))) {
            state.SkipWithError("no search form");
            break;
        }
        objhf::searchHead(search)->dwRequested = rows;
        vyxdmobj_ObjectWriteToVariant(&form, search);
        vyxdmobj_ObjectAllocFree(&search);
        if (FAILED(library.driver()->VyxSearchCmd(&form, &answer))) {
            state.SkipWithError("the served search failed");
            break;
        }
        d.desktop->LoadSearchAndResults(&form, &answer);
        plat::gui::refreshNow();
        list->repaint();
    }
    const plat::Control* model = d.window->control(kDocList);
    const auto shown = static_cast<DWORD>(model ? model->itemCount() : 0);
    if (shown != std::min<DWORD>(rows, static_cast<DWORD>(state.range(0))))
        state.SkipWithError(("the list holds " + std::to_string(shown) + " rows").c_str());
    state.counters["rows"] = shown;
    state.counters["client_peak_MiB"] = peakMiB(::getpid());
    state.counters["server_peak_MiB"] = peakMiB(library.serverPid());
    state.counters["server_cpu_ms"] =
        (library.serverCpuMs() - serverBefore) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_ServedSearchToPaintedList)
    ->Args({kSmallLibrary, 500})
    ->Args({kLargeLibrary, 500})
    ->Args({kLargeLibrary, 5000})
    ->Args({kLargeLibrary, 10000})
    ->Args({kLargeLibrary, 50000})
    ->Args({kLargeLibrary, 100000})
    ->Unit(benchmark::kMillisecond);

// The History of a document: its versions, asked of the served library by
// the version history command, as the History window asks for them.
void BM_ServedVersionHistory(benchmark::State& state)
{
    const int versions = static_cast<int>(state.range(0));
    Served& library = served();
    if (!library.why().empty()) {
        state.SkipWithError(library.why().c_str());
        return;
    }
    const std::string item = library.versioned(versions);
    const double serverBefore = library.serverCpuMs();
    DWORD listed = 0;
    for (auto _ : state) {
        std::vector<BYTE> bytes(sizeof(DocCmd));
        auto* command = reinterpret_cast<DocCmd*>(bytes.data());
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(command), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocCmd, nullptr);
        command->docCmd = vyxDmDocCmdVersionHistory;
        command->docId.lLibType = vyxLibTypeHoldfastMgr;
        vyxutil_utlSafeStrcpy(command->docId.id.holdfast.achItemId, sizeof command->docId.id.holdfast.achItemId,
                              item.c_str());
        command->args.lCmdFlags = kMostVersions;
        plat::Variant form;
        plat::Variant answer;
        vyxdmobj_ObjectWriteToVariant(&form, reinterpret_cast<DmObj*>(command));
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(command));
        if (FAILED(library.driver()->DocCmd(&form, &answer))) {
            state.SkipWithError("the version history failed");
            break;
        }
        utlVyxList ids{};
        vyxdmobj_DocIdListCreateFromVariant(&ids, &answer);
        listed = ids.dwNumInList;
        vyxdmobj_DocIdListFree(&ids);
    }
    if (listed != static_cast<DWORD>(versions))
        state.SkipWithError(("the history lists " + std::to_string(listed) + " versions").c_str());
    state.counters["versions"] = listed;
    state.counters["server_cpu_ms"] =
        (library.serverCpuMs() - serverBefore) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_ServedVersionHistory)->Arg(kFewVersions)->Arg(kManyVersions)->Arg(kMostVersions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A data home of its own, and Qt without a screen.
    std::string home = (std::filesystem::temp_directory_path() / "desklist.XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr)
        return 2;
    setenv("QAN_HOME", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!plat::gui::useQtView() || !registerServer("QanCaMgr") || !registerServer("QanDsk")) {
        std::fprintf(stderr, "desklist_bench: Qt or the desktop's modules cannot start here\n");
        return 2;
    }
    // What the desktop shows as modal windows on the way (a library that
    // cannot be reached) is closed at once: nobody sits at this screen.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    writeLibrary();
    QWidget* window = desk().window ? plat::gui::widgetOfWindow(desk().window->handle()) : nullptr;
    if (window)
        window->resize(1280, 860);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete servedMade;   // the server ends with it
    std::filesystem::remove_all(home);
    return 0;
}
