// messaging/services/lookup/wdqlookup.cpp — the resolve and group-content
// exchanges: their bodies and their client channels.

#include "messaging/services/lookup/wdqlookup.h"

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmindr.h"

namespace prly {

OzmiDebug& resolveTrace()
{
    // A local static is built on the first call, so callers do not depend on the order in which
    // global objects are initialised.
    static OzmiDebug category("WDQ_RESOLVE_DEBUG", "Resolve");
    return category;
}

namespace {

// The write position serves as the length, so just the bytes put so far make up the body, whatever
// the buffer's capacity.
OzmiOpaque bytesOf(const OzmiNdr& w) { return OzmiOpaque(w.offset(), w.data(), true); }

} // namespace

// --- matches and records ---

void WdqResolveInfo::write(OzmiNdr& w) const
{
    // The order of the puts is the wire layout, and read must take the fields in the same order.
    w.putString(id.id);
    w.putString(name);
    w.putString(description);
    w.putLong(type);
}

void WdqResolveInfo::writeLong(OzmiNdr& w) const
{
    id.marshal(w);
    w.putString(name);
    w.putString(description);
    w.putLong(type);
}

void WdqResolveInfo::writeUser(OzmiNdr& w) const
{
    w.putString(id.id);
    w.putString(name);
    w.putString(description);
}

bool WdqResolveInfo::read(OzmiNdr& r)
{
    // This form carries no community, so an object filled by an earlier readLong would otherwise
    // keep its old one beside the new id.
    id.community = OzmiRcString();
    return r.getString(id.id) && r.getString(name) && r.getString(description) && r.getLong(type);
}

bool WdqResolveInfo::readLong(OzmiNdr& r)
{
    return id.unmarshal(r) && r.getString(name) && r.getString(description) && r.getLong(type);
}

bool WdqResolveInfo::readUser(OzmiNdr& r)
{
    id.community = OzmiRcString();
    // No type word travels in this form, so the type is implied here instead of being left from an
    // earlier use.
    type = User;
    return r.getString(id.id) && r.getString(name) && r.getString(description);
}

namespace {

// One body serves both forms: longForm picks how each match is written, and nothing in the bytes
// marks the choice, so the reader has to be told the same form.
void writeRecord(OzmiNdr& w, const WdqResolveMatches& m, bool longForm)
{
    w.beginBlock();
    w.putLong(m.code);
    w.putString(m.name);
    w.putLong(static_cast<std::uint32_t>(m.matches.size()));
    for (const WdqResolveInfo& info : m.matches)
        longForm ? info.writeLong(w) : info.write(w);
    w.endBlocks();
}

bool readRecord(OzmiNdr& r, WdqResolveMatches& m, bool longForm)
{
    std::uint32_t count = 0;
    if (!r.enterBlock() || !r.getLong(m.code) || !r.getString(m.name) || !r.getLong(count)) {
        resolveTrace().print("Load failed");
        return false;
    }
    resolveTrace().print("\t%s - %lu matches", m.name.c_str(), static_cast<unsigned long>(count));
    m.matches.clear();
    // Matches are appended one at a time rather than sized from count up front, so a count larger
    // than the data ends at the first read that fails. The matches read until then stay in m.
    for (std::uint32_t i = 0; i < count; ++i) {
        WdqResolveInfo info;
        if (!(longForm ? info.readLong(r) : info.read(r)))
            return false;
        resolveTrace().print("\t\tid:%s, type:%d", info.id.id.c_str(), static_cast<int>(info.type));
        m.matches.push_back(std::move(info));
    }
    return r.leaveBlocks();
}

} // namespace

void WdqResolveMatches::write(OzmiNdr& w) const { writeRecord(w, *this, false); }
void WdqResolveMatches::writeLong(OzmiNdr& w) const { writeRecord(w, *this, true); }
bool WdqResolveMatches::read(OzmiNdr& r) { return readRecord(r, *this, false); }
bool WdqResolveMatches::readLong(OzmiNdr& r) { return readRecord(r, *this, true); }

// --- resolve bodies ---

void writeResolveRequest(OzmiNdr& w, std::uint32_t reqId, const OzmiStrList& names, std::uint32_t options)
{
    w.beginBlock();
    w.putLong(reqId);
    // readResolveRequest takes these bytes as a long count followed by that many strings.
    names.marshal(w);
    w.putLong(options);
    w.endBlocks();
}

bool readResolveRequest(OzmiNdr& r, std::uint32_t& reqId, std::vector<OzmiRcString>& names, std::uint32_t& options)
{
    std::uint32_t count = 0;
    names.clear();
    // Counts on at least two bytes per name, which bounds the loop before it starts: with 10 bytes
    // left, a count of 5 passes and 6 is refused.
    if (!r.enterBlock() || !r.getLong(reqId) || !r.getLong(count) || count > r.remaining() / 2)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        OzmiRcString name;
        if (!r.getString(name))
            return false;
        names.push_back(name);
    }
    return r.getLong(options) && r.leaveBlocks();
}

void writeResolveAnswer(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code,
                        const std::vector<WdqResolveMatches>& records)
{
    w.beginBlock();
    w.putLong(reqId);
    w.putLong(code);
    w.putLong(static_cast<std::uint32_t>(records.size()));
    for (const WdqResolveMatches& m : records)
        m.write(w);
    w.endBlocks();
}

bool readResolveAnswer(const OzmiOpaque& body, std::uint32_t& reqId, std::uint32_t& code,
                       std::vector<WdqResolveMatches>& records)
{
    OzmiNdr r(body.length(), body.data());
    reqId = 0;
    records.clear();
    std::uint32_t count = 0;
    // The id is read first and the chain stops at the first failure, so a body that breaks off
    // later still tells which request it answers. When code itself is not reached, the caller's
    // value stays.
    bool good = r.enterBlock() && r.getLong(reqId) && r.getLong(code) && r.getLong(count);
    if (good) {
        resolveTrace().print("Got %lu results for resolve request", static_cast<unsigned long>(count));
        for (std::uint32_t i = 0; good && i < count; ++i) {
            WdqResolveMatches m;
            good = m.read(r);
            if (good)
                records.push_back(std::move(m));
        }
        good = good && r.leaveBlocks();
    }
    // All or nothing: if the third of three records is broken, the two good ones are dropped as
    // well.
    if (!good)
        records.clear();
    return good;
}

// --- resolve channels ---

void WdqResolveBaseChannel::receivedOnChannel(std::uint16_t msgType, const OzmiOpaque& body, bool)
{
    // The channel may be gone once either branch returns, so nothing may follow them.
    if (msgType == kResolveMessage)
        readAnswer(body);
    else   // the request's own id, so the failure reaches the one who asked
        resultsReceived(requestId(), kResolveWrongMessage, {});
}

void WdqResolveChannel::readAnswer(const OzmiOpaque& body)
{
    std::uint32_t reqId = 0, code = 0;
    std::vector<WdqResolveMatches> records;
    if (!readResolveAnswer(body, reqId, code, records)) {
        // An id of 0 means the body broke off before it, so the channel's own id stands in and the
        // failure can still be matched to a request.
        resultsReceived(reqId != 0 ? reqId : requestId(), kResolveUnreadable, {});
        return;
    }
    resultsReceived(reqId, code, records);
}

void WdqResolveChannel::sendResolve(std::uint32_t reqId, const OzmiStrList& names, bool option01, bool option04,
                                    bool resolveUsers, bool resolveGroups)
{
    // The result is reported from inside this call, and for CResolveChannel that also closes the
    // channel, so a caller must not use it afterwards.
    if (!resolveUsers && !resolveGroups) {
        resultsReceived(reqId, 0, {});
        return;
    }
    // Each flag sets its own bit: option01 with users and groups gives 0x01 | 0x08 | 0x10 = 0x19.
    const std::uint32_t options = (option01 ? std::uint32_t(kResolveOption01) : 0u) |
                                  (option04 ? std::uint32_t(kResolveOption04) : 0u) |
                                  (resolveUsers ? std::uint32_t(kResolveUsers) : 0u) |
                                  (resolveGroups ? std::uint32_t(kResolveGroups) : 0u);
    WdqkNdr w;
    writeResolveRequest(w, reqId, names, options);
    send(kResolveMessage, bytesOf(w), false);
}

CResolveChannel::CResolveChannel(WdqkCnlMgr* manager, std::shared_ptr<OwnerLink<ResolveOwner>> owner,
                                 std::vector<std::u16string> names, bool option01, bool option04, bool resolveUsers,
                                 bool resolveGroups, std::uint32_t reqId)
    : WdqResolveChannel(manager), owner_(std::move(owner)), option01_(option01), option04_(option04),
      resolveUsers_(resolveUsers), resolveGroups_(resolveGroups), reqId_(reqId), names_(std::move(names))
{
}

void CResolveChannel::sendRequest()
{
    // A name listed twice is asked for once, so the answer can hold fewer records than names_ has
    // entries. names_ keeps its duplicates for the failure report.
    OzmiStrList unique(false);
    for (const std::u16string& name : names_)
        unique.addUnique(OzmiRcString(name));
    sendResolve(reqId_, unique, option01_, option04_, resolveUsers_, resolveGroups_);
}

// The owner is called while the link's lock is held, and that mutex is not recursive, so a
// callback must not cut the link itself.
void CResolveChannel::resultsReceived(std::uint32_t reqId, std::uint32_t code,
                                      const std::vector<WdqResolveMatches>& records)
{
    if (!owner_)
        return;
    // One answer or failure ends the request: a second one would be reported
    // again, without names.
    const std::shared_ptr<OwnerLink<ResolveOwner>> owner = std::move(owner_);
    // Tests the upper 16 bits: 0x8000000F & 0xFFFF0000 is 0x80000000, a failure, while a code of 5
    // gives 0 and the records are delivered without the code.
    if (code & kResolveFailedMask)
        owner->with([&](ResolveOwner& o) { o.reportFailure(reqId, names_, code); });
    else
        owner->with([&](ResolveOwner& o) { o.deliverResults(reqId, records); });
    // Last, because closing may delete the channel. If destroyed runs from it, requestFailed finds
    // owner_ null and stays silent.
    close(0, OzmiOpaque());
}

void CResolveChannel::requestFailed(std::uint32_t reason)
{
    // Null here means resultsReceived has already reported the outcome.
    if (!owner_)
        return;
    // Cleared before the report, so the owner gets the id and reason with an empty list, unlike a
    // failure that comes through resultsReceived. A reason of 0 reports nothing.
    names_.clear();
    if (reason != 0)
        owner_->with([&](ResolveOwner& o) { o.reportFailure(reqId_, names_, reason); });
}

// --- group content ---

void writeGroupContentQuery(OzmiNdr& w, std::uint32_t reqId, const OzmiRcString& groupId,
                            const OzmiRcString& groupName, const OzmiRcString& community)
{
    // Unlike the resolve bodies, these fields are not wrapped in a block.
    w.putLong(reqId);
    w.putString(groupId);
    w.putString(groupName);
    w.putString(community);
}

void writeGroupContentAnswer(OzmiNdr& w, std::uint32_t reqId, std::uint32_t code, const OzmiRcString& groupText,
                             const GroupContentEntries& entries)
{
    w.putLong(reqId);
    w.putLong(code);
    // Bit 31 alone decides: 0x80000007 takes this form, while a code of 5 still writes the text
    // and entries.
    if (code & 0x80000000u) {
        w.putShort(0);
        w.putString(OzmiRcString());
        return;
    }
    w.putString(groupText);
    w.putLong(entries.count);
    // The records go in raw with no byte length of their own, so they must stay the last field:
    // the reader takes everything that remains.
    w.putBytes(entries.records.data(), entries.records.length());
}

void DirGroupContentBaseChannel::sendQuery(std::uint32_t reqId, const OzmiRcString& groupId,
                                           const OzmiRcString& groupName, const OzmiRcString& community)
{
    WdqkNdr w;
    writeGroupContentQuery(w, reqId, groupId, groupName, community);
    send(kGroupContentMessage, bytesOf(w), false);
}

void DirGroupContentBaseChannel::readAnswer(const OzmiOpaque& body)
{
    OzmiNdr r(body.length(), body.data());
    std::uint32_t reqId = 0, code = 0;
    // Setting a nonzero code skips the content part below and leads straight to queryFailed, with
    // reqId 0 if not even the id was read.
    if (!r.getLong(reqId) || !r.getLong(code))
        code = kGroupContentUnreadable;
    // Stricter than the writer's bit 31 test: any nonzero code counts as failed here, and the rest
    // of the body is left unread.
    if (code == 0) {
        OzmiRcString groupText;
        GroupContentEntries entries;
        if (r.getString(groupText) && r.getLong(entries.count)) {
            // The records are passed on unparsed, and count is not compared with their length.
            entries.records = OzmiOpaque(r.remaining(), r.data() + r.offset(), true);
            contentReceived(reqId, groupText, entries);
            // contentReceived may have closed the channel, so the code must not run on into
            // queryFailed.
            return;
        }
        code = kGroupContentUnreadable;
    }
    queryFailed(reqId, code, 0, OzmiRcString());
}

CGroupContentCnl::CGroupContentCnl(WdqkCnlMgr* manager, std::shared_ptr<OwnerLink<GroupContentOwner>> owner,
                                   std::uint32_t reqId, const WdqkGroupItem& group)
    : DirGroupContentCnl(manager), owner_(std::move(owner)), reqId_(reqId), group_(group)
{
}

void CGroupContentCnl::created(const OzmiOpaque&, const WdqkLoginInfo&, std::uint32_t)
{
    // The group is named by id and name alone, and the community field goes out empty.
    sendQuery(reqId_, group_.id.id, group_.name, OzmiRcString());
}

int CGroupContentCnl::destroyed(std::uint32_t reason, const OzmiOpaque&)
{
    // Reports just when the channel ends with a reason before any answer; after one, owner_ has
    // been moved away.
    if (reason != 0 && owner_)
        owner_->with([&](GroupContentOwner& o) { o.reportFailure(reqId_, group_, reason, true); });
    return 1;
}

// The id and text from the answer are ignored: the owner gets the reqId_ and group_ this channel
// was made with. If the link was cut, the entries are dropped and the channel closes all the same.
void CGroupContentCnl::contentReceived(std::uint32_t, const OzmiRcString&, const GroupContentEntries& entries)
{
    // Answered: a reason the channel ends with later reports nothing more.
    if (const auto owner = std::move(owner_))
        owner->with([&](GroupContentOwner& o) { o.deliverContent(reqId_, group_, entries); });
    close(0, OzmiOpaque());
}

void CGroupContentCnl::queryFailed(std::uint32_t, std::uint32_t code, std::uint16_t, const OzmiRcString&)
{
    // Moving owner_ out first keeps destroyed from reporting the same request again when the
    // channel closes.
    if (const auto owner = std::move(owner_))
        owner->with([&](GroupContentOwner& o) { o.reportFailure(reqId_, group_, code, true); });
    close(0, OzmiOpaque());
}

} // namespace prly
