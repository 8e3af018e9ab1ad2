// server/repository/velcor/sqlstore.h — the SQL module of a groupware server
// folder.
//
// Every statement of the store lives in sqlstore.cpp; the rest of the store
// speaks in the records of records.h. Standard SQL with bound parameters on
// SQLite in WAL mode; the word index is an FTS5 table. Errors throw
// velcor::Error with kErrStorage. One Store belongs to one thread.
#pragma once

#include "server/repository/velcor/records.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace velcor::sql {

class Store {
public:
    explicit Store(const std::filesystem::path& file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // One transaction; writers take the write lock at the start, so two
    // processes never interleave their changes.
    class Transaction {
    public:
        Transaction(Store& store, bool write);
        ~Transaction();
        void commit();

    private:
        Store& store_;
        bool open_ = true;
    };

    // Databases
    std::int64_t createDatabase(const DatabaseRecord& db);
    std::optional<DatabaseRecord> databaseByPath(const std::string& path);
    std::optional<DatabaseRecord> databaseByReplicaId(const std::string& replicaId);
    std::optional<DatabaseRecord> databaseById(std::int64_t id);
    std::vector<DatabaseRecord> addressBooks();
    // Every database, by path.
    std::vector<DatabaseRecord> databases();
    void setFtIndexed(std::int64_t databaseId);

    // Documents
    std::optional<DocumentRecord> loadDocument(std::int64_t id);
    std::optional<std::int64_t> documentByUnid(const std::string& unid);
    // Inserts or replaces the document and its items; gives its id.
    std::int64_t saveDocument(DocumentRecord& doc);
    // Removes the document and its responses; gives the content files that
    // no longer have a row.
    std::vector<std::string> removeDocument(std::int64_t id);
    std::vector<std::int64_t> responses(std::int64_t id);
    std::vector<std::string> attachmentFiles(std::int64_t documentId);
    std::vector<std::string> allContentFiles();

    // Views
    std::int64_t createView(const ViewRecord& view);
    std::optional<ViewRecord> view(std::int64_t databaseId, const std::string& name);
    std::vector<ViewRecord> views(std::int64_t databaseId);
    std::vector<std::int64_t> documentsOf(std::int64_t databaseId);
    void replaceEntries(const ViewRecord& view, std::int64_t documentId, const std::vector<ViewEntryRecord>& entries);
    // Entries in view order; keys match the sorted columns from the first
    // on (exact, or the last one as a prefix); none: every entry.
    std::vector<ViewEntryRecord> entries(const ViewRecord& view, const std::vector<Value>& keys, bool exact,
                                         bool topLevelOnly);
    std::vector<ViewEntryRecord> children(const ViewRecord& view, std::int64_t parentDocumentId);

    // Word index
    void setWords(std::int64_t documentId, std::int64_t databaseId, const std::string& text);
    std::set<std::int64_t> matchWords(const std::vector<std::int64_t>& databaseIds, const std::string& phrase);

    // Document library
    std::int64_t createRoom(const std::string& title);
    std::vector<RoomRecord> rooms();
    void createCabinet(const CabinetRecord& cabinet);
    std::vector<CabinetRecord> cabinets(std::optional<std::int64_t> roomId);
    std::optional<CabinetRecord> cabinet(const std::string& id);
    void createBinder(const BinderRecord& binder);
    std::vector<BinderRecord> binders(const std::string& cabinetId);
    std::optional<BinderRecord> binder(const std::string& id);
    std::int64_t createProfile(const ProfileRecord& profile);
    std::vector<ProfileRecord> profiles(const std::string& cabinetId);

    void createLibraryDocument(const LibraryDocumentRecord& doc);
    std::optional<LibraryDocumentRecord> libraryDocument(const std::string& key);
    void updateCheckOut(const LibraryDocumentRecord& doc);
    std::vector<LibraryDocumentRecord> checkedOutDocuments();
    std::vector<LibraryDocumentRecord> libraryDocuments(const std::string& binderId);
    void removeLibraryDocument(const std::string& key);
    void addRevision(const RevisionRecord& revision);
    std::optional<RevisionRecord> latestRevision(const std::string& key);
    std::optional<RevisionRecord> revision(const std::string& key, std::int64_t version, std::int64_t draft);
    std::vector<RevisionRecord> revisions(const std::string& key);
    std::vector<std::string> documentKeysOfCabinet(const std::string& cabinetId);

private:
    friend class Transaction;
    void exec(const char* sql);
    std::vector<DatabaseRecord> databasesWhere(const char* clause);
    sqlite3* db_ = nullptr;
};

}  // namespace velcor::sql
