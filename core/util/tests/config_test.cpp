#include "core/util/config.h"
#include "platform/registry.h"
#include "platform/slot.h"
#include "platform/winerror.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh registry key path below HKEY_CURRENT_USER for the running test.
std::string freshKey()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string("Software\\QanTests\\Config\\") + info->test_suite_name() + "." + info->name();
    plat::regDeleteTree(HKEY_CURRENT_USER, path.c_str());
    return path;
}

// An INI object on a fresh file holding the given section text.
CVyxConfigIni iniWith(const std::string& content)
{
    const fs::path file = qantest::freshFolder() / "settings.ini";
    std::ofstream(file, std::ios::binary) << content;
    CVyxConfigIni ini(file.c_str());
    ini.SetSection("Settings");
    return ini;
}

TEST(ConfigIni, TypedReadsConvertTextAsTheRunTimeDoes)
{
    CVyxConfigIni ini = iniWith("[Settings]\r\nnumber=12abc\r\nletters=abc\r\nbig=70000\r\nnegative= -42\r\n"
                                "huge=99999999999\r\nunsigned=4000000000\r\nminus=-1\r\n");
    struct Case {
        const char* name;
        LONG defaultValue;
        LONG expected;
    } longs[] = {
        {"missing", -5, -5},
        {"number", 0, 12},
        {"letters", 9, 0},
        {"negative", 0, -42},
        {"huge", 0, 2147483647},
    };
    for (const auto& c : longs) {
        LONG value = 1234;
        EXPECT_EQ(ini.Read(c.name, &value, c.defaultValue), 1);
        EXPECT_EQ(value, c.expected) << c.name;
    }

    USHORT u16 = 0;
    SHORT s16 = 0;
    ini.ReadShort("big", &u16, USHORT{1});
    ini.ReadShort("big", &s16, SHORT{1});
    EXPECT_EQ(u16, 4464);
    EXPECT_EQ(s16, 4464);
    ini.ReadShort("missing", &s16, SHORT{-7});
    EXPECT_EQ(s16, -7);

    ULONG u32 = 0;
    ini.Read("unsigned", &u32, ULONG{0});
    EXPECT_EQ(u32, 4000000000u) << "an unsigned value written by Write reads back";
    ini.Read("minus", &u32, ULONG{0});
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    ini.Read("missing", &u32, ULONG{3000000000u});
    EXPECT_EQ(u32, 3000000000u);
}

TEST(ConfigIni, BooleansReadYesTrueNoFalseElseTheDefault)
{
    CVyxConfigIni ini = iniWith("[Settings]\r\na=yes\r\nb=True\r\nc=TRUE\r\nd=no\r\ne=False\r\n"
                                "f=maybe\r\ng=1\r\nh=on\r\n");
    struct Case {
        const char* name;
        BOOL defaultValue;
        BOOL expected;
    } cases[] = {
        {"a", 0, 1}, {"b", 0, 1}, {"c", 0, 1}, {"d", 1, 0}, {"e", 1, 0},
        {"f", 7, 7}, {"g", 3, 3}, {"h", 5, 5},
        {"missing", 7, 1},   // the default is read as the text "YES"
        {"missing", 0, 0},
    };
    for (const auto& c : cases) {
        BOOL value = -1;
        EXPECT_EQ(ini.ReadBOOL(c.name, &value, c.defaultValue), 1);
        EXPECT_EQ(value, c.expected) << c.name << " default " << c.defaultValue;
    }
}

TEST(ConfigIni, WritesDecimalsYesNoAndComments)
{
    const fs::path file = qantest::freshFolder() / "out.ini";
    CVyxConfigIni ini(file.c_str());
    ini.SetSection("Out");
    EXPECT_EQ(ini.WriteBOOL("flag", 7), 1);
    EXPECT_EQ(ini.WriteBOOL("off", 0), 1);
    EXPECT_EQ(ini.Write("long", LONG{-5}), 1);
    EXPECT_EQ(ini.Write("ulong", ULONG{4294967295u}), 1);
    EXPECT_EQ(ini.WriteShort("short", SHORT{-2}), 1);
    EXPECT_EQ(ini.WriteShort("ushort", USHORT{65535}), 1);
    EXPECT_EQ(ini.Write("text", "hello"), 1);
    char comment[] = "; first line\nsecond line";
    EXPECT_EQ(ini.WriteComment(comment), 1);
    EXPECT_STREQ(comment, "; first line") << "the caller's text is cut";
    EXPECT_EQ(readText(file), "[Out]\r\nflag=Yes\r\noff=No\r\nlong=-5\r\nulong=4294967295\r\nshort=-2\r\n"
                              "ushort=65535\r\ntext=hello\r\n; first line\r\n");

    char text[8];
    std::memset(text, 'x', sizeof text);
    ini.Read("text", text, 4, "default");
    EXPECT_STREQ(text, "hel");
    EXPECT_EQ(text[4], 'x') << "nothing beyond the size given";
}

// Comments written while another writer keeps rewriting the file: each waits
// for the file as the other writes do, and none is lost. The other writer
// lets the file go for a moment between its writes, as a program does: one
// that held it without a break could keep a waiting writer out past the
// time it waits on a loaded machine, and that writer reports its comment
// as not written.
TEST(ConfigIni, CommentsWrittenUnderContentionAreAllKept)
{
    constexpr int kComments = 300;
    const fs::path file = qantest::freshFolder() / "busy.ini";
    std::atomic<bool> done = false;
    std::thread rewriter([&] {
        CVyxConfigIni other(file.c_str());
        other.SetSection("Busy");
        for (int i = 0; !done; ++i) {
            other.Write("count", i);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    CVyxConfigIni ini(file.c_str());
    int written = 0;
    for (int i = 0; i < kComments; ++i) {
        std::string text = "; comment " + std::to_string(i);
        written += ini.WriteComment(text.data());
    }
    done = true;
    rewriter.join();
    EXPECT_EQ(written, kComments);

    std::istringstream lines(readText(file));
    std::vector<std::string> comments;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(";"))
            comments.push_back(line);
    ASSERT_EQ(comments.size(), static_cast<std::size_t>(kComments));
    for (int i = 0; i < kComments; ++i)
        EXPECT_EQ(comments[i], "; comment " + std::to_string(i) + "\r");

    // A comment that cannot be written is reported.
    CVyxConfigIni nowhere((qantest::freshFolder() / "missing" / "x.ini").c_str());
    char comment[] = "; lost";
    EXPECT_EQ(nowhere.WriteComment(comment), 0);
}

// A subclass that keeps its text in memory: the typed forms follow it.
class MemoryConfig : public CVyxConfigIni {
public:
    using CVyxConfigIni::Read;
    using CVyxConfigIni::Write;
    int Read(const char* name, char* buffer, DWORD size, const char* defaultText) override
    {
        const auto it = values.find(name);
        std::snprintf(buffer, size, "%s", it != values.end() ? it->second.c_str() : defaultText);
        return 1;
    }
    int Write(const char* name, const char* text) override
    {
        values[name] = text;
        return 1;
    }
    std::map<std::string, std::string> values;
};

TEST(ConfigIni, TypedFormsGoThroughTheVirtualTextForms)
{
    MemoryConfig config;
    config.WriteBOOL("flag", 1);
    config.Write("count", LONG{70000});
    EXPECT_EQ(config.values, (std::map<std::string, std::string>{{"count", "70000"}, {"flag", "Yes"}}));
    USHORT count = 0;
    config.ReadShort("count", &count, USHORT{0});
    EXPECT_EQ(count, 4464);
}

TEST(ConfigReg, TypedReadsTakeTheDoubleWord)
{
    CVyxConfigReg reg(HKEY_CURRENT_USER, freshKey().c_str());
    ASSERT_EQ(reg.Open(0), 1);
    reg.Write("big", ULONG{70000});
    reg.Write("minus", LONG{-1});

    USHORT u16 = 0;
    SHORT s16 = 0;
    ULONG u32 = 0;
    LONG s32 = 0;
    BOOL flag = 0;
    reg.ReadShort("big", &u16, USHORT{1});
    reg.ReadShort("big", &s16, SHORT{1});
    reg.Read("big", &u32, ULONG{1});
    reg.ReadBOOL("big", &flag, 0);
    EXPECT_EQ(u16, 4464);
    EXPECT_EQ(s16, 4464);
    EXPECT_EQ(u32, 70000u);
    EXPECT_EQ(flag, 70000) << "any non-zero double word, whole";
    reg.Read("minus", &s32, LONG{0});
    EXPECT_EQ(s32, -1);
    reg.ReadShort("minus", &s16, SHORT{0});
    EXPECT_EQ(s16, -1);
    reg.Read("missing", &s32, LONG{-5});
    EXPECT_EQ(s32, -5);

    // Data longer than four bytes leaves the default.
    reg.Write("text", "longer than four");
    reg.Read("text", &s32, LONG{-9});
    EXPECT_EQ(s32, -9);
}

TEST(ConfigReg, TextReadsClearCopyTheDefaultAndStayTerminated)
{
    CVyxConfigReg reg(HKEY_CURRENT_USER, freshKey().c_str());
    ASSERT_EQ(reg.Open(0), 1);
    reg.Write("name", "value");
    const HKEY key = reg.GetConfigKey();
    ASSERT_EQ(plat::regSetValue(key, "bare", plat::REG_SZ, "abc", 3), plat::ERROR_SUCCESS);   // no terminator
    ASSERT_EQ(plat::regSetValue(key, "four", plat::REG_BINARY, "wxyz", 4), plat::ERROR_SUCCESS);

    struct Case {
        const char* name;
        DWORD size;
        const char* defaultText;
        const char* expected;
    } cases[] = {
        {"name", 16, "default", "value"},
        {"missing", 16, "default", "default"},
        {"missing", 16, nullptr, ""},
        {"name", 4, "dflt", "dfl"},           // does not fit: the (cut) default stands
        {"bare", 16, "defaultlong", "abc"},   // ends where the data ends
        {"four", 4, nullptr, "wxy"},          // fills the buffer: never runs past it
    };
    for (const auto& c : cases) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(reg.Read(c.name, buffer, c.size, c.defaultText), 1);
        EXPECT_STREQ(buffer, c.expected) << c.name << " size " << c.size;
        EXPECT_EQ(buffer[c.size], 'x') << c.name << ": nothing beyond the size";
    }
}

TEST(ConfigReg, ReadOnlyObjectsKeepReturningOneAndChangeNothing)
{
    const std::string path = freshKey();
    {
        CVyxConfigReg writer(HKEY_CURRENT_USER, path.c_str());
        ASSERT_EQ(writer.Open(0), 1);
        writer.Write("count", LONG{3});
    }
    CVyxConfigReg reader(HKEY_CURRENT_USER, path.c_str());
    ASSERT_EQ(reader.Open(1), 1);
    EXPECT_EQ(reader.Write("count", LONG{4}), 1);
    EXPECT_EQ(reader.Write("text", "x"), 1);
    EXPECT_EQ(reader.WriteBOOL("flag", 1), 1);
    EXPECT_EQ(reader.WriteShort("short", SHORT{1}), 1);
    LONG count = 0;
    reader.Read("count", &count, LONG{0});
    EXPECT_EQ(count, 3);
    char text[8] = {};
    reader.Read("text", text, sizeof text, "none");
    EXPECT_STREQ(text, "none");

    // A key that does not exist cannot be opened read-only; a closed object
    // reads its defaults.
    CVyxConfigReg missing(HKEY_CURRENT_USER, (path + "\\Missing").c_str());
    EXPECT_EQ(missing.Open(1), 0);
    EXPECT_FALSE(missing.GetConfigKey());
    missing.Read("count", &count, LONG{11});
    EXPECT_EQ(count, 11);
    HKEY probe{};
    EXPECT_EQ(plat::regOpenKey(HKEY_CURRENT_USER, (path + "\\Missing").c_str(), plat::KEY_READ, &probe),
              plat::ERROR_FILE_NOT_FOUND);
}

TEST(ConfigReg, CopiesOwnTheirHandlesAndNamesAreCut)
{
    const std::uint32_t liveBefore = plat::slots::liveCount();
    const std::string path = freshKey();
    {
        CVyxConfigReg original(HKEY_CURRENT_USER, path.c_str());
        ASSERT_EQ(original.Open(0), 1);
        original.Write("v", ULONG{8});
        CVyxConfigReg copy(original);
        CVyxConfigReg assigned;
        assigned = original;
        EXPECT_NE(copy.GetConfigKey(), original.GetConfigKey());
        original.Close();
        ULONG v = 0;
        copy.Read("v", &v, ULONG{0});
        EXPECT_EQ(v, 8u);
        assigned.Read("v", &v, ULONG{1});
        EXPECT_EQ(v, 8u);
        EXPECT_EQ(original.Open(0), 1);
        EXPECT_EQ(original.Open(0), 1) << "opening again closes the key that was open";
    }
    EXPECT_EQ(plat::slots::liveCount(), liveBefore) << "every handle closed once";

    // A key name of more than 256 characters names its first 256.
    std::string longName = path;
    while (longName.size() < 300)
        longName += "\\abcdefghij";
    CVyxConfigReg reg(HKEY_CURRENT_USER, longName.c_str());
    ASSERT_EQ(reg.Open(0), 1);
    HKEY cut{};
    ASSERT_EQ(plat::regOpenKey(HKEY_CURRENT_USER, longName.substr(0, 256).c_str(), plat::KEY_READ, &cut),
              plat::ERROR_SUCCESS);
    plat::regCloseKey(cut);
    EXPECT_EQ(plat::regOpenKey(HKEY_CURRENT_USER, longName.substr(0, 257).c_str(), plat::KEY_READ, &cut),
              plat::ERROR_FILE_NOT_FOUND);
}

TEST(Config, BothClassesServeTheSameInterface)
{
    const fs::path file = qantest::freshFolder() / "both.ini";
    auto ini = std::make_unique<CVyxConfigIni>(file.c_str());
    ini->SetSection("Both");
    auto reg = std::make_unique<CVyxConfigReg>(HKEY_CURRENT_USER, freshKey().c_str());
    ASSERT_EQ(reg->Open(0), 1);
    CVyxConfig* configs[] = {ini.get(), reg.get()};
    for (CVyxConfig* config : configs) {
        config->Write("big", LONG{70000});
        config->Write("name", "text");
        USHORT small = 0;
        char text[16];
        config->ReadShort("big", &small, USHORT{0});
        config->Read("name", text, sizeof text, nullptr);
        EXPECT_EQ(small, 4464);
        EXPECT_STREQ(text, "text");
    }
}

} // namespace
