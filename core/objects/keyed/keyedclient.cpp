// core/objects/keyed/keyedclient.cpp — stored forms of the configuration that
// shapes the desktop client: profile updates, roles, views, menus, the client
// configuration, application integration and document templates.
//
// Besides single fields and the entry forms, these kinds carry whole arrays
// in one field as an inline list: each element "0x06 text 0x07" followed by
// its numbers, each ended by 0x07. The writer writes every element of the
// array, empty ones included; the reader stops at the first element whose
// text is empty, at an incomplete element, or at the array's end, so a count
// field can say how many were read.

#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/util/vyxutil.h"

#include <cstring>

namespace {

// ---- Inline lists ------------------------------------------------------------------

// Writes every element of the array into one field.
template <class Element, class Write>
void writeInlineList(KeyedTextWriter& out, LONG tag, const Element* elements, std::size_t count, Write write)
{
    EntryWriter entry;
    for (std::size_t i = 0; i < count; ++i) {
        entry.start();
        write(entry, elements[i]);
    }
    dataObjEntryAppend(out, tag, entry);
}

// Reads elements into the array up to the first whose text is empty, the
// first incomplete one, or the array's end; returns how many were read.
// read(reader, element) reads one element into a copy and answers whether
// it is complete with a text.
template <class Element, class Read>
LONG readInlineList(Element* elements, std::size_t count, std::string_view value, Read read)
{
    EntryReader reader(value);
    std::size_t n = 0;
    while (n < count && reader.nextEntry()) {
        Element element = elements[n];
        if (!read(reader, element))
            break;
        elements[n++] = element;
    }
    return static_cast<LONG>(n);
}

// The element's text, which must not be empty.
template <std::size_t N>
bool readListText(EntryReader& reader, char (&field)[N])
{
    return reader.text(field) && field[0] != '\0';
}

// ---- Profile update configuration (kind 6) ---------------------------------------------

enum ProfUpdateTag : LONG {
    kTagProfUpdateType = 40,    // bits 0-4
    kTagProfUpdateBits = 41,    // bits 5-6
    kTagProfUpdateEntry = 50,
};

LONG profUpdateType(const ProfUpdateCfg& cfg) { return static_cast<LONG>(dataObjBits(cfg.dwFlags, 0, 5)); }

HRESULT formatProfUpdateCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<ProfUpdateCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.bits(kTagProfUpdateType, cfg.dwFlags, 0, 5);
    out.bits(kTagProfUpdateBits, cfg.dwFlags, 5, 2);
    for (const ProfileUpdateEntry& e : cfg.entries) {
        EntryWriter entry;
        if (dataObjProfileUpdateEntryWrite(entry, e, profUpdateType(cfg)))
            dataObjEntryAppend(out, kTagProfUpdateEntry, entry);
    }
    return out.result();
}

HRESULT parseProfUpdateCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<ProfUpdateCfg>(obj);
    std::size_t slot = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagProfUpdateType: dataObjStoreBits(cfg.dwFlags, 0, 5, value); break;
        case kTagProfUpdateBits: dataObjStoreBits(cfg.dwFlags, 5, 2, value); break;
        case kTagProfUpdateEntry:
            // An entry the form rejects leaves its slot to the next one.
            if (slot < kProfUpdateEntryCount &&
                dataObjProfileUpdateEntryRead(cfg.entries[slot], value, profUpdateType(cfg)))
                ++slot;
            break;
        default: break;
        }
    });
    return S_OK;
}

// ---- Role (kind 8) ---------------------------------------------------------------------------

constexpr CfgBitTag kRoleBits[] = {{40, 0}, {42, 1}, {43, 2}, {44, 3}, {45, 4},
                                {46, 5}, {47, 6}, {49, 7}, {48, 8}, {50, 9}};

HRESULT formatRoleCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<RoleCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    // Every stored role has bit 3 set; the caller's record is left as it is.
    cfgBitsAppend(out, cfg.dwFlags | kRoleAlwaysSet, kRoleBits);
    return out.result();
}

HRESULT parseRoleCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<RoleCfg>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription)
            dataObjStoreLines(cfg.achDescription, value);
        else
            cfgBitsStore(cfg.dwFlags, tag, value, kRoleBits);
    });
    cfg.dwFlags |= kRoleAlwaysSet;
    return S_OK;
}

// ---- View (kind 19) ---------------------------------------------------------------------------

enum ViewTag : LONG {
    kTagViewName = 40,
    kTagViewValue1 = 50,
    kTagViewValue2 = 51,
    kTagViewValue3 = 60,
    kTagViewValue4 = 61,
    kTagViewValues = 70,
    kTagViewTexts = 90,
    kTagColumnBits = 170,      // bits 0-3; starts a column
    kTagColumnName = 171,
    kTagColumnText = 172,
    kTagColumnBits2 = 173,     // bits 4-7
    kTagColumnValue = 174,
    kTagColumnText2 = 175,     // ends a column
};

constexpr CfgBitTag kViewBits[] = {{130, 0}, {131, 3}, {132, 1}, {133, 2}, {134, 4},
                                {135, 5}, {136, 6}, {137, 7}, {138, 8}};

constexpr DWORD kViewColumnSize = sizeof(ViewColumn);

void writeViewColumns(KeyedTextWriter& out, const utlVyxList& columns)
{
    const DWORD count = vyxutil_utlVyxListHeldCount(&columns, kViewColumnSize);
    for (DWORD i = 0; i < count; ++i) {
        const auto& c = *static_cast<const ViewColumn*>(vyxutil_utlVyxListItem(&columns, i, kViewColumnSize));
        out.bits(kTagColumnBits, c.dwFlags, 0, 4);
        out.text(kTagColumnName, c.achName);
        out.text(kTagColumnText, c.achText);
        out.bits(kTagColumnBits2, c.dwFlags, 4, 4);
        out.number(kTagColumnValue, c.lValue);
        out.text(kTagColumnText2, c.achText2);
    }
}

HRESULT formatViewCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<ViewCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.text(kTagViewName, cfg.achName);
    out.number(kTagViewValue1, cfg.lValue1);
    out.number(kTagViewValue2, cfg.lValue2);
    out.number(kTagViewValue3, cfg.lValue3);
    out.number(kTagViewValue4, cfg.lValue4);
    writeInlineList(out, kTagViewValues, cfg.values, kViewValueCount,
                    [](EntryWriter& e, const ViewValueEntry& v) { e.text(v.achName).number(v.lValue); });
    writeInlineList(out, kTagViewTexts, cfg.achTexts, kViewTextCount,
                    [](EntryWriter& e, const char (&text)[65]) { e.text(text); });
    cfgBitsAppend(out, cfg.dwFlags, kViewBits);
    writeViewColumns(out, cfg.columns);
    return out.result();
}

HRESULT parseViewCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<ViewCfg>(obj);
    ViewColumn column{};
    HRESULT result = S_OK;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagViewName: dataObjStoreText(cfg.achName, value); break;
        case kTagViewValue1: dataObjStoreNumber(cfg.lValue1, value); break;
        case kTagViewValue2: dataObjStoreNumber(cfg.lValue2, value); break;
        case kTagViewValue3: dataObjStoreNumber(cfg.lValue3, value); break;
        case kTagViewValue4: dataObjStoreNumber(cfg.lValue4, value); break;
        case kTagViewValues:
            cfg.lValueCount = readInlineList(cfg.values, kViewValueCount, value, [](EntryReader& r, ViewValueEntry& v) {
                return readListText(r, v.achName) && r.number(v.lValue);
            });
            break;
        case kTagViewTexts: {
            struct Text {
                char achText[65];
            };
            Text texts[kViewTextCount];
            std::memcpy(texts, cfg.achTexts, sizeof texts);
            cfg.lTextCount = readInlineList(texts, kViewTextCount, value,
                                            [](EntryReader& r, Text& t) { return readListText(r, t.achText); });
            std::memcpy(cfg.achTexts, texts, sizeof texts);
            break;
        }
        case kTagColumnBits:
            column = ViewColumn{};
            dataObjStoreBits(column.dwFlags, 0, 4, value);
            break;
        case kTagColumnName: dataObjStoreText(column.achName, value); break;
        case kTagColumnText: dataObjStoreText(column.achText, value); break;
        case kTagColumnBits2: dataObjStoreBits(column.dwFlags, 4, 4, value); break;
        case kTagColumnValue: dataObjStoreNumber(column.lValue, value); break;
        case kTagColumnText2:
            dataObjStoreText(column.achText2, value);
            if (SUCCEEDED(result))
                result = vyxutil_utlVyxListAdd(&cfg.columns, &column, kViewColumnSize);
            break;
        default:
            cfgBitsStore(cfg.dwFlags, tag, value, kViewBits);
            break;
        }
    });
    return result;
}

// ---- Menu (kind 20) ---------------------------------------------------------------------------

enum MenuTag : LONG {
    kTagMenuName = 31,
    kTagMenuValue = 32,
    kTagMenuEntries = 40,
};

constexpr LONG kMenuEntryWithLink = 1;
constexpr LONG kMenuEntryWithText100 = 2;
constexpr LONG kMenuEntryWithText65 = 3;
constexpr LONG kMenuEntrySeparator = 4;

void writeMenuEntry(EntryWriter& e, const MenuEntry& m)
{
    e.text(m.achText).number(m.lType).number(m.lValue1).number(m.lValue2).number(m.lValue3);
    switch (m.lType) {
    case kMenuEntryWithLink:
        e.number(m.area.type1.lValue).text(m.area.type1.achText1).text(m.area.type1.achText2);
        break;
    case kMenuEntryWithText100: e.text(m.area.achText100); break;
    case kMenuEntryWithText65: e.text(m.area.achText65); break;
    default: break;
    }
}

// Every text is cut to its field, the type-1 texts included. The entries end
// at the first without a label, except that a separator needs none.
bool readMenuEntry(EntryReader& r, MenuEntry& m)
{
    if (!r.text(m.achText) || !r.number(m.lType) || !r.number(m.lValue1) || !r.number(m.lValue2) ||
        !r.number(m.lValue3))
        return false;
    if (m.achText[0] == '\0' && m.lType != kMenuEntrySeparator)
        return false;
    switch (m.lType) {
    case kMenuEntryWithLink:
        return r.number(m.area.type1.lValue) && r.text(m.area.type1.achText1) && r.text(m.area.type1.achText2);
    case kMenuEntryWithText100: return r.text(m.area.achText100);
    case kMenuEntryWithText65: return r.text(m.area.achText65);
    default: return true;
    }
}

HRESULT formatMenuCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<MenuCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.text(kTagMenuName, cfg.achName);
    out.number(kTagMenuValue, cfg.lValue);
    writeInlineList(out, kTagMenuEntries, cfg.entries, kMenuEntryCount, writeMenuEntry);
    return out.result();
}

HRESULT parseMenuCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<MenuCfg>(obj);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagMenuName: dataObjStoreText(cfg.achName, value); break;
        case kTagMenuValue: dataObjStoreNumber(cfg.lValue, value); break;
        case kTagMenuEntries:
            cfg.lEntryCount = readInlineList(cfg.entries, kMenuEntryCount, value, readMenuEntry);
            break;
        default: break;
        }
    });
    return S_OK;
}

// ---- Client configuration (kind 21) -------------------------------------------------------------

enum ClientTag : LONG {
    kTagClientValue1 = 61,
    kTagClientOptions = 62,
    kTagClientOptionBit = 63,   // bit 2 of the first option's word
    kTagClientText80 = 80,
    kTagClientTexts81 = 81,
    kTagClientText90 = 90,
    kTagClientTexts91 = 91,
    kTagClientValue2 = 121,
    kTagClientValue3 = 124,
    kTagClientValue4 = 126,
    kTagClientText148 = 148,
    kTagClientText149 = 149,
    kTagClientNames = 150,
    kTagClientTools = 170,
    kTagClientMainTool = 171,
    kTagClientExtraTools = 172,
    kTagClientValue5 = 300,
    kTagClientText301 = 301,
    kTagClientText302 = 302,
    kTagClientText303 = 303,
    kTagClientText304 = 304,
};

// The texts at 764 to 1348, by tag.
struct ClientText {
    LONG tag;
    std::size_t offset;
};
constexpr ClientText kClientTexts[] = {
    {40, offsetof(ClientCfg, achText40)}, {41, offsetof(ClientCfg, achText41)}, {42, offsetof(ClientCfg, achText42)},
    {43, offsetof(ClientCfg, achText43)}, {44, offsetof(ClientCfg, achText44)}, {45, offsetof(ClientCfg, achText45)},
    {46, offsetof(ClientCfg, achText46)}, {47, offsetof(ClientCfg, achText47)}, {48, offsetof(ClientCfg, achText48)},
};
constexpr std::size_t kClientTextSize = 65;

constexpr CfgBitTag kClientBits[] = {{49, 0}, {50, 2}, {51, 1}, {52, 3}};
constexpr CfgBitTag kClientBits2[] = {{60, 0}};
constexpr CfgBitTag kClientBits3[] = {{140, 0, 2}, {142, 5, 2}, {143, 7, 2}, {144, 2, 3}};
constexpr CfgBitTag kClientBits4[] = {{120, 1}, {122, 2}, {127, 5}, {123, 3}, {125, 4}, {130, 0}};
constexpr CfgBitTag kClientBits5[] = {{110, 0}, {112, 1}};
constexpr CfgBitTag kClientBits6[] = {{180, 0}};

char* clientText(ClientCfg& cfg, std::size_t offset) { return reinterpret_cast<char*>(&cfg) + offset; }
std::string_view clientText(const ClientCfg& cfg, std::size_t offset)
{
    const char* text = reinterpret_cast<const char*>(&cfg) + offset;
    return std::string_view(text, ::strnlen(text, kClientTextSize));
}

void writeClientTexts(KeyedTextWriter& out, LONG tag, const ClientTextEntry* texts)
{
    writeInlineList(out, tag, texts, kClientTextCount,
                    [](EntryWriter& e, const ClientTextEntry& t) { e.text(t.achText); });
}

LONG readClientTexts(ClientTextEntry* texts, std::string_view value)
{
    return readInlineList(texts, kClientTextCount, value,
                          [](EntryReader& r, ClientTextEntry& t) { return readListText(r, t.achText); });
}

// A tool entry counts as written when it is not an empty slot.
bool writeClientTool(KeyedTextWriter& out, LONG tag, const ClientToolEntry& tool)
{
    if (dataObjClientToolIsFree(tool))
        return false;
    EntryWriter entry;
    dataObjClientToolEntryWrite(entry, tool);
    dataObjEntryAppend(out, tag, entry);
    return true;
}

void writeClientTools(KeyedTextWriter& out, LONG tag, const ClientToolEntry* tools, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!writeClientTool(out, tag, tools[i]))
            break;
}

HRESULT formatClientCfg(DataObj* data, const DmObj* obj, LONG libType)
{
    const auto& cfg = dataObjRecordOf<ClientCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    for (const ClientText& t : kClientTexts)
        out.text(t.tag, clientText(cfg, t.offset));
    cfgBitsAppend(out, cfg.dwFlags, kClientBits);
    cfgBitsAppend(out, cfg.dwFlags2, kClientBits2);
    out.number(kTagClientValue1, cfg.lValue1);
    out.bits(kTagClientOptionBit, cfg.options[0].dwFlags, 2);
    writeInlineList(out, kTagClientOptions, cfg.options, kClientOptionCount,
                    [](EntryWriter& e, const ClientOptionEntry& o) {
                        e.text(o.achText).bits(o.dwFlags, 0).bits(o.dwFlags, 1);
                    });
    out.text(kTagClientText80, cfg.achText80);
    writeClientTexts(out, kTagClientTexts81, cfg.texts81);
    out.text(kTagClientText90, cfg.achText90);
    writeClientTexts(out, kTagClientTexts91, cfg.texts91);
    cfgBitsAppend(out, cfg.dwFlags5, kClientBits5);
    out.bits(120, cfg.dwFlags4, 1);
    out.number(kTagClientValue2, cfg.lValue2);
    out.bits(122, cfg.dwFlags4, 2);
    out.bits(127, cfg.dwFlags4, 5);
    out.bits(123, cfg.dwFlags4, 3);
    out.number(kTagClientValue3, cfg.lValue3);
    out.bits(125, cfg.dwFlags4, 4);
    out.number(kTagClientValue4, cfg.lValue4);
    out.bits(130, cfg.dwFlags4, 0);
    cfgBitsAppend(out, cfg.dwFlags3, kClientBits3);
    if (libType == vyxLibTypeHoldfastMgr) {
        out.text(kTagClientText148, cfg.achText148);
        out.text(kTagClientText149, cfg.achText149);
    }
    for (const ClientNameEntry& name : cfg.names) {
        EntryWriter entry;
        if (!dataObjClientNameEntryWrite(entry, name))
            break;
        dataObjEntryAppend(out, kTagClientNames, entry);
    }
    // The client cannot start without its main tool: a record without one
    // is not stored.
    if (!writeClientTool(out, kTagClientMainTool, cfg.mainTool))
        return FAILED(out.result()) ? out.result() : E_FAIL;
    writeClientTools(out, kTagClientTools, cfg.tools, kClientToolCount);
    writeClientTools(out, kTagClientExtraTools, cfg.extraTools, kClientExtraToolCount);
    cfgBitsAppend(out, cfg.dwFlags6, kClientBits6);
    out.number(kTagClientValue5, cfg.lValue5);
    out.text(kTagClientText301, cfg.achText301);
    out.text(kTagClientText304, cfg.achText304);
    out.text(kTagClientText302, cfg.achText302);
    out.text(kTagClientText303, cfg.achText303);
    return out.result();
}

HRESULT parseClientCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<ClientCfg>(obj);
    std::size_t nameSlot = 0, toolSlot = 0, extraToolSlot = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        for (const ClientText& t : kClientTexts) {
            if (t.tag == tag) {
                dataObjStoreText(clientText(cfg, t.offset), kClientTextSize, value);
                return;
            }
        }
        if (cfgBitsStore(cfg.dwFlags, tag, value, kClientBits) ||
            cfgBitsStore(cfg.dwFlags2, tag, value, kClientBits2) ||
            cfgBitsStore(cfg.dwFlags3, tag, value, kClientBits3) ||
            cfgBitsStore(cfg.dwFlags4, tag, value, kClientBits4) ||
            cfgBitsStore(cfg.dwFlags5, tag, value, kClientBits5) ||
            cfgBitsStore(cfg.dwFlags6, tag, value, kClientBits6))
            return;
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagClientValue1: dataObjStoreNumber(cfg.lValue1, value); break;
        case kTagClientOptionBit: dataObjStoreBits(cfg.options[0].dwFlags, 2, 1, value); break;
        case kTagClientOptions:
            readInlineList(cfg.options, kClientOptionCount, value, [](EntryReader& r, ClientOptionEntry& o) {
                return readListText(r, o.achText) && r.bits(o.dwFlags, 0) && r.bits(o.dwFlags, 1);
            });
            break;
        case kTagClientText80: dataObjStoreText(cfg.achText80, value); break;
        case kTagClientTexts81: cfg.lText81Count = readClientTexts(cfg.texts81, value); break;
        case kTagClientText90: dataObjStoreText(cfg.achText90, value); break;
        case kTagClientTexts91: readClientTexts(cfg.texts91, value); break;
        case kTagClientValue2: dataObjStoreNumber(cfg.lValue2, value); break;
        case kTagClientValue3: dataObjStoreNumber(cfg.lValue3, value); break;
        case kTagClientValue4: dataObjStoreNumber(cfg.lValue4, value); break;
        case kTagClientText148: dataObjStoreText(cfg.achText148, value); break;
        case kTagClientText149: dataObjStoreText(cfg.achText149, value); break;
        case kTagClientNames:
            if (nameSlot < kClientNameCount)
                dataObjClientNameEntryRead(cfg.names[nameSlot++], value);
            break;
        case kTagClientMainTool: dataObjClientToolEntryRead(cfg.mainTool, value); break;
        case kTagClientTools:
            if (toolSlot < kClientToolCount)
                dataObjClientToolEntryRead(cfg.tools[toolSlot++], value);
            break;
        case kTagClientExtraTools:
            if (extraToolSlot < kClientExtraToolCount)
                dataObjClientToolEntryRead(cfg.extraTools[extraToolSlot++], value);
            break;
        case kTagClientValue5: dataObjStoreNumber(cfg.lValue5, value); break;
        case kTagClientText301: dataObjStoreText(cfg.achText301, value); break;
        case kTagClientText302: dataObjStoreText(cfg.achText302, value); break;
        case kTagClientText303: dataObjStoreText(cfg.achText303, value); break;
        case kTagClientText304: dataObjStoreText(cfg.achText304, value); break;
        default: break;
        }
    });
    return S_OK;
}

// ---- Application integration configuration (kind 33) ----------------------------------------------

constexpr LONG kTagAppIntType = 40;   // bits 0-3 of the word at 500

LONG appIntType(const AppIntegrationCfg& cfg) { return static_cast<LONG>(dataObjBits(cfg.dwType, 0, 4)); }

// Records of a sub-tag list are written while their first word's low four
// bits are set.
template <class Settings>
bool settingsInUse(const Settings& s)
{
    return dataObjBits(s.dwFlags, 0, 4) != 0;
}

template <class Settings, class Write>
void writeSettings(KeyedTextWriter& out, LONG tag, const Settings* settings, std::size_t count, Write write)
{
    for (std::size_t i = 0; i < count && settingsInUse(settings[i]); ++i) {
        EntryWriter entry;
        write(entry, settings[i]);
        dataObjEntryAppend(out, tag, entry);
    }
}

void writeLinks(KeyedTextWriter& out, LONG tag, const AppLinkEntry* links, std::size_t count, bool withContext = false)
{
    for (std::size_t i = 0; i < count; ++i) {
        EntryWriter entry;
        if (!dataObjAppLinkEntryWrite(entry, links[i], withContext))
            break;
        dataObjEntryAppend(out, tag, entry);
    }
}

// Types 2 and 3: base 100 or 200.
void formatAppIntDocuments(KeyedTextWriter& out, const AppIntDocuments& a, LONG b)
{
    out.bits(b, a.dwFlags2, 0);
    out.bits(b + 6, a.dwFlags2, 3);
    out.text(b + 7, a.achText);
    out.bits(b + 1, a.dwFlags2, 1);
    out.number(b + 2, a.lValue);
    out.bits(b + 3, a.dwFlags2, 2);
    for (unsigned bit = 0; bit < 4; ++bit)
        out.bits(b + 50 + static_cast<LONG>(bit), a.dwFlags1, bit);
}

void parseAppIntDocuments(AppIntDocuments& a, LONG b, LONG tag, std::string_view value)
{
    const LONG k = tag - b;
    if (k == 0 || k == 1 || k == 3 || k == 6)
        dataObjStoreBits(a.dwFlags2, k == 6 ? 3 : k == 3 ? 2 : static_cast<unsigned>(k), 1, value);
    else if (k == 2)
        dataObjStoreNumber(a.lValue, value);
    else if (k == 7)
        dataObjStoreText(a.achText, value);
    else if (k >= 50 && k <= 53)
        dataObjStoreBits(a.dwFlags1, static_cast<unsigned>(k - 50), 1, value);
}

// Types 4, 5 and 6: base 300, 400 or 500; bit 4 (tag 312) for type 4 only.
void formatAppIntLinked(KeyedTextWriter& out, const AppIntLinked& a, LONG b, bool withBit4)
{
    out.bits(b, a.dwFlags2, 0);
    out.bits(b + 6, a.dwFlags2, 3);
    out.text(b + 7, a.achText);
    out.bits(b + 1, a.dwFlags2, 1);
    out.number(b + 2, a.lValue3);
    if (withBit4)
        out.bits(b + 12, a.dwFlags2, 4);
    out.bits(b + 3, a.dwFlags2, 2);
    out.number(b + 4, a.lValue4);
    writeLinks(out, b + 5, a.links, kAppIntLinkCount);
    out.bits(b + 8, a.dwFlags1, 0);
    out.bits(b + 9, a.dwFlags1, 1);
    out.number(b + 10, a.lValue1);
    out.number(b + 11, a.lValue2);
}

void parseAppIntLinked(AppIntLinked& a, LONG b, bool withBit4, std::size_t& linkSlot, LONG tag,
                       std::string_view value)
{
    switch (tag - b) {
    case 0: dataObjStoreBits(a.dwFlags2, 0, 1, value); break;
    case 1: dataObjStoreBits(a.dwFlags2, 1, 1, value); break;
    case 2: dataObjStoreNumber(a.lValue3, value); break;
    case 3: dataObjStoreBits(a.dwFlags2, 2, 1, value); break;
    case 4: dataObjStoreNumber(a.lValue4, value); break;
    case 5:
        if (linkSlot < kAppIntLinkCount)
            dataObjAppLinkEntryRead(a.links[linkSlot++], value);
        break;
    case 6: dataObjStoreBits(a.dwFlags2, 3, 1, value); break;
    case 7: dataObjStoreText(a.achText, value); break;
    case 8: dataObjStoreBits(a.dwFlags1, 0, 1, value); break;
    case 9: dataObjStoreBits(a.dwFlags1, 1, 1, value); break;
    case 10: dataObjStoreNumber(a.lValue1, value); break;
    case 11: dataObjStoreNumber(a.lValue2, value); break;
    case 12:
        if (withBit4)
            dataObjStoreBits(a.dwFlags2, 4, 1, value);
        break;
    default: break;
    }
}

// Type 7, base 600.
enum AppIntManyTag : LONG {
    kTagManyValue2 = 604,
    kTagManyLinks = 605,
    kTagManyText = 607,
    kTagManyBits2Low = 620,
    kTagManyBits2High = 621,
    kTagManySettings = 622,
    kTagManyValue3 = 636,
    kTagManyValue4 = 637,
};

void formatAppIntMany(KeyedTextWriter& out, const AppIntManyLinks& a)
{
    out.bits(600, a.dwFlags1, 0);
    out.bits(606, a.dwFlags1, 3);
    out.text(kTagManyText, a.achText);
    out.bits(601, a.dwFlags1, 1);
    out.number(602, a.lValue1);
    out.bits(603, a.dwFlags1, 2);
    out.number(kTagManyValue2, a.lValue2);
    writeLinks(out, kTagManyLinks, a.links, kAppIntManyLinkCount, true);   // with each entry's context
    out.bits(kTagManyBits2Low, a.dwFlags2, 0, 3);
    out.bits(kTagManyBits2High, a.dwFlags2, 3, 3);
    writeSettings(out, kTagManySettings, a.settings, kAppIntSettingsBCount, dataObjSubTagsWriteB);
    out.number(kTagManyValue3, a.lValue3);
    out.number(kTagManyValue4, a.lValue4);
}

struct AppIntSlots {
    std::size_t links = 0, settingsA = 0, settingsB = 0, settingsC = 0, settingsD = 0;
};

void parseAppIntMany(AppIntManyLinks& a, AppIntSlots& slots, LONG tag, std::string_view value)
{
    switch (tag) {
    case 600: dataObjStoreBits(a.dwFlags1, 0, 1, value); break;
    case 601: dataObjStoreBits(a.dwFlags1, 1, 1, value); break;
    case 602: dataObjStoreNumber(a.lValue1, value); break;
    case 603: dataObjStoreBits(a.dwFlags1, 2, 1, value); break;
    case 606: dataObjStoreBits(a.dwFlags1, 3, 1, value); break;
    case kTagManyText: dataObjStoreText(a.achText, value); break;
    case kTagManyValue2: dataObjStoreNumber(a.lValue2, value); break;
    case kTagManyLinks:
        if (slots.links < kAppIntManyLinkCount)
            dataObjAppLinkEntryRead(a.links[slots.links++], value, true);
        break;
    case kTagManyBits2Low: dataObjStoreBits(a.dwFlags2, 0, 3, value); break;
    case kTagManyBits2High: dataObjStoreBits(a.dwFlags2, 3, 3, value); break;
    case kTagManySettings:
        if (slots.settingsB < kAppIntSettingsBCount)
            dataObjSubTagsReadB(a.settings[slots.settingsB++], value);
        break;
    case kTagManyValue3: dataObjStoreNumber(a.lValue3, value); break;
    case kTagManyValue4: dataObjStoreNumber(a.lValue4, value); break;
    default: break;
    }
}

// Types 8 and 9: base 700 or 800.
void formatAppIntSimple(KeyedTextWriter& out, const AppIntSimple& a, LONG b)
{
    out.bits(b, a.dwFlags, 0);
    out.bits(b + 1, a.dwFlags, 1);
    out.number(b + 2, a.lValue);
    out.bits(b + 3, a.dwFlags, 2);
}

void parseAppIntSimple(AppIntSimple& a, LONG b, LONG tag, std::string_view value)
{
    switch (tag - b) {
    case 0: dataObjStoreBits(a.dwFlags, 0, 1, value); break;
    case 1: dataObjStoreBits(a.dwFlags, 1, 1, value); break;
    case 2: dataObjStoreNumber(a.lValue, value); break;
    case 3: dataObjStoreBits(a.dwFlags, 2, 1, value); break;
    default: break;
    }
}

// Type 10, base 900.
enum AppIntSettingsTag : LONG {
    kTagSetBitsLow = 900,
    kTagSetBitsHigh = 901,
    kTagSetA = 902,
    kTagSetFlag = 917,
    kTagSetText = 918,
    kTagSetC = 921,
    kTagSetD = 924,
};

void formatAppIntSettings(KeyedTextWriter& out, const AppIntSettingsSet& a)
{
    out.bits(kTagSetBitsLow, a.dwFlags1, 0, 3);
    out.bits(kTagSetBitsHigh, a.dwFlags1, 3, 3);
    writeSettings(out, kTagSetA, a.settingsA, kAppIntSettingsACount, dataObjSubTagsWriteA);
    out.bits(kTagSetFlag, a.dwFlags2, 0);
    out.text(kTagSetText, a.achText);
    writeSettings(out, kTagSetC, a.settingsC, kAppIntSettingsCCount, dataObjSubTagsWriteC);
    for (const AppIntSettingsD& d : a.settingsD) {
        if (dataObjFieldText(d.achText1).empty())
            break;
        EntryWriter entry;
        dataObjSubTagsWriteD(entry, d);
        dataObjEntryAppend(out, kTagSetD, entry);
    }
}

void parseAppIntSettings(AppIntSettingsSet& a, AppIntSlots& slots, LONG tag, std::string_view value)
{
    switch (tag) {
    case kTagSetBitsLow: dataObjStoreBits(a.dwFlags1, 0, 3, value); break;
    case kTagSetBitsHigh: dataObjStoreBits(a.dwFlags1, 3, 3, value); break;
    case kTagSetA:
        if (slots.settingsA < kAppIntSettingsACount)
            dataObjSubTagsReadA(a.settingsA[slots.settingsA++], value);
        break;
    case kTagSetFlag: dataObjStoreBits(a.dwFlags2, 0, 1, value); break;
    case kTagSetText: dataObjStoreText(a.achText, value); break;
    case kTagSetC:
        if (slots.settingsC < kAppIntSettingsCCount)
            dataObjSubTagsReadC(a.settingsC[slots.settingsC++], value);
        break;
    case kTagSetD:
        if (slots.settingsD < kAppIntSettingsDCount)
            dataObjSubTagsReadD(a.settingsD[slots.settingsD++], value);
        break;
    default: break;
    }
}

// The tag base of the application types 2 to 9.
LONG appIntBase(LONG type) { return type * 100 - 100; }

HRESULT formatAppIntegrationCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<AppIntegrationCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.bits(kTagAppIntType, cfg.dwType, 0, 4);
    const LONG type = appIntType(cfg);
    switch (type) {
    case 2: case 3: formatAppIntDocuments(out, cfg.area.documents, appIntBase(type)); break;
    case 4: case 5: case 6: formatAppIntLinked(out, cfg.area.linked, appIntBase(type), type == 4); break;
    case 7: formatAppIntMany(out, cfg.area.many); break;
    case 8: case 9: formatAppIntSimple(out, cfg.area.simple, appIntBase(type)); break;
    case 10: formatAppIntSettings(out, cfg.area.settings); break;
    default: break;
    }
    return out.result();
}

HRESULT parseAppIntegrationCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = dataObjRecordOf<AppIntegrationCfg>(obj);
    AppIntSlots slots;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription) {
            dataObjStoreLines(cfg.achDescription, value);
            return;
        }
        if (tag == kTagAppIntType) {
            dataObjStoreBits(cfg.dwType, 0, 4, value);
            return;
        }
        // Every other tag is read by the type already read.
        const LONG type = appIntType(cfg);
        switch (type) {
        case 2: case 3: parseAppIntDocuments(cfg.area.documents, appIntBase(type), tag, value); break;
        case 4: case 5: case 6:
            parseAppIntLinked(cfg.area.linked, appIntBase(type), type == 4, slots.links, tag, value);
            break;
        case 7: parseAppIntMany(cfg.area.many, slots, tag, value); break;
        case 8: case 9: parseAppIntSimple(cfg.area.simple, appIntBase(type), tag, value); break;
        case 10: parseAppIntSettings(cfg.area.settings, slots, tag, value); break;
        default: break;
        }
    });
    return S_OK;
}

// ---- Document template configuration (kind 34) --------------------------------------------------

enum DocTemplateTag : LONG {
    kTagTemplateGroups = 40,
    kTagTemplateSteps = 50,
    kTagTemplatePair = 60,
    kTagTemplateText = 100,     // library type 1
    kTagTemplateFolder = 101,   // library type 1
};

bool isSpace(char c) { return c == ' '; }

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// One pair "0x06 first 0x07 second 0x07" into the slot; true when the
// second part is there, which makes the pair count.
bool readTemplatePair(DocTemplatePair& pair, std::string_view value)
{
    value = value.substr(0, value.find('\0'));
    const std::size_t start = value.find(kKeyedEntryStart);
    if (start != std::string_view::npos)
        value = value.substr(start + 1);
    const std::size_t firstEnd = value.find(kKeyedElementEnd);
    dataObjStoreText(pair.achFirst, trimSpaces(value.substr(0, firstEnd)));
    if (firstEnd == std::string_view::npos)
        return false;
    const std::string_view rest = value.substr(firstEnd + 1);
    dataObjStoreText(pair.achSecond, trimSpaces(rest.substr(0, rest.find(kKeyedElementEnd))));
    return true;
}

HRESULT formatDocTemplateCfg(DataObj* data, const DmObj* obj, LONG libType)
{
    const auto& cfg = dataObjRecordOf<DocTemplateCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    EntryWriter groups;
    dataObjGroupEntriesWrite(groups, cfg.groups, kGroupEntryCount);
    dataObjEntryAppend(out, kTagTemplateGroups, groups);
    EntryWriter steps;
    dataObjStepEntriesWrite(steps, cfg.steps, kStepEntryCount);
    dataObjEntryAppend(out, kTagTemplateSteps, steps);
    for (const DocTemplatePair& pair : cfg.pairs) {
        if (dataObjFieldText(pair.achFirst).empty())
            break;
        EntryWriter entry;
        entry.start().text(pair.achFirst).text(pair.achSecond);
        dataObjEntryAppend(out, kTagTemplatePair, entry);
    }
    if (libType == vyxLibTypeVelcorDoc) {
        out.text(kTagTemplateText, cfg.achText);
        EntryWriter folder;
        dataObjFolderIdEntryWrite(folder, cfg.folder, libType);
        dataObjEntryAppend(out, kTagTemplateFolder, folder);
    }
    return out.result();
}

HRESULT parseDocTemplateCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = dataObjRecordOf<DocTemplateCfg>(obj);
    std::size_t pairSlot = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagTemplateGroups: dataObjGroupEntriesRead(cfg.groups, kGroupEntryCount, value); break;
        case kTagTemplateSteps: dataObjStepEntriesRead(cfg.steps, kStepEntryCount, value); break;
        case kTagTemplatePair:
            if (pairSlot < kDocTemplatePairCount && readTemplatePair(cfg.pairs[pairSlot], value))
                ++pairSlot;
            break;
        case kTagTemplateText: dataObjStoreText(cfg.achText, value); break;
        case kTagTemplateFolder:
            dataObjFolderIdEntryRead(cfg.folder, value, libType);
            cfg.folder.lLibType = vyxLibTypeVelcorDoc;
            break;
        default: break;
        }
    });
    return S_OK;
}

} // namespace

const DataObjCodec kDataObjCodecProfUpdateCfg = {parseProfUpdateCfg, formatProfUpdateCfg};
const DataObjCodec kDataObjCodecRoleCfg = {parseRoleCfg, formatRoleCfg};
const DataObjCodec kDataObjCodecViewCfg = {parseViewCfg, formatViewCfg};
const DataObjCodec kDataObjCodecMenuCfg = {parseMenuCfg, formatMenuCfg};
const DataObjCodec kDataObjCodecClientCfg = {parseClientCfg, formatClientCfg};
const DataObjCodec kDataObjCodecAppIntegrationCfg = {parseAppIntegrationCfg, formatAppIntegrationCfg};
const DataObjCodec kDataObjCodecDocTemplateCfg = {parseDocTemplateCfg, formatDocTemplateCfg};
