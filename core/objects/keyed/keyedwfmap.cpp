// core/objects/keyed/keyedwfmap.cpp — the stored form of the workflow map: the
// highlight settings, options, authors, states and routes.

#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/util/vyxutil.h"

#include <string>

namespace {

enum WFMapTag : LONG {
    kTagTextColor = 43,
    kTagRouteColor = 44,
    kTagRouteStyle = 45,
    kTagRouteWidth = 46,
    kTagOptionFirst = 61,     // 60 + k: bit k of the options word, k = 1 to 6
    kTagOptionLast = 66,
    kTagCompressEvents = 67,  // bit 0
    kTagCompressTime = 80,
    kTagAuthor = 100,
    kTagState = 200,
    kTagRoute = 300,
};

// An author as "name 0x07 object type 0x07".
void appendAuthor(KeyedTextWriter& out, const WFMapAuthor& author)
{
    const std::string_view name = dataObjFieldText(author.achName);
    if (dataObjHasControlChar(name)) {
        out.refuse(kDataObjControlCharRefused);
        return;
    }
    std::string value(name);
    value += kKeyedElementEnd;
    value += std::to_string(author.lObjType);
    value += kKeyedElementEnd;
    out.entry(kTagAuthor, value);
}

// The name runs to the first 0x07 and is cut to its field; the object type
// follows it.
void readAuthor(WFMapAuthor& author, std::string_view value)
{
    const std::size_t end = value.find(kKeyedElementEnd);
    dataObjStoreText(author.achName, value.substr(0, end));
    author.lObjType = end == std::string_view::npos ? 0 : dataObjDecimalSigned(value.substr(end + 1));
}

HRESULT parseWFMapCfg(DmObj* obj, DataObj* data, LONG libType)
{
    vyxdmobj_ObjectInitialize(obj, libType, vyxDmObjTypeWFMapCfg, nullptr);
    auto& map = *reinterpret_cast<WFMapCfg*>(obj);
    map.states = {};
    map.routes = {};
    std::size_t nextAuthor = 0;
    HRESULT result = S_OK;
    auto keep = [&](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    };
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag >= kTagOptionFirst && tag <= kTagOptionLast) {
            dataObjStoreBits(map.dwOptions, static_cast<unsigned>(tag - 60), 1, value);
            return;
        }
        switch (tag) {
        case kTagTextColor: dataObjStoreNumber(map.lHighlightTextColor, value); break;
        case kTagRouteColor: dataObjStoreNumber(map.lHighlightRouteColor, value); break;
        case kTagRouteStyle: dataObjStoreNumber(map.lHighlightRouteStyle, value); break;
        case kTagRouteWidth: dataObjStoreNumber(map.lHighlightRouteWidth, value); break;
        case kTagCompressEvents: dataObjStoreBits(map.dwOptions, 0, 1, value); break;
        case kTagCompressTime: dataObjStoreNumber(map.lCompressTime, value); break;
        case kTagAuthor:
            if (nextAuthor < kWFMapAuthorCount)
                readAuthor(map.authors[nextAuthor++], value);
            break;
        case kTagState: keep(dataObjWorkflowStateRead(&map.states, value)); break;
        case kTagRoute: keep(dataObjWorkflowRouteRead(&map.routes, value)); break;
        default: break;
        }
    });
    return result;
}

HRESULT formatWFMapCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& map = *reinterpret_cast<const WFMapCfg*>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.number(kTagTextColor, map.lHighlightTextColor);
    out.number(kTagRouteColor, map.lHighlightRouteColor);
    out.number(kTagRouteStyle, map.lHighlightRouteStyle);
    out.number(kTagRouteWidth, map.lHighlightRouteWidth);
    out.number(kTagCompressTime, map.lCompressTime);
    out.bits(kTagCompressEvents, map.dwOptions, 0);
    for (LONG tag = kTagOptionFirst; tag <= kTagOptionLast; ++tag)
        out.bits(tag, map.dwOptions, static_cast<unsigned>(tag - 60));
    for (const WFMapAuthor& author : map.authors) {
        if (author.achName[0] == '\0')
            break;
        appendAuthor(out, author);
    }

    // A state or route its entry form refuses ends its list.
    const DWORD states = vyxutil_utlVyxListHeldCount(&map.states, sizeof(WorkflowState));
    for (DWORD i = 0; i < states; ++i) {
        EntryWriter entry;
        dataObjWorkflowStateWrite(entry, *static_cast<const WorkflowState*>(
                                             vyxutil_utlVyxListItem(&map.states, i, sizeof(WorkflowState))));
        dataObjEntryAppend(out, kTagState, entry);
        if (FAILED(entry.result()))
            break;
    }
    const DWORD routes = vyxutil_utlVyxListHeldCount(&map.routes, sizeof(WorkflowRoute));
    for (DWORD i = 0; i < routes; ++i) {
        EntryWriter entry;
        if (!dataObjWorkflowRouteWrite(entry, *static_cast<const WorkflowRoute*>(
                                                  vyxutil_utlVyxListItem(&map.routes, i, sizeof(WorkflowRoute)))))
            break;
        dataObjEntryAppend(out, kTagRoute, entry);
        if (FAILED(entry.result()))
            break;
    }
    return out.result();
}

} // namespace

const DataObjCodec kDataObjCodecWFMapCfg = {parseWFMapCfg, formatWFMapCfg};
