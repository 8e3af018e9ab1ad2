// viewer/document/storagetree.cpp — the element names, the storage of an
// embedded document, temporary files and the comment-file test.
#include "viewer/document/storagetree.h"

#include "viewer/document/dochost.h"
#include "viewer/document/summary.h"
#include "viewer/overlays/ovarchive.h"

#include "platform/comref.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/utf16.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace viewer {
namespace {

constexpr DWORD kReadStream = plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READ;
constexpr DWORD kExclusiveReadWrite = plat::STGM_SHARE_EXCLUSIVE | plat::STGM_READWRITE;
constexpr DWORD kWriteStream = kExclusiveReadWrite | plat::STGM_CREATE;
// Page storages are transacted: what is written to one is lost unless it is committed before it is
// released, as SaveFileToStorage does after each page.
constexpr DWORD kPageStorageMode = plat::STGM_TRANSACTED | kExclusiveReadWrite;
constexpr const char* kFileInfo = "FILEINFO";
constexpr const char* kFileName = "FILENAME";
constexpr const char* kContents = "CONTENTS";
constexpr const char* kTempPrefix = "QZC";
// A "FILENAME" stream longer than this holds no title.
constexpr std::uint64_t kLargestNameStream = 4096;
constexpr int kNameTries = 64;

// The name of a storage element: the text of resource id, or fallback when the resource gives an
// empty text.
struct NameResource {
    plat::UINT id;
    const char* fallback;
};
constexpr NameResource kPageStorage{kStrPageStorage, "Page%u"};
constexpr NameResource kPageInfo{kStrPageInfo, "PageInfo"};
constexpr NameResource kOleObjects{kStrOleObjects, "OLEOBJECTS"};
constexpr NameResource kThumbnail{kStrThumbnail, "ThumbNail"};

std::string resourceName(const NameResource& name)
{
    std::string text = documentString(name.id);
    return text.empty() ? name.fallback : text;
}

void put32(std::uint8_t* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Reads what put32 writes, lowest byte first: D2 04 00 00 gives 1234. The top byte is cast before
// its shift, as shifting an int by 24 could reach the sign bit.
std::uint32_t get32(const std::uint8_t* b)
{
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

HRESULT writeAll(plat::IStream* stream, const void* data, std::size_t size)
{
    ULONG done = 0;
    const HRESULT hr = stream->Write(data, static_cast<ULONG>(size), &done);
    // A write can succeed and still store fewer bytes than asked, so a short count is turned into
    // an error of its own.
    return FAILED(hr) ? hr : done == size ? S_OK : plat::STG_E_WRITEFAULT;
}

// A stream of the storage, opened, else made (write), or opened to read.
HRESULT openStream(IStorage* storage, const char* name, DWORD mode, plat::IStream** stream)
{
    const std::u16string wide = storageName(name);
    if (mode == kReadStream)
        return storage->OpenStream(wide.c_str(), nullptr, mode, 0, stream);
    // An existing stream is opened as it stands, with its old bytes, so callers go to the start
    // and, where the length varies, cut it to 0 before writing. Only a missing stream is created;
    // any other error goes back to the caller.
    HRESULT hr = storage->OpenStream(wide.c_str(), nullptr, kExclusiveReadWrite, 0, stream);
    if (hr == plat::STG_E_FILENOTFOUND)
        hr = storage->CreateStream(wide.c_str(), mode, 0, 0, stream);
    return hr;
}

// Writes 8 bytes: the format version, then the count. The length never changes, so overwriting
// from the start leaves no old bytes behind. It serves both levels: the number of pages in a
// file's storage and the number of files in the root.
HRESULT writeInfo(IStorage* storage, std::uint32_t count)
{
    plat::ComRef<plat::IStream> stream;
    HRESULT hr = openStream(storage, kFileInfo, kWriteStream, &stream.p);
    if (FAILED(hr))
        return hr;
    std::uint8_t bytes[8];
    put32(bytes, kFileInfoVersion);
    put32(bytes + 4, count);
    if (FAILED(hr = stream->Seek(0, plat::STREAM_SEEK_SET, nullptr)))
        return hr;
    return writeAll(stream.p, bytes, sizeof bytes);
}

// S_OK with the count, S_FALSE for another version or a short stream.
HRESULT readInfo(IStorage* storage, DWORD mode, std::uint32_t& count)
{
    plat::ComRef<plat::IStream> stream;
    const std::u16string wide = storageName(kFileInfo);
    HRESULT hr = storage->OpenStream(wide.c_str(), nullptr, mode, 0, &stream.p);
    if (FAILED(hr))
        return hr;
    std::uint8_t bytes[8];
    ULONG done = 0;
    if (FAILED(hr = stream->Read(bytes, sizeof bytes, &done)))
        return hr;
    // count is set only when S_OK is returned. S_FALSE also passes a FAILED test, so callers must
    // compare with S_OK before they use count.
    if (done != sizeof bytes || get32(bytes) != kFileInfoVersion)
        return S_FALSE;
    count = get32(bytes + 4);
    return S_OK;
}

// The file's bytes into the stream, chunk by chunk.
HRESULT copyFileToStream(const std::string& path, plat::IStream* stream)
{
    plat::File file;
    if (file.open(path, plat::File::kRead, plat::File::kShareNone, plat::File::Disposition::kOpenExisting))
        return plat::STG_E_FILENOTFOUND;
    std::vector<std::uint8_t> chunk(kCopyChunk);
    for (;;) {
        std::size_t got = 0;
        if (file.read(chunk.data(), chunk.size(), &got))
            return plat::STG_E_READFAULT;
        if (got == 0)
            return S_OK;
        if (const HRESULT hr = writeAll(stream, chunk.data(), got); FAILED(hr))
            return hr;
    }
}

// The stream's bytes into a new file.
bool copyStreamToNewFile(plat::IStream* stream, const std::string& path)
{
    plat::File file;
    // kCreateNew fails when the path already exists, so a file that appears after the caller's
    // check is not overwritten.
    if (file.open(path, plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                  plat::File::Disposition::kCreateNew))
        return false;
    std::vector<std::uint8_t> chunk(kCopyChunk);
    for (;;) {
        ULONG got = 0;
        if (FAILED(stream->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &got)))
            return false;
        if (got == 0)
            return true;
        if (file.write(chunk.data(), got))
            return false;
    }
}

// The title as "FILENAME" holds it: one archive string, read whole from a
// stream of bounded size.
bool readTitle(IStorage* storage, std::string& title)
{
    plat::ComRef<plat::IStream> stream;
    const std::u16string wide = storageName(kFileName);
    STATSTG stat{};
    // The size is checked before memory is set aside for it, as it comes from the stored document
    // and could be any number.
    if (FAILED(storage->OpenStream(wide.c_str(), nullptr, kReadStream, 0, &stream.p)) ||
        FAILED(stream->Stat(&stat, plat::STATFLAG_NONAME)) || stat.cbSize > kLargestNameStream)
        return false;
    std::vector<plat::BYTE> bytes(static_cast<std::size_t>(stat.cbSize));
    ULONG done = 0;
    if (!bytes.empty() && FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &done)))
        return false;
    // After a short read only the bytes that arrived go to the archive, not the zeros behind them.
    bytes.resize(done);
    try {
        qzov::OvArchive archive(std::move(bytes));
        title = archive.readString();
    } catch (const qzov::OvException&) {
        return false;
    }
    return true;
}

// The title as the 256-character buffer holds it: at most 255 bytes, not
// ending inside a character.
std::string cutTitle(const std::string& title)
{
    if (title.size() < kFileTitleSize)
        return title;
    std::size_t end = kFileTitleSize - 1;
    // title[end] is the first byte to be dropped. While it is a UTF-8 continuation byte, the cut
    // falls inside a character and moves back. With a two-byte character at 254 and 255, end goes
    // from 255 to 254 and the whole character is left out.
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80)
        --end;
    return title.substr(0, end);
}

// The last name of a stored title: a title names a file, never a folder to
// go to, so "../x" and "a\b" give "x" and "b".
std::string bareName(const std::string& title)
{
    // The colon counts as a separator too, so "C:plan.pdf" gives "plan.pdf".
    const std::size_t cut = title.find_last_of("/\\:");
    std::string name = cut == std::string::npos ? title : title.substr(cut + 1);
    // A zero byte would end the name early in the system calls, which would then use another file
    // than the one checked. An empty result tells LoadFileFromStorage to make up a name.
    if (name.find('\0') != std::string::npos || !plat::isPlainFileName(name))
        return {};
    return name;
}

} // namespace

std::string pageStorageName(std::uint32_t page)
{
    // The library's text is a pattern with one "%u"; any other text would
    // be read as a format, so it is not used.
    std::string pattern = resourceName(kPageStorage);
    const std::size_t at = pattern.find("%u");
    // The pattern is used only when "%u" is its first and only percent sign. "100%-%u" has an
    // earlier one and falls back to "Page%u", which gives "Page3" for page 3.
    if (at == std::string::npos || pattern.find('%', at + 2) != std::string::npos || pattern.find('%') != at)
        pattern = kPageStorage.fallback;
    const std::size_t spot = pattern.find("%u");
    return pattern.substr(0, spot) + std::to_string(page) + pattern.substr(spot + 2);
}
std::string pageInfoStreamName() { return resourceName(kPageInfo); }
std::string oleObjectsStorageName() { return resourceName(kOleObjects); }
std::string thumbnailStreamName() { return resourceName(kThumbnail); }

// Widens byte by byte without decoding, which fits the plain ASCII names used for storage
// elements.
std::u16string storageName(const std::string& name) { return std::u16string(name.begin(), name.end()); }

// Opens the storage of one page. With create set, a missing one is made; without it, the caller
// gets STG_E_FILENOTFOUND. Nothing written to it lasts until the caller commits it.
HRESULT openPageStorage(IStorage* parent, std::uint32_t page, bool create, IStorage** storage)
{
    if (!parent || !storage)
        return plat::STG_E_INVALIDPOINTER;
    const std::u16string wide = storageName(pageStorageName(page));
    HRESULT hr = parent->OpenStorage(wide.c_str(), nullptr, kPageStorageMode, nullptr, 0, storage);
    if (hr == plat::STG_E_FILENOTFOUND && create)
        hr = parent->CreateStorage(wide.c_str(), kPageStorageMode, 0, 0, storage);
    return hr;
}

// ---- one file --------------------------------------------------------------------

bool SaveFileToStorage(IStorage* fileStorage, const std::string& path, const std::string& title,
                       std::uint32_t pageCount, const PageWriter& writePage)
{
    // The steps run one after another and the first failure ends the save; what was written before
    // it stays in the storage. It is up to the caller whether the outer storage is committed.
    if (!fileStorage || FAILED(writeInfo(fileStorage, pageCount)))
        return false;
    {
        plat::ComRef<plat::IStream> stream;
        // SetSize(0) drops the old content first; otherwise a shorter title would leave the tail
        // of a longer one behind it. The block closes the stream before the next element is
        // opened.
        if (FAILED(openStream(fileStorage, kFileName, kWriteStream, &stream.p)) ||
            FAILED(stream->Seek(0, plat::STREAM_SEEK_SET, nullptr)) || FAILED(stream->SetSize(0)))
            return false;
        try {
            qzov::OvArchive archive(stream.p, false);
            archive.writeString(cutTitle(title));
            archive.flush();
        } catch (const qzov::OvException&) {
            return false;
        }
    }
    {
        plat::ComRef<plat::IStream> stream;
        if (FAILED(openStream(fileStorage, kContents, kWriteStream, &stream.p)) ||
            FAILED(stream->Seek(0, plat::STREAM_SEEK_SET, nullptr)) || FAILED(stream->SetSize(0)) ||
            FAILED(copyFileToStream(path, stream.p)))
            return false;
    }
    // Pages are numbered from 1. An empty writePage skips the page storages altogether, leaving
    // just the count, the title and the contents.
    for (std::uint32_t page = 1; writePage && page <= pageCount; ++page) {
        plat::ComRef<IStorage> pageStorage;
        if (FAILED(openPageStorage(fileStorage, page, true, &pageStorage.p)))
            return false;
        if (!writePage(page, pageStorage.p) || FAILED(pageStorage->Commit(plat::STGC_ONLYIFCURRENT)))
            return false;
    }
    return true;
}

// Writes the stored file into the temporary folder under its own title where that name is free.
// path is set only on success, while title may already have changed when a later step fails.
bool LoadFileFromStorage(IStorage* fileStorage, std::string& path, std::string& title)
{
    std::uint32_t pages = 0;
    // Compared with S_OK because readInfo answers another version with S_FALSE, which is not a
    // failure code.
    if (!fileStorage || readInfo(fileStorage, kReadStream, pages) != S_OK)
        return false;
    if (!readTitle(fileStorage, title))
        return false;
    std::string folder;
    GetTempFolder(folder);
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    const std::string name = bareName(title);
    // A stored title of "plans/site.pdf" is tried as "site.pdf" in the folder. With no usable name
    // the prefix stands in and is made unique at once.
    std::string wanted = folder + (name.empty() ? std::string(kTempPrefix) : name);
    if (name.empty())
        MakeUniqueTempName(wanted);
    // When the name is taken, a new one with the same extension is made, up to 64 times. The bound
    // keeps the loop from running forever when no temporary name can be had, as the path then
    // stays unchanged.
    for (int tries = 0; FileExists(wanted); ++tries) {
        if (tries == kNameTries)
            return false;
        MakeUniqueTempName(wanted);
    }
    plat::ComRef<plat::IStream> contents;
    if (FAILED(fileStorage->OpenStream(storageName(kContents).c_str(), nullptr, kReadStream, 0, &contents.p)))
        return false;
    if (!copyStreamToNewFile(contents.p, wanted)) {
        plat::deleteFile(wanted);
        return false;
    }
    path = wanted;
    return true;
}

// ---- the document ----------------------------------------------------------------

HRESULT SaveDocumentStorage(IStorage* root, std::uint32_t count, const FileSaver& saveFile)
{
    if (!root)
        return plat::STG_E_INVALIDPOINTER;
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::u16string name = storageName("File " + std::to_string(n));
        plat::ComRef<IStorage> fileStorage;
        HRESULT hr = root->OpenStorage(name.c_str(), nullptr, kExclusiveReadWrite, nullptr, 0, &fileStorage.p);
        // Storages from an earlier save are opened and written over; one is created only when it
        // does not exist yet.
        if (hr == plat::STG_E_FILENOTFOUND)
            hr = root->CreateStorage(name.c_str(), kExclusiveReadWrite, 0, 0, &fileStorage.p);
        if (FAILED(hr))
            return hr;
        if (saveFile(n, fileStorage.p) == SavedFile::missing)
            break;
        fileStorage->Commit(plat::STGC_ONLYIFCURRENT);
    }
    // The count is written after the files, and the root is committed last, once all the elements
    // are in place.
    if (const HRESULT hr = writeInfo(root, count); FAILED(hr))
        return hr;
    return root->Commit(plat::STGC_ONLYIFCURRENT);
}

// files counts the files loaded so far. S_OK alone does not mean that everything was loaded:
// complete is true only when the loop reached the stored count. With 3 files stored and the second
// refused by loadFile, the answer is S_OK, files 1, complete false.
HRESULT LoadDocumentStorage(IStorage* root, const FileLoader& loadFile, std::uint32_t& files, bool& complete)
{
    files = 0;
    complete = false;
    if (!root)
        return plat::STG_E_INVALIDPOINTER;
    std::uint32_t count = 0;
    const HRESULT info = readInfo(root, kExclusiveReadWrite, count);
    // A missing or different FILEINFO means there is nothing to load here, which is not an error;
    // other failures are passed on.
    if (info != S_OK)
        return info == S_FALSE || info == plat::STG_E_FILENOTFOUND ? S_OK : info;
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::u16string name = storageName("File " + std::to_string(n));
        plat::ComRef<IStorage> fileStorage;
        const HRESULT hr = root->OpenStorage(name.c_str(), nullptr, kExclusiveReadWrite, nullptr, 0, &fileStorage.p);
        if (FAILED(hr))
            return hr;
        if (!loadFile(n, fileStorage.p))
            return S_OK;
        ++files;
    }
    complete = true;
    return S_OK;
}

// ---- temporary files ---------------------------------------------------------------

bool FolderExists(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st{};
    const std::string native = plat::nativePath(path);
    // For a folder, X_OK asks for the right to reach files inside it; a folder without that right
    // is of no use for temporary files.
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(native.c_str(), X_OK) == 0;
}

bool FileExists(const std::string& path)
{
    struct stat st{};
    // lstat does not follow links, so a link whose target is gone still counts as an existing name
    // and is not chosen for a new file.
    return !path.empty() && ::lstat(plat::nativePath(path).c_str(), &st) == 0;
}

void GetTempFolder(std::string& folder)
{
    // TEMP comes before TMP, and a variable that names no usable folder is skipped. The platform's
    // folder is the last choice.
    for (const char* variable : {"TEMP", "TMP"}) {
        const std::optional<std::string> value = plat::environmentVariable(variable);
        if (value && FolderExists(*value)) {
            folder = *value;
            return;
        }
    }
    folder = plat::tempFolder();
}

// Lets the platform create a temporary file to get an unused name, deletes it, and gives its name
// the extension path had. The new name with that extension has not been tested itself, so the
// caller checks it again with FileExists. path is unchanged when no temporary file can be made.
bool MakeUniqueTempName(std::string& path)
{
    const std::string native = plat::nativePath(path);
    const std::size_t slash = native.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? native : native.substr(slash + 1);
    const std::size_t dot = leaf.find_last_of('.');
    // A dot at the start belongs to the name: ".profile" has no extension, "site.tar.gz" has
    // ".gz".
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : leaf.substr(dot);
    std::string temporary;
    if (plat::createTempFile(folder, kTempPrefix, &temporary) != 0)
        return true;   // nothing better to offer: the caller's loop tries again
    plat::deleteFile(temporary);
    const std::size_t tempDot = temporary.find_last_of('.');
    path = temporary.substr(0, tempDot) + extension;
    return true;
}

// ---- the comment-file test -----------------------------------------------------------

bool IsCommentFile(const std::string& path)
{
    const std::u16string wide = plat::toUtf16(path);
    // A file that is not a compound file gives S_FALSE, which is no failure code, so the test is
    // against S_OK.
    if (plat::StgIsStorageFile(wide.c_str()) != S_OK)
        return false;
    SummaryInfo summary;
    if (summary.ReadFromFile(path.c_str()) != S_OK)
        return false;
    // Either mark is enough: the viewer's class id or, when that does not match, its application
    // name in the summary.
    if (summary.HasClassId(classIdBytes(documentHost().classId)))
        return true;
    return summary.IsApplication(documentHost().applicationName);
}

} // namespace viewer
