// platform/tests/desktopentry_test.cpp — the host desktop's entries as a
// document is opened with them.

#include "platform/tests/fuzz/desktopentry_input.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The program run is the entry's own: a field code in it once put the
// document (a name from the library) in the program's place.
TEST(DesktopEntries, AFieldCodeInTheProgramIsRefused)
{
    const struct {
        const char* exec;
        std::vector<std::string> command;
    } cases[] = {
        {"%f", {}},
        {"viewer%u --page 1", {}},
        {"%c %f", {}},
        {"/opt/%k", {}},
        {"viewer %f", {"viewer", "/srv/a b.pdf"}},
        {"100%% --file=%f", {"100%", "--file=/srv/a b.pdf"}},
        {"\"%f\" --", {"%f", "--", "/srv/a b.pdf"}},   // quoted: a name, no field code
    };
    for (const auto& c : cases) {
        plat::detail::DesktopApplication application;
        application.name = "Viewer";
        application.entryPath = "/usr/share/applications/viewer.desktop";
        application.exec = c.exec;
        EXPECT_EQ(plat::detail::applicationCommand(application, "/srv/a b.pdf"), c.command) << c.exec;
    }
}

// A word of field codes that stand for nothing is left out: a name the
// entry lacks or a second target code once gave the program an empty
// argument. The target is an argument even when empty.
TEST(DesktopEntries, CodesThatStandForNothingGiveNoArgument)
{
    const struct {
        const char* exec;
        const char* name;
        const char* target;
        std::vector<std::string> command;
    } cases[] = {
        {"viewer %c %f", "", "/srv/a.pdf", {"viewer", "/srv/a.pdf"}},
        {"viewer %f %u", "Viewer", "/srv/a.pdf", {"viewer", "/srv/a.pdf"}},
        {"viewer %d %f", "Viewer", "/srv/a.pdf", {"viewer", "/srv/a.pdf"}},
        {"viewer --name=%c %f", "", "/srv/a.pdf", {"viewer", "--name=", "/srv/a.pdf"}},
        {"viewer %f", "Viewer", "", {"viewer", ""}},
        {"viewer \"\" %f", "Viewer", "/srv/a.pdf", {"viewer", "", "/srv/a.pdf"}},
    };
    for (const auto& c : cases) {
        plat::detail::DesktopApplication application;
        application.name = c.name;
        application.exec = c.exec;
        EXPECT_EQ(plat::detail::applicationCommand(application, c.target), c.command) << c.exec;
    }
}

// The fuzzer's seeds and finds (tests/fuzz/desktopentry_input.h aborts on a
// wrong command).
TEST(DesktopEntries, EverySeedOpensTheDocumentWithItsProgram)
{
    const std::filesystem::path folder = qantest::freshFolder("desktopentry");
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QAN_DESKTOPENTRY_SEEDS)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        desktopentryfuzz::openWith(folder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GE(seeds, 6);
}

} // namespace
