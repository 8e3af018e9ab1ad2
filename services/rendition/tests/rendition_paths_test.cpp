// services/rendition/tests/rendition_paths_test.cpp — the ways a rendition
// request can end besides a rendition stored: held by its inactive
// configuration or by a plug-in with its message, failed for a PDF without
// its generator, for a configuration without outputs or one that does not
// exist, for a user-defined plug-in that made no file; and the user-defined
// rendition from the file its plug-in made.

#include "services/rendition/tests/renditionlibrary.h"

using namespace rendtest;

TEST(RenditionService, HoldsFailsAndRendersByPlugin)
{
    Server server;
    ASSERT_FALSE(server.url().empty()) << server.output();
    XmlLibrary from("RendPaths", server.url());
    ASSERT_NE(from.driver(), nullptr);
    from.addClass("Spec");
    const fs::path out = qantest::freshFolder("rendition-out");
    addRendition(from, "Resting", 6, {}, [](RenditionCfg& r) { r.dwType |= 2u << 4; });
    addRendition(from, "Pdf", 0);
    addRendition(from, "NoOutputs", 6);
    // Plug-ins: one that makes the rendition file where the service asks,
    // one that makes nothing, one that holds its request with a message.
    const std::string answer = "sed -i 's/^ReturnStatus=.*/ReturnStatus=3\\r/; s/^ReturnMsg=.*/ReturnMsg=waits for review\\r/' \"$1\"\n";
    addSleeperPlugin(from, "Maker", writeScript("maker", "out=$(sed -n 's/^TempFileSpec=//p' \"$1\" | tr -d '\\r')\n"
                                                          "echo made > \"$out\"\n"));
    addSleeperPlugin(from, "Silent", writeScript("silent", "exit 0\n"));
    addSleeperPlugin(from, "Holder", writeScript("holder", answer));
    for (const char* name : {"Made", "Unmade"})
        addRendition(from, name, 4, {}, [&](RenditionCfg& r) { put(r.rendition.achText, name == std::string("Made") ? "Maker" : "Silent"); });
    addFolderOutput(from, "MadeFolder", (out / "made").string());
    for (const char* name : {"Made", "Unmade"})
        link(from, vyxDmObjTypeRenditionCfg, name, vyxDmObjTypeRenditionOutputCfg, "MadeFolder");
    addRendition(from, "Reviewed", 6, {}, [](RenditionCfg& r) { put(r.names1[0], "Holder"); });
    // A folder output whose property value leads out of its folder fails
    // every time it is tried.
    addRendition(from, "Escaping", 6);
    addFolderOutput(from, "EscapingFolder", (out / "escaping").string() + "/%DcTitle%");
    link(from, vyxDmObjTypeRenditionCfg, "Escaping", vyxDmObjTypeRenditionOutputCfg, "EscapingFolder");


    serveLibrary(from, server.url());
    Supervised::install();
    Supervised service;
    ASSERT_NE(service.pid(), 0) << service.output();
    const auto log = [&] { return sessionLog(from.name()) + service.output(); };

    // An inactive configuration holds its request (state 2, no holder); a
    // PDF and another configuration without outputs, and one
    // that does not exist fail their requests, which the errored pass puts
    // back into the queue: none is lost.
    const DocId other = from.add("Spec", {{"DcTitle", "other"}}, "other.dwg", "other");
    for (const char* cfg : {"Resting", "Pdf", "NoOutputs", "Missing", "Made", "Unmade", "Reviewed"})
        ASSERT_EQ(render(from, other, cfg), S_OK) << cfg;
    const DocId escaping = from.add("Spec", {{"DcTitle", "../../outside"}}, "escaping.dwg", "escaping");
    ASSERT_EQ(render(from, escaping, "Escaping"), S_OK);
    // So does one whose value names a link that someone who may write to
    // the output folder put there, leading out of it.
    fs::create_directories(out / "escaping");
    fs::create_directories(out / "linked-to");
    fs::create_directory_symlink(out / "linked-to", out / "escaping" / "linked");
    const DocId linked = from.add("Spec", {{"DcTitle", "linked"}}, "linked.dwg", "linked");
    ASSERT_EQ(render(from, linked, "Escaping"), S_OK);
    ASSERT_TRUE(eventually([&] {
        const std::string text = sessionLog(from.name());
        return text.find("The rendition configuration NoOutputs has no outputs.") != std::string::npos &&
               text.find("Reading the queue configuration failed") != std::string::npos &&
               text.find("The request is held until its configuration is active again.") != std::string::npos &&
               text.find("The request is marked as errored.") != std::string::npos &&
               text.find("The rendition plug-in made no file") != std::string::npos &&
               text.find("The plug-in made the request inactive.") != std::string::npos;
    })) << log();
    // The user-defined rendition: the plug-in's file in the output folder.
    ASSERT_TRUE(eventually([&] {
        for (const auto& entry : fs::directory_iterator(out / "made"))
            return readAll(entry.path()) == "made\n";
        return false;
    })) << log();
    // The requests that fail for good are tried again, less and less often:
    // not on every pass (once a second here). Each try comes with a cycle of
    // the service over the queue, in which this request is the last.
    const auto tries = [&](const std::string& what) {
        const std::string text = sessionLog(from.name());
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    const std::string escaped = "The value ../../outside would lead out of the output folder";
    ASSERT_TRUE(eventually([&] { return tries(escaped) >= 2; })) << log();
    const std::size_t before = tries(escaped);
    std::this_thread::sleep_for(12s);
    EXPECT_LE(tries(escaped), before + 4) << log();
    EXPECT_TRUE(eventually([&] { return tries(escaped) >= before + 1; })) << "still tried again" << log();
    EXPECT_FALSE(fs::exists(out / "outside"));
    EXPECT_TRUE(eventually([&] { return tries("The value linked would lead out of the output folder") >= 1; })) << log();
    EXPECT_TRUE(fs::is_empty(out / "linked-to"));
    // Each failure is in the service's event log too, with its reason, for
    // a library whose session log is off.
    const std::string events = fileText(qantest::dataHome() / "logs" / (std::string(kService) + ".events.log"));
    EXPECT_NE(events.find("Warning, 111, A rendition by NoOutputs failed: The rendition configuration NoOutputs has "
                          "no outputs."),
              std::string::npos)
        << events;
    std::map<std::string, LONG> states;
    for (const RendRequest& r : storedRequests(from))
        states[r.achName3] = r.lValue3 & 0xF;
    EXPECT_EQ(states.size(), 7u) << "the user-defined rendition's request is done";
    EXPECT_EQ(states["Resting"], 2);
    EXPECT_EQ(states["Reviewed"], 2);
    for (const RendRequest& r : storedRequests(from)) {
        if (std::string(r.achName3) == "Resting") {
            EXPECT_STREQ(r.achName4, "") << "a held request has no holder";
        }
        if (std::string(r.achName3) == "Reviewed") {
            EXPECT_STREQ(r.achText2, "waits for review") << "the plug-in's message";
        }
    }
}
