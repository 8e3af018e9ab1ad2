// messaging/community/cmtydir.cpp — the community server's directories: two
// of them, every account ("users") and the groups of the groups file
// ("groups"), each listed in name order without regard to ASCII letter case
// and read page by page; and the members of a group, asked on the browse
// channel or on the group-content channel. A member that names an account
// is a user, one that names a group's id a group; others are left out.
//
// Where a session's page of a directory ended is kept per channel and
// directory, until the directory is closed or the channel ends.

#include "messaging/community/served.h"

#include "messaging/services/directory/dirbrowse.h"
#include "messaging/toolkit/ozmindr.h"

#include <strings.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace community {

namespace {

using namespace prly;

constexpr std::uint32_t kNoSuchDirectory = 0x80000001u;
constexpr std::uint32_t kBrowseUnreadable = 0x80000007u;
// Handles begin at 1, which leaves 0 free to mean that no directory of that name exists when one
// is opened.
constexpr std::uint32_t kUsersHandle = 1, kGroupsHandle = 2;
// The most entries one page may hold; it is told to the client in the open answer and enforced
// again on each query.
constexpr std::uint16_t kGrantedPage = 100;
constexpr std::uint32_t kMoreFollow = kDirAnswerBit1;

OzmiRcString rc(const std::string& s) { return OzmiRcString(s.c_str(), static_cast<std::int64_t>(s.size())); }
std::string str(const OzmiRcString& s) { return std::string(s.c_str(), s.length()); }

// Names that differ only in letter case come before neither each other, so the sort and the search
// by name treat them as equal.
bool before(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }

// The offset is the count of bytes written so far, so this copies just the finished answer.
std::string answerOf(const OzmiNdr& w) { return std::string(reinterpret_cast<const char*>(w.data()), w.offset()); }

// One entry of a directory or a group, in the order its records are written.
std::unique_ptr<DirEntry> userEntry(const std::string& account)
{
    auto e = std::make_unique<DirUserEntry>();
    e->a = rc(account);
    e->b = rc(account);
    return e;
}

std::unique_ptr<DirEntry> groupEntry(const ServedGroup& group)
{
    auto e = std::make_unique<DirGroupEntry>();
    e->a = rc(group.id);
    e->b = rc(group.name);
    // This counts the names on the group's line, while writeMembers lists only those it can match:
    // "alice,bob,ghost" with no ghost known reads "3 members" here and lists two.
    e->c = rc(std::to_string(group.members.size()) + " members");
    return e;
}

// The entry is owned here, so pointers taken to it hold only while the listing lives.
struct Listed {
    std::string name;
    std::unique_ptr<DirEntry> entry;
};

// Any handle but the users' gives the groups, so callers check the handle first. The accounts or
// groups are read anew on each call, so edits show from the next query on.
std::vector<Listed> directoryOf(std::uint32_t handle)
{
    std::vector<Listed> out;
    if (handle == kUsersHandle)
        for (const std::string& account : accountNames())
            out.push_back({account, userEntry(account)});
    else
        for (const ServedGroup& group : readGroups())
            out.push_back({group.name, groupEntry(group)});
    // Equal names keep the order they were read in, so pages of unchanged lists follow on from
    // each other. Groups are ordered by display name, not by id.
    std::stable_sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return before(a.name, b.name); });
    return out;
}

// Where the next page of a directory starts, by session, channel and handle.
using CursorKey = std::tuple<std::string, std::string, std::uint32_t, std::uint32_t>;
// The value is an index into the sorted listing, which is rebuilt for each query; it is not tied
// to the entry that stood there.
std::map<CursorKey, std::size_t> gCursors;

CursorKey keyOf(const ServedSession& from, std::uint32_t handle)
{
    return {from.userId, from.community, from.chId, handle};
}

// The group is found by its id alone, the first such line winning. A member that is itself a group
// is written as one entry and not opened up, so groups that name each other cannot loop.
void writeMembers(OzmiNdr& w, std::uint32_t reqId, const std::string& groupId)
{
    const std::vector<ServedGroup> groups = readGroups();
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const ServedGroup& g) { return ::strcasecmp(g.id.c_str(), groupId.c_str()) == 0; });
    if (found == groups.end()) {
        writeGroupContentAnswer(w, reqId, kNoSuchDirectory, OzmiRcString(), GroupContentEntries{});
        return;
    }
    const std::vector<std::string> accounts = accountNames();
    // Records are gathered apart and counted as they are written, since members that match nothing
    // are skipped and the group's own member count may be too high.
    WdqkNdr records;
    GroupContentEntries entries;
    for (const std::string& member : found->members) {
        const auto account = std::find_if(accounts.begin(), accounts.end(), [&](const std::string& a) {
            return ::strcasecmp(a.c_str(), member.c_str()) == 0;
        });
        // Both lookups are made, but the account wins when a member's name fits an account and a
        // group id alike.
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const ServedGroup& g) {
            return ::strcasecmp(g.id.c_str(), member.c_str()) == 0;
        });
        if (account != accounts.end())
            userEntry(*account)->marshal(records);
        else if (group != groups.end())
            groupEntry(*group)->marshal(records);
        else
            continue;
        ++entries.count;
    }
    entries.records = OzmiOpaque(records.offset(), records.data(), true);
    // The answer carries the id as the groups file spells it, not as the request did.
    writeGroupContentAnswer(w, reqId, 0, rc(found->id), entries);
}

void queryEntries(const ServedSession& from, OzmiNdr& r, OzmiNdr& w)
{
    std::uint32_t reqId = 0, handle = 0, flags = 0;
    std::uint16_t page = 0;
    OzmiRcString start;
    // The reads run in the order of the fields, stopping at the first that fails; the start name
    // is read only when its flag is set. A failure after the first field still answers under the
    // request's id.
    if (!r.getLong(reqId) || !r.getLong(handle) || !r.getShort(page) || !r.getLong(flags) ||
        ((flags & kDirFromName) && !r.getString(start))) {
        writeEntriesAnswer(w, reqId, kBrowseUnreadable, 0, 0, kDirectoryVersion, {});
        return;
    }
    if (handle != kUsersHandle && handle != kGroupsHandle) {
        writeEntriesAnswer(w, reqId, kNoSuchDirectory, 0, 0, kDirectoryVersion, {});
        return;
    }
    const std::vector<Listed> listed = directoryOf(handle);
    // A directory queried without being opened gets a cursor at 0 here. It is held by reference,
    // so the assignments below are what the next query finds.
    std::size_t& at = gCursors[keyOf(from, handle)];
    if (flags & kDirFromName) {
        const std::string name = str(start);
        // The first entry not before the name: with alice, bob and carol, "bo" gives 1, and "d"
        // gives 3, past the end, hence an empty page.
        at = static_cast<std::size_t>(
            std::find_if(listed.begin(), listed.end(), [&](const Listed& l) { return !before(l.name, name); }) -
            listed.begin());
    } else if (!(flags & kDirPageForward)) {
        // With neither flag the listing starts over; with only the forward flag the cursor stays
        // where the last page ended.
        at = 0;
    }
    // A page of 25 stays 25, while 0 or 250 becomes 100.
    const std::size_t size = page == 0 || page > kGrantedPage ? kGrantedPage : page;
    std::vector<const DirEntry*> entries;
    for (std::size_t i = at; i < listed.size() && entries.size() < size; ++i)
        entries.push_back(listed[i].entry.get());
    // If the listing shrank below the cursor, say from 40 entries to 30 with the cursor at 40, the
    // page is empty and the cursor comes back to 30.
    at = std::min(listed.size(), at + entries.size());
    // With 250 entries in pages of 100 the cursor goes to 100, 200 and 250, and the flag is set on
    // the first two answers only.
    writeEntriesAnswer(w, reqId, 0, handle, at < listed.size() ? kMoreFollow : 0, kDirectoryVersion, entries);
}

// A request gets at most one answer, under its own message type; a close and an unknown type
// return before the answer is added.
void directory(const ServedSession& from, std::uint16_t msgType, const OzmiOpaque& body,
               std::vector<ServedAnswer>& answers)
{
    OzmiNdr r(body.length(), body.data());
    WdqkNdr w;
    std::uint32_t reqId = 0;
    switch (msgType) {
    case kDirQueryDirectories: {
        if (!r.getLong(reqId)) {
            writeDirectoryList(w, reqId, kBrowseUnreadable, {});
            break;
        }
        writeDirectoryList(w, reqId, 0,
                           {DirAddressBook{"users", "", "", "All users"}, DirAddressBook{"groups", "", "", "Groups"}});
        break;
    }
    case kDirOpenDirectory: {
        DirAddressBook book;
        if (!r.getLong(reqId) || !book.unmarshal(r)) {
            writeOpenAnswer(w, reqId, kBrowseUnreadable, 0, 0, 0);
            break;
        }
        const std::string which = str(book.s1);
        // Unlike account and group names, these are compared exactly, so "Users" is no directory.
        const std::uint32_t handle = which == "users" ? kUsersHandle : which == "groups" ? kGroupsHandle : 0;
        if (handle == 0) {
            writeOpenAnswer(w, reqId, kNoSuchDirectory, 0, 0, 0);
            break;
        }
        // Opening a directory again on the same channel rewinds it to its first entry.
        gCursors[keyOf(from, handle)] = 0;
        writeOpenAnswer(w, reqId, 0, handle, 0, kGrantedPage);
        break;
    }
    case kDirCloseDirectory: {
        std::uint32_t handle = 0;
        if (r.getLong(reqId) && r.getLong(handle))
            gCursors.erase(keyOf(from, handle));
        return;   // nobody reads the answer to a close
    }
    case kDirQueryEntries:
        queryEntries(from, r, w);
        break;
    case kDirQueryGroup: {
        OzmiRcString id, name;
        if (!r.getLong(reqId) || !r.getString(id) || !r.getString(name))
            writeGroupContentAnswer(w, reqId, kBrowseUnreadable, OzmiRcString(), GroupContentEntries{});
        else
            writeMembers(w, reqId, str(id));
        break;
    }
    default:
        return;
    }
    answers.push_back({msgType, answerOf(w)});
}

// Either directory may have been used on the channel, so both cursors go; erasing one that was not
// there does nothing.
void directoryEnded(const ServedSession& from, std::uint32_t)
{
    gCursors.erase(keyOf(from, kUsersHandle));
    gCursors.erase(keyOf(from, kGroupsHandle));
}

bool directoryOffered() { return !directoryOptions().refused; }

void groupContent(const ServedSession&, std::uint16_t msgType, const OzmiOpaque& body,
                  std::vector<ServedAnswer>& answers)
{
    if (msgType != kGroupContentMessage)
        return;
    // The request is read before the option is looked at, so an unreadable one is reported as such
    // and the other answers carry its id.
    OzmiNdr r(body.length(), body.data());
    WdqkNdr w;
    std::uint32_t reqId = 0;
    OzmiRcString id, name, community;
    if (!r.getLong(reqId) || !r.getString(id) || !r.getString(name) || !r.getString(community))
        writeGroupContentAnswer(w, reqId, kBrowseUnreadable, OzmiRcString(), GroupContentEntries{});
    else if (directoryOptions().contentElsewhere)
        writeGroupContentAnswer(w, reqId, 0x8000000Du, OzmiRcString(), GroupContentEntries{});
    else
        writeMembers(w, reqId, str(id));
    answers.push_back({msgType, answerOf(w)});
}

} // namespace

// A line is an id, a tab, a display name and, optionally, another tab and members parted by
// commas. A file that cannot be opened gives no groups.
std::vector<ServedGroup> readGroups()
{
    std::vector<ServedGroup> groups;
    std::ifstream in(communityFolder() / "groups");
    for (std::string line; std::getline(in, line);) {
        // Without this, a file with CRLF line ends would leave the carriage return on the last
        // member or the name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == 0 || tab == std::string::npos)
            continue;
        const std::size_t end = line.find('\t', tab + 1);
        // In "dev", tab, "Developers", tab, "alice" the tabs are at 3 and 14, so the name is 14 -
        // 3 - 1 = 10 characters; without a second tab it runs to the line's end.
        ServedGroup group{line.substr(0, tab), line.substr(tab + 1, end == std::string::npos ? end : end - tab - 1), {}};
        if (end != std::string::npos) {
            // Empty items, as in "alice,,bob", are dropped, but spaces are kept as part of a name.
            std::istringstream members(line.substr(end + 1));
            for (std::string m; std::getline(members, m, ',');)
                if (!m.empty())
                    group.members.push_back(m);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// One object shared by all callers and returned by reference, so what main sets from the command
// line is what the services read.
DirectoryOptions& directoryOptions()
{
    static DirectoryOptions options;
    return options;
}

const ServedService kServedDirectory{kDirectoryService, directory, directoryOffered, directoryEnded};
// This service keeps nothing between messages, so it names no function for a channel's end.
const ServedService kServedGroupContent{kGroupContentService, groupContent};

} // namespace community
