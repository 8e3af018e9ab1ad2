// services/rendition/tests/rendition_kill_test.cpp — the rendition service
// and its queue's switch in the service configuration, and the service
// killed in the middle of a request and started again: the request is done
// once and nothing half-stored is left.

#include "services/rendition/tests/renditionlibrary.h"

#include "platform/procstat.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

using namespace rendtest;

namespace {

// What a copying process pid appends to a part file's name.
std::string partSuffixOf(pid_t pid)
{
    const std::optional<plat::ProcStat> stat = plat::readProcStat(pid);
    return ".part" + std::to_string(pid) + "-" + std::to_string(stat ? stat->start : 0);
}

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

// Killed between the copy into the output folder and its rename, the
// service leaves its part file; the next run's copy into that folder
// removes it, and leaves the part file of a copy still under way. A part
// file is known by its process's id and start: a killed copy's goes though
// its id has been given to a process that runs.
TEST(RenditionService, TheNextRunRemovesThePartFileOfAKilledCopy)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary from("RendPart", server.url());
    ASSERT_NE(from.driver(), nullptr);
    from.addClass("Spec");
    const fs::path out = qantest::freshFolder("rendition-part") / "copies";
    addRendition(from, "Copy", 6);
    addFolderOutput(from, "CopyFolder", out.string());
    link(from, vyxDmObjTypeRenditionCfg, "Copy", vyxDmObjTypeRenditionOutputCfg, "CopyFolder");
    serveLibrary(from, server.url());
    Supervised::install();
    const fs::path budget = qantest::freshFolder("rendition-part-budget") / "kills";
    writeText(budget, "1\n");
    const auto partFiles = [&] {
        std::vector<std::string> parts;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(out, ec))
            if (entry.path().filename().string().find(".part") != std::string::npos)
                parts.push_back(entry.path().filename().string());
        return parts;
    };

    auto service = std::make_unique<Supervised>(std::vector<std::pair<std::string, std::string>>{
        {"QAN_TEST_KILL_AT", "rendition-copied"}, {"QAN_TEST_KILL_BUDGET", budget.string()}});
    ASSERT_NE(service->pid(), 0) << service->output();
    const DocId first = from.add("Spec", {{"DcTitle", "first"}}, "first.dwg", "first");
    ASSERT_EQ(render(from, first, "Copy"), S_OK);
    EXPECT_FALSE(service->child().waitFor(std::string(kService) + " ended").empty()) << service->output();
    service.reset();
    ASSERT_EQ(partFiles().size(), 1u) << "the killed copy's part file";
    EXPECT_FALSE(fs::exists(out / "first.dwg"));
    // A copy under way in a running process keeps its part file.
    const std::string alive = ".other.dwg" + partSuffixOf(::getpid());
    writeText(out / alive, "under way");
    // A killed copy's, whose id this process was given since.
    const unsigned long long start = plat::readProcStat(::getpid())->start;
    writeText(out / (".older.dwg.part" + std::to_string(::getpid()) + "-" + std::to_string(start - 1)), "killed");

    service = std::make_unique<Supervised>();
    ASSERT_NE(service->pid(), 0) << service->output();
    ASSERT_TRUE(eventually([&] { return fileText(out / "first.dwg") == "first"; }, 40s))
        << sessionLog(from.name()) << service->output();
    EXPECT_EQ(partFiles(), std::vector<std::string>{alive});
}

// The output folder may be one others write to: a link put under the name
// of the service's part file is not written through, and the rendition
// still lands.
TEST(RenditionService, APartFilesLinkInTheOutputFolderIsNotWrittenThrough)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary from("RendLink", server.url());
    ASSERT_NE(from.driver(), nullptr);
    from.addClass("Spec");
    const fs::path out = qantest::freshFolder("rendition-link") / "copies";
    fs::create_directories(out);
    addRendition(from, "Copy", 6);
    addFolderOutput(from, "CopyFolder", out.string());
    link(from, vyxDmObjTypeRenditionCfg, "Copy", vyxDmObjTypeRenditionOutputCfg, "CopyFolder");
    serveLibrary(from, server.url());
    Supervised::install();
    Supervised service;
    ASSERT_NE(service.pid(), 0) << service.output();
    const fs::path victim = qantest::freshFolder("rendition-victim") / "settings.ini";
    writeText(victim, "kept");
    fs::create_symlink(victim, out / (".plan.dwg" + partSuffixOf(service.pid())));

    const DocId plan = from.add("Spec", {{"DcTitle", "plan"}}, "plan.dwg", "drawn");
    ASSERT_EQ(render(from, plan, "Copy"), S_OK);
    ASSERT_TRUE(eventually([&] { return fileText(out / "plan.dwg") == "drawn"; }, 40s))
        << sessionLog(from.name()) << service.output();
    EXPECT_FALSE(fs::is_symlink(out / "plan.dwg"));
    EXPECT_EQ(fileText(victim), "kept");
}

// A full disk under the service's working folders: the request's error
// names the cause as the system does, not a code. A small file system of
// its own needs the right to mount one.
TEST(RenditionService, AFullDiskIsToldAsTheSystemTellsIt)
{
    const fs::path small = qantest::freshFolder("rendition-full-disk");
    if (::mount("qantest", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary from("RendFull", server.url());
    ASSERT_NE(from.driver(), nullptr);
    from.addClass("Spec");
    addRendition(from, "Copy", 6);
    addFolderOutput(from, "CopyFolder", (qantest::freshFolder("rendition-full-out") / "copies").string());
    link(from, vyxDmObjTypeRenditionCfg, "Copy", vyxDmObjTypeRenditionOutputCfg, "CopyFolder");
    serveLibrary(from, server.url());
    Supervised::install();
    Supervised service({{"TMPDIR", small.string()}});
    ASSERT_NE(service.pid(), 0) << service.output();
    const DocId big = from.add("Spec", {{"DcTitle", "big"}}, "big.dwg", std::string(1 << 20, 'x'));
    ASSERT_EQ(render(from, big, "Copy"), S_OK);
    ASSERT_TRUE(eventually([&] {
        for (const RendRequest& r : storedRequests(from))
            if (std::string(r.achText2).find("No space left on device") != std::string::npos)
                return true;
        return false;
    })) << sessionLog(from.name()) << service.output();
}
