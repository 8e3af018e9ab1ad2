// library/cadf/cadfref.cpp — reference attachments and raster references of
// design files: listing them, building and appending a new attachment,
// renaming one, detaching one, and the linkage that tags smart text.

#include "library/cadf/cadfformat.h"
#include "library/cadf/cadfinternal.h"
#include "library/cadf/vyxreff.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/geometry.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "platform/asciitext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using cadf::copyText;
using cadf::namePart;
using cadf::OwnedHandle;
using cadf::word;

// Files this large show the progress of their listing in the status window.
constexpr DWORD kProgressFileSize = 100000;


HRESULT openExclusive(OwnedHandle* handle, const char* fileName)
{
    return vyxcadf_ustnOpenFile(&handle->id, fileName, VYXCADF_ACCESS_READ | VYXCADF_ACCESS_WRITE, VYXCADF_SHARE_NONE);
}


std::string_view boundedText(const char* p, std::size_t max) { return {p, strnlen(p, max)}; }


bool isReferenceAttachment(const std::uint8_t* e)
{
    const std::uint8_t level = e[cadf::kLevelByte] & cadf::kLevelMask;
    const std::uint8_t type = cadf::elementType(e);
    return (type == cadf::kTypeReferenceFile && level == cadf::kLevelReferenceFile)
        || (type == cadf::kTypeReferenceFileAlt && level == cadf::kLevelReferenceFileAlt);
}

bool isRasterAttachment(const std::uint8_t* e, std::size_t bytes)
{
    return cadf::elementType(e) == cadf::kTypeReferenceAttachment && cadf::holds(bytes, cadf::kRasterKind, 1)
        && e[cadf::kRasterKind] == 0;
}

// A counted text of an attachment: the smaller of its count and its length.
std::string_view countedText(const std::uint8_t* e, std::size_t countAt, std::size_t textAt, std::size_t max)
{
    const std::size_t count = std::min<std::size_t>(word(e + countAt), max);
    return boundedText(reinterpret_cast<const char*>(e + textAt), count);
}


// The entry of one listed attachment, from a zero-padded copy of its element:
// the fields a short element does not hold read as empty.
HRESULT listAttachment(const std::uint8_t* e, DWORD offset, ExternalFileEntry* entry, ExternalFileEntry* root)
{
    auto child = std::make_unique<ExternalFileEntry>();
    std::memset(static_cast<void*>(child.get()), 0, sizeof *child);
    const bool raster = !isReferenceAttachment(e);
    if (raster) {
        copyText(child->fullPath, sizeof child->fullPath,
                 boundedText(reinterpret_cast<const char*>(e + cadf::kRasterFile), cadf::kRasterFileBytes));
        copyText(child->description, sizeof child->description,
                 boundedText(reinterpret_cast<const char*>(e + cadf::kRasterDescription), cadf::kRasterDescriptionBytes));
        copyText(child->logicalName, sizeof child->logicalName,
                 boundedText(reinterpret_cast<const char*>(e + cadf::kRasterLogical), cadf::kRasterLogicalBytes));
    } else {
        copyText(child->fullPath, sizeof child->fullPath, countedText(e, cadf::kRefFileCount, cadf::kRefFile, cadf::kRefFileMax));
        copyText(child->logicalName, sizeof child->logicalName,
                 countedText(e, cadf::kRefLogicalCount, cadf::kRefLogical, cadf::kRefLogicalMax));
        copyText(child->description, sizeof child->description,
                 countedText(e, cadf::kRefDescriptionCount, cadf::kRefDescription, cadf::kRefDescriptionMax));
        child->referenceNumber = e[cadf::kRefFileNumber];
    }
    child->attachmentOffset = offset;
    vyxcadf_extFileCheckDuplicate(child.get(), child->fullPath, root);
    if (!raster)
        copyText(child->fileName, sizeof child->fileName, namePart(child->fullPath));
    return vyxdmobj_ExternalFileListAddObject(&entry->children, child.get());
}

// Replaces the file name stored in an attachment: rename puts newName after
// the last separator, clear (newName null) keeps only what follows it.
std::string changedFileName(std::string_view stored, const char* newName)
{
    // A separator byte never occurs inside a multibyte character here, so
    // the backward search steps over whole characters.
    const std::size_t cut = stored.find_last_of("/\\:");
    std::string result;
    if (newName)
        result = (cut == std::string_view::npos ? std::string() : std::string(stored.substr(0, cut + 1))) + newName;
    else
        result = cut == std::string_view::npos ? std::string(stored) : std::string(stored.substr(cut + 1));
    if (result.size() > cadf::kRefFileMax)
        result.resize(cadf::kRefFileMax);
    return result;
}

HRESULT changeAttachmentName(const char* masterPath, DWORD* offset, DWORD* endOfDesign, const char* newName)
{
    if (!masterPath || !offset || !endOfDesign)
        return E_FAIL;
    OwnedHandle handle;
    if (HRESULT hr = openExclusive(&handle, masterPath); hr != S_OK)
        return hr;
    std::uint8_t e[cadf::kElementBufferBytes] = {};
    if (HRESULT hr = vyxcadf_ustnReadElement(e, handle.id, *offset); FAILED(hr))
        return hr;
    const std::size_t length = cadf::statedBytes(e);
    if (isReferenceAttachment(e) && cadf::holds(length, cadf::kRefFile, cadf::kRefFileMax)) {
        const std::string stored = changedFileName(countedText(e, cadf::kRefFileCount, cadf::kRefFile, cadf::kRefFileMax), newName);
        std::memset(e + cadf::kRefFile, 0, cadf::kRefFileMax);
        std::memcpy(e + cadf::kRefFile, stored.data(), stored.size());
        cadf::putWord(e + cadf::kRefFileCount, static_cast<std::uint16_t>(stored.size()));
    } else if (isRasterAttachment(e, length) && cadf::holds(length, cadf::kRasterFile, cadf::kRasterFileBytes)) {
        const std::string stored = changedFileName(
            boundedText(reinterpret_cast<const char*>(e + cadf::kRasterFile), cadf::kRasterFileBytes), newName);
        std::memset(e + cadf::kRasterFile, 0, cadf::kRasterFileBytes);
        std::memcpy(e + cadf::kRasterFile, stored.data(), stored.size());
    } else {
        return S_OK;
    }
    return vyxcadf_ustnRewriteElement(e, handle.id, offset, endOfDesign);
}

void putDouble(std::uint8_t* at, double value) { std::memcpy(at, &value, sizeof value); }

} // namespace

HRESULT vyxcadf_ustnAttribVYXGet(void* out, const void* element, std::uint16_t subId, std::uint32_t key)
{
    if (!element)
        return E_FAIL;
    const auto* e = static_cast<const std::uint8_t*>(element);
    const std::size_t end = cadf::statedBytes(e);
    if (!cadf::holds(end, cadf::kProperties, 2) || !(word(e + cadf::kProperties) & cadf::kPropertyAttributes))
        return E_FAIL;
    std::size_t at = 2 * (std::size_t{word(e + cadf::kAttributeIndex)} + cadf::kAttributeIndexBase);
    while (at + 4 <= end) {
        const std::uint16_t first = word(e + at);
        const std::size_t words = (first & cadf::kLinkageUserData) ? (first & 0xFF) + 1u : cadf::kLinkageShortWords;
        if ((first & cadf::kLinkageUserData) && word(e + at + 2) == cadf::kLinkageOurs
            && at + cadf::kLinkageCopyBytes <= end) {
            std::uint32_t stored;
            std::memcpy(&stored, e + at + 8, sizeof stored);
            if ((subId == 0 || word(e + at + 4) == subId) && (key == 0 || stored == key)) {
                if (out)
                    std::memcpy(out, e + at, cadf::kLinkageCopyBytes);
                return S_OK;
            }
        }
        at += 2 * words;
    }
    return E_FAIL;
}

HRESULT vyxcadf_ustnExtractReferenceFileList(ExternalFileEntry* entry, ExternalFileEntry* root)
try {
    if (!entry)
        return E_FAIL;
    bool progress = false;
    DWORD endOfDesign = 0;
    const HRESULT hr = vyxcadf_scanDesignFile(entry->fullPath, 0,
        [&](const std::uint8_t* element, DWORD bytes, DWORD offset) -> HRESULT {
            if (!isReferenceAttachment(element)
                && !(isRasterAttachment(element, bytes) && cadf::holds(bytes, cadf::kRasterFile, 1)
                     && element[cadf::kRasterFile] != 0))
                return S_OK;
            std::uint8_t copy[cadf::kElementBufferBytes] = {};
            std::memcpy(copy, element, std::min<std::size_t>(bytes, sizeof copy));
            return listAttachment(copy, offset, entry, root);
        },
        &endOfDesign,
        [&](DWORD fileSize) {
            if (fileSize < kProgressFileSize)
                return;
            progress = true;
            vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusProgress, 0, 0);
        });
    if (progress) {
        // Clears the desktop's status text; the window stays with its opener.
        LONG neverOpened = 0;
        vyxdmmsg_dialogsStatusMsgDisplay({}, &neverOpened, {}, kVyxStatusClose, 0, 0);
    }
    if (hr == S_OK)
        entry->endOfDesign = endOfDesign;
    return hr;
} catch (...) {
    return E_FAIL;
}

HRESULT vyxcadf_ustnRefFileElmInit(void* element, const ExternalFileEntry* master, const char* referencePath)
{
    if (!element || !master || !referencePath || !*referencePath)
        return E_FAIL;
    bool used[cadf::kMaxReferenceNumber + 1] = {};
    std::size_t count = 0;
    const ExternalFileEntry* listed = cadf::childrenOf(master, &count);
    for (std::size_t i = 0; i < count; ++i)
        if (listed[i].referenceNumber <= cadf::kMaxReferenceNumber)
            used[listed[i].referenceNumber] = true;
    int number = 1;
    while (number <= cadf::kMaxReferenceNumber && used[number])
        ++number;
    if (number > cadf::kMaxReferenceNumber)
        return E_FAIL;
    std::int16_t master3d = 0, reference3d = 0;
    if (HRESULT hr = vyxcadf_ustnGetFile3dStatus(master->fullPath, &master3d); hr != S_OK)
        return hr;
    if (HRESULT hr = vyxcadf_ustnGetFile3dStatus(referencePath, &reference3d); hr != S_OK)
        return hr;

    std::uint8_t e[cadf::kElementBufferBytes] = {};
    e[cadf::kLevelByte] = cadf::kLevelReferenceFile;
    e[cadf::kTypeByte] = cadf::kTypeReferenceFile;
    cadf::putWord(e + cadf::kWordsToFollow, cadf::kRefWordsToFollow);
    for (int i = 3; i < 6; ++i)
        cadf::putSwappedLong(e + cadf::kRange + 4 * i, -1);
    cadf::putWord(e + cadf::kAttributeIndex, cadf::kRefAttributeIndex);
    cadf::putWord(e + cadf::kProperties, cadf::kNewElementProperties);

    std::string name(namePart(referencePath));
    for (char& c : name)
        c = plat::asciiLower(c);
    if (name.size() > cadf::kRefFileMax)
        name.resize(cadf::kRefFileMax);
    cadf::putWord(e + cadf::kRefFileCount, static_cast<std::uint16_t>(name.size()));
    std::memcpy(e + cadf::kRefFile, name.data(), name.size());
    e[cadf::kRefFileNumber] = static_cast<std::uint8_t>(number);
    cadf::putWord(e + cadf::kRefFlags, static_cast<std::uint16_t>(
        cadf::kRefFlagsValue | (master3d && !reference3d ? cadf::kRefFlag3dMaster2dReference : 0)));
    cadf::putWord(e + cadf::kRefFlags2, cadf::kRefFlags2Value);
    const std::uint16_t* views = reference3d ? cadf::kRefViews3d : cadf::kRefViews2d;
    for (int i = 0; i < 8; ++i)
        cadf::putWord(e + cadf::kRefViews + 2 * i, views[i]);
    std::memset(e + cadf::kRefLevelMask, 0xFF, 64);

    double transform[9];
    vyxutil_mathMatrixGetIdentity(transform);
    if (HRESULT hr = vyxcadf_unconvertTransform(transform, master3d != 0); FAILED(hr))
        return hr;
    std::memcpy(e + cadf::kRefTransform, transform, sizeof transform);
    double scale = 1.0;
    if (HRESULT hr = vyxcadf_unconvertDoubleArray(&scale, 1); FAILED(hr))
        return hr;
    putDouble(e + cadf::kRefScale, scale);
    cadf::putWord(e + cadf::kRefDisplayFlags, cadf::kRefDisplayFlagsValue);
    cadf::putSwappedLong(e + cadf::kRefClipLimit, cadf::kRefClipLimitValue);
    cadf::putWord(e + cadf::kRefClipCount, 5);
    for (int i = 0; i < 5; ++i) {
        cadf::putSwappedLong(e + cadf::kRefClipVertices + 8 * i, cadf::kRefClip[i][0]);
        cadf::putSwappedLong(e + cadf::kRefClipVertices + 8 * i + 4, cadf::kRefClip[i][1]);
    }
    std::memcpy(element, e, sizeof e);
    return S_OK;
}

HRESULT vyxcadf_ustnRefFileAttach(ExternalFileEntry* master, const char* referencePath)
{
    if (!master || master->endOfDesign == 0)
        return E_FAIL;
    std::uint8_t e[cadf::kElementBufferBytes];
    if (HRESULT hr = vyxcadf_ustnRefFileElmInit(e, master, referencePath); hr != S_OK)
        return hr;
    OwnedHandle handle;
    if (HRESULT hr = openExclusive(&handle, master->fullPath); hr != S_OK)
        return hr;
    DWORD written = 0;
    return vyxcadf_ustnAppendElement(e, handle.id, &written, &master->endOfDesign);
}

HRESULT vyxcadf_ustnRefFileAttachById(ExternalFileEntry* master, const char* referencePath, DWORD key)
{
    if (!master || master->endOfDesign == 0)
        return E_FAIL;
    DWORD textAt = 0, textEnd = 0;
    if (HRESULT hr = vyxcadf_ustnSmartTextFindElement(nullptr, 0, 0, &textAt, &textEnd, key, master->fullPath); hr != S_OK)
        return hr;
    std::uint8_t e[cadf::kElementBufferBytes];
    if (HRESULT hr = vyxcadf_ustnRefFileElmInit(e, master, referencePath); hr != S_OK)
        return hr;
    std::int16_t master3d = 0;
    if (HRESULT hr = vyxcadf_ustnGetFile3dStatus(master->fullPath, &master3d); hr != S_OK)
        return hr;
    OwnedHandle handle;
    if (HRESULT hr = openExclusive(&handle, master->fullPath); hr != S_OK)
        return hr;
    std::uint8_t text[cadf::kElementBufferBytes] = {};
    if (HRESULT hr = vyxcadf_ustnReadElement(text, handle.id, textAt); FAILED(hr))
        return hr;
    // A text node keeps its origin and rotation in its own places, and its
    // characters in the lines that follow it: the first one may name the scale.
    const bool node = cadf::elementType(text) == cadf::kTypeTextNode;
    if (cadf::statedBytes(text) < cadf::textFieldsEnd(node, master3d != 0))
        return E_FAIL;
    std::uint8_t firstLine[cadf::kElementBufferBytes] = {};
    const std::uint8_t* scaleSource = text;
    if (node) {
        const DWORD lineAt = textAt + cadf::elementBytes(cadf::wordsToFollow(text));
        const bool read = vyxcadf_ustnReadElement(firstLine, handle.id, lineAt) == S_OK;
        scaleSource = read && cadf::elementType(firstLine) == cadf::kTypeText
                && cadf::statedBytes(firstLine) >= cadf::textFieldsEnd(false, master3d != 0)
            ? firstLine
            : nullptr;
    }
    if (master3d) {
        std::memcpy(e + cadf::kRefOriginInMaster, text + (node ? cadf::kNode3dOrigin : cadf::kText3dOrigin), 12);
    } else {
        double point[3] = {0, 0, 0};
        if (node) {
            point[0] = cadf::swappedLong(text + cadf::kNode2dOriginX);
            point[1] = cadf::swappedLong(text + cadf::kNode2dOriginY);
        } else {
            vyxcadf_ustnText2dJustOrigin(point, text);
        }
        // A point the master's coordinates cannot hold attaches nothing.
        std::int32_t x = 0, y = 0;
        if (!cadf::toCoordinate(point[0], &x) || !cadf::toCoordinate(point[1], &y))
            return E_FAIL;
        cadf::putSwappedLong(e + cadf::kRefOriginInMaster, x);
        cadf::putSwappedLong(e + cadf::kRefOriginInMaster + 4, y);
        cadf::putSwappedLong(e + cadf::kRefOriginInMaster + 8, 0);
        std::uint32_t stored;
        std::memcpy(&stored, text + (node ? cadf::kNode2dRotation : cadf::kText2dRotation), sizeof stored);
        double angle = 0;
        vyxcadf_convertTextRotationToAngle(&angle, stored);
        double transform[9];
        vyxutil_mathMatrixGetIdentity(transform);
        vyxutil_mathMatrixRotateByAngles(transform, 0, 0, angle);
        if (HRESULT hr = vyxcadf_unconvertTransform(transform, false); FAILED(hr))
            return hr;
        std::memcpy(e + cadf::kRefTransform, transform, sizeof transform);
    }
    double scale = 1.0;
    vyxcadf_ustnSmartTextRefScaleGet(&scale, scaleSource, master3d != 0);
    if (HRESULT hr = vyxcadf_unconvertDoubleArray(&scale, 1); FAILED(hr))
        return hr;
    putDouble(e + cadf::kRefScale, scale);
    DWORD written = 0;
    return vyxcadf_ustnAppendElement(e, handle.id, &written, &master->endOfDesign);
}

HRESULT vyxcadf_ustnRefFileRename(const char* masterPath, DWORD* offset, DWORD* endOfDesign, const char* newName)
{
    if (!newName)
        return E_FAIL;
    return changeAttachmentName(masterPath, offset, endOfDesign, newName);
}

HRESULT vyxcadf_ustnRefFileClearFullPath(const char* masterPath, DWORD* offset, DWORD* endOfDesign)
{
    return changeAttachmentName(masterPath, offset, endOfDesign, nullptr);
}

HRESULT vyxcadf_ustnRefFileDetach(const ExternalFileEntry* master, const char* referencePath)
{
    if (!master || !referencePath)
        return E_FAIL;
    const std::string_view name = namePart(referencePath);
    std::size_t count = 0;
    const ExternalFileEntry* listed = cadf::childrenOf(master, &count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!plat::equalsIgnoringCase(boundedText(listed[i].fileName, sizeof listed[i].fileName), name))
            continue;
        // Offset 0 is the design header: an entry the listing did not place
        // names no element to delete.
        if (listed[i].attachmentOffset == 0)
            return E_FAIL;
        DWORD next = 0;
        return vyxcadf_ustnElementDelete(master->fullPath, &next, listed[i].attachmentOffset, 0);
    }
    return S_OK;
}

HRESULT vyxcadf_ustnRastRefFindFirst(DWORD* offset, DWORD* endOfDesign, const char* rasterName, const char* designFile)
try {
    if (!offset || !endOfDesign)
        return E_FAIL;
    const std::string_view wanted = rasterName ? std::string_view(rasterName) : std::string_view();
    bool found = false;
    DWORD at = 0, end = 0;
    const HRESULT hr = vyxcadf_scanDesignFile(designFile, 0, [&](const std::uint8_t* e, DWORD bytes, DWORD elementAt) {
        if (found || cadf::elementType(e) != cadf::kTypeReferenceAttachment)
            return S_OK;
        if (!wanted.empty()) {
            if (bytes <= cadf::kRasterFile)
                return S_OK;
            const std::size_t room = std::min<std::size_t>(cadf::kRasterFileBytes, bytes - cadf::kRasterFile);
            if (!plat::equalsIgnoringCase(boundedText(reinterpret_cast<const char*>(e + cadf::kRasterFile), room), wanted))
                return S_OK;
        }
        found = true;
        at = elementAt;
        return S_OK;
    }, &end);
    if (hr != S_OK || !found)
        return E_FAIL;
    *offset = at;
    *endOfDesign = end;
    return S_OK;
} catch (...) {
    return E_FAIL;
}

HRESULT vyxcadf_ustnRasterRefFileAttach(ExternalFileEntry* master, const char* rasterPath, const char* oldRasterName)
{
    if (!master || !rasterPath)
        return E_FAIL;
    std::string name(namePart(rasterPath));
    for (char& c : name)
        c = plat::asciiLower(c);
    if (name.size() >= cadf::kRasterFileBytes)
        name.resize(cadf::kRasterFileBytes - 1);
    DWORD at = 0, end = 0;
    if (HRESULT hr = vyxcadf_ustnRastRefFindFirst(&at, &end, oldRasterName, master->fullPath); hr != S_OK)
        return hr;
    OwnedHandle handle;
    if (HRESULT hr = openExclusive(&handle, master->fullPath); hr != S_OK)
        return hr;
    std::uint8_t e[cadf::kElementBufferBytes] = {};
    if (HRESULT hr = vyxcadf_ustnReadElement(e, handle.id, at); FAILED(hr))
        return hr;
    // A name written past the element's end would be lost while the call reports success.
    if (!cadf::holds(cadf::statedBytes(e), cadf::kRasterFile, cadf::kRasterFileBytes))
        return E_FAIL;
    std::memset(e + cadf::kRasterFile, 0, cadf::kRasterFileBytes);
    std::memcpy(e + cadf::kRasterFile, name.data(), name.size());
    return vyxcadf_ustnRewriteElement(e, handle.id, &at, &end);
}
