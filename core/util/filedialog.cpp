// core/util/filedialog.cpp — the open and save-as dialogs.

#include "core/util/filedialog.h"

#include "core/util/fileinternal.h"
#include "core/util/filepath.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "platform/filedialog.h"

#include <cstring>
#include <string>
#include <vector>

using namespace vyxutil_internal;

namespace {

// Turns the caller's texts into a dialog request, shows the platform's file dialog and copies the
// first chosen path back. Both open functions end in vyxutil_fileFileOpenIn, while save-as first
// splits its default path into a folder and a name. The caller's path buffer must hold
// kPathBufferSize bytes and stays untouched when no file is chosen.
constexpr std::size_t kDialogTitleMax = 255;
constexpr DWORD kOpenFlags = plat::OFN_HIDEREADONLY | plat::OFN_PATHMUSTEXIST;
// Save-as also refuses files that are read-only, since the chosen path is meant to be written.
constexpr DWORD kSaveFlags = plat::OFN_HIDEREADONLY | plat::OFN_PATHMUSTEXIST | plat::OFN_NOREADONLYRETURN;

// The filters of a definition, or of the library's default.
std::vector<plat::FileFilter> preparedFilters(const char* definition)
{
    // An empty definition is measured by the default filter text, so the buffer fits whichever of
    // the two is prepared.
    const std::size_t length = definition && *definition ? std::strlen(definition) : resourceString(140).size();
    // The two extra bytes leave room for the double zero that ends a filter list: 20 characters
    // need 22 bytes.
    std::vector<char> list(length + 2, '\0');
    vyxutil_fileFilterPrepare(list.data(), static_cast<DWORD>(list.size()), definition);
    return plat::fileFiltersFromList(list.data(), list.size());
}

std::string cut(const char* text, std::size_t max)
{
    if (!text)
        return {};
    return std::string(text, strnlen(text, max));
}

} // namespace

HRESULT vyxutil_fileFileOpen(char* path, const char* filter, const char* title, int mustExist, int filterIndex)
{
    return vyxutil_fileFileOpenIn(path, filter, title, mustExist, filterIndex, nullptr);
}

HRESULT vyxutil_fileFileOpenIn(char* path, const char* filter, const char* title, int mustExist, int filterIndex,
                               const char* folder)
{
    return guarded(E_FAIL, [&]() -> HRESULT {
        if (!path)
            return E_FAIL;
        plat::FileDialogRequest request;
        // Only the value 1 demands an existing file; any other number lets the user type a new
        // name.
        request.flags = kOpenFlags | (mustExist == 1 ? plat::OFN_FILEMUSTEXIST : 0);
        request.title = cut(title, kDialogTitleMax);
        request.filters = preparedFilters(filter);
        request.filterIndex = filterIndex;
        request.folder = folder ? folder : "";
        request.bufferSize = kPathBufferSize;
        plat::FileDialogResult result;
        if (!plat::showFileDialog(plat::activeWindow(), request, result)) {
            VYX_FILE_ERROR("Failed to open file");
            return E_FAIL;
        }
        // Relies on a successful dialog returning at least one path, as front() on an empty list
        // is undefined.
        vyxutil_utlSafeStrcpy(path, kPathBufferSize, result.paths.front().c_str());
        return S_OK;
    });
}

HRESULT vyxutil_fileFileSaveAs(char* path, const char* defaultPath, const char* filter, const char* initialDirectory,
                               const char* title, HWND owner)
{
    return guarded(E_FAIL, [&]() -> HRESULT {
        if (!path)
            return E_FAIL;
        // Both start empty because the split below is skipped when there is no default path.
        char name[kPathBufferSize] = "";
        char folder[kPathBufferSize] = "";
        if (defaultPath && *defaultPath)
            vyxutil_utlParseFileName(name, folder, defaultPath);
        // Runs after the split so that an explicit directory replaces the folder of the default
        // path, while the name from that path is kept.
        if (initialDirectory && *initialDirectory)
            vyxutil_utlSafeStrcpy(folder, sizeof folder, initialDirectory);
        // Trims last, so the folder is treated alike whichever source it came from.
        vyxutil_filePathTrimTrailingDirSlash(folder);

        plat::FileDialogRequest request;
        request.save = true;
        request.flags = kSaveFlags;
        request.title = cut(title, kDialogTitleMax);
        request.filters = preparedFilters(filter);
        request.filterIndex = 0;
        request.folder = folder;
        request.fileName = name;
        request.bufferSize = kPathBufferSize;
        plat::FileDialogResult result;
        if (!plat::showFileDialog(owner, request, result))
            return E_FAIL;
        vyxutil_utlSafeStrcpy(path, kPathBufferSize, result.paths.front().c_str());
        return S_OK;
    });
}
