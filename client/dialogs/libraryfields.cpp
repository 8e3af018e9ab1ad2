// client/dialogs/libraryfields.cpp — item-type filtering and value-list links.

#include "client/dialogs/libraryfields.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/vyxlist.h"
#include "core/objects/variants/objvariant.h"
#include "library/cache/vyxcache.h"

#include <cstring>

namespace cldlg {

namespace {

constexpr std::size_t kClassItemTypeName = 1412;
constexpr DWORD kPropDefKeepOnForm = 0x8000;

struct OwnedObject {
    DmObj* object = nullptr;
    OwnedObject(LONG libType, LONG kind, const char* name)
    {
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr)) && name)
            copyText(object->hdr.achName, sizeof object->hdr.achName, name);
    }
    ~OwnedObject() { vyxdmobj_ObjectAllocFree(&object); }
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
};

HRESULT readCached(ClientLib* lib, DmObj* object, LONG kind, const char* name)
{
    if (!object)
        return E_OUTOFMEMORY;
    return vyxcache_clientReadObject(object, lib->session.hdr.achName, lib->session.achClientCacheServer, lib->session.achSOAPServerURL, kind,
                                     name);
}

bool definedIn(const std::vector<std::pair<std::string, std::string>>& names, const char* name)
{
    for (const auto& [n, display] : names)
        if (equalsNoCase(n.c_str(), name) || equalsNoCase(display.c_str(), name))
            return true;
    return false;
}

// The library's definition of the property, by name or display name; null
// when it has none.
const BYTE* libraryDefinition(const utlVyxList& library, const char* property)
{
    for (DWORD k = 0; k < library.dwNumInList; ++k) {
        const auto* p = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&library, k, kDmObjLargestSize));
        if (!p)
            break;
        if (equalsNoCase(textAt(p, 12), property) || equalsNoCase(textAt(p, kPropDefDisplayName), property))
            return p;
    }
    return nullptr;
}

// A property a document of the item type holds: one of the type's own
// attributes, or one the library defines with flag 0x8000.
bool holds(const std::vector<std::pair<std::string, std::string>>& itemType, const utlVyxList& library,
           const char* property)
{
    if (definedIn(itemType, property))
        return true;
    const BYTE* p = libraryDefinition(library, property);
    return p && (fieldAt<DWORD>(p, kPropDefLibTypeWord) & kPropDefKeepOnForm) != 0;
}

void filterList(PropertyEntry* defs, int count, const std::vector<std::pair<std::string, std::string>>& itemType,
                const utlVyxList& library)
{
    for (int i = 0; i < count;) {
        if (defs[i].achName[0] == '\0')
            return;   // a label or the end of the list ends the filtering
        if (holds(itemType, library, defs[i].achName)) {
            ++i;
            continue;
        }
        std::memmove(&defs[i], &defs[i + 1], sizeof(PropertyEntry) * static_cast<std::size_t>(count - i - 1));
        std::memset(&defs[count - 1], 0, sizeof(PropertyEntry));
    }
}

// The attributes of the class's item type (name and display name) and the
// library's property definitions, on Holdfast libraries; false when the
// library is another kind or a read fails.
struct ItemTypeOfClass {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    utlVyxList library{};
    ItemTypeOfClass() = default;
    ~ItemTypeOfClass() { vyxdmobj_ObjectListFree(&library); }
    ItemTypeOfClass(const ItemTypeOfClass&) = delete;
    ItemTypeOfClass& operator=(const ItemTypeOfClass&) = delete;
};

bool readItemTypeOfClass(ItemTypeOfClass& out, ClientLib* lib, const char* className)
{
    if (!lib || lib->session.hdr.libType != vyxLibTypeHoldfastMgr || !className || !*className)
        return false;
    OwnedObject classCfg(lib->session.hdr.libType, vyxDmObjTypeClassCfg, className);
    if (readCached(lib, classCfg.object, vyxDmObjTypeClassCfg, className) != S_OK)
        return false;
    char itemTypeName[65] = {};
    copyText(itemTypeName, sizeof itemTypeName, textAt(classCfg.object, kClassItemTypeName));
    OwnedObject itemType(lib->session.hdr.libType, vyxDmObjTypeHFItemTypeCfg, itemTypeName);
    if (readCached(lib, itemType.object, vyxDmObjTypeHFItemTypeCfg, itemTypeName) != S_OK)
        return false;
    if (vyxcache_clientReadDocPropDefList(&out.library, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                          lib->session.achSOAPServerURL, lib->session.hdr.libType, 0) != S_OK)
        return false;
    out.name = itemTypeName;
    const auto& properties = reinterpret_cast<const HFItemTypeCfg*>(itemType.object)->properties;
    const DWORD n = vyxutil_utlVyxListHeldCount(&properties, sizeof(DocPropDef));
    for (DWORD i = 0; i < n; ++i)
        if (const auto* p = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&properties, i, sizeof(DocPropDef))))
            out.attributes.emplace_back(textAt(p, 12), textAt(p, kPropDefDisplayName));
    return true;
}

} // namespace

void filterDefinitionsByItemType(FormDef& def, ClientLib* lib, const char* className)
{
    ItemTypeOfClass type;
    if (!readItemTypeOfClass(type, lib, className))
        return;
    filterList(def.aHeaderFields, kFormHeaderFieldCount, type.attributes, type.library);
    filterList(def.aBodyFields, kFormBodyFieldCount, type.attributes, type.library);
}

std::string itemTypeLacking(ClientLib* lib, const char* className, const char* property)
{
    ItemTypeOfClass type;
    if (!property || !*property || !readItemTypeOfClass(type, lib, className) ||
        holds(type.attributes, type.library, property))
        return {};
    return type.name;
}

std::vector<LinkObject> readLinkObjects(ClientLib* lib, const utlVyxList& found)
{
    std::vector<LinkObject> links;
    if (!lib)
        return links;
    const DWORD n = vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject));
    for (DWORD i = 0; i < n; ++i) {
        const auto* entry = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&found, i, sizeof(PartialObject)));
        if (!entry || entry->hdr.achName[0] == '\0')
            continue;
        DmObj* object = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, lib->session.hdr.libType, vyxDmObjTypeCvlLinkCfg, nullptr)))
            continue;
        std::shared_ptr<DmObj> owned(object, [](DmObj* o) { vyxdmobj_ObjectAllocFree(&o); });
        if (readCached(lib, object, vyxDmObjTypeCvlLinkCfg, entry->hdr.achName) != S_OK)
            continue;
        const auto* cfg = reinterpret_cast<const CvlLinkCfg*>(object);
        links.push_back({owned, std::string(cfg->achText1, strnlen(cfg->achText1, sizeof cfg->achText1))});
    }
    return links;
}

std::vector<LinkObject> readValueListLinks(ClientLib* lib, const char* className, const char* actionName)
{
    std::vector<LinkObject> links;
    if (!lib)
        return links;
    auto query = [&](bool byClass, utlVyxList& out) {
        auto link = std::make_unique<CfgLink>();
        std::memset(static_cast<void*>(link.get()), 0, sizeof *link);
        link->hdr.objType = vyxDmObjTypeCfgLink;
        if (byClass) {
            link->aNodes[link->lNodeCount].objType = vyxDmObjTypeClassCfg;
            copyText(link->aNodes[link->lNodeCount++].achName, 65, className);
        }
        link->aNodes[link->lNodeCount].objType = vyxDmObjTypeActionCfg;
        copyText(link->aNodes[link->lNodeCount++].achName, 65, actionName);
        return vyxcache_clientReadCfgLinksList(&out, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                               lib->session.achSOAPServerURL, reinterpret_cast<const DmObj*>(link.get()),
                                               vyxDmObjTypeCvlLinkCfg, nullptr);
    };
    utlVyxList found{};
    if (className && *className)
        query(true, found);
    if (found.dwNumInList == 0) {
        vyxdmobj_PartialObjectListFree(&found);
        found = utlVyxList{};
        if (actionName && *actionName)
            query(false, found);
    }
    links = readLinkObjects(lib, found);
    vyxdmobj_PartialObjectListFree(&found);
    return links;
}

void convertLinkedDefinitions(FormDef& def, const std::vector<LinkObject>& links)
{
    for (const LinkObject& link : links)
        for (auto [defs, count] : {std::pair{def.aHeaderFields, kFormHeaderFieldCount},
                                   std::pair{def.aBodyFields, kFormBodyFieldCount}})
            for (int i = 0; i < count && (defs[i].lType == kFieldLabel || defs[i].achName[0]); ++i) {
                PropertyEntry& d = defs[i];
                if (!equalsNoCase(d.achName, link.controlledAttribute.c_str()))
                    continue;
                if (d.lType != kFieldList && d.lType != kFieldCombo && !(d.dwFlags & kFieldMultiValue) &&
                    d.lType != kFieldLabel)
                    d.lType = kFieldList;
            }
}

void attachValueListLinks(const std::vector<LinkObject>& links, std::vector<std::unique_ptr<FormField>>& header,
                          std::vector<std::unique_ptr<FormField>>& body)
{
    auto isEditOrCombo = [](const FormField& f) {
        const LONG k = f.kind();
        return k == kFieldText || k == kFieldMultiLine || k == kFieldPlugin || k == kFieldList || k == kFieldCombo;
    };
    for (auto* list : {&header, &body})
        for (auto& f : *list)
            f->dropLink();
    for (const LinkObject& link : links)
        for (auto* list : {&header, &body})
            for (auto& f : *list)
                if (equalsNoCase(f->attributeName(), link.controlledAttribute.c_str()) && isEditOrCombo(*f) &&
                    !f->hasLink())
                    f->setLink(link.record.get());
    for (auto* list : {&header, &body})
        for (auto& f : *list) {
            if (!f->hasLink() || !f->linkControllingAttribute().empty())
                continue;
            const LONG k = f->kind();
            if ((k == kFieldText || k == kFieldMultiLine || k == kFieldPlugin) &&
                (f->definition().dwFlags & kFieldMultiValue))
                f->refreshFromLink();
            else if (k == kFieldList || k == kFieldCombo)
                f->fillOnce();
        }
}

} // namespace cldlg
