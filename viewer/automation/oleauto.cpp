// viewer/automation/oleauto.cpp — the viewer's application automation object.

#include "viewer/automation/oleauto.h"

#include "viewer/automation/filenameparser.h"

#include "platform/bstr.h"
#include "platform/comserver.h"
#include "platform/rot.h"
#include "platform/dispatchdriver.h"
#include "platform/slot.h"
#include "platform/winuser.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace viewer::automation {

namespace {

// {A6E1C1B0-4D2F-4E37-9B1A-7C0D2E5F8A31}: the members' interface.
constexpr plat::IID kIID_IViewerAutomation = {
    0xA6E1C1B0, 0x4D2F, 0x4E37, {0x9B, 0x1A, 0x7C, 0x0D, 0x2E, 0x5F, 0x8A, 0x31}};

// Built on the first call and alive until the process ends, so whoever asks first finds an empty
// host instead of an uninitialised one. Its callbacks may be unset; the code below tests a
// callback before it calls it, and an unset one gives a neutral answer such as 0, null or false.
ViewerAutomationHost& hostSlot()
{
    static ViewerAutomationHost host;
    return host;
}

// Forms registrations (the application keeps the driver itself).
int g_formsCount = 0;
// Belongs to the process and not to one COLEAuto, so a registration outlives the automation object
// that made it. It is null while no forms application is registered; registerForms creates it, and
// unregisterForms or resetFormsRegistration deletes it.
plat::DispatchDriver* g_formsDriver = nullptr;

// Object lists posted with message 1124: the hold on each until its document is made.
std::mutex g_pendingMutex;
// Each slot id in a vector stands for one AddRef on the list and one posted message. It is a
// vector because a client may post the same list again before the first message is handled.
std::map<plat::IDispatch*, std::vector<std::uint32_t>> g_pending;

// Declared ahead because AsyncCreateDBDocument needs it to undo a hold when the message cannot be
// posted.
void letGo(plat::IDispatch* list);

// VARIANT_TRUE is -1 with all bits set, so a C++ true (1) stored directly would not compare equal
// to it in a client.
plat::VARIANT_BOOL vb(bool on) { return on ? plat::VARIANT_TRUE : plat::VARIANT_FALSE; }

void traceLine(std::string_view text)
{
    if (hostSlot().trace)
        hostSlot().trace(text);
}

// The capture notification: the application's capture hook answers 0.
std::int32_t captureNotification(std::int32_t, std::int32_t, std::int32_t) { return 0; }
using CaptureNotification = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);

// The engine that captures (query 1004 with capability 1001); 0: none.
constexpr std::uint32_t kEngineWithCaps = 1004;
// Goes as the value of query 1004; the answer is the engine handle, which then becomes the value
// of the file-type queries.
constexpr std::intptr_t kCaptureCapability = 1001;
constexpr std::uint32_t kCaptureTypeCount = 4001;
constexpr std::uint32_t kCaptureTypes = 4002;
constexpr std::uint32_t kCaptureDeviceCount = 4003;
constexpr std::uint32_t kCaptureDeviceTitle = 4004;
constexpr std::uint32_t kCaptureConfigure = 24001;
constexpr std::uint32_t kCaptureRun = 24003;
// The table is raw bytes: entry i starts at i * 112, its first four bytes are read as the type
// code and its title starts nine bytes in. Entry 2 thus has its code at byte 224 and its title at
// byte 233.
constexpr std::size_t kFileTypeRecord = 112;
constexpr std::size_t kFileTypeTitle = 9;
constexpr std::size_t kDeviceTitleSize = 256;

// Without an engine callback the answer is 0, which the callers already read as "no engine", "no
// entries" or "failed", so they need no test of their own.
std::intptr_t engineGet(std::uint32_t code, std::intptr_t value, void* data)
{
    return hostSlot().engineGet ? hostSlot().engineGet(code, value, data) : 0;
}

// The capture engine's file-type table; empty when it has none.
std::vector<unsigned char> captureFileTypes(std::int16_t* count)
{
    *count = 0;
    const std::intptr_t engine = engineGet(kEngineWithCaps, kCaptureCapability, nullptr);
    if (engine == 0)
        return {};
    // The count is asked of the engine just found, so its handle is passed as the value.
    const std::intptr_t n = engineGet(kCaptureTypeCount, engine, nullptr);
    // 0x7FFF is the largest value of the 16-bit count. A larger answer would wrap in the cast
    // below, so it is treated like none, and the count stays 0.
    if (n <= 0 || n > 0x7FFF)
        return {};
    *count = static_cast<std::int16_t>(n);
    // This is zeroed room of the right size, not yet the entries: three types give 336 bytes.
    // fillCaptureFileTypes has the engine write them, so a caller that wants the count alone skips
    // that query.
    return std::vector<unsigned char>(static_cast<std::size_t>(n) * kFileTypeRecord, 0);
}

// The table must come from captureFileTypes: the engine receives its address without a length, so
// the size has to match the count the engine gave before.
bool fillCaptureFileTypes(std::vector<unsigned char>& table)
{
    const std::intptr_t engine = engineGet(kEngineWithCaps, kCaptureCapability, nullptr);
    return engine != 0 && engineGet(kCaptureTypes, engine, table.data()) != 0;
}

// Declared before the class because the base template takes the function itself as an argument.
const plat::DispatchTable& coleAutoTable();

// The object: its capture settings, and a lock on the application while it lives.
class COLEAuto : public plat::DualDispatch<IViewerAutomation, coleAutoTable> {
public:
    COLEAuto() { plat::comModuleLock(); }
    ~COLEAuto() { plat::comModuleUnlock(); }
    // A copy made by the default constructor would not take the module lock, yet its destructor
    // would give one back, and the application's lock count would end too low.
    COLEAuto(const COLEAuto&) = delete;
    COLEAuto& operator=(const COLEAuto&) = delete;

    // IDispatch and the members' own interface lead to the same base pointer.
    // runAsyncRepositoryDocument relies on this when it casts the IDispatch it was given to
    // IViewerAutomation.
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&plat::IID_IDispatch, static_cast<IViewerAutomation*>(this)},
                                       {&kIID_IViewerAutomation, static_cast<IViewerAutomation*>(this)}});
    }

    // As with the other properties here, a missing callback is no error to the client: it reads 0
    // and still gets S_OK.
    plat::HRESULT get_ThumbnailRows(plat::SHORT* rows) override
    {
        *rows = host().thumbnailRows ? host().thumbnailRows() : 0;
        return plat::S_OK;
    }
    plat::HRESULT put_ThumbnailRows(plat::SHORT rows) override
    {
        if (host().setThumbnailRows)
            host().setThumbnailRows(rows);
        return plat::S_OK;
    }
    // The host answers with a number, and only one above 0 counts as on; zero and negative answers
    // read as false.
    plat::HRESULT get_LargeThumbnails(plat::VARIANT_BOOL* on) override
    {
        *on = vb(host().largeThumbnails && host().largeThumbnails() > 0);
        return plat::S_OK;
    }
    plat::HRESULT put_LargeThumbnails(plat::VARIANT_BOOL on) override
    {
        // Clients may pass 1 as well as VARIANT_TRUE (-1) for true, so the test is against zero
        // and not for equality with VARIANT_TRUE.
        if (host().setLargeThumbnails)
            host().setLargeThumbnails(on != 0);
        return plat::S_OK;
    }
    plat::HRESULT get_ThumbnailsShowing(plat::VARIANT_BOOL* on) override
    {
        *on = vb(host().thumbnailsShowing && host().thumbnailsShowing() > 0);
        return plat::S_OK;
    }
    plat::HRESULT put_ThumbnailsShowing(plat::VARIANT_BOOL on) override
    {
        if (host().showThumbnails)
            host().showThumbnails(on != 0);
        return plat::S_OK;
    }
    // The error number serves directly as a string id, except 0, which has its own text. Error 57
    // loads string 57; when that is empty, the unknown-error text is loaded in its place. Without
    // a loadString callback the client gets an empty text.
    plat::HRESULT GetErrorString(plat::LONG error, plat::BSTR* text) override
    {
        std::string found;
        if (host().loadString) {
            found = host().loadString(error == 0 ? kNoErrorString : static_cast<plat::UINT>(error));
            if (found.empty())
                found = host().loadString(kUnknownErrorString);
        }
        return giveText(found, text);
    }
    plat::HRESULT GethWnd(plat::LONG* window) override
    {
        *window = host().mainWindow ? static_cast<plat::LONG>(host().mainWindow()) : 0;
        return plat::S_OK;
    }
    plat::HRESULT CreateDocument(plat::IDispatch** document) override { return newDocument(false, document); }
    plat::HRESULT GetLastErrorNumber(plat::LONG* error) override
    {
        *error = lastError_;
        return plat::S_OK;
    }
    // When no file was made the path stays null and the call still succeeds, so a client must test
    // the path and not the result code. A failure code comes only from giveText, when the path
    // string cannot be allocated.
    plat::HRESULT CreateCommentFile(plat::BSTR dataFile, plat::BSTR text, plat::BSTR* path) override
    {
        *path = nullptr;
        if (!host().createCommentFile)
            return plat::S_OK;
        const std::string made = host().createCommentFile(plat::bstrToUtf8(dataFile), plat::bstrToUtf8(text));
        return made.empty() ? plat::S_OK : giveText(made, path);
    }
    plat::HRESULT CreateFileNameParser(plat::BSTR list, plat::IDispatch** parser) override
    {
        *parser = createFileNameParser(plat::bstrToUtf8(list));
        return plat::S_OK;
    }
    // The order of the tests matters: a null server is answered with false before the host is
    // asked.
    plat::HRESULT RegisterProfileServer(plat::IDispatch* server, plat::VARIANT_BOOL* done) override
    {
        *done = vb(server && host().registerProfileServer && host().registerProfileServer(server));
        return plat::S_OK;
    }
    // The answer rests on how many servers the host counts. With none it is true and nothing is
    // cleared, with one it is true and the host clears it, with two or more it is false and they
    // all stay. A null server gets false in each case.
    plat::HRESULT UnregisterProfileServer(plat::IDispatch* server, plat::VARIANT_BOOL* done) override
    {
        const std::size_t count = host().profileServerCount ? host().profileServerCount() : 0;
        *done = vb(server && count <= 1);
        if (server && count == 1 && host().clearProfileServers)
            host().clearProfileServers();
        return plat::S_OK;
    }
    plat::HRESULT GetMenuManager(plat::IDispatch** manager) override
    {
        *manager = host().menuManager ? host().menuManager() : nullptr;
        return plat::S_OK;
    }
    // The main window is shown before the document is made, and also when the list is null and no
    // document follows; the client then gets a null document with S_OK.
    plat::HRESULT CreateDBDocument(plat::IDispatch* list, plat::IDispatch** document) override
    {
        if (host().showMainWindow)
            host().showMainWindow();
        *document = list && host().createRepositoryDocument ? host().createRepositoryDocument(list) : nullptr;
        return plat::S_OK;
    }
    // Returns without waiting for the document. The message carries a slot id; its handling is
    // expected to end in runAsyncRepositoryDocument, which makes the document and drops the hold
    // taken here.
    plat::HRESULT AsyncCreateDBDocument(plat::IDispatch* list) override
    {
        if (host().showMainWindow)
            host().showMainWindow();
        if (!list || !host().postToMainWindow)
            return plat::S_OK;
        // The list is held here until its document has it: a client that
        // lets go of it at once does not leave the message a freed object.
        list->AddRef();
        // The slot turns the pointer into a 32-bit id that fits the message parameter.
        const std::uint32_t slot = plat::Slot<plat::IDispatch>::adopt(list).id();
        {
            // The hold is recorded before the message is posted: the main window may handle it at
            // once on another thread, and letGo must find the entry by then. The lock ends before
            // the post, so handling the message cannot wait on it.
            std::lock_guard<std::mutex> lock(g_pendingMutex);
            g_pending[list].push_back(slot);
        }
        // No slot or no posted message means that nobody will come to drop the hold, so it is
        // undone here, both the slot and the reference.
        if (slot == 0 || !host().postToMainWindow(kMsgAsyncRepositoryDocument, 0, slot))
            letGo(list);
        return plat::S_OK;
    }
    plat::HRESULT UnloadDBDocuments(plat::VARIANT_BOOL* done) override
    {
        if (host().unloadRepositoryDocuments)
            host().unloadRepositoryDocuments();
        *done = plat::VARIANT_TRUE;
        return plat::S_OK;
    }
    // The capture command is posted, not run, so the true answer says nothing about how the scan
    // ends.
    plat::HRESULT Scan(plat::VARIANT_BOOL* done) override
    {
        if (host().postToMainWindow)
            host().postToMainWindow(plat::WM_COMMAND, kCmdScan, 0);
        *done = plat::VARIANT_TRUE;
        return plat::S_OK;
    }
    plat::HRESULT ScnGetFileName(plat::BSTR* name) override { return giveText(fileName_, name); }
    // A null name is refused and leaves the former name in place, while an empty but non-null
    // string is accepted and marks the name as set.
    plat::HRESULT ScnSetFileName(plat::BSTR name, plat::VARIANT_BOOL* done) override
    {
        *done = plat::VARIANT_FALSE;
        if (!name)
            return plat::S_OK;
        fileName_ = plat::bstrToUtf8(name);
        fileNameSet_ = true;
        *done = plat::VARIANT_TRUE;
        return plat::S_OK;
    }
    // The id is kept unsigned and cast back on reading, so a client gets the same value it set: -1
    // is stored as 65535 and read as -1 again.
    plat::HRESULT ScnGetDeviceID(plat::SHORT* device) override
    {
        *device = static_cast<plat::SHORT>(record_.device);
        return plat::S_OK;
    }
    plat::HRESULT ScnSetDeviceID(plat::SHORT device, plat::VARIANT_BOOL* done) override
    {
        record_.device = static_cast<std::uint16_t>(device);
        *done = plat::VARIANT_TRUE;
        return plat::S_OK;
    }
    plat::HRESULT ScnGetNumPages(plat::SHORT* pages) override
    {
        *pages = record_.pages;
        return plat::S_OK;
    }
    plat::HRESULT ScnSetNumPages(plat::SHORT pages, plat::VARIANT_BOOL* done) override
    {
        // Zero and negative counts all become -1, the value ScnExecute also uses for a run in
        // batches. Setting 5 keeps 5, while 0 or -7 is read back as -1.
        record_.pages = pages > 0 ? pages : plat::SHORT(-1);
        *done = plat::VARIANT_TRUE;
        return plat::S_OK;
    }
    plat::HRESULT ScnGetFileNameIncMode(plat::SHORT* mode) override
    {
        *mode = record_.incrementMode;
        return plat::S_OK;
    }
    // Modes 0, 1 and 2 are accepted; with another value the answer is false and the former mode
    // stays.
    plat::HRESULT ScnSetFileNameIncMode(plat::SHORT mode, plat::VARIANT_BOOL* done) override
    {
        *done = vb(mode >= 0 && mode <= 2);
        if (*done)
            record_.incrementMode = mode;
        return plat::S_OK;
    }
    plat::HRESULT ScnGetFileType(plat::LONG* type) override
    {
        *type = record_.fileType;
        return plat::S_OK;
    }
    // Zero is refused because ScnGetEnumFileType answers 0 for an index without an entry; a client
    // that passes that on does not overwrite a chosen type.
    plat::HRESULT ScnSetFileType(plat::LONG type, plat::VARIANT_BOOL* done) override
    {
        *done = vb(type != 0);
        if (type != 0)
            record_.fileType = type;
        return plat::S_OK;
    }
    plat::HRESULT ScnGetNumFileTypes(plat::SHORT* count) override
    {
        // Only the count is wanted; the zeroed table that comes with it is dropped without asking
        // the engine for the entries.
        captureFileTypes(count);
        return plat::S_OK;
    }
    // The index counts from 0. An index outside the table, or an engine that does not fill it,
    // gives type 0 and still S_OK.
    plat::HRESULT ScnGetEnumFileType(plat::SHORT index, plat::LONG* type) override
    {
        *type = 0;
        std::vector<unsigned char> table;
        if (fileTypeEntry(index, table)) {
            std::int32_t code = 0;
            // The code is copied out of the byte buffer instead of read through a cast pointer,
            // which would break the aliasing rules.
            std::memcpy(&code, table.data() + static_cast<std::size_t>(index) * kFileTypeRecord, sizeof code);
            *type = code;
        }
        return plat::S_OK;
    }
    plat::HRESULT ScnGetEnumFileTypeTitle(plat::SHORT index, plat::BSTR* title) override
    {
        std::vector<unsigned char> table;
        std::string text;
        if (fileTypeEntry(index, table)) {
            const char* start = reinterpret_cast<const char*>(table.data()) +
                                static_cast<std::size_t>(index) * kFileTypeRecord + kFileTypeTitle;
            // The title need not be terminated within its record, so the length is capped at the
            // 103 bytes left after the offset. For index 1 the text starts at byte 121 and stops
            // at the latest before byte 224, where entry 2 begins.
            text.assign(start, strnlen(start, kFileTypeRecord - kFileTypeTitle));
        }
        return giveText(text, title);
    }
    // Unlike the file types, devices are counted without finding the capture engine first; the
    // value passed is 0.
    plat::HRESULT ScnGetNumDevices(plat::SHORT* count) override
    {
        *count = static_cast<plat::SHORT>(engineGet(kCaptureDeviceCount, 0, nullptr));
        return plat::S_OK;
    }
    plat::HRESULT ScnGetDeviceTitle(plat::SHORT device, plat::BSTR* title) override
    {
        *title = nullptr;
        // Device numbers start at 1 here, while file-type indexes start at 0. A number below 1
        // gets a null title, whereas a failed query below gives an empty string.
        if (device <= 0)
            return plat::S_OK;
        char buffer[kDeviceTitleSize] = {};
        plat::Slot<char> slot = plat::Slot<char>::adopt(buffer);
        // The query takes one pointer, so size and buffer travel in this record. The buffer field
        // has 32 bits and cannot hold a 64-bit address, hence the slot id.
        struct {
            std::uint32_t size;
            std::uint32_t buffer;
        } record{kDeviceTitleSize, slot.id()};
        const bool done = engineGet(kCaptureDeviceTitle, device, &record) != 0;
        // The slot must go before the buffer does: an id that outlived this call would lead to
        // dead stack memory.
        slot.release();
        // Should the engine fill all 256 bytes, this terminator still stops the string below
        // inside the buffer; the last character is then lost.
        buffer[kDeviceTitleSize - 1] = '\0';
        return giveText(done ? std::string(buffer) : std::string(), title);
    }
    plat::HRESULT ScnSetupDevice(plat::SHORT device, plat::VARIANT_BOOL* done) override
    {
        *done = vb(device > 0 && host().engineDo && host().engineDo(kCaptureConfigure, device, nullptr) != 0);
        return plat::S_OK;
    }
    plat::HRESULT ScnGetNewDocFlag(plat::VARIANT_BOOL* on) override { return getFlag(newDocument_, on); }
    // This flag is kept outside the capture record because the engine is not given it as such:
    // ScnExecute turns it into a target document and a call of setScanFlag. The flags that follow
    // live in the record and reach the engine with it.
    plat::HRESULT ScnSetNewDocFlag(plat::VARIANT_BOOL on) override { return setFlag(newDocument_, on); }
    plat::HRESULT ScnGetSingleFileFlag(plat::VARIANT_BOOL* on) override { return getFlag(record_.singleFile, on); }
    plat::HRESULT ScnSetSingleFileFlag(plat::VARIANT_BOOL on) override { return setFlag(record_.singleFile, on); }
    plat::HRESULT ScnGetAppendFileFlag(plat::VARIANT_BOOL* on) override { return getFlag(record_.appendFile, on); }
    plat::HRESULT ScnSetAppendFileFlag(plat::VARIANT_BOOL on) override { return setFlag(record_.appendFile, on); }
    plat::HRESULT ScnGetDetectBatchesFlag(plat::VARIANT_BOOL* on) override
    {
        return getFlag(record_.detectBatches, on);
    }
    plat::HRESULT ScnSetDetectBatchesFlag(plat::VARIANT_BOOL on) override
    {
        return setFlag(record_.detectBatches, on);
    }
    plat::HRESULT ScnGetStopOnBatchFlag(plat::VARIANT_BOOL* on) override { return getFlag(record_.stopOnBatch, on); }
    plat::HRESULT ScnSetStopOnBatchFlag(plat::VARIANT_BOOL on) override { return setFlag(record_.stopOnBatch, on); }
    // Runs one capture with the settings gathered by the Scn setters: it picks the target, lends
    // the engine the name and notification as slots, runs it and then puts the record back, so the
    // same object can capture again. Without a name set before, it answers false and touches
    // nothing.
    plat::HRESULT ScnExecute(plat::VARIANT_BOOL* done) override
    {
        *done = plat::VARIANT_FALSE;
        if (!fileNameSet_)
            return plat::S_OK;
        // Kept aside because a run in batches overwrites the page count; the client's own setting
        // is put back after the run.
        const std::int16_t pages = record_.pages;
        record_.handedOver = 1;
        std::uint32_t target = 0;
        std::uint16_t nextPage = 0;
        // A batch run needs detection on and stopping at a batch off. With both flags on, the run
        // takes the ordinary branch and keeps the client's page count.
        const bool batch = record_.detectBatches != 0 && record_.stopOnBatch == 0;
        if (batch) {
            // In this branch no new document is requested, even when the new-document flag is set,
            // so the target stays 0.
            record_.pages = -1;
        } else if (newDocument_ && host().newCaptureDocument) {
            std::uint16_t total = 0;
            target = host().newCaptureDocument(&total);
            // With 4 pages reported the next one is 5; without a document it is 0. The number goes
            // into the trace line.
            nextPage = target ? static_cast<std::uint16_t>(total + 1) : 0;
        }
        // The name, the notification and the document travel as slot ids.
        std::vector<char> name(fileName_.begin(), fileName_.end());
        // A slot conveys an address and no length, so the engine needs the terminator to find the
        // end of the name.
        name.push_back('\0');
        plat::Slot<char> nameSlot = plat::Slot<char>::adopt(name.data());
        // The slot points at this local variable, which holds the function's address, not at the
        // function itself. The variable therefore has to stay alive until the engine call has
        // returned.
        CaptureNotification notify = &captureNotification;
        plat::Slot<CaptureNotification> notifySlot = plat::Slot<CaptureNotification>::adopt(&notify);
        record_.fileName = nameSlot.id();
        record_.notification = notifySlot.id();
        record_.document = target;
        if (host().setScanFlag)
            host().setScanFlag(newDocument_ != 0);
        // The engine gets the record itself, not a copy, and can use both slot ids only while this
        // call lasts. Without an engine callback the result is 0 and the client gets false.
        const std::intptr_t result = host().engineDo ? host().engineDo(kCaptureRun, 0, &record_) : 0;
        nameSlot.release();
        notifySlot.release();
        // Both ids are void once released; zeroing them keeps the record from carrying stale ids
        // until the next run sets new ones.
        record_.fileName = record_.notification = 0;
        record_.pages = pages;
        traceLine("Capture into " + fileName_ + (batch ? " in batches" : "") + ", next page " +
                  std::to_string(nextPage) + ": " + std::to_string(result));
        *done = vb(result != 0);
        return plat::S_OK;
    }
    plat::HRESULT EnableMessageBoxes(plat::VARIANT_BOOL on) override
    {
        if (host().enableMessageBoxes)
            host().enableMessageBoxes(on != 0);
        return plat::S_OK;
    }
    plat::HRESULT OvTLSetDefFileName(plat::BSTR name, plat::VARIANT_BOOL* done) override
    {
        *done = vb(host().setAnnotationDefaults && host().setAnnotationDefaults(plat::bstrToUtf8(name)));
        return plat::S_OK;
    }
    // Same path as CreateDocument, except that the main window is not brought up and the host is
    // told that the document is hidden.
    plat::HRESULT CreateHiddenDocument(plat::IDispatch** document) override { return newDocument(true, document); }
    plat::HRESULT HookForms(plat::BSTR progId, plat::SHORT method) override
    {
        const std::string name = plat::bstrToUtf8(progId);
        traceLine("-->ENTERING HookForms(" + name + ", " + std::to_string(method) + ")");
        // A name registers, and an empty name takes one registration back. An empty name while no
        // driver exists also goes to registerForms, so unregisterForms is entered from here only
        // with a driver present.
        if (!name.empty() || !g_formsDriver)
            registerForms(name, method);
        else
            unregisterForms();
        traceLine("<-- EXITING HookForms, " + std::to_string(g_formsCount) + " registration(s)");
        return plat::S_OK;
    }

private:
    // Members see the host as const: they may call its callbacks but not replace them.
    static const ViewerAutomationHost& host() { return hostSlot(); }

    // Hands the client a new string, which it must free as usual for a BSTR. A null from the
    // conversion is reported as lack of memory, so an empty text has to arrive as a non-null
    // string.
    static plat::HRESULT giveText(const std::string& text, plat::BSTR* out)
    {
        *out = plat::bstrFromUtf8(text);
        return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
    }
    static plat::HRESULT getFlag(std::int32_t flag, plat::VARIANT_BOOL* on)
    {
        *on = vb(flag != 0);
        return plat::S_OK;
    }
    static plat::HRESULT setFlag(std::int32_t& flag, plat::VARIANT_BOOL on)
    {
        // Stores a plain 1 for any non-zero input, so a client's -1 does not reach the capture
        // record; getFlag turns it back into VARIANT_TRUE.
        flag = on != 0 ? 1 : 0;
        return plat::S_OK;
    }
    static bool fileTypeEntry(std::int16_t index, std::vector<unsigned char>& table)
    {
        std::int16_t count = 0;
        table = captureFileTypes(&count);
        // The bounds are tested first, so a bad index costs no query for the entries, and a count
        // of 0 rejects every index. The table may be read only after true; after false it can be
        // empty or still zeroed. Nothing is cached, so each call asks the engine anew.
        return index >= 0 && index < count && fillCaptureFileTypes(table);
    }

    plat::HRESULT newDocument(bool hidden, plat::IDispatch** document)
    {
        // A new attempt clears the error number that GetLastErrorNumber reports.
        lastError_ = 0;
        if (!hidden && host().showMainWindow)
            host().showMainWindow();
        *document = host().createDocument ? host().createDocument(hidden) : nullptr;
        return plat::S_OK;
    }

    // A forms application that is a program of its own, already running,
    // offers its object in the running-object table under the class of its
    // ProgID.
    static plat::HRESULT attachRunning(plat::DispatchDriver& driver, const std::string& name)
    {
        CLSID clsid{};
        plat::HRESULT hr = plat::clsidFromProgId(name.c_str(), &clsid);
        if (FAILED(hr))
            return hr;
        plat::IUnknown* running = nullptr;
        if (FAILED(hr = plat::GetActiveObject(clsid, nullptr, &running)))
            return hr;
        void* dispatch = nullptr;
        hr = running->QueryInterface(plat::IID_IDispatch, &dispatch);
        // QueryInterface gave a reference of its own, so the first one is dropped here whether or
        // not the object offers IDispatch.
        running->Release();
        if (FAILED(hr))
            return hr;
        // The reference from QueryInterface goes over to the driver, which is why no Release
        // follows here.
        driver.AttachDispatch(static_cast<plat::IDispatch*>(dispatch), true);
        traceLine("The forms application " + name + " runs: its object is taken from the running-object table");
        return plat::S_OK;
    }

    // Counts registrations but keeps a single application: the first name that works wins, and
    // later calls only raise the count that unregisterForms has to bring down again.
    static void registerForms(const std::string& name, std::int16_t method)
    {
        ++g_formsCount;
        traceLine("Forms registrations: " + std::to_string(g_formsCount));
        if (g_formsCount > 1) {
            // A second registration ends here with the count at 2; its name and method are not
            // used.
            if (g_formsDriver)
                return;   // the forms application that runs stays
            // A count above 1 without a driver stands for no live registration, so counting starts
            // over with this one.
            g_formsCount = 1;
        }
        auto* driver = new plat::DispatchDriver();
        // A new instance is tried first, and a program already running is looked up only when that
        // fails.
        plat::HRESULT hr = driver->CreateDispatch(name.c_str());
        if (FAILED(hr))
            hr = attachRunning(*driver, name);
        // Success alone is not enough: the host is handed the driver's object, so there has to be
        // one.
        if (SUCCEEDED(hr) && driver->Dispatch()) {
            g_formsDriver = driver;
            if (host().setFormsApplication)
                host().setFormsApplication(driver->Dispatch(), method);
            traceLine("The forms application " + name + " is registered");
            return;
        }
        // Until this point the driver is held by the local pointer alone, so the failure path has
        // to delete it.
        delete driver;
        g_formsCount = 0;
        // The host is told null and -1 so that it does not keep a forms application from before.
        if (host().setFormsApplication)
            host().setFormsApplication(nullptr, -1);
        traceLine("The forms application " + name + " could not be made");
    }

    static void unregisterForms()
    {
        if (g_formsCount > 0)
            --g_formsCount;
        // Registrations are balanced: after two HookForms calls with a name, the first empty one
        // takes the count from 2 to 1 and the application stays; the second brings it to 0 and
        // lets it go.
        if (g_formsCount > 0)
            return;
        // The host is told before the driver is deleted, so that it can drop its pointer while the
        // object still exists.
        if (host().setFormsApplication)
            host().setFormsApplication(nullptr, -1);
        delete g_formsDriver;
        g_formsDriver = nullptr;
        traceLine("The forms application is let go");
    }

    std::int32_t lastError_ = 0;
    // Lives as long as the object, so settings made by separate calls add up until ScnExecute
    // passes them on together.
    CaptureRequest record_;
    std::string fileName_;
    bool fileNameSet_ = false;
    std::int32_t newDocument_ = 0;
};

// Each member's dispatch id is its position.
const plat::DispatchTable& coleAutoTable()
{
    using T = plat::DispatchTableOf<IViewerAutomation>;
    using I = IViewerAutomation;
    // Marks members whose last parameter is an output, so that a script receives it as the call's
    // return value.
    const plat::MemberOptions r{.result = true};
    // VARIANT_BOOL is a plain short in COM and cannot be told from a number by its C++ type, so
    // Boolean values are named as VT_BOOL. In lists with two entries the 0 leaves the first
    // parameter without such a type.
    const plat::MemberOptions rb{.result = true, .types = {plat::VT_BOOL}};
    // Built once, on the first call. Clients may have stored the numbers 1 to 47, so an existing
    // id must not change and a new member takes the next free one. The get and put of a property
    // share one id and are told apart by the call's flags.
    static const plat::DispatchTable table(kIID_IViewerAutomation, {
        T::propget<&I::get_ThumbnailRows>("ThumbnailRows", 1),
        T::propput<&I::put_ThumbnailRows>("ThumbnailRows", 1),
        T::propget<&I::get_LargeThumbnails>("LargeThumbnails", 2, {.types = {plat::VT_BOOL}}),
        T::propput<&I::put_LargeThumbnails>("LargeThumbnails", 2, {.types = {plat::VT_BOOL}}),
        T::propget<&I::get_ThumbnailsShowing>("ThumbnailsShowing", 3, {.types = {plat::VT_BOOL}}),
        T::propput<&I::put_ThumbnailsShowing>("ThumbnailsShowing", 3, {.types = {plat::VT_BOOL}}),
        T::method<&I::GetErrorString>("GetErrorString", 4, r),
        T::method<&I::GethWnd>("GethWnd", 5, r),
        T::method<&I::CreateDocument>("CreateDocument", 6, r),
        T::method<&I::GetLastErrorNumber>("GetLastErrorNumber", 7, r),
        T::method<&I::CreateCommentFile>("CreateCommentFile", 8, r),
        T::method<&I::CreateFileNameParser>("CreateFileNameParser", 9, r),
        T::method<&I::RegisterProfileServer>("RegisterProfileServer", 10, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::UnregisterProfileServer>("UnregisterProfileServer", 11, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::GetMenuManager>("GetMenuManager", 12, r),
        T::method<&I::CreateDBDocument>("CreateDBDocument", 13, r),
        T::method<&I::AsyncCreateDBDocument>("AsyncCreateDBDocument", 14),
        T::method<&I::UnloadDBDocuments>("UnloadDBDocuments", 15, rb),
        T::method<&I::Scan>("Scan", 16, rb),
        T::method<&I::ScnGetFileName>("ScnGetFileName", 17, r),
        T::method<&I::ScnSetFileName>("ScnSetFileName", 18, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::ScnGetDeviceID>("ScnGetDeviceID", 19, r),
        T::method<&I::ScnSetDeviceID>("ScnSetDeviceID", 20, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::ScnGetNumPages>("ScnGetNumPages", 21, r),
        T::method<&I::ScnSetNumPages>("ScnSetNumPages", 22, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::ScnGetFileNameIncMode>("ScnGetFileNameIncMode", 23, r),
        T::method<&I::ScnSetFileNameIncMode>("ScnSetFileNameIncMode", 24, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::ScnGetFileType>("ScnGetFileType", 25, r),
        T::method<&I::ScnSetFileType>("ScnSetFileType", 26, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::ScnGetNumFileTypes>("ScnGetNumFileTypes", 27, r),
        T::method<&I::ScnGetEnumFileType>("ScnGetEnumFileType", 28, r),
        T::method<&I::ScnGetEnumFileTypeTitle>("ScnGetEnumFileTypeTitle", 29, r),
        T::method<&I::ScnGetNumDevices>("ScnGetNumDevices", 30, r),
        T::method<&I::ScnGetDeviceTitle>("ScnGetDeviceTitle", 31, r),
        T::method<&I::ScnSetupDevice>("ScnSetupDevice", 32, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::ScnGetNewDocFlag>("ScnGetNewDocFlag", 33, rb),
        T::method<&I::ScnSetNewDocFlag>("ScnSetNewDocFlag", 34, {.types = {plat::VT_BOOL}}),
        T::method<&I::ScnGetSingleFileFlag>("ScnGetSingleFileFlag", 35, rb),
        T::method<&I::ScnSetSingleFileFlag>("ScnSetSingleFileFlag", 36, {.types = {plat::VT_BOOL}}),
        T::method<&I::ScnGetAppendFileFlag>("ScnGetAppendFileFlag", 37, rb),
        T::method<&I::ScnSetAppendFileFlag>("ScnSetAppendFileFlag", 38, {.types = {plat::VT_BOOL}}),
        T::method<&I::ScnGetDetectBatchesFlag>("ScnGetDetectBatchesFlag", 39, rb),
        T::method<&I::ScnSetDetectBatchesFlag>("ScnSetDetectBatchesFlag", 40, {.types = {plat::VT_BOOL}}),
        T::method<&I::ScnGetStopOnBatchFlag>("ScnGetStopOnBatchFlag", 41, rb),
        T::method<&I::ScnSetStopOnBatchFlag>("ScnSetStopOnBatchFlag", 42, {.types = {plat::VT_BOOL}}),
        T::method<&I::ScnExecute>("ScnExecute", 43, rb),
        T::method<&I::EnableMessageBoxes>("EnableMessageBoxes", 44, {.types = {plat::VT_BOOL}}),
        T::method<&I::OvTLSetDefFileName>("OvTLSetDefFileName", 45, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&I::CreateHiddenDocument>("CreateHiddenDocument", 46, r),
        T::method<&I::HookForms>("HookForms", 47),
    });
    return table;
}

// Takes off the oldest hold of the list and leaves the others: slots 5 and 6 become 6 alone, and
// the map entry goes with the last one. Each hold thus gives back exactly one slot and one
// reference.
void letGo(plat::IDispatch* list)
{
    std::uint32_t slot = 0;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        auto found = g_pending.find(list);
        // A list without a recorded hold is left alone; releasing it here would take away a
        // reference that belongs to someone else.
        if (found == g_pending.end() || found->second.empty())
            return;
        slot = found->second.front();
        found->second.erase(found->second.begin());
        if (found->second.empty())
            g_pending.erase(found);
    }
    // Done after the lock has ended: the last Release may run the list's own code, and if that
    // came back to the pending lists it would block on a mutex its own thread holds.
    plat::Slot<plat::IDispatch>::fromId(slot).release();
    list->Release();
}

} // namespace

// The contents are replaced and the object stays where it is, so a reference got earlier from
// viewerAutomationHost shows the new callbacks. Callbacks left unset in the new host are gone, not
// kept from the old one.
void setViewerAutomationHost(ViewerAutomationHost host) { hostSlot() = std::move(host); }
const ViewerAutomationHost& viewerAutomationHost() noexcept { return hostSlot(); }
int formsRegistrationCount() noexcept { return g_formsCount; }

// Drops the driver whatever the count, and unlike unregisterForms does not tell the host. A caller
// whose host still holds the forms object has to clear that itself.
void resetFormsRegistration() noexcept
{
    delete g_formsDriver;
    g_formsDriver = nullptr;
    g_formsCount = 0;
}

namespace {

// Stands in for an automation object that must be called on its own thread. Name lookup and calls
// go through the runner to that thread, while reference counting and the type-information answers
// are handled here on the caller's thread.
class ThreadDispatch final : public plat::IDispatch {
public:
    // Takes a reference of its own, so the caller keeps the one it had and still has to release
    // it.
    ThreadDispatch(plat::IDispatch* inner, ThreadRunner run) : inner_(inner), run_(std::move(run))
    {
        inner_->AddRef();
    }

    plat::HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return plat::E_POINTER;
        *object = nullptr;
        // Other interfaces are refused: passing on the inner object's pointer would let a client
        // call it past the runner, on the wrong thread.
        if (iid != plat::IID_IUnknown && iid != plat::IID_IDispatch)
            return plat::E_NOINTERFACE;
        AddRef();
        *object = static_cast<plat::IDispatch*>(this);
        return plat::S_OK;
    }
    plat::ULONG AddRef() override { return ++refs_; }
    plat::ULONG Release() override
    {
        // The result is kept in a local because the counter is gone once the object has deleted
        // itself.
        const plat::ULONG left = --refs_;
        if (left == 0) {
            // The object lets go where it lives; with that thread gone it is
            // left to the process's end rather than touched from here.
            plat::IDispatch* inner = inner_;
            run_([inner] { inner->Release(); });
            delete this;
        }
        return left;
    }
    plat::HRESULT GetTypeInfoCount(plat::UINT* count) override
    {
        // Zero announces that there is no type information, in line with GetTypeInfo below, which
        // refuses any index.
        if (!count)
            return plat::E_POINTER;
        *count = 0;
        return plat::S_OK;
    }
    plat::HRESULT GetTypeInfo(plat::UINT, plat::LCID, plat::ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return plat::DISP_E_BADINDEX;
    }
    plat::HRESULT GetIDsOfNames(REFIID iid, plat::LPOLESTR* names, plat::UINT count, plat::LCID locale,
                                plat::DISPID* ids) override
    {
        // This value survives when the runner does not run the function, for example because the
        // thread has gone, and the client then sees a disconnected object.
        plat::HRESULT hr = plat::RPC_E_DISCONNECTED;
        // The function captures this frame's variables by reference, so the runner must have
        // finished it before it returns; a runner that merely queued it would leave it writing
        // into a dead frame.
        run_([&] { hr = inner_->GetIDsOfNames(iid, names, count, locale, ids); });
        return hr;
    }
    plat::HRESULT Invoke(plat::DISPID id, REFIID iid, plat::LCID locale, plat::WORD flags, plat::DISPPARAMS* params,
                         plat::VARIANT* result, plat::EXCEPINFO* exception, plat::UINT* argumentError) override
    {
        plat::HRESULT hr = plat::RPC_E_DISCONNECTED;
        run_([&] {
            hr = inner_->Invoke(id, iid, locale, flags, params, result, exception, argumentError);
            // An object given back is called from here too.
            if (SUCCEEDED(hr) && result && result->vt == plat::VT_DISPATCH && result->pdispVal) {
                plat::IDispatch* given = result->pdispVal;
                result->pdispVal = dispatchOnThread(given, run_);
                given->Release();
            }
        });
        return hr;
    }

private:
    // Private, so the object cannot be put on the stack or deleted from outside; it ends through
    // Release.
    ~ThreadDispatch() = default;

    plat::IDispatch* inner_;
    ThreadRunner run_;
    std::atomic<plat::ULONG> refs_{1};
};

} // namespace

// Null passes through as null, so callers can wrap a result without testing it first.
plat::IDispatch* dispatchOnThread(plat::IDispatch* inner, ThreadRunner run)
{
    return inner ? new ThreadDispatch(inner, std::move(run)) : nullptr;
}

// The caller owns the reference it gets. The pointer starts as null, so a caller must be ready for
// null when no object could be made.
plat::IDispatch* createViewerAutomation()
{
    plat::IDispatch* object = nullptr;
    plat::ComObject<COLEAuto>::create(nullptr, plat::IID_IDispatch, reinterpret_cast<void**>(&object));
    return object;
}

// The second half of AsyncCreateDBDocument, run when its message arrives. It takes the same path
// as a direct CreateDBDocument call, so the main window is shown here too.
void runAsyncRepositoryDocument(plat::IDispatch* list)
{
    if (!list)
        return;
    // The message's own object, for this one call.
    if (plat::IDispatch* temporary = createViewerAutomation()) {
        plat::IDispatch* document = nullptr;
        static_cast<IViewerAutomation*>(temporary)->CreateDBDocument(list, &document);
        // No client waits for this document, so the reference given back has no owner and is
        // dropped here.
        if (document)
            document->Release();
        temporary->Release();
    }
    // Comes last, so the list stays alive while its document is made, and stands outside the block
    // above, so the hold also ends when no automation object could be made.
    letGo(list);
}

// Counts holds and not lists: one list posted twice and another posted once give 3. The lock keeps
// the map still while it is walked, since a client's call may add to it meanwhile.
std::size_t pendingRepositoryLists() noexcept
{
    std::lock_guard<std::mutex> lock(g_pendingMutex);
    std::size_t n = 0;
    for (const auto& [list, slots] : g_pending)
        n += slots.size();
    return n;
}

} // namespace viewer::automation
