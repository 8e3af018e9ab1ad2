// The plug-in support library: installed plug-in versions, plug-in
// programs started with their request file, the client plug-in INI file and
// plug-in command lines.

#include "library/plugin/plginternal.h"

#include "core/objects/session/docid.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "library/plugin/tests/plugin_test_support.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using plugintest::readText;

// Runs the plug-in library against real INI files, a real shell script and real environment
// variables, then checks what landed on disk or came back as text. The version and client file
// tests write through the library and read the result with readText. The command line tests
// compare expanded strings or argument vectors. Document ids are parsed by docId and gathered in a
// DocIdList, whose order decides the order in which the library writes or joins them.
DocId docId(LONG type, const char* text)
{
    DocId id{};
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
    // value; on a parse failure the test is marked failed and goes on with whatever id holds.
    EXPECT_EQ(vyxdmobj_DocIdFromString(type, &id, text, ':'), S_OK) << text;
    return id;
}

// A document id list of the given ids; freed with the object.
struct DocIdList {
    utlVyxList list{};
    explicit DocIdList(std::initializer_list<DocId> ids)
    {
        for (const DocId& id : ids)
            EXPECT_EQ(vyxdmobj_DocIdListAddObject(&list, &id), S_OK);
    }
    ~DocIdList() { vyxdmobj_DocIdListFree(&list); }
};

TEST(PluginVersions, KeptInTheVersionFile)
{
    char path[261] = {};
    ASSERT_EQ(vyxdmplg_buildLocalIniFileName(path), S_OK);
    EXPECT_EQ(fs::path(path), qantest::dataHome() / "QanPlugin.Ini");
    EXPECT_EQ(vyxdmplg_buildLocalIniFileName(nullptr), E_FAIL);
    // A file left from an earlier run would make the first read succeed, so the missing-file case
    // needs it gone.
    fs::remove(path);

    // Starts non-zero so that the check for 0 proves a failed read still clears the output.
    LONG version = 9;
    EXPECT_EQ(vyxdmplg_readLocalPluginCfgVersion(&version, "Viewer"), E_FAIL);
    EXPECT_EQ(version, 0);
    // The comparison gives the passed version minus the stored one. With no file the stored one
    // counts as 0, so 7 - 0 = 7; after 7 is stored, passing 7 gives 0 and passing 9 gives 2.
    EXPECT_EQ(vyxdmplg_compareLocalPluginCfgVersion(7, "Viewer"), 7);

    ASSERT_EQ(vyxdmplg_writeLocalPluginCfgVersion(7, "Viewer"), S_OK);
    EXPECT_NE(readText(path).find("Viewer_VersionId=7"), std::string::npos);
    EXPECT_EQ(vyxdmplg_compareLocalPluginCfgVersion(7, "Viewer"), 0);
    EXPECT_EQ(vyxdmplg_compareLocalPluginCfgVersion(9, "Viewer"), 2);
    // Once the file exists, a plug-in without an entry reads as version 0 with S_OK, unlike the
    // E_FAIL of a missing file.
    EXPECT_EQ(vyxdmplg_readLocalPluginCfgVersion(&version, "Other"), S_OK);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(vyxdmplg_writeLocalPluginCfgVersion(1, nullptr), E_FAIL);
    EXPECT_EQ(vyxdmplg_readLocalPluginCfgVersion(nullptr, "Viewer"), E_FAIL);
}

TEST(PluginPrograms, StartWithTheRequestFileAsOneArgument)
{
    const fs::path folder = qantest::freshFolder();
    const fs::path program = folder / "plugin.sh";
    const fs::path answer = folder / "answer.txt";
    {
        // The inner scope closes the stream before the script is started: its text must be
        // flushed, and Linux refuses to execute a file that is still open for writing.
        std::ofstream script(program);
        // Each argument is printed in its own brackets, so a split request path would show as
        // several pairs. The output is renamed into place only when complete, so the waiting loop
        // cannot read half an answer.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" << answer.string() << ".tmp'\n"
               << "mv '" << answer.string() << ".tmp' '" << answer.string() << "'\n";
    }
    fs::permissions(program, fs::perms::owner_all);

    // The name holds a space, quotes, a command substitution and a semicolon; if a shell parsed
    // it, it would be split or run. The file need not exist, as the script only prints its name.
    const std::string ini = (folder / "request \"x\" $(touch pwned) ; y.ini").string();
    ASSERT_EQ(vyxdmplg_processPluginCommand(program.string().c_str(), ini.c_str(), nullptr), S_OK);
    // The answer may appear after the call has returned, so it is polled for up to 6000 sleeps of
    // 10 ms, about a minute. If it never comes, readText gives an empty string and the comparison
    // below fails.
    for (int i = 0; i < 6000 && !fs::exists(answer); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readText(answer), "[" + ini + "]");
    EXPECT_FALSE(fs::exists(folder / "pwned"));

    EXPECT_NE(vyxdmplg_processPluginCommand((folder / "missing").string().c_str(), "", nullptr), S_OK);
    EXPECT_EQ(vyxdmplg_processPluginCommand("", "x.ini", nullptr), E_INVALIDARG);
}

TEST(PluginCommandLines, ExpandNames)
{
    DocIdList ids{docId(2, "ITEM1:V1"), docId(2, "ITEM2:V3")};
    qantest::ScopedEnvironment variable("QAN_PLG_TEST_VALUE", "a b");
    std::string install = plat::moduleFolder();
    // The template brings its own separator after %DMInstall%, so trailing slashes are cut to
    // match the expected text.
    while (install.back() == '/')
        install.pop_back();

    // Known names and set environment variables are replaced, while unknown names and a lone
    // percent sign stay as written. DMId matches in either case, but environment names are
    // case-sensitive: the lower-case spelling stays, and the upper-case one right after it still
    // becomes "a b".
    struct Case {
        const char* templateText;
        std::string expected;
    } cases[] = {
        {"%DMInstall%\\bin\\%DMId%", install + "\\bin\\ITEM1:V1, ITEM2:V3"},
        {"x%NoSuchVariable_QanPlg%y", "x%NoSuchVariable_QanPlg%y"},
        {"run 100%", "run 100%"},
        {"%qan_plg_test_value%|%QAN_PLG_TEST_VALUE%", "%qan_plg_test_value%|a b"},
        {"\\dir\\%dmid%", "\\dir\\ITEM1:V1, ITEM2:V3"},
    };
    for (const Case& c : cases) {
        char out[2048] = "untouched";
        ASSERT_EQ(vyxdmplg_expandCmdLineArgs(out, sizeof out, c.templateText, nullptr, &ids.list, nullptr), S_OK);
        EXPECT_EQ(std::string(out), c.expected) << c.templateText;
    }
    // An empty result leaves the output as it was; a long one is cut to its size.
    char out[8] = "same";
    EXPECT_EQ(vyxdmplg_expandCmdLineArgs(out, sizeof out, "", nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(out, "same");
    // Eight bytes hold seven characters and the terminator, so "0123456789" becomes "0123456",
    // still with S_OK.
    EXPECT_EQ(vyxdmplg_expandCmdLineArgs(out, sizeof out, "0123456789", nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(out, "0123456");
}

// Argument boundaries come from the template alone. Quotes, spaces and dashes inside a value stay
// in the argument where the name stood, so the variable gives one argument whether or not the
// template quotes it, and the double space adds no empty one.
TEST(PluginCommandLines, ValuesNeverAddArguments)
{
    DocIdList ids{docId(2, "ITEM 1:V1"), docId(2, "\"ITEM2\":V3")};
    qantest::ScopedEnvironment variable("QAN_PLG_TEST_VALUE", "a \"b\" --delete-all");
    const auto arguments = qanplg::expandCommandLineArguments(
        "viewer.exe \"%QAN_PLG_TEST_VALUE%\"  --ids=%DMId% \"two words\" %QAN_PLG_TEST_VALUE%", {nullptr, &ids.list,
                                                                                                  nullptr});
    EXPECT_EQ(arguments, (std::vector<std::string>{"viewer.exe", "a \"b\" --delete-all",
                                                   "--ids=ITEM 1:V1, \"ITEM2\":V3", "two words",
                                                   "a \"b\" --delete-all"}));
}

TEST(PluginIniFiles, ClientFileHoldsNoPassword)
{
    auto lib = std::make_unique<ClientLib>();
    lib->session.hdr.libType = vyxLibTypeHoldfastMgr;
    std::strcpy(lib->session.hdr.achName, "Main");
    std::strcpy(lib->session.holdfast.achUser, "anna");
    std::strcpy(lib->session.holdfast.achPassword, "SECRET-CIPHER");
    auto cfg = std::make_unique<PluginCfg>();
    std::strcpy(cfg->hdr.achName, "Redline");
    // Only the second document has an identity, so its key must carry the number 2, as
    // DocId_PID_2.
    DocId withPid = docId(3, "ITEM9:2");
    std::strcpy(withPid.id.holdfast.achIdentity, "PID-9");
    DocIdList ids{docId(3, "ITEM8:1"), withPid};

    char path[261] = {};
    ASSERT_EQ(vyxdmplg_clientPluginWriteIniFile(path, cfg.get(), &ids.list, lib.get()), S_OK);
    const std::string text = readText(path);
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_NE(text.find("PluginCfgName=Redline"), std::string::npos) << text;
    EXPECT_NE(text.find("DocId_1=ITEM8:1"), std::string::npos) << text;
    EXPECT_NE(text.find("DocId_PID_2=PID-9"), std::string::npos) << text;
    // Keeping the password out of the file must not wipe it from the caller's own session.
    EXPECT_STREQ(lib->session.holdfast.achPassword, "SECRET-CIPHER");

    DocId back{};
    // Entries count from one: 2 gives ITEM9, and 3 lies past the two documents and fails.
    ASSERT_EQ(vyxdmplg_servicePluginReadDocIdFromIniFile(&back, 2, 3, path), S_OK);
    EXPECT_STREQ(back.id.holdfast.achItemId, "ITEM9");
    EXPECT_EQ(vyxdmplg_servicePluginReadDocIdFromIniFile(&back, 3, 3, path), E_FAIL);
    fs::remove(path);

    // The command line's own file is such a file too.
    char line[2048] = {};
    // The name expands to the path of a file that remains after the call, so the test opens it and
    // then deletes it.
    ASSERT_EQ(vyxdmplg_expandCmdLineArgs(line, sizeof line, "%DMPluginFile%", cfg.get(), &ids.list, lib.get()), S_OK);
    EXPECT_EQ(fs::path(line).extension(), ".ini");
    EXPECT_EQ(readText(line).find("SECRET"), std::string::npos);
    fs::remove(line);
}

} // namespace
