// core/objects/keyedlibcfg.cpp — stored forms of the library-wide
// configuration kinds: the service configuration.

#include "core/objects/dataobjcodecs.h"
#include "core/objects/keyedtext.h"
#include "core/objects/records.h"

#include <cstring>

namespace {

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
    KeyedTextWriter out = dataObjTextWriter(data);
    dataObjHeaderFieldsAppend(out, cfg.hdr);
    dataObjCommonFieldsAppend(out, cfg.cfg);
    out.number(kTagServiceType, cfg.lServiceType);
    out.bits(kTagServiceFlag, serviceFlags(cfg), 0);
    return out.result();
}

} // namespace

const DataObjCodec kDataObjCodecServiceCfg = {parseServiceCfg, formatServiceCfg};
