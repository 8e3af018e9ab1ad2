// A client plug-in program for the tests: answers the client file given as
// its one argument with what the environment says (QAN_TEST_PLUGIN_STATUS,
// _REFRESH, _MESSAGE, _FOCUS), and counts its runs in QAN_TEST_PLUGIN_RUNS.

#include "platform/profile.h"

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const char* file = argv[1];
    plat::profileWriteString("ExitReturn", "Status", env("QAN_TEST_PLUGIN_STATUS").c_str(), file);
    plat::profileWriteString("ExitReturn", "RefreshMode", env("QAN_TEST_PLUGIN_REFRESH").c_str(), file);
    plat::profileWriteString("ExitReturn", "Message", env("QAN_TEST_PLUGIN_MESSAGE").c_str(), file);
    plat::profileWriteString("ExitReturn", "FocusProperty", env("QAN_TEST_PLUGIN_FOCUS").c_str(), file);
    if (!env("QAN_TEST_PLUGIN_RUNS").empty())
        std::ofstream(env("QAN_TEST_PLUGIN_RUNS"), std::ios::app) << "ran\n";
    return 0;
}
