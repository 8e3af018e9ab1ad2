// core/objects/keyed/keyedpublishcfg.cpp — the stored form of the publish
// configuration, and the keyed texts of the entries of its publish
// configuration file.

#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/entryforms.h"
#include "core/objects/keyed/keyedcfgfields.h"
#include "core/objects/keyed/publishforms.h"

#include <cstring>

namespace {

// ---- The configuration's own tags -------------------------------------------------

#define TEXT(tag, member) cfgTextField(tag, offsetof(PublishCfg, member), sizeof(PublishCfg::member))
#define NUMBER(tag, member) cfgNumberField(tag, offsetof(PublishCfg, member))
#define BITS(tag, member, shift, width) cfgBitsField(tag, offsetof(PublishCfg, member), shift, width)

// In writing order; the lists of texts (360 to 363) come after 350.
constexpr CfgField kPublishFieldsBefore[] = {
    cfgLinesField(330, offsetof(PublishCfg, achDescription), sizeof(PublishCfg::achDescription)),
    BITS(331, dwSource, 0, 4),    BITS(332, dwSource, 4, 4),    BITS(333, dwSource, 8, 1),
    BITS(340, dwFlags500, 0, 4),  BITS(341, dwFlags500, 4, 1),  BITS(342, dwFlags500, 5, 1),
    BITS(343, dwFlags504, 0, 3),  BITS(344, dwFlags504, 3, 1),  BITS(345, dwFlags504, 4, 4),
    NUMBER(346, lValue346),       BITS(347, dwFlags504, 8, 3),  NUMBER(348, lValue348),
    NUMBER(349, lValue349),       NUMBER(350, lValue350),
};
constexpr CfgField kPublishFieldsAfter[] = {
    BITS(370, dwFlags1304, 0, 1), BITS(371, dwFlags1304, 1, 1), NUMBER(373, lValue373),
    TEXT(372, achText372),        BITS(380, dwFlags1576, 0, 1), BITS(381, dwFlags1576, 1, 3),
    BITS(382, dwFlags1576, 4, 2), BITS(383, dwFlags1576, 6, 1), TEXT(384, achText384),
    TEXT(385, achText385),
};

#undef TEXT
#undef NUMBER
#undef BITS

enum PublishListTag : LONG {
    kTagList360 = 360,
    kTagList361 = 361,
    kTagList362 = 362,
    kTagList363 = 363,
    kTagDocumentCount = 404,
    kTagSearchCount = 405,
    kTagFolderCount = 406,
    kTagNewDocumentCount = 431,
};

// The entry counts of the configuration, by tag.
utlVyxList* countedList(PublishCfg& cfg, LONG tag)
{
    switch (tag) {
    case kTagDocumentCount: return &cfg.documents;
    case kTagSearchCount: return &cfg.searches;
    case kTagFolderCount: return &cfg.folders;
    case kTagNewDocumentCount: return &cfg.newDocuments;
    default: return nullptr;
    }
}

// ---- The stored form: fixed places, and the keyed text for source type 4 ------------

struct DataObjPublishCfg {
    DmObjHeader hdr;
    char achTypeName[kDataObjNameSize];
    char achKey[kDataObjNameSize];
    BYTE pad1[2];
    char achLocalText2216[65];
    char achLocalText2281[256];
    char achText[8001];   // at most 8000 characters
    BYTE pad2[2];
    LONG lLocal2212;
    LONG lLocal2208;
    DWORD dwPacked;
    BYTE rest[4244];
};
static_assert(sizeof(DataObjPublishCfg) == kDataObjSize);
static_assert(offsetof(DataObjPublishCfg, achLocalText2216) == 940);
static_assert(offsetof(DataObjPublishCfg, achLocalText2281) == 1005);
static_assert(offsetof(DataObjPublishCfg, achText) == 1261);
static_assert(offsetof(DataObjPublishCfg, lLocal2212) == 9264);
static_assert(offsetof(DataObjPublishCfg, lLocal2208) == 9268);
static_assert(offsetof(DataObjPublishCfg, dwPacked) == 9272);

// Where each bit group of the packed word comes from.
struct PackedBits {
    std::size_t offset;   // of the word in the record
    unsigned shift;       // in that word
    unsigned width;
    unsigned packedShift;
};
constexpr PackedBits kPackedBits[] = {
    {offsetof(PublishCfg, dwSource), 0, 4, 0},    {offsetof(PublishCfg, dwSource), 4, 4, 4},
    {offsetof(PublishCfg, dwFlags500), 0, 4, 8},  {offsetof(PublishCfg, dwFlags504), 0, 3, 12},
    {offsetof(PublishCfg, dwLocal), 0, 3, 15},    {offsetof(PublishCfg, dwLocal), 3, 4, 18},
};

DWORD& wordOf(PublishCfg& cfg, std::size_t offset)
{
    return *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(&cfg) + offset);
}
DWORD wordOf(const PublishCfg& cfg, std::size_t offset)
{
    DWORD word;
    std::memcpy(&word, reinterpret_cast<const BYTE*>(&cfg) + offset, sizeof word);
    return word;
}

HRESULT parsePublishCfg(DmObj* obj, DataObj* data, LONG)
{
    auto& cfg = *reinterpret_cast<PublishCfg*>(obj);
    const auto& stored = *reinterpret_cast<const DataObjPublishCfg*>(data);
    dataObjStoreText(cfg.achLocalText2216, dataObjFieldText(stored.achLocalText2216));
    dataObjStoreText(cfg.achLocalText2281, dataObjFieldText(stored.achLocalText2281));
    cfg.lLocal2212 = stored.lLocal2212;
    cfg.lLocal2208 = stored.lLocal2208;
    for (const PackedBits& p : kPackedBits)
        dataObjSetBits(wordOf(cfg, p.offset), p.shift, p.width, dataObjBits(stored.dwPacked, p.packedShift, p.width));
    if (dataObjBits(stored.dwPacked, 0, 4) == kPublishSourceKeyed)
        publishCfgTextRead(cfg, dataObjFieldText(stored.achText));
    return S_OK;
}

HRESULT formatPublishCfg(DataObj* data, const DmObj* obj, LONG)
{
    const auto& cfg = *reinterpret_cast<const PublishCfg*>(obj);
    auto& stored = *reinterpret_cast<DataObjPublishCfg*>(data);
    dataObjStoreText(stored.achLocalText2216, dataObjFieldText(cfg.achLocalText2216));
    dataObjStoreText(stored.achLocalText2281, dataObjFieldText(cfg.achLocalText2281));
    stored.lLocal2212 = cfg.lLocal2212;
    stored.lLocal2208 = cfg.lLocal2208;
    stored.dwPacked = 0;
    for (const PackedBits& p : kPackedBits)
        dataObjSetBits(stored.dwPacked, p.packedShift, p.width, dataObjBits(wordOf(cfg, p.offset), p.shift, p.width));
    if (dataObjBits(cfg.dwSource, 0, 4) != kPublishSourceKeyed)
        return S_OK;
    std::memset(stored.achText, 0, sizeof stored.achText);
    KeyedTextWriter out(stored.achText);
    dataObjHeaderFieldsAppend(out, cfg.hdr);
    dataObjCommonFieldsAppend(out, cfg.cfg);
    publishCfgFieldsAppend(out, cfg);
    return out.result();
}

// A writer over a cleared buffer.
KeyedTextWriter clearedWriter(char* text, std::size_t size)
{
    if (text && size)
        std::memset(text, 0, size);
    return KeyedTextWriter(text, size);
}

} // namespace

const DataObjCodec kDataObjCodecPublishCfg = {parsePublishCfg, formatPublishCfg};

// ---- The configuration's keyed text ---------------------------------------------------------

void publishCfgFieldsAppend(KeyedTextWriter& out, const PublishCfg& cfg)
{
    cfgFieldsAppend(out, &cfg, kPublishFieldsBefore);
    cfgTextListAppend(out, kTagList360, cfg.aachList360);
    cfgTextListAppend(out, kTagList361, cfg.aachList361);
    cfgTextListAppend(out, kTagList362, cfg.aachList362);
    cfgTextListAppend(out, kTagList363, cfg.aachList363);
    cfgFieldsAppend(out, &cfg, kPublishFieldsAfter);
    out.number(kTagDocumentCount, cfg.documents.dwNumInList);
    out.number(kTagSearchCount, cfg.searches.dwNumInList);
    out.number(kTagFolderCount, cfg.folders.dwNumInList);
    out.number(kTagNewDocumentCount, cfg.newDocuments.dwNumInList);
}

void publishCfgTextRead(PublishCfg& cfg, std::string_view text)
{
    CfgTextListReader list360, list361, list362, list363;
    dataObjForEachField(
        text,
        [&](LONG tag, std::string_view value) {
            if (SUCCEEDED(dataObjHeaderFieldSet(cfg.hdr, tag, value)) ||
                SUCCEEDED(dataObjCommonFieldSet(cfg.cfg, tag, value)))
                return;
            if (cfgFieldsStore(&cfg, kPublishFieldsBefore, tag, value) ||
                cfgFieldsStore(&cfg, kPublishFieldsAfter, tag, value))
                return;
            if (utlVyxList* list = countedList(cfg, tag)) {
                // The entries themselves come from the publish configuration file.
                dataObjStoreNumber(list->dwNumInList, value);
                return;
            }
            switch (tag) {
            case kTagList360: list360.read(cfg.aachList360, value); break;
            case kTagList361: list361.read(cfg.aachList361, value); break;
            case kTagList362: list362.read(cfg.aachList362, value); break;
            case kTagList363: list363.read(cfg.aachList363, value); break;
            default: break;
            }
        },
        kPublishValueCapacity);
}

// ---- Document and search entries ---------------------------------------------------------

HRESULT publishDocEntryWrite(char* text, std::size_t size, const PublishDocEntry& entry, LONG libType)
{
    KeyedTextWriter out = clearedWriter(text, size);
    dataObjDocIdFieldsAppend(out, entry.document, libType);
    dataObjPublishSettingsAppend(out, entry.settings);
    return out.result();
}

void publishDocEntryRead(PublishDocEntry& entry, std::string_view text, LONG)
{
    dataObjForEachField(
        text,
        [&](LONG tag, std::string_view value) {
            if (FAILED(dataObjDocIdFieldSet(entry.document, tag, value)))
                dataObjPublishSettingsFieldSet(entry.settings, tag, value);
        },
        kPublishValueCapacity);
}

// ---- Folder entries ------------------------------------------------------------------------

namespace {

enum PublishFolderTag : LONG {
    kTagFolder = 407,
    kTagFolderFlag = 408,
    kTagLinkText = 409,
    kTagPathFolder = 410,
};

void appendFolder(KeyedTextWriter& out, LONG tag, const FolderId& folder, LONG libType)
{
    EntryWriter entry;
    dataObjFolderIdEntryWrite(entry, folder, libType);
    dataObjEntryAppend(out, tag, entry);
}

} // namespace

HRESULT publishFolderEntryWrite(char* text, std::size_t size, const PublishFolderEntry& entry, LONG libType)
{
    KeyedTextWriter out = clearedWriter(text, size);
    appendFolder(out, kTagFolder, entry.folder, libType);
    out.text(kTagLinkText, entry.achLinkText);
    const LONG count = std::min<LONG>(std::max<LONG>(entry.lPathCount, 0), kPublishFolderPathCount);
    for (LONG i = 0; i < count; ++i)
        appendFolder(out, kTagPathFolder, entry.path[i], libType);
    out.bits(kTagFolderFlag, entry.dwFlags, 0);
    dataObjPublishSettingsAppend(out, entry.settings);
    return out.result();
}

void publishFolderEntryRead(PublishFolderEntry& entry, std::string_view text, LONG libType)
{
    LONG count = 0;
    dataObjForEachField(
        text,
        [&](LONG tag, std::string_view value) {
            switch (tag) {
            case kTagFolder:
                dataObjFolderIdEntryRead(entry.folder, value, libType);
                entry.folder.lLibType = libType;
                break;
            case kTagLinkText: dataObjStoreText(entry.achLinkText, value); break;
            case kTagPathFolder:
                if (count < static_cast<LONG>(kPublishFolderPathCount)) {
                    FolderId& folder = entry.path[count++];
                    dataObjFolderIdEntryRead(folder, value, libType);
                    folder.lLibType = libType;
                }
                break;
            case kTagFolderFlag: dataObjStoreBits(entry.dwFlags, 0, 1, value); break;
            default: dataObjPublishSettingsFieldSet(entry.settings, tag, value); break;
            }
        },
        kPublishValueCapacity);
    entry.lPathCount = count;
}

// ---- New-document settings -------------------------------------------------------------------

namespace {

#define TEXT(tag, member) cfgTextField(tag, offsetof(PublishNewDocSetting, member), sizeof(PublishNewDocSetting::member))
#define BITS(tag, shift, width) cfgBitsField(tag, offsetof(PublishNewDocSetting, dwFlags), shift, width)

constexpr CfgField kNewDocFields[] = {
    BITS(420, 0, 3),          BITS(421, 3, 2),          BITS(422, 5, 1),          BITS(423, 6, 1),
    BITS(424, 7, 2),          BITS(425, 9, 1),          TEXT(426, achText426),    TEXT(427, achText427),
    TEXT(428, achText428),    TEXT(429, achText429),    TEXT(430, achText430),
};

#undef TEXT
#undef BITS

} // namespace

HRESULT publishNewDocSettingWrite(char* text, std::size_t size, const PublishNewDocSetting& setting)
{
    KeyedTextWriter out = clearedWriter(text, size);
    cfgFieldsAppend(out, &setting, kNewDocFields);
    dataObjPublishSettingsAppend(out, setting.settings);
    return out.result();
}

void publishNewDocSettingRead(PublishNewDocSetting& setting, std::string_view text)
{
    dataObjForEachField(
        text,
        [&](LONG tag, std::string_view value) {
            if (!cfgFieldsStore(&setting, kNewDocFields, tag, value))
                dataObjPublishSettingsFieldSet(setting.settings, tag, value);
        },
        kPublishValueCapacity);
}
