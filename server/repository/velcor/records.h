// server/repository/velcor/records.h — the plain records of the groupware
// store: documents with typed items, views and their entries, and the
// document library's folders, types and revisions.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velcor {

// Failure codes that callers tell apart (the low word of the HRESULT, which
// the dispatch layer also hands back as the exception's code).
enum ErrorCode : std::uint16_t {
    kErrRevisionMissing = 50578,     // no revision of that version and draft
    kErrDocumentMissing = 50581,     // no document of that id (never made, or deleted)
    kErrContainerMissing = 50593,    // no cabinet or binder of that id
    kErrCheckedOutByOther = 50601,   // the document is checked out by another user
    kErrNotCheckedOut = 50602,       // the call needs a working copy
    kErrBadArgument = 50610,         // an argument is missing or malformed
    kErrSelection = 50620,           // a selection or query outside the language
    kErrLogin = 50630,               // a refused session
    kErrLoginsBusy = 50640,          // too many logins checked at once: the login is to try again
    kErrStorage = 50690,             // the database or the file folder failed
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& what) : std::runtime_error(what), code_(code) {}
    ErrorCode code() const noexcept { return code_; }

private:
    ErrorCode code_;
};

enum class ValueKind : int { Text = 0, Number = 1, Date = 2 };

// One value of an item; a date is UTC seconds since 1 January 1970.
struct Value {
    ValueKind kind = ValueKind::Text;
    std::string text;
    double number = 0;

    static Value ofText(std::string t) { return {ValueKind::Text, std::move(t), 0}; }
    static Value ofNumber(double n) { return {ValueKind::Number, {}, n}; }
    static Value ofDate(double seconds) { return {ValueKind::Date, {}, seconds}; }
};

// Item types as the groupware client library numbers them.
enum ItemType : int { kItemRichText = 1, kItemNumbers = 768, kItemDates = 1024, kItemText = 1280 };

struct Attachment {
    std::string source;       // the file name it was embedded under
    std::string file;         // stored name in the content folder; empty while pending
    std::string pendingPath;  // a file to copy in at the next save
    std::int64_t size = 0;
};

struct Item {
    std::string name;
    int type = kItemText;
    bool summary = false;
    std::vector<Value> values;            // rich text: its text pieces
    std::vector<Attachment> attachments;  // rich text only
};

struct DocumentRecord {
    std::int64_t id = 0;   // 0 until first saved
    std::int64_t databaseId = 0;
    std::optional<std::int64_t> parentId;   // a response's main document
    std::string unid;
    double created = 0;
    double modified = 0;
    std::vector<Item> items;

    Item* find(const std::string& name);
    const Item* find(const std::string& name) const;
};

struct DatabaseRecord {
    std::int64_t id = 0;
    std::string path;
    std::string replicaId;
    std::string title;
    bool addressBook = false;
    bool ftIndexed = false;
};

enum class SortOrder : int { None = 0, Ascending = 1, Descending = 2 };

struct ViewColumnRecord {
    std::string title;
    std::string itemName;
    SortOrder sort = SortOrder::None;
    bool categorized = false;   // one entry per value of a multi-value item
    bool hidden = false;
    bool icon = false;
};

// A view: its selection (in the selection language), the columns, and
// whether responses show below their main documents.
struct ViewRecord {
    std::int64_t id = 0;
    std::int64_t databaseId = 0;
    std::string name;
    std::string selection;
    std::vector<ViewColumnRecord> columns;
};

inline constexpr std::size_t kViewKeyColumns = 3;   // sorted columns kept as lookup keys

struct ViewEntryRecord {
    std::int64_t id = 0;
    std::int64_t documentId = 0;
    std::optional<std::int64_t> parentDocumentId;
    std::vector<std::vector<Value>> cells;   // per column, its values
};

struct RoomRecord {
    std::int64_t id = 0;
    std::string title;
};

struct CabinetRecord {
    std::string id;   // 32 characters
    std::int64_t roomId = 0;
    std::string title;
    std::int64_t binderDatabaseId = 0;
};

struct BinderRecord {
    std::string id;   // 32 characters
    std::string cabinetId;
    std::string title;
    std::int64_t databaseId = 0;
};

struct FieldRecord {
    std::string name;
    std::string defaultValue;
    bool required = false;
    bool isDate = false;
    bool isNumber = false;
};

struct ProfileRecord {
    std::int64_t id = 0;
    std::string cabinetId;
    std::string name;
    std::vector<FieldRecord> fields;
};

// A document of the document library: its latest revision is a groupware
// document of the binder's database; the revisions are listed apart.
struct LibraryDocumentRecord {
    std::string key;   // 32 characters, the second half of the 64-character id
    std::string cabinetId;
    std::string binderId;
    std::string checkedOutUser;
    std::string checkedOutServer;
    double checkedOutAt = 0;
    std::int64_t workingDocumentId = 0;   // the working copy's groupware document
};

struct RevisionRecord {
    std::string key;
    std::int64_t version = 0;
    std::int64_t draft = 0;
    std::int64_t documentId = 0;
    std::string comment;
    double created = 0;
};

}  // namespace velcor
