// imaging/jpeg/jpegtables.cpp — the records of an instance, the Huffman code
// and quick-decode tables, and the large buffer blocks with their free lists.

#include "imaging/jpeg/jpegcodec.h"
#include "imaging/jpeg/jpegentropy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vexajpg {

namespace {

// Allocates the records of a codec instance, turns Huffman counts and symbols into codes and
// lookup tables, and recycles buffer blocks. setupHuffmanTable does the table work in a fixed
// order: codes go into ept first, then the 8-bit lookups and the quick entries are filled from
// them, and the fast table comes last, once the checks have passed. Blocks move between callers
// and two free lists, while in.allBlocks records each one from its allocation on.
// freeInstanceRecords therefore releases blocks through that record alone, after the frame's
// components and scans.
template <class T>
T* allocateRecord(Instance& in, std::uint16_t code)
{
    T* p = new (std::nothrow) T{};
    if (!p)
        fail(in, code);
    return p;
}

} // namespace

JPEG_TBLS* newTableSet(Instance& in)
{
    auto* t = allocateRecord<JPEG_TBLS>(in, 0x7376);
    // The JPEG defaults for arithmetic coding: DC bounds L = 0 and U = 1 packed as 0x10, and Kx =
    // 5 for AC.
    std::memset(t->dcConditioning, 0x10, sizeof t->dcConditioning);
    std::memset(t->acConditioning, 5, sizeof t->acConditioning);
    return t;
}

HUFF_TBL* newHuffmanTable(Instance& in)
{
    return allocateRecord<HUFF_TBL>(in, 0x7377);
}

COMP_DESCR* newComponent(Instance& in)
{
    return allocateRecord<COMP_DESCR>(in, 0x7374);
}

SCCOMP_DESCR* newScanComponent(Instance& in)
{
    return allocateRecord<SCCOMP_DESCR>(in, 0x7370);
}

C_SCAN_HDR* newScan(Instance& in)
{
    return allocateRecord<C_SCAN_HDR>(in, 0x7371);
}

// An instance has one frame: a second call returns the existing record with its contents
// untouched. The other new... functions attach nothing to the instance, so their caller must link
// the record.
FRAME_HDR* newFrame(Instance& in)
{
    if (!in.frame)
        in.frame = allocateRecord<FRAME_HDR>(in, 0x7375);
    return in.frame;
}

// ---- Huffman tables --------------------------------------------------------

namespace {

// Each quick entry may be claimed once. False means that two codes cover the same 8-bit prefix,
// which the callers report as 0xCC0.
bool fill(QuickEntry& e, std::uint8_t flagsAndLength, std::uint8_t symbol, std::int16_t value)
{
    if (e.flagsAndLength != kQuickUnfilled)
        return false;
    e = {flagsAndLength, symbol, value};
    return true;
}

// Fills the quick entries of one symbol with its code.
std::uint16_t fillSymbol(HUFF_TBL& t, bool ac, int symbol, int code, int length)
{
    // A code of 9 to 16 bits claims only its 8-bit prefix: code 0x3F5 of length 10 goes to index
    // 0x3F5 >> 2 = 0xFD. Long codes with the same prefix share that entry, but a short code
    // already there is a clash.
    if (length > 8) {
        QuickEntry& e = t.quick[code >> (length - 8)];
        if (e.flagsAndLength == kQuickUnfilled)
            e = {kQuickLongCode | 8, 0, static_cast<std::int16_t>(code >> (length - 8))};
        else if ((e.flagsAndLength & 0xC0) != kQuickLongCode)
            return 0xCC0;
        return 0;
    }
    // A short code owns each index that begins with its bits: code 101 of length 3 has spare = 5
    // and fills entries 160 to 191.
    const int spare = 8 - length;
    const int first = code << spare;
    auto special = [&](std::uint8_t kind) -> std::uint16_t {
        for (int i = 0; i < (1 << spare); ++i)
            if (!fill(t.quick[first + i], static_cast<std::uint8_t>(kQuickSpecial | length), kind, kind == kQuickZrl ? 16 : 0))
                return 0xCC0;
        return 0;
    };
    // A DC symbol is itself the number of extra bits; an AC symbol holds the zero run in its high
    // four bits and that number in the low four.
    int run = 0, size = symbol;
    if (ac) {
        if (symbol == 0x00)
            return special(kQuickEob);
        if (symbol == 0xF0)
            return special(kQuickZrl);
        run = symbol >> 4;
        size = symbol & 15;
        if (size == 0)   // no such symbol: its code leads nowhere
            return special(kQuickAllOnes);
    }
    // Size 16 exceeds any spare, so without this case it would fall through to the entries that
    // ask for extra bits.
    if (!ac && size == 16) {   // a difference of 32768, without extra bits
        for (int i = 0; i < (1 << spare); ++i)
            if (!fill(t.quick[first + i], static_cast<std::uint8_t>(length), 0, static_cast<std::int16_t>(0x8000)))
                return 0xCC0;
        return 0;
    }
    // The extra bits fit in the same 8-bit look, so the entry holds the finished value and the
    // total length. With length 3 and size 2, i >> 3 picks the two extra bits and the entry
    // consumes 5 bits.
    if (size <= spare) {
        for (int i = 0; i < (1 << spare); ++i) {
            const int bits = size ? i >> (spare - size) : 0;
            const int value = size ? extendBits(static_cast<unsigned>(bits), size) : 0;
            if (!fill(t.quick[first + i], static_cast<std::uint8_t>(length + size), static_cast<std::uint8_t>(run),
                      static_cast<std::int16_t>(value)))
                return 0xCC0;
        }
        return 0;
    }
    // Too few bits remain in the look: the entry carries the size in place of the value, and the
    // extra bits are still to be read.
    for (int i = 0; i < (1 << spare); ++i)
        if (!fill(t.quick[first + i], static_cast<std::uint8_t>(kQuickExtraBits | length), static_cast<std::uint8_t>(run),
                  static_cast<std::int16_t>(size)))
            return 0xCC0;
    return 0;
}

// The sequential decoder's wider table, once the codes are known good:
// every code of at most kFastBits bits but those the quick table's slow
// path must judge (symbols without a meaning, a DC difference of 32768).
void fillFastTable(HUFF_TBL& t, bool ac, int symbolCount)
{
    // Zero marks an index that this table does not resolve; a filled entry holds at least its code
    // length.
    std::fill(std::begin(t.fast), std::end(t.fast), 0u);
    for (int symbol = 0; symbol < symbolCount && symbol < 256; ++symbol) {
        const HCODE& c = t.ept[symbol];
        if (c.length == 0 || c.length > kFastBits)
            continue;
        const int spare = kFastBits - c.length;
        const int first = c.code << spare;
        int run = 0, size = symbol;
        std::uint32_t kind = kFastFinal;
        if (ac) {
            run = symbol >> 4;
            size = symbol & 15;
            // 0xF0 is kept as a final entry with run 15 and value 0, which together make its
            // sixteen zeros; the quick table stores 16 for it instead.
            if (symbol == 0x00)
                kind = kFastEob;
            else if (size == 0 && symbol != 0xF0)
                continue;
        } else if (size > 15) {
            continue;
        }
        for (int i = 0; i < (1 << spare); ++i) {
            // Layout: bits to consume at the bottom, the run from bit 8, and the value or the
            // extra-bit count from bit 16.
            std::uint32_t e = static_cast<std::uint32_t>(c.length) | static_cast<std::uint32_t>(run) << 8 | kind;
            if (kind == kFastFinal && size > 0) {
                if (size <= spare) {
                    const int value = extendBits(static_cast<unsigned>(i >> (spare - size)), size);
                    // Adding the size makes the low part count code and extra bits together. A
                    // negative value keeps its low 16 bits in the upper half: -3 becomes
                    // 0xFFFD0000.
                    e += static_cast<std::uint32_t>(size) | static_cast<std::uint32_t>(value) << 16;
                } else {
                    // Without the final flag the upper half is the number of extra bits still to
                    // be read, not a value.
                    e = (e & ~kFastFinal) | static_cast<std::uint32_t>(size) << 16;
                }
            }
            t.fast[first + i] = e;
        }
    }
}

} // namespace

// Returns 0, or an error code with the table left partly built. ept is allocated on the first call
// with 257 entries for AC or 17 for DC and then reused, so a table must keep its class across
// calls.
std::uint16_t setupHuffmanTable(HUFF_TBL& t, bool ac)
{
    const int symbolCount = ac ? 257 : 17;
    if (!t.ept) {
        t.ept = static_cast<HCODE*>(std::calloc(symbolCount, sizeof(HCODE)));
        if (!t.ept)
            return 0x7379;
    }
    std::memset(t.ept, 0, sizeof(HCODE) * symbolCount);

    bool shortCodes = false;
    for (int length = 1; length <= 8; ++length)
        shortCodes = shortCodes || t.counts[length] != 0;
    // Past this test at least one code exists, so greatestLength ends up at 1 or more.
    if (!shortCodes)
        return 0xCC2;

    // Codes count upwards within a length and double on the way to the next. Two codes of length 2
    // and three of length 3 give 00, 01, then 100, 101, 110.
    int code = 0, k = 0;
    t.greatestLength = 0;
    for (int length = 1; length <= 16; ++length) {
        // Code plus offset is the index into symbols: in that example valueOffset[3] = 2 - 4 = -2,
        // so code 100 finds symbols[2].
        t.valueOffset[length] = k - code;
        if (t.counts[length] == 0) {
            t.maxCode[length] = -1;
        } else {
            for (int i = 0; i < t.counts[length]; ++i, ++k, ++code) {
                // Refuses the all-ones code at every length, and with it any count that would
                // overflow the length.
                if (code >= (1 << length) - 1)
                    return 0xCC5;
                const int symbol = t.symbols[k];
                if (symbol >= symbolCount)
                    return 0xCC3;
                // A non-zero length marks a symbol that already has a code, so a repeated symbol
                // is refused rather than overwritten.
                if (t.ept[symbol].length != 0)
                    return 0xCC4;
                t.ept[symbol] = {static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(length)};
            }
            t.maxCode[length] = code - 1;
            t.greatestLength = static_cast<std::uint16_t>(length);
        }
        code <<= 1;
    }
    // A sentinel: a search that lengthens the code while it exceeds maxCode stops here at the
    // latest.
    t.maxCode[17] = 0x7FFFFFFF;
    // The reserved all-ones code of the greatest length must be the only one
    // left over: the code set is complete but for it.
    const int g = t.greatestLength;
    // The raise stays in the table, so a search accepts the reserved code too; its symbol index is
    // one past the last assigned. In the example maxCode[3] goes from 6 to 7 = 2^3 - 1.
    t.maxCode[g] += 1;
    if (t.maxCode[g] != (1 << g) - 1)
        return 0xCC6;

    // Length 0 means no code of at most 8 bits starts this way; lookSymbol is not cleared and
    // means something only where the length is non-zero.
    std::memset(t.lookLength, 0, sizeof t.lookLength);
    for (int symbol = 0; symbol < symbolCount && symbol < 256; ++symbol) {
        const HCODE& c = t.ept[symbol];
        if (c.length == 0 || c.length > 8)
            continue;
        const int spare = 8 - c.length;
        for (int i = 0; i < (1 << spare); ++i) {
            t.lookLength[(c.code << spare) + i] = static_cast<std::uint8_t>(c.length);
            t.lookSymbol[(c.code << spare) + i] = static_cast<std::uint8_t>(symbol);
        }
    }
    // Must precede fillSymbol, since fill tells a clash from a free entry by this mark alone.
    for (QuickEntry& e : t.quick)
        e = {kQuickUnfilled, 0, 0};
    for (int symbol = 0; symbol < symbolCount; ++symbol) {
        const HCODE& c = t.ept[symbol];
        if (c.length == 0)
            continue;
        if (std::uint16_t rc = fillSymbol(t, ac, symbol, c.code, c.length))
            return rc;
    }
    // A reserved code of at most 8 bits takes its whole range: with g = 3, entries 224 to 255.
    if (g <= 8) {
        const int spare = 8 - g;
        const int first = ((1 << g) - 1) << spare;
        for (int i = 0; i < (1 << spare); ++i)
            if (!fill(t.quick[first + i], kQuickReserved, kQuickAllOnes, 0))
                return 0xCC0;
    } else {
        // Codes of the greatest length reach the all-ones prefix too.
        QuickEntry& e = t.quick[0xFF];
        if (e.flagsAndLength == kQuickUnfilled)
            e = {kQuickLongCode | 8, 0, 0xFF};
    }
    // Every 8-bit prefix must lead somewhere, so a decoder never meets an unfilled entry in an
    // accepted table.
    for (const QuickEntry& e : t.quick)
        if (e.flagsAndLength == kQuickUnfilled)
            return 0xCC1;
    fillFastTable(t, ac, symbolCount);
    return 0;
}

// ---- Buffer blocks ---------------------------------------------------------

namespace {

// Reuses the head of the list or allocates a new block; either way the data bytes are not cleared.
// The code after fail uses the memory without another test, so it relies on fail not returning.
Buf_Desc* takeBlock(Instance& in, Buf_Desc*& freeList, const char* message)
{
    Buf_Desc* d = freeList;
    if (d) {
        freeList = d->next;
    } else {
        void* memory = std::malloc(sizeof(CodecBlock));
        if (!memory) {
            in.details[0] = 1;
            fail(in, 0xF37A, message);
        }
        auto* block = static_cast<CodecBlock*>(memory);
        // Recorded once, at allocation, so the block is released at the end whether it is on a
        // free list or still held.
        in.allBlocks.push_back(block);
        d = &block->desc;
        d->data = block->data;
    }
    // A recycled block still carries its last use. Clearing next also detaches it from the rest of
    // the free list.
    d->buflen = kBlockData;
    d->bufused = 0;
    d->next = nullptr;
    blockOf(d)->liveSegments = 0;
    blockOf(d)->heldByKernel = false;
    return d;
}

// Returns a whole chain at once by hooking its tail to the list's head. The chain must not already
// be on a list, or the links would form a loop.
void giveBlocks(Instance& in, Buf_Desc*& freeList, Buf_Desc* chain, const char* message)
{
    if (!chain)
        fail(in, 0x1AF1, message);
    Buf_Desc* last = chain;
    while (last->next)
        last = last->next;
    last->next = freeList;
    freeList = chain;
}


} // namespace

// Data and coefficient blocks have the same layout and size; only the free list they come from and
// return to differs.
Buf_Desc* takeDataBlock(Instance& in)
{
    return takeBlock(in, in.freeDataBlocks, "Unable to allocate buffer descriptor");
}

// Not zero-filled: every coefficient segment is written before it is read,
// and clearing a quarter of a megabyte was most of a small picture's decode.
Buf_Desc* takeCoefBlock(Instance& in)
{
    return takeBlock(in, in.freeCoefBlocks, "Unable to allocate DCT buffer descriptor");
}

void giveDataBlocks(Instance& in, Buf_Desc* chain)
{
    giveBlocks(in, in.freeDataBlocks, chain, "NULL buffer descriptor freed");
}

void giveCoefBlocks(Instance& in, Buf_Desc* chain)
{
    giveBlocks(in, in.freeCoefBlocks, chain, "NULL DCT Buf Desc used");
}

// ---- Releasing -------------------------------------------------------------

void freeDctControl(DCT_CNTRL* dct);   // jpegtransform.cpp
void freePds(PDS* pds);                // jpegcontrol.cpp

// Does not unlink the scan from its frame, so the caller must read scan->next first.
void freeScan(Instance&, C_SCAN_HDR* scan)
{
    for (SCCOMP_DESCR* c = scan->components; c;) {
        SCCOMP_DESCR* next = c->next;
        delete c;
        c = next;
    }
    freePds(scan->pds);
    delete scan;
}

void freeComponent(Instance& in, COMP_DESCR* component)
{
    delete[] component->progressive;
    freeDctControl(component->dct);
    component->dct = nullptr;
    // The coefficient segments live inside coefficient blocks, which the
    // blocks' own lists return.
    if (component->ownsPelDescriptor) {
        // Only later components are compared, so a list must be freed from its head: when two
        // owners share a descriptor, the first leaves it and the second deletes it.
        bool shared = false;
        for (COMP_DESCR* other = component->next; other; other = other->next)
            shared = shared || other->pels == component->pels;
        if (!shared)
            delete component->pels;
    }
    (void)in;
    delete component;
}

// Clears each pointer and list it releases, so a second call finds nothing to free.
void freeInstanceRecords(Instance& in)
{
    if (in.tables) {
        for (HUFF_TBL* t : in.tables->dc)
            if (t) {
                std::free(t->ept);
                delete t;
            }
        for (HUFF_TBL* t : in.tables->ac)
            if (t) {
                std::free(t->ept);
                delete t;
            }
        delete in.tables;
        in.tables = nullptr;
    }
    if (FRAME_HDR* frame = in.frame) {
        for (COMP_DESCR* c = frame->components; c;) {
            COMP_DESCR* next = c->next;
            freeComponent(in, c);
            c = next;
        }
        for (C_SCAN_HDR* s = frame->scans; s;) {
            C_SCAN_HDR* next = s->next;
            freeScan(in, s);
            s = next;
        }
        delete frame;
        in.frame = nullptr;
    }
    // The blocks go last because the components' coefficient segments lie inside them; they came
    // from malloc, hence free and not delete.
    for (CodecBlock* block : in.allBlocks)
        std::free(block);
    in.allBlocks.clear();
    // Both lists pointed into the blocks just freed.
    in.freeDataBlocks = nullptr;
    in.freeCoefBlocks = nullptr;
}

} // namespace vexajpg
