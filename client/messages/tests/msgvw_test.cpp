// client/messages/tests/msgvw_test.cpp — the message view control: its
// reference records and arrays (checked against Python's struct), its
// settings file (read back with crudini), the sink's argument checks, the
// received list, the context menu, drops and the options dialog.

#include "client/messages/listedit.h"
#include "client/messages/msgdlg.h"
#include "client/messages/msgvw.h"
#include "client/messages/msgvwoptions.h"
#include "client/messages/tests/community.h"
#include "client/messages/tests/fuzz/msgvwany.h"
#include "messaging/toolkit/tests/proxyprogram.h"

#include "core/objects/lists/dragdrop.h"
#include "core/objects/session/clientlib.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/comserver.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/process.h"
#include "platform/safearray.h"
#include "platform/viewservices.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/this_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;
using namespace msgvw;

namespace {

// Replaces the whole file: trunc drops what an earlier case wrote, and binary keeps the "\r\n"
// line ends of the test texts as given. The unnamed stream is destroyed at the end of the
// statement, so the file is flushed and closed before the caller goes on to load it.
void writeSettings(const std::string& text)
{
    std::ofstream(settingsFilePath(), std::ios::binary | std::ios::trunc) << text;
}

// A 9 x n array of texts, or of what make gives for an element.
plat::Variant array(LONG columns, LONG rows = 9)
{
    // The first dimension holds the fields of a reference and the second the references, both
    // counted from 1. With columns 0 the array still has two dimensions, but the second runs from
    // 1 to 0 and holds nothing, which is the shape of a message without references.
    const plat::SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 1}, {static_cast<ULONG>(columns), 1}};
    plat::Variant v;
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = plat::SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (LONG j = 1; j <= columns; ++j)
        for (LONG k = 1; k <= rows; ++k) {
            // The text names its own place, so a reader that swaps the two indexes is caught:
            // field 9 of reference 2 reads "f9r2", where swapped indexes would give "f2r9".
            plat::Variant text = plat::Variant::ofText("f" + std::to_string(k) + "r" + std::to_string(j));
            const LONG at[2] = {k, j};
            plat::SafeArrayPutElement(v.parray, at, &text);
        }
    return v;
}

// ---- Document references ------------------------------------------------------------

TEST(DocumentReferences, RecordsReadFromAnArrayMatchPythonsLayout)
{
    plat::Variant refs = array(2);
    // The count has to be right before the read, because the buffer below has room for exactly two
    // records.
    ASSERT_EQ(referenceArrayCount(refs), 2);
    DocumentReference read[2];
    ASSERT_EQ(referenceArrayRead(refs, read, 2), 2);
    const fs::path file = qantest::freshFolder("docref") / "refs.bin";
    // The records go out as raw memory, so this also tests how the struct is laid out. The nine
    // fields add up to 4 * 257 + 3 * 65 + 261 + 257 = 1741 bytes, and padding between or behind
    // them would break the length check for two records, 3482 bytes.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(read), sizeof read);
    // The "<" in the format tells Python to add no alignment of its own. rstrip takes away zero
    // bytes at the end of a field only, so anything left behind a text's terminator would show up
    // in the printed line. A failed assert prints nothing to standard output, and the comparison
    // below then fails. The four backslashes become two in C++ and one in the shell's double
    // quotes, which leaves Python's b'\0'.
    const std::string out = qantest::commandOutput(
        "python3 -c \"import struct,sys\n"
        "data=open(sys.argv[1],'rb').read()\n"
        "fmt='<257s257s257s257s65s65s65s261s257s'\n"
        "assert struct.calcsize(fmt)==1741 and len(data)==2*1741\n"
        "for j in range(2):\n"
        "    print(','.join(f.rstrip(b'\\\\0').decode() for f in struct.unpack_from(fmt,data,j*1741)))\" " +
        file.string());
    EXPECT_EQ(out, "f1r1,f2r1,f3r1,f4r1,f5r1,f6r1,f7r1,f8r1,f9r1\nf1r2,f2r2,f3r2,f4r2,f5r2,f6r2,f7r2,f8r2,f9r2\n");

    // And the array made from the records holds the same texts.
    plat::Variant back;
    // The way back is tested with the reader that was just checked against Python. The memcmp
    // below compares whole records, not just texts, so the bytes behind each terminator have to
    // come out the same in both reads.
    ASSERT_EQ(referenceArrayCreate(&back, read, 2), S_OK);
    DocumentReference again[2];
    ASSERT_EQ(referenceArrayRead(back, again, 2), 2);
    EXPECT_EQ(std::memcmp(again, read, sizeof read), 0);
}

TEST(DocumentReferences, ArraysFromAPeerAreReadWithinTheirFields)
{
    // Long texts are cut to the field without splitting a character.
    plat::Variant long_ = array(1);
    // Both texts are too long for a field of 65 bytes, which holds 64 and a terminator. The first
    // is simply cut to 64. The second has 63 letters and a two-byte UTF-8 character: a cut after
    // 64 bytes would keep half of that character, so it goes as a whole and 63 bytes stay.
    const std::string item(100, 'x'), accented = std::string(63, 'a') + "\xC3\xA9";
    // Fields 5 and 6 are the item id and the version id, the two that are read back below. The
    // other fields keep the short texts that array() gave them.
    for (auto [k, text] : {std::pair{5, item}, std::pair{6, accented}}) {
        plat::Variant v = plat::Variant::ofText(text);
        const LONG at[2] = {k, 1};
        plat::SafeArrayPutElement(long_.parray, at, &v);
    }
    DocumentReference r{};
    ASSERT_EQ(referenceArrayRead(long_, &r, 1), 1);
    EXPECT_EQ(std::string(r.achItemId), std::string(64, 'x'));
    EXPECT_EQ(std::string(r.achVersionId), std::string(63, 'a'));

    // The count comes from the second dimension: three fields by two references still counts as 2.
    // It is also capped, so kMostReferences + 5 columns count as kMostReferences, and a caller
    // that sizes its buffer by the count stays within that limit.
    struct Case {
        const char* what;
        plat::Variant value;
        LONG count;
    } cases[] = {
        {"no columns", array(0), 0},
        {"a one-dimensional array", plat::Variant(), 0},
        {"an empty VARIANT", plat::Variant(), 0},
        {"three fields a reference", array(2, 3), 2},
        {"more references than are read", array(kMostReferences + 5, 1), kMostReferences},
    };
    // array() makes two-dimensional arrays only, so the one-dimensional case gets its value here,
    // after the table is built. Its nine elements must not be taken for nine references.
    cases[1].value.vt = VT_ARRAY | VT_VARIANT;
    cases[1].value.parray = plat::SafeArrayCreateVector(VT_VARIANT, 1, 9);
    for (Case& c : cases)
        EXPECT_EQ(referenceArrayCount(c.value), c.count) << c.what;

    // An empty array keeps its shape: nine rows, no column.
    plat::Variant none;
    // With a count of 0 the record pointer may be null. The result is still a two-dimensional
    // array, which a receiver can ask for both upper bounds.
    ASSERT_EQ(referenceArrayCreate(&none, nullptr, 0), S_OK);
    // The starting values differ from the expected ones, 9 and 0, so a call that leaves its result
    // untouched cannot pass the checks below.
    LONG upper1 = 0, upper2 = -1;
    plat::SafeArrayGetUBound(none.parray, 1, &upper1);
    plat::SafeArrayGetUBound(none.parray, 2, &upper2);
    EXPECT_EQ(upper1, 9);
    EXPECT_EQ(upper2, 0);
}

// A document of the desktop made a reference and the reference made the
// document again, for the desktop's document menu: the ids and where the
// library lives survive for each repository type.
TEST(DocumentReferences, ADocumentOfEachLibraryTypeComesBackFromItsReference)
{
    // The library's identifying texts as the desktop holds them: in the live
    // session, which is where the desktop's document menu compares them.
    struct Case {
        LONG type;
        const char* word;
        const char* server;   // empty where the type keeps no server text
        bool draft;
        // These choose the text inside the session or login record that belongs to the library
        // type. The third type has no server text, so its serverField is a mere filler, and the
        // tests of c.server below keep it from being used.
        LibSessionField serverField, systemField;
    } cases[] = {{2, "Brixom", "brix-host", false, kSessionBrixomMachine, kSessionBrixomSystem},
                 {1, "VelcorDoc", "velcor-host", true, kSessionVelcorMachine, kSessionVelcorSystem},
                 {3, "HoldfastMgr", "", false, {}, kSessionHoldfastSystem}};
    for (const Case& c : cases) {
        // The id starts as zeros throughout because it is later compared with the rebuilt one by
        // memcmp. The ids of the other library types and any padding count in that comparison too.
        DocId id{};
        id.lLibType = c.type;
        std::strcpy(id.achFileName, "plan.dwg");
        ClientLib lib;
        // The cast to void* tells the compiler that clearing a class type byte by byte is meant.
        // After it, only the session gets a library type, which stands for a library that is
        // logged in.
        std::memset(static_cast<void*>(&lib), 0, sizeof lib);
        lib.session.hdr.libType = c.type;
        std::strcpy(libSessionText(&lib.session, c.systemField), "sys");
        // Login settings that differ from what the session found: not used.
        std::strcpy(libSessionText(&lib.login, c.systemField), "configured");
        if (*c.server)
            std::strcpy(libSessionText(&lib.session, c.serverField), c.server);
        // Each library type keeps its ids in its own member of id.id. The values are the same for
        // all three, so the checks on the reference can be shared; a draft exists for type 1
        // alone.
        switch (c.type) {
        case 2:
            std::strcpy(id.id.brixom.achItemId, "I-7");
            std::strcpy(id.id.brixom.achVersionId, "3");
            break;
        case 1:
            std::strcpy(id.id.velcor.achDocId, "I-7");
            std::strcpy(id.id.velcor.achVersion, "3");
            std::strcpy(id.id.velcor.achDraft, "D");
            break;
        default:
            std::strcpy(id.id.holdfast.achItemId, "I-7");
            std::strcpy(id.id.holdfast.achVersion, "3");
            break;
        }
        // The server and the draft are expected to be empty for types that have none, so the
        // record is cleared first and leftovers cannot be taken for a result.
        DocumentReference ref{};
        referenceOfDocument(ref, id, lib, "Drawings", "Plan");
        EXPECT_STREQ(ref.achLibraryType, c.word);
        EXPECT_STREQ(ref.achServer, c.server);
        EXPECT_STREQ(ref.achSystem, "sys");
        EXPECT_STREQ(ref.achItemId, "I-7");
        EXPECT_STREQ(ref.achDraft, c.draft ? "D" : "");
        EXPECT_STREQ(ref.achTitle, "Plan");

        // The type word is matched in any case.
        for (char* p = ref.achLibraryType; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        // Cleared for the memcmp below. The reference by now carries its type word in capitals, so
        // this call also shows that the word is compared without regard to case.
        DocId back{};
        ClientLib where;
        ASSERT_TRUE(documentOfReference(ref, back, &where)) << c.word;
        // Byte equality covers the file name, the type, the ids of this library and the untouched
        // ids of the others. documentOfReference must therefore leave alone what it has no value
        // for.
        EXPECT_EQ(std::memcmp(&back, &id, sizeof id), 0) << c.word;
        // The library's name comes back in the login record, while its type and its system and
        // server texts come back in the session record, the place the desktop compares.
        EXPECT_STREQ(where.login.hdr.achName, "Drawings");
        EXPECT_EQ(where.session.hdr.libType, c.type);
        EXPECT_STREQ(libSessionText(&where.session, c.systemField), "sys") << c.word;
        if (*c.server) {
            EXPECT_STREQ(libSessionText(&where.session, c.serverField), c.server) << c.word;
        }

        // A library record that was never logged in names itself by its
        // login settings.
        ClientLib settings;
        // Here the login settings alone are filled and the session stays zero. The system text
        // then has to be "configured", the very value that was passed over above when the session
        // had one.
        std::memset(static_cast<void*>(&settings), 0, sizeof settings);
        settings.login.hdr.libType = c.type;
        std::strcpy(libSessionText(&settings.login, c.systemField), "configured");
        DocumentReference fromSettings{};
        referenceOfDocument(fromSettings, id, settings, "Drawings", "Plan");
        EXPECT_STREQ(fromSettings.achSystem, "configured") << c.word;
    }
    // Another type word names no document the desktop can open.
    DocumentReference other{};
    std::strcpy(other.achLibraryType, "Shelf");
    std::strcpy(other.achFileName, "plan.dwg");
    DocId none{};
    // The place for the library may be null when the caller wants just the document id. The answer
    // is false because of the type word, although the reference does have a file name.
    EXPECT_FALSE(documentOfReference(other, none, nullptr));
    DocId local{};
    local.lLibType = 7;
    std::strcpy(local.achFileName, "notes.txt");
    ClientLib lib;
    std::memset(static_cast<void*>(&lib), 0, sizeof lib);
    // Type 7 is none of the three library types and the library record is all zeros. The reference
    // still takes the file name: "notes.txt" replaces the "plan.dwg" put into the same record
    // above.
    referenceOfDocument(other, local, lib, "Desk", "Notes");
    EXPECT_STREQ(other.achFileName, "notes.txt");
}

// What the fuzzer's seeds hold, and damaged forms of them, read without a
// fault (the sanitizers and the readers' own checks watch).
TEST(HostileViewInput, SettingsFilesAndReferenceArrays)
{
    std::vector<std::vector<std::uint8_t>> corpus;
    for (const auto& entry : fs::directory_iterator(QAN_MSGVW_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Without this an empty seed folder would let the test pass with nothing read. The random
    // choice below also divides by corpus.size(), which must not be zero.
    ASSERT_GE(corpus.size(), 4u);
    // A fixed start value gives the same sequence of numbers on each run, so a failure can be
    // repeated as long as the folder lists its seeds in the same order.
    std::mt19937 random(20261231);
    for (const auto& seed : corpus)
        msgvwtest::readViewAnything(seed.data(), seed.size());
    // Each round takes a copy of a seed, so damage does not add up from round to round. One to six
    // bytes are overwritten, and about one input in three is also cut short.
    for (int i = 0; i < 400; ++i) {
        std::vector<std::uint8_t> input = corpus[random() % corpus.size()];
        // The index starts at 1, so byte 0 keeps its value: for an input of 4 bytes the places are
        // 1 to 3. The size test stops an input of one byte from causing a division by zero.
        for (int k = 0, n = 1 + int(random() % 6); k < n && input.size() > 1; ++k)
            input[1 + random() % (input.size() - 1)] = std::uint8_t(random());
        // The new length lies between 1 and the old one, so no input becomes empty. This needs
        // seeds of at least one byte, since the size is the divisor.
        if (random() % 3 == 0)
            input.resize(1 + random() % input.size());
        msgvwtest::readViewAnything(input.data(), input.size());
    }
    // The reads may leave a settings file behind, and later tests count on finding the defaults.
    fs::remove(settingsFilePath());
}

// ---- Settings file ------------------------------------------------------------------

class ViewSettingsFile : public ::testing::Test {
protected:
    // The path is shared by all tests of this program, so the file is removed both before a case,
    // to start from the defaults, and after it, to leave nothing for others.
    void SetUp() override { fs::remove(settingsFilePath()); }
    void TearDown() override { fs::remove(settingsFilePath()); }
    static std::string crudini(const char* section, const char* key)
    {
        // An independent INI reader looks at the file, so a mistake made in the same way by saving
        // and loading would still be seen. Its output ends with a line feed, which is why the
        // expected values carry "\n".
        return qantest::commandOutput("crudini --get '" + settingsFilePath() + "' " + section + " " + key);
    }
};

// A value that is missing and a number that is 0 both fall back to the default, port 1533 and ten
// messages. Switches work differently: Beep is on when the key is missing, but off when the key is
// there without a value. "yes" in small letters is off as well, while the proxy words match in any
// case, so "sOCKS5" gives 2.
TEST_F(ViewSettingsFile, MissingAndZeroValuesGiveTheDefaults)
{
    struct Case {
        const char* what;
        const char* file;
        USHORT port;
        SHORT maximum;
        bool beep;
        LONG proxy;
    } const cases[] = {
        {"no file", nullptr, 1533, 10, true, 0},
        {"port and maximum 0", "[Server]\r\nPort=0\r\n[View]\r\nMaxMessages=0\r\n", 1533, 10, true, 0},
        {"values given", "[Server]\r\nPort=2000\r\nProxyType=Socks5\r\n[View]\r\nMaxMessages=3\r\nBeep=No\r\n", 2000, 3,
         false, 2},
        {"an empty switch is off", "[View]\r\nBeep=\r\n", 1533, 10, false, 0},
        {"words in another case", "[Server]\r\nProxyType=sOCKS5\r\n[View]\r\nBeep=yes\r\n", 1533, 10, false, 2},
        {"an unknown proxy word", "[Server]\r\nProxyType=Carrier pigeon\r\n", 1533, 10, true, 0},
    };
    for (const Case& c : cases) {
        // The file of the previous case has to go, because the first case writes none and tests
        // exactly that state.
        fs::remove(settingsFilePath());
        if (c.file)
            writeSettings(c.file);
        ViewSettings s;
        loadSettings(s);
        EXPECT_EQ(s.serverPort, c.port) << c.what;
        EXPECT_EQ(s.maxMessages, c.maximum) << c.what;
        EXPECT_EQ(s.beepOnMessage, c.beep) << c.what;
        EXPECT_EQ(s.proxyType, c.proxy) << c.what;
        // None of the files in the table mentions these switches, so they must be on in every
        // case, also when other keys of the file are present.
        EXPECT_TRUE(s.textHeader && s.receiveFormat0 && s.receiveFormat1 && s.showSendReport) << c.what;
        // Without column places the first two entries show.
        EXPECT_TRUE(s.columns[0].visible && s.columns[0].position == 1 && s.columns[1].position == 2) << c.what;
        EXPECT_FALSE(s.columns[2].visible) << c.what;
    }
}

// Changes are made on top of the loaded defaults and then saved. The file is checked from outside
// first and loaded again afterwards, so the written form and the round trip are tested separately.
TEST_F(ViewSettingsFile, SavedSettingsReadBackAndKeepThePasswordsSecret)
{
    ViewSettings s;
    loadSettings(s);
    s.login = "alice";
    s.password = "wonder land";
    s.proxyPassword = "proxy secret";
    s.server = "127.0.0.1";
    s.serverPort = 2001;
    s.maxMessages = 7;
    s.beepOnMessage = false;
    s.proxyType = 3;
    // A column entry has a fixed index and a place in the list. Entry 0 is hidden here, entry 1
    // moves to the first place and entry 4 takes the second with a width of 120.
    s.columns[0].visible = 0;
    s.columns[1].position = 1;
    s.columns[4].visible = 1;
    s.columns[4].position = 2;
    s.columns[4].width = 120;
    saveSettings(s);

    EXPECT_EQ(crudini("Login", "Name"), "alice\n");
    EXPECT_EQ(crudini("Server", "Port"), "2001\n");
    EXPECT_EQ(crudini("Server", "ProxyType"), "Http\n");
    EXPECT_EQ(crudini("View", "MaxMessages"), "7\n");
    EXPECT_EQ(crudini("View", "Beep"), "No\n");
    // The file is sorted by place, not by entry, and counts entries from 1. Column1 is therefore 2
    // for entry 1, Column2 is 5 for entry 4, and the width belongs to the place, ColumnWidth2. A
    // place without a column is written as 0, as Column3 shows.
    EXPECT_EQ(crudini("View", "Column1"), "2\n");
    EXPECT_EQ(crudini("View", "Column2"), "5\n");
    EXPECT_EQ(crudini("View", "ColumnWidth2"), "120\n");
    EXPECT_EQ(crudini("View", "Column3"), "0\n");
    // The raw text is searched, not a parsed value, so the passwords may not turn up under any key
    // or in any comment.
    const std::string text = qantest::fileContent(settingsFilePath());
    EXPECT_EQ(text.find("wonder land"), std::string::npos);
    EXPECT_EQ(text.find("proxy secret"), std::string::npos);
    // The mask with perms::all leaves the bits for owner, group and others. Reading and writing by
    // the owner must be all that is set.
    EXPECT_EQ(fs::status(settingsFilePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ViewSettings back;
    loadSettings(back);
    EXPECT_EQ(back.password, "wonder land");
    EXPECT_EQ(back.proxyPassword, "proxy secret");
    EXPECT_EQ(back.proxyType, 3);
    EXPECT_EQ(back.columns[4].position, 2);
    EXPECT_EQ(back.columns[4].width, 120);
    EXPECT_FALSE(back.columns[0].visible);
    // A load leaves a file in its stored form as it is.
    EXPECT_EQ(qantest::fileContent(settingsFilePath()), text);
}

// A load can also write. A password that is not in the stored form is not taken over, so the
// setting stays empty, but the file is changed at once and the readable text does not remain on
// the disk.
TEST_F(ViewSettingsFile, APasswordInAnotherFormIsWrittenBackEncrypted)
{
    writeSettings("[Login]\r\nName=alice\r\nPassword=typed in the clear\r\n");
    ViewSettings s;
    loadSettings(s);
    EXPECT_EQ(s.password, "");
    const std::string stored = crudini("Login", "Password");
    EXPECT_EQ(stored.find("clear"), std::string::npos);
    // The key must still hold something after the rewrite. Without this check a load that merely
    // emptied the password would pass as well.
    EXPECT_GT(stored.size(), 16u);
}

// ---- The sink -----------------------------------------------------------------------

class Sink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The link is the state that the sink and its owner share: the queue of arrived messages
        // with its lock, the session flag and the window to notify. The tests look at the link to
        // see what an event did.
        link = std::make_shared<SinkLink>();
        window.create();
        link->window = window.handle();
        sink = new CMsgVwMessengerSink(link);
        // The fixture holds a reference of its own and gives it back in TearDown. The sink counts
        // its references, so it is released and not deleted.
        sink->AddRef();
    }
    void TearDown() override { sink->Release(); }
    static std::vector<plat::Variant> one(plat::Variant v)
    {
        // The list is built with push_back because a braced list would offer its elements as
        // constants, which can be copied but not moved out.
        std::vector<plat::Variant> a;
        a.push_back(std::move(v));
        return a;
    }
    static std::vector<plat::Variant> three(plat::Variant a, plat::Variant b, plat::Variant c)
    {
        std::vector<plat::Variant> v;
        v.push_back(std::move(a));
        v.push_back(std::move(b));
        v.push_back(std::move(c));
        return v;
    }
    // Calls the sink as an Automation source would. The arguments are written in reading order and
    // turned round here, since DISPPARAMS holds the last argument first: of the ten message
    // arguments, the references stand at index 0.
    HRESULT fire(DISPID id, std::vector<plat::Variant> args)
    {
        std::vector<VARIANT> reversed;
        // The plain VARIANT structures share their texts and arrays with args. That holds because
        // args is a parameter by value and lives until Invoke has returned.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            reversed.push_back(*it);
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return sink->Invoke(id, plat::IID_IDispatch, 0, 0, &params, nullptr, nullptr, nullptr);
    }
    // Builds the ten arguments of a message event in the order and the types the sink asks for.
    // The checks further down find message id 41, component 5 and code 300 again, and the last
    // argument is the place of the references. The types matter as much as the values: a code
    // passed as a short is refused.
    static std::vector<plat::Variant> message(SHORT type, SHORT subtype, plat::Variant data = {},
                                              std::string text = "Built")
    {
        std::vector<plat::Variant> a;
        a.push_back(plat::Variant::ofI2(0));
        a.push_back(plat::Variant::ofI4(41));
        a.push_back(plat::Variant::ofI4(5));
        a.push_back(plat::Variant::ofI2(type));
        a.push_back(plat::Variant::ofI2(subtype));
        a.push_back(plat::Variant::ofI2(2));
        a.push_back(plat::Variant::ofI4(300));
        a.push_back(plat::Variant::ofText(text));
        a.push_back(plat::Variant::ofText("12:00"));
        a.push_back(std::move(data));
        return a;
    }
    // Takes the oldest message off the queue, or gives null when there is none, so it serves both
    // to fetch a message and to prove that nothing came. The lock is the one in the link, as the
    // sink fills the same queue.
    std::unique_ptr<ReceivedMessage> arrived()
    {
        std::lock_guard<std::mutex> hold(link->lock);
        if (link->arrived.empty())
            return nullptr;
        auto m = std::move(link->arrived.front());
        link->arrived.pop_front();
        return m;
    }
    std::shared_ptr<SinkLink> link;
    plat::Window window;
    CMsgVwMessengerSink* sink = nullptr;
};

// A wrong number of arguments and a wrong type are answered with the same code, while an unknown
// event has its own. A refused event may leave no trace, so the queue is checked after each case
// and the session flag at the end.
TEST_F(Sink, RefusesEventsWhoseArgumentsDoNotMatch)
{
    constexpr HRESULT kMismatch = plat::hresult(0x8002000E);
    struct Case {
        const char* what;
        DISPID id;
        // A function and not a finished list, because fire takes its arguments by value and uses
        // them up. The table stays constant and each call gets a fresh list.
        std::function<std::vector<plat::Variant>()> args;
        HRESULT result;
    } const cases[] = {
        {"a message with nine arguments", prly::kOnMessageReceived,
         [] {
             auto a = message(1, 0);
             a.pop_back();
             return a;
         },
         kMismatch},
        {"a code sent as a short", prly::kOnMessageReceived,
         [] {
             auto a = message(1, 0);
             a[6] = plat::Variant::ofI2(300);
             return a;
         },
         kMismatch},
        {"a sent message without its ids", prly::kOnMessageSent, [] { return one(plat::Variant::ofI2(1)); },
         kMismatch},
        {"a session event with an argument", prly::kOnSessionActive, [] { return one(plat::Variant::ofI2(1)); },
         kMismatch},
        {"a list store without its flag", prly::kOnListStore,
         [] {
             auto a = one(plat::Variant::ofI2(3));
             a.push_back(plat::Variant::ofI2(1));
             return a;
         },
         kMismatch},
        {"an unknown event", 99, [] { return std::vector<plat::Variant>{}; }, plat::hresult(0x80020003)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fire(c.id, c.args()), c.result) << c.what;
        EXPECT_EQ(arrived(), nullptr) << c.what;
    }
    // A call without any parameter block must be refused before it is looked into. It has a code
    // that differs from those in the table.
    EXPECT_EQ(sink->Invoke(1, plat::IID_IDispatch, 0, 0, nullptr, nullptr, nullptr, nullptr),
              plat::hresult(0x80020004));
    EXPECT_FALSE(link->sessionActive);
}

// References are taken when the type is 1 or 2 and the subtype is 1. An array that comes with
// another type or subtype is ignored without an error: the event still returns S_OK and the
// message arrives without references.
TEST_F(Sink, AMessageCarriesReferencesOnlyOfItsSubtype)
{
    struct Case {
        const char* what;
        SHORT type, subtype;
        LONG columns;
        std::size_t references;
    } const cases[] = {
        {"peer message with references", 2, 1, 3, 3},
        {"service message with references", 1, 1, 2, 2},
        {"subtype 0 with an array", 2, 0, 3, 0},
        {"type 0 with subtype 1", 0, 1, 3, 0},
        {"upper bound 0", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(fire(prly::kOnMessageReceived, message(c.type, c.subtype, array(c.columns))), S_OK) << c.what;
        auto m = arrived();
        ASSERT_NE(m, nullptr) << c.what;
        EXPECT_EQ(m->references.size(), c.references) << c.what;
        // The byte count follows from the record size: three references give 3 * 1741 = 5223, none
        // gives 0.
        EXPECT_EQ(m->referenceBytes(), static_cast<LONG>(1741 * c.references)) << c.what;
        EXPECT_EQ(m->componentId, 5) << c.what;
        EXPECT_EQ(m->messageId, 41) << c.what;
        EXPECT_EQ(m->code, 300) << c.what;
        // back() must not be called on an empty vector. The title of the last reference shows that
        // the records kept the order of the array's columns: with three of them it is "f9r3".
        if (c.references > 0) {
            EXPECT_STREQ(m->references.back().achTitle, ("f9r" + std::to_string(c.references)).c_str()) << c.what;
        }
    }
    // Texts up to the list's 1024 characters stay whole; longer ones are cut.
    for (auto [length, kept] : {std::pair{1024u, 1024u}, std::pair{1500u, 1024u}}) {
        // 1024 characters are the longest text that stays whole, and 1500 are cut to 1024. Both
        // sides of the limit are tried, so an error of one at the boundary would show.
        ASSERT_EQ(fire(prly::kOnMessageReceived, message(2, 0, {}, std::string(length, 'm'))), S_OK);
        EXPECT_EQ(arrived()->text.size(), kept) << length;
    }
}

TEST_F(Sink, SessionFlagsResolveRowsAndDirectoryAnswers)
{
    EXPECT_EQ(fire(prly::kOnSessionActive, {}), S_OK);
    EXPECT_TRUE(link->sessionActive);
    EXPECT_EQ(fire(prly::kOnSessionInactive, {}), S_OK);
    EXPECT_FALSE(link->sessionActive);

    // A name in two rows updates both; one not resolved is marked.
    ResolveRow row{};
    std::strcpy(row.name, "bob");
    ResolveRow other{};
    std::strcpy(other.name, "carol");
    std::strcpy(other.id, "stale");
    // The table is put up before the event, as before a request to the server. Bob stands in rows
    // 0 and 2, and carol in row 1 starts with an old id that must not survive a negative answer.
    resolveTableSet({row, other, row});
    const plat::SAFEARRAYBOUND bounds[2] = {{4, 1}, {2, 1}};
    plat::Variant answers;
    answers.vt = VT_ARRAY | VT_VARIANT;
    answers.parray = plat::SafeArrayCreate(VT_VARIANT, 2, bounds);
    // One line for each answer: name, resolved flag, user id and display name. The flag is a
    // boolean and not a text, so its place is null here and is filled in the loop.
    const char* texts[2][4] = {{"bob", nullptr, "uid-bob", "Bob"}, {"carol", nullptr, "", ""}};
    for (LONG j = 1; j <= 2; ++j)
        for (LONG k = 1; k <= 4; ++k) {
            const LONG at[2] = {k, j};
            // The flag is true for the first answer, bob, and false for the second. The
            // conditional also keeps the null in the table from being made into a text.
            plat::Variant v = k == 2 ? plat::Variant::ofBool(j == 1) : plat::Variant::ofText(texts[j - 1][k - 1]);
            plat::SafeArrayPutElement(answers.parray, at, &v);
        }
    waitFlags().usersResolved = false;
    EXPECT_EQ(fire(prly::kOnUsersResolved, one(std::move(answers))), S_OK);
    EXPECT_TRUE(waitFlags().usersResolved);
    // Taking the table hands the rows over in the order they were set, so index 1 is still carol
    // after the answers were matched by name.
    const std::vector<ResolveRow> rows = resolveTableTake();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_STREQ(rows[0].id, "uid-bob");
    EXPECT_STREQ(rows[2].displayName, "Bob");
    // A negative answer does two things to the row: it sets the mark and clears the old id. With
    // the id left in place a caller could go on using a user the server no longer knows.
    EXPECT_EQ(rows[1].unresolved, 1);
    EXPECT_STREQ(rows[1].id, "");

    // A failed directory answer leaves no table and says both flags.
    waitFlags().directoryAnswered = false;
    // A good answer comes first and fills two rows of three fields. That makes the empty table
    // after the failed answer a result of the failure and not merely the starting state.
    EXPECT_EQ(fire(prly::kOnDirectoryContent, three(plat::Variant::ofText("People"), plat::Variant::ofBool(true),
                                                    array(2, 3))),
              S_OK);
    EXPECT_EQ(directoryContent().size(), 2u);
    EXPECT_EQ(fire(prly::kOnDirectoryContent,
                   three(plat::Variant::ofText("People"), plat::Variant::ofBool(false), plat::Variant())),
              S_OK);
    EXPECT_TRUE(directoryContent().empty());
    EXPECT_TRUE(waitFlags().directoryFailed && waitFlags().directoryAnswered);
}

} // namespace

// ---- The control --------------------------------------------------------------------

namespace {

// Answers from the messenger reach the view through this thread's message loop, so waiting means
// pumping. Each round sleeps for at most 20 ms, and the condition is asked once more at the end,
// so something that came true in the last round still counts. With a condition that is always
// false the function simply pumps for the given time.
bool pumpUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        plat::pumpMessages();
        plat::waitForMessages(20);
    }
    return done();
}

struct Opened {
    std::vector<UINT> modes;
    std::size_t pendingReferences = 0;
};
// recordOpening is a plain function without any context of its own, so what it sees goes into this
// global. Tests that count openings reset it first.
Opened g_opened;
// Stands in for the message window: it notes the mode and how many dropped references were
// waiting, and returns at once where the real window would run its modal loop.
void recordOpening(CMsgVw& view, UINT mode)
{
    g_opened.modes.push_back(mode);
    g_opened.pendingReferences = view.pendingReferences().size();
}

// A control as the desktop makes it: by its class, then its window.
class Control {
public:
    Control()
    {
        void* made = nullptr;
        EXPECT_EQ(plat::ComObject<CMsgVw>::create(nullptr, IID_IMsgVw, &made), S_OK);
        // The void pointer holds an IMsgVw, so it is turned back into exactly that type before the
        // step down to the class. A direct cast to CMsgVw would skip the pointer adjustment that
        // several base classes may need.
        view = static_cast<CMsgVw*>(static_cast<IMsgVw*>(made));
    }
    // The window goes first and the reference after it, because the release may end the object
    // that the window belongs to.
    ~Control()
    {
        view->DestroyControlWindow();
        static_cast<IMsgVw*>(view)->Release();
    }
    IMsgVw* operator->() const { return view; }
    std::unique_ptr<plat::DialogDriver> driver(plat::HeadlessUi& ui) const
    {
        return ui.driver(view->window()->handle());
    }
    static std::unique_ptr<ReceivedMessage> message(LONG component, const char* text = "Hello")
    {
        auto m = std::make_unique<ReceivedMessage>();
        m->componentId = component;
        // The ids count upwards across all controls of the program, so no two messages made here
        // share one.
        m->messageId = ++serial;
        m->msgType = prly::vyxMsgTypePeerToPeerMsg;
        m->text = text;
        return m;
    }
    CMsgVw* view = nullptr;
    static inline LONG serial = 0;
};

void put(IMsgVw* v, HRESULT (IMsgVw::*member)(BSTR), const char* text)
{
    // The caller owns the BSTR of a property put and frees it after the call. Here b does so at
    // the end of the function, so the view has to keep its own copy of the text.
    plat::Bstr b = plat::Bstr::fromUtf8(text);
    (v->*member)(b.get());
}

// Values put while there is no window must outlive the creation of the window. The settings file
// is missing at that point, so the login and the server read back below can come only from the
// puts.
TEST(MessageView, PropertiesPutBeforeTheWindowAreKeptAndTheSecretIsNotGivenBack)
{
    fs::remove(settingsFilePath());
    msgtest::Community::get();
    plat::HeadlessUi ui;
    Control c;
    put(c.view, &IMsgVw::put_Login, "alice");
    put(c.view, &IMsgVw::put_Server, "127.0.0.1");
    put(c.view, &IMsgVw::put_Password, "wonder land");
    // No window, no messenger yet: the session cannot start.
    EXPECT_EQ(c->StartSession(), E_FAIL);
    EXPECT_EQ(c->EndSession(), E_FAIL);
    ASSERT_TRUE(c.view->CreateControlWindow());
    struct Get {
        HRESULT (IMsgVw::*member)(BSTR*);
        const char* value;
    } const gets[] = {{&IMsgVw::get_Login, "alice"}, {&IMsgVw::get_Server, "127.0.0.1"},
                      {&IMsgVw::get_Password, ""}};
    // All three reads succeed. The password is no error either: the property answers S_OK with an
    // empty text, so a host cannot read it back. The returned BSTR belongs to the caller and is
    // freed in each round.
    for (const Get& g : gets) {
        BSTR out = nullptr;
        EXPECT_EQ((c.view->*g.member)(&out), S_OK);
        EXPECT_EQ(plat::bstrToUtf8(out), g.value);
        plat::SysFreeString(out);
    }
    // Logged out: EndSession asks, finds no session and calls nothing.
    EXPECT_EQ(c->EndSession(), S_OK);
    EXPECT_TRUE(ui.failures().empty());
}

TEST(MessageView, StartSessionWantsEveryLoginSetting)
{
    fs::remove(settingsFilePath());
    msgtest::Community::get();
    plat::HeadlessUi ui;
    struct Case {
        const char* what;
        const char* login;
        const char* password;
        const char* server;
        HRESULT result;
    } const cases[] = {
        {"no password", "alice", "", "127.0.0.1", plat::E_INVALIDARG},
        {"no login", "", "wonder land", "127.0.0.1", plat::E_INVALIDARG},
        {"no server", "alice", "wonder land", "", plat::E_INVALIDARG},
    };
    for (const Case& k : cases) {
        // A new control for each case, since the settings put into the previous one would
        // otherwise fill in the one that is missing now.
        Control c;
        ASSERT_TRUE(c.view->CreateControlWindow()) << k.what;
        put(c.view, &IMsgVw::put_Login, k.login);
        put(c.view, &IMsgVw::put_Password, k.password);
        put(c.view, &IMsgVw::put_Server, k.server);
        EXPECT_EQ(c->StartSession(), k.result) << k.what;
        // The wait is meant to run out: for 200 ms the messages are handled, and still no session
        // may appear behind the refusal.
        EXPECT_FALSE(pumpUntil([&] { return c.view->sessionActive(); }, 200)) << k.what;
    }
}

// Whatever proxy kind the settings name, the view hands the messenger the
// first kind (SOCKS4) with the server's port: an HTTP proxy in the file
// logs in through a SOCKS4 proxy (danted) and through nothing else.
TEST(MessageView, AnyProxyInTheSettingsGoesToTheMessengerAsTheFirstKind)
{
    // Needs a real SOCKS server. Without the program the test is skipped and not failed, so a
    // machine without it can still run the others.
    prly::test::ProxyProgram socks(prly::test::ProxyProgram::Dante);
    if (socks.program().empty())
        GTEST_SKIP() << "danted is not installed (scripts/deps.sh installs it)";
    plat::HeadlessUi ui;
    for (const char* resolve : {"Yes", "No"}) {
        // The file names an HTTP proxy while the program listening on that port speaks SOCKS. Both
        // values of ProxyResolve are tried, since neither may change the kind that is used. The
        // file must be written before the window is created.
        writeSettings("[Server]\r\nPort=" + std::to_string(msgtest::Community::get().port()) +
                      "\r\nProxyType=Http\r\nProxyHost=127.0.0.1\r\nProxyPort=" + std::to_string(socks.port()) +
                      "\r\nProxyResolve=" + resolve + "\r\n[View]\r\nBeep=No\r\n");
        Control c;
        ASSERT_TRUE(c.view->CreateControlWindow());
        put(c.view, &IMsgVw::put_Login, "alice");
        put(c.view, &IMsgVw::put_Password, msgtest::kPassword);
        put(c.view, &IMsgVw::put_Server, "127.0.0.1");
        ASSERT_EQ(c->StartSession(), S_OK);
        EXPECT_TRUE(pumpUntil([&] { return c.view->sessionActive(); }, 30000)) << resolve << "\n" << socks.output();
        c->EndSession();
        // The logout is awaited before the control of this round is destroyed, so the next round
        // begins without a session left open.
        pumpUntil([&] { return !c.view->sessionActive(); }, 10000);
    }
    fs::remove(settingsFilePath());
}

TEST(MessageView, WithoutTheMessengerTheListIgnoresRightClicks)
{
    fs::remove(settingsFilePath());
    msgtest::Community::get();
    const plat::ModuleHandle prly = plat::loadModule("QanPrly");
    // The messenger's class is taken out of the registry through the module's own function, so the
    // view created below finds none. The module stays loaded, since the same handle is needed to
    // register it again.
    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(prly, "DllUnregisterServer")(), S_OK);
    {
        plat::HeadlessUi ui;
        Control c;
        ASSERT_TRUE(c.view->CreateControlWindow());
        EXPECT_EQ(c.view->messenger(), nullptr);
        EXPECT_EQ(c->StartSession(), E_FAIL);
        // Row -1 stands for a click beside the rows. The list takes the click, but neither a menu
        // nor a message box follows, since without a messenger there is nothing to offer.
        EXPECT_TRUE(c.driver(ui)->rightClick(kMessageList, -1));
        EXPECT_TRUE(ui.menus().empty());
        EXPECT_TRUE(ui.messageBoxes().empty());
    }
    // The registration is shared by the whole program, so it has to be restored or the later tests
    // would find no messenger. It comes after the inner block, when the control without a
    // messenger is gone, and before the module is unloaded.
    ASSERT_EQ(plat::moduleFunction<HRESULT (*)()>(prly, "DllRegisterServer")(), S_OK);
    plat::unloadModule(prly);
}

// Logged in as alice through the community server.
class LoggedInView : public ::testing::Test {
protected:
    // The order matters. The recorder replaces the message window before any command can open it,
    // and the settings file with the server's port is there before the window is created.
    // StartSession only begins the login, so its S_OK is not enough: the session is active once
    // the pumped messages say so, for which 30 seconds are allowed.
    void SetUp() override
    {
        g_opened = {};
        setMessageWindowOpener(recordOpening);
        writeSettings("[Server]\r\nPort=" + std::to_string(msgtest::Community::get().port()) + "\r\n[View]\r\nBeep=No\r\n");
        control = std::make_unique<Control>();
        ASSERT_TRUE(control->view->CreateControlWindow());
        put(control->view, &IMsgVw::put_Login, "alice");
        put(control->view, &IMsgVw::put_Password, msgtest::kPassword);
        put(control->view, &IMsgVw::put_Server, "127.0.0.1");
        ASSERT_EQ((*control)->StartSession(), S_OK);
        ASSERT_TRUE(pumpUntil([&] { return view().sessionActive(); }, 30000));
    }
    void TearDown() override
    {
        // SetUp may have stopped early, so both the control and the session are tested. The logout
        // is awaited while the control still has its window, and the opener is taken back so that
        // later tests do not run into the recorder.
        if (control && view().sessionActive()) {
            (*control)->EndSession();
            pumpUntil([&] { return !view().sessionActive(); }, 10000);
        }
        control.reset();
        setMessageWindowOpener(nullptr);
        fs::remove(settingsFilePath());
    }
    CMsgVw& view() { return *control->view; }
    // The commands the menu shows enabled.
    std::vector<UINT> enabled() const
    {
        std::vector<UINT> on;
        const plat::Menu menu = control->view->ContextMenu();
        for (int i = 0; i < menu.count(); ++i)
            if (!menu.item(i).isSeparator() && menu.item(i).isEnabled())
                on.push_back(menu.item(i).id);
        // Sorted by command id and not by place in the menu. The expected lists in the tests must
        // therefore be written in ascending order of their ids.
        std::sort(on.begin(), on.end());
        return on;
    }

    // Declared before the control and so destroyed after it: the view's dialogs and message boxes
    // find someone to answer them as long as the view exists.
    plat::HeadlessUi ui;
    std::unique_ptr<Control> control;
};

TEST_F(LoggedInView, AMessageOfASecondSessionAppearsAsARow)
{
    const fs::path folder = qantest::freshFolder("view-sender");
    msgtest::writeSenderSettings(qantest::dataHome(), msgtest::Community::get().port());
    const fs::path ref = folder / "plan.ptr";
    std::ofstream(ref, std::ios::binary) << "[Library]\r\nName=Drawings\r\nType=HoldfastMgr\r\nHoldfastMgrDbName=HF\r\n"
                                            "[DocReference_0]\r\nFileName=plan.dwg\r\nTitle=Plan\r\n"
                                            "HoldfastMgrDocId=77\r\nHoldfastMgrVersion=3\r\n";
    const fs::path request = folder / "request.ini";
    // The \x04 separates two lines of the message text. The escape ends there because the s that
    // follows is no hexadecimal digit. The list row further down shows the two lines joined by a
    // space.
    std::ofstream(request, std::ios::binary)
        << "[Message]\r\nMessage=Plan released\x04see the drawing\r\nCompId=5\r\nCode=12\r\nPriority=Low\r\n"
           "[Recipients]\r\nRecipient_1=alice;Recipient_Specified;Address_None\r\n[Attachments]\r\nAttachment_1="
        << ref.string() << "\r\n";
    plat::Process sender;
    ASSERT_EQ(sender.start({plat::moduleFolder() + "/QanMsgTo", request.string()}), 0u);
    // Two things have to happen, in either order: the sending program ends and the message reaches
    // the view. wait(0) just asks and does not block, so the view's messages go on being handled
    // meanwhile.
    EXPECT_TRUE(pumpUntil([&] { return sender.wait(0) && view().MessageCount() == 1; }, 60000));
    EXPECT_EQ(sender.exitCode(), 0u);
    ASSERT_EQ(view().MessageCount(), 1);
    const ReceivedMessage& m = *view().MessageAt(0);
    EXPECT_EQ(m.componentId, 5);
    ASSERT_EQ(m.references.size(), 1u);
    // The keys of the pointer file arrive in the fields of the reference: the database name as the
    // system text and the document id as the item id.
    EXPECT_STREQ(m.references[0].achLibraryType, "HoldfastMgr");
    EXPECT_STREQ(m.references[0].achSystem, "HF");
    EXPECT_STREQ(m.references[0].achItemId, "77");
    // The row shows the sender's component and the text on one line.
    plat::Control* list = view().window()->control(kMessageList);
    EXPECT_EQ(list->itemCount(), 1);
    // The list is virtual and asks the view for the text of a cell. The first column shows a name
    // for the sending component, here "Loading" for component 5.
    EXPECT_EQ(list->virtualCell(0, 0).text, "Loading");
    EXPECT_NE(list->virtualCell(0, 1).text.find("Plan released see the drawing"), std::string::npos)
        << list->virtualCell(0, 1).text;

    // A message of a suite's service cannot be answered.
    ASSERT_TRUE(control->driver(ui)->select(kMessageList, 0));
    // The answer must be in place before the right click, because the menu runs inside that call.
    // Choosing Reply for this row leads to a message box, and the recorder shows that no window
    // was opened.
    ui.answerMenuOnce([](const plat::Menu&) { return kCmdReply; });
    ui.answerMessageBoxes(plat::IDOK);
    ASSERT_TRUE(control->driver(ui)->rightClick(kMessageList, 0));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, CMsgVw::ResourceText(kErrReplyToService));
    EXPECT_TRUE(g_opened.modes.empty());
}

// A message to a contact of a group and to typed names: each recipient's
// outcome is kept, one refused at once without a wait; what cannot be sent
// at all is not tried and is told.
TEST_F(LoggedInView, AMessageGoesToEachRecipientAndEachOutcomeIsKept)
{
    // A contact the messenger does not list, a user who is not logged in,
    // and a name no account has.
    ContactModel& c = view().contacts();
    c.onListEntry(kBuddyListType, 1, 2, 1, "Team", "carol", "Carol C", "CC");
    // Three ways to a recipient: "cc" finds carol by her nickname, whatever the case, while "bob"
    // and "nobody" are in no list and become unlisted recipients.
    ASSERT_NE(c.chooseTypedRecipient("cc"), nullptr);
    ASSERT_NE(c.chooseTypedRecipient("bob"), nullptr);
    ASSERT_NE(c.chooseTypedRecipient("nobody"), nullptr);
    OutgoingMessage message;
    message.text = "Plan released\r\nsee the drawing";
    message.code = 12;
    message.priority = 2;
    message.format = 1;
    DocumentReference ref{};
    // The fields are numbered from 1 as in the reference array: 2 is the library type and 5 the
    // item id. A message with references must have format 1, as the second part of the test shows.
    setReferenceField(ref, 2, kLibraryTypeHoldfast);
    setReferenceField(ref, 5, "77");
    message.references.push_back(ref);
    ui.answerMessageBoxes(plat::IDOK);
    // A send that waited for its time-out would take the whole wait, made
    // far longer here than the refusals take on any loaded machine (a wait
    // of the usual 3 s was passed by a busy one without any time-out).
    EXPECT_EQ(view().sendWait(), kSendWaitMs);
    // The wait for a confirmation is raised to 60 seconds so that time can serve as proof: if the
    // whole send takes less, none of the three recipients was waited for.
    view().setSendWait(60 * 1000);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(view().SendToRecipients(message));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(view().sendWait()))
        << "no send waited for its time-out";
    // A recipient who cannot be reached is no error of the send as a whole. The call succeeds, no
    // box appears, and the outcome is found in the state of the recipient's entry, 4 for all
    // three.
    EXPECT_TRUE(ui.messageBoxes().empty());
    const auto sent = c.recipientsInSendOrder();
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::string> outcomes;
    for (const auto& r : sent)
        outcomes.push_back(r.entry->id + "/" + std::to_string(r.entry->sendState));
    // Contacts of a group come before the unlisted names, and those keep the order in which they
    // were typed here.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"carol/4", "bob/4", "nobody/4"}));

    // References while the message says it carries no documents.
    message.format = 0;
    // The state is put back to 0 so that any attempt to send would change it. The entries are the
    // same ones that the model holds, so later calls can be checked through them too.
    sent[1].entry->sendState = 0;
    EXPECT_FALSE(view().SendToRecipients(message));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].text, CMsgVw::ResourceText(kErrReferencesWithoutDocuments));
    EXPECT_EQ(sent[1].entry->sendState, 0) << "nothing was sent";

    // Without a session nothing is tried.
    (*control)->EndSession();
    ASSERT_TRUE(pumpUntil([&] { return !view().sessionActive(); }, 10000));
    // With the references gone the message itself is in order, so the missing session is the one
    // reason left for the refusal.
    message.references.clear();
    EXPECT_FALSE(view().SendToRecipients(message));
    ASSERT_EQ(ui.messageBoxes().size(), 2u);
    EXPECT_EQ(ui.messageBoxes()[1].text, CMsgVw::ResourceText(kErrNoComponent));
    EXPECT_EQ(sent[1].entry->sendState, 0);
}

// The settings name no list: the view keeps the buddy list, made known to
// the messenger and loaded; what the server keeps of it arrives as members.
TEST_F(LoggedInView, TheBuddyListKeptOnTheServerFillsTheContactLists)
{
    prly::IVyxMessenger* m = view().messenger();
    ASSERT_NE(m, nullptr);
    const CContactList* buddies = view().contacts().list(0);
    ASSERT_NE(buddies, nullptr);
    EXPECT_EQ(buddies->name, "Buddy List");
    EXPECT_EQ(buddies->listType, kBuddyListType);
    plat::Variant text;
    plat::Bstr bob = plat::Bstr::fromUtf8("bob"), name = plat::Bstr::fromUtf8("Bob B"), nick = plat::Bstr::fromUtf8("BB");
    ASSERT_EQ(m->AddToListStorageFmt(3, 1, 1, bob.get(), name.get(), nick.get(), &text), S_OK);
    // Both flags are cleared before the request, as an answer that comes quickly must not be wiped
    // out. Waiting for either of them ends the wait on a failure too, and the assertion after it
    // tells which one came.
    waitFlags().listStored = false;
    waitFlags().listStoreFailed = false;
    ASSERT_EQ(m->StoreList(3, &text), S_OK) << "the list is known to the messenger";
    ASSERT_TRUE(pumpUntil([] { return waitFlags().listStored || waitFlags().listStoreFailed; }, 30000));
    ASSERT_TRUE(waitFlags().listStored);
    // Loaded again as at the next login.
    m->UpdateList(3, VARIANT_FALSE);
    m->UpdateList(3, VARIANT_TRUE);
    // The list may have no container for its entries while it is being loaded again, so that is
    // tested on every poll. Besides the id, the name, the nickname and the kind have to arrive as
    // they were stored.
    const auto bobListed = [&] {
        if (!buddies->entries)
            return false;
        for (const CListNode& n : buddies->entries->nodes())
            if (n.entry->id == "bob")
                return n.entry->name == "Bob B" && n.entry->nickname == "BB" && n.entry->kind == 1;
        return false;
    };
    EXPECT_TRUE(pumpUntil(bobListed, 30000));
    // Stored empty again for the other cases.
    plat::Variant none = plat::Variant::ofText("");
    // The server is shared by all tests of the program and keeps the list, so it is emptied here.
    // The other flag is still false from the successful store above.
    waitFlags().listStored = false;
    m->StoreList(3, &none);
    pumpUntil([] { return waitFlags().listStored || waitFlags().listStoreFailed; }, 30000);
}

// Gives the first list of that name, or null. Slots can be empty, so each is tested before its
// name is read. The list belongs to the model.
CContactList* listNamed(ContactModel& c, const std::string& name)
{
    for (int slot = 0; slot < kContactListSlots; ++slot)
        if (c.list(slot) && c.list(slot)->name == name)
            return c.list(slot);
    return nullptr;
}

// Accepts null and a list without entries, because it is also called from a wait while the list is
// being loaded again. Entries of kind 0 are no users and are left out.
std::vector<std::string> usersOf(const CContactList* l)
{
    std::vector<std::string> ids;
    if (l && l->entries)
        for (const CListNode& n : l->entries->nodes())
            if (n.entry->kind != 0)
                ids.push_back(n.entry->id);
    return ids;
}

// OK of the options: a changed list goes to the server and comes back from
// it (a public group without its members); one of a type the server does not
// keep is not stored, said so, and stays as edited in the view and the
// settings.
TEST_F(LoggedInView, ChangedListsAreStoredAndOneTheServerCannotKeepStaysAsEdited)
{
    ContactModel& c = view().contacts();
    // The last argument makes the list active. The two lists differ in their type, 10 and 5, and
    // that decides what follows: the server used here stores the first and not the second.
    ASSERT_TRUE(c.addContactList("Team", 10, {}, true));
    ASSERT_TRUE(c.addContactList("Local", 5, {}, true));
    // The fourth argument is the kind of the group, 1 for a private and 2 for a public one. Bob is
    // in a private group and carol in a public one, so one store shows how both are treated.
    c.onListEntry(10, 1, 2, 1, "Friends", "bob", "Bob B", "BB");
    c.onListEntry(10, 1, 2, 2, "Everyone", "carol", "", "");
    c.onListEntry(5, 1, 2, 1, "Here", "dave", "", "");
    ASSERT_EQ(usersOf(listNamed(c, "Team")), (std::vector<std::string>{"bob", "carol"}));

    // The call waits for the server's answers and returns the text that the settings keep: name,
    // type and active mark of each list. The list that could not be stored is in it as well, so it
    // is not lost with the next start.
    const std::string text = view().SyncContactLists();
    EXPECT_NE(text.find(std::string("Team") + kListFieldSeparator + "10" + kListFieldSeparator + "1"), std::string::npos);
    EXPECT_NE(text.find(std::string("Local") + kListFieldSeparator + "5" + kListFieldSeparator + "1"), std::string::npos);
    // One box for the two lists: the failure of "Local" is told, the success of "Team" is silent.
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_NE(ui.messageBoxes()[0].text.find("could not be stored"), std::string::npos) << ui.messageBoxes()[0].text;
    const CContactList* local = listNamed(c, "Local");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(usersOf(local), std::vector<std::string>{"dave"});
    EXPECT_NE(local->editState, kUnchanged) << "written with the next OK";

    // The server's copy, loaded again: bob of his group; carol's public
    // group was stored without her.
    EXPECT_TRUE(pumpUntil([&] { return usersOf(listNamed(c, "Team")) == std::vector<std::string>{"bob"}; }, 30000))
        << ::testing::PrintToString(usersOf(listNamed(c, "Team")));
    plat::Variant none = plat::Variant::ofText("");
    // The stored list is replaced by an empty one, because the server goes on running for the
    // tests after this.
    EXPECT_TRUE(view().StoreListAndWait(10, &none));
}

TEST_F(LoggedInView, TheMenuEnablesWhatTheSessionAndTheSelectionAllow)
{
    const std::vector<UINT> always = {kCmdOptions, kCmdSession};
    // New needs a session but no message, so it is enabled with an empty list. A first row adds
    // Delete All, and a selected row adds the commands that work on one message.
    EXPECT_EQ(enabled(), (std::vector<UINT>{kCmdOptions, kCmdNew, kCmdSession})) << "empty list";
    view().AddMessageToList(Control::message(99));
    EXPECT_EQ(enabled(), (std::vector<UINT>{kCmdOptions, kCmdNew, kCmdDeleteAll, kCmdSession})) << "no selection";
    ASSERT_TRUE(control->driver(ui)->select(kMessageList, 0));
    EXPECT_EQ(enabled(), (std::vector<UINT>{kCmdOptions, kCmdForward, kCmdNew, kCmdDelete, kCmdView, kCmdDeleteAll,
                                            kCmdReply, kCmdSession}))
        << "one selected";

    // Replies go to people and to other senders; a double click views.
    for (LONG component : {99, 150}) {
        // The list is emptied in each round so that the new message is row 0. Components 99 and
        // 150 may both be answered, in contrast to component 5 in the test of the sending program.
        view().DeleteAllMessages();
        view().AddMessageToList(Control::message(component));
        ASSERT_TRUE(control->driver(ui)->select(kMessageList, 0));
        ui.answerMenuOnce([](const plat::Menu&) { return kCmdReply; });
        ASSERT_TRUE(control->driver(ui)->rightClick(kMessageList, 0));
    }
    // The menu opens where the pointer is on the screen, not at the click's
    // point inside the list.
    plat::setCursorPosition(612, 734);
    // An answer of 0 means that the menu was closed without a choice. It leaves no entry in the
    // list of openings checked below.
    ui.answerMenuOnce([](const plat::Menu&) { return 0u; });
    ASSERT_TRUE(control->driver(ui)->rightClick(kMessageList, 0));
    ASSERT_FALSE(ui.menus().empty());
    EXPECT_EQ(std::pair(ui.menus().back().x, ui.menus().back().y), std::pair(612, 734));
    ASSERT_TRUE(control->driver(ui)->doubleClick(kMessageList, 0));
    // Two replies from the loop and the view of the double click. The menu closed without a choice
    // lies between them and adds nothing.
    EXPECT_EQ(g_opened.modes, (std::vector<UINT>{kCmdReply, kCmdReply, kCmdView}));
    EXPECT_TRUE(ui.messageBoxes().empty());
    // The session item says what it does and does it.
    ui.answerMenuOnce([](const plat::Menu& m) {
        EXPECT_EQ(m.find(kCmdSession)->text, CMsgVw::ResourceText(kTextEndSession));
        return kCmdSession;
    });
    ASSERT_TRUE(control->driver(ui)->rightClick(kMessageList, 0));
    ASSERT_TRUE(pumpUntil([&] { return !view().sessionActive(); }, 10000));
    // The list still holds a selected message, yet without a session all the commands that work on
    // messages are off. Options and the session item remain, so that the user can log in again.
    EXPECT_EQ(enabled(), always) << "logged out";
}

// The newest rows stay: with ten rows cut to 4, m6 to m9 are left, so row 0 is "m6" and row 3 is
// "m9". In the last case the limit of 3 already drops m0 when the fourth row is added, and
// ApplyMaximum finds nothing more to do.
TEST_F(LoggedInView, RowsAboveTheMaximumGoOldestFirst)
{
    struct Case {
        const char* what;
        int rows;
        SHORT from, to;
        int left;
    } const cases[] = {
        {"ten rows, 10 to 4", 10, 10, 4, 4},
        {"five rows, 10 to 4", 5, 10, 4, 4},
        {"three rows, 10 to 4", 3, 10, 4, 3},
        {"a fourth row over 3", 4, 3, 3, 3},
    };
    for (const Case& c : cases) {
        view().DeleteAllMessages();
        // The limit is set before the rows are added, because adding applies it as well. With 10
        // here, ten rows go in without any loss.
        view().settings().maxMessages = c.from;
        for (int i = 0; i < c.rows; ++i)
            view().AddMessageToList(Control::message(99, ("m" + std::to_string(i)).c_str()));
        view().ApplyMaximum(c.to);
        EXPECT_EQ(view().MessageCount(), c.left) << c.what;
        EXPECT_EQ(view().MessageAt(c.left - 1)->text, "m" + std::to_string(c.rows - 1)) << c.what;
        EXPECT_EQ(view().MessageAt(0)->text, "m" + std::to_string(c.rows - c.left)) << c.what;
    }
    // The questions of the delete buttons: No keeps, Yes deletes.
    view().AddMessageToList(Control::message(99));
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
    view().OnClearMessages();
    // The count is 3 and not 4: the limit is still 3 from the last case, so the row added above
    // pushed out the oldest one.
    EXPECT_EQ(view().MessageCount(), 3);
    ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
    view().OnClearMessages();
    EXPECT_EQ(view().MessageCount(), 0);
}

// Documents dragged from the desktop: the suite's item list in global memory.
class DraggedDocuments final : public plat::IDataObject {
public:
    DraggedDocuments(UINT format, std::vector<std::pair<const char*, const char*>> docs)
        : format_(format), docs_(std::move(docs))
    {
    }
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = iid == plat::IID_IUnknown || iid == plat::IID_IDataObject ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // The object lives on the stack of a test, so the reference count is a fixed answer and
    // Release never deletes it. The view may use it only for as long as the test's variable
    // exists.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetData(plat::FORMATETC* f, plat::STGMEDIUM* medium) override
    {
        // Format 0 marks an object without the suite's data. It refuses every request, even one
        // for format 0.
        if (f->cfFormat != format_ || format_ == 0)
            return plat::DV_E_FORMATETC;
        // The list is made for each request and freed once its content has been written to the
        // medium, so nothing but the medium passes to the receiver.
        utlVyxList items{};
        vyxdmobj_DragDropItemListCreate(&items, 0);
        for (auto [library, title] : docs_) {
            // The item is filled through its byte offsets. The library name starts at 4 and has 65
            // bytes, the title follows at 69 with 257 and ends at 326, and the document id begins
            // at 328, the next multiple of 4. A changed item layout would need new numbers here.
            DragDropItem item{};
            item.dwFlags = 1;
            BYTE* bytes = reinterpret_cast<BYTE*>(&item);
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + 4), 65, library);
            vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + 69), 257, title);
            DocId& id = *reinterpret_cast<DocId*>(bytes + 328);
            id.lLibType = 1;
            vyxutil_utlSafeStrcpy(id.achFileName, "doc.txt");
            vyxutil_utlSafeStrcpy(id.id.velcor.achDocId, "D-1");
            vyxutil_utlSafeStrcpy(id.id.velcor.achVersion, "4");
            vyxutil_utlSafeStrcpy(id.id.velcor.achDraft, "1");
            vyxdmobj_DragDropItemListAddItem(&items, &item);
        }
        const HRESULT hr = vyxdmobj_DragDropItemListWriteToStgMedium(medium, &items);
        vyxdmobj_DragDropItemListFree(&items);
        return hr;
    }

private:
    UINT format_;
    std::vector<std::pair<const char*, const char*>> docs_;
};

std::vector<std::string> g_fetched;
// Stands in for the desktop's library lookup and notes each name as it is asked for. The record is
// cleared and gets a server text made from the name, so the finished reference shows which lookup
// it was built from.
HRESULT recordFetch(ClientLib* lib, const char* name)
{
    g_fetched.push_back(name);
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
    vyxutil_utlSafeStrcpy(lib->login.velcorDoc.achLibraryMachine, (std::string(name) + "-server").c_str());
    return S_OK;
}

// A library is looked up again only when it differs from that of the document before, without
// regard to case. "A, b, a" therefore needs three lookups, while "A, a, B" needs two.
TEST_F(LoggedInView, DroppedDocumentsBecomeReferencesOfANewMessage)
{
    setClientLibFetcher(recordFetch);
    const UINT format = view().dragDropFormat();
    ASSERT_NE(format, 0u);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> docs;
        std::vector<std::string> fetched;
    } const cases[] = {
        {"A, B, A", {{"A", "One"}, {"b", "Two"}, {"a", ""}}, {"A", "b", "a"}},
        {"A, A, B", {{"A", "One"}, {"a", "Two"}, {"B", "Three"}}, {"A", "B"}},
    };
    for (const Case& c : cases) {
        g_fetched.clear();
        g_opened = {};
        DraggedDocuments data(format, c.docs);
        DWORD effect = 0;
        // The drag is announced before the drop, as the system does it: the format is examined
        // here and the effect tells the source that the documents would be copied. The drop then
        // opens one new message for all of them.
        view().DragEnter(&data, 0, &effect);
        EXPECT_EQ(effect, plat::DROPEFFECT_COPY) << c.what;
        EXPECT_EQ(view().Drop(&data, 0, 0, 0, &effect), S_OK) << c.what;
        EXPECT_EQ(g_fetched, c.fetched) << c.what;
        EXPECT_EQ(g_opened.modes, std::vector<UINT>{kCmdNew}) << c.what;
        ASSERT_EQ(view().pendingReferences().size(), c.docs.size()) << c.what;
        const DocumentReference& last = *view().pendingReferences().back();
        EXPECT_STREQ(last.achLibraryType, "VelcorDoc") << c.what;
        EXPECT_STREQ(last.achDraft, "1") << c.what;
        EXPECT_STREQ(last.achItemId, "D-1") << c.what;
        // The server text has to belong to the reference's own library: the last document of the
        // second case comes from "B", so its server is "B-server" and not the one kept from "A".
        EXPECT_EQ(std::string(last.achServer), std::string(last.achLibraryName) + "-server") << c.what;
    }
    EXPECT_STREQ(view().pendingReferences().back()->achTitle, "Three");

    // Data without the suite's format, or any data while logged out, is refused.
    DraggedDocuments files(0, {{"A", "One"}});
    // The effect starts at 1 so that the answer "none" must have been written by the call.
    DWORD effect = 1;
    view().DragEnter(&files, 0, &effect);
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
    (*control)->EndSession();
    ASSERT_TRUE(pumpUntil([&] { return !view().sessionActive(); }, 10000));
    DraggedDocuments docs(format, {{"A", "One"}});
    view().DragEnter(&docs, 0, &effect);
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
    setClientLibFetcher(nullptr);
}

TEST_F(LoggedInView, TheOptionsDialogKeepsTheMaximumInRangeAndSavesOnOk)
{
    struct Case {
        const char* typed;
        const char* shown;
    } const cases[] = {{"0", "1"}, {"99", "50"}, {"7", "7"}};
    for (const Case& c : cases) {
        // The answer is registered first because OnOptions runs the dialog to its end before it
        // returns. The value is corrected while it is typed, so the field shows it within 1 to 50
        // before any button is pressed.
        ui.answerOnce(kOptionsTemplate, [&](plat::DialogDriver& d) {
            d.type(kOptMaxMessages, c.typed);
            EXPECT_EQ(d.text(kOptMaxMessages), c.shown) << c.typed;
            d.press(plat::IDCANCEL);
        });
        view().OnOptions();
    }
    // OK takes the page values; receive format 1 shows its own setting.
    view().settings().receiveFormat0 = true;
    view().settings().receiveFormat1 = false;
    ui.answerOnce(kOptionsTemplate, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.checked(kOptFormat0), 1);
        EXPECT_EQ(d.checked(kOptFormat1), 0);
        d.select(15339, 1);   // the columns tab
        EXPECT_TRUE(d.visible(kOptShownColumns));
        EXPECT_FALSE(d.visible(kOptMaxMessages));
        // The first two columns are shown by default, so the first hidden one is the third entry.
        // After it is shown, the file has 3 in its third place and the list has three columns.
        d.selectItems(kOptHiddenColumns, {0});
        d.press(kOptColumnShow);
        // OK is pressed with the first page in front, although the columns were changed on the
        // second. Changes on a page that is no longer visible must be saved too.
        d.select(15339, 0);
        d.type(kOptMaxMessages, "4");
        d.press(plat::IDOK);
    });
    view().OnOptions();
    EXPECT_EQ(view().settings().maxMessages, 4);
    EXPECT_EQ(qantest::commandOutput("crudini --get '" + settingsFilePath() + "' View MaxMessages"), "4\n");
    EXPECT_EQ(qantest::commandOutput("crudini --get '" + settingsFilePath() + "' View Column3"), "3\n");
    EXPECT_EQ(view().window()->control(kMessageList)->columnCount(), 3);
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// ---- The message window --------------------------------------------------------------

// A received message with its references, selected in the list.
const ReceivedMessage& selectMessage(CMsgVw& view, LONG component, SHORT type, int references,
                                     const std::string& text = "Plan released\nsee the drawing",
                                     const char* libraryType = kLibraryTypeHoldfast)
{
    // The fixed priority 3, code 12 and time are what the tests later look for in the window. The
    // subtype follows from the number of references, since references belong to that subtype
    // alone.
    auto m = Control::message(component, text.c_str());
    m->msgType = type;
    m->priority = 3;
    m->code = 12;
    m->time = "31.12.2026 12:00";
    m->msgSubType = references > 0 ? prly::vyxMsgSubTypeVYXRefs : prly::vyxMsgSubTypeNone;
    for (int i = 0; i < references; ++i) {
        DocumentReference r{};
        // The fields are 2 for the library type, 8 for the file name and 9 for the title. The
        // names carry the index, so the order of the rows can be checked.
        setReferenceField(r, 2, libraryType);
        setReferenceField(r, 8, ("plan" + std::to_string(i) + ".dwg").c_str());
        setReferenceField(r, 9, ("Plan " + std::to_string(i)).c_str());
        m->references.push_back(r);
    }
    // The list is emptied so that the new message is row 0. A reference returned by an earlier
    // call refers to a deleted message from here on.
    view.DeleteAllMessages();
    view.AddMessageToList(std::move(m));
    plat::Control* list = view.window()->control(kMessageList);
    list->setItemSelected(0, true);
    return *view.MessageAt(0);
}

// The height a window should have when the given control is its lowest one: the control's lower
// edge and a margin of 10. It needs the control to have a placement.
int bottomBelow(const plat::DialogDriver& d, int id)
{
    return d.control(id)->placement()->bottom + 10;
}

// The texts under a root of the recipients tree.
std::vector<std::string> treeChildren(const plat::DialogDriver& d, const std::string& root)
{
    const plat::Control* tree = d.control(kMsgRecipientsTree);
    std::vector<std::string> out;
    for (plat::TreeItem r : tree->treeChildren(0))
        if (tree->treeItemText(r) == root)
            for (plat::TreeItem c : tree->treeChildren(r))
                out.push_back(tree->treeItemText(c));
    return out;
}

class MessageWindow : public LoggedInView {
protected:
    void SetUp() override
    {
        LoggedInView::SetUp();
        // The base class has installed the recorder. Null takes it out again, so that commands
        // open the real message window.
        setMessageWindowOpener(nullptr);
    }
    // Runs the window of the mode; check plays the user, then Cancel unless it ended it.
    bool open(UINT mode, const std::function<void(plat::DialogDriver&, CMessageDlg&)>& check)
    {
        // ran tells whether the window appeared at all. Without it a command that opens nothing
        // would pass, since none of the checks inside would have run.
        bool ran = false;
        ui.answerOnce(kMessageTemplate, [&](plat::DialogDriver& d) {
            ran = true;
            CMessageDlg* dlg = d.as<CMessageDlg>();
            ASSERT_NE(dlg, nullptr);
            check(d, *dlg);
            // A check that sent the message has already ended the window. Otherwise Cancel has to
            // be pressed here, or RunCommand would not return from the modal window.
            if (!dlg->isEnded())
                d.press(plat::IDCANCEL);
        });
        // The same way a menu command takes. The call comes back when the window is closed, so the
        // result and anything the check noted are final.
        view().RunCommand(mode);
        return ran;
    }
};

TEST_F(MessageWindow, EachModeSetsUpItsTextsDocumentsAndSize)
{
    // Each line gives the state before the window opens and then what it should show. The window
    // is tall when documents are included or there are references to list. Viewing a message
    // without references is the exception to note: documents count as included, but the window
    // stays small.
    struct Case {
        const char* what;
        UINT mode;
        LONG component;
        SHORT type;
        int references;
        int pending;
        SHORT includeDefault;
        UINT title, okText;   // okText 0: no OK button
        bool shrunk, documents, boxEnabled;
        UINT header;   // the quoted text's header; 0: none
    } const cases[] = {
        {"new with three dropped documents", kCmdNew, 0, 2, 0, 3, 0, 15326, 15327, false, true, true, 0},
        {"new without documents", kCmdNew, 0, 2, 0, 0, 0, 15326, 15327, true, false, true, 0},
        {"new with documents by default", kCmdNew, 0, 2, 0, 0, 1, 15326, 15327, false, true, true, 0},
        {"forward without references", kCmdForward, 100, 2, 0, 0, 0, 15324, 15325, true, false, true, 15305},
        {"forward with references", kCmdForward, 100, 2, 2, 0, 0, 15324, 15325, false, true, false, 15305},
        {"view a service's message", kCmdView, 5, 1, 0, 0, 0, 15320, 0, true, true, false, 0},
        {"view with references", kCmdView, 100, 2, 2, 0, 0, 15320, 0, false, true, false, 0},
        {"reply to component 99", kCmdReply, 99, 2, 0, 0, 1, 15322, 15323, true, false, true, 15306},
        {"reply with references", kCmdReply, 100, 2, 1, 0, 0, 15322, 15323, false, true, false, 15306},
    };
    for (const Case& c : cases) {
        const ReceivedMessage& m = selectMessage(view(), c.component, c.type, c.references);
        view().settings().includeDocsDefault = c.includeDefault;
        view().pendingReferences().clear();
        // Leaves references in the view as a drop would. Their number is checked against the rows
        // for a new message, and in all modes the view's own list must be empty after the window.
        for (int i = 0; i < c.pending; ++i) {
            auto r = std::make_unique<DocumentReference>();
            std::memset(static_cast<void*>(r.get()), 0, sizeof *r);
            setReferenceField(*r, 9, ("Dropped " + std::to_string(i)).c_str());
            view().pendingReferences().push_back(std::move(r));
        }
        const bool ran = open(c.mode, [&](plat::DialogDriver& d, CMessageDlg& dlg) {
            EXPECT_EQ(d.caption(), CMsgVw::ResourceText(c.title)) << c.what;
            EXPECT_EQ(d.visible(plat::IDOK), c.okText != 0) << c.what;
            if (c.okText) {
                EXPECT_EQ(d.text(plat::IDOK), CMsgVw::ResourceText(c.okText)) << c.what;
            }
            EXPECT_EQ(dlg.shrunk(), c.shrunk) << c.what;
            // The lowest control decides the height: the OK button in the small window, the button
            // for removing documents in the tall one.
            EXPECT_EQ(d.window().rect().height, bottomBelow(d, c.shrunk ? plat::IDOK : kMsgRemoveDocuments)) << c.what;
            EXPECT_EQ(dlg.includesDocuments(), c.documents) << c.what;
            EXPECT_EQ(d.selection(kMsgDocumentsBox), c.documents ? 1 : 0) << c.what;
            EXPECT_EQ(d.enabled(kMsgDocumentsBox), c.boxEnabled) << c.what;
            const int rows = c.mode == kCmdNew ? c.pending : c.references;
            EXPECT_EQ(d.control(kMsgDocuments)->itemCount(), rows) << c.what;
            EXPECT_EQ(dlg.references().size(), static_cast<std::size_t>(rows)) << c.what;
            if (rows > 0 && c.mode != kCmdNew) {
                EXPECT_EQ(d.control(kMsgDocuments)->itemText(rows - 1, 1), "plan" + std::to_string(rows - 1) + ".dwg");
            }
            const std::string text = d.text(kMsgText);
            // A message is selected in the list in this mode too. A new message must still start
            // empty, with code 0 and the first priority, and not with the selected message's 12
            // and 3.
            if (c.mode == kCmdNew) {
                EXPECT_EQ(text, "") << c.what;
                EXPECT_EQ(d.text(kMsgCode), "0") << c.what;
                EXPECT_EQ(d.selection(kMsgPriority), 0) << c.what;
            } else {
                EXPECT_EQ(d.text(kMsgCode), "12") << c.what;
                EXPECT_EQ(d.selection(kMsgPriority), 3) << c.what;
            }
            // rfind with position 0 asks whether the text begins with the pattern. The quoted text
            // starts with an empty line, then the header with the sender's name and the time, and
            // then the message, whose "\n" has become "\r\n" for the edit field.
            if (c.header) {
                EXPECT_EQ(text, dlg.QuotedText(m, c.header)) << c.what;
                EXPECT_EQ(text.rfind("\r\n" + CMsgVw::ResourceText(c.header) + dlg.SenderName(m) +
                                         CMsgVw::ResourceText(15307) + m.time + CMsgVw::ResourceText(15308) +
                                         "\r\nPlan released\r\nsee the drawing",
                                     0),
                          0u)
                    << c.what << ": " << text;
            }
            if (c.mode == kCmdView) {
                EXPECT_EQ(text, "Plan released\r\nsee the drawing") << c.what;
                EXPECT_EQ(d.text(kMsgTime), m.time) << c.what;
                EXPECT_EQ(d.text(kMsgTextLabel), CMsgVw::ResourceText(15319)) << c.what;
                EXPECT_FALSE(d.visible(kMsgRemoveDocuments)) << c.what;
                EXPECT_FALSE(d.visible(kMsgChooseRecipients)) << c.what;
            }
            // A reply goes to the sender, an unlisted recipient here.
            if (c.mode == kCmdReply) {
                EXPECT_EQ(treeChildren(d, "Unlisted"), std::vector<std::string>{dlg.SenderName(m)}) << c.what;
                // Once a reply is set up with its recipient it goes on as a forward, so code that
                // asks for the mode later must not expect kCmdReply.
                EXPECT_EQ(dlg.mode(), kCmdForward) << c.what;
            } else {
                EXPECT_TRUE(d.control(kMsgRecipientsTree)->treeChildren(0).empty()) << c.what;
            }
        });
        EXPECT_TRUE(ran) << c.what;
        EXPECT_TRUE(view().pendingReferences().empty()) << c.what << ": the window took them";
    }
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// The message is 1100 characters long and the header of the quotation is added to it. The field
// takes kTextChars, and the end is what gets cut: the empty line that starts the quotation is
// still there.
TEST_F(MessageWindow, TheDocumentsChoiceGrowsAndShrinksTheWindowAndLongTextsAreCut)
{
    // A quoted text beyond the field keeps its head.
    const ReceivedMessage& m = selectMessage(view(), 100, 2, 0, std::string(1100, 'x'));
    EXPECT_TRUE(open(kCmdForward, [&](plat::DialogDriver& d, CMessageDlg& dlg) {
        EXPECT_EQ(d.text(kMsgText).size(), kTextChars);
        EXPECT_EQ(d.text(kMsgText).substr(0, 2), "\r\n");
        EXPECT_TRUE(dlg.shrunk());
        EXPECT_EQ(d.window().rect().height, bottomBelow(d, plat::IDOK));
        ASSERT_TRUE(d.select(kMsgDocumentsBox, 1));
        EXPECT_EQ(d.window().rect().height, bottomBelow(d, kMsgRemoveDocuments));
        EXPECT_TRUE(d.visible(kMsgAddDocuments));
        EXPECT_TRUE(dlg.includesDocuments());
        ASSERT_TRUE(d.select(kMsgDocumentsBox, 0));
        // After documents were chosen and given up again, the window ends below the button for
        // adding documents, although that button is hidden. When it opened small it ended below
        // OK, so the two heights are checked against different controls.
        EXPECT_EQ(d.window().rect().height, bottomBelow(d, kMsgAddDocuments));
        EXPECT_FALSE(d.visible(kMsgAddDocuments));
        EXPECT_FALSE(dlg.includesDocuments());
    }));
    (void)m;
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// Typed names: a contact of an active list by its nickname under its group,
// once; unknown names and a contact of an inactive list under "Unlisted";
// every mark gone with the window.
TEST_F(MessageWindow, TypedRecipientsStandUnderTheirGroupOrUnlisted)
{
    // The groups differ in kind, public for Team and private for Office, and the contacts in their
    // status, 2 and 3. Both differences come back as picture numbers below.
    ContactModel& c = view().contacts();
    c.onListEntry(kBuddyListType, 1, 2, 2, "Team", "carol", "Carol C", "CC");
    c.onListEntry(kBuddyListType, 1, 3, 1, "Office", "dave", "Dave D", "DD");
    ASSERT_TRUE(c.addContactList("Old", 10, "", false));
    c.onListEntry(10, 1, 2, 1, "Former", "frank", "Frank F", "FF");
    view().settings().hideOffline = false;
    EXPECT_TRUE(open(kCmdNew, [&](plat::DialogDriver& d, CMessageDlg& dlg) {
        // Seven entries give five recipients: "CC" repeats "cc" and "Erin" repeats "erin", as
        // names are compared without regard to case. The field is emptied after a repeated name
        // too.
        for (const char* typed : {"cc", "CC", "erin", "frank", "Erin", "dd", "gus"}) {
            ASSERT_TRUE(d.type(kMsgTypedRecipient, typed));
            ASSERT_TRUE(d.press(kMsgAddRecipient));
            EXPECT_EQ(d.text(kMsgTypedRecipient), "") << typed;
        }
        EXPECT_EQ(treeChildren(d, "Team"), std::vector<std::string>{"carol"});
        EXPECT_EQ(treeChildren(d, "Office"), std::vector<std::string>{"dave"});
        EXPECT_EQ(treeChildren(d, "Unlisted"), (std::vector<std::string>{"erin", "frank", "gus"}));
        // Pictures: the group's kind, the contact's status, the unlisted root.
        const plat::Control* tree = d.control(kMsgRecipientsTree);
        std::vector<std::pair<std::string, int>> images;
        for (plat::TreeItem r : tree->treeChildren(0)) {
            images.emplace_back(tree->treeItemText(r), tree->treeItemImage(r));
            for (plat::TreeItem i : tree->treeChildren(r))
                images.emplace_back(tree->treeItemText(i), tree->treeItemImage(i));
        }
        // Groups stand in alphabetical order with "Unlisted" at the end, although carol was added
        // before dave. A public group has picture 6, a private one 7 and the unlisted root 8; an
        // unlisted name has 0, as nothing is known of its status.
        const std::vector<std::pair<std::string, int>> expected = {
            {"Office", 7}, {"dave", 2}, {"Team", 6}, {"carol", 1}, {"Unlisted", 8}, {"erin", 0}, {"frank", 0}, {"gus", 0}};
        EXPECT_EQ(images, expected);
        ASSERT_NE(tree->treeRoot(), 0u);
        // A root of the tree stands for a group and not for a contact, so one lookup gives a
        // result and the other null.
        EXPECT_NE(dlg.treeGroup(tree->treeRoot()), nullptr);
        EXPECT_EQ(dlg.treeEntry(tree->treeRoot()), nullptr);
        EXPECT_EQ(c.recipientsInSendOrder().size(), 5u);
    }));
    EXPECT_TRUE(c.recipientsInSendOrder().empty()) << "the marks live as long as the window";
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// A tree as text: "Group{a,b} Other{c}", items in the order shown.
std::string treeText(const plat::DialogDriver& d, int id)
{
    // Both levels are written in the order of the tree, so one comparison checks grouping, order
    // and completeness at once. An empty tree gives an empty text.
    const plat::Control* tree = d.control(id);
    std::string out;
    for (plat::TreeItem r : tree->treeChildren(0)) {
        out += (out.empty() ? "" : " ") + tree->treeItemText(r) + "{";
        std::string children;
        for (plat::TreeItem c : tree->treeChildren(r))
            children += (children.empty() ? "" : ",") + tree->treeItemText(c);
        out += children + "}";
    }
    return out;
}

// Finds an item by its texts: a root when no child is named, otherwise the child under that root,
// and 0 when there is none. Callers look an item up right before they use it, since the trees are
// changed by each choice.
plat::TreeItem treePath(const plat::DialogDriver& d, int id, const std::string& root, const std::string& child = {})
{
    const plat::Control* tree = d.control(id);
    for (plat::TreeItem r : tree->treeChildren(0))
        if (tree->treeItemText(r) == root) {
            if (child.empty())
                return r;
            for (plat::TreeItem c : tree->treeChildren(r))
                if (tree->treeItemText(c) == child)
                    return c;
        }
    return 0;
}

// The two trees of the recipient selection: a contact of two groups chosen
// through one stays to choose under the other; a typed id in another case
// chooses the contact; "Unlisted" unchosen drops every typed name; offline
// contacts show nowhere with hide-offline on; Cancel keeps what was done.
TEST_F(MessageWindow, RecipientsAreChosenAndUnchosenBetweenTheTwoTrees)
{
    ContactModel& c = view().contacts();
    c.onListEntry(kBuddyListType, 1, 2, 2, "Team", "carol", "Carol C", "CC");
    // Status 0 makes erin offline. With hideOffline on she must be missing from both trees
    // throughout, also when her whole group is listed.
    c.onListEntry(kBuddyListType, 1, 0, 2, "Team", "erin", "Erin E", "EE");
    c.onListEntry(kBuddyListType, 1, 2, 1, "Office", "carol", "Carol C", "CC");
    c.onListEntry(kBuddyListType, 1, 3, 1, "Office", "dave", "Dave D", "DD");
    ASSERT_TRUE(c.addContactList("Old", 10, "", false));
    c.onListEntry(10, 1, 2, 1, "Former", "frank", "Frank F", "FF");
    view().settings().hideOffline = true;
    const auto step = [](plat::DialogDriver& d, const char* what, const std::string& available,
                         const std::string& chosen) {
        EXPECT_EQ(treeText(d, kRcpAvailable), available) << what;
        EXPECT_EQ(treeText(d, kRcpChosen), chosen) << what;
    };
    EXPECT_TRUE(open(kCmdNew, [&](plat::DialogDriver& w, CMessageDlg&) {
        // The answer for the inner dialog is registered while the message window is already open,
        // and it runs inside the press on the choose button further down.
        ui.answerOnce(kRecipientsTemplate, [&](plat::DialogDriver& d) {
            step(d, "at first", "Office{carol,dave} Team{carol}", "");
            ASSERT_TRUE(d.selectTreeItem(kRcpAvailable, treePath(d, kRcpAvailable, "Team", "carol")));
            ASSERT_TRUE(d.press(kRcpChoose));
            // A group without anything left to offer disappears from its tree, so "Team" is gone
            // on the left. Carol is still offered under Office, since a choice belongs to the
            // group it was made through.
            step(d, "carol through Team", "Office{carol,dave}", "Team{carol}");
            for (const char* typed : {"DAVE", "zed", "yan", "frank", "Zed"}) {
                ASSERT_TRUE(d.type(kRcpName, typed));
                ASSERT_TRUE(d.press(kRcpAddName));
                EXPECT_EQ(d.text(kRcpName), "") << typed;
            }
            // "DAVE" finds the contact and moves him under his own group. Frank's list is not
            // active, so he is treated like an unknown name, and "Zed" adds nothing to "zed".
            step(d, "typed", "Office{carol}", "Office{dave} Team{carol} Unlisted{frank,yan,zed}");
            ASSERT_TRUE(d.selectTreeItem(kRcpChosen, treePath(d, kRcpChosen, "Unlisted", "yan")));
            ASSERT_TRUE(d.press(kRcpUnchoose));
            step(d, "yan unchosen", "Office{carol}", "Office{dave} Team{carol} Unlisted{frank,zed}");
            ASSERT_TRUE(d.selectTreeItem(kRcpChosen, treePath(d, kRcpChosen, "Unlisted")));
            // With the root selected the button works on the whole group. For the unlisted names
            // this removes the entries themselves, and the model's list is empty afterwards;
            // contacts of a real group merely go back to the other tree.
            ASSERT_TRUE(d.press(kRcpUnchoose));
            EXPECT_TRUE(c.unlisted()->entries->empty());
            ASSERT_TRUE(d.selectTreeItem(kRcpChosen, treePath(d, kRcpChosen, "Office", "dave")));
            ASSERT_TRUE(d.press(kRcpUnchoose));
            step(d, "dave unchosen", "Office{carol,dave}", "Team{carol}");
            ASSERT_TRUE(d.selectTreeItem(kRcpAvailable, treePath(d, kRcpAvailable, "Office")));
            ASSERT_TRUE(d.press(kRcpChoose));
            step(d, "Office chosen", "", "Office{carol,dave} Team{carol}");
            ASSERT_TRUE(d.selectTreeItem(kRcpChosen, treePath(d, kRcpChosen, "Team")));
            ASSERT_TRUE(d.press(kRcpUnchoose));
            // Carol was chosen through both groups. Giving up Team offers her there again, while
            // Office keeps her as chosen.
            step(d, "Team unchosen", "Team{carol}", "Office{carol,dave}");
            const plat::TreeItem team = treePath(d, kRcpAvailable, "Team");
            auto* dialog = d.as<CRecipientsDlg>();
            ASSERT_NE(dialog, nullptr);
            // The dialog maps its tree items back to the model. The last check compares pointers:
            // the item stands for the model's own group, here the second that was created, and not
            // for a copy.
            EXPECT_EQ(dialog->itemGroup(kRcpAvailable, team)->groupType, 2);
            EXPECT_EQ(d.control(kRcpAvailable)->treeItemImage(team), 6);
            EXPECT_EQ(dialog->itemEntry(kRcpAvailable, treePath(d, kRcpAvailable, "Team", "carol"))->id, "carol");
            EXPECT_EQ(dialog->itemGroup(kRcpChosen, treePath(d, kRcpChosen, "Office")), c.group(1));
            d.press(plat::IDCANCEL);
        });
        ASSERT_TRUE(w.press(kMsgChooseRecipients));
        EXPECT_EQ(treeText(w, kMsgRecipientsTree), "Office{carol,dave}")
            << "Cancel keeps the choice; carol, unchosen through Team, stays chosen through Office";
    }));
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

struct DesktopCalls {
    std::vector<std::string> menuFiles;
    std::string menuLibrary, menuSystem;
    int menus = 0;
} g_desktopCalls;

// Plays the desktop's selection: it fills in the library as logged in, of type 3 in both the login
// and the session record, and adds two documents. Their item ids, 77 and 78, tell them apart
// later.
HRESULT twoSelected(utlVyxList* ids, ClientLib* lib, HWND)
{
    // A logged-in library, as the desktop hands it over.
    std::strcpy(lib->login.hdr.achName, "Drawings");
    lib->login.hdr.libType = lib->session.hdr.libType = 3;
    std::strcpy(lib->session.holdfast.achLibrarySystem, "HF");
    for (const char* file : {"pump.dwg", "valve.dwg"}) {
        DocId id;
        // The id is added as a whole structure, so it is cleared first and the fields of the other
        // library types are zero.
        std::memset(static_cast<void*>(&id), 0, sizeof id);
        id.lLibType = 3;
        std::strcpy(id.achFileName, file);
        std::strcpy(id.id.holdfast.achItemId, file[0] == 'p' ? "77" : "78");
        std::strcpy(id.id.holdfast.achVersion, "2");
        vyxdmobj_DocIdListAddObject(ids, &id);
    }
    return S_OK;
}

// The library's title of each document: valve.dwg has none.
std::string titleInLibrary(const DocId& id, ClientLib* lib, HWND)
{
    EXPECT_STREQ(lib->login.hdr.achName, "Drawings");
    return std::strcmp(id.achFileName, "pump.dwg") == 0 ? "Pump house" : "";
}

// The file names and library texts are copied out during the call, so the test does not depend on
// how long the list and the library record live.
void recordMenu(const VyxPoint*, utlVyxList* ids, const ClientLib* lib, HWND)
{
    ++g_desktopCalls.menus;
    const auto* docs = static_cast<const DocId*>(ids->pArray.get());
    for (DWORD i = 0; i < ids->dwNumInList; ++i)
        g_desktopCalls.menuFiles.push_back(docs[i].achFileName);
    g_desktopCalls.menuLibrary = lib->login.hdr.achName;
    // Where the desktop looks for the library's identifying text.
    g_desktopCalls.menuSystem = lib->session.holdfast.achLibrarySystem;
}

// Documents selected in the desktop become rows; the desktop's menu gets
// the selected ones (none for a library type it does not know); removing
// asks first.
TEST_F(MessageWindow, DesktopDocumentsBecomeRowsWithTheDesktopsMenuAndRemovalAsksFirst)
{
    g_desktopCalls = {};
    // The call returns the functions that were set before, and they are put back at the end, as
    // the setting holds for the whole program.
    const DesktopDocuments old = setDesktopDocuments({twoSelected, recordMenu, titleInLibrary});
    view().settings().includeDocsDefault = 0;
    EXPECT_TRUE(open(kCmdNew, [&](plat::DialogDriver& d, CMessageDlg& dlg) {
        EXPECT_TRUE(dlg.shrunk());
        ASSERT_TRUE(d.select(kMsgDocumentsBox, 1));
        ASSERT_TRUE(d.select(kMsgDocumentsBox, 0));
        ASSERT_TRUE(d.select(kMsgDocumentsBox, 1));
        // Adding twice gives four rows, since the same document is not filtered out. The rows are
        // pump, valve, pump, valve, which the checks on selection and removal rely on.
        ASSERT_TRUE(d.press(kMsgAddDocuments));
        ASSERT_TRUE(d.press(kMsgAddDocuments));
        const plat::Control* list = d.control(kMsgDocuments);
        ASSERT_EQ(list->itemCount(), 4);
        EXPECT_EQ(list->itemText(0), "Pump house") << "its title in the library";
        EXPECT_STREQ(dlg.references()[0]->achTitle, "Pump house");
        EXPECT_EQ(list->itemText(1), CMsgVw::ResourceText(kUntitledDocument)) << "without a title";
        EXPECT_EQ(list->itemText(1, 1), "valve.dwg");
        EXPECT_STREQ(dlg.references()[1]->achItemId, "78");
        EXPECT_STREQ(dlg.references()[1]->achSystem, "HF");
        EXPECT_STREQ(dlg.references()[1]->achLibraryName, "Drawings");
        // As long as the message has documents, the choice between with and without is locked.
        EXPECT_FALSE(d.enabled(kMsgDocumentsBox));
        EXPECT_EQ(d.window().rect().height, bottomBelow(d, kMsgRemoveDocuments));

        ASSERT_TRUE(d.selectItems(kMsgDocuments, {0, 3}));
        ASSERT_TRUE(d.rightClick(kMsgDocuments, 3));
        EXPECT_EQ(g_desktopCalls.menus, 1);
        // The menu gets the selected rows from the bottom up: row 3 is valve.dwg and row 0 is
        // pump.dwg.
        EXPECT_EQ(g_desktopCalls.menuFiles, (std::vector<std::string>{"valve.dwg", "pump.dwg"})) << "last first";
        EXPECT_EQ(g_desktopCalls.menuLibrary, "Drawings");
        EXPECT_EQ(g_desktopCalls.menuSystem, "HF");

        ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDNO; });
        ASSERT_TRUE(d.press(kMsgRemoveDocuments));
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        // The question names the number of selected documents, here 2. The answer No must leave
        // all four rows.
        EXPECT_NE(ui.messageBoxes()[0].text.find('2'), std::string::npos) << ui.messageBoxes()[0].text;
        EXPECT_EQ(list->itemCount(), 4) << "No keeps them";
        ui.answerMessageBoxOnce([](const plat::SeenMessageBox&) { return plat::IDYES; });
        ASSERT_TRUE(d.press(kMsgRemoveDocuments));
        ASSERT_EQ(list->itemCount(), 2);
        EXPECT_EQ(dlg.references().size(), 2u);
        // Rows 0 and 3 are gone, so the former rows 1 and 2 remain in their order. The references
        // of the window must shrink together with the list.
        EXPECT_EQ(list->itemText(0, 1), "valve.dwg");
        EXPECT_EQ(list->itemText(1, 1), "pump.dwg");
    }));
    // A reference of a library type the desktop does not know: no menu.
    selectMessage(view(), 100, 2, 1, "Plan", "Filing cabinet");
    EXPECT_TRUE(open(kCmdForward, [&](plat::DialogDriver& d, CMessageDlg&) {
        ASSERT_TRUE(d.selectItems(kMsgDocuments, {0}));
        ASSERT_TRUE(d.rightClick(kMsgDocuments, 0));
    }));
    // The count is still 1 from the first window, so the right click on a document of the unknown
    // library type did not reach the desktop.
    EXPECT_EQ(g_desktopCalls.menus, 1);
    setDesktopDocuments(old);
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// What cannot be sent keeps the window open with the message; a message
// sent shows the report of each recipient's outcome.
TEST_F(MessageWindow, AMessageThatCannotBeSentStaysAndASentOneShowsItsReport)
{
    view().settings().includeDocsDefault = 0;
    // One waiting reference gives the new message a document row. Choosing "without documents"
    // then contradicts it, which is the refusal this test needs.
    view().pendingReferences().push_back(std::make_unique<DocumentReference>());
    std::vector<std::vector<std::string>> report;
    ui.answerMessageBoxes(plat::IDOK);
    // Registered before the window is opened, because the report appears inside the press on OK
    // that sends the message.
    ui.answerOnce(kSendReportTemplate, [&](plat::DialogDriver& d) {
        const plat::Control* list = d.control(kReportList);
        for (int row = 0; row < list->itemCount(); ++row)
            report.push_back({list->itemText(row, 0), list->itemText(row, 1), list->itemText(row, 2)});
        d.press(plat::IDOK);
    });
    EXPECT_TRUE(open(kCmdNew, [&](plat::DialogDriver& d, CMessageDlg& dlg) {
        ASSERT_TRUE(d.type(kMsgTypedRecipient, "nobody"));
        ASSERT_TRUE(d.press(kMsgAddRecipient));
        ASSERT_TRUE(d.type(kMsgText, "Plan released"));
        ASSERT_TRUE(d.select(kMsgDocumentsBox, 0));
        ASSERT_TRUE(d.press(plat::IDOK));
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_EQ(ui.messageBoxes()[0].text, CMsgVw::ResourceText(kErrReferencesWithoutDocuments));
        EXPECT_FALSE(dlg.isEnded());
        // After the refusal the text is still in the field. The user corrects the choice and sends
        // again from the same window.
        EXPECT_EQ(d.text(kMsgText), "Plan released");
        ASSERT_TRUE(d.select(kMsgDocumentsBox, 1));
        ASSERT_TRUE(d.press(plat::IDOK));
        EXPECT_TRUE(dlg.isEnded());
        EXPECT_EQ(plat::currentCursor(), plat::kArrowCursor) << "the wait cursor given back";
        EXPECT_FALSE(plat::captureWindow()) << "the mouse given back";
        EXPECT_EQ(dlg.result(), plat::IDOK);
    }));
    // One line for the one recipient: no group, an empty status mark before the name because he is
    // unlisted, and the text for state 4, as no account has that name.
    EXPECT_EQ(report, (std::vector<std::vector<std::string>>{{"", "[ ] nobody", CSendReportDlg::StateText(4)}}));
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// Bob in a process of his own: he sends alice a message and tells what he
// hears; with QAN_TEST_PEER_PORT unset the case does nothing.
constexpr const char* kPeerPort = "QAN_TEST_PEER_PORT";
// The DISABLED_ prefix keeps the case out of normal runs. The test below starts this same program
// again with a filter for it and gives it the port in the environment.
TEST(ListeningPeer, DISABLED_Bob)
{
    const char* port = std::getenv(kPeerPort);
    if (!port)
        GTEST_SKIP() << "run by MessageWindow";
    msgtest::Listener bob("bob", static_cast<std::uint16_t>(std::stoi(port)));
    ASSERT_TRUE(bob.receiver && bob.receiver->active);
    LONG component = 0;
    bob.m->GetDefaultComponentId(&component);
    plat::Bstr to = plat::Bstr::fromUtf8("alice"), text = plat::Bstr::fromUtf8("Is the plan ready?");
    // The message is sent before "ready" is printed, so when the parent has seen that word a
    // message for alice is already on its way.
    ASSERT_EQ(bob.m->SendMessagingMessage(prly::vyxQDefaultSending, component, 0, prly::vyxMsgTypePeerToPeerMsg, 0,
                                          static_cast<SHORT>(kUnlistedListType), to.get(), text.get(), 1, 7,
                                          plat::Variant()),
              S_OK);
    std::printf("peer: ready\n");
    // Output to a pipe is held back in a buffer, so without the flush the parent would wait for a
    // line that has been printed but not passed on.
    std::fflush(stdout);
    // There is no way out of the loop; the parent ends the process when it has heard enough.
    for (;;) {
        bob.pumpUntil([] { return false; }, 100);
        for (const msgtest::Heard& h : bob.take()) {
            std::string line = h.text;
            // Line feeds become bars, so that a message is one line of output and the parent's
            // patterns can match it. A carriage return is left as it is, and the parent checks
            // that none arrives.
            std::replace(line.begin(), line.end(), '\n', '|');
            std::printf("peer: heard [%s] references %d\n", line.c_str(), static_cast<int>(h.references.size()));
            std::fflush(stdout);
        }
    }
}

// A peer in another process. A message with documents is confirmed once he
// has it: sent (2). A text message is never confirmed by the messenger, so
// it counts as sent without confirmation (3) after the 3-second wait, as a
// reply to component 99 goes. A peer who never answers: a message with
// documents fails (4) after the wait. The confirmation is awaited for a
// minute: on a loaded machine it came after the 3 seconds, and the send
// counted as failed.
TEST_F(MessageWindow, APeerInAnotherProcessGetsTheMessageAndEachWaitEndsInItsState)
{
    const std::string port = std::to_string(msgtest::Community::get().port());
    std::vector<std::string> outcomes;
    // This answer stays in force for all three reports, unlike answerOnce, and collects the state
    // text of each in the order of sending.
    ui.answer(kSendReportTemplate, [&](plat::DialogDriver& d) {
        outcomes.push_back(d.control(kReportList)->itemText(0, 2));
        d.press(plat::IDOK);
    });
    // Sends one message to bob and returns how long the window was open. The argument picks the
    // entry of the documents box, 0 for a text message and 1 for one with documents, and that
    // decides whether a confirmation can come.
    const auto sendToBob = [&](int documents) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(open(kCmdNew, [&](plat::DialogDriver& d, CMessageDlg&) {
            d.type(kMsgTypedRecipient, "bob");
            d.press(kMsgAddRecipient);
            d.type(kMsgText, "Hello\r\nBob");
            d.select(kMsgDocumentsBox, documents);
            d.press(plat::IDOK);
        }));
        return std::chrono::steady_clock::now() - started;
    };
    {
        qantest::Child bob({qantest::thisProgram(), "--gtest_filter=ListeningPeer.DISABLED_Bob",
                            "--gtest_also_run_disabled_tests"},
                           qantest::environmentWith({{kPeerPort, port}, {"ASAN_OPTIONS", "detect_leaks=0"}}));
        ASSERT_FALSE(bob.waitFor("peer: (ready)", 60).empty()) << bob.output();
        ASSERT_TRUE(pumpUntil([&] { return view().MessageCount() == 1; }, 30000));
        view().window()->control(kMessageList)->setItemSelected(0, true);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(open(kCmdReply, [&](plat::DialogDriver& d, CMessageDlg&) {
            EXPECT_EQ(treeChildren(d, "Unlisted"), std::vector<std::string>{"bob"});
            EXPECT_EQ(d.selection(kMsgDocumentsBox), 0);
            ASSERT_TRUE(d.press(plat::IDOK));
        }));
        // A text message gets no confirmation, so the window cannot close before the whole wait
        // has passed. The lower bound proves that the wait took place.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kSendWaitMs));
        const std::string reply = bob.waitFor("peer: heard \\[(.*)\\] references 0", 30);
        EXPECT_NE(reply.find("In answer to the message of bob"), std::string::npos) << bob.output();
        EXPECT_NE(reply.find("|Is the plan ready?"), std::string::npos) << bob.output();
        EXPECT_EQ(reply.find('\r'), std::string::npos) << "line ends go as line feeds";
        // The longer wait makes the upper bound meaningful: an end before 60 seconds can only come
        // from the confirmation. Afterwards the usual wait is set again, as the silent peer below
        // is measured against it.
        view().setSendWait(60 * 1000);
        EXPECT_LT(sendToBob(1), std::chrono::milliseconds(view().sendWait())) << "confirmed before the wait ended";
        view().setSendWait(kSendWaitMs);
        EXPECT_NE(bob.waitFor("peer: heard \\[(Hello\\|Bob)\\]", 30), "") << bob.output();
        // The listening peer is ended before the silent one starts, so that the last message finds
        // a receiver that does not answer.
        bob.end(SIGKILL);
    }
    qantest::Child silent({qantest::thisProgram(), "--gtest_filter=SilentPeer.DISABLED_Bob",
                           "--gtest_also_run_disabled_tests"},
                          qantest::environmentWith({{"QAN_TEST_SILENT_PEER_PORT", port}, {"ASAN_OPTIONS", "detect_leaks=0"}}));
    ASSERT_FALSE(silent.waitFor("peer: (ready)", 60).empty()) << silent.output();
    EXPECT_GE(sendToBob(1), std::chrono::milliseconds(kSendWaitMs));
    silent.end(SIGKILL);
    // In the order of sending: the reply counts as sent without confirmation, the message with
    // documents as sent, and the one to the silent peer as failed.
    EXPECT_EQ(outcomes, (std::vector<std::string>{CMsgVw::ResourceText(15463), CMsgVw::ResourceText(15462),
                                                  CMsgVw::ResourceText(15464)}));
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// ---- The contact list editor and the directory browser -------------------------------

TEST(DirectoryBrowser, APersonsNameIsShownSurnameFirst)
{
    // Only kind 1 is turned round, and the last word is taken as the surname: "Mary Ann Lee"
    // becomes "Lee, Mary Ann". A single word has nothing to move and stays as it is.
    struct Case {
        const char* display;
        int kind;
        const char* shown;
    } const cases[] = {
        {"Ann Lee", 1, "Lee, Ann"}, {"Mary Ann Lee", 1, "Lee, Mary Ann"}, {"Lee", 1, "Lee"},
        {"Ann Lee", 2, "Ann Lee"},  {"Ann Lee", 0, "Ann Lee"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDirectoryDlg::ShownName(c.display, c.kind), c.shown) << c.display << " " << c.kind;
}

// A list of the user's own, active; of a type no other test stores on the
// server, so that none of its members arrive from there.
CContactList* addList(ContactModel& c, const std::string& name)
{
    if (!c.addContactList(name, 14, "", true))
        return nullptr;
    for (int slot = 0; slot < kContactListSlots; ++slot)
        if (c.list(slot) && c.list(slot)->name == name)
            return c.list(slot);
    return nullptr;
}

// The texts of the first column, in the order shown, so that a whole list can be compared at once.
std::vector<std::string> rowsOf(const plat::DialogDriver& d, int id)
{
    std::vector<std::string> out;
    for (int row = 0; row < d.control(id)->itemCount(); ++row)
        out.push_back(d.control(id)->itemText(row));
    return out;
}

// The editor over a list of the server: groups and members added, refused
// and removed, each change marked for the next store; names resolved by the
// server.
TEST_F(LoggedInView, TheListEditorAddsAndRemovesGroupsAndMembersAndMarksThem)
{
    ContactModel& c = view().contacts();
    c.onListEntry(kBuddyListType, 1, 2, 1, "Office", "carol", "Carol C", "CC");
    CContactList* list = addList(c, "Project");
    ASSERT_NE(list, nullptr);
    // Without an entries container the list shows no group, not even one of its type.
    list->entries.reset();
    // The group has type 14, the same as the list, so the container that was taken away is the
    // only thing that keeps it from being shown.
    ASSERT_NE(c.newGroup("Loose", 1, 14), nullptr);
    ui.answerOnce(kListEditTemplate, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.caption(), "Contact list - Project");
        EXPECT_TRUE(rowsOf(d, kEdGroups).empty());
        d.press(plat::IDCANCEL);
    });
    CListEditDlg(view(), *list).doModal(view().window()->handle());
    // With a container again the same group appears in the next run of the editor, although it has
    // no members.
    list->entries = std::make_unique<CNodeList>(true);

    std::vector<std::string> errors;
    ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
        errors.push_back(box.text);
        return plat::IDOK;
    });
    const auto error = [](UINT id) { return CMsgVw::ResourceText(id); };
    ui.answerOnce(kListEditTemplate, [&](plat::DialogDriver& d) {
        EXPECT_EQ(rowsOf(d, kEdGroups), std::vector<std::string>{"Loose"}) << "of the list's type, without members";
        // "team" is refused because "Team" is there already: names in a list are compared without
        // regard to case. "Office" is accepted as a public group even though another list has a
        // private group of that name.
        for (const auto& [name, isPublic] : std::vector<std::pair<const char*, bool>>{
                 {"Team", false}, {"team", false}, {"Office", true}}) {
            d.type(kEdGroupName, name);
            d.setCheck(kEdPublic, isPublic);
            d.press(kEdAddGroup);
        }
        EXPECT_EQ(rowsOf(d, kEdGroups), (std::vector<std::string>{"Loose", "Team", "Office"}));
        EXPECT_EQ(errors, std::vector<std::string>{error(kErrGroupListed)});
        ASSERT_NE(c.findGroup(2, "Office"), nullptr);
        ASSERT_NE(c.findGroup(1, "Office"), nullptr) << "the other list's private group stays apart";
        // The marks tell the next store what to do: the group is new and the list as a whole has
        // changed.
        EXPECT_EQ(c.findGroup(1, "Team")->state, kAdded);
        EXPECT_EQ(list->editState, kChanged);

        // No group is selected at this point, so the name cannot be added. It stays in the field
        // and is used again for the next attempt, with the public group.
        d.type(kEdName, "bob");
        d.press(kEdAddMember);
        d.select(kEdGroups, 2);   // the public Office
        const auto asked = std::chrono::steady_clock::now();
        d.press(kEdAddMember);
        // A lookup would have to go to the server and wait for its answer. Less than a second
        // shows that the group's kind is tested before that.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "refused before any lookup";
        d.select(kEdGroups, 1);   // Team
        d.type(kEdName, "bob");
        d.type(kEdNickname, "Bobby");
        d.press(kEdAddMember);
        d.type(kEdName, "nobody-here");
        d.press(kEdAddMember);
        EXPECT_EQ(d.text(kEdName), "nobody-here") << "kept to be mended";
        // The four messages in the order of the attempts: repeated group, no group selected,
        // public group, and a name the server does not know. Bob's success in between adds none.
        EXPECT_EQ(errors, (std::vector<std::string>{error(kErrGroupListed), error(kErrNoGroupSelected),
                                                    error(kErrPublicGroup), error(kErrNotResolved)}));
        EXPECT_EQ(rowsOf(d, kEdMembers), std::vector<std::string>{"bob"});
        CContactGroup* team = c.findGroup(1, "Team");
        auto* editor = d.as<CListEditDlg>();
        ASSERT_NE(editor, nullptr);
        editor->addMember("BOB", "Bob", "B");   // the same member again
        EXPECT_EQ(rowsOf(d, kEdMembers), std::vector<std::string>{"bob"});
        const CListNode* bob = nullptr;
        // The members' container can also hold entries of kind 0, which are no users, so the loop
        // looks for the one that is.
        for (const CListNode& n : team->members->nodes())
            if (n.entry && n.entry->kind != 0)
                bob = &n;
        ASSERT_NE(bob, nullptr);
        EXPECT_EQ(bob->state, kAdded);
        EXPECT_EQ(bob->entry->nickname, "Bobby");
        EXPECT_EQ(bob->entry->status, 1);
        EXPECT_TRUE(editor->hasMember("Bob"));
        EXPECT_TRUE(editor->hasGroup("OFFICE"));

        // One member selected: the member goes; none: the group.
        d.selectItems(kEdMembers, {0});
        EXPECT_EQ(d.text(kEdName), bob->entry->name);
        EXPECT_EQ(d.text(kEdNickname), "Bobby");
        d.press(kEdRemove);
        // A removed member is marked and not deleted: it is gone from the rows, but its node stays
        // in the container so that the removal can be stored. That is also why the pointer found
        // above is still good.
        EXPECT_EQ(bob->state, kRemoved);
        EXPECT_TRUE(rowsOf(d, kEdMembers).empty());
        EXPECT_EQ(rowsOf(d, kEdGroups), (std::vector<std::string>{"Loose", "Team", "Office"}));
        // The same button again. The row of the member is gone and nothing is selected among the
        // members, so it now removes the group, which is likewise kept with a mark.
        d.press(kEdRemove);
        EXPECT_EQ(team->state, kRemoved);
        EXPECT_EQ(rowsOf(d, kEdGroups), (std::vector<std::string>{"Loose", "Office"}));
        d.press(plat::IDOK);
    });
    CListEditDlg(view(), *list).doModal(view().window()->handle());
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// The server's directories: a start name past every entry lists nothing;
// persons chosen become members of the editor's group, or are refused one
// by one without a group; the server's groups come as public groups.
TEST_F(LoggedInView, TheDirectoryBrowserListsTheServersUsersAndAddsTheChosen)
{
    ContactModel& c = view().contacts();
    CContactList* list = addList(c, "Project");
    ASSERT_NE(list, nullptr);
    if (!list->entries)
        list->entries = std::make_unique<CNodeList>(true);
    // The server tells of its directories after the login.
    prly::IVyxMessenger* m = view().messenger();
    // The directories are announced some time after the login. The wait asks for the support flag,
    // for the array and for at least one name in it, because the editor offers its directory
    // button only when there is something to browse.
    ASSERT_TRUE(pumpUntil(
        [&] {
            VARIANT_BOOL on = VARIANT_FALSE;
            plat::Variant names;
            LONG upper = 0;
            return SUCCEEDED(m->get_DirectorySupport(&on)) && on == VARIANT_TRUE && SUCCEEDED(m->GetDirectories(&names)) &&
                   names.parray && SUCCEEDED(plat::SafeArrayGetUBound(names.parray, 1, &upper)) && upper > 0;
        },
        30000));
    std::vector<std::string> errors;
    ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
        errors.push_back(box.text);
        return plat::IDOK;
    });
    // Picks bob and notices from the directory that lists them.
    const auto choose = [&](plat::DialogDriver& d) {
        int people = -1;
        // Which directory lists the users is up to the server, so they are tried in turn until one
        // shows bob. The index stays -1 when none does, and the assertion below ends the attempt.
        for (int i = 0; i < d.control(kDirNames)->itemCount() && people < 0; ++i) {
            d.select(kDirNames, i);
            d.press(kDirList);
            const std::vector<std::string> rows = rowsOf(d, kDirEntries);
            if (std::find(rows.begin(), rows.end(), "bob") != rows.end())
                people = i;
        }
        ASSERT_GE(people, 0) << "no directory lists bob";
        d.type(kDirStart, "zzzz");
        d.press(kDirList);
        EXPECT_TRUE(rowsOf(d, kDirEntries).empty()) << "a start past every entry";
        d.type(kDirStart, "");
        d.press(kDirList);
        const std::vector<std::string> rows = rowsOf(d, kDirEntries);
        std::vector<int> picked;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[static_cast<std::size_t>(i)] == "bob" || rows[static_cast<std::size_t>(i)] == "notices")
                picked.push_back(i);
        // Both names have to be there before they are selected, since the number of messages and
        // members checked later depends on two picks.
        ASSERT_EQ(picked.size(), 2u);
        d.selectItems(kDirEntries, picked);
        d.press(plat::IDOK);
    };
    ui.answerOnce(kListEditTemplate, [&](plat::DialogDriver& d) {
        ASSERT_TRUE(d.enabled(kEdDirectory));
        ui.answerOnce(kDirectoryTemplate, choose);
        d.press(kEdDirectory);
        // One message for each of the two chosen names, as no group was there to take them. The
        // browser closes all the same, and the editor goes on.
        EXPECT_EQ(errors, (std::vector<std::string>(2, CMsgVw::ResourceText(kErrNoGroupSelected))));
        d.type(kEdGroupName, "Team");
        d.press(kEdAddGroup);
        d.select(kEdGroups, 0);
        ui.answerOnce(kDirectoryTemplate, choose);
        d.press(kEdDirectory);
        EXPECT_EQ(rowsOf(d, kEdMembers), (std::vector<std::string>{"bob", "notices"}));
        d.press(plat::IDOK);
    });
    CListEditDlg(view(), *list).doModal(view().window()->handle());
    // Still the two messages from the first attempt: with a group selected both names were added
    // without a complaint.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// A server that offers no directories: the editor's directory button is
// disabled, and a browser opened all the same lists nothing and asks the
// server nothing.
TEST(ListEditorWithoutDirectories, HasNothingToBrowse)
{
    // This test needs a server with other options than the shared one, so it starts its own with
    // its own data folder. The account has to be created in that folder before the server runs.
    const fs::path home = qantest::freshFolder("community-without-directories");
    const std::string environment = "QAN_HOME='" + home.string() + "' QAN_PASSWORD_HASH_COST=minimal ";
    qantest::commandOutput("printf '%s\\n' '" + std::string(msgtest::kPassword) + "' | " + environment +
                           QAN_COMMUNITY_PROGRAM + " --add-user alice");
    // Port 0 lets the system choose a free one, and the pattern below reads the chosen port from
    // the server's output. An empty result means that the server did not start within the 60
    // seconds.
    qantest::Child server({QAN_COMMUNITY_PROGRAM, "--port", "0", "--refuse-directory"},
                          {"QAN_HOME=" + home.string(), "QAN_PASSWORD_HASH_COST=minimal", "ASAN_OPTIONS=detect_leaks=0"});
    const std::string port = server.waitFor("listening on 127\\.0\\.0\\.1:(\\d+)", 60);
    ASSERT_FALSE(port.empty()) << server.output();
    msgtest::Community::get();   // the messenger's class
    writeSettings("[Server]\r\nPort=" + port + "\r\n[View]\r\nBeep=No\r\n");
    plat::HeadlessUi ui;
    Control control;
    ASSERT_TRUE(control.view->CreateControlWindow());
    put(control.view, &IMsgVw::put_Login, "alice");
    put(control.view, &IMsgVw::put_Password, msgtest::kPassword);
    put(control.view, &IMsgVw::put_Server, "127.0.0.1");
    ASSERT_EQ(control->StartSession(), S_OK);
    CMsgVw& view = *control.view;
    ASSERT_TRUE(pumpUntil([&] { return view.sessionActive(); }, 30000));
    pumpUntil([] { return false; }, 500);   // time for an announcement that never comes
    CContactList* list = addList(view.contacts(), "Project");
    ASSERT_NE(list, nullptr);
    // One editor serves both parts: it is shown as a dialog first, and then handed to the
    // directory browser as the place where chosen names would go.
    CListEditDlg editor(view, *list);
    ui.answerOnce(kListEditTemplate, [&](plat::DialogDriver& d) {
        EXPECT_FALSE(d.enabled(kEdDirectory));
        d.press(plat::IDCANCEL);
    });
    editor.doModal(view.window()->handle());
    // Cleared before the browser opens, so that a flag left from an earlier test is not taken for
    // an answer.
    waitFlags().directoryAnswered = false;
    ui.answerOnce(kDirectoryTemplate, [&](plat::DialogDriver& d) {
        EXPECT_EQ(d.control(kDirNames)->itemCount(), 0);
        EXPECT_EQ(d.control(kDirEntries)->itemCount(), 0);
        d.press(plat::IDCANCEL);
    });
    // The browser is opened directly, past the disabled button, since it must cope with having no
    // directories by itself.
    CDirectoryDlg(view, editor).doModal(view.window()->handle());
    EXPECT_FALSE(pumpUntil([] { return waitFlags().directoryAnswered.load(); }, 300)) << "no listing was asked for";
    // This test does not use the fixture with the login, so it ends its session, waits for the end
    // and removes the settings file itself.
    control->EndSession();
    pumpUntil([&] { return !view.sessionActive(); }, 10000);
    fs::remove(settingsFilePath());
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

// The contacts tab: a list of one's own added, edited in the list editor,
// made active by its check box and stored with OK; the buddy list stays.
TEST_F(LoggedInView, TheContactsTabAddsEditsAndActivatesAList)
{
    std::vector<std::string> errors;
    ui.answerMessageBox([&](const plat::SeenMessageBox& box) {
        errors.push_back(box.text);
        return plat::IDOK;
    });
    ui.answerOnce(kOptionsTemplate, [&](plat::DialogDriver& d) {
        d.select(15339, 2);
        EXPECT_TRUE(d.visible(kOptLists));
        const plat::Control* lists = d.control(kOptLists);
        // A fresh view has the buddy list and nothing else. Deleting it is refused with a message,
        // so the list added next becomes the second row.
        ASSERT_EQ(lists->itemCount(), 1);
        EXPECT_EQ(lists->itemText(0, 1), CMsgVw::ResourceText(15410));
        d.selectItems(kOptLists, {0});
        d.press(kOptDeleteList);
        d.type(kOptNewListName, "Project");
        d.press(kOptAddList);
        ASSERT_EQ(lists->itemCount(), 2);
        EXPECT_EQ(lists->itemText(1), "Project");
        EXPECT_EQ(lists->itemText(1, 1), CMsgVw::ResourceText(15411));
        // A list added here starts inactive. It becomes active through the check box further down,
        // and not through being edited.
        EXPECT_FALSE(lists->itemChecked(1));
        // The answer for the list editor is registered inside the options dialog, before the press
        // on the edit button that opens it.
        ui.answerOnce(kListEditTemplate, [&](plat::DialogDriver& e) {
            EXPECT_EQ(e.caption(), "Contact list - Project");
            e.type(kEdGroupName, "Team");
            e.press(kEdAddGroup);
            e.press(plat::IDOK);
        });
        d.selectItems(kOptLists, {1});
        d.press(kOptEditList);
        d.checkItem(kOptLists, 1, true);
        d.press(plat::IDOK);
    });
    view().OnOptions();
    // The refused deletion is the only message. The store that follows OK would have reported a
    // failure in the same way, so its silence shows that the new list was accepted.
    EXPECT_EQ(errors, std::vector<std::string>{CMsgVw::ResourceText(kErrBuddyListKept)});
    const CContactList* project = nullptr;
    for (int slot = 0; slot < kContactListSlots; ++slot)
        if (view().contacts().list(slot) && view().contacts().list(slot)->name == "Project")
            project = view().contacts().list(slot);
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->active);
    // The view also keeps the list's name in the settings text, from which the lists are set up at
    // the next start.
    EXPECT_NE(view().settings().listOfLists.find("Project"), std::string::npos);
    // The server forgets the list again for the tests after this one.
    for (int slot = 0; slot < kContactListSlots; ++slot)
        if (view().contacts().list(slot) == project)
            view().contacts().removeContactList(slot, true);
    EXPECT_TRUE(ui.failures().empty()) << ui.failures().front();
}

} // namespace
