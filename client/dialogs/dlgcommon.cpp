// client/dialogs/dlgcommon.cpp — texts, the client commands bound by name and
// the helpers the dialogs share.

#include "client/dialogs/dlginternal.h"

#include "core/objects/records/clientcfgrecords.h"
#include "core/util/filepath.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "platform/langlib.h"

#include <cctype>
#include <cstring>

namespace cldlg {

namespace {

// Anchors this module for the folder look-up of the libraries it loads by name.
const int kModuleAnchor = 0;

std::string& clientCommandsName()
{
    static std::string name = "QanClCmd";
    return name;
}

} // namespace

plat::ModuleHandle resources() noexcept
{
    return vyxutil_utilGetLanguageDllHandle("QanRscs");
}

std::string text(UINT id, const char* fallback)
{
    std::string out;
    if (plat::loadString(resources(), id, out) != 0)
        return fallback ? fallback : "";
    return out;
}

int showMessage(plat::HWND owner, UINT type, UINT captionId, UINT textId, const char* insert1, const char* insert2)
{
    return static_cast<int>(
        vyxdmmsg_dialogsDisplayMsg(owner, resources(), type, captionId, textId, insert1 ? insert1 : "",
                                   insert2 ? insert2 : ""));
}

plat::ModuleHandle loadClientCommands() noexcept
{
    return vyxutil_fileLoadDLL(clientCommandsName().c_str(), plat::moduleOfAddress(&kModuleAnchor));
}

void setClientCommandsModule(const char* name)
{
    clientCommandsName() = name && *name ? name : "QanClCmd";
}

void readClientDisplaySettings(ClientDisplaySettings& settings, ClientLib* lib)
{
    std::memset(&settings, 0, sizeof settings);
    DmObj* clientCfg = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&clientCfg, lib ? lib->session.hdr.libType : 0, vyxDmObjTypeClientCfg,
                                              nullptr)))
        return;
    callClientCommands(QAN_EXPORT_NAME(vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache), [&](auto read) {
        read(clientCfg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, lib);
    });
    std::memcpy(&settings, reinterpret_cast<const BYTE*>(clientCfg) + kClientCfgDisplaySettings, sizeof settings);
    vyxdmobj_ObjectAllocFree(&clientCfg);
}

void copyText(char* field, std::size_t size, const char* text)
{
    if (!field || size == 0)
        return;
    const std::size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        std::memcpy(field, text, n);
    field[n] = '\0';
}

bool equalsNoCase(const char* a, const char* b) noexcept
{
    if (!a || !b)
        return a == b;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) noexcept
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()).c_str(), prefix.c_str());
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace cldlg
