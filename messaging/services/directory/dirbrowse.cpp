// messaging/services/directory/dirbrowse.cpp — the browse channel's bodies,
// its answers read field by field, and the group fetch of the lookup part.

#include "messaging/services/directory/dirbrowse.h"

#include "messaging/toolkit/ozmindr.h"

#include <algorithm>

namespace prly {

namespace {

// The body's length is the writer's offset, so it covers just what has been written: call this
// after the last put.
OzmiOpaque bodyOf(const OzmiNdr& w) { return OzmiOpaque(w.offset(), w.data(), true); }

} // namespace

// --- records ---

void DirAddressBook::marshal(OzmiNdr& w) const
{
    w.putString(s1);
    w.putString(s2);
    w.putString(s3);
    w.putString(s4);
}

// Reads in the order marshal wrote; && stops at the first string that fails and leaves the earlier
// ones filled, so the record counts only when this returns true.
bool DirAddressBook::unmarshal(OzmiNdr& r) { return r.getString(s1) && r.getString(s2) && r.getString(s3) && r.getString(s4); }

void DirEntry::marshal(OzmiNdr& w) const
{
    w.putShort(kind);
    w.putString(a);
    w.putString(b);
}

// marshal writes the kind first, but it is not read here: DirEntriesBuf::next has already taken it
// to choose the type.
bool DirEntry::unmarshal(OzmiNdr& r) { return r.getString(a) && r.getString(b); }

void DirUserEntry::marshal(OzmiNdr& w) const
{
    DirEntry::marshal(w);
    w.putString(c);
    w.putString(d);
}

bool DirUserEntry::unmarshal(OzmiNdr& r) { return DirEntry::unmarshal(r) && r.getString(c) && r.getString(d); }

void DirGroupEntry::marshal(OzmiNdr& w) const
{
    DirEntry::marshal(w);
    w.putString(c);
}

bool DirGroupEntry::unmarshal(OzmiNdr& r) { return DirEntry::unmarshal(r) && r.getString(c); }

// Keeps the start and length beside the reader so that rewind can begin again; the bytes must stay
// valid as long as that may happen.
DirEntriesBuf::DirEntriesBuf(std::uint32_t count, const std::uint8_t* bytes, std::uint32_t length)
    : OzmiNdr(length, bytes), bytes_(bytes), length_(length), count_(count)
{
}

// The kind picks the class, whose unmarshal reads the rest. False means the count is used up, the
// bytes ran out or the kind is unknown; an unknown record has no known length, so it cannot be
// stepped over. With a second record cut short after its kind, the second call returns false but
// entry holds a partly read record.
bool DirEntriesBuf::next(std::unique_ptr<DirEntry>& entry)
{
    std::uint16_t kind = 0;
    if (read_ >= count_ || !getShort(kind))
        return false;
    if (kind == kDirUserKind)
        entry = std::make_unique<DirUserEntry>();
    else if (kind == kDirGroupKind)
        entry = std::make_unique<DirGroupEntry>();
    else
        return false;
    ++read_;
    return entry->unmarshal(*this);
}

void DirEntriesBuf::rewind()
{
    // Replaces only the reader base with a fresh one over the same bytes; read_ must restart with
    // it, or next would stop early.
    static_cast<OzmiNdr&>(*this) = OzmiNdr(length_, bytes_);
    read_ = 0;
}

// --- bodies ---

void writeQueryDirectories(OzmiNdr& w, std::uint32_t reqId) { w.putLong(reqId); }

void writeOpenDirectory(OzmiNdr& w, std::uint32_t reqId, const DirAddressBook& book)
{
    w.putLong(reqId);
    book.marshal(w);
}

void writeCloseDirectory(OzmiNdr& w, std::uint32_t reqId, std::uint32_t handle)
{
    w.putLong(reqId);
    w.putLong(handle);
}

void writeQueryEntries(OzmiNdr& w, std::uint32_t reqId, std::uint32_t handle, std::uint32_t pageSize,
                       std::uint32_t flags, const OzmiRcString& startName)
{
    w.putLong(reqId);
    w.putLong(handle);
    // Cut to its low bits a large page would come back as a small one.
    w.putShort(static_cast<std::uint16_t>(std::min<std::uint32_t>(pageSize, kDirMaxPageSize)));
    w.putLong(flags);
    // The name is written only when its flag is set; otherwise the body ends at the flags and
    // startName is ignored.
    if (flags & kDirFromName)
        w.putString(startName);
}

void writeQueryGroup(OzmiNdr& w, std::uint32_t reqId, const OzmiRcString& groupId, const OzmiRcString& groupName)
{
    w.putLong(reqId);
    w.putString(groupId);
    w.putString(groupName);
}

void writeDirectoryList(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code, const std::vector<DirAddressBook>& books)
{
    w.putLong(reqId);
    w.putLong(code);
    // A failure body ends after id and code; handleDirectoryList likewise reads the count only
    // when the code is 0.
    if (code != 0)
        return;
    w.putLong(static_cast<std::uint32_t>(books.size()));
    for (const DirAddressBook& book : books)
        book.marshal(w);
}

void writeOpenAnswer(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code, std::uint32_t handle,
                     std::uint32_t openValue, std::uint16_t pageSize)
{
    w.putLong(reqId);
    w.putLong(code);
    if (code != 0)
        return;
    w.putLong(handle);
    w.putLong(openValue);
    w.putShort(pageSize);
}

void writeEntriesAnswer(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code, std::uint32_t handle,
                        std::uint32_t flags, std::uint32_t version, const std::vector<const DirEntry*>& entries)
{
    w.putLong(reqId);
    w.putLong(code);
    if (code != 0)
        return;
    w.putLong(handle);
    w.putLong(flags);
    // handleEntries expects this extra field under the same version test. A reader that did not
    // would take the 0 for the entry count and see an empty page.
    if (version == kDirectoryVersionWithExtra)
        w.putLong(0);
    w.putLong(static_cast<std::uint32_t>(entries.size()));
    for (const DirEntry* entry : entries)
        entry->marshal(w);
}

// --- the channel ---

void DirBrowseBaseChannel::received(std::uint16_t msgType, const OzmiOpaque& body)
{
    OzmiNdr r(body.length(), body.data());
    switch (msgType) {
    case kDirQueryDirectories:
        handleDirectoryList(r);
        return;
    case kDirOpenDirectory:
        handleOpenAnswer(r);
        return;
    case kDirCloseDirectory:
        handleCloseAnswer(r);
        return;
    case kDirQueryEntries:
        handleEntries(r);
        return;
    default:
        DirGroupContentBaseChannel::received(msgType, body);
    }
}

void DirBrowseChannel::openToServer() { open(WdqkId{}, OzmiOpaque(), 0); }

void DirBrowseChannel::shutDown(std::uint32_t reason) { close(reason, OzmiOpaque()); }

void DirBrowseChannel::sendQueryDirectories(std::uint32_t reqId)
{
    WdqkNdr w;
    writeQueryDirectories(w, reqId);
    send(kDirQueryDirectories, bodyOf(w), false);
}

void DirBrowseChannel::sendOpenDirectory(std::uint32_t reqId, const DirAddressBook& book)
{
    WdqkNdr w;
    writeOpenDirectory(w, reqId, book);
    send(kDirOpenDirectory, bodyOf(w), false);
}

void DirBrowseChannel::sendCloseDirectory(std::uint32_t reqId, std::uint32_t handle)
{
    WdqkNdr w;
    writeCloseDirectory(w, reqId, handle);
    send(kDirCloseDirectory, bodyOf(w), false);
}

void DirBrowseChannel::sendQueryPage(std::uint32_t reqId, std::uint32_t handle, std::uint32_t pageSize, bool forward)
{
    WdqkNdr w;
    writeQueryEntries(w, reqId, handle, pageSize, forward ? kDirPageForward : kDirPageBackward, OzmiRcString());
    send(kDirQueryEntries, bodyOf(w), false);
}

void DirBrowseChannel::sendQueryFrom(std::uint32_t reqId, std::uint32_t handle, std::uint32_t pageSize,
                                     const OzmiRcString& start)
{
    WdqkNdr w;
    writeQueryEntries(w, reqId, handle, pageSize, kDirFromName, start);
    send(kDirQueryEntries, bodyOf(w), false);
}

void DirBrowseChannel::sendQueryGroup(std::uint32_t reqId, const OzmiRcString& groupId, const OzmiRcString& groupName)
{
    WdqkNdr w;
    writeQueryGroup(w, reqId, groupId, groupName);
    send(kDirQueryGroup, bodyOf(w), false);
}

void DirBrowseChannel::created(const OzmiOpaque&, const WdqkLoginInfo&, std::uint32_t version)
{
    // Stored before opened() runs, since that may send queries at once and handleEntries needs the
    // version to know the layout of the answers.
    acceptedVersion_ = version;
    opened();
}

int DirBrowseChannel::destroyed(std::uint32_t reason, const OzmiOpaque&)
{
    channelClosed(reason);
    return 1;
}

namespace {

// The request id and result of an answer; a result that cannot be read is
// the answer's unreadable code.
std::uint32_t readHead(OzmiNdr& r, std::uint32_t& reqId)
{
    std::uint32_t code = 0;
    // The id is read first, so an answer cut off after it still fails under its own request: four
    // bytes holding id 9 give reqId 9 and kDirAnswerUnreadable.
    if (!r.getLong(reqId) || !r.getLong(code))
        return kDirAnswerUnreadable;
    return code;
}

} // namespace

void DirBrowseChannel::handleDirectoryList(OzmiNdr& r)
{
    std::uint32_t reqId = 0, count = 0;
    std::uint32_t code = readHead(r, reqId);
    if (code == 0 && !r.getLong(count))
        code = kDirAnswerUnreadable;
    if (code != 0) {
        directoriesFailed(reqId, code);
        return;
    }
    // A record cut short ends the list: what came before it is delivered.
    std::vector<DirAddressBook> books;
    // The count comes from the answer, so nothing is reserved from it. A count of 1000 followed by
    // two whole books delivers two.
    for (std::uint32_t i = 0; i < count; ++i) {
        DirAddressBook book;
        if (!book.unmarshal(r))
            break;
        books.push_back(std::move(book));
    }
    directoriesReceived(reqId, books);
}

void DirBrowseChannel::handleOpenAnswer(OzmiNdr& r)
{
    std::uint32_t reqId = 0, handle = 0, openValue = 0;
    std::uint16_t pageSize = 0;
    std::uint32_t code = readHead(r, reqId);
    // A success code with a shortened body is reported as a failure, not as an opened directory
    // with fields left at zero.
    if (code == 0 && !(r.getLong(handle) && r.getLong(openValue) && r.getShort(pageSize)))
        code = kDirAnswerUnreadable;
    if (code != 0)
        directoryOpenFailed(reqId, code);
    else
        directoryOpened(reqId, handle, openValue, pageSize);
}

void DirBrowseChannel::handleEntries(OzmiNdr& r)
{
    std::uint32_t reqId = 0, handle = 0, flags = 0, extra = 0, count = 0;
    std::uint32_t code = readHead(r, reqId);
    // The reads run left to right and must match the order in writeEntriesAnswer; the extra field
    // is read only for kDirectoryVersionWithExtra, and its value is dropped.
    if (code == 0 && !(r.getLong(handle) && r.getLong(flags) &&
                       (acceptedVersion_ != kDirectoryVersionWithExtra || r.getLong(extra)) && r.getLong(count)))
        code = kDirAnswerUnreadable;
    if (code != 0) {
        entriesFailed(reqId, code);
        return;
    }
    // The entries start where the head ended. The buffer is a local over r's bytes, so
    // entriesReceived has to take what it needs before it returns.
    DirEntriesBuf entries(count, r.data() + r.offset(), r.remaining());
    entriesReceived(reqId, handle, entries, (flags & kDirAnswerBit1) != 0, (flags & kDirAnswerBit2) != 0);
}

// --- the group fetch ---

CBrowseChannel::CBrowseChannel(WdqkCnlMgr* manager, std::shared_ptr<OwnerLink<GroupContentOwner>> owner,
                               std::uint32_t reqId, const WdqkGroupItem& group)
    : DirBrowseChannel(manager), owner_(std::move(owner)), reqId_(reqId), group_(group)
{
}

// One channel serves one group: the query goes out as soon as the channel opens, and its answer or
// failure closes it.
void CBrowseChannel::opened() { sendQueryGroup(reqId_, group_.id.id, group_.name); }

void CBrowseChannel::contentReceived(std::uint32_t, const OzmiRcString&, const GroupContentEntries& entries)
{
    // Moving the link out leaves owner_ null, so a second answer or the close that follows reports
    // nothing more; the local keeps the link alive during the call.
    if (const auto owner = std::move(owner_))
        owner->with([&](GroupContentOwner& o) { o.deliverContent(reqId_, group_, entries); });
    shutDown(0);
}

void CBrowseChannel::queryFailed(std::uint32_t, std::uint32_t code, std::uint16_t, const OzmiRcString&)
{
    // Reports under the stored reqId_ and group_, not the id in the message, and takes the link as
    // contentReceived does.
    if (const auto owner = std::move(owner_))
        owner->with([&](GroupContentOwner& o) { o.reportFailure(reqId_, group_, code, false); });
    shutDown(0);
}

void CBrowseChannel::channelClosed(std::uint32_t reason)
{
    // Reports only a close with a non-zero reason that comes before any answer; after one, owner_
    // is already null.
    if (reason != 0 && owner_)
        owner_->with([&](GroupContentOwner& o) { o.reportFailure(reqId_, group_, reason, false); });
}

} // namespace prly
