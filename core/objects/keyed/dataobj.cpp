// core/objects/keyed/dataobj.cpp — the data-object kind table, DataObj records and
// lists, the two conversions, type names and the small text parsers.

#include "core/objects/keyed/dataobj.h"

#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/util/vyxutil.h"

#include <cstring>
#include <iterator>
#include <new>

// Codecs that no file defines yet resolve to null.
#define QAN_DATAOBJ_WEAK_CODEC(name) extern const DataObjCodec kDataObjCodec##name __attribute__((weak));
// The address of a weak symbol that nothing defines is null. A table row can therefore name a
// codec and still fail the row->codec tests in the conversions, which then convert the header
// only.
QAN_DATAOBJ_CODECS(QAN_DATAOBJ_WEAK_CODEC)
#undef QAN_DATAOBJ_WEAK_CODEC

namespace {

// One row of the data-object kind table. A kind without a codec converts its
// header only; a text kind owns a text buffer (textSize > 0, or a codec that
// sizes the buffer itself).
struct DataObjKind {
    // Repeats the row's index in the table; lookupKind rejects a row where the two differ.
    LONG kind;
    LONG hasTypeName;       // informational: a type-name slot in use
    LONG textSize;          // buffer the conversions allocate; 0 for none
    // Not unique: kinds 12, 54 and 55 share one name, as do 35, 36, 40, 41 and 42.
    const char* typeName;
    const DataObjCodec* codec;
    // Separate from textSize because kinds 16 and 17 have size 0 here while their codecs allocate
    // a buffer that still has to be released.
    bool ownsText;          // released by vyxdataobj_DataObjFree
};

constexpr LONG kText = kDataObjTextBufferSize;

#define CODEC(name) &kDataObjCodec##name
// Text kind with a table-sized buffer; fixed-field kind; text kind sizing its own buffer.
#define TEXT(kind, name, codec) {kind, 1, kText, name, codec, true}
#define FIXED(kind, name, codec) {kind, 1, 0, name, codec, false}
#define OWN_TEXT(kind, name, codec) {kind, 1, 0, name, codec, true}
#define NONE(kind) {kind, 0, 0, "", nullptr, false}

// Indexed directly by kind, so rows must stay in order without gaps. Rows 2 and 53 are written out
// because none of the macros fits them.
const DataObjKind kDataObjKinds[] = {
    NONE(0),
    TEXT(1, "VYXLibCfg", CODEC(LibCfg)),
    {2, 1, kText, "", CODEC(PropDefCfg), true},
    FIXED(3, "VYXCfgLink", CODEC(CfgLink)),
    FIXED(4, "VYXCpDocLink", CODEC(CpDocLink)),
    TEXT(5, "VYXDocument", nullptr),
    TEXT(6, "VYXProfUpdateCfg", CODEC(ProfUpdateCfg)),
    TEXT(7, "VYXFolderCfg", CODEC(FolderCfg)),
    TEXT(8, "VYXRoleCfg", CODEC(RoleCfg)),
    TEXT(9, "VYXClassCfg", CODEC(ClassCfg)),
    TEXT(10, "VYXStateCfg", CODEC(StateCfg)),
    TEXT(11, "VYXNotifyCfg", CODEC(NotifyCfg)),
    TEXT(12, "VYXPropModificationCfg", CODEC(PropModCfg)),
    TEXT(13, "VYXActionCfg", CODEC(ActionCfg)),
    TEXT(14, "VYXPluginCfg", CODEC(PluginCfg)),
    TEXT(15, "VYXRenditionOutputCfg", CODEC(RenditionOutputCfg)),
    OWN_TEXT(16, "VYXCvlListCfg", CODEC(CvlListCfg)),
    OWN_TEXT(17, "VYXCvlLinkCfg", CODEC(CvlLinkCfg)),
    TEXT(18, "VYXSearchCfg", CODEC(SearchCfg)),
    TEXT(19, "VYXViewCfg", CODEC(ViewCfg)),
    TEXT(20, "VYXMenuCfg", CODEC(MenuCfg)),
    TEXT(21, "VYXClientCfg", CODEC(ClientCfg)),
    TEXT(22, "VYXClientPrefsCfg", nullptr),
    TEXT(23, "VYXPrintCfg", CODEC(PrintCfg)),
    FIXED(24, "VYXPrintRequest", CODEC(PrintRequest)),
    TEXT(25, "VYXRenditionCfg", CODEC(RenditionCfg)),
    FIXED(26, "VYXRendRequest", CODEC(RendRequest)),
    TEXT(27, "VYXWFMapCfg", CODEC(WFMapCfg)),
    FIXED(28, "VYXWipRequest", CODEC(WipRequest)),
    FIXED(29, "VYXNotifyRequest", CODEC(NotifyRequest)),
    TEXT(30, "VYXGroupCfg", nullptr),
    TEXT(31, "VYXUserCfg", nullptr),
    TEXT(32, "VYXCacheCfg", CODEC(CacheCfg)),
    TEXT(33, "VYXAppIntegrationCfg", CODEC(AppIntegrationCfg)),
    TEXT(34, "VYXDocTemplateCfg", CODEC(DocTemplateCfg)),
    TEXT(35, "VYXAdminCfg", nullptr),
    TEXT(36, "VYXAdminCfg", nullptr),
    TEXT(37, "VYXHFItemTypeCfg", CODEC(HFItemTypeCfg)),
    TEXT(38, "VYXDTDCfg", CODEC(DTDCfg)),
    TEXT(39, "VYXDTDCompCfg", CODEC(DTDCompCfg)),
    TEXT(40, "VYXAdminCfg", nullptr),
    TEXT(41, "VYXAdminCfg", nullptr),
    TEXT(42, "VYXAdminCfg", nullptr),
    TEXT(43, "VYXServiceCfg", CODEC(ServiceCfg)),
    TEXT(44, "VYXAlarmCfg", CODEC(AlarmCfg)),
    TEXT(45, "VYXHoldCfg", CODEC(HoldCfg)),
    TEXT(46, "VYXRuleCfg", CODEC(RuleCfg)),
    TEXT(47, "VYXRuleSetCfg", CODEC(RuleSetCfg)),
    TEXT(48, "VYXXActionCfg", CODEC(XActionCfg)),
    TEXT(49, "VYXActionSetCfg", CODEC(ActionSetCfg)),
    TEXT(50, "VYXJobCfg", CODEC(JobCfg)),
    FIXED(51, "VYXPublishCfg", CODEC(PublishCfg)),
    FIXED(52, "VYXPublishRequest", CODEC(PublishRequest)),
    {53, 0, kText, "", nullptr, true},
    TEXT(54, "VYXPropModificationCfg", CODEC(PropModCfg)),
    TEXT(55, "VYXPropModificationCfg", CODEC(PropModCfg)),
    FIXED(56, "VYXDocLifeCycle", CODEC(DocLifeCycle)),
    FIXED(57, "VYXFolderLink", CODEC(FolderLink)),
    FIXED(58, "VYXFolderAccess", CODEC(FolderAccess)),
    FIXED(59, "VYXFolderMember", CODEC(FolderMember)),
    TEXT(60, "VYXDocNumberCfg", CODEC(DocNumberCfg)),
    FIXED(61, "VYXAlarmRequest", CODEC(AlarmRequest)),
    FIXED(62, "VYXProcessRequest", CODEC(ProcessRequest)),
    FIXED(63, "VYXApprovalRequest", CODEC(ApprovalRequest)),
    FIXED(64, "VYXHoldRequest", CODEC(HoldRequest)),
    TEXT(65, "VYXErrorMsgCfg", CODEC(ErrorMsgCfg)),
    TEXT(66, "VYXStatusMsgCfg", CODEC(StatusMsgCfg)),
    TEXT(67, "VYXTxtFltCfg", CODEC(TxtFltCfg)),
    FIXED(68, "VYXTxtFltRequest", CODEC(TxtFltRequest)),
    TEXT(69, "VYXAdminEnvCfg", CODEC(AdminEnvCfg)),
    TEXT(70, "VYXXMLImportCfg", CODEC(XMLImportCfg)),
    TEXT(71, "VYXXMLMapCfg", CODEC(XMLMapCfg)),
    TEXT(72, "VYXXMLExportCfg", CODEC(XMLExportCfg)),
    NONE(73), NONE(74), NONE(75), NONE(76), NONE(77), NONE(78),
    NONE(79), NONE(80), NONE(81), NONE(82), NONE(83), NONE(84),
};

#undef CODEC
#undef TEXT
#undef FIXED
#undef OWN_TEXT
#undef NONE

// Catches a missing or surplus row at compile time. Two swapped rows would pass here and are
// caught by the comparison in lookupKind.
static_assert(std::size(kDataObjKinds) == vyxDmObjTypeLast + 1);

const DataObjKind* lookupKind(LONG kind)
{
    // The range is tested before the index is used, so a kind read from a damaged record gives
    // null and not a read outside the table.
    if (kind < vyxDmObjTypeFirst || kind > vyxDmObjTypeLast)
        return nullptr;
    const DataObjKind& row = kDataObjKinds[kind];
    return row.kind == kind ? &row : nullptr;
}

// The object's name as a valid file name, never read past its field.
void normalizeName(DmObjHeader& hdr)
{
    const std::size_t n = ::strnlen(hdr.achName, sizeof hdr.achName);
    // Characters are replaced one for one, so "A/B:C" becomes "A_B_C" and the length stays the
    // same. Stopping before the terminator matters, since strchr would also find a zero byte.
    for (std::size_t i = 0; i < n; ++i)
        if (std::strchr("\\/:*?\"<>|", hdr.achName[i]))
            hdr.achName[i] = '_';
}

void releaseText(DataObj* data) { vyxutil_utlMemFree(&data->pchText); }

// An empty text buffer of size bytes; a buffer left from earlier use is
// emptied rather than written after.
HRESULT allocText(DataObj* data, LONG size)
{
    data->lTextSize = size;
    const HRESULT hr = vyxutil_utlMemAlloc(&data->pchText, 1, 1, static_cast<DWORD>(size));
    // Clears the block over the size the memory manager reports for it, not over the size asked
    // for.
    if (SUCCEEDED(hr))
        std::memset(data->pchText.get(), 0, vyxutil_utlMemSize(data->pchText.get()));
    return hr;
}

// Configuration-link record: node count and header-shaped nodes.
constexpr std::size_t kCfgLinkNodeCount = 764;
// Matches the layout that cfgLinkKey in datakeys.cpp reads: the nodes start right after the LONG
// count.
constexpr std::size_t kCfgLinkNodes = 768;
constexpr std::size_t kCfgLinkNodeSize = sizeof(DmObjHeader);
constexpr std::size_t kCfgLinkPathSize = 257;

// Codecs build texts in std::string; nothing they throw leaves QanObj.
template <class Call>
HRESULT guardedCodec(Call call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace

// ---- Records and lists -----------------------------------------------------------

HRESULT vyxdataobj_DataObjAlloc(DataObj** data)
{
    // A null target is accepted and nothing is allocated.
    if (!data)
        return S_OK;
    void* block = nullptr;
    const HRESULT hr = vyxutil_utlMemAlloc(&block, 1, 1, static_cast<DWORD>(kDataObjSize));
    *data = static_cast<DataObj*>(block);
    return hr;
}

void vyxdataobj_DataObjFree(DataObj* data)
{
    if (!data)
        return;
    // The kind has to be looked up before the record is cleared, because the kind tells whether a
    // text buffer must be released.
    const DataObjKind* row = lookupKind(data->hdr.objType);
    if (row && row->ownsText)
        releaseText(data);
    // Leaves an empty record of kind 0, which owns no text, so a second call releases nothing
    // more. The record's own memory stays allocated.
    std::memset(static_cast<void*>(data), 0, kDataObjSize);
}

void vyxdataobj_DataObjAllocFree(DataObj** data)
{
    if (!data || !*data)
        return;
    // The text goes first, since its pointer lives in the block that is freed next.
    vyxdataobj_DataObjFree(*data);
    void* block = *data;
    vyxutil_utlMemFree(&block);
    *data = nullptr;
}

HRESULT vyxdataobj_DataObjListCreate(utlVyxList* list, DWORD count)
{
    return vyxutil_utlVyxListCreate(list, count, static_cast<DWORD>(kDataObjSize));
}

HRESULT vyxdataobj_DataObjListFree(utlVyxList* list)
{
    if (!list)
        return S_OK;
    // The callback releases the text buffer each element may own; freeing the list's storage alone
    // would leak them.
    vyxutil_utlVyxListFree(
        list, [](void* element) { vyxdataobj_DataObjFree(static_cast<DataObj*>(element)); },
        static_cast<DWORD>(kDataObjSize));
    return S_OK;
}

// ---- Conversions -------------------------------------------------------------------

HRESULT vyxdataobj_DataObjFromDmObj(DataObj* data, DmObj* obj, LONG libType)
{
    if (!data || !obj)
        return E_FAIL;
    // Set before the key is built, because the key builders choose the document id fields by the
    // header's library type.
    obj->hdr.libType = libType;
    // Also before the key, so that key and header hold the same name. The caller's object is
    // changed by this: "A/B" becomes "A_B" there too.
    normalizeName(obj->hdr);

    // A key the kind cannot build is stored as far as it was built; a key
    // part holding a control byte would corrupt the store.
    const HRESULT keyResult = vyxdataobj_DataObjBuildKeyFromDmObj(data->achKey, obj, 0, obj->hdr.objType,
                                                                 kDataObjKeyLetter, vyxDataObjKeyFull);

    const DataObjKind* row = lookupKind(obj->hdr.objType);
    if (!row)
        return E_FAIL;
    // Copied after the key build, so a short identifier stamped during that build reaches the
    // record as well.
    std::memcpy(&data->hdr, &obj->hdr, sizeof data->hdr);
    // Kinds that size their own buffer have 0 here and leave the allocation to their codec.
    if (row->textSize > 0) {
        const HRESULT hr = allocText(data, row->textSize);
        if (FAILED(hr))
            return hr;
    }
    vyxutil_utlSafeStrcpy(data->achTypeName, row->typeName);

    HRESULT hr = S_OK;
    if (row->codec && row->codec->format)
        hr = guardedCodec([&] { return row->codec->format(data, obj, libType); });
    // A refused control byte is reported only when the conversion itself succeeded, and the record
    // is already filled by then. Any other key failure does not show in the result and leaves
    // achKey empty.
    if (SUCCEEDED(hr) && keyResult == kDataObjControlCharRefused)
        hr = keyResult;
    return hr;
}

HRESULT vyxdataobj_DmObjFromDataObj(DmObj* obj, DataObj* data, LONG libType)
{
    if (!obj || !data)
        return E_FAIL;
    const DataObjKind* row = lookupKind(data->hdr.objType);
    if (!row)
        return E_FAIL;
    std::memcpy(&obj->hdr, &data->hdr, sizeof obj->hdr);
    // Applies to the copy in obj; the name in data stays as it was. Unlike the other direction,
    // libType is handed to the codec but not written into the header.
    normalizeName(obj->hdr);
    if (row->textSize > 0) {
        data->lTextSize = row->textSize;
        // An existing buffer holds the text to be parsed and must be kept: allocText would clear
        // it. Only a record without one gets an empty buffer, so that the codec has something to
        // read.
        if (!data->pchText.get()) {
            const HRESULT hr = allocText(data, row->textSize);
            if (FAILED(hr))
                return hr;
        }
    }
    if (row->codec && row->codec->parse)
        return guardedCodec([&] { return row->codec->parse(obj, data, libType); });
    // A kind without a parser has its header converted, and that counts as success.
    return S_OK;
}

HRESULT vyxdataobj_DataObjListFromDmObjList(utlVyxList* dataList, const utlVyxList* objList, LONG libType)
{
    if (!dataList || !objList)
        return E_FAIL;
    // Elements are spaced by the largest object size, whatever kind each one holds, so this size
    // must be the one the list was created with.
    const DWORD count = vyxutil_utlVyxListHeldCount(objList, static_cast<DWORD>(kDmObjLargestSize));
    HRESULT hr = vyxdataobj_DataObjListCreate(dataList, count);
    if (FAILED(hr))
        return hr;
    for (DWORD i = 0; i < count; ++i) {
        auto* obj = static_cast<DmObj*>(vyxutil_utlVyxListItem(objList, i, static_cast<DWORD>(kDmObjLargestSize)));
        auto* data = static_cast<DataObj*>(vyxutil_utlVyxListItem(dataList, i, static_cast<DWORD>(kDataObjSize)));
        if (!obj || !data)
            return E_FAIL;
        hr = vyxdataobj_DataObjFromDmObj(data, obj, libType);
        // The first failure ends the walk, a refused control byte included. The output list then
        // stays allocated with the records converted so far, and the caller has to free it.
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT vyxdataobj_DmObjListFromDataObjList(utlVyxList* objList, const utlVyxList* dataList, LONG libType)
{
    if (!objList || !dataList)
        return E_FAIL;
    // The output list's count leads; an input that holds fewer elements ends
    // the walk instead of being read past its end.
    const DWORD count = vyxutil_utlVyxListHeldCount(objList, static_cast<DWORD>(kDmObjLargestSize));
    for (DWORD i = 0; i < count; ++i) {
        auto* obj = static_cast<DmObj*>(vyxutil_utlVyxListItem(objList, i, static_cast<DWORD>(kDmObjLargestSize)));
        auto* data = static_cast<DataObj*>(vyxutil_utlVyxListItem(dataList, i, static_cast<DWORD>(kDataObjSize)));
        // With five output slots and three input records, three are converted, the last two slots
        // stay untouched and the result is S_OK.
        if (!data)
            break;
        const HRESULT hr = vyxdataobj_DmObjFromDataObj(obj, data, libType);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// ---- Type names ---------------------------------------------------------------------

HRESULT vyxdataobj_DmObjTypeStringFromDmObjType(char* name, LONG kind)
{
    const DataObjKind* row = lookupKind(kind);
    if (!name || !row)
        return E_FAIL;
    // The size is passed explicitly because name is a bare pointer; the caller must provide
    // kDataObjNameSize bytes.
    vyxutil_utlSafeStrcpy(name, kDataObjNameSize, row->typeName);
    return S_OK;
}

HRESULT vyxdataobj_DmObjTypeFromDmObjTypeString(const char* name, LONG* kind)
{
    if (!kind)
        return S_OK;
    *kind = 0;
    // The first match wins, so a shared name gives its lowest kind: "VYXAdminCfg" gives 35 and
    // "VYXPropModificationCfg" gives 12. An unknown name leaves 0 with S_OK, so callers have to
    // test the kind.
    for (const DataObjKind& row : kDataObjKinds) {
        if (vyxutil_utlStricmp(name, row.typeName) == 0) {
            *kind = row.kind;
            break;
        }
    }
    return S_OK;
}

// ---- Small parsers ---------------------------------------------------------------------

HRESULT vyxdataobj_CfgLinkFromPath(DmObj* link, const char* path)
{
    if (!link)
        return E_FAIL;
    // Done before the path is looked at, so a path without a node still leaves a valid, empty
    // link.
    vyxdmobj_ObjectInitialize(link, vyxLibTypeNone, vyxDmObjTypeCfgLink, nullptr);
    char copy[kCfgLinkPathSize];
    vyxutil_utlSafeStrcpy(copy, path ? path : "");
    const std::string_view text(copy);
    // Splits at the first 0x04, the form cfgLinkKey gives a node: 7 0x04 Sales becomes kind 7 with
    // the name "Sales". Whatever follows the mark is taken as the name.
    const std::size_t mark = text.find(kKeyedFieldEnd);
    if (mark == std::string_view::npos)
        return S_OK;

    BYTE* record = reinterpret_cast<BYTE*>(link);
    LONG count = 0;
    std::memcpy(&count, record + kCfgLinkNodeCount, sizeof count);   // 0 after initialising
    // Zeroed first, so the header fields that the path does not supply are stored as zero.
    DmObjHeader node{};
    node.objType = dataObjDecimalSigned(text.substr(0, mark));
    dataObjStoreText(node.achName, text.substr(mark + 1));
    std::memcpy(record + kCfgLinkNodes + kCfgLinkNodeSize * static_cast<std::size_t>(count), &node, sizeof node);
    ++count;
    std::memcpy(record + kCfgLinkNodeCount, &count, sizeof count);
    return S_OK;
}

HRESULT vyxdataobj_readDmDocIdFromString(DocId* id, const char* text)
{
    // Null arguments are not an error; the id is left as it was.
    if (!id || !text)
        return S_OK;
    // The guard keeps exceptions from reaching the caller. Its result is dropped, so S_OK does not
    // show whether the text could be read.
    guardedCodec([&] {
        dataObjDocIdFieldsRead(*id, text);
        return S_OK;
    });
    return S_OK;
}
