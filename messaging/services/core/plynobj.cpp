// messaging/services/core/plynobj.cpp — the community objects.

#include "messaging/services/core/plynobj.h"

namespace prly {

namespace {

// Turns the community objects into wire records and stream fields and back, converting between the
// callers' wide strings and UTF-8. Attribute values are kept as marshalled bytes, which the
// getters decode afresh on each call. The write and read overloads mirror each other field by
// field, and a derived type starts with its base's form, so a change to one side needs the same
// change on the other. The stream holds no type tags, so objects must be read in the order they
// were written. A read on a stream that runs short sets the missing fields to empty or zero, and
// the caller learns of it from good().
constexpr std::uint32_t kShortValue = 0x80000000u;
// The login type for which a written user instance ends in a byte of 1; for every other type that
// byte is 0.
constexpr std::uint16_t kWatchingLogin = 0x1800;

WideString wide(const OzmiRcString& s) { return s.toWide(); }

} // namespace

// Both texts become UTF-8 here, and the new WdqkId belongs to this object alone. Each constructor
// makes one, so id_ can be dereferenced without a null check.
ObjectIdRef::ObjectIdRef(const WideString& id, const WideString& community)
    : id_(std::make_unique<WdqkId>(WdqkId{OzmiRcString(id), OzmiRcString(community)}))
{
}

ObjectIdRef& ObjectIdRef::operator=(const ObjectIdRef& other)
{
    // Copies into the WdqkId already owned instead of sharing the other's pointer, so a later
    // setter on one object does not show in the other.
    if (this != &other)
        *id_ = *other.id_;
    return *this;
}

WideString PLYNUser::getNickName() const
{
    // An empty login name counts as not set, and the object's name stands in for it.
    WideString nick = loginName_.empty() ? getName() : loginName_;
    if (!delimiters_.empty()) {
        // delimiters_ is a set of single characters, not one separator text: with "/@", "ab@c/d"
        // is cut at index 2 and gives "ab". A delimiter in first place leaves an empty nick name.
        const std::size_t cut = nick.find_first_of(delimiters_);
        if (cut != WideString::npos)
            nick.resize(cut);
    }
    return nick;
}

// One community serves the user id, the login id and the server id. The record's extraName becomes
// the description, and the server takes the user's name and description, with only its id coming
// from extraHost.
PLYNUserInstance::PLYNUserInstance(const WdqkLoginInfo& l)
    : PLYNUser(ObjectIdRef(WdqkId{l.userId, l.community}), wide(l.userName), wide(l.extraName)),
      loginId_(WdqkId{l.loginId, l.community}), loginType_(l.loginType),
      server_(ObjectIdRef(WdqkId{l.extraHost, l.community}), wide(l.userName), wide(l.extraName)),
      address_(l.address)
{
}

WdqkLoginInfo PLYNUserInstance::toLoginInfo() const
{
    WdqkLoginInfo l;
    const WdqkId login = loginId_.toWdqkId();
    l.loginId = login.id;
    l.loginType = loginType_;
    l.userId = getId().toWdqkId().id;
    l.userName = OzmiRcString(getName());
    // The community is taken from the login id, not the user id; the two can differ once
    // setLoginId or setId has been called.
    l.community = login.community;
    // Set even when the extra fields are empty, so a record that came in without extras does not
    // keep that mark through a round trip.
    l.hasExtra = true;
    l.extraName = OzmiRcString(getDescription());
    l.address = address_;
    l.extraHost = server_.getId().toWdqkId().id;
    return l;
}

UserStatusRef::UserStatusRef(std::uint16_t type, const WideString& description, std::uint32_t time)
    : status_(std::make_unique<UserStatus>())
{
    status_->type = type;
    status_->time = time;
    status_->description = OzmiRcString(description);
}

UserStatusRef& UserStatusRef::operator=(const UserStatusRef& other)
{
    if (this != &other)
        *status_ = *other.status_;
    return *this;
}

// --- attributes ---

OzmiOpaque PLYNAttribute::valueOf(bool v)
{
    // One byte, 0 or 1, which getBoolean reads back through its lowest bit.
    const std::uint8_t b = v ? 1 : 0;
    return OzmiOpaque(1, &b);
}

OzmiOpaque PLYNAttribute::valueOf(std::int16_t v)
{
    OzmiNdr w;
    // The cast keeps the bit pattern, so -1 is stored as FF FF and comes back from getShort as
    // 65535, without sign extension.
    w.putShort(static_cast<std::uint16_t>(v), true);
    return OzmiOpaque(w.offset(), w.data());
}

OzmiOpaque PLYNAttribute::valueOf(std::int32_t v)
{
    OzmiNdr w;
    w.putLong(static_cast<std::uint32_t>(v), true);
    return OzmiOpaque(w.offset(), w.data());
}

OzmiOpaque PLYNAttribute::valueOf(const WideString& v)
{
    OzmiNdr w;
    w.putString(OzmiRcString(v));   // at most 65,535 bytes, on a whole character
    return OzmiOpaque(w.offset(), w.data());
}

PLYNAttribute::PLYNAttribute(std::uint32_t key) : attribute_(std::make_unique<OzmiAttribute>(key)) {}
PLYNAttribute::PLYNAttribute(std::uint32_t key, bool value)
    : attribute_(std::make_unique<OzmiAttribute>(key, valueOf(value)))
{
}
PLYNAttribute::PLYNAttribute(std::uint32_t key, std::int16_t value)
    : attribute_(std::make_unique<OzmiAttribute>(key, valueOf(value)))
{
}
PLYNAttribute::PLYNAttribute(std::uint32_t key, std::int32_t value)
    : attribute_(std::make_unique<OzmiAttribute>(key, valueOf(value)))
{
}
PLYNAttribute::PLYNAttribute(std::uint32_t key, const WideString& value)
    : attribute_(std::make_unique<OzmiAttribute>(key, valueOf(value)))
{
}
PLYNAttribute::PLYNAttribute(std::uint32_t key, const PLYNStream& value)
    : attribute_(std::make_unique<OzmiAttribute>(key, value.toOpaque()))
{
}
// Makes a plain OzmiAttribute even when the other holds an extended one, which is why
// PLYNExtendedAttribute has a copy constructor of its own.
PLYNAttribute::PLYNAttribute(const PLYNAttribute& other) : attribute_(std::make_unique<OzmiAttribute>(*other.attribute_))
{
}

PLYNAttribute& PLYNAttribute::operator=(const PLYNAttribute& other)
{
    assign(other);
    return *this;
}

bool PLYNAttribute::getBoolean() const
{
    const OzmiOpaque& v = attribute_->value();
    // Only the lowest bit of the first byte counts: a first byte of 2 reads as false, and so does
    // an empty value.
    return v.length() >= 1 && (v.data()[0] & 1) != 0;
}

std::uint32_t PLYNAttribute::getShort() const
{
    const OzmiOpaque& v = attribute_->value();
    OzmiNdr r(v.length(), v.data());
    std::uint16_t s = 0;
    // The return type is 32 bits wide so that the marker for a short value lies outside the range
    // of a 16-bit result. A longer value is not refused: its first two bytes are read, so a stored
    // 0x12345678 gives 0x1234.
    return r.getShort(s, true) ? s : kShortValue;
}

std::uint32_t PLYNAttribute::getLong() const
{
    const OzmiOpaque& v = attribute_->value();
    OzmiNdr r(v.length(), v.data());
    std::uint32_t l = 0;
    return r.getLong(l, true) ? l : kShortValue;
}

WideString PLYNAttribute::getString() const
{
    const OzmiOpaque& v = attribute_->value();
    OzmiNdr r(v.length(), v.data());
    OzmiRcString s;
    return r.getString(s) ? s.toWide() : WideString();
}

PLYNStream PLYNAttribute::getStream() const
{
    return PLYNStream(attribute_->value().data(), attribute_->value().length());
}

void PLYNAttribute::assign(const PLYNAttribute& other)
{
    if (this == &other)
        return;
    // The value goes over first and does not depend on the key, so a held attribute takes the new
    // value and keeps its old key.
    attribute_->setValue(other.attribute_->value());
    attribute_->setKey(other.getKey());   // refused while a table holds it
}

// Each constructor of this class hands the base an OzmiAttributeEx. The static_cast in extended()
// relies on that, so a new constructor must do the same.
PLYNExtendedAttribute::PLYNExtendedAttribute(std::uint32_t key)
    : PLYNAttribute(std::unique_ptr<OzmiAttribute>(new OzmiAttributeEx(key, std::uint32_t{0})))
{
}
PLYNExtendedAttribute::PLYNExtendedAttribute(std::uint32_t key, bool value)
    : PLYNAttribute(std::unique_ptr<OzmiAttribute>(new OzmiAttributeEx(key, valueOf(value))))
{
}
PLYNExtendedAttribute::PLYNExtendedAttribute(std::uint32_t key, std::int16_t value)
    : PLYNAttribute(std::unique_ptr<OzmiAttribute>(new OzmiAttributeEx(key, valueOf(value))))
{
}
PLYNExtendedAttribute::PLYNExtendedAttribute(std::uint32_t key, std::int32_t value)
    : PLYNAttribute(std::unique_ptr<OzmiAttribute>(new OzmiAttributeEx(key, valueOf(value))))
{
}
PLYNExtendedAttribute::PLYNExtendedAttribute(std::uint32_t key, const WideString& value)
    : PLYNAttribute(std::unique_ptr<OzmiAttribute>(new OzmiAttributeEx(key, valueOf(value))))
{
}
PLYNExtendedAttribute::PLYNExtendedAttribute(std::uint32_t key, const PLYNStream& value)
    : PLYNAttribute(std::unique_ptr<OzmiAttribute>(new OzmiAttributeEx(key, value.toOpaque())))
{
}
PLYNExtendedAttribute::PLYNExtendedAttribute(const OzmiAttributeEx& attribute)
    : PLYNAttribute(std::unique_ptr<OzmiAttribute>(new OzmiAttributeEx(attribute)))
{
}
PLYNExtendedAttribute::PLYNExtendedAttribute(const PLYNExtendedAttribute& other)
    : PLYNAttribute(std::unique_ptr<OzmiAttribute>(new OzmiAttributeEx(other.extended())))
{
}

PLYNExtendedAttribute& PLYNExtendedAttribute::operator=(const PLYNExtendedAttribute& other)
{
    assign(other);
    return *this;
}

bool PLYNExtendedAttribute::operator==(const PLYNExtendedAttribute& o) const
{
    const OzmiOpaque& a = extended().value();
    const OzmiOpaque& b = o.extended().value();
    // Compares the addresses of the bytes, not their contents: two attributes built separately
    // from the number 1 differ, while two empty values are equal wherever they point.
    return getKey() == o.getKey() && (a.data() == b.data() || (a.length() == 0 && b.length() == 0));
}

// --- stream forms ---

void write(PLYNStream& s, const ObjectIdRef& id) { s.writeWideString(id.getIdText()).writeWideString(id.getCommunity()); }

void write(PLYNStream& s, const PLYNObjectImpl& o)
{
    write(s, o.getId());
    s.writeWideString(o.getName()).writeWideString(o.getDescription());
}

void write(PLYNStream& s, const PLYNUser& u)
{
    // The cast picks the base overload; without it this function would call itself without end.
    write(s, static_cast<const PLYNObjectImpl&>(u));
    s.writeWideString(u.getNickName()).writeWideString(u.getLoginName()).writeWideString(u.getNameDelimiters());
}

void write(PLYNStream& s, const PLYNUserInstance& u)
{
    write(s, static_cast<const PLYNUser&>(u));
    write(s, u.getLoginId());
    s.writeShort(u.getLoginType());
    // Only the id, name and description of the server are written. The user's address is not part
    // of the stream form.
    write(s, static_cast<const PLYNObjectImpl&>(u.getServer()));
    s.writeByte(u.getLoginType() == kWatchingLogin ? 1 : 0);
}

void write(PLYNStream& s, const UserStatusRef& status)
{
    s.writeShort(status.getStatusType()).writeWideString(status.getDescription()).writeLong(status.getTime());
}

void read(PLYNStream& s, ObjectIdRef& id)
{
    WideString text, community;
    // Read into locals first, because the id offers its texts only through setters.
    s.readWideString(text).readWideString(community);
    id.setIdText(text);
    id.setCommunity(community);
}

void read(PLYNStream& s, PLYNObjectImpl& o)
{
    ObjectIdRef id;
    read(s, id);
    WideString name, description;
    s.readWideString(name).readWideString(description);
    o.setId(id);
    o.setName(name);
    o.setDescription(description);
}

void read(PLYNStream& s, PLYNUser& u)
{
    read(s, static_cast<PLYNObjectImpl&>(u));
    WideString nick, login, delimiters;   // the nick name is always worked out anew
    // The nick name has to be read although it is dropped, or the login name would be taken from
    // its bytes.
    s.readWideString(nick).readWideString(login).readWideString(delimiters);
    u.setLoginName(login);
    u.setNameDelimiters(delimiters);
}

void read(PLYNStream& s, PLYNUserInstance& u)
{
    read(s, static_cast<PLYNUser&>(u));
    ObjectIdRef loginId;
    read(s, loginId);
    std::uint16_t type = 0;
    s.readShort(type);
    PLYNServer server;
    read(s, static_cast<PLYNObjectImpl&>(server));
    std::uint8_t watching = 0;
    // The byte is derived from the login type, so its value is not used; reading it leaves the
    // stream at the start of whatever follows.
    s.readByte(watching);
    // The address is not touched, so u keeps the one it had before the read.
    u.setLoginId(loginId);
    u.setLoginType(type);
    u.setServer(server);
}

void read(PLYNStream& s, UserStatusRef& status)
{
    std::uint16_t type = 0;
    WideString description;
    std::uint32_t time = 0;
    s.readShort(type).readWideString(description).readLong(time);
    status.setStatusType(type);
    status.setDescription(description);
    status.setTime(time);
}

} // namespace prly
