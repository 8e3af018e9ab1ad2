// platform/soap/soapattachments.cpp — the attachment objects and the
// conversions between message parts and VARIANTs.
#include "platform/soap/soapinternal.h"

#include "platform/bytearray.h"
#include "platform/comserver.h"
#include "platform/file.h"
#include "platform/safearray.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace plat::soap {

namespace {

using detail::PartType;
using detail::PartValue;

// Holds attachments on their way out and on their way in, and turns call arguments into message
// parts and answer parts back into VARIANTs. Going out, a caller fills a sent collection;
// partFromVariant hands it to readSentAttachments, which adds a body piece for each item. Coming
// in, variantFromPart wraps the attachments in a received collection, whose items share the bytes
// or the stored body by reference count. A received item reads or copies its bytes when its
// contents or a saved file are asked for. storeByReference finally puts a converted value into a
// caller's by-reference argument.
inline constexpr HRESULT kFileExists = hresult(0x80070050);   // HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)

HRESULT fromWin32(DWORD error) noexcept
{
    // Puts the low 16 bits of the error under the Win32 failure prefix: error 2 becomes
    // 0x80070002. Zero must stay S_OK, since 0x80070000 would read as a failure.
    return error == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

// A VARIANT seen through one by-reference level.
const VARIANT* dereferenced(const VARIANT* v) noexcept
{
    // Follows one level and no more; the result is null when the reference itself is null, which
    // byteArrayOf and partFromVariant check for.
    if (v && v->vt == (VT_BYREF | VT_VARIANT))
        return v->pvarVal;
    return v;
}

// The array a byte-array VARIANT holds, by value or by reference; null otherwise.
SAFEARRAY* byteArrayOf(const VARIANT* v, bool* isArray) noexcept
{
    // Two answers come back: *isArray tells whether the type is a byte array, the return value
    // which array it is. A byte-array VARIANT with a null array gives true and null, so
    // put_Contents can tell it from a wrong type.
    v = dereferenced(v);
    *isArray = false;
    if (v == nullptr)
        return nullptr;
    if (v->vt == (VT_ARRAY | VT_UI1)) {
        *isArray = true;
        return v->parray;
    }
    if (v->vt == (VT_BYREF | VT_ARRAY | VT_UI1)) {
        *isArray = true;
        return v->pparray ? *v->pparray : nullptr;
    }
    return nullptr;
}

std::string bytesOfArray(SAFEARRAY* array)
{
    // The view borrows the array to suit bytesOf. It is a plain VARIANT and not a Variant, so
    // nothing destroys the caller's array when it goes out of scope.
    VARIANT view{};
    view.vt = VT_ARRAY | VT_UI1;
    view.parray = array;
    const std::span<const BYTE> bytes = bytesOf(&view);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Keeps its own copy of the bytes, so the caller may change or free its array after put_Contents,
// and each get_Contents builds a new array.
class ByteArrayAttachment : public ISoapByteArrayAttachment {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_ISoapByteArrayAttachment, static_cast<ISoapByteArrayAttachment*>(this)}});
    }
    HRESULT put_Contents(VARIANT bytes) override
    {
        bool isArray = false;
        SAFEARRAY* array = byteArrayOf(&bytes, &isArray);
        // A value of another type is refused before contents_ is touched, so the earlier contents
        // stay.
        if (!isArray)
            return E_INVALIDARG;
        contents_ = bytesOfArray(array);
        return S_OK;
    }
    HRESULT get_Contents(VARIANT* bytes) override
    {
        if (bytes == nullptr)
            return E_POINTER;
        // VariantInit marks the VARIANT empty without freeing anything, as an out argument may
        // arrive uninitialised. A value the caller left in it is not released here.
        VariantInit(bytes);
        return replaceWithByteArray(bytes, contents_.data(), contents_.size());
    }

private:
    std::string contents_;
};

// Holds a path and a flag and never touches the file itself. A path that cannot be opened is
// therefore accepted here and fails in readSentAttachments, when the call is made.
class FileAttachment : public ISoapFileAttachment {
public:
    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_ISoapFileAttachment, static_cast<ISoapFileAttachment*>(this)}});
    }
    HRESULT put_FileName(BSTR path) override
    {
        path_ = bstrToUtf8(path);
        return S_OK;
    }
    HRESULT get_FileName(BSTR* path) override
    {
        if (path == nullptr)
            return E_POINTER;
        *path = bstrFromUtf8(path_);
        return *path ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_DeleteAfterSending(VARIANT_BOOL remove) override
    {
        // Any value but VARIANT_FALSE counts as true, so a caller passing 1 instead of
        // VARIANT_TRUE (-1) gets the same result; the getter gives back VARIANT_TRUE.
        remove_ = remove != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_DeleteAfterSending(VARIANT_BOOL* remove) override
    {
        if (remove == nullptr)
            return E_POINTER;
        *remove = remove_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    std::string path_;
    bool remove_ = false;
};

class SentAttachments : public ISoapSentAttachments {
public:
    // Releases the reference that Add obtained through QueryInterface for each item.
    ~SentAttachments()
    {
        for (IUnknown* item : items_)
            item->Release();
    }
    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_ISoapSentAttachments, static_cast<ISoapSentAttachments*>(this)}});
    }
    HRESULT Add(IUnknown* attachment) override
    {
        if (attachment == nullptr)
            return E_POINTER;
        IUnknown* held = nullptr;
        // QueryInterface both checks the kind and takes the reference to keep. The file interface
        // is asked for only when the byte-array one is refused, so an object with both counts as a
        // byte array.
        if (FAILED(attachment->QueryInterface(IID_ISoapByteArrayAttachment, reinterpret_cast<void**>(&held))) &&
            FAILED(attachment->QueryInterface(IID_ISoapFileAttachment, reinterpret_cast<void**>(&held))))
            return E_INVALIDARG;
        if (items_.size() == detail::kMaxAttachments) {
            // The reference was taken above but will not be stored, so it has to be given back
            // here.
            held->Release();
            return E_OUTOFMEMORY;
        }
        items_.push_back(held);
        return S_OK;
    }
    HRESULT get_Count(LONG* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = static_cast<LONG>(items_.size());
        return S_OK;
    }
    HRESULT get_Item(LONG index, IUnknown** attachment) override
    {
        if (attachment == nullptr)
            return E_POINTER;
        *attachment = nullptr;
        // Indexes start at 0: with two items, 0 and 1 are valid and 2 is refused.
        if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
            return E_INVALIDARG;
        // The stored pointer is one of the attachment interfaces, so the object is asked for its
        // IUnknown. This also adds the reference that the caller must release.
        return items_[static_cast<std::size_t>(index)]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(attachment));
    }

private:
    std::vector<IUnknown*> items_;
};

// The bytes of one received attachment: held in memory, or a span of the
// files a large request was kept in, read from them when asked for.
struct ReceivedBytes {
    // When set, this is the source of the bytes and the other two members are unused. When null,
    // body must be set; createReceivedFileAttachments ensures that by refusing a null body.
    std::shared_ptr<const std::string> memory;
    detail::SharedBody body;
    detail::FileSpan span;
};

// Owns a ReceivedBytes of its own, so it stays usable after the collection it came from is
// released; the shared pointers in it keep the string or the files alive.
class ReceivedAttachment : public ISoapReceivedAttachment {
public:
    explicit ReceivedAttachment(ReceivedBytes bytes) : bytes_(std::move(bytes)) {}
    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_ISoapReceivedAttachment, static_cast<ISoapReceivedAttachment*>(this)}});
    }
    HRESULT get_Contents(VARIANT* bytes) override
    {
        if (bytes == nullptr)
            return E_POINTER;
        VariantInit(bytes);
        if (bytes_.memory)
            return replaceWithByteArray(bytes, bytes_.memory->data(), bytes_.memory->size());
        std::string read;
        // Bounds the 64-bit length before it is narrowed to size_t for the string.
        if (bytes_.span.length > SIZE_MAX / 2)
            return E_OUTOFMEMORY;
        read.resize(static_cast<std::size_t>(bytes_.span.length));
        // Each block is placed at its offset in the span, so blocks shorter than asked for still
        // land end to end.
        if (const HRESULT hr = copySpan([&](const char* data, std::size_t size, std::uint64_t at) {
                std::memcpy(read.data() + at, data, size);
                return true;
            });
            FAILED(hr))
            return hr;
        return replaceWithByteArray(bytes, read.data(), read.size());
    }
    HRESULT SaveToFile(BSTR path, VARIANT_BOOL overwrite) override { return save(path, overwrite, false); }
    HRESULT SaveToKeptFile(BSTR path, VARIANT_BOOL overwrite) override { return save(path, overwrite, true); }
    // Tries the cheapest way first: giving away the attachment's own file, then a copy by the
    // kernel, then a copy through a buffer. Bytes held in memory are simply written.
    HRESULT save(BSTR path, VARIANT_BOOL overwrite, bool writeAhead)
    {
        const std::string target = bstrToUtf8(path);
        if (target.empty())
            return E_INVALIDARG;
        // Checked before the open below, because mode "wb" empties a file that exists.
        if (overwrite == VARIANT_FALSE && fileAttributes(target) != kInvalidAttributes)
            return kFileExists;
        // An attachment that has a file of its own becomes the saved file:
        // its bytes are not copied, and the file appears whole at once.
        if (bytes_.body && bytes_.body->giveAway(bytes_.span, nativePath(target), overwrite != VARIANT_FALSE))
            return S_OK;
        std::FILE* file = openFileStream(target, "wb");
        if (file == nullptr)
            return fromWin32(errorFromErrno(errno));
        bool written;
        HRESULT hr = S_OK;
        if (bytes_.memory) {
            written = std::fwrite(bytes_.memory->data(), 1, bytes_.memory->size(), file) == bytes_.memory->size();
        } else if (const KernelCopy copied = copyInKernel(::fileno(file), writeAhead); copied != KernelCopy::kNotThisWay) {
            // kFailed leaves written false and is reported as a full disk. kNotThisWay never gets
            // here: it goes on to the block copy, with the file empty and its position at 0.
            written = copied == KernelCopy::kDone;
        } else {
            hr = copySpan([&](const char* data, std::size_t size, std::uint64_t) {
                return std::fwrite(data, 1, size, file) == size;
            });
            // A read fault leaves written true and is returned through hr further down; only a
            // refused write clears it.
            written = hr != kDiskFull;
        }
        // fclose writes out what the stream still buffers, so a disk that fills up may show only
        // here. The stream is closed before any result is returned, which keeps it from leaking on
        // failure.
        const bool closed = std::fclose(file) == 0;
        if (FAILED(hr) && hr != kDiskFull)
            return hr;
        return written && closed ? S_OK : kDiskFull;
    }
    HRESULT get_Size(ULONGLONG* bytes) override
    {
        if (bytes == nullptr)
            return E_POINTER;
        *bytes = bytes_.memory ? bytes_.memory->size() : bytes_.span.length;
        return S_OK;
    }

private:
    // Also what copySpan returns when its taker refuses a block, whatever the cause.
    static constexpr HRESULT kDiskFull = hresult(0x80070070);   // ERROR_DISK_FULL
    static constexpr HRESULT kReadFault = hresult(0x8007001E);  // ERROR_READ_FAULT

    // Copies the span into the empty file at fd without its bytes passing
    // through this process, where the file systems let it. kNotThisWay (the
    // file empty again) when they do not; kFailed when the file cannot be
    // made empty again after a part went in. With writeAhead the disk is set
    // to writing what was copied as the copy goes on.
    enum class KernelCopy { kDone, kNotThisWay, kFailed };
    // Writes to the descriptor under the FILE stream. That works because nothing has been written
    // through the stream yet, so it holds no buffered bytes that could land out of order.
    KernelCopy copyInKernel(int fd, bool writeAhead) const
    {
        // The most asked of the kernel at once, 16 MiB: a stretch of 40 MiB takes at least three
        // calls, of 16, 16 and 8 MiB.
        static constexpr std::uint64_t kStep = 16u << 20;
        // Counts the bytes written to the target over all files of the span. It is the offset for
        // write-ahead, and tells afterwards whether anything has to be undone.
        std::uint64_t at = 0;
        const bool copied = bytes_.body->forEachFile(bytes_.span, [&](int in, std::uint64_t offset, std::uint64_t length) {
            loff_t from = static_cast<loff_t>(offset);
            for (std::uint64_t left = length; left > 0;) {
                // The source offset is passed in, so the position of the shared descriptor does
                // not move. The target's is null, so the kernel writes at fd's own position and
                // advances it.
                const ssize_t n = ::copy_file_range(in, &from, fd, nullptr,
                                                    static_cast<std::size_t>(std::min<std::uint64_t>(left, kStep)), 0);
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero means that the source ended before its stretch did; it counts as a failure,
                // as otherwise the loop would never end.
                if (n <= 0)
                    return false;
                if (writeAhead)
                    ::sync_file_range(fd, static_cast<off64_t>(at), n, SYNC_FILE_RANGE_WRITE);
                left -= static_cast<std::uint64_t>(n);
                at += static_cast<std::uint64_t>(n);
            }
            return true;
        });
        if (copied)
            return KernelCopy::kDone;
        // Nothing went in, so the file is still empty and at its start.
        if (at == 0)
            return KernelCopy::kNotThisWay;
        // ftruncate does not move the file position. Without the lseek the block copy would start
        // where the kernel stopped and leave a hole of zeros before it.
        return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? KernelCopy::kNotThisWay : KernelCopy::kFailed;
    }

    // Hands the span's bytes to take a block at a time (with their offset in the span).
    template <class Take>
    HRESULT copySpan(Take take) const
    {
        static constexpr std::size_t kBlock = 65536;
        // Left uninitialised, as just the bytes that pread filled are handed on.
        auto block = std::make_unique_for_overwrite<char[]>(kBlock);
        std::uint64_t done = 0;
        HRESULT hr = S_OK;
        // The result of forEachFile is not looked at: a failure inside the callback is in hr, and
        // a walk that ended early shows in done.
        bytes_.body->forEachFile(bytes_.span, [&](int fd, std::uint64_t offset, std::uint64_t length) {
            for (std::uint64_t got = 0; got < length;) {
                // A stretch of 150000 bytes is asked for as 65536, 65536 and 18928, if each read
                // is filled; a short read merely adds another turn.
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length - got));
                // pread takes its offset as an argument and leaves the descriptor's position
                // alone, so items sharing one file do not disturb each other.
                const ssize_t n = ::pread(fd, block.get(), want, static_cast<off_t>(offset + got));
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero is the end of the file before the end of the stretch, so a file that is too
                // short is a read fault like an error.
                if (n <= 0) {
                    hr = kReadFault;
                    return false;
                }
                if (!take(block.get(), static_cast<std::size_t>(n), done)) {
                    hr = kDiskFull;
                    return false;
                }
                got += static_cast<std::uint64_t>(n);
                done += static_cast<std::uint64_t>(n);
            }
            return true;
        });
        // Catches a span that the files did not cover in full, where no single read failed.
        if (SUCCEEDED(hr) && done != bytes_.span.length)
            hr = kReadFault;
        return hr;
    }

    ReceivedBytes bytes_;
};

class ReceivedAttachments : public ISoapReceivedAttachments {
public:
    explicit ReceivedAttachments(std::vector<ReceivedBytes> items) : items_(std::move(items)) {}
    void* findInterface(REFIID iid) noexcept
    {
        return interfaceOf(iid, {{&IID_ISoapReceivedAttachments, static_cast<ISoapReceivedAttachments*>(this)}});
    }
    HRESULT get_Count(LONG* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = static_cast<LONG>(items_.size());
        return S_OK;
    }
    HRESULT get_Item(VARIANT index, ISoapReceivedAttachment** item) override
    {
        if (item == nullptr)
            return E_POINTER;
        *item = nullptr;
        Variant number;
        // The index may be any VARIANT that converts to a 32-bit integer, so the string "1" works
        // as 1 does. Negative numbers are refused before the cast to an unsigned type.
        if (FAILED(VariantChangeType(&number, &index, 0, VT_I4)) || number.lVal < 0 ||
            static_cast<std::size_t>(number.lVal) >= items_.size())
            return E_INVALIDARG;
        // Builds a new object on each call, so asking twice for one index gives two objects.
        // Copying the ReceivedBytes copies shared pointers and a span, not the attachment's bytes.
        return ComObject<ReceivedAttachment>::create(nullptr, IID_ISoapReceivedAttachment,
                                                     reinterpret_cast<void**>(item),
                                                     items_[static_cast<std::size_t>(number.lVal)]);
    }

private:
    std::vector<ReceivedBytes> items_;
};

// Every attachment of a sent collection as a piece, in order: byte arrays
// copied, files named to be read as the message is sent.
HRESULT readSentAttachments(IUnknown* object, std::vector<detail::BodyPiece>* out, detail::FilesToDelete* deleteAfter)
{
    if (object == nullptr)
        return S_OK;   // no collection: no attachments
    ISoapSentAttachments* sent = nullptr;
    if (FAILED(object->QueryInterface(IID_ISoapSentAttachments, reinterpret_cast<void**>(&sent))))
        return DISP_E_TYPEMISMATCH;
    LONG count = 0;
    HRESULT hr = sent->get_Count(&count);
    // Stops at the first failure and keeps its code. Pieces added before it stay in *out, so a
    // caller must look at the result before using them.
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        IUnknown* item = nullptr;
        hr = sent->get_Item(i, &item);
        if (FAILED(hr))
            break;
        ISoapByteArrayAttachment* bytes = nullptr;
        ISoapFileAttachment* file = nullptr;
        // Items are reached through their interfaces alone, in the same order of preference as in
        // Add.
        if (SUCCEEDED(item->QueryInterface(IID_ISoapByteArrayAttachment, reinterpret_cast<void**>(&bytes)))) {
            Variant contents;
            hr = bytes->get_Contents(&contents);
            if (SUCCEEDED(hr)) {
                const std::span<const BYTE> view = bytesOf(&contents);
                // The piece needs its own copy, because contents destroys the array at the end of
                // this block.
                out->emplace_back().bytes.assign(reinterpret_cast<const char*>(view.data()), view.size());
            }
            bytes->Release();
        } else if (SUCCEEDED(item->QueryInterface(IID_ISoapFileAttachment, reinterpret_cast<void**>(&file)))) {
            BSTR path = nullptr;
            VARIANT_BOOL remove = VARIANT_FALSE;
            hr = file->get_FileName(&path);
            if (SUCCEEDED(hr))
                hr = file->get_DeleteAfterSending(&remove);
            const std::string name = bstrToUtf8(path);
            // Freed whether or not the getters succeeded; SysFreeString accepts null.
            SysFreeString(path);
            detail::SharedFile opened;
            if (SUCCEEDED(hr))
                hr = detail::openFileForReading(name, &opened);
            if (SUCCEEDED(hr)) {
                // Opened here for its errors and its size; opened again
                // when it is sent, so that only one is open at a time.
                detail::BodyPiece& piece = out->emplace_back();
                piece.path = name;
                // The length is fixed now, since the message's size is declared before its bytes
                // go out. A file that grows later is sent up to this length; one that shrinks
                // makes the reading of the piece fail.
                piece.length = opened->size();
                // The name is just noted here. SoapClient::post deletes the files once the server
                // has answered, and not after a 413, so a failed or refused call leaves them in
                // place.
                if (remove != VARIANT_FALSE && deleteAfter)
                    deleteAfter->push_back(name);
            }
            file->Release();
        } else {
            hr = DISP_E_TYPEMISMATCH;
        }
        item->Release();
    }
    sent->Release();
    return hr;
}

bool isXmlText(std::string_view text) noexcept
{
    // XML 1.0 allows no control characters below 0x20 but tab, line feed and carriage return. The
    // loop variable is unsigned because UTF-8 bytes such as 0xC3 would be negative in a signed
    // char and be refused.
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

} // namespace

// ---- making objects --------------------------------------------------------------------

HRESULT createSentAttachments(REFIID iid, void** object) noexcept
{
    return ComObject<SentAttachments>::create(nullptr, iid, object);
}

HRESULT createByteArrayAttachment(REFIID iid, void** object) noexcept
{
    return ComObject<ByteArrayAttachment>::create(nullptr, iid, object);
}

HRESULT createFileAttachment(REFIID iid, void** object) noexcept
{
    return ComObject<FileAttachment>::create(nullptr, iid, object);
}

HRESULT createReceivedAttachments(const std::vector<std::string>& contents,
                                  ISoapReceivedAttachments** collection) noexcept
{
    // The function is noexcept, so an exception from an allocation has to become a result here;
    // let out, it would end the program.
    try {
        std::vector<ReceivedBytes> items;
        for (const std::string& c : contents)
            items.push_back({std::make_shared<const std::string>(c), nullptr, {}});
        return ComObject<ReceivedAttachments>::create(nullptr, IID_ISoapReceivedAttachments,
                                                       reinterpret_cast<void**>(collection), std::move(items));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

namespace detail {

HRESULT createReceivedFileAttachments(const SharedBody& body, const std::vector<FileSpan>& spans,
                                      ISoapReceivedAttachments** collection) noexcept
{
    // A ReceivedAttachment without memory uses its body unchecked, so a null one must not get into
    // an item.
    if (!body)
        return E_INVALIDARG;
    try {
        std::vector<ReceivedBytes> items;
        for (const FileSpan& span : spans)
            items.push_back({nullptr, body, span});
        return ComObject<ReceivedAttachments>::create(nullptr, IID_ISoapReceivedAttachments,
                                                       reinterpret_cast<void**>(collection), std::move(items));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT openFileForReading(const std::string& path, SharedFile* file)
{
    // As a whole file is read: the open's error, and a read fault for what
    // opens but cannot be read as a file (a folder).
    std::FILE* stream = openFileStream(path, "rb");
    if (stream == nullptr)
        return fromWin32(errorFromErrno(errno));
    // The duplicate outlives the stream, whose fclose closes the first descriptor. It does not
    // inherit the close-on-exec flag, hence the fcntl that follows.
    const int fd = ::dup(::fileno(stream));
    std::fclose(stream);
    if (fd < 0)
        return fromWin32(errorFromErrno(errno));
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    struct stat status{};
    // A folder can be opened with "rb" on Linux, so the type is checked on the open descriptor;
    // pipes and devices are refused as well.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return hresult(0x8007001E);   // ERROR_READ_FAULT
    }
    // Until an OpenedFile exists nobody owns fd, so a failed allocation must close it here.
    try {
        *file = std::make_shared<const OpenedFile>(fd);
    } catch (...) {
        ::close(fd);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT readWholeFile(const std::string& path, std::string* bytes)
{
    std::FILE* file = openFileStream(path, "rb");
    if (file == nullptr)
        return fromWin32(errorFromErrno(errno));
    bytes->clear();
    char block[65536];
    std::size_t n;
    // fread returns 0 at the end and on an error alike; ferror tells them apart afterwards. On an
    // error *bytes keeps what was read before it.
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        bytes->append(block, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? hresult(0x8007001E) : S_OK;   // ERROR_READ_FAULT
}

std::string textOfVariant(const VARIANT& v)
{
    const VARIANT* value = dereferenced(&v);
    if (value->vt == VT_BSTR)
        return bstrToUtf8(value->bstrVal);
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal)
        return bstrToUtf8(*value->pbstrVal);
    // Values other than strings are not converted: a VT_I4 of 5 gives an empty string, just as an
    // omitted argument does.
    return {};
}

HRESULT partFromVariant(const Part& part, const VARIANT* value, PartValue* out, FilesToDelete* deleteAfter)
{
    out->name = part.name;
    out->type = part.type;
    const VARIANT* v = dereferenced(value);
    // An argument counts as missing when it is null, empty, or the DISP_E_PARAMNOTFOUND error
    // value by which Automation marks an omitted optional argument.
    const bool missing = v == nullptr || v->vt == VT_EMPTY || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
    switch (part.type) {
    case PartType::kBytes: {
        bool isArray = false;
        SAFEARRAY* array = byteArrayOf(v, &isArray);
        // Nil stands for a null array and also for a value that is no byte array at all. An array
        // that is present but has no elements is sent as empty text, not as nil.
        out->nil = array == nullptr;
        if (array)
            out->text = bytesOfArray(array);
        return S_OK;
    }
    case PartType::kAttachments: {
        if (missing)
            return S_OK;
        IUnknown* object = nullptr;
        // VT_DISPATCH can be read through punkVal, because IDispatch derives from IUnknown and
        // both pointers share the VARIANT's union. No reference is taken; the caller's argument
        // keeps the object alive.
        if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH)
            object = v->punkVal;
        else if ((v->vt == (VT_BYREF | VT_UNKNOWN) || v->vt == (VT_BYREF | VT_DISPATCH)) && v->ppunkVal)
            object = *v->ppunkVal;
        else
            return DISP_E_TYPEMISMATCH;
        return readSentAttachments(object, &out->elsewhere.pieces, deleteAfter);
    }
    case PartType::kString: {
        if (missing)
            return S_OK;
        Variant text;
        if (const HRESULT hr = VariantChangeType(&text, v, 0, VT_BSTR); FAILED(hr))
            return hr;
        out->text = bstrToUtf8(text.bstrVal);
        // Checked after the conversion, so text made from another type is covered too. In Invoke
        // the failure comes back with the index of this argument.
        return isXmlText(out->text) ? S_OK : E_INVALIDARG;
    }
    case PartType::kInt: {
        Variant number;
        if (!missing)
            if (const HRESULT hr = VariantChangeType(&number, v, 0, VT_I4); FAILED(hr))
                return hr;
        // A missing number is sent as 0, and a missing flag below as false, whereas a missing
        // string leaves the text empty.
        out->text = std::to_string(missing ? 0 : number.lVal);
        return S_OK;
    }
    case PartType::kBool: {
        Variant flag;
        if (!missing)
            if (const HRESULT hr = VariantChangeType(&flag, v, 0, VT_BOOL); FAILED(hr))
                return hr;
        out->text = !missing && flag.boolVal != VARIANT_FALSE ? "true" : "false";
        return S_OK;
    }
    }
    return E_INVALIDARG;
}

HRESULT variantFromPart(const PartValue& part, VARIANT* out)
{
    VariantInit(out);
    switch (part.type) {
    case PartType::kBytes:
        // The counterpart of nil in partFromVariant: the type is still a byte array, but with a
        // null pointer, so the caller can tell it from an empty one.
        if (part.nil) {
            out->vt = VT_ARRAY | VT_UI1;
            out->parray = nullptr;
            return S_OK;
        }
        return replaceWithByteArray(out, part.text.data(), part.text.size());
    case PartType::kAttachments: {
        ISoapReceivedAttachments* received = nullptr;
        // A stored body means that the attachments are spans of its files; otherwise their bytes
        // are in the part itself.
        const HRESULT hr = part.elsewhere.body
                               ? createReceivedFileAttachments(part.elsewhere.body, part.attachmentSpans, &received)
                               : createReceivedAttachments(part.attachments, &received);
        if (FAILED(hr))
            return hr;
        out->vt = VT_UNKNOWN;
        // The reference obtained on creation passes to the VARIANT, so it is not released here.
        out->punkVal = received;
        return S_OK;
    }
    case PartType::kString:
        out->bstrVal = bstrFromUtf8(part.text);
        // vt is set only after this check, so on failure *out stays empty and clearing it is
        // harmless.
        if (out->bstrVal == nullptr)
            return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        return S_OK;
    case PartType::kInt: {
        // The reader gives numbers in their plain form; anything else is no number.
        std::int32_t number = 0;
        const char* end = part.text.data() + part.text.size();
        if (!part.text.empty()) {
            const auto [stop, error] = std::from_chars(part.text.data(), end, number);
            // The whole text must be one number in range: "42" gives 42, while "42x" stops early,
            // and "+42" and "3000000000" give an error. Empty text skips the parse and gives 0.
            if (error != std::errc() || stop != end)
                return E_INVALIDARG;
        }
        out->vt = VT_I4;
        out->lVal = number;
        return S_OK;
    }
    case PartType::kBool:
        out->vt = VT_BOOL;
        out->boolVal = part.text == "true" ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT storeByReference(VARIANT* argument, VARIANT* value)
{
    // Takes over the value at once, so it is used up on every path: stored in the argument or
    // freed when owned goes. The caller must not clear it again.
    Variant owned(std::move(*value));
    if (argument == nullptr || !(argument->vt & VT_BYREF) || argument->byref == nullptr)
        return E_INVALIDARG;
    // With the flag removed, what is left is the type pointed to: 0x4008, a BSTR by reference,
    // becomes 0x0008, VT_BSTR.
    const VARTYPE target = argument->vt & ~VT_BYREF;
    if (target == VT_VARIANT) {
        // The caller's variable may hold a string or an object, which would leak if it were simply
        // overwritten.
        VariantClear(argument->pvarVal);
        *argument->pvarVal = owned.detach();
        return S_OK;
    }
    if (target == (VT_ARRAY | VT_UI1)) {
        if (owned.vt != (VT_ARRAY | VT_UI1))
            return DISP_E_TYPEMISMATCH;
        if (*argument->pparray)
            SafeArrayDestroy(*argument->pparray);
        *argument->pparray = owned.parray;
        // The array now belongs to the caller; marking owned empty keeps its destructor from
        // destroying it.
        owned.vt = VT_EMPTY;
        return S_OK;
    }
    if (target == VT_UNKNOWN || target == VT_DISPATCH) {
        if (owned.vt != VT_UNKNOWN && owned.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        IUnknown* object = nullptr;
        // The new reference is taken before the old one is released. A refused interface thus
        // leaves the caller's variable as it was, and storing the object already there cannot
        // destroy it in between.
        if (owned.punkVal &&
            FAILED(owned.punkVal->QueryInterface(target == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                 reinterpret_cast<void**>(&object))))
            return DISP_E_TYPEMISMATCH;
        if (*argument->ppunkVal)
            (*argument->ppunkVal)->Release();
        *argument->ppunkVal = object;
        return S_OK;
    }
    Variant converted;
    // Converts into a separate value first, so a failed conversion leaves the argument untouched.
    // An answer of 7 for a BSTR argument arrives as the string "7".
    if (const HRESULT hr = VariantChangeType(&converted, &owned, 0, target); FAILED(hr))
        return hr;
    switch (target) {
    case VT_BSTR:
        SysFreeString(*argument->pbstrVal);
        *argument->pbstrVal = converted.bstrVal;
        // The string has moved to the caller, so converted must not free it.
        converted.vt = VT_EMPTY;
        return S_OK;
    case VT_I4: *argument->plVal = converted.lVal; return S_OK;
    case VT_UI4: *argument->pulVal = converted.ulVal; return S_OK;
    case VT_INT: *argument->pintVal = converted.intVal; return S_OK;
    case VT_I2: *argument->piVal = converted.iVal; return S_OK;
    case VT_BOOL: *argument->pboolVal = converted.boolVal; return S_OK;
    // Reached by types that VariantChangeType can produce but that have no case here, such as
    // VT_R8.
    default: return DISP_E_TYPEMISMATCH;
    }
}

} // namespace detail

} // namespace plat::soap
