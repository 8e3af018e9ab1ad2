// server/repository/holdfast/objhf/itemtypes.cpp — item-type configurations:
// the suite's own settings kept as a configuration item, and the repository
// item type of the same name created or updated from them.

#include "server/repository/holdfast/objhf/compound.h"
#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/objstore.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"

#include <algorithm>
#include <vector>

using namespace objhf;

namespace {

// The flags word of an item-type configuration.
constexpr DWORD kClassificationMask = 0x3;        // bits 0-1
constexpr DWORD kItemLevelAcl = 1u << 2;
constexpr unsigned kRetentionUnitShift = 3;       // bits 3-4
constexpr unsigned kVersionControlShift = 10;     // bits 10-11
constexpr unsigned kVersioningTypeShift = 12;     // bits 12-13
constexpr DWORD kTwoBits = 0x3;

// Bits of a property definition's second flags word.
constexpr DWORD kPropUnique = 1u << 12;
constexpr DWORD kPropFixedSystem = 1u << 15;
constexpr DWORD kPropRequired = 1u << 0;          // in its flags word

// Default types of an attribute: none, unset, and the given default value.
constexpr int kDefaultTypeNone = 0;
constexpr int kDefaultTypeUnset = 1;
constexpr int kDefaultTypeValue = 6;

// The storage collection code that document-model parts are given.
constexpr std::int64_t kPartCollectionCode = 1;

constexpr const char* kDefaultAcl = "PublicReadACL";
constexpr const char* kDefaultRm = "RMDB";
constexpr const char* kDefaultCollection = "CBR.CLLCT001";

DWORD bitsAt(DWORD word, unsigned shift) { return (word >> shift) & kTwoBits; }
void setBits(DWORD* word, unsigned shift, int value)
{
    *word = (*word & ~(kTwoBits << shift)) | ((static_cast<DWORD>(value) & kTwoBits) << shift);
}

bool keepsContentClass(int classification) { return classification == 1 || classification == 3; }

// The property list of the configuration: one definition per attribute of
// the item type, in its order; an attribute that cannot be read is left out.
HRESULT readProperties(HFItemTypeCfg* cfg, const hf::ItemTypeDef& def, hf::Definitions definitions,
                       HfConnection* connection)
{
    const std::vector<hf::AttributeDef> attributes = hfItemTypeAttributeDefs(definitions, def);
    if (attributes.empty()) {
        plat::traceDetail(traceLog(), "List of attribute defs is NULL or empty");
        return S_OK;
    }
    vyxdmobj_DocPropDefListFree(&cfg->properties);
    if (FAILED(vyxdmobj_DocPropDefListCreate(&cfg->properties, 0))) {
        OBJHF_FAIL("Error creating property def list");
        return E_FAIL;
    }
    std::vector<char> bytes(kDmObjLargestSize);
    auto* property = reinterpret_cast<DocPropDef*>(bytes.data());
    for (const hf::AttributeDef& attribute : attributes) {
        if (FAILED(vyxdocumenthf_DocPropDefObjReadFromAttrDef(property, attribute, connection))) {
            OBJHF_FAIL("Error reading property def from attr def");
            continue;
        }
        if (FAILED(vyxdmobj_DocPropDefListAddObject(&cfg->properties, reinterpret_cast<DmObj*>(property)))) {
            OBJHF_FAIL("Error adding property def");
            return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT itemTypeRead(HFItemTypeCfg* cfg, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting datastore def");
        return E_FAIL;
    }
    std::optional<hf::ItemTypeDef> def = repository->definitions().itemType(cfg->hdr.achName);
    if (!def) {
        OBJHF_FAIL("Error getting item type def");
        return E_FAIL;
    }
    cfg->dwFlags =
        (cfg->dwFlags & ~kClassificationMask) | (static_cast<DWORD>(def->classification) & kClassificationMask);
    if (def->classification == 2)
        cfg->lValue74 = def->classSetting;
    if (keepsContentClass(def->classification)) {
        cfg->lValue73 = def->contentClassId;
        if (def->contentClassId == 2)
            cfg->lValue74 = def->classSetting;
        auto resources = repository->resources();
        if (auto rm = resources.resourceManager(static_cast<std::int64_t>(def->rmCode))) {
            setText(cfg->achText75, rm->name);
            for (const auto& collection : resources.collections(rm->code))
                if (collection.code == def->collectionCode)
                    setText(cfg->achText76, collection.name);
        }
    }
    setText(cfg->achText42, def->description);
    setBits(&cfg->dwFlags, kVersionControlShift, def->versionControl);
    setBits(&cfg->dwFlags, kVersioningTypeShift, def->versioningType);
    cfg->sValue71 = static_cast<SHORT>(def->versionControl == 0 ? 0 : def->maxVersions);
    cfg->lValue78 = def->retention;
    setBits(&cfg->dwFlags, kRetentionUnitShift, def->retentionUnit);
    setText(cfg->achText80, def->aclName);
    cfg->dwFlags = def->itemLevelAcl ? (cfg->dwFlags | kItemLevelAcl) : (cfg->dwFlags & ~kItemLevelAcl);
    return readProperties(cfg, *def, repository->definitions(), connection);
}

// The value limits and default value of a property go to its attribute
// definition, when the two are of the same type, and so do the property's
// yes/no flag and, unless the attribute has another kind, its default type.
void applyLimits(hf::AttributeDef* attribute, const DocPropDef* property, hf::Definitions& definitions)
{
    const int type = static_cast<int>((property->dwTypeWord >> kPropDefDataTypeShift) & 0xFFu);
    hf::AttributeDef changed = *attribute;
    if (type == changed.type && (type == hf::kAttrShort || type == hf::kAttrLong)) {
        changed.minimum = property->lValue1;
        changed.maximum = property->lValue2;
    } else if (type == changed.type && type == hf::kAttrDecimal) {
        changed.precision = property->lValue1;
        changed.scale = property->lValue2;
    }
    changed.defaultValue =
        property->achText[0] ? std::optional<std::string>(property->achText) : std::optional<std::string>();
    changed.flag = (property->dwTypeWord & kPropDefFurther) != 0;
    if (changed.defaultType == kDefaultTypeNone || changed.defaultType == kDefaultTypeUnset)
        changed.defaultType = changed.defaultValue ? kDefaultTypeValue : kDefaultTypeNone;
    const bool same = changed.minimum == attribute->minimum && changed.maximum == attribute->maximum &&
                      changed.precision == attribute->precision && changed.scale == attribute->scale &&
                      changed.defaultValue == attribute->defaultValue && changed.flag == attribute->flag &&
                      changed.defaultType == attribute->defaultType;
    if (!same)
        definitions.updateAttribute(changed);
}

// The item type's attributes from the property definitions: attributes it has
// stay; others are attached when the repository defines them.
void attachProperties(hf::ItemTypeDef* def, const HFItemTypeCfg* cfg, hf::Definitions& definitions)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&cfg->properties, sizeof(DocPropDef));
    for (DWORD i = 0; i < count; ++i) {
        const auto* property =
            static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&cfg->properties, i, sizeof(DocPropDef)));
        if (!property || (property->dwTypeWord & kPropFixedSystem))
            continue;
        const std::string name = property->hdr.achName;
        std::optional<hf::AttributeDef> attribute = name.empty() ? std::nullopt : definitions.attribute(name);
        if (!attribute)
            continue;   // an attribute the repository does not define is skipped
        const bool attached = std::any_of(def->attributes.begin(), def->attributes.end(),
                                          [&](const hf::TypeAttribute& a) { return a.name == name; });
        if (!attached) {
            const bool required = property->dwFlags & kPropRequired;
            def->attributes.push_back({name, !required, required && (property->dwTypeWord & kPropUnique)});
        }
        applyLimits(&*attribute, property, definitions);
    }
}

// The parts of the document model that every new document item type gets, in order.
constexpr const char* kDocModelParts[] = {"TLXANNOTATION", "TLXBASE", "TLXBASESTREAM", "TLXBASETEXT", "TLXNOTELOG"};

}  // namespace

// Relates the item type to one part of the document model; annotations and
// base parts follow the document's versions.
HRESULT vyxobjhf_HFItemTypeAddDocModelPart(const char* itemType, const char* part, int position, const char* acl,
                                           HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository || !itemType || !part)
        return E_INVALIDARG;
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto definitions = repository->definitions();
        if (!definitions.itemType(part)) {
            OBJHF_FAIL("Error getting item type def");
            return E_FAIL;
        }
        hf::RelationDef relation;
        relation.sourceType = itemType;
        relation.targetType = part;
        relation.position = position;
        if (acl && repository->authorization().acl(acl))
            relation.aclName = acl;
        const bool versioned =
            vyxutil_utlStricmp(part, "TLXANNOTATION") == 0 || vyxutil_utlStricmp(part, "TLXBASE") == 0;
        relation.versionControl = versioned ? 2 : 0;
        auto rm = repository->resources().resourceManager(kDefaultRm);
        relation.rmCode = rm ? rm->code : 1;
        relation.collectionCode = kPartCollectionCode;
        definitions.addRelation(relation);
        return S_OK;
    });
}

namespace {

HRESULT itemTypeWrite(const HFItemTypeCfg* cfg, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting admin datastore");
        return E_FAIL;
    }
    auto definitions = repository->definitions();
    std::optional<hf::ItemTypeDef> existing = definitions.itemType(cfg->hdr.achName);
    hf::ItemTypeDef def = existing.value_or(hf::ItemTypeDef{});
    if (!existing) {   // classification and content class are fixed once the type exists
        def.name = cfg->hdr.achName;
        def.classification = static_cast<int>(cfg->dwFlags & kClassificationMask);
        if (def.classification == 2)
            def.classSetting = cfg->lValue74;
        if (keepsContentClass(def.classification)) {
            def.contentClassId = cfg->lValue73;
            if (def.contentClassId == 2)
                def.classSetting = cfg->lValue74;
        }
    }
    if (keepsContentClass(def.classification)) {
        auto resources = repository->resources();
        const std::string rmName = cfg->achText75[0] ? cfg->achText75 : kDefaultRm;
        const std::string collectionName = cfg->achText76[0] ? cfg->achText76 : kDefaultCollection;
        if (auto rm = resources.resourceManager(rmName)) {
            def.rmCode = static_cast<int>(rm->code);
            if (auto collection = resources.collection(rm->code, collectionName))
                def.collectionCode = static_cast<int>(collection->code);
        }
    }
    def.description = cfg->achText42;
    def.versionControl = static_cast<int>(bitsAt(cfg->dwFlags, kVersionControlShift));
    def.versioningType = static_cast<int>(bitsAt(cfg->dwFlags, kVersioningTypeShift));
    def.maxVersions = def.versionControl == 0 ? 0 : cfg->sValue71;
    def.retention = cfg->lValue78;
    def.retentionUnit = static_cast<int>(bitsAt(cfg->dwFlags, kRetentionUnitShift));
    std::string acl = cfg->achText80[0] ? cfg->achText80 : kDefaultAcl;
    auto authorization = repository->authorization();
    if (!authorization.acl(acl))
        acl = kDefaultAcl;
    if (authorization.acl(acl))
        def.aclName = acl;
    def.itemLevelAcl = (cfg->dwFlags & kItemLevelAcl) ? 1 : 0;
    attachProperties(&def, cfg, definitions);
    if (!existing) {
        definitions.addItemType(def);
        if (def.classification == 2) {
            int position = 0;
            for (const char* part : kDocModelParts)   // a part that cannot be added leaves the type as it is
                vyxobjhf_HFItemTypeAddDocModelPart(def.name.c_str(), part, ++position, def.aclName.c_str(),
                                                   connection);
        }
        // The component's name carries the id the repository gave the type.
        std::optional<hf::ItemTypeDef> added = definitions.itemType(def.name);
        if (!added) {
            OBJHF_FAIL("Error getting item type def");
            return E_FAIL;
        }
        def = *added;
    }
    if (FAILED(vyxobjhf_HFItemTypeAddVyxCpDocComponent(&def, definitions, connection))) {
        OBJHF_FAIL(existing ? "Error adding CpDoc comp to HF itemtype" : "Error adding CpDoc component to HF item type");
        return E_FAIL;
    }
    definitions.updateItemType(def);
    return S_OK;
}

HFItemTypeCfg* itemTypeOf(DmObj* object) { return reinterpret_cast<HFItemTypeCfg*>(object); }

}  // namespace

HRESULT vyxobjhf_ItemTypeObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    vyxobjhf_CfgObjRead(command, object, row, connection);   // the suite's settings, when kept
    return operation(connection, "vyxobjhf_HFItemTypeRead", object, row,
                     [&] { return itemTypeRead(itemTypeOf(object), connection); });
}

HRESULT vyxobjhf_ItemTypeObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                  HfConnection* connection)
{
    vyxobjhf_CfgObjWrite(command, object, row, connection);
    return operation(connection, "vyxobjhf_HFItemTypeWrite", object, row,
                     [&] { return itemTypeWrite(itemTypeOf(object), connection); });
}

HRESULT vyxobjhf_ItemTypeObjDelete(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                   HfConnection* connection)
{
    const HRESULT hr = operation(connection, "vyxobjhf_ItemTypeObjDelete", object, row, [&]() -> HRESULT {
        hf::Connection* repository = datastoreOf(connection);
        if (!repository) {
            OBJHF_FAIL("Error datastore def");
            return E_FAIL;
        }
        auto definitions = repository->definitions();
        if (definitions.itemType(object->hdr.achName))
            definitions.deleteItemType(object->hdr.achName);
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    const HRESULT deleted = vyxobjhf_CfgObjDelete(command, object, row, connection);
    if (FAILED(deleted))
        OBJHF_FAIL("Error deleting config object");
    return deleted;
}
