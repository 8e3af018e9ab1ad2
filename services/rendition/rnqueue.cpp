// services/rendition/rnqueue.cpp — the rendition queue on the framework's
// request queue, and the library calls of the service: configuration reads
// (cache first where asked), configuration-link searches, document commands
// and the document's profile.

#include "services/rendition/rnprc.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/session/docprofile.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

namespace rn {

Object::Object(LONG libType, LONG kind, const char* name, void* argument)
{
    DmObj* made = nullptr;
    if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&made, libType, kind, argument))) {
        object_.reset(made);
        if (name)
            vyxutil_utlSafeStrcpy(made->hdr.achName, sizeof made->hdr.achName, name);
    }
}

HRESULT Object::copyFrom(const DmObj* other)
{
    return object_ && other ? vyxdmobj_ObjectCopy(object_.get(), other) : E_POINTER;
}

const NameTriple& callbackSlot(const RenditionCfg& c, int slot)
{
    switch (slot) {
    case 0: return c.names1;
    case 1: return c.names2;
    case 2: return c.names3;
    default: return c.names4;
    }
}

HRESULT cfgCmd(DmObj* object, LONG code, ClientLib* lib)
{
    Object command(libTypeOf(lib), vyxDmObjTypeCfgCmd);
    if (!command)
        return E_OUTOFMEMORY;
    std::memcpy(reinterpret_cast<BYTE*>(command.get()) + kCfgCmdOperation, &code, sizeof code);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    return vyxlbcmd_cmdProcessCfgCmd(object, reinterpret_cast<CfgCmd*>(command.get()), {}, lib);
}

HRESULT docCmd(DmCmd* cmd, ClientLib* lib, utlVyxList* docIds)
{
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    return vyxlbcmd_cmdProcessDocumentCmd(docIds, cmd, nullptr, 0, {}, lib);
}

char* cmdText(DmCmd* cmd, std::size_t offset) { return reinterpret_cast<char*>(cmd) + offset; }

void keepLastStatus(char* buffer, std::size_t size)
{
    char last[512] = {};
    vyxservc_GetLastPostedStatusMessage(last, sizeof last);
    vyxutil_utlSafeStrcpy(buffer, size, last);
}

std::string errorTextOf(const DmCmd* cmd)
{
    char textBuffer[256] = {};
    vyxdmerror_formatVyxMsg(textBuffer, sizeof textBuffer, reinterpret_cast<const VyxErrorBlock*>(cmd->errorDesc));
    return textBuffer;
}

std::string profileValue(const DmObj* profile, const std::string& name)
{
    char value[513] = {};
    if (!profile || vyxdmobj_DocProfileGetAttrValue(value, sizeof value, name.c_str(), profile) != S_OK)
        return {};
    return value;
}

// vyxrnprc_cfgRead: the object carries its kind and name.
HRESULT cfgRead(DmObj* object, ClientLib* lib, bool fromCache)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_cfgRead");
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    Object kept(libTypeOf(lib), object->hdr.objType);
    kept.copyFrom(object);
    char cacheName[256] = {};
    vyxdmobj_ObjectGetCacheName(cacheName, sizeof cacheName, object->hdr.objType);
    const std::string name = text(object->hdr.achName);
    if (fromCache) {
        plat::tracef(processLog(), plat::kTraceDetail, "Trying from cache...");
        if (vyxcache_clientReadObject(object, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                      lib->session.achSOAPServerURL, object->hdr.objType, name.c_str()) == S_OK)
            return S_OK;
        if (cacheName[0]) {
            vyxservc_PostRscStatusMsg(11672, messageModule(), 1, 2, name.c_str(), cacheName);
            vyxservc_PostRscStatusMsg(11673, messageModule(), 1, 2);
        }
        vyxdmobj_ObjectCopy(object, kept.get());
    }
    const HRESULT hr = cfgCmd(object, 1, lib);
    if (FAILED(hr) && cacheName[0])
        vyxservc_PostRscStatusMsg(11650, messageModule(), 1, 2, static_cast<unsigned>(hr), name.c_str(), cacheName);
    plat::tracef(processLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(hr));
    return hr;
}

namespace {

// The link search of the configuration-link layout.
constexpr LONG kSearchCfgObjects = 1;
constexpr LONG kSearchCfgLinkPath = 2;
constexpr std::size_t kLinkLevelCount = 1844;
constexpr std::size_t kLinkLevels = 1848;
constexpr LONG kLinkResultLimit = 500;
constexpr HRESULT kNoCacheFile = static_cast<HRESULT>(0x80044C06);

} // namespace

HRESULT linkedNames(std::vector<std::string>& names, LONG kind, const std::string& name, LONG childKind,
                    ClientLib* lib)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_cfgSearch");
    names.clear();
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    const auto collect = [&](const utlVyxList& found) {
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, sizeof(PartialObject)); ++i) {
            const auto* p = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&found, i, sizeof(PartialObject)));
            names.push_back(text(p->hdr.achName));
        }
    };
    // The cache first: the links of the child kind below the configuration.
    {
        CfgLink link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), libTypeOf(lib), vyxDmObjTypeCfgLink, nullptr);
        link.aNodes[0].objType = kind;
        put(link.aNodes[0].achName, name);
        link.lNodeCount = 1;
        utlVyxList cached{};
        const HRESULT hr = vyxcache_clientReadCfgLinksList(&cached, lib->session.hdr.achName,
                                                           lib->session.achClientCacheServer,
                                                           lib->session.achSOAPServerURL,
                                                           reinterpret_cast<const DmObj*>(&link), childKind, nullptr);
        if (hr == S_OK) {
            collect(cached);
            vyxdmobj_PartialObjectListFree(&cached);
            return S_OK;
        }
        if (hr == kNoCacheFile)
            plat::tracef(processLog(), plat::kTraceDetail, "Cfg links not found in cache. Will read from library.");
        vyxdmobj_PartialObjectListFree(&cached);
    }
    Object search(libTypeOf(lib), vyxDmObjTypeVyxSearch);
    if (!search)
        return E_OUTOFMEMORY;
    auto& s = search.as<VyxSearch>();
    s.lSearchType = kSearchCfgObjects;
    s.lSubType = kSearchCfgLinkPath;
    s.lObjKind = vyxDmObjTypeCfgLink;
    s.lLimit2 = kLinkResultLimit;
    s.dwCriteriaFlags = 1;
    BYTE* bytes = reinterpret_cast<BYTE*>(&s);
    const LONG count = 2;
    std::memcpy(bytes + kLinkLevelCount, &count, sizeof count);
    DmObjHeader levels[2]{};
    levels[0].objType = kind;
    put(levels[0].achName, name);
    levels[1].objType = childKind;
    std::memcpy(bytes + kLinkLevels, levels, sizeof levels);
    utlVyxList found{};
    const HRESULT hr = vyxlbcmd_cmdProcessCfgSearch(&found, &s, {}, lib);
    if (SUCCEEDED(hr))
        collect(found);
    vyxdmobj_PartialObjectListFree(&found);
    return hr;
}

HRESULT cmdDocProfile(DmObj* profile, DocId* docId, LONG mode, ClientLib* lib)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_cmdDocProfile");
    constexpr LONG kDocumentData = 216;
    Object cmd(libTypeOf(lib), vyxDmObjTypeDmCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    auto& command = cmd.as<DmCmd>();
    command.cmdId = kDocumentData;
    if (profile)
        command.pProfile = plat::Slot<DmObj>::adopt(profile);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(docId, &command, mode, profile ? 1 : 0, 0, 0, {}, lib);
    command.pProfile.release();
    if (SUCCEEDED(hr) && profile && libTypeOf(lib) == vyxLibTypeHoldfastMgr) {
        // The item's persistent identifier goes back into the id.
        const std::string key = text(reinterpret_cast<const DocProfileHoldfast*>(profile)->achIdentity);
        if (!key.empty())
            put(docId->id.holdfast.achIdentity, key);
    }
    return hr;
}

// ---- The queue ------------------------------------------------------------------------------

int processRequest(ServiceThread* session, const void* entry);
HRESULT processRenditionRequest(const void* entry, ServiceThread* session);

namespace {

int readSchedule(const DmObj* config, ServiceQueueSchedule* schedule)
{
    const auto& c = *reinterpret_cast<const RenditionCfg*>(config);
    const DWORD word = c.dwFlags4;
    schedule->freqMode = static_cast<LONG>(word & 0x7);
    schedule->intervalUnit = static_cast<LONG>((word >> 4) & 0xF);
    schedule->interval = c.alValues[0];
    schedule->lastRelease = c.alValues[1];
    schedule->dateMode = static_cast<LONG>((word >> 8) & 0x7);
    // The configuration counts weekdays from 1 (Sunday); the queue from 0.
    schedule->day = schedule->dateMode == 1 ? c.alValues[2] - 1 : c.alValues[2];
    schedule->startHour = c.alValues[3];
    schedule->hours = c.alValues[4];
    schedule->inactive = cfgState(c) == kRequestStateInactive ? 1 : 0;
    return 0;
}

void setLastRelease(DmObj* config, LONG when) { reinterpret_cast<RenditionCfg*>(config)->alValues[1] = when; }

} // namespace

int processRequest(ServiceThread* session, const void* entry)
{
    processRenditionRequest(entry, session);
    return 0;
}

const ServiceQueue& renditionQueue()
{
    static const ServiceQueue queue{vyxservc_queueRequestKind(vyxDmObjTypeRendRequest), 1, 1, processRequest,
                                    readSchedule, setLastRelease};
    return queue;
}

} // namespace rn
