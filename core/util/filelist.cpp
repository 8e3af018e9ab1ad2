// core/util/filelist.cpp — file-name lists and their byte-array form.

#include "core/util/filelist.h"

#include "core/util/fileinternal.h"
#include "core/util/safestring.h"
#include "platform/bytearray.h"
#include "platform/file.h"
#include "platform/find.h"

#include <cstring>
#include <string>
#include <vector>

using namespace vyxutil_internal;

namespace {

// Builds lists of file names and converts them to and from a byte array. A list holds one
// VyxFileName per name, and each of these owns its own block of VYXUTIL_FILE_NAME_SIZE bytes, so
// extending a list means growing the array and then giving the new entries their blocks. The
// folder searches add names one by one through vyxutil_fileFileNameListAddFile, while the
// byte-array reader checks the whole array first and creates the list at its final size. A filled
// list is released with vyxutil_fileFileNameListFree, which frees the blocks as well as the array.
constexpr DWORD kEntrySize = sizeof(VyxFileName);
// The count takes the first sizeof(DWORD) bytes; the rest of the header is written as zeros and
// not looked at when reading. The names "a" and "bc" need 8 + 2 + 3 = 13 bytes.
constexpr std::size_t kHeaderSize = 8;

// Asked for anew at each access, so no pointer into the array is held while the list is extended.
VyxFileName* entries(const utlVyxList* list)
{
    return vyxutil_utlVyxListItems<VyxFileName>(*list);
}

void freeEntry(void* element)
{
    vyxutil_utlMemFree(static_cast<VyxFileName*>(element));
}

// Gives entries from..to-1 their blocks; false (and those entries freed) when
// memory runs out.
bool allocateEntries(utlVyxList* list, DWORD from, DWORD to)
{
    for (DWORD i = from; i < to; ++i) {
        if (FAILED(vyxutil_utlMemAlloc(&entries(list)[i], 1, 1, VYXUTIL_FILE_NAME_SIZE))) {
            // Entry i got no block, and those below from belong to the list as it was. With from
            // 3, to 6 and a failure at 5, entries 3 and 4 are freed.
            for (DWORD j = from; j < i; ++j)
                vyxutil_utlMemFree(&entries(list)[j]);
            return false;
        }
    }
    return true;
}

bool isFolderEntry(const plat::FindData& entry)
{
    return (entry.attributes & plat::kAttributeDirectory) != 0;
}

} // namespace

HRESULT vyxutil_fileFileNameListCreate(utlVyxList* list, DWORD n)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        if (FAILED(vyxutil_utlVyxListCreate(list, n, kEntrySize)))
            return E_OUTOFMEMORY;
        if (!allocateEntries(list, 0, n)) {
            // allocateEntries has already freed the blocks it handed out, so no entry callback is
            // passed and only the array is left to release.
            vyxutil_utlVyxListFree(list, nullptr, kEntrySize);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileFileNameListExtend(utlVyxList* list, DWORD n)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        if (!list)
            return E_FAIL;
        // The old count is also the index of the first new entry, so it has to be read before the
        // list grows.
        const DWORD before = list->dwNumInList;
        const HRESULT hr = vyxutil_utlVyxListExtend(list, n, kEntrySize);
        if (FAILED(hr))
            return hr;
        if (!allocateEntries(list, before, list->dwNumInList)) {
            // The new entries have no blocks at this point. Setting the count back keeps them from
            // being taken for names, and the earlier entries stay as they were.
            list->dwNumInList = before;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileFileNameListAddFile(utlVyxList* list, const char* path)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        // A null list is refused in here, so it needs no test of its own.
        const HRESULT hr = vyxutil_fileFileNameListExtend(list, 1);
        if (FAILED(hr))
            return hr;
        char* entry = entries(list)[list->dwNumInList - 1].get();
        // A null path is no failure: it adds an empty name.
        vyxutil_utlSafeStrcpy(entry, VYXUTIL_FILE_NAME_SIZE, path ? path : "");
        return S_OK;
    });
}

void vyxutil_fileFileNameFree(VyxFileName* entry)
{
    guardedVoid([&] {
        vyxutil_utlMemFree(entry);
    });
}

void vyxutil_fileFileNameListFree(utlVyxList* list)
{
    guardedVoid([&] {
        vyxutil_utlVyxListFree(list, freeEntry, kEntrySize);
    });
}

const char* vyxutil_fileFileNameListEntry(const utlVyxList* list, DWORD i)
{
    return guarded(static_cast<const char*>(nullptr), [&]() -> const char* {
        // The caller gets a pointer to the list's own block, not a copy; it is good only until
        // that entry is freed.
        const auto* entry = static_cast<const VyxFileName*>(vyxutil_utlVyxListItem(list, i, kEntrySize));
        return entry ? entry->get() : nullptr;
    });
}

HRESULT vyxutil_fileFileNameListWriteToVariant(plat::VARIANT* value, const utlVyxList* list)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileFileNameListWriteToVariant");
        if (!value || !list)
            return E_FAIL;
        // The same count goes into the header and bounds the loop, so the header always matches
        // the number of names that follow.
        const DWORD count = vyxutil_utlVyxListHeldCount(list, kEntrySize);
        std::vector<BYTE> bytes(kHeaderSize, 0);
        std::memcpy(bytes.data(), &count, sizeof count);
        for (DWORD i = 0; i < count; ++i) {
            const char* name = vyxutil_fileFileNameListEntry(list, i);
            // A null entry is written as an empty name. It still gets its zero, without which the
            // names behind it would move up by one and the count would be wrong.
            const std::size_t n = name ? strnlen(name, VYXUTIL_FILE_NAME_SIZE - 1) : 0;
            if (n)
                bytes.insert(bytes.end(), name, name + n);
            bytes.push_back(0);
        }
        const HRESULT hr = plat::replaceWithByteArray(value, bytes.data(), bytes.size());
        // Callers see success or E_OUTOFMEMORY; other failure codes are folded into the latter.
        return hr == E_OUTOFMEMORY || SUCCEEDED(hr) ? hr : E_OUTOFMEMORY;
    });
}

HRESULT VyxFileNameForm::open(const plat::VARIANT* value)
{
    *this = VyxFileNameForm{};
    if (!plat::isByteArray(value))
        return E_INVALIDARG;
    const auto bytes = plat::bytesOf(value);
    // The count is checked against the bytes before any name is given: every
    // name needs at least its zero, and each must end inside the array.
    DWORD count = 0;
    if (bytes.size() < kHeaderSize)
        return E_INVALIDARG;
    std::memcpy(&count, bytes.data(), sizeof count);
    // The size test above keeps this subtraction from wrapping. In an array of 13 bytes a count of
    // 6 is refused at once, as only 5 bytes follow the header; this also bounds the list that is
    // later created from the count.
    if (count > bytes.size() - kHeaderSize)
        return E_INVALIDARG;
    const BYTE* at = bytes.data() + kHeaderSize;
    const BYTE* const end = bytes.data() + bytes.size();
    for (DWORD i = 0; i < count; ++i) {
        // When the bytes run out before the names do, the length is 0, memchr finds nothing and
        // the array is refused. Bytes behind the last counted name are ignored.
        const void* zero = std::memchr(at, 0, static_cast<std::size_t>(end - at));
        if (!zero)
            return E_INVALIDARG;
        at = static_cast<const BYTE*>(zero) + 1;
    }
    // Set only after all names have passed, so a failed open leaves the form as the reset above
    // made it. The form keeps pointers and no copies: the bytes must stay in place until the last
    // name is read.
    at_ = bytes.data() + kHeaderSize;
    end_ = end;
    count_ = count;
    return S_OK;
}

bool VyxFileNameForm::next(std::string_view* name)
{
    if (read_ == count_)
        return false;
    const auto* start = reinterpret_cast<const char*>(at_);
    const std::size_t n = std::strlen(start);   // open saw its zero
    // Moves on by the full length even when the name handed out is cut, so a name that is too long
    // does not disturb the next one.
    at_ += n + 1;
    ++read_;
    *name = std::string_view(start, n).substr(0, VYXUTIL_FILE_NAME_SIZE - 1);
    return true;
}

HRESULT vyxutil_fileFileNameListCreateFromVariant(utlVyxList* list, const plat::VARIANT* value)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileFileNameListCreateFromVariant");
        if (!list)
            return E_INVALIDARG;
        VyxFileNameForm form;
        if (const HRESULT hr = form.open(value); FAILED(hr))
            return hr;
        // Built aside and handed over at the end, so a failure leaves the caller's list unchanged.
        // On success its old content is overwritten and not freed: pass a list that owns nothing.
        utlVyxList made{};
        if (const HRESULT hr = vyxutil_fileFileNameListCreate(&made, form.count()); FAILED(hr))
            return hr;
        std::string_view name;
        // No zero is copied. The end of each name relies on the block being zero-filled when
        // allocated, and next leaves at least one byte of it free.
        for (DWORD i = 0; form.next(&name); ++i)
            std::memcpy(entries(&made)[i].get(), name.data(), name.size());
        *list = made;
        return S_OK;
    });
}

HRESULT vyxutil_fileFileNameListCreateFromFileSpec(utlVyxList* list, const char* spec)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileFileNameListCreateFromFileSpec");
        if (!list) {
            VYX_FILE_ERROR("FileNameList is NULL");
            return E_FAIL;
        }
        *list = {};
        if (!spec || !*spec)
            return E_FAIL;
        const std::string folder(spec, lastComponent(spec));
        std::vector<plat::FindData> found;
        plat::findFiles(spec, &found);
        for (const plat::FindData& entry : found) {
            if (isFolderEntry(entry))
                continue;
            // Names added before the failure stay in the list, so the caller has to free it after
            // an error too.
            if (const HRESULT hr = vyxutil_fileFileNameListAddFile(list, (folder + entry.name).c_str()); FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

// Unlike the search by file spec, this does not reset the list: names are added behind those it
// already holds, so it must be initialised before the call.
HRESULT vyxutil_fileFileNameListCreateFromDirectoryAndFileExt(utlVyxList* list, const char* folder,
                                                              const char* extension)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        plat::TraceScope scope(fileTrace(), "vyxutil_fileFileNameListCreateFromDirectoryAndFileExt");
        if (!list || !folder)
            return E_FAIL;
        char copy[kPathBufferSize];
        vyxutil_utlSafeStrncpy(copy, sizeof copy, folder, kMaxPath - 1);
        std::size_t n = std::strlen(copy);
        while (n > 0 && isSeparator(copy[n - 1]))
            copy[--n] = '\0';
        const DWORD attributes = plat::fileAttributes(copy);
        // A missing folder counts as success and adds nothing, so the caller cannot tell it from
        // an empty one.
        if (attributes == plat::kInvalidAttributes || !(attributes & plat::kAttributeDirectory))
            return S_OK;

        std::string pattern = std::string(copy) + "/";
        // "dwg" and ".dwg" both become "*.dwg"; null or empty takes every file.
        if (!extension || !*extension)
            pattern += "*.*";
        else if (extension[0] == '*')   // "*.dwg" as it stands; "*dwg" too: names ending in dwg
            pattern += extension;
        else
            pattern += std::string("*") + (extension[0] == '.' ? "" : ".") + extension;

        std::vector<plat::FindData> found;
        plat::findFiles(pattern, &found);
        for (const plat::FindData& entry : found) {
            if (isFolderEntry(entry) || entry.name == "." || entry.name == "..")
                continue;
            const std::string path = std::string(copy) + "/" + entry.name;
            if (const HRESULT hr = vyxutil_fileFileNameListAddFile(list, path.c_str()); FAILED(hr))
                return hr;
        }
        return S_OK;
    });
}

HRESULT vyxutil_fileFileNameListCreateFromDirectory(utlVyxList* list, const char* folder)
{
    return guarded(E_OUTOFMEMORY, [&]() -> HRESULT {
        return vyxutil_fileFileNameListCreateFromDirectoryAndFileExt(list, folder, nullptr);
    });
}
