// server/repository/velcor/library.cpp — the document library.

#include "server/repository/velcor/library.h"

#include "platform/wholefile.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace velcor {
namespace {

// A full document id is the cabinet's id followed by the document's key, each this long, so 64
// characters together. open cuts the id at this position, and both halves are generated with this
// length.
constexpr std::size_t kIdHalf = 32;

// Used for ids, property names and user names alike, so a user who logs in with other capitals
// still owns the same check-out.
bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Lists each stored revision and leaves out working copies. The sort puts a document's newest
// revision first: 2.0, then 1.1, then 1.0.
ViewRecord versionsView(std::int64_t databaseId)
{
    ViewRecord v;
    v.databaseId = databaseId;
    v.name = "(Versions)";
    v.selection = "NOT [IsWorkingCopy] = 1";
    v.columns = {{"Doc Id", "DocID", SortOrder::Ascending},
                 {"Version Number", "Version", SortOrder::Descending},
                 {"Draft Number", "Draft", SortOrder::Descending},
                 {"Title", "Title"},
                 {"Comment", "Comment"}};
    return v;
}

// The document view: one entry per document (its latest revision), the
// columns carrying the properties' item names.
ViewRecord documentView(std::int64_t databaseId)
{
    // Relies on the IsCurrentVer item that check-in keeps up to date: the new revision gets 1, the
    // one before it 0, and a working copy 0. Forgetting one of these writes would show a document
    // twice or not at all.
    ViewRecord v;
    v.databaseId = databaseId;
    v.name = "Quorl View";
    v.selection = "[IsCurrentVer] = 1";
    v.columns = {{"Doc Id", "DocID", SortOrder::Ascending},
                 {"Version", "VersionLabel"},
                 {"Title", "Title"},
                 {"Description", "DescriptionOfDocument"},
                 {"File Name", "Filename"},
                 {"Check Out User", "CheckOutUser"},
                 {"Author", "DocAuthor"},
                 {"Created", "CreateDate"},
                 {"Last Modified", "LastModDate"},
                 {"Type", "DocType"},
                 {"Document Number", "DDHID"},
                 {"Velcor.Doc State", "LCState"},
                 {"Lock Status", "LOCKSTATUS"},
                 {"Binder Id", "BinderID"},
                 {"", "IsLocked", SortOrder::None, false, true, true}};
    return v;
}

// The list of a cabinet's document databases, kept in its binder database. The order of the
// columns matters, because createBinder reads the path from the second one, cells[1].
ViewRecord docDbsView(std::int64_t databaseId)
{
    ViewRecord v;
    v.databaseId = databaseId;
    v.name = "DocDbs";
    v.selection = "[Form] = \"DocDb\"";
    v.columns = {{"Title", "Title", SortOrder::Ascending}, {"Path", "Path"}, {"Replica Id", "ReplicaID"}};
    return v;
}

}  // namespace

// Links the interface's property names to the items that store them, with their kind and whether
// callers may write them. The item is not the source for each property: property answers several
// from the object or the library record, and the DocID item holds only the key, not the full id.
const std::vector<LibraryProperty>& libraryProperties()
{
    static const std::vector<LibraryProperty> table = {
        {"Author", "DocAuthor", ValueKind::Text, true},
        {"BinderId", "BinderID", ValueKind::Text, false},
        {"CheckedOutDate2", "CheckedOutDateTime", ValueKind::Date, false},
        {"CheckedOutServer", "CheckoutServer", ValueKind::Text, false},
        {"CheckedOutUserName", "CheckOutUser", ValueKind::Text, false},
        {"CreationDate2", "CreateDate", ValueKind::Date, false},
        {"Description", "DescriptionOfDocument", ValueKind::Text, true},
        {"DraftNumber", "Draft", ValueKind::Number, false},
        {"DraftOption", "DraftOption", ValueKind::Number, true},
        {"VersionOption", "VersionOption", ValueKind::Number, true},
        {"FileName", "Filename", ValueKind::Text, false},
        {"Id", "DocID", ValueKind::Text, false},
        {"IsLocked", "IsLocked", ValueKind::Text, true},
        {"IsArchived", "IsArchived", ValueKind::Number, false},
        {"LastModifiedDate", "LastModDate", ValueKind::Date, false},
        {"LifeCycleState", "LCState", ValueKind::Text, true},
        {"LockState", "LOCKSTATUS", ValueKind::Text, true},
        {"Number", "DDHID", ValueKind::Text, true},
        {"Title", "Title", ValueKind::Text, true},
        {"VersionNumber", "Version", ValueKind::Number, false},
        {"DocumentType", "DocType", ValueKind::Text, true},
        {"Comment", "Comment", ValueKind::Text, false},
    };
    return table;
}

// The pointer leads into the static table, so it stays valid and must not be freed. Null means an
// unknown name.
const LibraryProperty* findLibraryProperty(const std::string& name)
{
    for (const LibraryProperty& p : libraryProperties())
        if (equalNoCase(p.name, name))
            return &p;
    return nullptr;
}

// Creates the item or replaces what it held. Because a new item may be appended, pointers to other
// items of the document that were obtained earlier should not be used after this call.
void setItem(DocumentRecord& doc, const std::string& name, std::vector<Value> values, bool summary)
{
    Item* item = doc.find(name);
    if (item == nullptr) {
        doc.items.push_back({name, kItemText, summary, {}, {}});
        item = &doc.items.back();
    }
    // The first value decides the type for the whole item, and an item without values counts as
    // text. Mixed kinds in one call would be stored under the type of the first.
    item->type = values.empty() || values.front().kind == ValueKind::Text ? kItemText
                 : values.front().kind == ValueKind::Number             ? kItemNumbers
                                                                        : kItemDates;
    item->summary = summary;
    item->values = std::move(values);
    // An item set here has values only. The content item must therefore not be written through
    // this function, as it would lose its file; takePendingContent fills it directly.
    item->attachments.clear();
}

// Gives the first value as text, and an empty text both for a missing item and for one without
// values, so callers cannot tell those two apart.
std::string itemText(const DocumentRecord& doc, const std::string& name)
{
    const Item* item = doc.find(name);
    return item && !item->values.empty() ? valueToText(item->values.front()) : std::string();
}

// ---- Folders and types -------------------------------------------------------

RoomRecord Library::createRoom(const std::string& title)
{
    // The second argument marks a transaction that writes. An exception leaves the function before
    // commit is reached.
    sql::Store::Transaction tx(server_.store(), true);
    RoomRecord room{server_.store().createRoom(title), title};
    tx.commit();
    return room;
}

// Builds a cabinet from the bottom up: two databases, their views, an entry that links them, and
// last the cabinet's record. Only that record makes the cabinet appear in lists, so nobody finds
// one whose databases are not ready.
CabinetRecord Library::createCabinet(std::int64_t roomId, const std::string& title)
{
    CabinetRecord cabinet;
    cabinet.id = randomHexId(kIdHalf);
    cabinet.roomId = roomId;
    cabinet.title = title;
    // The folder is named by the random id, not by the title, so cabinets with equal titles get
    // separate paths.
    const std::string folder = "veldoc/" + cabinet.id + "/";
    const DatabaseRecord binders = server_.createDatabase(folder + "binders.znq", title + " binders", false);
    const DatabaseRecord documents = server_.createDatabase(folder + "docs1.znq", title + " documents", false);
    server_.createView(docDbsView(binders.id));
    server_.createView(documentView(documents.id));
    server_.createView(versionsView(documents.id));
    // This entry in the binder database is how createBinder later finds the document database. Its
    // Form must be the one docDbsView selects, and its Path the one under which the database was
    // created.
    DocumentRecord entry = server_.newDocument(binders.id);
    setItem(entry, "Form", {Value::ofText("DocDb")});
    setItem(entry, "Title", {Value::ofText(documents.title)});
    setItem(entry, "Path", {Value::ofText(documents.path)});
    setItem(entry, "ReplicaID", {Value::ofText(documents.replicaId)});
    server_.save(entry);
    cabinet.binderDatabaseId = binders.id;
    sql::Store::Transaction tx(server_.store(), true);
    server_.store().createCabinet(cabinet);
    tx.commit();
    return cabinet;
}

BinderRecord Library::createBinder(const std::string& cabinetId, const std::string& title)
{
    // Read before the writing transaction starts, since cabinet opens and commits a transaction of
    // its own.
    const auto cab = cabinet(cabinetId);
    if (!cab)
        throw Error(kErrContainerMissing, "no cabinet " + cabinetId);
    sql::Store::Transaction tx(server_.store(), true);
    // The database number is 0 only until the cabinet's document database is found below; the
    // record is not stored before that.
    BinderRecord b{randomHexId(kIdHalf), cab->id, title, 0};
    // The binder's documents go to the cabinet's first document database.
    const auto dbs = server_.store().entries(*server_.store().view(cab->binderDatabaseId, "DocDbs"), {}, true, true);
    // The second cell is the Path column of the DocDbs view. The tests cover an empty view, a
    // short row and an empty cell, so the read of the path further down has a value to work on.
    if (dbs.empty() || dbs.front().cells.size() < 2 || dbs.front().cells[1].empty())
        throw Error(kErrStorage, "the cabinet has no document database");
    const auto db = server_.store().databaseByPath(dbs.front().cells[1].front().text);
    if (!db)
        throw Error(kErrStorage, "the cabinet's document database is missing");
    b.databaseId = db->id;
    server_.store().createBinder(b);
    tx.commit();
    return b;
}

void Library::createProfile(const std::string& cabinetId, const std::string& name, const std::vector<FieldRecord>& fields)
{
    // The cabinet is checked in the same transaction that writes the type, so the check and the
    // write see one state of the store.
    sql::Store::Transaction tx(server_.store(), true);
    if (!server_.store().cabinet(cabinetId))
        throw Error(kErrContainerMissing, "no cabinet " + cabinetId);
    server_.store().createProfile({0, cabinetId, name, fields});
    tx.commit();
}

// This and the following readers each run a short transaction and return copies. Two calls in a
// row may therefore see different states; code that needs one consistent view reads inside a
// single transaction, as open does.
std::vector<RoomRecord> Library::rooms()
{
    sql::Store::Transaction tx(server_.store(), false);
    auto out = server_.store().rooms();
    tx.commit();
    return out;
}

std::vector<CabinetRecord> Library::cabinets(std::optional<std::int64_t> roomId)
{
    sql::Store::Transaction tx(server_.store(), false);
    auto out = server_.store().cabinets(roomId);
    tx.commit();
    return out;
}

std::optional<CabinetRecord> Library::cabinet(const std::string& id)
{
    sql::Store::Transaction tx(server_.store(), false);
    auto out = server_.store().cabinet(id);
    tx.commit();
    return out;
}

std::vector<BinderRecord> Library::binders(const std::string& cabinetId)
{
    sql::Store::Transaction tx(server_.store(), false);
    auto out = server_.store().binders(cabinetId);
    tx.commit();
    return out;
}

std::optional<BinderRecord> Library::binder(const std::string& id)
{
    sql::Store::Transaction tx(server_.store(), false);
    auto out = server_.store().binder(id);
    tx.commit();
    return out;
}

std::vector<ProfileRecord> Library::profiles(const std::string& cabinetId)
{
    sql::Store::Transaction tx(server_.store(), false);
    auto out = server_.store().profiles(cabinetId);
    tx.commit();
    return out;
}

// ---- Documents ---------------------------------------------------------------

LibraryDocument Library::fromRevision(const LibraryDocumentRecord& rec, const RevisionRecord& rev)
{
    // Combines the library's record, the revision's numbers and the stored document into one
    // state. It opens no transaction itself, so callers hold one, which keeps the three parts from
    // the same moment.
    LibraryDocument d;
    d.state = LibraryDocument::State::Revision;
    d.cabinetId = rec.cabinetId;
    d.binderId = rec.binderId;
    d.key = rec.key;
    d.version = rev.version;
    d.draft = rev.draft;
    auto doc = server_.store().loadDocument(rev.documentId);
    if (!doc)
        throw Error(kErrStorage, "a revision without its document");
    d.doc = std::move(*doc);
    return d;
}

LibraryDocument Library::open(const std::string& id, std::optional<std::pair<std::int64_t, std::int64_t>> revision)
{
    // The length is tested first so that both substr calls below cut real halves. The document is
    // found by its key alone, and the cabinet half must then match, so a valid key behind another
    // cabinet's id is refused.
    if (id.size() != 2 * kIdHalf)
        throw Error(kErrDocumentMissing, "no document id: " + id);
    sql::Store::Transaction tx(server_.store(), false);
    auto rec = server_.store().libraryDocument(id.substr(kIdHalf));
    if (!rec || !equalNoCase(rec->cabinetId, id.substr(0, kIdHalf)))
        throw Error(kErrDocumentMissing, "no document " + id);
    // Without a revision the latest is taken. An unknown pair gives its own error, which lets a
    // caller tell a missing revision from a missing document.
    auto rev = revision ? server_.store().revision(rec->key, revision->first, revision->second)
                        : server_.store().latestRevision(rec->key);
    if (!rev)
        throw Error(kErrRevisionMissing, "no such revision of " + id);
    LibraryDocument d = fromRevision(*rec, *rev);
    tx.commit();
    return d;
}

// Prepares a document in memory. It has no library record and no revision until saveAndCheckInNew,
// so save, checkIn and setToWorkingCopy refuse it while it is new.
LibraryDocument Library::create(const std::string& binderId)
{
    const auto b = binder(binderId);
    if (!b)
        throw Error(kErrContainerMissing, "no binder " + binderId);
    LibraryDocument d;
    d.state = LibraryDocument::State::New;
    d.cabinetId = b->cabinetId;
    d.binderId = b->id;
    // The key is fixed now and becomes the second half of the id, but property reports an empty Id
    // until the document is stored.
    d.key = randomHexId(kIdHalf);
    d.doc = server_.newDocument(b->databaseId);
    setItem(d.doc, "DocType", {Value::ofText(kNoType)});
    setItem(d.doc, "DraftOption", {Value::ofNumber(1)});
    setItem(d.doc, "VersionOption", {Value::ofNumber(1)});
    setItem(d.doc, "LCState", {Value::ofText("0")});
    return d;
}

// Reads the record fresh from the store, so the check-out data in it is current even when the
// caller's document was loaded long before.
LibraryDocumentRecord Library::record(const std::string& key)
{
    sql::Store::Transaction tx(server_.store(), false);
    auto rec = server_.store().libraryDocument(key);
    tx.commit();
    if (!rec)
        throw Error(kErrDocumentMissing, "no document " + key);
    return *rec;
}

// Switches d from a stored revision to the user's working copy, making one if there is none. A new
// document is refused, and one that is already a working copy is left alone, so calling this twice
// does not throw away unsaved changes.
void Library::setToWorkingCopy(LibraryDocument& d)
{
    if (d.state == LibraryDocument::State::New)
        throw Error(kErrNotCheckedOut, "the document is not stored yet");
    if (d.state == LibraryDocument::State::Working)
        return;
    writeTransaction(server_, [&](std::vector<std::string>& dropped) {
        sql::Store& store = server_.store();
        auto rec = store.libraryDocument(d.key);
        if (!rec)
            throw Error(kErrDocumentMissing, "no document " + d.id());
        // A check-out by the same user is no obstacle: it leads to the branch that takes up the
        // existing working copy again.
        if (!rec->checkedOutUser.empty() && !equalNoCase(rec->checkedOutUser, user_))
            throw Error(kErrCheckedOutByOther, "checked out by " + rec->checkedOutUser);
        auto latest = store.latestRevision(d.key);
        if (!latest)
            throw Error(kErrRevisionMissing, "no revision of " + d.id());
        // The user checked the document out earlier, perhaps through another object. What was
        // saved in that working copy is loaded, not the latest revision, so earlier work is
        // continued.
        if (rec->workingDocumentId != 0) {
            auto working = store.loadDocument(rec->workingDocumentId);
            if (!working)
                throw Error(kErrStorage, "the working copy is missing");
            d.doc = std::move(*working);
        } else {
            auto current = store.loadDocument(latest->documentId);
            if (!current)
                throw Error(kErrStorage, "a revision without its document");
            const double now = nowSeconds();
            // The stored revision is marked too, because the document view shows the revision and
            // takes its check-out user from this item.
            setItem(*current, "CheckOutUser", {Value::ofText(user_)});
            setItem(*current, "CheckoutServer", {Value::ofText(server_.name())});
            setItem(*current, "CheckedOutDateTime", {Value::ofDate(now)});
            auto more = server_.saveInTransaction(*current);
            dropped.insert(dropped.end(), more.begin(), more.end());
            // The working copy starts as a copy of the latest revision and
            // shares its content file until new content is set.
            DocumentRecord working = server_.newDocument(current->databaseId);
            // Copied after the check-out items were set, so the working copy carries them as well;
            // markRevision empties them when it is checked in.
            working.items = current->items;
            for (Item& item : working.items)
                for (Attachment& a : item.attachments) {
                    // The stored file's path becomes the source for the new document's attachment.
                    // It has to be worked out before the file name is cleared, since contentPath
                    // starts from the stored attachment.
                    a.pendingPath = server_.contentPath(a).string();
                    a.file.clear();
                }
            // With both flags set this way neither the document view nor the versions view selects
            // the working copy, and the library's search skips it too.
            setItem(working, "IsCurrentVer", {Value::ofNumber(0)});
            setItem(working, "IsWorkingCopy", {Value::ofNumber(1)});
            more = server_.saveInTransaction(working);
            dropped.insert(dropped.end(), more.begin(), more.end());
            // The record is updated last, once the working document is saved and its id can be
            // noted. Save and checkIn later compare against exactly this user and this id.
            rec->checkedOutUser = user_;
            rec->checkedOutServer = server_.name();
            rec->checkedOutAt = now;
            rec->workingDocumentId = working.id;
            store.updateCheckOut(*rec);
            d.doc = std::move(working);
        }
        // A working copy carries the numbers of the revision it is based on. They change only at
        // check-in, so a copy made from 1.2 still reports 1.2.
        d.version = latest->version;
        d.draft = latest->draft;
        d.state = LibraryDocument::State::Working;
    });
}

void Library::setContents(LibraryDocument& d, const std::string& path)
{
    std::error_code ec;
    // The form with an error code makes an unreadable path count as no file instead of throwing a
    // file system error.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        throw Error(kErrBadArgument, "no file " + path);
    if (d.state == LibraryDocument::State::Revision)
        throw Error(kErrNotCheckedOut, "the document is not checked out");
    // Only the path is remembered. The file has to stay in place until the document is saved or
    // checked in, and a second call before that simply replaces the first.
    d.pendingContent = path;
}

void Library::getContents(const LibraryDocument& d, const std::string& target)
{
    std::filesystem::path source;
    // Content set but not yet saved comes first, so a caller reads back what was just set rather
    // than the older stored file.
    if (!d.pendingContent.empty()) {
        source = d.pendingContent;
    } else {
        const Item* item = d.doc.find(kContentItem);
        if (item == nullptr || item->attachments.empty())
            throw Error(kErrBadArgument, "the document has no content");
        const Attachment& stored = item->attachments.front();
        // A stored file is checked for damage before it is copied, so a damaged one gives an error
        // and the target is not touched. An attachment without a stored file is read from its
        // pending path instead.
        if (!stored.file.empty())
            if (const std::string damage = server_.contentDamage(stored); !damage.empty())
                throw Error(kErrStorage, damage);
        source = stored.file.empty() ? std::filesystem::path(stored.pendingPath) : server_.contentPath(stored);
    }
    // The target may be a working file kept for reuse: written whole, and
    // left as it is where it is empty (plat::openForWholeWrite).
    if (const int error = plat::copyWholeFile(source.string(), target); error != 0)
        throw Error(kErrStorage, "copy to " + target + ": " + std::generic_category().message(error));
}

namespace {

// Moves the path remembered by setContents into the document's content item, where saving picks it
// up. Without a pending path the existing content stays as it is.
void takePendingContent(LibraryDocument& d)
{
    if (d.pendingContent.empty())
        return;
    Item* item = d.doc.find(kContentItem);
    if (item == nullptr) {
        d.doc.items.push_back({kContentItem, kItemRichText, false, {}, {}});
        item = &d.doc.items.back();
    }
    item->type = kItemRichText;
    item->values.clear();
    // Only the last part of the path is kept as the name: "/tmp/work/a.doc" is stored as "a.doc".
    const std::string name = std::filesystem::path(d.pendingContent).filename().string();
    // The new file replaces all earlier attachments. The Filename item is set after the last use
    // of the item pointer, because setItem may append to the same list.
    item->attachments = {{name, {}, d.pendingContent, 0}};
    setItem(d.doc, "Filename", {Value::ofText(name)});
    d.pendingContent.clear();
}

// Writes the items that make a document a current revision. The version and draft in d must be set
// before the call, as they are copied into items here and also form the label: version 1 and draft
// 2 give "1.2".
void markRevision(LibraryDocument& d, const std::string& comment, double now)
{
    setItem(d.doc, "DocID", {Value::ofText(d.key)});
    setItem(d.doc, "BinderID", {Value::ofText(d.binderId)});
    setItem(d.doc, "Version", {Value::ofNumber(static_cast<double>(d.version))});
    setItem(d.doc, "Draft", {Value::ofNumber(static_cast<double>(d.draft))});
    setItem(d.doc, "VersionLabel", {Value::ofText(std::to_string(d.version) + "." + std::to_string(d.draft))});
    setItem(d.doc, "IsCurrentVer", {Value::ofNumber(1)});
    setItem(d.doc, "IsWorkingCopy", {Value::ofNumber(0)});
    setItem(d.doc, "LastModDate", {Value::ofDate(now)});
    setItem(d.doc, "Comment", {Value::ofText(comment)});
    // User and server become empty texts while the date loses its values, because an empty text is
    // a valid value for the first two and a date has no such form.
    for (const char* cleared : {"CheckOutUser", "CheckoutServer"})
        setItem(d.doc, cleared, {Value::ofText("")});
    setItem(d.doc, "CheckedOutDateTime", {});
}

}  // namespace

void Library::save(LibraryDocument& d)
{
    // Only a working copy can be written over. A stored revision is fixed, and a new document
    // first has to go through saveAndCheckInNew.
    if (d.state != LibraryDocument::State::Working)
        throw Error(kErrNotCheckedOut, "only a working copy is saved");
    takePendingContent(d);
    writeTransaction(server_, [&](std::vector<std::string>& dropped) {
        auto rec = server_.store().libraryDocument(d.key);
        // The state in d may be out of date: the same user can have cancelled or checked in
        // through another object. Comparing the working document's id as well as the user catches
        // that, even if the document has since been checked out again.
        if (!rec || rec->workingDocumentId != d.doc.id || !equalNoCase(rec->checkedOutUser, user_))
            throw Error(kErrNotCheckedOut, "the working copy is no longer checked out");
        dropped = server_.saveInTransaction(d.doc);
    });
}

// Ends a check-out. Kind 0 discards the working copy; otherwise the working document itself
// becomes the new revision. The record, the old revision and the new one change in one
// transaction.
void Library::checkIn(LibraryDocument& d, int kind, int /*increment*/, bool keepCheckedOut, const std::string& comment)
{
    if (d.state != LibraryDocument::State::Working)
        throw Error(kErrNotCheckedOut, "the document is not checked out");
    // When cancelling, the pending file is not taken in, as the document it would go to is about
    // to be removed.
    if (kind != 0)
        takePendingContent(d);
    writeTransaction(server_, [&](std::vector<std::string>& dropped) {
        sql::Store& store = server_.store();
        auto rec = store.libraryDocument(d.key);
        if (!rec || rec->workingDocumentId != d.doc.id || !equalNoCase(rec->checkedOutUser, user_))
            throw Error(kErrNotCheckedOut, "the working copy is no longer checked out");
        auto latest = store.latestRevision(d.key);
        auto current = latest ? store.loadDocument(latest->documentId) : std::nullopt;
        if (!current)
            throw Error(kErrStorage, "a revision without its document");
        // Several saves and removals each report what they dropped; this gathers the reports into
        // the one list that writeTransaction is given.
        auto keep = [&](std::vector<std::string> more) { dropped.insert(dropped.end(), more.begin(), more.end()); };
        const double now = nowSeconds();
        if (kind == 0) {   // cancel: the working copy goes, the revision stays
            keep(server_.removeInTransaction(d.doc.id));
            for (const char* cleared : {"CheckOutUser", "CheckoutServer"})
                setItem(*current, cleared, {Value::ofText("")});
            setItem(*current, "CheckedOutDateTime", {});
            keep(server_.saveInTransaction(*current));
            rec->checkedOutUser.clear();
            rec->checkedOutServer.clear();
            rec->checkedOutAt = 0;
            rec->workingDocumentId = 0;
            store.updateCheckOut(*rec);
            // After a cancel the caller's object shows the stored revision again and can be
            // checked out anew, while the edits in the working copy are gone.
            d.doc = std::move(*current);
            d.state = LibraryDocument::State::Revision;
            return;
        }
        // From a latest revision of 1.2, kind 1 gives 2.0 and any other kind gives 1.3. The
        // numbers come from the store, not from d, and must be set before markRevision writes them
        // into the items.
        d.version = kind == 1 ? latest->version + 1 : latest->version;
        d.draft = kind == 1 ? 0 : latest->draft + 1;
        markRevision(d, comment, now);
        // The old revision stops being the current one in the same transaction that stores the new
        // one, so the document view keeps one entry for the document.
        setItem(*current, "IsCurrentVer", {Value::ofNumber(0)});
        for (const char* cleared : {"CheckOutUser", "CheckoutServer"})
            setItem(*current, cleared, {Value::ofText("")});
        keep(server_.saveInTransaction(*current));
        keep(server_.saveInTransaction(d.doc));
        store.addRevision({d.key, d.version, d.draft, d.doc.id, comment, now});
        rec->checkedOutUser.clear();
        rec->checkedOutServer.clear();
        rec->checkedOutAt = 0;
        // The former working document is now a revision. If its id stayed here, the next check-out
        // would load and edit that revision instead of making a copy, and deleteAllRevisions would
        // remove it twice.
        rec->workingDocumentId = 0;
        store.updateCheckOut(*rec);
        d.state = LibraryDocument::State::Revision;
    });
    // Runs after the transaction has ended, because setToWorkingCopy starts its own and expects a
    // stored revision. If it fails, for instance because someone else checked the document out in
    // between, the check-in itself remains.
    if (keepCheckedOut && kind != 0)
        setToWorkingCopy(d);
}

void Library::saveAndCheckInNew(LibraryDocument& d, int kind, const std::string& comment)
{
    if (d.state != LibraryDocument::State::New)
        throw Error(kErrBadArgument, "the document is stored already");
    takePendingContent(d);
    // Kind 1 starts the document as version 1.0, any other kind as draft 0.1. Later check-ins
    // count on from there.
    d.version = kind == 1 ? 1 : 0;
    d.draft = kind == 1 ? 0 : 1;
    const double now = nowSeconds();
    markRevision(d, comment, now);
    // Set only at the first check-in. Later revisions keep the date because a working copy starts
    // with the items of the revision before it.
    setItem(d.doc, "CreateDate", {Value::ofDate(now)});
    // An author set by the caller before this point is kept; the current user is only the default.
    if (itemText(d.doc, "DocAuthor").empty())
        setItem(d.doc, "DocAuthor", {Value::ofText(user_)});
    writeTransaction(server_, [&](std::vector<std::string>& dropped) {
        sql::Store& store = server_.store();
        // The library record comes first and the revision last, since the revision refers to both
        // the key and the id of the saved document.
        store.createLibraryDocument({d.key, d.cabinetId, d.binderId, {}, {}, 0, 0});
        dropped = server_.saveInTransaction(d.doc);
        store.addRevision({d.key, d.version, d.draft, d.doc.id, comment, now});
    });
    // Set only after the transaction has succeeded. If it throws, the document still counts as new
    // and the call can be made again.
    d.state = LibraryDocument::State::Revision;
}

void Library::deleteAllRevisions(const LibraryDocument& d)
{
    writeTransaction(server_, [&](std::vector<std::string>& dropped) {
        sql::Store& store = server_.store();
        auto rec = store.libraryDocument(d.key);
        if (!rec)
            throw Error(kErrDocumentMissing, "no document " + d.id());
        // Another user's check-out blocks the deletion, so their working copy cannot vanish. The
        // user's own check-out does not, and that working copy is removed along with the
        // revisions.
        if (!rec->checkedOutUser.empty() && !equalNoCase(rec->checkedOutUser, user_))
            throw Error(kErrCheckedOutByOther, "checked out by " + rec->checkedOutUser);
        for (const RevisionRecord& r : store.revisions(d.key)) {
            auto more = server_.removeInTransaction(r.documentId);
            dropped.insert(dropped.end(), more.begin(), more.end());
        }
        if (rec->workingDocumentId) {
            auto more = server_.removeInTransaction(rec->workingDocumentId);
            dropped.insert(dropped.end(), more.begin(), more.end());
        }
        // The record goes last, as it was needed to find the working copy. The state in d is not
        // changed; later calls that look up its key fail with a missing document.
        store.removeLibraryDocument(d.key);
    });
}

std::vector<LibraryDocument> Library::binderDocuments(const std::string& binderId)
{
    sql::Store::Transaction tx(server_.store(), false);
    std::vector<LibraryDocument> out;
    // A document without any revision is passed over instead of failing the whole list. All
    // documents are read in one transaction and so belong to the same moment.
    for (const LibraryDocumentRecord& rec : server_.store().libraryDocuments(binderId))
        if (auto rev = server_.store().latestRevision(rec.key))
            out.push_back(fromRevision(rec, *rev));
    tx.commit();
    return out;
}

std::vector<LibraryDocument> Library::checkedOutDocuments()
{
    sql::Store::Transaction tx(server_.store(), false);
    std::vector<LibraryDocument> out;
    // The latest revision is given, not the working copy, so a caller still has to call
    // setToWorkingCopy to reach the edited content.
    for (const LibraryDocumentRecord& rec : server_.store().checkedOutDocuments())
        if (auto rev = server_.store().latestRevision(rec.key))
            out.push_back(fromRevision(rec, *rev));
    tx.commit();
    return out;
}

// Finds the databases behind the wanted cabinets, searches them and turns each hit into a stored
// revision. The query is put in brackets so that an OR inside it does not escape the working-copy
// condition: A OR B must become (A OR B) AND NOT the copy. Older revisions match too, so one
// document may appear as both 1.0 and 1.1.
std::vector<LibraryDocument> Library::search(const std::string& query, std::size_t limit,
                                             const std::optional<std::string>& cabinetId)
{
    // Binders of one cabinet use the same document database, so each number is entered once; a
    // repeated one would be searched again.
    std::vector<std::int64_t> databases;
    for (const CabinetRecord& c : cabinets(std::nullopt)) {
        if (cabinetId && !equalNoCase(c.id, *cabinetId))
            continue;
        for (const BinderRecord& b : binders(c.id))
            if (std::find(databases.begin(), databases.end(), b.databaseId) == databases.end())
                databases.push_back(b.databaseId);
    }
    // Only revisions are documents of the library; working copies are not.
    const std::string selection = query.empty() ? std::string("NOT [IsWorkingCopy] = 1")
                                                : "(" + query + ") AND NOT [IsWorkingCopy] = 1";
    std::vector<LibraryDocument> out;
    // The limit applies to the raw hits. Those dropped below, because the document cannot be
    // loaded or has no library record, are not replaced, so fewer results than the limit do not
    // prove there are no more.
    for (std::int64_t id : server_.search(databases, selection, limit)) {
        auto doc = server_.load(id);
        if (!doc)
            continue;
        // The DocID item holds the key alone, which is what the library's records are looked up
        // by. A document without it, or with a key no longer known, is skipped.
        const std::string key = itemText(*doc, "DocID");
        sql::Store::Transaction tx(server_.store(), false);
        auto rec = server_.store().libraryDocument(key);
        tx.commit();
        if (!rec)
            continue;
        LibraryDocument d;
        d.state = LibraryDocument::State::Revision;
        d.cabinetId = rec->cabinetId;
        d.binderId = rec->binderId;
        d.key = rec->key;
        // The numbers come from the items written by markRevision, as a hit names a document and
        // not a revision entry. A missing item counts as 0.
        d.version = static_cast<std::int64_t>(doc->find("Version") ? doc->find("Version")->values.at(0).number : 0);
        d.draft = static_cast<std::int64_t>(doc->find("Draft") ? doc->find("Draft")->values.at(0).number : 0);
        d.doc = std::move(*doc);
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<Value> Library::property(const LibraryDocument& d, const std::string& name)
{
    const LibraryProperty* p = findLibraryProperty(name);
    if (p == nullptr)
        throw Error(kErrBadArgument, "no property " + name);
    // DocID would give only the key, so the full id is put together from the object. Before the
    // first check-in it is empty, because open could not find the document by it yet.
    if (equalNoCase(p->name, "Id"))
        return {Value::ofText(d.state == LibraryDocument::State::New ? std::string() : d.id())};
    if (equalNoCase(p->name, "VersionNumber"))
        return {Value::ofNumber(static_cast<double>(d.version))};
    if (equalNoCase(p->name, "DraftNumber"))
        return {Value::ofNumber(static_cast<double>(d.draft))};
    if (equalNoCase(p->name, "BinderId"))
        return {Value::ofText(d.binderId)};
    if (equalNoCase(p->name, "IsArchived"))
        return {Value::ofNumber(0)};
    // Check-out data is read from the library record, since the copy in d may have been loaded
    // before someone checked the document out or in. A new document has no record and falls
    // through to its items.
    if (d.state != LibraryDocument::State::New &&
        (equalNoCase(p->name, "CheckedOutUserName") || equalNoCase(p->name, "CheckedOutServer") ||
         equalNoCase(p->name, "CheckedOutDate2"))) {
        const LibraryDocumentRecord rec = record(d.key);
        if (equalNoCase(p->name, "CheckedOutUserName"))
            return {Value::ofText(rec.checkedOutUser)};
        if (equalNoCase(p->name, "CheckedOutServer"))
            return {Value::ofText(rec.checkedOutServer)};
        // Without a check-out the record's time is 0, which would read as 1 January 1970; no value
        // is given instead.
        if (rec.checkedOutUser.empty())
            return {};
        return {Value::ofDate(rec.checkedOutAt)};
    }
    const Item* item = d.doc.find(p->item);
    if (item == nullptr || item->values.empty())
        return {};
    return item->values;
}

// Changes the document in memory; save or a check-in stores it. The tests run in a fixed order, so
// a property that cannot be written is reported as such even when the document is not checked out.
void Library::setProperty(LibraryDocument& d, const std::string& name, const Value& value)
{
    const LibraryProperty* p = findLibraryProperty(name);
    if (p == nullptr)
        throw Error(kErrBadArgument, "no property " + name);
    if (!p->writable)
        throw Error(kErrBadArgument, "the property " + std::string(p->name) + " cannot be set");
    if (d.state == LibraryDocument::State::Revision)
        throw Error(kErrNotCheckedOut, "the document is not checked out");
    Value stored = value;
    if (p->kind == ValueKind::Number && value.kind == ValueKind::Text) {
        // Text for a number property is read leniently: "12abc" gives 12, and "abc" or an empty
        // text gives 0.
        stored = Value::ofNumber(value.text.empty() ? 0 : std::atof(value.text.c_str()));
    } else if (p->kind == ValueKind::Text && value.kind != ValueKind::Text) {
        // The item's type follows the value's kind, so a number or date given for a text property
        // is turned into text to keep the item a text.
        stored = Value::ofText(valueToText(value));
    }
    setItem(d.doc, p->item, {stored});
}

}  // namespace velcor
