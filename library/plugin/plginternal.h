// library/plugin/plginternal.h — what QanPlg's modules share.
#pragma once

#include "core/objects/records/cfgrecords.h"
#include "core/util/guarded.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/tracelog.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace qanplg {

QanTraceLog& trace() noexcept;

// Runs an exported function's body; nothing thrown leaves it.
using vyxutil_internal::guarded;

// Room for a path and its terminating NUL.
inline constexpr std::size_t kPathSize = 261;

// A fixed text field, without reading past its array.
template <std::size_t N>
std::string textOf(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// What the names of a command line expand to.
struct CommandLineContext {
    const PluginCfg* cfg = nullptr;
    const utlVyxList* docIds = nullptr;
    ClientLib* lib = nullptr;
    // A path: only "DMInstall", "DMPlugin" and the environment expand, and
    // "DMPlugin" is the server plug-in root with server set.
    bool path = false;
    bool server = false;
};

// The template expanded as text, as vyxdmplg_expandCmdLineArgs gives it.
std::string expandCommandLine(const std::string& templateText, const CommandLineContext& context);
// The template as the argument vector of the program it starts: split at
// blanks outside double quotes first, then each argument expanded on its own,
// so that what a name expands to (document ids, environment values) stays
// inside its argument and can never add one.
std::vector<std::string> expandCommandLineArguments(const std::string& templateText,
                                                    const CommandLineContext& context);

// Writes section "Library" of a request file from the live session of the
// record, without its password: request files are read by programs outside
// the suite.
HRESULT writeLibrarySection(const char* file, const ClientLib& lib);

// The request section of the request's kind (none for other kinds), the
// keys that vyxdmplg_servicePluginReadIniFile reads back, and the request's
// error text (empty for kinds without one).
void writeRequestSection(const DmObj* request, const char* file);
std::string requestErrorText(const DmObj* request);

// Starts a program that is not waited for from its argument vector. S_OK, or
// the reason it could not be started (E_INVALIDARG without a program).
HRESULT startDetached(const std::vector<std::string>& arguments);

// ---- product files and plug-in downloads --------------------------------------------

// Runs the plug-in download command (229) for the nodes of the root: the
// files of a plug-in configuration (named) into their folders. The command's
// result.
HRESULT runPluginDownload(CpDoc* root, const char* cfgName, ClientLib* lib, plat::HWND parent);

struct ModuleVersion {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
};

// Results of the check after a product download; the language libraries
// (product 32) have their own pair.
inline constexpr HRESULT kProductFileMissing = static_cast<HRESULT>(0x80044811);
inline constexpr HRESULT kProductFileWrongVersion = static_cast<HRESULT>(0x80044812);
inline constexpr HRESULT kLanguageFileMissing = static_cast<HRESULT>(0x80044823);
inline constexpr HRESULT kLanguageFileWrongVersion = static_cast<HRESULT>(0x80044824);

// Before a download: removes from the product node's children the files that
// need none — present kit files, present files without a readable version,
// and present files of the object library's version. Missing files and files
// of another version stay.
HRESULT dropCurrentProductFiles(CpDoc* product, const ModuleVersion& version);
// After a download: every listed file must exist and carry the object
// library's version; the first that does not gives the product's error.
HRESULT checkDownloadedProductFiles(const CpDoc* product, LONG productId, const ModuleVersion& version);

} // namespace qanplg

#define PLG_ERROR(text) QAN_TRACE_ERROR(::qanplg::trace(), (text))
