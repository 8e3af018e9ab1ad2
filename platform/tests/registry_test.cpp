#include "platform/tests/fuzz/registry_input.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sharedsyncs.h"
#include "platform/system.h"
#include "platform/winerror.h"
#include "server/repository/holdfast/tests/countedlogsyncs.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace plat;

// An open key, closed at the end of the scope.
class Key {
public:
    Key() = default;
    explicit Key(HKEY k) : key_(k) {}
    ~Key() { close(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }
    void close()
    {
        if (key_)
            regCloseKey(key_);
        key_ = {};
    }

private:
    HKEY key_{};
};

// A fresh test key below HKEY_CURRENT_USER, named after the running test.
std::string testPath(const std::string& suffix = {})
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string("Software\\QanTests\\") + info->test_suite_name() + "." + info->name();
    regDeleteTree(HKEY_CURRENT_USER, path.c_str());
    return suffix.empty() ? path : path + "\\" + suffix;
}

DWORD setString(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ)
{
    return regSetValue(key, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

DWORD setDword(HKEY key, const char* name, DWORD value) { return regSetValue(key, name, REG_DWORD, &value, 4); }

std::string readString(HKEY key, const char* name)
{
    char buffer[512] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    if (regQueryValue(key, name, &type, buffer, &size) != ERROR_SUCCESS)
        return "<missing>";
    return buffer;
}

std::vector<std::string> subKeys(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        const DWORD e = regEnumKey(key, i, name, &size);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(e, ERROR_SUCCESS);
        if (e != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

TEST(RegistryStore, CreatesOpensAndQueriesTypedValues)
{
    const std::string path = testPath("Settings");
    Key key;
    DWORD disposition = 0;
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS, key.out(), &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    {
        Key again;
        ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ, again.out(), &disposition), ERROR_SUCCESS);
        EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    }

    const BYTE binary[] = {0, 1, 2, 0xFF};
    const char multi[] = "one\0two\0";
    const DWORD number = 0x12345678;
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"Text", REG_SZ, "hello", 6},
        {"Expandable", REG_EXPAND_SZ, "%TEMP%\\x", 9},
        {"Number", REG_DWORD, &number, 4},
        {"Bytes", REG_BINARY, binary, 4},
        {"List", REG_MULTI_SZ, multi, sizeof multi},
        {"Empty", REG_BINARY, nullptr, 0},
        {nullptr, REG_SZ, "default", 8},
    };
    for (const auto& c : cases)
        ASSERT_EQ(regSetValue(key.get(), c.name, c.type, c.data, c.size), ERROR_SUCCESS) << c.name;

    // Read back through another handle, with names in another case.
    Key reader;
    std::string upper = path;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, upper.c_str(), KEY_READ, reader.out()), ERROR_SUCCESS);
    for (const auto& c : cases) {
        std::string name = c.name ? c.name : "";
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        BYTE buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        DWORD type = 99, size = sizeof buffer;
        ASSERT_EQ(regQueryValue(reader.get(), name.c_str(), &type, buffer, &size), ERROR_SUCCESS) << name;
        EXPECT_EQ(type, c.type) << name;
        ASSERT_EQ(size, c.size) << name;
        EXPECT_EQ(std::memcmp(buffer, c.data ? c.data : buffer, size), 0) << name;

        // The size alone; then a buffer one byte short.
        DWORD needed = 0;
        ASSERT_EQ(regQueryValue(reader.get(), name.c_str(), nullptr, nullptr, &needed), ERROR_SUCCESS);
        EXPECT_EQ(needed, c.size);
        if (c.size > 0) {
            std::memset(buffer, 0xEE, sizeof buffer);
            DWORD shortSize = c.size - 1;
            EXPECT_EQ(regQueryValue(reader.get(), name.c_str(), nullptr, buffer, &shortSize), ERROR_MORE_DATA);
            EXPECT_EQ(shortSize, c.size) << name;
            EXPECT_EQ(buffer[0], 0xEE) << "buffer left as it was";
        }
    }

    // Replacing keeps one value; the last type and data win.
    ASSERT_EQ(setDword(key.get(), "TEXT", 7), ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = 4;
    ASSERT_EQ(regQueryValue(reader.get(), "Text", &type, &value, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 7u);
    // The same through the reader of numbers, which takes nothing else.
    EXPECT_EQ(regReadDword(HKEY_CURRENT_USER, path.c_str(), "text"), std::optional<DWORD>(7));
    for (const char* other : {"Expandable", "Bytes", "Empty", "Absent"})
        EXPECT_EQ(regReadDword(HKEY_CURRENT_USER, path.c_str(), other), std::nullopt) << other;
    EXPECT_EQ(regReadDword(HKEY_CURRENT_USER, (path + "\\Nope").c_str(), "Text"), std::nullopt);

    // Missing things, and handles that name nothing.
    EXPECT_EQ(regQueryValue(reader.get(), "Absent", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    Key missing;
    EXPECT_EQ(regOpenKey(HKEY_CURRENT_USER, (path + "\\Nope").c_str(), KEY_READ, missing.out()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regQueryValue(HKEY{}, "Text", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regQueryValue(reader.get(), "Text", nullptr, &value, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(RegistryStore, RefusesBadPaths)
{
    const std::string path = testPath();
    struct Case {
        std::string subKey;
        DWORD expected;
    } cases[] = {
        {path + "\\\\Double", ERROR_BAD_PATHNAME},
        {"\\" + path, ERROR_BAD_PATHNAME},
        {path + "\\" + std::string(256, 'x'), ERROR_INVALID_PARAMETER},
        {path + "\\" + std::string(255, 'x'), ERROR_SUCCESS},
        {path + "\\text/html\\", ERROR_SUCCESS},   // '/' is part of a name; a trailing '\' is dropped
    };
    for (const auto& c : cases) {
        Key key;
        EXPECT_EQ(regCreateKey(HKEY_CURRENT_USER, c.subKey.c_str(), KEY_ALL_ACCESS, key.out(), nullptr), c.expected)
            << c.subKey;
    }
    Key parent;
    ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ, parent.out()), ERROR_SUCCESS);
    EXPECT_EQ(subKeys(parent.get()), (std::vector<std::string>{"text/html", std::string(255, 'x')}));
}

TEST(RegistryStore, EnumeratesKeysByNameAndValuesInOrderSet)
{
    const std::string path = testPath();
    Key key;
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS, key.out(), nullptr), ERROR_SUCCESS);
    for (const char* name : {"beta", "Alpha", "GAMMA", "_under"}) {
        Key sub;
        ASSERT_EQ(regCreateKey(key.get(), name, KEY_READ, sub.out(), nullptr), ERROR_SUCCESS);
    }
    // Ordered ignoring case, as upper case: '_' comes after the letters.
    EXPECT_EQ(subKeys(key.get()), (std::vector<std::string>{"Alpha", "beta", "GAMMA", "_under"}));

    char name[4];
    DWORD nameSize = sizeof name;
    EXPECT_EQ(regEnumKey(key.get(), 0, name, &nameSize), ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 6u) << "\"Alpha\" and its terminator";

    for (const char* v : {"Zeta", "alpha", "Mid"})
        ASSERT_EQ(setString(key.get(), v, v), ERROR_SUCCESS);
    ASSERT_EQ(setString(key.get(), "ZETA", "again"), ERROR_SUCCESS);   // keeps its place and its spelling
    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        char valueName[32];
        DWORD valueNameSize = sizeof valueName;
        char data[32];
        DWORD type = 0, dataSize = sizeof data;
        const DWORD e = regEnumValue(key.get(), i, valueName, &valueNameSize, &type, data, &dataSize);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(e, ERROR_SUCCESS);
        values.push_back(std::string(valueName) + "=" + data);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"Zeta=again", "alpha=alpha", "Mid=Mid"}));
}

// Listing a key of many large values gives each value once, whole, in the
// order the values were first set, one call per value.
TEST(RegistryStore, ListsLargeValuesInOrderSet)
{
    constexpr DWORD kValues = 200;
    constexpr std::size_t kValueSize = 64 * 1024;
    const std::string path = testPath();
    Key key;
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS, key.out(), nullptr), ERROR_SUCCESS);
    // Names out of their sorted order; data that differs from value to value.
    const auto nameOf = [](DWORD i) { return "Value" + std::to_string((i * 7919) % kValues); };
    const auto dataOf = [](DWORD i) {
        qantest::Bytes data(kValueSize);
        for (std::size_t j = 0; j < data.size(); ++j)
            data[j] = static_cast<std::uint8_t>(i + j * 31 + (j >> 8));
        return data;
    };
    for (DWORD i = 0; i < kValues; ++i)
        ASSERT_EQ(regSetValue(key.get(), nameOf(i).c_str(), REG_BINARY, dataOf(i).data(), kValueSize), ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), nameOf(1).c_str(), 5), ERROR_SUCCESS) << "set again: keeps its place";

    qantest::Bytes data(kValueSize + 1);
    for (DWORD i = 0;; ++i) {
        char name[32];
        DWORD nameSize = sizeof name;
        DWORD type = 0, size = static_cast<DWORD>(data.size());
        const DWORD e = regEnumValue(key.get(), i, name, &nameSize, &type, data.data(), &size);
        if (i == kValues) {
            EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
            break;
        }
        ASSERT_EQ(e, ERROR_SUCCESS) << i;
        EXPECT_EQ(std::string(name, nameSize), nameOf(i));
        EXPECT_EQ(type, i == 1 ? REG_DWORD : REG_BINARY) << i;
        const qantest::Bytes expected = i == 1 ? qantest::Bytes{5, 0, 0, 0} : dataOf(i);
        ASSERT_EQ(size, expected.size()) << i;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin())) << nameOf(i);
    }
}

TEST(RegistryStore, ReadOnlyHandlesRefuseChanges)
{
    const std::string path = testPath();
    {
        Key writer;
        ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, (path + "\\Child").c_str(), KEY_ALL_ACCESS, writer.out(), nullptr),
                  ERROR_SUCCESS);
    }
    Key key;
    ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ, key.out()), ERROR_SUCCESS);

    Key created;
    EXPECT_EQ(setString(key.get(), "Name", "value"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteValue(key.get(), "Name"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regCreateKey(key.get(), "New", KEY_ALL_ACCESS, created.out(), nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteKey(key.get(), "Child"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteTree(key.get(), nullptr), ERROR_ACCESS_DENIED);
    // Reading, and opening what exists, still work.
    EXPECT_EQ(subKeys(key.get()), std::vector<std::string>{"Child"});
    EXPECT_EQ(regCreateKey(key.get(), "Child", KEY_READ, created.out(), nullptr), ERROR_SUCCESS);

    Key queryOnly;
    ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, path.c_str(), KEY_QUERY_VALUE, queryOnly.out()), ERROR_SUCCESS);
    char name[16];
    DWORD size = sizeof name;
    EXPECT_EQ(regEnumKey(queryOnly.get(), 0, name, &size), ERROR_ACCESS_DENIED);
}

TEST(RegistryStore, DeletesValuesKeysAndTrees)
{
    const std::string path = testPath();
    Key top;
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS, top.out(), nullptr), ERROR_SUCCESS);
    Key leaf;
    ASSERT_EQ(regCreateKey(top.get(), "A\\B\\C", KEY_ALL_ACCESS, leaf.out(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(setString(leaf.get(), "V", "x"), ERROR_SUCCESS);
    ASSERT_EQ(setString(top.get(), "Kept", "y"), ERROR_SUCCESS);

    EXPECT_EQ(regDeleteValue(leaf.get(), "v"), ERROR_SUCCESS);
    EXPECT_EQ(regDeleteValue(leaf.get(), "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regDeleteKey(top.get(), "A\\B"), ERROR_ACCESS_DENIED) << "has a sub-key";
    EXPECT_EQ(regDeleteKey(top.get(), ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regDeleteKey(top.get(), "A\\Nope"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(regDeleteKey(top.get(), "a\\b\\c"), ERROR_SUCCESS);
    EXPECT_EQ(setString(leaf.get(), "V", "x"), ERROR_KEY_DELETED);

    // A key made again under the same name is a new key.
    Key again;
    ASSERT_EQ(regCreateKey(top.get(), "A\\B\\C", KEY_ALL_ACCESS, again.out(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(setString(leaf.get(), "V", "x"), ERROR_KEY_DELETED);

    ASSERT_EQ(regDeleteTree(top.get(), "A"), ERROR_SUCCESS);
    EXPECT_TRUE(subKeys(top.get()).empty());
    EXPECT_EQ(regDeleteTree(top.get(), "A"), ERROR_FILE_NOT_FOUND);

    // A null sub-key empties the key and keeps it.
    Key child;
    ASSERT_EQ(regCreateKey(top.get(), "X\\Y", KEY_ALL_ACCESS, child.out(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(regDeleteTree(top.get(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(subKeys(top.get()).empty());
    EXPECT_EQ(readString(top.get(), "Kept"), "<missing>");
    EXPECT_EQ(setString(top.get(), "Still", "there"), ERROR_SUCCESS);
}

TEST(RegistryStore, StaleAndDuplicatedHandles)
{
    const std::string path = testPath();
    HKEY key{};
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ, &key, nullptr), ERROR_SUCCESS);
    HKEY copy{};
    ASSERT_EQ(regDuplicateKey(key, &copy), ERROR_SUCCESS);
    EXPECT_NE(copy, key);
    EXPECT_EQ(regCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(regCloseKey(key), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(regQueryValue(key, "x", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regQueryValue(copy, "x", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND) << "the copy lives on";
    EXPECT_EQ(setString(copy, "x", "y"), ERROR_ACCESS_DENIED) << "with the same rights";
    EXPECT_EQ(regCloseKey(copy), ERROR_SUCCESS);
    EXPECT_EQ(regCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST(RegistryStore, KeepsTheComputerName)
{
    Key key;
    ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
                         KEY_READ, key.out()),
              ERROR_SUCCESS);
    EXPECT_EQ(readString(key.get(), "ComputerName"), computerName());
}

// ---- several processes ------------------------------------------------------

constexpr int kWritesPerProcess = 60;
constexpr const char* kSharedKey = "Software\\QanTests\\Shared";

// Runs only as the second process of WritersInTwoProcessesBothLand: writes
// its own values and one shared value into the same key, many times over.
TEST(RegistryStoreWriter, WritesWhenStarted)
{
    const char* who = std::getenv("QAN_REGISTRY_TEST_WRITER");
    const char* home = std::getenv("QAN_REGISTRY_TEST_HOME");
    if (!who || !home)
        GTEST_SKIP() << "runs as a second process only";
    setenv("QAN_HOME", home, 1);
    for (int i = 0; i < kWritesPerProcess; ++i) {
        Key key;
        ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, kSharedKey, KEY_ALL_ACCESS, key.out(), nullptr), ERROR_SUCCESS);
        const std::string mine = std::string(who) + "." + std::to_string(i);
        ASSERT_EQ(setString(key.get(), mine.c_str(), mine), ERROR_SUCCESS);
        ASSERT_EQ(setString(key.get(), "Last", mine), ERROR_SUCCESS);
    }
}

TEST(RegistryStore, WritersInTwoProcessesBothLandAndSurviveARestart)
{
    regDeleteTree(HKEY_CURRENT_USER, kSharedKey);
    const std::string self = moduleFileName(ModuleHandle{});
    setenv("QAN_REGISTRY_TEST_HOME", qantest::dataHome().c_str(), 1);
    Process writers[2];
    const char* names[2] = {"first", "second"};
    for (int i = 0; i < 2; ++i) {
        setenv("QAN_REGISTRY_TEST_WRITER", names[i], 1);
        ASSERT_EQ(writers[i].start({self, "--gtest_filter=RegistryStoreWriter.*"}), ERROR_SUCCESS);
    }
    unsetenv("QAN_REGISTRY_TEST_WRITER");
    unsetenv("QAN_REGISTRY_TEST_HOME");
    for (auto& w : writers) {
        ASSERT_TRUE(w.wait(120000));
        EXPECT_EQ(w.exitCode(), 0u);
    }

    // Restart: nothing of this process's store stays open.
    registryCloseStore();
    ASSERT_TRUE(std::filesystem::exists(registryFolder() + "/registry.db"));

    Key key;
    ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, kSharedKey, KEY_READ, key.out()), ERROR_SUCCESS);
    std::set<std::string> names_found;
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD size = sizeof name;
        const DWORD e = regEnumValue(key.get(), i, name, &size, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(e, ERROR_SUCCESS);
        names_found.insert(name);
    }
    EXPECT_EQ(names_found.size(), 2u * kWritesPerProcess + 1);
    for (const char* who : names) {
        const std::string lastOfWriter = std::string(who) + "." + std::to_string(kWritesPerProcess - 1);
        EXPECT_EQ(readString(key.get(), lastOfWriter.c_str()), lastOfWriter);
    }
    const std::string last = readString(key.get(), "Last");
    EXPECT_TRUE(last.ends_with("." + std::to_string(kWritesPerProcess - 1))) << last;
}

constexpr const char* kEndlessKey = "Software\\QanTests\\Endless";

std::string endlessValue(int i) { return std::to_string(i) + std::string(1500 + i % 700, static_cast<char>('a' + i % 26)); }

// Writes values without end, each one and then "Last" naming it, until
// killed; inside a SharedSyncs that never syncs when told so.
TEST(RegistryStoreWriter, WritesUntilKilled)
{
    const char* home = std::getenv("QAN_REGISTRY_TEST_ENDLESS_HOME");
    if (!home)
        GTEST_SKIP() << "runs as a second process only";
    setenv("QAN_HOME", home, 1);
    std::optional<SharedSyncs> shared;
    if (std::getenv("QAN_REGISTRY_TEST_ENDLESS_SHARED"))
        shared.emplace();
    Key key;
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, kEndlessKey, KEY_ALL_ACCESS, key.out(), nullptr), ERROR_SUCCESS);
    for (int i = 0;; ++i) {
        ASSERT_EQ(setString(key.get(), ("v" + std::to_string(i)).c_str(), endlessValue(i)), ERROR_SUCCESS);
        ASSERT_EQ(setDword(key.get(), "Last", static_cast<DWORD>(i)), ERROR_SUCCESS);
    }
}

// Has RegistryStoreWriter.WritesUntilKilled write its kWrites values and
// more, kills it, and reads back every value it wrote; the largest its log
// grew meanwhile.
std::uintmax_t killTheWriterAndReadBack(bool shared)
{
    constexpr DWORD kWrites = 600;                  // some 2000 pages of log
    std::uintmax_t largestLog = 0;
    const std::filesystem::path home = qantest::freshFolder(shared ? "endless-shared-home" : "endless-home");
    const std::filesystem::path log = home / "registry" / "registry.db-wal";
    setenv("QAN_REGISTRY_TEST_ENDLESS_HOME", home.c_str(), 1);
    if (shared)
        setenv("QAN_REGISTRY_TEST_ENDLESS_SHARED", "1", 1);
    Process writer;
    EXPECT_EQ(writer.start({moduleFileName(ModuleHandle{}), "--gtest_filter=RegistryStoreWriter.WritesUntilKilled"}),
              ERROR_SUCCESS);
    unsetenv("QAN_REGISTRY_TEST_ENDLESS_HOME");
    unsetenv("QAN_REGISTRY_TEST_ENDLESS_SHARED");
    // Its progress, read from the store as it writes it.
    const auto lastWritten = [&] {
        sqlite3* db = nullptr;
        int last = -1;
        const std::string store = (home / "registry" / "registry.db").string();
        if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_exec(db, "SELECT data FROM registry_values WHERE name = 'Last'",
                         [](void* out, int, char** values, char**) {
                             std::uint32_t v = 0;
                             if (values[0])
                                 std::memcpy(&v, values[0], sizeof v);
                             *static_cast<int*>(out) = static_cast<int>(v);
                             return 0;
                         },
                         &last, nullptr);
        }
        sqlite3_close(db);
        return last;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (lastWritten() < static_cast<int>(kWrites) && std::chrono::steady_clock::now() < giveUp &&
           !writer.wait(0)) {
        std::error_code absent;
        if (const std::uintmax_t size = std::filesystem::file_size(log, absent); !absent)
            largestLog = std::max(largestLog, size);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(writer.wait(0)) << "the writer ended by itself: " << writer.exitCode();
    writer.terminate(9);
    EXPECT_TRUE(writer.wait(10000));

    const int last = lastWritten();
    EXPECT_GE(last, static_cast<int>(kWrites));
    setenv("QAN_HOME", home.c_str(), 1);
    registryCloseStore();
    {
        Key key;
        EXPECT_EQ(regOpenKey(HKEY_CURRENT_USER, kEndlessKey, KEY_READ, key.out()), ERROR_SUCCESS);
        for (int i = 0; i <= last; ++i) {
            std::string value(4096, '\0');
            DWORD size = static_cast<DWORD>(value.size());
            const DWORD e = regQueryValue(key.get(), ("v" + std::to_string(i)).c_str(), nullptr, value.data(), &size);
            value.resize(size ? size - 1 : 0);
            if (e != ERROR_SUCCESS || value != endlessValue(i)) {
                ADD_FAILURE() << "value " << i << " of " << last << " written: error " << e;
                break;
            }
        }
    }
    registryCloseStore();
    setenv("QAN_HOME", qantest::dataHome().c_str(), 1);
    return largestLog;
}

// A process that writes and writes, as a server does over its life, keeps
// the store's log small: it is copied back and cut short as it goes, not
// left at many times the store's size. Killed at some moment, the process
// loses none of the values it was told were kept.
TEST(RegistryStore, ALongWriterKeepsItsLogSmallAndAKillLosesNothingKept)
{
    constexpr std::uintmax_t kLogBound = 1 << 20;   // SQLite's defaults let it grow to 4 MiB
    EXPECT_LE(killTheWriterAndReadBack(false), kLogBound);
}

// A writer whose changes wait for its scope's sync (a first start), killed
// before the sync, has every change it made whole in the store: each was
// written into the log, whole, before its call returned.
TEST(RegistryStore, AWriterKilledWhileItsChangesWaitForItsScopesSyncLosesNoneOfThem)
{
    killTheWriterAndReadBack(true);
}

// Changes made inside a SharedSyncs are made durable by the scope's sync:
// the store's log is synced once for all of them rather than once a change
// (and at each copy of the log back into the store, every 128 pages, which
// keeps the log's file small). A change that leaves the store as it was (a
// value set to what it holds, a key that is there) syncs nothing, inside a
// scope or not; outside one every change is synced before its call returns.
TEST(RegistryStore, ChangesShareTheSyncOfTheCallersScopeAndNoChangeSyncsNothing)
{
    constexpr int kValues = 300;
    const std::string path = testPath();
    registryCloseStore();   // opened again through the counting file layer
    hftest::CountedLogSyncs counted;
    struct CloseStore {
        ~CloseStore() { registryCloseStore(); }   // before the file layer goes
    } closeStore;
    const auto writeAll = [&](const std::string& text) {
        Key key;
        ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS, key.out(), nullptr), ERROR_SUCCESS);
        for (int i = 0; i < kValues; ++i)
            ASSERT_EQ(setString(key.get(), ("v" + std::to_string(i)).c_str(), text + std::to_string(i)), ERROR_SUCCESS);
    };
    struct Case {
        const char* what;
        bool shared;
        const char* text;
        int atLeast, atMost;
    } cases[] = {
        {"new values, each alone", false, "alone", kValues, 2 * kValues},
        {"changed values in a scope", true, "shared", 1, kValues / 20},
        {"the same values again, each alone", false, "shared", 0, 0},
        {"the same values again in a scope", true, "shared", 0, 0},
    };
    for (const Case& c : cases) {
        const int before = counted.syncs();
        {
            std::optional<SharedSyncs> scope;
            if (c.shared)
                scope.emplace();
            writeAll(c.text);
            if (c.shared) {
                const int unsynced = counted.syncs();
                EXPECT_EQ(scope->sync(), 0) << c.what;
                EXPECT_EQ(counted.syncs(), unsynced + (c.atLeast ? 1 : 0)) << c.what << ": the scope's sync";
            }
        }
        std::printf("%s: %d syncs of the log\n", c.what, counted.syncs() - before);
        EXPECT_GE(counted.syncs() - before, c.atLeast) << c.what;
        EXPECT_LE(counted.syncs() - before, c.atMost) << c.what;
    }
    registryCloseStore();
    Key key;
    ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ, key.out()), ERROR_SUCCESS);
    for (int i = 0; i < kValues; i += 37)
        EXPECT_EQ(readString(key.get(), ("v" + std::to_string(i)).c_str()), "shared" + std::to_string(i));
}

// A fresh installation whose programs start together: each process's first
// call opens a store that is not there yet, and none of their calls fails.
TEST(RegistryStore, ProcessesStartedTogetherOnAnEmptyDataHomeAllSucceed)
{
    constexpr int kProcesses = 16;
    const std::filesystem::path home = qantest::freshFolder();
    const std::string start = (home / "start").string();
    Process helpers[kProcesses];
    for (auto& helper : helpers)
        ASSERT_EQ(helper.start({QAN_TEST_HELPER, "registry", home.string(), start, "5"}), ERROR_SUCCESS);
    std::fclose(std::fopen(start.c_str(), "w"));
    for (auto& helper : helpers) {
        ASSERT_TRUE(helper.wait(60000));
        EXPECT_EQ(helper.exitCode(), 0u) << "calls that failed in process " << helper.id();
    }
    EXPECT_TRUE(std::filesystem::exists(home / "registry" / "registry.db"));
}

// The store is the user's alone even when the program that makes it first
// runs with a permissive umask.
TEST(RegistryStore, IsTheUsersAloneWhateverTheUmask)
{
    registryCloseStore();
    const qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder().string());
    const mode_t before = ::umask(022);
    {
        Key key;
        EXPECT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\QanTests\\Umask", KEY_ALL_ACCESS, key.out(), nullptr),
                  ERROR_SUCCESS);
    }
    ::umask(before);
    registryCloseStore();
    for (const std::string& made : {registryFolder(), registryFolder() + "/registry.db"}) {
        struct stat st{};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 077, 0u) << made << " mode " << std::oct << (st.st_mode & 0777);
    }
}

// The first call of a process that finds another process writing to a store
// not yet set up waits for it, as every later call does.
TEST(RegistryStore, FirstOpeningWaitsForAnotherWriter)
{
    registryCloseStore();
    const qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder().string());
    ASSERT_EQ(createDirectory(registryFolder()), ERROR_SUCCESS);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((registryFolder() + "/registry.db").c_str(), &other), SQLITE_OK);
    // Like every writer of the store, the other one waits for a read lock
    // that the opening call holds for a moment at each try.
    sqlite3_busy_timeout(other, 10000);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    DWORD result = ERROR_GEN_FAILURE;
    std::thread first([&] {
        Key key;
        result = regCreateKey(HKEY_CURRENT_USER, "Software\\QanTests\\First", KEY_ALL_ACCESS, key.out(), nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    first.join();
    sqlite3_close(other);
    EXPECT_EQ(result, ERROR_SUCCESS);
    registryCloseStore();
}

TEST(RegistryStore, ValuesSurviveARestart)
{
    const std::string path = testPath();
    {
        Key key;
        ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WRITE, key.out(), nullptr), ERROR_SUCCESS);
        ASSERT_EQ(setDword(key.get(), "Count", 42), ERROR_SUCCESS);
    }
    registryCloseStore();
    Key key;
    ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, key.out()), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    ASSERT_EQ(regQueryValue(key.get(), "count", nullptr, &value, &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 42u);
    // The roots are separate trees.
    Key other;
    EXPECT_EQ(regOpenKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ, other.out()), ERROR_FILE_NOT_FOUND);
}

// A reader keeps what it read while the store's mark stays: the mark holds
// while nothing is written and moves with this process's writes, another
// process's commits and the store opened again.
TEST(RegistryStore, ItsMarkMovesWithEveryChangeFromAnyProcess)
{
    const std::string path = testPath();
    Key key;
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS, key.out(), nullptr), ERROR_SUCCESS);
    const auto first = regStoreVersion();
    ASSERT_TRUE(first);
    EXPECT_EQ(readString(key.get(), "Missing"), "<missing>");
    EXPECT_EQ(regStoreVersion(), first) << "a read moved the mark";

    ASSERT_EQ(setDword(key.get(), "Count", 1), ERROR_SUCCESS);
    const auto written = regStoreVersion();
    EXPECT_NE(written, first) << "this process's write";

    regDeleteTree(HKEY_CURRENT_USER, kSharedKey);
    const auto beforeOther = regStoreVersion();
    setenv("QAN_REGISTRY_TEST_HOME", qantest::dataHome().c_str(), 1);
    setenv("QAN_REGISTRY_TEST_WRITER", "other", 1);
    Process writer;
    ASSERT_EQ(writer.start({moduleFileName(ModuleHandle{}), "--gtest_filter=RegistryStoreWriter.*"}), ERROR_SUCCESS);
    unsetenv("QAN_REGISTRY_TEST_WRITER");
    unsetenv("QAN_REGISTRY_TEST_HOME");
    ASSERT_TRUE(writer.wait(120000));
    ASSERT_EQ(writer.exitCode(), 0u);
    EXPECT_NE(regStoreVersion(), beforeOther) << "another process's commits";

    const auto beforeRestart = regStoreVersion();
    registryCloseStore();
    EXPECT_NE(regStoreVersion(), beforeRestart) << "the store opened again";
}

// The mark is answered without the store's lock while nothing is committed:
// each commit of another connection moves it, one after another, also after
// the store's log was emptied into it and begun again.
TEST(RegistryStore, ItsMarkMovesWithEachCommitOfAnotherConnection)
{
    Key key;
    ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, testPath().c_str(), KEY_ALL_ACCESS, key.out(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setDword(key.get(), "MarkRound", 0), ERROR_SUCCESS);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((registryFolder() + "/registry.db").c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    auto mark = regStoreVersion();
    ASSERT_TRUE(mark);
    for (int round = 0; round < 6; ++round) {
        EXPECT_EQ(regStoreVersion(), mark) << "nothing committed, round " << round;
        if (round % 2) {
            ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // The log emptied and begun again may move it; then it holds.
        mark = regStoreVersion();
        EXPECT_EQ(regStoreVersion(), mark) << "nothing committed since the checkpoint, round " << round;
        ASSERT_EQ(sqlite3_exec(other, "UPDATE registry_values SET type = type + 1 WHERE name = 'MarkRound'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const auto moved = regStoreVersion();
        ASSERT_TRUE(moved);
        EXPECT_NE(moved, mark) << "another connection's commit, round " << round;
        mark = moved;
    }
    sqlite3_close(other);
}

} // namespace

// A damaged store whose root row names one of the root's own keys as its
// parent: deleting that key's tree ends, and deletes that tree alone. The
// walk down the tree once went round the loop for ever; the deletion runs in
// a child process, so that a loop fails the test instead of hanging it.
TEST(RegistryStore, DeletingATreeEndsWhenTheStoreLoopsAndKeepsTheRestOfTheRoot)
{
    registryCloseStore();
    const qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder("registry-loop").string());
    {
        Key below, other;
        ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Software\\Below", KEY_ALL_ACCESS, below.out(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(regCreateKey(HKEY_CURRENT_USER, "Other", KEY_ALL_ACCESS, other.out(), nullptr), ERROR_SUCCESS);
        ASSERT_EQ(setString(other.get(), "Kept", "yes"), ERROR_SUCCESS);
    }
    registryCloseStore();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((registryFolder() + "/registry.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE registry_keys SET parent = (SELECT id FROM registry_keys WHERE name = 'Below') "
                           "WHERE id = 2",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const auto deletion = [] { return regDeleteTree(HKEY_CURRENT_USER, "Software") == ERROR_SUCCESS ? 0 : 1; };
    ASSERT_TRUE(qantest::endsInAChild(deletion, std::chrono::seconds(10))) << "the deletion did not end, or failed";
    Key gone, other;
    EXPECT_EQ(regOpenKey(HKEY_CURRENT_USER, "Software", KEY_READ, gone.out()), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(regOpenKey(HKEY_CURRENT_USER, "Other", KEY_READ, other.out()), ERROR_SUCCESS);
    EXPECT_EQ(readString(other.get(), "Kept"), "yes");
    registryCloseStore();
}

// The libFuzzer program's seeds and finds, each the store's database file in
// a data home of its own.
TEST(RegistryStore, EverySeedIsReadWithoutFault)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_REGISTRY_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        plat::registryCloseStore();
        const qantest::ScopedEnvironment home("QAN_HOME", qantest::freshFolder("registry-seed").string());
        registryfuzz::readStore(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    plat::registryCloseStore();
    EXPECT_GE(seeds, 2);
}
