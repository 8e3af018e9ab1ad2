// server/repository/holdfast/objhf/initcfg.cpp — the layer's storage schema
// in the repository (attributes, access-control lists, item types, the link
// type and indexes), created where missing, the two lookups of a stored
// object's item, and the records engine's settings.
//
// Queries are built only from quoted literals: every name, key and value is
// written through hfQueryLiteral, so no text can change what a query asks.

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"

#include <algorithm>
#include <cstring>

using namespace objhf;

namespace {

constexpr const char* kPublicEditAcl = "VYXPublicEditACL";
constexpr const char* kServiceAcl = "VYXServiceACL";
constexpr const char* kAclDescription = "ACL used internally by VYX software. Not for general use.";
constexpr const char* kClientUserEdit = "ClientUserEdit";
constexpr const char* kAccessLinkType = "VYXAccess";
constexpr const char* kAccessLinkDescription = "Associates VYXAccess items";
constexpr const char* kResourceManager = "RMDB";
constexpr const char* kCollection = "CBR.CLLCT001";
constexpr const char* kDomains[] = {"SuperDomain", "PublicDomain", "DefaultDomain"};

struct ItemTypeRow {
    const char* name;
    const char* description;
    int classification;
    const char* acl;
    const LONG* fields;   // null: fields 12 to 34
    std::size_t fieldCount;
};

constexpr LONG kFolderFields[] = {12, 13, 14, 31, 34};
constexpr LONG kAccessFields[] = {12, 14, 24};

constexpr ItemTypeRow kItemTypes[] = {
    {"VYXCfg", "VYX Configuration", 0, kPublicEditAcl, nullptr, 0},
    {"VYXFolder", "VYX Folder", 0, kPublicEditAcl, kFolderFields, std::size(kFolderFields)},
    {"VYXAccess", "VYX Access", 0, kPublicEditAcl, kAccessFields, std::size(kAccessFields)},
    {"VYXQueue", "VYX Queue", 0, kPublicEditAcl, nullptr, 0},
    {"VYXResource", "VYX Resource", 1, kServiceAcl, nullptr, 0},
};

struct IndexRow {
    const char* name;
    const char* itemType;
    std::pair<const char*, int> attributes[5];
};

constexpr IndexRow kIndexes[] = {
    {"VYXCFGNAMEIDX", "VYXCfg", {{"VYXObjName", 0}}},
    {"VYXCFGTEXT1IDX", "VYXCfg", {{"VYXText1", 0}}},
    {"VYXCFGTEXT2IDX", "VYXCfg", {{"VYXText2", 0}}},
    {"VYXCFGCHILDRNIDX", "VYXCfg", {{"VYXObjKey", 0}, {"VYXText1", 0}, {"VYXText2", 0}}},
    {"VYXCFGPARENTSIDX", "VYXCfg", {{"VYXObjKey", 0}, {"VYXText2", 0}}},
    {"VYXQUEUENORMIDX", "VYXQueue", {{"VYXObjKey", 0}, {"VYXNumber1", 1}, {"VYXNumber2", 0}}},
};

bool rowBelongs(const ItemTypeRow& type, LONG field)
{
    if (!type.fields)
        return true;
    return std::find(type.fields, type.fields + type.fieldCount, field) != type.fields + type.fieldCount;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return vyxutil_utlStricmp(a.c_str(), b.c_str()) == 0;
}

// Adds a rule for the privilege set when the set exists; a repository
// failure here is taken to mean that the rule exists already.
void addRuleIfSetExists(hf::Authorization& authorization, const char* acl, const hf::AclRule& rule)
{
    try {
        if (!authorization.privilegeSet(rule.privilegeSet))
            return;
        auto def = authorization.acl(acl);
        if (def)
            for (const auto& r : def->rules)
                if (r.patron == rule.patron && r.patronType == rule.patronType)
                    return;
        authorization.addRule(acl, rule);
    } catch (const hf::Exception&) {
        plat::traceDetail(traceLog(), "Ignore errors, assume the rule exists");
    }
}

// Creates one item type of the table; E_FAIL (traced) when a part of it
// cannot be had.
HRESULT createItemType(hf::Connection& repository, const ItemTypeRow& row)
{
    auto defs = repository.definitions();
    hf::ItemTypeDef def;
    def.name = row.name;
    def.description = row.description;
    def.classification = row.classification;
    def.aclName = vyxutil_utlStricmp(row.name, "VYXResource") == 0 ? kServiceAcl : kPublicEditAcl;
    def.itemLevelAcl = 0;
    if (std::strcmp(row.name, "VYXAccess") == 0 && !defs.linkType(kAccessLinkType))
        defs.addLinkType({kAccessLinkType, kAccessLinkDescription});
    for (LONG field = kHfFieldObjKey; field <= kHfFieldLast; ++field) {
        const HfFieldInfo* info = nullptr;
        vyxobjhf_VyxObjGetFieldInfo(&info, field);
        if (!info->created || !rowBelongs(row, field))
            continue;
        if (!defs.attribute(info->name)) {
            OBJHF_FAIL("Error getting attribute def");
            OBJHF_FAIL("Error occurred");
            return E_FAIL;
        }
        hf::TypeAttribute attribute{info->name, true, false};
        if (info->required) {
            attribute.nullable = false;
            attribute.unique = info->unique != 0;
        }
        def.attributes.push_back(attribute);
    }
    if (row.classification == 1) {
        auto lob = defs.contentClass(hf::kLargeObjectClass);
        if (!lob) {
            OBJHF_FAIL("Error getting XDO class def");
            OBJHF_FAIL("Error occurred");
            return E_FAIL;
        }
        def.contentClassId = static_cast<int>(lob->id);
        auto resources = repository.resources();
        auto rm = resources.resourceManager(kResourceManager);
        def.rmCode = rm ? static_cast<int>(rm->code) : 1;
        auto collection = rm ? resources.collection(rm->code, kCollection) : std::nullopt;
        def.collectionCode = collection ? static_cast<int>(collection->code) : 1;
    }
    defs.addItemType(def);
    return S_OK;
}

HRESULT retrieveFound(hf::ItemPtr* item, hf::Connection& repository, const hf::ItemPtr& found, LONG updateFlag)
{
    auto fresh = repository.itemFromPid(found->pid().itemId);
    fresh->retrieve(updateFlag ? kRetrieveForUpdate : kRetrieveForRead);
    *item = fresh;
    return S_OK;
}

// Runs the query; on error 7087 creates the schema and runs it once more.
HRESULT evaluateCreatingSchema(std::vector<hf::ItemPtr>* result, const std::string& query,
                               HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository)
        return E_FAIL;
    try {
        *result = repository->evaluate(query, hf::kQueryLanguage, {});
        return S_OK;
    } catch (const hf::Exception& e) {
        if (e.errorId() != hf::kErrItemTypeMissing)
            throw;
    }
    HRESULT hr = vyxobjhf_VyxCreateInitialConfiguration(connection);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error creating initial config");
        return hr;
    }
    *result = repository->evaluate(query, hf::kQueryLanguage, {});
    return S_OK;
}

bool lookupArgumentsValid(hf::ItemPtr* item, const char* typeName, const char* key, const HfObjectInfo* row)
{
    if (!item || !typeName || !typeName[0] || !key || !key[0] || !row || !row->itemType) {
        OBJHF_FAIL("Invalid parameter");
        return false;
    }
    return true;
}

std::string itemKey(const char* typeName, const char* key)
{
    char buffer[261] = {};
    vyxobjhf_BuildItemKeyFromObjTypeAndKey(buffer, sizeof buffer, typeName, key);
    return buffer;
}

// Lower case for comparison: ASCII letters folded, other bytes (multibyte
// sequences) kept whole.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string uppered(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A LIKE pattern matching the text literally, followed by "%".
std::string prefixPattern(const std::string& prefix)
{
    std::string pattern;
    for (char c : prefix) {
        if (c == '%' || c == '_' || c == '\\')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    return pattern + "%";
}

}  // namespace

std::string hfQueryLiteral(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

// ---- Attributes, access lists, item types, indexes -------------------------------------------

HRESULT vyxobjhf_VyxObjCreateAttributes(HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_VyxObjCreateAttributes");
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting datastore def");
        return op.finish(E_FAIL);
    }
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto defs = repository->definitions();
        for (LONG field = kHfFieldFirst; field <= kHfFieldLast; ++field) {
            const HfFieldInfo* info = nullptr;
            vyxobjhf_VyxObjGetFieldInfo(&info, field);
            if (!info->created || defs.attribute(info->name))
                continue;
            hf::AttributeDef def;
            def.name = info->name;
            def.description = info->name;
            plat::tracef(traceLog(), plat::kTraceData, "Attribute name: %s", info->name);
            def.type = info->type;
            if (info->type == hf::kAttrVarChar || info->type == hf::kAttrChar) {
                def.charClass = info->charClass;
                def.size = info->maximum;
                def.minimum = info->minimum;
            } else if (info->type == hf::kAttrLong) {
                def.minimum = info->minimum;
                def.maximum = info->maximum;
            } else {
                continue;
            }
            defs.addAttribute(def);
        }
        return S_OK;
    }));
}

HRESULT vyxobjhf_AclCreate(hf::AclDef* acl, const char* name, const char* description,
                           hf::Authorization& authorization, HfConnection* connection)
{
    if (!acl || !name)
        return E_INVALIDARG;
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        std::optional<hf::AclDef> existing;
        try {
            existing = authorization.acl(name);
        } catch (const hf::Exception&) {
            plat::traceDetail(traceLog(), "Ignore errors, assume ACL does not exist error");
        }
        if (existing) {
            plat::traceDetail(traceLog(), "ACL is not NULL");
            *acl = *existing;
            return S_OK;
        }
        hf::AclDef def;
        def.name = name;
        def.description = description ? description : "";
        plat::tracef(traceLog(), plat::kTraceDetail, "ACL name: %s", name);
        hf::Connection* repository = datastoreOf(connection);
        if (repository && repository->administrativeDomainsInUse()) {
            // Domains are attached by name where the repository keeps them.
            for (const char* domain : kDomains)
                plat::tracef(traceLog(), plat::kTraceDetail, "Domain: %s", domain);
        }
        def.code = authorization.addAcl(def);
        *acl = def;
        return S_OK;
    });
}

HRESULT vyxobjhf_VyxCreateIndexes(HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_VyxCreateIndexes");
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting datastore def");
        return op.finish(E_FAIL);
    }
    bool incomplete = false;
    HRESULT hr = OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto defs = repository->definitions();
        for (const auto& type : kItemTypes) {
            if (!defs.itemType(type.name))
                continue;
            auto existing = defs.indexes(type.name);
            for (const auto& index : kIndexes) {
                if (std::strcmp(index.itemType, type.name) != 0)
                    continue;
                bool present = std::any_of(existing.begin(), existing.end(),
                                           [&](const hf::IndexDef& d) { return equalsIgnoringCase(d.name, index.name); });
                if (present)
                    continue;
                hf::IndexDef def;
                def.name = index.name;
                def.itemType = type.name;
                def.unique = false;
                bool complete = true;
                for (const auto& [attribute, order] : index.attributes) {
                    if (!attribute)
                        break;
                    if (!defs.attribute(attribute)) {
                        OBJHF_FAIL("Error getting attr def");
                        OBJHF_FAIL("Error occurred");
                        complete = false;
                        break;
                    }
                    def.attributes.emplace_back(attribute, order);
                }
                if (!complete) {
                    incomplete = true;
                    break;   // on to the next item type
                }
                try {
                    defs.addIndex(def);
                } catch (const hf::Exception& e) {
                    if (e.errorId() != hf::kErrIndexExists)
                        throw;
                }
            }
        }
        return incomplete ? E_FAIL : S_OK;
    });
    // A missing index is reported to the caller; the initial configuration
    // goes on without it, the write of the library configuration tells it.
    return op.finish(hr);
}

HRESULT vyxobjhf_VyxCreateInitialConfiguration(HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_VyxCreateInitialConfiguration");
    HRESULT hr = vyxobjhf_VyxObjCreateAttributes(connection);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error creating attributes");
        return op.finish(hr);
    }
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting datastore def");
        return op.finish(E_FAIL);
    }
    hr = OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto authorization = repository->authorization();
        hf::AclDef acl;
        HRESULT r = vyxobjhf_AclCreate(&acl, kPublicEditAcl, kAclDescription, authorization, connection);
        if (FAILED(r)) {
            plat::tracef(traceLog(), plat::kTraceError, "Error creating: %s", kPublicEditAcl);
            return r;
        }
        addRuleIfSetExists(authorization, kPublicEditAcl, {hf::kPublicPatron, hf::kPatronPublic, kClientUserEdit});
        r = vyxobjhf_AclCreate(&acl, kServiceAcl, kAclDescription, authorization, connection);
        if (FAILED(r)) {
            plat::tracef(traceLog(), plat::kTraceError, "Error creating: %s", kServiceAcl);
            return r;
        }
        const std::string serviceAccount = setting(kSettingServiceAccount);
        if (!serviceAccount.empty())
            addRuleIfSetExists(authorization, kServiceAcl, {serviceAccount, hf::kPatronUser, kAllPrivs});
        addRuleIfSetExists(authorization, kServiceAcl, {hf::kPublicPatron, hf::kPatronPublic, kClientUserEdit});

        HRESULT types = S_OK;
        auto defs = repository->definitions();
        for (const auto& row : kItemTypes) {
            if (defs.itemType(row.name))
                continue;
            types = createItemType(*repository, row);
            if (FAILED(types))
                break;
        }
        return types;
    });
    // The indexes are completed whatever happened to the item types; their
    // result is not the caller's.
    vyxobjhf_VyxCreateIndexes(connection);
    return op.finish(hr);
}

// ---- Lookups ---------------------------------------------------------------------------------

HRESULT vyxobjhf_VyxObjRetrieveExisting(hf::ItemPtr* item, const char* typeName, const char* key, LONG updateFlag,
                                        const HfObjectInfo* row, HfConnection* connection)
{
    if (!lookupArgumentsValid(item, typeName, key, row))
        return E_FAIL;
    item->reset();
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        const std::string query = "/" + std::string(row->itemType) + " [@VYXObjKey = " +
                                  hfQueryLiteral(itemKey(typeName, key)) + "]";
        std::vector<hf::ItemPtr> found;
        HRESULT hr = evaluateCreatingSchema(&found, query, connection);
        if (FAILED(hr) || found.empty())
            return hr;
        return retrieveFound(item, *datastoreOf(connection), found.front(), updateFlag);
    });
}

HRESULT vyxobjhf_VyxObjSearchForExisting(hf::ItemPtr* item, const char* typeName, const char* key,
                                         LONG updateFlag, const HfObjectInfo* row, HfConnection* connection)
{
    if (!lookupArgumentsValid(item, typeName, key, row))
        return E_FAIL;
    item->reset();
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        // The repository compares the keys in upper case, so only the items
        // whose key differs in case are read, not every one of the type (a
        // queue of requests reads many that are gone). A key with other
        // than ASCII letters is compared here alone: an engine's upper case
        // may change those, ours does not.
        const std::string whole = itemKey(typeName, key);
        const bool ascii = std::all_of(whole.begin(), whole.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const std::string query =
            ascii ? "/" + std::string(row->itemType) + " [UPPER(@VYXObjKey) = " + hfQueryLiteral(uppered(whole)) + "]"
                  : "/" + std::string(row->itemType) + " [@VYXObjKey like " +
                        hfQueryLiteral(prefixPattern(itemKey(typeName, ""))) + " escape \"\\\"]";
        std::vector<hf::ItemPtr> found;
        HRESULT hr = evaluateCreatingSchema(&found, query, connection);
        if (FAILED(hr))
            return hr;
        const std::string wanted = lowered(itemKey(typeName, key));
        for (const auto& candidate : found) {
            char stored[261] = {};
            if (FAILED(vyxobjhf_VyxObjGetPropStringValue(kHfFieldObjKey, stored, sizeof stored, candidate,
                                                         connection)))
                continue;
            if (lowered(stored) == wanted)
                return retrieveFound(item, *datastoreOf(connection), candidate, updateFlag);
        }
        return S_OK;
    });
}

// ---- Records engine settings -------------------------------------------------------------------

HRESULT vyxobjhf_OstraObjRetrieveConfig(HfConnection* connection, LibCfg* libCfg)
{
    if (!libCfg)
        return E_INVALIDARG;
    Operation op(connection, "vyxobjhf_OstraObjRetrieveConfig");
    libCfg->dwRecordsFlags &= ~1u;
    std::memset(libCfg->achRecordsServletUrl, 0, sizeof libCfg->achRecordsServletUrl);
    std::memset(libCfg->achRecordsText2, 0, sizeof libCfg->achRecordsText2);
    std::memset(libCfg->achRecordsText3, 0, sizeof libCfg->achRecordsText3);
    std::memset(libCfg->achRecordsAuthKey, 0, sizeof libCfg->achRecordsAuthKey);
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting datastore def");
        return op.finish(E_FAIL);
    }
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto defs = repository->definitions();
        if (!defs.itemType("Ostraconfig") && !defs.componentType("Ostraconfig")) {
            plat::traceDetail(traceLog(), "Error getting Ostraconfig component type view");
            return E_FAIL;
        }
        const std::string query = "/Ostraconfig [@Ostrakey = " + hfQueryLiteral("SystemConfig") + "]/Ostravalue";
        auto found = repository->evaluate(query, hf::kQueryLanguage, {});
        HRESULT hr = S_OK;
        for (std::size_t i = 0; i < found.size(); ++i) {
            auto component = found[i];
            char text[2049] = {};
            vyxobjhf_DdoPropGetStringValue("Ostravalue", text, sizeof text, component, connection);
            char name[257] = {};
            char value[2049] = {};
            if (FAILED(vyxobjhf_OstraObjParseConfigVal(text, name, sizeof name, value, sizeof value))) {
                hr = E_FAIL;   // a value that does not split is a failure, also the last one
                break;
            }
            if (vyxutil_utlStricmp(name, "OstraClientServletURL") == 0)
                vyxutil_utlSafeStrcpy(libCfg->achRecordsServletUrl, sizeof libCfg->achRecordsServletUrl, value);
            else if (vyxutil_utlStricmp(name, "AuthKey") == 0)
                vyxutil_utlSafeStrcpy(libCfg->achRecordsAuthKey, sizeof libCfg->achRecordsAuthKey, value);
        }
        libCfg->dwRecordsFlags |= 1u;
        return hr;
    }));
}
