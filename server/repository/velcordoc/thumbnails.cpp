// server/repository/velcordoc/thumbnails.cpp — a document version's thumbnail
// as a document of the rendition database, keyed by the version.

#include "server/repository/velcordoc/objdinternal.h"

#include <cstring>

namespace objd {
namespace {

constexpr const char* kRenditionType = "VYXRenditionFile";
// Room for the terminator is included, so the longest key that fits has 257 characters.
constexpr std::size_t kThumbnailKeySize = 258;
constexpr LONG kThumbnailFetch = 2;
// Byte offset of the rendition operation within the command record, read as a LONG; it has to
// follow the record's layout.
constexpr std::size_t kDocCmdRenditionOp = 1948;

struct IdTexts {
    std::string item, version, draft;
};

// Splits one block of three fixed-width fields, which lie in the order item, version, draft. Each
// width is the distance to the next field's offset, and the last one runs to the end of the block.
IdTexts idTextsOf(const char* texts)
{
    return {fieldText(texts, kObjdIdTextVersion), fieldText(texts + kObjdIdTextVersion, kObjdIdTextDraft - kObjdIdTextVersion),
            fieldText(texts + kObjdIdTextDraft, kObjdIdTextsSize - kObjdIdTextDraft)};
}

// Leaves out untouched on failure. The key builder takes the draft before the version, the reverse
// of their order in IdTexts.
HRESULT thumbnailKey(std::string* out, const IdTexts& ids)
{
    char key[kThumbnailKeySize] = {};
    const HRESULT hr = vyxobjd_ThumbnailBuildKey(key, sizeof key, ids.item.c_str(), ids.draft.c_str(), ids.version.c_str());
    if (SUCCEEDED(hr))
        *out = key;
    return hr;
}

}  // namespace
}  // namespace objd

using namespace objd;

HRESULT vyxobjd_ThumbnailBuildKey(char* key, std::size_t size, const char* itemId, const char* draft, const char* version)
{
    if (key == nullptr || size == 0)
        return E_POINTER;
    // Emptied before the ids are looked at, so a caller that gets E_FAIL finds an empty string and
    // no stale key.
    key[0] = '\0';
    if (itemId == nullptr || *itemId == '\0')
        return E_FAIL;
    // Without a version, or without a draft, the key is a prefix of every
    // thumbnail of the document, or of the version.
    std::string whole = std::string(itemId) + "-";
    const bool hasVersion = version && *version;
    const bool hasDraft = draft && *draft;
    if (hasVersion)
        whole += std::string(version) + "-";
    // Item A1, version 3 and draft 2 give "A1-3-2:2"; without the draft the key is "A1-3-%", and
    // without the version "A1-%", even when a draft was passed.
    whole += hasVersion && hasDraft ? std::string(draft) + ":2" : std::string("%");
    // A key that does not fit with its terminator is refused, not cut short: a shortened key could
    // stand for another version.
    if (whole.size() >= size)
        return E_FAIL;
    std::memcpy(key, whole.c_str(), whole.size() + 1);
    return S_OK;
}

// Each step runs only if the one before it succeeded, and the save comes last, so a failure to
// write the text item or store the image returns before the document is saved.
HRESULT vyxobjd_ThumbnailAdd(const char* imagePath, const char* idTexts, ObjdContext* context)
{
    if (imagePath == nullptr || idTexts == nullptr || context == nullptr)
        return E_POINTER;
    return guarded([&]() -> HRESULT {
        Disp database, document;
        std::string key;
        HRESULT hr = openDatabase(&database, kObjdRenditionDatabase, context);
        if (SUCCEEDED(hr))
            hr = thumbnailKey(&key, idTextsOf(idTexts));
        if (SUCCEEDED(hr))
            hr = findDocument(&document, database, kRenditionType, key, true);
        if (SUCCEEDED(hr))
            hr = writeTextItem(document, "VYXText1", "2");
        if (SUCCEEDED(hr))
            hr = attachmentStore(document, imagePath, context);
        return FAILED(hr) ? hr : saveDocument(document);
    });
}

HRESULT vyxobjd_ThumbnailGet(char* resultTexts, char* path, std::size_t pathSize, const char* folder, const char* idTexts,
                             DmObj* docCmd, ObjdContext* context)
{
    if (resultTexts == nullptr || idTexts == nullptr || docCmd == nullptr || context == nullptr)
        return E_POINTER;
    return guarded([&]() -> HRESULT {
        // All three result fields are emptied first, so every later failure before the document is
        // found leaves them empty.
        resultTexts[0] = resultTexts[kObjdIdTextVersion] = resultTexts[kObjdIdTextDraft] = '\0';
        LONG operation = 0;
        std::memcpy(&operation, reinterpret_cast<const char*>(docCmd) + kDocCmdRenditionOp, sizeof operation);
        const bool fetch = operation == kThumbnailFetch;
        // Only a fetch writes a file, so a caller that merely asks whether a thumbnail exists may
        // pass no path and no folder.
        if (fetch && (path == nullptr || pathSize == 0 || folder == nullptr || *folder == '\0'))
            return E_FAIL;
        Disp database, document;
        std::string key;
        HRESULT hr = openDatabase(&database, kObjdRenditionDatabase, context);
        if (SUCCEEDED(hr))
            hr = thumbnailKey(&key, idTextsOf(idTexts));
        if (FAILED(hr))
            return FAILED(hr) ? hr : E_FAIL;
        hr = findDocument(&document, database, kRenditionType, key, false);
        if (FAILED(hr))
            return hr;
        // A thumbnail that exists is reported by filling the item field with '1' characters up to
        // its last byte, which takes the terminator; version and draft stay empty. This happens
        // before the fetch, so the marks remain even when the attachment then cannot be fetched.
        std::memset(resultTexts, '1', kObjdIdTextVersion - 1);
        resultTexts[kObjdIdTextVersion - 1] = '\0';
        if (!fetch)
            return S_OK;
        std::string fetched;
        hr = attachmentFetch(&fetched, folder, true, document, context);
        if (SUCCEEDED(hr))
            storeText(path, pathSize, fetched);
        return hr;
    });
}

HRESULT vyxsearchd_ThumbnailsSearchDelete(const char* idTexts, ObjdContext* context)
{
    if (idTexts == nullptr || context == nullptr)
        return E_POINTER;
    return guarded([&]() -> HRESULT {
        Disp database, view, key, documents;
        std::string thumbnail;
        HRESULT hr = openDatabase(&database, kObjdRenditionDatabase, context);
        if (SUCCEEDED(hr))
            hr = thumbnailKey(&thumbnail, idTextsOf(idTexts));
        if (SUCCEEDED(hr))
            hr = callObject(&view, database, "getView", args(text("VyxRenditionFileObjects")));
        if (FAILED(hr))
            return hr;
        std::string wanted = std::string(kRenditionType) + kKeyJoin + thumbnail;
        // A trailing '%' from the key builder asks for every key that starts with the rest. It is
        // taken off, and the lookup is told not to match exactly: "A1-3-" finds "A1-3-2:2" but not
        // "A1-31-2:2", as the dash closes the version.
        const bool prefix = !wanted.empty() && wanted.back() == '%';
        if (prefix)
            wanted.pop_back();
        hr = callObject(&key, held(context->bridge), "newVector");
        if (SUCCEEDED(hr))
            hr = callVoid(key, "addElement", args(text(wanted)));
        if (SUCCEEDED(hr))
            hr = callObject(&documents, view, "getAllDocumentsByKey", args(object(key), boolean(!prefix)));
        if (FAILED(hr))
            return hr;
        LONG count = 0;
        callLong(&count, documents, "getCount");
        // Having nothing to delete counts as success.
        if (count == 0)
            return S_OK;
        Disp document;
        for (hr = callObject(&document, documents, "getFirstDocument"); SUCCEEDED(hr);) {
            Disp next;
            // The next document is looked up from the current one, so this has to come before the
            // removal. The result is tested only after the removal, so the last document is
            // removed too before the loop ends.
            const HRESULT more = callObject(&next, documents, "getNextDocument", args(object(document)));
            callVoid(document, "remove", args(boolean(true)));
            if (FAILED(more))
                break;
            document = next;
        }
        return S_OK;
    });
}
