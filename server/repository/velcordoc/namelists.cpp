// server/repository/velcordoc/namelists.cpp — lists of names for the client's
// pickers and the login: users and groups from the public address books,
// property names and document types from the document library.

#include "server/repository/velcordoc/objdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"

#include <cstring>
#include <set>

namespace objd {
namespace {

constexpr LONG kNamesUsers = 2;
constexpr LONG kNamesGroups = 3;
constexpr LONG kNamesProperties = 4;
constexpr LONG kNamesDocumentTypes = 13;
// The search record's name of a group (users of a group) or of a user
// (groups of a user): one text field at the view settings.
constexpr std::size_t kSearchNameAt = 1844;
constexpr std::size_t kSearchNameSize = 133;
// Nested groups deeper than this are not followed.
constexpr int kGroupDepthLimit = 32;

NameEntry entryOf(const std::string& name, const std::string& display)
{
    NameEntry e{};
    storeText(e.achName, name);
    storeText(e.achDisplayName, display);
    return e;
}

void addUnique(utlVyxList* list, const std::string& name, const std::string& display)
{
    const NameEntry e = entryOf(name, display);
    vyxdmobj_NameListAddUnique(list, &e);
}

bool listHolds(const utlVyxList* list, const std::string& name)
{
    NameEntry* found = nullptr;
    return SUCCEEDED(vyxdmobj_NameListGetNamePtr(&found, name.c_str(), list)) && found;
}

std::string trimmed(std::string s)
{
    const std::size_t first = s.find_first_not_of(' ');
    const std::size_t last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// The public address books of the session, opened.
HRESULT addressBooks(std::vector<Disp>* out, ObjdContext* context)
{
    Disp books;
    HRESULT hr = callObject(&books, held(context->gwSession), "getAddressBooks");
    if (FAILED(hr))
        return hr;
    LONG count = 0;
    hr = callLong(&count, books, "size");
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        Disp book;
        bool isPublic = false, open = false;
        if (FAILED(callObject(&book, books, "elementAt", args(integer(i)))) || FAILED(callBool(&isPublic, book, "isPublicAddressBook")) ||
            !isPublic)
            continue;
        callBool(&open, book, "isOpen");
        if (!open && FAILED(callVoid(book, "open")))
            continue;
        out->push_back(book);
    }
    return hr;
}

std::string itemString(const Disp& document, const char* item)
{
    Disp found;
    std::string value;
    if (SUCCEEDED(callObject(&found, document, "getFirstItem", args(text(item)))))
        callText(&value, found, "getValueString");
    return value;
}

std::string nameForm(const std::string& name, const char* form, ObjdContext* context)
{
    Disp made;
    std::string out;
    if (SUCCEEDED(callObject(&made, held(context->gwSession), "createName", args(text(name)))))
        callText(&out, made, form);
    return out;
}

// Every document of a view, from the first along its siblings.
template <class Each>
void eachDocument(const Disp& view, Each each)
{
    Disp document;
    for (HRESULT hr = callObject(&document, view, "getFirstDocument"); SUCCEEDED(hr);) {
        each(document);
        Disp next;
        hr = callObject(&next, view, "getNextSibling", args(object(document)));
        document = next;
    }
}

HRESULT allNames(utlVyxList* list, const char* viewName, const char* item, bool abbreviate, ObjdContext* context)
{
    std::vector<Disp> books;
    const HRESULT hr = addressBooks(&books, context);
    for (const Disp& book : books) {
        Disp view;
        LONG count = 0;
        if (FAILED(callObject(&view, book, "getView", args(text(viewName)))) ||
            FAILED(callLong(&count, view, "getTopLevelEntryCount")) || count <= 0)
            continue;
        eachDocument(view, [&](const Disp& document) {
            const std::string name = itemString(document, item);
            const std::string display = abbreviate ? nameForm(name, "getAbbreviated", context) : name;
            if (!name.empty() && !display.empty()) {
                const NameEntry e = entryOf(name, display);
                vyxdmobj_NameListAdd(list, &e);
            }
        });
    }
    return hr;
}

std::string columnText(const Disp& entry, int column, ObjdContext* context)
{
    Disp values, cell;
    std::string out;
    if (SUCCEEDED(callObject(&values, entry, "getColumnValues")) &&
        SUCCEEDED(callObject(&cell, values, "elementAt", args(integer(column)))))
        callText(&out, held(context->bridge), "objectToVariant", args(object(cell)));
    return out;
}

void usersOfGroup(utlVyxList* list, const std::string& group, const Disp& groups, const Disp& users,
                  std::set<std::string>& expanding, ObjdContext* context)
{
    if (expanding.size() >= kGroupDepthLimit || !expanding.insert(group).second)
        return;   // a group inside itself ends here
    Disp document, item, values;
    if (SUCCEEDED(callObject(&document, groups, "getDocumentByKey", args(text(group), boolean(true)))) &&
        SUCCEEDED(callObject(&item, document, "getFirstItem", args(text("Members")))) &&
        SUCCEEDED(callObject(&values, item, "getValues"))) {
        LONG count = 0;
        callLong(&count, values, "size");
        for (LONG i = 0; i < count; ++i) {
            Disp value, asGroup, entry;
            std::string member;
            if (FAILED(callObject(&value, values, "elementAt", args(integer(i)))))
                continue;
            callText(&member, held(context->bridge), "objectToVariant", args(object(value)));
            if (member.empty())
                continue;
            if (SUCCEEDED(callObject(&asGroup, groups, "getDocumentByKey", args(text(member), boolean(true))))) {
                usersOfGroup(list, member, groups, users, expanding, context);
                continue;
            }
            if (FAILED(callObject(&entry, users, "getEntryByKey", args(text(member), boolean(true)))))
                continue;
            std::string names = columnText(entry, 2, context);
            if (!names.empty() && names.front() == '[')
                names.erase(0, 1);
            names = trimmed(names.substr(0, names.find(',')));
            const std::string canonical = nameForm(names, "getCanonical", context);
            const std::string abbreviated = nameForm(names, "getAbbreviated", context);
            if (!canonical.empty() && !abbreviated.empty() && !listHolds(list, canonical)) {
                const NameEntry e = entryOf(canonical, abbreviated);
                vyxdmobj_NameListAdd(list, &e);
            }
        }
    }
    expanding.erase(group);
}

void groupsOf(utlVyxList* list, const std::string& name, const Disp& access, int depth, ObjdContext* context)
{
    Disp navigator, entry;
    if (depth > kGroupDepthLimit || FAILED(callObject(&navigator, access, "createViewNavFromCategory", args(text(name)))))
        return;
    for (HRESULT hr = callObject(&entry, navigator, "getFirst"); SUCCEEDED(hr);) {
        const std::string group = columnText(entry, 1, context);
        if (!group.empty() && !listHolds(list, group)) {
            addUnique(list, group, group);
            groupsOf(list, group, access, depth + 1, context);
        }
        Disp next;
        hr = callObject(&next, navigator, "getNext", args(object(entry)));
        entry = next;
    }
}

HRESULT usersOrGroupsOf(utlVyxList* list, LONG kind, const std::string& name, ObjdContext* context)
{
    std::vector<Disp> books;
    const HRESULT hr = addressBooks(&books, context);
    for (const Disp& book : books) {
        if (kind == kNamesUsers) {
            Disp groups, users;
            if (FAILED(callObject(&groups, book, "getView", args(text("Groups")))) ||
                FAILED(callObject(&users, book, "getView", args(text("($Users)")))))
                continue;
            std::set<std::string> expanding;
            usersOfGroup(list, name, groups, users, expanding, context);
        } else {
            Disp access;
            if (SUCCEEDED(callObject(&access, book, "getView", args(text("($ServerAccess)")))))
                groupsOf(list, name, access, 0, context);
        }
    }
    return hr;
}

// Each cabinet of the library in turn.
template <class Each>
HRESULT eachCabinet(ObjdContext* context, Each each)
{
    Disp cabinets;
    HRESULT hr = callObject(&cabinets, held(context->library), "Cabinets");
    LONG count = 0;
    if (SUCCEEDED(hr))
        hr = callLong(&count, cabinets, "Count");
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        Disp cabinet;
        if (SUCCEEDED(callObject(&cabinet, cabinets, "ItemByIndex", args(integer(i)))))
            each(cabinet);
    }
    return hr;
}

template <class Each>
void eachOfCollection(const Disp& owner, const char* collection, Each each)
{
    Disp items;
    LONG count = 0;
    if (FAILED(callObject(&items, owner, collection)) || FAILED(callLong(&count, items, "Count")))
        return;
    for (LONG i = 0; i < count; ++i) {
        Disp item;
        if (SUCCEEDED(callObject(&item, items, "ItemByIndex", args(integer(i)))))
            each(item);
    }
}

HRESULT viewColumns(utlVyxList* list, ObjdContext* context)
{
    return eachCabinet(context, [&](const Disp& cabinet) {
        Disp binders, binder, directory, database, view, columns;
        std::string replica;
        LONG count = 0;
        if (FAILED(callObject(&binders, cabinet, "Binders")) || FAILED(callLong(&count, binders, "Count")) || count <= 0 ||
            FAILED(callObject(&binder, binders, "ItemByIndex", args(integer(0)))) ||
            FAILED(callText(&replica, binder, "DocumentDatabase")) ||
            FAILED(callObject(&directory, held(context->gwSession), "getDbDirectory", args(text("")))) ||
            FAILED(callObject(&database, directory, "openDatabaseByReplicaID", args(text(replica)))) ||
            FAILED(callObject(&view, database, "getView", args(text("Quorl View")))) ||
            FAILED(callObject(&columns, view, "getColumns")))
            return;
        LONG n = 0;
        callLong(&n, columns, "size");
        for (LONG i = 0; i < n; ++i) {
            Disp column;
            bool hidden = false, icon = false;
            std::string title;
            if (FAILED(callObject(&column, columns, "elementAt", args(integer(i)))))
                continue;
            callBool(&hidden, column, "isHidden");
            callBool(&icon, column, "isIcon");
            callText(&title, column, "getTitle");
            if (!hidden && !icon && !title.empty())
                addUnique(list, title, title);
        }
    });
}

void fieldsOfCabinet(utlVyxList* list, const Disp& cabinet)
{
    eachOfCollection(cabinet, "DocumentProfiles", [&](const Disp& type) {
        eachOfCollection(type, "Fields", [&](const Disp& field) {
            std::string name;
            if (FAILED(callText(&name, field, "Name")) || name.empty())
                return;
            std::string display = name;
            for (char& c : display)
                if (c == '_')
                    c = ' ';
            addUnique(list, name, display);
        });
    });
}

void typesOfCabinet(utlVyxList* list, const Disp& cabinet)
{
    eachOfCollection(cabinet, "DocumentProfiles", [&](const Disp& type) {
        std::string name;
        if (SUCCEEDED(callText(&name, type, "Name")) && !name.empty())
            addUnique(list, name, name);
    });
}

// The cabinet a document-type list names by its folder id (from the mode
// word on): a cabinet, or the cabinet of a binder, of this library type.
bool cabinetOfFolder(Disp* cabinet, const VyxSearch& search, ObjdContext* context)
{
    FolderId folder{};
    std::memcpy(&folder, &search.dwCriteriaFlags, sizeof folder);
    const std::string id = fieldText(folder.achRepositoryId);
    if (folder.lLibType != vyxLibTypeVelcorDoc || id.empty())
        return false;
    const Disp library = held(context->library);
    switch (folder.dwKind & kFolderIdKindMask) {
    case kBinder: {
        Disp binder;
        return SUCCEEDED(callObject(&binder, library, "GetBinderById", args(text(id)))) &&
               SUCCEEDED(callObject(cabinet, binder, "Cabinet")) && *cabinet;
    }
    case kCabinet:
        return SUCCEEDED(callObject(cabinet, library, "GetCabinetById", args(text(id)))) && *cabinet;
    default:
        return false;
    }
}

HRESULT readNames(const VyxSearch& search, utlVyxList* list, ObjdContext* context)
{
    const LONG kind = search.lSearchType;
    const DWORD mode = search.dwCriteriaFlags;
    if ((kind == kNamesUsers || kind == kNamesGroups || kind == kNamesProperties) && mode > 1)
        return E_FAIL;
    const std::string name = fieldText(reinterpret_cast<const char*>(&search) + kSearchNameAt, kSearchNameSize);
    switch (kind) {
    case kNamesUsers:
        return mode == 0 ? allNames(list, "People", "FullName", true, context) : usersOrGroupsOf(list, kind, name, context);
    case kNamesGroups:
        return mode == 0 ? allNames(list, "Groups", "ListName", false, context) : usersOrGroupsOf(list, kind, name, context);
    case kNamesProperties:
        if (mode == 0)
            return viewColumns(list, context);
        for (const auto& [property, display] : systemPropertyNames())
            addUnique(list, property, display);
        return eachCabinet(context, [&](const Disp& cabinet) { fieldsOfCabinet(list, cabinet); });
    case kNamesDocumentTypes: {
        Disp cabinet;
        if (cabinetOfFolder(&cabinet, search, context)) {
            typesOfCabinet(list, cabinet);
            return S_OK;
        }
        return eachCabinet(context, [&](const Disp& each) { typesOfCabinet(list, each); });
    }
    default:
        return E_FAIL;
    }
}

}  // namespace

HRESULT findPerson(Disp* out, const std::string& user, ObjdContext* context)
{
    std::string key = user.substr(0, 63);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<Disp> books;
    HRESULT hr = addressBooks(&books, context);
    if (FAILED(hr))
        return hr;
    hr = E_FAIL;
    for (const Disp& book : books) {
        Disp view;
        LONG count = 0;
        if (FAILED(callObject(&view, book, "getView", args(text("($Users)")))) ||
            FAILED(callLong(&count, view, "getTopLevelEntryCount")) || count <= 0)
            continue;
        hr = callObject(out, view, "getDocumentByKey", args(text(key), boolean(true)));
        if (SUCCEEDED(hr))
            return hr;
    }
    return hr;
}

// ---- Directory reads ---------------------------------------------------------------------

namespace {

struct PersonField {
    const char* item;
    const char* label;
};

// The person document's items as the directory shows them, in its order.
const std::vector<PersonField>& personFields()
{
    static const std::vector<PersonField> fields = [] {
        std::vector<PersonField> f = {
            {"FirstName", "First name"}, {"MiddleInitial", "Middle initial"}, {"LastName", "Last name"},
            {"FullName", "Full name"}, {"AltFullName", "Alternate full name"},
            {"AltFullNameLanguage", "Alternate full name language"},
            {"AltFullNameLanguageDisplay", "Alternate full name language display"}, {"ShortName", "Short name"},
            {"Title", "Title"}, {"Suffix", "Suffix"}, {"MailSystem", "Mail system"},
            {"MailDomain", "Mail domain"}, {"MailSystem", "Mail system"}, {"MailFile", "Mail file"},
            {"vospaUserName", "Vospa user name"}, {"MailAddress", "Forwarding address"},
            {"vospaLocation", "Vospa location"}, {"InternetAddress", "Internet address"},
            {"MessageStorage", "Message storage"},
            {"EncryptIncomingMail", "Encrypt incoming mail"}, {"JobTitle", "Job title"},
            {"CompanyName", "Company name"}, {"Department", "Department"}, {"EmployeeID", "Employee ID"},
            {"Location", "Location"}, {"Manager", "Manager"}, {"OfficePhoneNumber", "Office phone"},
            {"OfficeFAXPhoneNumber", "Office fax"}, {"CellPhoneNumber", "Cell phone"},
            {"PhoneNumber_6", "Pager number"}, {"Assistant", "Assistant"},
            {"OfficeStreetAddress", "Office street address"}, {"OfficeCity", "Office city"},
            {"OfficeState", "Office state"}, {"OfficeZIP", "Office zip"}, {"OfficeCountry", "Office country"},
            {"OfficeNumber", "Office number"}, {"StreetAddress", "Street address"}, {"City", "City"},
            {"State", "State"}, {"Zip", "Zip"}, {"Country", "Country"}, {"PhoneNumber", "Home phone"},
            {"HomeFAXPhoneNumber", "Home fax"}, {"Spouse", "Spouse"}, {"Children", "Children"},
            {"PersonalID", "Personal ranking"}};
        static const char* const kLevelItems[7][4] = {
            {"Level0", "Level0_1", "Level0_2", "Level0_3"}, {"Level1", "Level1_1", "Level1_2", "Level1_3"},
            {"Level2", "Level2_1", "Level2_2", "Level2_3"}, {"Level3", "Level3_1", "Level3_2", "Level3_3"},
            {"Level4", "Level4_1", "Level4_2", "Level4_3"}, {"Level5", "Level5_1", "Level5_2", "Level5_3"},
            {"Level6", "Level6_1", "Level6_2", "Level6_3"}};
        static const char* const kLevelLabels[7][4] = {
            {"Level 0 - Heirarchy 1", "Level 0 - Heirarchy 2", "Level 0 - Heirarchy 3", "Level 0 - Heirarchy 4"},
            {"Level 1 - Heirarchy 1", "Level 1 - Heirarchy 2", "Level 1 - Heirarchy 3", "Level 1 - Heirarchy 4"},
            {"Level 2 - Heirarchy 1", "Level 2 - Heirarchy 2", "Level 2 - Heirarchy 3", "Level 2 - Heirarchy 4"},
            {"Level 3 - Heirarchy 1", "Level 3 - Heirarchy 2", "Level 3 - Heirarchy 3", "Level 3 - Heirarchy 4"},
            {"Level 4 - Heirarchy 1", "Level 4 - Heirarchy 2", "Level 4 - Heirarchy 3", "Level 4 - Heirarchy 4"},
            {"Level 5 - Heirarchy 1", "Level 5 - Heirarchy 2", "Level 5 - Heirarchy 3", "Level 5 - Heirarchy 4"},
            {"Level 6 - Heirarchy 1", "Level 6 - Heirarchy 2", "Level 6 - Heirarchy 3", "Level 6 - Heirarchy 4"}};
        for (int level = 0; level < 7; ++level)
            for (int h = 0; h < 4; ++h)
                f.push_back({kLevelItems[level][h], kLevelLabels[level][h]});
        const std::vector<PersonField> rest = {
            {"Comment", "Comment"}, {"x400Address", "Other X.400 address"}, {"CalendarDomain", "Calendar domain"},
            {"WebSite", "Web page"}, {"AltFullNameSort", "Phonetic name"},
            {"Certificate", "Kesto certified public key"}, {"UserCertificateDisplay", "Internet Certificate"},
            {"X509Issuers", "Issuer name(s)"}, {"PublicKey", "Flat name key"}, {"Owner", "Owners"},
            {"LocalAdmin", "Administrators"}, {"CheckPassword", "Check password"},
            {"PasswordChangeInterval", "Required change interval"}, {"PasswordGracePeriod", "Grace period"},
            {"PasswordChangeDate", "Last change date"}, {"PasswordDigest", "Password digest"},
            {"DisplayChangeRequest", "Change request"}, {"ClientType", "Kesto client license"},
            {"Profiles", "Setup profile(s)"}, {"AvailableForDirSync", "Foreign directory sync allowed"},
            {"NetUserName", "Network account name"}, {"ProposedAltCommonName", "Proposed alternate common name"},
            {"ProposedAltOrgUnit", "Proposed alternate org unit"},
            {"ProposedAltFullNameLanguage", "Proposed alternate full name language"},
            {"ParleyonServer", "Parleyon server"}};
        f.insert(f.end(), rest.begin(), rest.end());
        return f;
    }();
    return fields;
}

// Never read from the directory, whoever asks.
constexpr const char* kPasswordDigestItem = "PasswordDigest";
constexpr LONG kAttrValueSize = 257;

// The property definition as type-1 records carry it.
constexpr std::size_t kDefCabinetTitle = 500;
constexpr std::size_t kDefTypeName = 1100;
constexpr std::size_t kDefTextSize = 257;
static_assert(kDefCabinetTitle + kDefTextSize <= offsetof(DocPropDef, achDisplayName));
static_assert(kDefTypeName >= offsetof(DocPropDef, dwTypeWord) + sizeof(DWORD) &&
              kDefTypeName + kDefTextSize <= offsetof(DocPropDef, lValue1));
constexpr DWORD kDefRequired = 1u << 0;
constexpr DWORD kDefReadOnly = kProfileAttrReadOnly;
constexpr unsigned kDefTypeShift = 2;
constexpr LONG kSourceField = 0, kSourceSystem = 1, kSourceColumn = 2;
constexpr DWORD kTypeDateValue = 2, kTypeNumberValue = 1;

void setDefinition(DocPropDef* d, const std::string& name, const std::string& display, bool required, bool readOnly,
                   DWORD type, LONG source)
{
    storeText(d->hdr.achName, name);
    storeText(d->achDisplayName, display);
    d->lValueSize = kAttrValueSize;
    d->dwFlags = (required ? kDefRequired : 0) | (readOnly ? kDefReadOnly : 0) | (type << kDefTypeShift);
    d->lDefinitionWord = source;
}

char* defText(DocPropDef* d, std::size_t offset) { return reinterpret_cast<char*>(d) + offset; }

}  // namespace

HRESULT readUserObject(DmObj* object, ObjdContext* context)
{
    auto* user = reinterpret_cast<UserCfg*>(object);
    std::vector<Disp> books;
    HRESULT hr = addressBooks(&books, context);
    if (FAILED(hr))
        return hr;
    Disp person;
    if (!books.empty()) {
        hr = findPerson(&person, fieldText(user->hdr.achName), context);
        if (FAILED(hr))
            return hr;
    }
    utlVyxList attributes{};
    hr = vyxdmobj_ProfileAttrListCreate(&attributes, 0);
    for (const PersonField& f : personFields()) {
        if (FAILED(hr))
            break;
        std::string value;
        if (person && std::strcmp(f.item, kPasswordDigestItem) != 0)
            callText(&value, person, "getItemValueString", args(text(f.item)));
        ProfileAttr a{};
        storeText(a.achName, f.item);
        storeText(a.achDisplayName, f.label);
        a.lValueSize = kAttrValueSize;
        hr = vyxdmobj_ProfileAttrAllocAndAssignString(&a.pchValue, kAttrValueSize, value.c_str());
        if (SUCCEEDED(hr))
            hr = vyxdmobj_ProfileAttrListAddAttr(&attributes, &a);
    }
    if (FAILED(hr)) {
        vyxdmobj_ProfileAttrListFree(&attributes);
        return hr;
    }
    vyxdmobj_ProfileAttrListFree(&user->attributes);
    user->attributes = attributes;
    return S_OK;
}

HRESULT readPropertyDefinition(DmObj* object, ObjdContext* context)
{
    auto* asked = reinterpret_cast<DocPropDef*>(object);
    const std::string name = fieldText(asked->hdr.achName);
    std::vector<BYTE> bytes(sizeof(DocPropDef));
    auto* d = reinterpret_cast<DocPropDef*>(bytes.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(d), vyxLibTypeVelcorDoc, vyxDmObjTypeDocPropDef, nullptr);
    HRESULT hr = S_OK;
    if (asked->lDefinitionWord == kSourceColumn) {
        storeText(d->hdr.achName, name);
        utlVyxList columns{};
        hr = viewColumns(&columns, context);
        const auto* entries = static_cast<const NameEntry*>(columns.pArray.get());
        bool found = false;
        for (DWORD i = 0; SUCCEEDED(hr) && !found && i < columns.dwNumInList; ++i)
            found = fieldText(entries[i].achName) == name;   // letter case counts
        if (found)
            setDefinition(d, name, name, false, true, 0, kSourceColumn);
        vyxdmobj_NameListFree(&columns);
    } else {
        std::string display;
        bool required = false, readOnly = false;
        DWORD type = 0;
        if (systemPropertyDefinition(name, &display, &required, &readOnly, &type)) {
            setDefinition(d, name, display, required, readOnly, type, kSourceSystem);
        } else {
            bool found = false;
            hr = eachCabinet(context, [&](const Disp& cabinet) {
                eachOfCollection(cabinet, "DocumentProfiles", [&](const Disp& docType) {
                    Disp fields, field;
                    if (found || FAILED(callObject(&fields, docType, "Fields")) ||
                        FAILED(callObject(&field, fields, "ItemByName", args(text(name)))))
                        return;
                    found = true;
                    std::string fieldName, defaultValue, title, typeName;
                    bool isRequired = false, date = false, numeric = false;
                    callText(&fieldName, field, "Name");
                    callText(&defaultValue, field, "DefaultValue");
                    callBool(&isRequired, field, "IsRequiredField");
                    callBool(&date, field, "IsDateTime");
                    callBool(&numeric, field, "IsNumber");
                    callText(&title, cabinet, "Title");
                    callText(&typeName, docType, "Name");
                    std::string shown = fieldName;
                    for (char& c : shown)
                        if (c == '_')
                            c = ' ';
                    setDefinition(d, fieldName, shown, isRequired, false,
                                  date ? kTypeDateValue : numeric ? kTypeNumberValue : 0, kSourceField);
                    storeText(d->achText, defaultValue);
                    storeText(defText(d, kDefCabinetTitle), kDefTextSize, title);
                    storeText(defText(d, kDefTypeName), kDefTextSize, typeName);
                });
            });
        }
    }
    if (FAILED(hr))
        return hr;
    vyxdmobj_ObjectFree(object);
    std::memcpy(static_cast<void*>(object), d, sizeof(DocPropDef));
    return S_OK;
}

}  // namespace objd

HRESULT vyxobjd_NameListRead(DmObj* search, utlVyxList* names, ObjdContext* context)
{
    if (search == nullptr || names == nullptr || context == nullptr)
        return E_POINTER;
    vyxdmobj_NameListFree(names);
    *names = utlVyxList{};
    return objd::guarded([&] { return objd::readNames(*reinterpret_cast<const VyxSearch*>(search), names, context); });
}
