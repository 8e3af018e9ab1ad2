// client/mailattach/main.cpp — QanMDblk, the program the shell runs for a
// mailed pointer file (".Vml"): "install" and "uninstall" register it; a file
// name hands that file to the running desktop.

#include "client/mailattach/mdblk.h"

#include "platform/com.h"
#include "platform/module.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const bool com = SUCCEEDED(plat::CoInitialize(nullptr));
    const std::vector<std::string> parameters(argv + 1, argv + argc);
    const int result = mdblk::run(parameters, plat::moduleFolder() + "/QanMDblk");
    if (com)
        plat::CoUninitialize();
    return result;
}
