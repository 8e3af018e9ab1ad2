// messaging/toolkit/ozmindr.h — NDR marshalling: every byte the toolkit puts
// on the wire or reads from it, and the wire forms of its small records.
//
// Integers are big-endian, strings a u16 length and their bytes, byte blocks
// a u32 length and their bytes, and a nested block a u32 end offset (from the
// start of its buffer) and its fields, so that a reader can skip what it
// does not know. Readers never trust what they read: a read that needs more
// bytes than remain fails, and so does a block end outside the buffer or
// behind the cursor.
#pragma once

#include "messaging/toolkit/ozmicont.h"

#include <cstdint>

namespace prly {

class OzmiNdr {
public:
    static constexpr std::uint32_t kPooledSize = 1024;
    static constexpr std::uint32_t kPoolSlots = 20;

    // A buffer to write, 1024 bytes from the thread's pool to start with.
    OzmiNdr();
    // A reader over the caller's bytes, which must outlive it.
    OzmiNdr(std::uint32_t size, const void* bytes);
    OzmiNdr(const OzmiNdr& other);
    OzmiNdr& operator=(const OzmiNdr& other);
    virtual ~OzmiNdr();

    // Writing: a value that cannot get room is left out.
    void putByte(std::uint8_t b);
    void putBool(bool v);
    void putShort(std::uint16_t v, bool networkOrder = true);
    void putLong(std::uint32_t v, bool networkOrder = true);
    // At most 65535 bytes, cut back to the last whole UTF-8 character.
    void putString(const OzmiRcString& s);
    void putBytes(const void* p, std::uint32_t n);

    // Reading: false, the cursor unmoved, when too few bytes remain.
    bool getByte(std::uint8_t& out);
    bool getBool(bool& out);   // bit 0
    bool getShort(std::uint16_t& out, bool networkOrder = true);
    bool getLong(std::uint32_t& out, bool networkOrder = true);
    // A failed string read leaves the cursor after its length.
    bool getString(OzmiRcString& out);
    bool getBytes(std::uint32_t n, void* destination);
    bool getPointer(std::uint32_t n, const std::uint8_t*& out);

    // A block: beginBlock writes the placeholder of its end, endBlocks(n)
    // closes the n innermost at the current point.
    void beginBlock();
    void endBlocks(std::uint32_t n = 1);
    bool enterBlock();
    // Pops n ends and moves to the last one popped, skipping what the reader
    // did not consume; an end outside the buffer or behind the cursor fails.
    bool leaveBlocks(std::uint32_t n = 1);
    std::uint32_t blockDepth() const;
    std::int32_t blockTop() const { return top_; }

    std::uint32_t offset() const { return static_cast<std::uint32_t>(cursor_ - start_); }
    void setOffset(std::uint32_t offset);
    std::uint32_t size() const { return size_; }
    std::uint32_t remaining() const { return size_ - offset(); }
    const std::uint8_t* data() const { return start_; }
    bool external() const { return external_; }
    bool reserve(std::uint32_t n);

    // Buffers pooled by the calling thread now (for the tests).
    static std::uint32_t pooledBuffers();

protected:
    // The u32 at an offset, for the header and body patches of messages.
    void patchLong(std::uint32_t offset, std::uint32_t value);

private:
    void pushOffset(std::uint32_t offset);
    bool popOffset(std::uint32_t& offset);

    std::int32_t top_ = -1;   // -1 none, -2 the array holds them, else the one offset
    OzmiLongArray* stack_ = nullptr;
    bool external_ = false;
    std::uint8_t* start_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint8_t* cursor_ = nullptr;
};

// The wire layer's buffers and every message.
class WdqkNdr : public OzmiNdr {
public:
    using OzmiNdr::OzmiNdr;
};

// The buffers of proxy handshakes.
class Ndr : public OzmiNdr {
public:
    using OzmiNdr::OzmiNdr;
};

// --- records ---

struct WdqkId {
    OzmiRcString id;
    OzmiRcString community;

    bool operator==(const WdqkId& o) const { return id == o.id && community == o.community; }
    bool operator!=(const WdqkId& o) const { return !(*this == o); }
    OzmiRcString text(const char* separator = "") const { return community + separator + id; }
    std::uint32_t hash() const { return OzmiStringHash(text().c_str()); }
    void marshal(OzmiNdr& writer) const;
    bool unmarshal(OzmiNdr& reader);
};

struct UserStatus {
    std::uint16_t type = 32;
    std::uint32_t time = 0;
    OzmiRcString description;

    void marshal(OzmiNdr& writer) const;
    bool unmarshal(OzmiNdr& reader);
};

// An entry of a user list, keyed by its id (the name does not count).
class WdqkItem : public OzmiHashEntry {
public:
    WdqkItem() = default;
    WdqkItem(const WdqkId& id, const OzmiRcString& name = OzmiRcString()) : id(id), name(name) {}
    std::uint32_t hash() const override { return id.hash(); }
    void marshal(OzmiNdr& writer, bool withName) const;
    bool unmarshal(OzmiNdr& reader);

    WdqkId id;
    OzmiRcString name;
};

class WdqkUserList : public OzmiTable {
public:
    WdqkUserList() : OzmiTable(10) {}
    WdqkUserList(const WdqkUserList& other);
    WdqkUserList& operator=(const WdqkUserList& other);

    WdqkItem* find(const WdqkId& id) const;
    // A copy of the item, unless its id is there already.
    bool add(const WdqkItem& item);
    bool remove(const WdqkId& id);
    void addAll(const WdqkUserList& other);
    void removeAll(const WdqkUserList& other);
    std::vector<const WdqkItem*> items() const;

    static WdqkUserList unite(const WdqkUserList& a, const WdqkUserList& b);
    static WdqkUserList difference(const WdqkUserList& a, const WdqkUserList& b);
    static WdqkUserList intersection(const WdqkUserList& a, const WdqkUserList& b);

    void marshal(OzmiNdr& writer, bool withNames) const;
    // Clears first; an item cut short fails the read, the items before it stay.
    bool unmarshal(OzmiNdr& reader);

    // The one empty list that serves where none is given.
    static const WdqkUserList& empty();
};

class WdqkPrivacyList : public WdqkUserList {
public:
    WdqkPrivacyList() = default;
    explicit WdqkPrivacyList(bool exclude) : exclude(exclude) {}
    // exclude: everybody but the users listed; else only they.
    bool isAllowed(const WdqkId& id) const { return exclude ? !find(id) : find(id) != nullptr; }
    // The exclude flag and only the items of one community.
    void copyCommunity(WdqkPrivacyList& into, const OzmiRcString& community) const;
    void marshal(OzmiNdr& writer, bool withNames) const;
    bool unmarshal(OzmiNdr& reader);

    bool exclude = true;
};

struct WdqkPrivacy {
    std::uint16_t type = 1;
    WdqkPrivacyList list;
    WdqkUserList second;

    // The type and the first list; the second list is written by a call of
    // its own, so that a message may put fields between them.
    void marshalFirst(OzmiNdr& writer, bool withNames) const;
    void marshalSecond(OzmiNdr& writer, bool withNames) const { second.marshal(writer, withNames); }
};

} // namespace prly
