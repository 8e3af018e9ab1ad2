// server/repository/holdfast/objhf/compound.cpp — compound-document links.
//
// A link is one row of the compound-document component of the parent
// document's item type; the row's reference names the child document's item
// and version. The first link of a parent whose item type lacks the component
// adds it to the item type. Changes run under a check-out of the parent (its
// own when it was not checked out) and are repeated once on the administrator
// connection when they fail, provided the user holds the right to change the
// parent. A row is the link of a child when item id and version both match
// (an empty version in the record matches any).

#include "server/repository/holdfast/objhf/compound.h"

#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/itemguard.h"
#include "server/repository/holdfast/objhf/storage.h"

#include "core/objects/records/cfgrecords.h"
#include "core/util/safestring.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace objhf;

namespace {

constexpr const char* kComponentPrefix = "VYXCpDocs";
constexpr const char* kComponentDescription = "VYX Compound Docs";
constexpr int kComponentDeleteRule = 1;

constexpr const char* kAttrData = "VYXCpDocData";
constexpr const char* kAttrUserData = "VYXCpDocUsrData";
constexpr const char* kAttrRelType = "VYXCpDocRelType";
constexpr const char* kAttrSeqNum = "VYXCpDocSeqNum";
constexpr const char* kAttrLinkType = "VYXCpDocLnkType";
constexpr const char* kAttrRef = "VYXCpDocRef";

constexpr int kRetrieveWithChildren = 0x12;   // attributes and child collections

// The component's attributes, in order. The three numbers are 32-bit, as the
// link record's fields are; the reference comes last.
struct ComponentAttribute {
    const char* name;
    int type;
    int size;
};
constexpr ComponentAttribute kComponentAttributes[] = {
    {kAttrData, hf::kAttrVarChar, 256},
    {kAttrUserData, hf::kAttrVarChar, 2049},
    {kAttrRelType, hf::kAttrLong, 0},
    {kAttrSeqNum, hf::kAttrLong, 0},
    {kAttrLinkType, hf::kAttrLong, 0},
    {kAttrRef, hf::kAttrReference, 0},   // the reference to the child's item
};
constexpr ComponentAttribute kUserDataAttribute = kComponentAttributes[1];

DataObjCpDoc* linkView(DataObj* data) { return reinterpret_cast<DataObjCpDoc*>(data); }

CpDoc* linkOf(DmObj* object) { return reinterpret_cast<CpDoc*>(object); }

struct DocRef {
    std::string itemId;
    std::string versionId;
};
DocRef refOf(const DocId& id) { return {id.id.holdfast.achItemId, id.id.holdfast.achVersion}; }

bool hasChildReference(const hf::ItemPtr& row)
{
    const hf::Value ref = row->attribute(kAttrRef);
    return ref.kind() == hf::ValueKind::Reference && !ref.asReference().itemId.empty();
}

bool sameText(const std::string& a, const std::string& b) { return vyxutil_utlStricmp(a.c_str(), b.c_str()) == 0; }

// Whether the row is the link to the child: item id and version both, an
// empty version matching any.
bool rowIsLinkTo(const hf::ItemPtr& row, const DocRef& child)
{
    const hf::Value ref = row->attribute(kAttrRef);
    const hf::PersistentId& target = ref.asReference();
    return sameText(target.itemId, child.itemId) &&
           (child.versionId.empty() || sameText(target.versionId, child.versionId));
}

// The parent or child document's item, retrieved.
HRESULT documentItem(hf::ItemPtr* item, const DocRef& doc, int options, const char* failure,
                     HfConnection* connection)
{
    HRESULT hr = vyxdocumenthf_DocumentGet(item, doc.itemId.c_str(), doc.versionId.c_str(), 0, nullptr, connection);
    if (FAILED(hr) || !*item) {
        OBJHF_FAIL(failure);
        return FAILED(hr) ? hr : E_FAIL;
    }
    (*item)->retrieve(options);
    return S_OK;
}

// The parent whose links change, found by its head: its attributes and
// links are read in the change itself (changeParent), and a parent's links
// grow with its children.
HRESULT parentToChange(hf::ItemPtr* parent, const DocRef& doc, HfConnection* connection)
{
    HRESULT hr = objhf::documentHeadByIds(parent, doc.itemId.c_str(), doc.versionId.c_str(), connection);
    if (FAILED(hr) || !*parent) {
        OBJHF_FAIL("Error getting parent item");
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

// A change of the parent's links that stores nothing: its result.
struct NothingStored {
    HRESULT hr;
};

// Reads the parent with its links, runs edit on them and stores them, under
// a check-out of the parent, in one transaction of the repository: the
// parent is read once and nothing of a change that fails is kept. edit
// answers S_FALSE when there is nothing to store. An item checked out by
// the user already stays checked out; one checked out by another user is
// not changed.
HRESULT changeParent(const hf::ItemPtr& parent, const std::function<HRESULT()>& edit)
{
    try {
        parent->changeUnderCheckOut(kRetrieveWithChildren, [&] {
            const HRESULT hr = edit();
            if (FAILED(hr) || hr == S_FALSE)
                throw NothingStored{FAILED(hr) ? hr : S_OK};
        });
    } catch (const NothingStored& result) {
        return result.hr;
    }
    return S_OK;
}

// The parent's rows, made an empty collection when it has none.
std::shared_ptr<hf::ItemList> rowsOf(const hf::ItemPtr& parent, std::int16_t dataId)
{
    auto rows = parent->value(dataId).asItems();
    if (!rows) {
        rows = std::make_shared<hf::ItemList>();
        parent->setValue(dataId, hf::Value::children(rows));
    }
    return rows;
}

// Drops the rows whose child reference has become empty.
void dropEmptyRows(hf::ItemList& rows)
{
    for (std::size_t i = rows.size(); i-- > 0;)
        if (!hasChildReference(rows.at(i)))
            rows.removeAt(i);
}

std::size_t findRow(hf::ItemList& rows, const DocRef& child)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rowIsLinkTo(rows.at(i), child))
            return i;
    return rows.size();
}

// Runs a change of a parent's links; when it fails on the user's connection,
// once more on the administrator connection, provided the user may change
// the parent and, for a new link, read the child (which the repository asks
// of every link the user makes himself).
HRESULT withAdminRepeat(HfConnection* connection, const DocRef& parent, const DocRef* child, const char* retryTrace,
                        const std::function<HRESULT(HfConnection*)>& change)
{
    HRESULT hr = OBJHF_GUARDED(connection, [&] { return change(connection); });
    if (SUCCEEDED(hr) || connection->lAdminRecord || !connection->adminConnection)
        return hr;
    // The right is tested on the user's own connection before the
    // administrator's is used for him.
    bool allowed = false;
    OBJHF_GUARDED(connection, [&]() -> HRESULT {
        hf::ItemPtr item;
        if (SUCCEEDED(documentItem(&item, parent, hf::kRetrieveAttributes, "Error getting parent item", connection)))
            allowed = userHoldsItemPrivilege(item, kPrivilegeItemUpdate, connection);
        hf::ItemPtr target;
        if (allowed && child)
            allowed = SUCCEEDED(documentItem(&target, *child, hf::kRetrieveAttributes, "Error getting child item",
                                             connection)) &&
                      userHoldsItemPrivilege(target, kPrivilegeItemRead, connection);
        return S_OK;
    });
    if (!allowed) {
        OBJHF_FAIL("The user may not change the parent document");
        return hr;
    }
    plat::traceDetail(traceLog(), retryTrace);
    if (FAILED(vyxobjhf_GetAdminSession(connection))) {
        OBJHF_FAIL("Error getting admin session");
        return hr;
    }
    HfConnection* admin = connection->adminConnection;
    return OBJHF_GUARDED(admin, [&] { return change(admin); });
}

// One write of a link on one connection.
HRESULT writeLink(CpDoc* link, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting datastore def");
        return E_FAIL;
    }
    const DocRef parentRef = refOf(link->parent);
    const DocRef childRef = refOf(link->child);
    hf::ItemPtr parent;
    HRESULT hr = parentToChange(&parent, parentRef, connection);
    if (FAILED(hr))
        return hr;
    std::int16_t dataId = 0;
    if (FAILED(hr = vyxobjhf_CpDocLinkComponentGetDataId(&dataId, parent, connection)))
        return hr;
    // The type names its link component once it has one; rows of a component
    // the type no longer names are seen only on the parent read whole.
    if (dataId == 0) {
        hr = vyxdocumenthf_DocumentGet(&parent, parentRef.itemId.c_str(), parentRef.versionId.c_str(), 0, nullptr,
                                       connection);
        if (FAILED(hr) || !parent) {
            OBJHF_FAIL("Error getting parent item");
            return FAILED(hr) ? hr : E_FAIL;
        }
        if (FAILED(hr = vyxobjhf_CpDocLinkComponentGetDataId(&dataId, parent, connection)))
            return hr;
    }
    auto definitions = repository->definitions();
    std::optional<hf::ItemTypeDef> itemType = definitions.itemType(parent->itemTypeName());
    if (!itemType) {
        OBJHF_FAIL("Error getting item type def");
        return E_FAIL;
    }
    if (dataId == 0) {
        if (FAILED(hr = vyxobjhf_HFItemTypeAddVyxCpDocComponent(&*itemType, definitions, connection))) {
            OBJHF_FAIL("Error adding cpdoc comp to hf itemtype");
            return hr;
        }
        definitions.updateItemType(*itemType);   // the change reads the parent with the type's new collection
    } else if (FAILED(hr = vyxobjhf_HFItemTypeEnsureVyxCpDocComponentUserData(&*itemType, definitions, connection))) {
        OBJHF_FAIL("Error ensuring CpDoc component of user data");
        return hr;
    }
    // The child as the user may read it; its id is all the link takes.
    hf::ItemPtr child;
    hr = objhf::documentHeadByIds(&child, childRef.itemId.c_str(), childRef.versionId.c_str(), connection);
    if (FAILED(hr) || !child) {
        OBJHF_FAIL("Error getting child item");
        return FAILED(hr) ? hr : E_FAIL;
    }
    DataObjPtr data = newDataObj();
    if (!data || FAILED(vyxdataobj_DataObjFromDmObj(data.get(), asDmObj(link), vyxLibTypeHoldfastMgr))) {
        OBJHF_FAIL("Error converting to data object");
        return E_FAIL;
    }
    const DataObjCpDoc* form = linkView(data.get());
    char name[kCpDocComponentNameSize] = {};
    vyxobjhf_CpDocLinkComponentBuildName(name, sizeof name, *itemType, connection);
    const auto fill = [&](const hf::ItemPtr& row) {
        const std::pair<const char*, hf::Value> values[] = {
            {kAttrData, hf::Value::text(form->achText)},
            {kAttrUserData, hf::Value::text(form->achRelation)},
            {kAttrRelType, hf::Value::longInt(form->lCommandId)},
            {kAttrLinkType, hf::Value::longInt(form->lRelationFromFlag)},
            {kAttrSeqNum, hf::Value::longInt(form->lSequence)},
        };
        for (const auto& [attribute, value] : values) {
            try {
                row->setAttribute(attribute, value);
            } catch (const hf::Exception&) {
                plat::tracef(traceLog(), plat::kTraceError, "Error setting value for attribute: %s", attribute);
                throw;
            }
        }
        row->setAttribute(kAttrRef, hf::Value::reference({child->pid().itemId, child->pid().versionId, {}}));
    };

    // The row alone, written beside the parent's others: a parent's rows
    // grow with its children, and reading and rewriting them all made each
    // new link cost more than the one before.
    if (dataId != 0 && parent->dataName(dataId) == name) {
        hf::ItemPtr row = repository->createComponentRow(name);
        if (!row) {
            OBJHF_FAIL("Link not found and cannot be created");
            return E_FAIL;
        }
        fill(row);
        if (parent->storeKeyedComponentRow(row, kAttrRef, {childRef.itemId, childRef.versionId, {}}))
            return S_OK;
    }
    return changeParent(parent, [&]() -> HRESULT {
        if (FAILED(hr = vyxobjhf_CpDocLinkComponentGetDataId(&dataId, parent, connection)))
            return hr;
        if (dataId == 0) {
            OBJHF_FAIL("CpDoc link component not found");
            return E_FAIL;
        }
        auto rows = rowsOf(parent, dataId);
        dropEmptyRows(*rows);
        const std::size_t found = findRow(*rows, childRef);
        hf::ItemPtr row;
        if (found < rows->size()) {
            row = rows->at(found);
        } else {
            row = repository->createComponentRow(name);
            if (!row) {
                OBJHF_FAIL("Link not found and cannot be created");
                return E_FAIL;
            }
        }
        fill(row);
        if (found >= rows->size())
            rows->add(row);
        return S_OK;
    });
}

// One delete of a link on one connection.
HRESULT deleteLink(CpDoc* link, HfConnection* connection)
{
    const DocRef parentRef = refOf(link->parent);
    hf::ItemPtr parent;
    HRESULT hr = parentToChange(&parent, parentRef, connection);
    if (FAILED(hr))
        return hr;
    return changeParent(parent, [&]() -> HRESULT {
        std::int16_t dataId = 0;
        if (FAILED(hr = vyxobjhf_CpDocLinkComponentGetDataId(&dataId, parent, connection)))
            return hr;
        auto rows = dataId ? parent->value(dataId).asItems() : nullptr;
        if (!rows) {
            plat::traceDetail(traceLog(),
                              "property or collection does not exist, link is not there - treat as if remove succeeded");
            return S_FALSE;
        }
        dropEmptyRows(*rows);
        const std::size_t found = findRow(*rows, refOf(link->child));
        if (found < rows->size())
            rows->removeAt(found);
        return S_OK;
    });
}

}  // namespace

// ---- Component --------------------------------------------------------------------------------

HRESULT vyxobjhf_CpDocLinkComponentBuildName(char* name, std::size_t size, const hf::ItemTypeDef& itemType,
                                             HfConnection* /*connection*/)
{
    if (!name || size == 0)
        return E_INVALIDARG;
    std::snprintf(name, size, "%s%lld", kComponentPrefix, static_cast<long long>(itemType.id));
    return S_OK;
}

HRESULT vyxobjhf_CpDocLinkComponentGetDataId(std::int16_t* dataId, const hf::ItemPtr& item, HfConnection* connection)
{
    if (!dataId || !item)
        return E_INVALIDARG;
    *dataId = 0;
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        OBJHF_FAIL("Error getting datastore def");
        return E_FAIL;
    }
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        std::optional<hf::ItemTypeDef> itemType = repository->definitions().itemType(item->itemTypeName());
        if (!itemType) {
            OBJHF_FAIL("Error getting item type def");
            return E_FAIL;
        }
        char name[kCpDocComponentNameSize] = {};
        if (FAILED(vyxobjhf_CpDocLinkComponentBuildName(name, sizeof name, *itemType, connection))) {
            OBJHF_FAIL("Error building name for cpdoc link comp");
            return E_FAIL;
        }
        *dataId = item->dataId(hf::kNameSpaceChild, name);
        return S_OK;
    });
}

namespace {

// The repository attribute of that name, created when missing; read back.
std::optional<hf::AttributeDef> takeAttribute(hf::Definitions& definitions, const ComponentAttribute& a)
{
    if (auto existing = definitions.attribute(a.name))
        return existing;
    hf::AttributeDef def;
    def.name = a.name;
    def.description = a.name;
    def.type = a.type;
    def.size = a.size;
    if (a.type == hf::kAttrLong) {
        def.minimum = INT32_MIN;
        def.maximum = INT32_MAX;
    }
    definitions.addAttribute(def);
    return definitions.attribute(a.name);
}

// Runs body with the item type's component name; repository exceptions
// become the result.
HRESULT withComponentName(hf::ItemTypeDef* itemType, HfConnection* connection,
                          const std::function<HRESULT(const std::string&)>& body)
{
    if (!itemType)
        return E_INVALIDARG;
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        char name[kCpDocComponentNameSize] = {};
        if (FAILED(vyxobjhf_CpDocLinkComponentBuildName(name, sizeof name, *itemType, connection))) {
            OBJHF_FAIL("Error building name of cpdoc link comp");
            return E_FAIL;
        }
        return body(name);
    });
}

bool hasAttribute(const hf::ItemTypeDef& type, const char* name)
{
    for (const auto& a : type.attributes)
        if (a.name == name)
            return true;
    return false;
}

bool hasComponent(const hf::ItemTypeDef& type, const std::string& name)
{
    for (const auto& c : type.components)
        if (c == name)
            return true;
    return false;
}

}  // namespace

HRESULT vyxobjhf_HFItemTypeAddVyxCpDocComponent(hf::ItemTypeDef* itemType, hf::Definitions& datastore,
                                                HfConnection* connection)
{
    return withComponentName(itemType, connection, [&](const std::string& name) -> HRESULT {
        if (hasComponent(*itemType, name)) {
            HRESULT hr = vyxobjhf_HFItemTypeEnsureVyxCpDocComponentUserData(itemType, datastore, connection);
            if (FAILED(hr))
                OBJHF_FAIL("Error ensuring cpdoc link user data exists");
            return hr;
        }
        if (datastore.componentType(name)) {
            itemType->components.push_back(name);
            return S_OK;
        }
        hf::ItemTypeDef component;
        component.name = name;
        component.description = kComponentDescription;
        component.deleteRule = kComponentDeleteRule;
        for (const auto& a : kComponentAttributes) {
            if (!takeAttribute(datastore, a)) {
                plat::tracef(traceLog(), plat::kTraceError, "Error retrieving attribute: %s", a.name);
                return E_FAIL;
            }
            component.attributes.push_back({a.name, true, false});
        }
        datastore.addComponentType(component);
        itemType->components.push_back(name);
        return S_OK;
    });
}

HRESULT vyxobjhf_HFItemTypeEnsureVyxCpDocComponentUserData(hf::ItemTypeDef* itemType, hf::Definitions& datastore,
                                                           HfConnection* connection)
{
    return withComponentName(itemType, connection, [&](const std::string& name) -> HRESULT {
        std::optional<hf::ItemTypeDef> component = datastore.componentType(name);
        if (!component || !hasComponent(*itemType, name)) {
            OBJHF_FAIL("CpDocLink component is missing");
            return E_FAIL;
        }
        if (hasAttribute(*component, kAttrUserData))
            return S_OK;   // nothing to store
        if (!takeAttribute(datastore, kUserDataAttribute)) {
            OBJHF_FAIL("Something prevented attribute from being added");
            return E_FAIL;
        }
        component->attributes.push_back({kAttrUserData, true, false});
        datastore.updateComponentType(*component);
        return S_OK;
    });
}

// ---- One link ---------------------------------------------------------------------------------

HRESULT vyxobjhf_CpDocLinkObjReadFromCpDocObj(DmObj* object, const hf::ItemPtr& row, HfConnection* connection)
{
    if (!object || !row)
        return E_INVALIDARG;
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        DataObjPtr data = newDataObj();
        if (!data)
            return E_OUTOFMEMORY;
        DataObjCpDoc* form = linkView(data.get());
        const std::string parent = row->pid().itemId + "-" + row->pid().versionId;
        if (!hasChildReference(row)) {
            OBJHF_FAIL("Child reference is empty");
            return E_FAIL;
        }
        const hf::Value ref = row->attribute(kAttrRef);
        const std::string child = ref.asReference().itemId + "-" + ref.asReference().versionId;
        vyxutil_utlSafeStrcpy(form->achParent, sizeof form->achParent, parent.c_str());
        vyxutil_utlSafeStrcpy(form->achChild, sizeof form->achChild, child.c_str());
        vyxutil_utlSafeStrcpy(form->achText, sizeof form->achText, row->attribute(kAttrData).asText().c_str());
        vyxutil_utlSafeStrcpy(form->achRelation, sizeof form->achRelation,
                              row->attribute(kAttrUserData).asText().c_str());
        auto number = [&](const char* name) {
            const hf::Value v = row->attribute(name);
            return v.isNull() ? LONG{0} : static_cast<LONG>(v.asLong());
        };
        form->lCommandId = number(kAttrRelType);
        form->lRelationFromFlag = number(kAttrLinkType);
        form->lSequence = number(kAttrSeqNum);
        std::memcpy(&data->hdr, &object->hdr, sizeof data->hdr);
        vyxdmobj_ObjectFree(object);
        if (FAILED(vyxdataobj_DmObjFromDataObj(object, data.get(), vyxLibTypeHoldfastMgr))) {
            OBJHF_FAIL("Error converting data object to dm object");
            return E_FAIL;
        }
        CpDoc* link = linkOf(object);
        if (link->lRelationFromFlag == 0 &&
            (vyxdmobj_DocIdIsEmpty(&link->parent) || vyxdmobj_DocIdIsEmpty(&link->child))) {
            OBJHF_FAIL("Parent or child doc id is empty");
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT vyxobjhf_CpDocLinkObjRead(ObjectCmd* /*command*/, DmObj* object, const HfObjectInfo* /*row*/,
                                  HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_CpDocLinkObjRead");
    if (!object)
        return op.finish(E_INVALIDARG);
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        CpDoc* link = linkOf(object);
        hf::ItemPtr parent;
        HRESULT hr = documentItem(&parent, refOf(link->parent), kRetrieveWithChildren, "Error getting parent document",
                                  connection);
        if (FAILED(hr))
            return hr;
        std::int16_t dataId = 0;
        if (FAILED(hr = vyxobjhf_CpDocLinkComponentGetDataId(&dataId, parent, connection)))
            return hr;
        if (dataId == 0) {
            OBJHF_FAIL("Property does not exist on this item");
            return E_FAIL;
        }
        auto rows = parent->value(dataId).asItems();
        if (!rows) {
            OBJHF_FAIL("No child cpdoc collection");
            return E_FAIL;
        }
        if (rows->size() == 0) {
            OBJHF_FAIL("Child cpdoc collection is emtpy");
            return E_FAIL;
        }
        const DocRef childRef = refOf(link->child);
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const hf::ItemPtr& row = rows->at(i);
            if (hasChildReference(row) && rowIsLinkTo(row, childRef))
                return vyxobjhf_CpDocLinkObjReadFromCpDocObj(object, row, connection);
        }
        OBJHF_FAIL("DDO cpdoc link is NULL");
        return E_FAIL;
    }));
}

HRESULT vyxobjhf_CpDocLinkObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                   HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_CpDocLinkObjWrite");
    if (!object || !connection)
        return op.finish(E_INVALIDARG);
    CpDoc* link = linkOf(object);
    if (link->lSequence == kCpDocRemoveSequence)
        return op.finish(vyxobjhf_CpDocLinkObjDelete(command, object, row, connection));
    // A document that contains itself would make every walk of its tree endless.
    if (link->lRelationFromFlag == 0 && link->parent.id.holdfast.achItemId[0] != '\0' &&
        sameText(link->parent.id.holdfast.achItemId, link->child.id.holdfast.achItemId)) {
        OBJHF_FAIL("A document cannot be its own child");
        return op.finish(E_INVALIDARG);
    }
    const DocRef child = refOf(link->child);
    return op.finish(withAdminRepeat(connection, refOf(link->parent), &child,
                                     "Failed and not using an admin session; try again with an admin session",
                                     [&](HfConnection* c) { return writeLink(link, c); }));
}

HRESULT vyxobjhf_CpDocLinkObjDeleteInternal(DmObj* object, HfConnection* connection)
{
    Operation op(connection, "vyxobjhf_CpDocLinkObjDeleteInternal");
    if (!object || !connection)
        return op.finish(E_INVALIDARG);
    CpDoc* link = linkOf(object);
    return op.finish(withAdminRepeat(connection, refOf(link->parent), nullptr,
                                     "Failed and not using an admin session, try again with an admin session",
                                     [&](HfConnection* c) { return deleteLink(link, c); }));
}

HRESULT vyxobjhf_CpDocLinkObjDelete(ObjectCmd* /*command*/, DmObj* object, const HfObjectInfo* /*row*/,
                                    HfConnection* connection)
{
    return vyxobjhf_CpDocLinkObjDeleteInternal(object, connection);
}
