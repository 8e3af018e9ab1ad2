// server/repository/velcor/libobjects.cpp — the document library's objects:
// the interface object, the library, rooms, cabinets, binders, document
// types, fields, documents and their collections.

#include "server/repository/velcor/objects.h"

#include <cctype>
#include <cmath>

namespace velcor::com {
namespace {

using M = MemberKind;

// Automation dates count days from 30 December 1899.
constexpr double kLibOleDateOf1970 = 25569;
// Automation dates are days and this library's dates are seconds from 1 January 1970, so both
// constants work together: the date 25569.5 is (25569.5 - 25569) * 86400 = 43200 seconds, noon on
// that first day. libGiveValue and libraryValue must stay exact inverses of each other.
constexpr double kLibSecondsPerDay = 86400;

// Compares byte by byte without regard to case, so "Invoice" equals "INVOICE". The cast to
// unsigned char is needed because std::tolower is undefined for negative values, which a plain
// char above 127 can be.
bool libSameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The noreturn mark lets handlers that must return an HRESULT end in this call without a return
// statement behind it.
[[noreturn]] void libReject(ErrorCode code, const std::string& what) { throw Error(code, what); }

// Turns a stored item into one automation value. Where an item holds several values only the first
// is given, and a number is rounded to a whole one with halves going away from zero, so 2.5 comes
// out as 3.
HRESULT libGiveValue(Variant& out, const std::vector<Value>& values)
{
    out.clear();
    if (values.empty())
        return S_OK;   // an unset value is empty
    const Value& v = values.front();
    switch (v.kind) {
    case ValueKind::Text: return giveText(out, v.text);
    case ValueKind::Number: return giveLong(out, static_cast<long long>(std::llround(v.number)));
    case ValueKind::Date:
        out.vt = VT_DATE;
        // The inverse of libraryValue: 43200 seconds become 0.5 + 25569 = 25569.5 days.
        out.date = v.number / kLibSecondsPerDay + kLibOleDateOf1970;
        return S_OK;
    }
    return S_OK;
}

// An argument of this interface: automation dates become seconds.
Value libraryValue(const Args& a, std::size_t i)
{
    // Dates are turned into seconds here, before argValue sees them. Rounding removes the fraction
    // left by day arithmetic in floating point, so a time set through the interface is kept as a
    // whole second.
    if (i < a.size() && a[i] && a[i]->vt == VT_DATE)
        return Value::ofDate(std::round((a[i]->date - kLibOleDateOf1970) * kLibSecondsPerDay));
    return argValue(a, i);
}

using LibDocumentPtr = std::shared_ptr<LibraryDocument>;

// These names come first because the handlers refer to each other in a circle: a binder gives its
// cabinet, a cabinet its binders, and a collection can make documents.
class LibCollection;
class LibCabinet;
class LibBinder;
class LibDocument;

// ---- Collections -------------------------------------------------------------------

class LibCollection : public Object<LibCollection> {
public:
    // The collection holds one reference on each item, taken over in add, and gives it back here.
    // Objects a caller got through give live on by their own reference.
    ~LibCollection() override
    {
        for (ObjectBase* o : items)
            o->Release();
    }
    static const std::vector<Member<LibCollection>>& members();
    // Takes over the caller's reference to the object without adding one, so a freshly made object
    // is passed in directly and must not be released afterwards. The three vectors grow together,
    // because one index is used for all of them.
    void add(ObjectBase* o, std::string name, std::string title)
    {
        items.push_back(o);
        names.push_back(std::move(name));
        titles.push_back(std::move(title));
    }
    // The index must be in range already; the handlers that call this check it or take it from
    // their own loop. The added reference belongs to the receiver, so the one held by the
    // collection stays untouched.
    HRESULT give(std::size_t i, Variant& out)
    {
        items[i]->AddRef();
        return giveObject(out, items[i]);
    }
    // Items, names and titles are parallel: position i in each describes the same object. The
    // order is the one in which add was called, and ItemByIndex counts in it from zero.
    std::vector<ObjectBase*> items;
    std::vector<std::string> names, titles;
    // Set together with binderId by the Documents member of a binder. Other collections leave both
    // unset, and Add refuses on them.
    ConnectionPtr connection;
    std::string binderId;   // set for a binder's documents: Add makes a new one
};

// Declared ahead because Add and the search need to make documents before LibDocument is defined.
ObjectBase* makeLibraryDocument(const ConnectionPtr& c, LibraryDocument d);

// The table is built once, on the first call, and shared by all collections. The handlers capture
// nothing and reach their object through the first parameter, so the table can outlive each object
// it serves.
const std::vector<Member<LibCollection>>& LibCollection::members()
{
    using C = LibCollection;
    static const std::vector<Member<C>> m = {
        {"Count", M::Get, 0, 0, [](C& s, const Args&, Variant& out) { return giveLong(out, static_cast<long long>(s.items.size())); }},
        {"ItemByIndex", M::Method, 1, 1,
         [](C& s, const Args& a, Variant& out) {
             const double i = argNumber(a, 0);
             // The bounds are compared as doubles, before the conversion, since converting a
             // negative or too large double to an unsigned index is undefined. A fraction is cut
             // off afterwards: with three items, 2.9 gives the item at index 2, while 3 is
             // refused.
             if (i < 0 || i >= static_cast<double>(s.items.size()))
                 libReject(kErrBadArgument, "no item at that index");
             return s.give(static_cast<std::size_t>(i), out);
         }},
        {"ItemByName", M::Method, 1, 1,
         [](C& s, const Args& a, Variant& out) {
             const std::string name = argText(a, 0);
             // The first match wins. Names may repeat, as rooms, cabinets and binders use their
             // title as the name, so a later item with an equal title can be reached only by its
             // index.
             for (std::size_t i = 0; i < s.items.size(); ++i)
                 if (libSameName(s.names[i], name))
                     return s.give(i, out);
             libReject(kErrBadArgument, "no item named " + name);
         }},
        {"ItemByTitle", M::Method, 1, 1,
         [](C& s, const Args& a, Variant& out) {
             const std::string title = argText(a, 0);
             for (std::size_t i = 0; i < s.items.size(); ++i)
                 if (libSameName(s.titles[i], title))
                     return s.give(i, out);
             libReject(kErrBadArgument, "no item titled " + title);
         }},
        {"Add", M::Method, 0, 1,
         [](C& s, const Args&, Variant& out) {
             // Passes only for a binder's documents. The optional argument is not read, and the
             // new document is not put in this collection: Count stays the same, and the document
             // enters the library only once SaveAndCheckInNew is called on it.
             if (s.binderId.empty() || !s.connection)
                 libReject(kErrBadArgument, "nothing is added to this collection");
             return giveObject(out, makeLibraryDocument(s.connection, s.connection->library->create(s.binderId)));
         }},
        {"CacheRoomsAndCabinets", M::Method, 0, 0, [](C&, const Args&, Variant&) { return S_OK; }},
        {"UncacheRoomsAndCabinets", M::Method, 0, 0, [](C&, const Args&, Variant&) { return S_OK; }},
    };
    return m;
}

// ---- Fields and document types -------------------------------------------------------

class LibField : public Object<LibField> {
public:
    // The field shares the document with the LibDocument it came from rather than copying it. A
    // value put here is therefore what a later Save or CheckIn on that document stores.
    LibField(ConnectionPtr c, FieldRecord f, LibDocumentPtr d)
        : connection(std::move(c)), field(std::move(f)), doc(std::move(d)) {}
    static const std::vector<Member<LibField>>& members();
    ConnectionPtr connection;
    FieldRecord field;
    LibDocumentPtr doc;   // null for a type's field outside a document
};

const std::vector<Member<LibField>>& LibField::members()
{
    using F = LibField;
    static const std::vector<Member<F>> m = {
        {"Name", M::Get, 0, 0, [](F& s, const Args&, Variant& out) { return giveText(out, s.field.name); }},
        {"DefaultValue", M::Get, 0, 0, [](F& s, const Args&, Variant& out) { return giveText(out, s.field.defaultValue); }},
        {"IsRequiredField", M::Get, 0, 0, [](F& s, const Args&, Variant& out) { return giveBool(out, s.field.required); }},
        {"IsDateTime", M::Get, 0, 0, [](F& s, const Args&, Variant& out) { return giveBool(out, s.field.isDate); }},
        {"IsNumber", M::Get, 0, 0, [](F& s, const Args&, Variant& out) { return giveBool(out, s.field.isNumber); }},
        {"Value", M::Get, 0, 0,
         [](F& s, const Args&, Variant& out) {
             // Without a document there is no item to read, so a field reached through a cabinet's
             // types answers with its default. In a document an item that is missing or has no
             // values gives an empty result, not the default.
             if (!s.doc)
                 return giveText(out, s.field.defaultValue);
             const Item* item = s.doc->doc.find(s.field.name);
             return libGiveValue(out, item ? item->values : std::vector<Value>{});
         }},
        {"Value", M::Put, 1, 1,
         [](F& s, const Args& a, Variant&) {
             if (!s.doc)
                 libReject(kErrBadArgument, "a field gets a value only in a document");
             // A stored revision is fixed. Only a new document or a working copy takes values,
             // which is the same rule Library::setProperty applies to properties.
             if (s.doc->state == LibraryDocument::State::Revision)
                 libReject(kErrNotCheckedOut, "the document is not checked out");
             Value v = libraryValue(a, 0);
             // The value is brought to the field's kind before it is stored, because setItem
             // derives the item's type from the value. The number test comes first, so a field
             // marked both number and date is treated as a number.
             if (s.field.isNumber && v.kind == ValueKind::Text) {
                 // Empty text clears a number field: the item stays but holds no values, and
                 // reading it then gives an empty result instead of 0.
                 if (v.text.empty())
                     return setItem(s.doc->doc, s.field.name, {}), S_OK;
                 char* end = nullptr;
                 const double n = std::strtod(v.text.c_str(), &end);
                 // The whole text has to be a number. "3.5" passes, while "12abc" stops at the "a"
                 // and is refused, as is text where strtod consumes nothing.
                 if (end == v.text.c_str() || *end != '\0')
                     libReject(kErrBadArgument, "the field " + s.field.name + " takes a number");
                 v = Value::ofNumber(n);
             } else if (s.field.isDate && v.kind == ValueKind::Text && !v.text.empty()) {
                 double seconds = 0;
                 // Only the part before the first space is parsed, so a time written behind the
                 // date is dropped. Where there is no space, find returns npos and substr keeps
                 // the whole text.
                 if (!parseCalendarDate(v.text.substr(0, v.text.find(' ')), seconds))
                     libReject(kErrBadArgument, "the field " + s.field.name + " takes a date");
                 v = Value::ofDate(seconds);
             } else if (!s.field.isNumber && !s.field.isDate && v.kind != ValueKind::Text) {
                 // A field that is neither number nor date holds text, so a number or date given
                 // by the caller is written out as text first.
                 v = Value::ofText(valueToText(v));
             }
             // Replaces all earlier values of the item, in memory only. The store sees the change
             // when the document is saved or checked in.
             setItem(s.doc->doc, s.field.name, {v});
             return S_OK;
         }},
    };
    return m;
}

// A document type, optionally tied to a document. The document pointer is handed on to each field:
// it is null when the type comes from a cabinet's list, and then its fields show defaults and
// refuse values.
class LibProfile : public Object<LibProfile> {
public:
    LibProfile(ConnectionPtr c, ProfileRecord p, LibDocumentPtr d)
        : connection(std::move(c)), profile(std::move(p)), doc(std::move(d)) {}
    static const std::vector<Member<LibProfile>>& members();
    ConnectionPtr connection;
    ProfileRecord profile;
    LibDocumentPtr doc;
};

const std::vector<Member<LibProfile>>& LibProfile::members()
{
    using P = LibProfile;
    static const std::vector<Member<P>> m = {
        {"Name", M::Get, 0, 0, [](P& s, const Args&, Variant& out) { return giveText(out, s.profile.name); }},
        {"Fields", M::Get, 0, 0,
         [](P& s, const Args&, Variant& out) {
             // Owned keeps the half-filled collection from leaking if making a field throws;
             // release then passes the one reference on to the caller.
             Owned<LibCollection> c(LibCollection::make());
             for (const FieldRecord& f : s.profile.fields)
                 c->add(LibField::make(s.connection, f, s.doc), f.name, f.name);
             return giveObject(out, c.release());
         }},
    };
    return m;
}

LibCollection* libProfilesOf(const ConnectionPtr& c, const std::string& cabinetId, const LibDocumentPtr& doc)
{
    Owned<LibCollection> list(LibCollection::make());
    for (ProfileRecord& p : c->library->profiles(cabinetId)) {
        // The name is copied out first because the record is moved in the same call that needs it,
        // and the order in which arguments are evaluated is not fixed. The loops over binders,
        // cabinets, rooms and documents do this for the same reason.
        const std::string name = p.name;
        list->add(LibProfile::make(c, std::move(p), doc), name, name);
    }
    return list.release();
}

// ---- Rooms, cabinets, binders ------------------------------------------------------

std::string libReplicaOf(Connection& c, std::int64_t databaseId)
{
    // Looked up at each request, as records hold only the database's number. A folder pointing to
    // a database that cannot be found counts as damaged storage, not as a bad argument.
    auto db = c.server->databaseById(databaseId);
    if (!db)
        libReject(kErrStorage, "a folder without its database");
    return db->replicaId;
}

// Serves both the search of one cabinet and that of the whole library, told apart by cabinetId.
// Only the query and the limit are read from the arguments. The document id serves as name and
// title, and one id can occur more than once since several revisions may match.
LibCollection* libSearchResults(const ConnectionPtr& c, const Args& a, const std::optional<std::string>& cabinetId)
{
    const double limit = argNumber(a, 1);
    Owned<LibCollection> list(LibCollection::make());
    // A limit of zero or less is passed on as 0, which also avoids converting a negative double to
    // an unsigned type. Fractions are cut off: 2.7 becomes 2.
    for (LibraryDocument& d : c->library->search(argText(a, 0), limit > 0 ? static_cast<std::size_t>(limit) : 0, cabinetId)) {
        const std::string id = d.id();
        list->add(makeLibraryDocument(c, std::move(d)), id, id);
    }
    return list.release();
}

// Holds the binder's record as it was when the object was made. Id and Title answer from that
// copy, while Cabinet and Documents ask the library anew at each call.
class LibBinder : public Object<LibBinder> {
public:
    LibBinder(ConnectionPtr c, BinderRecord b) : connection(std::move(c)), binder(std::move(b)) {}
    static const std::vector<Member<LibBinder>>& members();
    ConnectionPtr connection;
    BinderRecord binder;
};

// Stands between the binder and the cabinet class: LibBinder's handlers come before LibCabinet is
// complete, so they can make a cabinet only through this function.
ObjectBase* libMakeCabinet(const ConnectionPtr& c, CabinetRecord cabinet);

const std::vector<Member<LibBinder>>& LibBinder::members()
{
    using B = LibBinder;
    static const std::vector<Member<B>> m = {
        {"Id", M::Get, 0, 0, [](B& s, const Args&, Variant& out) { return giveText(out, s.binder.id); }},
        {"Title", M::Get, 0, 0, [](B& s, const Args&, Variant& out) { return giveText(out, s.binder.title); }},
        {"Cabinet", M::Get, 0, 0,
         [](B& s, const Args&, Variant& out) {
             auto cabinet = s.connection->library->cabinet(s.binder.cabinetId);
             if (!cabinet)
                 libReject(kErrContainerMissing, "the binder's cabinet is gone");
             return giveObject(out, libMakeCabinet(s.connection, *cabinet));
         }},
        {"DocumentDatabase", M::Get, 0, 0,
         [](B& s, const Args&, Variant& out) { return giveText(out, libReplicaOf(*s.connection, s.binder.databaseId)); }},
        {"Documents", M::Get, 0, 0,
         [](B& s, const Args&, Variant& out) {
             Owned<LibCollection> list(LibCollection::make());
             // These two assignments are what allows Add on this collection, and Add creates its
             // document in this binder.
             list->connection = s.connection;
             list->binderId = s.binder.id;
             for (LibraryDocument& d : s.connection->library->binderDocuments(s.binder.id)) {
                 const std::string id = d.id();
                 list->add(makeLibraryDocument(s.connection, std::move(d)), id, id);
             }
             return giveObject(out, list.release());
         }},
    };
    return m;
}

class LibCabinet : public Object<LibCabinet> {
public:
    LibCabinet(ConnectionPtr c, CabinetRecord r) : connection(std::move(c)), cabinet(std::move(r)) {}
    static const std::vector<Member<LibCabinet>>& members();
    ConnectionPtr connection;
    CabinetRecord cabinet;
};

const std::vector<Member<LibCabinet>>& LibCabinet::members()
{
    using C = LibCabinet;
    static const std::vector<Member<C>> m = {
        {"Id", M::Get, 0, 0, [](C& s, const Args&, Variant& out) { return giveText(out, s.cabinet.id); }},
        {"Title", M::Get, 0, 0, [](C& s, const Args&, Variant& out) { return giveText(out, s.cabinet.title); }},
        {"BinderDatabase", M::Get, 0, 0,
         [](C& s, const Args&, Variant& out) { return giveText(out, libReplicaOf(*s.connection, s.cabinet.binderDatabaseId)); }},
        {"Binders", M::Get, 0, 0,
         [](C& s, const Args&, Variant& out) {
             Owned<LibCollection> list(LibCollection::make());
             for (BinderRecord& b : s.connection->library->binders(s.cabinet.id)) {
                 // The title serves as both name and title, so ItemByName and ItemByTitle find the
                 // same binder.
                 const std::string title = b.title;
                 list->add(LibBinder::make(s.connection, std::move(b)), title, title);
             }
             return giveObject(out, list.release());
         }},
        {"DocumentProfiles", M::Get, 0, 0,
         [](C& s, const Args&, Variant& out) { return giveObject(out, libProfilesOf(s.connection, s.cabinet.id, nullptr)); }},
        {"SearchDocuments", M::Method, 1, 4,
         [](C& s, const Args& a, Variant& out) { return giveObject(out, libSearchResults(s.connection, a, s.cabinet.id)); }},
    };
    return m;
}

ObjectBase* libMakeCabinet(const ConnectionPtr& c, CabinetRecord cabinet) { return LibCabinet::make(c, std::move(cabinet)); }

// With a room the store is asked for that room's cabinets; the library object passes no room for
// its own list.
LibCollection* libCabinetsOf(const ConnectionPtr& c, std::optional<std::int64_t> roomId)
{
    Owned<LibCollection> list(LibCollection::make());
    for (CabinetRecord& r : c->library->cabinets(roomId)) {
        const std::string title = r.title;
        list->add(LibCabinet::make(c, std::move(r)), title, title);
    }
    return list.release();
}

class LibRoom : public Object<LibRoom> {
public:
    // A room has no replica or database of its own here; it only leads on to its cabinets through
    // the room's number, which Id gives as text.
    LibRoom(ConnectionPtr c, RoomRecord r) : connection(std::move(c)), room(std::move(r)) {}
    static const std::vector<Member<LibRoom>>& members();
    ConnectionPtr connection;
    RoomRecord room;
};

const std::vector<Member<LibRoom>>& LibRoom::members()
{
    using R = LibRoom;
    static const std::vector<Member<R>> m = {
        {"Id", M::Get, 0, 0, [](R& s, const Args&, Variant& out) { return giveText(out, std::to_string(s.room.id)); }},
        {"Title", M::Get, 0, 0, [](R& s, const Args&, Variant& out) { return giveText(out, s.room.title); }},
        {"Cabinets", M::Get, 0, 0, [](R& s, const Args&, Variant& out) { return giveObject(out, libCabinetsOf(s.connection, s.room.id)); }},
    };
    return m;
}

// ---- Documents ---------------------------------------------------------------------

class LibDocument : public Object<LibDocument> {
public:
    // The document state is shared by pointer with the LibProfile and LibField objects made from
    // it, so they stay usable after this object is released, and a check-in through this object is
    // seen by them at once.
    LibDocument(ConnectionPtr c, LibDocumentPtr d) : connection(std::move(c)), doc(std::move(d)) {}
    static const std::vector<Member<LibDocument>>& members();
    // Names are resolved by the library on each call, so a property missing from libraryProperties
    // throws here even if the member table lists it.
    HRESULT get(const char* name, Variant& out) { return libGiveValue(out, connection->library->property(*doc, name)); }
    HRESULT put(const char* name, const Args& a)
    {
        connection->library->setProperty(*doc, name, libraryValue(a, 0));
        return S_OK;
    }
    ConnectionPtr connection;
    LibDocumentPtr doc;
};

// The name is turned into a string twice, once as the member's name and once for the library's
// lookup, so the two cannot drift apart. A new property needs a row in libraryProperties as well
// as a line in the table below.
#define VELCOR_PROPERTY_GET(name) \
    {#name, M::Get, 0, 0, [](LibDocument& s, const Args&, Variant& out) { return s.get(#name, out); }}
#define VELCOR_PROPERTY_PUT(name) \
    {#name, M::Put, 1, 1, [](LibDocument& s, const Args& a, Variant&) { return s.put(#name, a); }}

// Finds the type whose name the document carries. A document keeps only the name, so the type's
// fields are read from the cabinet each time and follow later changes there.
ProfileRecord libProfileOfDocument(LibDocument& s)
{
    const std::string type = itemText(s.doc->doc, "DocType");
    for (ProfileRecord& p : s.connection->library->profiles(s.doc->cabinetId))
        if (libSameName(p.name, type))
            return std::move(p);
    // A document may name a type its cabinet does not have. It still gets a profile, with that
    // name or the no-type name where none is set, but without fields, so callers need not handle a
    // missing profile.
    return {0, s.doc->cabinetId, type.empty() ? std::string(kNoType) : type, {}};
}

// Accepts either a profile object or a plain name. From an object only the name is used, so a
// profile of another cabinet works if this cabinet has a type of the same name.
HRESULT libPutProfile(LibDocument& s, const Args& a)
{
    std::string name;
    if (auto* profile = argObjectOf<LibProfile>(a, 0))
        name = profile->profile.name;
    else
        name = argText(a, 0);
    // The type must exist in the document's own cabinet. This runs before setProperty, so an
    // unknown type is reported even where the document is not checked out. Case is ignored in the
    // test, but the name is stored as the caller wrote it.
    bool known = false;
    for (const ProfileRecord& p : s.connection->library->profiles(s.doc->cabinetId))
        known = known || libSameName(p.name, name);
    if (!known)
        libReject(kErrBadArgument, "the cabinet has no document type " + name);
    s.connection->library->setProperty(*s.doc, "DocumentType", Value::ofText(name));
    return S_OK;
}

const std::vector<Member<LibDocument>>& LibDocument::members()
{
    using D = LibDocument;
    static const std::vector<Member<D>> m = {
        VELCOR_PROPERTY_GET(Author), VELCOR_PROPERTY_PUT(Author), VELCOR_PROPERTY_GET(BinderId),
        VELCOR_PROPERTY_GET(CheckedOutDate2), VELCOR_PROPERTY_GET(CheckedOutServer),
        VELCOR_PROPERTY_GET(CheckedOutUserName), VELCOR_PROPERTY_GET(CreationDate2), VELCOR_PROPERTY_GET(Description),
        VELCOR_PROPERTY_PUT(Description), VELCOR_PROPERTY_GET(DraftNumber), VELCOR_PROPERTY_GET(DraftOption),
        VELCOR_PROPERTY_PUT(DraftOption), VELCOR_PROPERTY_GET(VersionOption), VELCOR_PROPERTY_PUT(VersionOption),
        VELCOR_PROPERTY_GET(FileName), VELCOR_PROPERTY_GET(Id), VELCOR_PROPERTY_GET(IsLocked),
        VELCOR_PROPERTY_PUT(IsLocked), VELCOR_PROPERTY_GET(IsArchived), VELCOR_PROPERTY_GET(LastModifiedDate),
        VELCOR_PROPERTY_GET(LifeCycleState), VELCOR_PROPERTY_PUT(LifeCycleState), VELCOR_PROPERTY_GET(LockState),
        VELCOR_PROPERTY_PUT(LockState), VELCOR_PROPERTY_GET(Number), VELCOR_PROPERTY_PUT(Number),
        VELCOR_PROPERTY_GET(Title), VELCOR_PROPERTY_PUT(Title), VELCOR_PROPERTY_GET(VersionNumber),
        VELCOR_PROPERTY_GET(DocumentType), VELCOR_PROPERTY_PUT(DocumentType), VELCOR_PROPERTY_GET(Comment),
        // Read-only properties refuse a value with the store's error.
        VELCOR_PROPERTY_PUT(BinderId), VELCOR_PROPERTY_PUT(CheckedOutDate2), VELCOR_PROPERTY_PUT(CheckedOutServer),
        VELCOR_PROPERTY_PUT(CheckedOutUserName), VELCOR_PROPERTY_PUT(CreationDate2), VELCOR_PROPERTY_PUT(DraftNumber),
        VELCOR_PROPERTY_PUT(FileName), VELCOR_PROPERTY_PUT(Id), VELCOR_PROPERTY_PUT(IsArchived),
        VELCOR_PROPERTY_PUT(LastModifiedDate), VELCOR_PROPERTY_PUT(VersionNumber), VELCOR_PROPERTY_PUT(Comment),
        {"Binder", M::Get, 0, 0,
         [](D& s, const Args&, Variant& out) {
             auto b = s.connection->library->binder(s.doc->binderId);
             if (!b)
                 libReject(kErrContainerMissing, "the document's binder is gone");
             return giveObject(out, LibBinder::make(s.connection, std::move(*b)));
         }},
        {"Profile", M::Get, 0, 0,
         [](D& s, const Args&, Variant& out) { return giveObject(out, LibProfile::make(s.connection, libProfileOfDocument(s), s.doc)); }},
        {"Profile", M::Put, 1, 1, [](D& s, const Args& a, Variant&) { return libPutProfile(s, a); }},
        {"SetToWorkingCopy", M::Method, 0, 0, [](D& s, const Args&, Variant&) { s.connection->library->setToWorkingCopy(*s.doc); return S_OK; }},
        {"GetContents", M::Method, 1, 1, [](D& s, const Args& a, Variant&) { s.connection->library->getContents(*s.doc, argText(a, 0)); return S_OK; }},
        {"SetContents", M::Method, 1, 1, [](D& s, const Args& a, Variant&) { s.connection->library->setContents(*s.doc, argText(a, 0)); return S_OK; }},
        {"Save", M::Method, 0, 0, [](D& s, const Args&, Variant&) { s.connection->library->save(*s.doc); return S_OK; }},
        {"CheckIn", M::Method, 4, 4,
         [](D& s, const Args& a, Variant&) {
             // The arguments are the kind, the increment, whether to keep the document checked
             // out, and the comment. Kind 0 cancels, 1 makes a new version and other values a new
             // draft; fractions are cut off.
             s.connection->library->checkIn(*s.doc, static_cast<int>(argNumber(a, 0)), static_cast<int>(argNumber(a, 1)),
                                            argBool(a, 2), argText(a, 3));
             return S_OK;
         }},
        {"SaveAndCheckInNew", M::Method, 1, 2,
         [](D& s, const Args& a, Variant&) {
             s.connection->library->saveAndCheckInNew(*s.doc, static_cast<int>(argNumber(a, 0)), argText(a, 1));
             return S_OK;
         }},
        {"DeleteAllRevisions", M::Method, 0, 0, [](D& s, const Args&, Variant&) { s.connection->library->deleteAllRevisions(*s.doc); return S_OK; }},
    };
    return m;
}

#undef VELCOR_PROPERTY_GET
#undef VELCOR_PROPERTY_PUT

// Each call makes a separate state. Two objects opened for the same document do not see each
// other's unsaved changes; only the objects derived from one LibDocument share them.
ObjectBase* makeLibraryDocument(const ConnectionPtr& c, LibraryDocument d)
{
    return LibDocument::make(c, std::make_shared<LibraryDocument>(std::move(d)));
}

// ---- The library ---------------------------------------------------------------------

class LibLibrary : public Object<LibLibrary> {
public:
    explicit LibLibrary(ConnectionPtr c) : connection(std::move(c)) {}
    static const std::vector<Member<LibLibrary>>& members();
    ConnectionPtr connection;
};

const std::vector<Member<LibLibrary>>& LibLibrary::members()
{
    using L = LibLibrary;
    static const std::vector<Member<L>> m = {
        {"CurrentUserName", M::Get, 0, 0, [](L& s, const Args&, Variant& out) { return giveText(out, s.connection->user); }},
        {"Cabinets", M::Get, 0, 0, [](L& s, const Args&, Variant& out) { return giveObject(out, libCabinetsOf(s.connection, std::nullopt)); }},
        {"Rooms", M::Get, 0, 0,
         [](L& s, const Args&, Variant& out) {
             Owned<LibCollection> list(LibCollection::make());
             for (RoomRecord& r : s.connection->library->rooms()) {
                 const std::string title = r.title;
                 list->add(LibRoom::make(s.connection, std::move(r)), title, title);
             }
             return giveObject(out, list.release());
         }},
        {"GetCabinetById", M::Method, 1, 1,
         [](L& s, const Args& a, Variant& out) {
             // The library answers an unknown id with an empty optional, which becomes an error
             // here; a caller gets either an object or an error.
             auto c = s.connection->library->cabinet(argText(a, 0));
             if (!c)
                 libReject(kErrContainerMissing, "no cabinet " + argText(a, 0));
             return giveObject(out, LibCabinet::make(s.connection, std::move(*c)));
         }},
        {"GetBinderById", M::Method, 1, 1,
         [](L& s, const Args& a, Variant& out) {
             auto b = s.connection->library->binder(argText(a, 0));
             if (!b)
                 libReject(kErrContainerMissing, "no binder " + argText(a, 0));
             return giveObject(out, LibBinder::make(s.connection, std::move(*b)));
         }},
        {"GetDocumentById", M::Method, 1, 1,
         [](L& s, const Args& a, Variant& out) {
             // No revision is named, so the latest one is opened. The result is a stored revision
             // even when the caller has a working copy; SetToWorkingCopy switches to that.
             return giveObject(out, makeLibraryDocument(s.connection, s.connection->library->open(argText(a, 0), std::nullopt)));
         }},
        {"GetDocumentByIdAndRevision", M::Method, 3, 3,
         [](L& s, const Args& a, Variant& out) {
             const auto version = static_cast<std::int64_t>(argNumber(a, 1));
             const auto draft = static_cast<std::int64_t>(argNumber(a, 2));
             return giveObject(out, makeLibraryDocument(s.connection, s.connection->library->open(argText(a, 0), std::pair(version, draft))));
         }},
        {"SearchDocuments", M::Method, 1, 4,
         [](L& s, const Args& a, Variant& out) { return giveObject(out, libSearchResults(s.connection, a, std::nullopt)); }},
        {"CheckedOutDocuments", M::Get, 0, 0,
         [](L& s, const Args&, Variant& out) {
             Owned<LibCollection> list(LibCollection::make());
             // Lists the latest stored revision of each document, not its working copy, and passes
             // no user, so the list is not narrowed to the caller's own here.
             for (LibraryDocument& d : s.connection->library->checkedOutDocuments()) {
                 const std::string id = d.id();
                 list->add(makeLibraryDocument(s.connection, std::move(d)), id, id);
             }
             return giveObject(out, list.release());
         }},
    };
    return m;
}

// ---- The interface object ---------------------------------------------------------

class LibApi : public Object<LibApi> {
public:
    static const std::vector<Member<LibApi>>& members();
    // Filled by SetHttpLogin and read when GetLibrary connects, so the login has to be set first;
    // without it the connection is tried with an empty name and password.
    std::string user;
    std::string password;
    ~LibApi() override { std::fill(password.begin(), password.end(), '\0'); }
};

// "http://<server>/veldoc/<system>Lib.znq": the server part names the folder.
std::string libServerOfUrl(const std::string& url)
{
    static const std::string kScheme = "http://";
    if (url.compare(0, kScheme.size(), kScheme) != 0)
        libReject(kErrBadArgument, "no library address: " + url);
    const std::size_t slash = url.find('/', kScheme.size());
    // Eight is the length of "/veldoc/". An address that ends early compares unequal and is
    // refused too. What follows this part is not examined, and the comparison is case-sensitive.
    if (slash == std::string::npos || url.compare(slash, 8, "/veldoc/") != 0)
        libReject(kErrBadArgument, "no library address: " + url);
    return url.substr(kScheme.size(), slash - kScheme.size());
}

const std::vector<Member<LibApi>>& LibApi::members()
{
    using A = LibApi;
    static const std::vector<Member<A>> m = {
        {"SetHttpLogin", M::Method, 2, 2,
         [](A& s, const Args& a, Variant&) {
             s.user = argText(a, 0);
             s.password = argText(a, 1);
             return S_OK;
         }},
        {"GetLibrary", M::Method, 1, 1,
         [](A& s, const Args& a, Variant& out) {
             // Each call connects anew with the login set so far. The library object and what is
             // reached through it share that connection, and do not need this interface object any
             // more.
             return giveObject(out, LibLibrary::make(connect(libServerOfUrl(argText(a, 0)), s.user, s.password)));
         }},
    };
    return m;
}

}  // namespace

ObjectBase* makeLibraryApiObject() { return LibApi::make(); }

}  // namespace velcor::com
