// server/repository/holdfast/session.h — the inside of a connection.
//
// Not part of the client library's interface: shared by its sources (and the
// query executor) only. A Session holds the open store of one repository and
// the logged-on user; items, definitions and the administration keep it
// alive, and a disconnect closes it under them.
#pragma once

#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/sqlquery.h"
#include "server/repository/holdfast/sqlstore.h"

#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace hf::detail {

// The request of a server the calling thread serves; nullptr for none.
ServerRequest* servedServerRequest();

// One data item of an item: an attribute ("ATTR"), a link collection
// ("LINK"), a component collection ("CHILD") or one the caller added.
struct DataItem {
    std::string nameSpace;
    std::string name;
    Value value;
    // Its properties: "type", which every data item of a type has, apart
    // from the others (rarely any).
    std::optional<Value> type;
    std::map<std::string, Value, std::less<>> properties;
    // Attributes only: the definition the value must fit, in the type
    // information that the item holds (Item::typeInfo_).
    const sql::AttrDefRow* attribute = nullptr;
    bool nullable = true;
    bool unique = false;
};

// Privileges of the repository that items need.
inline constexpr const char* kPrivilegeItemRead = "ItemRead";
inline constexpr const char* kPrivilegeItemAdd = "ItemAdd";
inline constexpr const char* kPrivilegeItemUpdate = "ItemUpdate";
inline constexpr const char* kPrivilegeItemDelete = "ItemDelete";
inline constexpr const char* kPrivilegeItemCheckOut = "ItemCheckOut";
// Holders of this privilege reach every item whatever its access-control list.
inline constexpr const char* kPrivilegeEveryItem = "UserACLOwner";
// Holders of this one add, change and delete users, groups and lists.
inline constexpr const char* kPrivilegeUserAdmin = "UserAdmin";

// The common refusals of definitions and administration.
[[noreturn]] void throwMissing(const std::string& what, const char* location);
[[noreturn]] void throwExists(const std::string& what, const char* location);
void checkDefinitionName(std::string_view name, const char* location);

// Where the repository of that name keeps its rows (its settings).
sql::StoreLocation repositoryLocation(std::string_view name);

// Time stamps in the repository's form, "yyyy-mm-dd-HH.MM.SS.ffffff" (UTC).
std::string timestampNow();

// An item or component type with its attribute definitions in order.
struct TypeInfo {
    sql::ItemTypeRow row;
    std::vector<sql::AttrDefRow> attributes;   // parallel to row.attributes
    std::int64_t aclCode = 0;                  // of row.aclName; 0 when there is none
};

// The stores (database connections) that a server's sessions hand back
// between their requests, by repository, for any session of the repository
// to take: a server then holds about as many as it runs requests at once,
// whatever the number of logins it keeps, and stays within what the
// database allows. A store goes back to the session that used it last
// when it is idle (lastUsedByTaker): that session's caches of what the
// store saw stand. At most as many idle stores are kept as the process
// serves requests at once; more are closed as they come back, and so is one
// left idle for kStoreIdle.
struct TakenStore {
    std::unique_ptr<sql::Store> store;
    bool lastUsedByTaker = false;
};
// An idle store of the location, the taker's own first; else a store opened
// anew. When the database refuses another connection while stores of this
// process are in use there, the next one handed back is waited for (up to
// kStoreWait) instead.
TakenStore takeStore(const sql::StoreLocation& location, std::uint64_t taker);
void parkStore(std::unique_ptr<sql::Store> store, const std::string& locationKey, std::uint64_t lastUser);
inline constexpr std::chrono::seconds kStoreWait{30};
inline constexpr std::chrono::seconds kStoreIdle{60};

class Session : public std::enable_shared_from_this<Session> {
public:
    // pool: the store's location when the session takes its stores from the
    // pool above and hands them back (a server's sessions); none: the
    // session holds its one store until it closes.
    Session(std::filesystem::path folder, std::filesystem::path contentRoot, std::unique_ptr<sql::Store> store,
            std::string user, std::optional<sql::StoreLocation> pool = std::nullopt);
    ~Session();

    // The store; throws kErrNotConnected after close(). A session of the
    // pool takes one when it holds none, and notes itself with the served
    // request, whose parkStores hands it back.
    sql::Store& store();
    void close();
    bool isOpen() const { return open_; }
    // A session of the pool gives its store back (kept while a transaction runs).
    void parkStore();
    const std::string& user() const { return user_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The folder of the content files and their lock (shared by the
    // servers of a repository), and the content folder in it.
    const std::filesystem::path& contentRoot() const { return contentRoot_; }
    std::filesystem::path contentFolder() const { return contentRoot_ / "content"; }

    // The item type of that name (kind 0); throws kErrItemTypeMissing (7087)
    // when the repository has none.
    sql::ItemTypeRow requireItemType(std::string_view name);

    // An item built from one stored version (the query executor's rows are
    // hf_version.id). Its attributes and component rows are read, its links
    // and large objects when the retrieve options ask for them; else the
    // item reads them when it is first asked for them (completeItem).
    ItemPtr itemFromVersionRow(std::int64_t versionRow,
                               int retrieveOptions = kRetrieveAttributes | kRetrieveContent | kRetrieveLinks);
    // The same for a version whose head the running transaction has read.
    // Component rows and references are not looked for where the caller
    // has found that the repository holds none (false).
    // The head is spent on the item.
    ItemPtr itemFromVersionHead(sql::ItemRecord&& head, int retrieveOptions, bool componentRows = true,
                                bool references = true);
    void completeItem(Item& item, std::int64_t versionRow, bool links, bool lobs);

    // Builders of items (item.cpp).
    ItemPtr newItem(std::shared_ptr<const TypeInfo> type, int semanticType, bool componentRow);
    ItemPtr itemFromRecord(const sql::ItemRecord& record);
    ItemPtr itemStub(std::string itemId, std::string versionId, std::string itemType);

    // Does the user hold the privilege (through his privilege set)?
    bool userHasPrivilege(std::string_view privilege);
    void requirePrivilege(std::string_view privilege);

    // Does the user hold the privilege on an item whose list has that code:
    // his privilege set must hold it, and the list must grant it to him, a
    // group of his or the public, unless the item has no list (code 0) or
    // his set holds kPrivilegeEveryItem.
    bool holdsOnItem(std::int64_t aclCode, std::string_view privilege);
    // Refuses with kErrNotAuthorized when he does not.
    void requireOnItem(const sql::ItemRecord& item, std::string_view privilege);
    // The same with his privilege as userPrivileges read it.
    void requireOnItem(const sql::ItemRecord& item, std::string_view privilege,
                       const sql::Store::UserPrivilege& held);
    // Two privileges of the user read together, for a caller that tests
    // both in one transaction.
    std::pair<sql::Store::UserPrivilege, sql::Store::UserPrivilege> userPrivileges(std::string_view first,
                                                                                   std::string_view second);
    // The access filter of the user's queries: nullopt when he reads every
    // item; a reader with privilege id 0 when he reads none.
    std::optional<sql::QueryReader> queryReader();
    // The definitions' generation and the query reader as they were last
    // looked up, unchecked; nullopt before both have been. For a caller that
    // checks them against the snapshot afterwards.
    std::optional<std::pair<std::string, std::optional<sql::QueryReader>>> lastQueryContext() const;
    // Were both looked up last in a snapshot of that version (so that in
    // such a snapshot they are as lastQueryContext gives them)?
    bool queryContextSeenAt(std::uint64_t snapshotVersion) const;

    // Lists this connection added: their creator may still name them.
    void aclAdded(std::int64_t code) { addedAcls_.insert(code); }
    bool addedAcl(std::int64_t code) const { return addedAcls_.count(code) != 0; }

    // Definitions, cached until any definition changes (in any process).
    std::shared_ptr<const TypeInfo> typeInfo(std::int64_t typeId);
    std::shared_ptr<const TypeInfo> typeInfo(std::string_view name);   // null when absent
    // The MIME type definition of that name, kept with the definitions.
    std::optional<sql::NamedRow> mimeType(std::string_view name);
    // Marks the definitions changed; inside the changing transaction.
    void definitionsChanged();
    // The definitions' generation: changes whenever any definition does.
    std::string definitionsGeneration();

    // Item types whose changes the repository counts (a definition of its
    // own, under the definitions' generation), and their count.
    bool countsChanges(const std::string& itemType);
    void countChanges(const std::string& itemType);   // inside a changing transaction
    std::optional<std::string> changeCount(const std::string& itemType);
    // The count and the definitions' generation read with it: the
    // generation as the count's own look at the definitions found it, never
    // newer than the count.
    std::optional<std::pair<std::string, std::string>> changeCountAndGeneration(const std::string& itemType);
    // A name of this repository that no other, nor one made anew in its
    // place, shares (made at its first use).
    std::string repositoryId();
    // Inside the transaction that adds, updates or deletes an item of the type.
    void itemChanged(std::int64_t typeId);

    // Queries already translated, by a key that holds their text, their
    // limits and the definitions' generation; the most recently used
    // kTranslatedQueries of them are kept.
    std::shared_ptr<const sql::TranslatedQuery> translatedQuery(const std::string& key);
    void keepTranslatedQuery(const std::string& key, std::shared_ptr<const sql::TranslatedQuery> query);
    static constexpr std::size_t kTranslatedQueries = 64;
    // The item types found to hold more than sql::kFewTypeItems items: a
    // search of them is not asked whether they are few again. A type that
    // shrank since is searched as a large one, with the same answers.
    std::set<std::int64_t>& manyItemTypes() { return manyItemTypes_; }

    // The query text this session read last (evaluate.cpp): its tokens
    // (kinds and texts; offsets as in the text first read with this frame),
    // its shape with the compared values left out, those values' token
    // positions, and the frame by which a text that differs from it only
    // inside its strings is known.
    struct ReadQueryText {
        bool ok = false;
        std::string frame;
        std::vector<holdfast::query::Token> tokens;
        std::string shape;
        std::vector<std::size_t> openStrings;
        std::vector<std::size_t> stringTokens;
        std::vector<std::string> scratch;   // the strings of the text being read
    };
    ReadQueryText& lastQueryText() { return lastQueryText_; }
    // Room that each query of the session uses again (evaluate.cpp): the key
    // a translation is looked for under, the parameters of a kept one.
    struct QueryScratch {
        std::string key;
        std::vector<sql::SqlValue> params;
    };
    QueryScratch& queryScratch() { return queryScratch_; }

    // Fills an item from a stored version.
    void fillItem(Item& item, const sql::ItemRecord& record);
    void fillItem(Item& item, const sql::ItemRecord& record, std::shared_ptr<const TypeInfo> type);
    // The same for a record no longer needed: the texts the item keeps are
    // moved out of it.
    void fillItem(Item& item, sql::ItemRecord&& record, std::shared_ptr<const TypeInfo> type);
    void fillLinks(Item& item, const sql::ItemRecord& record);
    void fillLobs(Item& item, const sql::ItemRecord& record);

private:
    // The item of a version read with the parts of the retrieve options.
    ItemPtr itemFromLoadedVersion(sql::ItemRecord&& record, int retrieveOptions);
    // fillItem's work; spent is the record itself when its texts may be taken.
    void fillItemFrom(Item& item, const sql::ItemRecord& record, sql::ItemRecord* spent,
                      std::shared_ptr<const TypeInfo> type);
    void refreshCache();
    std::string cacheGeneration_;
    std::set<std::string> countedTypes_;   // under cacheGeneration_
    std::string repositoryId_;
    std::optional<std::uint64_t> cacheVersion_;   // snapshot version of the last look
    // The commit mark (Store::commitMark) taken before the last look outside
    // a transaction; while the database's mark is the same, the definitions
    // are as cached, and the change counts as read under it.
    std::optional<std::string> cacheMark_;
    std::map<std::string, std::string> countsAtMark_;
    // The request (ServerRequest) of the last look outside a transaction,
    // 0 for none, and the change counts read in it.
    std::uint64_t lookRequest_ = 0;
    std::map<std::string, std::string> countsInRequest_;
    bool lookedInThisRequest() const;
    void lookedNow();
    void setCacheMark(std::optional<std::string> mark);
    // Does the database at that commit mark hold what was kept under
    // cacheMark_? Carries cacheMark_ on to it past the session's own commits.
    bool markStands(const std::optional<std::string>& mark);
    std::map<std::int64_t, std::shared_ptr<const TypeInfo>> types_;
    std::set<std::string, std::less<>> missingTypes_;   // names looked for and not found
    std::map<std::string, sql::NamedRow, std::less<>> mimeTypes_;   // those found
    std::list<std::pair<std::string, std::shared_ptr<const sql::TranslatedQuery>>> translated_;
    std::unordered_map<std::string, decltype(translated_)::iterator> translatedIndex_;
    std::set<std::int64_t> manyItemTypes_;
    ReadQueryText lastQueryText_;
    QueryScratch queryScratch_;
    std::optional<std::uint64_t> readerVersion_;   // snapshot version of reader_
    std::optional<sql::QueryReader> reader_;
    bool readerKnown_ = false;

    // What the session knew of the store it held before, forgotten when it
    // takes one that another session used last.
    void forgetStoreState();

    std::filesystem::path folder_;
    std::filesystem::path contentRoot_;
    std::unique_ptr<sql::Store> store_;
    std::optional<sql::StoreLocation> pool_;
    std::string poolKey_;
    const std::uint64_t id_;               // no two sessions of the process share one
    std::uint64_t notedRequest_ = 0;        // the request it noted itself with last
    bool open_ = true;
    std::string user_;
    std::set<std::int64_t> addedAcls_;
};

}  // namespace hf::detail
