// A stand-in for the client commands (QanClCmd): the functions the client
// dialogs bind by name, defined from the declarations both share
// (interfaces/clcmdexports.h). It keeps no state, as
// it is loaded and freed at each call: what it does comes from the
// environment, and what it was asked goes to a log file.
//
//   QAN_TEST_CLCMD_LOG    the log: one line per call
//   QAN_TEST_FORM_FILE    the file a copy or check-out fetches
//   QAN_TEST_FETCH_FAIL   set: fetching fails with E_FAIL
//   QAN_TEST_DATE_FORMAT, QAN_TEST_ERROR_CFG  the user's client configuration
//   QAN_TEST_SAVED_ITEM   the item id a saved search gets

#include "core/objects/session/session.h"
#include "interfaces/clcmdexports.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kCmdId = 500;
constexpr std::size_t kCmdFilePath = 2972;
constexpr std::size_t kCmdTargetFolder = 3233;
constexpr std::size_t kCmdDocId = 2328;
constexpr std::size_t kDocIdSettings = 460;
constexpr std::size_t kCmdProfile = 3800;
constexpr std::size_t kClientCfgDisplay = 21184;
constexpr std::size_t kCmdFlags = 504;
constexpr std::size_t kCmdSearchAction = 3828;
constexpr std::size_t kDocIdItemId = 468;

const char* env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

void log(const std::string& line)
{
    if (*env("QAN_TEST_CLCMD_LOG"))
        std::ofstream(env("QAN_TEST_CLCMD_LOG"), std::ios::app) << line << "\n";
}

template <class T>
T at(const void* record, std::size_t offset)
{
    T v{};
    std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
    return v;
}

} // namespace

HRESULT vyxdsktpcmd_libraryGetClientDataFromClientLibAndCache(DmObj* clientCfg, LONG*, char*, char*, char*, char*,
                                                              char*, const ClientLib*)
{
    log("client data");
    if (!clientCfg)
        return 0;
    char* display = reinterpret_cast<char*>(clientCfg) + kClientCfgDisplay;
    std::strncpy(display + 8, env("QAN_TEST_ERROR_CFG"), 64);
    std::strncpy(display + 138, env("QAN_TEST_DATE_FORMAT"), 64);
    return 0;
}

int vyxmaincmd_cmdProcess(utlVyxList*, DmCmd* cmd, plat::VARIANT*, HWND, ClientLib*)
{
    char* c = reinterpret_cast<char*>(cmd);
    const std::int32_t id = at<std::int32_t>(c, kCmdId);
    const std::uint32_t settings = at<std::uint32_t>(c, kCmdDocId + kDocIdSettings);
    log("command " + std::to_string(id) + " file=" + std::string(c + kCmdFilePath) +
        " folder=" + std::string(c + kCmdTargetFolder) + " profile=" + (at<std::uint32_t>(c, kCmdProfile) ? "1" : "0") +
        " checkedout=" + std::to_string(settings & 1));
    if (id == 38) {
        // A search action: what was asked, and (saving) the saved search's id.
        log("search action " + std::to_string(at<std::int32_t>(c, kCmdSearchAction)) + " flags " +
            std::to_string(at<std::uint32_t>(c, kCmdFlags)));
        if (*env("QAN_TEST_SAVED_ITEM") && at<std::int32_t>(c, kCmdSearchAction) == 2) {
            const std::int32_t holdfast = 3;
            std::memcpy(c + kCmdDocId, &holdfast, sizeof holdfast);
            std::strncpy(c + kCmdDocId + kDocIdItemId, env("QAN_TEST_SAVED_ITEM"), 64);
        }
        return 0;
    }
    if (id == 13 || id == 11) {
        if (*env("QAN_TEST_FETCH_FAIL"))
            return static_cast<std::int32_t>(0x80004005u);
        const std::filesystem::path source = env("QAN_TEST_FORM_FILE");
        const std::filesystem::path target = std::filesystem::path(c + kCmdTargetFolder) / source.filename();
        std::error_code ec;
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
        std::strncpy(c + kCmdFilePath, target.c_str(), 260);
    }
    return 0;
}

void vyxDmDialogPopupMenu(const VyxPoint* point, const char* menuName, LONG commandId, utlVyxList* docIds, HWND,
                          ClientLib*)
{
    const std::uint32_t count = docIds ? at<std::uint32_t>(docIds, 0) : 0;
    log("popup " + std::string(menuName ? menuName : "") + " command " + std::to_string(commandId) + " docs " +
        std::to_string(count) + " at " + (point ? std::to_string(point->x) + "," + std::to_string(point->y) : "-"));
}

// The report names the library it was given.
HRESULT vyxreportcmd_cmdReport(HWND, LONG source, HWND, ClientLib* lib)
{
    log("report " + std::to_string(source) + " of " + (lib ? std::string(lib->session.hdr.achName) : "-"));
    return 0;
}
