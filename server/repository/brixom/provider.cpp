// server/repository/brixom/provider.cpp — the search provider: a connection
// for a user logged on in this process, and the rows of one search text.
//
// A search never changes the repository: it runs in a read transaction, and
// its text is parsed (searchparser.cpp) and turned into a statement of fixed
// pieces with bound values (sqlsearch.cpp), never run as it comes.

#include "server/repository/brixom/internal.h"

#include "platform/safearray.h"
#include "platform/variant.h"

#include <algorithm>
#include <cctype>

namespace brx::detail {
namespace {

// Offers a connection and a recordset in the manner of ADO. The connection's Open() splits a
// connection string and finds the logon to work alongside; the recordset takes over that session
// in putref_ActiveConnection(), using the interface id below to reach the implementation. The
// recordset's Open() keeps only the ids of the hits, and GetRows() later reads their columns
// through RowReader into a two-dimensional array. Positions count from 1, with 0 before the first
// row and the row count plus one after the last. Reading or moving needs a successful Open()
// first.
constexpr IID kConnectionImplementation = plat::guidLiteral("{5A1C3E41-7B2D-4E61-9C3A-1B0D6F2E4A01}");
// Either end of the rows passed (no current row).
constexpr HRESULT kNoCurrentRow = plat::hresult(0x800A0BCD);
constexpr LONG kMaxRowsDefault = 0;   // no limit

// Used to compare names without regard to case. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which the bytes of non-ASCII text can be.
std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const plat::DispatchTable& connectionTable()
{
    using T = plat::DispatchTableOf<IBrxConnection>;
    static const plat::DispatchTable table(IID_IBrxConnection, {
        T::method<&IBrxConnection::Open>("Open", 1),
        T::method<&IBrxConnection::Close>("Close", 2),
        T::propget<&IBrxConnection::get_State>("State", 3),
    });
    return table;
}

const plat::DispatchTable& recordsetTable()
{
    using T = plat::DispatchTableOf<IBrxRecordset>;
    // GetRows is entered with its three inputs optional and its last parameter as the result,
    // which is why the method has to cope with missing arguments. Reading and setting
    // AbsolutePosition share the number 8, as one property.
    static const plat::DispatchTable table(IID_IBrxRecordset, {
        T::propputref<&IBrxRecordset::putref_ActiveConnection>("ActiveConnection", 1),
        T::method<&IBrxRecordset::SetProperty>("SetProperty", 2),
        T::propput<&IBrxRecordset::put_MaxRecords>("MaxRecords", 3),
        T::propput<&IBrxRecordset::put_CacheSize>("CacheSize", 4),
        T::method<&IBrxRecordset::Open>("Open", 5),
        T::method<&IBrxRecordset::Close>("Close", 6),
        T::propget<&IBrxRecordset::get_RecordCount>("RecordCount", 7),
        T::propget<&IBrxRecordset::get_AbsolutePosition>("AbsolutePosition", 8),
        T::propput<&IBrxRecordset::put_AbsolutePosition>("AbsolutePosition", 8),
        T::method<&IBrxRecordset::MoveFirst>("MoveFirst", 9),
        T::method<&IBrxRecordset::Move>("Move", 10),
        T::propget<&IBrxRecordset::get_EOF>("EOF", 11, {.types = {plat::VT_BOOL}}),
        T::method<&IBrxRecordset::GetRows>("GetRows", 12, {.optional = 3, .result = true}),
    });
    return table;
}

// Holds no more than a session: null means closed. Recordsets copy the shared pointer, so they do
// not depend on the connection object afterwards.
class Connection : public ApiObject<IBrxConnection, connectionTable> {
public:
    // Lets a Recordset get from an unknown IDispatch to this class. The pointer travels as void*,
    // so it must be exactly a Connection* here and be cast back to exactly that in
    // putref_ActiveConnection(); a pointer to a base class could be off.
    void* extraInterface(REFIID iid) noexcept override
    {
        return iid == kConnectionImplementation ? static_cast<Connection*>(this) : nullptr;
    }
    std::shared_ptr<Session> session() const { return session_; }

    // Only the connection string counts; the other three arguments are accepted and ignored.
    HRESULT Open(BSTR connectionString, BSTR, BSTR, LONG) override
    {
        return run([&] {
            std::map<std::string, std::string> parts;
            const std::string text = utf8(connectionString);
            std::size_t at = 0;
            // Provider=X;LogonId=ann gives provider with X and logonid with ann. Running to at ==
            // size lets an empty text or a final semicolon yield one empty part, which is dropped
            // for want of an equals sign. The step to end + 1 then ends the loop.
            while (at <= text.size()) {
                std::size_t end = text.find(';', at);
                if (end == std::string::npos)
                    end = text.size();
                const std::string part = text.substr(at, end - at);
                // Split at the first equals sign, so a value may contain more of them. Names are
                // lowered, values stay as written, and a name given twice keeps its last value.
                if (auto eq = part.find('='); eq != std::string::npos)
                    parts[lowered(part.substr(0, eq))] = part.substr(eq + 1);
                at = end + 1;
            }
            // A missing provider reads as an empty text and is refused like a wrong one. The
            // program id is accepted with or without the ending .1.
            const std::string provider = lowered(parts["provider"]);
            if (provider != lowered(kProviderProgId) && provider != lowered(kProviderProgId) + ".1")
                refuse(E_INVALIDARG, "not this provider: " + parts["provider"]);
            // The system type may be left out; when given it must be 2.
            if (parts.count("systemtype") && parts["systemtype"] != "2")
                refuse(E_INVALIDARG, "this provider serves system type 2");
            // The source may name the machine after a caret: main^HOST1 passes only if HOST1 is
            // this machine, and is then cut down to main.
            std::string repository = parts["data source"];
            if (auto caret = repository.find('^'); caret != std::string::npos) {
                if (!plat::isLocalMachineName(repository.substr(caret + 1)))
                    refuse(BRX_E_LOGON_REFUSED, "the repository is on another machine");
                repository.resize(caret);
            }
            // The connection carries no password: it serves only a user whom a
            // library of this process has logged on with his.
            auto logon = findLogon(repository, parts["logonid"]);
            if (!logon)
                refuse(BRX_E_LOGON_REFUSED, "the user " + parts["logonid"] + " is not logged on to " + repository);
            // Set in the last step, so an Open() that is refused leaves an earlier session in
            // place.
            session_ = Session::alongside(*logon);
        });
    }
    // Drops only this object's hold on the session; a recordset that took it over goes on working.
    HRESULT Close() override
    {
        return run([&] { session_.reset(); });
    }
    HRESULT get_State(LONG* state) override
    {
        return run([&] {
            if (!state)
                refuse(E_POINTER, "no place for the state");
            *state = session_ ? 1 : 0;
        });
    }

private:
    std::shared_ptr<Session> session_;
};

// The value of one column of one row, as the API would give it.
class RowReader {
public:
    // Keeps a plain reference to the session, so a reader must not outlive it. GetRows() makes one
    // for each call, inside its read transaction.
    RowReader(Session& session, search::Table table) : session_(session), table_(table) {}

    // The rows behind an id are loaded once and kept until another id comes, so reading all
    // columns of a row in succession costs one load.
    void read(std::int64_t id, const std::string& column, VARIANT* value)
    {
        if (id != loadedId_)
            load(id);
        const std::string name = lowered(column);
        plat::Variant out;
        auto text = [&](const std::string& t) { out = plat::Variant::ofText(t); };
        auto number = [&](LONG n) { out = plat::Variant::ofI4(n); };
        auto date = [&](const std::string& t) {
            out.vt = plat::VT_DATE;
            // A date that cannot be read becomes 0, as an OLE date 30 December 1899.
            out.date = oleDateOfText(t).value_or(0);
        };
        // The order of the tests matters: the first three names serve all tables, then custom
        // objects branch off, and the rest applies to documents and versions. For a version row
        // brxid is the id of its document, not of the version row.
        if (name == "brxid")
            text(std::to_string(table_ == search::Table::CustomObject ? custom_.id : document_.id));
        else if (name == "brxaddedbyuser")
            text(object_.owner);
        else if (name == "brxdateadded")
            date(object_.added);
        else if (table_ == search::Table::CustomObject)
            readCustom(name, out);
        else if (name == "brxverid")
            text(std::to_string(version_.number));
        else if (name == "brxdoccurvernum")
            text(std::to_string(document_.currentVersion));
        else if (name == "brxdoccurvercheckedout")
            number(document_.checkoutUser ? 1 : 0);
        else if (name == "brxdocprotected")
            number(session_.levelOn(object_) >= kLevelEdit ? 1 : 0);
        else if (name == "brxverfilename")
            text(version_.fileName);
        else if (name == "brxveravailstat")
            number(version_.online ? 1 : 0);
        else if (name == "brxdoctype")
            text(document_.className);
        else if (name == "brxcheckoutuser")
            text(document_.checkoutUser.value_or(""));
        else
            readDescribed(name, out);
        plat::VariantClear(value);
        *value = out.detach();
    }

private:
    void load(std::int64_t id)
    {
        auto& store = session_.store();
        // Rows that are gone by now are replaced by empty ones instead of a refusal: the ids were
        // collected by Open() in an earlier transaction, and a row can be deleted in between.
        values_.clear();
        if (table_ == search::Table::CustomObject) {
            custom_ = store.customById(id).value_or(sql::CustomRow{});
            object_ = store.object(id).value_or(sql::ObjectRow{});
            values_ = store.values(id);
        } else {
            // An id stands for a version row or a document, depending on the table searched.
            // Values and owner data come from the document in both cases.
            std::optional<sql::VersionRow> version;
            if (table_ == search::Table::Version)
                version = store.versionByRow(id);
            const std::int64_t documentId = version ? version->documentId : id;
            document_ = store.document(documentId).value_or(sql::DocumentRow{});
            object_ = store.object(documentId).value_or(sql::ObjectRow{});
            values_ = store.values(documentId);
            // For a document the current version supplies the file name and number; a version hit
            // keeps its own.
            if (!version)
                version = store.version(documentId, document_.currentVersion);
            version_ = version.value_or(sql::VersionRow{});
        }
        // Marked as loaded only at the end, so an id whose load was broken off by an exception is
        // loaded again next time.
        loadedId_ = id;
    }
    void readCustom(const std::string& name, plat::Variant& out)
    {
        // Numbered properties get their type from the name alone: rfind(..., 0) == 0 tests for a
        // prefix, so brxcustobjinteger3 is read as an integer. Names that match no prefix are read
        // as text.
        if (name == "brxcustobjclassname")
            out = plat::Variant::ofText(custom_.className);
        else if (name == "brxcustobjtype")
            out = plat::Variant::ofText(custom_.type);
        else if (name == "brxcustobjkey")
            out = plat::Variant::ofText(custom_.key);
        else
            readValue(name, out, name.rfind("brxcustobjinteger", 0) == 0 ? kPropertyInteger
                                 : name.rfind("brxcustobjdate", 0) == 0  ? kPropertyDate
                                                                         : kPropertyText);
    }
    void readDescribed(const std::string& name, plat::Variant& out)
    {
        // The type comes from the property descriptions for documents. A name without one is read
        // as text, and if several match, the last decides.
        int type = kPropertyText;
        for (const auto& d : session_.store().descriptions(kTypeDocument, std::nullopt))
            if (lowered(d.name) == name)
                type = d.type;
        readValue(name, out, type);
    }
    // Expects a name already lowered, and lowers the stored keys to match.
    void readValue(const std::string& name, plat::Variant& out, int type)
    {
        for (const auto& [key, list] : values_) {
            if (lowered(key) != name || list.empty())
                continue;
            // Several values cannot go into one typed cell, so they become one text whatever their
            // type: 3 and 5 give "3, 5".
            if (list.size() > 1) {
                std::string joined;
                for (std::size_t i = 0; i < list.size(); ++i)
                    joined += (i ? ", " : "") + list[i];
                out = plat::Variant::ofText(joined);
            } else if (type == kPropertyInteger) {
                out = plat::Variant::ofI4(static_cast<LONG>(std::stoll(list.front())));
            } else if (type == kPropertyDate) {
                out.vt = plat::VT_DATE;
                out.date = oleDateOfText(list.front()).value_or(0);
            } else {
                out = plat::Variant::ofText(list.front());
            }
            return;
        }
        // Reached when no key matches or its list is empty: the cell is null, not a refusal.
        out.vt = plat::VT_NULL;
    }

    Session& session_;
    search::Table table_;
    // Stands for nothing loaded yet, so the first read() always loads.
    std::int64_t loadedId_ = -1;
    sql::CustomRow custom_;
    sql::DocumentRow document_;
    sql::VersionRow version_;
    sql::ObjectRow object_;
    sql::ValueMap values_;
};

// Expects a connection first, then options, then Open(). The row limit and the folder take effect
// at the next Open(), while the wish for the object set is looked at by each GetRows().
class Recordset : public ApiObject<IBrxRecordset, recordsetTable> {
public:
    HRESULT putref_ActiveConnection(plat::IDispatch* connection) override
    {
        return run([&] {
            void* impl = nullptr;
            // Any object may be passed in; only a Connection from this file answers to this
            // interface id, which makes the cast below valid.
            if (!connection || FAILED(connection->QueryInterface(kConnectionImplementation, &impl)) || !impl)
                refuse(E_INVALIDARG, "not a connection of this provider");
            auto* c = static_cast<Connection*>(impl);
            session_ = c->session();
            // Gives back the reference that QueryInterface added. The session has been copied by
            // then, so the recordset keeps no hold on the connection itself.
            static_cast<IBrxConnection*>(c)->Release();
            if (!session_)
                refuse(E_INVALIDARG, "the connection is not open");
        });
    }
    HRESULT SetProperty(BSTR name, VARIANT value) override
    {
        return run([&] {
            const std::string n = lowered(utf8(name));
            // Property names are compared without regard to case, and an unknown one is refused
            // instead of ignored.
            if (n == "maximum rows") {
                plat::Variant v;
                if (FAILED(plat::VariantChangeType(&v, &value, 0, plat::VT_I4)) || v.lVal < 0)
                    refuse(E_INVALIDARG, "a maximum of rows is a number from 0");
                maxRows_ = v.lVal;
            } else if (n == "searchfoldername") {
                const std::string folder = textOf(value).value_or("");
                // An empty value lifts the restriction to a folder again.
                if (folder.empty()) {
                    folder_.reset();
                } else {
                    // At most ten digits and nothing else, so std::stoll can neither fail nor
                    // overflow: the largest, 9999999999, fits 64 bits.
                    if (folder.size() > 10 || !std::all_of(folder.begin(), folder.end(), [](char c) { return c >= '0' && c <= '9'; }))
                        refuse(E_INVALIDARG, "not a folder id: " + folder);
                    folder_ = std::stoll(folder);
                }
            } else if (n == "supportsobjset") {
                plat::Variant on;
                if (FAILED(plat::VariantChangeType(&on, &value, 0, plat::VT_BOOL)))
                    refuse(E_INVALIDARG, "SupportsObjSet is true or false");
                objectSet_ = on.boolVal != VARIANT_FALSE;
            } else {
                refuse(E_INVALIDARG, "no provider property " + utf8(name));
            }
        });
    }
    // Sets the same limit as the property "maximum rows", so whichever was set last counts; 0
    // lifts the limit.
    HRESULT put_MaxRecords(LONG count) override
    {
        return run([&] {
            if (count < 0)
                refuse(E_INVALIDARG, "a maximum of rows is a number from 0");
            maxRows_ = count;
        });
    }
    // Accepted so that callers who set it do not fail; the value has no effect.
    HRESULT put_CacheSize(LONG) override { return S_OK; }
    HRESULT Open(BSTR text, LONG, LONG, LONG) override
    {
        return run([&] {
            if (!session_)
                refuse(E_UNEXPECTED, "no active connection");
            // Kept for later: GetRows() takes the table and the default columns from the parsed
            // query.
            query_ = search::parseSearch(utf8(text));
            ids_ = session_->transaction(false, [&] {
                // The user and whether he is an administrator go into the search along with the
                // folder, so the ids depend on who is logged on.
                return session_->store().search(query_, {session_->user(), session_->administrator()}, folder_);
            });
            // The limit is applied to the finished result: with a maximum of 50 and 120 hits the
            // first 50 ids stay, and get_RecordCount() then says 50.
            if (maxRows_ > 0 && ids_.size() > static_cast<std::size_t>(maxRows_))
                ids_.resize(static_cast<std::size_t>(maxRows_));
            // Starts on the first row; without rows the position is 0, which get_EOF() reports as
            // the end.
            position_ = ids_.empty() ? 0 : 1;
            open_ = true;
        });
    }
    // The session and the options stay, so the recordset can be opened again with another text.
    HRESULT Close() override
    {
        return run([&] {
            open_ = false;
            ids_.clear();
        });
    }
    // Leaves by exception, so it may be called only inside run().
    void requireOpen() const
    {
        if (!open_)
            refuse(E_UNEXPECTED, "the rows are not open");
    }
    HRESULT get_RecordCount(LONG* count) override
    {
        return run([&] {
            requireOpen();
            if (!count)
                refuse(E_POINTER, "no place for the count");
            *count = static_cast<LONG>(ids_.size());
        });
    }
    HRESULT get_AbsolutePosition(LONG* position) override
    {
        return run([&] {
            requireOpen();
            if (!position)
                refuse(E_POINTER, "no place for the position");
            *position = position_;
        });
    }
    HRESULT put_AbsolutePosition(LONG position) override
    {
        return run([&] {
            requireOpen();
            // Accepts real rows only; the places before the first and after the last can be
            // reached with Move() but not set here.
            if (position < 1 || position > static_cast<LONG>(ids_.size()))
                refuse(E_INVALIDARG, "no row " + std::to_string(position));
            position_ = position;
        });
    }
    HRESULT MoveFirst() override
    {
        return run([&] {
            requireOpen();
            position_ = ids_.empty() ? 0 : 1;
        });
    }
    HRESULT Move(LONG rows) override
    {
        return run([&] {
            requireOpen();
            // Added in 64 bits, because a large step could overflow a LONG. With 3 rows and
            // position 2, a step of 2 goes to 4, just past the end; a step of 3 is refused and the
            // position stays.
            const std::int64_t to = static_cast<std::int64_t>(position_) + rows;
            if (to < 0 || to > static_cast<std::int64_t>(ids_.size()) + 1)
                refuse(kNoCurrentRow, "a move beyond the rows");
            position_ = static_cast<LONG>(to);
        });
    }
    // True wherever there is no current row, so also at position 0, before the first row, and not
    // just past the last.
    HRESULT get_EOF(VARIANT_BOOL* atEnd) override
    {
        return run([&] {
            requireOpen();
            if (!atEnd)
                refuse(E_POINTER, "no place for the answer");
            *atEnd = position_ < 1 || position_ > static_cast<LONG>(ids_.size()) ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    // True when the caller chose columns: the object set comes with whole rows only.
    static bool namesColumns(const VARIANT& fields)
    {
        // Scripts may pass a variable as a reference to a VARIANT, so one such level is followed
        // before the type is looked at.
        const VARIANT* p = &fields;
        if (p->vt == (plat::VT_BYREF | plat::VT_VARIANT) && p->pvarVal)
            p = p->pvarVal;
        return !(isMissing(*p) || p->vt == plat::VT_EMPTY);
    }
    // Gives the columns GetRows() is to fill: those of the query when none are named, else the
    // caller's, in his order. Each must be among the query's fields, compared without regard to
    // case.
    std::vector<std::string> columnsOf(const VARIANT& fields)
    {
        const VARIANT* p = &fields;
        if (p->vt == (plat::VT_BYREF | plat::VT_VARIANT) && p->pvarVal)
            p = p->pvarVal;
        std::vector<std::string> wanted;
        if (isMissing(*p) || p->vt == plat::VT_EMPTY)
            return query_.fields;
        if (p->vt == plat::VT_BSTR) {
            wanted.push_back(utf8(p->bstrVal));
        } else if ((p->vt & plat::VT_ARRAY) && p->parray) {
            // These starting values describe an empty range, so the loop does nothing if the
            // bounds cannot be had.
            LONG lo = 0, hi = -1;
            plat::SafeArrayGetLBound(p->parray, 1, &lo);
            plat::SafeArrayGetUBound(p->parray, 1, &hi);
            VARTYPE vt = 0;
            plat::SafeArrayGetVartype(p->parray, &vt);
            for (LONG i = lo; i <= hi; ++i) {
                if (vt == plat::VT_BSTR) {
                    // SafeArrayGetElement hands out a copy of the string, which has to be freed
                    // here.
                    BSTR b = nullptr;
                    plat::SafeArrayGetElement(p->parray, &i, &b);
                    wanted.push_back(utf8(b));
                    plat::SysFreeString(b);
                } else {
                    plat::Variant v;
                    plat::SafeArrayGetElement(p->parray, &i, &v);
                    wanted.push_back(textOf(v).value_or(""));
                }
            }
        } else {
            refuse(E_INVALIDARG, "fields are a name or an array of names");
        }
        for (const auto& w : wanted)
            if (std::none_of(query_.fields.begin(), query_.fields.end(), [&](const std::string& f) { return lowered(f) == lowered(w); }))
                refuse(E_INVALIDARG, "no column " + w + " in the rows");
        return wanted;
    }
    HRESULT GetRows(LONG count, VARIANT start, VARIANT fields, VARIANT* rows) override
    {
        return run([&] {
            requireOpen();
            if (!rows)
                refuse(E_POINTER, "no place for the rows");
            // Only reading from the current row is offered, so a start value is refused rather
            // than silently ignored.
            if (!isMissing(start) && start.vt != plat::VT_EMPTY)
                refuse(E_INVALIDARG, "rows are read from the current one");
            const auto columns = columnsOf(fields);
            if (position_ < 1 || position_ > static_cast<LONG>(ids_.size()))
                refuse(kNoCurrentRow, "no current row");
            // The current row counts too: with 10 rows and position 8 there are 3 left. A negative
            // count takes them all, a larger one is cut to them.
            const LONG left = static_cast<LONG>(ids_.size()) - position_ + 1;
            const LONG n = count < 0 ? left : std::min(count, left);
            // With the object set asked for, a last column whose first row holds
            // the documents of the rows handed out, in their order.
            const bool withSet = objectSet_ && query_.table != search::Table::CustomObject && !namesColumns(fields);
            const std::size_t width = columns.size() + (withSet ? 1 : 0);
            // Columns are the first dimension and rows the second, both from 0, as ADO's GetRows
            // lays them out.
            plat::SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(width), 0}, {static_cast<ULONG>(n), 0}};
            SAFEARRAY* array = plat::SafeArrayCreate(plat::VT_VARIANT, 2, bounds);
            if (!array)
                throw std::bad_alloc();
            try {
                session_->transaction(false, [&] {
                    RowReader reader(*session_, query_.table);
                    for (LONG r = 0; r < n; ++r) {
                        // Positions count from 1 but the vector from 0: at position 4 the first
                        // row read is ids_[3].
                        const std::int64_t id = ids_[static_cast<std::size_t>(position_ - 1 + r)];
                        for (std::size_t c = 0; c < columns.size(); ++c) {
                            plat::Variant v;
                            reader.read(id, columns[c], &v);
                            LONG at[2] = {static_cast<LONG>(c), r};
                            // The array takes its own copy of the value, so v can free its own at
                            // the end of each round.
                            if (FAILED(plat::SafeArrayPutElement(array, at, &v)))
                                throw std::bad_alloc();
                        }
                    }
                });
            } catch (...) {
                // The array is a raw pointer that nothing else frees, so it is destroyed before
                // the exception passes on.
                plat::SafeArrayDestroy(array);
                throw;
            }
            if (withSet) {
                std::vector<std::string> documents;
                session_->transaction(false, [&] {
                    for (LONG r = 0; r < n; ++r) {
                        const std::int64_t id = ids_[static_cast<std::size_t>(position_ - 1 + r)];
                        // A version is written as document and number, such as 57:3. If its row is
                        // gone, an empty text keeps the entries in step with the rows.
                        if (query_.table == search::Table::Version) {
                            auto v = session_->store().versionByRow(id);
                            documents.push_back(v ? std::to_string(v->documentId) + ":" + std::to_string(v->number) : "");
                        } else {
                            documents.push_back(std::to_string(id));
                        }
                    }
                });
                plat::Variant set;
                set.vt = plat::VT_DISPATCH;
                set.pdispVal = documentCollection(session_, documents);
                // With three columns the set lies at {3, 0}; the last column stays empty in the
                // other rows. An array without rows has no such element, hence the test for n.
                LONG at[2] = {static_cast<LONG>(columns.size()), 0};
                if (n > 0 && FAILED(plat::SafeArrayPutElement(array, at, &set))) {
                    plat::SafeArrayDestroy(array);
                    throw std::bad_alloc();
                }
            }
            // Moved only after all cells are filled, so a call that fails can be repeated from the
            // same row. Reading 3 rows from position 8 of 10 leads to 11, where get_EOF() is true.
            position_ += n;
            plat::VariantClear(rows);
            rows->vt = plat::VT_ARRAY | plat::VT_VARIANT;
            // The array now belongs to the caller, who frees it by clearing the VARIANT.
            rows->parray = array;
        });
    }
private:
    std::shared_ptr<Session> session_;
    LONG maxRows_ = kMaxRowsDefault;
    bool objectSet_ = false;
    // Without a value the search is not limited to a folder.
    std::optional<std::int64_t> folder_;
    search::Query query_;
    std::vector<std::int64_t> ids_;
    LONG position_ = 0;
    bool open_ = false;
};

}  // namespace

// Both objects start empty: the connection has no session before Open(), and the recordset has
// none before a connection is assigned to it.
IBrxConnection* makeConnection() { return make<Connection, IBrxConnection>(); }
IBrxRecordset* makeRecordset() { return make<Recordset, IBrxRecordset>(); }

}  // namespace brx::detail
