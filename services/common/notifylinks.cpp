// services/common/notifylinks.cpp — QanSCmn: the notification requests a
// service queues about a request it processed, one for every notification
// configuration linked to the request's configuration. The object and
// library modules are loaded by name, as QanSCmn links only the utilities.

#include "services/common/vyx3scmn.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "platform/control.h"
#include "platform/module.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

constexpr LONG kLinkSearch = 1;
constexpr LONG kLinkPathMode = 2;
constexpr LONG kLinkResultLimit = 500;
constexpr std::size_t kSearchLinkLevelCount = 1844;
constexpr std::size_t kSearchLinkLevels = 1848;
// The origin block of a notification request (at 1868 of the request), as
// the print, rendition and lifecycle requests fill it: offsets within it.
constexpr std::size_t kOriginUser = 0;
constexpr std::size_t kOriginGroup = 65;
constexpr std::size_t kOriginConfig = 130;
constexpr std::size_t kOriginError = 195;
constexpr std::size_t kOriginProcessor = 451;
constexpr std::size_t kOriginProcessAfter = 516;
constexpr std::size_t kOriginProcessTime = 520;
constexpr std::size_t kOriginRequestTime = 524;
constexpr std::size_t kOriginStatus = 528;
constexpr std::size_t kNameSize = 65;
constexpr std::size_t kErrorSize = 256;
static_assert(offsetof(NotifyRequest, area) == 1868 && sizeof(NotifyArea) == 664);

using InitFn = HRESULT (*)(DmObj*, LONG, LONG, void*);
using FreeFn = void (*)(DmObj*);
using ListFreeFn = HRESULT (*)(utlVyxList*);
using SearchFn = HRESULT (*)(utlVyxList*, VyxSearch*, plat::HWND, ClientLib*);
using CacheLinksFn = HRESULT (*)(utlVyxList*, const char*, const char*, const char*, const DmObj*, LONG, const char*);

struct LinkCalls {
    InitFn init = nullptr;
    FreeFn free = nullptr;
    ListFreeFn freePartialList = nullptr;
    SearchFn search = nullptr;
    CacheLinksFn cacheLinks = nullptr;
    bool ready() const { return init && free && freePartialList && search && cacheLinks; }
};

const LinkCalls& linkCalls()
{
    static LinkCalls c;
    static std::once_flag once;
    std::call_once(once, [] {
        const void* here = reinterpret_cast<const void*>(&linkCalls);
        if (plat::ModuleHandle obj = plat::loadModuleBeside(here, "QanObj")) {
            c.init = plat::moduleFunction<InitFn>(obj, "vyxdmobj_ObjectInitialize");
            c.free = plat::moduleFunction<FreeFn>(obj, "vyxdmobj_ObjectFree");
            c.freePartialList = plat::moduleFunction<ListFreeFn>(obj, "vyxdmobj_PartialObjectListFree");
        }
        if (plat::ModuleHandle lbcmd = plat::loadModuleBeside(here, "QanLbCmd"))
            c.search = plat::moduleFunction<SearchFn>(lbcmd, "vyxlbcmd_cmdProcessCfgSearch");
        if (plat::ModuleHandle cache = plat::loadModuleBeside(here, "QanCache"))
            c.cacheLinks = plat::moduleFunction<CacheLinksFn>(cache, "vyxcache_clientReadCfgLinksList");
    });
    return c;
}

class LinkObject {
public:
    LinkObject(LONG libType, LONG kind) : bytes_(kDmObjLargestSize) { linkCalls().init(get(), libType, kind, nullptr); }
    ~LinkObject() { linkCalls().free(get()); }
    LinkObject(const LinkObject&) = delete;
    LinkObject& operator=(const LinkObject&) = delete;
    DmObj* get() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    BYTE* bytes() { return bytes_.data(); }

private:
    std::vector<BYTE> bytes_;
};

void putText(BYTE* block, std::size_t at, std::size_t size, const char* text)
{
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(block + at), size, text ? text : "");
}

void putWord(BYTE* block, std::size_t at, LONG value) { std::memcpy(block + at, &value, sizeof value); }

std::string nameOf(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

} // namespace

HRESULT vyx3scmn_readConfigurationLinks(utlVyxList* links, LONG configKind, const char* configName, LONG childKind,
                                        ClientLib* library)
{
    if (!links || !configName || !library)
        return E_POINTER;
    if (!linkCalls().ready())
        return E_FAIL;
    try {
        const LibSession& login = library->login;
        const LONG libType = login.hdr.libType;
        LinkObject link(libType, vyxDmObjTypeCfgLink);
        auto* l = reinterpret_cast<CfgLink*>(link.get());
        l->aNodes[0].objType = configKind;
        vyxutil_utlSafeStrcpy(l->aNodes[0].achName, sizeof l->aNodes[0].achName, configName);
        l->lNodeCount = 1;
        const std::string libraryName = nameOf(login.hdr.achName, sizeof login.hdr.achName);
        const HRESULT cached = linkCalls().cacheLinks(links, libraryName.c_str(), login.achClientCacheServer,
                                                      login.achSOAPServerURL, link.get(), childKind, nullptr);
        // A cache that holds no list for the path (or an empty one) may not
        // have been built for it: the library is asked, so that no linked
        // configuration is left out.
        if (cached == S_OK && vyxutil_utlVyxListHeldCount(links, sizeof(PartialObject)) > 0)
            return S_OK;
        linkCalls().freePartialList(links);
        LinkObject search(libType, vyxDmObjTypeVyxSearch);
        auto* q = reinterpret_cast<VyxSearch*>(search.get());
        q->lSearchType = kLinkSearch;
        q->lSubType = kLinkPathMode;
        q->lObjKind = vyxDmObjTypeCfgLink;
        q->lLimit2 = kLinkResultLimit;
        q->dwCriteriaFlags = 1;
        putWord(search.bytes(), kSearchLinkLevelCount, 2);
        DmObjHeader levels[2]{};
        levels[0].objType = configKind;
        vyxutil_utlSafeStrcpy(levels[0].achName, sizeof levels[0].achName, configName);
        levels[1].objType = childKind;
        std::memcpy(search.bytes() + kSearchLinkLevels, levels, sizeof levels);
        return linkCalls().search(links, q, {}, library);
    } catch (...) {
        return E_FAIL;
    }
}

void vyx3scmn_freeConfigurationLinks(utlVyxList* links)
{
    if (links && linkCalls().freePartialList)
        linkCalls().freePartialList(links);
}


HRESULT vyx3scmn_queueNotificationRequests(const NotificationSource* source, ClientLib* library, DWORD* queued)
{
    if (queued)
        *queued = 0;
    if (!source || !library || !source->configName || !source->docId)
        return E_POINTER;
    if (!linkCalls().ready())
        return E_FAIL;
    try {
        const NotificationSource& s = *source;
        utlVyxList links{};
        const HRESULT found =
            vyx3scmn_readConfigurationLinks(&links, s.configKind, s.configName, vyxDmObjTypeNotification, library);
        if (FAILED(found)) {
            linkCalls().freePartialList(&links);
            return found;
        }
        // What the notification tells about the request.
        BYTE origin[sizeof(NotifyArea)] = {};
        putText(origin, kOriginUser, kNameSize, s.user);
        putText(origin, kOriginGroup, kNameSize, s.group);
        putText(origin, kOriginConfig, kNameSize, s.configName);
        putText(origin, kOriginError, kErrorSize, s.failureText);
        putText(origin, kOriginProcessor, kNameSize, s.processor);
        putWord(origin, kOriginProcessAfter, s.processAfter);
        putWord(origin, kOriginProcessTime, static_cast<LONG>(std::time(nullptr)));
        putWord(origin, kOriginRequestTime, s.requestTime);
        putWord(origin, kOriginStatus, s.lastResult);

        HRESULT last = S_OK;
        const DWORD n = vyxutil_utlVyxListHeldCount(&links, sizeof(PartialObject));
        for (DWORD i = 0; i < n; ++i) {
            const auto* link = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&links, i, sizeof(PartialObject)));
            const std::string notification = nameOf(link->hdr.achName, sizeof link->hdr.achName);
            if (notification.empty())
                continue;
            const HRESULT hr = vyx3scmn_QueueNotificationRequest(library, notification.c_str(), s.docId, s.source,
                                                                 origin, s.user, s.group, nullptr);
            if (FAILED(hr))
                last = hr;
            else if (queued)
                ++*queued;
        }
        linkCalls().freePartialList(&links);
        return last;
    } catch (...) {
        return E_FAIL;
    }
}
