// services/automation/pcrules.cpp — document selection rules: a rule or rule
// set becomes the criteria of the job's document search, and the date
// arithmetic that moves a rule's time to the start or end of its day and by
// its adjustment.

#include "services/automation/pcinternal.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/util/safestring.h"

#include <cstdio>
#include <ctime>

namespace pcsrv {

namespace {

// Turns a named rule or rule set into a flat list of search criteria whose parentheses and
// connectors carry the nesting. buildDocsSearch fetches the data through the source it is given
// and calls itself for the members of a set, and the last two functions convert stored records
// into the structures it works on. A date rule takes its time from the source's clock or its own
// fixed time, is moved to a day boundary that suits the operator, and is then shifted by the
// rule's adjustment. Criteria are appended in order, because a connector is written into the
// criterion before the one it introduces.
enum RuleOperator : LONG { kLess = 1, kLessEqual, kGreater, kGreaterEqual, kEqual, kNotEqual, kLike, kNotLike };
// Indexed by operator minus one, so the order must follow RuleOperator: kLessEqual is 2 and takes
// entry 1, "<=".
constexpr const char* kOperatorText[] = {"<", "<=", ">", ">=", "=", "<>", "like", "not like"};

enum : LONG { kValueText = 1, kValueDate = 2 };
enum : LONG { kAdjustNone = 0, kAdjustSubtract = 9 };
enum : LONG { kUnitDay = 4, kUnitWeek = 5, kUnitMonth = 6, kUnitYear = 7 };
constexpr LONG kSecondsPerDay = 86400;
constexpr LONG kSecondsPerWeek = 604800;
constexpr LONG kMemberRule = 1;
enum : LONG { kConnectorAnd = 1, kConnectorOr = 2 };

std::tm localOf(LONG time)
{
    const std::time_t t = time;
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Takes the fields by value because mktime normalises them in place; out-of-range fields such as
// 31 February are resolved there.
LONG secondsOf(std::tm tm)
{
    tm.tm_isdst = -1;   // the conversion decides summer time for the new date
    return static_cast<LONG>(std::mktime(&tm));
}

void setToBeginningOfDay(std::tm* tm) { tm->tm_hour = 0, tm->tm_min = 0, tm->tm_sec = 0; }
void setToEndOfDay(std::tm* tm) { tm->tm_hour = 23, tm->tm_min = 59, tm->tm_sec = 59; }

LONG beginningOfDay(LONG time)
{
    std::tm tm = localOf(time);
    setToBeginningOfDay(&tm);
    return secondsOf(tm);
}

LONG endOfDay(LONG time)
{
    std::tm tm = localOf(time);
    setToEndOfDay(&tm);
    return secondsOf(tm);
}

// Moves a month or year field by amount, carrying whole years.
void moveMonths(std::tm* tm, long long months)
{
    long long month = tm->tm_mon + months;
    long long years = month / 12;
    month %= 12;
    // Division rounds towards zero, so a negative remainder is lifted into 0 to 11 and a year is
    // given back. January (0) less 14 months is -14: years -1, remainder -2, which becomes month
    // 10 and years -2, that is November two years earlier.
    if (month < 0) {
        month += 12;
        --years;
    }
    tm->tm_mon = static_cast<int>(month);
    tm->tm_year = static_cast<int>(tm->tm_year + years);
}

VyxCriteria criterion(const std::string& property, const char* op, const std::string& value, LONG open, LONG close)
{
    // Zeroed, so both logical fields stay empty until a following criterion is joined to this one.
    VyxCriteria c{};
    c.lOpenParens = open;
    c.lCloseParens = close;
    vyxutil_utlSafeStrcpy(c.achPropertyName, sizeof c.achPropertyName, property.c_str());
    vyxutil_utlSafeStrcpy(c.achSearchOp, sizeof c.achSearchOp, op);
    vyxutil_utlSafeStrcpy(c.achValue, sizeof c.achValue, value.c_str());
    return c;
}

std::string timeText(LONG time) { return std::to_string(time); }

// The clock value comes from the source and not from a fresh time call, so the rules of one search
// share the same instant.
LONG ruleTime(const RuleData& rule, LONG now) { return rule.currentTime ? now : rule.fixedTime; }

LONG adjusted(const RuleData& rule, LONG time)
{
    return adjustAsSpecified(time, rule.adjustType, rule.adjustAmount, rule.adjustUnit);
}

} // namespace

// A date rule means whole days. For a time of 14:30, "less" and "greater or equal" compare with
// 00:00:00 of that day, "less or equal" and "greater" with 23:59:59, so the day itself falls on
// the proper side. Equality needs two bounds and is handled in buildDocsSearch.
LONG adjustTimeForOperator(LONG time, LONG op)
{
    switch (op) {
    case kLess: case kGreaterEqual: return beginningOfDay(time);
    case kLessEqual: case kGreater: return endOfDay(time);
    default: return time;
    }
}

// A type other than kAdjustNone and kAdjustSubtract adds. Days and weeks are plain seconds, months
// and years go through the calendar fields: 31 January plus one month is 31 February, which
// becomes 3 March, or 2 March in a leap year.
LONG adjustAsSpecified(LONG time, LONG type, DWORD amount, LONG unit)
{
    if (type == kAdjustNone)
        return time;
    const long long sign = type == kAdjustSubtract ? -1 : 1;
    switch (unit) {
    case kUnitDay: return static_cast<LONG>(time + sign * static_cast<long long>(amount) * kSecondsPerDay);
    case kUnitWeek: return static_cast<LONG>(time + sign * static_cast<long long>(amount) * kSecondsPerWeek);
    case kUnitMonth: case kUnitYear: {
        // The day of the month and the time of day stay; a day the new month
        // lacks runs over into the next one, as the C library normalises it.
        std::tm tm = localOf(time);
        moveMonths(&tm, sign * static_cast<long long>(amount) * (unit == kUnitMonth ? 1 : 12));
        return secondsOf(tm);
    }
    default: return time;
    }
}

// open and close are the parentheses owed by the enclosing sets; they go to the first and the last
// criterion produced here. On failure, criteria already appended stay in the list.
HRESULT buildDocsSearch(std::vector<VyxCriteria>* criteria, LONG kind, const std::string& name, LONG open,
                        LONG close, const RuleSource& source)
{
    if (kind == kTaskRule) {
        RuleData rule;
        if (const HRESULT hr = source.readRule(name, &rule); FAILED(hr))
            return hr;
        const LONG time = ruleTime(rule, source.now);
        // With S and E as the day's start and end, "equal" yields (p >= S and p <= E) and "not
        // equal" yields (p < S or p > E). Both bounds are adjusted after the move to the day's
        // edge, so the span shifts as a whole.
        if (rule.valueType == kValueDate && (rule.op == kEqual || rule.op == kNotEqual)) {
            // A day compared for (in)equality: from its start to its end, in one pair of parentheses.
            const bool equal = rule.op == kEqual;
            VyxCriteria first = criterion(rule.property, equal ? ">=" : "<", timeText(adjusted(rule, beginningOfDay(time))),
                                          open + 1, 0);
            vyxutil_utlSafeStrcpy(first.achLogical1, sizeof first.achLogical1, equal ? "and" : "or");
            const char* secondOp = equal ? (source.libType == vyxLibTypeHoldfastMgr ? "<" : "<=") : ">";
            criteria->push_back(first);
            criteria->push_back(criterion(rule.property, secondOp, timeText(adjusted(rule, endOfDay(time))), 0, close + 1));
            return S_OK;
        }
        const char* op = rule.op >= kLess && rule.op <= kNotLike ? kOperatorText[rule.op - 1] : "";
        switch (rule.valueType) {
        case kValueText:
            criteria->push_back(criterion(rule.property, op, rule.text, open, close));
            return S_OK;
        case kValueDate:
            criteria->push_back(criterion(rule.property, op, timeText(adjusted(rule, adjustTimeForOperator(time, rule.op))),
                                          open, close));
            return S_OK;
        default:
            criteria->push_back(criterion(rule.property, op, "", open, close));
            return E_FAIL;
        }
    }
    std::vector<RuleSetMember> members;
    if (const HRESULT hr = source.readRuleSet(name, &members); FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const RuleSetMember& m = members[i];
        const std::size_t first = criteria->size();
        // The set's own pair is opened at the first member and closed at the last: two plain rules
        // at the top level get 1,0 and 0,1. A nested set in first place receives 1 and passes 2 on
        // to its own first member.
        const HRESULT hr = buildDocsSearch(criteria, m.kind == kMemberRule ? kTaskRule : kTaskRuleSet, m.name,
                                           i == 0 ? open + 1 : 0, i + 1 == members.size() ? close + 1 : 0, source);
        if (FAILED(hr))
            return hr;
        // A member that opens the whole search has nothing before it to connect to, and one that
        // added no criteria needs no connector. This runs after the recursion, so for a nested set
        // the outer member's connector replaces the one its first inner member wrote at the same
        // place.
        if (first > 0 && first < criteria->size()) {
            VyxCriteria& before = (*criteria)[first - 1];
            const char* connector = m.connector == kConnectorAnd ? "and" : m.connector == kConnectorOr ? "or" : "";
            vyxutil_utlSafeStrcpy(before.achLogical1, sizeof before.achLogical1, connector);
            if (m.negated)
                vyxutil_utlSafeStrcpy(before.achLogical2, sizeof before.achLogical2, "not");
        }
    }
    return S_OK;
}

RuleData ruleFromRecord(const DmObj* record)
{
    const auto* r = reinterpret_cast<const RuleCfg*>(record);
    RuleData rule;
    rule.property = textAt(r->achName, 0, sizeof r->achName);
    rule.adjustType = r->lValue1;
    rule.adjustAmount = static_cast<DWORD>(r->lValue2);
    rule.adjustUnit = r->lValue3;
    rule.op = r->lValue4;
    rule.valueType = r->lForm;
    // The value type decides how the operand is read: text for kValueText, the two numbers for
    // other types.
    if (rule.valueType == kValueText) {
        rule.text = textAt(r->operand.achText, 0, sizeof r->operand.achText);
    } else {
        rule.currentTime = r->operand.numbers.lNumber != 0;
        rule.fixedTime = static_cast<LONG>(r->operand.numbers.dwNumber);
    }
    return rule;
}

std::vector<RuleSetMember> membersFromRecord(const DmObj* record)
{
    const auto* s = reinterpret_cast<const RuleSetCfg*>(record);
    std::vector<RuleSetMember> members;
    // Clamped to the entries the record can hold, so a stored count of -3 reads none and one that
    // is too large stops at kRuleSetEntryCount.
    const int count = s->count < 0 ? 0 : std::min<int>(s->count, kRuleSetEntryCount);
    for (int i = 0; i < count; ++i) {
        const RuleSetEntry& e = s->entries[i];
        members.push_back({textAt(e.achRule, 0, sizeof e.achRule), e.lValue1, e.lValue2 != 0, e.lValue3});
    }
    return members;
}

} // namespace pcsrv
