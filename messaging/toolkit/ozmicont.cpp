// messaging/toolkit/ozmicont.cpp — the toolkit's containers.

#include "messaging/toolkit/ozmicont.h"

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmindr.h"
#include "messaging/toolkit/ozmirt.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <unistd.h>

namespace prly {

std::uint32_t OzmiStringHash(const char* text)
{
    std::uint32_t h = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        h = (h << 4) + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
        if (const std::uint32_t top = h & 0xF0000000u) {
            h ^= top >> 24;
            h &= ~0xF0000000u;
        }
    }
    return h;
}

bool OzmiStringEntry::setKey(const OzmiRcString& key)
{
    if (holders() != 0)
        return false;
    key_ = key;
    hash_ = OzmiStringHash(key.c_str());
    return true;
}

// --- table ---

OzmiTable::OzmiTable(std::uint32_t buckets)
    : buckets_(std::max(buckets, kMinimumBuckets), nullptr), minimum_(std::max(buckets, kMinimumBuckets))
{
}

OzmiTable::~OzmiTable() { clear(); }

void OzmiTable::link(OzmiHashEntry* entry)
{
    OzmiHashEntry*& head = buckets_[entry->hash() % bucketCount()];
    entry->previous_ = nullptr;
    entry->next_ = head;
    if (head)
        head->previous_ = entry;
    head = entry;
}

void OzmiTable::insert(OzmiHashEntry* entry, bool countAsHolder)
{
    if (!entry)
        return;
    link(entry);
    ++count_;
    if (countAsHolder)
        ++entry->holders_;
    if (2 * count_ >= bucketCount())
        resize(2 * bucketCount());
}

OzmiHashEntry* OzmiTable::remove(OzmiHashEntry* entry)
{
    if (!entry)
        return nullptr;
    OzmiHashEntry*& head = buckets_[entry->hash() % bucketCount()];
    if (entry->previous_)
        entry->previous_->next_ = entry->next_;
    else if (head == entry)
        head = entry->next_;
    else
        return nullptr;   // not in this table
    if (entry->next_)
        entry->next_->previous_ = entry->previous_;
    entry->next_ = entry->previous_ = nullptr;
    --count_;
    if (entry->holders_)
        --entry->holders_;
    if (10 * count_ < bucketCount())
        resize(bucketCount() / 2);
    return entry;
}

void OzmiTable::clear()
{
    frozen_ = true;
    for (OzmiHashEntry*& head : buckets_) {
        while (OzmiHashEntry* e = head) {
            head = e->next_;
            e->next_ = e->previous_ = nullptr;
            if (e->holders_)
                --e->holders_;
            if (e->holders_ == 0)
                delete e;
        }
    }
    count_ = 0;
    frozen_ = false;
    resize(kMinimumBuckets);
}

void OzmiTable::setMinimum(std::uint32_t n)
{
    minimum_ = std::max(n, kMinimumBuckets);
    if (bucketCount() < minimum_)
        resize(minimum_);
}

void OzmiTable::resize(std::uint32_t n)
{
    if (frozen_)
        return;
    n = std::max({n, minimum_, 2 * count_});
    if (n == bucketCount())
        return;
    std::vector<OzmiHashEntry*> old(n, nullptr);
    old.swap(buckets_);
    for (OzmiHashEntry* head : old) {
        while (OzmiHashEntry* e = head) {
            head = e->next_;
            link(e);
        }
    }
}

OzmiStringEntry* OzmiStringTable::find(const OzmiRcString& key) const
{
    return static_cast<OzmiStringEntry*>(OzmiTable::find(
        OzmiStringHash(key.c_str()), [&](const OzmiHashEntry& e) { return static_cast<const OzmiStringEntry&>(e).equals(key); }));
}

OzmiLongEntry* OzmiLongTable::find(std::uint32_t key) const
{
    return static_cast<OzmiLongEntry*>(
        OzmiTable::find(key, [&](const OzmiHashEntry& e) { return static_cast<const OzmiLongEntry&>(e).equals(key); }));
}

OzmiTableIter::OzmiTableIter(const OzmiTable& table, std::uint32_t bucket)
    : table_(table), bucket_(bucket < table.bucketCount() ? bucket : 0), current_(table.buckets_[bucket_])
{
    settle();
}

void OzmiTableIter::settle()
{
    while (!current_ && ++bucket_ < table_.bucketCount())
        current_ = table_.buckets_[bucket_];
}

void OzmiTableIter::next()
{
    if (!current_)
        return;
    current_ = current_->next_;
    settle();
}

// --- list ---

void OzmiList::append(OzmiObject* object)
{
    if (!object)
        return;
    Node* node = new Node{nullptr, last_, object};
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    ++count_;
}

bool OzmiList::appendAll(OzmiList& other)
{
    if (&other == this || other.notOwning_ != notOwning_)
        return false;
    if (!other.first_)
        return true;
    if (last_) {
        last_->next = other.first_;
        other.first_->previous = last_;
    } else {
        first_ = other.first_;
    }
    last_ = other.last_;
    count_ += other.count_;
    other.first_ = other.last_ = nullptr;
    other.count_ = 0;
    return true;
}

void OzmiList::unlink(Node* node)
{
    (node->previous ? node->previous->next : first_) = node->next;
    (node->next ? node->next->previous : last_) = node->previous;
    --count_;
}

OzmiObject* OzmiList::removeAt(Iterator& at)
{
    Node* node = at.node_;
    at.node_ = nullptr;
    if (!node)
        return nullptr;
    OzmiObject* object = node->object;
    unlink(node);
    delete node;
    return object;
}

bool OzmiList::remove(OzmiObject* object)
{
    for (Node* n = first_; n; n = n->next)
        if (n->object == object) {
            unlink(n);
            delete n;
            return true;
        }
    return false;
}

bool OzmiList::removeAndDelete(OzmiObject* object)
{
    if (!remove(object))
        return false;
    if (!notOwning_)
        delete object;
    return true;
}

void OzmiList::clear()
{
    while (Node* n = first_) {
        first_ = n->next;
        if (!notOwning_)
            delete n->object;
        delete n;
    }
    last_ = nullptr;
    count_ = 0;
}

// --- intrusive list ---

// Links node behind after, or first when after is null.
bool OzmiDlList::link(OzmiDlListNode* after, OzmiDlListNode* node)
{
    if (!node || linked(node))
        return false;
    node->owner_ = this;
    node->previous_ = after;
    node->next_ = after ? after->next_ : first_;
    (node->next_ ? node->next_->previous_ : last_) = node;
    (after ? after->next_ : first_) = node;
    ++count_;
    return true;
}

bool OzmiDlList::append(OzmiDlListNode* node) { return link(last_, node); }
bool OzmiDlList::prepend(OzmiDlListNode* node) { return link(nullptr, node); }

bool OzmiDlList::insertAfter(OzmiDlListNode* reference, OzmiDlListNode* node)
{
    return reference && reference->owner_ == this && link(reference, node);
}

bool OzmiDlList::insertBefore(OzmiDlListNode* reference, OzmiDlListNode* node)
{
    return reference && reference->owner_ == this && link(reference->previous_, node);
}

bool OzmiDlList::appendAll(OzmiDlList& other)
{
    if (&other == this || other.notOwning_ != notOwning_)
        return false;
    while (OzmiDlListNode* n = other.first_) {
        other.remove(n);
        append(n);
    }
    return true;
}

bool OzmiDlList::remove(OzmiDlListNode* node)
{
    if (!node || node->owner_ != this)
        return false;
    (node->previous_ ? node->previous_->next_ : first_) = node->next_;
    (node->next_ ? node->next_->previous_ : last_) = node->previous_;
    node->next_ = node->previous_ = nullptr;
    node->owner_ = nullptr;
    --count_;
    return true;
}

bool OzmiDlList::removeAndDelete(OzmiDlListNode* node)
{
    if (!remove(node))
        return false;
    if (!notOwning_)
        delete node;
    return true;
}

void OzmiDlList::clear()
{
    while (OzmiDlListNode* n = first_)
        removeAndDelete(n);
}

// --- long array ---

OzmiLongArray::OzmiLongArray(std::uint32_t capacity) : capacity_(std::max(capacity, kMinimumCapacity))
{
    values_.reserve(capacity_);
}

int OzmiLongArray::add(std::uint32_t value, bool onlyIfAbsent)
{
    if (onlyIfAbsent && find(value) >= 0)
        return 0;
    if (values_.size() == capacity_)
        capacity_ *= 2;
    values_.push_back(value);
    return 1;
}

std::uint32_t OzmiLongArray::get(std::uint32_t index) const
{
    return index < values_.size() ? values_[index] : 0xFFFFFFFFu;
}

std::int64_t OzmiLongArray::find(std::uint32_t value) const
{
    const auto it = std::find(values_.begin(), values_.end(), value);
    return it == values_.end() ? -1 : it - values_.begin();
}

std::uint32_t OzmiLongArray::removeAt(std::uint32_t index)
{
    if (index >= values_.size())
        return 0xFFFFFFFFu;
    const std::uint32_t value = values_[index];
    values_[index] = values_.back();
    values_.pop_back();
    if (values_.size() * 10 < capacity_)
        capacity_ = std::max(capacity_ / 2, kMinimumCapacity);
    return value;
}

int OzmiLongArray::remove(std::uint32_t value)
{
    const std::int64_t at = find(value);
    if (at < 0)
        return 0;
    removeAt(static_cast<std::uint32_t>(at));
    return 1;
}

void OzmiLongArray::assign(const OzmiLongArray& other)
{
    values_ = other.values_;
    capacity_ = std::max(other.capacity_, static_cast<std::uint32_t>(values_.size()));
}

void OzmiLongArray::marshal(OzmiNdr& writer) const
{
    writer.putLong(count(), true);
    for (std::uint32_t v : values_)
        writer.putLong(v, true);
}

bool OzmiLongArray::unmarshal(OzmiNdr& reader)
{
    std::uint32_t n = 0;
    if (!reader.getLong(n, true) || n > reader.remaining() / 4)
        return false;
    std::vector<std::uint32_t> values(n);
    for (std::uint32_t& v : values)
        if (!reader.getLong(v, true))
            return false;
    values_ = std::move(values);
    capacity_ = std::max({capacity_, n, kMinimumCapacity});
    return true;
}

// --- string list ---

bool OzmiStrList::same(const OzmiRcString& a, const OzmiRcString& b) const
{
    if (exact_)
        return a == b;
    return a.length() == b.length() && ::strncasecmp(a.c_str(), b.c_str(), a.length()) == 0;
}

bool OzmiStrList::find(const OzmiRcString& text) const
{
    for (auto it = list_.first(); !it.atEnd(); it.next())
        if (same(static_cast<OzmiString*>(it.object())->text, text))
            return true;
    return false;
}

int OzmiStrList::addUnique(const OzmiRcString& text)
{
    if (find(text))
        return 0;
    list_.append(new OzmiString(text));
    return 1;
}

int OzmiStrList::remove(const OzmiRcString& text)
{
    for (auto it = list_.first(); !it.atEnd(); it.next()) {
        auto* s = static_cast<OzmiString*>(it.object());
        if (same(s->text, text))
            return list_.removeAndDelete(s) ? 1 : 0;
    }
    return 0;
}

void OzmiStrList::copy(const OzmiStrList& other)
{
    if (&other == this)
        return;
    list_.clear();
    exact_ = other.exact_;
    for (const OzmiRcString& s : other.strings())
        addUnique(s);
}

std::vector<OzmiRcString> OzmiStrList::strings() const
{
    std::vector<OzmiRcString> out;
    for (auto it = list_.first(); !it.atEnd(); it.next())
        out.push_back(static_cast<OzmiString*>(it.object())->text);
    return out;
}

void OzmiStrList::marshal(OzmiNdr& writer) const
{
    writer.putLong(count(), true);
    for (auto it = list_.first(); !it.atEnd(); it.next())
        writer.putString(static_cast<OzmiString*>(it.object())->text);
}

bool OzmiStrList::unmarshal(OzmiNdr& reader)
{
    std::uint32_t n = 0;
    if (!reader.getLong(n, true) || n > reader.remaining() / 2)
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        OzmiRcString s;
        if (!reader.getString(s))
            return false;
        addUnique(s);
    }
    return true;
}

// --- time ---

OzmiTimeValue OzmiTimeValue::now()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return OzmiTimeValue(ms / 1000, (ms % 1000) * 1000);
}

void OzmiTimeValue::set(std::int64_t seconds, std::int64_t microseconds)
{
    seconds += microseconds / 1000000;
    microseconds %= 1000000;
    if (microseconds < 0) {
        microseconds += 1000000;
        --seconds;
    }
    seconds_ = static_cast<std::int32_t>(seconds);
    microseconds_ = static_cast<std::int32_t>(microseconds);
}

OzmiTimeValue OzmiTimeValue::operator+(const OzmiTimeValue& o) const
{
    return OzmiTimeValue(std::int64_t{seconds_} + o.seconds_, std::int64_t{microseconds_} + o.microseconds_);
}

OzmiTimeValue OzmiTimeValue::operator-(const OzmiTimeValue& o) const
{
    if (*this < o)
        return OzmiTimeValue();
    return OzmiTimeValue(std::int64_t{seconds_} - o.seconds_, std::int64_t{microseconds_} - o.microseconds_);
}

OzmiTimeValue OzmiTimeValue::operator*(std::int32_t n) const
{
    return OzmiTimeValue(std::int64_t{seconds_} * n, std::int64_t{microseconds_} * n);
}

bool OzmiTimeValue::operator<(const OzmiTimeValue& o) const
{
    return seconds_ != o.seconds_ ? seconds_ < o.seconds_ : microseconds_ < o.microseconds_;
}

// --- exception ---

OzmiException::OzmiException(const char* text) : message_(text) {}

OzmiException::OzmiException(const char* file, int line, std::uint32_t code)
{
    char text[512];
    int n = 0;
    if (file)
        n += std::snprintf(text + n, sizeof text - n, "File \"%s\" ", file);
    if (line != 0 && n < int(sizeof text))
        n += std::snprintf(text + n, sizeof text - n, "Line %d ", line);
    if (code != 0 && n < int(sizeof text))
        std::snprintf(text + n, sizeof text - n, "Code %u ", code);
    message_ = n > 0 || code ? OzmiRcString(text) : OzmiRcString();
}

const char* OzmiException::what() const noexcept { return message_.isEmpty() ? "<Unknown>" : message_.c_str(); }

// --- thread-local slots ---

namespace {

struct SlotTable {
    std::mutex lock;
    bool used[OzmiTlsBase::kSlots] = {};
    std::int32_t inUse = 0;   // one past the highest slot taken
};

SlotTable& slots()
{
    static SlotTable table;
    return table;
}

// Each thread's values, made on first use and freed when the thread ends.
struct TlsArray {
    void* values[OzmiTlsBase::kSlots] = {};
};
thread_local std::unique_ptr<TlsArray> gValues;

} // namespace

OzmiTlsBase::OzmiTlsBase() : slot_(-1)
{
    SlotTable& t = slots();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.inUse < kSlots) {
        slot_ = t.inUse++;
    } else {
        for (std::int32_t i = 0; i < kSlots; ++i)
            if (!t.used[i]) {
                slot_ = i;
                break;
            }
    }
    if (slot_ >= 0)
        t.used[slot_] = true;
}

OzmiTlsBase::~OzmiTlsBase()
{
    if (slot_ < 0)
        return;
    SlotTable& t = slots();
    std::lock_guard<std::mutex> hold(t.lock);
    t.used[slot_] = false;
    while (t.inUse > 0 && !t.used[t.inUse - 1])
        --t.inUse;
}

void* OzmiTlsBase::get() const
{
    if (slot_ < 0)
        throw Exception(__FILE__, __LINE__, 0);   // no slot: nothing may be read through it
    return gValues ? gValues->values[slot_] : nullptr;
}

void OzmiTlsBase::set(void* value)
{
    if (slot_ < 0)
        throw Exception(__FILE__, __LINE__, 0);
    if (!gValues)
        gValues = std::make_unique<TlsArray>();
    gValues->values[slot_] = value;
}

std::int32_t OzmiTlsBase::slotsInUse()
{
    SlotTable& t = slots();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.inUse;
}

// --- ids and the local address ---

std::uint32_t idKind(const OzmiRcString& text, std::uint32_t* value)
{
    if (text.isEmpty())
        return kIdEmpty;
    if (text.length() > 3 && text.at(0) == '@') {
        static constexpr struct { char letter; std::uint32_t kind; } kKinds[] = {
            {'L', kIdLogin}, {'U', kIdUser}, {'G', kIdGroup}, {'C', kIdCommunity}, {'D', kIdD}, {'E', kIdE}};
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text.at(1))));
        for (const auto& k : kKinds) {
            if (k.letter != letter)
                continue;
            if (value) {
                const std::int64_t blank = text.find(' ');
                unsigned long v = 0;
                *value = blank >= 0 && std::sscanf(text.c_str() + blank + 1, "%lx", &v) == 1
                             ? static_cast<std::uint32_t>(v)
                             : 0;
            }
            return k.kind;
        }
    }
    return isNumericIdText(text.c_str()) ? kIdLogin : kIdUser;
}

std::uint32_t localAddress()
{
    static OzmiDebug trace("EXRM_KERNEL", "EXRM");
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        trace.print("gethostname failed: %s", std::strerror(errno));
        name[0] = '\0';
    }
    in_addr dotted{};
    if (::inet_pton(AF_INET, name, &dotted) == 1 && std::strcmp(name, "127.0.0.1") != 0)
        return ntohl(dotted.s_addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) {
        trace.print("gethostbyname failed on machine name %s", name);
        return 0xFFFFFFFFu;
    }
    std::uint32_t lowest = 0xFFFFFFFFu;
    bool any = false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const std::uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
        if (!any || address < lowest)
            lowest = address;
        any = true;
    }
    ::freeaddrinfo(found);
    if (!any)
        trace.print("gethostbyname found no ip on local machine name");
    return any ? lowest : 0xFFFFFFFFu;
}

} // namespace prly
