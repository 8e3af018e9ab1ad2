// core/objects/dmobj.cpp — the object-kind table and the record calls.

#include "core/objects/dmobj.h"

#include "core/objects/variants/kindforms.h"
#include "core/objects/records/records.h"
#include "core/util/vyxutil.h"

#include <cstring>
#include <initializer_list>

namespace {

BYTE* recordBytes(DmObj* obj) { return reinterpret_cast<BYTE*>(obj); }

// Fields of kinds whose records are not modelled here are reached by offset.
void setLong(DmObj* obj, std::size_t offset, LONG value)
{
    std::memcpy(recordBytes(obj) + offset, &value, sizeof value);
}
LONG getLong(const DmObj* obj, std::size_t offset)
{
    LONG value;
    std::memcpy(&value, reinterpret_cast<const BYTE*>(obj) + offset, sizeof value);
    return value;
}
void orLong(DmObj* obj, std::size_t offset, DWORD bits) { setLong(obj, offset, static_cast<LONG>(getLong(obj, offset) | bits)); }
void clearBits(DmObj* obj, std::size_t offset, DWORD bits)
{
    setLong(obj, offset, static_cast<LONG>(getLong(obj, offset) & ~bits));
}

// ---------------------------------------------------------------------------
// Initialise functions.

// Kind 4: a compound-document node set up for a command (argument: the
// command id, null for 0).
namespace cpdoc {
constexpr std::size_t kFlags = 500, kAllowedCommands = 504, kParentDocId = 3180, kChildDocId = 3820,
                      kCommandId = 4460, kRelationFromFlag = 4464, kInitMark = 4472, kOperation = 5884,
                      kCleared = 5888;
constexpr DWORD kBit3 = 1u << 3, kBit4 = 1u << 4, kBit5 = 1u << 5, kBit6 = 1u << 6;
} // namespace cpdoc

HRESULT initCpDocLink(DmObj* obj, void* argument)
{
    using namespace cpdoc;
    const LONG command = argument ? *static_cast<const LONG*>(argument) : 0;
    orLong(obj, kAllowedCommands, 1u);
    setLong(obj, kParentDocId, obj->hdr.libType);   // a document id starts with its repository type
    setLong(obj, kChildDocId, obj->hdr.libType);
    setLong(obj, kOperation, 0);
    setLong(obj, kCleared, 0);
    setLong(obj, kRelationFromFlag, 0);
    std::memset(recordBytes(obj) + 4476, 0, 3 * 261);   // the three own download folders
    setLong(obj, kCommandId, command);
    setLong(obj, kInitMark, 5);
    orLong(obj, kFlags, kBit3 | kBit6);
    clearBits(obj, kFlags, kBit4 | kBit5);
    switch (command) {
    case 0: case 1: case 2: case 4: case 6:
        orLong(obj, kFlags, kBit4);
        break;
    case 3: case 5: case 20: case 21: case 25:
        orLong(obj, kFlags, kBit3 | kBit4);
        clearBits(obj, kFlags, kBit5 | kBit6);
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT initViewCfg(DmObj* obj, void*)
{
    setLong(obj, 832, 1000);
    setLong(obj, 836, 100);
    orLong(obj, 3812, 0x7u);
    return S_OK;
}

HRESULT initClientPrefsCfg(DmObj* obj, void* argument)
{
    if (argument)
        vyxutil_utlSafeStrcpy(obj->hdr.achName, static_cast<const char*>(argument));
    return S_OK;
}

HRESULT initWFMapCfg(DmObj* obj, void*)
{
    setLong(obj, 1604, 7776000);   // 90 days, in seconds
    return S_OK;
}

HRESULT initCacheCfg(DmObj* obj, void*)
{
    constexpr std::size_t kEntries = 784, kEntrySize = 40;
    constexpr int kEntryCount = 30;
    for (int i = 0; i < kEntryCount; ++i) {
        const std::size_t entry = kEntries + kEntrySize * i;
        const bool on = i == 0 || i == 2 || i == 4 || i == 25 || i == 28;
        setLong(obj, entry + 0, i);
        setLong(obj, entry + 4, on ? 1 : 0);
        setLong(obj, entry + 8, 1);
        setLong(obj, entry + 12, 4);
        setLong(obj, entry + 20, 2);
    }
    return S_OK;
}

const char* serviceCfgName(LONG type)
{
    switch (type) {
    case vyxServiceTypePrint: return "VYXPrintServiceCfg";
    case vyxServiceTypeRendition: return "VYXRenditionServiceCfg";
    case vyxServiceTypeAlarm: return "VYXAlarmServiceCfg";
    case vyxServiceTypeProcess: return "VYXProcessServiceCfg";
    case vyxServiceTypePublish: return "VYXPublishServiceCfg";
    case vyxServiceTypeFenmarch: return "VYXFenmarchServiceCfg";
    case vyxServiceTypeNotification: return "VYXNotificationServiceCfg";
    case vyxServiceTypeWip: return "VYXWipServiceCfg";
    case vyxServiceTypeTextFilter: return "VYXTextFilterServiceCfg";
    default: return "";
    }
}

HRESULT initServiceCfg(DmObj* obj, void* argument)
{
    if (!argument)
        return S_OK;
    auto* service = reinterpret_cast<ServiceCfg*>(obj);
    service->lServiceType = *static_cast<const LONG*>(argument);
    vyxutil_utlSafeStrcpy(service->hdr.achName, serviceCfgName(service->lServiceType));
    return S_OK;
}

HRESULT initPublishCfg(DmObj* obj, void*)
{
    obj->hdr.dwFlags |= kDmObjFlagHasFile;   // the publish configuration carries its file
    return S_OK;
}

HRESULT initFileCarrier(DmObj* obj, void*)
{
    obj->hdr.dwFlags |= kDmObjFlagHasFile | kDmObjFlagFileKind;
    obj->hdr.dwFlags &= ~kDmObjFlagBit4;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Free functions of kinds that own nothing: zero the record. Kinds that own
// lists free them with their serialised forms (kindforms).

const DmObjKind& rowOf(const DmObj* obj);

void freeZeroOnly(DmObj* obj) { std::memset(static_cast<void*>(obj), 0, static_cast<std::size_t>(rowOf(obj).size)); }

// ---------------------------------------------------------------------------
// The object-kind table, indexed by kind.

#define ROW(kind, version, size, cache) {kind, version, size, cache, nullptr, nullptr, nullptr, nullptr, nullptr}
#define ROW_F(kind, version, size, cache, init, fr) {kind, version, size, cache, init, nullptr, nullptr, nullptr, fr}
#define ROW_S(kind, version, size, cache, init, form) \
    {kind, version, size, cache, init, kindforms::form##Size, kindforms::form##Write, kindforms::form##Read, \
     kindforms::form##Free}

constexpr DmObjKind kKinds[] = {
    ROW(vyxDmObjTypeNone, 0, 95000, ""),
    ROW(vyxDmObjTypeLibCfg, 1, 3716, "libcfgs"),
    ROW(vyxDmObjTypeDocPropDef, 1, 1616, "docprops"),
    ROW(vyxDmObjTypeCfgLink, 1, 2888, ""),
    ROW_S(vyxDmObjTypeCpDocLink, 1, 5908, "", initCpDocLink, cpDocLink),
    ROW_F(vyxDmObjTypeDocument, 1, 500, "", nullptr, freeZeroOnly),
    ROW(vyxDmObjTypeProfUpdateCfg, 1, 2804, "docprofupds"),
    ROW(vyxDmObjTypeFolder, 1, 7340, "folders"),
    ROW(vyxDmObjTypeRole, 1, 764, "roles"),
    ROW_F(vyxDmObjTypeClassCfg, 1, 8596, "classes", nullptr, freeZeroOnly),
    ROW_F(vyxDmObjTypeStateCfg, 1, 64976, "states", nullptr, freeZeroOnly),
    ROW(vyxDmObjTypeNotification, 1, 4020, "notifications"),
    ROW(vyxDmObjTypePropMod, 1, 4140, "propmods"),
    ROW(vyxDmObjTypeActionCfg, 1, 53004, "actions"),
    ROW_S(vyxDmObjTypePluginCfg, 1, 1368, "plugins", nullptr, pluginCfg),
    ROW(vyxDmObjTypeRenditionOutputCfg, 1, 64448, "renddestinations"),
    ROW_S(vyxDmObjTypeCvlListCfg, 1, 1448, "cvls", nullptr, cvlListCfg),
    ROW_S(vyxDmObjTypeCvlLinkCfg, 1, 1608, "cvls", nullptr, cvlLinkCfg),
    ROW(vyxDmObjTypeSearchCfg, 1, 22540, "searches"),
    ROW_S(vyxDmObjTypeViewCfg, 1, 3824, "views", initViewCfg, viewCfg),
    ROW(vyxDmObjTypeMenuCfg, 1, 5872, "menus"),
    ROW(vyxDmObjTypeClientCfg, 1, 21452, "clientcfgs"),
    ROW_S(vyxDmObjTypeClientPrefsCfg, 1, 1460, "clientprefs", initClientPrefsCfg, clientPrefs),
    ROW(vyxDmObjTypePrintCfg, 1, 26408, "printcfgs"),
    ROW(vyxDmObjTypePrintRequest, 1, 2576, "printrequests"),
    ROW(vyxDmObjTypeRenditionCfg, 1, 9424, "rendcfgs"),
    ROW(vyxDmObjTypeRendRequest, 1, 2184, "rendrequests"),
    ROW_S(vyxDmObjTypeWFMapCfg, 1, 1624, "wfmaps", initWFMapCfg, wfMapCfg),
    ROW(vyxDmObjTypeWipRequest, 1, 2412, "wiprequests"),
    ROW(vyxDmObjTypeNotificationRequest, 1, 2856, "notifyrequests"),
    ROW(vyxDmObjTypeGroupCfg, 1, 500, "groups"),
    ROW_S(vyxDmObjTypeUserCfg, 1, 508, "users", nullptr, userCfg),
    ROW_F(vyxDmObjTypeCacheCfg, 1, 1984, "", initCacheCfg, nullptr),
    ROW(vyxDmObjTypeAppIntegrationCfg, 1, 26428, "appint"),
    ROW(vyxDmObjTypeDocTemplateCfg, 1, 94996, "doctemplates"),
    ROW(vyxDmObjTypeAdminLibCfg, 1, 500, "admin\\lib"),
    ROW(vyxDmObjTypeAdminTarrowCfg, 1, 500, "admin\\tarrow"),
    ROW_S(vyxDmObjTypeHFItemTypeCfg, 1, 1992, "item type", nullptr, itemTypeCfg),
    ROW_S(vyxDmObjTypeDTDCfg, 1, 772, "dtdcfgs", nullptr, dtdCfg),
    ROW(vyxDmObjTypeDTDCompCfg, 1, 2280, "dtdcomps"),
    ROW(vyxDmObjTypeAdminUp3Cfg, 1, 500, "admin\\up3"),
    ROW(vyxDmObjTypeAdminUp3Cfg2, 1, 500, "admin\\up3"),
    ROW(vyxDmObjTypeAdminUp3Cfg3, 1, 500, "admin\\up3"),
    ROW_F(vyxDmObjTypeServiceCfg, 1, 508, "", initServiceCfg, nullptr),
    ROW(vyxDmObjTypeAlarmCfg, 1, 856, "alarms"),
    ROW(vyxDmObjTypeHoldCfg, 1, 1028, "holds"),
    ROW(vyxDmObjTypeRuleCfg, 1, 916, "rules"),
    ROW(vyxDmObjTypeRuleSetCfg, 1, 1564, "rulesets"),
    ROW(vyxDmObjTypeXActionCfg, 1, 4176, "Xactions"),
    ROW(vyxDmObjTypeActionSetCfg, 1, 1896, "actionsets"),
    ROW(vyxDmObjTypeJobCfg, 1, 1804, "jobs"),
    ROW_S(vyxDmObjTypePublishCfg, 1, 2544, "publishcfgs", initPublishCfg, publishCfg),
    ROW(vyxDmObjTypePublishRequest, 1, 2184, "publishrequests"),
    ROW(vyxDmObjTypeReplCfg, 0, 0, "replcfgs"),
    ROW(vyxDmObjTypePropMod2, 1, 4140, "propmods"),
    ROW(vyxDmObjTypePropMod3, 1, 4140, "propmods"),
    ROW_F(vyxDmObjTypeDocLifeCycle, 1, 1148, "lifecycle", initFileCarrier, nullptr),
    ROW(vyxDmObjTypeFolderLink, 1, 7892, ""),
    ROW(vyxDmObjTypeFolderAccess, 1, 1416, ""),
    ROW(vyxDmObjTypeFolderMember, 1, 1628, ""),
    ROW(vyxDmObjTypeDocNumberCfg, 1, 2076, "docnumber"),
    ROW(vyxDmObjTypeAlarmRequest, 1, 1624, "alarmrequests"),
    ROW(vyxDmObjTypeProcessRequest, 1, 2680, "processrequests"),
    ROW(vyxDmObjTypeApprovalRequest, 1, 2092, "approvalrequests"),
    ROW(vyxDmObjTypeHoldRequest, 1, 2192, "holdrequests"),
    ROW_F(vyxDmObjTypeErrorMsgCfg, 1, 1412, "errormsgcfgs", initFileCarrier, nullptr),
    ROW_F(vyxDmObjTypeStatusMsgCfg, 1, 760, "statusmsgcfgs", initFileCarrier, nullptr),
    ROW(vyxDmObjTypeTxtFltCfg, 1, 1576, "txtfltcfgs"),
    ROW(vyxDmObjTypeTxtFltRequest, 1, 2184, "txtfltrequests"),
    ROW(vyxDmObjTypeAdminEnvCfg, 1, 760, "adminenvs"),
    ROW(vyxDmObjTypeXMLImportCfg, 1, 2688, "xmlimports"),
    ROW_S(vyxDmObjTypeXMLMapCfg, 1, 776, "xmlmaps", nullptr, xmlMapCfg),
    ROW(vyxDmObjTypeXMLExportCfg, 1, 1284, "xmlexports"),
    ROW_S(vyxDmObjTypeDocProfile, 1, 860, "", nullptr, docProfile),
    ROW_S(vyxDmObjTypeSession, 1, 3452, "", nullptr, session),
    ROW(vyxDmObjTypeCfgCmd, 1, 10288, ""),
    ROW_S(vyxDmObjTypeDmCmd, 1, 11412, "", nullptr, dmCmd),
    ROW_S(vyxDmObjTypeVyxSearch, 1, 17144, "", nullptr, vyxSearch),
    ROW_S(vyxDmObjTypeDocCmd, 1, 9460, "", nullptr, docCmd),
    ROW(vyxDmObjTypeFolderCmd, 1, 2000, ""),
    ROW(vyxDmObjTypeObjectCmd, 1, 1632, ""),
    ROW(vyxDmObjTypeErrorDisplay, 1, 1368, ""),
    ROW(vyxDmObjTypeUnused82, 1, 508, ""),
    ROW(vyxDmObjTypeUnused83, 1, 500, ""),
    ROW(vyxDmObjTypeUnused84, 1, 5948, ""),
};

#undef ROW
#undef ROW_F
#undef ROW_S

static_assert(std::size(kKinds) == vyxDmObjTypeLast + 1);

constexpr bool tableIsIndexedByKind()
{
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (kKinds[i].kind != static_cast<LONG>(i))
            return false;
    return true;
}
static_assert(tableIsIndexedByKind());

const DmObjKind* lookup(LONG kind)
{
    if (kind < vyxDmObjTypeFirst || kind > vyxDmObjTypeLast)
        return nullptr;
    const DmObjKind& row = kKinds[kind];
    return row.kind == kind ? &row : nullptr;
}

const DmObjKind& rowOf(const DmObj* obj) { return *lookup(obj->hdr.objType); }

} // namespace

HRESULT vyxdmobj_ObjectKindLookup(const DmObjKind** row, LONG kind)
{
    const DmObjKind* found = lookup(kind);
    if (!row || !found)
        return E_FAIL;
    *row = found;
    return S_OK;
}

namespace {

// Stamps the header of a record whose bytes are all zero and gives it its
// kind's starting values.
HRESULT stampZeroedDmObj(DmObj* obj, const DmObjKind& row, LONG libType, void* argument)
{
    obj->hdr.objType = row.kind;
    obj->hdr.libType = libType;
    obj->hdr.version = row.version;
    return row.initialize ? row.initialize(obj, argument) : S_OK;
}

} // namespace

HRESULT vyxdmobj_ObjectInitialize(DmObj* obj, LONG libType, LONG objType, void* argument)
{
    const DmObjKind* row = lookup(objType);
    if (!row)
        return E_FAIL;
    // A kind without a record size has no room even for its header.
    if (!obj || row->size < static_cast<LONG>(sizeof(DmObjHeader)))
        return E_FAIL;
    std::memset(obj, 0, static_cast<std::size_t>(row->size));
    return stampZeroedDmObj(obj, *row, libType, argument);
}

HRESULT vyxdmobj_ObjectAllocInitialize(DmObj** obj, LONG libType, LONG objType, void* argument)
{
    if (!obj)
        return E_FAIL;
    *obj = nullptr;
    void* block = nullptr;
    if (objType == vyxDmObjTypeNone) {
        // The largest record, left all zero: room for a record of any kind.
        HRESULT hr = vyxutil_utlMemAlloc(&block, 1, 1, kDmObjLargestSize);
        *obj = static_cast<DmObj*>(block);
        return hr;
    }
    const DmObjKind* row = lookup(objType);
    if (!row || row->size < static_cast<LONG>(sizeof(DmObjHeader)))
        return E_FAIL;
    HRESULT hr = vyxutil_utlMemAlloc(&block, 1, 1, static_cast<DWORD>(row->size));
    if (FAILED(hr))
        return hr;
    // The block comes zeroed.
    *obj = static_cast<DmObj*>(block);
    return stampZeroedDmObj(*obj, *row, libType, argument);
}

HRESULT vyxdmobj_ObjectAllocInitializeDebug(DmObj** obj, LONG libType, LONG objType, void* argument)
{
    return vyxdmobj_ObjectAllocInitialize(obj, libType, objType, argument);
}

void vyxdmobj_ObjectFree(DmObj* obj)
{
    if (!obj)
        return;
    const DmObjKind* row = lookup(obj->hdr.objType);
    if (!row || row->size < static_cast<LONG>(sizeof(DmObjHeader)))
        return;
    if (row->free)
        row->free(obj);
    else
        std::memset(obj, 0, static_cast<std::size_t>(row->size));
}

void vyxdmobj_ObjectAllocFree(DmObj** obj)
{
    if (!obj || !*obj)
        return;
    vyxdmobj_ObjectFree(*obj);
    void* block = *obj;
    vyxutil_utlMemFree(&block);
    *obj = nullptr;
}

HRESULT vyxdmobj_ObjectGetVersion(SHORT* version, LONG objType)
{
    const DmObjKind* row = lookup(objType);
    if (!row || !version)
        return E_FAIL;
    *version = row->version;
    return S_OK;
}

HRESULT vyxdmobj_ObjectGetCacheName(char* name, std::size_t size, LONG objType)
{
    const DmObjKind* row = lookup(objType);
    if (!row || !name)
        return E_FAIL;
    HRESULT hr = vyxutil_utlSafeStrcpy(name, size, row->cacheName);
    return hr == E_INVALIDARG ? hr : S_OK;
}
