// viewer/engines/manager/manager.h — the manager's objects: servers, engines,
// files, documents, engine documents and pages, the error list and the
// language strings. Inside lumoieng only (and its tests).
#pragma once

#include "platform/module.h"
#include "platform/slot.h"
#include "viewer/engines/manager/lumoieng.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {
class Window;
}

namespace qzimg {

class CqzImgServer;
class CqzImgEngine;
class CqzImgFile;
class CqzImgDoc;
class CqzImgEngDoc;
class CqzImgPage;

// --- Language strings (lumov<lang>)

// The string of the language library; empty when there is none or it lacks the id.
std::string rs(unsigned id);
// The same, or fallback when it cannot be loaded.
std::string rsOr(unsigned id, std::string_view fallback);
// The language library module; empty before qzImgInitResource succeeded.
plat::ModuleHandle languageLibrary();
// A language string meant for formatting, checked to take exactly the
// conversions given ('d' a number, 's' a text), so that a table with other
// conversions cannot make the formatter read what was never passed; empty
// otherwise.
std::string formatString(unsigned id, std::string_view conversions);
// printf with such a format.
template <class... A>
std::string formatText(const std::string& format, A... values)
{
    if (format.empty())
        return {};
    const int n = std::snprintf(nullptr, 0, format.c_str(), values...);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), values...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}
// "Engine_%d" and the like with one number.
std::string formatNumber(const std::string& format, long n);

// INI names: the language library's, else those the manager writes itself.
struct IniNames {
    std::string file;          // VUZozaro.ini
    std::string section;       // QZIMG
    std::string engineSection; // Engine_%d
    std::string blockKey;      // string 20025
    std::string total;         // EnginesTotal
    std::string toLoad;        // EnginesToLoad
    std::string engineKey;     // Engine_%d
    std::string fileName;      // FileName
};
IniNames iniNames();

// --- Errors

struct ErrorRecord {
    std::int32_t code = 0;
    std::uint16_t detail = 0;
    std::string text;
    std::vector<std::pair<std::uint16_t, std::string>> where;
    std::uint32_t server = 0;   // server handle
    std::uint32_t engine = 0;   // engine id whose error is recorded
    bool locked = false;
};

// The record of a server: the default one for null or not (yet) valid
// servers; null for a valid server without a record.
ErrorRecord* errorRecordOf(const CqzImgServer* server);
void addErrorRecord(CqzImgServer* server);
void removeErrorRecord(CqzImgServer* server);
void recordError(const CqzImgServer* server, std::uint16_t n, std::string_view where = {}, std::uint16_t detail = 0);
void recordEngineError(const CqzImgEngine* engine, std::uint32_t code, std::uint16_t detail);
void clearError(const CqzImgServer* server);
const char* errorText(const CqzImgServer* server, std::int32_t code);

// Locks a record for the scope, so that a cleanup records nothing over the error that caused it.
class ErrorLock {
public:
    explicit ErrorLock(const CqzImgServer* server);
    ~ErrorLock();
    ErrorLock(const ErrorLock&) = delete;
    ErrorLock& operator=(const ErrorLock&) = delete;

private:
    ErrorRecord* record_;
    bool was_;
};

// Where-texts of the three forms.
std::string whereIn(std::string_view name);        // in "name"
std::string whereOccurred(std::string_view name);  // (occurred in "name")
std::string whereClass(std::string_view cls, std::string_view name);  // Class: "cls" (in "name")

// --- Titles

// The engine title of a plug-in path with the prefix; empty on failure
// (empty path, or a title longer than size - 1).
std::string titleWithPrefix(std::string_view path, std::size_t size);
// The title without its prefix; empty when it lacks the prefix or nothing follows.
std::string engineTitle(std::string_view path, std::size_t size);

// --- Engines

enum EntryPoint : int {
    epInit, epDeInit, epInstall, epUnInstall, epGetError, epGetErrorString, epGet, epPut, epCapability,
    epInitDocument, epDeInitDocument, epAddFileToDocument, epRemoveFileFromDocument, epGetNumberOfPages,
    epIsFileInDocument, epInitPage, epDeInitPage, epGetPageMinScale, epGetPageMaxScale, epGetPageSize,
    epPageResolution, epQueryNewPalette, epPaletteChanged, epRectOfPageToBitmap, epShowPage, epInitFile,
    epDeInitFile, epReloadFile, epFileNumberOfPages, epGetTypeOfFile, epGetFileType, epConfigAll,
    epBuildThumbNails, epRegFormCallback, epCaptureConfig, epCaptureDevice, epCapture, epCaptureDevicesCount,
    epCaptureDeviceTitle, epPrintConfig, epPrintDevice, kEntryPointCount
};
// The names in lookup order.
extern const char* const kEntryPointNames[kEntryPointCount];

class CqzImgEngine {
public:
    explicit CqzImgEngine(CqzImgServer* server);
    ~CqzImgEngine();
    CqzImgEngine(const CqzImgEngine&) = delete;
    CqzImgEngine& operator=(const CqzImgEngine&) = delete;

    static CqzImgEngine* fromId(std::uint32_t id) { return plat::Slot<CqzImgEngine>::fromId(id).get(); }

    // Reads INI entry k, loads the plug-in, binds it and starts it; false
    // with the error recorded (the plug-in is released again).
    bool init(int k);
    // ImageEngDeInit when it holds an instance, then the library goes.
    void release();

    std::uint32_t id = 0;
    std::uint32_t valid = 0;
    std::uint16_t number = 0;
    std::uint16_t section = 0;
    std::string path;
    std::string title;
    std::uint32_t instance = 0;
    CqzImgServer* server = nullptr;
    plat::ModuleHandle module;

    // --- Calls through the contract; failures fetch the engine's error.
    std::uint32_t getFileType(const char* path);
    std::int32_t get(std::int32_t code, std::int32_t index, void* data);
    std::int32_t capability(std::int32_t code);
    std::uint32_t initDocument();
    void deInitDocument(std::uint32_t doc);
    std::int32_t addFileToDocument(std::uint32_t doc, std::uint32_t file);
    std::uint32_t numberOfPages(std::uint32_t doc);
    std::uint32_t initPage(std::uint32_t doc, std::uint16_t n);
    std::int32_t deInitPage(std::uint32_t page);
    std::int32_t pageMinScale(std::uint32_t page);
    std::int32_t pageMaxScale(std::uint32_t page);
    QzSizeRecord pageSize(std::uint32_t page);
    QzSizeRecord pageResolution(std::uint32_t page);
    std::int32_t queryNewPalette(std::uint32_t page, QzPaletteRecord* r);
    std::int32_t paletteChanged(std::uint32_t page, QzPaletteRecord* r);
    std::int32_t rectOfPageToBitmap(std::uint32_t page, QzRect* r, QzSizeRecord size);
    std::int32_t showPage(std::uint32_t page, QzShowRecord* r);
    std::uint32_t initFile(const char* path, const char* second);
    void deInitFile(std::uint32_t file);
    std::int32_t reloadFile(std::uint32_t file);
    std::uint32_t fileNumberOfPages(std::uint32_t file);
    std::uint32_t typeOfFile(std::uint32_t file);
    std::int32_t install(void* data);
    std::int32_t unInstall(void* data);
    std::int32_t configAll(void* data);
    std::int32_t buildThumbNails(std::uint32_t file, const char* text);
    std::int32_t regFormCallback(QzFormCallback callback);
    std::int32_t captureConfig(std::uint16_t device, void* data);
    std::int32_t captureDevice(std::intptr_t value);
    std::int32_t capture(QzCaptureRecord* r);
    std::uint32_t captureDevicesCount();
    std::int32_t captureDeviceTitle(std::uint16_t device, QzTextRecord* r);
    std::int32_t printConfig(std::intptr_t value);
    std::int32_t printDevice(std::intptr_t value);
    // The engine's text of one of its error codes.
    std::string errorString(std::uint32_t code);

private:
    bool bind();
    void fetchError();
    template <class F>
    F fn(EntryPoint e) const
    {
        return reinterpret_cast<F>(entry_[e]);
    }
    void* entry_[kEntryPointCount] = {};
};

class CqzImgFile {
public:
    CqzImgFile(CqzImgServer* server, CqzImgEngine* engine, std::string path);
    ~CqzImgFile();
    CqzImgFile(const CqzImgFile&) = delete;
    CqzImgFile& operator=(const CqzImgFile&) = delete;
    static CqzImgFile* fromId(std::uint32_t id);
    CqzImgEngine* engine() const { return CqzImgEngine::fromId(engineId); }
    void release();

    std::uint32_t id = 0;
    std::uint32_t valid = 0;
    std::uint32_t engineFile = 0;
    CqzImgServer* server = nullptr;
    std::uint32_t engineId = 0;
    std::vector<CqzImgDoc*> docs;
    std::string path;
};

class CqzImgPage {
public:
    CqzImgPage(CqzImgEngDoc* engDoc, std::uint16_t docNumber, std::uint16_t engNumber);
    ~CqzImgPage();
    CqzImgPage(const CqzImgPage&) = delete;
    CqzImgPage& operator=(const CqzImgPage&) = delete;

    std::intptr_t initPage();
    std::intptr_t deInitPage();
    std::int32_t showPage(QzShowRecord* engineRecord);

    std::uint32_t id = 0;
    std::uint32_t valid = 1;
    std::uint32_t enginePage = 0;
    std::uint16_t docNumber = 0;
    std::uint16_t engNumber = 0;
    CqzImgEngDoc* engDoc = nullptr;
    std::int32_t initCount = 0;
    QzShowRecord settings{};
};

class CqzImgEngDoc {
public:
    CqzImgEngDoc(CqzImgDoc* doc, CqzImgEngine* engine, CqzImgFile* file);
    ~CqzImgEngDoc();
    CqzImgEngDoc(const CqzImgEngDoc&) = delete;
    CqzImgEngDoc& operator=(const CqzImgEngDoc&) = delete;
    CqzImgEngine* engine() const { return CqzImgEngine::fromId(engineId); }

    std::uint32_t valid = 0;
    std::uint32_t engineDoc = 0;
    std::uint32_t engineId = 0;
    CqzImgDoc* doc = nullptr;
    std::uint32_t fileId = 0;    // the file's handle: a closed file reads as gone
    std::uint16_t pageCount = 0;
};

class CqzImgDoc {
public:
    explicit CqzImgDoc(CqzImgServer* server);
    ~CqzImgDoc();
    CqzImgDoc(const CqzImgDoc&) = delete;
    CqzImgDoc& operator=(const CqzImgDoc&) = delete;
    static CqzImgDoc* fromId(std::uint32_t id);

    // Adds a file's engine document and its pages; the new engine document or null.
    CqzImgEngDoc* addFile(CqzImgFile* file, CqzImgEngine* engine, std::uint16_t firstPage);
    bool removeFile(CqzImgFile* file);
    CqzImgEngDoc* engDocOf(const CqzImgFile* file) const;
    CqzImgPage* pageByNumber(int number) const;   // sought from the end
    CqzImgPage* addPage(CqzImgEngDoc* engDoc, std::uint16_t docNumber, std::uint16_t engNumber);
    void removePage(CqzImgPage* page);
    void releaseEngDoc(CqzImgEngDoc* engDoc);
    // Releases every engine document, last first, and leaves its files' lists.
    void releaseAll();

    std::uint32_t id = 0;
    std::uint32_t valid = 1;
    CqzImgServer* server = nullptr;
    std::vector<std::unique_ptr<CqzImgEngDoc>> engDocs;
    std::vector<std::unique_ptr<CqzImgPage>> pages;
};

// Every document of every server, in creation order.
std::vector<std::unique_ptr<CqzImgDoc>>& documentList();

class CqzImgServer {
public:
    CqzImgServer();
    ~CqzImgServer();
    CqzImgServer(const CqzImgServer&) = delete;
    CqzImgServer& operator=(const CqzImgServer&) = delete;
    static CqzImgServer* fromId(std::uint32_t id);

    bool startUp(bool quiet);
    void shutDown();
    // Loads INI entry k at position p: 1 go on, 0 stop, -1 fail.
    int loadEngine(int k, int p, bool atStartUp, int count, bool quiet);
    // The engine chosen for a path; its answer in *answer.
    CqzImgEngine* findEngineByPath(const char* path, std::uint32_t* answer);
    CqzImgEngine* findEngineByType(std::uint32_t type, std::int32_t* result);
    CqzImgEngine* engine(int number) const;   // 1-based; null when none
    int numberOf(const CqzImgEngine* engine) const;
    void renumber();
    int loaded() const { return static_cast<int>(engines.size()); }

    std::uint32_t id = 0;
    std::uint32_t valid = 0;
    std::string version;
    std::string waitClass;
    std::unique_ptr<plat::Window> waitWindow;
    std::vector<std::unique_ptr<CqzImgEngine>> engines;
    std::vector<std::unique_ptr<CqzImgFile>> files;
    std::int32_t enginesTotal = 0;
    std::string helpFile;
    std::string textResult;   // the last text result of qzImgGet
};

// The plug-ins in the folder: (title without prefix, path), as the file system lists them.
std::vector<std::pair<std::string, std::string>> scanPlugins(const std::string& folder);

// What a handle names.
struct Resolved {
    CqzImgServer* server = nullptr;
    CqzImgFile* file = nullptr;
    CqzImgDoc* doc = nullptr;
    CqzImgPage* page = nullptr;
};
Resolved resolveHandle(QZIMG_HANDLE handle);

// Every server alive (for the configure dialog's in-use test).
std::vector<CqzImgServer*> liveServers();

// --- Dialogs and filters
int runConfigureDialog(CqzImgServer* server, std::uint32_t parent);
// Merges the engines' filters into the record's buffer; 1 when complete.
std::intptr_t mergeFilters(CqzImgServer* server, char* buffer, std::uint32_t size);
int runFileTypesDialog(char* buffer, std::uint32_t size, bool extensionsOnly, bool centre, std::uint32_t parent);

// qzImgGet, qzImgSet and qzImgDo after the handle was resolved.
std::intptr_t dispatchGet(const Resolved& r, std::uint32_t code, std::intptr_t index, void* data);
std::intptr_t dispatchSet(const Resolved& r, std::uint32_t code, std::intptr_t value, void* data);
std::intptr_t dispatchDo(const Resolved& r, std::uint32_t code, std::intptr_t value, void* data);

} // namespace qzimg
