// server/repository/holdfast/item.cpp — items: data, storing, versions, check-out.

#include "server/repository/holdfast/content.h"
#include "server/repository/holdfast/logsync.h"
#include "server/repository/holdfast/session.h"

#include "platform/wholefile.h"

#include <sodium.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace hf {

using detail::DataItem;
using detail::Session;

namespace {

constexpr int kMaxVersionDigits = 9;

// The built-in names that data items are looked up by, as views: compared
// without measuring them at every look-up.
constexpr std::string_view kItemAttrSpace(kNameSpaceAttr);
constexpr std::string_view kItemLinkSpace(kNameSpaceLink);
constexpr std::string_view kItemPartsName(kPartsAttribute);

[[noreturn]] void invalidArg(const std::string& what)
{
    throw Exception(kErrInvalidArgument, what, 0, "Item");
}

// Persistent item ids: 26 characters, 10 of milliseconds since 1970 and 16 of
// random bits, in a base-32 alphabet without look-alike letters; new ids sort
// after old ones.
std::string newItemId()
{
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    using namespace std::chrono;
    auto ms = static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    std::string id(26, '0');
    for (int i = 9; i >= 0; --i) {
        id[static_cast<std::size_t>(i)] = kAlphabet[ms & 31];
        ms >>= 5;
    }
    unsigned char random[16];
    randombytes_buf(random, sizeof random);
    for (int i = 0; i < 16; ++i)
        id[static_cast<std::size_t>(10 + i)] = kAlphabet[random[i] & 31];
    return id;
}

bool isTextType(int type)
{
    return type == kAttrVarChar || type == kAttrChar || type == kAttrDate || type == kAttrTime ||
           type == kAttrTimestamp;
}

sql::StoredValue storedOf(const sql::AttrDefRow& def, const Value& v)
{
    sql::StoredValue s;
    s.attrId = def.id;
    if (v.isNull())
        return s;
    if (isTextType(def.typeCode))
        s.tval = v.asText();
    else if (def.typeCode == kAttrShort || def.typeCode == kAttrLong)
        s.ival = v.asLong();
    else if (def.typeCode == kAttrDecimal) {
        s.rval = v.asDouble();
        s.tval = v.asText();
    } else if (def.typeCode == kAttrDouble)
        s.rval = v.asDouble();
    return s;
}

// The value of a stored one; with spent, the stored text is moved into it.
Value valueOf(const sql::AttrDefRow& def, const sql::StoredValue& s, sql::StoredValue* spent = nullptr)
{
    switch (def.typeCode) {
    case kAttrVarChar:
    case kAttrChar:
        if (!s.tval)
            return Value();
        return Value::text(spent ? std::move(*spent->tval) : *s.tval);
    case kAttrShort: return s.ival ? Value::shortInt(static_cast<std::int16_t>(*s.ival)) : Value();
    case kAttrLong: return s.ival ? Value::longInt(static_cast<std::int32_t>(*s.ival)) : Value();
    case kAttrDecimal: return s.tval ? Value::decimal(*s.tval) : Value();
    case kAttrDate: return s.tval ? Value::date(*s.tval) : Value();
    case kAttrTime: return s.tval ? Value::time(*s.tval) : Value();
    case kAttrTimestamp: return s.tval ? Value::timestamp(*s.tval) : Value();
    case kAttrDouble: return s.rval ? Value::dbl(*s.rval) : Value();
    default: return {};
    }
}

// Checks a value against its attribute definition; returns it converted.
Value fitted(const DataItem& d, Value v)
{
    if (!d.attribute)
        return v;
    const auto& def = *d.attribute;
    Value out = std::move(v).convertedTo(def.typeCode);
    if (out.isNull())
        return out;
    if (def.typeCode == kAttrVarChar || def.typeCode == kAttrChar) {
        auto length = static_cast<std::int64_t>(out.heldText().size());
        if (def.size > 0 && length > def.size)
            throw Exception(kErrInvalidValue,
                            "value of " + def.name + " longer than " + std::to_string(def.size) + " characters", 0,
                            "Item");
    } else if ((def.typeCode == kAttrShort || def.typeCode == kAttrLong) && def.minValue < def.maxValue) {
        std::int64_t n = out.asLong();
        if (n < def.minValue || n > def.maxValue)
            throw Exception(kErrInvalidValue, "value of " + def.name + " out of its range", 0, "Item");
    }
    return out;
}

std::unique_ptr<DataItem> attributeData(const sql::AttrDefRow& def, const sql::TypeAttrRow& use)
{
    return std::unique_ptr<DataItem>(new DataItem{std::string(kNameSpaceAttr), def.name, Value(),
                                                  Value::shortInt(static_cast<std::int16_t>(def.typeCode)), {}, &def,
                                                  use.nullable, use.unique});
}

}  // namespace

// Content files stored for one save, removed again when it fails: not when
// its commit was made and only its flush to the database's disk failed,
// since its rows may then outlast the failure. A store handed to the
// database's engine (Item::saving) is done by the time anything reads what
// it stored: by the engine during a wait, else here.
struct detail::PendingContent {
    std::filesystem::path folder;
    std::map<const Item*, detail::StoredContent> stored;
    bool committed = false;
    const sql::Store* store = nullptr;
    sql::Backend* handedTo = nullptr;   // the engine handed the store, until it is taken back
    std::function<void()> storeFiles;   // the store, while it is not done
    std::exception_ptr storeFailed;
    // The store as a wait of the engine does it.
    std::function<void()> storeOnce()
    {
        return [this] {
            try {
                if (const std::function<void()> store = std::exchange(storeFiles, {}))
                    store();
            } catch (...) {
                storeFailed = std::current_exception();
                throw;
            }
        };
    }
    // Done here where no wait did it; a store that failed fails again.
    void awaitStored()
    {
        dropStore();
        if (storeFailed)
            std::rethrow_exception(storeFailed);
        if (storeFiles)
            storeOnce()();
    }
    // Taken back from the engine: a save that fails before its files are
    // stored stores none.
    void dropStore() noexcept
    {
        if (handedTo != nullptr)
            std::exchange(handedTo, nullptr)->takeBackWaitingWork();
    }
    ~PendingContent()
    {
        if (committed || (store != nullptr && store->lastCommitUnconfirmed()))
            return;
        std::vector<detail::StoredContent> files;
        for (const auto& [item, c] : stored)
            files.push_back(c);
        detail::returnStoredContent(folder, files);
    }
};

// ---- Building items ----------------------------------------------------------

Item::Item(detail::ItemMaking, std::shared_ptr<Session> session, PersistentId pid, int semanticType)
    : session_(std::move(session)), pid_(std::move(pid)), semanticType_(semanticType)
{
}

Item::~Item() = default;

namespace detail {

// The data items of a new item of the type: its attributes, the parts of a
// document, its component collections. The attributes' definitions stay in
// info, which the item must hold.
static std::vector<std::unique_ptr<DataItem>> typeDataItems(Session& session, const TypeInfo& info)
{
    std::vector<std::unique_ptr<DataItem>> data;
    data.reserve(info.attributes.size() + info.row.components.size() + 1);
    for (std::size_t i = 0; i < info.attributes.size(); ++i)
        data.push_back(attributeData(info.attributes[i], info.row.attributes[i]));
    if (info.row.classification == 2) {
        auto d = std::make_unique<DataItem>();
        d->nameSpace = kNameSpaceAttr;
        d->name = kPartsAttribute;
        d->type = Value::shortInt(static_cast<std::int16_t>(ValueKind::PartCollection));
        data.push_back(std::move(d));
    }
    for (auto componentId : info.row.components) {
        auto component = session.typeInfo(componentId);
        if (!component)
            continue;
        auto d = std::make_unique<DataItem>();
        d->nameSpace = kNameSpaceChild;
        d->name = component->row.name;
        d->type = Value::shortInt(static_cast<std::int16_t>(ValueKind::ChildCollection));
        data.push_back(std::move(d));
    }
    return data;
}

ItemPtr Session::newItem(std::shared_ptr<const TypeInfo> type, int semanticType, bool componentRow)
{
    ItemPtr item =
        std::make_shared<Item>(ItemMaking(), shared_from_this(), PersistentId{{}, {}, type->row.name}, semanticType);
    item->typeId_ = type->row.id;
    item->componentRow_ = componentRow;
    item->data_ = typeDataItems(*this, *type);
    item->typeInfo_ = std::move(type);
    return item;
}

ItemPtr Session::itemStub(std::string itemId, std::string versionId, std::string itemType)
{
    return std::make_shared<Item>(ItemMaking(), shared_from_this(),
                                  PersistentId{std::move(itemId), std::move(versionId), std::move(itemType)}, 0);
}

ItemPtr Session::itemFromRecord(const sql::ItemRecord& record)
{
    auto info = typeInfo(record.typeId);
    if (!info)
        throw Exception(kErrStorage, "item of an unknown type", 0, "Session");
    ItemPtr item = std::make_shared<Item>(ItemMaking(), shared_from_this(), PersistentId{}, record.semanticType);
    fillItem(*item, record, std::move(info));
    return item;
}

// Links and large objects an item reads at once by the retrieve options.
static sql::ItemParts retrievedParts(int retrieveOptions)
{
    return {true, (retrieveOptions & kRetrieveLinks) != 0,
            (retrieveOptions & (kRetrieveContent | kRetrieveParts | kRetrievePartsContent)) != 0};
}

ItemPtr Session::itemFromVersionRow(std::int64_t versionRow, int retrieveOptions)
{
    auto record = store().loadItemByVersionRow(versionRow, retrievedParts(retrieveOptions));
    if (!record)
        throw Exception(kErrItemNotFound, "no item version " + std::to_string(versionRow), 0, "Session");
    return itemFromLoadedVersion(std::move(*record), retrieveOptions);
}

ItemPtr Session::itemFromVersionHead(sql::ItemRecord&& head, int retrieveOptions, bool componentRows,
                                     bool references)
{
    sql::ItemParts parts = retrievedParts(retrieveOptions);
    parts.componentRows = componentRows;
    parts.references = references;
    store().loadVersionParts(head, parts);
    return itemFromLoadedVersion(std::move(head), retrieveOptions);
}

ItemPtr Session::itemFromLoadedVersion(sql::ItemRecord&& record, int retrieveOptions)
{
    const sql::ItemParts read = retrievedParts(retrieveOptions);
    auto info = typeInfo(record.typeId);
    if (!info)
        throw Exception(kErrStorage, "item of an unknown type", 0, "Session");
    const std::int64_t versionRow = record.versionRow;
    ItemPtr item = std::make_shared<Item>(ItemMaking(), shared_from_this(), PersistentId{}, record.semanticType);
    fillItem(*item, std::move(record), std::move(info));
    if (!read.links || !read.lobs) {
        item->pendingVersionRow_ = versionRow;
        item->pendingLinks_ = !read.links;
        item->pendingLobs_ = !read.lobs;
    }
    return item;
}

// Values of one type's attributes into the matching data items.
// With spentValues (values itself), the values' texts are moved out.
static void fillAttributes(Item& item, const std::vector<std::unique_ptr<DataItem>>& data, const TypeInfo& info,
                           const std::vector<sql::StoredValue>& values,
                           const std::vector<sql::ReferenceRow>& references, Session& session,
                           std::vector<sql::StoredValue>* spentValues = nullptr)
{
    // An item holds a handful of values: the last one of an attribute counts.
    const auto lastOf = [](const auto& rows, std::int64_t attrId) {
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
            if (r->attrId == attrId)
                return &*r;
        return static_cast<decltype(&rows.front())>(nullptr);
    };
    (void)session;
    for (std::size_t i = 0; i < info.attributes.size(); ++i) {
        const sql::AttrDefRow& def = info.attributes[i];
        // The type's data items start with its attributes in this order.
        std::int16_t id = i < data.size() && data[i]->attribute == &def
                              ? static_cast<std::int16_t>(i + 1)
                              : item.dataId(kItemAttrSpace, def.name);
        if (id == 0)
            continue;
        Value v;
        if (def.typeCode == kAttrReference) {
            if (const sql::ReferenceRow* r = lastOf(references, def.id))
                v = Value::reference(PersistentId{r->targetItemId,
                                                  r->targetVersion ? std::to_string(*r->targetVersion) : std::string(),
                                                  {}});
        } else if (const sql::StoredValue* s = lastOf(values, def.id)) {
            v = valueOf(def, *s, spentValues ? &(*spentValues)[static_cast<std::size_t>(s - values.data())] : nullptr);
        }
        // The item is being filled: nothing of it waits to be read.
        DataItem& d = *data[static_cast<std::size_t>(id - 1)];
        d.value = fitted(d, std::move(v));
    }
}

void Session::fillItem(Item& item, const sql::ItemRecord& record)
{
    auto info = typeInfo(record.typeId);
    if (!info)
        throw Exception(kErrStorage, "item of an unknown type", 0, "Session");
    fillItem(item, record, std::move(info));
}

void Session::fillItem(Item& item, const sql::ItemRecord& record, std::shared_ptr<const TypeInfo> type)
{
    fillItemFrom(item, record, nullptr, std::move(type));
}

void Session::fillItem(Item& item, sql::ItemRecord&& record, std::shared_ptr<const TypeInfo> type)
{
    fillItemFrom(item, record, &record, std::move(type));
}

void Session::fillItemFrom(Item& item, const sql::ItemRecord& record, sql::ItemRecord* spent,
                           std::shared_ptr<const TypeInfo> type)
{
    const TypeInfo* info = type.get();
    // Start again from the type's data items.
    item.data_ = typeDataItems(*this, *info);
    item.typeInfo_ = std::move(type);
    item.properties_.clear();
    item.storedProperties_.reset();
    item.folder_.clear();
    item.pendingVersionRow_.reset();
    // A spent record's item id is moved in at the end, once read for the rest.
    item.pid_ =
        PersistentId{spent ? std::string() : record.itemId, std::to_string(record.versionNo), info->row.name};
    item.typeId_ = record.typeId;
    item.itemRow_ = record.itemRow;
    item.versionRow_ = record.versionRow;
    item.semanticType_ = record.semanticType;
    item.stored_ = true;
    item.headOnly_ = false;
    item.inputFile_.reset();
    item.inputGivenUp_ = false;
    item.contentFile_.reset();
    item.contentSize_ = 0;
    item.mimeType_.clear();
    item.originalName_.clear();

    fillAttributes(item, item.data_, *info, record.values, record.references, *this, spent ? &spent->values : nullptr);

    // Component rows, by component type.
    for (const auto& row : record.components) {
        auto component = typeInfo(row.componentId);
        if (!component)
            continue;
        std::int16_t id = item.dataId(kNameSpaceChild, component->row.name);
        if (id == 0)
            id = item.addData(kNameSpaceChild, component->row.name);
        auto list = item.value(id).asItems();
        if (!list) {
            list = std::make_shared<ItemList>();
            item.data_[static_cast<std::size_t>(id - 1)]->value = Value::children(list);
        }
        ItemPtr child = newItem(component, 0, true);
        // A stored row is known by its root item's persistent id.
        child->pid_ = PersistentId{record.itemId, std::to_string(record.versionNo), component->row.name};
        fillAttributes(*child, child->data_, *component, row.values, row.references, *this);
        child->stored_ = true;
        list->add(child);
    }

    fillLinks(item, record);
    fillLobs(item, record);

    // The repository's own attributes, as item properties when first used
    // (Item::properties). A time stamp that is none fails here, as building
    // its value would.
    item.aclRead_ = record.aclCode;
    for (const std::string* ts : {&record.createdTs, &record.changedTs, record.checkoutTs ? &*record.checkoutTs : nullptr})
        if (ts && !Value::isTimestamp(*ts))
            Value::timestamp(*ts);
    if (spent) {
        item.pid_.itemId = std::move(spent->itemId);
        item.storedProperties_.emplace(StoredProperties{
            record.versionNo, record.typeId, record.semanticType, record.aclCode, std::move(spent->createdTs),
            std::move(spent->createdUser), std::move(spent->changedTs), std::move(spent->changedUser),
            std::move(spent->checkoutUser), std::move(spent->checkoutTs)});
    } else
        item.storedProperties_.emplace(StoredProperties{record.versionNo, record.typeId,
                                                        record.semanticType, record.aclCode, record.createdTs,
                                                        record.createdUser, record.changedTs, record.changedUser,
                                                        record.checkoutUser, record.checkoutTs});
}

}  // namespace detail

detail::PropertyList& Item::properties() const
{
    if (!storedProperties_)
        return properties_;
    const detail::StoredProperties stored = std::move(*storedProperties_);
    storedProperties_.reset();
    auto& p = properties_;
    // The item id is the persistent id's: only a save changes it, and that
    // sets this property anew.
    p["ITEMID"] = Value::text(pid_.itemId);
    p["VERSIONID"] = Value::text(std::to_string(stored.versionNo));
    p["item-type"] = Value::longInt(static_cast<std::int32_t>(stored.typeId));
    p["semantic-type"] = Value::longInt(stored.semanticType);
    p[kAclCodeProperty] = Value::longInt(static_cast<std::int32_t>(stored.aclCode));
    p["SYSROOTATTRS.CREATETS"] = Value::timestamp(stored.createdTs);
    p["SYSROOTATTRS.CREATEUSERID"] = Value::text(stored.createdUser);
    p["SYSROOTATTRS.LASTCHANGEDTS"] = Value::timestamp(stored.changedTs);
    p["SYSROOTATTRS.LASTCHANGEDUSERID"] = Value::text(stored.changedUser);
    p["Checked_Out_UserID"] = stored.checkoutUser ? Value::text(*stored.checkoutUser) : Value();
    p["Checked_Out_TS"] = stored.checkoutTs ? Value::timestamp(*stored.checkoutTs) : Value();
    return p;
}

namespace detail {

void Session::fillLinks(Item& item, const sql::ItemRecord& record)
{
    // Links: folder contents apart, the others by type in "LINK".
    for (const auto& link : record.links) {
        ItemPtr target = itemStub(link.targetItemId, {}, {});
        if (link.linkType == kFolderLinkType) {
            item.folder_.push_back(target);
            continue;
        }
        std::int16_t id = item.dataId(kNameSpaceLink, link.linkType);
        if (id == 0) {
            id = item.addData(kNameSpaceLink, link.linkType);
            item.setDataProperty(id, "type", Value::shortInt(static_cast<std::int16_t>(ValueKind::LinkCollection)));
            item.setValue(id, Value::links(nullptr));
        }
        item.value(id).asLinks()->add(std::make_shared<Link>(link.linkType, item.shared_from_this(), target));
    }
    if (!record.links.empty())
        item.properties()["islinked"] = Value::longInt(1);
}

void Session::fillLobs(Item& item, const sql::ItemRecord& record)
{
    // Content: the item's own (part 0) and the parts of a document.
    for (const auto& lob : record.lobs) {
        Item* holder = &item;
        ItemPtr part;
        if (lob.partNo > 0) {
            auto partType = lob.partTypeId ? typeInfo(*lob.partTypeId) : nullptr;
            if (!partType)
                continue;
            part = newItem(partType, lob.semanticType, false);
            part->pid_ = PersistentId{record.itemId, std::to_string(record.versionNo), partType->row.name};
            part->stored_ = true;
            holder = part.get();
        }
        holder->mimeType_ = lob.mimeType;
        holder->originalName_ = lob.originalName;
        holder->contentFile_ = lob.contentFile;
        holder->contentSize_ = lob.size;
        holder->textBody_ = lob.textBody;
        if (part) {
            std::int16_t id = item.dataId(kNameSpaceAttr, kPartsAttribute);
            if (id == 0)
                id = item.addData(kNameSpaceAttr, kPartsAttribute);
            auto list = item.value(id).asItems();
            if (!list) {
                list = std::make_shared<ItemList>();
                item.data_[static_cast<std::size_t>(id - 1)]->value = Value::parts(list);
            }
            list->add(part);
        }
    }
}

void Session::completeItem(Item& item, std::int64_t versionRow, bool links, bool lobs)
{
    auto& s = store();
    std::optional<sql::Store::Transaction> reading;
    if (!s.inTransaction())
        reading.emplace(s, false);
    auto record = s.loadItemByVersionRow(versionRow, {false, links, lobs});
    if (reading)
        reading->commit();
    if (!record)
        return;   // the version is gone: nothing more to read
    if (links)
        fillLinks(item, *record);
    if (lobs)
        fillLobs(item, *record);
}

}  // namespace detail

// ---- Data items ------------------------------------------------------------------

void Item::complete() const
{
    if (!pendingVersionRow_)
        return;
    const std::int64_t row = *pendingVersionRow_;
    auto& self = const_cast<Item&>(*this);
    self.pendingVersionRow_.reset();
    session_->completeItem(self, row, pendingLinks_, pendingLobs_);
}

std::int16_t Item::dataId(std::string_view nameSpace, std::string_view name) const
{
    // Links and parts may not be read yet; other data items are all there.
    if (pendingVersionRow_ && (nameSpace == kItemLinkSpace || (nameSpace == kItemAttrSpace && name == kItemPartsName)))
        complete();
    for (std::size_t i = 0; i < data_.size(); ++i)
        if (data_[i]->nameSpace == nameSpace && data_[i]->name == name)
            return static_cast<std::int16_t>(i + 1);
    return 0;
}

std::int16_t Item::addData(std::string_view nameSpace, std::string_view name)
{
    complete();
    if (auto id = dataId(nameSpace, name))
        return id;
    if (nameSpace.empty() || name.empty())
        invalidArg("a data item needs a name space and a name");
    if (data_.size() >= 32767)
        invalidArg("too many data items");
    auto d = std::make_unique<DataItem>();
    d->nameSpace = nameSpace;
    d->name = name;
    data_.push_back(std::move(d));
    return static_cast<std::int16_t>(data_.size());
}

std::int16_t Item::dataCount() const
{
    complete();
    return static_cast<std::int16_t>(data_.size());
}

static DataItem& dataAt(const std::vector<std::unique_ptr<DataItem>>& data, std::int16_t id)
{
    if (id < 1 || static_cast<std::size_t>(id) > data.size())
        invalidArg("no data item " + std::to_string(id));
    return *data[static_cast<std::size_t>(id - 1)];
}

const std::string& Item::dataName(std::int16_t id) const
{
    complete();
    return dataAt(data_, id).name;
}

const std::string& Item::dataNameSpace(std::int16_t id) const
{
    complete();
    return dataAt(data_, id).nameSpace;
}

const Value& Item::value(std::int16_t id) const
{
    if (pendingVersionRow_ && dataAt(data_, id).nameSpace == kItemAttrSpace && dataAt(data_, id).name == kItemPartsName)
        complete();
    return dataAt(data_, id).value;
}

void Item::setValue(std::int16_t id, Value value)
{
    complete();
    DataItem& d = dataAt(data_, id);
    d.value = fitted(d, std::move(value));
}

bool Item::hasDataProperty(std::int16_t id, std::string_view name) const
{
    complete();
    const DataItem& d = dataAt(data_, id);
    if (name == "type")
        return d.type.has_value();
    return d.properties.find(name) != d.properties.end();
}

Value Item::dataProperty(std::int16_t id, std::string_view name) const
{
    complete();
    const DataItem& d = dataAt(data_, id);
    if (name == "type")
        return d.type.value_or(Value());
    auto it = d.properties.find(name);
    return it == d.properties.end() ? Value() : it->second;
}

void Item::setDataProperty(std::int16_t id, std::string_view name, Value value)
{
    complete();
    DataItem& d = dataAt(data_, id);
    if (name == "type")
        d.type = std::move(value);
    else
        d.properties[std::string(name)] = std::move(value);
}

// "islinked" comes with the links.
bool Item::hasProperty(std::string_view name) const
{
    if (name == "islinked")
        complete();
    const auto& p = properties();
    return p.find(name) != p.end();
}

Value Item::property(std::string_view name) const
{
    if (name == "islinked")
        complete();
    const auto& p = properties();
    auto it = p.find(name);
    return it == p.end() ? Value() : it->second;
}

void Item::setProperty(std::string_view name, Value value)
{
    complete();
    properties()[std::string(name)] = std::move(value);
}

Value Item::attribute(std::string_view name) const
{
    auto id = dataId(kItemAttrSpace, name);
    return id == 0 ? Value() : value(id);
}

void Item::setAttribute(std::string_view name, Value value)
{
    auto id = dataId(kItemAttrSpace, name);
    if (id == 0)
        throw Exception(kErrDefinitionMissing, "the item has no attribute " + std::string(name), 0, "Item");
    setValue(id, std::move(value));
}

// ---- Content -----------------------------------------------------------------

const std::string& Item::mimeType() const
{
    complete();
    return mimeType_;
}

void Item::setMimeType(std::string type)
{
    complete();
    mimeType_ = std::move(type);
}

const std::string& Item::originalName() const
{
    complete();
    return originalName_;
}

void Item::setOriginalName(std::string name)
{
    complete();
    originalName_ = std::move(name);
}

void Item::setContentFile(std::filesystem::path file)
{
    complete();
    inputFile_ = std::move(file);
    inputGivenUp_ = false;
}

void Item::takeContentFile(std::filesystem::path file)
{
    setContentFile(std::move(file));
    inputGivenUp_ = true;
}

std::int64_t Item::contentSize() const
{
    complete();
    return contentSize_;
}

const std::optional<std::string>& Item::storedContentFile() const
{
    complete();
    return contentFile_;
}

const std::optional<std::string>& Item::storedTextBody() const
{
    complete();
    return textBody_;
}

bool Item::hasContent() const
{
    complete();
    return inputFile_.has_value() || contentFile_.has_value();
}

void Item::writeContentToFile(const std::filesystem::path& file) const
{
    complete();
    std::filesystem::path source;
    if (inputFile_) {
        source = *inputFile_;
    } else if (contentFile_) {
        const std::string damage = repo::contentFileDamage(session_->contentFolder(), *contentFile_, contentSize_);
        if (!damage.empty())
            throw Exception(kErrStorage, damage + (pid_.itemId.empty() ? "" : " (item " + pid_.itemId + ")"), 0,
                            "Item");
        source = detail::storedContentPath(session_->contentFolder(), *contentFile_);
    } else {
        throw Exception(kErrInvalidArgument, "the item has no content", 0, "Item");
    }
    // Into the file that is there (a kept one placed there, most often),
    // left as it is where it is empty: see plat::openForWholeWrite. The
    // file, new or not, takes the stored file's permissions.
    if (const int error = plat::copyWholeFile(source.string(), file.string()); error != 0)
        throw Exception(kErrStorage, "cannot write " + file.string() + ": " + std::strerror(error), error, "Item");
}

bool Item::linkContentToFile(const std::filesystem::path& file) const
{
    complete();
    if (inputFile_ || !contentFile_)
        return false;
    // A damaged file is not linked: the write that follows names the damage.
    if (!repo::contentFileDamage(session_->contentFolder(), *contentFile_, contentSize_).empty())
        return false;
    const std::filesystem::path source = detail::storedContentPath(session_->contentFolder(), *contentFile_);
    return ::link(source.c_str(), file.c_str()) == 0;
}

// ---- Folders -------------------------------------------------------------------

void Item::folderAdd(const ItemPtr& member)
{
    complete();
    if (!member || member->pid_.itemId.empty())
        invalidArg("only a stored item can be put in a folder");
    for (const auto& m : folder_)
        if (m->pid_.itemId == member->pid_.itemId)
            return;
    folder_.push_back(member);
}

void Item::folderRemove(const ItemPtr& member)
{
    complete();
    if (!member)
        invalidArg("no member");
    std::vector<ItemPtr> kept;
    for (const auto& m : folder_)
        if (m->pid_.itemId != member->pid_.itemId)
            kept.push_back(m);
    if (stored_) {
        // Takes effect at once: the folder's stored links lose the member.
        auto& store = session_->store();
        sql::Store::Transaction tx(store, sql::Store::Kind::ItemWrite);
        store.lockItem(pid_.itemId);
        auto record = store.loadItem(pid_.itemId, std::nullopt);
        if (!record)
            throw Exception(kErrItemNotFound, "no item " + pid_.itemId, 0, "Item");
        auto checkout = record->checkoutUser;
        if (checkout && *checkout != session_->user())
            throw Exception(kErrCheckedOutByOther, "checked out by " + *checkout, 0, "Item");
        session_->requireOnItem(*record, detail::kPrivilegeItemUpdate);
        std::vector<sql::LinkRow> links;
        for (const auto& l : record->links)
            if (!(l.linkType == kFolderLinkType && l.targetItemId == member->pid_.itemId))
                links.push_back(l);
        if (links.size() != record->links.size()) {
            record->links = std::move(links);
            record->changedTs = detail::timestampNow();
            record->changedUser = session_->user();
            store.rewriteVersion(*record);
        }
        tx.commit();
    }
    folder_ = std::move(kept);
}

std::vector<ItemPtr> Item::folderMembers() const
{
    complete();
    return folder_;
}

// ---- Storing -------------------------------------------------------------------

namespace {

// The stored form of one save: values, rows, references, links, content.
struct RecordBuilder {
    Session& session;
    detail::PendingContent& pending;

    void attributes(const Item& item, std::vector<sql::StoredValue>& values, std::vector<sql::ReferenceRow>& refs,
                    const std::vector<std::unique_ptr<DataItem>>& data)
    {
        for (const auto& d : data) {
            if (!d->attribute)
                continue;
            if (d->value.isNull()) {
                if (!d->nullable)
                    throw Exception(kErrInvalidValue, "the attribute " + d->name + " may not be empty", 0, "Item");
                continue;
            }
            if (d->attribute->typeCode == kAttrReference) {
                const PersistentId& target = d->value.asReference();
                std::optional<int> version;
                if (!target.versionId.empty())
                    version = static_cast<int>(Value::text(target.versionId).asLong());
                refs.push_back({d->attribute->id, target.itemId, version});
                continue;
            }
            values.push_back(storedOf(*d->attribute, d->value));
        }
        (void)item;
    }

    sql::LobRow lob(const Item& holder, int partNo)
    {
        sql::LobRow row;
        row.partNo = partNo;
        row.semanticType = holder.semanticType();
        row.mimeType = holder.mimeType();
        row.originalName = holder.originalName();
        if (auto it = pending.stored.find(&holder); it != pending.stored.end()) {
            row.contentFile = it->second.fileName;
            row.size = it->second.size;
            row.textBody = it->second.text;
        } else {
            row.contentFile = holder.storedContentFile();
            row.size = holder.contentSize();
            row.textBody = holder.storedTextBody();
        }
        return row;
    }
};

}  // namespace

// Parts of a document item, in order (empty when it has none).
static std::vector<ItemPtr> partsOf(const Item& item)
{
    auto id = item.dataId(kNameSpaceAttr, kPartsAttribute);
    if (id == 0)
        return {};
    auto list = item.value(id).asItems();
    return list ? list->items() : std::vector<ItemPtr>{};
}

sql::ItemRecord Item::buildRecord(detail::PendingContent& pending)
{
    pending.awaitStored();
    if (headOnly_)
        invalidArg("an item read by its head is stored once it is read whole");
    Session& s = *session_;
    // The definitions that the record names, as this transaction sees them:
    // an item made or read under definitions that have changed since names
    // only those that still exist.
    auto requireDefined = [&s](const Item& holder) {
        auto current = s.typeInfo(holder.typeId_);
        if (!current)
            throw Exception(kErrDefinitionMissing, "the item type " + holder.pid_.itemType + " no longer exists", 0,
                            "Item");
        if (current == holder.typeInfo_)
            return current;
        for (const auto& d : holder.data_) {
            if (!d->attribute)
                continue;
            const std::int64_t id = d->attribute->id;
            const bool inType = std::any_of(current->attributes.begin(), current->attributes.end(),
                                            [id](const sql::AttrDefRow& a) { return a.id == id; });
            if (!inType && !s.store().attrDefById(id))
                throw Exception(kErrDefinitionMissing, "the attribute " + d->name + " no longer exists", 0, "Item");
        }
        return current;
    };
    const auto type = requireDefined(*this);
    RecordBuilder b{s, pending};
    sql::ItemRecord r;
    // So that the store tells what the version lacks without reading them.
    r.typeValueAttributes.emplace();
    for (const auto& a : type->attributes)
        if (a.typeCode != kAttrReference)
            r.typeValueAttributes->push_back(a.id);
    r.itemRow = itemRow_;
    r.versionRow = versionRow_;
    r.itemId = pid_.itemId;
    r.typeId = typeId_;
    r.semanticType = semanticType_;
    r.changedTs = detail::timestampNow();
    r.changedUser = s.user();
    b.attributes(*this, r.values, r.references, data_);

    for (const auto& d : data_) {
        if (d->nameSpace == kNameSpaceChild) {
            auto rows = d->value.asItems();
            if (!rows)
                continue;
            for (const auto& child : rows->items()) {
                requireDefined(*child);
                sql::ComponentRowData row;
                row.componentId = child->typeId_;
                b.attributes(*child, row.values, row.references, child->data_);
                r.components.push_back(std::move(row));
            }
        } else if (d->nameSpace == kNameSpaceLink) {
            auto links = d->value.asLinks();
            if (!links)
                continue;
            for (const auto& link : links->links()) {
                if (!link || !link->target() || link->target()->pid_.itemId.empty())
                    invalidArg("a link's target must be a stored item");
                auto source = link->source();
                if (source && source.get() != this && source->pid_.itemId != pid_.itemId)
                    invalidArg("a link in an item's collection must start at the item");
                r.links.push_back({link->typeName(), pid_.itemId, link->target()->pid_.itemId});
            }
        }
    }
    for (const auto& member : folder_)
        r.links.push_back({kFolderLinkType, pid_.itemId, member->pid_.itemId});

    if (hasContent() || !mimeType_.empty())
        r.lobs.push_back(b.lob(*this, 0));
    int partNo = 0;
    for (const auto& part : partsOf(*this)) {
        if (!s.typeInfo(part->typeId_))
            throw Exception(kErrDefinitionMissing, "the part type " + part->pid_.itemType + " no longer exists", 0,
                            "Item");
        sql::LobRow row = b.lob(*part, ++partNo);
        row.partTypeId = part->typeId_;
        r.lobs.push_back(std::move(row));
    }
    // Unique attributes: each value is locked before it is looked for, so
    // that two writers cannot both find it free. Locked in one order (by
    // key), two writers that want the same values never wait for each other.
    std::map<std::string, const DataItem*> unique;
    for (const auto& d : data_) {
        if (!d->attribute || !d->unique || d->value.isNull() || d->attribute->typeCode == kAttrReference)
            continue;
        const sql::StoredValue v = storedOf(*d->attribute, d->value);
        std::string key = "unique\n" + std::to_string(typeId_) + "\n" + std::to_string(v.attrId) + "\n";
        if (v.ival)
            key += "i" + std::to_string(*v.ival);
        else if (v.rval)
            key += "r" + std::to_string(*v.rval);
        else
            key += "t" + v.tval.value_or("");
        unique.emplace(std::move(key), d.get());
    }
    for (const auto& [key, d] : unique) {
        s.store().lockKey(key);
        if (s.store().valueTaken(typeId_, storedOf(*d->attribute, d->value), itemRow_))
            throw Exception(kErrInvalidValue, "the value of the unique attribute " + d->name + " is taken", 0, "Item");
    }
    return r;
}

// Copies every new content file of the item and its parts into content/.
void Item::storeInputFiles(detail::PendingContent& pending)
{
    auto store = [&](const Item& holder) {
        if (holder.inputFile_)
            pending.stored[&holder] =
                detail::storeContentFile(session_->contentFolder(), *holder.inputFile_, holder.mimeType_,
                                         holder.inputGivenUp_ ? repo::SourceUse::take : repo::SourceUse::copy);
    };
    store(*this);
    for (const auto& part : partsOf(*this))
        store(*part);
}

void Item::applyStored(detail::PendingContent& pending, const sql::ItemRecord& record)
{
    pid_.itemId = record.itemId;
    pid_.versionId = std::to_string(record.versionNo);
    itemRow_ = record.itemRow;
    versionRow_ = record.versionRow;
    aclRead_ = record.aclCode;
    stored_ = true;
    auto apply = [&](Item& holder) {
        if (auto it = pending.stored.find(&holder); it != pending.stored.end()) {
            holder.contentFile_ = it->second.fileName;
            holder.contentSize_ = it->second.size;
            holder.textBody_ = it->second.text;
            holder.inputFile_.reset();
            holder.inputGivenUp_ = false;
        }
        holder.stored_ = true;
    };
    apply(*this);
    for (const auto& part : partsOf(*this))
        apply(*part);
    properties()["ITEMID"] = Value::text(pid_.itemId);
    properties()["VERSIONID"] = Value::text(pid_.versionId);
    pending.committed = true;
}

void Item::saving(const std::function<void(detail::PendingContent&)>& body, bool whileBeginning)
{
    const sql::SavesComing coming;
    detail::PendingContent pending{session_->contentFolder(), {}, false, &session_->store(), nullptr, {}, {}};
    std::optional<detail::ContentLock> lock;
    // What the engine was handed goes with the body, whatever it did.
    struct Handed {
        detail::PendingContent& pending;
        ~Handed() { pending.dropStore(); }
    } handed{pending};
    if (needsContentStore()) {
        lock.emplace(session_->contentRoot(), false);
        // The files written and synced while the writer's first answer is
        // on its way (a lock and a read of the item), not before it is sent.
        sql::Backend& engine = session_->store().backend();
        pending.storeFiles = [this, &pending] { storeInputFiles(pending); };
        if (whileBeginning && engine.doWhileNextAnswerComes(pending.storeOnce()))
            pending.handedTo = &engine;
        else
            pending.awaitStored();
    }
    body(pending);
}

bool Item::needsContentStore() const
{
    if (inputFile_)
        return true;
    for (const auto& part : partsOf(*this))
        if (part->inputFile_)
            return true;
    return false;
}

// The access-control list an item is stored with: the one its property
// "SYSROOTATTRS.ACLCODE" names (by name, or by code; code 0 is none), else
// the given one. The code the item was read with is no change: a list given
// since by someone else stays.
static std::int64_t aclCodeOf(Session& s, const Item& item, std::int64_t otherwise,
                              std::optional<std::int64_t> read = std::nullopt)
{
    if (!item.hasProperty(kAclCodeProperty))
        return otherwise;
    const Value v = item.property(kAclCodeProperty);
    if (v.isNull() || (read && v.kind() != ValueKind::Text && v.asLong() == *read))
        return otherwise;
    if (v.kind() != ValueKind::Text && v.asLong() == 0)
        return 0;   // no list
    std::optional<sql::NamedRow> acl = v.kind() == ValueKind::Text
                                           ? s.store().named(sql::NamedKind::Acl, v.asText())
                                           : s.store().namedById(sql::NamedKind::Acl, v.asLong());
    if (!acl)
        throw Exception(kErrDefinitionMissing, "no access-control list " + v.asText(), 0, "Item");
    return acl->id;
}

// An item that a save newly links or refers to, held against its deletion
// until the link is stored. Apart from the item's own lock, so that two
// writers linking each other's items wait for neither.
static void requireReadableTarget(Session& s, const std::string& id)
{
    s.store().lockItemThere(id, true);
    const auto code = s.store().itemAclCode(id);
    if (code && !s.holdsOnItem(*code, detail::kPrivilegeItemRead))
        throw Exception(kErrNotAuthorized, "the user " + s.user() + " may not link to the item " + id, 0, "Item");
}

// Whether a record links or refers to any item.
static bool holdsTargets(const sql::ItemRecord& r)
{
    return !r.links.empty() || !r.references.empty() ||
           std::any_of(r.components.begin(), r.components.end(),
                       [](const sql::ComponentRowData& row) { return !row.references.empty(); });
}

// Items that a save links or refers to: those new to the item (every one
// for an add) must be readable by the user, so that nobody links to what he
// may not see.
static void requireReadableTargets(Session& s, const sql::ItemRecord& next, const sql::ItemRecord* current)
{
    std::set<std::string> known;
    auto collect = [](const sql::ItemRecord& r, const std::function<void(const std::string&)>& each) {
        for (const auto& link : r.links)
            each(link.targetItemId);
        for (const auto& ref : r.references)
            each(ref.targetItemId);
        for (const auto& row : r.components)
            for (const auto& ref : row.references)
                each(ref.targetItemId);
    };
    if (current)
        collect(*current, [&](const std::string& id) { known.insert(id); });
    collect(next, [&](const std::string& id) {
        if (known.insert(id).second)
            requireReadableTarget(s, id);
    });
}

void Item::add() { addRecord(false); }

void Item::addForRead() { addRecord(true); }

void Item::addRecord(bool keepForRead)
{
    complete();
    if (componentRow_)
        invalidArg("a component row is stored with its item");
    if (stored_)
        invalidArg("the item is stored already; update it");
    Session& s = *session_;
    std::optional<detail::ContentChange> marked;   // an add only stores
    if (needsContentStore())
        marked.emplace(s.contentRoot());
    auto& store = s.store();
    // First on the definitions that the request looked at, its begin sent
    // with its rows; where they changed before it began, nothing of it is
    // kept and it runs again on those its begin reads.
    const auto addOnce = [&](detail::PendingContent& pending, bool onDefinitionsLookedAt) {
        sql::Store::Transaction tx(store, sql::Store::Kind::ItemWrite);
        if (onDefinitionsLookedAt)
            store.backend().mayExpectGeneration();
        s.requirePrivilege(detail::kPrivilegeItemAdd);
        sql::ItemRecord r = buildRecord(pending);
        requireReadableTargets(s, r, nullptr);
        r.itemId = newItemId();
        for (auto& link : r.links)
            link.sourceItemId = r.itemId;
        r.createdTs = r.changedTs;
        r.createdUser = r.changedUser;
        r.aclCode = aclCodeOf(s, *this, s.typeInfo(typeId_)->aclCode);
        // The new rows' ids come with the commit's answer where they can.
        store.insertItem(r, true);
        s.itemChanged(r.typeId);
        // As a retrieve reads it (told from what was written, where it can
        // be, rather than read again while every other writer waits), and
        // kept only where that retrieve would find the user may read it.
        std::optional<sql::ItemRecord> stored;
        if (keepForRead && sql::servedRequest() != 0) {
            stored = store.insertedAsLoaded(r);
            if (!stored)
                stored = store.loadItem(r.itemId, std::nullopt);
            if (stored && !s.holdsOnItem(stored->aclCode, detail::kPrivilegeItemRead))
                stored.reset();
        }
        tx.commit();
        applyStored(pending, r);
        if (stored) {
            // Told before the commit gave the ids.
            stored->itemRow = r.itemRow;
            stored->versionRow = r.versionRow;
            store.keepForNextRead(std::move(*stored));
        }
    };
    saving([&](detail::PendingContent& pending) {
        try {
            addOnce(pending, true);
        } catch (const Exception&) {
            if (!store.backend().generationMovedAtBegin())
                throw;
            addOnce(pending, false);
        }
    });
}

// The item's head alone: its rows, type, access list, versions and check-out.
constexpr sql::ItemParts kItemHead{false, false, false, false, false};

// The stored item's latest version read before a write of it begins
// (lockedRecord), rather than inside it while every other writer waits.
static sql::Store::ReadAhead readAhead(Session& s, const Item& item, const sql::ItemParts& parts = {})
{
    if (!item.isStored() || item.pid().itemId.empty())
        return std::nullopt;
    return s.store().readItemAhead(item.pid().itemId, std::nullopt, parts);
}

// The stored item row, checked against another user's check-out: with
// parts, those of its latest version.
// ahead: the record as readAhead read it before the write began.
static sql::ItemRecord lockedRecord(Session& s, const Item& item, const sql::ItemParts& parts = {},
                                    sql::Store::ReadAhead ahead = std::nullopt)
{
    if (!item.isStored() || item.pid().itemId.empty())
        throw Exception(kErrItemNotFound, "the item is not stored", 0, "Item");
    auto record = s.store().lockAndLoadItem(item.pid().itemId, std::nullopt, parts, std::move(ahead));
    if (!record)
        throw Exception(kErrItemNotFound, "no item " + item.pid().itemId, 0, "Item");
    if (record->checkoutUser && *record->checkoutUser != s.user())
        throw Exception(kErrCheckedOutByOther, "the item is checked out by " + *record->checkoutUser, 0, "Item");
    return *record;
}

void Item::writeUpdate(detail::PendingContent& pending, const sql::ItemRecord& current, int options,
                       std::vector<std::string>& unused, sql::ItemRecord& r, bool headRead)
{
    Session& s = *session_;
    auto& store = s.store();
    s.requireOnItem(current, detail::kPrivilegeItemUpdate);
    itemRow_ = current.itemRow;
    if (versionRow_ == 0)
        versionRow_ = current.versionRow;
    r = buildRecord(pending);
    // A new version read with its head alone: the links and references the
    // item holds now are read only where the new one has any, to tell the
    // targets new to it.
    std::optional<sql::ItemRecord> whole;
    if (headRead && holdsTargets(r)) {
        whole = current;
        store.loadVersionParts(*whole, sql::ItemParts{true, true, false, true, true});
    }
    requireReadableTargets(s, r, whole ? &*whole : &current);
    r.createdTs = current.createdTs;
    r.createdUser = current.createdUser;
    r.aclCode = aclCodeOf(s, *this, current.aclCode, aclRead_);
    if (options & kUpdateNewVersion) {
        auto info = s.typeInfo(typeId_);
        if (current.latestVersion >= 999999999)
            throw Exception(kErrInvalidValue, "no version number left", 0, "Item");
        unused = store.insertVersion(r, info->row.maxVersions, (options & kUpdateCheckIn) != 0, true,
                                     current.latestVersion);
    } else {
        r.versionNo = std::stoi(pid_.versionId.empty() ? "1" : pid_.versionId);
        unused = store.rewriteVersion(r, &current);
        if (options & kUpdateCheckIn)
            store.setCheckout(r.itemRow, std::nullopt, std::nullopt);
    }
    s.itemChanged(current.typeId);
}

void Item::update(int options)
{
    complete();
    if (componentRow_)
        invalidArg("a component row is stored with its item");
    Session& s = *session_;
    std::vector<std::string> unused;
    const detail::ContentChange marked(s.contentRoot());   // until the files it drops are gone
    saving([&](detail::PendingContent& pending) {
        // A new version is written from the item as it is here: of the
        // stored one, only its head is judged (its check-out, its access,
        // its versions).
        const bool newVersion = (options & kUpdateNewVersion) != 0;
        const sql::ItemParts parts = newVersion ? kItemHead : sql::ItemParts{};
        sql::Store::ReadAhead ahead = readAhead(s, *this, parts);
        sql::Store::Transaction tx(s.store(), sql::Store::Kind::ItemWrite);
        const sql::ItemRecord current = lockedRecord(s, *this, parts, std::move(ahead));
        sql::ItemRecord r;
        writeUpdate(pending, current, options, unused, r, newVersion);
        tx.commit();
        applyStored(pending, r);
        if (options & kUpdateCheckIn)
            properties()["Checked_Out_UserID"] = Value();
    }, true);
    detail::removeContentFiles(s.contentFolder(), unused);
}

// The rights of a change under the item's check-out (record: the item as
// this transaction locked and read it): when nobody has it checked out, the
// check-out's own; else it must be the user's.
static void requireChangeUnderCheckOut(Session& s, const sql::ItemRecord& record)
{
    if (!record.checkoutUser) {
        const auto [mayRead, mayCheckOut] = s.userPrivileges(detail::kPrivilegeItemRead, detail::kPrivilegeItemCheckOut);
        s.requireOnItem(record, detail::kPrivilegeItemRead, mayRead);
        s.requireOnItem(record, detail::kPrivilegeItemCheckOut, mayCheckOut);
        return;
    }
    s.requireOnItem(record, detail::kPrivilegeItemRead);
    if (*record.checkoutUser != s.user())
        throw Exception(kErrCheckedOutByOther, "the item is checked out by " + *record.checkoutUser, 0, "Item");
}

void Item::changeUnderCheckOut(int options, const std::function<void()>& change)
{
    const std::optional<int> version = versionToRead(options, "changed");
    Session& s = *session_;
    auto& store = s.store();
    std::vector<std::string> unused;
    const detail::ContentChange marked(s.contentRoot());
    detail::PendingContent pending{s.contentFolder(), {}, false, &store, nullptr, {}, {}};
    {
        sql::Store::Transaction tx(store, sql::Store::Kind::ItemWrite);
        store.lockItem(pid_.itemId);
        const auto record = store.loadItem(pid_.itemId, version);
        if (!record)
            throw Exception(kErrItemNotFound, "no item " + pid_.itemId + " version " + pid_.versionId, 0, "Item");
        requireChangeUnderCheckOut(s, *record);
        s.fillItem(*this, *record);
        change();
        complete();
        if (needsContentStore())
            invalidArg("a change under a check-out stores no content");
        // Checked out and in again within this transaction: the stored
        // check-out is as it was.
        sql::ItemRecord r;
        writeUpdate(pending, *record, 0, unused, r);
        tx.commit();
        applyStored(pending, r);
    }
    detail::removeContentFiles(s.contentFolder(), unused);
}

bool Item::storeKeyedComponentRow(const ItemPtr& row, std::string_view keyAttribute, const PersistentId& key)
{
    if (!row || !row->componentRow_ || row->session_ != session_)
        invalidArg("a component row of the item's connection is stored with it");
    const std::int16_t keyId = row->dataId(kNameSpaceAttr, keyAttribute);
    const DataItem* keyData = keyId ? row->data_[static_cast<std::size_t>(keyId - 1)].get() : nullptr;
    if (!keyData || !keyData->attribute || keyData->attribute->typeCode != kAttrReference)
        invalidArg("the row's key " + std::string(keyAttribute) + " is no reference attribute");
    std::optional<int> keyVersion;
    if (!key.versionId.empty()) {
        const std::int64_t n = Value::text(key.versionId).asLong();
        if (key.versionId.size() > kMaxVersionDigits || n < 1)
            invalidArg("bad version id " + key.versionId);
        keyVersion = static_cast<int>(n);
    }
    const std::optional<int> version = versionToRead(0, "changed");
    Session& s = *session_;
    auto& store = s.store();
    detail::PendingContent pending{s.contentFolder(), {}, false, &store, nullptr, {}, {}};
    sql::ComponentRowData data;
    data.componentId = row->typeId_;
    RecordBuilder{s, pending}.attributes(*row, data.values, data.references, row->data_);

    constexpr sql::ItemParts kHead{false, false, false, false, false};
    sql::Store::Transaction tx(store, sql::Store::Kind::ItemWrite);
    store.lockItem(pid_.itemId);
    const auto record = store.loadItem(pid_.itemId, version, kHead);
    if (!record)
        throw Exception(kErrItemNotFound, "no item " + pid_.itemId + " version " + pid_.versionId, 0, "Item");
    requireChangeUnderCheckOut(s, *record);
    s.requireOnItem(*record, detail::kPrivilegeItemUpdate);
    const auto type = s.typeInfo(record->typeId);
    if (!type || std::find(type->row.components.begin(), type->row.components.end(), data.componentId) ==
                     type->row.components.end())
        return false;
    const sql::Store::KeyedRows rows =
        store.keyedComponentRows(record->versionRow, data.componentId, keyData->attribute->id, key.itemId, keyVersion);
    if (!rows.everyRowKeyed)
        return false;
    // As a whole update asks of the targets new to the item.
    for (const auto& ref : data.references)
        if (!(rows.keyNamedByVersion && ref.targetItemId == key.itemId))
            requireReadableTarget(s, ref.targetItemId);
    store.writeComponentRow(record->versionRow, data, rows.match, rows.lastPosition + 1);
    store.stampVersion(record->versionRow, detail::timestampNow(), s.user());
    s.itemChanged(record->typeId);
    tx.commit();
    return true;
}

void Item::del()
{
    complete();
    if (componentRow_)
        invalidArg("a component row is deleted through its item");
    Session& s = *session_;
    auto& store = s.store();
    std::vector<std::string> unused;
    const detail::ContentChange marked(s.contentRoot());
    {
        sql::Store::Transaction tx(store, sql::Store::Kind::ItemWrite);
        sql::ItemRecord current = lockedRecord(s, *this);
        store.lockItemThere(current.itemId, false);   // no writer links to it meanwhile
        s.requireOnItem(current, detail::kPrivilegeItemDelete);
        if (store.isReferencedByOthers(current.itemRow))
            throw Exception(kErrReferenced, "the item " + pid_.itemId + " is still referenced", 0, "Item");
        unused = store.deleteItem(current.itemRow);
        s.itemChanged(current.typeId);
        tx.commit();
    }
    stored_ = false;
    itemRow_ = versionRow_ = 0;
    detail::removeContentFiles(s.contentFolder(), unused);
}

void Item::retrieve(int options) { retrieveRecord(options, false); }

void Item::retrieveHead()
{
    constexpr sql::ItemParts kHead{false, false, false, false, false};
    retrieveRecord(kRetrieveAttributes, false, &kHead);
    headOnly_ = true;
}

std::optional<int> Item::versionToRead(int options, const char* use) const
{
    if (componentRow_)
        invalidArg(std::string("a component row is ") + use + " with its item");
    if (pid_.itemId.empty())
        throw Exception(kErrItemNotFound, "the item has no persistent id", 0, "Item");
    if ((options & kRetrieveLatestVersion) || pid_.versionId.empty())
        return std::nullopt;
    const std::int64_t n = Value::text(pid_.versionId).asLong();
    if (pid_.versionId.size() > kMaxVersionDigits || n < 1)
        invalidArg("bad version id " + pid_.versionId);
    return static_cast<int>(n);
}

bool Item::retrieveToCheckOut(int options) { return retrieveRecord(options | kRetrieveCheckOut, true); }

bool Item::retrieveRecord(int options, bool unlessCheckedOut, const sql::ItemParts* parts)
{
    const std::optional<int> version = versionToRead(options, "retrieved");
    Session& s = *session_;
    auto& store = s.store();
    // With a check-out, the read and the check-out are one transaction: the
    // item read is the one checked out.
    const bool checkingOut = (options & kRetrieveCheckOut) != 0;
    // The item this request has just added, read in the add's transaction.
    if (!checkingOut && !parts && version)
        if (const auto kept = store.takeKeptRecord(pid_.itemId, *version)) {
            s.fillItem(*this, *kept);
            return true;
        }
    const sql::ItemParts wanted = parts ? *parts : sql::ItemParts{};
    sql::Store::ReadAhead ahead;
    if (checkingOut)
        ahead = store.readItemAhead(pid_.itemId, version, wanted);
    sql::Store::Transaction tx(store, checkingOut ? sql::Store::Kind::ItemWrite : sql::Store::Kind::Read);
    auto record = checkingOut ? store.lockAndLoadItem(pid_.itemId, version, wanted, std::move(ahead))
                              : store.loadItem(pid_.itemId, version, wanted);
    if (!record) {
        if (unlessCheckedOut && !store.checkout(pid_.itemId))
            throw Exception(kErrItemNotFound, "no item " + pid_.itemId, 0, "Item");
        throw Exception(kErrItemNotFound, "no item " + pid_.itemId + " version " + pid_.versionId, 0, "Item");
    }
    if (!checkingOut) {
        s.requireOnItem(*record, detail::kPrivilegeItemRead);
        s.fillItem(*this, *record);
        tx.commit();
        return true;
    }
    // The item's own check-out, whichever version was read.
    if (unlessCheckedOut && record->checkoutUser) {
        tx.commit();
        return false;
    }
    // Both rights that a check-out needs are read at once; the transaction
    // sees them as they were.
    const auto [mayRead, mayCheckOut] = s.userPrivileges(detail::kPrivilegeItemRead, detail::kPrivilegeItemCheckOut);
    s.requireOnItem(*record, detail::kPrivilegeItemRead, mayRead);
    // The item is filled from the record, by the definitions the
    // transaction read, once the check-out is committed: the other writers
    // of the file wait while a write's transaction stands. A check-out
    // refused leaves it filled.
    auto type = s.typeInfo(record->typeId);
    if (!type)
        throw Exception(kErrStorage, "item of an unknown type", 0, "Session");
    try {
        // The check-out and its access are the item's, whichever version was read.
        if (record->checkoutUser && *record->checkoutUser != s.user())
            throw Exception(kErrCheckedOutByOther, "the item is checked out by " + *record->checkoutUser, 0, "Item");
        s.requireOnItem(*record, detail::kPrivilegeItemCheckOut, mayCheckOut);
    } catch (const Exception&) {
        s.fillItem(*this, *record, type);
        throw;
    }
    const std::string now = detail::timestampNow();
    const bool checkingOutNow = !record->checkoutUser;
    if (checkingOutNow)
        store.setCheckout(record->itemRow, s.user(), now);
    tx.commit();
    s.fillItem(*this, std::move(*record), std::move(type));
    properties()["Checked_Out_UserID"] = Value::text(s.user());
    if (checkingOutNow)
        properties()["Checked_Out_TS"] = Value::timestamp(now);
    return true;
}

bool Item::userHolds(std::string_view privilege) const
{
    Session& s = *session_;
    const std::optional<std::int64_t> code = aclRead_ ? aclRead_ : s.store().itemAclCode(pid_.itemId);
    return code && s.holdsOnItem(*code, privilege);
}

void Item::checkOut()
{
    Session& s = *session_;
    auto& store = s.store();
    sql::Store::ReadAhead ahead = readAhead(s, *this, kItemHead);
    sql::Store::Transaction tx(store, sql::Store::Kind::ItemWrite);
    sql::ItemRecord current = lockedRecord(s, *this, kItemHead, std::move(ahead));
    s.requireOnItem(current, detail::kPrivilegeItemCheckOut);
    std::string now = detail::timestampNow();
    if (!current.checkoutUser)
        store.setCheckout(current.itemRow, s.user(), now);
    tx.commit();
    properties()["Checked_Out_UserID"] = Value::text(s.user());
    if (!current.checkoutUser)
        properties()["Checked_Out_TS"] = Value::timestamp(now);
}

void Item::checkIn()
{
    Session& s = *session_;
    auto& store = s.store();
    sql::Store::ReadAhead ahead = readAhead(s, *this, kItemHead);
    sql::Store::Transaction tx(store, sql::Store::Kind::ItemWrite);
    sql::ItemRecord current = lockedRecord(s, *this, kItemHead, std::move(ahead));
    if (!current.checkoutUser)
        throw Exception(kErrNotCheckedOut, "the item " + pid_.itemId + " is not checked out", 0, "Item");
    store.setCheckout(current.itemRow, std::nullopt, std::nullopt);
    tx.commit();
    properties()["Checked_Out_UserID"] = Value();
    properties()["Checked_Out_TS"] = Value();
}

bool Item::isCheckedOut() const { return checkedOutBy().has_value(); }

std::optional<std::string> Item::checkedOutBy() const
{
    if (pid_.itemId.empty())
        return std::nullopt;
    auto state = session_->store().checkout(pid_.itemId);
    if (!state)
        throw Exception(kErrItemNotFound, "no item " + pid_.itemId, 0, "Item");
    return state->user;
}

}  // namespace hf
