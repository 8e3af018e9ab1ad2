// services/rendition/tests/rnrules_test.cpp — the rendition service's rules
// that are plain functions: the program folder on PATH, what plug-in
// answers do to a request, the security rules of a new rendition document,
// group rules, the folder of a folder output and the parents of
// compound-document links.

#include "services/rendition/rnprc.h"

#include "core/util/safestring.h"

#include <gtest/gtest.h>

#include <map>

using namespace rn;

TEST(RenditionPath, TheProgramFolderIsAddedOnlyWhenMissing)
{
    const std::string folder = "/opt/qan/bin";
    struct Case {
        const char* what;
        std::string path;
        std::string expected;
    } cases[] = {
        {"absent", "", folder},
        {"there with a separator", "/usr/bin;/opt/qan/bin;/bin", "/usr/bin;/opt/qan/bin;/bin"},
        {"there at the end", "/usr/bin;/opt/qan/bin", "/usr/bin;/opt/qan/bin"},
        {"only a longer folder", "/opt/qan/bin2", "/opt/qan/bin2;/opt/qan/bin"},
        {"ends with a separator", "/usr/bin;", "/usr/bin;/opt/qan/bin"},
        {"the longer folder first, then the folder", "/opt/qan/bin2;/opt/qan/bin", "/opt/qan/bin2;/opt/qan/bin"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathWithFolder(c.path, folder), c.expected) << c.what;
}

TEST(RenditionPlugins, EachAnswerSetsTheStateMessageAndCommand)
{
    struct Case {
        LONG result;
        LONG state;
        unsigned message;
        LONG command;
    } cases[] = {
        {0, 0, 0, 0},     {-1, 1, 11614, 5}, {1, 0, 11586, 9}, {2, 0, 11619, 5},  {3, 2, 11615, 5},
        {4, 4, 11616, 5}, {5, 5, 11617, 5},  {6, 6, 11618, 5}, {7, 0, 0, 5},      {-2, 0, 0, 5},
    };
    for (const Case& c : cases) {
        const PluginAnswer a = pluginAnswer(c.result);
        EXPECT_EQ(a.state, c.state) << c.result;
        EXPECT_EQ(a.message, c.message) << c.result;
        EXPECT_EQ(a.command, c.command) << c.result;
    }
}

namespace {

AccessEntry entry(const std::string& name, DWORD kind, DWORD level, DWORD operation = 0)
{
    AccessEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, name.c_str());
    e.dwAccess = kind | (level << kAccessEntryLevelShift) | (operation << 6);
    return e;
}

std::string listed(const std::vector<AccessEntry>& list)
{
    std::string out;
    for (const AccessEntry& e : list)
        out += std::string(e.achName) + ":" + std::to_string(e.dwAccess & kAccessEntryKindMask) + ":" +
               std::to_string((e.dwAccess & kAccessEntryLevelMask) >> kAccessEntryLevelShift) + " ";
    return out;
}

} // namespace

TEST(RenditionSecurity, EveryRuleOperationChangesTheListAsItSays)
{
    const std::vector<AccessEntry> start = {entry("ann", 1, 2), entry("Eng", 2, 3), entry("bob", 1, 3)};
    struct Case {
        const char* what;
        AccessEntry rule;
        std::string expected;
    } cases[] = {
        {"0 nothing", entry("ann", 1, 4, 0), "ann:1:2 Eng:2:3 bob:1:3 "},
        {"1 replaces the same principal and kind, ignoring case", entry("ANN", 1, 4, 1), "ANN:1:4 Eng:2:3 bob:1:3 "},
        {"1 appends beside another kind", entry("ann", 2, 1, 1), "ann:1:2 Eng:2:3 bob:1:3 ann:2:1 "},
        {"2 removes the principal", entry("eng", 2, 0, 2), "ann:1:2 bob:1:3 "},
        {"2 keeps another kind", entry("eng", 1, 0, 2), "ann:1:2 Eng:2:3 bob:1:3 "},
        {"3 removes every user", entry("", 0, 0, 3), "Eng:2:3 "},
        {"4 as 3", entry("", 0, 0, 4), "Eng:2:3 "},
        {"5 removes every group", entry("", 0, 0, 5), "ann:1:2 bob:1:3 "},
        {"6 as 5", entry("", 0, 0, 6), "ann:1:2 bob:1:3 "},
        {"7 nothing", entry("ann", 1, 0, 7), "ann:1:2 Eng:2:3 bob:1:3 "},
        {"11 level 3 becomes the rule's", entry("", 0, 1, 11), "ann:1:2 Eng:2:1 bob:1:1 "},
        {"15 removes level 2", entry("", 0, 0, 15), "Eng:2:3 bob:1:3 "},
        {"18 nothing", entry("", 0, 0, 18), "ann:1:2 Eng:2:3 bob:1:3 "},
    };
    for (const Case& c : cases) {
        std::vector<AccessEntry> list = start;
        applySecurityRule(list, c.rule);
        EXPECT_EQ(listed(list), c.expected) << c.what;
    }
}

TEST(RenditionGroups, RulesMatchEqualOrContainedIgnoringCase)
{
    EXPECT_TRUE(groupRuleMatches("Drawing", "draw", 1));
    EXPECT_FALSE(groupRuleMatches("Drawing", "draw", 0));
    EXPECT_TRUE(groupRuleMatches("DRAWING", "drawing", 0));
    EXPECT_FALSE(groupRuleMatches("Plan", "draw", 1));
    EXPECT_FALSE(groupRuleMatches("Drawing", "draw", 2)) << "an unknown match kind matches nothing";
}

TEST(RenditionFolders, EnvironmentFirstThenPropertiesConfinedToTheFolder)
{
    const std::map<std::string, std::string> environment = {{"%OUT%", "/srv/out"}};
    const auto expandEnv = [&](const std::string& t) {
        std::string out = t;
        for (const auto& [k, v] : environment)
            for (std::size_t at = out.find(k); at != std::string::npos; at = out.find(k))
                out.replace(at, k.size(), v);
        return out;
    };
    std::map<std::string, std::string> profile = {{"%Project%", "P-100"}};
    const auto expandFields = [&](const std::string& field) {
        const auto found = profile.find(field);
        return found == profile.end() ? field : found->second;
    };
    EXPECT_EQ(outputFolder("%OUT%/pdf/%Project%", expandEnv, expandFields).value_or("<refused>"), "/srv/out/pdf/P-100");
    // A variable whose value is a property field is expanded in that order.
    profile["%Project%"] = "P-200";
    EXPECT_EQ(outputFolder("%OUT%/%Project%/x", expandEnv, expandFields).value_or("<refused>"), "/srv/out/P-200/x");
    for (const char* hostile : {"../../etc", "/etc", "a/../../b", "C:\\Windows", "..", "x\\..\\..\\y"}) {
        profile["%Project%"] = hostile;
        EXPECT_FALSE(outputFolder("%OUT%/%Project%", expandEnv, expandFields)) << hostile;
    }
    profile["%Project%"] = "a..b";
    EXPECT_EQ(outputFolder("%OUT%/%Project%", expandEnv, expandFields).value_or("<refused>"), "/srv/out/a..b");
    EXPECT_EQ(outputFolder("/srv/%Unknown%", expandEnv, expandFields).value_or("<refused>"), "/srv/%Unknown%");
}

TEST(RenditionParents, EachParentOnceInLinkOrderSkippedLinksLeftOut)
{
    const auto id = [](const char* text) {
        DocId d{};
        vyxutil_utlSafeStrcpy(d.achFileName, sizeof d.achFileName, text);
        return d;
    };
    const std::vector<ParentLink> links = {{id("A"), false}, {id("B"), true}, {id("A"), false}, {id("C"), false}};
    const auto parents = distinctParents(links, [](const DocId& a, const DocId& b) {
        return std::string(a.achFileName) == b.achFileName;
    });
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_STREQ(parents[0].achFileName, "A");
    EXPECT_STREQ(parents[1].achFileName, "C");
}
