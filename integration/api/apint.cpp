// integration/api/apint.cpp — QanApInt: the stable integration API. Most
// exports hand their arguments to the client commands or the core objects
// as they are; the record an outside caller fills is the suite's own record,
// checked here field by field against the offsets the client commands use.

#include "integration/api/vyxapint.h"

#include "integration/api/attrrefs.h"

#include "client/commands/macrocmd.h"
#include "core/objects/dmobj.h"
#include "core/objects/lists/dragdrop.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace {

namespace ai = clcmd::appint;

// The outside view of the records is the suite's record, byte for byte.
static_assert(sizeof(VyxAppIntOperation) == sizeof(AppIntOperation));
static_assert(sizeof(VyxAppIntDoc) == sizeof(AppIntDoc));
static_assert(sizeof(VyxList) == sizeof(utlVyxList));
static_assert(offsetof(VyxAppIntOperation, opCmd) == ai::kOpId);
static_assert(offsetof(VyxAppIntOperation, callFlags) == ai::kCallerFlags);
static_assert(offsetof(VyxAppIntOperation, opStatus) == ai::kResult);
static_assert(offsetof(VyxAppIntOperation, hWndParent) == ai::kParent);
static_assert(offsetof(VyxAppIntOperation, appType) == ai::kAppType);
static_assert(offsetof(VyxAppIntOperation, docList) == offsetof(AppIntOperation, documents));
static_assert(offsetof(VyxAppIntOperation, pCpDoc) == offsetof(AppIntOperation, node));
static_assert(offsetof(VyxAppIntOperation, achLibrary) == ai::kLibraryName);
static_assert(offsetof(VyxAppIntOperation, u.doc.opFlags) == ai::kOpFlags);
static_assert(offsetof(VyxAppIntOperation, u.doc.achFileSpec) == ai::kFileSpec);
static_assert(offsetof(VyxAppIntOperation, u.doc.achPrompt) == ai::kTargetDir);
static_assert(offsetof(VyxAppIntOperation, u.doc.closeReason) == ai::kAddReason);
static_assert(offsetof(VyxAppIntOperation, u.doc.closeChoice) == ai::kAddOption);
static_assert(offsetof(VyxAppIntOperation, u.doc.maxDocs) == ai::kMaxDocs);
static_assert(offsetof(VyxAppIntOperation, u.tracking.achFileSpec) == ai::kTrackFile);
static_assert(offsetof(VyxAppIntOperation, u.tracking.achValueName) == ai::kTrackKey);
static_assert(offsetof(VyxAppIntOperation, u.tracking.achValue) == ai::kTrackValue);
static_assert(offsetof(VyxAppIntOperation, u.library.achLibrary) == ai::kSelectedLibrary);
static_assert(offsetof(VyxAppIntOperation, u.menuItem.cmdId) == ai::kCommandBlock);
static_assert(offsetof(VyxAppIntOperation, u.menuItem.achText1) == ai::kCommandText1);
static_assert(offsetof(VyxAppIntOperation, u.menuItem.achText2) == ai::kCommandText2);
static_assert(sizeof(VyxAppIntMenuItemView) == 252);
static_assert(offsetof(VyxAppIntOperation, u.children.pickMode) == ai::kAddFiles);
static_assert(offsetof(VyxAppIntOperation, u.pointerFile.mode) == ai::kFileKind);
static_assert(offsetof(VyxAppIntOperation, u.pointerFile.achFileSpec) == ai::kFileSpec);
static_assert(offsetof(VyxAppIntOperation, u.cpdoc.pCpDocExtra) == 6280);
static_assert(offsetof(VyxAppIntDoc, pProfile) == offsetof(AppIntDoc, profile));
static_assert(offsetof(VyxAppIntDoc, achFileName) == ai::kDocFileName);
static_assert(offsetof(VyxAppIntDoc, achFileSpec) == ai::kDocFileSpec);
static_assert(offsetof(VyxAppIntDoc, achLibrary) == ai::kDocLibrary);
static_assert(offsetof(VyxAppIntDoc, fileSize) == ai::kDocFileSize);
static_assert(offsetof(VyxAppIntDoc, fileDate) == ai::kDocFileDate);
static_assert(offsetof(VyxAppIntDoc, children) == offsetof(AppIntDoc, children));

AppIntOperation* record(VyxAppIntOperation* op) { return reinterpret_cast<AppIntOperation*>(op); }
AppIntDoc* record(VyxAppIntDoc* doc) { return reinterpret_cast<AppIntDoc*>(doc); }
const AppIntDoc* record(const VyxAppIntDoc* doc) { return reinterpret_cast<const AppIntDoc*>(doc); }
utlVyxList* record(VyxList* list) { return reinterpret_cast<utlVyxList*>(list); }
HWND window(VyxHandle id) { return HWND{id}; }

// A property-exchange entry: its flags word, its add setting, then the
// library attribute, by name or as a reference.
constexpr std::size_t kExchangeFlags = 0;
constexpr std::size_t kExchangeLibraryAttr = 8;
constexpr std::size_t kExchangeLibraryAttrSize = 65;
constexpr unsigned kAssignModeShift = 3;
constexpr DWORD kAssignModeMask = 0x7;
constexpr DWORD kAssignReplace = 0, kAssignAppend = 1, kAssignEmpty = 2;
// An appended value is cut here before it meets the attribute's buffer.
constexpr std::size_t kAppendedLongest = 2055;

// The application types whose entries name a library attribute.
bool assignsByEntry(LONG appType) { return (appType >= 2 && appType <= 7) || appType == 10; }

// The bytes an attribute's value buffer holds, its terminating zero
// included, as the profile's own store counts them.
std::size_t valueCapacity(const ProfileAttr* attr)
{
    const std::size_t held = vyxutil_utlMemSize(attr->pchValue.get());
    const std::size_t asked = attr->lValueSize > 0 ? static_cast<std::size_t>(attr->lValueSize) : 1;
    return std::max<std::size_t>(1, std::min(asked, held));
}

} // namespace

// ---- Forwards ------------------------------------------------------------------------

int32_t vyxapint_appIntOperationProcess(VyxAppIntOperation* operation)
{
    if (!operation)
        return E_FAIL;
    return vyxmacrocmd_appIntOpProcess(record(operation));
}

void vyxapint_appIntOperationFree(VyxAppIntOperation* operation) { vyxdmobj_AppIntOperationFree(record(operation)); }
void vyxapint_appIntDocFree(VyxAppIntDoc* document) { vyxdmobj_AppIntDocFree(record(document)); }
int32_t vyxapint_appIntDocListCreate(VyxList* list, uint32_t count)
{
    return vyxdmobj_AppIntDocListCreate(record(list), count);
}
int32_t vyxapint_appIntDocListAddDoc(VyxList* list, const VyxAppIntDoc* document)
{
    return vyxdmobj_AppIntDocListAddDoc(record(list), record(document));
}
void vyxapint_appIntDocListFree(VyxList* list) { vyxdmobj_AppIntDocListFree(record(list)); }
int32_t vyxapint_desktopIsRunning(void) { return vyxmacrocmd_desktopIsRunning(); }
int32_t vyxapint_desktopWaitForLogin(VyxHandle, int32_t seconds, int32_t showMessage)
{
    return vyxmacrocmd_desktopWaitForLogin(0, seconds, showMessage);
}
int32_t vyxapint_desktopStart(VyxHandle owner) { return vyxmacrocmd_desktopStart(window(owner)); }
int32_t vyxapint_desktopGetDocList(VyxList* documents) { return vyxmacrocmd_desktopGetDocList(record(documents)); }
int32_t vyxapint_PropertyExchangeGetListByLibraryAndAppType(VyxList* list, const char* library, int32_t appType)
{
    return vyxmacrocmd_propertyexchangeGetListByLibraryAndAppType(record(list), library, appType);
}
int32_t vyxapint_PropertyExchangeGetCfg(DmObj* cfg, const char* library, const char* cfgName)
{
    return vyxmacrocmd_propertyexchangeGetCfg(cfg, library, cfgName);
}
int32_t vyxapint_AppIntegrationGetCfg(DmObj* cfg, const char* fileSpec, const char* library, int32_t appType)
{
    return vyxmacrocmd_appintegrationGetCfg(cfg, fileSpec, library, appType);
}
void vyxapint_PartialObjectListFree(VyxList* list) { vyxdmobj_PartialObjectListFree(record(list)); }
void vyxapint_ProfileFree(DmObj* profile) { vyxdmobj_ObjectFree(profile); }
int32_t vyxapint_ProfileSetAttrValue(const char* value, const char* name, DmObj* profile)
{
    return vyxdmobj_DocProfileSetAttrValue(value, name, profile);
}
int32_t vyxapint_ProfileGetAttrValue(char* buffer, uint32_t size, const char* name, const DmObj* profile)
{
    return vyxdmobj_DocProfileGetAttrValue(buffer, size, name, profile);
}
int32_t vyxapint_objectAllocInitialize(DmObj** object, int32_t libType, int32_t objType, void* initial)
{
    return vyxdmobj_ObjectAllocInitialize(object, libType, objType, initial);
}
void vyxapint_objectAllocFree(DmObj** object) { vyxdmobj_ObjectAllocFree(object); }
int32_t vyxapint_objectCopy(DmObj* destination, const DmObj* source)
{
    return vyxdmobj_ObjectCopy(destination, source);
}
int32_t vyxapint_DisplayError(const void* errorRecord, const char* library, int32_t value)
{
    return vyxmacrocmd_DisplayError(errorRecord, library, value);
}

// ---- Profiles ------------------------------------------------------------------------

void vyxapint_BuildValueFromProfile(char* text, const DmObj* profile)
{
    if (!text || !profile)
        return;
    try {
        const std::string built = apint::buildValue(
            std::string_view(text, strnlen(text, kAttrUpdateFieldSize - 1)), [&](const std::string& name) {
                char value[kAttrUpdateFieldSize] = {};
                if (FAILED(vyxdmobj_DocProfileGetAttrValue(value, sizeof value, name.c_str(), profile)))
                    return std::string();
                return std::string(value);
            });
        vyxutil_utlSafeStrcpy(text, kAttrUpdateFieldSize, built.c_str());
    } catch (...) {
        // out of memory: the text stays as it was
    }
}

int32_t vyxapint_AssignValueToProfile(int32_t* changed, DmObj* profile, const void* entry, int32_t appType,
                                      const char* value)
{
    if (changed)
        *changed = 0;
    if (!assignsByEntry(appType) || !profile || !entry)
        return E_FAIL;
    try {
        const auto* bytes = static_cast<const BYTE*>(entry);
        DWORD flags = 0;
        std::memcpy(&flags, bytes + kExchangeFlags, sizeof flags);
        const char* stored = reinterpret_cast<const char*>(bytes + kExchangeLibraryAttr);
        const std::string reference(stored, strnlen(stored, kExchangeLibraryAttrSize));
        std::string name = reference;
        if (reference.find('%') != std::string::npos) {
            char tag[kAttrUpdateFieldSize] = {};
            if (FAILED(vyxutil_utlAttrUpdateExtractSpecStringByIndex(tag, sizeof tag, nullptr, nullptr,
                                                                     reference.c_str(), 0)))
                return E_FAIL;
            name = tag;
        }
        ProfileAttr* attr = nullptr;
        if (name.empty() || FAILED(vyxdmobj_DocProfileGetAttrPtr(&attr, name.c_str(), profile)) || !attr ||
            !attr->pchValue.get())
            return E_FAIL;

        const char* present = attr->pchValue.get();
        std::string next;
        switch ((flags >> kAssignModeShift) & kAssignModeMask) {
        case kAssignAppend:
            next = present;
            next += value ? value : "";
            next.resize(apint::wholeCharacterPrefix(next, kAppendedLongest));
            break;
        case kAssignEmpty:
            break;
        case kAssignReplace:
        default:
            next = value ? value : "";
            break;
        }
        next.resize(apint::wholeCharacterPrefix(next, valueCapacity(attr) - 1));
        if (vyxutil_utlStricmp(next.c_str(), present) == 0)
            return S_OK;
        vyxutil_utlSafeStrcpy(attr->pchValue.get(), valueCapacity(attr), next.c_str());
        attr->dwFlags |= kProfileAttrApply;
        if (changed)
            *changed = 1;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

int32_t vyxapint_ProfileDuplicate(DmObj* destination, DmObj* source)
{
    if (!destination || !source)
        return E_FAIL;
    vyxdmobj_DocProfileSetApplyFlag(source, 0, 1);
    return vyxdmobj_DocProfileUpdateFromProfile(destination, source, vyxProfileMergeAll);
}
