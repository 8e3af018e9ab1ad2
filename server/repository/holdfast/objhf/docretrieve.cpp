// server/repository/holdfast/objhf/docretrieve.cpp — what the document
// operations share: an item's classification (with the driver's item-type
// cache), its file name, the "FileName" attribute kept up to date, and its
// content written into the command's working folder.
//
// File names come from records and items; each is used only as a plain name
// inside the working folder, never as a path of its own. The annotation file
// beside the content replaces the content file name's extension; a dot in a
// folder name never counts.

#include "server/repository/holdfast/objhf/doccmd.h"

#include "server/repository/holdfast/objhf/mimemap.h"

#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"
#include "platform/file.h"
#include "platform/keptfiles.h"

#include <cstring>
#include <string>

using namespace objhf;

namespace {

constexpr int kRetrieveForContent = hf::kRetrieveContent;             // 4
constexpr int kRetrieveContentNames = hf::kRetrievePartsContent;     // 1024
constexpr const char* kAnnotationExtension = "t_l";

// Writes an item's content to path. Large content, where nothing is there
// yet, gets a second name there (the file of a command's working folder is
// sent and removed, never written: copying a large document would take as
// long as sending it); else, where path lies in a working folder of this
// process, a kept file serves as the new file (making one is dear), and when
// the write fails it is kept again.
void writeContentFileAt(const hf::ItemPtr& content, const std::string& path)
{
    constexpr std::int64_t kLinkedContentBytes = 1 << 20;
    if (content->contentSize() > kLinkedContentBytes && plat::fileAttributes(path) == plat::kInvalidAttributes &&
        content->linkContentToFile(path))
        return;
    const bool placed = plat::placeKeptFile(path);
    try {
        content->writeContentToFile(path);
    } catch (...) {
        if (placed)
            plat::keepFileForReuse(path);
        throw;
    }
}

// One entry of the driver's item-type cache.
#pragma pack(push, 2)
struct ItemTypeCacheEntry {
    char achName[16];
    SHORT classification;
};
#pragma pack(pop)
static_assert(sizeof(ItemTypeCacheEntry) == 18);

// The classification of an item type: the cache first (exact names), then
// the repository, whose answer the cache keeps.
HRESULT cachedClassification(int* classification, const std::string& typeName, HfConnection* connection)
{
    utlVyxList* cache = connection ? connection->itemTypeCache : nullptr;
    char name[16] = {};
    vyxutil_utlSafeStrcpy(name, sizeof name, typeName.c_str());
    if (cache) {
        const DWORD count = vyxutil_utlVyxListHeldCount(cache, sizeof(ItemTypeCacheEntry));
        for (DWORD i = 0; i < count; ++i) {
            auto* entry = static_cast<ItemTypeCacheEntry*>(vyxutil_utlVyxListItem(cache, i, sizeof(ItemTypeCacheEntry)));
            if (std::memcmp(entry->achName, name, sizeof name) == 0) {
                *classification = entry->classification;
                return S_OK;
            }
        }
    }
    hf::Connection* repository = datastoreOf(connection);
    if (!repository) {
        DOCHF_FAIL("Error getting datastore def");
        return E_FAIL;
    }
    auto def = repository->definitions().itemType(typeName);
    if (!def) {
        plat::tracef(traceLog(), plat::kTraceError, "Error getting itemtype def: %s", typeName.c_str());
        return E_FAIL;
    }
    *classification = def->classification;
    if (cache) {
        ItemTypeCacheEntry entry{};
        std::memcpy(entry.achName, name, sizeof name);
        entry.classification = static_cast<SHORT>(def->classification);
        vyxutil_utlVyxListAdd(cache, &entry, sizeof entry);
    }
    return S_OK;
}

// The file name part of a stored original name.
std::string fileNamePart(const std::string& original)
{
    char name[kPathSize] = {};
    char path[kPathSize] = {};
    vyxutil_utlSafeStrcpy(path, sizeof path, original.c_str());
    if (FAILED(vyxutil_utlParseFileName(name, nullptr, path)))
        return {};
    return name;
}

// A name made from the content's MIME type.
std::string nameFromMimeType(const hf::ItemPtr& content, HfConnection* connection)
{
    char name[kPathSize] = {};
    vyxdocumenthf_CreateFileNameFromMimeType(name, sizeof name, content && content->hasContent(),
                                             content ? content->mimeType().c_str() : "", connection);
    return name;
}

// The annotation file beside a content file: the file name's extension
// replaced by "t_l", or ".t_l" appended when the name has none.
std::string annotationPathOf(const std::string& folder, const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    return folder + stem + "." + kAnnotationExtension;
}

}  // namespace

namespace objhf {

HRESULT runDocumentStep(VyxErrorBlock* error, HfConnection* connection, int line, const std::function<HRESULT()>& body)
{
    try {
        return body();
    } catch (const hf::Exception& e) {
        HRESULT hr = E_FAIL;
        vyxobjhf_HandleException(&hr, error, e, connection, "QanDocumentHf", line);
        return hr;
    } catch (const std::bad_alloc&) {
        traceFailure(line, "Out of memory");
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        plat::tracef(traceLog(), plat::kTraceError, "QanDocumentHf(%d) - %s", line, e.what());
        return E_FAIL;
    }
}

DocumentParts documentParts(const hf::ItemPtr& item)
{
    DocumentParts parts;
    const std::int16_t id = item->dataId(hf::kNameSpaceAttr, hf::kPartsAttribute);
    if (id == 0)
        return parts;
    parts.collection = item->value(id).asItems();
    if (!parts.collection)
        return parts;
    for (const hf::ItemPtr& part : parts.collection->items()) {
        const std::string& type = part->itemTypeName();
        if (!parts.base && type == kPartBase)
            parts.base = part;
        else if (!parts.text && type == kPartText)
            parts.text = part;
        else if (!parts.annotation && type == kPartAnnotation)
            parts.annotation = part;
        if (parts.base && parts.text && parts.annotation)
            break;
    }
    return parts;
}

hf::ItemPtr newContentPart(bool indexed, HfConnection* connection)
{
    hf::Connection* repository = datastoreOf(connection);
    if (!repository)
        return nullptr;
    return indexed ? repository->createItem(kPartText, kSemanticTextPart)
                   : repository->createItem(kPartBase, kSemanticBasePart);
}

void setFileNameAttribute(const hf::ItemPtr& item, const char* fileName)
{
    if (item->dataId(hf::kNameSpaceAttr, kFileNameAttribute) == 0)
        return;
    item->setAttribute(kFileNameAttribute, fileName && fileName[0] ? hf::Value::text(fileName) : hf::Value());
}

}  // namespace objhf

// ---- File name of an item ---------------------------------------------------------------------

HRESULT vyxdocumenthf_DocumentGetFileName(char* name, std::size_t size, const hf::ItemPtr& item,
                                          HfConnection* connection)
{
    plat::traceEntered(traceLog(), "vyxdocumenthf_DocumentGetFileName");
    HRESULT hr = E_FAIL;
    if (!name || size == 0) {
        DOCHF_FAIL("Filename pointer is NULL");
    } else if (item) {
        name[0] = '\0';
        try {
            vyxobjhf_DdoPropGetStringValue(kFileNameAttribute, name, size, item, connection);
            if (name[0]) {
                plat::tracef(traceLog(), plat::kTraceData, "Filename: %s", name);
                hr = S_OK;
            } else {
                int classification = -1;
                hr = cachedClassification(&classification, item->itemTypeName(), connection);
                hf::ItemPtr content;
                if (SUCCEEDED(hr)) {
                    switch (classification) {
                    case kClassItem:
                        plat::traceDetail(traceLog(), "No file name for items");
                        break;
                    case kClassResource:
                        item->retrieve(kRetrieveContentNames);
                        content = item;
                        break;
                    case kClassDocument: {
                        item->retrieve(kRetrieveContentNames);
                        DocumentParts parts = documentParts(item);
                        if (!parts.collection) {
                            DOCHF_FAIL("No YRParts collection");
                            hr = E_FAIL;
                        } else if (!parts.content()) {
                            DOCHF_FAIL("LOB is NULL");
                            hr = E_FAIL;
                        }
                        content = parts.content();
                        break;
                    }
                    default:
                        plat::traceDetail(traceLog(), "Doc parts should be retrieved through the root item.");
                        hr = E_FAIL;
                        break;
                    }
                }
                if (content && SUCCEEDED(hr)) {
                    const std::string stored = fileNamePart(content->originalName());
                    if (stored.empty() || !plat::isPlainFileName(stored)) {
                        vyxutil_utlSafeStrcpy(name, size, nameFromMimeType(content, connection).c_str());
                    } else {
                        vyxutil_utlSafeStrcpy(name, size, stored.c_str());
                        vyxdocumenthf_UpdateFileName(item, name, connection);
                    }
                    plat::tracef(traceLog(), plat::kTraceDetail,
                                 classification == kClassResource ? "Filename from resource item: %s"
                                                                  : "Filename from document item: %s",
                                 name);
                }
            }
        } catch (const hf::Exception&) {
            traceFailure(__LINE__, "YRException occurred, but not bubbled up");
            hr = E_FAIL;
        }
        if (name[0])
            hr = S_OK;
    }
    plat::tracef(traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(hr));
    plat::traceExiting(traceLog(), "vyxdocumenthf_DocumentGetFileName");
    return hr;
}

// ---- Storing a file name ------------------------------------------------------------------------

HRESULT vyxdocumenthf_UpdateFileName(const hf::ItemPtr& item, const char* fileName, HfConnection* connection)
{
    Operation op(nullptr, "vyxdocumenthf_UpdateFileName");
    if (!connection || !datastoreOf(connection)) {
        DOCHF_FAIL("Error with setting temp connection");
        return op.finish(E_FAIL);
    }
    if (!item || !fileName)
        return op.finish(E_INVALIDARG);
    HfConnection* work = connection;
    hf::ItemPtr target = item;
    bool checkedOutHere = false;
    try {
        if (!target->isCheckedOut()) {
            try {
                target->checkOut();
            } catch (const hf::Exception&) {
                plat::traceDetail(traceLog(), "Error using current connection. Try using admin session");
                if (FAILED(vyxobjhf_GetAdminSession(connection)) || !datastoreOf(connection->adminConnection)) {
                    DOCHF_FAIL("Error getting admin session for checkout");
                    return op.finish(E_FAIL);
                }
                work = connection->adminConnection;
                try {
                    target = datastoreOf(work)->itemFromPid(item->pid().itemId, item->pid().versionId);
                    target->checkOut();
                } catch (const hf::Exception&) {
                    DOCHF_FAIL("Error using admin session for checkout");
                    return op.finish(E_FAIL);
                }
            }
            checkedOutHere = true;
        }
    } catch (const hf::Exception&) {
        DOCHF_FAIL("Error using current connection");
        return op.finish(E_FAIL);
    }

    const plat::Variant value = plat::Variant::ofText(fileName);
    HRESULT hr = vyxobjhf_DdoPropSetValue(kFileNameAttribute, hf::kAttrVarChar, &value, target, work);
    if (FAILED(hr)) {
        plat::tracef(traceLog(), plat::kTraceError, "Error setting FileName: %s", fileName);
    } else {
        try {
            target->update();
        } catch (const hf::Exception&) {
            DOCHF_FAIL("YRException updating filename");
        }
        hr = S_OK;
    }
    plat::traceDetail(traceLog(), "Checkin without updating version");
    if (checkedOutHere) {
        try {
            target->checkIn();
        } catch (const hf::Exception&) {
            DOCHF_FAIL("YRException checking in");
        }
    }
    return op.finish(hr);
}

// ---- Content of an item ---------------------------------------------------------------------

HRESULT vyxdocumenthf_DocumentGetFile(DocCmd* command, VyxErrorBlock* error, const hf::ItemPtr& item,
                                      HfConnection* connection)
{
    return documentFile(command, error, item, connection, false);
}

HRESULT objhf::documentFile(DocCmd* command, VyxErrorBlock* error, const hf::ItemPtr& item, HfConnection* connection,
                            bool retrieved)
{
    Operation op(nullptr, "vyxdocumenthf_DocumentGetFile");
    if (!command || !item)
        return op.finish(E_INVALIDARG);
    command->docId.id.holdfast.lAnnotation = 0;
    try {
        if (!retrieved)
            item->retrieve(kRetrieveForContent);
        hf::Connection* repository = datastoreOf(connection);
        if (!repository) {
            DOCHF_FAIL("Error getting datastore def");
            return op.finish(E_FAIL);
        }
        auto def = repository->definitions().itemType(item->itemTypeName());
        if (!def) {
            DOCHF_FAIL("Error getting itemtype def");
            return op.finish(E_FAIL);
        }
        hf::ItemPtr content;
        hf::ItemPtr annotation;
        switch (def->classification) {
        case kClassItem:
            command->achFileName[0] = '\0';
            command->achFullFileSpec[0] = '\0';
            plat::traceDetail(traceLog(), "An Item does not have a file. Clear filename info and return success");
            return op.finish(S_OK);
        case kClassResource:
            content = item;
            break;
        case kClassDocument: {
            DocumentParts parts = documentParts(item);
            content = parts.content();
            annotation = parts.annotation;
            if (!content) {
                command->achFullFileSpec[0] = '\0';
                return op.finish(command->achFileName[0] ? E_FAIL : S_OK);
            }
            break;
        }
        case kClassPart:
            DOCHF_FAIL("Doc parts should be retrieved through the root item");
            return op.finish(E_FAIL);
        default:
            DOCHF_FAIL("Unknown classification");
            return op.finish(E_FAIL);
        }

        // The file name: the command's, the item's, the content's own, or one
        // made from the MIME type.
        std::string fileName = command->achFileName;
        if (fileName.empty()) {
            char stored[kPathSize] = {};
            vyxobjhf_DdoPropGetStringValue(kFileNameAttribute, stored, sizeof stored, item, connection);
            fileName = stored;
        }
        if (fileName.empty()) {
            item->retrieve(kRetrieveContentNames);
            if (def->classification == kClassDocument)
                content = documentParts(item).content();
            else
                content = item;
            fileName = fileNamePart(content ? content->originalName() : std::string());
            if (!fileName.empty() && plat::isPlainFileName(fileName))
                vyxdocumenthf_UpdateFileName(item, fileName.c_str(), connection);
            else
                fileName = nameFromMimeType(content, connection);
        }
        if (fileName.empty()) {
            if (def->classification == kClassResource)
                plat::traceDetail(traceLog(), "Resource item does not have a resource, empty filename");
            return op.finish(S_OK);
        }
        if (!plat::isPlainFileName(fileName)) {
            DOCHF_FAIL("File name is not a plain file name");
            return op.finish(E_FAIL);
        }

        char folder[kPathSize] = {};
        vyxutil_utlSafeStrcpy(folder, sizeof folder, command->achWorkingFolder);
        vyxutil_filePathAppendTrailingDirSlash(folder, sizeof folder);
        const std::string path = std::string(folder) + fileName;
        if (path.size() >= sizeof command->achFullFileSpec) {
            DOCHF_FAIL("Path of the file is too long");
            return op.finish(E_FAIL);
        }
        vyxutil_utlSafeStrcpy(command->achFileName, sizeof command->achFileName, fileName.c_str());
        writeContentFileAt(content, plat::nativePath(path));
        if (!vyxutil_fileDoesFileExist(path.c_str())) {
            plat::tracef(traceLog(), plat::kTraceError, "File does not exist: %s", path.c_str());
            return op.finish(E_FAIL);
        }
        if (annotation && annotation->hasContent()) {
            const std::string annotationPath = annotationPathOf(folder, fileName);
            writeContentFileAt(annotation, plat::nativePath(annotationPath));
            command->docId.id.holdfast.lAnnotation = 1;
        }
        vyxutil_utlSafeStrcpy(command->achFullFileSpec, sizeof command->achFullFileSpec, path.c_str());
        plat::tracef(traceLog(), plat::kTraceData, "FullFileSpec: %s", command->achFullFileSpec);
        return op.finish(S_OK);
    } catch (const hf::Exception& e) {
        HRESULT hr = E_FAIL;
        vyxobjhf_HandleException(&hr, error, e, connection, "QanDocumentHf", __LINE__);
        return op.finish(hr);
    }
}
