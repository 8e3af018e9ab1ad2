// server/repository/brixom/tests/parser_test.cpp — the provider's search
// language: the texts the object layer builds are read, anything else is a
// syntax error.

#include "server/repository/brixom/searchtext.h"
#include "server/repository/brixom/tests/fuzz/search_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using brx::search::Element;
using brx::search::Operator;
using brx::search::parseSearch;
using brx::search::SearchError;
using brx::search::Table;

// Each case pairs a text with the table and the number of parts parseSearch must find in it. The
// first has five fields, one test, no contents clause and one sort key. The forms to keep readable
// include doubled parentheses, a dangling "and" before ORDER BY or CONTENTS, keywords in lower
// case, and a missing final semicolon.
TEST(BrixomSearchParser, ReadsTheFormsTheObjectLayerBuilds)
{
    struct Case {
        const char* text;
        Table table;
        std::size_t fields, tests, contents, orders;
    } cases[] = {
        {"SELECT brxId, brxDocCurVerNum, brxDocCurVerCheckedOut, brxDocProtected, brxVerFileName FROM Document "
         "WHERE ((brxName like '%abc%') ) ORDER BY brxName ASC ;",
         Table::Document, 5, 1, 0, 1},
        {"SELECT brxId FROM Document WHERE ((brxDateAdded >= '20050902T135525Z') ) and ((brxName = 'O''Brien') )  ;",
         Table::Document, 1, 2, 0, 0},
        {"SELECT brxId FROM Document CONTENTS HAS ((PHRASE='red bridge',ORDERING=INORDER,DISTANCE=0 )) ;",
         Table::Document, 1, 0, 1, 0},
        {"SELECT brxId FROM Document WHERE ((brxName = 'a') ) and CONTENTS HAS ((PHRASE='x',ORDERING=RANDOM,DISTANCE=3 "
         ")) ;",
         Table::Document, 1, 1, 1, 0},
        {"SELECT brxCustObjKey, brxCustObjString1 FROM CustomObject WHERE ((brxCustObjClassName = 'VYXCO') ) and "
         "((brxCustObjType = 'VYXPrtReq') ) and ORDER BY brxCustObjLongString2 DESC, brxCustObjString1 DESC, "
         "brxDateAdded ASC ;",
         Table::CustomObject, 2, 2, 0, 3},
        {"select brxId from version where (((brxName = 'a')) or ((brxName = 'b'))) and not ((brxName not like 'c'))",
         Table::Version, 1, 3, 0, 0},
        {"SELECT brxCustObjKey FROM CustomObject WHERE ((brxCustObjString1 >= -100) )", Table::CustomObject, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto q = parseSearch(c.text);
        EXPECT_EQ(q.table, c.table);
        EXPECT_EQ(q.fields.size(), c.fields);
        // where is one flat list in which parentheses stand as elements beside the tests, so only
        // elements of kind Test are counted. The version search with its "or" and "not" has three.
        EXPECT_EQ(std::count_if(q.where.begin(), q.where.end(), [](const Element& e) { return e.kind == Element::Test; }),
                  static_cast<std::ptrdiff_t>(c.tests));
        // Only the presence of a contents clause is compared, so the column holds 0 or 1 and not a
        // number of elements.
        EXPECT_EQ(q.contents.size() > 0 ? 1u : 0u, c.contents);
        EXPECT_EQ(q.order.size(), c.orders);
    }
    const auto q = parseSearch("SELECT brxId FROM Document WHERE ((brxName = 'it''s ; DROP TABLE x') )");
    // Two opening parentheses, the test and two closing ones make five elements, which puts the
    // test at index 2. The doubled quote is read as one, and the semicolon and the DROP inside the
    // literal remain part of the value.
    ASSERT_EQ(q.where.size(), 5u);
    EXPECT_EQ(q.where[2].condition.value, "it's ; DROP TABLE x");
    EXPECT_EQ(q.where[2].condition.op, Operator::Equal);
}

TEST(BrixomSearchParser, RefusesEverythingElse)
{
    // Many of these lie one step from a text the test above accepts: one final semicolon is read
    // and two are refused, DISTANCE=0 is read and -1 refused, -100 is a value while a number
    // beyond 64 bits is not. The others add a second statement, a UNION, a comment, an unknown
    // table, an unsupported operator or unbalanced parentheses.
    const char* refused[] = {
        "",
        "DELETE FROM Document",
        "SELECT * FROM Document",
        "SELECT brxId FROM Document; DROP TABLE brx_user",
        "SELECT brxId FROM Document WHERE ((brxName = 'x')) UNION SELECT name FROM brx_user",
        "SELECT brxId FROM brx_user",
        "SELECT brxId FROM Document WHERE ((brxName == 'x'))",
        "SELECT brxId FROM Document WHERE ((brxName = 'x))",
        "SELECT brxId FROM Document WHERE ((brxName = brxId))",
        "SELECT brxId FROM Document WHERE ((brxName = 'x')) -- rest",
        "SELECT brxId FROM Document WHERE ((brxName = 'x')",
        "SELECT brxId FROM Document WHERE (brxName = 'x'))",
        "SELECT brxId FROM Document WHERE ((brxName LIKE 'x' ESCAPE '!'))",
        "SELECT brxId FROM Document WHERE ((brxName IN ('x')))",
        "SELECT brxId FROM Document WHERE ((brxName IS NULL))",
        "SELECT brxId FROM Document CONTENTS HAS (PHRASE='x' OR 1=1)",
        "SELECT brxId FROM Document CONTENTS HAS ((PHRASE='x',DISTANCE=-1))",
        "SELECT brxId FROM Document ORDER BY brxName; ATTACH 'x' AS y",
        "SELECT brxId FROM Document WHERE ((brx\"Name\" = 'x'))",
        "SELECT brxId FROM Document WHERE ((brxName = 99999999999999999999999))",
        "SELECT brxId, FROM Document",
        "SELECT brxId FROM Document ;;",
    };
    for (const char* text : refused)
        EXPECT_THROW(parseSearch(text), SearchError) << text;
    // The 200 opening parentheses are all closed again, so the text is balanced and its depth is
    // what gets it refused. Without a bound, the nesting of a client's text would decide how deep
    // the reader goes.
    std::string deep = "SELECT brxId FROM Document WHERE ";
    for (int i = 0; i < 200; ++i)
        deep += "(";
    deep += "brxName = 'x'";
    for (int i = 0; i < 200; ++i)
        deep += ")";
    EXPECT_THROW(parseSearch(deep), SearchError) << "nesting is bounded";
}

// The fuzzer's seeds and the inputs it found wrong, through the same reader:
// a query or SearchError, never another way out.
TEST(BrixomSearchParser, EverySeedReadsOrIsRefused)
{
    int seeds = 0, read = 0;
    // The iterator throws when the folder isn't there, which googletest reports as a failure, so a
    // wrong path can't pass as a run without seeds.
    for (const auto& entry : std::filesystem::directory_iterator(QAN_SEARCH_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // readSearch turns SearchError into false, so any exception that arrives here is another
        // kind and fails the test. A seed that reads as a search adds one to read.
        EXPECT_NO_THROW(read += searchfuzz::readSearch(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
            << entry.path();
        ++seeds;
    }
    // Lower bounds, so that an emptied folder or a reader that refuses everything can't pass.
    // Further seeds of either kind may be added without touching them.
    EXPECT_GE(seeds, 7);
    EXPECT_GE(read, 7);
}
