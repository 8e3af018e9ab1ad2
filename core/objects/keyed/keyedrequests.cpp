// core/objects/keyed/keyedrequests.cpp — stored forms of the queued requests and of
// the document life cycle.
//
// A request is not a text kind: its DataObj holds some fields in fixed
// places (numbers as binary values, texts cut to their place) and the rest in
// one or two keyed texts inside the DataObj. Two shapes occur. The document
// requests (work in progress, notification, publishing, hold, text filter,
// rendition, print) keep their document id as a keyed text of its own at 952
// and the header, common block and kind tags in a second keyed text; the
// others keep numbers and texts at places of their own and one keyed text for
// the header and common blocks (and a few tags). Each kind's places are one table below.
//
// Every parser gives the record back its tick field (the header's short
// identifier) from the stored key, as the key was built from it.

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/objects/records/requestrecords.h"

#include <cstring>
#include <span>

namespace {

// ---- Fixed places ----------------------------------------------------------------

// A field of the record kept at a fixed place of the DataObj: a 32-bit
// number, or a text of the given width (the same at both ends) cut to
// width - 1 characters.
struct FixedPlace {
    std::size_t record;
    std::size_t stored;
    std::size_t textWidth = 0;   // 0: a number
};


using Places = std::span<const FixedPlace>;

constexpr std::size_t kNumber = 0;

const BYTE* bytesOf(const void* p) { return static_cast<const BYTE*>(p); }
BYTE* bytesOf(void* p) { return static_cast<BYTE*>(p); }

void copyPlace(BYTE* to, const BYTE* from, std::size_t textWidth)
{
    if (textWidth == kNumber) {
        std::memcpy(to, from, sizeof(LONG));
        return;
    }
    const std::size_t n = ::strnlen(reinterpret_cast<const char*>(from), textWidth - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

void storePlaces(DataObj* data, const DmObj* obj, Places places)
{
    for (const FixedPlace& p : places)
        copyPlace(bytesOf(data) + p.stored, bytesOf(obj) + p.record, p.textWidth);
}

void loadPlaces(DmObj* obj, const DataObj* data, Places places)
{
    for (const FixedPlace& p : places)
        copyPlace(bytesOf(obj) + p.record, bytesOf(data) + p.stored, p.textWidth);
}

// ---- Inline keyed texts -------------------------------------------------------------

// Capacities of the keyed texts kept inside a request's DataObj.
constexpr std::size_t kDocIdTextSize = 256;    // at most 255 characters
constexpr std::size_t kRequestTextSize = 8001; // at most 8000 characters

// The places of a DataObj's inline texts: the document-id block at 952, and
// the kind's keyed text.
constexpr std::size_t kStoredDocIdText = 952;

char* storedText(DataObj* data, std::size_t offset) { return reinterpret_cast<char*>(data) + offset; }

// The inline text at offset, never read past its capacity.
std::string_view storedText(const DataObj* data, std::size_t offset, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data) + offset;
    return std::string_view(text, ::strnlen(text, size));
}

// A writer over an inline text, which starts empty even in a data object
// that held another request before.
KeyedTextWriter inlineWriter(DataObj* data, std::size_t offset, std::size_t size)
{
    char* text = storedText(data, offset);
    text[0] = '\0';
    return KeyedTextWriter(text, size);
}

// The header and common blocks, then the kind's tags.
template <class Own>
HRESULT formatInline(DataObj* data, std::size_t offset, const DmObj* obj, Own own)
{
    KeyedTextWriter out = inlineWriter(data, offset, kRequestTextSize);
    dataObjBlocksAppend(out, obj);
    own(out);
    return out.result();
}

HRESULT formatInline(DataObj* data, std::size_t offset, const DmObj* obj)
{
    return formatInline(data, offset, obj, [](KeyedTextWriter&) {});
}

void parseInline(DmObj* obj, const DataObj* data, std::size_t offset)
{
    dataObjParseText(obj, storedText(data, offset, kRequestTextSize), [](LONG, std::string_view) {});
}

// The tick field of the header: what follows the key's last 0x05.
void restoreTick(DmObj* obj, const DataObj* data)
{
    const std::string_view key = dataObjFieldText(data->achKey);
    const std::size_t last = key.rfind(kKeyedTagEnd);
    if (last != std::string_view::npos)
        dataObjStoreText(obj->hdr.achShortId, key.substr(last + 1));
}

// ---- Document-id block --------------------------------------------------------------

HRESULT formatDocIdBlock(DataObj* data, const DocId& id, LONG libType)
{
    KeyedTextWriter out = inlineWriter(data, kStoredDocIdText, kDocIdTextSize);
    dataObjDocIdFieldsAppend(out, id, libType);
    return out.result();
}

void parseDocIdBlock(DocId& id, const DataObj* data)
{
    dataObjDocIdFieldsRead(id, storedText(data, kStoredDocIdText, kDocIdTextSize));
}

HRESULT firstFailure(HRESULT a, HRESULT b) { return FAILED(a) ? a : b; }

// ---- Document requests (kinds 28, 29, 52, 64, 68) -------------------------------------

// Fixed places of the DataObj shared by the document requests.
constexpr std::size_t kStoredValue1 = 940;
constexpr std::size_t kStoredValue2 = 944;
constexpr std::size_t kStoredValue3 = 948;
constexpr std::size_t kStoredRequestText = 1208;
constexpr std::size_t kStoredText1 = 9209;
constexpr std::size_t kStoredText2 = 9274;
constexpr std::size_t kStoredText3 = 9339;

// Whether the parser sets the document id's repository type from the
// conversion (else tag 30 of the block gives it).
enum class DocIdType { fromBlock, fromLibrary };

// Shape of a document request: its places, where its keyed text is, and its
// own tags.
template <class Record, class Format>
HRESULT formatDocRequest(DataObj* data, const DmObj* obj, LONG libType, Places places, std::size_t textAt,
                         Format ownFormat)
{
    const auto& r = *reinterpret_cast<const Record*>(obj);
    storePlaces(data, obj, places);
    const HRESULT docId = formatDocIdBlock(data, r.docId, libType);
    const HRESULT text = formatInline(data, textAt, obj, [&](KeyedTextWriter& out) { ownFormat(out, r); });
    return firstFailure(docId, text);
}

template <class Record, class Parse>
void parseDocRequest(DmObj* obj, const DataObj* data, LONG libType, Places places, std::size_t textAt,
                     DocIdType docIdType, Parse ownParse)
{
    auto& r = *reinterpret_cast<Record*>(obj);
    loadPlaces(obj, data, places);
    restoreTick(obj, data);
    if (docIdType == DocIdType::fromLibrary)
        r.docId.lLibType = libType;
    parseDocIdBlock(r.docId, data);
    dataObjParseText(obj, storedText(data, textAt, kRequestTextSize),
                [&](LONG tag, std::string_view value) { ownParse(r, tag, value); });
}

// ---- Rendition and print requests (kinds 24 and 26) ----
// Their own tags are plain fields of a table; the document id takes the
// repository type of the conversion.

constexpr FixedPlace kRendRequestPlaces[] = {
    {offsetof(RendRequest, lValue1), kStoredValue1},
    {offsetof(RendRequest, lValue2), kStoredValue2},
    {offsetof(RendRequest, lValue3), kStoredValue3},
    {offsetof(RendRequest, achName3), kStoredText1, 65},
    {offsetof(RendRequest, achName4), kStoredText2, 65},
    {offsetof(RendRequest, achText2), kStoredText3, 256},
};
constexpr FixedPlace kPrintRequestPlaces[] = {
    {offsetof(PrintRequest, lValue1), kStoredValue1},
    {offsetof(PrintRequest, lValue2), kStoredValue2},
    {offsetof(PrintRequest, dwOptions), kStoredValue3},
    {offsetof(PrintRequest, achName3), kStoredText1, 65},
    {offsetof(PrintRequest, achName6), kStoredText2, 65},
    {offsetof(PrintRequest, achText2), kStoredText3, 256},
};

#define QAN_TEXT(tag, Record, member) cfgTextField(tag, offsetof(Record, member), sizeof(Record::member))
#define QAN_NUMBER(tag, Record, member) cfgNumberField(tag, offsetof(Record, member))
#define QAN_BITS(tag, Record, member, ...) cfgBitsField(tag, offsetof(Record, member), __VA_ARGS__)

constexpr CfgField kRendRequestFields[] = {
    QAN_TEXT(80, RendRequest, achName1),
    QAN_TEXT(81, RendRequest, achName2),
    QAN_TEXT(100, RendRequest, achText),
};
constexpr CfgField kPrintRequestFields[] = {
    QAN_BITS(70, PrintRequest, dwOptions, 0, 3), QAN_BITS(71, PrintRequest, dwOptions, 3, 3),
    QAN_BITS(72, PrintRequest, dwOptions, 6, 2), QAN_BITS(73, PrintRequest, dwOptions, 8),
    QAN_TEXT(80, PrintRequest, achName1),        QAN_TEXT(81, PrintRequest, achName2),
    QAN_TEXT(83, PrintRequest, achName4),        QAN_TEXT(84, PrintRequest, achName5),
    QAN_NUMBER(85, PrintRequest, lValue3),       QAN_TEXT(100, PrintRequest, achText),
};

#undef QAN_TEXT
#undef QAN_NUMBER
#undef QAN_BITS

template <class Record>
HRESULT formatTableRequest(DataObj* data, const DmObj* obj, LONG libType, Places places,
                           std::span<const CfgField> fields)
{
    return formatDocRequest<Record>(data, obj, libType, places, kStoredRequestText,
                                    [&](KeyedTextWriter& out, const Record& r) { cfgFieldsAppend(out, &r, fields); });
}

template <class Record>
HRESULT parseTableRequest(DmObj* obj, const DataObj* data, LONG libType, Places places,
                          std::span<const CfgField> fields)
{
    parseDocRequest<Record>(obj, data, libType, places, kStoredRequestText, DocIdType::fromLibrary,
                            [&](Record& r, LONG tag, std::string_view value) {
                                cfgFieldsStore(&r, fields, tag, value);
                            });
    return S_OK;
}

HRESULT formatRendRequest(DataObj* data, const DmObj* obj, LONG libType)
{
    return formatTableRequest<RendRequest>(data, obj, libType, kRendRequestPlaces, kRendRequestFields);
}
HRESULT parseRendRequest(DmObj* obj, DataObj* data, LONG libType)
{
    return parseTableRequest<RendRequest>(obj, data, libType, kRendRequestPlaces, kRendRequestFields);
}
HRESULT formatPrintRequest(DataObj* data, const DmObj* obj, LONG libType)
{
    return formatTableRequest<PrintRequest>(data, obj, libType, kPrintRequestPlaces, kPrintRequestFields);
}
HRESULT parsePrintRequest(DmObj* obj, DataObj* data, LONG libType)
{
    return parseTableRequest<PrintRequest>(obj, data, libType, kPrintRequestPlaces, kPrintRequestFields);
}

// ---- Publishing and text-filter requests (kinds 52 and 68) ----

constexpr FixedPlace kPublishPlaces[] = {
    {offsetof(PublishRequest, dwFlags), kStoredValue3},
    {offsetof(PublishRequest, lValue2), kStoredValue2},
    {offsetof(PublishRequest, lValue1), kStoredValue1},
    {offsetof(PublishRequest, achText1), kStoredText1, 65},
    {offsetof(PublishRequest, achText2), kStoredText2, 65},
    {offsetof(PublishRequest, achText3), kStoredText3, 256},
};

// The tags of the three keyed texts; the two kinds differ only in these.
struct PublishTags {
    LONG textA, textB, longText;
};
constexpr PublishTags kPublishTags = {80, 81, 100};
constexpr PublishTags kTxtFltTags = {90, 91, 99};

HRESULT formatPublishLike(DataObj* data, const DmObj* obj, LONG libType, PublishTags tags)
{
    return formatDocRequest<PublishRequest>(
        data, obj, libType, kPublishPlaces, kStoredRequestText, [&](KeyedTextWriter& out, const PublishRequest& r) {
            out.text(tags.textA, r.achTextA);
            out.text(tags.textB, r.achTextB);
            out.text(tags.longText, r.achLongText);
        });
}

void parsePublishLike(DmObj* obj, const DataObj* data, LONG libType, PublishTags tags)
{
    parseDocRequest<PublishRequest>(obj, data, libType, kPublishPlaces, kStoredRequestText, DocIdType::fromBlock,
                                    [&](PublishRequest& r, LONG tag, std::string_view value) {
                                        if (tag == tags.textA)
                                            dataObjStoreText(r.achTextA, value);
                                        else if (tag == tags.textB)
                                            dataObjStoreText(r.achTextB, value);
                                        else if (tag == tags.longText)
                                            dataObjStoreText(r.achLongText, value);
                                    });
}

HRESULT parsePublishRequest(DmObj* obj, DataObj* data, LONG libType)
{
    parsePublishLike(obj, data, libType, kPublishTags);
    return S_OK;
}
HRESULT formatPublishRequest(DataObj* data, const DmObj* obj, LONG libType)
{
    return formatPublishLike(data, obj, libType, kPublishTags);
}
HRESULT parseTxtFltRequest(DmObj* obj, DataObj* data, LONG libType)
{
    parsePublishLike(obj, data, libType, kTxtFltTags);
    return S_OK;
}
HRESULT formatTxtFltRequest(DataObj* data, const DmObj* obj, LONG libType)
{
    return formatPublishLike(data, obj, libType, kTxtFltTags);
}

// ---- Work-in-progress request (kind 28) ----

constexpr FixedPlace kWipPlaces[] = {
    {offsetof(WipRequest, dwFlags), kStoredValue3},
    {offsetof(WipRequest, lValue2), kStoredValue2},
    {offsetof(WipRequest, lValue1), kStoredValue1},
    {offsetof(WipRequest, achText1), kStoredText1, 65},
    {offsetof(WipRequest, achText2), kStoredText2, 65},
    {offsetof(WipRequest, achText3), kStoredText3, 256},
};

enum WipTag : LONG {
    kTagWipTextA = 80,
    kTagWipTextB = 81,
    kTagWipText1 = 82,   // written for readers elsewhere; read back from its fixed place
    kTagWipTextC = 83,
    kTagWipLongText = 100,
    kTagWipSub1Text = 110,
    kTagWipSub0Text1 = 120,
    kTagWipSub0Text2 = 121,
    kTagWipSub0Text3 = 122,
};

HRESULT formatWipRequest(DataObj* data, const DmObj* obj, LONG libType)
{
    return formatDocRequest<WipRequest>(
        data, obj, libType, kWipPlaces, kStoredRequestText, [](KeyedTextWriter& out, const WipRequest& r) {
            out.text(kTagWipTextA, r.achTextA);
            out.text(kTagWipTextB, r.achTextB);
            out.text(kTagWipText1, r.achText1);
            out.text(kTagWipTextC, r.achTextC);
            out.text(kTagWipLongText, r.achLongText);
            switch (dataObjBits(r.dwFlags, kWipSubTypeShift, kWipSubTypeWidth)) {
            case 1:
                out.text(kTagWipSub1Text, r.achSubText1);
                break;
            case 0:
                out.text(kTagWipSub0Text1, r.achSubText1);
                out.text(kTagWipSub0Text2, r.achSubText2);
                out.text(kTagWipSub0Text3, r.achSubText3);
                break;
            default:
                break;
            }
        });
}

HRESULT parseWipRequest(DmObj* obj, DataObj* data, LONG libType)
{
    parseDocRequest<WipRequest>(obj, data, libType, kWipPlaces, kStoredRequestText, DocIdType::fromLibrary,
                                [](WipRequest& r, LONG tag, std::string_view value) {
                                    switch (tag) {
                                    case kTagWipTextA: dataObjStoreText(r.achTextA, value); break;
                                    case kTagWipTextB: dataObjStoreText(r.achTextB, value); break;
                                    case kTagWipTextC: dataObjStoreText(r.achTextC, value); break;
                                    case kTagWipLongText: dataObjStoreText(r.achLongText, value); break;
                                    case kTagWipSub1Text:
                                    case kTagWipSub0Text1: dataObjStoreText(r.achSubText1, value); break;
                                    case kTagWipSub0Text2: dataObjStoreText(r.achSubText2, value); break;
                                    case kTagWipSub0Text3: dataObjStoreText(r.achSubText3, value); break;
                                    default: break;
                                    }
                                });
    return S_OK;
}

// ---- Notification request (kind 29) ----

constexpr FixedPlace kNotifyPlaces[] = {
    {offsetof(NotifyRequest, dwFlags), kStoredValue3},
    {offsetof(NotifyRequest, lValue2), kStoredValue2},
    {offsetof(NotifyRequest, lValue1), kStoredValue1},
    {offsetof(NotifyRequest, achText1), kStoredText1, 65},
    {offsetof(NotifyRequest, achText2), kStoredText2, 65},
    {offsetof(NotifyRequest, achText3), kStoredText3, 256},
};

enum NotifyTag : LONG {
    kTagNotifyTextA = 80,
    kTagNotifyTextB = 81,
    kTagNotifyLongText = 100,
    kTagNotifyType = 199,
    kTagNotifyType2Base = 400,   // 400 to 410
    kTagNotifyType6Base = 600,   // 602 to 608
};

// The tag base of the notification types that use the common area layout;
// 0 for the others.
LONG notifyCommonBase(LONG type)
{
    switch (type) {
    case 0: return 200;
    case 1: return 300;
    case 4: return 500;
    case 7: return 700;
    default: return 0;
    }
}

void formatNotifyArea(KeyedTextWriter& out, const NotifyRequest& r)
{
    const NotifyArea& a = r.area;
    if (const LONG b = notifyCommonBase(r.lNotifyType)) {
        out.text(b, a.common.achText1);
        out.text(b + 1, a.common.achText2);
        out.text(b + 2, a.common.achText3);
        for (int i = 0; i < 4; ++i)
            out.number(b + 3 + i, a.common.alValues[i]);
        out.text(b + 7, a.common.achLongText);
        out.text(b + 8, a.common.achText4);
    } else if (r.lNotifyType == 2) {
        const LONG b = kTagNotifyType2Base;
        out.text(b, a.type2.achText1);
        out.text(b + 1, a.type2.achText2);
        out.text(b + 2, a.type2.achText3);
        out.text(b + 3, a.type2.achText4);
        out.text(b + 4, a.type2.achText5);
        for (int i = 0; i < 4; ++i)
            out.number(b + 5 + i, a.type2.alValues[i]);
        out.text(b + 9, a.type2.achLongText);
        out.text(b + 10, a.type2.achText6);
    } else if (r.lNotifyType == 6) {
        const LONG b = kTagNotifyType6Base;
        out.text(b + 2, a.type6.achText1);
        for (int i = 0; i < 4; ++i)
            out.number(b + 3 + i, a.type6.alValues[i]);
        out.text(b + 7, a.type6.achLongText);
        out.text(b + 8, a.type6.achText2);
    }
}

// Every group's tags are read whatever the stored type says; each sets the
// field of its own group's layout.
void parseNotifyArea(NotifyArea& a, LONG tag, std::string_view value)
{
    for (LONG type : {0, 1, 4, 7}) {
        const LONG b = notifyCommonBase(type);
        if (tag < b || tag > b + 8)
            continue;
        const LONG k = tag - b;
        if (k == 0)
            dataObjStoreText(a.common.achText1, value);
        else if (k == 1)
            dataObjStoreText(a.common.achText2, value);
        else if (k == 2)
            dataObjStoreText(a.common.achText3, value);
        else if (k <= 6)
            dataObjStoreNumber(a.common.alValues[k - 3], value);
        else if (k == 7)
            dataObjStoreText(a.common.achLongText, value);
        else
            dataObjStoreText(a.common.achText4, value);
        return;
    }
    if (tag >= kTagNotifyType2Base && tag <= kTagNotifyType2Base + 10) {
        char* const texts[] = {a.type2.achText1, a.type2.achText2, a.type2.achText3, a.type2.achText4,
                               a.type2.achText5};
        const LONG k = tag - kTagNotifyType2Base;
        if (k <= 4)
            dataObjStoreText(texts[k], sizeof a.type2.achText1, value);
        else if (k <= 8)
            dataObjStoreNumber(a.type2.alValues[k - 5], value);
        else if (k == 9)
            dataObjStoreText(a.type2.achLongText, value);
        else
            dataObjStoreText(a.type2.achText6, value);
        return;
    }
    if (tag >= kTagNotifyType6Base + 2 && tag <= kTagNotifyType6Base + 8) {
        const LONG k = tag - kTagNotifyType6Base;
        if (k == 2)
            dataObjStoreText(a.type6.achText1, value);
        else if (k <= 6)
            dataObjStoreNumber(a.type6.alValues[k - 3], value);
        else if (k == 7)
            dataObjStoreText(a.type6.achLongText, value);
        else
            dataObjStoreText(a.type6.achText2, value);
    }
}

HRESULT formatNotifyRequest(DataObj* data, const DmObj* obj, LONG libType)
{
    return formatDocRequest<NotifyRequest>(
        data, obj, libType, kNotifyPlaces, kStoredRequestText, [](KeyedTextWriter& out, const NotifyRequest& r) {
            out.text(kTagNotifyTextA, r.achTextA);
            out.text(kTagNotifyTextB, r.achTextB);
            out.text(kTagNotifyLongText, r.achLongText);
            out.number(kTagNotifyType, r.lNotifyType);
            formatNotifyArea(out, r);
        });
}

HRESULT parseNotifyRequest(DmObj* obj, DataObj* data, LONG libType)
{
    parseDocRequest<NotifyRequest>(obj, data, libType, kNotifyPlaces, kStoredRequestText, DocIdType::fromBlock,
                                   [](NotifyRequest& r, LONG tag, std::string_view value) {
                                       switch (tag) {
                                       case kTagNotifyTextA: dataObjStoreText(r.achTextA, value); break;
                                       case kTagNotifyTextB: dataObjStoreText(r.achTextB, value); break;
                                       case kTagNotifyLongText: dataObjStoreText(r.achLongText, value); break;
                                       case kTagNotifyType: dataObjStoreNumber(r.lNotifyType, value); break;
                                       default: parseNotifyArea(r.area, tag, value); break;
                                       }
                                   });
    return S_OK;
}

// ---- Hold request (kind 64) ----

// Its keyed text carries the header and common blocks only, at 1344.
constexpr std::size_t kStoredHoldText = 1344;

constexpr FixedPlace kHoldPlaces[] = {
    {offsetof(HoldRequest, dwFlags), kStoredValue3},
    {offsetof(HoldRequest, achHoldText4), 1208, 65},
    {offsetof(HoldRequest, achHoldText5), 1273, 65},
    {offsetof(HoldRequest, lHoldType), 1340},
    {offsetof(HoldRequest, achHoldName), 9345, 65},
    {offsetof(HoldRequest, lValue2), kStoredValue2},
    {offsetof(HoldRequest, lValue1), kStoredValue1},
    {offsetof(HoldRequest, achText2), 9410, 65},
    {offsetof(HoldRequest, achText3), 9475, 256},
};

HRESULT formatHoldRequest(DataObj* data, const DmObj* obj, LONG libType)
{
    return formatDocRequest<HoldRequest>(data, obj, libType, kHoldPlaces, kStoredHoldText,
                                                   [](KeyedTextWriter&, const HoldRequest&) {});
}

HRESULT parseHoldRequest(DmObj* obj, DataObj* data, LONG libType)
{
    parseDocRequest<HoldRequest>(obj, data, libType, kHoldPlaces, kStoredHoldText, DocIdType::fromLibrary,
                                 [](HoldRequest&, LONG, std::string_view) {});
    return S_OK;
}

// ---- Document life cycle (kind 56) ------------------------------------------------------

// The document's id text (char[256]) at 948, its keyed text at 1204.
constexpr std::size_t kStoredLifeCycleId = 948;
constexpr std::size_t kLifeCycleIdSize = 256;
constexpr std::size_t kStoredLifeCycleText = 1204;

constexpr FixedPlace kLifeCyclePlaces[] = {
    {offsetof(DocLifeCycle, lValue), kStoredValue1},
};

HRESULT formatDocLifeCycle(DataObj* data, const DmObj* obj, LONG)
{
    const auto& r = *reinterpret_cast<const DocLifeCycle*>(obj);
    storePlaces(data, obj, kLifeCyclePlaces);
    // A document id of no known type leaves the place empty.
    vyxdmobj_DocIdGetIdAndVersion(storedText(data, kStoredLifeCycleId), kLifeCycleIdSize, nullptr, 0, &r.docId);
    return formatInline(data, kStoredLifeCycleText, obj);
}

HRESULT parseDocLifeCycle(DmObj* obj, DataObj* data, LONG libType)
{
    vyxdmobj_ObjectInitialize(obj, libType, vyxDmObjTypeDocLifeCycle, nullptr);
    auto& r = *reinterpret_cast<DocLifeCycle*>(obj);
    loadPlaces(obj, data, kLifeCyclePlaces);
    restoreTick(obj, data);
    const std::string id(storedText(data, kStoredLifeCycleId, kLifeCycleIdSize));
    vyxdmobj_DocIdSetIdAndVersion(&r.docId, libType, id.c_str(), nullptr);
    parseInline(obj, data, kStoredLifeCycleText);
    return S_OK;
}

// ---- Alarm, process and approval requests (kinds 61, 62, 63) ----------------------------

constexpr std::size_t kStoredAlarmText = 1097;

constexpr FixedPlace kAlarmPlaces[] = {
    {offsetof(AlarmRequest, lValue3), kStoredValue3},
    {offsetof(AlarmRequest, achAlarmName), 952, 65},
    {offsetof(AlarmRequest, lValue4), 1020},
    {offsetof(AlarmRequest, lValue5), 1024},
    {offsetof(AlarmRequest, lValue6), 1028},
    {offsetof(AlarmRequest, achText1), 1032, 65},
    {offsetof(AlarmRequest, lValue2), kStoredValue2},
    {offsetof(AlarmRequest, lValue1), kStoredValue1},
    {offsetof(AlarmRequest, achText2), 9098, 65},
    {offsetof(AlarmRequest, achText3), 9163, 256},
};

HRESULT formatAlarmRequest(DataObj* data, const DmObj* obj, LONG)
{
    storePlaces(data, obj, kAlarmPlaces);
    return formatInline(data, kStoredAlarmText, obj);
}

HRESULT parseAlarmRequest(DmObj* obj, DataObj* data, LONG)
{
    loadPlaces(obj, data, kAlarmPlaces);
    restoreTick(obj, data);
    parseInline(obj, data, kStoredAlarmText);
    return S_OK;
}

// The three numbers that the process and approval requests carry as tags.
constexpr LONG kTagKeyedValues = 90;   // 90, 91, 92

void formatKeyedValues(KeyedTextWriter& out, const LONG (&values)[3])
{
    for (int i = 0; i < 3; ++i)
        out.number(kTagKeyedValues + i, values[i]);
}

bool parseKeyedValue(LONG (&values)[3], LONG tag, std::string_view value)
{
    if (tag < kTagKeyedValues || tag > kTagKeyedValues + 2)
        return false;
    dataObjStoreNumber(values[tag - kTagKeyedValues], value);
    return true;
}

constexpr std::size_t kStoredProcessText = 2134;

constexpr FixedPlace kProcessPlaces[] = {
    {offsetof(ProcessRequest, lValue3), kStoredValue3},
    {offsetof(ProcessRequest, lValue4), 952},
    {offsetof(ProcessRequest, lKeyNumber), 956},
    {offsetof(ProcessRequest, achKeyText), 960, 257},
    {offsetof(ProcessRequest, lValue5), 1220},
    {offsetof(ProcessRequest, achText4), 1224, 65},
    {offsetof(ProcessRequest, achText5), 1289, 257},
    {offsetof(ProcessRequest, achText6), 1546, 257},
    {offsetof(ProcessRequest, lValue6), 1804},
    {offsetof(ProcessRequest, lValue2), kStoredValue2},
    {offsetof(ProcessRequest, lValue1), kStoredValue1},
    {offsetof(ProcessRequest, lValue7), 1808},
    {offsetof(ProcessRequest, achText7), 1812, 257},
    {offsetof(ProcessRequest, achText1), 2069, 65},
    {offsetof(ProcessRequest, achText2), 10135, 65},
    {offsetof(ProcessRequest, achText3), 10200, 256},
};

HRESULT formatProcessRequest(DataObj* data, const DmObj* obj, LONG)
{
    const auto& r = *reinterpret_cast<const ProcessRequest*>(obj);
    storePlaces(data, obj, kProcessPlaces);
    return formatInline(data, kStoredProcessText, obj,
                        [&](KeyedTextWriter& out) { formatKeyedValues(out, r.alKeyed); });
}

HRESULT parseProcessRequest(DmObj* obj, DataObj* data, LONG)
{
    auto& r = *reinterpret_cast<ProcessRequest*>(obj);
    loadPlaces(obj, data, kProcessPlaces);
    restoreTick(obj, data);
    dataObjParseText(obj, storedText(data, kStoredProcessText, kRequestTextSize),
                [&](LONG tag, std::string_view value) { parseKeyedValue(r.alKeyed, tag, value); });
    return S_OK;
}

constexpr std::size_t kStoredApprovalText = 1546;
constexpr LONG kTagApprovalFlag = 70;

constexpr FixedPlace kApprovalPlaces[] = {
    {offsetof(ApprovalRequest, dwFlags), kStoredValue3},
    {offsetof(ApprovalRequest, lKeyNumber), 952},
    {offsetof(ApprovalRequest, achKeyText), 956, 257},
    {offsetof(ApprovalRequest, lValue3), 1216},
    {offsetof(ApprovalRequest, lValue2), kStoredValue2},
    {offsetof(ApprovalRequest, lValue1), kStoredValue1},
    {offsetof(ApprovalRequest, lValue4), 1220},
    {offsetof(ApprovalRequest, achText4), 1224, 257},
    {offsetof(ApprovalRequest, achText1), 1481, 65},
    {offsetof(ApprovalRequest, achText2), 9547, 65},
    {offsetof(ApprovalRequest, achText3), 9612, 256},
};

HRESULT formatApprovalRequest(DataObj* data, const DmObj* obj, LONG)
{
    const auto& r = *reinterpret_cast<const ApprovalRequest*>(obj);
    storePlaces(data, obj, kApprovalPlaces);
    return formatInline(data, kStoredApprovalText, obj, [&](KeyedTextWriter& out) {
        formatKeyedValues(out, r.alKeyed);
        out.bits(kTagApprovalFlag, r.dwFlags, kApprovalKeyedFlagBit);
    });
}

HRESULT parseApprovalRequest(DmObj* obj, DataObj* data, LONG)
{
    auto& r = *reinterpret_cast<ApprovalRequest*>(obj);
    loadPlaces(obj, data, kApprovalPlaces);
    restoreTick(obj, data);
    const std::string_view text = storedText(data, kStoredApprovalText, kRequestTextSize);
    dataObjParseText(obj, text, [&](LONG tag, std::string_view value) {
        if (parseKeyedValue(r.alKeyed, tag, value))
            return;
        if (tag == kTagApprovalFlag)
            dataObjStoreBits(r.dwFlags, kApprovalKeyedFlagBit, 1, value);
    });
    return S_OK;
}

} // namespace

const DataObjCodec kDataObjCodecWipRequest = {parseWipRequest, formatWipRequest};
const DataObjCodec kDataObjCodecNotifyRequest = {parseNotifyRequest, formatNotifyRequest};
const DataObjCodec kDataObjCodecPublishRequest = {parsePublishRequest, formatPublishRequest};
const DataObjCodec kDataObjCodecDocLifeCycle = {parseDocLifeCycle, formatDocLifeCycle};
const DataObjCodec kDataObjCodecAlarmRequest = {parseAlarmRequest, formatAlarmRequest};
const DataObjCodec kDataObjCodecProcessRequest = {parseProcessRequest, formatProcessRequest};
const DataObjCodec kDataObjCodecApprovalRequest = {parseApprovalRequest, formatApprovalRequest};
const DataObjCodec kDataObjCodecHoldRequest = {parseHoldRequest, formatHoldRequest};
const DataObjCodec kDataObjCodecTxtFltRequest = {parseTxtFltRequest, formatTxtFltRequest};
const DataObjCodec kDataObjCodecRendRequest = {parseRendRequest, formatRendRequest};
const DataObjCodec kDataObjCodecPrintRequest = {parsePrintRequest, formatPrintRequest};
