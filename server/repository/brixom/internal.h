// server/repository/brixom/internal.h — what the module's sources share: the
// logon (Session) that judges every right, errors, conversions and the base
// of its COM objects.
#pragma once

#include "server/repository/brixom/brixom.h"
#include "server/repository/brixom/durable.h"
#include "server/repository/brixom/sqlstore.h"

#include "platform/comref.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

QAN_INTERFACE_ID(brx::IBrxCollection, brx::IID_IBrxCollection)
QAN_INTERFACE_ID(brx::IBrxPermissions, brx::IID_IBrxPermissions)
QAN_INTERFACE_ID(brx::IBrxPermission, brx::IID_IBrxPermission)
QAN_INTERFACE_ID(brx::IBrxProperties, brx::IID_IBrxProperties)
QAN_INTERFACE_ID(brx::IBrxProperty, brx::IID_IBrxProperty)
QAN_INTERFACE_ID(brx::IBrxValues, brx::IID_IBrxValues)
QAN_INTERFACE_ID(brx::IBrxVersion, brx::IID_IBrxVersion)
QAN_INTERFACE_ID(brx::IBrxDocument, brx::IID_IBrxDocument)
QAN_INTERFACE_ID(brx::IBrxFolder, brx::IID_IBrxFolder)
QAN_INTERFACE_ID(brx::IBrxUser, brx::IID_IBrxUser)
QAN_INTERFACE_ID(brx::IBrxGroup, brx::IID_IBrxGroup)
QAN_INTERFACE_ID(brx::IBrxCustomObject, brx::IID_IBrxCustomObject)
QAN_INTERFACE_ID(brx::IBrxStoredSearch, brx::IID_IBrxStoredSearch)
QAN_INTERFACE_ID(brx::IBrxPropertyDescription, brx::IID_IBrxPropertyDescription)
QAN_INTERFACE_ID(brx::IBrxChoiceList, brx::IID_IBrxChoiceList)
QAN_INTERFACE_ID(brx::IBrxLibrary, brx::IID_IBrxLibrary)
QAN_INTERFACE_ID(brx::IBrxShared, brx::IID_IBrxShared)
QAN_INTERFACE_ID(brx::IBrxConnection, brx::IID_IBrxConnection)
QAN_INTERFACE_ID(brx::IBrxRecordset, brx::IID_IBrxRecordset)

namespace brx::detail {

// ---- errors ---------------------------------------------------------------------

// A failure of the API: its HRESULT and the description its error object gets.
struct ApiError {
    HRESULT hr;
    std::string text;
};

[[noreturn]] inline void refuse(HRESULT hr, std::string text) { throw ApiError{hr, std::move(text)}; }

// Runs body; a failure becomes the method's HRESULT with the thread's error
// object set for the interface.
HRESULT guarded(REFIID iid, const std::function<void()>& body) noexcept;

// ---- texts, values, times --------------------------------------------------------

std::string utf8(BSTR text);
BSTR newBstr(std::string_view text);   // throws std::bad_alloc
// A VARIANT argument that is missing (left out, or VT_ERROR DISP_E_PARAMNOTFOUND).
bool isMissing(const VARIANT& v);
// The text of a VARIANT (numbers converted); nullopt for a missing, empty or null one.
std::optional<std::string> textOf(const VARIANT& v);
// "yyyyMMddTHHmmssZ" for a time, and back; OLE dates.
std::string timeText(std::time_t t);
std::string nowText();
std::optional<double> oleDateOfText(const std::string& text);
std::string textOfOleDate(double date);

// ---- the logon -------------------------------------------------------------------

inline constexpr const char* kAdminGroupProperty = "brxLibAdminGroup";
inline constexpr const char* kGeneralGroupProperty = "brxLibGeneralGroup";
inline constexpr const char* kAccessDomainProperty = "brxLibAccessDomain";

std::filesystem::path repositoryFolderOf(std::string_view name);   // E_INVALIDARG for a bad name

// One logged-on user of one repository, with his own database connection.
// Who he is and what he may do come from here alone.
class Session {
public:
    // Refuses with BRX_E_LOGON_REFUSED or BRX_E_GROUP_REFUSED.
    static std::shared_ptr<Session> logon(const std::string& repository, const std::optional<std::string>& user,
                                          const std::optional<std::string>& password,
                                          const std::optional<std::string>& group, LONG option);
    // A second connection for a user logged on already (the search provider).
    static std::shared_ptr<Session> alongside(const Session& other);

    const std::string& repository() const { return repository_; }
    const std::string& user() const { return user_; }
    std::int64_t userId() const { return userId_; }
    const std::string& group() const { return group_; }
    bool administrator() const { return administrator_; }
    const std::vector<std::string>& groups() const { return groups_; }
    bool passwordLogon() const { return passwordLogon_; }
    sql::Store& store() { return *store_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path contentFolder() const { return folder_ / "content"; }

    // The caller's level on an object: the owner and administrators have all.
    int levelOn(const sql::ObjectRow& object);
    // Refuses with E_ACCESSDENIED below the level; BRX_E_NOT_FOUND for no object.
    sql::ObjectRow require(std::int64_t objectId, int level, const char* what);
    void requireAdministrator(const char* what) const;

    // Runs body in one transaction (write: takes the write lock).
    template <class Body>
    auto transaction(bool write, Body body)
    {
        sql::Store::Transaction tx(*store_, write);
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            tx.commit();
        } else {
            auto result = body();
            tx.commit();
            return result;
        }
    }

private:
    Session() = default;
    std::string repository_;
    std::string user_;
    std::int64_t userId_ = 0;
    std::string group_;
    bool administrator_ = false;
    bool passwordLogon_ = true;
    std::vector<std::string> groups_;
    std::filesystem::path folder_;
    std::unique_ptr<sql::Store> store_;
};

// The logons of this process, for the search provider (weakly held).
void registerLogon(const std::shared_ptr<Session>& session);
std::shared_ptr<Session> findLogon(const std::string& repository, const std::string& user);
LONG liveLibraryCount();

// ---- the COM objects ---------------------------------------------------------------

// The base of every object: IDispatch from Table, error information for I.
template <class I, const plat::DispatchTable& (*Table)()>
class ApiObject : public plat::DualDispatch<I, Table>, public plat::ISupportErrorInfo {
public:
    void* findInterface(REFIID iid) noexcept
    {
        if (iid == plat::InterfaceId<I>::value || iid == plat::IID_IDispatch)
            return static_cast<I*>(this);
        if (iid == plat::IID_ISupportErrorInfo)
            return static_cast<plat::ISupportErrorInfo*>(this);
        return extraInterface(iid);
    }
    virtual void* extraInterface(REFIID) noexcept { return nullptr; }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override
    {
        return iid == plat::InterfaceId<I>::value ? S_OK : S_FALSE;
    }
    HRESULT run(const std::function<void()>& body) noexcept { return guarded(plat::InterfaceId<I>::value, body); }
};

// A new object of class T as interface I (one reference); throws on failure.
template <class T, class I, class... Args>
I* make(Args&&... args)
{
    void* out = nullptr;
    const HRESULT hr = plat::ComObject<T>::create(nullptr, plat::InterfaceId<I>::value, &out, std::forward<Args>(args)...);
    if (FAILED(hr))
        refuse(hr, "cannot create an object");
    return static_cast<I*>(out);
}

template <class I>
void handOut(I** slot, I* object)
{
    if (slot == nullptr) {
        object->Release();
        refuse(E_POINTER, "no place for the result");
    }
    *slot = object;
}

// A collection of objects built on demand: item i (0-based) and its key.
struct CollectionSource {
    std::function<LONG()> count;
    std::function<plat::IDispatch*(LONG index)> item;   // one reference
    std::function<std::optional<LONG>(const std::string& key)> find;
};
IBrxCollection* makeCollection(CollectionSource source);

// What owns properties: documents, custom objects, stored searches, the library.
class PropertyOwner {
public:
    virtual ~PropertyOwner() = default;
    virtual IUnknown* ownerIdentity() = 0;   // kept alive by its properties
    virtual std::vector<std::string> propertyNames() = 0;
    // The property's value; throws BRX_E_NOT_FOUND for a name it lacks.
    virtual void readProperty(const std::string& name, VARIANT* value) = 0;
    virtual void writeProperty(const std::string& name, const VARIANT& value) = 0;
    // The description of a property, when the repository has one.
    virtual std::optional<sql::DescriptionRow> describe(const std::string&) { return std::nullopt; }
    // The values of a multi-valued property, changed in place.
    virtual std::vector<std::string>* multiValues(const std::string&) { return nullptr; }
    std::shared_ptr<Session> ownerSession;
};
IBrxProperties* makeProperties(PropertyOwner& owner);
IBrxProperty* makeProperty(PropertyOwner& owner, const std::string& name);

// A property description object.
IBrxPropertyDescription* makeDescription(std::shared_ptr<Session> session, sql::DescriptionRow row, bool isNew);

// Permissions of an object, kept in the caller's list until it saves.
IBrxPermissions* makePermissions(std::shared_ptr<Session> session, std::shared_ptr<std::vector<sql::PermissionRow>> list,
                                 IUnknown* owner);
// Checks a permission list before it is stored.
void checkPermissions(const std::vector<sql::PermissionRow>& list);

// Objects by type, for GetObject, collections and CreateObject.
plat::IDispatch* openDocument(std::shared_ptr<Session> session, const std::string& id);
plat::IDispatch* newDocument(std::shared_ptr<Session> session, const std::string& className, bool withoutContent);
plat::IDispatch* openFolder(std::shared_ptr<Session> session, std::int64_t id);
plat::IDispatch* newTopFolder(std::shared_ptr<Session> session);
plat::IDispatch* openCustomObject(std::shared_ptr<Session> session, const std::string& repositoryId);
plat::IDispatch* newCustomObject(std::shared_ptr<Session> session, const std::string& className);
plat::IDispatch* openStoredSearch(std::shared_ptr<Session> session, std::int64_t id);
plat::IDispatch* openUser(std::shared_ptr<Session> session, const std::string& name);
plat::IDispatch* newUser(std::shared_ptr<Session> session, const std::string& name);
plat::IDispatch* openGroup(std::shared_ptr<Session> session, const std::string& name);
plat::IDispatch* newGroup(std::shared_ptr<Session> session, const std::string& name);
plat::IDispatch* openDescription(std::shared_ptr<Session> session, const std::string& name);
plat::IDispatch* newDescription(std::shared_ptr<Session> session, const std::string& name);
// The document id of a document object of this module; throws for another object.
std::int64_t documentIdOf(plat::IDispatch* document);
// A folder's custom object's repository id: "KELDROPG^VAZUDE^<folder id>".
std::string folderCustomObjectId(std::int64_t folderId);
// Documents by id list, and users and groups, as collections.
IBrxCollection* documentCollection(std::shared_ptr<Session> session, std::vector<std::string> ids);
IBrxCollection* folderCollection(std::shared_ptr<Session> session, std::vector<std::int64_t> ids);
IBrxCollection* userCollection(std::shared_ptr<Session> session, std::vector<sql::UserRow> users);
IBrxCollection* groupCollection(std::shared_ptr<Session> session, std::vector<sql::GroupRow> groups);

}  // namespace brx::detail
