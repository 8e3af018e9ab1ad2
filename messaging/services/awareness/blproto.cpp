// messaging/services/awareness/blproto.cpp — the buddy-list ids and bodies.

#include "messaging/services/awareness/blproto.h"

namespace prly {

// Turns the ids and message bodies of the buddy-list channel into bytes and back. A write and its
// matching read handle the same fields in the same order, so a change to one needs the same change
// in the other. Most bodies pass through inBlock on the way in, which pairs entering a block with
// leaving it. Readers stop at the first field that fails and return false, and fields read before
// that keep their new values, so a target is usable only after true.
const char* BlId::kindName(std::uint16_t kind)
{
    switch (kind) {
    case kBlLogin:
        return "LOGIN";
    case kBlUser:
        return "USER";
    case kBlGroup:
        return "GROUP";
    case kBlInternal:
        return "INTERNAL";
    case kBlForeign:
        return "FOREIGN";
    case kBlServer:
        return "";
    default:
        return "*UNKNOWN*";
    }
}

void BlId::marshal(OzmiNdr& w) const
{
    w.putShort(kind, true);
    id.marshal(w);
}

bool BlId::unmarshal(OzmiNdr& r) { return r.getShort(kind, true) && id.unmarshal(r); }

// Reserves the count at offset 0, the place add() patches, so the body must begin with it.
BlRequestMsg::BlRequestMsg() { putLong(0, true); }

void BlRequestMsg::add(const BlId& id)
{
    id.marshal(*this);
    // Patched on every add, so the body is complete after each one: two adds turn the 0 into 1,
    // then 2.
    patchLong(0, ++count_);
}

bool BlRequestMsg::read(OzmiNdr& r, std::vector<BlId>& ids)
{
    std::uint32_t n = 0;
    // Each id takes five bytes at least.
    if (!r.getLong(n, true) || n > r.remaining() / 5)
        return false;
    // The check above bounds this allocation by the bytes at hand: with 12 left, 12 / 5 allows 2
    // ids and a count of 3 is refused. Dividing also avoids the overflow that n * 5 could have.
    ids.resize(n);
    for (BlId& id : ids)
        if (!id.unmarshal(r))
            return false;
    return true;
}

namespace {

// A block read whole: false when a field or the block's end fails.
template <class Fields>
bool inBlock(OzmiNdr& r, Fields fields)
{
    if (!r.enterBlock())
        return false;
    const bool ok = fields();
    // leaveBlocks stands first so that it runs even after a failed field; the other order would
    // short-circuit and leave the block open.
    return r.leaveBlocks(1) && ok;
}

} // namespace

void BlUserMsg::write(OzmiNdr& w) const
{
    w.beginBlock();
    user.marshal(w);
    w.putString(groupId);
    w.putByte(online ? 1 : 0);
    if (online) {
        // The id text goes out a second time, and read() must take it off again or status and
        // userName would be read from the wrong place.
        w.putString(user.id.id);
        status.marshal(w);
        w.putString(userName);
    }
    w.endBlocks(1);
}

bool BlUserMsg::read(OzmiNdr& r)
{
    return inBlock(r, [&] {
        std::uint8_t byte = 0;
        if (!user.unmarshal(r) || !r.getString(groupId) || !r.getByte(byte))
            return false;
        online = byte != 0;
        // Cleared before the offline return, so a reused record does not keep the status and name
        // of an earlier user.
        status = UserStatus();
        userName = OzmiRcString();
        if (!online)
            return true;
        OzmiRcString skipped;   // the writer's copy of the user's id text
        return r.getString(skipped) && status.unmarshal(r) && r.getString(userName);
    });
}

void BlAttrGotContent::write(OzmiNdr& w) const
{
    w.beginBlock();
    w.putLong(result, true);
    w.putLong(reference, true);
    object.marshal(w);
    w.putLong(key, true);
    if (result == 0)
        attribute.marshal(w, true);
    w.endBlocks(1);
}

bool BlAttrGotContent::read(OzmiNdr& r)
{
    return inBlock(r, [&] {
        if (!r.getLong(result, true) || !r.getLong(reference, true) || !object.unmarshal(r) || !r.getLong(key, true))
            return false;
        // With a nonzero result no attribute follows, and the member keeps whatever it held
        // before.
        return result != 0 || attribute.unmarshal(r) == 1;
    });
}

void BlAttrGetContent::write(OzmiNdr& w) const
{
    w.beginBlock();
    // Here the object comes first and the reference last, unlike BlAttrGotContent, where the
    // reference precedes the object.
    object.marshal(w);
    w.putLong(key, true);
    w.putLong(reference, true);
    w.endBlocks(1);
}

bool BlAttrGetContent::read(OzmiNdr& r)
{
    return inBlock(r, [&] { return object.unmarshal(r) && r.getLong(key, true) && r.getLong(reference, true); });
}

void BlObjAttrChanged::write(OzmiNdr& w, std::uint32_t inlineLimit) const
{
    w.beginBlock();
    object.marshal(w);
    // The deleted flag itself is not written. For an attribute with a limit of 100, 99 bytes go
    // inline and 100 do not.
    if (deleted)
        w.putLong(key, true);
    else
        attribute.marshal(w, inlineLimit == 0 || attribute.value().length() < inlineLimit);
    w.endBlocks(1);
}

bool BlObjAttrChanged::read(OzmiNdr& r)
{
    return inBlock(r, [&] {
        if (!object.unmarshal(r))
            return false;
        // The caller must set deleted before reading, since the body does not tell which form it
        // has.
        if (deleted)
            return r.getLong(key, true);
        if (attribute.unmarshal(r) != 1)
            return false;
        // Copied so that key is valid after either form.
        key = attribute.key();
        return true;
    });
}

void BlAttrUpdResult::write(OzmiNdr& w) const
{
    w.beginBlock();
    w.putLong(key, true);
    w.putLong(reason, true);
    w.endBlocks(1);
}

bool BlAttrUpdResult::read(OzmiNdr& r)
{
    return inBlock(r, [&] { return r.getLong(key, true) && r.getLong(reason, true); });
}

void writeBlKey(OzmiNdr& w, std::uint32_t key)
{
    w.beginBlock();
    w.putLong(key, true);
    w.endBlocks(1);
}

bool readBlKey(OzmiNdr& r, std::uint32_t& key)
{
    return inBlock(r, [&] { return r.getLong(key, true); });
}

void writeBlFilter(OzmiNdr& w, const std::vector<std::uint32_t>& keys)
{
    OzmiLongArray array;
    for (std::uint32_t k : keys)
        array.add(k);
    w.beginBlock();
    array.marshal(w);
    w.endBlocks(1);
}

bool readBlFilter(OzmiNdr& r, std::vector<std::uint32_t>& keys)
{
    return inBlock(r, [&] {
        OzmiLongArray array;
        if (!array.unmarshal(r))
            return false;
        // Cleared only after the array was read, so a failed unmarshal leaves the caller's list
        // untouched.
        keys.clear();
        for (std::uint32_t i = 0; i < array.count(); ++i)
            keys.push_back(array.get(i));
        return true;
    });
}

void writeBlSnapshot(OzmiNdr& w, const std::vector<BlUserMsg>& records)
{
    // The count stands outside any block and each record brings its own, so a reader takes the
    // count, then calls BlUserMsg::read that many times.
    w.putLong(static_cast<std::uint32_t>(records.size()), true);
    for (const BlUserMsg& m : records)
        m.write(w);
}

void writeBlIdChanged(OzmiNdr& w, const BlId& from, const BlId& to)
{
    from.marshal(w);
    to.marshal(w);
}

bool readBlIdChanged(OzmiNdr& r, BlId& from, BlId& to) { return from.unmarshal(r) && to.unmarshal(r); }

void writeChannelRetData(OzmiNdr& w, std::uint32_t inlineLimit)
{
    // Shares the one-number body of writeBlKey, so a change to that layout changes the acceptance
    // data too.
    writeBlKey(w, inlineLimit);
}

bool readChannelRetData(OzmiNdr& r, std::uint32_t& inlineLimit) { return readBlKey(r, inlineLimit); }

void writeBlOwnAttribute(OzmiNdr& w, const OzmiAttributeEx& attribute, bool withBytes)
{
    // No block is opened and no limit is compared here; the caller decides through withBytes.
    attribute.marshal(w, withBytes);
}

} // namespace prly
