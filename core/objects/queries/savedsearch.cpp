// core/objects/queries/savedsearch.cpp — saved search files: a criteria search
// kept as an INI file with the extension ".Vxl".

#include "core/objects/queries/query.h"

#include "core/objects/session/docid.h"
#include "core/util/fileini.h"
#include "core/util/file.h"
#include "core/util/vyxutil.h"
#include "platform/file.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr char kSectionCriteria[] = "SavedSearch Criteria";
constexpr char kSectionLibrary[] = "Library Criteria";
constexpr char kSavedSearchExtension[] = ".Vxl";
constexpr int kMaxConditions = 50;
constexpr std::size_t kMaxPath = 261;

VyxSearch* asSearch(DmObj* obj) { return reinterpret_cast<VyxSearch*>(obj); }
const VyxSearch* asSearch(const DmObj* obj) { return reinterpret_cast<const VyxSearch*>(obj); }

char* viewName(VyxSearch* s) { return reinterpret_cast<char*>(s) + kVyxSearchViewName; }
const char* viewName(const VyxSearch* s) { return reinterpret_cast<const char*>(s) + kVyxSearchViewName; }
constexpr std::size_t kViewNameSize = 65;

FolderId* cabinet(VyxSearch* s, int i) { return reinterpret_cast<FolderId*>(s->libCriteria + sizeof(FolderId) * i); }
const FolderId* cabinet(const VyxSearch* s, int i)
{
    return reinterpret_cast<const FolderId*>(s->libCriteria + sizeof(FolderId) * i);
}
char* itemType(VyxSearch* s, int i) { return reinterpret_cast<char*>(s->libCriteria + kLibCriteriaItemTypeSize * i); }
const char* itemType(const VyxSearch* s, int i)
{
    return reinterpret_cast<const char*>(s->libCriteria + kLibCriteriaItemTypeSize * i);
}
char* queryString(VyxSearch* s) { return reinterpret_cast<char*>(s) + kVyxSearchQueryString; }
const char* queryString(const VyxSearch* s) { return reinterpret_cast<const char*>(s) + kVyxSearchQueryString; }

std::string bounded(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
template <std::size_t N>
std::string bounded(const char (&field)[N]) { return bounded(field, N); }

std::string section(const char* prefix, int n) { return prefix + std::to_string(n); }

// A number as the C run-time's atol reads it, held within LONG.
LONG number(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<LONG>(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value);
}

void setBit(DWORD& flags, DWORD bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

// ---- Writing

struct IniWriter {
    const std::string& path;
    void put(const std::string& sectionName, const char* key, const std::string& value) const
    {
        vyxutil_filePutIniFileSetting(value.c_str(), sectionName.c_str(), key, path.c_str());
    }
    void put(const std::string& sectionName, const char* key, LONG value) const
    {
        put(sectionName, key, std::to_string(value));
    }
};

void writeConditions(const IniWriter& ini, const VyxSearch* search)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&search->criteria, sizeof(VyxCriteria));
    for (DWORD i = 0; i < count; ++i) {
        const auto* c = static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(&search->criteria, i, sizeof(VyxCriteria)));
        const std::string s = section("Criteria_", static_cast<int>(i) + 1);
        ini.put(s, "PropertyName", bounded(c->achPropertyName));
        ini.put(s, "Value", bounded(c->achValue));
        ini.put(s, "SearchOp", bounded(c->achSearchOp));
        ini.put(s, "Logical_1", bounded(c->achLogical1));
        ini.put(s, "Logical_2", bounded(c->achLogical2));
        ini.put(s, "OpenParens", c->lOpenParens);
        ini.put(s, "CloseParens", c->lCloseParens);
    }
    const DWORD contents = vyxutil_utlVyxListHeldCount(&search->contents, sizeof(VyxCriteria));
    for (DWORD i = 0; i < contents; ++i) {
        const auto* c = static_cast<const VyxCriteria*>(vyxutil_utlVyxListItem(&search->contents, i, sizeof(VyxCriteria)));
        const std::string s = section("ContentsCriteria_", static_cast<int>(i) + 1);
        ini.put(s, "Phrase", bounded(c->achValue));
        if (search->hdr.libType == vyxLibTypeBrixomDS) {
            ini.put(s, "Order", std::string(c->lOrder == 1 ? "RANGE" : "EXACT"));
            ini.put(s, "Distance", c->lDistance);
        }
        ini.put(s, "Logical_1", bounded(c->achLogical1));
        ini.put(s, "OpenParens", c->lOpenParens);
        ini.put(s, "CloseParens", c->lCloseParens);
    }
}

void writeLibraryCriteria(const IniWriter& ini, const VyxSearch* search)
{
    const std::string s = kSectionLibrary;
    const DWORD flags = search->dwLibCriteriaFlags;
    if (search->hdr.libType == vyxLibTypeVelcorDoc) {
        ini.put(s, "Cabinet_All", static_cast<LONG>(flags & kLibCriteriaAll ? 1 : 0));
        for (int n = 0; n < kLibCriteriaCabinets; ++n) {
            FolderId folder = *cabinet(search, n);
            if (vyxdmobj_FolderIdIsEmpty(&folder))
                break;
            ini.put(s, ("Cabinet_DisplayName_" + std::to_string(n)).c_str(), bounded(folder.achName));
            ini.put(s, ("Cabinet_Id_" + std::to_string(n)).c_str(), bounded(folder.achRepositoryId));
        }
    } else if (search->hdr.libType == vyxLibTypeHoldfastMgr) {
        ini.put(s, "CaseInsensitive", static_cast<LONG>(flags & kLibCriteriaCaseInsensitive ? 1 : 0));
        ini.put(s, "ItemType_All", static_cast<LONG>(flags & kLibCriteriaAll ? 1 : 0));
        for (int i = 0; i < kLibCriteriaItemTypes; ++i) {
            const std::string name = bounded(itemType(search, i), kLibCriteriaItemTypeSize);
            if (!name.empty())
                ini.put(s, ("ItemType_" + std::to_string(i)).c_str(), name);
        }
        ini.put(s, "UseQueryString", static_cast<LONG>(flags & kLibCriteriaUseQueryString ? 1 : 0));
        ini.put(s, "QueryString", bounded(queryString(search), kLibCriteriaQueryStringSize));
    }
}

// The file name: the given name up to its last "." plus the extension, or
// the seconds since 1970. Empty when the name would leave its folder.
std::string fileNameFor(const char* given)
{
    if (!given || !*given)
        return std::to_string(static_cast<long long>(std::time(nullptr))) + kSavedSearchExtension;
    std::string name = given;
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return std::string();
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(0, dot) + kSavedSearchExtension;
    return name;
}

// ---- Reading

struct IniReader {
    const char* path;
    // The value, or the empty text when it is missing or empty.
    std::string get(const std::string& sectionName, const std::string& key, std::size_t size) const
    {
        std::string value(size, '\0');
        if (FAILED(vyxutil_fileGetIniFileSetting(value.data(), static_cast<DWORD>(size), sectionName.c_str(),
                                                 key.c_str(), path)))
            return std::string();
        value.resize(std::strlen(value.c_str()));
        return value;
    }
    LONG getNumber(const std::string& sectionName, const std::string& key) const
    {
        return number(get(sectionName, key, 32).c_str());
    }
};

template <std::size_t N>
void storeIniText(char (&field)[N], const std::string& value) { vyxutil_utlSafeStrcpy(field, value.c_str()); }

void readConditions(const IniReader& ini, VyxSearch* search)
{
    for (int n = 1; n <= kMaxConditions; ++n) {
        const std::string s = section("Criteria_", n);
        VyxCriteria c{};
        const std::string name = ini.get(s, "PropertyName", sizeof c.achPropertyName);
        if (name.empty())
            break;
        storeIniText(c.achPropertyName, name);
        storeIniText(c.achValue, ini.get(s, "Value", sizeof c.achValue));
        storeIniText(c.achSearchOp, ini.get(s, "SearchOp", sizeof c.achSearchOp));
        storeIniText(c.achLogical1, ini.get(s, "Logical_1", sizeof c.achLogical1));
        storeIniText(c.achLogical2, ini.get(s, "Logical_2", sizeof c.achLogical2));
        c.lOpenParens = ini.getNumber(s, "OpenParens");
        c.lCloseParens = ini.getNumber(s, "CloseParens");
        vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &c);
    }
    for (int n = 1; n <= kMaxConditions; ++n) {
        const std::string s = section("ContentsCriteria_", n);
        VyxCriteria c{};
        const std::string phrase = ini.get(s, "Phrase", sizeof c.achValue);
        if (phrase.empty())
            break;
        storeIniText(c.achValue, phrase);
        if (search->hdr.libType == vyxLibTypeBrixomDS) {
            c.lOrder = vyxutil_utlStricmp(ini.get(s, "Order", 16).c_str(), "RANGE") == 0 ? 1 : 0;
            c.lDistance = ini.getNumber(s, "Distance");
        }
        storeIniText(c.achLogical1, ini.get(s, "Logical_1", sizeof c.achLogical1));
        c.lOpenParens = ini.getNumber(s, "OpenParens");
        c.lCloseParens = ini.getNumber(s, "CloseParens");
        vyxdmobj_VyxQueryCriteriaListAdd(&search->contents, &c);
    }
}

void readLibraryCriteria(const IniReader& ini, VyxSearch* search)
{
    const std::string s = kSectionLibrary;
    DWORD& flags = search->dwLibCriteriaFlags;
    if (search->hdr.libType == vyxLibTypeVelcorDoc) {
        setBit(flags, kLibCriteriaAll, ini.getNumber(s, "Cabinet_All") != 0);
        for (int i = 0; i < kLibCriteriaCabinets; ++i) {
            FolderId folder{};
            storeIniText(folder.achName, ini.get(s, "Cabinet_DisplayName_" + std::to_string(i), sizeof folder.achName));
            storeIniText(folder.achRepositoryId,
                         ini.get(s, "Cabinet_Id_" + std::to_string(i), sizeof folder.achRepositoryId));
            folder.dwFlags = kFolderIdRepository;
            folder.lLibType = vyxLibTypeVelcorDoc;
            if (vyxdmobj_FolderIdIsEmpty(&folder))
                break;
            *cabinet(search, i) = folder;
        }
    } else if (search->hdr.libType == vyxLibTypeHoldfastMgr) {
        setBit(flags, kLibCriteriaCaseInsensitive, ini.getNumber(s, "CaseInsensitive") != 0);
        setBit(flags, kLibCriteriaAll, ini.getNumber(s, "ItemType_All") != 0);
        std::memset(search->libCriteria, 0, kLibCriteriaItemTypeSize * kLibCriteriaItemTypes);
        for (int i = 0; i < kLibCriteriaItemTypes; ++i) {
            const std::string name = ini.get(s, "ItemType_" + std::to_string(i), kLibCriteriaItemTypeSize);
            if (name.empty())
                break;
            vyxutil_utlSafeStrcpy(itemType(search, i), kLibCriteriaItemTypeSize, name.c_str());
        }
        const std::string use = ini.get(s, "UseQueryString", 32);
        if (!use.empty()) {
            setBit(flags, kLibCriteriaUseQueryString, number(use.c_str()) != 0);
            vyxutil_utlSafeStrcpy(queryString(search), kLibCriteriaQueryStringSize,
                                  ini.get(s, "QueryString", kLibCriteriaQueryStringSize).c_str());
        }
    }
}

void clearLastConnectors(utlVyxList* list)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(list, sizeof(VyxCriteria));
    if (count == 0)
        return;
    auto* last = static_cast<VyxCriteria*>(vyxutil_utlVyxListItem(list, count - 1, sizeof(VyxCriteria)));
    last->achLogical1[0] = '\0';
    last->achLogical2[0] = '\0';
}

} // namespace

HRESULT vyxdmobj_SavedSearchCreateDataFile(char* outPath, const char* fileName, const char* folder, const DmObj* obj)
{
    if (!outPath || !obj)
        return E_FAIL;
    std::string path = folder && *folder ? folder : plat::tempFolder();
    if (path.empty() || (path.back() != '/' && path.back() != '\\'))
        path += '/';
    const std::string name = fileNameFor(fileName);
    if (name.empty())
        return E_FAIL;
    path += name;
    if (path.size() >= kMaxPath)
        return E_FAIL;
    vyxutil_fileDeleteFile(path.c_str());

    const VyxSearch* search = asSearch(obj);
    const IniWriter ini{path};
    ini.put(kSectionCriteria, "ViewCfg", bounded(viewName(search), kViewNameSize));
    writeConditions(ini, search);
    writeLibraryCriteria(ini, search);
    vyxutil_utlSafeStrcpy(outPath, kMaxPath, path.c_str());
    return S_OK;
}

HRESULT vyxdmobj_SavedSearchReadDataFile(DmObj* obj, const char* path)
{
    if (!obj || !path || !*path || !vyxutil_fileDoesFileExist(path))
        return E_FAIL;
    VyxSearch* search = asSearch(obj);
    search->dwCriteriaFlags = (search->dwCriteriaFlags & ~kVyxSearchTypeMask) | kVyxSearchCriteriaFlags;
    search->lSearchType = kVyxSearchByCriteria;
    search->lSubType = kVyxSearchSubSaved;
    const IniReader ini{path};
    vyxutil_utlSafeStrcpy(viewName(search), kViewNameSize, ini.get(kSectionCriteria, "ViewCfg", kViewNameSize).c_str());
    readConditions(ini, search);
    readLibraryCriteria(ini, search);

    if (search->criteria.dwNumInList || search->contents.dwNumInList) {
        clearLastConnectors(&search->criteria);
        clearLastConnectors(&search->contents);
        return S_OK;
    }
    const bool usesQueryString = search->hdr.libType == vyxLibTypeHoldfastMgr
        && (search->dwLibCriteriaFlags & kLibCriteriaUseQueryString) != 0;
    return usesQueryString ? S_OK : E_FAIL;
}
