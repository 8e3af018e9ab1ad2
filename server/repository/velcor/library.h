// server/repository/velcor/library.h — the document library on a groupware
// server: rooms, cabinets, binders, document types with their fields, and
// documents with revisions, check-out to a working copy and check-in.
//
// A document's id has 64 characters: the cabinet id, then the document key.
// Each revision is a groupware document of its binder's document database
// whose items hold the properties (item names in libraryProperties()); the
// working copy of a checked-out document is one more document there, marked
// as such until its check-in makes it the newest revision.
#pragma once

#include "server/repository/velcor/server.h"

#include <optional>
#include <string>
#include <vector>

namespace velcor {

// A property of every library document and the item that holds it.
struct LibraryProperty {
    const char* name;
    const char* item;
    ValueKind kind;
    bool writable;
};
const std::vector<LibraryProperty>& libraryProperties();
const LibraryProperty* findLibraryProperty(const std::string& name);

inline constexpr const char* kContentItem = "$FILE";
inline constexpr const char* kNoType = "-No Type-";

struct LibraryDocument {
    enum class State { New, Revision, Working };
    State state = State::New;
    std::string cabinetId;
    std::string binderId;
    std::string key;
    std::int64_t version = 0;
    std::int64_t draft = 0;
    DocumentRecord doc;   // the revision, the working copy, or the new document
    std::string pendingContent;

    std::string id() const { return cabinetId + key; }
};

class Library {
public:
    Library(Server& server, std::string user) : server_(server), user_(std::move(user)) {}
    Server& server() { return server_; }
    const std::string& user() const { return user_; }

    // Folders and types
    RoomRecord createRoom(const std::string& title);
    // A cabinet with its binder database and one document database.
    CabinetRecord createCabinet(std::int64_t roomId, const std::string& title);
    BinderRecord createBinder(const std::string& cabinetId, const std::string& title);
    void createProfile(const std::string& cabinetId, const std::string& name, const std::vector<FieldRecord>& fields);
    std::vector<RoomRecord> rooms();
    std::vector<CabinetRecord> cabinets(std::optional<std::int64_t> roomId);
    std::optional<CabinetRecord> cabinet(const std::string& id);
    std::vector<BinderRecord> binders(const std::string& cabinetId);
    std::optional<BinderRecord> binder(const std::string& id);
    std::vector<ProfileRecord> profiles(const std::string& cabinetId);

    // Documents
    LibraryDocument open(const std::string& id, std::optional<std::pair<std::int64_t, std::int64_t>> revision);
    LibraryDocument create(const std::string& binderId);
    LibraryDocumentRecord record(const std::string& key);
    void setToWorkingCopy(LibraryDocument& d);
    void setContents(LibraryDocument& d, const std::string& path);
    void getContents(const LibraryDocument& d, const std::string& target);
    void save(LibraryDocument& d);
    void checkIn(LibraryDocument& d, int kind, int increment, bool keepCheckedOut, const std::string& comment);
    void saveAndCheckInNew(LibraryDocument& d, int kind, const std::string& comment);
    void deleteAllRevisions(const LibraryDocument& d);
    std::vector<LibraryDocument> binderDocuments(const std::string& binderId);
    std::vector<LibraryDocument> checkedOutDocuments();
    // The latest revisions that the query takes, in one cabinet or all.
    std::vector<LibraryDocument> search(const std::string& query, std::size_t limit,
                                        const std::optional<std::string>& cabinetId);

    // Property values as texts and values of the document's items.
    std::vector<Value> property(const LibraryDocument& d, const std::string& name);
    void setProperty(LibraryDocument& d, const std::string& name, const Value& value);

private:
    LibraryDocument fromRevision(const LibraryDocumentRecord& rec, const RevisionRecord& rev);
    Server& server_;
    std::string user_;
};

// Sets an item of a document to values (replacing it), with the item type
// that the first value asks for.
void setItem(DocumentRecord& doc, const std::string& name, std::vector<Value> values, bool summary = true);
std::string itemText(const DocumentRecord& doc, const std::string& name);

}  // namespace velcor
