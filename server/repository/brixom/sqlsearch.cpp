// server/repository/brixom/sqlsearch.cpp — a parsed search turned into one
// SELECT of object ids. Part of the SQL module: the statement's text is made
// only of this file's fixed pieces (column expressions, operators,
// parentheses and links that the parser checked); names are looked up in the
// repository's definitions and every value of the search is bound.

#include "server/repository/brixom/sqlaccess.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <charconv>
#include <span>

namespace brx::sql {
namespace {

using search::Element;
using search::Operator;
using search::SearchError;
using search::Table;

// Dates are kept as UTC text "yyyyMMddTHHmmssZ", which sorts as time does.
enum class ColumnKind { Text, Integer, Date };

// A property of a table: a fixed column expression, or values in brx_value.
struct SearchColumn {
    // The expression uses the table aliases that statement() sets up, so it is valid only inside
    // that SELECT.
    std::string expression;       // empty: brx_value under name
    ColumnKind kind = ColumnKind::Text;
    std::string name;             // the value name
};

struct FixedColumn {
    const char* name;
    const char* expression;
    ColumnKind kind;
};

// The aliases are d for brx_document, v for brx_version and o for brx_object, which statement()
// joins for both Document and Version searches. A new entry may use only these. The check-out
// state is no column of its own: the CASE turns a set or NULL checkout_user into 1 or 0, so that
// it compares as an integer.
constexpr FixedColumn kDocumentSearchColumns[] = {
    {"brxId", "d.id", ColumnKind::Integer},
    {"brxDocType", "d.class_name", ColumnKind::Text},
    {"brxDocCurVerNum", "d.current_version", ColumnKind::Integer},
    {"brxDocCurVerCheckedOut", "CASE WHEN d.checkout_user IS NULL THEN 0 ELSE 1 END", ColumnKind::Integer},
    {"brxCheckoutUser", "d.checkout_user", ColumnKind::Text},
    {"brxVerId", "v.number", ColumnKind::Integer},
    {"brxVerFileName", "v.file_name", ColumnKind::Text},
    {"brxVerAvailStat", "v.online", ColumnKind::Integer},
    {"brxAddedByUser", "o.owner", ColumnKind::Text},
    {"brxDateAdded", "o.added", ColumnKind::Date},
};

// Only c (brx_custom) and o (brx_object) exist in a custom object search; d and v would not
// resolve there.
constexpr FixedColumn kCustomSearchColumns[] = {
    {"brxId", "c.id", ColumnKind::Integer},
    {"brxCustObjClassName", "c.class_name", ColumnKind::Text},
    {"brxCustObjType", "c.type", ColumnKind::Text},
    {"brxCustObjKey", "c.object_key", ColumnKind::Text},
    {"brxAddedByUser", "o.owner", ColumnKind::Text},
    {"brxDateAdded", "o.added", ColumnKind::Date},
};

// Compares without regard to case, byte by byte. The cast to unsigned char is needed because
// tolower() is undefined for negative values.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// brxCustObj<kind><n>: its canonical name and whether it holds integers.
std::optional<SearchColumn> numberedCustomColumn(std::string_view name)
{
    // The families and how many numbers each has: brxCustObjString1 to 10 exist,
    // brxCustObjString11 does not and ends as a SearchError in column(). The Text family has the
    // one member that the repository's seed writes for its control object.
    static constexpr struct {
        const char* stem;
        int count;
        ColumnKind kind;
    } kFamilies[] = {{"brxCustObjString", 10, ColumnKind::Text},
                     {"brxCustObjLongString", 5, ColumnKind::Text},
                     {"brxCustObjInteger", 10, ColumnKind::Integer},
                     {"brxCustObjDate", 5, ColumnKind::Date},
                     {"brxCustObjText", 1, ColumnKind::Text}};
    for (const auto& f : kFamilies)
        for (int n = 1; n <= f.count; ++n) {
            const std::string canonical = f.stem + std::to_string(n);
            // The canonical spelling is returned, not the caller's, because brx_value.name is
            // compared exactly: "BRXCUSTOBJSTRING2" must become "brxCustObjString2" to find its
            // rows.
            if (sameName(name, canonical))
                return SearchColumn{"", f.kind, canonical};
        }
    return std::nullopt;
}

// Builds the text and the parameter list side by side. Each value is pushed to params_ first, and
// its placeholder is then numbered by the new size, so ?3 is params_[2]. Because placeholders
// carry numbers, pieces may be joined in another order than their values were pushed, and one
// value may be used several times.
class SearchTranslation {
public:
    SearchTranslation(Store& store, const search::Query& query) : store_(store), query_(query) {}

    // Fixed columns come first and so win over a description of the same name: brxDocType is read
    // from brx_document although the seed also describes it. Other document properties must be
    // described under object type 1, and that lookup compares the name exactly, unlike the fixed
    // names. An unknown name is a SearchError.
    SearchColumn column(const std::string& name)
    {
        const bool custom = query_.table == Table::CustomObject;
        for (const auto& c : custom ? std::span<const FixedColumn>(kCustomSearchColumns) : std::span<const FixedColumn>(kDocumentSearchColumns))
            if (sameName(name, c.name))
                return {c.expression, c.kind, c.name};
        if (custom) {
            if (auto numbered = numberedCustomColumn(name))
                return *numbered;
        } else if (auto d = store_.description(1, name)) {
            // Description type 3 is searched as integers, type 7 as dates and everything else as
            // text.
            return {"", d->type == 3 ? ColumnKind::Integer : d->type == 7 ? ColumnKind::Date : ColumnKind::Text, d->name};
        }
        throw SearchError("no property " + name + " in the table");
    }

    // The whole text must be one 64-bit integer: "-7" gives -7, while "", "+7", "7 " and "7a" give
    // nothing, as does a number too large. integerText() in sqlstore.cpp goes by the same rule
    // when it fills brx_value.number; the two must agree, or values would be compared with numbers
    // that were never stored.
    static std::optional<std::int64_t> integerValue(const std::string& text)
    {
        std::int64_t v = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || ec != std::errc() || p != text.data() + text.size())
            return std::nullopt;
        return v;
    }

    // '*' and '?' are wildcards besides '%' and '_'.
    static std::string likePattern(const std::string& value)
    {
        std::string out = value;
        for (char& c : out) {
            if (c == '*')
                c = '%';
            else if (c == '?')
                c = '_';
        }
        return out;
    }

    // A date is compared as its UTC text; an integer given for it counts
    // seconds since 1970.
    static std::string dateValue(const search::Condition& c)
    {
        // 86400 becomes "19700102T000000Z". A text of digits alone is taken as seconds too, so
        // "20240101" is a moment in August 1970 and not a day in 2024.
        if (auto seconds = integerValue(c.value)) {
            const std::time_t t = static_cast<std::time_t>(*seconds);
            std::tm tm{};
            if (!gmtime_r(&t, &tm))
                throw SearchError("a time out of range for " + c.property);
            // Large enough for six integers of any width plus the letters.
            char out[96];
            std::snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min, tm.tm_sec);
            return out;
        }
        const std::string& v = c.value;
        // Only the shape is tested: eight digits, T, six digits, Z. The size comes first, since
        // the later tests index up to position 15.
        const bool shaped = v.size() == 16 && v[8] == 'T' && v[15] == 'Z' &&
                            std::all_of(v.begin(), v.begin() + 8, [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }) &&
                            std::all_of(v.begin() + 9, v.begin() + 15, [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
        if (!shaped)
            throw SearchError("not a date for " + c.property + ": " + v);
        return v;
    }

    // Turns one comparison into SQL. Dates are brought to the stored text form first, so that
    // comparing texts compares times. LIKE leaves a date's value alone, so "2024*" matches every
    // stored date of that year.
    std::string condition(const search::Condition& c)
    {
        SearchColumn col = column(c.property);
        const bool likeTest = c.op == Operator::Like || c.op == Operator::NotLike;
        if (col.kind == ColumnKind::Date && !likeTest) {
            search::Condition asText = c;
            asText.value = dateValue(c);
            col.kind = ColumnKind::Text;
            // exactText keeps the value from being tried as a number.
            return textCondition(col, asText, true);
        }
        return textCondition(col, c, false);
    }

    // Produces either a test on a fixed column or an EXISTS over brx_value. For a described
    // property Status with the test > "4", the parameters are 4 and "Status" and the text is
    // EXISTS (... x.name = ?2 AND x.number > ?1).
    std::string textCondition(const SearchColumn& col, const search::Condition& c, bool exactText)
    {
        const bool like = c.op == Operator::Like || c.op == Operator::NotLike;
        // Indexed by the Operator value, so the order here must follow the enumeration. Like and
        // NotLike never reach it.
        static constexpr const char* kComparisons[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
        std::optional<std::int64_t> number = exactText ? std::nullopt : integerValue(c.value);
        // Integers compare as numbers; texts that look like integers too, when
        // ordered (a status "10" is above "4").
        const bool numeric = !like && number &&
                             (col.kind == ColumnKind::Integer ||
                              (c.op != Operator::Equal && c.op != Operator::NotEqual));
        if (col.kind == ColumnKind::Integer && !like && !number)
            throw SearchError("not an integer for " + c.property + ": " + c.value);
        std::string test;
        if (like) {
            // Both sides of LIKE go through UPPER, so letter case plays no part.
            params_.push_back(likePattern(c.value));
            test = " LIKE UPPER(?" + std::to_string(params_.size()) + ")";
        } else {
            if (numeric)
                params_.push_back(*number);
            else
                params_.push_back(c.value);
            test = std::string(kComparisons[static_cast<int>(c.op)]) + "?" + std::to_string(params_.size());
        }
        const std::string negate = c.op == Operator::NotLike ? "NOT " : "";
        if (!col.expression.empty()) {
            std::string lhs = col.expression;
            // The cast lets LIKE work on integer columns as well.
            if (like)
                lhs = "UPPER(CAST(" + lhs + " AS TEXT))";
            else if (numeric && col.kind != ColumnKind::Integer)
                lhs = "CAST(" + lhs + " AS INTEGER)";
            return negate + "(" + lhs + test + ")";
        }
        params_.push_back(col.name);
        const std::string nameParam = "?" + std::to_string(params_.size());
        // x.number is NULL for values that are no integers, so such values never match a numeric
        // comparison.
        std::string lhs = like ? "UPPER(x.value)" : numeric ? "x.number" : "x.value";
        // The negation stands outside EXISTS: NOT LIKE holds when no value of the property
        // matches, and so also for an object that has no such value.
        return negate + "EXISTS (SELECT 1 FROM brx_value x WHERE x.object_id = o.id AND x.name = " + nameParam +
               " AND " + lhs + test + ")";
    }

    // A phrase as the word index's query: every word quoted, so that nothing
    // in it is read as an operator of the index.
    std::string contentCondition(const search::ContentCondition& c)
    {
        // The index is reached through v, which a custom object search does not join.
        if (query_.table == Table::CustomObject)
            throw SearchError("custom objects have no contents");
        std::vector<std::string> words;
        std::string word;
        // The added space ends the last word, so no extra step is needed after the loop.
        for (char ch : c.phrase + " ") {
            if (std::isspace(static_cast<unsigned char>(ch))) {
                if (!word.empty())
                    words.push_back(std::move(word));
                // A moved-from string has no known content; clearing it makes it empty again for
                // the next word.
                word.clear();
            } else {
                // Inside a quoted string of the index's query language a quote is written twice.
                word += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            }
        }
        if (words.empty())
            throw SearchError("an empty phrase");
        std::string match;
        // Words in order at distance 0 become one quoted phrase: red car gives "red car".
        // Otherwise each word is quoted by itself inside NEAR, and a distance of 0 becomes 10:
        // NEAR("red" "car", 10).
        if (c.inOrder && c.distance == 0) {
            match = "\"";
            for (std::size_t i = 0; i < words.size(); ++i)
                match += (i ? " " : "") + words[i];
            match += "\"";
        } else {
            match = "NEAR(";
            for (std::size_t i = 0; i < words.size(); ++i)
                match += (i ? " \"" : "\"") + words[i] + "\"";
            match += ", " + std::to_string(c.distance == 0 ? 10 : c.distance) + ")";
        }
        params_.push_back(match);
        // The word index uses brx_version.row_id as its rowid, so a hit is a version, not a
        // document.
        return "v.row_id IN (SELECT rowid FROM brx_word WHERE brx_word MATCH ?" + std::to_string(params_.size()) + ")";
    }

    // Writes the elements out in the order given and does not check their balance; it relies on
    // the parser for that.
    std::string expression(const std::vector<Element>& elements)
    {
        std::string out;
        for (const Element& e : elements) {
            switch (e.kind) {
            case Element::Open: out += "("; break;
            case Element::Close: out += ")"; break;
            case Element::And: out += " AND "; break;
            case Element::Or: out += " OR "; break;
            case Element::Not: out += "NOT "; break;
            case Element::Test: out += condition(e.condition); break;
            case Element::Content: out += contentCondition(e.content); break;
            }
        }
        return out;
    }

    std::string orderTerm(const search::Order& o)
    {
        const SearchColumn col = column(o.property);
        std::string term;
        if (!col.expression.empty()) {
            term = col.expression;
        } else {
            // A property may hold several values, so MIN picks the one to sort by. Objects without
            // the property yield NULL, which SQLite places first in ascending order.
            params_.push_back(col.name);
            term = std::string("(SELECT MIN(") + (col.kind == ColumnKind::Integer ? "x.number" : "x.value") +
                   ") FROM brx_value x WHERE x.object_id = o.id AND x.name = ?" + std::to_string(params_.size()) + ")";
        }
        return term + (o.descending ? " DESC" : " ASC");
    }

    // Puts together the joins, the conditions and the order. All parts are linked with AND and
    // each stands in its own parentheses or EXISTS, so an OR within the search cannot reach past
    // the folder or permission condition.
    std::string statement(const Searcher& who, const std::optional<std::int64_t>& inFolder)
    {
        for (const auto& f : query_.fields)
            if (query_.table == Table::CustomObject || !sameName(f, "brxDocProtected"))
                column(f);   // a selected name must exist too; protection is the searcher's, read per row
        std::string text;
        std::string idColumn;
        switch (query_.table) {
        case Table::Document:
            // The join on current_version yields one row per document, so file name and content
            // tests see the current version only.
            text = "SELECT d.id FROM brx_document d JOIN brx_object o ON o.id = d.id"
                   " JOIN brx_version v ON v.document_id = d.id AND v.number = d.current_version";
            idColumn = "d.id";
            break;
        case Table::Version:
            // One row per version: older versions are found too, and the result holds row ids of
            // versions instead of document ids.
            text = "SELECT v.row_id FROM brx_version v JOIN brx_document d ON d.id = v.document_id"
                   " JOIN brx_object o ON o.id = d.id";
            idColumn = "v.row_id";
            break;
        case Table::CustomObject:
            text = "SELECT c.id FROM brx_custom c JOIN brx_object o ON o.id = c.id";
            idColumn = "c.id";
            break;
        }
        std::vector<std::string> parts;
        if (!query_.where.empty())
            parts.push_back("(" + expression(query_.where) + ")");
        if (!query_.contents.empty()) {
            std::string contents = "(" + expression(query_.contents) + ")";
            // At this point the only part is the property condition, so back() is that one. The
            // outer parentheses keep the OR together when more conditions follow.
            if (!parts.empty() && query_.contentLink == Element::Or)
                parts.back() = "(" + parts.back() + " OR " + contents + ")";
            else
                parts.push_back(contents);
        }
        if (inFolder) {
            if (query_.table == Table::CustomObject)
                throw SearchError("custom objects are filed in no folder");
            params_.push_back(*inFolder);
            parts.push_back("EXISTS (SELECT 1 FROM brx_filing f WHERE f.document_id = d.id AND f.folder_id = ?" +
                            std::to_string(params_.size()) + ")");
        }
        // Administrators skip the permission test. For others the object must be their own or
        // carry a row of level 1 or higher for the user (16) or one of the user's groups (17). The
        // user's name is bound once and used three times.
        if (!who.administrator) {
            params_.push_back(who.user);
            const std::string user = "?" + std::to_string(params_.size());
            parts.push_back("(o.owner = " + user +
                            " OR EXISTS (SELECT 1 FROM brx_permission p WHERE p.object_id = o.id AND p.level >= 1"
                            " AND ((p.grantee_type = 16 AND p.grantee = " + user +
                            ") OR (p.grantee_type = 17 AND p.grantee IN (SELECT g.name FROM brx_group g"
                            " JOIN brx_group_member m ON m.group_id = g.id JOIN brx_user u ON u.id = m.user_id"
                            " WHERE u.name = " + user + ")))))");
        }
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i ? " AND " : " WHERE ") + parts[i];
        text += " ORDER BY ";
        for (const auto& o : query_.order)
            text += orderTerm(o) + ", ";
        // The id comes last so that rows with equal sort values still have a fixed order; it also
        // keeps the list from ending in a comma or being empty.
        text += idColumn;
        return text;
    }

    // Filled by statement(), so it is to be read only after that call.
    const std::vector<SqlValue>& params() const { return params_; }

private:
    Store& store_;
    const search::Query& query_;
    std::vector<SqlValue> params_;
};

}  // namespace

// For a Version search the result holds version row ids, which Store::versionByRow() resolves; for
// the other tables it holds object ids. Bad names or values throw SearchError before any SQL runs.
std::vector<std::int64_t> Store::search(const search::Query& query, const Searcher& who,
                                        const std::optional<std::int64_t>& inFolder)
{
    SearchTranslation translation(*this, query);
    const std::string text = translation.statement(who, inFolder);
    std::vector<std::int64_t> ids;
    // Run once and not kept: the text changes with the search, and keeping each one would make the
    // store's statement map grow without end.
    StoreAccess::runOnce(*this, text, translation.params(), [&](const Row& r) {
        ids.push_back(r.integer(0));
        return true;
    });
    return ids;
}

}  // namespace brx::sql
