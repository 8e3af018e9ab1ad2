// messaging/services/community/plyncomm.cpp — the community service and its
// part, the relogin ticks, announcements, and the login handle.

#include "messaging/services/community/plyncomm.h"

#include "messaging/toolkit/exrmcomm.h"
#include "messaging/toolkit/wdqkconn.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <typeinfo>

namespace prly {

namespace {

// Losses after which the service logs in again by itself (besides
// 0x80000220 towards the host of the last good login).
constexpr std::uint32_t kRecoverable[] = {
    0x80000205u, 0x8000020Bu, 0x8000020Cu, 0x80000214u, 0x8000021Eu, 0x8000021Fu, 0x80000221u,
    0x80000222u, 0x80000223u, 0x80000224u, 0x80000225u, 0x80000226u, 0x8000022Fu,
};
constexpr std::uint32_t kLostToSameHost = 0x80000220u;

std::uint64_t steadyMs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

// --- events ---

AnnouncementEvent::AnnouncementEvent(const AnnouncementEvent& other)
    : PLYNEvent(other), text(other.text), flag(other.flag), sender(other.sender)
{
    for (const auto& r : other.recipients)
        addRecipients({r.get()});
}

void AnnouncementEvent::addRecipients(const std::vector<const PLYNObject*>& objects)
{
    for (const PLYNObject* o : objects) {
        if (const auto* user = dynamic_cast<const PLYNUser*>(o); user && !dynamic_cast<const PLYNUserInstance*>(o))
            recipients.push_back(std::make_unique<PLYNUser>(*user));
        else if (const auto* group = dynamic_cast<const PLYNGroup*>(o))
            recipients.push_back(std::make_unique<PLYNGroup>(*group));
    }
}

// --- the handle ---

CommunityService::CommunityService(ComponentRegistry* registry)
    : PLYNServiceHandle(kName, registry),
      impl_(new CommunityServiceImpl(registry, registry ? registry->getConnection() : nullptr))
{
    adoptPart(impl_);
}

CommunityService::~CommunityService()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    announcementListeners_.clear();
    serviceListeners_.clear();
    adminListeners_.clear();
    loginListeners_.clear();
}

void CommunityService::addLoginListener(LoginListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    loginListeners_.add(kEventLoggedIn, l, &LoginListener::loggedIn);
    loginListeners_.add(kEventLoggedOut, l, &LoginListener::loggedOut);
}

void CommunityService::removeLoginListener(LoginListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    loginListeners_.remove(kEventLoggedIn, l, &LoginListener::loggedIn);
    loginListeners_.remove(kEventLoggedOut, l, &LoginListener::loggedOut);
}

void CommunityService::addAdminMsgListener(AdminMsgListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    adminListeners_.add(kEventArrived, l, &AdminMsgListener::adminMsgReceived);
}

void CommunityService::removeAdminMsgListener(AdminMsgListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    adminListeners_.remove(kEventArrived, l, &AdminMsgListener::adminMsgReceived);
}

void CommunityService::addServiceListener(ServiceListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    serviceListeners_.add(kEventArrived, l, &ServiceListener::serviceAvailable);
}

void CommunityService::removeServiceListener(ServiceListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    serviceListeners_.remove(kEventArrived, l, &ServiceListener::serviceAvailable);
}

void CommunityService::addAnnouncementListener(AnnouncementListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    announcementListeners_.add(kEventArrived, l, &AnnouncementListener::announcementReceived);
}

void CommunityService::removeAnnouncementListener(AnnouncementListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    announcementListeners_.remove(kEventArrived, l, &AnnouncementListener::announcementReceived);
}

namespace {

LoginEvent* loginRequest(std::int32_t type, PLYNComponentPart* source, const std::u16string& host,
                         const std::u16string& name, const std::u16string& secret, std::uint32_t address)
{
    auto* e = new LoginEvent(type, source);
    e->host = host;
    e->loginName = name;
    e->secret = secret;
    e->clientAddress = address;
    return e;
}

} // namespace

void CommunityService::loginByPassword(const std::u16string& host, const std::u16string& loginName,
                                       const std::u16string& password, std::uint32_t clientAddress)
{
    queueEvent(loginRequest(kRequestLoginByPassword, this, host, loginName, password, clientAddress));
}

void CommunityService::loginByToken(const std::u16string& host, const std::u16string& loginName,
                                    const std::u16string& token, std::uint32_t clientAddress)
{
    queueEvent(loginRequest(kRequestLoginByToken, this, host, loginName, token, clientAddress));
}

void CommunityService::loginByName(const std::u16string& host, const std::u16string& loginName,
                                   std::uint32_t clientAddress)
{
    queueEvent(loginRequest(kRequestLoginByName, this, host, loginName, u"", clientAddress));
}

void CommunityService::logout() { queueEvent(new LoginEvent(kRequestLogout, this)); }

Login* CommunityService::getLogin() const { return loggedIn_ ? impl_->login() : nullptr; }

std::uint16_t CommunityService::getLoginType() const { return impl_->loginType; }
void CommunityService::setLoginType(std::uint16_t type) { impl_->loginType = type; }
void CommunityService::setProxy(const ProxySettings& settings) { impl_->proxy = settings.record(); }
void CommunityService::setProxyTimeout(std::uint16_t seconds) { impl_->proxy.timeout = seconds; }
void CommunityService::setAgentName(const std::u16string& name) { impl_->setAgentName(OzmiRcString(name)); }
void CommunityService::setAutoRelogin(bool on) { impl_->autoRelogin = on; }

void CommunityService::setInitialStatus(std::uint8_t flag, const UserStatusRef& status)
{
    impl_->handshakeFlag = flag;
    impl_->initialStatus = status;
}

void CommunityService::senseService(std::uint32_t serviceType) { queueEvent(new ServiceEvent(0, this, serviceType)); }

void CommunityService::sendAnnouncement(const std::vector<const PLYNObject*>& recipients, bool flag,
                                        const std::u16string& text)
{
    auto* e = new AnnouncementEvent(0, this);
    e->addRecipients(recipients);
    e->flag = flag;
    e->text = text;
    queueEvent(e);
}

void CommunityService::processEvent(PLYNEvent& event)
{
    if (isExactly<LoginEvent>(event)) {
        if (event.getType() == kEventLoggedIn) {
            impl_->ensureLogin();
            loggedIn_ = true;
        } else if (event.getType() == kEventLoggedOut) {
            loggedIn_ = false;
        }
        fireUnder(lock_, loginListeners_, static_cast<LoginEvent&>(event));
    } else if (isExactly<AdminMsgEvent>(event)) {
        fireUnder(lock_, adminListeners_, static_cast<AdminMsgEvent&>(event));
    } else if (isExactly<ServiceEvent>(event)) {
        fireUnder(lock_, serviceListeners_, static_cast<ServiceEvent&>(event));
    } else if (isExactly<AnnouncementEvent>(event)) {
        fireUnder(lock_, announcementListeners_, static_cast<AnnouncementEvent&>(event));
    } else {
        PLYNComponentPart::processEvent(event);
    }
}

// --- the part ---

// What the connection tells the part; only posts or records.
struct CommunityServiceImpl::Adapter final : PLYNBaseListener {
    explicit Adapter(CommunityServiceImpl* owner) : owner(owner) {}
    void onLoggedIn() override { owner->connectionLoggedIn(); }
    void onLoggedOut(std::uint32_t reason) override { owner->connectionLoggedOut(reason); }
    void onServiceSensed(std::uint32_t type) override
    {
        owner->queueEvent(new ServiceEvent(kEventArrived, owner, type));
    }
    void onAdminMessage(const OzmiRcString& text) override
    {
        owner->queueEvent(new AdminMsgEvent(kEventArrived, owner, text.toWide()));
    }
    void onMulticast(const WdqkLoginInfo& sender, std::uint16_t type, const OzmiOpaque& data) override
    {
        owner->connectionMulticast(sender, type, data);
    }
    CommunityServiceImpl* owner;
};

// The relogin ticks run on the connection's thread, from its manager's
// dispatch; the part may go first.
struct CommunityServiceImpl::Ticker : ExrmDispatchable {
    std::mutex lock;
    CommunityServiceImpl* owner = nullptr;
    void dispatch() override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (owner)
            owner->pollRelogin();
    }
};

ProxySettings::ProxySettings(std::uint16_t serverPort, bool useBrowserSettings)
    : record_(ExrmProxyData::none(serverPort, useBrowserSettings))
{
}

ProxySettings::ProxySettings(const std::u16string& proxyHost, std::uint16_t proxyPort, const std::u16string& userName)
    : record_(ExrmProxyData::socks4(OzmiRcString(proxyHost), proxyPort, OzmiRcString(userName), 0, 1))
{
}

ProxySettings::ProxySettings(const std::u16string& proxyHost, std::uint16_t proxyPort, std::uint16_t socks5Option,
                             const std::u16string& userName, const std::u16string& password,
                             std::uint16_t resolveMode)
    : record_(ExrmProxyData::socks5(OzmiRcString(proxyHost), proxyPort, socks5Option, OzmiRcString(userName),
                                    OzmiRcString(password), resolveMode, 0))
{
}

ProxySettings::ProxySettings(const std::u16string& proxyHost, std::uint16_t proxyPort, std::uint16_t serverPort,
                             bool useConnect, const std::u16string& userName, const std::u16string& password)
    : record_(ExrmProxyData::http(OzmiRcString(proxyHost), proxyPort, serverPort, useConnect, OzmiRcString(userName),
                                  OzmiRcString(password)))
{
}

void ProxySettings::setServerPort(std::uint16_t port)
{
    // The record keeps the port of the direct and SOCKS kinds as the wire has it.
    record_.serverPort = record_.kind <= kProxySocks5 ? htons(port) : port;
}

void CommunityServiceImpl::setAgentName(const OzmiRcString& name)
{
    onConnection([name](PLYNConnection& c) { c.setAgentName(name); });
}

CommunityServiceImpl::CommunityServiceImpl(ComponentRegistry* registry, PLYNConnection* connection)
    : PLYNServicePart(CommunityService::kName, registry), connection_(connection),
      adapter_(std::make_unique<Adapter>(this)), clock_(steadyMs)
{
    if (!connection_)
        return;
    connection_->addConnectionListener(adapter_.get());
    auto* ticker = new Ticker;
    ticker->owner = this;
    ticker_.reset(ticker);
    connection_->manager().post([c = connection_, ticker] {
        if (PLYNConnection::references() != 0)
            c->manager().registerDispatch(ticker);
    });
}

CommunityServiceImpl::~CommunityServiceImpl()
{
    if (connection_) {
        connection_->removeConnectionListener(adapter_.get());
        Ticker* ticker = ticker_.release();
        {
            std::lock_guard<std::mutex> hold(ticker->lock);
            ticker->owner = nullptr;
        }
        connection_->manager().post([c = connection_, ticker] {
            if (PLYNConnection::references() != 0)
                c->manager().unregisterDispatch(ticker);
            delete ticker;
        });
    }
    std::lock_guard<std::recursive_mutex> hold(lock_);
    login_.reset();
    stopTimerLocked();
}

void CommunityServiceImpl::setClock(Clock clock)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    clock_ = std::move(clock);
}

bool CommunityServiceImpl::reloginTimerRunning() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return timerRunning_;
}

bool CommunityServiceImpl::isRecoverable(std::uint32_t reason) const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (reason == kLostToSameHost)
        return host_ == lastLoggedInHost_ && !lastLoggedInHost_.empty();
    return std::find(std::begin(kRecoverable), std::end(kRecoverable), reason) != std::end(kRecoverable);
}

Login* CommunityServiceImpl::ensureLogin()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!login_)
        login_ = std::make_unique<Login>(getRegistry(), getName(), connection_);
    return login_.get();
}

void CommunityServiceImpl::onConnection(std::function<void(PLYNConnection&)> work)
{
    if (!connection_)
        return;
    connection_->manager().post([c = connection_, work = std::move(work)] {
        if (PLYNConnection::references() != 0)
            work(*c);
    });
}

void CommunityServiceImpl::processServiceEvent(PLYNEvent& event)
{
    if (isExactly<LoginEvent>(event) && event.getType() >= kRequestLoginByPassword &&
        event.getType() <= kRequestLogout) {
        event.setConsumed();
        request(static_cast<LoginEvent&>(event));
    } else if (isExactly<ServiceEvent>(event) && event.getType() == 0) {
        event.setConsumed();
        const std::uint32_t type = static_cast<ServiceEvent&>(event).serviceType;
        onConnection([type](PLYNConnection& c) { c.senseService(type); });
    } else if (isExactly<AnnouncementEvent>(event) && event.getType() == 0) {
        event.setConsumed();
        sendAnnouncement(static_cast<AnnouncementEvent&>(event));
    }
}

void CommunityServiceImpl::request(const LoginEvent& e)
{
    if (e.getType() == kRequestLogout) {
        logoutNow();
        return;
    }
    std::unique_lock<std::recursive_mutex> hold(lock_);
    if (loginPending_)
        return;   // one login at a time
    host_ = e.host;
    loginName_ = e.loginName;
    if (e.getType() != kRequestLoginByName)
        secret_ = e.secret;
    clientAddress_ = e.clientAddress;
    static constexpr std::uint16_t kMethods[] = {2, 1, 3};
    loginMethod_ = kMethods[e.getType()];
    startLogin(loginMethod_);
}

void CommunityServiceImpl::startLogin(std::uint16_t method)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (loginPending_ || method == 0)
        return;
    loginPending_ = true;
    ++loginAttempts_;
    const OzmiRcString host(host_), name(loginName_), secret(secret_);
    const std::uint32_t address = clientAddress_;
    const std::uint16_t type = loginType;
    const bool flag = handshakeFlag == 1;
    const UserStatus status = initialStatus.get();
    const ExrmProxyData viaProxy = proxy;
    onConnection([=](PLYNConnection& c) {
        c.setClientAddressOverride(address);
        switch (method) {
        case 2:
            c.loginByPassword(host, type, name, secret, flag, status, viaProxy, OzmiRcString());
            break;
        case 1:
            c.loginByToken(host, type, name, secret, flag, status, viaProxy, OzmiRcString());
            break;
        default: {
            WdqkAuthInfo byName;
            byName.authType = 3;
            c.loginWithAuthInfo(host, type, name, byName, flag, status, viaProxy, OzmiRcString());
            break;
        }
        }
    });
}

void CommunityServiceImpl::logoutNow()
{
    std::unique_lock<std::recursive_mutex> hold(lock_);
    if (timerRunning_) {
        reloginWanted_ = false;
        stopTimerLocked();
    }
    loginPending_ = false;
    if (connection_ && connection_->isLoggedInOrLoggingIn()) {
        onConnection([](PLYNConnection& c) { c.logout(0); });
        return;
    }
    loggedOutLocked(0, hold);
}

void CommunityServiceImpl::connectionLoggedIn()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    lastLoggedInHost_ = host_;
    reloginWanted_ = false;
    loginPending_ = false;
    stopTimerLocked();
    queueEvent(new LoginEvent(kEventLoggedIn, this));
}

void CommunityServiceImpl::connectionLoggedOut(std::uint32_t reason)
{
    std::unique_lock<std::recursive_mutex> hold(lock_);
    loggedOutLocked(reason, hold);
}

void CommunityServiceImpl::loggedOutLocked(std::uint32_t reason, std::unique_lock<std::recursive_mutex>&)
{
    loginPending_ = false;
    const bool recoverable = isRecoverable(reason);
    auto* e = new LoginEvent(kEventLoggedOut, this);
    e->reason = reason;
    e->recoverable = recoverable;
    if (recoverable && autoRelogin) {
        reloginWanted_ = true;
        if (timerRunning_) {
            delete e;   // a failed attempt while waiting: nothing to report
            return;
        }
        tickCount_ = 0;
        timerRunning_ = true;
        timerStart_ = clock_();
        queueEvent(e);
        return;
    }
    reloginWanted_ = false;
    stopTimerLocked();
    queueEvent(e);
}

void CommunityServiceImpl::stopTimerLocked()
{
    timerRunning_ = false;
    timerStart_ = 0;
}

void CommunityServiceImpl::pollRelogin()
{
    std::unique_lock<std::recursive_mutex> hold(lock_);
    // Every tick that is due, in order; one that ends the waiting stops the rest.
    while (timerRunning_ && clock_() >= timerStart_ + kReloginPeriodMs) {
        timerStart_ += kReloginPeriodMs;
        reloginTickLocked(hold);
    }
}

void CommunityServiceImpl::reloginTickLocked(std::unique_lock<std::recursive_mutex>& hold)
{
    if (tickCount_ == kReloginTicks) {
        tickCount_ = 0;
        loggedOutLocked(0, hold);
        return;
    }
    ++tickCount_;
    if (reloginWanted_) {
        reloginWanted_ = false;
        startLogin(loginMethod_);
    }
}

void CommunityServiceImpl::connectionMulticast(const WdqkLoginInfo& sender, std::uint16_t msgType,
                                               const OzmiOpaque& data)
{
    if (msgType != 0)
        return;
    auto* e = new AnnouncementEvent(kEventArrived, this);
    OzmiNdr r(data.length(), data.data());
    std::uint8_t flag = 0;
    OzmiRcString text;
    if (r.getByte(flag) && r.getString(text)) {
        e->flag = flag != 0;
        e->text = text.toWide();
    }
    const PLYNUserInstance instance(sender);
    e->sender = PLYNUser(instance.getId(), instance.getName(), instance.getDescription());
    queueEvent(e);
}

void CommunityServiceImpl::sendAnnouncement(const AnnouncementEvent& event)
{
    std::vector<OzmiRcString> keys;
    for (const auto& r : event.recipients) {
        const char* prefix = dynamic_cast<const PLYNGroup*>(r.get()) ? "@G " : "@U ";
        OzmiRcString key(prefix);
        key += OzmiRcString(r->getId().getIdText());
        keys.push_back(key);
    }
    OzmiNdr body;
    body.putByte(event.flag ? 1 : 0);
    body.putString(OzmiRcString(event.text));
    const OzmiOpaque data(body.offset(), body.data(), true);
    onConnection([keys, data](PLYNConnection& c) { c.multicast(keys, 0, data); });
}

// --- privacy ---

PLYNPrivacy::PLYNPrivacy(std::uint8_t mode) : list_(mode != 0) {}

PLYNPrivacy::PLYNPrivacy(const WdqkPrivacyList& list) : list_(list)
{
    for (const WdqkItem* item : list.items())
        users_.emplace_back(ObjectIdRef(item->id), item->name.toWide(), std::u16string());
}

void PLYNPrivacy::add(const PLYNUser& user)
{
    list_.add(WdqkItem(user.getId().toWdqkId(), OzmiRcString(user.getName())));
    users_.push_back(user);
}

void PLYNPrivacy::remove(const PLYNUser& user)
{
    list_.remove(user.getId().toWdqkId());
    std::erase_if(users_, [&](const PLYNUser& u) { return u.getId() == user.getId(); });
}

bool PLYNPrivacy::isAllowed(const PLYNUser& user) const { return list_.isAllowed(user.getId().toWdqkId()); }

// --- the login handle ---

class LoginImpl final : public PLYNComponentPart {
public:
    LoginImpl(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection)
        : PLYNComponentPart(name, registry), connection_(connection), adapter_(this)
    {
        if (connection_)
            connection_->addConnectionListener(&adapter_);
    }
    ~LoginImpl() override
    {
        if (connection_)
            connection_->removeConnectionListener(&adapter_);
    }
    void processEvent(PLYNEvent& event) override
    {
        if (event.getType() != 0 || event.isPlain()) {
            PLYNComponentPart::processEvent(event);
            return;
        }
        if (isExactly<MyStatusEvent>(event)) {
            const UserStatus status = static_cast<MyStatusEvent&>(event).status.get();
            post([status](PLYNConnection& c) { c.setStatus(status); });
        } else if (isExactly<MyPrivacyEvent>(event)) {
            const WdqkPrivacyList list = static_cast<MyPrivacyEvent&>(event).privacy.toWdqkPrivacyList();
            post([list](PLYNConnection& c) { c.setPrivacyList(list); });
        } else if (isExactly<MyNameEvent>(event)) {
            const OzmiRcString name(static_cast<MyNameEvent&>(event).name);
            post([name](PLYNConnection& c) { c.setUserName(name); });
        } else {
            PLYNComponentPart::processEvent(event);
            return;
        }
        event.setConsumed();
    }

private:
    void post(std::function<void(PLYNConnection&)> work)
    {
        if (!connection_)
            return;
        connection_->manager().post([c = connection_, work = std::move(work)] {
            if (PLYNConnection::references() != 0)
                work(*c);
        });
    }
    struct Adapter final : PLYNBaseListener {
        explicit Adapter(LoginImpl* owner) : owner(owner) {}
        void onMyStatusChanged(const UserStatus& s) override
        {
            owner->queueEvent(new MyStatusEvent(kEventArrived, owner, UserStatusRef(s)));
        }
        void onMyPrivacyChanged(const WdqkPrivacy& p) override
        {
            owner->queueEvent(new MyPrivacyEvent(kEventArrived, owner, PLYNPrivacy(p.list)));
        }
        void onPrivacyDenied(std::uint32_t reason) override
        {
            owner->queueEvent(new MyPrivacyEvent(kEventRefused, owner, PLYNPrivacy(), reason));
        }
        void onMyUserNameChanged(const OzmiRcString& name) override
        {
            owner->queueEvent(new MyNameEvent(kEventArrived, owner, name.toWide()));
        }
        void onUserNameDenied(std::uint32_t reason) override
        {
            owner->queueEvent(new MyNameEvent(kEventRefused, owner, u"", reason));
        }
        LoginImpl* owner;
    };
    PLYNConnection* connection_;
    Adapter adapter_;
};

Login::Login(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection)
    : PLYNComponentPart(name, registry), connection_(connection), impl_(new LoginImpl(registry, name, connection))
{
}

Login::~Login()
{
    delete impl_;   // on the dispatcher thread, as its owner goes
    std::lock_guard<std::recursive_mutex> hold(lock_);
    nameListeners_.clear();
    privacyListeners_.clear();
    statusListeners_.clear();
}

void Login::addMyStatusListener(MyStatusListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    statusListeners_.add(kEventArrived, l, &MyStatusListener::myStatusChanged);
}

void Login::removeMyStatusListener(MyStatusListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    statusListeners_.remove(kEventArrived, l, &MyStatusListener::myStatusChanged);
}

void Login::addMyPrivacyListener(MyPrivacyListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    privacyListeners_.add(kEventArrived, l, &MyPrivacyListener::myPrivacyChanged);
    privacyListeners_.add(kEventRefused, l, &MyPrivacyListener::myPrivacyDenied);
}

void Login::removeMyPrivacyListener(MyPrivacyListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    privacyListeners_.remove(kEventArrived, l, &MyPrivacyListener::myPrivacyChanged);
    privacyListeners_.remove(kEventRefused, l, &MyPrivacyListener::myPrivacyDenied);
}

void Login::addMyNameListener(MyNameListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    nameListeners_.add(kEventArrived, l, &MyNameListener::myNameChanged);
    nameListeners_.add(kEventRefused, l, &MyNameListener::myNameDenied);
}

void Login::removeMyNameListener(MyNameListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    nameListeners_.remove(kEventArrived, l, &MyNameListener::myNameChanged);
    nameListeners_.remove(kEventRefused, l, &MyNameListener::myNameDenied);
}

void Login::setMyStatus(const UserStatusRef& status) { queueEvent(new MyStatusEvent(0, this, status)); }
void Login::setMyPrivacy(const PLYNPrivacy& privacy) { queueEvent(new MyPrivacyEvent(0, this, privacy)); }
void Login::changeMyName(const std::u16string& name) { queueEvent(new MyNameEvent(0, this, name)); }

UserStatusRef Login::getMyStatus() const
{
    return connection_ ? UserStatusRef(connection_->ownStatus()) : UserStatusRef();
}

PLYNPrivacy Login::getMyPrivacy() const
{
    return connection_ ? PLYNPrivacy(connection_->ownPrivacy().list) : PLYNPrivacy();
}

std::u16string Login::getMyName() const
{
    return connection_ ? connection_->ownLogin().userName.toWide() : std::u16string();
}

PLYNUserInstance Login::getMyUserInstance() const
{
    return connection_ ? PLYNUserInstance(connection_->ownLogin()) : PLYNUserInstance();
}

std::int32_t Login::getServerVersion() const
{
    if (!connection_ || connection_->serverVersion() == 0)
        return -1;
    return static_cast<std::int32_t>(connection_->serverVersion());
}

void Login::processEvent(PLYNEvent& event)
{
    if (isExactly<MyStatusEvent>(event))
        fireUnder(lock_, statusListeners_, static_cast<MyStatusEvent&>(event));
    else if (isExactly<MyPrivacyEvent>(event))
        fireUnder(lock_, privacyListeners_, static_cast<MyPrivacyEvent&>(event));
    else if (isExactly<MyNameEvent>(event))
        fireUnder(lock_, nameListeners_, static_cast<MyNameEvent&>(event));
    else
        PLYNComponentPart::processEvent(event);
}

} // namespace prly

namespace prly {

// --- who may see this user ---

namespace {

PLYNUser userOf(const WdqkItem& item) { return PLYNUser(ObjectIdRef(item.id), item.name.toWide(), u""); }

WdqkUserList listOf(const std::vector<PLYNUser>& users)
{
    WdqkUserList out;
    for (const PLYNUser& u : users)
        out.add(WdqkItem(u.getId().toWdqkId(), OzmiRcString(u.getName())));
    return out;
}

} // namespace

class APManagerImpl final : public PLYNComponentPart {
public:
    APManagerImpl(ComponentRegistry* registry, PLYNConnection* connection)
        : PLYNComponentPart(u"", registry), connection_(connection), adapter_(this)
    {
        if (connection_)
            connection_->addConnectionListener(&adapter_);
    }
    ~APManagerImpl() override
    {
        if (connection_)
            connection_->removeConnectionListener(&adapter_);
    }

    void processEvent(PLYNEvent& event) override
    {
        if (isDisposeOfMe(event)) {
            delete this;
            return;
        }
        const auto* e = dynamic_cast<const AwarenessPermissionEvent*>(&event);
        if (!e || event.getType() < kRequestAllowUsers || event.getType() > kRequestDeclineRequests) {
            PLYNComponentPart::processEvent(event);
            return;
        }
        std::vector<PLYNUser> users = e->users ? *e->users : std::vector<PLYNUser>{};
        if (e->user)
            users.push_back(*e->user);
        switch (event.getType()) {
        case kRequestAllowUsers:
            visibility(true, users);
            break;
        case kRequestDisallowUsers:
        case kRequestDeclineRequests:
        case kRequestDeclineRequest:
            visibility(false, users);
            break;
        case kRequestAcceptRequest:
            if (e->user && asking(*e->user))
                visibility(true, users);
            break;
        default:
            return;
        }
        event.setConsumed();
    }

private:
    // Whether the user is among those asking: by id and community, so that a
    // namesake elsewhere gains nothing.
    bool asking(const PLYNUser& user) const
    {
        if (!connection_)
            return false;
        const WdqkUserList requesters = connection_->ownPrivacy().second;
        return requesters.find(user.getId().toWdqkId()) != nullptr;
    }
    void visibility(bool allow, const std::vector<PLYNUser>& users)
    {
        if (!connection_ || users.empty())
            return;
        connection_->manager().post([c = connection_, allow, list = listOf(users)] {
            if (PLYNConnection::references() == 0)
                return;
            if (allow)
                c->requestVisibility(list);
            else
                c->cancelVisibility(list);
        });
    }
    void report(std::int32_t type, std::shared_ptr<const std::vector<PLYNUser>> users,
                std::shared_ptr<const PLYNUser> user, std::int32_t value = 0)
    {
        auto* e = new AwarenessPermissionEvent(type, this);
        e->users = std::move(users);
        e->user = std::move(user);
        e->value = value;
        queueEvent(e);
    }
    void reportRequesters(const WdqkUserList& table)
    {
        if (table.count() == 0)
            return;
        auto users = std::make_shared<std::vector<PLYNUser>>();
        for (const WdqkItem* item : table.items())
            users->push_back(userOf(*item));
        report(kEventPermissionRequested, std::move(users), nullptr);
    }

    struct Adapter final : PLYNBaseListener {
        explicit Adapter(APManagerImpl* owner) : owner(owner) {}
        void onLoggedIn() override { owner->reportRequesters(owner->connection_->ownPrivacy().second); }
        void onPrivacyUsersAdded(const WdqkUserList& users) override { owner->reportRequesters(users); }
        // Each request that went is reported, once.
        void onPrivacyUsersDropped(const WdqkUserList& users) override
        {
            for (const WdqkItem* item : users.items())
                owner->report(kEventPermissionRequestRemoved, nullptr, std::make_shared<PLYNUser>(userOf(*item)));
        }
        void onPrivacyDenied(std::uint32_t reason) override
        {
            owner->report(kEventPermissionChangeDenied, nullptr, nullptr, static_cast<std::int32_t>(reason));
        }
        APManagerImpl* owner;
    };

    PLYNConnection* connection_;
    Adapter adapter_;
};

struct AwarnessPermissionManager::Shared {
    explicit Shared(APManagerImpl* impl) : impl(impl) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    APManagerImpl* impl;
    ~Shared() { impl->queueEvent(new PLYNEvent(kEventDisposePart, impl)); }
};

AwarnessPermissionManager::AwarnessPermissionManager(ComponentRegistry* registry, const std::u16string& name)
    : AwarnessPermissionManager(registry, name, registry ? registry->getConnection() : nullptr)
{
}

AwarnessPermissionManager::AwarnessPermissionManager(ComponentRegistry* registry, const std::u16string& name,
                                                     PLYNConnection* connection)
    : PLYNComponentPart(name, registry), shared_(std::make_shared<Shared>(new APManagerImpl(registry, connection)))
{
}

AwarnessPermissionManager::AwarnessPermissionManager(const AwarnessPermissionManager& other)
    : PLYNComponentPart(other.getName(), other.getRegistry()), shared_(other.shared_)
{
}

AwarnessPermissionManager::~AwarnessPermissionManager()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.clear();
}

void AwarnessPermissionManager::addAwarenessPermissionListener(AwarenessPermissionListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.add(kEventPermissionRequested, l, &AwarenessPermissionListener::permissionRequested);
    listeners_.add(kEventPermissionRequestRemoved, l, &AwarenessPermissionListener::permissionRequestRemoved);
    listeners_.add(kEventPermissionChangeDenied, l, &AwarenessPermissionListener::permissionChangeDenied);
}

void AwarnessPermissionManager::removeAwarenessPermissionListener(AwarenessPermissionListener* l)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    listeners_.remove(kEventPermissionRequested, l, &AwarenessPermissionListener::permissionRequested);
    listeners_.remove(kEventPermissionRequestRemoved, l, &AwarenessPermissionListener::permissionRequestRemoved);
    listeners_.remove(kEventPermissionChangeDenied, l, &AwarenessPermissionListener::permissionChangeDenied);
}

void AwarnessPermissionManager::request(std::int32_t type, const std::vector<PLYNUser>* users, const PLYNUser* user)
{
    auto* e = new AwarenessPermissionEvent(type, this);
    if (users)
        e->users = std::make_shared<const std::vector<PLYNUser>>(*users);
    if (user)
        e->user = std::make_shared<const PLYNUser>(*user);
    queueEvent(e);
}

void AwarnessPermissionManager::allowUsers(const std::vector<PLYNUser>& u) { request(kRequestAllowUsers, &u, nullptr); }
void AwarnessPermissionManager::disallowUsers(const std::vector<PLYNUser>& u)
{
    request(kRequestDisallowUsers, &u, nullptr);
}
void AwarnessPermissionManager::acceptRequest(const PLYNUser& u) { request(kRequestAcceptRequest, nullptr, &u); }
void AwarnessPermissionManager::declineRequest(const PLYNUser& u) { request(kRequestDeclineRequest, nullptr, &u); }
void AwarnessPermissionManager::declineRequests(const std::vector<PLYNUser>& u)
{
    request(kRequestDeclineRequests, &u, nullptr);
}

void AwarnessPermissionManager::processEvent(PLYNEvent& event)
{
    if (isExactly<AwarenessPermissionEvent>(event) && event.getType() >= kEventPermissionRequested &&
        event.getType() <= kEventPermissionChangeDenied) {
        fireUnder(lock_, listeners_, static_cast<AwarenessPermissionEvent&>(event));
        return;
    }
    PLYNComponentPart::processEvent(event);
}

AwarnessPermissionManager CommunityService::getAwarenessPermissionManager()
{
    return AwarnessPermissionManager(getRegistry(), u"");
}

} // namespace prly
