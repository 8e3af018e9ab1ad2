// server/repository/holdfast/holdfast.h — the Holdfast repository client library.
//
// A repository is a folder under the data home, repositories/<name>/, holding
// the database "repository.db" and the large objects in content/. A
// Connection logs a user on to one repository; items, definitions and the
// administration are reached through it. Every call that changes data is one
// transaction; every failure throws hf::Exception (exception.h).
#pragma once

#include "platform/export.h"
#include "server/repository/holdfast/exception.h"
#include "server/repository/holdfast/value.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace hf {

namespace detail {
class Session;
// Only the connection's inside makes items (with their control block in one
// allocation, by std::make_shared).
class ItemMaking {
    friend class Session;
    ItemMaking() = default;
};
struct DataItem;
struct PendingContent;
struct TypeInfo;

// The own properties of an item: about a dozen, set as it is read and
// looked up by name. One array holds them (a map would allocate a node
// for each); their order means nothing.
class PropertyList {
public:
    using Entry = std::pair<std::string, Value>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    iterator find(std::string_view name) { return findIn<iterator>(entries_, name); }
    const_iterator find(std::string_view name) const { return findIn<const_iterator>(entries_, name); }
    iterator end() { return entries_.end(); }
    const_iterator end() const { return entries_.cend(); }
    // The value of that name; a null one is added when there is none.
    Value& operator[](std::string_view name)
    {
        auto it = find(name);
        if (it != entries_.end())
            return it->second;
        if (entries_.empty())
            entries_.reserve(kUsualCount);
        return entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple())
            .second;
    }
    void clear() { entries_.clear(); }

private:
    template <typename Iterator, typename Entries>
    static Iterator findIn(Entries& entries, std::string_view name)
    {
        Iterator it = entries.begin();
        while (it != entries.end() && it->first != name)
            ++it;
        return it;
    }

    // What an item read from the repository holds, with room for a few more.
    static constexpr std::size_t kUsualCount = 16;
    std::vector<Entry> entries_;
};

// An item's own properties as a stored version gives them: kept as read
// until the item's property list is first used, which they then fill.
struct StoredProperties {
    int versionNo = 0;
    std::int64_t typeId = 0;
    int semanticType = 0;
    std::int64_t aclCode = 0;
    std::string createdTs;
    std::string createdUser;
    std::string changedTs;
    std::string changedUser;
    std::optional<std::string> checkoutUser;
    std::optional<std::string> checkoutTs;
};
}  // namespace detail

namespace sql {
struct ItemParts;
struct ItemRecord;
class Store;
}

// Retrieve options (bits).
enum RetrieveOption : int {
    kRetrieveAttributes = 0x2,
    kRetrieveContent = 0x4,
    kRetrieveLatestVersion = 0x100,
    kRetrieveParts = 0x200,
    kRetrievePartsContent = 0x400,
    kRetrieveLinks = 0x800,
    kRetrieveCheckOut = 0x4000,
};

// Update options (bits).
enum UpdateOption : int {
    kUpdateNewVersion = 0x2,
    kUpdateCheckIn = 0x2000,
};

// Semantic types given at creation.
inline constexpr int kSemanticDocument = 1;
inline constexpr int kSemanticFolder = 2;
inline constexpr int kSemanticItem = 4;

// Built-in names.
inline constexpr const char* kNameSpaceAttr = "ATTR";
inline constexpr const char* kNameSpaceLink = "LINK";
inline constexpr const char* kNameSpaceChild = "CHILD";
inline constexpr const char* kPartsAttribute = "YRParts";
// The item property naming its access-control list: read as the list's code;
// set to a list's name (or code) before an add or update to change it.
//
// Every item call checks the user's right: retrieve needs "ItemRead", add
// "ItemAdd", update "ItemUpdate", delete "ItemDelete", check-out
// "ItemCheckOut" (releasing one's own check-out needs none), and a link or
// reference to another item "ItemRead" on that item. The user's privilege
// set must hold the privilege and the item's list (when it has one) grant it
// to him, a group of his or the public; a refusal throws kErrNotAuthorized.
// Queries return only items the user may read.
inline constexpr const char* kAclCodeProperty = "SYSROOTATTRS.ACLCODE";
inline constexpr const char* kFolderLinkType = "YRFolder";
inline constexpr const char* kPublicPatron = "TLXPUBLC";
inline constexpr const char* kLargeObjectClass = "LOB";

// The query language of evaluate and execute.
inline constexpr int kQueryLanguage = 7;

// Query options: name/value pairs; an entry named "End" ends the list.
using QueryOptions = std::vector<std::pair<std::string, Value>>;

// ---- Items -------------------------------------------------------------

class QAN_EXPORT Item : public std::enable_shared_from_this<Item> {
public:
    Item(detail::ItemMaking, std::shared_ptr<detail::Session> session, PersistentId pid, int semanticType);
    ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    const PersistentId& pid() const { return pid_; }
    const std::string& itemTypeName() const { return pid_.itemType; }
    int semanticType() const { return semanticType_; }
    void setSemanticType(int type) { semanticType_ = type; }
    bool isStored() const { return stored_; }
    bool isComponentRow() const { return componentRow_; }

    // Data items: ids 1..dataCount(), by name space and name; 0 when absent.
    std::int16_t dataId(std::string_view nameSpace, std::string_view name) const;
    std::int16_t addData(std::string_view nameSpace, std::string_view name);
    std::int16_t dataCount() const;
    const std::string& dataName(std::int16_t id) const;
    const std::string& dataNameSpace(std::int16_t id) const;
    const Value& value(std::int16_t id) const;
    void setValue(std::int16_t id, Value value);    // attributes: converted to their type
    // Properties of a data item (such as "type").
    bool hasDataProperty(std::int16_t id, std::string_view name) const;
    Value dataProperty(std::int16_t id, std::string_view name) const;
    void setDataProperty(std::int16_t id, std::string_view name, Value value);

    // The item's own properties (such as "islinked", and the repository's
    // system attributes ITEMID, VERSIONID, SYSROOTATTRS.* … after retrieval).
    bool hasProperty(std::string_view name) const;
    Value property(std::string_view name) const;
    void setProperty(std::string_view name, Value value);

    // Attribute access by name ("ATTR" data items).
    Value attribute(std::string_view name) const;          // null when absent
    void setAttribute(std::string_view name, Value value);  // throws when absent

    // Large object content of resource items and document parts.
    const std::string& mimeType() const;
    void setMimeType(std::string type);
    const std::string& originalName() const;
    void setOriginalName(std::string name);
    // The file whose content the next add or update stores.
    void setContentFile(std::filesystem::path file);
    // The same for a file that the caller gives up: the store may move it
    // into the library instead of copying it, and after a successful add or
    // update it may be gone. A failed add or update leaves it where it was.
    void takeContentFile(std::filesystem::path file);
    bool hasContent() const;
    std::int64_t contentSize() const;
    // Writes the stored content to a file (replaced when it exists).
    void writeContentToFile(const std::filesystem::path& file) const;
    // Gives the stored content a second name at file, where nothing is yet:
    // no byte is copied. Only for a file that is read and removed, never
    // written (the content is the library's own, and writing through the
    // name would change it); false when it cannot (no stored content yet,
    // another file system, a file there), and nothing is made.
    bool linkContentToFile(const std::filesystem::path& file) const;

    // The folder contents of a folder item (semantic type 2): add takes
    // effect when the folder is stored; remove at once.
    void folderAdd(const ItemPtr& member);
    void folderRemove(const ItemPtr& member);
    std::vector<ItemPtr> folderMembers() const;

    // Calls on the item's connection.
    void retrieve(int options = kRetrieveAttributes);
    // The stored item's type, version and check-out as the user may read
    // them, none of its attributes, rows, links or content: for a caller that
    // names the item to a change that reads it whole (changeUnderCheckOut).
    // Such an item is not stored until it is read whole.
    void retrieveHead();
    void add();
    // The same, for a server's request that reads the item next: its stored
    // record is read in the add's own transaction and kept for that read
    // (retrieve by its version), which then starts no transaction of its
    // own. Any other transaction of the connection drops it first.
    void addForRead();
    void update(int options = 0);
    void del();
    void checkOut();
    void checkIn();
    bool isCheckedOut() const;
    std::optional<std::string> checkedOutBy() const;
    // Whether the user holds the privilege on the item under its access
    // list as this item last stored or read it, by the rights as the
    // request read them: after a save, what the save stored, with no
    // statement of its own. An item neither read nor stored asks the
    // repository for its list.
    bool userHolds(std::string_view privilege) const;
    // retrieve(options) with kRetrieveCheckOut, unless the item is checked
    // out already (by anyone): then false, and nothing is read into the item
    // or changed. One transaction: nobody checks it out in between.
    bool retrieveToCheckOut(int options);
    // A change of the item under its check-out, in one transaction: the
    // item is read with options, change edits it, and it is stored as
    // update does; when nobody had it checked out, the check-out begins and
    // ends inside the transaction, so that nobody else sees or takes it,
    // and the rights it needs (check-out besides read and update) are asked
    // all the same. An item checked out by the user stays so; one checked
    // out by another user is refused (kErrCheckedOutByOther). When change
    // throws, nothing is stored. change sets no content file.
    void changeUnderCheckOut(int options, const std::function<void()>& change);
    // One component row stored under the item's check-out as
    // changeUnderCheckOut stores a change of that row, with none of the
    // item's other rows, attributes, links or content read or written (the
    // item may be read by its head): the first row of row's component whose
    // reference attribute keyAttribute names key's item (and its version,
    // when key has one) takes row's values, else row is added after the
    // last. False, with nothing stored, when a row of the component has no
    // such reference or the item's type has no such component: the caller's
    // change of the whole item decides about those.
    bool storeKeyedComponentRow(const ItemPtr& row, std::string_view keyAttribute, const PersistentId& key);

    // The stored content's file name in content/ and its text (inside the
    // library).
    const std::optional<std::string>& storedContentFile() const;
    const std::optional<std::string>& storedTextBody() const;

private:
    friend class detail::Session;
    // retrieve's work; with unlessCheckedOut, false for an item checked out.
    // parts: those read (null: all of them).
    bool retrieveRecord(int options, bool unlessCheckedOut, const sql::ItemParts* parts = nullptr);
    void addRecord(bool keepForRead);
    sql::ItemRecord buildRecord(detail::PendingContent& pending);
    // The stored version of the item that a read of it asks for (none: the
    // latest); refuses a component row and an item not stored (use names
    // the call in the message).
    std::optional<int> versionToRead(int options, const char* use) const;
    // update's writes over current, the item's record that this transaction
    // locked and read (with headRead its head alone); the record written
    // into written, and the files it frees. A new version's ids may reach
    // written only as the transaction commits (Store::insertVersion).
    void writeUpdate(detail::PendingContent& pending, const sql::ItemRecord& current, int options,
                     std::vector<std::string>& unused, sql::ItemRecord& written, bool headRead = false);
    bool needsContentStore() const;
    void storeInputFiles(detail::PendingContent& pending);
    void applyStored(detail::PendingContent& pending, const sql::ItemRecord& record);
    // Runs a saving transaction (body) with new content stored before it,
    // or with whileBeginning during the body's first wait for the database
    // where the engine has one (buildRecord finds it stored either way).
    void saving(const std::function<void(detail::PendingContent&)>& body, bool whileBeginning = false);

    std::shared_ptr<detail::Session> session_;
    PersistentId pid_;
    int semanticType_ = 0;
    bool stored_ = false;
    bool headOnly_ = false;   // retrieveHead: its data are not the stored item's
    bool componentRow_ = false;
    std::vector<std::unique_ptr<detail::DataItem>> data_;
    // The type information whose attribute definitions the data items name.
    std::shared_ptr<const detail::TypeInfo> typeInfo_;
    // The property list, with the stored version's properties put in
    // first when they are still waiting.
    detail::PropertyList& properties() const;
    mutable detail::PropertyList properties_;
    mutable std::optional<detail::StoredProperties> storedProperties_;
    std::string mimeType_;
    std::string originalName_;
    std::optional<std::filesystem::path> inputFile_;
    bool inputGivenUp_ = false;                 // inputFile_ may be moved into the library
    std::optional<std::string> contentFile_;   // stored file in content/
    std::optional<std::string> textBody_;
    std::int64_t contentSize_ = 0;
    std::vector<ItemPtr> folder_;
    std::int64_t typeId_ = 0;
    std::int64_t itemRow_ = 0;
    std::int64_t versionRow_ = 0;
    std::optional<std::int64_t> aclRead_;   // the list's code as last read
    // Read from a query's result without its links or large objects (the
    // retrieve options asked for neither): they are read from this version
    // row when the item is first asked for something they hold.
    void complete() const;
    std::optional<std::int64_t> pendingVersionRow_;
    bool pendingLinks_ = false;
    bool pendingLobs_ = false;
};

// The result cursor of execute: items in batches.
class QAN_EXPORT Cursor {
public:
    virtual ~Cursor() = default;
    // The next items, at most count; empty at the end.
    virtual std::vector<ItemPtr> fetchNext(std::size_t count) = 0;
    virtual void close() = 0;
};

// ---- Definitions ---------------------------------------------------------

struct AttributeDef {
    std::string name{};
    std::string description{};
    int type = kAttrVarChar;
    int size = 0;             // maximum length of character attributes
    int charClass = 0;
    std::int64_t minimum = 0; // minimum length, or minimum value
    std::int64_t maximum = 0; // maximum value of numbers
    int precision = 0;
    int scale = 0;
    bool nullable = true;
    bool unique = false;
    std::optional<std::string> defaultValue{};
    bool flag = false;        // a yes/no setting kept for the caller
    int defaultType = 0;      // how the default value applies; kept for the caller
};

struct TypeAttribute {
    std::string name{};
    bool nullable = true;
    bool unique = false;
};

struct ItemTypeDef {
    std::int64_t id = 0;       // given by the repository
    std::string name{};
    std::string description{};
    int classification = 0;    // 0 item, 1 resource, 2 document, 3 document part
    int versionControl = 0;
    int versioningType = 0;
    int maxVersions = 0;
    int retention = 0;
    int retentionUnit = 0;
    std::string aclName{};
    int itemLevelAcl = 0;
    int contentClassId = 0;
    int classSetting = 0;
    int rmCode = 0;
    int collectionCode = 0;
    int textSearchable = 0;
    int deleteRule = 0;        // component types
    std::vector<TypeAttribute> attributes{};
    std::vector<std::string> components{};   // component type names
};

struct IndexDef {
    std::string name{};
    std::string itemType{};      // item or component type
    bool unique = false;
    std::vector<std::pair<std::string, int>> attributes{};   // name, order code
};

struct LinkTypeDef {
    std::string name{};
    std::string description{};
};

struct RelationDef {
    std::int64_t id = 0;
    std::string sourceType{};
    std::string targetType{};
    int position = 0;
    std::string aclName{};
    int versionControl = 0;
    std::int64_t rmCode = 0;          // default resource manager of the target's content
    std::int64_t collectionCode = 0;  // default storage collection
};

struct ContentClassDef {
    std::int64_t id = 0;
    std::string name{};
    std::string description{};
};

// A MIME type definition: its name ("application/pdf") and the file suffixes
// that belong to it, without dots, separated by blanks ("pdf").
struct MimeTypeDef {
    std::string name{};
    std::string suffixes{};
};

class QAN_EXPORT Definitions {
public:
    explicit Definitions(std::shared_ptr<detail::Session> session) : session_(std::move(session)) {}

    std::optional<AttributeDef> attribute(std::string_view name);
    std::vector<AttributeDef> attributes();
    void addAttribute(const AttributeDef& def);
    void updateAttribute(const AttributeDef& def);
    void deleteAttribute(std::string_view name);

    // Item types (and, with the component calls, component types).
    std::optional<ItemTypeDef> itemType(std::string_view name);
    std::vector<std::string> itemTypeNames();
    std::int64_t addItemType(const ItemTypeDef& def);
    void updateItemType(const ItemTypeDef& def);
    void deleteItemType(std::string_view name);
    std::optional<ItemTypeDef> componentType(std::string_view name);
    std::vector<std::string> componentTypeNames();
    std::int64_t addComponentType(const ItemTypeDef& def);
    void updateComponentType(const ItemTypeDef& def);
    void deleteComponentType(std::string_view name);

    // Indexes: add throws kErrIndexExists when the name is taken.
    std::optional<IndexDef> index(std::string_view name);
    std::vector<IndexDef> indexes(std::string_view itemType);
    void addIndex(const IndexDef& def);
    void deleteIndex(std::string_view name);

    std::optional<LinkTypeDef> linkType(std::string_view name);
    std::vector<LinkTypeDef> linkTypes();
    void addLinkType(const LinkTypeDef& def);
    void updateLinkType(const LinkTypeDef& def);
    void deleteLinkType(std::string_view name);

    std::vector<RelationDef> relations(std::string_view sourceType);
    std::int64_t addRelation(const RelationDef& def);
    void deleteRelation(std::int64_t id);

    std::optional<ContentClassDef> contentClass(std::string_view name);
    std::optional<ContentClassDef> contentClass(std::int64_t id);
    std::vector<ContentClassDef> contentClasses();
    std::int64_t addContentClass(const ContentClassDef& def);
    void deleteContentClass(std::string_view name);

    // MIME types, in the order they were defined. A name is "type/subtype"
    // of the characters of a MIME token; add throws kErrDefinitionExists
    // when the name is taken.
    std::vector<MimeTypeDef> mimeTypes();
    std::optional<MimeTypeDef> mimeType(std::string_view name);
    void addMimeType(const MimeTypeDef& def);
    void deleteMimeType(std::string_view name);

    // Has the repository count the changes to items of the item type (add,
    // update, delete, each in its own transaction), so that a reader can
    // tell cheaply whether any changed (Connection::changeStamp). Counting
    // is a setting of the repository, seen by all its connections.
    void countItemChanges(std::string_view itemType);

private:
    std::shared_ptr<detail::Session> session_;
};

// ---- Administration --------------------------------------------------------

struct UserDef {
    std::string name{};
    std::string description{};
    std::string distinguishedName{};
    std::string otherName{};
    std::string privilegeSet{};
};

struct GroupDef {
    std::string name{};
    std::string description{};
    std::vector<std::string> members{};   // user names
};

struct PrivilegeDef {
    std::int64_t id = 0;
    std::string name{};
    std::string description{};
};

struct PrivilegeSetDef {
    std::string name{};
    std::string description{};
    std::vector<std::string> privileges{};   // names
};

// Patron types of access rules.
inline constexpr int kPatronUser = 0;
inline constexpr int kPatronGroup = 1;
inline constexpr int kPatronPublic = 2;

struct AclRule {
    std::string patron{};        // user or group name, or the public patron
    int patronType = kPatronUser;
    std::string privilegeSet{};
};

struct AclDef {
    std::int64_t code = 0;     // given by the repository
    std::string name{};
    std::string description{};
    std::vector<AclRule> rules{};
};

struct ResourceManagerDef {
    std::int64_t code = 0;
    std::string name{};
    std::string description{};
};

struct CollectionDef {
    std::int64_t code = 0;
    std::int64_t resourceManager = 0;
    std::string name{};
};

class QAN_EXPORT UserManagement {
public:
    explicit UserManagement(std::shared_ptr<detail::Session> session) : session_(std::move(session)) {}

    std::vector<UserDef> users();
    std::optional<UserDef> user(std::string_view name);
    // Adding, changing and deleting users need the privilege "UserAdmin";
    // a user may change his own password.
    void addUser(const UserDef& def, std::string_view password);
    void updateUser(const UserDef& def);
    void setPassword(std::string_view name, std::string_view password);
    // A user's own password change: refused with kErrConnectRefused
    // (kRcBadUserOrPassword) unless the old password is the user's.
    void changePassword(std::string_view name, std::string_view oldPassword, std::string_view newPassword);
    void deleteUser(std::string_view name);

    std::vector<std::string> groupNames();
    std::optional<GroupDef> group(std::string_view name);
    void addGroup(const GroupDef& def);
    void updateGroup(const GroupDef& def);
    void deleteGroup(std::string_view name);
    std::vector<std::string> groupsOfUser(std::string_view userName);

private:
    std::shared_ptr<detail::Session> session_;
};

class QAN_EXPORT Authorization {
public:
    explicit Authorization(std::shared_ptr<detail::Session> session) : session_(std::move(session)) {}

    std::vector<std::string> aclNames();
    std::optional<AclDef> acl(std::string_view name);
    // Any user may add a list; changing or deleting one needs "UserAdmin",
    // except for a list this connection added and that nothing uses yet.
    std::int64_t addAcl(const AclDef& def);
    // Description and rules of the list of that name; with a code, of the
    // list of that code, which is renamed to def.name.
    void updateAcl(const AclDef& def);
    void deleteAcl(std::string_view name);
    void addRule(std::string_view aclName, const AclRule& rule);
    void deleteRule(std::string_view aclName, std::string_view patron);
    // Does the connection's user hold the privilege on the stored item: his
    // privilege set holds it and the item's list, when it has one, grants
    // it to him, a group of his or the public ("UserACLOwner" reaches every
    // item whatever its list)? False when there is no such item.
    bool holdsOnItem(std::string_view itemId, std::string_view privilege);

    std::vector<PrivilegeDef> privileges();
    std::optional<PrivilegeDef> privilege(std::string_view name);
    std::vector<std::string> privilegeSetNames();
    std::optional<PrivilegeSetDef> privilegeSet(std::string_view name);
    void addPrivilegeSet(const PrivilegeSetDef& def);
    std::vector<std::string> privilegeGroupNames();
    std::optional<PrivilegeSetDef> privilegeGroup(std::string_view name);
    // The privileges of a user (through his privilege set).
    std::vector<PrivilegeDef> privilegesOfUser(std::string_view userName);

private:
    std::shared_ptr<detail::Session> session_;
};

class QAN_EXPORT ResourceConfig {
public:
    explicit ResourceConfig(std::shared_ptr<detail::Session> session) : session_(std::move(session)) {}

    std::vector<ResourceManagerDef> resourceManagers();
    std::optional<ResourceManagerDef> resourceManager(std::string_view name);
    std::optional<ResourceManagerDef> resourceManager(std::int64_t code);
    std::vector<CollectionDef> collections(std::int64_t resourceManager);
    std::optional<CollectionDef> collection(std::int64_t resourceManager, std::string_view name);

private:
    std::shared_ptr<detail::Session> session_;
};

// ---- Connection ------------------------------------------------------------

// Settings of a new repository: its first administrator and where it keeps
// its rows and files.
struct QAN_EXPORT CreateSettings {
    std::string adminUser{};
    std::string adminPassword{};
    // Empty: the rows live in a SQLite database in the repository's folder.
    // Else a PostgreSQL connection string (host or socket folder, database,
    // user; libpq's form) without a password, which comes from PGPASSWORD or
    // a password file when the database asks for one.
    std::string database{};
    // PostgreSQL: the schema that holds the repository (default: its name).
    // A repository that is there already is adopted, not made again.
    std::string databaseSchema{};
    // The folder that holds the content files (in its content/ folder) and
    // their lock; several servers of one repository name the same one.
    // Default: the repository's folder.
    std::string contentFolder{};
    // The settings from QAN_HOLDFAST_ADMIN_USER, QAN_HOLDFAST_ADMIN_PASSWORD,
    // QAN_HOLDFAST_DATABASE, QAN_HOLDFAST_DATABASE_SCHEMA and
    // QAN_HOLDFAST_CONTENT_FOLDER.
    static CreateSettings fromEnvironment();
};

// While it lives, the calling thread serves one request of a server: a
// connection used on it looks at the definitions and the counts of changes
// outside a transaction once, and what another server commits meanwhile
// reaches it at the next request (a transaction still reads them as it
// begins, and rights are read at each call). Outside any, every call looks.
class QAN_EXPORT ServerRequest {
public:
    ServerRequest();
    ~ServerRequest();
    ServerRequest(const ServerRequest&) = delete;
    ServerRequest& operator=(const ServerRequest&) = delete;

    // The request runs on the live login of the library service
    // (ServiceLogins) under the token, kept in the repository of that name:
    // the request's first transaction there reads whether it still lives
    // (on PostgreSQL in the same statement as the user's rights its begin
    // reads) and, when it has ended, rolls back and throws
    // kErrConnectRefused, as does every later transaction of the request
    // there, so that nothing of the request runs on it.
    void checkLogin(std::string_view repository, std::string_view token);
    enum class LoginState { Unchecked, Live, Ended };
    // Unchecked until a transaction of the request read the login (or when
    // none is to be checked); the login's end as read, for Live.
    LoginState loginState() const { return loginState_; }
    std::int64_t loginEnd() const { return loginEnd_; }

    // The database connections the request's sessions took go back to the
    // process's pool of them (idle ones there serve whichever session comes
    // next), so that a server holds as many as its requests use at once,
    // not one for every login it keeps. Called before the drivers of those
    // sessions go to other calls; a session in a transaction keeps its own.
    void parkStores();

private:
    friend struct RequestLoginAccess;
    friend class detail::Session;
    std::uint64_t outer_;
    ServerRequest* outerRequest_;
    std::vector<std::weak_ptr<detail::Session>> sessions_;   // those that took a store in the request
    std::string loginLocation_, loginTokenHash_;
    LoginState loginState_ = LoginState::Unchecked;
    std::int64_t loginEnd_ = 0;
};

class QAN_EXPORT Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Creates the repository <data home>/repositories/<name>/ with its first
    // administrator; throws kErrDefinitionExists when it exists already. Its
    // folder keeps where its rows and files are ("repository.conf") when that
    // is not the folder itself.
    static void createRepository(std::string_view name, const CreateSettings& settings);
    // Opens the repository's database once: throws, with the database's own
    // words, when it cannot be reached or refuses the login.
    static void checkRepository(std::string_view name);
    static std::filesystem::path repositoryFolder(std::string_view name);

    // server: the repository's name. Refused with kErrConnectRefused (return
    // code kRcBadUserOrPassword or kRcNoRepository).
    void connect(std::string_view server, std::string_view userId, std::string_view password,
                 std::string_view connectString = {});
    // Logs on as the user of a live login of the library service
    // (ServiceLogins): the token stands for the password, which the service
    // keeps nowhere. Refused like connect when the repository holds no live
    // login under the token, or one of another user.
    void connectWithLoginToken(std::string_view server, std::string_view userId, std::string_view token);
    // Logs on, without a password, as the repository's first user allowed
    // to administer users ("UserAdmin"): for a program of the owner of the
    // repository's files, who reaches its database anyway (the embedded
    // one is the owner's alone, PostgreSQL asks its own login), never for
    // a login sent from outside. Refused with kErrConnectRefused
    // (kRcNoRepository, or kRcBadUserOrPassword when no user may administer
    // users).
    void connectAsOwner(std::string_view server);
    void disconnect();
    bool isConnected() const;
    std::string userName() const;

    Definitions definitions();
    UserManagement users();
    Authorization authorization();
    ResourceConfig resources();
    bool administrativeDomainsInUse() const { return false; }

    // New, unsaved items; a component row of a component type (a row read
    // with its root item carries the root's item id and version id).
    ItemPtr createItem(std::string_view itemType, int semanticType);
    ItemPtr createComponentRow(std::string_view componentType);
    // An item known by its persistent id (not yet retrieved); an empty
    // version id means the latest version.
    ItemPtr itemFromPid(std::string_view itemId, std::string_view versionId = {});
    // The same read by its head only (Item::retrieveHead).
    ItemPtr itemHeadFromPid(std::string_view itemId, std::string_view versionId = {});
    // The version id of the latest version of a stored item that the user
    // may read; nullopt when there is none he may read.
    std::optional<std::string> latestVersionId(std::string_view itemId);

    // A stamp that changes whenever an item of the item type changes or any
    // definition does, in any process; nullopt when the repository does not
    // count the type's changes (Definitions::countItemChanges). Stamps of
    // different repositories differ.
    std::optional<std::string> changeStamp(std::string_view itemType);

    // Queries (language kQueryLanguage).
    std::vector<ItemPtr> evaluate(std::string_view query, int language, const QueryOptions& options);
    std::unique_ptr<Cursor> execute(std::string_view query, int language, const QueryOptions& options);

    std::shared_ptr<detail::Session> session() const { return session_; }

private:
    // Opens the repository's store and logs on as the user the check
    // returns (nullopt: refused).
    void open(std::string_view server,
              const std::function<std::optional<std::string>(sql::Store&)>& userOf);
    std::shared_ptr<detail::Session> session_;
};

// ---- Locks of the servers of a repository -------------------------------------

// A lock of a name that holds across every server of the repository while
// the object lives (for a step that reads, writes and reads again what the
// repository stores, say). On PostgreSQL it is a lock of the database, which
// goes when the holding server's connection ends, however the server ends;
// on SQLite, whose servers share one machine, a lock file beside the
// database, which every process that opens the repository shares.
class QAN_EXPORT RepositoryLock {
public:
    // Waits at most the time for the lock; held() tells whether it came.
    // Throws when the repository cannot be reached.
    RepositoryLock(std::string_view repository, std::string_view name, std::chrono::milliseconds wait);
    ~RepositoryLock();
    RepositoryLock(const RepositoryLock&) = delete;
    RepositoryLock& operator=(const RepositoryLock&) = delete;
    bool held() const { return held_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    bool held_ = false;
};

// ---- Logins of the library service -------------------------------------------

// The library service of every server of a repository keeps the logins it
// gives out in the repository, so that a login made through one server goes
// on through another and outlives a restart of either. A login is kept under
// the SHA-256 of its token, never the token itself, with its user and the
// session the service keeps for it (bytes without password or token); it
// ends at logout or once unused for its lifetime.
struct ServiceLoginRecord {
    std::string user{};
    std::string session{};
};

// Not thread-safe: one caller at a time. Failures throw hf::Exception; a
// dropped database connection fails one call and the next reconnects.
class QAN_EXPORT ServiceLogins {
public:
    // The logins of the repository of that name; its database is opened at
    // first use.
    explicit ServiceLogins(std::string_view repository);
    ~ServiceLogins();
    ServiceLogins(const ServiceLogins&) = delete;
    ServiceLogins& operator=(const ServiceLogins&) = delete;

    // Keeps a new login, to end once unused for the lifetime; logins that
    // ended are removed meanwhile.
    void add(std::string_view token, const ServiceLoginRecord& login, std::chrono::seconds lifetime);
    // The live login under the token, its end moved on to the lifetime from
    // now; nullopt when there is none (one that ended is removed).
    std::optional<ServiceLoginRecord> use(std::string_view token, std::chrono::seconds lifetime);
    // As use, for whether the login lives only: its session is not read.
    bool renew(std::string_view token, std::chrono::seconds lifetime);
    // Whether a live login ending at end (seconds since the epoch) has its
    // end written again when renewed now (a busy login is not written at
    // every call).
    static bool endWantsMovingOn(std::int64_t end, std::chrono::seconds lifetime);
    void remove(std::string_view token);

private:
    sql::Store& store();
    // Whether the login ending at end lives now, its end moved on to the
    // lifetime from now (one that ended is removed).
    bool liveFrom(std::string_view token, const std::string& hash, std::int64_t end, std::chrono::seconds lifetime);
    std::string repository_;
    std::unique_ptr<sql::Store> store_;
};

}  // namespace hf
