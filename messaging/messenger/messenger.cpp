// messaging/messenger/messenger.cpp — the messenger component: its class and
// registration, the session start and end, the properties and the proxy,
// the events, and the teardown.

#include "messaging/messenger/messenger.h"

#include "messaging/toolkit/ozmictl.h"
#include "platform/comserver.h"
#include "platform/typelib.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace prly::messenger {

namespace {

constexpr const char* kWaitSection = "Messenger";
constexpr const char* kWaitSetting = "PLYN_MESSENGER_WAIT";
constexpr std::int32_t kWaitDefaultSeconds = 30;

HRESULT copyOut(const std::u16string& value, BSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = plat::SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

std::u16string textOf(BSTR value) { return std::u16string(plat::bstrView(value)); }

VARIANT_BOOL automationBool(bool value) { return value ? plat::VARIANT_TRUE : plat::VARIANT_FALSE; }

} // namespace

plat::Variant textVariant(std::u16string_view text)
{
    plat::Variant v;
    v.bstrVal = plat::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (v.bstrVal)
        v.vt = VT_BSTR;
    return v;
}

plat::Variant utf8Variant(std::string_view text) { return plat::Variant::ofText(text); }

// --- construction and teardown ---

CVyxMessenger::CVyxMessenger() : point_(DIID__IVyxMessengerEvents, static_cast<IVyxMessenger*>(this), this)
{
    owner_->messenger = this;
    try {
        registry_ = std::make_unique<ComponentRegistry>(u"VyxPrly");
    } catch (...) {
        return;   // an object without a session: StartSession and EndSession fail
    }
    // Each service only when the one before it was made.
    try {
        community_ = new CommunityService(registry_.get());
        lookup_ = new LookupService(registry_.get());
        im_ = new InstantMessagingService(registry_.get());
        storage_ = new StorageService(registry_.get());
        awareness_ = new AwarenessService(registry_.get());
        directory_ = new DirectoryService(registry_.get());
    } catch (...) {
    }
    if (!directory_)
        return;
    registry_->start();
    hub_ = std::make_unique<CVyxCommunityService>(*this);
    community_->addLoginListener(hub_.get());
    im_->addImServiceListener(hub_.get());
    awareness_->addServiceListener(hub_.get());
    // The resolvers and the group-content getter are made with the session,
    // outside the state's lock, as every toolkit part must be.
    userResolver_ = std::make_unique<Resolver>(lookup_->createResolver(true, false, true, false));
    groupResolver_ = std::make_unique<Resolver>(lookup_->createResolver(true, false, false, true));
    userResolver_->addResolveListener(hub_.get());
    groupResolver_->addResolveListener(hub_.get());
    groupContentGetter_ = std::make_unique<GroupContentGetter>(lookup_->createGroupContentGetter());
    groupContentGetter_->addGroupContentListener(hub_.get());
}

CVyxMessenger::~CVyxMessenger()
{
    {
        // Events still waiting in the loop are dropped: nobody is left to hear them.
        std::lock_guard<std::mutex> held(owner_->lock);
        owner_->messenger = nullptr;
    }
    releaseToolkit();
}

void CVyxMessenger::releaseToolkit()
{
    if (loggedIn_)
        EndSession();
    {
        auto held = hold();
        sendingQueue_.clear();
        receivingQueue_.clear();
    }
    if (registry_ && hub_) {
        for (Resolver* r : {userResolver_.get(), groupResolver_.get()})
            if (r)
                r->removeResolveListener(hub_.get());
        if (groupContentGetter_)
            groupContentGetter_->removeGroupContentListener(hub_.get());
        im_->removeImServiceListener(hub_.get());
        storage_->removeStorageListener(hub_.get());
        community_->removeLoginListener(hub_.get());
        awareness_->removeServiceListener(hub_.get());
        directory_->removeDirectoryServiceListener(hub_.get());
        if (watchList_) {
            watchList_->removeAttributeListener(hub_.get());
            watchList_->removeStatusListener(hub_.get());
        }
        registry_->getDispatcher()->waitIdle(std::chrono::milliseconds(2000));
        std::vector<std::unique_ptr<CVyxMsgListener>> conversations;
        std::array<DirectorySlot, kDirectorySlots> directories;
        {
            auto held = hold();
            conversations.swap(listeners_);
            for (auto& r : retired_)
                conversations.push_back(std::move(r));
            retired_.clear();
            directories.swap(directories_);
            directoryCount_ = 0;
            for (auto& list : peopleLists_)
                list.reset();
        }
        for (auto& c : conversations)
            c->im().removeImListener(c.get());
        conversations.clear();
        for (DirectorySlot& d : directories)
            if (d.handle)
                d.handle->removeDirectoryListener(hub_.get());
        directories = {};
        watchList_.reset();
        userResolver_.reset();
        groupResolver_.reset();
        groupContentGetter_.reset();
        registry_->stop();
    }
    registry_.reset();   // and with it the six services
    hub_.reset();
    point_.unadviseAll();
}

void* CVyxMessenger::findInterface(REFIID iid) noexcept
{
    return plat::interfaceOf(iid, {{&IID_IVyxMessenger, static_cast<IVyxMessenger*>(this)},
                                   {&plat::IID_IDispatch, static_cast<IVyxMessenger*>(this)},
                                   {&plat::IID_IConnectionPointContainer,
                                    static_cast<plat::IConnectionPointContainer*>(this)},
                                   {&plat::IID_ISupportErrorInfo, static_cast<plat::ISupportErrorInfo*>(this)}});
}

HRESULT CVyxMessenger::EnumConnectionPoints(plat::IEnumConnectionPoints** points)
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}

HRESULT CVyxMessenger::FindConnectionPoint(REFIID iid, plat::IConnectionPoint** point)
{
    if (point == nullptr)
        return E_POINTER;
    *point = nullptr;
    if (iid != DIID__IVyxMessengerEvents)
        return plat::CONNECT_E_NOCONNECTION;
    point_.AddRef();
    *point = &point_;
    return S_OK;
}

HRESULT CVyxMessenger::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_IVyxMessenger ? S_OK : S_FALSE; }

ExrmCommMngr* CVyxMessenger::loop() const
{
    return registry_ && registry_->getConnection() ? &registry_->getConnection()->manager() : nullptr;
}

// The object is apartment-threaded: its sinks were advised on the thread
// that made it and may count on being called there only. What the toolkit
// reports on the dispatcher thread is posted to the session's loop, which
// that thread pumps (in the members that wait and in vyxprly_messengerPump),
// so one batch reaches every sink, in advise order, within one turn of the
// loop.
void CVyxMessenger::raise(Outbox& out)
{
    if (out.events().empty())
        return;
    ExrmCommMngr* manager = std::this_thread::get_id() == ownerThread_ ? nullptr : loop();
    if (!manager) {
        raiseHere(out.events());
        return;
    }
    auto events = std::make_shared<std::vector<Outbox::Event>>(std::move(out.events()));
    out.events().clear();
    manager->post([owner = owner_, events] {
        IVyxMessenger* messenger = nullptr;
        {
            std::lock_guard<std::mutex> held(owner->lock);
            if (!owner->messenger)
                return;
            messenger = owner->messenger;
            messenger->AddRef();   // a sink may drop the last reference of its own
        }
        static_cast<CVyxMessenger*>(messenger)->raiseHere(*events);
        messenger->Release();
    });
}

void CVyxMessenger::raiseHere(std::vector<Outbox::Event>& events)
{
    for (Outbox::Event& e : events)
        point_.raise(e.id, e.args.data(), static_cast<UINT>(e.args.size()));
    events.clear();
}

void CVyxMessenger::waitUntil(const std::function<bool()>& done)
{
    ExrmCommMngr* manager = loop();
    const std::int32_t seconds = OzmiControlInt(kWaitSetting, kWaitDefaultSeconds, kWaitSection).value();
    auto finished = [&] {
        auto held = hold();
        return done();
    };
    if (!manager)
        return;
    manager->runUntil(finished, (seconds > 0 ? seconds : kWaitDefaultSeconds) * 1000);
    // Events posted before the answer was marked reach the sinks before the
    // caller hears the answer.
    manager->pump(0);
}

void CVyxMessenger::wake()
{
    if (ExrmCommMngr* manager = loop())
        manager->post([] {});
}

std::int32_t CVyxMessenger::newMessageId()
{
    // The second of the message, as callers know it, unless an earlier
    // message of this session has it already: ids stay unique.
    const auto now = static_cast<std::int32_t>(std::time(nullptr));
    lastMessageId_ = now > lastMessageId_ ? now : lastMessageId_ + 1;
    return lastMessageId_;
}

// --- properties ---

HRESULT CVyxMessenger::get_Login(BSTR* value)
{
    auto held = hold();
    return copyOut(login_, value);
}
HRESULT CVyxMessenger::put_Login(BSTR value)
{
    auto held = hold();
    login_ = textOf(value);
    return S_OK;
}
HRESULT CVyxMessenger::get_Password(BSTR* value)
{
    auto held = hold();
    return copyOut(password_, value);
}
HRESULT CVyxMessenger::put_Password(BSTR value)
{
    auto held = hold();
    password_ = textOf(value);
    return S_OK;
}
HRESULT CVyxMessenger::get_Server(BSTR* value)
{
    auto held = hold();
    return copyOut(server_, value);
}
HRESULT CVyxMessenger::put_Server(BSTR value)
{
    auto held = hold();
    server_ = textOf(value);
    return S_OK;
}
HRESULT CVyxMessenger::get_IsLoggedIn(VARIANT_BOOL* value)
{
    if (value == nullptr)
        return E_POINTER;
    auto held = hold();
    *value = automationBool(loggedIn_);
    return S_OK;
}
HRESULT CVyxMessenger::get_TextHeaderOn(VARIANT_BOOL* value)
{
    if (value == nullptr)
        return E_POINTER;
    auto held = hold();
    *value = automationBool(textHeaderOn_);
    return S_OK;
}
HRESULT CVyxMessenger::put_TextHeaderOn(VARIANT_BOOL value)
{
    auto held = hold();
    textHeaderOn_ = value != 0;
    return S_OK;
}

HRESULT CVyxMessenger::SetProxy(SHORT sProxyType, SHORT sServerPort, BSTR bstrProxyName, SHORT sProxyPort,
                                SHORT sDNSResolve, BSTR bstrProxyUser, BSTR bstrProxyPW)
{
    if (sProxyType < 0 || sProxyType > 4)
        return E_INVALIDARG;
    auto held = hold();
    proxyType_ = sProxyType;
    // The port travels in a 16-bit signed argument: ports above 32767 come
    // negative and are taken as the port they are, not as "none given".
    const auto port = static_cast<std::uint16_t>(sServerPort);
    serverPort_ = port != 0 ? port : kDefaultServerPort;
    if (sProxyType == 0)
        return S_OK;
    // A proxy the caller names is kept for the next session start, not
    // dropped: the login goes through it.
    proxyName_ = textOf(bstrProxyName);
    proxyPort_ = static_cast<std::uint16_t>(sProxyPort);
    dnsMode_ = sDNSResolve;
    proxyUser_ = textOf(bstrProxyUser);
    proxyPassword_ = textOf(bstrProxyPW);
    return S_OK;
}

std::unique_ptr<ProxySettings> CVyxMessenger::proxyForLogin()
{
    auto held = hold();
    const auto resolve = static_cast<std::uint16_t>(dnsMode_ == 1 ? 1 : dnsMode_ == 2 ? 0 : 2);
    std::unique_ptr<ProxySettings> proxy;
    switch (proxyType_) {
    case 1:
        proxy = std::make_unique<ProxySettings>(proxyName_, proxyPort_, login_);
        proxy->setServerPort(serverPort_);
        break;
    case 2:
        proxy = std::make_unique<ProxySettings>(proxyName_, proxyPort_, 0, proxyUser_, proxyPassword_, resolve);
        proxy->setServerPort(serverPort_);
        break;
    case 3:
    case 4:
        proxy = std::make_unique<ProxySettings>(proxyName_, proxyPort_, serverPort_, proxyType_ == 3, proxyUser_,
                                                proxyPassword_);
        break;
    default:
        proxy = std::make_unique<ProxySettings>(serverPort_, false);
    }
    return proxy;
}

// --- the session ---

HRESULT CVyxMessenger::StartSession()
{
    if (!community_ || !hub_)
        return E_FAIL;
    std::u16string server, login, password;
    {
        auto held = hold();
        server = server_;
        login = login_;
        password = password_;
    }
    const std::unique_ptr<ProxySettings> proxy = proxyForLogin();
    community_->setProxy(*proxy);
    community_->loginByPassword(server, login, password, 0);
    return S_OK;
}

HRESULT CVyxMessenger::EndSession()
{
    if (!community_ || !hub_)
        return E_FAIL;
    community_->logout();
    return S_OK;
}

void CVyxCommunityService::loggedIn(LoginEvent)
{
    Outbox out;
    {
        auto held = m_.hold();
        m_.loggedIn_ = true;
        m_.onLoggedIn(out);
        out.add(kOnSessionActive);
    }
    m_.raise(out);
    m_.im_->registerImType(kImTypeText);
    m_.im_->registerImType(kImTypeVyx);
    m_.storage_->addStorageListener(this);
}

void CVyxMessenger::onLoggedIn(Outbox&)
{
    if (!awareness_ || !community_)
        return;
    if (directory_)
        directory_->addDirectoryServiceListener(hub_.get());
    awareness_->addAttributeFilter({kServerDirectoryAttribute});
    if (!ownServer_)
        if (Login* login = community_->getLogin())
            ownServer_ = std::make_unique<PLYNServer>(login->getMyUserInstance().getServer());
    directorySupport_ = false;
    watchOwnServer();
}

// The watch list is made once the awareness service can serve it: a list
// made before then is inert and is made again.
void CVyxMessenger::watchOwnServer()
{
    if (!watchList_ || watchList_->handle() == -1) {
        watchList_ = std::make_unique<WatchList>(awareness_->createWatchList());
        if (watchList_->handle() == -1)
            return;
        watchList_->addAttributeListener(hub_.get());
        if (watchingStatus_)
            watchList_->addStatusListener(hub_.get());
        for (auto& list : peopleLists_)
            if (list)
                for (CVyxPLYNPerson& p : list->persons)
                    if (p.user)
                        watchList_->addItem(*p.user);
    }
    if (ownServer_)
        watchList_->addItem(*ownServer_);
}

void CVyxCommunityService::serviceAvailable(AwarenessServiceEvent)
{
    auto held = m_.hold();
    if (m_.loggedIn_ && (!m_.watchList_ || m_.watchList_->handle() == -1))
        m_.watchOwnServer();
}

void CVyxCommunityService::loggedOut(LoginEvent)
{
    Outbox out;
    {
        auto held = m_.hold();
        m_.onLoggedOut(out);
        for (auto& list : m_.peopleLists_)
            if (list && list->activated)
                list->empty();
        m_.loggedIn_ = false;
        out.add(kOnSessionInactive);
    }
    m_.storage_->removeStorageListener(this);
    // The sinks hear of the session's end before any waiting caller is let go.
    m_.raise(out);
    {
        auto held = m_.hold();
        // Whoever waits for an answer of this session has none coming.
        for (auto& [id, wait] : m_.resolveWaits_)
            wait->done = true;
        m_.resolveWaits_.clear();
        if (m_.listOfListsWait_)
            m_.listOfListsWait_->done = true;
    }
    m_.wake();
}

void CVyxMessenger::onLoggedOut(Outbox&)
{
    emptyDirectories();
    if (directory_)
        directory_->removeDirectoryServiceListener(hub_.get());
    if (watchList_ && ownServer_)
        watchList_->removeItem(*ownServer_);
    ownServer_.reset();
    if (awareness_)
        awareness_->removeAttributeFilter({kServerDirectoryAttribute});
    directorySupport_ = false;
}

HRESULT CVyxMessenger::GetDefaultComponentId(LONG* plCompId)
{
    if (plCompId == nullptr)
        return E_POINTER;
    *plCompId = 0;
    {
        auto held = hold();
        if (!loggedIn_)
            return E_FAIL;
    }
    char host[101] = {};
    std::uint32_t value = 0;
    if (::gethostname(host, sizeof host - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
            std::memcpy(&value, &address->sin_addr, sizeof value);   // the four bytes as they lie
            ::freeaddrinfo(found);
        }
    }
    // A host without an address, or one too small to tell hosts apart.
    if (value <= 100)
        value = static_cast<std::uint32_t>(std::time(nullptr));
    *plCompId = static_cast<LONG>(value);
    return S_OK;
}

// --- registration ---

const plat::DispatchTable& messengerTable()
{
    using T = plat::DispatchTableOf<IVyxMessenger>;
    using M = IVyxMessenger;
    static const plat::DispatchTable table(IID_IVyxMessenger, {
        T::propget<&M::get_Login>("Login", 1),
        T::propput<&M::put_Login>("Login", 1),
        T::propget<&M::get_Password>("Password", 2),
        T::propput<&M::put_Password>("Password", 2),
        T::propget<&M::get_Server>("Server", 3),
        T::propput<&M::put_Server>("Server", 3),
        T::method<&M::StartSession>("StartSession", 4),
        T::method<&M::EndSession>("EndSession", 5),
        T::propget<&M::get_IsLoggedIn>("IsLoggedIn", 6, {.types = {VT_BOOL}}),
        T::method<&M::SetReceiveFormat>("SetReceiveFormat", 7, {.types = {0, 0, VT_BOOL}}),
        T::method<&M::DeleteMessageFromQ>("DeleteMessageFromQ", 8),
        T::method<&M::SendMessagingMessage>("SendMessagingMessage", 9),
        T::method<&M::GetReceiveFormat>("GetReceiveFormat", 10, {.result = true, .types = {0, 0, VT_BOOL}}),
        T::method<&M::GetOriginatorName>("GetOriginatorName", 11, {.result = true}),
        T::method<&M::GetDefaultComponentId>("GetDefaultComponentId", 12, {.result = true}),
        T::method<&M::ResolveUsers>("ResolveUsers", 13),
        T::method<&M::SetProxy>("SetProxy", 14),
        T::propget<&M::get_TextHeaderOn>("TextHeaderOn", 15, {.types = {VT_BOOL}}),
        T::propput<&M::put_TextHeaderOn>("TextHeaderOn", 15, {.types = {VT_BOOL}}),
        T::method<&M::InitList>("InitList", 16),
        T::method<&M::UpdateList>("UpdateList", 17, {.types = {0, VT_BOOL}}),
        T::method<&M::StoreList>("StoreList", 18),
        T::method<&M::DeleteList>("DeleteList", 19),
        T::method<&M::AddToListStorageFmt>("AddToListStorageFmt", 20),
        T::method<&M::StoreListOfLists>("StoreListOfLists", 21),
        T::method<&M::GetListOfLists>("GetListOfLists", 22, {.result = true}),
        T::propget<&M::get_DirectorySupport>("DirectorySupport", 23, {.types = {VT_BOOL}}),
        T::method<&M::GetDirectories>("GetDirectories", 24, {.result = true}),
        T::method<&M::GetDirectoryContent>("GetDirectoryContent", 25),
    });
    return table;
}

namespace {

const plat::ComClassRegistration kMessengerClass{CLSID_VyxMessenger,
                                                 "ORV TLXQAN Parleyon Messenger Class",
                                                 "ORV.TLXQAN.Messaging.Parleyon.1",
                                                 "ORV.TLXQAN.Messaging.Parleyon",
                                                 "Apartment",
                                                 "{51414E50-524B-11D3-A495-00104BF94A28}",
                                                 true,
                                                 false};
const plat::ComClassEntry kClasses[] = {{kMessengerClass, plat::createComObject<CVyxMessenger>}};
const plat::TypeLibraryInterface kInterfaces[] = {{IID_IVyxMessenger, "IVyxMessenger"},
                                                  {DIID__IVyxMessengerEvents, "_IVyxMessengerEvents"}};
const plat::TypeLibraryRegistration kTypeLibrary{LIBID_QANPRLYLib, "1.0", "ORV TLXQAN Parleyon Type Library",
                                                 kInterfaces, std::size(kInterfaces)};

} // namespace

} // namespace prly::messenger

using prly::messenger::kClasses;
using prly::messenger::kTypeLibrary;

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    if (const HRESULT hr = plat::comServerRegister(kClasses, std::size(kClasses)); FAILED(hr))
        return hr;
    return plat::registerTypeLibrary(plat::comServerModulePath(), kTypeLibrary);
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    const HRESULT hr = plat::comServerUnregister(kClasses, std::size(kClasses));
    const HRESULT library = plat::unregisterTypeLibrary(kTypeLibrary);
    if (FAILED(hr))
        return hr;
    // A library whose keys may not be touched still counts as unregistered.
    return FAILED(library) && library != plat::TYPE_E_REGISTRYACCESS ? library : S_OK;
}

// The messenger's connection works on the thread that made it, which pumps
// it: a program that waits in its own message loop (the message views and
// the message sender) calls this from that loop, as the connection's socket
// notifications would arrive there. S_OK once pumped (waiting at most
// timeoutMs for something to handle); E_INVALIDARG for an object that is no
// messenger of this module.
QAN_EXPORT_C HRESULT vyxprly_messengerPump(plat::IUnknown* object, DWORD timeoutMs)
{
    if (!object)
        return plat::E_INVALIDARG;
    prly::IVyxMessenger* messenger = nullptr;
    if (FAILED(object->QueryInterface(prly::IID_IVyxMessenger, reinterpret_cast<void**>(&messenger))) || !messenger)
        return plat::E_INVALIDARG;
    auto* inner = dynamic_cast<prly::messenger::CVyxMessenger*>(messenger);
    HRESULT hr = plat::E_INVALIDARG;
    if (inner) {
        if (prly::ExrmCommMngr* loop = inner->loop())
            loop->pump(static_cast<int>(std::min<DWORD>(timeoutMs, 60000)));
        hr = S_OK;
    }
    messenger->Release();
    return hr;
}
