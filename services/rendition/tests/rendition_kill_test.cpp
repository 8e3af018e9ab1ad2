// services/rendition/tests/rendition_kill_test.cpp — the rendition service
// and its queue's switch in the service configuration, and the service
// killed in the middle of a request and started again: the request is done
// once and nothing half-stored is left.

#include "services/rendition/tests/renditionlibrary.h"

using namespace rendtest;

namespace {

// The service configuration of a service type, its queue on or off.
void switchQueue(XmlLibrary& l, LONG serviceType, bool on)
{
    LONG type = serviceType;
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeServiceCfg, &type), S_OK);
    const DWORD flags = on ? 1u : 0u;
    std::memcpy(reinterpret_cast<BYTE*>(object) + 504, &flags, sizeof flags);
    cdtwstest::writeObject(l.driver(), object);
    vyxdmobj_ObjectAllocFree(&object);
}

} // namespace

TEST(RenditionService, WaitsWhileItsQueueIsOffAndSurvivesAKill)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary from("RendKill", server.url());
    ASSERT_NE(from.driver(), nullptr);
    from.addClass("Spec");
    const fs::path out = qantest::freshFolder("rendition-out");
    const fs::path started = out / "sleeper-starts";
    const fs::path sleeper = qantest::freshFolder("rendition-plugin") / "sleeper.sh";
    writeText(sleeper, "#!/bin/sh\necho started >> '" + started.string() + "'\nsleep 2\n");
    ::chmod(sleeper.c_str(), 0755);
    addSleeperPlugin(from, "Sleeper", sleeper);
    addRendition(from, "Slow", 6, "Sleeper");
    addFolderOutput(from, "SlowFolder", (out / "slow").string());
    link(from, vyxDmObjTypeRenditionCfg, "Slow", vyxDmObjTypeRenditionOutputCfg, "SlowFolder");

    // The rendition queue off in its service configuration; the print
    // service's being off does not stop it.
    switchQueue(from, vyxServiceTypeRendition, false);
    switchQueue(from, vyxServiceTypePrint, false);
    serveLibrary(from, server.url());
    Supervised::install();
    auto service = std::make_unique<Supervised>();
    ASSERT_NE(service->pid(), 0) << service->output();
    const auto log = [&] { return sessionLog(from.name()) + service->output(); };

    const DocId slow = from.add("Spec", {{"DcTitle", "slow"}}, "slow.dwg", "slow");
    ASSERT_EQ(render(from, slow, "Slow"), S_OK);
    ASSERT_TRUE(eventually([&] { return sessionLog(from.name()).find("The queue is stopped") != std::string::npos; }))
        << log();
    EXPECT_FALSE(fs::exists(started));
    EXPECT_EQ(queuedRequests(from), 1u);
    switchQueue(from, vyxServiceTypeRendition, true);

    // Killed while its plug-in works on the request.
    ASSERT_TRUE(eventually([&] { return fs::exists(started); })) << log();
    ::kill(service->pid(), SIGKILL);
    EXPECT_FALSE(service->child().waitFor(std::string(kService) + " ended").empty()) << log();
    service.reset();
    EXPECT_FALSE(fs::exists(out / "slow" / "slow.dwg"));
    EXPECT_EQ(queuedRequests(from), 1u) << "the request stays, in process";
    // The working folder of the killed run's request.
    const auto requestFolders = [&] {
        std::size_t left = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
            if (entry.path().filename().string().rfind(std::string(kService) + "_" + from.name(), 0) == 0)
                for (const auto& inside : fs::directory_iterator(entry.path(), ec))
                    left += inside.is_directory() ? 1 : 0;
        return left;
    };
    EXPECT_EQ(requestFolders(), 1u);

    // Started again: the request is taken over and rendered once.
    service = std::make_unique<Supervised>();
    ASSERT_NE(service->pid(), 0) << service->output();
    ASSERT_TRUE(eventually([&] { return fileText(out / "slow" / "slow.dwg") == "slow"; }, 40s)) << log();
    ASSERT_TRUE(eventually([&] { return queuedRequests(from) == 0; })) << log();
    EXPECT_EQ(fileText(started), "started\nstarted\n") << "the plug-in ran once for each start of the request";
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out / "slow"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no half-copied file beside the rendition";
    // The killed run's request folder went with the restart, and the
    // request's own once it was done.
    EXPECT_TRUE(eventually([&] { return requestFolders() == 0; })) << requestFolders();
}
