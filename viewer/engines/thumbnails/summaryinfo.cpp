// viewer/engines/thumbnails/summaryinfo.cpp — the Summary Information property
// set written and read back, every offset checked against the bytes.

#include "viewer/engines/thumbnails/summaryinfo.h"

#include "platform/comref.h"
#include "platform/storage.h"

#include <chrono>
#include <cstring>

namespace thumbs {
namespace {

// Turns a SummaryInfo into the bytes of a property set and back, and moves those bytes through a
// compound file. The file functions open the root storage and hand it to the stream functions,
// which call encode or decode. Only writeSummaryFile commits, so a direct caller of
// writeSummaryStream must commit its own storage. encode and decode share the identifier tables
// below, which run in step with the arrays of SummaryInfo; reordering one without the other would
// file values under the wrong property.
constexpr std::uint8_t kSummaryFormat[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                             0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// The 28-byte header and one 20-byte section entry (16 bytes of format identifier, 4 of offset)
// come first: 28 + 20 = 48.
constexpr std::uint32_t kSectionOffset = 48;
constexpr std::uint32_t kTypeString = 30, kTypeTime = 64, kTypeCount = 3, kTypeClipboard = 71;
constexpr std::uint32_t kMetafilePicture = 3;
// The system version: 10.0 in the low word, 2 in the high one.
constexpr std::uint32_t kSystemVersion = 0x0002000A;

// Property identifiers of the strings (in the order of SummaryInfo::strings),
// the times and the counts; the thumbnail is 17.
constexpr std::uint32_t kStringIds[9] = {2, 3, 4, 5, 6, 7, 8, 9, 18};
constexpr std::uint32_t kTimeIds[4] = {10, 11, 12, 13};
constexpr std::uint32_t kCountIds[3] = {14, 15, 16};
constexpr std::uint32_t kThumbnailId = 17;
// Index into times, not a property identifier: kTimeIds[2] is 12.
constexpr std::size_t kCreated = 2;

// Low byte first, whatever the machine's own order; bits above the low 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Reads the bytes at offsets that may lie anywhere: false past the end.
struct Reader {
    const std::vector<std::uint8_t>& bytes;
    // Subtracts instead of adding, so a huge n cannot wrap around. With 10 bytes, at 8 and n 4,
    // the test is 4 <= 2 and fails.
    bool has(std::size_t at, std::size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
    bool u32(std::size_t at, std::uint32_t& v) const
    {
        if (!has(at, 4))
            return false;
        // The top byte is widened to unsigned before its shift, since a value of 128 or more would
        // otherwise be shifted into the sign bit of an int.
        v = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
        return true;
    }
    bool u16(std::size_t at, std::uint32_t& v) const
    {
        if (!has(at, 2))
            return false;
        v = bytes[at] | bytes[at + 1] << 8;
        return true;
    }
};

constexpr OLECHAR kStreamName[] = u"\u0005SummaryInformation";
// A summary larger than this is no summary of a thumbnail file.
constexpr std::uint64_t kLargestSummary = 16u << 20;

} // namespace

// A missing stream is a success with found false, so callers must look at found as well as at the
// result.
std::int32_t readSummaryStream(IStorage* storage, SummaryInfo& info, bool& found)
{
    found = false;
    plat::ComRef<plat::IStream> stream;
    HRESULT hr = storage->OpenStream(kStreamName, nullptr, plat::STGM_READ | plat::STGM_SHARE_EXCLUSIVE, 0, &stream.p);
    if (hr == plat::STG_E_FILENOTFOUND)
        return S_OK;
    if (FAILED(hr))
        return hr;
    STATSTG stat{};
    if (FAILED(hr = stream->Stat(&stat, plat::STATFLAG_NONAME)))
        return hr;
    // The size comes from the file, so it is bounded before it decides how much memory is
    // allocated.
    if (stat.cbSize > kLargestSummary)
        return plat::STG_E_DOCFILECORRUPT;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.cbSize));
    ULONG done = 0;
    if (!bytes.empty() && FAILED(hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &done)))
        return hr;
    // A read may deliver fewer bytes than asked; the rest is cut off so that decode does not take
    // the zero fill for data.
    bytes.resize(done);
    found = true;
    // The result of decode is not passed on: found tells that the stream was there and read, even
    // if it is too short for a header and info stays as it was.
    info.decode(bytes);
    return S_OK;
}

std::int32_t writeSummaryStream(IStorage* storage, const SummaryInfo& info)
{
    plat::ComRef<plat::IStream> stream;
    HRESULT hr = storage->OpenStream(kStreamName, nullptr, plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0,
                                     &stream.p);
    if (FAILED(hr))
        hr = storage->CreateStream(kStreamName, plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE | plat::STGM_CREATE,
                                   0, 0, &stream.p);
    const std::vector<std::uint8_t> bytes = info.encode();
    ULONG done = 0;
    // Runs for an opened and a new stream alike, so the write starts at byte 0 in both cases.
    if (SUCCEEDED(hr))
        hr = stream->Seek(0, plat::STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr))
        hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
    // A short write can come with a success code, so the count is compared too and turned into a
    // failure.
    if (SUCCEEDED(hr) && done != bytes.size())
        hr = plat::STG_E_WRITEFAULT;
    return hr;
}

std::int32_t readSummaryFile(const char* path, SummaryInfo& info, bool& found)
{
    found = false;
    plat::ComRef<IStorage> root;
    HRESULT hr = plat::openDocfile(path, plat::STGM_TRANSACTED | plat::STGM_READ | plat::STGM_SHARE_DENY_WRITE,
                                   &root.p);
    if (FAILED(hr))
        return hr;
    return readSummaryStream(root.p, info, found);
}

std::int32_t writeSummaryFile(const char* path, const SummaryInfo& info)
{
    const DWORD mode = plat::STGM_TRANSACTED | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE;
    plat::ComRef<IStorage> root;
    HRESULT hr = plat::openDocfile(path, mode, &root.p);
    // Only a missing file is created. Any other failure to open, such as a sharing conflict, is
    // returned and the existing file is left alone.
    if (hr == plat::STG_E_FILENOTFOUND)
        hr = plat::createDocfile(path, mode, &root.p);
    if (FAILED(hr))
        return hr;
    hr = writeSummaryStream(root.p, info);
    // The root is transacted, so the stream just written is not in the file until this commit. The
    // flag makes the commit fail if someone else has changed the storage since it was opened.
    if (SUCCEEDED(hr))
        hr = root->Commit(plat::STGC_ONLYIFCURRENT);
    if (FAILED(hr))
        root->Revert();
    return hr;
}

std::uint64_t fileTimeNow()
{
    using namespace std::chrono;
    // Dividing nanoseconds by 100 gives file time ticks; the constant added next is the number of
    // ticks from 1601 to 1970.
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return static_cast<std::uint64_t>(since1970) + 116444736000000000ull;
}

// Values are gathered in a buffer of their own while pairs records where each one starts, because
// the table of pairs precedes the values in the section. Empty strings, zero times and zero counts
// are left out, so they cannot be told from absent properties when read back.
std::vector<std::uint8_t> SummaryInfo::encode() const
{
    std::vector<std::uint8_t> out;
    put16(out, 0xFFFE);
    put16(out, 0);
    put32(out, kSystemVersion);
    out.insert(out.end(), classId.begin(), classId.end());
    put32(out, 1);
    out.insert(out.end(), std::begin(kSummaryFormat), std::end(kSummaryFormat));
    put32(out, kSectionOffset);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;   // identifier, offset from the section
    std::vector<std::uint8_t> values;
    std::size_t count = 0;
    for (const std::string& s : strings)
        count += !s.empty();
    for (std::uint64_t t : times)
        count += t != 0;
    for (std::uint32_t c : counts)
        count += c != 0;
    // The thumbnail is counted when its bytes are there to be written.
    count += !metafile.empty();
    // Offsets count from the section's start: 8 bytes of size and count, then 8 per pair. With two
    // properties the first value lies at 8 + 16 = 24. The count must therefore match the calls of
    // begin below exactly, or every offset is off.
    const std::size_t valuesStart = 8 + 8 * count;
    auto begin = [&](std::uint32_t id, std::uint32_t type) {
        pairs.emplace_back(id, static_cast<std::uint32_t>(valuesStart + values.size()));
        put32(values, type);
    };
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (strings[i].empty())
            continue;
        begin(kStringIds[i], kTypeString);
        // The length includes the closing zero but not the padding. "abcd" is stored with length 5
        // and takes 8 bytes, which keeps the next value on a multiple of 4.
        put32(values, static_cast<std::uint32_t>(strings[i].size() + 1));
        values.insert(values.end(), strings[i].begin(), strings[i].end());
        values.push_back(0);
        while (values.size() % 4)
            values.push_back(0);
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!times[i])
            continue;
        begin(kTimeIds[i], kTypeTime);
        put32(values, static_cast<std::uint32_t>(times[i]));
        put32(values, static_cast<std::uint32_t>(times[i] >> 32));
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (!counts[i])
            continue;
        begin(kCountIds[i], kTypeCount);
        put32(values, counts[i]);
    }
    if (!metafile.empty()) {
        begin(kThumbnailId, kTypeClipboard);
        put32(values, kMetafilePicture);
        // Counts the four 16-bit fields that follow as well as the metafile: 108 for 100 bytes of
        // metafile.
        put32(values, static_cast<std::uint32_t>(8 + metafile.size()));
        put16(values, static_cast<std::uint32_t>(mapMode));
        put16(values, static_cast<std::uint32_t>(xExtent));
        put16(values, static_cast<std::uint32_t>(yExtent));
        put16(values, 0);   // a handle means nothing in a file
        values.insert(values.end(), metafile.begin(), metafile.end());
    }
    put32(out, static_cast<std::uint32_t>(valuesStart + values.size()));
    put32(out, static_cast<std::uint32_t>(pairs.size()));
    for (const auto& [id, offset] : pairs) {
        put32(out, id);
        put32(out, offset);
    }
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

bool SummaryInfo::decode(const std::vector<std::uint8_t>& bytes)
{
    const Reader r{bytes};
    std::uint32_t sections = 0;
    if (!r.has(0, 28) || !r.u32(24, sections))
        return false;
    std::memcpy(classId.data(), bytes.data() + 8, 16);
    std::size_t section = 0;
    bool found = false;
    // The section count is not trusted to be sensible; the loop ends at the first entry that runs
    // past the bytes.
    for (std::uint32_t i = 0; i < sections && !found; ++i) {
        const std::size_t entry = 28 + std::size_t{i} * 20;
        std::uint32_t offset = 0;
        if (!r.u32(entry + 16, offset))
            break;
        // The offset was just read from entry + 16, so the 16 bytes before it are known to be
        // there.
        if (std::memcmp(bytes.data() + entry, kSummaryFormat, 16) == 0) {
            section = offset;
            found = true;
        }
    }
    // Still a success: the class identifier has been taken over and all other members keep their
    // values.
    if (!found)
        return true;
    std::uint32_t size = 0, count = 0;
    if (!r.u32(section, size) || !r.u32(section + 4, count))
        return true;
    // Where a property's value starts (after its type), or 0 when absent.
    auto valueOf = [&](std::uint32_t id) -> std::size_t {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t pid = 0, offset = 0;
            if (!r.u32(section + 8 + std::size_t{i} * 8, pid) || !r.u32(section + 12 + std::size_t{i} * 8, offset))
                return 0;
            // The first pair with the identifier decides. The 8 bytes checked are the type and the
            // first 4 of the value, and the result is at least 4, so 0 is free to mean absent.
            if (pid == id)
                return r.has(section + offset, 8) ? section + offset + 4 : 0;
        }
        return 0;
    };
    SummaryInfo read;
    // The final move replaces every member, so the class identifier must be carried into the new
    // object first.
    read.classId = classId;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::uint32_t length = 0;
        const std::size_t at = valueOf(kStringIds[i]);
        if (at && r.u32(at, length) && r.has(at + 4, length)) {
            const char* text = reinterpret_cast<const char*>(bytes.data() + at + 4);
            // Stops at the first zero within the stored length, which drops the terminator and
            // also copes with text that has none.
            read.strings[i].assign(text, strnlen(text, length));
        }
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::uint32_t low = 0, high = 0;
        const std::size_t at = valueOf(kTimeIds[i]);
        if (at && r.u32(at, low) && r.u32(at + 4, high))
            read.times[i] = std::uint64_t{high} << 32 | low;
    }
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (const std::size_t at = valueOf(kCountIds[i]))
            r.u32(at, read.counts[i]);
    std::uint32_t format = 0, length = 0, mode = 0, x = 0, y = 0;
    // The stored length starts counting at at + 8. A length of 108 puts the metafile at at + 16 to
    // at + 116, 100 bytes; a length below 8 could not hold the fields and would wrap in length -
    // 8.
    if (const std::size_t at = valueOf(kThumbnailId);
        at && r.u32(at, format) && format == kMetafilePicture && r.u32(at + 4, length) && length >= 8 &&
        r.u16(at + 8, mode) && r.u16(at + 10, x) && r.u16(at + 12, y) && r.has(at + 16, length - 8)) {
        read.mapMode = static_cast<std::int32_t>(mode);
        read.xExtent = static_cast<std::int32_t>(x);
        read.yExtent = static_cast<std::int32_t>(y);
        read.metafile.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 16),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    }
    if (read.times[kCreated] == 0)
        read.times[kCreated] = fileTimeNow();
    *this = std::move(read);
    return true;
}

} // namespace thumbs
