// services/rendition/rnrules.cpp — the rules of the rendition service that
// are plain functions of their inputs: the program folder on PATH, what a
// plug-in's answer does to its request, the security rules of a new
// rendition document, group rules, the folder of a folder output and the
// distinct parents of compound-document links.

#include "services/rendition/rnprc.h"

#include "platform/file.h"
#include "platform/process.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cctype>
#include <strings.h>
#include <vector>

namespace rn {

namespace fs = std::filesystem;

std::string pathWithFolder(const std::string& path, const std::string& folder)
{
    if (path.empty())
        return folder;
    std::string working = path;
    if (working.back() != ';')
        working += ';';
    for (std::size_t at = working.find(folder); at != std::string::npos; at = working.find(folder, at + 1)) {
        const std::size_t end = at + folder.size();
        if (end == working.size() || working[end] == ';')
            return path;
    }
    return working + folder;
}

PluginAnswer pluginAnswer(LONG result)
{
    struct Row {
        LONG result;
        PluginAnswer answer;
    };
    static constexpr Row kRows[] = {
        {0, {0, 0, 0}},
        {-1, {kRequestStateErrored, 11614, 5}},
        {1, {0, 11586, 9}},
        {2, {0, 11619, 5}},
        {3, {kRequestStateInactive, 11615, 5}},
        {4, {kRequestStateHigh, 11616, 5}},
        {5, {kRequestStateNormal, 11617, 5}},
        {6, {kRequestStateGroup, 11618, 5}},
    };
    for (const Row& row : kRows)
        if (row.result == result)
            return row.answer;
    return {0, 0, 5};
}

namespace {

constexpr unsigned kRuleOperationShift = 6;
constexpr DWORD kRuleOperationMask = 0x1Fu << kRuleOperationShift;   // bits 6-10

DWORD kindOf(const AccessEntry& e) { return e.dwAccess & kAccessEntryKindMask; }
DWORD levelOf(const AccessEntry& e) { return (e.dwAccess & kAccessEntryLevelMask) >> kAccessEntryLevelShift; }
std::string nameOf(const AccessEntry& e) { return std::string(e.achName, strnlen(e.achName, sizeof e.achName)); }

bool samePrincipal(const AccessEntry& a, const AccessEntry& b)
{
    return kindOf(a) == kindOf(b) && strcasecmp(nameOf(a).c_str(), nameOf(b).c_str()) == 0;
}

} // namespace

void applySecurityRule(std::vector<AccessEntry>& list, const AccessEntry& rule)
{
    const DWORD operation = (rule.dwAccess & kRuleOperationMask) >> kRuleOperationShift;
    const auto removeIf = [&](auto predicate) { std::erase_if(list, predicate); };
    switch (operation) {
    case 1: {
        AccessEntry entry = rule;
        entry.dwAccess &= ~kRuleOperationMask;   // the list keeps the principal and level
        for (AccessEntry& e : list)
            if (samePrincipal(e, rule)) {
                e = entry;
                return;
            }
        list.push_back(entry);
        return;
    }
    case 2: removeIf([&](const AccessEntry& e) { return samePrincipal(e, rule); }); return;
    case 3:
    case 4: removeIf([](const AccessEntry& e) { return kindOf(e) == kAccessEntryKindUser; }); return;
    case 5:
    case 6: removeIf([](const AccessEntry& e) { return kindOf(e) == kAccessEntryKindGroup; }); return;
    default: break;
    }
    if (operation >= 8 && operation <= 12) {
        for (AccessEntry& e : list)
            if (levelOf(e) == operation - 8)
                e.dwAccess = (e.dwAccess & ~kAccessEntryLevelMask) | (rule.dwAccess & kAccessEntryLevelMask);
    } else if (operation >= 13 && operation <= 17) {
        removeIf([&](const AccessEntry& e) { return levelOf(e) == operation - 13; });
    }
}

bool groupRuleMatches(const std::string& value, const std::string& ruleValue, LONG matchKind)
{
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const std::string v = lower(value), r = lower(ruleValue);
    if (matchKind == 0)
        return v == r;
    if (matchKind == 1)
        return v.find(r) != std::string::npos;
    return false;
}

namespace {

// Whether a step of the path (either separator) is "..".
bool holdsParentStep(const std::string& path)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (path.compare(start, i - start, "..") == 0)
                return true;
            start = i + 1;
        }
    }
    return false;
}

// Whether a text put into a path could lead out of the folder it is put in.
bool leadsOut(const std::string& part)
{
    if (part.empty())
        return false;
    if (part.front() == '/' || part.front() == '\\' || part.find(':') != std::string::npos)
        return true;
    return holdsParentStep(part);
}

// Whether the folder, as the file system resolves it (through the links
// that are there), lies in or below base, which it begins with. Below base,
// no step may be "..": after a step that is missing, a resolution goes by
// the letters, and "missing/../link" would pass for the link's own name.
bool resolvesInside(const std::string& folder, const std::string& base)
{
    std::string below = folder.substr(base.size());
    if (holdsParentStep(below))
        return false;
    for (char& c : below)
        if (c == '\\')
            c = '/';
    below.erase(0, std::min(below.find_first_not_of('/'), below.size()));
    std::error_code error;
    const fs::path top =
        fs::weakly_canonical(fs::absolute(base.empty() ? fs::path(".") : fs::path(plat::nativePath(base)), error), error);
    if (error)
        return false;
    const fs::path resolved = fs::weakly_canonical(top / below, error);
    if (error)
        return false;
    // Step by step, as a folder that is not there yet keeps a last separator.
    const auto steps = [](const fs::path& path) {
        std::vector<std::string> out;
        for (const fs::path& step : path)
            if (!step.empty() && step != ".")
                out.push_back(step.string());
        return out;
    };
    const std::vector<std::string> topSteps = steps(top), resolvedSteps = steps(resolved);
    return resolvedSteps.size() >= topSteps.size() &&
           std::equal(topSteps.begin(), topSteps.end(), resolvedSteps.begin());
}

} // namespace

std::optional<std::string> outputFolder(const std::string& configured,
                                        const std::function<std::string(const std::string&)>& expandEnv,
                                        const std::function<std::string(const std::string&)>& expandFields,
                                        std::string* refused)
{
    std::string folder = expandEnv(configured);
    // Each %property% field is replaced on its own, so that a value is
    // checked as the value it is, wherever it lands in the path.
    std::string out;
    // The folder the configuration names before its first value: no value,
    // nor a link one of them names, leads out of it.
    std::optional<std::string> base;
    for (std::size_t i = 0; i < folder.size();) {
        const std::size_t open = folder.find('%', i);
        const std::size_t close = open == std::string::npos ? open : folder.find('%', open + 1);
        if (close == std::string::npos) {
            out += folder.substr(i);
            break;
        }
        out += folder.substr(i, open - i);
        const std::string field = folder.substr(open, close - open + 1);
        const std::string value = expandFields(field);
        if (value != field && leadsOut(value)) {
            if (refused)
                *refused = value;
            return std::nullopt;
        }
        if (value != field && !base) {
            const std::size_t separator = out.find_last_of("/\\");
            base = out.substr(0, separator == std::string::npos ? 0 : separator + 1);
        }
        out += value;
        i = close + 1;
    }
    if (base && !resolvesInside(out, *base)) {
        if (refused)
            *refused = out.substr(base->size());
        return std::nullopt;
    }
    return out;
}

std::vector<DocId> distinctParents(const std::vector<ParentLink>& links,
                                   const std::function<bool(const DocId&, const DocId&)>& same)
{
    std::vector<DocId> out;
    for (const ParentLink& link : links) {
        if (link.skip)
            continue;
        if (std::none_of(out.begin(), out.end(), [&](const DocId& seen) { return same(seen, link.parent); }))
            out.push_back(link.parent);
    }
    return out;
}

// ---- Pictures and PDF files -----------------------------------------------------------------------

std::string withExtension(const std::string& path, const std::string& extension)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "." + extension;
    return path.substr(0, dot + 1) + extension;
}

ThumbnailPlan thumbnailPlan(DWORD settings, DWORD mask)
{
    struct Size {
        int width, height;
    } static constexpr sizes[] = {{64, 64}, {128, 128}, {256, 256}};
    const DWORD size = settings & 0x7;
    ThumbnailPlan p{};
    p.width = size < 3 ? sizes[size].width : 300;
    p.height = size < 3 ? sizes[size].height : 200;
    p.colorDepth = 1 << ((settings >> 3) & 0x7);
    p.background = ((settings >> 6) & 0x7) == 0 ? "255,255,255" : "0,0,0";
    static constexpr int grids[] = {0, 4, 9, 16};
    const DWORD grid = (settings >> 9) & 0x7;
    p.sections = grid < 4 ? grids[grid] : 0;
    p.whole = p.sections == 0 || grid == 0 || (mask & 1u) != 0;
    for (int k = 1; k <= p.sections; ++k)
        if (mask & (1u << k))
            p.sectionRuns.push_back(k);
    return p;
}

KeyValues thumbnailCommonKeys(const std::string& source, const ThumbnailPlan& plan)
{
    return {{"SourceFile", source},
            {"Width", std::to_string(plan.width)},
            {"Height", std::to_string(plan.height)},
            {"ColorDepth", std::to_string(plan.colorDepth)},
            {"BackgroundColor", plan.background},
            {"Format", "0"},
            {"SubFormat", "0"}};
}

KeyValues tifKeys(const std::string& source, const std::string& output, int width, int height, int subFormat)
{
    return {{"SourceFile", source},         {"OutputFile", output},        {"Width", std::to_string(width)},
            {"Height", std::to_string(height)}, {"ColorDepth", "1"},        {"BackgroundColor", "255,255,255"},
            {"Format", "1"},                {"SubFormat", std::to_string(subFormat)}, {"Debug", "1"},
            {"NumSections", "1"},           {"Section", "1"}};
}

std::optional<std::pair<int, int>> tifSizeFromRules(const RendFileEntry* rules, int count,
                                                    const std::function<std::string(const std::string&)>& valueOf)
{
    const auto upper = [](std::string t) {
        for (char& c : t)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return t;
    };
    for (int i = 0; i < count; ++i) {
        const RendFileEntry& rule = rules[i];
        const std::string attribute = text(rule.achText1);
        if (attribute.empty())
            continue;
        std::string value = valueOf(attribute);
        if (value.size() > 255)
            value.resize(255);
        if (value.empty())
            continue;
        const std::string have = upper(value), want = upper(text(rule.achText2));
        const bool match = rule.lValue1 == 1 ? have.find(want) != std::string::npos : have == want;
        if (match)
            return std::make_pair(static_cast<int>(rule.lValue2), static_cast<int>(rule.lValue3));
    }
    return std::nullopt;
}

KeyValues watermarkKeys(const RendChannel* entries, int count,
                        const std::function<std::string(const std::string&)>& withFields)
{
    KeyValues keys;
    for (int i = 0; i < count; ++i) {
        const RendChannel& e = entries[i];
        if (text(e.achName1).empty())
            break;
        const std::string n = std::to_string(i);
        const auto number = [](LONG v) { return std::to_string(v); };
        keys.push_back({"Value_" + n, withFields(text(e.achName1))});
        keys.push_back({"Type_" + n, number(static_cast<LONG>(e.dwFlags & 0x7))});
        keys.push_back({"PageRange_" + n, number(static_cast<LONG>((e.dwFlags >> 3) & 1))});
        keys.push_back({"PageXLocation_" + n, number(e.lValue4)});
        keys.push_back({"PageYLocation_" + n, number(e.lValue5)});
        keys.push_back({"TextColor_" + n, number(e.lValue1)});
        keys.push_back({"TextAngle_" + n, number(e.lValue7)});
        keys.push_back({"Opacity_" + n, number(e.lValue6)});
        keys.push_back({"StartPage_" + n, number(e.lValue2)});
        keys.push_back({"EndPage_" + n, number(e.lValue3)});
        keys.push_back({"Font_" + n, text(e.achName2)});
        keys.push_back({"FontSize_" + n, number(e.lValue8)});
    }
    return keys;
}

namespace {

// Waits for the program until the time given; while it runs, records that
// are ready (the descriptor readable) are handed to takeRecords at once.
bool waitTakingRecords(plat::Process& process, std::chrono::steady_clock::time_point until, int recordsReady,
                       const std::function<void()>& takeRecords)
{
    using namespace std::chrono;
    for (;;) {
        const long long left = std::clamp<long long>(ceil<milliseconds>(until - steady_clock::now()).count(), 0,
                                                     0x7FFFFFFF);
        if (process.waitOrReadable(takeRecords ? recordsReady : -1, static_cast<DWORD>(left)))
            return true;
        if (takeRecords)
            takeRecords();
        if (steady_clock::now() >= until)
            return false;
    }
}

} // namespace

ProgramRun runWithTimeLimit(const std::vector<std::string>& arguments, int timeoutSeconds, DWORD graceMs,
                            int recordsReady, const std::function<void()>& takeRecords)
{
    ProgramRun run;
    plat::Process process;
    run.startError = process.start(arguments, nullptr, true);
    if (run.startError)
        return run;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(timeoutSeconds, 0));
    if (!waitTakingRecords(process, until, recordsReady, takeRecords)) {
        run.timedOut = true;
        process.askToEnd();
        if (!process.wait(graceMs))
            process.terminate(1);
        process.wait(graceMs);
    }
    run.exitCode = process.exitCode();
    return run;
}

} // namespace rn
