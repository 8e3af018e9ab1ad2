// services/rendition/tests/rnrules_test.cpp — the rendition service's rules
// that are plain functions: the program folder on PATH, what plug-in
// answers do to a request, the security rules of a new rendition document,
// group rules, the folder of a folder output and the parents of
// compound-document links.

#include "services/rendition/rnprc.h"

#include "core/util/safestring.h"

#include <gtest/gtest.h>

#include <map>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/testing.h"

namespace fs = std::filesystem;

using namespace rn;

// The path is a list split at semicolons, and the folder counts as present only as a whole entry.
// The text of /opt/qan/bin also occurs in /opt/qan/bin2, so a plain substring search would wrongly
// leave the folder out. An empty path becomes the folder alone, and a path already ending in a
// separator gets no second one.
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

// An answer outside -1 to 6, here 7 and -2, keeps state 0 and carries no message but still gives
// command 5. It must not fall together with answer 0, whose command is 0.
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

// Packs a rule or a list entry into one access word: the kind in the lowest bits, the level above
// it, the operation from bit 6 up. Operation 11 adds 11 << 6 = 704. Nothing is masked here, so a
// part too large for its bits would spill into the next one.
AccessEntry entry(const std::string& name, DWORD kind, DWORD level, DWORD operation = 0)
{
    AccessEntry e{};
    vyxutil_utlSafeStrcpy(e.achName, sizeof e.achName, name.c_str());
    e.dwAccess = kind | (level << kAccessEntryLevelShift) | (operation << 6);
    return e;
}

// Writes each entry as name:kind:level and a space, so one string comparison checks content and
// order together. The operation bits are left out, and the expected texts need their trailing
// space.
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
    // Kind 1 is a user and kind 2 a group, as operations 3 and 5 show. The levels 2, 3 and 3 let
    // operation 11 hit a group and a user at once: Eng and bob drop from 3 to the rule's 1, while
    // ann at level 2 stays.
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
        // The rule changes the list in place, so each case needs its own copy; otherwise an entry
        // removed by one case would be missing in the next.
        std::vector<AccessEntry> list = start;
        applySecurityRule(list, c.rule);
        EXPECT_EQ(listed(list), c.expected) << c.what;
    }
}

// The first text is the group's, the second the rule's. Match kind 1 looks for the rule's text
// inside the group's, so "draw" is found in "Drawing"; kind 0 wants the whole text equal.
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
    // Searches again from the start after each replacement, so a variable whose value contained
    // its own name would loop forever.
    const auto expandEnv = [&](const std::string& t) {
        std::string out = t;
        for (const auto& [k, v] : environment)
            for (std::size_t at = out.find(k); at != std::string::npos; at = out.find(k))
                out.replace(at, k.size(), v);
        return out;
    };
    std::map<std::string, std::string> profile = {{"%Project%", "P-100"}};
    // Reads the profile by reference, so values changed between the checks below take effect. An
    // unknown field comes back as it was given, which is why %Unknown% stays in the last path.
    const auto expandFields = [&](const std::string& field) {
        const auto found = profile.find(field);
        return found == profile.end() ? field : found->second;
    };
    EXPECT_EQ(outputFolder("%OUT%/pdf/%Project%", expandEnv, expandFields).value_or("<refused>"), "/srv/out/pdf/P-100");
    // A variable whose value is a property field is expanded in that order.
    profile["%Project%"] = "P-200";
    EXPECT_EQ(outputFolder("%OUT%/%Project%/x", expandEnv, expandFields).value_or("<refused>"), "/srv/out/P-200/x");
    // The values cover steps upward, absolute paths, a drive letter and backslashes used as
    // separators. "a/../../b" begins inside the folder but climbs one level more than it went
    // down, so looking only at the start of a value would not be enough.
    for (const char* hostile : {"../../etc", "/etc", "a/../../b", "C:\\Windows", "..", "x\\..\\..\\y"}) {
        profile["%Project%"] = hostile;
        std::string refused;
        EXPECT_FALSE(outputFolder("%OUT%/%Project%", expandEnv, expandFields, &refused)) << hostile;
        // The refusal gives the value exactly as the profile holds it, not the expanded path.
        EXPECT_EQ(refused, hostile) << "the refusal names the value";
    }
    // Two dots within a longer name are no step upward; only a path part that is exactly ".." is,
    // so searching the value for ".." would refuse too much.
    profile["%Project%"] = "a..b";
    EXPECT_EQ(outputFolder("%OUT%/%Project%", expandEnv, expandFields).value_or("<refused>"), "/srv/out/a..b");
    EXPECT_EQ(outputFolder("/srv/%Unknown%", expandEnv, expandFields).value_or("<refused>"), "/srv/%Unknown%");
}

// Others may write to an output folder: a link put there, named by a value,
// leads no rendition out of it; nor do values that only together make "..".
TEST(RenditionFolders, ALinkOrAJoinOfValuesLeadingOutOfTheFolderIsRefused)
{
    // Real folders and links are needed here, since where a link leads can't be told from the text
    // of the path.
    const fs::path root = qantest::freshFolder("rendition-links");
    const fs::path out = root / "out", elsewhere = root / "elsewhere";
    fs::create_directories(out / "inner");
    fs::create_directories(elsewhere / "sub");
    fs::create_directory_symlink(elsewhere, out / "away");
    fs::create_directory_symlink(out / "inner", out / "within");
    // A relative target counts from the folder holding the link, so this one leads to
    // root/elsewhere, just as the absolute link does.
    fs::create_directory_symlink("../elsewhere", out / "relative-away");
    const auto expandEnv = [](const std::string& t) { return t; };
    std::map<std::string, std::string> profile;
    const auto expandFields = [&](const std::string& field) {
        const auto found = profile.find(field);
        return found == profile.end() ? field : found->second;
    };
    const std::string base = out.string() + "/";
    // Two cases hold values that are harmless one by one: "." and "." join to "..", and "." before
    // the configured "./x" gives "../x". They are caught only if the check looks at the text after
    // all values are put in.
    struct Case {
        const char* what;
        std::string configured;
        std::map<std::string, std::string> values;
        bool refused;
    } cases[] = {
        {"a link out", base + "%P%", {{"%P%", "away"}}, true},
        {"below a link out", base + "%P%/pdf", {{"%P%", "away/sub"}}, true},
        {"a relative link out", base + "%P%", {{"%P%", "relative-away"}}, true},
        {"two values making ..", base + "%A%%B%/x", {{"%A%", "."}, {"%B%", "."}}, true},
        {"a value and the text after it making ..", base + "%A%./x", {{"%A%", "."}}, true},
        {"a link that stays inside", base + "%P%/pdf", {{"%P%", "within"}}, false},
        {"a folder not made yet", base + "%P%/%Q%", {{"%P%", "new"}, {"%Q%", "deeper"}}, false},
        {"a value with backslashes", base + "%P%", {{"%P%", "a\\b"}}, false},
        {"a name that only begins with dots", base + "%P%", {{"%P%", "..hidden"}}, false},
    };
    for (const Case& c : cases) {
        // Must come before the call, because expandFields looks the values up in this map.
        profile = c.values;
        std::string refused;
        const auto folder = outputFolder(c.configured, expandEnv, expandFields, &refused);
        EXPECT_EQ(!folder, c.refused) << c.what << ": " << folder.value_or("<refused>");
        // The refusal text is filled exactly when no folder is returned, so an accepted folder
        // must leave it empty.
        EXPECT_EQ(refused.empty(), !c.refused) << c.what << ": the refusal names the values";
    }
    // The configuration's own folder may be a link: it is where the values go.
    fs::create_directory_symlink(out, root / "configured");
    profile = {{"%P%", "inner"}};
    EXPECT_TRUE(outputFolder((root / "configured").string() + "/%P%", expandEnv, expandFields));
    // The case below the link would end in elsewhere/sub/pdf. Had any call created folders on the
    // way to its answer, that one would show up here.
    EXPECT_TRUE(fs::is_empty(elsewhere / "sub"));
}

TEST(RenditionParents, EachParentOnceInLinkOrderSkippedLinksLeftOut)
{
    const auto id = [](const char* text) {
        DocId d{};
        vyxutil_utlSafeStrcpy(d.achFileName, sizeof d.achFileName, text);
        return d;
    };
    // The flag marks a link to skip: B is left out though it occurs once, and the second A is
    // dropped as a repeat, which leaves A and C.
    const std::vector<ParentLink> links = {{id("A"), false}, {id("B"), true}, {id("A"), false}, {id("C"), false}};
    // The caller supplies the comparison of two documents; here the file name alone decides.
    const auto parents = distinctParents(links, [](const DocId& a, const DocId& b) {
        return std::string(a.achFileName) == b.achFileName;
    });
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_STREQ(parents[0].achFileName, "A");
    EXPECT_STREQ(parents[1].achFileName, "C");
}

// The settings word holds the size in its lowest three bits, the depth from bit 3, a black
// background at bit 6 and the section choice from bit 9. So 5 | (3u << 3) gives 300 by 200 at
// depth 8. Section choices 1, 2 and 3 mean 4, 9 and 16 sections. In the mask, bit 0 asks for the
// whole picture and bit n for section n: 0x0A has bits 1 and 3, hence the runs {1, 3}. With choice
// 0 or the unknown 5 there are no sections, and the whole picture is made whatever the mask says.
TEST(RenditionPictures, ThumbnailSettingsGiveSizesDepthsAndSections)
{
    struct Case {
        DWORD settings, mask;
        int width, height, depth;
        const char* background;
        int sections;
        bool whole;
        std::vector<int> runs;
    } cases[] = {
        {0, 0, 64, 64, 1, "255,255,255", 0, true, {}},
        {5 | (3u << 3), 0, 300, 200, 8, "255,255,255", 0, true, {}},
        {2 | (2u << 3) | (1u << 6), 0, 256, 256, 4, "0,0,0", 0, true, {}},
        {1 | (2u << 9), 0x0A, 128, 128, 1, "255,255,255", 9, false, {1, 3}},
        {1u << 9, 0x01, 64, 64, 1, "255,255,255", 4, true, {}},
        {3u << 9, 0x1FFFF, 64, 64, 1, "255,255,255", 16, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {5u << 9, 0x02, 64, 64, 1, "255,255,255", 0, true, {}},
    };
    for (const Case& c : cases) {
        const ThumbnailPlan p = thumbnailPlan(c.settings, c.mask);
        EXPECT_EQ(p.width, c.width) << c.settings;
        EXPECT_EQ(p.height, c.height) << c.settings;
        EXPECT_EQ(p.colorDepth, c.depth) << c.settings;
        EXPECT_EQ(p.background, c.background) << c.settings;
        EXPECT_EQ(p.sections, c.sections) << c.settings;
        EXPECT_EQ(p.whole, c.whole) << c.settings;
        EXPECT_EQ(p.sectionRuns, c.runs) << c.settings;
    }
}

TEST(RenditionPictures, CommandFileKeysInTheirOrder)
{
    const auto keysOf = [](const KeyValues& kv) {
        std::vector<std::string> keys;
        for (const auto& [k, v] : kv)
            keys.push_back(k);
        return keys;
    };
    const KeyValues thumb = thumbnailCommonKeys("/w/a.pdf", thumbnailPlan(5 | (3u << 3), 0));
    EXPECT_EQ(keysOf(thumb), (std::vector<std::string>{"SourceFile", "Width", "Height", "ColorDepth",
                                                      "BackgroundColor", "Format", "SubFormat"}));
    EXPECT_EQ(thumb[3].second, "8");
    const KeyValues tif = tifKeys("/w/a.pdf", "/w/a.TIF", 512, 256, 3);
    EXPECT_EQ(keysOf(tif), (std::vector<std::string>{"SourceFile", "OutputFile", "Width", "Height", "ColorDepth",
                                                    "BackgroundColor", "Format", "SubFormat", "Debug", "NumSections",
                                                    "Section"}));
    // Picks the keys by position, which the order check just above has established. The last
    // argument, 3, arrives as SubFormat.
    EXPECT_EQ((KeyValues{tif[2], tif[3], tif[4], tif[6], tif[7]}),
              (KeyValues{{"Width", "512"}, {"Height", "256"}, {"ColorDepth", "1"}, {"Format", "1"}, {"SubFormat", "3"}}));

    // Only a dot after the last slash begins an extension: the one in the folder /w.d stays, and
    // a.b.ps loses just its last part.
    struct Name {
        const char* path;
        const char* extension;
        const char* expected;
    } names[] = {{"/w/plan.dwg", "TIF", "/w/plan.TIF"}, {"/w/plan", "PDF", "/w/plan.PDF"},
                 {"/w.d/plan", "PS", "/w.d/plan.PS"}, {"/w/a.b.ps", "PDF", "/w/a.b.PDF"}};
    for (const Name& n : names)
        EXPECT_EQ(withExtension(n.path, n.extension), n.expected) << n.path;
}

TEST(RenditionPictures, TifSizeRulesTakeTheFirstMatch)
{
    // Zeroed, so entries the test doesn't fill have no attribute and are passed over like rule 0.
    RendFileEntry rules[kRendFileEntryCount] = {};
    // Kind 0 asks for an equal value and kind 1 for a contained one, both ignoring case.
    const auto rule = [&](int i, const char* attribute, const char* value, LONG kind, LONG w, LONG h) {
        vyxutil_utlSafeStrcpy(rules[i].achText1, sizeof rules[i].achText1, attribute);
        vyxutil_utlSafeStrcpy(rules[i].achText2, sizeof rules[i].achText2, value);
        rules[i].lValue1 = kind;
        rules[i].lValue2 = w;
        rules[i].lValue3 = h;
    };
    rule(0, "", "x", 0, 1, 1);                 // no attribute: passed over
    // The rule's empty value equals the empty text returned for the missing attribute, so without
    // the pass-over this rule would win with 2 by 2.
    rule(1, "Missing", "", 0, 2, 2);           // no value in the profile: passed over
    rule(2, "Size", "A0 Sheet", 0, 1000, 700);
    rule(3, "Size", "A0", 1, 900, 600);
    const std::map<std::string, std::string> profile = {{"Size", "a0 sheet"}, {"Kind", "drawing"}};
    const auto valueOf = [&](const std::string& name) {
        auto it = profile.find(name);
        return it == profile.end() ? std::string() : it->second;
    };
    // Rule 3 would match too, as "a0 sheet" contains "A0", but rule 2 stands before it.
    EXPECT_EQ(tifSizeFromRules(rules, kRendFileEntryCount, valueOf), std::make_pair(1000, 700));
    rule(2, "Size", "A1 Sheet", 0, 1000, 700);
    EXPECT_EQ(tifSizeFromRules(rules, kRendFileEntryCount, valueOf), std::make_pair(900, 600));
    // "draw" is only part of "drawing", and kind 0 wants equality, so no rule is left and there is
    // no size.
    rule(3, "Kind", "draw", 0, 900, 600);
    EXPECT_EQ(tifSizeFromRules(rules, kRendFileEntryCount, valueOf), std::nullopt);
}

TEST(RenditionPdf, WatermarkKeysStopAtTheFirstEmptyValue)
{
    RendChannel entries[kRendChannelCount] = {};
    // Every number differs, so two fields swapped on their way to the keys would show in the
    // comparison.
    const auto entry = [&](int i, const char* value) {
        vyxutil_utlSafeStrcpy(entries[i].achName1, sizeof entries[i].achName1, value);
        vyxutil_utlSafeStrcpy(entries[i].achName2, sizeof entries[i].achName2, "Arial");
        entries[i].dwFlags = 0x8;
        entries[i].lValue1 = 255;   // colour
        entries[i].lValue2 = 2;     // start page
        entries[i].lValue3 = 4;     // end page
        entries[i].lValue6 = 35;    // opacity
        entries[i].lValue7 = 45;    // angle
        entries[i].lValue4 = 10;    // x
        entries[i].lValue5 = 90;    // y
        entries[i].lValue8 = 24;    // size
    };
    // Entry 2 stays empty, so the keys end after two entries of 12 keys each, 24 in all, and entry
    // 3 is not reached although it is filled.
    entry(0, "DRAFT %DcTitle%");
    entry(1, "Second");
    entry(3, "After the gap");
    const KeyValues keys = watermarkKeys(entries, kRendChannelCount, [](const std::string& t) {
        std::string out = t;
        const std::size_t at = out.find("%DcTitle%");
        if (at != std::string::npos)
            out.replace(at, 9, "pump");
        return out;
    });
    ASSERT_EQ(keys.size(), 24u);
    const KeyValues first(keys.begin(), keys.begin() + 12);
    EXPECT_EQ(first, (KeyValues{{"Value_0", "DRAFT pump"}, {"Type_0", "0"}, {"PageRange_0", "1"},
                                {"PageXLocation_0", "10"}, {"PageYLocation_0", "90"}, {"TextColor_0", "255"},
                                {"TextAngle_0", "45"}, {"Opacity_0", "35"}, {"StartPage_0", "2"},
                                {"EndPage_0", "4"}, {"Font_0", "Arial"}, {"FontSize_0", "24"}}));
    EXPECT_EQ(keys[12], (std::pair<std::string, std::string>{"Value_1", "Second"}));
    // With the first value gone the result is empty, even though entry 1 still holds a text.
    entries[0].achName1[0] = '\0';
    EXPECT_TRUE(watermarkKeys(entries, kRendChannelCount, [](const std::string& t) { return t; }).empty());
}

TEST(RenditionPrograms, AProgramPastItsTimeIsEnded)
{
    const fs::path pidFile = qantest::freshFolder("past-time") / "pid";
    // It ignores the request to end, so it must be killed; left alone it
    // would run two minutes.
    const auto start = std::chrono::steady_clock::now();
    // The shell writes its own process id first, so the test can look for it later. The empty trap
    // makes it ignore TERM, and the sleep it starts inherits that.
    const ProgramRun run = runWithTimeLimit(
        {"/bin/sh", "-c", "echo $$ > '" + pidFile.string() + "'; trap '' TERM; sleep 120"}, 1, 200);
    EXPECT_EQ(run.startError, 0u);
    EXPECT_TRUE(run.timedOut);
    // Far below the 120 seconds of the sleep, so the call cannot have simply waited for the
    // program to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    int pid = 0;
    std::ifstream(pidFile) >> pid;
    // Stays 0 if the file is missing or empty; going on would look up a process that was never
    // started.
    ASSERT_GT(pid, 0);
    // Gone, or a corpse not yet reaped: the program does not go on.
    const auto running = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // No stat file means the process is gone. The name in parentheses may itself contain
        // spaces or a parenthesis, so the state letter is looked for after the last one.
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            return false;
        return line.substr(line.rfind(')') + 1, 3) != " Z ";
    };
    // Allows up to 3000 waits of 10 ms, about 30 seconds, for the process to disappear after the
    // kill.
    for (int i = 0; i < 3000 && running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(running()) << "the program went on after its time";

    const ProgramRun quick = runWithTimeLimit({"/bin/sh", "-c", "exit 3"}, 5, 200);
    EXPECT_FALSE(quick.timedOut);
    EXPECT_EQ(quick.exitCode, 3u);
    // A program that cannot be started shows in startError, apart from the exit code of one that
    // ran.
    EXPECT_NE(runWithTimeLimit({"/nonexistent/program"}, 5, 200).startError, 0u);
}
