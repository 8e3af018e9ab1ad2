// designer/areas/library/export/libutlthread.h — what the export and the
// import share: the list of items with their statuses, the progress and log
// operations of the runs, and the worker that walks the items on a thread
// of its own while its caller keeps dispatching messages.
//
// A run (LibUtlRun) stands for the export or import dialog: it owns the
// items, the cancel and completed flags, the status line and the result,
// and writes a log line for every status change from 2 to 8 when it was
// given a log file. The worker (CVyxLibUtlThread) does one step per start:
// an export, or one import step (read, analyse or import).
#pragma once

#include "designer/areas/library/export/cfgexportfile.h"

#include "core/objects/dmobj.h"
#include "platform/module.h"
#include "platform/types.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct ClientLib;

namespace cfglb {

inline constexpr LONG kCmdExport = 20034;
inline constexpr LONG kCmdImport = 20035;

// Item statuses; the text of each is string kStatusTextBase + status.
enum ItemStatus : LONG {
    kItemRead = 0,
    kItemWaiting = 1,
    kItemIdentical = 2,
    kItemMissing = 3,
    kItemDifferent = 4,
    kItemImported = 6,
    kItemExported = 7,
    kItemFailed = 8,
};
inline constexpr UINT kStatusTextBase = 25140;

// Import stages of an item.
inline constexpr LONG kStageNone = 0;
inline constexpr LONG kStageAnalysed = 2;
inline constexpr LONG kStageImported = 3;

// Messages of the runs (texts in QanRscs).
enum RunMessage : UINT {
    kMsgExportObject = 25160,
    kMsgReadFromFile = 25161,
    kMsgWriteToFile = 25162,
    kMsgReadFromLibrary = 25163,
    kMsgWriteToLibrary = 25164,
    kMsgCheckPrerequisite = 25180,
    kMsgCheckGroup = 25181,
    kMsgCheckUser = 25182,
    kMsgMissingReference = 25190,
    kMsgClassWithoutItemType = 25191,
    kMsgMissingProperty = 25192,
    kMsgClassNameNotItemType = 25193,
    kMsgLibraryRefused = 25194,
    kMsgLibraryFailed = 25195,
    kMsgUnknownItemKind = 25196,
    kMsgFollowLinks = 25200,
    kMsgReadObjectList = 25210,
    kMsgReadLinkList = 25211,
};

struct ListItem {
    LONG kind = 0;
    std::string name;   // a link's link path
    LONG status = kItemRead;
    LONG stage = kStageNone;
    int row = 0;
};

// The kind's display name (string 30700 + kind); empty when it has none.
std::string kindDisplayName(LONG kind);
// The exportable kinds of a library type, in kind order.
std::vector<LONG> exportableKinds(LONG libType);
// The kind whose display name this is (ignoring case), among the
// exportable kinds of the library type; 0 when none.
LONG exportableKindByName(std::string_view displayName, LONG libType);

// The log line of a status change: "%-30.30s: %s, %s".
std::string logLine(std::string_view statusText, std::string_view kindName, std::string_view name);

class LibUtlRun {
public:
    LibUtlRun(ClientLib* lib, LONG command);
    virtual ~LibUtlRun() = default;
    LibUtlRun(const LibUtlRun&) = delete;
    LibUtlRun& operator=(const LibUtlRun&) = delete;

    ClientLib* library() const { return lib_; }
    LONG command() const { return command_; }

    // Items, in row order. Adding an item already listed (kind equal, name
    // equal ignoring case) does nothing; false then.
    bool addItem(LONG kind, std::string name, LONG status);
    std::vector<ListItem>& items() { return items_; }
    const std::vector<ListItem>& items() const { return items_; }
    void clearItems();
    void removeItem(int row);

    // Progress operations of the worker. The message is formatted from its
    // resource string with the arguments, or with id 0 is the status's text.
    void setItemStatus(int row, LONG status, UINT messageId = 0, const std::vector<std::string>& arguments = {});
    void statusLine(UINT messageId, const std::vector<std::string>& arguments = {});
    std::string statusLineText() const;
    // What the dialog shows in a row's status column, and how many rows
    // have one: safe to ask while the worker runs.
    std::string rowStatusText(int row) const;
    int rowCount() const;

    void setLogFile(std::string path) { logFile_ = std::move(path); }
    const std::string& logFile() const { return logFile_; }

    std::atomic<bool>& cancelFlag() { return cancel_; }
    std::atomic<bool>& completedFlag() { return completed_; }
    HRESULT result() const { return result_; }
    void setResult(HRESULT hr) { result_ = hr; }
    // The words of the first item that failed with a reason (its status
    // text whole, where the log's column holds its start only); empty when
    // none did.
    std::string firstFailure() const
    {
        std::lock_guard lock(mutex_);
        return firstFailure_;
    }

    // Creates the worker for one step, runs it and waits for its end in
    // steps of 50 ms, dispatching this thread's messages meanwhile.
    HRESULT runWorker();

    // A hook each status change passes through, on the worker's thread.
    std::function<void(int row)> onRowChanged;
    // Called on the caller's thread at every step of the wait: the dialogs
    // copy row texts and the status line into their controls.
    std::function<void()> onWait;
    bool running() const { return running_.load(); }

private:
    ClientLib* lib_;
    LONG command_;
    std::vector<ListItem> items_;
    std::vector<std::string> rowTexts_;
    mutable std::mutex mutex_;
    std::string statusLine_;
    std::string firstFailure_;
    std::string logFile_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> completed_{false};
    std::atomic<bool> running_{false};
    HRESULT result_ = S_OK;
};

class ExportRun : public LibUtlRun {
public:
    explicit ExportRun(ClientLib* lib) : LibUtlRun(lib, kCmdExport) {}
    std::string outputFile;
    bool includeSubItems = true;
    // Resets every item to waiting and runs the export.
    HRESULT start();
};

class ImportRun : public LibUtlRun {
public:
    explicit ImportRun(ClientLib* lib) : LibUtlRun(lib, kCmdImport) {}
    std::string inputFile;
    bool directImport = true;
    bool allItems = true;
    std::vector<int> selectedRows;   // rows taken without allItems, in row order
    // 0 nothing read, 1 read, 2 analysed.
    int stage = 0;
    // One step as the dialog's Start does it: read, analyse or import.
    HRESULT start();
};

// The worker of one step.
class CVyxLibUtlThread {
public:
    explicit CVyxLibUtlThread(LibUtlRun* run);
    // The step itself, on the calling thread: -1 without a run.
    int run();

private:
    struct Reference {
        LONG kind;
        std::string name;
        bool required;
    };

    // Export.
    void runExport(ExportRun& run);
    HRESULT exportObject(DmObj* object, const DmObj* prefix);
    void exportSubItems(const DmObj* object);
    bool inFileThisRun(LONG kind, const std::string& name);
    void markWritten(LONG kind, const std::string& name);

    // Import.
    void runImportStep(ImportRun& run);
    void readFile(ImportRun& run);
    std::vector<int> rowsToTake(const ImportRun& run) const;
    void analyseItem(int row);
    void importItem(int row, bool direct);
    void importObject(int row);
    void importLink(int row);
    bool prerequisite(LONG kind, const std::string& name, bool fileMaySupply,
                      UINT missingMessage = kMsgMissingReference);
    bool checkPrerequisites(DmObj* object);
    bool checkActionPrerequisites(const DmObj* action);
    bool checkListedProperties(const std::vector<std::string>& names, bool checkAllFirst);
    bool checkLinkElements(DmObj* link);
    bool write(DmObj* object);
    bool recorded(LONG kind, const std::string& name) const;
    void record(LONG kind, const std::string& name);
    int findItem(LONG kind, const std::string& name) const;
    void fail(UINT messageId, const std::vector<std::string>& arguments);

    std::vector<Reference> referencesOf(const DmObj* object) const;
    LONG libType() const;

    LibUtlRun* run_;
    ExportFile file_;
    DWORD runStamp_ = 0;
    bool subItems_ = true;
    int current_ = -1;
    std::set<std::pair<LONG, std::string>> written_;    // this run's objects, names folded
    std::set<std::pair<LONG, std::string>> recorded_;   // known to be in the target library
    std::set<int> underWay_;                            // rows whose import has started
};

} // namespace cfglb
