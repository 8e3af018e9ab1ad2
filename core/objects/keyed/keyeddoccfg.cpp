// core/objects/keyed/keyeddoccfg.cpp — stored forms of the document-handling
// configurations: class, state, notification and property modification.
//
// Every formatter writes the header and common blocks first; every parser
// offers each field to those blocks first. None of these parsers initialises
// the record: fields the text does not carry stay as the caller passed them.

#include "core/objects/records/cfgrecords.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"

#include <string>
#include <string_view>

namespace {

// Lists of up to three names of 65 bytes.
inline constexpr std::size_t kDocCfgNameCount = 3;

// ---- Class configuration (kind 9) ----------------------------------------------------------

enum ClassCfgTag : LONG {
    kTagClassDescription = 30,
    kTagModeLow = 40,            // bits 0-2 of the mode word
    kTagModeMid = 41,            // bits 3-9
    kTagModeBit10 = 42,
    kTagModeBit11 = 43,
    kTagClassText8529 = 44,
    kTagLifeCycleBit1 = 50,
    kTagLifeCycleBit2 = 51,
    kTagLifeCycleBit0 = 52,
    kTagClassName2432 = 65,
    kTagClassNames2497 = 66,
    kTagLifeCycleBits = 70,      // tags 70 to 82: bits 3 to 15
    kTagLifeCycleBit16 = 83,
    kTagLifeCycleBit17 = 84,
    kTagClassText744 = 90,
    kTagClassText1008 = 91,
    kTagMajorLow = 100,          // bits 0-3 of a revision word
    kTagMajorMid = 101,          // bits 4-8
    kTagMajorBit9 = 102,
    kTagClassText1073 = 110,
    kTagClassText1330 = 111,
    kTagClassText1344 = 112,
    kTagMinorLow = 140,
    kTagMinorMid = 141,
    kTagMinorBit9 = 142,
    kTagClassOption = 151,
    kTagKeyProperty = 160,       // one field per key property
    kTagClassText2757 = 170,
    kTagClassText2692 = 171,
    kTagVelcorFlag = 200,        // document libraries only, as 201 to 203
    kTagVelcorText1904 = 201,
    kTagVelcorFolder = 202,
    kTagVelcorText2165 = 203,
    kTagHoldfastText = 300,      // Holdfast libraries only
    kTagClassValue2824 = 220,
    kTagMapMode = 221,
    kTagMapEntries = 222,        // mode 1: one field holding the table
    kTagMapText1 = 223,          // mode 2
    kTagMapText2 = 224,
    kTagClassValue2828 = 225,
    kTagClassText2832 = 226,
    kTagClassValues = 227,       // one field per value, always all of them
    kTagClassValue2944 = 228,
};

inline constexpr LONG kLifeCycleBitsLast = 82;
inline constexpr unsigned kLifeCycleFirstBit = 3;
inline constexpr LONG kMapModeTable = 1;
inline constexpr LONG kMapModeTexts = 2;

void appendRevision(KeyedTextWriter& out, LONG firstTag, DWORD word)
{
    out.bits(firstTag, word, 0, 4);
    out.bits(firstTag + 1, word, 4, 5);
    out.bits(firstTag + 2, word, 9);
}

bool setRevision(DWORD& word, LONG firstTag, LONG tag, std::string_view value)
{
    if (tag == firstTag)
        dataObjStoreBits(word, 0, 4, value);
    else if (tag == firstTag + 1)
        dataObjStoreBits(word, 4, 5, value);
    else if (tag == firstTag + 2)
        dataObjStoreBits(word, 9, 1, value);
    else
        return false;
    return true;
}

// The mode-1 table: all rows up to the first unused one, in one field.
void appendClassMap(KeyedTextWriter& out, const ClassCfg& cfg)
{
    EntryWriter entry;
    for (const ClassMapEntry& row : cfg.map.aMap) {
        if (row.lValue1 < 0)
            break;
        entry.start().text(row.achText1).text(row.achText2);
        entry.number(row.lValue1).number(row.lValue2).number(row.lValue3).number(row.lValue4);
    }
    dataObjEntryAppend(out, kTagMapEntries, entry);
}

// Reading the table: every row is first marked unused; a row counts only
// with all six elements present and non-empty (the next row reuses the slot
// of one that does not). Rows of later fields continue the table.
struct ClassMapReader {
    bool started = false;
    std::size_t rows = 0;

    void read(ClassCfg& cfg, std::string_view value)
    {
        if (!started) {
            for (ClassMapEntry& row : cfg.map.aMap)
                row.lValue1 = -1;
            started = true;
        }
        EntryReader reader(value);
        while (rows < kClassMapCount && reader.nextEntry()) {
            ClassMapEntry& row = cfg.map.aMap[rows];
            std::string_view e[6];
            bool complete = true;
            for (auto& element : e)
                complete = complete && reader.element(&element) && !element.empty();
            if (!complete)
                continue;
            dataObjStoreText(row.achText1, e[0]);
            dataObjStoreText(row.achText2, e[1]);
            dataObjStoreNumber(row.lValue1, e[2]);
            dataObjStoreNumber(row.lValue2, e[3]);
            dataObjStoreNumber(row.lValue3, e[4]);
            dataObjStoreNumber(row.lValue4, e[5]);
            ++rows;
        }
    }
};

HRESULT formatClassCfg(DataObj* data, const DmObj* obj, LONG libType)
{
    const auto& cfg = *reinterpret_cast<const ClassCfg*>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagClassDescription, cfg.achDescription);
    out.bits(kTagModeLow, cfg.dwMode, 0, 3);
    out.bits(kTagModeMid, cfg.dwMode, 3, 7);
    out.bits(kTagModeBit10, cfg.dwMode, 10);
    out.bits(kTagModeBit11, cfg.dwMode, 11);
    out.text(kTagClassText8529, cfg.achText8529);
    out.bits(kTagLifeCycleBit1, cfg.dwLifeCycle, 1);
    out.bits(kTagLifeCycleBit0, cfg.dwLifeCycle, 0);
    out.bits(kTagLifeCycleBit2, cfg.dwLifeCycle, 2);
    if (cfg.achName2432[0] != '\0')
        out.text(kTagClassName2432, cfg.achName2432);
    dataObjNameListAppend(out, kTagClassNames2497, cfg.aachNames2497, kDocCfgNameCount);
    for (LONG tag = kTagLifeCycleBits; tag <= kLifeCycleBitsLast; ++tag)
        out.bits(tag, cfg.dwLifeCycle, kLifeCycleFirstBit + static_cast<unsigned>(tag - kTagLifeCycleBits));
    out.bits(kTagLifeCycleBit16, cfg.dwLifeCycle, 16);
    out.bits(kTagLifeCycleBit17, cfg.dwLifeCycle, 17);
    out.text(kTagClassText744, cfg.achText744);
    out.text(kTagClassText1008, cfg.achText1008);
    appendRevision(out, kTagMajorLow, cfg.dwMajorRevision);
    out.text(kTagClassText1073, cfg.achText1073);
    out.text(kTagClassText1330, cfg.achText1330);
    out.text(kTagClassText1344, cfg.achText1344);
    appendRevision(out, kTagMinorLow, cfg.dwMinorRevision);
    out.bits(kTagClassOption, cfg.dwOptions, 0);
    for (const ClassKeyProperty& key : cfg.aKeyProperties) {
        if (key.achName[0] == '\0')
            break;
        EntryWriter entry;
        entry.start().text(key.achName).bits(key.dwFlags, 0).bits(key.dwFlags, 1);
        dataObjEntryAppend(out, kTagKeyProperty, entry);
    }
    out.text(kTagClassText2757, cfg.achText2757);
    out.text(kTagClassText2692, cfg.achText2692);
    if (libType == vyxLibTypeVelcorDoc) {
        out.bits(kTagVelcorFlag, cfg.lib.velcor.dwFlags, 0);
        out.text(kTagVelcorText1904, cfg.lib.velcor.achText1904);
        EntryWriter folder;
        dataObjFolderIdEntryWrite(folder, cfg.lib.velcor.folder, libType);
        dataObjEntryAppend(out, kTagVelcorFolder, folder);
        out.text(kTagVelcorText2165, cfg.lib.velcor.achText2165);
    }
    if (libType == vyxLibTypeHoldfastMgr)
        out.text(kTagHoldfastText, cfg.lib.achHoldfast);
    out.number(kTagClassValue2824, cfg.lValue2824);
    out.number(kTagMapMode, cfg.lMapMode);
    if (cfg.lMapMode == kMapModeTable)
        appendClassMap(out, cfg);
    if (cfg.lMapMode == kMapModeTexts) {
        out.text(kTagMapText1, cfg.map.texts.achText1);
        out.text(kTagMapText2, cfg.map.texts.achText2);
    }
    out.number(kTagClassValue2828, cfg.lValue2828);
    out.number(kTagClassValue2944, cfg.lValue2944);
    out.text(kTagClassText2832, cfg.achText2832);
    for (LONG value : cfg.alValues) {
        EntryWriter entry;
        entry.start().number(value);
        dataObjEntryAppend(out, kTagClassValues, entry);
    }
    return out.result();
}

HRESULT parseClassCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = *reinterpret_cast<ClassCfg*>(obj);
    std::size_t keyProperties = 0;
    std::size_t values = 0;
    ClassMapReader map;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag >= kTagLifeCycleBits && tag <= kLifeCycleBitsLast) {
            dataObjStoreBits(cfg.dwLifeCycle, kLifeCycleFirstBit + static_cast<unsigned>(tag - kTagLifeCycleBits), 1,
                             value);
            return;
        }
        if (setRevision(cfg.dwMajorRevision, kTagMajorLow, tag, value) ||
            setRevision(cfg.dwMinorRevision, kTagMinorLow, tag, value))
            return;
        const bool velcor = libType == vyxLibTypeVelcorDoc;
        switch (tag) {
        case kTagClassDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagModeLow: dataObjStoreBits(cfg.dwMode, 0, 3, value); break;
        case kTagModeMid: dataObjStoreBits(cfg.dwMode, 3, 7, value); break;
        case kTagModeBit10: dataObjStoreBits(cfg.dwMode, 10, 1, value); break;
        case kTagModeBit11: dataObjStoreBits(cfg.dwMode, 11, 1, value); break;
        case kTagClassText8529: dataObjStoreText(cfg.achText8529, value); break;
        case kTagLifeCycleBit1: dataObjStoreBits(cfg.dwLifeCycle, 1, 1, value); break;
        case kTagLifeCycleBit0: dataObjStoreBits(cfg.dwLifeCycle, 0, 1, value); break;
        case kTagLifeCycleBit2: dataObjStoreBits(cfg.dwLifeCycle, 2, 1, value); break;
        case kTagClassName2432: dataObjStoreText(cfg.achName2432, value); break;
        case kTagClassNames2497: dataObjNameListRead(cfg.aachNames2497, kDocCfgNameCount, -1, value); break;
        case kTagLifeCycleBit16: dataObjStoreBits(cfg.dwLifeCycle, 16, 1, value); break;
        case kTagLifeCycleBit17: dataObjStoreBits(cfg.dwLifeCycle, 17, 1, value); break;
        case kTagClassText744: dataObjStoreText(cfg.achText744, value); break;
        case kTagClassText1008: dataObjStoreText(cfg.achText1008, value); break;
        case kTagClassText1073: dataObjStoreText(cfg.achText1073, value); break;
        case kTagClassText1330: dataObjStoreText(cfg.achText1330, value); break;
        case kTagClassText1344: dataObjStoreText(cfg.achText1344, value); break;
        case kTagClassOption: dataObjStoreBits(cfg.dwOptions, 0, 1, value); break;
        case kTagKeyProperty:
            if (keyProperties < kClassKeyPropertyCount) {
                ClassKeyProperty& key = cfg.aKeyProperties[keyProperties++];
                EntryReader reader(value);
                if (reader.nextEntry() && reader.text(key.achName) && reader.bits(key.dwFlags, 0))
                    reader.bits(key.dwFlags, 1);
            }
            break;
        case kTagClassText2757: dataObjStoreText(cfg.achText2757, value); break;
        case kTagClassText2692: dataObjStoreText(cfg.achText2692, value); break;
        case kTagVelcorFlag:
            if (velcor)
                dataObjStoreBits(cfg.lib.velcor.dwFlags, 0, 1, value);
            break;
        case kTagVelcorText1904:
            if (velcor)
                dataObjStoreText(cfg.lib.velcor.achText1904, value);
            break;
        case kTagVelcorFolder:
            if (velcor) {
                dataObjFolderIdEntryRead(cfg.lib.velcor.folder, value, libType);
                cfg.lib.velcor.folder.lLibType = vyxLibTypeVelcorDoc;
            }
            break;
        case kTagVelcorText2165:
            if (velcor)
                dataObjStoreText(cfg.lib.velcor.achText2165, value);
            break;
        case kTagHoldfastText:
            if (libType == vyxLibTypeHoldfastMgr)
                dataObjStoreText(cfg.lib.achHoldfast, value);
            break;
        case kTagClassValue2824: dataObjStoreNumber(cfg.lValue2824, value); break;
        case kTagMapMode: dataObjStoreNumber(cfg.lMapMode, value); break;
        case kTagMapEntries: map.read(cfg, value); break;
        case kTagMapText1: dataObjStoreText(cfg.map.texts.achText1, value); break;
        case kTagMapText2: dataObjStoreText(cfg.map.texts.achText2, value); break;
        case kTagClassValue2828: dataObjStoreNumber(cfg.lValue2828, value); break;
        case kTagClassValue2944: dataObjStoreNumber(cfg.lValue2944, value); break;
        case kTagClassText2832: dataObjStoreText(cfg.achText2832, value); break;
        case kTagClassValues:
            if (values < kClassValueCount) {
                EntryReader reader(value);
                if (reader.nextEntry())
                    reader.number(cfg.alValues[values]);
                ++values;
            }
            break;
        default: break;
        }
    });
    return S_OK;
}

// ---- State configuration (kind 10) -----------------------------------------------------------

enum StateCfgTag : LONG {
    kTagStateDescription = 30,
    kTagStateName = 31,          // the object's name when the record has none
    kTagGroups = 40,             // one field holding all groups
    kTagStateNames64048 = 41,    // one field per name, as an entry
    kTagStateNames64243 = 42,
    kTagStateText3700 = 43,
    kTagStateText3733 = 44,
    kTagStateText3766 = 45,
    kTagStateFlags3800 = 50,     // bits 0-2
    kTagStateFlag968Bit0 = 60,
    kTagStateFlag968Bit1 = 61,
    kTagStateFlag968Bit2 = 73,
    kTagSteps = 74,              // one field holding all steps
    kTagState3692Low = 80,       // tags 80 to 85: bits 0 to 5
    kTagState3692Bit6 = 89,      // tags 89 to 91: bits 6 to 8
    kTagState3692High = 120,     // tags 120 to 123: bits 9 to 12
    kTagStateNames576 = 100,
    kTagStateNames771 = 101,
    kTagStateBrixomBit6 = 200,   // Brixom libraries only, as 201 and 202
    kTagStateBrixomBit0 = 201,
    kTagStateBrixomBits = 202,   // bits 1-5
    kTagStateVelcorBits = 300,   // document libraries only: tags 300 to 303, bits 0 to 3
    kTagStateVelcorValue = 304,
    kTagStateVelcorText = 305,
    kTagStateVelcorBit4 = 306,
    kTagStateHoldfastBit0 = 400, // Holdfast libraries only, as 401 to 406
    kTagStateHoldfast64440 = 401,
    kTagStateHoldfast64968 = 402,
    kTagStateHoldfast64964 = 403,
    kTagStateHoldfast64960 = 404,
    kTagStateHoldfast64701 = 405,
    kTagStateHoldfast64444 = 406,
};

// Bits of the word at 3696 and their tags, in writer order; width 1 unless given.
constexpr CfgBitTag kState3696[] = {
    {136, 5, 1}, {86, 0, 1}, {87, 1, 1}, {88, 2, 3}, {130, 6, 1}, {137, 7, 1}, {131, 8, 1},
    {132, 9, 1}, {135, 10, 1}, {133, 12, 1}, {134, 11, 1}, {138, 13, 1}, {139, 14, 3},
};

// Names written one entry per field, empty ones included, so that each keeps
// its place.
void appendEntryNames(KeyedTextWriter& out, LONG tag, const EntryName* names)
{
    for (std::size_t i = 0; i < kDocCfgNameCount; ++i) {
        EntryWriter entry;
        entry.start().text(names[i]);
        dataObjEntryAppend(out, tag, entry);
    }
}

void readEntryName(EntryName* names, std::size_t& next, std::string_view value)
{
    if (next >= kDocCfgNameCount)
        return;
    EntryName& name = names[next++];
    EntryReader reader(value);
    if (reader.nextEntry())
        reader.text(name);
}

HRESULT formatStateCfg(DataObj* data, const DmObj* obj, LONG libType)
{
    const auto& cfg = *reinterpret_cast<const StateCfg*>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagStateDescription, cfg.achDescription);
    // A state without a name of its own is stored under the object's name;
    // the record itself is left as it is.
    out.text(kTagStateName, cfg.achStateName[0] != '\0' ? dataObjFieldText(cfg.achStateName)
                                                        : dataObjFieldText(cfg.hdr.achName));
    EntryWriter groups;
    dataObjGroupEntriesWrite(groups, cfg.aGroups, kGroupEntryCount);
    dataObjEntryAppend(out, kTagGroups, groups);
    appendEntryNames(out, kTagStateNames64048, cfg.aachNames64048);
    appendEntryNames(out, kTagStateNames64243, cfg.aachNames64243);
    dataObjNameListAppend(out, kTagStateNames576, cfg.aachNames576, kDocCfgNameCount);
    dataObjNameListAppend(out, kTagStateNames771, cfg.aachNames771, kDocCfgNameCount);
    out.bits(kTagStateFlags3800, cfg.dwFlags3800, 0, 3);
    out.bits(kTagStateFlag968Bit0, cfg.dwFlags968, 0);
    out.bits(kTagStateFlag968Bit1, cfg.dwFlags968, 1);
    out.bits(kTagStateFlag968Bit2, cfg.dwFlags968, 2);
    EntryWriter steps;
    dataObjStepEntriesWrite(steps, cfg.aSteps, kStepEntryCount);
    dataObjEntryAppend(out, kTagSteps, steps);
    for (unsigned bit = 0; bit < 6; ++bit)
        out.bits(kTagState3692Low + static_cast<LONG>(bit), cfg.dwFlags3692, bit);
    for (unsigned bit = 9; bit <= 12; ++bit)
        out.bits(kTagState3692High + static_cast<LONG>(bit - 9), cfg.dwFlags3692, bit);
    for (unsigned bit = 6; bit <= 8; ++bit)
        out.bits(kTagState3692Bit6 + static_cast<LONG>(bit - 6), cfg.dwFlags3692, bit);
    out.text(kTagStateText3700, cfg.achText3700);
    out.text(kTagStateText3733, cfg.achText3733);
    out.text(kTagStateText3766, cfg.achText3766);
    cfgBitsAppend(out, cfg.dwFlags3696, kState3696);
    switch (libType) {
    case vyxLibTypeBrixomDS:
        out.bits(kTagStateBrixomBit6, cfg.dwLibFlags, 6);
        out.bits(kTagStateBrixomBit0, cfg.dwLibFlags, 0);
        out.bits(kTagStateBrixomBits, cfg.dwLibFlags, 1, 5);
        break;
    case vyxLibTypeVelcorDoc:
        for (unsigned bit = 0; bit < 4; ++bit)
            out.bits(kTagStateVelcorBits + static_cast<LONG>(bit), cfg.dwLibFlags, bit);
        out.number(kTagStateVelcorValue, cfg.lValue504);
        out.text(kTagStateVelcorText, cfg.achText508);
        out.bits(kTagStateVelcorBit4, cfg.dwLibFlags, 4);
        break;
    case vyxLibTypeHoldfastMgr:
        out.bits(kTagStateHoldfastBit0, cfg.dwLibFlags, 0);
        out.number(kTagStateHoldfast64440, cfg.lValue64440);
        out.number(kTagStateHoldfast64968, cfg.lValue64968);
        out.number(kTagStateHoldfast64964, cfg.lValue64964);
        out.number(kTagStateHoldfast64960, cfg.lValue64960);
        out.text(kTagStateHoldfast64701, cfg.achText64701);
        out.text(kTagStateHoldfast64444, cfg.achText64444);
        break;
    default:
        break;
    }
    return out.result();
}

// The library-type fields of a state; false for a tag that is not one of
// the library type's.
bool setStateLibField(StateCfg& cfg, LONG libType, LONG tag, std::string_view value)
{
    switch (libType) {
    case vyxLibTypeBrixomDS:
        switch (tag) {
        case kTagStateBrixomBit6: dataObjStoreBits(cfg.dwLibFlags, 6, 1, value); return true;
        case kTagStateBrixomBit0: dataObjStoreBits(cfg.dwLibFlags, 0, 1, value); return true;
        case kTagStateBrixomBits: dataObjStoreBits(cfg.dwLibFlags, 1, 5, value); return true;
        default: return false;
        }
    case vyxLibTypeVelcorDoc:
        if (tag >= kTagStateVelcorBits && tag < kTagStateVelcorBits + 4) {
            dataObjStoreBits(cfg.dwLibFlags, static_cast<unsigned>(tag - kTagStateVelcorBits), 1, value);
            return true;
        }
        switch (tag) {
        case kTagStateVelcorValue: dataObjStoreNumber(cfg.lValue504, value); return true;
        case kTagStateVelcorText: dataObjStoreText(cfg.achText508, value); return true;
        case kTagStateVelcorBit4: dataObjStoreBits(cfg.dwLibFlags, 4, 1, value); return true;
        default: return false;
        }
    case vyxLibTypeHoldfastMgr:
        switch (tag) {
        case kTagStateHoldfastBit0: dataObjStoreBits(cfg.dwLibFlags, 0, 1, value); return true;
        case kTagStateHoldfast64440: dataObjStoreNumber(cfg.lValue64440, value); return true;
        case kTagStateHoldfast64968: dataObjStoreNumber(cfg.lValue64968, value); return true;
        case kTagStateHoldfast64964: dataObjStoreNumber(cfg.lValue64964, value); return true;
        case kTagStateHoldfast64960: dataObjStoreNumber(cfg.lValue64960, value); return true;
        case kTagStateHoldfast64701: dataObjStoreText(cfg.achText64701, value); return true;
        case kTagStateHoldfast64444: dataObjStoreText(cfg.achText64444, value); return true;
        default: return false;
        }
    default:
        return false;
    }
}

HRESULT parseStateCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = *reinterpret_cast<StateCfg*>(obj);
    std::size_t names64048 = 0;
    std::size_t names64243 = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag >= kTagState3692Low && tag < kTagState3692Low + 6) {
            dataObjStoreBits(cfg.dwFlags3692, static_cast<unsigned>(tag - kTagState3692Low), 1, value);
            return;
        }
        if (tag >= kTagState3692High && tag < kTagState3692High + 4) {
            dataObjStoreBits(cfg.dwFlags3692, 9 + static_cast<unsigned>(tag - kTagState3692High), 1, value);
            return;
        }
        if (tag >= kTagState3692Bit6 && tag < kTagState3692Bit6 + 3) {
            dataObjStoreBits(cfg.dwFlags3692, 6 + static_cast<unsigned>(tag - kTagState3692Bit6), 1, value);
            return;
        }
        if (cfgBitsStore(cfg.dwFlags3696, tag, value, kState3696) || setStateLibField(cfg, libType, tag, value))
            return;
        switch (tag) {
        case kTagStateDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagStateName: dataObjStoreText(cfg.achStateName, value); break;
        case kTagGroups: dataObjGroupEntriesRead(cfg.aGroups, kGroupEntryCount, value); break;
        case kTagStateNames64048: readEntryName(cfg.aachNames64048, names64048, value); break;
        case kTagStateNames64243: readEntryName(cfg.aachNames64243, names64243, value); break;
        case kTagStateNames576: dataObjNameListRead(cfg.aachNames576, kDocCfgNameCount, -1, value); break;
        case kTagStateNames771: dataObjNameListRead(cfg.aachNames771, kDocCfgNameCount, -1, value); break;
        case kTagStateFlags3800: dataObjStoreBits(cfg.dwFlags3800, 0, 3, value); break;
        case kTagStateFlag968Bit0: dataObjStoreBits(cfg.dwFlags968, 0, 1, value); break;
        case kTagStateFlag968Bit1: dataObjStoreBits(cfg.dwFlags968, 1, 1, value); break;
        case kTagStateFlag968Bit2: dataObjStoreBits(cfg.dwFlags968, 2, 1, value); break;
        case kTagSteps: dataObjStepEntriesRead(cfg.aSteps, kStepEntryCount, value); break;
        case kTagStateText3700: dataObjStoreText(cfg.achText3700, value); break;
        case kTagStateText3733: dataObjStoreText(cfg.achText3733, value); break;
        case kTagStateText3766: dataObjStoreText(cfg.achText3766, value); break;
        default: break;
        }
    });
    return S_OK;
}

// ---- Notification configuration (kind 11) ----------------------------------------------------

enum NotifyCfgTag : LONG {
    kTagNotifyDescription = 30,
    kTagNotifyMode = 40,         // bits 2-4 of the word at 500
    kTagNotifyLow = 41,          // bits 0-1
    kTagNotifyNames761 = 50,
    kTagNotifyNames956 = 51,
    kTagNotifyMessageOrder = 60, // tags 60 to 80 only in modes 0, 1 and 3
    kTagNotifyMessageLow = 61,
    kTagNotifyMessageMid = 62,
    kTagNotifySubject = 63,
    kTagNotifyMessage = 64,
    kTagNotifyMessageBit9 = 65,
    kTagNotifyText3756 = 70,
    kTagNotifyRecipient = 80,    // one field per recipient
    kTagNotify1152 = 100,
    kTagNotify1156Low = 110,
    kTagNotify1156Bit3 = 111,
    kTagNotify1156Mid = 112,
    kTagNotify1156High = 113,
    kTagNotifyValues = 120,      // tags 120 to 124
};

bool notifyModeHasMessage(DWORD flags)
{
    const DWORD mode = dataObjBits(flags, 2, 3);
    return mode == 0 || mode == 1 || mode == 3;
}

HRESULT formatNotifyCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = *reinterpret_cast<const NotifyCfg*>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagNotifyDescription, cfg.achDescription);
    out.bits(kTagNotifyMode, cfg.dwFlags, 2, 3);
    out.bits(kTagNotifyLow, cfg.dwFlags, 0, 2);
    dataObjNameListAppend(out, kTagNotifyNames761, cfg.aachNames761, kDocCfgNameCount);
    dataObjNameListAppend(out, kTagNotifyNames956, cfg.aachNames956, kDocCfgNameCount);
    out.bits(kTagNotify1152, cfg.dwFlags1152, 0, 4);
    out.bits(kTagNotify1156Low, cfg.dwFlags1156, 0, 3);
    out.bits(kTagNotify1156Bit3, cfg.dwFlags1156, 3);
    out.bits(kTagNotify1156Mid, cfg.dwFlags1156, 4, 4);
    out.bits(kTagNotify1156High, cfg.dwFlags1156, 8, 3);
    for (LONG i = 0; i < 5; ++i)
        out.number(kTagNotifyValues + i, cfg.alValues[i]);
    if (notifyModeHasMessage(cfg.dwFlags)) {
        out.bits(kTagNotifyMessageOrder, cfg.dwMessageFlags, 7, 2);
        out.bits(kTagNotifyMessageLow, cfg.dwMessageFlags, 0, 4);
        out.bits(kTagNotifyMessageMid, cfg.dwMessageFlags, 4, 3);
        out.bits(kTagNotifyMessageBit9, cfg.dwMessageFlags, 9);
        out.lines(kTagNotifySubject, cfg.achSubject);
        out.lines(kTagNotifyMessage, cfg.achMessage);
        out.text(kTagNotifyText3756, cfg.achText3756);
        for (const NotifyRecipient& recipient : cfg.aRecipients) {
            if (recipient.achName[0] == '\0')
                break;
            EntryWriter entry;
            entry.start().text(recipient.achName).bits(recipient.dwFlags, 0, 4).bits(recipient.dwFlags, 4, 4);
            dataObjEntryAppend(out, kTagNotifyRecipient, entry);
        }
    }
    return out.result();
}

HRESULT parseNotifyCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = *reinterpret_cast<NotifyCfg*>(obj);
    std::size_t recipients = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag >= kTagNotifyValues && tag < kTagNotifyValues + 5) {
            dataObjStoreNumber(cfg.alValues[tag - kTagNotifyValues], value);
            return;
        }
        switch (tag) {
        case kTagNotifyDescription: dataObjStoreLines(cfg.achDescription, value); return;
        case kTagNotifyMode: dataObjStoreBits(cfg.dwFlags, 2, 3, value); return;
        case kTagNotifyLow: dataObjStoreBits(cfg.dwFlags, 0, 2, value); return;
        case kTagNotifyNames761: dataObjNameListRead(cfg.aachNames761, kDocCfgNameCount, -1, value); return;
        case kTagNotifyNames956: dataObjNameListRead(cfg.aachNames956, kDocCfgNameCount, -1, value); return;
        case kTagNotify1152: dataObjStoreBits(cfg.dwFlags1152, 0, 4, value); return;
        case kTagNotify1156Low: dataObjStoreBits(cfg.dwFlags1156, 0, 3, value); return;
        case kTagNotify1156Bit3: dataObjStoreBits(cfg.dwFlags1156, 3, 1, value); return;
        case kTagNotify1156Mid: dataObjStoreBits(cfg.dwFlags1156, 4, 4, value); return;
        case kTagNotify1156High: dataObjStoreBits(cfg.dwFlags1156, 8, 3, value); return;
        default: break;
        }
        // The message fields belong to the modes that send one.
        if (!notifyModeHasMessage(cfg.dwFlags))
            return;
        switch (tag) {
        case kTagNotifyMessageOrder: dataObjStoreBits(cfg.dwMessageFlags, 7, 2, value); break;
        case kTagNotifyMessageLow: dataObjStoreBits(cfg.dwMessageFlags, 0, 4, value); break;
        case kTagNotifyMessageMid: dataObjStoreBits(cfg.dwMessageFlags, 4, 3, value); break;
        case kTagNotifyMessageBit9: dataObjStoreBits(cfg.dwMessageFlags, 9, 1, value); break;
        case kTagNotifySubject: dataObjStoreLines(cfg.achSubject, value); break;
        case kTagNotifyMessage: dataObjStoreLines(cfg.achMessage, value); break;
        case kTagNotifyText3756: dataObjStoreText(cfg.achText3756, value); break;
        case kTagNotifyRecipient:
            if (recipients < kNotifyRecipientCount) {
                NotifyRecipient& recipient = cfg.aRecipients[recipients++];
                EntryReader reader(value);
                if (reader.nextEntry() && reader.text(recipient.achName) && reader.bits(recipient.dwFlags, 0, 4))
                    reader.bits(recipient.dwFlags, 4, 4);
            }
            break;
        default: break;
        }
    });
    return S_OK;
}

// ---- Property-modification configuration (kinds 12, 54, 55) ------------------------------------

enum PropModCfgTag : LONG {
    kTagPropModDescription = 30,
    kTagPropModText761 = 40,
    kTagPropModText1018 = 41,
    kTagPropModLow = 50,         // bits 0-1 of the word at 500
    kTagPropModMode = 51,        // bits 2-5
    kTagPropModValue1276 = 52,
    kTagPropModEntry = 60,       // modes 0 and 1: one field per entry
};

enum PropModEntryType : DWORD {
    kPropModEntryText = 0,
    kPropModEntryValue = 1,
    kPropModEntryFull = 2,
};

void appendPropModEntry(KeyedTextWriter& out, const PropModEntry& e)
{
    EntryWriter entry;
    const DWORD type = dataObjBits(e.dwFlags, 0, 4);
    if (type <= kPropModEntryFull) {
        entry.start().text(e.achName).number(static_cast<LONG>(type)).number(e.lValue556).number(e.lValue560);
        if (type == kPropModEntryText)
            entry.text(e.achText33);
        else if (type == kPropModEntryValue)
            entry.bits(e.dwFlags, 4, 4);
        else
            entry.text(e.achText290).number(e.lValue564).number(e.lValue568).text(e.achText33);
    }
    dataObjEntryAppend(out, kTagPropModEntry, entry);   // another type: an empty value
}

void readPropModEntry(PropModEntry& e, std::string_view value)
{
    e.achText33[0] = '\0';
    e.achText290[0] = '\0';
    e.achName[0] = '\0';
    EntryReader reader(value);
    if (!reader.nextEntry() || !reader.text(e.achName) || !reader.bits(e.dwFlags, 0, 4) ||
        !reader.number(e.lValue556) || !reader.number(e.lValue560))
        return;
    switch (dataObjBits(e.dwFlags, 0, 4)) {
    case kPropModEntryText:
        reader.text(e.achText33);
        break;
    case kPropModEntryValue:
        reader.bits(e.dwFlags, 4, 4);
        break;
    case kPropModEntryFull:
        if (reader.text(e.achText290) && reader.number(e.lValue564) && reader.number(e.lValue568))
            reader.text(e.achText33);
        break;
    default:
        break;
    }
}

HRESULT formatPropModCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = *reinterpret_cast<const PropModCfg*>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagPropModDescription, cfg.achDescription);
    out.text(kTagPropModText761, cfg.achText761);
    out.text(kTagPropModText1018, cfg.achText1018);
    out.number(kTagPropModValue1276, cfg.lValue1276);
    out.bits(kTagPropModLow, cfg.dwFlags, 0, 2);
    out.bits(kTagPropModMode, cfg.dwFlags, 2, 4);
    const DWORD mode = dataObjBits(cfg.dwFlags, 2, 4);
    if (mode == 0 || mode == 1) {
        for (const PropModEntry& e : cfg.aEntries) {
            if (e.achName[0] == '\0')
                break;
            appendPropModEntry(out, e);
        }
    }
    return out.result();
}

HRESULT parsePropModCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = *reinterpret_cast<PropModCfg*>(obj);
    std::size_t entries = 0;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagPropModDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagPropModText761: dataObjStoreText(cfg.achText761, value); break;
        case kTagPropModText1018: dataObjStoreText(cfg.achText1018, value); break;
        case kTagPropModValue1276: dataObjStoreNumber(cfg.lValue1276, value); break;
        case kTagPropModLow: dataObjStoreBits(cfg.dwFlags, 0, 2, value); break;
        case kTagPropModMode: dataObjStoreBits(cfg.dwFlags, 2, 4, value); break;
        case kTagPropModEntry:
            if (entries < kPropModEntryCount)
                readPropModEntry(cfg.aEntries[entries++], value);
            break;
        default: break;
        }
    });
    return S_OK;
}

} // namespace

const DataObjCodec kDataObjCodecClassCfg = {parseClassCfg, formatClassCfg};
const DataObjCodec kDataObjCodecStateCfg = {parseStateCfg, formatStateCfg};
const DataObjCodec kDataObjCodecNotifyCfg = {parseNotifyCfg, formatNotifyCfg};
const DataObjCodec kDataObjCodecPropModCfg = {parsePropModCfg, formatPropModCfg};
