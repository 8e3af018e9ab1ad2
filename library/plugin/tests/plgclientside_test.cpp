// The client-side plug-in protocol: library description, exit return and the
// document's profile through one INI file.

#include "library/plugin/vyxdmplg.h"

#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/util/config.h"
#include "platform/profile.h"
#include "library/plugin/tests/plugin_test_support.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using plugintest::readText;

using plugintest::Profile;

TEST(PluginClientSide, ProfileGoesOutAndUpdatesComeBack)
{
    const fs::path file = qantest::freshFolder() / "exchange.ini";
    CVyxConfigIni ini(file.string().c_str());
    auto lib = std::make_unique<ClientLib>();
    lib->session.hdr.libType = vyxLibTypeHoldfastMgr;
    std::strcpy(lib->session.hdr.achName, "Main");
    std::strcpy(lib->session.holdfast.achUser, "anna");
    std::strcpy(lib->session.holdfast.achGroup, "Design");
    std::strcpy(lib->session.holdfast.achPassword, "SECRET");
    DocId id{};
    ASSERT_EQ(vyxdmobj_DocIdFromString(3, &id, "ITEM5:2", ':'), S_OK);
    std::strcpy(id.achDisplay2, "Drawing");

    Profile profile{{"Title", "Old title"}, {"Number", "A-100"}};
    ClientLib* const record[] = {lib.get()};
    ASSERT_EQ(vyxdmplg_clientsideClientLibInfoWriteToFile(&ini, record), S_OK);
    ASSERT_EQ(vyxdmplg_clientsideDocProfileWriteToFile(&ini, profile.object(), &id, lib.get()), S_OK);
    const std::string text = readText(file);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    for (const char* line : {"User Name=anna", "Group Name=Design", "Id=ITEM5", "Version=2", "ClassName=Drawing",
                             "NumberOfProperties=2", "PropertyLabel_2=Number", "PropertyValue_1=Old title",
                             "PropertyMaxBufferSize_2=20", "PropertyUpdateFlag_2=0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // The plug-in changes the second property.
    plat::profileWriteString("ItemData_1", "PropertyUpdateFlag_2", "1", file.string().c_str());
    plat::profileWriteString("ItemData_1", "PropertyUpdateValue_2", "B-200", file.string().c_str());
    plat::profileWriteString("ItemData_1", "PropertyUpdateValue_1", "ignored", file.string().c_str());
    ASSERT_EQ(vyxdmplg_clientsideDocProfileReadFromFile(profile.object(), 1, &ini), S_OK);
    char value[32] = {};
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, "Number", profile.object()), S_OK);
    EXPECT_STREQ(value, "B-200");
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, "Title", profile.object()), S_OK);
    EXPECT_STREQ(value, "Old title");
    ProfileAttr* number = nullptr;
    ASSERT_EQ(vyxdmobj_DocProfileGetAttrPtr(&number, "Number", profile.object()), S_OK);
    EXPECT_TRUE(number->dwFlags & kProfileAttrApply);

    EXPECT_EQ(vyxdmplg_clientsideDocProfileWriteToFile(&ini, nullptr, &id, lib.get()), E_FAIL);
}

// The openings of a file while body runs, counted through inotify (an open
// and its close alternate, so that no two events merge).
template <class Body>
int opensOf(const fs::path& file, Body body)
{
    const int watcher = inotify_init1(IN_NONBLOCK);
    EXPECT_GE(watcher, 0);
    EXPECT_GE(inotify_add_watch(watcher, file.c_str(), IN_OPEN | IN_CLOSE), 0);
    body();
    int opens = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = read(watcher, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opens += (event->mask & IN_OPEN) ? 1 : 0;
            at += sizeof(inotify_event) + event->len;
        }
    close(watcher);
    return opens;
}

TEST(PluginClientSide, UpdatesAreReadFromWhatTheFileHoldsInOneRead)
{
    // The count a plug-in leaves is only a bound: a file that claims the
    // largest count and holds three updates is read at once, and once.
    struct Case {
        const char* count;
        const char* status;
    } cases[] = {{"2147483647", "Released"}, {"70000", "Released"}, {"69999", "Draft"}, {"-1", "Draft"}};
    for (const Case& c : cases) {
        const fs::path file = qantest::freshFolder() / "answer.ini";
        std::ofstream(file, std::ios::binary) << "[ItemData_1]\r\n"
                                              << "NumberOfProperties=" << c.count << "\r\n"
                                              << "PropertyLabel_1=Title\r\nPropertyUpdateFlag_1=1\r\n"
                                              << "PropertyUpdateValue_1=New title\r\n"
                                              << "PropertyLabel_2=Number\r\nPropertyUpdateFlag_2=0\r\n"
                                              << "PropertyUpdateValue_2=not flagged\r\n"
                                              << "PropertyLabel_3=Number\r\nPropertyUpdateFlag_3= 1\r\n"
                                              << "PropertyUpdateValue_3=N-3\r\n"
                                              << "PropertyLabel_4=Title\r\nPropertyUpdateFlag_04=1\r\n"
                                              << "PropertyUpdateValue_4=not the flag of 4\r\n"
                                              << "PropertyLabel_70000=Status\r\nPROPERTYUPDATEFLAG_70000=1\r\n"
                                              << "PropertyUpdateValue_70000=Released\r\n"
                                              << "PropertyUpdateFlag_70000=0\r\n";   // the first key wins
        CVyxConfigIni ini(file.string().c_str());
        Profile profile{{"Title", "Old title"}, {"Number", "A-100"}, {"Status", "Draft"}};
        const auto start = std::chrono::steady_clock::now();
        const int opens = opensOf(file, [&] {
            EXPECT_EQ(vyxdmplg_clientsideDocProfileReadFromFile(profile.object(), 1, &ini), S_OK) << c.count;
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.count;
        EXPECT_EQ(opens, 1) << c.count;
        const bool bounded = std::atol(c.count) >= 3;
        for (const auto& [name, expected] : {std::pair{"Title", bounded ? "New title" : "Old title"},
                                             std::pair{"Number", bounded ? "N-3" : "A-100"},
                                             std::pair{"Status", c.status}}) {
            char value[32] = {};
            ASSERT_EQ(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, name, profile.object()), S_OK);
            EXPECT_STREQ(value, expected) << c.count << " " << name;
        }
    }
}

TEST(PluginClientSide, AnUpdateFlaggedWithoutAValueEmptiesTheProperty)
{
    // A plug-in that flags an update and writes no value (or an empty one)
    // empties the property, which is marked as updated like any other.
    for (const char* valueLine : {"", "PropertyUpdateValue_1=\r\n"}) {
        const fs::path file = qantest::freshFolder() / "answer.ini";
        std::ofstream(file, std::ios::binary) << "[ItemData_1]\r\nNumberOfProperties=1\r\n"
                                              << "PropertyLabel_1=Number\r\nPropertyUpdateFlag_1=1\r\n" << valueLine;
        CVyxConfigIni ini(file.string().c_str());
        Profile profile{{"Title", "Old title"}, {"Number", "A-100"}};
        ASSERT_EQ(vyxdmplg_clientsideDocProfileReadFromFile(profile.object(), 1, &ini), S_OK) << valueLine;
        EXPECT_STREQ(profile.attribute(1).pchValue.get(), "") << valueLine;
        EXPECT_TRUE(profile.attribute(1).dwFlags & kProfileAttrApply) << valueLine;
        EXPECT_STREQ(profile.attribute(0).pchValue.get(), "Old title") << valueLine;
    }
}

TEST(PluginClientSide, ExitReturnRoundTrips)
{
    const fs::path file = qantest::freshFolder() / "exit.ini";
    CVyxConfigIni ini(file.string().c_str());
    PluginExitReturn out{};
    out.lStatus = -3;
    out.lRefreshMode = 2;
    std::strcpy(out.achMessage, "Stamped");
    std::strcpy(out.achFocusProperty, "Title");
    ASSERT_EQ(vyxdmplg_clientsideExitReturnWriteToFile(&ini, &out), S_OK);
    PluginExitReturn in{};
    ASSERT_EQ(vyxdmplg_clientsideExitReturnReadFromFile(&ini, &in), S_OK);
    EXPECT_EQ(in.lStatus, -3);
    EXPECT_EQ(in.lRefreshMode, 2);
    EXPECT_STREQ(in.achMessage, "Stamped");
    EXPECT_STREQ(in.achFocusProperty, "Title");
}

} // namespace
