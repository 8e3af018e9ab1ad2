// core/objects/tests/fuzz/storedform_input.h — one input through the read
// conversion of a stored form (vyxdataobj_DmObjFromDataObj), as a repository
// hands it the fields its database gives back: a configuration object's or a
// queued request's DataObj, read into a record of exactly its kind's size.
//
// The input: [kind][form][key length][key bytes][rest]. The kind is any
// number up to 255 (1 to 84 are kinds); the form's low two bits are the
// library type, bit 2 gives a text kind the buffer a text kept in a file is
// read into (its own length and a NUL) instead of the repository's buffer of
// 10001 bytes, and bit 3 gives it none, so that the conversion makes one.
// The rest is the keyed text of a text kind, else the fixed fields laid over
// the record from offset 940. Whatever is read is written back into a stored
// form and read again, and everything the reads made is freed: the program
// stops when a slot outlives them. Shared by storedform_fuzzer and the seed
// replay of core_objects_tests, which writes the product's own forms of
// every kind as seeds into QAN_FUZZ_SEED_DIR.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/keyed/dataobj.h"
#include "core/util/vyxutil.h"
#include "platform/slot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace storedformfuzz {

inline constexpr std::size_t kFixedFields = 940;        // a fixed-field kind's fields start here
inline constexpr std::uint8_t kFormFileBuffer = 0x04;   // the text's own length, as a text kept in a file
inline constexpr std::uint8_t kFormNoBuffer = 0x08;     // no text buffer: the conversion makes one
inline constexpr LONG kLastKind = 84;

[[noreturn]] inline void wrong(const char* what)
{
    std::fprintf(stderr, "stored form: %s\n", what);
    std::abort();
}

// A record of the kind's own size (its header alone for no kind), zeroed.
inline std::vector<BYTE> recordOf(LONG kind)
{
    const DmObjKind* row = nullptr;
    const bool known = SUCCEEDED(vyxdmobj_ObjectKindLookup(&row, kind)) && row && row->size > 0;
    return std::vector<BYTE>(known ? static_cast<std::size_t>(row->size) : sizeof(DmObjHeader), 0);
}

// Whether the kind stores a keyed text: its own form of a new record says so.
inline bool isTextKind(LONG kind)
{
    static std::vector<signed char> known(kLastKind + 1, -1);
    if (kind < 1 || kind > kLastKind)
        return false;
    if (known[kind] < 0) {
        std::vector<BYTE> bytes = recordOf(kind);
        auto* obj = reinterpret_cast<DmObj*>(bytes.data());
        DataObj* data = nullptr;
        vyxdataobj_DataObjAlloc(&data);
        if (SUCCEEDED(vyxdmobj_ObjectInitialize(obj, vyxLibTypeHoldfastMgr, kind, nullptr)))
            (void)vyxdataobj_DataObjFromDmObj(data, obj, vyxLibTypeHoldfastMgr);
        known[kind] = data && data->pchText.get() ? 1 : 0;
        vyxdataobj_DataObjAllocFree(&data);
        vyxdmobj_ObjectFree(obj);
    }
    return known[kind] == 1;
}

// The stored form the input describes, as a repository fills it.
inline DataObj* formOf(const std::uint8_t* data, std::size_t size)
{
    DataObj* form = nullptr;
    if (FAILED(vyxdataobj_DataObjAlloc(&form)) || !form)
        wrong("no memory for a data object");
    const LONG kind = data[0];
    const std::uint8_t shape = data[1];
    const std::size_t keyLength = std::min<std::size_t>(data[2], std::min(size - 3, kDataObjNameSize - 1));
    form->hdr.objType = kind;
    form->hdr.libType = shape & 3;
    std::memcpy(form->achKey, data + 3, keyLength);
    (void)vyxdataobj_DmObjTypeStringFromDmObjType(form->achTypeName, kind);
    const std::uint8_t* rest = data + 3 + keyLength;
    const std::size_t restSize = size - 3 - keyLength;
    if (isTextKind(kind)) {
        if (!(shape & kFormNoBuffer)) {
            const std::size_t buffer = shape & kFormFileBuffer ? restSize + 1 : std::size_t(kDataObjTextBufferSize);
            if (FAILED(vyxutil_utlMemAlloc(&form->pchText, 1, 1, static_cast<DWORD>(buffer))))
                wrong("no memory for a text");
            form->lTextSize = static_cast<LONG>(buffer);
            std::memset(form->pchText.get(), 0, buffer);
            std::memcpy(form->pchText.get(), rest, std::min(restSize, buffer - 1));
        }
    } else {
        std::memcpy(reinterpret_cast<BYTE*>(form) + kFixedFields, rest, std::min(restSize, kDataObjSize - kFixedFields));
    }
    return form;
}

// Reads the form into a record of its kind, writes what was read into a new
// form and reads that again; frees all of it.
inline void readForm(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return;
    const auto liveBefore = plat::slots::liveCount();
    const LONG kind = data[0];
    const LONG libType = data[1] & 3;
    DataObj* form = formOf(data, size);
    std::vector<BYTE> bytes = recordOf(kind);
    auto* obj = reinterpret_cast<DmObj*>(bytes.data());
    if (SUCCEEDED(vyxdataobj_DmObjFromDataObj(obj, form, libType))) {
        DataObj* again = nullptr;
        vyxdataobj_DataObjAlloc(&again);
        if (SUCCEEDED(vyxdataobj_DataObjFromDmObj(again, obj, libType))) {
            std::vector<BYTE> back = recordOf(kind);
            auto* backObj = reinterpret_cast<DmObj*>(back.data());
            if (FAILED(vyxdataobj_DmObjFromDataObj(backObj, again, libType)))
                wrong("a form the conversion wrote does not read back");
            vyxdmobj_ObjectFree(backObj);
        }
        vyxdataobj_DataObjAllocFree(&again);
    }
    vyxdmobj_ObjectFree(obj);
    vyxdataobj_DataObjAllocFree(&form);
    if (plat::slots::liveCount() != liveBefore)
        wrong("something read outlived its free");
}

// The product's own form of a new record of every kind, named, as inputs.
inline std::vector<std::string> productForms()
{
    std::vector<std::string> forms;
    for (LONG kind = 1; kind <= kLastKind; ++kind) {
        for (LONG libType : {vyxLibTypeVelcorDoc, vyxLibTypeHoldfastMgr}) {
            std::vector<BYTE> bytes = recordOf(kind);
            auto* obj = reinterpret_cast<DmObj*>(bytes.data());
            if (FAILED(vyxdmobj_ObjectInitialize(obj, libType, kind, nullptr)))
                continue;
            vyxutil_utlSafeStrcpy(obj->hdr.achName, sizeof obj->hdr.achName, "Plan");
            vyxutil_utlSafeStrcpy(obj->hdr.achName2, sizeof obj->hdr.achName2, "Drawings");
            DataObj* form = nullptr;
            vyxdataobj_DataObjAlloc(&form);
            if (SUCCEEDED(vyxdataobj_DataObjFromDmObj(form, obj, libType))) {
                const std::size_t keyLength = ::strnlen(form->achKey, sizeof form->achKey);
                std::string input{char(kind), char(libType), char(keyLength)};
                input.append(form->achKey, keyLength);
                if (const char* text = form->pchText.get()) {
                    input.append(text, ::strnlen(text, vyxutil_utlMemSize(text)));
                } else {
                    const auto* fields = reinterpret_cast<const char*>(form) + kFixedFields;
                    std::size_t used = kDataObjSize - kFixedFields;
                    while (used > 0 && fields[used - 1] == 0)
                        --used;
                    input.append(fields, used);
                }
                forms.push_back(std::move(input));
            }
            vyxdataobj_DataObjAllocFree(&form);
            vyxdmobj_ObjectFree(obj);
        }
    }
    return forms;
}

} // namespace storedformfuzz
