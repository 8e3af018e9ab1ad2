// client/messages/msgvw.h — the message view control of the desktop's
// message pane: a COM class (coclass MsgVw) whose window is dialog 15300 with
// the received-message list, linked to the messenger component for its
// session, with its settings file, options dialog and document drops.
//
// Threads: the control, its window and every call it makes to the messenger
// belong to the thread that made the window. The messenger calls the event
// sink on that thread too, when the control's timer pumps its session; the
// sink still only checks the event, copies what it carries, sets atomic flags
// and posts to the control's window, which is safe from any thread.
#pragma once

#include "client/messages/contacts.h"
#include "client/messages/docref.h"
#include "interfaces/vyxmsgvw.h"
#include "messaging/messenger/vyxprly.h"
#include "platform/connpoint.h"
#include "platform/dataobject.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/module.h"
#include "platform/window.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ClientLib;
struct DocId;

namespace msgvw {

// ---- Resource ids ----------------------------------------------------------------

inline constexpr UINT kViewTemplate = 15300;
inline constexpr UINT kViewMenu = 15300;
inline constexpr int kMessageList = 15306;
inline constexpr int kDeleteSelectedButton = 15310;
inline constexpr int kClearButton = 15320;
inline constexpr UINT kBoxCaption = 15304;
inline constexpr UINT kQuestionCaption = 15333;

// Context-menu commands, and the modes of the message window.
inline constexpr UINT kCmdOptions = 15360;
inline constexpr UINT kCmdForward = 15364;
inline constexpr UINT kCmdNew = 15365;
inline constexpr UINT kCmdDelete = 15366;
inline constexpr UINT kCmdView = 15367;
inline constexpr UINT kCmdDeleteAll = 15368;
inline constexpr UINT kCmdReply = 15369;
inline constexpr UINT kCmdSession = 15371;

inline constexpr UINT kErrListView = 15317;
inline constexpr UINT kErrListNotStored = 15416;
inline constexpr UINT kErrNoComponent = 15328;
inline constexpr UINT kErrReferencesWithoutDocuments = 15329;
inline constexpr UINT kErrNoSession = 15405;
inline constexpr UINT kErrNoRecipient = 15430;
inline constexpr UINT kErrGroupListed = 15419;
inline constexpr UINT kErrNoGroupSlot = 15420;
inline constexpr UINT kErrNotResolved = 15425;
inline constexpr UINT kErrNoGroupSelected = 15426;
inline constexpr UINT kErrPublicGroup = 15427;
inline constexpr UINT kErrColumn = 15318;
inline constexpr UINT kErrReplyToService = 15335;
inline constexpr UINT kErrAdvise = 15337;
inline constexpr UINT kAskDeleteSelected = 15352;
inline constexpr UINT kAskDeleteAll = 15353;
inline constexpr UINT kErrColumnKind = 15354;
inline constexpr UINT kErrNoMemory = 15355;
inline constexpr UINT kErrUnknownEvent = 15356;
inline constexpr UINT kTextStartSession = 15403;
inline constexpr UINT kTextEndSession = 15404;
inline constexpr UINT kUntitledDocument = 15331;

inline constexpr UINT kOptionsTemplate = 15311;

// The clipboard format of the suite's dragged item lists.
inline constexpr const char* kDragDropFormat = "QuorlDragDrop";

// ---- Records -----------------------------------------------------------------------

inline constexpr int kColumnCount = 5;
inline constexpr std::size_t kColumnTitleSize = 33;
enum ColumnKind : SHORT { kColumnSender = 1, kColumnPriority = 2, kColumnCode = 3, kColumnText = 4, kColumnTime = 5 };

struct ColumnDescription {
    char title[kColumnTitleSize];
    BYTE visible;
    SHORT position;   // 1-based place; 0: none
    SHORT width;
    SHORT kind;
};

// A received message, as the list keeps it until its row goes.
inline constexpr std::size_t kTimeChars = 32;
inline constexpr std::size_t kTextChars = 1024;
struct ReceivedMessage {
    SHORT queueId = 0;
    SHORT msgType = 0;
    SHORT msgSubType = 0;
    SHORT priority = 0;
    LONG componentId = 0;
    LONG messageId = 0;
    LONG code = 0;
    std::string time;
    std::string text;
    std::vector<DocumentReference> references;
    LONG referenceBytes() const { return static_cast<LONG>(references.size() * sizeof(DocumentReference)); }
};

// Every setting of the settings file, with the defaults of a missing file.
struct ViewSettings {
    bool showSendReport = true;
    SHORT maxMessages = 10;
    bool reservedSwitch = true;
    bool textHeader = true;
    bool beepOnMessage = true;
    bool hideOffline = true;
    SHORT includeDocsDefault = 0;
    bool receiveFormat0 = true;
    bool receiveFormat1 = true;
    std::string userList;
    SHORT nameDisplay = 0;
    std::string listOfLists;
    ColumnDescription columns[kColumnCount]{};
    std::string login, password, server;
    USHORT serverPort = 1533;
    LONG proxyType = 0;
    std::string proxyHost;
    USHORT proxyPort = 0;
    bool proxyResolve = true;
    std::string proxyUser, proxyPassword;
    // How long a name lookup or a directory listing may take the server.
    SHORT lookupWaitSeconds = 30;
};

inline constexpr USHORT kDefaultServerPort = 1533;
inline constexpr SHORT kDefaultMaxMessages = 10;
inline constexpr SHORT kDefaultLookupWaitSeconds = 30;
inline constexpr SHORT kMostMessagesLimit = 50;

// The settings file: the user's own, in the data home.
std::string settingsFilePath();
// The longest head of text within chars bytes that cuts no character.
std::string cutText(std::string text, std::size_t chars);
// The five column descriptions before the settings name any (titles from
// the resources).
void setDefaultColumns(ColumnDescription (&columns)[kColumnCount]);
// Reads the view, login and server sections; a password stored in any
// other form than the one this call would write is written back in it.
void loadSettings(ViewSettings& s);
void saveSettings(const ViewSettings& s);
void saveViewSettings(const ViewSettings& s);

// ---- Documents of the desktop as references ------------------------------------------

// A reference to a document of a library: the library's name, type word and
// the texts by which the desktop knows the library, the document's ids, its
// file name and title. A document of another repository type keeps only
// name, file name and title.
void referenceOfDocument(DocumentReference& ref, const DocId& id, const ClientLib& lib, const std::string& library,
                         const std::string& title);
// The document id of a reference, and when lib is given the library's record
// as far as the reference tells it; false (nothing filled) for a reference
// of a type word the desktop does not know.
bool documentOfReference(const DocumentReference& ref, DocId& id, ClientLib* lib);

// ---- What the sink shares with the waiting code ------------------------------------

struct WaitFlags {
    std::atomic<bool> messageSent{false}, messageFailed{false}, sendTimedOut{false};
    std::atomic<bool> usersResolved{false}, resolveFailed{false};
    std::atomic<bool> listStored{false}, listStoreFailed{false}, listStoreTimedOut{false};
    std::atomic<bool> directoryFailed{false}, directoryAnswered{false};
    std::atomic<bool> lookupTimedOut{false};
};
WaitFlags& waitFlags();

inline constexpr std::size_t kNameSize = 257;
struct ResolveRow {
    char name[kNameSize];
    char id[kNameSize];
    char displayName[kNameSize];
    LONG unresolved;
};
struct DirectoryRow {
    char first[kNameSize];
    char second[kNameSize];
    SHORT kind;
};
// The names a window asks to resolve, and the answers the sink fills in.
void resolveTableSet(std::vector<ResolveRow> rows);
std::vector<ResolveRow> resolveTableTake();
// The rows of the last directory answer (none after a failed one).
std::vector<DirectoryRow> directoryContent();
// More rows of one answer than any directory browser shows are not kept.
inline constexpr LONG kMostDirectoryRows = 5000;

// ---- The control -------------------------------------------------------------------

class CMsgVw;

// What the sink and the control share: the window to post to, detached at
// teardown so that a late event goes nowhere.
// A member of a contact list as the messenger reported it (its texts
// bounded), for the control's thread.
struct ListReport {
    LONG listType = 0, userType = 0, userStatus = 0, groupType = 0;
    std::string group, id, name, nickname;
};

struct SinkLink {
    std::mutex lock;
    plat::WindowHandle window;
    std::deque<std::unique_ptr<ReceivedMessage>> arrived;
    std::deque<ListReport> listReports;
    std::atomic<bool> sessionActive{false};
};

inline constexpr UINT kWmMessageArrived = plat::WM_USER + 0x151;
inline constexpr UINT kWmSessionChanged = plat::WM_USER + 0x152;
// An error the sink met, shown on the window's thread: wParam the text id,
// lParam the result code.
inline constexpr UINT kWmSinkError = plat::WM_USER + 0x153;
inline constexpr UINT kWmListReport = plat::WM_USER + 0x154;
// The wait for the server to take a contact list: the window's timer ends it.
inline constexpr UINT kListStoreTimer = 0x5152;
inline constexpr UINT kListStoreWaitMs = 10 * 1000;
inline constexpr UINT kListStorePollMs = 40;
// The wait for the messenger's answer to one recipient's message.
inline constexpr UINT kSendTimer = 0x5153;
inline constexpr UINT kSendWaitMs = 3000;
// The waits for a name lookup and a directory listing (the setting's seconds).
inline constexpr UINT kLookupTimer = 0x5154;

// A message as the message window sends it.
struct OutgoingMessage {
    std::string text;   // line ends as typed
    LONG code = 0;
    SHORT priority = 0;
    SHORT format = 0;   // 1 with documents
    std::vector<DocumentReference> references;
};

// The messenger's event sink. Invoke checks every event's arguments and
// answers DISP_E_TYPEMISMATCH for any mismatch.
class CMsgVwMessengerSink final : public prly::MessengerEventSink {
public:
    explicit CMsgVwMessengerSink(std::shared_ptr<SinkLink> link) : link_(std::move(link)) {}
    HRESULT Invoke(DISPID id, REFIID, plat::LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    HRESULT messageReceived(const std::vector<const VARIANT*>& args);
    std::shared_ptr<SinkLink> link_;
};

// The drop-target half of the control: the accepted flag and the effect.
class CDocDropTarget {
public:
    virtual ~CDocDropTarget() = default;
    HRESULT DragEnter(plat::IDataObject* data, DWORD keyState, DWORD* effect);
    HRESULT DragOver(DWORD keyState, DWORD* effect);
    HRESULT DragLeave() { return S_OK; }
    HRESULT Drop(plat::IDataObject* data, DWORD keyState, int x, int y, DWORD* effect);
    DWORD DropEffect(DWORD keyState) const;

protected:
    virtual bool CanAcceptData(plat::IDataObject* data) = 0;
    virtual bool OnDataDropped(plat::IDataObject* data, DWORD keyState, int x, int y, DWORD* effect) = 0;

private:
    bool accepted_ = false;
};

// Where a dropped document's library record comes from: the desktop's
// libraries (tests replace it; the old one is returned).
using ClientLibFetcher = HRESULT (*)(ClientLib* lib, const char* libraryName);
ClientLibFetcher setClientLibFetcher(ClientLibFetcher fetcher) noexcept;

// The message window of a mode, as the control opens it; the control only
// knows that it opens one.
using MessageWindowOpener = void (*)(CMsgVw& view, UINT mode);
// Replaces the opener (tests); the old one.
MessageWindowOpener setMessageWindowOpener(MessageWindowOpener opener) noexcept;

const plat::DispatchTable& msgVwTable();

class CMsgVw : public plat::DualDispatch<IMsgVw, msgVwTable>,
               public plat::IConnectionPointContainer,
               public plat::ISupportErrorInfo,
               public plat::IDataObject,
               public plat::IDropSource,
               public IMsgVwInPlace,
               public CDocDropTarget {
public:
    CMsgVw();
    ~CMsgVw();

    void* findInterface(REFIID iid) noexcept;

    // IMsgVw
    HRESULT put_BackColor(OLE_COLOR value) override { return putStock(backColor_, value); }
    HRESULT get_BackColor(OLE_COLOR* value) override { return getStock(backColor_, value); }
    HRESULT put_BackStyle(LONG value) override { return putStock(backStyle_, value); }
    HRESULT get_BackStyle(LONG* value) override { return getStock(backStyle_, value); }
    HRESULT put_BorderColor(OLE_COLOR value) override { return putStock(borderColor_, value); }
    HRESULT get_BorderColor(OLE_COLOR* value) override { return getStock(borderColor_, value); }
    HRESULT put_BorderStyle(LONG value) override { return putStock(borderStyle_, value); }
    HRESULT get_BorderStyle(LONG* value) override { return getStock(borderStyle_, value); }
    HRESULT put_BorderWidth(LONG value) override { return putStock(borderWidth_, value); }
    HRESULT get_BorderWidth(LONG* value) override { return getStock(borderWidth_, value); }
    HRESULT put_FillColor(OLE_COLOR value) override { return putStock(fillColor_, value); }
    HRESULT get_FillColor(OLE_COLOR* value) override { return getStock(fillColor_, value); }
    HRESULT put_FillStyle(LONG value) override { return putStock(fillStyle_, value); }
    HRESULT get_FillStyle(LONG* value) override { return getStock(fillStyle_, value); }
    HRESULT put_ForeColor(OLE_COLOR value) override { return putStock(foreColor_, value); }
    HRESULT get_ForeColor(OLE_COLOR* value) override { return getStock(foreColor_, value); }
    HRESULT put_Enabled(VARIANT_BOOL value) override { return putStock(enabled_, boolOf(value)); }
    HRESULT get_Enabled(VARIANT_BOOL* value) override { return getStock(enabled_, value); }
    HRESULT put_Caption(BSTR value) override;
    HRESULT get_Caption(BSTR* value) override;
    HRESULT put_BorderVisible(VARIANT_BOOL value) override { return putStock(borderVisible_, boolOf(value)); }
    HRESULT get_BorderVisible(VARIANT_BOOL* value) override { return getStock(borderVisible_, value); }
    HRESULT get_Login(BSTR* value) override;
    HRESULT put_Login(BSTR value) override;
    HRESULT get_Password(BSTR* value) override;
    HRESULT put_Password(BSTR value) override;
    HRESULT get_Server(BSTR* value) override;
    HRESULT put_Server(BSTR value) override;
    HRESULT StartSession() override;
    HRESULT EndSession() override;
    HRESULT get_UserList(BSTR* value) override;
    HRESULT put_UserList(BSTR value) override;

    // IConnectionPointContainer, ISupportErrorInfo
    HRESULT EnumConnectionPoints(plat::IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID iid, plat::IConnectionPoint** point) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;
    // IDataObject: a picture and a text are offered; nothing is given.
    HRESULT GetData(plat::FORMATETC* format, plat::STGMEDIUM* medium) override;
    HRESULT QueryGetData(plat::FORMATETC* format) override;
    // IMsgVwInPlace
    HRESULT CreateInHost(DWORD hostWindow, LONG hostControlId) override;
    // IDropSource
    HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT GiveFeedback(DWORD effect) override;

    // --- The window (dialog 15300)
    // Creates the control's window, owned by owner: the list, the messenger
    // link, the drop target. False when it exists already.
    bool CreateControlWindow(plat::WindowHandle owner = {}, int hostControl = 0);
    void DestroyControlWindow();
    plat::Window* window() const;
    // The owner of the control's dialogs and boxes: the window hosting the
    // control when it lives inside another's control (the desktop's pane),
    // so that they open over it; else the control's own window.
    plat::WindowHandle DialogOwner() const;

    // Texts of the resource module; "Unknown Error" for an id without one.
    static std::string ResourceText(UINT id);
    // The error information of IMsgVw, and with show a message box.
    void ReportError(UINT textId, HRESULT code, bool show);
    // A question with Yes and No: true for Yes.
    bool Ask(UINT captionId, UINT textId, long count);

    // --- Context menu and commands (the list's right click)
    void OnMessageListRightClick(int x, int y);
    // The menu with its items enabled as they would be shown now.
    plat::Menu ContextMenu() const;
    void RunCommand(UINT command);
    void OpenMessageWindow(UINT mode);

    // --- The received-message list
    void AddMessageToList(std::unique_ptr<ReceivedMessage> message);
    void RebuildMessageList();
    void DeleteOldestMessage();
    void DeleteAllMessages();
    void OnDeleteMessages();
    void OnClearMessages();
    int MessageCount() const { return static_cast<int>(messages_.size()); }
    const ReceivedMessage* MessageAt(int row) const;
    // The cell text of a row at a display position (1-based).
    std::string CellText(int row, int position);
    // The selected message when exactly one is selected; null otherwise.
    const ReceivedMessage* SelectedMessage() const;
    int SelectedCount() const;
    // Takes the posted arrivals of the sink into the list.
    void TakeArrivedMessages();

    // --- Contact lists
    ContactModel& contacts() { return contacts_; }
    // Takes the posted list reports of the sink into the contact lists.
    void TakeListReports();
    // OK of the options dialog: the changed lists written back to the
    // server, 15416 told for each one it did not take; the list of lists.
    std::string SyncContactLists();
    // Cancel of the options dialog: the lists again as the settings have them.
    void ReloadContactLists();
    // The list stored on the server and its answer awaited (10 s at most);
    // false at once for a type the server does not keep.
    bool StoreListAndWait(LONG listType, VARIANT* storage);

    // The message sent to every recipient the contact lists mark, one after
    // the other, each entry's send state set (2 sent, 3 sent without
    // confirmation, 4 failed). False, with the error shown, when nothing
    // could be sent: the window then stays open with the message.
    bool SendToRecipients(const OutgoingMessage& message);
    // Runs the window's messages until answered, the timer ending the wait
    // after ms.
    void WaitForAnswer(UINT timer, UINT ms, const std::function<bool()>& answered);
    // Each recipient's wait for the messenger's answer (kSendWaitMs). A test
    // lengthens it to tell an answer from a time-out however long a loaded
    // machine takes to answer.
    UINT sendWait() const { return sendWaitMs_; }
    void setSendWait(UINT ms) { sendWaitMs_ = ms; }

    // --- Settings and the options dialog
    ViewSettings& settings() { return settings_; }
    const ViewSettings& settings() const { return settings_; }
    // OK of the options dialog: the list keeps rows up to the new maximum.
    void ApplyMaximum(SHORT newMaximum);
    void OnOptions();

    // --- Session
    bool sessionActive() const { return link_->sessionActive.load(); }
    prly::IVyxMessenger* messenger() const { return messenger_; }
    void RunStartSequence();
    // The login's wait ended without an answer: the messenger gives it up.
    void GiveUpLogin();
    void OnSessionCommand();

    // --- Drops
    std::vector<std::unique_ptr<DocumentReference>>& pendingReferences() { return pending_; }
    UINT dragDropFormat() const { return cfDocRefs_; }

protected:
    bool CanAcceptData(plat::IDataObject* data) override;
    bool OnDataDropped(plat::IDataObject* data, DWORD keyState, int x, int y, DWORD* effect) override;

private:
    class View;
    friend class View;

    template <class T>
    HRESULT putStock(T& field, T value)
    {
        field = value;
        return S_OK;
    }
    template <class T, class U>
    HRESULT getStock(const T& field, U* value)
    {
        if (!value)
            return E_POINTER;
        if constexpr (std::is_same_v<U, VARIANT_BOOL>)
            *value = field ? VARIANT_TRUE : VARIANT_FALSE;
        else
            *value = field;
        return S_OK;
    }
    static bool boolOf(VARIANT_BOOL v) { return v != VARIANT_FALSE; }
    static HRESULT copyOut(const std::string& text, BSTR* value);
    HRESULT putSessionText(std::string& field, BSTR value, HRESULT (prly::IVyxMessenger::*put)(BSTR));

    void LinkMessenger();
    void PumpMessenger();
    void UnlinkMessenger();
    void RemoveMessage(int row);
    void ShowRows();

    ViewSettings settings_;
    UINT sendWaitMs_ = kSendWaitMs;
    ContactModel contacts_;
    std::unique_ptr<View> view_;
    prly::IVyxMessenger* messenger_ = nullptr;
    plat::IUnknown* messengerUnk_ = nullptr;
    plat::IUnknown* sinkUnk_ = nullptr;
    DWORD sinkCookie_ = 0;
    plat::ModuleHandle messengerModule_;
    decltype(&vyxprly_messengerPump) pump_ = nullptr;
    std::shared_ptr<SinkLink> link_;
    UINT cfDocRefs_ = 0;
    std::vector<std::unique_ptr<ReceivedMessage>> messages_;
    std::vector<std::unique_ptr<DocumentReference>> pending_;
    plat::ConnectionPoint events_;

    OLE_COLOR backColor_ = 0, borderColor_ = 0, fillColor_ = 0, foreColor_ = 0;
    LONG backStyle_ = 0, borderStyle_ = 0, borderWidth_ = 0, fillStyle_ = 0;
    bool enabled_ = true, borderVisible_ = false;
    std::string caption_;
};

} // namespace msgvw
