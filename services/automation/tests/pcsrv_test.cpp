// services/automation/tests/pcsrv_test.cpp — the automation service's own
// rules: selection rules as search criteria and their date arithmetic, task
// lists, plug-in answers and priorities, the XML plug-ins loaded by name.

#include "services/automation/pcinternal.h"

#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

namespace {

using namespace pcsrv;

// Builds the Unix seconds for a local wall-clock time. The results depend on the machine's time
// zone, so expected values are computed with this helper and not written as constants.
LONG localTime(int year, int month, int day, int hour, int minute, int second)
{
    // mktime wants years since 1900 and months from 0, and tm_isdst = -1 lets it decide whether
    // summer time applies on that date. A fixed 0 could shift the June dates by an hour.
    std::tm tm{};
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second, tm.tm_isdst = -1;
    return static_cast<LONG>(std::mktime(&tm));
}

// A library of rules and rule sets, by name.
struct Rules {
    std::map<std::string, RuleData> rules;
    std::map<std::string, std::vector<RuleSetMember>> sets;
    // Both readers capture this and look names up when they are called, so the Rules object must
    // outlive the source it returns. An unknown name gives E_FAIL and leaves the output untouched.
    RuleSource source(LONG libType, LONG now)
    {
        RuleSource s;
        s.libType = libType;
        s.now = now;
        s.readRule = [this](const std::string& n, RuleData* r) {
            if (!rules.count(n))
                return E_FAIL;
            *r = rules[n];
            return S_OK;
        };
        s.readRuleSet = [this](const std::string& n, std::vector<RuleSetMember>* m) {
            if (!sets.count(n))
                return E_FAIL;
            *m = sets[n];
            return S_OK;
        };
        return s;
    }
};

// A criterion as one line: parentheses, property, operator, value, connectors.
std::string shown(const VyxCriteria& c)
{
    // The parenthesis counts become string lengths, so they must not be negative. Connectors are
    // appended only when set, which keeps a lone criterion free of a trailing space.
    std::string s = std::string(static_cast<std::size_t>(c.lOpenParens), '(') + c.achPropertyName + " " + c.achSearchOp
                    + " " + c.achValue + std::string(static_cast<std::size_t>(c.lCloseParens), ')');
    if (c.achLogical1[0])
        s += std::string(" ") + c.achLogical1;
    if (c.achLogical2[0])
        s += std::string(" ") + c.achLogical2;
    return s;
}

std::vector<std::string> shownAll(const std::vector<VyxCriteria>& cs)
{
    std::vector<std::string> out;
    for (const auto& c : cs)
        out.push_back(shown(c));
    return out;
}

// Value type 1 makes the rule compare against text; the date fields keep their defaults.
RuleData textRule(const std::string& property, LONG op, const std::string& value)
{
    RuleData r;
    r.property = property, r.op = op, r.valueType = 1, r.text = value;
    return r;
}

TEST(AutomationRules, ParenthesesAndConnectorsOfRuleSets)
{
    Rules lib;
    lib.rules["A"] = textRule("Author", 5, "ann");
    lib.rules["B"] = textRule("Title", 7, "plan%");
    lib.rules["C"] = textRule("Dept", 6, "7");
    // Each member gives a name, 1 for a rule or 2 for a set, whether it is negated, and the
    // connector to the next member: 1 is "and", 2 is "or". The last member's connector has no
    // effect, so "Dept <> 7)" ends without one.
    lib.sets["three"] = {{"A", 1, false, 2}, {"B", 1, false, 2}, {"C", 1, false, 2}};
    // Negating the inner set puts "not" on the criterion before it, giving "(Author = ann and
    // not". The inner set keeps its own parentheses, so its last criterion closes both levels.
    lib.sets["nested"] = {{"A", 1, false, 1}, {"three", 2, true, 1}};
    lib.sets["empty"] = {};
    struct Case {
        const char* what;
        LONG kind;
        const char* name;
        std::vector<std::string> criteria;
    };
    // Kind 46 looks the name up as a single rule, which gets no parentheses; kind 47 looks it up
    // as a rule set.
    const Case cases[] = {
        {"one rule", 46, "A", {"Author = ann"}},
        {"three rules joined by or", 47, "three", {"(Author = ann or", "Title like plan% or", "Dept <> 7)"}},
        {"a nested, negated set",
         47,
         "nested",
         {"(Author = ann and not", "(Author = ann or", "Title like plan% or", "Dept <> 7))"}},
        {"an empty set", 47, "empty", {}},
    };
    for (const Case& c : cases) {
        std::vector<VyxCriteria> out;
        EXPECT_EQ(buildDocsSearch(&out, c.kind, c.name, 0, 0, lib.source(3, 0)), S_OK) << c.what;
        EXPECT_EQ(shownAll(out), c.criteria) << c.what;
    }
    // A member that cannot be read ends the set with its failure.
    lib.sets["broken"] = {{"A", 1, false, 1}, {"missing", 1, false, 1}};
    std::vector<VyxCriteria> out;
    EXPECT_EQ(buildDocsSearch(&out, 47, "broken", 0, 0, lib.source(3, 0)), E_FAIL);
}

TEST(AutomationRules, DatesBecomeDaysAndAdjustedTimes)
{
    Rules lib;
    // The clock is passed in through the source, so "today" is the same day whenever the test
    // runs.
    const LONG now = localTime(2023, 6, 14, 10, 30, 0);
    const std::string start = std::to_string(localTime(2023, 6, 14, 0, 0, 0));
    const std::string end = std::to_string(localTime(2023, 6, 14, 23, 59, 59));
    RuleData today;
    today.property = "Due", today.op = 5, today.valueType = 2, today.currentTime = true;
    lib.rules["today"] = today;
    RuleData notThatDay = today;
    // With currentTime false the rule uses fixedTime. 15:00 lies on the same day as now, so the
    // expected bounds are again start and end.
    notThatDay.op = 6, notThatDay.currentTime = false, notThatDay.fixedTime = localTime(2023, 6, 14, 15, 0, 0);
    lib.rules["not that day"] = notThatDay;
    RuleData weekAgo = today;
    // Type 9 subtracts and unit 4 is days. The operator "<" first moves 10:30 back to midnight,
    // then seven days come off, giving 7 June 00:00.
    weekAgo.op = 1, weekAgo.adjustType = 9, weekAgo.adjustAmount = 7, weekAgo.adjustUnit = 4;
    lib.rules["before a week ago"] = weekAgo;
    RuleData none = today;
    none.op = 4;
    lib.rules["from today"] = none;
    RuleData bad = today;
    bad.valueType = 0, bad.op = 1;
    lib.rules["no value type"] = bad;
    struct Case {
        const char* what;
        const char* rule;
        LONG libType;
        std::vector<std::string> criteria;
    };
    // Equality on a date becomes a range over the whole day, and inequality becomes its two outer
    // sides joined by "or". Library type 3 closes the range with "<" and type 2 with "<=", both
    // against the same 23:59:59 value.
    const Case cases[] = {
        {"= today, Holdfast", "today", 3, {"(Due >= " + start + " and", "Due < " + end + ")"}},
        {"= today, Brixom", "today", 2, {"(Due >= " + start + " and", "Due <= " + end + ")"}},
        {"<> a fixed day", "not that day", 3, {"(Due < " + start + " or", "Due > " + end + ")"}},
        {"< now minus 7 days", "before a week ago", 3, {"Due < " + std::to_string(std::stol(start) - 7 * 86400)}},
        {">= today, no adjustment", "from today", 3, {"Due >= " + start}},
    };
    for (const Case& c : cases) {
        std::vector<VyxCriteria> out;
        EXPECT_EQ(buildDocsSearch(&out, 46, c.rule, 0, 0, lib.source(c.libType, now)), S_OK) << c.what;
        EXPECT_EQ(shownAll(out), c.criteria) << c.what;
    }
    std::vector<VyxCriteria> out;
    EXPECT_EQ(buildDocsSearch(&out, 46, "no value type", 0, 0, lib.source(3, now)), E_FAIL);
    ASSERT_EQ(out.size(), 1u);   // one criterion without a value
    EXPECT_STREQ(out[0].achValue, "");
}

TEST(AutomationRules, AMonthAfterTheThirtyFirstOfJanuaryIsTheThirdOfMarch)
{
    // Operator 3 on 31 January 10:00 with one month added: the end of that
    // day moved into "31 February", which the C library makes 3 March.
    const LONG jan31 = localTime(2023, 1, 31, 10, 0, 0);
    const LONG got = adjustAsSpecified(adjustTimeForOperator(jan31, 3), 10, 1, 6);
    EXPECT_EQ(got, localTime(2023, 3, 3, 23, 59, 59));
    // Python's time.mktime normalises the same date the same way.
    FILE* p = popen("python3 -c \"import time; print(int(time.mktime((2023, 2, 31, 23, 59, 59, 0, 0, -1))))\"", "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    // popen succeeds as soon as the shell starts, so a machine without python3 shows up here, as
    // no output.
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    pclose(p);
    EXPECT_EQ(got, std::atol(line));
    struct Case {
        const char* what;
        LONG type;
        DWORD amount;
        LONG unit;
        LONG expect;
    };
    // Noon in mid-month keeps the month cases clear of day overflow, since every month has a 15th.
    const LONG base = localTime(2023, 11, 15, 12, 0, 0);
    // Type 10 adds, 9 subtracts and 0 ignores amount and unit. Days and weeks are checked as fixed
    // numbers of seconds, months and years as calendar dates at the same hour. Minus 11 and minus
    // 12 months straddle the year boundary: November less 11 is December of the year before.
    const Case cases[] = {
        {"none", 0, 3, 4, base},
        {"plus 2 days", 10, 2, 4, base + 2 * 86400},
        {"minus 1 week", 9, 1, 5, base - 604800},
        {"plus 3 months over the year's end", 10, 3, 6, localTime(2024, 2, 15, 12, 0, 0)},
        {"minus 12 months", 9, 12, 6, localTime(2022, 11, 15, 12, 0, 0)},
        {"minus 11 months", 9, 11, 6, localTime(2022, 12, 15, 12, 0, 0)},
        {"plus 2 years", 10, 2, 7, localTime(2025, 11, 15, 12, 0, 0)},
        {"an unknown unit", 10, 2, 8, base},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adjustAsSpecified(base, c.type, c.amount, c.unit), c.expect) << c.what;
}

TEST(AutomationTaskList, TasksJoinSplitAndNeverOverflow)
{
    std::string list;
    ASSERT_TRUE(appendTask(&list, 14, "A"));
    ASSERT_TRUE(appendTask(&list, 48, "B"));
    // A task is its kind, \x05 and its name, with \x04 between tasks. The literals are split
    // because a hex escape takes every hex digit after it: "\x05A" would be the single character
    // 0x5A.
    EXPECT_EQ(list, std::string("14\x05" "A\x04" "48\x05" "B"));
    LONG kind = 0;
    std::string name;
    ASSERT_TRUE(firstTask(list, &kind, &name));
    EXPECT_EQ(kind, 14);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(restOfList(list), std::string("48\x05" "B"));
    EXPECT_EQ(restOfList(restOfList(list)), "");
    // Plug-in A, then action B: A becomes current, B is left; A completed.
    Request r(3);
    r.setText(pr::kToDo, pr::kNameSize, list);
    // Moves the first task of the to-do list into the current type and name, and leaves the
    // remainder as the new list.
    setNextStep(&r);
    EXPECT_EQ(r.taskType(), 14);
    EXPECT_EQ(r.taskName(), "A");
    EXPECT_EQ(r.toDo(), std::string("48\x05" "B"));
    // Completing a task also clears the current one, so the type reads 0 afterwards.
    ASSERT_TRUE(addCurrentToCompleted(&r));
    EXPECT_EQ(r.completed(), std::string("14\x05" "A"));
    EXPECT_EQ(r.taskType(), 0);
    // A list that would pass 256 characters is refused whole, never cut.
    std::string full;
    int added = 0;
    while (appendTask(&full, 48, std::string(60, 'x')))
        ++added;
    // Each task takes 2 + 1 + 60 = 63 characters, so four with three separators make 255, and a
    // fifth would need 319.
    EXPECT_EQ(added, 4);
    EXPECT_LE(full.size(), kTaskListMax);
    // Three separators for four tasks show that the refused fifth left nothing behind, not even a
    // separator.
    EXPECT_EQ(std::count(full.begin(), full.end(), '\x04'), 3);
}

TEST(AutomationTasks, PluginAnswersAndTransitionPriorities)
{
    struct Case {
        LONG answer;
        LONG priority, command;
        unsigned message;
    };
    // Columns are answer, priority, command and message. Answer 0 asks for nothing and 1 is the
    // only one with command 9. The unknown 42 still gives command 5, but with no message and no
    // priority change.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 9, 11586}, {2, 0, 5, 11619}, {3, 2, 5, 11615}, {4, 4, 5, 11616},
                          {5, 5, 5, 11617}, {6, 6, 5, 11618}, {-1, 1, 5, 11614}, {42, 0, 5, 0}};
    for (const Case& c : cases) {
        const PluginAnswerEffect e = pluginAnswerEffect(c.answer);
        EXPECT_EQ(e.newPriority, c.priority) << c.answer;
        EXPECT_EQ(e.command, c.command) << c.answer;
        EXPECT_EQ(e.message, c.message) << c.answer;
    }
    // Only 4 and 6 map to themselves apart from 5; everything else, including the out-of-range 0
    // and 7, falls back to 5.
    const std::pair<LONG, LONG> priorities[] = {{1, 5}, {2, 5}, {3, 5}, {4, 4}, {5, 5}, {6, 6}, {7, 5}, {0, 5}};
    for (const auto& [process, lifecycle] : priorities)
        EXPECT_EQ(transitionPriority(process), lifecycle) << process;
}

TEST(AutomationTasks, AMissingXmlPlugInFailsWithEFailAndStaysUnloaded)
{
    ClientLib lib{};
    EXPECT_EQ(cmdXmlImport("Import", "a.xml", "", nullptr), E_FAIL) << "no library";
    // Neither by name nor beside the program.
    EXPECT_EQ(xmlImportWith("QanXMLNowhere.dll", "Import", "a.xml", "", &lib), E_FAIL);
    // The failed import must not have left a module that can be loaded under this name.
    EXPECT_FALSE(plat::loadModule("QanXMLNowhere.dll"));
    // The real plug-in, loaded for the task and let go after it: without
    // its import settings the task fails the same way.
    EXPECT_EQ(cmdXmlImport("No such import", "a.xml", "", &lib), E_FAIL);
}

} // namespace
