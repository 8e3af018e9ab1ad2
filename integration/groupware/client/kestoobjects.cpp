// integration/groupware/client/kestoobjects.cpp — the stand-in's session, UI
// workspace, databases, documents, items and embedded files, and the logic
// of the support database's two forms.

#include "integration/groupware/client/kestoobjects.h"

#include "integration/groupware/client/kesto.h"
#include "integration/groupware/client/mailsend.h"
#include "integration/groupware/client/notefile.h"

#include "platform/file.h"
#include "platform/safearray.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <unistd.h>

namespace kesto {
namespace {

// The folder embedded files are copied through, the process's own (made
// anew, owner-only, in the folder of temporary files) and kept while it runs:
// the store copies a pending file at the next save. Empty when none could be
// made.
const std::string& copyFolder()
{
    // The lambda runs once, on the first call, and C++ makes other threads wait for it. mkdtemp
    // writes the final name over the six X characters of pattern, so the string returned is the
    // real folder. A failure is remembered as well: each later call gets the same empty string,
    // which appendRichText and send both test before they build a path.
    static const std::string folder = [] {
        std::string pattern = plat::tempFolder() + "kesto-copy-XXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    return folder;
}

// ---- Dispatch by member name ----------------------------------------------------------

std::mutex gLogLock;
// Guarded by gLogLock together with gLog, so that switching the log and adding an entry can't
// overlap.
bool gLogOn = false;
std::vector<std::string> gLog;
// Counts the forms whose logic EditDocument has started. It is raised before the logic runs, so a
// form that then fails is counted too. It is atomic because it is read and raised without a lock.
std::atomic<int> gFormsOpened{0};

// Adds one entry for a call: the member's name, with the first argument in brackets if that is a
// string. GetFirstItem with "Subject" gives "GetFirstItem(Subject)", while CopyItem, whose first
// argument is an object, gives just "CopyItem". Later arguments are not logged.
void logCall(const char* name, const Args& a)
{
    std::lock_guard<std::mutex> hold(gLogLock);
    if (!gLogOn)
        return;
    std::string entry = name;
    if (!a.empty() && a[0] && a[0]->vt == VT_BSTR)
        entry += "(" + plat::bstrToUtf8(a[0]->bstrVal) + ")";
    gLog.push_back(entry);
}

// The reference counting and the parts of IDispatch that are the same for each object here.
// Object<T> adds the lookup and the call by name.
class ObjectBase : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // No type library stands behind these objects, so a caller gets IDispatch or nothing and
        // has to reach members by name. The reference added here belongs to the caller.
        if (iid == plat::IID_IUnknown || iid == plat::IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is copied to left before the test, since after the delete refs_ no longer
        // exists and must not be read for the return value.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        // GetTypeInfoCount reports zero descriptions, so each index asked for here is out of
        // range.
        return DISP_E_BADINDEX;
    }
    virtual ~ObjectBase() = default;

private:
    // Starts at one: whoever writes new owns that first reference. That is why giveObject can take
    // a new object without AddRef, while an object that something else still holds needs an AddRef
    // first.
    std::atomic<ULONG> refs_{1};
};

// One row of a class's member table. The handler is a plain function pointer, so the lambdas in
// the tables can't capture anything and get their object through self. A handler writes its result
// to out and reports an error by its return value or by throwing Failure.
template <class T>
struct Member {
    const char* name;
    HRESULT (*handler)(T& self, const Args& args, Variant& out);
};

// Gives T its IDispatch calls from the table T::members(). T derives from Object<T>, which is what
// makes the cast of *this to T in Invoke valid.
template <class T>
class Object : public ObjectBase {
public:
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, plat::LCID, plat::DISPID* ids) override
    {
        if (names == nullptr || ids == nullptr || count == 0)
            return E_INVALIDARG;
        // The first name is the member and any further ones are parameter names, which these
        // tables don't hold. Asking for a member with a parameter name therefore fills in the
        // member's id, marks the rest unknown and returns DISP_E_UNKNOWNNAME.
        const std::string wanted = plat::bstrToUtf8(names[0]);
        const auto& m = T::members();
        for (std::size_t i = 0; i < m.size(); ++i)
            if (sameText(m[i].name, wanted)) {
                // An id is the row's position plus one, so for a NameObject "Common" is 1,
                // "Canonical" 2 and "Abbreviated" 3. Ids belong to one class: the same number
                // means another member on another type, and moving rows changes the ids.
                ids[0] = static_cast<plat::DISPID>(i + 1);
                for (UINT k = 1; k < count; ++k)
                    ids[k] = plat::DISPID_UNKNOWN;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        ids[0] = plat::DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    // Runs the handler behind an id and turns its exceptions into HRESULTs, since a C++ exception
    // must not leave a COM call. The flags are not looked at, so reading a property and calling a
    // method go the same way.
    HRESULT Invoke(plat::DISPID id, REFIID, plat::LCID, WORD, plat::DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT*) override
    {
        const auto& m = T::members();
        if (id < 1 || static_cast<std::size_t>(id) > m.size())
            return DISP_E_MEMBERNOTFOUND;
        // IDispatch passes arguments last first: for f(a, b), rgvarg[0] is b and rgvarg[1] is a.
        // Walking down from cArgs puts them back in written order. The list holds pointers into
        // the caller's variants, valid only during this call.
        Args args;
        if (params)
            for (UINT i = params->cArgs; i > 0; --i) {
                const VARIANT* v = &params->rgvarg[i - 1];
                if (v->vt == (VT_BYREF | VT_VARIANT))
                    v = v->pvarVal;
                // DISP_E_PARAMNOTFOUND is how a caller marks an optional argument it left out. It
                // becomes a null pointer and keeps its place, so the arguments after it don't move
                // up. Handlers must therefore test both the size of the list and the pointer.
                args.push_back(v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND ? nullptr : v);
            }
        const Member<T>& member = m[static_cast<std::size_t>(id - 1)];
        logCall(member.name, args);
        Variant out;
        HRESULT hr = S_OK;
        try {
            hr = member.handler(static_cast<T&>(*this), args, out);
        } catch (const Failure& f) {
            hr = f.hr();
            // With an EXCEPINFO the caller gets the message and the real code in scode, and the
            // call itself returns DISP_E_EXCEPTION as IDispatch requires. Without one, the
            // failure's own code is returned directly.
            if (exception) {
                *exception = EXCEPINFO{};
                exception->scode = hr;
                exception->bstrDescription = plat::bstrFromUtf8(f.what());
                hr = DISP_E_EXCEPTION;
            }
        } catch (const std::exception&) {
            hr = E_FAIL;
        }
        // The old content of result is released before it is overwritten, and detach passes
        // ownership to the caller. On failure result is left as it was.
        if (SUCCEEDED(hr) && result) {
            plat::VariantClear(result);
            *result = out.detach();
        }
        return hr;
    }
};

// An argument that is absent, left out or null gives an empty string, so a handler can't tell it
// from an empty one. Handlers that must know the difference test the list themselves, as CopyItem
// and Send do for their second argument.
std::string argText(const Args& a, std::size_t i)
{
    return i < a.size() && a[i] ? textOf(*a[i]) : std::string();
}
// Converts as VARIANT rules do, so a number or a fitting string will serve as well. An absent or
// unconvertible argument counts as false, not as an error.
bool argBool(const Args& a, std::size_t i)
{
    if (i >= a.size() || a[i] == nullptr)
        return false;
    Variant b;
    if (FAILED(plat::VariantChangeType(&b, a[i], 0, VT_BOOL)))
        return false;
    return b.boolVal != 0;
}
// Zero stands for a missing argument, for one that can't be converted and for a real zero alike.
int32_t argNumber(const Args& a, std::size_t i)
{
    Variant n;
    if (i >= a.size() || a[i] == nullptr || FAILED(plat::VariantChangeType(&n, a[i], 0, VT_I4)))
        return 0;
    return n.lVal;
}
// The argument as one of this program's own objects, or null if it is absent or of another class;
// the dynamic_cast tells the classes apart. The pointer is borrowed from the argument: a handler
// that keeps it beyond the call must AddRef it, as EditDocument does.
template <class T>
T* argObject(const Args& a, std::size_t i)
{
    if (i >= a.size() || a[i] == nullptr || a[i]->vt != VT_DISPATCH || a[i]->pdispVal == nullptr)
        return nullptr;
    return dynamic_cast<T*>(static_cast<ObjectBase*>(a[i]->pdispVal));
}
// Builds an argument list in the order written. The fold pushes each value by forwarding it, so
// temporaries are moved into the list and named variables are copied.
template <class... V>
std::vector<Variant> vars(V&&... v)
{
    std::vector<Variant> out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}

HRESULT giveText(Variant& out, const std::string& text)
{
    out = Variant::ofText(text);
    return S_OK;
}
HRESULT giveBool(Variant& out, bool b)
{
    out = Variant::ofBool(b);
    return S_OK;
}
// Takes over the reference; null gives an object variant without one.
HRESULT giveObject(Variant& out, IDispatch* object)
{
    out.clear();
    out.vt = VT_DISPATCH;
    out.pdispVal = object;
    return S_OK;
}
// A one-dimensional array of VARIANTs taken over; VT_EMPTY when there are none and emptyWhenNone.
HRESULT giveArray(Variant& out, std::vector<Variant> elements, bool emptyWhenNone)
{
    out.clear();
    if (elements.empty() && emptyWhenNone)
        return S_OK;
    // With emptyWhenNone false, an empty list becomes a real array of no elements, with bounds 0
    // and -1, so a caller's loop from lower to upper bound runs zero times. SafeArrayPutElement
    // copies each variant, and the vector's own ones are released on return.
    SAFEARRAY* array = plat::SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    if (array == nullptr)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i)
        plat::SafeArrayPutElement(array, &i, &elements[static_cast<std::size_t>(i)]);
    out.vt = VT_ARRAY | VT_VARIANT;
    out.parray = array;
    return S_OK;
}

// ---- Names -------------------------------------------------------------------------------

// "CN=Ann Lee/OU=Sales/O=Acme" as "Ann Lee/Sales/Acme".
std::string abbreviatedName(const std::string& name)
{
    std::string out;
    std::size_t at = 0;
    // The test is <= so that the part after the last slash is handled; there end is the size of
    // the name, and at becomes size + 1, which ends the loop.
    while (at <= name.size()) {
        const std::size_t end = std::min(name.find('/', at), name.size());
        std::string part = name.substr(at, end - at);
        const std::size_t eq = part.find('=');
        // Only labels of up to two characters are cut, such as CN, OU, O and C. "OU=Sales" has its
        // sign at position 2 and becomes "Sales"; "Room=12" has it at 4 and stays whole.
        if (eq != std::string::npos && eq <= 2)
            part = part.substr(eq + 1);
        out += (out.empty() ? "" : "/") + part;
        at = end + 1;
    }
    return out;
}

// A name taken apart on request. No form of it is checked: "Canonical" gives back the text it was
// created with, unchanged, and the other two are cut from that text.
class NameObject : public Object<NameObject> {
public:
    explicit NameObject(std::string n) : name(std::move(n)) {}
    static const std::vector<Member<NameObject>>& members()
    {
        static const std::vector<Member<NameObject>> m = {
            {"Common", [](NameObject& s, const Args&, Variant& out) { return giveText(out, commonName(s.name)); }},
            {"Canonical", [](NameObject& s, const Args&, Variant& out) { return giveText(out, s.name); }},
            {"Abbreviated", [](NameObject& s, const Args&, Variant& out) { return giveText(out, abbreviatedName(s.name)); }},
        };
        return m;
    }
    std::string name;
};

// ---- Embedded files, items ----------------------------------------------------------------

constexpr int kAttachmentType = 1454;

// A file inside a rich-text item. Nothing is cached: each member calls the store's own object, so
// after "Remove" the further calls meet whatever the store then answers.
class EmbeddedObject : public Object<EmbeddedObject> {
public:
    explicit EmbeddedObject(Ref f) : file(std::move(f)) {}
    static const std::vector<Member<EmbeddedObject>>& members()
    {
        using E = EmbeddedObject;
        static const std::vector<Member<E>> m = {
            {"Type", [](E&, const Args&, Variant& out) { return giveText(out, std::to_string(kAttachmentType)); }},
            {"Source", [](E& s, const Args&, Variant& out) { return giveText(out, callText(s.file, "getSource")); }},
            {"Name", [](E& s, const Args&, Variant& out) { return giveText(out, callText(s.file, "getName")); }},
            {"ExtractFile",
             [](E& s, const Args& a, Variant&) {
                 call(s.file, "extractFile", vars(Variant::ofText(argText(a, 0))));
                 return S_OK;
             }},
            {"Remove", [](E& s, const Args&, Variant&) { call(s.file, "remove"); return S_OK; }},
        };
        return m;
    }
    Ref file;
};

class DocumentObject;

// One item of a document. Rich text and plain values take different paths through the store, so
// most methods ask richText() first. Besides being handed to callers, it is built as a local by
// copyItem's callers and by Paste just to use appendRichText or copyItem.
class ItemObject : public Object<ItemObject> {
public:
    ItemObject(ConnectionPtr c, Ref d, Ref i, std::string n)
        : connection(std::move(c)), document(std::move(d)), item(std::move(i)), name(std::move(n))
    {
    }
    static const std::vector<Member<ItemObject>>& members();

    bool richText() { return static_cast<int>(callNumber(item, "getType")) == static_cast<int>(kRichTextType); }
    // The item's values as variants. Rich text counts as a single value, its plain text without
    // the files. For other items each value of the store's list becomes one variant, in the list's
    // order.
    std::vector<Variant> values()
    {
        std::vector<Variant> out;
        if (richText()) {
            out.push_back(Variant::ofText(callText(item, "getValueString")));
            return out;
        }
        for (const Ref& value : elementsOf(callObject(item, "getValues"))) {
            Variant v = call(connection->bridge, "objectToVariant", vars(objectVariant(value)));
            // The bridge gives a date as seconds, while a VT_DATE variant counts days. Without
            // this step callers would read a time as a huge day number. putItemValue makes the
            // opposite conversion on the way in.
            if (v.vt == VT_DATE)
                v.date = oleDateOfSeconds(v.date);
            out.push_back(std::move(v));
        }
        return out;
    }
    std::string text()
    {
        if (richText())
            return callText(item, "getValueString");
        std::string joined;
        // Several values become one line: "a" and "b" give "a, b". The separator is written only
        // once there is text before it, so empty values at the start leave no mark.
        for (const Variant& v : values())
            joined += (joined.empty() ? "" : ", ") + textOf(v);
        return joined;
    }
    // Appends the text and embedded files of another rich-text item.
    void appendRichText(ItemObject& from)
    {
        // The text goes in before the files, so the files end up behind all of the copied text and
        // not at the places they had in the source.
        call(item, "appendText", vars(Variant::ofText(callText(from.item, "getValueString"))));
        const std::string& scratch = copyFolder();
        if (scratch.empty())
            throw Failure(E_FAIL, "no folder to copy the embedded files through");
        for (const Ref& file : elementsOf(callObject(from.item, "getEmbeddedObjects"))) {
            // The mail's sender named the file: its last part only, in the
            // process's own folder.
            const std::string source = callText(file, "getSource");
            // Only the last part of the path is kept, so "docs/plan.txt" is written as "plan.txt"
            // in the copy folder. A part that isPlainFileName turns down is replaced by a fixed
            // name. This concerns the file on disk only; the item still receives the source name
            // as its last argument.
            std::string name = std::filesystem::path(source).filename().string();
            if (!plat::isPlainFileName(name))
                name = "attachment";
            const auto path = std::filesystem::path(scratch) / name;
            // The store can't move a file from one item to another directly here, so it is written
            // to disk and embedded again from there. The extraction has to come first, as
            // embedObject is given the path.
            call(file, "extractFile", vars(Variant::ofText(path.string())));
            call(item, "embedObject",
                 vars(Variant::ofI4(kAttachmentType), Variant::ofText(""), Variant::ofText(path.string()), Variant::ofText(source)));
        }
        // The store copies a pending file at the next save; keep it until then
        // (the folder is the process's own and reused).
    }

    ConnectionPtr connection;
    Ref document;
    Ref item;
    std::string name;
};

const std::vector<Member<ItemObject>>& ItemObject::members()
{
    using I = ItemObject;
    static const std::vector<Member<I>> m = {
        {"Type", [](I& s, const Args&, Variant& out) { return giveText(out, std::to_string(static_cast<int>(callNumber(s.item, "getType")))); }},
        {"Name", [](I& s, const Args&, Variant& out) { return giveText(out, s.name); }},
        {"Text", [](I& s, const Args&, Variant& out) { return giveText(out, s.text()); }},
        {"Values", [](I& s, const Args&, Variant& out) { return giveArray(out, s.values(), false); }},
        {"IsNames", [](I& s, const Args&, Variant& out) { return giveBool(out, !s.richText() && isNamesItem(s.name)); }},
        {"EmbeddedObjects",
         [](I& s, const Args&, Variant& out) {
             std::vector<Variant> files;
             // A plain item has no files, so it skips the store call and gives VT_EMPTY, the same
             // answer as rich text without files. Callers have to test for VT_EMPTY before they
             // read array bounds.
             if (s.richText())
                 for (const Ref& f : elementsOf(callObject(s.item, "getEmbeddedObjects"))) {
                     Variant v;
                     giveObject(v, new EmbeddedObject(f));
                     files.push_back(std::move(v));
                 }
             return giveArray(out, std::move(files), true);
         }},
        {"AppendText",
         [](I& s, const Args& a, Variant&) {
             call(s.item, "appendText", vars(Variant::ofText(argText(a, 0))));
             return S_OK;
         }},
        {"AppendRTItem",
         [](I& s, const Args& a, Variant&) {
             auto* from = argObject<ItemObject>(a, 0);
             // Both sides are checked before anything is appended, because appendRichText itself
             // assumes two rich-text items.
             if (from == nullptr || !from->richText() || !s.richText())
                 throw Failure(E_INVALIDARG, "AppendRTItem takes a rich-text item");
             s.appendRichText(*from);
             return S_OK;
         }},
    };
    return m;
}

// ---- Documents ----------------------------------------------------------------------------

class DocumentObject : public Object<DocumentObject> {
public:
    DocumentObject(ConnectionPtr c, Ref d) : connection(std::move(c)), document(std::move(d)) {}
    static const std::vector<Member<DocumentObject>>& members();

    // Gives a new wrapper with one reference, which the caller has to pass on or release, or null
    // when there is no such item. The name is read back from the store, so it has the stored
    // spelling and not the one asked for.
    IDispatch* item(const std::string& name)
    {
        Ref i = callObject(document, "getFirstItem", vars(Variant::ofText(name)));
        if (!i)
            return nullptr;
        return new ItemObject(connection, document, i, callText(i, "getName"));
    }
    std::string text(const std::string& name)
    {
        return callText(document, "getItemValueString", vars(Variant::ofText(name)));
    }
    void copyItem(ItemObject& from, const std::string& name)
    {
        // Rich text is built anew: the old item goes first, so that the copy replaces it and is
        // not added to it. The target is a local wrapper, needed only for its appendRichText.
        if (from.richText()) {
            call(document, "removeItem", vars(Variant::ofText(name)));
            Ref rt = callObject(document, "createRichTextItem", vars(Variant::ofText(name)));
            ItemObject target(connection, document, rt, name);
            target.appendRichText(from);
            return;
        }
        Ref values = callObject(connection->bridge, "newVector");
        // Values go from store to store, so dates stay in the store's seconds here. Converting
        // them as values() does would write day numbers into the document. The whole list is
        // collected first and written in one call, which keeps an item of several values together.
        for (const Ref& value : elementsOf(callObject(from.item, "getValues")))
            call(values, "addElement", vars(call(connection->bridge, "objectToVariant", vars(objectVariant(value)))));
        call(document, "replaceItemValue", vars(Variant::ofText(name), objectVariant(values)));
    }
    void send(const std::string& recipientsText);
    // Compares the path in the form databasePathOf gives it, the same form openDatabase uses for
    // its test, so different spellings of one path come out alike. A document without a parent
    // database counts as from elsewhere.
    bool fromSupportDatabase()
    {
        Ref db = callObject(document, "getParentDatabase");
        return db && databasePathOf(callText(db, "getFilePath")) == kSupportDatabaseName;
    }

    ConnectionPtr connection;
    Ref document;
};

const std::vector<Member<DocumentObject>>& DocumentObject::members()
{
    using D = DocumentObject;
    // The item takes the value (a list as the store's vector); the stand-in
    // replaces where the client would append a second item of the name.
    static constexpr auto putItemValue = [](D& s, const Args& a, Variant& out) {
        Variant value;
        // The value is copied because the steps below change it, and the argument belongs to the
        // caller. Without a second argument the variant stays empty and is passed on like that.
        if (a.size() > 1 && a[1])
            plat::VariantCopy(&value, a[1]);
        if (value.vt == VT_DATE)
            value.date = secondsOfOleDate(value.date);
        if ((value.vt & VT_ARRAY) && value.parray) {
            // A list of values: the store takes them as a vector.
            Ref list = callObject(s.connection->bridge, "newVector");
            // The starting bounds describe an empty array, so if they can't be read the loop does
            // nothing. An element that can't be fetched is left out, and the ones after it move
            // up.
            LONG low = 0, high = -1;
            plat::SafeArrayGetLBound(value.parray, 1, &low);
            plat::SafeArrayGetUBound(value.parray, 1, &high);
            for (LONG i = low; i <= high; ++i) {
                Variant element;
                if (SUCCEEDED(plat::SafeArrayGetElement(value.parray, &i, &element)))
                    call(list, "addElement", vars(std::move(element)));
            }
            value = objectVariant(list);
        }
        // The item is looked up again after the write, so the caller gets the item as the store
        // now holds it.
        call(s.document, "replaceItemValue", vars(Variant::ofText(argText(a, 0)), std::move(value)));
        return giveObject(out, s.item(argText(a, 0)));
    };
    static const std::vector<Member<D>> m = {
        {"NoteID", [](D& s, const Args&, Variant& out) { return giveText(out, callText(s.document, "getNoteID")); }},
        {"UniversalID", [](D& s, const Args&, Variant& out) { return giveText(out, callText(s.document, "getUniversalID")); }},
        {"GetFirstItem", [](D& s, const Args& a, Variant& out) { return giveObject(out, s.item(argText(a, 0))); }},
        {"Items",
         [](D& s, const Args&, Variant& out) {
             std::vector<Variant> items;
             for (const Ref& i : elementsOf(callObject(s.document, "getItems"))) {
                 Variant v;
                 giveObject(v, new ItemObject(s.connection, s.document, i, callText(i, "getName")));
                 items.push_back(std::move(v));
             }
             return giveArray(out, std::move(items), false);
         }},
        {"HasItem",
         [](D& s, const Args& a, Variant& out) { return giveBool(out, call(s.document, "hasItem", vars(Variant::ofText(argText(a, 0)))).boolVal != 0); }},
        {"AppendItemValue", putItemValue},
        {"ReplaceItemValue", putItemValue},
        {"CopyItem",
         [](D& s, const Args& a, Variant& out) {
             auto* from = argObject<ItemObject>(a, 0);
             if (from == nullptr)
                 throw Failure(E_INVALIDARG, "CopyItem takes an item");
             const std::string name = a.size() > 1 && a[1] ? argText(a, 1) : from->name;
             s.copyItem(*from, name);
             return giveObject(out, s.item(name));
         }},
        {"CopyAllItems",
         [](D& s, const Args& a, Variant&) {
             auto* target = argObject<DocumentObject>(a, 0);
             if (target == nullptr)
                 throw Failure(E_INVALIDARG, "CopyAllItems takes a document");
             for (const Ref& i : elementsOf(callObject(s.document, "getItems"))) {
                 // The wrapper lives on the stack and is used only inside this loop. Such a local
                 // must never be given out as an IDispatch: its last Release would delete memory
                 // that did not come from new.
                 ItemObject from(s.connection, s.document, i, callText(i, "getName"));
                 target->copyItem(from, from.name);
             }
             return S_OK;
         }},
        {"Save",
         [](D& s, const Args&, Variant& out) {
             call(s.document, "save", vars(Variant::ofBool(true), Variant::ofBool(false)));
             return giveBool(out, true);
         }},
        {"Remove",
         [](D& s, const Args&, Variant& out) {
             call(s.document, "remove", vars(Variant::ofBool(true)));
             return giveBool(out, true);
         }},
        {"GetItemValue",
         [](D& s, const Args& a, Variant& out) {
             IDispatch* item = s.item(argText(a, 0));
             // An absent item is no error: the caller gets an array without elements. For a
             // present one, item() made the wrapper with a single reference, and the Release below
             // ends it once its values are in the array.
             if (item == nullptr)
                 return giveArray(out, {}, false);
             auto* i = static_cast<ItemObject*>(item);
             const HRESULT hr = giveArray(out, i->values(), false);
             item->Release();
             return hr;
         }},
        // The stand-in signs nothing: a signature is the server's.
        {"Sign", [](D&, const Args&, Variant&) { return S_OK; }},
        {"Send",
         [](D& s, const Args& a, Variant&) {
             // The recipients come from the second argument if it is given, otherwise from the
             // document's "SendTo" item. The first argument is not read.
             s.send(a.size() > 1 && a[1] ? argText(a, 1) : s.text("SendTo"));
             return S_OK;
         }},
    };
    return m;
}

// A variable that is set but empty counts as unset, so the fallback applies to both.
std::string envOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The document as a mail: its subject, the text of its rich-text items and
// their files, from the session's user to the recipients, through the SMTP
// server of the settings.
void DocumentObject::send(const std::string& recipientsText)
{
    // Read anew at each send, so nothing is remembered between mails. The server has no fallback
    // and its absence ends the send at once, before the store is asked for anything; the domain
    // falls back to "localhost".
    const std::string server = envOr("QAN_KESTO_SMTP_SERVER", "");
    if (server.empty())
        throw Failure(E_FAIL, "no SMTP server is set (QAN_KESTO_SMTP_SERVER)");
    const std::string domain = envOr("QAN_KESTO_MAIL_DOMAIN", "localhost");
    OutgoingMail mail;
    for (const std::string& name : recipientNames(recipientsText))
        mail.to.push_back(mailAddressOf(name, domain));
    if (mail.to.empty())
        throw Failure(E_INVALIDARG, "the mail has no recipients");
    mail.from = mailAddressOf(callText(connection->session, "getUserName"), domain);
    mail.subject = text("Subject");
    // Each file is read back through a file of the process's own folder.
    std::string path = copyFolder().empty() ? std::string() : copyFolder() + "/sending-XXXXXX";
    // mkstemp makes the file, which proves the folder can be written to and settles a name no
    // other send is using. Only the name is wanted, so the descriptor is closed and the file
    // removed; the store then writes each attachment under that name.
    const int made = path.empty() ? -1 : ::mkstemp(path.data());
    if (made < 0)
        throw Failure(E_FAIL, "no file to read the embedded files through");
    ::close(made);
    std::filesystem::remove(path);   // the name is reserved in a folder no one else writes to
    // Removes the file however the function is left, including by a Failure thrown from a store
    // call. It uses the remove that reports through an error code, as a destructor must not throw
    // during unwinding. It holds a reference to path, so it has to be declared after it.
    struct Removed {
        const std::string& path;
        ~Removed() { std::error_code ignored; std::filesystem::remove(path, ignored); }
    } removed{path};
    for (const Ref& i : elementsOf(callObject(document, "getItems"))) {
        if (static_cast<int>(callNumber(i, "getType")) != static_cast<int>(kRichTextType))
            continue;
        // The texts of several rich-text items follow one another in the order the store lists
        // them, with nothing put between them. Items of other types don't reach the mail, except
        // through the subject and the recipients.
        mail.body += callText(i, "getValueString");
        for (const Ref& file : elementsOf(callObject(i, "getEmbeddedObjects"))) {
            const std::string source = callText(file, "getSource");
            call(file, "extractFile", vars(Variant::ofText(path)));
            std::ifstream in(path, std::ios::binary);
            mail.files.push_back({std::filesystem::path(source).filename().string(),
                                  std::string(std::istreambuf_iterator<char>(in), {})});
            // All attachments go through the same path one after the other, so each is removed
            // before the next is extracted. Its content is already in mail.files by then.
            std::filesystem::remove(path);
        }
    }
    std::string error;
    if (!sendMail(server, mail, &error))
        throw Failure(E_FAIL, "the mail could not be sent: " + error);
}

// ---- Databases ---------------------------------------------------------------------------

Ref openDatabase(const ConnectionPtr& c, const std::string& filePath, bool create)
{
    const std::string path = databasePathOf(filePath);
    const bool support = path == kSupportDatabaseName;
    // The support database is asked for with the create flag set, whatever the caller passed.
    // Other databases follow the caller's wish.
    return callObject(c->session, "getDatabase",
                      vars(Variant::ofText(""), Variant::ofText(path), Variant::ofBool(create || support)));
}

// Profile documents: documents of the database marked with the profile's
// name in the item "$ProfileName" (the store keeps no profiles of its own).
constexpr const char* kProfileNameItem = "$ProfileName";

// Finds the documents by walking the whole database and comparing the marking item, so the cost
// grows with all its documents, not just with the profiles. The store counts from one, hence the
// loop from 1 to count inclusive.
std::vector<Ref> profileDocuments(const Ref& database, const std::string& name)
{
    std::vector<Ref> out;
    Ref all = callObject(database, "getAllDocuments");
    const int count = static_cast<int>(callNumber(all, "getCount"));
    for (int n = 1; n <= count; ++n) {
        Ref d = callObject(all, "getNthDocument", vars(Variant::ofI4(n)));
        if (d && sameText(callText(d, "getItemValueString", vars(Variant::ofText(kProfileNameItem))), name))
            out.push_back(d);
    }
    return out;
}

// A fixed list of the profile documents found when it was made. Documents marked later don't
// appear in it.
class ProfileCollectionObject : public Object<ProfileCollectionObject> {
public:
    ProfileCollectionObject(ConnectionPtr c, std::vector<Ref> d) : connection(std::move(c)), documents(std::move(d)) {}
    static const std::vector<Member<ProfileCollectionObject>>& members()
    {
        using P = ProfileCollectionObject;
        static const std::vector<Member<P>> m = {
            {"Count", [](P& s, const Args&, Variant& out) { out = Variant::ofI4(static_cast<int32_t>(s.documents.size())); return S_OK; }},
            {"GetFirstDocument", [](P& s, const Args&, Variant& out) { return s.give(0, out); }},
            {"GetNextDocument",
             [](P& s, const Args& a, Variant& out) {
                 if (auto* d = argObject<DocumentObject>(a, 0))
                     for (std::size_t i = 0; i < s.documents.size(); ++i)
                         if (callText(s.documents[i], "getNoteID") == callText(d->document, "getNoteID"))
                             return s.give(i + 1, out);
                 return giveObject(out, nullptr);
             }},
        };
        return m;
    }
    HRESULT give(std::size_t i, Variant& out)
    {
        return giveObject(out, i < documents.size() ? new DocumentObject(connection, documents[i]) : nullptr);
    }
    ConnectionPtr connection;
    std::vector<Ref> documents;
};

// filePath keeps the path exactly as the caller asked for it, whereas openDatabase turned it into
// the store's form to open it. "FilePath" therefore gives back the caller's own spelling.
class DatabaseObject : public Object<DatabaseObject> {
public:
    DatabaseObject(ConnectionPtr c, Ref d, std::string p) : connection(std::move(c)), database(std::move(d)), filePath(std::move(p)) {}
    static const std::vector<Member<DatabaseObject>>& members()
    {
        using D = DatabaseObject;
        static const std::vector<Member<D>> m = {
            {"FilePath", [](D& s, const Args&, Variant& out) { return giveText(out, s.filePath); }},
            {"Title", [](D& s, const Args&, Variant& out) { return giveText(out, callText(s.database, "getTitle")); }},
            {"Server", [](D& s, const Args&, Variant& out) { return giveText(out, s.connection->server); }},
            {"IsOpen", [](D& s, const Args&, Variant& out) { return giveBool(out, call(s.database, "isOpen").boolVal != 0); }},
            {"CreateDocument",
             [](D& s, const Args&, Variant& out) {
                 return giveObject(out, new DocumentObject(s.connection, callObject(s.database, "createDocument")));
             }},
            {"GetDocumentByID",
             [](D& s, const Args& a, Variant& out) {
                 Ref d = callObject(s.database, "getDocumentByID", vars(Variant::ofText(argText(a, 0))));
                 return giveObject(out, d ? new DocumentObject(s.connection, d) : nullptr);
             }},
            {"GetProfileDocCollection",
             [](D& s, const Args& a, Variant& out) {
                 return giveObject(out, new ProfileCollectionObject(s.connection, profileDocuments(s.database, argText(a, 0))));
             }},
            {"GetProfileDocument",
             [](D& s, const Args& a, Variant& out) {
                 const std::vector<Ref> found = profileDocuments(s.database, argText(a, 0));
                 // If several documents carry the profile's name, the first in the store's order
                 // is taken. If there is none, a new one is created and marked so that a later
                 // search can recognise it. It is not saved here; that is left to the caller's
                 // "Save".
                 Ref d = found.empty() ? callObject(s.database, "createDocument") : found.front();
                 if (found.empty())
                     call(d, "replaceItemValue", vars(Variant::ofText(kProfileNameItem), Variant::ofText(argText(a, 0))));
                 return giveObject(out, new DocumentObject(s.connection, d));
             }},
        };
        return m;
    }
    ConnectionPtr connection;
    Ref database;
    std::string filePath;
};

// The databases of one server, listed one a call.
class DirectoryObject : public Object<DirectoryObject> {
public:
    DirectoryObject(ConnectionPtr c, Ref d) : connection(std::move(c)), directory(std::move(d)) {}
    static const std::vector<Member<DirectoryObject>>& members()
    {
        using D = DirectoryObject;
        static const std::vector<Member<D>> m = {
            {"GetFirstDatabase",
             [](D& s, const Args& a, Variant& out) {
                 // The position in the list is kept by the store's directory object, not here, so
                 // "GetFirstDatabase" has to be called before "GetNextDatabase", and one
                 // DirectoryObject serves one walk at a time. A missing database ends the walk
                 // with a null object.
                 return s.give(callObject(s.directory, "getFirstDatabase", vars(Variant::ofI4(argNumber(a, 0)))), out);
             }},
            {"GetNextDatabase", [](D& s, const Args&, Variant& out) { return s.give(callObject(s.directory, "getNextDatabase"), out); }},
        };
        return m;
    }
    HRESULT give(const Ref& database, Variant& out)
    {
        return giveObject(out, database ? new DatabaseObject(connection, database, callText(database, "getFilePath")) : nullptr);
    }
    ConnectionPtr connection;
    Ref directory;
};

// ---- The session --------------------------------------------------------------------------

class SessionObject : public Object<SessionObject> {
public:
    // The session holds no state. Each member asks connectTo for the connection it needs, and the
    // objects it returns keep that connection in a ConnectionPtr of their own, so they don't
    // depend on the session staying alive.
    static const std::vector<Member<SessionObject>>& members()
    {
        using S = SessionObject;
        static const std::vector<Member<S>> m = {
            {"GetDatabase",
             [](S&, const Args& a, Variant& out) {
                 ConnectionPtr c = connectTo(argText(a, 0));
                 const std::string file = argText(a, 1);
                 return giveObject(out, new DatabaseObject(c, openDatabase(c, file, argBool(a, 2)), file));
             }},
            {"GetDBDirectory",
             [](S&, const Args& a, Variant& out) {
                 ConnectionPtr c = connectTo(argText(a, 0));
                 return giveObject(out, new DirectoryObject(c, callObject(c->session, "getDbDirectory", vars(Variant::ofText("")))));
             }},
            {"CreateName", [](S&, const Args& a, Variant& out) { return giveObject(out, new NameObject(argText(a, 0))); }},
            {"UserName",
             [](S&, const Args&, Variant& out) { return giveText(out, callText(connectTo("")->session, "getUserName")); }},
        };
        return m;
    }
};

// ---- The UI workspace --------------------------------------------------------------------

struct WorkspaceState {
    // Guards all the fields below. Code takes what it needs under the lock and lets go before it
    // calls the store, so a slow database doesn't block the calls that report what the user has
    // open.
    std::mutex lock;
    std::string server;
    std::string path;
    bool databaseOpen = false;
    // Which document is open is told by three fields together: documentOpen says whether there is
    // one, isNew that it has not been stored yet, and only for a stored one does noteId pick the
    // document.
    std::uint32_t noteId = 0;
    bool documentOpen = false;
    bool isNew = false;
    std::string field;
    // The editing copies of the notes document windows edit, by note id
    // (empty until a command asks for the open document).
    std::map<std::uint32_t, Ref> editing;
};
// The one state shared by the kesto_workspace functions, which write it, and the UI workspace
// object, which answers from it. Being a local static, it is created on first use.
WorkspaceState& workspace()
{
    static WorkspaceState s;
    return s;
}

// What the last Copy of a UI document took: its rich-text item.
std::mutex gClipLock;
// A reference to the item itself and no copy of its content: "Paste" reads text and files from it
// at that moment. Guarded by gClipLock.
Ref gClipItem;

// A document as a window shows it: the document, the field the cursor is in and whether the
// content is selected. Field and selection belong to this object, so two objects for the same
// document don't share them.
class UIDocumentObject : public Object<UIDocumentObject> {
public:
    UIDocumentObject(Ref d, bool n, std::string f) : document(std::move(d)), isNew(n), field(std::move(f)) {}
    static const std::vector<Member<UIDocumentObject>>& members();
    // The Ref holds a plain IDispatch, so the way back goes through ObjectBase. This is valid only
    // because each place that creates a UIDocumentObject passes a DocumentObject.
    DocumentObject& doc() { return *static_cast<DocumentObject*>(static_cast<ObjectBase*>(document.get())); }

    Ref document;   // a DocumentObject
    bool isNew;
    std::string field;
    bool selected = false;
};

const std::vector<Member<UIDocumentObject>>& UIDocumentObject::members()
{
    using U = UIDocumentObject;
    static const std::vector<Member<U>> m = {
        {"Document",
         [](U& s, const Args&, Variant& out) {
             // The window keeps its own reference, and giveObject takes one over, so a second one
             // has to be added first. Without it the caller's Release would take away the
             // window's.
             s.document.get()->AddRef();
             return giveObject(out, s.document.get());
         }},
        {"IsNewDoc", [](U& s, const Args&, Variant& out) { return giveBool(out, s.isNew); }},
        {"CurrentField", [](U& s, const Args&, Variant& out) { return giveText(out, s.field); }},
        {"GotoField",
         [](U& s, const Args& a, Variant&) {
             if (call(s.doc().document, "hasItem", vars(Variant::ofText(argText(a, 0)))).boolVal == 0)
                 throw Failure(E_INVALIDARG, "no field " + argText(a, 0));
             s.field = argText(a, 0);
             return S_OK;
         }},
        {"SelectAll", [](U& s, const Args&, Variant&) { s.selected = true; return S_OK; }},
        {"DeselectAll", [](U& s, const Args&, Variant&) { s.selected = false; return S_OK; }},
        {"Copy",
         [](U& s, const Args&, Variant&) {
             // The attachment form's content is its rich-text item of files.
             Ref item = callObject(s.doc().document, "getFirstItem", vars(Variant::ofText(s.field.empty() ? "fAttachments" : s.field)));
             std::lock_guard<std::mutex> hold(gClipLock);
             // Copying without a selection empties the clip, so a following "Paste" fails and
             // can't insert what an earlier copy took. Callers need "SelectAll" before "Copy".
             gClipItem = s.selected ? item : Ref();
             return S_OK;
         }},
        {"Paste",
         [](U& s, const Args&, Variant&) {
             Ref clip;
             {
                 // Only the reference is fetched under the lock; the pasting itself runs outside
                 // it, since it calls the store and writes files.
                 std::lock_guard<std::mutex> hold(gClipLock);
                 clip = gClipItem;
             }
             if (!clip || s.field.empty())
                 throw Failure(E_FAIL, "nothing to paste, or no field");
             Ref target = callObject(s.doc().document, "getFirstItem", vars(Variant::ofText(s.field)));
             if (!target)
                 target = callObject(s.doc().document, "createRichTextItem", vars(Variant::ofText(s.field)));
             ItemObject to(s.doc().connection, s.doc().document, target, s.field);
             // The source wrapper gets no document and no name, because appendRichText reads only
             // its item.
             ItemObject from(s.doc().connection, Ref(), clip, "");
             to.appendRichText(from);
             return S_OK;
         }},
        {"Save",
         [](U& s, const Args&, Variant& out) {
             call(s.doc().document, "save", vars(Variant::ofBool(true), Variant::ofBool(false)));
             s.isNew = false;
             return giveBool(out, true);
         }},
        {"Close", [](U&, const Args&, Variant& out) { return giveBool(out, true); }},
    };
    return m;
}

// The export form: the rich text of fRichText into fFullFile by the filter fExportType.
void runExportForm(DocumentObject& form)
{
    const std::string target = form.text("fFullFile");
    const std::string filter = form.text("fExportType");
    Ref item = callObject(form.document, "getFirstItem", vars(Variant::ofText("fRichText")));
    if (target.empty() || !item)
        throw Failure(E_INVALIDARG, "the export form needs a file and a rich-text item");
    const std::string text = callText(item, "getValueString");
    std::string bytes;
    if (filter == kFilterText) {
        // Line ends become CR LF whichever way they came in: existing carriage returns are dropped
        // and one is written before each line feed. Both "a\nb" and "a\r\nb" give "a\r\nb".
        for (char c : text) {
            if (c == '\n')
                bytes += "\r\n";
            else if (c != '\r')
                bytes += c;
        }
    } else if (filter == kFilterRtf) {
        bytes = rtfOfText(text);
    } else if (filter == kFilterNote) {
        // A note with a single rich-text item "Body" that holds the text. Embedded files are not
        // carried over, as in the other two filters, which also start from the plain text alone.
        Note note;
        NoteItem body{"Body", kRichTextType, false, {{NoteValueKind::Text, text, 0}}, {}};
        note.items.push_back(std::move(body));
        bytes = writeNote(note);
    } else {
        throw Failure(E_NOTIMPL, "the export filter \"" + filter + "\" is not available");
    }
    // Opened only after the bytes are complete, because opening cuts an existing file to nothing.
    // An unknown filter has thrown by now and leaves the old file alone.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << bytes;
    // One test for both errors: if the file couldn't be opened, the stream is already in its
    // failed state and the flush reports it, just as it does for a write that failed.
    if (!out.flush())
        throw Failure(E_ACCESSDENIED, "cannot write " + target);
}

// The attachment form: the files named in fFilesToAttach (";" between them)
// from the folder fFilePath embedded into its rich-text item fAttachments.
void runAttachmentForm(DocumentObject& form)
{
    const std::filesystem::path folder = form.text("fFilePath");
    const std::string names = form.text("fFilesToAttach");
    // The item is made anew, so opening the same form twice doesn't embed the files twice.
    call(form.document, "removeItem", vars(Variant::ofText("fAttachments")));
    Ref rt = callObject(form.document, "createRichTextItem", vars(Variant::ofText("fAttachments")));
    std::size_t at = 0;
    while (at <= names.size()) {
        const std::size_t end = std::min(names.find(';', at), names.size());
        // For "a.txt;b.txt" the first end is 5, giving "a.txt", and at moves to 6; then no ";" is
        // found, end is the size, 11, and "b.txt" follows. Folders in a name are cut, so
        // "sub/a.txt" is read from fFilePath as "a.txt". Empty parts, as after a closing ";", are
        // skipped.
        const std::string name = std::filesystem::path(names.substr(at, end - at)).filename().string();
        if (!name.empty())
            call(rt, "embedObject", vars(Variant::ofI4(kAttachmentType), Variant::ofText(""),
                                         Variant::ofText((folder / name).string()), Variant::ofText(name)));
        at = end + 1;
    }
}

// Remembers where the database was when it was asked for, and connects only when "Database" is
// read. If the user changes to another database meanwhile, this object still leads to the first.
class UIDatabaseObject : public Object<UIDatabaseObject> {
public:
    UIDatabaseObject(std::string s, std::string p) : server(std::move(s)), path(std::move(p)) {}
    static const std::vector<Member<UIDatabaseObject>>& members()
    {
        using U = UIDatabaseObject;
        static const std::vector<Member<U>> m = {
            {"Database",
             [](U& s, const Args&, Variant& out) {
                 ConnectionPtr c = connectTo(s.server);
                 return giveObject(out, new DatabaseObject(c, openDatabase(c, s.path, false), s.path));
             }},
        };
        return m;
    }
    std::string server, path;
};

class UIWorkspaceObject : public Object<UIWorkspaceObject> {
public:
    static const std::vector<Member<UIWorkspaceObject>>& members()
    {
        using W = UIWorkspaceObject;
        static const std::vector<Member<W>> m = {
            {"CurrentDatabase",
             [](W&, const Args&, Variant& out) {
                 WorkspaceState& w = workspace();
                 std::lock_guard<std::mutex> hold(w.lock);
                 return giveObject(out, w.databaseOpen ? new UIDatabaseObject(w.server, w.path) : nullptr);
             }},
            {"CurrentDocument",
             [](W&, const Args&, Variant& out) {
                 std::string server, path, field;
                 std::uint32_t id = 0;
                 bool isNew = false;
                 WorkspaceState& w = workspace();
                 {
                     std::lock_guard<std::mutex> hold(w.lock);
                     // An open document is reported only while a database is open too, since the
                     // note id means nothing without it. Null here is the normal answer for no
                     // document, not an error.
                     if (!w.databaseOpen || !w.documentOpen)
                         return giveObject(out, nullptr);
                     server = w.server, path = w.path, field = w.field, id = w.noteId, isNew = w.isNew;
                     // If a window edits this note and its copy is already loaded, that same copy
                     // is given out again. Changes made through one command are then seen by the
                     // next, even before they are saved. New documents have no such entry and skip
                     // this.
                     if (auto kept = w.editing.find(id); !isNew && kept != w.editing.end() && kept->second)
                         return giveObject(out, new UIDocumentObject(kept->second, false, field));
                 }
                 ConnectionPtr c = connectTo(server);
                 Ref db = openDatabase(c, path, false);
                 char hex[16];
                 // The store takes note ids as hexadecimal text: 418 becomes "1a2". A 32-bit id
                 // needs at most eight digits, so the buffer has room to spare.
                 std::snprintf(hex, sizeof hex, "%x", id);
                 Ref d = isNew ? callObject(db, "createDocument") : callObject(db, "getDocumentByID", vars(Variant::ofText(hex)));
                 if (!d)
                     return giveObject(out, nullptr);
                 Ref document(new DocumentObject(c, d));
                 if (!isNew) {
                     std::lock_guard<std::mutex> hold(w.lock);
                     // The lock was released while the document was being opened, so the entry is
                     // looked up again: the window may have closed or the entry been filled in
                     // between. The copy is kept only for notes announced through
                     // kesto_workspaceEditDocument; others are opened anew at each request.
                     if (auto kept = w.editing.find(id); kept != w.editing.end() && !kept->second)
                         kept->second = document;
                 }
                 return giveObject(out, new UIDocumentObject(document, isNew, field));
             }},
            {"EditDocument",
             [](W&, const Args& a, Variant& out) {
                 // The document is the second argument; the first is not read. A Failure from a
                 // form's logic passes through here to Invoke, so the caller then gets an error
                 // and no window object.
                 auto* doc = argObject<DocumentObject>(a, 1);
                 if (doc == nullptr)
                     throw Failure(E_INVALIDARG, "EditDocument takes a document");
                 // The support database's forms run their logic when they
                 // open; a document from elsewhere (an imported note) runs
                 // none, whatever form it names.
                 const std::string form = doc->fromSupportDatabase() ? doc->text("Form") : std::string();
                 if (form == "VYXRTTempForm") {
                     ++gFormsOpened;
                     runExportForm(*doc);
                 } else if (form == "VYXTempForm") {
                     ++gFormsOpened;
                     runAttachmentForm(*doc);
                 }
                 // Ref takes over a reference, and the argument still belongs to the caller, so
                 // the window needs one of its own.
                 doc->AddRef();
                 return giveObject(out, new UIDocumentObject(Ref(doc), false, {}));
             }},
        };
        return m;
    }
};

}  // namespace

// Returns the session with its one reference, which the caller has to release. No connection is
// made yet; that happens when a member first needs one.
IDispatch* makeSession() { return new SessionObject(); }
IDispatch* makeUIWorkspace() { return new UIWorkspaceObject(); }

// Clears the log when switching off as well as on, so the entries have to be fetched with
// takeCallLog before the log is switched off.
void setCallLog(bool on)
{
    std::lock_guard<std::mutex> hold(gLogLock);
    gLogOn = on;
    gLog.clear();
}

// Hands over the entries and leaves an empty log in one step under the lock, so no call is lost or
// reported twice. Whether logging is on doesn't change.
std::vector<std::string> takeCallLog()
{
    std::lock_guard<std::mutex> hold(gLogLock);
    return std::exchange(gLog, {});
}

bool isNamesItem(const std::string& name)
{
    // The names fields of the mail, calendar and to-do forms.
    static const char* const kNames[] = {"From",  "SendTo",            "CopyTo",            "BlindCopyTo",
                                         "Chair", "RequiredAttendees", "OptionalAttendees", "AssignedTo",
                                         "Principal", "Owner"};
    for (const char* n : kNames)
        if (sameText(n, name))
            return true;
    return false;
}

// The first part of a name without its "CN=" label: "CN=Ann Lee/OU=Sales/O=Acme" gives "Ann Lee".
// A name without a slash is used whole. The size test leaves a bare "CN=" as it is, so the label
// is cut only when something follows it.
std::string commonName(const std::string& name)
{
    std::string first = name.substr(0, name.find('/'));
    if (first.size() > 3 && sameText(first.substr(0, 3), "CN="))
        first = first.substr(3);
    return first;
}

}  // namespace kesto

extern "C" {

// Sets the database the user has open; a null path means none. The open document is always reset,
// so kesto_workspaceSetDocument has to be called after this one. The editing copies stay, as their
// windows have their own calls.
void kesto_workspaceSetDatabase(const char* server, const char* path)
{
    auto& w = kesto::workspace();
    std::lock_guard<std::mutex> hold(w.lock);
    w.server = server ? server : "";
    w.path = path ? path : "";
    w.databaseOpen = path != nullptr;
    w.documentOpen = false;
}

void kesto_workspaceSetDocument(uint32_t noteId, int32_t isNew, const char* field)
{
    auto& w = kesto::workspace();
    std::lock_guard<std::mutex> hold(w.lock);
    w.noteId = noteId;
    w.isNew = isNew != 0;
    // Id zero without the new flag means that no document is open. A new document counts as open
    // even with id zero, because it has no id yet.
    w.documentOpen = noteId != 0 || isNew != 0;
    w.field = field ? field : "";
}

void kesto_workspaceEditDocument(uint32_t noteId)
{
    auto& w = kesto::workspace();
    std::lock_guard<std::mutex> hold(w.lock);
    // emplace leaves an existing entry alone, so announcing a window twice doesn't throw away a
    // copy that commands have already changed. The entry starts empty and is filled by
    // "CurrentDocument".
    w.editing.emplace(noteId, kesto::Ref());
}

// Saves what commands have changed in the window's copy. One means it was saved; zero means either
// that there was no loaded copy or that the store refused, so a caller can't tell these apart.
int32_t kesto_workspaceSaveDocument(uint32_t noteId)
{
    kesto::Ref document;
    {
        auto& w = kesto::workspace();
        std::lock_guard<std::mutex> hold(w.lock);
        auto kept = w.editing.find(noteId);
        if (kept == w.editing.end() || !kept->second)
            return 0;
        document = kept->second;
        // The copy is taken out but the entry stays, so the window still counts as editing and the
        // next "CurrentDocument" loads the note fresh. The save itself runs after the lock is
        // released.
        kept->second = kesto::Ref();
    }
    try {
        auto& d = *static_cast<kesto::DocumentObject*>(static_cast<kesto::ObjectBase*>(document.get()));
        kesto::call(d.document, "save", kesto::vars(kesto::Variant::ofBool(true), kesto::Variant::ofBool(false)));
        return 1;
    } catch (const kesto::Failure&) {
        return 0;
    }
}

// To be called when the window closes: changes in the copy that were not saved are given up. A UI
// document object already handed out holds its own reference and keeps working. An unknown id does
// nothing.
void kesto_workspaceDropDocument(uint32_t noteId)
{
    auto& w = kesto::workspace();
    std::lock_guard<std::mutex> hold(w.lock);
    w.editing.erase(noteId);
}

// Counts from the start of the process and is never reset, so a caller interested in one action
// compares the values before and after it.
int32_t kesto_formsOpened(void) { return kesto::gFormsOpened.load(); }

void kesto_callLog(int32_t on) { kesto::setCallLog(on != 0); }

// Writes the entries one a line and returns the length of the whole text without the closing zero.
// "Save" and "Close" make 11 bytes; with a size of 8 the buffer gets the first 7 and a zero, and
// 11 is still returned, so a result not below size means the text was cut. Each call empties the
// log, even one with a null buffer.
int32_t kesto_callLogText(char* out, int32_t size)
{
    std::string text;
    for (const std::string& e : kesto::takeCallLog())
        text += e + "\n";
    if (out && size > 0)
        std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
    return static_cast<int32_t>(text.size());
}

}
