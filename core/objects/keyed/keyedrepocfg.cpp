// core/objects/keyed/keyedrepocfg.cpp — stored forms of the repository
// configuration kinds: property definitions, folder configurations, item
// types, document type definitions and components, document numbering,
// error message and text-filter configurations.

#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/lists/typedlists.h"
#include "core/util/vyxutil.h"

#include <cstring>

namespace {

// ---- Property definition (kind 2) ---------------------------------------------

enum PropDefTag : LONG {
    kTagPropDisplayName = 42,
    kTagPropDataType = 61,
    kTagPropLimit1 = 62,     // data types 1 and 2 (1396)
    kTagPropLimit2 = 63,     //                    (1400)
    kTagPropLimit3 = 64,     //                    (1404)
    kTagPropValue1 = 65,     // data types 3 and 4 (1396)
    kTagPropValue2 = 66,     //                    (1400)
    kTagPropSecond = 67,     // data type 6        (1400), written first
    kTagPropFirst = 68,      //                    (1396)
};

DWORD propDataType(const DocPropDef& def)
{
    return dataObjBits(def.dwTypeWord, kPropDefDataTypeShift, kPropDefDataTypeWidth);
}

HRESULT parseDocPropDef(DmObj* obj, DataObj* data, LONG)
{
    auto& def = dataObjRecordOf<DocPropDef>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagPropDisplayName: dataObjStoreText(def.achDisplayName, value); break;
        case kTagPropDataType:
            dataObjStoreBits(def.dwTypeWord, kPropDefDataTypeShift, kPropDefDataTypeWidth, value);
            break;
        case kTagPropLimit1:
        case kTagPropValue1:
        case kTagPropFirst: dataObjStoreNumber(def.lValue1, value); break;
        case kTagPropLimit2:
        case kTagPropValue2:
        case kTagPropSecond: dataObjStoreNumber(def.lValue2, value); break;
        case kTagPropLimit3: dataObjStoreNumber(def.lValue3, value); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatDocPropDef(DataObj* data, const DmObj* obj, LONG)
{
    const auto& def = dataObjRecordOf<DocPropDef>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.text(kTagPropDisplayName, def.achDisplayName);
    out.number(kTagPropDataType, propDataType(def));
    switch (propDataType(def)) {
    case 1:
    case 2:
        out.number(kTagPropLimit1, def.lValue1);
        out.number(kTagPropLimit2, def.lValue2);
        out.number(kTagPropLimit3, def.lValue3);
        break;
    case 3:
    case 4:
        out.number(kTagPropValue1, def.lValue1);
        out.number(kTagPropValue2, def.lValue2);
        break;
    case 6:
        out.number(kTagPropSecond, def.lValue2);
        out.number(kTagPropFirst, def.lValue1);
        break;
    default:
        break;
    }
    return out.result();
}

// ---- Folder configuration (kind 7) ------------------------------------------------

enum FolderCfgTag : LONG {
    kTagFolderType = 40,
    kTagFolderBit2 = 41,
    kTagFolderText42 = 42,
    kTagFolderText43 = 43,
    kTagFolderOption = 44,
    kTagFolderDocument = 60,
    kTagFolderDocFlag = 61,
};

HRESULT parseFolderCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = dataObjRecordOf<FolderCfg>(obj);
    dataObjSetBits(cfg.dwOptions, kFolderCfgOptionShift, kFolderCfgOptionWidth,
                   libType == vyxLibTypeBrixomDS ? 0u : 1u);
    dataObjForEachField(dataObjText(data), [&](LONG tag, std::string_view value) {
        if (SUCCEEDED(dataObjHeaderFieldSet(cfg.hdr, tag, value))) {
            // The folder keeps its own copy of the name and library type.
            std::memcpy(cfg.achName, cfg.hdr.achName, sizeof cfg.achName);
            cfg.lLibType = cfg.hdr.libType;
            return;
        }
        if (SUCCEEDED(dataObjCommonFieldSet(cfg.cfg, tag, value)))
            return;
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagFolderText42: dataObjStoreText(cfg.achText42, value); break;
        case kTagFolderText43: dataObjStoreText(cfg.achText43, value); break;
        case kTagFolderType:
            dataObjStoreBits(cfg.dwFolderWord, kFolderCfgTypeShift, kFolderCfgTypeWidth, value);
            break;
        case kTagFolderBit2: dataObjStoreBits(cfg.dwFolderWord, 2, 1, value); break;
        case kTagFolderOption:
            dataObjStoreBits(cfg.dwOptions, kFolderCfgOptionShift, kFolderCfgOptionWidth, value);
            break;
        case kTagFolderDocFlag: dataObjStoreBits(cfg.dwDocFlags, 0, 1, value); break;
        case kTagFolderDocument: cfgDocIdStore(cfg.document, value, libType); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatFolderCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<FolderCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.text(kTagFolderText42, cfg.achText42);
    out.text(kTagFolderText43, cfg.achText43);
    out.bits(kTagFolderType, cfg.dwFolderWord, kFolderCfgTypeShift, kFolderCfgTypeWidth);
    out.bits(kTagFolderBit2, cfg.dwFolderWord, 2);
    out.bits(kTagFolderOption, cfg.dwOptions, kFolderCfgOptionShift, kFolderCfgOptionWidth);
    if (dataObjBits(cfg.dwFolderWord, kFolderCfgTypeShift, kFolderCfgTypeWidth) == kFolderCfgTypeDocument) {
        out.bits(kTagFolderDocFlag, cfg.dwDocFlags, 0);
        cfgDocIdAppend(out, kTagFolderDocument, cfg.document);
    }
    return out.result();
}

// ---- Item type (kind 37) --------------------------------------------------------------

enum ItemTypeTag : LONG {
    kTagItemText42 = 42,
    kTagItemFlag61 = 61,
    kTagItemBits70 = 70,
    kTagItemValue71 = 71,
    kTagItemBits72 = 72,
    kTagItemValue73 = 73,
    kTagItemValue74 = 74,
    kTagItemText75 = 75,
    kTagItemText76 = 76,
    kTagItemBits77 = 77,
    kTagItemValue78 = 78,
    kTagItemBit79 = 79,
    kTagItemText80 = 80,
    // One group per property definition, 81 first and 86 last.
    kTagPropName = 81,
    kTagPropText = 82,
    kTagPropFlag = 83,
    kTagPropBit11 = 84,
    kTagPropBit12 = 85,
    kTagPropMulti = 86,
};

HRESULT parseHFItemTypeCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = dataObjRecordOf<HFItemTypeCfg>(obj);
    DocPropDef property{};
    bool building = false;   // a definition begun by tag 81 and not yet added
    HRESULT result = S_OK;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagItemText42: dataObjStoreText(cfg.achText42, value); break;
        case kTagItemFlag61: dataObjStoreBits(cfg.dwFlags2, 0, 1, value); break;
        case kTagItemBits70: dataObjStoreBits(cfg.dwFlags, 10, 2, value); break;
        case kTagItemValue71: cfg.sValue71 = static_cast<SHORT>(dataObjDecimal(value)); break;
        case kTagItemBits72: dataObjStoreBits(cfg.dwFlags, 0, 2, value); break;
        case kTagItemValue73: dataObjStoreNumber(cfg.lValue73, value); break;
        case kTagItemValue74: dataObjStoreNumber(cfg.lValue74, value); break;
        case kTagItemText75: dataObjStoreText(cfg.achText75, value); break;
        case kTagItemText76: dataObjStoreText(cfg.achText76, value); break;
        case kTagItemBits77: dataObjStoreBits(cfg.dwFlags, 3, 2, value); break;
        case kTagItemValue78: dataObjStoreNumber(cfg.lValue78, value); break;
        case kTagItemBit79: dataObjStoreBits(cfg.dwFlags, 2, 1, value); break;
        case kTagItemText80: dataObjStoreText(cfg.achText80, value); break;
        case kTagPropName:
            vyxdmobj_ObjectInitialize(asDmObj(&property), libType, vyxDmObjTypeDocPropDef, nullptr);
            dataObjStoreText(property.hdr.achName, value);
            building = true;
            break;
        case kTagPropText:
            if (building)
                dataObjStoreText(property.achText, value);
            break;
        case kTagPropFlag:
            if (building)
                dataObjStoreBits(property.dwFlags, 0, 1, value);
            break;
        case kTagPropBit11:
            if (building)
                dataObjStoreBits(property.dwTypeWord, 11, 1, value);
            break;
        case kTagPropBit12:
            if (building)
                dataObjStoreBits(property.dwTypeWord, 12, 1, value);
            break;
        case kTagPropMulti:
            if (!building)
                break;
            dataObjStoreBits(property.dwTypeWord, 1, 1, value);
            if (const HRESULT hr = vyxdmobj_DocPropDefListAddObject(&cfg.properties, asDmObj(&property));
                FAILED(hr) && SUCCEEDED(result))
                result = hr;
            building = false;
            break;
        default: break;
        }
    });
    return result;
}

HRESULT formatHFItemTypeCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<HFItemTypeCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.text(kTagItemText42, cfg.achText42);
    out.bits(kTagItemFlag61, cfg.dwFlags2, 0);
    out.bits(kTagItemBits70, cfg.dwFlags, 10, 2);
    out.number(kTagItemValue71, LONG{cfg.sValue71});
    out.bits(kTagItemBits72, cfg.dwFlags, 0, 2);
    out.number(kTagItemValue73, cfg.lValue73);
    out.number(kTagItemValue74, cfg.lValue74);
    out.text(kTagItemText75, cfg.achText75);
    out.text(kTagItemText76, cfg.achText76);
    out.bits(kTagItemBits77, cfg.dwFlags, 3, 2);
    out.number(kTagItemValue78, cfg.lValue78);
    out.bits(kTagItemBit79, cfg.dwFlags, 2);
    out.text(kTagItemText80, cfg.achText80);
    const DWORD count = vyxutil_utlVyxListHeldCount(&cfg.properties, sizeof(DocPropDef));
    for (DWORD i = 0; i < count; ++i) {
        const auto& property =
            *static_cast<const DocPropDef*>(vyxutil_utlVyxListItem(&cfg.properties, i, sizeof(DocPropDef)));
        out.text(kTagPropName, property.hdr.achName);
        out.text(kTagPropText, property.achText);
        out.bits(kTagPropFlag, property.dwFlags, 0);
        out.bits(kTagPropBit11, property.dwTypeWord, 11);
        out.bits(kTagPropBit12, property.dwTypeWord, 12);
        out.bits(kTagPropMulti, property.dwTypeWord, 1);
    }
    return out.result();
}

// ---- Document type definition (kind 38) --------------------------------------------------

enum DTDCfgTag : LONG {
    kTagComponentName = 100,
    kTagComponentFlag = 102,
};

HRESULT parseDTDCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<DTDCfg>(obj);
    DTDComponentEntry* last = nullptr;   // appended by this text
    HRESULT result = S_OK;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagComponentName: {
            DTDComponentEntry entry{};
            dataObjStoreText(entry.achName, value);
            const HRESULT hr = vyxutil_utlVyxListAdd(&cfg.components, &entry, sizeof entry);
            if (FAILED(hr)) {
                if (SUCCEEDED(result))
                    result = hr;
                last = nullptr;
                break;
            }
            last = static_cast<DTDComponentEntry*>(
                vyxutil_utlVyxListItem(&cfg.components, cfg.components.dwNumInList - 1, sizeof entry));
            break;
        }
        case kTagComponentFlag:
            if (last)
                dataObjStoreBits(last->dwFlags, 0, 1, value);
            break;
        default: break;
        }
    });
    return result;
}

HRESULT formatDTDCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<DTDCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    const DWORD count = vyxutil_utlVyxListHeldCount(&cfg.components, sizeof(DTDComponentEntry));
    for (DWORD i = 0; i < count; ++i) {
        const auto& entry = *static_cast<const DTDComponentEntry*>(
            vyxutil_utlVyxListItem(&cfg.components, i, sizeof(DTDComponentEntry)));
        out.text(kTagComponentName, entry.achName);
        out.bits(kTagComponentFlag, entry.dwFlags, 0);
    }
    return out.result();
}

// ---- Document type definition component (kind 39) -------------------------------------------

#define TEXT(tag, member) cfgTextField(tag, offsetof(DTDCompCfg, member), sizeof(DTDCompCfg::member))
#define NUMBER(tag, member) cfgNumberField(tag, offsetof(DTDCompCfg, member))
#define BIT(tag, bit) cfgBitsField(tag, offsetof(DTDCompCfg, dwFlags), bit)

// In writing order, before and after the document (tag 140).
constexpr CfgField kDTDCompFieldsBefore[] = {
    cfgLinesField(kTagDescription, offsetof(DTDCompCfg, achDescription), sizeof(DTDCompCfg::achDescription)),
    NUMBER(100, lValue100), TEXT(101, achText101), NUMBER(110, lValue110), NUMBER(111, lValue111),
    NUMBER(113, lValue113),
};
constexpr CfgField kDTDCompFieldsAfter[] = {
    TEXT(150, achText150), TEXT(151, achText151), BIT(152, 0),          BIT(153, 1),
    NUMBER(154, lValue154), TEXT(155, achText155), TEXT(156, achText156), TEXT(157, achText157),
    TEXT(158, achText158), TEXT(185, achText185), TEXT(186, achText186), TEXT(187, achText187),
    TEXT(181, achText181), BIT(182, 6),           BIT(183, 7),           BIT(184, 8),
    BIT(190, 2),           BIT(191, 3),           NUMBER(192, lValue192), TEXT(193, achText193),
    BIT(200, 4),           BIT(201, 5),           NUMBER(202, lValue202), TEXT(203, achText203),
};

#undef TEXT
#undef NUMBER
#undef BIT

constexpr LONG kTagComponentDocument = 140;

HRESULT parseDTDCompCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = dataObjRecordOf<DTDCompCfg>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagComponentDocument)
            cfgDocIdStore(cfg.document, value, libType);
        else if (!cfgFieldsStore(&cfg, kDTDCompFieldsBefore, tag, value))
            cfgFieldsStore(&cfg, kDTDCompFieldsAfter, tag, value);
    });
    return S_OK;
}

HRESULT formatDTDCompCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<DTDCompCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    cfgFieldsAppend(out, &cfg, kDTDCompFieldsBefore);
    cfgDocIdAppend(out, kTagComponentDocument, cfg.document);
    cfgFieldsAppend(out, &cfg, kDTDCompFieldsAfter);
    return out.result();
}

// ---- Document numbering (kind 60) ------------------------------------------------------

enum DocNumberTag : LONG {
    kTagNumberText61 = 61,
    kTagNumberText62 = 62,
    kTagNumberBits65 = 65,    // bits 0-3 of 500
    kTagNumberBits66 = 66,    // bits 4-8
    kTagNumberBit67 = 67,     // bit 9
    kTagNumberText70 = 70,
    kTagNumberText71 = 71,
    kTagNumberBitFirst = 100, // 100 + k: bit k of 956
    kTagNumberBitLast = 109,
    kTagNumberValue120 = 120,
    kTagNumberFileName = 121,
    kTagNumberDocument = 122,
    kTagNumberText150 = 150,
    kTagNumberText151 = 151,
    kTagNumberValue152 = 152,
    kTagNumberValue153 = 153,
    kTagNumberValue154 = 154,
    kTagNumberFlag160 = 160,
    kTagNumberText161 = 161,
};

HRESULT parseDocNumberCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = dataObjRecordOf<DocNumberCfg>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag >= kTagNumberBitFirst && tag <= kTagNumberBitLast) {
            dataObjStoreBits(cfg.dwBits, static_cast<unsigned>(tag - kTagNumberBitFirst), 1, value);
            return;
        }
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagNumberText61: dataObjStoreText(cfg.achText61, value); break;
        case kTagNumberText62: dataObjStoreText(cfg.achText62, value); break;
        case kTagNumberBits65: dataObjStoreBits(cfg.dwFlags, 0, 4, value); break;
        case kTagNumberBits66: dataObjStoreBits(cfg.dwFlags, 4, 5, value); break;
        case kTagNumberBit67: dataObjStoreBits(cfg.dwFlags, 9, 1, value); break;
        case kTagNumberText70: dataObjStoreText(cfg.achText70, value); break;
        case kTagNumberText71: dataObjStoreText(cfg.achText71, value); break;
        case kTagNumberValue120: dataObjStoreNumber(cfg.lValue120, value); break;
        case kTagNumberDocument: cfgDocIdStore(cfg.document, value, libType); break;
        case kTagNumberFileName: dataObjStoreText(cfg.document.achFileName, value); break;
        case kTagNumberText150: dataObjStoreText(cfg.achText150, value); break;
        case kTagNumberText151: dataObjStoreText(cfg.achText151, value); break;
        case kTagNumberValue152: dataObjStoreNumber(cfg.lValue152, value); break;
        case kTagNumberValue153: dataObjStoreNumber(cfg.lValue153, value); break;
        case kTagNumberValue154: dataObjStoreNumber(cfg.lValue154, value); break;
        case kTagNumberFlag160: dataObjStoreBits(cfg.dwFlags160, 0, 1, value); break;
        case kTagNumberText161: dataObjStoreText(cfg.achText161, value); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatDocNumberCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<DocNumberCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.text(kTagNumberText61, cfg.achText61);
    out.text(kTagNumberText62, cfg.achText62);
    out.bits(kTagNumberBits65, cfg.dwFlags, 0, 4);
    out.bits(kTagNumberBits66, cfg.dwFlags, 4, 5);
    out.bits(kTagNumberBit67, cfg.dwFlags, 9);
    out.text(kTagNumberText70, cfg.achText70);
    out.text(kTagNumberText71, cfg.achText71);
    for (LONG tag = kTagNumberBitFirst; tag <= kTagNumberBitLast; ++tag)
        out.bits(tag, cfg.dwBits, static_cast<unsigned>(tag - kTagNumberBitFirst));
    out.number(kTagNumberValue120, cfg.lValue120);
    cfgDocIdAppend(out, kTagNumberDocument, cfg.document);
    out.text(kTagNumberFileName, cfg.document.achFileName);
    out.text(kTagNumberText150, cfg.achText150);
    out.text(kTagNumberText151, cfg.achText151);
    out.number(kTagNumberValue152, cfg.lValue152);
    out.number(kTagNumberValue153, cfg.lValue153);
    out.number(kTagNumberValue154, cfg.lValue154);
    out.bits(kTagNumberFlag160, cfg.dwFlags160, 0);
    out.text(kTagNumberText161, cfg.achText161);
    return out.result();
}

// ---- Error message configuration (kind 65) ------------------------------------------------

HRESULT parseErrorMsgCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<ErrorMsgCfg>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription)
            dataObjStoreLines(cfg.achDescription, value);
    });
    return S_OK;
}

HRESULT formatErrorMsgCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<ErrorMsgCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    return out.result();
}

// ---- Status message configuration (kind 66) ------------------------------------------------

HRESULT parseStatusMsgCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<StatusMsgCfg>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription)
            dataObjStoreText(cfg.achText, value);
    });
    return S_OK;
}

HRESULT formatStatusMsgCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<StatusMsgCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.text(kTagDescription, cfg.achText);
    return out.result();
}

// ---- Text-filter configuration (kind 67) -------------------------------------------------
// Its description and first value use tags 20 and 21, which the common block
// uses too, and are written after it. Read by occurrence: the first field of
// each tag is the common block's, the second the kind's own, so that neither
// is lost to the other.

enum TxtFltTag : LONG {
    kTagFilterDescription = 20,
    kTagFilterValue21 = 21,
    kTagFilterValueFirst = 22,   // 22 to 28: alValues
    kTagFilterValueLast = 28,
    kTagFilterList29 = 29,
    kTagFilterList30 = 30,
    kTagFilterList31 = 31,
    kTagFilterList32 = 32,
};

HRESULT parseTxtFltCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<TxtFltCfg>(obj);
    int seen20 = 0;
    int seen21 = 0;
    CfgTextListReader list29, list30, list31, list32;
    dataObjForEachField(dataObjText(data), [&](LONG tag, std::string_view value) {
        if (SUCCEEDED(dataObjHeaderFieldSet(cfg.hdr, tag, value)))
            return;
        if (tag == kTagFilterDescription && seen20++ > 0) {
            dataObjStoreLines(cfg.achDescription, value);
            return;
        }
        if (tag == kTagFilterValue21 && seen21++ > 0) {
            dataObjStoreNumber(cfg.lValue21, value);
            return;
        }
        if (SUCCEEDED(dataObjCommonFieldSet(cfg.cfg, tag, value)))
            return;
        if (tag >= kTagFilterValueFirst && tag <= kTagFilterValueLast) {
            dataObjStoreNumber(cfg.alValues[tag - kTagFilterValueFirst], value);
            return;
        }
        switch (tag) {
        case kTagFilterList29: list29.read(cfg.aachList29, value); break;
        case kTagFilterList30: list30.read(cfg.aachList30, value); break;
        case kTagFilterList31: list31.read(cfg.aachList31, value); break;
        case kTagFilterList32: list32.read(cfg.aachList32, value); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatTxtFltCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<TxtFltCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagFilterDescription, cfg.achDescription);
    out.number(kTagFilterValue21, cfg.lValue21);
    for (LONG tag = kTagFilterValueFirst; tag <= kTagFilterValueLast; ++tag)
        out.number(tag, cfg.alValues[tag - kTagFilterValueFirst]);
    cfgTextListAppend(out, kTagFilterList29, cfg.aachList29);
    cfgTextListAppend(out, kTagFilterList30, cfg.aachList30);
    cfgTextListAppend(out, kTagFilterList31, cfg.aachList31);
    cfgTextListAppend(out, kTagFilterList32, cfg.aachList32);
    return out.result();
}

} // namespace

const DataObjCodec kDataObjCodecPropDefCfg = {parseDocPropDef, formatDocPropDef};
const DataObjCodec kDataObjCodecFolderCfg = {parseFolderCfg, formatFolderCfg};
const DataObjCodec kDataObjCodecHFItemTypeCfg = {parseHFItemTypeCfg, formatHFItemTypeCfg};
const DataObjCodec kDataObjCodecDTDCfg = {parseDTDCfg, formatDTDCfg};
const DataObjCodec kDataObjCodecDTDCompCfg = {parseDTDCompCfg, formatDTDCompCfg};
const DataObjCodec kDataObjCodecDocNumberCfg = {parseDocNumberCfg, formatDocNumberCfg};
const DataObjCodec kDataObjCodecErrorMsgCfg = {parseErrorMsgCfg, formatErrorMsgCfg};
const DataObjCodec kDataObjCodecStatusMsgCfg = {parseStatusMsgCfg, formatStatusMsgCfg};
const DataObjCodec kDataObjCodecTxtFltCfg = {parseTxtFltCfg, formatTxtFltCfg};
