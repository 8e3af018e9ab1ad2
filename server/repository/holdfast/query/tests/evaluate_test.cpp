// server/repository/holdfast/query/tests/evaluate_test.cpp — every query
// form the object layer writes, run over a small repository built with the
// client library; hostile values and names match literally and change
// nothing; options and the batched cursor.

#include "server/repository/holdfast/query/parser.h"
#include "server/repository/holdfast/sqlquery.h"
#include "server/repository/holdfast/sqlschema.h"
#include "server/repository/holdfast/tests/hftest.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using namespace hftest;

namespace {

const std::string kSep = "\x05";

struct Form {
    const char* what;
    std::string query;
    int retrieveOption;              // 2 every version, 258 the latest
    std::vector<std::string> expected;  // labels, in result order
};

class Queries : public Repository {
protected:
    void SetUp() override
    {
        Repository::SetUp();
        auto defs = connection.definitions();
        defs.addAttribute({"VYXObjKey", "key", hf::kAttrVarChar, 254});
        defs.addAttribute({"VYXText1", "text", hf::kAttrVarChar, 254});
        defs.addAttribute({"VYXNumber1", "number", hf::kAttrLong, 0, 0, -2147483647, 2147483647});
        defs.addAttribute({"TITLE", "title", hf::kAttrVarChar, 64});
        defs.addAttribute({"Weight", "weight", hf::kAttrDouble});
        defs.addAttribute({"Issued", "issued", hf::kAttrDate});
        defs.addAttribute({"Stamp", "stamp", hf::kAttrTimestamp});
        defs.addAttribute({"VYXCpDocSeqNum", "sequence", hf::kAttrShort, 0, 0, -32768, 32767});
        defs.addAttribute({"VYXCpDocRef", "child", hf::kAttrReference});
        const auto itemType = [&](const char* name, int classification, std::vector<hf::TypeAttribute> attributes,
                                  std::vector<std::string> components = {}) {
            hf::ItemTypeDef def;
            def.name = name;
            def.classification = classification;
            def.attributes = std::move(attributes);
            def.components = std::move(components);
            defs.addItemType(def);
        };
        hf::ItemTypeDef rows;
        rows.name = "VYXCpDocs7";
        rows.attributes = {{"VYXCpDocSeqNum"}, {"VYXCpDocRef"}};
        defs.addComponentType(rows);
        itemType("VYXFolder", 0, {{"VYXObjKey"}, {"VYXText1"}, {"VYXNumber1"}});
        itemType("VYXAccess", 0, {{"VYXObjKey"}, {"VYXText1"}, {"VYXNumber1"}});
        itemType("VYXQueue", 0, {{"VYXObjKey"}, {"VYXText1"}, {"VYXNumber1"}});
        itemType("Drawing", 2, {{"TITLE"}, {"Weight"}, {"Issued"}, {"Stamp"}}, {"VYXCpDocs7"});
        itemType("Spec", 0, {{"TITLE"}});
        defs.addLinkType({"VYXAccess", "folder access"});

        // In this order, so that results come in this order.
        access1 = add("VYXAccess", hf::kSemanticItem,
                      {{"VYXObjKey", text("VYXAccess" + kSep + "1" + kSep + "ENGINEERS")},
                       {"VYXText1", text("1" + kSep + "ENGINEERS")}, {"VYXNumber1", number(7)}}, "access1");
        add("VYXAccess", hf::kSemanticItem, {{"VYXObjKey", text("VYXAccess" + kSep + "2" + kSep + "VIEWERS")}},
            "access2");
        valve = add("Spec", hf::kSemanticItem, {{"TITLE", text("valve seat")}}, "valve");
        motor = add("Drawing", hf::kSemanticDocument,
                    {{"TITLE", text("50% motor")}, {"Weight", hf::Value::dbl(12.5)}}, "motor");

        pump = connection.createItem("Drawing", hf::kSemanticDocument);
        pump->setAttribute("TITLE", text("Pump housing"));
        pump->setAttribute("Weight", hf::Value::dbl(3.5));
        pump->setAttribute("Issued", hf::Value::date("2003-05-17"));
        pump->setAttribute("Stamp", hf::Value::timestamp("2003-05-17-13.45.10.5"));
        const auto dir = qantest::freshFolder();
        writeFile(dir / "pump.txt", "Centrifugal pump with a bronze impeller.");
        auto part = connection.createItem("TLXBASE", 0x80);
        part->setMimeType("text/plain");
        part->setOriginalName("pump.txt");
        part->setContentFile(dir / "pump.txt");
        auto parts = std::make_shared<hf::ItemList>();
        parts->add(part);
        pump->setValue(pump->dataId("ATTR", "YRParts"), hf::Value::parts(parts));
        auto cpdocs = std::make_shared<hf::ItemList>();
        for (const auto& [sequence, child] : {std::pair{1, valve}, std::pair{2, motor}}) {
            auto row = connection.createComponentRow("VYXCpDocs7");
            row->setAttribute("VYXCpDocSeqNum", hf::Value::shortInt(static_cast<std::int16_t>(sequence)));
            row->setAttribute("VYXCpDocRef", hf::Value::reference(child->pid()));
            cpdocs->add(row);
        }
        pump->setValue(pump->dataId("CHILD", "VYXCpDocs7"), hf::Value::children(cpdocs));
        pump->add();
        labels[pump->pid().itemId] = "pump";

        auto folder = connection.createItem("VYXFolder", hf::kSemanticFolder);
        folder->setAttribute("VYXObjKey", text("VYXFolder" + kSep + "ENG"));
        for (const auto& member : {valve, motor, pump})
            folder->folderAdd(member);
        const std::int16_t links = folder->addData("LINK", "VYXAccess");
        folder->setDataProperty(links, "type", hf::Value::shortInt(1071));
        folder->setValue(links, hf::Value::links(nullptr));
        folder->value(links).asLinks()->add(std::make_shared<hf::Link>("VYXAccess", folder, access1));
        folder->add();
        labels[folder->pid().itemId] = "folder";

        add("VYXQueue", hf::kSemanticItem,
            {{"VYXObjKey", text("VYXPrintRequest" + kSep + "1")}, {"VYXText1", text("b")}, {"VYXNumber1", number(4)}},
            "q1");
        add("VYXQueue", hf::kSemanticItem,
            {{"VYXObjKey", text("VYXPrintRequest" + kSep + "2")}, {"VYXText1", text("a")}, {"VYXNumber1", number(5)}},
            "q2");
        add("VYXQueue", hf::kSemanticItem,
            {{"VYXObjKey", text("VYXRenditionRequest" + kSep + "3")}, {"VYXText1", text("c")},
             {"VYXNumber1", number(-100)}},
            "q3");

        motor->setAttribute("TITLE", text("50% motor rev B"));
        motor->setAttribute("Weight", hf::Value::dbl(13));
        motor->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    }

    static hf::Value text(const std::string& s) { return hf::Value::text(s); }
    static hf::Value number(int n) { return hf::Value::longInt(n); }

    hf::ItemPtr add(const char* type, int semantic, std::vector<std::pair<const char*, hf::Value>> values,
                    const std::string& label)
    {
        auto item = connection.createItem(type, semantic);
        for (auto& [name, value] : values)
            item->setAttribute(name, value);
        item->add();
        labels[item->pid().itemId] = label;
        return item;
    }

    // "{pump}", "{motor}", "{valve}" stand for those items' ids.
    std::string filled(std::string query) const
    {
        for (const auto& [token, item] : {std::pair{"{pump}", pump}, std::pair{"{motor}", motor},
                                          std::pair{"{valve}", valve}}) {
            for (auto at = query.find(token); at != std::string::npos; at = query.find(token))
                query.replace(at, std::string(token).size(), item->pid().itemId);
        }
        return query;
    }

    // "motor:2" for a version, "row1" for the component row of sequence 1.
    std::string label(const hf::ItemPtr& item) const
    {
        if (item->isComponentRow())
            return "row" + std::to_string(item->attribute("VYXCpDocSeqNum").asLong());
        auto found = labels.find(item->pid().itemId);
        return (found == labels.end() ? "?" : found->second) + ":" + item->pid().versionId;
    }

    std::vector<std::string> run(const std::string& query, int retrieveOption = 2, std::string maxResults = "0")
    {
        hf::QueryOptions options{{"MAX_RESULTS", text(maxResults)},
                                 {"RETRIEVE_OPTION", number(retrieveOption)},
                                 {"End", number(0)}};
        std::vector<std::string> out;
        for (const auto& item : connection.evaluate(filled(query), hf::kQueryLanguage, options))
            out.push_back(label(item));
        return out;
    }

    std::map<std::string, std::string> labels;
    hf::ItemPtr access1, valve, motor, pump;
};

TEST_F(Queries, EveryFormTheLayerWritesFindsItsItems)
{
    const std::string folderKey = "VYXFolder" + kSep + "ENG";
    const std::string upperFolderKey = "VYXFOLDER" + kSep + "ENG";
    const Form forms[] = {
        {"exact lookup by item key", "/VYXFolder [@VYXObjKey = \"" + folderKey + "\"]", 2, {"folder:1"}},
        {"every item of an object type", "/VYXAccess [@VYXObjKey like \"VYXAccess" + kSep + "%\"]", 2,
         {"access1:1", "access2:1"}},
        {"child components of an item", "/Drawing [@TITLE = \"Pump housing\"]/VYXCpDocs7", 2, {"row1", "row2"}},
        {"folder's access item, ignoring case",
         "/VYXFolder [UPPER(@VYXObjKey) = \"" + upperFolderKey + "\"] /OUTBOUNDLINK[@LINKTYPE = \"VYXAccess\"] "
         "/@TARGETITEMREF => VYXAccess [UPPER(@VYXObjKey) = \"VYXACCESS" + kSep + "1" + kSep + "ENGINEERS\"]",
         2, {"access1:1"}},
        {"folder's access items by prefix",
         "/VYXFolder [UPPER(@VYXObjKey) = \"" + upperFolderKey + "\"] /OUTBOUNDLINK[@LINKTYPE = \"VYXAccess\"] "
         "/@TARGETITEMREF => VYXAccess [UPPER(@VYXObjKey) like \"VYXACCESS" + kSep + "%\"]",
         2, {"access1:1"}},
        {"is a document filed in the folder",
         "/VYXFolder [UPPER(@VYXObjKey) = \"" + upperFolderKey + "\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] "
         "/@TARGETITEMREF => * [@ITEMID = \"{pump}\"]",
         2, {"pump:1"}},
        {"links from any item", "/*/OUTBOUNDLINK[@LINKTYPE = \"VYXAccess\"]/@TARGETITEMREF => *", 2, {"access1:1"}},
        {"items referring to anything", "/*/REFERENCEDBY/@REFERENCER => *", 2, {"row1", "row2"}},
        {"title key without blanks", "/VYXAccess [UPPER(@VYXObjKey)=\"VYXACCESS" + kSep + "2" + kSep + "VIEWERS\"]",
         2, {"access2:1"}},
        {"any item by item id, every version", "/* [@ITEMID = \"{motor}\"]", 4, {"motor:1", "motor:2"}},
        {"any item by item id, the latest", "/* [@ITEMID = \"{motor}\"]", 260, {"motor:2"}},
        {"by item id and version", "/* [@ITEMID = \"{motor}\" and @VERSIONID = 1]", 4, {"motor:1"}},
        {"single-type criteria", "/Drawing [((@TITLE like \"%motor%\"))]", 2, {"motor:1", "motor:2"}},
        {"union of item types", "(/Drawing | /Spec) [((@TITLE like \"%v%\"))]", 258, {"valve:1", "motor:2"}},
        {"every item type with the semantic-type test", "/* [(@SEMANTICTYPE = 1) AND ((@TITLE like \"%o%\"))]",
         258, {"pump:1", "motor:2"}},
        {"LIKE tells cases apart", "/Drawing [((@TITLE like \"%pump%\"))]", 2, {}},
        {"UPPER ignores case", "/Drawing [((UPPER(@TITLE) like \"%PUMP%\"))]", 2, {"pump:1"}},
        {"a literal percent sign", "/Drawing [((@TITLE like \"50^%%\" ESCAPE \"^\"))]", 258, {"motor:2"}},
        {"not like", "/Drawing [((@TITLE not like \"%motor%\"))]", 2, {"pump:1"}},
        {"is null", "/Drawing [((@Issued IS NULL))]", 2, {"motor:1", "motor:2"}},
        {"is not null", "/Drawing [((@Issued IS NOT NULL))]", 2, {"pump:1"}},
        {"a date", "/Drawing [((@Issued = \"2003-05-17\"))]", 2, {"pump:1"}},
        {"a timestamp without fraction", "/Drawing [((@Stamp > \"2003-05-17-13.45.10\"))]", 2, {"pump:1"}},
        {"a timestamp that is later", "/Drawing [((@Stamp >= \"2003-05-17-13.45.11\"))]", 2, {}},
        {"a decimal number", "/Drawing [((@Weight <= 12.5))]", 2, {"motor:1", "pump:1"}},
        {"groups, or, and not",
         "/Drawing [(((@TITLE = \"Pump housing\")) or ((@Weight = 13))) and NOT ((@Issued IS NOT NULL))]", 2,
         {"motor:2"}},
        {"sorted descending", "/Drawing [((@TITLE like \"%o%\"))] SORTBY (@TITLE DESCENDING)", 258,
         {"pump:1", "motor:2"}},
        {"full text with property criteria",
         "/Drawing [((@TITLE like \"%o%\")) AND contains-text(.//TLXPARTS/@TIEREF, \"'IMPELLER' & 'bronze' | "
         "'nothing'\")=1]",
         258, {"pump:1"}},
        {"full text of the second database product",
         "/* [(@SEMANTICTYPE = 1) AND contains-text-oracle(.//TLXPARTS/@TIEREF, \"'centrifugal%pump'\")>0]", 258,
         {"pump:1"}},
        {"full text not found", "/Drawing [contains-text(.//TLXPARTS/@TIEREF, \"'impeller' & 'steel'\")=1]", 2,
         {}},
        {"full text compared with 0", "/Drawing [contains-text(.//TLXPARTS/@TIEREF, \"'impeller'\")=0]", 258,
         {"motor:2"}},
        {"contents of a folder, every version",
         "/VYXFolder [@VYXObjKey = \"" + folderKey + "\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] /@TARGETITEMREF => *",
         2, {"valve:1", "motor:1", "pump:1", "motor:2"}},
        {"contents of a folder, latest versions",
         "/VYXFolder [@VYXObjKey = \"" + folderKey + "\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] /@TARGETITEMREF => *",
         258, {"valve:1", "pump:1", "motor:2"}},
        {"folder members of semantic type 1",
         "/VYXFolder [@VYXObjKey = \"" + folderKey + "\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] "
         "/@TARGETITEMREF => * [@SEMANTICTYPE = 1]",
         258, {"pump:1", "motor:2"}},
        {"folders that hold a document",
         "/* [@ITEMID = \"{pump}\"] /INBOUNDLINK[@LINKTYPE = \"YRFolder\"] /@SOURCEITEMREF => VYXFolder", 258,
         {"folder:1"}},
        {"component rows of a parent version", "/*[(@ITEMID = \"{pump}\") AND (@VERSIONID = 1)]/VYXCpDocs7", 2,
         {"row1", "row2"}},
        {"component rows of a parent", "/*[(@ITEMID = \"{pump}\")]/VYXCpDocs7", 2, {"row1", "row2"}},
        {"rows referring to a version",
         "/*[(@ITEMID = \"{valve}\") AND (@VERSIONID = 1)]/REFERENCEDBY/@REFERENCER => *", 2, {"row1"}},
        {"rows referring to another version",
         "/*[(@ITEMID = \"{motor}\") AND (@VERSIONID = 2)]/REFERENCEDBY/@REFERENCER => *", 2, {}},
        {"rows referring to a document", "/*[(@ITEMID = \"{motor}\")]/REFERENCEDBY/@REFERENCER => *", 2, {"row2"}},
        {"request search, sorted",
         "/VYXQueue [(@VYXObjKey like \"VYXPrintRequest%\") and (@VYXNumber1 >= 4) and (@VYXNumber1 != 1)] "
         "SORTBY (@VYXText1 ASCENDING)",
         2, {"q2:1", "q1:1"}},
        {"negative number", "/VYXQueue [(@VYXNumber1 >= -100) and (@VYXNumber1 < 4)]", 2, {"q3:1"}},
        {"empty criteria, sorted", "/VYXQueue  SORTBY (@VYXText1 DESCENDING)", 2, {"q3:1", "q1:1", "q2:1"}},
        {"dangling and", "/VYXQueue [(@VYXObjKey like \"VYXPrintRequest%\") and ]", 2, {"q1:1", "q2:1"}},
        {"system attributes by their long names",
         "/Spec [(@SYSROOTATTRS.CREATETS >= \"2003-05-17\") and (@SYSROOTATTRS.CREATEUSERID = \"admin\")]", 2,
         {"valve:1"}},
        {"sorted by a system attribute", "/VYXQueue SORTBY (@CREATETS ASCENDING)", 2, {"q1:1", "q2:1", "q3:1"}},
    };
    for (const Form& f : forms) {
        try {
            EXPECT_EQ(run(f.query, f.retrieveOption), f.expected) << f.what << ": " << f.query;
        } catch (const hf::Exception& e) {
            ADD_FAILURE() << f.what << ": " << e.errorId() << " " << e.what();
        }
    }
}

// Phrases of words are looked up in the word index: whole words, next to
// each other, in order, whatever their case. A "%" at a phrase's end lets its
// last word go on; other wildcards look for a piece of the text. The same
// answers on either engine, and a deleted item's words go with it.
TEST_F(Queries, FullTextFindsWordsThroughTheWordIndex)
{
    const auto contains = [&](const std::string& phrase) {
        return run("/Drawing [contains-text(.//TLXPARTS/@TIEREF, \"'" + phrase + "'\")=1]");
    };
    const std::vector<std::string> found{"pump:1"}, none{};
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"impeller", found},
        {"BRONZE", found},
        {"bronze impeller", found},
        {"impeller bronze", none},    // order
        {"pump bronze", none},    // not next to each other
        {"impeller.", found},   // punctuation is no word
        {"ump", none},    // a piece of a word is no word
        {"impel", none},
        {"impel%", found},   // the last word goes on
        {"pump wi%", found},
        {"pumps%", none},
        {"centrifugal%pump", found},   // a wildcard inside: a piece of the text
        {"%peller", found},
        {"_ump", found},
        {"steel", none},
    };
    for (const auto& [phrase, expected] : cases)
        EXPECT_EQ(contains(phrase), expected) << phrase;

    pump->del();
    EXPECT_EQ(contains("impeller"), none) << "after delete";
    EXPECT_EQ(contains("centrifugal%pump"), none) << "after delete";
}

// A query text asked again is not translated again while the definitions
// stay as they are; a definition that changes or other limits translate it
// anew, so the answers are those of a fresh translation.
TEST_F(Queries, TranslationsAreKeptUntilTheDefinitionsChange)
{
    const std::string byColour = "/Spec [@Colour = \"red\"]";
    const std::string byTitle = "/Spec [@TITLE = \"valve seat\"]";
    const auto before = hf::sql::translatedQueryCount();
    EXPECT_EQ(run(byTitle), (std::vector<std::string>{"valve:1"}));
    EXPECT_EQ(run(byTitle), (std::vector<std::string>{"valve:1"}));
    EXPECT_EQ(run(byTitle, 258), (std::vector<std::string>{"valve:1"}));   // other limits
    EXPECT_EQ(hf::sql::translatedQueryCount() - before, 2u);

    expectError(hf::kErrItemTypeMissing, [&] { run(byColour); }, "no attribute Colour yet");
    auto defs = connection.definitions();
    defs.addAttribute({"Colour", "Colour", hf::kAttrVarChar, 16});
    auto spec = *defs.itemType("Spec");
    spec.attributes.push_back({"Colour"});
    defs.updateItemType(spec);
    valve->retrieve();
    valve->setAttribute("Colour", text("red"));
    valve->update();
    EXPECT_EQ(run(byColour), (std::vector<std::string>{"valve:1"}));
    const auto afterChange = hf::sql::translatedQueryCount();
    EXPECT_EQ(run(byTitle), (std::vector<std::string>{"valve:1"}));
    EXPECT_EQ(hf::sql::translatedQueryCount() - afterChange, 1u) << "the definitions changed";

}

// Texts that differ only in the values they compare share one translation,
// each answering with its own values: quotes doubled inside a value, letter
// case, blanks between the tokens, a LIKE pattern, a value compared in two
// branches of the SQL. What the translation resolves (a link type, a LIKE's
// escape) is no value: another one answers as its own text does.
TEST_F(Queries, TextsThatDifferOnlyInTheirValuesShareOneTranslation)
{
    const std::string folderKey = "VYXFolder" + kSep + "ENG";
    const std::string folderLinks = "/VYXFolder [@VYXObjKey = \"" + folderKey + "\"] /OUTBOUNDLINK[@LINKTYPE = ";
    const Form groups[][4] = {
        {{"a title", "/Drawing [@TITLE = \"Pump housing\"]", 2, {"pump:1"}},
         {"another title", "/Drawing [@TITLE = \"50% motor\"]", 2, {"motor:1"}},
         {"letter case", "/Drawing [@TITLE = \"pump housing\"]", 2, {}},
         {"blanks and a doubled quote", "/Drawing[ @TITLE=\"Pump \"\"housing\"\"\" ]", 2, {}}},
        {{"a pattern", "/Drawing [@TITLE like \"50^%%\" ESCAPE \"^\"]", 2, {"motor:1", "motor:2"}},
         {"another pattern", "/Drawing [@TITLE like \"%housing\" ESCAPE \"^\"]", 2, {"pump:1"}},
         {"another escape", "/Drawing [@TITLE like \"50^%%\" ESCAPE \"!\"]", 2, {}},
         {"a pattern of that escape", "/Drawing [@TITLE like \"50!%%\" ESCAPE \"!\"]", 2, {"motor:1", "motor:2"}}},
        {{"a link type", folderLinks + "\"YRFolder\"] /@TARGETITEMREF => *", 258, {"valve:1", "pump:1", "motor:2"}},
         {"another link type", folderLinks + "\"VYXAccess\"] /@TARGETITEMREF => *", 258, {"access1:1"}},
         {"a type of the link's target", folderLinks + "\"YRFolder\"] /@TARGETITEMREF => Spec [@TITLE = \"valve seat\"]",
          258, {"valve:1"}},
         {"another value there", folderLinks + "\"YRFolder\"] /@TARGETITEMREF => Spec [@TITLE = \"Pump housing\"]",
          258, {}}},
        {{"a value in both branches", "/*/REFERENCEDBY/@REFERENCER => * [@VYXCpDocSeqNum = \"1\"]", 2, {"row1"}},
         {"another value there", "/*/REFERENCEDBY/@REFERENCER => * [@VYXCpDocSeqNum = \"2\"]", 2, {"row2"}},
         {"a number as a number", "/*/REFERENCEDBY/@REFERENCER => * [@VYXCpDocSeqNum = 2]", 2, {"row2"}},
         {"no such row", "/*/REFERENCEDBY/@REFERENCER => * [@VYXCpDocSeqNum = \"3\"]", 2, {}}},
    };
    for (const auto& group : groups)
        for (const Form& form : group)
            EXPECT_EQ(run(form.query, form.retrieveOption), form.expected) << form.what << ": " << form.query;

    const auto before = hf::sql::translatedQueryCount();
    for (const char* title : {"valve seat", "Pump housing", "x\"\"y"})
        run("/Drawing [@TITLE = \"" + std::string(title) + "\"]");
    EXPECT_EQ(hf::sql::translatedQueryCount(), before) << "another title is no other query";

    // A value the attribute's type cannot take fails as the text's own
    // translation does, also once its shape is known.
    const std::string badDate = "/Drawing [@Issued = \"17.05.2003\"]";
    std::string fresh;
    try {
        run(badDate);
    } catch (const hf::Exception& e) {
        fresh = e.what();
    }
    EXPECT_NE(fresh.find("not a date"), std::string::npos) << fresh;
    EXPECT_EQ(run("/Drawing [@Issued = \"2003-05-17\"]"), (std::vector<std::string>{"pump:1"}));
    expectError(hf::kErrInvalidValue, [&] { run(badDate); }, "a bad date after a good one");
    try {
        run(badDate);
    } catch (const hf::Exception& e) {
        EXPECT_EQ(std::string(e.what()), fresh);
    }
}

// A text that differs from the one read before it only inside its strings
// is read as the lexer reads it: doubled quotes that take in what stood
// outside a string, a zero byte or a missing closing quote, a string that
// names what the translation resolves.
TEST_F(Queries, ATextLikeTheOneBeforeIsReadAsTheLexerReadsIt)
{
    const std::string valve = "/Spec [@TITLE = \"valve seat\"]";
    struct Case {
        const char* what;
        std::string query;
        std::vector<std::string> expected;   // empty with error: fails with it
        std::int32_t error = 0;
    } cases[] = {
        {"a quote inside the value", "/Spec [@TITLE = \"valve\"\" seat\"]", {}},
        {"quotes that take in the rest", "/Spec [@TITLE = \"valve\"\"] /Spec [@TITLE = \"\"seat\"]", {}},
        {"a zero byte in the value", std::string("/Spec [@TITLE = \"valve") + '\0' + "seat\"]", {}, hf::kErrQuerySyntax},
        {"no closing quote", "/Spec [@TITLE = \"valve seat]", {}, hf::kErrQuerySyntax},
        {"another name outside the strings", "/Spec [@TITLF = \"valve seat\"]", {}, hf::kErrItemTypeMissing},
        {"the same text", valve, {"valve:1"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(valve), (std::vector<std::string>{"valve:1"})) << c.what;
        if (c.error)
            expectError(c.error, [&] { run(c.query); }, c.what);
        else
            EXPECT_EQ(run(c.query), c.expected) << c.what;
    }
    const std::string linked = "/VYXFolder [@VYXObjKey = \"VYXFolder" + kSep + "ENG\"] /OUTBOUNDLINK[@LINKTYPE = ";
    EXPECT_EQ(run(linked + "\"VYXAccess\"] /@TARGETITEMREF => *", 258), (std::vector<std::string>{"access1:1"}));
    expectError(hf::kErrItemTypeMissing, [&] { run(linked + "\"Nope\"] /@TARGETITEMREF => *", 258); },
                "a link type that is not there");
}

// An item found with retrieve options that do not ask for its links or
// large objects reads them when first asked for them: what it shows is what
// an item read whole shows.
TEST_F(Queries, ItemsReadTheirLinksAndPartsWhenAskedWhateverTheOptions)
{
    // Everything an item shows of its links, folder contents and parts.
    const auto shown = [](const hf::ItemPtr& item) {
        std::string out = item->pid().itemId + " linked=" + (item->property("islinked").isNull() ? std::string("-") : item->property("islinked").asText()) + " members=";
        for (const auto& m : item->folderMembers())
            out += m->pid().itemId + ",";
        for (std::int16_t id = 1; id <= item->dataCount(); ++id) {
            out += " " + item->dataNameSpace(id) + "/" + item->dataName(id);
            if (auto links = item->value(id).asLinks())
                for (std::size_t i = 0; i < links->size(); ++i)
                    out += " ->" + links->at(i)->target()->pid().itemId;
        }
        if (auto parts = item->attribute("YRParts").asItems())
            for (std::size_t i = 0; i < parts->size(); ++i)
                out += " part " + parts->at(i)->mimeType() + " " + std::to_string(parts->at(i)->contentSize());
        return out;
    };
    const std::string query = "/* [@SEMANTICTYPE >= 0]";
    std::vector<std::string> whole;
    for (const auto& item : connection.evaluate(filled(query), hf::kQueryLanguage,
                                                {{"RETRIEVE_OPTION", number(2 | 4 | 0x200 | 0x800)}, {"End", number(0)}}))
        whole.push_back(shown(item));
    ASSERT_GE(whole.size(), 5u);
    for (int option : {0, 2, 2 | 0x800, 2 | 4}) {
        std::vector<std::string> lazy;
        for (const auto& item : connection.evaluate(filled(query), hf::kQueryLanguage,
                                                    {{"RETRIEVE_OPTION", number(option)}, {"End", number(0)}}))
            lazy.push_back(shown(item));
        EXPECT_EQ(lazy, whole) << "retrieve option " << option;
    }
    // A part's content, read later, and an update of an item read without its parts keep them.
    auto found = connection.evaluate(filled("/Drawing [@TITLE = \"Pump housing\"]"), hf::kQueryLanguage,
                                     {{"RETRIEVE_OPTION", number(2)}, {"End", number(0)}});
    ASSERT_EQ(found.size(), 1u);
    found.front()->setAttribute("Weight", hf::Value::dbl(4.5));
    found.front()->update();
    auto again = connection.itemFromPid(found.front()->pid().itemId);
    const auto target = qantest::freshFolder() / "part.txt";
    again->attribute("YRParts").asItems()->at(0)->writeContentToFile(target);
    EXPECT_EQ(readFile(target), "Centrifugal pump with a bronze impeller.");
    EXPECT_EQ(again->folderMembers().size(), 0u);
}

// A found item shows the repository's own attributes as properties, as one
// read by its id does; properties set on it afterwards, many and one of them
// twice, read back as set, and the references of its rows survive copies.
TEST_F(Queries, FoundItemsKeepTheirPropertiesAndReferences)
{
    const auto found = connection.evaluate("/Drawing [@TITLE = \"Pump housing\"]", hf::kQueryLanguage,
                                           {{"RETRIEVE_OPTION", number(258)}, {"End", number(0)}});
    ASSERT_EQ(found.size(), 1u);
    const hf::ItemPtr item = found.front();
    const hf::ItemPtr byId = connection.itemFromPid(pump->pid().itemId);
    for (const char* name : {"ITEMID", "VERSIONID", "item-type", "semantic-type", hf::kAclCodeProperty,
                             "SYSROOTATTRS.CREATETS", "SYSROOTATTRS.CREATEUSERID", "SYSROOTATTRS.LASTCHANGEDTS",
                             "SYSROOTATTRS.LASTCHANGEDUSERID", "Checked_Out_UserID", "Checked_Out_TS"}) {
        EXPECT_TRUE(item->hasProperty(name)) << name;
        EXPECT_EQ(item->property(name), byId->property(name)) << name;
    }
    EXPECT_EQ(item->property("ITEMID").asText(), pump->pid().itemId);
    EXPECT_EQ(item->property("SYSROOTATTRS.CREATEUSERID").asText(), kAdmin);
    EXPECT_TRUE(item->property("Checked_Out_UserID").isNull());

    for (int i = 0; i < 40; ++i)
        item->setProperty("extra." + std::to_string(i), number(i));
    item->setProperty("extra.7", text("seven"));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(item->property("extra." + std::to_string(i)), i == 7 ? text("seven") : number(i)) << i;
    EXPECT_FALSE(item->hasProperty("extra.40"));
    EXPECT_TRUE(item->property("extra.40").isNull());
    EXPECT_EQ(item->property("ITEMID").asText(), pump->pid().itemId) << "kept among the others";

    const auto rows = item->value(item->dataId("CHILD", "VYXCpDocs7")).asItems();
    ASSERT_TRUE(rows && rows->size() == 2);
    hf::Value reference = rows->at(0)->attribute("VYXCpDocRef");
    const hf::Value copy = reference;
    const hf::Value moved = std::move(reference);
    EXPECT_EQ(copy.asReference().itemId, valve->pid().itemId);
    EXPECT_EQ(moved, copy);
    EXPECT_EQ(copy.asText(), valve->pid().itemId);
}

// A found item that is checked out shows the check-out as one read by its id
// does, and its component rows carry the item's id, whatever the query reads
// with it.
TEST_F(Queries, FoundCheckedOutItemShowsItsCheckOutAndRows)
{
    pump->checkOut();
    const hf::ItemPtr byId = connection.itemFromPid(pump->pid().itemId);
    for (int retrieve : {2, 258}) {
        const auto found = connection.evaluate("/Drawing [@TITLE = \"Pump housing\"]", hf::kQueryLanguage,
                                               {{"RETRIEVE_OPTION", number(retrieve)}, {"End", number(0)}});
        ASSERT_EQ(found.size(), 1u) << retrieve;
        const hf::ItemPtr& item = found.front();
        EXPECT_EQ(item->pid().itemId, pump->pid().itemId) << retrieve;
        for (const char* name : {"ITEMID", "Checked_Out_UserID", "Checked_Out_TS", "SYSROOTATTRS.CREATETS",
                                 "SYSROOTATTRS.LASTCHANGEDTS"})
            EXPECT_EQ(item->property(name), byId->property(name)) << name << " " << retrieve;
        EXPECT_EQ(item->property("Checked_Out_UserID").asText(), kAdmin) << retrieve;
        const auto rows = item->value(item->dataId("CHILD", "VYXCpDocs7")).asItems();
        ASSERT_TRUE(rows && rows->size() == 2) << retrieve;
        for (std::size_t i = 0; i < rows->size(); ++i)
            EXPECT_EQ(rows->at(i)->pid().itemId, pump->pid().itemId) << i << " " << retrieve;
    }
}

// The items that evaluate finds show their component rows and references
// as an item read by its id does, whether or not the repository held any
// such rows when it was last asked.
TEST_F(Repository, FoundItemsShowRowsAndReferencesOnceHeld)
{
    auto defs = connection.definitions();
    defs.addAttribute({"Title", "title", hf::kAttrVarChar, 64});
    defs.addAttribute({"Seq", "sequence", hf::kAttrShort, 0, 0, -32768, 32767});
    defs.addAttribute({"Ref", "reference", hf::kAttrReference});
    hf::ItemTypeDef rows;
    rows.name = "Rows";
    rows.attributes = {{"Seq"}, {"Ref"}};
    defs.addComponentType(rows);
    hf::ItemTypeDef box;
    box.name = "Box";
    box.attributes = {{"Title"}, {"Ref"}};
    box.components = {"Rows"};
    defs.addItemType(box);
    hf::Connection* writer = &connection;
    const auto addBox = [&](const std::string& title, const hf::ItemPtr& target) {
        auto item = writer->createItem("Box", hf::kSemanticItem);
        item->setAttribute("Title", hf::Value::text(title));
        if (target) {
            item->setAttribute("Ref", hf::Value::reference(target->pid()));
            auto list = std::make_shared<hf::ItemList>();
            auto row = writer->createComponentRow("Rows");
            row->setAttribute("Seq", hf::Value::shortInt(1));
            row->setAttribute("Ref", hf::Value::reference(target->pid()));
            list->add(row);
            item->setValue(item->dataId("CHILD", "Rows"), hf::Value::children(list));
        }
        item->add();
        return item;
    };
    // Title, the item's reference and each row's sequence and reference.
    const auto shown = [](const hf::ItemPtr& item) {
        const auto reference = [](const hf::Value& v) { return v.isNull() ? std::string("-") : v.asReference().itemId; };
        std::string out = item->attribute("Title").asText() + " ref=" + reference(item->attribute("Ref"));
        auto list = item->value(item->dataId("CHILD", "Rows")).asItems();
        for (std::size_t i = 0; list && i < list->size(); ++i)
            out += " row" + list->at(i)->attribute("Seq").asText() + "->" + reference(list->at(i)->attribute("Ref"));
        return out;
    };
    const auto found = [&] {
        std::vector<std::string> out;
        for (const auto& item : connection.evaluate("/Box", hf::kQueryLanguage,
                                                    {{"RETRIEVE_OPTION", hf::Value::longInt(258)}, {"End", hf::Value::longInt(0)}})) {
            out.push_back(shown(item));
            EXPECT_EQ(out.back(), shown(connection.itemFromPid(item->pid().itemId))) << out.back();
        }
        return out;
    };

    const auto bare = addBox("bare", nullptr);
    EXPECT_EQ(found(), std::vector<std::string>{"bare ref=-"});
    auto held = addBox("held", bare);
    const std::string id = bare->pid().itemId;
    EXPECT_EQ(found(), (std::vector<std::string>{"bare ref=-", "held ref=" + id + " row1->" + id}));

    // Once none are held again, rows and references that another
    // connection adds are found as soon as it has added them.
    held->del();
    EXPECT_EQ(found(), std::vector<std::string>{"bare ref=-"});
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    writer = &other;
    addBox("elsewhere", bare);
    EXPECT_EQ(found(), (std::vector<std::string>{"bare ref=-", "elsewhere ref=" + id + " row1->" + id}));
}

// A query that one connection has run before answers from the state that
// another connection left, also when that one made its translation wrong:
// the item type it names made anew (another id), a user's reading taken
// away and given back.
TEST_F(Repository, AQueryRunAgainFollowsAnotherConnectionsChanges)
{
    defineSchema();
    hf::Connection other;
    other.connect(name, kAdmin, kAdminPassword);
    other.users().addUser({"reader", "", "", "", "ClientUserRead"}, "reader-secret");
    hf::Connection reader;
    reader.connect(name, "reader", "reader-secret");
    const std::string query = "/Doc [@Title = \"same\"]";
    const auto found = [&](hf::Connection& c) {
        std::vector<std::string> ids;
        for (const auto& item : c.evaluate(query, hf::kQueryLanguage,
                                           {{"RETRIEVE_OPTION", hf::Value::longInt(258)}, {"End", hf::Value::longInt(0)}}))
            ids.push_back(item->pid().itemId + " " + item->attribute("Number").asText());
        return ids;
    };
    const std::string first = addDoc("same", 1)->pid().itemId;
    EXPECT_EQ(found(connection), std::vector<std::string>{first + " 1"});
    EXPECT_EQ(found(reader), std::vector<std::string>{first + " 1"});

    auto defs = other.definitions();
    other.itemFromPid(first)->del();
    defs.deleteItemType("Doc");
    hf::ItemTypeDef doc;
    doc.name = "Doc";
    doc.attributes = {{"Number"}, {"Title"}};
    defs.addItemType(doc);
    auto again = other.createItem("Doc", hf::kSemanticItem);
    again->setAttribute("Title", hf::Value::text("same"));
    again->setAttribute("Number", hf::Value::longInt(2));
    again->add();
    const std::vector<std::string> expected{again->pid().itemId + " 2"};
    EXPECT_EQ(found(connection), expected);
    EXPECT_EQ(found(reader), expected);

    other.users().updateUser({"reader", "", "", "", ""});
    EXPECT_EQ(found(reader), std::vector<std::string>{});
    other.users().updateUser({"reader", "", "", "", "ClientUserRead"});
    EXPECT_EQ(found(reader), expected);
}

// The items a query finds are built from the state in which it found them,
// while another connection keeps changing them: a document found by its
// title carries the number that went with that title.
TEST_F(Repository, AQuerysItemsShowTheStateItFoundThemIn)
{
    defineSchema();
    const std::string id = addDoc("even", 0)->pid().itemId;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        hf::Connection other;
        other.connect(name, kAdmin, kAdminPassword);
        auto doc = other.itemFromPid(id);
        for (int i = 1; i <= 60; ++i) {
            doc->retrieve();
            doc->setAttribute("Title", hf::Value::text(i % 2 ? "odd" : "even"));
            doc->setAttribute("Number", hf::Value::longInt(i % 2));
            doc->update();
        }
        writing = false;
    });
    const hf::QueryOptions options{{"RETRIEVE_OPTION", hf::Value::longInt(258)}, {"End", hf::Value::longInt(0)}};
    int found = 0, mixed = 0;
    while (writing) {
        for (const char* title : {"even", "odd"}) {
            const std::string query = "/Doc [@Title = \"" + std::string(title) + "\"]";
            for (const auto& item : connection.evaluate(query, hf::kQueryLanguage, options)) {
                ++found;
                if (item->attribute("Title").asText() != title ||
                    item->attribute("Number").asLong() != (title[0] == 'o' ? 1 : 0))
                    ++mixed;
            }
        }
    }
    writer.join();
    EXPECT_GT(found, 0);
    EXPECT_EQ(mixed, 0) << "items built from another state than the query's, of " << found;
}

TEST_F(Queries, OptionsLimitResultsAndEndTheList)
{
    EXPECT_EQ(run("/VYXQueue", 2, "2"), (std::vector<std::string>{"q1:1", "q2:1"}));
    EXPECT_EQ(run("/VYXQueue", 2, "0"), (std::vector<std::string>{"q1:1", "q2:1", "q3:1"}));
    // Entries after "End" are not read.
    hf::QueryOptions options{{"End", number(0)}, {"MAX_RESULTS", text("1")}};
    EXPECT_EQ(connection.evaluate("/VYXQueue", hf::kQueryLanguage, options).size(), 3u);
    // Projection lists are accepted; items come whole.
    options = {{"PROJECTION_LIST_SIZE", number(1)}, {"End", number(0)}};
    EXPECT_EQ(connection.evaluate("/VYXQueue", hf::kQueryLanguage, options).size(), 3u);
    expectError(hf::kErrInvalidArgument, [&] { run("/VYXQueue", 2, "many"); }, "MAX_RESULTS not a number");
    expectError(hf::kErrInvalidArgument, [&] { connection.evaluate("/VYXQueue", 6, {}); }, "language 6");
}

// The names of a query as the repository's definitions hold them, read
// straight from its tables.
class TableNames : public hf::sql::QueryNames {
public:
    explicit TableNames(std::string repository) : repository_(std::move(repository)) {}
    std::optional<Type> type(const std::string& name) override
    {
        auto rows = sqlRows(repository_, "SELECT id, kind FROM hf_item_type WHERE name = '" + name + "'");
        return rows.empty() ? std::nullopt : std::optional<Type>(Type{rows[0].integer(0), int(rows[0].integer(1))});
    }
    std::optional<Attribute> attribute(const std::string& name) override
    {
        auto rows = sqlRows(repository_, "SELECT id, type_code FROM hf_attr_def WHERE name = '" + name + "'");
        return rows.empty() ? std::nullopt
                            : std::optional<Attribute>(Attribute{rows[0].integer(0), int(rows[0].integer(1))});
    }
    std::optional<std::int64_t> linkType(const std::string&) override { return std::nullopt; }
    bool fewAmongMany(const std::vector<std::int64_t>& typeIds) override
    {
        auto store = hf::sql::Store::open(hf::detail::repositoryLocation(repository_), false);
        return hf::sql::countTypeItems(*store, typeIds).fewAmongMany();
    }
    bool manyItems(const std::vector<std::int64_t>& typeIds) override
    {
        auto store = hf::sql::Store::open(hf::detail::repositoryLocation(repository_), false);
        return hf::sql::countTypeItems(*store, typeIds).type > hf::sql::kFewTypeItems;
    }
    bool typesHoldAttribute(const std::vector<std::int64_t>& typeIds, std::int64_t attributeId) override
    {
        for (std::int64_t type : typeIds)
            if (sqlRows(repository_, "SELECT 1 FROM hf_type_attr WHERE type_id = " + std::to_string(type) +
                                         " AND attr_id = " + std::to_string(attributeId))
                    .empty())
                return false;
        return !typeIds.empty();
    }

private:
    std::string repository_;
};

// What the store keeps of the values that the versions of the items the
// condition names (on i, their item) lack, as written past the client
// library: afresh, as the store writes them.
std::string lackedValues(const std::string& items)
{
    return "DELETE FROM hf_missing WHERE version_id IN (SELECT v.id FROM hf_version v JOIN hf_item i ON i.id = "
           "v.item_row WHERE " + items + ");" + hf::sql::missingValueRows(items) + ";";
}

// Drawings titled "sheet 1" to "sheet 20000" beside the fixture's: enough
// titles that the engine's planner weighs an index against reading them
// all (PostgreSQL reads a few thousand rows whole); written past the client
// library, all at once (or titled by another expression of the item id;
// or count items of another type, their ids starting with prefix, without
// a title when it is empty). The ids of the type Drawing and of TITLE.
std::pair<std::int64_t, std::int64_t> addSheetTitles(const std::string& name,
                                                     const std::string& title = "'sheet ' || substr(i.item_id, 5)",
                                                     const std::string& type = "Drawing", int count = 20000,
                                                     const std::string& prefix = "bulk")
{
    const auto drawing = sqlRows(name, "SELECT id FROM hf_item_type WHERE name = 'Drawing'").at(0).integer(0);
    const auto typeId = sqlRows(name, "SELECT id FROM hf_item_type WHERE name = '" + type + "'").at(0).integer(0);
    const auto titleId = sqlRows(name, "SELECT id FROM hf_attr_def WHERE name = 'TITLE'").at(0).integer(0);
    const std::string last = std::to_string(count);
    const std::string series = onPostgres() ? "SELECT n FROM generate_series(1, " + last + ") AS s(n)"
                                            : "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                                              "WHERE n < " + last + ") SELECT n FROM s";
    const std::string stamp = "'2020-01-01-00.00.00.000000'";
    const std::string mine = "i.item_id LIKE '" + prefix + "%'";
    sqlScript(name, "INSERT INTO hf_item(item_id, type_id, semantic_type, created_ts, created_user) SELECT '" +
                    prefix + "' || n, " + std::to_string(typeId) + ", 1, " + stamp + ", 'admin' FROM (" + series +
                    ") AS numbers;"
                    "INSERT INTO hf_version(item_row, version_no, is_latest, changed_ts, changed_user) SELECT i.id, 1, "
                    "1, " + stamp + ", 'admin' FROM hf_item i WHERE " + mine + ";" +
                    (title.empty() ? std::string()
                                   : "INSERT INTO hf_value(version_id, attr_id, tval) SELECT v.id, " +
                                         std::to_string(titleId) + ", " + title +
                                         " FROM hf_version v JOIN hf_item i ON i.id = v.item_row WHERE " + mine + ";") +
                    lackedValues(mine) + (onPostgres() ? "ANALYZE;" : ""));
    return {drawing, titleId};
}

// The rows that the nodes of a PostgreSQL plan run with ANALYZE read from
// the tables named (" on hf_value" …), each node's rows times its loops.
long postgresRowsRead(const std::string& plan, std::initializer_list<const char*> tables)
{
    std::istringstream lines(plan);
    long read = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto rows = line.find("rows=");
        const bool named = std::any_of(tables.begin(), tables.end(),
                                       [&](const char* table) { return line.find(table) != std::string::npos; });
        if (rows == std::string::npos || !named)
            continue;
        const auto loops = line.find("loops=");
        read += std::stol(line.substr(rows + 5)) * (loops == std::string::npos ? 1 : std::stol(line.substr(loops + 6)));
    }
    return read;
}

// The virtual machine's steps that SQLite takes to run the statement to its
// end on the repository's database: what it reads, whatever its plan says.
long sqliteSteps(const std::string& name, const std::string& sql, const std::vector<hf::sql::SqlValue>& params)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    long steps = -1;
    if (sqlite3_open_v2(hf::detail::repositoryLocation(name).file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            if (const auto* n = std::get_if<std::int64_t>(&params[i]))
                sqlite3_bind_int64(statement, at, *n);
            else if (const auto* d = std::get_if<double>(&params[i]))
                sqlite3_bind_double(statement, at, *d);
            else if (const auto* t = std::get_if<std::string>(&params[i]))
                sqlite3_bind_text(statement, at, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        steps = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return steps;
}

// Does a SQLite plan search every table by a key, but the trigrams and the
// statement's own few counted rows, read no attribute's values through
// their index by a range, and build no index of a table's every row?
bool sqlitePlanReadsNoTableWhole(const std::string& plan)
{
    std::istringstream lines(plan);
    for (std::string line; std::getline(lines, line);) {
        bool ownRows = false;
        for (const char* own : {"SCAN hf_t", "SCAN hf_n", "SCAN hf_m", "SCAN hf_gate", "SCAN CONSTANT ROW",
                                "SCAN hf_head", "SCAN hf_first"})
            ownRows = ownRows || line.find(own) != std::string::npos;
        if ((line.find("SCAN ") != std::string::npos && line.find("VIRTUAL TABLE") == std::string::npos && !ownRows) ||
            line.find("tval>?") != std::string::npos || line.find("AUTOMATIC") != std::string::npos)
            return false;
    }
    return true;
}

// A LIKE that looks for a piece of a title reads the titles that hold the
// pattern's pieces through the values' trigrams, not every title of the
// library, on either engine; and answers as LIKE does, case rules, escapes
// and wildcards included.
TEST_F(Queries, ATitleSearchForAPieceReadsThroughTheTrigramIndex)
{
    const auto ids = addSheetTitles(name);
    const std::int64_t drawing = ids.first, title = ids.second;

    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 100;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    for (const char* query : {"/Drawing [@TITLE like \"%sheet 19876%\"]", "/Drawing [UPPER(@TITLE) like \"%HEET 123%\"]",
                              "(/Drawing | /Spec) [(@TITLE like \"%eet 2_99\") or (@TITLE = \"x\")]"}) {
        const auto parsed = holdfast::query::parse(query);
        ASSERT_TRUE(parsed.ok()) << query;
        const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
        std::string plan;
        store->select((onPostgres() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + translated.sql, translated.params,
                      [&](const hf::sql::ResultRow& r) {
                          plan += r.text(r.size() - 1) + "\n";
                          return true;
                      });
        if (onPostgres()) {
            EXPECT_NE(plan.find("hf_value_gram_idx"), std::string::npos) << query << "\n" << plan;
            EXPECT_EQ(plan.find("Seq Scan on hf_value"), std::string::npos) << query << "\n" << plan;
        } else {
            // Every table but the trigrams is searched by a key; none is
            // read whole, nor the attribute's titles through their index
            // (the few rows the statement counts its type's items and
            // matches into are its own).
            EXPECT_NE(plan.find("VIRTUAL TABLE"), std::string::npos) << query << "\n" << plan;
            EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << query << "\n" << plan;
        }
    }

    struct Case {
        const char* query;
        std::size_t found;
    };
    const Case cases[] = {
        {"/Drawing [@TITLE like \"%sheet 19876%\"]", 1},
        {"/Drawing [@TITLE like \"%heet 123%\"]", 111},           // 123, 1230…1239, 12300…12399
        {"/Drawing [@TITLE like \"%SHEET 123%\"]", 0},            // LIKE tells cases apart
        {"/Drawing [UPPER(@TITLE) like \"%HEET 123%\"]", 111},
        {"/Drawing [UPPER(@TITLE) like \"%heet 123%\"]", 0},
        {"/Drawing [@TITLE like \"sheet 2_99\"]", 10},            // _ is one character
        {"/Drawing [@TITLE like \"%eet 3000\"]", 1},
        {"/Drawing [@TITLE like \"%eet 2000_\"]", 1},
        {"/Drawing [@TITLE like \"50^%%\" ESCAPE \"^\"]", 2},     // both versions of the motor
        {"/Drawing [@TITLE like \"%^% mot%\" ESCAPE \"^\"]", 2},
        {"/Drawing [@TITLE like \"%% mot%\"]", 2},
        {"/Drawing [@TITLE like \"%et 19%\" and @TITLE like \"%99%\"]", 120},
        {"/Drawing [UPPER(@TITLE) like \"%SHEET 19876%\"]", 1},
        {"/Drawing [UPPER(@TITLE) like \"%sheet 19876%\"]", 0},
        {"/Drawing [@TITLE like \"%Sheet 19876%\"]", 0},
        {"/Drawing [@TITLE like \"%sheet%1987_%\"]", 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.query, 2, "0").size(), c.found) << c.query;

    // The first hundred, in the versions' order as the whole answer has
    // them: of a piece that one title in two holds (11,111 of the
    // 20,000), which the library's first titles fill; of one that 111
    // titles hold, most past those; and of one title.
    for (const char* piece : {"%eet 1%", "%heet 123%", "%sheet 19876%"}) {
        std::vector<std::string> first, expected;
        for (const auto& item : connection.evaluate("/Drawing [@TITLE like \"" + std::string(piece) + "\"]",
                                                    hf::kQueryLanguage,
                                                    {{"MAX_RESULTS", text("100")}, {"RETRIEVE_OPTION", number(2)},
                                                     {"End", number(0)}}))
            first.push_back(item->pid().itemId);
        for (const auto& row : sqlRows(name, "SELECT i.item_id FROM hf_value x JOIN hf_version v ON v.id = x.version_id "
                                             "JOIN hf_item i ON i.id = v.item_row WHERE x.attr_id = " +
                                                 std::to_string(title) + " AND i.type_id = " + std::to_string(drawing) +
                                                 " AND x.tval LIKE '" + piece +
                                                 "' AND v.is_latest = 1 ORDER BY v.id LIMIT 100"))
            expected.push_back(row.text(0));
        EXPECT_EQ(first, expected) << piece;
        EXPECT_FALSE(first.empty()) << piece;
    }
    // On PostgreSQL only the hundred found are joined to their versions,
    // not every title the trigram index finds.
    const std::string dense = "/Drawing [@TITLE like \"%eet 1%\"]";
    if (onPostgres()) {
        const auto parsed = holdfast::query::parse(dense);
        const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
        std::string plan;
        store->select("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " + translated.sql, translated.params,
                      [&](const hf::sql::ResultRow& r) {
                          plan += r.text(0) + "\n";
                          return true;
                      });
        std::istringstream lines(plan);
        int versionScans = 0;
        for (std::string line; std::getline(lines, line);) {
            const auto loops = line.find("loops=");
            if (line.find("on hf_version") == std::string::npos || loops == std::string::npos)
                continue;
            ++versionScans;
            EXPECT_LE(std::stoi(line.substr(loops + 6)), 100) << plan;
        }
        EXPECT_GT(versionScans, 0) << plan;

        // A title's words that every title holds are tested on the rows
        // found, not looked up: the index reads for "sheet 19876" about
        // what it reads for "19876" alone, not the lists of "she", "hee",
        // "eet" that hold all 20,000 titles.
        const auto indexPages = [&](const std::string& query) {
            const auto parsed = holdfast::query::parse(query);
            const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
            std::string plan;
            store->select("EXPLAIN (ANALYZE, BUFFERS, COSTS OFF, TIMING OFF) " + translated.sql, translated.params,
                          [&](const hf::sql::ResultRow& r) {
                              plan += r.text(0) + "\n";
                              return true;
                          });
            std::istringstream lines(plan);
            int pages = 0;
            bool inIndexScan = false;
            for (std::string line; std::getline(lines, line);) {
                if (line.find("Index Scan on hf_value_gram_idx") != std::string::npos)
                    inIndexScan = true;
                if (!inIndexScan || line.find("Buffers:") == std::string::npos)
                    continue;
                inIndexScan = false;
                for (const char* kind : {"hit=", "read="})
                    if (const auto at = line.find(kind); at != std::string::npos)
                        pages += std::stoi(line.substr(at + std::strlen(kind)));
            }
            EXPECT_GT(pages, 0) << plan;
            return std::pair(pages, plan);
        };
        const auto alone = indexPages("/Drawing [@TITLE like \"%19876%\"]");
        for (const char* query : {"/Drawing [@TITLE like \"%sheet 19876%\"]", "/Drawing [UPPER(@TITLE) like \"%SHEET 19876%\"]",
                                  "/Drawing [@TITLE like \"%sheet%19876%\"]"}) {
            const auto withWords = indexPages(query);
            EXPECT_LE(withWords.first, alone.first + 2) << query << "\n" << withWords.second << "\n" << alone.second;
        }
    }

    // Component rows' values have trigrams of their own.
    installRecordsEngine(connection, {"Name#@#first value", "Other#@#second thing", "Name#@#third value"});
    EXPECT_EQ(run("/Ostraconfig/Ostravalue [@Ostravalue like \"%#@#%d valu%\"]", 2, "0").size(), 1u);
    EXPECT_EQ(run("/Ostraconfig/Ostravalue [UPPER(@Ostravalue) like \"%VALUE\"]", 2, "0").size(), 2u);
}

// A search of a type of a few documents whose titles share their words
// with the 20,000 drawings reads the type's own items, each tested by its
// title, not every title that the trigram index finds (it asks for more
// results than exist, so no LIMIT stops it early); and answers exactly as
// the search through the trigrams does: case rules, other conditions,
// latest or every version, the order and the first few.
TEST_F(Queries, ASmallTypeWhoseTitlesShareTheLibrarysWordsReadsItsOwnItems)
{
    addSheetTitles(name);
    constexpr int kSpecs = 40;
    std::vector<std::string> specs;   // in the order added
    for (int n = 1; n <= kSpecs; ++n) {
        specs.push_back("spec" + std::to_string(n) + ":1");
        add("Spec", hf::kSemanticItem, {{"TITLE", text("sheet " + std::to_string(n))}}, "spec" + std::to_string(n));
    }
    auto draft = add("Spec", hf::kSemanticItem, {{"TITLE", text("sheet draft")}}, "draft");
    draft->setAttribute("TITLE", text("sheet draft revised"));
    draft->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    if (onPostgres())
        sqlScript(name, "ANALYZE");
    const auto only = [&](std::initializer_list<int> numbers) {
        std::vector<std::string> out;
        for (int n : numbers)
            out.push_back(specs.at(static_cast<std::size_t>(n - 1)));
        return out;
    };
    std::vector<std::string> everySpec = specs;
    everySpec.push_back("draft:2");
    const std::vector<std::string> specOnes = only({1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});

    struct Case {
        const char* query;
        int retrieve;         // 2 every version, 258 the latest
        const char* max;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/Spec [@TITLE like \"%sheet%\"]", 258, "101", everySpec},
        {"/Spec [@TITLE like \"%sheet%\"]", 2, "0", [&] {
             auto all = specs;
             all.insert(all.end(), {"draft:1", "draft:2"});
             return all;
         }()},
        {"/Spec [@TITLE like \"%sheet%\"]", 258, "5", only({1, 2, 3, 4, 5})},
        {"/Spec [@TITLE like \"%heet 1%\"]", 258, "12", specOnes},
        {"/Spec [UPPER(@TITLE) like \"%SHEET 1%\"]", 258, "101", specOnes},
        {"/Spec [@TITLE like \"%SHEET 1%\"]", 258, "101", {}},
        {"/Spec [UPPER(@TITLE) like \"%sheet 1%\"]", 258, "101", {}},
        {"/Spec [@TITLE like \"%sheet 1_\"]", 258, "101", only({10, 11, 12, 13, 14, 15, 16, 17, 18, 19})},
        {"/Spec [@TITLE like \"%heet 1%\" and @TITLE != \"sheet 12\"]", 258, "101",
         only({1, 10, 11, 13, 14, 15, 16, 17, 18, 19})},
        {"/Spec [@TITLE like \"%heet 1%\" and not(@TITLE like \"%sheet 1_\")]", 258, "101", only({1})},
        {"/Spec [@TITLE like \"%sheet d%\" or @TITLE = \"sheet 2\"]", 258, "101", {"spec2:1", "draft:2"}},
        {"/Spec [@TITLE like \"%sheet%\" and @VYXText1 IS NULL]", 258, "3", only({1, 2, 3})},
        {"(/Spec | /VYXFolder) [@TITLE like \"%heet 1%\"]", 258, "101", specOnes},
        {"(/Spec | /Drawing) [@TITLE like \"%sheet d%\"]", 258, "101", {"draft:2"}},
        {"/Spec [@TITLE like \"%sheet 19876%\"]", 258, "101", {}},
        {"/Spec [@TITLE like \"%heet 1%\"] SORTBY (@TITLE DESCENDING)", 258, "101",
         only({19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 1})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.query, c.retrieve, c.max), c.expected) << c.query << " " << c.retrieve << " max " << c.max;

    // The statement as the search form's asks it.
    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 101;
    limits.latestOnly = true;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    const auto parsed = holdfast::query::parse("/Spec [@TITLE like \"%sheet 1%\"]");
    ASSERT_TRUE(parsed.ok());
    const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
    std::string plan;
    store->select((onPostgres() ? "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " : "EXPLAIN QUERY PLAN ") + translated.sql,
                  translated.params, [&](const hf::sql::ResultRow& r) {
                      plan += r.text(r.size() - 1) + "\n";
                      return true;
                  });
    if (onPostgres()) {
        // Every node that reads titles reads about as many as the type
        // has items (each tested, and as many counted), not 20,000.
        EXPECT_LE(postgresRowsRead(plan, {"on hf_value"}), 4 * (kSpecs + 2)) << plan;
        EXPECT_NE(plan.find("hf_item_type_idx"), std::string::npos) << plan;
    } else {
        EXPECT_NE(plan.find("USING COVERING INDEX hf_item_type_idx"), std::string::npos) << plan;
        EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << plan;
    }
}

// A type's title search counts the type's items first only where it may
// be few among many: not in a small library, where the trigrams read all
// its titles at less cost, nor for a type of many items, whose search
// through the trigrams stops at its LIMIT; and the answers are the same
// either way.
TEST_F(Queries, OnlyATypeOfFewAmongManyCountsItsItemsBeforeItsSearch)
{
    struct Case {
        const char* query;
        bool counted;   // the type's items counted before the search
        std::size_t found;
    };
    const auto expectPlans = [&](const std::vector<Case>& cases, const char* library) {
        TableNames names(name);
        hf::sql::QueryLimits limits;
        limits.maxResults = 101;
        limits.latestOnly = true;
        auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
        for (const Case& c : cases) {
            EXPECT_EQ(run(c.query, 258, "101").size(), c.found) << c.query << " " << library;
            const auto parsed = holdfast::query::parse(c.query);
            ASSERT_TRUE(parsed.ok()) << c.query;
            const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
            std::string plan;
            store->select((onPostgres() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + translated.sql, translated.params,
                          [&](const hf::sql::ResultRow& r) {
                              plan += r.text(r.size() - 1) + "\n";
                              return true;
                          });
            // The count is the statement's own table hf_t.
            EXPECT_EQ(plan.find(onPostgres() ? "CTE hf_t\n" : "MATERIALIZE hf_t\n") != std::string::npos, c.counted)
                << c.query << " " << library << "\n" << plan;
            if (!onPostgres()) {
                EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << c.query << " " << library << "\n" << plan;
            }
        }
    };
    expectPlans({{"/Spec [@TITLE like \"%valve%\"]", false, 1},
                 {"/Drawing [@TITLE like \"%mot%\"]", false, 1}},
                "of the fixture's items");
    addSheetTitles(name);
    for (int n = 1; n <= 3; ++n)
        add("Spec", hf::kSemanticItem, {{"TITLE", text("sheet " + std::to_string(n))}}, "spec" + std::to_string(n));
    if (onPostgres())
        sqlScript(name, "ANALYZE");
    expectPlans({{"/Spec [@TITLE like \"%heet 1%\"]", true, 1},
                 {"/Spec [UPPER(@TITLE) like \"%SHEET%\"]", true, 3},
                 {"(/Spec | /VYXFolder) [@TITLE like \"%heet 2%\"]", true, 1},
                 {"/Drawing [@TITLE like \"%heet 1999%\"]", false, 11},
                 {"(/Spec | /Drawing) [@TITLE like \"%heet 3%\"]", false, 101},
                 {"/Drawing [@TITLE like \"%sheet 19876%\"]", false, 1}},
                "beside 20,000 drawings");
}

// The search form's equality (as written or upper-cased) and empty-value
// criteria read what finds their answer: within a type of few documents
// beside 20,000 drawings of the same title, the type's items, each tested;
// in the large type, a value's first rows in their versions' order (where
// PostgreSQL sorted every match), or the few values an attribute has;
// never every value of the attribute, nor every version. The answers are
// those of the conditions: case rules, and the first in the versions' order.
TEST_F(Queries, EqualityAndEmptyValueCriteriaReadTheirAnswerNotTheLibrary)
{
    addSheetTitles(name, "'Released'");
    // Specs enough that PostgreSQL weighs reading every version above as
    // many lookups, yet few among the drawings.
    addSheetTitles(name, "", "Spec", 600, "blank");
    for (int n = 1; n <= 30; ++n)
        add("Spec", hf::kSemanticItem,
            n % 3 == 0 ? std::vector<std::pair<const char*, hf::Value>>{}
                       : std::vector<std::pair<const char*, hf::Value>>{{"TITLE", text("Released")}},
            "spec" + std::to_string(n));
    if (onPostgres())
        sqlScript(name, "ANALYZE");
    struct Case {
        const char* query;
        std::size_t found;   // of the latest versions, 101 asked
    };
    const Case cases[] = {
        {"/Spec [((@TITLE = \"Released\"))]", 20},
        {"/Spec [((UPPER(@TITLE) = \"RELEASED\"))]", 20},
        {"/Spec [((UPPER(@TITLE) = \"released\"))]", 0},
        {"/Spec [((@TITLE IS NULL))]", 101},
        {"/Spec [NOT(@TITLE IS NULL) and @TITLE = \"Released\"]", 20},
        {"/Spec [((@TITLE = \"Released\")) AND ((@TITLE IS NOT NULL))]", 20},
        {"/Spec [((@TITLE IS NOT NULL))]", 21},
        {"/Spec [((@TITLE != \"Released\"))]", 1},
        {"/Drawing [((UPPER(@TITLE) = \"RELEASED\"))]", 101},
        {"/Drawing [((@TITLE = \"Released\"))]", 101},
        {"/Drawing [((@Weight IS NOT NULL))]", 2},   // the motor and the pump
    };
    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 101;
    limits.latestOnly = true;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.query, 258, "101").size(), c.found) << c.query;
        const auto parsed = holdfast::query::parse(c.query);
        ASSERT_TRUE(parsed.ok()) << c.query;
        const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
        std::string plan;
        store->select((onPostgres() ? "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " : "EXPLAIN QUERY PLAN ") +
                          translated.sql,
                      translated.params, [&](const hf::sql::ResultRow& r) {
                          plan += r.text(r.size() - 1) + "\n";
                          return true;
                      });
        if (onPostgres()) {
            // The rows read from the items, versions and values: the type's
            // few, the first thousand matches the statement counts, or the
            // large type's first hundred; not 20,000.
            EXPECT_LE(postgresRowsRead(plan, {" on hf_value", " on hf_item", " on hf_version"}), 4000)
                << c.query << "\n" << plan;
        } else {
            EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << c.query << "\n" << plan;
        }
    }

    // The first hundred of the value all 20,000 drawings hold are the
    // first in the versions' order, as written and upper-cased.
    std::vector<std::string> expected;
    for (const auto& row : sqlRows(name, "SELECT i.item_id FROM hf_version v JOIN hf_item i ON i.id = v.item_row "
                                         "JOIN hf_item_type t ON t.id = i.type_id WHERE t.name = 'Drawing' AND "
                                         "v.is_latest = 1 AND EXISTS (SELECT 1 FROM hf_value x JOIN hf_attr_def a ON "
                                         "a.id = x.attr_id WHERE x.version_id = v.id AND a.name = 'TITLE' AND "
                                         "x.tval = 'Released') ORDER BY v.id LIMIT 101"))
        expected.push_back(row.text(0));
    for (const char* query : {"/Drawing [((@TITLE = \"Released\"))]", "/Drawing [((UPPER(@TITLE) = \"RELEASED\"))]"}) {
        std::vector<std::string> first;
        for (const auto& item : connection.evaluate(query, hf::kQueryLanguage,
                                                    {{"MAX_RESULTS", text("101")}, {"RETRIEVE_OPTION", number(258)},
                                                     {"End", number(0)}}))
            first.push_back(item->pid().itemId);
        EXPECT_EQ(first, expected) << query;
    }
}

// A present value of an attribute that few of a large type's documents
// have is found among the attribute's values (SQLite keeps no statistics to
// tell it so, and read every drawing); one that many have, or in a small
// type, among the type's items. The answers are the conditions', the first
// in the versions' order and the row more asked for, whichever is read.
TEST_F(Queries, APresentValueFewOfALargeTypeHaveIsFoundAmongItsValues)
{
    addSheetTitles(name);
    // 150 of the 20,000 drawings weigh something, beside the motor and the
    // pump: more than the 101 results asked, far fewer than the drawings.
    const auto weight = sqlRows(name, "SELECT id FROM hf_attr_def WHERE name = 'Weight'").at(0).integer(0);
    sqlScript(name, "INSERT INTO hf_value(version_id, attr_id, rval) SELECT v.id, " + std::to_string(weight) +
                        ", 1.5 FROM hf_version v JOIN hf_item i ON i.id = v.item_row WHERE i.item_id LIKE 'bulk%' "
                        "AND CAST(substr(i.item_id, 5) AS INTEGER) % 133 = 0;" + lackedValues("i.item_id LIKE 'bulk%'") +
                        (onPostgres() ? "ANALYZE" : ""));
    struct Case {
        const char* query;
        const char* type;
        const char* attribute;
        std::size_t found;     // of the latest versions, 101 asked
        const char* lacks;     // and an attribute those found do not have
        bool valuesFirst;      // the statement holds the attribute's values' count (SQLite)
    };
    const Case cases[] = {
        {"/Drawing [((@Weight IS NOT NULL))]", "Drawing", "Weight", 101, "", true},
        {"/Drawing [((@Weight IS NOT NULL)) AND ((@Issued IS NULL))]", "Drawing", "Weight", 101, "Issued", true},
        {"/Drawing [((@TITLE IS NOT NULL))]", "Drawing", "TITLE", 101, "", true},
        {"/Spec [((@TITLE IS NOT NULL))]", "Spec", "TITLE", 1, "", false},
        {"/Drawing [((@Weight IS NULL))]", "Drawing", nullptr, 101, "", false},
    };
    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 101;
    limits.latestOnly = true;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const auto& item : connection.evaluate(c.query, hf::kQueryLanguage,
                                                    {{"MAX_RESULTS", text("101")}, {"RETRIEVE_OPTION", number(258)},
                                                     {"End", number(0)}}))
            found.push_back(item->pid().itemId);
        EXPECT_EQ(found.size(), c.found) << c.query;
        if (c.attribute) {
            // The first of the type's latest versions that have the value.
            std::vector<std::string> expected;
            for (const auto& row : sqlRows(name, std::string("SELECT i.item_id FROM hf_version v JOIN hf_item i ON "
                                                             "i.id = v.item_row JOIN hf_item_type t ON t.id = "
                                                             "i.type_id WHERE t.name = '") +
                                                     c.type + "' AND v.is_latest = 1 AND EXISTS (SELECT 1 FROM "
                                                     "hf_value x JOIN hf_attr_def a ON a.id = x.attr_id WHERE "
                                                     "x.version_id = v.id AND a.name = '" + c.attribute +
                                                     "') AND NOT EXISTS (SELECT 1 FROM hf_value y JOIN hf_attr_def "
                                                     "b ON b.id = y.attr_id WHERE y.version_id = v.id AND b.name = '" +
                                                     c.lacks + "') ORDER BY v.id LIMIT 101"))
                expected.push_back(row.text(0));
            EXPECT_EQ(found, expected) << c.query;
        }
        if (onPostgres())
            continue;
        const auto parsed = holdfast::query::parse(c.query);
        ASSERT_TRUE(parsed.ok()) << c.query;
        const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
        std::string plan;
        store->select("EXPLAIN QUERY PLAN " + translated.sql, translated.params, [&](const hf::sql::ResultRow& r) {
            plan += r.text(r.size() - 1) + "\n";
            return true;
        });
        // The count: the attribute's first values (no more than one past
        // those read first) from the index of its values that are not NULL.
        const auto count = plan.find("MATERIALIZE hf_m\n");
        EXPECT_EQ(count != std::string::npos, c.valuesFirst) << c.query << "\n" << plan;
        if (c.valuesFirst && count != std::string::npos) {
            const auto line = count + std::strlen("MATERIALIZE hf_m\n");
            const auto end = plan.find('\n', line);
            const bool real = c.attribute == std::string("Weight");
            const std::string search = plan.substr(line, end - line);
            EXPECT_TRUE(search.starts_with("SEARCH ") &&
                        search.ends_with(std::string(" USING COVERING INDEX hf_value_") +
                                         (real ? "real_idx (attr_id=? AND rval>?)" : "text_idx (attr_id=? AND tval>?)")))
                << c.query << "\n" << plan;
            plan.erase(line, end + 1 - line);
            // The few values' versions, and nothing of the branches the
            // count did not choose: not a tenth of what the drawings' 20,000
            // versions cost to read.
            // As many asked as the search form asks, too.
            if (real) {
                const long drawings = sqliteSteps(name, "SELECT v.id FROM hf_version v JOIN hf_item i ON i.id = "
                                                        "v.item_row JOIN hf_item_type t ON t.id = i.type_id WHERE "
                                                        "t.name = 'Drawing' AND v.is_latest = 1", {});
                for (const std::int64_t asked : {101, 501}) {
                    hf::sql::QueryLimits form = limits;
                    form.maxResults = asked;
                    const auto statement = hf::sql::translateQuery(*parsed.query, names, form, store->backend());
                    const long steps = sqliteSteps(name, statement.sql, statement.params);
                    EXPECT_LT(steps, drawings / 10)
                        << c.query << ", " << asked << " asked: " << steps << " steps, the drawings " << drawings;
                }
            }
        }
        EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << c.query << "\n" << plan;
    }
}


// The query translated for the limits, and its plan as the statement
// explain (EXPLAIN QUERY PLAN, EXPLAIN (ANALYZE …)) gives it.
struct Planned {
    hf::sql::TranslatedQuery translated;
    std::string plan;
};
Planned planned(hf::sql::Store& store, hf::sql::QueryNames& names, const hf::sql::QueryLimits& limits,
                const char* query, const std::string& explain)
{
    const auto parsed = holdfast::query::parse(query);
    EXPECT_TRUE(parsed.ok()) << query;
    Planned out{hf::sql::translateQuery(*parsed.query, names, limits, store.backend()), {}};
    store.select(explain + " " + out.translated.sql, out.translated.params, [&](const hf::sql::ResultRow& r) {
        out.plan += r.text(r.size() - 1) + "\n";
        return true;
    });
    return out;
}

// The item ids of the first latest versions the query finds, as many as
// asked.
std::vector<std::string> firstLatest(hf::Connection& connection, const char* query, int asked = 101)
{
    std::vector<std::string> found;
    for (const auto& item : connection.evaluate(query, hf::kQueryLanguage,
                                                {{"MAX_RESULTS", hf::Value::text(std::to_string(asked))},
                                                 {"RETRIEVE_OPTION", hf::Value::longInt(258)},
                                                 {"End", hf::Value::longInt(0)}}))
        found.push_back(item->pid().itemId);
    return found;
}

// A present value that most of a large type's documents have, and a "<>"
// or NOT, which no index answers: SQLite read every item of the
// type and sorted the matches for the first hundred. Their first hundred lie
// among the library's first versions, which the statement tests first; a
// large type whose documents came later (the specs) is searched whole, and
// answers the same. The answers are the conditions', in the versions' order.
TEST_F(Queries, ACommonValueOfALargeTypeIsFoundAmongTheLibrarysFirstVersions)
{
    addSheetTitles(name);
    addSheetTitles(name, "'late ' || substr(i.item_id, 5)", "Spec", 2000, "late");
    const std::string title = "(SELECT x.tval FROM hf_value x JOIN hf_attr_def a ON a.id = x.attr_id WHERE "
                              "x.version_id = v.id AND a.name = 'TITLE')";
    const std::string weight = "(SELECT x.rval FROM hf_value x JOIN hf_attr_def a ON a.id = x.attr_id WHERE "
                               "x.version_id = v.id AND a.name = 'Weight')";
    struct Case {
        const char* query;
        const char* type;
        std::string holds;     // what the versions found hold, as SQL of the version v
        bool firstVersions;    // the answer lies among the library's first versions
    };
    const Case cases[] = {
        {"/Drawing [((@TITLE IS NOT NULL))]", "Drawing", title + " IS NOT NULL", true},
        {"/Drawing [((@TITLE != \"sheet 3\"))]", "Drawing", title + " <> 'sheet 3'", true},
        {"/Drawing [NOT(@Weight IS NOT NULL) AND NOT(@TITLE = \"sheet 5\")]", "Drawing",
         weight + " IS NULL AND COALESCE(" + title + " <> 'sheet 5', TRUE)", true},
        {"/Spec [((@TITLE IS NOT NULL))]", "Spec", title + " IS NOT NULL", false},
        {"/Spec [((@TITLE != \"valve seat\"))]", "Spec", title + " <> 'valve seat'", false},
    };
    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 101;
    limits.latestOnly = true;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    const auto typeVersions = [&](const char* type) {
        return "SELECT v.id FROM hf_version v JOIN hf_item i ON i.id = v.item_row JOIN hf_item_type t ON t.id = "
               "i.type_id WHERE t.name = '" + std::string(type) + "' AND v.is_latest = 1";
    };
    for (const Case& c : cases) {
        // As a caller asks, and as the search form asks (its 500 and one
        // more to tell whether more exist).
        for (const int asked : {101, 501}) {
            const std::vector<std::string> found = firstLatest(connection, c.query, asked);
            std::vector<std::string> expected;
            for (const auto& row : sqlRows(name, "SELECT i.item_id FROM hf_version v JOIN hf_item i ON i.id = "
                                                 "v.item_row WHERE v.id IN (" + typeVersions(c.type) + ") AND " +
                                                 c.holds + " ORDER BY v.id LIMIT " + std::to_string(asked)))
                expected.push_back(row.text(0));
            EXPECT_EQ(found.size(), static_cast<std::size_t>(asked)) << c.query;
            EXPECT_EQ(found, expected) << c.query << ", " << asked << " asked";
            if (onPostgres())
                continue;
            limits.maxResults = asked;
            auto [translated, plan] = planned(*store, names, limits, c.query, "EXPLAIN QUERY PLAN");
            EXPECT_NE(plan.find("MATERIALIZE hf_head\nSEARCH v0 USING INTEGER PRIMARY KEY (rowid<?)\n"),
                      std::string::npos)
                << c.query << "\n" << plan;
            // A present value's count of the attribute's first values,
            // bounded (APresentValueFewOfALargeTypeHaveIsFoundAmongItsValues).
            if (const auto count = plan.find("MATERIALIZE hf_m\n"); count != std::string::npos) {
                const auto line = count + std::strlen("MATERIALIZE hf_m\n");
                plan.erase(line, plan.find('\n', line) + 1 - line);
            }
            EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << c.query << "\n" << plan;
            // What it reads: a twentieth of the 20,000 drawings for 101
            // where the first versions answer (a quarter for 501), else the
            // whole type besides them.
            const long steps = sqliteSteps(name, translated.sql, translated.params);
            const long whole = sqliteSteps(name, typeVersions(c.type), {});
            EXPECT_GT(steps, 0) << c.query;
            EXPECT_EQ(steps < (asked == 101 ? whole / 2 : whole), c.firstVersions)
                << c.query << ", " << asked << " asked: " << steps << " steps, the type " << whole;
        }
    }
}

// The values the versions lack as the store keeps them (hf_missing), and
// as the versions' values and their types' attributes say they are.
std::vector<std::string> keptLackedValues(const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& row : sqlRows(name, "SELECT attr_id, version_id FROM hf_missing ORDER BY attr_id, version_id"))
        out.push_back(std::to_string(row.integer(0)) + ":" + std::to_string(row.integer(1)));
    return out;
}
std::vector<std::string> lackedValuesByDefinition(const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& row : sqlRows(name, "SELECT ta.attr_id, v.id FROM hf_version v JOIN hf_item i ON i.id = v.item_row "
                                         "JOIN hf_type_attr ta ON ta.type_id = i.type_id JOIN hf_attr_def d ON d.id = "
                                         "ta.attr_id WHERE d.type_code <> 98 AND NOT EXISTS (SELECT 1 FROM hf_value x "
                                         "WHERE x.version_id = v.id AND x.attr_id = ta.attr_id) ORDER BY 1, 2"))
        out.push_back(std::to_string(row.integer(0)) + ":" + std::to_string(row.integer(1)));
    return out;
}

// A missing value of which few of a large type's documents lack it: the
// type's every version was tested (no index holds the rows that are not
// there); now the versions that lack it are read, as the store keeps them.
// Where many lack it the first of those answer; a type that does not hold
// the attribute, or the root of every type, answers as before. The answers
// are the conditions', in the versions' order.
TEST_F(Queries, AMissingValueFewOfALargeTypeLackIsFoundAmongTheVersionsThatLackIt)
{
    addSheetTitles(name);
    addSheetTitles(name, "'spec ' || substr(i.item_id, 5)", "Spec", 1500, "spec");
    // Twenty of the 20,000 drawings have no title.
    sqlScript(name, "DELETE FROM hf_value WHERE attr_id = (SELECT id FROM hf_attr_def WHERE name = 'TITLE') AND "
                    "version_id IN (SELECT v.id FROM hf_version v JOIN hf_item i ON i.id = v.item_row WHERE "
                    "i.item_id LIKE 'bulk%' AND CAST(substr(i.item_id, 5) AS INTEGER) % 1000 = 7);" +
                        lackedValues("i.item_id LIKE 'bulk%'") + (onPostgres() ? "ANALYZE;" : ""));
    ASSERT_EQ(keptLackedValues(name), lackedValuesByDefinition(name));
    const auto lacks = [](const char* attribute) {
        return "NOT EXISTS (SELECT 1 FROM hf_value x JOIN hf_attr_def a ON a.id = x.attr_id WHERE x.version_id = v.id "
               "AND a.name = '" + std::string(attribute) + "')";
    };
    struct Case {
        const char* query;
        const char* types;     // as SQL: the item types searched
        std::string holds;     // what the versions found hold, as SQL of the version v
        std::size_t found;     // of the latest versions, 101 asked
        bool kept;             // read from the versions that lack the value
    };
    const Case cases[] = {
        {"/Drawing [((@TITLE IS NULL))]", "'Drawing'", lacks("TITLE"), 20, true},
        {"/Drawing [((@TITLE IS NULL)) AND ((@Weight IS NULL))]", "'Drawing'", lacks("TITLE") + " AND " + lacks("Weight"),
         20, true},
        {"/Drawing [((@TITLE IS NULL)) OR ((@TITLE = \"sheet 9\"))]", "'Drawing'",
         "(" + lacks("TITLE") + " OR NOT " + lacks("TITLE") + " AND (SELECT x.tval FROM hf_value x JOIN hf_attr_def a "
         "ON a.id = x.attr_id WHERE x.version_id = v.id AND a.name = 'TITLE') = 'sheet 9')", 21, true},
        {"/Drawing [((@Weight IS NULL))]", "'Drawing'", lacks("Weight"), 101, true},
        {"(/Drawing | /Spec) [((@TITLE IS NULL))]", "'Drawing', 'Spec'", lacks("TITLE"), 20, true},
        {"/Spec [((@Weight IS NULL))]", "'Spec'", lacks("Weight"), 101, false},   // no attribute of Spec
        {"/* [((@TITLE IS NULL))]", "SELECT name FROM hf_item_type", lacks("TITLE"), 26, false},
    };
    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 101;
    limits.latestOnly = true;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    for (const Case& c : cases) {
        const std::vector<std::string> found = firstLatest(connection, c.query);
        std::vector<std::string> expected;
        for (const auto& row : sqlRows(name, "SELECT i.item_id FROM hf_version v JOIN hf_item i ON i.id = v.item_row "
                                             "JOIN hf_item_type t ON t.id = i.type_id WHERE t.name IN (" +
                                             std::string(c.types) + ") AND v.is_latest = 1 AND " + c.holds +
                                             " ORDER BY v.id LIMIT 101"))
            expected.push_back(row.text(0));
        EXPECT_EQ(found.size(), c.found) << c.query;
        EXPECT_EQ(found, expected) << c.query;
        const auto [translated, plan] = planned(*store, names, limits, c.query,
                                                onPostgres() ? "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF)"
                                                             : "EXPLAIN QUERY PLAN");
        EXPECT_EQ(translated.sql.find("hf_missing") != std::string::npos, c.kept) << c.query << "\n" << translated.sql;
        if (!c.kept)
            continue;
        if (onPostgres()) {
            // The versions that lack the value, their items and the rows
            // tested beside: not the 20,000 drawings.
            EXPECT_LE(postgresRowsRead(plan, {" on hf_value", " on hf_item", " on hf_version", " on hf_missing"}), 2000)
                << c.query << "\n" << plan;
        } else {
            EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << c.query << "\n" << plan;
            EXPECT_NE(plan.find("USING PRIMARY KEY (attr_id=?)"), std::string::npos) << c.query << "\n" << plan;
            const long steps = sqliteSteps(name, translated.sql, translated.params);
            const long type = sqliteSteps(name, "SELECT v.id FROM hf_version v JOIN hf_item i ON i.id = v.item_row "
                                                "WHERE i.type_id IN (SELECT id FROM hf_item_type WHERE name IN (" +
                                                std::string(c.types) + ")) AND v.is_latest = 1", {});
            EXPECT_LT(steps, type / 10) << c.query << ": " << steps << " steps, the types " << type;
        }
    }
}

// The values each version lacks stay as its values and its type's
// attributes say, through every write: an add, an update in place, a new
// version, one that gives up the oldest kept, a type that gains and loses
// an attribute, writes after another login changed the type this one's
// writes knew, and a delete; and IS NULL answers from them.
TEST_F(Queries, TheValuesAVersionLacksAreKeptThroughEveryWrite)
{
    const auto same = [&](const char* after) {
        EXPECT_EQ(keptLackedValues(name), lackedValuesByDefinition(name)) << after;
    };
    same("the fixture's adds");
    EXPECT_FALSE(keptLackedValues(name).empty());
    auto plain = add("Drawing", hf::kSemanticDocument, {{"TITLE", text("plain")}}, "plain");
    same("an add");
    EXPECT_EQ(run("/Drawing [@Weight IS NULL]"), (std::vector<std::string>{"plain:1"}));
    plain->setAttribute("Weight", hf::Value::dbl(2));
    plain->setAttribute("TITLE", hf::Value());
    plain->update();
    same("an update in place");
    EXPECT_EQ(run("/Drawing [@Weight IS NULL]"), std::vector<std::string>{});
    EXPECT_EQ(run("/Drawing [@TITLE IS NULL]", 258), (std::vector<std::string>{"plain:1"}));
    plain->setAttribute("TITLE", text("plain rev B"));
    plain->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    same("a new version");
    EXPECT_EQ(run("/Drawing [@TITLE IS NULL]"), (std::vector<std::string>{"plain:1"}));   // the first kept
    EXPECT_EQ(run("/Drawing [@TITLE IS NULL]", 258), std::vector<std::string>{});

    auto defs = connection.definitions();
    auto spec = *defs.itemType("Spec");
    spec.attributes.push_back({"Issued"});
    defs.updateItemType(spec);
    same("a type that gains an attribute");
    EXPECT_EQ(run("/Spec [@Issued IS NULL]"), (std::vector<std::string>{"valve:1"}));
    spec.attributes.pop_back();
    spec.maxVersions = 1;
    defs.updateItemType(spec);
    same("a type that loses it");
    valve->retrieve();
    valve->setAttribute("TITLE", hf::Value());
    valve->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    same("a new version that gives up the oldest");
    EXPECT_EQ(run("/Spec [@TITLE IS NULL]"), (std::vector<std::string>{"valve:2"}));
    {
        hf::Connection other;
        other.connect(name, kAdmin, kAdminPassword);
        auto otherDefs = other.definitions();
        auto changed = *otherDefs.itemType("Spec");
        changed.attributes.push_back({"Stamp"});
        changed.attributes.push_back({"VYXCpDocRef"});   // a reference: no value row to lack
        otherDefs.updateItemType(changed);
    }
    add("Spec", hf::kSemanticItem, {{"TITLE", text("gasket")}}, "gasket");
    valve->setAttribute("TITLE", text("valve seat rev C"));
    valve->update(hf::kUpdateCheckIn | hf::kUpdateNewVersion);
    same("an add and a new version after another login changed the type");
    auto lackStamp = run("/Spec [@Stamp IS NULL]");
    std::sort(lackStamp.begin(), lackStamp.end());
    EXPECT_EQ(lackStamp, (std::vector<std::string>{"gasket:1", "valve:3"}));
    plain->del();
    same("a delete");
}

// A LIKE of an attribute that few documents have, whose pattern the
// library's 20,000 titles hold, reads that attribute's own values (on
// SQLite its own range of the trigram rows, on PostgreSQL its values by
// the values' index), not every title the trigrams find; and answers as
// LIKE does, in a type of few documents and in the large type.
TEST_F(Queries, ALikeOfAnAttributeFewHaveReadsItsOwnValuesNotTheTitles)
{
    addSheetTitles(name);
    auto defs = connection.definitions();
    hf::ItemTypeDef sheet;
    sheet.name = "Sheet";
    sheet.attributes = {{"TITLE"}, {"VYXText1"}};
    defs.addItemType(sheet);
    for (int n = 1; n <= 12; ++n)
        add("Sheet", hf::kSemanticItem,
            {{"TITLE", text("sheet " + std::to_string(n))},
             {"VYXText1", text(n % 4 == 0 ? "no remark" : "Sheet remark " + std::to_string(n))}},
            "note" + std::to_string(n));
    if (onPostgres())
        sqlScript(name, "ANALYZE");
    const auto notes = [](std::initializer_list<int> numbers) {
        std::vector<std::string> out;
        for (int n : numbers)
            out.push_back("note" + std::to_string(n) + ":1");
        return out;
    };
    struct Case {
        const char* query;
        std::vector<std::string> expected;   // the latest versions, 101 asked
    };
    const Case cases[] = {
        {"/Sheet [((@VYXText1 like \"%Sheet remark 1%\"))]", notes({1, 10, 11})},
        {"/Sheet [((@VYXText1 like \"%sheet remark 1%\"))]", {}},
        {"/Sheet [((UPPER(@VYXText1) like \"%SHEET REMARK 1%\"))]", notes({1, 10, 11})},
        {"/Sheet [((@VYXText1 like \"%heet%\"))]", notes({1, 2, 3, 5, 6, 7, 9, 10, 11})},
        {"(/Sheet | /Drawing) [((@VYXText1 like \"%heet remark%\"))]", notes({1, 2, 3, 5, 6, 7, 9, 10, 11})},
        {"/* [((@VYXText1 like \"%eet remark 2%\"))]", notes({2})},
        {"/Sheet [((@TITLE like \"%heet 1%\")) AND ((@VYXText1 like \"%remark%\"))]", notes({1, 10, 11, 12})},
    };
    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 101;
    limits.latestOnly = true;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.query, 258, "101"), c.expected) << c.query;
        const auto parsed = holdfast::query::parse(c.query);
        ASSERT_TRUE(parsed.ok()) << c.query;
        const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
        std::string plan;
        store->select((onPostgres() ? "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) " : "EXPLAIN QUERY PLAN ") +
                          translated.sql,
                      translated.params, [&](const hf::sql::ResultRow& r) {
                          plan += r.text(r.size() - 1) + "\n";
                          return true;
                      });
        if (onPostgres()) {
            EXPECT_LE(postgresRowsRead(plan, {" on hf_value"}), 2000) << c.query << "\n" << plan;
            continue;
        }
        EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << c.query << "\n" << plan;
        std::istringstream lines(plan);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("VIRTUAL TABLE") == std::string::npos)
                continue;
            // The trigram rows bounded on both sides by the attribute's.
            const std::string index = line.substr(line.find("INDEX"));
            EXPECT_TRUE(index.find('<') != std::string::npos && index.find('>') != std::string::npos)
                << c.query << "\n" << plan;
        }
    }
}

// The searches of the search form that do not drive through a value's
// index (the words of a document's text, what a user has checked out, a
// stamp of the items' own) read what finds their answer (the word index,
// the items checked out, the type's items), not every version of the
// library; and answer as before.
TEST_F(Queries, SearchFormCriteriaReadTheirAnswerNotTheLibrary)
{
    addSheetTitles(name);
    pump->checkOut();
    if (onPostgres())
        sqlScript(name, "ANALYZE");
    struct Case {
        const char* query;
        std::vector<std::string> expected;   // every version
    };
    const Case cases[] = {
        {"/Drawing [contains-text(.//TLXPARTS/@TIEREF, \"'impeller'\")=1]", {"pump:1"}},
        {"/Drawing [contains-text(.//TLXPARTS/@TIEREF, \"'impeller' | 'steel'\")>0]", {"pump:1"}},
        {"/Drawing [(@TITLE = \"Pump housing\") AND contains-text(.//TLXPARTS/@TIEREF, \"'bronze'\")>=1]",
         {"pump:1"}},
        {"/Drawing [((@Checked_Out_UserID = \"admin\"))]", {"pump:1"}},
        {"/Drawing [((UPPER(@Checked_Out_UserID) = \"ADMIN\"))]", {"pump:1"}},
        {"/* [(@SEMANTICTYPE = 1) AND ((@Checked_Out_UserID = \"admin\"))]", {"pump:1"}},
        {"/Spec [(@SYSROOTATTRS.CREATETS >= \"2003-05-17\")]", {"valve:1"}},
        {"/Spec [(@SYSROOTATTRS.CREATEUSERID = \"admin\") and (@TITLE = \"valve seat\")]", {"valve:1"}},
    };
    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 101;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.query, 2, "101"), c.expected) << c.query;
        const auto parsed = holdfast::query::parse(c.query);
        ASSERT_TRUE(parsed.ok()) << c.query;
        const auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
        std::string plan;
        store->select((onPostgres() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + translated.sql, translated.params,
                      [&](const hf::sql::ResultRow& r) {
                          plan += r.text(r.size() - 1) + "\n";
                          return true;
                      });
        if (onPostgres()) {
            for (const char* table : {"Seq Scan on hf_version", "Seq Scan on hf_item", "Seq Scan on hf_value"})
                EXPECT_EQ(plan.find(table), std::string::npos) << c.query << "\n" << plan;
        } else {
            EXPECT_TRUE(sqlitePlanReadsNoTableWhole(plan)) << c.query << "\n" << plan;
        }
    }
    // The text compared with 0, or with a number no score reaches.
    EXPECT_EQ(run("/Drawing [contains-text(.//TLXPARTS/@TIEREF, \"'impeller'\")=0]", 258, "3").size(), 3u);
    EXPECT_EQ(run("/Spec [contains-text(.//TLXPARTS/@TIEREF, \"'impeller'\")<2]", 258, "0"),
              std::vector<std::string>{"valve:1"});
    EXPECT_EQ(run("/Spec [contains-text(.//TLXPARTS/@TIEREF, \"'impeller'\")>1]", 258, "0"),
              std::vector<std::string>{});
    pump->update(hf::kUpdateCheckIn);
    EXPECT_EQ(run("/Drawing [((@Checked_Out_UserID = \"admin\"))]"), std::vector<std::string>{});
}

// On PostgreSQL an add puts its values' trigrams in the index's list of
// pending entries, where a search finds them as it finds those merged into
// the index, and finds them still once they are merged.
TEST_F(Queries, ATitleAddedIsFoundWhileItsTrigramsWaitAndOnceTheyAreMerged)
{
    if (!onPostgres())
        GTEST_SKIP() << "the list of pending trigrams is PostgreSQL's";
    addSheetTitles(name);
    const std::string merge = "SELECT CAST(gin_clean_pending_list('hf_value_gram_idx') AS BIGINT)";
    sqlRows(name, merge);
    add("Drawing", hf::kSemanticDocument, {{"TITLE", text("sheet 77777 revised")}}, "late");
    add("Spec", hf::kSemanticItem, {{"TITLE", text("Sheet 77777")}}, "other case");
    const auto expectFound = [&](const char* when) {
        EXPECT_EQ(run("/Drawing [@TITLE like \"%heet 77777%\"]"), std::vector<std::string>{"late:1"}) << when;
        EXPECT_EQ(run("/Drawing [UPPER(@TITLE) like \"%HEET 77777 REV%\"]"), std::vector<std::string>{"late:1"}) << when;
        EXPECT_EQ(run("(/Drawing | /Spec) [@TITLE like \"%heet 77777%\"]").size(), 2u) << when;
    };
    expectFound("pending");
    EXPECT_GT(sqlRows(name, merge).at(0).integer(0), 0) << "the adds' trigrams were put in place one by one";
    expectFound("merged");
}

// On PostgreSQL a title searched for by its rare words (a word every title
// holds beside them) is one statement for every such title, which the
// database plans once for all of them after its first runs, not again at
// every run as it did for a library of 20,000 titles; and that one plan
// still reads through the trigram index and answers each title alone.
TEST_F(Queries, ATitleSearchedForItsRareWordsKeepsOnePlanForEveryTitle)
{
    if (!onPostgres())
        GTEST_SKIP() << "the statement's plans are PostgreSQL's";
    addSheetTitles(name);
    TableNames names(name);
    hf::sql::QueryLimits limits;
    limits.maxResults = 100;
    limits.latestOnly = true;
    auto store = hf::sql::Store::open(hf::detail::repositoryLocation(name), false);
    // Twelve titles searched for as written and upper-cased, each form its
    // own statement; then the database's own record of its plans, on the
    // connection that ran it, and the plan it keeps, for the last title.
    for (const char* form : {"/Drawing [@TITLE like \"%sheet #%\"]", "/Drawing [UPPER(@TITLE) like \"%SHEET #%\"]"}) {
        const int runs = 12;
        std::string sql;
        std::vector<hf::sql::SqlValue> last;
        for (int n = 0; n < runs; ++n) {
            const std::string number = std::to_string(19870 + n);
            std::string query = form;
            query.replace(query.find('#'), 1, number);
            const auto parsed = holdfast::query::parse(query);
            ASSERT_TRUE(parsed.ok()) << query;
            auto translated = hf::sql::translateQuery(*parsed.query, names, limits, store->backend());
            if (sql.empty())
                sql = translated.sql;
            EXPECT_EQ(translated.sql, sql) << query;
            std::vector<std::string> found;
            store->select(translated.sql, translated.params, [&](const hf::sql::ResultRow& r) {
                found.push_back(r.text(hf::sql::kResultHeadColumn + 2));
                return true;
            });
            EXPECT_EQ(found, std::vector<std::string>{"bulk" + number}) << query;
            last = std::move(translated.params);
        }

        std::string statement;
        for (std::size_t i = 0; i < sql.size(); ++i)
            statement += sql[i] == '?' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1]))
                             ? '$' : sql[i];
        std::string prepared;
        std::int64_t generic = 0, custom = 0;
        store->select("SELECT name, generic_plans, custom_plans FROM pg_prepared_statements WHERE statement = ?1",
                      {statement}, [&](const hf::sql::ResultRow& r) {
                          prepared = r.text(0);
                          generic = r.integer(1);
                          custom = r.integer(2);
                          return true;
                      });
        ASSERT_FALSE(prepared.empty()) << statement;
        EXPECT_GT(generic, custom) << form << ", " << runs << " runs";

        std::string values;
        for (const auto& value : last) {
            values += values.empty() ? "" : ", ";
            if (const auto* text = std::get_if<std::string>(&value))
                values += "'" + *text + "'";
            else
                values += std::to_string(std::get<std::int64_t>(value));
        }
        std::string plan;
        store->select("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) EXECUTE " + prepared + "(" + values + ")", {},
                      [&](const hf::sql::ResultRow& r) {
                          plan += r.text(0) + "\n";
                          return true;
                      });
        EXPECT_NE(plan.find("Bitmap Index Scan on hf_value_gram_idx"), std::string::npos) << form << "\n" << plan;
        EXPECT_EQ(plan.find("Seq Scan on hf_value"), std::string::npos) << form << "\n" << plan;
        EXPECT_NE(plan.find("(actual rows=1 "), std::string::npos) << form << "\n" << plan;
    }
}

TEST_F(Queries, FailuresCarryTheRepositorysErrors)
{
    struct Bad {
        const char* what;
        const char* query;
        std::int32_t error;
    } bad[] = {
        {"unknown item type", "/VYXCfg [@VYXObjKey = \"x\"]", hf::kErrItemTypeMissing},
        {"unknown target type", "/* /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"]/@TARGETITEMREF => VYXCfg",
         hf::kErrItemTypeMissing},
        {"unknown attribute", "/Spec [@Colour = \"red\"]", hf::kErrItemTypeMissing},
        {"unknown link type", "/Spec /OUTBOUNDLINK[@LINKTYPE = \"Nope\"]/@TARGETITEMREF => *", hf::kErrItemTypeMissing},
        {"an item type as component step", "/Drawing/Spec", hf::kErrItemTypeMissing},
        {"text for a number", "/VYXQueue [@VYXNumber1 = \"four\"]", hf::kErrInvalidValue},
        {"LIKE on a number", "/VYXQueue [@VYXNumber1 like \"4%\"]", hf::kErrInvalidValue},
        {"UPPER of a number", "/VYXQueue [UPPER(@VYXNumber1) = 4]", hf::kErrInvalidValue},
        {"not a date", "/Drawing [@Issued = \"17.05.2003\"]", hf::kErrInvalidValue},
        {"a component type as root", "/VYXCpDocs7", hf::kErrItemTypeMissing},
        {"a reference compared", "/Drawing/VYXCpDocs7 [@VYXCpDocRef = \"x\"]", hf::kErrInvalidValue},
        {"syntax", "/Spec [@TITLE = ]", hf::kErrQuerySyntax},
        {"empty query", "", hf::kErrQuerySyntax},
    };
    for (const Bad& b : bad)
        expectError(b.error, [&] { run(b.query); }, b.what);

    hf::Connection never;
    expectError(hf::kErrNotConnected, [&] { never.evaluate("/Spec", hf::kQueryLanguage, {}); }, "not connected");
}

TEST_F(Queries, HostileValuesAndNamesMatchLiterallyAndChangeNothing)
{
    const std::string hostile = "it's 100% \"x\"_y^z\\ '); DROP TABLE hf_item; --";
    add("Spec", hf::kSemanticItem, {{"TITLE", text(hostile)}}, "hostile");
    add("Spec", hf::kSemanticItem, {{"TITLE", text("it's 1000 xay^z")}}, "lookalike");
    const auto everything = run("/*");

    const auto quoted = [](std::string s) {
        for (auto at = s.find('"'); at != std::string::npos; at = s.find('"', at + 2))
            s.insert(at, 1, '"');
        return "\"" + s + "\"";
    };
    const Form forms[] = {
        {"equal to the whole value", "/Spec [@TITLE = " + quoted(hostile) + "]", 2, {"hostile:1"}},
        {"upper-cased value", "/Spec [UPPER(@TITLE) = " + quoted("IT'S 100% \"X\"_Y^Z\\ '); DROP TABLE HF_ITEM; --") + "]",
         2, {"hostile:1"}},
        {"escaped percent sign", "/Spec [@TITLE like \"%100^%%\" ESCAPE \"^\"]", 2, {"hostile:1"}},
        {"unescaped percent sign", "/Spec [@TITLE like \"%100%\"]", 2, {"hostile:1", "lookalike:1"}},
        {"escaped underscore", "/Spec [@TITLE like \"%^_y%\" ESCAPE \"^\"]", 2, {"hostile:1"}},
        {"unescaped underscore", "/Spec [@TITLE like \"%x_y%\"]", 2, {"lookalike:1"}},
        {"the escape character itself", "/Spec [@TITLE like \"%^^z%\" ESCAPE \"^\"]", 2, {"hostile:1", "lookalike:1"}},
        {"a backslash as escape", "/Spec [@TITLE like \"%z\\\\ '%\" ESCAPE \"\\\"]", 2, {"hostile:1"}},
        {"SQL text as a value", "/Spec [@TITLE = \"'); DROP TABLE hf_item; --\"]", 2, {}},
        {"SQL text in a pattern", "/Spec [@TITLE like \"%DROP TABLE hf_item%\"]", 2, {"hostile:1"}},
        {"quote in a full-text phrase", "/Spec [contains-text(.//TLXPARTS/@TIEREF, \"'it''s'\")=1]", 2, {}},
    };
    for (const Form& f : forms)
        EXPECT_EQ(run(f.query, f.retrieveOption), f.expected) << f.what << ": " << f.query;

    const char* names[] = {
        "/Spec [@TITLE\"; DROP TABLE hf_item; -- = 1]",
        "/Spec [@TITLE = \"x\" OR 1=1]",
        "/Spec [@x' OR '1'='1 = 1]",
        "/Spec; DELETE FROM hf_value",
        "/Spec [@TITLE = \"x\"] UNION SELECT id FROM hf_user",
    };
    for (const char* query : names)
        expectError(hf::kErrQuerySyntax, [&] { run(query); }, query);
    expectError(hf::kErrItemTypeMissing, [&] { run("/hf_item"); }, "a table's name as item type");
    expectError(hf::kErrItemTypeMissing, [&] { run("/Spec [@tval = \"x\"]"); }, "a column's name as attribute");
    EXPECT_EQ(run("/*"), everything);
}

TEST_F(Queries, TextThatIsNoUtf8IsRefusedAsOutsideTheLanguageOnEveryEngine)
{
    const std::string greeting = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x94\xA7";   // "Grüße ✓ 🔧"
    add("Spec", hf::kSemanticItem, {{"TITLE", text(greeting)}}, "greeting");
    EXPECT_EQ(run("/Spec [@TITLE = \"" + greeting + "\"]"), (std::vector<std::string>{"greeting:1"}));
    EXPECT_EQ(run("/Spec [@TITLE like \"%\xE2\x9C\x93%\"]"), (std::vector<std::string>{"greeting:1"}));

    const struct {
        const char* what;
        std::string bytes;
    } malformed[] = {
        {"a Latin-1 letter", "Gr\xFC\xDF" "e"},
        {"a stray continuation byte", "\x9C"},
        {"a sequence cut short", "Gr\xC3"},
        {"an overlong slash", "\xC0\xAF"},
        {"an encoded surrogate", "\xED\xA0\x80"},
        {"a value above U+10FFFF", "\xF4\x90\x80\x80"},
    };
    for (const auto& m : malformed) {
        for (const std::string& query :
             {"/Spec [@TITLE = \"" + m.bytes + "\"]", "/Spec [@TITLE != \"" + m.bytes + "\"]",
              "/Spec [UPPER(@TITLE) like \"%" + m.bytes + "%\"]", "/* [@TITLE like \"%x%\" ESCAPE \"" + m.bytes + "\"]",
              "/Spec [contains-text(.//TLXPARTS/@TIEREF, \"'" + m.bytes + "'\")=1]"})
            expectError(hf::kErrQuerySyntax, [&] { run(query); }, m.what);
    }
}

TEST_F(Queries, CursorHandsOutBatchesOfThePrefetchSize)
{
    auto folder = connection.createItem("VYXFolder", hf::kSemanticFolder);
    folder->setAttribute("VYXObjKey", text("VYXFolder" + kSep + "BIG"));
    std::vector<hf::ItemPtr> members;
    for (int i = 0; i < 120; ++i) {
        members.push_back(connection.createItem("Spec", hf::kSemanticDocument));
        members.back()->setAttribute("TITLE", text("member " + std::to_string(i)));
        members.back()->add();
        folder->folderAdd(members.back());
    }
    folder->add();
    const std::string query = "/VYXFolder [@VYXObjKey = \"VYXFolder" + kSep +
                              "BIG\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] /@TARGETITEMREF => * [@SEMANTICTYPE = 1]";
    hf::QueryOptions options{{"MAX_RESULTS", text("5000")},
                             {"PREFETCH_SIZE", number(50)},
                             {"RETRIEVE_OPTION", number(258)},
                             {"End", number(0)}};
    auto cursor = connection.execute(query, hf::kQueryLanguage, options);
    members[119]->del();  // after the cursor took its rows: left out
    std::vector<std::size_t> batches;
    std::vector<std::string> titles;
    for (auto batch = cursor->fetchNext(50); !batch.empty(); batch = cursor->fetchNext(50)) {
        batches.push_back(batch.size());
        for (const auto& item : batch)
            titles.push_back(item->attribute("TITLE").asText());
    }
    cursor->close();
    EXPECT_EQ(batches, (std::vector<std::size_t>{50, 50, 19}));
    ASSERT_EQ(titles.size(), 119u);
    EXPECT_EQ(titles.front(), "member 0");
    EXPECT_EQ(titles.back(), "member 118");

    // A batch of 0 asks for one batch of the prefetch size; a closed cursor has nothing.
    cursor = connection.execute(query, hf::kQueryLanguage, options);
    EXPECT_EQ(cursor->fetchNext(0).size(), 50u);
    cursor->close();
    EXPECT_TRUE(cursor->fetchNext(10).empty());
    options[1].second = number(0);
    expectError(hf::kErrInvalidArgument, [&] { connection.execute(query, hf::kQueryLanguage, options); },
                "prefetch size 0");
}

}  // namespace

namespace {

// The largest queries the parser lets through still make SQL that SQLite
// takes (its limits on expression depth and parser stack).
TEST_F(Queries, TheLargestQueriesTheParserAcceptsStillRun)
{
    const auto runs = [&](const std::string& query) {
        try {
            run(query);
            return true;
        } catch (const hf::Exception& e) {
            ADD_FAILURE() << query.substr(0, 80) << "…: " << e.errorId() << " " << e.what();
            return false;
        }
    };
    std::string steps = "/VYXFolder";
    for (std::size_t i = 1; i < holdfast::query::kMaxSteps; ++i)
        steps += " /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"]/@TARGETITEMREF => * [(@TITLE like \"%o%\" or "
                 "@Weight > 1) and not (@Issued IS NULL or @Stamp IS NULL)]";
    EXPECT_TRUE(runs(steps + "/REFERENCEDBY/@REFERENCER => * SORTBY (@VYXCpDocSeqNum ASCENDING)"));

    // Alternating OR and AND nest in the SQL, an OR inside an AND in
    // parentheses: 12 levels of them are taken, more are refused as too
    // complex before SQLite's parser would overflow. Redundant parentheses
    // do not nest.
    const auto alternating = [](int levels) {
        std::string query = "/Drawing [";
        for (int i = 0; i < levels; ++i)
            query += i % 2 ? "(@Weight = 1 and " : "(@Weight = 2 or ";
        return query + "@Weight = 3" + std::string(static_cast<std::size_t>(levels), ')') + "]";
    };
    EXPECT_TRUE(runs(alternating(24)));
    expectError(hf::kErrQuerySyntax, [&] { run(alternating(26)); }, "too deep for the SQL");
    EXPECT_TRUE(runs("/Drawing [" + std::string(holdfast::query::kMaxNestingDepth - 2, '(') + "NOT @Weight = 1" +
                     std::string(holdfast::query::kMaxNestingDepth - 2, ')') + "]"));

    std::string conditions = "/Drawing [@Weight = 0";
    for (std::size_t i = 1; i < holdfast::query::kMaxConditions; ++i)
        conditions += (i % 2 ? " or (@TITLE = \"" : " and NOT (@TITLE = \"") + std::to_string(i) + "\")";
    EXPECT_TRUE(runs(conditions + "] SORTBY (@TITLE ASCENDING)"));

    std::string types = "(/Drawing";
    for (std::size_t i = 1; i < holdfast::query::kMaxRootTypes; ++i)
        types += i % 2 ? " | /Spec" : " | /Drawing";
    EXPECT_TRUE(runs(types + ") [contains-text(.//TLXPARTS/@TIEREF, \"'a' & 'b' | 'c'\")=1]"));
}

}  // namespace

namespace {

// Seeded mutations of valid queries: whatever the parser lets through, the
// SQL made of it runs; a failure is one of the query's own errors, never the
// storage's (which would mean SQL that SQLite refuses).
TEST_F(Queries, MutatedQueriesRunOrFailWithTheQuerysErrors)
{
    const std::string bases[] = {
        "/Drawing [((@TITLE like \"%o%\")) and (@Weight > 1)] SORTBY (@TITLE ASCENDING)",
        "(/Drawing | /Spec) [@TITLE = \"valve seat\" or @Issued IS NULL]",
        "/VYXFolder [UPPER(@VYXObjKey) like \"VYX%\"] /OUTBOUNDLINK[@LINKTYPE = \"YRFolder\"] /@TARGETITEMREF => * "
        "[@SEMANTICTYPE = 1]",
        "/* [@ITEMID = \"{pump}\"]/VYXCpDocs7 [@VYXCpDocSeqNum >= 1]",
        "/*[(@ITEMID = \"{valve}\")]/REFERENCEDBY/@REFERENCER => *",
        "/Drawing [contains-text(.//TLXPARTS/@TIEREF, \"'pump' & 'bronze'\")=1 and NOT @Stamp < \"2003-05-17\"]",
    };
    const char* fragments[] = {" and @TITLE IS NULL", " or NOT @Weight > 1", " and (", ")", " or ", " NOT ",
                               " [@VERSIONID = 1]", "/VYXCpDocs7", " SORTBY (@Weight DESCENDING)",
                               " /INBOUNDLINK[@LINKTYPE = \"YRFolder\"]/@SOURCEITEMREF => *", "=> Spec",
                               " and @Issued >= \"2003-05-17\"", " and @CREATETS < \"2099-01-01-00.00.00\"",
                               "UPPER(", " like \"%^%%\" ESCAPE \"^\"", " and @Checked_Out_UserID IS NULL"};
    std::mt19937 random(15);
    int ran = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string query = filled(bases[random() % std::size(bases)]);
        for (int m = 1 + static_cast<int>(random() % 3); m > 0; --m) {
            const std::size_t at = random() % (query.size() + 1);
            if (random() % 4 == 0)
                query.erase(at, random() % 6);
            else
                query.insert(at, fragments[random() % std::size(fragments)]);
        }
        try {
            connection.evaluate(query, hf::kQueryLanguage, {{"RETRIEVE_OPTION", number(2)}, {"End", number(0)}});
            ++ran;
        } catch (const hf::Exception& e) {
            ++refused;
            const bool queryError = e.errorId() == hf::kErrQuerySyntax || e.errorId() == hf::kErrItemTypeMissing ||
                                    e.errorId() == hf::kErrInvalidValue;
            EXPECT_TRUE(queryError) << query << ": " << e.errorId() << " " << e.what();
        }
    }
    EXPECT_GT(ran, 20);
    EXPECT_GT(refused, 20);
}

}  // namespace
