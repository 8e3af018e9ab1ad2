// Document history files: names, the header and options, events, saved
// version profiles, the lifecycle map, and writers in two processes.

#include "core/objects/files/dochistory.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/tests/codectest.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace codectest;

// Reads in binary mode so that the carriage returns reach the caller and a test can compare the
// exact bytes of a file. A file that cannot be opened gives an empty string, not an error.
std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The default "<missing>" lets a test tell a key that is absent from one that is stored with an
// empty value, which comes back as "".
std::string value(const std::string& file, const char* section, const std::string& key)
{
    char text[1024];
    plat::profileGetString(section, key.c_str(), "<missing>", text, sizeof text, file.c_str());
    return text;
}

DocId velcorDoc(const char* id, const char* version)
{
    DocId doc{};
    vyxdmobj_DocIdSetIdAndVersion(&doc, vyxLibTypeVelcorDoc, id, version);
    return doc;
}

// A history file in a fresh folder of this test.
std::string historyFile(const char* name = "D.Vht") { return (qantest::freshFolder() / name).string(); }

TEST(DocHistoryFile, NamesFollowTheDocumentId)
{
    DocId brixom{};
    vyxdmobj_DocIdSetIdAndVersion(&brixom, vyxLibTypeBrixomDS, "B0001", "2");
    DocId holdfast{};
    vyxdmobj_DocIdSetIdAndVersion(&holdfast, vyxLibTypeHoldfastMgr, "A1001001A21B01B12345678901", "1");
    const DocId slashed = velcorDoc("../etc/x\\y", "1.0");
    // An id without a folder, null or empty, gives a bare file name. A separator is added only
    // when the folder does not already end in '/' or '\'. Both kinds of slash inside the id turn
    // into '_', while dots stay, so "../etc/x\y" becomes the single name ".._etc_x_y" and cannot
    // point to another folder.
    struct Case {
        const char* folder;
        const DocId* document;
        const char* name;
    } cases[] = {
        {nullptr, &brixom, "B0001.Vht"},
        {"", &holdfast, "A1001001A21B01B12345678901.Vht"},
        {"/data/hist", &brixom, "/data/hist/B0001.Vht"},
        {"/data/hist/", &brixom, "/data/hist/B0001.Vht"},
        {"C:\\hist\\", &brixom, "C:\\hist\\B0001.Vht"},
        {"/data", &slashed, "/data/.._etc_x_y.Vht"},
    };
    for (const auto& c : cases) {
        char path[261];
        ASSERT_EQ(vyxdochistory_buildFileName(path, c.folder, c.document), S_OK);
        EXPECT_STREQ(path, c.name);
    }

    // Without an id: the current time in seconds.
    char path[261];
    // Taken before the call, this is the lower bound for the time in the name. The upper bound
    // leaves five seconds for a slow run.
    const long before = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(vyxdochistory_buildFileName(path, "/h", nullptr), S_OK);
    // Skips the three characters of "/h/"; strtol then stops at the dot before the extension. The
    // last comparison rebuilds the whole path from the parsed number, so extra characters around
    // it would also fail the test.
    const long seconds = std::strtol(path + 3, nullptr, 10);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, before + 5);
    EXPECT_EQ(std::string(path), "/h/" + std::to_string(seconds) + ".Vht");
    EXPECT_EQ(vyxdochistory_buildFileName(nullptr, "/h", nullptr), E_FAIL);
}

TEST(DocHistoryFile, NewFileHoldsTheDocumentAndDefaultOptions)
{
    const fs::path folder = qantest::freshFolder();
    const DocId doc = velcorDoc("D", "2.1");
    char path[261];
    ASSERT_EQ(vyxdochistory_initializeFile(path, folder.c_str(), &doc, "U"), S_OK);
    EXPECT_EQ(fs::path(path), folder / "D.Vht");
    // The whole file is compared, so the order of sections and keys and the CRLF line ends are
    // fixed here too. The default compress time is 7776000 seconds, which is 90 days of 86400
    // seconds.
    EXPECT_EQ(fileText(path), "[Document]\r\nLibType=1\r\nDocId=D\r\nDocCreateUser=U\r\nLastModifiedUser=\r\n"
                              "LastModifiedTime=0\r\n[Options]\r\nCompressEvents=1\r\nCompressTime=7776000\r\n");

    DocHistoryHeader header{};
    ASSERT_EQ(vyxdochistory_readHeader(&header, path), S_OK);
    EXPECT_EQ(header.document.lLibType, 1);
    EXPECT_STREQ(header.document.id.velcor.achDocId, "D");
    EXPECT_STREQ(header.document.id.velcor.achVersion, "") << "the file keeps no version";
    EXPECT_STREQ(header.achCreateUser, "U");

    // The header and the options read back as written, cut to their fields.
    DocHistoryHeader changed = header;
    fillText(changed.achLastModifiedUser, "editor ");
    changed.lLastModifiedTime = 1700000000;
    ASSERT_EQ(vyxdochistory_writeHeader(&changed, path), S_OK);
    // Zeroed first because the comparison below covers every byte of the struct. Bytes the reader
    // leaves alone, such as those behind a short text, must not differ by chance.
    DocHistoryHeader back{};
    ASSERT_EQ(vyxdochistory_readHeader(&back, path), S_OK);
    EXPECT_EQ(std::memcmp(&back, &changed, sizeof back), 0);

    // Reading merges into the caller's flags. The file holds CompressEvents=1, so 0xF0 keeps its
    // upper bits and gains bit 0, which makes 0xF1. A caller that wants only the stored flags has
    // to clear dwOptions first.
    DocHistoryOptions options = {0xF0, 0};
    ASSERT_EQ(vyxdochistory_readWorkflowOptions(&options, path), S_OK);
    EXPECT_EQ(options.dwOptions, 0xF1u) << "only bit 0 is read";
    EXPECT_EQ(options.lCompressTime, kWFMapDefaultCompressTime);
}

// ---- Events ----------------------------------------------------------------------

DocHistoryEvent event(LONG command, const char* user)
{
    DocHistoryEvent e{};
    e.lCmdId = command;
    // Ties the time to the command, so each command gets a time of its own and never 0, which the
    // writer treats as "use the current time". Command 28 gives 1600000028, a value that
    // EventNumbersAndTimes checks.
    e.lTime = 1600000000 + command;
    fillText(e.achUser, user);
    fillText(e.achGroup, "Engineering ");
    fillText(e.achDocVersion, "12.3 ");
    return e;
}

// Every event goes through the same round trip: write it, check the number it was given, read it
// back by that number and compare all bytes. The cases share one file, so event n in the file is
// the nth case in the list, counted from 1.
TEST(DocHistoryFile, EventsReadBackByCommand)
{
    struct Case {
        const char* what;
        DocHistoryEvent written;
    };
    std::vector<Case> cases;
    {
        auto e = event(vyxDocHistoryCmdPrint, "printer ");
        fillText(e.fields.achPrintCfg, "A3 colour ");
        cases.push_back({"print", e});
    }
    {
        auto e = event(vyxDocHistoryCmdRendition, "renderer ");
        fillText(e.fields.achRenditionCfg, "PDF/A ");
        cases.push_back({"rendition", e});
    }
    // Both commands carry a role name and a source and destination state, so one loop builds them.
    for (LONG command : {vyxDocHistoryCmdTransition, vyxDocHistoryCmdStateChange}) {
        auto e = event(command, "approver ");
        fillText(e.achRoleName, "Checker ");
        fillText(e.fields.transition.achSourceState, "Draft ");
        fillText(e.fields.transition.achDestinationState, "Released ");
        cases.push_back({"transition", e});
    }
    // One event for each classify type. They become events 5, 6 and 7, and the key checks after
    // the loop rely on those numbers.
    for (LONG classify : {0, 1, 2}) {
        auto e = event(vyxDocHistoryCmdDeclareRecord, "records ");
        e.fields.declaration.lClassifyType = classify;
        fillText(e.fields.declaration.achClassification, "Finance/Invoices ");
        fillText(e.fields.declaration.achRecordType, "Invoice ");
        fillText(e.fields.declaration.achRecordId, "R-77 ");
        cases.push_back({"record declaration", e});
    }
    {
        auto e = event(vyxDocHistoryCmdNotification, "notifier ");
        fillText(e.fields.notification.achNotificationCfg, "On release ");
        fillText(e.fields.notification.achRecipientList, "a@example.com;b@example.com;");
        cases.push_back({"notification", e});
    }
    {
        auto e = event(vyxDocHistoryCmdJobTask, "scheduler ");
        fillText(e.fields.job.achJobName, "Nightly ");
        fillText(e.fields.job.achJobId, "J-1 ");
        fillText(e.fields.job.achTaskType, "Convert ");
        fillText(e.fields.job.achTaskName, "To PDF ");
        // The smallest 32-bit value, to show that a negative extreme survives being stored as
        // text. It is written as a subtraction because 2147483648 does not fit a 32-bit signed
        // literal.
        e.fields.job.lTaskStatus = -2147483647 - 1;
        cases.push_back({"job task", e});
    }
    cases.push_back({"another command has the common keys only", event(7, "viewer ")});

    const std::string file = historyFile();
    LONG number = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The writer changes its argument by setting lNumber, so it works on a copy. The expected
        // event then gets its number from the test's own counter and not from the code under test.
        DocHistoryEvent written = c.written;
        ASSERT_EQ(vyxdochistory_writeEvent(&written, file.c_str()), S_OK);
        EXPECT_EQ(written.lNumber, ++number);
        c.written.lNumber = number;
        DocHistoryEvent back{};
        ASSERT_EQ(vyxdochistory_readEventByNumber(&back, number, file.c_str()), S_OK);
        // Compares the complete struct, so keys written for one command but not read for it show
        // up, and so does any byte left behind a text's end.
        EXPECT_EQ(std::memcmp(&back, &c.written, sizeof back), 0);
    }
    // Event 5 was declared with type 0 and event 7 with type 2, and the file stores these as
    // words, not numbers. Event 10 has command 7, which has no keys of its own, so no print key
    // may exist for it.
    EXPECT_EQ(value(file, "History", "Event_5_QuickDeclareClassifyType"), "Auto");
    EXPECT_EQ(value(file, "History", "Event_7_QuickDeclareClassifyType"), "ByProperty");
    EXPECT_EQ(value(file, "History", "Event_10_PrintCfg"), "<missing>");
}

TEST(DocHistoryFile, EventNumbersAndTimes)
{
    const std::string file = historyFile();
    LONG next = 0;
    ASSERT_EQ(vyxdochistory_readNextEventNumber(&next, file.c_str()), S_OK);
    EXPECT_EQ(next, 1) << "a missing file";

    DocHistoryEvent first = event(28, "a ");
    // A time of 0 asks the writer for the current time, and the writer also puts that time into
    // the caller's struct. The second event has a time already, and it is stored unchanged.
    first.lTime = 0;
    const LONG before = static_cast<LONG>(std::time(nullptr));
    ASSERT_EQ(vyxdochistory_writeEvent(&first, file.c_str()), S_OK);
    DocHistoryEvent second = event(28, "b ");
    ASSERT_EQ(vyxdochistory_writeEvent(&second, file.c_str()), S_OK);
    EXPECT_EQ(first.lNumber, 1);
    EXPECT_EQ(second.lNumber, 2);
    EXPECT_GE(first.lTime, before);
    EXPECT_EQ(second.lTime, 1600000028);
    // The counter holds the number the next event will get, not the number of events: after events
    // 1 and 2 it is 3.
    EXPECT_EQ(value(file, "History", "NextEventNumber"), "3");
    EXPECT_EQ(value(file, "History", "Event_1_Time"), std::to_string(first.lTime));

    // Zero, a negative number, an empty value and text that is no number all read as 1, so
    // numbering starts at 1 even when the counter cannot be used.
    for (const char* stored : {"0", "-5", "", "x7"}) {
        plat::profileWriteString("History", "NextEventNumber", stored, file.c_str());
        ASSERT_EQ(vyxdochistory_readNextEventNumber(&next, file.c_str()), S_OK);
        EXPECT_EQ(next, 1) << stored;
    }
    // The writer applies the same lower limit as the reader: -3 is stored as 1.
    ASSERT_EQ(vyxdochistory_writeNextEventNumber(-3, file.c_str()), S_OK);
    EXPECT_EQ(value(file, "History", "NextEventNumber"), "1");

    // The classify word is read without regard to case; another word leaves
    // the type as it was, and a missing event reads as command 0.
    plat::profileWriteString("History", "Event_9_CmdId", "65", file.c_str());
    plat::profileWriteString("History", "Event_9_QuickDeclareClassifyType", "byPROPERTY", file.c_str());
    plat::profileWriteString("History", "Event_8_CmdId", "65", file.c_str());
    plat::profileWriteString("History", "Event_8_QuickDeclareClassifyType", "Manual", file.c_str());
    DocHistoryEvent read{};
    // The preset 9 shows that the first read really stores 2. The struct is deliberately not reset
    // before event 8 is read, so the 2 found afterwards is what remained when the word "Manual"
    // was not recognised.
    read.fields.declaration.lClassifyType = 9;
    ASSERT_EQ(vyxdochistory_readEventByNumber(&read, 9, file.c_str()), S_OK);
    EXPECT_EQ(read.fields.declaration.lClassifyType, 2);
    ASSERT_EQ(vyxdochistory_readEventByNumber(&read, 8, file.c_str()), S_OK);
    EXPECT_EQ(read.fields.declaration.lClassifyType, 2);
    // Starts with a command and a user filled in, to show that reading a missing event clears them
    // instead of leaving old data. The call still returns S_OK, so a caller recognises a missing
    // event by its command 0.
    DocHistoryEvent missing = event(28, "x ");
    ASSERT_EQ(vyxdochistory_readEventByNumber(&missing, 50, file.c_str()), S_OK);
    EXPECT_EQ(missing.lCmdId, 0);
    EXPECT_EQ(missing.lNumber, 50);
    EXPECT_STREQ(missing.achUser, "");
}

TEST(DocHistoryFile, LineBreaksInValuesCannotAddKeys)
{
    const std::string file = historyFile();
    DocHistoryEvent e = event(28, "x");
    // Each CR and each LF is replaced by one space, so "\r\n" leaves two spaces and a lone "\n"
    // leaves one. Written as it is, this text would add a second Event_1_CmdId line and a
    // [Document] section. The '=' and the brackets stay, since inside a value they do not start a
    // key or a section.
    setText(e.achUser, "mallory\r\nEvent_1_CmdId=99\n[Document]\r\nLibType=3");
    ASSERT_EQ(vyxdochistory_writeEvent(&e, file.c_str()), S_OK);
    DocHistoryEvent back{};
    ASSERT_EQ(vyxdochistory_readEventByNumber(&back, 1, file.c_str()), S_OK);
    EXPECT_EQ(back.lCmdId, 28);
    EXPECT_STREQ(back.achUser, "mallory  Event_1_CmdId=99 [Document]  LibType=3");
    EXPECT_EQ(value(file, "Document", "LibType"), "<missing>");
}

// Two processes append at once; every event keeps a number of its own.
TEST(DocHistoryFile, EventsOfTwoProcessesAreAllKept)
{
    constexpr int kEvents = 40;
    const std::string file = historyFile();
    plat::Process helper;
    // The helper program appends the same number of events to the same file, under the user name
    // "helper", which is how the tally below tells the two writers apart.
    ASSERT_EQ(helper.start({QAN_OBJECTS_TEST_HELPER, "history", file, std::to_string(kEvents), "helper"}), 0u);
    // Start once the helper writes, so that the two really overlap.
    LONG next = 1;
    // Ends as soon as the counter has moved on from 1 or the helper has finished. The limit on the
    // rounds makes a helper that never writes a failed test instead of an endless loop.
    for (int wait = 0; next == 1 && !helper.wait(1); ++wait) {
        ASSERT_LT(wait, 30000) << "the helper does not write";
        ASSERT_EQ(vyxdochistory_readNextEventNumber(&next, file.c_str()), S_OK);
    }
    // Taking a number, writing the event's keys and moving the counter on must act as one step
    // across processes. If both writers took the same number, one event would replace the other
    // and the total below would fall short.
    for (int i = 0; i < kEvents; ++i) {
        DocHistoryEvent e{};
        e.lCmdId = vyxDocHistoryCmdPrint;
        e.lTime = 1;
        setText(e.achUser, "main");
        ASSERT_EQ(vyxdochistory_writeEvent(&e, file.c_str()), S_OK);
    }
    ASSERT_TRUE(helper.wait(60000));
    ASSERT_EQ(helper.exitCode(), 0u);

    ASSERT_EQ(vyxdochistory_readNextEventNumber(&next, file.c_str()), S_OK);
    // Forty events from each side use the numbers 1 to 80, so the next one is 81.
    EXPECT_EQ(next, 2 * kEvents + 1);
    std::map<std::string, int> byUser;
    // Reads every number that was given out and counts by user. An event that lost its keys would
    // come back with an empty user and be missing from both counts.
    for (LONG n = 1; n < next; ++n) {
        DocHistoryEvent e{};
        ASSERT_EQ(vyxdochistory_readEventByNumber(&e, n, file.c_str()), S_OK);
        EXPECT_EQ(e.lCmdId, vyxDocHistoryCmdPrint) << n;
        ++byUser[e.achUser];
    }
    EXPECT_EQ(byUser["main"], kEvents);
    EXPECT_EQ(byUser["helper"], kEvents);
}

// ---- Version profiles -----------------------------------------------------------------

void addAttr(utlVyxList& list, const char* name, LONG size, const char* value)
{
    // The stated size and the allocated value buffer must agree, so both come from the same
    // argument. A failed ASSERT in here leaves only this helper; the calling test carries on with
    // a list that lacks the attribute.
    ProfileAttr attr{};
    setText(attr.achName, name);
    attr.lValueSize = size;
    ASSERT_EQ(vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, size, value), S_OK);
    ASSERT_EQ(vyxdmobj_ProfileAttrListAddAttr(&list, &attr), S_OK);
}

std::string attrValue(const utlVyxList& list, DWORD i)
{
    // The item is used without a null check, so the index, counted from 0, must lie within the
    // list.
    return static_cast<const ProfileAttr*>(vyxutil_utlVyxListItem(&list, i, sizeof(ProfileAttr)))->pchValue.get();
}

TEST(DocHistoryFile, AVersionProfileIsSavedOnce)
{
    const std::string file = historyFile();
    Record profile(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
    auto& attrs = profile.as<DocProfileVelcor>().attributes;
    addAttr(attrs, "Title", 64, "Gearbox");
    addAttr(attrs, "Empty", 10, "");
    addAttr(attrs, "Line=Two", 64, "a\r\nb");
    const DocId doc = velcorDoc("D", "3.1");

    EXPECT_EQ(vyxdochistory_verifyVersionProfileExists(&doc, nullptr, file.c_str()), 0);
    // The version and the repository type come from the document here, so the text is null and the
    // type is 0. Other calls pass a null document and give both explicitly. Version 3 with draft 1
    // forms the key "Profile_3.1".
    ASSERT_EQ(vyxdochistory_writeVersionProfile(profile.obj(), &doc, nullptr, 0, file.c_str()), S_OK);
    EXPECT_EQ(vyxdochistory_verifyVersionProfileExists(&doc, nullptr, file.c_str()), 1);
    EXPECT_EQ(vyxdochistory_verifyVersionProfileExists(nullptr, "3.1", file.c_str()), 1);
    EXPECT_EQ(fileText(file), "[Profile]\r\nProfile_3.1=1\r\nProfile_3.1_Title=Gearbox\r\nProfile_3.1_Line_Two=a  b\r\n")
        << "no key for an empty value; '=' in a name and line breaks in a value do not split the line";

    // A saved profile is never rewritten.
    vyxdmobj_ProfileAttrListSetAttrValue("Changed", "Title", &attrs, 0, 0);
    // A write that is skipped because the version is already saved still returns S_OK, so the
    // result does not tell a caller whether anything was stored.
    ASSERT_EQ(vyxdochistory_writeVersionProfile(profile.obj(), &doc, nullptr, 0, file.c_str()), S_OK);
    EXPECT_EQ(value(file, "Profile", "Profile_3.1_Title"), "Gearbox");

    // Read back by the caller's version text; an attribute without a saved
    // value gets an empty one, and values are cut to their buffers.
    Record other(vyxDmObjTypeDocProfile, vyxLibTypeVelcorDoc);
    auto& otherAttrs = other.as<DocProfileVelcor>().attributes;
    // The file holds "Gearbox", but this attribute has size 4 and receives "Gear". The size
    // therefore counts characters without the terminator.
    addAttr(otherAttrs, "Title", 4, "old");
    addAttr(otherAttrs, "Empty", 10, "stale");
    // The attribute list of the receiving record decides what is read: the names are taken from
    // the list and looked up in the file. An attribute that is saved but not in this list, such as
    // Line_Two, is not added.
    ASSERT_EQ(vyxdochistory_readVersionProfileByNumber(other.obj(), nullptr, "3.1", vyxLibTypeVelcorDoc,
                                                       file.c_str()),
              S_OK);
    EXPECT_EQ(attrValue(otherAttrs, 0), "Gear");
    EXPECT_EQ(attrValue(otherAttrs, 1), "");

    // Any value that sorts after "1" counts as saved.
    plat::profileWriteString("Profile", "Profile_9", "yes", file.c_str());
    EXPECT_EQ(vyxdochistory_verifyVersionProfileExists(nullptr, "9", file.c_str()), 1);
}

TEST(DocHistoryFile, AVersionWithoutValuesCanBeSavedLater)
{
    const std::string file = historyFile();
    // Brixom profiles keep their attributes in several groups, unlike the single list of a Velcor
    // profile. Values are placed in the first and third group to show that later groups are
    // reached as well.
    Record profile(vyxDmObjTypeDocProfile, vyxLibTypeBrixomDS);
    auto& groups = profile.as<DocProfileBrixom>().groups;
    addAttr(groups[0], "A", 16, "");
    addAttr(groups[2], "C", 16, "");
    // With nothing but empty values the version's own key becomes "0", and a version marked "0"
    // does not count as saved. That leaves the way open for the second write below, which turns
    // the mark into "1".
    ASSERT_EQ(vyxdochistory_writeVersionProfile(profile.obj(), nullptr, "4", vyxLibTypeBrixomDS, file.c_str()), S_OK);
    EXPECT_EQ(value(file, "Profile", "Profile_4"), "0");
    EXPECT_EQ(vyxdochistory_verifyVersionProfileExists(nullptr, "4", file.c_str()), 0);

    vyxdmobj_ProfileAttrListSetAttrValue("third group", "C", &groups[2], 0, 0);
    ASSERT_EQ(vyxdochistory_writeVersionProfile(profile.obj(), nullptr, "4", vyxLibTypeBrixomDS, file.c_str()), S_OK);
    EXPECT_EQ(value(file, "Profile", "Profile_4"), "1");
    // The group does not appear in the key: attribute C of the third group is stored as
    // Profile_4_C.
    EXPECT_EQ(value(file, "Profile", "Profile_4_C"), "third group");

    // Lists of another repository type are not read from this profile.
    ASSERT_EQ(vyxdochistory_writeVersionProfile(profile.obj(), nullptr, "5", vyxLibTypeHoldfastMgr, file.c_str()),
              S_OK);
    EXPECT_EQ(value(file, "Profile", "Profile_5"), "0");
}

// ---- Lifecycle map --------------------------------------------------------------------

WorkflowState namedState(const char* name, LONG n)
{
    // Zeroed because the lists are later compared byte by byte. Each number differs with n, and Y
    // is negative, so swapped coordinates or a lost sign would be noticed.
    WorkflowState s{};
    fillText(s.achName, name);
    s.lColor = 0x10000 * n;
    s.lX = n;
    s.lY = -n;
    s.lZ = 1000 * n;
    return s;
}

void setPoints(WorkflowPoint* points, LONG base)
{
    // Gives each point three distinct values. With base 40 the third point, p = 2, is {42, -40,
    // 282}. Base 200000000 gives a Z of about 1.4 billion, still within a 32-bit LONG.
    for (std::size_t p = 0; p < kWorkflowPointCount; ++p)
        points[p] = {base + static_cast<LONG>(p), -base, base * 7 + static_cast<LONG>(p)};
}

WorkflowRoute transitionRoute()
{
    WorkflowRoute r{};
    // The low three bits hold the route type, 0 for a transition. A value of 11 is placed from bit
    // 3 and one more flag at bit 7, so the total is 88 + 128 = 216.
    r.dwFlags = 0u | 11u << 3 | 1u << 7;
    fillText(r.achPrompt, "Release? ");
    fillText(r.achSourceState, "Draft ");
    fillText(r.achDestState, "Released ");
    r.lColor = 255;
    r.lStyle = 2;
    r.lWidth = 3;
    setPoints(r.points, 40);
    // Only two roles are filled. The others stay zero and have to read back as zero.
    for (int i = 0; i < 2; ++i) {
        fillText(r.roles[i].achName, i ? "Author " : "Checker ");
        r.roles[i].lObjType = 8;
        r.roles[i].lVoteAnswer = i;
        r.roles[i].lVoteTime = 60 * i;
    }
    return r;
}

WorkflowRoute voteRoute()
{
    WorkflowRoute r{};
    // Type 1 in the low three bits makes this a vote route; with 4 from bit 3 the flags are 1 + 32
    // = 33.
    r.dwFlags = 1u | 4u << 3;
    // In a vote the text fields are not used as their names suggest. The vote's own source state
    // is in achPrompt, which is why the case "vote without source" clears that field, and
    // achSourceState holds another state of the vote.
    fillText(r.achPrompt, "Review ");
    fillText(r.achSourceState, "Accepted ");
    fillText(r.achDestState, "Accept? ");
    fillText(r.achBackwardState, "Rejected ");
    fillText(r.achBackwardPrompt, "Reject? ");
    fillText(r.achElapsedTimeState, "Expired ");
    fillText(r.achCvlList, "Answers ");
    r.lElapsedTime = 86400;
    // Sets every bit of three neighbouring fields, of three, three and five bits: 7 + 56 + 1984 =
    // 2047. A field that is read too narrow, or not at all, would lose bits.
    r.dwVote = 7u | 7u << 3 | 31u << 6;
    r.lColor = -1;
    r.lStyle = 4;
    r.lWidth = 5;
    setPoints(r.points, -70);
    r.lBackwardColor = 6;
    r.lBackwardStyle = 7;
    r.lBackwardWidth = 8;
    setPoints(r.backwardPoints, 200000000);
    // Fills every role slot, so the last one is tested too; the answers run through 0, 1 and 2 in
    // turn.
    for (std::size_t i = 0; i < kWorkflowRoleCount; ++i) {
        setText(r.roles[i].achName, ("Voter" + std::to_string(i)).c_str());
        r.roles[i].lObjType = 31;
        r.roles[i].lVoteAnswer = static_cast<LONG>(i % 3);
        r.roles[i].lVoteTime = static_cast<LONG>(i);
    }
    return r;
}

TEST(DocHistoryFile, TheMapReadsBackWithItsStatesAndRoutes)
{
    const std::string file = historyFile();
    Record record(vyxDmObjTypeWFMapCfg, vyxLibTypeVelcorDoc);
    auto& map = record.as<WFMapCfg>();
    map.lHighlightTextColor = 1;
    map.lHighlightRouteColor = -2;
    map.lHighlightRouteStyle = 3;
    map.lHighlightRouteWidth = 4;
    map.dwOptions = kWFMapCompressEvents;
    map.lCompressTime = 600;
    // Only four authors are set, yet the checks below expect a key for the fifteenth, because the
    // writer stores unused slots as empty values.
    for (std::size_t i = 0; i < 4; ++i) {
        fillText(map.authors[i].achName, ("Author " + std::to_string(i) + " ").c_str());
        map.authors[i].lObjType = 30 + static_cast<LONG>(i);
    }
    for (LONG n = 1; n <= 3; ++n) {
        const auto s = namedState(("State " + std::to_string(n) + " ").c_str(), n);
        ASSERT_EQ(vyxutil_utlVyxListAdd(&map.states, &s, sizeof s), S_OK);
    }
    for (const auto& r : {transitionRoute(), voteRoute()})
        ASSERT_EQ(vyxutil_utlVyxListAdd(&map.routes, &r, sizeof r), S_OK);
    ASSERT_EQ(vyxdochistory_writeWorkflow(&map, file.c_str()), S_OK);

    // The writer closes each list with one empty entry: three states are followed by an empty
    // State_4 and two routes by an empty Route_3, with nothing after them. The reader stops at
    // that entry, so it needs no stored count.
    EXPECT_EQ(value(file, "Workflow", "State_4_Name"), "");
    EXPECT_EQ(value(file, "Workflow", "State_4_Color"), "0");
    EXPECT_EQ(value(file, "Workflow", "State_5_Name"), "<missing>");
    EXPECT_EQ(value(file, "Workflow", "Route_3_Type"), "0");
    EXPECT_EQ(value(file, "Workflow", "Route_3_Transition_SourceState"), "");
    EXPECT_EQ(value(file, "Workflow", "Route_4_Type"), "<missing>");
    EXPECT_EQ(value(file, "Workflow", "Author_15_Name"), "") << "all fifteen authors are written";
    // Key names are part of the file format, spelling included, so writer and reader must use
    // exactly the same text.
    EXPECT_EQ(value(file, "Workflow", "Route_2_Vote_ElpasedTime"), "86400");
    // Points are numbered from 1 in the file, so Pt_4 is index 3: 200000000 * 7 + 3 = 1400000003.
    EXPECT_EQ(value(file, "Workflow", "Route_2_Backward_Pt_4_Z"), "1400000003");
    EXPECT_EQ(value(file, "Options", "CompressTime"), "600");

    Record back(vyxDmObjTypeWFMapCfg, vyxLibTypeVelcorDoc);
    auto& read = back.as<WFMapCfg>();
    ASSERT_EQ(vyxdochistory_readWorkflow(&read, file.c_str()), S_OK);
    EXPECT_EQ(read.lHighlightTextColor, 1);
    EXPECT_EQ(read.lHighlightRouteColor, -2);
    EXPECT_EQ(read.lHighlightRouteStyle, 3);
    EXPECT_EQ(read.lHighlightRouteWidth, 4);
    EXPECT_EQ(read.dwOptions, kWFMapCompressEvents);
    EXPECT_EQ(read.lCompressTime, 600);
    EXPECT_EQ(std::memcmp(read.authors, map.authors, sizeof map.authors), 0);
    EXPECT_EQ(read.states.dwNumInList, 3u);
    EXPECT_EQ(read.routes.dwNumInList, 2u);
    EXPECT_EQ(listBytes(read.states, sizeof(WorkflowState)), listBytes(map.states, sizeof(WorkflowState)));
    EXPECT_EQ(listBytes(read.routes, sizeof(WorkflowRoute)), listBytes(map.routes, sizeof(WorkflowRoute)));

    // Reading appends to the lists the map holds.
    ASSERT_EQ(vyxdochistory_readWorkflow(&read, file.c_str()), S_OK);
    // Three states and two routes were there already, so a second read doubles them. A caller that
    // wants only the file's content has to pass empty lists.
    EXPECT_EQ(read.states.dwNumInList, 6u);
    EXPECT_EQ(read.routes.dwNumInList, 4u);
}

TEST(DocHistoryFile, RouteReadsEndAtAMissingSourceState)
{
    const std::string file = historyFile();
    struct Case {
        const char* what;
        WorkflowRoute route;
        HRESULT result;
    } cases[] = {
        {"transition", transitionRoute(), S_OK},
        {"vote", voteRoute(), S_OK},
        {"transition without source", [] { auto r = transitionRoute(); r.achSourceState[0] = '\0'; return r; }(), E_FAIL},
        {"vote without source", [] { auto r = voteRoute(); r.achPrompt[0] = '\0'; return r; }(), E_FAIL},
        {"another type: flags and roles only", [] { auto r = voteRoute(); r.dwFlags = 5; return r; }(), S_OK},
    };
    // All cases are written to one file under the numbers 1 to 5, so each read also has neighbours
    // that it must not pick up.
    LONG n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(vyxdochistory_writeWorkflowRoute(&c.route, ++n, file.c_str()), S_OK);
        WorkflowRoute back;
        // Fills the struct with a pattern, so a match afterwards proves that the reader sets or
        // clears every byte and does not rely on the caller to zero it.
        std::memset(&back, 0x5A, sizeof back);
        EXPECT_EQ(vyxdochistory_readWorkflowRoute(&back, n, file.c_str()), c.result);
        // Type 5 is neither a transition nor a vote. Its texts are not read, so only the flags and
        // roles are compared.
        if (c.result == S_OK && (c.route.dwFlags & 7u) <= 1) {
            EXPECT_EQ(std::memcmp(&back, &c.route, sizeof back), 0);
        }
        // Checked for the failing cases too: flags and roles are filled even when the missing
        // source state makes the read return E_FAIL.
        EXPECT_EQ(back.dwFlags, c.route.dwFlags);
        EXPECT_STREQ(back.roles[0].achName, c.route.roles[0].achName);
    }

    // A vote without its source state ends the list the reader builds.
    Record record(vyxDmObjTypeWFMapCfg, 1);
    auto& map = record.as<WFMapCfg>();
    // The incomplete vote stands between two complete routes. Reading stops there and still
    // returns S_OK, so one route arrives and the last one is never reached.
    for (const auto& r : {transitionRoute(), cases[3].route, voteRoute()})
        ASSERT_EQ(vyxutil_utlVyxListAdd(&map.routes, &r, sizeof r), S_OK);
    const std::string mapFile = historyFile("M.Vht");
    ASSERT_EQ(vyxdochistory_writeWorkflow(&map, mapFile.c_str()), S_OK);
    Record back(vyxDmObjTypeWFMapCfg, 1);
    ASSERT_EQ(vyxdochistory_readWorkflow(&back.as<WFMapCfg>(), mapFile.c_str()), S_OK);
    EXPECT_EQ(back.as<WFMapCfg>().routes.dwNumInList, 1u);
    EXPECT_EQ(back.as<WFMapCfg>().states.dwNumInList, 0u);

    WorkflowState state;
    // The map was saved without states, so State_1 is the empty closing entry, and reading it
    // reports E_FAIL.
    EXPECT_EQ(vyxdochistory_readWorkflowState(&state, 1, mapFile.c_str()), E_FAIL);
}

} // namespace
