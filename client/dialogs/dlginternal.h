// client/dialogs/dlginternal.h — what the modules of the client dialogs share:
// texts by number, the client commands bound by name, the record fields read
// here and the display settings every form hands to its fields.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/entryrecords.h"
#include "core/objects/session/clientlib.h"
#include "core/objects/session/docid.h"
#include "interfaces/clcmdexports.h"
#include "platform/module.h"
#include "platform/window.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace cldlg {

// ---- texts ------------------------------------------------------------------------

// The language library "QanRscs" the dialogs take their texts from; the empty
// handle when it is not loaded.
plat::ModuleHandle resources() noexcept;
// A string of the language library; fallback when it has none.
std::string text(UINT id, const char* fallback = "");
// Message box with a text of the language library formatted with the
// inserts, as the message layer shows them.
int showMessage(plat::HWND owner, UINT type, UINT captionId, UINT textId, const char* insert1 = nullptr,
                const char* insert2 = nullptr);

// ---- the client commands, bound by name at each use ---------------------------------

plat::ModuleHandle loadClientCommands() noexcept;
// The module loaded as the client commands (null: "QanClCmd"); tests point
// it at a stand-in while the client commands are not built.
void setClientCommandsModule(const char* name);

// Loads "QanClCmd" (by its bare name, then from this module's folder), looks
// the function up by its declaration (interfaces/clcmdexports.h), calls it
// and frees the library again. False when the library or the function is
// missing: the caller skips the step.
//     callClientCommands(QAN_EXPORT_NAME(vyxmaincmd_cmdProcess), [&](auto process) { ... });
template <class Function, class Call>
bool callClientCommands(plat::ExportName<Function> function, Call&& call)
{
    const plat::ModuleHandle module = loadClientCommands();
    if (!module)
        return false;
    const Function bound = plat::moduleFunction(module, function);
    if (bound)
        call(bound);
    plat::unloadModule(module);
    return bound != nullptr;
}

// ---- records ----------------------------------------------------------------------------

// Fields of the command record (kind 76) the dialogs read and write.
inline constexpr std::size_t kCmdFlags = 504;
inline constexpr std::size_t kCmdActionHeader = 840;
inline constexpr std::size_t kCmdActionWord = 1264;
inline constexpr std::size_t kCmdPluginNames = 1268;
inline constexpr std::size_t kCmdOptions = 2244;
inline constexpr std::size_t kCmdDialogMenuName = 2256;
inline constexpr std::size_t kCmdFilePath = kDmCmdLocalFile;
inline constexpr std::size_t kCmdFilePathSize = 261;
inline constexpr std::size_t kCmdTargetFolder = kDmCmdWorkingFolder;
inline constexpr DWORD kCmdFlagShowForm = 0x20;
inline constexpr DWORD kCmdFlagClientPlugins = 0x40;

// Fields of the action configuration (kind 13) as stored.
inline constexpr DWORD kActionShowsForm = 1u << 8;
inline constexpr DWORD kActionClientForm = 1u << 9;
inline constexpr std::size_t kActionPluginBlockSize = 975;
inline constexpr std::size_t kActionOptionsSize = 12;

// Commands that make new documents: their forms are the new-document form.
inline bool isNewDocumentCommand(LONG id)
{
    return id == 4 || id == 5 || id == 6 || id == 37 || id == 59;
}

// The last 268 bytes of the client configuration (kind 21): what the forms
// and the error dialog take from it.
struct ClientDisplaySettings {
    BYTE unused1[8];
    char achErrorMsgCfg[65];
    BYTE unused2[65];
    char achDateFormat[65];
    char achTimeFormat[65];
};
static_assert(sizeof(ClientDisplaySettings) == 268);
static_assert(offsetof(ClientDisplaySettings, achDateFormat) == 138);
static_assert(offsetof(ClientDisplaySettings, achTimeFormat) == 203);
inline constexpr std::size_t kClientCfgDisplaySettings = 21184;

// The display settings of the session's user through the client commands;
// all zero when they cannot be had.
void readClientDisplaySettings(ClientDisplaySettings& settings, ClientLib* lib);

template <class T>
T fieldAt(const void* record, std::size_t offset)
{
    T value{};
    std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
    return value;
}
template <class T>
void setFieldAt(void* record, std::size_t offset, const T& value)
{
    std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}
inline char* textAt(void* record, std::size_t offset)
{
    return reinterpret_cast<char*>(static_cast<BYTE*>(record) + offset);
}
inline const char* textAt(const void* record, std::size_t offset)
{
    return reinterpret_cast<const char*>(static_cast<const BYTE*>(record) + offset);
}
// Copies text into a field of size bytes, always terminated.
void copyText(char* field, std::size_t size, const char* text);

bool equalsNoCase(const char* a, const char* b) noexcept;
bool startsWithNoCase(const std::string& text, const std::string& prefix) noexcept;
std::string trimmed(const std::string& text);

} // namespace cldlg
