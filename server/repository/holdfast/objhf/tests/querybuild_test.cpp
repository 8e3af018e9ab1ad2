// server/repository/holdfast/objhf/tests/querybuild_test.cpp — wildcard
// patterns and escape characters, query texts of configuration searches, the
// checks that keep record texts from changing a query, and query runs that
// store the number found.

#include "server/repository/holdfast/objhf/querybuild.h"
#include "server/repository/holdfast/objhf/tests/objhftest.h"

#include "core/objects/queries/query.h"

#include <string>
#include <vector>

using namespace objhftest;

namespace {

constexpr LONG kQueueKind = 24;   // print requests: items of VYXQueue
constexpr LONG kFieldCreated = 4, kFieldKey = 12, kFieldText1 = 14, kFieldText2 = 15, kFieldNumber1 = 24;

struct Translated {
    std::string text;
    int wildcard;
    std::string escape;
};

Translated translate(const std::string& in)
{
    std::vector<char> text(in.begin(), in.end());
    text.push_back('\0');
    char escape[kHfEscapeSize] = {};
    const int wildcard = vyxsearchhf_TranslateWildcards(text.data(), escape, sizeof escape);
    return {text.data(), wildcard, escape};
}

// Every single-byte escape candidate: printable ASCII but the wildcards and
// the quote, then the control characters.
std::string everyCandidate()
{
    std::string all;
    for (int c = 1; c < 128; ++c)
        if (c != '%' && c != '_' && c != '"' && c != '*' && c != '?')
            all.push_back(static_cast<char>(c));
    return all;
}

struct SearchRecord {
    std::vector<char> bytes = std::vector<char>(kDmObjLargestSize);
    explicit SearchRecord(LONG objType, DWORD max = 0)
    {
        vyxdmobj_ObjectInitialize(obj(), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch, nullptr);
        std::memcpy(bytes.data() + 1280, &objType, sizeof objType);
        std::memcpy(bytes.data() + 1556, &max, sizeof max);
    }
    DmObj* obj() { return reinterpret_cast<DmObj*>(bytes.data()); }
};

struct Query {
    VyxQuery q{};
    ~Query() { vyxdmobj_VyxQueryFree(&q); }
    Query& where(LONG field, const char* value, const char* op, const char* conjunction = nullptr,
                 const char* second = nullptr, LONG open = 0, LONG close = 0)
    {
        EXPECT_EQ(vyxsearchhf_CriteriaListAddCriteria(&q.criteria, field, value, op, conjunction, second, open, close),
                  S_OK);
        return *this;
    }
};

}  // namespace

TEST(Wildcards, TranslateToLikePatternsWithAnEscapeWhereNeeded)
{
    struct Case {
        const char* in;
        const char* out;
        int wildcard;
        const char* escape;
    } cases[] = {
        {"abc", "abc", 0, ""},
        {"a*b", "a%b", 1, ""},
        {"a?c", "a_c", 1, ""},
        {"a**b", "a*b", 0, ""},
        {"what??", "what?", 0, ""},
        {"x_y", "x_y", 1, ""},
        {"100%", "100%", 1, ""},
        {"50%%", "50^%", 0, "^"},
        {"a__b^", "a~_b^", 0, "~"},
        {"^~`!%%_", "^~`!@%_", 1, "@"},
        {"\xc3\xa9*", "\xc3\xa9%", 1, ""},
    };
    for (const Case& c : cases) {
        const Translated t = translate(c.in);
        EXPECT_EQ(t.text, c.out) << c.in;
        EXPECT_EQ(t.wildcard, c.wildcard) << c.in;
        EXPECT_EQ(t.escape, c.escape) << c.in;
    }
    char escape[kHfEscapeSize] = "x";
    char empty[4] = "";
    EXPECT_EQ(vyxsearchhf_TranslateWildcards(empty, escape, sizeof escape), 0);
    EXPECT_STREQ(escape, "x") << "refused: nothing changed";
    char text[] = "a%%";
    EXPECT_EQ(vyxsearchhf_TranslateWildcards(text, escape, 1), 0);
    EXPECT_STREQ(text, "a%%");
}

TEST(Wildcards, EscapeIsAlwaysFoundAndNothingIsCut)
{
    char escape[kHfEscapeSize] = {};
    vyxsearchhf_getEscapeChar("^~`!@#$-|0123456789", escape, sizeof escape);
    EXPECT_STREQ(escape, "a");
    const std::string listed = "^~`!@#$-|0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    vyxsearchhf_getEscapeChar(listed.c_str(), escape, sizeof escape);
    EXPECT_STREQ(escape, "&") << "past the list, another character free in the text";

    const Translated beyond = translate(listed + "50%%tail");
    EXPECT_EQ(beyond.text, listed + "50&%tail");
    EXPECT_EQ(beyond.escape, "&");

    const Translated full = translate(everyCandidate() + "50%%tail");
    EXPECT_EQ(full.text, everyCandidate() + "50_tail") << "no character is free: the pair matches any one, the rest stays";
    EXPECT_EQ(full.wildcard, 1);
    EXPECT_EQ(full.escape, "");
}

class QueryBuild : public ObjectLayer {
protected:
    std::string build(Query& query, LONG objType = kQueueKind)
    {
        SearchRecord search(objType);
        std::string text = "unchanged";
        EXPECT_EQ(vyxsearchhf_CfgQueryBuildString(&text, search.obj(), &query.q, user.get()), S_OK);
        return text;
    }
    HRESULT buildResult(Query& query)
    {
        SearchRecord search(kQueueKind);
        std::string text;
        return vyxsearchhf_CfgQueryBuildString(&text, search.obj(), &query.q, user.get());
    }
};

TEST_F(QueryBuild, CriteriaBecomeTheQueryText)
{
    struct Case {
        const char* what;
        LONG field;
        const char* value;
        const char* op;
        const char* expected;
    } cases[] = {
        {"like without wildcards", kFieldKey, "abc", "like", R"((@VYXObjKey like "%abc%"))"},
        {"like with a wildcard", kFieldKey, "a*b", "LIKE", R"((@VYXObjKey LIKE "a%b"))"},
        {"literal percent", kFieldKey, "50%%", "like", R"((@VYXObjKey like "%50^%%" ESCAPE "^"))"},
        {"empty with =", kFieldText1, "", "=", "(@VYXText1 IS NULL)"},
        {"empty with <>", kFieldText1, "", "<>", "(@VYXText1 IS NOT NULL)"},
        {"empty with !=", kFieldText1, "", "!=", "(@VYXText1 IS NOT NULL)"},
        {"value with <>", kFieldText1, "x", "<>", R"((@VYXText1 != "x"))"},
        {"quote doubled", kFieldText2, "say \"hi\"", "=", R"((@VYXText2 = "say ""hi"""))"},
        {"number unquoted", kFieldNumber1, "4", ">=", "(@VYXNumber1 >= 4)"},
        {"timestamp", kFieldCreated, "2003-05-17-13.45.10.000000", "<",
         R"((@SYSROOTATTRS.CREATETS < "2003-05-17-13.45.10"))"},
    };
    for (const Case& c : cases) {
        Query q;
        q.where(c.field, c.value, c.op);
        EXPECT_EQ(build(q), std::string("/VYXQueue [") + c.expected + "]") << c.what;
    }

    Query grouped;
    grouped.where(kFieldKey, "Print*", "like", "and", nullptr, 1)
        .where(kFieldNumber1, "4", ">=", "or", "not")
        .where(kFieldText1, "", "=", nullptr, nullptr, 0, 1);
    vyxdmobj_VyxQuerySortFieldListAdd(&grouped.q.sortFields, "VYXText2", 0);
    vyxdmobj_VyxQuerySortFieldListAdd(&grouped.q.sortFields, "VYXText3", 1);
    EXPECT_EQ(build(grouped), R"(/VYXQueue [((@VYXObjKey like "Print%") and (@VYXNumber1 >= 4) or not )"
                              R"((@VYXText1 IS NULL))] SORTBY (@VYXText2 ASCENDING))");

    Query sortOnly;
    ASSERT_EQ(vyxsearchhf_SortListAddCfgField(&sortOnly.q.sortFields, kFieldCreated, 1), S_OK);
    EXPECT_EQ(build(sortOnly), "/VYXQueue  SORTBY (@CREATETS DESCENDING)") << "the search name of the field";
}

TEST_F(QueryBuild, RecordTextsCannotChangeTheQuery)
{
    struct Case {
        const char* what;
        LONG field;
        const char* value;
        const char* op;
        const char* conjunction;
    } cases[] = {
        {"operator outside the list", kFieldText1, "x", "= \"x\"] or [@VYXText1", nullptr},
        {"unknown operator", kFieldText1, "x", "contains", nullptr},
        {"number that is not one", kFieldNumber1, "1) or (@VYXNumber1 > 0", "=", nullptr},
        {"conjunction outside the list", kFieldText1, "x", "=", "or @VYXText2 = 1 or"},
    };
    for (const Case& c : cases) {
        Query q;
        q.where(c.field, c.value, c.op, c.conjunction);
        EXPECT_EQ(buildResult(q), E_INVALIDARG) << c.what;
    }
    Query named;
    named.where(kFieldText1, "x", "=");
    std::strcpy(vyxutil_utlVyxListItems<VyxCriteria>(named.q.criteria)[0].achPropertyName, "VYXText1 = 1 or @A");
    EXPECT_EQ(buildResult(named), E_INVALIDARG) << "attribute name";

    utlVyxList criteria{};
    EXPECT_TRUE(FAILED(vyxsearchhf_CriteriaListAddCriteria(&criteria, 99, "x", "=", nullptr, nullptr, 0, 0)));
    EXPECT_TRUE(FAILED(vyxsearchhf_FieldListAddCfgField(&criteria, 0)));
    EXPECT_EQ(criteria.dwNumInList, 0u);

    Query q;
    q.where(kFieldText1, "x", "=");
    SearchRecord noItemType(73);
    std::string text = "unchanged";
    EXPECT_TRUE(FAILED(vyxsearchhf_CfgQueryBuildString(&text, noItemType.obj(), &q.q, user.get())));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(QueryBuild, QueriesRunAndSetTheNumberFound)
{
    hf::Connection* repository = objhf::datastoreOf(user.get());
    struct Stored {
        const char* key;
        const char* text1;
    } stored[] = {{"Print%1", "a"}, {"Print_2", nullptr}, {"XPrint%3", "b"}, {"PrintX4", nullptr}};
    for (const Stored& s : stored) {
        auto item = repository->createItem("VYXQueue", hf::kSemanticItem);
        item->setAttribute("VYXObjKey", hf::Value::text(s.key));
        if (s.text1)
            item->setAttribute("VYXText1", hf::Value::text(s.text1));
        item->add();
    }
    struct Case {
        const char* what;
        const char* value;
        const char* op;
        LONG field;
        DWORD max;
        LONG found;
    } cases[] = {
        {"literal percent anywhere", "Print%%", "like", kFieldKey, 0, 2},
        {"underscore matches one character", "Print_?", "like", kFieldKey, 0, 3},
        {"literal underscore", "Print__", "like", kFieldKey, 0, 1},
        {"is null", "", "=", kFieldText1, 0, 2},
        {"is not null", "", "<>", kFieldText1, 0, 2},
        {"not equal", "a", "!=", kFieldText1, 0, 1},
        {"maximum", "Print*", "like", kFieldKey, 1, 1},
    };
    for (const Case& c : cases) {
        Query q;
        q.where(c.field, c.value, c.op);
        ASSERT_EQ(vyxsearchhf_FieldListAddCfgField(&q.q.fields, kFieldKey), S_OK);
        SearchRecord search(kQueueKind, c.max);
        std::vector<hf::ItemPtr> results;
        ASSERT_EQ(vyxsearchhf_CfgQueryExec(&results, search.obj(), &q.q, user.get()), S_OK) << c.what;
        EXPECT_EQ(vyxsearchhf_SearchNumFound(search.obj()), c.found) << c.what;
        EXPECT_EQ(static_cast<LONG>(results.size()), c.found) << c.what;
    }

    SearchRecord search(kQueueKind);
    Query noFields;
    std::vector<hf::ItemPtr> results;
    EXPECT_EQ(vyxsearchhf_QueryExec(&results, "/VYXQueue ", search.obj(), &noFields.q, user.get()), E_INVALIDARG);
    EXPECT_EQ(vyxsearchhf_QueryExec(nullptr, "/VYXQueue ", search.obj(), nullptr, user.get()), E_INVALIDARG);
    ASSERT_EQ(vyxsearchhf_QueryExec(&results, "/VYXQueue ", search.obj(), nullptr, user.get()), S_OK);
    EXPECT_EQ(vyxsearchhf_SearchNumFound(search.obj()), 4);
    const HRESULT hr = vyxsearchhf_QueryExec(&results, "/VYXQueue [", search.obj(), nullptr, user.get());
    EXPECT_EQ(static_cast<std::uint32_t>(hr) & 0xFFFF0000u, 0x80040000u) << "the repository's error";
}
