// server/repository/velcordoc/doccmd.cpp — document commands on the document
// library: add, copy, check-out, check-in, cancel, delete, profiles, document
// information, thumbnails and version history.
//
// A document's id holds two halves of 32 characters: its cabinet, then its
// key inside the cabinet's document databases, which is the first key column
// of each binder database's "(Versions)" view.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/searchresults.h"
#include "core/util/encryption.h"
#include "core/util/vyxtime.h"
#include "platform/file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace objd {
namespace {

// ---- System properties -----------------------------------------------------------

enum ValueType : DWORD { kTypeText = 0, kTypeNumber = 1, kTypeDate = 2 };

struct SystemProperty {
    const char* name;
    const char* display;
    const char* item;
    bool required;
    bool readOnly;
    ValueType type;
};

constexpr SystemProperty kSystemProperties[] = {
    {"Author", "Author", "DocAuthor", false, true, kTypeText},
    {"BinderId", "Binder Id", "BinderID", false, true, kTypeText},
    {"CheckedOutDate2", "Checked Out", "CheckedOutDateTime", false, true, kTypeDate},
    {"CheckedOutServer", "Check Out Server", "CheckoutServer", false, true, kTypeText},
    {"CheckedOutUserName", "Check Out User", "CheckOutUser", false, true, kTypeText},
    {"CreationDate2", "Created", "CreateDate", false, true, kTypeDate},
    {"Description", "Description", "DescriptionOfDocument", false, false, kTypeText},
    {"DraftNumber", "Draft Number", "Draft", false, true, kTypeText},
    {"DraftOption", "Draft Option", "DraftOption", false, true, kTypeText},
    {"FileName", "File Name", "Filename", false, true, kTypeText},
    {"Id", "Doc Id", "DocID", false, true, kTypeText},
    {"IsLocked", "Locked", "IsLocked", false, true, kTypeText},
    {"LastModifiedDate", "Last Modified", "LastModDate", false, true, kTypeDate},
    {"LifeCycleState", "Velcor.Doc State", "LCState", false, true, kTypeText},
    {"LockState", "Lock Status", "LOCKSTATUS", false, true, kTypeText},
    {"Number", "Document Number", "DDHID", false, true, kTypeText},
    {"Title", "Title", "Title", true, false, kTypeText},
    {"VersionNumber", "Version Number", "Version", false, true, kTypeText},
    {"DocumentType", "Type", "DocType", false, false, kTypeText},
};

constexpr const char* kLifeCycleNames[] = {"-None-",          "New",      "Draft",    "In Review", "Review Complete",
                                           "Pending Approval", "Approved", "Rejected", "Released"};

const SystemProperty* systemProperty(const std::string& name)
{
    for (const SystemProperty& p : kSystemProperties)
        if (equalNoCase(p.name, name))
            return &p;
    return nullptr;
}

// ---- Profiles and attributes --------------------------------------------------------------

constexpr LONG kAttrValueSize = 257;
constexpr DWORD kAttrRequired = 1u << 0;
constexpr DWORD kAttrTypeShift = 2;
constexpr DWORD kAttrTypeMask = 0x7u << kAttrTypeShift;
constexpr DWORD kAttrFieldBit = 1u << 0;          // second flag word: a field of the document type
constexpr DWORD kAttrNoFieldCheck = 1u << 2;      // second flag word
constexpr const char* kNoTypeName = "-No Type-";

// The profile's flag word and document type name (library type 1).
constexpr std::size_t kProfileFlags = 500;
constexpr std::size_t kProfileTypeName = 589;
constexpr std::size_t kProfileTypeNameSize = 256;
constexpr DWORD kProfileCheckedOut = 1u << 1;
constexpr DWORD kProfileNoContent = 1u << 2;
constexpr DWORD kProfileOnline = 1u << 3;

// Bits of the document command's options word.
constexpr LONG kOptVersion = 1 << 0;
constexpr LONG kOptAlternative = 1 << 1;
constexpr LONG kOptKeepCheckedOut = 1 << 2;
constexpr LONG kOptNoContent = 1 << 3;
constexpr LONG kOptNoFetch = 1 << 0;
constexpr LONG kOptDocumentMissing = 1 << 0;

// Exception codes of a document that is gone.
constexpr WORD kMissingCodes[] = {50578, kObjdDocumentMissingCode, 50593};
constexpr std::size_t kCommentSize = 60;

DocProfileVelcor* velcorProfile(DmObj* p) { return reinterpret_cast<DocProfileVelcor*>(p); }
DWORD& profileFlags(DmObj* p) { return *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(p) + kProfileFlags); }
char* profileTypeName(DmObj* p) { return reinterpret_cast<char*>(p) + kProfileTypeName; }

ValueType attrType(const ProfileAttr& a) { return static_cast<ValueType>((a.dwFlags & kAttrTypeMask) >> kAttrTypeShift); }
std::string attrValue(const ProfileAttr& a) { return a.pchValue.get() ? std::string(a.pchValue.get()) : std::string(); }
bool isField(const ProfileAttr& a) { return (a.dwLibTypeBits & kAttrFieldBit) != 0; }
bool isApplicable(const ProfileAttr& a)
{
    return (a.dwFlags & kProfileAttrApply) && a.pchValue.get() && !(a.dwFlags & kProfileAttrReadOnly);
}

template <class Each>
void forEachAttr(DmObj* profile, Each each)
{
    utlVyxList& list = velcorProfile(profile)->attributes;
    auto* attrs = static_cast<ProfileAttr*>(list.pArray.get());
    for (DWORD i = 0; attrs && i < list.dwNumInList; ++i)
        each(attrs[i]);
}

HRESULT setAttrValue(ProfileAttr& a, const std::string& value)
{
    if (a.pchValue.get() == nullptr)
        return vyxdmobj_ProfileAttrAllocAndAssignString(&a.pchValue, a.lValueSize > 0 ? a.lValueSize - 1 : kAttrValueSize - 1,
                                                        value.c_str());
    storeText(a.pchValue.get(), static_cast<std::size_t>(a.lValueSize > 0 ? a.lValueSize : kAttrValueSize), value);
    return S_OK;
}

HRESULT addAttr(DmObj* profile, const std::string& name, const std::string& display, DWORD flags, DWORD second)
{
    ProfileAttr a{};
    storeText(a.achName, name);
    storeText(a.achDisplayName, display);
    a.lValueSize = kAttrValueSize;
    a.dwFlags = flags;
    a.dwLibTypeBits = second;
    HRESULT hr = vyxdmobj_ProfileAttrAllocAndAssignString(&a.pchValue, kAttrValueSize - 1, "");
    if (FAILED(hr))
        return hr;
    if (vyxdmobj_ProfileAttrListAddUnique(&velcorProfile(profile)->attributes, &a) != 1)
        vyxdmobj_ProfileAttrFree(&a);
    return S_OK;
}

// The profile emptied and made a type-1 profile with one attribute per
// system property (the required flag is not copied).
HRESULT initProfile(DmObj* profile)
{
    vyxdmobj_DocProfileFree(profile);
    HRESULT hr = vyxdmobj_ObjectInitialize(profile, vyxLibTypeVelcorDoc, vyxDmObjTypeDocProfile, nullptr);
    if (FAILED(hr))
        return hr;
    for (const SystemProperty& p : kSystemProperties) {
        hr = addAttr(profile, p.name, p.display,
                     (p.readOnly ? kProfileAttrReadOnly : 0) | (static_cast<DWORD>(p.type) << kAttrTypeShift), 0);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT addFieldsOf(DmObj* profile, const Disp& fields)
{
    LONG count = 0;
    HRESULT hr = callLong(&count, fields, "Count");
    if (FAILED(hr))
        return hr;
    for (LONG i = 0; i < count; ++i) {
        Disp field;
        hr = callObject(&field, fields, "ItemByIndex", args(integer(i)));
        if (FAILED(hr))
            return hr;
        std::string name;
        hr = callText(&name, field, "Name");
        if (FAILED(hr))
            return hr;
        std::string display = name;
        for (char& c : display)
            if (c == '_')
                c = ' ';
        bool required = false, date = false, numeric = false;
        callBool(&required, field, "IsRequiredField");
        callBool(&date, field, "IsDateTime");
        callBool(&numeric, field, "IsNumber");
        const DWORD type = date ? kTypeDate : numeric ? kTypeNumber : kTypeText;
        hr = addAttr(profile, name, display, (required ? kAttrRequired : 0) | (type << kAttrTypeShift), kAttrFieldBit);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// ---- Documents of the library ------------------------------------------------------------

struct DocumentRef {
    std::string itemId;
    std::string version;
    std::string draft;
};

DocumentRef refOf(const DocId& id)
{
    return {fieldText(id.id.velcor.achDocId), fieldText(id.id.velcor.achVersion), fieldText(id.id.velcor.achDraft)};
}

HRESULT openDocument(Disp* out, const DocumentRef& ref, ObjdContext* context, WORD* code = nullptr, bool latest = false)
{
    if (ref.itemId.empty())
        return E_INVALIDARG;
    const Disp library = held(context->library);
    if (!latest && !ref.version.empty() && !ref.draft.empty())
        return callObject(out, library, "GetDocumentByIdAndRevision",
                          args(text(ref.itemId), number(std::atof(ref.version.c_str())), number(std::atof(ref.draft.c_str()))),
                          code);
    return callObject(out, library, "GetDocumentById", args(text(ref.itemId)), code);
}

HRESULT dateText(std::string* out, const VARIANT& value)
{
    out->clear();
    if (value.vt == plat::VT_EMPTY || value.vt == plat::VT_NULL)
        return S_OK;
    Variant date;
    HRESULT hr = plat::VariantChangeType(&date, &value, 0, plat::VT_DATE);
    if (FAILED(hr))
        return hr;
    char buffer[64] = {};
    hr = vyxutil_oleGetVyxTimeStringFromDateVariant(buffer, sizeof buffer, &date);
    if (SUCCEEDED(hr))
        *out = buffer;
    return hr;
}

HRESULT variantText(std::string* out, const VARIANT& value)
{
    out->clear();
    if (value.vt == plat::VT_EMPTY || value.vt == plat::VT_NULL)
        return S_OK;
    Variant t;
    const HRESULT hr = plat::VariantChangeType(&t, &value, 0, plat::VT_BSTR);
    if (SUCCEEDED(hr))
        *out = plat::bstrToUtf8(t.bstrVal);
    return hr;
}

std::string lifeCycleName(const std::string& digits)
{
    char* end = nullptr;
    const long n = std::strtol(digits.c_str(), &end, 10);
    if (!digits.empty() && end && *end == '\0' && n >= 0 && n <= 8)
        return kLifeCycleNames[n];
    return digits;
}

HRESULT readSystemProperty(std::string* out, const Disp& document, const SystemProperty& p)
{
    if (equalNoCase(p.name, "BinderId")) {
        Disp binder;
        HRESULT hr = callObject(&binder, document, "Binder");
        return FAILED(hr) ? hr : callText(out, binder, "Id");
    }
    if (equalNoCase(p.name, "DocumentType")) {
        Disp profile;
        HRESULT hr = callObject(&profile, document, "Profile");
        return FAILED(hr) ? hr : callText(out, profile, "Name");
    }
    Outcome r = invoke(document, p.name);
    if (FAILED(r.hr))
        return r.hr;
    if (p.type == kTypeDate)
        return dateText(out, r.value);
    HRESULT hr = variantText(out, r.value);
    if (SUCCEEDED(hr) && equalNoCase(p.name, "LifeCycleState"))
        *out = lifeCycleName(*out);
    return hr;
}

// A date in the product's time text as the date text the library takes.
HRESULT libraryDateText(std::string* out, const std::string& value)
{
    Variant date;
    HRESULT hr = vyxutil_oleGetDateVariantFromVyxTimeString(&date, value.c_str());
    return FAILED(hr) ? hr : variantText(out, date);
}

HRESULT writeAttribute(const Disp& document, const ProfileAttr& a)
{
    if (!isApplicable(a))
        return E_FAIL;
    std::string value = attrValue(a);
    const std::string name = fieldText(a.achName);
    if (isField(a)) {
        Disp profile, fields, field;
        HRESULT hr = callObject(&profile, document, "Profile");
        if (SUCCEEDED(hr))
            hr = callObject(&fields, profile, "Fields");
        if (SUCCEEDED(hr))
            hr = callObject(&field, fields, "ItemByName", args(text(name)));
        if (SUCCEEDED(hr) && attrType(a) == kTypeDate && !value.empty())
            hr = libraryDateText(&value, value);
        return FAILED(hr) ? hr : put(field, "Value", text(value));
    }
    const SystemProperty* p = systemProperty(name);
    if (p == nullptr)
        return E_INVALIDARG;
    if (equalNoCase(p->name, "DocumentType")) {
        if (value.empty())
            return E_INVALIDARG;
        std::string current;
        Disp currentProfile;
        if (SUCCEEDED(callObject(&currentProfile, document, "Profile")) &&
            SUCCEEDED(callText(&current, currentProfile, "Name")) && current == value)
            return S_OK;
        Disp binder, cabinet, profiles, profile;
        HRESULT hr = callObject(&binder, document, "Binder");
        if (SUCCEEDED(hr))
            hr = callObject(&cabinet, binder, "Cabinet");
        if (SUCCEEDED(hr))
            hr = callObject(&profiles, cabinet, "DocumentProfiles");
        if (SUCCEEDED(hr))
            hr = callObject(&profile, profiles, "ItemByName", args(text(value)));
        if (FAILED(hr))
            return hr;
        hr = put(document, "Profile", object(profile), true);
        return FAILED(hr) ? put(document, "Profile", object(profile)) : hr;
    }
    if (p->readOnly)
        return E_FAIL;
    if (p->required && value.empty())
        return E_INVALIDARG;
    if (p->type == kTypeDate && !value.empty()) {
        const HRESULT hr = libraryDateText(&value, value);
        if (FAILED(hr))
            return hr;
    }
    Variant newValue = text(value);
    Outcome current = invoke(document, p->name);
    if (SUCCEEDED(current.hr) && current.value.vt != plat::VT_EMPTY && current.value.vt != plat::VT_NULL &&
        current.value.vt != plat::VT_BSTR) {
        Variant typed;
        if (SUCCEEDED(plat::VariantChangeType(&typed, &newValue, 0, current.value.vt)))
            newValue = std::move(typed);
    }
    return put(document, p->name, std::move(newValue));
}

// DocumentType first, then the rest in list order; single failures are
// passed over.
HRESULT applyProfileThroughApi(const Disp& document, DmObj* profile)
{
    Disp type, fields;
    HRESULT hr = callObject(&type, document, "Profile");
    if (SUCCEEDED(hr))
        hr = callObject(&fields, type, "Fields");
    forEachAttr(profile, [&](ProfileAttr& a) {
        if (equalNoCase(fieldText(a.achName), "DocumentType"))
            writeAttribute(document, a);
    });
    forEachAttr(profile, [&](ProfileAttr& a) {
        if (!equalNoCase(fieldText(a.achName), "DocumentType"))
            writeAttribute(document, a);
    });
    return hr;
}

HRESULT readIds(DocumentRef* ref, const Disp& document)
{
    HRESULT hr = callText(&ref->itemId, document, "Id");
    if (SUCCEEDED(hr))
        hr = callText(&ref->version, document, "VersionNumber");
    if (SUCCEEDED(hr))
        hr = callText(&ref->draft, document, "DraftNumber");
    return hr;
}

// The id as this layer hands it back: of library type 1, so that whoever
// keys objects by it (folder members, links) reads its item id.
void storeIds(DocId& id, const DocumentRef& ref)
{
    id.lLibType = vyxLibTypeVelcorDoc;
    storeText(id.id.velcor.achDocId, ref.itemId);
    storeText(id.id.velcor.achVersion, ref.version);
    storeText(id.id.velcor.achDraft, ref.draft);
}

struct DocumentState {
    bool checkedOut = false;
    bool noContent = false;
    bool online = true;
};

DocumentState stateOf(const Disp& document)
{
    DocumentState s;
    std::string user, file;
    callText(&user, document, "CheckedOutUserName");
    callText(&file, document, "FileName");
    bool archived = false;
    callBool(&archived, document, "IsArchived");
    s.checkedOut = !user.empty();
    s.noContent = file.empty();
    s.online = !archived;
    return s;
}

// Code 12: the profile read from the document (rebuilt from its type when
// empty or asked to).
HRESULT readProfile(DmObj* profile, const Disp& document, bool rebuild)
{
    Disp type, fields;
    HRESULT hr = callObject(&type, document, "Profile");
    if (SUCCEEDED(hr))
        hr = callObject(&fields, type, "Fields");
    if (FAILED(hr))
        return hr;
    if (rebuild || velcorProfile(profile)->attributes.dwNumInList == 0) {
        hr = initProfile(profile);
        if (SUCCEEDED(hr))
            hr = addFieldsOf(profile, fields);
        if (FAILED(hr))
            return hr;
    }
    DocumentRef ref;
    hr = readIds(&ref, document);
    if (FAILED(hr))
        return hr;
    storeText(velcorProfile(profile)->achDocId, ref.itemId);
    storeText(velcorProfile(profile)->achVersion, ref.version);
    storeText(velcorProfile(profile)->achDraft, ref.draft);
    const DocumentState s = stateOf(document);
    DWORD& flags = profileFlags(profile);
    flags &= ~(kProfileCheckedOut | kProfileNoContent | kProfileOnline);
    flags |= (s.checkedOut ? kProfileCheckedOut : 0) | (s.noContent ? kProfileNoContent : 0) | (s.online ? kProfileOnline : 0);
    std::string typeName;
    callText(&typeName, type, "Name");
    storeText(profileTypeName(profile), kProfileTypeNameSize, typeName);
    forEachAttr(profile, [&](ProfileAttr& a) {
        if (a.pchValue.get() == nullptr)
            return;
        std::string value;
        const std::string name = fieldText(a.achName);
        if (isField(a)) {
            Disp field;
            Outcome v;
            if (SUCCEEDED(callObject(&field, fields, "ItemByName", args(text(name))))) {
                v = invoke(field, "Value");
                if (SUCCEEDED(v.hr))
                    attrType(a) == kTypeDate ? dateText(&value, v.value) : variantText(&value, v.value);
            }
        } else if (const SystemProperty* p = systemProperty(name)) {
            if (FAILED(readSystemProperty(&value, document, *p)))
                value.clear();
        }
        setAttrValue(a, value);
    });
    return S_OK;
}

HRESULT blankProfile(DmObj* profile, ObjdContext* context)
{
    HRESULT hr = initProfile(profile);
    if (FAILED(hr))
        return hr;
    Disp cabinets;
    hr = callObject(&cabinets, held(context->library), "Cabinets");
    if (FAILED(hr))
        return hr;
    LONG count = 0;
    hr = callLong(&count, cabinets, "Count");
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        Disp cabinet, types;
        hr = callObject(&cabinet, cabinets, "ItemByIndex", args(integer(i)));
        if (SUCCEEDED(hr))
            hr = callObject(&types, cabinet, "DocumentProfiles");
        LONG typeCount = 0;
        if (SUCCEEDED(hr))
            hr = callLong(&typeCount, types, "Count");
        for (LONG t = 0; SUCCEEDED(hr) && t < typeCount; ++t) {
            Disp type, fields;
            hr = callObject(&type, types, "ItemByIndex", args(integer(t)));
            if (SUCCEEDED(hr))
                hr = callObject(&fields, type, "Fields");
            if (SUCCEEDED(hr))
                hr = addFieldsOf(profile, fields);
        }
    }
    return hr;
}

// ---- The groupware documents of a version ---------------------------------------------

HRESULT binderDatabase(Disp* out, const Disp& document, ObjdContext* context)
{
    Disp binder, directory;
    std::string replica;
    HRESULT hr = callObject(&binder, document, "Binder");
    if (SUCCEEDED(hr))
        hr = callText(&replica, binder, "DocumentDatabase");
    if (SUCCEEDED(hr))
        hr = callObject(&directory, held(context->gwSession), "getDbDirectory", args(text("")));
    return FAILED(hr) ? hr : callObject(out, directory, "openDatabaseByReplicaID", args(text(replica)));
}

std::string keyHalf(const std::string& itemId) { return itemId.size() > 32 ? itemId.substr(32) : std::string(); }

HRESULT versionsKey(Disp* vector, const DocumentRef& ref, ObjdContext* context)
{
    HRESULT hr = callObject(vector, held(context->bridge), "newVector");
    if (SUCCEEDED(hr))
        hr = callVoid(*vector, "addElement", args(text(keyHalf(ref.itemId))));
    if (SUCCEEDED(hr) && !ref.version.empty()) {
        hr = callVoid(*vector, "addElement", args(number(std::atof(ref.version.c_str()))));
        if (SUCCEEDED(hr) && !ref.draft.empty())
            hr = callVoid(*vector, "addElement", args(number(std::atof(ref.draft.c_str()))));
    }
    return hr;
}

HRESULT versionsEntry(Disp* entry, Disp* view, const DocumentRef& ref, ObjdContext* context)
{
    Disp document, database, key;
    HRESULT hr = openDocument(&document, ref, context);
    if (SUCCEEDED(hr))
        hr = binderDatabase(&database, document, context);
    if (SUCCEEDED(hr))
        hr = callObject(view, database, "getView", args(text("(Versions)")));
    if (SUCCEEDED(hr))
        hr = versionsKey(&key, ref, context);
    return FAILED(hr) ? hr : callObject(entry, *view, "getEntryByKey", args(object(key), boolean(true)));
}

HRESULT versionDocument(Disp* out, const DocumentRef& ref, ObjdContext* context)
{
    Disp entry, view;
    HRESULT hr = versionsEntry(&entry, &view, ref, context);
    return FAILED(hr) ? hr : callObject(out, entry, "getDocument");
}

HRESULT updateIndex(const DocumentRef& ref, ObjdContext* context)
{
    Disp document, database;
    HRESULT hr = openDocument(&document, ref, context);
    if (SUCCEEDED(hr))
        hr = binderDatabase(&database, document, context);
    return FAILED(hr) ? hr : callVoid(database, "updateFTIndex", args(boolean(false)));
}

bool indexWanted(const DocCmd& cmd) { return cmd.lUseIndex && cmd.lIndex; }

// Step 4 of applying a profile to groupware documents.
HRESULT writeProfileTo(const Disp& gwDocument, const Disp& apiDocument, DmObj* profile, ObjdContext* context)
{
    bool typeChanged = false, written = false;
    Disp fields;
    HRESULT hr = S_OK;
    ProfileAttr* typeAttr = nullptr;
    forEachAttr(profile, [&](ProfileAttr& a) {
        if (!typeAttr && isApplicable(a) && equalNoCase(fieldText(a.achName), "DocumentType"))
            typeAttr = &a;
    });
    if (typeAttr) {
        const std::string newType = attrValue(*typeAttr);
        std::string current;
        readTextItem(&current, gwDocument, "DocType");
        if (current != newType) {
            Disp oldType, oldFields, binder, cabinet, profiles, type;
            hr = callObject(&binder, apiDocument, "Binder");
            if (SUCCEEDED(hr))
                hr = callObject(&cabinet, binder, "Cabinet");
            if (SUCCEEDED(hr))
                hr = callObject(&profiles, cabinet, "DocumentProfiles");
            if (SUCCEEDED(hr))
                hr = callObject(&type, profiles, "ItemByName", args(text(newType)));
            if (SUCCEEDED(hr))
                hr = callObject(&fields, type, "Fields");
            if (FAILED(hr))
                return hr;
            if (SUCCEEDED(callObject(&oldType, apiDocument, "Profile")) && SUCCEEDED(callObject(&oldFields, oldType, "Fields"))) {
                LONG count = 0;
                callLong(&count, oldFields, "Count");
                for (LONG i = 0; i < count; ++i) {
                    Disp field, kept;
                    std::string name;
                    if (FAILED(callObject(&field, oldFields, "ItemByIndex", args(integer(i)))) ||
                        FAILED(callText(&name, field, "Name")))
                        continue;
                    if (FAILED(callObject(&kept, fields, "ItemByName", args(text(name)))))
                        callVoid(gwDocument, "removeItem", args(text(name)));
                }
            }
            hr = writeTextItem(gwDocument, "DocType", newType);
            if (FAILED(hr))
                return hr;
            typeChanged = true;
        }
    }
    if (!fields) {
        Disp type;
        hr = callObject(&type, apiDocument, "Profile");
        if (SUCCEEDED(hr))
            hr = callObject(&fields, type, "Fields");
        if (FAILED(hr))
            return hr;
    }
    forEachAttr(profile, [&](ProfileAttr& a) {
        if (FAILED(hr) || &a == typeAttr || !isApplicable(a))
            return;
        const std::string name = fieldText(a.achName);
        std::string value = attrValue(a);
        const SystemProperty* p = isField(a) ? nullptr : systemProperty(name);
        if (p && p->readOnly)
            return;
        if (isField(a) && !(a.dwLibTypeBits & kAttrNoFieldCheck)) {
            Disp field;
            if (FAILED(callObject(&field, fields, "ItemByName", args(text(name)))))
                return;
        }
        const std::string item = p ? p->item : name;
        if (attrType(a) == kTypeDate && !value.empty()) {
            SYSTEMTIME utc{};
            LONGLONG seconds = 0;
            hr = vyxutil_timeGetSystemTimeFromVyxTimeString(&utc, value.c_str());
            if (SUCCEEDED(hr))
                hr = vyxutil_timeGetTime64FromSystemTime(&seconds, &utc);
            if (SUCCEEDED(hr))
                hr = callVoid(held(context->bridge), "setDocumentProperty",
                              args(object(gwDocument), text(item), dateValue(static_cast<double>(seconds)),
                                   object(held(context->gwSession))));
        } else {
            hr = writeTextItem(gwDocument, item.c_str(), value);
        }
        written = SUCCEEDED(hr);
    });
    if (FAILED(hr))
        return hr;
    if (typeChanged || written) {
        hr = writeTextItem(gwDocument, "IsModified", "1");
        if (SUCCEEDED(hr))
            hr = writeTextItem(gwDocument, "IsProfileModified", "1");
    }
    return hr;
}

HRESULT saveGroupware(const Disp& document)
{
    bool saved = false;
    const HRESULT hr = callBool(&saved, document, "save", args(boolean(true), boolean(false), boolean(false)));
    return FAILED(hr) ? hr : saved ? S_OK : E_FAIL;
}

HRESULT applyProfileToGroupware(DmObj* profile, const DocumentRef& ref, bool index, ObjdContext* context)
{
    bool anything = false;
    forEachAttr(profile, [&](ProfileAttr& a) { anything = anything || isApplicable(a); });
    if (!anything)
        return S_OK;
    Disp gwDocument, apiDocument, responses, last;
    HRESULT hr = versionDocument(&gwDocument, ref, context);
    if (SUCCEEDED(hr))
        hr = openDocument(&apiDocument, ref, context);
    if (FAILED(hr))
        return hr;
    if (SUCCEEDED(callObject(&responses, gwDocument, "getResponses"))) {
        LONG count = 0;
        callLong(&count, responses, "getCount");
        if (count > 0 && SUCCEEDED(callObject(&last, responses, "getLastDocument"))) {
            hr = writeProfileTo(last, apiDocument, profile, context);
            if (SUCCEEDED(hr))
                hr = saveGroupware(last);
            if (FAILED(hr))
                return hr;
        }
    }
    hr = writeProfileTo(gwDocument, apiDocument, profile, context);
    if (SUCCEEDED(hr))
        hr = saveGroupware(gwDocument);
    if (SUCCEEDED(hr) && index)
        hr = updateIndex(ref, context);
    return hr;
}

// ---- Commands ---------------------------------------------------------------------------------

LONG options(const DocCmd& cmd) { return cmd.args.lCmdFlags; }
std::string comment(const DocCmd& cmd) { return fieldText(cmd.args.achItemType, kCommentSize); }
DmObj* profileOf(DocCmd& cmd) { return cmd.pProfile.get(); }

std::string profileValue(DmObj* profile, const char* name)
{
    std::string value;
    forEachAttr(profile, [&](ProfileAttr& a) {
        if (value.empty() && equalNoCase(fieldText(a.achName), name))
            value = attrValue(a);
    });
    return value;
}

bool fileExists(const std::string& path) { return !path.empty() && plat::fileAttributes(path) != plat::kInvalidAttributes; }

HRESULT fetchContent(DocCmd& cmd, const Disp& document, bool* skipped)
{
    std::string name = fieldText(cmd.achFileName);
    if (name.empty())
        callText(&name, document, "FileName");
    if (skipped && (name.empty() || (options(cmd) & kOptNoFetch))) {
        *skipped = true;
        return S_OK;
    }
    if (name.empty())
        return E_FAIL;
    std::string target = fieldText(cmd.achWorkingFolder);
    if (!target.empty() && target.back() != '\\' && target.back() != '/')
        target += '/';
    target += name;
    HRESULT hr = callVoid(document, "GetContents", args(text(target)));
    if (FAILED(hr))
        return hr;
    if (!fileExists(target))
        return E_FAIL;
    storeText(cmd.achFullFileSpec, target);
    return S_OK;
}

HRESULT readBackProfile(DocCmd& cmd, const DocumentRef& ref, ObjdContext* context)
{
    Disp document;
    HRESULT hr = openDocument(&document, ref, context);
    return FAILED(hr) ? hr : readProfile(profileOf(cmd), document, false);
}

HRESULT cmdAdd(DocCmd& cmd, ObjdContext* context)
{
    DmObj* profile = profileOf(cmd);
    if (profile == nullptr)
        return E_FAIL;
    const std::string binderId = profileValue(profile, "BinderId");
    if (binderId.empty())
        return E_FAIL;
    Disp binder, documents, document;
    HRESULT hr = callObject(&binder, held(context->library), "GetBinderById", args(text(binderId)));
    if (SUCCEEDED(hr))
        hr = callObject(&documents, binder, "Documents");
    if (SUCCEEDED(hr))
        hr = callObject(&document, documents, "Add");
    if (FAILED(hr))
        return hr;
    const std::string content = fieldText(cmd.achFullFileSpec);
    if (!content.empty()) {
        hr = callVoid(document, "SetContents", args(text(content)));
        if (FAILED(hr))
            return hr;
    }
    std::string type = profileValue(profile, "DocumentType");
    if (type.empty())
        type = kNoTypeName;
    ProfileAttr typeAttr{};
    storeText(typeAttr.achName, "DocumentType");
    typeAttr.dwFlags = kProfileAttrApply;
    typeAttr.lValueSize = kAttrValueSize;
    hr = vyxdmobj_ProfileAttrAllocAndAssignString(&typeAttr.pchValue, kAttrValueSize - 1, type.c_str());
    if (SUCCEEDED(hr)) {
        hr = writeAttribute(document, typeAttr);
        if (FAILED(hr)) {
            storeText(typeAttr.pchValue.get(), kAttrValueSize, kNoTypeName);
            hr = writeAttribute(document, typeAttr);
        }
    }
    vyxdmobj_ProfileAttrFree(&typeAttr);
    if (FAILED(hr))
        return hr;
    applyProfileThroughApi(document, profile);
    hr = callVoid(document, "SaveAndCheckInNew", args(integer((options(cmd) & kOptVersion) ? 1 : 2), text(comment(cmd))));
    if (FAILED(hr))
        return hr;
    DocumentRef ref;
    hr = readIds(&ref, document);
    if (FAILED(hr))
        return hr;
    storeIds(cmd.docId, ref);
    if (indexWanted(cmd))
        updateIndex(ref, context);
    hr = applyProfileToGroupware(profile, ref, false, context);
    return FAILED(hr) ? hr : readBackProfile(cmd, ref, context);
}

LONG incrementOf(LONG option, bool alternative)
{
    switch (option) {
    case 1: return 2;
    case 2: return alternative ? 1 : 2;
    case 3: return 1;
    default: return 2;   // no increment is defined: the library takes its own
    }
}

HRESULT cmdCheckIn(DocCmd& cmd, ObjdContext* context)
{
    Disp document;
    HRESULT hr = openDocument(&document, refOf(cmd.docId), context, nullptr, true);
    if (FAILED(hr))
        return hr;
    std::string user;
    hr = callText(&user, document, "CheckedOutUserName");
    if (FAILED(hr))
        return hr;
    const bool noContent = options(cmd) & kOptNoContent;
    const std::string content = fieldText(cmd.achFullFileSpec);
    if (user.empty()) {
        // Nothing is checked out: a check-in without content changes
        // nothing, but one that brings content would drop it unseen.
        return noContent || content.empty() ? S_OK : E_FAIL;
    }
    hr = callVoid(document, "SetToWorkingCopy");
    if (FAILED(hr))
        return hr;
    if (!noContent) {
        if (!fileExists(content))
            return E_INVALIDARG;
        hr = callVoid(document, "SetContents", args(text(content)));
        if (FAILED(hr))
            return hr;
    }
    if (DmObj* profile = profileOf(cmd))
        applyProfileThroughApi(document, profile);
    LONG draftOption = 0, versionOption = 0;
    callLong(&draftOption, document, "DraftOption");
    const bool alternative = options(cmd) & kOptAlternative;
    LONG kind = 2, increment = 0;
    if (draftOption == 4 || (options(cmd) & kOptVersion)) {
        kind = 1;
        callLong(&versionOption, document, "VersionOption");
        increment = incrementOf(versionOption, alternative);
    } else {
        increment = incrementOf(draftOption, alternative);
    }
    hr = callVoid(document, "Save");
    if (SUCCEEDED(hr))
        hr = callVoid(document, "CheckIn",
                      args(integer(kind), integer(increment), boolean(options(cmd) & kOptKeepCheckedOut), text(comment(cmd))));
    if (FAILED(hr))
        return hr;
    DocumentRef ref;
    hr = readIds(&ref, document);
    if (FAILED(hr))
        return hr;
    storeIds(cmd.docId, ref);
    if (indexWanted(cmd))
        updateIndex(ref, context);
    return profileOf(cmd) ? readBackProfile(cmd, ref, context) : S_OK;
}

HRESULT cmdCancelCheckOut(DocCmd& cmd, ObjdContext* context)
{
    Disp document;
    HRESULT hr = openDocument(&document, refOf(cmd.docId), context, nullptr, true);
    std::string user;
    if (SUCCEEDED(hr))
        hr = callText(&user, document, "CheckedOutUserName");
    if (FAILED(hr) || user.empty())
        return hr;
    hr = callVoid(document, "SetToWorkingCopy");
    return FAILED(hr) ? hr : callVoid(document, "CheckIn", args(integer(0), integer(0), boolean(false), text("")));
}

HRESULT cmdInformation(DocCmd& cmd, ObjdContext* context)
{
    cmd.args.lCmdFlags &= ~kOptDocumentMissing;
    Disp document;
    WORD code = 0;
    const HRESULT hr = openDocument(&document, refOf(cmd.docId), context, &code);
    if (SUCCEEDED(hr)) {
        cmd.docId.lLibType = vyxLibTypeVelcorDoc;
        const DocumentState s = stateOf(document);
        DWORD& flags = cmd.docId.dwRowFlags;
        flags &= ~(kDocIdSettingCheckedOut | kDocIdSettingNoContent | kDocIdSettingAvailableOnline);
        flags |= (s.checkedOut ? kDocIdSettingCheckedOut : 0) | (s.noContent ? kDocIdSettingNoContent : 0) |
                 (s.online ? kDocIdSettingAvailableOnline : 0);
        DocumentRef ref;
        if (SUCCEEDED(readIds(&ref, document)))
            storeIds(cmd.docId, ref);
    } else if (hr == DISP_E_EXCEPTION) {
        for (WORD missing : kMissingCodes)
            if (code == missing)
                cmd.args.lCmdFlags |= kOptDocumentMissing;
    }
    return S_OK;
}

std::string idTextsOf(const DocId& id)
{
    std::string texts(kObjdIdTextsSize, '\0');
    storeText(texts.data(), kObjdIdTextVersion, fieldText(id.id.velcor.achDocId));
    storeText(texts.data() + kObjdIdTextVersion, kObjdIdTextDraft - kObjdIdTextVersion, fieldText(id.id.velcor.achVersion));
    storeText(texts.data() + kObjdIdTextDraft, kObjdIdTextsSize - kObjdIdTextDraft, fieldText(id.id.velcor.achDraft));
    return texts;
}

HRESULT cmdThumbnail(DocCmd& cmd, ObjdContext* context)
{
    if (cmd.rendition.lRenditionType != kDocRenditionThumbnail)
        return E_FAIL;
    const std::string ids = idTextsOf(cmd.docId);
    switch (cmd.rendition.lRenditionOp) {
    case kDocRenditionAdd:
        return vyxobjd_ThumbnailAdd(fieldText(cmd.achFullFileSpec).c_str(), ids.c_str(), context);
    case kDocRenditionGetWithFile:
    case kDocRenditionGetId: {
        char results[kObjdIdTextsSize] = {};
        const HRESULT hr = vyxobjd_ThumbnailGet(results, cmd.achFullFileSpec, sizeof cmd.achFullFileSpec,
                                                fieldText(cmd.achWorkingFolder).c_str(), ids.c_str(),
                                                reinterpret_cast<DmObj*>(&cmd), context);
        storeText(cmd.rendition.renditionDocId.id.velcor.achDocId, fieldText(results, kObjdIdTextVersion));
        return hr;
    }
    case kDocRenditionDelete:
        return vyxsearchd_ThumbnailsSearchDelete(ids.c_str(), context);
    default:
        return E_FAIL;
    }
}

HRESULT cmdVersionHistory(DocCmd& cmd, VARIANT* result, ObjdContext* context)
{
    const LONG greatest = options(cmd);
    const DocumentRef ref = refOf(cmd.docId);
    Disp entry, view, navigator;
    HRESULT hr = versionsEntry(&entry, &view, ref, context);
    if (SUCCEEDED(hr))
        hr = callObject(&navigator, view, "createViewNavFrom", args(object(entry), integer(greatest)));
    if (FAILED(hr))
        return hr;
    utlVyxList list{};
    if (greatest <= 0 || FAILED(vyxdmobj_DocIdListCreate(&list, 0)))
        return E_FAIL;
    const std::string cabinet = ref.itemId.substr(0, std::min<std::size_t>(32, ref.itemId.size()));
    Disp current;
    HRESULT walk = callObject(&current, navigator, "getFirst");
    for (LONG collected = 0; SUCCEEDED(walk) && collected < greatest;) {
        Disp values;
        std::string key, version, draft;
        if (SUCCEEDED(callObject(&values, current, "getColumnValues"))) {
            Disp cell;
            for (int column = 0; column < 3; ++column) {
                std::string* out = column == 0 ? &key : column == 1 ? &version : &draft;
                if (SUCCEEDED(callObject(&cell, values, "elementAt", args(integer(column)))))
                    callText(out, held(context->bridge), "objectToVariant", args(object(cell)));
            }
        }
        if (!key.empty() && !version.empty() && !draft.empty()) {
            if (!equalNoCase(cabinet + key, ref.itemId))
                break;
            DocId id = cmd.docId;
            id.lLibType = vyxLibTypeVelcorDoc;
            storeIds(id, {cabinet + key, version, draft});
            if (FAILED(vyxdmobj_DocIdListAddObject(&list, &id))) {
                vyxdmobj_DocIdListFree(&list);
                return E_OUTOFMEMORY;
            }
            ++collected;
        }
        Disp next;
        walk = callObject(&next, navigator, "getNext", args(object(current)));
        current = next;
    }
    hr = vyxdmobj_DocIdListWriteToVariant(result, &list);
    vyxdmobj_DocIdListFree(&list);
    return hr;
}

// ---- Web password ---------------------------------------------------------------------------

constexpr const char* kWebPasswordItem = "HTTPPassword";
constexpr std::size_t kPasswordUserSize = 64;

HRESULT decryptedPassword(std::string* out, const char* encrypted, std::size_t size)
{
    char clear[kDocCmdPasswordSize] = {};
    DWORD length = sizeof clear - 1;
    const std::string text = fieldText(encrypted, size);
    if (!text.empty() && !vyxutil_utlStringDecrypt(clear, &length, text.c_str(), nullptr, 0))
        return E_FAIL;
    out->assign(clear, ::strnlen(clear, sizeof clear));
    volatile char* wipe = clear;
    for (std::size_t i = 0; i < sizeof clear; ++i)
        wipe[i] = 0;
    return S_OK;
}

// The session's @Password of the text now in the item (only in memory).
std::string passwordForm(const Disp& person, ObjdContext* context)
{
    Disp values, first;
    std::string out;
    const std::string formula = std::string("@Password(") + kWebPasswordItem + ")";
    if (SUCCEEDED(callObject(&values, held(context->gwSession), "evaluate", args(text(formula), object(person)))) &&
        SUCCEEDED(callObject(&first, values, "elementAt", args(integer(0)))))
        callText(&out, held(context->bridge), "objectToVariant", args(object(first)));
    return out;
}

HRESULT cmdChangePassword(DocCmd& cmd, ObjdContext* context)
{
    const std::string user = fieldText(reinterpret_cast<const char*>(&cmd.args), kPasswordUserSize);
    Disp person;
    HRESULT hr = findPerson(&person, user, context);
    if (FAILED(hr))
        return hr;
    // The stored form is kept whole: a hash longer than the item's old
    // 63 characters would never compare equal once cut.
    std::string stored, oldPassword, newPassword;
    readTextItem(&stored, person, kWebPasswordItem);
    if (FAILED(decryptedPassword(&oldPassword, cmd.args.achOldPassword, sizeof cmd.args.achOldPassword)) ||
        FAILED(decryptedPassword(&newPassword, cmd.args.achNewPassword, sizeof cmd.args.achNewPassword)))
        return E_FAIL;
    auto restore = [&] { callVoid(person, "replaceItemValue", args(text(kWebPasswordItem), text(stored))); };
    callVoid(person, "replaceItemValue", args(text(kWebPasswordItem), text(oldPassword)));
    if (stored.empty() || passwordForm(person, context) != stored) {
        restore();
        return E_FAIL;
    }
    callVoid(person, "replaceItemValue", args(text(kWebPasswordItem), text(newPassword)));
    const std::string renewed = newPassword.empty() ? std::string() : passwordForm(person, context);
    if (renewed.empty()) {
        restore();
        return E_FAIL;
    }
    hr = callVoid(person, "replaceItemValue", args(text(kWebPasswordItem), text(renewed)));
    if (FAILED(hr)) {
        restore();
        return hr;
    }
    return saveGroupware(person);
}

HRESULT runDocCmd(DocCmd& cmd, VARIANT* result, ObjdContext* context)
{
    const DocumentRef ref = refOf(cmd.docId);
    Disp document;
    HRESULT hr = S_OK;
    switch (cmd.docCmd) {
    case vyxDmDocCmdAdd:
        return cmdAdd(cmd, context);
    case vyxDmDocCmdCopy:
        hr = openDocument(&document, ref, context);
        return FAILED(hr) ? hr : fetchContent(cmd, document, nullptr);
    case vyxDmDocCmdCheckout: {
        hr = openDocument(&document, ref, context, nullptr, true);
        if (SUCCEEDED(hr))
            hr = callVoid(document, "SetToWorkingCopy");
        bool skipped = false;
        return FAILED(hr) ? hr : fetchContent(cmd, document, &skipped);
    }
    case vyxDmDocCmdCheckin:
        return cmdCheckIn(cmd, context);
    case vyxDmDocCmdCancelCheckout:
        return cmdCancelCheckOut(cmd, context);
    case vyxDmDocCmdDelete:
        hr = openDocument(&document, ref, context);
        return FAILED(hr) ? hr : callVoid(document, "DeleteAllRevisions");
    case vyxDmDocCmdIndex:
        return indexWanted(cmd) ? updateIndex(ref, context) : S_OK;
    case vyxDmDocCmdCreateBlankProfile:
        return profileOf(cmd) ? blankProfile(profileOf(cmd), context) : E_INVALIDARG;
    case vyxDmDocCmdGetProfile:
        if (profileOf(cmd) == nullptr)
            return E_INVALIDARG;
        hr = openDocument(&document, ref, context);
        return FAILED(hr) ? hr : readProfile(profileOf(cmd), document, options(cmd) != 0);
    case vyxDmDocCmdSetProfile:
        return profileOf(cmd) ? applyProfileToGroupware(profileOf(cmd), ref, indexWanted(cmd), context) : S_OK;
    case vyxDmDocCmdGetInfo:
        return cmdInformation(cmd, context);
    case vyxDmDocCmdDocRendition:
        return cmdThumbnail(cmd, context);
    case vyxDmDocCmdVersionHistory:
        return cmdVersionHistory(cmd, result, context);
    case vyxDmDocCmdChangePassword:
        return cmdChangePassword(cmd, context);
    case vyxDmDocCmdGetView: {
        DocSearchResults rows{};
        HRESULT hr = getViewRow(&rows, fieldText(cmd.docId.id.velcor.achDocId), cmd.viewDefinition, context);
        if (SUCCEEDED(hr) && result && FAILED(vyxdmobj_DocSearchResultsWriteToVariant(result, &rows)))
            hr = E_FAIL;
        vyxdmobj_DocSearchResultsFree(&rows);
        return hr;
    }
    default:
        return E_FAIL;
    }
}

}  // namespace

std::string systemItemName(const std::string& property, bool* isDate)
{
    const SystemProperty* p = systemProperty(property);
    if (isDate)
        *isDate = p != nullptr && p->type == kTypeDate;
    return p ? p->item : std::string();
}

std::string systemPropertyOfItem(const std::string& item)
{
    for (const SystemProperty& p : kSystemProperties)
        if (equalNoCase(p.item, item))
            return p.name;
    return {};
}

std::string lifeCycleStateName(const std::string& digits) { return lifeCycleName(digits); }

HRESULT openLatestDocument(Disp* out, const std::string& itemId, ObjdContext* context)
{
    return openDocument(out, DocumentRef{itemId, {}, {}}, context, nullptr, true);
}

HRESULT readDocumentProperty(std::string* out, const Disp& document, const std::string& name)
{
    out->clear();
    if (name.empty())
        return S_OK;
    if (const SystemProperty* p = systemProperty(name))
        return readSystemProperty(out, document, *p);
    Disp type, fields, field;
    HRESULT hr = callObject(&type, document, "Profile");
    if (SUCCEEDED(hr))
        hr = callObject(&fields, type, "Fields");
    if (SUCCEEDED(hr))
        hr = callObject(&field, fields, "ItemByName", args(text(name)));
    if (FAILED(hr))
        return hr;
    bool isDate = false;
    callBool(&isDate, field, "IsDateTime");
    const Outcome v = invoke(field, "Value");
    if (FAILED(v.hr))
        return v.hr;
    return isDate ? dateText(out, v.value) : variantText(out, v.value);
}

bool systemPropertyDefinition(const std::string& name, std::string* display, bool* required, bool* readOnly,
                              DWORD* type)
{
    const SystemProperty* p = systemProperty(name);
    if (p == nullptr)
        return false;
    *display = p->display;
    *required = p->required;
    *readOnly = p->readOnly;
    *type = static_cast<DWORD>(p->type);
    return true;
}

std::vector<std::pair<std::string, std::string>> systemPropertyNames()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const SystemProperty& p : kSystemProperties)
        out.emplace_back(p.name, p.display);
    return out;
}

}  // namespace objd

HRESULT vyxobjd_DocCmd(DmObj* docCmd, VARIANT* result, ObjdContext* context)
{
    if (docCmd == nullptr || context == nullptr || context->library == nullptr)
        return E_POINTER;
    auto& cmd = *reinterpret_cast<DocCmd*>(docCmd);
    const HRESULT hr = objd::guarded([&] { return objd::runDocCmd(cmd, result, context); });
    auto* error = reinterpret_cast<VyxErrorBlock*>(cmd.errorDesc);
    if (FAILED(hr) && error->dwSource == 0 && error->hrCode >= 0)
        error->hrCode = hr;
    return hr;
}
