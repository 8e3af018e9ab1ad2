// services/common/notifyqueue.cpp — QanSCmn: the notification requests a
// service queues about a request it processed. The object and library
// commands are loaded by name, as this library links only the utilities.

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

constexpr LONG kCfgCmdAdd = 3;
constexpr LONG kLinkSearch = 1;
constexpr LONG kLinkPathMode = 2;
constexpr LONG kLinkResultLimit = 500;
constexpr std::size_t kSearchLinkLevelCount = 1844;
constexpr std::size_t kSearchLinkLevels = 1848;
// Where a notification request keeps its source's data (the print,
// rendition and lifecycle requests share the first fields).
constexpr std::size_t kNotifyUser = 1868;
constexpr std::size_t kNotifyGroup = 1933;
constexpr std::size_t kNotifyConfig = 1998;
constexpr std::size_t kNotifyError = 2063;
constexpr std::size_t kNotifyProcessor = 2319;
constexpr std::size_t kNotifyProcessAfter = 2384;
constexpr std::size_t kNotifyProcessTime = 2388;
constexpr std::size_t kNotifyRequestTime = 2392;
constexpr std::size_t kNotifyStatus = 2396;
constexpr std::size_t kNameSize = 65;
constexpr std::size_t kErrorSize = 256;
constexpr DWORD kNotifyDelayed = 0x10;

using InitFn = HRESULT (*)(DmObj*, LONG, LONG, void*);
using FreeFn = void (*)(DmObj*);
using ListFreeFn = HRESULT (*)(utlVyxList*);
using CfgCmdFn = HRESULT (*)(DmObj*, CfgCmd*, plat::HWND, ClientLib*);
using SearchFn = HRESULT (*)(utlVyxList*, VyxSearch*, plat::HWND, ClientLib*);
using CacheLinksFn = HRESULT (*)(utlVyxList*, const char*, const char*, const char*, const DmObj*, LONG, const char*);
using CacheReadFn = HRESULT (*)(DmObj*, const char*, const char*, const char*, LONG, const char*);

struct Calls {
    InitFn init = nullptr;
    FreeFn free = nullptr;
    ListFreeFn freePartialList = nullptr;
    CfgCmdFn cfgCmd = nullptr;
    SearchFn search = nullptr;
    CacheLinksFn cacheLinks = nullptr;
    CacheReadFn cacheRead = nullptr;
    bool ready() const { return init && free && freePartialList && cfgCmd && search && cacheLinks && cacheRead; }
};

const Calls& calls()
{
    static Calls c;
    static std::once_flag once;
    std::call_once(once, [] {
        const void* here = reinterpret_cast<const void*>(&calls);
        if (plat::ModuleHandle obj = plat::loadModuleBeside(here, "QanObj")) {
            c.init = plat::moduleFunction<InitFn>(obj, "vyxdmobj_ObjectInitialize");
            c.free = plat::moduleFunction<FreeFn>(obj, "vyxdmobj_ObjectFree");
            c.freePartialList = plat::moduleFunction<ListFreeFn>(obj, "vyxdmobj_PartialObjectListFree");
        }
        if (plat::ModuleHandle lbcmd = plat::loadModuleBeside(here, "QanLbCmd")) {
            c.cfgCmd = plat::moduleFunction<CfgCmdFn>(lbcmd, "vyxlbcmd_cmdProcessCfgCmd");
            c.search = plat::moduleFunction<SearchFn>(lbcmd, "vyxlbcmd_cmdProcessCfgSearch");
        }
        if (plat::ModuleHandle cache = plat::loadModuleBeside(here, "QanCache")) {
            c.cacheLinks = plat::moduleFunction<CacheLinksFn>(cache, "vyxcache_clientReadCfgLinksList");
            c.cacheRead = plat::moduleFunction<CacheReadFn>(cache, "vyxcache_clientReadObject");
        }
    });
    return c;
}

class Object {
public:
    Object(LONG libType, LONG kind) : bytes_(kDmObjLargestSize) { calls().init(get(), libType, kind, nullptr); }
    ~Object() { calls().free(get()); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    DmObj* get() { return reinterpret_cast<DmObj*>(bytes_.data()); }
    BYTE* bytes() { return bytes_.data(); }

private:
    std::vector<BYTE> bytes_;
};

void putText(BYTE* record, std::size_t at, std::size_t size, const char* text)
{
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(record + at), size, text ? text : "");
}

void putWord(BYTE* record, std::size_t at, LONG value) { std::memcpy(record + at, &value, sizeof value); }

std::string name(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The notification configurations linked to the source's configuration.
HRESULT linkedNotifications(utlVyxList* links, const NotificationSource& s, ClientLib* library)
{
    const LibSession& login = library->login;
    const LONG libType = login.hdr.libType;
    Object link(libType, vyxDmObjTypeCfgLink);
    auto* l = reinterpret_cast<CfgLink*>(link.get());
    l->aNodes[0].objType = s.configKind;
    vyxutil_utlSafeStrcpy(l->aNodes[0].achName, sizeof l->aNodes[0].achName, s.configName);
    l->lNodeCount = 1;
    const std::string libraryName = name(login.hdr.achName, sizeof login.hdr.achName);
    const HRESULT cached = calls().cacheLinks(links, libraryName.c_str(), login.achClientCacheServer,
                                              login.achSOAPServerURL, link.get(), vyxDmObjTypeNotification, nullptr);
    // A cache that holds no list for the path (or an empty one) may not have
    // been built for it: the library is asked, so that no linked
    // notification is left out.
    if (cached == S_OK && vyxutil_utlVyxListHeldCount(links, sizeof(PartialObject)) > 0)
        return S_OK;
    calls().freePartialList(links);
    Object search(libType, vyxDmObjTypeVyxSearch);
    auto* q = reinterpret_cast<VyxSearch*>(search.get());
    q->lSearchType = kLinkSearch;
    q->lSubType = kLinkPathMode;
    q->lObjKind = vyxDmObjTypeCfgLink;
    q->lLimit2 = kLinkResultLimit;
    q->dwCriteriaFlags = 1;
    putWord(search.bytes(), kSearchLinkLevelCount, 2);
    DmObjHeader levels[2]{};
    levels[0].objType = s.configKind;
    vyxutil_utlSafeStrcpy(levels[0].achName, sizeof levels[0].achName, s.configName);
    levels[1].objType = vyxDmObjTypeNotification;
    std::memcpy(search.bytes() + kSearchLinkLevels, levels, sizeof levels);
    return calls().search(links, q, {}, library);
}

} // namespace

HRESULT vyx3scmn_queueNotificationRequests(const NotificationSource* source, ClientLib* library, DWORD* queued)
{
    if (queued)
        *queued = 0;
    if (!source || !library || !source->configName)
        return E_POINTER;
    if (!calls().ready())
        return E_FAIL;
    try {
        const NotificationSource& s = *source;
        utlVyxList links{};
        const HRESULT found = linkedNotifications(&links, s, library);
        if (FAILED(found)) {
            calls().freePartialList(&links);
            return found;
        }
        const LibSession& login = library->login;
        const LONG libType = login.hdr.libType;
        const std::string libraryName = name(login.hdr.achName, sizeof login.hdr.achName);
        // The request all linked notifications share.
        Object request(libType, vyxDmObjTypeNotificationRequest);
        auto* r = reinterpret_cast<NotifyRequest*>(request.get());
        if (s.docId)
            std::memcpy(&r->docId, s.docId, sizeof r->docId);
        r->lNotifyType = s.source;
        BYTE* b = request.bytes();
        putText(b, kNotifyUser, kNameSize, s.user);
        putText(b, kNotifyGroup, kNameSize, s.group);
        putText(b, kNotifyConfig, kNameSize, s.configName);
        putText(b, kNotifyError, kErrorSize, s.failureText);
        putText(b, kNotifyProcessor, kNameSize, s.processor);
        putWord(b, kNotifyProcessAfter, s.processAfter);
        putWord(b, kNotifyProcessTime, static_cast<LONG>(std::time(nullptr)));
        putWord(b, kNotifyRequestTime, s.requestTime);
        putWord(b, kNotifyStatus, s.lastResult);

        HRESULT last = S_OK;
        const DWORD n = vyxutil_utlVyxListHeldCount(&links, sizeof(PartialObject));
        for (DWORD i = 0; i < n; ++i) {
            const auto* link = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&links, i, sizeof(PartialObject)));
            const std::string notification = name(link->hdr.achName, sizeof link->hdr.achName);
            if (notification.empty())
                continue;
            Object cfg(libType, vyxDmObjTypeNotification);
            vyxutil_utlSafeStrcpy(cfg.get()->hdr.achName, sizeof cfg.get()->hdr.achName, notification.c_str());
            if (FAILED(calls().cacheRead(cfg.get(), libraryName.c_str(), login.achClientCacheServer,
                                         login.achSOAPServerURL, vyxDmObjTypeNotification, notification.c_str()))) {
                // A failed cache read leaves the record as it pleases: it is made anew.
                calls().free(cfg.get());
                calls().init(cfg.get(), libType, vyxDmObjTypeNotification, nullptr);
                vyxutil_utlSafeStrcpy(cfg.get()->hdr.achName, sizeof cfg.get()->hdr.achName, notification.c_str());
                Object command(libType, vyxDmObjTypeCfgCmd);
                putWord(command.bytes(), kCfgCmdOperation, 1);
                if (HRESULT hr = calls().cfgCmd(cfg.get(), reinterpret_cast<CfgCmd*>(command.get()), {}, library);
                    FAILED(hr)) {
                    last = hr;
                    continue;
                }
            }
            const auto* c = reinterpret_cast<const NotifyCfg*>(cfg.get());
            putText(b, offsetof(NotifyRequest, achText1), kNameSize, notification.c_str());
            request.get()->hdr.achName2[0] = '\0';
            request.get()->hdr.achShortId[0] = '\0';
            r->dwFlags = (r->dwFlags & ~0xFu) | (c->dwFlags1152 & 0xFu);
            if (c->dwFlags1156 & 0x7u)
                r->dwFlags |= kNotifyDelayed;
            else
                r->dwFlags &= ~kNotifyDelayed;
            Object command(libType, vyxDmObjTypeCfgCmd);
            putWord(command.bytes(), kCfgCmdOperation, kCfgCmdAdd);
            const HRESULT added = calls().cfgCmd(request.get(), reinterpret_cast<CfgCmd*>(command.get()), {}, library);
            if (FAILED(added))
                last = added;
            else if (queued)
                ++*queued;
        }
        calls().freePartialList(&links);
        return last;
    } catch (...) {
        return E_FAIL;
    }
}
