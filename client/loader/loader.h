// client/loader/loader.h — the item loader's engine: the item list with its
// columns and items, the item list file, the load run with its workers, the
// steps each item passes through, and the unattended run of a background
// service. The loader's window (loaderdlg.h) shows and drives it.
#pragma once

#include "client/loader/loaddef.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "platform/module.h"
#include "platform/window.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace loader {

namespace ids {
inline constexpr UINT kColumnFile = 14810, kColumnStatus = 14811, kColumnDocId = 14812;
inline constexpr UINT kColumnSecurity = 14813, kColumnFolders = 14814, kColumnTemplate = 14815;
inline constexpr UINT kColumnSubmit = 14816, kColumnPrint = 14817, kColumnRendition = 14818;
inline constexpr UINT kColumnNumbering = 14819;
inline constexpr UINT kCountPane = 14830;
inline constexpr UINT kPhaseAdd = 14835, kPhaseReferences = 14836, kPhaseLinks = 14837, kPhaseRequests = 14838;
inline constexpr UINT kExporting = 14839, kImporting = 14840, kStopping = 14841, kStopped = 14842, kDone = 14843;
inline constexpr UINT kFileMissing = 41366, kLineWithoutFile = 41367, kLineUnreadable = 41368;
inline constexpr UINT kSummary = 14906;
} // namespace ids

// Message codes of the steps (texts in the message library).
namespace codes {
inline constexpr HRESULT kFileInUse = static_cast<HRESULT>(0x80044A06);
inline constexpr HRESULT kNoValue = static_cast<HRESULT>(0x80044802);
inline constexpr HRESULT kNoTemplate = static_cast<HRESULT>(0x80044815);
inline constexpr HRESULT kMatchRefused = static_cast<HRESULT>(0x8004480C);
inline constexpr HRESULT kTemplateNoFolder = static_cast<HRESULT>(0x80044816);
inline constexpr HRESULT kTemplateUnread = static_cast<HRESULT>(0x80044817);
inline constexpr HRESULT kRefMissing = static_cast<HRESULT>(0x80044A07);
inline constexpr HRESULT kRefMissingWarning = static_cast<HRESULT>(0x80044A08);
inline constexpr HRESULT kRefNotInList = static_cast<HRESULT>(0x80044A09);
inline constexpr HRESULT kRefNoMatch = static_cast<HRESULT>(0x80044A0A);
inline constexpr HRESULT kRefManyMatches = static_cast<HRESULT>(0x80044A0B);
inline constexpr HRESULT kRefNowhere = static_cast<HRESULT>(0x80044A0C);
inline constexpr HRESULT kRefNotLocalMany = static_cast<HRESULT>(0x80044A0D);
inline constexpr HRESULT kRefNoDocId = static_cast<HRESULT>(0x80044A0E);
inline constexpr UINT kExtracted = 0x5305, kAdded = 0x5306, kLinked = 0x5307, kRequestsSent = 0x5308,
                      kAddedWithRequests = 0x5309;
} // namespace codes

enum class Phase : LONG { Idle = 0, Reset, References, Add, Links, Requests, Export, Import, ImportAndRun };

// ---- The item list file ------------------------------------------------------------------

// One field of a line from the cursor: up to a comma outside quotes or the
// end. A double quote at the field's start, or followed by anything but a
// double quote, opens a quoted part, in which "" is one quote and a comma is an ordinary character.
// The cursor is left after the ending comma, or at npos at the end of the
// line. E_FAIL (field empty, cursor at npos) for a quote left open.
HRESULT parseCsvField(const std::string& line, std::size_t* cursor, std::string* field);
// All fields of a line, each trimmed; E_FAIL for a quote left open.
HRESULT parseCsvLine(const std::string& line, std::vector<std::string>* fields);
// White space becomes blanks, quotes are doubled, and a value with a comma
// or a quote is enclosed in quotes; at most 2054 characters
// inside the quotes.
std::string quoteCsvValue(const std::string& value);

// ---- Items and the table -------------------------------------------------------------------

class Loader;
class Worker;

// A reference found in an item's file.
struct Reference {
    std::string path;
    std::string fileName;
    DocId docId{};
};

struct LoaderItem {
    DocId docId{};              // empty until added
    std::string path;           // the local file; empty for an item without a file
    bool noFile = false;
    Worker* worker = nullptr;
    // References of the file, once extracted.
    bool hasReferences = false;
    LONG referenceFormat = 0;   // the file type of the item's file
    std::vector<Reference> references;
    // Settings assembled for a step.
    OwnedProfile profile;
    std::vector<CfgSecurityAction> security;
    std::vector<CfgFolderAction> folders;
    std::string templateName, numberingCfg, numberingProperty, rendition, print;
    bool hasNumbering = false;
    LONG submit = 0;
    LONG rename = 0;
    bool assembled = false;
    // Progress.
    int rowIndex = -1;
    bool failed = false, referencesDone = false, linksDone = false, added = false, succeeded = false;
    bool refusedMatch = false;   // failed because the library holds its match and the load refuses matches
    // Joined the list as a reference of a listed file: the person never
    // named it, so deleting loaded files leaves it where it is.
    bool joinedAsReference = false;
    LONG requestsPending = 1;
    DWORD elapsedMs = 0;

    void freeSettings();
    bool hasRequests() const { return submit || !rendition.empty() || !print.empty(); }
};

struct Column {
    std::string title;
    UINT titleId = 0;           // the language string of a fixed column, 0 for a property column
    std::string property;       // the attribute of a property column
};

// The rows of the item list with their cells and items. Rows stay where
// they are while workers run (only the window's thread removes rows, and
// never during a phase); every cell access takes the table's own lock.
class ItemTable {
public:
    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return columns_; }
    void clear();
    int columnOf(const std::string& title) const;   // -1 when no column has the title
    int rowCount() const;
    // Appends a row with empty cells; its index.
    int appendRow(std::unique_ptr<LoaderItem> item);
    void deleteRows(std::vector<int> rows);
    LoaderItem* item(int row) const;
    std::string cell(int row, int column) const;
    bool setCell(int row, int column, const std::string& text);
    // The row whose cell equals the text ignoring case; -1 when none.
    int findRow(int column, const std::string& text) const;
    // The display order (column indexes) and its titles.
    std::vector<int> order() const;
    void setOrder(std::vector<int> order);
    // Called (from any thread) whenever a cell changed.
    std::function<void(int row)> changed;

private:
    struct Row {
        std::vector<std::string> cells;
        std::unique_ptr<LoaderItem> item;
    };
    // The rows of one column by their cell's text folded to upper case, made
    // on the first look-up in that column and kept up to date from then on:
    // an import looks up every line's file before it adds its row, and a
    // scan of every row each time made a large list's import quadratic,
    // all of it under the list lock the workers share.
    void indexRow(int row, int sign) const;
    mutable std::mutex mutex_;
    std::vector<Column> columns_;
    std::vector<int> order_;
    std::vector<std::unique_ptr<Row>> rows_;
    mutable int indexedColumn_ = -1;
    mutable std::unordered_map<std::string, std::set<int>> index_;
};

// ---- Workers -------------------------------------------------------------------------------

// A worker of a phase: its own copy of the session, its own driver.
class Worker {
public:
    Worker(Loader& loader, int slot);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    void start();
    void join();
    ClientLib* session() { return &session_; }
    Loader& loader() { return loader_; }
    int slot() const { return slot_; }

private:
    int run();
    Loader& loader_;
    int slot_;
    ClientLib session_{};
    bool hasSession_ = false;
    std::thread thread_;
};

// ---- The loader ----------------------------------------------------------------------------

// Where the loader's texts go besides its own panes.
struct StatusSink {
    std::function<void(int pane, const std::string& text)> pane;   // status bar panes 0, 2, 3
};

class Loader {
public:
    Loader();
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // ---- Session ----
    ClientLib* session() { return session_.get(); }
    bool loggedIn() const;
    LONG libType() const;
    std::string libraryName() const;
    bool borrowedSession = false;
    // The steps after every login: rows and columns removed; with a
    // session, the definition reset, the properties read and the columns
    // built.
    void afterLogin();
    void logout();
    // The loader takes over a session (it is copied).
    void useSession(const ClientLib& lib);

    // ---- The definition ----
    LoadDefinition definition;
    std::string definitionPath;
    const std::vector<PropertyInfo>& properties() const { return properties_; }
    const PropertyInfo* propertyByName(const std::string& name) const;
    const PropertyInfo* propertyByDisplayName(const std::string& name) const;
    void resetLoadDefinition();
    DefinitionContext definitionContext() const;
    HRESULT saveDefinition(const std::string& path);
    // A definition kept as a library document, through the running desktop's
    // integration library: a copy to read (0 with the path, or 0 with no path
    // when the desktop or the library is not there or the user cancelled;
    // E_FAIL when the desktop returned no document), and the check-in of a
    // saved file (the desktop's answer, or 0).
    HRESULT openDefinitionFromLibrary(std::string* path, plat::WindowHandle owner);
    int checkInDefinition(const std::string& path, plat::WindowHandle owner);
    HRESULT openDefinition(const std::string& path, DefinitionHeader* header = nullptr);

    // ---- The item list ----
    ItemTable table;
    void buildColumns();
    // The row of the path (found or made); -1 without a file column. made
    // tells whether a row was made.
    int addItemRow(const std::string& path, bool* made = nullptr);
    int findItemRow(const std::string& path, LoaderItem** item = nullptr) const;
    std::string cellByTitle(int row, const std::string& title, std::size_t limit = 2055) const;
    bool setCellByTitle(int row, const std::string& title, const std::string& text);
    void setCellForRows(const std::vector<int>& rows, const std::string& title, const std::string& text);
    std::string columnOrder() const;
    void setColumnOrder(const std::string& list);
    std::string titleOf(UINT id) const;
    // Assembles the item's settings from its row's cells and the definition.
    bool assembleItemSettings(LoaderItem* item, int row);
    void assembleItemRequests(LoaderItem* item, int row);
    static std::string numberingToText(const std::string& cfg, const std::string& attribute, LONG rename);
    std::string securityListText(const std::vector<CfgSecurityAction>& entries) const;
    std::string folderListText(const std::vector<CfgFolderAction>& entries) const;

    // ---- Runs ----
    int runLoad();
    void runPhase(Phase phase);
    void stopLoad();
    // Imports the file (Import, or ImportAndRun which continues into the run).
    HRESULT importItemList(const std::string& path, Phase phase);
    HRESULT exportItemList(const std::string& path);
    // The unattended run: session file, item list file, load definition
    // file. 0 when the load ran; E_INVALIDARG for missing arguments or files,
    // E_FAIL when the login failed.
    HRESULT serviceRun(const std::vector<std::string>& arguments);
    // What the last unattended run did with the list: the rows it added, the
    // rows and lines that failed (a line that cannot be read or names no
    // file counts as failed) and the rows it left as they were (those whose
    // match the library holds, refused by the uniqueness checks, among them).
    struct Summary {
        int added = 0, failed = 0, skipped = 0;
    };
    Summary runSummary;
    // The run's closing line, as the log and the status window get it.
    std::string summaryLine(const Summary& s) const;
    Phase phase() const { return phase_.load(); }
    bool stopRequested() const { return stopRequested_.load(); }
    int processed() const { return processed_.load(); }
    // How many workers the last phase, import or export started.
    int workersStarted() const { return workersStarted_; }
    DWORD totalMs() const { return totalMs_.load(); }
    std::string paneText(int pane) const;
    StatusSink sink;
    // Called while the window's thread waits for workers (keeps a window alive).
    std::function<void()> pump;
    // Asked when an import is started without a mode: Import, ImportAndRun, or Idle to cancel.
    std::function<Phase()> askImportMode;
    // The service's status window, when the loader runs for a service.
    std::string statusWindow;

    // ---- For the workers ----
    LoaderItem* nextItem();
    void processItem(Worker& worker, LoaderItem* item, Phase phase);
    void reportItem(LoaderItem* item, const std::string* text);
    void appendLogLine(LoaderItem* item);
    void appendLogLine(const std::string& path, const std::string& status);
    void appendLogLineFor(const std::string& path, const std::string& id, const std::string& status);
    void writeListLine(const std::string& line);
    std::mutex listLock;
    std::mutex logLock;

    // ---- The steps (per item, on a worker) ----
    HRESULT validateItem(LoaderItem* item, ClientLib* session);
    HRESULT addItem(LoaderItem* item, ClientLib* session, std::string* status);
    HRESULT extractReferences(LoaderItem* item, ClientLib* session, std::string* status);
    HRESULT linkReferences(LoaderItem* item, ClientLib* session, std::string* status);
    HRESULT submitRequests(LoaderItem* item, ClientLib* session, std::string* status);
    HRESULT searchSameFileName(const std::string& path, ClientLib* session, std::vector<DocId>* found);
    // An item's attribute value, and a value set on it (false when the
    // profile has no attribute of the name), through the places resolved
    // for the phase where they are known.
    std::string itemValue(const LoaderItem* item, const std::string& name) const;
    bool setItemValue(LoaderItem* item, const std::string& name, const std::string& value);
    std::string exportItemLine(LoaderItem* item);
    std::string errorText(const void* errorBlock) const;
    std::string messageText(HRESULT code, const char* arg1 = nullptr, const char* arg2 = nullptr) const;

private:
    void setPane(int pane, const std::string& text);
    void updateCounts();
    void startWorkers(int count);
    void waitForWorkers();
    void readProperties();
    std::string templateOf(int row) const;
    bool readNextListLine(int* row);
    LoaderItem* nextItemHeld();   // nextItem's choice, the list lock held
    std::unique_ptr<ClientLib, void (*)(ClientLib*)> session_;
    std::vector<PropertyInfo> properties_;
    // The names a phase asks of its items' profiles, resolved in the
    // definition's profile while its workers run.
    ProfilePlaces places_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<Phase> phase_{Phase::Idle};
    std::atomic<bool> stopRequested_{false};
    std::atomic<int> processed_{0};
    std::atomic<DWORD> totalMs_{0};
    int cursor_ = 0;
    // The item list file being read or written.
    std::FILE* listFile_ = nullptr;
    std::string listPath_;
    long listLine_ = 0;
    int badLines_ = 0;   // lines of the list that made no row
    std::vector<std::string> names_;
    mutable std::mutex paneLock_;
    std::string panes_[4];
    // Workers that have ended; the window's thread waits on it.
    std::mutex doneLock_;
    std::condition_variable doneSignal_;
    int running_ = 0;
    // Set once the phase's next item was asked for and there was none: a
    // worker started after that would find nothing to do.
    std::atomic<bool> handedOut_{false};
    // The cells of a new row made from the definition alone, kept while an
    // import reads its list (under the list lock, as rows are added).
    std::optional<std::vector<std::pair<int, std::string>>> importDefaults_;
    int workersStarted_ = 0;
    friend class Worker;
};

} // namespace loader
