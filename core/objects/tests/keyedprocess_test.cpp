// Stored forms of the process configuration: holds, rules, rule sets,
// external actions, action sets and jobs.

#include "core/objects/tests/codectest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace codectest;
using namespace std::string_literals;

void fillSteps(StepEntry* steps, Filler& fill)
{
    for (std::size_t i = 0; i < kStepEntryCount; ++i) {
        fill(steps[i].achName);
        fill(steps[i].achText);
        steps[i].dwFlags = 0x7FFu - static_cast<DWORD>(i);   // bits 0 to 10
    }
}

std::unique_ptr<XActionCfg> externalAction(LONG type)
{
    Filler fill;
    auto cfg = newRecord<XActionCfg>(vyxDmObjTypeXActionCfg);
    fillBlocks(*cfg, fill);
    twoLines(cfg->achDescription);
    for (auto& name : cfg->names1)
        fill(name);
    fill(cfg->names2[0]);   // a list that stops early
    cfg->lValue = fill.number();
    cfg->lActionType = type;
    for (LONG& v : cfg->alCommon)
        v = fill.number();
    auto& a = cfg->action;
    switch (type) {
    case 1:
    case 2:
        for (LONG& v : a.numbers.alValues1)
            v = fill.number();
        a.numbers.shortValue = -12345;
        for (LONG& v : a.numbers.alValues2)
            v = fill.number();
        a.numbers.lValue = fill.number();
        break;
    case 3:
    case 5:
    case 7: fill(a.achName); break;
    case 4: fillSteps(a.steps, fill); break;
    case 6:
        a.group.dwFlags = 0x12;   // type 2 with bit 4: its steps are carried
        fill(a.group.achId);
        fill(a.group.achText);
        fillSteps(a.group.steps, fill);
        break;
    case 8:
        a.type8.lValue = fill.number();
        fill(a.type8.achText1);
        fill(a.type8.achText2);
        a.type8.lValue1 = fill.number();
        a.type8.lValue2 = fill.number();
        a.type8.lValue3 = fill.number();
        break;
    default:
        fill(a.program.achName);
        fill(a.program.achPath1);
        fill(a.program.achPath2);
        break;
    }
    return cfg;
}

TEST(KeyedProcess, DistinctiveRecordsRoundTrip)
{
    struct Case {
        std::string what;
        std::function<void(LONG)> run;
    };
    std::vector<Case> cases = {
        {"hold",
         [](LONG lib) {
             Filler fill;
             auto cfg = newRecord<HoldCfg>(vyxDmObjTypeHoldCfg);
             fillBlocks(*cfg, fill);
             twoLines(cfg->achDescription);
             cfg->lValue1 = fill.number();
             cfg->lValue2 = fill.number();
             fill(cfg->achText);
             expectRoundTrip(*cfg, lib, "hold");
         }},
        {"rule with a text operand",
         [](LONG lib) {
             Filler fill;
             auto cfg = newRecord<RuleCfg>(vyxDmObjTypeRuleCfg);
             fillBlocks(*cfg, fill);
             fill(cfg->achDescription);
             fill(cfg->achName);
             cfg->lValue1 = fill.number();
             cfg->lValue2 = fill.number();
             cfg->lValue3 = fill.number();
             cfg->lValue4 = fill.number();
             cfg->lForm = 1;
             fill(cfg->operand.achText);
             expectRoundTrip(*cfg, lib, "rule, form 1");
         }},
        {"rule with number operands",
         [](LONG lib) {
             Filler fill;
             auto cfg = newRecord<RuleCfg>(vyxDmObjTypeRuleCfg);
             fillBlocks(*cfg, fill);
             cfg->lForm = -2;
             cfg->operand.numbers.lNumber = fill.number();
             cfg->operand.numbers.dwNumber = 0xFFFFFFFFu;
             expectRoundTrip(*cfg, lib, "rule, form -2");
         }},
        {"rule set",
         [](LONG lib) {
             Filler fill;
             auto cfg = newRecord<RuleSetCfg>(vyxDmObjTypeRuleSetCfg);
             fillBlocks(*cfg, fill);
             twoLines(cfg->achDescription);
             cfg->count = kRuleSetEntryCount;
             for (auto& e : cfg->entries) {
                 fill(e.achRule);
                 e.lValue1 = fill.number();
                 e.lValue2 = fill.number();
                 e.lValue3 = -1;
             }
             expectRoundTrip(*cfg, lib, "rule set");
         }},
        {"action set",
         [](LONG lib) {
             Filler fill;
             auto cfg = newRecord<ActionSetCfg>(vyxDmObjTypeActionSetCfg);
             fillBlocks(*cfg, fill);
             twoLines(cfg->achDescription);
             for (LONG* v : {&cfg->lValue1, &cfg->lValue2, &cfg->lValue3, &cfg->lValue4, &cfg->lValue5, &cfg->lValue6})
                 *v = fill.number();
             cfg->count = 3;
             for (int i = 0; i < 3; ++i) {
                 fill(cfg->entries[i].achAction);
                 cfg->entries[i].lValue = fill.number();
             }
             fill(cfg->names1[0]);
             fill(cfg->names1[1]);
             for (auto& name : cfg->names2)
                 fill(name);
             expectRoundTrip(*cfg, lib, "action set");
         }},
        {"job",
         [](LONG lib) {
             Filler fill;
             auto cfg = newRecord<JobCfg>(vyxDmObjTypeJobCfg);
             fillBlocks(*cfg, fill);
             twoLines(cfg->achDescription);
             for (LONG& v : cfg->alValues)
                 v = fill.number();
             fill(cfg->achText);
             fill(cfg->achName1);
             fill(cfg->achName2);
             fill(cfg->achName3);
             fill(cfg->achName4);
             fill(cfg->achName5);
             cfg->lValue1 = fill.number();
             cfg->lValue2 = fill.number();
             cfg->lValue3 = fill.number();
             for (auto& name : cfg->names1)
                 fill(name);
             fill(cfg->names2[0]);
             expectRoundTrip(*cfg, lib, "job");
         }},
    };
    for (LONG type = 1; type <= 10; ++type)
        cases.push_back({"external action type " + std::to_string(type), [type](LONG lib) {
                             auto cfg = externalAction(type);
                             expectRoundTrip(*cfg, lib, "external action type " + std::to_string(type));
                         }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.run(vyxLibTypeBrixomDS);
    }
}

TEST(KeyedProcess, WrittenFormsByteForByte)
{
    auto ruleSet = newRecord<RuleSetCfg>(vyxDmObjTypeRuleSetCfg);
    vyxutil_utlSafeStrcpy(ruleSet->hdr.achName, "RS");
    vyxutil_utlSafeStrcpy(ruleSet->achDescription, "Two\r\nlines");
    ruleSet->count = 2;
    ruleSet->entries[0] = {"Approve", {}, 1, -2, 3};
    ruleSet->entries[1] = {"Reject", {}, 0, 4294967, 7};
    EXPECT_EQ(storedText(*ruleSet),
              "1\x05RS\x04" "2\x05 \x04" "9\x05 \x04" "10\x05" "0\x04" "11\x05" "0\x04" "12\x05" "0\x04"
              "13\x05" "0\x04" "14\x05" "0\x04" "20\x05 \x04" "21\x05" "0\x04"
              "30\x05Two\x06lines\x04"
              "40\x05\x06" "Approve\x07" "1\x07-2\x07" "3\x07\x06Reject\x07" "0\x07" "4294967\x07" "7\x07\x04"s);
    ruleSet->count = 0;
    EXPECT_EQ(ownFieldsOf(storedText(*ruleSet)), (std::vector<std::string>{"30=Two{lines", "40= "}));

    // A rule writes the text operand or the two numbers, by its form.
    auto rule = newRecord<RuleCfg>(vyxDmObjTypeRuleCfg);
    vyxutil_utlSafeStrcpy(rule->hdr.achName, "R");
    vyxutil_utlSafeStrcpy(rule->achName, "Due");
    rule->lForm = 1;
    vyxutil_utlSafeStrcpy(rule->operand.achText, "Expiry");
    EXPECT_EQ(ownFieldsOf(storedText(*rule)), (std::vector<std::string>{"30= ", "40=Due", "41=0", "42=0", "43=0",
                                                                         "44=0", "45=1", "46=Expiry"}));
    rule->lForm = 2;
    rule->operand.numbers = {-5, 4000000000u};
    EXPECT_EQ(ownTagsOf(storedText(*rule)), (std::vector<LONG>{30, 40, 41, 42, 43, 44, 45, 47, 48}));
    EXPECT_EQ(ownFieldsOf(storedText(*rule)).back(), "48=4000000000");

    // External action: the fields that do not depend on the type come before it.
    auto action = newRecord<XActionCfg>(vyxDmObjTypeXActionCfg);
    action->lActionType = 8;
    vyxutil_utlSafeStrcpy(action->names1[0], "Scan");
    vyxutil_utlSafeStrcpy(action->names1[2], "ignored after an empty name");
    EXPECT_EQ(ownTagsOf(storedText(*action)),
              (std::vector<LONG>{30, 170, 32, 31, 40, 41, 42, 45, 43, 44, 160, 161, 162, 163, 164, 165}));

    auto job = newRecord<JobCfg>(vyxDmObjTypeJobCfg);
    EXPECT_EQ(ownTagsOf(storedText(*job)), (std::vector<LONG>{30, 31, 32, 48, 46, 47, 49, 40, 52, 41, 45, 42, 43, 50,
                                                               44, 53, 51, 60, 61, 62, 63, 64, 65}));
    auto actionSet = newRecord<ActionSetCfg>(vyxDmObjTypeActionSetCfg);
    actionSet->count = 1;
    actionSet->entries[0] = {"Notify", {}, -9};
    EXPECT_EQ(ownFieldsOf(storedText(*actionSet)),
              (std::vector<std::string>{"30= ", "31=0", "40=0", "41=0", "44=0", "42=0", "43=0", "50={Notify|-9|"}));
}

TEST(KeyedProcess, DamagedTextIsBoundedOrRefused)
{
    // The hold text is bounded to its field.
    const std::string longText(400, 'h');
    auto hold = readText<HoldCfg>(vyxDmObjTypeHoldCfg, "42\x05" + longText + "\x04" "40\x05" "7\x04");
    EXPECT_EQ(std::string(hold->achText), longText.substr(0, 259));
    EXPECT_EQ(hold->lValue1, 7);
    EXPECT_EQ(hold->achDescription[0], '\0');

    // Rule sets: at most ten entries, and reading stops at an incomplete one.
    std::string twelve = "40\x05";
    for (int i = 0; i < 12; ++i)
        twelve += "\x06R" + std::to_string(i) + "\x07" "1\x07" "2\x07" "3\x07";
    auto ruleSet = readText<RuleSetCfg>(vyxDmObjTypeRuleSetCfg, twelve + "\x04");
    EXPECT_EQ(ruleSet->count, 10);
    EXPECT_STREQ(ruleSet->entries[9].achRule, "R9");
    ruleSet = readText<RuleSetCfg>(vyxDmObjTypeRuleSetCfg, "40\x05\x06" "A\x07" "1\x07" "2\x07" "3\x07\x06" "B\x07" "1\x07\x06" "C\x07" "1\x07" "2\x07" "3\x07\x04");
    EXPECT_EQ(ruleSet->count, 1);
    EXPECT_EQ(ruleSet->entries[1].achRule[0], '\0');

    // External actions: a type outside 1 to 10 fails the read, except 0, the
    // type of a new action, which has no fields of its own; fields that
    // depend on the type are not taken before it.
    readText<XActionCfg>(vyxDmObjTypeXActionCfg, "30\x05" "d\x04" "31\x05" "11\x04", 2, E_FAIL);
    readText<XActionCfg>(vyxDmObjTypeXActionCfg, "31\x05" "-1\x04", 2, E_FAIL);
    auto untyped = readText<XActionCfg>(vyxDmObjTypeXActionCfg, "31\x05" "0\x04" "40\x05" "5\x04" "150\x05" "x\x04");
    EXPECT_EQ(untyped->lActionType, 0);
    EXPECT_EQ(untyped->alCommon[0], 5);
    EXPECT_EQ(untyped->action.achName[0], '\0');
    auto action = readText<XActionCfg>(vyxDmObjTypeXActionCfg,
                                       "40\x05" "5\x04" "150\x05" "early\x04" "31\x05" "7\x04" "41\x05" "6\x04"
                                       "150\x05" "late\x04" "32\x05" "9\x04");
    EXPECT_EQ(action->alCommon[0], 0);
    EXPECT_EQ(action->alCommon[1], 6);
    EXPECT_STREQ(action->action.achName, "late");
    EXPECT_EQ(action->lValue, 0) << "tag 32 belongs before the type";

    // Lists of three texts: the first field goes to the first empty item,
    // the text ends at 0x06 or 0x07, a fourth is ignored.
    auto job = readText<JobCfg>(vyxDmObjTypeJobCfg, "80\x05\x06" "a\x07junk\x04" "80\x05" "b\x06" "c\x04"
                                                    "80\x05" "c\x04" "80\x05" "d\x04");
    EXPECT_STREQ(job->names1[0], "a");
    EXPECT_STREQ(job->names1[1], "b");
    EXPECT_STREQ(job->names1[2], "c");

    // A control byte in an entry's name is refused; the record stays as it was.
    auto actionSet = newRecord<ActionSetCfg>(vyxDmObjTypeActionSetCfg);
    actionSet->count = 1;
    vyxutil_utlSafeStrcpy(actionSet->entries[0].achAction, "Bad\x07name");
    StoredForm form;
    storeAndRead(form, *actionSet, vyxLibTypeBrixomDS, kDataObjControlCharRefused);
    EXPECT_EQ(ownTagsOf(form.text()), (std::vector<LONG>{30, 31, 40, 41, 44, 42, 43})) << "only that field is left out";
    // A count beyond the array writes the array, no more.
    actionSet->count = 300;
    actionSet->entries[0].achAction[3] = '_';
    EXPECT_EQ(ownFieldsOf(storedText(*actionSet))[7].substr(0, 12), "50={Bad_name");
}

} // namespace
