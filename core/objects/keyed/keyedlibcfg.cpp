// core/objects/keyed/keyedlibcfg.cpp — stored forms of the library-wide
// configuration kinds: the library, cache and service configurations.

#include "core/objects/records/cfgrecords.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/objects/records/records.h"

#include <cstring>

namespace {

// ---- Library configuration (kind 1) ---------------------------------------------
// The library configuration travels without the header and common blocks:
// its header is the data object's header copy.

enum LibCfgTag : LONG {
    kTagLibOptionLow = 40,        // bits 0-1 of the word at 500
    kTagLibOptionHigh = 41,       // bits 2-3
    kTagItemAccessLists = 44,     // bit 0 of the word at 504, Holdfast libraries only
    kTagPropClass = 51,
    kTagPropState = 52,
    kTagPropCompound = 54,
    kTagPropRecord = 55,
    kTagAdminUserId = 60,
    kTagAdminPassword = 61,
    kTagAdminLogin = 62,
    kTagLoginSecurity = 80,       // bits 0, 1, 2 of the login word: tags 80 to 82
    kTagFailedLoginLimit = 83,
    kTagLockMinutes = 84,
    kTagInactivityMinutes = 85,
    kTagLoginValue4 = 86,
    kTagSessionLog = 87,          // bit 3
    kTagLoginOptions = 88,        // bits 4-6
    kTagRecordsRead = 100,
    kTagRecordsServletUrl = 101,
    kTagRecordsText2 = 102,
    kTagRecordsText3 = 103,
};

HRESULT parseLibCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = *reinterpret_cast<LibCfg*>(obj);
    dataObjForEachField(dataObjText(data), [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagPropClass: dataObjStoreText(cfg.properties.achClass, value); break;
        case kTagPropState: dataObjStoreText(cfg.properties.achState, value); break;
        case kTagPropCompound: dataObjStoreText(cfg.properties.achCompoundRelation, value); break;
        case kTagPropRecord: dataObjStoreText(cfg.properties.achRecordIndicator, value); break;
        case kTagLibOptionLow: dataObjStoreBits(cfg.dwLibOptions, 0, 2, value); break;
        case kTagLibOptionHigh: dataObjStoreBits(cfg.dwLibOptions, 2, 2, value); break;
        case kTagItemAccessLists: dataObjStoreBits(cfg.dwItemOptions, 0, 1, value); break;
        case kTagAdminLogin: dataObjStoreBits(cfg.dwAdminLoginOptions, 0, 1, value); break;
        case kTagAdminUserId: dataObjStoreText(cfg.achAdminUserId, value); break;
        case kTagAdminPassword: dataObjStoreText(cfg.achAdminPassword, value); break;
        case kTagLoginSecurity:
        case kTagLoginSecurity + 1:
        case kTagLoginSecurity + 2:
            dataObjStoreBits(cfg.dwLoginFlags, static_cast<unsigned>(tag - kTagLoginSecurity), 1, value);
            break;
        case kTagFailedLoginLimit: dataObjStoreNumber(cfg.lFailedLoginLimit, value); break;
        case kTagLockMinutes: dataObjStoreNumber(cfg.lLockMinutes, value); break;
        case kTagInactivityMinutes: dataObjStoreNumber(cfg.lInactivityMinutes, value); break;
        case kTagLoginValue4: dataObjStoreNumber(cfg.lLoginValue4, value); break;
        case kTagSessionLog: dataObjStoreBits(cfg.dwLoginFlags, 3, 1, value); break;
        case kTagLoginOptions: dataObjStoreBits(cfg.dwLoginFlags, 4, 3, value); break;
        case kTagRecordsRead: dataObjStoreBits(cfg.dwRecordsFlags, 0, 1, value); break;
        case kTagRecordsServletUrl: dataObjStoreText(cfg.achRecordsServletUrl, value); break;
        case kTagRecordsText2: dataObjStoreText(cfg.achRecordsText2, value); break;
        case kTagRecordsText3: dataObjStoreText(cfg.achRecordsText3, value); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatLibCfg(DataObj* data, const DmObj* obj, LONG libType)
{
    const auto& cfg = *reinterpret_cast<const LibCfg*>(obj);
    KeyedTextWriter out = dataObjTextWriter(data);
    out.text(kTagPropClass, cfg.properties.achClass);
    out.text(kTagPropState, cfg.properties.achState);
    out.text(kTagPropCompound, cfg.properties.achCompoundRelation);
    out.text(kTagPropRecord, cfg.properties.achRecordIndicator);
    out.bits(kTagLibOptionLow, cfg.dwLibOptions, 0, 2);
    out.bits(kTagLibOptionHigh, cfg.dwLibOptions, 2, 2);
    if (libType == vyxLibTypeHoldfastMgr)
        out.bits(kTagItemAccessLists, cfg.dwItemOptions, 0);
    out.bits(kTagAdminLogin, cfg.dwAdminLoginOptions, 0);
    out.text(kTagAdminUserId, cfg.achAdminUserId);
    out.text(kTagAdminPassword, cfg.achAdminPassword);
    for (unsigned bit = 0; bit < 3; ++bit)
        out.bits(kTagLoginSecurity + static_cast<LONG>(bit), cfg.dwLoginFlags, bit);
    out.number(kTagFailedLoginLimit, cfg.lFailedLoginLimit);
    out.number(kTagLockMinutes, cfg.lLockMinutes);
    out.number(kTagInactivityMinutes, cfg.lInactivityMinutes);
    out.number(kTagLoginValue4, cfg.lLoginValue4);
    out.bits(kTagSessionLog, cfg.dwLoginFlags, 3);
    out.bits(kTagLoginOptions, cfg.dwLoginFlags, 4, 3);
    out.bits(kTagRecordsRead, cfg.dwRecordsFlags, 0);
    out.text(kTagRecordsServletUrl, cfg.achRecordsServletUrl);
    out.text(kTagRecordsText2, cfg.achRecordsText2);
    out.text(kTagRecordsText3, cfg.achRecordsText3);
    return out.result();
}

// ---- Cache configuration (kind 32) -------------------------------------------------

enum CacheCfgTag : LONG {
    kTagCacheDescription = 30,   // lines
    kTagPurgeGeneration = 31,
    kTagLastPurge = 32,
    kTagPurgeMode = 33,
    kTagPurgeInterval = 34,      // mode 3
    kTagPurgePeriod = 35,        // mode 4: bits 0-1 of the schedule word
    kTagPurgeDay = 36,           // mode 4: bits 2-6
    kTagSchedule = 50,           // one field per schedule entry
};

// One schedule entry: index, drop-after-read, the values at 28, 36, 32, 8,
// 12, the check mode and the mode's parameter.
void appendScheduleEntry(KeyedTextWriter& out, const CacheScheduleEntry& entry, LONG index)
{
    EntryWriter value;
    value.start().number(index).number(entry.check.lDropAfterRead).number(entry.lValue28).number(entry.lValue36);
    value.number(entry.lValue32).number(entry.lValue8).number(entry.lValue12).number(entry.check.mode);
    if (entry.check.mode == kClientCheckInterval)
        value.unsignedNumber(entry.check.dwParameter);
    else if (entry.check.mode == kClientCheckSchedule)
        value.bits(entry.check.dwParameter, 0, 2).bits(entry.check.dwParameter, 2, 5);
    dataObjEntryAppend(out, kTagSchedule, value);
}

// Applies the first entry of the value whose index names a slot; entries
// with another index are skipped.
void readScheduleEntry(CacheCfg& cfg, std::string_view value)
{
    EntryReader entries(value);
    while (entries.nextEntry()) {
        LONG index = -1;
        if (!entries.number(index) || index < 0 || index >= kCacheScheduleCount)
            continue;
        CacheScheduleEntry& entry = cfg.aSchedule[index];
        entry.lIndex = index;
        if (!entries.number(entry.check.lDropAfterRead) || !entries.number(entry.lValue28) ||
            !entries.number(entry.lValue36) || !entries.number(entry.lValue32) || !entries.number(entry.lValue8) ||
            !entries.number(entry.lValue12) || !entries.number(entry.check.mode))
            return;
        if (entry.check.mode == kClientCheckInterval) {
            entries.number(entry.check.dwParameter);
        } else if (entry.check.mode == kClientCheckSchedule) {
            if (entries.bits(entry.check.dwParameter, 0, 2))
                entries.bits(entry.check.dwParameter, 2, 5);
        }
        return;
    }
}

HRESULT parseCacheCfg(DmObj* obj, DataObj* data, LONG libType)
{
    vyxdmobj_ObjectInitialize(obj, libType, vyxDmObjTypeCacheCfg, nullptr);
    auto& cfg = *reinterpret_cast<CacheCfg*>(obj);
    ClientCheck& purge = cfg.purge.schedule;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagCacheDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagPurgeGeneration: dataObjStoreNumber(cfg.purge.lGeneration, value); break;
        case kTagLastPurge: dataObjStoreNumber(cfg.purge.lLastPurgeTime, value); break;
        case kTagPurgeMode: dataObjStoreNumber(purge.mode, value); break;
        case kTagPurgeInterval: dataObjStoreNumber(purge.dwParameter, value); break;
        case kTagPurgePeriod: dataObjStoreBits(purge.dwParameter, 0, 2, value); break;
        case kTagPurgeDay: dataObjStoreBits(purge.dwParameter, 2, 5, value); break;
        case kTagSchedule: readScheduleEntry(cfg, value); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatCacheCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = *reinterpret_cast<const CacheCfg*>(obj);
    const ClientCheck& purge = cfg.purge.schedule;
    KeyedTextWriter out = dataObjTextWriter(data);
    dataObjHeaderFieldsAppend(out, cfg.hdr);
    dataObjCommonFieldsAppend(out, cfg.cfg);
    out.lines(kTagCacheDescription, cfg.achDescription);
    out.number(kTagPurgeGeneration, cfg.purge.lGeneration);
    out.number(kTagLastPurge, cfg.purge.lLastPurgeTime);
    out.number(kTagPurgeMode, purge.mode);
    if (purge.mode == kClientCheckInterval)
        out.number(kTagPurgeInterval, purge.dwParameter);
    if (purge.mode == kClientCheckSchedule) {
        out.bits(kTagPurgePeriod, purge.dwParameter, 0, 2);
        out.bits(kTagPurgeDay, purge.dwParameter, 2, 5);
    }
    for (LONG i = 0; i < kCacheScheduleCount; ++i)
        appendScheduleEntry(out, cfg.aSchedule[i], i);
    return out.result();
}

// ---- Service configuration (kind 43) -------------------------------------------

enum ServiceCfgTag : LONG {
    kTagServiceType = 40,
    kTagServiceFlag = 41,   // bit 0 of the word at 504
};

DWORD serviceFlags(const ServiceCfg& cfg)
{
    DWORD word;
    std::memcpy(&word, cfg.reserved, sizeof word);
    return word;
}

HRESULT parseServiceCfg(DmObj* obj, DataObj* data, LONG libType)
{
    vyxdmobj_ObjectInitialize(obj, libType, vyxDmObjTypeServiceCfg, nullptr);
    auto& cfg = *reinterpret_cast<ServiceCfg*>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagServiceType:
            dataObjStoreNumber(cfg.lServiceType, value);
            break;
        case kTagServiceFlag: {
            DWORD word = serviceFlags(cfg);
            dataObjStoreBits(word, 0, 1, value);
            std::memcpy(cfg.reserved, &word, sizeof word);
            break;
        }
        default:
            break;
        }
    });
    return S_OK;
}

HRESULT formatServiceCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = *reinterpret_cast<const ServiceCfg*>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.number(kTagServiceType, cfg.lServiceType);
    out.bits(kTagServiceFlag, serviceFlags(cfg), 0);
    return out.result();
}

} // namespace

const DataObjCodec kDataObjCodecLibCfg = {parseLibCfg, formatLibCfg};
const DataObjCodec kDataObjCodecCacheCfg = {parseCacheCfg, formatCacheCfg};
const DataObjCodec kDataObjCodecServiceCfg = {parseServiceCfg, formatServiceCfg};
