// client/loader/itemsteps.cpp — what happens to one item in each phase: the
// checks of its file and profile, the bulk-load command that adds it, the
// references of its file and the links to them, the requests, the status
// texts and the load log.

#include "client/loader/loader.h"
#include "client/loader/textutil.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/queries/query.h"
#include "core/objects/session/searchresults.h"
#include "core/util/vyxlist.h"
#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/vyxtime.h"
#include "library/cache/vyxcache.h"
#include "library/cadf/vyxreff.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/callwait.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace loader {

namespace {

// The bulk-load command (63) and its argument area.
constexpr LONG kCmdBulkLoad = 63;
// The links step sends command 16 with subcommand 6. The add and the requests both send command 63
// and differ only in the word at kArgMode: 1 adds a document, 2 sends requests for one that
// exists.
constexpr LONG kCmdLinks = 16;
constexpr LONG kLinksRewriteSet = 6;
// These are byte offsets from the start of the command record, and the fields lie back to back.
// The uniqueness block starts at 3836 and its 244 bytes end at 4080, which is kArgRendition. Five
// names of 65 bytes follow, so each name offset is the one before plus 65. Changing one size means
// moving every offset after it.
constexpr std::size_t kArgs = 3828;
constexpr std::size_t kArgOptions = kArgs;
constexpr std::size_t kArgMode = kArgs + 4;
constexpr std::size_t kArgUniqueness = kArgs + 8;   // two reserved words and the names
constexpr std::size_t kUniquenessBlock = 244;
constexpr std::size_t kArgRendition = kArgs + 252;
constexpr std::size_t kArgPrint = kArgs + 317;
constexpr std::size_t kArgTemplate = kArgs + 382;
constexpr std::size_t kArgNumberingCfg = kArgs + 447;
constexpr std::size_t kArgNumberProperty = kArgs + 512;
constexpr std::size_t kNameSize = 65;
constexpr std::size_t kLocalPathSize = 261;
constexpr std::size_t kIndexOptions = 2244;
constexpr LONG kModeAdd = 1, kModeRequests = 2;
constexpr DWORD kOptSubmit = 1u << 0, kOptRendition = 1u << 1, kOptPrint = 1u << 2, kOptNumber = 1u << 3,
                kOptRename = 1u << 4;
// The uniqueness mode takes the three bits 5 to 7 of the options word, between kOptRename at bit 4
// and kOptVersionProperties at bit 8. Mode 3 becomes 3 << 5, which is 0x60.
constexpr unsigned kOptPolicyShift = 5;
// The version bits are set by addItem for uniqueness mode 3 only. kOptRequestsPending goes the
// other way: this code does not set it, but reads it from the options word once the add command
// has returned.
constexpr DWORD kOptVersionProperties = 1u << 8, kOptVersionSecurity = 1u << 9, kOptVersionFolders = 1u << 10,
                kOptVersionRequests = 1u << 11, kOptRequestsPending = 1u << 12;
constexpr DWORD kCompressionLevel = 25;

// Link records (kind 4) the links step writes.
constexpr LONG kRelationDrawing = 2, kRelationOther = 4;
constexpr DWORD kLinkOperationFlags = (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6);
constexpr LONG kLinkMode = 3;

// Gives access to a field that is reached by offset and not by a named member. Neither the type
// nor the bounds are checked, so the caller must pair each offset with the type and width laid
// down in the constants above.
template <class T>
T& at(void* record, std::size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<BYTE*>(record) + offset);
}

void putText(void* record, std::size_t offset, std::size_t size, const std::string& text)
{
    vyxutil_utlSafeStrcpy(&at<char>(record, offset), size, text.c_str());
}


// Accepts both kinds of slash, so "a/b\c.txt" gives "c.txt". A path without a slash comes back
// whole, and one that ends in a slash gives an empty name.
std::string fileNamePart(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the closing slash, so a file name can be appended directly. For a bare file name the
// result is empty, and appending to it gives a path relative to the current directory.
std::string folderPart(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A command record (kind 76) for the scope.
class Command {
public:
    // A failed allocation leaves object_ null and does not throw. Callers must test the command
    // before they use get(), which otherwise returns a null pointer.
    Command(LONG libType, LONG cmdId)
    {
        if (vyxdmobj_ObjectAllocInitialize(&object_, libType, vyxDmObjTypeDmCmd, nullptr) != S_OK)
            object_ = nullptr;
        else
            get()->cmdId = cmdId;
    }
    // Each slot is emptied before the record is freed, because what hangs there is only lent: the
    // item's own profile, lists on the caller's stack, or the link holder. Freeing them along with
    // the record would destroy objects their owners still use and free themselves.
    ~Command()
    {
        if (object_) {
            // Attached lists belong to their owners.
            get()->pProfile.release();
            get()->pSecurity.release();
            get()->pFolderActions.release();
            get()->pCpDoc.release();
            vyxdmobj_ObjectAllocFree(&object_);
        }
    }
    // Two copies would hold the same record and free it twice.
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    DmCmd* get() const { return reinterpret_cast<DmCmd*>(object_); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    DmObj* object_ = nullptr;
};

// The library call takes a non-const pointer, so the cast is needed to test ids that are reached
// through const references.
bool docIdEmpty(const DocId& id) { return vyxdmobj_DocIdIsEmpty(const_cast<DocId*>(&id)) != 0; }

} // namespace

// ---- Texts ---------------------------------------------------------------------------------

std::string Loader::messageText(HRESULT code, const char* arg1, const char* arg2) const
{
    VyxErrorBlock block{};
    vyxdmerror_formatArgs(&block, code, arg1, arg2);
    return errorText(&block);
}

// Takes an untyped pointer so that callers can pass a VyxErrorBlock of their own as well as the
// errorDesc area of a command record. The pointer must lead to data laid out as a VyxErrorBlock.
// The text is limited by the 256-byte buffer.
std::string Loader::errorText(const void* errorBlock) const
{
    char text[256] = {};
    const auto* block = static_cast<const VyxErrorBlock*>(errorBlock);
    vyxdmerror_formatVyxMsg(text, sizeof text, block);
    return text;
}

namespace {

// The text of a step's own result (0x5305 to 0x5309).
std::string resultText(UINT code, int count = 0)
{
    char text[256] = {};
    vyxutil_utlRscFormatMsg(text, sizeof text, vyxutil_utilGetLanguageDllHandle("QanMsgs"), code, count);
    return text;
}

} // namespace

// ---- One item ------------------------------------------------------------------------------

void Loader::processItem(Worker& worker, LoaderItem* item, Phase phase)
{
    // A failure is sticky: every later phase skips the item until a Reset clears the flag. That
    // lets the steps below assume that nothing before them went wrong.
    if (phase != Phase::Reset && item->failed)
        return;
    item->worker = &worker;
    // The status-message window stays out of the way for the step. Setting
    // its mode gives the calling thread the status window's waiter, with
    // which each call to a server runs on a helper thread made for it while
    // this one waits; a worker (the only caller) shows no window, so its
    // calls run on its own thread.
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(3);
    plat::setCallWaiter(nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    ClientLib* session = worker.session();

    // A row that names a file that is not there fails rather than loading
    // its values alone; a row without a file is a profile-only item.
    const bool loads = phase == Phase::References || phase == Phase::Add;
    // Items already added are exempt, because addItem may have deleted their file after loading
    // it. Without that test, a second Add pass would mark a loaded item as failed.
    if (loads && !item->added && !item->path.empty() && !fileExists(item->path)) {
        item->failed = true;
        char text[512] = {};
        vyxutil_utlRscFormatMsg(text, sizeof text, vyxutil_utilGetLanguageDllHandle("QanRscs"), ids::kFileMissing,
                                item->path.c_str());
        const std::string status = text;
        reportItem(item, &status);
    } else if (item->path.empty()) {
        item->noFile = true;
    }

    std::string status;
    // The flag is tested again because the file check just above may have set it. Reset must still
    // get through, since clearing that flag is its work.
    if (!item->failed || phase == Phase::Reset) {
        switch (phase) {
        case Phase::Reset:
            // Only the failure marks and the status cell are cleared. Progress flags such as added
            // and linksDone stay, so an item that failed while being linked is not added a second
            // time when the phases run again.
            if (item->failed) {
                setCellByTitle(item->rowIndex, titleOf(ids::kColumnStatus), {});
                item->failed = false;
                item->refusedMatch = false;
            }
            break;
        case Phase::References: extractReferences(item, session, &status); break;
        case Phase::Add: addItem(item, session, &status); break;
        case Phase::Links: linkReferences(item, session, &status); break;
        case Phase::Requests: submitRequests(item, session, &status); break;
        case Phase::Export: writeListLine(exportItemLine(item)); break;
        default: break;
        }
    }
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
    // Cleared a second time because the mode call just before sets the waiter again.
    plat::setCallWaiter(nullptr, nullptr);
    item->elapsedMs = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // A step that had nothing to do leaves the status empty, and then no text is reported. The
    // call with a null text follows in either case.
    if (!status.empty())
        reportItem(item, &status);
    reportItem(item, nullptr);

    // Every item's outcome reaches the log once: a failure at once, an item
    // without references when it was added, one with references when linked.
    const bool logged = item->failed || phase == Phase::Links || phase == Phase::ImportAndRun ||
                        (phase == Phase::Add && (definition.cpdoc.processMode != 1 || !item->hasReferences) &&
                         !status.empty());
    // With process mode 1, an item with references gets no line after a successful Add, since its
    // line follows in Links. A repeated Add of an item already added leaves the status empty and
    // so writes no second line.
    if (logged)
        appendLogLine(item);
}

// Runs the checks in order and stops at the first failure, whose code and argument are turned into
// one message at the end. It also changes the item: dated values are rewritten in the profile, so
// it must run before the profile is handed to the command. It reports its own message, which is
// why addItem leaves the status empty when it fails.
HRESULT Loader::validateItem(LoaderItem* item, ClientLib*)
{
    HRESULT code = S_OK;
    std::string arg;
    if (item->noFile)
        item->path.clear();
    else if (vyxutil_fileExistsAndHaveExclusive(item->path.c_str()) != 0) {
        code = codes::kFileInUse;
        arg = item->path;
    }

    for (const PropertyInfo& p : properties_) {
        if (code != S_OK)
            break;
        if (!p.required && !p.dated)
            continue;   // nothing to check or convert
        const std::string value = itemValue(item, p.name);
        if (p.required && value.empty()) {
            code = codes::kNoValue;
            arg = p.displayName;
            break;
        }
        if (!p.dated || value.empty())
            continue;
        const bool holdfast = libType() == vyxLibTypeHoldfastMgr;
        // For this library a time value is not converted to UTC. Up to eight characters are taken
        // as a bare time: "14:30:00" becomes today's local date, a hyphen and "14:30:00". A longer
        // value is left as it is, and so is a value of the date-only type.
        if (holdfast && p.dataType == kSubTypeTime) {
            // A bare time of day gets today's date.
            if (value.size() <= 8) {
                char date[16] = {};
                const std::time_t now = std::time(nullptr);
                std::tm local{};
                localtime_r(&now, &local);
                std::strftime(date, sizeof date, "%Y-%m-%d", &local);
                item->profile.set(p.name, std::string(date) + "-" + value);
            }
        } else if (!holdfast || p.dataType != kSubTypeDate) {
            // A local time stamp is sent as UTC.
            SYSTEMTIME local{}, utc{};
            char text[64] = {};
            // The three conversions are chained, and the profile is written only if all succeed. A
            // value that cannot be parsed therefore keeps its original text and does not stop the
            // item.
            if (SUCCEEDED(vyxutil_timeGetSystemTimeFromVyxTimeString(&local, value.c_str())) &&
                SUCCEEDED(vyxutil_timeGetSystemTimeFromLocalSystemTime(&utc, &local)) &&
                SUCCEEDED(vyxutil_timeGetVyxTimeStringFromSystemTime(text, sizeof text, &utc)))
                item->profile.set(p.name, text);
        }
    }

    // The first empty name ends the list, so names behind a gap are not checked. The length is
    // bounded by the field size because a name may fill its field without a terminator. Each named
    // property needs a value; a name without a known property gives E_FAIL instead of the
    // missing-value code.
    for (int i = 0; code == S_OK && i < kUniqueProperties; ++i) {
        const std::string name(definition.unique.property[i],
                               strnlen(definition.unique.property[i], kUniquePropertySize));
        if (name.empty())
            break;
        if (itemValue(item, name).empty()) {
            const PropertyInfo* p = propertyByName(name);
            code = p ? codes::kNoValue : E_FAIL;
            arg = p ? p->displayName : name;
        }
    }

    if (code == S_OK && libType() == vyxLibTypeVelcorDoc) {
        if (item->templateName.empty()) {
            code = codes::kNoTemplate;
        } else {
            DmObj* object = nullptr;
            bool read = false;
            std::string folder;
            if (vyxdmobj_ObjectAllocInitialize(&object, libType(), vyxDmObjTypeDocTemplateCfg, nullptr) == S_OK) {
                const LibSession& s = session_->session;
                read = vyxcache_clientReadObject(object, libraryName().c_str(), s.achClientCacheServer,
                                                 s.achSOAPServerURL, vyxDmObjTypeDocTemplateCfg,
                                                 item->templateName.c_str()) == S_OK;
                if (read) {
                    const auto* tmpl = reinterpret_cast<const DocTemplateCfg*>(object);
                    const auto* id = reinterpret_cast<const char*>(&tmpl->folder);
                    // The id is copied out here because the template object is freed right after.
                    // Its bytes are read as text only to learn whether a folder is set: a first
                    // byte of zero gives an empty string and later kTemplateNoFolder.
                    folder.assign(id, strnlen(id, sizeof tmpl->folder));
                }
                vyxdmobj_ObjectAllocFree(&object);
            }
            if (!read)
                code = codes::kTemplateUnread;
            else if (folder.empty())
                code = codes::kTemplateNoFolder;
            arg = item->templateName;
        }
    }
    if (code != S_OK) {
        const std::string text = messageText(code, arg.c_str());
        reportItem(item, &text);
    }
    return code;
}

// Loads one item and may be called more than once: an item that is already added or has failed
// returns S_OK without any work. linkReferences relies on this when it calls in for an item not
// yet added. On success the document id, the pending-requests mark and the list cells are filled
// in.
HRESULT Loader::addItem(LoaderItem* item, ClientLib* session, std::string* status)
{
    if (item->failed || item->added)
        return S_OK;
    // The references must be known before the command is built, because hasReferences decides
    // below whether the requests travel with the add.
    if (!item->referencesDone)
        extractReferences(item, session, status);
    if (item->failed)
        return E_FAIL;
    if (!item->assembled)
        assembleItemSettings(item, item->rowIndex);
    Command command(libType(), kCmdBulkLoad);
    if (!command)
        return E_OUTOFMEMORY;
    DmCmd* cmd = command.get();
    if (!item->noFile)
        putText(cmd, kDmCmdLocalFile, kLocalPathSize, item->path);
    if (validateItem(item, session) != S_OK) {
        item->failed = true;
        return E_FAIL;
    }

    DWORD options = 0;
    at<LONG>(cmd, kArgMode) = kModeAdd;
    if (definition.useCompression) {
        at<DWORD>(cmd, kDmCmdAutoCompress) |= 1u;
        at<DWORD>(cmd, kDmCmdCompressK) = kCompressionLevel;
    }
    // Requests go along with the add only when the item has no references. Otherwise they wait for
    // submitRequests, so that the document is linked to its references before it is submitted,
    // rendered or printed.
    if (!item->hasReferences) {
        if (item->submit)
            options |= kOptSubmit;
        if (!item->rendition.empty()) {
            options |= kOptRendition;
            putText(cmd, kArgRendition, kNameSize, item->rendition);
        }
        if (!item->print.empty()) {
            options |= kOptPrint;
            putText(cmd, kArgPrint, kNameSize, item->print);
        }
    }
    if (!item->templateName.empty())
        putText(cmd, kArgTemplate, kNameSize, item->templateName);
    options |= (static_cast<DWORD>(definition.unique.processMode) & 0x7u) << kOptPolicyShift;
    // One copy fills the two reserved words and all the property names, starting at the reserved
    // member. The definition's layout from there on must match the argument block byte for byte
    // over 244 bytes.
    std::memcpy(&at<BYTE>(cmd, kArgUniqueness), &definition.unique.reserved, kUniquenessBlock);
    if (definition.unique.processMode == 3) {
        options |= definition.unique.newVersionProperties ? kOptVersionProperties : 0;
        options |= definition.unique.newVersionSecurity ? kOptVersionSecurity : 0;
        options |= definition.unique.newVersionFolders ? kOptVersionFolders : 0;
        options |= definition.unique.newVersionRequests ? kOptVersionRequests : 0;
    }
    if (item->hasNumbering) {
        options |= kOptNumber | (item->rename ? kOptRename : 0);
        putText(cmd, kArgNumberingCfg, kNameSize, item->numberingCfg);
        putText(cmd, kArgNumberProperty, kNameSize, item->numberingProperty);
    }
    at<DWORD>(cmd, kArgOptions) = options;
    if (libType() == vyxLibTypeHoldfastMgr)
        at<DWORD>(cmd, kIndexOptions) |= 1u;

    utlVyxList security{};
    for (const CfgSecurityAction& e : item->security)
        vyxdmobj_SecurityListAddObject(&security, reinterpret_cast<const AccessEntry*>(&e));
    utlVyxList folders{};
    for (const CfgFolderAction& e : item->folders)
        vyxdmobj_FolderActionListAddObject(&folders, &e);
    if (security.dwNumInList)
        cmd->pSecurity = plat::Slot<utlVyxList>::adopt(&security);
    if (folders.dwNumInList)
        cmd->pFolderActions = plat::Slot<utlVyxList>::adopt(&folders);
    // The profile is lent, not given. It must be released as soon as the call returns, on success
    // and failure alike, because the item keeps using and owning it. The two lists above are lent
    // in the same way; they live on this stack frame and are freed at the end.
    cmd->pProfile = plat::Slot<DmObj>::adopt(item->profile.get());

    HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, 0, {}, session);
    cmd->pProfile.release();
    cmd->pSecurity.release();
    cmd->pFolderActions.release();
    if (FAILED(hr)) {
        // The refusal can show up as the call's own result or only as the code inside the error
        // block, so both are compared.
        item->failed = true;
        item->refusedMatch =
            hr == codes::kMatchRefused || reinterpret_cast<const VyxErrorBlock*>(cmd->errorDesc)->hrCode == codes::kMatchRefused;
        *status = errorText(cmd->errorDesc);
        // If the error block yields no text, the message for the result code is used, so the user
        // sees some reason.
        if (status->empty())
            *status = messageText(hr);
    } else if (docIdEmpty(at<DocId>(cmd, kDmCmdDocId))) {
        // A call that reports success but returns no document id counts as a failure, because
        // links and requests later address the document by that id.
        item->failed = true;
        hr = E_FAIL;
        *status = messageText(E_FAIL);
    } else {
        // The command has written its answer into the same options word that carried the request.
        // submitRequests acts only when this mark is 1.
        item->requestsPending = (at<DWORD>(cmd, kArgOptions) & kOptRequestsPending) ? 1 : 0;
        item->docId = at<DocId>(cmd, kDmCmdDocId);
        if (item->hasNumbering) {
            // The number goes into the column of the attribute that took it.
            const PropertyInfo* p = propertyByName(item->numberingProperty);
            setCellByTitle(item->rowIndex, p ? p->displayName : item->numberingProperty,
                           itemValue(item, item->numberingProperty).substr(0, 255));
        }
        char id[65] = {}, version[65] = {};
        vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, &item->docId);
        setCellByTitle(item->rowIndex, titleOf(ids::kColumnDocId), id);
        *status = resultText(!item->noFile && !item->hasReferences && item->hasRequests() ? codes::kAddedWithRequests
                                                                                          : codes::kAdded);
        item->added = true;
        // Without references the requests have already gone with the add, so the item is finished
        // here and submitRequests passes over it. An item with references stays open until its
        // later phases.
        if (!item->hasReferences)
            item->succeeded = true;
        // The local file goes only after the document has an id. A file that joined the list
        // merely as another item's reference is kept on disk, even when deletion is switched on.
        if (definition.deleteFiles && !item->noFile && !item->joinedAsReference)
            vyxutil_fileDeleteFile(item->path.c_str());
    }
    vyxdmobj_SecurityListFree(&security);
    vyxdmobj_FolderActionListFree(&folders);
    return hr;
}

// ---- References and links ------------------------------------------------------------------

HRESULT Loader::searchSameFileName(const std::string& path, ClientLib* session, std::vector<DocId>* found)
{
    // Emptied first, so that a library without a known file-name property, or a failed search,
    // leaves the caller with zero matches and not with the last reference's results.
    found->clear();
    const char* property = libType() == vyxLibTypeBrixomDS     ? "brxVerFileName"
                           : libType() == vyxLibTypeVelcorDoc  ? "Filename"
                           : libType() == vyxLibTypeHoldfastMgr ? "FileName"
                                                                : nullptr;
    if (!property)
        return E_FAIL;
    std::vector<BYTE> buffer(sizeof(VyxSearch));
    auto* search = reinterpret_cast<VyxSearch*>(buffer.data());
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(search), libType(), vyxDmObjTypeVyxSearch, nullptr);
    search->lSearchType = kVyxSearchByCriteria;
    search->lSubType = kVyxSearchSubRows;
    search->dwCriteriaFlags = kVyxSearchCriteriaFlags;
    search->lLimit1 = 1000;
    search->lLimit2 = 1000;
    if (libType() == vyxLibTypeVelcorDoc || libType() == vyxLibTypeHoldfastMgr)
        search->dwLibCriteriaFlags |= kLibCriteriaAll;
    // The file name travels as a value of the criterion, never as query text.
    VyxCriteria criterion{};
    vyxutil_utlSafeStrcpy(criterion.achPropertyName, sizeof criterion.achPropertyName, property);
    vyxutil_utlSafeStrcpy(criterion.achSearchOp, sizeof criterion.achSearchOp, "=");
    vyxutil_utlSafeStrcpy(criterion.achValue, sizeof criterion.achValue, fileNamePart(path).c_str());
    vyxdmobj_VyxQueryCriteriaListAdd(&search->criteria, &criterion);
    DocSearchResults rows{};
    const HRESULT hr = vyxlbcmd_cmdProcessSearchRows(search, &rows, session);
    for (DWORD i = 0; SUCCEEDED(hr) && i < rows.dwNumRows; ++i) {
        // A row whose id cannot be read is dropped. The caller counts the entries in found, not
        // the rows, when it decides between no match, one match and several.
        DocId id{};
        if (SUCCEEDED(vyxdmobj_DocIdGetFromDocSearchResults(&id, &rows, i)))
            found->push_back(id);
    }
    vyxdmobj_DocSearchResultsFree(&rows);
    vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(search));
    return hr;
}

// Reads the references of the item's file, settles each one to a document id or a row of the list,
// and keeps those that passed. referencesDone is set only on success, so after a failure and a
// Reset the file is read again from scratch.
HRESULT Loader::extractReferences(LoaderItem* item, ClientLib* session, std::string* status)
{
    if (item->referencesDone)
        return S_OK;
    if (definition.cpdoc.processMode != 1 || item->path.empty()) {
        item->referencesDone = true;
        return S_OK;
    }
    std::vector<BYTE> record(sizeof(ExternalFileEntry));
    auto* entry = reinterpret_cast<ExternalFileEntry*>(record.data());
    vyxutil_utlSafeStrcpy(entry->fullPath, sizeof entry->fullPath, item->path.c_str());
    vyxutil_utlSafeStrcpy(entry->fileName, sizeof entry->fileName, fileNamePart(item->path).c_str());
    vyxutil_utlSafeStrcpy(entry->directory, sizeof entry->directory, folderPart(item->path).c_str());
    vyxcadf_reffExtract(entry, 0);
    item->referenceFormat = entry->fileType;
    item->references.clear();
    const DWORD count = vyxutil_utlVyxListHeldCount(&entry->children, sizeof(ExternalFileEntry));
    for (DWORD i = 0; i < count; ++i) {
        const auto* child =
            static_cast<const ExternalFileEntry*>(vyxutil_utlVyxListItem(&entry->children, i, sizeof(ExternalFileEntry)));
        Reference r;
        // The strings are copied because the list of children is freed just after the loop, before
        // any reference is resolved.
        r.path.assign(child->fullPath, strnlen(child->fullPath, sizeof child->fullPath));
        r.fileName = fileNamePart(r.path);
        item->references.push_back(r);
    }
    vyxutil_utlVyxListFree(&entry->children, nullptr, sizeof(ExternalFileEntry));
    item->hasReferences = !item->references.empty();
    if (!item->hasReferences) {
        *status = resultText(codes::kExtracted, 0);
        item->referencesDone = true;
        return S_OK;
    }

    // R picks where a reference is sought: 0 on disk only, 1 on disk and then in the library, 2 in
    // the library only, 3 in both, where a single library match wins over the local file. NF
    // decides whether a problem fails the item, NL whether an unlisted file is refused or added to
    // the list.
    const LONG R = definition.cpdoc.resolveMode, NF = definition.cpdoc.notFoundMode,
               NL = definition.cpdoc.notInListMode;
    std::vector<Reference> kept;
    for (Reference& ref : item->references) {
        // A recorded path that does not exist is replaced by the same name in the item's own
        // folder. For an item C:\jobs\a.dwg that refers to D:\old\b.dwg, the path becomes
        // C:\jobs\b.dwg. The new path stays in the reference even if nothing is there, so messages
        // name it.
        if (!fileExists(ref.path))
            ref.path = folderPart(item->path) + ref.fileName;
        const bool local = (R == 0 || R == 1 || R == 3) && fileExists(ref.path);
        std::vector<DocId> found;
        if (R == 2 || R == 3 || (R == 1 && !local))
            searchSameFileName(ref.path, session, &found);
        const auto n = static_cast<LONG>(found.size());
        HRESULT problem = S_OK;
        std::string a1 = ref.path, a2;
        // The lookup and the insertion happen under one lock; otherwise two workers that meet the
        // same reference could both add a row for it. A new row has no document id yet, so
        // linkReferences looks it up again later.
        const auto notInList = [&] {
            std::lock_guard lock(listLock);
            if (findItemRow(ref.path) >= 0)
                return;
            if (NL == 0)
                problem = codes::kRefNotInList;
            else {
                bool made = false;
                const int row = addItemRow(ref.path, &made);
                if (LoaderItem* joined = made ? table.item(row) : nullptr)
                    joined->joinedAsReference = true;
            }
        };
        if (R == 0) {
            if (!local)
                problem = NF == 0 ? codes::kRefMissing : codes::kRefMissingWarning;
            else
                notInList();
        } else if (R == 2) {
            if (n == 1)
                ref.docId = found[0];
            else if (n == 0)
                problem = codes::kRefNoMatch;
            else {
                problem = codes::kRefManyMatches;
                a1 = std::to_string(n);
                a2 = ref.path;
            }
        } else {
            // For modes 1 and 3. With mode 3, a local file and two matches, the count is not 1, so
            // the local file is used through the list. With the same file and exactly one match,
            // the existing document is taken and the file is not added.
            if (!local && n != 1) {
                problem = n == 0 ? codes::kRefNowhere : codes::kRefNotLocalMany;
                if (n > 1)
                    a2 = std::to_string(n);
            } else if (R == 1) {
                if (local)
                    notInList();
                else
                    ref.docId = found[0];
            } else {
                if (n == 1)
                    ref.docId = found[0];
                else if (local)
                    notInList();
            }
        }
        if (problem == S_OK) {
            kept.push_back(ref);
            continue;
        }
        // A warning drops the reference and lets the item go on. In mode 2 with no match, NF 1
        // reports kRefNoMatch and continues without that link, while NF 0 fails the item. A file
        // refused by the list fails it under either setting.
        const bool warning = problem == codes::kRefMissingWarning || (NF == 1 && problem != codes::kRefNotInList &&
                                                                      problem != codes::kRefMissing);
        VyxErrorBlock block{};
        if (problem == codes::kRefManyMatches) {
            // The formatter takes its arguments by address, so the count is held in a LONG. The
            // branches differ because one message wants the count first and the other wants the
            // path first.
            const LONG number = n;
            vyxdmerror_formatArgs(&block, problem, &number, a2.c_str());
        } else if (problem == codes::kRefNotLocalMany) {
            const LONG number = n;
            vyxdmerror_formatArgs(&block, problem, a1.c_str(), &number);
        } else {
            vyxdmerror_formatArgs(&block, problem, a1.c_str());
        }
        const std::string text = errorText(&block);
        if (warning) {
            reportItem(item, &text);
            continue;
        }
        item->failed = true;
        *status = text;
        return problem;
    }
    item->references = kept;
    // Worked out again from what was kept. If warnings removed every reference, the item counts as
    // one without references, and addItem sends its requests along with the add.
    item->hasReferences = !kept.empty();
    *status = resultText(codes::kExtracted, static_cast<int>(kept.size()));
    item->referencesDone = true;
    return S_OK;
}

// Sends all links of one document as a single set. It should run once the Add phase is over for
// the whole list, because a reference without an id of its own takes the id that addItem stored in
// the row of that file.
HRESULT Loader::linkReferences(LoaderItem* item, ClientLib* session, std::string* status)
{
    if (item->failed || item->linksDone || !item->hasReferences || definition.cpdoc.processMode != 1 ||
        docIdEmpty(item->docId))
        return S_OK;
    if (!item->added) {
        addItem(item, session, status);
        if (item->failed)
            return E_FAIL;
    }
    const LONG type = libType();
    Command command(type, kCmdLinks);
    DmObj* holder = nullptr;
    if (!command || vyxdmobj_ObjectAllocInitialize(&holder, type, vyxDmObjTypeCpDocLink, nullptr) != S_OK)
        return E_OUTOFMEMORY;
    auto* root = reinterpret_cast<CpDoc*>(holder);
    root->parent = item->docId;
    // Formats 1 and 3 to 9 get the drawing relation. Format 2, and any value above 9, falls to the
    // other one.
    const bool drawing = item->referenceFormat == 1 || (item->referenceFormat >= 3 && item->referenceFormat <= 9);
    HRESULT hr = S_OK;
    for (const Reference& ref : item->references) {
        DocId child = ref.docId;
        if (docIdEmpty(child)) {
            LoaderItem* other = nullptr;
            {
                // The lock covers only the search of the list, which other workers may be
                // extending, and is not held during the server call.
                std::lock_guard lock(listLock);
                findItemRow(ref.path, &other);
            }
            if (other)
                child = other->docId;
        }
        if (docIdEmpty(child)) {
            // One reference without a document id stops the whole step. Nothing has been sent at
            // this point, so the server does not receive a partial set of links.
            hr = codes::kRefNoDocId;
            *status = messageText(hr, ref.path.c_str());
            item->failed = true;
            break;
        }
        CpDoc link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), type, vyxDmObjTypeCpDocLink, nullptr);
        link.parent = item->docId;
        link.child = child;
        link.lCommandId = drawing ? kRelationDrawing : kRelationOther;
        link.dwFlags = kLinkOperationFlags;
        link.dwAllowedCommands = 1u;
        link.lOperation = kLinkMode;
        vyxdmobj_CpDocListAddObject(&root->children, reinterpret_cast<const DmObj*>(&link));
    }
    if (SUCCEEDED(hr)) {
        DmCmd* cmd = command.get();
        at<LONG>(cmd, kDmCmdSubCommand) = kLinksRewriteSet;
        at<DocId>(cmd, kDmCmdDocId) = item->docId;
        // The holder is lent to the command for the call and taken back straight after it, since
        // this method frees it below.
        cmd->pCpDoc = plat::Slot<DmObj>::adopt(holder);
        hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, 0, {}, session);
        cmd->pCpDoc.release();
        if (FAILED(hr)) {
            item->failed = true;
            *status = errorText(cmd->errorDesc);
        } else {
            item->linksDone = true;
            *status = resultText(codes::kLinked);
        }
    }
    // Every path since the holder was created ends here, because the loop leaves by break and not
    // by return. The children are freed first, as the list is reached through the holder.
    vyxdmobj_CpDocListFree(&root->children);
    vyxdmobj_ObjectAllocFree(&holder);
    return hr;
}

// Sends the requests that addItem held back for an item with references. It does nothing for an
// item that has failed or is already finished.
HRESULT Loader::submitRequests(LoaderItem* item, ClientLib* session, std::string* status)
{
    if (item->failed || item->succeeded)
        return S_OK;
    // Without a document or a file there is nothing to render, print or submit, so the item is
    // simply marked as finished.
    if (docIdEmpty(item->docId) || item->noFile) {
        item->succeeded = true;
        return S_OK;
    }
    if (!item->hasRequests() || item->requestsPending != 1 ||
        (definition.unique.processMode == 3 && !definition.unique.newVersionRequests))
        return S_OK;
    Command command(libType(), kCmdBulkLoad);
    if (!command)
        return E_OUTOFMEMORY;
    DmCmd* cmd = command.get();
    // The same command as the add, but in requests mode: it names the document by its id, and
    // carries neither a local file nor a profile.
    at<LONG>(cmd, kArgMode) = kModeRequests;
    at<DocId>(cmd, kDmCmdDocId) = item->docId;
    DWORD options = item->submit ? kOptSubmit : 0;
    if (!item->rendition.empty()) {
        options |= kOptRendition;
        putText(cmd, kArgRendition, kNameSize, item->rendition);
    }
    if (!item->print.empty()) {
        options |= kOptPrint;
        putText(cmd, kArgPrint, kNameSize, item->print);
    }
    at<DWORD>(cmd, kArgOptions) = options;
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr, 0, {}, session);
    if (FAILED(hr)) {
        item->failed = true;
        *status = errorText(cmd->errorDesc);
    } else {
        item->succeeded = true;
        *status = resultText(codes::kRequestsSent);
    }
    return hr;
}

} // namespace loader
