// services/console/svmgr.h — the service manager console QanSvMgr: the
// services it knows, the rules of its windows that hold no window (state
// texts, command enabling, blackout lists, status pipes and their lines),
// and the windows themselves: the service list, the library list and
// library settings dialogs, the status viewers.
//
// The console shares no memory with the services: it controls them through
// the service control of their machine (services/console/servicecontrol.cpp),
// writes their libraries into the registry of that machine and reads each
// session's status pipe.
#pragma once

#include "core/objects/session/session.h"
#include "platform/msgformat.h"
#include "platform/service.h"
#include "platform/types.h"
#include "platform/window.h"

#include <atomic>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace svmgr {

// ---- Resource ids ---------------------------------------------------------------------

inline constexpr UINT kTitleString = 16000;
inline constexpr UINT kProfileKeyString = 18311;
inline constexpr UINT kOtherServerString = 18320;

// Commands of the service list.
inline constexpr UINT kCmdAddMachine = 16186;
inline constexpr UINT kCmdLibraries = 16187;
inline constexpr UINT kCmdStatusChosen = 16188;
inline constexpr UINT kCmdStatusAll = 16189;
inline constexpr UINT kCmdStart = 16190;
inline constexpr UINT kCmdStop = 16191;
inline constexpr UINT kCmdPause = 16192;
inline constexpr UINT kCmdRefresh = 16199;

// Windows and dialogs.
inline constexpr UINT kMainWindow = 18310;
inline constexpr UINT kLibraryListDialog = 16102;
inline constexpr UINT kStatusViewerDialog = 16103;
inline constexpr UINT kStatusSelectionDialog = 16105;
inline constexpr UINT kLibrarySettingsDialog = 16106;
inline constexpr UINT kAddMachineDialog = 16107;

// Controls of the main window: the service list and the status bar's message pane.
inline constexpr int kServiceList = 59648;
inline constexpr int kStatusBarPane = 59393;
inline constexpr int kAddMachineEdit = 16182;
inline constexpr int kMachineNameLimit = 128;

// ---- The services the console knows ---------------------------------------------------

inline constexpr const char* kKnownServices[] = {
    "ORVDMAlarmManager",     "ORVDMCacheManager",   "ORVDMLifeCycleManager", "ORVDMNotificationManager",
    "ORVDMPrintPlotManager", "ORVDMProcessManager", "ORVDMRenditionManager",
};
inline constexpr const char* kCacheManagerService = "ORVDMCacheManager";

// The state text's string id of a current state (16020 to 16027).
UINT stateTextId(DWORD currentState) noexcept;
// Whether the status is a running service's whose login a library refuses
// (its exit code ERROR_SERVICE_SPECIFIC_ERROR while it runs, the refusal's
// code in its service-specific exit code).
bool loginRefused(const plat::ServiceStatus& status) noexcept;
// The state text of a status: the state's, or 16028 for a running service
// whose login is refused.
inline constexpr UINT kStateTextLoginRefused = 16028;
UINT stateTextId(const plat::ServiceStatus& status) noexcept;
// The row's picture of a status (bitmap 16101): a running service's, one
// whose login is refused, or one that does not run.
inline constexpr int kImageNotRunning = 0, kImageRunning = 1, kImageLoginRefused = 2;
int stateImage(const plat::ServiceStatus& status) noexcept;
// The text of a string of the console's resources; the id's digits when it has none.
std::string resourceText(UINT id);
// The string formatted with the inserts (as it stands when they do not fit).
std::string formattedResource(UINT id, std::initializer_list<plat::MessageInsert> inserts);

// The text in upper case (ASCII letters).
std::string upperCase(std::string_view text);

// A record's fixed text field: set (cut to fit, the rest zero) and read.
template <std::size_t N>
void setTextField(char (&field)[N], std::string_view text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}
template <std::size_t N>
std::string textOfField(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Keys the console's windows take.
inline constexpr int kKeyReturn = 0x0D;
inline constexpr int kKeyInsert = 0x2D;
inline constexpr int kKeyDelete = 0x2E;
// The console's resource module (QanRscs in the user's language).
plat::ModuleHandle resources() noexcept;
// A registry failure with its system text.
void showRegistryError(plat::HWND owner, DWORD error);
// Posted by a viewer to the console when its user closed it (lParam: its handle's id).
inline constexpr UINT kViewerClosedMessage = plat::WM_USER + 2;

// Which row commands a row's last known status allows.
struct CommandStates {
    bool start = false;   // stopped or paused
    bool stop = false;    // running or paused
    bool pause = false;   // running or paused, and pause and continue are accepted
};
CommandStates commandStates(const plat::ServiceStatus& status) noexcept;

// ---- Service control of a machine ------------------------------------------------------

// This computer's name as the console compares it (upper case).
std::string localMachineName();
bool isLocalMachine(std::string_view machine);

// What a query of a service gives: its status and display name.
struct ServiceQuery {
    plat::ServiceStatus status;
    std::string displayName;
};
// Opens the service on the machine, reads its status (asking a running
// service to report its state again) and its display name. 0, or the error:
// ERROR_INVALID_NAME for an empty name, RPC_S_SERVER_UNAVAILABLE for another
// machine (the suite controls services of this machine only),
// ERROR_SERVICE_DOES_NOT_EXIST for one not installed.
DWORD queryService(const std::string& machine, const std::string& service, ServiceQuery* out);
// Starts a stopped service (without arguments) or lets a paused one continue.
DWORD startOrContinueService(const std::string& machine, const std::string& service, DWORD lastState);
// Sends a control (stop, pause, continue).
DWORD controlService(const std::string& machine, const std::string& service, DWORD control);
// The state now, without the interrogate control; false when it cannot be read.
bool readServiceState(const std::string& machine, const std::string& service, DWORD* state);

// ---- Library lists in the registry -----------------------------------------------------

// "SOFTWARE\ORV\Tq5 Corvane\<service>\Libraries" and the earlier key read in its place.
std::string librariesKey(const std::string& service);
std::string earlierLibrariesKey(const std::string& service);   // empty for a service without one

// A service's libraries as the console edits them. Records flagged removed
// stay in the list and are not written.
class ServiceHolder {
public:
    ServiceHolder(std::string machine, std::string service, std::string displayName);
    ~ServiceHolder();
    ServiceHolder(const ServiceHolder&) = delete;
    ServiceHolder& operator=(const ServiceHolder&) = delete;

    const std::string& machine() const noexcept { return machine_; }
    const std::string& service() const noexcept { return service_; }
    const std::string& displayName() const noexcept { return displayName_; }

    // Reads the list from the machine's registry (the earlier key when the
    // key is missing). 0 when read or when neither key exists (the list is
    // then empty); otherwise the registry's error, the list left empty.
    DWORD load();
    // Writes every record not flagged removed in place of the service's
    // library keys. 0, or the registry's error (nothing written).
    DWORD save();

    int count() const noexcept;
    ServiceLib& at(int index) noexcept;
    const ServiceLib& at(int index) const noexcept;
    // Takes the record over (its lists and session); its index.
    int append(ServiceLib& record);
    // Puts the record in place of the one at index (freed), taking it over.
    void replace(int index, ServiceLib& record);
    // The index of the record not flagged removed with that name (ignoring case); -1.
    int find(std::string_view libraryName) const noexcept;
    void clear();

private:
    std::string machine_;
    std::string service_;
    std::string displayName_;
    utlVyxList list_{};
};

inline bool isRemoved(const ServiceLib& lib) noexcept { return (lib.lib.dwFlags & kClientLibMarkedForDeletion) != 0; }
inline bool isDisabled(const ServiceLib& lib) noexcept { return (lib.lib.dwFlags & kClientLibDisabled) != 0; }
std::string libraryName(const ServiceLib& lib);

// The new record of Add: without a model, a Holdfast library with verbose
// logging, one session, a check every 30 seconds and a 100 KB log; with one,
// the model's type, check interval, sessions, blackouts and process list
// and nothing of its library part.
void makeNewLibrary(ServiceLib* out, const ServiceLib* model);

// ---- Login values of a record by library type ------------------------------------------

// The library machine and system of the record's type (type 3 has no machine).
std::string recordLibraryMachine(const ServiceLib& lib);
std::string recordLibrarySystem(const ServiceLib& lib);
std::string recordUser(const ServiceLib& lib);
// The clear password (at most 64 characters); empty when there is none.
std::string recordPassword(const ServiceLib& lib);
// Clears every login field of the record's type, then sets the machine,
// system (for type 2 also "<system>^<machine>"), user, and the password
// encrypted. False when the password cannot be encrypted into its field.
bool setRecordLogin(ServiceLib& lib, const std::string& machine, const std::string& system, const std::string& user,
                    const std::string& password);

// ---- Blackouts -------------------------------------------------------------------------

inline constexpr DWORD kBlackoutDaily = 0;
inline constexpr DWORD kBlackoutWeekly = 1;
inline constexpr DWORD kBlackoutMonthly = 2;
inline constexpr int kMaxDurationMinutes = 16666;

// 0 when the entry is valid, else the message id: 16071 a weekly day not
// 1 to 7, 16072 a monthly day not 1 to 31, 16073 a duration not positive.
UINT validateBlackout(const ServiceBlackout& entry) noexcept;
// Adds the entry to a list kept sorted by period, day and start: an entry
// equal in these three only takes the new duration. The index it has.
int mergeBlackout(std::vector<ServiceBlackout>& list, const ServiceBlackout& entry);
// The period column's text: daily 16068, weekly 16074 with the day and its
// abbreviated day name, monthly 16080 with the day.
std::string blackoutPeriodText(const ServiceBlackout& entry);
std::string blackoutStartText(DWORD seconds);

// ---- Status pipes and lines ------------------------------------------------------------

inline constexpr int kMaxStatusLines = 500;
inline constexpr std::size_t kStatusReadSize = 256;

// "\\<machine>\pipe\<service>_<library>_<index>", or "\\.\pipe\…" when the
// machine is this computer (ignoring case).
std::string statusPipeName(const std::string& machine, const std::string& service, const std::string& library,
                           DWORD sessionIndex);
// The lines one message on a status pipe shows: read 256 bytes at a time,
// each read's text up to its first zero byte. A read holding only the end
// of a text (its zero) shows nothing.
std::vector<std::string> statusTextsOfMessage(std::string_view message);
// A viewer's title: string 16034 with machine, display name, library and session + 1.
std::string viewerTitle(const std::string& machine, const std::string& displayName, const std::string& library,
                        DWORD sessionIndex);

// A saved window rectangle as "%ld,%ld,%ld,%ld" (left, top, right, bottom).
std::string rectText(const plat::Rect& r);
bool parseRectText(std::string_view text, plat::Rect* out);
// The console's per-user settings: "Software\<18311>\QanSvMgr" below HKEY_CURRENT_USER.
std::string profileKey();
std::string viewerPlacementKey();   // <profile>\Settings\Dialogs

// Where a resized viewer puts its controls (client pixels).
struct ViewerPlacement {
    plat::ControlRect list, clear, ok, statusBar;
};
ViewerPlacement placeViewerControls(int width, int height) noexcept;
inline constexpr int kViewerMinimumSize = 200;

// ---- Windows ---------------------------------------------------------------------------

class StatusViewer;

// A row of the service list.
struct ServiceRow {
    std::string machine;
    std::string service;
    std::string displayName;
    std::string stateText;
    mutable std::mutex statusLock;   // state waiters and the window share the status
    plat::ServiceStatus status;

    plat::ServiceStatus lastStatus() const
    {
        std::lock_guard<std::mutex> hold(statusLock);
        return status;
    }
};

// The main window: the service list with its tool bar and status bar.
class ServiceManagerWindow : public plat::Window {
public:
    ServiceManagerWindow();
    ~ServiceManagerWindow() override;

    // Lists the machine's installed services (names in any case). The rows added.
    int addMachine(const std::string& machine);
    void refreshRows();
    int rowCount() const noexcept { return static_cast<int>(rows_.size()); }
    const ServiceRow& row(int index) const { return *rows_.at(static_cast<std::size_t>(index)); }
    // The list's row of a service; -1 when it is not listed.
    int findRow(const std::string& machine, const std::string& service) const;
    // The enabled state of the row commands (the tool bar follows it).
    void updateCommands();

    // Opens the viewers of every enabled library of the row's service; the
    // viewers opened.
    int openAllViewers(int rowIndex);
    // Opens the viewers of the libraries, each session of each.
    int openViewers(const ServiceHolder& holder, const std::vector<int>& libraries, bool placeFromSaved);
    const std::vector<std::unique_ptr<StatusViewer>>& viewers() const noexcept { return viewers_; }
    StatusViewer* findViewer(const std::string& title) const;
    // Closes one viewer (its reader stopped first).
    void closeViewer(StatusViewer* viewer);
    // State waits under way.
    int pendingWaits() const noexcept { return waitsRunning_.load(); }
    // Each column of the service list as wide as the wider of its heading
    // and its widest text (after a machine's rows are added).
    void sizeColumns();

    static constexpr const char* kWindowClass = "QANSVMGRWindow";

protected:
    void onCreate() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onDestroy() override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int selectedRow() const;
    void showRow(int index);
    void startSelected();
    void stopOrPauseSelected(bool stop);
    void startStateWait(const ServiceRow& row, DWORD target);
    void queryRow(ServiceRow& row);
    void placeViewer(StatusViewer& viewer, bool fromSaved, int* cascade);

    std::vector<std::unique_ptr<ServiceRow>> rows_;
    std::vector<std::unique_ptr<StatusViewer>> viewers_;
    std::vector<std::thread> waits_;
    std::atomic<int> waitsRunning_{0};
    std::atomic<bool> ending_{false};
};

// The status viewer of one session's status pipe.
class StatusViewer : public plat::Dialog {
public:
    StatusViewer(std::string machine, std::string service, std::string displayName, std::string library,
                 DWORD sessionIndex);
    ~StatusViewer() override;

    const std::string& pipeName() const noexcept { return pipeName_; }
    // Adds a line (the local time of its arrival and the text), the oldest
    // going at 500.
    void addLine(const std::string& text);
    // Sets the stop event and waits for the reader, pumping the window's messages.
    void stopReader();

    static constexpr int kList = 16110;
    static constexpr int kClear = 16185;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onSize(int width, int height) override;
    void onDestroy() override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void readerLoop();

    std::string machine_, service_, displayName_, library_;
    DWORD session_;
    std::string pipeName_;
    std::thread reader_;
    struct StopEvent;
    std::shared_ptr<StopEvent> stop_;
};

// The library list dialog (16102) of a service on a machine.
class LibraryListDialog : public plat::Dialog {
public:
    explicit LibraryListDialog(ServiceHolder& holder);
    ServiceHolder& holder() noexcept { return holder_; }

    static constexpr int kList = 16112;
    static constexpr int kAdd = 16113;
    static constexpr int kRemove = 16114;
    static constexpr int kEdit = 16115;
    static constexpr int kSave = 12321;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void fillRows();
    void applyChecks();
    bool saveList();
    void addLibrary();
    void editLibrary();
    void removeLibrary();
    std::vector<int> rowRecords_;   // the record index of each row
    ServiceHolder& holder_;
};

// The library settings dialog (16106) of one record.
class LibrarySettingsDialog : public plat::Dialog {
public:
    LibrarySettingsDialog(std::string service, ServiceLib& record, bool existing);
    ~LibrarySettingsDialog() override;
    // The blackout list as the dialog holds it (display order).
    const std::vector<ServiceBlackout>& blackouts() const noexcept { return blackouts_; }
    bool hasAdvanced() const noexcept { return advanced_ != nullptr; }

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;
    void onDestroy() override;

private:
    bool validate();
    bool copyInto(ServiceLib& record);
    void adjustForType(LONG type);
    void showTab(int tab);
    void choosePeriod(DWORD period);
    void addBlackout();
    void deleteBlackouts();
    void loadBlackout(int index);
    void fillBlackouts(int select);
    void runAdvanced();
    bool failField(int id, UINT messageId, long low = 0, long high = 0);

    std::string service_;
    ServiceLib& record_;
    bool existing_;
    std::vector<ServiceBlackout> blackouts_;
    plat::ModuleHandle editor_{};
    void* advanced_ = nullptr;
};

// Control ids of the library settings dialog the tests drive.
namespace settings {
inline constexpr int kTab = 16119;
inline constexpr int kEnabled = 16120;
inline constexpr int kName = 16123;
inline constexpr int kType = 16125;
inline constexpr int kLibraryMachineLabel = 16126;
inline constexpr int kLibraryMachine = 16127;
inline constexpr int kCacheMachineLabel = 16128;
inline constexpr int kCacheMachine = 16129;
inline constexpr int kSystemLabel = 16130;
inline constexpr int kSystem = 16131;
inline constexpr int kUser = 16133;
inline constexpr int kPassword = 16135;
inline constexpr int kSoapUrl = 16138;
inline constexpr int kSessionsLabel = 16140;
inline constexpr int kSessions = 16141;
inline constexpr int kSessionsSpin = 16142;
inline constexpr int kCheckEvery = 16144;
inline constexpr int kCheckEverySpin = 16145;
inline constexpr int kServerMachine = 16148;
inline constexpr int kLogging = 16151;
inline constexpr int kVerbose = 16152;
inline constexpr int kLogSize = 16153;
inline constexpr int kLogSizeSpin = 16155;
inline constexpr int kBlackoutList = 16161;
inline constexpr int kPeriod = 16163;
inline constexpr int kDay = 16165;
inline constexpr int kDaySpin = 16166;
inline constexpr int kStart = 16168;
inline constexpr int kDuration = 16170;
inline constexpr int kDurationSpin = 16171;
inline constexpr int kAddBlackout = 16173;
inline constexpr int kDeleteBlackout = 16174;
inline constexpr int kAdvanced = 16117;
} // namespace settings

// The status selection dialog (16105): the enabled libraries of a service.
class StatusSelectionDialog : public plat::Dialog {
public:
    StatusSelectionDialog(ServiceManagerWindow& console, ServiceHolder& holder);
    static constexpr int kList = 16111;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    ServiceManagerWindow& console_;
    ServiceHolder& holder_;
    std::vector<int> records_;
};

// The About dialog (16101): the program's version and title.
class AboutDialog : public plat::Dialog {
public:
    AboutDialog();
    static constexpr UINT kCommand = 57664;   // the About command of the pop-up menu

protected:
    bool onInitDialog() override;
};
// The font of a font description string: face and point size separated by a
// line break, bold; "MS Sans Serif\n8" when the text is empty.
plat::ControlFont aboutTitleFont(const std::string& description);

// The add-machine dialog (16107).
class AddMachineDialog : public plat::Dialog {
public:
    AddMachineDialog();
    std::string machine;

protected:
    void onOK() override;
};

// The program: one console per desktop; 0 when it ran, 1 when another runs.
int runConsole();

} // namespace svmgr
