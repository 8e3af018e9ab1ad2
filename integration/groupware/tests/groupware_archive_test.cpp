// integration/groupware/tests/groupware_archive_test.cpp — archive-store jobs
// written for groupware documents: the rules matched by form or item value,
// the options asked and reused, the job documents' items, on the stand-in
// over a real groupware server.

#include "integration/groupware/arvka/archive.h"
#include "integration/groupware/tests/gwfixture.h"

#include "core/objects/records/clientcfgrecords.h"
#include "core/util/formatmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "core/util/textutil.h"
#include "platform/module.h"
#include "platform/safearray.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

namespace gwarchive {
namespace {

using namespace gwtest;
using namespace arvka;
using arvka::Operation;
using kestoi::rscText;

// Runs the archive calls on documents in a real groupware database and reads the job documents
// they write back as maps of item texts. A test on the fixture sets rules in a Desktop, makes
// documents, queues the answers to dialogs and message boxes, and only then makes the call,
// because the dialogs run inside it. The helpers reach the server in two ways: Ref objects talk to
// it directly, while Dispatch objects go through the COM session. The fixture empties both job
// databases first, so the tests can expect exact numbers of jobs.
constexpr const char* kJobPath = "jobs/hxkq.znq";
constexpr const char* kLegalJobPath = "jobs/legal.znq";

// The fold over the comma operator adds the arguments from left to right, which matters because
// the called methods take them by position. Forwarding lets temporaries be moved in, where an
// initializer list would copy them.
template <class... V>
std::vector<plat::Variant> vars(V&&... v)
{
    std::vector<plat::Variant> out;
    (out.push_back(std::forward<V>(v)), ...);
    return out;
}

// Here the server comes before the path. The COM session's GetDatabase, used further down, takes a
// flag first, then the path, then the server.
Ref jobDatabase(const char* path)
{
    GroupwareServer& g = GroupwareServer::get();
    return kesto::callObject(g.connection->session, "getDatabase",
                             vars(plat::Variant::ofText(""), plat::Variant::ofText(path), plat::Variant::ofBool(true)));
}

// The collection counts from 1, hence the loop from 1 up to and including count. The documents are
// gathered into a vector first, so clearJobs can remove them without walking a collection that
// changes under it.
std::vector<Ref> jobDocuments(const char* path)
{
    Ref all = kesto::callObject(jobDatabase(path), "getAllDocuments");
    std::vector<Ref> out;
    const int count = static_cast<int>(kesto::callNumber(all, "getCount"));
    for (int n = 1; n <= count; ++n)
        out.push_back(kesto::callObject(all, "getNthDocument", vars(plat::Variant::ofI4(n))));
    return out;
}

// The job documents of a database, each as its items' texts (as the client
// shows them: a list's values joined by ", ").
std::vector<std::map<std::string, std::string>> jobs(const char* path)
{
    // Each document is found directly on the server, then fetched again by its note id through the
    // COM session, since the item texts are read from the COM objects.
    std::vector<std::map<std::string, std::string>> out;
    kestoi::Dispatch session, db;
    EXPECT_EQ(kestoi::getDispatchFromProgId(session.out(), "Kesto.KestoSession"), S_OK);
    EXPECT_EQ(kestoi::callObject(session.get(), "GetDatabase", &db,
                                 vars(plat::Variant::ofBool(false), kestoi::textArg(path), kestoi::textArg(""))),
              S_OK);
    for (const Ref& doc : jobDocuments(path)) {
        kestoi::Dispatch d;
        kestoi::callObject(db.get(), "GetDocumentByID", &d, vars(kestoi::textArg(kesto::callText(doc, "getNoteID"))));
        plat::Variant items;
        // A document whose items can't be read still adds an empty map, so the size of the result
        // stays the number of jobs. An item is kept only when both its name and its text can be
        // read, and of two items with the same name the later one wins.
        std::map<std::string, std::string> texts;
        if (d.get() && SUCCEEDED(kestoi::getProperty(d.get(), "Items", &items)))
            for (plat::Variant& v : kestoi::arrayElements(items)) {
                kestoi::Dispatch item;
                std::string name, text;
                if (SUCCEEDED(kestoi::getDispatchFromVariant(item.out(), &v)) &&
                    SUCCEEDED(kestoi::getText(item.get(), "Name", &name, 255)) &&
                    SUCCEEDED(kestoi::getText(item.get(), "Text", &text, 4096)))
                    texts[name] = text;
            }
        out.push_back(std::move(texts));
    }
    return out;
}

void clearJobs(const char* path)
{
    for (const Ref& doc : jobDocuments(path))
        kesto::call(doc, "remove", vars(plat::Variant::ofBool(true)));
}

// Fills rule slot i of the Desktop's settings record. With kind 0 the name is a list of forms
// divided by "|"; with kind 1 it is an item's name and value is what that item must hold. The
// index matters, because an earlier matching rule takes the document.
void setRule(Desktop& d, std::size_t i, const std::string& name, const std::string& value, DWORD kind, const char* db,
             DWORD archiveOptions = 0, int32_t requestType = 1, DWORD deleteOptions = 0)
{
    AppIntSettingsD& r = d.cfg->area.settings.settingsD[i];
    vyxutil_utlSafeStrcpy(r.achText1, sizeof r.achText1, name.c_str());
    vyxutil_utlSafeStrcpy(r.achText2, sizeof r.achText2, value.c_str());
    vyxutil_utlSafeStrcpy(r.achText3, sizeof r.achText3, rscText(14524).c_str());
    vyxutil_utlSafeStrcpy(r.achText4, sizeof r.achText4, db);
    r.dwFlags1 = kind;
    r.dwFlags2 = archiveOptions;
    r.lValue1 = requestType;
    // Comes back as the "rasterOptions" item of a job with request type 10, where the first
    // fixture test looks for "101".
    r.lValue2 = 101;
    r.dwFlags4 = deleteOptions;
}

MailSpec memoOf(const std::string& form, const std::string& subject)
{
    MailSpec m;
    m.items["Form"] = {form};
    m.items["Subject"] = {subject};
    return m;
}

// The job databases live on the server and outlast a single test, so jobs left by one test would
// upset the counts of the next; SetUp therefore clears both.
class GroupwareArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        GroupwareServer::get();
        kestoi::setModuleFolder(plat::moduleFolder() + "/");
        openDatabase(kMailPath);
        clearJobs(kJobPath);
        clearJobs(kLegalJobPath);
    }
    // The module folder is state outside the fixture, so it is set back to empty for tests that
    // run later.
    void TearDown() override { kestoi::setModuleFolder({}); }
    qantest::UiScript ui;
};

TEST(ArchiveRules, TheRulesOptionFieldsGoToTheSlotAndAskOnlyForOpenQuestions)
{
    // The expected flags show how bits move. In the second row, archive option 0x2 becomes job
    // flag 0x8, while 0x8, 0x20, 0x80, 0x200 and 0x800 each move down two bits, to 0x2, 0x8, 0x20,
    // 0x80 and 0x200. In the first retrieve row, 0x2 becomes job flag 0x8, and 0x4 and 0x40 become
    // 0x1 and 0x10. Update takes no flags at all, even with many options set.
    const struct {
        Operation op;
        DWORD archive, retrieve, remove;
        DWORD jobFlags, optionFlags;
        int32_t requestType;
        bool asks;
    } cases[] = {
        {Operation::kArchive, 0, 0, 0, 0, 0, 4, false},
        {Operation::kArchive, 0x2 | 0x8 | 0x20 | 0x80 | 0x200 | 0x800, 0, 0, 0x8, 0x2 | 0x8 | 0x20 | 0x80 | 0x200, 4, false},
        {Operation::kArchive, 0x1, 0, 0, 0x4, 0, 4, true},                 // the job's delete asked
        {Operation::kArchive, 0x4 << 6, 0, 0, 0, 0x4 << 4 >> 0, 4, true},  // a stub: option flags 4-5 at 1
        {Operation::kArchive, 1u << 12, 0, 0, 1u << 4, 0, 4, false},       // the request type alone asks nothing
        {Operation::kArchive, 1u << 13 | 1u << 15, 0, 0, 0, 1u << 11 | 1u << 13, 4, true},
        {Operation::kRetrieve, 0, 0x2 | 0x4 | 0x40, 0, 0x8, 0x1 | 0x10, 50, true},
        {Operation::kRetrieve, 0, 0x80, 0, 0, 0x20, 50, true},
        {Operation::kDelete, 0, 0, 0, 0, 0, 6, false},
        {Operation::kDelete, 0, 0, 0x4, 0, 0x1, 6, true},
        {Operation::kUpdate, 0xFFFF, 0xFF, 0xF, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        ArchiveRule rule;
        rule.matchName = "Memo";
        rule.archiveOptions = c.archive;
        rule.retrieveOptions = c.retrieve;
        rule.deleteOptions = c.remove;
        // Only the archive rows expect this 4 back. Retrieve, delete and update expect 50, 6 and 0
        // whatever the rule says.
        rule.requestType = 4;
        // A new slot for each row, so flags set by one case can't satisfy the next.
        RequestSlot slot;
        slot.operation = c.op;
        EXPECT_EQ(takeRuleOptions(slot, rule), c.asks) << static_cast<int>(c.op) << " " << c.archive << " " << c.retrieve;
        EXPECT_EQ(slot.jobFlags, c.jobFlags) << static_cast<int>(c.op) << " " << c.archive << " " << c.retrieve;
        EXPECT_EQ(slot.optionFlags, c.optionFlags) << static_cast<int>(c.op) << " " << c.archive << " " << c.retrieve;
        EXPECT_EQ(slot.requestType, c.requestType);
        EXPECT_EQ(slot.matchName, "Memo");
    }
    Rules rules;
    // Far shorter than a whole configuration record, so the reader has to refuse it instead of
    // reading past its end.
    std::vector<char> shortRecord(1000);
    EXPECT_FALSE(readArchiveRules(shortRecord.data(), shortRecord.size(), &rules));
}

// Each document gets one job in its rule's job database: the item rule
// first (a document without its item passes on to the next rules), then the
// form rule; an archived document is skipped; an empty form matches nothing.
TEST_F(GroupwareArchive, RulesMatchByItemValueOrFormAndEachDocumentGetsOneJob)
{
    Desktop desktop;
    // The document below holds "LEGAL", so this match also shows that the case of an item's value
    // doesn't count.
    setRule(desktop, 0, "Category", "Legal", 1, kLegalJobPath);
    // A form name counts at its first occurrence: "Memo" is not in "Memos|Memo".
    setRule(desktop, 1, "Memos|Memo", "", 0, kLegalJobPath, 0, 4);
    // The plain memo falls through to this rule. Had the rule before it matched, the job would
    // have gone to the other database with request type 4, and both counts below would fail.
    setRule(desktop, 2, "Reply|Memo", "", 0, kJobPath, 0, 10);
    MailSpec legal = memoOf("Memo", "contract");
    legal.items["Category"] = {"LEGAL"};
    const uint32_t first = makeDocument(memoOf("Memo", "plain memo"));
    const uint32_t second = makeDocument(legal);
    MailSpec done = memoOf("Memo", "archived");
    // An archive id marks the document as archived already, which is why archiving passes over it.
    done.items["HXKQArchiveID"] = {"A-1"};
    const uint32_t third = makeDocument(done);
    // Queued before the call, since the message about the skipped document appears while
    // documentCall is still running.
    ui.answerMessageBoxes(plat::IDOK);
    IdArray ids({first, second, third});
    EXPECT_EQ(documentCall({}, ids.v, Operation::kArchive), S_OK);
    EXPECT_TRUE(desktop.errors.empty());
    const auto plain = jobs(kJobPath), byItem = jobs(kLegalJobPath);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(byItem.size(), 1u) << "the plain memo is not of the second rule";
    const std::map<std::string, std::string>& j = plain[0];
    EXPECT_EQ(j.at("Form"), "HXKQJob");
    EXPECT_EQ(j.at("requestType"), "10");
    EXPECT_EQ(j.at("jobState"), "1");
    EXPECT_EQ(j.at("deleteJob"), "No");
    EXPECT_EQ(j.at("deleteOriginal"), "No");
    EXPECT_EQ(j.at("sourceDB"), kMailPath);
    EXPECT_EQ(j.at("rasterOptions"), "101");
    EXPECT_EQ(j.count("HXKRasterFormat"), 1u);
    EXPECT_NE(j.at("HXKQReaders").find("[HXKQAdmin]"), std::string::npos);
    // The job names its document by universal id, so the expected value is found by looking up the
    // first document's note id on the server.
    EXPECT_EQ(j.at("docUNID"), kesto::callText(kesto::callObject(GroupwareServer::get().mail, "getDocumentByID",
                                                                 vars(plat::Variant::ofText(kestoi::noteIdText(first)))),
                                               "getUniversalID"));
    EXPECT_EQ(byItem[0].at("requestType"), "1");
    EXPECT_EQ(byItem[0].count("rasterOptions"), 0u) << "request type 1 has no raster options";
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    char expected[256] = {};
    // The expected text is built from the same resource, with the skipped document's position as
    // argument: 3 for the third of the three ids.
    vyxutil_utlRscFormatMsg(expected, sizeof expected, kestoi::resources(), 14543, 3);
    EXPECT_EQ(ui.messageBoxes()[0].text, expected) << "the third, archived already, is skipped";

    // An empty form item: no rule, told, nothing written.
    const uint32_t empty = makeDocument(memoOf("", "no form"));
    IdArray one({empty});
    EXPECT_EQ(documentCall({}, one.v, Operation::kArchive), S_OK);
    ASSERT_EQ(ui.messageBoxes().size(), 2u);
    vyxutil_utlRscFormatMsg(expected, sizeof expected, kestoi::resources(), 14544, "");
    EXPECT_EQ(ui.messageBoxes()[1].text, expected);
    // Still the one job of the first call, so the document without a form has added nothing.
    EXPECT_EQ(jobs(kJobPath).size(), 1u);
}

TEST_F(GroupwareArchive, AnsweredOptionsAreReusedForTheRuleUntilTheBoxIsCleared)
{
    // The first pass leaves the reuse box checked and the second clears it; the rest of the two
    // passes is the same.
    for (bool reuse : {true, false}) {
        SCOPED_TRACE(reuse);
        // SetUp runs once for both passes, so the jobs of the first have to be cleared here or the
        // count of 2 would fail in the second.
        clearJobs(kJobPath);
        Desktop desktop;
        setRule(desktop, 0, "Category", "Pump", 1, kJobPath, 0x4 /* delete the original: ask */);
        MailSpec m = memoOf("Memo", "a");
        m.items["Category"] = {"pump"};
        const uint32_t a = makeDocument(m), b = makeDocument(m);
        int asked = 0;
        // This handler stays in place for each options dialog, unlike answerOnce, so it can count
        // how often the question is asked.
        ui.answer(kOptionsDialog, [&](plat::DialogDriver& d) {
            ++asked;
            EXPECT_TRUE(d.visible(kDeleteOriginalCheck));
            EXPECT_TRUE(d.visible(kReuseCheck)) << "several documents";
            EXPECT_FALSE(d.visible(kDeleteJobCheck));
            // The box starts checked, so the press further down clears it.
            EXPECT_EQ(d.checked(kReuseCheck), 1);
            d.press(kDeleteOriginalCheck);
            if (!reuse)
                d.press(kReuseCheck);
            d.press(arvka::kOptionsOk);
        });
        IdArray ids({a, b});
        EXPECT_EQ(documentCall({}, ids.v, Operation::kArchive), S_OK);
        // With reuse, the first document's answer also serves the second. Without it, each of the
        // two documents asks.
        EXPECT_EQ(asked, reuse ? 1 : 2);
        const auto written = jobs(kJobPath);
        ASSERT_EQ(written.size(), 2u);
        // Both jobs must carry the answer, including the one written without a dialog in the
        // reusing pass.
        for (const auto& j : written)
            EXPECT_EQ(j.at("deleteOriginal"), "Yes");
    }
}

TEST_F(GroupwareArchive, DeletesAndRetrievesNeedAnArchivedDocument)
{
    Desktop desktop;
    setRule(desktop, 0, "Memo", "", 0, kJobPath);
    MailSpec archived = memoOf("Memo", "archived");
    // Two ids in one item. The jobs below carry them joined as "A-1, A-2", under "deletionIDs" for
    // a delete and "archID" for a retrieve.
    archived.items["HXKQArchiveID"] = {"A-1", "A-2"};
    archived.items["HXKQRequestType"] = {"1"};
    const uint32_t done = makeDocument(archived), fresh = makeDocument(memoOf("Memo", "fresh"));
    ui.answerMessageBoxes(plat::IDOK);
    IdArray ids({done, fresh});
    // The call succeeds although the second document has no archive id; that document is passed
    // over and a message names its position, 2.
    EXPECT_EQ(documentCall({}, ids.v, Operation::kDelete), S_OK) << "no dialog: the delete options are 0";
    auto written = jobs(kJobPath);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].at("requestType"), "6");
    EXPECT_EQ(written[0].at("deleteSourceDoc"), rscText(14531));
    EXPECT_EQ(written[0].at("deletionIDs"), "A-1, A-2");
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    char expected[256] = {};
    vyxutil_utlRscFormatMsg(expected, sizeof expected, kestoi::resources(), 14541, 2);
    EXPECT_EQ(ui.messageBoxes()[0].text, expected);

    // Removes the delete job, so the single job found next can only come from the retrieve.
    clearJobs(kJobPath);
    IdArray lone({done});
    EXPECT_EQ(documentCall({}, lone.v, Operation::kRetrieve), S_OK);
    written = jobs(kJobPath);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].at("requestType"), "50");
    EXPECT_EQ(written[0].at("archID"), "A-1, A-2");
    EXPECT_EQ(written[0].at("treatNativeAsNew"), "0");
    EXPECT_EQ(written[0].at("HXKHandlePlaceholders"), "0");
    EXPECT_EQ(written[0].count("targetField"), 0u) << "no target field set";

    // Set last because it stays in force on this Desktop. Cancelling gives a failure code, where a
    // skipped document still gives S_OK.
    desktop.cancelLibrarySelection = true;
    EXPECT_EQ(documentCall({}, lone.v, Operation::kArchive), plat::hresult(0x80070002)) << "a cancelled library";
}

// The archive store's setting of the current database: the job dialog opens
// empty without one and OK creates it; a profile of another id is not it;
// removing shows 14500, also when there is nothing to remove.
TEST_F(GroupwareArchive, TheDatabaseSettingIsFoundWrittenAndRemoved)
{
    // The same mail database is used in two ways: this reference plants and checks another
    // module's profile, while the COM object below is what the setting functions take.
    Ref mail = GroupwareServer::get().mail;
    kestoi::Dispatch db;
    {
        kestoi::Dispatch session;
        ASSERT_EQ(kestoi::getDispatchFromProgId(session.out(), "Kesto.KestoSession"), S_OK);
        ASSERT_EQ(kestoi::callObject(session.get(), "GetDatabase", &db,
                                     vars(plat::Variant::ofBool(false), kestoi::textArg(kMailPath), kestoi::textArg(""))),
                  S_OK);
    }
    // Starts from a database without a setting, so the dialog's empty fields further down mean
    // something.
    ASSERT_EQ(removeSetting(db.get()), S_OK);
    // A profile of the same name that another module wrote.
    Ref other = kesto::callObject(mail, "createDocument");
    // The profile name is the one the setting uses and only the ID differs, so a lookup by name
    // alone would take this document for the setting.
    kesto::call(other, "replaceItemValue", vars(plat::Variant::ofText("$ProfileName"), plat::Variant::ofText(kSettingProfile)));
    kesto::call(other, "replaceItemValue", vars(plat::Variant::ofText("ID"), plat::Variant::ofText("another")));
    kesto::call(other, "save");

    // Empty fields show that the other module's profile was not read as the setting.
    ui.answerOnce(kJobDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kJobServerEdit), "");
        EXPECT_EQ(d.text(kJobDatabaseEdit), "");
        // The typed blanks test trimming: two spaces are stored as an empty server, and "
        // jobs/hxkq.znq " is stored without its outer spaces.
        d.type(kJobServerEdit, "  ");
        d.type(kJobDatabaseEdit, " jobs/hxkq.znq ");
        d.press(plat::IDOK);
    });
    EXPECT_EQ(configureCurrentDatabase({}), S_OK);
    JobSetting read;
    ASSERT_EQ(readSetting(db.get(), &read), S_OK);
    EXPECT_EQ(read.server, "") << "an empty server: the local machine";
    EXPECT_EQ(read.database, "jobs/hxkq.znq");

    ui.answerOnce(kJobDialog, [](plat::DialogDriver& d) {
        EXPECT_EQ(d.text(kJobDatabaseEdit), "jobs/hxkq.znq") << "the setting found";
        d.type(kJobDatabaseEdit, "jobs/other.znq");
        d.press(plat::IDCANCEL);
    });
    // Cancel returns S_OK just as OK does, so only reading the setting again can show that nothing
    // was written.
    EXPECT_EQ(configureCurrentDatabase({}), S_OK);
    ASSERT_EQ(readSetting(db.get(), &read), S_OK);
    EXPECT_EQ(read.database, "jobs/hxkq.znq") << "Cancel writes nothing";
    ASSERT_EQ(writeSetting(db.get(), {"Archive01", "jobs/two.znq"}), S_OK);
    ASSERT_EQ(readSetting(db.get(), &read), S_OK);
    EXPECT_EQ(read.server, "Archive01") << "written over, not beside";

    ui.answerMessageBoxes(plat::IDOK);
    // The first round removes the setting and the second finds none. Both succeed and show the
    // same message, so the number of boxes grows to 1 and then 2.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(removeCurrentConfiguration({}), S_OK);
        ASSERT_EQ(ui.messageBoxes().size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(ui.messageBoxes().back().text, rscText(14500));
    }
    // A missing setting reads as success with empty texts. The variable still holds values from
    // the earlier read, so this also shows that the reader clears them.
    ASSERT_EQ(readSetting(db.get(), &read), S_OK);
    EXPECT_EQ(read.database, "");
    EXPECT_EQ(kesto::callText(other, "getItemValueString", vars(plat::Variant::ofText("ID"))), "another")
        << "the other profile stays";
    // The planted profile would otherwise stay in the mail database for later tests.
    kesto::call(other, "remove", vars(plat::Variant::ofBool(true)));
}

// Uses EXPECT because gtest's ASSERT macros return without a value and can't stand in a function
// that returns one. After a failure the caller gets whatever the object then holds.
kestoi::Dispatch standInDatabase(const char* path, const char* server = "")
{
    kestoi::Dispatch session, db;
    EXPECT_EQ(kestoi::getDispatchFromProgId(session.out(), "Kesto.KestoSession"), S_OK);
    EXPECT_EQ(kestoi::callObject(session.get(), "GetDatabase", &db,
                                 vars(plat::Variant::ofBool(false), kestoi::textArg(path), kestoi::textArg(server))),
              S_OK);
    return db;
}

// Reads the rows from top to bottom, so a comparison with the result checks their order as well as
// their texts.
std::vector<std::string> column(const plat::DialogDriver& d, int list, int k)
{
    std::vector<std::string> out;
    for (int row = 0; row < d.control(list)->itemCount(); ++row)
        out.push_back(d.control(list)->itemText(row, k));
    return out;
}

// The server's databases listed in the selection dialog (the same server
// typed again lists nothing anew; OK needs a selection); the chosen ones
// added once each, with the settings they have; the job database set on
// some and the settings removed from others; rows removed.
TEST_F(GroupwareArchive, ConfigureAllListsAServersDatabasesAndSetsAndRemovesTheirSettings)
{
    // Gives one database a setting and makes sure the other has none, which is what the job column
    // is compared with once the rows are added.
    kestoi::Dispatch mail = standInDatabase(kMailPath), legal = standInDatabase(kLegalJobPath);
    ASSERT_EQ(writeSetting(mail.get(), {"", kJobPath}), S_OK);
    ASSERT_EQ(removeSetting(legal.get()), S_OK);
    // The low four bits of a box's type say which buttons it has. Questions with Yes and No are
    // answered Yes, so removals go ahead, and other boxes are closed with OK.
    ui.answerMessageBox([](const plat::SeenMessageBox& box) {
        return (box.type & 0xF) == plat::MB_YESNO ? plat::IDYES : plat::IDOK;
    });
    // Queues the answer for the next selection dialog and returns at once. The inner lambda copies
    // its captures because the parameters are gone by the time the dialog opens.
    const auto choose = [&](std::string server, std::vector<std::string> paths, bool clearServer = false) {
        ui.answerOnce(kSelectDbDialog, [=](plat::DialogDriver& d) {
            d.type(kDbServerEdit, server);
            d.press(kDbListButton);
            const std::vector<std::string> listed = column(d, kDbList, 0);
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << "by path";
            std::vector<int> rows;
            for (const std::string& p : paths) {
                const auto at = std::find(listed.begin(), listed.end(), p);
                ASSERT_NE(at, listed.end()) << p;
                rows.push_back(static_cast<int>(at - listed.begin()));
            }
            d.selectItems(kDbList, rows);
            // Emptying the server after the listing leaves rows selected but no server text, and
            // OK then adds nothing.
            if (clearServer)
                d.type(kDbServerEdit, "");
            d.press(plat::IDOK);
        });
    };
    ui.answerOnce(kConfigAllDialog, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.control(kRowList)->itemCount(), 0);
        // These buttons work on rows and stay disabled while the list is empty; only adding
        // databases is possible at the start.
        for (int id : {kSelectAllButton, kSetJobButton, kRemoveSettingButton, kRemoveRowsButton})
            EXPECT_FALSE(d.enabled(id)) << id;
        EXPECT_TRUE(d.enabled(kAddDatabasesButton));

        // The selection dialog on its own: OK without a row stays open.
        ui.answerOnce(kSelectDbDialog, [&](plat::DialogDriver& s) {
            s.type(kDbServerEdit, " groupware ");
            s.press(kDbListButton);
            const std::vector<std::string> listed = column(s, kDbList, 0);
            EXPECT_NE(std::find(listed.begin(), listed.end(), kMailPath), listed.end());
            s.select(kDbList, 0);
            // Differs from the first entry only in case and outer blanks. The selection of row 0
            // made just before is the evidence: it is still there after the second press.
            s.type(kDbServerEdit, "GROUPWARE");
            s.press(kDbListButton);
            EXPECT_EQ(s.selection(kDbList), 0) << "the server listed last is not listed again";
            s.select(kDbList, -1);
            // Counted beforehand so the check can demand exactly one new box, whatever was shown
            // earlier.
            const std::size_t boxes = ui.messageBoxes().size();
            s.press(plat::IDOK);
            ASSERT_EQ(ui.messageBoxes().size(), boxes + 1);
            EXPECT_EQ(ui.messageBoxes().back().text, rscText(14505));
            EXPECT_TRUE(plat::windowFromHandle(s.window().handle())) << "the dialog stays";
            s.press(plat::IDCANCEL);
        });
        d.press(kAddDatabasesButton);
        EXPECT_EQ(d.control(kRowList)->itemCount(), 0) << "cancelled";

        choose("groupware", {kMailPath, kLegalJobPath});
        d.press(kAddDatabasesButton);
        choose("groupware", {kMailPath});
        d.press(kAddDatabasesButton);
        choose("groupware", {kJobPath}, true);
        d.press(kAddDatabasesButton);
        // Three selections leave two rows: the mail database was chosen twice and counts once, and
        // the third selection had no server text. The legal database stands first although the
        // mail database was named first.
        EXPECT_EQ(column(d, kRowList, 1), (std::vector<std::string>{kLegalJobPath, kMailPath}))
            << "once each; nothing under an empty server text";
        EXPECT_EQ(column(d, kRowList, 3), (std::vector<std::string>{"", kJobPath})) << "the settings read";
        EXPECT_TRUE(d.enabled(kRemoveRowsButton));
        // Under the local machine's text the rows reach the same server.
        choose(rscText(14524), {kMailPath});
        d.press(kAddDatabasesButton);
        // The same mail database under another server text counts as a new row, so rows are told
        // apart by server text and path together.
        ASSERT_EQ(d.control(kRowList)->itemCount(), 3);
        EXPECT_EQ(d.control(kRowList)->itemText(2, 3), kJobPath);

        const std::size_t boxes = ui.messageBoxes().size();
        d.press(kClearSelectionButton);
        // The button is enabled because the list has rows, yet nothing is selected, so the press
        // only brings up the message.
        d.press(kSetJobButton);
        ASSERT_EQ(ui.messageBoxes().size(), boxes + 1);
        EXPECT_EQ(ui.messageBoxes().back().text, rscText(14505)) << "no row selected";
        d.selectItems(kRowList, {0});
        ui.answerOnce(kJobDialog, [](plat::DialogDriver& j) {
            EXPECT_EQ(j.text(kJobDatabaseEdit), "") << "opens empty";
            j.type(kJobServerEdit, "Archive01");
            j.type(kJobDatabaseEdit, "jobs/legal.znq");
            j.press(plat::IDOK);
        });
        d.press(kSetJobButton);
        EXPECT_EQ(d.control(kRowList)->itemText(0, 2), "Archive01");
        EXPECT_EQ(d.control(kRowList)->itemText(0, 3), kLegalJobPath);

        // Both rows stand for the mail database under its two server texts. The second removal
        // therefore finds the setting gone already, and both rows still end up empty.
        d.selectItems(kRowList, {1, 2});
        d.press(kRemoveSettingButton);
        EXPECT_EQ(ui.messageBoxes().back().text, rscText(14508));
        EXPECT_EQ(column(d, kRowList, 3), (std::vector<std::string>{kLegalJobPath, "", ""}));

        d.press(kSelectAllButton);
        EXPECT_EQ(d.control(kRowList)->selectedItems().size(), 3u);
        // Replaces the full selection made just before. The first row must survive the removal,
        // which shows that only selected rows go.
        d.selectItems(kRowList, {1, 2});
        d.press(kRemoveRowsButton);
        EXPECT_EQ(ui.messageBoxes().back().text, rscText(14507));
        EXPECT_EQ(column(d, kRowList, 1), (std::vector<std::string>{kLegalJobPath}));
        d.press(kSelectAllButton);
        d.press(kRemoveRowsButton);
        EXPECT_FALSE(d.enabled(kSetJobButton)) << "an empty list";
        d.press(plat::IDCANCEL);
    });
    // Everything queued above runs inside this call, so the checks on the databases have to come
    // after it.
    EXPECT_EQ(configureAllDatabases({}), S_OK);
    EXPECT_TRUE(ui.failures().empty());
    JobSetting read;
    // The dialog was closed with Cancel and the legal row had been taken off the list, yet the
    // setting is there: it is written when the job dialog is confirmed, and removing a row doesn't
    // touch it.
    ASSERT_EQ(readSetting(legal.get(), &read), S_OK);
    EXPECT_EQ(read.server, "Archive01");
    EXPECT_EQ(read.database, kLegalJobPath);
    ASSERT_EQ(readSetting(mail.get(), &read), S_OK);
    EXPECT_EQ(read.database, "") << "removed";
    ASSERT_EQ(removeSetting(legal.get()), S_OK);
}

// A header click sorts by that column, each further click on it reverses
// the order; the arrow moves with the sorted column, which widens to show it.
TEST_F(GroupwareArchive, AHeaderClickSortsTheRowsAndShowsTheArrow)
{
    // Only queued here; it runs when doModal is called after it.
    ui.answerOnce(kSelectDbDialog, [&](plat::DialogDriver& d) {
        d.type(kDbServerEdit, "groupware");
        d.press(kDbListButton);
        const plat::Control* list = d.control(kDbList);
        // Three rows are the least with a middle one, so the sorted and reversed orders can be
        // told apart by more than a swap.
        ASSERT_GE(list->itemCount(), 3);
        std::vector<std::string> paths = column(d, kDbList, 0);
        d.selectItems(kDbList, {1});
        // Remembers the path and not the row number, since the two sorts below move the row while
        // the selection should follow it.
        const std::string chosen = paths[1];
        d.clickColumn(kDbList, 0);
        // The expected order uses the comparison function from the shared text utilities; a plain
        // string comparison could order the paths differently.
        std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
            return vyxutil_utlSortByNumberAndString(a.c_str(), b.c_str()) < 0;
        });
        EXPECT_EQ(column(d, kDbList, 0), paths);
        d.clickColumn(kDbList, 0);
        std::reverse(paths.begin(), paths.end());
        EXPECT_EQ(column(d, kDbList, 0), paths) << "reversed";
        EXPECT_EQ(list->itemText(list->selection(), 0), chosen) << "the selection moves with its row";
        // The arrow after two clicks, so the one for descending order. It is kept to compare with
        // the arrow of the next column, which starts ascending again and must differ.
        const plat::BitmapHandle down = list->column(0)->bitmap;
        EXPECT_TRUE(down);
        d.clickColumn(kDbList, 1);
        EXPECT_FALSE(list->column(0)->bitmap) << "the previous column loses its arrow";
        EXPECT_TRUE(list->column(1)->bitmap);
        EXPECT_NE(list->column(1)->bitmap, down) << "ascending again";
        EXPECT_TRUE(d.as<DatabaseSelectionDialog>()->sorter().ascending());
        d.press(plat::IDCANCEL);
    });
    DatabaseSelection chosen;
    DatabaseSelectionDialog selection(chosen);
    // Runs the queued steps above; they end with Cancel, which is the result expected here.
    EXPECT_EQ(selection.doModal(), plat::IDCANCEL);

    ui.answerOnce(kConfigAllDialog, [&](plat::DialogDriver& d) {
        // Queued from inside the outer dialog's steps, because this second dialog opens only when
        // the add button is pressed.
        ui.answerOnce(kSelectDbDialog, [&](plat::DialogDriver& s) {
            s.type(kDbServerEdit, "groupware");
            s.press(kDbListButton);
            s.selectItems(kDbList, {0, 1});
            s.press(plat::IDOK);
        });
        d.press(kAddDatabasesButton);
        const plat::Control* list = d.control(kRowList);
        // The empty job server column fits its header; the arrow needs more.
        SIZE header{};
        // The width expected after sorting is the header text's own width plus 30. The column must
        // start narrower than that, or the click would have nothing to widen.
        vyxutil_utlGetTextDisplaySize(&header, list->handle(), list->column(2)->text.c_str(), 1);
        EXPECT_LT(list->column(2)->width, header.cx + 30);
        d.clickColumn(kRowList, 2);
        EXPECT_EQ(list->column(2)->width, header.cx + 30);
        d.press(plat::IDCANCEL);
    });
    EXPECT_EQ(configureAllDatabases({}), S_OK);
    // Problems the script met while answering dialogs are gathered apart from the calls' results,
    // so an S_OK alone would not show them.
    EXPECT_TRUE(ui.failures().empty());
}

}  // namespace
}  // namespace gwarchive
