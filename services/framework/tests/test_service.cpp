// services/framework/tests/test_service.cpp — a service program for the
// framework's tests. Its environment steers it:
//   QAN_TEST_SERVICE_NAME  the service name (default: the name it was started
//                          under, else "QanTestService");
//   QAN_TEST_RECOVERY      "fail": the recovery fails, "none": no recovery;
//   QAN_TEST_DUPLICATE     each pass posts the same text twice;
//   QAN_TEST_FILL          each pass posts this many distinct lines of 100
//                          characters;
//   QAN_TEST_STUCK         the first pass never returns (a stuck pass); a
//                          value other than "1" names a file made as the
//                          pass sticks;
//   QAN_TEST_OWN_WINDOW    each pass posts three texts to the session's status
//                          window on the session's thread, as a plug-in step
//                          run in process does, then "pass <n> done".

#include "services/common/vyx3scmn.h"
#include "services/framework/vyxservc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

const char* setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

int settings() { return 0; }

int libSettings(ServiceLibraryEntry*, HKEY) { return 0; }

int recover(ServiceLibraryEntry*)
{
    // Long enough for the other sessions to queue up behind the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return std::strcmp(setting("QAN_TEST_RECOVERY"), "fail") == 0 ? 1 : 0;
}

int run(ServiceThread* session)
{
    static thread_local int passes = 0;
    ++passes;
    if (const std::string stuck = setting("QAN_TEST_STUCK"); !stuck.empty()) {
        if (stuck != "1")
            std::ofstream(stuck) << "stuck\n";
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const std::string text = "pass " + std::to_string(passes) + " of " + session->processorName;
    vyxservc_PostRscStatusMsg(0, {}, 1, 1, text.c_str());
    if (*setting("QAN_TEST_DUPLICATE")) {
        vyxservc_PostRscStatusMsg(0, {}, 2, 1, "the same text");
        vyxservc_PostRscStatusMsg(0, {}, 2, 1, "the same text");
    }
    const int fill = std::atoi(setting("QAN_TEST_FILL"));
    for (int i = 0; i < fill; ++i) {
        std::string line = "line " + std::to_string(passes) + "." + std::to_string(i) + " ";
        line.resize(100, 'x');
        vyxservc_PostRscStatusMsg(0, {}, 0, 1, line.c_str());
    }
    if (*setting("QAN_TEST_OWN_WINDOW")) {
        for (int i = 1; i <= 3; ++i) {
            const std::string step = "step " + std::to_string(passes) + "." + std::to_string(i);
            vyx3scmn_externalPostStatusStringMsg(session->statusWindow, 1, 1, step.c_str());
        }
        const std::string done = "pass " + std::to_string(passes) + " done";
        vyxservc_PostRscStatusMsg(0, {}, 0, 1, done.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ServiceDescriptor d{};
    // Under the service control the name it was started as.
    const char* name = *setting("QAN_TEST_SERVICE_NAME") ? setting("QAN_TEST_SERVICE_NAME")
                       : *setting("QAN_SERVICE_NAME")    ? setting("QAN_SERVICE_NAME")
                                                         : "QanTestService";
    std::snprintf(d.serviceName, sizeof d.serviceName, "%s", name);
    std::snprintf(d.displayName, sizeof d.displayName, "Qan Test Service %s", name);
    d.serviceType = kServiceTypeOwnInteractive;
    d.ServiceSettingsFunc = settings;
    d.LibSettingsFunc = libSettings;
    d.RecoverFunc = std::strcmp(setting("QAN_TEST_RECOVERY"), "none") == 0 ? nullptr : recover;
    d.RunFunc = run;
    return vyxservc_ExecuteService(argc, argv, &d);
}
