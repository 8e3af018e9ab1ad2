// server/repository/holdfast/objhf/docindex.cpp — index and set profile: two
// changes of an existing document that make no new version.
//
// A document's content counts as indexed while it lies in a text-indexed
// part ("TLXBASETEXT") and as not indexed while it lies in a base part
// ("TLXBASE"); indexing moves it from the one to the other through a file in
// a temporary folder, deindexing moves it back.

#include "server/repository/holdfast/objhf/docmanage.h"

#include "server/repository/holdfast/objhf/mimemap.h"
#include "server/repository/holdfast/objhf/docprops.h"

#include "core/objects/files/tracelogfile.h"
#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/util/safestring.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

using namespace objhf;

namespace {

// Both to the session's trace file and to the module trace.
void traceBoth(HfConnection* connection, const char* text)
{
    // The text goes in as an argument of "%s\n", so a percent sign in it is printed and not read
    // as a format.
    vyxdmobj_TraceLogPrintfMessageSession(5, &connection->session, "%s\n", text);
    plat::traceDetail(traceLog(), text);
}

// A temporary folder removed with its files when the scope ends.
class TempFolder {
public:
    // Both members already hold their initial values when this body runs. If creation fails, ok_
    // is false and the destructor deletes nothing.
    TempFolder() { ok_ = SUCCEEDED(vyxutil_fileCreateUniqueTempDir(path_, sizeof path_, nullptr)); }
    ~TempFolder()
    {
        if (ok_)
            vyxutil_fileDeleteDirAndAllFiles(path_);
    }
    // A copy would delete the same folder a second time, and the first of the two to go would take
    // the files from the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    bool ok() const { return ok_; }
    const char* path() const { return path_; }

private:
    char path_[kPathSize] = {};
    bool ok_ = false;
};

// The file name the moved content keeps: the item's, else the source part's
// original name (stored into the item), else one made from its MIME type.
std::string contentFileName(const hf::ItemPtr& item, const hf::ItemPtr& source, HfConnection* connection)
{
    // The attribute is read only when dataId finds it for this item; otherwise the name stays
    // empty and the source part is tried next.
    std::string name = item->dataId(hf::kNameSpaceAttr, kFileNameAttribute) ? item->attribute(kFileNameAttribute).asText()
                                                                              : std::string();
    if (!name.empty())
        return name;
    if (!source->originalName().empty()) {
        char file[kPathSize] = {};
        char folder[kPathSize] = {};
        // The strict comparison leaves room for the closing null, as both buffers hold kPathSize
        // characters and the parser is not told their size. A longer name is skipped and the MIME
        // type decides.
        if (source->originalName().size() < kPathSize &&
            SUCCEEDED(vyxutil_utlParseFileName(file, folder, source->originalName().c_str())) && file[0]) {
            if (item->dataId(hf::kNameSpaceAttr, kFileNameAttribute))
                vyxdocumenthf_UpdateFileName(item, file, connection);
            return file;
        }
    }
    char made[kPathSize] = {};
    vyxdocumenthf_CreateFileNameFromMimeType(made, sizeof made, true, source->mimeType().c_str(), connection);
    return made;
}

// Changes the document by replacing one part: the content is written to a file, the old part
// leaves the collection and a new one takes its content from that file. Having nothing to do
// counts as S_OK. The repository is used without a null test, so the caller must have made sure of
// it.
HRESULT indexDocument(DocCmd* command, HfConnection* connection)
{
    const bool index = command->lIndex != 0;
    hf::Connection* repository = datastoreOf(connection);
    hf::ItemPtr item;
    HRESULT hr = findDocumentItem(&item, command->docId.id.holdfast.achItemId, command->docId.id.holdfast.achVersion,
                                  command, connection);
    if (FAILED(hr))
        return hr;
    // Lives until the function returns, so it also spans the early returns below that change
    // nothing.
    ItemCheckOut checkOut(item, "Check in document");
    std::optional<hf::ItemTypeDef> type = repository->definitions().itemType(item->itemTypeName());
    if (!type) {
        OBJHF_FAIL("Error getting item type def");
        return E_FAIL;
    }
    // The caller gets S_OK here although nothing was indexed; only the trace tells the difference.
    if (!type->textSearchable) {
        plat::traceDetail(traceLog(), "Not text searchable, item cannot be indexed or deindexed.");
        return S_OK;
    }
    if (type->classification != kClassDocument) {
        plat::traceDetail(traceLog(), "Not doc model item, cannot index or deindex");
        return S_OK;
    }
    item->retrieve(hf::kRetrieveParts);
    const DocumentParts found = documentParts(item);
    const std::shared_ptr<hf::ItemList>& parts = found.collection;
    if (!parts) {
        plat::traceDetail(traceLog(), "No YRParts collection, nothing to index or deindex");
        return S_OK;
    }
    const hf::ItemPtr& base = found.base;
    const hf::ItemPtr& text = found.text;
    // Each direction first asks whether its goal is already met, then whether there is a source. A
    // document with both parts is therefore left alone either way: lIndex 1 stops here, lIndex 0
    // stops at the base part test.
    if (index && text) {
        plat::traceDetail(traceLog(), "There is an TLXBASETEXT part present content is already indexed");
        return S_OK;
    }
    if (index && !base) {
        plat::traceDetail(traceLog(), "No TLXBASE part, no content to index.");
        return S_OK;
    }
    if (!index && base) {
        plat::traceDetail(traceLog(), "TLXBASE part present, content is not indexed");
        return S_OK;
    }
    if (!index && !text) {
        plat::traceDetail(traceLog(), "No TLXBASETEXT part, no content to deindex");
        return S_OK;
    }
    // After the four tests, indexing means base without text and deindexing means text without
    // base, so the source is set in both cases.
    const hf::ItemPtr source = index ? base : text;

    const std::string fileName = contentFileName(item, source, connection);
    // Declared at function level so that the file still exists when setContentFile and update run
    // further down.
    TempFolder folder;
    if (!folder.ok()) {
        OBJHF_FAIL("Error creating temporary folder");
        return E_FAIL;
    }
    char path[kPathSize] = {};
    // Each call extends what the one before left in path, and the first failure stops the chain,
    // so a path that was cut short is never written to.
    if (FAILED(vyxutil_utlSafeStrcpy(path, sizeof path, folder.path())) ||
        FAILED(vyxutil_filePathAppendTrailingDirSlash(path, sizeof path)) ||
        FAILED(vyxutil_utlSafeStrcat(path, sizeof path, fileName.c_str()))) {
        OBJHF_FAIL("File path too long");
        return E_FAIL;
    }
    source->writeContentToFile(path);
    std::error_code error;
    // The overload with an error code does not throw; a failed query reads as a missing file.
    // Returning here leaves the parts collection untouched, which is why the test comes before the
    // removal.
    if (!std::filesystem::exists(path, error)) {
        plat::tracef(traceLog(), plat::kTraceError, "File does not exist: %s", path);
        return E_FAIL;
    }
    // Keeps at most 255 characters: a type of 300 loses its last 45, a shorter one is unchanged.
    const std::string mimeType = source->mimeType().substr(0, 255);

    const std::string sourceType = source->itemTypeName();
    for (std::size_t i = 0; i < parts->size(); ++i) {
        if (parts->at(i)->itemTypeName() != sourceType)
            continue;
        // Removal shifts the later parts down by one, so the loop must not go on with this index;
        // the break below ends it after the first match.
        parts->removeAt(i);
        hf::ItemPtr moved = newContentPart(index, connection);
        moved->setMimeType(mimeType);
        moved->setContentFile(path);
        // Lets a later move in the other direction find the name on the part when the item has no
        // file name attribute.
        moved->setOriginalName(fileName);
        parts->add(moved);
        item->update();
        break;
    }
    return S_OK;
}

}  // namespace

// Finds the document by the two id arguments, not by the ids in the command as indexing does.
HRESULT vyxdocumenthf_docCmdSetProfile(const char* itemId, const char* versionId, DocCmd* command,
                                       HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdSetProfile");
    if (!command || !connection)
        return op.finish(E_INVALIDARG);
    DmObj* profile = command->pProfile.get();
    if (!profile) {
        OBJHF_FAIL("Profile is NULL");
        return op.finish(E_INVALIDARG);
    }
    return op.finish(runDocumentStep(commandErrorBlock(command), connection, __LINE__, [&]() -> HRESULT {
        hf::ItemPtr item;
        HRESULT hr = findDocumentItem(&item, itemId, versionId, command, connection);
        if (FAILED(hr))
            return hr;
        item->retrieve(hf::kRetrieveAttributes);
        ItemCheckOut checkOut(item);
        hr = vyxdocumenthf_DocumentProfileSet(item, profile, connection);
        // Returning before update means that a profile set only in part is not written by this
        // function.
        if (FAILED(hr))
            return hr;
        item->update();
        return S_OK;
    }));
}

HRESULT vyxdocumenthf_docCmdIndex(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdIndex");
    // The order matters: datastoreOf is reached only with a connection, and its result is tested
    // here because indexDocument relies on it.
    if (!command || !connection || !datastoreOf(connection))
        return op.finish(E_INVALIDARG);
    // Turns off both directions: with lUseIndex 0, an lIndex of 1 still returns S_OK and the
    // document is not looked up.
    if (command->lUseIndex == 0) {
        vyxdmobj_TraceLogPrintfMessageSession(5, &connection->session,
                                              "Use index is FALSE. Not executing index operation.\n");
        plat::traceDetail(traceLog(), "Use index is FALSE. Not executing index operation");
        return op.finish(S_OK);
    }
    traceBoth(connection, command->lIndex ? "Indexing." : "Deindexing.");
    return op.finish(runDocumentStep(commandErrorBlock(command), connection, __LINE__, [&] { return indexDocument(command, connection); }));
}
