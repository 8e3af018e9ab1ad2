// server/repository/brixom/sqlstore.h — the SQL module of a Brixom repository.
//
// Every statement of the repository lives behind this interface: the store's
// own in sqlstore.cpp, the searches' translation in sqlsearch.cpp. The rest of
// the module speaks in the records below. SQLite (WAL) is the embedded
// backend; the statements are standard SQL with bound parameters (the word
// index aside, which another backend answers with its own), so that another
// backend can implement the same interface.
//
// Errors throw StoreError. One Store belongs to one logon and one thread.
#pragma once

#include "server/repository/brixom/searchtext.h"
#include "server/repository/common/sqlvalues.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace brx::sql {

class Statement;

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& what, bool constraint = false)
        : std::runtime_error(what), constraint_(constraint) {}
    bool constraint() const noexcept { return constraint_; }

private:
    bool constraint_;
};

using SqlValue = repo::SqlValue;

struct UserRow {
    std::int64_t id = 0;
    std::string name;
    std::string fullName;
    std::string passwordHash;
    bool networkLogon = false;   // may log on as the process's own account
};

struct GroupRow {
    std::int64_t id = 0;
    std::string name;
};

struct ObjectRow {
    std::int64_t id = 0;
    int type = 0;
    std::string owner;
    std::string added;   // yyyyMMddTHHmmssZ
};

struct PermissionRow {
    std::string grantee;
    int granteeType = 0;   // 16 user, 17 group
    int level = 0;
    bool operator==(const PermissionRow&) const = default;
};

// A property value of an object: one text per value (several for a
// multi-valued property), in order.
using ValueMap = std::map<std::string, std::vector<std::string>>;

struct DocumentRow {
    std::int64_t id = 0;
    std::string className;
    int currentVersion = 1;
    int saveSetting = 1;
    bool withoutContent = false;
    std::optional<std::string> checkoutUser;
    std::string checkoutDate;
    std::string checkoutPath;
};

struct VersionRow {
    std::int64_t rowId = 0;
    std::int64_t documentId = 0;
    int number = 1;
    std::string fileName;
    std::optional<std::string> contentFile;   // inside content/
    std::int64_t size = 0;
    bool online = true;
    bool permanent = false;
    bool indexed = false;
    std::string addedBy;
    std::string added;
};

struct FolderRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId;
    std::string name;
};

struct CustomRow {
    std::int64_t id = 0;
    std::string className;
    std::string type;
    std::string key;
    std::string repositoryId;   // "<class>^<type>^<key>"
};

struct StoredSearchRow {
    std::int64_t id = 0;
    std::int64_t folderId = 0;
    std::string name;
    std::string queryText;
    std::int64_t flags = 0;
    std::map<std::string, std::string> searchProperties;
};

struct DescriptionRow {
    std::int64_t id = 0;
    int objectType = 1;
    std::string name;
    std::string className;   // empty: every class
    std::string label;
    int type = 8;
    int size = 254;
    std::optional<std::string> defaultValue;
    std::uint64_t states = 0;   // bit n-1 set: state n
    bool choicesInUse = false;  // the choices are the values documents hold
};

struct ChoiceRow {
    std::string value;
    std::string display;
};

// Who searches: rows he may not view are never counted.
struct Searcher {
    std::string user;
    bool administrator = false;
};

class Store {
public:
    static std::unique_ptr<Store> open(const std::filesystem::path& file, bool create);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // One transaction; the destructor rolls back what was not committed. A
    // writing one takes the write lock at once, so two writers queue.
    class Transaction {
    public:
        Transaction(Store& store, bool write);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        Store& store_;
        bool open_ = false;
    };

    std::optional<std::string> libraryProperty(std::string_view name);
    void setLibraryProperty(std::string_view name, std::string_view value);

    std::optional<UserRow> user(std::string_view name);
    std::vector<UserRow> users();
    std::int64_t insertUser(const UserRow& row);
    void updateUser(const UserRow& row);
    std::optional<GroupRow> group(std::string_view name);
    std::vector<GroupRow> groups();
    std::int64_t insertGroup(std::string_view name);
    std::vector<GroupRow> groupsOfUser(std::int64_t userId);
    std::vector<UserRow> usersOfGroup(std::int64_t groupId);
    void addMember(std::int64_t groupId, std::int64_t userId);
    void removeMember(std::int64_t groupId, std::int64_t userId);

    // Every object (document, folder, stored search, custom object) has a row
    // here: its number, type, owner, time added, permissions and values.
    // Numbers are handed out before an object is first saved (a new document
    // tells its id at once); a number never comes twice.
    std::int64_t nextObjectId();
    void insertObject(std::int64_t id, int type, std::string_view owner, std::string_view added);
    std::optional<ObjectRow> object(std::int64_t id);
    void deleteObject(std::int64_t id);
    std::vector<PermissionRow> permissions(std::int64_t objectId);
    void setPermissions(std::int64_t objectId, const std::vector<PermissionRow>& rows);
    ValueMap values(std::int64_t objectId);
    void setValues(std::int64_t objectId, const ValueMap& values);
    // Distinct values of a property over documents, in text order.
    std::vector<std::string> valuesInUse(std::string_view name);

    std::optional<DocumentRow> document(std::int64_t id);
    void insertDocument(const DocumentRow& row);
    void updateDocument(const DocumentRow& row);
    std::vector<std::int64_t> checkedOutDocuments();
    std::vector<VersionRow> versions(std::int64_t documentId);
    std::optional<VersionRow> version(std::int64_t documentId, int number);
    std::optional<VersionRow> versionByRow(std::int64_t rowId);
    std::int64_t insertVersion(const VersionRow& row);
    void updateVersion(const VersionRow& row);
    // Content files no row names any more after a document's deletion.
    std::vector<std::string> contentFilesOf(std::int64_t documentId);
    std::vector<std::string> contentFiles();
    bool contentFileInUse(std::string_view fileName);
    // The word index of one version's text.
    void indexWords(std::int64_t versionRowId, std::string_view text);

    std::optional<FolderRow> folder(std::int64_t id);
    std::vector<FolderRow> subFolders(std::optional<std::int64_t> parentId);
    void insertFolder(const FolderRow& row);
    void updateFolder(const FolderRow& row);
    std::vector<std::int64_t> foldersOfDocument(std::int64_t documentId);
    std::vector<std::int64_t> documentsInFolder(std::int64_t folderId);
    bool isFiled(std::int64_t folderId, std::int64_t documentId);
    void file(std::int64_t folderId, std::int64_t documentId);
    void unfile(std::int64_t folderId, std::int64_t documentId);

    std::optional<CustomRow> custom(std::string_view repositoryId);
    std::optional<CustomRow> customById(std::int64_t id);
    void insertCustom(const CustomRow& row);

    std::optional<StoredSearchRow> storedSearch(std::int64_t id);
    std::vector<std::int64_t> storedSearchesIn(std::int64_t folderId);
    void insertStoredSearch(const StoredSearchRow& row);
    void updateStoredSearch(const StoredSearchRow& row);

    std::optional<DescriptionRow> description(int objectType, std::string_view name);
    // Of the class and of every class; every class's when className is null.
    std::vector<DescriptionRow> descriptions(int objectType, const std::optional<std::string>& className);
    std::int64_t insertDescription(const DescriptionRow& row);
    void updateDescription(const DescriptionRow& row);
    std::vector<ChoiceRow> choices(std::int64_t descriptionId);
    void addChoice(std::int64_t descriptionId, const ChoiceRow& row);

    // The search: the ids of the objects the parsed text selects, in its
    // order, among those the searcher may view. Throws SearchError for names
    // the table lacks.
    std::vector<std::int64_t> search(const search::Query& query, const Searcher& who,
                                     const std::optional<std::int64_t>& inFolder);

private:
    explicit Store(sqlite3* db);
    friend class Statement;
    friend struct StoreAccess;
    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
};

}  // namespace brx::sql
