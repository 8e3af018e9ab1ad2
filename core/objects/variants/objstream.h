// core/objects/variants/objstream.h — bounded cursors over the serialised form of
// records (the bytes of an object variant before compression).
//
// Numbers and records are written in memory order, texts NUL-terminated.
// The form carries no lengths of its own beyond the counts inside records,
// so every reader checks each count against the bytes that are really left.
#pragma once

#include "core/objects/dmobj.h"

#include <cstring>
#include <initializer_list>

struct DmObjStreamOut {
    BYTE* at;
    BYTE* end;

    bool put(const void* bytes, std::size_t n)
    {
        if (n > static_cast<std::size_t>(end - at))
            return false;
        if (n)
            std::memcpy(at, bytes, n);
        at += n;
        return true;
    }
    bool putLong(DWORD value) { return put(&value, sizeof value); }
    bool putText(const char* text) { return put(text ? text : "", std::strlen(text ? text : "") + 1); }
    // The list head form: the count, then a zero in place of the element pointer.
    bool putListHead(DWORD count) { return putLong(count) && putLong(0); }
};

struct DmObjStreamIn {
    const BYTE* at;
    const BYTE* end;

    std::size_t left() const { return static_cast<std::size_t>(end - at); }
    bool take(void* bytes, std::size_t n)
    {
        if (n > left())
            return false;
        if (n)
            std::memcpy(bytes, at, n);
        at += n;
        return true;
    }
    bool takeLong(DWORD* value) { return take(value, sizeof *value); }
    // Whether the record at the cursor names one of the kinds given in its
    // first word. A record read into a place made for one kind is later
    // freed by that kind's rules, so its word must agree before it is read.
    bool nextRecordIs(std::initializer_list<LONG> kinds) const
    {
        LONG kind;
        if (left() < sizeof kind)
            return false;
        std::memcpy(&kind, at, sizeof kind);
        for (LONG k : kinds)
            if (k == kind)
                return true;
        return false;
    }
    // A NUL-terminated text at the cursor; null when no NUL is left.
    const char* takeText()
    {
        const void* nul = std::memchr(at, '\0', left());
        if (!nul)
            return nullptr;
        const char* text = reinterpret_cast<const char*>(at);
        at = static_cast<const BYTE*>(nul) + 1;
        return text;
    }
    // Whether count items of at least itemBytes each can still follow; a
    // reader asks before it allocates for a count taken from the stream.
    bool canHold(DWORD count, std::size_t itemBytes) const
    {
        return itemBytes == 0 || count <= left() / itemBytes;
    }
};
