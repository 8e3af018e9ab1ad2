// services/common/printjobs.cpp — QanSCmn: the job of a document in a
// printer's queue, recognised by its user and its title.

#include "services/common/vyx3scmn.h"

#include "platform/asciitext.h"
#include "platform/spooler/spooler.h"
#include "platform/system.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace {

// Titles of long names are compared over this many leading characters: a
// spooler may keep no more of a title.
constexpr std::size_t kShortTitle = 30;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The file name of a path without its extension.
std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

struct Watch {
    std::string printer;
    std::set<int> before;
    std::set<int> reported;   // the additions vyx3scmn_isJobAdded told of
};

// Whether a machine name names this computer: the spooler's jobs here are
// this computer's own.
bool isThisComputer(const char* machine)
{
    std::string name = machine ? machine : "";
    name.erase(0, name.find_first_not_of('\\'));
    return name.empty() || plat::equalsIgnoringCase(name, plat::computerName());
}

std::mutex& watchesLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::uint32_t, Watch>& watches()
{
    static std::map<std::uint32_t, Watch> table;
    return table;
}

// A copy of a watch as it stands; none for a watch that is not known.
std::optional<Watch> findWatch(std::uint32_t id)
{
    std::lock_guard<std::mutex> hold(watchesLock());
    const auto w = watches().find(id);
    if (w == watches().end())
        return std::nullopt;
    return w->second;
}

} // namespace

BOOL vyx3scmn_isJobTitleOfDocument(const char* jobTitle, const char* documentPath)
{
    if (!jobTitle || !documentPath)
        return 0;
    const std::string title = lower(jobTitle);
    const std::string name = lower(baseName(documentPath));
    if (title.empty() || name.empty())
        return 0;
    if (name.size() <= kShortTitle)
        return title.find(name) != std::string::npos || name.rfind(title, 0) == 0;
    if (title.find(name.substr(0, kShortTitle)) == std::string::npos)
        return 0;
    const std::string cut = title.substr(0, title.size() - 1);
    return title.find(name) != std::string::npos || name.rfind(cut, 0) == 0;
}

int vyx3scmn_initJobQueueDetection(std::uint32_t* watch, const char* printer)
{
    if (!watch || !printer)
        return -1;
    Watch w{printer, {}, {}};
    for (const plat::SpoolerJob& job : plat::spoolerJobs(printer, true))
        w.before.insert(job.id);
    std::lock_guard<std::mutex> hold(watchesLock());
    static std::uint32_t next = 0;
    *watch = ++next;
    watches()[*watch] = std::move(w);
    return 0;
}

void vyx3scmn_endJobQueueDetection(std::uint32_t watch)
{
    std::lock_guard<std::mutex> hold(watchesLock());
    watches().erase(watch);
}

BOOL vyx3scmn_checkForPrintNotifications(int* jobId, BOOL* added, BOOL* spooled, BOOL* gone, const char* printer,
                                         std::uint32_t watch, const char* documentPath)
{
    if (!jobId || !added || !spooled || !gone || !printer || !documentPath)
        return 0;
    const std::optional<Watch> w = findWatch(watch);
    if (!w)
        return 0;
    const std::set<int>& before = w->before;
    const std::string user = plat::spoolerUserName();
    for (const plat::SpoolerJob& job : plat::spoolerJobs(printer, true)) {
        if (!*added) {
            if (before.count(job.id) || job.user != user || !vyx3scmn_isJobTitleOfDocument(job.title.c_str(), documentPath))
                continue;
            *added = 1;
            *jobId = job.id;
        }
        if (job.id == *jobId) {
            *spooled = job.state != plat::SpoolerJobState::kPending && job.state != plat::SpoolerJobState::kHeld;
            *gone = plat::spoolerJobEnded(job.state);
            return 1;
        }
    }
    return 1;
}

BOOL vyx3scmn_isJobAdded(int* jobId, std::uint32_t watch, const char* machineName, const char* documentPath)
{
    if (!jobId || !documentPath || !isThisComputer(machineName))
        return 0;
    const std::optional<Watch> w = findWatch(watch);
    if (!w)
        return 0;
    std::set<int> known = w->before;
    known.insert(w->reported.begin(), w->reported.end());
    const std::string user = plat::spoolerUserName();
    for (const plat::SpoolerJob& job : plat::spoolerJobs(w->printer, true)) {
        if (known.count(job.id) || job.user != user || !vyx3scmn_isJobTitleOfDocument(job.title.c_str(), documentPath))
            continue;
        std::lock_guard<std::mutex> hold(watchesLock());
        const auto kept = watches().find(watch);
        if (kept == watches().end())
            return 0;   // ended meanwhile
        kept->second.reported.insert(job.id);
        *jobId = job.id;
        return 1;
    }
    return 0;
}

BOOL vyx3scmn_isJobDeleted(const char* printer, std::uint32_t watch, int jobId)
{
    if (!printer || jobId <= 0 || !findWatch(watch))
        return 0;
    // A job the scheduler no longer lists, or one that has ended, has left the queue.
    const plat::SpoolerJobState state = plat::spoolerJobState(printer, jobId);
    return state == plat::SpoolerJobState::kUnknown || plat::spoolerJobEnded(state) ? 1 : 0;
}
