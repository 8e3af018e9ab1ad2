// server/repository/holdfast/definitions.cpp — attributes, item and component
// types, indexes, link types, relations and content classes.

#include "server/repository/holdfast/session.h"

#include <cstring>
#include <set>
#include <type_traits>

namespace hf {

using detail::Session;

namespace {

// Never returns, so a caller can dereference its lookup result right after the "if (!x)" that
// calls this, with no else branch.
[[noreturn]] void definitionMissing(const std::string& what) { detail::throwMissing(what, "Definitions"); }
[[noreturn]] void definitionExists(const std::string& what) { detail::throwExists(what, "Definitions"); }
// Called by add methods before they open a transaction, so a bad name is refused without touching
// the store. Update and delete skip it because they must find an existing definition of that name
// anyway.
void checkNewDefinitionName(std::string_view name) { detail::checkDefinitionName(name, "Definitions"); }

// One changing call: a write transaction that marks the definitions changed.
template <typename Body>
auto changing(Session& s, Body body)
{
    // Opened before body runs, so the lookups in body and the write that relies on them share one
    // transaction. When body throws, neither the change mark nor the commit below is reached.
    sql::Store::Transaction tx(s.store(), true);
    // The result type of body picks the branch: a void result cannot be held in a variable across
    // the commit, so that case needs its own sequence.
    if constexpr (std::is_void_v<decltype(body(s.store()))>) {
        body(s.store());
        // Placed after body, so a refused change marks nothing, and before the commit, so the mark
        // belongs to the same transaction as the change.
        s.definitionsChanged();
        tx.commit();
    } else {
        // Held until the commit has succeeded, so a caller never receives an id from a change that
        // failed to commit.
        auto result = body(s.store());
        s.definitionsChanged();
        tx.commit();
        return result;
    }
}

AttributeDef toDef(const sql::AttrDefRow& r)
{
    // Filled by position: the order must follow the fields of AttributeDef. Several neighbours
    // have the same type (precision and scale, nullable and unique), so a swap would still
    // compile.
    return {r.name, r.description, r.typeCode, r.size, r.charClass, r.minValue, r.maxValue,
            r.precision, r.scale, r.nullable, r.unique, r.defaultValue, r.flag, r.defaultType};
}

sql::AttrDefRow toRow(const AttributeDef& d)
{
    // AttributeDef carries no id, so the row's id is left unset here; updateAttribute fills it in
    // from the stored row before writing.
    sql::AttrDefRow r;
    r.name = d.name;
    r.description = d.description;
    r.typeCode = d.type;
    r.size = d.size;
    r.charClass = d.charClass;
    r.minValue = d.minimum;
    r.maxValue = d.maximum;
    r.precision = d.precision;
    r.scale = d.scale;
    r.nullable = d.nullable;
    r.unique = d.unique;
    r.defaultValue = d.defaultValue;
    r.flag = d.flag;
    r.defaultType = d.defaultType;
    return r;
}

bool knownType(int type)
{
    // Asked when an attribute is added. An update needs no such test, since it refuses a type code
    // that differs from the stored one.
    switch (type) {
    case kAttrVarChar: case kAttrChar: case kAttrShort: case kAttrLong: case kAttrDecimal:
    case kAttrDate: case kAttrTime: case kAttrTimestamp: case kAttrDouble: case kAttrReference: return true;
    default: return false;
    }
}

// A type as the session's cache of types holds it (read again when the
// definitions change).
ItemTypeDef toDef(Session& s, const detail::TypeInfo& info)
{
    // The row holds ids and flags, while info holds the resolved attribute definitions; the two
    // are joined below to give callers names instead of ids.
    const sql::ItemTypeRow& r = info.row;
    ItemTypeDef d;
    d.id = r.id;
    d.name = r.name;
    d.description = r.description;
    d.classification = r.classification;
    d.versionControl = r.versionControl;
    d.versioningType = r.versioningType;
    d.maxVersions = r.maxVersions;
    d.retention = r.retention;
    d.retentionUnit = r.retentionUnit;
    d.aclName = r.aclName;
    d.itemLevelAcl = r.itemLevelAcl;
    d.contentClassId = r.contentClassId;
    d.classSetting = r.classSetting;
    d.rmCode = r.rmCode;
    d.collectionCode = r.collectionCode;
    d.textSearchable = r.textSearchable;
    d.deleteRule = r.deleteRule;
    // The two lists run in parallel: entry i of info gives the name, entry i of the row its flags.
    // The loop ends with the shorter list, so 3 row entries against 2 resolved ones give 2
    // attributes.
    for (std::size_t i = 0; i < r.attributes.size() && i < info.attributes.size(); ++i)
        d.attributes.push_back({info.attributes[i].name, r.attributes[i].nullable, r.attributes[i].unique});
    // Component types are stored by id. An id for which the session finds no type is left out of
    // the list rather than failing the read.
    for (auto c : r.components)
        if (auto comp = s.typeInfo(c))
            d.components.push_back(comp->row.name);
    return d;
}

sql::ItemTypeRow toRow(sql::Store& store, const ItemTypeDef& d, int kind)
{
    // Names are turned back into ids through the store of the running transaction. ItemTypeDef has
    // no field for the kind, so the caller passes it: 0 for item types, 1 for component types.
    sql::ItemTypeRow r;
    r.id = d.id;
    r.name = d.name;
    r.description = d.description;
    r.kind = kind;
    r.classification = d.classification;
    r.versionControl = d.versionControl;
    r.versioningType = d.versioningType;
    r.maxVersions = d.maxVersions;
    r.retention = d.retention;
    r.retentionUnit = d.retentionUnit;
    r.aclName = d.aclName;
    r.itemLevelAcl = d.itemLevelAcl;
    r.contentClassId = d.contentClassId;
    r.classSetting = d.classSetting;
    r.rmCode = d.rmCode;
    r.collectionCode = d.collectionCode;
    r.textSearchable = d.textSearchable;
    r.deleteRule = d.deleteRule;
    std::set<std::int64_t> seen;
    for (const auto& a : d.attributes) {
        auto def = store.attrDef(a.name);
        if (!def)
            definitionMissing("attribute " + a.name);
        // A repeated attribute is taken once and the first mention wins: for A (nullable), B, A
        // (not nullable) the row gets A as nullable, then B. The set compares ids, not the names
        // as written.
        if (seen.insert(def->id).second)
            r.attributes.push_back({def->id, a.nullable, a.unique});
    }
    for (const auto& c : d.components) {
        auto comp = store.itemType(c);
        // The store's lookup returns types of either kind, so the kind is tested too; the name of
        // an item type (kind 0) is reported as a missing component type.
        if (!comp || comp->kind != 1)
            definitionMissing("component type " + c);
        r.components.push_back(comp->id);
    }
    // Accepts 0 to 3, the values listed at ItemTypeDef. The test comes after the lookups, so a
    // definition that also names an unknown attribute is reported for the attribute. Either way
    // the exception precedes the insert or update.
    if (r.classification < 0 || r.classification > 3)
        throw Exception(kErrInvalidArgument, "unknown classification", 0, "Definitions");
    return r;
}

std::optional<ItemTypeDef> typeOfKind(Session& s, std::string_view name, int kind)
{
    // A type of the other kind counts as absent: asking componentType for the name of an item type
    // gives nullopt, not an error.
    auto info = s.typeInfo(name);
    if (!info || info->row.kind != kind)
        return std::nullopt;
    return toDef(s, *info);
}

std::int64_t addTypeOfKind(Session& s, const ItemTypeDef& def, int kind)
{
    checkNewDefinitionName(def.name);
    return changing(s, [&](sql::Store& store) {
        // The kind is not compared here, so item types and component types share one set of names:
        // a component type "X" prevents an item type "X".
        if (store.itemType(def.name))
            definitionExists("item type " + def.name);
        return store.insertItemType(toRow(store, def, kind));
    });
}

void updateTypeOfKind(Session& s, const ItemTypeDef& def, int kind)
{
    changing(s, [&](sql::Store& store) {
        auto current = store.itemType(def.name);
        if (!current || current->kind != kind)
            definitionMissing("type " + def.name);
        // The copy carries the id found by name, so whatever id the caller left in def is ignored.
        // Apart from that id nothing is merged from the stored row: a field left at its default in
        // def goes to the store as that default.
        ItemTypeDef d = def;
        d.id = current->id;
        store.updateItemType(toRow(store, d, kind));
    });
}

void deleteTypeOfKind(Session& s, std::string_view name, int kind)
{
    changing(s, [&](sql::Store& store) {
        auto current = store.itemType(name);
        if (!current || current->kind != kind)
            definitionMissing("type " + std::string(name));
        // Asked in the same write transaction as the delete below, and by id, after the kind has
        // been confirmed.
        if (store.itemTypeInUse(current->id))
            throw Exception(kErrDefinitionInUse, "the type " + std::string(name) + " is still used", 0, "Definitions");
        store.deleteItemType(current->id);
    });
}

}  // namespace

// ---- Attributes ------------------------------------------------------------------

std::optional<AttributeDef> Definitions::attribute(std::string_view name)
{
    // Reads go straight to the store without changing(), so they never mark the definitions as
    // changed.
    auto r = session_->store().attrDef(name);
    return r ? std::optional<AttributeDef>(toDef(*r)) : std::nullopt;
}

std::vector<AttributeDef> Definitions::attributes()
{
    std::vector<AttributeDef> out;
    for (const auto& r : session_->store().attrDefs())
        out.push_back(toDef(r));
    return out;
}

void Definitions::addAttribute(const AttributeDef& def)
{
    // Name and type depend on def alone and are checked before the transaction; whether the name
    // is taken depends on the store and is checked inside it.
    checkNewDefinitionName(def.name);
    if (!knownType(def.type))
        throw Exception(kErrInvalidArgument, "unknown attribute type " + std::to_string(def.type), 0, "Definitions");
    changing(*session_, [&](sql::Store& store) {
        if (store.attrDef(def.name))
            definitionExists("attribute " + def.name);
        store.insertAttrDef(toRow(def));
    });
}

void Definitions::updateAttribute(const AttributeDef& def)
{
    changing(*session_, [&](sql::Store& store) {
        auto current = store.attrDef(def.name);
        if (!current)
            definitionMissing("attribute " + def.name);
        // Refused whether or not anything uses the attribute, despite the error id. Size, limits,
        // default and the other fields may differ: a kAttrVarChar attribute can get a new size but
        // cannot become kAttrLong.
        if (current->typeCode != def.type)
            throw Exception(kErrDefinitionInUse, "the type of an attribute cannot change", 0, "Definitions");
        sql::AttrDefRow row = toRow(def);
        // toRow leaves the id unset, so without this line the row would not identify the stored
        // attribute.
        row.id = current->id;
        store.updateAttrDef(row);
    });
}

void Definitions::deleteAttribute(std::string_view name)
{
    changing(*session_, [&](sql::Store& store) {
        auto current = store.attrDef(name);
        if (!current)
            definitionMissing("attribute " + std::string(name));
        if (store.attrDefInUse(current->id))
            throw Exception(kErrDefinitionInUse, "the attribute " + std::string(name) + " is still used", 0,
                            "Definitions");
        store.deleteAttrDef(current->id);
    });
}

// ---- Item and component types ------------------------------------------------------

std::optional<ItemTypeDef> Definitions::itemType(std::string_view name) { return typeOfKind(*session_, name, 0); }
// The item type calls and the component type calls below share the same helpers and differ in the
// kind they pass, 0 or 1.
std::vector<std::string> Definitions::itemTypeNames() { return session_->store().itemTypeNames(0); }
std::int64_t Definitions::addItemType(const ItemTypeDef& def) { return addTypeOfKind(*session_, def, 0); }
void Definitions::updateItemType(const ItemTypeDef& def) { updateTypeOfKind(*session_, def, 0); }
void Definitions::deleteItemType(std::string_view name) { deleteTypeOfKind(*session_, name, 0); }
std::optional<ItemTypeDef> Definitions::componentType(std::string_view name) { return typeOfKind(*session_, name, 1); }
std::vector<std::string> Definitions::componentTypeNames() { return session_->store().itemTypeNames(1); }
std::int64_t Definitions::addComponentType(const ItemTypeDef& def) { return addTypeOfKind(*session_, def, 1); }
void Definitions::updateComponentType(const ItemTypeDef& def) { updateTypeOfKind(*session_, def, 1); }
void Definitions::deleteComponentType(std::string_view name) { deleteTypeOfKind(*session_, name, 1); }

// ---- Indexes ---------------------------------------------------------------------------

static IndexDef indexToDef(sql::Store& store, const sql::IndexDefRow& r)
{
    // Turns stored ids back into names. If the type is not found, itemType stays empty; an
    // attribute that is not found is dropped, and the others keep their sequence and order codes.
    IndexDef d;
    d.name = r.name;
    d.unique = r.unique;
    if (auto t = store.itemTypeById(r.typeId))
        d.itemType = t->name;
    for (const auto& [attr, order] : r.attributes)
        if (auto a = store.attrDefById(attr))
            d.attributes.emplace_back(a->name, order);
    return d;
}

std::optional<IndexDef> Definitions::index(std::string_view name)
{
    auto& store = session_->store();
    auto r = store.indexDef(name);
    return r ? std::optional<IndexDef>(indexToDef(store, *r)) : std::nullopt;
}

std::vector<IndexDef> Definitions::indexes(std::string_view itemType)
{
    auto& store = session_->store();
    auto type = store.itemType(itemType);
    // An unknown type throws, so an empty result means a known type without indexes. The kind is
    // not tested, which lets component types be asked for as well.
    if (!type)
        definitionMissing("item type " + std::string(itemType));
    std::vector<IndexDef> out;
    for (const auto& r : store.indexDefs(type->id))
        out.push_back(indexToDef(store, r));
    return out;
}

void Definitions::addIndex(const IndexDef& def)
{
    checkNewDefinitionName(def.name);
    // Both bounds are tested before the transaction: 0 and 17 attributes are refused, 1 and 16
    // pass.
    if (def.attributes.empty() || def.attributes.size() > 16)
        throw Exception(kErrInvalidArgument, "an index lists 1 to 16 attributes", 0, "Definitions");
    changing(*session_, [&](sql::Store& store) {
        // Index names have their own error id, kErrIndexExists, which is why the shared
        // definitionExists is not used here.
        if (store.indexDef(def.name))
            throw Exception(kErrIndexExists, "the index " + def.name + " exists already", 0, "Definitions");
        auto type = store.itemType(def.itemType);
        if (!type)
            definitionMissing("item type " + def.itemType);
        sql::IndexDefRow row;
        row.name = def.name;
        row.typeId = type->id;
        row.unique = def.unique;
        // Attributes are appended in the caller's sequence, each with its order code. One unknown
        // name abandons the whole index, since the insert comes after the loop.
        for (const auto& [name, order] : def.attributes) {
            auto a = store.attrDef(name);
            if (!a)
                definitionMissing("attribute " + name);
            row.attributes.emplace_back(a->id, order);
        }
        store.insertIndexDef(row);
    });
}

void Definitions::deleteIndex(std::string_view name)
{
    changing(*session_, [&](sql::Store& store) {
        auto r = store.indexDef(name);
        if (!r)
            definitionMissing("index " + std::string(name));
        store.deleteIndexDef(r->id);
    });
}

// ---- Link types, relations, content classes -----------------------------------------------

std::optional<LinkTypeDef> Definitions::linkType(std::string_view name)
{
    // Link types, content classes and MIME types go through the same named-row calls of the store;
    // the NamedKind argument keeps them apart.
    auto r = session_->store().named(sql::NamedKind::LinkType, name);
    return r ? std::optional<LinkTypeDef>(LinkTypeDef{r->name, r->description}) : std::nullopt;
}

std::vector<LinkTypeDef> Definitions::linkTypes()
{
    std::vector<LinkTypeDef> out;
    for (const auto& r : session_->store().namedList(sql::NamedKind::LinkType))
        out.push_back({r.name, r.description});
    return out;
}

void Definitions::addLinkType(const LinkTypeDef& def)
{
    checkNewDefinitionName(def.name);
    changing(*session_, [&](sql::Store& store) {
        if (store.named(sql::NamedKind::LinkType, def.name))
            definitionExists("link type " + def.name);
        // LinkTypeDef has no id to offer, so 0 is passed, and the id from the store is not handed
        // on to the caller.
        store.insertNamed(sql::NamedKind::LinkType, {0, def.name, def.description});
    });
}

void Definitions::updateLinkType(const LinkTypeDef& def)
{
    changing(*session_, [&](sql::Store& store) {
        auto r = store.named(sql::NamedKind::LinkType, def.name);
        if (!r)
            definitionMissing("link type " + def.name);
        // The row is found by def.name and written back with that name, so the description is all
        // that can change; a rename is not possible through this call.
        store.updateNamed(sql::NamedKind::LinkType, {r->id, def.name, def.description});
    });
}

void Definitions::deleteLinkType(std::string_view name)
{
    changing(*session_, [&](sql::Store& store) {
        auto r = store.named(sql::NamedKind::LinkType, name);
        if (!r)
            definitionMissing("link type " + std::string(name));
        if (store.linkTypeInUse(r->id))
            throw Exception(kErrDefinitionInUse, "the link type " + std::string(name) + " is still used", 0,
                            "Definitions");
        store.deleteNamed(sql::NamedKind::LinkType, r->id);
    });
}

std::vector<RelationDef> Definitions::relations(std::string_view sourceType)
{
    auto& store = session_->store();
    auto source = store.itemType(sourceType);
    if (!source)
        definitionMissing("item type " + std::string(sourceType));
    std::vector<RelationDef> out;
    for (const auto& r : store.relations(source->id)) {
        // A target type that is not found leaves an empty name, but the relation is still listed,
        // so its id remains available for deleteRelation.
        auto target = store.itemTypeById(r.targetTypeId);
        out.push_back({r.id, source->name, target ? target->name : std::string(), r.position, r.aclName,
                       r.versionControl, r.rmCode, r.collectionCode});
    }
    return out;
}

std::int64_t Definitions::addRelation(const RelationDef& def)
{
    return changing(*session_, [&](sql::Store& store) {
        auto source = store.itemType(def.sourceType);
        auto target = store.itemType(def.targetType);
        // The message names the missing side; when both are missing it names the source, because
        // the conditional looks at source first.
        if (!source || !target)
            definitionMissing("item type " + (source ? def.targetType : def.sourceType));
        // Filled by position. The leading 0 is the id: def.id is ignored, and the id returned by
        // the store is the one to keep.
        return store.insertRelation({0, source->id, target->id, def.position, def.aclName, def.versionControl,
                                     def.rmCode, def.collectionCode});
    });
}

void Definitions::deleteRelation(std::int64_t id)
{
    // No lookup comes first, unlike the other deletes, so how an unknown id is treated is decided
    // by the store.
    changing(*session_, [&](sql::Store& store) { store.deleteRelation(id); });
}

std::optional<ContentClassDef> Definitions::contentClass(std::string_view name)
{
    auto r = session_->store().named(sql::NamedKind::ContentClass, name);
    return r ? std::optional<ContentClassDef>(ContentClassDef{r->id, r->name, r->description}) : std::nullopt;
}

std::optional<ContentClassDef> Definitions::contentClass(std::int64_t id)
{
    auto r = session_->store().namedById(sql::NamedKind::ContentClass, id);
    return r ? std::optional<ContentClassDef>(ContentClassDef{r->id, r->name, r->description}) : std::nullopt;
}

std::vector<ContentClassDef> Definitions::contentClasses()
{
    std::vector<ContentClassDef> out;
    for (const auto& r : session_->store().namedList(sql::NamedKind::ContentClass))
        out.push_back({r.id, r.name, r.description});
    return out;
}

std::int64_t Definitions::addContentClass(const ContentClassDef& def)
{
    checkNewDefinitionName(def.name);
    return changing(*session_, [&](sql::Store& store) {
        if (store.named(sql::NamedKind::ContentClass, def.name))
            definitionExists("content class " + def.name);
        // Here the caller's def.id is passed on to the store, whereas link types and MIME types
        // pass 0.
        return store.insertNamed(sql::NamedKind::ContentClass, {def.id, def.name, def.description});
    });
}

void Definitions::deleteContentClass(std::string_view name)
{
    changing(*session_, [&](sql::Store& store) {
        auto r = store.named(sql::NamedKind::ContentClass, name);
        if (!r)
            definitionMissing("content class " + std::string(name));
        store.deleteNamed(sql::NamedKind::ContentClass, r->id);
    });
}

// ---- MIME types --------------------------------------------------------------------------

namespace {

// A token of RFC 2045: printable ASCII but blanks and the separators.
bool mimeTokenChar(char c)
{
    // The range test must come first: strchr also matches the terminating zero, so a NUL character
    // would be found as a separator. Bytes from 0x80 up fail whether char is signed (negative) or
    // unsigned (above 0x7F).
    return c > 0x20 && c < 0x7F && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

void checkMimeType(const MimeTypeDef& def)
{
    auto slash = def.name.find('/');
    // Both sides of the first slash need a character. "a/b" has its slash at 1 and 2 < 3 holds;
    // "pdf/" has it at 3 and 4 < 4 fails; "/pdf" fails because the slash is at 0.
    bool valid = def.name.size() <= 127 && slash != std::string::npos && slash > 0 && slash + 1 < def.name.size();
    // The first slash alone is exempt from the token test. A second one, as at index 3 of "a/b/c",
    // is a separator and makes the name invalid. Testing valid in the condition skips the loop for
    // a name already refused.
    for (std::size_t i = 0; valid && i < def.name.size(); ++i)
        valid = i == slash || mimeTokenChar(def.name[i]);
    // Blanks and tabs separate suffixes. An empty list passes, since the loop then has nothing to
    // refuse.
    for (char c : def.suffixes)
        valid = valid && (c == ' ' || c == '\t' || mimeTokenChar(c));
    if (!valid || def.suffixes.size() > 512)
        throw Exception(kErrInvalidArgument, "not a MIME type definition: " + def.name, 0, "Definitions");
}

// A MIME type keeps its suffixes in the description field of the named row; addMimeType writes
// them there.
MimeTypeDef toMimeTypeDef(const sql::NamedRow& r) { return {r.name, r.description}; }

}  // namespace

std::vector<MimeTypeDef> Definitions::mimeTypes()
{
    std::vector<MimeTypeDef> out;
    for (const auto& r : session_->store().namedList(sql::NamedKind::MimeType))
        out.push_back(toMimeTypeDef(r));
    return out;
}

std::optional<MimeTypeDef> Definitions::mimeType(std::string_view name)
{
    // Asks the session rather than the store, unlike the single lookups of link types and content
    // classes.
    auto r = session_->mimeType(name);
    return r ? std::optional<MimeTypeDef>(toMimeTypeDef(*r)) : std::nullopt;
}

void Definitions::addMimeType(const MimeTypeDef& def)
{
    // Takes the place of checkNewDefinitionName, and like it runs before the transaction.
    checkMimeType(def);
    changing(*session_, [&](sql::Store& store) {
        if (store.named(sql::NamedKind::MimeType, def.name))
            definitionExists("MIME type " + def.name);
        store.insertNamed(sql::NamedKind::MimeType, {0, def.name, def.suffixes});
    });
}

void Definitions::deleteMimeType(std::string_view name)
{
    changing(*session_, [&](sql::Store& store) {
        auto r = store.named(sql::NamedKind::MimeType, name);
        if (!r)
            definitionMissing("MIME type " + std::string(name));
        store.deleteNamed(sql::NamedKind::MimeType, r->id);
    });
}

void Definitions::countItemChanges(std::string_view itemType)
{
    const std::string name(itemType);
    // Makes repeated calls cheap: once the type is counted, no write transaction is opened.
    if (session_->countsChanges(name))
        return;
    // Uses its own transaction instead of changing(), because switching on the counting alters no
    // definition and so does not call definitionsChanged.
    sql::Store::Transaction tx(session_->store(), true);
    // The type is looked up inside the transaction, before counting is switched on, so an unknown
    // name throws and leaves no setting behind.
    if (!session_->store().itemType(name))
        definitionMissing("item type " + name);
    session_->countChanges(name);
    tx.commit();
}

}  // namespace hf
