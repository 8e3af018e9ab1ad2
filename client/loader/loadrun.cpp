// client/loader/loadrun.cpp — the loader's session and definition, and the
// runs: phases over the rows with a pool of workers, the import and export
// of item list files, and the unattended run for a background service.

#include "client/loader/loader.h"
#include "client/loader/textutil.h"

#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "interfaces/libmgexports.h"
#include "library/libmg.h"
#include "platform/com.h"
#include "platform/profile.h"

#include <chrono>
#include <cstring>
#include <filesystem>

namespace loader {

namespace {

using Clock = std::chrono::steady_clock;
using PostStatus = LRESULT (*)(const char*, int, int, const char*);

constexpr std::size_t kLineChars = 3999;
// Bits of a property definition: required (first flags word), and, for a
// Holdfast library, shown to users (type word).
constexpr DWORD kPropDefRequired = 1u << 0;
constexpr DWORD kPropDefReadable = 1u << 0;
// With four workers, an Add phase starts the last one about 1.5 seconds after the first and the
// other phases about 150 ms after it, unless the items run out or a stop comes first.
constexpr auto kWorkerSpacing = std::chrono::milliseconds(50);
constexpr auto kAddWorkerSpacing = std::chrono::milliseconds(500);

// The deleter of the loader's session record. The library object goes first, then what the record
// holds, then the record itself, since the first two calls still need it. Null is accepted.
void freeRecord(ClientLib* lib)
{
    if (!lib)
        return;
    vyxlibmg_libraryObjectRelease(lib);
    vyxdmobj_ClientLibFree(lib);
    delete lib;
}

// Zeroed bytes make a valid "not logged in" record: loggedIn() reads lLoggedIn as 0, and libType()
// and libraryName() give 0 and an empty string.
ClientLib* newRecord()
{
    auto* lib = new ClientLib;
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    return lib;
}



// A line of at most kLineChars characters (the rest of a longer line is
// dropped); false at the end of the file.
bool readLine(std::FILE* file, std::string* line)
{
    line->clear();
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            return true;
        // The list is opened in binary mode, so the carriage return of a CRLF line end stays on
        // the line. Characters past the limit are still read, which leaves the next call at the
        // start of the next line.
        if (line->size() < kLineChars)
            line->push_back(static_cast<char>(c));
    }
    // A last line without a newline still counts as a line; the call after it finds nothing and
    // returns false. An empty line returns true with an empty string.
    return any;
}

// 0 means that the phase has no text of its own, and runPhase() then leaves the status pane as it
// is, for example during Reset.
UINT phaseText(Phase phase)
{
    switch (phase) {
    case Phase::References: return ids::kPhaseReferences;
    case Phase::Add: return ids::kPhaseAdd;
    case Phase::Links: return ids::kPhaseLinks;
    case Phase::Requests: return ids::kPhaseRequests;
    default: return 0;
    }
}

// One slot shared by the whole process. It stays null until serviceRun() resolves the function, so
// each caller tests it together with statusWindow before posting.
PostStatus& postStatus()
{
    static PostStatus post = nullptr;
    return post;
}

} // namespace

// ---- Workers -----------------------------------------------------------------------------

Worker::Worker(Loader& loader, int slot) : loader_(loader), slot_(slot)
{
    // The copy is made on the thread that starts the workers, before the worker's own thread
    // exists; run() then exchanges its library object for one made on that thread.
    std::memset(static_cast<void*>(&session_), 0, sizeof session_);
    vyxlibmg_libraryCopy(&session_, loader.session());
    hasSession_ = true;
}

Worker::~Worker()
{
    // The thread uses session_ until it ends, so it is joined before the record is released.
    // Clearing workers_ therefore blocks until each worker has finished its current item.
    join();
    if (hasSession_) {
        vyxlibmg_libraryObjectRelease(&session_);
        vyxdmobj_ClientLibFree(&session_);
    }
}

void Worker::start()
{
    // The caller must have counted the worker in running_ already, because the thread takes itself
    // off that count as its last step. CoUninitialize is called only after a successful
    // CoInitialize, to keep the two balanced.
    thread_ = std::thread([this] {
        // Each worker is an apartment of its own.
        const bool com = SUCCEEDED(plat::CoInitialize(nullptr));
        run();
        if (com)
            plat::CoUninitialize();
        // Taken under doneLock_ so that waitForWorkers() cannot miss the change between testing
        // running_ and going to sleep. The signal also wakes startWorkers() while it waits between
        // two starts.
        std::lock_guard lock(loader_.doneLock_);
        --loader_.running_;
        loader_.doneSignal_.notify_all();
    });
}

void Worker::join()
{
    // Not joinable when the thread was never started or has been joined before, so a repeated call
    // does nothing.
    if (thread_.joinable())
        thread_.join();
}

int Worker::run()
{
    // A driver of the worker's own, made on its thread: the copy came with a
    // reference to the window's, which takes one call at a time. Without
    // one each command activates the library for itself.
    vyxlibmg_libraryObjectRelease(&session_);
    vyxlibmg_libraryObjectActivate(&session_, 0, {});
    // A stop is noticed only between items: the item in hand is always processed to its end.
    while (!loader_.stopRequested()) {
        LoaderItem* item = loader_.nextItem();
        if (!item)
            break;
        loader_.processItem(*this, item, loader_.phase());
        item->freeSettings();
    }
    return 0;
}

// ---- Loader: session and definition ---------------------------------------------------------

Loader::Loader() : session_(newRecord(), freeRecord)
{
    // The transfer and library-service modules stay loaded for the whole
    // run: the workers of every phase use them, and loading them again for
    // each phase would cost more than the run's own calls.
    static const std::vector<plat::ModuleHandle> kept = [] {
        // A function-local static, so the modules are loaded when the first Loader is made and
        // further loaders reuse them.
        std::vector<plat::ModuleHandle> modules;
        for (const char* name : {"QanTrans", "QanLbSpC", "QanPlatformSoap"})
            modules.push_back(plat::loadModule(name));
        return modules;
    }();
    (void)kept;
}

Loader::~Loader()
{
    // The flag must be set before the workers are cleared: clearing joins their threads, and
    // without the flag they would go on through the remaining items. The list file is closed last
    // because workers may still be reading or writing it.
    stopRequested_ = true;
    workers_.clear();
    if (listFile_)
        std::fclose(listFile_);
}

bool Loader::loggedIn() const { return session_->session.lLoggedIn != 0; }

LONG Loader::libType() const
{
    // Until the session part of the record carries a type, the type given for the login is used;
    // libraryName() falls back in the same way.
    return session_->session.hdr.libType ? session_->session.hdr.libType : session_->login.hdr.libType;
}

std::string Loader::libraryName() const
{
    const char* name = session_->session.hdr.achName[0] ? session_->session.hdr.achName : session_->login.hdr.achName;
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // read no further than its end.
    return std::string(name, strnlen(name, sizeof session_->session.hdr.achName));
}

void Loader::useSession(const ClientLib& lib)
{
    // The copy is complete before reset() frees the former record, so lib may even be the record
    // the loader holds now.
    ClientLib* fresh = newRecord();
    vyxlibmg_libraryCopy(fresh, &lib);
    session_.reset(fresh);
}

// To be called once session_ holds the new session. The rows go in either case, but the definition
// and columns are rebuilt only when the login succeeded.
void Loader::afterLogin()
{
    table.clear();
    if (loggedIn()) {
        resetLoadDefinition();
        buildColumns();
        setPane(3, libraryName());
    }
    updateCounts();
}

void Loader::logout()
{
    // Workers must be finished before the session they were copied from is logged out. A borrowed
    // session stays logged in for whoever lent it.
    stopLoad();
    if (loggedIn() && !borrowedSession)
        vyxlibmg_libraryLogout(session_.get());
    table.clear();
    setPane(3, {});
}

// Rebuilds the definition, properties_ and the default profile from the property definitions of
// the current library. Values set in the definition before the call are lost, so a definition file
// has to be opened after it.
void Loader::resetLoadDefinition()
{
    definition.resetToDefaults();
    properties_.clear();
    definition.profile.reset();
    utlVyxList definitions{};
    vyxcfgutil_GetDocPropDefList(&definitions, session_.get(), {});
    definition.profile.create(libType());
    const DWORD count = vyxutil_utlVyxListHeldCount(&definitions, kDmObjLargestSize);
    for (DWORD i = 0; i < count; ++i) {
        const auto* object = static_cast<const DmObj*>(vyxutil_utlVyxListItem(&definitions, i, kDmObjLargestSize));
        if (!object || !object->hdr.achName[0])
            continue;
        const auto* def = reinterpret_cast<const DocPropDef*>(object);
        PropertyInfo p;
        p.name = std::string(def->hdr.achName, strnlen(def->hdr.achName, sizeof def->hdr.achName));
        p.displayName = std::string(def->achDisplayName, strnlen(def->achDisplayName, sizeof def->achDisplayName));
        // A property without a display name is shown under its own name, so
        // propertyByDisplayName() can find it too.
        if (p.displayName.empty())
            p.displayName = p.name;
        p.required = (def->dwFlags & kPropDefRequired) != 0;
        // Hiding applies to Holdfast libraries alone; for the other types the readable bit is not
        // consulted.
        p.hidden = libType() == vyxLibTypeHoldfastMgr && !(def->dwTypeWord & kPropDefReadable);
        // The data type is the eight bits of the type word that start at the shift, giving a value
        // from 0 to 255.
        p.dataType = static_cast<int>((def->dwTypeWord >> kPropDefDataTypeShift) & 0xFFu);
        p.dated = isDatedDefinition(libType(), *def);
        properties_.push_back(p);
        // Hidden properties are added as well, so the default profile holds more attributes than
        // the dialogs may show.
        if (definition.profile)
            vyxdmobj_DocProfileAddAttrFromDefinition(definition.profile.get(), object);
    }
    // The PropertyInfo entries own copies of their strings and do not point into the list, so they
    // outlive it.
    vyxdmobj_ObjectListFree(&definitions);
}

// Ignores case and returns the first match. The pointer leads into properties_ and is invalid once
// resetLoadDefinition() has refilled that list, for instance after a new login.
const PropertyInfo* Loader::propertyByName(const std::string& name) const
{
    for (const PropertyInfo& p : properties_)
        if (vyxutil_utlStricmp(p.name.c_str(), name.c_str()) == 0)
            return &p;
    return nullptr;
}

const PropertyInfo* Loader::propertyByDisplayName(const std::string& name) const
{
    // Unlike the search by name, this one is exact in case; when two properties share a display
    // name the first is returned.
    for (const PropertyInfo& p : properties_)
        if (p.displayName == name)
            return &p;
    return nullptr;
}

DefinitionContext Loader::definitionContext() const
{
    DefinitionContext c;
    c.libraryName = libraryName();
    c.libType = libType();
    const LibSession& s = session_->session;
    // The session keeps the user of type 1 apart from that of types 2 and 3.
    const char* user = libType() == vyxLibTypeVelcorDoc   ? s.velcorDoc.achLoginUser
                       : libType() == vyxLibTypeBrixomDS  ? s.brixom.achUser
                       : libType() == vyxLibTypeHoldfastMgr ? s.holdfast.achUser
                                                            : "";
    c.author = user;
    c.columnOrder = columnOrder();
    // A pointer to the loader's own list, not a copy: the context is meant for immediate use and
    // must not be kept across a reset of the definition.
    c.properties = &properties_;
    return c;
}

HRESULT Loader::saveDefinition(const std::string& path)
{
    const HRESULT hr = writeDefinitionFile(path, definition, definitionContext());
    // A failed write keeps the former path, so the loader still names the last file that was saved
    // or opened.
    if (SUCCEEDED(hr))
        definitionPath = path;
    return hr;
}

HRESULT Loader::openDefinition(const std::string& path, DefinitionHeader* header)
{
    // Read into a local header even when the caller wants none, because the column order comes
    // from it. On failure the column order, definitionPath and the caller's header are left
    // untouched.
    DefinitionHeader h;
    const HRESULT hr = readDefinitionFile(path, &definition, definitionContext(), &h);
    if (FAILED(hr))
        return hr;
    // A file without a column order keeps the order the table has now.
    if (!h.columnOrder.empty())
        setColumnOrder(h.columnOrder);
    definitionPath = path;
    if (header)
        *header = h;
    return S_OK;
}

// ---- Definitions kept in the library ----------------------------------------------------------

namespace {

// The integration library's entries the loader uses, bound by name.
struct Integration {
    using IsRunning = int (*)();
    using Process = int (*)(AppIntOperation*);
    using Free = void (*)(AppIntOperation*);
    using AddDoc = int (*)(utlVyxList*, const AppIntDoc*);
    plat::ModuleHandle module;
    IsRunning isRunning = nullptr;
    Process process = nullptr;
    Free free = nullptr;
    AddDoc addDoc = nullptr;
    Integration() : module(plat::loadModule("QanApInt"))
    {
        // Without the module the entries stay null, and ready() answers false instead of calling
        // through them.
        if (!module)
            return;
        isRunning = plat::moduleFunction<IsRunning>(module, "vyxapint_desktopIsRunning");
        process = plat::moduleFunction<Process>(module, "vyxapint_appIntOperationProcess");
        free = plat::moduleFunction<Free>(module, "vyxapint_appIntOperationFree");
        addDoc = plat::moduleFunction<AddDoc>(module, "vyxapint_appIntDocListAddDoc");
    }
    // The desktop runs (its answer -1 and -2 say it does not).
    bool ready() const
    {
        // addDoc is not tested here because only a check-in needs it; checkInDefinition() tests it
        // for itself.
        if (!isRunning || !process || !free)
            return false;
        const int state = isRunning();
        return state != -1 && state != -2;
    }
};

constexpr LONG kOpCheckOut = 8, kOpCheckIn = 7, kCancelled = 3;
// Byte offsets for putWord() and the reads beside it. kDocFileSpec counts from the start of an
// AppIntDoc, the others from the start of an AppIntOperation.
constexpr std::size_t kOpId = 0, kOpCallerFlags = 4, kOpResult = 8, kOpOwner = 12, kOpOptions = 368,
                      kOpSelectionLimit = 900, kDocFileSpec = 1187;

// Copies bytes, so the offset need not be aligned for T. Callers name T explicitly: its size, and
// not that of the argument's own type, decides how many bytes of the record are overwritten.
template <class T>
void putWord(void* record, std::size_t offset, T value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}

} // namespace

// S_OK does not mean that a file was chosen: the path is also empty when the desktop is not
// running or the user cancelled, so callers must test it. E_FAIL means the operation was not
// cancelled but returned no document.
HRESULT Loader::openDefinitionFromLibrary(std::string* path, plat::WindowHandle owner)
{
    path->clear();
    Integration integration;
    if (!integration.ready())
        return S_OK;
    AppIntOperation op;
    std::memset(static_cast<void*>(&op), 0, sizeof op);
    putWord<LONG>(&op, kOpId, kOpCheckOut);
    putWord<DWORD>(&op, kOpCallerFlags, 1u);
    putWord<DWORD>(&op, kOpOwner, owner.id);
    putWord<DWORD>(&op, kOpOptions, (1u << 1) | (1u << 3) | (1u << 5));   // the user selects; a copy is offered
    // One document at most, which is why only entry 0 of the list is read afterwards.
    putWord<LONG>(&op, kOpSelectionLimit, 1);
    const int result = integration.process(&op);
    HRESULT hr = S_OK;
    LONG answer = 0;
    std::memcpy(&answer, reinterpret_cast<const BYTE*>(&op) + kOpResult, sizeof answer);
    // A cancel can show in the return value or in the record's result word, so both are compared.
    if (result != kCancelled && answer != kCancelled) {
        const auto* first = static_cast<const AppIntDoc*>(vyxutil_utlVyxListItem(&op.documents, 0, sizeof(AppIntDoc)));
        if (first) {
            const char* spec = reinterpret_cast<const char*>(first) + kDocFileSpec;
            // The path is copied into the caller's string before the operation, which owns the
            // document list, is freed below.
            path->assign(spec, strnlen(spec, 261));
        } else {
            hr = E_FAIL;
        }
    }
    integration.free(&op);
    return hr;
}

// Returns the integration's own answer. 0 also comes back when nothing was attempted, because the
// file does not exist, the desktop is not running or an entry is not available.
int Loader::checkInDefinition(const std::string& path, plat::WindowHandle owner)
{
    if (!fileExists(path))
        return 0;
    Integration integration;
    if (!integration.ready() || !integration.addDoc)
        return 0;
    AppIntOperation op;
    std::memset(static_cast<void*>(&op), 0, sizeof op);
    putWord<LONG>(&op, kOpId, kOpCheckIn);
    putWord<DWORD>(&op, kOpCallerFlags, 1u);
    putWord<DWORD>(&op, kOpOptions, 1u << 4);
    putWord<DWORD>(&op, kOpOwner, owner.id);
    AppIntDoc entry{};
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(&entry) + kDocFileSpec, 261, path.c_str());
    integration.addDoc(&op.documents, &entry);
    const int answer = integration.process(&op);
    integration.free(&op);
    return answer;
}

// ---- Panes and reports ---------------------------------------------------------------------

std::string Loader::paneText(int pane) const
{
    std::lock_guard lock(paneLock_);
    // A pane number outside 0 to 3 gives an empty string.
    return pane >= 0 && pane < 4 ? panes_[pane] : std::string();
}

// Runs on the caller's thread, which may be a worker's, since reportItem() updates the counts from
// there; a sink has to allow for that. The pane number must be 0 to 3.
void Loader::setPane(int pane, const std::string& text)
{
    {
        // The lock covers the stored text only. It is released before the sink is called, so that
        // a sink which calls paneText() does not wait for a lock its own thread holds.
        std::lock_guard lock(paneLock_);
        panes_[pane] = text;
    }
    if (sink.pane)
        sink.pane(pane, text);
    if (postStatus() && !statusWindow.empty() && !text.empty())
        postStatus()(statusWindow.c_str(), 2, 1, text.c_str());
}

void Loader::updateCounts()
{
    char text[256] = {};
    // load() passes a plain number; the atomic object itself cannot go through a formatting call's
    // variable arguments. With 3 of 10 rows done, the resource text receives 3 and 10.
    vyxutil_utlRscFormatMsg(text, sizeof text, vyxutil_utilGetLanguageDllHandle("QanRscs"), ids::kCountPane,
                            processed_.load(), table.rowCount());
    setPane(2, text);
}

// Serves two purposes. Without a text the item's step is finished and is counted with its time;
// with a text the message goes to the status window and the row's status cell, and nothing is
// counted.
void Loader::reportItem(LoaderItem* item, const std::string* text)
{
    if (!text) {
        ++processed_;
        totalMs_ += item->elapsedMs;
        updateCounts();
        return;
    }
    if (postStatus() && !statusWindow.empty())
        postStatus()(statusWindow.c_str(), 2, 1, text->c_str());
    const int column = table.columnOf(titleOf(ids::kColumnStatus));
    // A message is still posted when the list has no status column or the item has no row yet;
    // only the cell is skipped.
    if (column < 0 || item->rowIndex < 0)
        return;
    const std::string old = table.cell(item->rowIndex, column);
    // The newest message comes first: a cell holding "A" that receives "B" becomes "B, A".
    table.setCell(item->rowIndex, column, old.empty() ? *text : *text + ", " + old);
}

void Loader::appendLogLine(const std::string& path, const std::string& status)
{
    appendLogLineFor(path, {}, status);
}

void Loader::appendLogLineFor(const std::string& path, const std::string& id, const std::string& status)
{
    if (!definition.generateLogFile || definition.logFile.empty())
        return;
    // Held from formatting to closing, so lines that several workers log at once cannot mix.
    std::lock_guard lock(logLock);
    char line[512] = {};
    const plat::ModuleHandle rscs = vyxutil_utilGetLanguageDllHandle("QanRscs");
    if (!id.empty())
        vyxutil_utlRscFormatMsg(line, sizeof line, rscs, ids::kLogLineWithId, path.c_str(), id.c_str(),
                                status.c_str());
    else
        vyxutil_utlRscFormatMsg(line, sizeof line, rscs, ids::kLogLine, path.c_str(), status.c_str());
    // Opened and closed for each line, so a finished line is in the file even if the program ends
    // abruptly later. Binary mode writes the CRLF exactly as given.
    if (std::FILE* f = std::fopen(definition.logFile.c_str(), "ab")) {
        std::fputs(line, f);
        std::fputs("\r\n", f);
        std::fclose(f);
    }
}

void Loader::appendLogLine(LoaderItem* item)
{
    // Relies on rowIndex, which nextItemHeld() sets when it hands the item out.
    const std::string status = table.cell(item->rowIndex, table.columnOf(titleOf(ids::kColumnStatus))).substr(0, 511);
    char id[65] = {};
    char version[65] = {};
    // A document without an id leaves the id string empty, which makes appendLogLineFor() choose
    // the format without one.
    if (!vyxdmobj_DocIdIsEmpty(&item->docId))
        vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, &item->docId);
    const std::string path = item->path.empty() ? table.cell(item->rowIndex, table.columnOf(titleOf(ids::kColumnFile)))
                                                : item->path;
    appendLogLineFor(path, id, status);
}

// ---- Phases --------------------------------------------------------------------------------

void Loader::startWorkers(int count)
{
    // Joins whatever workers a former phase left before the data they share is rebuilt.
    workers_.clear();
    importDefaults_.reset();
    // What the workers ask of their items' profiles, found once for the
    // phase in the definition's profile that each item's is a copy of.
    std::vector<std::string> names;
    for (const PropertyInfo& p : properties_)
        names.push_back(p.name);
    // A column that is not tied to a property is looked up by its title.
    for (const Column& c : table.columns())
        names.push_back(c.property.empty() ? c.title : c.property);
    for (int i = 0; i < kUniqueProperties; ++i)
        names.emplace_back(definition.unique.property[i],
                           strnlen(definition.unique.property[i], kUniquePropertySize));
    names.push_back(definition.numberingProperty);
    // Must be finished before the first worker starts, because the workers share it for the whole
    // phase.
    places_.build(definition.profile, names);
    const auto spacing = phase_.load() == Phase::Add ? kAddWorkerSpacing : kWorkerSpacing;
    // Cleared before any worker runs: a true value left from the previous phase would end the loop
    // at the second slot and leave a single worker.
    handedOut_ = false;
    for (int slot = 0; slot < count && slot < kMostWorkers; ++slot) {
        if (slot > 0) {
            // Spaced starts; a stop cuts the wait short, and so does the
            // end of the items: once a worker has asked for one and found
            // none, the workers not yet started would only find none too
            // (a row added during the phase is added by a running worker,
            // which asks again), so the rest of the spacing would be spent
            // waiting for nothing.
            std::unique_lock lock(doneLock_);
            // A stop ends the wait but not the loop. The worker is still started, sees the stop
            // flag before asking for an item, and ends at once.
            doneSignal_.wait_for(lock, spacing, [&] { return stopRequested_.load() || handedOut_.load(); });
            if (handedOut_)
                break;
        }
        auto worker = std::make_unique<Worker>(*this, slot);
        {
            std::lock_guard lock(doneLock_);
            // Counted before the thread exists, because a quick worker could otherwise take itself
            // off the count before it had been added.
            ++running_;
        }
        worker->start();
        workers_.push_back(std::move(worker));
    }
    workersStarted_ = static_cast<int>(workers_.size());
}

// Returns once running_ is 0, which each thread reaches just before it returns; the threads
// themselves are joined when workers_ is cleared.
void Loader::waitForWorkers()
{
    std::unique_lock lock(doneLock_);
    while (running_ > 0) {
        // Waits in slices of at most 50 ms so that pump, when set, can run between them.
        doneSignal_.wait_for(lock, std::chrono::milliseconds(50), [&] { return running_ == 0; });
        if (running_ > 0 && pump) {
            // Workers need this lock to sign off, and pump may lead back into this function
            // through stopLoad(), so it must not be held during the call.
            lock.unlock();
            pump();
            lock.lock();
        }
    }
    // The definition may change once the phase is over.
    places_.clear();
    importDefaults_.reset();
}

void Loader::runPhase(Phase phase)
{
    if (stopRequested_)
        return;
    // Reference and link phases run only with process mode 1; otherwise they are passed over
    // without touching the counts or the pane.
    if ((phase == Phase::References || phase == Phase::Links) && definition.cpdoc.processMode != 1)
        return;
    cursor_ = 0;
    processed_ = 0;
    updateCounts();
    // Set before the workers start: it decides their spacing, what nextItemHeld() prepares and
    // what each worker does with the item.
    phase_ = phase;
    if (const UINT text = phaseText(phase))
        setPane(0, titleOf(text));
    startWorkers(definition.workerCount());
    waitForWorkers();
    workers_.clear();
    phase_ = Phase::Idle;
}

int Loader::runLoad()
{
    // A call made while a phase is running, for example from pump, acts as a stop and starts
    // nothing.
    if (phase_ != Phase::Idle) {
        stopLoad();
        return 0;
    }
    if (stopRequested_)
        return 0;
    cursor_ = 0;
    processed_ = 0;
    stopRequested_ = false;
    updateCounts();
    // Each phase covers the whole table before the next begins, so links are handled only when the
    // Add phase has been through the rows.
    for (const Phase p : {Phase::Reset, Phase::References, Phase::Add, Phase::Links, Phase::Requests})
        if (!stopRequested_)
            runPhase(p);
    if (!stopRequested_) {
        setPane(0, titleOf(ids::kDone));
        // Failed rows are passed over without being counted, so the last phase can end at 8 of 10.
        // The count is set to the full number for the finished state.
        processed_ = table.rowCount();
        updateCounts();
        phase_ = Phase::Idle;
    }
    // Cleared at the end so that the next call is not turned away by the test above.
    stopRequested_ = false;
    return 0;
}

void Loader::stopLoad()
{
    stopRequested_ = true;
    // Cuts short the wait between two worker starts.
    doneSignal_.notify_all();
    if (phase_ == Phase::Idle)
        return;
    setPane(0, titleOf(ids::kStopping));
    // Items in progress are finished first, so the call can take as long as the slowest of them.
    waitForWorkers();
    phase_ = Phase::Idle;
    setPane(0, titleOf(ids::kStopped));
}

LoaderItem* Loader::nextItem()
{
    // One lock for the cursor, the list file and the assembling of settings: no row or line is
    // handed out twice, and settings are assembled by one worker at a time.
    std::lock_guard lock(listLock);
    LoaderItem* item = nextItemHeld();
    if (!item)
        handedOut_ = true;   // the worker ends, and its end wakes the starts' wait
    return item;
}

// The caller must hold listLock. An import takes its items from the lines of the list file, and
// the other phases walk the table with cursor_.
LoaderItem* Loader::nextItemHeld()
{
    const Phase phase = phase_.load();
    if (phase == Phase::Import || phase == Phase::ImportAndRun) {
        int row = -1;
        if (!readNextListLine(&row))
            return nullptr;
        LoaderItem* item = table.item(row);
        if (item)
            item->rowIndex = row;
        return item;
    }
    // The row count is read again on each pass, so rows added while the phase runs are reached
    // too.
    while (cursor_ < table.rowCount()) {
        // Advanced before the row is examined, so a row that is passed over is not looked at again
        // in this phase.
        const int row = cursor_++;
        LoaderItem* item = table.item(row);
        if (!item)
            continue;
        item->rowIndex = row;
        // Only Reset hands out failed items; after that a failure keeps the item out of the phases
        // that follow.
        if (phase != Phase::Reset && item->failed)
            continue;
        switch (phase) {
        case Phase::Add:
            if (item->added)
                break;   // handed out: the step leaves it alone and counts it
            if (!assembleItemSettings(item, row) && item->hasReferences)
                continue;
            if (!item->hasReferences)
                assembleItemRequests(item, row);
            break;
        case Phase::Export:
            assembleItemSettings(item, row);
            assembleItemRequests(item, row);
            break;
        case Phase::Requests:
            // The step leaves an item whose requests are done alone; its
            // settings are assembled only for what assembling shows (a
            // template that cannot be read is reported).
            if (!item->succeeded || !templateOf(row).empty()) {
                assembleItemSettings(item, row);
                assembleItemRequests(item, row);
            }
            break;
        case Phase::Links:
            if (!item->hasReferences) {
                // Counted here although no worker receives it, so the count pane still moves on
                // past rows without references.
                reportItem(item, nullptr);
                continue;
            }
            break;
        default: break;
        }
        return item;
    }
    return nullptr;
}

// The next line of the item list file that names a file: its row, found or
// made, with the line's values in its cells. A line that cannot be read or
// names no file is logged and passed over.
bool Loader::readNextListLine(int* row)
{
    if (!listFile_)
        return false;
    const std::string fileTitle = titleOf(ids::kColumnFile);
    std::string line;
    while (readLine(listFile_, &line)) {
        ++listLine_;
        if (trimmed(line).empty())
            continue;
        const std::string where = listPath_ + ":" + std::to_string(listLine_);
        const auto passOver = [&](UINT reason) {
            const std::string text = titleOf(reason);
            if (postStatus() && !statusWindow.empty())
                postStatus()(statusWindow.c_str(), 2, 1, (where + ": " + text).c_str());
            appendLogLine(where, text);
            // serviceRun() adds these lines to the failed items of its summary, as they have no
            // row to be counted by.
            ++badLines_;
        };
        std::vector<std::string> fields;
        if (FAILED(parseCsvLine(line, &fields))) {
            passOver(ids::kLineUnreadable);
            continue;
        }
        std::string path;
        // Fields pair with the header's names by position, and the shorter of the two sets the
        // limit: a line of three fields under two names uses the first two.
        for (std::size_t k = 0; k < fields.size() && k < names_.size(); ++k)
            if (vyxutil_utlStricmp(names_[k].c_str(), fileTitle.c_str()) == 0 && !fields[k].empty()) {
                path = fields[k];
                break;
            }
        if (path.empty()) {
            passOver(ids::kLineWithoutFile);
            continue;
        }
        const int r = addItemRow(path);
        if (r < 0)
            continue;
        // An empty field is skipped, so a row that already existed keeps the value it has in that
        // cell.
        for (std::size_t k = 0; k < fields.size() && k < names_.size(); ++k)
            if (!names_[k].empty() && !fields[k].empty())
                setCellByTitle(r, names_[k], fields[k]);
        *row = r;
        return true;
    }
    return false;
}

// ---- Import and export -----------------------------------------------------------------------

HRESULT Loader::importItemList(const std::string& path, Phase phase)
{
    totalMs_ = 0;
    processed_ = 0;
    cursor_ = 0;
    stopRequested_ = false;
    updateCounts();
    if (!fileExists(path))
        return E_INVALIDARG;
    // Any phase other than the two import phases means "ask". With no one to ask the answer is
    // Idle, and the import ends with E_ABORT before the file is opened.
    if (phase != Phase::Import && phase != Phase::ImportAndRun)
        phase = askImportMode ? askImportMode() : Phase::Idle;
    if (phase != Phase::Import && phase != Phase::ImportAndRun)
        return E_ABORT;
    listFile_ = std::fopen(path.c_str(), "rb");
    if (!listFile_)
        return E_FAIL;
    listPath_ = path;
    listLine_ = 0;
    badLines_ = 0;
    phase_ = phase;
    setPane(0, titleOf(ids::kImporting));
    std::string header;
    names_.clear();
    // The header is consumed here, before any worker starts, so the workers see data lines only.
    // Its names stay unchanged while they run.
    if (readLine(listFile_, &header)) {
        ++listLine_;
        parseCsvLine(header, &names_);
    }
    startWorkers(definition.workerCount());
    waitForWorkers();
    // Closed only after all workers have signed off, since each of them reads its lines from this
    // file.
    std::fclose(listFile_);
    listFile_ = nullptr;
    workers_.clear();
    names_.clear();
    updateCounts();
    if (phase == Phase::Import) {
        setPane(0, titleOf(ids::kDone));
    } else if (!stopRequested_) {
        // Must be Idle before the call: runLoad() takes any other phase for a run in progress and
        // would stop instead of starting.
        phase_ = Phase::Idle;
        runLoad();
    }
    phase_ = Phase::Idle;
    stopRequested_ = false;
    return S_OK;
}

HRESULT Loader::exportItemList(const std::string& path)
{
    processed_ = 0;
    cursor_ = 0;
    updateCounts();
    if (stopRequested_ || path.empty())
        return E_FAIL;
    if (fileExists(path)) {
        // Anything but 0 ends the export before the existing file is touched.
        if (vyxutil_fileExistsAndHaveExclusive(path.c_str()) != 0)
            return E_FAIL;
        vyxutil_fileDeleteFile(path.c_str());
    }
    listFile_ = std::fopen(path.c_str(), "wb");
    if (!listFile_)
        return E_FAIL;
    phase_ = Phase::Export;
    setPane(0, titleOf(ids::kExporting));
    names_.clear();
    std::string header;
    const auto& columns = table.columns();
    // Titles are taken in the table's column order, and names_ keeps the same sequence as the
    // header line.
    for (const int c : table.order()) {
        names_.push_back(columns[c].title);
        header += (header.empty() ? "" : ",") + quoteCsvValue(columns[c].title);
    }
    std::fputs((header + "\r\n").c_str(), listFile_);
    startWorkers(1);   // one worker keeps the lines in list order
    waitForWorkers();
    // Buffered output may reach the disk only on closing, so a write error such as a full disk can
    // first show in this result.
    const bool written = std::fclose(listFile_) == 0;
    listFile_ = nullptr;
    workers_.clear();
    names_.clear();
    setPane(0, titleOf(ids::kDone));
    phase_ = Phase::Idle;
    return written ? S_OK : E_FAIL;
}

void Loader::writeListLine(const std::string& line)
{
    // Takes no lock of its own; the export runs with a single worker, so its lines cannot mix.
    // Without an open list file nothing is written.
    if (listFile_)
        std::fputs((line + "\r\n").c_str(), listFile_);
}

// ---- The unattended run ----------------------------------------------------------------------

HRESULT Loader::serviceRun(const std::vector<std::string>& arguments)
{
    // The arguments are, in order, the session file, the item list and the load definition. The
    // first two must exist; without the third file the library's default definition is used.
    if (arguments.size() < 3 || !fileExists(arguments[0]) || !fileExists(arguments[1]))
        return E_INVALIDARG;
    ClientLib* record = newRecord();
    // Frees the record on each early return; ownership passes to session_ only after a confirmed
    // login.
    std::unique_ptr<ClientLib, void (*)(ClientLib*)> owned(record, freeRecord);
    if (FAILED(vyxlibmg_librarySessionReadFromIni(record, arguments[0].c_str())))
        return E_FAIL;
    // Set after the file has been read, so these two choices hold whatever flags the file brought.
    record->dwFlags |= kClientLibAutoLogin;
    record->dwFlags &= ~kClientLibAllowNetworkLogin;
    if (FAILED(vyxlibmg_libraryLogin(record, 2, {})) || !record->session.lLoggedIn)
        return E_FAIL;
    session_ = std::move(owned);

    char window[64] = {};
    plat::profileGetString("Service", "ExternalMsgs", "0", window, sizeof window, arguments[0].c_str());
    // "0", which is also the default when the entry is absent, means that there is no window to
    // post to.
    statusWindow = std::strcmp(window, "0") == 0 ? std::string() : std::string(window);
    if (!statusWindow.empty() && !postStatus()) {
        const plat::ModuleHandle common = vyxutil_fileLoadDLL("QanSCmn", {});
        if (common)
            postStatus() = plat::moduleFunction<PostStatus>(common, "vyx3scmn_externalPostStatusStringMsg");
    }

    // Must come before the definition is opened, because it resets the definition to defaults and
    // loads the properties that reading the file refers to.
    afterLogin();
    if (fileExists(arguments[2]))
        openDefinition(arguments[2]);
    phase_ = Phase::Import;
    stopRequested_ = false;
    // Imports only; the phases are run here one by one. The function's result is that of the
    // import, while items that fail later show in the summary alone.
    HRESULT hr = importItemList(arguments[1], Phase::Import);
    for (const Phase p : {Phase::References, Phase::Add, Phase::Links, Phase::Requests})
        runPhase(p);
    if (loggedIn())
        vyxlibmg_libraryLogout(session_.get());

    runSummary = Summary{};
    runSummary.failed = badLines_;
    for (int r = 0; r < table.rowCount(); ++r) {
        const LoaderItem* item = table.item(r);
        // The first test that fits decides, so an item both failed and added counts as failed, and
        // a refused match that was not added counts as skipped. One failed row, three added, one
        // refused match and two bad lines give 3 failed, 3 added and 1 skipped.
        if (item && item->failed && !item->refusedMatch)
            ++runSummary.failed;
        else if (item && item->added)
            ++runSummary.added;
        else
            ++runSummary.skipped;
    }
    const std::string closing = summaryLine(runSummary);
    if (postStatus() && !statusWindow.empty())
        postStatus()(statusWindow.c_str(), 2, 1, closing.c_str());
    if (definition.generateLogFile && !definition.logFile.empty()) {
        std::lock_guard lock(logLock);
        if (std::FILE* f = std::fopen(definition.logFile.c_str(), "ab")) {
            std::fputs(closing.c_str(), f);
            std::fputs("\r\n", f);
            std::fclose(f);
        }
    }
    return hr;
}

std::string Loader::summaryLine(const Summary& s) const
{
    char line[512] = {};
    // The counts go in as strings; the temporaries live until the call has returned, so their
    // pointers stay valid throughout it.
    vyxutil_utlRscFormatMsg(line, sizeof line, vyxutil_utilGetLanguageDllHandle("QanRscs"), ids::kSummary,
                            listPath_.c_str(), std::to_string(s.added).c_str(), std::to_string(s.failed).c_str(),
                            std::to_string(s.skipped).c_str());
    return line;
}

} // namespace loader
