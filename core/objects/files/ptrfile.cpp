// core/objects/files/ptrfile.cpp — pointer files.

#include "core/objects/files/ptrfile.h"

#include "core/objects/lists/listcore.h"
#include "core/objects/records/textbounds.h"

#include "core/util/vyxutil.h"
#include "platform/file.h"
#include "platform/profile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <algorithm>
#include <string>
#include <vector>
#include <string_view>

using qanobj::joined;

namespace {

constexpr char kLibrarySection[] = "Library";
constexpr char kCountSection[] = "DocReference";
constexpr std::size_t kNameMax = 64;
constexpr std::size_t kTypeMax = 255;
constexpr std::size_t kCountMax = 31;
constexpr std::size_t kTitleMax = 255;

struct TypeWord {
    LONG libType;
    const char* word;
};
constexpr TypeWord kTypeWords[] = {
    {vyxLibTypeBrixomDS, "Brixom"},
    {vyxLibTypeVelcorDoc, "VelcorDoc"},
    {vyxLibTypeHoldfastMgr, "HoldfastMgr"},
};

// The keys of a library section by type, with the session field each holds.
struct LibraryKey {
    LONG libType;
    const char* key;
    LibSessionField field;
};
constexpr LibraryKey kLibraryKeys[] = {
    {vyxLibTypeBrixomDS, "BrixomServer", kSessionBrixomMachine},
    {vyxLibTypeBrixomDS, "BrixomSystem", kSessionBrixomSystem},
    {vyxLibTypeVelcorDoc, "VelcorDocServer", kSessionVelcorMachine},
    {vyxLibTypeVelcorDoc, "VelcorDocLibName", kSessionVelcorSystem},
    {vyxLibTypeHoldfastMgr, "HoldfastMgrDbName", kSessionHoldfastSystem},
};

std::string_view fieldView(const char* field, std::size_t size)
{
    return {field, typedlists::fieldLength(field, size)};
}

template <std::size_t N>
std::string_view fieldView(const char (&field)[N])
{
    return fieldView(field, N);
}

// Writes a value; the INI writer keeps it on one line (line breaks become
// blanks), so no value can add a key or section of its author's choosing.
void writeValue(const char* section, const char* key, std::string_view value, const char* file)
{
    plat::profileWriteString(section, key, std::string(value).c_str(), file);
}

// Reads a value into a field of at most maxChars characters.
void readValue(const char* section, const char* key, char* field, std::size_t maxChars, const char* file)
{
    plat::profileGetString(section, key, "", field, static_cast<DWORD>(maxChars + 1), file);
}

std::string referenceSection(LONG index) { return joined({kCountSection, "_", std::to_string(index)}); }

// The id of the record's own type, as a pointer file names it.
std::string_view idOf(const DocId* id, LONG libType)
{
    switch (libType) {
    case vyxLibTypeBrixomDS: return fieldView(id->id.brixom.achItemId);
    case vyxLibTypeVelcorDoc: return fieldView(id->id.velcor.achDocId);
    case vyxLibTypeHoldfastMgr: return fieldView(id->id.holdfast.achItemId);
    default: return {};
    }
}

// Replaces the characters a file name cannot hold (folder separators
// among them), so that a name built from ids stays in its folder.
std::string normalized(std::string name)
{
    name.push_back('\0');
    vyxutil_fileNameNormalize(name.data());
    name.pop_back();
    return name;
}

void copyOut(char* buffer, std::size_t size, const std::string& text)
{
    vyxutil_utlSafeStrncpy(buffer, size, text.data(), text.size());
}

} // namespace

HRESULT vyxdmobj_PtrFileWriteLibrary(const ClientLib* library, const char* file)
{
    if (!library || !file)
        return E_FAIL;
    try {
        const LibSession& session = library->session;
        writeValue(kLibrarySection, "Name", fieldView(session.hdr.achName), file);
        for (const TypeWord& t : kTypeWords) {
            if (t.libType == session.hdr.libType)
                writeValue(kLibrarySection, "Type", t.word, file);
        }
        for (const LibraryKey& k : kLibraryKeys) {
            if (k.libType == session.hdr.libType)
                writeValue(kLibrarySection, k.key, fieldView(libSessionText(&session, k.field), k.field.size), file);
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_PtrFileReadLibrary(ClientLib* library, const char* file)
{
    if (!library || !file)
        return E_FAIL;
    std::memset(static_cast<void*>(library), 0, sizeof *library);
    char type[kTypeMax + 1];
    readValue(kLibrarySection, "Type", type, kTypeMax, file);
    LONG libType = vyxLibTypeNone;
    for (const TypeWord& t : kTypeWords) {
        if (vyxutil_utlStricmp(type, t.word) == 0)
            libType = t.libType;
    }
    if (libType == vyxLibTypeNone)
        return E_FAIL;
    LibSession& login = library->login;
    HRESULT hr = vyxdmobj_ObjectInitialize(asDmObj(&login), libType, vyxDmObjTypeSession, nullptr);
    if (FAILED(hr))
        return hr;
    readValue(kLibrarySection, "Name", login.hdr.achName, kNameMax, file);
    for (const LibraryKey& k : kLibraryKeys) {
        if (k.libType == libType)
            readValue(kLibrarySection, k.key, libSessionText(&login, k.field), k.field.size - 1, file);
    }
    std::memcpy(static_cast<void*>(&library->session), &login, sizeof login);
    return S_OK;
}

HRESULT vyxdmobj_PtrFileWriteDocReferenceCount(LONG count, const char* file)
{
    if (!file)
        return E_FAIL;
    try {
        writeValue(kCountSection, "Count", std::to_string(count), file);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_PtrFileReadDocReferenceCount(LONG* count, const char* file)
{
    if (!count || !file)
        return E_FAIL;
    char text[kCountMax + 1];
    readValue(kCountSection, "Count", text, kCountMax, file);
    const long value = std::strtol(text, nullptr, 10);
    *count = static_cast<LONG>(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value);
    return S_OK;
}

HRESULT vyxdmobj_PtrFileWriteDocReference(const DocId* id, const char* title, LONG index, const ClientLib* library,
                                          const char* file)
{
    if (!id || !library || !file)
        return E_FAIL;
    try {
        const std::string section = referenceSection(index);
        const char* s = section.c_str();
        writeValue(s, "FileName", fieldView(id->achFileName), file);
        if (title)
            writeValue(s, "Title", title, file);
        switch (library->session.hdr.libType) {
        case vyxLibTypeBrixomDS:
            writeValue(s, "BrixomItemId", fieldView(id->id.brixom.achItemId), file);
            if (!fieldView(id->id.brixom.achVersionId).empty())
                writeValue(s, "BrixomVersId", fieldView(id->id.brixom.achVersionId), file);
            break;
        case vyxLibTypeVelcorDoc:
            writeValue(s, "VelcorDocId", fieldView(id->id.velcor.achDocId), file);
            writeValue(s, "VelcorDocVersion", fieldView(id->id.velcor.achVersion), file);
            writeValue(s, "VelcorDocDraft", fieldView(id->id.velcor.achDraft), file);
            break;
        case vyxLibTypeHoldfastMgr:
            writeValue(s, "HoldfastMgrDocId", fieldView(id->id.holdfast.achItemId), file);
            writeValue(s, "HoldfastMgrVersion", fieldView(id->id.holdfast.achVersion), file);
            break;
        default: break;
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_PtrFileReadDocReference(DocId* id, char* title, std::size_t titleSize, LONG index,
                                         const ClientLib* library, const char* file)
{
    if (!id || !library || !file)
        return E_FAIL;
    try {
        std::memset(static_cast<void*>(id), 0, sizeof *id);
        id->lLibType = library->session.hdr.libType;
        const std::string section = referenceSection(index);
        const char* s = section.c_str();
        readValue(s, "FileName", id->achFileName, sizeof id->achFileName - 1, file);
        if (title && titleSize)
            readValue(s, "Title", title, titleSize - 1, file);
        switch (id->lLibType) {
        case vyxLibTypeBrixomDS:
            readValue(s, "BrixomItemId", id->id.brixom.achItemId, sizeof id->id.brixom.achItemId - 1, file);
            readValue(s, "BrixomVersId", id->id.brixom.achVersionId, sizeof id->id.brixom.achVersionId - 1, file);
            break;
        case vyxLibTypeVelcorDoc:
            readValue(s, "VelcorDocId", id->id.velcor.achDocId, sizeof id->id.velcor.achDocId - 1, file);
            readValue(s, "VelcorDocVersion", id->id.velcor.achVersion, sizeof id->id.velcor.achVersion - 1, file);
            readValue(s, "VelcorDocDraft", id->id.velcor.achDraft, sizeof id->id.velcor.achDraft - 1, file);
            break;
        case vyxLibTypeHoldfastMgr:
            readValue(s, "HoldfastMgrDocId", id->id.holdfast.achItemId, sizeof id->id.holdfast.achItemId - 1, file);
            readValue(s, "HoldfastMgrVersion", id->id.holdfast.achVersion, sizeof id->id.holdfast.achVersion - 1,
                      file);
            break;
        default: break;
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_PtrFileBuildFileName(char* fileName, std::size_t size, const char* folder, const char* title,
                                      const DocId* id, const ClientLib* library)
{
    if (!fileName || !library || size == 0)
        return E_FAIL;
    fileName[0] = '\0';
    try {
        std::string base = folder && folder[0] ? std::string(folder) : plat::tempFolder();
        if (base.back() != '/' && base.back() != '\\')
            base += '/';

        if (title && title[0]) {
            const std::string name = normalized(std::string(title, strnlen(title, kTitleMax)));
            std::string candidate = joined({base, name, kPtrFileExtension});
            for (long n = 2; vyxutil_fileDoesFileExist(candidate.c_str()) && n < LONG_MAX; ++n)
                candidate = joined({base, name, "_", std::to_string(n), kPtrFileExtension});
            copyOut(fileName, size, candidate);
            return S_OK;
        }
        if (id) {
            const LibSession& session = library->session;
            const LONG libType = session.hdr.libType;
            std::string name(fieldView(session.hdr.achName));
            switch (libType) {
            case vyxLibTypeBrixomDS:
            case vyxLibTypeVelcorDoc:
            case vyxLibTypeHoldfastMgr: name = joined({name, "_", idOf(id, libType)}); break;
            default: return S_OK;
            }
            if (libType == vyxLibTypeBrixomDS && !fieldView(id->id.brixom.achVersionId).empty())
                name = joined({name, "_", fieldView(id->id.brixom.achVersionId)});
            copyOut(fileName, size, joined({base, normalized(name), kPtrFileExtension}));
            return S_OK;
        }
        return vyxutil_utlGenerateUniqueFileName(fileName, static_cast<DWORD>(std::min<std::size_t>(size, UINT32_MAX)),
                                                 base.c_str(), kPtrFileExtension);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT vyxdmobj_PtrFileCreateFromDocId(char* fileName, std::size_t size, const char* folder, const DocId* id,
                                        const char* title, LONG titleNamesFile, const ClientLib* library)
{
    if (!fileName || !id || !library)
        return E_FAIL;
    vyxdmobj_PtrFileBuildFileName(fileName, size, folder, titleNamesFile ? title : nullptr, id, library);
    if (size == 0 || !fileName[0])
        return S_OK;
    vyxdmobj_PtrFileWriteLibrary(library, fileName);
    vyxdmobj_PtrFileWriteDocReference(id, title, 0, library, fileName);
    vyxdmobj_PtrFileWriteDocReferenceCount(1, fileName);
    return S_OK;
}

HRESULT vyxdmobj_PtrFileReadDocId(DocId* id, char* title, std::size_t titleSize, ClientLib* library, const char* file)
{
    HRESULT hr = vyxdmobj_PtrFileReadLibrary(library, file);
    if (FAILED(hr))
        return hr;
    return vyxdmobj_PtrFileReadDocReference(id, title, titleSize, 0, library, file);
}

HRESULT vyxdmobj_PtrFileReadDocIdListAndLibrary(utlVyxList* docIds, ClientLib* library, const char* file)
{
    if (!docIds || !library || !file)
        return E_FAIL;
    *docIds = {};
    try {
        LONG count = 0;
        vyxdmobj_PtrFileReadDocReferenceCount(&count, file);
        // A count cannot promise more references than the file has sections.
        std::vector<char> names(65536);
        const DWORD length = plat::profileGetString(nullptr, nullptr, "", names.data(), static_cast<DWORD>(names.size()), file);
        LONG sections = 0;
        for (DWORD i = 0; i < length; ++i)
            sections += names[i] == '\0' ? 1 : 0;
        count = std::min(count, sections);
        if (count <= 0)
            return E_FAIL;
        if (const HRESULT hr = vyxdmobj_PtrFileReadLibrary(library, file); FAILED(hr))
            return hr;
        if (const HRESULT hr = vyxutil_utlVyxListCreate(docIds, static_cast<DWORD>(count), sizeof(DocId)); FAILED(hr))
            return hr;
        for (LONG i = 0; i < count; ++i) {
            auto* id = static_cast<DocId*>(vyxutil_utlVyxListItem(docIds, static_cast<DWORD>(i), sizeof(DocId)));
            if (const HRESULT hr = vyxdmobj_PtrFileReadDocReference(id, nullptr, 0, i, library, file); FAILED(hr)) {
                vyxutil_utlMemFree(&docIds->pArray);
                *docIds = {};
                return hr;
            }
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
