// Tests of the records-management client against a records server stand-in:
// a Python HTTP server on 127.0.0.1 started for the test program.
#include "library/ter/kwendo.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/base64.h"
#include "core/util/encryption.h"
#include "core/util/vyxlist.h"
#include "core/objects/tests/fake_driver.h"
#include "tests/support/exports.h"
#include "tests/support/scriptserver.h"
#include "library/ter/tests/fuzz/answers_input.h"

#include <fstream>
#include <sstream>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kUser[] = "alice";
// Holds an ampersand and a colon, which have a meaning in URLs and in the user and password pair,
// so wrong escaping or splitting would show in the comparisons.
constexpr char kPassword[] = "s3cr&t:pw";

// The records server stand-in: a child process that ends when its input closes.
class RecordsServer {
public:
    int port() const { return server_.port(); }
    std::string base() const { return server_.base(); }

    // The status and body of the following answers.
    void answer(long status, const std::string& body) const
    {
        // The status travels in a header and the body as the request's body, so that an empty
        // answer can be set too.
        server_.request("/__answer", &body, {"X-Status: " + std::to_string(status)});
    }
    // The last request: method, path and query, Authorization ("-": none), body.
    std::vector<std::string> last() const
    {
        const std::string text = server_.request("/__last", nullptr);
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Three lines are cut off and whatever follows is the body, which may itself contain line
        // breaks. When a line is missing, start stays at the end of the text and the remaining
        // entries come out empty, so callers can index all four: "GET\n/x\n-\n<b>" gives GET, /x,
        // - and <b>.
        for (int i = 0; i < 3; ++i) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        lines.push_back(text.substr(start));
        return lines;
    }

private:
    qantest::ScriptServer server_{QAN_TER_TEST_SERVER};
};

const RecordsServer& server()
{
    // Started on first use and shared by the tests in this program. The answer set and the last
    // request thus outlive a single test, which is why SetUp sets the answer again.
    static RecordsServer instance;
    return instance;
}

// A missing answer reads as "(null)" and an empty one as "", so a comparison tells them apart.
std::string text(BSTR value) { return value ? plat::bstrToUtf8(value) : std::string("(null)"); }

std::string percent(const std::string& value)
{
    // Escapes every byte outside letters, digits and - . _ ~. The result is allocated by libcurl
    // and must go back through curl_free.
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    std::string out = escaped;
    curl_free(escaped);
    return out;
}

class TerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(server().port(), 0) << "the records server stand-in did not start";
        session_.hdr.libType = 3;
        std::strcpy(session_.holdfast.achUser, kUser);
        // The blank, the ampersand and the equals sign would break the query if they were not
        // escaped; the expected form is hf%20store%26x%3D1.
        std::strcpy(session_.holdfast.achLibrarySystem, "hf store&x=1");
        DWORD size = sizeof session_.holdfast.achPassword;
        // The length leaves out the terminating zero, which would otherwise become part of the
        // password.
        ASSERT_TRUE(vyxutil_utlStringEncrypt(session_.holdfast.achPassword, &size, kPassword,
                                             sizeof kPassword - 1, nullptr, 0));
        servlet("/rm/servlet");
        server().answer(200, "");
    }
    void servlet(const std::string& path)
    {
        // An empty path gives an empty address and not the server's base. The temporary string
        // lives until snprintf has copied it.
        std::snprintf(configuration_.achRecordsServletUrl, sizeof configuration_.achRecordsServletUrl, "%s",
                      (path.empty() ? std::string() : server().base() + path).c_str());
    }
    static DocId docId(const char* item)
    {
        DocId id{};
        id.lLibType = 3;
        std::snprintf(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, "%s", item);
        return id;
    }
    static std::string basicAuth()
    {
        // HTTP Basic authentication divides the pair at its first colon, so the colon within the
        // password does no harm.
        const std::string pair = std::string(kUser) + ":" + kPassword;
        // The pair is 5 + 1 + 9 = 15 bytes, which Base64 turns into 20 characters, well within 64.
        // A longer user or password above needs this checked again.
        char encoded[64] = {};
        DWORD length = 0;
        vyxutil_base64EncodeBuffer(encoded, &length, reinterpret_cast<const BYTE*>(pair.data()),
                                   static_cast<DWORD>(pair.size()));
        return "Basic " + std::string(encoded, length);
    }

    LibSession session_;
    LibCfg configuration_{};
};

// Owns the entries that a query fills in. at() does not check the index, so a test asserts the
// count before it reads.
struct ValueList {
    utlVyxList list{};
    ~ValueList() { vyxdmobj_ValueListFree(&list); }
    std::string at(DWORD i) const { return static_cast<const ValueEntry*>(list.pArray.get())[i].achValue; }
};

// ---- Requests and their URLs ---------------------------------------------------

TEST_F(TerTest, EveryCommandHasItsUrlFormAndCredentialsOnlyWhenItNamesTheUser)
{
    // This id and the next carry characters that end or split a query part when left bare: & and =
    // here, # in the other.
    const DocId declared = docId("A&B=C 1");
    const DocId added = docId("R#2");
    const std::string host = "&Host=hf%20store%26x%3D1&UserID=alice";
    // One command with the query it must produce and whether it must carry the user's credentials.
    // The calls capture the locals below by reference, so these have to outlive the table.
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        std::string query;
        bool credentials;
    };
    BSTR answer = nullptr;
    ValueList names, second;
    std::vector<LONG> ids(kKwendoMaxIds);
    utlVyxList records{};
    std::vector<char> security(kKwendoSecurityBufferSize);
    const Case cases[] = {
        {"auto", [&] { return kwendo_AutoDeclare(nullptr, &session_, &configuration_, &declared, &answer); },
         "Cmd=OstraSetAutoDeclare" + host + "&ItemID=A%26B%3DC%201", true},
        {"add", [&] {
             return kwendo_AddToExistingRecord(nullptr, &session_, &configuration_, &declared, &added, &answer);
         },
         "Cmd=OstraAddItemToRecord" + host + "&ItemID=A%26B%3DC%201&NewItemID=R%232", true},
        {"manual", [&] { return kwendo_GetManualURL(nullptr, &session_, &configuration_, &answer); },
         "Cmd=OstraGetManualDeclareURL", false},
        {"view", [&] { return kwendo_GetViewURL(nullptr, &session_, &configuration_, &answer); },
         "Cmd=OstraGetViewRecordURL", false},
        {"views", [&] {
             return kwendo_GetFilePlanViews(nullptr, &session_, &configuration_, &names.list, &second.list,
                                            ids.data());
         },
         "Cmd=OstraGetFilePlanViews" + host, true},
        {"children", [&] {
             return kwendo_GetChildComponents(nullptr, &session_, &configuration_, &names.list, &second.list,
                                              ids.data(), -1, 7);
         },
         "Cmd=OstraGetComponentInfo" + host + "&ViewID=7&ParentID=-1&ExcludeRecord=Y", true},
        {"allowed", [&] {
             return kwendo_GetAllowableRecordTypes(nullptr, &session_, &configuration_, &names.list, ids.data(), 5,
                                                   7);
         },
         "Cmd=OstraGetAllowedComponents" + host + "&ViewID=7&ComponentID=5", true},
        {"open data", [&] {
             return kwendo_GetRMRecordOpenData(nullptr, &session_, &configuration_, &declared, &records,
                                               security.data());
         },
         "Cmd=OstraGetRecordOpenData" + host + "&ItemID=A%26B%3DC%201", true},
    };
    server().answer(200, "<Answer/>");
    // One servlet address without a query and one that already has one. The command is joined with
    // ? in the first case and with & in the second, giving /rm/servlet?Cmd= and
    // /rm/servlet?site=1&Cmd=.
    for (const char* path : {"/rm/servlet", "/rm/servlet?site=1"}) {
        servlet(path);
        const std::string prefix = std::string(path) + (std::strchr(path, '?') ? "&" : "?");
        for (const Case& c : cases) {
            // The result is left aside because this test is about the request sent; the queries
            // may well refuse so bare an answer.
            c.call();
            // Commands that give no text leave answer null, which SysFreeString accepts.
            plat::SysFreeString(answer);
            answer = nullptr;
            const auto request = server().last();
            EXPECT_EQ(request[0], "GET") << c.what;
            EXPECT_EQ(request[1], prefix + c.query) << c.what;
            EXPECT_EQ(request[2], c.credentials ? basicAuth() : "-") << c.what;
            // These four characters are the same with and without percent encoding, so the search
            // finds the password in either form.
            EXPECT_EQ(request[1].find("s3cr"), std::string::npos) << c.what;
        }
    }
    vyxutil_utlVyxListFree(&records, nullptr, sizeof(KwendoRecordOpenData));
}

// The status is judged before the text: a 404 whose body is Ostra counts as an HTTP error. With
// status 200, an answer that starts with OstraError fails for all three requests. An OstraError
// element further inside fails only kwendo_Declare, and the bare word Ostra within a text fails
// none.
TEST_F(TerTest, AnswersAndTheirResults)
{
    const DocId id = docId("D1");
    struct Case {
        long status;
        const char* body;
        HRESULT declare;   // kwendo_Declare tests for the error element
        HRESULT others;    // the others test the start of the answer
    };
    const Case cases[] = {
        {200, "<Done id=\"7\"/>", 0, 0},
        {200, "", 0, 0},
        {200, "OstraError: no such record", KWENDO_E_OSTRA_ERROR, KWENDO_E_OSTRA_ERROR},
        {200, "<Answer><OstraError>bad class</OstraError></Answer>", KWENDO_E_OSTRA_ERROR, 0},
        {200, "<Answer>Ostra is the product's name</Answer>", 0, 0},
        {500, "the records engine is down", KWENDO_E_HTTP_STATUS, KWENDO_E_HTTP_STATUS},
        {404, "Ostra", KWENDO_E_HTTP_STATUS, KWENDO_E_HTTP_STATUS},
    };
    BSTR request = plat::bstrFromUtf8("<Request/>");
    for (const Case& c : cases) {
        server().answer(c.status, c.body);
        BSTR answer = nullptr;
        EXPECT_EQ(kwendo_Declare(nullptr, &session_, &configuration_, request, &answer), c.declare) << c.body;
        // The body is handed back with an error too, so the caller can show what the server said.
        EXPECT_EQ(text(answer), c.body);
        plat::SysFreeString(answer);
        answer = nullptr;
        EXPECT_EQ(kwendo_AutoDeclare(nullptr, &session_, &configuration_, &id, &answer), c.others) << c.body;
        ASSERT_NE(answer, nullptr) << c.body;   // also an empty answer is handed back
        EXPECT_EQ(text(answer), c.body);
        plat::SysFreeString(answer);
        answer = nullptr;
        EXPECT_EQ(kwendo_GetViewURL(nullptr, &session_, &configuration_, &answer), c.others) << c.body;
        EXPECT_EQ(text(answer), c.body);
        plat::SysFreeString(answer);
    }
    plat::SysFreeString(request);
}

TEST_F(TerTest, AServerThatCannotBeReachedIsAFailedExchange)
{
    const DocId id = docId("D1");
    // One address where no server is expected to listen and one that is empty; both must give the
    // same results.
    for (const char* url : {"http://127.0.0.1:1/rm", ""}) {
        std::snprintf(configuration_.achRecordsServletUrl, sizeof configuration_.achRecordsServletUrl, "%s", url);
        // A marker in the output shows whether a request touches it. kwendo_Declare and
        // kwendo_AddToExistingRecord must leave the pointer as it was, so it is compared by
        // address and freed once at the end.
        BSTR kept = plat::bstrFromUtf8("kept");
        BSTR answer = kept;
        EXPECT_EQ(kwendo_Declare(nullptr, &session_, &configuration_, nullptr, &answer), E_FAIL) << url;
        EXPECT_EQ(answer, kept);
        EXPECT_EQ(kwendo_AddToExistingRecord(nullptr, &session_, &configuration_, &id, &id, &answer), E_FAIL);
        EXPECT_EQ(answer, kept);
        plat::SysFreeString(kept);
        // kwendo_AutoDeclare behaves differently: it writes a description of the failure, so it
        // starts from null and its text is freed separately.
        answer = nullptr;
        EXPECT_EQ(kwendo_AutoDeclare(nullptr, &session_, &configuration_, &id, &answer), KWENDO_E_HTTP_FAILED);
        EXPECT_NE(answer, nullptr) << "the description of the failure";
        plat::SysFreeString(answer);
        ValueList names, second;
        std::vector<LONG> ids(kKwendoMaxIds);
        EXPECT_EQ(kwendo_GetFilePlanViews(nullptr, &session_, &configuration_, &names.list, &second.list,
                                          ids.data()),
                  KWENDO_E_HTTP_FAILED);
    }
}

TEST_F(TerTest, APasswordThatCannotBeReadSendsNothing)
{
    // Not a value that the encryption produced, so reading it back must fail.
    std::strcpy(session_.holdfast.achPassword, "zz");
    server().answer(200, "fresh");
    BSTR answer = nullptr;
    // Puts a known request on record at the server. This command needs no credentials and so gets
    // through with the unreadable password.
    kwendo_GetManualURL(nullptr, &session_, &configuration_, &answer);
    plat::SysFreeString(answer);
    answer = nullptr;
    const auto before = server().last();
    const DocId id = docId("D9");
    EXPECT_EQ(kwendo_AutoDeclare(nullptr, &session_, &configuration_, &id, &answer), E_FAIL);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(server().last(), before);
}

// ---- The declaration request ---------------------------------------------------

TEST_F(TerTest, TheDeclarationRequestIsExactAndTravelsEncoded)
{
    plat::IUnknown* document = nullptr;
    ASSERT_EQ(kwendo_InitDeclareXML(nullptr, &document), 0);
    BSTR out = nullptr;
    // A new document already has its root element, and the text leaves out the XML declaration.
    ASSERT_EQ(kwendo_ConvertXMLtoBSTR(nullptr, document, &out), 0);
    EXPECT_EQ(text(out), "<Request/>");
    plat::SysFreeString(out);

    // Must start as null, since kwendo_CreateRecord releases whatever handle it finds there.
    plat::IUnknown* record = nullptr;
    ASSERT_EQ(kwendo_CreateRecord(nullptr, document, &record, 12, 34), 0);
    utlVyxList docIds{};
    // The second id needs escaping as XML, and later the whole request needs escaping again for
    // the URL.
    for (const char* item : {"A1", "B2&<x>"}) {
        const DocId id = docId(item);
        ASSERT_EQ(vyxutil_utlVyxListAdd(&docIds, &id, sizeof id), 0);
    }
    EXPECT_EQ(kwendo_AddRecordItems(nullptr, document, record, &docIds), 0);
    // Reuses the slot without releasing it first: the call does that, and the first Record stays
    // in the request. The empty type name must still appear as an element, and quotation marks in
    // a text stay unescaped.
    ASSERT_EQ(kwendo_CreateRecordByProp(nullptr, document, &record, "", "Plan/Legal & \"Tax\""), 0);
    // A null list is allowed and leaves Items empty.
    EXPECT_EQ(kwendo_AddRecordItems(nullptr, document, record, nullptr), 0);
    ASSERT_EQ(kwendo_CreateRecord(nullptr, document, &record, -1, 0), 0);
    // The last handle goes before the text is made, which shows that the document and not the
    // handle owns the Record.
    record->Release();
    vyxutil_utlVyxListFree(&docIds, nullptr, sizeof(DocId));

    ASSERT_EQ(kwendo_ConvertXMLtoBSTR(nullptr, document, &out), 0);
    const std::string expected =
        "<Request><Record><FlPlnCmpntDefID>12</FlPlnCmpntDefID><ParentFlPlnCmpntID>34</ParentFlPlnCmpntID>"
        "<Items><Item>A1</Item><Item>B2&amp;&lt;x&gt;</Item></Items></Record>"
        "<Record><FlPlnCmpntDefNm></FlPlnCmpntDefNm><ParentFlPlnCmpntFullPath>Plan/Legal &amp; \"Tax\""
        "</ParentFlPlnCmpntFullPath><Items/></Record>"
        "<Record><FlPlnCmpntDefID>-1</FlPlnCmpntDefID><ParentFlPlnCmpntID>0</ParentFlPlnCmpntID><Items/></Record>"
        "</Request>";
    // Compared as a whole, so order, escaping and the absence of line breaks all count. An empty
    // text gives a pair of tags, an element without text the short form.
    EXPECT_EQ(text(out), expected);

    server().answer(200, "<Declared/>");
    BSTR answer = nullptr;
    EXPECT_EQ(kwendo_Declare(nullptr, &session_, &configuration_, out, &answer), 0);
    EXPECT_EQ(text(answer), "<Declared/>");
    const auto request = server().last();
    // The request travels in the URL as the XML parameter, percent-encoded as a whole: the &amp;
    // of the text becomes %26amp%3B.
    EXPECT_EQ(request[1], "/rm/servlet?Cmd=OstraDeclare&Host=hf%20store%26x%3D1&UserID=alice&XML=" +
                              percent(expected));
    EXPECT_EQ(request[2], basicAuth());
    plat::SysFreeString(answer);
    plat::SysFreeString(out);

    EXPECT_EQ(kwendo_TerminateXML(nullptr, &document), 0);
    EXPECT_EQ(document, nullptr);
    // The handle is null by now, and ending once more still succeeds.
    EXPECT_EQ(kwendo_TerminateXML(nullptr, &document), 0);
}

TEST_F(TerTest, RecordHandlesAndFailures)
{
    plat::IUnknown* document = nullptr;
    ASSERT_EQ(kwendo_InitDeclareXML(nullptr, &document), 0);
    plat::IUnknown* record = nullptr;
    ASSERT_EQ(kwendo_CreateRecord(nullptr, document, &record, 1, 2), 0);
    // A record handle is no document and a document handle no record.
    EXPECT_EQ(kwendo_CreateRecord(nullptr, record, &record, 1, 2), E_FAIL);
    // The same variable was document and slot. The slot was emptied before the handle was found to
    // be no document, so the caller is left with null and the old record is freed once.
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(kwendo_AddRecordItems(nullptr, document, document, nullptr), E_FAIL);
    // The output pointer is checked before the document, so with both missing the result is
    // E_POINTER and not E_FAIL.
    EXPECT_EQ(kwendo_ConvertXMLtoBSTR(nullptr, nullptr, nullptr), E_POINTER);
    // A text that is not UTF-8 is refused, not written into the request.
    EXPECT_EQ(kwendo_CreateRecordByProp(nullptr, document, &record, "bad \xff", "p"), E_FAIL);
    EXPECT_EQ(record, nullptr);
    // The record handle keeps its document alive after the caller frees it.
    ASSERT_EQ(kwendo_CreateRecord(nullptr, document, &record, 3, 4), 0);
    // Gives up only the caller's reference; the record holds another, so the tree is still there.
    EXPECT_EQ(kwendo_TerminateXML(nullptr, &document), 0);
    const DocId id = docId("Z");
    utlVyxList docIds{};
    ASSERT_EQ(vyxutil_utlVyxListAdd(&docIds, &id, sizeof id), 0);
    plat::IUnknown* stray = nullptr;
    // A live record does not make up for a missing document handle: both are needed, and the
    // record must belong to the document named.
    EXPECT_EQ(kwendo_AddRecordItems(nullptr, stray, record, &docIds), E_FAIL);
    // Drops the last reference on the record and, through its destructor, the last one on the
    // document.
    record->Release();
    vyxutil_utlVyxListFree(&docIds, nullptr, sizeof(DocId));
}

TEST_F(TerTest, ADeclarationTooLongForTheUrlIsRefusedNotCut)
{
    server().answer(200, "earlier");
    BSTR answer = nullptr;
    // Sets the last request to a known one, against which the refusal is then compared.
    kwendo_GetManualURL(nullptr, &session_, &configuration_, &answer);
    plat::SysFreeString(answer);
    answer = nullptr;
    const auto before = server().last();
    // The request goes into the URL, so its length is limited. Cutting it would send broken XML,
    // hence the whole call must fail.
    BSTR request = plat::bstrFromUtf8("<Request>" + std::string(2000, 'x') + "</Request>");
    EXPECT_EQ(kwendo_Declare(nullptr, &session_, &configuration_, request, &answer), E_FAIL);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(server().last(), before) << "nothing was sent";
    plat::SysFreeString(request);
}

// ---- File plan and record queries ---------------------------------------------

TEST_F(TerTest, FilePlanViewsComponentsAndRecordTypes)
{
    // The first view has an id that only begins with digits, the second has none and a name of 200
    // letters. The line breaks between the elements must not disturb the reading.
    server().answer(200,
                    "<Views>\n  <View FlPlnViewNm=\"Legal\" FlPlnViewID=\"12abc\"/>\n"
                    "  <View FlPlnViewNm=\"" + std::string(200, 'n') + "\"/>\n</Views>\n");
    ValueList names, second;
    // Filled with -9, so that the 0 expected for the view without an id is known to have been
    // written.
    std::vector<LONG> ids(kKwendoMaxIds, -9);
    ASSERT_EQ(kwendo_GetFilePlanViews(nullptr, &session_, &configuration_, &names.list, &second.list, ids.data()), 0);
    ASSERT_EQ(names.list.dwNumInList, 2u);
    ASSERT_EQ(second.list.dwNumInList, 2u);
    EXPECT_EQ(names.at(0), "Legal");
    EXPECT_EQ(ids[0], 12);
    // A name longer than its field is cut, here from 200 letters to 132, and the view is still
    // listed.
    EXPECT_EQ(names.at(1), std::string(132, 'n'));
    EXPECT_EQ(ids[1], 0);
    // The lists stay in step: a view without a value for the second list gets an empty entry
    // there.
    EXPECT_EQ(second.at(1), "");

    // The element of type 2 is a record type and must be left out of the components. The last id
    // is too large for a LONG.
    server().answer(200,
                    "<C><X FlPlnCmpntDefTyp=\"1\" FlPlnCmpntNm=\"a\" FlPlnCmpntTtl=\"A\" FlPlnCmpntID=\"-4\"/>"
                    "<X FlPlnCmpntDefTyp=\"2\" FlPlnCmpntNm=\"rec\" FlPlnCmpntID=\"9\"/>"
                    "<X FlPlnCmpntDefTyp=\"3\" FlPlnCmpntNm=\"b\" FlPlnCmpntTtl=\"B\" FlPlnCmpntID=\"99999999999\"/>"
                    "</C>");
    ValueList children, titles;
    ASSERT_EQ(kwendo_GetChildComponents(nullptr, &session_, &configuration_, &children.list, &titles.list,
                                        ids.data(), 0, 1),
              0);
    ASSERT_EQ(children.list.dwNumInList, 2u);
    EXPECT_EQ(children.at(1), "b");
    EXPECT_EQ(titles.at(1), "B");
    // Ids are placed by position in the list and not in the answer: "b" is the third element but
    // the second one kept, so its id is in ids[1].
    EXPECT_EQ(ids[0], -4);
    // 99999999999 does not fit and becomes the largest LONG instead of wrapping round.
    EXPECT_EQ(ids[1], 2147483647);

    // Here the choice is reversed and only type 2 is kept, so "f" is left out. Text between the
    // elements ends the walk, so the element with target id 7 is not reached.
    server().answer(200, "<A><D FlPlnCmpntDefTgtID=\"5\" FlPlnCmpntDefTyp=\"1\" FlPlnCmpntDefNm=\"f\"/>"
                         "<D FlPlnCmpntDefTgtID=\"6\" FlPlnCmpntDefTyp=\"2\" FlPlnCmpntDefNm=\"Invoice\"/>"
                         "text ends the walk<D FlPlnCmpntDefTgtID=\"7\" FlPlnCmpntDefTyp=\"2\"/></A>");
    ValueList types;
    ASSERT_EQ(kwendo_GetAllowableRecordTypes(nullptr, &session_, &configuration_, &types.list, ids.data(), 1, 1), 0);
    ASSERT_EQ(types.list.dwNumInList, 1u);
    EXPECT_EQ(types.at(0), "Invoice");
    EXPECT_EQ(ids[0], 6);
}

TEST_F(TerTest, AnswersLongerThanTheCallersArraysAreCut)
{
    std::string body = "<Views>";
    // 1500 views are more than the arrays take. Name and id carry the same number, so a shift
    // between the two would show.
    for (int i = 0; i < 1500; ++i)
        body += "<V FlPlnViewNm=\"v" + std::to_string(i) + "\" FlPlnViewID=\"" + std::to_string(i) + "\"/>";
    server().answer(200, body + "</Views>");
    ValueList names, second;
    std::vector<LONG> ids(kKwendoMaxIds);   // exactly what the callers supply
    ASSERT_EQ(kwendo_GetFilePlanViews(nullptr, &session_, &configuration_, &names.list, &second.list, ids.data()), 0);
    // The surplus is dropped and the call still succeeds, as the caller's id array has no place
    // for more.
    EXPECT_EQ(names.list.dwNumInList, kKwendoMaxIds);
    EXPECT_EQ(second.list.dwNumInList, kKwendoMaxIds);
    EXPECT_EQ(ids[999], 999);
    EXPECT_EQ(names.at(999), "v999");
}

TEST_F(TerTest, RecordOpenData)
{
    // The entries try the marking of a record's own id within its versions, a tag in lower case,
    // an unknown element in between and two security descriptors, the later of which must win.
    server().answer(200,
                    "<R><Records>"
                    "<Item RecordID=\"R2\" Versions=\"R1,R2,R3\"/>"
                    "<SecurityDescriptors Access=\"old\">first</SecurityDescriptors>"
                    "<item RecordID=\"R2\" Versions=\"R22,R2\"/>"
                    "<Other/>"
                    "<Item RecordID=\"R2\" Versions=\"R1,R23\"/>"
                    "<Item RecordID=\"V7\" Versions=\"V7\"/>"
                    "<SecurityDescriptors Access=\"read\">owner:<b>full</b></SecurityDescriptors>"
                    "</Records></R>");
    const DocId id = docId("D1");
    utlVyxList records{};
    // Filled with x and not with zeros, so the comparisons below hold only if the call ends both
    // texts itself.
    std::vector<char> security(kKwendoSecurityBufferSize, 'x');
    ASSERT_EQ(kwendo_GetRMRecordOpenData(nullptr, &session_, &configuration_, &id, &records, security.data()), 0);
    ASSERT_EQ(records.dwNumInList, 4u);
    const auto* entries = static_cast<const KwendoRecordOpenData*>(records.pArray.get());
    // The own id is set in angle brackets where it stands as a whole list entry: with R2, "R22,R2"
    // becomes "R22,<R2>" and "R1,R23" stays as it is. A list with a single version is not marked
    // and gives 0 for several.
    const struct {
        const char* versions;
        LONG several;
    } expected[] = {{"R1,<R2>,R3", 1}, {"R22,<R2>", 1}, {"R1,R23", 1}, {"V7", 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(entries[i].achVersions, expected[i].versions) << i;
        EXPECT_EQ(entries[i].lSeveralVersions, expected[i].several) << i;
    }
    EXPECT_STREQ(entries[3].achRecordId, "V7");
    // The text of nested elements is joined, so owner:<b>full</b> reads owner:full. The Access
    // attribute goes to the second part of the buffer.
    EXPECT_STREQ(security.data(), "owner:full");
    EXPECT_STREQ(security.data() + kKwendoSecurityTextSize, "read");
    // Empties the list, which the calls below fill again and whose count they check.
    vyxutil_utlVyxListFree(&records, nullptr, sizeof(KwendoRecordOpenData));

    // Answers without a usable record: no item at all, text in front of Records, no XML, and text
    // in front of the first item. Each must fail and leave the list empty.
    for (const char* body : {"<R><Records><Other/></Records></R>", "<R>text<Records/></R>", "not xml <",
                             "<R><Records>text<Item RecordID=\"1\"/></Records></R>"}) {
        server().answer(200, body);
        EXPECT_EQ(kwendo_GetRMRecordOpenData(nullptr, &session_, &configuration_, &id, &records, security.data()),
                  E_FAIL)
            << body;
        EXPECT_EQ(records.dwNumInList, 0u) << body;
    }
    server().answer(200, "Ostra: unknown item");
    EXPECT_EQ(kwendo_GetRMRecordOpenData(nullptr, &session_, &configuration_, &id, &records, security.data()),
              KWENDO_E_OSTRA_ERROR);
    // The body is well-formed XML, yet the status alone decides.
    server().answer(503, "<R/>");
    EXPECT_EQ(kwendo_GetRMRecordOpenData(nullptr, &session_, &configuration_, &id, &records, security.data()),
              KWENDO_E_HTTP_STATUS);
}

// ---- Library log and traces ------------------------------------------------------

class LoggingDriver : public objtest::FakeDriver {
public:
    // Turns the library log on, so that the operations write their start and end lines.
    HRESULT get_LoggingEnabled(VARIANT_BOOL* enabled) override
    {
        *enabled = VARIANT_TRUE;
        return 0;
    }
    // Hands out a newly allocated name at each call. The test looks for this file in the log
    // folder of the test's data home.
    HRESULT get_LogFileName(BSTR* fileName) override
    {
        *fileName = plat::bstrFromUtf8("ter_library.log");
        return 0;
    }
};

// A file that cannot be opened gives an empty text, so a missing log shows up as a failed search
// in the test.
std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(TerTest, TheLibraryLogBracketsEachOperationAndNoTraceHoldsThePassword)
{
    // Set before the call so that the traces are written in detail, which gives the search for the
    // password something to look through.
    qantest::ScopedEnvironment level("QAN_TRACE_LEVEL", "6");
    auto* driver = new LoggingDriver();
    // A refused login is the case where a log would be most tempted to show the credentials.
    server().answer(401, "who are you");
    const DocId id = docId("D1");
    BSTR answer = nullptr;
    EXPECT_EQ(kwendo_AutoDeclare(driver, &session_, &configuration_, &id, &answer), KWENDO_E_HTTP_STATUS);
    plat::SysFreeString(answer);
    driver->Release();

    const std::string log = fileText(qantest::dataHome() / "log" / "ter_library.log");
    const auto at = [&](const char* line) { return log.find(line); };
    ASSERT_NE(at("kwendo_AutoDeclare - start"), std::string::npos) << log;
    // The building of the URL is a step within the operation, so its start and end lines must both
    // lie between the operation's own.
    EXPECT_LT(at("kwendo_AutoDeclare - start"), at("kwendo_BuildAutoDeclareURL - start"));
    EXPECT_LT(at("kwendo_BuildAutoDeclareURL - start"), at("kwendo_BuildAutoDeclareURL - end, result 0x0,"));
    EXPECT_LT(at("kwendo_BuildAutoDeclareURL - end"), at("kwendo_AutoDeclare - end, result 0x80045205,"));

    const std::string traces = fileText(qantest::dataHome() / "logs" / "QanTraceLog.log");
    EXPECT_NE(traces.find("kwendo_AutoDeclare - entered"), std::string::npos);
    EXPECT_NE(traces.find("iStatus:"), std::string::npos);
    // Drops the six characters of "Basic " and keeps the encoded pair, which reveals the password
    // as surely as the plain text does.
    const std::string secret = basicAuth().substr(6);
    for (const std::string& text : {log, traces}) {
        EXPECT_EQ(text.find(kPassword), std::string::npos);
        EXPECT_EQ(text.find(secret), std::string::npos);
    }
}

// An answer whose entities would grow without end is refused, not expanded.
TEST_F(TerTest, EntityExpansionInAnAnswerIsBounded)
{
    std::string body = "<?xml version=\"1.0\"?><!DOCTYPE V [<!ENTITY a \"aaaaaaaaaa\">";
    char previous = 'a';
    // Each entity from b to k refers ten times to the one before. With a at 10 characters, b
    // stands for 100 and k, ten steps on, for 100,000,000,000, from a document of well under a
    // thousand characters.
    for (char name = 'b'; name <= 'k'; ++name) {
        body += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            body += std::string("&") + previous + ";";
        body += "\">";
        previous = name;
    }
    body += "]><V><W FlPlnViewNm=\"&k;\" FlPlnViewID=\"1\"/></V>";
    server().answer(200, body);
    ValueList names, second;
    std::vector<LONG> ids(kKwendoMaxIds);
    const HRESULT hr =
        kwendo_GetFilePlanViews(nullptr, &session_, &configuration_, &names.list, &second.list, ids.data());
    // Refusing the answer and reading it with at most the one view are both accepted, since how
    // the parser limits expansion is its own matter. What counts is that the call comes back.
    EXPECT_TRUE(hr == E_FAIL || (hr == 0 && names.list.dwNumInList <= 1)) << std::hex << hr;
}

TEST(TerExports, FoundByPlainName)
{
    // C linkage keeps the names free of C++ mangling, so they can be looked up as written here.
    // Renaming an entry point or losing its export breaks callers that find it by name.
    qantest::expectFoundByPlainName(
        "QanTer",
        {QAN_ENTRY_POINT(kwendo_InitDeclareXML), QAN_ENTRY_POINT(kwendo_CreateRecord),
         QAN_ENTRY_POINT(kwendo_CreateRecordByProp), QAN_ENTRY_POINT(kwendo_AddRecordItems),
         QAN_ENTRY_POINT(kwendo_ConvertXMLtoBSTR), QAN_ENTRY_POINT(kwendo_TerminateXML),
         QAN_ENTRY_POINT(kwendo_Declare), QAN_ENTRY_POINT(kwendo_AutoDeclare),
         QAN_ENTRY_POINT(kwendo_AddToExistingRecord), QAN_ENTRY_POINT(kwendo_GetManualURL),
         QAN_ENTRY_POINT(kwendo_GetViewURL), QAN_ENTRY_POINT(kwendo_GetFilePlanViews),
         QAN_ENTRY_POINT(kwendo_GetChildComponents), QAN_ENTRY_POINT(kwendo_GetAllowableRecordTypes),
         QAN_ENTRY_POINT(kwendo_GetRMRecordOpenData)});
}

// The fuzzer's seeds and the answers it found wrong, read by every request
// (answers_input.h aborts when one fills past what the caller gave it).
TEST(TerAnswerSeeds, EverySeedIsReadOrRefused)
{
    // Counted so that an empty folder does not pass as success.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_TER_ANSWER_SEEDS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // Read in binary and passed on with its size, so that zero bytes and line ends reach the
        // client as the seed has them.
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        const HRESULT hr = answersfuzz::readAnswer(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Judges only the file plan views' result; readAnswer checks the other requests itself and
        // aborts when one is wrong.
        EXPECT_TRUE(hr == 0 || hr == E_FAIL || hr == KWENDO_E_OSTRA_ERROR) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 10);
}

} // namespace
