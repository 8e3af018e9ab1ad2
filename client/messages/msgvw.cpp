// client/messages/msgvw.cpp — the message view control: its class and
// registration, IMsgVw, its window, context menu, error reports and drops.

#include "client/messages/msgvw.h"
#include "client/messages/msgdlg.h"

#include "client/commands/vyxclcmd.h"
#include "core/objects/lists/dragdrop.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/clientlib.h"
#include "core/objects/session/session.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/comserver.h"
#include "platform/langlib.h"
#include "platform/menu.h"
#include "platform/registry.h"
#include "platform/typelib.h"
#include "platform/viewservices.h"

#include <cstring>
#include <strings.h>

namespace msgvw {

namespace {

// Callers use this handle both for texts and for message boxes, so the language DLL the utility
// library picks decides the wording of both.
plat::ModuleHandle resources() noexcept
{
    return vyxutil_utilGetLanguageDllHandle("QanRscs");
}

constexpr DWORD kQuestionStyle = 36;   // Yes and No, question icon
// ReportError adds a text id to this base when it has no code of its own. Text id 100, for
// example, gives 0x80040064, a failure code that still tells which text was meant.
constexpr HRESULT kErrorBase = plat::hresult(0x80040000);
constexpr plat::CLIPFORMAT kCfText = 1;
constexpr plat::CLIPFORMAT kCfMetafilePicture = 3;
// The messenger's connection is pumped from the window's thread this often.
constexpr UINT kPumpTimer = 0x5150;
// 40 ms makes about 25 pumps a second. Each one runs on the window's thread, so the work done in a
// pump competes with painting and input.
constexpr UINT kPumpEveryMs = 40;
// A login the server answers neither way within this is given up.
constexpr UINT kLoginTimer = 0x5151;
constexpr UINT kLoginWaitMs = 60 * 1000;

// Components of the suite below this id are services, whose messages
// cannot be answered.
constexpr LONG kFirstAnswerableComponent = prly::vyxPLYNConnect;

// Where a dragged item keeps what a reference takes of it.
constexpr std::size_t kItemLibraryName = 4;
// The offsets follow the item's byte layout and must move together: the name starts at 4 and takes
// 65 bytes, so the title starts at 69. The title's 257 bytes end at 326, and two bytes of padding
// bring the document id to 328, a multiple of four.
constexpr std::size_t kItemLibraryNameSize = 65;
constexpr std::size_t kItemTitle = 69;
constexpr std::size_t kItemTitleSize = 257;
constexpr std::size_t kItemDocId = 328;

// Null means no replacement is set, and OpenMessageWindow then runs the built-in message window.
MessageWindowOpener g_opener = nullptr;

// Adapts the desktop's three-argument call to the two-argument ClientLibFetcher, so that it can
// stand as the default and be swapped out.
HRESULT desktopClientLib(ClientLib* lib, const char* libraryName)
{
    return vyxdsktpcmd_libraryGetClientLib(lib, libraryName, nullptr);
}
ClientLibFetcher g_fetcher = desktopClientLib;

// Built once on the first call and shared by every view after that. The list keeps no rows of its
// own because of the owner-data style: the texts stay with the control, and the list asks for them
// when it draws.
const plat::DialogTemplate& viewTemplate()
{
    static const plat::DialogTemplate tpl{
        kViewTemplate,
        "Messages",
        {
            {kMessageList, plat::ControlKind::kListView, {}, plat::style::kOwnerData | plat::style::kMultiSelect},
            {kDeleteSelectedButton, plat::ControlKind::kButton, "Delete", plat::style::kHidden},
            {kClearButton, plat::ControlKind::kButton, "Delete all", plat::style::kHidden},
        }};
    return tpl;
}

// Reads a fixed-size text field at a byte offset of a record. The length is bounded by the field,
// so a field filled to its last byte without a closing zero is still read correctly: ten
// characters in a field of 10 give all ten and nothing of the neighbouring field.
std::string fieldText(const void* record, std::size_t offset, std::size_t size)
{
    const char* text = static_cast<const char*>(record) + offset;
    return std::string(text, strnlen(text, size));
}

} // namespace

// Returns the fetcher that was set, so a caller can put it back later. Passing null restores the
// desktop's fetcher, which keeps g_fetcher non-null; OnDataDropped calls it without a test and
// relies on that.
ClientLibFetcher setClientLibFetcher(ClientLibFetcher fetcher) noexcept
{
    return std::exchange(g_fetcher, fetcher ? fetcher : desktopClientLib);
}

// Unlike the fetcher, null is stored as it is, since OpenMessageWindow tests for it. The former
// opener is returned so that it can be restored.
MessageWindowOpener setMessageWindowOpener(MessageWindowOpener opener) noexcept
{
    return std::exchange(g_opener, opener);
}

// ---- The window --------------------------------------------------------------------

class CMsgVw::View final : public plat::Dialog {
public:
    explicit View(CMsgVw& owner) : Dialog(viewTemplate(), resources()), owner_(owner) { setPlacesControls(true); }
    // destroy() has to be called here, while the object is still a View. In the base class's
    // destructor a virtual call would no longer reach the onDestroy below, and the messenger would
    // stay linked.
    ~View() override { destroy(); }

protected:
    bool onInitDialog() override
    {
        // The drag format is registered before drops are accepted, because CanAcceptData refuses
        // everything while cfDocRefs_ is zero. The list is rebuilt before the messenger is linked,
        // so it is ready when the first message comes in.
        owner_.cfDocRefs_ = plat::RegisterClipboardFormat(kDragDropFormat);
        owner_.RebuildMessageList();
        owner_.LinkMessenger();
        setAcceptDrops(true);
        // Places the list for the present size at once rather than waiting for the first size
        // change.
        onSize(rect().width, rect().height);
        return true;
    }
    void onDestroy() override { owner_.UnlinkMessenger(); }
    void onSize(int width, int height) override
    {
        if (plat::Control* list = control(kMessageList))
            list->setPlacement({0, 0, width, height});
    }
    void onEvent(const plat::ControlEvent& e) override
    {
        if (e.controlId == kMessageList && e.kind == plat::ControlEvent::kRightClicked) {
            owner_.OnMessageListRightClick(e.x, e.y);
            return;
        }
        if (e.controlId == kMessageList && e.kind == plat::ControlEvent::kDoubleClicked) {
            // A double click on the empty part of the list selects nothing, so there is no message
            // to view.
            if (owner_.SelectedCount() > 0)
                owner_.OpenMessageWindow(kCmdView);
            return;
        }
        Dialog::onEvent(e);
    }
    // The ids of the two hidden buttons lead to the same handlers as the menu's Delete and Delete
    // all commands. IDOK and IDCANCEL are swallowed, as the base class would get them otherwise.
    void onCommand(UINT id) override
    {
        if (id == static_cast<UINT>(kDeleteSelectedButton))
            owner_.OnDeleteMessages();
        else if (id == static_cast<UINT>(kClearButton))
            owner_.OnClearMessages();
        else if (id != plat::IDOK && id != plat::IDCANCEL)   // the pane's window is never ended by a key
            Dialog::onCommand(id);
    }
    void onTimer(UINT id) override
    {
        if (id == kPumpTimer) {
            owner_.PumpMessenger();
        } else if (id == kLoginTimer) {
            // Timers repeat until they are killed. Killing this one first makes it a single shot,
            // so the login is given up once and not again every minute.
            killTimer(kLoginTimer);
            owner_.GiveUpLogin();
        } else if (id == kSendTimer) {
            // The send, lookup and list store timers do no work here. Each sets its flag in
            // waitFlags(), where the code that started the wait can see that its time is up.
            waitFlags().sendTimedOut = true;
        } else if (id == kLookupTimer) {
            waitFlags().lookupTimedOut = true;
        } else
            waitFlags().listStoreTimedOut = true;
    }
    // The messages handled here carry the messenger's events over to the window's thread. Arrived
    // messages and list reports travel as a bare signal, with their contents waiting in the shared
    // link. An error fits into the two parameters: text id in wParam, result code in lParam.
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kWmMessageArrived) {
            owner_.TakeArrivedMessages();
            return 0;
        }
        if (message == kWmListReport) {
            owner_.TakeListReports();
            return 0;
        }
        if (message == kWmSessionChanged) {
            killTimer(kLoginTimer);   // the login was answered
            return 0;
        }
        if (message == kWmSinkError) {
            // The code is cut to 32 bits before it becomes an HRESULT, so 0x80004005 comes out the
            // same whether or not it was sign-extended in a wider lParam.
            owner_.ReportError(static_cast<UINT>(wParam), static_cast<HRESULT>(static_cast<DWORD>(lParam)), true);
            return 0;
        }
        return Dialog::onMessage(message, wParam, lParam);
    }
    // The window reports only that something is over it, not that it has just entered. The first
    // call of a drag is therefore turned into DragEnter, which asks the data whether it is
    // acceptable, and later calls into DragOver, which reuses that answer.
    DWORD onDragOver(plat::IDataObject* data, const plat::DropPoint& at) override
    {
        DWORD effect = plat::DROPEFFECT_NONE;
        if (!dragging_) {
            dragging_ = true;
            owner_.DragEnter(data, at.keys, &effect);
        } else {
            owner_.DragOver(at.keys, &effect);
        }
        return effect;
    }
    void onDragLeave() override
    {
        dragging_ = false;
        owner_.DragLeave();
    }
    DWORD onDrop(plat::IDataObject* data, const plat::DropPoint& at) override
    {
        // A drop can come without a preceding onDragOver. DragEnter is then made up for here,
        // since Drop would otherwise judge by the acceptance left over from an earlier drag.
        if (!dragging_)
            owner_.DragEnter(data, at.keys, nullptr);
        dragging_ = false;
        DWORD effect = plat::DROPEFFECT_NONE;
        // The effect counts only when Drop returns S_OK; a failed drop is reported to the source
        // as no effect.
        return owner_.Drop(data, at.keys, at.x, at.y, &effect) == S_OK ? effect : plat::DROPEFFECT_NONE;
    }

private:
    // A plain reference is enough: the CMsgVw owns this view through view_ and destroys it in its
    // own destructor, so the owner outlives the view.
    CMsgVw& owner_;
    // True from the first onDragOver of a drag until it leaves or drops. It must be cleared on
    // both ways out, or the next drag would skip DragEnter and its data would not be examined.
    bool dragging_ = false;
};

// ---- The class ---------------------------------------------------------------------

CMsgVw::CMsgVw()
    : link_(std::make_shared<SinkLink>()), events_(DIID__IMsgVwEvents, static_cast<IMsgVw*>(this), this)
{
    loadSettings(settings_);
}

CMsgVw::~CMsgVw()
{
    // The window goes first, while all members are intact, because its teardown unlinks the
    // messenger and deletes the messages. The control's own listeners are dropped after that, so
    // they stay connected throughout the teardown.
    DestroyControlWindow();
    events_.unadviseAll();
}

// Each entry casts to the base that implements the interface, as every base has its own table of
// methods and a pointer to the wrong one would call the wrong functions. IDispatch is answered by
// IMsgVw, the interface that automation clients are meant to reach. A new interface has to be
// entered here to be found by QueryInterface.
void* CMsgVw::findInterface(REFIID iid) noexcept
{
    return plat::interfaceOf(iid, {{&IID_IMsgVw, static_cast<IMsgVw*>(this)},
                                   {&plat::IID_IDispatch, static_cast<IMsgVw*>(this)},
                                   {&plat::IID_IConnectionPointContainer,
                                    static_cast<plat::IConnectionPointContainer*>(this)},
                                   {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)},
                                   {&plat::IID_IDataObject, static_cast<plat::IDataObject*>(this)},
                                   {&IID_IMsgVwInPlace, static_cast<IMsgVwInPlace*>(this)}});
}

bool CMsgVw::CreateControlWindow(plat::WindowHandle owner, int hostControl)
{
    // An existing window is not replaced and counts as a failure. A view whose window is gone is
    // replaced by a new one.
    if (view_ && view_->exists())
        return false;
    // view_ must be set before createModeless runs, because onInitDialog calls LinkMessenger,
    // which takes the window's handle from view_.
    view_ = std::make_unique<View>(*this);
    // A host control id of 0 means that the view is not placed in a control of the owner.
    if (hostControl != 0)
        view_->setHost(owner, hostControl);
    return view_->createModeless(owner);
}

HRESULT CMsgVw::CreateInHost(DWORD hostWindow, LONG hostControlId)
{
    // A second call while the window exists gets a code of its own, so a host can tell it from a
    // window that could not be created, which gives E_FAIL.
    if (window())
        return plat::hresult(0x8000FFFF);
    return CreateControlWindow(plat::WindowHandle{hostWindow}, hostControlId) ? S_OK : E_FAIL;
}

void CMsgVw::DestroyControlWindow()
{
    // destroy() comes before reset() because reset() empties view_ before it deletes the object.
    // Handlers that run during the teardown would then find no view.
    if (view_)
        view_->destroy();
    view_.reset();
}

// Null unless the window really exists: a View object may be there before its window is created or
// after it was destroyed.
plat::Window* CMsgVw::window() const
{
    return view_ && view_->exists() ? view_.get() : nullptr;
}

// A missing or empty resource yields a fixed English text, so menus, titles and error reports have
// something to show in every case.
std::string CMsgVw::ResourceText(UINT id)
{
    std::string text;
    if (plat::loadString(resources(), id, text) != 0 || text.empty())
        return "Unknown Error";
    return text;
}

// Message boxes should block the host's window, not just the pane inside it, so the host is
// preferred when there is one. Without a view the handle is empty and a box has no owner.
plat::WindowHandle CMsgVw::DialogOwner() const
{
    if (!view_)
        return {};
    return view_->hostWindow() ? view_->hostWindow() : view_->handle();
}

// Records the error for COM callers and, if asked, shows the same text in a box. A code of S_OK
// means that the caller has none, and one is then made from the text id. Calls on behalf of a
// program can pass show as false to avoid a box that waits for a user.
void CMsgVw::ReportError(UINT textId, HRESULT code, bool show)
{
    const HRESULT result = code != S_OK ? code : plat::hresult(static_cast<DWORD>(kErrorBase) + textId);
    plat::reportError(IID_IMsgVw, kMsgVwProgId, ResourceText(textId).c_str(), result);
    if (show)
        vyxdmmsg_dialogsDisplayMsg(DialogOwner(), resources(),
                                   plat::MB_ICONINFORMATION, kBoxCaption, textId);
}

// True only for Yes; closing the box in another way counts as No. The count is handed on as an
// argument for the question's text.
bool CMsgVw::Ask(UINT captionId, UINT textId, long count)
{
    return vyxdmmsg_dialogsDisplayMsg(DialogOwner(), resources(), kQuestionStyle,
                                      captionId, textId, count) == plat::IDYES;
}

// ---- The messenger link ------------------------------------------------------------

void CMsgVw::LinkMessenger()
{
    messengerUnk_ = nullptr;
    sinkUnk_ = nullptr;
    messenger_ = nullptr;
    {
        // The target window is set under the lock and before Advise, since events may come on
        // other threads as soon as the sink is connected.
        std::lock_guard<std::mutex> hold(link_->lock);
        link_->window = view_->handle();
    }
    if (FAILED(plat::CoCreateInstance(prly::CLSID_VyxMessenger, nullptr, plat::CLSCTX_INPROC_SERVER,
                                      plat::IID_IUnknown, reinterpret_cast<void**>(&messengerUnk_))) ||
        !messengerUnk_) {
        messengerUnk_ = nullptr;
        return;   // no messenger: an empty list that ignores right clicks
    }
    // If the object lacks this interface, messenger_ stays null while messengerUnk_ is kept. That
    // is why session methods test messenger_, whereas pumping and unlinking go by messengerUnk_.
    if (FAILED(messengerUnk_->QueryInterface(prly::IID_IVyxMessenger, reinterpret_cast<void**>(&messenger_))))
        messenger_ = nullptr;
    auto* sink = new CMsgVwMessengerSink(link_);
    // The reference taken here is kept in sinkUnk_ until UnlinkMessenger releases it.
    sink->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(&sinkUnk_));
    // The starting value stands if the messenger has no connection point container, so that case
    // is reported like a failed Advise. Without events, no arriving message would reach the list.
    HRESULT hr = E_NOINTERFACE;
    plat::IConnectionPointContainer* container = nullptr;
    if (SUCCEEDED(messengerUnk_->QueryInterface(plat::IID_IConnectionPointContainer,
                                                reinterpret_cast<void**>(&container)))) {
        plat::IConnectionPoint* point = nullptr;
        hr = container->FindConnectionPoint(prly::DIID__IVyxMessengerEvents, &point);
        if (SUCCEEDED(hr)) {
            hr = point->Advise(sinkUnk_, &sinkCookie_);
            point->Release();
        }
        container->Release();
    }
    if (FAILED(hr))
        ReportError(kErrAdvise, hr, true);
    if (messenger_)
        messenger_->put_TextHeaderOn(settings_.textHeader ? VARIANT_TRUE : VARIANT_FALSE);
    // The lists of the settings, each stored one made known to the messenger
    // and the active ones loaded once the session starts.
    contacts_.setMessenger(messenger_);
    contacts_.parseListOfLists(settings_.listOfLists);
    // The pump is a plain exported function, not a method of the interface, so it is looked up in
    // the module. The module handle is kept so that the function's address stays valid. If the
    // export is not found, no timer is started.
    messengerModule_ = plat::loadModule(prly::kMessengerModule);
    pump_ = QAN_MODULE_FUNCTION(messengerModule_, vyxprly_messengerPump);
    if (pump_)
        view_->setTimer(kPumpTimer, kPumpEveryMs);
}

// Both pointers are tested because a tick can come when the messenger was not created or has been
// unlinked.
void CMsgVw::PumpMessenger()
{
    if (pump_ && messengerUnk_)
        pump_(messengerUnk_, 0);
}

// Takes the link apart in the reverse order of its use: messages, window handle, contacts,
// interface pointers, and the module last. Pointers are set to null as they are released, so
// nothing is released twice if the link was never made or is already gone.
void CMsgVw::UnlinkMessenger()
{
    // Done first, while the messenger is still there for whatever deleting a message needs from
    // it.
    DeleteAllMessages();
    {
        // A late event of the messenger's threads finds no window to post to.
        std::lock_guard<std::mutex> hold(link_->lock);
        link_->window = {};
        link_->arrived.clear();
        link_->listReports.clear();
    }
    // The contacts hold the same messenger pointer and must let go of it before it is released
    // below.
    contacts_.setMessenger(nullptr);
    if (messenger_)
        messenger_->Release();
    messenger_ = nullptr;
    if (messengerUnk_) {
        if (sinkUnk_) {
            plat::IConnectionPointContainer* container = nullptr;
            if (SUCCEEDED(messengerUnk_->QueryInterface(plat::IID_IConnectionPointContainer,
                                                        reinterpret_cast<void**>(&container)))) {
                plat::IConnectionPoint* point = nullptr;
                if (SUCCEEDED(container->FindConnectionPoint(prly::DIID__IVyxMessengerEvents, &point))) {
                    // The sink is disconnected before it and the messenger are released; the
                    // connection would otherwise keep a reference to the sink.
                    point->Unadvise(sinkCookie_);
                    point->Release();
                }
                container->Release();
            }
            sinkUnk_->Release();
            sinkUnk_ = nullptr;
        }
        messengerUnk_->Release();
        messengerUnk_ = nullptr;
        // The function lies in the module that is about to be unloaded, so its pointer is cleared
        // first. The unloading itself follows the last Release, because that call still runs code
        // of the messenger.
        pump_ = nullptr;
        if (messengerModule_)
            plat::unloadModule(messengerModule_);
        messengerModule_ = {};
        // Gives COM the chance to unload the server now that its objects have been released.
        plat::CoFreeUnusedLibraries();
    } else if (sinkUnk_) {
        sinkUnk_->Release();
        sinkUnk_ = nullptr;
    }
    // Cleared by hand because, with the sink disconnected, no event will report the end of the
    // session. The menu would otherwise still offer to end it.
    link_->sessionActive = false;
}

// ---- Session -----------------------------------------------------------------------

void CMsgVw::RunStartSequence()
{
    if (!messenger_)
        return;
    const ViewSettings& s = settings_;
    // The strings are held in variables so that they live through the calls that take their raw
    // pointers.
    plat::Bstr login = plat::Bstr::fromUtf8(s.login), password = plat::Bstr::fromUtf8(s.password),
               server = plat::Bstr::fromUtf8(s.server);
    messenger_->put_Login(login.get());
    messenger_->put_Password(password.get());
    messenger_->put_Server(server.get());
    // The interface takes a SHORT, so a port above 32767 appears negative but keeps its 16 bits:
    // 40000 is passed as -25536.
    const SHORT port = static_cast<SHORT>(s.serverPort);
    // The four proxy types are all passed as mode 1. Any other value means no proxy, and then
    // empty texts are sent so that the host, user and password of an earlier session do not stay
    // in force.
    if (s.proxyType >= 1 && s.proxyType <= 4) {
        plat::Bstr host = plat::Bstr::fromUtf8(s.proxyHost), user = plat::Bstr::fromUtf8(s.proxyUser),
                   secret = plat::Bstr::fromUtf8(s.proxyPassword);
        messenger_->SetProxy(1, port, host.get(), static_cast<SHORT>(s.proxyPort), s.proxyResolve ? 3 : 2,
                             user.get(), secret.get());
    } else {
        plat::Bstr none = plat::Bstr::fromUtf8("");
        messenger_->SetProxy(0, port, none.get(), 0, 0, none.get(), none.get());
    }
    messenger_->StartSession();
    if (view_)
        view_->setTimer(kLoginTimer, kLoginWaitMs);
    if (s.receiveFormat0)
        messenger_->SetReceiveFormat(prly::vyxQDefaultReceiving, prly::vyxFormatPLYNConnect, VARIANT_TRUE);
    if (s.receiveFormat1)
        messenger_->SetReceiveFormat(prly::vyxQDefaultReceiving, prly::vyxFormatVYX, VARIANT_TRUE);
}

void CMsgVw::GiveUpLogin()
{
    // The session is checked once more, because the login may have succeeded just before the timer
    // fired, and a working session must not be ended.
    if (messenger_ && !sessionActive())
        messenger_->EndSession();
}

// One menu command serves both directions, and ContextMenu picks its text by the same test.
void CMsgVw::OnSessionCommand()
{
    if (!messenger_)
        return;
    if (sessionActive())
        messenger_->EndSession();
    else
        RunStartSequence();
}

// S_OK means that the start was asked for, not that the login succeeded. E_FAIL tells the caller
// that there is no messenger, which is also so before the window exists, and E_INVALIDARG that the
// server, login or password is empty.
HRESULT CMsgVw::StartSession()
{
    if (!messenger_)
        return E_FAIL;
    if (settings_.server.empty() || settings_.login.empty() || settings_.password.empty())
        return plat::E_INVALIDARG;
    RunStartSequence();
    return S_OK;
}

// Asks the messenger itself instead of relying on the state kept from its events. Ending a session
// that is not logged in succeeds without doing anything.
HRESULT CMsgVw::EndSession()
{
    VARIANT_BOOL loggedIn = VARIANT_FALSE;
    if (!messenger_ || FAILED(messenger_->get_IsLoggedIn(&loggedIn)))
        return E_FAIL;
    if (loggedIn == VARIANT_TRUE)
        messenger_->EndSession();
    return S_OK;
}

// ---- IMsgVw properties -------------------------------------------------------------

HRESULT CMsgVw::copyOut(const std::string& text, BSTR* value)
{
    if (!value)
        return E_POINTER;
    *value = plat::bstrFromUtf8(text);
    return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMsgVw::put_Caption(BSTR value)
{
    caption_ = plat::bstrToUtf8(value);
    return S_OK;
}

HRESULT CMsgVw::get_Caption(BSTR* value) { return copyOut(caption_, value); }

HRESULT CMsgVw::get_Login(BSTR* value) { return copyOut(settings_.login, value); }
// The password is never handed back.
HRESULT CMsgVw::get_Password(BSTR* value) { return copyOut({}, value); }
HRESULT CMsgVw::get_Server(BSTR* value) { return copyOut(settings_.server, value); }
HRESULT CMsgVw::get_UserList(BSTR* value) { return copyOut(settings_.userList, value); }

// A value put before the window exists is kept for the next session start.
HRESULT CMsgVw::putSessionText(std::string& field, BSTR value, HRESULT (prly::IVyxMessenger::*put)(BSTR))
{
    field = plat::bstrToUtf8(value);
    if (messenger_) {
        plat::Bstr copy = plat::Bstr::fromUtf8(field);
        (messenger_->*put)(copy.get());
    }
    return S_OK;
}

HRESULT CMsgVw::put_Login(BSTR value)
{
    return putSessionText(settings_.login, value, &prly::IVyxMessenger::put_Login);
}
HRESULT CMsgVw::put_Password(BSTR value)
{
    return putSessionText(settings_.password, value, &prly::IVyxMessenger::put_Password);
}
HRESULT CMsgVw::put_Server(BSTR value)
{
    return putSessionText(settings_.server, value, &prly::IVyxMessenger::put_Server);
}

// Kept in the settings only; the messenger is not told, unlike with the login, password and
// server.
HRESULT CMsgVw::put_UserList(BSTR value)
{
    settings_.userList = plat::bstrToUtf8(value);
    return S_OK;
}

HRESULT CMsgVw::EnumConnectionPoints(plat::IEnumConnectionPoints** points)
{
    // The out pointer is cleared even though the call is refused, so a caller that ignores the
    // result does not use a stray value.
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

HRESULT CMsgVw::FindConnectionPoint(REFIID iid, plat::IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (iid != DIID__IMsgVwEvents)
        return plat::CONNECT_E_NOCONNECTION;
    // The connection point is a member of this object, but by COM's rule the caller releases what
    // it gets, so a reference is added for it here.
    events_.AddRef();
    *point = &events_;
    return S_OK;
}

// Names the one interface under which ReportError records its errors. The two have to agree, or
// clients would not look for the error's text.
HRESULT CMsgVw::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_IMsgVw ? S_OK : S_FALSE; }

HRESULT CMsgVw::GetData(plat::FORMATETC* format, plat::STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_POINTER;
    return QueryGetData(format) == S_OK ? E_NOTIMPL : plat::DV_E_FORMATETC;
}

// Goes by the clipboard format alone; the medium and the aspect asked for are not examined.
HRESULT CMsgVw::QueryGetData(plat::FORMATETC* format)
{
    if (!format)
        return E_POINTER;
    return format->cfFormat == kCfMetafilePicture || format->cfFormat == kCfText ? S_OK : plat::DV_E_FORMATETC;
}

HRESULT CMsgVw::QueryContinueDrag(BOOL escapePressed, DWORD)
{
    return escapePressed ? plat::DRAGDROP_S_CANCEL : S_OK;
}

HRESULT CMsgVw::GiveFeedback(DWORD) { return plat::hresult(0x00040102); }

// ---- Context menu ------------------------------------------------------------------

plat::Menu CMsgVw::ContextMenu() const
{
    plat::Menu menu;
    for (UINT command : {kCmdNew, kCmdView, kCmdReply, kCmdForward}) {
        menu.append(command, ResourceText(command));
    }
    menu.appendSeparator();
    menu.append(kCmdDelete, ResourceText(kCmdDelete));
    menu.append(kCmdDeleteAll, ResourceText(kCmdDeleteAll));
    menu.appendSeparator();
    menu.append(kCmdSession, ResourceText(sessionActive() ? kTextEndSession : kTextStartSession));
    menu.append(kCmdOptions, ResourceText(kCmdOptions));

    const bool session = sessionActive();
    const bool selected = SelectedCount() > 0;
    // First pass: all commands on messages follow the session. The second pass below only takes
    // away, so its order after this one matters.
    for (UINT command : {kCmdForward, kCmdNew, kCmdDelete, kCmdView, kCmdDeleteAll, kCmdReply})
        menu.enable(command, session);
    if (session && !selected) {
        for (UINT command : {kCmdForward, kCmdDelete, kCmdView, kCmdReply})
            menu.enable(command, false);
        // Tested only when nothing is selected, since a selection implies that the list has
        // messages.
        if (messages_.empty())
            menu.enable(kCmdDeleteAll, false);
    }
    return menu;
}

void CMsgVw::OnMessageListRightClick(int x, int y)
{
    // Without a messenger no menu opens at all, as none of its message commands could work.
    if (!messenger_ || !view_)
        return;
    plat::Menu menu = ContextMenu();
    // The menu opens at the pointer: the click's point lies in the list, the
    // menu's on the screen.
    plat::cursorPosition(&x, &y);
    const UINT command = plat::trackPopupMenu(menu, plat::TPM_RETURNCMD, x, y, view_->handle());
    // With TPM_RETURNCMD the chosen id comes back as the result instead of being sent as a
    // command, and 0 means that the menu was dismissed.
    if (command != 0 && menu.isEnabled(command))
        RunCommand(command);
}

void CMsgVw::RunCommand(UINT command)
{
    switch (command) {
    case kCmdOptions:
        OnOptions();
        break;
    case kCmdForward:
    case kCmdNew:
    case kCmdView:
        OpenMessageWindow(command);
        break;
    case kCmdDelete:
        OnDeleteMessages();
        break;
    case kCmdDeleteAll:
        OnClearMessages();
        break;
    case kCmdReply:
        if (const ReceivedMessage* m = SelectedMessage();
            m && m->componentId >= 0 && m->componentId < kFirstAnswerableComponent) {
            ReportError(kErrReplyToService, E_FAIL, true);
            break;
        }
        OpenMessageWindow(kCmdReply);
        break;
    case kCmdSession:
        OnSessionCommand();
        break;
    default:
        break;
    }
}

// All ways to a message window end here: the menu, a double click and a drop. A replaced opener
// therefore catches every one of them.
void CMsgVw::OpenMessageWindow(UINT mode)
{
    if (g_opener)
        g_opener(*this, mode);
    else
        runMessageWindow(*this, mode);
}

// ---- Drops -------------------------------------------------------------------------

HRESULT CDocDropTarget::DragEnter(plat::IDataObject* data, DWORD keyState, DWORD* effect)
{
    // The answer is kept for the whole drag. DragOver is called with every move of the pointer and
    // does not get the data, so it works from accepted_.
    accepted_ = CanAcceptData(data);
    if (effect)
        *effect = DropEffect(keyState);
    return S_OK;
}

HRESULT CDocDropTarget::DragOver(DWORD keyState, DWORD* effect)
{
    if (effect)
        *effect = DropEffect(keyState);
    return S_OK;
}

HRESULT CDocDropTarget::Drop(plat::IDataObject* data, DWORD keyState, int x, int y, DWORD* effect)
{
    return OnDataDropped(data, keyState, x, y, effect) ? S_OK : E_FAIL;
}

// Key state is ignored: accepted documents are copied whichever keys are held, and dropping does
// not move them out of their library.
DWORD CDocDropTarget::DropEffect(DWORD) const
{
    return accepted_ ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_NONE;
}

// Accepts only data that offers the desktop's document references as global memory, and only
// during a session, since a drop opens a new message. The format id is zero until the window has
// been created.
bool CMsgVw::CanAcceptData(plat::IDataObject* data)
{
    if (!data || cfDocRefs_ == 0 || !sessionActive())
        return false;
    plat::FORMATETC asked{static_cast<plat::CLIPFORMAT>(cfDocRefs_), nullptr, plat::DVASPECT_CONTENT, -1,
                          plat::TYMED_HGLOBAL};
    return data->QueryGetData(&asked) == S_OK;
}

namespace {

// A reference of a dragged document, with what the library's record says
// of where the library lives.
void fillReference(DocumentReference& ref, const DragDropItem& item, const ClientLib& lib)
{
    // The document id is read in place, so the item must outlive this reference; OnDataDropped
    // frees the list only after its loop.
    const DocId& id = *reinterpret_cast<const DocId*>(reinterpret_cast<const BYTE*>(&item) + kItemDocId);
    std::string title = fieldText(&item, kItemTitle, kItemTitleSize);
    if (title.empty())
        title = CMsgVw::ResourceText(kUntitledDocument);
    referenceOfDocument(ref, id, lib, fieldText(&item, kItemLibraryName, kItemLibraryNameSize), title);
}

// The field holds as much of the text as fits before its end, zeros after.
void copyField(char* to, std::size_t size, const char* from)
{
    const std::size_t length = strnlen(from, size - 1);
    std::memcpy(to, from, length);
    std::memset(to + length, 0, size - length);
}

} // namespace

namespace {

// Where a library's identifying texts lie: in its live session, where the
// desktop looks when it matches a reference against its libraries; a record
// that was never logged in has them only in its login settings.
const LibSession& identifyingPart(const ClientLib& lib) noexcept
{
    return lib.session.hdr.libType ? lib.session : lib.login;
}

std::string sessionText(const LibSession& session, const LibSessionField& field)
{
    return fieldText(libSessionText(&session, field), 0, field.size);
}

void setSessionText(LibSession& session, const LibSessionField& field, const char* text)
{
    copyField(libSessionText(&session, field), field.size, text);
}

} // namespace

// Writes a document's identity into the numbered fields of a reference: 1 library name, 2 type, 3
// server, 4 system, 5 item, 6 version, 7 draft, 8 file name, 9 title. Not every type fills them
// all: type 3 sets neither 3 nor 7, and an unknown type sets just 1, 8 and 9. Unset fields keep
// their contents, so the caller clears the reference beforehand.
void referenceOfDocument(DocumentReference& ref, const DocId& id, const ClientLib& lib, const std::string& library,
                         const std::string& title)
{
    setReferenceField(ref, 8, fieldText(&id, offsetof(DocId, achFileName), sizeof id.achFileName).c_str());
    setReferenceField(ref, 9, title.c_str());
    setReferenceField(ref, 1, library.c_str());
    const LibSession& login = identifyingPart(lib);
    switch (id.lLibType) {
    case 2:
        setReferenceField(ref, 2, kLibraryTypeBrixom);
        setReferenceField(ref, 3, sessionText(login, kSessionBrixomMachine).c_str());
        setReferenceField(ref, 4, sessionText(login, kSessionBrixomSystem).c_str());
        setReferenceField(ref, 5, fieldText(id.id.brixom.achItemId, 0, 10).c_str());
        setReferenceField(ref, 6, fieldText(id.id.brixom.achVersionId, 0, 10).c_str());
        break;
    case 1:
        setReferenceField(ref, 2, kLibraryTypeVelcorDoc);
        setReferenceField(ref, 3, sessionText(login, kSessionVelcorMachine).c_str());
        setReferenceField(ref, 4, sessionText(login, kSessionVelcorSystem).c_str());
        setReferenceField(ref, 5, fieldText(id.id.velcor.achDocId, 0, 65).c_str());
        setReferenceField(ref, 6, fieldText(id.id.velcor.achVersion, 0, 10).c_str());
        setReferenceField(ref, 7, fieldText(id.id.velcor.achDraft, 0, 10).c_str());
        break;
    case 3:
        setReferenceField(ref, 2, kLibraryTypeHoldfast);
        setReferenceField(ref, 4, sessionText(login, kSessionHoldfastSystem).c_str());
        setReferenceField(ref, 5, fieldText(id.id.holdfast.achItemId, 0, 27).c_str());
        setReferenceField(ref, 6, fieldText(id.id.holdfast.achVersion, 0, 10).c_str());
        break;
    default:
        break;
    }
}

// The reverse of referenceOfDocument: rebuilds the document id and, if lib is given, enough of a
// library record for the desktop to recognise the library. The type's name is compared without
// regard to case. An unknown type returns false and leaves both outputs untouched. The mapping of
// fields must match the other function's, type by type.
bool documentOfReference(const DocumentReference& ref, DocId& id, ClientLib* lib)
{
    const std::string type = fieldText(ref.achLibraryType, 0, sizeof ref.achLibraryType);
    const LONG libType = strcasecmp(type.c_str(), kLibraryTypeBrixom) == 0      ? 2
                         : strcasecmp(type.c_str(), kLibraryTypeVelcorDoc) == 0 ? 1
                         : strcasecmp(type.c_str(), kLibraryTypeHoldfast) == 0  ? 3
                                                                                : 0;
    if (libType == 0)
        return false;
    // Cleared as a whole because the types use different fields, and those that this type does not
    // set must not hold old bytes.
    std::memset(static_cast<void*>(&id), 0, sizeof id);
    id.lLibType = libType;
    copyField(id.achFileName, sizeof id.achFileName, ref.achFileName);
    switch (libType) {
    case 2:
        copyField(id.id.brixom.achItemId, sizeof id.id.brixom.achItemId, ref.achItemId);
        copyField(id.id.brixom.achVersionId, sizeof id.id.brixom.achVersionId, ref.achVersionId);
        break;
    case 1:
        copyField(id.id.velcor.achDocId, sizeof id.id.velcor.achDocId, ref.achItemId);
        copyField(id.id.velcor.achVersion, sizeof id.id.velcor.achVersion, ref.achVersionId);
        copyField(id.id.velcor.achDraft, sizeof id.id.velcor.achDraft, ref.achDraft);
        break;
    // Type 3 is the one left here, since 0 has already returned.
    default:
        copyField(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, ref.achItemId);
        copyField(id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion, ref.achVersionId);
        break;
    }
    if (!lib)
        return true;
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    // The name and type in both parts; the identifying texts in the session,
    // where the desktop compares them with those of its libraries.
    for (LibSession* part : {&lib->login, &lib->session}) {
        copyField(part->hdr.achName, sizeof part->hdr.achName, ref.achLibraryName);
        // With a nonzero type in the session part, identifyingPart picks the session, which is
        // where the texts are written below. A record built here can thus be turned into a
        // reference again.
        part->hdr.libType = libType;
    }
    LibSession& session = lib->session;
    switch (libType) {
    case 2:
        setSessionText(session, kSessionBrixomMachine, ref.achServer);
        setSessionText(session, kSessionBrixomSystem, ref.achSystem);
        break;
    case 1:
        setSessionText(session, kSessionVelcorMachine, ref.achServer);
        setSessionText(session, kSessionVelcorSystem, ref.achSystem);
        break;
    default:
        setSessionText(session, kSessionHoldfastSystem, ref.achSystem);
        break;
    }
    return true;
}


// Turns the dropped items into references in pending_ and then opens a window for a new message.
bool CMsgVw::OnDataDropped(plat::IDataObject* data, DWORD keyState, int, int, DWORD* effect)
{
    // The session is checked again because it may have ended since the drag entered, while
    // accepted_ still holds the earlier answer.
    const DWORD given = sessionActive() ? DropEffect(keyState) : plat::DROPEFFECT_NONE;
    if (effect)
        *effect = given;
    constexpr DWORD kAnyDrop = plat::DROPEFFECT_COPY | plat::DROPEFFECT_MOVE | 4 /* link */;
    if (given & kAnyDrop) {
        utlVyxList items{};
        if (SUCCEEDED(vyxdmobj_DragDropItemListCreateFromDropSourceData(&items, data, cfDocRefs_))) {
            pending_.clear();
            auto lib = std::make_unique<ClientLib>();
            std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
            std::string fetched;
            bool any = false;
            const auto* list = static_cast<const DragDropItem*>(items.pArray.get());
            for (DWORD i = 0; i < items.dwNumInList; ++i) {
                const std::string library = fieldText(&list[i], kItemLibraryName, kItemLibraryNameSize);
                // Items next to each other from the same library share one fetch: libraries A, A,
                // B, A cause three. The flag is needed for the first item, whose library name
                // could be empty and would then equal the still empty fetched, so no fetch would
                // be made.
                if (!any || strcasecmp(library.c_str(), fetched.c_str()) != 0) {
                    g_fetcher(lib.get(), library.c_str());
                    fetched = library;
                    any = true;
                }
                auto ref = std::make_unique<DocumentReference>();
                // Cleared first, because fillReference leaves out the fields that the library type
                // does not have.
                std::memset(static_cast<void*>(ref.get()), 0, sizeof *ref);
                fillReference(*ref, list[i], *lib);
                pending_.push_back(std::move(ref));
            }
            vyxdmobj_DragDropItemListFree(&items);
        }
        OpenMessageWindow(kCmdNew);
    }
    // A refused drop counts as handled: it returns true with no effect, so Drop answers S_OK and
    // the source learns from the effect that nothing was taken.
    return given == plat::DROPEFFECT_NONE || (given & kAnyDrop) != 0;
}

// ---- Class registration ------------------------------------------------------------

namespace {

// The Apartment model has COM call the control on the thread that created it, which suits an
// object bound to a window.
const plat::ComClassRegistration kViewClass{CLSID_MsgVwCtrl,
                                            "ORV TLXQAN Messaging ViewCtrl",
                                            "ORV.TLXQAN.Messaging.ViewCtrl.1",
                                            kMsgVwProgId,
                                            "Apartment",
                                            "{51414E60-524B-11D3-A495-00104BF94A28}",
                                            true,
                                            false};
const plat::ComClassEntry kClasses[] = {{kViewClass, plat::createComObject<CMsgVw>}};
const plat::TypeLibraryInterface kInterfaces[] = {{IID_IMsgVw, "IMsgVw"}, {DIID__IMsgVwEvents, "_IMsgVwEvents"}};
const plat::TypeLibraryRegistration kTypeLibrary{LIBID_VYXMSGVWLib, "1.0", "ORV TLXQAN Message View Control Type Library",
                                                 kInterfaces, std::size(kInterfaces)};
// The key below which DllRegisterServer adds the entries for a control, and which
// DllUnregisterServer deletes with everything under it.
constexpr const char* kClassKey = "CLSID\\{51414E61-524B-11D3-A495-00104BF94A28}";

} // namespace

// Maps names and numbers to the methods of IMsgVw for automation clients. The negative numbers are
// the standard ones for stock properties; the control's own count up from 1. The get and put of a
// property share a number. Compiled clients may have these numbers built in, so an existing one
// must not change; a new member takes a new number.
const plat::DispatchTable& msgVwTable()
{
    using T = plat::DispatchTableOf<IMsgVw>;
    using M = IMsgVw;
    static const plat::DispatchTable table(IID_IMsgVw, {
        T::propput<&M::put_BackColor>("BackColor", -501),
        T::propget<&M::get_BackColor>("BackColor", -501),
        T::propput<&M::put_BackStyle>("BackStyle", -502),
        T::propget<&M::get_BackStyle>("BackStyle", -502),
        T::propput<&M::put_BorderColor>("BorderColor", -503),
        T::propget<&M::get_BorderColor>("BorderColor", -503),
        T::propput<&M::put_BorderStyle>("BorderStyle", -504),
        T::propget<&M::get_BorderStyle>("BorderStyle", -504),
        T::propput<&M::put_BorderWidth>("BorderWidth", -505),
        T::propget<&M::get_BorderWidth>("BorderWidth", -505),
        T::propput<&M::put_FillColor>("FillColor", -510),
        T::propget<&M::get_FillColor>("FillColor", -510),
        T::propput<&M::put_FillStyle>("FillStyle", -511),
        T::propget<&M::get_FillStyle>("FillStyle", -511),
        T::propput<&M::put_ForeColor>("ForeColor", -513),
        T::propget<&M::get_ForeColor>("ForeColor", -513),
        T::propput<&M::put_Enabled>("Enabled", -514, {.types = {VT_BOOL}}),
        T::propget<&M::get_Enabled>("Enabled", -514, {.types = {VT_BOOL}}),
        T::propput<&M::put_Caption>("Caption", -518),
        T::propget<&M::get_Caption>("Caption", -518),
        T::propput<&M::put_BorderVisible>("BorderVisible", -519, {.types = {VT_BOOL}}),
        T::propget<&M::get_BorderVisible>("BorderVisible", -519, {.types = {VT_BOOL}}),
        T::propget<&M::get_Login>("Login", 1),
        T::propput<&M::put_Login>("Login", 1),
        T::propget<&M::get_Password>("Password", 2),
        T::propput<&M::put_Password>("Password", 2),
        T::propget<&M::get_Server>("Server", 3),
        T::propput<&M::put_Server>("Server", 3),
        T::method<&M::StartSession>("StartSession", 4),
        T::method<&M::EndSession>("EndSession", 5),
        T::propget<&M::get_UserList>("UserList", 6),
        T::propput<&M::put_UserList>("UserList", 6),
    });
    return table;
}

} // namespace msgvw

using msgvw::kClasses;

// The macro stands outside the namespace, which is why kClasses is brought in by name just before
// it.
QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    // The class has to be registered first, as the entries below extend its key. If that fails,
    // nothing more is written.
    if (const HRESULT hr = plat::comServerRegister(kClasses, std::size(kClasses)); FAILED(hr))
        return hr;
    // What a container looks for in a control's class.
    const std::string key = msgvw::kClassKey;
    plat::regWriteText(plat::HKEY_CLASSES_ROOT, (key + "\\Control").c_str(), nullptr, "");
    // The value is the module's path, a comma and the number of the bitmap resource in it.
    plat::regWriteText(plat::HKEY_CLASSES_ROOT, (key + "\\ToolboxBitmap32").c_str(), nullptr,
                       plat::comServerModulePath() + ", 101");
    plat::regWriteText(plat::HKEY_CLASSES_ROOT, (key + "\\MiscStatus").c_str(), nullptr, "0");
    plat::regWriteText(plat::HKEY_CLASSES_ROOT, (key + "\\MiscStatus\\1").c_str(), nullptr, "131473");
    plat::regWriteText(plat::HKEY_CLASSES_ROOT, (key + "\\Version").c_str(), nullptr, "1.0");
    // The type library comes last, and its result is the one the caller gets.
    return plat::registerTypeLibrary(plat::comServerModulePath(), msgvw::kTypeLibrary);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    // The later steps run even if this one fails, so as much as possible is removed. The result
    // returned is that of the class alone.
    const HRESULT hr = plat::comServerUnregister(kClasses, std::size(kClasses));
    plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, msgvw::kClassKey);
    plat::unregisterTypeLibrary(msgvw::kTypeLibrary);
    return hr;
}
