// server/commands/documents/attrmodify.cpp — attribute modification (217):
// a property value computed from a property-modification configuration, as
// a text built from a template and its segments, an increment or an empty
// value.
//
// A segment may look its value up in a CSV file. Such files are read only
// from the folders that the setting "CsvFolders" of [AttributeModify] in
// QanCdTwS.ini of the data home names (relative to the data home, separated
// by ";"; default "csv"); a folder outside the data home is never used.

#include "server/commands/documents/docdata.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/fileini.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "platform/module.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace docdata;
using cdtws::trimmed;

namespace {

// Computes a new value for one profile property from a named configuration and, if asked, writes
// the profile to the library. vyxcdtws_attributeModify reads the configuration, uses the command's
// profile or loads the document's, and picks one operation: build a text, increment or clear.
// Building replaces the placeholders of a template one segment at a time, with values from the
// system, a CSV file or another property. The helpers change the profile in memory; saving is a
// separate last step on the same profile.
inline constexpr std::size_t kModifyName = kArgs;          // char[65], the configuration's name
inline constexpr std::size_t kModifyText65 = kArgs + 65;   // system value texts, 65 each
inline constexpr std::size_t kModifyText130 = kArgs + 130;
inline constexpr std::size_t kModifyText195 = kArgs + 195;
inline constexpr std::size_t kModifyTime = kArgs + 260;    // LONG, seconds since 1970
inline constexpr std::size_t kModifySave = kArgs + 264;    // LONG, 1: write the profile

inline constexpr std::size_t kTemplateLimit = 2048;
// Serves both as the "no limit" count of a character range and as the limit in bytes of a value
// after appending.
inline constexpr std::size_t kWholeText = 2056;
inline constexpr DWORD kAttrTypeShift = 2;
inline constexpr DWORD kAttrTypeMask = 0x7u << kAttrTypeShift;
inline constexpr DWORD kAttrTypeDate = 2;

const char* targetOf(const PropModCfg* cfg) { return cfg->achText761; }
const char* templateOf(const PropModCfg* cfg) { return cfg->achText1018; }
// The operation: 0 replaces the value with the built text, 1 appends to it, 2 increments and 3
// clears.
DWORD operationOf(const PropModCfg* cfg) { return (cfg->dwFlags & kPropModModeMask) >> 2; }
// Compares both low bits, so only the value 1 means inactive; 0, 2 and 3 count as active.
bool inactive(const PropModCfg* cfg) { return (cfg->dwFlags & 0x3u) == 1; }

// The record fields have a fixed size and may fill it without a terminator, so the length is
// bounded by the field.
std::string fieldText(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

bool isDate(const ProfileAttr* attr)
{
    // The type sits in bits 2-4. Flags of 0x08 give (0x08 & 0x1C) >> 2 = 2, a date; the other bits
    // do not matter. A null attribute is no date.
    return attr && ((attr->dwFlags & kAttrTypeMask) >> kAttrTypeShift) == kAttrTypeDate;
}

// The product time string of seconds since 1970.
std::string timeString(LONG seconds)
{
    SYSTEMTIME when{};
    char text[64] = {};
    // A time that cannot be converted gives an empty text.
    if (SUCCEEDED(vyxutil_timeGetSystemTimeFromTime(&when, seconds)))
        vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, &when);
    return text;
}

// The value of a system-value segment.
std::string systemValue(const PropModEntry* segment, const DmCmd* cmd)
{
    // Bits 4-7 choose the value, while bits 0-3 hold the segment's kind. Flags of 0x51 mean a
    // system value (1) of choice 5, the current time. Choices 0 to 2 do not follow the order of
    // the fields in the command.
    switch ((segment->dwFlags >> 4) & 0xFu) {
    case 0: return fieldText(textAt(cmd, kModifyText195), 65);
    case 1: return fieldText(textAt(cmd, kModifyText65), 65);
    case 2: return fieldText(textAt(cmd, kModifyText130), 65);
    case 3:
    case 4: return timeString(get<LONG>(cmd, kModifyTime));
    case 5:
    case 6: return timeString(static_cast<LONG>(std::time(nullptr)));
    default: return {};
    }
}

// The placeholder a segment's token stands for in the template.
std::string placeholderOf(const PropModEntry* segment)
{
    std::string token = trimmed(fieldText(segment->achName, sizeof segment->achName));
    // "Name", "%Name" and "%Name%" all give "%Name%", so a configuration may write the token with
    // or without its signs.
    std::string placeholder = token.starts_with('%') ? token : "%" + token + "%";
    if (!placeholder.ends_with('%'))
        placeholder += '%';
    return placeholder;
}

// Splits one CSV line (already ended with ",") into its fields; false when a
// quoted field is not closed (the fields before it are kept).
bool splitCsv(const std::string& line, std::vector<std::string>& fields)
{
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == '"') {
            // A quoted field ends at a quote followed by a comma, so commas inside it are kept:
            // x,"a, b",y, gives x / a, b / y. The quote must be the first character of the field;
            // after a blank it is ordinary text.
            const std::size_t close = line.find("\",", at + 1);
            if (close == std::string::npos)
                return false;
            std::string field = line.substr(at + 1, close - at - 1);
            // Removes the quotes left inside the field, doubled ones included.
            std::erase(field, '"');
            fields.push_back(field);
            at = close + 2;
        } else {
            // A comma is certain to be found because the line ends with one. Without it, npos + 1
            // would set the position back to 0 and the loop would not end.
            const std::size_t comma = line.find(',', at);
            fields.push_back(line.substr(at, comma - at));
            at = comma + 1;
        }
    }
    return true;
}

// The folders CSV files are read from, each inside the data home.
std::vector<std::filesystem::path> csvFolders()
{
    // Both sides of the comparison below are resolved, so ".." and existing links in a folder name
    // are gone before it is tested.
    const std::filesystem::path home = std::filesystem::weakly_canonical(plat::dataHome());
    char setting[1024] = {};
    // The default applies when the setting cannot be read; names in a setting that was read
    // replace it and do not add to it.
    if (FAILED(vyxutil_fileGetIniFileSetting(setting, sizeof setting, "AttributeModify", "CsvFolders", "QanCdTwS.ini")))
        vyxutil_utlSafeStrcpy(setting, sizeof setting, "csv");
    std::vector<std::filesystem::path> folders;
    std::string rest = setting;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string name = trimmed(rest.substr(0, end));
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        if (name.empty())
            continue;
        // Joining an absolute name to the home yields that name alone, which then fails the test
        // unless it lies in the data home.
        const std::filesystem::path folder = std::filesystem::weakly_canonical(home / name);
        // Compares whole path components, so "/data/home2" is not taken to be inside "/data/home".
        // The data home itself is refused as well; only folders below it are accepted.
        const auto [h, f] = std::mismatch(home.begin(), home.end(), folder.begin(), folder.end());
        if (h == home.end() && folder != home)
            folders.push_back(folder);
        else
            CDTWS_ERROR("ERROR: A CSV folder outside the data home is not used");
    }
    return folders;
}

// True only for a path strictly below the folder. Both paths must already be resolved, since the
// comparison goes by components and does not interpret "..".
bool inside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    const auto [f, p] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return f == folder.end() && p != file.end();
}

// The CSV file a segment names: the path itself when it lies in a CSV
// folder, else the file of the same name in the first CSV folder that has it.
std::filesystem::path csvFile(const std::string& named)
{
    const std::vector<std::filesystem::path> folders = csvFolders();
    std::error_code ec;
    // Resolved through every link: by a weak resolution "missing/../link"
    // would stand for the link's own name inside the folder.
    const std::filesystem::path given = std::filesystem::canonical(named, ec);
    if (!ec) {
        // A full path is accepted only if its resolved target is a regular file in one of the
        // folders; otherwise the search goes on by file name.
        for (const auto& folder : folders)
            if (inside(given, folder) && std::filesystem::is_regular_file(given, ec))
                return given;
    }
    const std::filesystem::path name = std::filesystem::path(named).filename();
    if (name.empty() || name == "." || name == "..")
        return {};
    for (const auto& folder : folders) {
        // The candidate is resolved too, so a link in the folder that leads elsewhere fails the
        // test. The folders are tried in the order of the setting and the first match wins.
        const std::filesystem::path candidate = std::filesystem::weakly_canonical(folder / name, ec);
        if (!ec && inside(candidate, folder) && std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

}  // namespace

// Cuts the text in place to lValue560 characters from the 1-based position lValue556. "Müller"
// with 2 and 3 becomes "üll", four bytes in UTF-8. A start below 1 counts as 1, a count below 1
// means the rest of the text, and a start past the end leaves it empty.
HRESULT vyxcdtws_attributemodifyBuildStringFromCharRange(char* text, const PropModEntry* segment)
{
    if (!text || !segment)
        return S_OK;
    const LONG start = std::max<LONG>(segment->lValue556, 1);
    const LONG count = segment->lValue560 < 1 ? static_cast<LONG>(kWholeText) : segment->lValue560;
    // Positions count characters, not bytes.
    std::string source = text;
    std::size_t at = 0;
    for (LONG i = 1; i < start && at < source.size(); ++i) {
        ++at;
        // Bytes of the form 10xxxxxx continue a UTF-8 character; stepping over them keeps the cut
        // on a character boundary.
        while (at < source.size() && (static_cast<unsigned char>(source[at]) & 0xC0) == 0x80)
            ++at;
    }
    std::size_t end = at;
    for (LONG i = 0; i < count && end < source.size(); ++i) {
        ++end;
        while (end < source.size() && (static_cast<unsigned char>(source[end]) & 0xC0) == 0x80)
            ++end;
    }
    const std::string kept = source.substr(at, end - at);
    // The kept part is never longer than the source, so it fits the caller's buffer together with
    // its terminator.
    std::memcpy(text, kept.c_str(), kept.size() + 1);
    return S_OK;
}

// Looks the value of property achText33 up in the key column and returns the value column of the
// first matching row. The columns count from 1 and must not be lower;
// vyxcdtws_attributemodifyBuildString checks this before the call. The buffer must hold
// kBuiltTextSize bytes. If no row matches, it stays empty and the result is still S_OK.
HRESULT vyxcdtws_attributemodifyBuildStringByCSVFile(char* out, const PropModEntry* segment, const DmObj* profile)
{
    if (!out || !segment || !profile)
        return E_FAIL;
    out[0] = '\0';
    char keyText[257] = {};
    HRESULT hr = vyxdmobj_DocProfileGetAttrValue(keyText, sizeof keyText, segment->achText33, profile);
    if (FAILED(hr))
        return hr;
    const std::string key = trimmed(keyText);
    if (key.empty()) {
        plat::tracef(cdtws::traceLog(), plat::kTraceError, "ERROR: Zero-length search string, returning: %d",
                     static_cast<int>(E_FAIL));
        return E_FAIL;
    }
    const std::string named = fieldText(segment->achText290, sizeof segment->achText290);
    const std::filesystem::path file = csvFile(named);
    if (file.empty()) {
        plat::tracef(cdtws::traceLog(), plat::kTraceError, "ERROR: File does not exist: %s", named.c_str());
        return E_FAIL;
    }
    std::ifstream in(file);
    std::string line;
    const auto keyColumn = static_cast<std::size_t>(segment->lValue564);
    const auto valueColumn = static_cast<std::size_t>(segment->lValue568);
    while (std::getline(in, line)) {
        // A line counts only up to 511 bytes; columns beyond that are treated as absent.
        if (line.size() > 511)
            line.resize(511);
        // The added comma closes the last field, as splitCsv requires.
        line = trimmed(line) + ",";
        std::vector<std::string> fields;
        // A malformed line is logged but not skipped: the fields before the open quote can still
        // match.
        if (!splitCsv(line, fields))
            plat::tracef(cdtws::traceLog(), plat::kTraceError, "ERROR: Mal-formed CSV line found: %s", line.c_str());
        if (keyColumn > fields.size() || strcasecmp(trimmed(fields[keyColumn - 1]).c_str(), key.c_str()) != 0)
            continue;
        // A matching row that is too short for the value column gives an empty value and still
        // ends the search.
        const std::string value = valueColumn <= fields.size() ? trimmed(fields[valueColumn - 1]) : std::string();
        vyxutil_utlSafeStrcpy(out, kBuiltTextSize, value.c_str());
        vyxcdtws_attributemodifyBuildStringFromCharRange(out, segment);
        break;
    }
    return S_OK;
}

// Replaces the first occurrence of each segment's placeholder and stores the text in the target
// property. An empty template, or a target that the profile lacks, is no error and changes
// nothing. Each segment searches the text as the earlier ones left it, so their order in the
// configuration matters.
HRESULT vyxcdtws_attributemodifyBuildString(DmObj* profile, const PropModCfg* cfg, const DmCmd* cmd)
{
    ProfileAttr* target = nullptr;
    if (!templateOf(cfg)[0] || FAILED(vyxdmobj_DocProfileGetAttrPtr(&target, targetOf(cfg), profile)) || !target)
        return S_OK;
    std::string text = fieldText(templateOf(cfg), sizeof cfg->achText1018);
    HRESULT result = S_OK;
    for (const PropModEntry& segment : cfg->aEntries) {
        if (!segment.achName[0])
            continue;
        const std::string placeholder = placeholderOf(&segment);
        const std::size_t found = text.find(placeholder);
        if (found == std::string::npos)
            continue;
        // Starts empty for each segment, so one with incomplete settings or an unknown kind
        // removes its placeholder without putting anything in.
        std::vector<char> value(kBuiltTextSize, '\0');
        switch (segment.dwFlags & 0xFu) {
        case 1:
            vyxutil_utlSafeStrcpy(value.data(), value.size(), systemValue(&segment, cmd).c_str());
            // A negative start means the whole value, without a cut.
            if (segment.lValue556 >= 0)
                vyxcdtws_attributemodifyBuildStringFromCharRange(value.data(), &segment);
            break;
        case 2:
            // The lookup's result is not used: a key that is not found leaves an empty value,
            // unlike a property that cannot be read, which ends the building.
            if (segment.achText33[0] && segment.achText290[0] && segment.lValue556 >= 1 && segment.lValue560 >= 1 &&
                segment.lValue564 >= 1 && segment.lValue568 >= 1)
                vyxcdtws_attributemodifyBuildStringByCSVFile(value.data(), &segment, profile);
            break;
        case 0: {
            if (!segment.achText33[0])
                break;
            char read[513] = {};
            result = vyxdmobj_DocProfileGetAttrValue(read, sizeof read, segment.achText33, profile);
            if (FAILED(result))
                break;
            ProfileAttr* source = nullptr;
            vyxdmobj_DocProfileGetAttrPtr(&source, segment.achText33, profile);
            // A date going into a property that is no date is reformatted as readable text. If it
            // cannot be parsed, the stored form is used unchanged.
            if (isDate(source) && !isDate(target) && read[0]) {
                SYSTEMTIME when{};
                if (SUCCEEDED(vyxutil_timeGetSystemTimeFromVyxTimeString(&when, read)))
                    vyxutil_timeFormatDateTimeStringFromSystemTime(read, sizeof read, nullptr, nullptr, 1, 1, 1,
                                                                   &when, 1);
            }
            vyxutil_utlSafeStrcpy(value.data(), value.size(), read);
            // A date target takes the value uncut, as part of a time string would no longer be a
            // date.
            if (!isDate(target) && segment.lValue556 >= 0)
                vyxcdtws_attributemodifyBuildStringFromCharRange(value.data(), &segment);
            break;
        }
        default: break;
        }
        // The breaks above leave only the switch; this one leaves the loop, so later segments are
        // not filled in.
        if (FAILED(result))
            break;   // what was built so far is still stored
        text.replace(found, placeholder.size(), value.data());
        if (text.size() > kTemplateLimit)
            text.resize(kTemplateLimit);
    }
    // An empty result leaves the target's old value in place; emptying a property is the job of
    // operation 3.
    if (!text.empty()) {
        if (operationOf(cfg) == 1) {
            const char* held = target->pchValue.get();
            std::string joined = held ? held : "";
            // With "red" held and "blue" built, the result is "red, blue" for this library type
            // and attribute flag, and "redblue" otherwise. An empty held value gets no separator.
            if (profile->hdr.libType == vyxLibTypeBrixomDS && !joined.empty() &&
                (target->dwLibTypeBits & (1u << 1)))
                joined += ", ";
            text = (joined + text).substr(0, kWholeText);
        }
        vyxdmobj_DocProfileSetAttrValue(text.c_str(), targetOf(cfg), profile);
    }
    return result;
}

// Adds lValue1276 to the target's number and stores it as plain decimal text: "007" plus 1 becomes
// "8". A negative amount counts down.
HRESULT vyxcdtws_attributemodifyIncrement(DmObj* profile, const PropModCfg* cfg)
{
    char value[31] = {};
    HRESULT hr = vyxdmobj_DocProfileGetAttrValue(value, sizeof value, targetOf(cfg), profile);
    if (FAILED(hr)) {
        plat::tracef(cdtws::traceLog(), plat::kTraceError,
                     "Call to vyxdmobj_DocProfileGetAttrValue failed with return value: %d", static_cast<int>(hr));
        return hr;
    }
    // strtoll reads the leading digits, so "12abc" counts as 12 and an empty or non-numeric value
    // as 0.
    const long long next = std::strtoll(value, nullptr, 10) + cfg->lValue1276;
    return vyxdmobj_DocProfileSetAttrValue(std::to_string(next).c_str(), targetOf(cfg), profile);
}

// Stores an empty value and leaves the property itself in the profile.
HRESULT vyxcdtws_attributemodifyClear(DmObj* profile, const PropModCfg* cfg)
{
    return vyxdmobj_DocProfileSetAttrValue("", targetOf(cfg), profile);
}

// Apart from a null command, the result is S_OK: a configuration that cannot be read or is
// inactive, or a failing operation, changes neither the result nor the flow of the caller.
HRESULT vyxcdtws_attributeModify(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_attributeModify");
    if (!cmd) {
        timing.end(cdtws::kNoCommandRecord);
        return cdtws::kNoCommandRecord;
    }
    DmObj* object = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object, libraryType(driver), vyxDmObjTypePropMod, nullptr))) {
        vyxdmobj_ObjectAllocFree(&object);
        timing.end(S_OK);
        return S_OK;
    }
    // The header's name selects the configuration, so it must be set before the read.
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, textAt(cmd, kModifyName));
    const auto* cfg = reinterpret_cast<const PropModCfg*>(object);
    if (SUCCEEDED(vyxcduts_cfgRead(object, driver, 1)) && !inactive(cfg) && targetOf(cfg)[0]) {
        Profile fresh(driver);
        DmObj* profile = cmd->pProfile.get();
        plat::Slot<DmObj> slot = cmd->pProfile;
        // A copy, so loading and saving the profile do not change the DocId in the command.
        DocId id = cdtws::currentDocId(cmd);
        // The document's profile is loaded only if the command brings none. Pointer and slot then
        // move to the loaded profile together, so the one changed below is also the one saved.
        if (!profile && fresh.get() &&
            SUCCEEDED(runDocumentData(driver, &id, kDataRead, kDataProfile, fresh.slot(), {}))) {
            profile = fresh.get();
            slot = fresh.slot();
        }
        if (profile) {
            // The operations' results are dropped, so a requested save follows even when one of
            // them failed.
            switch (operationOf(cfg)) {
            case 0:
            case 1: vyxcdtws_attributemodifyBuildString(profile, cfg, cmd); break;
            case 2: vyxcdtws_attributemodifyIncrement(profile, cfg); break;
            case 3: vyxcdtws_attributemodifyClear(profile, cfg); break;
            default: break;
            }
            // The profile that received the values is the one written.
            if (get<LONG>(cmd, kModifySave) == 1)
                runDocumentData(driver, &id, kDataWrite, kDataProfile, slot, {});
        }
    }
    vyxdmobj_ObjectAllocFree(&object);
    timing.end(S_OK);
    return S_OK;
}
