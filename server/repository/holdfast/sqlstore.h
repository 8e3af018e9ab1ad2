// server/repository/holdfast/sqlstore.h — the SQL module of a Holdfast repository.
//
// Every statement the repository runs lives behind this interface (in
// sqlstore.cpp, and the query translation in sqlquery.cpp); the rest of the
// client library speaks in the plain records below and never sees SQL. The
// tables are described in sqlschema.h. SQLite is the embedded backend; the
// statements are standard SQL so that another backend can implement the same
// interface.
//
// Errors throw hf::Exception (exception.h). Calls are not thread-safe: one
// Store belongs to one connection.
#pragma once

#include "server/repository/common/sqlvalues.h"
#include "server/repository/holdfast/sqlbackend.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hf::sql {

struct StoreAccess;

// The setting that counts the changes of the definitions.
inline constexpr std::string_view kDefinitionsGeneration = "defs_generation";
// The settings that count the changes of an item type's items: the prefix
// and the type's name.
inline constexpr std::string_view kChangeCountPrefix = "changes:";

// A bound parameter or a column read back: SQL NULL, integer, real or text.
using SqlValue = repo::SqlValue;

// The columns of the row that an engine's statement stands on, read where
// the engine keeps them (valid until the statement steps on).
class RowColumns {
public:
    enum class Kind { Null, Integer, Real, Text };
    // A column by its kind; text keeps its zero bytes.
    struct Column {
        Kind kind = Kind::Null;
        std::int64_t integer = 0;
        double real = 0;
        std::string_view text;
    };
    std::size_t size() const { return size_; }
    // Column i (i < size()).
    virtual Column column(std::size_t i) const = 0;

protected:
    explicit RowColumns(std::size_t size) : size_(size) {}
    ~RowColumns() = default;

private:
    std::size_t size_;
};

// One row of a SELECT, columns in select-list order: its own values, or a
// view of the engine's row for the sink it is handed to (a copy of the row
// holds its own values).
class ResultRow {
public:
    explicit ResultRow(std::vector<SqlValue> columns) : columns_(std::move(columns)) {}
    explicit ResultRow(const RowColumns& engineRow) : engineRow_(&engineRow) {}
    ResultRow(const ResultRow& other) : columns_(other.ownColumns()) {}
    ResultRow& operator=(const ResultRow& other);
    ResultRow(ResultRow&& other) noexcept = default;
    ResultRow& operator=(ResultRow&& other) noexcept = default;

    std::size_t size() const { return engineRow_ ? engineRow_->size() : columns_.size(); }
    bool isNull(std::size_t i) const;
    std::int64_t integer(std::size_t i) const;   // 0 for NULL; reals truncated; text parsed
    double real(std::size_t i) const;            // 0 for NULL
    std::string text(std::size_t i) const;       // "" for NULL; numbers as decimal text
    // The same, a text column's string moved out of the row rather than
    // copied: for the sink that the row is handed to, where it reads that
    // column no more.
    std::string takeText(std::size_t i) const;
    // The same, nullopt for NULL: the column is read once.
    std::optional<std::int64_t> optInteger(std::size_t i) const;
    std::optional<double> optReal(std::size_t i) const;
    std::optional<std::string> optText(std::size_t i) const;
    std::optional<std::string> takeOptText(std::size_t i) const;
    // Column i as it stands (of a view: valid until the next call).
    const SqlValue& at(std::size_t i) const;

private:
    // Column i; std::out_of_range past the last.
    RowColumns::Column column(std::size_t i) const;
    static std::int64_t integerOf(const RowColumns::Column& c);
    static double realOf(const RowColumns::Column& c);
    static std::string textOf(const RowColumns::Column& c);
    std::vector<SqlValue> ownColumns() const;

    mutable std::vector<SqlValue> columns_;
    const RowColumns* engineRow_ = nullptr;
};

// ---- Records of the stored forms ----------------------------------------

// A typed value of one attribute (hf_value / hf_comp_value); see sqlschema.h
// for which column each attribute type fills.
struct StoredValue {
    std::int64_t attrId = 0;
    std::optional<std::int64_t> ival;
    std::optional<double> rval;
    std::optional<std::string> tval;
};

struct AttrDefRow {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    int typeCode = 1;
    int size = 0;
    int charClass = 0;
    std::int64_t minValue = 0;
    std::int64_t maxValue = 0;
    int precision = 0;
    int scale = 0;
    bool nullable = true;
    bool unique = false;
    std::optional<std::string> defaultValue;
    bool flag = false;
    int defaultType = 0;
};

struct TypeAttrRow {
    std::int64_t attrId = 0;
    bool nullable = true;
    bool unique = false;
};

struct ItemTypeRow {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    int kind = 0;                  // 0 item type, 1 component type
    int classification = 0;
    int versionControl = 0;
    int versioningType = 0;
    int maxVersions = 0;
    int retention = 0;
    int retentionUnit = 0;
    std::string aclName;
    int itemLevelAcl = 0;
    int contentClassId = 0;
    int classSetting = 0;
    int rmCode = 0;
    int collectionCode = 0;
    int textSearchable = 0;
    int deleteRule = 0;
    std::vector<TypeAttrRow> attributes;        // in order
    std::vector<std::int64_t> components;       // component type ids
};

struct IndexDefRow {
    std::int64_t id = 0;
    std::string name;
    std::int64_t typeId = 0;
    bool unique = false;
    std::vector<std::pair<std::int64_t, int>> attributes;   // attribute id, order code
};

struct RelationRow {
    std::int64_t id = 0;
    std::int64_t sourceTypeId = 0;
    std::int64_t targetTypeId = 0;
    int position = 0;
    std::string aclName;
    int versionControl = 0;
    std::int64_t rmCode = 0;
    std::int64_t collectionCode = 0;
};

// Simple named definitions that share one shape.
enum class NamedKind {
    LinkType,
    ContentClass,
    Privilege,
    PrivilegeSet,
    PrivilegeGroup,
    Group,
    Acl,
    ResourceManager,
    MimeType,   // description: the suffixes, separated by blanks
};

struct NamedRow {
    std::int64_t id = 0;          // the code of resource managers and access lists
    std::string name;
    std::string description;
};

// Member lists: privileges of a set or group, users of a group.
enum class MemberKind { PrivilegeSetMember, PrivilegeGroupMember, GroupMember };

struct UserRow {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::string dn;
    std::string altName;
    std::string passwordHash;
    std::optional<std::int64_t> privsetId;
};

// A login of the library service (hf_login).
struct LoginRow {
    std::string tokenHash;
    std::string user;
    std::string session;
    std::int64_t expiresAt = 0;
};

struct AclRuleRow {
    std::string patron;
    int patronType = 0;
    std::int64_t privsetId = 0;
};

struct CollectionRow {
    std::int64_t code = 0;
    std::int64_t rmCode = 0;
    std::string name;
};

struct ReferenceRow {
    std::int64_t attrId = 0;
    std::string targetItemId;                // persistent item id of the target
    std::optional<int> targetVersion;        // null: the item, whatever its version
};

struct ComponentRowData {
    std::int64_t componentId = 0;
    std::vector<StoredValue> values;
    std::vector<ReferenceRow> references;
};

struct LinkRow {
    std::string linkType;
    std::string sourceItemId;
    std::string targetItemId;
};

struct LobRow {
    int partNo = 0;                          // 0 own content; 1.. document parts
    std::optional<std::int64_t> partTypeId;
    int semanticType = 0;
    std::string mimeType;
    std::string originalName;
    std::optional<std::string> contentFile;  // file name inside content/
    std::int64_t size = 0;
    std::optional<std::string> textBody;
};

// One version of an item as stored.
struct ItemRecord {
    std::int64_t itemRow = 0;
    std::int64_t versionRow = 0;
    std::string itemId;
    int versionNo = 1;
    int latestVersion = 1;
    std::int64_t typeId = 0;
    int semanticType = 0;
    std::int64_t aclCode = 0;
    std::string createdTs;
    std::string createdUser;
    std::string changedTs;
    std::string changedUser;
    std::optional<std::string> checkoutUser;
    std::optional<std::string> checkoutTs;
    std::vector<StoredValue> values;
    std::vector<ComponentRowData> components;
    std::vector<ReferenceRow> references;
    std::vector<LinkRow> links;              // outbound links of the item, in order per type
    std::vector<LobRow> lobs;
    // The attributes of its type that values are kept of (all but the
    // references), where the writer took them from the definitions this
    // transaction checked: the store then tells what the version lacks
    // from its values alone, where it otherwise reads the type's attributes.
    std::optional<std::vector<std::int64_t>> typeValueAttributes;
};

// The head of a version as the store reads it, for a SELECT of one's own:
// the columns of its hf_item row (alias item) and its hf_version row (alias
// version), named h0, h1 …, read back by readItemHead from the column first
// on (which takes their texts out of the row: takeText).
inline constexpr std::size_t kItemHeadColumnCount = 14;
std::string itemHeadColumns(std::string_view item, std::string_view version);
void readItemHead(const ResultRow& row, std::size_t first, ItemRecord& item);

// What of a version Store::loadItemByVersionRow reads besides its head: its
// attributes (values, component rows, references), the item's links, its
// large objects.
struct ItemParts {
    bool attributes = true;
    bool links = true;
    bool lobs = true;
    // With attributes: component rows and references may be left out where
    // the caller knows the repository holds none of them (with no component
    // rows, no reference of one either).
    bool componentRows = true;
    bool references = true;
};

// The user whose query results are filtered by the items' access lists, and
// the id of the privilege that reading needs (which his privilege set holds).
struct QueryReader {
    std::string user;
    std::int64_t privilegeId = 0;
};

// ---- The store ------------------------------------------------------------

class Store {
public:
    // Opens (and with create, first creates) the repository's database: a
    // SQLite file (WAL, foreign keys, the busy wait) or a PostgreSQL schema.
    // Creation refuses a schema that is there with kErrDefinitionExists.
    static std::unique_ptr<Store> open(const StoreLocation& location, bool create);
    static std::unique_ptr<Store> open(const std::filesystem::path& file, bool create);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // One transaction; the destructor rolls back what was not committed.
    // A writing transaction takes the write lock at once, so that two
    // writers queue instead of failing half-way. A writer of items
    // (Backend::beginItemWrite) locks each item it reads to change
    // (lockItem) and each other thing it changes that others may change too
    // (lockKey) before it reads it.
    enum class Kind { Read, Write, ItemWrite };
    // The last writer's commit failed after the database made it
    // (Backend::commitMadeUnconfirmed): until the next writer begins.
    bool lastCommitUnconfirmed() const { return lastCommitUnconfirmed_; }
    class Transaction {
    public:
        Transaction(Store& store, bool write) : Transaction(store, write ? Kind::Write : Kind::Read) {}
        Transaction(Store& store, Kind kind);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Store& store_;
        bool open_ = false;
    };

    // Inside a writer of items: the lock of the item (by its persistent id)
    // that its writers take; the lock of its being there, which its deletion
    // takes and a writer linking to it shares; or of a key of the caller's
    // (Backend::lockKey). Each is held to the transaction's end.
    void lockItem(std::string_view itemId);
    void lockItemThere(std::string_view itemId, bool shared);
    void lockKey(std::string_view key) { backend_->lockKey(key, false); }

    // Runs one SELECT with bound parameters (?1 … ?n, in order) and hands each
    // row to onRow until it returns false. For the query executor: its texts
    // take as many shapes as the queries do, so only the most recently used
    // kQueryStatements of them stay prepared.
    void select(std::string_view sql, const std::vector<SqlValue>& params,
                const std::function<bool(const ResultRow&)>& onRow);
    static constexpr std::size_t kQueryStatements = 32;
    // Prepared statements kept: the module's own and the queries'.
    std::size_t preparedStatements() const;
    Backend& backend() { return *backend_; }
    bool inTransaction() const { return backend_->inTransaction(); }

    // Inside a transaction that has begun reading, a number that changes
    // whenever the database changes (by this connection or any other);
    // nullopt outside one. Lets a cache of rows be checked without a read.
    std::optional<std::uint64_t> snapshotVersion();
    // Outside a transaction, while one statement hands out its rows and
    // the engine's statements share its snapshot
    // (Backend::statementsShareSnapshot): within the scope, the version of
    // that snapshot is asked of the engine once.
    class StatementSnapshot {
    public:
        explicit StatementSnapshot(Store& store) : store_(store)
        {
            store_.snapshot_.reset();
            store_.statementSnapshot_ = true;
        }
        ~StatementSnapshot()
        {
            store_.snapshot_.reset();
            store_.statementSnapshot_ = false;
        }
        StatementSnapshot(const StatementSnapshot&) = delete;
        StatementSnapshot& operator=(const StatementSnapshot&) = delete;

    private:
        Store& store_;
    };
    // A mark of the last commit to the database (Backend::commitMark).
    std::optional<std::string> commitMark() { return backend_->commitMark(); }

    // Settings of the repository.
    std::optional<std::string> meta(std::string_view name);
    // Two settings read with one look at the database.
    std::pair<std::optional<std::string>, std::optional<std::string>> meta(std::string_view first,
                                                                             std::string_view second);
    void setMeta(std::string_view name, std::string_view value);
    // A setting that counts, one more (from 1 where there is none), in one
    // statement that waits for nothing: another writer's count of it waits
    // for this transaction's end, and counts on from what it committed.
    void countMeta(std::string_view name);

    // Attribute definitions.
    std::optional<AttrDefRow> attrDef(std::string_view name);
    std::optional<AttrDefRow> attrDefById(std::int64_t id);
    std::vector<AttrDefRow> attrDefs();
    std::int64_t insertAttrDef(const AttrDefRow& row);
    void updateAttrDef(const AttrDefRow& row);
    bool attrDefInUse(std::int64_t id);
    void deleteAttrDef(std::int64_t id);

    // Item and component types.
    std::optional<ItemTypeRow> itemType(std::string_view name);
    std::optional<ItemTypeRow> itemTypeById(std::int64_t id);
    std::vector<std::string> itemTypeNames(std::optional<int> kind);
    std::int64_t insertItemType(const ItemTypeRow& row);
    void updateItemType(const ItemTypeRow& row);   // settings, attributes and components
    bool itemTypeInUse(std::int64_t id);
    void deleteItemType(std::int64_t id);

    // Indexes.
    std::optional<IndexDefRow> indexDef(std::string_view name);
    std::vector<IndexDefRow> indexDefs(std::int64_t typeId);
    std::int64_t insertIndexDef(const IndexDefRow& row);
    void deleteIndexDef(std::int64_t id);

    // Relations between item types.
    std::vector<RelationRow> relations(std::int64_t sourceTypeId);
    std::int64_t insertRelation(const RelationRow& row);
    void deleteRelation(std::int64_t id);

    // Named definitions, members of sets and groups.
    std::optional<NamedRow> named(NamedKind kind, std::string_view name);
    std::optional<NamedRow> namedById(NamedKind kind, std::int64_t id);
    std::vector<NamedRow> namedList(NamedKind kind);
    std::int64_t insertNamed(NamedKind kind, const NamedRow& row);   // row.id 0: a new id
    void updateNamed(NamedKind kind, const NamedRow& row);
    void deleteNamed(NamedKind kind, std::int64_t id);
    bool linkTypeInUse(std::int64_t id);
    std::vector<std::int64_t> members(MemberKind kind, std::int64_t ownerId);
    void setMembers(MemberKind kind, std::int64_t ownerId, const std::vector<std::int64_t>& memberIds);
    std::vector<std::int64_t> groupsOfUser(std::int64_t userId);

    // Users.
    std::optional<UserRow> user(std::string_view name);
    std::optional<UserRow> userById(std::int64_t id);
    std::vector<UserRow> users();
    std::int64_t insertUser(const UserRow& row);
    void updateUser(const UserRow& row);
    void deleteUser(std::int64_t id);
    // How many items the user holds checked out.
    std::int64_t checkOutsOf(std::string_view user);

    // Logins of the library service, by the hash of their token.
    std::optional<LoginRow> login(std::string_view tokenHash);
    // The end of the login alone (login(...)->expiresAt, without its session).
    std::optional<std::int64_t> loginEnd(std::string_view tokenHash);
    void insertLogin(const LoginRow& row);
    void setLoginExpiry(std::string_view tokenHash, std::int64_t expiresAt);
    void deleteLogin(std::string_view tokenHash);
    void deleteLoginsEndedBy(std::int64_t now);

    // Rules of access lists, in order.
    std::vector<AclRuleRow> aclRules(std::int64_t aclId);
    void setAclRules(std::int64_t aclId, const std::vector<AclRuleRow>& rules);

    // Storage collections of resource managers.
    std::vector<CollectionRow> collections(std::int64_t rmCode);
    std::int64_t insertCollection(const CollectionRow& row);

    // Items. loadItem reads one version (nullopt: the latest) of the item:
    // its row, values, component rows, references, links and large objects,
    // or of those the parts that parts names.
    std::optional<ItemRecord> loadItem(std::string_view itemId, std::optional<int> versionNo, ItemParts parts = {});
    // The item read as loadItem reads it, outside any transaction, ahead of
    // an item write that will lock and read it (lockAndLoadItem, with the
    // same version and parts); nullopt where the engine has it read inside
    // the write, or the read failed.
    using ReadAhead = std::optional<std::optional<ItemRecord>>;
    ReadAhead readItemAhead(std::string_view itemId, std::optional<int> versionNo, ItemParts parts = {});
    // Inside an item write: locks the item (lockItem) and reads it, or
    // takes the record read ahead where nothing of the item can have
    // changed since (Backend::readAheadHolds), so that the read is not
    // made while every other writer waits.
    std::optional<ItemRecord> lockAndLoadItem(std::string_view itemId, std::optional<int> versionNo, ItemParts parts,
                                              ReadAhead ahead);
    // A record loadItem read (its default parts) in a transaction of a
    // server's request, kept for that request's next read of the same
    // version; the next transaction of the store drops it.
    void keepForNextRead(ItemRecord record);
    std::optional<ItemRecord> takeKeptRecord(std::string_view itemId, int versionNo);
    std::optional<ItemRecord> loadItemByVersionRow(std::int64_t versionRow, ItemParts parts = {});
    // The same for a version whose head this transaction has read already
    // (readItemHead): only the parts are read, into it.
    void loadVersionParts(ItemRecord& head, ItemParts parts);
    // Inserts a new item with version 1; fills itemRow and versionRow.
    // With idsLater they may be filled only as the transaction commits
    // (PreparedSql::runWithLaterAnswers): the caller keeps item until then
    // and asks nothing of them before.
    void insertItem(ItemRecord& item, bool idsLater = false);
    // The record of an item that insertItem has just inserted, as loadItem
    // would read it back in the same transaction, made from what was
    // written instead; nullopt where that cannot be told without reading
    // (component rows, references and links, whose rows the store orders
    // and names itself, or a value the engine keeps otherwise).
    std::optional<ItemRecord> insertedAsLoaded(const ItemRecord& inserted) const;
    // Replaces the stored content of the version record.versionRow. Returns
    // the content files no longer used.
    // stored: the version as the store holds it now (read in this
    // transaction, with its values), whose unchanged leading component rows
    // are kept, and the rows of the values it lacks still.
    std::vector<std::string> rewriteVersion(const ItemRecord& item, const ItemRecord* stored = nullptr);
    // The rows of one component of a version as a write of one row keyed by
    // a reference sees them (Item::storeKeyedComponentRow), from the
    // component rows' and references' indexes, none of the rows read.
    struct KeyedRows {
        bool everyRowKeyed = true;              // each row refers through the key attribute
        std::int64_t lastPosition = 0;          // 0: the component has no row
        std::optional<std::int64_t> match;      // the first row whose reference names the key
        bool keyNamedByVersion = false;         // the version refers or links to the key's item
    };
    KeyedRows keyedComponentRows(std::int64_t versionRow, std::int64_t componentId, std::int64_t keyAttrId,
                                 std::string_view keyItemId, std::optional<int> keyVersion);
    // Writes one component row of a version: in place of the row replaced
    // (its values and references go first), else as a new row at position.
    void writeComponentRow(std::int64_t versionRow, const ComponentRowData& row, std::optional<std::int64_t> replaced,
                           std::int64_t position);
    // The version's change stamp (changed time and user).
    void stampVersion(std::int64_t versionRow, const std::string& changedTs, const std::string& changedUser);
    // Is the value of a unique attribute taken by the latest version of
    // another item of the type?
    bool valueTaken(std::int64_t typeId, const StoredValue& value, std::int64_t exceptItemRow);
    // Adds version latest+1 with the record's content, marks it the latest,
    // and drops the oldest versions beyond maxVersions (0: keep all); fills
    // versionRow and versionNo. Returns the content files no longer used.
    // With endCheckOut the item's check-out ends with the new version (a
    // check-in). With idsLater, versionRow and versionNo as insertItem's ids
    // with idsLater. latestNow: the item's latest version as this
    // transaction read it under the item's lock (0: read here).
    std::vector<std::string> insertVersion(ItemRecord& item, int maxVersions, bool endCheckOut = false,
                                           bool idsLater = false, int latestNow = 0);
    // Deletes the item and all its versions. Returns its content files that
    // no longer serve any row.
    std::vector<std::string> deleteItem(std::int64_t itemRow);
    // Is the item referred to by a reference of another item?
    bool isReferencedByOthers(std::int64_t itemRow);
    // Check-out state.
    void setCheckout(std::int64_t itemRow, const std::optional<std::string>& user,
                     const std::optional<std::string>& timestamp);
    struct CheckoutState {
        std::optional<std::string> user;
        std::optional<std::string> timestamp;
    };
    std::optional<CheckoutState> checkout(std::string_view itemId);
    // The access code of the item's list (0: none); nullopt when no such item.
    std::optional<std::int64_t> itemAclCode(std::string_view itemId);
    // The number of the item's latest version and the access code of its
    // list; nullopt when no such item.
    struct LatestVersion {
        int versionNo = 0;
        std::int64_t aclCode = 0;
    };
    std::optional<LatestVersion> latestVersion(std::string_view itemId);

    // Access (the rule in sqlschema.h). A user's privilege: its id when his
    // privilege set holds it, and whether the set also holds the privilege
    // that reaches every item whatever its list.
    struct UserPrivilege {
        std::optional<std::int64_t> id;
        bool everyItem = false;
    };
    UserPrivilege userPrivilege(std::string_view user, std::string_view privilege, std::string_view everyItemPrivilege);
    // The user's privileges read as each transaction begins, where the
    // engine reads them in the begin's round trip; userPrivilege(s) of that
    // user answer from them while they stand.
    void readPrivilegesAtBegin(std::string_view user, std::string_view everyItemPrivilege);
    // The same for two privileges with one look at the database.
    std::pair<UserPrivilege, UserPrivilege> userPrivileges(std::string_view user, std::string_view first,
                                                           std::string_view second, std::string_view everyItemPrivilege);
    // Does the list (code 0: none, which grants all) grant the privilege to
    // the user, a group of his or the public?
    bool aclGrants(std::int64_t aclCode, std::string_view user, std::int64_t privilegeId);
    // Does an item, an item type or a relation use the list?
    bool aclInUse(std::int64_t aclId, std::string_view name);
    // Content files still named by some large object row.
    bool contentFileInUse(std::string_view fileName);
    std::vector<std::string> contentFiles();

private:
    explicit Store(std::unique_ptr<Backend> backend);
    friend struct StoreAccess;
    std::unique_ptr<Backend> backend_;
    // The module's own statements, prepared once: a fixed set of texts.
    std::map<std::string, std::unique_ptr<PreparedSql>, std::less<>> statements_;
    // The queries' statements, most recently used first.
    std::list<std::pair<std::string, std::unique_ptr<PreparedSql>>> queryStatements_;
    // The snapshot version of the running transaction (or statement
    // snapshot) once asked for: it holds until the transaction ends.
    std::optional<std::uint64_t> snapshot_;
    std::optional<ItemRecord> kept_;   // keepForNextRead's, in the request keptRequest_
    std::uint64_t keptRequest_ = 0;
    bool statementSnapshot_ = false;
    // readPrivilegesAtBegin's user and privilege; the privilege's row of
    // those read at begin, when they stand.
    std::string beginUser_, beginEveryItem_;
    // The repository's location (locationKey), for the login of a server's
    // request that its first transaction reads.
    std::string location_;
    void readRequestLogin();
    // A reader's login not judged yet (Backend::readerBeginGoesWithFirstStatement):
    // judged at the first answer of the reader, or at its commit.
    bool loginDue_ = false;
    void judgeDueLogin();
    bool lastCommitUnconfirmed_ = false;
    std::optional<UserPrivilege> privilegeReadAtBegin(std::string_view user, std::string_view privilege,
                                                      std::string_view everyItemPrivilege);
};

}  // namespace hf::sql
