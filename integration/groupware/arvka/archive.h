// integration/groupware/arvka/archive.h — handing groupware documents to the
// archive store: the library's archive rules, the working slots of one call,
// the options dialog (14540) and the job documents written.
#pragma once

#include "integration/groupware/arvka/rules.h"
#include "integration/groupware/kestoi/kestoi.h"

#include "platform/window.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace arvka {

using kestoi::HWND;

enum class Operation { kArchive = 0, kRetrieve = 1, kDelete = 2, kUpdate = 3 };

// Job flags and option flags of a slot.
inline constexpr DWORD kJobDeleteShift = 2, kJobAskRequestType = 1u << 4, kJobReuse = 1u << 5;

// The working record of one rule within one call.
struct RequestSlot {
    Operation operation = Operation::kArchive;
    std::string sourceServer, sourcePath;
    std::string matchName, matchValue, jobServer, jobDatabase;
    DWORD matchKind = 0;
    int32_t requestType = 0;
    DWORD jobFlags = 0;
    DWORD optionFlags = 0;
    int32_t rasterOption = 0, rasterFormat = 0, rasterFlags = 0;
    std::string targetFolder, targetDocument, targetField;

    void clear();
};
using Slots = std::array<RequestSlot, kRuleCount>;

inline DWORD twoBits(DWORD word, int shift) { return (word >> shift) & 3; }

// Message captions of the module.
inline constexpr UINT kInfoCaption = 14521, kErrorCaption = 14523;
// A text without its leading and trailing blanks and tabs.
inline std::string trimmed(const std::string& t)
{
    const std::size_t first = t.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(" \t") - first + 1);
}

// The rule's option fields into the slot, by the operation; whether the
// options dialog must ask something.
bool takeRuleOptions(RequestSlot& slot, const ArchiveRule& rule);

// The slot for a document: a reused one, else a cleared one filled from the
// first rule that matches (asking the options dialog when needed). None, with
// cancelled set, when no rule matches or the user cancelled.
HRESULT selectRule(Slots& slots, const Rules& rules, IDispatch* document, bool several, HWND window,
                   RequestSlot** chosen, bool* cancelled);

// The job document of one document (number n from 1 in a call over ids, 0
// for the open document). A document already archived (archive) or not
// archived (the others) is skipped with a message and S_OK.
HRESULT writeJob(const RequestSlot& slot, IDispatch* document, int n, HWND window, std::string* jobError);

// ArchiveDoc, RetrieveDocById, DeleteDocById, UpdateDocById.
HRESULT documentCall(HWND window, const VARIANT& ids, Operation operation);

// ---- The options dialog
inline constexpr UINT kOptionsDialog = 14540;
enum OptionsControl : int {
    kDeleteJobCheck = 14541, kRequestTypeLabel = 14542, kRequestTypeList = 14543, kDeleteOriginalCheck = 14544,
    kDeleteAttachmentsCheck = 14545, kStubCheck = 14546, kArchiveAgainCheck = 14547, kIntegrityCheck = 14548,
    kRasterLabel = 14549, kRasterList = 14550, kFormatLabel = 14551, kFormatEdit = 14552, kFlagsLabel = 14553,
    kFlagsEdit = 14554, kPlaceholdersCheck = 14555, kNativeAsNewCheck = 14556, kTargetFieldLabel = 14557,
    kTargetFieldEdit = 14558, kTargetFolderLabel = 14559, kTargetFolderEdit = 14560, kDeleteSourceCheck = 14561,
    kReuseCheck = 14562, kRowMarker1 = 14563, kRowMarker2 = 14564, kOptionsOk = 14565, kOptionsCancel = 14566,
};

class ArchiveOptionsDialog : public plat::Dialog {
public:
    ArchiveOptionsDialog(RequestSlot& slot, bool several);
    // The controls shown, in order from the top.
    const std::vector<int>& shown() const { return shown_; }

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& e) override;

private:
    void enableRows();
    int32_t selectedRequestType() const;
    void ok();

    RequestSlot& slot_;
    bool several_;
    std::vector<int> shown_;
};

// ---- The archive store's setting in a groupware database: the job database
// its jobs go to, kept in a profile document.
inline constexpr const char* kSettingProfile = "QuorlARVKIntergration_Config2b54";
inline constexpr const char* kSettingId = "51414EE6-524B-11D3-A495-00104BF94A28";
struct JobSetting {
    std::string server;     // empty: the local machine
    std::string database;
};
// The database's setting document; none (S_OK) when there is none.
HRESULT findSetting(IDispatch* database, kestoi::Dispatch* setting);
HRESULT readSetting(IDispatch* database, JobSetting* setting);   // both empty without one
HRESULT writeSetting(IDispatch* database, const JobSetting& setting);
HRESULT removeSetting(IDispatch* database);
// ConfigCurDB and DelCurConfig on the client's current database.
HRESULT configureCurrentDatabase(HWND window);
HRESULT removeCurrentConfiguration(HWND window);

inline constexpr UINT kJobDialog = 14510;
enum JobDialogControl : int { kJobServerLabel = 14511, kJobServerEdit = 14512, kJobDatabaseLabel = 14513, kJobDatabaseEdit = 14514 };

class JobDialog : public plat::Dialog {
public:
    explicit JobDialog(JobSetting& setting);

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    JobSetting& setting_;
};

// ---- Many databases at once (ConfigAllDB)
HRESULT configureAllDatabases(HWND window);   // always S_OK

// A list sorted by the column clicked: ascending first, reversed by each
// further click on it; the sort arrow on its header. Rows are added through
// it so that each has a key of its own.
class ListSorter {
public:
    ListSorter() = default;
    ListSorter(const ListSorter&) = delete;
    ListSorter& operator=(const ListSorter&) = delete;
    ~ListSorter();
    void attach(plat::Control* list);
    DWORD addRow(const std::vector<std::string>& texts);
    void columnClicked(int column);
    int sortedColumn() const { return column_; }
    bool ascending() const { return ascending_; }

private:
    plat::Control* list_ = nullptr;
    plat::BitmapHandle upBitmap_{}, downBitmap_{};
    int column_ = -1;
    bool ascending_ = true;
    DWORD nextKey_ = 1;
};

inline constexpr UINT kSelectDbDialog = 14520, kConfigAllDialog = 14530;
enum DatabaseListControl : int {
    kDbServerLabel = 14521, kDbServerEdit = 14522, kDbListButton = 14523, kDbList = 14524,
    kRowList = 14531, kSelectAllButton = 14532, kClearSelectionButton = 14533, kSetJobButton = 14534,
    kRemoveSettingButton = 14535, kAddDatabasesButton = 14536, kRemoveRowsButton = 14537,
};

// What the selection dialog gives: the server as typed and the chosen
// databases' file paths, each followed by the character 0x04.
struct DatabaseSelection {
    std::string server;
    std::string paths;
};

class DatabaseSelectionDialog : public plat::Dialog {
public:
    explicit DatabaseSelectionDialog(DatabaseSelection& result);
    const ListSorter& sorter() const { return sorter_; }

protected:
    bool onInitDialog() override;
    void onSize(int width, int height) override;
    void onEvent(const plat::ControlEvent& e) override;
    void onCommand(UINT id) override;
    void onOK() override;

private:
    void layOut(int width, int height);
    void listDatabases();

    DatabaseSelection& result_;
    ListSorter sorter_;
    std::string listedServer_;
};

class ConfigureAllDialog : public plat::Dialog {
public:
    ConfigureAllDialog();
    const ListSorter& sorter() const { return sorter_; }

protected:
    bool onInitDialog() override;
    void onSize(int width, int height) override;
    void onEvent(const plat::ControlEvent& e) override;
    void onCommand(UINT id) override;

private:
    enum class Pass { kRead, kWrite, kRemove };
    void layOut(int width, int height);
    void enableRowButtons();
    void addDatabases();
    void settingPass(Pass pass, const JobSetting& given);

    ListSorter sorter_;
};

}  // namespace arvka
