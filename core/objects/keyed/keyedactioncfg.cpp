// core/objects/keyed/keyedactioncfg.cpp — stored forms of the action and search
// configurations: their forms of property entries, the action's options by
// action type and its value table, and the search's library criteria.

#include "core/objects/records/cfgrecords.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"

#include <span>
#include <string>
#include <string_view>

namespace {

inline constexpr std::size_t kNameListSize = 3;

// Property entries, one field each, into consecutive slots.
struct PropertySlots {
    PropertyEntry* slots;
    std::size_t count;
    std::size_t next = 0;

    void read(std::string_view value)
    {
        if (next < count)
            dataObjPropertyEntryRead(slots[next++], value);
    }
};

// ---- Action configuration (kind 13) ----------------------------------------------------------

enum ActionCfgTag : LONG {
    kTagActionDescription = 30,
    kTagActionType = 40,          // bits 0-7 of the action word
    kTagActionForm = 41,          // bit 8
    kTagActionClientForm = 42,    // bit 9
    kTagActionOtherBits = 43,     // bits 10-31 when any is set, see appendOtherBits
    kTagActionPlugins = 50,       // tags 50 to 54: five lists of three names
    kTagClientFormDoc = 80,
    kTagClientFormBit0 = 81,
    kTagClientFormText1 = 82,
    kTagClientFormText2 = 83,
    kTagClientFormBit1 = 84,
    kTagFormTitle = 150,
    kTagFormOk = 151,
    kTagFormCancel = 152,
    kTagFormResizable = 153,
    kTagFormWidth = 154,
    kTagFormHeight = 155,
    kTagHeaderGroupBox = 160,
    kTagHeaderCaption = 161,
    kTagHeaderColumns = 162,
    kTagHeaderFields = 163,       // one field per property entry
    kTagBodyGroupBox = 180,
    kTagBodyCaption = 181,
    kTagBodyColumns = 182,
    kTagBodyFields = 183,
    kTagOptions = 200,            // tags 200 to 213: bits 0 to 13 of the first option word
    kTagOptions2Bit0 = 230,
    kTagOptions2Bits = 231,       // bits 1-3
    kTagOptions2Bit4 = 232,       // tags 232 to 234: bits 4 to 6
    kTagOptionsOtherBits = 240,   // tags 240 to 242: the bits of each option word no field carries
    kTagValueEntry = 500,         // action types 4, 10 and 42: one field per entry
};

inline constexpr LONG kActionPluginTagCount = 5;
inline constexpr LONG kOptionsLastTag = 213;
inline constexpr std::size_t kClientFormIdLength = 64;
inline constexpr std::size_t kValueNameCount = 20;
inline constexpr std::size_t kValueNameLength = 20;
inline constexpr std::size_t kValueTextLength = 23;

// The third option word means something else for each action type.
constexpr CfgBitTag kType4[] = {{350, 0, 1}, {351, 1, 1}, {352, 2, 1}, {353, 3, 3},
                                 {355, 6, 1}, {356, 7, 1}, {357, 8, 1}, {358, 9, 3}};
constexpr CfgBitTag kType10[] = {{320, 0, 1},  {321, 1, 1},  {322, 2, 1},  {323, 3, 3},  {324, 6, 3},
                                  {325, 9, 1},  {326, 10, 1}, {327, 11, 1}, {328, 13, 1}, {329, 14, 1},
                                  {330, 12, 1}, {331, 15, 1}, {332, 16, 3}};
constexpr CfgBitTag kType11[] = {{290, 0, 3}, {291, 3, 3}, {292, 6, 1}, {293, 7, 1},
                                  {294, 8, 1}, {295, 9, 1}, {296, 10, 1}};
constexpr CfgBitTag kType13[] = {{310, 0, 3}, {311, 3, 3}, {312, 6, 1}, {313, 7, 1}, {314, 8, 1}, {315, 9, 1}};
constexpr CfgBitTag kType37[] = {{250, 0, 1}, {251, 1, 1}, {254, 2, 1}, {255, 3, 1}};
constexpr CfgBitTag kType42[] = {{270, 0, 3}, {271, 3, 3}, {272, 6, 1}, {273, 7, 1},
                                  {274, 8, 1}, {275, 9, 1}, {276, 10, 1}, {277, 11, 1}};
constexpr CfgBitTag kType46[] = {{360, 3, 1},  {361, 4, 1},  {362, 5, 1}, {370, 13, 1}, {363, 6, 1},
                                  {364, 7, 1},  {365, 8, 1},  {366, 9, 1}, {367, 10, 1}, {368, 11, 1},
                                  {369, 12, 1}, {371, 0, 1},  {372, 1, 1}, {373, 2, 1}};

struct ActionTypeBits {
    LONG type;
    const CfgBitTag* bits;
    std::size_t count;
};
constexpr ActionTypeBits kActionTypeBits[] = {
    {4, kType4, std::size(kType4)},    {10, kType10, std::size(kType10)}, {11, kType11, std::size(kType11)},
    {13, kType13, std::size(kType13)}, {37, kType37, std::size(kType37)}, {42, kType42, std::size(kType42)},
    {46, kType46, std::size(kType46)},
};

const ActionTypeBits* actionTypeBits(DWORD action)
{
    const LONG type = static_cast<LONG>(dataObjBits(action, 0, 8));
    for (const ActionTypeBits& row : kActionTypeBits)
        if (row.type == type)
            return &row;
    return nullptr;
}

// The bits of the action word and of the three option words that their own
// fields carry; the third word's by the action type.
inline constexpr DWORD kActionWordFields = 0x3FF;
inline constexpr DWORD kOptionWordFields[] = {0x3FFF, 0x7F};

DWORD optionWordFields(DWORD action, std::size_t word)
{
    if (word < std::size(kOptionWordFields))
        return kOptionWordFields[word];
    DWORD mask = 0;
    if (const ActionTypeBits* byType = actionTypeBits(action))
        for (std::size_t i = 0; i < byType->count; ++i)
            mask |= dataObjBitMask(byType->bits[i].width) << byType->bits[i].shift;
    return mask;
}

// A word's bits outside its fields (set by another tool, an older version or
// an import) travel as one number, written only when some are set, so that
// such a record reads back whole and every other record's text is as before.
void appendOtherBits(KeyedTextWriter& out, LONG tag, DWORD word, DWORD fields)
{
    if ((word & ~fields) != 0)
        out.number(tag, word & ~fields);
}
void storeOtherBits(DWORD& word, DWORD fields, std::string_view value)
{
    word = (word & fields) | (dataObjDecimal(value) & ~fields);
}

bool actionHasValues(DWORD action)
{
    const DWORD type = dataObjBits(action, 0, 8);
    return type == 4 || type == 10 || type == 42;
}

enum ActionValueType : LONG {
    kValueTypeText = 1,
    kValueTypeNames = 2,
};

// False (nothing written) for an entry that ends the table.
bool appendValueEntry(KeyedTextWriter& out, const ActionValueEntry& e)
{
    EntryWriter entry;
    if (e.lType == 0)
        return false;
    if (e.lType != kValueTypeNames) {
        // Every other entry kind (the command entries) keeps one text.
        entry.start().number(e.lType).number(e.u.one.lValue).text(e.u.one.achText);
    } else {
        entry.start().number(kValueTypeNames).number(e.u.two.lValue);
        for (const auto& name : e.u.two.aachNames)
            entry.text(name);
        entry.text("");
    }
    dataObjEntryAppend(out, kTagValueEntry, entry);
    return true;
}

void readValueEntry(ActionValueEntry& e, std::string_view value)
{
    EntryReader reader(value);
    if (!reader.nextEntry() || !reader.number(e.lType))
        return;
    std::string_view element;
    if (e.lType != kValueTypeNames) {
        if (reader.number(e.u.one.lValue) && reader.element(&element))
            dataObjStoreText(e.u.one.achText, element.substr(0, kValueTextLength));
    } else {
        if (!reader.number(e.u.two.lValue))
            return;
        for (std::size_t i = 0; i < kValueNameCount && reader.element(&element); ++i)
            dataObjStoreText(e.u.two.aachNames[i], element.substr(0, kValueNameLength));
    }
}

void appendFormFields(KeyedTextWriter& out, const FormDef& form)
{
    out.text(kTagFormTitle, form.achTitle);
    out.text(kTagFormOk, form.achOkCaption);
    out.text(kTagFormCancel, form.achCancelCaption);
    out.bits(kTagFormResizable, form.dwWindowFlags, 0);
    out.number(kTagFormWidth, form.lWidth);
    out.number(kTagFormHeight, form.lHeight);
    out.bits(kTagHeaderGroupBox, form.dwHeaderFlags, 0);
    out.text(kTagHeaderCaption, form.achHeaderCaption);
    out.number(kTagHeaderColumns, form.lHeaderColumns);
    dataObjPropertyEntriesAppend(out, kTagHeaderFields, form.aHeaderFields, kFormHeaderFieldCount);
    out.bits(kTagBodyGroupBox, form.dwBodyFlags, 0);
    out.text(kTagBodyCaption, form.achBodyCaption);
    out.number(kTagBodyColumns, form.lBodyColumns);
    dataObjPropertyEntriesAppend(out, kTagBodyFields, form.aBodyFields, kFormBodyFieldCount);
}

HRESULT formatActionCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = *reinterpret_cast<const ActionCfg*>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagActionDescription, cfg.achDescription);
    out.bits(kTagActionType, cfg.dwAction, 0, 8);
    out.bits(kTagActionForm, cfg.dwAction, 8);
    out.bits(kTagActionClientForm, cfg.dwAction, 9);
    appendOtherBits(out, kTagActionOtherBits, cfg.dwAction, kActionWordFields);
    for (LONG i = 0; i < kActionPluginTagCount; ++i)
        dataObjNameListAppend(out, kTagActionPlugins + i, cfg.aachPlugins[i], kNameListSize);
    char itemId[kClientFormIdLength + 1] = "";
    vyxdmobj_DocIdGetIdAndVersion(itemId, sizeof itemId, nullptr, 0, &cfg.clientFormDoc);
    out.text(kTagClientFormDoc, itemId);
    out.bits(kTagClientFormBit0, cfg.dwClientFormFlags, 0);
    out.bits(kTagClientFormBit1, cfg.dwClientFormFlags, 1);
    out.text(kTagClientFormText1, cfg.achClientFormText1);
    out.text(kTagClientFormText2, cfg.achClientFormText2);
    appendFormFields(out, cfg.form);
    for (LONG tag = kTagOptions; tag <= kOptionsLastTag; ++tag)
        out.bits(tag, cfg.adwOptions[0], static_cast<unsigned>(tag - kTagOptions));
    out.bits(kTagOptions2Bit0, cfg.adwOptions[1], 0);
    out.bits(kTagOptions2Bits, cfg.adwOptions[1], 1, 3);
    for (unsigned bit = 4; bit <= 6; ++bit)
        out.bits(kTagOptions2Bit4 + static_cast<LONG>(bit - 4), cfg.adwOptions[1], bit);
    if (const ActionTypeBits* byType = actionTypeBits(cfg.dwAction)) {
        for (std::size_t i = 0; i < byType->count; ++i)
            out.bits(byType->bits[i].tag, cfg.adwOptions[2], byType->bits[i].shift, byType->bits[i].width);
    }
    for (std::size_t w = 0; w < std::size(cfg.adwOptions); ++w)
        appendOtherBits(out, kTagOptionsOtherBits + static_cast<LONG>(w), cfg.adwOptions[w],
                        optionWordFields(cfg.dwAction, w));
    if (actionHasValues(cfg.dwAction)) {
        for (const ActionValueEntry& e : cfg.aValues)
            if (!appendValueEntry(out, e))
                break;
    }
    return out.result();
}

HRESULT parseActionCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = *reinterpret_cast<ActionCfg*>(obj);
    FormDef& form = cfg.form;
    PropertySlots header{form.aHeaderFields, kFormHeaderFieldCount};
    PropertySlots body{form.aBodyFields, kFormBodyFieldCount};
    std::size_t values = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag >= kTagActionPlugins && tag < kTagActionPlugins + kActionPluginTagCount) {
            dataObjNameListRead(cfg.aachPlugins[tag - kTagActionPlugins], kNameListSize, -1, value);
            return;
        }
        if (tag >= kTagOptions && tag <= kOptionsLastTag) {
            dataObjStoreBits(cfg.adwOptions[0], static_cast<unsigned>(tag - kTagOptions), 1, value);
            return;
        }
        if (tag >= kTagOptions2Bit4 && tag < kTagOptions2Bit4 + 3) {
            dataObjStoreBits(cfg.adwOptions[1], 4 + static_cast<unsigned>(tag - kTagOptions2Bit4), 1, value);
            return;
        }
        if (tag >= kTagOptionsOtherBits && tag < kTagOptionsOtherBits + 3) {
            const auto w = static_cast<std::size_t>(tag - kTagOptionsOtherBits);
            storeOtherBits(cfg.adwOptions[w], optionWordFields(cfg.dwAction, w), value);
            return;
        }
        // The third option word by the action type read so far.
        if (const ActionTypeBits* byType = actionTypeBits(cfg.dwAction)) {
            if (cfgBitsStore(cfg.adwOptions[2], tag, value, std::span(byType->bits, byType->count)))
                return;
        }
        switch (tag) {
        case kTagActionDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagActionType: dataObjStoreBits(cfg.dwAction, 0, 8, value); break;
        case kTagActionForm: dataObjStoreBits(cfg.dwAction, 8, 1, value); break;
        case kTagActionClientForm: dataObjStoreBits(cfg.dwAction, 9, 1, value); break;
        case kTagActionOtherBits: storeOtherBits(cfg.dwAction, kActionWordFields, value); break;
        case kTagClientFormDoc: {
            const std::string itemId(value);
            vyxdmobj_DocIdSetIdAndVersion(&cfg.clientFormDoc, libType, itemId.c_str(), nullptr);
            break;
        }
        case kTagClientFormBit0: dataObjStoreBits(cfg.dwClientFormFlags, 0, 1, value); break;
        case kTagClientFormBit1: dataObjStoreBits(cfg.dwClientFormFlags, 1, 1, value); break;
        case kTagClientFormText1: dataObjStoreText(cfg.achClientFormText1, value); break;
        case kTagClientFormText2: dataObjStoreText(cfg.achClientFormText2, value); break;
        case kTagFormTitle: dataObjStoreText(form.achTitle, value); break;
        case kTagFormOk: dataObjStoreText(form.achOkCaption, value); break;
        case kTagFormCancel: dataObjStoreText(form.achCancelCaption, value); break;
        case kTagFormResizable: dataObjStoreBits(form.dwWindowFlags, 0, 1, value); break;
        case kTagFormWidth: dataObjStoreNumber(form.lWidth, value); break;
        case kTagFormHeight: dataObjStoreNumber(form.lHeight, value); break;
        case kTagHeaderGroupBox: dataObjStoreBits(form.dwHeaderFlags, 0, 1, value); break;
        case kTagHeaderCaption: dataObjStoreText(form.achHeaderCaption, value); break;
        case kTagHeaderColumns: dataObjStoreNumber(form.lHeaderColumns, value); break;
        case kTagHeaderFields: header.read(value); break;
        case kTagBodyGroupBox: dataObjStoreBits(form.dwBodyFlags, 0, 1, value); break;
        case kTagBodyCaption: dataObjStoreText(form.achBodyCaption, value); break;
        case kTagBodyColumns: dataObjStoreNumber(form.lBodyColumns, value); break;
        case kTagBodyFields: body.read(value); break;
        case kTagOptions2Bit0: dataObjStoreBits(cfg.adwOptions[1], 0, 1, value); break;
        case kTagOptions2Bits: dataObjStoreBits(cfg.adwOptions[1], 1, 3, value); break;
        case kTagValueEntry:
            if (values < kActionValueCount)
                readValueEntry(cfg.aValues[values++], value);
            break;
        default: break;
        }
    });
    return S_OK;
}

// ---- Search configuration (kind 18) ------------------------------------------------------------

enum SearchCfgTag : LONG {
    kTagSearchDescription = 30,
    kTagSearchTitle = 50,
    kTagSearchCaptions = 51,      // tags 51 to 55: Search, Cancel, Save, Open, Clear
    kTagDisplayBits = 56,         // tags 56 to 59: bits 0 to 3 of the display word
    kTagValueMemory = 60,         // bits 4-7
    kTagSearchWidth = 61,
    kTagSearchHeight = 62,
    kTagGroupBox = 100,
    kTagGroupBoxCaption = 101,
    kTagSearchColumns = 102,
    kTagSearchFields = 110,       // one field per property entry
    kTagContentPage = 120,
    kTagVelcorAll = 200,          // document libraries: 200, 201, 203 bits 0, 1, 2
    kTagVelcorListChange = 201,
    kTagVelcorFolders = 202,      // always ten fields
    kTagVelcorAllChange = 203,
    kTagHoldfastItemTypes = 303,  // Holdfast libraries: always twenty fields
};

inline constexpr std::size_t kGroupBoxCaptionSize = 33;
inline constexpr std::size_t kItemTypeLength = 64;

constexpr CfgBitTag kVelcorCriteria[] = {{200, 0, 1}, {201, 1, 1}, {203, 2, 1}};
constexpr CfgBitTag kHoldfastCriteria[] = {{300, 0, 1}, {301, 1, 1}, {302, 2, 1}, {304, 3, 1}, {305, 4, 1}};

char* searchCaption(SearchCfg& cfg, LONG tag)
{
    char* captions[] = {cfg.achSearchCaption, cfg.achCancelCaption, cfg.achSaveCaption, cfg.achOpenCaption,
                        cfg.achClearCaption};
    return captions[tag - kTagSearchCaptions];
}

HRESULT formatSearchCfg(DataObj* data, const DmObj* obj, LONG libType)
{
    const auto& cfg = *reinterpret_cast<const SearchCfg*>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagSearchDescription, cfg.achDescription);
    out.text(kTagSearchTitle, cfg.achTitle);
    out.text(kTagGroupBoxCaption, cfg.achGroupBoxCaption);
    out.text(kTagSearchCaptions, cfg.achSearchCaption);
    out.text(kTagSearchCaptions + 1, cfg.achCancelCaption);
    out.text(kTagSearchCaptions + 2, cfg.achSaveCaption);
    out.text(kTagSearchCaptions + 3, cfg.achOpenCaption);
    out.text(kTagSearchCaptions + 4, cfg.achClearCaption);
    for (unsigned bit = 0; bit < 4; ++bit)
        out.bits(kTagDisplayBits + static_cast<LONG>(bit), cfg.dwDisplayFlags, bit);
    out.bits(kTagValueMemory, cfg.dwDisplayFlags, 4, 4);
    out.number(kTagSearchWidth, cfg.lWidth);
    out.number(kTagSearchHeight, cfg.lHeight);
    out.bits(kTagGroupBox, cfg.dwFormFlags, 0);
    out.bits(kTagContentPage, cfg.dwFormFlags, 1);
    out.number(kTagSearchColumns, cfg.lColumns);
    dataObjPropertyEntriesAppend(out, kTagSearchFields, cfg.aFields, kSearchFieldCount);
    if (libType == vyxLibTypeVelcorDoc) {
        cfgBitsAppend(out, cfg.dwLibraryFlags, kVelcorCriteria);
        for (const FolderId& folder : cfg.library.aFolders) {
            EntryWriter entry;
            dataObjFolderIdEntryWrite(entry, folder, libType);
            dataObjEntryAppend(out, kTagVelcorFolders, entry);
        }
    }
    if (libType == vyxLibTypeHoldfastMgr) {
        cfgBitsAppend(out, cfg.dwLibraryFlags, kHoldfastCriteria);
        for (const auto& itemType : cfg.library.aachItemTypes)
            out.text(kTagHoldfastItemTypes, itemType);
    }
    return out.result();
}

HRESULT parseSearchCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = *reinterpret_cast<SearchCfg*>(obj);
    PropertySlots fields{cfg.aFields, kSearchFieldCount};
    std::size_t folders = 0;
    std::size_t itemTypes = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag >= kTagSearchCaptions && tag < kTagSearchCaptions + 5) {
            dataObjStoreText(searchCaption(cfg, tag), sizeof cfg.achSearchCaption, value);
            return;
        }
        if (tag >= kTagDisplayBits && tag < kTagDisplayBits + 4) {
            dataObjStoreBits(cfg.dwDisplayFlags, static_cast<unsigned>(tag - kTagDisplayBits), 1, value);
            return;
        }
        if (libType == vyxLibTypeVelcorDoc) {
            if (cfgBitsStore(cfg.dwLibraryFlags, tag, value, kVelcorCriteria))
                return;
            if (tag == kTagVelcorFolders) {
                if (folders < kSearchFolderCount) {
                    FolderId& folder = cfg.library.aFolders[folders++];
                    dataObjFolderIdEntryRead(folder, value, libType);
                    folder.lLibType = vyxLibTypeVelcorDoc;
                }
                return;
            }
        }
        if (libType == vyxLibTypeHoldfastMgr) {
            if (cfgBitsStore(cfg.dwLibraryFlags, tag, value, kHoldfastCriteria))
                return;
            if (tag == kTagHoldfastItemTypes) {
                if (itemTypes < kSearchItemTypeCount)
                    dataObjStoreText(cfg.library.aachItemTypes[itemTypes++], value.substr(0, kItemTypeLength));
                return;
            }
        }
        switch (tag) {
        case kTagSearchDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagSearchTitle: dataObjStoreText(cfg.achTitle, value); break;
        case kTagGroupBoxCaption: dataObjStoreText(cfg.achGroupBoxCaption, kGroupBoxCaptionSize, value); break;
        case kTagValueMemory: dataObjStoreBits(cfg.dwDisplayFlags, 4, 4, value); break;
        case kTagSearchWidth: dataObjStoreNumber(cfg.lWidth, value); break;
        case kTagSearchHeight: dataObjStoreNumber(cfg.lHeight, value); break;
        case kTagGroupBox: dataObjStoreBits(cfg.dwFormFlags, 0, 1, value); break;
        case kTagContentPage: dataObjStoreBits(cfg.dwFormFlags, 1, 1, value); break;
        case kTagSearchColumns: dataObjStoreNumber(cfg.lColumns, value); break;
        case kTagSearchFields: fields.read(value); break;
        default: break;
        }
    });
    return S_OK;
}

} // namespace

const DataObjCodec kDataObjCodecActionCfg = {parseActionCfg, formatActionCfg};
const DataObjCodec kDataObjCodecSearchCfg = {parseSearchCfg, formatSearchCfg};
