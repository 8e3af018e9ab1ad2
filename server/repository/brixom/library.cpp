// server/repository/brixom/library.cpp — the library object (logon, objects
// by type and id), the process's shared object, and the module's classes.

#include "server/repository/brixom/internal.h"

#include "platform/variant.h"

#include <algorithm>

namespace brx::detail {

IBrxConnection* makeConnection();
IBrxRecordset* makeRecordset();

namespace {

const plat::DispatchTable& libraryTable()
{
    using T = plat::DispatchTableOf<IBrxLibrary>;
    static const plat::DispatchTable table(IID_IBrxLibrary, {
        T::propget<&IBrxLibrary::get_Name>("Name", 1),
        T::propput<&IBrxLibrary::put_Name>("Name", 1),
        T::propget<&IBrxLibrary::get_SystemType>("SystemType", 2),
        T::propput<&IBrxLibrary::put_SystemType>("SystemType", 2),
        T::method<&IBrxLibrary::AttachShared>("AttachShared", 3),
        T::method<&IBrxLibrary::Logon>("Logon", 4, {.result = true, .types = {0, 0, 0, 0, plat::VT_BOOL}}),
        T::method<&IBrxLibrary::Logoff>("Logoff", 5),
        T::method<&IBrxLibrary::GetState>("GetState", 6, {.result = true, .types = {0, plat::VT_BOOL}}),
        T::propget<&IBrxLibrary::get_UserName>("UserName", 7),
        T::propget<&IBrxLibrary::get_CurrentUser>("CurrentUser", 8),
        T::propget<&IBrxLibrary::get_CurrentGroupName>("CurrentGroupName", 9),
        T::propget<&IBrxLibrary::get_Users>("Users", 10),
        T::propget<&IBrxLibrary::get_Groups>("Groups", 11),
        T::propget<&IBrxLibrary::get_CheckedOutDocuments>("CheckedOutDocuments", 12),
        T::propget<&IBrxLibrary::get_TopFolders>("TopFolders", 13),
        T::method<&IBrxLibrary::GetPropertyDescriptions>("GetPropertyDescriptions", 14, {.optional = 1, .result = true}),
        T::method<&IBrxLibrary::GetProperty>("GetProperty", 15, {.result = true}),
        T::method<&IBrxLibrary::ChangePassword>("ChangePassword", 16),
        T::method<&IBrxLibrary::GetObject>("GetObject", 17, {.optional = 2, .result = true}),
        T::method<&IBrxLibrary::CreateObject>("CreateObject", 18, {.optional = 2, .result = true}),
    });
    return table;
}

const plat::DispatchTable& sharedTable()
{
    using T = plat::DispatchTableOf<IBrxShared>;
    static const plat::DispatchTable table(IID_IBrxShared, {
        T::propget<&IBrxShared::get_LibraryCount>("LibraryCount", 1),
    });
    return table;
}

class SharedObject : public ApiObject<IBrxShared, sharedTable> {
public:
    HRESULT get_LibraryCount(LONG* count) override
    {
        return run([&] {
            if (!count)
                refuse(E_POINTER, "no place for the count");
            *count = liveLibraryCount();
        });
    }
};

constexpr const char* kLibraryProperties[] = {kAdminGroupProperty, kGeneralGroupProperty, kAccessDomainProperty};

class Library : public ApiObject<IBrxLibrary, libraryTable>, public PropertyOwner {
public:
    ~Library() { ownerSession.reset(); }

    Session& session()
    {
        if (!ownerSession)
            refuse(BRX_E_NOT_LOGGED_ON, "the library is not logged on");
        return *ownerSession;
    }

    // Library properties, read by everyone, changed by administrators.
    IUnknown* ownerIdentity() override { return static_cast<IBrxLibrary*>(this); }
    std::vector<std::string> propertyNames() override
    {
        return std::vector<std::string>(std::begin(kLibraryProperties), std::end(kLibraryProperties));
    }
    void readProperty(const std::string& name, VARIANT* value) override
    {
        auto& s = session();
        if (std::find(std::begin(kLibraryProperties), std::end(kLibraryProperties), name) == std::end(kLibraryProperties))
            refuse(BRX_E_NOT_FOUND, "no library property " + name);
        auto v = s.transaction(false, [&] { return s.store().libraryProperty(name); });
        plat::VariantClear(value);
        *value = plat::Variant::ofText(v.value_or("")).detach();
    }
    void writeProperty(const std::string& name, const VARIANT& value) override
    {
        auto& s = session();
        s.requireAdministrator("change the library's properties");
        if (std::find(std::begin(kLibraryProperties), std::end(kLibraryProperties), name) == std::end(kLibraryProperties))
            refuse(BRX_E_NOT_FOUND, "no library property " + name);
        const std::string v = textOf(value).value_or("");
        s.transaction(true, [&] { s.store().setLibraryProperty(name, v); });
    }

    HRESULT get_Name(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(name_);
        });
    }
    HRESULT put_Name(BSTR name) override
    {
        return run([&] {
            if (ownerSession)
                refuse(E_UNEXPECTED, "log off before naming another repository");
            name_ = utf8(name);
        });
    }
    HRESULT get_SystemType(LONG* type) override
    {
        return run([&] {
            if (!type)
                refuse(E_POINTER, "no place for the type");
            *type = systemType_;
        });
    }
    HRESULT put_SystemType(LONG type) override
    {
        return run([&] {
            if (type != 2)
                refuse(E_INVALIDARG, "this library serves system type 2");
            systemType_ = type;
        });
    }
    HRESULT AttachShared(plat::IDispatch* shared) override
    {
        return run([&] {
            plat::ComRef<IBrxShared> checked;
            if (!shared || FAILED(shared->QueryInterface(IID_IBrxShared, checked.out())))
                refuse(E_INVALIDARG, "not the repository's shared object");
            shared_.reset(checked.release());
        });
    }
    HRESULT Logon(VARIANT user, VARIANT password, VARIANT group, LONG option, VARIANT_BOOL* loggedOn) override
    {
        return run([&] {
            if (loggedOn)
                *loggedOn = VARIANT_FALSE;
            ownerSession.reset();
            // The repository's name may carry the machine: "<repository>^<machine>".
            std::string repository = name_;
            if (auto caret = repository.find('^'); caret != std::string::npos) {
                if (!plat::isLocalMachineName(repository.substr(caret + 1)))
                    refuse(BRX_E_LOGON_REFUSED, "the repository is on another machine");
                repository.resize(caret);
            }
            ownerSession = Session::logon(repository, textOf(user), textOf(password), textOf(group), option);
            if (loggedOn)
                *loggedOn = VARIANT_TRUE;
        });
    }
    HRESULT Logoff() override
    {
        return run([&] { ownerSession.reset(); });
    }
    HRESULT GetState(LONG state, VARIANT_BOOL* set) override
    {
        return run([&] {
            if (!set)
                refuse(E_POINTER, "no place for the state");
            bool on = false;
            switch (state) {
            case kStateLoggedOn: on = ownerSession != nullptr; break;
            case kStateMayChangePassword: on = session().passwordLogon(); break;
            case kStateAdministrator: on = session().administrator(); break;
            case kStateAccessDomain: {
                auto& s = session();
                auto v = s.transaction(false, [&] { return s.store().libraryProperty(kAccessDomainProperty); });
                on = v && std::atoi(v->c_str()) > 0;
                break;
            }
            default: refuse(E_INVALIDARG, "no library state " + std::to_string(state));
            }
            *set = on ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT get_UserName(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(session().user());
        });
    }
    HRESULT get_CurrentUser(IBrxUser** user) override
    {
        return run([&] {
            const std::string name = session().user();
            handOut(user, static_cast<IBrxUser*>(openUser(ownerSession, name)));
        });
    }
    HRESULT get_CurrentGroupName(BSTR* name) override
    {
        return run([&] {
            if (!name)
                refuse(E_POINTER, "no place for the name");
            *name = newBstr(session().group());
        });
    }
    HRESULT get_Users(IBrxCollection** users) override
    {
        return run([&] {
            auto& s = session();
            handOut(users, userCollection(ownerSession, s.transaction(false, [&] { return s.store().users(); })));
        });
    }
    HRESULT get_Groups(IBrxCollection** groups) override
    {
        return run([&] {
            auto& s = session();
            handOut(groups, groupCollection(ownerSession, s.transaction(false, [&] { return s.store().groups(); })));
        });
    }
    HRESULT get_CheckedOutDocuments(IBrxCollection** documents) override
    {
        return run([&] {
            auto& s = session();
            std::vector<std::string> ids = s.transaction(false, [&] {
                std::vector<std::string> out;
                for (auto id : s.store().checkedOutDocuments())
                    if (auto o = s.store().object(id); o && s.levelOn(*o) >= kLevelView)
                        out.push_back(std::to_string(id));
                return out;
            });
            handOut(documents, documentCollection(ownerSession, ids));
        });
    }
    HRESULT get_TopFolders(IBrxCollection** folders) override
    {
        return run([&] {
            auto& s = session();
            std::vector<std::int64_t> ids = s.transaction(false, [&] {
                std::vector<std::int64_t> out;
                for (const auto& f : s.store().subFolders(std::nullopt))
                    if (auto o = s.store().object(f.id); o && s.levelOn(*o) >= kLevelView)
                        out.push_back(f.id);
                return out;
            });
            handOut(folders, folderCollection(ownerSession, ids));
        });
    }
    HRESULT GetPropertyDescriptions(LONG objectType, VARIANT className, IBrxCollection** descriptions) override
    {
        return run([&] {
            auto& s = session();
            if (objectType != kTypeDocument)
                refuse(E_INVALIDARG, "property descriptions are kept for documents (type 1)");
            auto rows = std::make_shared<std::vector<sql::DescriptionRow>>(
                s.transaction(false, [&] { return s.store().descriptions(kTypeDocument, textOf(className)); }));
            auto session = ownerSession;
            handOut(descriptions,
                    makeCollection({[rows] { return static_cast<LONG>(rows->size()); },
                                    [session, rows](LONG i) -> plat::IDispatch* {
                                        return makeDescription(session, (*rows)[static_cast<std::size_t>(i)], false);
                                    },
                                    [rows](const std::string& key) -> std::optional<LONG> {
                                        for (std::size_t i = 0; i < rows->size(); ++i)
                                            if ((*rows)[i].name == key)
                                                return static_cast<LONG>(i);
                                        return std::nullopt;
                                    }}));
        });
    }
    HRESULT GetProperty(BSTR name, IBrxProperty** property) override
    {
        return run([&] {
            const std::string n = utf8(name);
            plat::Variant probe;
            readProperty(n, &probe);
            handOut(property, makeProperty(*this, n));
        });
    }
    HRESULT ChangePassword(BSTR oldPassword, BSTR newPassword, LONG) override
    {
        return run([&] {
            auto& s = session();
            if (!s.passwordLogon())
                refuse(E_ACCESSDENIED, "this logon has no password to change");
            const std::string next = utf8(newPassword);
            if (next.empty())
                refuse(E_INVALIDARG, "an empty password");
            auto row = s.transaction(false, [&] { return s.store().user(s.user()); });
            if (!row || !verifyPassword(row->passwordHash, utf8(oldPassword)))
                refuse(BRX_E_LOGON_REFUSED, "the old password is wrong");
            row->passwordHash = hashPassword(next);
            s.transaction(true, [&] { s.store().updateUser(*row); });
        });
    }
    HRESULT GetObject(LONG type, VARIANT id, VARIANT, VARIANT, plat::IDispatch** object) override
    {
        return run([&] {
            auto& s = session();
            (void)s;
            const std::string key = textOf(id).value_or("");
            plat::IDispatch* found = nullptr;
            switch (type) {
            case kTypeDocument: found = openDocument(ownerSession, key); break;
            case kTypeFolder: found = openFolder(ownerSession, numericId(key)); break;
            case kTypeStoredSearch: found = openStoredSearch(ownerSession, numericId(key)); break;
            case kTypeCustomObject: found = openCustomObject(ownerSession, key); break;
            case kTypeUser: found = openUser(ownerSession, key); break;
            case kTypeGroup: found = openGroup(ownerSession, key); break;
            case kTypePropertyDescription: found = openDescription(ownerSession, key); break;
            default: refuse(E_INVALIDARG, "no object type " + std::to_string(type));
            }
            handOut(object, found);
        });
    }
    static std::int64_t numericId(const std::string& key)
    {
        if (key.empty() || key.size() > 10 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            refuse(BRX_E_NOT_FOUND, "not an id: " + key);
        return std::stoll(key);
    }
    HRESULT CreateObject(LONG type, VARIANT className, VARIANT options, plat::IDispatch** object) override
    {
        return run([&] {
            session();
            const std::string cls = textOf(className).value_or("");
            plat::IDispatch* made = nullptr;
            switch (type) {
            case kTypeDocument: {
                bool withoutContent = false;
                if (!isMissing(options) && options.vt != plat::VT_EMPTY) {
                    plat::Variant n;
                    withoutContent = SUCCEEDED(plat::VariantChangeType(&n, &options, 0, plat::VT_I4)) && n.lVal == 1;
                }
                made = newDocument(ownerSession, cls, withoutContent);
                break;
            }
            case kTypeFolder: made = newTopFolder(ownerSession); break;
            case kTypeCustomObject: made = newCustomObject(ownerSession, cls); break;
            case kTypeUser: made = newUser(ownerSession, cls); break;
            case kTypeGroup: made = newGroup(ownerSession, cls); break;
            case kTypePropertyDescription: made = newDescription(ownerSession, cls); break;
            default: refuse(E_INVALIDARG, "objects of type " + std::to_string(type) + " are not created here");
            }
            handOut(object, made);
        });
    }

private:
    std::string name_;
    LONG systemType_ = 2;
    struct SharedRelease {
        void operator()(IBrxShared* p) const { p->Release(); }
    };
    std::unique_ptr<IBrxShared, SharedRelease> shared_;
};

HRESULT createShared(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return plat::ComObject<SharedObject>::create(outer, iid, object);
}
HRESULT createLibrary(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return plat::ComObject<Library>::create(outer, iid, object);
}
HRESULT createConnection(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (outer)
        return plat::CLASS_E_NOAGGREGATION;
    try {
        IBrxConnection* c = makeConnection();
        const HRESULT hr = c->QueryInterface(iid, object);
        c->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
HRESULT createRecordset(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (outer)
        return plat::CLASS_E_NOAGGREGATION;
    try {
        IBrxRecordset* r = makeRecordset();
        const HRESULT hr = r->QueryInterface(iid, object);
        r->Release();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

const plat::ComClassRegistration kSharedRegistration{CLSID_BrxShared, "Brixom shared object", "Brixom.Shared.1",
                                                     kSharedProgId, "Both", nullptr, true, true};
const plat::ComClassRegistration kLibraryRegistration{CLSID_BrxLibrary, "Brixom library", "Brixom.Library.1",
                                                      kLibraryProgId, "Both", nullptr, true, true};
const plat::ComClassRegistration kConnectionRegistration{CLSID_BrxConnection, "Brixom search provider",
                                                         "Brixom.Provider.1", kProviderProgId, "Both", nullptr, true,
                                                         true};
const plat::ComClassRegistration kRecordsetRegistration{CLSID_BrxRecordset, "Brixom search rows", "Brixom.Recordset.1",
                                                        kRecordsetProgId, "Both", nullptr, true, true};

const plat::ComClassEntry kBrixomClasses[] = {
    {kSharedRegistration, createShared},
    {kLibraryRegistration, createLibrary},
    {kConnectionRegistration, createConnection},
    {kRecordsetRegistration, createRecordset},
};

}  // namespace
}  // namespace brx::detail

using brx::detail::kBrixomClasses;
QAN_COM_SERVER_ENTRY_POINTS(kBrixomClasses)
QAN_COM_SERVER_REGISTRATION(kBrixomClasses)
