// services/plugins/xmlcommon/xmlcommon.cpp — status texts, configuration
// records, field texts and library reads of the XML plug-ins.

#include "services/plugins/xmlcommon/xmlcommon.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/langdll.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/langlib.h"
#include "platform/slot.h"

#include <cstring>
#include <utility>

namespace xmlplg {

// ---- Texts --------------------------------------------------------------------------------------

std::string resourceText(UINT id)
{
    std::string text;
    if (plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), id, text) != 0)
        text.clear();
    if (text.size() > kStatusTextSize - 1)
        text.resize(kStatusTextSize - 1);
    return text;
}

bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

void Status::report(UINT id, std::initializer_list<std::string_view> inserts) const
{
    if (!callback_)
        return;
    const std::string text = resourceText(id);
    std::vector<std::string> args(inserts.begin(), inserts.end());
    args.resize(3);
    switch (inserts.size()) {
    case 0: callback_(context_, text.c_str()); break;
    case 1: callback_(context_, text.c_str(), args[0].c_str()); break;
    case 2: callback_(context_, text.c_str(), args[0].c_str(), args[1].c_str()); break;
    default: callback_(context_, text.c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str()); break;
    }
}

// ---- Records ------------------------------------------------------------------------------------

Record::Record(LONG libType, LONG kind)
{
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&object_, libType, kind, nullptr)))
        object_ = nullptr;
}

Record::~Record()
{
    if (object_) {
        vyxdmobj_ObjectFree(object_);
        vyxdmobj_ObjectAllocFree(&object_);
    }
}

Record::Record(Record&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}

DmObj* Record::release()
{
    return std::exchange(object_, nullptr);
}

LONG libraryType(const ClientLib* lib)
{
    return lib->session.hdr.libType ? lib->session.hdr.libType : lib->login.hdr.libType;
}

HRESULT readCached(Record& record, const ClientLib* lib, LONG kind, std::string_view name)
{
    if (!record)
        return E_OUTOFMEMORY;
    std::string cut(name.substr(0, kNameSize - 1));
    return vyxcache_clientReadObject(record.get(), lib->session.hdr.achName, lib->session.achClientCacheServer,
                                     lib->session.achSOAPServerURL, kind, cut.c_str());
}

std::vector<std::string> cachedNames(const ClientLib* lib, LONG kind)
{
    utlVyxList names{};
    vyxcache_clientReadObjectNamesList(&names, lib->session.hdr.achName, lib->session.achClientCacheServer,
                                       lib->session.achSOAPServerURL, kind);
    std::vector<std::string> out;
    const DWORD count = vyxutil_utlVyxListHeldCount(&names, sizeof(PartialObject));
    for (DWORD i = 0; i < count; ++i) {
        const auto* entry = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&names, i, sizeof(PartialObject)));
        const std::string name = fieldText(entry->hdr.achName);
        if (!name.empty())
            out.push_back(name);
    }
    vyxdmobj_PartialObjectListFree(&names);
    return out;
}

// ---- The vocabulary -------------------------------------------------------------------------------

std::vector<MapRow> mapRows(const Record& map)
{
    std::vector<MapRow> rows;
    const utlVyxList& list = map.as<XMLMapCfg>().maps;
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(XmlMapEntry));
    for (DWORD i = 0; i < count; ++i) {
        const auto& e = *static_cast<const XmlMapEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(XmlMapEntry)));
        rows.push_back({fieldText(e.achName), fieldText(e.achText1), fieldText(e.achText2), fieldText(e.achText3),
                        fieldText(e.achText4), e.lValue1, e.lValue2});
    }
    return rows;
}

Component componentOf(const Record& record)
{
    const auto& c = record.as<DTDCompCfg>();
    return {fieldText(c.hdr.achName), fieldText(c.achText101), c.lValue100, c.lValue110, c.lValue111};
}

std::vector<std::string> dtdComponents(const Record& dtd)
{
    std::vector<std::string> out;
    const utlVyxList& list = dtd.as<DTDCfg>().components;
    const DWORD count = vyxutil_utlVyxListHeldCount(&list, sizeof(DTDComponentEntry));
    for (DWORD i = 0; i < count; ++i)
        out.push_back(fieldText(
            static_cast<const DTDComponentEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(DTDComponentEntry)))
                ->achName));
    return out;
}

Marker markerOf(std::string_view name)
{
    struct Known {
        const char* fixed;
        UINT second;
        Marker marker;
    };
    static constexpr Known kMarkers[] = {
        {"QuorlResource", kResourceMarkerText, Marker::kResource},
        {"QuorlPrimary", kPrimaryMarkerText, Marker::kPrimary},
        {"QuorlSequence", kSequenceMarkerText, Marker::kSequence},
    };
    for (const Known& k : kMarkers) {
        if (sameText(name, k.fixed))
            return k.marker;
        const std::string second = resourceText(k.second);
        if (!second.empty() && sameText(name, second))
            return k.marker;
    }
    return Marker::kNone;
}

bool usableForXml(const Record& update)
{
    const DWORD usage = update.as<ProfUpdateCfg>().dwFlags;
    return (usage & 0x1F) == kXmlProfileUpdateType && ((usage >> 5) & 0x3) != 0;
}

std::vector<MappingRow> mappingRows(const Record& update)
{
    std::vector<MappingRow> rows;
    for (const ProfileUpdateEntry& e : update.as<ProfUpdateCfg>().entries)
        rows.push_back({e.dwFlags & 0x7, (e.dwFlags >> 3) & 0x7, fieldText(e.achText1), fieldText(e.achText2)});
    return rows;
}

// ---- Field texts --------------------------------------------------------------------------------

namespace {

std::string trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// A bracket's number as a 16-bit value, as the field's reader takes it.
int sixteenBits(std::string_view text)
{
    long value = 0;
    bool negative = false;
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return 0;
    if (text[i] == '-' || text[i] == '+')
        negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + (text[i] - '0')) & 0xFFFF;
    return static_cast<int>((negative ? -value : value) & 0xFFFF);
}

} // namespace

std::vector<Field> fieldsOf(std::string_view text)
{
    std::vector<Field> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        if (open == std::string_view::npos)
            break;
        if (open + 1 < text.size() && text[open + 1] == '%') {
            at = open + 2;   // "%%" starts no field
            continue;
        }
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string_view inner = text.substr(open + 1, close - open - 1);
        Field f;
        f.begin = open;
        f.end = close + 1;
        const std::size_t bracket = inner.find('[');
        f.name = trimmed(inner.substr(0, bracket));
        if (bracket != std::string_view::npos) {
            const std::string_view range = inner.substr(bracket + 1);
            const std::size_t comma = range.find(',');
            const std::size_t shut = range.find(']');
            if (comma != std::string_view::npos && (shut == std::string_view::npos || comma < shut)) {
                f.first = sixteenBits(range.substr(0, comma));
                f.last = sixteenBits(range.substr(comma + 1, shut == std::string_view::npos ? shut : shut - comma - 1));
            }
        }
        fields.push_back(std::move(f));
        at = close + 1;
    }
    return fields;
}

std::string cutToRange(std::string_view value, int first, int last)
{
    if (first == kNoRange && last == kNoRange)
        return std::string(value);
    const int from = first < 1 ? 1 : first;
    if (last < from)
        return {};
    std::string text(value);
    std::string out(text.size() + 1, '\0');
    vyxutil_utlAttrUpdateBuildStringFromSpec(out.data(), out.size(), text.c_str(), from, last - from + 1);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// ---- Library reads ------------------------------------------------------------------------------

std::string docIdText(const DocId& id, char separator)
{
    char text[513] = {};
    vyxdmobj_DocIdToString(&id, text, sizeof text, separator);
    return text;
}

void clearVersion(DocId& id)
{
    vyxdmobj_DocIdSetIdAndVersion(&id, id.lLibType, nullptr, "");
}

namespace {

// The children filter of the XML plug-ins: direct children with their link
// data, of every version where the link follows one.
constexpr std::size_t kFilterKeepRepeated = 8;
constexpr std::size_t kFilterRelations = 288;
constexpr std::size_t kFilterVersions = 292;
constexpr std::size_t kFilterDepth = 296;
constexpr DWORD kChildRelations = 0x10002;
constexpr LONG kDocumentDataCmd = 216;
constexpr LONG kCopyCmd = 13;
constexpr LONG kReadData = 1;

void setWord(BYTE* block, std::size_t offset, DWORD value)
{
    std::memcpy(block + offset, &value, sizeof value);
}

char* cmdText(DmCmd* cmd, std::size_t offset)
{
    return reinterpret_cast<char*>(cmd) + offset;
}

} // namespace

const Record* CachedConfigs::find(LONG kind, const std::string& name, HRESULT* hr)
{
    auto key = std::make_pair(kind, name.substr(0, kNameSize - 1));
    auto known = read_.find(key);
    if (known == read_.end()) {
        auto fresh = std::make_unique<Record>(libType_, kind);
        const HRESULT got = *fresh ? readCached(*fresh, lib_, kind, name) : E_OUTOFMEMORY;
        known = read_.emplace(std::move(key), std::make_pair(got, std::move(fresh))).first;
    }
    const auto& [got, cached] = known->second;
    if (hr)
        *hr = got;
    return got == S_OK ? cached.get() : nullptr;
}

HRESULT fetchProfile(Record& profile, ClientLib* lib, const DocId& id, plat::HWND window)
{
    Record cmd(libraryType(lib), vyxDmObjTypeDmCmd);
    if (!cmd || !profile)
        return E_OUTOFMEMORY;
    auto& command = cmd.as<DmCmd>();
    command.cmdId = kDocumentDataCmd;
    command.pProfile = plat::Slot<DmObj>::adopt(profile.get());
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(&id, &command, kReadData, 0, 0, 1, window, lib);
    command.pProfile.release();
    return hr;
}

std::optional<std::string> profileValue(const Record& profile, std::string_view name)
{
    std::string value(kValueSize, '\0');
    const std::string key(name);
    if (vyxdmobj_DocProfileGetAttrValue(value.data(), value.size(), key.c_str(), profile.get()) != S_OK)
        return std::nullopt;
    value.resize(std::strlen(value.c_str()));
    return value;
}

HRESULT fetchChildTree(Record& tree, ClientLib* lib, const DocId& id, plat::HWND window, LONG ui,
                       VyxErrorBlock* error)
{
    Record cmd(libraryType(lib), vyxDmObjTypeDmCmd);
    if (!cmd || !tree)
        return E_OUTOFMEMORY;
    // The filter travels as a block of the command's own allocator.
    void* block = nullptr;
    if (FAILED(vyxutil_utlMemAlloc(&block, 1, 1, kCmdBlockSize)))
        return E_OUTOFMEMORY;
    auto* filter = static_cast<BYTE*>(block);
    setWord(filter, kFilterKeepRepeated, 1);
    setWord(filter, kFilterRelations, kChildRelations);
    setWord(filter, kFilterVersions, 0x3);
    setWord(filter, kFilterDepth, 0x1);
    auto& root = tree.as<CpDoc>();
    root.parent = id;
    auto& command = cmd.as<DmCmd>();
    command.cmdId = kDocumentDataCmd;
    command.pCpDoc = plat::Slot<DmObj>::adopt(tree.get());
    command.pBlock = plat::Slot<BYTE>::adopt(filter);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(&id, &command, kReadData, 0, 0, ui, window, lib);
    command.pCpDoc.release();
    command.pBlock.release();
    vyxutil_utlMemFree(&block);
    if (error)
        std::memcpy(static_cast<void*>(error), command.errorDesc, sizeof *error);
    return hr;
}

HRESULT fetchChildren(std::vector<ChildLink>& children, ClientLib* lib, const DocId& id, plat::HWND window)
{
    children.clear();
    Record tree(libraryType(lib), vyxDmObjTypeCpDocLink);
    const HRESULT hr = fetchChildTree(tree, lib, id, window, 1);
    if (!tree)
        return hr;
    const auto& root = tree.as<CpDoc>();
    const DWORD count = vyxutil_utlVyxListHeldCount(&root.children, sizeof(CpDoc));
    for (DWORD i = 0; i < count; ++i) {
        const auto* c = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&root.children, i, sizeof(CpDoc)));
        children.push_back({c->child, c->dwFlags, c->lSequence, c->lCommandId});
    }
    return hr;
}

HRESULT copyContent(std::string& path, ClientLib* lib, const DocId& id, const std::string& folder)
{
    path.clear();
    Record cmd(libraryType(lib), vyxDmObjTypeDmCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    auto& command = cmd.as<DmCmd>();
    command.cmdId = kCopyCmd;
    std::memcpy(cmdText(&command, kDmCmdDocId), &id, sizeof id);
    vyxutil_utlSafeStrcpy(cmdText(&command, kDmCmdWorkingFolder), kPathChars + 1, folder.c_str());
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &command, nullptr, 0, {}, lib);
    if (hr == S_OK)
        path = fieldText(cmdText(&command, kDmCmdLocalFile), kPathChars + 1);
    return hr;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    const char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

} // namespace xmlplg

namespace xmlplg {

namespace {

constexpr LONG kLinkCmd = 16;
constexpr LONG kAddChildren = 6;
constexpr LONG kNewLinkOperation = 6;
// A new link of the XML plug-ins: bits 3, 4 and 6, bit 7 when primary.
constexpr DWORD kNewLinkFlags = (1u << 3) | (1u << 4) | (1u << 6);

} // namespace

HRESULT linkChild(ClientLib* lib, const DocId& parent, const DocId& child, LONG sequence, bool primary, LONG ui,
                  plat::HWND window)
{
    const LONG libType = libraryType(lib);
    Record cmd(libType, vyxDmObjTypeDmCmd);
    Record set(libType, vyxDmObjTypeCpDocLink);
    if (!cmd || !set)
        return E_OUTOFMEMORY;
    CpDoc node{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&node), libType, vyxDmObjTypeCpDocLink, nullptr);
    node.parent = parent;
    node.child = child;
    node.lCommandId = kXmlRelation;
    node.lSequence = sequence;
    node.dwFlags = kNewLinkFlags | (primary ? kLinkPrimary : 0);
    node.lOperation = kNewLinkOperation;
    auto& root = set.as<CpDoc>();
    root.parent = parent;
    if (FAILED(vyxdmobj_CpDocListAddObject(&root.children, reinterpret_cast<const DmObj*>(&node))))
        return E_OUTOFMEMORY;
    auto& command = cmd.as<DmCmd>();
    command.cmdId = kLinkCmd;
    std::memcpy(cmdText(&command, kDmCmdDocId), &parent, sizeof parent);
    std::memcpy(cmdText(&command, kDmCmdSubCommand), &kAddChildren, sizeof kAddChildren);
    command.pCpDoc = plat::Slot<DmObj>::adopt(set.get());
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &command, nullptr, ui, window, lib);
    command.pCpDoc.release();
    return hr;
}

} // namespace xmlplg
