// messaging/services/core/plynobj.h — the community objects every messaging
// service hands its callers: ids, users, groups, servers, the logged-in user,
// statuses and attributes.
//
// Callers see wide strings only; the wire's UTF-8 strings are converted here
// and nowhere else. Every object is a value: a copy owns its own storage.
#pragma once

#include "messaging/services/core/ozmiattr.h"
#include "messaging/services/core/plynstream.h"
#include "messaging/toolkit/wdqkmsg.h"

#include <memory>
#include <string>

namespace prly {

using WideString = std::u16string;

class ObjectIdRef {
public:
    ObjectIdRef() : id_(std::make_unique<WdqkId>()) {}
    ObjectIdRef(const WideString& id, const WideString& community);
    explicit ObjectIdRef(const WdqkId& id) : id_(std::make_unique<WdqkId>(id)) {}
    ObjectIdRef(const ObjectIdRef& other) : id_(std::make_unique<WdqkId>(*other.id_)) {}
    ObjectIdRef& operator=(const ObjectIdRef& other);

    WideString getIdText() const { return id_->id.toWide(); }
    WideString getCommunity() const { return id_->community.toWide(); }
    void setIdText(const WideString& text) { id_->id = OzmiRcString(text); }
    void setCommunity(const WideString& text) { id_->community = OzmiRcString(text); }
    WdqkId toWdqkId() const { return *id_; }
    bool operator==(const ObjectIdRef& o) const { return *id_ == *o.id_; }

private:
    std::unique_ptr<WdqkId> id_;
};

class PLYNObject {
public:
    virtual ~PLYNObject() = default;
    virtual ObjectIdRef getId() const = 0;
    virtual WideString getName() const = 0;
    virtual WideString getDescription() const = 0;
};

class PLYNObjectImpl : public PLYNObject {
public:
    PLYNObjectImpl() = default;
    PLYNObjectImpl(const ObjectIdRef& id, const WideString& name, const WideString& description)
        : id_(id), name_(name), description_(description)
    {
    }
    ObjectIdRef getId() const override { return id_; }
    WideString getName() const override { return name_; }
    WideString getDescription() const override { return description_; }
    void setId(const ObjectIdRef& id) { id_ = id; }
    void setName(const WideString& name) { name_ = name; }
    void setDescription(const WideString& description) { description_ = description; }
    // By id and community only. Two objects of this family compare through
    // the overloads of their own type, which C++20's reversed comparisons
    // find no less fitting than the plain ones.
    bool operator==(const PLYNObject& other) const { return id_ == other.getId(); }
    bool operator!=(const PLYNObject& other) const { return !(*this == other); }
    bool operator==(const PLYNObjectImpl& other) const { return id_ == other.getId(); }
    bool operator!=(const PLYNObjectImpl& other) const { return !(*this == other); }

private:
    ObjectIdRef id_;
    WideString name_;
    WideString description_;
};

class PLYNUser : public PLYNObjectImpl {
public:
    using PLYNObjectImpl::PLYNObjectImpl;
    // The fourth text is not kept.
    PLYNUser(const ObjectIdRef& id, const WideString& name, const WideString& description, const WideString&)
        : PLYNObjectImpl(id, name, description)
    {
    }
    // The login name, else the name, cut at the first of the delimiters.
    WideString getNickName() const;
    WideString getLoginName() const { return loginName_; }
    void setLoginName(const WideString& name) { loginName_ = name; }
    WideString getNameDelimiters() const { return delimiters_; }
    void setNameDelimiters(const WideString& set) { delimiters_ = set; }

private:
    WideString loginName_;
    WideString delimiters_;
};

class PLYNGroup : public PLYNObjectImpl {
public:
    using PLYNObjectImpl::PLYNObjectImpl;
};

class PLYNServer : public PLYNObjectImpl {
public:
    using PLYNObjectImpl::PLYNObjectImpl;
};

// A user as logged in at one moment.
class PLYNUserInstance : public PLYNUser {
public:
    PLYNUserInstance() = default;
    explicit PLYNUserInstance(const WdqkLoginInfo& login);
    ObjectIdRef getLoginId() const { return loginId_; }
    void setLoginId(const ObjectIdRef& id) { loginId_ = id; }
    std::uint16_t getLoginType() const { return loginType_; }
    void setLoginType(std::uint16_t type) { loginType_ = type; }
    PLYNServer getServer() const { return server_; }
    void setServer(const PLYNServer& server) { server_ = server; }
    std::uint32_t getAddress() const { return address_; }
    void setAddress(std::uint32_t address) { address_ = address; }
    WdqkLoginInfo toLoginInfo() const;

private:
    ObjectIdRef loginId_;
    std::uint16_t loginType_ = 0;
    PLYNServer server_;
    std::uint32_t address_ = 0;   // as received, network order
};

class UserStatusRef {
public:
    UserStatusRef() : status_(std::make_unique<UserStatus>()) {}
    UserStatusRef(std::uint16_t type, const WideString& description, std::uint32_t time);
    explicit UserStatusRef(const UserStatus& status) : status_(std::make_unique<UserStatus>(status)) {}
    UserStatusRef(const UserStatusRef& other) : status_(std::make_unique<UserStatus>(*other.status_)) {}
    UserStatusRef& operator=(const UserStatusRef& other);

    std::uint16_t getStatusType() const { return status_->type; }
    void setStatusType(std::uint16_t type) { status_->type = type; }
    std::uint32_t getTime() const { return status_->time; }
    void setTime(std::uint32_t time) { status_->time = time; }
    WideString getDescription() const { return status_->description.toWide(); }
    void setDescription(const WideString& text) { status_->description = OzmiRcString(text); }
    UserStatus get() const { return *status_; }

private:
    std::unique_ptr<UserStatus> status_;
};

// A stored or watched attribute of a user: its value is read in the form the
// key stands for.
class PLYNAttribute {
public:
    explicit PLYNAttribute(std::uint32_t key);
    PLYNAttribute(std::uint32_t key, bool value);
    PLYNAttribute(std::uint32_t key, std::int16_t value);
    PLYNAttribute(std::uint32_t key, std::int32_t value);
    PLYNAttribute(std::uint32_t key, const WideString& value);
    PLYNAttribute(std::uint32_t key, const PLYNStream& value);
    PLYNAttribute(const PLYNAttribute& other);
    PLYNAttribute& operator=(const PLYNAttribute& other);
    virtual ~PLYNAttribute() = default;

    std::uint32_t getKey() const { return attribute_->key(); }
    bool getBoolean() const;
    // 0x80000000 when the value is too short.
    std::uint32_t getShort() const;
    std::uint32_t getLong() const;
    WideString getString() const;
    PLYNStream getStream() const;
    // The other's value; its key too while this attribute is in no table.
    void assign(const PLYNAttribute& other);
    const OzmiAttribute& attribute() const { return *attribute_; }

protected:
    // For the extended attribute, which brings its own.
    explicit PLYNAttribute(std::unique_ptr<OzmiAttribute> own) : attribute_(std::move(own)) {}
    static OzmiOpaque valueOf(bool v);
    static OzmiOpaque valueOf(std::int16_t v);
    static OzmiOpaque valueOf(std::int32_t v);
    static OzmiOpaque valueOf(const WideString& v);
    std::unique_ptr<OzmiAttribute> attribute_;
};

class PLYNExtendedAttribute : public PLYNAttribute {
public:
    explicit PLYNExtendedAttribute(std::uint32_t key);
    PLYNExtendedAttribute(std::uint32_t key, bool value);
    PLYNExtendedAttribute(std::uint32_t key, std::int16_t value);
    PLYNExtendedAttribute(std::uint32_t key, std::int32_t value);
    PLYNExtendedAttribute(std::uint32_t key, const WideString& value);
    PLYNExtendedAttribute(std::uint32_t key, const PLYNStream& value);
    explicit PLYNExtendedAttribute(const OzmiAttributeEx& attribute);
    PLYNExtendedAttribute(const PLYNExtendedAttribute& other);
    PLYNExtendedAttribute& operator=(const PLYNExtendedAttribute& other);

    std::uint32_t getHasValue() const { return extended().hasValue(); }
    bool isEmpty() const { return extended().hasValue() == 0; }
    std::uint32_t getValueLength() const { return extended().value().length(); }
    // The same key and the very same value bytes (both empty count as the same).
    bool operator==(const PLYNExtendedAttribute& o) const;
    const OzmiAttributeEx& extended() const { return static_cast<const OzmiAttributeEx&>(*attribute_); }
};

// The stream forms of the community objects.
void write(PLYNStream& s, const ObjectIdRef& id);
void write(PLYNStream& s, const PLYNObjectImpl& object);   // groups and servers
void write(PLYNStream& s, const PLYNUser& user);
void write(PLYNStream& s, const PLYNUserInstance& user);
void write(PLYNStream& s, const UserStatusRef& status);
void read(PLYNStream& s, ObjectIdRef& id);
void read(PLYNStream& s, PLYNObjectImpl& object);
void read(PLYNStream& s, PLYNUser& user);
void read(PLYNStream& s, PLYNUserInstance& user);
void read(PLYNStream& s, UserStatusRef& status);

} // namespace prly
