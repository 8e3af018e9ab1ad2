// server/repository/velcordoc/objdinternal.h — what the modules of the object
// layer share: late-bound calls by member name, the groupware document
// operations (database opener, document finder, items, saver) and the
// attachment store and fetch.
#pragma once

#include "server/repository/velcordoc/objd.h"

#include "core/objects/keyed/dataobj.h"
#include "platform/com.h"
#include "platform/variant.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CpDoc;

namespace objd {

using plat::Variant;

// One held reference to an automation object.
class Disp {
public:
    Disp() = default;
    explicit Disp(plat::IDispatch* adopted) : p_(adopted) {}
    Disp(const Disp& o) : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    Disp& operator=(Disp o)
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Disp()
    {
        if (p_)
            p_->Release();
    }
    plat::IDispatch* get() const { return p_; }
    plat::IDispatch* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    plat::IDispatch* p_ = nullptr;
};

// The arguments of one call, in call order.
using Args = std::vector<Variant>;
Args args();
template <class... V>
Args args(V&&... v)
{
    Args out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}
Variant text(const std::string& s);
Variant number(double n);
Variant integer(LONG n);
Variant boolean(bool b);
Variant object(const Disp& d);
// A date VARIANT whose value is the given number (the bridge's seconds).
Variant dateValue(double n);

// One call: GetIDsOfNames (locale 0x400), then Invoke. A dispatch exception
// hands its 16-bit code to *code when asked.
struct Outcome {
    HRESULT hr = S_OK;
    WORD code = 0;
    Variant value;
};
Outcome invoke(const Disp& target, const char* name, Args arguments = {},
               WORD flags = plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET);
HRESULT put(const Disp& target, const char* name, Variant value, bool byReference = false);

// The result as an object: anything but a dispatch object gives E_FAIL.
HRESULT callObject(Disp* out, const Disp& target, const char* name, Args arguments = {}, WORD* code = nullptr);
// The result as text (VariantChangeType), number or boolean (true only as -1).
HRESULT callText(std::string* out, const Disp& target, const char* name, Args arguments = {});
HRESULT callLong(LONG* out, const Disp& target, const char* name, Args arguments = {});
HRESULT callBool(bool* out, const Disp& target, const char* name, Args arguments = {});
HRESULT callVoid(const Disp& target, const char* name, Args arguments = {});

// The context's objects, with a reference of their own.
Disp held(plat::IDispatch* p);

// Fixed text fields: read up to the NUL, written cut to fit.
std::string fieldText(const char* field, std::size_t size);
void storeText(char* field, std::size_t size, const std::string& value);
template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    return fieldText(field, N);
}
template <std::size_t N>
void storeText(char (&field)[N], const std::string& value)
{
    storeText(field, N, value);
}
bool equalNoCase(const std::string& a, const std::string& b);

// Runs body; an exception becomes E_OUTOFMEMORY or E_FAIL.
template <class Body>
HRESULT guarded(Body body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// ---- Groupware documents ----------------------------------------------------------

inline constexpr const char* kAllObjectsView = "AllVyxObjects";
// The groupware store's exception code of a document that is gone (never
// made, or removed), and the result its calls answer with it.
inline constexpr WORD kObjdDocumentMissingCode = 50581;
inline constexpr HRESULT kObjdDocumentMissing = plat::hresult(0x80040000u | kObjdDocumentMissingCode);
inline constexpr const char* kKeyItem = "VYXObjKey";
inline constexpr const char* kFileItem = "VYXFileAttachments";
inline constexpr char kKeyJoin = 0x05;

// The product database's path: "quorldoc/<word><base>.znq" from the part of
// the base name after its last "/" and "\".
std::string productDatabasePath(int number, const ObjdContext* context);
// The database of slot number 1 to 6, opened on first use (E_FAIL outside).
HRESULT openDatabase(Disp* out, int number, ObjdContext* context);
// The document keyed type name, character 5, key. Without create a missing
// document is E_FAIL; with it a new one is made and keyed.
HRESULT findDocument(Disp* out, const Disp& database, const std::string& typeName, const std::string& key, bool create);
// The text stored as a document's key: type name, character 5, key; a key
// that would not fit in 260 characters keeps its head and ends in a digest
// of the whole key, so two long keys never share a document.
std::string documentKey(const std::string& typeName, const std::string& key);
HRESULT writeItem(const Disp& document, const char* item, Variant value);
HRESULT writeTextItem(const Disp& document, const char* item, const std::string& value);
HRESULT writeLongItem(const Disp& document, const char* item, LONG value);
// A missing item reads as empty or 0.
HRESULT readTextItem(std::string* out, const Disp& document, const char* item);
HRESULT readLongItem(LONG* out, const Disp& document, const char* item);
// save(true, false, false) must answer true; the objects view is refreshed.
// Saves the document; kObjdDocumentMissing when another session removed it
// since it was opened.
HRESULT saveDocument(const Disp& document);
// Called with each document a queue search has read, while the walk stands
// on it; empty in the product. The tests remove documents there, as another
// session would between two steps of the walk.
std::function<void(const Disp&)>& queueWalkHook();

// ---- Attachments ----------------------------------------------------------------------

// Whether the session's server is this computer (the embedded form).
bool serverIsLocal(const ObjdContext* context);
// Replaces the document's file; saves in the text form (the caller saves the
// embedded form).
HRESULT attachmentStore(const Disp& document, const std::string& path, ObjdContext* context);
// The document's file into folder under its stored name; its path into *path.
HRESULT attachmentFetch(std::string* path, const std::string& folder, bool embedded, const Disp& document,
                        ObjdContext* context);

// ---- Folders of the library ----

// The kinds of a type-1 folder id (the low bits of its kind word).
enum FolderKind : DWORD { kRoom = 0, kCabinet = 1, kBinder = 2 };

// ---- Documents of the library ------------------------------------------------------------

// The system properties every document has: property name and display name.
std::vector<std::pair<std::string, std::string>> systemPropertyNames();

// The item name of a system property (empty for other names); *isDate, when
// asked, tells whether the property holds a date.
std::string systemItemName(const std::string& property, bool* isDate = nullptr);
// The system property stored in an item, empty when none is.
std::string systemPropertyOfItem(const std::string& item);
// A lifecycle state number as its state name; other texts stay.
std::string lifeCycleStateName(const std::string& digits);
// The latest revision of a document by its item id.
HRESULT openLatestDocument(Disp* out, const std::string& itemId, ObjdContext* context);
// A property of a library document as text: a system property, or a field
// of its document type (a date in the product's time text); an empty name
// gives an empty text.
HRESULT readDocumentProperty(std::string* out, const Disp& document, const std::string& name);

// ---- Document searches -------------------------------------------------------------------

// The full-text query of a criteria search: the criteria list and the
// file-content criteria list (VyxCriteria), values with the session's
// parameters put in. Item names, operators and connectors outside the query
// language, or a date that cannot be read, give E_INVALIDARG; every value
// goes in as the language's data, so no value changes what the query does.
HRESULT buildQueryText(std::string* out, bool allVersions, const utlVyxList& criteria, const utlVyxList& contents,
                       const LibSession* session);
// Get view (document command 10): the row of one document by its item id,
// with the columns of the view definition (6656 bytes), through the
// document views (E_FAIL when none holds it), or, when the view definition's
// source word asks for it, from the latest revision through the
// document-library API.
HRESULT getViewRow(DocSearchResults* results, const std::string& itemId, const BYTE* viewDefinition,
                   ObjdContext* context);
// The number of cabinets the searches keep open (at most 20).
std::size_t cachedCabinetCount(const ObjdContext* context);
// Closes the cabinet cache of the searches (the driver's logout).
void releaseSearchCache(ObjdContext* context);

// The fixed definition of a system property: false for other names.
bool systemPropertyDefinition(const std::string& name, std::string* display, bool* required, bool* readOnly,
                              DWORD* type);
// Object reads of the kinds kept outside the product databases: a property
// definition (kind 2) from the document library, whose record is replaced
// by the definition found (by name, or as a view column when its source word
// is 2); a user (kind 31) with the person fields of the directory.
HRESULT readPropertyDefinition(DmObj* object, ObjdContext* context);
HRESULT readUserObject(DmObj* object, ObjdContext* context);

// The person document of a user in the public address books (by any of
// his names, looked up in lower case).
HRESULT findPerson(Disp* out, const std::string& user, ObjdContext* context);

// The compound-document link search below the tree's node (its children
// or its parents, as the search record asks); only the database open fails.
HRESULT cpDocListSearch(DmObj* search, CpDoc* tree, ObjdContext* context);

// ---- Stored forms -------------------------------------------------------------------

struct DataObjDeleter {
    void operator()(DataObj* d) const { vyxdataobj_DataObjAllocFree(&d); }
};
using DataObjPtr = std::unique_ptr<DataObj, DataObjDeleter>;
// The stored form of an object (library type 1) with its type name and key.
HRESULT storedFormOf(DataObjPtr* out, DmObj* object);
// A request document of a queue view read into the stored form of its kind
// (key from its key item, fields from its items); the header carries only
// the kind and the library type.
HRESULT readRequestDocument(DataObjPtr* out, LONG kind, const Disp& document);
// A compound-document link document read into the link record (kind 4,
// initialised by the caller); E_FAIL for a link that names neither of its
// documents nor its reference word.
HRESULT readCpDocLinkDocument(DmObj* link, const Disp& document);
// A publish configuration document's name, code word (every bit field) and
// its two last numbers.
HRESULT readPublishCfgDocument(std::string* name, DWORD* code, LONG* number, LONG* last, const Disp& document);

}  // namespace objd
