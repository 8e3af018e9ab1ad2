// server/repository/holdfast/query/tests/parser_test.cpp — every query form
// the object layer writes parses to its tree; anything else fails cleanly.

#include "server/repository/holdfast/query/parser.h"
#include "server/repository/holdfast/query/tests/fuzz/query_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

using holdfast::query::describe;
using holdfast::query::parse;

// One row pairs a query text with the exact text describe() must give for its tree. The comparison
// is byte for byte, so a change to describe()'s wording or spacing means changing the rows too.
struct Case {
    const char* what;
    std::string query;
    // Control bytes appear here as a written-out escape: the byte 0x05 in the query is the four
    // characters \x05 in the tree. A doubled quote inside a value stays doubled.
    std::string tree;
};

// Item keys carry 0x05 between the object type name and the key, and the
// approval patterns 0x04 between their parts.
const std::string kParserSep = "\x05";
// Must stay defined above kForms, as must kParserSep. These strings are built at program start in
// the order they appear in this file, and kForms joins them into its rows.
const std::string kItemId = "A1001001A21L15B32311I18101";

// The rows also fix how trees are shaped. Redundant parentheses leave no node, a run of the same
// connective becomes one node with all its operands, and "and" binds tighter than "or": a and b or
// c gives (or (and a b) c). An "and" left dangling before the closing bracket is dropped. The
// separator is joined in from kParserSep because a hex escape takes every hex digit that follows:
// "\x05ENG" in one literal would be read as \x05E and then NG. SurvivesSeededMutations draws its
// starting texts from this table as well.
const Case kForms[] = {
    {"exact lookup by item key",
     "/VYXCfg [@VYXObjKey = \"VYXLibCfg" + kParserSep + "MAIN\"]",
     "(query (root VYXCfg) (where (= @VYXObjKey \"VYXLibCfg\\x05MAIN\")))"},
    {"lookup of every item of an object type",
     "/VYXQueue [@VYXObjKey like \"VYXPrintRequest" + kParserSep + "%\"]",
     "(query (root VYXQueue) (where (like @VYXObjKey \"VYXPrintRequest\\x05%\")))"},
    {"child components of a configuration item",
     "/Ostraconfig [@Ostrakey = \"SystemConfig\"]/Ostravalue",
     "(query (root Ostraconfig) (where (= @Ostrakey \"SystemConfig\")) (component Ostravalue))"},
    {"folder's access item, case-insensitive",
     "/VYXFolder [UPPER(@VYXObjKey) = \"VYXFOLDER" + kParserSep + "PROJECTS\"] /OUTBOUNDLINK[@LINKTYPE = \"VYXAccess\"] "
     "/@TARGETITEMREF => VYXAccess [UPPER(@VYXObjKey) = \"VYXACCESS" + kParserSep + "1" + kParserSep + "ENGINEERS\"]",
     "(query (root VYXFolder) (where (= (upper @VYXObjKey) \"VYXFOLDER\\x05PROJECTS\")) (outbound \"VYXAccess\" "
     "VYXAccess (where (= (upper @VYXObjKey) \"VYXACCESS\\x051\\x05ENGINEERS\"))))"},
    {"folder's access items by prefix",
     "/VYXFolder [UPPER(@VYXObjKey) = \"VYXFOLDER" + kParserSep + "PROJECTS\"] /OUTBOUNDLINK[@LINKTYPE = \"VYXAccess\"] "
     "/@TARGETITEMREF => VYXAccess [UPPER(@VYXObjKey) like \"VYXACCESS" + kParserSep + "1" + kParserSep + "ENGINEERS" + kParserSep +
         "%\"]",
     "(query (root VYXFolder) (where (= (upper @VYXObjKey) \"VYXFOLDER\\x05PROJECTS\")) (outbound \"VYXAccess\" "
     "VYXAccess (where (like (upper @VYXObjKey) \"VYXACCESS\\x051\\x05ENGINEERS\\x05%\"))))"},
    {"is a document filed in a folder",
     "/VYXFolder [UPPER(@VYXObjKey) = \"VYXFOLDER" + kParserSep + "PROJECTS\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] "
     "/@TARGETITEMREF => * [@ITEMID = \"" + kItemId + "\"]",
     "(query (root VYXFolder) (where (= (upper @VYXObjKey) \"VYXFOLDER\\x05PROJECTS\")) (outbound \"YRFolder\" * "
     "(where (= @ITEMID \"" + kItemId + "\"))))"},
    {"resource by title key, no blanks",
     "/VYXResource [UPPER(@VYXObjKey)=\"VYXRESOURCE" + kParserSep + "THUMB.BMP\"]",
     "(query (root VYXResource) (where (= (upper @VYXObjKey) \"VYXRESOURCE\\x05THUMB.BMP\")))"},
    {"any item by item id", "/* [@ITEMID = \"" + kItemId + "\"]",
     "(query (root *) (where (= @ITEMID \"" + kItemId + "\")))"},
    {"any item by item id and version, lower-case and",
     "/* [@ITEMID = \"" + kItemId + "\" and @VERSIONID = 2]",
     "(query (root *) (where (and (= @ITEMID \"" + kItemId + "\") (= @VERSIONID 2))))"},
    {"single-type criteria search",
     "/Drawing [((@TITLE like \"%pump%\"))]",
     "(query (root Drawing) (where (like @TITLE \"%pump%\")))"},
    {"union of item types",
     "(/Drawing | /Spec) [((@TITLE like \"%pump%\"))]",
     "(query (root Drawing Spec) (where (like @TITLE \"%pump%\")))"},
    {"every item type with the semantic-type test",
     "/* [(@SEMANTICTYPE = 1) AND ((@TITLE like \"%pump%\"))]",
     "(query (root *) (where (and (= @SEMANTICTYPE 1) (like @TITLE \"%pump%\"))))"},
    {"case-insensitive criterion",
     "/Drawing [((UPPER(@TITLE) like \"%PUMP%\"))]",
     "(query (root Drawing) (where (like (upper @TITLE) \"%PUMP%\")))"},
    {"like with an escape character",
     "/Drawing [((@TITLE like \"%50^%%\" ESCAPE \"^\"))]",
     "(query (root Drawing) (where (like @TITLE \"%50^%%\" escape \"^\")))"},
    {"not like", "/Drawing [((@TITLE not like \"%draft%\"))]",
     "(query (root Drawing) (where (not-like @TITLE \"%draft%\")))"},
    {"null tests and a timestamp",
     "/Drawing [((@TITLE IS NULL)) and ((@OWNER IS NOT NULL)) and ((@CREATETS > \"2003-05-17-13.45.10\"))]",
     "(query (root Drawing) (where (and (is-null @TITLE) (is-not-null @OWNER) (> @CREATETS "
     "\"2003-05-17-13.45.10\"))))"},
    {"date, time and decimal values",
     "/Drawing [((@Issued >= \"2003-05-17\")) and ((@Shift < \"13.45.10\")) or ((@Weight <= 12.5))]",
     "(query (root Drawing) (where (or (and (>= @Issued \"2003-05-17\") (< @Shift \"13.45.10\")) (<= @Weight "
     "12.5))))"},
    {"groups, or, and not as second connective",
     "/Drawing [(((@TITLE = \"a\")) or ((@TITLE = \"b\"))) and NOT ((@Status != 3))]",
     "(query (root Drawing) (where (and (or (= @TITLE \"a\") (= @TITLE \"b\")) (not (!= @Status 3)))))"},
    {"a value with doubled quotes", "/Drawing [((@TITLE = \"say \"\"hi\"\"\"))]",
     "(query (root Drawing) (where (= @TITLE \"say \"\"hi\"\"\")))"},
    {"sorted single-type search",
     "/Drawing [((@TITLE like \"%pump%\"))] SORTBY (@CREATETS DESCENDING)",
     "(query (root Drawing) (where (like @TITLE \"%pump%\")) (sortby @CREATETS descending))"},
    {"full text with property criteria",
     "/Drawing [((@TITLE like \"%pump%\")) AND contains-text(.//TLXPARTS/@TIEREF, \"'pump' & 'valve' | "
     "'motor'\")=1]",
     "(query (root Drawing) (where (and (like @TITLE \"%pump%\") (contains (\"pump\" & \"valve\" | \"motor\") = "
     "1))))"},
    {"full text of the second database product with an escape",
     "/* [(@SEMANTICTYPE = 1) AND contains-text-oracle(.//TLXPARTS/@TIEREF, \"'50^%' ESCAPE '^'\")>0]",
     "(query (root *) (where (and (= @SEMANTICTYPE 1) (contains (\"50^%\" escape \"^\") > 0))))"},
    {"full text with doubled quotes of both kinds",
     "/Drawing [contains-text(.//TLXPARTS/@TIEREF, \"'it''s ''\"\"big\"\"''' & 'x'\")=1]",
     "(query (root Drawing) (where (contains (\"it's '\"\"big\"\"'\" & \"x\") = 1)))"},
    {"contents of a suite folder",
     "/VYXFolder [@VYXObjKey = \"VYXFolder" + kParserSep + "ENG\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] "
     "/@TARGETITEMREF => *",
     "(query (root VYXFolder) (where (= @VYXObjKey \"VYXFolder\\x05ENG\")) (outbound \"YRFolder\" *))"},
    {"component rows of a parent document version",
     "/*[(@ITEMID = \"" + kItemId + "\") AND (@VERSIONID = 1)]/VYXCpDocsDrawing",
     "(query (root *) (where (and (= @ITEMID \"" + kItemId + "\") (= @VERSIONID 1))) (component VYXCpDocsDrawing))"},
    {"component rows of a parent document",
     "/*[(@ITEMID = \"" + kItemId + "\")]/VYXCpDocsDrawing",
     "(query (root *) (where (= @ITEMID \"" + kItemId + "\")) (component VYXCpDocsDrawing))"},
    {"component rows referring to a document version",
     "/*[(@ITEMID = \"" + kItemId + "\") AND (@VERSIONID = 1)]/REFERENCEDBY/@REFERENCER => *",
     "(query (root *) (where (and (= @ITEMID \"" + kItemId + "\") (= @VERSIONID 1))) (referencedby *))"},
    {"component rows referring to a document",
     "/*[(@ITEMID = \"" + kItemId + "\")]/REFERENCEDBY/@REFERENCER => *",
     "(query (root *) (where (= @ITEMID \"" + kItemId + "\")) (referencedby *))"},
    {"request search with due time, sorted",
     "/VYXQueue [(@VYXObjKey like \"VYXPrintRequest%\") and (@VYXNumber3 <= 1700000000) and (@VYXNumber1 >= 4) "
     "and (@VYXNumber2 != 1)] SORTBY (@VYXText2 ASCENDING)",
     "(query (root VYXQueue) (where (and (like @VYXObjKey \"VYXPrintRequest%\") (<= @VYXNumber3 1700000000) (>= "
     "@VYXNumber1 4) (!= @VYXNumber2 1))) (sortby @VYXText2 ascending))"},
    {"negative number", "/VYXQueue [(@VYXObjKey like \"VYXAlarmRequest%\") and (@VYXNumber1 >= -100)]",
     "(query (root VYXQueue) (where (and (like @VYXObjKey \"VYXAlarmRequest%\") (>= @VYXNumber1 -100))))"},
    {"approval pattern with 0x04 separators",
     "/VYXQueue [(@VYXObjKey like \"VYXApprovalRequest%\") and (@VYXText9 like \"3\x04review\x04%\")]",
     "(query (root VYXQueue) (where (and (like @VYXObjKey \"VYXApprovalRequest%\") (like @VYXText9 "
     "\"3\\x04review\\x04%\"))))"},
    {"empty criteria list", "/VYXQueue ", "(query (root VYXQueue))"},
    {"empty criteria list, sorted", "/VYXQueue  SORTBY (@CREATETS ASCENDING)",
     "(query (root VYXQueue) (sortby @CREATETS ascending))"},
    {"criteria ending in a dangling and",
     "/VYXQueue [(@VYXObjKey like \"VYXPrintRequest%\") and ]",
     "(query (root VYXQueue) (where (like @VYXObjKey \"VYXPrintRequest%\")))"},
    {"criteria ending in a dangling and after several",
     "/VYXCfg [(@VYXObjKey like \"VYXPublishCfg%\") and (@VYXNumber1 = 2) and]",
     "(query (root VYXCfg) (where (and (like @VYXObjKey \"VYXPublishCfg%\") (= @VYXNumber1 2))))"},
    {"folders changed after a time", "/VYXCfg [(@VYXNumber8 > 1700000000)]",
     "(query (root VYXCfg) (where (> @VYXNumber8 1700000000)))"},
    {"folder access items, key with a doubled quote",
     "/VYXFolder [@VYXObjKey = \"VYXFolder" + kParserSep + "say \"\"hi\"\"\"] /OUTBOUNDLINK[@LINKTYPE = \"VYXAccess\"] "
     "/@TARGETITEMREF => VYXAccess",
     "(query (root VYXFolder) (where (= @VYXObjKey \"VYXFolder\\x05say \"\"hi\"\"\")) (outbound \"VYXAccess\" "
     "VYXAccess))"},
    {"folder members of semantic type 1",
     "/VYXFolder [@VYXObjKey = \"VYXFolder" + kParserSep + "ENG\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] "
     "/@TARGETITEMREF => * [@SEMANTICTYPE = 1]",
     "(query (root VYXFolder) (where (= @VYXObjKey \"VYXFolder\\x05ENG\")) (outbound \"YRFolder\" * (where (= "
     "@SEMANTICTYPE 1))))"},
    {"folders that hold a document",
     "/* [@ITEMID = \"" + kItemId + "\"] /INBOUNDLINK[@LINKTYPE = \"YRFolder\"] /@SOURCEITEMREF => VYXFolder",
     "(query (root *) (where (= @ITEMID \"" + kItemId + "\")) (inbound \"YRFolder\" VYXFolder))"},
    {"system attribute names with a dot and a hyphen",
     "/Drawing [(@SYSROOTATTRS.CREATETS >= \"2003-05-17\") and (@semantic-type = 1)]",
     "(query (root Drawing) (where (and (>= @SYSROOTATTRS.CREATETS \"2003-05-17\") (= @semantic-type 1))))"},
    {"keywords in any case, blanks anywhere",
     " / VYXCfg\t[ @a\r\nLIKE \"x\" escape \"!\" Or not @b is not null ]  sortby ( @a descending ) ",
     "(query (root VYXCfg) (where (or (like @a \"x\" escape \"!\") (not (is-not-null @b)))) (sortby @a "
     "descending))"},
};

TEST(QueryParser, EveryFormTheLayerWritesParsesToItsTree)
{
    for (const Case& c : kForms) {
        const auto result = parse(c.query);
        // ASSERT rather than EXPECT, since the next line dereferences the query, which a refused
        // text does not supply. The first refused form therefore ends the test and the rows after
        // it are not tried.
        ASSERT_TRUE(result.ok()) << c.what << ": " << result.message();
        EXPECT_EQ(describe(*result.query), c.tree) << c.what;
    }
}

TEST(QueryParser, NumbersCarryTheirValues)
{
    // The integer is the lowest a signed 64-bit value holds. Its digits without the sign are one
    // more than INT64_MAX, so a reader that converts the digits first and negates afterwards would
    // overflow on it.
    const auto result = parse("/A [@n = -9223372036854775808 or @d = 0.25]");
    ASSERT_TRUE(result.ok()) << result.message();
    // A reference into result, so result has to outlive it. The "or" is the root node and its
    // children keep the order of the text: the integer comparison is child 0, the decimal one
    // child 1.
    const auto& any = *result.query->rootCondition;
    EXPECT_EQ(any.children[0].value.integer, INT64_MIN);
    EXPECT_EQ(any.children[1].value.kind, holdfast::query::Literal::Kind::Decimal);
    // Exact comparison works here because 0.25 is a power of two and has no rounding in binary. A
    // value such as 0.1 would depend on how the decimal is converted.
    EXPECT_EQ(any.children[1].value.decimal, 0.25);
}

TEST(QueryParser, TextOutsideTheLanguageFailsWithWhereAndWhy)
{
    struct Bad {
        const char* what;
        // Held as std::string so that a text can contain a NUL byte. The rows with one pass their
        // length explicitly, as construction from a plain literal would stop at the NUL.
        std::string query;
        // Zero-based byte position at which the error must be reported. It equals the text's
        // length when the text ends too early: "/VYXCfg [@a = 1" has 15 bytes and fails at 15.
        std::size_t offset;
    };
    // The offsets follow a pattern. An unexpected token is reported where it starts: in "/VYXCfg
    // [@a == 1]" the first = at 12 is taken as the operator, and the second, at 13, stands where a
    // value belongs. An unclosed string is reported at its opening quote, and an integer out of
    // range at its first digit. Faults within a full-text phrase are reported at the opening quote
    // of the whole string argument, which is why five different rows share 39. Adding a character
    // to a text moves the offsets after it.
    const Bad bad[] = {
        {"empty text", "", 0},
        {"blanks only", "   ", 3},
        {"slash only", "/", 1},
        {"no leading slash", "VYXCfg", 0},
        {"unclosed bracket", "/VYXCfg [@a = 1", 15},
        {"empty brackets", "/VYXCfg []", 9},
        {"unclosed string", "/VYXCfg [@a = \"x]", 14},
        {"bare word as value", "/VYXCfg [@a = x]", 14},
        {"double equals", "/VYXCfg [@a == 1]", 13},
        {"<> operator", "/VYXCfg [@a <> 1]", 13},
        {"= NULL", "/VYXCfg [@a = NULL]", 14},
        {"like with a number", "/VYXCfg [@a like 5]", 17},
        {"two-character escape", "/VYXCfg [@a like \"x\" ESCAPE \"ab\"]", 28},
        {"empty escape", "/VYXCfg [@a like \"x\" ESCAPE \"\"]", 28},
        {"escape after =", "/VYXCfg [@a = \"x\" ESCAPE \"^\"]", 18},
        {"statement after the query", "/VYXCfg; DROP TABLE items", 7},
        {"SQL comment", "/VYXCfg [@a = 1] --", 17},
        {"quote outside a string", "/VYXCfg [@a = 'x']", 14},
        {"attribute without @", "/VYXCfg [a = 1]", 9},
        {"union of one", "(/A)", 3},
        {"union with a hole", "(/A | )", 6},
        {"union of every type", "(/A | /*)", 7},
        {"link without its type", "/A/OUTBOUNDLINK/@TARGETITEMREF => *", 15},
        {"outbound link read from its source", "/A/OUTBOUNDLINK[@LINKTYPE = \"x\"]/@SOURCEITEMREF => *", 34},
        {"link type given as a number", "/A/INBOUNDLINK[@LINKTYPE = 3]/@SOURCEITEMREF => *", 27},
        {"link without a target", "/A/OUTBOUNDLINK[@LINKTYPE = \"x\"]/@TARGETITEMREF =>", 50},
        {"sort without direction", "/A SORTBY (@b)", 13},
        {"text after the sort", "/A SORTBY (@b ASCENDING) more", 25},
        {"a step after child components", "/A/C/OUTBOUNDLINK[@LINKTYPE = \"x\"]/@TARGETITEMREF => *", 4},
        {"a step after REFERENCEDBY", "/A/REFERENCEDBY/@REFERENCER => */C", 32},
        {"two sort keys", "/A SORTBY (@b ASCENDING, @c DESCENDING)", 23},
        {"integer out of range", "/A [@n = 99999999999999999999]", 9},
        {"number running into a name", "/A [@n = 12abc]", 11},
        {"lone decimal point", "/A [@n = 1.]", 11},
        {"lone bang", "/A [@n ! 1]", 7},
        {"NUL outside a string", std::string("/A [@n = 1]\0", 12), 11},
        {"NUL inside a string", std::string("/A [@n = \"a\0b\"]", 15), 11},
        {"connective alone", "/A [and]", 4},
        {"connective before a parenthesis", "/A [(@a = 1 and )]", 16},
        {"UPPER of a value", "/A [@a = UPPER(\"x\")]", 9},
        {"full text, wrong path", "/A [contains-text(.//PARTS/@TIEREF, \"'a'\")=1]", 21},
        {"full text, phrase without quotes", "/A [contains-text(.//TLXPARTS/@TIEREF, \"a\")=1]", 39},
        {"full text, empty phrase", "/A [contains-text(.//TLXPARTS/@TIEREF, \"''\")=1]", 39},
        {"full text, dangling connective", "/A [contains-text(.//TLXPARTS/@TIEREF, \"'a' &\")=1]", 39},
        {"full text, unclosed phrase", "/A [contains-text(.//TLXPARTS/@TIEREF, \"'a\")=1]", 39},
        {"full text without comparison", "/A [contains-text(.//TLXPARTS/@TIEREF, \"'a'\")]", 45},
    };
    for (const Bad& b : bad) {
        // Each row is parsed once, and the three checks below use EXPECT, so one wrong row does
        // not hide the others.
        const auto result = parse(b.query);
        // The streamed part is evaluated only if the expectation fails, that is when the text was
        // accepted, so the query is there to be dereferenced. Moving describe() out of this
        // statement would dereference a query that refused texts do not have.
        EXPECT_FALSE(result.ok()) << b.what << ": " << describe(*result.query);
        EXPECT_EQ(result.errorOffset, b.offset) << b.what << ": " << result.message();
        // Checks only the fixed phrase, so the detail around it can be reworded without touching
        // the table.
        EXPECT_NE(result.message().find("query syntax error"), std::string::npos) << b.what;
    }
}

// Where a limit is tested from both sides, the accepted text shows that the refusal comes from the
// limit and not from the form of the text. The limits are read from the parser's own constants, so
// changing one of them moves these texts along with it.
TEST(QueryParser, BoundsNestingLengthAndCounts)
{
    // Wraps one condition in the given number of parentheses: a depth of 2 gives "/A [((@a =
    // 1))]".
    const auto nested = [](int depth) {
        return "/A [" + std::string(depth, '(') + "@a = 1" + std::string(depth, ')') + "]";
    };
    // One below the limit must parse and one above must fail. The depth equal to the limit is left
    // open by these two lines.
    EXPECT_TRUE(parse(nested(holdfast::query::kMaxNestingDepth - 1)).ok());
    EXPECT_FALSE(parse(nested(holdfast::query::kMaxNestingDepth + 1)).ok());
    EXPECT_FALSE(parse(nested(100000)).ok());  // deep enough to overflow an unbounded parser's stack

    std::string nots = "/A [";
    // A chain of NOT nests without any parentheses, so a parser that recurses for each operand
    // goes just as deep here. The text is about 400000 bytes long and has to be refused, whichever
    // limit it meets first.
    for (int i = 0; i < 100000; ++i)
        nots += "NOT ";
    EXPECT_FALSE(parse(nots + "@a = 1]").ok());

    // The value alone is as long as a whole query may be. The 12 bytes around it put the text over
    // the limit.
    std::string longValue = "/A [@a = \"" + std::string(holdfast::query::kMaxQueryLength, 'x') + "\"]";
    const auto tooLong = parse(longValue);
    EXPECT_FALSE(tooLong.ok());
    // The text is well formed apart from its length, so the error has to speak of the length and
    // not of some syntax fault.
    EXPECT_NE(tooLong.error.find("longer"), std::string::npos);

    std::string steps = "/A";
    // The <= makes one step more than allowed: with a limit of 4 the loop runs for 0 to 4 and adds
    // five links.
    for (std::size_t i = 0; i <= holdfast::query::kMaxSteps; ++i)
        steps += "/OUTBOUNDLINK[@LINKTYPE = \"x\"]/@TARGETITEMREF => *";
    EXPECT_FALSE(parse(steps).ok());

    std::string manyTypes = "(/T0";
    // T0 is already in the text, so counting from 1 up to and including the limit gives one type
    // too many. The names all differ, so the result does not hang on how a repeated type is
    // treated.
    for (std::size_t i = 1; i <= holdfast::query::kMaxRootTypes; ++i)
        manyTypes += " | /T" + std::to_string(i);
    EXPECT_FALSE(parse(manyTypes + ")").ok());

    // Conditions are counted over the whole query, flat or nested.
    std::string flat = "/A [@a = 1";
    // Starts at 1 because the text already holds one condition, and so ends with exactly
    // kMaxConditions of them. The bracket stays open, and each check below closes it in its own
    // way.
    for (std::size_t i = 1; i < holdfast::query::kMaxConditions; ++i)
        flat += " and @a = 1";
    // The accepted text is 11 bytes per condition, so 11 times kMaxConditions has to fit within
    // kMaxQueryLength. If the constants are changed so that it no longer does, this line fails
    // because of the length.
    EXPECT_TRUE(parse(flat + "]").ok());
    // One condition over the limit, with another connective and another kind of test, so neither
    // may escape the count.
    EXPECT_FALSE(parse(flat + " or @b IS NULL]").ok());
    // Here the extra condition sits in the brackets of the link's target. A count that started
    // afresh for each bracket would let it through.
    EXPECT_FALSE(parse(flat + "] /OUTBOUNDLINK[@LINKTYPE = \"x\"]/@TARGETITEMREF => * [@c = 1]").ok());
}

// Seeded mutations of the valid forms: every outcome is a tree or a syntax
// error, the same one each time.
TEST(QueryParser, SurvivesSeededMutations)
{
    // Pieces of the language itself, so that many mutated texts come close to being valid and get
    // further into the parser than random bytes would.
    static const char* const kFragments[] = {"[", "]", "(", ")", "\"", "'", "/", "@", "=>", " and ", " OR ",
                                             " NOT ", "like", "ESCAPE", "IS", "NULL", "UPPER(", "*", "|",
                                             "SORTBY", "-", ".", "\x05", "\0", "contains-text(", ",", "1e9"};
    // The fixed seed makes a build go through the same texts on every run, so a failing round can
    // be repeated.
    std::mt19937 random(20261217);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        // Every round starts from a fresh copy of a valid form, so damage does not pile up from
        // round to round.
        std::string text = kForms[random() % std::size(kForms)].query;
        const int mutations = 1 + static_cast<int>(random() % 4);
        // A deletion can leave the text empty. The loop then stops, because duplicating a slice
        // takes a remainder by text.size(), which must not be zero.
        for (int m = 0; m < mutations && !text.empty(); ++m) {
            // The position may equal the size, which lets an insertion append at the end. The
            // other cases have to allow for that value.
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
            case 0:  // flip a byte
                // At the end position there is no byte to replace, and the text stays as it is.
                if (at < text.size())
                    text[at] = static_cast<char>(random() & 0xFF);
                break;
            case 1:  // delete a run
                // Removes up to 7 bytes. Erasing at the end position is valid and removes nothing,
                // and a run that reaches past the end is cut there.
                text.erase(std::min(at, text.size()), random() % 8);
                break;
            case 2: {  // insert a fragment (the NUL one as one byte)
                const char* f = kFragments[random() % std::size(kFragments)];
                // The NUL entry looks like an empty C string, so std::string(f) would insert
                // nothing. Its first character being zero selects the branch that builds a
                // one-byte string instead.
                text.insert(at, *f ? std::string(f) : std::string(1, '\0'));
                break;
            }
            default:  // duplicate a slice
                // substr() returns a separate copy, so inserting into the same text does not
                // disturb the slice. The start is below the size, as substr() requires no more
                // than the size, and the slice has 0 to 15 bytes.
                text.insert(at, text.substr(random() % text.size(), random() % 16));
                break;
            }
        }
        const auto first = parse(text);
        const auto again = parse(text);
        // Stops the test at the first text with two different verdicts, since the branches below
        // rely on both results agreeing: the second query is dereferenced on the strength of
        // first.ok().
        ASSERT_EQ(first.ok(), again.ok()) << text;
        if (first.ok()) {
            ++parsed;
            EXPECT_EQ(describe(*first.query), describe(*again.query));
        } else {
            // An offset equal to the size is allowed: it means the text ended where more was
            // expected.
            EXPECT_LE(first.errorOffset, text.size()) << text;
            EXPECT_FALSE(first.error.empty()) << text;
        }
    }
    // Without this check the test would also pass with a parser that refuses every text.
    EXPECT_GT(parsed, 0);  // the mutations leave some texts valid
}

// The fuzzer's seeds and the inputs it found wrong, through the same reader
// (query_input.h aborts on a fault).
TEST(QueryParser, EverySeedReadsOrIsRefused)
{
    // seeds counts the directory's entries, read those that gave a tree. A seed that is rightly
    // refused raises only the first.
    int seeds = 0, read = 0;
    // QAN_QUERY_SEEDS has to be defined by the build as the path of the seed directory. A path
    // that cannot be opened throws, which fails the test. Subdirectories are not descended into.
    for (const auto& entry : std::filesystem::directory_iterator(QAN_QUERY_SEEDS)) {
        // Binary mode keeps the bytes as they are stored. Text mode may translate line ends on
        // some platforms, and the replay would then differ from the input the fuzzer saw.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first argument are needed: without them the line would
        // declare a function named text.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // readQuery() returns an empty string only for a refused text, as it aborts on an empty
        // description, so each accepted seed adds exactly 1. An abort ends the whole test program,
        // not just this test.
        read += !queryfuzz::readQuery(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).empty();
        ++seeds;
    }
    // An empty directory would run the loop zero times and pass unnoticed without these lower
    // bounds.
    EXPECT_GE(seeds, 13);
    // Fails on its own when the files are there but too few of them parse, for instance after a
    // change that makes the parser refuse a form it used to accept.
    EXPECT_GE(read, 13);
}

}  // namespace
