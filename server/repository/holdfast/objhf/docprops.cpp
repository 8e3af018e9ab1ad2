// server/repository/holdfast/objhf/docprops.cpp — document properties: the
// API property table and its lookups, property definitions from attribute
// definitions, property types for the query builders, blank profiles and
// profiles read from items, document lookup by ids and the access-list name
// tests.

#include "server/repository/holdfast/objhf/docprops.h"

#include "core/objects/files/tracelogfile.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/langdll.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "platform/langlib.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

using namespace objhf;

namespace {

// The ten fixed properties of every item, searched in this order.
constexpr HfApiProperty kApiProperties[] = {
    {"SYSROOTATTRS.ACLCODE", "ACLCODE", 1364, false, true, true, kValueFormatText, 2, 1, 27},
    {"SYSROOTATTRS.CREATETS", "CREATETS", 1365, false, true, true, kValueFormatTime, 9, 0, 32},
    {"SYSROOTATTRS.CREATEUSERID", "CREATEUSERID", 1366, false, true, true, kValueFormatText, 2, 4, 33},
    {"SYSROOTATTRS.LASTCHANGEDTS", "LASTCHANGEDTS", 1367, false, true, true, kValueFormatTime, 9, 0, 32},
    {"SYSROOTATTRS.LASTCHANGEDUSERID", "LASTCHANGEDUSERID", 1368, false, true, true, kValueFormatText, 2, 4, 33},
    {"Checked_Out_UserID", "", 1369, false, true, false, kValueFormatText, 2, 4, 33},
    {"Checked_Out_TS", "", 1370, false, true, false, kValueFormatTime, 9, 0, 33},
    {"ITEMID", "ITEMID", 1371, false, true, true, kValueFormatText, 2, 1, 27},
    {"VERSIONID", "VERSIONID", 1372, false, true, true, kValueFormatText, 2, 1, 12},
    {"PID", "", 1373, false, true, false, kValueFormatText, 2, 1, 129},
};
constexpr std::size_t kApiPropertyCount = std::size(kApiProperties);

constexpr std::size_t kNameMax = 64;          // name and display name of definitions and attributes
constexpr std::size_t kDefaultValueMax = 256;
constexpr DWORD kDataTypeMask = 0xFF;
constexpr LONG kDecimalOrTimeBuffer = 32;

void copyText(char* destination, std::size_t size, const std::string& text, std::size_t max)
{
    vyxutil_utlSafeStrcpy(destination, std::min(size, max + 1), text.substr(0, max).c_str());
}

// The display text of an API property, from the message library.
std::string apiDisplayName(const HfApiProperty& row)
{
    std::string text;
    plat::loadString(vyxutil_utilGetLanguageDllHandle("QanMsgs"), row.textId, text);
    return text.substr(0, kNameMax);
}

DocPropDef* newPropDef()
{
    DmObj* obj = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&obj, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr)))
        return nullptr;
    return reinterpret_cast<DocPropDef*>(obj);
}

struct PropDefHolder {
    DocPropDef* def = newPropDef();
    ~PropDefHolder()
    {
        DmObj* obj = reinterpret_cast<DmObj*>(def);
        vyxdmobj_ObjectAllocFree(&obj);
    }
};

DWORD valueFormatBits(int format) { return (static_cast<DWORD>(format) & 0x7u) << kPropDefValueFormatShift; }
DWORD dataTypeBits(int type) { return (static_cast<DWORD>(type) & kDataTypeMask) << kPropDefDataTypeShift; }
int valueFormatOf(DWORD flags) { return static_cast<int>((flags >> kPropDefValueFormatShift) & 0x7u); }
int dataTypeOf(const DocPropDef* def) { return static_cast<int>((def->dwTypeWord >> kPropDefDataTypeShift) & kDataTypeMask); }

void fillFromApiRow(DocPropDef* def, const HfApiProperty& row)
{
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(def), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
    copyText(def->hdr.achName, sizeof def->hdr.achName, row.name, kNameMax);
    copyText(def->achDisplayName, sizeof def->achDisplayName, apiDisplayName(row), kNameMax);
    def->dwFlags = (row.required ? kPropDefRequired : 0) | (row.readOnly ? kPropDefReadOnly : 0) |
                   valueFormatBits(row.valueFormat);
    def->dwTypeWord = kPropDefReadable | kPropDefApiProperty | (row.queryable ? kPropDefQueryable : 0) |
                      dataTypeBits(row.dataType);
    if (row.dataType == 1 || row.dataType == 2)
        def->lValue1 = row.charType;
    def->lValueSize = row.bufferSize;
}

int characterType(int stringType)
{
    switch (stringType) {
    case 1: case 2: case 4: case 8: case 16:
        return stringType;
    default:
        return 1;
    }
}

LONG digitsOf(std::int64_t number)
{
    char text[32];
    return static_cast<LONG>(std::snprintf(text, sizeof text, "%ld", static_cast<long>(number)));
}

// An attribute list entry built from a property definition.
ProfileAttr attributeFrom(const DocPropDef* def, bool apiProperty)
{
    ProfileAttr attr{};
    attr.dwLibTypeBits = (apiProperty ? kProfileAttrApiProperty : 0) |
                         ((static_cast<DWORD>(dataTypeOf(def)) & kDataTypeMask) << kProfileAttrDataTypeShift);
    copyText(attr.achName, sizeof attr.achName, def->hdr.achName, kNameMax);
    copyText(attr.achDisplayName, sizeof attr.achDisplayName, def->achDisplayName, kNameMax);
    attr.dwFlags = (static_cast<DWORD>(valueFormatOf(def->dwFlags)) << kProfileAttrValueFormatShift) |
                   (def->dwFlags & kPropDefReadOnly ? kProfileAttrReadOnly : 0) |
                   (def->dwFlags & kPropDefRequired ? kProfileAttrRequired : 0);
    attr.lValueSize = def->lValueSize;
    return attr;
}

bool hasDigitsOnly(const char* text)
{
    for (; *text; ++text)
        if (!std::isdigit(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

std::string upperAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ---- Records and identity strings ------------------------------------------------------------

char* vyxdocumenthf_ProfileItemTypeName(DmObj* profile)
{
    return reinterpret_cast<DocProfileHoldfast*>(profile)->achItemType;
}

utlVyxList* vyxdocumenthf_ProfileAttrList(DmObj* profile)
{
    return &reinterpret_cast<DocProfileHoldfast*>(profile)->attributes;
}

std::string hfPidToString(const hf::PersistentId& pid)
{
    return pid.itemId + " " + pid.versionId + " " + pid.itemType;
}

std::optional<hf::PersistentId> hfPidFromString(const std::string& text)
{
    const std::size_t first = text.find(' ');
    const std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second == std::string::npos || first == 0)
        return std::nullopt;
    hf::PersistentId pid{text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    return pid;
}

// ---- API properties ----------------------------------------------------------------------

HRESULT vyxdocumenthf_DocApiPropGetEntry(const HfApiProperty** row, const char* name)
{
    // An empty name names no property: it equalled the empty search name of
    // the first row that has none, and a read by it answered with the
    // check-out user's definition and value.
    if (!name || !name[0])
        return E_FAIL;
    for (const HfApiProperty& p : kApiProperties) {
        if (vyxutil_utlStricmp(p.name, name) == 0 || vyxutil_utlStricmp(p.searchName, name) == 0) {
            if (row)
                *row = &p;
            return S_OK;
        }
    }
    return E_FAIL;
}

int vyxdocumenthf_DocIsApiProperty(const char* name)
{
    return SUCCEEDED(vyxdocumenthf_DocApiPropGetEntry(nullptr, name)) ? 1 : 0;
}

void vyxdocumenthf_DocPropGetSearchName(char* searchName, std::size_t size, const char* name)
{
    if (!searchName || size == 0)
        return;
    const char* answer = name ? name : "";
    const HfApiProperty* row = nullptr;
    if (FAILED(vyxdocumenthf_DocApiPropGetEntry(&row, name))) {
        plat::tracef(traceLog(), plat::kTraceData, "Error getting entry for property: %s", answer);
    } else if (!row->searchName[0]) {
        plat::traceData(traceLog(), "Search name is NULL or empty");
    } else {
        answer = row->searchName;
        plat::tracef(traceLog(), plat::kTraceData, "Search name: %s", answer);
    }
    if (answer != searchName)
        vyxutil_utlSafeStrcpy(searchName, size, answer);
}

HRESULT vyxdocumenthf_DocApiPropsGetNames(utlVyxList* names)
{
    if (!names)
        return E_INVALIDARG;
    HRESULT hr = vyxdmobj_NameListCreate(names, kApiPropertyCount);
    if (FAILED(hr))
        return hr;
    NameEntry* entries = vyxutil_utlVyxListItems<NameEntry>(*names);
    for (std::size_t i = 0; i < kApiPropertyCount; ++i) {
        vyxutil_utlSafeStrcpy(entries[i].achName, kApiProperties[i].name);
        vyxutil_utlSafeStrcpy(entries[i].achDisplayName, apiDisplayName(kApiProperties[i]).c_str());
    }
    return S_OK;
}

HRESULT vyxdocumenthf_DocApiPropGetPropDef(DocPropDef* def, const char* name)
{
    const HfApiProperty* row = nullptr;
    if (!def || FAILED(vyxdocumenthf_DocApiPropGetEntry(&row, name))) {
        plat::tracef(traceLog(), plat::kTraceData, "Error getting entry for property: %s", name ? name : "NULL");
        return E_FAIL;
    }
    fillFromApiRow(def, *row);
    return S_OK;
}

// ---- Property definitions ----------------------------------------------------------------

HRESULT vyxdocumenthf_DocPropDefGetStringSettings(DocPropDef* def, const hf::AttributeDef& attribute)
{
    if (!def)
        return E_INVALIDARG;
    const int charType = characterType(attribute.charClass);
    plat::tracef(traceLog(), plat::kTraceDetail, "String type: %d", charType);
    def->lValue1 = charType;
    if (attribute.type == hf::kAttrChar) {
        def->lValue2 = attribute.size;
        def->lValue3 = 0;
    } else {
        def->lValue2 = static_cast<LONG>(attribute.minimum);
        def->lValue3 = attribute.size;
    }
    def->lValueSize = attribute.size + 1;
    plat::tracef(traceLog(), plat::kTraceDetail, "Min size: %d, Max size: %d, Max buffer size: %d",
                 static_cast<int>(def->lValue2), static_cast<int>(def->lValue3), static_cast<int>(def->lValueSize));
    return S_OK;
}

HRESULT vyxdocumenthf_DocPropDefGetIntegerSettings(DocPropDef* def, const hf::AttributeDef& attribute)
{
    if (!def)
        return E_INVALIDARG;
    def->lValue1 = static_cast<LONG>(attribute.minimum);
    def->lValue2 = static_cast<LONG>(attribute.maximum);
    def->lValueSize = digitsOf(static_cast<LONG>(attribute.maximum)) + 1;
    plat::tracef(traceLog(), plat::kTraceDetail, "Min size: %d, Max size: %d, Max buffer size: %d",
                 static_cast<int>(def->lValue1), static_cast<int>(def->lValue2), static_cast<int>(def->lValueSize));
    return S_OK;
}

HRESULT vyxdocumenthf_DocPropDefObjReadFromAttrDef(DocPropDef* def, const hf::AttributeDef& attribute,
                                                   HfConnection* /*connection*/)
{
    if (!def)
        return E_INVALIDARG;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(def), vyxLibTypeHoldfastMgr, vyxDmObjTypeDocPropDef, nullptr);
    copyText(def->hdr.achName, sizeof def->hdr.achName, attribute.name, kNameMax);
    copyText(def->achDisplayName, sizeof def->achDisplayName, attribute.description, kNameMax);
    plat::tracef(traceLog(), plat::kTraceDetail, "Property name: %s, Display name: %s", def->hdr.achName,
                 def->achDisplayName);

    const int type = attribute.type;
    int format = kValueFormatText;
    HRESULT hr = S_OK;
    switch (type) {
    case 1:
    case 2:
        hr = vyxdocumenthf_DocPropDefGetStringSettings(def, attribute);
        break;
    case 3:
        format = kValueFormatShort;
        hr = vyxdocumenthf_DocPropDefGetIntegerSettings(def, attribute);
        break;
    case 4:
        format = kValueFormatLong;
        hr = vyxdocumenthf_DocPropDefGetIntegerSettings(def, attribute);
        break;
    case 5:
    case 10:
        def->lValueSize = kDecimalOrTimeBuffer;
        break;
    case 6:
        def->lValueSize = attribute.precision + 2;
        def->lValue1 = attribute.precision;
        def->lValue2 = attribute.scale;
        break;
    case 7:
    case 8:
    case 9:
        format = kValueFormatTime;
        def->lValueSize = kDecimalOrTimeBuffer;
        break;
    case 18:
    case 19:
        def->lValueSize = attribute.size + 1;
        break;
    default:
        break;
    }
    if (FAILED(hr))
        return hr;
    def->dwFlags |= valueFormatBits(format);
    def->dwTypeWord |= dataTypeBits(type);
    plat::tracef(traceLog(), plat::kTraceDetail, "Datatype: %d", type);

    // This repository keeps no readable, queryable, representative,
    // updatable or XML settings of its own: every attribute is readable,
    // queryable and updatable.
    if (attribute.unique)
        def->dwTypeWord |= kPropDefUnique;
    if (attribute.unique || !attribute.nullable)
        def->dwFlags |= kPropDefRequired;
    def->dwTypeWord |= kPropDefReadable | kPropDefQueryable;
    if (attribute.flag)
        def->dwTypeWord |= kPropDefFurther;
    if (attribute.defaultValue)
        copyText(def->achText, sizeof def->achText, *attribute.defaultValue, kDefaultValueMax);
    return S_OK;
}

HRESULT vyxdocumenthf_DocPropDefObjRead(ObjectCmd* /*command*/, DmObj* object, HfConnection* connection)
{
    plat::traceEntered(traceLog(), "vyxdocumenthf_DocPropDefObjRead");
    auto* given = reinterpret_cast<DocPropDef*>(object);
    const HRESULT result = OBJHF_GUARDED(connection, [&]() -> HRESULT {
        if (!given)
            return E_INVALIDARG;
        PropDefHolder temporary;
        if (!temporary.def)
            return E_OUTOFMEMORY;
        const char* name = given->hdr.achName;
        if (vyxdocumenthf_DocIsApiProperty(name)) {
            vyxdocumenthf_DocApiPropGetPropDef(temporary.def, name);
            plat::tracef(traceLog(), plat::kTraceData, "This is an API property: %s", name);
        } else {
            hf::Connection* repository = datastoreOf(connection);
            std::optional<hf::AttributeDef> attribute =
                repository && name[0] ? repository->definitions().attribute(name) : std::nullopt;
            if (!attribute) {
                plat::tracef(traceLog(), plat::kTraceError, "AttrDef is NULL: %s", name);
                return E_FAIL;
            }
            if (HRESULT hr = vyxdocumenthf_DocPropDefObjReadFromAttrDef(temporary.def, *attribute, connection);
                FAILED(hr)) {
                DOCHF_FAIL("Error reading property def from attrdef");
                return hr;
            }
        }
        vyxdmobj_ObjectFree(object);
        std::memcpy(static_cast<void*>(given), temporary.def, sizeof(DocPropDef));
        std::memset(static_cast<void*>(temporary.def), 0, sizeof(DocPropDef));
        return S_OK;
    });
    plat::tracef(traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(result));
    plat::traceExiting(traceLog(), "vyxdocumenthf_DocPropDefObjRead");
    return result;
}

std::vector<hf::AttributeDef> hfItemTypeAttributeDefs(hf::Definitions& definitions, const hf::ItemTypeDef& type)
{
    std::vector<hf::AttributeDef> out;
    for (const hf::TypeAttribute& member : type.attributes) {
        std::optional<hf::AttributeDef> attribute = definitions.attribute(member.name);
        if (!attribute)
            continue;
        attribute->nullable = member.nullable;
        attribute->unique = member.unique;
        out.push_back(std::move(*attribute));
    }
    return out;
}

LONG vyxdocumenthf_GetPropertyType(const char* name, HfConnection* connection)
{
    plat::tracef(traceLog(), plat::kTraceDetail, "Property name: %s", name ? name : "NULL");
    LONG type = 2;
    const HfApiProperty* row = nullptr;
    if (SUCCEEDED(vyxdocumenthf_DocApiPropGetEntry(&row, name))) {
        switch (row->valueFormat) {
        case kValueFormatLong: type = 4; break;
        case kValueFormatTime: type = 9; break;
        case kValueFormatShort: type = 3; break;
        default: type = 2; break;
        }
        plat::tracef(traceLog(), plat::kTraceDetail, "Data type from property def: %d", static_cast<int>(type));
    } else {
        try {
            hf::Connection* repository = datastoreOf(connection);
            std::optional<hf::AttributeDef> attribute =
                repository && name && name[0] ? repository->definitions().attribute(name) : std::nullopt;
            if (!attribute) {
                DOCHF_FAIL("AttrDef is NULL");
            } else {
                type = attribute->type;
                plat::tracef(traceLog(), plat::kTraceDetail, "Data type from attr def: %d", static_cast<int>(type));
            }
        } catch (const hf::Exception& e) {
            vyxobjhf_HandleException(nullptr, nullptr, e, connection, "QanDocumentHf", __LINE__);
        } catch (...) {
            DOCHF_FAIL("Unexpected exception");
        }
    }
    plat::tracef(traceLog(), plat::kTraceDetail, "Return datatype: %d", static_cast<int>(type));
    return type;
}

// ---- Profiles ----------------------------------------------------------------------------

HRESULT vyxdocumenthf_ProfileCreateApiProps(utlVyxList* attributes)
{
    if (!attributes)
        return E_INVALIDARG;
    HRESULT hr = vyxdmobj_ProfileAttrListCreate(attributes, kApiPropertyCount);
    if (FAILED(hr))
        return hr;
    ProfileAttr* entries = vyxutil_utlVyxListItems<ProfileAttr>(*attributes);
    PropDefHolder def;
    if (!def.def)
        return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < kApiPropertyCount; ++i) {
        fillFromApiRow(def.def, kApiProperties[i]);
        entries[i] = attributeFrom(def.def, true);
        plat::tracef(traceLog(), plat::kTraceDetail, "Property name: %s", entries[i].achName);
        hr = vyxdmobj_ProfileAttrAllocAndAssignString(&entries[i].pchValue, entries[i].lValueSize, "");
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT vyxdocumenthf_ProfileCreateBlankProfile(DmObj* profile, DWORD /*flags*/, VyxErrorBlock* error,
                                                HfConnection* connection)
{
    if (!profile)
        return E_INVALIDARG;
    char itemType[kHfItemTypeNameSize] = {};
    std::memcpy(itemType, vyxdocumenthf_ProfileItemTypeName(profile), kHfItemTypeNameSize - 1);
    if (!itemType[0]) {
        DOCHF_FAIL("Itemtype name is empty");
        return E_INVALIDARG;
    }
    plat::tracef(traceLog(), plat::kTraceDetail, "Passed in item type: %s", itemType);
    if (profile->hdr.objType == vyxDmObjTypeDocProfile)
        vyxdmobj_ObjectFree(profile);   // the attributes it held are released, not lost
    vyxdmobj_ObjectInitialize(profile, vyxLibTypeHoldfastMgr, vyxDmObjTypeDocProfile, nullptr);
    std::memcpy(vyxdocumenthf_ProfileItemTypeName(profile), itemType, sizeof itemType);
    utlVyxList* list = vyxdocumenthf_ProfileAttrList(profile);
    if (HRESULT hr = vyxdocumenthf_ProfileCreateApiProps(list); FAILED(hr))
        return hr;

    HRESULT result = S_OK;
    try {
        hf::Connection* repository = datastoreOf(connection);
        std::optional<hf::ItemTypeDef> type =
            repository ? repository->definitions().itemType(itemType) : std::nullopt;
        if (!type) {
            DOCHF_FAIL("Itemtype def is NULL");
            return E_FAIL;
        }
        auto definitions = repository->definitions();
        const std::vector<hf::AttributeDef> attributes = hfItemTypeAttributeDefs(definitions, *type);
        if (attributes.empty()) {
            plat::traceData(traceLog(), "List of attrs is empty");
            return S_OK;
        }
        PropDefHolder def;
        if (!def.def)
            return E_OUTOFMEMORY;
        for (const hf::AttributeDef& attribute : attributes) {
            if (FAILED(vyxdocumenthf_DocPropDefObjReadFromAttrDef(def.def, attribute, connection)))
                continue;
            ProfileAttr attr = attributeFrom(def.def, false);
            if (FAILED(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, attr.lValueSize, nullptr)))
                continue;
            if (!vyxdmobj_ProfileAttrListAddUnique(list, &attr))
                vyxdmobj_ProfileAttrFree(&attr);
        }
    } catch (const hf::Exception& e) {
        vyxobjhf_HandleException(&result, error, e, connection, "QanDocumentHf", __LINE__);
    }
    return result;
}

namespace {

// Whether the item holds nothing under the name, neither an attribute nor a
// property; false when that cannot be told, so that the value is read, and
// any fault reported, the usual way.
bool holdsNothingNamed(const hf::ItemPtr& item, const ProfileAttr& attribute)
{
    if (!item)
        return false;
    char name[sizeof attribute.achName + 1] = {};
    std::memcpy(name, attribute.achName, sizeof attribute.achName);
    try {
        return item->dataId(hf::kNameSpaceAttr, name) == 0 && !item->hasProperty(name);
    } catch (const hf::Exception&) {
        return false;
    }
}

}  // namespace

HRESULT vyxdocumenthf_ProfileGetAttrList(utlVyxList* attributes, const hf::ItemPtr& item, HfConnection* connection)
{
    if (!attributes)
        return S_OK;
    // A profile that names every property of the library holds mostly names
    // the item has nothing under, whose values read empty. Unless their
    // traces are written, they are left empty here, cleared as every value
    // is, without the read's own steps and trace checks.
    const bool traced = traceLog().isLogging(plat::kTraceDetail);
    ProfileAttr* entries = vyxutil_utlVyxListItems<ProfileAttr>(*attributes);
    for (DWORD i = 0; entries && i < attributes->dwNumInList; ++i) {
        char* value = entries[i].pchValue.get();
        if (!value)
            continue;
        std::memset(value, 0, static_cast<std::size_t>(std::max<LONG>(entries[i].lValueSize, 0)) + 1);
        if (!traced && entries[i].lValueSize > 0 && !(entries[i].dwLibTypeBits & kProfileAttrApiProperty) &&
            holdsNothingNamed(item, entries[i]))
            continue;
        vyxdocumenthf_ProfilePropertyGetAttr(&entries[i], item, connection);
    }
    return S_OK;
}

HRESULT vyxdocumenthf_ProfilePropertyGetAttr(ProfileAttr* attribute, const hf::ItemPtr& item,
                                             HfConnection* connection)
{
    if (!attribute || !attribute->pchValue.get() || attribute->lValueSize <= 0)
        return E_INVALIDARG;
    char* value = attribute->pchValue.get();
    const std::size_t size = static_cast<std::size_t>(attribute->lValueSize);
    const HRESULT hr = (attribute->dwLibTypeBits & kProfileAttrApiProperty)
                           ? vyxdocumenthf_DocApiPropGetValue(value, size, attribute->achName, item, connection)
                           : vyxdocumenthf_DocPropGetValue(value, size, attribute->achName, item, connection);
    plat::tracef(traceLog(), plat::kTraceData, "Property name: %s, value: %s", attribute->achName, value);
    return hr;
}

HRESULT vyxdocumenthf_DocPropGetValue(char* value, std::size_t size, const char* name, const hf::ItemPtr& item,
                                      HfConnection* connection)
{
    const HRESULT hr = vyxobjhf_DdoPropGetStringValue(name, value, size, item, connection);
    plat::tracef(traceLog(), plat::kTraceDetail, "Property: %s, Value: %s", name ? name : "",
                 value && size ? value : "");
    return hr;
}

HRESULT vyxdocumenthf_DocApiPropGetValue(char* value, std::size_t size, const char* name, const hf::ItemPtr& item,
                                         HfConnection* connection)
{
    const HfApiProperty* row = nullptr;
    if (FAILED(vyxdocumenthf_DocApiPropGetEntry(&row, name))) {
        plat::tracef(traceLog(), plat::kTraceError, "Error getting entry from property name: %s", name ? name : "");
        return E_FAIL;
    }
    if (!value || size == 0 || !item)
        return E_INVALIDARG;
    struct Identity {
        const char* name;
        const char* trace;
        std::string (*text)(const hf::PersistentId&);
    };
    static constexpr Identity kIdentity[] = {
        {"ITEMID", "Item ID: %s", [](const hf::PersistentId& p) { return p.itemId; }},
        {"VERSIONID", "Version ID: %s", [](const hf::PersistentId& p) { return p.versionId; }},
        {"PID", "PID: %s", [](const hf::PersistentId& p) { return hfPidToString(p); }},
    };
    for (const Identity& identity : kIdentity) {
        if (vyxutil_utlStricmp(row->name, identity.name) == 0) {
            vyxutil_utlSafeStrcpy(value, size, identity.text(item->pid()).c_str());
            plat::tracef(traceLog(), plat::kTraceDetail, identity.trace, value);
            return S_OK;
        }
    }
    const HRESULT hr = vyxobjhf_DdoPropGetStringValue(row->name, value, size, item, connection);
    plat::tracef(traceLog(), plat::kTraceDetail, "Property value: %s", value);
    return hr;
}

// ---- Documents ---------------------------------------------------------------------------

namespace {

// The stored item of the ids as the user may read it, retrieved: the latest
// version when no version is given; null when there is none he may read.
hf::ItemPtr storedDocument(hf::Connection& repository, const std::string& itemId, const std::string& versionId,
                           bool headOnly = false, bool* notStored = nullptr)
{
    try {
        return headOnly ? repository.itemHeadFromPid(itemId, versionId) : repository.itemFromPid(itemId, versionId);
    } catch (const hf::Exception& e) {
        switch (e.errorId()) {
        case hf::kErrItemNotFound:
            if (notStored)
                *notStored = true;
            return nullptr;
        case hf::kErrNotAuthorized:
        case hf::kErrInvalidArgument:   // ids no stored item can have
            return nullptr;
        default:
            throw;
        }
    }
}

}  // namespace

namespace {

// With expectGone, an item that is not stored (not one the user may not
// read) is S_FALSE and a detail line, not a failure.
HRESULT documentRead(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL useCache,
                     VyxErrorBlock* error, HfConnection* connection, bool* fresh, bool headOnly,
                     bool expectGone = false)
{
    Operation op(connection, "vyxdocumenthf_DocumentGet");
    if (fresh)
        *fresh = false;
    if (!item || !itemId || !itemId[0]) {
        DOCHF_FAIL("DDO is NULL, or ID is NULL or empty");
        return op.finish(E_FAIL);
    }
    item->reset();
    const std::string version = versionId ? versionId : "";
    // A version id is a decimal number: nothing else may pass.
    if (!hasDigitsOnly(version.c_str()) || version.size() >= kHfVersionIdSize) {
        DOCHF_FAIL("Version ID is not a number");
        return op.finish(E_INVALIDARG);
    }
    const LibSession* session = connection ? &connection->session : nullptr;
    if (useCache && !version.empty() &&
        vyxobjhf_ConnectionCachedYrDdoMatch(item, itemId, version.c_str(), connection)) {
        vyxdmobj_TraceLogPrintfMessageSession(0, session, "Matched cached item %s:%s.", itemId, version.c_str());
        plat::tracef(traceLog(), plat::kTraceDetail, "Matched cached item %s:%s.", itemId, version.c_str());
        return op.finish(S_OK);
    }
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        DOCHF_FAIL("Datastore is NULL");
        return op.finish(E_FAIL);
    }
    vyxdmobj_TraceLogPrintfMessageSession(0, session, "Searching for item %s:%s.", itemId, version.c_str());
    plat::tracef(traceLog(), plat::kTraceDetail, "Searching for item %s:%s.", itemId, version.c_str());
    HRESULT result = S_OK;
    try {
        // The latest version of the cached item's document is the cached
        // item when it is still that version: it is not read again.
        std::string wanted = version;
        if (wanted.empty() && useCache && connection->cachedItem &&
            std::strcmp(itemId, connection->achCachedItemId) == 0) {
            std::optional<std::string> latest = repository->latestVersionId(itemId);
            if (!latest) {
                DOCHF_FAIL("No results from search for item");
                return op.finish(E_FAIL);
            }
            wanted = *latest;
            if (vyxobjhf_ConnectionCachedYrDdoMatch(item, itemId, wanted.c_str(), connection)) {
                vyxdmobj_TraceLogPrintfMessageSession(0, session, "Search result matched cached item %s:%s.", itemId,
                                                      wanted.c_str());
                return op.finish(S_OK);
            }
        }
        bool notStored = false;
        hf::ItemPtr found = storedDocument(*repository, itemId, wanted, headOnly, &notStored);
        if (!found && notStored && expectGone) {
            plat::tracef(traceLog(), plat::kTraceDetail, "No stored item %s:%s.", itemId, wanted.c_str());
            return op.finish(S_FALSE);
        }
        if (!found) {
            DOCHF_FAIL("No results from search for item");
            return op.finish(E_FAIL);
        }
        const hf::PersistentId& pid = found->pid();
        const std::string foundItemId = pid.itemId.substr(0, kHfItemIdSize - 1);
        const std::string foundVersionId = pid.versionId.substr(0, kHfVersionIdSize - 1);
        if (useCache && connection->cachedItem &&
            vyxobjhf_ConnectionCachedYrDdoMatch(item, foundItemId.c_str(), foundVersionId.c_str(), connection)) {
            vyxdmobj_TraceLogPrintfMessageSession(0, session, "Search result matched cached item %s:%s.",
                                                  foundItemId.c_str(), foundVersionId.c_str());
        }
        if (!*item) {
            *item = std::move(found);
            if (fresh)
                *fresh = true;
            if (useCache) {
                vyxdmobj_TraceLogPrintfMessageSession(0, session, "Caching search result item %s:%s.",
                                                      foundItemId.c_str(), foundVersionId.c_str());
                vyxobjhf_ConnectionCachedYrDdoSet(*item, connection);
            }
        }
    } catch (const hf::Exception& e) {
        item->reset();
        if (fresh)
            *fresh = false;
        vyxobjhf_HandleException(&result, error, e, connection, "QanDocumentHf", __LINE__);
    }
    return op.finish(result);
}

}  // namespace

HRESULT objhf::documentByIds(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL useCache,
                            VyxErrorBlock* error, HfConnection* connection, bool* fresh)
{
    return documentRead(item, itemId, versionId, useCache, error, connection, fresh, false);
}

HRESULT objhf::documentHeadByIds(hf::ItemPtr* item, const char* itemId, const char* versionId,
                                HfConnection* connection)
{
    return documentRead(item, itemId, versionId, 0, nullptr, connection, nullptr, true);
}

HRESULT objhf::documentIfStored(hf::ItemPtr* item, const char* itemId, const char* versionId,
                                HfConnection* connection)
{
    return documentRead(item, itemId, versionId, 0, nullptr, connection, nullptr, false, true);
}

HRESULT vyxdocumenthf_DocumentGet(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL useCache,
                                  VyxErrorBlock* error, HfConnection* connection)
{
    return objhf::documentByIds(item, itemId, versionId, useCache, error, connection, nullptr);
}

HRESULT vyxdocumenthf_DocumentUpdateVyxDocId(DocId* id, const hf::ItemPtr& item)
{
    if (!id || !item)
        return S_OK;
    id->lLibType = vyxLibTypeHoldfastMgr;
    const hf::PersistentId& pid = item->pid();
    copyText(id->id.holdfast.achItemId, sizeof id->id.holdfast.achItemId, pid.itemId, kHfItemIdSize - 1);
    copyText(id->id.holdfast.achVersion, sizeof id->id.holdfast.achVersion, pid.versionId, kHfVersionIdSize - 1);
    copyText(id->id.holdfast.achIdentity, sizeof id->id.holdfast.achIdentity, hfPidToString(pid),
             kHfPidSize - 1);
    return S_OK;
}

// ---- Access-control list names -----------------------------------------------------------

int vyxdocumenthf_AclIsDynamicVyx(const char* name)
{
    const std::string upper = upperAscii(name ? name : "");
    int result = 0;
    if (upper.size() >= 6 && upper.compare(0, 3, "VYX") == 0 && upper.compare(upper.size() - 3, 3, "ACL") == 0)
        result = hasDigitsOnly(upper.substr(3, upper.size() - 6).c_str()) ? 1 : 0;
    plat::tracef(traceLog(), plat::kTraceDetail, "ACL name: %s, Return: %d", name ? name : "", result);
    return result;
}

int vyxdocumenthf_AclIsQANUserACL(const char* name)
{
    const std::string text = name ? name : "";
    int result = 0;
    if (vyxutil_utlStrnicmp(text.c_str(), "QAN_", 4) == 0 && text.size() >= 4) {
        result = 1;
        for (std::size_t i = 4; i < text.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(text[i])))
                result = 0;
    }
    plat::tracef(traceLog(), plat::kTraceDetail, "ACL name: %s, Return: %d", text.c_str(), result);
    return result;
}
