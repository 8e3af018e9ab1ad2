// server/commands/areas/cflbs/cflbs.cpp — QanCfLbS: the object command and
// search entries of the library domain and the handling of the kinds that
// need more than the generic command.

#include "server/commands/areas/cflbs/cflbsinternal.h"

#include "core/objects/keyed/dataobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "platform/tracelog.h"
#include "server/commands/utilities/cfuts/vyxcfreq.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"
#include "server/drivers/librarylog.h"

#include <cstring>

using namespace cflbs;

QanTraceLog& cflbs::traceLog()
{
    // Held through a pointer that is not deleted, so code that runs while the process shuts down
    // can still trace through it.
    static QanTraceLog* log = new QanTraceLog("QanCfLbS");   // kept for the life of the process
    return *log;
}

LONG cflbs::libraryTypeOf(IVyxDmsLibrary* driver)
{
    // Preset because the result of get_LibraryType is not looked at: a null driver gives
    // vyxLibTypeNone.
    LONG libType = vyxLibTypeNone;
    if (driver)
        driver->get_LibraryType(&libType);
    return libType;
}

namespace {

constexpr std::size_t kLinkCopySourcePath = 1044;     // 5 elements of 424 bytes
// Directly behind the path array: 1044 + 5 * 424 = 3164.
constexpr std::size_t kLinkCopySourceCount = 3164;
constexpr std::size_t kServiceKind = 500;             // kind 43
// The same offset as kLinkCopySourcePath. The command code decides how this part of the argument
// area is read, so neither field may be touched before the code is known.
constexpr std::size_t kNotifyCallback = 1044;         // code 20
constexpr LONG kCfgCmdNotifyCallback = 20;
constexpr LONG kCfgCmdCvlExpand = 21;
constexpr std::size_t kHoldfastNameParameters = 508;   // a name search's parameters, Holdfast

// The codes that property definitions and compound-document links pass on unchanged to the generic
// command. Replicate is left out because docPropDefCommand has to clear its link flag first, and
// cpDocCommand refuses it.
bool basicCode(LONG code)
{
    switch (code) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdNew: case vyxDmCfgCmdCopy: case vyxDmCfgCmdModify:
    case vyxDmCfgCmdDelete: case vyxDmCfgCmdExists:
        return true;
    default:
        return false;
    }
}

// VyxCfgServerDocPropDefCmd: a property definition is replicated without links.
HRESULT docPropDefCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    const LONG code = codeOf(command);
    if (code == vyxDmCfgCmdReplicate) {
        // Written into the caller's command, where it stays 0 after the call; it must be cleared
        // before the generic command reads it.
        setLongAt(command, kCfgCmdReplLinks, 0);
        return vyxcfuts_CfgCommand(command, object, driver);
    }
    return basicCode(code) ? vyxcfuts_CfgCommand(command, object, driver) : E_FAIL;
}

// VyxCfgServerCfgLinkCmdCopy: the new link, then the links below the source
// path copied below it.
HRESULT cfgLinkCopy(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    // The command carries New only while the link is created. Copy is set before the result is
    // tested, so a failure returns with it too, and a command that arrived as CfgLink also leaves
    // as Copy.
    setCode(command, vyxDmCfgCmdNew);
    HRESULT hr = vyxcfuts_ObjectNew(command, object, driver);
    setCode(command, vyxDmCfgCmdCopy);
    if (FAILED(hr))
        return hr;
    // A stand-alone source link on the stack: zeroed, given the kind and the target's library
    // type, then filled with the path nodes from the command. It lives only until the call below
    // returns.
    CfgLink source{};
    source.hdr.objType = vyxDmObjTypeCfgLink;
    source.hdr.libType = object->hdr.libType;
    const LONG count = longAt(command, kLinkCopySourceCount);
    // The count comes from the command, so it is brought into 0..kCfgLinkMaxNodes before it sizes
    // the copy into aNodes. For example -1 becomes 0 and copies nothing, and anything above the
    // maximum copies exactly kCfgLinkMaxNodes headers.
    source.lNodeCount = count < 0 ? 0 : count > kCfgLinkMaxNodes ? kCfgLinkMaxNodes : count;
    std::memcpy(source.aNodes, reinterpret_cast<const BYTE*>(command) + kLinkCopySourcePath,
                sizeof(DmObjHeader) * static_cast<std::size_t>(source.lNodeCount));
    return vyxcfuts_ObjectProcessCfgLinks(command, &source, reinterpret_cast<CfgLink*>(object), driver);
}

// VyxCfgServerCfgLinkCmd.
HRESULT cfgLinkCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    const LONG code = codeOf(command);
    // A link command arrives either directly, with the operation as its code, or wrapped as
    // CfgLink with the operation in the sub-command field. For a direct command sub equals code,
    // so the switch below runs on the operation in both forms.
    const LONG sub = code == vyxDmCfgCmdCfgLink ? longAt(command, kSubCommand) : code;
    switch (code == vyxDmCfgCmdCfgLink ? sub : code) {
    // Here code == sub holds for direct commands only. A direct Get runs; CfgLink with the
    // sub-command Get ends with E_FAIL, and so do Put and Exists in wrapped form.
    case vyxDmCfgCmdGet: return code == sub ? vyxcfuts_ObjectGet(command, object, driver) : E_FAIL;
    case vyxDmCfgCmdPut: return code == sub ? vyxcfuts_ObjectPut(command, object, driver) : E_FAIL;
    case vyxDmCfgCmdExists: return code == sub ? vyxcfuts_ObjectCheckIfExists(command, object, driver) : E_FAIL;
    case vyxDmCfgCmdNew: return vyxcfuts_ObjectNew(command, object, driver);
    case vyxDmCfgCmdCopy: return cfgLinkCopy(command, object, driver);
    case vyxDmCfgCmdDelete:
        // Turns a wrapped delete into a plain one, so that the generic delete finds its own code
        // in the command; for a direct delete this changes nothing.
        setCode(command, vyxDmCfgCmdDelete);
        return vyxcfuts_ObjectDelete(command, object, driver);
    default: return E_FAIL;
    }
}

// VyxCfgServerCpDocCmd.
HRESULT cpDocCommand(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "VyxCfgServerCpDocCmd");
    const HRESULT hr = basicCode(codeOf(command)) ? vyxcfuts_CfgCommand(command, object, driver) : E_FAIL;
    // Reached for refused codes as well, so the timing entry gets E_FAIL for them instead of
    // staying without a result.
    timing.end(hr);
    return hr;
}

// vyxcflbs_notificationrequestLock: the lock of the request protocol.
HRESULT vyxcflbs_notificationrequestLock(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    return vyxcfuts_requestLock(command, request, driver);
}

// vyxcflbs_notificationrequestProcessCallback: the call-back asks nothing of
// the library.
HRESULT vyxcflbs_notificationrequestProcessCallback(CfgCmd* command)
{
    // The answer travels back in the command record itself, so the caller has to read this field
    // after the call and not only the returned result.
    setLongAt(command, kNotifyCallback, 0);
    return S_OK;
}

// VyxCfgServerNotificationRequestCmd.
HRESULT notificationRequestCommand(CfgCmd* command, DmObj* request, IVyxDmsLibrary* driver)
{
    // New, status and field copy go through the request functions, not the generic command. A
    // plain Copy has no case here and ends with E_FAIL, although basicCode would accept it for
    // other kinds.
    switch (codeOf(command)) {
    case vyxDmCfgCmdGet: case vyxDmCfgCmdPut: case vyxDmCfgCmdModify: case vyxDmCfgCmdDelete:
    case vyxDmCfgCmdExists:
        return vyxcfuts_CfgCommand(command, request, driver);
    case vyxDmCfgCmdNew: return vyxcfuts_requestNew(command, request, driver);
    case vyxDmCfgCmdSetStatus: return vyxcfuts_requestSetStatus(command, request, driver);
    case vyxDmCfgCmdCopyField: return vyxcfuts_requestCopyField(command, request, driver);
    case kCfgCmdRequestLock: return vyxcflbs_notificationrequestLock(command, request, driver);
    case kCfgCmdNotifyCallback: return vyxcflbs_notificationrequestProcessCallback(command);
    default: return E_FAIL;
    }
}

// The name of a service configuration follows its service kind.
void nameServiceCfg(DmObj* object)
{
    const char* name = nullptr;
    // Kinds without a case, such as 2 and 3, keep the name that the caller gave.
    switch (longAt(object, kServiceKind)) {
    case 0: name = "VYXPrintServiceCfg"; break;
    case 1: name = "VYXRenditionServiceCfg"; break;
    case 4: name = "VYXProcessServiceCfg"; break;
    case 5: name = "VYXPublishServiceCfg"; break;
    case 6: name = "VYXFenmarchServiceCfg"; break;
    case 7: name = "VYXNotificationServiceCfg"; break;
    case 8: name = "VYXWipServiceCfg"; break;
    case 9: name = "VYXTextFilterServiceCfg"; break;
    default: return;
    }
    // Replaces any name in the header. A service configuration of kind 4, for instance, is
    // addressed as VYXProcessServiceCfg whatever the caller wrote there.
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name);
}

// VyxCfgServerDocPropDefCfgSearchCmd: the names of the library's property
// definitions as partial objects of kind 2.
HRESULT docPropDefNames(utlVyxList* results, IVyxDmsLibrary* driver)
{
    // Only the driver is required: with null results the search still runs and its names are
    // dropped.
    if (!driver)
        return E_POINTER;
    LONG libType = 0;
    driver->get_LibraryType(&libType);
    DmObj* names = nullptr;
    if (FAILED(vyxdmobj_ObjectAllocInitialize(&names, libType, vyxDmObjTypeVyxSearch, nullptr)))
        return E_OUTOFMEMORY;
    auto* request = reinterpret_cast<VyxSearch*>(names);
    request->lSearchType = 4;
    // 0 for BrixomDS, 1 for VelcorDoc and 2 for every other library type, Holdfast included.
    setLongAt(request, 1840, libType == vyxLibTypeBrixomDS ? 0 : libType == vyxLibTypeVelcorDoc ? 1 : 2);
    if (libType == vyxLibTypeHoldfastMgr) {
        setLongAt(request, 1844, 1);
        // The Holdfast object layer reads a name search's scope and
        // exclusion switch from the parameter area after the result kind, as
        // every other name search of the suite gives them: without them it
        // lists every attribute, the ones the suite keeps its configuration
        // in among them, and the designer's tree shows those raw ids.
        setLongAt(request, kHoldfastNameParameters, 2);
        // The second parameter follows the first by one 32-bit value: 508 + 4 = 512.
        setLongAt(request, kHoldfastNameParameters + 4, 1);
    }
    plat::Variant searchForm;
    plat::Variant resultForm;
    // The driver takes and returns variants. The request is written into its form first, which is
    // why the record can be freed below before the result is read, on success and failure alike.
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&searchForm, names);
    if (SUCCEEDED(hr))
        hr = driver->VyxSearchCmd(&searchForm, &resultForm);
    vyxdmobj_ObjectAllocFree(&names);
    if (FAILED(hr))
        return hr;
    utlVyxList list{};
    // A result that cannot be read as a name list is no error here: nothing is added and the call
    // still ends with S_OK. The list is freed in either case.
    if (SUCCEEDED(vyxdmobj_NameListCreateFromVariant(&list, &resultForm)) && results) {
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, sizeof(NameEntry)); ++i) {
            const auto* name = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&list, i, sizeof(NameEntry)));
            // Zeroed for each name; just the kind, the library type and the name are filled in, so
            // callers must not expect other fields of the definition.
            PartialObject entry{};
            entry.hdr.objType = vyxDmObjTypeDocPropDef;
            entry.hdr.libType = libType;
            vyxutil_utlSafeStrcpy(entry.hdr.achName, sizeof entry.hdr.achName, name->achName);
            vyxdmobj_PartialObjectListAddObject(results, &entry);
        }
    }
    vyxdmobj_NameListFree(&list);
    return S_OK;
}

}  // namespace

HRESULT VyxLibraryCfgServerObjectCmd(CfgCmd* command, DmObj* object, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxLibraryCfgServerObjectCmd");
    if (!command)
        return E_POINTER;
    // Without an object there is no kind to choose by, so the generic command decides.
    if (!object)
        return vyxcfuts_CfgCommand(command, nullptr, driver);
    switch (object->hdr.objType) {
    case vyxDmObjTypeDocPropDef: return docPropDefCommand(command, object, driver);
    case vyxDmObjTypeCfgLink: return cfgLinkCommand(command, object, driver);
    case vyxDmObjTypeCpDocLink: return cpDocCommand(command, object, driver);
    case vyxDmObjTypePropMod2:
    case vyxDmObjTypePropMod3: {
        // The two variants are handled as PropMod. The generic command sees that kind for the
        // length of the call, and the caller's own kind is put back afterwards whether the command
        // succeeded or not.
        const LONG kind = object->hdr.objType;
        object->hdr.objType = vyxDmObjTypePropMod;
        const HRESULT hr = vyxcfuts_CfgCommand(command, object, driver);
        object->hdr.objType = kind;
        return hr;
    }
    case vyxDmObjTypeFolder: return VyxCfgServerFolderCmd(command, object, driver);
    case vyxDmObjTypeFolderLink: return VyxCfgServerFolderLinkCmd(command, object, driver);
    case vyxDmObjTypeCvlListCfg:
        // Expansion works on the list object alone, so the command is not passed on; every other
        // code takes the generic path.
        return codeOf(command) == kCfgCmdCvlExpand ? VyxCfgCvlListExpandCmd(object, driver)
                                                   : vyxcfuts_CfgCommand(command, object, driver);
    case vyxDmObjTypeNotificationRequest: return notificationRequestCommand(command, object, driver);
    case vyxDmObjTypeServiceCfg:
        // Done for every command code, and before the generic command, which then works with the
        // name derived from the service kind.
        nameServiceCfg(object);
        return vyxcfuts_CfgCommand(command, object, driver);
    default:
        return vyxcfuts_CfgCommand(command, object, driver);
    }
}

HRESULT VyxLibraryCfgServerSearchCmd(VyxSearch* search, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxLibraryCfgServerSearchCmd");
    if (!search)
        return E_POINTER;
    // Chosen by the kind of object sought, not by the search's class; folders and folder links
    // share one search.
    switch (search->lObjKind) {
    case vyxDmObjTypeDocPropDef: return VyxCfgServerDocPropDefCfgSearchCmd(search, results, driver);
    case vyxDmObjTypeCpDocLink: return VyxCfgServerCpDocSearchCmd(search, results, driver);
    case vyxDmObjTypeFolder:
    case vyxDmObjTypeFolderLink: return VyxCfgServerFolderListSearchCmd(search, results, driver);
    default: return vyxcfuts_CfgSearch(search, results, driver);
    }
}

HRESULT VyxCfgServerDocPropDefCfgSearchCmd(VyxSearch* /*search*/, utlVyxList* results, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "VyxCfgServerDocPropDefCfgSearchCmd");
    try {
        // Keeps exceptions, such as a failed allocation, from leaving this entry. Names added to
        // results before the exception stay there. The search record is not consulted, so its
        // criteria and limits do not narrow the names.
        return docPropDefNames(results, driver);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT VyxCfgServerCpDocSearchCmd(VyxSearch* /*search*/, utlVyxList* /*results*/, IVyxDmsLibrary* /*driver*/)
{
    return E_FAIL;   // compound-document nodes are not searched here
}
