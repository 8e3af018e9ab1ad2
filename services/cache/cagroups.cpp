// services/cache/cagroups.cpp — the library groups file QanCaSrv.ini and the
// default menus: the library list of every group the file names, written
// into the server cache without anyone's credentials, whenever the file has
// changed since it was last processed.
//
// Every library thread of the service works on the one file. Its changes
// (the library sections rewritten, the stamp of section "Update") are made
// under the file's named lock on a copy that then replaces the file, so
// that no thread ever reads a half-written file or loses another's write;
// the lists of groups it no longer names are removed before the lock goes.

#include "services/cache/caprc.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/session.h"
#include "core/util/config.h"
#include "core/util/fileini.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/defaultmenus.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/file.h"
#include "platform/namedlock.h"
#include "platform/tracelog.h"
#include "services/framework/vyxservc.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace casrv {

namespace {

constexpr const char* kGroupsFile = "QanCaSrv.ini";
constexpr const char* kGroupsLock = "QanCaSrv.ini";
constexpr DWORD kGroupsLockWaitMs = 60000;
constexpr ClientCheck kGroupPolicy{0, 2, 0};

enum : UINT {
    kMsgGroupEmpty = 11737,
    kMsgGroupsFileMissing = 11750,
    kMsgDefaultMenus = 11770,
    kMsgDefaultMenu = 11771,
    kMsgGroupsFile = 11772,
    kMsgGroup = 11773,
};

// The file's last-write time as a FILETIME; false when it cannot be read.
bool lastWrite(const std::string& path, FILETIME* time)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    *time = plat::fileTimeFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    return true;
}

bool setLastWrite(const std::string& path, const FILETIME& time)
{
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    plat::unixFromFileTime(time, &seconds, &nanoseconds);
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = static_cast<long>(nanoseconds);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

FILETIME recordedStamp(const std::string& path)
{
    CVyxConfigIni ini(path.c_str());
    ini.SetSection("Update");
    ULONG low = 0, high = 0;
    ini.Read("UpdateTimeLow", &low, 0);
    ini.Read("UpdateTimeHigh", &high, 0);
    return FILETIME{static_cast<DWORD>(low), static_cast<DWORD>(high)};
}

// A copy of the file beside it, made under the lock and put in its place.
class FileCopy {
public:
    explicit FileCopy(const std::string& path)
        : path_(path), copy_(path + "." + std::to_string(::getpid()) + ".tmp")
    {
        std::error_code ec;
        fs::copy_file(path_, copy_, fs::copy_options::overwrite_existing, ec);
        ok_ = !ec;
    }
    ~FileCopy()
    {
        std::error_code ec;
        fs::remove(copy_, ec);
    }
    FileCopy(const FileCopy&) = delete;
    FileCopy& operator=(const FileCopy&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return copy_; }
    bool replace()
    {
        std::error_code ec;
        fs::rename(copy_, path_, ec);
        return !ec;
    }

private:
    std::string path_;
    std::string copy_;
    bool ok_ = false;
};

// Section "Update" of the copy records the time that the copy then carries.
bool stampCopy(const std::string& copy)
{
    FILETIME now = plat::fileTimeFromUnix(std::time(nullptr), 0);
    CVyxConfigIni ini(copy.c_str());
    ini.SetSection("Update");
    ini.Write("UpdateTimeLow", static_cast<ULONG>(now.dwLowDateTime));
    ini.Write("UpdateTimeHigh", static_cast<ULONG>(now.dwHighDateTime));
    return setLastWrite(copy, now);
}

std::string numbered(const char* word, int n) { return std::string(word) + std::to_string(n); }

std::string readText(CVyxConfigIni& ini, const std::string& key)
{
    char value[257] = {};
    ini.Read(key.c_str(), value, sizeof value, "");
    return value;
}

// The library list of one group from the copy of the file, each record
// written back without credentials or login marks.
void readGroup(const std::string& copy, const std::string& group, utlVyxList* libraries)
{
    CVyxConfigIni groupSection(copy.c_str());
    groupSection.SetSection(("LibraryGroup_" + group).c_str());
    for (int n = 0;; ++n) {
        const std::string name = readText(groupSection, numbered("Library", n));
        if (name.empty())
            break;
        CVyxConfigIni librarySection(copy.c_str());
        librarySection.SetSection(("Library_" + name).c_str());
        auto lib = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        if (FAILED(vyxlibmg_libraryRead(lib.get(), &librarySection))) {
            vyxdmobj_ClientLibFree(lib.get());
            continue;
        }
        for (LibSession* s : {&lib->login, &lib->session})
            vyxdmobj_SessionSetUserGroupPassword(s, "", "", "", 0);
        lib->dwFlags &= ~(kClientLibAutoLogin | kClientLibSaveLogin | kClientLibDisabled);
        vyxlibmg_libraryWrite(lib.get(), &librarySection, 0);
        vyxdmobj_ClientLibListAddLib(libraries, lib.get());
        vyxdmobj_ClientLibFree(lib.get());
    }
}

// Removes from the server cache the library lists of the groups not named.
void removeUnnamedGroups(const utlVyxList& groupNames)
{
    utlVyxList removed{};
    vyxcache_serverCleanupLibLists(&removed, &groupNames);
    for (DWORD i = 0; i < removed.dwNumInList; ++i)
        vyxservc_PostRscStatusMsg(kMsgObjectRemoved, {}, 2, kDetail,
                                  vyxutil_utlVyxListItems<PartialObject>(removed)[i].hdr.achName);
    vyxdmobj_PartialObjectListFree(&removed);
}

} // namespace

std::string groupsFilePath()
{
    char path[261] = {};
    if (FAILED(vyxutil_fileGetIniFilePath(path, kGroupsFile, 1)))
        return {};
    return path;
}

bool groupsFileUnchanged(const std::string& path)
{
    FILETIME now{};
    if (!lastWrite(path, &now))
        return false;
    const FILETIME recorded = recordedStamp(path);
    // The file system may keep a finer time than the one recorded.
    return now.dwLowDateTime == recorded.dwLowDateTime && now.dwHighDateTime == recorded.dwHighDateTime;
}

bool stampGroupsFile(const std::string& path)
{
    plat::NamedLockHold hold(kGroupsLock, kGroupsLockWaitMs);
    if (!hold.held())
        return false;
    FileCopy copy(path);
    return copy.ok() && stampCopy(copy.path()) && copy.replace();
}

void defaultFilesUpdate(bool force)
{
    const std::string path = groupsFilePath();
    utlVyxList groupNames{};
    bool anyGroup = false;
    if (path.empty()) {
        plat::traceError(trace(), "QanCaPrc", __LINE__, "the ini file could not be located or loaded");
        char wanted[261] = {};
        vyxutil_fileGetIniFilePath(wanted, kGroupsFile, 0);
        vyxservc_PostRscStatusMsg(kMsgGroupsFile, {}, 1, kDetail);
        vyxservc_PostRscStatusMsg(kMsgGroupsFileMissing, {}, 2, kDetail, wanted);
        vyxservc_PostRscStatusMsg(kMsgNothingDefined, {}, 2, kLogged);
    } else {
        if (!force && groupsFileUnchanged(path))
            return;
        plat::NamedLockHold hold(kGroupsLock, kGroupsLockWaitMs);
        if (!hold.held())
            return;
        // Another thread may have processed it while this one waited.
        if (!force && groupsFileUnchanged(path))
            return;
        FileCopy copy(path);
        if (!copy.ok())
            return;
        vyxservc_PostRscStatusMsg(kMsgGroupsFile, {}, 1, kDetail);
        CVyxConfigIni groups(copy.path().c_str());
        groups.SetSection("LibraryGroups");
        for (int n = 0;; ++n) {
            const std::string group = readText(groups, numbered("Group", n));
            if (group.empty())
                break;
            anyGroup = true;
            PartialObject entry{};
            vyxutil_utlSafeStrcpy(entry.hdr.achName, sizeof entry.hdr.achName, group.c_str());
            vyxdmobj_PartialObjectListAddObject(&groupNames, &entry);
            utlVyxList libraries{};
            vyxdmobj_ClientLibListCreate(&libraries, 0);
            readGroup(copy.path(), group, &libraries);
            if (libraries.dwNumInList == 0)
                vyxservc_PostRscStatusMsg(kMsgGroupEmpty, {}, 2, kLogged, group.c_str());
            vyxservc_PostRscStatusMsg(kMsgGroup, {}, 2, kDetail, group.c_str());
            const HRESULT hr = vyxcache_serverWriteLibList(group.c_str(), &libraries, &kGroupPolicy, 0);
            if (FAILED(hr)) {
                plat::traceError(trace(), "QanCaPrc", __LINE__, "An error occured updating the item in cache server");
                vyxservc_PostRscStatusMsg(kMsgWriteError, {}, 2, kLogged, static_cast<unsigned>(hr), group.c_str());
            }
            vyxdmobj_ClientLibListFree(&libraries);
        }
        if (!stampCopy(copy.path()) || !copy.replace())
            plat::traceError(trace(), "QanCaPrc", __LINE__, "the ini file could not be stamped");
        if (!anyGroup)
            vyxservc_PostRscStatusMsg(kMsgNothingDefined, {}, 2, kLogged);
        // Only a groups file says which groups are no longer named: without
        // one the lists others wrote (the server's group of its new library)
        // stay. Still under the file's lock, so that whoever takes it and
        // finds the file processed (and writes a group of its own into the
        // cache then) meets no removal left over from this processing.
        removeUnnamedGroups(groupNames);
    }
    vyxdmobj_PartialObjectListFree(&groupNames);
    defaultMenusUpdate();
}

HRESULT defaultMenusUpdate()
{
    vyxservc_PostRscStatusMsg(kMsgDefaultMenus, {}, 1, kDetail);
    HRESULT result = S_OK;
    for (const vyxcache::DefaultMenu& m : vyxcache::kDefaultMenus) {
        vyxservc_PostRscStatusMsg(kMsgDefaultMenu, {}, 2, kDetail, m.name);
        if (const HRESULT hr = vyxcache::writeDefaultMenu(m); FAILED(hr))
            result = hr;
    }
    return result;
}

} // namespace casrv
