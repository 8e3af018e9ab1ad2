// server/repository/holdfast/sqlquery.cpp — a query tree turned into one
// parameterised SELECT (meaning of the forms in sqlquery.h).
//
// Shape of the SQL. Each level of the path (the root, then each link step) is
// a set of versions written as "FROM hf_version vN JOIN hf_item iN ... WHERE
// ..."; the levels before the last are common tables s0, s1 … of a WITH
// clause, each referring to the one before through an uncorrelated
// "IN (SELECT ...)". Attribute conditions are such subqueries too, so that
// SQLite answers a selective condition from the value indexes first. The
// final level is one SELECT (two, joined by UNION ALL, for REFERENCEDBY) with
// the columns kind, id, owner, comp, rank, sortkey, o1, o2, ordered by the
// last three.

#include "server/repository/holdfast/sqlquery.h"

#include "server/repository/holdfast/exception.h"
#include "server/repository/holdfast/value.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace hf::sql {

namespace {

using holdfast::query::CompareOp;
using holdfast::query::Condition;
using holdfast::query::Literal;
using holdfast::query::Query;
using holdfast::query::Step;

// Attributes that every item has, kept as columns of its rows.
struct SystemAttribute {
    std::string_view name;
    char table;            // 'i' hf_item, 'v' hf_version
    std::string_view column;
    int type;              // attribute type of its values
    bool nullable;
    bool indexed = false;       // an index finds a comparison's rows
    bool upperIndexed = false;  // and those of one with the column upper-cased
};
constexpr SystemAttribute kSystemAttributes[] = {
    {"ITEMID", 'i', "item_id", kAttrVarChar, false, true},
    {"VERSIONID", 'v', "version_no", kAttrLong, false},
    {"SEMANTICTYPE", 'i', "semantic_type", kAttrLong, false},
    {"semantic-type", 'i', "semantic_type", kAttrLong, false},
    {"item-type", 'i', "type_id", kAttrLong, false, true},
    {"ACLCODE", 'i', "acl_code", kAttrLong, false},
    {"SYSROOTATTRS.ACLCODE", 'i', "acl_code", kAttrLong, false},
    {"CREATETS", 'i', "created_ts", kAttrTimestamp, false},
    {"SYSROOTATTRS.CREATETS", 'i', "created_ts", kAttrTimestamp, false},
    {"CREATEUSERID", 'i', "created_user", kAttrVarChar, false},
    {"SYSROOTATTRS.CREATEUSERID", 'i', "created_user", kAttrVarChar, false},
    {"LASTCHANGEDTS", 'v', "changed_ts", kAttrTimestamp, false},
    {"SYSROOTATTRS.LASTCHANGEDTS", 'v', "changed_ts", kAttrTimestamp, false},
    {"LASTCHANGEDUSERID", 'v', "changed_user", kAttrVarChar, false},
    {"SYSROOTATTRS.LASTCHANGEDUSERID", 'v', "changed_user", kAttrVarChar, false},
    {"Checked_Out_UserID", 'i', "checkout_user", kAttrVarChar, true, true, true},
    {"Checked_Out_TS", 'i', "checkout_ts", kAttrTimestamp, true},
};


constexpr std::string_view kSqlOperators[] = {"=", "<>", "<", "<=", ">", ">="};

// Parentheses that conditions may nest in the SQL: SQLite's parser stack
// overflows at about 15 with the statement around them.
constexpr int kMaxSqlNesting = 12;

// The stored column of values of an attribute type (sqlschema.h).
enum class ValueColumn { Text, Integer, Real, None };

ValueColumn columnOfType(int type)
{
    switch (type) {
    case kAttrVarChar:
    case kAttrChar:
    case kAttrDate:
    case kAttrTime:
    case kAttrTimestamp:
        return ValueColumn::Text;
    case kAttrShort:
    case kAttrLong:
        return ValueColumn::Integer;
    case kAttrDecimal:
    case kAttrDouble:
        return ValueColumn::Real;
    default:
        return ValueColumn::None;
    }
}

const char* columnName(ValueColumn column)
{
    return column == ValueColumn::Integer ? "ival" : column == ValueColumn::Real ? "rval" : "tval";
}

[[noreturn]] void invalidValue(const std::string& attribute, const std::string& why)
{
    throw Exception(kErrInvalidValue, "query value for attribute " + attribute + ": " + why);
}

[[noreturn]] void missingDefinition(const std::string& what, const std::string& name)
{
    throw Exception(kErrItemTypeMissing, "the repository has no " + what + " named " + name);
}

bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "yyyy-mm-dd", "HH.MM.SS": digit groups joined by one separator.
bool isDigitGroups(std::string_view s, char separator, std::initializer_list<std::size_t> widths)
{
    std::size_t at = 0;
    bool first = true;
    for (std::size_t width : widths) {
        if (!first) {
            if (at >= s.size() || s[at] != separator)
                return false;
            ++at;
        }
        first = false;
        if (at + width > s.size() || !allDigits(s.substr(at, width)))
            return false;
        at += width;
    }
    return at == s.size();
}

bool isDate(std::string_view s) { return isDigitGroups(s, '-', {4, 2, 2}); }
bool isTime(std::string_view s) { return isDigitGroups(s, '.', {2, 2, 2}); }

// A timestamp literal in the stored form "yyyy-mm-dd-HH.MM.SS.ffffff": a date
// alone means its midnight, missing fraction digits are zeros.
std::optional<std::string> normalTimestamp(std::string_view s)
{
    if (isDate(s))
        return std::string(s) + "-00.00.00.000000";
    if (s.size() < 19 || !isDate(s.substr(0, 10)) || s[10] != '-' || !isTime(s.substr(11, 8)))
        return std::nullopt;
    std::string out(s.substr(0, 19));
    std::string_view fraction = s.substr(19);
    if (fraction.empty())
        return out + ".000000";
    if (fraction[0] != '.' || fraction.size() > 7 || !allDigits(fraction.substr(1)))
        return std::nullopt;
    out += fraction;
    out.append(7 - fraction.size(), '0');
    return out;
}

// The value of a literal as the attribute's type stores it.
SqlValue storedValue(const Literal& v, int type, const std::string& attribute)
{
    switch (columnOfType(type)) {
    case ValueColumn::Integer:
    case ValueColumn::Real: {
        if (v.kind == Literal::Kind::Integer)
            return v.integer;
        if (v.kind == Literal::Kind::Decimal)
            return v.decimal;
        // A number written as a string.
        const char* first = v.text.data();
        const char* last = first + v.text.size();
        std::int64_t integer = 0;
        if (auto r = std::from_chars(first, last, integer); r.ec == std::errc() && r.ptr == last)
            return integer;
        double real = 0;
        if (auto r = std::from_chars(first, last, real);
            r.ec == std::errc() && r.ptr == last && std::isfinite(real))
            return real;
        invalidValue(attribute, "not a number");
    }
    case ValueColumn::Text:
        if (type == kAttrDate && !isDate(v.text))
            invalidValue(attribute, "not a date yyyy-mm-dd");
        if (type == kAttrTime && !isTime(v.text))
            invalidValue(attribute, "not a time HH.MM.SS");
        if (type == kAttrTimestamp) {
            auto normal = normalTimestamp(v.text);
            if (!normal)
                invalidValue(attribute, "not a timestamp yyyy-mm-dd-HH.MM.SS.ffffff");
            return *normal;
        }
        return v.text;  // a number compared with a text is compared as written
    case ValueColumn::None:
        break;
    }
    invalidValue(attribute, "values of its type cannot be compared");
}

std::string upperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string joined(const std::vector<std::string>& terms, std::string_view separator)
{
    std::string out;
    for (const std::string& t : terms) {
        if (!out.empty())
            out += separator;
        out += t;
    }
    return out;
}

// " WHERE a AND b", or nothing for no terms.
std::string where(const std::vector<std::string>& terms)
{
    return terms.empty() ? std::string() : " WHERE " + joined(terms, " AND ");
}

class Translator {
public:
    Translator(QueryNames& names, const QueryLimits& limits, const Backend& backend)
        : names_(names), limits_(limits), backend_(backend)
    {
    }

    TranslatedQuery run(const Query& q)
    {
        query_ = &q;
        const int lastItems = static_cast<int>(linkStepCount(q));  // level of the last item set
        orderedLimit_ = limits_.maxResults && !q.sort;
        const Step* end = q.steps.size() > static_cast<std::size_t>(lastItems) ? &q.steps.back() : nullptr;

        std::vector<std::string> branches;
        std::string typeFirst;   // the answer read from the root's items, when that may be the cheaper
        if (!end) {
            std::vector<std::string> terms = itemLevelTerms(q, lastItems, lastItems == 0);
            const bool named = !(q.rootTypes.size() == 1 && q.rootTypes.front() == "*");
            const Condition* present = nullptr;
            if (lastItems == 0 && named && (!driverMatch_.empty() || undrivenGate(q)) &&
                names_.fewAmongMany(rootTypeIds(q)))
                typeFirst = typeFirstSelect(q);
            else if (lastItems == 0 && named && (present = presentCondition(q)) && names_.manyItems(rootTypeIds(q)))
                typeFirst = typeFirstSelect(q, present);
            if (!typeFirst.empty()) {
                // Not joined to hf_gate, which would keep SQLite from
                // reading the trigrams in the versions' order: there the
                // gate bounds the trigrams' row ids instead, none past the
                // largest when it chose another branch.
                // SQLite reads a value index's rows of one value in their
                // versions' order too, bounded the same way.
                terms.insert(terms.begin(), gateTerms(0).back());
                // Where no value rows drive it (a present value's gate), the
                // type's items are bounded so, read through their index.
                const std::string past = std::to_string(std::numeric_limits<std::int64_t>::max());
                if (!driver_.empty() && (!driverGrams_.empty() || backend_.engine() == Engine::SQLite))
                    terms.push_back((driverGrams_.empty() ? driver_ + ".version_id" : driverGrams_ + ".rowid") +
                                    " >= (SELECT CASE WHEN type_first = 0 THEN " +
                                    (driverGrams_.empty() ? std::string("0") : driverGramFirst_) + " ELSE " + past +
                                    " END FROM hf_gate)");
                else if (present)
                    terms.push_back("i0.id >= (SELECT CASE WHEN type_first = 0 THEN 0 ELSE " + past +
                                    " END FROM hf_gate)");
            }
            firstVersions_ = lastItems == 0 && named && (typeFirst.empty() || present) &&
                             firstVersionsHead(q, !typeFirst.empty());
            branches.push_back(versionSelect(lastItems, q, std::move(terms), std::nullopt));
        } else if (end->kind == Step::Kind::Component) {
            const int n = lastItems + 1;
            std::vector<std::string> terms;
            terms.push_back(alias('c', n) + ".component_id = " + bind(typeId(end->name, 1, "component type")));
            terms.push_back(alias('c', n) + ".version_id IN (SELECT vid FROM " + levelSet(q, lastItems) + ")");
            branches.push_back(componentSelect(n, q, std::move(terms), end->condition));
        } else {
            referencedBy(q, lastItems, *end, branches);
        }

        if (!headBranch_.empty() && levels_.empty() && branches.size() == 1 && componentBranches_ == 0) {
            // The head's results when they fill the LIMIT: its values are
            // the attribute's first in the versions' order, so no version
            // before its last result was left unread. Otherwise the whole
            // search, which a condition known before it starts runs only
            // then.
            const std::string limit = bind(*limits_.maxResults);
            const std::string rest = headRest_.empty()
                                         ? branches.front() + " AND (SELECT COUNT(*) FROM hf_head) < " + limit
                                         : headRest_ + " AND hf_head_n.n < " + limit;
            return TranslatedQuery{"WITH " + typeFirstTables_ + "hf_head AS MATERIALIZED (" + headBranch_ +
                                       " ORDER BY o1 LIMIT " + limit +
                                       ") SELECT * FROM hf_head WHERE (SELECT COUNT(*) FROM hf_head) >= " + limit +
                                       " UNION ALL " + rest + (typeFirst.empty() ? "" : " UNION ALL " + typeFirst) +
                                       " ORDER BY o1 LIMIT " + limit,
                                   std::move(params_), std::move(textParams_), std::nullopt};
        }
        if (!typeFirst.empty())
            levels_.insert(levels_.begin(), typeFirstTables_.substr(0, typeFirstTables_.size() - 2));
        std::string sql = levels_.empty() ? "" : "WITH " + joined(levels_, ", ") + " ";
        sql += joined(branches, " UNION ALL ");
        if (!typeFirst.empty())
            sql += " UNION ALL " + typeFirst;
        sql += " ORDER BY ";
        // A missing value sorts first, as SQLite puts NULL; said for every
        // engine, since others put it last.
        if (q.sort)
            sql += q.sort->descending ? "sortkey DESC NULLS LAST, " : "sortkey ASC NULLS FIRST, ";
        // One branch of versions holds the same o2 and kind on every row
        // (and one row per o1): ordering by them too would only make SQLite
        // sort the rows of each o1 once more, in a temporary tree.
        sql += branches.size() == 1 && componentBranches_ == 0 ? "o1" : "o1, o2, kind";
        if (limits_.maxResults)
            sql += " LIMIT " + bind(*limits_.maxResults);
        return TranslatedQuery{std::move(sql), std::move(params_), std::move(textParams_), std::nullopt};
    }

private:
    // A level's row source: versions of items, or component rows of versions.
    struct Level {
        int n;
        bool components;
    };

    static std::size_t linkStepCount(const Query& q)
    {
        std::size_t links = 0;
        for (const Step& s : q.steps)
            if (s.kind == Step::Kind::OutboundLink || s.kind == Step::Kind::InboundLink)
                ++links;
        return links;
    }

    static std::string alias(char table, int n) { return std::string(1, table) + std::to_string(n); }

    std::string bind(SqlValue value)
    {
        params_.push_back(std::move(value));
        return "?" + std::to_string(params_.size());
    }

    // How comparison() binds its value: Shared, as one that another text of
    // the same shape may bring (paramsForText); Own, as this text's alone;
    // Unplanned, as its own read through a subquery, which the engine's
    // planner takes for any value of its type (as in a plan made for every
    // value) and its executor reads all the same.
    enum class Binding { Shared, Own, Unplanned };
    std::string bindAs(Binding binding, SqlValue value)
    {
        const std::string placeholder = bind(std::move(value));
        return binding == Binding::Unplanned ? "(SELECT " + placeholder + ")" : placeholder;
    }

    // Binds the value of a literal; a string's is noted with the token it
    // came from, so that a text that differs only in such strings can take
    // this translation with its own values (paramsForText).
    std::string bindText(const Literal& literal, SqlValue value, bool asWritten, int type, const std::string& attribute)
    {
        const std::string placeholder = bind(std::move(value));
        if (literal.kind == Literal::Kind::String && literal.token != Literal::kNoToken)
            textParams_.push_back(TextParam{params_.size() - 1, literal.token, asWritten, type, attribute});
        return placeholder;
    }

    std::int64_t typeId(const std::string& name, int kind, const char* what)
    {
        auto type = names_.type(name);
        if (!type || type->kind != kind)
            missingDefinition(what, name);
        return type->id;
    }

    // " JOIN hf_item iN ON iN.id = vN.item_row": the item of version vN.
    static std::string joinItem(int n)
    {
        const std::string v = alias('v', n), i = alias('i', n);
        return " JOIN hf_item " + i + " ON " + i + ".id = " + v + ".item_row";
    }
    static std::string itemFrom(int n) { return "hf_version " + alias('v', n) + joinItem(n); }

    // The versions of item level n as the common table sN(vid, item, vno),
    // defined once, after the levels it refers to: the levels follow one
    // another in the WITH clause instead of nesting, so that the SQL stays
    // flat however long the path.
    std::string levelSet(const Query& q, int n)
    {
        const std::string name = alias('s', n);
        if (static_cast<int>(levels_.size()) <= n) {
            std::vector<std::string> terms = itemLevelTerms(q, n);
            const std::string v = alias('v', n);
            levels_.push_back(name + " AS (SELECT " + v + ".id AS vid, " + v + ".item_row AS item, " + v +
                              ".version_no AS vno FROM " + itemFrom(n) + where(terms) + ")");
        }
        return name;
    }

    // "iN.type_id = ?" for the named item types; nothing for "*".
    // When the level's condition is selective, the type is only checked
    // ("+type_id" keeps SQLite from scanning the type's items through its
    // index instead of starting from the few that the condition finds).
    // PostgreSQL weighs the type by its statistics, which "+type_id" would
    // hide: taken for one item in two hundred, a type of most of the
    // library was read whole, and every match of a common value sorted.
    void typeFilter(const std::vector<std::string>& names, int n, const std::optional<Condition>& condition,
                    std::vector<std::string>& terms)
    {
        if (names.size() == 1 && names.front() == "*")
            return;
        std::vector<std::string> ids;
        for (const std::string& name : names)
            ids.push_back(bind(typeId(name, 0, "item type")));
        const std::string column = (condition && selective(*condition, n == 0) && backend_.engine() == Engine::SQLite ? "+" : "") +
                                   alias('i', n) + ".type_id";
        terms.push_back(column + (ids.size() == 1 ? " = " + ids.front() : " IN (" + joined(ids, ", ") + ")"));
    }

    // Does the condition hold only for rows that an index finds: a
    // comparison, a null test of an indexed column of the items, a missing
    // value that the store keeps a row of (root: of the root's versions,
    // missingKept), a full-text phrase, or AND / OR of such? (An
    // attribute's value there is looked up row by row.)
    bool selective(const Condition& c, bool root)
    {
        switch (c.kind) {
        case Condition::Kind::Compare:
            if (c.op == CompareOp::NotLike || c.op == CompareOp::NotEqual)
                return false;
            // A column of the items without an index is read row by row:
            // the type's index then finds the rows to read.
            if (const SystemAttribute* system = systemAttribute(c.attribute.name))
                return c.attribute.upper ? system->upperIndexed : system->indexed;
            return true;
        case Condition::Kind::IsNotNull:
            if (const SystemAttribute* system = systemAttribute(c.attribute.name))
                return system->indexed;
            return false;
        case Condition::Kind::FullText:
            return true;
        case Condition::Kind::And:
            for (const Condition& child : c.children)
                if (selective(child, root))
                    return true;
            return false;
        case Condition::Kind::Or:
            for (const Condition& child : c.children)
                if (!selective(child, root))
                    return false;
            return true;
        case Condition::Kind::IsNull:
            return root && missingKept(c, Level{0, false});
        case Condition::Kind::Not:
            return false;
        }
        return false;
    }

    // Does the store keep a row of each version of the level that lacks the
    // condition's attribute (hf_missing): a missing value of an attribute
    // that each of the root's named types holds in hf_value, in a search of
    // the root's versions? Then those rows find the versions that IS NULL
    // holds for, as the values' index finds those of a comparison.
    // On SQLite not beside a present value, whose gate reads the present
    // values where they are few (presentCondition): SQLite, which keeps no
    // statistics, would read the missing ones however few have the other.
    bool missingKept(const Condition& c, Level level)
    {
        if (c.kind != Condition::Kind::IsNull || level.n != 0 || level.components || !query_ ||
            systemAttribute(c.attribute.name) ||
            (query_->rootTypes.size() == 1 && query_->rootTypes.front() == "*") || presentBeside(*query_))
            return false;
        const auto known = missingKept_.find(c.attribute.name);
        if (known != missingKept_.end())
            return known->second;
        auto def = names_.attribute(c.attribute.name);
        const bool kept = def && columnOfType(def->type) != ValueColumn::None &&
                          names_.typesHoldAttribute(rootTypeIds(*query_), def->id);
        missingKept_.emplace(c.attribute.name, kept);
        return kept;
    }

    // Does the root's condition hold a present value among those that must
    // all hold, on SQLite (missingKept)?
    bool presentBeside(const Query& q) const
    {
        if (backend_.engine() != Engine::SQLite || !q.rootCondition)
            return false;
        const auto present = [](const Condition& c) {
            return c.kind == Condition::Kind::IsNotNull && !systemAttribute(c.attribute.name);
        };
        if (q.rootCondition->kind != Condition::Kind::And)
            return false;
        return std::any_of(q.rootCondition->children.begin(), q.rootCondition->children.end(), present);
    }

    // The conditions of item level n: level 0 is the root, level k the k-th
    // link step. drive: the root's versions are the query's results (see
    // rootTerms).
    std::vector<std::string> itemLevelTerms(const Query& q, int n, bool drive = false)
    {
        std::vector<std::string> terms;
        if (limits_.latestOnly)
            terms.push_back(alias('v', n) + ".is_latest = 1");
        if (n == 0) {
            typeFilter(q.rootTypes, 0, q.rootCondition, terms);
            if (q.rootCondition)
                rootTerms(*q.rootCondition, drive, terms);
            return terms;
        }
        const Step& step = q.steps[static_cast<std::size_t>(n - 1)];
        typeFilter({step.name}, n, step.condition, terms);
        auto linkType = names_.linkType(step.linkType);
        if (!linkType)
            missingDefinition("link type", step.linkType);
        const bool outbound = step.kind == Step::Kind::OutboundLink;
        const std::string l = alias('l', n);
        terms.push_back(alias('i', n) + ".id IN (SELECT " + l + (outbound ? ".target_item_row" : ".source_item_row") +
                        " FROM hf_link " + l + " WHERE " + l + ".link_type_id = " + bind(*linkType) + " AND " + l +
                        (outbound ? ".source_item_row" : ".target_item_row") + " IN (SELECT item FROM " + levelSet(q, n - 1) +
                        "))");
        if (step.condition)
            terms.push_back(condition(*step.condition, Level{n, false}));
        return terms;
    }

    std::string sortKey(const Query& q, Level level)
    {
        if (!q.sort)
            return "NULL";
        const std::string& name = q.sort->attribute;
        if (const SystemAttribute* system = systemAttribute(name))
            return systemColumn(*system, level.n);
        auto def = names_.attribute(name);
        if (!def)
            missingDefinition("attribute", name);
        const ValueColumn column = columnOfType(def->type);
        if (column == ValueColumn::None)
            invalidValue(name, "values of its type cannot be sorted");
        const std::string x = nextAlias('x');
        return "(SELECT " + x + "." + columnName(column) + " FROM " + valueTable(level) + " " + x + " WHERE " + x +
               "." + ownerColumn(level) + " = " + rowId(level) + " AND " + x + ".attr_id = " + bind(def->id) + ")";
    }

    // Results only of items the reader may read (the item of level n).
    void readerFilter(int n, std::vector<std::string>& terms)
    {
        if (!limits_.reader)
            return;
        const std::string user = bind(limits_.reader->user);
        terms.push_back(aclGrantCondition(alias('i', n) + ".acl_code", user, bind(limits_.reader->privilegeId)));
    }

    std::string versionSelect(int n, const Query& q, std::vector<std::string> terms,
                              const std::optional<Condition>& extra)
    {
        const Level level{n, false};
        if (extra)
            terms.push_back(condition(*extra, level));
        readerFilter(n, terms);
        const std::string v = alias('v', n);
        const auto fromDriver = [&](const std::string& rows) {
            return rows + " JOIN hf_version " + v + " ON " + v + ".id = " + driver_ + ".version_id" + joinItem(n);
        };
        const std::string from = driver_.empty() ? itemFrom(n) : fromDriver(driverFrom_);
        // Driven by trigrams, the rows come in the order of their trigram
        // rows, which is that of their versions (one attribute): ordered
        // by those, a LIMIT stops reading at its last row.
        const std::string order = driver_.empty() ? v + ".id"
                                  : driverGrams_.empty() ? driver_ + ".version_id"
                                                         : driverGrams_ + ".rowid";
        const std::string columns = "SELECT " + std::to_string(kResultVersion) + " AS kind, " + v +
                                    ".id AS id, NULL AS owner, NULL AS comp, NULL AS rank, " + sortKey(q, level) +
                                    " AS sortkey, " + order + " AS o1, 0 AS o2, " + itemHeadColumns(alias('i', n), v) +
                                    " FROM ";
        if (!headFrom_.empty())
            headBranch_ = columns + fromDriver(headFrom_) + where(terms);
        if (firstVersions_ && n == 0) {
            // The versions up to the head's last, read by their key in
            // their order, so that the head stops at its LIMIT (CROSS
            // JOIN: SQLite starts from them, not from the type's items).
            // Where a gate chose another branch (a present value's few), no
            // first versions: the bound of the range, read once, says so
            // (SQLite would test a term of the gate on each version).
            const std::string last = "COALESCE((SELECT hf_first.id FROM hf_version hf_first ORDER BY hf_first.id "
                                     "LIMIT 1 OFFSET " + std::to_string(headValues() - 1) + "), " +
                                     std::to_string(std::numeric_limits<std::int64_t>::max()) + ")";
            std::vector<std::string> head = terms;
            head.insert(head.begin(),
                        {"v0.id <= " + (typeFirstTables_.empty()
                                            ? last
                                            : "(SELECT CASE WHEN type_first = 0 THEN " + last + " ELSE 0 END FROM hf_gate)"),
                         "i0.id = v0.item_row"});
            headBranch_ = columns + "hf_version v0 CROSS JOIN hf_item i0" + where(head);
            // The head's count as the first of the whole search's tables:
            // SQLite tests a term that holds a subquery row by row, and
            // would read the whole search to tell that none is wanted.
            headRest_ = columns + "(SELECT COUNT(*) AS n FROM hf_head) hf_head_n CROSS JOIN " + from + where(terms);
        }
        return columns + from + where(terms);
    }

    // A search of named item types whose condition is driven by a LIKE
    // through the values' trigrams (or by a comparison through the values'
    // index) reads every value that holds the pattern (or the value),
    // whatever its item's type, when fewer results than asked exist: a type
    // of a few hundred documents whose titles share their words (or whose
    // status shares its value) with a library of other types would read the
    // whole library's. So the statement first counts the type's items, at most
    // kFewTypeItems and one more (hf_t), and, only when there are no
    // more, takes the versions of the values that the pattern matches,
    // whatever their item's type or version, at most kFewTypeItems and
    // one more (hf_m). Then hf_gate.type_first says which branch answers:
    // - 0, a type of more items: the trigram-driven branch, as before;
    // - 2, no more matches than items: the versions of hf_m, each tested
    //   by its own value rows;
    // - 1, more matches than items: the type's items' versions, each
    //   tested likewise.
    // A pattern of words that many values hold, by the statistics, is
    // taken to match more than the items without a look (the index would
    // step through their lists). The branches of the choices 1 and 2 start
    // from hf_gate, so that an engine that tests the gate row by row
    // (SQLite) does not open the others, and test it alone too, so that
    // one that tests a condition without rows once (PostgreSQL) skips them
    // whole. Every branch gives the same rows in the same order (o1 is the
    // version's row), so case rules, ordering and the row more asked for
    // are those of the conditions, not of the plan. What the choice costs
    // at most: the type's first kFewTypeItems index entries, and as many
    // matches for a type no larger; and the gate's branches cost the
    // statement itself a third of a millisecond on SQLite, so only a search
    // whose types the names find few among many holds them
    // (QueryNames::fewAmongMany, asked as the translation is made: a type
    // that grows past them keeps a kept translation's gate, at its cost).
    // A root condition that drives no value rows (a missing value, a NOT, a
    // "<>"), on PostgreSQL, whose planner joins a type's few hundred
    // versions by reading the versions' table whole (it weighs that below
    // as many lookups), is gated too: a type of few items beside many reads
    // its items' versions by key (choice 1), each tested by its own value
    // rows. SQLite reads them so without the gate.
    bool undrivenGate(const Query& q) const
    {
        return q.rootCondition && driver_.empty() && backend_.engine() != Engine::SQLite;
    }

    // A present value (IS NOT NULL) of an attribute, among the conditions
    // that must all hold, in a search that no value rows drive: SQLite,
    // which keeps no statistics of how many values an attribute has, starts
    // from the type's items and tests each, all of a large type's where
    // few of them have the value. So, for a type of more than kFewTypeItems
    // items (QueryNames::manyItems), the statement first takes the
    // attribute's values from their index, at most kFewTypeItems and one
    // more (hf_m), and where there are no more reads their versions, each
    // tested by its own value rows (typeFirstSelect's choice 2); else the
    // type's items as before (choice 0). What the choice costs at most: the
    // attribute's first kFewTypeItems index entries. The condition, or none
    // where the search is not such.
    const Condition* presentCondition(const Query& q)
    {
        if (!q.rootCondition || !driver_.empty() || backend_.engine() != Engine::SQLite)
            return nullptr;
        const auto present = [](const Condition& c) {
            return c.kind == Condition::Kind::IsNotNull && !systemAttribute(c.attribute.name);
        };
        const Condition* pick = present(*q.rootCondition) ? &*q.rootCondition : nullptr;
        if (!pick && q.rootCondition->kind == Condition::Kind::And)
            for (const Condition& child : q.rootCondition->children)
                if (!pick && present(child))
                    pick = &child;
        if (!pick)
            return nullptr;
        // No index holds an attribute's rows without its type's column.
        auto def = names_.attribute(pick->attribute.name);
        return def && columnOfType(def->type) != ValueColumn::None ? pick : nullptr;
    }

    // The versions of the present values of c's attribute, from its index.
    std::string presentValues(const Condition& c)
    {
        auto def = names_.attribute(c.attribute.name);
        if (!def)
            missingDefinition("attribute", c.attribute.name);
        const ValueColumn held = columnOfType(def->type);
        const std::string x = nextAlias('x');
        return "SELECT " + x + ".version_id AS version_id FROM hf_value " + x + " WHERE " + x + ".attr_id = " +
               bind(def->id) + " AND " + x + "." + columnName(held) + " IS NOT NULL";
    }

    // A search of a large type (QueryNames::manyItems) that no value rows
    // drive and no index answers (a present or missing value, a NOT, a
    // "<>"), ordered by the versions with a LIMIT: SQLite reads every item
    // of the type and sorts the matches by their versions for the first few,
    // where a value that most of them hold has the few among the library's
    // first versions. So the statement first tests the library's first
    // versions, as many as a driven head reads values (headValues), in their
    // order, and where they hold as many matches as asked, those are the
    // answer: every version after them comes later in the order. Else the
    // whole search as before, which pays the head's lookups besides.
    // Only for as many results as the search form asks at most (its 500
    // and one more to tell whether more exist, twice): a head for more
    // would test a large part of a library before the whole search.
    // knownMany: the types were found large already.
    static constexpr std::int64_t kFirstVersionsResults = 1000;
    bool firstVersionsHead(const Query& q, bool knownMany)
    {
        if (!orderedLimit_ || *limits_.maxResults > kFirstVersionsResults || !driver_.empty() ||
            backend_.engine() != Engine::SQLite || (q.rootCondition && selective(*q.rootCondition, true)))
            return false;
        return knownMany || names_.manyItems(rootTypeIds(q));
    }

    std::vector<std::int64_t> rootTypeIds(const Query& q)
    {
        std::vector<std::int64_t> ids;
        for (const std::string& name : q.rootTypes)
            ids.push_back(typeId(name, 0, "item type"));
        return ids;
    }
    // presentOf: the present value whose attribute's values a large type's
    // gate reads first when they are few (presentCondition).
    std::string typeFirstSelect(const Query& q, const Condition* presentOf = nullptr)
    {
        const std::string present = presentOf ? presentValues(*presentOf) : std::string();
        std::vector<std::string> ids;
        for (std::int64_t id : rootTypeIds(q))
            ids.push_back(bind(id));
        const std::string types = ids.size() == 1 ? "= " + ids.front() : "IN (" + joined(ids, ", ") + ")";
        const std::string bound = std::to_string(kFewTypeItems);
        const bool matches = !present.empty() || (!driverCommon_ && !driverMatch_.empty());
        const std::string choice =
            matches ? "CASE WHEN (SELECT COUNT(*) FROM hf_m) <= (SELECT n FROM hf_t) THEN 2 ELSE 1 END"
                    : std::string("1");
        // Each list bounded by a number the planner sees: a plan for a type
        // of any size would be costed as large as the library, and
        // PostgreSQL would compile it to machine code (some 600 ms) for
        // every search, whichever branch runs.
        const std::string beyond = std::to_string(kFewTypeItems + 1);
        const std::string items = "SELECT t.id FROM hf_item t WHERE t.type_id " + types + " LIMIT " + beyond;
        if (present.empty())
            typeFirstTables_ = "hf_t AS MATERIALIZED (SELECT COUNT(*) AS n FROM (" + items + ") hf_n), ";
        if (matches)
            typeFirstTables_ += "hf_m AS MATERIALIZED (" + (present.empty() ? driverMatch_ : present) + " LIMIT " +
                                beyond + "), ";
        if (present.empty())
            typeFirstTables_ += "hf_gate AS MATERIALIZED (SELECT CASE WHEN (SELECT n FROM hf_t) > " + bound +
                                " THEN 0 ELSE " + choice + " END AS type_first), ";
        else
            typeFirstTables_ += "hf_gate AS MATERIALIZED (SELECT CASE WHEN (SELECT COUNT(*) FROM hf_m) <= " + bound +
                                " THEN 2 ELSE 0 END AS type_first), ";
        const Level root{0, false};
        const auto branch = [&](int gate, const std::string& from, std::vector<std::string> terms) {
            const std::vector<std::string> gated = gateTerms(gate);
            terms.insert(terms.begin(), gated.begin(), gated.end());
            // "+": SQLite would otherwise build an index of every version's
            // latest flag for this branch rather than find the few.
            if (limits_.latestOnly)
                terms.push_back("+v0.is_latest = 1");
            perRow_ = true;
            terms.push_back(condition(*q.rootCondition, root));
            perRow_ = false;
            readerFilter(0, terms);
            return "SELECT " + std::to_string(kResultVersion) +
                   " AS kind, v0.id AS id, NULL AS owner, NULL AS comp, NULL AS rank, " + sortKey(q, root) +
                   " AS sortkey, v0.id AS o1, 0 AS o2, " + itemHeadColumns("i0", "v0") + " FROM hf_gate CROSS JOIN " +
                   from + where(terms);
        };
        // CROSS JOIN: SQLite starts from the few rows, not from every
        // version looked up in them. IN: the type's versions are found by
        // their items through the versions' own index, not through one it
        // would build over every version for a join; and neither list is
        // read before the gate chose its branch.
        std::string sql = present.empty() ? branch(1, "hf_version v0 CROSS JOIN hf_item i0",
                                                   {"v0.item_row IN (" + items + ")", "i0.id = v0.item_row"})
                                          : std::string();
        if (matches)
            sql += (sql.empty() ? "" : " UNION ALL ") + branch(2, "hf_version v0 CROSS JOIN hf_item i0",
                                          {"v0.id IN (SELECT version_id FROM hf_m)", "i0.id = v0.item_row",
                                           "i0.type_id " + types});
        return sql;
    }

    // The terms that keep a branch of a gated search (typeFirstSelect) to
    // the gate's choice: on its first row, and alone.
    static std::vector<std::string> gateTerms(int gate)
    {
        const std::string value = std::to_string(gate);
        return {"hf_gate.type_first = " + value, "(SELECT type_first FROM hf_gate) = " + value};
    }

    // A condition on one version's (or component row's) own value of an
    // attribute, read by its key: (SELECT x.col FROM values x WHERE x.owner
    // = row AND x.attr_id = ?). A version holds at most one value of an
    // attribute, so the value is that row's or NULL.
    std::string perRowCondition(const Condition& c, Level level)
    {
        const std::string& name = c.attribute.name;
        auto def = names_.attribute(name);
        if (!def)
            missingDefinition("attribute", name);
        const std::string x = nextAlias('x');
        const std::string from = std::string(" FROM ") + valueTable(level) + " " + x + " WHERE " + x + "." +
                                 ownerColumn(level) + " = " + rowId(level) + " AND " + x + ".attr_id = " +
                                 bind(def->id) + ")";
        if (c.kind != Condition::Kind::Compare)
            return "(SELECT " + x + ".attr_id" + from + (c.kind == Condition::Kind::IsNull ? " IS NULL" : " IS NOT NULL");
        const ValueColumn valueColumn = columnOfType(def->type);
        if (valueColumn == ValueColumn::None)
            invalidValue(name, "values of its type cannot be compared");
        const std::string value = "(SELECT " + x + "." + columnName(valueColumn) + from;
        // Bound as the other branch binds it, so that a text of the same
        // shape shares both branches or neither (paramsForText).
        const bool own = c.op == CompareOp::Like && valueColumn == ValueColumn::Text &&
                         !patternPieces(c.value.text, c.escape).empty();
        return "COALESCE(" + comparison(c, value, def->type, own ? Binding::Own : Binding::Shared) + ", FALSE)";
    }

    // The root condition as terms of the root's versions. With drive, one
    // comparison of an attribute among the conditions that must all hold
    // joins the value rows it finds into the FROM (driver_) instead of
    // testing "v0.id IN (…)": a version has at most one value of an
    // attribute, so the join finds each version once, and SQLite starts from
    // the value's index without first collecting the versions in a
    // temporary table. Ordered by the value rows' version (the same row id),
    // an equality needs no sorting either: the index holds its rows in
    // that order.
    void rootTerms(const Condition& c, bool drive, std::vector<std::string>& terms)
    {
        const Level root{0, false};
        const Condition* pick = nullptr;
        if (drive && drivable(c))
            pick = &c;
        else if (drive && c.kind == Condition::Kind::And) {
            // A comparison first, else a missing value.
            const Condition* missing = nullptr;
            for (const Condition& child : c.children) {
                if (pick || !drivable(child))
                    continue;
                if (child.kind == Condition::Kind::IsNull)
                    missing = missing ? missing : &child;
                else
                    pick = &child;
            }
            pick = pick ? pick : missing;
        }
        if (!pick) {
            terms.push_back(condition(c, root));
            return;
        }
        if (pick == &c) {
            terms.push_back(driverTerms(c));
            return;
        }
        for (const Condition& child : c.children) {
            besideDriver_ = &child != pick;
            terms.push_back(&child == pick ? driverTerms(child) : condition(child, root));
            besideDriver_ = false;
        }
    }

    bool drivable(const Condition& c)
    {
        if (c.kind == Condition::Kind::IsNull)
            return missingKept(c, Level{0, false});
        return c.kind == Condition::Kind::Compare && !systemAttribute(c.attribute.name) && selective(c, true);
    }

    // How many of the driving attribute's first values the head reads: ten
    // for each result asked, so that a piece one value in ten holds fills
    // the results there. Only for as many results as a batch of a cursor
    // takes: a head for more would read a large part of a library before
    // the index search that it then needs anyway.
    static constexpr std::int64_t kHeadResults = 500;
    std::int64_t headValues() const { return std::max<std::int64_t>(1000, 10 * *limits_.maxResults); }

    std::string driverTerms(const Condition& c)
    {
        const std::string x = nextAlias('x');
        driver_ = x;
        gramAlias_.clear();
        gramIndex_ = false;
        rareWords_ = false;
        commonWords_ = false;
        std::string terms = valueRows(c, x, Level{0, false}, driverFrom_);
        driverGrams_ = gramAlias_;
        driverGramFirst_ = gramFirst_;
        // Not a LIKE without trigrams to look up: its matches would be
        // found by reading as many values as the search itself reads.
        if (c.op != CompareOp::Like || gramIndex_ || !gramAlias_.empty()) {
            driverMatch_ = "SELECT " + x + ".version_id AS version_id FROM " + driverFrom_ + " WHERE " + terms;
            // A value's index holds the rows of one value in their versions'
            // order: so asked, PostgreSQL takes its first entries, where,
            // taking the value for a common one, it read the table until it
            // had found enough (all of it, when the value's rows lie last).
            // SQLite reads the index so unasked.
            if (c.op == CompareOp::Equal && gramAlias_.empty() && !gramIndex_ &&
                backend_.engine() != Engine::SQLite)
                driverMatch_ += " ORDER BY " + x + ".version_id";
            driverCommon_ = gramIndex_ && commonWords_;
        }
        if (gramIndex_ && orderedLimit_) {
            // A trigram index hands its rows back in the table's order, so
            // a plan that joins them to their versions and items before it
            // sorts would join every match to keep the first few: the
            // value rows found are sorted by their version first, and the
            // joins that follow keep that order and stop at the LIMIT.
            // Still, the index finds every match of a piece that many
            // values hold, and every value holding the pattern's common
            // trigrams is read to find them: the attribute's first values
            // in the versions' order, tested one by one (headFrom_), serve
            // such a piece, which they hold often enough to fill the LIMIT.
            // A pattern whose rare words the index looks up, the rarest in
            // at most one value of a hundred by the statistics, is no such
            // piece: the head would need one in ten.
            const std::string values = std::string(valueTable(Level{0, false}));
            if (*limits_.maxResults <= kHeadResults && !rareWords_)
                headFrom_ = "(SELECT " + x + ".version_id FROM (SELECT * FROM " + values + " WHERE attr_id = " +
                            bind(names_.attribute(c.attribute.name)->id) + " ORDER BY version_id LIMIT " +
                            std::to_string(headValues()) + ") " + x + " WHERE " + terms + ") " + x;
            driverFrom_ = "(SELECT " + x + ".version_id FROM " + driverFrom_ + " WHERE " + terms + " ORDER BY " + x +
                          ".version_id) " + x;
            return "TRUE";
        }
        return terms;
    }

    std::string componentSelect(int n, const Query& q, std::vector<std::string> terms,
                                const std::optional<Condition>& extra)
    {
        const Level level{n, true};
        ++componentBranches_;
        if (extra)
            terms.push_back(condition(*extra, level));
        readerFilter(n, terms);
        const std::string c = alias('c', n), v = alias('v', n);
        return "SELECT " + std::to_string(kResultComponentRow) + " AS kind, " + c + ".id AS id, " + c +
               ".version_id AS owner, " + c + ".component_id AS comp, (SELECT COUNT(*) FROM hf_comp_row k WHERE k.version_id = " +
               c + ".version_id AND k.component_id = " + c + ".component_id AND k.position < " + c +
               ".position) AS rank, " + sortKey(q, level) + " AS sortkey, " + c +
               ".version_id AS o1, " + c + ".position AS o2, " + itemHeadColumns(alias('i', n), v) +
               " FROM hf_comp_row " + c + " JOIN hf_version " + v + " ON " + v +
               ".id = " + c + ".version_id" + joinItem(n) + where(terms);
    }

    // Versions and component rows whose references point at a version of
    // item level p (or at its item as a whole).
    void referencedBy(const Query& q, int p, const Step& step, std::vector<std::string>& branches)
    {
        const int n = p + 1;
        const std::string r = alias('r', n), sp = levelSet(q, p);
        const std::string references = "SELECT " + r + ".id FROM hf_reference " + r + " JOIN " + sp + " ON " + sp +
                                       ".item = " + r + ".target_item_row WHERE (" + r +
                                       ".target_version_no IS NULL OR " + r + ".target_version_no = " + sp + ".vno)";
        bool versions = true, components = true;
        std::optional<std::int64_t> typeOfReferrer;
        if (step.name != "*") {
            auto type = names_.type(step.name);
            if (!type)
                missingDefinition("item or component type", step.name);
            typeOfReferrer = type->id;
            versions = type->kind == 0;
            components = type->kind == 1;
        }
        const std::string rr = alias('q', n);
        if (versions) {
            std::vector<std::string> terms;
            if (limits_.latestOnly)
                terms.push_back(alias('v', n) + ".is_latest = 1");
            if (typeOfReferrer)
                terms.push_back(alias('i', n) + ".type_id = " + bind(*typeOfReferrer));
            terms.push_back(alias('v', n) + ".id IN (SELECT " + rr + ".version_id FROM hf_reference " + rr + " WHERE " +
                            rr + ".comp_row_id IS NULL AND " + rr + ".id IN (" + references + "))");
            branches.push_back(versionSelect(n, q, std::move(terms), step.condition));
        }
        if (components) {
            std::vector<std::string> terms;
            if (limits_.latestOnly)
                terms.push_back(alias('v', n) + ".is_latest = 1");
            if (typeOfReferrer)
                terms.push_back(alias('c', n) + ".component_id = " + bind(*typeOfReferrer));
            terms.push_back(alias('c', n) + ".id IN (SELECT " + rr + ".comp_row_id FROM hf_reference " + rr + " WHERE " +
                            rr + ".comp_row_id IS NOT NULL AND " + rr + ".id IN (" + references + "))");
            branches.push_back(componentSelect(n, q, std::move(terms), step.condition));
        }
    }

    // ---- Conditions ----------------------------------------------------------

    static const SystemAttribute* systemAttribute(std::string_view name)
    {
        for (const SystemAttribute& a : kSystemAttributes)
            if (a.name == name)
                return &a;
        return nullptr;
    }

    static std::string systemColumn(const SystemAttribute& a, int n)
    {
        return alias(a.table, n) + "." + std::string(a.column);
    }

    static const char* valueTable(Level level) { return level.components ? "hf_comp_value" : "hf_value"; }
    static const char* ownerColumn(Level level) { return level.components ? "row_id" : "version_id"; }
    static std::string rowId(Level level) { return alias(level.components ? 'c' : 'v', level.n) + ".id"; }
    static std::string versionRowId(Level level)
    {
        return level.components ? alias('c', level.n) + ".version_id" : alias('v', level.n) + ".id";
    }

    std::string nextAlias(char table) { return alias(table, 100 + aliasCount_++); }

    // A condition as SQL; AND binds tighter than OR, so only an OR inside an
    // AND and a compound under NOT take parentheses. Their depth is bounded:
    // SQLite's parser refuses deeper nesting.
    std::string condition(const Condition& c, Level level, bool insideAnd = true, int depth = 0)
    {
        if (depth > kMaxSqlNesting)
            throw Exception(kErrQuerySyntax, "query too complex: conditions nested too deeply");
        switch (c.kind) {
        case Condition::Kind::And:
        case Condition::Kind::Or: {
            const bool all = c.kind == Condition::Kind::And;
            const bool wrap = !all && insideAnd;
            std::vector<std::string> parts;
            for (const Condition& child : c.children)
                parts.push_back(condition(child, level, all, depth + (wrap ? 1 : 0)));
            const std::string text = joined(parts, all ? " AND " : " OR ");
            return wrap ? "(" + text + ")" : text;
        }
        case Condition::Kind::Not: {
            const Condition& child = c.children.front();
            const bool compound = child.kind == Condition::Kind::And || child.kind == Condition::Kind::Or;
            const bool outside = underNot_;
            underNot_ = true;
            const std::string text = compound ? "NOT (" + condition(child, level, false, depth + 1) + ")"
                                              : "NOT " + condition(child, level, true, depth);
            underNot_ = outside;
            return text;
        }
        case Condition::Kind::FullText:
            return fullText(c, level);
        case Condition::Kind::Compare:
        case Condition::Kind::IsNull:
        case Condition::Kind::IsNotNull:
            break;
        }
        const std::string& name = c.attribute.name;
        const SystemAttribute* system = systemAttribute(name);
        // A value unlike the one given is tested on the row's own value:
        // the values that differ from it are most of the attribute's, which
        // an IN would read whole (SQLite: through the index, both sides of
        // the value), however few the rows tested.
        const bool unlike = c.kind == Condition::Kind::Compare &&
                            (c.op == CompareOp::NotEqual || c.op == CompareOp::NotLike);
        if ((perRow_ || unlike) && !system)
            return perRowCondition(c, level);
        if (missingKept(c, level)) {
            // Where it may find the rows, the versions that lack the value;
            // where it only tests the rows found otherwise (beside the
            // driving value rows, or under a NOT), each row's own by its
            // key: the versions of a value that most lack are many.
            const std::string x = nextAlias('x');
            std::string from;
            const std::string rows = valueRows(c, x, level, from);
            if (besideDriver_ || underNot_)
                return "EXISTS (SELECT 1 FROM " + from + " WHERE " + rows + " AND " + x + ".version_id = " +
                       rowId(level) + ")";
            return rowId(level) + " IN (SELECT " + x + ".version_id FROM " + from + " WHERE " + rows + ")";
        }
        // A missing value (or one there): no value row of the row's own (or
        // one), which the engine may look up by its key for each row tested
        // or read beside them all, whichever costs less; a NOT IN (or IN)
        // read every value the attribute has (SQLite: every value of the
        // library), however few the rows tested.
        if (c.kind != Condition::Kind::Compare && !system) {
            auto def = names_.attribute(name);
            if (!def)
                missingDefinition("attribute", name);
            const std::string x = nextAlias('x');
            // A value row holds its type's column (sqlschema.h): said, the
            // values' index of that column (partial, over values that hold
            // it) finds an attribute's rows, where few versions have one.
            const ValueColumn held = columnOfType(def->type);
            const std::string column =
                held == ValueColumn::None ? "" : " AND " + x + "." + columnName(held) + " IS NOT NULL";
            return std::string(c.kind == Condition::Kind::IsNull ? "NOT EXISTS" : "EXISTS") + " (SELECT 1 FROM " +
                   valueTable(level) + " " + x + " WHERE " + x + "." + ownerColumn(level) + " = " + rowId(level) +
                   " AND " + x + ".attr_id = " + bind(def->id) + column + ")";
        }
        if (system) {
            const std::string column = systemColumn(*system, level.n);
            if (c.kind != Condition::Kind::Compare)
                return column + (c.kind == Condition::Kind::IsNull ? " IS NULL" : " IS NOT NULL");
            const std::string test = comparison(c, column, system->type);
            return system->nullable ? "(" + column + " IS NOT NULL AND " + test + ")" : test;
        }
        const std::string x = nextAlias('x');
        std::string from;
        const std::string rows = valueRows(c, x, level, from);
        const std::string values = "SELECT " + x + "." + ownerColumn(level) + " FROM " + from + " WHERE " + rows;
        return rowId(level) + " IN (" + values + ")";
    }

    // The value rows (alias x) of the condition's attribute; for a
    // comparison, those whose value satisfies it. Into from goes what they
    // are read from: the level's value table, or for a LIKE that the
    // values' trigrams can answer, those trigrams joined to it.
    std::string valueRows(const Condition& c, const std::string& x, Level level, std::string& from)
    {
        const std::string& name = c.attribute.name;
        auto def = names_.attribute(name);
        if (!def)
            missingDefinition("attribute", name);
        // The versions that lack the value, where the store keeps them.
        from = std::string(missingKept(c, level) ? "hf_missing" : valueTable(level)) + " " + x;
        const std::string attr = bind(def->id);
        std::string rows = x + ".attr_id = " + attr;
        if (c.kind != Condition::Kind::Compare)
            return rows;
        const ValueColumn valueColumn = columnOfType(def->type);
        if (valueColumn == ValueColumn::None)
            invalidValue(name, "values of its type cannot be compared");
        const std::string column = x + "." + columnName(valueColumn);
        std::vector<std::string> pieces;
        if (c.op == CompareOp::Like && valueColumn == ValueColumn::Text)
            pieces = patternPieces(c.value.text, c.escape);
        if (pieces.empty()) {
            // SQLite weighs the text index's range of every value that is
            // not NULL (which the upper-cased index's condition needs said)
            // above the upper-cased index's equality, and read every value
            // of the attribute for UPPER(@a) = "X".
            if (c.attribute.upper && valueColumn == ValueColumn::Text && !level.components &&
                backend_.engine() == Engine::SQLite && c.op != CompareOp::Like && c.op != CompareOp::NotLike &&
                c.op != CompareOp::NotEqual)
                from += " INDEXED BY hf_value_upper_idx";
            return rows + " AND " + column + " IS NOT NULL AND " + comparison(c, column, def->type);
        }
        // The pattern decides whether the trigrams serve, so this
        // translation is not shared with texts that differ in it.
        const std::optional<RareWords> rare =
            backend_.trigramTables() ? std::nullopt : rareWordsPattern(pieces, level);
        // Words that rare make one plan for every pattern: the index finds
        // a few rows and LIKE tests them. Yet a database that sees the
        // patterns plans the statement again at every run once the library
        // is large (its estimate from the index's statistics then beats
        // that of a plan for any pattern), 0.3 ms for a search of 0.05:
        // bound out of its sight, both estimates are alike and it keeps
        // the one plan after its first runs.
        const bool rareWords = rare && rare->share <= kRareWordShare;
        const Binding own = rareWords ? Binding::Unplanned : Binding::Own;
        // Where only the rare words are looked up, the LIKE is tested on
        // the rows found: an UPPER(tval) LIKE is kept out of the index's
        // reach ("tval || ''" is no expression the index holds), else the
        // planner would hand the index its whole pattern again.
        const std::string tested = rare && c.attribute.upper ? "(" + column + " || '')" : column;
        rows += " AND " + column + " IS NOT NULL AND " + comparison(c, tested, def->type, own);
        if (backend_.trigramTables()) {
            if (def->id >= kGramAttrLimit)
                return rows;
            const std::string g = nextAlias('g'), grams = std::string(valueTable(level)) + "_gram";
            // CROSS JOIN: SQLite starts from the trigrams, which it would
            // otherwise weigh against the attribute's index as if the LIKE
            // were as selective there.
            from = grams + " " + g + " CROSS JOIN " + valueTable(level) + " " + x + " ON " + x + "." +
                   ownerColumn(level) + " = " + g + ".rowid % " + std::to_string(kGramOwnerLimit);
            gramAlias_ = g;
            // The attribute's own trigram rows, a range of row ids that the
            // trigram table seeks to in each trigram's list: an attribute
            // that few documents have is not read through the rows of every
            // value that holds the pattern.
            gramFirst_ = bind(def->id * kGramOwnerLimit);
            return rows + " AND " + g + "." + grams + " MATCH " + bind(gramPhrase(pieces)) + " AND " + g +
                   ".rowid BETWEEN " + gramFirst_ + " AND " + bind(def->id * kGramOwnerLimit + kGramOwnerLimit - 1);
        }
        gramIndex_ = true;
        rareWords_ = rareWords;
        commonWords_ = !rare && commonPattern(pieces, level);
        if (rare)
            return rows + " AND UPPER(" + column + ") LIKE " + bindAs(own, rare->pattern);
        if (c.attribute.upper)
            return rows;   // UPPER(tval) LIKE is what the index serves
        // A value that matches the pattern matches it upper-cased too when
        // both are (UPPER folds only ASCII letters, one for one), so this
        // test, which the index answers, drops none of its rows.
        std::string test = "UPPER(" + column + ") LIKE " + bind(upperAscii(c.value.text));
        test += c.escape ? " ESCAPE " + bind(upperAscii(*c.escape)) : std::string(backend_.likeWithoutEscape());
        return rows + " AND " + test;
    }

    // The pieces of a LIKE pattern that every text it matches holds as
    // they stand: the runs of plain ASCII characters between its wildcards
    // (and its other characters, whose bytes a trigram index may read
    // otherwise than as written), upper-cased; only the runs of three
    // characters or more, which trigrams can find. None when the escape
    // is not one plain character, or upper-casing would change it.
    static std::vector<std::string> patternPieces(const std::string& pattern, const std::optional<std::string>& escape)
    {
        std::vector<std::string> pieces;
        if (escape && (escape->size() != 1 || static_cast<unsigned char>((*escape)[0]) >= 0x80 ||
                       std::isalpha(static_cast<unsigned char>((*escape)[0]))))
            return pieces;
        std::string run;
        auto endRun = [&] {
            if (run.size() >= 3)
                pieces.push_back(upperAscii(run));
            run.clear();
        };
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            unsigned char ch = static_cast<unsigned char>(pattern[i]);
            if (escape && ch == static_cast<unsigned char>((*escape)[0]) && i + 1 < pattern.size()) {
                ch = static_cast<unsigned char>(pattern[++i]);
            } else if (ch == '%' || ch == '_') {
                endRun();
                continue;
            }
            if (ch >= 0x80 || ch == 0) {
                endRun();
                continue;
            }
            run += static_cast<char>(ch);
        }
        endRun();
        return pieces;
    }

    // A word that at most this share of the values holds is rare; so is
    // one at most kCommonWordFactor times as common as the rarest word.
    static constexpr double kRareWordShare = 0.01;
    static constexpr double kCommonWordFactor = 4;

    // The rare words of a LIKE's pieces as a pattern of their own, in their
    // order ("%W1%W2%"), which every text that the LIKE matches upper-cased
    // matches too, for the trigram index to look up in place of the whole
    // pattern. GIN steps through the list of each trigram it is given for
    // every value that the rarer ones name, so the words most values hold
    // (the "LAYOUT" of every drawing's title) would have a search for one
    // title read a list as long as the library; tested on the rows found,
    // they cost only those rows. The shares are the index's statistics
    // (what the planner weighs the pattern with). Nullopt where the whole
    // pattern goes to the index: no statistics yet, fewer than two words
    // of three characters or more (letters and digits, as the trigrams'
    // words are), or none much commoner than the rarest.
    struct RareWords {
        std::string pattern;
        double share = 0;   // of the values that hold the rarest
    };
    // The words of a LIKE's pieces that the trigrams' statistics weigh:
    // runs of three letters or digits or more, in their order.
    static std::vector<std::string> patternWords(const std::vector<std::string>& pieces)
    {
        std::vector<std::string> words;
        for (const std::string& piece : pieces) {
            std::string word;
            for (std::size_t i = 0; i <= piece.size(); ++i) {
                const unsigned char ch = i < piece.size() ? static_cast<unsigned char>(piece[i]) : ' ';
                if (std::isalnum(ch) && ch < 0x80) {
                    word += static_cast<char>(ch);
                    continue;
                }
                if (word.size() >= 3)
                    words.push_back(word);
                word.clear();
            }
        }
        return words;
    }

    // Is every word of the pieces held by more than kRareWordShare of the
    // values, by the statistics? Then the index's search for them steps
    // through lists that grow with the library, however few values hold
    // the whole pattern. False without statistics or words.
    bool commonPattern(const std::vector<std::string>& pieces, Level level) const
    {
        const std::vector<std::string> words = patternWords(pieces);
        for (const std::string& word : words) {
            const std::optional<double> share = backend_.shareOfValuesHolding(level.components, word);
            if (!share || *share <= kRareWordShare)
                return false;
        }
        return !words.empty();
    }

    std::optional<RareWords> rareWordsPattern(const std::vector<std::string>& pieces, Level level) const
    {
        const std::vector<std::string> words = patternWords(pieces);
        if (words.size() < 2)
            return std::nullopt;
        std::vector<double> shares;
        for (const std::string& word : words) {
            const std::optional<double> share = backend_.shareOfValuesHolding(level.components, word);
            if (!share)
                return std::nullopt;
            shares.push_back(*share);
        }
        const double rarest = *std::min_element(shares.begin(), shares.end());
        const double bound = std::max(kRareWordShare, kCommonWordFactor * rarest);
        std::string pattern = "%";
        bool left = false;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (shares[i] > bound)
                left = true;
            else
                pattern += words[i] + "%";
        }
        return left ? std::optional<RareWords>(RareWords{std::move(pattern), rarest}) : std::nullopt;
    }

    // An FTS5 query that holds every piece: each a quoted string, which the
    // trigram tokenizer reads as the phrase of its trigrams.
    static std::string gramPhrase(const std::vector<std::string>& pieces)
    {
        std::string out;
        for (const std::string& piece : pieces) {
            if (!out.empty())
                out += " AND ";
            out += '"';
            for (char ch : piece) {
                if (ch == '"')
                    out += '"';
                out += ch;
            }
            out += '"';
        }
        return out;
    }

    // column <op> ?value, column LIKE ?pattern [ESCAPE ?escape], with UPPER.
    // A pattern bound Own (or Unplanned) is bound as any other value, not as
    // one that another text of the same shape may bring (paramsForText).
    std::string comparison(const Condition& c, const std::string& column, int type, Binding binding = Binding::Shared)
    {
        const bool shared = binding == Binding::Shared;
        const std::string& name = c.attribute.name;
        const bool like = c.op == CompareOp::Like || c.op == CompareOp::NotLike;
        const bool textual = columnOfType(type) == ValueColumn::Text;
        if ((like || c.attribute.upper) && !textual)
            invalidValue(name, like ? "LIKE needs a text attribute" : "UPPER needs a text attribute");
        const std::string operand = c.attribute.upper ? "UPPER(" + column + ")" : column;
        if (like) {
            std::string test = operand + " LIKE " +
                               (shared ? bindText(c.value, c.value.text, true, type, name)
                                       : bindAs(binding, c.value.text));
            if (c.escape)
                test += " ESCAPE " + bind(*c.escape);
            else
                test += backend_.likeWithoutEscape();
            return c.op == CompareOp::NotLike ? "NOT (" + test + ")" : test;
        }
        return operand + " " + std::string(kSqlOperators[static_cast<int>(c.op)]) + " " +
               bindText(c.value, storedValue(c.value, type, name), false, type, name);
    }

    // The phrases' score (1 when they hold, else 0) compared with the
    // number; '&' binds tighter than '|', as AND does than OR.
    std::string fullText(const Condition& c, Level level)
    {
        if (c.op == CompareOp::Like || c.op == CompareOp::NotLike)
            throw Exception(kErrQuerySyntax, "a full-text condition is compared with a number");
        // The score is 1 or 0, so the comparison asks for the phrases to
        // hold, or not to, or for every version, or none: said so, a
        // version is found through the word index rather than each
        // version's score computed and compared.
        const double number = c.value.kind == Literal::Kind::Integer ? static_cast<double>(c.value.integer)
                                                                      : c.value.decimal;
        const bool whenHeld = scoreSatisfies(c.op, 1, number), whenNot = scoreSatisfies(c.op, 0, number);
        if (whenHeld == whenNot)
            return whenHeld ? "1 = 1" : "1 = 0";
        // The versions whose text holds the phrases: one SELECT for each
        // group of phrases joined by '&' (the first phrase's large objects,
        // whose version holds the next phrase too, …), the groups joined by
        // '|' as UNION ALL, all in one IN, which an engine answers from the
        // word index (an OR of two INs PostgreSQL tests version by version).
        std::vector<std::string> either;
        std::string group, groupVersion;
        for (std::size_t i = 0; i < c.terms.size(); ++i) {
            const auto& term = c.terms[i];
            const std::string f = nextAlias('f');
            const std::string lobs = "SELECT " + f + ".version_id FROM hf_lob " + f + " WHERE " + f +
                                     ".text_body IS NOT NULL AND " + phraseTest(term.phrase, term.escape, f);
            if (group.empty()) {
                group = lobs;
                groupVersion = f + ".version_id";
            } else {
                group += " AND " + groupVersion + " IN (" + lobs + ")";
            }
            if (i == c.terms.size() - 1 || c.connectives[i] == '|') {
                either.push_back(std::move(group));
                group.clear();
            }
        }
        return versionRowId(level) + (whenHeld ? " IN (" : " NOT IN (") + joined(either, " UNION ALL ") + ")";
    }

    static bool scoreSatisfies(CompareOp op, double score, double number)
    {
        switch (op) {
        case CompareOp::Equal: return score == number;
        case CompareOp::NotEqual: return score != number;
        case CompareOp::Less: return score < number;
        case CompareOp::LessEqual: return score <= number;
        case CompareOp::Greater: return score > number;
        case CompareOp::GreaterEqual: return score >= number;
        case CompareOp::Like:
        case CompareOp::NotLike: break;
        }
        return false;
    }

    // Does the text of the large object f hold the phrase? A phrase of plain
    // words holds when the text has those words, next to each other and in
    // that order, whatever their case: the word index answers. So does a
    // phrase whose only wildcard is a "%" at its end, right after a word: its
    // last word may go on. Any other wildcard (inside a word, or a "%" in
    // front) asks for a piece of text rather than words, which no word index
    // holds: the text is searched for the pattern, ignoring case.
    std::string phraseTest(const std::string& phrase, const std::optional<std::string>& escape, const std::string& f)
    {
        std::vector<std::string> words;
        std::string word;
        bool wildcard = false, prefix = false;
        const char escapeChar = escape && !escape->empty() ? (*escape)[0] : '\0';
        auto endWord = [&] {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        };
        for (std::size_t i = 0; i < phrase.size(); ++i) {
            char ch = phrase[i];
            bool literal = false;
            if (escape && ch == escapeChar && i + 1 < phrase.size()) {
                ch = phrase[++i];
                literal = true;
            }
            if (!literal && (ch == '%' || ch == '_')) {
                if (ch == '%' && i + 1 == phrase.size() && !word.empty())
                    prefix = true;
                else
                    wildcard = true;
                endWord();
                continue;
            }
            const unsigned char u = static_cast<unsigned char>(ch);
            if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80)
                word += ch;
            else
                endWord();
        }
        endWord();
        if (!wildcard && !words.empty())
            return backend_.wordMatch(f, bind(backend_.wordQuery(words, prefix)));
        std::string test = "UPPER(" + f + ".text_body) LIKE " + bind("%" + upperAscii(phrase) + "%");
        if (escape)
            test += " ESCAPE " + bind(upperAscii(*escape));
        else
            test += backend_.likeWithoutEscape();
        return test;
    }

    QueryNames& names_;
    const QueryLimits& limits_;
    const Query* query_ = nullptr;   // the query run translates
    bool besideDriver_ = false;  // the condition translated tests the rows that others drive
    bool underNot_ = false;      // it is under a NOT
    std::map<std::string, bool> missingKept_;   // by attribute name (missingKept)
    const Backend& backend_;
    std::vector<std::string> levels_;  // the common tables s0, s1 … in order
    std::vector<SqlValue> params_;
    std::vector<TextParam> textParams_;
    int aliasCount_ = 0;
    int componentBranches_ = 0;
    std::string driver_;   // alias of the value rows the root joins, if any
    std::string driverFrom_;   // and what they are read from
    std::string driverGrams_;  // the alias of the trigrams they are found by, if any
    std::string gramAlias_;    // that of the last value rows' trigrams
    std::string gramFirst_;    // and the first row id of their attribute (bound)
    std::string driverGramFirst_;  // that of the driving ones
    bool gramIndex_ = false;   // the last value rows are found through a trigram index
    bool rareWords_ = false;   // by the rare words of their pattern, found in few values
    bool orderedLimit_ = false;  // the results are the first few in the versions' order
    std::string headFrom_;     // the driving value rows among the attribute's first, if read so
    std::string headBranch_;   // and the versions' SELECT from them
    bool firstVersions_ = false;  // or the head is the library's first versions (firstVersionsHead)
    std::string headRest_;     // and the whole search after it, its count joined first
    std::string driverMatch_;  // the value rows that a LIKE through trigrams drives the root with, if any
    std::string typeFirstTables_;  // "hf_t AS …, hf_gate AS …, " when the root's items may be read first
    bool perRow_ = false;      // conditions read each row's own values by their key
    bool commonWords_ = false;  // the last value rows' pattern holds only words many values hold
    bool driverCommon_ = false;  // and the driving ones' do, looked up in a trigram index
};

}  // namespace

std::string aclGrantCondition(const std::string& aclCode, const std::string& user, const std::string& privilege)
{
    return "(" + aclCode + " = 0 OR EXISTS (SELECT 1 FROM hf_acl_rule acl_r JOIN hf_privset_member acl_m ON "
           "acl_m.set_id = acl_r.privset_id AND acl_m.priv_id = " + privilege + " WHERE acl_r.acl_id = " + aclCode +
           " AND (acl_r.patron_type = 2 OR (acl_r.patron_type = 0 AND acl_r.patron = " + user + ") OR "
           "(acl_r.patron_type = 1 AND EXISTS (SELECT 1 FROM hf_group acl_g JOIN hf_group_member acl_gm ON "
           "acl_gm.group_id = acl_g.id JOIN hf_user acl_u ON acl_u.id = acl_gm.user_id WHERE acl_g.name = "
           "acl_r.patron AND acl_u.name = " + user + ")))))";
}

const char* heldPartsQuery()
{
    return "SELECT CASE WHEN EXISTS (SELECT 1 FROM hf_comp_row) THEN 1 ELSE 0 END,"
           " CASE WHEN EXISTS (SELECT 1 FROM hf_reference) THEN 1 ELSE 0 END";
}

TypeItems countTypeItems(Store& store, const std::vector<std::int64_t>& typeIds)
{
    std::string ids;
    for (std::size_t n = 1; n <= typeIds.size(); ++n)
        ids += (n == 1 ? "?" : ", ?") + std::to_string(n);
    const std::string sql = "SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM hf_item WHERE type_id IN (" + ids +
                            ") LIMIT " + std::to_string(kFewTypeItems + 1) +
                            ") hf_t), (SELECT COUNT(*) FROM (SELECT 1 FROM hf_item LIMIT " +
                            std::to_string(2 * kFewTypeItems + 1) + ") hf_l)";
    TypeItems counted;
    store.select(sql, std::vector<SqlValue>(typeIds.begin(), typeIds.end()), [&](const ResultRow& r) {
        counted.type = r.integer(0);
        counted.library = r.integer(1);
        return false;
    });
    return counted;
}

static std::atomic<std::uint64_t> translations{0};

TranslatedQuery translateQuery(const holdfast::query::Query& query, QueryNames& names, const QueryLimits& limits,
                               const Backend& backend)
{
    ++translations;
    return Translator(names, limits, backend).run(query);
}

void paramsForText(const TranslatedQuery& query, const std::vector<holdfast::query::Token>& tokens,
                   std::vector<SqlValue>& params)
{
    params = query.params;
    for (const TextParam& p : query.textParams) {
        const std::string& text = tokens.at(p.token).text;
        // A pattern, and a text compared with text, are bound as written.
        if (p.asWritten || p.type == kAttrVarChar || p.type == kAttrChar) {
            params.at(p.param) = text;
            continue;
        }
        Literal literal;
        literal.kind = Literal::Kind::String;
        literal.text = text;
        params.at(p.param) = storedValue(literal, p.type, p.attribute);
    }
}

std::uint64_t translatedQueryCount()
{
    return translations.load();
}

}  // namespace hf::sql
