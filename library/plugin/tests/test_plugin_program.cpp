// A plug-in program for the tests: it answers the request or client file
// given as its one argument and keeps a copy of what it was given.
//
// A request file (section "Service") is answered with ReturnStatus 7, a
// ReturnMsg naming the configuration and its first document, and for a
// rendition a new TempFileSpec. A client file (section "ControlData") is
// answered with Status 1, a message, and a new value for property 1.
// Either way "ArgumentCount" tells how many arguments the program got. A
// request whose ExternalMsgs names a status window gets two status records
// ("step 1", "step 2") sent to it first, each waited on as a helper waits,
// for a bound that the tests keep short; "StatusSent" has their results.
//
// Started as a plug-in server ("/PluginServer" and a name after its own
// arguments), it writes to the file of its first argument, in section
// "Server", the argument count, the name and whether the name finds an
// object in the running-object table.

#include "platform/bstr.h"
#include "platform/profile.h"
#include "platform/rot.h"
#include "platform/statuswindow.h"

#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "/PluginServer") == 0) {
            BSTR name = plat::bstrFromUtf8(argv[i + 1]);
            IUnknown* object = nullptr;
            const bool found = SUCCEEDED(plat::getRunningObject(name, &object));
            if (object)
                object->Release();
            plat::SysFreeString(name);
            plat::profileWriteString("Server", "ArgumentCount", std::to_string(argc - 1).c_str(), argv[1]);
            plat::profileWriteString("Server", "Name", argv[i + 1], argv[1]);
            plat::profileWriteString("Server", "Found", found ? "1" : "0", argv[1]);
            return 0;
        }
    const char* file = argv[1];
    const std::string count = std::to_string(argc - 1);
    char name[256] = {};
    if (plat::profileGetString("ControlData", "PluginCfgName", "", name, sizeof name, file) > 0) {
        plat::profileWriteString("ControlData", "ArgumentCount", count.c_str(), file);
        plat::profileWriteString("ExitReturn", "Status", "1", file);
        plat::profileWriteString("ExitReturn", "Message", (std::string("vetoed by ") + name).c_str(), file);
        plat::profileWriteString("ItemData_1", "PropertyUpdateFlag_1", "1", file);
        plat::profileWriteString("ItemData_1", "PropertyUpdateValue_1", "from the program", file);
    } else {
        plat::profileGetString("Service", "PluginCfgName", "", name, sizeof name, file);
        char window[256] = {};
        plat::profileGetString("Service", "ExternalMsgs", "", window, sizeof window, file);
        if (std::strchr(window, '.')) {
            constexpr DWORD kHandledWithinMs = 30000;
            std::string results;
            for (const char* step : {"step 1", "step 2"}) {
                char record[520] = {};
                std::strncpy(record, step, sizeof record - 1);
                results += std::to_string(plat::statusWindowSend(window, record, sizeof record, kHandledWithinMs)) + " ";
            }
            plat::profileWriteString("Service", "StatusSent", results.c_str(), file);
        }
        char document[1056] = {};
        plat::profileGetString("DocIdList", "DocId_1", "", document, sizeof document, file);
        plat::profileWriteString("Service", "ArgumentCount", count.c_str(), file);
        plat::profileWriteString("Service", "ReturnStatus", "7", file);
        plat::profileWriteString("Service", "ReturnMsg",
                                 (std::string("program ran ") + name + " for " + document).c_str(), file);
        char temp[256] = {};
        if (plat::profileGetString("Service", "TempFileSpec", "", temp, sizeof temp, file) > 0)
            plat::profileWriteString("Service", "TempFileSpec", (std::string(temp) + ".pdf").c_str(), file);
    }
    std::error_code ignored;
    std::filesystem::copy_file(file, std::string(file) + ".seen", std::filesystem::copy_options::overwrite_existing,
                               ignored);
    return 0;
}
