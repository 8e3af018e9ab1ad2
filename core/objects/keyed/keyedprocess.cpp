// core/objects/keyed/keyedprocess.cpp — stored forms of the process configuration:
// holds, rules, rule sets, external actions, action sets and jobs.
//
// Every formatter writes the header and common blocks first; every parser
// starts from a record initialised for the kind and the library type, so a
// field whose tag is absent reads back as zero, and offers each field to the
// two blocks first.

#include "core/objects/records/cfgrecords2.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/keyedtext.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace {

template <class Record>
Record& startRecord(DmObj* obj, LONG libType, LONG kind)
{
    vyxdmobj_ObjectInitialize(obj, libType, kind, nullptr);
    return *reinterpret_cast<Record*>(obj);
}

// ---- Hold configuration (kind 45) ----------------------------------------------------

enum HoldCfgTag : LONG {
    kTagHoldValue1 = 40,
    kTagHoldValue2 = 41,
    kTagHoldText = 42,
};

HRESULT parseHoldCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = startRecord<HoldCfg>(obj, libType, vyxDmObjTypeHoldCfg);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagHoldValue1: dataObjStoreNumber(cfg.lValue1, value); break;
        case kTagHoldValue2: dataObjStoreNumber(cfg.lValue2, value); break;
        case kTagHoldText: dataObjStoreText(cfg.achText, value); break;   // bounded to 259 characters
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatHoldCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<HoldCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.number(kTagHoldValue1, cfg.lValue1);
    out.number(kTagHoldValue2, cfg.lValue2);
    out.text(kTagHoldText, cfg.achText);
    return out.result();
}

// ---- Rule (kind 46) ----------------------------------------------------------------------

enum RuleCfgTag : LONG {
    kTagRuleName = 40,
    kTagRuleValue1 = 41,   // 41 to 44: the values at 568 to 580
    kTagRuleValue4 = 44,
    kTagRuleForm = 45,
    kTagRuleOperandText = 46,     // form 1
    kTagRuleOperandNumber = 47,   // any other form
    kTagRuleOperandUnsigned = 48,
};

inline constexpr LONG kRuleFormText = 1;

template <class Rule>
auto& ruleValue(Rule& cfg, LONG tag)
{
    decltype(&cfg.lValue1) values[] = {&cfg.lValue1, &cfg.lValue2, &cfg.lValue3, &cfg.lValue4};
    return *values[tag - kTagRuleValue1];
}

HRESULT parseRuleCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = startRecord<RuleCfg>(obj, libType, vyxDmObjTypeRuleCfg);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag >= kTagRuleValue1 && tag <= kTagRuleValue4) {
            dataObjStoreNumber(ruleValue(cfg, tag), value);
            return;
        }
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagRuleName: dataObjStoreText(cfg.achName, value); break;
        case kTagRuleForm: dataObjStoreNumber(cfg.lForm, value); break;
        case kTagRuleOperandText: dataObjStoreText(cfg.operand.achText, value); break;
        case kTagRuleOperandNumber: dataObjStoreNumber(cfg.operand.numbers.lNumber, value); break;
        case kTagRuleOperandUnsigned: dataObjStoreNumber(cfg.operand.numbers.dwNumber, value); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatRuleCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<RuleCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.text(kTagRuleName, cfg.achName);
    for (LONG tag = kTagRuleValue1; tag <= kTagRuleValue4; ++tag)
        out.number(tag, ruleValue(cfg, tag));
    out.number(kTagRuleForm, cfg.lForm);
    if (cfg.lForm == kRuleFormText) {
        out.text(kTagRuleOperandText, cfg.operand.achText);
    } else {
        out.number(kTagRuleOperandNumber, cfg.operand.numbers.lNumber);
        out.number(kTagRuleOperandUnsigned, cfg.operand.numbers.dwNumber);
    }
    return out.result();
}

// ---- Rule set (kind 47) and action set (kind 49) entries ------------------------------------

// The number of entries a record's count promises, within the array.
std::size_t heldNameCount(SHORT count, std::size_t capacity)
{
    return count < 0 ? 0 : std::min(static_cast<std::size_t>(count), capacity);
}

// ---- Rule set (kind 47) -------------------------------------------------------------------

inline constexpr LONG kTagRuleSetEntries = 40;

void appendRuleSetEntries(KeyedTextWriter& out, const RuleSetCfg& cfg)
{
    EntryWriter entry;
    for (std::size_t i = 0; i < heldNameCount(cfg.count, kRuleSetEntryCount); ++i) {
        const RuleSetEntry& e = cfg.entries[i];
        entry.start().text(e.achRule).number(e.lValue1).number(e.lValue2).number(e.lValue3);
    }
    dataObjEntryAppend(out, kTagRuleSetEntries, entry);
}

// Entries are read while complete, at most ten; the count is the number read.
void readRuleSetEntries(RuleSetCfg& cfg, std::string_view value)
{
    EntryReader reader(value);
    SHORT count = 0;
    while (count < kRuleSetEntryCount && reader.nextEntry()) {
        RuleSetEntry e{};
        if (!reader.text(e.achRule) || !reader.number(e.lValue1) || !reader.number(e.lValue2) ||
            !reader.number(e.lValue3))
            break;
        cfg.entries[count++] = e;
    }
    cfg.count = count;
}

HRESULT parseRuleSetCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = startRecord<RuleSetCfg>(obj, libType, vyxDmObjTypeRuleSetCfg);
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (tag == kTagDescription)
            dataObjStoreLines(cfg.achDescription, value);
        else if (tag == kTagRuleSetEntries)
            readRuleSetEntries(cfg, value);
    });
    return S_OK;
}

HRESULT formatRuleSetCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<RuleSetCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    appendRuleSetEntries(out, cfg);
    return out.result();
}

// ---- External action (kind 48) --------------------------------------------------------------

enum XActionTag : LONG {
    kTagXActionType = 31,
    kTagXActionValue = 32,
    kTagXActionNames1 = 170,
    kTagXActionNames2 = 171,
    // Types 1 and 2 (type 2: these plus kXActionType2Shift).
    kTagXActionValues1 = 50,    // 50 to 53
    kTagXActionShort = 54,
    kTagXActionValues2 = 60,    // 60 to 70
    kTagXActionLast = 71,
    kTagXActionSteps = 110,     // type 4
    kTagXActionName5 = 120,     // type 5
    kTagXActionGroup = 130,     // type 6
    kTagXActionName3 = 140,     // type 3
    kTagXActionName7 = 150,     // type 7
    kTagXAction8Value = 160,    // type 8
    kTagXAction8Value1 = 161,
    kTagXAction8Value2 = 162,
    kTagXAction8Value3 = 163,
    kTagXAction8Text2 = 164,
    kTagXAction8Text1 = 165,
    kTagXActionProgram9 = 180,  // type 9: 180 to 182; type 10: 190 to 192
    kTagXActionProgram10 = 190,
};

// Tags 40 to 45 of all types, in the order of alCommon (and of writing).
constexpr LONG kXActionCommonTags[] = {40, 41, 42, 45, 43, 44};
inline constexpr LONG kXActionType2Shift = 30;

enum XActionType : LONG {
    kXActionNumbers = 1,
    kXActionNumbers2 = 2,
    kXActionName3 = 3,
    kXActionSteps = 4,
    kXActionName5 = 5,
    kXActionGroup = 6,
    kXActionName7 = 7,
    kXActionType8 = 8,
    kXActionProgram9 = 9,
    kXActionProgram10 = 10,
};

void appendXActionNumbers(KeyedTextWriter& out, const XActionNumbers& n, LONG shift)
{
    for (LONG i = 0; i < 4; ++i)
        out.number(kTagXActionValues1 + shift + i, n.alValues1[i]);
    out.number(kTagXActionShort + shift, static_cast<LONG>(n.shortValue));
    for (LONG i = 0; i < 11; ++i)
        out.number(kTagXActionValues2 + shift + i, n.alValues2[i]);
    out.number(kTagXActionLast + shift, n.lValue);
}

void setXActionNumber(XActionNumbers& n, LONG tag, std::string_view value)
{
    if (tag >= kTagXActionValues1 && tag < kTagXActionValues1 + 4)
        dataObjStoreNumber(n.alValues1[tag - kTagXActionValues1], value);
    else if (tag == kTagXActionShort)
        n.shortValue = static_cast<SHORT>(dataObjDecimal(value));
    else if (tag >= kTagXActionValues2 && tag < kTagXActionValues2 + 11)
        dataObjStoreNumber(n.alValues2[tag - kTagXActionValues2], value);
    else if (tag == kTagXActionLast)
        dataObjStoreNumber(n.lValue, value);
}

void appendXActionProgram(KeyedTextWriter& out, const XActionProgram& program, LONG firstTag)
{
    out.text(firstTag, program.achName);
    out.text(firstTag + 1, program.achPath1);
    out.text(firstTag + 2, program.achPath2);
}

void setXActionProgram(XActionProgram& program, LONG firstTag, LONG tag, std::string_view value)
{
    if (tag == firstTag)
        dataObjStoreText(program.achName, value);
    else if (tag == firstTag + 1)
        dataObjStoreText(program.achPath1, value);
    else if (tag == firstTag + 2)
        dataObjStoreText(program.achPath2, value);
}

void appendXActionArea(KeyedTextWriter& out, const XActionCfg& cfg)
{
    const auto& a = cfg.action;
    switch (cfg.lActionType) {
    case kXActionNumbers: appendXActionNumbers(out, a.numbers, 0); break;
    case kXActionNumbers2: appendXActionNumbers(out, a.numbers, kXActionType2Shift); break;
    case kXActionName3: out.text(kTagXActionName3, a.achName); break;
    case kXActionSteps: {
        EntryWriter entry;
        dataObjStepEntriesWrite(entry, a.steps, kStepEntryCount);
        dataObjEntryAppend(out, kTagXActionSteps, entry);
        break;
    }
    case kXActionName5: out.text(kTagXActionName5, a.achName); break;
    case kXActionGroup: {
        EntryWriter entry;
        dataObjGroupEntriesWrite(entry, &a.group, 1);
        dataObjEntryAppend(out, kTagXActionGroup, entry);
        break;
    }
    case kXActionName7: out.text(kTagXActionName7, a.achName); break;
    case kXActionType8:
        out.number(kTagXAction8Value, a.type8.lValue);
        out.number(kTagXAction8Value1, a.type8.lValue1);
        out.number(kTagXAction8Value2, a.type8.lValue2);
        out.number(kTagXAction8Value3, a.type8.lValue3);
        out.text(kTagXAction8Text2, a.type8.achText2);
        out.text(kTagXAction8Text1, a.type8.achText1);
        break;
    case kXActionProgram9: appendXActionProgram(out, a.program, kTagXActionProgram9); break;
    case kXActionProgram10: appendXActionProgram(out, a.program, kTagXActionProgram10); break;
    default: break;
    }
}

void setXActionArea(XActionCfg& cfg, LONG tag, std::string_view value)
{
    auto& a = cfg.action;
    switch (cfg.lActionType) {
    case kXActionNumbers: setXActionNumber(a.numbers, tag, value); break;
    case kXActionNumbers2: setXActionNumber(a.numbers, tag - kXActionType2Shift, value); break;
    case kXActionName3:
        if (tag == kTagXActionName3)
            dataObjStoreText(a.achName, value);
        break;
    case kXActionSteps:
        if (tag == kTagXActionSteps)
            dataObjStepEntriesRead(a.steps, kStepEntryCount, value);
        break;
    case kXActionName5:
        if (tag == kTagXActionName5)
            dataObjStoreText(a.achName, value);
        break;
    case kXActionGroup:
        if (tag == kTagXActionGroup)
            dataObjGroupEntriesRead(&a.group, 1, value);
        break;
    case kXActionName7:
        if (tag == kTagXActionName7)
            dataObjStoreText(a.achName, value);
        break;
    case kXActionType8:
        switch (tag) {
        case kTagXAction8Value: dataObjStoreNumber(a.type8.lValue, value); break;
        case kTagXAction8Value1: dataObjStoreNumber(a.type8.lValue1, value); break;
        case kTagXAction8Value2: dataObjStoreNumber(a.type8.lValue2, value); break;
        case kTagXAction8Value3: dataObjStoreNumber(a.type8.lValue3, value); break;
        case kTagXAction8Text2: dataObjStoreText(a.type8.achText2, value); break;
        case kTagXAction8Text1: dataObjStoreText(a.type8.achText1, value); break;
        default: break;
        }
        break;
    case kXActionProgram9: setXActionProgram(a.program, kTagXActionProgram9, tag, value); break;
    case kXActionProgram10: setXActionProgram(a.program, kTagXActionProgram10, tag, value); break;
    default: break;
    }
}

// Until tag 31 names the action type only the fields that do not depend on
// it are taken; afterwards every field is read by that type. Type 0 is a new
// action whose type is not chosen yet (the formatter writes it so): it is
// read, with no fields of a type. Any other type outside 1 to 10 ends the
// parse with E_FAIL.
HRESULT parseXActionCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = startRecord<XActionCfg>(obj, libType, vyxDmObjTypeXActionCfg);
    bool typed = false;
    bool refused = false;
    CfgTextListReader names1, names2;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        if (refused)
            return;
        if (tag == kTagXActionType) {
            dataObjStoreNumber(cfg.lActionType, value);
            refused = cfg.lActionType != kXActionTypeNone
                && (cfg.lActionType < kXActionTypeFirst || cfg.lActionType > kXActionTypeLast);
            typed = true;
            return;
        }
        if (!typed) {
            switch (tag) {
            case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
            case kTagXActionValue: dataObjStoreNumber(cfg.lValue, value); break;
            case kTagXActionNames1: names1.read(cfg.names1, value); break;
            case kTagXActionNames2: names2.read(cfg.names2, value); break;
            default: break;
            }
            return;
        }
        const LONG* common = std::find(std::begin(kXActionCommonTags), std::end(kXActionCommonTags), tag);
        if (common != std::end(kXActionCommonTags))
            dataObjStoreNumber(cfg.alCommon[common - std::begin(kXActionCommonTags)], value);
        else
            setXActionArea(cfg, tag, value);
    });
    return refused ? E_FAIL : S_OK;
}

HRESULT formatXActionCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<XActionCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    dataObjNameListAppend(out, kTagXActionNames1, cfg.names1, kNameTripleCount);
    dataObjNameListAppend(out, kTagXActionNames2, cfg.names2, kNameTripleCount);
    out.number(kTagXActionValue, cfg.lValue);
    out.number(kTagXActionType, cfg.lActionType);
    for (std::size_t i = 0; i < std::size(kXActionCommonTags); ++i)
        out.number(kXActionCommonTags[i], cfg.alCommon[i]);
    appendXActionArea(out, cfg);
    return out.result();
}

// ---- Action set (kind 49) -------------------------------------------------------------------

enum ActionSetTag : LONG {
    kTagActionSetValue1 = 31,
    kTagActionSetValue2 = 40,
    kTagActionSetValue3 = 41,
    kTagActionSetValue4 = 42,
    kTagActionSetValue5 = 43,
    kTagActionSetValue6 = 44,
    kTagActionSetEntries = 50,
    kTagActionSetNames1 = 70,
    kTagActionSetNames2 = 71,
};

void appendActionSetEntries(KeyedTextWriter& out, const ActionSetCfg& cfg)
{
    EntryWriter entry;
    for (std::size_t i = 0; i < heldNameCount(cfg.count, kActionSetEntryCount); ++i)
        entry.start().text(cfg.entries[i].achAction).number(cfg.entries[i].lValue);
    dataObjEntryAppend(out, kTagActionSetEntries, entry);
}

void readActionSetEntries(ActionSetCfg& cfg, std::string_view value)
{
    EntryReader reader(value);
    SHORT count = 0;
    while (count < kActionSetEntryCount && reader.nextEntry()) {
        ActionSetEntry e{};
        if (!reader.text(e.achAction) || !reader.number(e.lValue))
            break;
        cfg.entries[count++] = e;
    }
    cfg.count = count;
}

HRESULT parseActionSetCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = startRecord<ActionSetCfg>(obj, libType, vyxDmObjTypeActionSetCfg);
    CfgTextListReader names1, names2;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagActionSetValue1: dataObjStoreNumber(cfg.lValue1, value); break;
        case kTagActionSetValue2: dataObjStoreNumber(cfg.lValue2, value); break;
        case kTagActionSetValue3: dataObjStoreNumber(cfg.lValue3, value); break;
        case kTagActionSetValue4: dataObjStoreNumber(cfg.lValue4, value); break;
        case kTagActionSetValue5: dataObjStoreNumber(cfg.lValue5, value); break;
        case kTagActionSetValue6: dataObjStoreNumber(cfg.lValue6, value); break;
        case kTagActionSetEntries: readActionSetEntries(cfg, value); break;
        case kTagActionSetNames1: names1.read(cfg.names1, value); break;
        case kTagActionSetNames2: names2.read(cfg.names2, value); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatActionSetCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<ActionSetCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    out.number(kTagActionSetValue1, cfg.lValue1);
    out.number(kTagActionSetValue2, cfg.lValue2);
    out.number(kTagActionSetValue3, cfg.lValue3);
    out.number(kTagActionSetValue6, cfg.lValue6);
    out.number(kTagActionSetValue4, cfg.lValue4);
    out.number(kTagActionSetValue5, cfg.lValue5);
    appendActionSetEntries(out, cfg);
    dataObjNameListAppend(out, kTagActionSetNames1, cfg.names1, kNameTripleCount);
    dataObjNameListAppend(out, kTagActionSetNames2, cfg.names2, kNameTripleCount);
    return out.result();
}

// ---- Job (kind 50) ---------------------------------------------------------------------------

enum JobTag : LONG {
    kTagJobText = 44,
    kTagJobName1 = 51,
    kTagJobName2 = 53,
    kTagJobValue1 = 60,
    kTagJobName3 = 61,
    kTagJobValue2 = 62,
    kTagJobName4 = 63,
    kTagJobName5 = 64,
    kTagJobValue3 = 65,
    kTagJobNames1 = 80,
    kTagJobNames2 = 81,
};

// The numbers at 500 to 548: tag and index into alValues, in writing order.
struct JobNumber {
    LONG tag;
    std::size_t index;
};
constexpr JobNumber kJobNumbers[] = {
    {31, 0}, {32, 1}, {48, 5}, {46, 2}, {47, 3}, {49, 4}, {40, 6},
    {52, 7}, {41, 8}, {45, 9}, {42, 11}, {43, 12}, {50, 10},
};

HRESULT parseJobCfg(DmObj* obj, DataObj* data, LONG libType)
{
    auto& cfg = startRecord<JobCfg>(obj, libType, vyxDmObjTypeJobCfg);
    CfgTextListReader names1, names2;
    dataObjParseFields(obj, data, [&](LONG tag, std::string_view value) {
        for (const JobNumber& n : kJobNumbers) {
            if (n.tag == tag) {
                dataObjStoreNumber(cfg.alValues[n.index], value);
                return;
            }
        }
        switch (tag) {
        case kTagDescription: dataObjStoreLines(cfg.achDescription, value); break;
        case kTagJobText: dataObjStoreText(cfg.achText, value); break;
        case kTagJobName1: dataObjStoreText(cfg.achName1, value); break;
        case kTagJobName2: dataObjStoreText(cfg.achName2, value); break;
        case kTagJobValue1: dataObjStoreNumber(cfg.lValue1, value); break;
        case kTagJobName3: dataObjStoreText(cfg.achName3, value); break;
        case kTagJobValue2: dataObjStoreNumber(cfg.lValue2, value); break;
        case kTagJobName4: dataObjStoreText(cfg.achName4, value); break;
        case kTagJobName5: dataObjStoreText(cfg.achName5, value); break;
        case kTagJobValue3: dataObjStoreNumber(cfg.lValue3, value); break;
        case kTagJobNames1: names1.read(cfg.names1, value); break;
        case kTagJobNames2: names2.read(cfg.names2, value); break;
        default: break;
        }
    });
    return S_OK;
}

HRESULT formatJobCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = dataObjRecordOf<JobCfg>(obj);
    KeyedTextWriter out = dataObjBlocksWriter(data, obj);
    out.lines(kTagDescription, cfg.achDescription);
    for (const JobNumber& n : kJobNumbers)
        out.number(n.tag, cfg.alValues[n.index]);
    out.text(kTagJobText, cfg.achText);
    out.text(kTagJobName2, cfg.achName2);
    out.text(kTagJobName1, cfg.achName1);
    out.number(kTagJobValue1, cfg.lValue1);
    out.text(kTagJobName3, cfg.achName3);
    out.number(kTagJobValue2, cfg.lValue2);
    out.text(kTagJobName4, cfg.achName4);
    out.text(kTagJobName5, cfg.achName5);
    out.number(kTagJobValue3, cfg.lValue3);
    dataObjNameListAppend(out, kTagJobNames1, cfg.names1, kNameTripleCount);
    dataObjNameListAppend(out, kTagJobNames2, cfg.names2, kNameTripleCount);
    return out.result();
}

} // namespace

const DataObjCodec kDataObjCodecHoldCfg = {parseHoldCfg, formatHoldCfg};
const DataObjCodec kDataObjCodecRuleCfg = {parseRuleCfg, formatRuleCfg};
const DataObjCodec kDataObjCodecRuleSetCfg = {parseRuleSetCfg, formatRuleSetCfg};
const DataObjCodec kDataObjCodecXActionCfg = {parseXActionCfg, formatXActionCfg};
const DataObjCodec kDataObjCodecActionSetCfg = {parseActionSetCfg, formatActionSetCfg};
const DataObjCodec kDataObjCodecJobCfg = {parseJobCfg, formatJobCfg};
