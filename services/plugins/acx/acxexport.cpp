// services/plugins/acx/acxexport.cpp — the export command: after a
// lifecycle action on an item, an export action file for the customer's
// content system in the export folder, with a copy of the item's file when
// its class asks for one. A delete always writes a removal entry.

#include "services/plugins/acx/acxcommands.h"
#include "services/plugins/acx/acxplugin.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/vyxtime.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace acx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExportControls = "AcxExportActionCmd_Controls";
constexpr const char* kExportClassSection = "AcxExportActionCmd_ItemClass_";
constexpr const char* kAttributeMap = "AcxExportActionCmd_AttributeMap";
constexpr std::size_t kNameChars = 255;
constexpr std::size_t kValueSize = 3500;

enum Action : LONG {
    kActionAdd = 4,
    kActionDelete = 18,
    kActionModify = 30,
    kActionTransition = 40,
};
constexpr LONG kCheckinActions[] = {10, 50, 202, 203, 204};

// Bits of a repository item type's flags word: the item has a file.
constexpr DWORD kItemTypeHasFile = 0x3;

struct ExportControls {
    std::string exportDir;
    std::string extension;
};

struct Filter {
    bool onAdd = false, onCheckin = false, onTransition = false, onModify = false, onDelete = false;
    bool copyDocument = false;
    bool attributeData = false;
};

struct AttributeMap {
    std::string expiration, originalFileName, contentType;
    std::vector<std::pair<std::string, std::string>> pairs;   // attribute, label
};

LONG actionOf(Command& c)
{
    return static_cast<LONG>((reinterpret_cast<const WipRequest*>(c.request())->dwFlags >> 8) & 0xFF);
}

std::string actionName(LONG action)
{
    char name[256] = {};
    vyxdmobj_DmCmdGetNameFromVyxCmdId(name, action);
    return name;
}

// The filter's verdict; the flags of the matching section go to filter.
bool admitted(Command& c, const std::string& cls, const std::string& state, LONG action, Filter& filter)
{
    const std::string name = actionName(action);
    const std::string section = c.classSection(kExportClassSection, cls, kNameChars, [&] {
        c.progress(2, kProcessingClass, cls.c_str());
        c.progress(2, kProcessingState, state.c_str());
        c.progress(2, kProcessingAction, name.c_str());
    });
    if (section.empty()) {
        c.progress(2, kClassNotDefined, cls.c_str());
        return false;
    }
    for (int k = 1;; ++k) {
        const std::string listed = c.setting(section, "State_" + std::to_string(k));
        if (listed.empty()) {
            c.progress(2, kStateNotDefined, state.c_str());
            return false;
        }
        if (xmlplg::sameText(listed, state))
            break;
    }
    filter.onAdd = c.flag(section, "ExportOnActionAdd");
    filter.onCheckin = c.flag(section, "ExportOnActionCheckin");
    filter.onTransition = c.flag(section, "ExportOnActionTransition");
    filter.onModify = c.flag(section, "ExportOnActionModify");
    filter.onDelete = c.flag(section, "ExportOnActionDelete");
    filter.copyDocument = c.flag(section, "ExportECMDocument");
    filter.attributeData = c.flag(section, "ExportECMAttributeData");
    bool checkin = false;
    for (LONG a : kCheckinActions)
        checkin = checkin || a == action;
    const bool yes = (action == kActionAdd && filter.onAdd) || (checkin && filter.onCheckin) ||
                     (action == kActionModify && filter.onModify) || (action == kActionDelete && filter.onDelete) ||
                     (action == kActionTransition && filter.onTransition);
    if (!yes)
        c.progress(2, kActionNotDefined, name.c_str());
    return yes;
}

AttributeMap readAttributeMap(Command& c)
{
    AttributeMap map;
    map.expiration = cutText(c.setting(kAttributeMap, "ExpirationDateECMAttribute"), kNameChars);
    map.originalFileName = cutText(c.setting(kAttributeMap, "OriginalFileNameECMAttribute"), kNameChars);
    map.contentType = cutText(c.setting(kAttributeMap, "ContentTypeECMAttribute"), kNameChars);
    for (int n = 1;; ++n) {
        const std::string value = cutText(c.setting(kAttributeMap, "Map_" + std::to_string(n)), 511);
        if (value.empty())
            break;
        const auto equals = value.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string attribute = cutText(trimmed(value.substr(0, equals)), kNameChars);
        const std::string label = cutText(trimmed(value.substr(equals + 1)), kNameChars);
        if (!attribute.empty() && !label.empty())
            map.pairs.emplace_back(attribute, label);
    }
    return map;
}

// The data type of a profile attribute; -1 when the profile has none of
// that name.
int dataTypeOf(const Record& profile, const std::string& name)
{
    ProfileAttr* attr = nullptr;
    if (name.empty() || vyxdmobj_DocProfileGetAttrPtr(&attr, name.c_str(), profile.get()) != S_OK || !attr)
        return -1;
    return static_cast<int>((static_cast<DWORD>(attr->lDefinitionWord) >> 1) & 0xFF);
}

std::string valueOf(const Record& profile, const std::string& name)
{
    if (name.empty())
        return {};
    return xmlplg::profileValue(profile, name).value_or("").substr(0, kValueSize - 1);
}

// A stored time as the date the customer's system reads: MM/dd/yyyy in
// local time. Values of types other than 9 are stored as local times.
std::string exportDate(const std::string& value, int dataType)
{
    SYSTEMTIME when{};
    if (vyxutil_timeGetSystemTimeFromVyxTimeString(&when, value.c_str()) != S_OK)
        return {};
    if (dataType >= 0 && dataType != 9) {
        SYSTEMTIME utc{};
        if (vyxutil_timeGetSystemTimeFromLocalSystemTime(&utc, &when) == S_OK)
            when = utc;
    }
    char text[64] = {};
    vyxutil_timeFormatDateTimeStringFromSystemTime(text, sizeof text, "MM/dd/yyyy", nullptr, 1, 0, 0, &when, 1);
    return text;
}

bool isDateType(int type)
{
    return type == 7 || type == 8 || type == 9;
}

// Copies the item's file into the export folder as <sequence><name>.
// nullopt on failure; an empty path when the item has no file.
std::optional<std::string> copyItemFile(Command& c, const std::string& cls, const ExportControls& controls,
                                        const std::string& sequence)
{
    c.progress(2, kCopyingItemFile);
    if (c.libType() == vyxLibTypeHoldfastMgr) {
        Record classCfg(c.libType(), vyxDmObjTypeClassCfg);
        if (const HRESULT hr = c.readConfig(classCfg, vyxDmObjTypeClassCfg, cls); hr != S_OK) {
            c.error(kClassCfgUnreadable, static_cast<int>(hr), cls.c_str());
        } else {
            const std::string itemType = xmlplg::fieldText(classCfg.as<ClassCfg>().lib.achHoldfast);
            Record typeCfg(c.libType(), vyxDmObjTypeHFItemTypeCfg);
            if (const HRESULT th = c.readConfig(typeCfg, vyxDmObjTypeHFItemTypeCfg, itemType); th != S_OK)
                c.error(kItemTypeUnreadable, static_cast<int>(th), itemType.c_str());
            else if ((typeCfg.as<HFItemTypeCfg>().dwFlags & kItemTypeHasFile) == 0)
                return std::string();
        }
    }
    std::string copied;
    const HRESULT hr = xmlplg::copyContent(copied, c.lib(), c.docId(), withSeparator(c.workingDir()));
    if (hr != S_OK) {
        c.error(kLibraryErrorText, "The item's file could not be copied from the library.");
        return std::nullopt;
    }
    const std::string target = controls.exportDir + sequence + fs::path(copied).filename().string();
    std::error_code ec;
    if (fs::exists(target, ec)) {
        fs::remove(target, ec);
        if (fs::exists(target, ec)) {
            c.error(kItemFileNotRemoved, target.c_str());
            return std::nullopt;
        }
    }
    fs::copy_file(copied, target, ec);
    if (!fs::exists(target, ec)) {
        c.error(kItemFileNotCopied, target.c_str());
        return std::nullopt;
    }
    return target;
}

// The export action file: id, sequence, "remove" or "create" and for a
// create the dates, names and mapped attributes.
LONG writeExportFile(const std::string& path, const std::string& sequence, const DocId& id, bool remove,
                     const std::string& exportedFile, const Record* profile, const AttributeMap* map,
                     const Filter* filter)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out)
        return -1;
    const std::string item = itemIdOf(id);
    if (item.empty())
        return -1;
    out << item << '\n';
    if (sequence.empty())
        return -1;
    out << sequence << '\n' << (remove ? "remove" : "create") << '\n';
    if (remove)
        return out ? 0 : -1;
    // Each text is one line of the file: a line break a value holds is a
    // blank, so that no value makes a line of its own for the system that
    // reads the file.
    const auto line = [&out](std::string text) {
        std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        out << text << '\n';
    };
    const std::string expiration = valueOf(*profile, map->expiration);
    line(expiration.empty() ? std::string() : exportDate(expiration, dataTypeOf(*profile, map->expiration)));
    line(exportedFile.empty() ? std::string() : fs::path(exportedFile).filename().string());
    line(valueOf(*profile, map->originalFileName));
    line(valueOf(*profile, map->contentType));
    if (filter->attributeData) {
        for (const auto& [attribute, label] : map->pairs) {
            const std::string value = valueOf(*profile, attribute);
            if (value.empty())
                continue;
            const int type = dataTypeOf(*profile, attribute);
            line(label + "===" + (isDateType(type) ? exportDate(value, type) : value));
        }
    }
    out.close();
    return out ? 0 : -1;
}

} // namespace

LONG exportAction(Command& c)
{
    if (!c.requireControlFile())
        return -1;
    c.progress(2, kReadingExportControls);
    ExportControls controls;
    controls.exportDir = Command::prepareFolder(c.setting(kExportControls, "ExportDir"));
    controls.extension = actionFileExtension(c.setting(kExportControls, "ExportECMAttributeFileExt"), kActionFileExtChars);
    c.readLogSettings(kExportControls);

    const auto file = c.nameActionFile(controls.exportDir, controls.extension);
    if (!file)
        return -1;
    const LONG action = actionOf(c);
    if (action == kActionDelete) {
        c.progress(2, kProcessingDelete);
        return writeExportFile(file->path, file->sequence, c.docId(), true, {}, nullptr, nullptr, nullptr);
    }
    // From here on an item that is not exported leaves no file behind.
    struct Unwritten {
        std::string path;
        bool keep = false;
        ~Unwritten()
        {
            std::error_code ec;
            if (!keep)
                fs::remove(path, ec);
        }
    } unwritten{file->path};

    LibCfgProperties properties{};
    if (!c.readLibraryConfig(properties) || !properties.achClass[0]) {
        c.error(kNoClassProperty);
        return -1;
    }
    if (!properties.achState[0]) {
        c.error(kNoStateProperty);
        return -1;
    }
    c.progress(2, kReadingProfile);
    Record profile(c.libType(), vyxDmObjTypeDocProfile);
    if (const HRESULT hr = c.readProfile(profile, c.docId()); FAILED(hr)) {
        c.error(kProfileUnreadable, static_cast<int>(hr));
        return -1;
    }
    DocId& id = c.docId();
    const std::string cls = c.classOrState(id.achDisplay2, sizeof id.achDisplay2, profile, properties.achClass);
    const std::string state = c.classOrState(id.achDisplay3, sizeof id.achDisplay3, profile, properties.achState);
    if (cls.empty()) {
        c.progress(3, kNoClassValue);
        return 0;
    }
    if (state.empty()) {
        c.progress(3, kNoStateValue);
        return 0;
    }
    c.progress(2, kCheckingFilter);
    c.progress(2, kReadingExportClass, cls.c_str());
    Filter filter;
    if (!admitted(c, cls, state, action, filter))
        return 0;
    c.progress(2, kReadingAttributeMap);
    const AttributeMap map = readAttributeMap(c);
    if (map.pairs.empty()) {
        c.error(kNoAttributeMaps);
        return -1;
    }
    c.progress(2, kAttributeMapCount, static_cast<int>(map.pairs.size()));
    std::string exported;
    if (filter.copyDocument) {
        const auto copied = copyItemFile(c, cls, controls, file->sequence);
        if (!copied)
            return -1;
        exported = *copied;
    }
    unwritten.keep = true;
    return writeExportFile(file->path, file->sequence, id, false, exported, &profile, &map, &filter);
}

} // namespace acx
