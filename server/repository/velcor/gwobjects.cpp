// server/repository/velcor/gwobjects.cpp — the groupware client library's
// objects: session, directory, databases, views, entries, navigators,
// collections, documents, items, rich text, embedded files and streams.

#include "server/repository/velcor/objects.h"

#include "server/repository/velcor/password.h"
#include "server/repository/velcor/setup.h"

#include "platform/safearray.h"

#include <cctype>
#include <fstream>

namespace velcor::com {
namespace {

using M = MemberKind;

// Compares without regard to case, for item names, the server's name and the head of a formula:
// "HTTPPassword" equals "httppassword". Folding goes byte by byte, so in the C locale letters
// outside ASCII have to match exactly.
bool sameText(const std::string& a, const std::string& b)
{
    // Besides ending early, the equal length keeps b[i] in range in the loop below.
    if (a.size() != b.size())
        return false;
    // The casts matter: UTF-8 bytes above 127 are negative where char is signed, and tolower is
    // undefined for such values.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The throw leaves the handler and becomes a failed HRESULT in the trampoline's catch.
// [[noreturn]] lets a function such as EmbeddedObject::attachment() end in a refusal without
// returning a value.
[[noreturn]] void refuse(ErrorCode code, const std::string& what) { throw Error(code, what); }

// ---- Value, vector, name -------------------------------------------------------------

class NameObject : public Object<NameObject> {
public:
    // The name is kept as it was given; the canonical and abbreviated forms are worked out at the
    // call. toString therefore hands back the caller's own spelling.
    explicit NameObject(std::string n) : name(std::move(n)) {}
    static const std::vector<Member<NameObject>>& members();

    std::string canonical() const { return canonicalName(name); }
    std::string abbreviated() const { return abbreviatedName(name); }
    std::string name;
};

const std::vector<Member<NameObject>>& NameObject::members()
{
    static const std::vector<Member<NameObject>> m = {
        {"getCanonical", M::Method, 0, 0, [](NameObject& s, const Args&, Variant& out) { return giveText(out, s.canonical()); }},
        {"getAbbreviated", M::Method, 0, 0, [](NameObject& s, const Args&, Variant& out) { return giveText(out, s.abbreviated()); }},
        {"toString", M::Method, 0, 0, [](NameObject& s, const Args&, Variant& out) { return giveText(out, s.name); }},
    };
    return m;
}

}  // namespace

const std::vector<Member<ValueObject>>& ValueObject::members()
{
    static const std::vector<Member<ValueObject>> m = {
        {"intValue", M::Method, 0, 0,
         [](ValueObject& s, const Args&, Variant& out) {
             // A text is read for its leading number and the result is cut toward zero: "12.9"
             // gives 12, "-3.7" gives -3, and "abc" gives 0. A date answers its seconds since
             // 1970.
             double n = s.value.number;
             if (s.value.kind == ValueKind::Text)
                 n = std::atof(s.value.text.c_str());
             return giveLong(out, static_cast<long long>(n));
         }},
        {"doubleValue", M::Method, 0, 0,
         [](ValueObject& s, const Args&, Variant& out) {
             // Same reading of text as intValue but with the fraction kept: "3.5 kg" gives 3.5,
             // and a text without a leading number gives 0.
             return giveNumber(out, s.value.kind == ValueKind::Text ? std::atof(s.value.text.c_str()) : s.value.number);
         }},
        {"toString", M::Method, 0, 0,
         [](ValueObject& s, const Args&, Variant& out) { return giveText(out, valueToText(s.value)); }},
    };
    return m;
}

// Keeps a copy, so the element outlives the caller's argument; VariantCopy duplicates a string and
// adds a reference to an object. The copy is made before the vector grows, so a failed one leaves
// the elements unchanged.
void VectorObject::add(const VARIANT& v)
{
    Variant copy;
    if (FAILED(VariantCopy(&copy, &v)))
        refuse(kErrBadArgument, "an element that cannot be kept");
    elements.push_back(std::move(copy));
}

// Takes over the caller's reference through giveObject. Callers pass a freshly made object and
// must not release it; an object they want to go on using needs an AddRef first.
void VectorObject::addObject(ObjectBase* o)
{
    Variant v;
    giveObject(v, o);
    elements.push_back(std::move(v));
}

namespace {

// The text of one element for asText(). Values, nested vectors and names have one; another kind of
// object, a null object or a VARIANT that does not convert to a string gives empty text, so
// printing a vector does not fail on such an element.
std::string elementText(const VARIANT& v)
{
    if (v.vt == VT_DISPATCH) {
        if (auto* value = dynamic_cast<ValueObject*>(v.pdispVal))
            return valueToText(value->value);
        // Recurses for nested vectors: a vector of "a" and a vector of "b" and "c" reads "[a, [b,
        // c]]".
        if (auto* vector = dynamic_cast<VectorObject*>(v.pdispVal))
            return vector->asText();
        if (auto* name = dynamic_cast<NameObject*>(v.pdispVal))
            return name->name;
        return {};
    }
    Variant text;
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR)))
        return {};
    return plat::bstrToUtf8(text.bstrVal);
}

}  // namespace

// Joins the elements with a comma and a blank inside brackets; an empty vector gives "[]".
// Elements are not quoted, so a comma within a text looks the same as a separator.
std::string VectorObject::asText() const
{
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i)
        out += (i ? ", " : "") + elementText(elements[i]);
    return out + "]";
}

const std::vector<Member<VectorObject>>& VectorObject::members()
{
    static const std::vector<Member<VectorObject>> m = {
        {"size", M::Method, 0, 0, [](VectorObject& s, const Args&, Variant& out) { return giveLong(out, static_cast<long long>(s.elements.size())); }},
        {"elementAt", M::Method, 1, 1,
         [](VectorObject& s, const Args& a, Variant& out) {
             // The index is zero-based and checked while still a number, because converting a
             // negative or too large double to size_t is undefined. With three elements 2.9 gives
             // the last one, while 3 and -1 are refused.
             const double i = argNumber(a, 0);
             if (i < 0 || i >= static_cast<double>(s.elements.size()))
                 refuse(kErrBadArgument, "no element at that index");
             return VariantCopy(&out, &s.elements[static_cast<std::size_t>(i)]);
         }},
        {"addElement", M::Method, 1, 1,
         [](VectorObject& s, const Args& a, Variant&) {
             // Args holds null for an argument left out, so this test has to come before the
             // dereference.
             if (a[0] == nullptr)
                 refuse(kErrBadArgument, "no element");
             s.add(*a[0]);
             return S_OK;
         }},
        {"toString", M::Method, 0, 0, [](VectorObject& s, const Args&, Variant& out) { return giveText(out, s.asText()); }},
    };
    return m;
}

ObjectBase* makeValueObject(const Value& v) { return ValueObject::make(v); }

// The shape depends on the count: one value comes back as itself, none as an empty text, and
// several as a vector. Callers that need a vector in every case, such as getValues, build their
// own instead.
ObjectBase* makeValuesObject(const std::vector<Value>& values)
{
    if (values.size() == 1)
        return makeValueObject(values.front());
    if (values.empty())
        return makeValueObject(Value::ofText(""));
    // Owned releases the vector if adding a value throws. release() at the end hands the reference
    // on and leaves Owned with nothing to drop.
    Owned<VectorObject> vector(VectorObject::make());
    for (const Value& v : values)
        vector->addObject(makeValueObject(v));
    return vector.release();
}

ObjectBase* makeNameObject(const std::string& name) { return NameObject::make(name); }

namespace {

// Unwraps a value object and leaves plain VARIANTs to argValue. Other objects are refused, which
// includes a vector: valuesOf goes one level deep, so a vector inside a vector is an error here.
Value valueOfVariant(const VARIANT& v)
{
    if (v.vt == VT_DISPATCH) {
        if (auto* value = dynamic_cast<ValueObject*>(v.pdispVal))
            return value->value;
        refuse(kErrBadArgument, "an object where a value was expected");
    }
    // argValue reads from an argument list by index, so the lone VARIANT is wrapped in a list of
    // one. The list borrows the pointer, and v outlives the call.
    Args one{&v};
    return argValue(one, 0);
}

}  // namespace

// Reads one argument as a list of values, for items and view keys alike. Left out, it gives an
// empty list; a vector gives one value per element; anything else gives a list of one. Thus "a"
// yields one value, and a vector of "a" and 3 yields two.
std::vector<Value> valuesOf(const Args& a, std::size_t i)
{
    if (i >= a.size() || a[i] == nullptr)
        return {};
    if (a[i]->vt == VT_DISPATCH) {
        if (auto* vector = dynamic_cast<VectorObject*>(a[i]->pdispVal)) {
            std::vector<Value> out;
            for (const Variant& e : vector->elements)
                out.push_back(valueOfVariant(e));
            return out;
        }
    }
    return {valueOfVariant(*a[i])};
}

// Turns a client object into a plain VARIANT. A value keeps its kind, a vector becomes its
// bracketed text and a name its given spelling; an argument that is not an object is copied as it
// is. Other objects are refused.
HRESULT objectToVariant(const Args& a, std::size_t i, Variant& out)
{
    if (i >= a.size() || a[i] == nullptr)
        refuse(kErrBadArgument, "no object");
    if (a[i]->vt == VT_DISPATCH) {
        if (auto* value = dynamic_cast<ValueObject*>(a[i]->pdispVal)) {
            switch (value->value.kind) {
            case ValueKind::Text: return giveText(out, value->value.text);
            case ValueKind::Number: return giveNumber(out, value->value.number);
            case ValueKind::Date:
                // clear() comes first because setting vt by hand would otherwise lose whatever the
                // VARIANT held. The date carries seconds, not the usual days since 1899, which is
                // also how argValue reads a date, so one handed out here can be passed back
                // unchanged.
                out.clear();
                out.vt = VT_DATE;
                out.date = value->value.number;   // seconds since 1970, UTC
                return S_OK;
            }
        }
        if (auto* vector = dynamic_cast<VectorObject*>(a[i]->pdispVal))
            return giveText(out, vector->asText());
        if (auto* name = dynamic_cast<NameObject*>(a[i]->pdispVal))
            return giveText(out, name->name);
        refuse(kErrBadArgument, "an object without a value");
    }
    return VariantCopy(&out, a[i]);
}

namespace {

// ---- Streams and embedded files ---------------------------------------------------

class StreamObject : public Object<StreamObject> {
public:
    // Opens the file at once, so an unreadable one fails the call that asks for the stream and not
    // a later read. Binary mode keeps line ends and byte counts as they are on disk.
    StreamObject(std::filesystem::path file) : in(file, std::ios::binary)
    {
        if (!in)
            refuse(kErrStorage, "cannot read " + file.string());
    }
    // A std::string argument picks this constructor as the exact match, although a path could be
    // made from a string too. Passing a file's name as a string would therefore stream the name
    // itself.
    explicit StreamObject(std::string text) : text(std::move(text)), fromText(true) {}
    static const std::vector<Member<StreamObject>>& members();

    // Up to n bytes; none at the end.
    std::string read(std::size_t n)
    {
        // The flag stops reads of both kinds of stream; closing the file alone would leave a text
        // stream readable.
        if (closed)
            refuse(kErrBadArgument, "the stream is closed");
        if (fromText) {
            // substr throws when it starts beyond the end, hence the min. A text of five bytes
            // read in blocks of four gives four bytes, then one, then none.
            std::string part = text.substr(std::min(at, text.size()), n);
            at += part.size();
            return part;
        }
        // The block is allocated in full before reading, so callers must bound n. A short read
        // leaves the stream failed, gcount() tells how much arrived, and later calls get zero
        // bytes: a file of ten bytes read by four gives 4, 4, 2 and 0.
        std::string part(n, '\0');
        in.read(part.data(), static_cast<std::streamsize>(n));
        part.resize(static_cast<std::size_t>(in.gcount()));
        return part;
    }
    std::ifstream in;
    std::string text;
    std::size_t at = 0;
    bool fromText = false;
    bool closed = false;
};

const std::vector<Member<StreamObject>>& StreamObject::members()
{
    static const std::vector<Member<StreamObject>> m = {
        {"close", M::Method, 0, 0, [](StreamObject& s, const Args&, Variant&) { s.closed = true; s.in.close(); return S_OK; }},
    };
    return m;
}

// Handles keep an item's name and look it up here on each use, because adding or removing items
// can move the records in memory. The reference is good until the item list next changes; a
// removed item is refused.
Item& itemOf(const DocumentStatePtr& doc, const std::string& name)
{
    Item* item = doc->record.find(name);
    if (item == nullptr)
        refuse(kErrBadArgument, "the item " + name + " is gone");
    return *item;
}

// An attachment without a stored file name has not reached the server's content yet and is read
// from the path it was embedded from. Once it has one, the server says where the content lies.
std::filesystem::path attachmentSource(const Connection& c, const Attachment& a)
{
    return a.file.empty() ? std::filesystem::path(a.pendingPath) : c.server->contentPath(a);
}

// A handle on one embedded file: the shared document state and two names, no pointer into the
// record. It keeps the document's state alive after the document object is released, and fails
// with a refusal once the item or the file is removed.
class EmbeddedObject : public Object<EmbeddedObject> {
public:
    EmbeddedObject(DocumentStatePtr d, std::string item, std::string source)
        : doc(std::move(d)), itemName(std::move(item)), sourceName(std::move(source)) {}
    static const std::vector<Member<EmbeddedObject>>& members();

    // Finds the file by its exact source name. The first match is enough because embedObject
    // refuses a second file of the same name within an item.
    Attachment& attachment()
    {
        for (Attachment& a : itemOf(doc, itemName).attachments)
            if (a.source == sourceName)
                return a;
        refuse(kErrBadArgument, "the embedded file " + sourceName + " is gone");
    }
    DocumentStatePtr doc;
    std::string itemName;
    std::string sourceName;
};

const std::vector<Member<EmbeddedObject>>& EmbeddedObject::members()
{
    static const std::vector<Member<EmbeddedObject>> m = {
        {"getSource", M::Method, 0, 0, [](EmbeddedObject& s, const Args&, Variant& out) { return giveText(out, s.attachment().source); }},
        {"getName", M::Method, 0, 0, [](EmbeddedObject& s, const Args&, Variant& out) { return giveText(out, s.attachment().source); }},
        {"getFileSize", M::Method, 0, 0,
         [](EmbeddedObject& s, const Args&, Variant& out) {
             // The error_code overload does not throw for a missing file, so a file that cannot be
             // measured is reported with size 0.
             std::error_code ec;
             const auto size = std::filesystem::file_size(attachmentSource(*s.doc->connection, s.attachment()), ec);
             return giveLong(out, ec ? 0 : static_cast<long long>(size));
         }},
        {"extractFile", M::Method, 1, 1,
         [](EmbeddedObject& s, const Args& a, Variant&) {
             // Content already in the store is checked for damage before the copy, because the
             // copy overwrites the target: a damaged file must not replace what the caller had
             // there. A file still at its pending path has no stored form to check.
             const std::string target = argText(a, 0);
             if (!s.attachment().file.empty())
                 if (const std::string damage = s.doc->connection->server->contentDamage(s.attachment());
                     !damage.empty())
                     refuse(kErrStorage, damage);
             std::error_code ec;
             // An existing target is replaced. With the error code the failure can be raised as a
             // storage error naming the target, where the throwing overload would bring a
             // filesystem exception.
             std::filesystem::copy_file(attachmentSource(*s.doc->connection, s.attachment()), target,
                                        std::filesystem::copy_options::overwrite_existing, ec);
             if (ec)
                 refuse(kErrStorage, "extract to " + target + ": " + ec.message());
             return S_OK;
         }},
        {"getInputStream", M::Method, 0, 0,
         [](EmbeddedObject& s, const Args&, Variant& out) {
             return giveObject(out, StreamObject::make(attachmentSource(*s.doc->connection, s.attachment())));
         }},
        {"remove", M::Method, 0, 0,
         [](EmbeddedObject& s, const Args&, Variant&) {
             // Drops the file from the record in memory; nothing on disk is touched here, and the
             // change waits for the document's save. The loop returns right after erase, which
             // invalidates the iterator.
             auto& list = itemOf(s.doc, s.itemName).attachments;
             for (auto it = list.begin(); it != list.end(); ++it)
                 if (it->source == s.sourceName) {
                     list.erase(it);
                     return S_OK;
                 }
             refuse(kErrBadArgument, "the embedded file is gone");
         }},
    };
    return m;
}

// ---- Items ---------------------------------------------------------------------

constexpr int kEmbedAttachment = 1454;

// A handle on an item by name within a shared document state. Since the name is looked up at each
// use, a handle still works after its item was removed and another was created under that name; it
// then reaches the new one.
class ItemObject : public Object<ItemObject> {
public:
    ItemObject(DocumentStatePtr d, std::string n) : doc(std::move(d)), name(std::move(n)) {}
    static const std::vector<Member<ItemObject>>& members();
    Item& item() { return itemOf(doc, name); }
    DocumentStatePtr doc;
    std::string name;
};

// Joins the values with nothing between them, so pieces added by appendText run together: "one"
// and "two" read "onetwo". Line breaks have to be part of the appended texts.
std::string richText(const Item& item)
{
    std::string out;
    for (const Value& v : item.values)
        out += valueToText(v);
    return out;
}

const std::vector<Member<ItemObject>>& ItemObject::members()
{
    static const std::vector<Member<ItemObject>> m = {
        {"getName", M::Method, 0, 0, [](ItemObject& s, const Args&, Variant& out) { return giveText(out, s.item().name); }},
        {"getType", M::Method, 0, 0, [](ItemObject& s, const Args&, Variant& out) { return giveLong(out, s.item().type); }},
        {"setSummary", M::Method, 1, 1, [](ItemObject& s, const Args& a, Variant&) { s.item().summary = argBool(a, 0); return S_OK; }},
        {"isSummary", M::Method, 0, 0, [](ItemObject& s, const Args&, Variant& out) { return giveBool(out, s.item().summary); }},
        {"getValues", M::Method, 0, 0,
         [](ItemObject& s, const Args&, Variant& out) {
             // Gives a vector even for one value or none, so the caller can walk the result
             // without asking what it is.
             Owned<VectorObject> v(VectorObject::make());
             for (const Value& value : s.item().values)
                 v->addObject(makeValueObject(value));
             return giveObject(out, v.release());
         }},
        {"getValueString", M::Method, 0, 0,
         [](ItemObject& s, const Args&, Variant& out) {
             // Rich text answers all of its pieces joined, other items their first value alone. An
             // item without values gives empty text, not an error.
             const Item& item = s.item();
             if (item.type == kItemRichText)
                 return giveText(out, richText(item));
             return giveText(out, item.values.empty() ? std::string() : valueToText(item.values.front()));
         }},
        {"appendText", M::Method, 1, 1,
         [](ItemObject& s, const Args& a, Variant&) {
             // Appending adds a value and leaves earlier ones alone; richText() later joins them
             // in this order.
             Item& item = s.item();
             if (item.type != kItemRichText)
                 refuse(kErrBadArgument, "text is appended to rich text only");
             item.values.push_back(Value::ofText(argText(a, 0)));
             return S_OK;
         }},
        {"embedObject", M::Method, 4, 4,
         [](ItemObject& s, const Args& a, Variant& out) {
             Item& item = s.item();
             // The first argument must be the code for a file attachment. The second has to be
             // passed but is not read.
             if (item.type != kItemRichText || static_cast<int>(argNumber(a, 0)) != kEmbedAttachment)
                 refuse(kErrBadArgument, "only files are embedded, in rich text");
             const std::string path = argText(a, 2);
             std::error_code ec;
             // With the error code, a missing path, a folder and a path that cannot be examined
             // all end in the same refusal.
             if (!std::filesystem::is_regular_file(path, ec))
                 refuse(kErrBadArgument, "no file " + path);
             // An empty fourth argument falls back to the last part of the path: "/tmp/plan.txt"
             // is embedded as "plan.txt".
             std::string source = argText(a, 3);
             if (source.empty())
                 source = std::filesystem::path(path).filename().string();
             // Handles find an embedded file by this name, so a second one of the same name could
             // not be reached. The comparison is exact: "Plan.txt" and "plan.txt" may stand side
             // by side.
             for (const Attachment& existing : item.attachments)
                 if (existing.source == source)
                     refuse(kErrBadArgument, "a file of that name is embedded already");
             // Nothing is copied yet, the record just notes the path. The file has to stay where
             // it is as long as its content is read from there.
             item.attachments.push_back({source, {}, path, 0});
             return giveObject(out, EmbeddedObject::make(s.doc, s.name, source));
         }},
        {"getEmbeddedObjects", M::Method, 0, 0,
         [](ItemObject& s, const Args&, Variant& out) {
             Owned<VectorObject> v(VectorObject::make());
             for (const Attachment& at : s.item().attachments)
                 v->addObject(EmbeddedObject::make(s.doc, s.name, at.source));
             return giveObject(out, v.release());
         }},
        {"getEmbeddedObject", M::Method, 1, 1,
         [](ItemObject& s, const Args& a, Variant& out) {
             // An unknown name gives a null object here, so callers can probe for a file; the
             // methods of a handle whose file is gone fail instead.
             const std::string source = argText(a, 0);
             for (const Attachment& at : s.item().attachments)
                 if (at.source == source)
                     return giveObject(out, EmbeddedObject::make(s.doc, s.name, source));
             return giveObject(out, nullptr);
         }},
        {"getInputStream", M::Method, 0, 0,
         [](ItemObject& s, const Args&, Variant& out) { return giveObject(out, StreamObject::make(richText(s.item()))); }},
    };
    return m;
}

// ---- Documents -----------------------------------------------------------------

std::vector<std::int64_t> responsesOf(Connection& c, std::int64_t id)
{
    // The second argument tells reading from writing: lookups pass false, while updateFTIndex,
    // which changes the store, passes true. If the query throws, the transaction goes out of scope
    // without its commit.
    sql::Store::Transaction tx(c.server->store(), false);
    auto ids = c.server->store().responses(id);
    tx.commit();
    return ids;
}

// Declared ahead because the document's member table uses them, while the collection defined
// further down needs DocumentObject complete.
std::string noteIdText(std::int64_t id);
std::optional<std::int64_t> noteIdOf(const std::string& text);

class DocumentCollectionObject;
ObjectBase* makeDocumentCollection(const ConnectionPtr& c, std::vector<std::int64_t> ids);

// One view onto a shared document state. Items and embedded files taken from it hold the same
// state, so a change through one handle shows in the others. Loading the document again makes a
// separate state that does not see unsaved changes.
class DocumentObject : public Object<DocumentObject> {
public:
    explicit DocumentObject(DocumentStatePtr d) : doc(std::move(d)) {}
    static const std::vector<Member<DocumentObject>>& members();
    DocumentStatePtr doc;
};

// A database that no longer exists counts as no address book.
bool isAddressBook(Connection& c, std::int64_t databaseId)
{
    auto db = c.server->databaseById(databaseId);
    return db && db->addressBook;
}

const std::vector<Member<DocumentObject>>& DocumentObject::members()
{
    static const std::vector<Member<DocumentObject>> m = {
        {"getFirstItem", M::Method, 1, 1,
         [](DocumentObject& s, const Args& a, Variant& out) {
             // The handle gets the name as the record spells it, not as the caller typed it. A
             // missing item gives a null object.
             Item* item = s.doc->record.find(argText(a, 0));
             return giveObject(out, item ? ItemObject::make(s.doc, item->name) : nullptr);
         }},
        {"hasItem", M::Method, 1, 1,
         [](DocumentObject& s, const Args& a, Variant& out) { return giveBool(out, s.doc->record.find(argText(a, 0)) != nullptr); }},
        {"getItemValueString", M::Method, 1, 1,
         [](DocumentObject& s, const Args& a, Variant& out) {
             const Item* item = s.doc->record.find(argText(a, 0));
             if (item && item->type == kItemRichText)
                 return giveText(out, richText(*item));
             return giveText(out, item && !item->values.empty() ? valueToText(item->values.front()) : std::string());
         }},
        {"getItemValueInteger", M::Method, 1, 1,
         [](DocumentObject& s, const Args& a, Variant& out) {
             // A missing item and one without values both answer 0; hasItem tells a missing item
             // from a stored zero. Text is read for its leading number and cut toward zero, so "42
             // days" gives 42.
             const Item* item = s.doc->record.find(argText(a, 0));
             if (item == nullptr || item->values.empty())
                 return giveLong(out, 0);
             const Value& v = item->values.front();
             return giveLong(out, static_cast<long long>(v.kind == ValueKind::Text ? std::atof(v.text.c_str()) : v.number));
         }},
        {"getItemValue", M::Method, 1, 1,
         [](DocumentObject& s, const Args& a, Variant& out) {
             // A missing item gives an empty vector, the same as an item without values.
             Owned<VectorObject> v(VectorObject::make());
             if (const Item* item = s.doc->record.find(argText(a, 0)))
                 for (const Value& value : item->values)
                     v->addObject(makeValueObject(value));
             return giveObject(out, v.release());
         }},
        {"replaceItemValue", M::Method, 2, 2,
         [](DocumentObject& s, const Args& a, Variant& out) {
             const std::string name = argText(a, 0);
             if (name.empty())
                 refuse(kErrBadArgument, "an item needs a name");
             // A second argument left out arrives as an empty list. The line after relies on
             // setItem leaving an item of that name in the record, since it uses the result of
             // find without a test.
             setItem(s.doc->record, name, valuesOf(a, 1), false);
             return giveObject(out, ItemObject::make(s.doc, s.doc->record.find(name)->name));
         }},
        {"removeItem", M::Method, 1, 1,
         [](DocumentObject& s, const Args& a, Variant&) {
             const std::string name = argText(a, 0);
             auto& items = s.doc->record.items;
             // Removes each item whose name matches without regard to case. erase returns the next
             // position, so the loop advances by itself after a hit and by one otherwise. Finding
             // none is still a success.
             for (auto it = items.begin(); it != items.end();)
                 it = sameText(it->name, name) ? items.erase(it) : it + 1;
             return S_OK;
         }},
        {"createRichTextItem", M::Method, 1, 1,
         [](DocumentObject& s, const Args& a, Variant& out) {
             const std::string name = argText(a, 0);
             if (name.empty())
                 refuse(kErrBadArgument, "an item needs a name");
             // Unlike replaceItemValue, this does not touch an existing item: its text and
             // embedded files would be lost without notice.
             if (s.doc->record.find(name))
                 refuse(kErrBadArgument, "the item " + name + " exists already");
             s.doc->record.items.push_back({name, kItemRichText, false, {}, {}});
             return giveObject(out, ItemObject::make(s.doc, name));
         }},
        {"save", M::Method, 0, 3,
         [](DocumentObject& s, const Args&, Variant& out) {
             // The optional arguments are accepted and ignored. Of the password tests below, the
             // cheap ones on the record come first, so the address book is looked up just when the
             // first value is a non-empty text that is not a hash. In other databases an item of
             // this name is stored as it is.
             Connection& c = *s.doc->connection;
             // A web password is stored only as its hash.
             if (const Item* pw = s.doc->record.find("HTTPPassword"))
                 if (!pw->values.empty() && !pw->values.front().text.empty() &&
                     !isPasswordHash(pw->values.front().text) && isAddressBook(c, s.doc->record.databaseId))
                     refuse(kErrBadArgument, "a password is never stored as it was typed");
             c.server->save(s.doc->record);
             return giveBool(out, true);
         }},
        {"remove", M::Method, 0, 1,
         [](DocumentObject& s, const Args&, Variant& out) {
             // An id of 0 marks a document without a stored row, so there is nothing to remove on
             // the server.
             if (s.doc->record.id != 0)
                 s.doc->connection->server->remove(s.doc->record.id);
             // Cleared after the server's removal, so a failed removal keeps the id. From here on
             // the document counts as new: a second remove does nothing and makeResponse refuses
             // it as a parent.
             s.doc->record.id = 0;
             return giveBool(out, true);
         }},
        {"getParentDatabase", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) {
             // If the database has gone, the caller still gets an object, one with an empty path
             // whose isOpen answers false.
             auto db = s.doc->connection->server->databaseById(s.doc->record.databaseId);
             return giveObject(out, makeDatabaseObject(s.doc->connection, db, db ? db->path : std::string()));
         }},
        {"getResponses", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) {
             // A document that was not saved has no id to look responses up by, so it answers an
             // empty collection without asking the store.
             std::vector<std::int64_t> ids;
             if (s.doc->record.id != 0)
                 ids = responsesOf(*s.doc->connection, s.doc->record.id);
             return giveObject(out, makeDocumentCollection(s.doc->connection, std::move(ids)));
         }},
        {"makeResponse", M::Method, 1, 1,
         [](DocumentObject& s, const Args& a, Variant&) {
             // The link is kept as the parent's id, which is why an unsaved parent with id 0
             // cannot serve. An object of another class fails the cast and meets the same refusal.
             // The link sits in the record until the document is saved.
             auto* parent = argObjectOf<DocumentObject>(a, 0);
             if (parent == nullptr || parent->doc->record.id == 0 ||
                 parent->doc->record.databaseId != s.doc->record.databaseId)
                 refuse(kErrBadArgument, "a response needs a saved document of the same database");
             s.doc->record.parentId = parent->doc->record.id;
             return S_OK;
         }},
        {"isResponse", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) { return giveBool(out, s.doc->record.parentId.has_value()); }},
        {"getUniversalID", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) { return giveText(out, s.doc->record.unid); }},
        // The note id: the document's number within its server, as lower-case
        // hexadecimal text ("0" until first saved).
        {"getNoteID", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) { return giveText(out, noteIdText(s.doc->record.id)); }},
        {"isNewNote", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) { return giveBool(out, s.doc->record.id == 0); }},
        {"getItems", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) {
             // Hands out handles by name, not copies: changing one of them changes the document.
             Owned<VectorObject> v(VectorObject::make());
             for (const Item& item : s.doc->record.items)
                 v->addObject(ItemObject::make(s.doc, item.name));
             return giveObject(out, v.release());
         }},
        {"getCreated", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) { return giveObject(out, makeValueObject(Value::ofDate(s.doc->record.created))); }},
        {"getLastModified", M::Method, 0, 0,
         [](DocumentObject& s, const Args&, Variant& out) { return giveObject(out, makeValueObject(Value::ofDate(s.doc->record.modified))); }},
    };
    return m;
}

// Loads the document afresh on each call. None found gives null, which callers pass on to
// giveObject as a null object, so a document removed in the meantime is not an error.
ObjectBase* documentById(const ConnectionPtr& c, std::int64_t id)
{
    auto rec = c->server->load(id);
    if (!rec)
        return nullptr;
    return makeDocumentObject(c, std::move(*rec));
}

// Note ids are 32-bit numbers: a document beyond them has none.
constexpr std::int64_t kMaxNoteId = 0xFFFFFFFFll;

std::string noteIdText(std::int64_t id)
{
    // Refusing is better than cutting the number, which would yield the id of another document.
    // The largest one allowed prints as "ffffffff", well within the buffer; 255 prints as "ff" and
    // 0 as "0".
    if (id < 0 || id > kMaxNoteId)
        refuse(kErrStorage, "the document's number no longer fits a note id");
    char text[16];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(id));
    return text;
}

// The id of a note id text (hexadecimal, either case); none for other text.
std::optional<std::int64_t> noteIdOf(const std::string& text)
{
    // Eight hexadecimal digits are at most FFFFFFFF, so the sum below cannot pass the largest note
    // id or overflow. Leading zeros are accepted: "000000ff" is 255.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::int64_t id = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                      ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                      ? c - 'A' + 10
                                                                        : -1;
        if (digit < 0)
            return std::nullopt;
        // For "1aF" the id goes 1, then 1 * 16 + 10 = 26, then 26 * 16 + 15 = 431.
        id = id * 16 + digit;
    }
    return id;
}

// ---- Collections ---------------------------------------------------------------

class DocumentCollectionObject : public Object<DocumentCollectionObject> {
public:
    // Holds ids, not documents; each document is loaded when it is asked for. The list is fixed at
    // creation, so getCount still includes a document removed since, whose place then gives a null
    // object.
    DocumentCollectionObject(ConnectionPtr c, std::vector<std::int64_t> i) : connection(std::move(c)), ids(std::move(i)) {}
    static const std::vector<Member<DocumentCollectionObject>>& members();
    // Fetches by zero-based index and makes it the current position. Beyond the end the position
    // stays, so after a null object from getNextDocument the walk can still turn back from the
    // last document.
    HRESULT at(std::size_t i, Variant& out)
    {
        if (i >= ids.size())
            return giveObject(out, nullptr);
        // Set before the document is loaded, so a walk moves on past one that was removed
        // meanwhile and does not stop at the same place again.
        position = i;
        return giveObject(out, documentById(connection, ids[i]));
    }
    ConnectionPtr connection;
    std::vector<std::int64_t> ids;
    // The index last handed out, from which getPrevDocument steps back even when it is given a
    // document. It starts at 0, so a walk has to begin with getFirstDocument: getNextDocument on a
    // fresh collection gives the second document.
    std::size_t position = 0;
};

const std::vector<Member<DocumentCollectionObject>>& DocumentCollectionObject::members()
{
    using C = DocumentCollectionObject;
    static const std::vector<Member<C>> m = {
        {"getCount", M::Method, 0, 0, [](C& s, const Args&, Variant& out) { return giveLong(out, static_cast<long long>(s.ids.size())); }},
        {"getFirstDocument", M::Method, 0, 0, [](C& s, const Args&, Variant& out) { return s.at(0, out); }},
        {"getLastDocument", M::Method, 0, 0,
         [](C& s, const Args&, Variant& out) { return s.ids.empty() ? giveObject(out, nullptr) : s.at(s.ids.size() - 1, out); }},
        {"getNextDocument", M::Method, 0, 1,
         [](C& s, const Args& a, Variant& out) {
             // A given document is found by id and the walk continues behind it: with ids 10, 20,
             // 30, passing 10 gives 20 and passing 30 gives a null object. Without a match the
             // current position counts. That keeps a loop going that removes the document it just
             // got, because its id is then 0.
             if (auto* d = argObjectOf<DocumentObject>(a, 0))
                 for (std::size_t i = 0; i < s.ids.size(); ++i)
                     if (s.ids[i] == d->doc->record.id)
                         return s.at(i + 1, out);
             return s.at(s.position + 1, out);
         }},
        {"getNthDocument", M::Method, 1, 1,
         [](C& s, const Args& a, Variant& out) {
             const double n = argNumber(a, 0);
             // Counting starts at 1. The test precedes the subtraction, since 0 - 1 in size_t
             // would wrap to a huge index; 2.5 gives the second document.
             return n < 1 ? giveObject(out, nullptr) : s.at(static_cast<std::size_t>(n) - 1, out);
         }},
        {"getPrevDocument", M::Method, 0, 1,
         [](C& s, const Args&, Variant& out) { return s.position == 0 ? giveObject(out, nullptr) : s.at(s.position - 1, out); }},
    };
    return m;
}

ObjectBase* makeDocumentCollection(const ConnectionPtr& c, std::vector<std::int64_t> ids)
{
    return DocumentCollectionObject::make(c, std::move(ids));
}

// ---- Views, entries, navigators ------------------------------------------------

class ViewEntryObject : public Object<ViewEntryObject> {
public:
    // Keeps copies of the view and of the entry, so an entry stays usable after its list is
    // released. Its column values are those of the moment it was read, while getDocument and
    // getChildCount ask the server again.
    ViewEntryObject(ConnectionPtr c, ViewRecord v, ViewEntryRecord e)
        : connection(std::move(c)), view(std::move(v)), entry(std::move(e)) {}
    static const std::vector<Member<ViewEntryObject>>& members();
    std::vector<ViewEntryRecord> children()
    {
        // The children are looked up by the entry's document within this view, at the time of the
        // call. The search restriction of a view object is not applied to them.
        sql::Store::Transaction tx(connection->server->store(), false);
        auto out = connection->server->store().children(view, entry.documentId);
        tx.commit();
        return out;
    }
    ConnectionPtr connection;
    ViewRecord view;
    ViewEntryRecord entry;
};

ObjectBase* makeEntryCollection(const ConnectionPtr& c, const ViewRecord& v, std::vector<ViewEntryRecord> e);
ObjectBase* makeNavigator(const ConnectionPtr& c, const ViewRecord& v, std::vector<ViewEntryRecord> e);

const std::vector<Member<ViewEntryObject>>& ViewEntryObject::members()
{
    using E = ViewEntryObject;
    static const std::vector<Member<E>> m = {
        {"getColumnValues", M::Method, 0, 0,
         [](E& s, const Args&, Variant& out) {
             // One element per column, in the view's order. Cells go through makeValuesObject, so
             // the elements differ in shape: cells holding "a", nothing, and "b" with "c" give a
             // value, an empty text and a nested vector.
             Owned<VectorObject> v(VectorObject::make());
             for (const auto& cell : s.entry.cells)
                 v->addObject(makeValuesObject(cell));
             return giveObject(out, v.release());
         }},
        {"getDocument", M::Method, 0, 0, [](E& s, const Args&, Variant& out) { return giveObject(out, documentById(s.connection, s.entry.documentId)); }},
        {"getChildCount", M::Method, 0, 0, [](E& s, const Args&, Variant& out) { return giveLong(out, static_cast<long long>(s.children().size())); }},
        {"isDocument", M::Method, 0, 0, [](E&, const Args&, Variant& out) { return giveBool(out, true); }},
        {"isCategory", M::Method, 0, 0, [](E&, const Args&, Variant& out) { return giveBool(out, false); }},
        {"getUniversalID", M::Method, 0, 0,
         [](E& s, const Args&, Variant& out) {
             // Needs the document itself, so each call loads it; if it was removed since the entry
             // was read, the answer is empty text.
             auto doc = s.connection->server->load(s.entry.documentId);
             return giveText(out, doc ? doc->unid : std::string());
         }},
    };
    return m;
}

// A list of entries walked one by one: navigators and entry collections.
class EntryListObject : public Object<EntryListObject> {
public:
    EntryListObject(ConnectionPtr c, ViewRecord v, std::vector<ViewEntryRecord> e)
        : connection(std::move(c)), view(std::move(v)), entries(std::move(e)) {}
    static const std::vector<Member<EntryListObject>>& members();
    // Same rule as in document collections: an index beyond the end gives a null object and leaves
    // the position where it was.
    HRESULT at(std::size_t i, Variant& out)
    {
        if (i >= entries.size())
            return giveObject(out, nullptr);
        position = i;
        return giveObject(out, ViewEntryObject::make(connection, view, entries[i]));
    }
    // The position after the given entry, or after the current one.
    std::size_t after(const Args& a)
    {
        // Compares entry ids, not document ids, because a document can stand in a view more than
        // once and the walk must go on from the right line.
        if (auto* e = argObjectOf<ViewEntryObject>(a, 0))
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].id == e->entry.id)
                    return i + 1;
        // Reached when no entry was given or the given one is not in this list, as with an entry
        // taken from another search.
        return position + 1;
    }
    ConnectionPtr connection;
    ViewRecord view;
    std::vector<ViewEntryRecord> entries;
    // The entry last handed out. It is 0 before the first call, so getNext without a preceding
    // getFirst gives the second entry.
    std::size_t position = 0;
};

const std::vector<Member<EntryListObject>>& EntryListObject::members()
{
    using L = EntryListObject;
    static const std::vector<Member<L>> m = {
        {"getCount", M::Method, 0, 0, [](L& s, const Args&, Variant& out) { return giveLong(out, static_cast<long long>(s.entries.size())); }},
        {"getFirst", M::Method, 0, 0, [](L& s, const Args&, Variant& out) { return s.at(0, out); }},
        {"getFirstEntry", M::Method, 0, 0, [](L& s, const Args&, Variant& out) { return s.at(0, out); }},
        {"getLast", M::Method, 0, 0,
         [](L& s, const Args&, Variant& out) { return s.entries.empty() ? giveObject(out, nullptr) : s.at(s.entries.size() - 1, out); }},
        {"getLastEntry", M::Method, 0, 0,
         [](L& s, const Args&, Variant& out) { return s.entries.empty() ? giveObject(out, nullptr) : s.at(s.entries.size() - 1, out); }},
        {"getNext", M::Method, 0, 1, [](L& s, const Args& a, Variant& out) { return s.at(s.after(a), out); }},
        {"getNextEntry", M::Method, 0, 1, [](L& s, const Args& a, Variant& out) { return s.at(s.after(a), out); }},
        {"getPrev", M::Method, 0, 1,
         [](L& s, const Args&, Variant& out) { return s.position == 0 ? giveObject(out, nullptr) : s.at(s.position - 1, out); }},
        {"getPrevEntry", M::Method, 0, 1,
         [](L& s, const Args&, Variant& out) { return s.position == 0 ? giveObject(out, nullptr) : s.at(s.position - 1, out); }},
        {"getNth", M::Method, 1, 1,
         [](L& s, const Args& a, Variant& out) {
             // One-based, with fractions cut: of three entries, 3.9 gives the third, while 0.5 and
             // 4 give a null object. getNthEntry below follows the same rule.
             const double n = argNumber(a, 0);
             return n < 1 ? giveObject(out, nullptr) : s.at(static_cast<std::size_t>(n) - 1, out);
         }},
        {"getNthEntry", M::Method, 1, 1,
         [](L& s, const Args& a, Variant& out) {
             const double n = argNumber(a, 0);
             return n < 1 ? giveObject(out, nullptr) : s.at(static_cast<std::size_t>(n) - 1, out);
         }},
    };
    return m;
}

ObjectBase* makeEntryCollection(const ConnectionPtr& c, const ViewRecord& v, std::vector<ViewEntryRecord> e)
{
    return EntryListObject::make(c, v, std::move(e));
}

// Navigators and entry collections are the same class and answer the same members; they differ in
// which entries they are given.
ObjectBase* makeNavigator(const ConnectionPtr& c, const ViewRecord& v, std::vector<ViewEntryRecord> e)
{
    return EntryListObject::make(c, v, std::move(e));
}

class ViewColumnObject : public Object<ViewColumnObject> {
public:
    // A copy of the column's definition, independent of the view object it came from. isSorted
    // answers true for an order other than None, without telling which.
    explicit ViewColumnObject(ViewColumnRecord c) : column(std::move(c)) {}
    static const std::vector<Member<ViewColumnObject>>& members();
    ViewColumnRecord column;
};

const std::vector<Member<ViewColumnObject>>& ViewColumnObject::members()
{
    using V = ViewColumnObject;
    static const std::vector<Member<V>> m = {
        {"isHidden", M::Method, 0, 0, [](V& s, const Args&, Variant& out) { return giveBool(out, s.column.hidden); }},
        {"isIcon", M::Method, 0, 0, [](V& s, const Args&, Variant& out) { return giveBool(out, s.column.icon); }},
        {"isSorted", M::Method, 0, 0, [](V& s, const Args&, Variant& out) { return giveBool(out, s.column.sort != SortOrder::None); }},
        {"isCategory", M::Method, 0, 0, [](V& s, const Args&, Variant& out) { return giveBool(out, s.column.categorized); }},
        {"getTitle", M::Method, 0, 0, [](V& s, const Args&, Variant& out) { return giveText(out, s.column.title); }},
        {"getItemName", M::Method, 0, 0, [](V& s, const Args&, Variant& out) { return giveText(out, s.column.itemName); }},
    };
    return m;
}

class ViewObject : public Object<ViewObject> {
public:
    ViewObject(ConnectionPtr c, ViewRecord v) : connection(std::move(c)), view(std::move(v)) {}
    static const std::vector<Member<ViewObject>>& members();

    // The one way the members of this class read entries for the whole view, so the restriction
    // left by FTSearch applies to keys, counts and navigators alike. The store picks by key and
    // level, and the restriction is applied to its answer.
    std::vector<ViewEntryRecord> entries(const std::vector<Value>& keys, bool exact, bool topLevel)
    {
        sql::Store::Transaction tx(connection->server->store(), false);
        auto all = connection->server->store().entries(view, keys, exact, topLevel);
        tx.commit();
        // No restriction and an empty one differ: before a search all entries are given, after a
        // search without hits none are.
        if (!restriction)
            return all;
        // Filtering keeps the store's order, on which first, next and sibling lookups depend.
        std::vector<ViewEntryRecord> kept;
        for (auto& e : all)
            if (restriction->count(e.documentId))
                kept.push_back(std::move(e));
        return kept;
    }
    std::vector<ViewEntryRecord> byKey(const Args& a)
    {
        // The key may be one value or a vector of values, read in the order of the elements.
        const std::vector<Value> keys = valuesOf(a, 0);
        // Left out, the second argument means an exact match. The size and null tests must come
        // first, as argBool would otherwise look at an argument that is not there.
        const bool exact = a.size() < 2 || a[1] == nullptr || argBool(a, 1);
        return entries(keys, exact, false);
    }
    ConnectionPtr connection;
    ViewRecord view;
    // Set by FTSearch alone and replaced by the next search. No member clears it, refresh
    // included; to see the whole view again a caller gets a new view object from the database.
    std::optional<std::set<std::int64_t>> restriction;   // after FTSearch
};

const std::vector<Member<ViewObject>>& ViewObject::members()
{
    using V = ViewObject;
    static const std::vector<Member<V>> m = {
        {"getName", M::Method, 0, 0, [](V& s, const Args&, Variant& out) { return giveText(out, s.view.name); }},
        {"getDocumentByKey", M::Method, 1, 2,
         [](V& s, const Args& a, Variant& out) {
             // Of several matches the first in view order wins.
             auto found = s.byKey(a);
             return giveObject(out, found.empty() ? nullptr : documentById(s.connection, found.front().documentId));
         }},
        {"getEntryByKey", M::Method, 1, 2,
         [](V& s, const Args& a, Variant& out) {
             auto found = s.byKey(a);
             return giveObject(out, found.empty() ? nullptr : ViewEntryObject::make(s.connection, s.view, found.front()));
         }},
        {"getAllEntriesByKey", M::Method, 1, 2,
         [](V& s, const Args& a, Variant& out) { return giveObject(out, makeEntryCollection(s.connection, s.view, s.byKey(a))); }},
        {"getAllDocumentsByKey", M::Method, 1, 2,
         [](V& s, const Args& a, Variant& out) {
             // A document can match through several entries, so repeats are dropped while the
             // order of first appearance stays: entries of documents 7, 3, 7 give 7, 3.
             std::vector<std::int64_t> ids;
             for (const auto& e : s.byKey(a))
                 if (std::find(ids.begin(), ids.end(), e.documentId) == ids.end())
                     ids.push_back(e.documentId);
             return giveObject(out, makeDocumentCollection(s.connection, std::move(ids)));
         }},
        {"getAllEntries", M::Method, 0, 0,
         [](V& s, const Args&, Variant& out) { return giveObject(out, makeEntryCollection(s.connection, s.view, s.entries({}, true, false))); }},
        {"getTopLevelEntryCount", M::Method, 0, 0,
         [](V& s, const Args&, Variant& out) { return giveLong(out, static_cast<long long>(s.entries({}, true, true).size())); }},
        {"getEntryCount", M::Method, 0, 0,
         [](V& s, const Args&, Variant& out) { return giveLong(out, static_cast<long long>(s.entries({}, true, false).size())); }},
        {"getFirstDocument", M::Method, 0, 0,
         [](V& s, const Args&, Variant& out) {
             // Starts at the top level, not with the first entry of whatever level, so that
             // getNextSibling can carry on from the result.
             auto top = s.entries({}, true, true);
             return giveObject(out, top.empty() ? nullptr : documentById(s.connection, top.front().documentId));
         }},
        {"getNextSibling", M::Method, 1, 1,
         [](V& s, const Args& a, Variant& out) {
             auto* d = argObjectOf<DocumentObject>(a, 0);
             if (d == nullptr)
                 refuse(kErrBadArgument, "no document");
             // Read again on each call, so a walk follows changes to the view made in between.
             auto top = s.entries({}, true, true);
             // Written as i + 1 < size because size() - 1 would wrap for an empty view. The last
             // document, or one that is not at the top level, gives a null object.
             for (std::size_t i = 0; i + 1 < top.size(); ++i)
                 if (top[i].documentId == d->doc->record.id)
                     return giveObject(out, documentById(s.connection, top[i + 1].documentId));
             return giveObject(out, nullptr);
         }},
        {"getColumns", M::Method, 0, 0,
         [](V& s, const Args&, Variant& out) {
             Owned<VectorObject> v(VectorObject::make());
             for (const auto& c : s.view.columns)
                 v->addObject(ViewColumnObject::make(c));
             return giveObject(out, v.release());
         }},
        {"createViewNavFromCategory", M::Method, 1, 2,
         [](V& s, const Args& a, Variant& out) {
             // The category's name is used as an exact key for the view. The optional second
             // argument is not read.
             return giveObject(out, makeNavigator(s.connection, s.view, s.entries({Value::ofText(argText(a, 0))}, true, false)));
         }},
        {"createViewNavFromChildren", M::Method, 1, 2,
         [](V& s, const Args& a, Variant& out) {
             auto* e = argObjectOf<ViewEntryObject>(a, 0);
             if (e == nullptr)
                 refuse(kErrBadArgument, "no view entry");
             return giveObject(out, makeNavigator(s.connection, s.view, e->children()));
         }},
        {"createViewNavFrom", M::Method, 1, 2,
         [](V& s, const Args& a, Variant& out) {
             auto* e = argObjectOf<ViewEntryObject>(a, 0);
             if (e == nullptr)
                 refuse(kErrBadArgument, "no view entry");
             auto all = s.entries({}, true, false);
             // Starting at the end means an entry that is not found, for example one outside the
             // current search, gives an empty navigator. A found one is included: with entries 4,
             // 9, 12, starting from 9 gives 9 and 12.
             std::size_t from = all.size();
             for (std::size_t i = 0; i < all.size(); ++i)
                 if (all[i].id == e->entry.id) {
                     from = i;
                     break;
                 }
             return giveObject(out, makeNavigator(s.connection, s.view, {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()}));
         }},
        {"createViewNav", M::Method, 0, 1,
         [](V& s, const Args&, Variant& out) { return giveObject(out, makeNavigator(s.connection, s.view, s.entries({}, true, false))); }},
        {"refresh", M::Method, 0, 0, [](V&, const Args&, Variant&) { return S_OK; }},
        {"FTSearch", M::Method, 1, 2,
         [](V& s, const Args& a, Variant& out) {
             // A negative limit is raised to 0 before the conversion, since a negative double has
             // no defined value as size_t.
             const auto limit = static_cast<std::size_t>(std::max(0.0, argNumber(a, 1)));
             // The search covers the whole database and the limit applies there, before the view
             // comes in. With a limit of 10, ten documents may be found of which four are in this
             // view.
             auto ids = s.connection->server->search({s.view.databaseId}, argText(a, 0), limit);
             s.restriction = std::set<std::int64_t>(ids.begin(), ids.end());
             // Counts entries, not documents: a found document listed twice in the view counts
             // twice.
             return giveLong(out, static_cast<long long>(s.entries({}, true, false).size()));
         }},
    };
    return m;
}

// ---- Databases, directory, session ------------------------------------------------

class DatabaseObject : public Object<DatabaseObject> {
public:
    // May stand for a database that does not exist: db is then empty and path keeps what was asked
    // for. That lets a client open a path first and ask isOpen afterwards.
    DatabaseObject(ConnectionPtr c, std::optional<DatabaseRecord> d, std::string p)
        : connection(std::move(c)), db(std::move(d)), path(std::move(p)) {}
    static const std::vector<Member<DatabaseObject>>& members();
    // The gate for members that need a real database: it refuses with the path when there is none.
    // isOpen, getFilePath and isPublicAddressBook do without it, so they also answer for a missing
    // database.
    const DatabaseRecord& record()
    {
        if (!db)
            refuse(kErrBadArgument, "the database " + path + " does not exist");
        return *db;
    }
    ConnectionPtr connection;
    std::optional<DatabaseRecord> db;
    std::string path;
};

const std::vector<Member<DatabaseObject>>& DatabaseObject::members()
{
    using D = DatabaseObject;
    static const std::vector<Member<D>> m = {
        {"isOpen", M::Method, 0, 0, [](D& s, const Args&, Variant& out) { return giveBool(out, s.db.has_value()); }},
        {"open", M::Method, 0, 0, [](D& s, const Args&, Variant& out) { s.record(); return giveBool(out, true); }},
        {"isPublicAddressBook", M::Method, 0, 0, [](D& s, const Args&, Variant& out) { return giveBool(out, s.db && s.db->addressBook); }},
        {"getFilePath", M::Method, 0, 0, [](D& s, const Args&, Variant& out) { return giveText(out, s.path); }},
        {"getReplicaID", M::Method, 0, 0, [](D& s, const Args&, Variant& out) { return giveText(out, s.record().replicaId); }},
        {"getTitle", M::Method, 0, 0, [](D& s, const Args&, Variant& out) { return giveText(out, s.record().title); }},
        {"getView", M::Method, 1, 1,
         [](D& s, const Args& a, Variant& out) {
             // An unknown view name gives a null object; a missing database is refused by record()
             // before the lookup.
             auto v = s.connection->server->view(s.record().id, argText(a, 0));
             return giveObject(out, v ? ViewObject::make(s.connection, std::move(*v)) : nullptr);
         }},
        {"createDocument", M::Method, 0, 0,
         [](D& s, const Args&, Variant& out) {
             return giveObject(out, makeDocumentObject(s.connection, s.connection->server->newDocument(s.record().id)));
         }},
        // The document of a note id in this database; no object when there is none.
        {"getDocumentByID", M::Method, 1, 1,
         [](D& s, const Args& a, Variant& out) {
             const auto id = noteIdOf(argText(a, 0));
             // 0 is the note id of unsaved documents and names none of the stored ones. Text that
             // is not a note id is treated as an unknown document, not as an error.
             if (!id || *id == 0)
                 return giveObject(out, nullptr);
             auto rec = s.connection->server->load(*id);
             // Note ids count across the whole server, so a valid one may belong to another
             // database; this test keeps it from being handed out here.
             if (!rec || rec->databaseId != s.record().id)
                 return giveObject(out, nullptr);
             return giveObject(out, makeDocumentObject(s.connection, std::move(*rec)));
         }},
        {"getDocumentByUNID", M::Method, 1, 1,
         [](D& s, const Args& a, Variant& out) {
             sql::Store::Transaction tx(s.connection->server->store(), false);
             auto id = s.connection->server->store().documentByUnid(argText(a, 0));
             tx.commit();
             // An unknown universal id is an error with its own code, where getDocumentByID
             // answers a null object. A document removed between this lookup and the load below
             // still gives a null object.
             if (!id)
                 refuse(kErrDocumentMissing, "no document of that universal id");
             return giveObject(out, documentById(s.connection, *id));
         }},
        {"updateFTIndex", M::Method, 0, 1,
         [](D& s, const Args&, Variant&) {
             // Words are indexed as documents are saved; this marks the index built.
             sql::Store::Transaction tx(s.connection->server->store(), true);
             // record() also guards the line after the commit: once it has returned, s.db holds a
             // database and can be used directly. If it refuses, the transaction ends without a
             // commit.
             s.connection->server->store().setFtIndexed(s.record().id);
             tx.commit();
             // isFTIndexed answers from this copy of the record, so the copy is updated too, and
             // after the commit, so that it does not claim what the store failed to keep.
             s.db->ftIndexed = true;
             return S_OK;
         }},
        {"isFTIndexed", M::Method, 0, 0, [](D& s, const Args&, Variant& out) { return giveBool(out, s.record().ftIndexed); }},
        {"FTSearch", M::Method, 1, 2,
         [](D& s, const Args& a, Variant& out) {
             const auto limit = static_cast<std::size_t>(std::max(0.0, argNumber(a, 1)));
             // The ids stay in the order in which the search returned them, and the documents are
             // loaded when the caller asks for them.
             return giveObject(out, makeDocumentCollection(s.connection, s.connection->server->search({s.record().id}, argText(a, 0), limit)));
         }},
        {"getAllDocuments", M::Method, 0, 0,
         [](D& s, const Args&, Variant& out) {
             sql::Store::Transaction tx(s.connection->server->store(), false);
             // Reads ids alone; the documents themselves are loaded one by one as the collection
             // is walked.
             auto ids = s.connection->server->store().documentsOf(s.record().id);
             tx.commit();
             return giveObject(out, makeDocumentCollection(s.connection, std::move(ids)));
         }},
    };
    return m;
}

class DirectoryObject : public Object<DirectoryObject> {
public:
    explicit DirectoryObject(ConnectionPtr c) : connection(std::move(c)) {}
    static const std::vector<Member<DirectoryObject>>& members();
    ConnectionPtr connection;
    // The listing getFirstDatabase took, and the next to give.
    std::vector<DatabaseRecord> listed;
    // Index of the next database in the listing. Asking for the next one before getFirstDatabase
    // finds the listing empty and gives a null object.
    std::size_t next = 0;
};

// The kind of file a listing asks for: the store keeps databases only.
constexpr int32_t kDatabaseFiles = 1247;

HRESULT giveNextDatabase(DirectoryObject& s, Variant& out)
{
    if (s.next >= s.listed.size())
        return giveObject(out, nullptr);
    // The step happens as the database is handed out, and stops at the end, so further calls go on
    // giving a null object. The new object gets its own copy of the record, so a later listing
    // does not affect it.
    const DatabaseRecord& db = s.listed[s.next++];
    return giveObject(out, makeDatabaseObject(s.connection, db, db.path));
}

const std::vector<Member<DirectoryObject>>& DirectoryObject::members()
{
    using D = DirectoryObject;
    static const std::vector<Member<D>> m = {
        {"openDatabaseByReplicaID", M::Method, 1, 1,
         [](D& s, const Args& a, Variant& out) {
             // A missing database is refused here, since a replica id gives no path for an object
             // to stand on; openDatabase below returns an object that is not open.
             auto db = s.connection->server->databaseByReplicaId(argText(a, 0));
             if (!db)
                 refuse(kErrBadArgument, "no database of replica id " + argText(a, 0));
             return giveObject(out, makeDatabaseObject(s.connection, db, db->path));
         }},
        {"openDatabase", M::Method, 1, 2,
         [](D& s, const Args& a, Variant& out) {
             const std::string path = argText(a, 0);
             return giveObject(out, makeDatabaseObject(s.connection, s.connection->server->databaseByPath(path), path));
         }},
        // The server's databases by path, one a call; nothing after the last.
        {"getFirstDatabase", M::Method, 1, 1,
         [](D& s, const Args& a, Variant& out) {
             // Emptied first, so asking for another kind of file ends an earlier walk and gives a
             // null object.
             s.listed.clear();
             s.next = 0;
             if (argNumber(a, 0) == kDatabaseFiles) {
                 sql::Store::Transaction tx(s.connection->server->store(), false);
                 // The listing is taken once, so databases made during the walk do not appear
                 // until getFirstDatabase is called again.
                 s.listed = s.connection->server->store().databases();
                 tx.commit();
             }
             return giveNextDatabase(s, out);
         }},
        {"getNextDatabase", M::Method, 0, 0, [](D& s, const Args&, Variant& out) { return giveNextDatabase(s, out); }},
    };
    return m;
}

// An empty name means the session's own server. Another name must match it without regard to case,
// since a session holds one connection and cannot switch.
void checkServerName(const Connection& c, const std::string& server)
{
    if (!server.empty() && !sameText(server, c.server->name()))
        refuse(kErrBadArgument, "the session reaches only the server " + c.server->name());
}

class SessionObject : public Object<SessionObject> {
public:
    explicit SessionObject(ConnectionPtr c) : connection(std::move(c)) {}
    static const std::vector<Member<SessionObject>>& members();
    ConnectionPtr connection;
};

// The only formula the session evaluates: @Password(item). It answers the
// item's stored hash when the text the item holds now verifies against it,
// and otherwise a new salted hash of that text; an empty text answers empty.
std::string evaluatePassword(Connection& c, const DocumentRecord& doc, const std::string& itemName)
{
    // Reads the record in memory, so the text counts as the client last set it, saved or not.
    const std::string typed = itemText(doc, itemName);
    if (typed.empty())
        return {};
    // Returning the stored hash is what makes a comparison possible: a new hash has a new salt and
    // would differ from the stored one even for the right password. A document that was not saved
    // has nothing to compare with.
    if (doc.id != 0)
        if (auto stored = c.server->load(doc.id)) {
            const std::string hash = itemText(*stored, itemName);
            if (verifyPassword(hash, typed))
                return hash;
        }
    return hashPassword(typed);
}

// The session's members. Its verifyPassword takes the typed text first and the hash second, the
// reverse of the function it calls, so the two arguments are swapped there on purpose.
const std::vector<Member<SessionObject>>& SessionObject::members()
{
    using S = SessionObject;
    static const std::vector<Member<S>> m = {
        {"getUserName", M::Method, 0, 0, [](S& s, const Args&, Variant& out) { return giveText(out, s.connection->user); }},
        {"getServerName", M::Method, 0, 0, [](S& s, const Args&, Variant& out) { return giveText(out, s.connection->server->name()); }},
        {"recycle", M::Method, 0, 0, [](S&, const Args&, Variant&) { return S_OK; }},
        {"getAddressBooks", M::Method, 0, 0,
         [](S& s, const Args&, Variant& out) {
             sql::Store::Transaction tx(s.connection->server->store(), false);
             auto books = s.connection->server->store().addressBooks();
             tx.commit();
             Owned<VectorObject> v(VectorObject::make());
             for (auto& b : books)
                 v->addObject(makeDatabaseObject(s.connection, b, b.path));
             return giveObject(out, v.release());
         }},
        // A third argument true makes the database when it is missing.
        {"getDatabase", M::Method, 2, 3,
         [](S& s, const Args& a, Variant& out) {
             checkServerName(*s.connection, argText(a, 0));
             const std::string path = argText(a, 1);
             auto db = s.connection->server->databaseByPath(path);
             // Creation needs the argument to be present and true; the isMissing test comes before
             // argBool for that reason. Otherwise a missing database gives an object that is not
             // open, and an existing one is used as it is.
             if (!db && !isMissing(a[2]) && argBool(a, 2)) {
                 if (path.empty())
                     refuse(kErrBadArgument, "a database needs a path");
                 db = s.connection->server->createDatabase(path, path, false);
             }
             return giveObject(out, makeDatabaseObject(s.connection, db, path));
         }},
        {"getDbDirectory", M::Method, 1, 1,
         [](S& s, const Args& a, Variant& out) {
             checkServerName(*s.connection, argText(a, 0));
             return giveObject(out, DirectoryObject::make(s.connection));
         }},
        {"createName", M::Method, 1, 1, [](S&, const Args& a, Variant& out) { return giveObject(out, makeNameObject(argText(a, 0))); }},
        {"evaluate", M::Method, 1, 2,
         [](S& s, const Args& a, Variant& out) {
             const std::string formula = argText(a, 0);
             static const std::string kHead = "@Password(";
             std::string item;
             // The head has ten characters, so a formula needs at least twelve to hold a name and
             // the closing bracket. "@Password(HTTPPassword)" has 23, and 23 - 10 - 1 = 12
             // characters from position 10 are the item's name. Another head leaves item empty and
             // is refused below.
             if (formula.size() > kHead.size() + 1 && sameText(formula.substr(0, kHead.size()), kHead) && formula.back() == ')')
                 item = formula.substr(kHead.size(), formula.size() - kHead.size() - 1);
             // These characters would mean a nested call, a quoted text, a list or a second
             // statement, none of which is evaluated; without the test they would be looked up as
             // part of an item's name.
             if (item.empty() || item.find_first_of("()\"[]@;") != std::string::npos)
                 refuse(kErrSelection, "the session evaluates @Password(item) only");
             auto* d = argObjectOf<DocumentObject>(a, 1);
             if (d == nullptr)
                 refuse(kErrBadArgument, "@Password needs a document");
             Owned<VectorObject> v(VectorObject::make());
             // The result is a vector of one even for a single text, so callers read element 0.
             v->addObject(makeValueObject(Value::ofText(evaluatePassword(*s.connection, d->doc->record, item))));
             return giveObject(out, v.release());
         }},
        {"verifyPassword", M::Method, 2, 2,
         [](S&, const Args& a, Variant& out) { return giveBool(out, verifyPassword(argText(a, 1), argText(a, 0))); }},
    };
    return m;
}

}  // namespace

ObjectBase* makeDatabaseObject(const ConnectionPtr& c, std::optional<DatabaseRecord> db, const std::string& path)
{
    return DatabaseObject::make(c, std::move(db), path);
}

// Gives the record a new shared state. The state also holds the connection, so the server stays
// open as long as a document, item or embedded file from it is in use.
ObjectBase* makeDocumentObject(const ConnectionPtr& c, DocumentRecord record)
{
    auto state = std::make_shared<GroupwareDocumentState>();
    state->connection = c;
    state->record = std::move(record);
    return DocumentObject::make(std::move(state));
}

ObjectBase* makeSessionObject(const ConnectionPtr& c) { return SessionObject::make(c); }

// ---- The bridge ----------------------------------------------------------------------

namespace {

constexpr long kLoginRefused = 4486;
constexpr long kServerUnavailable = 4489;
// 1 << 20 is 1048576 bytes. StreamObject::read allocates the whole block before reading, so this
// bounds what one call can ask for.
constexpr std::size_t kMaxStreamBlock = 1 << 20;

class ExceptionObject : public Object<ExceptionObject> {
public:
    ExceptionObject(long i, std::string t) : id(i), text(std::move(t)) {}
    static const std::vector<Member<ExceptionObject>>& members();
    long id;
    std::string text;
};

const std::vector<Member<ExceptionObject>>& ExceptionObject::members()
{
    static const std::vector<Member<ExceptionObject>> m = {
        {"id", M::Get, 0, 0, [](ExceptionObject& s, const Args&, Variant& out) { return giveLong(out, s.id); }},
        {"text", M::Get, 0, 0, [](ExceptionObject& s, const Args&, Variant& out) { return giveText(out, s.text); }},
    };
    return m;
}

// The client's entry point: it makes sessions and covers what needs plain VARIANTs or byte arrays.
// The one thing it remembers between calls is why the last getSession failed.
class BridgeObject : public Object<BridgeObject> {
public:
    static const std::vector<Member<BridgeObject>>& members();
    std::optional<std::pair<long, std::string>> lastException;
};

const std::vector<Member<BridgeObject>>& BridgeObject::members()
{
    using B = BridgeObject;
    static const std::vector<Member<B>> m = {
        {"getSession", M::Method, 3, 3,
         [](B& s, const Args& a, Variant& out) {
             // Dropped before the attempt, so after a success no failure of an earlier call is
             // reported.
             s.lastException.reset();
             try {
                 return giveObject(out, makeSessionObject(connect(argText(a, 0), argText(a, 1), argText(a, 2))));
             } catch (const Error& e) {
                 // Login errors get one id and the store's other errors the second. The exception
                 // is thrown on, so the call still fails; the client then asks
                 // getSessionKestoException for the reason.
                 s.lastException = {e.code() == kErrLogin ? kLoginRefused : kServerUnavailable, e.what()};
                 throw;
             }
         }},
        {"getSessionKestoException", M::Method, 0, 0,
         [](B& s, const Args&, Variant& out) {
             // Gives a null object if no getSession failed since the last attempt began. Reading
             // does not clear the failure, so it can be asked for again.
             return giveObject(out, s.lastException ? ExceptionObject::make(s.lastException->first, s.lastException->second) : nullptr);
         }},
        {"getRichTextItem", M::Method, 1, 1,
         [](B&, const Args& a, Variant& out) {
             auto* item = argObjectOf<ItemObject>(a, 0);
             if (item == nullptr || item->item().type != kItemRichText)
                 refuse(kErrBadArgument, "no rich-text item");
             // The same object goes back to the caller, and giveObject takes over a reference.
             // Without this AddRef the caller's two releases would meet one reference, and the
             // object would be deleted while still in use.
             item->AddRef();
             return giveObject(out, item);
         }},
        {"readBytesFromInputStream", M::Method, 2, 2,
         [](B&, const Args& a, Variant& out) {
             auto* stream = argObjectOf<StreamObject>(a, 0);
             const double n = argNumber(a, 1);
             // The size is checked before read() allocates it. An object that is no stream of this
             // library fails the cast and is refused here too.
             if (stream == nullptr || n < 1 || n > static_cast<double>(kMaxStreamBlock))
                 refuse(kErrBadArgument, "a stream and a block size are needed");
             // The bytes are read before the array exists, so a read that throws has no array to
             // leak.
             const std::string bytes = stream->read(static_cast<std::size_t>(n));
             SAFEARRAY* array = plat::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
             if (array == nullptr)
                 return E_OUTOFMEMORY;
             void* data = nullptr;
             plat::SafeArrayAccessData(array, &data);
             // At the end of the stream the array has no elements, which tells the client to stop.
             // The copy is skipped then because data may be null, and memcpy does not allow that
             // even for zero bytes.
             if (!bytes.empty())
                 std::memcpy(data, bytes.data(), bytes.size());
             plat::SafeArrayUnaccessData(array);
             out.clear();
             out.vt = VT_ARRAY | VT_UI1;
             // The VARIANT owns the array from here on and frees it when cleared.
             out.parray = array;
             return S_OK;
         }},
        {"objectToVariant", M::Method, 1, 1, [](B&, const Args& a, Variant& out) { return objectToVariant(a, 0, out); }},
        {"newVector", M::Method, 0, 0, [](B&, const Args&, Variant& out) { return giveObject(out, VectorObject::make()); }},
        {"setDocumentProperty", M::Method, 3, 4,
         [](B&, const Args& a, Variant&) {
             auto* d = argObjectOf<DocumentObject>(a, 0);
             const std::string name = argText(a, 1);
             if (d == nullptr || name.empty())
                 refuse(kErrBadArgument, "a document and an item name are needed");
             // Stores a single value under the name; replaceItemValue on the document is the way
             // to store several. The optional fourth argument is not read.
             setItem(d->doc->record, name, {argValue(a, 2)});
             return S_OK;
         }},
    };
    return m;
}

}  // namespace

ObjectBase* makeBridgeObject() { return BridgeObject::make(); }

ConnectionPtr connect(const std::string& machine, const std::string& user, const std::string& password)
{
    // A session reaches a server that is there; it never makes one (that is
    // velcorsetup's work), so a name nobody set up leaves nothing on disk.
    if (!Server::exists(machine))
        throw Error(kErrStorage, "no server " + machine);
    // Built step by step and returned at the end. An error on the way drops the last reference,
    // which closes the server again.
    auto c = std::make_shared<Connection>();
    c->server = std::make_unique<Server>(machine);
    // Users are found through the address book's "($Users)" view. Without the book or the view
    // nobody can be checked, so it counts as a refused login and not as a storage error.
    const auto book = c->server->databaseByPath(kAddressBookPath);
    const auto users = book ? c->server->view(book->id, "($Users)") : std::nullopt;
    if (!users)
        throw Error(kErrLogin, "the server has no address book");
    sql::Store::Transaction tx(c->server->store(), false);
    auto found = c->server->store().entries(*users, {Value::ofText(user)}, true, false);
    std::optional<DocumentRecord> person;
    // An empty user name is turned down even if the view has an entry with an empty key. Of
    // several entries under a name the first one counts.
    if (!found.empty() && !user.empty())
        person = c->server->store().loadDocument(found.front().documentId);
    tx.commit();
    // Unknown users cost the same check as known ones.
    static const std::string dummy = hashPassword("no user has this password");
    const std::string hash = person ? itemText(*person, "HTTPPassword") : dummy;
    // The password check stands first on purpose: with the operands swapped, || would skip it for
    // an unknown user. The second test is still needed, since the text behind the dummy hash would
    // pass the first. Both cases give the same message.
    if (!verifyLoginPassword(hash, password, machine) || !person)
        throw Error(kErrLogin, "wrong user name or password");
    // The session goes by the full name in the person document, not by what was typed at login;
    // getUserName reports this one.
    c->user = itemText(*person, "FullName");
    // Made last because it works on the server the connection owns and on the name just set.
    c->library = std::make_unique<Library>(*c->server, c->user);
    return c;
}

}  // namespace velcor::com
