// server/commands/areas/cflbs/cflbscvl.cpp — value lists filled from their
// source in the library (users, groups, configuration objects, the values of
// a document property, access-control lists, privilege sets), then sorted.

#include "server/commands/areas/cflbs/cflbsinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"

#include <memory>
#include <string>
#include <strings.h>
#include <vector>

using namespace cflbs;

namespace {

using Values = std::vector<std::string>;

// The source sits in the low four bits of the list's flags: 0x13 & 0xF = 3, a configuration
// source. The higher bits play no part in the choice.
constexpr DWORD kSourceMask = 0xF;
constexpr LONG kSourceUsers = 1;
constexpr LONG kSourceGroups = 2;
constexpr LONG kSourceCfg = 3;
constexpr LONG kSourceProperty = 4;
constexpr LONG kSourceAcls = 6;
constexpr LONG kSourcePrivilegeSets = 7;

// These texts are stored as ordinary list values. Finding one in a list asks for the values to be
// replaced by the names from the library.
constexpr const char* kAllUsers = "[Library]: All Users";
constexpr const char* kAllGroups = "[Library]: All Groups";
constexpr const char* kAllAcls = "[Library]: All ACLs";
constexpr const char* kAllPrivilegeSets = "[Library]: All Privilege Sets";
// Followed by a group name, as in "[Group]: Sales"; expandUsers puts the group's members in its
// place.
constexpr const char* kGroupMarker = "[Group]:";

// Name searches: the class, then the parameters the object layers read.
constexpr LONG kNameClassUsers = 2;
constexpr LONG kNameClassGroups = 3;
constexpr LONG kNameClassSecurity = 20;
constexpr std::size_t kNameFlag = 508;          // 0 every name, 1 the members of a group
constexpr std::size_t kNameForm = 512;          // users: the name form
// The three parameters adjoin: 508, 512 and 516, with 257 bytes for the group.
constexpr std::size_t kNameGroup = 516;         // users: the group, char[257]
constexpr std::size_t kSecurityTypeAt = 576;    // security names: 0 access-control lists, 3 privilege sets
// The same type is written to both offsets; expandSecurity keeps the two equal.
constexpr std::size_t kSecurityTypeToo = 1908;
constexpr LONG kSecurityAcls = 0;
constexpr LONG kSecurityPrivilegeSets = 3;

// The document search of property values.
constexpr LONG kDocSearchClass = 7;
constexpr LONG kDocSearchRows = 4;
constexpr std::size_t kDocSearchNoCount = 1560;
constexpr std::size_t kDocViewColumns = 2192;
constexpr std::size_t kDocViewColumn = 2196;
constexpr std::size_t kDocViewSort = 4796;
constexpr std::size_t kDocViewSortName = 4800;
constexpr std::size_t kDocViewSettings = 4868;
constexpr LONG kDocCmdGetCopy = 2;

ObjectPtr makeSearch(LONG searchClass, IVyxDmsLibrary* driver)
{
    // Null when the record cannot be made; callers turn that into E_OUTOFMEMORY before they set
    // any parameter.
    ObjectPtr search = makeObject(vyxDmObjTypeVyxSearch, driver);
    if (search)
        setLongAt(search.get(), kSearchClass, searchClass);
    return search;
}

// A marker counts anywhere in the value. expandUsers is stricter when it replaces groups: there
// the marker must open the value.
bool contains(const std::string& value, const char* marker) { return value.find(marker) != std::string::npos; }
bool anyContains(const Values& values, const char* marker)
{
    for (const auto& v : values)
        if (contains(v, marker))
            return true;
    return false;
}

// The list's values as texts.
Values valuesOf(CvlListCfg* list)
{
    // The texts are copied, so they outlive dropValues. An empty slot becomes an empty text, which
    // means a list holding one blank value does not count as an empty list.
    Values values;
    const DWORD n = vyxutil_utlVyxListHeldCount(&list->values, sizeof(plat::Slot<char>));
    for (DWORD i = 0; i < n; ++i) {
        const auto* slot = static_cast<const plat::Slot<char>*>(vyxutil_utlVyxListItem(&list->values, i, sizeof(plat::Slot<char>)));
        const char* text = slot ? slot->get() : nullptr;
        values.emplace_back(text ? text : "");
    }
    return values;
}

// Drops the list's values: count 0, no array.
void dropValues(CvlListCfg* list)
{
    // Deletes from the end. Both conditions are needed: at dwNumInList 0 the index dwNumInList - 1
    // would wrap around, and the held count stops the loop when the list has no entries behind its
    // number.
    while (list->values.dwNumInList > 0 && vyxutil_utlVyxListHeldCount(&list->values, sizeof(plat::Slot<char>)) > 0)
        vyxdmobj_CvlListDeleteObject(&list->values, list->values.dwNumInList - 1);
    vyxutil_utlVyxListFree(&list->values, nullptr, sizeof(plat::Slot<char>));
    list->values = {};
}

// New values into a list whose values were dropped.
HRESULT storeValues(CvlListCfg* list, const Values& values)
{
    // Only pointers into values are gathered, so values must stay unchanged until the store call
    // returns.
    std::vector<const char*> texts;
    for (const auto& v : values)
        texts.push_back(v.c_str());
    return FAILED(vyxdmobj_CvlListStoreValues(&list->values, texts.data(), static_cast<DWORD>(texts.size()))) ? E_FAIL
                                                                                                                : S_OK;
}

// A name search through the driver: the first or second names of its entries.
HRESULT nameSearch(Values* out, DmObj* search, bool second, IVyxDmsLibrary* driver)
{
    // Results are appended to out. When writing the form or the search itself fails, out is left
    // as it was; a result that is not a name list adds nothing and still gives S_OK.
    plat::Variant form;
    plat::Variant result;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&form, search);
    if (SUCCEEDED(hr))
        hr = driver->VyxSearch(&form, &result);
    if (FAILED(hr))
        return hr;
    utlVyxList names{};
    if (SUCCEEDED(vyxdmobj_NameListCreateFromVariant(&names, &result))) {
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&names, sizeof(NameEntry)); ++i) {
            const auto* e = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&names, i, sizeof(NameEntry)));
            const char* text = second ? e->achDisplayName : e->achName;
            // The length is limited by the size of achName for either name, so the copy does not
            // depend on a terminator being present.
            out->emplace_back(text, strnlen(text, sizeof e->achName));
        }
    }
    vyxdmobj_NameListFree(&names);
    return S_OK;
}

void addOnce(Values* values, const std::string& value)
{
    // Compares exactly, including case, and keeps the order of first appearance. Each call walks
    // the whole list, so the cost grows with the square of the number of names.
    for (const auto& v : *values)
        if (v == value)
            return;
    values->push_back(value);
}

// Each expansion: the values the source gives (or, with keep set, no change).
struct Expansion {
    Values values;
    // When set, expandInto ignores values and leaves the list untouched.
    bool keep = false;
};

HRESULT expandGroups(CvlListCfg* list, const Values& old, Expansion* e, IVyxDmsLibrary* driver)
{
    // A list with values but no marker was chosen by hand and is kept. An empty list, or one with
    // the marker anywhere, is replaced as a whole: from "Sales" and the marker, "Sales" remains
    // only if the search returns it.
    if (!old.empty() && !anyContains(old, kAllGroups)) {
        e->keep = true;
        return S_OK;
    }
    ObjectPtr search = makeSearch(kNameClassGroups, driver);
    // Any nonzero limit number selects the second name of each entry.
    return search ? nameSearch(&e->values, search.get(), list->limit.lNumber != 0, driver) : E_OUTOFMEMORY;
}

HRESULT expandUsers(CvlListCfg* list, const Values& old, Expansion* e, IVyxDmsLibrary* driver)
{
    // The all-users marker wins over group markers: with both present a single search for every
    // user replaces the list.
    const bool all = old.empty() || anyContains(old, kAllUsers);
    if (!all && !anyContains(old, kGroupMarker)) {
        e->keep = true;
        return S_OK;
    }
    const LONG parameter = list->limit.lNumber;
    // The limit number picks both the name form and the name taken: 0 gives form 0 and the first
    // name, 1 gives form 0 and the second name, 2 gives form 1, 3 gives form 2. Any other number
    // acts like 0.
    const LONG nameForm = parameter == 2 ? 1 : parameter == 3 ? 2 : 0;
    const bool second = parameter == 1;
    // Makes a fresh search for every call: a null group asks for every user, otherwise for the
    // members of that group.
    auto search = [&](const std::string* group) -> ObjectPtr {
        ObjectPtr s = makeSearch(kNameClassUsers, driver);
        if (s) {
            setLongAt(s.get(), kNameFlag, group ? 1 : 0);
            setLongAt(s.get(), kNameForm, nameForm);
            if (group)
                vyxutil_utlSafeStrcpy(textAt(s.get(), kNameGroup), 257, group->c_str());
        }
        return s;
    };
    if (all) {
        ObjectPtr s = search(nullptr);
        return s ? nameSearch(&e->values, s.get(), second, driver) : E_OUTOFMEMORY;
    }
    // Plain users stay and groups dissolve into members, each name once. With "user1" and
    // "[Group]: Sales", whose members are user1 and user2, the result is user1, user2.
    for (const auto& value : old) {
        if (value.compare(0, std::strlen(kGroupMarker), kGroupMarker) != 0) {
            addOnce(&e->values, value);
            continue;
        }
        std::string group = value.substr(std::strlen(kGroupMarker));
        // Drops the blanks after the marker: " Sales" becomes "Sales". If only blanks follow,
        // find_first_not_of gives npos and the whole text is erased, leaving an empty group name.
        group.erase(0, group.find_first_not_of(' '));
        Values members;
        ObjectPtr s = search(&group);
        // The function still ends with S_OK after the break, so expandInto stores the shortened
        // collection; values behind the failing group are not reached.
        if (!s || FAILED(nameSearch(&members, s.get(), second, driver)))
            break;   // what was collected so far is kept
        for (const auto& m : members)
            addOnce(&e->values, m);
    }
    return S_OK;
}

HRESULT expandSecurity(const Values& old, const char* marker, LONG type, Expansion* e, IVyxDmsLibrary* driver)
{
    // Same rule as for groups. The marker and the type must be passed as a matching pair, since
    // one decides whether to search and the other what is searched.
    if (!old.empty() && !anyContains(old, marker)) {
        e->keep = true;
        return S_OK;
    }
    ObjectPtr search = makeSearch(kNameClassSecurity, driver);
    if (!search)
        return E_OUTOFMEMORY;
    setLongAt(search.get(), kSecurityTypeAt, type);
    setLongAt(search.get(), kSecurityTypeToo, type);
    return nameSearch(&e->values, search.get(), false, driver);
}

HRESULT expandCfg(CvlListCfg* list, Expansion* e, IVyxDmsLibrary* driver)
{
    // For this source the limit number is the kind of object to list. 0 names no kind and fails,
    // and expandInto then leaves the list empty.
    const LONG kind = list->limit.lNumber;
    if (kind == 0)
        return E_FAIL;
    ObjectPtr search = makeSearch(1, driver);
    if (!search)
        return E_OUTOFMEMORY;
    setLongAt(search.get(), kSearchResultKind, 2);
    setLongAt(search.get(), kSearchObjectKind, kind);
    setLongAt(search.get(), kSearchLimit, 5000);
    setLongAt(search.get(), kSearchMore, 0);
    // Must come before the search is written to its variant, because later changes to the record
    // would not reach the driver.
    vyxcfuts_searchAllObjects(reinterpret_cast<VyxSearch*>(search.get()), driver);
    plat::Variant form;
    plat::Variant result;
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&form, search.get());
    if (SUCCEEDED(hr))
        hr = driver->VyxSearchCmd(&form, &result);
    if (FAILED(hr))
        return hr;
    utlVyxList found{};
    // An unreadable result gives no values and S_OK, so the list ends up empty without an error.
    if (SUCCEEDED(vyxdmobj_PartialObjectListCreateFromVariant(&found, &result)))
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject)); ++i) {
            const auto* p = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&found, i, sizeof(PartialObject)));
            e->values.emplace_back(p->hdr.achName, strnlen(p->hdr.achName, sizeof p->hdr.achName));
        }
    vyxdmobj_PartialObjectListFree(&found);
    return S_OK;
}

// The working folder of one expansion, deleted with its files.
struct WorkingFolder {
    char path[261] = {};
    ~WorkingFolder()
    {
        // The path stays empty until a folder has been created, and then there is nothing to
        // delete. The check keeps the recursive delete from being called with an empty path.
        if (path[0])
            vyxutil_fileDeleteDirAndAllFiles(path);
    }
};

HRESULT expandProperty(CvlListCfg* list, Expansion* e, IVyxDmsLibrary* driver)
{
    char property[66] = {};
    // The limit text is the name of the property whose values are wanted. It is copied into a
    // bounded buffer, then used as both the only column and the sort key.
    vyxutil_utlSafeStrncpy(property, sizeof property, list->limit.achText, sizeof list->limit.achText);
    if (!property[0])
        return E_FAIL;
    ObjectPtr search = makeSearch(kDocSearchClass, driver);
    if (!search)
        return E_OUTOFMEMORY;
    auto* s = reinterpret_cast<VyxSearch*>(search.get());
    setLongAt(s, kSearchResultKind, kDocSearchRows);
    setLongAt(s, kSearchLimit, 20000);
    setLongAt(s, kDocSearchNoCount, 0);
    setLongAt(s, 1840, 1);
    setLongAt(s, kDocViewColumns, 1);
    vyxutil_utlSafeStrcpy(textAt(s, kDocViewColumn), 65, property);
    setLongAt(s, kDocViewSort, 1);
    vyxutil_utlSafeStrcpy(textAt(s, kDocViewSortName), 65, property);
    setLongAt(s, kDocViewSettings, 256);
    // The list's DocId names the saved search that supplies the criteria; without it there is
    // nothing to run.
    if (vyxdmobj_DocIdIsEmpty(&list->docId))
        return E_FAIL;

    // Every return from here on deletes the folder with the fetched file, so the file has to be
    // read completely inside this function.
    WorkingFolder folder;
    HRESULT hr = vyxcfuts_createServerTempDir(folder.path, sizeof folder.path,
                                              plat::moduleOfAddress(reinterpret_cast<const void*>(&VyxLibraryCfgServerObjectCmd)));
    if (FAILED(hr))
        return hr;
    char file[261] = {};
    // The fetch gets a copy, so whatever it writes to the DocId does not reach the list.
    DocId saved = list->docId;
    hr = vyxcfuts_documentGetFromLibrary(file, folder.path, &saved, kDocCmdGetCopy, driver);
    if (FAILED(hr))
        return hr;
    ObjectPtr savedSearch = makeSearch(0, driver);
    if (!savedSearch)
        return E_OUTOFMEMORY;
    hr = vyxdmobj_SavedSearchReadDataFile(savedSearch.get(), file);
    if (FAILED(hr))
        return hr;
    auto* fromFile = reinterpret_cast<VyxSearch*>(savedSearch.get());
    // Only the criteria and contents of the saved search are taken over. Result kind, row limit,
    // column and sort order remain those set above, and the appending has to precede the writing
    // of the form.
    vyxdmobj_VyxQueryCriteriaListAppendList(&s->criteria, &fromFile->criteria);
    vyxdmobj_VyxQueryCriteriaListAppendList(&s->contents, &fromFile->contents);

    plat::Variant form;
    plat::Variant result;
    hr = vyxdmobj_ObjectWriteToVariant(&form, search.get());
    if (SUCCEEDED(hr))
        hr = driver->VyxSearchCmd(&form, &result);
    if (FAILED(hr))
        return hr;
    DocSearchResults rows{};
    if (SUCCEEDED(vyxdmobj_DocSearchResultsCreateFromVariant(&rows, &result))) {
        for (DWORD r = 0; r < rows.dwNumRows; ++r) {
            const char* text = nullptr;
            // Rows whose value cannot be read or is empty add nothing. The text is copied into
            // values before the rows are freed.
            if (FAILED(vyxdmobj_DocSearchResultsGetDocFieldString(&text, nullptr, r, 0, 1, &rows, nullptr)) || !text
                || !text[0])
                continue;
            // Unlike addOnce this ignores case, and the first spelling wins: "Open" followed by
            // "OPEN" gives just "Open".
            bool seen = false;
            for (const auto& v : e->values)
                seen = seen || strcasecmp(v.c_str(), text) == 0;
            if (!seen)
                e->values.emplace_back(text);
        }
    }
    vyxdmobj_DocSearchResultsFree(&rows);
    return S_OK;
}

// VyxCfgCvlListExpandUserList and the others: the values of the source replace
// the list's (when the source asks for a change at all).
template <class Expand>
HRESULT expandInto(CvlListCfg* list, Expand expand)
{
    // Taken before anything changes, because the expansion decides from the old values whether to
    // search at all. An exception thrown while expanding leaves the list as it was, since the
    // values are dropped only afterwards.
    const Values old = valuesOf(list);
    Expansion e;
    HRESULT hr = expand(old, &e);
    // Tested before hr: the expansions set keep only together with S_OK.
    if (e.keep)
        return S_OK;
    // A failing source leaves the list empty, never half old and half new.
    dropValues(list);
    if (FAILED(hr))
        return hr;
    return storeValues(list, e.values);
}

}  // namespace

HRESULT cflbs::VyxCfgCvlListExpandCmd(DmObj* object, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgCvlListExpandCmd");
    if (!object || !driver)
        return E_POINTER;
    // The cast relies on the caller having checked the kind, as VyxLibraryCfgServerObjectCmd does
    // before it calls this.
    auto* list = reinterpret_cast<CvlListCfg*>(object);
    HRESULT hr = E_FAIL;
    try {
        switch (static_cast<LONG>(list->dwFlags & kSourceMask)) {
        case kSourceUsers:
            hr = expandInto(list, [&](const Values& old, Expansion* e) { return expandUsers(list, old, e, driver); });
            break;
        case kSourceGroups:
            hr = expandInto(list, [&](const Values& old, Expansion* e) { return expandGroups(list, old, e, driver); });
            break;
        case kSourceCfg:
            // Configuration and property sources take no notice of the old values: they have no
            // marker, so a hand-made list is replaced too.
            hr = expandInto(list, [&](const Values&, Expansion* e) { return expandCfg(list, e, driver); });
            break;
        case kSourceProperty:
            hr = expandInto(list, [&](const Values&, Expansion* e) { return expandProperty(list, e, driver); });
            break;
        case kSourceAcls:
            hr = expandInto(list, [&](const Values& old, Expansion* e) {
                return expandSecurity(old, kAllAcls, kSecurityAcls, e, driver);
            });
            break;
        case kSourcePrivilegeSets:
            hr = expandInto(list, [&](const Values& old, Expansion* e) {
                return expandSecurity(old, kAllPrivilegeSets, kSecurityPrivilegeSets, e, driver);
            });
            break;
        default:
            // Without a known source the values are not touched, yet the list is still sorted
            // below.
            hr = E_FAIL;
            break;
        }
    } catch (...) {
        hr = E_FAIL;
    }
    // Runs after failures and for kept lists as well, so the values are put in order whatever hr
    // says; the result of the sort does not change hr.
    vyxdmobj_CvlListSortList(object);
    return hr;
}
