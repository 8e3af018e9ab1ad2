// services/notification/tests/ntfile_test.cpp — the notification request
// file: the files of every origin and library type byte for byte against
// golden files, request variables, recipient splitting, roles and groups,
// and the limits of the recipient table.

#include "services/notification/ntfile.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using namespace ntsrv;

namespace {

// Seconds since 1970, read as UTC by the expectations below: this one gives the date 11/14/2023,
// and kProcessTime, 3600 seconds later, gives 11:13:20 PM. A change to either also changes the
// golden files that print them.
constexpr LONG kRequestTime = 1700000000;   // 14 Nov 2023 22:13:20 UTC
constexpr LONG kProcessTime = 1700003600;

// N is deduced from the array, so the size handed on is the field's own; a plain pointer does not
// compile here.
template <std::size_t N>
void put(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// Binary mode keeps CR LF pairs and zero bytes as they stand on disk, which the byte for byte
// comparisons need. A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A library that answers from tables.
class TableLibrary : public NotifyLibrary {
public:
    std::map<std::string, std::vector<std::string>> groups;
    std::map<std::string, RoleHolders> roles;   // "class/state/role"
    std::map<std::string, std::string> addresses;
    // Group and role lookups in the order they were made; address lookups leave no entry.
    std::vector<std::string> asked;

    std::vector<std::string> groupMembers(const std::string& group) override
    {
        asked.push_back("group " + group);
        // Indexing the map adds an empty list for an unknown group, so a lookup without a table
        // entry means a group with no members. Roles work the same way.
        return groups[group];
    }
    RoleHolders roleHolders(const std::string& cls, const std::string& state, const std::string& role) override
    {
        asked.push_back("role " + cls + "/" + state + "/" + role);
        return roles[cls + "/" + state + "/" + role];
    }
    std::optional<std::string> userMailAddress(const std::string& user) override
    {
        const auto found = addresses.find(user);
        // Unlike groups and roles, an unknown user is told apart from one with an empty address:
        // nullopt against a string.
        return found == addresses.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // No copy is made here; a test that needs an attached document passes its path through build()
    // instead.
    std::string copyDocument(const std::string&, const std::string&) override { return {}; }
};

// Records in blocks of their own size, zeroed.
template <class T>
struct Rec {
    // The vector zeroes its bytes, so flags start at 0 and names start empty. The block is exactly
    // sizeof(T) long and has no spare room behind the record.
    std::vector<BYTE> bytes = std::vector<BYTE>(sizeof(T));
    T& operator*() { return *reinterpret_cast<T*>(bytes.data()); }
    T* operator->() { return reinterpret_cast<T*>(bytes.data()); }
};

// Owns a document profile built from name and value pairs. Each pair becomes a property
// definition, an attribute made from that definition, and last the attribute's value.
class Profile {
public:
    explicit Profile(LONG libType, const std::map<std::string, std::string>& values)
    {
        vyxdmobj_ObjectAllocInitialize(&profile_, libType, vyxDmObjTypeDocProfile, nullptr);
        for (const auto& [name, value] : values) {
            // Sized for the largest object, so the definition fits whatever its type, and fresh
            // for each property, so nothing carries over from the one before.
            std::vector<BYTE> def(kDmObjLargestSize);
            auto* d = reinterpret_cast<DmObj*>(def.data());
            vyxdmobj_ObjectInitialize(d, libType, vyxDmObjTypeDocPropDef, nullptr);
            vyxutil_utlSafeStrcpy(d->hdr.achName, sizeof d->hdr.achName, name.c_str());
            // Set before the definition is handed over, because the attribute is made from it on
            // the next line.
            reinterpret_cast<DocPropDef*>(d)->lValueSize = 2048;
            vyxdmobj_DocProfileAddAttrFromDefinition(profile_, d);
            // The value is set by property name, so the attribute of that name has to be added
            // first.
            vyxdmobj_DocProfileSetAttrValue(value.c_str(), name.c_str(), profile_);
            // Pairs with ObjectInitialize; the block itself belongs to the vector. The
            // destructor's ObjectAllocFree pairs with ObjectAllocInitialize and takes the
            // pointer's address.
            vyxdmobj_ObjectFree(d);
        }
    }
    ~Profile() { vyxdmobj_ObjectAllocFree(&profile_); }
    const DmObj* get() const { return profile_; }

private:
    DmObj* profile_ = nullptr;
};

// Shared ground of the tests: SetUp fills the notice, prepare() fills the request and the library,
// and build() turns them into a file. prepare() has to run before build(), and it leaves config
// alone, so a test's changes to config last until its end.
class RequestFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The expected dates and times are UTC, so the zone is fixed for the whole process; tzset
        // makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    void SetUp() override
    {
        folder = qantest::freshFolder("ntfile");
        auto& c = *config;
        put(c.hdr.achName, "Released");
        c.dwFlags = 0u << 2;   // mail
        put(c.achSubject, "%Title% was released");
        put(c.achMessage, "Dear reviewer,\r\nthe document %Title% was released.");
        // The low bits hold the priority (1 normal, 2 high), bits 4 and up the attachment mode (0
        // none, 1 pointer file, 2 copy). Bit 7 says the message is in the record rather than in a
        // file, bit 9 turns substitution on. Here 1 + 128 + 512 = 641.
        c.dwMessageFlags = 1 | (0u << 4) | (1u << 7) | (1u << 9);   // normal, no attachment, inline, substitute
        c.aRecipients[0].dwFlags = 0;
        put(c.aRecipients[0].achName, "alice@example.org");
        // The low bits of a recipient's flags are its kind: 0 a name as given, 1 a document
        // property, 3 a library group. Entries from 2 on stay zeroed, and their empty name ends
        // the table.
        c.aRecipients[1].dwFlags = 1;   // a document property, no address source
        put(c.aRecipients[1].achName, "Reviewers");
    }

    // A request of an origin on a library of a type, with a document id.
    void prepare(LONG libType, LONG origin)
    {
        auto& r = *request;
        // Tests call prepare() more than once, so nothing of the former origin or document id may
        // remain.
        std::memset(&r, 0, sizeof r);
        r.hdr.objType = vyxDmObjTypeNotificationRequest;
        r.hdr.libType = libType;
        r.lNotifyType = origin;
        put(r.achTextA, "user1");
        put(r.achTextB, "Engineering");
        put(r.achText1, "Released");
        r.lValue1 = kRequestTime;
        // Origins 2 and 6 have areas of their own; the others used here share the common one. The
        // lifecycle area names user2 while achTextA says user1, which lets a test see which field
        // %Queued By User% is read from.
        if (origin == 2) {
            put(r.area.type2.achText1, "user2");
            put(r.area.type2.achText2, "Drafting");
            put(r.area.type2.achText3, "Drawing");
            put(r.area.type2.achLongText, "");
            put(r.area.type2.achText6, "HOST_1");
            r.area.type2.alValues[0] = kRequestTime;
            // Slot 1 is the processed time. It is the one value an hour later; slots 0 and 2 and
            // lValue1 all hold the request time.
            r.area.type2.alValues[1] = kProcessTime;
            r.area.type2.alValues[2] = kRequestTime;
            r.area.type2.alValues[3] = 5;
        } else if (origin == 6) {
            put(r.area.type6.achText1, "Workplace A");
            put(r.area.type6.achLongText, "no error");
            put(r.area.type6.achText2, "HOST_2");
            r.area.type6.alValues[0] = kRequestTime;
            r.area.type6.alValues[1] = kProcessTime;
            r.area.type6.alValues[2] = kRequestTime;
            r.area.type6.alValues[3] = 1;
        } else {
            put(r.area.common.achText1, "user1");
            put(r.area.common.achText2, "Engineering");
            put(r.area.common.achText3, "Plot A");
            put(r.area.common.achLongText, "paper out");
            put(r.area.common.achText4, "HOST_3");
            r.area.common.alValues[0] = kRequestTime;
            r.area.common.alValues[1] = kProcessTime;
            r.area.common.alValues[2] = kRequestTime;
            r.area.common.alValues[3] = 1;
        }
        // Clears the fields of the library type prepared before; the cast to void* tells the
        // compiler that overwriting the raw bytes is meant.
        std::memset(static_cast<void*>(lib.get()), 0, sizeof(ClientLib));
        LibSession& s = lib->session;
        s.hdr.libType = libType;
        put(s.hdr.achName, "Default");
        DocId& id = r.docId;
        id.lLibType = libType;
        // The document's class and state, which a role lookup puts before the role's name, as in
        // "Drawing/Released/Approvers".
        put(id.achDisplay2, "Drawing");
        put(id.achDisplay3, "Released");
        switch (libType) {
        case vyxLibTypeVelcorDoc:
            put(s.velcorDoc.achLibraryMachine, "groupware1");
            put(s.velcorDoc.achLibrarySystem, "Eng");
            put(id.id.velcor.achDocId, "D0042");
            put(id.id.velcor.achVersion, "2");
            put(id.id.velcor.achDraft, "0");
            break;
        case vyxLibTypeBrixomDS:
            put(s.brixom.achLibrarySystem, "Plant");
            put(s.brixom.achLibraryMachine, "brixom1");
            put(id.id.brixom.achItemId, "1042");
            put(id.id.brixom.achVersionId, "3");
            break;
        // Stands for HoldfastMgr; a library type without a case of its own would get these ids
        // too.
        default:
            put(s.holdfast.achLibrarySystem, "Default");
            put(id.id.holdfast.achItemId, "A1001");
            put(id.id.holdfast.achVersion, "2");
            break;
        }
    }

    // Reads config and request as they are at the call, so a test can change a flag and build
    // again. A null profile means a document without properties. withAttachment false is the
    // instant message case, and attached is the path of a document copy already on disk.
    BuiltFile build(const DmObj* profile, NotifyLibrary& library, bool withAttachment = true,
                    const std::string& attached = {})
    {
        FileInputs in;
        in.config = &*config;
        in.request = &*request;
        in.profile = profile;
        in.library = lib.get();
        in.processorName = "HOST_1";
        in.statusWindow = "4242.status";
        in.folder = folder.string();
        in.attachedFile = attached;
        in.docId = request->docId;
        return buildRequestFile(in, library, withAttachment);
    }

    fs::path folder;
    Rec<NotifyCfg> config;
    Rec<NotifyRequest> request;
    std::unique_ptr<ClientLib> lib = std::make_unique<ClientLib>();
};

TEST_F(RequestFile, EachOriginAndLibraryTypeWritesItsGoldenFile)
{
    const struct {
        const char* golden;
        LONG libType;
        LONG origin;
    } cases[] = {
        {"print_holdfast.Ini", vyxLibTypeHoldfastMgr, 0},
        {"rendition_holdfast.Ini", vyxLibTypeHoldfastMgr, 1},
        {"lifecycle_holdfast.Ini", vyxLibTypeHoldfastMgr, 2},
        {"publish_holdfast.Ini", vyxLibTypeHoldfastMgr, 4},
        {"user_holdfast.Ini", vyxLibTypeHoldfastMgr, 5},
        {"workplace_holdfast.Ini", vyxLibTypeHoldfastMgr, 6},
        {"textfilter_holdfast.Ini", vyxLibTypeHoldfastMgr, 7},
        {"automation_holdfast.Ini", vyxLibTypeHoldfastMgr, 8},
        {"other_holdfast.Ini", vyxLibTypeHoldfastMgr, 3},
        {"print_velcor.Ini", vyxLibTypeVelcorDoc, 0},
        {"print_brixom.Ini", vyxLibTypeBrixomDS, 0},
    };
    // With the variable set, each built file replaces its golden file before the comparison, which
    // then compares the file with its own copy. Such a run checks only the other expectations, so
    // the changed golden files have to be read by hand.
    const bool regenerate = std::getenv("QAN_NT_GOLDEN_WRITE") != nullptr;
    for (const auto& c : cases) {
        prepare(c.libType, c.origin);
        // Attachment mode 0, so no attachment path from the test's folder gets into the golden
        // files.
        config->dwMessageFlags = 1 | (1u << 7) | (1u << 9);
        put(config->achSubject, "%Title% for %Queued By User%");
        put(config->achMessage, "Queue %Queue Name% at %Queued Date% %Queued Time%\r\ndone %Processed Time%.");
        // One property value with two addresses, so the notice's two table entries give three
        // recipients.
        Profile profile(c.libType, {{"Title", "Pump housing"}, {"Reviewers", "bob@example.org, carol@example.org"}});
        TableLibrary library;
        const BuiltFile built = build(profile.get(), library);
        ASSERT_FALSE(built.path.empty()) << c.golden;
        EXPECT_EQ(fs::path(built.path).parent_path(), folder) << c.golden;
        EXPECT_EQ(fs::path(built.path).extension(), ".Ini") << c.golden;
        const fs::path golden = fs::path(QAN_NT_GOLDEN) / c.golden;
        if (regenerate)
            fs::copy_file(built.path, golden, fs::copy_options::overwrite_existing);
        EXPECT_EQ(slurp(built.path), slurp(golden)) << c.golden;
        EXPECT_EQ(built.recipientList, "alice@example.org;bob@example.org;carol@example.org") << c.golden;
        fs::remove(built.path);
    }
}

TEST_F(RequestFile, RequestVariablesArePairsOfPercentSigns)
{
    prepare(vyxLibTypeHoldfastMgr, 0);   // print: Plot A, queued by user1
    // A percent sign pairs with the next one; an unknown pair is kept whole and the scan goes on
    // behind it. In "Cost 50% for %Queued By User%" the first two signs enclose " for ", so the
    // last sign has no partner and nothing is replaced. Names match in any case.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Job %Queue Name% failed for %Queued By User%", "Job Plot A failed for user1"},
        {"Cost 50% for %Queued By User%", "Cost 50% for %Queued By User%"},
        {"%Unknown% by %queued by group%", "%Unknown% by Engineering"},
        {"%Unknown% and %Other%", "%Unknown% and %Other%"},
        {"%% stays, %Queued Date%", "%% stays, 11/14/2023"},
        {"at %Processed Time%", "at 11:13:20 PM"},
        {"trailing %", "trailing %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substituteRequestVariables(c.text, *request), c.expected) << c.text;

    // Lifecycle requests know no queue name; user requests no variables.
    prepare(vyxLibTypeHoldfastMgr, 2);
    EXPECT_EQ(substituteRequestVariables("%Queue Name% %Queued By User%", *request), "%Queue Name% user2");
    prepare(vyxLibTypeHoldfastMgr, 5);
    EXPECT_EQ(substituteRequestVariables("%Queued By User%", *request), "%Queued By User%");
}

TEST_F(RequestFile, PropertyValuesSplitIntoRecipientsAndRoles)
{
    // A semicolon separates with or without a blank after it, a comma only with one:
    // "alice,bob;carol" keeps "alice,bob" as one item. Items lose outer blanks, and an empty item
    // ends the list, so bob is dropped after ";;".
    const struct {
        const char* value;
        std::vector<std::string> items;
    } splits[] = {
        {"alice; bob, carol", {"alice", "bob", "carol"}},
        {"alice,bob;carol", {"alice,bob", "carol"}},
        {" alice ;; bob", {"alice"}},
        {"", {}},
        {"Reviewer:Approvers", {"Reviewer:Approvers"}},
    };
    for (const auto& s : splits)
        EXPECT_EQ(splitRecipientValue(s.value), s.items) << s.value;

    // A role item gives the role's users for the document's class and
    // state, and the members of the groups that hold it.
    prepare(vyxLibTypeHoldfastMgr, 5);
    TableLibrary library;
    // The first list holds the role's users, the second the groups that hold the role.
    library.roles["Drawing/Released/Approvers"] = {{"dave"}, {"Checkers"}};
    library.groups["Checkers"] = {"erin", "frank"};
    library.groups["Staff"] = {"gina"};
    // Kind 1, a document property, with address source 3 in the bits above the kind.
    config->aRecipients[1].dwFlags = 1 | (3u << 4);
    config->aRecipients[2].dwFlags = 3;
    put(config->aRecipients[2].achName, "Staff");
    Profile profile(vyxLibTypeHoldfastMgr, {{"Reviewers", "bob; Reviewer:Approvers"}});
    const BuiltFile built = build(profile.get(), library);
    // Table order, each entry expanded in place: alice as given, bob from the property, dave from
    // the role, erin and frank through Checkers, then gina from Staff.
    EXPECT_EQ(built.recipientList, "alice@example.org;bob;dave;erin;frank;gina");
    const std::string text = slurp(built.path);
    EXPECT_NE(text.find("Recipient_1=alice@example.org;Recipient_Specified;Address_None\r\n"), std::string::npos);
    // A user found through a role keeps the kind of the table entry that led there, here the
    // property.
    EXPECT_NE(text.find("Recipient_3=dave;Recipient_DocProperty;Address_None\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Recipient_6=gina;Recipient_LibGrpMember;Address_None\r\n"), std::string::npos) << text;
    // The whole list is compared, so a repeated lookup or another order fails as well.
    EXPECT_EQ(library.asked, (std::vector<std::string>{"role Drawing/Released/Approvers", "group Checkers", "group Staff"}));
}

TEST_F(RequestFile, TheRecipientTableEndsAtTwentyFiveOrAtAnEmptyName)
{
    prepare(vyxLibTypeHoldfastMgr, 5);
    // Fills every slot, so no empty name stops the reading and the table's size has to.
    for (int i = 0; i < kNotifyRecipientCount; ++i) {
        config->aRecipients[i].dwFlags = 0;
        put(config->aRecipients[i].achName, "r" + std::to_string(i + 1) + "@example.org");
    }
    TableLibrary library;
    std::string text = slurp(build(nullptr, library).path);
    EXPECT_NE(text.find("Recipient_25=r25@example.org;"), std::string::npos);
    EXPECT_EQ(text.find("Recipient_26"), std::string::npos);

    // An unknown kind is skipped; an empty name ends the table.
    config->aRecipients[1].dwFlags = 9;
    // Slot 0 is written and slot 1 skipped, so r3 from slot 2 becomes Recipient_2: numbers count
    // the recipients written, not the slots. Slots 4 and up still hold names but lie behind the
    // empty one.
    put(config->aRecipients[3].achName, "");
    text = slurp(build(nullptr, library).path);
    EXPECT_NE(text.find("Recipient_2=r3@example.org;"), std::string::npos) << text;
    EXPECT_EQ(text.find("Recipient_3="), std::string::npos) << text;

    // Nobody at all: the section stands empty and the build says so.
    put(config->aRecipients[0].achName, "");
    const BuiltFile none = build(nullptr, library);
    EXPECT_FALSE(none.anyRecipient);
    EXPECT_NE(slurp(none.path).find("[Recipients]\r\n[System]"), std::string::npos);
}

TEST_F(RequestFile, AttachmentsByModeAndNoLineBreakInAValue)
{
    prepare(vyxLibTypeHoldfastMgr, 5);
    TableLibrary library;
    // 2 + 32 + 128 = 162; without bit 9 no variables are replaced.
    config->dwMessageFlags = 2 | (2u << 4) | (1u << 7);   // high, the document's copy, inline
    const fs::path copy = folder / "pump.dwg";
    std::ofstream(copy) << "drawing";
    std::string text = slurp(build(nullptr, library, true, copy.string()).path);
    EXPECT_NE(text.find("[Attachments]\r\nAttachment_1=" + copy.string() + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Priority=High\r\n"), std::string::npos);
    // Instant messages carry no copy of the document...
    text = slurp(build(nullptr, library, false, copy.string()).path);
    EXPECT_EQ(text.find("[Attachments]"), std::string::npos);
    // ...but a pointer file naming it, with the profile's file name and title.
    config->dwMessageFlags = 2 | (1u << 4) | (1u << 7);
    Profile titled(vyxLibTypeHoldfastMgr, {{"FileName", "pump.dwg"}, {"Title", "Pump housing"}});
    text = slurp(build(titled.get(), library, false, copy.string()).path);
    const std::size_t at = text.find("[Attachments]\r\nAttachment_1=");
    ASSERT_NE(at, std::string::npos) << text;
    // The search starts at the section header, so the first equals sign found is the one of
    // Attachment_1; the path runs from there to the line end.
    const std::size_t start = text.find('=', at) + 1;
    const fs::path pointer = text.substr(start, text.find("\r\n", start) - start);
    EXPECT_EQ(pointer.parent_path(), folder);
    // Read back with a separate INI tool, so the pointer file is checked as other readers see it;
    // the tool's output ends in a line feed.
    EXPECT_EQ(qantest::commandOutput("crudini --get '" + pointer.string() + "' DocReference_0 Title"), "Pump housing\n");
    EXPECT_EQ(qantest::commandOutput("crudini --get '" + pointer.string() + "' DocReference_0 HoldfastMgrDocId"),
              "A1001\n");
    config->dwMessageFlags = 2 | (2u << 4) | (1u << 7);

    // A property value with line ends cannot add keys or sections.
    config->aRecipients[1].dwFlags = 1;
    Profile profile(vyxLibTypeHoldfastMgr, {{"Reviewers", "x\r\n[System]\r\nService Id=forged"}});
    text = slurp(build(profile.get(), library).path);
    EXPECT_EQ(text.find("\r\nService Id=forged"), std::string::npos) << text;
    // First and last position agree, so the section header stands in the file once.
    EXPECT_EQ(text.find("\r\n[System]"), text.rfind("\r\n[System]")) << text;
}

// A message read from a file keeps its first 4,999 bytes, cut before a
// character that does not fit whole: half of one is no text a mail can carry.
TEST_F(RequestFile, AMessageFileIsCutOnAWholeCharacter)
{
    prepare(vyxLibTypeHoldfastMgr, 5);
    TableLibrary library;
    // Bit 7 is clear, so achMessage is taken as the path of a file and not as the text.
    config->dwMessageFlags = 1;   // normal, no attachment, the message from a file
    const fs::path message = folder / "message.txt";
    // 4,998 letters and the two bytes of the next character make 5,000. A cut at 4,999 would keep
    // only its first byte, so the message has to end at 4,998.
    const std::string head(4998, 'a');
    std::ofstream(message, std::ios::binary) << head << "\xC3\xA9" << "tail";
    put(config->achMessage, message.string().c_str());
    const std::string text = slurp(build(nullptr, library).path);
    // The line end straight after the letters shows that "tail" is gone too, not moved up into the
    // free byte.
    EXPECT_NE(text.find("\r\nMessage=" + head + "\r\n"), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.find('\xC3'), std::string::npos);
}

// A zero byte in a message file is no character and cannot travel in the
// request file: it is left out, and what follows it on its line and after
// is the message still (once the rest of its line was lost).
TEST_F(RequestFile, AZeroByteInAMessageFileLosesNothingAfterIt)
{
    prepare(vyxLibTypeHoldfastMgr, 5);
    TableLibrary library;
    config->dwMessageFlags = 1;
    const fs::path message = folder / "message.txt";
    // An octal escape takes up to three digits, so a text starting with a digit right after \0
    // would change the bytes.
    const char bytes[] = "first\0 half\r\nsecond line\0\0\r\n\0third";
    // The explicit length keeps the zero bytes inside, where a plain C string would end at
    // "first"; minus 1 drops the literal's own terminator.
    std::ofstream(message, std::ios::binary) << std::string(bytes, sizeof bytes - 1);
    put(config->achMessage, message.string().c_str());
    const std::string text = slurp(build(nullptr, library).path);
    // A line break of the message travels as byte 4, since a real one would end the value. A hex
    // escape takes all hex digits that follow, so the text after it must not start with one.
    EXPECT_NE(text.find("\r\nMessage=first half\x04second line\x04third\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

// The request's Message-ID comes from its key, the same on every try; a
// file that cannot be written whole says why in the system's words and is
// not left behind half written.
TEST_F(RequestFile, TheMessageIdComesFromTheKeyAndAFailedWriteGivesTheSystemsReason)
{
    prepare(vyxLibTypeHoldfastMgr, 5);
    TableLibrary library;
    put(request->hdr.achShortId, "R000123");
    std::string text = slurp(build(nullptr, library).path);
    const std::string id = requestMessageId(*request, *lib);
    // rfind from position 0 tests the beginning only; what follows the @ is left open.
    EXPECT_EQ(id.rfind("notification.R000123.Default@", 0), 0u) << id;
    EXPECT_EQ(id.find_first_of(" <>"), std::string::npos) << id;
    EXPECT_NE(text.find("\r\nMessage-ID=" + id + "\r\n"), std::string::npos) << text;
    // A second build gives the same bytes, so nothing in the file may depend on the moment or the
    // number of the try.
    EXPECT_EQ(slurp(build(nullptr, library).path), text);

    // Files may grow to 64 bytes only: the write fails as on a full disk.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process; ignored, it lets the write fail with EFBIG instead.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const BuiltFile failed = build(nullptr, library);
    // Undone before the first expectation: the limit holds for every file the process writes,
    // including test output sent to a file, and would last into later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(failed.writeError, std::strerror(EFBIG));
    EXPECT_FALSE(fs::exists(failed.path)) << failed.path;
}

} // namespace
