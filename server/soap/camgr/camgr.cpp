// server/soap/camgr/camgr.cpp — QanCaMgr, the cache manager: the COM class
// that hands out the cache server's copies of cache files (and the file
// attached to one) and support files, tells whether a client's copy is
// current, and stores a whole cache file sent to it.
//
// Its folders are "daveruva/" in the data home and "daveruva/support/" in it.
// Every name given to it stays inside its folder: an absolute name (leading
// separator or a drive colon) or one holding a parent step is refused before
// anything is opened. Each cache file and attached file is read, written and
// copied under its named lock, as other objects and processes use the same
// folder at once.
//
// A user's preference files ("usrprefs/…") are his alone: a login without
// the administrator right reads and stores its own user's file only, named
// as vyxcache_fileIsUserPrefsFileOf names it (letter case kept).
//
// The copy handed to a login without the administrator right of its library
// holds no password of the login the server's commands and services take as
// the administrator (vyxcache_serverCopyWithoutServicePassword).
//
// A login is served the files of its own library only, and those of no
// library: its right, however high, is a right in its library alone. The
// library is the one the library service recorded for the login
// (server/soap/camgr/cachename.h reads the name's).
//
// Storing a cache file needs the administrator right of the caller's session
// (core/util/callersession.h), except for the user preference file of the
// session's own user in its library: in-process callers set their session
// around the call; the cache SOAP service sets the session of the login the
// request authenticated with. The bytes go to a temporary file in the target folder,
// which then replaces the cache file, so that a reader sees the old file or
// the new one, never a part of either.
//
// The object holds nothing between calls and writes no trace.

#include "server/soap/camgr/camgr.h"
#include "server/soap/camgr/cachename.h"
#include "server/soap/camgr/cachetable.h"

#include "core/util/callersession.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/filelist.h"
#include "core/util/fileprogram.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "platform/asciitext.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/com.h"
#include "platform/comref.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/winerror.h"
#include "interfaces/vyxtransfer.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>


namespace {

constexpr const char* kServerFolder = "daveruva/";
constexpr const char* kSupportFolder = "support/";
constexpr std::size_t kMaxWorkingFolder = 260;
constexpr DWORD kErrorHandleEof = 38;

// Holds the named lock of a path for the life of the object.
class FileLock {
public:
    explicit FileLock(const std::string& path) { held_ = vyxutil_fileGetLock(&lock_, path.c_str()) == S_OK; }
    ~FileLock()
    {
        if (held_)
            vyxutil_fileReleaseLock(&lock_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }

private:
    DWORD lock_ = VYXUTIL_NO_LOCK;
    bool held_ = false;
};

std::string lowerCased(std::string text)
{
    for (char& c : text)
        c = plat::asciiLower(c);
    return text;
}

std::string serverFolder()
{
    std::string home = plat::dataHome();
    if (home.empty() || home.back() != '/')
        home += '/';
    return home + kServerFolder;
}

std::string supportFolder() { return serverFolder() + kSupportFolder; }

bool folderExists(const std::string& path)
{
    const DWORD attributes = plat::fileAttributes(path);
    return attributes != plat::kInvalidAttributes && (attributes & plat::kAttributeDirectory);
}

bool fileExists(const std::string& path)
{
    const DWORD attributes = plat::fileAttributes(path);
    return attributes != plat::kInvalidAttributes && !(attributes & plat::kAttributeDirectory);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

HRESULT win32(DWORD error) { return error ? plat::hresultFromWin32(error) : S_OK; }

// Reads the first 80 bytes of a cache file: a missing file or folder is
// 0x80044C06, other failures their Windows error.
HRESULT readHeader(CacheFileHeader* header, const std::string& path)
{
    plat::File file;
    if (const DWORD error = file.open(path, plat::File::kRead, plat::File::kShareRead,
                                      plat::File::Disposition::kOpenExisting);
        error != 0)
        return error == plat::ERROR_FILE_NOT_FOUND || error == plat::ERROR_PATH_NOT_FOUND ? VYXCACHE_E_NOT_AVAILABLE
                                                                                           : win32(error);
    std::size_t done = 0;
    if (const DWORD error = file.read(header, sizeof *header, &done); error != 0)
        return win32(error);
    return done == sizeof *header ? S_OK : win32(kErrorHandleEof);
}

// Copies a file into the transfer's working folder under its own name and
// lists the copy.
HRESULT copyInto(IVyxDmsTransferMulti* transfer, const std::string& workingFolder, const std::string& source,
                 const std::string& relativeTarget)
{
    std::string target = workingFolder;
    if (!target.empty() && target.back() != '/')
        target += '/';
    target += relativeTarget;
    if (relativeTarget.find('/') != std::string::npos)
        vyxutil_fileCreatePathDirs(target.c_str());
    if (const DWORD error = plat::copyFile(source, target, true); error != 0)
        return win32(error);
    const plat::Bstr path = plat::Bstr::fromUtf8(target);
    return transfer->AddFile(path.get());
}

// A new multi-file transfer with its working folder, and that folder's path.
HRESULT newTransfer(IVyxDmsTransferMulti** transfer, std::string* workingFolder)
{
    plat::ComRef<IVyxDmsTransferMulti> made;
    HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                        IID_IVyxDmsTransferMulti, made.out());
    if (SUCCEEDED(hr) && !made.p)
        hr = E_NOINTERFACE;
    if (SUCCEEDED(hr))
        hr = made->CreateWorkingDir();
    BSTR folder = nullptr;
    if (SUCCEEDED(hr))
        hr = made->get_WorkingDir(&folder);
    if (FAILED(hr)) {
        plat::SysFreeString(folder);
        return hr;
    }
    *workingFolder = plat::bstrToUtf8(folder);
    plat::SysFreeString(folder);
    *transfer = made.release();
    return S_OK;
}

// Writes the bytes to a new temporary file in the target's folder and moves
// it over the target.
HRESULT replaceFile(const std::string& path, std::span<const BYTE> bytes)
{
    std::string temporary;
    if (plat::createTempFile(folderOf(path), "vcm", &temporary) != 0)
        return VYXCACHE_E_PATH;
    HRESULT hr = S_OK;
    {
        plat::File file;
        if (file.open(temporary, plat::File::kWrite, plat::File::kShareNone,
                      plat::File::Disposition::kTruncateExisting) != 0)
            hr = VYXCACHE_E_PATH;
        else if (const DWORD error = bytes.empty() ? 0 : file.write(bytes.data(), bytes.size()); error != 0)
            hr = error == plat::ERROR_DISK_FULL ? VYXCACHE_E_SHORT_DATA
                                                                                          : win32(error);
    }
    if (SUCCEEDED(hr) && std::rename(temporary.c_str(), path.c_str()) != 0)
        hr = win32(plat::errorFromErrno(errno));
    if (FAILED(hr))
        plat::deleteFile(temporary);
    return hr;
}


// The full path of an existing cache file: E_FAIL for a name that leaves the
// folder, 0x80044C06 when the folder or the file is missing.
HRESULT existingCacheFile(BSTR name, std::string* path)
{
    if (!qancamgr::confinedPath(serverFolder(), name, path))
        return E_FAIL;
    return fileExists(*path) ? S_OK : VYXCACHE_E_NOT_AVAILABLE;
}

// The library and user of the login the call acts for, as the thread's
// session holds them; known is false when they cannot be read.
struct Caller {
    char library[kCallerNameSize] = {};
    char user[kCallerNameSize] = {};
    bool known = vyxutil_callerLibraryAndUser(library, sizeof library, user, sizeof user) == S_OK;

    // The server's own code, which acts for no login.
    bool isTheServer() const { return known && !library[0] && !user[0]; }
};

// Whether the cache file is the user preference file of the caller's own
// login: the one file a login without the administrator right may store.
bool callersOwnUserPrefs(const std::string& relative)
{
    const Caller caller;
    return caller.known && vyxcache_fileIsUserPrefsFileOf(relative.c_str(), caller.library, caller.user) == 1;
}

// Whether the call acts for a login that does not hold the administrator
// right of its library: the cache SOAP service sets the session of the login
// a request came with, while the server's own code here acts for none.
bool forALoginWithoutTheRight()
{
    if (vyxutil_callerFullAccess() == 1)
        return false;
    const Caller caller;
    return caller.known && caller.user[0];
}

// Whether the caller may read or store the named file by its library: the
// server's own code (no session) may; a login only in its own library, or
// outside every library.
bool callersLibraryHolds(BSTR name)
{
    const Caller caller;
    if (!caller.known)
        return false;
    if (caller.isTheServer())
        return true;
    const qancamgr::CacheNameOwner owner = qancamgr::cacheNameOwner(plat::bstrToUtf8(name));
    return owner.kind == qancamgr::CacheNameOwner::kNoLibrary ||
           (owner.kind == qancamgr::CacheNameOwner::kLibrary && caller.library[0] &&
            plat::equalsIgnoringCase(owner.library, caller.library));
}

// Whether the caller may read the named file as far as user preferences go:
// a user's preference files are his alone, so a login without the
// administrator right reads its own only, and the server's own code (no
// session) reads every one. The name's steps are taken as the file system
// takes them, so that no spelling ("./usrprefs", "USRPREFS//") gets round it.
bool callerMayReadUserPrefs(BSTR name)
{
    std::string path;
    if (!qancamgr::confinedPath(serverFolder(), name, &path))
        return true;   // refused as a name by the lookup
    const std::string relative = path.substr(serverFolder().size());
    std::string steps;
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string step = relative.substr(start, end - start);
        if (!step.empty() && step != ".")
            steps += (steps.empty() ? "" : "/") + step;
        start = end + 1;
    }
    if (steps.rfind("usrprefs/", 0) != 0)
        return true;
    const Caller caller;
    if (!caller.known)
        return false;
    if (caller.isTheServer())
        return true;
    return vyxutil_callerFullAccess() == 1 || callersOwnUserPrefs(steps);
}

class CacheManager : public plat::DualDispatch<IVyxDmsCache, qancamgr::cacheTable> {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return plat::interfaceOf(iid, {{&IID_IVyxDmsCache, static_cast<IVyxDmsCache*>(this)},
                                       {&plat::IID_IDispatch, static_cast<IVyxDmsCache*>(this)}});
    }

    HRESULT IsCacheFileCurrent(BSTR name, LONG time, VARIANT_BOOL* current) override
    {
        if (!name || !current)
            return E_POINTER;
        std::string path;
        if (!callersLibraryHolds(name) || !callerMayReadUserPrefs(name))
            return E_ACCESSDENIED;   // before the name is looked up: whether another's file exists is his
        if (const HRESULT hr = existingCacheFile(name, &path); FAILED(hr))
            return hr;
        CacheFileHeader header{};
        {
            FileLock lock(path);
            if (!lock.held())
                return VYXCACHE_E_LOCK;
            if (const HRESULT hr = readHeader(&header, path); FAILED(hr))
                return hr;
        }
        *current = header.writeTime == static_cast<DWORD>(time) ? plat::VARIANT_TRUE : plat::VARIANT_FALSE;
        return S_OK;
    }

    HRESULT GetCacheFile(BSTR name, IVyxDmsTransferMulti** transfer) override
    {
        if (!transfer)
            return E_POINTER;
        *transfer = nullptr;
        if (!name)
            return E_POINTER;
        std::string path;
        if (!callersLibraryHolds(name) || !callerMayReadUserPrefs(name))
            return E_ACCESSDENIED;   // before the name is looked up: whether another's file exists is his
        if (const HRESULT hr = existingCacheFile(name, &path); FAILED(hr))
            return hr;
        plat::ComRef<IVyxDmsTransferMulti> files;
        std::string working;
        if (const HRESULT hr = newTransfer(&files.p, &working); FAILED(hr))
            return hr;
        CacheFileHeader header{};
        {
            FileLock lock(path);
            if (!lock.held())
                return VYXCACHE_E_LOCK;
            if (const HRESULT hr = copyInto(files.p, working, path, fileNameOf(path)); FAILED(hr))
                return hr;
        }
        std::string copy = working;
        if (!copy.empty() && copy.back() != '/')
            copy += '/';
        if (forALoginWithoutTheRight())
            if (const HRESULT hr = vyxcache_serverCopyWithoutServicePassword((copy + fileNameOf(path)).c_str());
                FAILED(hr))
                return hr;
        if (const HRESULT hr = readHeader(&header, copy + fileNameOf(path)); FAILED(hr))
            return hr;
        if (header.flags & kCacheFlagAttachedFile) {
            char attachedPath[1024] = {};
            if (vyxcache_fileFindAttachedFile(attachedPath, sizeof attachedPath, path.c_str())) {
                const std::string attached = attachedPath;
                FileLock lock(attached);
                if (lock.held())
                    if (const HRESULT hr = copyInto(files.p, working, attached, fileNameOf(attached)); FAILED(hr))
                        return hr;
            }
        }
        *transfer = files.release();
        return S_OK;
    }

    HRESULT SetCacheFile(BSTR name, const VARIANT* bytes) override
    {
        if (!name || !bytes)
            return E_POINTER;
        std::string path;
        if (!qancamgr::confinedPath(serverFolder(), name, &path))
            return E_FAIL;
        if (!callersLibraryHolds(name) ||
            (vyxutil_callerFullAccess() != 1 && !callersOwnUserPrefs(path.substr(serverFolder().size()))))
            return E_ACCESSDENIED;
        if (!plat::isByteArray(bytes))
            return VYXCACHE_E_LENGTH;
        if (!folderExists(serverFolder()))
            return VYXCACHE_E_NOT_AVAILABLE;
        vyxutil_fileCreatePathDirs(path.c_str());
        FileLock lock(path);
        if (!lock.held())
            return VYXCACHE_E_LOCK;
        return replaceFile(path, plat::bytesOf(bytes));
    }

    HRESULT IsSupportFileCurrent(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    HRESULT GetSupportFiles(const VARIANT* names, IUnknown** transfer) override
    {
        if (!names || !transfer)
            return E_POINTER;
        *transfer = nullptr;
        const std::string support = supportFolder();
        if (!folderExists(support))
            return VYXCACHE_E_NOT_AVAILABLE;
        // The names are read where they lie: a list would make an entry and
        // a handle for each name its count states before one is looked at.
        VyxFileNameForm form;
        if (const HRESULT hr = form.open(names); FAILED(hr))
            return hr;
        if (form.count() == 0)
            return S_OK;
        plat::ComRef<IVyxDmsTransferMulti> files;
        std::string working;
        if (const HRESULT hr = newTransfer(&files.p, &working); FAILED(hr))
            return hr;
        if (working.size() > kMaxWorkingFolder)
            return E_FAIL;
        int added = 0;
        for (std::string_view entry; form.next(&entry);) {
            std::string source;
            // A name that would leave the support folder names no support file.
            if (!qancamgr::confinedPath(support, entry, &source, false) || !fileExists(source))
                continue;
            if (FAILED(copyInto(files.p, working, source, source.substr(support.size()))))
                continue;
            ++added;
        }
        if (added == 0)
            return E_FAIL;
        return files->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(transfer));
    }

    HRESULT GetVersion(ULONG* major, ULONG* minor, ULONG* build, ULONG* patch) override
    {
        if (!major || !minor || !build || !patch)
            return E_POINTER;
        return qanutil::moduleVersions(plat::comServerModulePath(), major, minor, build, patch);
    }
};

const plat::ComClassRegistration kCacheClass{
    CLSID_VyxDmsCache, "ORV TLXQAN Cache", "ORV.TLXQAN.Cache.1", "ORV.TLXQAN.Cache", "Apartment", nullptr, true, true};
const plat::ComClassEntry kClasses[] = {{kCacheClass, plat::createComObject<CacheManager>}};

}  // namespace

namespace qancamgr {

bool confinedPath(const std::string& folder, std::string_view name, std::string* path, bool lowerCase)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    const std::string relative = plat::nativePath(name);
    if (relative.front() == '/' || relative.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (relative.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    *path = folder + (lowerCase ? lowerCased(relative) : relative);
    return true;
}

bool confinedPath(const std::string& folder, BSTR name, std::string* path)
{
    const std::u16string_view text = plat::bstrView(name);
    if (text.find(u'\0') != std::u16string_view::npos)
        return false;
    return confinedPath(folder, plat::bstrToUtf8(name), path, true);
}

}  // namespace qancamgr

QAN_COM_SERVER_ENTRY_POINTS(kClasses)
QAN_COM_SERVER_REGISTRATION(kClasses)
