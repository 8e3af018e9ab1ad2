// server/repository/holdfast/value.h — typed values of items' data.
//
// A value is null, a scalar of one of the repository's types, a reference to
// another item, or a collection (links, document parts, component rows).
// Dates, times and timestamps are kept as the repository's literals:
// "yyyy-mm-dd", "HH.MM.SS" and "yyyy-mm-dd-HH.MM.SS.ffffff"; the factories
// check them.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

class Item;
using ItemPtr = std::shared_ptr<Item>;

// Type codes of values and of data items (the data item property "type").
enum class ValueKind : std::int16_t {
    Null = 0,
    Text = 1,
    Short = 2,
    Long = 3,
    Double = 4,
    Date = 5,
    Time = 6,
    Timestamp = 7,
    Decimal = 9,
    Reference = 98,
    LinkCollection = 1071,
    PartCollection = 1072,
    ChildCollection = 1073,
};

// Attribute type codes of definitions (and of typed writes).
enum AttrType : int {
    kAttrVarChar = 1,
    kAttrChar = 2,
    kAttrShort = 3,
    kAttrLong = 4,
    kAttrDecimal = 6,
    kAttrDate = 7,
    kAttrTime = 8,
    kAttrTimestamp = 9,
    kAttrDouble = 10,
    kAttrReference = 98,
};

// A persistent identifier: item id (26 characters), version id (decimal
// version number, at most 9 characters) and the item type's name.
struct PersistentId {
    std::string itemId;
    std::string versionId;
    std::string itemType;
};

// A link: its type name, source item and target item.
class QAN_EXPORT Link {
public:
    Link(std::string typeName, const ItemPtr& source, ItemPtr target);
    const std::string& typeName() const { return typeName_; }
    // The source is held weakly: a link usually sits in its own source's
    // collection.
    ItemPtr source() const { return source_.lock(); }
    const ItemPtr& target() const { return target_; }

private:
    std::string typeName_;
    std::weak_ptr<Item> source_;
    ItemPtr target_;
};
using LinkPtr = std::shared_ptr<Link>;

// A collection of links of one type, in order.
class QAN_EXPORT LinkCollection {
public:
    void add(LinkPtr link) { links_.push_back(std::move(link)); }
    void removeAt(std::size_t index);
    std::size_t size() const { return links_.size(); }
    const LinkPtr& at(std::size_t index) const { return links_.at(index); }
    std::vector<LinkPtr>& links() { return links_; }

private:
    std::vector<LinkPtr> links_;
};

// An ordered collection of items: document parts or component rows.
class QAN_EXPORT ItemList {
public:
    void add(ItemPtr item) { items_.push_back(std::move(item)); }
    void removeAt(std::size_t index);
    std::size_t size() const { return items_.size(); }
    const ItemPtr& at(std::size_t index) const { return items_.at(index); }
    std::vector<ItemPtr>& items() { return items_; }

private:
    std::vector<ItemPtr> items_;
};

class QAN_EXPORT Value {
public:
    Value() = default;   // null

    static Value text(std::string s);
    static Value shortInt(std::int16_t v);
    static Value longInt(std::int32_t v);
    static Value dbl(double v);
    static Value decimal(const std::string& digits);      // "-12.5"; throws on other text
    static Value date(const std::string& literal);        // "yyyy-mm-dd"
    static Value time(const std::string& literal);        // "HH.MM.SS"
    static Value timestamp(const std::string& literal);   // "yyyy-mm-dd-HH.MM.SS[.ffffff]"
    // Whether timestamp() takes the literal.
    static bool isTimestamp(std::string_view literal);
    static Value reference(PersistentId target);          // empty version id: the item
    static Value links(std::shared_ptr<LinkCollection> c);
    static Value parts(std::shared_ptr<ItemList> c);
    static Value children(std::shared_ptr<ItemList> c);

    ValueKind kind() const { return kind_; }
    bool isNull() const { return kind_ == ValueKind::Null; }
    bool isCollection() const;

    // The value as text: numbers in decimal, dates and times as literals,
    // a reference as its item id; "" for null and collections.
    std::string asText() const;
    // The text a text, decimal, date, time or timestamp value holds, without
    // a copy; "" for other kinds.
    const std::string& heldText() const { return text_; }
    // The value as a number; text is parsed; throws kErrInvalidValue when it
    // is no number.
    std::int64_t asLong() const;
    double asDouble() const;
    const PersistentId& asReference() const;           // throws unless a reference
    std::shared_ptr<LinkCollection> asLinks() const;   // null unless a link collection
    std::shared_ptr<ItemList> asItems() const;         // null unless parts or children

    // A value of the given attribute type made from this one (text parsed,
    // numbers range-checked); throws kErrInvalidValue when it does not fit.
    Value convertedTo(int attrType) const&;
    // The same for a value that is no longer needed: one that fits as it is
    // is moved, not copied.
    Value convertedTo(int attrType) &&;

    bool operator==(const Value& other) const;

private:
    static Value literalValue(ValueKind kind, std::optional<std::string> normal, const char* what,
                              const std::string& literal);

    // Items hold many values and copy and move them as they are built, so a
    // value keeps what only some kinds need (a reference's target, a
    // collection) behind one pointer: a reference's target is never changed
    // through the value, and a collection is shared by its copies.
    ValueKind kind_ = ValueKind::Null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string text_;
    std::shared_ptr<void> shared_;   // PersistentId, LinkCollection or ItemList, by kind_
};

}  // namespace hf
