// viewer/engines/manager/server.cpp — the server: start-up from the engine
// list in VUZozaro.ini (or a scan for plug-ins), loading each engine, choosing
// the engine for a file, and shut-down.

#include "platform/environment.h"
#include "platform/find.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "viewer/engines/manager/enginelist.h"
#include "viewer/engines/manager/manager.h"

#include <algorithm>
#include <cstdlib>

namespace qzimg {

namespace {

constexpr unsigned kCaption = 20002;
constexpr unsigned kAskConfigure = 20011;
constexpr unsigned kLoadFailedCount = 20012;
constexpr unsigned kLoadFailedOne = 20013;
constexpr unsigned kLoadFailedGoOn = 20014;
constexpr unsigned kWaitClassName = 20019;
constexpr unsigned kVersionText = 20030;
constexpr unsigned kTitlePrefix = 11111;
constexpr std::size_t kScanTitleSize = 500;

bool gWaitClassRegistered = false;
int gWaitWindows = 0;

std::vector<CqzImgServer*>& servers()
{
    static std::vector<CqzImgServer*> list;
    return list;
}

} // namespace

std::vector<CqzImgServer*> liveServers()
{
    return servers();
}

CqzImgServer::CqzImgServer()
{
    id = plat::Slot<CqzImgServer>::adopt(this).id();
    servers().push_back(this);
}

CqzImgServer::~CqzImgServer()
{
    shutDown();
    auto& list = servers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    plat::Slot<CqzImgServer>::fromId(id).release();
}

CqzImgServer* CqzImgServer::fromId(std::uint32_t handle)
{
    CqzImgServer* s = plat::Slot<CqzImgServer>::fromId(handle).get();
    return s && s->valid ? s : nullptr;
}

std::vector<std::pair<std::string, std::string>> scanPlugins(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::string base = folder;
    if (base.empty() || (base.back() != '/' && base.back() != '\\'))
        base += '/';
    std::vector<plat::FindData> hits;
    const std::string mask = rsOr(20020, "*.ENG");
    if (plat::findFiles(base + mask, &hits) != 0)
        return found;
    const std::string prefix = rs(kTitlePrefix);
    for (const plat::FindData& hit : hits) {
        if (hit.name == "." || hit.name == ".." || (hit.attributes & 0x10u))
            continue;
        const std::string title = titleWithPrefix(hit.name, kScanTitleSize);
        if (title.empty() || title.compare(0, prefix.size(), prefix) != 0)
            continue;
        found.emplace_back(title.substr(prefix.size()), base + hit.name);
    }
    return found;
}

bool CqzImgServer::startUp(bool quiet)
{
    clearError(nullptr);
    const IniNames names = iniNames();
    if (readEngineCounts().blocked) {
        recordError(this, kErrStartBlocked);
        return false;
    }
    engines.clear();
    enginesTotal = readEngineCounts().total;
    if (enginesTotal == 0) {
        if (const auto viewer = plat::environmentVariable("VUZOZARO"); viewer && !viewer->empty()) {
            const std::size_t cut = viewer->find_last_of("/\\");
            const std::string folder = cut == std::string::npos ? *viewer : viewer->substr(0, cut);
            const auto found = scanPlugins(folder);
            if (!found.empty()) {
                // The literal names: what the scan writes is read back by any language.
                std::vector<plat::ProfileWrite> writes;
                const std::string count = std::to_string(found.size());
                writes.push_back({"QZIMG", "EnginesTotal", count});
                writes.push_back({"QZIMG", "EnginesToLoad", count});
                for (std::size_t i = 1; i <= found.size(); ++i)
                    writes.push_back({"QZIMG", "Engine_" + std::to_string(i), std::to_string(i)});
                for (std::size_t i = 1; i <= found.size(); ++i)
                    writes.push_back({"Engine_" + std::to_string(i), "FileName", found[i - 1].second});
                plat::profileWriteStrings(writes, names.file.c_str());
            }
            enginesTotal = readEngineCounts().total;
        }
    }
    int toLoad = readEngineCounts().toLoad;
    bool configured = false;
    if (toLoad == 0 && !quiet) {
        const int answer = plat::messageBox(plat::activeWindow(), rs(kAskConfigure), rs(kCaption),
                                            plat::MB_YESNO | plat::MB_ICONWARNING);
        if (answer == plat::IDYES) {
            if (runConfigureDialog(this, plat::activeWindow().id) == -1) {
                ErrorLock lock(this);
                shutDown();
                return false;
            }
            configured = true;
        }
    }
    if (configured) {
        // The dialog loaded the engines of its list in its own order: they
        // are the server's engines, loaded once and shut down once.
        toLoad = loaded();
    } else {
        for (int k = 1; k <= toLoad; ++k) {
            const int r = loadEngine(k, loaded() + 1, true, toLoad, quiet);
            if (r < 0) {
                ErrorLock lock(this);
                shutDown();
                return false;
            }
            if (r == 0)
                break;
        }
    }
    version = rs(kVersionText);
    waitClass = rs(kWaitClassName);
    if (!gWaitClassRegistered)
        gWaitClassRegistered = true;
    waitWindow = std::make_unique<plat::Window>();
    waitWindow->setClassName(waitClass);
    if (!waitWindow->create()) {
        waitWindow.reset();
        recordError(this, kErrWaitWindow, "in \"CqzImgServer\" constructor");
        return false;
    }
    ++gWaitWindows;
    valid = 1;
    return true;
}

int CqzImgServer::loadEngine(int k, int p, bool atStartUp, int count, bool quiet)
{
    std::unique_ptr<CqzImgEngine> engine;
    try {
        engine = std::make_unique<CqzImgEngine>(this);
    } catch (const std::bad_alloc&) {
        recordError(this, kErrNoMemory, whereClass("CqzImgEngine", "CqzImgServer::LoadEngine"));
        return -1;
    }
    if (engine->init(k)) {
        const std::size_t at = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(p, 1)) - 1, 0,
                                                       engines.size());
        engines.insert(engines.begin() + static_cast<std::ptrdiff_t>(at), std::move(engine));
        renumber();
        return 1;
    }
    const std::string title = engine->title;
    const std::string path = engine->path;
    engine.reset();
    if (quiet)
        return 1;
    const ErrorRecord* record = errorRecordOf(this);
    const std::string caption = rs(kCaption);
    if (record && record->code != 0)
        plat::messageBox(plat::activeWindow(), errorText(this, record->code), caption,
                         plat::MB_OK | plat::MB_ICONWARNING);
    std::string summary;
    bool question = false;
    if (atStartUp && k < count) {
        summary = formatText(formatString(kLoadFailedGoOn, "ddss"), k, count, title.c_str(), path.c_str());
        question = true;
    } else if (atStartUp && k == count && loaded() == 0 && count <= 1) {
        summary = formatText(formatString(kLoadFailedOne, "ss"), title.c_str(), path.c_str());
    } else if (atStartUp) {
        summary = formatText(formatString(kLoadFailedCount, "d"), count);
    } else {
        summary = formatText(formatString(kLoadFailedOne, "ss"), title.c_str(), path.c_str());
    }
    const int answer = plat::messageBox(plat::activeWindow(), summary, caption,
                                        (question ? plat::MB_YESNO : plat::MB_OK) | plat::MB_ICONWARNING);
    return question && answer == plat::IDYES ? 1 : 0;
}

void CqzImgServer::renumber()
{
    for (std::size_t i = 0; i < engines.size(); ++i)
        engines[i]->number = static_cast<std::uint16_t>(i + 1);
}

CqzImgEngine* CqzImgServer::engine(int number) const
{
    if (number < 1 || number > loaded())
        return nullptr;
    return engines[static_cast<std::size_t>(number - 1)].get();
}

int CqzImgServer::numberOf(const CqzImgEngine* e) const
{
    for (std::size_t i = 0; i < engines.size(); ++i)
        if (engines[i].get() == e)
            return static_cast<int>(i + 1);
    return 0;
}

CqzImgEngine* CqzImgServer::findEngineByPath(const char* path, std::uint32_t* answer)
{
    if (engines.empty()) {
        recordError(this, kErrNoEngine, whereOccurred("CqzImgServer::FindEngine"));
        return nullptr;
    }
    std::uint32_t last = 0;
    for (auto& e : engines) {
        last = e->getFileType(path);
        if (answer)
            *answer = last;
        if (last != 0 && !(last & kNotThisEngine))
            return e.get();
    }
    std::uint16_t n = kErrNoEngineAccepts;
    switch (last) {
    case 0:
        break;
    case 0x10000002: n = kErrFileAnswer2; break;
    case 0x10000003: n = kErrFileAnswer3; break;
    case 0x10000001: n = kErrFileAnswer1; break;
    case 0x10000004: n = kErrFileAnswer4; break;
    default: n = (last & kNotThisEngine) ? kErrFileAnswerOther : kErrNoEngineAccepts; break;
    }
    recordError(this, n, "(file: \"" + std::string(path) + "\")");
    return nullptr;
}

CqzImgEngine* CqzImgServer::findEngineByType(std::uint32_t type, std::int32_t* result)
{
    if (engines.empty()) {
        recordError(this, kErrNoEngine, whereOccurred("CqzImgServer::FindEngine"));
        return nullptr;
    }
    for (auto& e : engines) {
        std::int32_t answer = 0;
        if (e->get(kEngGetTypeLookup, static_cast<std::int32_t>(type), &answer) != 0 && answer != 0) {
            if (result)
                *result = answer;
            return e.get();
        }
    }
    recordError(this, kErrNoEngineForType);
    return nullptr;
}

void CqzImgServer::shutDown()
{
    auto& docs = documentList();
    for (std::size_t i = 0; i < docs.size();) {
        if (docs[i]->server == this) {
            std::unique_ptr<CqzImgDoc> doc = std::move(docs[i]);
            docs.erase(docs.begin() + static_cast<std::ptrdiff_t>(i));
            doc->releaseAll();
        } else {
            ++i;
        }
    }
    while (!files.empty()) {
        files.back()->release();
        files.pop_back();
    }
    while (!engines.empty()) {
        engines.back()->release();
        engines.pop_back();
    }
    version.clear();
    if (waitWindow) {
        waitWindow->destroy();
        waitWindow.reset();
        if (--gWaitWindows == 0 && gWaitClassRegistered)
            gWaitClassRegistered = false;
    }
    valid = 0;
}

Resolved resolveHandle(QZIMG_HANDLE handle)
{
    Resolved r;
    if (handle == 0)
        return r;
    if (CqzImgServer* s = CqzImgServer::fromId(handle)) {
        r.server = s;
        return r;
    }
    if (CqzImgFile* f = CqzImgFile::fromId(handle)) {
        r.file = f;
        r.server = f->server;
        return r;
    }
    if (CqzImgDoc* d = CqzImgDoc::fromId(handle)) {
        r.doc = d;
        r.server = d->server;
        return r;
    }
    if (CqzImgPage* p = plat::Slot<CqzImgPage>::fromId(handle).get()) {
        for (auto& d : documentList()) {
            for (auto& page : d->pages) {
                if (page.get() == p) {
                    r.page = p;
                    r.doc = d.get();
                    r.server = d->server;
                    return r;
                }
            }
        }
    }
    return r;
}

} // namespace qzimg
