// services/common/notifyqueue.cpp — a notification request queued by a
// service for what it carried out. The library commands and the object
// library are loaded by name: this library links the utilities alone.

#include "services/common/vyx3scmn.h"

#include "core/objects/records/requestrecords.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "platform/control.h"
#include "platform/module.h"

#include <ctime>
#include <mutex>
#include <vector>

namespace {

using InitializeFunction = HRESULT (*)(DmObj*, LONG, LONG, void*);
using FreeFunction = void (*)(DmObj*);
using CfgCmdFunction = HRESULT (*)(DmObj*, void*, plat::HWND, ClientLib*);

struct Calls {
    InitializeFunction initialize = nullptr;
    FreeFunction free = nullptr;
    CfgCmdFunction cfgCmd = nullptr;
};

const Calls& calls()
{
    static Calls c;
    static std::once_flag once;
    std::call_once(once, [] {
        const void* anchor = reinterpret_cast<const void*>(&calls);
        if (plat::ModuleHandle obj = plat::loadModuleBeside(anchor, "QanObj")) {
            c.initialize = plat::moduleFunction<InitializeFunction>(obj, "vyxdmobj_ObjectInitialize");
            c.free = plat::moduleFunction<FreeFunction>(obj, "vyxdmobj_ObjectFree");
        }
        if (plat::ModuleHandle lbcmd = plat::loadModuleBeside(anchor, "QanLbCmd"))
            c.cfgCmd = plat::moduleFunction<CfgCmdFunction>(lbcmd, "vyxlbcmd_cmdProcessCfgCmd");
    });
    return c;
}

constexpr LONG kCmdNew = 3;
constexpr DWORD kDelayed = 1u << 4;

template <std::size_t N>
void put(char (&field)[N], const char* text)
{
    vyxutil_utlSafeStrcpy(field, N, text ? text : "");
}

bool commonOriginBlock(std::int32_t type) { return type == 0 || type == 1 || type == 4 || type == 7; }

} // namespace

HRESULT vyx3scmn_queueNotificationRequest(ClientLib* lib, const DocId* docId, const char* notificationCfg,
                                          std::uint32_t stateBits, BOOL delayed,
                                          const ServiceNotificationOrigin* origin)
{
    if (!lib || !docId || !notificationCfg || !origin)
        return E_POINTER;
    if (!commonOriginBlock(origin->originType))
        return E_INVALIDARG;
    const Calls& c = calls();
    if (!c.initialize || !c.free || !c.cfgCmd)
        return E_FAIL;
    const LONG libType = lib->session.hdr.libType;
    std::vector<BYTE> requestBuffer(kDmObjLargestSize), commandBuffer(kDmObjLargestSize);
    auto* request = reinterpret_cast<DmObj*>(requestBuffer.data());
    auto* command = reinterpret_cast<DmObj*>(commandBuffer.data());
    c.initialize(request, libType, vyxDmObjTypeNotificationRequest, nullptr);
    c.initialize(command, libType, vyxDmObjTypeCfgCmd, nullptr);
    std::memcpy(commandBuffer.data() + kCfgCmdOperation, &kCmdNew, sizeof kCmdNew);

    auto& n = *reinterpret_cast<NotifyRequest*>(request);
    n.docId = *docId;
    n.dwFlags = (stateBits & 0xFu) | (delayed ? kDelayed : 0u);
    put(n.achTextA, origin->requestUser);
    put(n.achTextB, origin->requestGroup);
    put(n.achText1, notificationCfg);
    n.lValue2 = 0;   // its own process-after time
    n.lValue1 = static_cast<LONG>(std::time(nullptr));
    n.lNotifyType = origin->originType;
    auto& block = n.area.common;
    put(block.achText1, origin->requestUser);
    put(block.achText2, origin->requestGroup);
    put(block.achText3, origin->cfgName);
    put(block.achLongText, origin->errorText);
    put(block.achText4, origin->processor);
    block.alValues[0] = origin->processAfterTime;
    block.alValues[1] = origin->processTime;
    block.alValues[2] = origin->requestTime;
    block.alValues[3] = origin->status;
    const HRESULT hr = c.cfgCmd(request, command, {}, lib);
    c.free(request);
    c.free(command);
    return hr;
}
