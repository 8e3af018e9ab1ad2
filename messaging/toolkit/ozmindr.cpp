// messaging/toolkit/ozmindr.cpp — NDR marshalling and the wire records.

#include "messaging/toolkit/ozmindr.h"

#include "messaging/toolkit/ozmictl.h"
#include "messaging/toolkit/ozmirt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace prly {

namespace {

OzmiDebug& poolTrace()
{
    static OzmiDebug trace("OZMI_NDR_POOL", "OZMI");
    return trace;
}

// The thread's free 1024-byte buffers; they go with the thread.
struct Pool {
    std::array<std::uint8_t*, OzmiNdr::kPoolSlots> slots{};
    ~Pool()
    {
        for (std::uint8_t*& b : slots) {
            delete[] b;
            b = nullptr;
        }
    }
};
thread_local std::unique_ptr<Pool> gPool;

std::uint8_t* allocate(std::uint32_t size)
{
    if (size == OzmiNdr::kPooledSize) {
        if (!gPool) {
            gPool = std::make_unique<Pool>();
            poolTrace().print("allocating NdrPool");
        }
        for (std::uint32_t i = 0; i < OzmiNdr::kPoolSlots; ++i) {
            if (std::uint8_t* b = gPool->slots[i]) {
                gPool->slots[i] = nullptr;
                poolTrace().print("NdrPool:using buf number %u, addr=%p", i, static_cast<void*>(b));
                return b;
            }
        }
    }
    auto* b = new (std::nothrow) std::uint8_t[size];
    if (!b)
        outOfMemory();
    if (size == OzmiNdr::kPooledSize)
        poolTrace().print("NdrPool:using new buf, addr=%p", static_cast<void*>(b));
    return b;
}

void release(std::uint8_t* b, std::uint32_t size)
{
    if (!b)
        return;
    if (size == OzmiNdr::kPooledSize && gPool) {
        for (std::uint32_t i = 0; i < OzmiNdr::kPoolSlots; ++i) {
            if (!gPool->slots[i]) {
                gPool->slots[i] = b;
                poolTrace().print("NdrPool:free buf number %u, addr=%p", i, static_cast<void*>(b));
                return;
            }
        }
    }
    delete[] b;
}

} // namespace

OzmiNdr::OzmiNdr() : start_(allocate(kPooledSize)), size_(kPooledSize), cursor_(start_) {}

OzmiNdr::OzmiNdr(std::uint32_t size, const void* bytes)
    : external_(true), start_(const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(bytes))),
      size_(bytes ? size : 0), cursor_(start_)
{
}

OzmiNdr::OzmiNdr(const OzmiNdr& other) : top_(other.top_), external_(other.external_), size_(other.size_)
{
    if (other.stack_) {
        stack_ = new OzmiLongArray();
        stack_->assign(*other.stack_);
    }
    if (external_) {
        start_ = other.start_;
    } else {
        start_ = allocate(size_);
        std::memcpy(start_, other.start_, other.offset());
    }
    cursor_ = start_ + other.offset();
}

OzmiNdr& OzmiNdr::operator=(const OzmiNdr& other)
{
    if (this != &other) {
        OzmiNdr copy(other);
        std::swap(top_, copy.top_);
        std::swap(stack_, copy.stack_);
        std::swap(external_, copy.external_);
        std::swap(start_, copy.start_);
        std::swap(size_, copy.size_);
        std::swap(cursor_, copy.cursor_);
    }
    return *this;
}

OzmiNdr::~OzmiNdr()
{
    delete stack_;
    if (!external_)
        release(start_, size_);
}

void OzmiNdr::setOffset(std::uint32_t offset) { cursor_ = start_ + std::min(offset, size_); }

bool OzmiNdr::reserve(std::uint32_t n)
{
    if (external_)
        return n <= remaining();
    const std::uint32_t used = offset();
    if (size_ >= std::uint64_t{used} + n)
        return true;
    const std::uint64_t wanted = (2 * (std::uint64_t{used} + n) + 0xFFFF) & ~std::uint64_t{0xFFFF};
    if (wanted > 0xFFFFFFFFu)
        return false;
    auto* grown = new (std::nothrow) std::uint8_t[wanted];
    if (!grown) {
        outOfMemory();
        return false;
    }
    std::memcpy(grown, start_, used);
    release(start_, size_);
    start_ = grown;
    size_ = static_cast<std::uint32_t>(wanted);
    cursor_ = start_ + used;
    return true;
}

// --- writing ---

void OzmiNdr::putByte(std::uint8_t b)
{
    if (reserve(1))
        *cursor_++ = b;
}

void OzmiNdr::putBool(bool v) { putByte(v ? 1 : 0); }

void OzmiNdr::putShort(std::uint16_t v, bool networkOrder)
{
    if (!reserve(2))
        return;
    if (networkOrder) {
        cursor_[0] = static_cast<std::uint8_t>(v >> 8);
        cursor_[1] = static_cast<std::uint8_t>(v);
    } else {
        std::memcpy(cursor_, &v, 2);
    }
    cursor_ += 2;
}

void OzmiNdr::putLong(std::uint32_t v, bool networkOrder)
{
    if (!reserve(4))
        return;
    if (networkOrder) {
        cursor_[0] = static_cast<std::uint8_t>(v >> 24);
        cursor_[1] = static_cast<std::uint8_t>(v >> 16);
        cursor_[2] = static_cast<std::uint8_t>(v >> 8);
        cursor_[3] = static_cast<std::uint8_t>(v);
    } else {
        std::memcpy(cursor_, &v, 4);
    }
    cursor_ += 4;
}

void OzmiNdr::putString(const OzmiRcString& s)
{
    const auto n = static_cast<std::uint16_t>(utf8::wholeCharacters(s.c_str(), 0xFFFF, s.length()));
    if (!reserve(2u + n))
        return;
    putShort(n, true);
    putBytes(s.c_str(), n);
}

void OzmiNdr::putBytes(const void* p, std::uint32_t n)
{
    if (!p || n == 0 || !reserve(n))
        return;
    std::memcpy(cursor_, p, n);
    cursor_ += n;
}

void OzmiNdr::patchLong(std::uint32_t at, std::uint32_t value)
{
    if (std::uint64_t{at} + 4 > size_)
        return;
    start_[at] = static_cast<std::uint8_t>(value >> 24);
    start_[at + 1] = static_cast<std::uint8_t>(value >> 16);
    start_[at + 2] = static_cast<std::uint8_t>(value >> 8);
    start_[at + 3] = static_cast<std::uint8_t>(value);
}

// --- reading ---

bool OzmiNdr::getByte(std::uint8_t& out)
{
    if (remaining() < 1)
        return false;
    out = *cursor_++;
    return true;
}

bool OzmiNdr::getBool(bool& out)
{
    std::uint8_t b = 0;
    if (!getByte(b))
        return false;
    out = (b & 1) != 0;
    return true;
}

bool OzmiNdr::getShort(std::uint16_t& out, bool networkOrder)
{
    if (remaining() < 2)
        return false;
    if (networkOrder)
        out = static_cast<std::uint16_t>(cursor_[0] << 8 | cursor_[1]);
    else
        std::memcpy(&out, cursor_, 2);
    cursor_ += 2;
    return true;
}

bool OzmiNdr::getLong(std::uint32_t& out, bool networkOrder)
{
    if (remaining() < 4)
        return false;
    if (networkOrder)
        out = std::uint32_t{cursor_[0]} << 24 | std::uint32_t{cursor_[1]} << 16 | std::uint32_t{cursor_[2]} << 8 |
              cursor_[3];
    else
        std::memcpy(&out, cursor_, 4);
    cursor_ += 4;
    return true;
}

bool OzmiNdr::getString(OzmiRcString& out)
{
    std::uint16_t n = 0;
    if (!getShort(n, true) || remaining() < n)
        return false;
    out.assign(reinterpret_cast<const char*>(cursor_), n);
    cursor_ += n;
    return true;
}

bool OzmiNdr::getBytes(std::uint32_t n, void* destination)
{
    if (n == 0)
        return true;
    if (!destination || remaining() < n)
        return false;
    std::memcpy(destination, cursor_, n);
    cursor_ += n;
    return true;
}

bool OzmiNdr::getPointer(std::uint32_t n, const std::uint8_t*& out)
{
    if (n == 0)
        return true;
    if (remaining() < n)
        return false;
    out = cursor_;
    cursor_ += n;
    return true;
}

// --- blocks ---

// The top field tells its marks (-1, -2) from a held offset by value, and
// the offsets a reader pushes come from the wire: one that reads as a mark
// is never held in the top field but goes into the array, where any value
// is just a value.
namespace {
bool readsAsMark(std::uint32_t at) { return static_cast<std::int32_t>(at) == -1 || static_cast<std::int32_t>(at) == -2; }
} // namespace

void OzmiNdr::pushOffset(std::uint32_t at)
{
    if (top_ == -1 && !readsAsMark(at)) {
        top_ = static_cast<std::int32_t>(at);
        return;
    }
    if (!stack_)
        stack_ = new OzmiLongArray(10);
    if (top_ != -2) {
        if (top_ != -1)
            stack_->add(static_cast<std::uint32_t>(top_));
        top_ = -2;
    }
    stack_->add(at);
}

bool OzmiNdr::popOffset(std::uint32_t& at)
{
    if (top_ == -1)
        return false;
    if (top_ != -2) {
        at = static_cast<std::uint32_t>(top_);
        top_ = -1;
        return true;
    }
    const std::uint32_t n = stack_ ? stack_->count() : 0;
    if (n == 0) {
        top_ = -1;
        return false;
    }
    at = stack_->removeAt(n - 1);
    if (n == 1)
        top_ = -1;
    else if (n == 2 && !readsAsMark(stack_->get(0)))
        top_ = static_cast<std::int32_t>(stack_->removeAt(0));
    return true;
}

std::uint32_t OzmiNdr::blockDepth() const { return top_ == -1 ? 0 : top_ == -2 ? stack_->count() : 1; }

void OzmiNdr::beginBlock()
{
    if (!reserve(4))
        return;
    pushOffset(offset());
    putLong(0, true);
}

void OzmiNdr::endBlocks(std::uint32_t n)
{
    const std::uint32_t end = offset();
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t at = 0;
        if (!popOffset(at))
            break;
        if (std::uint64_t{at} + 4 <= end)
            patchLong(at, end);
    }
    cursor_ = start_ + end;
}

bool OzmiNdr::enterBlock()
{
    std::uint32_t end = 0;
    if (!getLong(end, true))
        return false;
    pushOffset(end);
    return true;
}

bool OzmiNdr::leaveBlocks(std::uint32_t n)
{
    std::uint32_t end = 0;
    bool popped = false;
    for (std::uint32_t i = 0; i < std::max<std::uint32_t>(n, 1); ++i) {
        if (!popOffset(end))
            break;
        popped = true;
    }
    // The end came from the wire: it must lie in the buffer and ahead.
    if (!popped || end > size_ || end < offset())
        return false;
    cursor_ = start_ + end;
    return true;
}

std::uint32_t OzmiNdr::pooledBuffers()
{
    if (!gPool)
        return 0;
    return static_cast<std::uint32_t>(
        std::count_if(gPool->slots.begin(), gPool->slots.end(), [](const std::uint8_t* b) { return b != nullptr; }));
}

// --- records ---

void WdqkId::marshal(OzmiNdr& writer) const
{
    writer.putString(id);
    writer.putString(community);
}

bool WdqkId::unmarshal(OzmiNdr& reader) { return reader.getString(id) && reader.getString(community); }

void UserStatus::marshal(OzmiNdr& writer) const
{
    writer.putShort(type, true);
    writer.putLong(time, true);
    writer.putString(description);
}

bool UserStatus::unmarshal(OzmiNdr& reader)
{
    return reader.getShort(type, true) && reader.getLong(time, true) && reader.getString(description);
}

void WdqkItem::marshal(OzmiNdr& writer, bool withName) const
{
    writer.putBool(withName);
    id.marshal(writer);
    if (withName)
        writer.putString(name);
}

bool WdqkItem::unmarshal(OzmiNdr& reader)
{
    bool hasName = false;
    if (!reader.getBool(hasName) || !id.unmarshal(reader))
        return false;
    name = OzmiRcString();
    return !hasName || reader.getString(name);
}

WdqkUserList::WdqkUserList(const WdqkUserList& other) : OzmiTable(10) { addAll(other); }

WdqkUserList& WdqkUserList::operator=(const WdqkUserList& other)
{
    if (this != &other) {
        clear();
        addAll(other);
    }
    return *this;
}

WdqkItem* WdqkUserList::find(const WdqkId& id) const
{
    return static_cast<WdqkItem*>(
        OzmiTable::find(id.hash(), [&](const OzmiHashEntry& e) { return static_cast<const WdqkItem&>(e).id == id; }));
}

bool WdqkUserList::add(const WdqkItem& item)
{
    if (find(item.id))
        return false;
    insert(new WdqkItem(item.id, item.name), true);
    return true;
}

bool WdqkUserList::remove(const WdqkId& id)
{
    WdqkItem* item = find(id);
    if (!item)
        return false;
    OzmiTable::remove(item);
    if (item->holders() == 0)
        delete item;
    return true;
}

void WdqkUserList::addAll(const WdqkUserList& other)
{
    for (const WdqkItem* item : other.items())
        add(*item);
}

void WdqkUserList::removeAll(const WdqkUserList& other)
{
    for (const WdqkItem* item : other.items())
        remove(item->id);
}

std::vector<const WdqkItem*> WdqkUserList::items() const
{
    std::vector<const WdqkItem*> out;
    for (OzmiTableIter it(*this); !it.atEnd(); it.next())
        out.push_back(static_cast<const WdqkItem*>(it.current()));
    return out;
}

WdqkUserList WdqkUserList::unite(const WdqkUserList& a, const WdqkUserList& b)
{
    WdqkUserList out(a);
    out.addAll(b);
    return out;
}

WdqkUserList WdqkUserList::difference(const WdqkUserList& a, const WdqkUserList& b)
{
    WdqkUserList out;
    for (const WdqkItem* item : a.items())
        if (!b.find(item->id))
            out.add(*item);
    return out;
}

WdqkUserList WdqkUserList::intersection(const WdqkUserList& a, const WdqkUserList& b)
{
    WdqkUserList out;
    for (const WdqkItem* item : a.items())
        if (b.find(item->id))
            out.add(*item);
    return out;
}

void WdqkUserList::marshal(OzmiNdr& writer, bool withNames) const
{
    const auto all = items();
    writer.putLong(static_cast<std::uint32_t>(all.size()), true);
    for (const WdqkItem* item : all)
        item->marshal(writer, withNames);
}

bool WdqkUserList::unmarshal(OzmiNdr& reader)
{
    clear();
    std::uint32_t n = 0;
    if (!reader.getLong(n, true))
        return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        WdqkItem item;
        if (!item.unmarshal(reader))
            return false;
        add(item);
    }
    return true;
}

const WdqkUserList& WdqkUserList::empty()
{
    static const WdqkUserList none;
    return none;
}

void WdqkPrivacyList::copyCommunity(WdqkPrivacyList& into, const OzmiRcString& community) const
{
    into.clear();
    into.exclude = exclude;
    for (const WdqkItem* item : items())
        if (item->id.community == community)
            into.add(*item);
}

void WdqkPrivacyList::marshal(OzmiNdr& writer, bool withNames) const
{
    writer.putBool(exclude);
    WdqkUserList::marshal(writer, withNames);
}

bool WdqkPrivacyList::unmarshal(OzmiNdr& reader)
{
    bool flag = true;
    if (!reader.getBool(flag))
        return false;
    exclude = flag;
    return WdqkUserList::unmarshal(reader);
}

void WdqkPrivacy::marshalFirst(OzmiNdr& writer, bool withNames) const
{
    writer.putShort(type, true);
    list.marshal(writer, withNames);
}

} // namespace prly
