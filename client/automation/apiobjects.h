// client/automation/apiobjects.h — the classes of the automation server that
// other classes make and fill: the library object (the login session every
// object made from it shares), the item and the compound-document link.
// Internal to QanClientApi and its tests.
#pragma once

#include "client/automation/apiframe.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/wfpublishrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/util/vyxlist.h"

#include <functional>
#include <string>
#include <vector>

namespace qanapi {

// ---- Command records -------------------------------------------------------------------

// Fields of the command record (kind 76) by offset.
inline constexpr std::size_t kCmdOptions = 504;
inline constexpr std::size_t kCmdDocsPerBatch = 836;
inline constexpr std::size_t kCmdFileOptions = 2244;
inline constexpr std::size_t kCmdPromptOptions = 2248;
inline constexpr std::size_t kCmdCopyOptions = 2252;
inline constexpr std::size_t kCmdDocId = 2328;
inline constexpr std::size_t kCmdLocalPath = 2972;       // char[261]
inline constexpr std::size_t kCmdCopyFolder = 3233;      // char[261]
inline constexpr std::size_t kCmdNoOverwrite = 3756;
inline constexpr std::size_t kCmdData = 3828;
inline constexpr std::size_t kCmdData2 = 3832;
inline constexpr std::size_t kCmdData3 = 3836;
inline constexpr std::size_t kCmdTargetFolder = 3844;    // char[256]
inline constexpr std::size_t kPathSize = 261;

// Bits of the command's option word.
namespace opt {
inline constexpr DWORD kPerDocument = 1u << 0;
inline constexpr DWORD kWholeList = 1u << 1;
inline constexpr DWORD kRefreshAll = 0x7u << 2;     // bits 2 to 4
inline constexpr DWORD kActionConfig = 1u << 5;
inline constexpr DWORD kOption6 = 1u << 6;
inline constexpr DWORD kOption7 = 1u << 7;
inline constexpr DWORD kLibraryOptions = 0x7u << 8; // bits 8 to 10
inline constexpr DWORD kStatusWindow = 1u << 11;
inline constexpr DWORD kOption12 = 1u << 12;
inline constexpr DWORD kSilent = 1u << 13;
// The bits a quiet library command clears: no desktop refresh, no action
// configuration, no further options.
inline constexpr DWORD kQuietCleared = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 8) |
                                       (1u << 9) | (1u << 10);
} // namespace opt

DWORD wordAt(const void* record, std::size_t offset) noexcept;
void setWordAt(void* record, std::size_t offset, DWORD value) noexcept;
char* textAt(void* record, std::size_t offset) noexcept;
void setText(void* record, std::size_t offset, std::size_t size, const char* text) noexcept;

// A command record allocated for a library type, freed with the scope. The
// profile and access list it borrows are handed back first.
class Command {
public:
    Command(LONG libType, LONG cmdId) noexcept;
    explicit Command(DmCmd* cmd) noexcept : cmd_(cmd) {}
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    DmCmd* get() const noexcept { return cmd_; }
    explicit operator bool() const noexcept { return cmd_ != nullptr; }
    // Takes over a record made elsewhere (BuildCommand).
    void reset(DmCmd* cmd) noexcept;
    DmCmd* release() noexcept;

private:
    DmCmd* cmd_ = nullptr;
};
// Clears the command's borrowed pointers (profile, access list, link, filter, search, results).
void detachBorrowed(DmCmd* cmd) noexcept;

// The library type commands of the record are made for: its session's, else
// its settings', else the Holdfast repository's.
LONG commandLibType(const ClientLib* lib) noexcept;

// ---- The library ---------------------------------------------------------------------------

const plat::DispatchTable& libraryTable();

class LibraryObject : public AutomationObject<IDMLibrary, &libraryTable, CLSID_DMLibrary>,
                      public IQanLibraryRecord {
public:
    LibraryObject();
    ~LibraryObject();
    LibraryObject(const LibraryObject&) = delete;
    LibraryObject& operator=(const LibraryObject&) = delete;

    void* findInterface(REFIID iid) noexcept
    {
        if (iid == IID_IQanLibraryRecord)
            return static_cast<IQanLibraryRecord*>(this);
        return AutomationObject::findInterface(iid);
    }
    ClientLib* libraryRecord() noexcept override { return &lib_; }
    // Replaces the record by a copy of another (a desktop's library).
    HRESULT copyRecord(const ClientLib& source) noexcept;
    bool keepsSession() const noexcept { return keepSession_ != 0; }

    HRESULT get_DisplayName(BSTR* name) override;
    HRESULT get_ActiveGroup(BSTR* group) override;
    HRESULT put_ActiveGroup(BSTR group) override;
    HRESULT get_Configuration(IDMConfiguration** configuration) override;
    HRESULT get_DMLibraryServerName(BSTR* name) override;
    HRESULT get_ZEVoziziCacheServerName(BSTR* name) override;
    HRESULT get_DAVeruvaCacheServerName(BSTR* name) override;
    HRESULT put_DAVeruvaCacheServerName(BSTR name) override;
    HRESULT get_DMSOAPServerURL(BSTR* url) override;
    HRESULT put_DMSOAPServerURL(BSTR url) override;
    HRESULT get_Groups(VARIANT* groups) override;
    HRESULT get_IsLoggedIn(VARIANT_BOOL* loggedIn) override;
    HRESULT get_SystemName(BSTR* name) override;
    HRESULT get_UserName(BSTR* name) override;
    HRESULT CreateItem(BSTR className, VARIANT stateName, IDMItem** item) override;
    HRESULT CreateCompoundDocLink(IDMItemDescriptor* parent, IDMItemDescriptor* child, LONG relationshipType,
                                  IDMCompoundDocLink** link) override;
    HRESULT CreateSearch(LONG searchType, IDMSearch** search) override;
    HRESULT LoadSearch(IDMItemDescriptor* savedSearch, IDMSearch** search) override;
    HRESULT Login(BSTR userName, BSTR password) override;
    HRESULT Logout() override;
    HRESULT RetrieveItemById(BSTR itemId, VARIANT itemVersion, IDMItem** item) override;
    HRESULT RetrieveItemByPid(BSTR itemPid, IDMItem** item) override;
    HRESULT RetrieveItem(IDMItemDescriptor* descriptor, IDMItem** item) override;

private:
    HRESULT loadItem(const DocId& id, IDMItem** item);

    ClientLib lib_;
    LONG keepSession_ = 0;
};

// The login command of a library record for a user and password: the user and
// the password (encrypted, as hexadecimal text) go into the record's settings,
// the command is a quiet command 23. Null when it cannot be made.
DmCmd* prepareLoginCommand(ClientLib* lib, const std::string& user, const std::string& password) noexcept;
// A quiet command (login 23, logout 24) of the record's library type.
DmCmd* newQuietCommand(const ClientLib* lib, LONG cmdId) noexcept;
// True when ZEVOZIZIAPI_KEEPSESSION asks to keep the library driver.
bool keepSessionRequested();

// The item id and version fields of a document id, where its library type
// keeps them.
struct TextField {
    char* text;
    std::size_t size;
};
TextField itemIdField(DocId& id) noexcept;
TextField versionField(DocId& id) noexcept;

// ---- The item -------------------------------------------------------------------------------

const plat::DispatchTable& itemTable();

class ItemObject : public AutomationObject<IDMItem, &itemTable, CLSID_DMItem>, public IQanDocumentId {
public:
    ItemObject();
    ~ItemObject();
    ItemObject(const ItemObject&) = delete;
    ItemObject& operator=(const ItemObject&) = delete;

    void* findInterface(REFIID iid) noexcept
    {
        if (iid == IID_IQanDocumentId)
            return static_cast<IQanDocumentId*>(this);
        return AutomationObject::findInterface(iid);
    }
    const DocId* documentId() noexcept override { return &docId_; }

    // Set by the library that makes the item (one reference).
    void setLibrary(IDMLibrary* library) noexcept;
    IDMLibrary* libraryObject() const noexcept { return library_; }
    DocId& docId() noexcept { return docId_; }
    DmObj* profile() noexcept { return profile_; }
    // The attributes of the profile, in list order (null for a profile of no known type).
    utlVyxList* attributes() noexcept;
    utlVyxList* securityList() noexcept { return securityList_; }
    void markPropertiesChanged() noexcept { propertiesChanged_ = 1; }
    bool propertiesChanged() const noexcept { return propertiesChanged_ != 0; }
    bool securityChanged() const noexcept { return securityChanged_ != 0; }

    HRESULT get_ItemDescriptor(IDMItemDescriptor** descriptor) override;
    HRESULT get_ItemProperties(IDMItemProperties** properties) override;
    HRESULT get_Security(IDMSecurityACL** security) override;
    HRESULT put_Security(IDMSecurityACL* security) override;
    HRESULT Add(VARIANT contentFilePath, VARIANT indexContent, VARIANT keepLocalCopy) override;
    HRESULT CancelCheckout() override;
    HRESULT Checkin(VARIANT contentFileDir, VARIANT contentFileName) override;
    HRESULT Checkout(VARIANT contentFileDir, VARIANT contentFileName, VARIANT overwriteExistingFile) override;
    HRESULT Delete() override;
    HRESULT Print(BSTR printConfigName, LONG priority, LONG processImmediately,
                  VARIANT scheduledProcessTime) override;
    HRESULT Render(BSTR renditionConfigName, LONG priority, LONG processImmediately,
                   VARIANT scheduledProcessTime) override;
    HRESULT Rename(BSTR newFileName) override;
    HRESULT RetrieveContent(BSTR contentFileDir, VARIANT contentFileName, VARIANT overwriteExistingFile) override;
    HRESULT RetrieveCompoundDocLinks(LONG listType, LONG relationshipTypes, LONG recursionLevel, LONG linkVersion,
                                     IDMCompoundDocLinks** links) override;
    HRESULT Transition(BSTR destinationStateName, BSTR roleName) override;
    HRESULT Update(LONG createNewVersion, VARIANT contentFilePath, VARIANT contentFileName) override;

    // The internal operations the library and later classes call.
    HRESULT buildCommand(const ClientLib* lib, LONG cmdId, utlVyxList* docIds, const char* text1,
                         const char* text2, DmCmd** out);
    // The add of a new document (4 with a content file, 6 without).
    HRESULT buildAddCommand(const ClientLib* lib, const VARIANT& contentFilePath, const VARIANT& indexContent,
                            const VARIANT& keepLocalCopy, DmCmd** out);
    HRESULT refreshFromLibrary(bool currentVersion, bool withSecurity);
    HRESULT readIdentityFromProfile();
    HRESULT setClassAndState(const char* className, const char* stateName);
    HRESULT checkinItem(const char* folder, const char* fileName, bool newVersion, bool keepLocalCopy);
    HRESULT checkoutItem(const char* folder, const char* fileName, bool overwrite, bool withSecurity);
    // Checks a document that is not checked out out without its content,
    // keeps the changed property values and access list, and with checkIn
    // checks it in again (with the content file of the folder, if given).
    HRESULT checkoutCheckin(const char* folder, const char* fileName, bool newVersion, bool checkIn);
    // The filter record of a compound-document link query.
    static HRESULT fillLinkFilter(BYTE* filter, LONG listType, LONG relationshipTypes, LONG recursionLevel,
                                  LONG linkVersion) noexcept;

private:
    ClientLib* library() const noexcept;
    HRESULT libraryConfiguration(const LibCfg** cfg);
    HRESULT readIdentityFromView();
    HRESULT fillTransition(DmCmd* cmd, const ClientLib* lib, const DocId& listed, const char* destination,
                           const char* role);
public:
    // Fills the print (kind 24) or rendition (kind 26) request of the command.
    HRESULT fillRequest(DmCmd* cmd, bool print, BSTR configName, LONG priority, LONG processImmediately,
                        const VARIANT& scheduled);

private:
    // Runs the command over a list of this item's id through the processor;
    // a failure is reported with the command's error record.
    HRESULT runCommand(utlVyxList* docIds, DmCmd* cmd);
    // The frame of a command on this item: a list of its id, the command
    // built, the step before it runs, the run, the step after a success.
    using CommandStep = std::function<HRESULT(DmCmd*)>;
    HRESULT runOnItem(LONG cmdId, const char* text1, const char* text2, const CommandStep& before = {},
                      const CommandStep& after = {});
    HRESULT withDocList(utlVyxList* list);

    DocId docId_{};
    // The profile is an allocated record: records that travel with a command
    // are read by their allocation.
    DmObj* profile_ = nullptr;
    utlVyxList* securityList_ = nullptr;   // a block of its own, as the profile
    IDMLibrary* library_ = nullptr;
    LONG propertiesChanged_ = 0;
    LONG securityChanged_ = 0;
    DmObj* libCfg_ = nullptr;
};

// The commands an item's update sends, in order, by what it holds: new
// content or not, checked out or not, a new version or not, changed
// property values and access list.
enum class UpdateStep {
    CheckoutCheckinSameVersion,   // checked out without content, checked in with the file, same version
    CheckoutCheckinNewVersion,    // the same, as a new version (with the file when one is given)
    StoreContentSameVersion,      // command 50 replacing the current version
    StoreContentNewVersion,       // command 50 adding a version
    RefreshAfterContent,          // read again; a failure makes the update S_FALSE
    CheckinNewVersion,            // checked in as a new version, kept locally
    CheckoutKeepingChanges,       // checked out again, the changed values restored
    WriteProperties,              // command 216 writing the values marked to apply
    WriteAccessList,              // command 39
};
std::vector<UpdateStep> updatePlan(bool contentGiven, bool checkedOut, bool newVersion, bool propertiesChanged,
                                   bool securityChanged);
// Runs the steps in order; the first failure ends it and is returned.
HRESULT runUpdatePlan(const std::vector<UpdateStep>& steps, const std::function<HRESULT(UpdateStep)>& run);

// Chooses the route of a lifecycle map for a transition of the state to the
// destination and fills the command with it: a transition (40) with its
// lifecycle request, or a vote (200). E_FAIL when no route leads there.
HRESULT applyTransitionRoute(DmCmd* cmd, const WFMapCfg& map, const DocId& item, const char* destination,
                             const char* role, const char* user, const char* group, LONG libType) noexcept;

// ---- The compound-document link ---------------------------------------------------------------

const plat::DispatchTable& linkTable();

class LinkObject : public AutomationObject<IDMCompoundDocLink, &linkTable, CLSID_DMCompoundDocLink> {
public:
    LinkObject();
    ~LinkObject();
    LinkObject(const LinkObject&) = delete;
    LinkObject& operator=(const LinkObject&) = delete;

    void setLibrary(IDMLibrary* library) noexcept;
    CpDoc& node() noexcept { return *node_; }
    // The record's relationship code from a dmLinkRelType; E_INVALIDARG outside the mapping.
    HRESULT setRelationshipType(LONG type) noexcept;

    HRESULT get_ChildItemDescriptor(IDMItemDescriptor** descriptor) override;
    HRESULT get_AvailableToCommands(LONG* commands) override;
    HRESULT put_AvailableToCommands(LONG commands) override;
    HRESULT get_DefaultCheckoutAction(LONG* action) override;
    HRESULT put_DefaultCheckoutAction(LONG action) override;
    HRESULT get_LinkCurrentChildVersionOnCheckin(VARIANT_BOOL* on) override;
    HRESULT put_LinkCurrentChildVersionOnCheckin(VARIANT_BOOL on) override;
    HRESULT get_ParentItemDescriptor(IDMItemDescriptor** descriptor) override;
    HRESULT get_RelationshipType(LONG* type) override;
    HRESULT get_RetrieveCurrentChildVersion(VARIANT_BOOL* on) override;
    HRESULT put_RetrieveCurrentChildVersion(VARIANT_BOOL on) override;
    HRESULT get_IsPrimary(VARIANT_BOOL* on) override;
    HRESULT put_IsPrimary(VARIANT_BOOL on) override;
    HRESULT get_Sequence(LONG* sequence) override;
    HRESULT put_Sequence(LONG sequence) override;
    HRESULT get_XmlComponentName(BSTR* name) override;
    HRESULT put_XmlComponentName(BSTR name) override;
    HRESULT get_XmlComponentType(LONG* type) override;
    HRESULT put_XmlComponentType(LONG type) override;
    HRESULT get_UserData(BSTR* data) override;
    HRESULT put_UserData(BSTR data) override;
    HRESULT get_UserDefinedId(BSTR* id) override;
    HRESULT put_UserDefinedId(BSTR id) override;
    HRESULT Add() override;
    HRESULT Delete() override;
    HRESULT Update() override;

private:
    HRESULT runOperation(LONG operation);
    HRESULT getFlag(DWORD bit, VARIANT_BOOL* on) const noexcept;
    void putFlag(DWORD bit, VARIANT_BOOL on) noexcept;

    // An allocated record: a command carries it by its allocation.
    CpDoc* node_ = nullptr;
    IDMLibrary* library_ = nullptr;
};

// ---- Creation ------------------------------------------------------------------------------------

HRESULT newLibrary(LibraryObject** object, IDMLibrary** library) noexcept;
HRESULT newItem(ItemObject** object, IDMItem** item) noexcept;
HRESULT newLink(LinkObject** object, IDMCompoundDocLink** link) noexcept;

} // namespace qanapi
