#include "platform/tests/fuzz/ini_input.h"
#include "platform/profile.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string profileFileText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Mixed line ends, odd spacing and case, as hand-edited INI files have them.
const char kFixture[] =
    "; settings\r\n"
    "[Paths]\r\n"
    "Root = C:\\Data  \r\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Empty=\r\n"
    "root=second, never read\r\n"
    "\r\n"
    "[ Other ]\n"
    "Key=v\n"
    "[paths]\n"
    "Root=duplicate section, never read\n";

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = (qantest::freshFolder() / "test.ini").string();
        std::ofstream(path_, std::ios::binary) << kFixture;
    }
    std::string get(const char* section, const char* key, const char* def, DWORD size, DWORD* n = nullptr)
    {
        std::string buffer(size + 4, '#');
        const DWORD got = plat::profileGetString(section, key, def, buffer.data(), size, path_.c_str());
        if (n)
            *n = got;
        return buffer.substr(0, got);
    }
    std::string path_;
};

TEST_F(ProfileFile, ReadsValuesAsWindowsDoes)
{
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* def;
        DWORD size;
        const char* expected;
    } cases[] = {
        {"blanks around key and value go", "Paths", "Root", "d", 64, "C:\\Data"},
        {"section and key ignore case", "PATHS", "rOOT", "d", 64, "C:\\Data"},
        {"matching double quotes go, inner blanks stay", "Paths", "Quoted", "d", 64, "  spaced  "},
        {"matching single quotes go", "Paths", "Single", "d", 64, "x"},
        {"an empty value is a value", "Paths", "Empty", "d", 64, ""},
        {"missing key gives the default", "Paths", "None", "fallback", 64, "fallback"},
        {"default loses trailing blanks", "Paths", "None", "fallback   ", 64, "fallback"},
        {"null default is empty", "Paths", "None", nullptr, 64, ""},
        {"missing section gives the default", "Nowhere", "Root", "d", 64, "d"},
        {"blanks inside brackets go", "Other", "Key", "d", 64, "v"},
        {"value cut to size - 1", "Paths", "Root", "d", 4, "C:\\"},
        {"default cut as well", "Paths", "None", "fallback", 5, "fall"},
    };
    for (const auto& c : cases) {
        DWORD n = 0;
        EXPECT_EQ(get(c.section, c.key, c.def, c.size, &n), c.expected) << c.what;
        EXPECT_EQ(n, std::strlen(c.expected)) << c.what;
    }
    char untouched[4] = "abc";
    EXPECT_EQ(plat::profileGetString("Paths", "Root", "", untouched, 0, path_.c_str()), 0u);
    EXPECT_STREQ(untouched, "abc") << "size 0 writes nothing";
}

TEST_F(ProfileFile, AMissingFileGivesTheDefault)
{
    char buffer[16];
    const std::string missing = path_ + ".none";
    EXPECT_EQ(plat::profileGetString("Paths", "Root", "def", buffer, sizeof buffer, missing.c_str()), 3u);
    EXPECT_STREQ(buffer, "def");
    EXPECT_EQ(plat::profileGetString(nullptr, nullptr, "def", buffer, sizeof buffer, missing.c_str()), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\0');
}

TEST_F(ProfileFile, ListsSectionsAndKeysAsDoubleZeroLists)
{
    DWORD n = 0;
    EXPECT_EQ(get(nullptr, nullptr, "ignored", 64, &n), std::string("Paths\0Other\0paths\0", 18));
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(get("paths", nullptr, nullptr, 64, &n), std::string("Root\0Quoted\0Single\0Empty\0root\0", 30));
    // Cut: size - 2 characters, then two zeros; size - 2 returned.
    std::string buffer(16, '#');
    n = plat::profileGetString(nullptr, nullptr, nullptr, buffer.data(), 9, path_.c_str());
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(buffer.substr(0, 10), std::string("Paths\0O\0\0#", 10));
    EXPECT_EQ(get("Nowhere", nullptr, nullptr, 8, &n), "");
    EXPECT_EQ(n, 0u);
}

TEST_F(ProfileFile, ReadsASectionAsTheValueReaderSeesIt)
{
    using Entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(plat::profileGetSection("PATHS", path_.c_str()),
              (Entries{{"Root", "C:\\Data"}, {"Quoted", "  spaced  "}, {"Single", "x"}, {"Empty", ""},
                       {"root", "second, never read"}}));
    EXPECT_TRUE(plat::profileGetSection("Nowhere", path_.c_str()).empty());
    EXPECT_TRUE(plat::profileGetSection("Paths", (path_ + ".none").c_str()).empty());

    // Read once, looked up as profileGetString looks up.
    const plat::ProfileSection section("paths", path_.c_str());
    for (const char* key : {"Root", "ROOT", "Quoted", "Single", "Empty", "Missing", "Other"}) {
        char value[64] = {};
        plat::profileGetString("paths", key, "\x01", value, sizeof value, path_.c_str());
        const std::string* found = section.find(key);
        EXPECT_EQ(found ? *found : std::string("\x01"), std::string(value)) << key;
    }
    EXPECT_EQ(section.entries().size(), 5u);
    EXPECT_EQ(plat::ProfileSection("Paths", (path_ + ".none").c_str()).find("Root"), nullptr);
}

TEST(ProfileWrite, SeveralWritesAsOne)
{
    const auto path = qantest::freshFolder() / "batch.ini";
    std::ofstream(path, std::ios::binary) << "[S]\nx=1\n";
    ASSERT_EQ(plat::profileWriteStrings({{"S", "y", "2"}, {"T", "z", "3"}, {"s", "X", "one"}, {"T", "z", "4"}},
                                        path.c_str()),
              0u);
    EXPECT_EQ(profileFileText(path), "[S]\r\nX=one\r\ny=2\r\n[T]\r\nz=4\r\n");
    EXPECT_EQ(plat::profileWriteStrings({}, path.c_str()), 0u);
    EXPECT_EQ(plat::profileWriteStrings({{"S", "k", "v"}}, ""), plat::ERROR_INVALID_PARAMETER);
}

// A write of a batch finds what an earlier write of the same batch added,
// as it would once that write were in the file: a section or key added with
// blanks at its name's ends is the one a later write of the trimmed name
// changes, not a second one that no reader would ever find.
TEST(ProfileWrite, SeveralWritesAsOneFindWhatTheEarlierOnesAdded)
{
    struct Case {
        const char* what;
        std::vector<plat::ProfileWrite> writes;
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"section with a blank", {{"S ", "a", "1"}, {"S", "b", "2"}}, "S", "b", "2"},
        {"key with a blank", {{"S", "k ", "1"}, {"S", "K", "2"}}, "S", "k", "2"},
        {"key with a line break", {{"S", "k\n", "1"}, {"S", "k", "2"}}, "S", "k", "2"},
    };
    for (const Case& c : cases) {
        const auto path = qantest::freshFolder() / "batch-names.ini";
        ASSERT_EQ(plat::profileWriteStrings(c.writes, path.c_str()), 0u) << c.what;
        char value[16] = {};
        plat::profileGetString(c.section, c.key, "", value, sizeof value, path.c_str());
        EXPECT_STREQ(value, c.expected) << c.what;
        EXPECT_EQ(plat::profileGetString(nullptr, nullptr, "", value, sizeof value, path.c_str()), 2u) << c.what;
    }
}

TEST(ProfileWrite, MakesTheFileOnFirstWriteAndWritesCrLf)
{
    const std::string path = (qantest::freshFolder() / "new.ini").string();
    ASSERT_EQ(plat::profileWriteString("First", "a", "1", path.c_str()), 0u);
    ASSERT_EQ(plat::profileWriteString("First", "b", "2", path.c_str()), 0u);
    ASSERT_EQ(plat::profileWriteString("Second", "c", "3", path.c_str()), 0u);
    ASSERT_EQ(plat::profileWriteString("FIRST", "A", "one", path.c_str()), 0u);
    EXPECT_EQ(profileFileText(path), "[First]\r\nA=one\r\nb=2\r\n[Second]\r\nc=3\r\n");

    ASSERT_EQ(plat::profileWriteString("First", "b", nullptr, path.c_str()), 0u);
    ASSERT_EQ(plat::profileWriteString("second", nullptr, nullptr, path.c_str()), 0u);
    EXPECT_EQ(profileFileText(path), "[First]\r\nA=one\r\n");

    EXPECT_EQ(plat::profileWriteString(nullptr, "k", "v", path.c_str()), plat::ERROR_INVALID_PARAMETER);
    const std::string nowhere = (qantest::freshFolder() / "no" / "such.ini").string();
    EXPECT_NE(plat::profileWriteString("S", "k", "v", nowhere.c_str()), 0u) << "the folder is not made";
    const std::string untouched = (qantest::freshFolder() / "deleted.ini").string();
    EXPECT_EQ(plat::profileWriteString("S", "k", nullptr, untouched.c_str()), 0u);
    EXPECT_FALSE(std::filesystem::exists(untouched)) << "a removal makes no file";
}

TEST(ProfileWrite, KeepsCommentsAndAddsKeysAfterTheSectionsLastEntry)
{
    const auto path = qantest::freshFolder() / "kept.ini";
    std::ofstream(path, std::ios::binary) << "; head\n[S]\nx=1\n; note\n\n[T]\ny=2\n";
    ASSERT_EQ(plat::profileWriteString("S", "z", "3", path.c_str()), 0u);
    EXPECT_EQ(profileFileText(path), "; head\r\n[S]\r\nx=1\r\nz=3\r\n; note\r\n\r\n[T]\r\ny=2\r\n");
}

// A line break in what is written would end its line: the rest would be a
// section or key of its writer's choosing.
TEST(ProfileWrite, LineBreaksAreWrittenAsBlanks)
{
    const std::string path = (qantest::freshFolder() / "breaks.ini").string();
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "Value", "a\r\n[Evil]\r\nInjected=1"},
        {"S", "Lf", "x\nInjected=2\n"},
        {"S", "Cr", "\ry\rz"},
        {"S", "Key\n[Evil]\nName", "k"},
        {"T\r\n[Evil", "k", "t"},
    };
    for (const auto& c : cases)
        ASSERT_EQ(plat::profileWriteString(c.section, c.key, c.value, path.c_str()), 0u) << c.key;
    ASSERT_EQ(plat::profileWriteStrings({{"S", "Batch", "b\n[Evil]"}}, path.c_str()), 0u);
    ASSERT_EQ(plat::profileAppendLine(path.c_str(), "; note\r\n[Evil]"), 0u);
    EXPECT_EQ(profileFileText(path), "[S]\r\nValue=a  [Evil]  Injected=1\r\nLf=\"x Injected=2 \"\r\nCr=\" y z\"\r\n"
                              "Key [Evil] Name=k\r\nBatch=b [Evil]\r\n[T  [Evil]\r\nk=t\r\n; note  [Evil]\r\n");

    // Names with line breaks find what was written under them.
    char buffer[32];
    EXPECT_EQ(plat::profileGetString("S", "Key\n[Evil]\nName", "", buffer, sizeof buffer, path.c_str()), 1u);
    EXPECT_STREQ(buffer, "k");
    EXPECT_EQ(plat::profileGetString("T\r\n[Evil", "k", "", buffer, sizeof buffer, path.c_str()), 1u);
    EXPECT_EQ(plat::profileGetSection("T\n\n[Evil", path.c_str()).size(), 1u);
    EXPECT_EQ(plat::profileGetString("Evil", nullptr, "", buffer, sizeof buffer, path.c_str()), 0u)
        << "no section Evil";
}

// What is written reads back unchanged, by every reader and after another
// write to the file: blanks at the ends, which the reader trims, are kept, as
// are quotes, ';' and '=' inside and non-ASCII text. Quotes around the whole
// value are the file's own and read as such, as the export file relies on.
TEST(ProfileWrite, AValueReadsBackAsItWasWritten)
{
    const std::string path = (qantest::freshFolder() / "round.ini").string();
    const std::vector<std::string> values{
        "say \"hi\"", "\"", "  spaced both  ", "\ttab", "end ", "a;b=c ; d", "=leading", ";leading", "\"half",
        "Gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \"x\" ", " \"in quotes\"", "'a\"", "half'"};
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(plat::profileWriteString("S", ("k" + std::to_string(i)).c_str(), values[i].c_str(), path.c_str()), 0u);
    ASSERT_EQ(plat::profileWriteString("Other", "x", "1", path.c_str()), 0u);
    const plat::ProfileSection section("S", path.c_str());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string key = "k" + std::to_string(i);
        char value[64] = {};
        plat::profileGetString("S", key.c_str(), "", value, sizeof value, path.c_str());
        EXPECT_EQ(value, values[i]) << key;
        ASSERT_NE(section.find(key), nullptr) << key;
        EXPECT_EQ(*section.find(key), values[i]) << key;
    }
    // A value the reader leaves as it is stays as it was in the file, and
    // one in quotes of its own is written as it stands.
    EXPECT_NE(profileFileText(path).find("k5=a;b=c ; d\r\n"), std::string::npos) << profileFileText(path);
    ASSERT_EQ(plat::profileWriteString("S", "own", "\"  kept  \"", path.c_str()), 0u);
    EXPECT_NE(profileFileText(path).find("own=\"  kept  \"\r\n"), std::string::npos) << profileFileText(path);
}

TEST(ProfileWrite, AFileNameWithoutFolderLivesInTheDataHome)
{
    ASSERT_EQ(plat::profileWriteString("S", "k", "home", "profile_test.ini"), 0u);
    EXPECT_EQ(profileFileText(qantest::dataHome() / "profile_test.ini"), "[S]\r\nk=home\r\n");
    char buffer[16];
    EXPECT_EQ(plat::profileGetString("S", "k", "", buffer, sizeof buffer, "profile_test.ini"), 4u);
    EXPECT_STREQ(buffer, "home");
}

} // namespace

TEST(ProfileWrite, SectionNamesHoldingBracketsFindTheirOwnSection)
{
    const std::string path = (qantest::freshFolder() / "brackets.ini").string();
    for (const char* section : {"09_a]b", "09_[x]", "09_a", "60_;c=d"})
        ASSERT_EQ(plat::profileWriteString(section, "Name", section, path.c_str()), 0u) << section;
    for (const char* section : {"09_a]b", "09_[x]", "09_a", "60_;c=d"}) {
        char value[64] = {};
        plat::profileGetString(section, "Name", "", value, sizeof value, path.c_str());
        EXPECT_STREQ(value, section);
    }
}

// A file another program wrote may hold a CR alone inside a section name or
// a key. Every reader finds such a name by the blank a lookup makes of a line
// break, and a write replaces its line instead of adding one that a reader of
// the whole section never sees.
TEST(ProfileWrite, NamesHoldingALoneCrAreFoundAndReplacedByEveryReader)
{
    const std::string path = (qantest::freshFolder() / "lone-cr.ini").string();
    std::ofstream(path, std::ios::binary) << "[Sec\rtion]\r\nKe\ry=old\r\n";
    for (const char* step : {"as written", "after a write"}) {
        char value[16] = {};
        plat::profileGetString("Sec tion", "Ke y", "missing", value, sizeof value, path.c_str());
        EXPECT_STREQ(value, std::string(step) == "as written" ? "old" : "new") << step;
        const plat::ProfileSection section("Sec\ntion", path.c_str());
        ASSERT_NE(section.find("Ke\ny"), nullptr) << step;
        EXPECT_EQ(*section.find("Ke\ny"), value) << step;
        EXPECT_EQ(section.entries().size(), 1u) << step;
        ASSERT_EQ(plat::profileWriteString("Sec tion", "Ke y", "new", path.c_str()), 0u);
    }
}

// A value another program wrote with a lone CR inside reads as the blank a
// write makes of it, so that a value read and saved again is the same value.
TEST(ProfileReaders, AValueHoldingALoneCrReadsAsItIsWrittenBack)
{
    const std::string path = (qantest::freshFolder() / "lone-cr-value.ini").string();
    std::ofstream(path, std::ios::binary) << "[S]\r\nk=a\r\rb\r\n";
    char value[16] = {};
    plat::profileGetString("S", "k", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "a  b");
    const plat::ProfileSection section("S", path.c_str());
    ASSERT_NE(section.find("k"), nullptr);
    EXPECT_EQ(*section.find("k"), value);
    ASSERT_EQ(plat::profileWriteString("S", "saved", value, path.c_str()), 0u);
    char back[16] = {};
    plat::profileGetString("S", "saved", "", back, sizeof back, path.c_str());
    EXPECT_STREQ(back, value);
}

// The libFuzzer program's seeds and finds through every reader and a write.
TEST(ProfileReaders, EverySeedIsReadAndWrittenWithoutFault)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_INI_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        inifuzz::readSettings(qantest::freshFolder("ini-seed"), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 3);
}

// A settings file of the given size: a section and key at its start, then
// zeros (a hole, so the test takes no disk).
namespace {
std::string sizedFile(const char* name, std::uint64_t size)
{
    const std::string path = (qantest::freshFolder("ini-limit") / name).string();
    std::ofstream(path, std::ios::binary) << "[S]\r\nk=v\r\n";
    std::filesystem::resize_file(path, size);
    return path;
}
} // namespace

TEST(ProfileLimits, AFilePastTheLimitIsRefusedBeforeItIsReadAndLeftAsItIs)
{
    const std::string path = sizedFile("huge.ini", plat::kProfileFileLimit + 1);
    auto headOf = [&] {
        std::string head(16, '\0');
        std::ifstream(path, std::ios::binary).read(head.data(), 16);
        return head;
    };
    const std::string head = headOf();

    char value[16] = {};
    EXPECT_EQ(plat::profileGetString("S", "k", "dflt", value, sizeof value, path.c_str()), 4u);
    EXPECT_STREQ(value, "dflt");
    EXPECT_EQ(plat::profileGetString(nullptr, nullptr, "", value, sizeof value, path.c_str()), 0u);
    EXPECT_TRUE(plat::profileGetSection("S", path.c_str()).empty());
    const plat::ProfileSnapshot snapshot(path.c_str());
    EXPECT_TRUE(snapshot.tooLarge());
    EXPECT_FALSE(plat::ProfileSnapshot((qantest::freshFolder() / "missing.ini").string().c_str()).tooLarge());

    EXPECT_EQ(plat::profileWriteString("S", "k", "w", path.c_str()), plat::ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(plat::profileWriteString("S", "k", nullptr, path.c_str()), plat::ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(plat::profileWriteString("S", nullptr, nullptr, path.c_str()), plat::ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(plat::profileWriteStrings({{"S", "k", "w"}}, path.c_str()), plat::ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(plat::profileAppendLine(path.c_str(), "; note"), plat::ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(std::filesystem::file_size(path), plat::kProfileFileLimit + 1);
    EXPECT_EQ(headOf(), head);
}

// A file of exactly the limit is read; a write that would take it past the
// limit (every line is written with its CRLF) is refused and leaves it.
TEST(ProfileLimits, AFileAtTheLimitIsReadAndNotGrownPastIt)
{
    const std::string path = sizedFile("full.ini", plat::kProfileFileLimit);
    char value[16] = {};
    EXPECT_EQ(plat::profileGetString("S", "k", "", value, sizeof value, path.c_str()), 1u);
    EXPECT_STREQ(value, "v");
    EXPECT_FALSE(plat::ProfileSnapshot(path.c_str()).tooLarge());
    EXPECT_EQ(plat::profileWriteString("S", "k", "w", path.c_str()), plat::ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(plat::profileAppendLine(path.c_str(), "; note"), plat::ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(std::filesystem::file_size(path), plat::kProfileFileLimit);
    plat::profileGetString("S", "k", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "v");
}

// A pipe or a device in the file's place would keep a reader waiting or
// reading for ever: it is not a settings file and reads as missing.
TEST(ProfileLimits, APipeOrADeviceNamedAsTheFileIsNotRead)
{
    const std::string fifo = (qantest::freshFolder("ini-fifo") / "pipe.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        char value[16] = {};
        EXPECT_EQ(plat::profileGetString("S", "k", "dflt", value, sizeof value, path.c_str()), 4u) << path;
        EXPECT_TRUE(plat::profileGetSection("S", path.c_str()).empty()) << path;
        EXPECT_NE(plat::profileWriteString("S", "k", "v", path.c_str()), 0u) << path;
    }
}
