// server/commands/documents/tests/downloads_test.cpp — support files (234) and
// plug-in downloads (229) the client's way (driver → QanCmdS → QanCdTwS),
// what the client downloads compared with what the server holds.

#include "server/commands/documents/tests/xmltest.h"

#include "core/objects/records/cfgrecords2.h"
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace cdtwstest;
using namespace xmltest;

namespace {

constexpr LONG kPlugin = 229;
constexpr LONG kSupportFiles = 234;
// The version test compares against this exact code, while the other refused plug-in downloads
// only have to fail with some code.
constexpr HRESULT kVersionDiffers = plat::hresult(0x80044814);

using Files = std::map<std::string, std::string>;

class Downloads : public RealDocuments {
protected:
    // Sends the command; the result and what the client downloads.
    HRESULT fetch(Command& command, Files* files)
    {
        // The transfer goes through download whatever the result was, and the caller's map is
        // replaced as a whole. A test can therefore reuse one map, and an empty map after a
        // refused command means that this command sent nothing.
        Reply reply;
        send(driver.get(), command, nullptr, reply);
        *files = download(reply.transfer);
        return reply.hr;
    }
};

} // namespace

TEST_F(Downloads, SupportFilesComeOnlyFromTheSupportFolder)
{
    const fs::path support = fs::path(plat::dataHome()) / "daveruva" / "support";
    fs::create_directories(support / "sub");
    writeFile(support / "readme.txt", "read me");
    writeFile(support / "Setup.ini", "[setup]");
    writeFile(support / "sub" / "inner.txt", "inner");
    // This file exists one level above the support folder, so when "../secret.txt" brings nothing,
    // that is a refusal and not just a missing file.
    writeFile(support.parent_path() / "secret.txt", "outside the support folder");

    Command command(kSupportFiles);
    // Of the nine names only the two plain ones of existing files may come back. The others climb
    // out with either slash, name a file in a subfolder, name the parent folder, give an absolute
    // path or a drive prefix, or have no file.
    RequestedFiles requested(command, {"readme.txt", "../secret.txt", "..\\secret.txt", "sub/inner.txt", "..",
                                       (support.parent_path() / "secret.txt").c_str(), "C:secret.txt", "missing.txt",
                                       "Setup.ini"});
    Files files;
    // Names that are left out do not fail the command. The maps are compared whole, so one file
    // too many breaks the test just as a missing one does.
    EXPECT_EQ(fetch(command, &files), S_OK);
    EXPECT_EQ(files, (Files{{"readme.txt", "read me"}, {"Setup.ini", "[setup]"}}));

    // Without a list of requested files the command itself fails, unlike a list with unusable
    // names.
    Command withoutList(kSupportFiles);
    EXPECT_EQ(fetch(withoutList, &files), E_FAIL);
    EXPECT_TRUE(files.empty());
}

TEST_F(Downloads, PluginFilesAreTheRequestedFilesOfTheConfiguration)
{
    const fs::path folder = scratch / "plugins";
    fs::create_directories(folder);
    writeFile(folder / "viewer.dll", "viewer module");
    writeFile(folder / "viewer.ini", "viewer settings");

    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypePluginCfg, nullptr), S_OK);
    std::strcpy(object->hdr.achName, "Viewer");
    // The configuration lists gone.dll, but no such file was written to the folder; this separates
    // being listed from being there.
    for (const char* name : {"viewer.dll", "viewer.ini", "gone.dll"}) {
        PluginFileEntry file{};
        std::strcpy(file.achText1, name);
        std::snprintf(file.achText2, sizeof file.achText2, "%s", folder.c_str());
        vyxutil_utlVyxListAdd(&reinterpret_cast<PluginCfg*>(object)->files, &file, sizeof file);
    }
    ASSERT_EQ(driver->writeObject(object), S_OK);
    vyxdmobj_ObjectFree(object);
    vyxdmobj_ObjectAllocFree(&object);

    Command command(kPlugin);
    // Operation 1 takes the name of a configuration, which follows 20 bytes into the arguments and
    // must match the object written above.
    command.at<LONG>(kArgs) = 1;
    std::strcpy(command.text(kArgs + 20), "Viewer");
    // Each request tests one rule: VIEWER.DLL differs from its entry only in case, gone.dll is
    // listed but has no file, and other.dll is not listed. viewer.ini is listed and present but
    // not requested, so it must stay out too. The file arrives under the configuration's spelling.
    RequestedFiles requested(command, {"VIEWER.DLL", "gone.dll", "other.dll"});
    Files files;
    EXPECT_EQ(fetch(command, &files), S_OK);
    EXPECT_EQ(files, (Files{{"viewer.dll", "viewer module"}})) << "by name, case aside; missing files left out";

    struct Case {
        const char* what;
        LONG operation;
        const char* configuration;
        bool list;
        HRESULT expected;
    } cases[] = {
        {"nothing to send", 3, "", false, S_OK},
        {"an unknown operation", 4, "", true, E_FAIL},
        {"no requested files", 1, "Viewer", false, E_FAIL},
        {"product files without a list", 2, "", false, E_FAIL},
        {"a configuration that is not there", 1, "Missing", true, E_FAIL},
    };
    for (const Case& c : cases) {
        Command other(kPlugin);
        other.at<LONG>(kArgs) = c.operation;
        std::strcpy(other.text(kArgs + 20), c.configuration);
        // Declared outside the if so that a requested list still exists when the command is sent.
        std::unique_ptr<RequestedFiles> list;
        if (c.list)
            list = std::make_unique<RequestedFiles>(other, std::initializer_list<const char*>{"viewer.dll"});
        const HRESULT hr = fetch(other, &files);
        // Success must be exactly S_OK; an expected E_FAIL stands for any failure code.
        if (c.expected == S_OK)
            EXPECT_EQ(hr, S_OK) << c.what;
        else
            EXPECT_TRUE(FAILED(hr)) << c.what << ": " << std::hex << hr;
        EXPECT_TRUE(files.empty()) << c.what;
    }
}

TEST_F(Downloads, ProductFilesOfAnotherVersionAreRefused)
{
    Command command(kPlugin);
    command.at<LONG>(kArgs) = 2;
    command.at<LONG>(kArgs + 4) = 1;
    command.at<DWORD>(kArgs + 8) = 9999;   // a client version no server has
    // A list is given because operation 2 also fails without one; this way the version is what
    // decides the result.
    RequestedFiles requested(command, {"QanObj"});
    Files files;
    EXPECT_EQ(fetch(command, &files), kVersionDiffers);
    EXPECT_TRUE(files.empty());
}
