// A library's start-up after each login (the scheduled purge of its client
// cache) and its close before each logout (the view folder emptied when the
// client configuration asks for it).

#include "client/commands/tests/clcmdtest.h"

#include "core/objects/records/cfgrecords.h"
#include "tests/support/ui_script.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace clcmdtest;

namespace {

CachePurgeCfg localPurge()
{
    CachePurgeCfg local{};
    vyxcache_clientReadCachePurgeCfg(&local, kLibrary, kCacheHost, "", 1);
    return local;
}

void serverPurge(LONG stamp, LONG mode, DWORD parameter)
{
    CachePurgeCfg server{};
    server.lGeneration = stamp;
    server.schedule.mode = mode;
    server.schedule.dwParameter = parameter;
    ASSERT_EQ(vyxcache_serverWriteCachePurgeCfg(&server, kLibrary), S_OK);
}

// A file of the library's client cache, and whether it is still there (a
// purge deletes the library's cached files).
std::filesystem::path cachedFile()
{
    return std::filesystem::path(plat::dataHome()) / "zevozizi/cache" / kCacheHost / "libs/plant/09_classes/09_marker.dat";
}
bool cachedClassThere() { return std::filesystem::exists(cachedFile()); }

} // namespace

TEST(LibraryStartup, PurgesWhenTheStampsDifferAndOtherwiseAsScheduled)
{
    qantest::UiScript ui;
    auto lib = libraryRecord(true);
    const auto cacheSomething = [] {
        std::filesystem::create_directories(cachedFile().parent_path());
        std::ofstream(cachedFile()) << "cached";
    };

    // First login on this machine: no local settings, the server's stamp is 5.
    serverPurge(5, 0, 0);
    cacheSomething();
    EXPECT_EQ(clcmd::vyxstartupcmd_cmdStartupLibrary(lib.get(), {}), S_OK);
    EXPECT_FALSE(cachedClassThere()) << "a stamp that differs purges at once";
    CachePurgeCfg local = localPurge();
    EXPECT_EQ(local.lGeneration, 5);
    EXPECT_NE(local.lLastPurgeTime, 0);
    const LONG purgedAt = local.lLastPurgeTime;

    // Same stamp, schedule "never": nothing is purged, the history stays.
    cacheSomething();
    EXPECT_EQ(clcmd::vyxstartupcmd_cmdStartupLibrary(lib.get(), {}), S_OK);
    EXPECT_TRUE(cachedClassThere());
    EXPECT_EQ(localPurge().lLastPurgeTime, purgedAt);

    // Mode 2 with the cache session unchanged: no purge, and the local copy
    // keeps its own saved session while taking the server's mode.
    serverPurge(5, 2, 777);
    EXPECT_EQ(clcmd::vyxstartupcmd_cmdStartupLibrary(lib.get(), {}), S_OK);
    local = localPurge();
    EXPECT_EQ(local.schedule.mode, 2);
    EXPECT_NE(local.schedule.dwParameter, 777u) << "the local copy keeps its saved session id";

    // The administrator changes the stamp: the next login purges whatever the schedule.
    serverPurge(6, 0, 0);
    cacheSomething();
    EXPECT_EQ(clcmd::vyxstartupcmd_cmdStartupLibrary(lib.get(), {}), S_OK);
    EXPECT_FALSE(cachedClassThere());
    EXPECT_EQ(localPurge().lGeneration, 6);
    EXPECT_TRUE(ui.windows().empty()) << "nothing asks and no status window is opened";
}

TEST(LibraryClose, EmptiesTheViewFolderOnlyWhenAsked)
{
    qantest::UiScript ui;
    const auto view = qantest::freshFolder("view");
    std::filesystem::create_directories(view / "sub");
    std::ofstream(view / "viewed.txt") << "viewed";
    std::ofstream(view / "sub" / "inner.txt") << "inner";
    for (DWORD flags : {0x0u, 0x4u}) {
        const std::string name = "Viewer Client " + std::to_string(flags);
        Object client(vyxDmObjTypeClientCfg, name);
        client.setWord(1360, flags);
        client.setText(1364, 256, view.string());
        client.store();
        storeLinks({{vyxDmObjTypeClientCfg, nullptr}}, vyxDmObjTypeGroupCfg, "eng", {partial(21, name.c_str())});
        auto lib = libraryRecord(true);
        EXPECT_EQ(clcmd::vyxstartupcmd_cmdCloseLibrary(lib.get(), {}), S_OK);
        EXPECT_TRUE(std::filesystem::exists(view)) << "the folder itself stays";
        EXPECT_EQ(std::filesystem::is_empty(view), flags == 0x4) << flags;
    }
}
