// The records-management open check against the records server stand-in of
// the records-management client (a Python HTTP server on 127.0.0.1), reached
// through the records-management module loaded by name.

#include "client/commands/tests/clcmdtest.h"

#include "core/util/encryption.h"
#include "library/ter/kwendo.h"
#include "tests/support/scriptserver.h"
#include "tests/support/ui_script.h"

using namespace clcmdtest;

namespace {

const qantest::ScriptServer& recordsServer()
{
    static qantest::ScriptServer instance{QAN_CLCMD_RECORDS_SERVER};
    return instance;
}

void answerWith(const std::string& body)
{
    recordsServer().request("/__answer", &body, {"X-Status: 200"});
}

struct RMFixture {
    std::unique_ptr<ClientLib> lib = libraryRecord(true, "alice", "");
    Object library{vyxDmObjTypeLibCfg, "Library Configuration"};
    DocId doc = docId("D1");

    explicit RMFixture(const std::string& servlet)
    {
        constexpr char password[] = "pw";
        DWORD size = sizeof lib->session.holdfast.achPassword;
        vyxutil_utlStringEncrypt(lib->session.holdfast.achPassword, &size, password, sizeof password - 1, nullptr,
                                 0);
        auto* cfg = library.as<LibCfg>();
        vyxutil_utlSafeStrcpy(cfg->achRecordsServletUrl, sizeof cfg->achRecordsServletUrl, servlet.c_str());
    }
};

std::string recordsAnswer(const char* verdict, const char* reason)
{
    return std::string("<R><Records><Item RecordID=\"R2\" Versions=\"R1,R2\"/><Item RecordID=\"V7\" Versions=\"V7\"/>"
                       "<SecurityDescriptors Access=\"") +
           verdict + "\">" + reason + "</SecurityDescriptors></Records></R>";
}

} // namespace

TEST(RecordsOpenCheck, TheVerdictDecidesAndTheUserMayCancelAWarning)
{
    ASSERT_NE(recordsServer().port(), 0) << "the records server stand-in did not start";
    RMFixture f(recordsServer().base() + "/rm/servlet");
    constexpr UINT kCommandName = 8126;
    const struct {
        const char* verdict;
        const char* reason;
        int button;          // the user's answer
        LONG cancelled;
        UINT icon;
        const char* shows;   // a part of the text; null: no message
    } cases[] = {
        {"YES", "", plat::IDOK, 0, plat::MB_ICONINFORMATION, "Record R2: versions R1,<R2>"},
        {"warn", "under review", plat::IDOK, 0, plat::MB_ICONQUESTION, "warns: under review"},
        {"Warn", "", plat::IDCANCEL, 1, plat::MB_ICONQUESTION, "warns about opening"},
        {"no", "", plat::IDOK, 1, plat::MB_ICONSTOP, "does not allow the document to be opened."},
        {"no", "sealed", plat::IDOK, 1, plat::MB_ICONSTOP, "opened: sealed"},
    };
    for (const auto& c : cases) {
        qantest::UiScript ui;
        ui.answerMessageBoxes(c.button);
        answerWith(recordsAnswer(c.verdict, c.reason));
        LONG cancelled = -1;
        EXPECT_EQ(vyxutilcmd_cmdPerformRMOpenCheck(kCommandName, &f.doc, {}, f.library.object, f.lib.get(),
                                                   &cancelled),
                  S_OK)
            << c.verdict;
        EXPECT_EQ(cancelled, c.cancelled) << c.verdict << " " << c.button;
        const auto boxes = ui.messageBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.verdict;
        EXPECT_EQ(boxes[0].caption, "Check In");
        EXPECT_EQ(boxes[0].type & 0xF0u, c.icon) << c.verdict;
        EXPECT_NE(boxes[0].text.find(c.shows), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find("V7"), std::string::npos) << "a record of one version is not reported";
    }

    // An unknown verdict and no record worth reporting: nothing to say, go on.
    qantest::UiScript quiet;
    answerWith("<R><Records><Item RecordID=\"V7\" Versions=\"V7\"/>"
               "<SecurityDescriptors Access=\"maybe\">x</SecurityDescriptors></Records></R>");
    LONG cancelled = -1;
    EXPECT_EQ(vyxutilcmd_cmdPerformRMOpenCheck(kCommandName, &f.doc, {}, f.library.object, f.lib.get(), &cancelled),
              S_OK);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(quiet.messageBoxes().empty());

    // A records server that cannot be asked is a failure, not a go-ahead.
    RMFixture down("http://127.0.0.1:1/rm/servlet");
    EXPECT_NE(vyxutilcmd_cmdPerformRMOpenCheck(kCommandName, &down.doc, {}, down.library.object, down.lib.get(),
                                               &cancelled),
              S_OK);
    EXPECT_TRUE(quiet.messageBoxes().empty());
}

// The whole check: the library configuration read for the session's user and
// group decides whether the library is asked about the document at all, and
// a library that cannot answer stops the open.
TEST(RecordsOpenCheck, TheConfigurationDecidesAndTheLibraryIsAskedFirst)
{
    qantest::UiScript ui;
    answerErrors(ui);
    Object client(vyxDmObjTypeClientCfg, "Records Client");
    client.store();
    storeLinks({{vyxDmObjTypeClientCfg, nullptr}}, vyxDmObjTypeGroupCfg, "records", {partial(21, "Records Client")});
    Object library(vyxDmObjTypeLibCfg, "Library Configuration");
    constexpr std::size_t kRecordsManagementWord = 880;
    constexpr UINT kCommandName = 8126;
    // No repository lies behind this library: asking it fails.
    auto lib = libraryRecord(true, "recorder", "records");
    DocId doc = docId("D1");

    library.store();
    EXPECT_EQ(vyxutilcmd_cmdRMOpenCheck(kCommandName, &doc, {}, lib.get()), S_OK)
        << "without records management the library is not asked";

    library.setWord(kRecordsManagementWord, 1);
    library.store();
    EXPECT_EQ(vyxutilcmd_cmdRMOpenCheck(kCommandName, &doc, {}, lib.get()), E_FAIL)
        << "with it, a library that cannot say whether the document is a record stops the open";

    auto elsewhere = libraryRecord(true, "recorder", "records");
    vyxutil_utlSafeStrcpy(elsewhere->session.hdr.achName, sizeof elsewhere->session.hdr.achName, "Unconfigured");
    EXPECT_EQ(vyxutilcmd_cmdRMOpenCheck(kCommandName, &doc, {}, elsewhere.get()), E_FAIL)
        << "no configuration, no open";
    EXPECT_EQ(vyxutilcmd_cmdRMOpenCheck(kCommandName, nullptr, {}, lib.get()), E_FAIL);
}
