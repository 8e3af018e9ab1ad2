// core/util/archive.cpp — the product archive and ZIP archives.

#include "core/util/archive.h"

#include "core/util/fileinternal.h"
#include "core/util/filelist.h"
#include "core/util/filepath.h"
#include "core/util/implode.h"
#include "core/util/implodecodes.h"
#include "core/util/memory.h"
#include "core/util/zipvariant.h"
#include "platform/file.h"
#include "platform/systemtime.h"
#include "platform/winerror.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using vyxutil_internal::kMaxPath;

namespace {

// ---- Shared pieces ---------------------------------------------------------------------

constexpr const std::uint8_t (&kArchiveMagic)[16] = kVyxCompressedMagic;
// A product archive is a plain run of entries, each a header followed by its compressed bytes,
// with no directory and no end mark. The reader finds an entry only by adding up the lengths of
// those before it. The version is written into each header but not compared when reading.
constexpr std::uint32_t kArchiveVersion = 0x00010000;
// Both the size written and the smallest the reader accepts. A header that states more is read as
// this one and the surplus skipped: 340 means 16 further bytes before the data.
constexpr std::uint32_t kArchiveHeaderSize = 324;
constexpr std::size_t kArchiveNameSize = 264;
constexpr DWORD kArchiveWorkSize = 65536;
constexpr std::size_t kChunk = 65536;

// Written and read as raw memory, so the member order, sizes and padding are the file format. The
// asserts below pin them: the name starts at 24, and 24 + 264 puts compressedLength at 288.
struct ArchiveHeader {
    std::uint8_t magic[16];
    std::uint32_t version;
    std::uint32_t headerSize;
    char name[kArchiveNameSize];
    // The number of bytes that follow the header; the next entry starts right behind them.
    std::uint32_t compressedLength;
    // Only the low 32 bits of the source's length; expansionLimit and expandArchiveEntry allow for
    // that.
    std::uint32_t expandedLength;
    // Complement of the CRC register over the compressed bytes, not over the expanded ones as in a
    // ZIP.
    std::uint32_t check;
    FILETIME creationTime;
    FILETIME lastAccessTime;
    FILETIME lastWriteTime;
};
static_assert(sizeof(ArchiveHeader) == kArchiveHeaderSize);
static_assert(offsetof(ArchiveHeader, name) == 24);
static_assert(offsetof(ArchiveHeader, compressedLength) == 288);
static_assert(offsetof(ArchiveHeader, check) == 296);
static_assert(offsetof(ArchiveHeader, lastWriteTime) == 316);

// The names of the files a pattern matches, freed when the list goes.
class NameList {
public:
    NameList() = default;
    ~NameList() { vyxutil_fileFileNameListFree(&list_); }
    // The destructor frees the list, so a copy would free the same entries twice.
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    // The files of spec, for an archive at target: false when either is
    // missing or nothing matches.
    bool expandFor(const char* target, const char* spec)
    {
        return target && *target && SUCCEEDED(vyxutil_fileFileNameListCreateFromFileSpec(&list_, spec)) &&
               list_.dwNumInList > 0;
    }
    DWORD size() const { return list_.dwNumInList; }
    // The entry can be null; the loops over a list test for it before using the path.
    const char* operator[](DWORD i) const { return vyxutil_fileFileNameListEntry(&list_, i); }

private:
    utlVyxList list_{};
};

using WorkBuffer = UtlMemBlock;

std::string nameOf(const char* path)
{
    // Zeroed, so the result is an empty string when the parser puts nothing into it.
    char name[vyxutil_internal::kPathBufferSize] = {};
    vyxutil_utlParseFileName(name, nullptr, path);
    return name;
}

// Keeps an archive from being packed into itself when the file spec also matches it, as "*.*" in
// its own folder would. Only file names are compared, so a file of that name in another folder is
// left out too. Letters beyond A to Z must match exactly.
bool sameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// The output folder with a separator, or nothing for the current folder.
std::string folderPrefix(const char* folder)
{
    std::string prefix = folder ? folder : "";
    if (!prefix.empty() && !vyxutil_internal::isSeparator(prefix.back()))
        prefix += '/';
    return prefix;
}

// Keeps the first failure of an expansion; damaged entries do not stop the
// sound ones from being extracted.
struct Outcome {
    HRESULT hr = S_OK;
    void fail(HRESULT failure)
    {
        if (SUCCEEDED(hr))
            hr = failure;
    }
};

// Closes an extracted file: a sound one is listed, a damaged one removed.
HRESULT finishOutput(plat::File& output, bool sound, const std::string& path, utlVyxList* names)
{
    // The file is closed before it is deleted or listed, because it was opened for this process
    // alone (kShareNone) and whoever reads the list may open it at once.
    output.close();
    if (!sound) {
        plat::deleteFile(path);
        return VYXUTIL_ARCHIVE_DAMAGED;
    }
    // The list is optional, and a damaged file never gets into it.
    if (names)
        vyxutil_fileFileNameListAddFile(names, path.c_str());
    return S_OK;
}

// An archive held in memory, read from a position as a file is.
struct MemoryArchive {
    // Borrowed: the bytes must outlive the expansion, and nothing here frees them.
    const char* bytes;
    std::uint64_t size;
    std::uint64_t at = 0;
};

// Where bytes are read from: a file, or an archive in memory.
class ByteSource {
public:
    // Exactly one of the two pointers is set. A source holds no position of its own, so copies
    // passed by value all move the same file or the same MemoryArchive. The constructors are
    // implicit to let a plat::File be passed straight to readExactly.
    ByteSource(plat::File& file) : file_(&file) {}   // NOLINT: every file reader
    ByteSource(plat::File* file) : file_(file) {}    // NOLINT
    ByteSource(MemoryArchive& memory) : memory_(&memory) {}   // NOLINT

    // As plat::File::read and seek: 0, or the error.
    DWORD read(void* buffer, std::size_t size, std::size_t* done) const
    {
        if (file_)
            return file_->read(buffer, size, done);
        // A position beyond the end counts as nothing left instead of wrapping around: with size
        // 100 and position 120, a read gives 0 bytes.
        const std::uint64_t left = memory_->at < memory_->size ? memory_->size - memory_->at : 0;
        *done = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
        if (*done)
            std::memcpy(buffer, memory_->bytes + memory_->at, *done);
        memory_->at += *done;
        return 0;
    }
    DWORD seek(std::uint64_t position) const
    {
        if (file_)
            return file_->seek(position);
        // Not checked against the size; a later read there just gives 0 bytes.
        memory_->at = position;
        return 0;
    }

private:
    plat::File* file_ = nullptr;
    MemoryArchive* memory_ = nullptr;
};

// Reads exactly size bytes, or fails.
bool readExactly(ByteSource from, void* buffer, std::size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size) {
        std::size_t got = 0;
        // A read may return fewer bytes than asked for, so the loop goes on until all are there.
        // Zero bytes without an error means the end came too early. A size of 0 succeeds without
        // reading.
        if (from.read(p, size, &got) != 0 || got == 0)
            return false;
        p += got;
        size -= got;
    }
    return true;
}

// ---- Kit routines over files ----------------------------------------------------------------

// Reads at most `left` bytes of a file, feeding the register.
struct LimitedSource {
    ByteSource file;
    // Counts down from the entry's length. It keeps the kit from reading into the next entry, and
    // a value above 0 afterwards shows that the data was not used up.
    std::uint64_t left;
    Crc32Register crc = Crc32Register();
    // The kit sees only a count of 0 both at the end and after an error, so this flag is what
    // tells the two apart.
    bool failed = false;
    bool checked = true;   // false: nothing reads the register
};

plat::UINT readLimited(char* buffer, plat::UINT* size, LimitedSource* s)
{
    // With 100 bytes left and a request for 4096, 100 are read; with none left, the file is not
    // touched and 0 tells the kit that the input has ended.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(*size, s->left));
    std::size_t got = 0;
    if (want && s->file.read(buffer, want, &got) != 0) {
        s->failed = true;
        return 0;
    }
    if (s->checked)
        s->crc.add(buffer, got);
    s->left -= got;
    return static_cast<plat::UINT>(got);
}

// Writes to a file (or appends to memory), counting and optionally feeding the register.
// The kit hands over a few KiB at a time: a file gets them gathered, kChunk
// bytes to a write, and the rest once the run ends (flushCounting).
struct CountingSink {
    // Null when the output goes to memory; writeCounting then never gathers anything for it.
    plat::File* file;
    std::uint64_t written = 0;
    Crc32Register crc = Crc32Register();
    bool failed = false;
    std::string* memory = nullptr;
    bool checked = true;   // false: nothing reads the register
    std::string gathered = std::string();   // bytes for the file not yet written
    // An expansion makes no more than its header states (expansionLimit): a
    // few bytes can stand for a hundred times as many.
    std::uint64_t limit = UINT64_MAX;
};

// Writes what the sink gathered for its file; false when that failed.
bool flushCounting(CountingSink* s)
{
    // For a memory sink nothing was gathered, so the null file is not used. A failure stays set:
    // no later call writes again after a gap.
    if (!s->failed && !s->gathered.empty() && s->file->write(s->gathered.data(), s->gathered.size()) != 0)
        s->failed = true;
    // Cleared after a failed write as well, so the same bytes are not written twice.
    s->gathered.clear();
    return !s->failed;
}

void writeCounting(char* buffer, plat::UINT* size, CountingSink* s)
{
    if (s->failed)
        return;
    // Compared as a difference because written never exceeds limit, so nothing can wrap. With
    // limit 100 and 90 written, a block of 20 is refused whole and the run is marked as failed.
    if (*size > s->limit - s->written) {
        s->failed = true;
        return;
    }
    if (s->memory) {
        s->memory->append(buffer, *size);
    } else {
        if (s->gathered.capacity() < kChunk)
            s->gathered.reserve(kChunk);
        s->gathered.append(buffer, *size);
        // The gathered bytes can pass kChunk by part of a block: 65000 held plus 4096 go out as
        // one write of 69096.
        if (s->gathered.size() >= kChunk && !flushCounting(s))
            return;
    }
    if (s->checked)
        s->crc.add(buffer, *size);
    // Counts what was accepted, including bytes still gathered, so a caller must flush before it
    // relies on this number for a file.
    s->written += *size;
}

// One kit run: the kit hands the same parameter to both routines.
template <class Sink>
struct KitRun {
    LimitedSource in;
    Sink out;
};

// The kit calls plain functions with an untyped parameter. These static functions turn it back
// into the KitRun, so param must point to a KitRun of this same Sink; another type would be read
// as garbage.
template <class Sink, void (*Write)(char*, plat::UINT*, Sink*)>
struct KitRoutines {
    static plat::UINT read(char* buffer, plat::UINT* size, void* param)
    {
        // Once the output has failed nothing more is worth making.
        auto* run = static_cast<KitRun<Sink>*>(param);
        return run->out.failed ? 0 : readLimited(buffer, size, &run->in);
    }
    static void write(char* buffer, plat::UINT* size, void* param)
    {
        Write(buffer, size, &static_cast<KitRun<Sink>*>(param)->out);
    }
};
using CountingRun = KitRoutines<CountingSink, writeCounting>;

// ---- Product archive: writing ---------------------------------------------------------------

ArchiveHeader emptyHeader()
{
    // The zeroed name and compressed length make this header a placeholder as it stands, one that
    // expandArchiveFrom passes over without an error.
    ArchiveHeader header{};
    std::memcpy(header.magic, kArchiveMagic, sizeof kArchiveMagic);
    header.version = kArchiveVersion;
    header.headerSize = kArchiveHeaderSize;
    return header;
}

// Where an archive is written: a file, or bytes in memory.
struct ArchiveTarget {
    // Exactly one is set. In memory mode the string already holds the earlier entries and grows at
    // its end.
    plat::File* file = nullptr;
    std::string* memory = nullptr;

    // Writes the header at position; in memory, whatever lay beyond is dropped.
    bool putHeader(std::uint64_t position, const ArchiveHeader& header, bool rewrite) const
    {
        if (file)
            return file->seek(position) == 0 && file->write(&header, sizeof header) == 0;
        // The first header of an entry cuts off what a failed entry before it left behind. A
        // rewrite must not cut, since the compressed bytes already follow the header.
        if (!rewrite)
            memory->resize(static_cast<std::size_t>(position));
        // One call does both jobs. On the first write the string ends at position, so 0 bytes are
        // replaced and the header is appended; on the rewrite its 324 bytes are replaced in place
        // and the data behind them does not move.
        memory->replace(static_cast<std::size_t>(position), std::min(sizeof header, memory->size() - static_cast<std::size_t>(position)),
                        reinterpret_cast<const char*>(&header), sizeof header);
        return true;
    }
};

// Appends one file at position; true when it went in, with position moved past it.
bool addArchiveEntry(ArchiveTarget archive, std::uint64_t& position, const char* path, char* work)
{
    plat::File source;
    if (source.open(path, plat::File::kRead, plat::File::kShareRead, plat::File::Disposition::kOpenExisting) != 0)
        return false;
    ArchiveHeader header = emptyHeader();
    std::uint64_t size = 0;
    // Length and times are taken before any data is read. The length also limits the reading, so
    // bytes added to the file later are not packed.
    if (source.size(&size) != 0 ||
        source.times(&header.creationTime, &header.lastAccessTime, &header.lastWriteTime) != 0)
        return false;
    // The lengths and the check are known only after compressing, so a placeholder goes in first.
    // It also leaves the file positioned where the compressed bytes belong.
    if (!archive.putHeader(position, header, false))
        return false;
    KitRun<CountingSink> run{{&source, size}, {archive.file}};
    run.in.checked = false;   // the check covers the compressed bytes only
    run.out.memory = archive.memory;
    const LimitedSource& in = run.in;
    const CountingSink& out = run.out;
    plat::UINT type = dcl::kBinary, dictionary = dcl::kDictionary4096;
    const bool imploded = dcl::implode(CountingRun::read, CountingRun::write, work, &run, &type, &dictionary) == dcl::kOk;
    // The order matters: the last gathered bytes must be written before the failure flags and the
    // count mean anything. in.left is above 0 when the source became shorter while it was read.
    // Compressed data beyond 32 bits cannot be stated in the header, so such an entry is given up.
    if (!imploded || !flushCounting(&run.out) || in.failed || out.failed || in.left != 0 || out.written > 0xFFFFFFFFu)
        return false;
    const std::string name = nameOf(path);
    // The header was zeroed, so the bytes after the name are its terminator. Only the file name is
    // stored, never its folder.
    std::memcpy(header.name, name.data(), std::min(name.size(), kMaxPath));
    header.compressedLength = static_cast<std::uint32_t>(out.written);
    // A source of 4 GiB + 10 bytes is stated as 10.
    header.expandedLength = static_cast<std::uint32_t>(size);
    header.check = ~out.crc.value();
    if (!archive.putHeader(position, header, true))
        return false;
    // Moved only on success. After a failure the caller's position still points at this entry's
    // start, and the next one is written over it.
    position += sizeof header + out.written;
    return true;
}

HRESULT addFileSpec(const char* archivePath, const char* spec, int createNew)
{
    NameList files;
    if (!files.expandFor(archivePath, spec))
        return E_FAIL;
    // Decides how the archive is opened: a missing one is created, and an existing one is kept
    // unless createNew is set.
    const bool exists = plat::fileAttributes(archivePath) != plat::kInvalidAttributes;
    plat::File archive;
    const auto disposition = (createNew || !exists) ? plat::File::Disposition::kCreateAlways
                                                    : plat::File::Disposition::kOpenAlways;
    if (archive.open(archivePath, plat::File::kRead | plat::File::kWrite, plat::File::kShareNone, disposition) != 0)
        return E_FAIL;
    WorkBuffer work(kArchiveWorkSize);
    if (FAILED(work.result()))
        return work.result();
    // Appending starts at the current end, which is 0 for an archive just created or emptied.
    std::uint64_t position = 0;
    if (archive.size(&position) != 0)
        return E_FAIL;
    const std::string archiveName = nameOf(archivePath);
    const std::uint64_t start = position;
    for (DWORD i = 0; i < files.size(); ++i) {
        const char* path = files[i];
        if (!path || sameNameIgnoringCase(nameOf(path), archiveName))
            continue;
        // A file that could not be read is left out: the next entry takes its place.
        addArchiveEntry({&archive}, position, path, work.get());
    }
    std::uint64_t end = 0;
    archive.size(&end);
    // Closed before trimming, since resize_file works on the path and this handle shares the file
    // with nobody.
    archive.close();
    std::error_code ignored;   // a longer file only keeps a placeholder the reader passes over
    // True when the last file tried failed and left bytes behind. If the size could not be read,
    // end stays 0 and nothing is trimmed.
    if (end > position && position >= start)
        std::filesystem::resize_file(plat::nativePath(archivePath), position, ignored);
    // Also returned when some files, or all of them, were left out; the result does not tell which
    // went in.
    return S_OK;
}

// The entries of spec appended to an archive in memory named archiveName, as
// addFileSpec appends them to an existing file.
HRESULT appendFileSpecInMemory(std::string* archive, const char* archiveName, const char* spec)
{
    NameList files;
    if (!archive || !files.expandFor(archiveName, spec))
        return E_FAIL;
    WorkBuffer work(kArchiveWorkSize);
    if (FAILED(work.result()))
        return work.result();
    std::uint64_t position = archive->size();
    const std::string ownName = nameOf(archiveName);
    for (DWORD i = 0; i < files.size(); ++i) {
        const char* path = files[i];
        if (!path || sameNameIgnoringCase(nameOf(path), ownName))
            continue;
        addArchiveEntry({nullptr, archive}, position, path, work.get());
    }
    // Drops what a failed last entry left. After a successful one, position already equals the
    // size and nothing changes.
    archive->resize(static_cast<std::size_t>(position));
    return S_OK;
}

// ---- Product archive: reading ---------------------------------------------------------------

// A stored name that stays inside the output folder: a plain file name.
bool isPlainName(const char* name, std::size_t size, std::string& out)
{
    // A name that fills the field without a terminator gives n == size and is refused, so the scan
    // never leaves the header.
    const std::size_t n = strnlen(name, size);
    if (n == 0 || n == size || n > kMaxPath)
        return false;
    out.assign(name, n);
    if (out == "." || out == "..")
        return false;
    // Both separators are refused whatever the platform, so "sub/a.txt" and "sub\a.txt" fail
    // alike.
    return std::none_of(out.begin(), out.end(), [](char c) { return c == '/' || c == '\\'; });
}

// The most an entry may make. Its header states the expanded length in 32
// bits, so an entry of 4 GiB or more states only the low bits: the stated
// length is the bound, unless the entry's compressed bytes could make 4 GiB
// or more, where it is the largest length of those low bits they could make.
// A longest match takes 22 bits at the least: its flag, length code and
// extra bits, and the shortest distance code with the low bits of the
// smallest dictionary.
constexpr std::uint64_t kLeastLongestMatchBits = 1 + dcl::codes::kLengthCodeBits.back() +
                                                 dcl::codes::kLengthExtra.back() + dcl::codes::kDistanceCodeBits.front() +
                                                 (dcl::codes::kMaxDictBits - 2);
static_assert(kLeastLongestMatchBits == 22);

std::uint64_t expansionLimit(const ArchiveHeader& header)
{
    // An upper bound: the number of longest matches that fit in the compressed bits, rounded up by
    // one, times the length of such a match. It is computed in 64 bits because the product can
    // pass 32.
    const std::uint64_t most =
        (std::uint64_t{header.compressedLength} * 8 / kLeastLongestMatchBits + 1) * dcl::codes::kMaxMatch;
    const std::uint64_t stated = header.expandedLength;
    // Shifting right and left by 32 keeps whole multiples of 4 GiB only. If 10 is stated and most
    // is 5 GiB, the limit is 4 GiB + 10; if most is 3 GiB, it stays 10. Either way the low 32 bits
    // equal the stated length.
    return most <= stated ? stated : stated + ((most - stated) >> 32 << 32);
}

// Expands one entry whose compressed bytes start at the file's position.
HRESULT expandArchiveEntry(ByteSource archive, const ArchiveHeader& header, const std::string& path, char* work,
                           utlVyxList* names, const archive::BeforeMaking* beforeMaking)
{
    // Called before the output is opened, so it also runs for an entry whose file then cannot be
    // made.
    if (beforeMaking && beforeMaking->call)
        beforeMaking->call(path.c_str(), beforeMaking->context);
    // The folder an archive expands into may be one others write to: an
    // entry's name never writes through a link or into a pipe found there.
    plat::File output;
    const DWORD e = output.open(path, plat::File::kWrite | plat::File::kNoFollow, plat::File::kShareNone,
                                plat::File::Disposition::kCreateAlways);
    // The input is bounded by the entry's own length, so damaged data cannot draw on the header of
    // the next entry.
    KitRun<CountingSink> run{{archive, header.compressedLength}, {&output}};
    run.out.checked = false;   // the check covers the compressed bytes only
    run.out.limit = expansionLimit(header);
    LimitedSource& in = run.in;
    const CountingSink& out = run.out;
    if (e != 0) {
        // Its bytes are passed over; the entry is reported.
        char skip[4096];
        plat::UINT n = sizeof skip;
        while (readLimited(skip, &n, &in) > 0)
            n = sizeof skip;
        return plat::hresultFromWin32(e);
    }
    const bool exploded = dcl::explode(CountingRun::read, CountingRun::write, work, &run) == dcl::kOk &&
                          flushCounting(&run.out);
    // The check covers every compressed byte, also those after the stream's end.
    char rest[4096];
    plat::UINT n = sizeof rest;
    while (!in.failed && readLimited(rest, &n, &in) > 0)
        n = sizeof rest;
    // All of these must hold. Only the low 32 bits of the length are compared: 4 GiB + 10 bytes
    // written match a stated 10, and expansionLimit has already bounded the rest.
    const bool sound = exploded && !in.failed && !out.failed && in.left == 0 && ~in.crc.value() == header.check &&
                       static_cast<std::uint32_t>(out.written) == header.expandedLength;
    // Set after the last flush, as a later write would change the write time again, and before
    // finishOutput closes the file.
    if (sound)
        output.setTimes(&header.creationTime, &header.lastAccessTime, &header.lastWriteTime);
    return finishOutput(output, sound, path, names);
}

// Declared ahead because expandArchive uses it. The default argument stands only here, since C++
// does not allow the definition to repeat it.
HRESULT expandArchiveFrom(ByteSource archive, std::uint64_t size, const char* folder, utlVyxList* names,
                          const archive::BeforeMaking* beforeMaking = nullptr);

HRESULT expandArchive(const char* archivePath, const char* folder, utlVyxList* names)
{
    if (!archivePath)
        return E_FAIL;
    plat::File archive;
    std::uint64_t size = 0;
    if (archive.open(archivePath, plat::File::kRead, plat::File::kShareRead,
                     plat::File::Disposition::kOpenExisting) != 0 ||
        archive.size(&size) != 0)
        return E_FAIL;
    return expandArchiveFrom(archive, size, folder, names);
}

HRESULT expandArchiveFrom(ByteSource archive, std::uint64_t size, const char* folder, utlVyxList* names,
                          const archive::BeforeMaking* beforeMaking)
{
    // An empty archive is a success with nothing to extract, not a damaged one.
    if (size == 0)
        return S_OK;
    WorkBuffer work(kArchiveWorkSize);
    if (FAILED(work.result()))
        return work.result();
    const std::string prefix = folderPrefix(folder);
    Outcome outcome;
    // Offset of the next header, and at the same time the count of bytes already dealt with.
    std::uint64_t consumed = 0;
    while (consumed < size) {
        ArchiveHeader header;
        // The remaining size is tested before reading, so a few stray bytes at the end are
        // reported as damage.
        if (size - consumed < sizeof header || !readExactly(archive, &header, sizeof header) ||
            std::memcmp(header.magic, kArchiveMagic, sizeof kArchiveMagic) != 0 ||
            header.headerSize < kArchiveHeaderSize) {
            outcome.fail(VYXUTIL_ARCHIVE_DAMAGED);   // nothing after this point can be found
            break;
        }
        // Moves to the entry's data, skipping the part of a longer header this code does not know.
        // The sum is made in 64 bits, so a headerSize near 4 GiB cannot wrap it.
        consumed += sizeof header + (header.headerSize - kArchiveHeaderSize);
        // consumed > size comes first; without it the subtraction after it would wrap and let any
        // length pass.
        if (consumed > size || size - consumed < header.compressedLength || archive.seek(consumed) != 0) {
            outcome.fail(VYXUTIL_ARCHIVE_DAMAGED);
            break;
        }
        const std::uint64_t next = consumed + header.compressedLength;
        std::string name;
        if (header.name[0] == '\0' && header.compressedLength == 0) {
            // A placeholder of a file that could not be read: nothing to extract.
        } else if (!isPlainName(header.name, sizeof header.name, name)) {
            outcome.fail(VYXUTIL_ARCHIVE_DAMAGED);
        } else if (prefix.size() + name.size() > kMaxPath) {
            // Tests the folder and the name together, since that is the path to be opened.
            outcome.fail(VYXUTIL_ARCHIVE_NAME_TOO_LONG);
        } else {
            const HRESULT hr = expandArchiveEntry(archive, header, prefix + name, work.get(), names, beforeMaking);
            if (FAILED(hr))
                outcome.fail(hr);
        }
        consumed = next;
        // An absolute seek, so it does not matter how much of the entry was read. An entry with a
        // bad name or a failed output costs only itself, and the loop goes on behind it.
        if (archive.seek(consumed) != 0) {
            outcome.fail(VYXUTIL_ARCHIVE_DAMAGED);
            break;
        }
    }
    return outcome.hr;
}

// ---- ZIP archives -----------------------------------------------------------------------

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
// ZIP numbers are stored low byte first, so this one appears in the file as 50 4B 05 06: the
// letters PK, then 5 and 6.
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
// The comment's length is a 16-bit field, so the end record must start within the last 22 + 65535
// = 65557 bytes of a file.
constexpr std::size_t kMaxComment = 65535;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = 10;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
// Accepted when reading; entries written here use deflate.
constexpr std::uint16_t kMethodImplode = 10;
constexpr std::uint16_t kFlagEncrypted = 1;
// In a ZIP this value means that the real number is in a ZIP64 record. The writer stays below it,
// and the reader refuses entries that carry it.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFFu;

// Writes the low byte first whatever the machine's own order: 0x1234 becomes 34 12.
void put16(std::vector<BYTE>& out, std::uint16_t v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}
void put32(std::vector<BYTE>& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}
// Reads two bytes with no bounds check, so callers first make sure the buffer reaches that far.
std::uint16_t get16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const BYTE* p) { return get16(p) | (std::uint32_t{get16(p + 2)} << 16); }

// Filled from a file's status when writing and from the central directory when reading.
struct ZipEntry {
    std::string name;
    std::uint32_t dosTime = 0;   // low half time, high half date
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t attributes = 0;
    // Where the entry's local header starts, counted from the beginning of the ZIP.
    std::uint32_t offset = 0;
    std::uint16_t method = kMethodDeflate;
    std::uint16_t flags = 0;
};

// MS-DOS time and date of a file time, in local time.
std::uint32_t dosTimeOf(const FILETIME& utc)
{
    FILETIME local{};
    SYSTEMTIME t{};
    // ZIP years count from 1980, so an earlier year cannot be stated and gets the first valid
    // date.
    if (!plat::utcToLocalFileTime(utc, local) || !plat::fileTimeToSystemTime(local, t) || t.wYear < 1980)
        return (1u << 5 | 1u) << 16;   // 1980-01-01 00:00
    // Seconds are stored halved, so an odd one loses its last second. 13:45:30 gives 13 * 2048 +
    // 45 * 32 + 15 = 28079.
    const std::uint32_t time = (t.wHour << 11) | (t.wMinute << 5) | (t.wSecond / 2);
    const std::uint32_t date = ((t.wYear - 1980) << 9) | (t.wMonth << 5) | t.wDay;
    return (date << 16) | time;
}

// The entry name of a source path: no drive, no leading separators or "."
// and ".." folders, '/' between folders.
std::string zipEntryName(const char* path)
{
    std::string name = path;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        name.erase(0, 2);
    // Repeats until a pass removes nothing, since one prefix can uncover another:
    // "C:\..\.\a\b.txt" becomes "/.././a/b.txt", then "a/b.txt". A path made only of such parts
    // ends up empty, and nativeAddFileSpec leaves it out.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const char* lead : {"/", "./", "../"})
            if (name.rfind(lead, 0) == 0) {
                name.erase(0, std::strlen(lead));
                trimmed = true;
            }
    }
    return name;
}

// The fields that local header and central directory entry share, from the
// version needed up to the extra field's length.
void putCommonFields(std::vector<BYTE>& out, const ZipEntry& e)
{
    put16(out, kVersionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, e.dosTime);
    put32(out, e.crc);
    put32(out, e.compressedSize);
    put32(out, e.size);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, 0);   // extra
}

// Its length depends on the name alone, so the header written before compression and the final one
// take the same room.
std::vector<BYTE> localHeader(const ZipEntry& e)
{
    std::vector<BYTE> out;
    put32(out, kLocalSignature);
    putCommonFields(out, e);
    out.insert(out.end(), e.name.begin(), e.name.end());
    return out;
}

void appendCentral(std::vector<BYTE>& out, const ZipEntry& e)
{
    put32(out, kCentralSignature);
    put16(out, kVersionMadeBy);
    putCommonFields(out, e);
    put16(out, 0);   // comment
    put16(out, 0);   // disk
    put16(out, 0);   // internal attributes
    put32(out, e.attributes);
    put32(out, e.offset);
    out.insert(out.end(), e.name.begin(), e.name.end());
}

// Deflates a source into the ZIP; fills CRC and sizes.
bool deflateInto(plat::File& zip, plat::File& source, ZipEntry& e)
{
    z_stream z{};
    // Negative window bits ask zlib for a raw deflate stream without its own header and trailer,
    // which is what a ZIP entry holds.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::vector<BYTE> in(kChunk), out(kChunk);
    Crc32Register crc = Crc32Register();
    std::uint64_t size = 0, packed = 0;
    bool ok = true;
    for (int flush = Z_NO_FLUSH; ok && flush != Z_FINISH;) {
        std::size_t got = 0;
        if (source.read(in.data(), in.size(), &got) != 0) {
            ok = false;
            break;
        }
        crc.add(in.data(), got);
        size += got;
        // The end is seen as a read of 0 bytes, and that round, with no input, finishes the
        // stream. An empty file goes through it once as well and still gets a valid stream.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(got);
        // A full output buffer means that deflate may hold more, so it is called again with the
        // same input until it leaves room.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const std::size_t n = out.size() - z.avail_out;
            packed += n;
            if (n && zip.write(out.data(), n) != 0)
                ok = false;
        } while (ok && z.avail_out == 0);
    }
    // Reached by success and failure alike, because the loops are left with break and not with
    // return.
    deflateEnd(&z);
    // The sizes are known only now. One that reaches the ZIP64 marker cannot be stated in 32 bits,
    // so the entry is given up and the caller writes over it.
    if (!ok || size >= kZip64Marker || packed >= kZip64Marker)
        return false;
    e.crc = ~crc.value();
    e.size = static_cast<std::uint32_t>(size);
    e.compressedSize = static_cast<std::uint32_t>(packed);
    return true;
}

HRESULT nativeAddFileSpec(const char* zipPath, const char* spec, int overwrite)
{
    NameList files;
    if (!files.expandFor(zipPath, spec))
        return E_FAIL;
    if (overwrite == 1)
        plat::deleteFile(zipPath);
    plat::File zip;
    if (zip.open(zipPath, plat::File::kRead | plat::File::kWrite, plat::File::kShareNone,
                 plat::File::Disposition::kCreateAlways) != 0)
        return E_FAIL;
    const std::string zipName = nameOf(zipPath);
    std::vector<ZipEntry> entries;
    std::uint64_t position = 0;
    for (DWORD i = 0; i < files.size(); ++i) {
        const char* path = files[i];
        if (!path || sameNameIgnoringCase(nameOf(path), zipName))
            continue;
        plat::FileStatus status;
        plat::File source;
        // A file whose status or contents cannot be had is left out and the rest are still packed.
        if (plat::fileStatus(path, &status) != 0 ||
            source.open(path, plat::File::kRead, plat::File::kShareRead, plat::File::Disposition::kOpenExisting) != 0)
            continue;
        ZipEntry e;
        e.name = zipEntryName(path);
        e.dosTime = dosTimeOf(status.lastWriteTime);
        e.attributes = status.attributes;
        e.offset = static_cast<std::uint32_t>(position);
        // The checksum and both sizes are still 0 here. This first header holds the place and
        // leaves the file positioned for the data behind it.
        const auto header = localHeader(e);
        if (e.name.empty() || e.name.size() > 0xFFFF || position + header.size() >= kZip64Marker ||
            zip.seek(position) != 0 || zip.write(header.data(), header.size()) != 0 ||
            !deflateInto(zip, source, e)) {
            continue;   // the next entry is written over what this one left
        }
        // Now the checksum and sizes are filled in, and the header goes over the first one without
        // touching the data.
        const auto done = localHeader(e);
        // Ends the whole archive instead of skipping the entry.
        if (zip.seek(position) != 0 || zip.write(done.data(), done.size()) != 0)
            return E_FAIL;
        position += done.size() + e.compressedSize;
        // Later offsets and the directory's own must also fit in 32 bits below the marker.
        if (position >= kZip64Marker)
            return E_FAIL;
        // Added only once its data and final header are written, so the directory never names a
        // skipped file.
        entries.push_back(std::move(e));
    }
    // The central directory and the end record are built in memory and written in one piece behind
    // the last entry.
    std::vector<BYTE> tail;
    for (const ZipEntry& e : entries)
        appendCentral(tail, e);
    // Taken before the end record is appended, because the record states the size of the directory
    // alone.
    const std::size_t directorySize = tail.size();
    // The end record: 4 + 2 + 2 + 2 + 2 + 4 + 4 + 2 bytes, the 22 of kEndSize. The entry count
    // appears twice, for this disk and in total.
    put32(tail, kEndSignature);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, static_cast<std::uint16_t>(entries.size()));
    put16(tail, static_cast<std::uint16_t>(entries.size()));
    put32(tail, static_cast<std::uint32_t>(directorySize));
    put32(tail, static_cast<std::uint32_t>(position));
    put16(tail, 0);
    // The count was cut to 16 bits above, so a larger one is refused here before anything of the
    // tail is written.
    if (entries.size() > 0xFFFF || zip.seek(position) != 0 || zip.write(tail.data(), tail.size()) != 0)
        return E_FAIL;
    zip.close();
    std::error_code error;   // what a failed last entry left after the end record
    std::filesystem::resize_file(plat::nativePath(zipPath), position + tail.size(), error);
    // Unlike in addFileSpec, a failed trim is an error here.
    return error ? E_FAIL : S_OK;
}

// ---- ZIP reading ----------------------------------------------------------------------------

// A ZIP entry name that stays inside the output folder; folders separated by '/'.
bool isConfinedName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos || name.find('\\') != std::string::npos ||
        name.front() == '/' || (name.size() >= 2 && name[1] == ':'))
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        // Looks at one component at a time, so "a/../b" is refused while "a..b/c" passes. For the
        // last component find gives npos, which min turns into the name's length, and the next
        // start then ends the loop.
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Makes the folders of path below prefix, one by one.
bool makeFolders(const std::string& prefix, const std::string& relative)
{
    // Makes only what stands before a slash: "a/b/c.txt" makes a and a/b, while a folder entry
    // "a/b/" makes both of its folders and leaves no file part.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        const std::string folder = prefix + relative.substr(0, slash);
        const DWORD e = plat::createDirectory(folder);
        // A folder that is already there is fine; a plain file of that name is not.
        if (e != 0 && !(e == plat::ERROR_ALREADY_EXISTS && plat::fileAttributes(folder) != plat::kInvalidAttributes &&
                        (plat::fileAttributes(folder) & plat::kAttributeDirectory)))
            return false;
    }
    return true;
}

// Inflates or copies count bytes of the ZIP into the output.
bool unpackStored(plat::File& zip, plat::File& output, std::uint32_t count, Crc32Register& crc, std::uint64_t& size)
{
    std::vector<char> buffer(kChunk);
    while (count) {
        // At most one buffer per round and never more than count, so the reading stops at the
        // entry's end. The checksum and size go back to the caller, who compares them.
        const std::size_t want = std::min<std::size_t>(count, buffer.size());
        if (!readExactly(zip, buffer.data(), want) || output.write(buffer.data(), want) != 0)
            return false;
        crc.add(buffer.data(), want);
        size += want;
        count -= static_cast<std::uint32_t>(want);
    }
    return true;
}

bool unpackDeflated(plat::File& zip, plat::File& output, std::uint32_t count, Crc32Register& crc,
                    std::uint64_t& size, std::uint64_t limit)
{
    z_stream z{};
    // Raw deflate again, the counterpart of deflateInto.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    std::vector<BYTE> in(kChunk), out(kChunk);
    int status = Z_OK;
    bool ok = true;
    while (ok && status != Z_STREAM_END) {
        if (z.avail_in == 0) {
            const std::size_t want = std::min<std::size_t>(count, in.size());
            if (want == 0 || !readExactly(zip, in.data(), want)) {
                ok = false;
                break;
            }
            count -= static_cast<std::uint32_t>(want);
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(want);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            ok = false;
            break;
        }
        const std::size_t n = out.size() - z.avail_out;
        size += n;
        crc.add(out.data(), n);
        // The size is counted before the write, so the block that passes the limit is not written.
        // The limit is the size the directory states, which stops a small entry from filling the
        // disk.
        if (size > limit || (n && output.write(out.data(), n) != 0))
            ok = false;
    }
    inflateEnd(&z);
    return ok;
}

// Sink for imploded ZIP entries. It writes each block straight to the file, so no flush follows
// the run, and its checksum covers the expanded bytes, as ZIP defines it.
struct ExplodeSink {
    plat::File* file;
    std::uint64_t size = 0;
    std::uint64_t limit;
    Crc32Register crc = Crc32Register();
    bool failed = false;
};

void writeExploded(char* buffer, plat::UINT* n, ExplodeSink* s)
{
    s->size += *n;
    // Once set, failed keeps later blocks out of the file, so no data lands behind a gap.
    if (s->failed || s->size > s->limit || s->file->write(buffer, *n) != 0) {
        s->failed = true;
        return;
    }
    s->crc.add(buffer, *n);
}

HRESULT extractZipEntry(plat::File& zip, const ZipEntry& e, std::uint64_t dataEnd, const std::string& prefix,
                        char* work, utlVyxList* names)
{
    // Tested before anything on disk is made, so a refused name leaves no folders behind.
    if (!isConfinedName(e.name) || (e.flags & kFlagEncrypted))
        return VYXUTIL_ARCHIVE_DAMAGED;
    if (prefix.size() + e.name.size() > kMaxPath)
        return VYXUTIL_ARCHIVE_NAME_TOO_LONG;
    if (!makeFolders(prefix, e.name))
        return VYXUTIL_ARCHIVE_DAMAGED;
    if (e.name.back() == '/')
        return S_OK;   // a folder entry: its folder is made
    BYTE local[kLocalSize];
    // The offset comes from the file, so it is tested against dataEnd before the subtraction,
    // which could wrap otherwise. The signature confirms that a local header is really there.
    if (e.offset > dataEnd || dataEnd - e.offset < kLocalSize || zip.seek(e.offset) != 0 ||
        !readExactly(zip, local, sizeof local) || get32(local) != kLocalSignature)
        return VYXUTIL_ARCHIVE_DAMAGED;
    // The local header has its own name and extra lengths, and the extra part may differ from the
    // directory's, so they are read here. An offset of 100 with a name of 8 and an extra of 4 puts
    // the data at 100 + 30 + 8 + 4 = 142.
    const std::uint64_t data = std::uint64_t{e.offset} + kLocalSize + get16(local + 26) + get16(local + 28);
    if (data > dataEnd || dataEnd - data < e.compressedSize || zip.seek(data) != 0)
        return VYXUTIL_ARCHIVE_DAMAGED;
    // An unknown method is refused before the output is opened, as kCreateAlways would empty a
    // file already there.
    if (e.method != kMethodStored && e.method != kMethodDeflate && e.method != kMethodImplode)
        return VYXUTIL_ARCHIVE_DAMAGED;

    const std::string path = prefix + e.name;
    plat::File output;
    if (const DWORD error = output.open(path, plat::File::kWrite | plat::File::kNoFollow, plat::File::kShareNone,
                                        plat::File::Disposition::kCreateAlways))
        return plat::hresultFromWin32(error);
    Crc32Register crc = Crc32Register();
    std::uint64_t size = 0;
    bool ok = false;
    switch (e.method) {
    // Stored data is not compressed, so two different sizes mean damage and nothing is copied.
    case kMethodStored: ok = e.compressedSize == e.size && unpackStored(zip, output, e.compressedSize, crc, size); break;
    case kMethodDeflate: ok = unpackDeflated(zip, output, e.compressedSize, crc, size, e.size); break;
    default: {
        using Routines = KitRoutines<ExplodeSink, writeExploded>;
        KitRun<ExplodeSink> run{{&zip, e.compressedSize}, {&output, 0, e.size}};
        ok = dcl::explode(Routines::read, Routines::write, work, &run) == dcl::kOk && !run.in.failed &&
             !run.out.failed;
        // The sink kept its own checksum and size; they are handed over so that one test below
        // serves all three methods.
        crc = run.out.crc;
        size = run.out.size;
        break;
    }
    }
    // Size and checksum are compared with the directory's values, not the local header's. If
    // anything differs, finishOutput deletes the file.
    return finishOutput(output, ok && size == e.size && ~crc.value() == e.crc, path, names);
}

HRESULT nativeExpand(const char* zipPath, const char* folder, utlVyxList* names)
{
    if (!zipPath)
        return E_FAIL;
    plat::File zip;
    std::uint64_t size = 0;
    if (zip.open(zipPath, plat::File::kRead, plat::File::kShareRead, plat::File::Disposition::kOpenExisting) != 0 ||
        zip.size(&size) != 0)
        return E_FAIL;
    // The end record: the last signature that leaves room for its comment.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxComment));
    std::vector<BYTE> tail(tailSize);
    if (tailSize < kEndSize || zip.seek(size - tailSize) != 0 || !readExactly(zip, tail.data(), tailSize))
        return VYXUTIL_ARCHIVE_DAMAGED;
    // Starts one too high because the loop steps down before it tests. In a 100-byte file the
    // first place tried is 78, where a record without a comment fills bytes 78 to 99.
    std::size_t end = tailSize - kEndSize + 1;
    // Searching from the back finds the last record. The length test passes over a chance
    // signature whose stated comment would run beyond the file's end.
    do {
        --end;
    } while (end > 0 && !(get32(&tail[end]) == kEndSignature && end + kEndSize + get16(&tail[end + 20]) <= tailSize));
    // The loop also stops at 0 without a match, so the signature is tested once more.
    if (get32(&tail[end]) != kEndSignature)
        return VYXUTIL_ARCHIVE_DAMAGED;
    // Turns the place within the tail into an offset in the file.
    const std::uint64_t endOffset = size - tailSize + end;
    const std::uint16_t count = get16(&tail[end + 10]);
    const std::uint32_t directorySize = get32(&tail[end + 12]);
    const std::uint32_t directoryOffset = get32(&tail[end + 16]);
    // The directory must lie wholly before the end record, which also bounds the allocation below
    // by the file's size. Each entry takes at least 46 bytes, so a count of 3 needs a directory of
    // 138 or more.
    if (directoryOffset == kZip64Marker || directoryOffset > endOffset || endOffset - directoryOffset < directorySize ||
        std::uint64_t{count} * kCentralSize > directorySize)
        return VYXUTIL_ARCHIVE_DAMAGED;
    std::vector<BYTE> directory(directorySize);
    if (zip.seek(directoryOffset) != 0 || !readExactly(zip, directory.data(), directory.size()))
        return VYXUTIL_ARCHIVE_DAMAGED;

    WorkBuffer work(dcl::kExplodeWorkSize);
    if (FAILED(work.result()))
        return work.result();
    const std::string prefix = folderPrefix(folder);
    Outcome outcome;
    std::size_t at = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        const BYTE* p = directory.data() + at;
        // at never passes the directory's size, so the subtraction cannot wrap.
        if (directory.size() - at < kCentralSize || get32(p) != kCentralSignature) {
            outcome.fail(VYXUTIL_ARCHIVE_DAMAGED);
            break;
        }
        const std::size_t nameLength = get16(p + 28), extra = get16(p + 30), comment = get16(p + 32);
        // The three lengths vary per entry, and the next entry can be found only if all of them
        // fit. If they do not, the loop ends, though files already extracted stay.
        if (directory.size() - at - kCentralSize < nameLength + extra + comment) {
            outcome.fail(VYXUTIL_ARCHIVE_DAMAGED);
            break;
        }
        ZipEntry e;
        e.flags = get16(p + 8);
        e.method = get16(p + 10);
        e.dosTime = get32(p + 12);
        e.crc = get32(p + 16);
        e.compressedSize = get32(p + 20);
        e.size = get32(p + 24);
        e.offset = get32(p + 42);
        e.name.assign(reinterpret_cast<const char*>(p + kCentralSize), nameLength);
        // Moved on before the entry is judged, so the continue below and a failed extraction both
        // lead to the next entry.
        at += kCentralSize + nameLength + extra + comment;
        if (e.compressedSize == kZip64Marker || e.size == kZip64Marker || e.offset == kZip64Marker) {
            outcome.fail(VYXUTIL_ARCHIVE_DAMAGED);
            continue;
        }
        // The directory's start is passed as the end of the data, so an entry that reaches into
        // the directory counts as damaged. A failure is noted and the remaining entries are still
        // tried.
        if (const HRESULT hr = extractZipEntry(zip, e, directoryOffset, prefix, work.get(), names); FAILED(hr))
            outcome.fail(hr);
    }
    return outcome.hr;
}

} // namespace

HRESULT vyxutil_zipAddFileSpec(const char* archive, const char* spec, int createNew)
{
    return vyxutil_internal::guarded(E_OUTOFMEMORY, [&] { return addFileSpec(archive, spec, createNew); });
}

// Same work as vyxutil_zipAddFileSpec; the first argument is ignored.
HRESULT vyxutil_zipVbAddFileSpec(void*, const char* archive, const char* spec, int createNew)
{
    return vyxutil_internal::guarded(E_OUTOFMEMORY, [&] { return addFileSpec(archive, spec, createNew); });
}

HRESULT vyxutil_zipExpand(const char* archive, const char* folder, utlVyxList* names)
{
    return vyxutil_internal::guarded(E_OUTOFMEMORY, [&] { return expandArchive(archive, folder, names); });
}

// archiveName opens no file: it must not be empty, and it serves to leave out a file of the same
// name.
HRESULT archive::addFileSpecInMemory(std::string* archive, const char* archiveName, const char* spec)
{
    return vyxutil_internal::guarded(E_OUTOFMEMORY, [&] { return appendFileSpecInMemory(archive, archiveName, spec); });
}

HRESULT archive::expandInMemory(const void* archive, std::size_t size, const char* folder, utlVyxList* names)
{
    return expandInMemory(archive, size, folder, names, BeforeMaking{});
}

HRESULT archive::expandInMemory(const void* archive, std::size_t size, const char* folder, utlVyxList* names,
                                const BeforeMaking& beforeMaking)
{
    // A null pointer is accepted with size 0, which then counts as an empty archive and succeeds.
    if (archive == nullptr && size != 0)
        return E_FAIL;
    return vyxutil_internal::guarded(E_OUTOFMEMORY, [&] {
        // Holds the read position for this one call. The ByteSource made from it keeps only a
        // pointer, so it must live until the expansion returns.
        MemoryArchive memory{static_cast<const char*>(archive), size};
        return expandArchiveFrom(memory, size, folder, names, &beforeMaking);
    });
}

HRESULT vyxutil_zipNativeAddFileSpec(const char* zip, const char* spec, int overwrite)
{
    return vyxutil_internal::guarded(E_OUTOFMEMORY, [&] { return nativeAddFileSpec(zip, spec, overwrite); });
}

HRESULT vyxutil_zipNativeExpand(const char* zip, const char* folder, utlVyxList* names)
{
    return vyxutil_internal::guarded(E_OUTOFMEMORY, [&] { return nativeExpand(zip, folder, names); });
}
