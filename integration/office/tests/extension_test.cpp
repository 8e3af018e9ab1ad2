// integration/office/tests/extension_test.cpp — the office extension as a
// person gets it: QanInteg adds it for the person who runs it, in that
// person's own office profile; the office's next start asks to be started
// again; and the package, copied anywhere, finds the suite by the folder
// QanInteg recorded, or says why it cannot.

#include "integration/office/tests/officeperson.h"
#include "integration/office/tests/officeprocess.h"

#include "platform/module.h"
#include "tests/support/testing.h"
#include "tests/support/textmatch.h"
#include "tests/support/virtual_screen.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#if defined(QAN_ADDIN_OXT) && defined(QAN_INTEG_PROGRAM)

namespace officeextension {

namespace fs = std::filesystem;

using qantest::kUnopkg;
using qantest::Person;
constexpr const char* kPackageId = "org.qan.office.addin";

constexpr int kHostsInstalled = 3;   // Writer, Calc and Impress: one extension
Person* person = nullptr;
std::string installed;   // what QanInteg said
int installedStatus = -1;
std::string skipped;   // why the person's steps cannot run here

class OfficeExtension : public ::testing::Test {
public:
    // The person runs the installer once, for the word processor, the
    // spreadsheet and the presentation program, on this system (the office
    // found where Debian installs it).
    static void SetUpTestSuite()
    {
        if (qantest::OfficeProcess::program().empty() || ::access(kUnopkg, X_OK) != 0)
            return;
        std::signal(SIGPIPE, SIG_IGN);
        person = new Person;
        if (!person->mayRun(QAN_INTEG_PROGRAM)) {
            skipped = Person::cannotRun(QAN_INTEG_PROGRAM);
            delete person;
            person = nullptr;
            return;
        }
        installed = person->run(std::string(QAN_INTEG_PROGRAM) + " --root / -i winword.exe,excel.exe,powerpnt.exe",
                                &installedStatus);
    }
    static void TearDownTestSuite()
    {
        delete person;
        person = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!person)
            GTEST_SKIP() << (skipped.empty() ? "LibreOffice (soffice and unopkg) is not installed" : skipped);
        ASSERT_EQ(installedStatus, 0) << installed;
    }
    qantest::OfficeProcess office;
};

TEST_F(OfficeExtension, QanIntegAddsItOnceForThePersonAndThePersonsNextStartOfTheOfficeTakesItIn)
{
    // Added for the person who ran it, not for every user, once for the
    // three hosts of the one office, and the person is told so once.
    EXPECT_EQ(qantest::allMatches(installed, "extension was added").size(), 1u) << installed;
    EXPECT_EQ(installed.find("--shared"), std::string::npos) << installed;
    const std::string listed = person->run(std::string(kUnopkg) + " list");
    EXPECT_NE(listed.find(std::string("Identifier: ") + kPackageId), std::string::npos) << listed;
    EXPECT_EQ(qantest::fileContent(person->record()), plat::moduleFolder() + "\n");

    // The office's next start, as the person starts it (the soffice
    // command), takes it in: the office's launcher starts its program again
    // itself when that asks to be, and the one start the person made has
    // each host's add-in in the office's process. The installer said so,
    // where it once told the person that the start would end and to start
    // the office again, which a person's start does not.
    EXPECT_NE(installed.find("starts itself again"), std::string::npos) << installed;
    office.throughLauncher();
    person->startOffice(office);
    EXPECT_EQ(office.restartsAsked(), 0) << "the launcher did not go on after its program asked to be started again";
    EXPECT_TRUE(qantest::waitUntil([] { return person->addinsConnectedInOffice() == kHostsInstalled; },
                                   std::chrono::seconds(60)))
        << qantest::fileContent(person->data / "logs" / "QanAddin.log");
    person->stopOffice(office);
}

TEST_F(OfficeExtension, ACopiedPackageFindsTheSuiteByTheRecordedFolderAndSaysWhyWithoutIt)
{
    // The package copied to a folder of its own, its library read from it:
    // it needs only the office's libraries and the C++ runtime, and names
    // no folder to run from (the build's least of all).
    const fs::path elsewhere = person->top / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path copy = elsewhere / "QanAddin.oxt";
    fs::copy_file(QAN_ADDIN_OXT, copy);
    const fs::path loader = elsewhere / "library.so";
    qantest::run("unzip -p '" + copy.string() + "' libQanOfficeExtension.so > '" + loader.string() + "'");
    const std::string dynamic = qantest::run("readelf -d '" + loader.string() + "'");
    const std::set<std::string> allowed = {"libuno_cppu.so.3", "libuno_cppuhelpergcc3.so.3", "libuno_sal.so.3",
                                           "libstdc++.so.6",   "libgcc_s.so.1",              "libm.so.6",
                                           "libc.so.6",        "ld-linux-x86-64.so.2"};
    std::istringstream lines(dynamic);
    int needed = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find("Shared library: [");
        if (open == std::string::npos)
            continue;
        ++needed;
        const std::string name = line.substr(open + 17, line.find(']', open) - open - 17);
        EXPECT_TRUE(allowed.count(name)) << name;
    }
    EXPECT_GT(needed, 0) << dynamic;
    EXPECT_EQ(dynamic.find("RUNPATH"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("RPATH"), std::string::npos) << dynamic;
    person->ownAgain();

    // In place of the one the installer added, in the person's profile.
    int status = -1;
    const std::string removed = person->run(std::string(kUnopkg) + " remove " + kPackageId, &status);
    ASSERT_EQ(status, 0) << removed;
    const std::string added = person->run(std::string(kUnopkg) + " add '" + copy.string() + "'", &status);
    ASSERT_EQ(status, 0) << added;
    const int before = person->addinsConnectedInOffice();
    person->startOffice(office);
    EXPECT_TRUE(
        qantest::waitUntil([&] { return person->addinsConnectedInOffice() == before + kHostsInstalled; },
                           std::chrono::seconds(60)))
        << qantest::fileContent(person->data / "logs" / "QanAddin.log");
    person->stopOffice(office);

    // Without the suite's folder (no record, or one naming a folder that is
    // gone) the office starts all the same, and the suite's command tells
    // its sender why nothing was done.
    const fs::path kept = person->record().string() + ".kept";
    fs::rename(person->record(), kept);
    const struct {
        const char* record;   // null: none
        const char* reason;
    } cases[] = {{nullptr, "suite's folder is not recorded"}, {"/nowhere/qan-suite\n", "was not found in /nowhere/qan-suite"}};
    for (const auto& c : cases) {
        if (c.record)
            std::ofstream(person->record()) << c.record;
        person->ownAgain();
        person->startOffice(office);
        const auto answer = qantest::keyValues(qantest::run("timeout 60 /usr/bin/python3 " QAN_OFFICE_TEST_DATA
                                                            "/dispatch.py " + std::to_string(office.port()) +
                                                            " 'vnd.qan.office:control?1002'"));
        EXPECT_EQ(answer.count("state") ? answer.at("state") : "", "0") << "a failure";
        const std::string said = answer.count("result") ? answer.at("result") : "";
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_NE(said.find("QanInteg"), std::string::npos) << said;
        EXPECT_TRUE(qantest::acceptsOnLoopback(office.port())) << "the office still runs";
        person->stopOffice(office);
    }
    fs::rename(kept, person->record());
}

} // namespace officeextension

#endif
