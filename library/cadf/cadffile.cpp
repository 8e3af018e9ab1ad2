// library/cadf/cadffile.cpp — design-file checks, the chunked element scan
// and single elements read, appended, rewritten, deleted and undeleted in
// place. Every offset and count read from a file is checked against what the
// file and the buffers really hold.

#include "library/cadf/cadfformat.h"
#include "library/cadf/cadfinternal.h"
#include "library/cadf/vyxcadf.h"

#include "core/util/memory.h"
#include "platform/asciitext.h"
#include "platform/file.h"
#include "platform/slot.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

using cadf::OwnedHandle;
using cadf::word;

// Turns a handle id back into the file object its slot holds. Handle 0 gives null without a slot
// lookup, so callers test this one result to cover a zero handle.
plat::File* fileOf(VyxCadfHandle handle)
{
    return handle ? plat::Slot<plat::File>::fromId(handle).get() : nullptr;
}


// A memory block freed when it ends.
struct OwnedBlock {
    void* p = nullptr;
    ~OwnedBlock() { vyxutil_utlMemFree(&p); }
};

// Cuts off the directories first, so a dot in a folder name does not count, then compares
// everything from the first dot of the base name, ignoring case. "lib.d\parts.CEL" matches;
// "parts.old.cel" does not, because ".old.cel" is compared.
bool endsWithCellExtension(std::string_view fileName)
{
    const std::size_t slash = fileName.find_last_of("\\/");
    std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = base.find('.');
    if (dot == std::string_view::npos)
        return false;
    return plat::equalsIgnoringCase(base.substr(dot), cadf::kCellLibraryExtension);
}

// A word missing from the table gives type none and format none rather than an error, so callers
// judge the result by its fields.
cadf::FirstWordKind kindOf(std::uint16_t firstWord)
{
    for (const cadf::FirstWordKind& kind : cadf::kFirstWords)
        if (kind.word == firstWord)
            return kind;
    return cadf::kUnknownFirstWord;
}

// A read may deliver fewer bytes than asked, hence the loop. Zero bytes without an error means the
// file has ended, which is a failure here; a size of 0 succeeds without reading.
HRESULT readExactly(plat::File* file, void* buffer, std::size_t size)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        std::size_t done = 0;
        if (file->read(p, size, &done) != 0 || done == 0)
            return E_FAIL;
        p += done;
        size -= done;
    }
    return S_OK;
}

HRESULT readAt(plat::File* file, DWORD offset, void* buffer, std::size_t size)
{
    if (file->seek(offset) != 0)
        return E_FAIL;
    return readExactly(file, buffer, size);
}

// Leaves the file position right behind the written bytes. The append relies on this to put the
// end mark there without a second seek.
HRESULT writeAt(plat::File* file, DWORD offset, const void* buffer, std::size_t size)
{
    if (file->seek(offset) != 0 || file->write(buffer, size) != 0)
        return E_FAIL;
    return S_OK;
}

HRESULT fileSize(plat::File* file, DWORD* size)
{
    std::uint64_t bytes = 0;
    const DWORD error = file->size(&bytes);
    if (error != 0)
        return plat::hresult(error);
    // Offsets are 32-bit throughout, so a larger file is refused instead of having its size cut.
    if (bytes > 0xFFFFFFFFu)
        return E_FAIL;
    *size = static_cast<DWORD>(bytes);
    return S_OK;
}

// Reads the first word of a file into *first (zero when the file is shorter).
HRESULT readFirstWord(plat::File* file, std::uint16_t* first, std::size_t* got)
{
    std::uint8_t bytes[2] = {0, 0};
    *got = 0;
    // A short file is no error here: the loop stops at its end and *got says how much was there. A
    // file holding the single byte 08 gives the word 0x0008 with *got 1, so callers must test *got
    // before trusting the word.
    while (*got < 2) {
        std::size_t done = 0;
        if (file->read(bytes + *got, 2 - *got, &done) != 0)
            return -1;
        if (done == 0)
            break;
        *got += done;
    }
    *first = word(bytes);
    return S_OK;
}

// Shares reading and writing, so a check can look at a file that someone else has open for
// writing.
HRESULT openShared(plat::File* file, const char* fileName)
{
    return plat::hresult(file->open(fileName, plat::File::kRead, plat::File::kShareRead | plat::File::kShareWrite,
        plat::File::Disposition::kOpenExisting));
}

// The first word of a named file, and its size when asked: the open's error,
// -1 when the read fails, VYXCADF_E_SHORTSIGNATURE for fewer than two bytes.
HRESULT readSignature(const char* fileName, std::uint16_t* first, DWORD* size)
{
    plat::File file;
    if (HRESULT hr = openShared(&file, fileName); hr != 0)
        return hr;
    std::size_t got = 0;
    // The result stays -1, not E_FAIL, because vyxcadf_ustnGetFileFormat tells a failed read from
    // the other errors by that value.
    if (readFirstWord(&file, first, &got) != S_OK)
        return -1;
    if (got < 2)
        return VYXCADF_E_SHORTSIGNATURE;
    if (size && FAILED(fileSize(&file, size)))
        return E_FAIL;
    return S_OK;
}

// Delete and undelete work on the first bytes of the element at offset.
template <class Change>
HRESULT changeElementHeader(const char* fileName, DWORD* nextOffset, DWORD offset, VyxCadfHandle handle, Change change)
{
    OwnedHandle owned;
    if (!handle) {
        if (!fileName || !*fileName)
            return E_FAIL;
        if (FAILED(vyxcadf_ustnOpenFile(&owned.id, fileName, VYXCADF_ACCESS_READ | VYXCADF_ACCESS_WRITE,
                VYXCADF_SHARE_NONE)))
            return E_FAIL;
        handle = owned.id;
    }
    plat::File* file = fileOf(handle);
    if (!file)
        return E_FAIL;
    // The last element of a file may be shorter than the header bytes: what
    // the file holds is read, and only that is written back.
    DWORD size = 0;
    // size < offset comes first because the subtraction is unsigned and would wrap. Four bytes are
    // the least that hold the type and the words to follow.
    if (FAILED(fileSize(file, &size)) || size < offset || size - offset < 4)
        return E_FAIL;
    std::uint8_t header[cadf::kDeleteHeaderBytes] = {};
    const std::size_t got = std::min<std::size_t>(sizeof header, size - offset);
    if (FAILED(readAt(file, offset, header, got)))
        return E_FAIL;
    // The 40 bytes read may run into the next element. With 16 words to follow the element has 36
    // bytes, so own is 36 and the last four bytes are a neighbour's: change must not use them as
    // fields, and they go back unaltered.
    const std::size_t own = std::min<std::size_t>(got, cadf::elementBytes(cadf::wordsToFollow(header)));
    DWORD next = 0;
    if (!change(header, own, offset, &next))
        return E_FAIL;
    if (FAILED(writeAt(file, offset, header, got)))
        return E_FAIL;
    // Set after the write has succeeded, so a caller's offset does not move on when the change
    // fails.
    if (nextOffset)
        *nextOffset = next;
    return S_OK;
}

} // namespace

// The first word alone cannot tell a compound cell library from a compound design file, so the
// name decides. Without a name a compound document counts as a design file.
HRESULT vyxcadf_ustnIsUstnFileType(int* fileType, std::uint16_t firstWord, const char* fileName)
{
    if (!fileType)
        return E_FAIL;
    const cadf::FirstWordKind kind = kindOf(firstWord);
    *fileType = kind.format == cadf::kFormatCompound && fileName && endsWithCellExtension(fileName)
        ? cadf::kFileTypeCellLibrary
        : kind.fileType;
    return S_OK;
}

HRESULT vyxcadf_ustnVerifyFile(const char* fileName, int* fileType, DWORD* fileSizeOut)
{
    if (!fileName || !*fileName)
        return VYXCADF_E_NOARGUMENT;
    std::uint16_t first = 0;
    if (HRESULT hr = readSignature(fileName, &first, fileSizeOut); hr != S_OK)
        return hr;
    int type = cadf::kFileTypeNone;
    // The result can be ignored: this call fails only for a null type pointer.
    vyxcadf_ustnIsUstnFileType(&type, first, fileName);
    // Stored before the verdict, so a caller that gets VYXCADF_E_NOTCADFILE still learns the type.
    // When the signature cannot be read, *fileType is left as it was.
    if (fileType)
        *fileType = type;
    return type == cadf::kFileTypeDesign || type == cadf::kFileTypeCellLibrary ? S_OK : VYXCADF_E_NOTCADFILE;
}

// Opens design files only: a cell library passes vyxcadf_ustnVerifyFile but is refused here. A
// compound document not named as a cell library does pass, so an open handle is no proof of the V7
// format.
HRESULT vyxcadf_ustnOpenFile(VyxCadfHandle* handle, const char* fileName, DWORD desiredAccess, DWORD shareMode)
{
    if (!handle || !fileName || !*fileName)
        return VYXCADF_E_NOARGUMENT;
    int type = cadf::kFileTypeNone;
    if (HRESULT hr = vyxcadf_ustnVerifyFile(fileName, &type, nullptr); hr != S_OK)
        return hr;
    if (type != cadf::kFileTypeDesign)
        return VYXCADF_E_NOTCADFILE;
    auto file = std::make_unique<plat::File>();
    unsigned access = 0;
    if (desiredAccess & VYXCADF_ACCESS_READ)
        access |= plat::File::kRead;
    if (desiredAccess & VYXCADF_ACCESS_WRITE)
        access |= plat::File::kWrite;
    if (file->open(fileName, access, shareMode, plat::File::Disposition::kOpenExisting) != 0)
        return VYXCADF_E_OPEN;
    // The unique_ptr keeps the file until the slot has taken it, so a failed adoption still
    // deletes it. Releasing it any later than success would leave two owners.
    const auto slot = plat::Slot<plat::File>::adopt(file.get());
    if (!slot)
        return VYXCADF_E_OPEN;
    file.release();
    *handle = slot.id();
    return S_OK;
}

// Takes the file out of its slot, then deletes it. Zeroing the caller's handle makes a second call
// on the same variable do nothing.
void vyxcadf_closeHandle(VyxCadfHandle* handle)
{
    if (!handle || !*handle)
        return;
    delete plat::Slot<plat::File>::fromId(*handle).release();
    *handle = 0;
}

// Reports format none with S_OK for an unknown first word; only a file that cannot be opened or
// read far enough is an error.
HRESULT vyxcadf_ustnGetFileFormat(int* format, const char* fileName)
{
    if (!format || !fileName || !*fileName)
        return VYXCADF_E_NOARGUMENT;
    std::uint16_t first = 0;
    HRESULT hr = readSignature(fileName, &first, nullptr);
    if (hr == -1)
        return VYXCADF_E_SHORTSIGNATURE;
    if (hr != S_OK)
        return hr;
    *format = kindOf(first).format;
    return S_OK;
}

HRESULT vyxcadf_ustnGetFile3dStatus(const char* fileName, std::int16_t* is3d)
try {
    if (!is3d)
        return VYXCADF_E_NOARGUMENT;
    OwnedHandle handle;
    if (HRESULT hr = vyxcadf_ustnOpenFile(&handle.id, fileName, VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ); hr != S_OK)
        return hr;
    std::uint16_t first = 0;
    std::size_t got = 0;
    // No seek is needed, since the handle was opened just above and nothing has been read through
    // it yet.
    if (readFirstWord(fileOf(handle.id), &first, &got) != S_OK || got < 2)
        return E_FAIL;
    // Only the two V7 design words answer the question. A compound document gets this far but ends
    // in E_FAIL, with *is3d untouched.
    if (first == cadf::kDesign3dWord)
        *is3d = 1;
    else if (first == cadf::kDesign2dWord)
        *is3d = 0;
    else
        return E_FAIL;
    return S_OK;
} catch (...) {
    return E_FAIL;
}

// Sizes a buffer for reading the file in chunks. Up to 131071 bytes the whole file fits; beyond
// that a fixed size is tried and reduced until memory is found. The caller owns the block and must
// free it with vyxutil_utlMemFree. The outputs are set only on success.
HRESULT vyxcadf_rutlMallocFileBuffer(void** buffer, DWORD* bufferSize, DWORD* fileSizeOut, VyxCadfHandle handle)
{
    try {
        plat::File* file = fileOf(handle);
        if (!buffer || !bufferSize || !fileSizeOut || !file)
            return -1;
        DWORD size = 0;
        if (FAILED(fileSize(file, &size)))
            return -1;
        constexpr DWORD kWholeFileLimit = 0x1FFFF;
        constexpr DWORD kLargeBuffer = 0x20000;
        void* block = nullptr;
        DWORD allocated = 0;
        if (size <= kWholeFileLimit) {
            allocated = size;
            // An empty file still gets a block of one byte, while the reported buffer size stays
            // 0.
            if (FAILED(vyxutil_utlMemAlloc(&block, std::max<DWORD>(size, 1), 1, 1)))
                return -1;
        } else {
            // Tries 131072, 65536, 43690, 32768 and 26214 bytes in turn. Even the smallest holds
            // many elements of the longest interpreted length, 768 words or 1536 bytes.
            for (DWORD divisor = 1; divisor <= 5 && !block; ++divisor) {
                allocated = kLargeBuffer / divisor;
                if (FAILED(vyxutil_utlMemAlloc(&block, allocated, 1, 1)))
                    block = nullptr;
            }
            if (!block)
                return -1;
        }
        *buffer = block;
        *bufferSize = allocated;
        *fileSizeOut = size;
        return S_OK;
    } catch (...) {
        return -1;
    }
}

// Reads from the current file position, so the caller seeks first. Reaching the end of the file
// early is a success: *bytesRead gives the true count and the rest of the buffer is zero.
HRESULT vyxcadf_rutlReadFileIntoBuffer(void* buffer, DWORD* bytesRead, DWORD bytesToRead, VyxCadfHandle handle)
{
    plat::File* file = fileOf(handle);
    if (!buffer || !bytesRead || !file)
        return -1;
    std::memset(buffer, 0, bytesToRead);
    auto* p = static_cast<std::uint8_t*>(buffer);
    DWORD total = 0;
    while (total < bytesToRead) {
        std::size_t done = 0;
        if (file->read(p + total, bytesToRead - total, &done) != 0)
            return -1;
        if (done == 0)
            break;
        total += static_cast<DWORD>(done);
    }
    *bytesRead = total;
    return S_OK;
}

// Walks the chain of elements from the buffer start. On entry *bytes is what the buffer holds; on
// return it is the length of the run of complete elements, and *advance is how far the next read
// should move. The two differ when an element too large for the buffer has to be stepped over.
DWORD vyxcadf_ustnVerifyElementsAreInBuffer(const void* buffer, DWORD* bytes, DWORD* advance)
{
    *advance = 0;
    const auto* base = static_cast<const std::uint8_t*>(buffer);
    const DWORD totalWords = *bytes / 2;
    // With the mark as the very first word *bytes keeps its incoming value and *advance is 0. A
    // caller must therefore check for the mark itself before it takes the buffer start for an
    // element.
    if (totalWords >= 1 && word(base) == cadf::kEndOfDesign)
        return VYXCADF_END_OF_DESIGN;
    DWORD covered = 0;
    DWORD at = 0;   // words from the buffer start
    bool onMark = false;
    while (at < totalWords) {
        const std::uint8_t* element = base + 2 * at;
        if (word(element) == cadf::kEndOfDesign) {
            onMark = true;
            break;
        }
        const DWORD left = totalWords - at;
        // The words-to-follow field must itself be inside the buffer.
        if (left < 2)
            break;
        const DWORD wtf = cadf::wordsToFollow(element);
        const DWORD n = wtf + 2;
        // An element counts only if at least one more word follows it in the buffer. Take 100
        // words holding elements of 40 words each: the third starts at word 80 with 20 left, so
        // covered and advance are both 160 bytes and the next read begins at that element. Had it
        // 120 words, no buffer of this size could hold it, and advance becomes 160 + 240 = 400 to
        // pass it over.
        if (n >= left) {
            if (n > totalWords)
                *advance += 2 * n;
            break;
        }
        covered += 2 * n;
        *advance += 2 * n;
        at += n;
        // An element under 18 words, the 36 bytes of a header, or with a type byte of 0 or 1 is
        // still counted but ends the run. The next read then starts right behind it.
        if (wtf < 16 || element[cadf::kTypeByte] <= 1)
            break;
    }
    // Needed after the stop at a short element, where the loop ends before looking at the word
    // that follows.
    if (!onMark && at < totalWords && word(base + 2 * at) == cadf::kEndOfDesign)
        onMark = true;
    *bytes = covered;
    return onMark ? VYXCADF_END_OF_DESIGN : 0;
}

// Reads the file in overlapping chunks: each round seeks to position, asks
// vyxcadf_ustnVerifyElementsAreInBuffer which elements are complete, visits those and moves on by
// advance. An element cut off by the buffer end is thus read again whole. The pointer given to
// visit goes into the shared buffer and holds only during the call. A failing visit ends the scan
// with its own result and leaves *endOfDesign 0.
HRESULT vyxcadf_scanDesignFile(const char* fileName, DWORD start, const VyxCadfVisit& visit, DWORD* endOfDesign,
                               const VyxCadfChunk& chunk)
{
    if (endOfDesign)
        *endOfDesign = 0;
    OwnedHandle handle;
    if (HRESULT hr = vyxcadf_ustnOpenFile(&handle.id, fileName, VYXCADF_ACCESS_READ, VYXCADF_SHARE_READ); hr != S_OK)
        return hr;
    OwnedBlock buffer;
    DWORD bufferSize = 0, size = 0;
    if (vyxcadf_rutlMallocFileBuffer(&buffer.p, &bufferSize, &size, handle.id) != S_OK)
        return E_FAIL;
    plat::File* file = fileOf(handle.id);
    // 64 bits wide, because adding an advance near the 4 GB limit could wrap a 32-bit position
    // back to the front and the loop would not end.
    std::uint64_t position = start;
    while (position < size) {
        if (file->seek(position) != 0)
            return E_FAIL;
        DWORD got = 0;
        if (vyxcadf_rutlReadFileIntoBuffer(buffer.p, &got, bufferSize, handle.id) != S_OK)
            return E_FAIL;
        if (chunk)
            chunk(size);
        DWORD covered = got, advance = 0;
        const DWORD mark = vyxcadf_ustnVerifyElementsAreInBuffer(buffer.p, &covered, &advance);
        // No complete element was found. A nonzero advance passes over one larger than the buffer;
        // with zero there is nothing to move on by, so the scan ends with S_OK.
        if (covered == 0 && mark != VYXCADF_END_OF_DESIGN) {
            if (advance == 0)
                break;
            position += advance;
            continue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(buffer.p);
        // The test for the mark matters when the buffer begins with it, as covered is then the
        // full count of bytes read.
        for (DWORD at = 0; at + 4 <= covered && word(bytes + at) != cadf::kEndOfDesign;) {
            const std::uint8_t* element = bytes + at;
            const DWORD length = cadf::elementBytes(cadf::wordsToFollow(element));
            if (length > covered - at)
                break;
            // Deleted and overlong elements are not visited but are still stepped over. The length
            // passed on can be as small as 4 bytes, for zero words to follow, so a visitor must
            // check it before reading further fields.
            if (!cadf::isDeleted(element) && cadf::wordsToFollow(element) + 2 <= cadf::kMaxElementWords) {
                if (HRESULT hr = visit(element, length, static_cast<DWORD>(position + at)); FAILED(hr))
                    return hr;
            }
            at += length;
        }
        if (mark == VYXCADF_END_OF_DESIGN) {
            // Here advance is the distance from the buffer start to the mark, so the sum is the
            // file offset of the mark itself, the place where the next element is to be appended.
            if (endOfDesign && position + advance <= 0xFFFFFFFFu)
                *endOfDesign = static_cast<DWORD>(position + advance);
            break;
        }
        position += advance;
    }
    return S_OK;
}

// Runs the whole scan with a visitor that does nothing. A file without a mark gives S_OK and 0, so
// the value has to be checked too.
HRESULT vyxcadf_ustnExtractEOF(DWORD* endOfDesign, const char* fileName)
{
    if (!endOfDesign)
        return VYXCADF_E_NOARGUMENT;
    return vyxcadf_scanDesignFile(
        fileName, 0, [](const std::uint8_t*, DWORD, DWORD) { return S_OK; }, endOfDesign);
}

// The caller's buffer must have room for kElementBufferBytes. Deleted elements are read like
// others.
HRESULT vyxcadf_ustnReadElement(void* element, VyxCadfHandle handle, DWORD offset)
{
    plat::File* file = fileOf(handle);
    if (!element || !file)
        return E_FAIL;
    DWORD size = 0;
    if (HRESULT hr = fileSize(file, &size); FAILED(hr))
        return hr;
    if (size < offset)
        return E_FAIL;
    std::uint8_t header[4];
    if (FAILED(readAt(file, offset, header, sizeof header)))
        return E_FAIL;
    // The words to follow are unsigned: no stored value may reach past the buffer.
    const DWORD length = cadf::elementBytes(cadf::wordsToFollow(header));
    // The limit of 1560 bytes allows up to 778 words to follow, while the field itself could ask
    // for 131074 bytes.
    if (length > cadf::kElementBufferBytes)
        return E_FAIL;
    auto* out = static_cast<std::uint8_t*>(element);
    // Continues behind the header just read, without a seek. The header is copied in last, so a
    // failed read leaves the first four bytes of the caller's buffer as they were.
    if (FAILED(readExactly(file, out + 4, length - 4)))
        return E_FAIL;
    std::memcpy(out, header, sizeof header);
    return S_OK;
}

// *endOfDesign must hold the offset of the end mark. The element overwrites the mark and a new one
// follows it: with the mark at 1000 and 20 words to follow, 44 bytes are written, *offsetWritten
// becomes 1000 and *endOfDesign 1044. Both change only when everything is written.
HRESULT vyxcadf_ustnAppendElement(const void* element, VyxCadfHandle handle, DWORD* offsetWritten, DWORD* endOfDesign)
{
    plat::File* file = fileOf(handle);
    if (!element || !file || !offsetWritten || !endOfDesign)
        return E_FAIL;
    DWORD size = 0;
    if (HRESULT hr = fileSize(file, &size); FAILED(hr))
        return hr;
    if (size < *endOfDesign)
        return E_FAIL;
    const auto* bytes = static_cast<const std::uint8_t*>(element);
    const DWORD length = cadf::elementBytes(cadf::wordsToFollow(bytes));
    // Leaves room for the element and the two-byte mark within 32-bit offsets. The length is
    // tested first, which keeps the subtraction from wrapping.
    if (length > cadf::kElementBufferBytes || *endOfDesign > 0xFFFFFFFFu - length - 2)
        return E_FAIL;
    if (FAILED(writeAt(file, *endOfDesign, bytes, length)))
        return E_FAIL;
    std::uint8_t mark[2];
    cadf::putWord(mark, cadf::kEndOfDesign);
    if (file->write(mark, sizeof mark) != 0)
        return E_FAIL;
    *offsetWritten = *endOfDesign;
    *endOfDesign += length;
    return S_OK;
}

// Overwrites the element when the length is unchanged; otherwise marks the old one deleted and
// appends the new one, so *offset may name another place afterwards.
HRESULT vyxcadf_ustnRewriteElement(const void* element, VyxCadfHandle handle, DWORD* offset, DWORD* endOfDesign)
{
    plat::File* file = fileOf(handle);
    if (!element || !file || !offset || !endOfDesign)
        return E_FAIL;
    const auto* bytes = static_cast<const std::uint8_t*>(element);
    const DWORD newWtf = cadf::wordsToFollow(bytes);
    // Checked before the file is touched, so an overlong element is refused while the old one is
    // still in force.
    if (cadf::elementBytes(newWtf) > cadf::kElementBufferBytes)
        return E_FAIL;
    std::uint8_t old[4];
    if (FAILED(readAt(file, *offset, old, sizeof old)))
        return E_FAIL;
    if (cadf::wordsToFollow(old) == newWtf)
        return writeAt(file, *offset, bytes, cadf::elementBytes(newWtf));
    old[cadf::kTypeByte] |= cadf::kDeletedBit;
    // Writes just the level and type bytes. The old words to follow stay, and a scan uses them to
    // step over the deleted element.
    if (FAILED(writeAt(file, *offset, old, 2)))
        return E_FAIL;
    return vyxcadf_ustnAppendElement(element, handle, offset, endOfDesign);
}

HRESULT vyxcadf_ustnElementDelete(const char* fileName, DWORD* nextOffset, DWORD offset, VyxCadfHandle handle)
{
    return changeElementHeader(fileName, nextOffset, offset, handle,
                               [](std::uint8_t* header, std::size_t own, DWORD at, DWORD* next) {
        header[cadf::kTypeByte] |= cadf::kDeletedBit;
        // Taken before the words to follow are enlarged below, so for a complex header the next
        // offset is its first component, not the element behind the whole group.
        const std::uint64_t after = std::uint64_t{at} + cadf::elementBytes(cadf::wordsToFollow(header));
        if (cadf::isComplexHeader(cadf::elementType(header))) {
            // The deleted header covers its components; a header without
            // their length, or a length beyond a word, is refused.
            if (!cadf::holds(own, cadf::kComplexLength, 2))
                return false;
            // The complex length counts the words after the first 19, and the words to follow
            // leave out the first 2, hence the 17. A complex length of 100 gives 117, or 238
            // bytes, which is 19 + 100 words. A scan then passes header and components in one
            // step.
            const DWORD covering = word(header + cadf::kComplexLength) + cadf::kComplexDeletedExtra;
            if (covering > 0xFFFF)
                return false;
            cadf::putWord(header + cadf::kWordsToFollow, static_cast<std::uint16_t>(covering));
        }
        if (after > 0xFFFFFFFFu)
            return false;
        *next = static_cast<DWORD>(after);
        return true;
    });
}

// Reverses the delete, but refuses an element whose properties word announces attribute linkages:
// the length is rebuilt from the attribute index, which says where linkages start and not where
// they end.
HRESULT vyxcadf_ustnElementUndelete(const char* fileName, DWORD* nextOffset, DWORD offset, VyxCadfHandle handle)
{
    return changeElementHeader(fileName, nextOffset, offset, handle,
                               [](std::uint8_t* header, std::size_t own, DWORD at, DWORD* next) {
        // An element too short for a properties word carries no linkages.
        if (cadf::holds(own, cadf::kProperties, 2) && (word(header + cadf::kProperties) & cadf::kPropertyAttributes))
            return false;
        header[cadf::kTypeByte] &= static_cast<std::uint8_t>(~cadf::kDeletedBit);
        const std::uint8_t type = cadf::elementType(header);
        if (cadf::isComplexHeader(type) || type == cadf::kTypeReferenceAttachment) {
            if (!cadf::holds(own, cadf::kAttributeIndex, 2))
                return false;
            // Without linkages the element ends where they would start, 16 words past the index,
            // and 2 of those words are not counted in the words to follow. An index of 31 gives
            // 45, or 94 bytes.
            const DWORD covered = word(header + cadf::kAttributeIndex) + cadf::kComplexUndeletedExtra;
            if (covered > 0xFFFF)
                return false;
            cadf::putWord(header + cadf::kWordsToFollow, static_cast<std::uint16_t>(covered));
        }
        // Unlike in the delete, this comes after the length is restored: the enlarged one would
        // lead past the components, while this gives the first of them.
        const std::uint64_t after = std::uint64_t{at} + cadf::elementBytes(cadf::wordsToFollow(header));
        if (after > 0xFFFFFFFFu)
            return false;
        *next = static_cast<DWORD>(after);
        return true;
    });
}
