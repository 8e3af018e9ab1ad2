// library/transfer/transfercommon.cpp — paths, working folders, compressed
// file sets and the module's registration.

#include "library/transfer/transferinternal.h"

#include "core/util/archive.h"
#include "core/util/cperm.h"
#include "core/util/filedir.h"
#include "core/util/filelist.h"
#include "core/util/filepath.h"
#include "platform/comserver.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/winerror.h"
#include "platform/workfolder.h"

#include <cstring>

namespace qantrans {

namespace {

// Shared groundwork for the transfer objects, followed by the module's COM registration. Working
// folders are recognised by comparing normalised path text with the root, which is what lets
// callers decide whether a folder may be deleted. A compressed set is first named inside a folder,
// then packed on disk or in memory, and on the other side expanded into a list of the paths made.
// The functions keep no state between calls, so cleaning up after a failure falls to the caller.
constexpr const char* kFileSetExtension = "vpx";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The folder as a native path with exactly one trailing '/'.
std::string canonicalFolder(std::string_view folder)
{
    std::string path = plat::nativePath(folder);
    // Equal folders must compare equal as text: "/a/b" and "/a/b//" both end up as "/a/b/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path + "/";
}

} // namespace

std::string workingRoot() { return canonicalFolder(plat::workingFolderRoot()); }

HRESULT createWorkingFolder(std::string* folder)
{
    folder->clear();
    // Made in a local first, so that a failure leaves folder empty, which CreateWorkingDir takes
    // as "none yet".
    std::string made;
    if (plat::createWorkingFolder(workingRoot(), &made) != 0 || made.size() > kMaxPath)
        return E_FAIL;
    *folder = std::move(made);
    return S_OK;
}

// Deletes whatever it is given, so callers check isOwnWorkingFolder first, as dropWorkingDir does.
void removeWorkingFolder(const std::string& folder)
{
    const std::string native = plat::nativePath(folder);
    // Mostly its files are gone already (taken into the repository, or kept):
    // an empty folder is handed back at once, one that holds anything stays.
    if (plat::recycleWorkingFolder(native) == 0)
        return;
    // Second try: empty the folder and offer it for reuse again. Only when either step fails is
    // the folder itself deleted.
    if (vyxutil_fileDeleteAllContainedFilesAndDirs(native.c_str()) != S_OK ||
        plat::recycleWorkingFolder(native) != 0)
        vyxutil_fileDeleteDirAndAllFiles(native.c_str());
}

bool isOwnWorkingFolder(std::string_view folder)
{
    const std::string root = workingRoot();
    const std::string path = canonicalFolder(folder);
    // With the root "/d/tmp/" (7 characters) the shortest match is "/d/tmp/x/" (9). The length
    // test refuses the root itself and keeps the subtraction below from wrapping.
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0)
        return false;
    // "/d/tmp/w1/" leaves "w1"; "/d/tmp/w1/sub/" leaves "w1/sub" and is refused. Refusing dots
    // also rules out "..".
    const std::string_view name(path.data() + root.size(), path.size() - root.size() - 1);
    return name.find('/') == std::string_view::npos && name.find('.') == std::string_view::npos;
}

// The view points into path's characters, so the text behind it must outlive the result.
std::string_view fileNamePart(std::string_view path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view folderPart(std::string_view path)
{
    const std::size_t cut = path.find_last_of("/\\");
    // The separator stays on, so the result compares directly with a working folder, which ends in
    // '/'.
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

bool climbsOut(std::string_view path)
{
    std::size_t start = 0;
    // For "a/.." the components are "a" at 0 and ".." at 2. A last component without a separator
    // moves start to size + 1, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        // Whole components only: "a..b" is an ordinary name.
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    // Bytes outside A to Z stay as they are, so names that differ in the case of an accented
    // letter do not match.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    // An empty folder gives the bare name, not "/name".
    if (!path.empty() && !isSeparator(path.back()))
        path += '/';
    return path.append(name);
}

std::string textOf(BSTR text) { return plat::bstrToUtf8(text); }

HRESULT newFileSetName(const std::string& folder, std::string* path)
{
    char buffer[kMaxPath + 1] = {};
    const HRESULT hr = vyxutil_utlGenerateUniqueFileName(buffer, sizeof buffer, folder.c_str(), kFileSetExtension);
    if (FAILED(hr))
        return hr;
    *path = buffer;
    return S_OK;
}

// Stops at the first failure and may leave a partly filled set, which the callers delete. An empty
// list succeeds without making a file.
HRESULT packFileSet(const std::string& set, const std::vector<std::string>& files)
{
    for (const std::string& file : files)
        if (const HRESULT hr = vyxutil_zipAddFileSpec(set.c_str(), file.c_str(), 0); FAILED(hr))
            return hr;
    return S_OK;
}

bool fitsInMemory(const std::vector<std::string>& files)
{
    std::uint64_t total = 0;
    for (const std::string& file : files) {
        plat::FileStatus status;
        // The order matters: status is read only after fileStatus has filled it, and total grows
        // last. Files of 600 and 500 KB exceed the 1024 KB limit; exactly 1024 KB still fits.
        if (file.find_first_of("*?") != std::string::npos || plat::fileStatus(file, &status) != 0 ||
            (status.attributes & plat::kAttributeDirectory) != 0 || (total += status.size) > kSetInMemoryBytes)
            return false;   // a pattern, or a file that is not there, takes the file's way
    }
    return true;
}

HRESULT packFileSetInMemory(const std::string& set, const std::vector<std::string>& files, std::string* packed)
{
    // The same packed goes through every call and gathers the set, so it starts out empty.
    for (const std::string& file : files)
        if (const HRESULT hr = archive::addFileSpecInMemory(packed, set.c_str(), file.c_str()); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT expandFileSet(const std::string& set, const std::string& folder, std::vector<std::string>* files)
{
    utlVyxList names{};
    // A failure is returned only at the end, so files named before it still reach the caller's
    // list and names is freed.
    const HRESULT hr = vyxutil_zipExpand(set.c_str(), folder.c_str(), &names);
    // The archive reader writes only inside the folder; what it names is
    // checked once more before it joins a list.
    const std::string inside = canonicalFolder(folder);
    for (DWORD i = 0; i < names.dwNumInList && i < kMaxFiles; ++i) {
        const char* name = vyxutil_fileFileNameListEntry(&names, i);
        if (name == nullptr)
            continue;
        const std::string path = plat::nativePath(name);
        // With "/w/a/" as the folder, the trailing '/' refuses "/w/ab/x", while "/w/a/../x" passes
        // the prefix test and needs climbsOut. A refused name is skipped without changing the
        // result.
        if (path.compare(0, inside.size(), inside) == 0 && !climbsOut(path))
            files->push_back(name);
    }
    vyxutil_fileFileNameListFree(&names);
    return hr;
}

void anonymous(IUnknown* object) noexcept
{
    if (object)
        vyxutil_cpermSetIdentityOnInterfaceToAnonymous(object);
}

// peerOf uses this on the interface it has queried, and anonymous() on the server before querying.
void anonymousWithProxy(IUnknown* object) noexcept
{
    if (object)
        vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous(object);
}

} // namespace qantrans

// ---- registration -----------------------------------------------------------------

namespace {

constexpr const char* kTypeLibrary = "{51414E10-524B-11D3-A495-00104BF94A28}";
// Parent of the version key, so deleting this tree on unregistering also removes the "win32" key
// below it.
constexpr const char* kTypeLibraryKey = "TypeLib\\{51414E10-524B-11D3-A495-00104BF94A28}";
constexpr const char* kTypeLibraryVersionKey = "TypeLib\\{51414E10-524B-11D3-A495-00104BF94A28}\\1.0";
constexpr const char* kTypeLibraryHelp = "ORV TLXQAN Transfer Type Library";

const plat::ComClassRegistration kTransferClass{
    CLSID_VyxDmsTransfer, "ORV TLXQAN Transfer Class", "ORV.TLXQAN.Transfer.1", "ORV.TLXQAN.Transfer",
    "Apartment", kTypeLibrary, true, false};
const plat::ComClassRegistration kTransferMultiClass{
    CLSID_VyxDmsTransferMulti, "ORV TLXQAN Transfer Multi Class", "ORV.TLXQAN.Transfer.Multi.1",
    "ORV.TLXQAN.Transfer.Multi", "Apartment", kTypeLibrary, true, true};

// The entry points, registering and unregistering all read this table, so a class added here
// reaches all three.
const plat::ComClassEntry kClasses[] = {
    {kTransferClass, qantrans::createTransferSingle},
    {kTransferMultiClass, qantrans::createTransferMulti},
};

} // namespace

QAN_COM_SERVER_ENTRY_POINTS(kClasses)

QAN_EXPORT_C HRESULT DllRegisterServer()
{
    // No C++ exception may leave an exported C function; whatever is thrown is reported as
    // E_OUTOFMEMORY.
    try {
        if (const HRESULT hr = plat::comServerRegister(kClasses, std::size(kClasses)); FAILED(hr))
            return hr;
        const std::string module = plat::comModulePath(&kClasses);
        if (DWORD error = plat::regWriteText(plat::HKEY_CLASSES_ROOT, kTypeLibraryVersionKey, "", kTypeLibraryHelp);
            error != 0)
            return plat::hresultFromWin32(error);
        // COM looks up a type library by version, then language (0 is neutral), then platform.
        const std::string win32Key = std::string(kTypeLibraryVersionKey) + "\\0\\win32";
        if (DWORD error = plat::regWriteText(plat::HKEY_CLASSES_ROOT, win32Key.c_str(), "", module); error != 0)
            return plat::hresultFromWin32(error);
        // Covers the multi-file class only, and has no influence on the result.
        vyxutil_cpermSetDefaultTARROWSecurity(plat::guidToString(CLSID_VyxDmsTransferMulti).c_str());
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

QAN_EXPORT_C HRESULT DllUnregisterServer()
{
    const HRESULT hr = plat::comServerUnregister(kClasses, std::size(kClasses));
    // Runs even when unregistering the classes failed, so one failure does not keep the other
    // entries; the classes' error is reported first.
    const DWORD error = plat::regDeleteTree(plat::HKEY_CLASSES_ROOT, kTypeLibraryKey);
    if (FAILED(hr))
        return hr;
    // A type library that is gone, or whose key may not be touched, is no error.
    if (error != 0 && error != plat::ERROR_FILE_NOT_FOUND && error != plat::ERROR_ACCESS_DENIED)
        return plat::hresultFromWin32(error);
    return S_OK;
}
