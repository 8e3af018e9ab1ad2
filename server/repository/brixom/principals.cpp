// server/repository/brixom/principals.cpp — users, groups and custom objects.

#include "server/repository/brixom/internal.h"

#include "platform/variant.h"

#include <algorithm>

namespace brx::detail {
namespace {

// Serves users, groups and custom objects as COM automation objects, each a wrapper around a
// database row and a shared Session. The open and new functions near the end fetch or prepare the
// row and build the wrapper, whose methods run inside run(), where refuse() breaks off a call.
// Edits to users and custom objects stay in memory until Save() writes them in a write
// transaction; group memberships are written at once. A flag tells Save() whether to insert or to
// update. The collection functions wrap a list already read and build an object for an item when
// it is asked for.
constexpr std::size_t kMaxPrincipalName = 32;
constexpr std::size_t kMaxCustomIdPart = 255;

// Called when a user or group is created, not when one is opened, so the limits bind new names. A
// name of 32 passes, one of 33 is refused.
void checkPrincipalName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxPrincipalName || name.find('^') != std::string::npos)
        refuse(E_INVALIDARG, "a user or group name has 1 to 32 characters and no ^");
}

const plat::DispatchTable& userTable()
{
    using T = plat::DispatchTableOf<IBrxUser>;
    // Built on the first call and then kept. The getter and the setter of FullName share the
    // number 3 because Automation knows a property by one dispatch id. Clients can bind to these
    // numbers, so changing one would break them.
    static const plat::DispatchTable table(IID_IBrxUser, {
        T::propget<&IBrxUser::get_Name>("Name", 1),
        T::propget<&IBrxUser::get_Id>("Id", 2),
        T::propget<&IBrxUser::get_FullName>("FullName", 3),
        T::propput<&IBrxUser::put_FullName>("FullName", 3),
        T::propget<&IBrxUser::get_Groups>("Groups", 4),
        T::method<&IBrxUser::SetPassword>("SetPassword", 5),
        T::method<&IBrxUser::Save>("Save", 6),
    });
    return table;
}

const plat::DispatchTable& groupTable()
{
    using T = plat::DispatchTableOf<IBrxGroup>;
    static const plat::DispatchTable table(IID_IBrxGroup, {
        T::propget<&IBrxGroup::get_Name>("Name", 1),
        T::propget<&IBrxGroup::get_Id>("Id", 2),
        T::propget<&IBrxGroup::get_Users>("Users", 3),
        T::method<&IBrxGroup::AddUser>("AddUser", 4),
        T::method<&IBrxGroup::RemoveUser>("RemoveUser", 5),
    });
    return table;
}

const plat::DispatchTable& customTable()
{
    using T = plat::DispatchTableOf<IBrxCustomObject>;
    static const plat::DispatchTable table(IID_IBrxCustomObject, {
        T::propget<&IBrxCustomObject::get_Properties>("Properties", 1),
        T::propget<&IBrxCustomObject::get_Permissions>("Permissions", 2),
        T::method<&IBrxCustomObject::Save>("Save", 3),
        T::method<&IBrxCustomObject::Delete>("Delete", 4),
    });
    return table;
}

// Holds the row as a working copy: the setters change row_, and nothing reaches the store before
// Save(). The row comes in without a password hash, so a filled passwordHash means that
// SetPassword() ran on this object.
class UserObject : public ApiObject<IBrxUser, userTable> {
public:
    UserObject(std::shared_ptr<Session> session, sql::UserRow row, bool isNew)
        : session_(std::move(session)), row_(std::move(row)), new_(isNew) {}
    HRESULT get_Name(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(row_.name);
        });
    }
    HRESULT get_Id(VARIANT* id) override
    {
        return run([&] {
            if (!id)
                refuse(E_POINTER, "no place for the id");
            // Whatever the caller's VARIANT holds is released before it is overwritten, so it must
            // come in initialised. detach() then passes the new value on without the temporary
            // freeing it.
            plat::VariantClear(id);
            *id = plat::Variant::ofI4(static_cast<LONG>(row_.id)).detach();
        });
    }
    HRESULT get_FullName(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(row_.fullName);
        });
    }
    HRESULT put_FullName(BSTR name) override
    {
        return run([&] {
            // Users may change their own full name; for anyone else's the session needs
            // administrator rights. Save() makes the same test again before it writes.
            if (row_.name != session_->user())
                session_->requireAdministrator("change another user");
            row_.fullName = utf8(name);
        });
    }
    HRESULT get_Groups(IBrxCollection** groups) override
    {
        return run([&] {
            // The list is read anew at each call, so the collection shows the memberships of that
            // moment and does not follow later changes.
            auto list = session_->transaction(false, [&] { return session_->store().groupsOfUser(row_.id); });
            handOut(groups, groupCollection(session_, list));
        });
    }
    HRESULT SetPassword(BSTR password) override
    {
        return run([&] {
            // Even a user's own password takes administrator rights here, unlike the full name.
            // Only the hash is kept, and it waits in the row for Save().
            session_->requireAdministrator("set a password");
            const std::string p = utf8(password);
            if (p.empty())
                refuse(E_INVALIDARG, "an empty password");
            row_.passwordHash = hashPassword(p);
        });
    }
    HRESULT Save() override
    {
        return run([&] {
            if (row_.name != session_->user())
                session_->requireAdministrator("change another user");
            session_->transaction(true, [&] {
                auto& store = session_->store();
                if (!new_) {
                    store.updateUser(row_);
                    return;
                }
                // newUser() cannot ask for a password yet, so the demand is made here, where the
                // row is about to be stored.
                if (row_.passwordHash.empty())
                    refuse(E_INVALIDARG, "a new user needs a password");
                // newUser() does not look for the name, so one already taken shows up only here,
                // in the same write transaction as the insert.
                if (store.user(row_.name))
                    refuse(BRX_E_EXISTS, "the user " + row_.name + " exists");
                // The insert yields the id that addMember() needs below, so it has to come first.
                row_.id = store.insertUser(row_);
                // A library property names the group that new users join. If the property is not
                // set, or no group has that name, the user is still created, just without this
                // membership.
                if (auto general = store.libraryProperty(kGeneralGroupProperty))
                    if (auto g = store.group(*general))
                        store.addMember(g->id, row_.id);
            });
            // Changed only after the transaction has returned: when it is refused, for want of a
            // password for instance, the object stays new and Save() can be tried again.
            new_ = false;
        });
    }

private:
    std::shared_ptr<Session> session_;
    sql::UserRow row_;
    bool new_;
};

// Unlike a user, a group has no Save(): its row stays as it was read, and membership changes go
// straight to the store.
class GroupObject : public ApiObject<IBrxGroup, groupTable> {
public:
    GroupObject(std::shared_ptr<Session> session, sql::GroupRow row) : session_(std::move(session)), row_(std::move(row)) {}
    HRESULT get_Name(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(row_.name);
        });
    }
    HRESULT get_Id(VARIANT* id) override
    {
        return run([&] {
            if (!id)
                refuse(E_POINTER, "no place for the id");
            plat::VariantClear(id);
            *id = plat::Variant::ofI4(static_cast<LONG>(row_.id)).detach();
        });
    }
    HRESULT get_Users(IBrxCollection** users) override
    {
        return run([&] {
            auto list = session_->transaction(false, [&] { return session_->store().usersOfGroup(row_.id); });
            handOut(users, userCollection(session_, list));
        });
    }
    // Shared body of AddUser() and RemoveUser(). It reports failure through refuse(), so it has to
    // be called inside run(). The user is given by name but the membership is kept by ids, hence
    // the look-up first.
    void member(BSTR user, bool add)
    {
        session_->requireAdministrator("change a group");
        session_->transaction(true, [&] {
            auto u = session_->store().user(utf8(user));
            if (!u)
                refuse(BRX_E_NOT_FOUND, "no user " + utf8(user));
            add ? session_->store().addMember(row_.id, u->id) : session_->store().removeMember(row_.id, u->id);
        });
    }
    HRESULT AddUser(BSTR user) override { return run([&] { member(user, true); }); }
    HRESULT RemoveUser(BSTR user) override { return run([&] { member(user, false); }); }

private:
    std::shared_ptr<Session> session_;
    sql::GroupRow row_;
};

// ---- custom objects -----------------------------------------------------------------

struct CustomFamily {
    // A property's name is the stem followed by a number from 1 to count: brxCustObjDate with 5
    // stands for brxCustObjDate1 to brxCustObjDate5.
    const char* stem;
    int count;
    enum { Text, Integer, Date } kind;
    // The longest text allowed, which writeProperty() tests for the Text kind; the 0 of the
    // integer and date families is not read.
    std::size_t size;
};
// The look-up, the list of names and the checks on writing all follow this table, so a new line
// takes effect in all three. RowReader::readCustom() in provider.cpp tells integers and dates by
// name prefix instead, so a new family of those kinds must be entered there too.
constexpr CustomFamily kCustomFamilies[] = {
    {"brxCustObjString", 10, CustomFamily::Text, 256},
    {"brxCustObjLongString", 5, CustomFamily::Text, 256},
    {"brxCustObjInteger", 10, CustomFamily::Integer, 0},
    {"brxCustObjDate", 5, CustomFamily::Date, 0},
    {"brxCustObjText", 1, CustomFamily::Text, 10000},
};

// Compares whole names, case included: brxCustObjString10 is found, brxCustObjString11 and
// brxCustObjString01 are not.
std::optional<CustomFamily> customFamily(const std::string& name)
{
    for (const auto& f : kCustomFamilies)
        for (int n = 1; n <= f.count; ++n)
            if (name == f.stem + std::to_string(n))
                return f;
    return std::nullopt;
}

// Keeps the row, owner data, values and permissions as working copies. It is a PropertyOwner as
// well, so that makeProperties() can be given the object itself.
class CustomObject : public ApiObject<IBrxCustomObject, customTable>, public PropertyOwner {
public:
    CustomObject(std::shared_ptr<Session> session, sql::CustomRow row, bool isNew)
        : row_(std::move(row)), new_(isNew), permissions_(std::make_shared<std::vector<sql::PermissionRow>>())
    {
        ownerSession = std::move(session);
        // A new object has no stored owner row yet, so one is made here from the session's user
        // and the present time. Save() stores this time, not the time of saving.
        if (new_)
            obj_ = {row_.id, kTypeCustomObject, ownerSession->user(), nowText()};
    }
    // Fills an object built with nothing but its repository id. The View right is tested before
    // values and permissions are read. A refusal leaves by exception, so the caller still has to
    // release the object.
    void load()
    {
        auto& s = *ownerSession;
        s.transaction(false, [&] {
            auto r = s.store().custom(row_.repositoryId);
            if (!r)
                refuse(BRX_E_NOT_FOUND, "no custom object " + row_.repositoryId);
            row_ = *r;
            obj_ = s.require(row_.id, kLevelView, "read this object");
            values_ = s.store().values(row_.id);
            stored_ = s.store().permissions(row_.id);
            *permissions_ = stored_;
        });
    }
    // COM tells objects apart by their IUnknown pointer; the cast through IBrxCustomObject settles
    // which base class supplies it.
    IUnknown* ownerIdentity() override { return static_cast<IBrxCustomObject*>(this); }
    std::vector<std::string> propertyNames() override
    {
        // Six fixed names, then the 31 of the families (10 + 5 + 10 + 5 + 1), listed whether or
        // not they have a value.
        std::vector<std::string> names = {"brxId", "brxCustObjClassName", "brxCustObjType", "brxCustObjKey",
                                          "brxAddedByUser", "brxDateAdded"};
        for (const auto& f : kCustomFamilies)
            for (int n = 1; n <= f.count; ++n)
                names.push_back(f.stem + std::to_string(n));
        return names;
    }
    void readProperty(const std::string& name, VARIANT* value) override
    {
        plat::Variant out;
        if (name == "brxId")
            out = plat::Variant::ofText(std::to_string(row_.id));
        else if (name == "brxCustObjClassName")
            out = plat::Variant::ofText(row_.className);
        else if (name == "brxCustObjType")
            out = plat::Variant::ofText(row_.type);
        else if (name == "brxCustObjKey")
            out = plat::Variant::ofText(row_.key);
        else if (name == "brxAddedByUser")
            out = plat::Variant::ofText(obj_.owner);
        else if (name == "brxDateAdded") {
            out.vt = plat::VT_DATE;
            // A time that cannot be read becomes 0, which as an OLE date is 30 December 1899.
            out.date = oleDateOfText(obj_.added).value_or(0);
        } else if (auto f = customFamily(name)) {
            // A known property without a value reads as VT_NULL, while an unknown name is refused
            // further down. Integers set through writeProperty() have been through a 32-bit
            // conversion, so the cast to LONG loses nothing of them.
            auto it = values_.find(name);
            if (it == values_.end() || it->second.empty())
                out.vt = plat::VT_NULL;
            else if (f->kind == CustomFamily::Integer)
                out = plat::Variant::ofI4(static_cast<LONG>(std::stoll(it->second.front())));
            else if (f->kind == CustomFamily::Date) {
                out.vt = plat::VT_DATE;
                out.date = oleDateOfText(it->second.front()).value_or(0);
            } else
                out = plat::Variant::ofText(it->second.front());
        } else {
            refuse(BRX_E_NOT_FOUND, "no property " + name);
        }
        plat::VariantClear(value);
        *value = out.detach();
    }
    void writeProperty(const std::string& name, const VARIANT& value) override
    {
        // Type and key become part of the repository id at the first save, so they can be set only
        // before it. A value without text counts as empty, which Save() then refuses.
        if (name == "brxCustObjType" || name == "brxCustObjKey") {
            if (!new_)
                refuse(E_ACCESSDENIED, "the " + name + " of a saved object stays");
            const std::string t = textOf(value).value_or("");
            if (t.size() > kMaxCustomIdPart)
                refuse(BRX_E_INVALID_VALUE, "at most 255 characters");
            (name == "brxCustObjType" ? row_.type : row_.key) = t;
            return;
        }
        // Without a family the write is refused, with a code that tells a property that can only
        // be read (E_ACCESSDENIED) from a name that does not exist (BRX_E_NOT_FOUND).
        auto f = customFamily(name);
        if (!f)
            refuse(name == "brxId" || name == "brxCustObjClassName" || name == "brxAddedByUser" || name == "brxDateAdded"
                       ? E_ACCESSDENIED
                       : BRX_E_NOT_FOUND,
                   "the property " + name + " cannot be set");
        auto t = textOf(value);
        // A value without text removes the entry, so the property reads as VT_NULL again.
        if (!t) {
            values_.erase(name);
            return;
        }
        // Stored in the plain form of the converted number, so the text 007 is kept as 7. What
        // does not fit a 32-bit integer is refused.
        if (f->kind == CustomFamily::Integer) {
            plat::Variant n;
            if (FAILED(plat::VariantChangeType(&n, &value, 0, plat::VT_I4)))
                refuse(BRX_E_INVALID_VALUE, "the property " + name + " takes integers");
            t = std::to_string(n.lVal);
        } else if (f->kind == CustomFamily::Date) {
            // The date is only tested here; the text is what gets stored, and readProperty()
            // converts it at each reading.
            if (!oleDateOfText(*t))
                refuse(BRX_E_INVALID_VALUE, "the property " + name + " takes dates");
        } else if (t->size() > f->size) {
            refuse(BRX_E_INVALID_VALUE, "the property " + name + " holds at most " + std::to_string(f->size) + " characters");
        }
        values_[name] = {*t};
    }
    HRESULT get_Properties(IBrxProperties** properties) override
    {
        return run([&] { handOut(properties, makeProperties(*this)); });
    }
    HRESULT get_Permissions(IBrxPermissions** permissions) override
    {
        return run([&] { handOut(permissions, makePermissions(ownerSession, permissions_, ownerIdentity())); });
    }
    HRESULT Save() override
    {
        return run([&] {
            checkPermissions(*permissions_);
            auto& s = *ownerSession;
            s.transaction(true, [&] {
                // No level is asked for a new object: the session's user is entered as the one who
                // added it.
                if (new_) {
                    if (row_.type.empty() || row_.key.empty())
                        refuse(E_INVALIDARG, "a custom object needs its type and key");
                    // Class Plan, type A and key 7 give Plan^A^7. The id must be put together
                    // before the look-up and the insert, which both use it.
                    row_.repositoryId = row_.className + "^" + row_.type + "^" + row_.key;
                    if (s.store().custom(row_.repositoryId))
                        refuse(BRX_E_EXISTS, "the custom object " + row_.repositoryId + " exists");
                    s.store().insertObject(row_.id, kTypeCustomObject, s.user(), obj_.added);
                    s.store().insertCustom(row_);
                    s.store().setValues(row_.id, values_);
                    s.store().setPermissions(row_.id, *permissions_);
                    return;
                }
                // The level is worked out from the store at each save, not remembered from load(),
                // so permissions changed since then count. Without View there is no saving at all.
                const int level = s.levelOn(s.require(row_.id, kLevelView, "read this object"));
                // Each right is asked for only where the working copy differs from what is stored
                // now. A user with no more than View can therefore save an object that matches the
                // store.
                if (s.store().values(row_.id) != values_) {
                    if (level < kLevelEdit)
                        refuse(E_ACCESSDENIED, "the user " + s.user() + " may not change this object");
                    s.store().setValues(row_.id, values_);
                }
                // Storing the permissions as they are needs no more right than the rest.
                if (s.store().permissions(row_.id) != *permissions_) {
                    if (level < kLevelFull)
                        refuse(E_ACCESSDENIED, "the user " + s.user() + " may not change this object's permissions");
                    s.store().setPermissions(row_.id, *permissions_);
                }
            });
            new_ = false;
            stored_ = *permissions_;
        });
    }
    HRESULT Delete() override
    {
        return run([&] {
            // A new object already has an id but no rows in the store, so there is nothing to
            // delete.
            if (new_)
                refuse(E_UNEXPECTED, "the object is not saved");
            auto& s = *ownerSession;
            s.transaction(true, [&] {
                // Deleting takes Edit, the level that changing values takes, not Full as for
                // permissions.
                s.require(row_.id, kLevelEdit, "delete this object");
                s.store().deleteObject(row_.id);
            });
        });
    }

private:
    sql::CustomRow row_;
    bool new_;
    sql::ObjectRow obj_;
    sql::ValueMap values_;
    std::vector<sql::PermissionRow> stored_;
    // get_Permissions() passes this same pointer on, and Save() writes what the vector then holds.
    // load() therefore fills the vector in place instead of putting a new one here.
    std::shared_ptr<std::vector<sql::PermissionRow>> permissions_;
};

}  // namespace

// The session is needed for the look-up, so it is moved into the object only in the last step;
// after the move the local pointer is null.
plat::IDispatch* openUser(std::shared_ptr<Session> session, const std::string& name)
{
    auto row = session->transaction(false, [&] { return session->store().user(name); });
    if (!row)
        refuse(BRX_E_NOT_FOUND, "no user " + name);
    row->passwordHash.clear();   // never held by an object
    return make<UserObject, IBrxUser>(std::move(session), *row, false);
}

// Nothing is written yet: the user exists only in this object until a password is set and Save()
// has run.
plat::IDispatch* newUser(std::shared_ptr<Session> session, const std::string& name)
{
    session->requireAdministrator("create a user");
    checkPrincipalName(name);
    sql::UserRow row;
    row.name = name;
    return make<UserObject, IBrxUser>(std::move(session), row, true);
}

plat::IDispatch* openGroup(std::shared_ptr<Session> session, const std::string& name)
{
    auto row = session->transaction(false, [&] { return session->store().group(name); });
    if (!row)
        refuse(BRX_E_NOT_FOUND, "no group " + name);
    return make<GroupObject, IBrxGroup>(std::move(session), *row);
}

// Unlike newUser(), this writes at once, since a group object has no Save(). The test for the name
// and the insert share one write transaction.
plat::IDispatch* newGroup(std::shared_ptr<Session> session, const std::string& name)
{
    session->requireAdministrator("create a group");
    checkPrincipalName(name);
    auto row = session->transaction(true, [&] {
        if (session->store().group(name))
            refuse(BRX_E_EXISTS, "the group " + name + " exists");
        return sql::GroupRow{session->store().insertGroup(name), name};
    });
    return make<GroupObject, IBrxGroup>(std::move(session), row);
}

plat::IDispatch* openCustomObject(std::shared_ptr<Session> session, const std::string& repositoryId)
{
    sql::CustomRow row;
    row.repositoryId = repositoryId;
    IBrxCustomObject* object = make<CustomObject, IBrxCustomObject>(std::move(session), row, false);
    try {
        static_cast<CustomObject*>(object)->load();
    } catch (...) {
        // Nobody else holds the object yet, so without this release it would leak when load()
        // refuses.
        object->Release();
        throw;
    }
    return object;
}

plat::IDispatch* newCustomObject(std::shared_ptr<Session> session, const std::string& className)
{
    if (className.empty() || className.size() > kMaxCustomIdPart)
        refuse(E_INVALIDARG, "a custom object's class has 1 to 255 characters");
    sql::CustomRow row;
    row.className = className;
    // The id is drawn now, in a write transaction of its own, so brxId can be read before the
    // first Save().
    row.id = session->transaction(true, [&] { return session->store().nextObjectId(); });
    return make<CustomObject, IBrxCustomObject>(std::move(session), row, true);
}

IBrxCollection* userCollection(std::shared_ptr<Session> session, std::vector<sql::UserRow> users)
{
    // The three callbacks below share this one vector, which lives as long as any of them does.
    auto shared = std::make_shared<std::vector<sql::UserRow>>(std::move(users));
    for (auto& u : *shared)
        u.passwordHash.clear();
    return makeCollection(
        {[shared] { return static_cast<LONG>(shared->size()); },
         [session, shared](LONG i) -> plat::IDispatch* {
             // Each request builds a new object with its own copy of the row, so edits to it do
             // not show in the list. The index goes straight into the vector and must lie between
             // 0 and the size less one.
             return make<UserObject, IBrxUser>(session, (*shared)[static_cast<std::size_t>(i)], false);
         },
         [shared](const std::string& key) -> std::optional<LONG> {
             // Names are compared exactly, case included; no match gives nullopt, not a refusal.
             for (std::size_t i = 0; i < shared->size(); ++i)
                 if ((*shared)[i].name == key)
                     return static_cast<LONG>(i);
             return std::nullopt;
         }});
}

IBrxCollection* groupCollection(std::shared_ptr<Session> session, std::vector<sql::GroupRow> groups)
{
    auto shared = std::make_shared<std::vector<sql::GroupRow>>(std::move(groups));
    // The session is captured by value below, so the collection keeps it alive for the groups it
    // builds later.
    return makeCollection(
        {[shared] { return static_cast<LONG>(shared->size()); },
         [session, shared](LONG i) -> plat::IDispatch* {
             return make<GroupObject, IBrxGroup>(session, (*shared)[static_cast<std::size_t>(i)]);
         },
         [shared](const std::string& key) -> std::optional<LONG> {
             for (std::size_t i = 0; i < shared->size(); ++i)
                 if ((*shared)[i].name == key)
                     return static_cast<LONG>(i);
             return std::nullopt;
         }});
}

}  // namespace brx::detail
