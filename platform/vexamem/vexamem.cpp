// platform/vexamem/vexamem.cpp — memory and error records of the imaging
// toolkit.

#include "platform/vexamem/vexamem.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Code 1 goes into the handle's low 16 bits when malloc or realloc returns null; a null block
// argument is recorded with code 2 instead.
constexpr std::uint16_t kNoMemory = 1;

// The handle's bits 16 to 30 name a record of the ring; index 0 is never
// used, so that every handle is non-zero.
constexpr std::uint32_t kRecordShift = 16;
// 0x8000 records need 15 index bits, which fill bits 16 to 30 exactly and leave bit 31 for the
// severity. The size must stay a power of two, because recordIndex masks with kRingSize - 1.
constexpr std::uint32_t kRingSize = 0x8000;

// The record keeps the source pointer and not the text, so the string passed in has to last as
// long as the record, in practice a literal.
struct Record {
    VexaError handle = 0;   // the handle this record was made for
    std::uint32_t detail = 0;
    VexaError previous = 0;
    VexaError earlier = 0;   // the caller's own chain that a merged status joined
    int line = 0;
    const char* source = nullptr;
};

// The lock covers both next and records. It is a plain mutex, so a function that holds it must not
// call record or vexamem_QueryError, which take it themselves.
struct Ring {
    std::mutex lock;
    std::uint32_t next = 1;
    std::array<Record, kRingSize> records;
};

Ring& ring()
{
    static Ring* r = new Ring;   // lives to the end of the process: handles outlive any static order
    return *r;
}

// Undoes the shift made in record: handle 0x80020001 gives 0x8002, the mask drops the error bit,
// and the index is 2. A result of 0 names the slot that record leaves empty.
std::uint32_t recordIndex(VexaError h) { return (h >> kRecordShift) & (kRingSize - 1); }

// Takes the next slot and overwrites whatever it held. The first error of a process with code 2
// gets index 1 and so the handle 0x80010002.
VexaError record(bool error, std::uint16_t code, std::uint32_t detail, VexaError previous, int line,
                 const char* source, VexaError earlier = 0)
{
    Ring& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    const std::uint32_t index = r.next;
    // Wraps from 0x7FFF to 1 and skips 0: a warning of code 0 at index 0 would otherwise be the
    // handle 0, which means success.
    r.next = r.next + 1 == kRingSize ? 1 : r.next + 1;
    const VexaError h = (error ? kVexaErrorBit : 0) | (index << kRecordShift) | code;
    r.records[index] = Record{h, detail, previous, earlier, line, source};
    return h;
}

VexaError noMemory(int line, const char* source) { return record(true, kNoMemory, 0, 0, line, source); }

} // namespace

extern "C" {

VexaError vexamem_Allocate(std::uint32_t size, void** block, int line, const char* source)
{
    // Without a block there is nowhere to put the memory; the call is answered with an error of
    // code 2 and nothing is allocated.
    if (!block)
        return record(true, 2, 0, 0, line, source);
    *block = std::malloc(size ? size : 1);
    return *block ? 0 : noMemory(line, source);
}

VexaError vexamem_Allocate2(std::uint32_t size, void** block, int line, const char* source)
{
    return vexamem_Allocate(size, block, line, source);
}

VexaError vexamem_Reallocate(std::uint32_t size, void** block, int line, const char* source)
{
    if (!block)
        return record(true, 2, 0, 0, line, source);
    // At least one byte is asked for, since realloc with size 0 may free the block and return
    // null, which would read as a failure. A null *block makes this a plain allocation.
    void* grown = std::realloc(*block, size ? size : 1);
    // realloc leaves the old block alone when it fails, so *block is not touched and the caller
    // still owns it.
    if (!grown)
        return noMemory(line, source);
    *block = grown;
    return 0;
}

VexaError vexamem_Free(void** block, int, const char*)
{
    // Clearing the caller's pointer makes a second free of the same variable harmless, as
    // std::free accepts null.
    if (block) {
        std::free(*block);
        *block = nullptr;
    }
    return 0;
}

VexaError vexamem_Copy(void* target, const void* source, std::uint32_t count)
{
    // memcpy needs valid pointers even for zero bytes, so an empty copy skips it and may pass
    // null. The ranges must not overlap; vexamem_Move takes those that do.
    if (count)
        std::memcpy(target, source, count);
    return 0;
}

VexaError vexamem_Move(void* target, const void* source, std::uint32_t count)
{
    if (count)
        std::memmove(target, source, count);
    return 0;
}

VexaError vexamem_Fill(void* target, std::uint16_t value, std::uint32_t count)
{
    // A value of 0x1234 fills with 0x34.
    if (count)
        std::memset(target, value & 0xFF, count);
    return 0;
}

VexaError vexamem_Start()
{
    // Builds the ring now rather than at the first failure; a program that skips this call gets it
    // built on first use.
    ring();
    return 0;
}

void vexamem_Stop() {}

void* vexamem_StringMemory(std::uint32_t size, int, const char*) { return std::malloc(size ? size : 1); }
void* vexamem_ObjectMemory(std::uint32_t size) { return std::malloc(size ? size : 1); }
void* vexamem_ObjectMemoryAt(std::uint32_t size, int line, const char* source)
{
    void* memory = std::malloc(size ? size : 1);
    if (!memory)
        noMemory(line, source);   // the caller sees only null; the record tells where it ran out
    return memory;
}
void vexamem_Release(void* memory) { std::free(memory); }

VexaError vexamem_CreateError(std::uint32_t severity, std::uint16_t code, std::uint32_t detail, VexaError previous,
                              int line, const char* source)
{
    // Any severity other than the warning value counts as an error, zero and unknown numbers
    // included.
    bool error = severity != kVexaSeverityWarning;
    // Code 0 with a previous handle takes over that failure's severity and code, whatever severity
    // was passed. The new record still has its own detail and call site.
    if (code == 0 && previous != 0) {
        error = vexaIsError(previous);
        code = vexaErrorCode(previous);
    }
    return record(error, code, detail, previous, line, source);
}

int vexamem_AppendCallSite(VexaError* chain, VexaError handle, int line, const char* source)
{
    if (handle == 0)
        return 0;
    // The callee's status joins what the caller's chain already holds (a
    // warning of an earlier step, as a rule): the newest code leads, and the
    // chain stays an error once it has held one.
    const VexaError held = chain && *chain != handle ? *chain : 0;
    // A held error followed by a callee's warning gives a chain that is an error with the
    // warning's code, while the return value stays 0, so the caller goes on.
    const bool error = vexaIsError(handle) || vexaIsError(held);
    const VexaError passed = record(error, vexaErrorCode(handle), 0, handle, line, source, held);
    if (chain)
        *chain = passed;
    return vexaIsError(handle) ? 1 : 0;
}

int vexamem_QueryError(VexaError handle, VexaErrorRecord* out)
{
    if (!out || handle == 0)
        return 0;
    Ring& r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    const Record& rec = r.records[recordIndex(handle)];
    // The slot may since have been given to a newer handle; comparing the stored handle with the
    // one asked for detects that.
    if (rec.handle != handle)
        return 0;
    *out = VexaErrorRecord{vexaIsError(handle) ? kVexaSeverityError : kVexaSeverityWarning,
                           vexaErrorCode(handle), rec.detail, rec.previous, rec.earlier, rec.line, rec.source};
    return 1;
}

int vexamem_FindError(VexaError handle, std::uint16_t code, VexaErrorRecord* out)
{
    // Walks the chain and, depth first, the chains it joined; the first
    // record of the code that made it (not a call site) answers.
    VexaError pending[64];
    // The ring's lock is not held across the walk, because vexamem_QueryError takes it per record.
    // A record overwritten between two steps is skipped and the rest of the walk goes on.
    int count = 0;
    pending[count++] = handle;
    // The bound on visits ends the walk even where chains join the same records over and over.
    for (int visited = 0; count > 0 && visited < 4096; ++visited) {
        VexaErrorRecord rec{};
        if (!vexamem_QueryError(pending[--count], &rec))
            continue;
        if (rec.code == code && rec.previous == 0) {
            if (out)
                *out = rec;
            return 1;
        }
        // Earlier is pushed before previous, so previous is popped first and the callee's own
        // chain is searched before the one it joined.
        if (rec.earlier != 0 && count < 64)
            pending[count++] = rec.earlier;
        if (rec.previous != 0 && count < 64)
            pending[count++] = rec.previous;
    }
    return 0;
}

std::uint32_t vexamem_DescribeError(VexaError handle, char* text, std::uint32_t size)
{
    if (!text || size == 0)
        return 0;
    std::string out;
    if (handle == 0) {
        out = "no error";
    } else {
        char head[64];
        // Severity and code come from the handle itself, so this part is right even when the
        // record is gone: such a handle reads "error 1 at (record overwritten)".
        std::snprintf(head, sizeof head, "%s %u", vexaIsError(handle) ? "error" : "warning", vexaErrorCode(handle));
        out = head;
        Ring& r = ring();
        // Held for the whole walk, so that no record changes between the check of its handle and
        // the reading of its fields.
        std::lock_guard<std::mutex> hold(r.lock);
        const char* joint = " at ";
        for (int depth = 0; handle != 0 && depth < 64; ++depth) {
            const Record& rec = r.records[recordIndex(handle)];
            if (rec.handle != handle) {
                out += joint;
                out += "(record overwritten)";
                break;
            }
            char site[160];
            std::snprintf(site, sizeof site, "%s%s:%d", joint, rec.source ? rec.source : "?", rec.line);
            out += site;
            if (rec.detail != 0) {
                std::snprintf(site, sizeof site, " (detail %u)", rec.detail);
                out += site;
            }
            // A joined chain is named by its severity and code and not followed, which keeps the
            // text one line of call sites.
            if (rec.earlier != 0) {
                std::snprintf(site, sizeof site, " [after %s %u]", vexaIsError(rec.earlier) ? "error" : "warning",
                              vexaErrorCode(rec.earlier));
                out += site;
            }
            joint = " <- ";
            handle = rec.previous;
        }
    }
    // One byte is kept for the zero. "no error" has 8 characters: a size of 9 takes it whole, a
    // size of 8 gives "no erro" and returns 7.
    const std::size_t n = out.size() < size ? out.size() : size - 1;
    std::memcpy(text, out.data(), n);
    text[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

} // extern "C"
