// messaging/toolkit/ozmicont.h — the toolkit's containers: a chained hash
// table with string- and number-keyed entries, an owning list, an intrusive
// doubly linked list, a growable array of 32-bit values, string lists,
// thread-local slots, time values, the toolkit's exception, id kinds and the
// local address.
//
// Nothing here locks; each container belongs to one thread or to an owner
// that locks, but for the slot machinery, which locks slot allocation.
#pragma once

#include "messaging/toolkit/ozmistr.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace prly {

class OzmiNdr;

class OzmiObject {
public:
    OzmiObject() = default;
    virtual ~OzmiObject() = default;
    OzmiObject(const OzmiObject&) = default;
    OzmiObject& operator=(const OzmiObject&) = default;
};

// The hash of a NUL-terminated text, its bytes taken as signed values.
std::uint32_t OzmiStringHash(const char* text);

// --- hash table ---

class OzmiHashEntry : public OzmiObject {
public:
    virtual std::uint32_t hash() const = 0;
    std::uint16_t holders() const { return holders_; }

private:
    friend class OzmiTable;
    friend class OzmiTableIter;
    friend class OzmiBucketIter;
    OzmiHashEntry* next_ = nullptr;
    OzmiHashEntry* previous_ = nullptr;
    std::uint16_t holders_ = 0;
};

class OzmiStringEntry : public OzmiHashEntry {
public:
    explicit OzmiStringEntry(const OzmiRcString& key) : key_(key), hash_(OzmiStringHash(key.c_str())) {}
    std::uint32_t hash() const override { return hash_; }
    bool equals(const OzmiRcString& key) const { return key_ == key; }
    const OzmiRcString& key() const { return key_; }
    // Only while no table holds the entry.
    bool setKey(const OzmiRcString& key);

private:
    OzmiRcString key_;
    std::uint32_t hash_;
};

class OzmiLongEntry : public OzmiHashEntry {
public:
    explicit OzmiLongEntry(std::uint32_t key) : key_(key) {}
    std::uint32_t hash() const override { return key_; }
    bool equals(std::uint32_t key) const { return key_ == key; }
    std::uint32_t key() const { return key_; }
    // Only while no table holds the entry.
    bool setKey(std::uint32_t key)
    {
        if (holders() != 0)
            return false;
        key_ = key;
        return true;
    }

private:
    std::uint32_t key_;
};

class OzmiTable : public OzmiObject {
public:
    static constexpr std::uint32_t kMinimumBuckets = 10;

    explicit OzmiTable(std::uint32_t buckets = kMinimumBuckets);
    ~OzmiTable() override;
    OzmiTable(const OzmiTable&) = delete;
    OzmiTable& operator=(const OzmiTable&) = delete;

    std::uint32_t bucketCount() const { return static_cast<std::uint32_t>(buckets_.size()); }
    std::uint32_t count() const { return count_; }

    // The first entry in the chain of hash whose test is true.
    template <class Test>
    OzmiHashEntry* find(std::uint32_t hash, Test test) const
    {
        for (OzmiHashEntry* e = buckets_[hash % bucketCount()]; e; e = e->next_)
            if (test(*e))
                return e;
        return nullptr;
    }
    void insert(OzmiHashEntry* entry, bool countAsHolder = true);
    // Unlinked and handed back, not deleted.
    OzmiHashEntry* remove(OzmiHashEntry* entry);
    // Removes every entry and deletes those no other table holds.
    void clear();
    void setMinimum(std::uint32_t n);

private:
    friend class OzmiTableIter;
    friend class OzmiBucketIter;
    void resize(std::uint32_t n);
    void link(OzmiHashEntry* entry);

    std::vector<OzmiHashEntry*> buckets_;
    std::uint32_t minimum_;
    std::uint32_t count_ = 0;
    bool frozen_ = false;
};

class OzmiStringTable : public OzmiTable {
public:
    using OzmiTable::OzmiTable;
    OzmiStringEntry* find(const OzmiRcString& key) const;
};

class OzmiLongTable : public OzmiTable {
public:
    using OzmiTable::OzmiTable;
    OzmiLongEntry* find(std::uint32_t key) const;
};

// Every entry: the rest of the chain, then the following non-empty buckets.
class OzmiTableIter {
public:
    explicit OzmiTableIter(const OzmiTable& table, std::uint32_t bucket = 0);
    OzmiHashEntry* current() const { return current_; }
    bool atEnd() const { return current_ == nullptr; }
    void next();

private:
    void settle();
    const OzmiTable& table_;
    std::uint32_t bucket_;
    OzmiHashEntry* current_;
};

class OzmiBucketIter {
public:
    OzmiBucketIter(const OzmiTable& table, std::uint32_t hash)
        : current_(table.buckets_[hash % table.bucketCount()])
    {
    }
    OzmiHashEntry* current() const { return current_; }
    void next() { current_ = current_ ? current_->next_ : nullptr; }

private:
    OzmiHashEntry* current_;
};

// --- lists ---

class OzmiList : public OzmiObject {
public:
    struct Node {
        Node* next = nullptr;
        Node* previous = nullptr;
        OzmiObject* object = nullptr;
    };
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(Node* node) : node_(node) {}
        OzmiObject* object() const { return node_ ? node_->object : nullptr; }
        bool atEnd() const { return node_ == nullptr; }
        void next() { node_ = node_ ? node_->next : nullptr; }
        void previous() { node_ = node_ ? node_->previous : nullptr; }

    private:
        friend class OzmiList;
        Node* node_ = nullptr;
    };

    // Owning (notOwning false): removed objects are deleted.
    explicit OzmiList(bool notOwning = false) : notOwning_(notOwning) {}
    ~OzmiList() override { clear(); }
    OzmiList(const OzmiList&) = delete;
    OzmiList& operator=(const OzmiList&) = delete;

    std::uint32_t count() const { return count_; }
    bool notOwning() const { return notOwning_; }
    void append(OzmiObject* object);   // null is ignored
    // Every node of other (same ownership) moves to the end; other is then empty.
    bool appendAll(OzmiList& other);
    Iterator first() const { return Iterator(first_); }
    Iterator last() const { return Iterator(last_); }
    // The object of the node at at, which is unlinked; at is cleared.
    OzmiObject* removeAt(Iterator& at);
    // The first node holding that very object.
    bool remove(OzmiObject* object);
    bool removeAndDelete(OzmiObject* object);
    void clear();

private:
    void unlink(Node* node);
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    std::uint32_t count_ = 0;
    bool notOwning_;
};

// Objects that link themselves into one OzmiDlList at a time.
class OzmiDlListNode : public OzmiObject {
public:
    OzmiDlListNode* next() const { return next_; }
    OzmiDlListNode* previous() const { return previous_; }
    const class OzmiDlList* owner() const { return owner_; }

private:
    friend class OzmiDlList;
    OzmiDlListNode* next_ = nullptr;
    OzmiDlListNode* previous_ = nullptr;
    class OzmiDlList* owner_ = nullptr;
};

class OzmiDlList : public OzmiObject {
public:
    explicit OzmiDlList(bool notOwning = false) : notOwning_(notOwning) {}
    ~OzmiDlList() override { clear(); }
    OzmiDlList(const OzmiDlList&) = delete;
    OzmiDlList& operator=(const OzmiDlList&) = delete;

    std::uint32_t count() const { return count_; }
    OzmiDlListNode* first() const { return first_; }
    OzmiDlListNode* last() const { return last_; }
    // Each refuses a node already linked, and a reference of another list.
    bool append(OzmiDlListNode* node);
    bool prepend(OzmiDlListNode* node);
    bool insertAfter(OzmiDlListNode* reference, OzmiDlListNode* node);
    bool insertBefore(OzmiDlListNode* reference, OzmiDlListNode* node);
    bool appendAll(OzmiDlList& other);
    // Only a node of this list.
    bool remove(OzmiDlListNode* node);
    bool removeAndDelete(OzmiDlListNode* node);
    void clear();

private:
    static bool linked(const OzmiDlListNode* node) { return node->owner_ || node->next_ || node->previous_; }
    bool link(OzmiDlListNode* after, OzmiDlListNode* node);
    OzmiDlListNode* first_ = nullptr;
    OzmiDlListNode* last_ = nullptr;
    std::uint32_t count_ = 0;
    bool notOwning_;
};

// --- values ---

class OzmiLongArray : public OzmiObject {
public:
    static constexpr std::uint32_t kMinimumCapacity = 10;
    OzmiLongArray() : OzmiLongArray(kMinimumCapacity) {}
    explicit OzmiLongArray(std::uint32_t capacity);

    std::uint32_t count() const { return static_cast<std::uint32_t>(values_.size()); }
    std::uint32_t capacity() const { return capacity_; }
    // 0 when onlyIfAbsent and already there; else 1.
    int add(std::uint32_t value, bool onlyIfAbsent = false);
    // -1 (all bits) when out of range.
    std::uint32_t get(std::uint32_t index) const;
    std::int64_t find(std::uint32_t value) const;
    // The last value moves into the hole; the capacity halves when a tenth is used.
    std::uint32_t removeAt(std::uint32_t index);
    int remove(std::uint32_t value);
    void assign(const OzmiLongArray& other);
    void marshal(OzmiNdr& writer) const;
    bool unmarshal(OzmiNdr& reader);

private:
    std::uint32_t capacity_;
    std::vector<std::uint32_t> values_;
};

class OzmiString : public OzmiObject {
public:
    explicit OzmiString(const OzmiRcString& text = OzmiRcString()) : text(text) {}
    OzmiRcString text;
};

class OzmiCUlong : public OzmiObject {
public:
    explicit OzmiCUlong(std::uint32_t value = 0) : value(value) {}
    std::uint32_t value;
};

class OzmiStrList : public OzmiObject {
public:
    // exact: byte comparison; else without regard to ASCII case.
    explicit OzmiStrList(bool exact = true) : exact_(exact) {}
    std::uint32_t count() const { return list_.count(); }
    bool find(const OzmiRcString& text) const;
    int addUnique(const OzmiRcString& text);
    int remove(const OzmiRcString& text);
    void copy(const OzmiStrList& other);
    std::vector<OzmiRcString> strings() const;
    void marshal(OzmiNdr& writer) const;
    // Duplicates are dropped; a string that cannot be read fails the whole read.
    bool unmarshal(OzmiNdr& reader);

private:
    bool same(const OzmiRcString& a, const OzmiRcString& b) const;
    OzmiList list_;
    bool exact_;
};

class OzmiTimeValue {
public:
    OzmiTimeValue() = default;
    OzmiTimeValue(std::int64_t seconds, std::int64_t microseconds) { set(seconds, microseconds); }
    static OzmiTimeValue now();
    void set(std::int64_t seconds, std::int64_t microseconds);
    std::int32_t seconds() const { return seconds_; }
    std::int32_t microseconds() const { return microseconds_; }
    OzmiTimeValue operator+(const OzmiTimeValue& o) const;
    // Zero when o is the larger.
    OzmiTimeValue operator-(const OzmiTimeValue& o) const;
    OzmiTimeValue operator*(std::int32_t n) const;
    bool operator<(const OzmiTimeValue& o) const;
    bool operator<=(const OzmiTimeValue& o) const { return !(o < *this); }
    bool operator>(const OzmiTimeValue& o) const { return o < *this; }
    bool operator>=(const OzmiTimeValue& o) const { return !(*this < o); }
    bool operator==(const OzmiTimeValue& o) const
    {
        return seconds_ == o.seconds_ && microseconds_ == o.microseconds_;
    }

private:
    std::int32_t seconds_ = 0;
    std::int32_t microseconds_ = 0;
};

// --- the toolkit's exception and thread-local slots ---

class OzmiException : public std::exception {
public:
    explicit OzmiException(const char* text = nullptr);
    OzmiException(const char* file, int line, std::uint32_t code);
    const char* what() const noexcept override;
    const OzmiRcString& message() const { return message_; }

private:
    OzmiRcString message_;
};

class OzmiTlsBase {
public:
    static constexpr std::int32_t kSlots = 1024;
    class Exception : public OzmiException {
    public:
        using OzmiException::OzmiException;
    };

    OzmiTlsBase();
    ~OzmiTlsBase();
    OzmiTlsBase(const OzmiTlsBase&) = delete;
    OzmiTlsBase& operator=(const OzmiTlsBase&) = delete;

    // -1 when every slot of the process is taken; using it then throws.
    std::int32_t slot() const { return slot_; }
    void* get() const;
    void set(void* value);

    static std::int32_t slotsInUse();

private:
    std::int32_t slot_;
};

template <class T>
class OzmiTls : public OzmiTlsBase {
public:
    T* get() const { return static_cast<T*>(OzmiTlsBase::get()); }
    void set(T* value) { OzmiTlsBase::set(value); }
};

// --- ids and addresses ---

enum : std::uint32_t {
    kIdLogin = 0,
    kIdUser = 1,
    kIdGroup = 2,
    kIdCommunity = 3,
    kIdD = 4,
    kIdE = 6,
    kIdEmpty = 0x8000,
};

// The kind of an id text and, for "@X value" texts, its hexadecimal value.
std::uint32_t idKind(const OzmiRcString& text, std::uint32_t* value = nullptr);

// This machine's address for the handshake, in host order; -1 (all bits)
// when the host name finds none.
std::uint32_t localAddress();

} // namespace prly
