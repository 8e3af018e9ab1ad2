// core/util/zipvariant.cpp — compressed byte-array variants.

#include "core/util/zipvariant.h"

#include "core/util/implode.h"
#include "core/util/memory.h"
#include "platform/bytearray.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr const std::uint8_t (&kMagic)[16] = kVyxCompressedMagic;
constexpr std::uint32_t kFormatVersion = 0x00010000;
constexpr std::uint32_t kVariantHeaderSize = 36;
constexpr plat::UINT kWorkSize = 65536;

struct VariantHeader {
    std::uint8_t magic[16];
    std::uint32_t version;
    std::uint32_t headerSize;
    std::uint32_t totalLength;
    std::uint32_t expandedLength;
    std::uint32_t check;
};
static_assert(sizeof(VariantHeader) == kVariantHeaderSize);

// Eight tables: the first is the byte-at-a-time table; table k advances a
// byte through k further zero bytes, so that eight bytes are taken per step.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeCrcTables()
{
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
    return tables;
}
constexpr auto kCrcTables = makeCrcTables();
constexpr const std::array<std::uint32_t, 256>& kCrcTable = kCrcTables[0];

// The kit's work buffer: one per thread, kept between calls. The kit sets up
// all its state itself, so the buffer is neither cleared nor freed per call.
class VariantWorkBuffer {
public:
    VariantWorkBuffer()
    {
        Slot& slot = threadSlot();
        if (!slot.busy) {   // a nested call (never made today) gets a buffer of its own
            if (!slot.block)
                slot.block.reset(new (std::nothrow) char[kWorkSize]);
            slot_ = &slot;
            slot.busy = true;
            block_ = slot.block.get();
        } else {
            own_.reset(new (std::nothrow) char[kWorkSize]);
            block_ = own_.get();
        }
    }
    ~VariantWorkBuffer()
    {
        if (slot_)
            slot_->busy = false;
    }
    VariantWorkBuffer(const VariantWorkBuffer&) = delete;
    VariantWorkBuffer& operator=(const VariantWorkBuffer&) = delete;
    char* get() { return block_; }

private:
    struct Slot {
        std::unique_ptr<char[]> block;
        bool busy = false;
    };
    static Slot& threadSlot()
    {
        thread_local Slot slot;
        return slot;
    }
    Slot* slot_ = nullptr;
    std::unique_ptr<char[]> own_;
    char* block_ = nullptr;
};

// A byte buffer that grows without clearing what it gains: every byte that is
// read from it was written first.
class ZipSinkBytes {
public:
    explicit ZipSinkBytes(std::size_t size) : data_(new BYTE[std::max<std::size_t>(size, 1)]), size_(size) {}
    BYTE* data() { return data_.get(); }
    std::size_t size() const { return size_; }
    // Grows to size, keeping the first `keep` bytes.
    void grow(std::size_t size, std::size_t keep)
    {
        std::unique_ptr<BYTE[]> bigger(new BYTE[size]);
        std::memcpy(bigger.get(), data_.get(), keep);
        data_ = std::move(bigger);
        size_ = size;
    }

private:
    std::unique_ptr<BYTE[]> data_;
    std::size_t size_;
};

// Source and sink of one kit run. The sink grows by doubling, as the output
// size is only known at the end.
struct Pump {
    const BYTE* in;
    std::size_t inLeft;
    ZipSinkBytes out;
    std::size_t outUsed;
    Crc32Register crc;
    bool checkInput;    // expansion checks what it reads, compression what it writes
    // The most the run may write: an expansion the length its header states,
    // so that a small stream of repeats cannot make gigabytes of output.
    std::size_t outLimit = plat::kSafeArrayMaxBytes;
    bool failed = false;
};

plat::UINT readChunk(char* buffer, plat::UINT* size, void* param)
{
    auto* p = static_cast<Pump*>(param);
    // A run whose output failed reads no further: the kit meets the end of
    // its input and stops, rather than expanding the rest for nothing.
    const std::size_t n = p->failed ? 0 : std::min<std::size_t>(*size, p->inLeft);
    std::memcpy(buffer, p->in, n);
    if (p->checkInput)
        p->crc.add(p->in, n);
    p->in += n;
    p->inLeft -= n;
    return static_cast<plat::UINT>(n);
}

void writeChunk(char* buffer, plat::UINT* size, void* param)
{
    auto* p = static_cast<Pump*>(param);
    if (p->failed)
        return;
    if (*size > p->outLimit - p->outUsed) {
        p->failed = true;
        return;
    }
    try {
        std::size_t capacity = std::max<std::size_t>(p->out.size(), 64);
        while (p->outUsed + *size > capacity)
            capacity *= 2;
        capacity = std::min(capacity, p->outLimit);   // never past what the run may write
        if (capacity > plat::kSafeArrayMaxBytes) {
            p->failed = true;
            return;
        }
        // A larger sink is made while the thread's budget, if any, has room.
        if (UtlMemBudget* budget = UtlMemBudget::current();
            capacity != p->out.size() && budget && !budget->take(capacity)) {
            p->failed = true;
            return;
        }
        if (capacity != p->out.size())
            p->out.grow(capacity, p->outUsed);
    } catch (...) {
        p->failed = true;
        return;
    }
    std::memcpy(p->out.data() + p->outUsed, buffer, *size);
    if (!p->checkInput)
        p->crc.add(buffer, *size);
    p->outUsed += *size;
}

// The last few results of one direction on this thread. One command turns
// the same record into its compressed form, and the same form back, several
// times on its way (the session record with every command, a reply expanded
// by each layer it passes); a result met again is taken from here. The kit's
// output depends on its input alone, so the bytes are those a new run gives.
class ZipRecentResults {
public:
    const std::vector<BYTE>* find(const BYTE* in, std::size_t n) const
    {
        for (const Entry& e : entries_)
            if (e.in.size() == n && n != 0 && std::memcmp(e.in.data(), in, n) == 0)
                return &e.out;
        return nullptr;
    }
    void remember(const BYTE* in, std::size_t n, const BYTE* out, std::size_t outSize)
    {
        if (n > kLargest || outSize > kLargest * 2)
            return;
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        e.in.assign(in, in + n);
        e.out.assign(out, out + outSize);
    }

private:
    static constexpr std::size_t kLargest = 64 * 1024;   // records; larger lists are not kept
    struct Entry {
        std::vector<BYTE> in;
        std::vector<BYTE> out;
    };
    // Four were too few: the other records of a document command pushed the
    // session record out before its next use.
    std::array<Entry, 16> entries_;
    std::size_t next_ = 0;
};

HRESULT replaceWithCompressed(VARIANT* value, const BYTE* bytes, std::size_t n)
{
    const HRESULT hr = plat::replaceWithByteArray(value, bytes, n);
    if (hr == E_OUTOFMEMORY) {
        plat::VariantClear(value);   // the array could not be made after all
        return E_OUTOFMEMORY;
    }
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

ZipRecentResults& recentCompressed()
{
    thread_local ZipRecentResults recent;
    return recent;
}

ZipRecentResults& recentExpanded()
{
    thread_local ZipRecentResults recent;
    return recent;
}

} // namespace

void Crc32Register::add(const void* bytes, std::size_t n)
{
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t c = value_;
    for (; n >= 8; n -= 8, b += 8) {
        const std::uint32_t low = c ^ (std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                       std::uint32_t{b[3]} << 24);
        c = kCrcTables[7][low & 0xFF] ^ kCrcTables[6][(low >> 8) & 0xFF] ^ kCrcTables[5][(low >> 16) & 0xFF] ^
            kCrcTables[4][low >> 24] ^ kCrcTables[3][b[4]] ^ kCrcTables[2][b[5]] ^ kCrcTables[1][b[6]] ^
            kCrcTables[0][b[7]];
    }
    for (; n > 0; --n, ++b)
        c = kCrcTable[(c ^ *b) & 0xFF] ^ (c >> 8);
    value_ = c;
}

HRESULT vyxutil_zipCompressVariantSafearray(VARIANT* value)
{
    if (!plat::isNonEmptyByteArray(value))
        return E_FAIL;
    const auto source = plat::bytesOf(value);
    try {
        if (const std::vector<BYTE>* known = recentCompressed().find(source.data(), source.size()))
            return replaceWithCompressed(value, known->data(), known->size());
        VariantWorkBuffer work;
        if (!work.get())
            return E_FAIL;
        Pump pump{source.data(), source.size(), ZipSinkBytes(source.size() + kVariantHeaderSize),
                  kVariantHeaderSize, Crc32Register{}, false};
        plat::UINT type = dcl::kBinary, dictionary = dcl::kDictionary4096;
        if (dcl::implodeRecords(readChunk, writeChunk, work.get(), &pump, &type, &dictionary) != dcl::kOk || pump.failed)
            return E_FAIL;

        VariantHeader header;
        std::memcpy(header.magic, kMagic, sizeof kMagic);
        header.version = kFormatVersion;
        header.headerSize = kVariantHeaderSize;
        header.totalLength = static_cast<std::uint32_t>(pump.outUsed);
        header.expandedLength = static_cast<std::uint32_t>(source.size());
        header.check = pump.crc.value();
        std::memcpy(pump.out.data(), &header, sizeof header);
        recentCompressed().remember(source.data(), source.size(), pump.out.data(), pump.outUsed);

        return replaceWithCompressed(value, pump.out.data(), pump.outUsed);
    } catch (...) {
        return E_FAIL;
    }
}

namespace {
thread_local UtlByteBudget* expansionBudget = nullptr;
} // namespace

ZipExpansionBudget::ZipExpansionBudget(std::size_t bytes) : UtlByteBudget(bytes, expansionBudget) {}

HRESULT vyxutil_zipExpandVariantSafearray(VARIANT* destination, const VARIANT* source)
{
    return vyxutil_zipExpandVariantSafearrayAtMost(destination, source, plat::kSafeArrayMaxBytes);
}

HRESULT vyxutil_zipExpandVariantSafearrayAtMost(VARIANT* destination, const VARIANT* source, std::size_t most)
{
    if (!destination || !plat::isNonEmptyByteArray(source))
        return E_FAIL;
    const auto stream = plat::bytesOf(source);
    VariantHeader header;
    if (stream.size() < kVariantHeaderSize)
        return E_FAIL;
    std::memcpy(&header, stream.data(), sizeof header);
    if (header.headerSize != kVariantHeaderSize || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0)
        return E_FAIL;
    // What the value's kind cannot hold, or the thread's budgets have no room
    // for, is not expanded at all: the expansion stops at the stated length.
    // A memory budget pays for the array the expansion ends in here, and for
    // the buffers the expansion fills on its way as they are made.
    if (header.expandedLength > most || (expansionBudget && !expansionBudget->take(header.expandedLength)))
        return E_FAIL;
    if (UtlMemBudget* budget = UtlMemBudget::current(); budget && !budget->take(header.expandedLength))
        return E_FAIL;
    try {
        if (const std::vector<BYTE>* known = recentExpanded().find(stream.data(), stream.size()))
            return plat::replaceWithByteArray(destination, known->data(), known->size());
        VariantWorkBuffer work;
        if (!work.get())
            return E_FAIL;
        // The stated length bounds the output and sizes the first buffer; a
        // damaged header cannot make that buffer larger than the stream could
        // plausibly expand to.
        const std::size_t expected = std::min<std::size_t>(header.expandedLength, stream.size() * 64 + 1024);
        if (UtlMemBudget* budget = UtlMemBudget::current(); budget && !budget->take(expected))
            return E_FAIL;
        Pump pump{stream.data() + kVariantHeaderSize, stream.size() - kVariantHeaderSize, ZipSinkBytes(expected), 0,
                  Crc32Register{}, true, header.expandedLength};
        if (dcl::explode(readChunk, writeChunk, work.get(), &pump) != dcl::kOk || pump.failed)
            return E_FAIL;
        // The register covers every compressed byte, also any the kit did not
        // need to read once it met the end of the stream.
        pump.crc.add(pump.in, pump.inLeft);
        if (pump.crc.value() != header.check)
            return E_FAIL;
        recentExpanded().remember(stream.data(), stream.size(), pump.out.data(), pump.outUsed);
        // Made straight in the destination: its old content is cleared only
        // once the new array exists, and the source (which may be the
        // destination) is read no more.
        return plat::replaceWithByteArray(destination, pump.out.data(), pump.outUsed);
    } catch (...) {
        return E_FAIL;
    }
}
