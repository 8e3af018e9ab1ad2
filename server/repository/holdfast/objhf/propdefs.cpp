// server/repository/holdfast/objhf/propdefs.cpp — property definitions: each
// one is a repository attribute definition of the same name, written and
// deleted straight in the repository's definitions.

#include "server/repository/holdfast/objhf/objstore.h"

#include "core/objects/records/repocfgrecords.h"

using namespace objhf;

namespace {

// The second flags word of a property definition.
constexpr DWORD kPropDefFixedSystem = 1u << 15;   // one of the fixed properties of every item

int repositoryType(const DocPropDef* def)
{
    return static_cast<int>((def->dwTypeWord >> kPropDefDataTypeShift) & ((1u << kPropDefDataTypeWidth) - 1u));
}

// Description, type and the type's limits from the property definition.
void describe(hf::AttributeDef* attribute, const DocPropDef* def)
{
    attribute->description = def->achDisplayName;
    attribute->type = repositoryType(def);
    switch (attribute->type) {
    case 1:
        attribute->charClass = def->lValue1;
        attribute->minimum = def->lValue2;
        attribute->size = def->lValue3;
        break;
    case 2:
        attribute->charClass = def->lValue1;
        attribute->size = def->lValue2;
        break;
    case 3:
    case 4:
        attribute->minimum = def->lValue1;
        attribute->maximum = def->lValue2;
        break;
    case 6:
        attribute->precision = def->lValue1;
        attribute->scale = def->lValue2;
        break;
    case 18:
    case 19:
        attribute->size = def->lValue1;
        break;
    default:
        break;
    }
}

HRESULT propDefWrite(const DocPropDef* def, HfConnection* connection)
{
    if (def->dwTypeWord & kPropDefFixedSystem) {
        plat::traceDetail(traceLog(),
                          "API properties are fixed system properties that are always part of an item. Do nothing");
        return S_OK;
    }
    hf::Connection* repository = datastoreOf(connection);
    if (!repository || !def->hdr.achName[0]) {
        OBJHF_FAIL("Error getting attribute def");
        return E_FAIL;
    }
    auto definitions = repository->definitions();
    std::optional<hf::AttributeDef> existing = definitions.attribute(def->hdr.achName);
    hf::AttributeDef attribute = existing.value_or(hf::AttributeDef{});
    attribute.name = def->hdr.achName;
    describe(&attribute, def);
    if (existing)
        definitions.updateAttribute(attribute);
    else
        definitions.addAttribute(attribute);
    return S_OK;
}

HRESULT propDefDelete(const DocPropDef* def, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting datastore def");
        return E_FAIL;
    }
    auto definitions = repository->definitions();
    if (!def->hdr.achName[0] || !definitions.attribute(def->hdr.achName)) {
        plat::traceDetail(traceLog(), "Did not retrieve attribute - does not exist");
        return S_OK;
    }
    definitions.deleteAttribute(def->hdr.achName);
    return S_OK;
}

const DocPropDef* propDefOf(const DmObj* object) { return reinterpret_cast<const DocPropDef*>(object); }

}  // namespace

HRESULT vyxobjhf_DocPropDefObjWrite(ObjectCmd*, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    return operation(connection, "vyxobjhf_DocPropDefObjWrite", object, row,
                     [&] { return propDefWrite(propDefOf(object), connection); });
}

HRESULT vyxobjhf_DocPropDefObjDelete(ObjectCmd*, DmObj* object, const HfObjectInfo* row, HfConnection* connection)
{
    return operation(connection, "vyxobjhf_DocPropDefObjDelete", object, row,
                     [&] { return propDefDelete(propDefOf(object), connection); });
}
