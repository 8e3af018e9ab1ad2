// messaging/services/directory/plyndir.h — browsing the server's
// directories: the service handle asks for the list of directories and
// learns whether the server offers them at all; each directory handle opens
// its directory, reads its entries page by page and closes it. Handles post
// requests and hear the answers to their own; two implementation parts (one
// for the list, one shared by every directory of the session) carry them on
// browse channels.
//
// The implementations keep their channel, its open flag and what waits for
// it on the connection's thread alone: requests, logins and channel notices
// all reach that state there, one after another.
#pragma once

#include "messaging/services/community/plyncomm.h"
#include "messaging/services/core/plynevent.h"
#include "messaging/services/core/plynobj.h"

#include <memory>
#include <mutex>
#include <vector>

namespace prly {

class Directory;
class DirectoryImpl;
class DirectoryServiceImpl;

enum : std::int32_t {
    kEventDirectoryList = 0,
    kEventDirectoryListFailed = 1,
    kEventDirectoryServiceUp = 2,
    kEventDirectoryServiceDown = 3,
    kEventDirectoryOpenFailed = 4,
    kEventDirectoryClosed = 5,
    kEventDirectoryOpened = 6,
    kEventDirectoryEntriesFailed = 7,
    kEventDirectoryEntries = 8,
    kRequestDirectoryList = static_cast<std::int32_t>(0x80000020u),
    kRequestDirectoryOpen = static_cast<std::int32_t>(0x80000040u),
    kRequestDirectoryClose = static_cast<std::int32_t>(0x80000050u),
    kRequestEntriesBackward = static_cast<std::int32_t>(0x80000070u),
    kRequestEntriesForward = static_cast<std::int32_t>(0x80000080u),
    kRequestEntriesFrom = static_cast<std::int32_t>(0x80000090u),
};
// The reason of the closed event a logout posts.
constexpr std::int32_t kDirectoryLoggedOut = static_cast<std::int32_t>(0x80000002u);

// A user as a directory lists it.
class PLYNUserEntry : public PLYNUser {
public:
    using PLYNUser::PLYNUser;
    PLYNUserEntry(const ObjectIdRef& id, const WideString& name, const WideString& description,
                  const WideString& extra, const WideString& info)
        : PLYNUser(id, name, description, extra), entryInfo_(info)
    {
    }
    WideString getEntryInfo() const { return entryInfo_; }
    void setEntryInfo(const WideString& info) { entryInfo_ = info; }

private:
    WideString entryInfo_;
};

// An entry's stream form: the user's, then the entry information.
void write(PLYNStream& s, const PLYNUserEntry& entry);
void read(PLYNStream& s, PLYNUserEntry& entry);

class DirectoryEvent : public PLYNEvent {
public:
    using Directories = std::vector<std::unique_ptr<Directory>>;
    using Entries = std::vector<std::unique_ptr<PLYNObject>>;

    DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId);
    DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, std::int32_t reason);
    // A query request.
    DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, std::int32_t pageSize,
                   const std::u16string& startName, std::int32_t handle);
    // An opened directory.
    DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, std::int32_t handle,
                   std::int16_t maxEntries, std::int32_t openValue);
    // A new handle for each directory.
    DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId,
                   const std::vector<const Directory*>& directories);
    // A copy of each user entry and group; other objects are left out.
    DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, std::int32_t handle,
                   bool bit1, bool bit2, const std::vector<const PLYNObject*>& entries);
    // An open request.
    DirectoryEvent(std::int32_t type, PLYNComponentPart* source, std::uint32_t reqId, const std::u16string& s1,
                   const std::u16string& s2, const std::u16string& s3, const std::u16string& s4);
    // Without a source and not consumed.
    DirectoryEvent(const DirectoryEvent& other);
    DirectoryEvent& operator=(const DirectoryEvent&) = delete;
    ~DirectoryEvent() override;

    std::int16_t getMaxEntries() const { return maxEntries_; }
    const Directories* getDirectoryList() const { return directories_.get(); }
    const Entries* getEntries() const { return entries_.get(); }
    std::int32_t getPageSize() const { return pageSize_; }
    std::int32_t getOpenValue() const { return openValue_; }
    std::int32_t getReason() const { return reason_; }
    std::uint32_t getRequestId() const { return reqId_; }
    std::int32_t getHandle() const { return handle_; }
    bool getAnswerBit1() const { return bit1_; }
    bool getAnswerBit2() const { return bit2_; }
    std::u16string getStartName() const { return startName_; }
    std::u16string getRecordString1() const { return s1_; }
    std::u16string getRecordString2() const { return s2_; }
    std::u16string getRecordString3() const { return s3_; }
    std::u16string getRecordString4() const { return s4_; }
    Directory* getDirectory() const { return directory_; }
    void setDirectory(Directory* directory) { directory_ = directory; }

private:
    void copyDirectories(const std::vector<const Directory*>& directories);
    void copyEntries(const std::vector<const PLYNObject*>& entries);

    std::int16_t maxEntries_ = -1;
    std::unique_ptr<Entries> entries_;
    std::unique_ptr<Directories> directories_;
    std::int32_t pageSize_ = -1, openValue_ = -1, reason_ = -1;
    std::uint32_t reqId_;
    std::int32_t handle_ = -1;
    bool bit2_ = false, bit1_ = false;
    std::u16string startName_, s1_, s2_, s3_, s4_;
    Directory* directory_ = nullptr;
};

struct DirectoryServiceListener {
    virtual ~DirectoryServiceListener() = default;
    virtual void onDirectoryList(DirectoryEvent) {}
    virtual void onDirectoryListFailed(DirectoryEvent) {}
    virtual void onServiceUp(DirectoryEvent) {}
    virtual void onServiceDown(DirectoryEvent) {}
};

struct DirectoryListener {
    virtual ~DirectoryListener() = default;
    virtual void onOpened(DirectoryEvent) {}
    virtual void onClosed(DirectoryEvent) {}
    virtual void onOpenFailed(DirectoryEvent) {}
    virtual void onEntries(DirectoryEvent) {}
    virtual void onEntriesFailed(DirectoryEvent) {}
};

// One directory of the server, as the application holds it.
class Directory : public PLYNComponentPart {
public:
    Directory(ComponentRegistry* registry, const std::u16string& name, const std::u16string& s1,
              const std::u16string& s2, const std::u16string& s3, const std::u16string& s4);
    // Its own listeners and pending requests: none of the other's.
    Directory(const Directory& other);
    ~Directory() override;

    void addDirectoryListener(DirectoryListener* listener);
    void removeDirectoryListener(DirectoryListener* listener);
    void open();
    void close();
    void setMaxEntries(std::int32_t n) { maxEntries_ = n; }
    std::int32_t getMaxEntries() const { return maxEntries_; }
    std::int32_t getHandle() const { return handle_; }
    std::uint32_t queryEntries(bool forward);
    std::uint32_t queryEntriesFrom(const std::u16string& startName);
    std::u16string getName() const { return s4_; }
    std::u16string getRecordString1() const { return s1_; }
    std::u16string getRecordString2() const { return s2_; }
    std::u16string getRecordString3() const { return s3_; }
    bool isPendingRequest(std::uint32_t reqId);
    void processEvent(PLYNEvent& event) override;

private:
    DirectoryImpl* impl_ = nullptr;
    ListenerTable<DirectoryListener, DirectoryEvent> listeners_;
    PendingRequests pending_;
    std::recursive_mutex listenerLock_;
    std::atomic<std::int32_t> handle_{-1};
    std::atomic<std::int32_t> maxEntries_{-1};
    std::u16string s1_, s2_, s3_, s4_;
};

class DirectoryService : public PLYNComponent {
public:
    static constexpr const char16_t* kName = u"Directory";
    // Throws DuplicateObjectException when the registry has one already.
    explicit DirectoryService(ComponentRegistry* registry);
    // On another connection than the registry's (a loopback peer's).
    DirectoryService(ComponentRegistry* registry, PLYNConnection* connection);
    ~DirectoryService() override;

    void addDirectoryServiceListener(DirectoryServiceListener* listener);
    void removeDirectoryServiceListener(DirectoryServiceListener* listener);
    void queryAllDirectories();
    DirectoryImpl* acquireDirectoryImpl();
    // The last release disposes of the implementation on the dispatcher thread.
    void releaseDirectoryImpl();
    std::uint32_t directoryCount() const { return directories_.users(); }
    DirectoryServiceImpl* impl() const { return impl_; }
    void processEvent(PLYNEvent& event) override;

private:
    ListenerTable<DirectoryServiceListener, DirectoryEvent> listeners_;
    PendingRequests pending_;
    std::recursive_mutex listenerLock_;
    DirectoryServiceImpl* impl_ = nullptr;
    SharedPart<DirectoryImpl> directories_;
    PLYNConnection* connection_;
};

// The list of directories, and whether the server offers them.
class DirectoryServiceImpl final : public PLYNComponentPart, public LoginListener, public ServiceListener {
public:
    DirectoryServiceImpl(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection);
    ~DirectoryServiceImpl() override;
    void processEvent(PLYNEvent& event) override;
    void loggedIn(LoginEvent event) override;
    void loggedOut(LoginEvent event) override;
    void serviceAvailable(ServiceEvent event) override;

    struct Wire;

private:
    std::shared_ptr<Wire> wire_;
};

// Open, close and the entry queries of every directory of the session.
class DirectoryImpl final : public PLYNComponentPart, public LoginListener {
public:
    DirectoryImpl(ComponentRegistry* registry, const std::u16string& name, PLYNConnection* connection);
    ~DirectoryImpl() override;
    void processEvent(PLYNEvent& event) override;
    void loggedOut(LoginEvent event) override;

    struct Wire;

private:
    std::shared_ptr<Wire> wire_;
};

} // namespace prly
