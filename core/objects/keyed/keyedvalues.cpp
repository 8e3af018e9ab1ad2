// core/objects/keyed/keyedvalues.cpp — stored forms of the controlled value lists
// and their links, plug-in, administration-environment and XML
// configurations.
//
// Every formatter writes the header and common blocks first; every parser
// offers each field to those blocks first. The parsers do not initialise the
// record: fields the text does not carry stay as the caller passed them. The
// value lists size their own text buffer, since their lists can outgrow the
// usual one.

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

// The text buffer of a kind that sizes its own: an estimate for the fields
// to be written, never below kOwnTextMinimum. A buffer the data object has
// already is used as it is.
inline constexpr std::size_t kOwnTextMinimum = 50005;

HRESULT allocOwnText(DataObj* data, std::size_t estimate)
{
    if (data->pchText.get())
        return S_OK;
    const std::size_t size = std::max(estimate, kOwnTextMinimum);
    if (size > static_cast<std::size_t>(0x7FFFFFFF))
        return E_FAIL;
    return SUCCEEDED(dataObjTextAlloc(data, static_cast<LONG>(size))) ? S_OK : E_FAIL;
}

// Name lists filled slot by slot in the order their fields come.
struct NameListIndex {
    LONG next = 0;
    void read(NameTriple& names, std::string_view value)
    {
        if (dataObjNameListRead(names, kNameTripleCount, next, value))
            ++next;
    }
};

// ---- Controlled value list (kind 16) --------------------------------------------------

enum CvlListTag : LONG {
    kTagCvlType = 40,
    kTagCvlFlag = 41,
    kTagCvlCount = 50,
    kTagCvlValue = 51,     // one field per value
    kTagCvlNumber1 = 200,  // list type 1
    kTagCvlNumber2 = 300,  // list type 2
    kTagCvlNumber3 = 400,  // list type 3
    kTagCvlItemId = 500,   // list type 4
    kTagCvlText = 501,     // list type 4
};

enum CvlListType : DWORD {
    kCvlListType1 = 1,
    kCvlListType2 = 2,
    kCvlListType3 = 3,
    kCvlListType4 = 4,
};

inline constexpr std::size_t kCvlEstimateBase = 3501;
inline constexpr std::size_t kCvlValueOverhead = 4;    // tag "51", 0x05 and 0x04
inline constexpr DWORD kValueSlotSize = sizeof(plat::Slot<char>);

DWORD cvlListType(const CvlListCfg& cfg) { return dataObjBits(cfg.dwFlags, kCvlListTypeShift, kCvlListTypeWidth); }

// The values the array really holds, each up to its NUL inside its block.
template <class Visit>
void forEachCvlValue(const CvlListCfg& cfg, Visit visit)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&cfg.values, kValueSlotSize);
    const auto* slots = static_cast<const plat::Slot<char>*>(cfg.values.pArray.get());
    for (DWORD i = 0; i < count; ++i) {
        const char* text = slots[i].get();
        visit(text ? std::string_view(text, ::strnlen(text, vyxutil_utlMemSize(text))) : std::string_view());
    }
}

void freeValueText(void* slot) { vyxutil_utlMemFree(static_cast<plat::Slot<char>*>(slot)); }

void releaseCvlValues(CvlListCfg& cfg) { vyxutil_utlVyxListFree(&cfg.values, freeValueText, kValueSlotSize); }

HRESULT formatCvlListCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<CvlListCfg>(obj);
    std::size_t estimate = kCvlEstimateBase + 1;
    forEachCvlValue(cfg, [&](std::string_view v) { estimate += v.size() + kCvlValueOverhead; });
    if (FAILED(allocOwnText(data, estimate)))
        return E_FAIL;

    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.bits(kTagCvlType, cfg.dwFlags, kCvlListTypeShift, kCvlListTypeWidth);
    out.bits(kTagCvlFlag, cfg.dwFlags, kCvlListFlagShift);
    out.number(kTagCvlCount, vyxutil_utlVyxListHeldCount(&cfg.values, kValueSlotSize));
    forEachCvlValue(cfg, [&](std::string_view v) { out.text(kTagCvlValue, v); });
    switch (cvlListType(cfg)) {
    case kCvlListType1: out.number(kTagCvlNumber1, cfg.limit.lNumber); break;
    case kCvlListType2: out.number(kTagCvlNumber2, cfg.limit.lNumber); break;
    case kCvlListType3: out.number(kTagCvlNumber3, cfg.limit.lNumber); break;
    case kCvlListType4: {
        char itemId[65];
        vyxdmobj_DocIdGetIdAndVersion(itemId, sizeof itemId, nullptr, 0, &cfg.docId);
        out.text(kTagCvlItemId, itemId);
        out.text(kTagCvlText, cfg.limit.achText);
        break;
    }
    default: break;
    }
    return out.result();
}

// The number of value fields in the text: the array made for tag 50 never
// needs more slots than that, whatever count the text claims.
DWORD cvlValueFields(std::string_view text)
{
    DWORD n = 0;
    dataObjForEachField(text, [&](LONG tag, std::string_view) { n += tag == kTagCvlValue ? 1 : 0; });
    return n;
}

HRESULT parseCvlListCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = dataObjRecordOf<CvlListCfg>(obj);
    dataObjSetBits(cfg.dwFlags, kCvlListTypeShift, kCvlListTypeWidth, 0);
    const std::string_view text = dataObjText(data);
    DWORD slots = 0;    // slots of the array made for tag 50
    DWORD stored = 0;   // values stored into them
    bool ended = false;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (ended)
            return;
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagCvlType: {
            dataObjStoreBits(cfg.dwFlags, kCvlListTypeShift, kCvlListTypeWidth, value);
            const DWORD type = cvlListType(cfg);
            if (type == kCvlListType2)
                cfg.limit.lNumber = 1;
            else if (type == kCvlListType1)
                cfg.limit.lNumber = 0;
            break;
        }
        case kTagCvlFlag: dataObjStoreBits(cfg.dwFlags, kCvlListFlagShift, 1, value); break;
        case kTagCvlCount: {
            // An array held before (the caller's, or one made by an earlier
            // tag 50) is released rather than lost.
            releaseCvlValues(cfg);
            stored = 0;
            slots = std::min(dataObjDecimal(value), cvlValueFields(text));
            if (slots > 0 && FAILED(vyxutil_utlVyxListCreate(&cfg.values, slots, kValueSlotSize))) {
                slots = 0;
                ended = true;
            }
            break;
        }
        case kTagCvlValue: {
            if (stored >= slots)
                break;   // more values than the count: dropped
            char* copy = nullptr;
            if (FAILED(vyxutil_utlStrdup(&copy, std::string(value).c_str())))
                break;
            static_cast<plat::Slot<char>*>(cfg.values.pArray.get())[stored++] = plat::Slot<char>::adopt(copy);
            break;
        }
        case kTagCvlNumber1:
        case kTagCvlNumber2:
        case kTagCvlNumber3: dataObjStoreNumber(cfg.limit.lNumber, value); break;
        case kTagCvlItemId:
            vyxdmobj_DocIdSetIdAndVersion(&cfg.docId, libType, std::string(value).c_str(), nullptr);
            break;
        case kTagCvlText: dataObjStoreText(cfg.limit.achText, value); break;
        default: break;
        }
    });
    if (slots > 0)
        cfg.values.dwNumInList = stored;
    return S_OK;
}

// ---- Value-list link (kind 17) -------------------------------------------------------------

enum CvlLinkTag : LONG {
    kTagCvlLinkText1 = 50,
    kTagCvlLinkText3 = 51,
    kTagCvlLinkName = 52,
    kTagCvlLinkText2 = 53,
    kTagCvlLinkEntry = 60,   // one field per link entry
};

inline constexpr std::size_t kCvlLinkEstimateBase = 3657;
inline constexpr std::size_t kCvlLinkEntryOverhead = 4;   // tag "60", 0x05 and 0x04

// An entry without its first text is written as an empty value.
EntryWriter cvlLinkEntry(const CvlLinkEntry& link)
{
    EntryWriter entry;
    if (link.achText1[0] != '\0')
        entry.start().text(link.achText1).text(link.achName).text(link.achText2);
    return entry;
}

template <class Visit>
void forEachCvlLink(const CvlLinkCfg& cfg, Visit visit)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&cfg.links, sizeof(CvlLinkEntry));
    for (DWORD i = 0; i < count; ++i)
        visit(*static_cast<const CvlLinkEntry*>(vyxutil_utlVyxListItem(&cfg.links, i, sizeof(CvlLinkEntry))));
}

HRESULT formatCvlLinkCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<CvlLinkCfg>(obj);
    // Each entry is counted as written, so that long entries are not dropped.
    std::size_t estimate = kCvlLinkEstimateBase + 1;
    forEachCvlLink(cfg, [&](const CvlLinkEntry& link) {
        estimate += cvlLinkEntry(link).value().size() + kCvlLinkEntryOverhead;
    });
    if (FAILED(allocOwnText(data, estimate)))
        return E_FAIL;

    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.text(kTagCvlLinkText1, cfg.achText1);
    out.text(kTagCvlLinkText3, cfg.achText3);
    out.text(kTagCvlLinkName, cfg.achName);
    out.text(kTagCvlLinkText2, cfg.achText2);
    forEachCvlLink(cfg, [&](const CvlLinkEntry& link) { dataObjEntryAppend(out, kTagCvlLinkEntry, cvlLinkEntry(link)); });
    return out.result();
}

HRESULT parseCvlLinkCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<CvlLinkCfg>(obj);
    HRESULT hr = S_OK;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagCvlLinkText1: dataObjStoreText(cfg.achText1, value); break;
        case kTagCvlLinkText3: dataObjStoreText(cfg.achText3, value); break;
        case kTagCvlLinkName: dataObjStoreText(cfg.achName, value); break;
        case kTagCvlLinkText2: dataObjStoreText(cfg.achText2, value); break;
        case kTagCvlLinkEntry: {
            CvlLinkEntry link{};
            EntryReader reader(value);
            if (reader.nextEntry())
                reader.text(link.achText1) && reader.text(link.achName) && reader.text(link.achText2);
            if (SUCCEEDED(hr))
                hr = vyxutil_utlVyxListAdd(&cfg.links, &link, sizeof link);
            break;
        }
        default: break;
        }
    });
    return SUCCEEDED(hr) ? S_OK : E_OUTOFMEMORY;
}

// ---- Plug-in configuration (kind 14) ----------------------------------------------------------

enum PluginTag : LONG {
    kTagPluginType = 40,
    kTagPluginValue = 41,
    kTagPluginFile = 50,        // one field per file entry
    kTagPluginSubType = 100,    // plug-in type 1
    kTagPluginText1 = 101,      // sub-type 1
    kTagPluginText2 = 102,
    kTagPluginName = 103,
    kTagPluginText1Sub2 = 111,  // sub-type 2
    kTagPluginText2Sub2 = 112,
    kTagPluginNameSub2 = 123,
};

inline constexpr DWORD kPluginTypeWithSubType = 1;
inline constexpr DWORD kPluginSubType1 = 1;
inline constexpr DWORD kPluginSubType2 = 2;

// The five texts, then bit 0, bit 1, bits 2-3 and bit 4, each ended by 0x07;
// no 0x06 in front.
EntryWriter pluginFileEntry(const PluginFileEntry& file)
{
    EntryWriter entry;
    entry.text(file.achText1).text(file.achText2).text(file.achText3).text(file.achName1).text(file.achName2);
    entry.bits(file.dwFlags, 0).bits(file.dwFlags, 1).bits(file.dwFlags, 2, 2).bits(file.dwFlags, 4);
    return entry;
}

// A file entry is kept when its texts and first three flag fields are there.
bool readPluginFileEntry(PluginFileEntry& file, std::string_view value)
{
    EntryReader reader(value);
    if (!reader.nextEntry() || !reader.text(file.achText1) || !reader.text(file.achText2) ||
        !reader.text(file.achText3) || !reader.text(file.achName1) || !reader.text(file.achName2) ||
        !reader.bits(file.dwFlags, 0) || !reader.bits(file.dwFlags, 1) || !reader.bits(file.dwFlags, 2, 2))
        return false;
    reader.bits(file.dwFlags, 4);
    return true;
}

HRESULT formatPluginCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<PluginCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.bits(kTagPluginType, cfg.dwFlags, 0, 4);
    out.number(kTagPluginValue, cfg.dwValue);
    if (dataObjBits(cfg.dwFlags, 0, 4) == kPluginTypeWithSubType) {
        const DWORD subType = dataObjBits(cfg.dwSubFlags, 0, 3);
        out.number(kTagPluginSubType, subType);
        if (subType == kPluginSubType1) {
            out.text(kTagPluginText1, cfg.achText1);
            out.text(kTagPluginText2, cfg.achText2);
            out.text(kTagPluginName, cfg.achName);
        } else if (subType == kPluginSubType2) {
            out.text(kTagPluginText1Sub2, cfg.achText1);
            out.text(kTagPluginText2Sub2, cfg.achText2);
            out.text(kTagPluginNameSub2, cfg.achName);
        }
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&cfg.files, kPluginFileSize);
    for (DWORD i = 0; i < count; ++i) {
        const auto* file = static_cast<const PluginFileEntry*>(vyxutil_utlVyxListItem(&cfg.files, i, kPluginFileSize));
        dataObjEntryAppend(out, kTagPluginFile, pluginFileEntry(*file));
    }
    return out.result();
}

HRESULT parsePluginCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<PluginCfg>(obj);
    HRESULT hr = S_OK;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagPluginType: dataObjStoreBits(cfg.dwFlags, 0, 4, value); break;
        case kTagPluginValue: dataObjStoreNumber(cfg.dwValue, value); break;
        case kTagPluginSubType: dataObjStoreBits(cfg.dwSubFlags, 0, 3, value); break;
        case kTagPluginText1:
        case kTagPluginText1Sub2: dataObjStoreText(cfg.achText1, value); break;
        case kTagPluginText2:
        case kTagPluginText2Sub2: dataObjStoreText(cfg.achText2, value); break;
        case kTagPluginName:
        case kTagPluginNameSub2: dataObjStoreText(cfg.achName, value); break;
        case kTagPluginFile: {
            PluginFileEntry file{};
            if (readPluginFileEntry(file, value) && SUCCEEDED(hr))
                hr = vyxdmobj_PluginFileListAddObject(&cfg.files, &file);
            break;
        }
        default: break;
        }
    });
    return SUCCEEDED(hr) ? S_OK : E_OUTOFMEMORY;
}

// ---- Administration environment (kind 69) --------------------------------------------------------

HRESULT formatAdminEnvCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<AdminEnvCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    return out.result();
}

HRESULT parseAdminEnvCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<AdminEnvCfg>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription)
            dataObjStoreLines(cfg.achDescription, value);
    });
    return S_OK;
}

// ---- XML import (kind 70) -----------------------------------------------------------------------

// Group g uses tags 100 + 20 g to 103 + 20 g; the first group also 104.
enum XmlImportTag : LONG {
    kTagXmlGroupFlag = 100,
    kTagXmlGroupName = 101,
    kTagXmlGroupNames1 = 102,
    kTagXmlGroupNames2 = 103,
    kTagXmlGroupValue = 104,
    kTagXmlImportName = 164,
    kTagXmlImportValue = 165,
};
inline constexpr LONG kXmlGroupTagStep = 20;

XmlImportGroup& xmlImportGroup(XMLImportCfg& cfg, int g)
{
    return g < kXmlImportGroupCount - 1 ? cfg.groups[g].group : cfg.lastGroup;
}
const XmlImportGroup& xmlImportGroup(const XMLImportCfg& cfg, int g)
{
    return g < kXmlImportGroupCount - 1 ? cfg.groups[g].group : cfg.lastGroup;
}

HRESULT formatXMLImportCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<XMLImportCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    for (int g = 0; g < kXmlImportGroupCount; ++g) {
        const XmlImportGroup& group = xmlImportGroup(cfg, g);
        const LONG base = kXmlGroupTagStep * g;
        out.bits(kTagXmlGroupFlag + base, group.dwFlags, 0);
        out.text(kTagXmlGroupName + base, group.achName);   // an empty name is written as a blank
        dataObjNameListAppend(out, kTagXmlGroupNames1 + base, group.names1, kNameTripleCount);
        dataObjNameListAppend(out, kTagXmlGroupNames2 + base, group.names2, kNameTripleCount);
        if (g == 0)
            out.number(kTagXmlGroupValue, cfg.groups[0].lValue);
    }
    out.text(kTagXmlImportName, cfg.achName);
    out.number(kTagXmlImportValue, cfg.lValue);
    return out.result();
}

HRESULT parseXMLImportCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<XMLImportCfg>(obj);
    NameListIndex names1[kXmlImportGroupCount], names2[kXmlImportGroupCount];
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); return;
        case kTagXmlGroupValue: dataObjStoreNumber(cfg.groups[0].lValue, value); return;
        case kTagXmlImportName: dataObjStoreText(cfg.achName, value); return;
        case kTagXmlImportValue: dataObjStoreNumber(cfg.lValue, value); return;
        default: break;
        }
        if (tag < kTagXmlGroupFlag || tag >= kTagXmlGroupFlag + kXmlGroupTagStep * kXmlImportGroupCount)
            return;
        const int g = (tag - kTagXmlGroupFlag) / kXmlGroupTagStep;
        XmlImportGroup& group = xmlImportGroup(cfg, g);
        switch (tag - kXmlGroupTagStep * g) {
        case kTagXmlGroupFlag: dataObjStoreBits(group.dwFlags, 0, 1, value); break;
        case kTagXmlGroupName: dataObjStoreText(group.achName, value); break;
        case kTagXmlGroupNames1: names1[g].read(group.names1, value); break;
        case kTagXmlGroupNames2: names2[g].read(group.names2, value); break;
        default: break;
        }
    });
    return S_OK;
}

// ---- XML mapping (kind 71) ----------------------------------------------------------------------

enum XmlMapTag : LONG {
    kTagXmlMapName = 100,    // starts an entry
    kTagXmlMapText1 = 101,
    kTagXmlMapText2 = 102,
    kTagXmlMapText3 = 103,
    kTagXmlMapText4 = 104,   // ends the entry: it is appended
    kTagXmlMapValue1 = 105,
    kTagXmlMapValue2 = 106,  // after 104: belongs to the entry appended last
};

HRESULT formatXMLMapCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<XMLMapCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    const DWORD count = vyxutil_utlVyxListHeldCount(&cfg.maps, sizeof(XmlMapEntry));
    for (DWORD i = 0; i < count; ++i) {
        const auto& map = *static_cast<const XmlMapEntry*>(vyxutil_utlVyxListItem(&cfg.maps, i, sizeof(XmlMapEntry)));
        out.text(kTagXmlMapName, map.achName);
        out.text(kTagXmlMapText1, map.achText1);
        out.text(kTagXmlMapText2, map.achText2);
        out.number(kTagXmlMapValue1, map.lValue1);
        out.text(kTagXmlMapText3, map.achText3);
        out.text(kTagXmlMapText4, map.achText4);
        out.number(kTagXmlMapValue2, map.lValue2);
    }
    return out.result();
}

HRESULT parseXMLMapCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<XMLMapCfg>(obj);
    vyxutil_utlVyxListFree(&cfg.maps, nullptr, sizeof(XmlMapEntry));
    XmlMapEntry entry{};
    HRESULT hr = S_OK;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagXmlMapName:
            entry = {};
            dataObjStoreText(entry.achName, value);
            break;
        case kTagXmlMapText1: dataObjStoreText(entry.achText1, value); break;
        case kTagXmlMapText2: dataObjStoreText(entry.achText2, value); break;
        case kTagXmlMapText3: dataObjStoreText(entry.achText3, value); break;
        case kTagXmlMapValue1: dataObjStoreNumber(entry.lValue1, value); break;
        case kTagXmlMapText4:
            dataObjStoreText(entry.achText4, value);
            if (SUCCEEDED(hr))
                hr = vyxutil_utlVyxListAdd(&cfg.maps, &entry, sizeof entry);
            break;
        case kTagXmlMapValue2: {
            const DWORD count = vyxutil_utlVyxListHeldCount(&cfg.maps, sizeof(XmlMapEntry));
            if (count > 0)
                dataObjStoreNumber(
                    static_cast<XmlMapEntry*>(vyxutil_utlVyxListItem(&cfg.maps, count - 1, sizeof(XmlMapEntry)))->lValue2,
                    value);
            break;
        }
        default: break;
        }
    });
    return SUCCEEDED(hr) ? S_OK : E_OUTOFMEMORY;
}

// ---- XML export (kind 72) -------------------------------------------------------------------------

enum XmlExportTag : LONG {
    kTagXmlExportName = 100,
    kTagXmlExportNames1 = 101,
    kTagXmlExportNames2 = 102,
    kTagXmlExportText = 103,
};

HRESULT formatXMLExportCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<XMLExportCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.text(kTagXmlExportName, cfg.achName);
    dataObjNameListAppend(out, kTagXmlExportNames1, cfg.names1, kNameTripleCount);
    dataObjNameListAppend(out, kTagXmlExportNames2, cfg.names2, kNameTripleCount);
    out.text(kTagXmlExportText, cfg.achText);
    return out.result();
}

HRESULT parseXMLExportCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<XMLExportCfg>(obj);
    NameListIndex names1, names2;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagXmlExportName: dataObjStoreText(cfg.achName, value); break;
        case kTagXmlExportNames1: names1.read(cfg.names1, value); break;
        case kTagXmlExportNames2: names2.read(cfg.names2, value); break;
        case kTagXmlExportText: dataObjStoreText(cfg.achText, value); break;
        default: break;
        }
    });
    return S_OK;
}

} // namespace

const DataObjCodec kDataObjCodecCvlListCfg = {parseCvlListCfg, formatCvlListCfg};
const DataObjCodec kDataObjCodecCvlLinkCfg = {parseCvlLinkCfg, formatCvlLinkCfg};
const DataObjCodec kDataObjCodecPluginCfg = {parsePluginCfg, formatPluginCfg};
const DataObjCodec kDataObjCodecAdminEnvCfg = {parseAdminEnvCfg, formatAdminEnvCfg};
const DataObjCodec kDataObjCodecXMLImportCfg = {parseXMLImportCfg, formatXMLImportCfg};
const DataObjCodec kDataObjCodecXMLMapCfg = {parseXMLMapCfg, formatXMLMapCfg};
const DataObjCodec kDataObjCodecXMLExportCfg = {parseXMLExportCfg, formatXMLExportCfg};
