// server/repository/brixom/tests/search_test.cpp — the search provider over a
// repository: rows, paging, rights, the word index, and hostile search texts
// that match literally or fail, never changing the database.

#include "server/repository/brixom/tests/brxtest.h"

#include "platform/safearray.h"

#include <sqlite3.h>

#include <set>

using namespace brxtest;
using namespace brx;

namespace {

// Every row of every table, read straight from the database.
std::string databaseDigest(const std::string& repository)
{
    const auto file = qantest::dataHome() / "repositories" / repository / "repository.db";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return "cannot open";
    // The names are collected before any table is read, because st is used again for the rows.
    // Sorting them gives two digests the same table order.
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    std::string digest;
    for (const auto& t : tables) {
        // The table's name goes in even when it has no rows, so adding or dropping an empty table
        // changes the digest as well.
        digest += "[" + t + "]";
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* v = sqlite3_column_text(st, i);
                // A null is written as a marker of its own, so a change between null and empty
                // text shows.
                digest += v ? reinterpret_cast<const char*>(v) : "<null>";
                digest += '|';
            }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return digest;
}

class BrixomSearch : public Repository {
protected:
    // The caller owns the returned holder, which comes back even when Open is refused; the outcome
    // is in lastOpen. The connection string names the user but carries no password, so tests log
    // the user on to the repository first.
    plat::ComRef<IBrxConnection>* connect(const std::string& user)
    {
        auto* c = new plat::ComRef<IBrxConnection>;
        EXPECT_EQ(plat::CoCreateInstance(CLSID_BrxConnection, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IBrxConnection,
                                         c->out()),
                  S_OK);
        // Parts are separated by semicolons and the names go in as they are. freshRepositoryName
        // leaves no semicolon in the repository's name; user names must not bring one either.
        BSTR s = bstr("provider=" + std::string(kProviderProgId) + ";SystemType=2;data source=" + name +
                      ";LogonID=" + user + ";prompt=4");
        BSTR empty = bstr("");
        lastOpen = (*c)->Open(s, empty, empty, -1);
        plat::SysFreeString(s);
        plat::SysFreeString(empty);
        return c;
    }

    // Opens the text; the HRESULT, and the rows' first column as texts.
    HRESULT run(IBrxConnection* connection, const std::string& text, std::vector<std::string>* firstColumn,
                const std::string& folder = {})
    {
        // Every search gets a new recordset, so no property or position carries over from an
        // earlier one.
        plat::ComRef<IBrxRecordset> rs;
        EXPECT_EQ(plat::CoCreateInstance(CLSID_BrxRecordset, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IBrxRecordset,
                                         rs.out()),
                  S_OK);
        EXPECT_EQ(rs->putref_ActiveConnection(connection), S_OK);
        if (!folder.empty()) {
            BSTR p = bstr("SearchFolderName");
            // The helper is qualified because the parameter named text hides it. The folder is set
            // before Open, which runs the search.
            EXPECT_EQ(rs->SetProperty(p, brxtest::text(folder)), S_OK);
            plat::SysFreeString(p);
        }
        BSTR t = bstr(text);
        // The HRESULT is returned and not asserted, so refused texts go through here too, with a
        // null firstColumn. After a failure the vector is left as it was.
        const HRESULT hr = rs->Open(t, 3, 1, 1);
        plat::SysFreeString(t);
        if (FAILED(hr) || !firstColumn)
            return hr;
        firstColumn->clear();
        LONG count = 0;
        rs->get_RecordCount(&count);
        // GetRows fails when no row is left, as the paging test shows, so an empty result returns
        // before that call with the vector cleared.
        if (count == 0)
            return hr;
        plat::Variant rows;
        EXPECT_EQ(rs->GetRows(-1, missing(), missing(), &rows), S_OK);
        LONG hi = -1;
        // The array's first dimension is the field and its second the row, so the upper bound of
        // dimension 2 is the last row's index. The loop keeps field 0 and walks the rows.
        plat::SafeArrayGetUBound(rows.parray, 2, &hi);
        for (LONG r = 0; r <= hi; ++r) {
            LONG at[2] = {0, r};
            plat::Variant v;
            plat::SafeArrayGetElement(rows.parray, at, &v);
            // Converted to text whatever its type, so that ids can be compared with the texts that
            // titled returns.
            plat::Variant t2;
            plat::VariantChangeType(&t2, &v, 0, plat::VT_BSTR);
            firstColumn->push_back(plat::bstrToUtf8(t2.bstrVal));
        }
        return hr;
    }

    // The ComRef takes over the reference newDocument returns, so the object is released here and
    // only its id is handed on.
    std::string titled(const std::string& title, const std::string& content)
    {
        plat::ComRef<IBrxDocument> doc;
        doc.p = newDocument(admin.get(), title, content);
        plat::ComRef<IBrxProperties> props;
        doc->get_Properties(&props.p);
        return propertyText(props.p, "brxId");
    }

    // Written by each connect, so it has to be checked before the next one. It starts as a
    // failure, so a test can't read success from it before connecting.
    HRESULT lastOpen = E_FAIL;
};

// A search literal: wrapped in single quotes, with each quote inside doubled, so O'Brien becomes
// 'O''Brien'.
std::string quoted(const std::string& value)
{
    std::string out = "'";
    for (char c : value)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// The eight titles carry quotes, wildcards, a backslash and pieces of SQL. Each is stored as a
// document's name and then searched for, so the same text goes through both the storing and the
// searching side.
TEST_F(BrixomSearch, HostileValuesMatchLiterallyAndNamesOrOperatorsFail)
{
    const std::vector<std::string> titles = {"O'Brien", "100%", "a_b", "x' OR '1'='1", "Robert'); DROP TABLE brx_document;--",
                                             "plain", "\"double\"", "back\\slash"};
    std::map<std::string, std::string> ids;
    for (const auto& t : titles)
        ids[t] = titled(t, "text of " + t);
    std::unique_ptr<plat::ComRef<IBrxConnection>> c(connect(kAdmin));
    ASSERT_EQ(lastOpen, S_OK);
    // Taken after the documents are stored and the connection is open, so that a difference at the
    // end can come only from the searches.
    const std::string before = databaseDigest(name);

    for (const auto& t : titles) {
        std::vector<std::string> found;
        ASSERT_EQ(run(c->p, "SELECT brxId, brxName FROM Document WHERE ((brxName = " + quoted(t) + ") ) ;", &found), S_OK)
            << t;
        // Exactly one row is expected. If the quote in x' OR '1'='1 ended the literal, all eight
        // documents would match instead of its own.
        EXPECT_EQ(found, std::vector<std::string>{ids[t]}) << t;
    }
    // Counts over the eight titles: %'% meets O'Brien, x' OR '1'='1 and the Robert title, which
    // makes three. *DROP* finds the Robert title, so a star works as a wildcard beside the percent
    // sign.
    struct LikeCase {
        const char* pattern;
        std::size_t expected;
    } likes[] = {{"%'%", 3}, {"100%", 1}, {"a_b", 1}, {"*DROP*", 1}, {"zzz", 0}};
    for (const auto& l : likes) {
        std::vector<std::string> found;
        ASSERT_EQ(run(c->p, std::string("SELECT brxId FROM Document WHERE ((brxName like ") + quoted(l.pattern) + "))", &found),
                  S_OK)
            << l.pattern;
        EXPECT_EQ(found.size(), l.expected) << l.pattern;
    }
    // Refused for different reasons but with one code: fields that the table doesn't offer, extra
    // SQL, an unknown operator, a text where brxId needs a number, a contents search on custom
    // objects, and a date with dashes instead of the compact form such as 20991231T000000Z.
    const char* refused[] = {
        "SELECT brxId FROM Document WHERE ((password_hash = 'x'))",
        "SELECT brxId FROM Document WHERE ((brx_user = 'x'))",
        "SELECT password_hash FROM Document",
        "SELECT brxId FROM Document WHERE ((brxName = 'x') OR 1=1)",
        "SELECT brxId FROM Document WHERE ((brxName ~ 'x'))",
        "SELECT brxId FROM Document WHERE ((brxName = 'x')); DELETE FROM brx_document",
        "SELECT brxId FROM Document WHERE ((brxId = 'one'))",
        "SELECT brxId FROM CustomObject WHERE ((brxName = 'x'))",
        "SELECT brxId FROM CustomObject CONTENTS HAS ((PHRASE='x'))",
        "SELECT brxId FROM Document WHERE ((brxDateAdded > '2005-09-02'))",
    };
    for (const char* text : refused) {
        EXPECT_EQ(run(c->p, text, nullptr), BRX_E_SEARCH_SYNTAX) << text;
        // A refusal must also leave a description. Reading it clears it, so the next text can't
        // pass on this one's.
        EXPECT_FALSE(lastError().empty()) << text;
    }
    EXPECT_EQ(databaseDigest(name), before) << "searches change nothing";
}

// Operators of the index (NEAR, AND, OR, NOT, quotes, "*") are words like
// any other: punctuation falls away as the index splits words.
TEST_F(BrixomSearch, TheWordIndexFindsPhrasesAndTakesOperatorsAsWords)
{
    const std::string red = titled("red", "the red bridge spans the river");
    const std::string blue = titled("blue", "a blue bridge, not red at all");
    const std::string other = titled("other", "nothing here NEAR AND OR");
    std::unique_ptr<plat::ComRef<IBrxConnection>> c(connect(kAdmin));
    // INORDER wants the words in the order given, so "bridge red" finds nothing. RANDOM drops the
    // order and also accepts "bridge, not red", which brings in the second document. "near" finds
    // NEAR, so case doesn't count, and "spans NOT" finds nothing because no document holds both
    // words.
    struct Case {
        const char* phrase;
        const char* ordering;
        std::set<std::string> expected;
    } cases[] = {
        {"red bridge", "INORDER", {red}},
        {"bridge red", "INORDER", {}},
        {"bridge red", "RANDOM", {red, blue}},
        {"NEAR AND OR", "INORDER", {other}},
        {"near", "INORDER", {other}},
        {"\" OR \"", "INORDER", {other}},
        {"river*", "INORDER", {red}},
        {"spans NOT", "INORDER", {}},
        {"river", "INORDER", {red}},
    };
    const std::string before = databaseDigest(name);
    for (const auto& k : cases) {
        std::vector<std::string> found;
        const std::string text = std::string("SELECT brxId FROM Document CONTENTS HAS ((PHRASE=") + quoted(k.phrase) +
                                 ",ORDERING=" + k.ordering + ",DISTANCE=0 )) ;";
        ASSERT_EQ(run(c->p, text, &found), S_OK) << k.phrase << ": " << lastError();
        // Compared as sets, since the search has no ORDER BY and so promises no order of rows.
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), k.expected) << k.phrase;
    }
    EXPECT_EQ(databaseDigest(name), before);
}

TEST_F(BrixomSearch, RowsArePagedAndLimitedAndOnlyViewableOnesCount)
{
    // doc0 to doc6, with ids[i] belonging to the document named doc followed by i. Sorted by name
    // descending, the search starts at ids[6].
    std::vector<std::string> ids;
    for (int i = 0; i < 7; ++i)
        ids.push_back(titled("doc" + std::to_string(i), "content"));
    std::unique_ptr<plat::ComRef<IBrxConnection>> c(connect(kAdmin));
    plat::ComRef<IBrxRecordset> rs;
    ASSERT_EQ(plat::CoCreateInstance(CLSID_BrxRecordset, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IBrxRecordset, rs.out()),
              S_OK);
    ASSERT_EQ(rs->putref_ActiveConnection(c->p), S_OK);
    BSTR maxName = bstr("Maximum Rows");
    // Set before Open. Seven documents match, and the limit leaves doc6 down to doc2, so the
    // record count is 5.
    ASSERT_EQ(rs->SetProperty(maxName, plat::Variant::ofI4(5)), S_OK);
    plat::SysFreeString(maxName);
    BSTR t = bstr("SELECT brxId, brxVerFileName, brxDocCurVerCheckedOut FROM Document WHERE ((brxName like 'doc%')) ORDER BY "
                  "brxName DESC ;");
    ASSERT_EQ(rs->Open(t, 3, 1, 1), S_OK);
    plat::SysFreeString(t);
    LONG count = 0;
    ASSERT_EQ(rs->get_RecordCount(&count), S_OK);
    EXPECT_EQ(count, 5);
    plat::Variant page;
    // Takes doc6 and doc5 and moves the position to the third row. Below, at[0] picks the field in
    // the order of the SELECT and at[1] the row within this page.
    ASSERT_EQ(rs->GetRows(2, missing(), missing(), &page), S_OK);
    LONG at[2] = {0, 0};
    plat::Variant first;
    plat::SafeArrayGetElement(page.parray, at, &first);
    EXPECT_EQ(plat::bstrToUtf8(first.bstrVal), ids[6]) << "ordered by name, descending";
    at[0] = 1;
    plat::Variant file;
    plat::SafeArrayGetElement(page.parray, at, &file);
    EXPECT_EQ(plat::bstrToUtf8(file.bstrVal), "doc6.txt");
    at[0] = 2;
    plat::Variant out;
    plat::SafeArrayGetElement(page.parray, at, &out);
    // The checked-out state has to arrive as a 32-bit number, not as a Boolean or a text.
    EXPECT_EQ(out.vt, plat::VT_I4);
    // Back to the last row handed out, read its key again, then the rest.
    ASSERT_EQ(rs->put_AbsolutePosition(2), S_OK);
    plat::Variant key;
    // Positions count from 1, so position 2 is doc5, whose id is ids[5]. Naming one field narrows
    // the array to that field, which is why index 0 holds the key.
    ASSERT_EQ(rs->GetRows(1, missing(), text("brxId"), &key), S_OK);
    at[0] = 0;
    plat::Variant k;
    plat::SafeArrayGetElement(key.parray, at, &k);
    EXPECT_EQ(plat::bstrToUtf8(k.bstrVal), ids[5]);
    plat::Variant rest;
    // -1 asks for all rows still ahead: doc4, doc3 and doc2, so the upper bound is 2.
    ASSERT_EQ(rs->GetRows(-1, missing(), missing(), &rest), S_OK);
    LONG hi = -1;
    plat::SafeArrayGetUBound(rest.parray, 2, &hi);
    EXPECT_EQ(hi, 2) << "three rows left of five";
    plat::Variant none;
    EXPECT_TRUE(FAILED(rs->GetRows(1, missing(), missing(), &none))) << "past the end";
    // With five rows, 6 lies beyond the last position. The next check names a field that was not
    // selected, which is an invalid argument too.
    EXPECT_EQ(rs->put_AbsolutePosition(6), E_INVALIDARG);
    EXPECT_EQ(rs->GetRows(1, missing(), text("password_hash"), &none), E_INVALIDARG);

    // Ann sees only what she may view; a user not logged on gets no connection.
    addUser("ann", "ann-secret");
    // The variable is never read, but it keeps Ann logged on while connect, which sends no
    // password, opens a connection in her name.
    auto ann = logon(name, "ann", "ann-secret");
    std::unique_ptr<plat::ComRef<IBrxConnection>> hers(connect("ann"));
    ASSERT_EQ(lastOpen, S_OK);
    std::vector<std::string> found;
    ASSERT_EQ(run(hers->p, "SELECT brxId FROM Document", &found), S_OK);
    EXPECT_TRUE(found.empty());
    plat::IDispatch* d = nullptr;
    ASSERT_EQ(admin->GetObject(kTypeDocument, text(ids[3]), missing(), missing(), &d), S_OK);
    plat::ComRef<IBrxDocument> shared;
    shared.p = as<IBrxDocument>(d, IID_IBrxDocument);
    plat::ComRef<IBrxPermissions> perms;
    shared->get_Permissions(&perms.p);
    BSTR annName = bstr("ann");
    ASSERT_EQ(perms->Add(annName, kTypeUser, kLevelView, nullptr), S_OK);
    plat::SysFreeString(annName);
    // The permission is added to the document's list and the document is saved before the search
    // runs again. Ann's connection stays the same one, so the new right has to take effect without
    // reconnecting.
    ASSERT_EQ(shared->Save(missing()), S_OK);
    ASSERT_EQ(run(hers->p, "SELECT brxId FROM Document", &found), S_OK);
    EXPECT_EQ(found, std::vector<std::string>{ids[3]});
    std::unique_ptr<plat::ComRef<IBrxConnection>> stranger(connect("bob"));
    EXPECT_EQ(lastOpen, BRX_E_LOGON_REFUSED);
}

TEST_F(BrixomSearch, TheObjectSetHoldsTheRowsDocuments)
{
    const std::string first = titled("first", "x");
    const std::string second = titled("second", "x");
    std::unique_ptr<plat::ComRef<IBrxConnection>> c(connect(kAdmin));
    plat::ComRef<IBrxRecordset> rs;
    ASSERT_EQ(plat::CoCreateInstance(CLSID_BrxRecordset, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IBrxRecordset, rs.out()),
              S_OK);
    ASSERT_EQ(rs->putref_ActiveConnection(c->p), S_OK);
    BSTR p = bstr("SupportsObjSet");
    // Set before Open. The rows then have one more field after the selected ones, which holds the
    // set of documents.
    ASSERT_EQ(rs->SetProperty(p, plat::Variant::ofBool(true)), S_OK);
    plat::SysFreeString(p);
    BSTR t = bstr("SELECT brxId FROM Document ORDER BY brxName ASC");
    ASSERT_EQ(rs->Open(t, 3, 1, 1), S_OK);
    plat::SysFreeString(t);
    plat::Variant rows;
    ASSERT_EQ(rs->GetRows(-1, missing(), missing(), &rows), S_OK);
    // Field 1 of row 0: the search selects brxId as field 0, and the object set follows it. Read
    // from the first row, the set still holds the documents of both rows.
    LONG at[2] = {1, 0};
    plat::Variant set;
    ASSERT_EQ(plat::SafeArrayGetElement(rows.parray, at, &set), S_OK);
    ASSERT_EQ(set.vt, plat::VT_DISPATCH);
    plat::ComRef<IBrxCollection> documents;
    ASSERT_EQ(set.pdispVal->QueryInterface(IID_IBrxCollection, documents.out()), S_OK);
    LONG n = 0;
    documents->get_Count(&n);
    ASSERT_EQ(n, 2);
    plat::IDispatch* item = nullptr;
    // The collection counts from 1, so item 2 is the last of the two. With the rows sorted by
    // name, ascending, that is the document titled second.
    ASSERT_EQ(documents->get_Item(plat::Variant::ofI4(2), &item), S_OK);
    plat::ComRef<IBrxDocument> doc;
    doc.p = as<IBrxDocument>(item, IID_IBrxDocument);
    plat::ComRef<IBrxProperties> props;
    doc->get_Properties(&props.p);
    EXPECT_EQ(propertyText(props.p, "brxId"), second);
    (void)first;
}

TEST_F(BrixomSearch, CustomObjectsCompareNumbersAsNumbersAndFoldersNarrowDocuments)
{
    // The values are chosen so that text order and number order differ: as text "10" sorts before
    // "4", as a number it comes after.
    for (const char* status : {"4", "10", "-100", "3"}) {
        plat::IDispatch* made = nullptr;
        ASSERT_EQ(admin->CreateObject(kTypeCustomObject, text("VYXCO"), missing(), &made), S_OK);
        plat::ComRef<IBrxCustomObject> obj;
        obj.p = as<IBrxCustomObject>(made, IID_IBrxCustomObject);
        plat::ComRef<IBrxProperties> props;
        obj->get_Properties(&props.p);
        setProperty(props.p, "brxCustObjType", text("VYXPrtReq"));
        setProperty(props.p, "brxCustObjKey", text(std::string("R\x06") + status));
        setProperty(props.p, "brxCustObjString1", text(status));
        ASSERT_EQ(obj->Save(), S_OK);
    }
    std::unique_ptr<plat::ComRef<IBrxConnection>> c(connect(kAdmin));
    // The expected keys are split into two literals because a hex escape takes every hex digit
    // that follows it: "\x064" would be one character instead of \x06 and a 4. In the first case
    // >= '4' must find 4 and 10 even though the value is quoted; a text comparison would lose the
    // 10. Dates are accepted both as a number and as compact text.
    struct Case {
        const char* where;
        std::set<std::string> keys;
    } cases[] = {
        {"((brxCustObjString1 >= '4'))", {"R\x06" "4", "R\x06" "10"}},
        {"((brxCustObjString1 >= -100))", {"R\x06" "4", "R\x06" "10", "R\x06" "-100", "R\x06" "3"}},
        {"((brxCustObjString1 = '10'))", {"R\x06" "10"}},
        {"((brxCustObjKey like '*' ))", {"R\x06" "4", "R\x06" "10", "R\x06" "-100", "R\x06" "3"}},
        {"((brxCustObjType = 'VYXRndReq'))", {}},
        {"((brxDateAdded > 946684800))", {"R\x06" "4", "R\x06" "10", "R\x06" "-100", "R\x06" "3"}},
        {"((brxDateAdded > '20991231T000000Z'))", {}},
        {"((brxDateAdded <= 4102444800))", {"R\x06" "4", "R\x06" "10", "R\x06" "-100", "R\x06" "3"}},
    };
    for (const auto& k : cases) {
        std::vector<std::string> found;
        ASSERT_EQ(run(c->p,
                      std::string("SELECT brxCustObjKey FROM CustomObject WHERE ((brxCustObjClassName = 'VYXCO')) and ") +
                          k.where + " ORDER BY brxCustObjString1 ASC ;",
                      &found),
                  S_OK)
            << k.where << ": " << lastError();
        // Sets again, so the sort order isn't tested here, only which objects match.
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), k.keys) << k.where;
    }

    plat::IDispatch* made = nullptr;
    ASSERT_EQ(admin->CreateObject(kTypeFolder, text(""), missing(), &made), S_OK);
    plat::ComRef<IBrxFolder> folder;
    folder.p = as<IBrxFolder>(made, IID_IBrxFolder);
    // The folder is saved before its id is read and before a document is filed in it.
    ASSERT_EQ(folder->Save(missing()), S_OK);
    plat::Variant folderId;
    folder->get_Id(&folderId);
    const std::string inside = titled("inside", "x");
    titled("outside", "x");
    plat::IDispatch* d = nullptr;
    ASSERT_EQ(admin->GetObject(kTypeDocument, text(inside), missing(), missing(), &d), S_OK);
    ASSERT_EQ(folder->File(d), S_OK);
    // Filing leaves the caller's reference alone, so the one from GetObject is released here.
    d->Release();
    std::vector<std::string> found;
    // The search text would match both new documents, "inside" and "outside". Only the folder's
    // id, passed on as SearchFolderName, narrows the result to the one filed there.
    ASSERT_EQ(run(c->p, "SELECT brxId FROM Document", &found, plat::bstrToUtf8(folderId.bstrVal)), S_OK);
    EXPECT_EQ(found, std::vector<std::string>{inside});
}
