// server/repository/velcor/server.cpp — one groupware server folder.

#include "server/repository/velcor/server.h"

#include "platform/module.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sodium.h>

namespace velcor {
namespace {

// Keeps one server's databases, documents and views in a database file, with attachments as files
// in a folder beside it. Lookups run in a short transaction of their own; saving and removing go
// through writeTransaction, where the inner step hands back the content files that are no longer
// named. A save stores pending attachments first, then the record, then its words and its rows in
// the views, all within one transaction. View rows are thus worked out at save time, while search
// loads documents and tests them when it is called.
constexpr std::size_t kIndexedFileLimit = 4 * 1024 * 1024;

// The text of a small file for the word index; binary files add nothing.
std::string indexableText(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A file whose size cannot be read is treated like one that is too large: it adds no text, and
    // the save goes on.
    if (ec || size > kIndexedFileLimit)
        return {};
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One zero byte anywhere marks the file as binary.
    return text.find('\0') == std::string::npos ? text : std::string();
}

}  // namespace

double nowSeconds()
{
    using namespace std::chrono;
    return std::floor(duration<double>(system_clock::now().time_since_epoch()).count());
}

std::string randomHexId(std::size_t digits)
{
    // From the system's generator on every call: a forked process must not
    // repeat its parent's ids.
    if (sodium_init() < 0)
        throw Error(kErrStorage, "libsodium did not start");
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    while (out.size() < digits) {
        unsigned char byte = 0;
        randombytes_buf(&byte, 1);
        // One random byte gives two digits, high half first: 0xA7 becomes A7. For an odd count the
        // low half of the last byte is dropped.
        out += kHex[byte >> 4];
        if (out.size() < digits)
            out += kHex[byte & 15];
    }
    return out;
}

std::string valueToText(const Value& v)
{
    if (v.kind == ValueKind::Text)
        return v.text;
    char buffer[64];
    if (v.kind == ValueKind::Number) {
        std::snprintf(buffer, sizeof buffer, "%.15g", v.number);
        return buffer;
    }
    // The cast drops any fraction and gmtime_r reads the seconds as UTC: 86400 becomes 01/02/1970
    // 00:00:00.
    const std::time_t t = static_cast<std::time_t>(v.number);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

std::filesystem::path Server::folderOf(const std::string& serverName)
{
    // The name must be exactly one folder name, because it is joined to the path below: a
    // separator or ".." would lead out of the repositories folder.
    if (serverName.empty() || serverName == "." || serverName == ".." ||
        serverName.find_first_of("/\\") != std::string::npos || serverName.find('\0') != std::string::npos)
        throw Error(kErrBadArgument, "no plain server name: " + serverName);
    return std::filesystem::path(plat::dataHome()) / "repositories" / serverName;
}

namespace {
constexpr const char* kDatabaseFile = "velcor.db";
}  // namespace

bool Server::exists(const std::string& serverName)
{
    std::error_code ec;
    try {
        // folderOf throws for a malformed name, which here just means there is no such server; ec
        // takes up file system errors the same way.
        return std::filesystem::is_regular_file(folderOf(serverName) / kDatabaseFile, ec);
    } catch (const Error&) {
        return false;
    }
}

Server::Server(const std::string& serverName) : name_(serverName), folder_(folderOf(serverName))
{
    // Apart from the content/ folder of a Holdfast repository of the same name.
    content_ = folder_ / "attachments";
    std::error_code ec;
    // This also makes folder_, the parent, which must exist before the store opens its file in it.
    // A folder that is already there is no error.
    std::filesystem::create_directories(content_, ec);
    if (ec)
        throw Error(kErrStorage, "create " + content_.string() + ": " + ec.message());
    // The store comes before the clean-up, whose callback asks it which content files are still
    // named.
    store_ = std::make_unique<sql::Store>(folder_ / kDatabaseFile);
    // Files of writers that died before their commit.
    cleanContentFolder(folder_, [&] {
        sql::Store::Transaction tx(*store_, false);
        const auto named = store_->allContentFiles();
        tx.commit();
        return std::set<std::string>(named.begin(), named.end());
    });
}

DatabaseRecord Server::createDatabase(const std::string& path, const std::string& title, bool addressBook)
{
    DatabaseRecord db;
    db.path = path;
    db.title = title;
    db.addressBook = addressBook;
    db.replicaId = randomHexId(16);
    sql::Store::Transaction tx(*store_, true);
    db.id = store_->createDatabase(db);
    tx.commit();
    return db;
}

std::optional<DatabaseRecord> Server::databaseByPath(const std::string& path)
{
    sql::Store::Transaction tx(*store_, false);
    auto db = store_->databaseByPath(path);
    tx.commit();
    return db;
}

std::optional<DatabaseRecord> Server::databaseByReplicaId(const std::string& replicaId)
{
    sql::Store::Transaction tx(*store_, false);
    auto db = store_->databaseByReplicaId(replicaId);
    tx.commit();
    return db;
}

std::optional<DatabaseRecord> Server::databaseById(std::int64_t id)
{
    sql::Store::Transaction tx(*store_, false);
    auto db = store_->databaseById(id);
    tx.commit();
    return db;
}

DocumentRecord Server::newDocument(std::int64_t databaseId) const
{
    DocumentRecord doc;
    doc.databaseId = databaseId;
    // Nothing is stored yet: the id stays 0, which saveInTransaction takes to mean that there are
    // no earlier files to look up.
    doc.unid = randomHexId(32);
    doc.created = doc.modified = nowSeconds();
    return doc;
}

std::optional<DocumentRecord> Server::load(std::int64_t id)
{
    sql::Store::Transaction tx(*store_, false);
    auto doc = store_->loadDocument(id);
    tx.commit();
    return doc;
}

std::vector<std::string> Server::saveInTransaction(DocumentRecord& doc)
{
    // Starts as the files the stored version names; those the new version still names are struck
    // off at the end. With a and b stored and b and c in the record now, a is returned. It is not
    // deleted here, since the transaction is still open and a rollback would need it again.
    std::set<std::string> before;
    if (doc.id != 0)
        for (const std::string& f : store_->attachmentFiles(doc.id))
            before.insert(f);
    std::vector<std::string> stored;
    try {
        for (Item& item : doc.items)
            for (Attachment& a : item.attachments)
                if (a.file.empty()) {
                    StoredFile f = storeContentFile(content_, a.pendingPath);
                    a.file = f.fileName;
                    a.size = f.size;
                    a.pendingPath.clear();
                    // Only names stored by this call are noted, so the clean-up after a failure
                    // leaves files of earlier saves alone.
                    stored.push_back(f.fileName);
                }
        doc.modified = nowSeconds();
        // indexDocument writes under doc.id, which is 0 until the first save, so the record has to
        // go in first.
        store_->saveDocument(doc);
        indexDocument(doc);
    } catch (...) {
        removeContentFiles(content_, stored);   // the transaction does not name them
        for (Item& item : doc.items)
            for (Attachment& a : item.attachments)
                for (const std::string& s : stored)
                    if (a.file == s)
                        a.file.clear();
        throw;
    }
    for (const Item& item : doc.items)
        for (const Attachment& a : item.attachments)
            before.erase(a.file);
    return {before.begin(), before.end()};
}

void Server::save(DocumentRecord& doc)
{
    // The caller's record is changed in place: it receives the stored file names, the sizes and
    // the new modified time.
    writeTransaction(*this, [&](std::vector<std::string>& dropped) { dropped = saveInTransaction(doc); });
}

std::vector<std::string> Server::removeInTransaction(std::int64_t id)
{
    return store_->removeDocument(id);
}

void Server::remove(std::int64_t id)
{
    writeTransaction(*this, [&](std::vector<std::string>& dropped) { dropped = removeInTransaction(id); });
}

const Selection& Server::selectionOf(const ViewRecord& view)
{
    // Parsed at first use and kept by view id, as each save asks for the selection of each view.
    // The text is not compared again, so it must stay the same for an id.
    auto found = selections_.find(view.id);
    if (found == selections_.end())
        found = selections_.emplace(view.id, Selection::parse(view.selection)).first;
    return found->second;
}

std::filesystem::path Server::contentPath(const Attachment& a) const
{
    return storedContentPath(content_, a.file);
}

std::string Server::contentDamage(const Attachment& a) const
{
    return repo::contentFileDamage(content_, a.file, a.size);
}

void Server::indexDocument(const DocumentRecord& doc)
{
    // Text values, attachment names and the text of small attachments are gathered; numbers and
    // dates are not. The line breaks keep the last word of one piece from running into the first
    // of the next.
    std::string words;
    for (const Item& item : doc.items) {
        for (const Value& v : item.values)
            if (v.kind == ValueKind::Text)
                words += v.text + "\n";
        for (const Attachment& a : item.attachments)
            words += a.source + "\n" + indexableText(contentPath(a)) + "\n";
    }
    // The words go in before the views are tested, because wordsOfThis asks the store and would
    // otherwise be answered from the previous text.
    store_->setWords(doc.id, doc.databaseId, words);

    for (const ViewRecord& view : store_->views(doc.databaseId)) {
        std::vector<ViewEntryRecord> entries;
        const Selection& selection = selectionOf(view);
        auto wordsOfThis = [&](const std::string& phrase) {
            return store_->matchWords({doc.databaseId}, phrase).count(doc.id) > 0;
        };
        if (selection.matches(doc, wordsOfThis)) {
            ViewEntryRecord entry;
            entry.documentId = doc.id;
            entry.parentDocumentId = doc.parentId;
            std::optional<std::size_t> category;
            for (std::size_t c = 0; c < view.columns.size(); ++c) {
                const Item* item = doc.find(view.columns[c].itemName);
                std::vector<Value> values;
                if (item && item->type != kItemRichText)
                    values = item->values;
                // Only the first categorized column with several values splits the entry; a later
                // one keeps its values together in one cell.
                if (view.columns[c].categorized && !category && values.size() > 1)
                    category = c;
                // A missing or rich text item still adds an empty cell, which keeps the cells
                // lined up with the columns.
                entry.cells.push_back(std::move(values));
            }
            if (category) {
                // One entry per value of the categorised column.
                for (const Value& v : entry.cells[*category]) {
                    // The values red and blue give two entries that differ in this one cell.
                    ViewEntryRecord one = entry;
                    one.cells[*category] = {v};
                    entries.push_back(std::move(one));
                }
            } else {
                entries.push_back(std::move(entry));
            }
        }
        // Called with an empty list too, so that a document which has stopped matching does not
        // keep its old rows.
        store_->replaceEntries(view, doc.id, entries);
    }
}

void Server::createView(ViewRecord view)
{
    Selection::parse(view.selection);   // refuse a selection outside the language
    writeTransaction(*this, [&](std::vector<std::string>&) {
        view.id = store_->createView(view);
        // The view is stored by now, so indexDocument finds it among the database's views and
        // fills it; the rows of the other views are worked out again on the way.
        for (std::int64_t id : store_->documentsOf(view.databaseId))
            if (auto doc = store_->loadDocument(id))
                indexDocument(*doc);
    });
}

std::optional<ViewRecord> Server::view(std::int64_t databaseId, const std::string& name)
{
    sql::Store::Transaction tx(*store_, false);
    auto v = store_->view(databaseId, name);
    tx.commit();
    return v;
}

std::vector<std::int64_t> Server::search(const std::vector<std::int64_t>& databaseIds, const std::string& selectionText,
                                         std::size_t limit)
{
    // Parsed before the transaction opens, so a refused text costs no database work.
    const Selection selection = Selection::parse(selectionText);
    sql::Store::Transaction tx(*store_, false);
    // Holds the matching document ids per phrase, so the store is asked once for each phrase and
    // only when the evaluation of some document reaches it.
    std::map<std::string, std::set<std::int64_t>> phrases;
    std::vector<std::int64_t> out;
    for (std::int64_t db : databaseIds) {
        for (std::int64_t id : store_->documentsOf(db)) {
            auto doc = store_->loadDocument(id);
            if (!doc)
                continue;
            auto words = [&](const std::string& phrase) {
                auto found = phrases.find(phrase);
                if (found == phrases.end())
                    found = phrases.emplace(phrase, store_->matchWords(databaseIds, phrase)).first;
                return found->second.count(id) > 0;
            };
            if (selection.matches(*doc, words)) {
                out.push_back(id);
                // A limit of 0 means no limit. Otherwise the search stops at the first hits, in
                // the order of databaseIds.
                if (limit && out.size() >= limit) {
                    tx.commit();
                    return out;
                }
            }
        }
    }
    tx.commit();
    return out;
}

}  // namespace velcor
