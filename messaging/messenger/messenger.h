// messaging/messenger/messenger.h — the messenger component inside QanPrly:
// one toolkit session (a component registry with the community, lookup,
// instant-message, storage, awareness and directory services) behind the
// dual interface IVyxMessenger, its events raised through one connection
// point.
//
// Threads. Members run on the caller's thread; the toolkit's listeners run
// on the session's dispatcher thread (incoming conversations on the
// connection's). The state both touch is guarded by one lock, which is
// never held while an event is raised, while a listener is added or
// removed, or while a toolkit part is made or deleted (the dispatcher holds
// its own locks while it calls the listeners, which take this one). Members
// that wait for an answer run the connection's loop on the caller's thread
// until the dispatcher thread hands in their own answer and wakes the loop,
// or the wait's time-out ("[Messenger] PLYN_MESSENGER_WAIT" of parleyon.ini,
// in seconds) passes. Events reach the sinks on the thread that made the
// messenger only: what the other threads learn is posted to the loop and
// raised when that thread next pumps it, before a waiting member returns.
#pragma once

#include "messaging/messenger/msgformats.h"
#include "messaging/messenger/vyxprly.h"
#include "messaging/services/awareness/plynawar.h"
#include "messaging/services/community/plyncomm.h"
#include "messaging/services/directory/plyndir.h"
#include "messaging/services/im/plynim.h"
#include "messaging/services/lookup/plyngroup.h"
#include "messaging/services/lookup/plynlookup.h"
#include "messaging/services/storage/plynstor.h"
#include "platform/connpoint.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"

#include <array>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace prly::messenger {

constexpr std::uint16_t kDefaultServerPort = 1533;
constexpr std::uint32_t kImTypeVyx = 200001;
constexpr std::uint32_t kServerDirectoryAttribute = 9004;
constexpr std::uint32_t kListOfListsKey = 300;
constexpr std::size_t kListSlots = 6;
constexpr std::size_t kDirectorySlots = 10;
constexpr std::size_t kDirectoryNameBuffer = 260;
constexpr std::int32_t kDirectoryPage = 500;
constexpr std::uint32_t kImEncryption = 0x1000;

// IM type of a format and back; -1 for any other.
std::int32_t imTypeOfFormat(std::int32_t format);
std::int32_t formatOfImType(std::uint32_t imType);
// The storage attribute of a list type (0 for the types no list stores under).
std::uint16_t storageKeyOf(std::int32_t listType);
bool isStoredListType(std::int32_t listType);
// A watched user's status type as a person's status (1 to 4).
std::int32_t personStatusOf(std::uint16_t statusType);

// The labels of composed texts, from the component's string table.
TextLabels loadTextLabels();

// One message of a queue.
struct CVyxMsg {
    std::uint64_t serial = 0;   // binds the record's listener to it
    std::int32_t componentId = 0;
    std::int32_t messageId = 0;
    bool session = false;       // its conversation is under way
    std::int16_t queueId = 0;
    std::int32_t time = 0;
    std::int16_t format = 0, msgType = 0, msgSubType = 0;
    std::uint32_t dataLength = 0;
    std::string referenceData;
    std::string text;
    std::int16_t priority = 0;
    std::int32_t code = 0;
    std::u16string originator;
};

class CVyxMsgList {
public:
    explicit CVyxMsgList(std::int16_t queueId) : queueId_(queueId) {}
    CVyxMsg& append(std::unique_ptr<CVyxMsg> record);
    void remove(const CVyxMsg* record);
    void clear() { records_.clear(); }
    // The first record with that message id and, unless componentId is
    // negative, that component id.
    CVyxMsg* find(std::int32_t componentId, std::int32_t messageId);
    CVyxMsg* bySerial(std::uint64_t serial);
    const CVyxMsg* last() const { return records_.empty() ? nullptr : records_.back().get(); }
    std::size_t size() const { return records_.size(); }
    std::int16_t queueId() const { return queueId_; }

private:
    std::int16_t queueId_;
    std::list<std::unique_ptr<CVyxMsg>> records_;
};

struct CVyxGroup {
    std::string groupId, groupName;
    std::int32_t groupType = 1;           // 1 personal, 2 from the server
    std::unique_ptr<PLYNGroup> group;     // a server group's, once its content came
};

struct CVyxPLYNPerson {
    std::string userId, shortName, nickName, community;
    std::unique_ptr<PLYNUser> user;
    std::int32_t userType = 1;
    std::int32_t status = 1;
    CVyxGroup* group = nullptr;
};

struct CVyxPLYNPeopleList {
    std::int16_t listType = 0;
    std::int32_t pendingRequest = -1;
    std::uint16_t storageKey = 0;
    bool activated = false;
    std::list<CVyxGroup> groups;
    std::list<CVyxPLYNPerson> persons;
    void empty()
    {
        persons.clear();
        groups.clear();
    }
};

// Events to raise once the lock is let go, in the order they were made.
class Outbox {
public:
    struct Event {
        DISPID id;
        std::vector<plat::Variant> args;
    };
    template <class... A>
    void add(DISPID id, A&&... args)
    {
        Event e{id, {}};
        (e.args.push_back(std::forward<A>(args)), ...);
        events_.push_back(std::move(e));
    }
    std::vector<Event>& events() { return events_; }

private:
    std::vector<Event> events_;
};

plat::Variant textVariant(std::u16string_view text);
plat::Variant utf8Variant(std::string_view text);

class CVyxMessenger;

// The one listener of the toolkit's services the messenger hears through.
class CVyxCommunityService final : public LoginListener,
                                   public ResolveListener,
                                   public StorageServiceListener,
                                   public GroupContentListener,
                                   public AttributeListener,
                                   public AwarenessServiceListener,
                                   public DirectoryServiceListener,
                                   public DirectoryListener,
                                   public StatusListener,
                                   public ImServiceListener {
public:
    explicit CVyxCommunityService(CVyxMessenger& m) : m_(m) {}
    void loggedIn(LoginEvent e) override;
    void loggedOut(LoginEvent e) override;
    void resolved(ResolveEvent e) override;
    void resolveConflict(ResolveEvent e) override;
    void resolveFailed(ResolveEvent e) override;
    void attrLoaded(StorageEvent e) override;
    void attrStored(StorageEvent e) override;
    void serviceAvailable(StorageEvent e) override;
    void groupContentReceived(GroupContentEvent e) override;
    void attributeChanged(AttributeEvent e) override;
    void serviceAvailable(AwarenessServiceEvent e) override;
    void onDirectoryList(DirectoryEvent e) override;
    void onOpened(DirectoryEvent e) override;
    void onOpenFailed(DirectoryEvent e) override;
    void onEntries(DirectoryEvent e) override;
    void onEntriesFailed(DirectoryEvent e) override;
    void userStatusChanged(StatusEvent e) override;
    void imReceived(ImEvent e, std::int32_t* acceptCode) override;

private:
    void resolveAnswered(const ResolveEvent& e, bool found);

    CVyxMessenger& m_;
};

// One message's conversation: it owns the conversation's handle and ends
// itself when the exchange is over.
class CVyxMsgListener final : public ImListener {
public:
    CVyxMsgListener(CVyxMessenger& m, std::int16_t queueId, std::uint64_t serial, std::unique_ptr<Im> im)
        : m_(m), queueId_(queueId), serial_(serial), im_(std::move(im))
    {
    }
    void imOpened(ImEvent e) override;
    void openImFailed(ImEvent e) override;
    void imClosed(ImEvent e) override;
    void textReceived(ImEvent e) override;
    void dataReceived(ImEvent e) override;
    Im& im() { return *im_; }
    std::uint64_t serial() const { return serial_; }

private:
    CVyxMessenger& m_;
    std::int16_t queueId_;
    std::uint64_t serial_;
    std::unique_ptr<Im> im_;
};

const plat::DispatchTable& messengerTable();

class CVyxMessenger : public plat::DualDispatch<IVyxMessenger, messengerTable>,
                      public plat::IConnectionPointContainer,
                      public plat::ISupportErrorInfo {
public:
    CVyxMessenger();
    ~CVyxMessenger();

    void* findInterface(REFIID iid) noexcept;

    HRESULT get_Login(BSTR* value) override;
    HRESULT put_Login(BSTR value) override;
    HRESULT get_Password(BSTR* value) override;
    HRESULT put_Password(BSTR value) override;
    HRESULT get_Server(BSTR* value) override;
    HRESULT put_Server(BSTR value) override;
    HRESULT StartSession() override;
    HRESULT EndSession() override;
    HRESULT get_IsLoggedIn(VARIANT_BOOL* value) override;
    HRESULT SetReceiveFormat(SHORT sQId, SHORT sFormat, VARIANT_BOOL bOnOff) override;
    HRESULT DeleteMessageFromQ(SHORT sQId, LONG lCompId, LONG lMsgId) override;
    HRESULT SendMessagingMessage(SHORT sQId, LONG lCompId, SHORT sFormat, SHORT sMsgType, SHORT sMsgSubType,
                                 SHORT sListType, BSTR bstrDestination, BSTR bstrText, SHORT sPriority, LONG lCode,
                                 VARIANT vtAddlData) override;
    HRESULT GetReceiveFormat(SHORT sQId, SHORT sFormat, VARIANT_BOOL* pbOnOff) override;
    HRESULT GetOriginatorName(SHORT sQId, LONG lCompId, LONG lMsgId, BSTR* pbstrOriginatorName) override;
    HRESULT GetDefaultComponentId(LONG* plCompId) override;
    HRESULT ResolveUsers(VARIANT vtArrOfNames) override;
    HRESULT SetProxy(SHORT sProxyType, SHORT sServerPort, BSTR bstrProxyName, SHORT sProxyPort, SHORT sDNSResolve,
                     BSTR bstrProxyUser, BSTR bstrProxyPW) override;
    HRESULT get_TextHeaderOn(VARIANT_BOOL* value) override;
    HRESULT put_TextHeaderOn(VARIANT_BOOL value) override;
    HRESULT InitList(SHORT sListType) override;
    HRESULT UpdateList(SHORT sListType, VARIANT_BOOL bActivate) override;
    HRESULT StoreList(SHORT sListType, VARIANT* pvtStorageData) override;
    HRESULT DeleteList(SHORT sListType) override;
    HRESULT AddToListStorageFmt(SHORT sListType, SHORT sObject, SHORT sObjectType, BSTR bstrId, BSTR bstrShortName,
                                BSTR bstrNickName, VARIANT* pvtStorageData) override;
    HRESULT StoreListOfLists(BSTR bstrListOfLists) override;
    HRESULT GetListOfLists(BSTR* pbstrListOfLists) override;
    HRESULT get_DirectorySupport(VARIANT_BOOL* value) override;
    HRESULT GetDirectories(VARIANT* pvtArrOfNames) override;
    HRESULT GetDirectoryContent(BSTR bstrDirectoryName, BSTR bstrStartAt) override;

    HRESULT EnumConnectionPoints(plat::IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(REFIID iid, plat::IConnectionPoint** point) override;
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

    // For the tests: the session's loop, the hub, and what the state holds.
    ExrmCommMngr* loop() const;
    CVyxCommunityService* hub() const { return hub_.get(); }
    ComponentRegistry* registry() const { return registry_.get(); }
    std::uint16_t serverPort() const { return serverPort_; }
    std::int32_t proxyType() const { return proxyType_; }
    std::size_t queueSize(std::int16_t queueId);
    std::int32_t lastMessageId(std::int16_t queueId);
    // The request ids of the resolutions a caller waits for.
    std::vector<std::uint32_t> awaitedResolutions();
    // The proxy the next session start hands to the community service.
    std::unique_ptr<ProxySettings> proxyForLogin();

private:
    friend class CVyxCommunityService;
    friend class CVyxMsgListener;

    struct ResolveWait {
        bool done = false, ok = false, group = false;
        std::u16string id, name;
        std::unique_ptr<PLYNUser> user;
    };
    struct TextWait {
        bool done = false, ok = false;
        std::u16string text;
    };
    struct DirectorySlot {
        std::string name;
        std::shared_ptr<Directory> handle;
    };

    // What a posted batch of events needs to find its messenger, or none
    // once the messenger is gone.
    struct Owner {
        std::mutex lock;
        CVyxMessenger* messenger = nullptr;
    };

    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock<std::recursive_mutex>(lock_); }
    // Raises the events to every sink on the thread that made the messenger:
    // at once there, otherwise through the session's loop.
    void raise(Outbox& out);
    void raiseHere(std::vector<Outbox::Event>& events);
    // Runs the loop until done holds (read under the lock) or the time-out.
    void waitUntil(const std::function<bool()>& done);
    void wake();
    std::int32_t newMessageId();
    void releaseToolkit();

    // Session (the dispatcher thread).
    void onLoggedIn(Outbox& out);
    void onLoggedOut(Outbox& out);
    void watchOwnServer();

    // Messages.
    TextLabels labels();
    void startConversation(CVyxMsg& record, const PLYNUser& partner, std::int32_t format);
    CVyxMsgListener* takeListenerBySerial(std::uint64_t serial);
    void retire(CVyxMsgListener* listener);
    void retired();

    // Resolution.
    std::shared_ptr<ResolveWait> startResolve(Resolver& resolver, const std::u16string& name, bool group);
    std::shared_ptr<ResolveWait> resolveAndWait(Resolver* resolver, const std::u16string& name, bool group);
    std::shared_ptr<ResolveWait> resolveEnded(const ResolveEvent& e, bool found, Outbox& out);

    // People lists.
    CVyxPLYNPeopleList* listOf(std::int32_t listType);
    void readList(CVyxPLYNPeopleList& list, const std::u16string& text, Outbox& out);
    void resolveListMembers(CVyxPLYNPeopleList& list, Outbox& out);
    void setPersonStatus(const std::string& userId, std::int32_t status, Outbox& out);
    void userResolved(const PLYNObject& user);
    void watchUser(const PLYNUser& user);
    void serverGroupResolved(const PLYNObject& group);
    void groupContent(const GroupContentEvent& e, Outbox& out);
    HRESULT updateList(std::int16_t listType, bool activate);

    // Directories.
    void directoryList(const DirectoryEvent& e);
    void emptyDirectories();

    std::recursive_mutex lock_;
    plat::ConnectionPoint point_;
    const std::thread::id ownerThread_ = std::this_thread::get_id();
    const std::shared_ptr<Owner> owner_ = std::make_shared<Owner>();
    std::uint8_t receiveFormats_[2] = {0, 0};
    CVyxMsgList sendingQueue_{1}, receivingQueue_{0};
    std::u16string server_, proxyName_, password_, proxyUser_, login_, proxyPassword_;
    std::uint16_t serverPort_ = kDefaultServerPort, proxyPort_ = 0;
    std::int32_t dnsMode_ = 1, proxyType_ = 0;
    std::unique_ptr<ComponentRegistry> registry_;
    CommunityService* community_ = nullptr;
    LookupService* lookup_ = nullptr;
    InstantMessagingService* im_ = nullptr;
    StorageService* storage_ = nullptr;
    AwarenessService* awareness_ = nullptr;
    DirectoryService* directory_ = nullptr;
    std::unique_ptr<Resolver> userResolver_, groupResolver_;
    std::unique_ptr<GroupContentGetter> groupContentGetter_;
    std::unique_ptr<CVyxCommunityService> hub_;
    std::unique_ptr<WatchList> watchList_;
    bool watchingStatus_ = false;
    std::unique_ptr<PLYNServer> ownServer_;
    std::map<std::uint32_t, std::shared_ptr<ResolveWait>> resolveWaits_;
    std::int32_t pendingListOfLists_ = -1;
    std::shared_ptr<TextWait> listOfListsWait_;
    bool textHeaderOn_ = false;
    std::array<std::unique_ptr<CVyxPLYNPeopleList>, kListSlots> peopleLists_;
    std::array<DirectorySlot, kDirectorySlots> directories_;
    std::uint16_t directoryCount_ = 0;
    int currentDirectory_ = -1;
    std::uint32_t pendingDirectoryRequest_ = 0;
    std::u16string directoryStartName_;
    bool loggedIn_ = false;
    bool directorySupport_ = false;
    std::uint64_t nextSerial_ = 1;
    std::int32_t lastMessageId_ = 0;
    std::vector<std::unique_ptr<CVyxMsgListener>> listeners_;
    std::vector<std::unique_ptr<CVyxMsgListener>> retired_;
    std::unique_ptr<TextLabels> labels_;
};

} // namespace prly::messenger
