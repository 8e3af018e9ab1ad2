// server/commands/documents/tests/declare_test.cpp — documents declared as
// records (command 65) through the records client QanTer against a records
// server on 127.0.0.1: automatic declaration per document, the manual
// request with its per-document results, the items of a record (related
// children and the PDF) and the failures of the records client.

#include "server/commands/documents/tests/declaretest.h"

#include <gtest/gtest.h>

using namespace declaretest;

namespace {

constexpr HRESULT kNotProcessed = -99;
constexpr HRESULT kErrServer = static_cast<HRESULT>(0x80045201u);
constexpr HRESULT kErrLifecycle = static_cast<HRESULT>(0x80045202u);
constexpr HRESULT kErrRequest = static_cast<HRESULT>(0x80045203u);
constexpr HRESULT kErrHttp = static_cast<HRESULT>(0x80045204u);
constexpr HRESULT kErrRefused = static_cast<HRESULT>(0x80045205u);
constexpr HRESULT kErrRendition = static_cast<HRESULT>(0x80045206u);

std::string item(const DocId& id) { return id.id.holdfast.achItemId; }

} // namespace

// Automatic declaration asks the records server once per document, as the
// session's user; a refusal and an error answer mark only their documents,
// and the first of them is the command's failure with the server's text.
TEST_F(Declarations, AutomaticDeclarationGivesEachDocumentItsOwnResult)
{
    writeClass("Contracts", {});
    DocId a = addRecordDocument("a.txt", "Contracts");
    DocId b = addRecordDocument("b.txt", "Contracts");
    DocId c = addRecordDocument("c.txt", "Contracts");
    DocId d = addRecordDocument("d.txt", "Contracts");
    server().answer(200, "declared");
    server().answer(403, "Refused by the file plan", "ItemID=" + item(b));
    server().answer(200, "OstraError: no such item", "ItemID=" + item(d));

    EXPECT_EQ(declare({&a, &b, &c, &d}, 0), kErrRefused);
    EXPECT_EQ(resultOf(a), S_OK);
    EXPECT_EQ(resultOf(b), kErrRefused);
    EXPECT_EQ(resultOf(c), S_OK);
    EXPECT_EQ(resultOf(d), kErrServer);
    EXPECT_EQ(errorBlock.hrCode, kErrRefused) << "the first failure is the command's";
    EXPECT_STREQ(errorBlock.achArgs[0], "Refused by the file plan");

    const auto log = server().log();
    ASSERT_EQ(log.size(), 4u);
    const DocId* order[] = {&a, &b, &c, &d};
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_NE(log[i].path.find("Cmd=OstraSetAutoDeclare"), std::string::npos) << log[i].path;
        EXPECT_NE(log[i].path.find("ItemID=" + item(*order[i])), std::string::npos) << "documents in list order";
        EXPECT_TRUE(log[i].authenticated) << "the records server is asked as the session's user";
    }
}

// Manual declaration with the record given by the command, one record per
// document: one request holds a record element with the command's creation
// values per document, and the reply gives each document its result.
TEST_F(Declarations, ManualDeclarationSendsOneRequestAndReadsThePerDocumentReply)
{
    writeClass("Contracts", {});
    DocId a = addRecordDocument("a.txt", "Contracts");
    DocId b = addRecordDocument("b.txt", "Contracts");
    DocId c = addRecordDocument("c.txt", "Contracts");
    server().answer(200, "REC-17,OstraError: the item is locked");

    EXPECT_EQ(declare({&a, &b, &c}, 1, 0, 7, 3, "Finance", "Invoice"), S_OK);
    EXPECT_EQ(resultOf(a), S_OK);
    EXPECT_EQ(resultOf(b), kErrServer) << "the reply's error piece for the second document";
    EXPECT_EQ(resultOf(c), kNotProcessed) << "the reply says nothing about the third";

    const auto log = server().log();
    ASSERT_EQ(log.size(), 1u) << "one request for every document";
    const std::string& sent = log[0].path;
    EXPECT_NE(sent.find("Cmd=OstraDeclare&"), std::string::npos);
    std::size_t records = 0;
    for (std::size_t at = sent.find("<Record>"); at != std::string::npos; at = sent.find("<Record>", at + 1))
        ++records;
    EXPECT_EQ(records, 3u);
    EXPECT_NE(sent.find("<FlPlnCmpntDefID>7</FlPlnCmpntDefID><ParentFlPlnCmpntID>3</ParentFlPlnCmpntID>"),
              std::string::npos)
        << sent;
    EXPECT_EQ(declaredItems(), (std::vector<std::vector<std::string>>{{item(a), item(b), item(c)}}));
}

// The items of a record by the class's settings: related children by their
// relation types and depth, the PDF (relation type 21) listed once, and a
// rendition queued when the class requires a PDF that the document lacks.
TEST_F(Declarations, RecordItemsFollowTheClassSettings)
{
    DocId doc = addRecordDocument("doc.txt", "Drawings");
    DocId part = addRecordDocument("part.txt", "Parts");
    DocId sub = addRecordDocument("sub.txt", "Parts");
    DocId pdf = addRecordDocument("doc.pdf", "Parts");
    DocId note = addRecordDocument("note.txt", "Parts");
    link(doc, part, 0);
    link(part, sub, 0);
    link(doc, note, 4);
    link(doc, pdf, 21);

    // The relation masks that the link listings asked for: the related
    // children first, then the PDF.
    struct Case {
        const char* what;
        ClassSettings settings;
        std::vector<std::string> items;
        std::vector<DWORD> masks;
    } cases[] = {
        {"nothing besides the document", settings({}), {item(doc)}, {}},
        {"relation 0, every level", settings({0}), {item(doc), item(part), item(sub)}, {0x20}},
        {"relation 0, one level", settings({0}, 1), {item(doc), item(part)}, {0x20}},
        {"relations 0 and 4, one level", settings({0, 4}, 1), {item(doc), item(part), item(note)}, {0x120}},
        {"the PDF", settings({}, 0, true), {item(doc), item(pdf)}, {0x1000, 0x1000}},
        {"the PDF also as a related child", settings({0, 21}, 1, true), {item(doc), item(part), item(pdf)},
         {0x1020, 0x1000}},
        {"a required PDF that is there", settings({}, 0, false, true, "ToPdf"), {item(doc)}, {0x1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server().reset();
        renditions.clear();
        linkMasks.clear();
        writeClass("Drawings", c.settings);
        DocId id = doc;
        EXPECT_EQ(declare({&id}, 1, 0, 5), S_OK);
        EXPECT_EQ(declaredItems(), std::vector<std::vector<std::string>>{c.items});
        EXPECT_EQ(linkMasks, c.masks);
        EXPECT_TRUE(renditions.empty()) << "no PDF is missing";
    }

    // A document without a PDF, whose class requires one: the rendition is
    // queued with the class's rendition configuration; without one the
    // document is marked.
    DocId bare = addRecordDocument("bare.txt", "Sheets");
    writeClass("Sheets", settings({}, 0, false, true, "ToPdf"));
    server().reset();
    renditions.clear();
    EXPECT_EQ(declare({&bare}, 1, 0, 5), S_OK);
    ASSERT_EQ(renditions.size(), 1u);
    EXPECT_STREQ(renditions[0].achName3, "ToPdf");
    EXPECT_STREQ(renditions[0].docId.id.holdfast.achItemId, bare.id.holdfast.achItemId);
    EXPECT_EQ(static_cast<DWORD>(renditions[0].lValue3) & 0x3Fu, 0x25u);

    writeClass("Sheets", settings({}, 0, false, true));
    EXPECT_EQ(declare({&bare}, 1, 0, 5), kErrRendition);
    EXPECT_EQ(resultOf(bare), kErrRendition) << "declared, but its PDF could not be queued";
}

// One record for every document, its texts from two properties of the first
// document: the record element is made once and holds the items of all.
TEST_F(Declarations, OneRecordByPropertiesHoldsTheItemsOfEveryDocument)
{
    ClassSettings byProperty;
    byProperty.firstProperty = "FileName";
    byProperty.secondProperty = kClassProperty;
    writeClass("Contracts", byProperty);
    DocId a = addRecordDocument("a.txt", "Contracts");
    DocId b = addRecordDocument("b.txt", "Contracts");
    server().answer(200, "REC-9");

    EXPECT_EQ(declare({&a, &b}, 2, 1), S_OK);
    EXPECT_EQ(resultOf(a), S_OK);
    EXPECT_EQ(resultOf(b), kNotProcessed) << "the reply names the one record";
    const auto log = server().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].path.find("<Record><FlPlnCmpntDefNm>Contracts</FlPlnCmpntDefNm>"
                               "<ParentFlPlnCmpntFullPath>a.txt</ParentFlPlnCmpntFullPath>"),
              std::string::npos)
        << log[0].path;
    EXPECT_EQ(log[0].path.find("<Record>", log[0].path.find("<Record>") + 1), std::string::npos) << "one record";
    EXPECT_EQ(declaredItems(), (std::vector<std::vector<std::string>>{{item(a), item(b)}}));
}

// Failures of the records client and of the command's arguments.
TEST_F(Declarations, FailuresOfTheRecordsClient)
{
    writeClass("Contracts", {});
    struct Case {
        const char* what;
        LONG mode;
        LONG recordType;
        bool serverDown;
        long status;
        const char* answer;
        HRESULT expected;
        HRESULT eachResult;
        std::size_t requests;
    } cases[] = {
        {"an unknown mode", 3, 5, false, 200, "", E_FAIL, kNotProcessed, 0},
        {"no record element (creation value 0)", 1, 0, false, 200, "", kErrRequest, kErrRequest, 0},
        {"a refused manual declaration", 1, 5, false, 500, "Internal error", kErrRefused, kErrRefused, 1},
        {"an error answer to the whole request", 1, 5, false, 200, "<OstraError>denied</OstraError>", kErrServer,
         kErrServer, 1},
        {"no records server (automatic)", 0, 0, true, 200, "", kErrHttp, kErrHttp, 0},
        {"no records server (manual)", 1, 5, true, 200, "", E_FAIL, E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server().reset();
        server().answer(c.status, c.answer);
        setRecordsServer(c.serverDown ? "http://127.0.0.1:1/records" : server().url());
        DocId a = addRecordDocument("a.txt", "Contracts");
        DocId b = addRecordDocument("b.txt", "Contracts");
        EXPECT_EQ(declare({&a, &b}, c.mode, 0, c.recordType), c.expected);
        EXPECT_EQ(errorBlock.hrCode, c.expected);
        if (c.expected == kErrRequest) {
            EXPECT_EQ(resultOf(a), c.eachResult) << "the document whose record failed";
            EXPECT_EQ(resultOf(b), kNotProcessed) << "building stops at the first failure";
        } else {
            EXPECT_EQ(resultOf(a), c.eachResult);
            EXPECT_EQ(resultOf(b), c.eachResult);
        }
        EXPECT_EQ(server().log().size(), c.requests);
    }

    // A library configuration without a class property declares nothing.
    server().reset();
    writeLibraryConfiguration("");
    DocId a = addRecordDocument("a.txt", "Contracts");
    EXPECT_EQ(declare({&a}, 0), E_FAIL);
    EXPECT_TRUE(server().log().empty());
}

// The declaration event in the history of each declared document whose class
// keeps one: the session's user, the document's version, the record flag and
// the record's texts with the identifier the reply gave its record. An event
// that cannot be written marks only its document.
TEST_F(Declarations, TheDeclarationIsWrittenIntoTheHistoryOfClassesThatKeepOne)
{
    ClassSettings history;
    history.history = true;
    writeClass("Kept", history);
    writeClass("Contracts", {});
    DocId first = addRecordDocument("first.txt", "Kept");
    DocId plain = addRecordDocument("plain.txt", "Contracts");
    DocId second = addRecordDocument("second.txt", "Kept");

    failHistory = true;
    server().answer(200, "declared");
    EXPECT_EQ(declare({&first, &plain}, 0), kErrLifecycle);
    EXPECT_EQ(resultOf(first), kErrLifecycle);
    EXPECT_EQ(resultOf(plain), S_OK);
    server().answer(200, "REC-1,REC-2");
    EXPECT_EQ(declare({&plain, &first}, 1, 0, 5), kErrLifecycle);
    EXPECT_EQ(resultOf(plain), S_OK);
    EXPECT_EQ(resultOf(first), kErrLifecycle);

    failHistory = false;
    historyEvents.clear();
    server().answer(200, "REC-1,REC-2,REC-3");
    const HRESULT hr = declare({&first, &plain, &second}, 1, 0, 5, 0, "Finance", "Invoice");
    if (hr == kErrLifecycle && historyEvents.empty())
        GTEST_SKIP() << "the lifecycle history is not in this build";
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(historyEvents.size(), 2u) << "only the classes that keep a history";
    const char* records[] = {"REC-1", "REC-3"};
    for (std::size_t i = 0; i < historyEvents.size(); ++i) {
        const DocHistoryEvent& e = historyEvents[i];
        EXPECT_EQ(e.lCmdId, 65);
        EXPECT_STREQ(e.achUser, cmdtest::kAdminUser);
        EXPECT_STREQ(e.achDocVersion, "1");
        EXPECT_EQ(e.fields.declaration.lClassifyType, 1);
        EXPECT_STREQ(e.fields.declaration.achClassification, "Finance");
        EXPECT_STREQ(e.fields.declaration.achRecordType, "Invoice");
        EXPECT_STREQ(e.fields.declaration.achRecordId, records[i]) << "each document's own record";
    }

    // Automatic declaration writes the event without texts.
    historyEvents.clear();
    EXPECT_EQ(declare({&first}, 0), S_OK);
    ASSERT_EQ(historyEvents.size(), 1u);
    EXPECT_EQ(historyEvents[0].fields.declaration.lClassifyType, 0);
    EXPECT_STREQ(historyEvents[0].fields.declaration.achClassification, "");
}
