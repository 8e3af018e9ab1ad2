// server/repository/velcor/server.h — one groupware server folder: its
// databases, documents, views and word index, and the document library that
// keeps its documents there.
//
// The folder is <data home>/repositories/<server name>/ with the database
// "velcor.db" and the embedded files in attachments/. Every changing call is one
// transaction; a Server belongs to one thread (each session opens its own).
#pragma once

#include "server/repository/velcor/records.h"
#include "server/repository/velcor/selection.h"
#include "server/repository/velcor/sqlstore.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace velcor {

double nowSeconds();
// A random id of 32 upper-case hexadecimal digits (16 for replica ids).
std::string randomHexId(std::size_t digits);

class Server {
public:
    // The server's folder under the data home; a name that is empty or is
    // not a plain folder name is refused.
    static std::filesystem::path folderOf(const std::string& serverName);
    // Whether a server of that name has been made (its database is there);
    // a name folderOf refuses names none.
    static bool exists(const std::string& serverName);

    explicit Server(const std::string& serverName);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::string& name() const { return name_; }
    sql::Store& store() { return *store_; }
    const std::filesystem::path& contentFolder() const { return content_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Databases
    DatabaseRecord createDatabase(const std::string& path, const std::string& title, bool addressBook);
    std::optional<DatabaseRecord> databaseByPath(const std::string& path);
    std::optional<DatabaseRecord> databaseByReplicaId(const std::string& replicaId);
    std::optional<DatabaseRecord> databaseById(std::int64_t id);

    // Documents
    DocumentRecord newDocument(std::int64_t databaseId) const;
    std::optional<DocumentRecord> load(std::int64_t id);
    // Stores the document with its pending attachments, view entries and
    // words in one transaction.
    void save(DocumentRecord& doc);
    void remove(std::int64_t id);
    // The stored file of a; empty (no file) when the database names none
    // inside the content folder.
    std::filesystem::path contentPath(const Attachment& a) const;
    // What is wrong with a's stored file (missing, cut short, a folder in its
    // place …), with its path; empty when it is as stored.
    std::string contentDamage(const Attachment& a) const;

    // Views
    void createView(ViewRecord view);
    std::optional<ViewRecord> view(std::int64_t databaseId, const std::string& name);
    // The documents of the databases that the selection takes, in id order.
    std::vector<std::int64_t> search(const std::vector<std::int64_t>& databaseIds, const std::string& selection,
                                     std::size_t limit);

    // Inside a caller's write transaction: store pending files, the
    // document, its entries and words; gives the files it no longer names.
    std::vector<std::string> saveInTransaction(DocumentRecord& doc);
    std::vector<std::string> removeInTransaction(std::int64_t id);

private:
    void indexDocument(const DocumentRecord& doc);
    const Selection& selectionOf(const ViewRecord& view);

    std::string name_;
    std::filesystem::path folder_;
    std::filesystem::path content_;
    std::unique_ptr<sql::Store> store_;
    std::map<std::int64_t, Selection> selections_;
};

// Runs body in one write transaction that holds the content lock; removes
// the files the body gives back after the commit.
template <class Body>
auto writeTransaction(Server& server, Body body);

// The text of one value as items show it.
std::string valueToText(const Value& v);

}  // namespace velcor

#include "server/repository/velcor/content.h"

template <class Body>
auto velcor::writeTransaction(Server& server, Body body)
{
    ContentLock lock(server.folder(), false);
    sql::Store::Transaction tx(server.store(), true);
    std::vector<std::string> dropped;
    if constexpr (std::is_void_v<decltype(body(dropped))>) {
        body(dropped);
        tx.commit();
        removeContentFiles(server.contentFolder(), dropped);
    } else {
        auto result = body(dropped);
        tx.commit();
        removeContentFiles(server.contentFolder(), dropped);
        return result;
    }
}
