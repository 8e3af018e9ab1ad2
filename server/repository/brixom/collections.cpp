// server/repository/brixom/collections.cpp — collections, properties,
// values of several values, permissions and property descriptions.

#include "server/repository/brixom/internal.h"

#include "platform/variant.h"

#include <algorithm>

namespace brx::detail {
namespace {

// A 1-based position, or nullopt when the argument is a key text.
std::optional<LONG> positionOf(const VARIANT& v)
{
    const VARIANT* p = &v;
    if (p->vt == (plat::VT_BYREF | plat::VT_VARIANT) && p->pvarVal)
        p = p->pvarVal;
    if (p->vt == plat::VT_BSTR)
        return std::nullopt;
    plat::Variant n;
    if (FAILED(plat::VariantChangeType(&n, p, 0, plat::VT_I4)))
        refuse(E_INVALIDARG, "neither a position nor a key");
    return n.lVal;
}

// ---- collections ------------------------------------------------------------------

const plat::DispatchTable& collectionTable()
{
    using T = plat::DispatchTableOf<IBrxCollection>;
    static const plat::DispatchTable table(IID_IBrxCollection, {
        T::propget<&IBrxCollection::get_Count>("Count", 1),
        T::propget<&IBrxCollection::get_Item>("Item", 0),
    });
    return table;
}

class ObjectCollection : public ApiObject<IBrxCollection, collectionTable> {
public:
    explicit ObjectCollection(CollectionSource source) : source_(std::move(source)) {}
    HRESULT get_Count(LONG* count) override
    {
        return run([&] {
            if (!count)
                refuse(E_POINTER, "no place for the count");
            *count = source_.count();
        });
    }
    HRESULT get_Item(VARIANT indexOrKey, plat::IDispatch** item) override
    {
        return run([&] {
            if (!item)
                refuse(E_POINTER, "no place for the item");
            *item = nullptr;
            auto position = positionOf(indexOrKey);
            if (!position) {
                auto found = source_.find ? source_.find(utf8(indexOrKey.vt == plat::VT_BSTR ? indexOrKey.bstrVal : nullptr))
                                          : std::nullopt;
                if (!found)
                    refuse(BRX_E_NOT_FOUND, "no item of that key");
                position = *found + 1;
            }
            if (*position < 1 || *position > source_.count())
                refuse(E_INVALIDARG, "no item at position " + std::to_string(*position));
            *item = source_.item(*position - 1);
        });
    }

private:
    CollectionSource source_;
};

// ---- values of several values ------------------------------------------------------

const plat::DispatchTable& valuesTable()
{
    using T = plat::DispatchTableOf<IBrxValues>;
    static const plat::DispatchTable table(IID_IBrxValues, {
        T::propget<&IBrxValues::get_Count>("Count", 1),
        T::propget<&IBrxValues::get_Item>("Item", 0),
        T::method<&IBrxValues::Add>("Add", 2),
        T::method<&IBrxValues::Remove>("Remove", 3),
    });
    return table;
}

// The values of a multi-valued property (owner given), or a page of
// choices (a fixed list).
class ValueList : public ApiObject<IBrxValues, valuesTable> {
public:
    ValueList(PropertyOwner* owner, std::string name, std::vector<std::string> fixed)
        : owner_(owner), name_(std::move(name)), fixed_(std::move(fixed))
    {
        if (owner_)
            owner_->ownerIdentity()->AddRef();
    }
    ~ValueList()
    {
        if (owner_)
            owner_->ownerIdentity()->Release();
    }
    std::vector<std::string>& list()
    {
        if (!owner_)
            return fixed_;
        auto* values = owner_->multiValues(name_);
        if (!values)
            refuse(BRX_E_NOT_FOUND, "the property " + name_ + " holds no values");
        return *values;
    }
    HRESULT get_Count(LONG* count) override
    {
        return run([&] {
            if (!count)
                refuse(E_POINTER, "no place for the count");
            *count = static_cast<LONG>(list().size());
        });
    }
    HRESULT get_Item(LONG index, VARIANT* value) override
    {
        return run([&] {
            if (!value)
                refuse(E_POINTER, "no place for the value");
            auto& l = list();
            if (index < 1 || index > static_cast<LONG>(l.size()))
                refuse(E_INVALIDARG, "no value at position " + std::to_string(index));
            plat::VariantClear(value);
            plat::Variant v = plat::Variant::ofText(l[static_cast<std::size_t>(index - 1)]);
            *value = v.detach();
        });
    }
    HRESULT Add(VARIANT value) override
    {
        return run([&] {
            if (!owner_)
                refuse(E_ACCESSDENIED, "a page of choices is not changed");
            auto text = textOf(value);
            if (!text)
                refuse(BRX_E_INVALID_VALUE, "an empty value");
            auto description = owner_->describe(name_);
            if (description && static_cast<int>(text->size()) > description->size)
                refuse(BRX_E_INVALID_VALUE, "a value longer than " + std::to_string(description->size));
            list().push_back(*text);
        });
    }
    HRESULT Remove(LONG index) override
    {
        return run([&] {
            if (!owner_)
                refuse(E_ACCESSDENIED, "a page of choices is not changed");
            auto& l = list();
            if (index < 1 || index > static_cast<LONG>(l.size()))
                refuse(E_INVALIDARG, "no value at position " + std::to_string(index));
            l.erase(l.begin() + (index - 1));
        });
    }

private:
    PropertyOwner* owner_;
    std::string name_;
    std::vector<std::string> fixed_;
};

// ---- properties ----------------------------------------------------------------------

const plat::DispatchTable& propertyTable()
{
    using T = plat::DispatchTableOf<IBrxProperty>;
    static const plat::DispatchTable table(IID_IBrxProperty, {
        T::propget<&IBrxProperty::get_Name>("Name", 1),
        T::propget<&IBrxProperty::get_Value>("Value", 0),
        T::propput<&IBrxProperty::put_Value>("Value", 0),
        T::propget<&IBrxProperty::get_Description>("Description", 2),
        T::propget<&IBrxProperty::get_DisplayText>("DisplayText", 3),
    });
    return table;
}

class Property : public ApiObject<IBrxProperty, propertyTable> {
public:
    Property(PropertyOwner& owner, std::string name) : owner_(owner), name_(std::move(name))
    {
        owner_.ownerIdentity()->AddRef();
    }
    ~Property() { owner_.ownerIdentity()->Release(); }

    HRESULT get_Name(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(name_);
        });
    }
    HRESULT get_Value(VARIANT* value) override
    {
        return run([&] {
            if (!value)
                refuse(E_POINTER, "no place for the value");
            plat::Variant out;
            if (owner_.multiValues(name_)) {
                out.vt = plat::VT_DISPATCH;
                out.pdispVal = make<ValueList, IBrxValues>(&owner_, name_, std::vector<std::string>{});
            } else {
                owner_.readProperty(name_, &out);
            }
            plat::VariantClear(value);
            *value = out.detach();
        });
    }
    HRESULT put_Value(VARIANT value) override
    {
        return run([&] { owner_.writeProperty(name_, value); });
    }
    HRESULT get_Description(IBrxPropertyDescription** description) override
    {
        return run([&] {
            if (!description)
                refuse(E_POINTER, "no place for the description");
            *description = nullptr;
            auto row = owner_.describe(name_);
            if (!row)
                refuse(BRX_E_NOT_FOUND, "the property " + name_ + " has no description");
            *description = makeDescription(owner_.ownerSession, *row, false);
        });
    }
    HRESULT get_DisplayText(BSTR* text) override
    {
        return run([&] {
            if (!text)
                refuse(E_POINTER, "no place for the text");
            plat::Variant v;
            std::string shown;
            if (auto* values = owner_.multiValues(name_)) {
                for (std::size_t i = 0; i < values->size(); ++i)
                    shown += (i ? ", " : "") + (*values)[i];
            } else {
                owner_.readProperty(name_, &v);
                shown = textOf(v).value_or("");
                if (auto row = owner_.describe(name_))
                    for (const auto& c : owner_.ownerSession->store().choices(row->id))
                        if (c.value == shown)
                            shown = c.display;
            }
            *text = newBstr(shown);
        });
    }

private:
    PropertyOwner& owner_;
    std::string name_;
};

const plat::DispatchTable& propertiesTable()
{
    using T = plat::DispatchTableOf<IBrxProperties>;
    static const plat::DispatchTable table(IID_IBrxProperties, {
        T::propget<&IBrxProperties::get_Count>("Count", 1),
        T::propget<&IBrxProperties::get_Item>("Item", 0),
    });
    return table;
}

class Properties : public ApiObject<IBrxProperties, propertiesTable> {
public:
    explicit Properties(PropertyOwner& owner) : owner_(owner) { owner_.ownerIdentity()->AddRef(); }
    ~Properties() { owner_.ownerIdentity()->Release(); }
    HRESULT get_Count(LONG* count) override
    {
        return run([&] {
            if (!count)
                refuse(E_POINTER, "no place for the count");
            *count = static_cast<LONG>(owner_.propertyNames().size());
        });
    }
    HRESULT get_Item(VARIANT indexOrName, IBrxProperty** property) override
    {
        return run([&] {
            if (!property)
                refuse(E_POINTER, "no place for the property");
            *property = nullptr;
            const auto names = owner_.propertyNames();
            std::string name;
            if (auto position = positionOf(indexOrName)) {
                if (*position < 1 || *position > static_cast<LONG>(names.size()))
                    refuse(E_INVALIDARG, "no property at position " + std::to_string(*position));
                name = names[static_cast<std::size_t>(*position - 1)];
            } else {
                name = utf8(indexOrName.bstrVal);
                plat::Variant probe;
                if (!owner_.multiValues(name))
                    owner_.readProperty(name, &probe);   // refuses a name the owner lacks
            }
            *property = makeProperty(owner_, name);
        });
    }

private:
    PropertyOwner& owner_;
};

// ---- permissions -------------------------------------------------------------------------

std::string permissionKey(const sql::PermissionRow& p)
{
    return p.grantee + "^" + std::to_string(p.granteeType == kTypeUser ? kUserKeyNumber : kGroupKeyNumber);
}

const plat::DispatchTable& permissionTable()
{
    using T = plat::DispatchTableOf<IBrxPermission>;
    static const plat::DispatchTable table(IID_IBrxPermission, {
        T::propget<&IBrxPermission::get_Grantee>("Grantee", 1),
        T::propget<&IBrxPermission::get_GranteeType>("GranteeType", 2),
        T::propget<&IBrxPermission::get_Level>("Level", 3),
        T::propput<&IBrxPermission::put_Level>("Level", 3),
        T::propget<&IBrxPermission::get_Key>("Key", 4),
    });
    return table;
}

using PermissionList = std::shared_ptr<std::vector<sql::PermissionRow>>;

class Permission : public ApiObject<IBrxPermission, permissionTable> {
public:
    Permission(PermissionList list, std::string key) : list_(std::move(list)), key_(std::move(key)) {}
    sql::PermissionRow& row()
    {
        for (auto& p : *list_)
            if (permissionKey(p) == key_)
                return p;
        refuse(BRX_E_NOT_FOUND, "the permission " + key_ + " was removed");
    }
    HRESULT get_Grantee(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(row().grantee);
        });
    }
    HRESULT get_GranteeType(LONG* type) override
    {
        return run([&] {
            if (!type)
                refuse(E_POINTER, "no place for the type");
            *type = row().granteeType;
        });
    }
    HRESULT get_Level(LONG* level) override
    {
        return run([&] {
            if (!level)
                refuse(E_POINTER, "no place for the level");
            *level = row().level;
        });
    }
    HRESULT put_Level(LONG level) override
    {
        return run([&] {
            if (level < kLevelNone || level > kLevelFull)
                refuse(E_INVALIDARG, "an access level is 0 to 4");
            row().level = static_cast<int>(level);
        });
    }
    HRESULT get_Key(BSTR* key) override
    {
        return run([&] {
            if (!key)
                refuse(E_POINTER, "no place for the key");
            *key = newBstr(key_);
        });
    }

private:
    PermissionList list_;
    std::string key_;
};

const plat::DispatchTable& permissionsTable()
{
    using T = plat::DispatchTableOf<IBrxPermissions>;
    static const plat::DispatchTable table(IID_IBrxPermissions, {
        T::propget<&IBrxPermissions::get_Count>("Count", 1),
        T::propget<&IBrxPermissions::get_Item>("Item", 0),
        T::method<&IBrxPermissions::Add>("Add", 2),
        T::method<&IBrxPermissions::Remove>("Remove", 3),
    });
    return table;
}

class Permissions : public ApiObject<IBrxPermissions, permissionsTable> {
public:
    Permissions(std::shared_ptr<Session> session, PermissionList list, IUnknown* owner)
        : session_(std::move(session)), list_(std::move(list)), owner_(owner)
    {
        owner_->AddRef();
    }
    ~Permissions() { owner_->Release(); }
    void* extraInterface(REFIID iid) noexcept override
    {
        return iid == IID_IBrxCollection ? static_cast<IBrxCollection*>(this) : nullptr;
    }
    std::size_t indexOf(const VARIANT& indexOrKey)
    {
        if (auto position = positionOf(indexOrKey)) {
            if (*position < 1 || *position > static_cast<LONG>(list_->size()))
                refuse(E_INVALIDARG, "no permission at position " + std::to_string(*position));
            return static_cast<std::size_t>(*position - 1);
        }
        const std::string key = utf8(indexOrKey.bstrVal);
        for (std::size_t i = 0; i < list_->size(); ++i)
            if (permissionKey((*list_)[i]) == key)
                return i;
        refuse(BRX_E_NOT_FOUND, "no permission " + key);
    }
    HRESULT get_Count(LONG* count) override
    {
        return run([&] {
            if (!count)
                refuse(E_POINTER, "no place for the count");
            *count = static_cast<LONG>(list_->size());
        });
    }
    HRESULT get_Item(VARIANT indexOrKey, plat::IDispatch** item) override
    {
        return run([&] {
            if (!item)
                refuse(E_POINTER, "no place for the item");
            *item = make<Permission, IBrxPermission>(list_, permissionKey((*list_)[indexOf(indexOrKey)]));
        });
    }
    HRESULT Add(BSTR grantee, LONG granteeType, LONG level, IBrxPermission** added) override
    {
        return run([&] {
            sql::PermissionRow row{utf8(grantee), static_cast<int>(granteeType), static_cast<int>(level)};
            checkPermissions({row});
            session_->transaction(false, [&] {
                const bool known = granteeType == kTypeUser ? session_->store().user(row.grantee).has_value()
                                                            : session_->store().group(row.grantee).has_value();
                if (!known)
                    refuse(BRX_E_NOT_FOUND, "no " + std::string(granteeType == kTypeUser ? "user " : "group ") +
                                                row.grantee);
            });
            const std::string key = permissionKey(row);
            for (const auto& p : *list_)
                if (permissionKey(p) == key)
                    refuse(BRX_E_EXISTS, "the permission " + key + " exists");
            list_->push_back(row);
            if (added)
                *added = make<Permission, IBrxPermission>(list_, key);
        });
    }
    HRESULT Remove(VARIANT indexOrKey) override
    {
        return run([&] { list_->erase(list_->begin() + static_cast<std::ptrdiff_t>(indexOf(indexOrKey))); });
    }

private:
    std::shared_ptr<Session> session_;
    PermissionList list_;
    IUnknown* owner_;
};

// ---- property descriptions -------------------------------------------------------------

const plat::DispatchTable& choiceListTable()
{
    using T = plat::DispatchTableOf<IBrxChoiceList>;
    static const plat::DispatchTable table(IID_IBrxChoiceList, {
        T::propget<&IBrxChoiceList::get_PageSize>("PageSize", 1),
        T::propput<&IBrxChoiceList::put_PageSize>("PageSize", 1),
        T::method<&IBrxChoiceList::GetPage>("GetPage", 2),
    });
    return table;
}

constexpr LONG kDefaultPageSize = 100;
constexpr LONG kMaxPageSize = 10000;

class ChoiceList : public ApiObject<IBrxChoiceList, choiceListTable> {
public:
    ChoiceList(std::shared_ptr<Session> session, sql::DescriptionRow row) : session_(std::move(session)), row_(std::move(row)) {}
    HRESULT get_PageSize(LONG* size) override
    {
        return run([&] {
            if (!size)
                refuse(E_POINTER, "no place for the size");
            *size = pageSize_;
        });
    }
    HRESULT put_PageSize(LONG size) override
    {
        return run([&] {
            if (size < 1 || size > kMaxPageSize)
                refuse(E_INVALIDARG, "a page holds 1 to 10000 choices");
            pageSize_ = size;
        });
    }
    HRESULT GetPage(BSTR start, IBrxValues** page) override
    {
        return run([&] {
            if (!page)
                refuse(E_POINTER, "no place for the page");
            const bool displayed = (row_.states & (1u << 2)) != 0;   // state 3
            std::vector<std::string> texts = session_->transaction(false, [&] {
                std::vector<std::string> out;
                if (row_.choicesInUse)
                    return session_->store().valuesInUse(row_.name);
                for (const auto& c : session_->store().choices(row_.id))
                    out.push_back(displayed ? c.display : c.value);
                return out;
            });
            std::sort(texts.begin(), texts.end());
            const std::string from = utf8(start);
            std::vector<std::string> out;
            for (auto it = std::lower_bound(texts.begin(), texts.end(), from);
                 it != texts.end() && static_cast<LONG>(out.size()) < pageSize_; ++it)
                out.push_back(*it);
            *page = make<ValueList, IBrxValues>(nullptr, std::string(), std::move(out));
        });
    }

private:
    std::shared_ptr<Session> session_;
    sql::DescriptionRow row_;
    LONG pageSize_ = kDefaultPageSize;
};

const plat::DispatchTable& descriptionTable()
{
    using T = plat::DispatchTableOf<IBrxPropertyDescription>;
    static const plat::DispatchTable table(IID_IBrxPropertyDescription, {
        T::propget<&IBrxPropertyDescription::get_Name>("Name", 1),
        T::propget<&IBrxPropertyDescription::get_Label>("Label", 2),
        T::propput<&IBrxPropertyDescription::put_Label>("Label", 2),
        T::propget<&IBrxPropertyDescription::get_Type>("Type", 3),
        T::propput<&IBrxPropertyDescription::put_Type>("Type", 3),
        T::propget<&IBrxPropertyDescription::get_Size>("Size", 4),
        T::propput<&IBrxPropertyDescription::put_Size>("Size", 4),
        T::propget<&IBrxPropertyDescription::get_DefaultValue>("DefaultValue", 5),
        T::propput<&IBrxPropertyDescription::put_DefaultValue>("DefaultValue", 5),
        T::method<&IBrxPropertyDescription::GetState>("GetState", 6, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::method<&IBrxPropertyDescription::SetState>("SetState", 7, {.types = {0, plat::VT_BOOL}}),
        T::propget<&IBrxPropertyDescription::get_ChoiceList>("ChoiceList", 8),
        T::method<&IBrxPropertyDescription::AddChoice>("AddChoice", 9),
        T::method<&IBrxPropertyDescription::GetDisplayText>("GetDisplayText", 10, {.result = true}),
        T::method<&IBrxPropertyDescription::Save>("Save", 11),
    });
    return table;
}

constexpr LONG kMaxState = 64;

class Description : public ApiObject<IBrxPropertyDescription, descriptionTable> {
public:
    Description(std::shared_ptr<Session> session, sql::DescriptionRow row, bool isNew)
        : session_(std::move(session)), row_(std::move(row)), new_(isNew) {}

    template <class Body>
    HRESULT change(Body body)
    {
        return run([&] {
            session_->requireAdministrator("change a property description");
            body();
        });
    }
    HRESULT get_Name(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(row_.name);
        });
    }
    HRESULT get_Label(BSTR* label) override
    {
        return run([&] {
            if (!label)
                refuse(E_POINTER, "no place for the label");
            *label = newBstr(row_.label);
        });
    }
    HRESULT put_Label(BSTR label) override { return change([&] { row_.label = utf8(label); }); }
    HRESULT get_Type(LONG* type) override
    {
        return run([&] {
            if (!type)
                refuse(E_POINTER, "no place for the type");
            *type = row_.type;
        });
    }
    HRESULT put_Type(LONG type) override
    {
        return change([&] {
            if (type != kPropertyText && type != kPropertyInteger && type != kPropertyDate)
                refuse(E_INVALIDARG, "a property type is 8 text, 3 integer or 7 date");
            row_.type = static_cast<int>(type);
        });
    }
    HRESULT get_Size(LONG* size) override
    {
        return run([&] {
            if (!size)
                refuse(E_POINTER, "no place for the size");
            *size = row_.size;
        });
    }
    HRESULT put_Size(LONG size) override
    {
        return change([&] {
            if (size < 1 || size > 10000)
                refuse(E_INVALIDARG, "a size is 1 to 10000");
            row_.size = static_cast<int>(size);
        });
    }
    HRESULT get_DefaultValue(VARIANT* value) override
    {
        return run([&] {
            if (!value)
                refuse(E_POINTER, "no place for the value");
            plat::VariantClear(value);
            if (row_.defaultValue) {
                plat::Variant v = plat::Variant::ofText(*row_.defaultValue);
                *value = v.detach();
            }
        });
    }
    HRESULT put_DefaultValue(VARIANT value) override
    {
        return change([&] {
            row_.defaultValue = textOf(value);
            setState(7, row_.defaultValue.has_value());
        });
    }
    void setState(LONG state, bool on)
    {
        const std::uint64_t bit = std::uint64_t(1) << (state - 1);
        row_.states = on ? row_.states | bit : row_.states & ~bit;
    }
    HRESULT GetState(LONG state, VARIANT_BOOL* set) override
    {
        return run([&] {
            if (!set)
                refuse(E_POINTER, "no place for the state");
            if (state < 1 || state > kMaxState)
                refuse(E_INVALIDARG, "no state " + std::to_string(state));
            *set = (row_.states >> (state - 1)) & 1 ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT SetState(LONG state, VARIANT_BOOL set) override
    {
        return change([&] {
            if (state < 1 || state > kMaxState)
                refuse(E_INVALIDARG, "no state " + std::to_string(state));
            setState(state, set != VARIANT_FALSE);
        });
    }
    HRESULT get_ChoiceList(IBrxChoiceList** list) override
    {
        return run([&] {
            if (!list)
                refuse(E_POINTER, "no place for the list");
            *list = nullptr;
            if (!(row_.states & 1u))
                refuse(BRX_E_NOT_FOUND, "the property " + row_.name + " has no list of values");
            *list = make<ChoiceList, IBrxChoiceList>(session_, row_);
        });
    }
    // Kept with the description's other changes until it is saved.
    HRESULT AddChoice(BSTR value, BSTR displayText) override
    {
        return change([&] {
            const std::string v = utf8(value);
            if (v.empty() || static_cast<int>(v.size()) > row_.size)
                refuse(BRX_E_INVALID_VALUE, "a choice must fit the property");
            pendingChoices_.push_back({v, displayText ? utf8(displayText) : v});
            setState(1, true);
        });
    }
    HRESULT GetDisplayText(VARIANT value, BSTR* text) override
    {
        return run([&] {
            if (!text)
                refuse(E_POINTER, "no place for the text");
            const std::string v = textOf(value).value_or("");
            std::string shown = v;
            session_->transaction(false, [&] {
                for (const auto& c : session_->store().choices(row_.id))
                    if (c.value == v)
                        shown = c.display;
            });
            *text = newBstr(shown);
        });
    }
    HRESULT Save() override
    {
        return change([&] {
            session_->transaction(true, [&] {
                if (new_)
                    row_.id = session_->store().insertDescription(row_);
                else
                    session_->store().updateDescription(row_);
                for (const auto& c : pendingChoices_)
                    session_->store().addChoice(row_.id, c);
            });
            new_ = false;
            pendingChoices_.clear();
        });
    }

private:
    std::shared_ptr<Session> session_;
    sql::DescriptionRow row_;
    bool new_;
    std::vector<sql::ChoiceRow> pendingChoices_;
};

}  // namespace

IBrxCollection* makeCollection(CollectionSource source) { return make<ObjectCollection, IBrxCollection>(std::move(source)); }

IBrxProperties* makeProperties(PropertyOwner& owner) { return make<Properties, IBrxProperties>(owner); }

IBrxProperty* makeProperty(PropertyOwner& owner, const std::string& name)
{
    return make<Property, IBrxProperty>(owner, name);
}

IBrxPropertyDescription* makeDescription(std::shared_ptr<Session> session, sql::DescriptionRow row, bool isNew)
{
    return make<Description, IBrxPropertyDescription>(std::move(session), std::move(row), isNew);
}

IBrxPermissions* makePermissions(std::shared_ptr<Session> session, PermissionList list, IUnknown* owner)
{
    return make<Permissions, IBrxPermissions>(std::move(session), std::move(list), owner);
}

void checkPermissions(const std::vector<sql::PermissionRow>& list)
{
    for (const auto& p : list) {
        if (p.grantee.empty())
            refuse(E_INVALIDARG, "a permission needs a grantee");
        if (p.granteeType != kTypeUser && p.granteeType != kTypeGroup)
            refuse(E_INVALIDARG, "a grantee type is 16 (user) or 17 (group)");
        if (p.level < kLevelNone || p.level > kLevelFull)
            refuse(E_INVALIDARG, "an access level is 0 to 4");
    }
}

plat::IDispatch* openDescription(std::shared_ptr<Session> session, const std::string& name)
{
    auto row = session->transaction(false, [&] { return session->store().description(kTypeDocument, name); });
    if (!row)
        refuse(BRX_E_NOT_FOUND, "no property description " + name);
    return makeDescription(std::move(session), *row, false);
}

plat::IDispatch* newDescription(std::shared_ptr<Session> session, const std::string& name)
{
    session->requireAdministrator("create a property description");
    if (name.empty() || name.size() > 64)
        refuse(E_INVALIDARG, "a property name has 1 to 64 characters");
    if (session->transaction(false, [&] { return session->store().description(kTypeDocument, name).has_value(); }))
        refuse(BRX_E_EXISTS, "the property " + name + " exists");
    sql::DescriptionRow row;
    row.name = name;
    row.label = name;
    return makeDescription(std::move(session), row, true);
}

}  // namespace brx::detail
