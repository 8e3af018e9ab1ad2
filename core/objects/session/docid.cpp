// core/objects/session/docid.cpp — document ids, owner texts and folder ids.
//
// Id records arrive from other processes and cache files, so none of their
// text fields is trusted to end within its size: every field is read up to
// its first NUL or its size, whichever comes first.

#include "core/objects/session/docid.h"

#include "core/objects/session/clientlib.h"
#include "core/objects/lists/listcore.h"
#include "core/objects/records/textbounds.h"
#include "core/objects/session/searchresults.h"

#include "core/util/vyxutil.h"
#include "core/util/filepath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using typedlists::fieldLength;

using qanobj::joined;

namespace {

// Reads, compares, builds and parses the ids of documents, owners and folders held in fixed-width
// records. The record's library type picks which set of id fields is used, through itemIdOf and
// versionOf for documents and folderIdText for folders, so a type outside the three repository
// types yields empty text or a failure. Field text passes between the helpers as views into the
// record and is copied only when it is stored into a field or a caller's buffer. The emptiness
// tests and the search test trim the record they are given, while the comparisons work on the text
// as it stands. The list functions build on the single-id ones.
constexpr std::size_t kOwnerTextMax = 256;

// A plain range test, which relies on the three repository types being consecutive values. A type
// added outside that range would be refused by nearly every function here.
bool isRepositoryType(LONG type) { return type >= vyxLibTypeVelcorDoc && type <= vyxLibTypeHoldfastMgr; }

// N is deduced from the array, so the width cannot differ from the field's real size. The view
// points into the record and must not be used after the field is changed.
template <std::size_t N>
std::string_view view(const char (&field)[N])
{
    return {field, fieldLength(field, N)};
}

// Stores text into a field, cut to at most maxChars characters and to the
// field's size.
template <std::size_t N>
void store(char (&field)[N], std::string_view text, std::size_t maxChars = N - 1)
{
    // The view need not be terminated, so its length is passed along. The smaller of that length
    // and maxChars is what limits the copy.
    vyxutil_utlSafeStrncpy(field, N, text.data(), std::min(text.size(), maxChars));
}

// Copies a field into a caller's buffer, cut to its size.
void copyIdText(char* buffer, std::size_t size, std::string_view text)
{
    // A null buffer or a zero size means the caller does not want this text, which lets one
    // function offer several optional outputs.
    if (buffer && size)
        vyxutil_utlSafeStrncpy(buffer, size, text.data(), text.size());
}

// A fixed ASCII set keeps trimming independent of the locale, and bytes above 127 in UTF-8 text
// are never taken for white space.
bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Narrows the view without touching the characters, so the result may start in the middle of the
// field. Text made only of white space becomes empty.
std::string_view trimmedView(std::string_view text)
{
    while (!text.empty() && isWhite(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

// Trims a field in place; returns its trimmed text.
template <std::size_t N>
std::string_view trimInPlace(char (&field)[N])
{
    const std::string_view text = trimmedView(view(field));
    // Equal lengths mean nothing was trimmed, and the record is then not written at all.
    if (text.size() != fieldLength(field, N)) {
        // Source and target overlap when leading white space is dropped, hence memmove. The
        // trimmed text is shorter than the field, so the fill after it writes at least one NUL: "
        // A7" in a field of 65 becomes "A7" and 63 zero bytes.
        std::memmove(field, text.data(), text.size());
        std::memset(field + text.size(), 0, N - text.size());
    }
    // The view is taken anew because the earlier one still points at the place the text had before
    // it was moved.
    return view(field);
}

// Lengths are compared first, so "D1" does not match "D12" and the character comparison stays
// inside both views.
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && vyxutil_utlStrnicmp(a.data(), b.data(), a.size()) == 0;
}

// The decimal value of a version text, as the C run-time's atol reads it.
long versionValue(std::string_view text)
{
    // strtol needs a terminated string and a view may lack the NUL, so the text is copied first,
    // cut to 256 characters.
    char digits[kOwnerTextMax + 1];
    const std::size_t n = std::min(text.size(), sizeof digits - 1);
    std::memcpy(digits, text.data(), n);
    digits[n] = '\0';
    // Leading white space is skipped and reading stops at the first character that is not a digit:
    // "12a" gives 12, while an empty text or "V2" gives 0.
    return std::strtol(digits, nullptr, 10);
}

// The field of the record's own type, as a view; empty for another type.
std::string_view itemIdOf(const DocId* id)
{
    switch (id->lLibType) {
    case vyxLibTypeVelcorDoc: return view(id->id.velcor.achDocId);
    case vyxLibTypeBrixomDS: return view(id->id.brixom.achItemId);
    case vyxLibTypeHoldfastMgr: return view(id->id.holdfast.achItemId);
    default: return {};
    }
}

// For a type-1 id this is the version alone. Callers that need the draft read achDraft themselves.
std::string_view versionOf(const DocId* id)
{
    switch (id->lLibType) {
    case vyxLibTypeVelcorDoc: return view(id->id.velcor.achVersion);
    case vyxLibTypeBrixomDS: return view(id->id.brixom.achVersionId);
    case vyxLibTypeHoldfastMgr: return view(id->id.holdfast.achVersion);
    default: return {};
    }
}

// Splits a type-1 version text at its first '.': the version before it, the
// draft after it up to the first white space (as "%[^.].%s" scans).
void splitVersion(DocIdVelcor& fields, std::string_view text)
{
    // Both fields are cleared before anything is parsed, so an early return leaves no remains of
    // the old version. For the same reason text must not point into these fields.
    std::memset(fields.achVersion, 0, sizeof fields.achVersion);
    std::memset(fields.achDraft, 0, sizeof fields.achDraft);
    const std::size_t dot = text.find('.');
    const std::string_view version = text.substr(0, dot);
    // A text that starts with '.' has no version, and its draft is then dropped too: ".1" leaves
    // both fields empty.
    if (version.empty())
        return;
    store(fields.achVersion, version);
    if (dot == std::string_view::npos)
        return;
    std::string_view draft = text.substr(dot + 1);
    while (!draft.empty() && isWhite(draft.front()))
        draft.remove_prefix(1);
    // "3.1 x" gives version "3" and draft "1". Without white space find_if returns the end, and
    // the whole rest is the draft.
    store(fields.achDraft, draft.substr(0, std::min(draft.size(), static_cast<std::size_t>(std::find_if(
                                                           draft.begin(), draft.end(), isWhite) - draft.begin()))));
}

// The most characters one part of a separated id string may have. Writing and parsing both cut to
// it.
constexpr std::size_t kIdPartMax = 64;

// ".ext" of the file name, from its last dot; empty without one.
std::string_view extensionOf(const DocId* id)
{
    const std::string_view name = view(id->achFileName);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

} // namespace

// ---- Document ids

BOOL vyxdmobj_DocIdIsEmpty(DocId* id)
{
    // An id of an unknown type counts as empty, so callers need no type check of their own.
    if (!id || !isRepositoryType(id->lLibType))
        return 1;
    // The id field is trimmed in the caller's record, which is why the parameter is not const. An
    // id of blanks alone is therefore empty, and later comparisons see the trimmed text.
    switch (id->lLibType) {
    case vyxLibTypeBrixomDS: return trimInPlace(id->id.brixom.achItemId).empty() ? 1 : 0;
    case vyxLibTypeHoldfastMgr: return trimInPlace(id->id.holdfast.achItemId).empty() ? 1 : 0;
    default: return trimInPlace(id->id.velcor.achDocId).empty() ? 1 : 0;
    }
}

BOOL vyxdmobj_DocIdVersionIsEmpty(DocId* id)
{
    if (!id)
        return 1;
    switch (id->lLibType) {
    case vyxLibTypeBrixomDS: return trimInPlace(id->id.brixom.achVersionId).empty() ? 1 : 0;
    case vyxLibTypeHoldfastMgr: return trimInPlace(id->id.holdfast.achVersion).empty() ? 1 : 0;
    case vyxLibTypeVelcorDoc: {
        // Both results are computed before they are combined. Putting the calls into the &&
        // expression would leave the draft untrimmed whenever a version is present.
        const bool noVersion = trimInPlace(id->id.velcor.achVersion).empty();
        const bool noDraft = trimInPlace(id->id.velcor.achDraft).empty();
        return noVersion && noDraft ? 1 : 0;
    }
    default: return 1;
    }
}

// Versions take no part, so two versions of one document are the same here. Ids of different
// library types never match, even with equal text.
BOOL vyxdmobj_DocIdsAreSame(const DocId* a, const DocId* b)
{
    if (!a || !b || a->lLibType != b->lLibType || !isRepositoryType(a->lLibType))
        return 0;
    return equalIgnoringCase(itemIdOf(a), itemIdOf(b)) ? 1 : 0;
}

BOOL vyxdmobj_IfDocIdsAreSameGetLatestVersion(DocId* latest, const DocId* a, const DocId* b)
{
    if (!vyxdmobj_DocIdsAreSame(a, b))
        return 0;
    // Without a target the call is only a sameness test, and the versions are not compared.
    if (!latest)
        return 1;
    bool firstIsLater = true;
    switch (a->lLibType) {
    case vyxLibTypeBrixomDS:
        // Versions are compared as numbers, so "10" is later than "9", which a text comparison
        // would reverse. On a tie the first id wins.
        firstIsLater = versionValue(view(a->id.brixom.achVersionId)) >= versionValue(view(b->id.brixom.achVersionId));
        break;
    case vyxLibTypeHoldfastMgr:
        firstIsLater = versionValue(view(a->id.holdfast.achVersion)) >= versionValue(view(b->id.holdfast.achVersion));
        break;
    case vyxLibTypeVelcorDoc: {
        const long versionA = versionValue(view(a->id.velcor.achVersion));
        const long versionB = versionValue(view(b->id.velcor.achVersion));
        // The draft decides only between equal versions: 2.0 is later than 1.9, and 1.10 is later
        // than 1.9.
        firstIsLater = versionA != versionB
            ? versionA > versionB
            : versionValue(view(a->id.velcor.achDraft)) >= versionValue(view(b->id.velcor.achDraft));
        break;
    }
    default: return 1;
    }
    // The target may be one of the two inputs. Copying is skipped when it already is the later
    // one, since memcpy must not be given the same record twice.
    if (latest != (firstIsLater ? a : b))
        std::memcpy(static_cast<void*>(latest), firstIsLater ? a : b, sizeof *latest);
    return 1;
}

HRESULT vyxdmobj_DocIdGetIdAndVersion(char* idText, std::size_t idSize, char* versionText, std::size_t versionSize,
                                      const DocId* id)
{
    // Both outputs are emptied before the id is checked, so a caller that ignores the failure does
    // not read old text.
    copyIdText(idText, idSize, {});
    copyIdText(versionText, versionSize, {});
    if (!id || !isRepositoryType(id->lLibType))
        return E_FAIL;
    copyIdText(idText, idSize, itemIdOf(id));
    if (id->lLibType == vyxLibTypeVelcorDoc) {
        if (versionText && versionSize) {
            const std::string_view version = view(id->id.velcor.achVersion);
            const std::string_view draft = view(id->id.velcor.achDraft);
            // Version and draft are joined as "3.1". The dot is written even when a part is empty,
            // so a version without a draft reads "3.".
            vyxutil_utlSafeSNPrintf(versionText, versionSize, "%.*s.%.*s", static_cast<int>(version.size()),
                                    version.data(), static_cast<int>(draft.size()), draft.data());
        }
    } else {
        copyIdText(versionText, versionSize, versionOf(id));
    }
    return S_OK;
}

HRESULT vyxdmobj_DocIdSetIdAndVersion(DocId* id, LONG libType, const char* idText, const char* versionText)
{
    if (!id)
        return E_FAIL;
    // The type is stored before it is checked, so a failing call has already changed it. A null
    // text leaves its field as it was, which lets a caller replace the version alone.
    id->lLibType = libType;
    switch (libType) {
    case vyxLibTypeBrixomDS:
        if (idText)
            store(id->id.brixom.achItemId, idText);
        if (versionText)
            store(id->id.brixom.achVersionId, versionText);
        return S_OK;
    case vyxLibTypeVelcorDoc:
        if (idText)
            store(id->id.velcor.achDocId, idText);
        if (versionText)
            splitVersion(id->id.velcor, versionText);
        return S_OK;
    case vyxLibTypeHoldfastMgr:
        if (idText)
            store(id->id.holdfast.achItemId, idText);
        if (versionText)
            store(id->id.holdfast.achVersion, versionText);
        return S_OK;
    default: return E_FAIL;
    }
}

// Part 1 is the item id, 2 the version and 3 the draft, which exists for type 1 only.
HRESULT vyxdmobj_DocIdGetPart(char* text, std::size_t size, const DocId* id, LONG part)
{
    if (!text || !id || size == 0 || !isRepositoryType(id->lLibType))
        return E_FAIL;
    std::string_view value;
    switch (part) {
    case 1: value = itemIdOf(id); break;
    case 2: value = versionOf(id); break;
    case 3:
        if (id->lLibType != vyxLibTypeVelcorDoc)
            return E_FAIL;
        value = view(id->id.velcor.achDraft);
        break;
    default: return E_FAIL;
    }
    // A part that does not fit with its terminator is refused instead of cut, because a shortened
    // id could name another document. The buffer is then left as it was.
    if (value.size() + 1 > size)
        return E_FAIL;
    copyIdText(text, size, value);
    return S_OK;
}

HRESULT vyxdmobj_DocIdToString(const DocId* id, char* text, std::size_t size, char separator)
{
    if (!id || !text)
        return E_FAIL;
    // An id of no repository type has no string form. The call succeeds without writing to text,
    // so the caller should set the buffer beforehand.
    if (!isRepositoryType(id->lLibType))
        return S_OK;
    auto part = [](std::string_view field) { return field.substr(0, std::min(field.size(), kIdPartMax)); };
    const std::string_view first = part(itemIdOf(id));
    const std::string_view second = part(versionOf(id));
    const bool withDraft = id->lLibType == vyxLibTypeVelcorDoc;
    const std::string_view third = withDraft ? part(view(id->id.velcor.achDraft)) : std::string_view{};
    // The constant covers the separators and the terminator: two and one with a draft, one and one
    // without. Type-1 parts "A1", "2" and "0" need 2 + 1 + 1 + 3 = 7 bytes for "A1.2.0".
    const std::size_t needed = first.size() + second.size() + third.size() + (withDraft ? 3 : 2);
    if (needed > size)
        return E_FAIL;
    if (withDraft)
        vyxutil_utlSafeSNPrintf(text, size, "%.*s%c%.*s%c%.*s", static_cast<int>(first.size()), first.data(), separator,
                                static_cast<int>(second.size()), second.data(), separator,
                                static_cast<int>(third.size()), third.data());
    else
        vyxutil_utlSafeSNPrintf(text, size, "%.*s%c%.*s", static_cast<int>(first.size()), first.data(), separator,
                                static_cast<int>(second.size()), second.data());
    return S_OK;
}

HRESULT vyxdmobj_DocIdFromString(LONG libType, DocId* id, const char* text, char separator)
{
    if (!id || !text)
        return E_FAIL;
    std::string_view parts[3];
    std::string_view rest(text);
    // At most three parts are read. Parts the text lacks stay empty, and whatever follows a third
    // separator is ignored.
    for (std::string_view& part : parts) {
        const std::size_t cut = rest.find(separator);
        part = rest.substr(0, cut);
        // The part is cut only after its end was found, so an overlong part does not spill into
        // the next one.
        part = part.substr(0, std::min(part.size(), kIdPartMax));
        if (cut == std::string_view::npos) {
            rest = {};
            break;
        }
        rest.remove_prefix(cut + 1);
    }
    id->lLibType = libType;
    switch (libType) {
    case vyxLibTypeVelcorDoc:
        // Every field of the type is stored, even from an empty part, so a short string also
        // clears an older version or draft.
        store(id->id.velcor.achDocId, parts[0]);
        store(id->id.velcor.achVersion, parts[1]);
        store(id->id.velcor.achDraft, parts[2]);
        return S_OK;
    case vyxLibTypeBrixomDS:
        store(id->id.brixom.achItemId, parts[0]);
        store(id->id.brixom.achVersionId, parts[1]);
        return S_OK;
    case vyxLibTypeHoldfastMgr:
        store(id->id.holdfast.achItemId, parts[0]);
        store(id->id.holdfast.achVersion, parts[1]);
        return S_OK;
    default: return E_FAIL;
    }
}

// text must have room for kLibraryAndIdNameSize bytes, as no size is passed. A type-1 document D7,
// version 3, draft 1, in library DB on server SRV gives "1:DB:SRV-D7:3.1".
HRESULT vyxdmobj_DocIdBuildLibraryAndIdNameString(char* text, const DocId* id, const ClientLib* library)
{
    if (!text || !id)
        return E_FAIL;
    try {
        std::string idPart(itemIdOf(id));
        const std::string_view version = versionOf(id);
        // The draft is added only behind a version, so an id without a version is the item id
        // alone.
        if (!version.empty()) {
            idPart += ':';
            idPart += version;
            if (id->lLibType == vyxLibTypeVelcorDoc) {
                idPart += '.';
                idPart += view(id->id.velcor.achDraft);
            }
        }
        std::string libraryPart;
        if (library) {
            const LibSession* session = &library->session;
            auto field = [session](const LibSessionField& f) {
                return std::string(libSessionText(session, f), fieldLength(libSessionText(session, f), f.size));
            };
            switch (session->hdr.libType) {
            case vyxLibTypeBrixomDS:
                // The strings made by field live until the end of this statement, long enough for
                // joined to copy them into its own result.
                libraryPart = joined({"2:", field(kSessionBrixomSystem), ":", field(kSessionBrixomMachine)});
                break;
            case vyxLibTypeVelcorDoc:
                libraryPart = joined({"1:", field(kSessionVelcorSystem), ":", field(kSessionVelcorMachine)});
                break;
            case vyxLibTypeHoldfastMgr: libraryPart = joined({"3:", field(kSessionHoldfastSystem)}); break;
            default: break;
            }
        }
        // Without a library, or with one of another type, the result is the id part with no
        // leading "-".
        const std::string result = libraryPart.empty() ? idPart : joined({libraryPart, "-", idPart});
        copyIdText(text, kLibraryAndIdNameSize, result);
        return S_OK;
    } catch (...) {
        // Building the strings can throw, and callers expect a result code, so no exception leaves
        // the function.
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_DocIdBuildThumbnailFileName(char* text, std::size_t size, const char* folder, LONG archive,
                                             LONG layout, LONG section, const DocId* id)
{
    if (!text || !id)
        return E_FAIL;
    try {
        std::string base(itemIdOf(id));
        // The version becomes part of the name for this type only, which keeps thumbnails of
        // different versions apart.
        if (id->lLibType == vyxLibTypeBrixomDS)
            base = joined({base, "_", view(id->id.brixom.achVersionId)});
        std::string name;
        // The range check on layout also guards the index into kTiles. For item D7, layout 2 and
        // section 3 give "D7_9_3.Dib"; any other layout, or a section below 1, gives the name of
        // the whole thumbnail.
        if (layout >= 1 && layout <= 3 && section >= 1) {
            static constexpr int kTiles[] = {4, 9, 16};
            name = joined({base, "_", std::to_string(kTiles[layout - 1]), "_", std::to_string(section), ".Dib"});
        } else {
            name = joined({base, archive == 1 ? ".Dix" : ".Dib"});
        }
        // The ids come from the repository: they name a file, never a folder.
        std::vector<char> fileName(name.begin(), name.end());
        // The name is normalized in place as a terminated text, so it needs a writable buffer with
        // its own NUL. This happens before the folder is put in front, so the folder's separators
        // are not touched.
        fileName.push_back('\0');
        vyxutil_fileNameNormalize(fileName.data());
        std::string path = folder ? folder : "";
        // A separator is added only when the folder does not end in one already. An empty or null
        // folder gives the bare file name.
        if (!path.empty() && path.back() != '/' && path.back() != '\\')
            path += '/';
        path += fileName.data();
        copyIdText(text, size, path);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

BOOL vyxdmobj_DocIdIsVyxSavedSearch(const DocId* id)
{
    return id && equalIgnoringCase(extensionOf(id), ".Vxl") ? 1 : 0;
}

BOOL vyxdmobj_DocIdIsBrixomStoredSearch(const DocId* id)
{
    if (!id)
        return 0;
    const std::string_view extension = extensionOf(id);
    for (const char* stored : {".Vx1", ".Vx2", ".Vx3", ".Vx4"}) {
        if (equalIgnoringCase(extension, stored))
            return 1;
    }
    return 0;
}

BOOL vyxdmobj_DocIdIsSearch(DocId* id)
{
    if (!id)
        return 0;
    // The two tests below compare the extension exactly as stored, so a name padded with blanks
    // would be missed without this trim. It changes the caller's record.
    trimInPlace(id->achFileName);
    return vyxdmobj_DocIdIsVyxSavedSearch(id) || vyxdmobj_DocIdIsBrixomStoredSearch(id) ? 1 : 0;
}

// Columns 0 to 2 hold the id texts by library type, 3 to 5 the display texts and 6 the file name.
HRESULT vyxdmobj_DocIdGetFromDocSearchResults(DocId* id, const DocSearchResults* results, DWORD row)
{
    if (!id)
        return E_FAIL;
    // Clearing comes first, so a bad row leaves an empty id, and fields that no column fills are
    // zero.
    std::memset(static_cast<void*>(id), 0, sizeof *id);
    if (!results || row >= results->dwNumRows)
        return E_FAIL;
    auto column = [&](DWORD c) -> std::string_view {
        const char* text = searchresults::fieldText(results, row, c);
        return text ? std::string_view(text) : std::string_view{};
    };
    store(id->achDisplay1, column(3));
    store(id->achDisplay2, column(4));
    store(id->achDisplay3, column(5));
    store(id->achFileName, column(6));
    // The row values are optional and may be fewer than the rows, so the size of their block is
    // checked: 40 bytes hold 10 values and serve rows 0 to 9. Otherwise the flags stay zero.
    if (const DWORD* values = results->pRowValues.get(); values && vyxutil_utlMemSize(values) / sizeof(DWORD) > row)
        id->dwRowFlags = values[row];
    id->lLibType = results->lLibType;
    switch (id->lLibType) {
    case vyxLibTypeBrixomDS:
        store(id->id.brixom.achItemId, column(0));
        store(id->id.brixom.achVersionId, column(1));
        break;
    case vyxLibTypeVelcorDoc:
        store(id->id.velcor.achDocId, column(0));
        // The version column of this type holds version and draft in one text, which is split into
        // the two fields.
        splitVersion(id->id.velcor, column(1));
        break;
    case vyxLibTypeHoldfastMgr:
        store(id->id.holdfast.achItemId, column(0));
        store(id->id.holdfast.achVersion, column(1));
        store(id->id.holdfast.achIdentity, column(2));
        break;
    default: break;
    }
    return S_OK;
}

// Returns the number of ids stored. Zero stands for no results and for a failed allocation alike.
LONG vyxdmobj_DocIdListFromDocSearchResults(utlVyxList* list, const DocSearchResults* results)
{
    if (!list)
        return 0;
    *list = {};
    if (!results || results->dwNumRows == 0 || FAILED(vyxdmobj_DocIdListCreate(list, results->dwNumRows)))
        return 0;
    DWORD count = 0;
    for (DWORD row = 0; row < results->dwNumRows; ++row) {
        DocId id;
        // The count moves on only after a stored id, so the list has no gaps.
        if (SUCCEEDED(vyxdmobj_DocIdGetFromDocSearchResults(&id, results, row)))
            std::memcpy(vyxutil_utlVyxListItem(list, count++, sizeof(DocId)), &id, sizeof id);
    }
    list->dwNumInList = count;
    return static_cast<LONG>(count);
}

LONG vyxdmobj_DocIdListFromAppIntDocList(utlVyxList* list, const utlVyxList* documents)
{
    if (!list)
        return 0;
    *list = {};
    const DWORD count = documents ? vyxutil_utlVyxListHeldCount(documents, sizeof(AppIntDoc)) : 0;
    if (count == 0 || FAILED(vyxdmobj_DocIdListCreate(list, count)))
        return 0;
    for (DWORD i = 0; i < count; ++i) {
        const auto* document = static_cast<const AppIntDoc*>(vyxutil_utlVyxListItem(documents, i, sizeof(AppIntDoc)));
        std::memcpy(vyxutil_utlVyxListItem(list, i, sizeof(DocId)), document->docId, sizeof(DocId));
    }
    return static_cast<LONG>(count);
}

// Finds the first entry with the same item id, whatever its version.
LONG vyxdmobj_DocIdListInList(const utlVyxList* list, const DocId* id)
{
    const DWORD count = list ? vyxutil_utlVyxListHeldCount(list, sizeof(DocId)) : 0;
    for (DWORD i = 0; i < count; ++i) {
        if (vyxdmobj_DocIdsAreSame(static_cast<const DocId*>(vyxutil_utlVyxListItem(list, i, sizeof(DocId))), id))
            return static_cast<LONG>(i);
    }
    // Zero is a valid index, so a miss is reported by E_FAIL, which is negative as a LONG. Callers
    // must test for a negative value.
    return E_FAIL;
}

// ---- Owners

HRESULT vyxdmobj_OwnerToString(LONG kind, const char* name, char* text, std::size_t size, char separator)
{
    // Only the kinds 4 and 5 have a text form, and an empty name is refused.
    if ((kind != 4 && kind != 5) || !name || !name[0] || !text || size == 0)
        return E_FAIL;
    char owner[kOwnerTextMax + 1];
    vyxutil_utlSafeSNPrintf(owner, sizeof owner, "%ld%c%s", static_cast<long>(kind), separator, name);
    // The text is built in a local buffer first, so a caller's buffer that is too small is left
    // unchanged.
    if (std::strlen(owner) + 1 > size)
        return E_FAIL;
    copyIdText(text, size, owner);
    return S_OK;
}

HRESULT vyxdmobj_OwnerFromString(LONG* kind, char* name, std::size_t size, const char* text)
{
    if (!kind || !name || !text || size == 0)
        return E_FAIL;
    // At most kOwnerTextMax bytes are looked at, so a text without a terminator is not read beyond
    // that.
    const std::string_view owner(text, strnlen(text, kOwnerTextMax));
    const std::size_t mark = owner.find(kOwnerSeparator);
    *kind = static_cast<LONG>(versionValue(owner.substr(0, mark)));
    // Without a separator the whole text is read as the kind and the name is empty. A second
    // separator ends the name, and what follows it is ignored.
    std::string_view rest = mark == std::string_view::npos ? std::string_view{} : owner.substr(mark + 1);
    rest = rest.substr(0, rest.find(kOwnerSeparator));
    // The kind has already been stored when a name that is too long makes the call fail.
    if (rest.size() + 1 > size)
        return E_FAIL;
    copyIdText(name, size, rest);
    return S_OK;
}

// ---- Folder ids

namespace {

// The most characters of a local folder id, used both when it is stored and when it is looked up
// in a path.
constexpr std::size_t kLocalIdMax = 10;

bool isRepositoryFolder(const FolderId* folder) { return (folder->dwFlags & kFolderIdRepository) != 0; }

// The folder's id: the local id, the repository id of a type 1 to 3
// repository folder, else none (empty).
std::string_view folderIdText(const FolderId* folder)
{
    if (!isRepositoryFolder(folder))
        return view(folder->achLocalId);
    return isRepositoryType(folder->lLibType) ? view(folder->achRepositoryId) : std::string_view{};
}

} // namespace

HRESULT vyxdmobj_FolderIdSet(FolderId* folder, LONG repository, LONG libType, LONG kind, const char* idText)
{
    if (!folder)
        return E_FAIL;
    // A null id is treated as an empty one, so passing null clears the stored id.
    const std::string_view text = trimmedView(idText ? idText : "");
    folder->lLibType = libType;
    if (repository == 0) {
        // The flag decides which id field the other folder functions read, so it is set together
        // with the id.
        folder->dwFlags &= ~kFolderIdRepository;
        store(folder->achLocalId, text, kLocalIdMax);
        return S_OK;
    }
    folder->dwFlags |= kFolderIdRepository;
    // Only the kind bits are replaced and the rest of dwKind is kept. For other library types kind
    // is ignored.
    if (libType == vyxLibTypeVelcorDoc)
        folder->dwKind = (folder->dwKind & ~kFolderIdKindMask) | (static_cast<DWORD>(kind) & kFolderIdKindMask);
    if (!isRepositoryType(libType))
        return E_FAIL;
    store(folder->achRepositoryId, text);
    return S_OK;
}

HRESULT vyxdmobj_FolderIdGet(char* text, std::size_t size, const FolderId* folder)
{
    if (!text || size == 0 || !folder)
        return E_FAIL;
    // folderIdText gives an empty text for such a folder, so this check is what tells an unusable
    // type from an id that is merely empty.
    if (isRepositoryFolder(folder) && !isRepositoryType(folder->lLibType))
        return E_FAIL;
    copyIdText(text, size, folderIdText(folder));
    return S_OK;
}

// Trims the id field in use, as the document test does, and so changes the caller's record.
BOOL vyxdmobj_FolderIdIsEmpty(FolderId* folder)
{
    if (!folder)
        return 1;
    if (!isRepositoryFolder(folder))
        return trimInPlace(folder->achLocalId).empty() ? 1 : 0;
    if (!isRepositoryType(folder->lLibType))
        return 1;
    return trimInPlace(folder->achRepositoryId).empty() ? 1 : 0;
}

BOOL vyxdmobj_FolderIdIsRoot(const FolderId* folder)
{
    // A null folder is not the root. The comparison ignores case but does not trim, so an id with
    // blanks around it does not match.
    return folder && equalIgnoringCase(folderIdText(folder), kFolderRootId) ? 1 : 0;
}

BOOL vyxdmobj_FolderIdsAreSame(const FolderId* a, const FolderId* b)
{
    if (!a || !b || a->lLibType != b->lLibType)
        return 0;
    if (isRepositoryFolder(a)) {
        if (!isRepositoryType(a->lLibType))
            return 0;
        return equalIgnoringCase(view(a->achRepositoryId), view(b->achRepositoryId)) ? 1 : 0;
    }
    return equalIgnoringCase(view(a->achLocalId), view(b->achLocalId)) ? 1 : 0;
}

BOOL vyxdmobj_FolderIdInFolderPath(const char* path, const char* idText)
{
    if (!path || !path[0] || !idText || !idText[0])
        return 0;
    // Holds the path mark, up to 10 id characters and a NUL. The initializer zeroes the rest of
    // the array, so the copy below needs no terminator of its own.
    char needle[kLocalIdMax + 2] = {kFolderPathMark};
    std::memcpy(needle + 1, idText, strnlen(idText, kLocalIdMax));
    return std::strstr(path, needle) ? 1 : 0;
}
