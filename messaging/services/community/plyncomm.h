// messaging/services/community/plyncomm.h — the community service: logging
// in and out (and in again by itself after a recoverable loss), sensing the
// server's services, administrator messages and announcements; and the
// login handle for the session's own status, privacy list and name.
//
// Requests are events; their work runs on the dispatcher thread and reaches
// the connection on its own thread by posting there. The connection's
// callbacks only post events back. The login handle is made on the dispatcher
// thread when the first login is reported, and kept for later sessions.
#pragma once

#include "messaging/services/core/plynevent.h"
#include "messaging/services/core/plynobj.h"
#include "messaging/toolkit/exrmproxy.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace prly {

class AwarnessPermissionManager;
class CommunityServiceImpl;
class Login;
class LoginImpl;

enum : std::int32_t {
    kRequestLoginByPassword = 0,
    kRequestLoginByToken = 1,
    kRequestLoginByName = 2,
    kRequestLogout = 3,
    kEventLoggedIn = static_cast<std::int32_t>(0x80000001u),
    kEventLoggedOut = static_cast<std::int32_t>(0x80000002u),
    kEventArrived = static_cast<std::int32_t>(0x80000001u),
    kEventRefused = static_cast<std::int32_t>(0x80000002u),
};

struct LoginEvent : PLYNEvent {
    using PLYNEvent::PLYNEvent;
    std::u16string host, loginName, secret;
    std::uint32_t reason = 0;
    bool recoverable = false;
    std::uint32_t clientAddress = 0;
};

struct AdminMsgEvent : PLYNEvent {
    AdminMsgEvent(std::int32_t type, PLYNComponentPart* source, std::u16string text)
        : PLYNEvent(type, source), text(std::move(text))
    {
    }
    std::u16string text;
};

struct ServiceEvent : PLYNEvent {
    ServiceEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t serviceType)
        : PLYNEvent(type, source), serviceType(serviceType)
    {
    }
    std::uint32_t serviceType;
};

struct AnnouncementEvent : PLYNEvent {
    using PLYNEvent::PLYNEvent;
    AnnouncementEvent(const AnnouncementEvent& other);
    AnnouncementEvent& operator=(const AnnouncementEvent&) = delete;
    // Copies of the users and groups among them; other objects are left out.
    void addRecipients(const std::vector<const PLYNObject*>& objects);

    std::vector<std::unique_ptr<PLYNObject>> recipients;   // each a PLYNUser or a PLYNGroup
    std::u16string text;
    bool flag = false;
    PLYNUser sender;
};

struct LoginListener {
    virtual ~LoginListener() = default;
    virtual void loggedIn(LoginEvent) {}
    virtual void loggedOut(LoginEvent) {}
};
struct AdminMsgListener {
    virtual ~AdminMsgListener() = default;
    virtual void adminMsgReceived(AdminMsgEvent) = 0;
};
struct ServiceListener {
    virtual ~ServiceListener() = default;
    virtual void serviceAvailable(ServiceEvent) = 0;
};
struct AnnouncementListener {
    virtual ~AnnouncementListener() = default;
    virtual void announcementReceived(AnnouncementEvent) = 0;
};

// The proxy a login goes through, built for each kind from what the user
// gave; the service takes a copy of the whole record.
class ProxySettings {
public:
    // Direct, or the desktop's settings; only the server port is filled.
    ProxySettings(std::uint16_t serverPort, bool useBrowserSettings);
    // SOCKS4.
    ProxySettings(const std::u16string& proxyHost, std::uint16_t proxyPort, const std::u16string& userName);
    // SOCKS5.
    ProxySettings(const std::u16string& proxyHost, std::uint16_t proxyPort, std::uint16_t socks5Option,
                  const std::u16string& userName, const std::u16string& password, std::uint16_t resolveMode);
    // HTTPS CONNECT when useConnect, else the HTTP tunnel.
    ProxySettings(const std::u16string& proxyHost, std::uint16_t proxyPort, std::uint16_t serverPort, bool useConnect,
                  const std::u16string& userName, const std::u16string& password);

    std::uint32_t getKind() const { return record_.kind; }
    std::u16string getProxyHost() const { return record_.proxyHost.toWide(); }
    // Ports in host order.
    std::uint16_t getProxyPort() const { return record_.proxyPortHost(); }
    std::uint16_t getServerPort() const { return record_.serverPortHost(); }
    std::uint32_t getProxyAddress() const { return record_.proxyAddress; }   // network order
    std::uint32_t getReserved() const { return record_.reserved; }
    std::uint16_t getSocks5Option() const { return record_.socks5Option; }
    std::u16string getUser() const { return record_.user.toWide(); }
    std::u16string getPassword() const { return record_.password.toWide(); }
    std::uint32_t getResolveMode() const { return record_.resolveMode; }
    std::uint32_t getTimeout() const { return record_.timeout; }
    void setProxyAddress(std::uint32_t networkAddress) { record_.proxyAddress = networkAddress; }
    void setServerPort(std::uint16_t port);
    void setReserved(std::uint32_t value) { record_.reserved = value; }
    void setTimeout(std::uint32_t seconds) { record_.timeout = seconds; }

    const ExrmProxyData& record() const { return record_; }

private:
    ExrmProxyData record_;
};

class CommunityService : public PLYNServiceHandle {
public:
    static constexpr const char16_t* kName = u"CommunityService";

    // Throws DuplicateObjectException when the registry has one already.
    explicit CommunityService(ComponentRegistry* registry);
    ~CommunityService() override;

    void addLoginListener(LoginListener* l);
    void removeLoginListener(LoginListener* l);
    void addAdminMsgListener(AdminMsgListener* l);
    void removeAdminMsgListener(AdminMsgListener* l);
    void addServiceListener(ServiceListener* l);
    void removeServiceListener(ServiceListener* l);
    void addAnnouncementListener(AnnouncementListener* l);
    void removeAnnouncementListener(AnnouncementListener* l);

    void loginByPassword(const std::u16string& host, const std::u16string& loginName, const std::u16string& password,
                         std::uint32_t clientAddress = 0);
    void loginByToken(const std::u16string& host, const std::u16string& loginName, const std::u16string& token,
                      std::uint32_t clientAddress = 0);
    void loginByName(const std::u16string& host, const std::u16string& loginName, std::uint32_t clientAddress = 0);
    void logout();
    bool isLoggedIn() const { return loggedIn_; }
    // The session's login handle while logged in, else null; owned here.
    Login* getLogin() const;

    std::uint16_t getLoginType() const;
    void setLoginType(std::uint16_t type);
    void setProxy(const ProxySettings& settings);
    void setProxyTimeout(std::uint16_t seconds);
    void setAutoRelogin(bool on);
    // The name of the local connection agent the connection starts.
    void setAgentName(const std::u16string& name);
    void setInitialStatus(std::uint8_t flag, const UserStatusRef& status);
    void senseService(std::uint32_t serviceType);
    void sendAnnouncement(const std::vector<const PLYNObject*>& recipients, bool flag, const std::u16string& text);
    // A new manager with an implementation of its own.
    AwarnessPermissionManager getAwarenessPermissionManager();

    void processEvent(PLYNEvent& event) override;
    CommunityServiceImpl* impl() const { return impl_; }

private:
    ListenerTable<LoginListener, LoginEvent> loginListeners_;
    ListenerTable<AdminMsgListener, AdminMsgEvent> adminListeners_;
    ListenerTable<ServiceListener, ServiceEvent> serviceListeners_;
    ListenerTable<AnnouncementListener, AnnouncementEvent> announcementListeners_;
    CommunityServiceImpl* impl_;
    std::atomic<bool> loggedIn_{false};
};

// The part that does the work of the community service.
class CommunityServiceImpl : public PLYNServicePart {
public:
    static constexpr std::uint32_t kReloginPeriodMs = 30000;
    static constexpr std::uint32_t kReloginTicks = 20;
    using Clock = std::function<std::uint64_t()>;   // milliseconds

    CommunityServiceImpl(ComponentRegistry* registry, PLYNConnection* connection);
    ~CommunityServiceImpl() override;

    // The connection's callbacks (through the adapter, on its thread).
    void connectionLoggedIn();
    void connectionLoggedOut(std::uint32_t reason);
    void connectionMulticast(const WdqkLoginInfo& sender, std::uint16_t msgType, const OzmiOpaque& data);
    // Runs the relogin ticks that are due by the clock; the connection's
    // manager calls it on every dispatch.
    void pollRelogin();
    void setClock(Clock clock);
    bool reloginTimerRunning() const;
    // Whether a reason lets the service log in again by itself.
    bool isRecoverable(std::uint32_t reason) const;

    Login* login() const { return login_.get(); }
    // Logins handed to the connection, first and again.
    std::uint32_t loginAttempts() const { return loginAttempts_; }
    // On the dispatcher thread, before the login is reported to listeners.
    Login* ensureLogin();
    void setAgentName(const OzmiRcString& name);

    std::uint16_t loginType = kLoginUserClient;
    ExrmProxyData proxy = ExrmProxyData::none(0);
    std::atomic<bool> autoRelogin{false};
    UserStatusRef initialStatus;
    std::uint8_t handshakeFlag = 0;

protected:
    void processServiceEvent(PLYNEvent& event) override;

private:
    struct Adapter;
    struct Ticker;
    void request(const LoginEvent& event);
    void startLogin(std::uint16_t method);
    void logoutNow();
    void loggedOutLocked(std::uint32_t reason, std::unique_lock<std::recursive_mutex>& hold);
    void stopTimerLocked();
    void reloginTickLocked(std::unique_lock<std::recursive_mutex>& hold);
    void sendAnnouncement(const AnnouncementEvent& event);
    // Work for the connection's own thread; dropped once the connection is gone.
    void onConnection(std::function<void(PLYNConnection&)> work);

    PLYNConnection* connection_;
    std::unique_ptr<Adapter> adapter_;
    std::unique_ptr<Ticker> ticker_;
    std::unique_ptr<Login> login_;
    // Touched by the dispatcher thread and the connection's.
    mutable std::recursive_mutex lock_;
    bool loginPending_ = false;
    bool reloginWanted_ = false;
    bool timerRunning_ = false;
    std::uint64_t timerStart_ = 0;
    std::uint32_t tickCount_ = 0;
    std::uint16_t loginMethod_ = 0;
    std::u16string host_, loginName_, secret_, lastLoggedInHost_;
    std::uint32_t clientAddress_ = 0;
    std::atomic<std::uint32_t> loginAttempts_{0};
    Clock clock_;
};

// --- the login handle ---

struct MyStatusEvent : PLYNEvent {
    MyStatusEvent(std::int32_t type, PLYNComponentPart* source, const UserStatusRef& status)
        : PLYNEvent(type, source), status(status)
    {
    }
    UserStatusRef status;
};

// A privacy list as the client sees it: the wire list and the users added.
class PLYNPrivacy {
public:
    PLYNPrivacy() : PLYNPrivacy(1) {}
    explicit PLYNPrivacy(std::uint8_t mode);
    explicit PLYNPrivacy(const WdqkPrivacyList& list);
    void add(const PLYNUser& user);
    void remove(const PLYNUser& user);
    bool isAllowed(const PLYNUser& user) const;
    bool isExclusive() const { return list_.exclude; }
    void setExclusive(std::uint8_t mode) { list_.exclude = mode != 0; }
    std::vector<PLYNUser> getUsers() const { return users_; }
    WdqkPrivacyList toWdqkPrivacyList() const { return list_; }

private:
    WdqkPrivacyList list_;
    std::vector<PLYNUser> users_;
};

struct MyPrivacyEvent : PLYNEvent {
    MyPrivacyEvent(std::int32_t type, PLYNComponentPart* source, const PLYNPrivacy& privacy, std::uint32_t reason = 0)
        : PLYNEvent(type, source), privacy(privacy), reason(reason)
    {
    }
    PLYNPrivacy privacy;
    std::uint32_t reason;
};

struct MyNameEvent : PLYNEvent {
    MyNameEvent(std::int32_t type, PLYNComponentPart* source, std::u16string name, std::uint32_t reason = 0)
        : PLYNEvent(type, source), name(std::move(name)), reason(reason)
    {
    }
    std::u16string name;
    std::uint32_t reason;
};

struct MyStatusListener {
    virtual ~MyStatusListener() = default;
    virtual void myStatusChanged(MyStatusEvent) = 0;
};
struct MyPrivacyListener {
    virtual ~MyPrivacyListener() = default;
    virtual void myPrivacyChanged(MyPrivacyEvent) {}
    virtual void myPrivacyDenied(MyPrivacyEvent) {}
};
struct MyNameListener {
    virtual ~MyNameListener() = default;
    virtual void myNameDenied(MyNameEvent) {}
    virtual void myNameChanged(MyNameEvent) {}
};

class Login : public PLYNComponentPart {
public:
    Login(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection);
    ~Login() override;

    void addMyStatusListener(MyStatusListener* l);
    void removeMyStatusListener(MyStatusListener* l);
    void addMyPrivacyListener(MyPrivacyListener* l);
    void removeMyPrivacyListener(MyPrivacyListener* l);
    void addMyNameListener(MyNameListener* l);
    void removeMyNameListener(MyNameListener* l);

    void setMyStatus(const UserStatusRef& status);
    void setMyPrivacy(const PLYNPrivacy& privacy);
    void changeMyName(const std::u16string& name);

    UserStatusRef getMyStatus() const;
    PLYNPrivacy getMyPrivacy() const;
    std::u16string getMyName() const;
    PLYNUserInstance getMyUserInstance() const;
    // (major << 16) + minor of the server; -1 before a handshake.
    std::int32_t getServerVersion() const;

    void processEvent(PLYNEvent& event) override;

private:
    PLYNConnection* connection_;
    LoginImpl* impl_;
    std::recursive_mutex lock_;
    ListenerTable<MyStatusListener, MyStatusEvent> statusListeners_;
    ListenerTable<MyPrivacyListener, MyPrivacyEvent> privacyListeners_;
    ListenerTable<MyNameListener, MyNameEvent> nameListeners_;
};

} // namespace prly

namespace prly {

// --- who may see this user ---

enum : std::int32_t {
    kRequestAllowUsers = static_cast<std::int32_t>(0x80000100u),
    kRequestDisallowUsers = static_cast<std::int32_t>(0x80000110u),
    kRequestAcceptRequest = static_cast<std::int32_t>(0x80000120u),
    kRequestDeclineRequest = static_cast<std::int32_t>(0x80000130u),
    kRequestDeclineRequests = static_cast<std::int32_t>(0x80000140u),
    kEventPermissionRequested = static_cast<std::int32_t>(0x80000001u),
    kEventPermissionRequestRemoved = static_cast<std::int32_t>(0x80000002u),
    kEventPermissionChangeDenied = static_cast<std::int32_t>(0x80000003u),
};

// Its users are shared by every copy of the event.
struct AwarenessPermissionEvent : PLYNEvent {
    AwarenessPermissionEvent(std::int32_t type, PLYNComponentPart* source) : PLYNEvent(type, source) {}
    std::shared_ptr<const std::vector<PLYNUser>> users;
    std::shared_ptr<const PLYNUser> user;
    std::int32_t value = 0;
};

struct AwarenessPermissionListener {
    virtual ~AwarenessPermissionListener() = default;
    virtual void permissionRequested(AwarenessPermissionEvent) {}
    virtual void permissionRequestRemoved(AwarenessPermissionEvent) {}
    virtual void permissionChangeDenied(AwarenessPermissionEvent) {}
};

class APManagerImpl;

// A handle on one implementation, shared by its copies: the last copy to go
// disposes of it.
class AwarnessPermissionManager : public PLYNComponentPart {
public:
    AwarnessPermissionManager(ComponentRegistry* registry, const std::u16string& name);
    // On another connection than the registry's (a loopback peer's).
    AwarnessPermissionManager(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection);
    AwarnessPermissionManager(const AwarnessPermissionManager& other);
    ~AwarnessPermissionManager() override;

    void addAwarenessPermissionListener(AwarenessPermissionListener* l);
    void removeAwarenessPermissionListener(AwarenessPermissionListener* l);
    void allowUsers(const std::vector<PLYNUser>& users);
    void disallowUsers(const std::vector<PLYNUser>& users);
    // Allows the user only when among those asking (same id and community).
    void acceptRequest(const PLYNUser& user);
    void declineRequest(const PLYNUser& user);
    void declineRequests(const std::vector<PLYNUser>& users);

    void processEvent(PLYNEvent& event) override;
    long sharers() const { return shared_.use_count(); }

private:
    struct Shared;
    void request(std::int32_t type, const std::vector<PLYNUser>* users, const PLYNUser* user);

    std::recursive_mutex lock_;
    ListenerTable<AwarenessPermissionListener, AwarenessPermissionEvent> listeners_;
    std::shared_ptr<Shared> shared_;
};

} // namespace prly
