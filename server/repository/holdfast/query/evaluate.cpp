// server/repository/holdfast/query/evaluate.cpp — the queries of a
// connection: evaluate (every result at once) and execute (a cursor that
// hands the results out in batches).
//
// Options, read up to the entry "End":
//   "MAX_RESULTS"      at most that many results; 0 (or absent): no limit;
//   "RETRIEVE_OPTION"  with the bit 0x100, only the latest version of each
//                      item takes part; otherwise every version. The items
//                      read their links (0x800) and large objects (0x4,
//                      0x200, 0x400) at once when it asks for them, else
//                      when first asked for them;
//   "PREFETCH_SIZE"    the cursor builds items ahead in batches of that size;
//   "PROJECTION_LIST_SIZE", "PROJECTION_LIST": accepted; items come whole.
// A cursor takes the result rows when it is opened and builds the items
// batch by batch; an item deleted in between is left out. Only items the
// user may read are results: the filter is part of the query, so limits and
// counts are of readable items.
//
// Errors: kErrQuerySyntax (7015) for a text outside the query language or
// too complex for it; kErrItemTypeMissing (7087) for an item type,
// component type, attribute or link type that the repository lacks;
// kErrInvalidValue for a value its attribute's type cannot be compared with;
// kErrInvalidArgument for a language other than 7 or a bad option value.

#include "server/repository/holdfast/holdfast.h"
#include "server/repository/holdfast/query/lexer.h"
#include "server/repository/holdfast/query/parser.h"
#include "server/repository/holdfast/session.h"
#include "server/repository/holdfast/sqlquery.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <functional>

namespace hf {

namespace {

constexpr std::size_t kDefaultPrefetch = 500;
constexpr std::int64_t kMaxPrefetch = 100000;

struct QuerySettings {
    sql::QueryLimits limits;
    // What each found item reads at once (links and large objects only when
    // asked; else when first used). Without the option: everything.
    int retrieve = kRetrieveAttributes | kRetrieveContent | kRetrieveLinks;
    std::size_t prefetch = kDefaultPrefetch;
};

std::int64_t optionNumber(const std::string& name, const Value& value)
{
    try {
        return value.asLong();
    } catch (const Exception&) {
        throw Exception(kErrInvalidArgument, "query option " + name + " is not a number");
    }
}

QuerySettings readOptions(const QueryOptions& options)
{
    QuerySettings settings;
    for (const auto& [name, value] : options) {
        if (name == "End")
            break;
        if (name == "MAX_RESULTS") {
            const std::int64_t n = optionNumber(name, value);
            if (n < 0)
                throw Exception(kErrInvalidArgument, "query option MAX_RESULTS is negative");
            if (n > 0)
                settings.limits.maxResults = n;
        } else if (name == "RETRIEVE_OPTION") {
            const std::int64_t option = optionNumber(name, value);
            settings.limits.latestOnly = (option & kRetrieveLatestVersion) != 0;
            settings.retrieve = static_cast<int>(option & 0x7FFFFFFF);
        } else if (name == "PREFETCH_SIZE") {
            const std::int64_t n = optionNumber(name, value);
            if (n < 1)
                throw Exception(kErrInvalidArgument, "query option PREFETCH_SIZE must be at least 1");
            settings.prefetch = static_cast<std::size_t>(std::min(n, kMaxPrefetch));
        }
    }
    return settings;
}

// One result row of the translated query (sqlquery.h).
struct ResultRef {
    std::int64_t kind = 0;
    std::int64_t id = 0;
    std::int64_t owner = 0;
    std::int64_t componentType = 0;
    std::int64_t rank = 0;
    // The head of the version (of a component row: of the version holding
    // it), kept when the items are built in the query's own transaction,
    // and whether the repository held any component rows and references
    // then.
    std::optional<sql::ItemRecord> head;
    bool componentRows = true;
    bool references = true;
};

detail::Session& openSession(const std::shared_ptr<detail::Session>& session)
{
    if (!session || !session->isOpen())
        throw Exception(kErrNotConnected, "not connected");
    return *session;
}

// Names of a query resolved through the session's cache of definitions:
// the item types first, then the attributes of those types, then the
// attribute definitions of the repository.
class SessionNames final : public sql::QueryNames {
public:
    explicit SessionNames(detail::Session& session) : session_(session) {}

    std::optional<Type> type(const std::string& name) override
    {
        auto info = session_.typeInfo(name);
        if (!info)
            return std::nullopt;
        types_.push_back(info);
        return Type{info->row.id, info->row.kind};
    }

    std::optional<Attribute> attribute(const std::string& name) override
    {
        for (const auto& info : types_)
            for (const auto& def : info->attributes)
                if (def.name == name)
                    return Attribute{def.id, def.typeCode};
        auto def = session_.store().attrDef(name);
        if (!def)
            return std::nullopt;
        return Attribute{def->id, def->typeCode};
    }

    std::optional<std::int64_t> linkType(const std::string& name) override
    {
        auto row = session_.store().named(sql::NamedKind::LinkType, name);
        return row ? std::optional<std::int64_t>(row->id) : std::nullopt;
    }

    // Counted once a translation, which the session keeps: the item types
    // found large are remembered, so that their searches count nothing.
    bool fewAmongMany(const std::vector<std::int64_t>& typeIds) override
    {
        const auto counted = countedTypes(typeIds);
        return counted && counted->fewAmongMany();
    }

    bool manyItems(const std::vector<std::int64_t>& typeIds) override
    {
        const auto counted = countedTypes(typeIds);
        return !counted || counted->type > sql::kFewTypeItems;
    }

    // From the types the query named, as the session's definitions hold
    // them.
    bool typesHoldAttribute(const std::vector<std::int64_t>& typeIds, std::int64_t attributeId) override
    {
        return !typeIds.empty() && std::all_of(typeIds.begin(), typeIds.end(), [&](std::int64_t id) {
            return std::any_of(types_.begin(), types_.end(), [&](const auto& info) {
                return info->row.id == id &&
                       std::any_of(info->attributes.begin(), info->attributes.end(),
                                   [&](const auto& def) { return def.id == attributeId; });
            });
        });
    }

private:
    // The types' items counted (sql::countTypeItems), or nothing where one
    // of them was found to hold more than sql::kFewTypeItems.
    std::optional<sql::TypeItems> countedTypes(const std::vector<std::int64_t>& typeIds)
    {
        std::set<std::int64_t>& many = session_.manyItemTypes();
        if (std::any_of(typeIds.begin(), typeIds.end(), [&](std::int64_t id) { return many.count(id) != 0; }))
            return std::nullopt;
        const sql::TypeItems counted = sql::countTypeItems(session_.store(), typeIds);
        if (counted.type > sql::kFewTypeItems && typeIds.size() == 1)
            many.insert(typeIds.front());
        return counted;
    }

    detail::Session& session_;
    std::vector<std::shared_ptr<const detail::TypeInfo>> types_;
};

// The key of a translation: the query's tokens. With openValues, a string
// that stands where a value is compared (after a comparison operator or
// LIKE) is left out, so that texts that differ only in such values share one
// translation; the link type of a link step stays in, since the translation
// resolves it. Each token is its kind, then its text ended by a byte that no
// token's text holds, or a string's length and characters. The positions of
// the strings left out go to openStrings. Appended to shape.
void appendQueryShape(std::string& shape, const std::vector<holdfast::query::Token>& tokens, bool openValues,
                      std::vector<std::size_t>* openStrings)
{
    using holdfast::query::TokenKind;
    const auto isName = [&](std::size_t i, std::string_view name) {
        const std::string& t = tokens[i].text;
        if (tokens[i].kind != TokenKind::Name || t.size() != name.size())
            return false;
        for (std::size_t k = 0; k < t.size(); ++k)
            if ((t[k] >= 'a' && t[k] <= 'z' ? static_cast<char>(t[k] - 'a' + 'A') : t[k]) != name[k])
                return false;
        return true;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        shape += static_cast<char>('A' + static_cast<int>(token.kind));
        if (token.kind != TokenKind::String) {
            shape += token.text;
            shape += '\0';
            continue;
        }
        const bool value = i > 0 && ((tokens[i - 1].kind == TokenKind::Operator && !(i > 1 && isName(i - 2, "LINKTYPE"))) ||
                                     isName(i - 1, "LIKE"));
        if (openValues && value) {
            if (openStrings)
                openStrings->push_back(i);
            continue;
        }
        char length[24];
        const auto written = std::to_chars(length, length + sizeof length, token.text.size());
        shape.append(length, written.ptr);
        shape += ':';
        shape += token.text;
    }
}

// The key of a translation: prefix, a letter for the kind of key, the shape.
std::string translationKey(std::string_view prefix, char kind, std::string_view text,
                           const std::vector<holdfast::query::Token>& tokens, bool openValues,
                           std::vector<std::size_t>* openStrings)
{
    std::string key;
    // The shape holds about the text's characters and two more a token.
    key.reserve(prefix.size() + 1 + text.size() + 2 * tokens.size() + 16);
    key += prefix;
    key += kind;
    appendQueryShape(key, tokens, openValues, openStrings);
    return key;
}

using ReadQueryText = detail::Session::ReadQueryText;

// Reads the string whose opening quote is at text[open] as the lexer does
// (a doubled quote stands for one) into out; the position after its closing
// quote, or npos for a string the lexer refuses (NUL, no closing quote).
std::size_t readQuotedString(std::string_view text, std::size_t open, std::string& out)
{
    out.clear();
    for (std::size_t i = open + 1;;) {
        std::size_t stop = i;
        while (stop < text.size() && text[stop] != '"' && text[stop] != '\0')
            ++stop;
        if (stop == text.size() || text[stop] == '\0')
            return std::string_view::npos;
        out.append(text.substr(i, stop - i));
        if (stop + 1 < text.size() && text[stop + 1] == '"') {
            out.push_back('"');
            i = stop + 2;
            continue;
        }
        return stop + 1;
    }
}

// Does the text read as the frame does (the same characters outside its
// strings, whose characters the frame leaves out and whose quotes it
// keeps)? Its strings' texts go to strings.
bool matchesFrame(std::string_view text, std::string_view frame, std::vector<std::string>& strings)
{
    std::size_t f = 0, count = 0;
    for (std::size_t t = 0; t < text.size();) {
        // The characters up to the next string, compared at once.
        const std::size_t quote = std::min(text.find('"', t), text.size());
        if (quote > t) {
            const std::size_t run = quote - t;
            if (frame.size() - f < run || frame.compare(f, run, text.substr(t, run)) != 0)
                return false;
            t = quote;
            f += run;
            continue;
        }
        if (f + 1 >= frame.size() || frame[f] != '"' || frame[f + 1] != '"')
            return false;
        f += 2;
        if (strings.size() <= count)
            strings.emplace_back();
        if ((t = readQuotedString(text, t, strings[count++])) == std::string_view::npos)
            return false;
    }
    strings.resize(count);
    return f == frame.size();
}

// The frame of a text the lexer has read.
std::string frameOf(std::string_view text)
{
    std::string frame, scratch;
    for (std::size_t t = 0; t < text.size();) {
        const std::size_t quote = text.find('"', t);
        if (quote == std::string_view::npos) {
            frame.append(text.substr(t));
            break;
        }
        frame.append(text.substr(t, quote - t));
        frame += "\"\"";
        if ((t = readQuotedString(text, quote, scratch)) == std::string_view::npos)
            break;   // not so for a text the lexer has read
    }
    return frame;
}

// Reads the text into read, which holds the text the session read last: a
// text that differs from that one only inside its strings takes its tokens
// with those strings' texts, so it is not read again; its shape is made
// again only when a string other than a compared value has changed.
void readQueryText(std::string_view text, ReadQueryText& read)
{
    std::vector<std::string>& strings = read.scratch;
    if (read.ok && matchesFrame(text, read.frame, strings) && strings.size() == read.stringTokens.size()) {
        bool shapeChanged = false;
        for (std::size_t k = 0; k < strings.size(); ++k) {
            const std::size_t at = read.stringTokens[k];
            std::string& held = read.tokens[at].text;
            if (held == strings[k])
                continue;
            held.swap(strings[k]);
            if (std::find(read.openStrings.begin(), read.openStrings.end(), at) == read.openStrings.end())
                shapeChanged = true;
        }
        if (shapeChanged) {
            read.shape.clear();
            read.openStrings.clear();
            appendQueryShape(read.shape, read.tokens, true, &read.openStrings);
        }
        return;
    }
    auto lexed = holdfast::query::tokenize(text);
    read.ok = lexed.ok;
    read.tokens = std::move(lexed.tokens);
    read.shape.clear();
    read.openStrings.clear();
    read.stringTokens.clear();
    read.frame.clear();
    if (!read.ok)
        return;
    appendQueryShape(read.shape, read.tokens, true, &read.openStrings);
    for (std::size_t i = 0; i < read.tokens.size(); ++i)
        if (read.tokens[i].kind == holdfast::query::TokenKind::String)
            read.stringTokens.push_back(i);
    read.frame = frameOf(text);
}

// Whether the repository holds any component rows and references, in the
// snapshot of the running transaction: the translation keeps what it found
// for later runs in the same snapshot, which need not look again.
sql::HeldParts heldParts(sql::Store& store, const sql::TranslatedQuery& query)
{
    const auto version = store.snapshotVersion();
    if (version && query.held && query.held->first == *version)
        return query.held->second;
    sql::HeldParts held;
    store.select(sql::heldPartsQuery(), {}, [&](const sql::ResultRow& r) {
        held.componentRows = r.integer(0) != 0;
        held.references = r.integer(1) != 0;
        return false;
    });
    if (version)
        query.held.emplace(*version, held);
    return held;
}

// The key of a query's translations before its shape: the definitions'
// generation, the limits and the reader. Each part is ended by a byte that
// no part holds, or its length says where it ends.
// Appended to prefix.
void appendTranslationPrefix(std::string& prefix, const std::string& generation, const sql::QueryLimits& limits)
{
    const auto appendNumber = [&](std::int64_t n) {
        char digits[24];
        prefix.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    };
    prefix += generation;
    prefix += '\0';
    prefix += limits.latestOnly ? '1' : '0';
    if (limits.maxResults)
        appendNumber(*limits.maxResults);
    else
        prefix += '-';
    prefix += '\0';
    if (limits.reader) {
        appendNumber(limits.reader->privilegeId);
        prefix += ':';
        appendNumber(static_cast<std::int64_t>(limits.reader->user.size()));
        prefix += ':';
        prefix += limits.reader->user;
    }
    prefix += '\0';
}

bool sameReader(const std::optional<sql::QueryReader>& a, const std::optional<sql::QueryReader>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->privilegeId == b->privilegeId && a->user == b->user;
}

// The translation of the text kept under the generation and the limits
// (with their reader), null when there is none. The key of its shape is
// left in the session's scratch room, the exact key in exactKey when it was
// looked for under that one; bound points at the parameters of the text when
// they are not the translation's own.
std::shared_ptr<const sql::TranslatedQuery> keptTranslation(detail::Session& session, std::string_view text,
                                                            const ReadQueryText& read, const std::string& generation,
                                                            const sql::QueryLimits& limits, std::string& exactKey,
                                                            const std::vector<sql::SqlValue>*& bound)
{
    detail::Session::QueryScratch& scratch = session.queryScratch();
    std::string& shapeKey = scratch.key;
    shapeKey.clear();
    appendTranslationPrefix(shapeKey, generation, limits);
    const std::size_t prefixSize = shapeKey.size();
    if (!read.ok)
        return nullptr;
    shapeKey += 'S';
    shapeKey += read.shape;
    if (auto translated = session.translatedQuery(shapeKey)) {
        sql::paramsForText(*translated, read.tokens, scratch.params);
        bound = &scratch.params;
        return translated;
    }
    exactKey = translationKey(std::string_view(shapeKey).substr(0, prefixSize), 'T', text, read.tokens, false,
                              nullptr);
    return session.translatedQuery(exactKey);
}

// The reference of a result row of the translated query; with keepHead,
// the head of its version too.
ResultRef resultRefOf(const sql::ResultRow& r, bool keepHead)
{
    // A version's row leaves owner, component type and rank NULL.
    const std::int64_t kind = r.integer(0);
    ResultRef ref = kind == sql::kResultVersion
                        ? ResultRef{kind, r.integer(1), 0, 0, 0, std::nullopt}
                        : ResultRef{kind, r.integer(1), r.integer(2), r.integer(3), r.integer(4), std::nullopt};
    if (keepHead)
        sql::readItemHead(r, sql::kResultHeadColumn, ref.head.emplace());
    return ref;
}

// The result rows of the query translated under the generation and the
// limits (with their reader). A text translated before, with the same
// limits and reader and unchanged definitions, is not parsed again; nor is
// one that differs from it only in the values it compares, which are bound
// anew. With keptOnly, only such a kept translation is run: nullopt when
// there is none.
std::optional<std::vector<ResultRef>> runTranslated(detail::Session& session, std::string_view text,
                                                    const ReadQueryText& read,
                                                    const std::string& generation, const sql::QueryLimits& limits,
                                                    bool keepHeads, bool keptOnly)
{
    sql::Store& store = session.store();
    std::string exactKey;
    const std::vector<sql::SqlValue>* bound = nullptr;
    std::shared_ptr<const sql::TranslatedQuery> translated =
        keptTranslation(session, text, read, generation, limits, exactKey, bound);
    const std::string& shapeKey = session.queryScratch().key;
    if (!translated) {
        if (keptOnly)
            return std::nullopt;
        const auto parsed = holdfast::query::parse(text);
        if (!parsed.ok())
            throw Exception(kErrQuerySyntax, parsed.message());
        SessionNames names(session);
        translated = std::make_shared<const sql::TranslatedQuery>(
            sql::translateQuery(*parsed.query, names, limits, store.backend()));
        // Shared by the texts of its shape only when every string left out
        // of the shape is a value that the translation binds.
        bool shared = true;
        for (std::size_t position : read.openStrings) {
            const auto& used = translated->textParams;
            shared = shared && std::any_of(used.begin(), used.end(),
                                           [&](const sql::TextParam& p) { return p.token == position; });
        }
        if (read.ok)
            session.keepTranslatedQuery(shared ? shapeKey : exactKey, translated);
    }
    if (!bound)
        bound = &translated->params;
    std::vector<ResultRef> rows;
    if (limits.reader && limits.reader->privilegeId == 0)
        return rows;   // a user who reads no item finds none (the query's names were still checked)
    store.select(translated->sql, *bound, [&](const sql::ResultRow& r) {
        rows.push_back(resultRefOf(r, keepHeads));
        return true;
    });
    if (keepHeads && !rows.empty()) {
        const sql::HeldParts held = heldParts(store, *translated);
        for (ResultRef& row : rows) {
            row.componentRows = held.componentRows;
            row.references = held.references;
        }
    }
    return rows;
}

std::vector<ResultRef> runQuery(detail::Session& session, std::string_view text, int language,
                                const QuerySettings& settings, bool keepHeads)
{
    if (language != kQueryLanguage)
        throw Exception(kErrInvalidArgument, "query language " + std::to_string(language) + " is not supported");
    // A text the lexer refuses, or too long, is left to the parser's error.
    ReadQueryText tooLong;
    ReadQueryText& read = text.size() <= holdfast::query::kMaxQueryLength ? session.lastQueryText() : tooLong;
    if (&read != &tooLong)
        readQueryText(text, read);
    sql::QueryLimits limits = settings.limits;
    // A translation kept under the definitions and the reader as last seen
    // runs at once: its statement opens the transaction's snapshot, which
    // would otherwise be opened only to look at them. They are checked
    // against that snapshot after it, and the rows serve only when both
    // are still the same; else (or when it fails) the query runs as below.
    if (read.ok) {
        if (auto last = session.lastQueryContext(); last && !(last->second && last->second->privilegeId == 0)) {
            limits.reader = last->second;
            std::optional<std::vector<ResultRef>> rows;
            try {
                rows = runTranslated(session, text, read, last->first, limits, keepHeads, true);
            } catch (const Exception&) {
                if (session.definitionsGeneration() == last->first && sameReader(session.queryReader(), last->second))
                    throw;
            }
            if (rows && session.definitionsGeneration() == last->first && sameReader(session.queryReader(), last->second))
                return std::move(*rows);
        }
    }
    limits.reader = session.queryReader();
    return *runTranslated(session, text, read, session.definitionsGeneration(), limits, keepHeads, false);
}

// The version that holds the component rows last found, while one query's
// items are built: a version is read with all its rows, so the rows of one
// version, found one after the other, share one read of it rather than each
// reading it again.
struct RowOwners {
    std::int64_t versionRow = 0;
    ItemPtr item;
};

ItemPtr itemOf(detail::Session& session, ResultRef& row, int retrieve, RowOwners& owners);

// evaluate without a transaction of its own, for a text whose translation is
// kept under the definitions and the reader as last seen: the items are
// built while the query's statement still hands out its rows, so that every
// read shares that statement's snapshot, and the definitions and the reader
// are checked against that snapshot at the first row (without a row, by the
// version of the snapshot it read). nullopt, nothing found yet, where that
// cannot be done: the engine's statements read snapshots of their own, no
// such translation, a change of either, a failure before the check. The
// caller then evaluates the usual way.
std::optional<std::vector<ItemPtr>> evaluateInStatementSnapshot(detail::Session& session, std::string_view text,
                                                                int language, const QuerySettings& settings)
{
    sql::Store& store = session.store();
    if (language != kQueryLanguage || text.size() > holdfast::query::kMaxQueryLength || store.inTransaction() ||
        !store.backend().statementsShareSnapshot())
        return std::nullopt;
    ReadQueryText& read = session.lastQueryText();
    readQueryText(text, read);
    const auto last = session.lastQueryContext();
    if (!read.ok || !last || (last->second && last->second->privilegeId == 0))
        return std::nullopt;
    sql::QueryLimits limits = settings.limits;
    limits.reader = last->second;
    std::vector<ItemPtr> items;
    bool checked = false, changed = false;
    try {
        std::string exactKey;
        const std::vector<sql::SqlValue>* bound = nullptr;
        const auto translated = keptTranslation(session, text, read, last->first, limits, exactKey, bound);
        if (!translated)
            return std::nullopt;
        sql::HeldParts held;
        RowOwners owners;
        const sql::Store::StatementSnapshot snapshot(store);
        const auto onRow = [&](const sql::ResultRow& r) {
            if (!checked) {
                checked = true;
                if (session.definitionsGeneration() != last->first ||
                    !sameReader(session.queryReader(), last->second)) {
                    changed = true;
                    return false;
                }
                held = heldParts(store, *translated);
            }
            ResultRef row = resultRefOf(r, true);
            row.componentRows = held.componentRows;
            row.references = held.references;
            items.push_back(itemOf(session, row, settings.retrieve, owners));
            return true;
        };
        // Handed on by reference: the sink takes it without an allocation.
        store.select(translated->sql, bound ? *bound : translated->params, std::ref(onRow));
    } catch (const Exception&) {
        if (checked)
            throw;
        return std::nullopt;
    }
    if (changed)
        return std::nullopt;
    if (!checked) {
        // No row: the context as last seen answers only for the snapshot
        // it was seen in.
        const auto version = store.backend().lastReadVersion();
        if (!version || !session.queryContextSeenAt(*version))
            return std::nullopt;
    }
    return items;
}

// The item of a result row: a version, or one component row of a version.
ItemPtr itemOf(detail::Session& session, ResultRef& row, int retrieve, RowOwners& owners)
{
    const auto version = [&](std::int64_t versionRow) {
        if (row.head)
            return session.itemFromVersionHead(std::move(*row.head), retrieve, row.componentRows, row.references);
        return session.itemFromVersionRow(versionRow, retrieve);
    };
    if (row.kind == sql::kResultVersion)
        return version(row.id);
    if (!owners.item || owners.versionRow != row.owner) {
        owners.item.reset();
        owners.item = version(row.owner);
        owners.versionRow = row.owner;
    }
    const ItemPtr& owner = owners.item;
    const auto type = session.store().itemTypeById(row.componentType);
    const std::int16_t data = type ? owner->dataId(kNameSpaceChild, type->name) : 0;
    const auto rows = data ? owner->value(data).asItems() : nullptr;
    if (!rows || row.rank < 0 || static_cast<std::size_t>(row.rank) >= rows->size())
        throw Exception(kErrItemNotFound, "component row " + std::to_string(row.id) + " is gone");
    return rows->at(static_cast<std::size_t>(row.rank));
}

class QueryCursor final : public Cursor {
public:
    QueryCursor(std::shared_ptr<detail::Session> session, std::vector<ResultRef> rows, std::size_t prefetch,
                int retrieve)
        : session_(std::move(session)), rows_(std::move(rows)), prefetch_(prefetch), retrieve_(retrieve) {}

    // A count of 0 asks for one batch of the prefetch size.
    std::vector<ItemPtr> fetchNext(std::size_t count) override
    {
        std::vector<ItemPtr> out;
        if (!session_)
            return out;
        if (count == 0)
            count = prefetch_;
        while (out.size() < count) {
            if (ready_.empty() && !prefetch())
                break;
            out.push_back(std::move(ready_.front()));
            ready_.pop_front();
        }
        return out;
    }

    void close() override
    {
        session_.reset();
        rows_.clear();
        ready_.clear();
    }

private:
    // Builds the next batch of items; false when none is left.
    bool prefetch()
    {
        detail::Session& session = openSession(session_);
        sql::Store::Transaction reading(session.store(), false);
        RowOwners owners;
        while (ready_.size() < prefetch_ && next_ < rows_.size()) {
            try {
                ready_.push_back(itemOf(session, rows_[next_], retrieve_, owners));
            } catch (const Exception& e) {
                if (e.errorId() != kErrItemNotFound)
                    throw;
            }
            ++next_;
        }
        reading.commit();
        return !ready_.empty();
    }

    std::shared_ptr<detail::Session> session_;
    std::vector<ResultRef> rows_;
    std::size_t next_ = 0;
    std::size_t prefetch_;
    int retrieve_;
    std::deque<ItemPtr> ready_;
};

}  // namespace

std::vector<ItemPtr> Connection::evaluate(std::string_view query, int language, const QueryOptions& options)
{
    detail::Session& session = openSession(session_);
    const QuerySettings settings = readOptions(options);
    if (auto items = evaluateInStatementSnapshot(session, query, language, settings))
        return std::move(*items);
    // One read transaction: the items are those the query found, and the
    // database is locked once rather than for every statement.
    sql::Store::Transaction reading(session.store(), false);
    std::vector<ItemPtr> items;
    RowOwners owners;
    for (ResultRef& row : runQuery(session, query, language, settings, true))
        items.push_back(itemOf(session, row, settings.retrieve, owners));
    reading.commit();
    return items;
}

std::unique_ptr<Cursor> Connection::execute(std::string_view query, int language, const QueryOptions& options)
{
    detail::Session& session = openSession(session_);
    const QuerySettings settings = readOptions(options);
    sql::Store::Transaction reading(session.store(), false);
    // The items are built later, each batch in a transaction of its own:
    // they read their heads again (and one deleted meanwhile is left out).
    auto rows = runQuery(session, query, language, settings, false);
    reading.commit();
    return std::make_unique<QueryCursor>(session_, std::move(rows), settings.prefetch, settings.retrieve);
}

}  // namespace hf
