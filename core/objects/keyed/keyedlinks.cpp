// core/objects/keyed/keyedlinks.cpp — stored forms of links and folder entries:
// configuration links, compound-document links, folder links, folder access
// entries and folder members.
//
// These kinds carry fixed fields instead of a text buffer. The parent and the
// child of a link are stored apart (the key's parent and child parts), so
// that the repositories can search by either; the parsers rebuild the node
// lists from those parts.

#include "core/objects/records/cfgrecords.h"
#include "core/objects/keyed/dataobjcodecs.h"
#include "core/objects/keyed/keyedtext.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// ---- The data-object fields of each kind, from offset 940 --------------------------

struct DataObjHead {
    DmObjHeader hdr;
    char achTypeName[kDataObjNameSize];
    char achKey[kDataObjNameSize];
    BYTE pad[2];
};
static_assert(sizeof(DataObjHead) == 940);

struct DataObjCfgLink {
    DataObjHead head;
    char achParent[kDataObjNameSize];
    char achChild[kDataObjNameSize];
    BYTE pad[2];
    LONG lNumber;
    char achText[257];
    BYTE rest[11803];
};
static_assert(sizeof(DataObjCfgLink) == kDataObjSize);
static_assert(offsetof(DataObjCfgLink, achChild) == 1197);
static_assert(offsetof(DataObjCfgLink, lNumber) == 1456);
static_assert(offsetof(DataObjCfgLink, achText) == 1460);

struct DataObjFolderLink {
    DataObjHead head;
    char achParent[kDataObjNameSize];
    char achChild[kDataObjNameSize];
    char achText[65];
    BYTE rest[12001];
};
static_assert(sizeof(DataObjFolderLink) == kDataObjSize);
static_assert(offsetof(DataObjFolderLink, achText) == 1454);

struct DataObjFolderAccess {
    DataObjHead head;
    char achFolder[11];
    char achEntry[33];
    LONG lValue;
    BYTE rest[12532];
};
static_assert(sizeof(DataObjFolderAccess) == kDataObjSize);
static_assert(offsetof(DataObjFolderAccess, achEntry) == 951);
static_assert(offsetof(DataObjFolderAccess, lValue) == 984);

struct DataObjFolderMember {
    DataObjHead head;
    char achFolder[11];
    char achItemId[65];
    BYTE rest[12504];
};
static_assert(sizeof(DataObjFolderMember) == kDataObjSize);
static_assert(offsetof(DataObjFolderMember, achItemId) == 951);

template <class Form>
Form& formOf(DataObj* data)
{
    return *reinterpret_cast<Form*>(data);
}

// A key part into a field of the data object. A part the kind cannot build
// stays empty; one holding a control byte fails the conversion.
template <std::size_t N>
HRESULT keyPart(char (&field)[N], const DmObj* obj, LONG mode)
{
    char key[kDataObjNameSize];
    const HRESULT hr = dataObjBuildKey(key, obj, 0, obj->hdr.objType, kDataObjKeyLetter, mode);
    dataObjStoreText(field, SUCCEEDED(hr) ? key : "");
    return hr == kDataObjControlCharRefused ? hr : S_OK;
}

// The text before the first of the given byte (all of it when there is none).
std::string_view before(std::string_view text, char separator)
{
    return text.substr(0, text.find(separator));
}

// ---- Configuration link (kind 3) ------------------------------------------------------
// Parent part: "kind 0x04 name" of each parent, joined with 0x05; child part:
// the same of the linked object.

inline constexpr LONG kCfgLinkMaxParents = 4;

HRESULT formatCfgLink(DataObj* data, const DmObj* obj, LONG)
{
    const auto& link = *reinterpret_cast<const CfgLink*>(obj);
    auto& form = formOf<DataObjCfgLink>(data);
    HRESULT hr = keyPart(form.achParent, obj, vyxDataObjKeyParent);
    const HRESULT child = keyPart(form.achChild, obj, vyxDataObjKeyChild);
    if (SUCCEEDED(hr))
        hr = child;
    form.lNumber = link.lNumber;
    dataObjStoreText(form.achText, dataObjFieldText(link.achText));
    return hr;
}

// "kind 0x04 name" into the next node; false when either half is missing.
bool takeCfgLinkNode(CfgLink& link, std::string_view piece)
{
    const std::size_t mark = piece.find(kKeyedFieldEnd);
    if (mark == std::string_view::npos || mark == 0 || mark + 1 == piece.size())
        return false;
    DmObjHeader& node = link.aNodes[link.lNodeCount];
    node.objType = dataObjDecimalSigned(piece.substr(0, mark));
    dataObjStoreText(node.achName, piece.substr(mark + 1));
    ++link.lNodeCount;
    return true;
}

HRESULT parseCfgLink(DmObj* obj, DataObj* data, LONG)
{
    auto& link = *reinterpret_cast<CfgLink*>(obj);
    const auto& form = formOf<DataObjCfgLink>(data);
    link.lNodeCount = 0;

    std::string_view parents = dataObjFieldText(form.achParent);
    while (!parents.empty() && link.lNodeCount < kCfgLinkMaxParents) {
        const std::size_t end = parents.find(kKeyedTagEnd);
        if (!takeCfgLinkNode(link, parents.substr(0, end)) || end == std::string_view::npos)
            break;
        parents.remove_prefix(end + 1);
    }

    const std::string_view child = before(dataObjFieldText(form.achChild), kKeyedTagEnd);
    const std::string_view kind = before(child, kKeyedFieldEnd);
    if (!kind.empty()) {
        DmObjHeader& node = link.aNodes[link.lNodeCount];
        node.objType = dataObjDecimalSigned(kind);
        const std::string_view name = kind.size() < child.size() ? child.substr(kind.size() + 1) : std::string_view();
        if (!name.empty()) {
            dataObjStoreText(node.achName, name);
            ++link.lNodeCount;
        }
    }

    link.lNumber = form.lNumber;
    dataObjStoreText(link.achText, dataObjFieldText(form.achText));
    return S_OK;
}

// ---- Compound-document link (kind 4) -------------------------------------------------------

enum CpDocTag : LONG {
    kTagCommandId = 40,
    kTagRelationFromFlag = 41,
    kTagSequence = 43,
    kTagAllowedFirst = 50,      // tags 50 to 58: bits 0 to 8 of the allowed commands
    kTagAllowedLast = 58,
    kTagFolderFlagFirst = 70,   // tags 70 to 72: bits 0 to 2 of the flags word
    kTagFolderFlagLast = 72,
    kTagFolder11 = 75,
    kTagFolder13 = 76,
    kTagFolder42 = 77,
    kTagFlagBit3 = 80,
    kTagLinkFlagBit4 = 81,
    kTagFlagBit5 = 82,
    kTagInitMark = 83,
    kTagFlagBit6 = 84,
    kTagFlagBit7 = 85,
    kTagTickCommand6 = 90,      // a command-6 link that is not keyed by its tick count
    kTagTickTextCommand6 = 91,
    kTagRelationType = 100,     // written for command 4; read back from the joined field
    kTagLinkProperty = 101,
    kTagTick = 150,             // a link keyed by its tick count
    kTagTickText = 151,
};

inline constexpr LONG kCpDocCommandRelation = 4;
inline constexpr LONG kCpDocCommandTickText = 6;
inline constexpr std::size_t kTickText65 = 65;

// The keyed text of the link.
void appendCpDocFields(KeyedTextWriter& out, const CpDoc& link)
{
    out.number(kTagCommandId, link.lCommandId);
    out.number(kTagRelationFromFlag, link.lRelationFromFlag);
    out.number(kTagSequence, link.lSequence);
    for (LONG tag = kTagAllowedFirst; tag <= kTagAllowedLast; ++tag)
        out.bits(tag, link.dwAllowedCommands, static_cast<unsigned>(tag - kTagAllowedFirst));
    for (LONG tag = kTagFolderFlagFirst; tag <= kTagFolderFlagLast; ++tag)
        out.bits(tag, link.dwFlags, static_cast<unsigned>(tag - kTagFolderFlagFirst));
    out.text(kTagFolder11, link.achFolder11);
    out.text(kTagFolder13, link.achFolder13);
    out.text(kTagFolder42, link.achFolder42);
    out.bits(kTagFlagBit3, link.dwFlags, 3);
    out.bits(kTagLinkFlagBit4, link.dwFlags, 4);
    out.bits(kTagFlagBit6, link.dwFlags, 6);
    out.bits(kTagFlagBit7, link.dwFlags, 7);
    out.bits(kTagFlagBit5, link.dwFlags, 5);
    out.number(kTagInitMark, link.lInitMark);
    if (link.lCommandId == kCpDocCommandRelation && link.achLinkProperty[0] != '\0') {
        out.text(kTagRelationType, link.achRelationType);
        out.text(kTagLinkProperty, link.achLinkProperty);
    }
    if (link.lRelationFromFlag != 0) {
        out.number(kTagTick, link.lTick);
        out.lines(kTagTickText, link.achTickText);
    } else if (link.lCommandId == kCpDocCommandTickText) {
        out.number(kTagTickCommand6, link.lTick);
        out.text(kTagTickTextCommand6, link.achTickText);
    }
}

HRESULT formatCpDocLink(DataObj* data, const DmObj* obj, LONG)
{
    const auto& link = *reinterpret_cast<const CpDoc*>(obj);
    auto& form = formOf<DataObjCpDoc>(data);
    HRESULT hr = keyPart(form.achParent, obj, vyxDataObjKeyParent);
    const HRESULT child = keyPart(form.achChild, obj, vyxDataObjKeyChild);
    if (SUCCEEDED(hr))
        hr = child;
    form.lCommandId = link.lCommandId;
    form.lSequence = link.lSequence;
    form.lRelationFromFlag = link.lRelationFromFlag;
    if (link.lRelationFromFlag == 1)
        form.lTick = link.lTick;

    // The relation type and the link property are read back from here; a
    // 0x05 inside either would move the split between them.
    const std::string_view relation = dataObjFieldText(link.achRelationType);
    const std::string_view property = dataObjFieldText(link.achLinkProperty);
    if (!property.empty()) {
        if (dataObjHasControlChar(relation) || dataObjHasControlChar(property)) {
            if (SUCCEEDED(hr))
                hr = kDataObjControlCharRefused;
        } else {
            dataObjStoreText(form.achRelation, std::string(relation) + kKeyedTagEnd + std::string(property));
        }
    }

    KeyedTextWriter out(form.achText, sizeof form.achText);
    appendCpDocFields(out, link);
    return SUCCEEDED(hr) ? out.result() : hr;
}

// The fields of a document id that a link part carries, by library type.
struct DocIdField {
    char* text;
    std::size_t size;
};

int docIdFields(DocId& id, LONG libType, DocIdField (&fields)[3])
{
    switch (libType) {
    case vyxLibTypeVelcorDoc:
        fields[0] = {id.id.velcor.achDocId, sizeof id.id.velcor.achDocId};
        fields[1] = {id.id.velcor.achVersion, sizeof id.id.velcor.achVersion};
        fields[2] = {id.id.velcor.achDraft, sizeof id.id.velcor.achDraft};
        return 3;
    case vyxLibTypeBrixomDS:
        fields[0] = {id.id.brixom.achItemId, sizeof id.id.brixom.achItemId};
        fields[1] = {id.id.brixom.achVersionId, sizeof id.id.brixom.achVersionId};
        return 2;
    case vyxLibTypeHoldfastMgr:
        fields[0] = {id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId};
        fields[1] = {id.id.holdfast.achVersion, sizeof id.id.holdfast.achVersion};
        return 2;
    default:
        return 0;
    }
}

// A link part ("id-version…") into the document id, field by field while
// the part lasts.
void readDocIdPart(DocId& id, LONG libType, std::string_view part)
{
    DocIdField fields[3];
    const int count = docIdFields(id, libType, fields);
    id.lLibType = libType;
    for (int i = 0; i < count; ++i) {
        const std::size_t end = part.find('-');
        dataObjStoreText(fields[i].text, fields[i].size, part.substr(0, end));
        if (end == std::string_view::npos)
            break;
        part.remove_prefix(end + 1);
    }
}

HRESULT parseCpDocLink(DmObj* obj, DataObj* data, LONG)
{
    auto& link = *reinterpret_cast<CpDoc*>(obj);
    const auto& form = formOf<DataObjCpDoc>(data);
    link.lCommandId = form.lCommandId;
    link.lRelationFromFlag = form.lRelationFromFlag;
    link.lTick = form.lTick;
    link.lSequence = form.lSequence;

    const std::string_view joined = dataObjFieldText(form.achRelation);
    const std::size_t mark = joined.find(kKeyedTagEnd);
    if (mark != std::string_view::npos) {
        dataObjStoreText(link.achRelationType, joined.substr(0, mark));
        dataObjStoreText(link.achLinkProperty, joined.substr(mark + 1));
    } else {
        link.achRelationType[0] = '\0';
        link.achLinkProperty[0] = '\0';
    }

    const LONG libType = link.hdr.libType;
    if (libType >= vyxLibTypeVelcorDoc && libType <= vyxLibTypeHoldfastMgr) {
        readDocIdPart(link.parent, libType, dataObjFieldText(form.achParent));
        if (link.lRelationFromFlag != 0) {
            link.child.lLibType = libType;
            dataObjStoreNumber(link.lTick, before(dataObjFieldText(form.achChild), '-'));
        } else {
            readDocIdPart(link.child, libType, dataObjFieldText(form.achChild));
        }
    }

    dataObjForEachField(dataObjFieldText(form.achText), [&](LONG tag, std::string_view value) {
        if (tag >= kTagAllowedFirst && tag <= kTagAllowedLast) {
            dataObjStoreBits(link.dwAllowedCommands, static_cast<unsigned>(tag - kTagAllowedFirst), 1, value);
            return;
        }
        if (tag >= kTagFolderFlagFirst && tag <= kTagFolderFlagLast) {
            dataObjStoreBits(link.dwFlags, static_cast<unsigned>(tag - kTagFolderFlagFirst), 1, value);
            return;
        }
        switch (tag) {
        case kTagCommandId: dataObjStoreNumber(link.lCommandId, value); break;
        case kTagRelationFromFlag: dataObjStoreNumber(link.lRelationFromFlag, value); break;
        case kTagSequence: dataObjStoreNumber(link.lSequence, value); break;
        case kTagFolder11: dataObjStoreText(link.achFolder11, value); break;
        case kTagFolder13: dataObjStoreText(link.achFolder13, value); break;
        case kTagFolder42: dataObjStoreText(link.achFolder42, value); break;
        case kTagFlagBit3: dataObjStoreBits(link.dwFlags, 3, 1, value); break;
        case kTagLinkFlagBit4: dataObjStoreBits(link.dwFlags, 4, 1, value); break;
        case kTagFlagBit5: dataObjStoreBits(link.dwFlags, 5, 1, value); break;
        case kTagFlagBit6: dataObjStoreBits(link.dwFlags, 6, 1, value); break;
        case kTagFlagBit7: dataObjStoreBits(link.dwFlags, 7, 1, value); break;
        case kTagInitMark: dataObjStoreNumber(link.lInitMark, value); break;
        case kTagTick:
        case kTagTickCommand6: dataObjStoreNumber(link.lTick, value); break;
        case kTagTickText: dataObjStoreLines(link.achTickText, value); break;
        case kTagTickTextCommand6: dataObjStoreText(link.achTickText, kTickText65, value); break;
        default: break;
        }
    });
    return S_OK;
}

// ---- Folder link (kind 57) -------------------------------------------------------------------

inline constexpr std::size_t kFolderNameLength = 10;

HRESULT formatFolderLink(DataObj* data, const DmObj* obj, LONG)
{
    const auto& link = *reinterpret_cast<const FolderLink*>(obj);
    auto& form = formOf<DataObjFolderLink>(data);
    HRESULT hr = keyPart(form.achParent, obj, vyxDataObjKeyParent);
    const HRESULT child = keyPart(form.achChild, obj, vyxDataObjKeyChild);
    if (SUCCEEDED(hr))
        hr = child;
    dataObjStoreText(form.achText, dataObjFieldText(link.achText));
    return hr;
}

HRESULT parseFolderLink(DmObj* obj, DataObj* data, LONG)
{
    auto& link = *reinterpret_cast<FolderLink*>(obj);
    const auto& form = formOf<DataObjFolderLink>(data);
    link.lNodeCount = 0;
    const std::string parents(dataObjFieldText(form.achParent));
    vyxdataobj_folderlinkParseParentIntoLink(obj, parents.c_str());   // an empty parent part leaves no node
    dataObjStoreText(link.achText, dataObjFieldText(form.achText));
    const std::string_view child = before(before(dataObjFieldText(form.achChild), kKeyedTagEnd), kKeyedFieldEnd);
    if (!child.empty() && link.lNodeCount < kFolderLinkMaxNodes) {
        dataObjStoreText(link.aNodes[link.lNodeCount].achLocalId, child.substr(0, kFolderNameLength));
        ++link.lNodeCount;
    }
    return S_OK;
}

// ---- Folder access (kind 58) ------------------------------------------------------------------

HRESULT formatFolderAccess(DataObj* data, const DmObj* obj, LONG)
{
    const auto& access = *reinterpret_cast<const FolderAccess*>(obj);
    auto& form = formOf<DataObjFolderAccess>(data);
    dataObjStoreText(form.achFolder, dataObjFieldText(access.folder.achLocalId));
    const HRESULT hr = keyPart(form.achEntry, obj, vyxDataObjKeyChild);
    form.lValue = access.lValue;
    return hr;
}

HRESULT parseFolderAccess(DmObj* obj, DataObj* data, LONG)
{
    auto& access = *reinterpret_cast<FolderAccess*>(obj);
    const auto& form = formOf<DataObjFolderAccess>(data);
    dataObjStoreText(access.folder.achLocalId, dataObjFieldText(form.achFolder));
    access.lValue = form.lValue;
    const std::string_view entry = dataObjFieldText(form.achEntry);
    const std::size_t mark = entry.find(kKeyedTagEnd);
    const std::string_view number = entry.substr(0, mark);
    if (!number.empty())
        dataObjStoreNumber(access.lNumber, number);
    if (mark != std::string_view::npos && mark + 1 < entry.size())
        dataObjStoreText(access.achName, entry.substr(mark + 1));
    return S_OK;
}

// ---- Folder member (kind 59) -------------------------------------------------------------------

inline constexpr std::size_t kMemberItemIdLength = 64;

HRESULT formatFolderMember(DataObj* data, const DmObj* obj, LONG)
{
    const auto& member = *reinterpret_cast<const FolderMember*>(obj);
    auto& form = formOf<DataObjFolderMember>(data);
    char itemId[kMemberItemIdLength + 1] = "";
    vyxdmobj_DocIdGetIdAndVersion(itemId, sizeof itemId, nullptr, 0, &member.member);
    dataObjStoreText(form.achItemId, itemId);
    dataObjStoreText(form.achFolder, dataObjFieldText(member.folder.achLocalId));
    return S_OK;
}

HRESULT parseFolderMember(DmObj* obj, DataObj* data, LONG)
{
    auto& member = *reinterpret_cast<FolderMember*>(obj);
    const auto& form = formOf<DataObjFolderMember>(data);
    member.folder.lLibType = member.hdr.libType;
    const std::string itemId(dataObjFieldText(form.achItemId));
    vyxdmobj_DocIdSetIdAndVersion(&member.member, member.hdr.libType, itemId.c_str(), nullptr);
    dataObjStoreText(member.folder.achLocalId, dataObjFieldText(form.achFolder));
    return S_OK;
}

} // namespace

const DataObjCodec kDataObjCodecCfgLink = {parseCfgLink, formatCfgLink};
const DataObjCodec kDataObjCodecCpDocLink = {parseCpDocLink, formatCpDocLink};
const DataObjCodec kDataObjCodecFolderLink = {parseFolderLink, formatFolderLink};
const DataObjCodec kDataObjCodecFolderAccess = {parseFolderAccess, formatFolderAccess};
const DataObjCodec kDataObjCodecFolderMember = {parseFolderMember, formatFolderMember};
