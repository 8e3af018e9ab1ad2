// services/common/notifyqueue.cpp — QanSCmn: queueing a notification
// request for a document, as the services and the client commands do when
// something happened to it. The object and library modules are loaded by
// name, as QanSCmn links only the utilities.

#include "services/common/vyx3scmn.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "platform/control.h"
#include "platform/module.h"
#include "platform/winerror.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

using InitializeFunction = HRESULT (*)(DmObj*, LONG, LONG, const void*);
using FreeFunction = void (*)(DmObj*);
using CacheReadFunction = HRESULT (*)(DmObj*, const char*, const char*, const char*, LONG, const char*);
using CfgCmdFunction = HRESULT (*)(DmObj*, CfgCmd*, plat::HWND, ClientLib*);

struct NotifyModules {
    InitializeFunction initialize = nullptr;
    FreeFunction free = nullptr;
    CacheReadFunction cacheRead = nullptr;
    CfgCmdFunction command = nullptr;
};

const NotifyModules& notifyModules()
{
    static NotifyModules m;
    static std::once_flag once;
    std::call_once(once, [] {
        const void* anchor = reinterpret_cast<const void*>(&notifyModules);
        if (plat::ModuleHandle obj = plat::loadModuleBeside(anchor, "QanObj")) {
            m.initialize = plat::moduleFunction<InitializeFunction>(obj, "vyxdmobj_ObjectInitialize");
            m.free = plat::moduleFunction<FreeFunction>(obj, "vyxdmobj_ObjectFree");
        }
        if (plat::ModuleHandle cache = plat::loadModuleBeside(anchor, "QanCache"))
            m.cacheRead = plat::moduleFunction<CacheReadFunction>(cache, "vyxcache_clientReadObject");
        if (plat::ModuleHandle lbcmd = plat::loadModuleBeside(anchor, "QanLbCmd"))
            m.command = plat::moduleFunction<CfgCmdFunction>(lbcmd, "vyxlbcmd_cmdProcessCfgCmd");
    });
    return m;
}

constexpr LONG kCmdRead = 1;
constexpr LONG kCmdNew = 3;
constexpr DWORD kStateMask = 0xF;
constexpr DWORD kDelayedFlag = 0x10;
constexpr DWORD kScheduleKindMask = 0x7;
constexpr LONG kNormalState = 5;

// An object of a kind in a block of the largest size.
class Block {
public:
    Block(const NotifyModules& m, LONG libType, LONG kind) : m_(m), bytes_(kDmObjLargestSize)
    {
        m_.initialize(get(), libType, kind, nullptr);
    }
    ~Block() { m_.free(get()); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    DmObj* get() { return reinterpret_cast<DmObj*>(bytes_.data()); }

private:
    const NotifyModules& m_;
    std::vector<BYTE> bytes_;
};

HRESULT command(const NotifyModules& m, DmObj* object, LONG code, ClientLib* library, LONG libType)
{
    Block cmd(m, libType, vyxDmObjTypeCfgCmd);
    std::memcpy(reinterpret_cast<BYTE*>(cmd.get()) + kCfgCmdOperation, &code, sizeof code);
    return m.command(object, reinterpret_cast<CfgCmd*>(cmd.get()), {}, library);
}

} // namespace

HRESULT vyx3scmn_QueueNotificationRequest(ClientLib* library, const char* notificationCfg, const DocId* docId,
                                          std::int32_t originType, const void* originBlock, const char* user,
                                          const char* group, char* requestKey)
{
    if (!library || !notificationCfg || !*notificationCfg || !docId)
        return E_POINTER;
    const NotifyModules& m = notifyModules();
    if (!m.initialize || !m.free || !m.command)
        return E_FAIL;
    try {
        const LibSession& s = library->session;
        const LONG libType = s.hdr.libType;
        Block config(m, libType, vyxDmObjTypeNotification);
        HRESULT hr = m.cacheRead ? m.cacheRead(config.get(), s.hdr.achName, s.achClientCacheServer, s.achSOAPServerURL,
                                               vyxDmObjTypeNotification, notificationCfg)
                                 : E_FAIL;
        if (FAILED(hr)) {
            m.initialize(config.get(), libType, vyxDmObjTypeNotification, nullptr);
            vyxutil_utlSafeStrcpy(config.get()->hdr.achName, sizeof config.get()->hdr.achName, notificationCfg);
            hr = command(m, config.get(), kCmdRead, library, libType);
            if (FAILED(hr))
                return hr;
        }
        const auto* cfg = reinterpret_cast<const NotifyCfg*>(config.get());

        Block request(m, libType, vyxDmObjTypeNotificationRequest);
        auto* r = reinterpret_cast<NotifyRequest*>(request.get());
        vyxutil_utlSafeStrcpy(r->achText1, sizeof r->achText1, cfg->hdr.achName);
        r->hdr.achShortId[0] = '\0';   // the library gives the key
        DWORD state = cfg->dwFlags1152 & kStateMask;
        if (state < 4 || state > 6)
            state = kNormalState;
        r->dwFlags = state | ((cfg->dwFlags1156 & kScheduleKindMask) != 0 ? kDelayedFlag : 0);
        std::memcpy(&r->docId, docId, sizeof r->docId);
        vyxutil_utlSafeStrcpy(r->achTextA, sizeof r->achTextA, user ? user : "");
        vyxutil_utlSafeStrcpy(r->achTextB, sizeof r->achTextB, group ? group : "");
        r->lNotifyType = originType;
        if (originBlock)
            std::memcpy(&r->area, originBlock, sizeof r->area);
        r->lValue1 = static_cast<LONG>(std::time(nullptr));
        r->lValue2 = 0;
        hr = command(m, request.get(), kCmdNew, library, libType);
        if (SUCCEEDED(hr) && requestKey)
            vyxutil_utlSafeStrcpy(requestKey, 65, request.get()->hdr.achShortId);
        return hr;
    } catch (...) {
        return E_FAIL;
    }
}
