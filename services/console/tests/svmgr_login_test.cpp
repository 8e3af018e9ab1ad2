// services/console/tests/svmgr_login_test.cpp — the console's row of a
// service whose library refuses its login, on a real Holdfast library: the
// row says so in words and with a picture of its own, not as a service that
// works; once the administrator gives the library the right password in its
// settings, the service, still the same process, logs in at its next try and
// the row shows it running as any other.

#include "services/console/svmgr.h"

#include "platform/headless.h"
#include "platform/imagelist.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/childprocess.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using namespace svmgr;
using namespace std::chrono_literals;

constexpr const char* kLoginService = "ORVDMAlarmManager";
constexpr const char* kLoginRepository = "console_login";
constexpr const char* kLoginPassword = "console-admin-secret";

bool pumpUntilSeen(const std::function<bool()>& done, std::chrono::seconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        plat::pumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

std::string loginEventLog()
{
    std::ifstream in(std::filesystem::path(plat::dataHome()) / "logs" / (std::string(kLoginService) + ".events.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int loginServicePid()
{
    plat::ServiceStatus status;
    int pid = 0;
    return plat::serviceQueryStatus(kLoginService, &status, &pid) == 0 ? pid : 0;
}

// The library's settings as the console's Libraries saves them, with that password.
void saveLoginLibrary(const char* password)
{
    ServiceHolder holder(localMachineName(), kLoginService, "");
    ASSERT_EQ(holder.load(), 0u);
    if (holder.count() == 0) {
        ServiceLib r;
        makeNewLibrary(&r, nullptr);
        setTextField(r.lib.login.hdr.achName, kLoginRepository);
        setTextField(r.lib.login.achVyxLibraryMachine, plat::computerName());
        r.dwCheckEverySecs = 1;
        holder.append(r);
    }
    ASSERT_TRUE(setRecordLogin(holder.at(0), "", kLoginRepository, "admin", password));
    ASSERT_EQ(holder.save(), 0u);
}

TEST(ConsoleWithALibrary, AServiceWhoseLoginIsRefusedSaysSoUntilTheLibraryIsGivenTheRightPassword)
{
    qantest::UiScript ui;
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    hf::CreateSettings settings;
    settings.adminUser = "admin";
    settings.adminPassword = kLoginPassword;
    hf::Connection::createRepository(kLoginRepository, settings);
    for (const char* name : kKnownServices)
        plat::serviceDelete(name);
    plat::ServiceConfig config;
    config.displayName = "Test alarms";
    config.binaryPath = QAN_QUEUE_SERVICE;
    config.serviceType = 0x110;
    ASSERT_EQ(plat::serviceCreate(kLoginService, config), 0u);
    plat::regDeleteTree(HKEY_LOCAL_MACHINE, ("SOFTWARE\\ORV\\Tq5 Corvane\\" + std::string(kLoginService)).c_str());
    saveLoginLibrary("not-the-password");

    qantest::Child supervisor({QAN_SUPERVISOR, "run", kLoginService},
                              qantest::environmentWith({{"QAN_TEST_SERVICE_NAME", kLoginService}}));
    ServiceManagerWindow console;
    ASSERT_TRUE(console.create());
    console.show();
    plat::UserInput user(console);
    ASSERT_EQ(console.addMachine(localMachineName()), 1);
    const int row = console.findRow(localMachineName(), kLoginService);
    ASSERT_GE(row, 0);
    plat::Control* list = console.control(kServiceList);
    ASSERT_EQ(list->itemCount(), 1);
    ASSERT_TRUE(user.select(kServiceList, 0));

    // The console looks when told to (Refresh), as the person does.
    const auto shows = [&](UINT text) {
        return pumpUntilSeen([&] {
            user.click(static_cast<int>(kCmdRefresh));
            return console.row(row).stateText == resourceText(text);
        });
    };
    ASSERT_TRUE(shows(kStateTextLoginRefused)) << console.row(row).stateText << "\n" << loginEventLog() << supervisor.output();
    EXPECT_EQ(list->itemText(0, 2), resourceText(kStateTextLoginRefused));
    EXPECT_EQ(list->itemImage(0), kImageLoginRefused) << "not the running service's picture";
    const plat::ServiceStatus refused = console.row(row).lastStatus();
    EXPECT_EQ(refused.dwCurrentState, plat::SERVICE_RUNNING);
    EXPECT_EQ(refused.dwServiceSpecificExitCode, 0x80044D05u) << "the library's refusal of the password";
    EXPECT_NE(list->listInfoTip(0, 0).find("(error 0x80044D05)"), std::string::npos) << list->listInfoTip(0, 0);
    // It runs: it is stopped as a running service is.
    EXPECT_TRUE(console.control(static_cast<int>(kCmdStop))->isEnabled());
    EXPECT_FALSE(console.control(static_cast<int>(kCmdStart))->isEnabled());
    EXPECT_NE(loginEventLog().find("The library " + std::string(kLoginRepository) + " cannot be logged in to as \"admin\": "),
              std::string::npos) << loginEventLog();

    // The administrator mends the password in the library's settings; the
    // service takes it at its next try, without a restart.
    const int pid = loginServicePid();
    ASSERT_GT(pid, 0);
    saveLoginLibrary(kLoginPassword);
    ASSERT_TRUE(shows(16023)) << console.row(row).stateText << "\n" << loginEventLog() << supervisor.output();
    EXPECT_EQ(list->itemImage(0), kImageRunning);
    EXPECT_EQ(list->listInfoTip(0, 0), "Test alarms (" + std::string(kLoginService) + ")");
    EXPECT_EQ(loginServicePid(), pid) << "the same run of the service";
    EXPECT_NE(loginEventLog().find("The library " + std::string(kLoginRepository) + " is logged in to again, after "),
              std::string::npos) << loginEventLog();

    console.destroy();
    plat::serviceControl(kLoginService, plat::SERVICE_CONTROL_STOP, nullptr);
    EXPECT_TRUE(pumpUntilSeen([] {
        plat::ServiceStatus s;
        return plat::serviceQueryStatus(kLoginService, &s, nullptr) == 0 && s.dwCurrentState == plat::SERVICE_STOPPED;
    })) << supervisor.output();
}

} // namespace
