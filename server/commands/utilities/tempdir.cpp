// server/commands/utilities/tempdir.cpp — what the modules share, server
// working folders and the check of file paths that a client's command names.

#include "server/commands/utilities/cdutsinternal.h"

#include "server/commands/dispatch/vyxcmds.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxtransfer.h"

#include "core/objects/variants/objvariant.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "platform/bstr.h"
#include "platform/file.h"
#include "platform/resolvedpath.h"
#include "platform/workfolder.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace cduts {

QanTraceLog& traceLog()
{
    static QanTraceLog log("QanCdUtS");
    return log;
}

Session::Session(IVyxDmsLibrary* driver)
{
    if (!driver)
        return;
    plat::Variant v;
    hr = driver->get_Session(&v);
    if (SUCCEEDED(hr))
        hr = vyxdmobj_ObjectCreateFromVariant(asDmObj(&record), &v);
    if (FAILED(hr))
        CDUTS_ERROR("Unable to read the driver's session");
}

Session::~Session() { vyxdmobj_ObjectFree(asDmObj(&record)); }

void Session::userAndGroup(std::string& user, std::string& group) const
{
    char u[261] = {};
    char g[261] = {};
    vyxdmobj_SessionGetUserAndGroup(u, sizeof u, g, sizeof g, &record);
    user = u;
    group = g;
}

Record::Record(LONG libType, LONG kind, const char* name)
{
    hr = vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr);
    if (SUCCEEDED(hr) && name)
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
}

Record::~Record() { vyxdmobj_ObjectAllocFree(&object); }

HRESULT buildLinkSearch(Record& search, LONG libType, std::initializer_list<std::pair<LONG, const char*>> levels)
{
    if (FAILED(search.hr) || levels.size() < 2 || levels.size() > kLinkLevelMax)
        return E_FAIL;
    auto* s = search.as<VyxSearch>();
    s->hdr.libType = libType;
    s->lSearchType = kSearchCfgLinks;
    s->lSubType = kSearchModeLinkPath;
    s->lObjKind = vyxDmObjTypeCfgLink;
    s->lLimit2 = kLinkResultLimit;
    s->dwCriteriaFlags = 1;
    BYTE* bytes = reinterpret_cast<BYTE*>(s);
    const LONG count = static_cast<LONG>(levels.size());
    std::memcpy(bytes + kLinkLevelCount, &count, sizeof count);
    LONG i = 0;
    for (const auto& [kind, name] : levels) {
        DmObjHeader level{};
        level.objType = kind;
        if (name)
            vyxutil_utlSafeStrcpy(level.achName, sizeof level.achName, name);
        std::memcpy(bytes + kLinkLevels + static_cast<std::size_t>(i++) * sizeof(DmObjHeader), &level, sizeof level);
    }
    return S_OK;
}

LONG linkLevelCount(const VyxSearch* search)
{
    LONG count = 0;
    std::memcpy(&count, reinterpret_cast<const BYTE*>(search) + kLinkLevelCount, sizeof count);
    return count;
}

const DmObjHeader* linkLevel(const VyxSearch* search, LONG index)
{
    return reinterpret_cast<const DmObjHeader*>(reinterpret_cast<const BYTE*>(search) + kLinkLevels +
                                                static_cast<std::size_t>(index) * sizeof(DmObjHeader));
}

bool sameText(const char* a, const char* b) { return vyxutil_utlStricmp(a ? a : "", b ? b : "") == 0; }

} // namespace cduts

using namespace cduts;

namespace {

// The folder in which server working folders are made.
fs::path serverTempRoot() { return fs::path(plat::workingFolderRoot()); }

// Whether a step of the path is "." or "..".
bool hasDotStep(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view step = path.substr(start, end - start);
        if (step == "." || step == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// The path with "." and ".." steps and links resolved as far as it exists;
// *whole (when asked) tells that all of it exists.
fs::path resolved(const fs::path& path, bool* whole = nullptr)
{
    if (whole)
        *whole = false;
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    // An existing path without dot steps resolves in one go to what resolving
    // it part by part gives.
    std::string real;
    if (!ec && !hasDotStep(full.native()) && plat::resolveExistingPath(full.native(), &real)) {
        if (whole)
            *whole = true;
        return fs::path(std::move(real));
    }
    fs::path r = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec)
        return {};
    // The steps after the beginning that exists are taken as named; the
    // first of them may still be a link that leads nowhere yet, and a file
    // made through it would lie where it leads: such a path resolves to
    // nothing.
    fs::path first = r;
    for (fs::path up = r.parent_path(); !up.empty() && up != first && !fs::exists(up, ec); up = up.parent_path())
        first = up;
    if (fs::is_symlink(fs::symlink_status(first, ec)))
        return {};
    return r;
}

// Whether path lies strictly inside folder (both resolved).
bool isInside(const fs::path& path, const fs::path& folder)
{
    if (path.empty() || folder.empty())
        return false;
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue;   // the empty last step of a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return p != path.end();
}

// The working folder of the transfer object in the command's transfer slot,
// as the transfer names it.
fs::path transferFolder(const DmCmd* cmd)
{
    if (!cmd)
        return {};
    std::uint32_t id = 0;
    std::memcpy(&id, reinterpret_cast<const BYTE*>(cmd) + kDmCmdTransferSlot, sizeof id);
    IUnknown* unknown = plat::Slot<IUnknown>::fromId(id).get();
    if (!unknown)
        return {};
    IVyxDmsTransferMulti* transfer = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer))) || !transfer)
        return {};
    BSTR folder = nullptr;
    const HRESULT hr = transfer->get_WorkingDir(&folder);
    transfer->Release();
    const std::string text = SUCCEEDED(hr) && folder ? plat::bstrToUtf8(folder) : std::string();
    plat::SysFreeString(folder);
    return fs::path(text);
}

// Whether the resolved path, which exists whole when wholePath says so, lies
// inside folder once that is resolved. Every beginning of an existing
// resolved path is an existing folder without links, "." or ".." steps, so
// an absolute folder named without dot steps that is one of them resolves
// to itself and need not be resolved.
bool isInsideResolvedFolder(const fs::path& path, bool wholePath, const fs::path& folder)
{
    if (folder.empty())
        return false;
    std::string_view named = folder.native();
    while (named.size() > 1 && named.back() == '/')
        named.remove_suffix(1);
    if (wholePath && named.front() == '/' && !hasDotStep(named) && isInside(path, fs::path(named)))
        return true;
    return isInside(path, resolved(folder));
}

// Whether path names an entry that is there and no link, directly in folder as
// the folder is named (absolute, without dot steps): it then lies in the
// folder wherever the folder's own path leads, and one look at it tells.
bool isEntryDirectlyIn(std::string_view path, const fs::path& folder)
{
    std::string_view named = folder.native();
    while (named.size() > 1 && named.back() == '/')
        named.remove_suffix(1);
    if (named.size() < 2 || named.front() != '/' || hasDotStep(named) || path.size() <= named.size() + 1 ||
        path.substr(0, named.size()) != named || path[named.size()] != '/' ||
        !plat::isPlainFileName(path.substr(named.size() + 1)))
        return false;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(fs::path(path), ec);
    return !ec && fs::exists(status) && !fs::is_symlink(status);
}

} // namespace

HRESULT vyxcduts_createServerTempDir(char* path, DWORD size, plat::ModuleHandle /*module*/)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_createServerTempDir");
    if (!path || size == 0)
        return E_INVALIDARG;
    path[0] = '\0';
    try {
        // Module-relative data lives in the data home; the folder is marked as
        // this process's, so that a later server removes it if this one is killed.
        std::string result;
        if (plat::createWorkingFolder(serverTempRoot().string(), &result) != 0)
            return E_FAIL;
        if (result.size() >= size) {
            plat::removeDirectory(result);
            return E_FAIL;
        }
        vyxutil_utlSafeStrcpy(path, size, result.c_str());
        return S_OK;
    } catch (...) {
        CDUTS_ERROR("Unable to create the server working folder");
        return E_FAIL;
    }
}

HRESULT vyxcduts_fileVerifyClientPath(const char* path, const DmCmd* cmd, const char* workingFolder)
{
    if (!path || !path[0])
        return E_INVALIDARG;
    try {
        std::string text = path;
        for (char& c : text)
            if (c == '\\')
                c = '/';
        const fs::path transfer = transferFolder(cmd);
        if (isEntryDirectlyIn(text, transfer))
            return S_OK;
        bool whole = false;
        const fs::path target = resolved(text, &whole);
        if (isInsideResolvedFolder(target, whole, transfer))
            return S_OK;
        if (workingFolder && workingFolder[0]) {
            const fs::path folder = resolved(workingFolder);
            if (isInside(folder, resolved(serverTempRoot())) && isInside(target, folder))
                return S_OK;
        }
        plat::tracef(traceLog(), plat::kTraceError, "QanCdUtS(%d) - Path outside the command's folders: %s",
                     __LINE__, path);
        return E_ACCESSDENIED;
    } catch (...) {
        return E_ACCESSDENIED;
    }
}
