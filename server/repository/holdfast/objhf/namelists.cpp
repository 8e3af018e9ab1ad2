// server/repository/holdfast/objhf/namelists.cpp — the name lists that fill
// the pickers (users, groups, attributes, item types, resource managers,
// storage collections, security names, users with a privilege), the reading
// of an access-control list into a security list, and the privilege test.
//
// Every reader works on the repository's administration interfaces; none of
// them builds a query, so no name from a record reaches a query text. Name
// filters are matched here, on the names the repository returns.

#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

using namespace objhf;

namespace {

using Names = std::vector<std::pair<std::string, std::string>>;   // name, display name

// The reader of all users leaves this account out, comparing its name while ignoring case; the
// reader of one group's members does not look at it.
constexpr const char* kConnectUser = "TLXCONCT";
// The privilege a user needs to have the administrator connection read
// other users' rights for him.
constexpr const char* kUserAdminPrivilege = "UserAdmin";

// Left out of a property list only when the search's exclusion word is not 0.
constexpr const char* kExcludedProperties[] = {"TLXFORMNAME", "SOURCE", "TIMESTAMP", "USER_ID"};
// Left out of the item type list in every scope, before the suite's own types are considered.
constexpr const char* kExcludedItemTypes[] = {"TLXFORMS", "TLXSAVEDSEARCH", "NOINDEX"};
// Matched exactly, letter case included, unlike the exclusion tables. Scopes 200 and 201 of the
// item type list drop these names, and scope 202 keeps nothing else.
constexpr const char* kSuiteItemTypes[] = {"VYXCfg", "VYXFolder", "VYXAccess", "VYXQueue", "VYXResource"};
// Only the start of an attribute's name is compared, letter case included, so "VYXText7" belongs
// to the suite through "VYXText". Scope 2 of the property list drops such attributes and scope 3
// keeps only them.
constexpr const char* kSuiteAttributePrefixes[] = {"VYXObjKey", "VYXObjName", "VYXNumber", "VYXText", "VYXCpDoc"};
// Applied to every kind of security name, so a privilege or privilege set bearing one of these
// names is left out as well as an access-control list.
constexpr const char* kExcludedAcls[] = {"VYXPublicEditACL", "VYXServiceACL"};

// The size N is deduced from the array itself, so a table can gain entries without a count to
// maintain. The name must not be null; callers that take a name from outside test it first.
template <std::size_t N>
bool inTableIgnoringCase(const char* name, const char* const (&table)[N])
{
    for (const char* t : table)
        if (vyxutil_utlStricmp(name, t) == 0)
            return true;
    return false;
}

bool isSuiteItemType(const std::string& name)
{
    return std::any_of(std::begin(kSuiteItemTypes), std::end(kSuiteItemTypes),
                       [&](const char* t) { return name == t; });
}

bool isSuiteAttribute(const std::string& name)
{
    // A name shorter than the prefix is compared whole and comes out different: "VYX" does not
    // match "VYXText". Position 0 is valid even for an empty name, so compare cannot throw here.
    return std::any_of(std::begin(kSuiteAttributePrefixes), std::end(kSuiteAttributePrefixes),
                       [&](const char* p) { return name.compare(0, std::strlen(p), p) == 0; });
}

// ---- The search record's parameters ---------------------------------------------------

const BYTE* parameters(const DmObj* search)
{
    // Positions given to parameterLong and parameterText count from this point, not from the start
    // of the record.
    return reinterpret_cast<const BYTE*>(search) + kNameListParameters;
}

LONG parameterLong(const DmObj* search, std::size_t position)
{
    LONG value = 0;
    // Copying the bytes puts no demand on the alignment of position, which a read through a LONG
    // pointer would.
    std::memcpy(&value, parameters(search) + position, sizeof value);
    return value;
}

// A text of at most size bytes at position, never read past the area.
std::string parameterText(const DmObj* search, std::size_t position, std::size_t size)
{
    // With 10 bytes left in the area, a request for 65 is cut to 10. The position itself must not
    // lie beyond the area, because the unsigned subtraction would wrap to a huge size.
    size = std::min(size, kNameListParameterArea - position);
    const char* text = reinterpret_cast<const char*>(parameters(search) + position);
    // The text ends at its first zero byte, or after size bytes when it has none, so a field
    // filled to its last byte needs no terminator.
    return std::string(text, strnlen(text, size));
}

LONG searchKind(const DmObj* search) { return reinterpret_cast<const VyxSearch*>(search)->lSearchType; }

// ---- Filling lists ------------------------------------------------------------------------

HRESULT emptyList(utlVyxList* names)
{
    if (!names)
        return E_INVALIDARG;
    // The old entries are released before the list is reset, so the list handed in must be zeroed
    // or properly built; uninitialised memory would be taken for entries to free.
    vyxdmobj_NameListFree(names);
    *names = utlVyxList{};
    return S_OK;
}

// The fixed properties of every document, offered first in property lists.
void apiPropertyNames(Names* entries)
{
    // A failure here is passed over in silence: the property list then simply lacks the fixed
    // names.
    utlVyxList api{};
    if (FAILED(vyxdocumenthf_DocApiPropsGetNames(&api)))
        return;
    const NameEntry* items = vyxutil_utlVyxListItems<NameEntry>(api);
    for (DWORD i = 0; items && i < api.dwNumInList; ++i)
        entries->emplace_back(items[i].achName, items[i].achDisplayName);
    // The names were copied into strings above, so the temporary list can be released without
    // touching the entries.
    vyxdmobj_NameListFree(&api);
}

// Replaces the list's content with the entries in their given order; no entries gives an empty
// list and S_OK. The result of emptyList is not looked at, so a caller with entries must already
// know that names is not null.
HRESULT fillList(utlVyxList* names, const Names& entries, const char* createError = "Error creating name list")
{
    emptyList(names);
    if (entries.empty())
        return S_OK;
    if (FAILED(vyxdmobj_NameListCreate(names, static_cast<DWORD>(entries.size())))) {
        OBJHF_FAIL(createError);
        return E_FAIL;
    }
    // The array was created for exactly entries.size() elements, which is the bound of the loop
    // below.
    auto* out = static_cast<NameEntry*>(names->pArray.get());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        setText(out[i].achName, entries[i].first);
        setText(out[i].achDisplayName, entries[i].second);
    }
    return S_OK;
}

// Ends a reader whose result may be empty: the empty text at level 5 (or
// level 1 when asked), result 0.
HRESULT fillOrTraceEmpty(utlVyxList* names, const Names& entries, const char* emptyText)
{
    // Only the trace depends on this test; an empty result is still a success, unlike in the
    // readers that fail when they find nothing.
    if (entries.empty())
        plat::traceDetail(traceLog(), emptyText);
    return fillList(names, entries);
}

// A display name that comes out empty shows the entry's name.
std::pair<std::string, std::string> shown(std::string name, std::string display)
{
    // The copy must be made before the return statement moves name away, or the display name would
    // be taken from a moved-from string.
    if (display.empty())
        display = name;
    return {std::move(name), std::move(display)};
}

// Groups with their descriptions.
Names groupEntries(hf::UserManagement& users, const std::vector<std::string>& groups)
{
    Names entries;
    for (const auto& name : groups) {
        // A group whose definition cannot be found stays in the list with no description, which
        // makes shown repeat its name.
        auto g = users.group(name);
        entries.push_back(shown(name, g ? g->description : std::string()));
    }
    return entries;
}

// The users and groups searches: a flag word chooses between the whole list
// and the list of one group or user, named by a text of the parameters.
struct AllOrOne {
    // Position of the flag word in the parameter area: 0 asks for the whole list, 1 for the list
    // of the one named.
    std::size_t flag;
    std::size_t name;
    std::size_t nameSize;
    // Traced when the flag is neither 0 nor 1.
    const char* unknownFlag;
};
using ListReader = HRESULT (*)(DmObj*, utlVyxList*, HfConnection*);
using OneReader = HRESULT (*)(DmObj*, utlVyxList*, const char*, HfConnection*);

HRESULT allOrOne(DmObj* search, utlVyxList* names, HfConnection* connection, const AllOrOne& layout,
                 ListReader all, OneReader one)
{
    switch (parameterLong(search, layout.flag)) {
    case 0:
        return all(search, names, connection);
    case 1:
        // The temporary string lives until the call has returned, so the pointer is valid for the
        // whole of one; a reader must not keep it for later.
        return one(search, names, parameterText(search, layout.name, layout.nameSize).c_str(), connection);
    default:
        // No reader runs on this path, so the list is emptied here to keep a caller from seeing
        // entries of an earlier search.
        emptyList(names);
        OBJHF_FAIL(layout.unknownFlag);
        return E_FAIL;
    }
}

// ---- Reaching the repository ----------------------------------------------------------------

hf::Connection* repositoryOf(HfConnection* connection)
{
    // A null result has already been traced here, so callers return their failure without a
    // message of their own.
    hf::Connection* repository = datastoreOf(connection);
    if (!repository)
        OBJHF_FAIL("Error getting datastore def");
    return repository;
}

// A reader: the library log and traces by Operation, an empty list, the
// repository, exceptions through vyxobjhf_HandleException.
HRESULT reader(HfConnection* connection, utlVyxList* names, const char* name,
               const std::function<HRESULT(hf::Connection&)>& body)
{
    // Created first, so that each way out below passes its result through finish.
    Operation op(connection, name);
    // The list is emptied before the repository is looked for; a failure from here on leaves the
    // caller an empty list and not the previous one.
    if (FAILED(emptyList(names)))
        return op.finish(E_INVALIDARG);
    hf::Connection* repository = repositoryOf(connection);
    if (!repository)
        return op.finish(E_FAIL);
    // The body runs before this function returns, which is why the readers can let their lambdas
    // capture parameters and locals by reference.
    return op.finish(OBJHF_GUARDED(connection, [&] { return body(*repository); }));
}

// The user on whose behalf a connection works: the user's record for the
// administrator's.
HfConnection* ownConnection(HfConnection* connection)
{
    // Both conditions are needed: an administrator's record without a user's record attached
    // stands for itself, as does an ordinary connection.
    if (connection->lAdminRecord && connection->userConnection)
        return connection->userConnection;
    return connection;
}

// The administrator connection reads what the user's own connection may
// not; before it is used for anyone but the user himself, the user's own
// privilege set must hold the user administration privilege. Throws the
// repository's own refusal otherwise.
void requireOwnRight(HfConnection* connection, const std::string& subject)
{
    // The right is read through the user's own connection; asking the administrator's would test
    // the administrator's privileges instead of the user's.
    hf::Connection* own = datastoreOf(ownConnection(connection));
    if (!own)
        throw hf::Exception(hf::kErrNotConnected, "the user's own connection is not connected", 0, "QanObjHf");
    const std::string user = own->userName();
    // Users may always ask about themselves, whatever the case of the name. An empty subject means
    // no particular user and therefore needs the privilege.
    if (!subject.empty() && vyxutil_utlStricmp(subject.c_str(), user.c_str()) == 0)
        return;
    // The name is compared exactly here, letter case included, while the user name above ignores
    // case.
    for (const auto& p : own->authorization().privilegesOfUser(user))
        if (p.name == kUserAdminPrivilege)
            return;
    OBJHF_FAIL("User lacks the privilege to read other users' rights");
    throw hf::Exception(hf::kErrNotAuthorized,
                        "the user " + user + " lacks the privilege " + kUserAdminPrivilege, 0, "QanObjHf");
}

// The repository for the administration paths: the user's right is checked
// first, then the administrator connection is used when it logs in, else the
// connection itself.
hf::Connection* adminRepository(HfConnection* connection, const std::string& subject)
{
    // Must stay ahead of the administrator login: it throws on refusal, and nothing below is then
    // reached. Callers therefore have to run this function inside OBJHF_GUARDED.
    requireOwnRight(connection, subject);
    HfConnection* admin = connection->adminConnection;
    // Three things lead to the fallback below: no administrator record, a record that is its own
    // administrator, or a login that fails.
    if (admin && admin != connection && SUCCEEDED(vyxobjhf_GetAdminSession(connection)))
        if (hf::Connection* repository = datastoreOf(admin))
            return repository;
    // Also reached when the administrator's record has no datastore after its login. The result
    // may be null, which callers test.
    return datastoreOf(connection);
}

// Finds the privilege by name once and then looks for its id among the user's privileges. An empty
// or unknown privilege name counts as held by nobody, so a search for users lacking it returns all
// of them.
bool holdsPrivilege(hf::Connection& repository, const hf::UserDef& user, const std::string& privilege)
{
    if (privilege.empty())
        return false;
    auto authorization = repository.authorization();
    auto wanted = authorization.privilege(privilege);
    if (!wanted)
        return false;
    for (const auto& p : authorization.privilegesOfUser(user.name))
        if (p.id == wanted->id)
            return true;
    return false;
}

}  // namespace

// ---- Exclusion tables ---------------------------------------------------------------------

int vyxobjhf_ExcludeProperty(const char* name)
{
    // A null name is not excluded, and is stopped here before the table comparison would read it.
    return name && inTableIgnoringCase(name, kExcludedProperties) ? 1 : 0;
}

int vyxobjhf_ExcludeItemType(const char* name)
{
    return name && inTableIgnoringCase(name, kExcludedItemTypes) ? 1 : 0;
}

// Walks both texts once and, on a mismatch, returns to the last '%' and lets it take one more
// character. With "abcbd" and "a%bd", the '%' first takes nothing, "b" fits but "c" is not "d";
// the '%' then grows to "bc", after which "bd" fits and the result is true. An empty filter
// matches only an empty name, so callers that mean "no filter" must test for that themselves.
bool vyxobjhf_NameMatchesFilter(const std::string& name, const std::string& filter)
{
    // '%' any run of characters, '_' any one; letters ignore case.
    std::size_t n = 0, f = 0, starN = std::string::npos, starF = 0;
    // The casts matter for letters outside ASCII: std::tolower has undefined behaviour for a
    // negative char.
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        // Tested before the plain comparison, so a '%' in the filter is a wildcard even where the
        // name has a '%' too; there is no escape for it.
        if (f < filter.size() && filter[f] == '%') {
            // Remembers where to resume: the filter just after the '%', and the name where its run
            // begins, at first empty. A later '%' overwrites an earlier one, which is enough
            // because the text before it already fits.
            starF = ++f;
            starN = n;
        } else if (f < filter.size() && (filter[f] == '_' || same(filter[f], name[n]))) {
            ++f;
            ++n;
        } else if (starN != std::string::npos) {
            // Raising starN by one on each retry makes the loop end: at worst the '%' takes the
            // rest of the name.
            f = starF;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, and a trailing '%' can stand for nothing: "ab%" matches "ab".
    while (f < filter.size() && filter[f] == '%')
        ++f;
    // Filter characters left over mean the name was too short, as for "ab" against "ab_".
    return f == filter.size();
}

// ---- Users and groups ----------------------------------------------------------------------

HRESULT vyxobjhf_NameListReadAllUsers(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    return reader(connection, names, "vyxobjhf_NameListReadAllUsers", [&](hf::Connection& repository) -> HRESULT {
        // Form 0 lists the user's name, 1 the distinguished name, 2 the other name. The range is
        // checked before the repository is asked for its users.
        const LONG form = parameterLong(search, kUsersNameForm);
        if (form < 0 || form > 2) {
            OBJHF_FAIL("Unknown user name form");
            return E_FAIL;
        }
        Names entries;
        for (const auto& u : repository.users().users()) {
            // The test is on u.name whichever form is asked for, so the account is left out of the
            // other two forms as well.
            if (vyxutil_utlStricmp(u.name.c_str(), kConnectUser) == 0)
                continue;
            const std::string& name = form == 0 ? u.name : form == 1 ? u.distinguishedName : u.otherName;
            entries.push_back(shown(name, u.description));
        }
        return fillOrTraceEmpty(names, entries, "No users");
    });
}

HRESULT vyxobjhf_GetGroupUserList(DmObj* /*search*/, utlVyxList* names, const char* groupName,
                                  HfConnection* connection)
{
    return reader(connection, names, "vyxobjhf_GetGroupUserList", [&](hf::Connection& repository) -> HRESULT {
        auto users = repository.users();
        // A null group name is looked up as an empty one, and ends in the failure below if there
        // is no such group.
        auto group = users.group(groupName ? groupName : "");
        if (!group) {
            plat::tracef(traceLog(), plat::kTraceError, "Error getting user group def: %s", groupName ? groupName : "");
            return E_FAIL;
        }
        Names entries;
        for (const auto& member : group->members) {
            // A member without a user definition is kept, shown under the member's own name.
            auto u = users.user(member);
            entries.push_back(shown(member, u ? u->description : std::string()));
        }
        return fillOrTraceEmpty(names, entries, "No users in the list");
    });
}

HRESULT vyxobjhf_NameListReadUsers(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    // The group name is read from a field of at most 257 bytes, and only when the group flag is 1.
    return allOrOne(search, names, connection, {kUsersGroupFlag, kUsersGroupName, 257, "Unknown group flag"},
                    vyxobjhf_NameListReadAllUsers, vyxobjhf_GetGroupUserList);
}

HRESULT vyxobjhf_NameListReadAllGroups(DmObj* /*search*/, utlVyxList* names, HfConnection* connection)
{
    return reader(connection, names, "vyxobjhf_NameListReadAllGroups", [&](hf::Connection& repository) -> HRESULT {
        auto users = repository.users();
        return fillOrTraceEmpty(names, groupEntries(users, users.groupNames()), "No user groups");
    });
}

HRESULT vyxobjhf_GetUserGroupList(DmObj* /*search*/, utlVyxList* names, const char* userName,
                                  HfConnection* connection)
{
    const std::string subject = userName ? userName : "";
    Operation op(connection, "vyxobjhf_GetUserGroupList");
    // The same order of checks as in reader: the list is emptied first, then the repository is
    // looked for.
    if (FAILED(emptyList(names)))
        return op.finish(E_INVALIDARG);
    if (!repositoryOf(connection))
        return op.finish(E_FAIL);
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        // On the administrator's record this is an administration path. A
        // user in no group (a new library's administrator) is no failure:
        // each login reads this list.
        if (connection->lAdminRecord && connection->userConnection && connection->userConnection != connection)
            requireOwnRight(connection, subject);
        // The connection's own repository answers, also on the administrator's record; no
        // administrator login is attempted here, unlike in adminRepository.
        auto users = datastoreOf(connection)->users();
        return fillOrTraceEmpty(names, groupEntries(users, users.groupsOfUser(subject)), "No user groups");
    }));
}

HRESULT vyxobjhf_NameListReadGroups(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    return allOrOne(search, names, connection, {kGroupsUserFlag, kGroupsUserName, 133, "Unknown user flag"},
                    vyxobjhf_NameListReadAllGroups, vyxobjhf_GetUserGroupList);
}

// ---- Attributes and item types ---------------------------------------------------------------

HRESULT vyxobjhf_NameListReadProperties(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    return reader(connection, names, "vyxobjhf_NameListReadProperties", [&](hf::Connection& repository) -> HRESULT {
        const LONG scope = parameterLong(search, kPropertiesScope);
        const LONG exclude = parameterLong(search, kPropertiesExclusion);
        auto definitions = repository.definitions();
        std::vector<hf::AttributeDef> attributes;
        // Any scope other than these three means the attributes of the one item type named in the
        // parameters.
        if (scope == 0 || scope == 2 || scope == 3) {
            attributes = definitions.attributes();
        } else {
            const std::string typeName = parameterText(search, kPropertiesItemType, 65);
            auto type = definitions.itemType(typeName);
            if (!type) {
                OBJHF_FAIL("Item type def is NULL");
                return E_FAIL;
            }
            // An item type's attribute is looked up again by name for its full definition, whose
            // description is shown; one without a definition is dropped.
            for (const auto& a : type->attributes)
                if (auto def = definitions.attribute(a.name))
                    attributes.push_back(*def);
        }
        // Returns before the fixed properties are added, so a search that finds no attributes
        // gives an empty list even with an exclusion word of 0.
        if (attributes.empty()) {
            plat::traceDetail(traceLog(), "No attributes");
            return S_OK;
        }
        Names entries;
        if (exclude == 0)
            apiPropertyNames(&entries);
        // Compares against both the names and display names gathered so far, ignoring case. An
        // attribute is thus dropped when it repeats a fixed property under either of its names, or
        // the name or description of an attribute added earlier; the first one stays.
        auto known = [&](const std::string& name) {
            return std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
                return vyxutil_utlStricmp(e.first.c_str(), name.c_str()) == 0 ||
                       vyxutil_utlStricmp(e.second.c_str(), name.c_str()) == 0;
            });
        };
        for (const auto& a : attributes) {
            if (exclude != 0 && vyxobjhf_ExcludeProperty(a.name.c_str()))
                continue;
            // "VYXNumber3" is dropped in scope 2 and kept in scope 3; "Title" goes the other way.
            // Scope 0 and the single item type keep both.
            if ((scope == 2 && isSuiteAttribute(a.name)) || (scope == 3 && !isSuiteAttribute(a.name)))
                continue;
            // An empty description is passed on empty here, not replaced by the name as shown
            // would do.
            if (!known(a.name))
                entries.emplace_back(a.name, a.description);
        }
        return fillList(names, entries);
    });
}

HRESULT vyxobjhf_NameListReadSavedSearches(DmObj* /*search*/, utlVyxList* names, HfConnection* /*connection*/)
{
    // Its result is not used: the search fails whether or not there is a list to empty.
    emptyList(names);
    plat::traceDetail(traceLog(), "Saved searches are not kept in this library");
    return E_FAIL;
}

HRESULT vyxobjhf_NameListReadItemTypes(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    return reader(connection, names, "vyxobjhf_NameListReadItemTypes", [&](hf::Connection& repository) -> HRESULT {
        const LONG scope = parameterLong(search, kItemTypesScope);
        // Scope 201 becomes kind 1, scopes 200 and 202 become kind 2, and another value stands for
        // itself. Scope 5, for example, matches neither kind below, finds no names and fails.
        const LONG entityKind = scope == 201 ? 1 : (scope == 200 || scope == 202) ? 2 : scope;
        // Entity kinds: 1 item types, 2 item and component types.
        auto definitions = repository.definitions();
        std::vector<std::string> found;
        if (entityKind == 1 || entityKind == 2)
            found = definitions.itemTypeNames();
        if (entityKind == 2)
            for (auto& n : definitions.componentTypeNames())
                found.push_back(std::move(n));
        // Only an empty answer from the repository, or an unknown kind, fails. When names were
        // found but the filters below drop them all, the result is an empty list and S_OK.
        if (found.empty()) {
            OBJHF_FAIL("No entity names");
            return E_FAIL;
        }
        Names entries;
        for (const auto& name : found) {
            if (vyxobjhf_ExcludeItemType(name.c_str()))
                continue;
            // Scopes 1 and 2 pass both scope tests, so they keep the suite's types among the
            // others.
            if ((scope == 200 || scope == 201) && (name.empty() || isSuiteItemType(name)))
                continue;
            if (scope == 202 && !isSuiteItemType(name))
                continue;
            entries.emplace_back(name, std::string());
        }
        return fillList(names, entries);
    });
}

// ---- Resource managers and storage collections ----------------------------------------------

HRESULT vyxobjhf_NameListReadResourceMgrs(DmObj* /*search*/, utlVyxList* names, HfConnection* connection)
{
    return reader(connection, names, "vyxobjhf_NameListReadResourceMgrs", [&](hf::Connection& repository) {
        Names entries;
        for (const auto& rm : repository.resources().resourceManagers())
            entries.emplace_back(rm.name, std::string());
        return fillOrTraceEmpty(names, entries, "No RM definitions");
    });
}

HRESULT vyxobjhf_NameListReadRmSmsCollections(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    return reader(connection, names, "vyxobjhf_NameListReadRmSmsCollections",
                  [&](hf::Connection& repository) -> HRESULT {
                      auto resources = repository.resources();
                      // The parameters carry the resource manager's name, but its collections are
                      // found by its code, so the definition has to be read first.
                      auto rm = resources.resourceManager(parameterText(search, kCollectionsRmName, 65));
                      if (!rm) {
                          OBJHF_FAIL("Error retrieving resource manager def");
                          return E_FAIL;
                      }
                      Names entries;
                      for (const auto& c : resources.collections(rm->code))
                          entries.emplace_back(c.name, std::string());
                      return fillOrTraceEmpty(names, entries, "No SMS collection defs");
                  });
}

// ---- Security names -------------------------------------------------------------------------

HRESULT vyxobjhf_NameListReadSecurityNames(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    return reader(connection, names, "vyxobjhf_NameListReadSecurityNames", [&](hf::Connection& repository) -> HRESULT {
        // The field's size is its distance to the next one, so a filter without a terminator
        // cannot run on into the type word.
        const std::string filter = parameterText(search, kSecurityNameFilter, kSecurityType - kSecurityNameFilter);
        const LONG type = parameterLong(search, kSecurityType);
        const std::string setName = parameterText(search, kSecuritySetName, 65);
        auto authorization = repository.authorization();
        // With a set name the search fails whatever the type; the lookups below only decide which
        // messages are traced before that.
        if (!setName.empty()) {
            // The privileges of one set or group are not listed by name.
            if (type == 3) {
                if (!authorization.privilegeSet(setName))
                    OBJHF_FAIL("Error listing privs in set");
            } else if (type == 2) {
                if (!authorization.privilegeGroup(setName))
                    OBJHF_FAIL("Error listing privs in group");
            } else {
                OBJHF_FAIL("Unknown/unhandled security type");
            }
            OBJHF_FAIL("Error occurred");
            return E_FAIL;
        }
        std::vector<std::string> found;
        // The filter is applied to access-control lists and privilege sets only; for types 1 and 2
        // a filter in the parameters has no effect.
        bool filtered = false;
        switch (type) {
        case 0:
            found = authorization.aclNames();
            filtered = true;
            break;
        case 1:
            for (const auto& p : authorization.privileges())
                found.push_back(p.name);
            break;
        case 2:
            found = authorization.privilegeGroupNames();
            break;
        case 3:
            found = authorization.privilegeSetNames();
            filtered = true;
            break;
        default:
            OBJHF_FAIL("No security names");
            return E_FAIL;
        }
        Names entries;
        for (const auto& name : found) {
            // An empty filter lets every name through; without that test it would match no name
            // that is left.
            if (name.empty() || (filtered && !filter.empty() && !vyxobjhf_NameMatchesFilter(name, filter)))
                continue;
            if (inTableIgnoringCase(name.c_str(), kExcludedAcls) || vyxdocumenthf_AclIsDynamicVyx(name.c_str()))
                continue;
            entries.emplace_back(name, name);
        }
        // Unlike most readers here, this one treats an empty result as a failure, even when names
        // existed and the filter or the exclusions removed them.
        if (entries.empty()) {
            OBJHF_FAIL("No security names");
            return E_FAIL;
        }
        return fillList(names, entries);
    });
}

// ---- Privileges -----------------------------------------------------------------------------

HRESULT vyxobjhf_CheckUserForPriv(const char* userName, const char* privilegeName, HfConnection* connection,
                                  LONG* hasPrivilege)
{
    // Tested before the Operation is made, because that already takes the connection.
    if (!hasPrivilege || !connection)
        return E_INVALIDARG;
    *hasPrivilege = 0;
    Operation op(connection, "vyxobjhf_CheckUserForPriv");
    const std::string subject = userName ? userName : "";
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        // Throws when the user asks about someone else without the privilege for it. The answer
        // then stays 0, so a caller must look at the result to tell a refusal from a plain "no".
        hf::Connection* repository = adminRepository(connection, subject);
        if (!repository) {
            OBJHF_FAIL("Error getting datastore def");
            return E_FAIL;
        }
        auto user = repository->users().user(subject);
        // An unknown user is no error: the result is S_OK and the answer stays 0.
        if (!user) {
            plat::traceDetail(traceLog(), "No user defs");
            return S_OK;
        }
        *hasPrivilege = holdsPrivilege(*repository, *user, privilegeName ? privilegeName : "") ? 1 : 0;
        plat::tracef(traceLog(), plat::kTraceDetail, "Has priv: %d", static_cast<int>(*hasPrivilege));
        return S_OK;
    }));
}

HRESULT vyxobjhf_NameListReadUsersWithPriv(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_NameListReadUsersWithPriv");
    if (FAILED(emptyList(names)))
        return op.finish(E_INVALIDARG);
    const std::string privilege = parameterText(search, kPrivUsersPrivilege, 65);
    // Bounded by the distance to the mode word, as the name may fill its field without a
    // terminator.
    const std::string filterUser = parameterText(search, kPrivUsersFilterUser, kPrivUsersMode - kPrivUsersFilterUser);
    // Mode 0 keeps the users holding the privilege, mode 1 those without it, and another value
    // keeps everyone tested.
    const LONG mode = parameterLong(search, kPrivUsersMode);
    // Whether a user whose test gave has belongs in the list.
    auto wanted = [&](bool has) { return mode == 0 ? has : mode == 1 ? !has : true; };
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        // Without a filter user the subject is empty, so listing all users needs the user
        // administration privilege; naming oneself does not.
        hf::Connection* repository = adminRepository(connection, filterUser);
        if (!repository) {
            OBJHF_FAIL("Error getting datastore def");
            return E_FAIL;
        }
        if (!filterUser.empty()) {
            auto u = repository->users().user(filterUser);
            if (!u) {
                plat::traceDetail(traceLog(), "No user defs");
                return S_OK;
            }
            const bool has = holdsPrivilege(*repository, *u, privilege);
            if (!wanted(has)) {
                plat::traceDetail(traceLog(),
                                  mode == 1 ? "Searching for users without the priv, and user actually has the priv"
                                            : "Searching for users with the priv, and user actually does not have the "
                                              "priv");
                // A user who does not fit the mode gives an empty list and S_OK, just as an
                // unknown user does.
                return S_OK;
            }
            return fillList(names, {shown(u->name, u->description)});
        }
        const auto users = repository->users().users();
        if (users.empty()) {
            plat::traceDetail(traceLog(), "No user defs");
            return S_OK;
        }
        Names entries;
        HRESULT result = S_OK;
        for (const auto& u : users) {
            bool has = false;
            // Caught inside the loop and not left to the guard around it, which would skip the
            // fillList call below and lose the users already found.
            try {
                has = holdsPrivilege(*repository, u, privilege);
            } catch (const hf::Exception& e) {
                // The users found so far are kept, and the failure reported.
                vyxobjhf_HandleException(&result, nullptr, e, connection, "QanObjHf", __LINE__);
                OBJHF_FAIL("Error checking user for priv");
                break;
            }
            if (wanted(has))
                entries.push_back(shown(u.name, u.description));
        }
        HRESULT filled = fillList(names, entries);
        // A failure to build the list comes first; otherwise the failure from the loop is returned
        // along with the partial list, so a failed result can come with entries.
        return FAILED(filled) ? filled : result;
    }));
}

// ---- Access-control lists -------------------------------------------------------------------

HRESULT vyxobjhf_AclPrivSetListReadInternal(DmObj* search, utlVyxList* securityList, HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_AclPrivSetListReadInternal");
    if (!search || !securityList)
        return op.finish(E_INVALIDARG);
    // Marks the record as carrying a security list before anything is read, so the mark is set
    // even when the read then fails.
    reinterpret_cast<VyxSearch*>(search)->lSubType = kResultSecurityList;
    // Released with the security list's own function, not the name list's, which is why this
    // reader does not go through reader and emptyList.
    vyxdmobj_SecurityListFree(securityList);
    *securityList = utlVyxList{};
    hf::Connection* repository = repositoryOf(connection);
    if (!repository)
        return op.finish(E_FAIL);
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto acl = repository->authorization().acl(parameterText(search, kAclName, 65));
        if (!acl) {
            OBJHF_FAIL("No ACL data");
            return E_FAIL;
        }
        // A list without rules is a failure, whereas one whose rules all lack a patron ends below
        // in an empty list and S_OK.
        if (acl->rules.empty()) {
            OBJHF_FAIL("Empty ACL data collection");
            return E_FAIL;
        }
        std::vector<AccessEntry> entries;
        for (const auto& rule : acl->rules) {
            if (rule.patron.empty())
                continue;
            // Starts zeroed, so no stray bytes are copied into the result after shorter names.
            AccessEntry e{};
            // The name field is used as two halves of kAclEntryNameSize bytes each: the patron in
            // the first, the privilege set in the second. A reader of the entry must use the same
            // split.
            vyxutil_utlSafeStrcpy(e.achName, kAclEntryNameSize, rule.patron.c_str());
            vyxutil_utlSafeStrcpy(e.achName + kAclEntryNameSize, kAclEntryNameSize, rule.privilegeSet.c_str());
            switch (rule.patronType) {
            case hf::kPatronUser: e.dwAccess = kAclPatronUser; break;
            case hf::kPatronGroup: e.dwAccess = kAclPatronGroup; break;
            case hf::kPatronPublic: e.dwAccess = kAclPatronPublic; break;
            // A patron type unknown here keeps its entry, with an access value of 0.
            default: e.dwAccess = 0; break;
            }
            entries.push_back(e);
        }
        if (entries.empty())
            return S_OK;
        if (FAILED(vyxdmobj_SecurityListCreate(securityList, static_cast<DWORD>(entries.size())))) {
            OBJHF_FAIL("Error creating name list for security list");
            return E_FAIL;
        }
        // The entries are copied as raw bytes, so AccessEntry must stay trivially copyable; a
        // member that owns memory would break this.
        std::memcpy(securityList->pArray.get(), entries.data(), entries.size() * sizeof(AccessEntry));
        return S_OK;
    }));
}

// ---- The two entry points -------------------------------------------------------------------

HRESULT vyxobjhf_NameListRead(DmObj* search, utlVyxList* names, HfConnection* connection)
{
    // The readers themselves do not test the search record or the connection for null, so these
    // tests have to come before the dispatch.
    if (!search || !names || !connection)
        return E_INVALIDARG;
    Operation op(connection, "vyxobjhf_NameListRead");
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        // The readers share this signature, so a new kind of search needs only a function of that
        // shape and a case below.
        HRESULT (*read)(DmObj*, utlVyxList*, HfConnection*) = nullptr;
        switch (searchKind(search)) {
        case 2: read = vyxobjhf_NameListReadUsers; break;
        case 3: read = vyxobjhf_NameListReadGroups; break;
        case 4: read = vyxobjhf_NameListReadProperties; break;
        case 6: read = vyxobjhf_NameListReadSavedSearches; break;
        case 16: read = vyxobjhf_NameListReadItemTypes; break;
        case 17: read = vyxobjhf_NameListReadResourceMgrs; break;
        case 19: read = vyxobjhf_NameListReadRmSmsCollections; break;
        case 20: read = vyxobjhf_NameListReadSecurityNames; break;
        case 22: read = vyxobjhf_NameListReadUsersWithPriv; break;
        default:
            plat::tracef(traceLog(), plat::kTraceError, "Unknown name list search: %d",
                         static_cast<int>(searchKind(search)));
            // Leaves through the lambda before any reader has run, so the caller's list is not
            // emptied on this path.
            return E_FAIL;
        }
        HRESULT hr = read(search, names, connection);
        // Does not depend on hr, so the partial list of a failed privilege search is sorted too. A
        // reader called directly gives its entries in the order it gathered them.
        if (names->dwNumInList > 0)
            vyxdmobj_NameListSortByDisplayName(names);
        return hr;
    }));
}

HRESULT vyxobjhf_AclPrivSetListRead(DmObj* search, utlVyxList* securityList, HfConnection* connection)
{
    // Adds the test of the connection, which the internal reader does not make.
    if (!search || !securityList || !connection)
        return E_INVALIDARG;
    Operation op(connection, "vyxobjhf_AclPrivSetListRead");
    return op.finish(OBJHF_GUARDED(connection, [&] {
        // The entries stay in the order of the list's rules; nothing sorts them as
        // vyxobjhf_NameListRead does with names.
        return vyxobjhf_AclPrivSetListReadInternal(search, securityList, connection);
    }));
}
