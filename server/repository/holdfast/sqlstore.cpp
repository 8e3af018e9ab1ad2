// server/repository/holdfast/sqlstore.cpp — the SQL module's statements.
//
// All statements of the client library except the query translation, in
// standard SQL that both engines (sqlbackend.h) run. Each is prepared once
// per store and kept; every value travels as a bound parameter.
// Table names of the named definitions come from a fixed table below, never
// from a caller.

#include "server/repository/holdfast/sqlstore.h"

#include "server/repository/holdfast/exception.h"
#include "server/repository/holdfast/sqlquery.h"
#include "server/repository/holdfast/sqlschema.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace hf::sql {
namespace {

struct NamedTable {
    const char* table;
    const char* idColumn;
};

// By NamedKind.
constexpr NamedTable kNamedTables[] = {
    {"hf_link_type", "id"},     {"hf_content_class", "id"},  {"hf_privilege", "id"},
    {"hf_privset", "id"},       {"hf_privgroup", "id"},      {"hf_group", "id"},
    {"hf_acl", "id"},           {"hf_resource_manager", "code"}, {"hf_mime_type", "id"},
};

struct MemberTable {
    const char* table;
    const char* ownerColumn;
    const char* memberColumn;
};

// By MemberKind.
constexpr MemberTable kMemberTables[] = {
    {"hf_privset_member", "set_id", "priv_id"},
    {"hf_privgroup_member", "group_id", "priv_id"},
    {"hf_group_member", "group_id", "user_id"},
};

const NamedTable& namedTable(NamedKind kind) { return kNamedTables[static_cast<int>(kind)]; }
const MemberTable& memberTable(MemberKind kind) { return kMemberTables[static_cast<int>(kind)]; }

std::optional<std::int64_t> optInt(const ResultRow& r, std::size_t i) { return r.optInteger(i); }
std::optional<std::string> optText(const ResultRow& r, std::size_t i) { return r.optText(i); }
std::optional<std::string> takeOptText(const ResultRow& r, std::size_t i) { return r.takeOptText(i); }
SqlValue bindOpt(const std::optional<std::int64_t>& v) { return v ? SqlValue(*v) : SqlValue(); }
SqlValue bindOpt(const std::optional<double>& v) { return v ? SqlValue(*v) : SqlValue(); }
SqlValue bindOpt(const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(); }

}  // namespace

// ---- ResultRow -------------------------------------------------------------

RowColumns::Column ResultRow::column(std::size_t i) const
{
    if (engineRow_) {
        if (i >= engineRow_->size())
            throw std::out_of_range("result row has no column " + std::to_string(i));
        return engineRow_->column(i);
    }
    RowColumns::Column c;
    const SqlValue& v = columns_.at(i);
    if (auto p = std::get_if<std::int64_t>(&v)) {
        c.kind = RowColumns::Kind::Integer;
        c.integer = *p;
    } else if (auto p = std::get_if<double>(&v)) {
        c.kind = RowColumns::Kind::Real;
        c.real = *p;
    } else if (auto p = std::get_if<std::string>(&v)) {
        c.kind = RowColumns::Kind::Text;
        c.text = *p;
    }
    return c;
}

std::vector<SqlValue> ResultRow::ownColumns() const
{
    if (!engineRow_)
        return columns_;
    std::vector<SqlValue> out;
    out.reserve(engineRow_->size());
    for (std::size_t i = 0; i < engineRow_->size(); ++i) {
        const RowColumns::Column c = column(i);
        switch (c.kind) {
        case RowColumns::Kind::Null: out.emplace_back(); break;
        case RowColumns::Kind::Integer: out.emplace_back(c.integer); break;
        case RowColumns::Kind::Real: out.emplace_back(c.real); break;
        case RowColumns::Kind::Text: out.emplace_back(std::string(c.text)); break;
        }
    }
    return out;
}

ResultRow& ResultRow::operator=(const ResultRow& other)
{
    if (this != &other) {
        columns_ = other.ownColumns();
        engineRow_ = nullptr;
    }
    return *this;
}

// A view's columns are copied anew at each call: the view stays one of
// whatever row the statement stands on next.
const SqlValue& ResultRow::at(std::size_t i) const
{
    if (engineRow_)
        columns_ = ownColumns();
    return columns_.at(i);
}

bool ResultRow::isNull(std::size_t i) const { return column(i).kind == RowColumns::Kind::Null; }

std::int64_t ResultRow::integer(std::size_t i) const { return integerOf(column(i)); }

std::int64_t ResultRow::integerOf(const RowColumns::Column& c)
{
    switch (c.kind) {
    case RowColumns::Kind::Integer: return c.integer;
    case RowColumns::Kind::Real: return static_cast<std::int64_t>(c.real);
    case RowColumns::Kind::Text: return std::strtoll(std::string(c.text).c_str(), nullptr, 10);
    case RowColumns::Kind::Null: break;
    }
    return 0;
}

double ResultRow::real(std::size_t i) const { return realOf(column(i)); }

double ResultRow::realOf(const RowColumns::Column& c)
{
    switch (c.kind) {
    case RowColumns::Kind::Real: return c.real;
    case RowColumns::Kind::Integer: return static_cast<double>(c.integer);
    case RowColumns::Kind::Text: return std::strtod(std::string(c.text).c_str(), nullptr);
    case RowColumns::Kind::Null: break;
    }
    return 0;
}

std::string ResultRow::text(std::size_t i) const { return textOf(column(i)); }

std::string ResultRow::textOf(const RowColumns::Column& c)
{
    switch (c.kind) {
    case RowColumns::Kind::Text: return std::string(c.text);
    case RowColumns::Kind::Integer: return std::to_string(c.integer);
    case RowColumns::Kind::Real: {
        char buffer[64];
        auto res = std::to_chars(buffer, buffer + sizeof buffer, c.real);
        return std::string(buffer, res.ptr);
    }
    case RowColumns::Kind::Null: break;
    }
    return {};
}

// A view's text is read anew from the engine's row (text); the row's own is
// moved out.
std::string ResultRow::takeText(std::size_t i) const
{
    if (!engineRow_)
        if (auto p = std::get_if<std::string>(&columns_.at(i)))
            return std::move(*p);
    return text(i);
}

std::optional<std::int64_t> ResultRow::optInteger(std::size_t i) const
{
    const RowColumns::Column c = column(i);
    return c.kind == RowColumns::Kind::Null ? std::nullopt : std::optional<std::int64_t>(integerOf(c));
}

std::optional<double> ResultRow::optReal(std::size_t i) const
{
    const RowColumns::Column c = column(i);
    return c.kind == RowColumns::Kind::Null ? std::nullopt : std::optional<double>(realOf(c));
}

std::optional<std::string> ResultRow::optText(std::size_t i) const
{
    const RowColumns::Column c = column(i);
    return c.kind == RowColumns::Kind::Null ? std::nullopt : std::optional<std::string>(textOf(c));
}

std::optional<std::string> ResultRow::takeOptText(std::size_t i) const
{
    if (!engineRow_)
        return isNull(i) ? std::nullopt : std::optional<std::string>(takeText(i));
    return optText(i);
}

// ---- Statements ------------------------------------------------------------

void PreparedSql::runWithLaterAnswers(const std::vector<SqlValue>& params,
                                      const std::function<void(const std::vector<ResultRow>&)>& onRows)
{
    std::vector<ResultRow> out;
    run(params, [&](const ResultRow& r) {
        out.push_back(r);
        return true;
    });
    onRows(out);
}

struct StoreAccess {
    static auto& statements(Store& store) { return store.statements_; }
    static bool loginDue(const Store& store) { return store.loginDue_; }
    static void judgeDueLogin(Store& store) { store.judgeDueLogin(); }
};

// The sink of a statement's rows, behind the judgement of a reader's login
// that is due: no row of the reader is handed on before it.
static RowSink judgingLoginFirst(Store& store, const RowSink& onRow)
{
    if (!onRow || !StoreAccess::loginDue(store))
        return onRow;
    return [&store, &onRow](const ResultRow& row) {
        StoreAccess::judgeDueLogin(store);
        return onRow(row);
    };
}

// One of the module's own statements, prepared at its first use.
static PreparedSql& statementOf(Store& store, std::string_view sql)
{
    auto& cache = StoreAccess::statements(store);
    auto it = cache.find(sql);
    if (it == cache.end())
        it = cache.emplace(std::string(sql), store.backend().prepare(sql)).first;
    return *it->second;
}

// Runs one of the module's own statements; rows to onRow.
static void run(Store& store, std::string_view sql, const std::vector<SqlValue>& params,
                const std::function<bool(const ResultRow&)>& onRow)
{
    statementOf(store, sql).run(params, judgingLoginFirst(store, onRow));
    StoreAccess::judgeDueLogin(store);
}

static void exec(Store& store, std::string_view sql, const std::vector<SqlValue>& params = {})
{
    run(store, sql, params, nullptr);
}

// Runs one of the module's own statements whose rows are wanted as it runs
// or, with later, as late as its transaction's commit
// (PreparedSql::runWithLaterAnswers).
static void runWithRows(Store& store, bool later, std::string_view sql, const std::vector<SqlValue>& params,
                        const std::function<void(const std::vector<ResultRow>&)>& onRows)
{
    PreparedSql& statement = statementOf(store, sql);
    std::function<void(const std::vector<ResultRow>&)> sink = onRows;
    if (StoreAccess::loginDue(store))
        sink = [&store, onRows](const std::vector<ResultRow>& rows) {
            StoreAccess::judgeDueLogin(store);
            onRows(rows);
        };
    if (later)
        statement.runWithLaterAnswers(params, sink);
    else
        statement.PreparedSql::runWithLaterAnswers(params, sink);
    StoreAccess::judgeDueLogin(store);
}

static std::vector<ResultRow> rows(Store& store, std::string_view sql, const std::vector<SqlValue>& params)
{
    std::vector<ResultRow> out;
    run(store, sql, params, [&](const ResultRow& r) {
        out.push_back(r);
        return true;
    });
    return out;
}

static std::optional<ResultRow> firstRow(Store& store, std::string_view sql, const std::vector<SqlValue>& params)
{
    std::optional<ResultRow> out;
    run(store, sql, params, [&](const ResultRow& r) {
        out = r;
        return false;
    });
    return out;
}

// Runs an INSERT and answers the id of its new row (column idColumn).
static std::int64_t insertRow(Store& store, std::string sql, const std::vector<SqlValue>& params,
                              const char* idColumn = "id")
{
    Backend& backend = store.backend();
    if (!backend.insertReturnsId()) {
        exec(store, sql, params);
        return backend.lastInsertId();
    }
    sql += " RETURNING ";
    sql += idColumn;
    auto row = firstRow(store, sql, params);
    return row ? row->integer(0) : 0;
}

// ---- Store -----------------------------------------------------------------

std::unique_ptr<Store> Store::open(const std::filesystem::path& file, bool create)
{
    return open(StoreLocation{Engine::SQLite, file, {}, {}}, create);
}

std::unique_ptr<Store> Store::open(const StoreLocation& location, bool create)
{
    std::unique_ptr<Store> store(new Store(Backend::open(location, create)));
    store->location_ = locationKey(location);
    Backend& backend = store->backend();
    auto runScript = [&](int version) {
        if (version == kWordIndexVersion)
            backend.runScript(backend.wordIndexScript());
        else if (version == kValueTrigramVersion)
            backend.buildValueTrigramIndex();
        else if (version == kGatheredTrigramVersion)
            backend.gatherValueTrigramsToCommit();
        else if (version == kVersionReferencesVersion)
            backend.replaceVersionReferences();
        else if (version == kRightsStampVersion)
            backend.keepRightsStamp();
        else if (version == kValueOrderVersion)
            backend.orderValuesByVersion();
        else if (version == kMissingValueVersion) {
            backend.keepMissingValues();
            // Also where a repository set back to an older version has them.
            exec(*store, "DELETE FROM hf_missing", {});
            exec(*store, missingValueRows("1 = 1"), {});
        }
        else if (version == kDefinitionReferencesVersion || version == kContentFileKeyVersion) {
            const std::string script = version == kDefinitionReferencesVersion ? backend.definitionReferencesScript()
                                                                                : backend.contentFileKeyScript();
            if (!script.empty())
                backend.runScript(script);
        } else
            backend.runScript(version == 1 ? kSchema : kUpgrades[version - 2]);
    };
    const std::string where =
        location.engine == Engine::PostgreSQL ? "the schema " + location.schema : location.file.string();
    int version = 1;
    if (create) {
        Transaction tx(*store, true);
        backend.createRepositorySpace();
        runScript(1);
        store->setMeta("schema_version", "1");
        tx.commit();
    } else {
        auto stored = store->meta("schema_version");
        version = 0;
        for (int v = 1; v <= kSchemaVersion; ++v)
            if (stored && *stored == std::to_string(v))
                version = v;
        if (version == 0)
            throw Exception(kErrStorage, "not a repository of this version: " + where, 0, "sqlstore");
    }
    // An older repository is brought up to date, each step in one transaction.
    for (; version < kSchemaVersion; ++version) {
        Transaction tx(*store, true);
        // Another server of the repository may have done the step meanwhile.
        if (store->meta("schema_version") == std::to_string(version + 1)) {
            tx.commit();
            continue;
        }
        runScript(version + 1);
        store->setMeta("schema_version", std::to_string(version + 1));
        tx.commit();
    }
    return store;
}

Store::Store(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

Store::~Store()
{
    backend_->closing();
    queryStatements_.clear();
    statements_.clear();
}

Store::Transaction::Transaction(Store& store, Kind kind) : store_(store)
{
    store_.snapshot_.reset();
    store_.kept_.reset();
    store_.loginDue_ = false;
    if (kind != Kind::Read)
        store_.lastCommitUnconfirmed_ = false;
    if (kind == Kind::ItemWrite)
        store_.backend().beginItemWrite();
    else
        store_.backend().begin(kind == Kind::Write);
    // A reader whose begin goes with its first statement has the login read
    // in that statement's round trip, and judged before its rows are
    // handed on: it waits for no answer of its own. A writer's login is
    // judged before anything it writes is sent.
    if (kind == Kind::Read && store_.backend().readerBeginGoesWithFirstStatement()) {
        store_.loginDue_ = true;
        open_ = true;
        return;
    }
    try {
        store_.readRequestLogin();
    } catch (...) {
        store_.backend().rollback();
        throw;
    }
    open_ = true;
}

void Store::judgeDueLogin()
{
    if (!loginDue_)
        return;
    loginDue_ = false;
    readRequestLogin();
}

void Store::readRequestLogin()
{
    // Only a user's connection runs on the login, not the logins' own store.
    if (beginUser_.empty())
        return;
    if (requestLoginEnded(location_))
        throw Exception(kErrConnectRefused, "the login has ended", 0, "sqlstore");
    const std::string hash = pendingRequestLogin(location_);
    if (hash.empty())
        return;
    // Read with the rights at the begin where the engine does (its row is
    // the one without a privilege's name), else by a statement of its own.
    std::optional<std::int64_t> end;
    if (const std::vector<ResultRow>* rows = backend_->rowsReadAtBegin()) {
        for (const ResultRow& r : *rows)
            if (r.isNull(0))
                end = r.integer(1);
    } else {
        end = loginEnd(hash);
    }
    if (!settleRequestLogin(end))
        throw Exception(kErrConnectRefused, "the login has ended", 0, "sqlstore");
}

void Store::keepForNextRead(ItemRecord record)
{
    kept_.reset();
    if (servedRequest() == 0)
        return;
    kept_ = std::move(record);
    keptRequest_ = servedRequest();
}

std::optional<ItemRecord> Store::takeKeptRecord(std::string_view itemId, int versionNo)
{
    std::optional<ItemRecord> out;
    if (kept_ && keptRequest_ == servedRequest() && kept_->itemId == itemId && kept_->versionNo == versionNo)
        out = std::move(kept_);
    kept_.reset();
    return out;
}

void Store::lockItem(std::string_view itemId) { backend_->lockKey("item\n" + std::string(itemId), false); }

void Store::lockItemThere(std::string_view itemId, bool shared)
{
    backend_->lockKey("there\n" + std::string(itemId), shared);
}

Store::Transaction::~Transaction()
{
    store_.loginDue_ = false;
    if (open_) {
        store_.snapshot_.reset();
        try {
            store_.backend().rollback();
        } catch (...) {
        }
    }
}

void Store::Transaction::commit()
{
    // A reader that ran no statement has its login judged here (its begin
    // then waited for alone).
    store_.judgeDueLogin();
    store_.snapshot_.reset();
    try {
        store_.backend().commit();
    } catch (...) {
        if (store_.backend().commitMadeUnconfirmed())
            store_.lastCommitUnconfirmed_ = true;
        throw;
    }
    open_ = false;
}

void Store::select(std::string_view sql, const std::vector<SqlValue>& params,
                   const std::function<bool(const ResultRow&)>& onRow)
{
    auto& cache = queryStatements_;
    auto it = cache.begin();
    while (it != cache.end() && it->first != sql)
        ++it;
    if (it == cache.end()) {
        auto statement = backend_->prepareQuery(sql);
        if (cache.size() >= kQueryStatements)
            cache.pop_back();
        cache.emplace_front(std::string(sql), std::move(statement));
    } else if (it != cache.begin()) {
        cache.splice(cache.begin(), cache, it);
    }
    cache.front().second->run(params, judgingLoginFirst(*this, onRow));
    judgeDueLogin();
}

std::size_t Store::preparedStatements() const { return statements_.size() + queryStatements_.size(); }

// Within one transaction the version does not change (others' commits stay
// out of its snapshot; its own changes count when it ends), so it is asked
// of the engine once; a transaction that the engine ended on its own, after
// an error, asks again.
std::optional<std::uint64_t> Store::snapshotVersion()
{
    if (!snapshot_ || !(statementSnapshot_ || backend_->inTransaction()))
        snapshot_ = backend_->snapshotVersion();
    return snapshot_;
}

std::optional<std::string> Store::meta(std::string_view name)
{
    if (name == kDefinitionsGeneration)
        if (auto read = backend_->generationReadAtBegin())
            return *read;
    auto r = firstRow(*this, "SELECT value FROM hf_meta WHERE name = ?1", {std::string(name)});
    return r ? std::optional<std::string>(r->text(0)) : std::nullopt;
}

std::pair<std::optional<std::string>, std::optional<std::string>> Store::meta(std::string_view first,
                                                                                std::string_view second)
{
    std::pair<std::optional<std::string>, std::optional<std::string>> out;
    // Where the engine reads them with the request's rights and login, each
    // row's first character tells the setting.
    if (auto rows = backend_->textsWithReadAtBegin(
            "SELECT CASE WHEN name = ?1 THEN '1' ELSE '0' END || value FROM hf_meta WHERE name IN (?1, ?2)",
            {std::string(first), std::string(second)})) {
        judgeDueLogin();
        for (const std::string& row : *rows)
            (row.front() == '1' ? out.first : out.second) = row.substr(1);
        return out;
    }
    run(*this, "SELECT CASE WHEN name = ?1 THEN 1 ELSE 0 END, value FROM hf_meta WHERE name IN (?1, ?2)",
        {std::string(first), std::string(second)}, [&](const ResultRow& r) {
            (r.integer(0) != 0 ? out.first : out.second) = r.text(1);
            return true;
        });
    return out;
}

void Store::setMeta(std::string_view name, std::string_view value)
{
    if (name == kDefinitionsGeneration)
        backend_->generationWritten();
    exec(*this, "DELETE FROM hf_meta WHERE name = ?1", {std::string(name)});
    exec(*this, "INSERT INTO hf_meta(name, value) VALUES (?1, ?2)", {std::string(name), std::string(value)});
}

void Store::countMeta(std::string_view name)
{
    exec(*this,
         "INSERT INTO hf_meta(name, value) VALUES (?1, '1') ON CONFLICT (name) DO UPDATE SET value = "
         "CAST(CAST(hf_meta.value AS BIGINT) + 1 AS TEXT)",
         {std::string(name)});
}

// ---- Attribute definitions -----------------------------------------------

#define HF_ATTR_COLUMNS                                                                                 \
    "id, name, description, type_code, size, char_class, min_value, max_value, precision_digits, "     \
    "scale_digits, nullable, is_unique, default_value, flag, default_type"

static AttrDefRow attrFromRow(const ResultRow& r)
{
    AttrDefRow a;
    a.id = r.integer(0);
    a.name = r.text(1);
    a.description = r.text(2);
    a.typeCode = static_cast<int>(r.integer(3));
    a.size = static_cast<int>(r.integer(4));
    a.charClass = static_cast<int>(r.integer(5));
    a.minValue = r.integer(6);
    a.maxValue = r.integer(7);
    a.precision = static_cast<int>(r.integer(8));
    a.scale = static_cast<int>(r.integer(9));
    a.nullable = r.integer(10) != 0;
    a.unique = r.integer(11) != 0;
    a.defaultValue = optText(r, 12);
    a.flag = r.integer(13) != 0;
    a.defaultType = static_cast<int>(r.integer(14));
    return a;
}

static std::vector<SqlValue> attrParams(const AttrDefRow& a)
{
    return {a.name, a.description, std::int64_t{a.typeCode}, std::int64_t{a.size}, std::int64_t{a.charClass},
            a.minValue, a.maxValue, std::int64_t{a.precision}, std::int64_t{a.scale},
            std::int64_t{a.nullable ? 1 : 0}, std::int64_t{a.unique ? 1 : 0}, bindOpt(a.defaultValue),
            std::int64_t{a.flag ? 1 : 0}, std::int64_t{a.defaultType}};
}

std::optional<AttrDefRow> Store::attrDef(std::string_view name)
{
    auto r = firstRow(*this, "SELECT " HF_ATTR_COLUMNS " FROM hf_attr_def WHERE name = ?1", {std::string(name)});
    return r ? std::optional<AttrDefRow>(attrFromRow(*r)) : std::nullopt;
}

std::optional<AttrDefRow> Store::attrDefById(std::int64_t id)
{
    auto r = firstRow(*this, "SELECT " HF_ATTR_COLUMNS " FROM hf_attr_def WHERE id = ?1", {id});
    return r ? std::optional<AttrDefRow>(attrFromRow(*r)) : std::nullopt;
}

std::vector<AttrDefRow> Store::attrDefs()
{
    std::vector<AttrDefRow> out;
    for (const auto& r : rows(*this, "SELECT " HF_ATTR_COLUMNS " FROM hf_attr_def ORDER BY name", {}))
        out.push_back(attrFromRow(r));
    return out;
}

std::int64_t Store::insertAttrDef(const AttrDefRow& row)
{
    return insertRow(*this,
         "INSERT INTO hf_attr_def(name, description, type_code, size, char_class, min_value, max_value, "
         "precision_digits, scale_digits, nullable, is_unique, default_value, flag, default_type) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
         attrParams(row));
}

void Store::updateAttrDef(const AttrDefRow& row)
{
    auto params = attrParams(row);
    params.push_back(row.id);
    exec(*this,
         "UPDATE hf_attr_def SET name = ?1, description = ?2, type_code = ?3, size = ?4, char_class = ?5, "
         "min_value = ?6, max_value = ?7, precision_digits = ?8, scale_digits = ?9, nullable = ?10, "
         "is_unique = ?11, default_value = ?12, flag = ?13, default_type = ?14 WHERE id = ?15",
         params);
}

bool Store::attrDefInUse(std::int64_t id)
{
    return firstRow(*this,
                    "SELECT 1 FROM hf_type_attr WHERE attr_id = ?1 UNION ALL "
                    "SELECT 1 FROM hf_index_attr WHERE attr_id = ?1 UNION ALL "
                    "SELECT 1 FROM hf_value WHERE attr_id = ?1 UNION ALL "
                    "SELECT 1 FROM hf_comp_value WHERE attr_id = ?1 UNION ALL "
                    "SELECT 1 FROM hf_reference WHERE attr_id = ?1",
                    {id})
        .has_value();
}

void Store::deleteAttrDef(std::int64_t id) { exec(*this, "DELETE FROM hf_attr_def WHERE id = ?1", {id}); }

// ---- Item types ------------------------------------------------------------

#define HF_TYPE_COLUMNS                                                                                 \
    "id, name, description, kind, classification, version_control, versioning_type, max_versions, "    \
    "retention, retention_unit, acl_name, item_level_acl, content_class_id, class_setting, rm_code, "   \
    "collection_code, text_searchable, delete_rule"

static ItemTypeRow typeFromRow(const ResultRow& r)
{
    ItemTypeRow t;
    t.id = r.integer(0);
    t.name = r.text(1);
    t.description = r.text(2);
    int* ints[] = {&t.kind, &t.classification, &t.versionControl, &t.versioningType, &t.maxVersions,
                   &t.retention, &t.retentionUnit};
    for (std::size_t i = 0; i < std::size(ints); ++i)
        *ints[i] = static_cast<int>(r.integer(3 + i));
    t.aclName = r.text(10);
    int* more[] = {&t.itemLevelAcl, &t.contentClassId, &t.classSetting, &t.rmCode,
                   &t.collectionCode, &t.textSearchable, &t.deleteRule};
    for (std::size_t i = 0; i < std::size(more); ++i)
        *more[i] = static_cast<int>(r.integer(11 + i));
    return t;
}

static std::vector<SqlValue> typeParams(const ItemTypeRow& t)
{
    return {t.name, t.description, std::int64_t{t.kind}, std::int64_t{t.classification},
            std::int64_t{t.versionControl}, std::int64_t{t.versioningType}, std::int64_t{t.maxVersions},
            std::int64_t{t.retention}, std::int64_t{t.retentionUnit}, t.aclName, std::int64_t{t.itemLevelAcl},
            std::int64_t{t.contentClassId}, std::int64_t{t.classSetting}, std::int64_t{t.rmCode},
            std::int64_t{t.collectionCode}, std::int64_t{t.textSearchable}, std::int64_t{t.deleteRule}};
}

static void loadTypeMembers(Store& store, ItemTypeRow& t)
{
    for (const auto& r : rows(store, "SELECT attr_id, nullable, is_unique FROM hf_type_attr WHERE type_id = ?1 "
                                     "ORDER BY position",
                              {t.id}))
        t.attributes.push_back({r.integer(0), r.integer(1) != 0, r.integer(2) != 0});
    for (const auto& r : rows(store, "SELECT component_id FROM hf_type_component WHERE type_id = ?1 "
                                     "ORDER BY component_id",
                              {t.id}))
        t.components.push_back(r.integer(0));
}

static void writeTypeMembers(Store& store, const ItemTypeRow& t)
{
    exec(store, "DELETE FROM hf_type_attr WHERE type_id = ?1", {t.id});
    std::int64_t position = 0;
    for (const auto& a : t.attributes)
        exec(store,
             "INSERT INTO hf_type_attr(type_id, attr_id, position, nullable, is_unique) VALUES (?1, ?2, ?3, ?4, ?5)",
             {t.id, a.attrId, ++position, std::int64_t{a.nullable ? 1 : 0}, std::int64_t{a.unique ? 1 : 0}});
    exec(store, "DELETE FROM hf_type_component WHERE type_id = ?1", {t.id});
    for (auto c : t.components)
        exec(store, "INSERT INTO hf_type_component(type_id, component_id) VALUES (?1, ?2)", {t.id, c});
}

std::optional<ItemTypeRow> Store::itemType(std::string_view name)
{
    auto r = firstRow(*this, "SELECT " HF_TYPE_COLUMNS " FROM hf_item_type WHERE name = ?1", {std::string(name)});
    if (!r)
        return std::nullopt;
    ItemTypeRow t = typeFromRow(*r);
    loadTypeMembers(*this, t);
    return t;
}

std::optional<ItemTypeRow> Store::itemTypeById(std::int64_t id)
{
    auto r = firstRow(*this, "SELECT " HF_TYPE_COLUMNS " FROM hf_item_type WHERE id = ?1", {id});
    if (!r)
        return std::nullopt;
    ItemTypeRow t = typeFromRow(*r);
    loadTypeMembers(*this, t);
    return t;
}

std::vector<std::string> Store::itemTypeNames(std::optional<int> kind)
{
    std::vector<std::string> out;
    auto list = kind ? rows(*this, "SELECT name FROM hf_item_type WHERE kind = ?1 ORDER BY id", {std::int64_t{*kind}})
                     : rows(*this, "SELECT name FROM hf_item_type ORDER BY id", {});
    for (const auto& r : list)
        out.push_back(r.text(0));
    return out;
}

std::int64_t Store::insertItemType(const ItemTypeRow& row)
{
    ItemTypeRow stored = row;
    stored.id = insertRow(*this,
                          "INSERT INTO hf_item_type(name, description, kind, classification, version_control, "
                          "versioning_type, max_versions, retention, retention_unit, acl_name, item_level_acl, "
                          "content_class_id, class_setting, rm_code, collection_code, text_searchable, delete_rule) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
                          typeParams(row));
    writeTypeMembers(*this, stored);
    return stored.id;
}

void Store::updateItemType(const ItemTypeRow& row)
{
    ItemTypeRow before;
    before.id = row.id;
    loadTypeMembers(*this, before);
    const auto attributeIds = [](const ItemTypeRow& t) {
        std::set<std::int64_t> ids;
        for (const auto& a : t.attributes)
            ids.insert(a.attrId);
        return ids;
    };
    auto params = typeParams(row);
    params.push_back(row.id);
    exec(*this,
         "UPDATE hf_item_type SET name = ?1, description = ?2, kind = ?3, classification = ?4, "
         "version_control = ?5, versioning_type = ?6, max_versions = ?7, retention = ?8, retention_unit = ?9, "
         "acl_name = ?10, item_level_acl = ?11, content_class_id = ?12, class_setting = ?13, rm_code = ?14, "
         "collection_code = ?15, text_searchable = ?16, delete_rule = ?17 WHERE id = ?18",
         params);
    writeTypeMembers(*this, row);
    // The values its versions lack are those of its attributes now.
    if (attributeIds(before) != attributeIds(row)) {
        exec(*this,
             "DELETE FROM hf_missing WHERE version_id IN (SELECT v.id FROM hf_version v JOIN hf_item i ON i.id = "
             "v.item_row WHERE i.type_id = ?1)",
             {row.id});
        exec(*this, missingValueRows("i.type_id = ?1"), {row.id});
    }
}

bool Store::itemTypeInUse(std::int64_t id)
{
    return firstRow(*this,
                    "SELECT 1 FROM hf_item WHERE type_id = ?1 UNION ALL "
                    "SELECT 1 FROM hf_comp_row WHERE component_id = ?1 UNION ALL "
                    "SELECT 1 FROM hf_type_component WHERE component_id = ?1 UNION ALL "
                    "SELECT 1 FROM hf_lob WHERE part_type_id = ?1",
                    {id})
        .has_value();
}

void Store::deleteItemType(std::int64_t id) { exec(*this, "DELETE FROM hf_item_type WHERE id = ?1", {id}); }

// ---- Indexes -----------------------------------------------------------------

static IndexDefRow indexFromRow(Store& store, const ResultRow& r)
{
    IndexDefRow d;
    d.id = r.integer(0);
    d.name = r.text(1);
    d.typeId = r.integer(2);
    d.unique = r.integer(3) != 0;
    for (const auto& a : rows(store, "SELECT attr_id, order_code FROM hf_index_attr WHERE index_id = ?1 "
                                     "ORDER BY position",
                              {d.id}))
        d.attributes.emplace_back(a.integer(0), static_cast<int>(a.integer(1)));
    return d;
}

std::optional<IndexDefRow> Store::indexDef(std::string_view name)
{
    auto r = firstRow(*this, "SELECT id, name, type_id, is_unique FROM hf_index_def WHERE name = ?1",
                      {std::string(name)});
    return r ? std::optional<IndexDefRow>(indexFromRow(*this, *r)) : std::nullopt;
}

std::vector<IndexDefRow> Store::indexDefs(std::int64_t typeId)
{
    std::vector<IndexDefRow> out;
    for (const auto& r :
         rows(*this, "SELECT id, name, type_id, is_unique FROM hf_index_def WHERE type_id = ?1 ORDER BY id", {typeId}))
        out.push_back(indexFromRow(*this, r));
    return out;
}

std::int64_t Store::insertIndexDef(const IndexDefRow& row)
{
    std::int64_t id = insertRow(*this, "INSERT INTO hf_index_def(name, type_id, is_unique) VALUES (?1, ?2, ?3)",
         {row.name, row.typeId, std::int64_t{row.unique ? 1 : 0}});
    std::int64_t position = 0;
    for (const auto& [attr, order] : row.attributes)
        exec(*this, "INSERT INTO hf_index_attr(index_id, position, attr_id, order_code) VALUES (?1, ?2, ?3, ?4)",
             {id, ++position, attr, std::int64_t{order}});
    return id;
}

void Store::deleteIndexDef(std::int64_t id) { exec(*this, "DELETE FROM hf_index_def WHERE id = ?1", {id}); }

// ---- Relations ---------------------------------------------------------------

std::vector<RelationRow> Store::relations(std::int64_t sourceTypeId)
{
    std::vector<RelationRow> out;
    for (const auto& r : rows(*this,
                              "SELECT id, source_type_id, target_type_id, position, acl_name, version_control, "
                              "rm_code, collection_code FROM hf_relation WHERE source_type_id = ?1 ORDER BY position, id",
                              {sourceTypeId}))
        out.push_back({r.integer(0), r.integer(1), r.integer(2), static_cast<int>(r.integer(3)), r.text(4),
                       static_cast<int>(r.integer(5)), r.integer(6), r.integer(7)});
    return out;
}

std::int64_t Store::insertRelation(const RelationRow& row)
{
    return insertRow(*this,
         "INSERT INTO hf_relation(source_type_id, target_type_id, position, acl_name, version_control, rm_code, "
         "collection_code) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
         {row.sourceTypeId, row.targetTypeId, std::int64_t{row.position}, row.aclName,
          std::int64_t{row.versionControl}, row.rmCode, row.collectionCode});
}

void Store::deleteRelation(std::int64_t id) { exec(*this, "DELETE FROM hf_relation WHERE id = ?1", {id}); }

// ---- Named definitions -------------------------------------------------------

std::optional<NamedRow> Store::named(NamedKind kind, std::string_view name)
{
    const auto& t = namedTable(kind);
    auto r = firstRow(*this,
                      std::string("SELECT ") + t.idColumn + ", name, description FROM " + t.table + " WHERE name = ?1",
                      {std::string(name)});
    return r ? std::optional<NamedRow>(NamedRow{r->integer(0), r->text(1), r->text(2)}) : std::nullopt;
}

std::optional<NamedRow> Store::namedById(NamedKind kind, std::int64_t id)
{
    const auto& t = namedTable(kind);
    auto r = firstRow(*this,
                      std::string("SELECT ") + t.idColumn + ", name, description FROM " + t.table + " WHERE " +
                          t.idColumn + " = ?1",
                      {id});
    return r ? std::optional<NamedRow>(NamedRow{r->integer(0), r->text(1), r->text(2)}) : std::nullopt;
}

std::vector<NamedRow> Store::namedList(NamedKind kind)
{
    const auto& t = namedTable(kind);
    std::vector<NamedRow> out;
    for (const auto& r : rows(*this,
                              std::string("SELECT ") + t.idColumn + ", name, description FROM " + t.table +
                                  " ORDER BY " + t.idColumn,
                              {}))
        out.push_back({r.integer(0), r.text(1), r.text(2)});
    return out;
}

std::int64_t Store::insertNamed(NamedKind kind, const NamedRow& row)
{
    const auto& t = namedTable(kind);
    if (row.id == 0)
        return insertRow(*this, std::string("INSERT INTO ") + t.table + "(name, description) VALUES (?1, ?2)",
                         {row.name, row.description}, t.idColumn);
    std::int64_t id =
        insertRow(*this,
                  std::string("INSERT INTO ") + t.table + "(" + t.idColumn + ", name, description) VALUES (?1, ?2, ?3)",
                  {row.id, row.name, row.description}, t.idColumn);
    backend().explicitIdInserted(t.table, t.idColumn);
    return id;
}

void Store::updateNamed(NamedKind kind, const NamedRow& row)
{
    const auto& t = namedTable(kind);
    exec(*this,
         std::string("UPDATE ") + t.table + " SET name = ?1, description = ?2 WHERE " + t.idColumn + " = ?3",
         {row.name, row.description, row.id});
}

void Store::deleteNamed(NamedKind kind, std::int64_t id)
{
    const auto& t = namedTable(kind);
    exec(*this, std::string("DELETE FROM ") + t.table + " WHERE " + t.idColumn + " = ?1", {id});
}

bool Store::linkTypeInUse(std::int64_t id)
{
    return firstRow(*this, "SELECT 1 FROM hf_link WHERE link_type_id = ?1", {id}).has_value();
}

std::vector<std::int64_t> Store::members(MemberKind kind, std::int64_t ownerId)
{
    const auto& t = memberTable(kind);
    std::vector<std::int64_t> out;
    for (const auto& r : rows(*this,
                              std::string("SELECT ") + t.memberColumn + " FROM " + t.table + " WHERE " +
                                  t.ownerColumn + " = ?1 ORDER BY " + t.memberColumn,
                              {ownerId}))
        out.push_back(r.integer(0));
    return out;
}

void Store::setMembers(MemberKind kind, std::int64_t ownerId, const std::vector<std::int64_t>& memberIds)
{
    const auto& t = memberTable(kind);
    exec(*this, std::string("DELETE FROM ") + t.table + " WHERE " + t.ownerColumn + " = ?1", {ownerId});
    std::set<std::int64_t> unique(memberIds.begin(), memberIds.end());
    for (auto m : unique)
        exec(*this,
             std::string("INSERT INTO ") + t.table + "(" + t.ownerColumn + ", " + t.memberColumn + ") VALUES (?1, ?2)",
             {ownerId, m});
}

std::vector<std::int64_t> Store::groupsOfUser(std::int64_t userId)
{
    std::vector<std::int64_t> out;
    for (const auto& r : rows(*this, "SELECT group_id FROM hf_group_member WHERE user_id = ?1 ORDER BY group_id",
                              {userId}))
        out.push_back(r.integer(0));
    return out;
}

// ---- Users -------------------------------------------------------------------

static UserRow userFromRow(const ResultRow& r)
{
    return {r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5), optInt(r, 6)};
}

#define HF_USER_COLUMNS "id, name, description, dn, alt_name, password_hash, privset_id"

std::optional<UserRow> Store::user(std::string_view name)
{
    auto r = firstRow(*this, "SELECT " HF_USER_COLUMNS " FROM hf_user WHERE name = ?1", {std::string(name)});
    return r ? std::optional<UserRow>(userFromRow(*r)) : std::nullopt;
}

std::optional<UserRow> Store::userById(std::int64_t id)
{
    auto r = firstRow(*this, "SELECT " HF_USER_COLUMNS " FROM hf_user WHERE id = ?1", {id});
    return r ? std::optional<UserRow>(userFromRow(*r)) : std::nullopt;
}

std::vector<UserRow> Store::users()
{
    std::vector<UserRow> out;
    for (const auto& r : rows(*this, "SELECT " HF_USER_COLUMNS " FROM hf_user ORDER BY id", {}))
        out.push_back(userFromRow(r));
    return out;
}

std::int64_t Store::insertUser(const UserRow& row)
{
    return insertRow(*this,
         "INSERT INTO hf_user(name, description, dn, alt_name, password_hash, privset_id) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
         {row.name, row.description, row.dn, row.altName, row.passwordHash, bindOpt(row.privsetId)});
}

void Store::updateUser(const UserRow& row)
{
    exec(*this,
         "UPDATE hf_user SET name = ?1, description = ?2, dn = ?3, alt_name = ?4, password_hash = ?5, "
         "privset_id = ?6 WHERE id = ?7",
         {row.name, row.description, row.dn, row.altName, row.passwordHash, bindOpt(row.privsetId), row.id});
}

void Store::deleteUser(std::int64_t id) { exec(*this, "DELETE FROM hf_user WHERE id = ?1", {id}); }

std::int64_t Store::checkOutsOf(std::string_view user)
{
    auto r = firstRow(*this, "SELECT COUNT(*) FROM hf_item WHERE checkout_user = ?1", {std::string(user)});
    return r ? r->integer(0) : 0;
}

// ---- Logins of the library service -------------------------------------------

std::optional<LoginRow> Store::login(std::string_view tokenHash)
{
    auto r = firstRow(*this, "SELECT token_hash, user_name, session, expires_at FROM hf_login WHERE token_hash = ?1",
                      {std::string(tokenHash)});
    if (!r)
        return std::nullopt;
    return LoginRow{r->text(0), r->text(1), r->text(2), r->integer(3)};
}

std::optional<std::int64_t> Store::loginEnd(std::string_view tokenHash)
{
    auto r = firstRow(*this, "SELECT expires_at FROM hf_login WHERE token_hash = ?1", {std::string(tokenHash)});
    if (!r)
        return std::nullopt;
    return r->integer(0);
}

void Store::insertLogin(const LoginRow& row)
{
    exec(*this, "INSERT INTO hf_login(token_hash, user_name, session, expires_at) VALUES (?1, ?2, ?3, ?4)",
         {row.tokenHash, row.user, row.session, row.expiresAt});
}

void Store::setLoginExpiry(std::string_view tokenHash, std::int64_t expiresAt)
{
    exec(*this, "UPDATE hf_login SET expires_at = ?2 WHERE token_hash = ?1", {std::string(tokenHash), expiresAt});
}

void Store::deleteLogin(std::string_view tokenHash)
{
    exec(*this, "DELETE FROM hf_login WHERE token_hash = ?1", {std::string(tokenHash)});
}

void Store::deleteLoginsEndedBy(std::int64_t now)
{
    exec(*this, "DELETE FROM hf_login WHERE expires_at <= ?1", {now});
}

// ---- Access lists and collections --------------------------------------------

std::vector<AclRuleRow> Store::aclRules(std::int64_t aclId)
{
    std::vector<AclRuleRow> out;
    for (const auto& r : rows(*this,
                              "SELECT patron, patron_type, privset_id FROM hf_acl_rule WHERE acl_id = ?1 "
                              "ORDER BY position",
                              {aclId}))
        out.push_back({r.text(0), static_cast<int>(r.integer(1)), r.integer(2)});
    return out;
}

void Store::setAclRules(std::int64_t aclId, const std::vector<AclRuleRow>& rules)
{
    exec(*this, "DELETE FROM hf_acl_rule WHERE acl_id = ?1", {aclId});
    std::int64_t position = 0;
    for (const auto& rule : rules)
        exec(*this,
             "INSERT INTO hf_acl_rule(acl_id, position, patron, patron_type, privset_id) VALUES (?1, ?2, ?3, ?4, ?5)",
             {aclId, ++position, rule.patron, std::int64_t{rule.patronType}, rule.privsetId});
}

std::vector<CollectionRow> Store::collections(std::int64_t rmCode)
{
    std::vector<CollectionRow> out;
    for (const auto& r :
         rows(*this, "SELECT code, rm_code, name FROM hf_collection WHERE rm_code = ?1 ORDER BY code", {rmCode}))
        out.push_back({r.integer(0), r.integer(1), r.text(2)});
    return out;
}

std::int64_t Store::insertCollection(const CollectionRow& row)
{
    if (row.code == 0)
        return insertRow(*this, "INSERT INTO hf_collection(rm_code, name) VALUES (?1, ?2)", {row.rmCode, row.name},
                         "code");
    std::int64_t code = insertRow(*this, "INSERT INTO hf_collection(code, rm_code, name) VALUES (?1, ?2, ?3)",
                                  {row.code, row.rmCode, row.name}, "code");
    backend().explicitIdInserted("hf_collection", "code");
    return code;
}

// ---- Items -------------------------------------------------------------------

// The head of a version: columns of its item (table 'i') and of itself ('v').
struct ItemHeadColumn {
    char table;
    const char* column;
};
constexpr ItemHeadColumn kItemHeadColumns[] = {
    {'i', "id"}, {'v', "id"}, {'i', "item_id"}, {'v', "version_no"}, {'i', "latest_version"}, {'i', "type_id"},
    {'i', "semantic_type"}, {'i', "acl_code"}, {'i', "created_ts"}, {'i', "created_user"}, {'v', "changed_ts"},
    {'v', "changed_user"}, {'i', "checkout_user"}, {'i', "checkout_ts"},
};
static_assert(std::size(kItemHeadColumns) == kItemHeadColumnCount);

std::string itemHeadColumns(std::string_view item, std::string_view version)
{
    std::string out;
    for (std::size_t k = 0; k < std::size(kItemHeadColumns); ++k) {
        if (k)
            out += ", ";
        out += kItemHeadColumns[k].table == 'i' ? item : version;
        out += '.';
        out += kItemHeadColumns[k].column;
        out += " AS h" + std::to_string(k);
    }
    return out;
}

void readItemHead(const ResultRow& r, std::size_t first, ItemRecord& item)
{
    item.itemRow = r.integer(first);
    item.versionRow = r.integer(first + 1);
    item.itemId = r.takeText(first + 2);
    item.versionNo = static_cast<int>(r.integer(first + 3));
    item.latestVersion = static_cast<int>(r.integer(first + 4));
    item.typeId = r.integer(first + 5);
    item.semanticType = static_cast<int>(r.integer(first + 6));
    item.aclCode = r.integer(first + 7);
    item.createdTs = r.takeText(first + 8);
    item.createdUser = r.takeText(first + 9);
    item.changedTs = r.takeText(first + 10);
    item.changedUser = r.takeText(first + 11);
    item.checkoutUser = takeOptText(r, first + 12);
    item.checkoutTs = takeOptText(r, first + 13);
}

static std::int64_t itemRowOf(Store& store, const std::string& itemId)
{
    auto r = firstRow(store, "SELECT id FROM hf_item WHERE item_id = ?1", {itemId});
    if (!r)
        throw Exception(kErrItemNotFound, "no item " + itemId, 0, "sqlstore");
    return r->integer(0);
}

// A stored value from columns first.. (attr_id, ival, rval, tval).
static StoredValue valueFrom(const ResultRow& r, std::size_t first)
{
    StoredValue v;
    v.attrId = r.integer(first);
    v.ival = r.optInteger(first + 1);
    v.rval = r.optReal(first + 2);
    v.tval = r.optText(first + 3);
    return v;
}

// The head of a version (the head columns from column 1 on) and everything
// it holds, in one statement: each part is one branch, tagged in column 0
// and keyed by the version row ?1; the rows are put in order here. The
// links are the item's outbound ones, so their source is the item.
enum ItemPart : std::int64_t {
    kPartHead, kPartValue, kPartComponentRow, kPartComponentValue, kPartReference, kPartLink, kPartLob,
    // Not a part: one row telling whether the version holds component rows,
    // references and links (1 or 0 in columns 1 to 3).
    kPartsHeld
};

#define HF_N5 "NULL, NULL, NULL, NULL, NULL"
#define HF_N10 HF_N5 ", " HF_N5

static const std::vector<std::string>& loadVersionParts()
{
    static const std::vector<std::string> parts = {
        "SELECT 0, " + itemHeadColumns("i", "v") + " FROM hf_version v JOIN hf_item i ON i.id = v.item_row WHERE v.id = ?1",
        "SELECT 1, attr_id, ival, rval, tval, " HF_N10 " FROM hf_value WHERE version_id = ?1",
        "SELECT 2, id, component_id, position, NULL, " HF_N10 " FROM hf_comp_row WHERE version_id = ?1",
        "SELECT 3, c.row_id, c.attr_id, c.ival, c.rval, c.tval, NULL, NULL, NULL, NULL, " HF_N5 " FROM hf_comp_value c "
        "JOIN hf_comp_row r ON r.id = c.row_id WHERE r.version_id = ?1",
        "SELECT 4, r.id, r.comp_row_id, r.attr_id, t.item_id, r.target_version_no, NULL, NULL, NULL, NULL, " HF_N5
        " FROM hf_reference r JOIN hf_item t ON t.id = r.target_item_row WHERE r.version_id = ?1",
        "SELECT 5, l.link_type_id, l.position, t.name, d.item_id, NULL, NULL, NULL, NULL, NULL, " HF_N5
        " FROM hf_link l JOIN hf_link_type t ON t.id = l.link_type_id JOIN hf_item d ON d.id = l.target_item_row "
        "WHERE l.source_item_row = (SELECT item_row FROM hf_version WHERE id = ?1)",
        "SELECT 6, part_no, part_type_id, semantic_type, mime_type, original_name, content_file, size, "
        "text_body, NULL, " HF_N5 " FROM hf_lob WHERE version_id = ?1",
    };
    return parts;
}

// The tests of the row kPartsHeld, one for each kind of rare part, in its
// columns' order; a test not asked for is 0. Each is one index look-up.
constexpr const char* kPartHeldTests[] = {
    "CASE WHEN EXISTS (SELECT 1 FROM hf_comp_row WHERE version_id = ?1) THEN 1 ELSE 0 END",
    "CASE WHEN EXISTS (SELECT 1 FROM hf_reference WHERE version_id = ?1) THEN 1 ELSE 0 END",
    ("CASE WHEN EXISTS (SELECT 1 FROM hf_link WHERE source_item_row = (SELECT item_row FROM hf_version WHERE id = "
     "?1)) THEN 1 ELSE 0 END"),
};

// The same tests where the statement finds the version by the item's id
// in its table of one row (hf_key, with the version's item row): each test
// one index look-up by that row's columns, where the tests above each look
// the row up again (and the links' test the version's item row too).
constexpr const char* kPartHeldTestsOfKey[] = {
    "CASE WHEN EXISTS (SELECT 1 FROM hf_comp_row WHERE version_id = k.id) THEN 1 ELSE 0 END",
    "CASE WHEN EXISTS (SELECT 1 FROM hf_reference WHERE version_id = k.id) THEN 1 ELSE 0 END",
    "CASE WHEN EXISTS (SELECT 1 FROM hf_link WHERE source_item_row = k.item_row) THEN 1 ELSE 0 END",
};
static_assert(std::size(kPartHeldTestsOfKey) == std::size(kPartHeldTests));

// The branch of the row kPartsHeld for the rare parts asked for (bit i:
// kPartHeldTests[i]), its columns given as text as the others' are where
// the engine wants one type a column; with fromKey read from hf_key.
static std::string partsHeldBranch(unsigned tests, bool fromKey)
{
    std::string text = "SELECT CAST(7 AS TEXT)";
    for (std::size_t i = 0; i < std::size(kPartHeldTests); ++i)
        text += std::string(", CAST(") +
                (tests & (1u << i) ? (fromKey ? kPartHeldTestsOfKey[i] : kPartHeldTests[i]) : "0") + " AS TEXT)";
    return text + ", " HF_N10 ", NULL" + (fromKey ? " FROM hf_key k" : "");
}

// The version a load reads: by its row, or an item's latest or numbered
// version found by the item's id in the load's own statement (one answer
// of the database instead of two).
struct VersionKey {
    enum Kind { kRow, kLatest, kNumbered };
    Kind kind = kRow;
    std::int64_t row = 0;
    std::string_view itemId;
    int versionNo = 0;
};

// The rows of the item (ki) and of its version (kv) that a key by the
// item's id finds, by the key's kind.
constexpr const char* kVersionOfKey[] = {
    "",
    "FROM hf_item ki JOIN hf_version kv ON kv.item_row = ki.id WHERE ki.item_id = ?1 AND kv.is_latest = 1 LIMIT 1",
    "FROM hf_item ki JOIN hf_version kv ON kv.item_row = ki.id WHERE ki.item_id = ?1 AND kv.version_no = ?2 LIMIT 1",
};

// What stands for the version's row in the parts' texts, by the key's kind.
static std::string versionRowOfKey(VersionKey::Kind kind)
{
    return kind == VersionKey::kRow ? "?1" : std::string("(SELECT kv.id ") + kVersionOfKey[kind] + ")";
}

// The head read from the rows that find the version by the item's id,
// where the head's own branch would look the item and the version up
// again by the version's row: alone, from the look-up itself; beside other
// branches, from hf_key (withVersionRowOf with headOfKey), which then holds
// the head's columns.
static std::string headOfKeyBranch(VersionKey::Kind kind, bool alone)
{
    if (alone)
        return "SELECT 0, " + itemHeadColumns("ki", "kv") + " " + kVersionOfKey[kind];
    std::string text = "SELECT 0";
    for (std::size_t k = 0; k < kItemHeadColumnCount; ++k)
        text += ", k.h" + std::to_string(k);
    return text + " FROM hf_key k";
}

// keyRead: a branch reads hf_key itself (partsHeldBranch), which then holds
// the version's item row as well; headOfKey: the head's branch reads it
// (headOfKeyBranch), which then holds the head's columns too.
std::string withVersionRowOf(std::string text, VersionKey::Kind kind, bool keyRead = false, bool headOfKey = false)
{
    if (kind == VersionKey::kRow)
        return text;
    const std::string lookup = versionRowOfKey(kind);
    // Where several branches name the version, its row is looked up once, in
    // the statement's own table of one row, not once a branch (for a whole
    // load seven index look-ups of the item and its versions fewer).
    const std::size_t first = text.find("?1");
    const bool several = keyRead || headOfKey ||
                         (first != std::string::npos && text.find("?1", first + 2) != std::string::npos);
    const std::string_view by = several ? std::string_view("(SELECT id FROM hf_key)") : std::string_view(lookup);
    for (std::size_t at = text.find("?1"); at != std::string::npos; at = text.find("?1", at + by.size()))
        text.replace(at, 2, by);
    if (headOfKey)
        text = "WITH hf_key AS (SELECT kv.id AS id, kv.item_row AS item_row, " + itemHeadColumns("ki", "kv") + " " +
               kVersionOfKey[kind] + ") " + text;
    else if (keyRead)
        text = "WITH hf_key(id, item_row) AS (SELECT kv.id, kv.item_row " + std::string(kVersionOfKey[kind]) + ") " +
               text;
    else if (several)
        text = "WITH hf_key(id) AS " + lookup + " " + text;
    return text;
}

// The branches of a version's load (bit i: the part i of loadVersionParts)
// that the parts asked for, with head the head too, read.
static std::size_t branchesOf(const ItemParts& parts, bool head)
{
    const bool attributes = parts.attributes;
    const bool wanted[] = {head, attributes, attributes && parts.componentRows, attributes && parts.componentRows,
                           attributes && parts.references, parts.links, parts.lobs};
    std::size_t mask = 0;
    for (std::size_t i = 0; i < std::size(wanted); ++i)
        mask |= wanted[i] ? std::size_t{1} << i : 0;
    return mask;
}

// The parts few items hold; and in a mask of branches, from the bit
// kPartsHeld on, the tests of kPartHeldTests asked for instead of them.
constexpr std::size_t kRareBranches = (std::size_t{1} << kPartComponentRow) | (std::size_t{1} << kPartComponentValue) |
                                      (std::size_t{1} << kPartReference) | (std::size_t{1} << kPartLink);
constexpr std::size_t kBranchMasks = std::size_t{1} << (kPartsHeld + std::size(kPartHeldTests));

// Runs the branches of a version's load (the bits of mask, branchesOf and
// the tests above) in one statement, one branch each joined by UNION ALL;
// where the engine wants the branches' columns to share their types, which
// these do not, the branches give their columns as text
// (Backend::textColumns).
static void runLoadVersion(Store& store, const VersionKey& key, std::size_t mask,
                           const std::function<bool(const ResultRow&)>& onRow)
{
    const auto& texts = loadVersionParts();
    // The parameters, in room that serves every load of the thread: set
    // right before each statement binds them, so that a load made while
    // another's rows are handed on leaves that one's next statement right.
    thread_local std::vector<SqlValue> rowParams(1), latestParams(1), numberedParams(2);
    // By the engine's way with the branches' types (0: mixed, 1: as text)
    // and the branches asked for: the statements' texts, each made once
    // (under the lock, by the first connection that needs it). A branch
    // alone keeps its columns' own types.
    static std::mutex madeLock;
    static std::string joined[std::size(kVersionOfKey)][2][kBranchMasks];
    static std::atomic<bool> made[std::size(kVersionOfKey)][2][kBranchMasks] = {};
    const Backend& engine = store.backend();
    const std::size_t flavour = engine.unionsMixTypes() ? 0 : 1;
    const std::size_t kind = key.kind;
    if (!made[kind][flavour][mask].load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> held(madeLock);
        if (!made[kind][flavour][mask].load(std::memory_order_relaxed)) {
            std::string text;
            const unsigned tests = static_cast<unsigned>(mask >> kPartsHeld);
            const std::size_t parts = mask & ((std::size_t{1} << kPartsHeld) - 1);
            const bool alone = tests == 0 && (parts & (parts - 1)) == 0;
            const bool headOfKey = (parts & (std::size_t{1} << kPartHead)) && key.kind != VersionKey::kRow;
            for (std::size_t i = 0; i < texts.size(); ++i)
                if (parts & (std::size_t{1} << i)) {
                    const std::string branch =
                        i == kPartHead && headOfKey ? headOfKeyBranch(key.kind, alone) : texts[i];
                    text += (text.empty() ? "" : " UNION ALL ") + (alone ? branch : engine.textColumns(branch));
                }
            const bool keyRead = tests != 0 && key.kind != VersionKey::kRow;
            if (tests != 0)
                text += (text.empty() ? "" : " UNION ALL ") + partsHeldBranch(tests, keyRead);
            // Alone, the values need no columns to pad them to the others' width.
            if (mask == std::size_t{1} << kPartValue)
                text = "SELECT 1, attr_id, ival, rval, tval FROM hf_value WHERE version_id = ?1";
            // The head alone names the item by its id already.
            joined[kind][flavour][mask] =
                headOfKey && alone ? std::move(text)
                                   : withVersionRowOf(std::move(text), key.kind, keyRead, headOfKey && !alone);
            made[kind][flavour][mask].store(true, std::memory_order_release);
        }
    }
    const std::string& sql = joined[kind][flavour][mask];
    if (sql.empty())
        return;
    switch (key.kind) {
    case VersionKey::kRow:
        rowParams.front() = key.row;
        run(store, sql, rowParams, onRow);
        break;
    case VersionKey::kLatest:
        latestParams.front() = std::string(key.itemId);
        run(store, sql, latestParams, onRow);
        break;
    case VersionKey::kNumbered:
        numberedParams[0] = std::string(key.itemId);
        numberedParams[1] = std::int64_t{key.versionNo};
        run(store, sql, numberedParams, onRow);
        break;
    }
}

// Reads the version's parts into item; with readHead its head too (else
// item holds the head, read before in this transaction). False when there
// is no such version.
static bool loadVersionInto(Store& store, const VersionKey& key, const ItemParts& parts, bool readHead,
                            ItemRecord& item)
{
    struct CompRow { std::int64_t id, componentId, position; };
    struct CompValue { std::int64_t rowId; StoredValue value; };
    struct Reference { std::int64_t id; std::optional<std::int64_t> compRow; ReferenceRow ref; };
    struct Link { std::int64_t typeId, position; LinkRow link; };
    // What the rows bring, taken by the sink as one reference (which the
    // sink's function holds without an allocation of its own).
    struct Rows {
        bool found;
        bool rareHeld;   // a kPartsHeld row found a rare part the load left out
        std::vector<CompRow> compRows;
        std::vector<CompValue> compValues;
        std::vector<Reference> references;
        std::vector<Link> links;
    } rows{!readHead, false, {}, {}, {}, {}};
    auto& [found, rareHeld, compRows, compValues, references, links] = rows;
    // Room for an item's usual values at once, rather than growing to it.
    constexpr std::size_t kUsualValues = 8;
    if (parts.attributes)
        item.values.reserve(kUsualValues);
    const auto sink = [&rows, &item](const ResultRow& r) {
        auto& [found, rareHeld, compRows, compValues, references, links] = rows;
        switch (r.integer(0)) {
        case kPartHead:
            found = true;
            readItemHead(r, 1, item);
            break;
        case kPartValue: item.values.push_back(valueFrom(r, 1)); break;
        case kPartComponentRow: compRows.push_back({r.integer(1), r.integer(2), r.integer(3)}); break;
        case kPartComponentValue: compValues.push_back({r.integer(1), valueFrom(r, 2)}); break;
        case kPartReference: {
            ReferenceRow ref{r.integer(3), r.text(4), std::nullopt};
            if (!r.isNull(5))
                ref.targetVersion = static_cast<int>(r.integer(5));
            references.push_back({r.integer(1), optInt(r, 2), std::move(ref)});
            break;
        }
        case kPartLink: links.push_back({r.integer(1), r.integer(2), {r.text(3), {}, r.text(4)}}); break;
        case kPartLob: {
            LobRow lob;
            lob.partNo = static_cast<int>(r.integer(1));
            lob.partTypeId = optInt(r, 2);
            lob.semanticType = static_cast<int>(r.integer(3));
            lob.mimeType = r.text(4);
            lob.originalName = r.text(5);
            lob.contentFile = optText(r, 6);
            lob.size = r.integer(7);
            lob.textBody = optText(r, 8);
            item.lobs.push_back(std::move(lob));
            break;
        }
        case kPartsHeld:
            for (std::size_t c = 1; c <= std::size(kPartHeldTests); ++c)
                rareHeld = rareHeld || r.integer(c) != 0;
            break;
        default: break;
        }
        return true;
    };
    // Where a statement's start costs every table it names, the rare parts
    // are asked after in the statement that reads the rest, and read, with
    // the rest again, by a second statement only where the version holds
    // some: in the first statement's own snapshot the tests find none where
    // their branches would have found none, so a version without them reads
    // as it did in one statement, and one with them reads all in one.
    const std::size_t wanted = branchesOf(parts, readHead);
    std::size_t first = wanted;
    if (store.backend().startsEveryBranch() && (wanted & kRareBranches) && (wanted & ~kRareBranches)) {
        const std::size_t tests = (wanted & (std::size_t{1} << kPartComponentRow) ? 1u : 0u) |
                                  (wanted & (std::size_t{1} << kPartReference) ? 2u : 0u) |
                                  (wanted & (std::size_t{1} << kPartLink) ? 4u : 0u);
        first = (wanted & ~kRareBranches) | (tests << kPartsHeld);
    }
    const std::size_t valuesBefore = item.values.size(), lobsBefore = item.lobs.size();
    runLoadVersion(store, key, first, sink);
    if (rareHeld) {
        rows = Rows{!readHead, false, {}, {}, {}, {}};
        item.values.erase(item.values.begin() + static_cast<std::ptrdiff_t>(valuesBefore), item.values.end());
        item.lobs.erase(item.lobs.begin() + static_cast<std::ptrdiff_t>(lobsBefore), item.lobs.end());
        runLoadVersion(store, key, wanted, sink);
    }
    if (!found)
        return false;

    // The orders each part is stored and handed out in.
    auto sorted = [](auto& rows, auto key) {
        std::sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    };
    sorted(item.values, [](const StoredValue& v) { return v.attrId; });
    sorted(compRows, [](const CompRow& c) { return std::pair(c.componentId, c.position); });
    std::map<std::int64_t, std::size_t> componentIndex;   // comp row id -> index
    for (const auto& c : compRows) {
        componentIndex[c.id] = item.components.size();
        item.components.push_back(ComponentRowData{c.componentId, {}, {}});
    }
    sorted(compValues, [](const CompValue& c) { return std::pair(c.rowId, c.value.attrId); });
    for (auto& c : compValues)
        item.components.at(componentIndex.at(c.rowId)).values.push_back(std::move(c.value));
    sorted(references, [](const Reference& r) { return r.id; });
    for (auto& r : references) {
        if (r.compRow)
            item.components.at(componentIndex.at(*r.compRow)).references.push_back(std::move(r.ref));
        else
            item.references.push_back(std::move(r.ref));
    }
    sorted(links, [](const Link& l) { return std::pair(l.typeId, l.position); });
    for (auto& l : links) {
        l.link.sourceItemId = item.itemId;
        item.links.push_back(std::move(l.link));
    }
    sorted(item.lobs, [](const LobRow& l) { return l.partNo; });
    return true;
}

static std::optional<ItemRecord> loadVersion(Store& store, const VersionKey& key, const ItemParts& parts = {})
{
    std::optional<ItemRecord> item(std::in_place);
    if (!loadVersionInto(store, key, parts, true, *item))
        return std::nullopt;
    return item;
}

std::optional<ItemRecord> Store::loadItem(std::string_view itemId, std::optional<int> versionNo, ItemParts parts)
{
    VersionKey key;
    key.kind = versionNo ? VersionKey::kNumbered : VersionKey::kLatest;
    key.itemId = itemId;
    key.versionNo = versionNo.value_or(0);
    return loadVersion(*this, key, parts);
}

Store::ReadAhead Store::readItemAhead(std::string_view itemId, std::optional<int> versionNo, ItemParts parts)
{
    if (!backend_->beginReadAhead())
        return std::nullopt;
    snapshot_.reset();
    ReadAhead read;
    try {
        read = loadItem(itemId, versionNo, parts);
    } catch (...) {
        // The write reads it itself, and meets the failure there if it lasts.
        read.reset();
    }
    snapshot_.reset();
    backend_->endReadAhead(read.has_value());
    return read;
}

std::optional<ItemRecord> Store::lockAndLoadItem(std::string_view itemId, std::optional<int> versionNo,
                                                 ItemParts parts, ReadAhead ahead)
{
    // An item not found ahead may have been added since without a lock of
    // it: only a record found is taken.
    const bool holds = ahead && *ahead && backend_->readAheadHolds(itemId);
    lockItem(itemId);
    if (holds)
        return std::move(*ahead);
    return loadItem(itemId, versionNo, parts);
}

std::optional<ItemRecord> Store::loadItemByVersionRow(std::int64_t versionRow, ItemParts parts)
{
    return loadVersion(*this, VersionKey{VersionKey::kRow, versionRow, {}, 0}, parts);
}

void Store::loadVersionParts(ItemRecord& head, ItemParts parts)
{
    loadVersionInto(*this, VersionKey{VersionKey::kRow, head.versionRow, {}, 0}, parts, false, head);
}

// The values that are not null, as many rows an INSERT as the engine takes
// best; the text of an INSERT of n rows is made once for all of that size.
// table is hf_value or hf_comp_value, owner the version or component row.
static void writeValues(Store& store, const char* table, std::int64_t owner, const std::vector<StoredValue>& values)
{
    const std::size_t perInsert = store.backend().valueRowsPerInsert();
    std::vector<const StoredValue*> rows;
    for (const auto& v : values)
        if (v.ival || v.rval || v.tval)
            rows.push_back(&v);
    const bool comp = std::string_view(table) == "hf_comp_value";
    std::string sql;
    std::size_t madeFor = 0;
    std::vector<SqlValue> params;
    for (std::size_t first = 0; first < rows.size(); first += perInsert) {
        const std::size_t n = std::min(perInsert, rows.size() - first);
        if (n != madeFor) {
            sql = std::string("INSERT INTO ") + table + (comp ? "(row_id" : "(version_id") +
                  ", attr_id, ival, rval, tval) VALUES ";
            for (std::size_t i = 0; i < n; ++i)
                sql += (i ? ", (?1, ?" : "(?1, ?") + std::to_string(4 * i + 2) + ", ?" + std::to_string(4 * i + 3) +
                       ", ?" + std::to_string(4 * i + 4) + ", ?" + std::to_string(4 * i + 5) + ")";
            madeFor = n;
        }
        params.clear();
        params.reserve(n * 4 + 1);
        params.emplace_back(owner);
        for (std::size_t i = 0; i < n; ++i) {
            const StoredValue& v = *rows[first + i];
            params.emplace_back(v.attrId);
            params.push_back(bindOpt(v.ival));
            params.push_back(bindOpt(v.rval));
            params.push_back(bindOpt(v.tval));
        }
        exec(store, sql, params);
    }
}

static void writeReference(Store& store, std::int64_t versionRow, std::optional<std::int64_t> compRow,
                           const ReferenceRow& ref)
{
    std::int64_t target = itemRowOf(store, ref.targetItemId);
    exec(store,
         "INSERT INTO hf_reference(version_id, comp_row_id, attr_id, target_item_row, target_version_no) "
         "VALUES (?1, ?2, ?3, ?4, ?5)",
         {versionRow, bindOpt(compRow), ref.attrId, target,
          ref.targetVersion ? SqlValue(std::int64_t{*ref.targetVersion}) : SqlValue()});
}

// The attributes of the type (typeAttributes) that values hold no value
// of, in the type's order; nullopt where a value is a NaN, which an engine
// may keep as NULL (missingValueRows then finds them as stored).
static std::optional<std::vector<std::int64_t>> lackedOf(const std::vector<std::int64_t>& typeAttributes,
                                                        const std::vector<StoredValue>& values)
{
    std::set<std::int64_t> held;
    for (const auto& v : values) {
        if (v.rval && std::isnan(*v.rval))
            return std::nullopt;
        if (v.ival || v.rval || v.tval)   // as writeValues stores them
            held.insert(v.attrId);
    }
    std::vector<std::int64_t> lacked;
    for (const std::int64_t a : typeAttributes)
        if (held.insert(a).second)
            lacked.push_back(a);
    return lacked;
}

// What the version lacks, where the record names its type's attributes.
static std::optional<std::vector<std::int64_t>> lackedAttributes(const ItemRecord& item)
{
    return item.typeValueAttributes ? lackedOf(*item.typeValueAttributes, item.values) : std::nullopt;
}

// The attributes of from that other does not name.
static std::vector<std::int64_t> lackedBesides(const std::vector<std::int64_t>& from,
                                               const std::vector<std::int64_t>& other)
{
    std::vector<std::int64_t> out;
    for (const std::int64_t a : from)
        if (std::find(other.begin(), other.end(), a) == other.end())
            out.push_back(a);
    return out;
}

// The statement of the rows of hf_missing of the version ?1 and the
// attributes that follow it, ?2 on: each row given ("INSERT INTO
// hf_missing(attr_id, version_id) VALUES ") or each named in the list
// ("DELETE … AND attr_id IN (").
static void execLackedRows(Store& store, std::string sql, std::int64_t versionRow,
                           const std::vector<std::int64_t>& attributes, bool asRows)
{
    std::vector<SqlValue> params{versionRow};
    for (const std::int64_t a : attributes) {
        params.emplace_back(a);
        const std::string n = "?" + std::to_string(params.size());
        sql += (params.size() > 2 ? ", " : "") + (asRows ? "(" + n + ", ?1)" : n);
    }
    exec(store, asRows ? sql : sql + ")", params);
}

// Writes values, component rows, references and large objects of a version
// row that holds none; or, with rows kept, holds the first kept component
// rows already (positions: how many of each component they are). lackedKept:
// the rows of the values it lacks that it holds already (rewriteVersion).
static void writeVersionContent(Store& store, const ItemRecord& item, std::size_t kept = 0,
                                std::map<std::int64_t, std::int64_t> positions = {},
                                const std::vector<std::int64_t>* lackedKept = nullptr)
{
    writeValues(store, "hf_value", item.versionRow, item.values);
    // The values it lacks: none is no statement, some one statement.
    if (auto lacked = lackedAttributes(item)) {
        if (lackedKept)
            lacked = lackedBesides(*lacked, *lackedKept);
        if (!lacked->empty())
            execLackedRows(store, "INSERT INTO hf_missing(attr_id, version_id) VALUES ", item.versionRow, *lacked, true);
    } else {
        exec(store, missingValueRows("v.id = ?1"), {item.versionRow});
    }
    for (std::size_t i = kept; i < item.components.size(); ++i) {
        const auto& row = item.components[i];
        std::int64_t rowId = insertRow(store, "INSERT INTO hf_comp_row(version_id, component_id, position) VALUES (?1, ?2, ?3)",
             {item.versionRow, row.componentId, ++positions[row.componentId]});
        writeValues(store, "hf_comp_value", rowId, row.values);
        for (const auto& ref : row.references)
            writeReference(store, item.versionRow, rowId, ref);
    }
    for (const auto& ref : item.references)
        writeReference(store, item.versionRow, std::nullopt, ref);
    for (const auto& lob : item.lobs)
        exec(store,
             "INSERT INTO hf_lob(version_id, part_no, part_type_id, semantic_type, mime_type, original_name, "
             "content_file, size, text_body) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
             {item.versionRow, std::int64_t{lob.partNo}, bindOpt(lob.partTypeId), std::int64_t{lob.semanticType},
              lob.mimeType, lob.originalName, bindOpt(lob.contentFile), lob.size,
              lob.textBody ? SqlValue(store.backend().searchText(*lob.textBody)) : SqlValue()});
}

// Where every statement costs the database its own start (each a portal,
// a plan looked up, its tables and indexes opened, its triggers' queue): a
// new version's values and large objects written by the statement that
// inserts the version, as parts of its WITH after hf_ver (the new version's
// row), their parameters added to params. The rows are those the
// statements of writeVersionContent write. False, and nothing added, where the
// version holds component rows or references (written after the version
// with the ids they draw, as before) or more rows than one statement of a
// few shapes takes.
static bool contentWithVersion(Store& store, const ItemRecord& item, std::string& sql, std::vector<SqlValue>& params)
{
    constexpr std::size_t kMostValues = 16, kMostLobs = 4;
    std::vector<const StoredValue*> kept;
    for (const auto& v : item.values)
        if (v.ival || v.rval || v.tval)   // as writeValues stores them
            kept.push_back(&v);
    if (!item.components.empty() || !item.references.empty() || kept.size() > kMostValues ||
        item.lobs.size() > kMostLobs)
        return false;
    const auto next = [&](SqlValue value, const char* type) {
        params.push_back(std::move(value));
        return std::string("CAST(?") + std::to_string(params.size()) + " AS " + type + ")";
    };
    if (!kept.empty()) {
        sql += ", hf_vals AS (INSERT INTO hf_value(version_id, attr_id, ival, rval, tval) SELECT hf_ver.id, x.a, x.i, "
               "x.r, x.t FROM hf_ver, (VALUES ";
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const StoredValue& v = *kept[i];
            sql += i ? ", (" : "(";
            sql += next(v.attrId, "BIGINT") + ", " + next(bindOpt(v.ival), "BIGINT") + ", " +
                   next(bindOpt(v.rval), "DOUBLE PRECISION") + ", " + next(bindOpt(v.tval), "TEXT") + ")";
        }
        sql += ") AS x(a, i, r, t))";
    }
    // The values it lacks: where the record names its type's attributes,
    // those it has no value of (none, no part of the statement); else the
    // type's attributes that none of the values this statement writes is
    // of (missingValueRows would not see them).
    if (const auto lacked = lackedAttributes(item)) {
        for (std::size_t i = 0; i < lacked->size(); ++i)
            sql += (i ? ", (" : ", hf_lacks AS (INSERT INTO hf_missing(attr_id, version_id) SELECT x.a, hf_ver.id "
                                "FROM hf_ver, (VALUES (") +
                   next((*lacked)[i], "BIGINT") + (i + 1 == lacked->size() ? ")) AS x(a))" : ")");
    } else {
        sql += ", hf_lacks AS (INSERT INTO hf_missing(attr_id, version_id) SELECT ta.attr_id, hf_ver.id FROM hf_ver, "
               "hf_type_attr ta JOIN hf_attr_def d ON d.id = ta.attr_id WHERE ta.type_id = " +
               next(item.typeId, "BIGINT") + " AND d.type_code <> " + std::to_string(kAttrReference);
        for (std::size_t i = 0; i < kept.size(); ++i)
            sql += (i ? ", " : " AND ta.attr_id NOT IN (") + next(kept[i]->attrId, "BIGINT") +
                   (i + 1 == kept.size() ? ")" : "");
        sql += ")";
    }
    if (!item.lobs.empty()) {
        sql += ", hf_lobs AS (INSERT INTO hf_lob(version_id, part_no, part_type_id, semantic_type, mime_type, "
               "original_name, content_file, size, text_body) SELECT hf_ver.id, x.p, x.pt, x.st, x.m, x.o, x.f, x.s, "
               "x.b FROM hf_ver, (VALUES ";
        for (std::size_t i = 0; i < item.lobs.size(); ++i) {
            const LobRow& lob = item.lobs[i];
            sql += i ? ", (" : "(";
            sql += next(std::int64_t{lob.partNo}, "BIGINT") + ", " + next(bindOpt(lob.partTypeId), "BIGINT") + ", " +
                   next(std::int64_t{lob.semanticType}, "BIGINT") + ", " + next(lob.mimeType, "TEXT") + ", " +
                   next(lob.originalName, "TEXT") + ", " + next(bindOpt(lob.contentFile), "TEXT") + ", " +
                   next(lob.size, "BIGINT") + ", " +
                   next(lob.textBody ? SqlValue(store.backend().searchText(*lob.textBody)) : SqlValue(), "TEXT") + ")";
        }
        sql += ") AS x(p, pt, st, m, o, f, s, b))";
    }
    return true;
}

// Replaces the item's outbound links (a new item has none yet).
static void writeLinks(Store& store, const ItemRecord& item, bool fresh = false)
{
    if (!fresh)
        exec(store, "DELETE FROM hf_link WHERE source_item_row = ?1", {item.itemRow});
    std::map<std::string, std::int64_t> positions;
    for (const auto& link : item.links) {
        auto type = store.named(NamedKind::LinkType, link.linkType);
        if (!type)
            throw Exception(kErrDefinitionMissing, "no link type " + link.linkType, 0, "sqlstore");
        std::int64_t source = link.sourceItemId == item.itemId ? item.itemRow : itemRowOf(store, link.sourceItemId);
        if (source != item.itemRow)
            throw Exception(kErrInvalidValue, "a link of " + item.itemId + " must start at it", 0, "sqlstore");
        exec(store,
             "INSERT INTO hf_link(link_type_id, source_item_row, target_item_row, position) VALUES (?1, ?2, ?3, ?4)",
             {type->id, source, itemRowOf(store, link.targetItemId), ++positions[link.linkType]});
    }
}

void Store::insertItem(ItemRecord& item, bool idsLater)
{
    constexpr const char* kInsertItem =
        "INSERT INTO hf_item(item_id, type_id, semantic_type, acl_code, created_ts, created_user, latest_version) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)";
    const std::vector<SqlValue> itemParams{item.itemId, item.typeId, std::int64_t{item.semanticType}, item.aclCode,
                                           item.createdTs, item.createdUser};
    if (backend_->insertReturnsId()) {
        // The item, its version and what the version holds in one
        // statement where they fit in one (contentWithVersion).
        std::string sql =
            "WITH hf_item_new AS (INSERT INTO hf_item(item_id, type_id, semantic_type, acl_code, created_ts, "
            "created_user, latest_version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1) RETURNING id), hf_ver AS (INSERT INTO "
            "hf_version(item_row, version_no, is_latest, changed_ts, changed_user) SELECT id, 1, 1, ?7, ?8 FROM "
            "hf_item_new RETURNING id, item_row)";
        std::vector<SqlValue> params = itemParams;
        params.push_back(item.changedTs);
        params.push_back(item.changedUser);
        if (contentWithVersion(*this, item, sql, params)) {
            item.versionNo = 1;
            item.latestVersion = 1;
            // Links name the item's row, which their statements wait for.
            runWithRows(*this, idsLater && item.links.empty(), sql + " SELECT id, item_row FROM hf_ver", params,
                        [&item](const std::vector<ResultRow>& inserted) {
                            item.versionRow = inserted.empty() ? 0 : inserted[0].integer(0);
                            item.itemRow = inserted.empty() ? 0 : inserted[0].integer(1);
                        });
            writeLinks(*this, item, true);
            return;
        }
        // Where each answer is a round trip: the version takes the id that
        // the item's insert drew, and one answer gives both.
        exec(*this, kInsertItem, itemParams);
        const std::string insertVersion =
            "INSERT INTO hf_version(item_row, version_no, is_latest, changed_ts, changed_user) VALUES (" +
            backend_->insertedId("hf_item", "id") + ", 1, 1, ?1, ?2) RETURNING id, item_row";
        auto row = firstRow(*this, insertVersion, {item.changedTs, item.changedUser});
        item.versionRow = row ? row->integer(0) : 0;
        item.itemRow = row ? row->integer(1) : 0;
    } else {
        item.itemRow = insertRow(*this, kInsertItem, itemParams);
        item.versionRow = insertRow(*this,
             "INSERT INTO hf_version(item_row, version_no, is_latest, changed_ts, changed_user) VALUES (?1, 1, 1, ?2, ?3)",
             {item.itemRow, item.changedTs, item.changedUser});
    }
    item.versionNo = 1;
    item.latestVersion = 1;
    writeVersionContent(*this, item);
    writeLinks(*this, item, true);
}

std::optional<ItemRecord> Store::insertedAsLoaded(const ItemRecord& inserted) const
{
    if (!inserted.components.empty() || !inserted.references.empty() || !inserted.links.empty())
        return std::nullopt;
    ItemRecord out;
    out.itemRow = inserted.itemRow;
    out.versionRow = inserted.versionRow;
    out.itemId = inserted.itemId;
    out.versionNo = inserted.versionNo;
    out.latestVersion = inserted.latestVersion;
    out.typeId = inserted.typeId;
    out.semanticType = inserted.semanticType;
    out.aclCode = inserted.aclCode;
    out.createdTs = inserted.createdTs;
    out.createdUser = inserted.createdUser;
    out.changedTs = inserted.changedTs;
    out.changedUser = inserted.changedUser;
    // A new item is checked out to nobody.
    for (const StoredValue& v : inserted.values) {
        // SQLite keeps a NaN as NULL.
        if (v.rval && std::isnan(*v.rval))
            return std::nullopt;
        if (v.ival || v.rval || v.tval)   // as writeValues stores them
            out.values.push_back(v);
    }
    std::stable_sort(out.values.begin(), out.values.end(),
                     [](const StoredValue& a, const StoredValue& b) { return a.attrId < b.attrId; });
    for (const LobRow& lob : inserted.lobs) {
        if (lob.textBody && backend_->searchText(*lob.textBody) != *lob.textBody)
            return std::nullopt;
        out.lobs.push_back(lob);
    }
    std::stable_sort(out.lobs.begin(), out.lobs.end(), [](const LobRow& a, const LobRow& b) { return a.partNo < b.partNo; });
    return out;
}

// The content files of the given version rows' large objects.
static std::vector<std::string> filesOf(Store& store, std::string_view sql, std::int64_t key)
{
    std::vector<std::string> out;
    for (const auto& r : rows(store, sql, {key}))
        if (!r.isNull(0))
            out.push_back(r.text(0));
    return out;
}

static std::vector<std::string> unusedOf(Store& store, const std::vector<std::string>& files)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& f : files)
        if (seen.insert(f).second && !store.contentFileInUse(f))
            out.push_back(f);
    return out;
}

namespace {

// A row's values as the store keeps them: those not null, by attribute.
std::vector<const StoredValue*> keptValues(const std::vector<StoredValue>& values)
{
    std::vector<const StoredValue*> out;
    for (const auto& v : values)
        if (v.ival || v.rval || v.tval)
            out.push_back(&v);
    std::sort(out.begin(), out.end(), [](const StoredValue* a, const StoredValue* b) { return a->attrId < b->attrId; });
    return out;
}

bool sameComponentRow(const ComponentRowData& a, const ComponentRowData& b)
{
    if (a.componentId != b.componentId || a.references.size() != b.references.size())
        return false;
    for (std::size_t i = 0; i < a.references.size(); ++i) {
        const ReferenceRow &x = a.references[i], &y = b.references[i];
        if (x.attrId != y.attrId || x.targetItemId != y.targetItemId || x.targetVersion != y.targetVersion)
            return false;
    }
    const auto x = keptValues(a.values), y = keptValues(b.values);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i]->attrId != y[i]->attrId || x[i]->ival != y[i]->ival || x[i]->rval != y[i]->rval ||
            x[i]->tval != y[i]->tval)
            return false;
    return true;
}

} // namespace

std::vector<std::string> Store::rewriteVersion(const ItemRecord& item, const ItemRecord* stored)
{
    // The version's files as this transaction read them, else as stored.
    std::vector<std::string> files;
    if (stored && stored->versionRow == item.versionRow) {
        for (const auto& lob : stored->lobs)
            if (lob.contentFile)
                files.push_back(*lob.contentFile);
    } else {
        files = filesOf(*this, "SELECT content_file FROM hf_lob WHERE version_id = ?1", item.versionRow);
    }
    exec(*this, "DELETE FROM hf_value WHERE version_id = ?1", {item.versionRow});
    // The rows of the values it lacks, where both the version as this
    // transaction read it and the record say what it lacks (their type's
    // attributes are the same: a type that changes has its rows written
    // again): those it lacks no longer go, those it lacks still stay.
    std::optional<std::vector<std::int64_t>> lackedKept;
    const auto lackedNow = lackedAttributes(item);
    if (lackedNow && stored && stored->versionRow == item.versionRow)
        lackedKept = lackedOf(*item.typeValueAttributes, stored->values);
    if (lackedKept) {
        const auto gone = lackedBesides(*lackedKept, *lackedNow);
        if (!gone.empty())
            execLackedRows(*this, "DELETE FROM hf_missing WHERE version_id = ?1 AND attr_id IN (", item.versionRow, gone,
                           false);
    } else {
        exec(*this, "DELETE FROM hf_missing WHERE version_id = ?1", {item.versionRow});
    }
    // The component rows the version holds already, from the first on, stay
    // as they are: a row added to a long collection (a compound document's
    // new child) writes that row alone, not the whole collection again.
    std::size_t kept = 0;
    if (stored && stored->versionRow == item.versionRow)
        while (kept < item.components.size() && kept < stored->components.size() &&
               sameComponentRow(item.components[kept], stored->components[kept]))
            ++kept;
    std::map<std::int64_t, std::int64_t> keptOf;   // component -> its rows kept (positions 1 to n)
    for (std::size_t i = 0; i < kept; ++i)
        ++keptOf[item.components[i].componentId];
    if (kept == 0) {
        exec(*this, "DELETE FROM hf_reference WHERE version_id = ?1", {item.versionRow});
        exec(*this, "DELETE FROM hf_comp_row WHERE version_id = ?1", {item.versionRow});
    } else {
        exec(*this, "DELETE FROM hf_reference WHERE version_id = ?1 AND comp_row_id IS NULL", {item.versionRow});
        std::set<std::int64_t> components;
        for (const auto& row : stored->components)
            components.insert(row.componentId);
        for (const std::int64_t component : components) {
            const std::int64_t from = keptOf.count(component) ? keptOf[component] : 0;
            exec(*this,
                 "DELETE FROM hf_reference WHERE comp_row_id IN (SELECT id FROM hf_comp_row WHERE version_id = ?1 "
                 "AND component_id = ?2 AND position > ?3)",
                 {item.versionRow, component, from});
            exec(*this, "DELETE FROM hf_comp_row WHERE version_id = ?1 AND component_id = ?2 AND position > ?3",
                 {item.versionRow, component, from});
        }
    }
    exec(*this, "DELETE FROM hf_lob WHERE version_id = ?1", {item.versionRow});
    stampVersion(item.versionRow, item.changedTs, item.changedUser);
    exec(*this, "UPDATE hf_item SET semantic_type = ?1, acl_code = ?2 WHERE id = ?3",
         {std::int64_t{item.semanticType}, item.aclCode, item.itemRow});
    writeVersionContent(*this, item, kept, std::move(keptOf), lackedKept ? &*lackedKept : nullptr);
    writeLinks(*this, item);
    return unusedOf(*this, files);
}

Store::KeyedRows Store::keyedComponentRows(std::int64_t versionRow, std::int64_t componentId,
                                            std::int64_t keyAttrId, std::string_view keyItemId,
                                            std::optional<int> keyVersion)
{
    // One statement, one answer: whether a row lacks the key, the last
    // position, the first keyed row of the key's item (and version) and
    // whether the version names that item already.
    constexpr const char* kHead =
        "SELECT (SELECT COUNT(*) FROM hf_comp_row c WHERE c.version_id = ?1 AND c.component_id = ?2 AND NOT EXISTS "
        "(SELECT 1 FROM hf_reference k WHERE k.comp_row_id = c.id AND k.attr_id = ?3)), "
        "(SELECT COALESCE(MAX(position), 0) FROM hf_comp_row WHERE version_id = ?1 AND component_id = ?2), "
        "(SELECT c.id FROM hf_reference r JOIN hf_comp_row c ON c.id = r.comp_row_id "
        "WHERE r.target_item_row = (SELECT id FROM hf_item WHERE item_id = ?4) AND r.attr_id = ?3 "
        "AND c.version_id = ?1 AND c.component_id = ?2";
    constexpr const char* kTail =
        " ORDER BY c.position LIMIT 1), "
        "(SELECT COUNT(*) FROM hf_reference n WHERE n.version_id = ?1 AND n.target_item_row = "
        "(SELECT id FROM hf_item WHERE item_id = ?4)) + (SELECT COUNT(*) FROM hf_link l WHERE l.source_item_row = "
        "(SELECT item_row FROM hf_version WHERE id = ?1) AND l.target_item_row = "
        "(SELECT id FROM hf_item WHERE item_id = ?4))";
    static const std::string anyVersion = std::string(kHead) + kTail;
    static const std::string thatVersion = std::string(kHead) + " AND r.target_version_no = ?5" + kTail;
    std::vector<SqlValue> params{versionRow, componentId, keyAttrId, std::string(keyItemId)};
    if (keyVersion)
        params.emplace_back(std::int64_t{*keyVersion});
    auto r = firstRow(*this, keyVersion ? thatVersion : anyVersion, params);
    KeyedRows out;
    if (!r)
        return out;
    out.everyRowKeyed = r->integer(0) == 0;
    out.lastPosition = r->integer(1);
    out.match = r->optInteger(2);
    out.keyNamedByVersion = r->integer(3) != 0;
    return out;
}

void Store::writeComponentRow(std::int64_t versionRow, const ComponentRowData& row,
                              std::optional<std::int64_t> replaced, std::int64_t position)
{
    std::int64_t rowId = 0;
    if (replaced) {
        rowId = *replaced;
        exec(*this, "DELETE FROM hf_comp_value WHERE row_id = ?1", {rowId});
        exec(*this, "DELETE FROM hf_reference WHERE comp_row_id = ?1", {rowId});
    } else {
        rowId = insertRow(*this, "INSERT INTO hf_comp_row(version_id, component_id, position) VALUES (?1, ?2, ?3)",
                          {versionRow, row.componentId, position});
    }
    writeValues(*this, "hf_comp_value", rowId, row.values);
    for (const auto& ref : row.references)
        writeReference(*this, versionRow, rowId, ref);
}

void Store::stampVersion(std::int64_t versionRow, const std::string& changedTs, const std::string& changedUser)
{
    exec(*this, "UPDATE hf_version SET changed_ts = ?1, changed_user = ?2 WHERE id = ?3",
         {changedTs, changedUser, versionRow});
}

bool Store::valueTaken(std::int64_t typeId, const StoredValue& value, std::int64_t exceptItemRow)
{
    // One column per value kind, so that the attribute's index serves.
    const char* column = value.ival ? "a.ival" : value.tval ? "a.tval" : "a.rval";
    SqlValue bound = value.ival ? SqlValue(*value.ival) : value.tval ? SqlValue(*value.tval) : bindOpt(value.rval);
    return firstRow(*this,
                    std::string("SELECT 1 FROM hf_value a JOIN hf_version v ON v.id = a.version_id "
                                "JOIN hf_item i ON i.id = v.item_row WHERE a.attr_id = ?1 AND ") +
                        column + " = ?2 AND v.is_latest = 1 AND i.type_id = ?3 AND i.id <> ?4",
                    {value.attrId, bound, typeId, exceptItemRow})
        .has_value();
}

std::vector<std::string> Store::insertVersion(ItemRecord& item, int maxVersions, bool endCheckOut, bool idsLater,
                                              int latestNow)
{
    int next = 0;
    if (backend_->insertReturnsId()) {
        // Where each answer is a round trip and each statement its own start:
        // the versions before given up as the latest, the item's row moved
        // on and the new version inserted with the number it took, in one
        // statement (its parts see one snapshot, in which the new version is
        // not yet among the item's); a check-in's end of the check-out with
        // them, in the item's one change. Only the version that is the
        // latest is given up: the others are not the latest already, and
        // each rewritten row is a new row and its log, more with every
        // version the item keeps.
        const std::string moved = std::string("hf_moved AS (UPDATE hf_item SET latest_version = latest_version + 1, "
                                              "semantic_type = ?4, acl_code = ?5") +
                                  (endCheckOut ? ", checkout_user = NULL, checkout_ts = NULL" : "") +
                                  " WHERE id = ?1 RETURNING id, latest_version) ";
        std::vector<SqlValue> params{item.itemRow, item.changedTs, item.changedUser, std::int64_t{item.semanticType},
                                     item.aclCode};
        // What the version holds goes in the same statement where it fits
        // (contentWithVersion), and the item's links given up with it.
        std::string sql = "WITH hf_before AS (UPDATE hf_version SET is_latest = 0 WHERE item_row = ?1 AND is_latest = 1), " + moved +
                          ", hf_ver AS (INSERT INTO hf_version(item_row, version_no, is_latest, changed_ts, "
                          "changed_user) SELECT id, latest_version, 1, ?2, ?3 FROM hf_moved RETURNING id, version_no)";
        const std::size_t alone = sql.size();
        const bool together = contentWithVersion(*this, item, sql, params);
        if (together)
            sql.insert(alone, ", hf_unlinked AS (DELETE FROM hf_link WHERE source_item_row = ?1)");
        // The versions beyond the most kept are found by the new one's
        // number, and a version's other rows name it: those wait for it.
        const bool later = idsLater && together && maxVersions <= 0;
        runWithRows(*this, later, sql + " SELECT id, version_no FROM hf_ver", params,
                    [&item, &next, later](const std::vector<ResultRow>& inserted) {
                        // The caller locked and read the item in this
                        // transaction; no row is an item gone all the same.
                        if (inserted.empty())
                            throw Exception(kErrItemNotFound, "no item " + item.itemId, 0, "sqlstore");
                        item.versionRow = inserted[0].integer(0);
                        item.versionNo = static_cast<int>(inserted[0].integer(1));
                        item.latestVersion = item.versionNo;
                        if (!later)
                            next = item.versionNo;
                    });
        if (together)
            writeLinks(*this, item, true);   // the old ones went with the version
        else {
            writeVersionContent(*this, item);
            writeLinks(*this, item);
        }
    } else {
        if (latestNow <= 0) {
            auto latest = firstRow(*this, "SELECT latest_version FROM hf_item WHERE id = ?1", {item.itemRow});
            if (!latest)
                throw Exception(kErrItemNotFound, "no item " + item.itemId, 0, "sqlstore");
            latestNow = static_cast<int>(latest->integer(0));
        }
        next = latestNow + 1;
        exec(*this, "UPDATE hf_version SET is_latest = 0 WHERE item_row = ?1 AND is_latest = 1", {item.itemRow});
        item.versionRow = insertRow(*this,
             "INSERT INTO hf_version(item_row, version_no, is_latest, changed_ts, changed_user) VALUES (?1, ?2, 1, ?3, ?4)",
             {item.itemRow, std::int64_t{next}, item.changedTs, item.changedUser});
        // A check-in's end of the check-out in the item row's one change.
        exec(*this,
             std::string("UPDATE hf_item SET latest_version = ?1, semantic_type = ?2, acl_code = ?3") +
                 (endCheckOut ? ", checkout_user = NULL, checkout_ts = NULL" : "") + " WHERE id = ?4",
             {std::int64_t{next}, std::int64_t{item.semanticType}, item.aclCode, item.itemRow});
        item.versionNo = next;
        item.latestVersion = next;
        writeVersionContent(*this, item);
        writeLinks(*this, item);
    }

    std::vector<std::string> dropped;
    if (maxVersions > 0) {
        auto old = rows(*this, "SELECT id FROM hf_version WHERE item_row = ?1 AND version_no <= ?2",
                        {item.itemRow, std::int64_t{next - maxVersions}});
        for (const auto& r : old) {
            auto files = filesOf(*this, "SELECT content_file FROM hf_lob WHERE version_id = ?1", r.integer(0));
            dropped.insert(dropped.end(), files.begin(), files.end());
            exec(*this, "DELETE FROM hf_version WHERE id = ?1", {r.integer(0)});
        }
    }
    return unusedOf(*this, dropped);
}

std::vector<std::string> Store::deleteItem(std::int64_t itemRow)
{
    auto files = filesOf(*this,
                         "SELECT l.content_file FROM hf_lob l JOIN hf_version v ON v.id = l.version_id "
                         "WHERE v.item_row = ?1",
                         itemRow);
    exec(*this, "DELETE FROM hf_reference WHERE target_item_row = ?1", {itemRow});
    exec(*this, "DELETE FROM hf_item WHERE id = ?1", {itemRow});
    return unusedOf(*this, files);
}

bool Store::isReferencedByOthers(std::int64_t itemRow)
{
    return firstRow(*this,
                    "SELECT 1 FROM hf_reference r JOIN hf_version v ON v.id = r.version_id "
                    "WHERE r.target_item_row = ?1 AND v.item_row <> ?1",
                    {itemRow})
        .has_value();
}

void Store::setCheckout(std::int64_t itemRow, const std::optional<std::string>& user,
                        const std::optional<std::string>& timestamp)
{
    exec(*this, "UPDATE hf_item SET checkout_user = ?1, checkout_ts = ?2 WHERE id = ?3",
         {bindOpt(user), bindOpt(timestamp), itemRow});
}

std::optional<Store::CheckoutState> Store::checkout(std::string_view itemId)
{
    auto r = firstRow(*this, "SELECT checkout_user, checkout_ts FROM hf_item WHERE item_id = ?1", {std::string(itemId)});
    if (!r)
        return std::nullopt;
    return CheckoutState{optText(*r, 0), optText(*r, 1)};
}

std::optional<std::int64_t> Store::itemAclCode(std::string_view itemId)
{
    auto r = firstRow(*this, "SELECT acl_code FROM hf_item WHERE item_id = ?1", {std::string(itemId)});
    return r ? std::optional<std::int64_t>(r->integer(0)) : std::nullopt;
}

std::optional<Store::LatestVersion> Store::latestVersion(std::string_view itemId)
{
    // The caller asks the user's right to the item next.
    backend_->readAtBeginWithNext();
    // Where the engine reads it with the rights, as one text.
    if (auto rows = backend_->textsWithReadAtBegin(
            "SELECT CAST(latest_version AS TEXT) || ' ' || CAST(acl_code AS TEXT) FROM hf_item WHERE item_id = ?1",
            {std::string(itemId)})) {
        judgeDueLogin();
        if (rows->empty())
            return std::nullopt;
        const std::string& row = rows->front();
        const std::size_t gap = row.find(' ');
        return LatestVersion{std::stoi(row.substr(0, gap)), std::stoll(row.substr(gap + 1))};
    }
    auto r = firstRow(*this, "SELECT latest_version, acl_code FROM hf_item WHERE item_id = ?1", {std::string(itemId)});
    if (!r)
        return std::nullopt;
    return LatestVersion{static_cast<int>(r->integer(0)), r->integer(1)};
}

// ---- Access ------------------------------------------------------------------

void Store::readPrivilegesAtBegin(std::string_view user, std::string_view everyItemPrivilege)
{
    beginUser_ = user;
    beginEveryItem_ = everyItemPrivilege;
    // Whether the user holds the every-item privilege is whether it is among
    // these rows: the database need not count it again for each row.
    // The login the server's request runs on, when it is kept here, is read
    // with them: its end, in a row without a privilege's name.
    backend_->setReadAtBegin("SELECT p.name, p.id FROM hf_user u JOIN hf_privset_member m ON m.set_id = u.privset_id "
                             "JOIN hf_privilege p ON p.id = m.priv_id WHERE u.name = $1 UNION ALL SELECT NULL, "
                             "expires_at FROM hf_login WHERE token_hash = $2",
                             [this] { return std::vector<std::string>{beginUser_, pendingRequestLogin(location_)}; });
    // The privileges stand while the stamp that their changes move stays;
    // the login's end is read at each request.
    backend_->keepReadAtBeginWhileStamped(
        std::string("SELECT '', CAST(value AS BIGINT) FROM hf_meta WHERE name = '") + kRightsStampKey + "'",
        "SELECT NULL, expires_at FROM hf_login WHERE token_hash = $1",
        [this] { return std::vector<std::string>{pendingRequestLogin(location_)}; });
}

std::optional<Store::UserPrivilege> Store::privilegeReadAtBegin(std::string_view user, std::string_view privilege,
                                                                std::string_view everyItemPrivilege)
{
    if (beginUser_.empty() || user != beginUser_ || everyItemPrivilege != beginEveryItem_)
        return std::nullopt;
    const std::vector<ResultRow>* rows = backend_->rowsReadAtBegin();
    judgeDueLogin();   // the rights read with it are the login's
    if (!rows)
        return std::nullopt;
    const ResultRow* held = nullptr;
    bool everyItem = false;
    for (const ResultRow& r : *rows) {
        if (r.isNull(0))
            continue;   // the request's login
        if (!held && r.text(0) == privilege)
            held = &r;
        everyItem = everyItem || r.text(0) == everyItemPrivilege;
    }
    return held ? UserPrivilege{held->integer(1), everyItem} : UserPrivilege{};
}

Store::UserPrivilege Store::userPrivilege(std::string_view user, std::string_view privilege,
                                          std::string_view everyItemPrivilege)
{
    if (auto held = privilegeReadAtBegin(user, privilege, everyItemPrivilege))
        return *held;
    auto r = firstRow(*this,
                      "SELECT p.id, (SELECT COUNT(*) FROM hf_privset_member o JOIN hf_privilege op ON op.id = o.priv_id "
                      "WHERE o.set_id = u.privset_id AND op.name = ?3) FROM hf_user u JOIN hf_privset_member m ON "
                      "m.set_id = u.privset_id JOIN hf_privilege p ON p.id = m.priv_id WHERE u.name = ?1 AND p.name = ?2",
                      {std::string(user), std::string(privilege), std::string(everyItemPrivilege)});
    if (!r)
        return {};
    return {r->integer(0), r->integer(1) > 0};
}

std::pair<Store::UserPrivilege, Store::UserPrivilege> Store::userPrivileges(std::string_view user,
                                                                            std::string_view first,
                                                                            std::string_view second,
                                                                            std::string_view everyItemPrivilege)
{
    if (auto held = privilegeReadAtBegin(user, first, everyItemPrivilege))
        if (auto other = privilegeReadAtBegin(user, second, everyItemPrivilege))
            return {*held, *other};
    std::pair<UserPrivilege, UserPrivilege> out;
    run(*this,
        "SELECT CASE WHEN p.name = ?2 THEN 1 ELSE 0 END, CASE WHEN p.name = ?3 THEN 1 ELSE 0 END, p.id, "
        "(SELECT COUNT(*) FROM hf_privset_member o JOIN hf_privilege op ON op.id = o.priv_id WHERE o.set_id = "
        "u.privset_id AND op.name = ?4) FROM hf_user u JOIN hf_privset_member m ON m.set_id = u.privset_id JOIN "
        "hf_privilege p ON p.id = m.priv_id WHERE u.name = ?1 AND (p.name = ?2 OR p.name = ?3)",
        {std::string(user), std::string(first), std::string(second), std::string(everyItemPrivilege)},
        [&](const ResultRow& r) {
            const UserPrivilege held{r.integer(2), r.integer(3) > 0};
            if (r.integer(0) != 0 && !out.first.id)
                out.first = held;
            if (r.integer(1) != 0 && !out.second.id)
                out.second = held;
            return true;
        });
    return out;
}

bool Store::aclGrants(std::int64_t aclCode, std::string_view user, std::int64_t privilegeId)
{
    if (aclCode == 0)
        return true;
    static const std::string sql =
        "SELECT 1 FROM hf_acl a WHERE a.id = ?1 AND " + aclGrantCondition("a.id", "?2", "?3");
    return firstRow(*this, sql, {aclCode, std::string(user), privilegeId}).has_value();
}

bool Store::aclInUse(std::int64_t aclId, std::string_view name)
{
    return firstRow(*this,
                    "SELECT 1 FROM hf_item WHERE acl_code = ?1 UNION ALL SELECT 1 FROM hf_item_type WHERE acl_name = ?2 "
                    "UNION ALL SELECT 1 FROM hf_relation WHERE acl_name = ?2",
                    {aclId, std::string(name)})
        .has_value();
}

bool Store::contentFileInUse(std::string_view fileName)
{
    return firstRow(*this, "SELECT 1 FROM hf_lob WHERE " + backend().contentFileCondition(), {std::string(fileName)})
        .has_value();
}

std::vector<std::string> Store::contentFiles()
{
    std::vector<std::string> out;
    for (const auto& r : rows(*this, "SELECT DISTINCT content_file FROM hf_lob WHERE content_file IS NOT NULL", {}))
        out.push_back(r.text(0));
    return out;
}

}  // namespace hf::sql
