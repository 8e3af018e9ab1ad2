// client/loader/loaddef.cpp — the load definition, its action text forms and
// its file.

#include "client/loader/loaddef.h"
#include "client/loader/textutil.h"

#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/langdll.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "platform/langlib.h"
#include "platform/profile.h"
#include "platform/utf8check.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace loader {

namespace {

constexpr DWORD kFolderKindMask = kCfgFolderActionKindMask;
constexpr DWORD kFolderFirstKind = 1u << 0;
constexpr DWORD kFolderFlagYes = kCfgFolderActionNative;
constexpr DWORD kSecurityActionMask = kCfgSecurityKindMask << kCfgSecurityKindShift;
constexpr DWORD kSecurityFirstAction = 1u << kCfgSecurityKindShift;
constexpr std::size_t kFolderPathChars = 256;
constexpr std::size_t kFolderIdChars = 10;
constexpr std::size_t kSecurityNameChars = 64;

// Sections and keys of the file.
constexpr const char* kHeader = "Header";
constexpr const char* kProcess = "Default Process Settings";
constexpr const char* kCpDoc = "Default CpDoc Settings";
constexpr const char* kUnique = "Default Uniqueness Checks";
constexpr const char* kFormats = "Default Date/Time Format Settings";
constexpr const char* kLifeCycle = "Default Life-Cycle";
constexpr const char* kNumbering = "Default Doc Numbering";
constexpr const char* kRendition = "Default Rendition";
constexpr const char* kPrint = "Default Print";
constexpr const char* kTemplate = "Default Doc Template";
constexpr const char* kProfile = "Default Document Profile";
constexpr const char* kFolders = "Default Folders";
constexpr const char* kSecurity = "Default Security";


// At most chars bytes of the text, cut before a character that would not fit
// whole: half a character would name no user, group or folder.
std::string cut(const std::string& text, std::size_t chars) { return text.substr(0, plat::wholeUtf8Prefix(text, chars)); }

// The text without the blanks at its end, which the file does not keep at a
// value's end.
std::string withoutEndBlanks(std::string text)
{
    while (!text.empty() && std::strchr(" \t\r\n\v\f", text.back()))
        text.pop_back();
    return text;
}

// A field of an action's text, cut to the field's size: the blanks the cut
// leaves at its end go, so that the action saved reads back the same.
std::string cutField(const std::string& text, std::size_t chars) { return withoutEndBlanks(cut(text, chars)); }

template <std::size_t N>
void putField(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, cut(text, N - 1).c_str());
}

template <std::size_t N>
std::string fieldText(const char (&field)[N], std::size_t chars = N)
{
    return std::string(field, strnlen(field, std::min(N, chars)));
}


// A value of the file, at most limit characters; empty when missing.
std::string readValue(const char* section, const char* key, std::size_t limit, const plat::ProfileSnapshot& file)
{
    std::string buffer(limit + 1, '\0');
    const DWORD n = file.getString(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()));
    // A zero byte of a damaged file ends the value, as it ends the name a
    // run opens and the text a save writes; the blanks before it go, as
    // they go at a value's end.
    buffer.resize(strnlen(buffer.data(), n));
    return withoutEndBlanks(std::move(buffer));
}

LONG readNumber(const char* section, const char* key, std::size_t limit, const plat::ProfileSnapshot& file)
{
    return static_cast<LONG>(std::strtol(readValue(section, key, limit, file).c_str(), nullptr, 10));
}

} // namespace

std::string languageText(UINT id)
{
    std::string text;
    plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text);
    return text;
}

bool isDateTimeType(LONG libType, int dataType)
{
    return libType == vyxLibTypeHoldfastMgr && dataType >= kSubTypeDate && dataType <= kSubTypeDate + 2;
}

bool isDatedDefinition(LONG libType, const DocPropDef& def)
{
    // The value type (0 text, 1 number) that stands for dates.
    constexpr LONG kValueTypeDate = 2;
    if (libType == vyxLibTypeHoldfastMgr)
        return isDateTimeType(libType, static_cast<int>((def.dwTypeWord >> kPropDefDataTypeShift) & 0xFFu));
    return vyxdmobj_DocPropDefValueType(def) == kValueTypeDate;
}

// ---- OwnedProfile ----------------------------------------------------------------------

OwnedProfile& OwnedProfile::operator=(OwnedProfile&& other) noexcept
{
    if (this != &other) {
        reset();
        object_ = other.object_;
        copiedFrom_ = other.copiedFrom_;
        other.object_ = nullptr;
        other.copiedFrom_ = nullptr;
    }
    return *this;
}

bool OwnedProfile::create(LONG libType)
{
    reset();
    if (vyxdmobj_ObjectAllocInitialize(&object_, libType, vyxDmObjTypeDocProfile, nullptr) != S_OK)
        object_ = nullptr;
    return object_ != nullptr;
}

namespace {

// The attribute lists of a profile of the library type, where its record keeps them.
std::vector<std::size_t> attributeLists(LONG libType)
{
    switch (libType) {
    case vyxLibTypeBrixomDS:
        return {offsetof(DocProfileBrixom, groups[0]), offsetof(DocProfileBrixom, groups[1]),
                offsetof(DocProfileBrixom, groups[2])};
    case vyxLibTypeVelcorDoc: return {offsetof(DocProfileVelcor, attributes)};
    case vyxLibTypeHoldfastMgr: return {offsetof(DocProfileHoldfast, attributes)};
    default: return {};
    }
}

utlVyxList* listIn(DmObj* profile, std::size_t offset)
{
    return reinterpret_cast<utlVyxList*>(reinterpret_cast<BYTE*>(profile) + offset);
}

const utlVyxList* listIn(const DmObj* profile, std::size_t offset)
{
    return reinterpret_cast<const utlVyxList*>(reinterpret_cast<const BYTE*>(profile) + offset);
}

// The largest value size the profile's form reads back.
constexpr LONG kLargestValueSize = 1 << 20;

// The copy the profile's form gives when it is written and read back, made
// without the form: the record as it is, and each attribute list rebuilt
// entry by entry, every value in a zeroed buffer of its own of the larger of
// the value size and the text, plus one, the value size raised to it. An
// item's profile is a copy of the definition's for every item a load hands
// out, and the form costs as much again as the copy. False for what the
// form would not carry as it is (a list shorter than its count, a value
// size out of range; the record is then not touched) or for memory that
// could not be had: the caller frees what was made and takes the form.
bool copyDirect(DmObj* destination, const DmObj* source)
{
    if (source->hdr.objType != vyxDmObjTypeDocProfile)
        return false;
    const std::vector<std::size_t> lists = attributeLists(source->hdr.libType);
    for (const std::size_t offset : lists) {
        const utlVyxList* list = listIn(source, offset);
        if (vyxutil_utlVyxListHeldCount(list, sizeof(ProfileAttr)) < list->dwNumInList)
            return false;
        const auto* attrs = vyxutil_utlVyxListItems<const ProfileAttr>(*list);
        for (DWORD i = 0; i < list->dwNumInList; ++i)
            if (attrs[i].pchValue.get() && (attrs[i].lValueSize < 0 || attrs[i].lValueSize > kLargestValueSize))
                return false;
    }
    std::memcpy(static_cast<void*>(destination), source, sizeof(DocProfile));
    for (const std::size_t offset : lists)
        *listIn(destination, offset) = {};
    for (const std::size_t offset : lists) {
        const utlVyxList* from = listIn(source, offset);
        utlVyxList* to = listIn(destination, offset);
        if (from->dwNumInList == 0)
            continue;
        if (FAILED(vyxutil_utlVyxListCreate(to, from->dwNumInList, sizeof(ProfileAttr))))
            return false;
        const auto* in = vyxutil_utlVyxListItems<const ProfileAttr>(*from);
        auto* out = vyxutil_utlVyxListItems<ProfileAttr>(*to);
        for (DWORD i = 0; i < from->dwNumInList; ++i) {
            std::memcpy(static_cast<void*>(&out[i]), &in[i], sizeof(ProfileAttr));
            out[i].pchValue = {};
            const char* text = in[i].pchValue.get();
            if (!text)
                continue;
            const std::size_t n = strnlen(text, vyxutil_utlMemSize(text));
            const LONG size = std::max<LONG>(in[i].lValueSize, static_cast<LONG>(n));
            out[i].lValueSize = size;
            if (FAILED(vyxutil_utlMemAlloc(&out[i].pchValue, static_cast<DWORD>(size) + 1, 1, 1)))
                return false;
            std::memcpy(out[i].pchValue.get(), text, n);
        }
    }
    return true;
}

} // namespace

bool OwnedProfile::copyOf(const DmObj* source)
{
    reset();
    if (!source || !create(source->hdr.libType))
        return false;
    if (!copyDirect(object_, source)) {
        // What was made of the copy goes, and the form makes it.
        vyxdmobj_DocProfileFree(object_);
        reset();
        if (!create(source->hdr.libType) || FAILED(vyxdmobj_ObjectCopy(object_, source))) {
            reset();
            return false;
        }
    }
    copiedFrom_ = source;
    return true;
}

void OwnedProfile::reset()
{
    if (object_)
        vyxdmobj_ObjectAllocFree(&object_);
    object_ = nullptr;
    copiedFrom_ = nullptr;
}

// The first 2055 bytes of the value, as the profile's value read into a
// 2056-byte buffer gives them, taken from the attribute in place: the item's
// checks and the list's import ask for every property of every item, and a
// buffer of that size cleared for each would cost more than the look-up.
std::string OwnedProfile::valueOf(const ProfileAttr* attr)
{
    constexpr std::size_t kValueChars = 2055;
    const char* text = attr ? attr->pchValue.get() : nullptr;
    if (!text)
        return {};
    return std::string(text, std::min(strnlen(text, vyxutil_utlMemSize(text)), kValueChars));
}

std::string OwnedProfile::value(const std::string& name) const
{
    ProfileAttr* attr = nullptr;
    if (!object_ || FAILED(vyxdmobj_DocProfileGetAttrPtr(&attr, name.c_str(), object_)))
        return {};
    return valueOf(attr);
}

bool OwnedProfile::has(const std::string& name) const
{
    ProfileAttr* attr = nullptr;
    return object_ && SUCCEEDED(vyxdmobj_DocProfileGetAttrPtr(&attr, name.c_str(), object_)) && attr;
}

bool OwnedProfile::set(const std::string& name, const std::string& value)
{
    // The setter finds the attribute itself and fails when there is none.
    return object_ && SUCCEEDED(vyxdmobj_DocProfileSetAttrValue(value.c_str(), name.c_str(), object_));
}

// ---- ProfilePlaces ---------------------------------------------------------------------

void ProfilePlaces::build(const OwnedProfile& source, const std::vector<std::string>& names)
{
    clear();
    const DmObj* profile = source.get();
    if (!profile)
        return;
    lists_ = attributeLists(profile->hdr.libType);
    for (const std::size_t offset : lists_) {
        const utlVyxList* list = listIn(profile, offset);
        counts_.push_back(std::min(list->dwNumInList, vyxutil_utlVyxListHeldCount(list, sizeof(ProfileAttr))));
    }
    for (const std::string& name : names) {
        if (places_.count(name))
            continue;
        Place place;
        ProfileAttr* attr = nullptr;
        if (SUCCEEDED(vyxdmobj_DocProfileGetAttrPtr(&attr, name.c_str(), profile)) && attr) {
            for (std::size_t l = 0; l < lists_.size() && place.list < 0; ++l) {
                const auto* first = vyxutil_utlVyxListItems<const ProfileAttr>(*listIn(profile, lists_[l]));
                if (first && attr >= first && attr < first + counts_[l]) {
                    place.list = static_cast<int>(l);
                    place.index = static_cast<DWORD>(attr - first);
                }
            }
            if (place.list < 0)
                continue;   // found outside the lists: left to the look-up by name
            std::memcpy(place.name, attr->achName, sizeof place.name);
        }
        places_.emplace(name, place);
    }
    source_ = profile;
    libType_ = profile->hdr.libType;
}

void ProfilePlaces::clear()
{
    source_ = nullptr;
    libType_ = 0;
    lists_.clear();
    counts_.clear();
    places_.clear();
}

bool ProfilePlaces::find(const OwnedProfile& profile, const std::string& name, const ProfileAttr** attr) const
{
    *attr = nullptr;
    const DmObj* object = profile.get();
    if (!source_ || !object || profile.copiedFrom() != source_ || object->hdr.libType != libType_)
        return false;
    const auto it = places_.find(name);
    if (it == places_.end())
        return false;
    for (std::size_t l = 0; l < lists_.size(); ++l)
        if (listIn(object, lists_[l])->dwNumInList != counts_[l])
            return false;
    const Place& place = it->second;
    if (place.list < 0)
        return true;
    const auto* first = vyxutil_utlVyxListItems<const ProfileAttr>(*listIn(object, lists_[place.list]));
    if (!first)
        return false;
    const ProfileAttr* found = first + place.index;
    if (std::memcmp(found->achName, place.name, sizeof place.name) != 0)
        return false;
    *attr = found;
    return true;
}

// ---- LoadDefinition --------------------------------------------------------------------

void LoadDefinition::clearAll()
{
    numberThreads = generateLogFile = useCompression = deleteFiles = 0;
    logFile.clear();
    cpdoc = {};
    unique = {};
    dateFormat = kDefaultDateFormat;
    timeFormat = kDefaultTimeFormat;
    timeStampFormat = kDefaultTimeStampFormat;
    docTemplate.clear();
    numberingCfg.clear();
    numberingProperty.clear();
    rename = submitTrigger = 0;
    renditionCfg.clear();
    printCfg.clear();
    security.fill(CfgSecurityAction{});
    folders.fill(CfgFolderAction{});
}

void LoadDefinition::resetToDefaults()
{
    // Everything cleared but the formats, which a login keeps.
    std::string date = dateFormat, time = timeFormat, stamp = timeStampFormat;
    clearAll();
    dateFormat = std::move(date);
    timeFormat = std::move(time);
    timeStampFormat = std::move(stamp);
    numberThreads = 3;
    cpdoc.processMode = 1;
}

int LoadDefinition::workerCount() const
{
    return numberThreads >= 1 && numberThreads <= kMostWorkers ? numberThreads : kDefaultWorkers;
}

// ---- Action text forms -----------------------------------------------------------------

bool folderActionInUse(const CfgFolderAction& action) { return (action.dwFlags & kFolderKindMask) != 0; }

bool securityActionInUse(const CfgSecurityAction& action) { return (action.dwFlags & kSecurityActionMask) != 0; }

bool splitActionText(const std::string& text, std::string fields[3])
{
    const auto first = text.find(':');
    if (first == std::string::npos)
        return false;
    const auto second = text.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    auto third = text.find(':', second + 1);
    fields[0] = trimmed(text.substr(0, first));
    fields[1] = trimmed(text.substr(first + 1, second - first - 1));
    fields[2] = trimmed(text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1));
    return true;
}

std::string folderActionToText(const CfgFolderAction& action)
{
    if (!folderActionInUse(action))
        return {};
    return fieldText(action.achText, kFolderPathChars) + ":" + fieldText(action.achFolderId, kFolderIdChars) + ":" +
           languageText((action.dwFlags & kFolderFlagYes) ? ids::kYes : ids::kNo);
}

HRESULT folderActionFromText(CfgFolderAction* action, const std::string& text)
{
    std::string fields[3];
    if (!action || !splitActionText(text, fields))
        return E_FAIL;
    CfgFolderAction parsed{};
    putField(parsed.achText, cutField(fields[0], kFolderPathChars));
    putField(parsed.achFolderId, cutField(fields[1], kFolderIdChars));
    parsed.dwFlags = kFolderFirstKind | (sameText(fields[2], languageText(ids::kYes)) ? kFolderFlagYes : 0);
    *action = parsed;
    return S_OK;
}

std::string securityActionToText(const CfgSecurityAction& action, LONG libType)
{
    const std::string name = fieldText(action.achName, kSecurityNameChars);
    if (name.empty() || !securityActionInUse(action))
        return {};
    const DWORD type = action.dwFlags & kCfgSecurityUserKindMask;
    const UINT typeWord = type == 1 ? ids::kTypeUser : type == 3 ? ids::kTypeAccessList : ids::kTypeGroup;
    const DWORD level = (action.dwFlags >> kCfgSecurityLevelShift) & kCfgSecurityLevelMask;
    std::string levelWord = level <= 4 ? languageText(ids::kLevelFirst + level) : std::string();
    // The level's name is shown whole (its field's 64 bytes), so that the
    // text saved and read again names the same level.
    const std::string second = fieldText(action.achName2, kSecurityNameChars);
    if (libType == vyxLibTypeHoldfastMgr && level == 0 && !second.empty())
        levelWord = second;
    return name + ":" + languageText(typeWord) + ":" + levelWord;
}

HRESULT securityActionFromText(CfgSecurityAction* action, const std::string& text, LONG libType)
{
    std::string fields[3];
    if (!action || !splitActionText(text, fields))
        return E_FAIL;
    CfgSecurityAction parsed{};
    putField(parsed.achName, cutField(fields[0], kSecurityNameChars));
    const DWORD type = sameText(fields[1], languageText(ids::kTypeUser))         ? 1
                       : sameText(fields[1], languageText(ids::kTypeAccessList)) ? 3
                                                                                 : 2;
    DWORD level = 0;
    for (DWORD l = 4; l >= 1; --l)
        if (sameText(fields[2], languageText(ids::kLevelFirst + l))) {
            level = l;
            break;
        }
    // A Holdfast entry of level 0 names its level, unless the text gives the
    // word of level 0, which the text form writes for an entry without a name.
    if (libType == vyxLibTypeHoldfastMgr && level == 0 && !sameText(fields[2], languageText(ids::kLevelFirst)))
        putField(parsed.achName2, cutField(fields[2], kSecurityNameChars));
    parsed.dwFlags = type | (level << kCfgSecurityLevelShift) | kSecurityFirstAction;
    *action = parsed;
    return S_OK;
}

// ---- The file --------------------------------------------------------------------------

HRESULT writeDefinitionFile(const std::string& path, const LoadDefinition& d, const DefinitionContext& context)
{
    if (path.empty())
        return E_FAIL;
    std::vector<plat::ProfileWrite> w;
    const auto put = [&](const char* section, const std::string& key, const std::string& value) {
        w.push_back({section, key, value});
    };
    const auto num = [](LONG n) { return std::to_string(n); };

    put(kHeader, "Created", std::to_string(static_cast<long long>(std::time(nullptr))));
    if (!context.author.empty())
        put(kHeader, "Author", context.author);
    put(kHeader, "LibraryName", context.libraryName);
    put(kHeader, "LibraryType", num(context.libType));
    put(kHeader, "ColumnOrder", context.columnOrder);

    put(kProcess, "NumberThreads", num(d.numberThreads));
    put(kProcess, "UseCompression", num(d.useCompression));
    put(kProcess, "DeleteFiles", num(d.deleteFiles));
    put(kProcess, "GenerateLogFile", num(d.generateLogFile));
    put(kProcess, "LogFile", d.logFile);

    put(kCpDoc, "ProcessMode", num(d.cpdoc.processMode));
    put(kCpDoc, "NotInListMode", num(d.cpdoc.notInListMode));
    put(kCpDoc, "NotFoundMode", num(d.cpdoc.notFoundMode));
    put(kCpDoc, "ResolveMode", num(d.cpdoc.resolveMode));

    put(kUnique, "ProcessMode", num(d.unique.processMode));
    put(kUnique, "NewVersionProcessProperties", num(d.unique.newVersionProperties));
    put(kUnique, "NewVersionProcessSecurity", num(d.unique.newVersionSecurity));
    put(kUnique, "NewVersionProcessFolders", num(d.unique.newVersionFolders));
    put(kUnique, "NewVersionProcessRequests", num(d.unique.newVersionRequests));
    int n = 0;
    for (const auto& property : d.unique.property) {
        const std::string name = fieldText(property);
        if (!name.empty())
            put(kUnique, "Property_" + std::to_string(++n), name);
    }

    put(kFormats, "DateFormatString", d.dateFormat);
    put(kFormats, "TimeFormatString", d.timeFormat);
    put(kFormats, "TimeStampFormatString", d.timeStampFormat);
    put(kLifeCycle, "Submit Trigger", num(d.submitTrigger));
    put(kNumbering, "Cfg", d.numberingCfg);
    put(kNumbering, "Property", d.numberingProperty);
    put(kNumbering, "Rename", num(d.rename));
    put(kRendition, "Cfg", d.renditionCfg);
    put(kPrint, "Cfg", d.printCfg);
    put(kTemplate, "Cfg", d.docTemplate);

    if (context.properties)
        for (const PropertyInfo& p : *context.properties)
            if (!p.hidden && d.profile.has(p.name))
                put(kProfile, p.name, cut(d.profile.value(p.name), 2055));

    n = 0;
    for (const auto& folder : d.folders) {
        if (!folderActionInUse(folder))
            continue;
        const std::string key = "Folder_" + std::to_string(++n);
        const std::string text = folderActionToText(folder);
        if (!text.empty())
            put(kFolders, key, text);
    }
    n = 0;
    for (const auto& entry : d.security) {
        if (!securityActionInUse(entry))
            continue;
        const std::string key = "Security_" + std::to_string(++n);
        const std::string text = securityActionToText(entry, context.libType);
        if (!text.empty())
            put(kSecurity, key, text);
    }

    // A new file beside the target, which replaces it only once complete.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    if (plat::profileWriteStrings(w, temporary.c_str()) != 0) {
        std::filesystem::remove(temporary, ec);
        return E_FAIL;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT readDefinitionFile(const std::string& path, LoadDefinition* d, const DefinitionContext& context,
                           DefinitionHeader* header)
{
    std::error_code ec;
    if (!d || path.empty() || !std::filesystem::is_regular_file(path, ec))
        return E_FAIL;
    // The file is read once for all its keys.
    const plat::ProfileSnapshot file(path.c_str());
    if (file.tooLarge())
        return kDefinitionTooLarge;
    DefinitionHeader h;
    h.libraryName = readValue(kHeader, "LibraryName", 3999, file);
    h.libType = readNumber(kHeader, "LibraryType", 3999, file);
    h.columnOrder = readValue(kHeader, "ColumnOrder", 3999, file);
    h.otherLibrary = !sameText(h.libraryName, context.libraryName) || h.libType != context.libType;

    d->numberThreads = readNumber(kProcess, "NumberThreads", 99, file);
    d->useCompression = readNumber(kProcess, "UseCompression", 99, file);
    d->deleteFiles = readNumber(kProcess, "DeleteFiles", 99, file);
    d->generateLogFile = readNumber(kProcess, "GenerateLogFile", 99, file);
    d->logFile = readValue(kProcess, "LogFile", 260, file);

    d->cpdoc.processMode = readNumber(kCpDoc, "ProcessMode", 255, file);
    d->cpdoc.notInListMode = readNumber(kCpDoc, "NotInListMode", 255, file);
    d->cpdoc.notFoundMode = readNumber(kCpDoc, "NotFoundMode", 255, file);
    d->cpdoc.resolveMode = readNumber(kCpDoc, "ResolveMode", 255, file);

    d->unique.processMode = readNumber(kUnique, "ProcessMode", 255, file);
    d->unique.newVersionProperties = readNumber(kUnique, "NewVersionProcessProperties", 255, file);
    d->unique.newVersionSecurity = readNumber(kUnique, "NewVersionProcessSecurity", 255, file);
    d->unique.newVersionFolders = readNumber(kUnique, "NewVersionProcessFolders", 255, file);
    d->unique.newVersionRequests = readNumber(kUnique, "NewVersionProcessRequests", 255, file);
    for (int i = 0; i < kUniqueProperties; ++i)
        putField(d->unique.property[i], readValue(kUnique, ("Property_" + std::to_string(i + 1)).c_str(), 32, file));

    d->dateFormat = readValue(kFormats, "DateFormatString", 256, file);
    d->timeFormat = readValue(kFormats, "TimeFormatString", 256, file);
    d->timeStampFormat = readValue(kFormats, "TimeStampFormatString", 256, file);
    d->submitTrigger = readNumber(kLifeCycle, "Submit Trigger", 99, file);
    d->numberingCfg = readValue(kNumbering, "Cfg", 64, file);
    d->numberingProperty = readValue(kNumbering, "Property", 64, file);
    d->rename = readNumber(kNumbering, "Rename", 99, file);
    d->renditionCfg = readValue(kRendition, "Cfg", 64, file);
    d->printCfg = readValue(kPrint, "Cfg", 64, file);
    d->docTemplate = readValue(kTemplate, "Cfg", 64, file);

    if (context.properties) {
        const plat::ProfileSection profile(kProfile, file);
        for (const PropertyInfo& p : *context.properties) {
            if (p.hidden)
                continue;
            const std::string* value = profile.find(p.name);
            d->profile.set(p.name, value ? cut(*value, 2055) : std::string());
        }
    }
    if (!h.otherLibrary)
        for (int i = 0; i < kFolderEntries; ++i) {
            const std::string text = readValue(kFolders, ("Folder_" + std::to_string(i + 1)).c_str(), 255, file);
            if (!text.empty())
                folderActionFromText(&d->folders[i], text);
        }
    for (int i = 0; i < kSecurityEntries; ++i) {
        const std::string text = readValue(kSecurity, ("Security_" + std::to_string(i + 1)).c_str(), 255, file);
        if (!text.empty())
            securityActionFromText(&d->security[i], text, context.libType);
    }
    if (header)
        *header = h;
    return S_OK;
}

} // namespace loader
