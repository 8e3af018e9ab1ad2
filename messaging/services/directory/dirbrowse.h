// messaging/services/directory/dirbrowse.h — the browse channel to the
// server's directories (address books): the list of directories, opening
// and closing one, its entries page by page, and the members of one group.
// Everything here runs on the connection's thread.
#pragma once

#include "messaging/services/lookup/wdqlookup.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace prly {

enum : std::uint32_t {
    kDirectoryService = 26,
    kDirectoryProtocol = 28,
    kDirectoryVersion = 5,
    // The one protocol version whose entries answer carries a further word.
    kDirectoryVersionWithExtra = 4,
    kDirAnswerUnreadable = 0x80000007u,
};
enum : std::uint16_t {
    kDirQueryDirectories = 0,
    kDirOpenDirectory = 1,
    kDirCloseDirectory = 2,
    kDirQueryEntries = 3,
    kDirQueryGroup = 4,
    kDirMaxPageSize = 0xFFFF,
};
// Flags of an entries query, and the bits of an answer's flags passed on.
enum : std::uint32_t {
    kDirPageBackward = 0,
    kDirPageForward = 1,
    kDirFromName = 0x08,
    kDirAnswerBit1 = 0x02,
    kDirAnswerBit2 = 0x04,
};
enum : std::uint16_t { kDirUserKind = 0, kDirGroupKind = 1 };

// A directory as the server lists it: s4 is its display name, the others
// are the server's and travel back unchanged in the open request.
struct DirAddressBook {
    OzmiRcString s1, s2, s3, s4;
    void marshal(OzmiNdr& w) const;
    // True only when all four strings were there.
    bool unmarshal(OzmiNdr& r);
};

// An entry of a directory or a group; the kind is read before the record.
class DirEntry {
public:
    explicit DirEntry(std::uint16_t kind) : kind(kind) {}
    virtual ~DirEntry() = default;
    virtual void marshal(OzmiNdr& w) const;
    virtual bool unmarshal(OzmiNdr& r);

    std::uint16_t kind;
    OzmiRcString a, b;   // id and name
};

class DirUserEntry : public DirEntry {
public:
    DirUserEntry() : DirEntry(kDirUserKind) {}
    void marshal(OzmiNdr& w) const override;
    bool unmarshal(OzmiNdr& r) override;
    OzmiRcString c, d;   // extra information, and one the receivers ignore
};

class DirGroupEntry : public DirEntry {
public:
    DirGroupEntry() : DirEntry(kDirGroupKind) {}
    void marshal(OzmiNdr& w) const override;
    bool unmarshal(OzmiNdr& r) override;
    OzmiRcString c;   // description
};

// A reader of a run of entry records over bytes it does not own.
class DirEntriesBuf : public OzmiNdr {
public:
    DirEntriesBuf(std::uint32_t count, const std::uint8_t* bytes, std::uint32_t length);
    explicit DirEntriesBuf(const GroupContentEntries& entries)
        : DirEntriesBuf(entries.count, entries.records.data(), entries.records.length())
    {
    }
    // False at the end of the count, or for a record of unknown kind (no
    // entry then); else the entry, and whether all of it was there.
    bool next(std::unique_ptr<DirEntry>& entry);
    void rewind();
    std::uint32_t count() const { return count_; }

private:
    const std::uint8_t* bytes_;
    std::uint32_t length_;
    std::uint32_t count_;
    std::uint32_t read_ = 0;
};

// The bodies, for both ends. A page size above the field's range is sent
// as the largest it holds.
void writeQueryDirectories(OzmiNdr& w, std::uint32_t reqId);
void writeOpenDirectory(OzmiNdr& w, std::uint32_t reqId, const DirAddressBook& book);
void writeCloseDirectory(OzmiNdr& w, std::uint32_t reqId, std::uint32_t handle);
void writeQueryEntries(OzmiNdr& w, std::uint32_t reqId, std::uint32_t handle, std::uint32_t pageSize,
                       std::uint32_t flags, const OzmiRcString& startName);
void writeQueryGroup(OzmiNdr& w, std::uint32_t reqId, const OzmiRcString& groupId, const OzmiRcString& groupName);
// A non-zero code writes the failure form: request id and code alone.
void writeDirectoryList(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code, const std::vector<DirAddressBook>& books);
void writeOpenAnswer(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code, std::uint32_t handle,
                     std::uint32_t openValue, std::uint16_t pageSize);
void writeEntriesAnswer(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code, std::uint32_t handle,
                        std::uint32_t flags, std::uint32_t version, const std::vector<const DirEntry*>& entries);

class DirBrowseBaseChannel : public DirGroupContentBaseChannel {
public:
    explicit DirBrowseBaseChannel(WdqkCnlMgr* manager)
        : DirGroupContentBaseChannel(manager, kDirectoryService, kDirectoryProtocol, kDirectoryVersion, 0)
    {
    }
    void received(std::uint16_t msgType, const OzmiOpaque& body) override;
    virtual void handleDirectoryList(OzmiNdr&) {}
    virtual void handleOpenAnswer(OzmiNdr&) {}
    virtual void handleCloseAnswer(OzmiNdr&) {}
    virtual void handleEntries(OzmiNdr&) {}
};

class DirBrowseChannel : public DirBrowseBaseChannel {
public:
    using DirBrowseBaseChannel::DirBrowseBaseChannel;

    void openToServer();
    void shutDown(std::uint32_t reason);
    void sendQueryDirectories(std::uint32_t reqId);
    void sendOpenDirectory(std::uint32_t reqId, const DirAddressBook& book);
    void sendCloseDirectory(std::uint32_t reqId, std::uint32_t handle);
    void sendQueryPage(std::uint32_t reqId, std::uint32_t handle, std::uint32_t pageSize, bool forward);
    void sendQueryFrom(std::uint32_t reqId, std::uint32_t handle, std::uint32_t pageSize, const OzmiRcString& start);
    void sendQueryGroup(std::uint32_t reqId, const OzmiRcString& groupId, const OzmiRcString& groupName);
    // The version the server accepted the channel with (the offered one before).
    std::uint32_t acceptedVersion() const { return acceptedVersion_; }

    void created(const OzmiOpaque&, const WdqkLoginInfo&, std::uint32_t version) override;
    int destroyed(std::uint32_t reason, const OzmiOpaque&) override;
    void answerArrived(const OzmiOpaque& body) override { readAnswer(body); }
    void handleDirectoryList(OzmiNdr& r) override;
    void handleOpenAnswer(OzmiNdr& r) override;
    void handleEntries(OzmiNdr& r) override;

    // For the owner; each may close the channel, which deletes it.
    virtual void opened() = 0;
    virtual void directoriesReceived(std::uint32_t reqId, const std::vector<DirAddressBook>& books) = 0;
    virtual void directoriesFailed(std::uint32_t reqId, std::uint32_t code) = 0;
    virtual void directoryOpened(std::uint32_t reqId, std::uint32_t handle, std::uint32_t openValue,
                                 std::uint16_t pageSize) = 0;
    virtual void directoryOpenFailed(std::uint32_t reqId, std::uint32_t code) = 0;
    virtual void entriesReceived(std::uint32_t reqId, std::uint32_t handle, DirEntriesBuf& entries, bool bit1,
                                 bool bit2) = 0;
    virtual void entriesFailed(std::uint32_t reqId, std::uint32_t code) = 0;
    virtual void channelClosed(std::uint32_t reason) = 0;

private:
    std::uint32_t acceptedVersion_ = kDirectoryVersion;
};

// Asks the directory service for one group's members when the group-content
// service could not; reports to the same owner, never asking again.
class CBrowseChannel final : public DirBrowseChannel {
public:
    CBrowseChannel(WdqkCnlMgr* manager, std::shared_ptr<OwnerLink<GroupContentOwner>> owner, std::uint32_t reqId,
                   const WdqkGroupItem& group);
    void opened() override;
    void contentReceived(std::uint32_t, const OzmiRcString&, const GroupContentEntries& entries) override;
    void queryFailed(std::uint32_t, std::uint32_t code, std::uint16_t, const OzmiRcString&) override;
    void channelClosed(std::uint32_t reason) override;
    void directoriesReceived(std::uint32_t, const std::vector<DirAddressBook>&) override {}
    void directoriesFailed(std::uint32_t, std::uint32_t) override {}
    void directoryOpened(std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t) override {}
    void directoryOpenFailed(std::uint32_t, std::uint32_t) override {}
    void entriesReceived(std::uint32_t, std::uint32_t, DirEntriesBuf&, bool, bool) override {}
    void entriesFailed(std::uint32_t, std::uint32_t) override {}

private:
    std::shared_ptr<OwnerLink<GroupContentOwner>> owner_;   // null once answered
    std::uint32_t reqId_;
    WdqkGroupItem group_;
};

} // namespace prly
