// services/registration/main.cpp — QanReg, the server registration tool:
//
//   QanReg -a     the service account step only; nothing is shown
//   QanReg -d     removes the service account's record once the suite's
//                 COM+ application is gone; nothing is shown
//   QanReg        registers the server libraries and shows what was done
//
// The options are looked for anywhere in the command line, "-a" first. The
// exit code is always 0. Without a window of its own the tool shows its
// result on standard output.

#include "services/registration/qanreg.h"

#include "platform/com.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (FAILED(plat::CoInitializeEx(nullptr, plat::COINIT_APARTMENTTHREADED)))
        return 0;
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    switch (qanreg::actionOf(commandLine)) {
    case qanreg::Action::kAccount:
        qanreg::accountStep();
        break;
    case qanreg::Action::kRemoveAccount:
        qanreg::accountRemovalStep();
        break;
    case qanreg::Action::kRegister: {
        const std::string result = qanreg::registerServerLibraries();
        std::printf("%s\n%s", qanreg::resultCaption().c_str(), result.c_str());
        std::fflush(stdout);
        break;
    }
    }
    plat::CoUninitialize();
    return 0;
}
