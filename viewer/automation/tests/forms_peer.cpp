// A forms application that runs as a program of its own, for the form lookup
// tests.
//
//   viewer_forms_peer <ProgID> <form> <file> <ready>
//     registers the ProgID under a class of its own and offers its object
//     under that class in the running-object table; the object's "Lookup"
//     answers <file> for <form> and '' for any other name, and prints each
//     name asked as a line "asked NAME". Writes the method's dispatch id to
//     <ready>; on SIGTERM revokes both and ends (exit 0); exit 4 on failure.
#include "viewer/automation/tests/scripted_server.h"

#include "platform/com.h"
#include "platform/guid.h"
#include "platform/registry.h"
#include "platform/rot.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr CLSID kFormsClass = {0x5e3b7a10, 0x4c21, 0x4d8e, {0x9a, 0x17, 0x2b, 0x60, 0xc4, 0x81, 0x3f, 0x55}};

int serve(const std::string& progId, const std::string& form, const std::string& file, const char* ready)
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);   // the table's server thread inherits the mask

    const std::string key = progId + "\\CLSID";
    if (plat::regWriteText(plat::HKEY_CLASSES_ROOT, key.c_str(), nullptr, plat::guidToString(kFormsClass)) != 0)
        return 4;
    auto* forms = new automationtest::ScriptedServer;
    forms->on("Lookup", [form, file](std::vector<VARIANT*>& args, VARIANT* result) {
        const std::string asked = args.empty() || args[0]->vt != plat::VT_BSTR ? "" : plat::bstrToUtf8(args[0]->bstrVal);
        std::printf("asked %s\n", asked.c_str());
        std::fflush(stdout);
        result->vt = plat::VT_BSTR;
        result->bstrVal = plat::bstrFromUtf8(asked == form ? file : "");
        return plat::S_OK;
    });
    DWORD cookie = 0;
    if (FAILED(plat::RegisterActiveObject(forms, kFormsClass, plat::ACTIVEOBJECT_STRONG, &cookie))) {
        forms->Release();
        return 4;
    }
    std::ofstream(ready) << forms->idOf("Lookup") << "\n";
    int signal = 0;
    sigwait(&ending, &signal);
    plat::RevokeActiveObject(cookie, nullptr);
    plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, progId.c_str());
    forms->Release();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5)
        return serve(argv[1], argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: %s PROGID FORM FILE READY\n", argv[0]);
    return 2;
}
