// server/commands/documents/add.cpp — adding documents: from the file that a
// client uploaded (add and create), as a copy of a library document with its
// compound-document links (add from library), and the add itself, which
// revise and other handlers call with a file already on the server.

#include "server/commands/documents/checkin.h"

#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"
#include "interfaces/vyxtransfer.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/cperm.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "platform/bstr.h"

#include <cstring>
#include <optional>
#include <string>

using namespace cdtws;

namespace {

// Adds a document to the library from a file on the server. Uploads and library copies both end in
// vyxcdtws_documentAdd, whose addDocument prepares the file, settles name and class, runs the
// requested checks, sends the driver's add command and then links the new document. The command
// record carries the state between the steps: local path, profile, security list,
// compound-document set and current DocId are read from it and partly written back. The order
// matters, because renaming and numbering change the file name that the checks read from the
// profile, and linking needs the DocId that the add returns.
constexpr DWORD kTemplateSecurityActionMask = 0x7C0;   // bits 6-10 of a security entry's flags
constexpr const char* kBrixomDocType = "brxDocType";

// The repository's file-name property of the library type.
const char* fileNameProperty(LONG libType) { return libType == vyxLibTypeBrixomDS ? "brxVerFileName" : "FileName"; }

// The file's new path for the base name: same folder; the old extension
// when the base has none. Only the base's own name counts: a base naming
// folders cannot move the file out of its folder.
std::string renamedPath(const std::string& path, const std::string& base)
{
    // With path "/tmp/a/report.pdf" and base "final", the old name is "report.pdf", the folder
    // "/tmp/a/" and the result "/tmp/a/final.pdf". The folder keeps its trailing separator, so the
    // name can simply be appended.
    const std::string oldName = fileNamePart(path.c_str());
    const std::string folder = path.substr(0, path.size() - oldName.size());
    std::string name = fileNamePart(base.c_str());
    // An empty result tells the caller that the base holds no usable file name; addDocument then
    // logs it and keeps the old name.
    if (name.empty() || name == "." || name == "..")
        return {};
    // A dot anywhere in the base counts as an extension: "v1.2" stays "v1.2" and does not become
    // "v1.2.pdf".
    if (name.find('.') == std::string::npos) {
        const std::size_t dot = oldName.rfind('.');
        if (dot != std::string::npos)
            name += oldName.substr(dot);
    }
    return folder + name;
}

// Runs the security actions of the list on the new document alone: never on
// its compound-document children.
void applySecurity(plat::Slot<utlVyxList> security, const DocId& docId, VARIANT* extra, IVyxDmsLibrary* driver,
                   LONG libType)
{
    // Builds a command of its own, so the caller's command record is not touched. The function
    // returns nothing: if the command cannot be allocated or an action fails, the add still counts
    // as successful.
    OwnedCmd command(libType, kCmdSecurityAction);
    if (!command)
        return;
    // The list is lent, not handed over; it stays with the caller, which frees it or keeps it in
    // its own command.
    command.lendSecurity(security);
    // Clears bit 0 of the arguments and leaves the other bits as they are; this restricts the
    // actions to the listed document.
    field<DWORD>(command.get(), kDmCmdArguments) &= ~1u;
    utlVyxList ids{};
    if (SUCCEEDED(vyxdmobj_DocIdListAddObject(&ids, &docId)))
        vyxcdtws_securityactionDocIdList(command.get(), &ids, extra, driver);
    vyxdmobj_DocIdListFree(&ids);
}

// The folder actions and security entries of the document template; the
// result of reading the template.
HRESULT applyTemplate(const char* templateName, DocId* docId, DmObj* profile, VARIANT* extra, IVyxDmsLibrary* driver,
                      LONG libType)
{
    DmObj* object = nullptr;
    HRESULT hr = vyxdmobj_ObjectAllocInitialize(&object, libType, vyxDmObjTypeDocTemplateCfg, nullptr);
    if (FAILED(hr))
        return hr;
    // The name has to be in the header before vyxcduts_cfgRead, since nothing else tells that call
    // which template to read.
    vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, templateName);
    hr = vyxcduts_cfgRead(object, driver, 1);
    if (SUCCEEDED(hr)) {
        const auto* docTemplate = reinterpret_cast<const DocTemplateCfg*>(object);
        // The template's group entries are read in place as folder actions, which works only while
        // both records have the same size and layout; the assertion guards the size alone.
        static_assert(sizeof(GroupEntry) == sizeof(FolderAction));
        for (const GroupEntry& action : docTemplate->groups)
            vyxcdtws_processFolderAction(reinterpret_cast<const FolderAction*>(&action), docId, profile, driver);
        utlVyxList entries{};
        for (const StepEntry& step : docTemplate->steps) {
            // An entry without any of bits 6-10 requests no security action. Flags of 0x40 pass,
            // flags of 0x3F are skipped.
            if (!(step.dwFlags & kTemplateSecurityActionMask))
                continue;
            AccessEntry entry{};
            static_assert(sizeof entry == sizeof step);
            // Copied, not cast, so that the list receives a real AccessEntry; again the two record
            // types must keep matching layouts.
            std::memcpy(&entry, &step, sizeof entry);
            vyxdmobj_SecurityListAddObject(&entries, &entry);
        }
        if (entries.dwNumInList > 0) {
            // The list head lives on the stack and gets a slot only for this call. The slot must
            // be released before the list is freed, or it would go on naming a dead list.
            auto lent = plat::Slot<utlVyxList>::adopt(&entries);
            applySecurity(lent, *docId, extra, driver, libType);
            lent.release();
        }
        vyxdmobj_SecurityListFree(&entries);
    }
    vyxdmobj_ObjectAllocFree(&object);
    // Reports only whether the template could be read; failing folder or security actions do not
    // show in the result.
    return hr;
}

// Fills the add document command by library type. classOfProfile, when
// given, is what profileClass has just read from this command's profile
// (the library's configuration read again gives the same).
void fillAddCommand(DocCmd* doc, DmCmd* cmd, const std::string& path, const std::string& className, LONG libType,
                    const std::optional<std::string>& classOfProfile, IVyxDmsLibrary* driver)
{
    setDocCmdPaths(doc, path.c_str());
    // Bit 0 of the index options asks for indexing, which is passed on for two library types and
    // ignored for the others.
    const bool index = (field<DWORD>(cmd, kDmCmdIndexOptions) & 1u) != 0;
    if (index && (libType == vyxLibTypeBrixomDS || libType == vyxLibTypeHoldfastMgr)) {
        doc->lUseIndex = 1;
        doc->lIndex = 1;
    }
    // Without a profile neither a document type nor an item type is chosen; the paths and index
    // fields set above still stand.
    DmObj* profile = cmd->pProfile.get();
    if (!profile)
        return;
    if (libType == vyxLibTypeBrixomDS) {
        char docType[kClassSize] = {};
        vyxdmobj_DocProfileGetAttrValue(docType, sizeof docType, kBrixomDocType, profile);
        // The document type comes from the first source that has one: the profile's own
        // brxDocType, the class of the profile, then the command's class. The result is written
        // back into the profile, which is the object the add sends.
        std::string value = docType;
        if (value.empty())
            value = classOfProfile ? *classOfProfile : profileClass(profile, driver);
        if (value.empty())
            value = className;
        if (!value.empty())
            vyxdmobj_DocProfileSetAttrValue(value.c_str(), kBrixomDocType, profile);
    } else if (libType == vyxLibTypeHoldfastMgr) {
        // The item type of the class. A profile without a class value takes
        // the command's class.
        std::string itemClass = classOfProfile ? *classOfProfile : profileClass(profile, driver);
        if (itemClass.empty())
            itemClass = className;
        DmObj* classCfg = nullptr;
        if (SUCCEEDED(vyxdmobj_ObjectAllocInitialize(&classCfg, libType, vyxDmObjTypeClassCfg, nullptr))) {
            // If the class configuration cannot be read, the item type stays as the add command
            // was created and the add goes on without an error.
            if (SUCCEEDED(readClassCfg(classCfg, itemClass.c_str(), driver)))
                vyxutil_utlSafeStrcpy(doc->args.achItemType, sizeof doc->args.achItemType,
                                      text(reinterpret_cast<ClassCfg*>(classCfg)->lib.achHoldfast,
                                           kDocCmdItemTypeSize).c_str());
            vyxdmobj_ObjectAllocFree(&classCfg);
        }
    }
}

// The steps after a successful add; their results are not checked.
void linkNewDocument(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver, LONG libType)
{
    // A reference into the command record, so changes that the following steps make to the DocId
    // are visible to the caller.
    DocId& newId = currentDocId(cmd);
    DmObj* profile = cmd->pProfile.get();
    if (DmObj* set = cmd->pCpDoc.get()) {
        // The children in the set were gathered earlier; only the parent has to become the new
        // document before the relations are written.
        std::memcpy(&reinterpret_cast<CpDoc*>(set)->parent, &newId, sizeof(DocId));
        vyxcdcpdocs_cpdocUpdateRelTypeObjects(0, set, 1, driver);
    }
    const std::string templateName = text(&field<char>(cmd, kDmCmdTemplateName), kClassSize);
    // The template goes first, so its folder actions and security entries are applied before those
    // of the command itself.
    if (!templateName.empty())
        applyTemplate(templateName.c_str(), &newId, profile, extra, driver, libType);
    if (utlVyxList* actions = cmd->pFolderActions.get()) {
        // Uses the number of entries the list really holds for this item size, not the list's own
        // count field, as the bound of the loop.
        const DWORD count = vyxutil_utlVyxListHeldCount(actions, kFolderActionSize);
        for (DWORD i = 0; i < count; ++i)
            vyxcdtws_processFolderAction(
                static_cast<const FolderAction*>(vyxutil_utlVyxListItem(actions, i, kFolderActionSize)), &newId,
                profile, driver);
    }
    if (utlVyxList* security = cmd->pSecurity.get(); security && security->dwNumInList > 0)
        applySecurity(cmd->pSecurity, newId, extra, driver, libType);
    if (postSteps) {
        vyxcdtws_validateDocIdData(&newId, profile, 1, 1, 1, 1, 0, nullptr, driver);
        vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &newId, kCmdAdd, 0, driver);
        // Tested after validateDocIdData has had the record by pointer, so the flag is the one
        // that call leaves there.
        if (newId.dwRowFlags & kDocIdLifecycleControl)
            vyxcdtws_transitionDocId(&newId, 0, kCmdAdd, driver);
    }
}

// Returns S_OK once the driver has added the document, whatever the linking steps do afterwards.
// An earlier failure creates no document, but the file may already have been renamed or numbered
// and the command's local path changed with it.
HRESULT addDocument(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    VyxErrorBlock* error = errorBlockOf(cmd);
    char* local = localFileOf(cmd);
    std::string path = text(local, kPathSize);

    // An empty path is allowed and adds a document without a file; a path that names no existing
    // file ends the add here.
    if (!path.empty()) {
        if (vyxutil_fileDoesFileExist(path.c_str()) != 1) {
            vyxdmerror_formatArgs(error, kLocalFileMissing, path.c_str());
            return kLocalFileMissing;
        }
        const std::string base = text(&field<char>(cmd, kDmCmdNewFileBase), kPathSize);
        // Renaming is optional for the add: an unusable name or a failed rename is logged, and the
        // add continues under the old name. A base that gives the same path needs no rename.
        if (field<LONG>(cmd, kDmCmdRenameFile) == 1 && !base.empty()) {
            const std::string renamed = renamedPath(path, base);
            if (renamed.empty())
                CDTWS_ERROR("The new file name is not a file name");
            else if (renamed != path && FAILED(vyxutil_fileRenameFile(renamed.c_str(), path.c_str())))
                CDTWS_ERROR("Unable to give the file its new name");
            else {
                path = renamed;
                // The file has moved, so the command must name its new place for the caller and
                // for later steps.
                vyxutil_utlSafeStrcpy(local, kPathSize, path.c_str());
            }
        }
    }

    DmObj* profile = cmd->pProfile.get();
    if (field<DWORD>(cmd, kDmCmdAddOptions) & kAddOptionDocNumber) {
        // Numbering works on a copy of the path. Comparing it with the original afterwards shows
        // whether the file got a new name; the call's own result is not checked.
        char numbered[kPathSize] = {};
        vyxutil_utlSafeStrcpy(numbered, sizeof numbered, path.c_str());
        vyxcdtws_docnumberGenerateAndAssign(error, profile, numbered, driver);
        if (path != numbered) {   // the file now carries the number
            path = numbered;
            vyxutil_utlSafeStrcpy(local, kPathSize, path.c_str());
        }
    }

    const bool checkUnique = field<LONG>(cmd, kDmCmdCheckUnique) == 1;
    const bool checkWips = field<LONG>(cmd, kDmCmdCheckWips) == 1;
    // The checks below get the profile and no path, so the final file name has to be placed in the
    // profile first, after renaming and numbering.
    if (!path.empty() && profile && (checkUnique || checkWips))
        vyxdmobj_DocProfileSetAttrValue(fileNamePart(path.c_str()).c_str(), fileNameProperty(libType), profile);

    char* classField = &field<char>(cmd, kDmCmdClass);
    // Ends the fixed field before it is used as a string. The trimming works in place, so the
    // command keeps the trimmed class.
    classField[kClassSize - 1] = '\0';
    vyxutil_utlTrimSpace(classField);
    std::string className = classField;
    // A command without a class takes its profile's; the uniqueness checks
    // below only read the profile, so the add's item type is chosen from
    // the same value without reading the configuration again.
    std::optional<std::string> classOfProfile;
    if (profile) {
        if (className.empty()) {
            classOfProfile = profileClass(profile, driver);
            className = *classOfProfile;
        }
        LONG count = 0;
        if (checkUnique) {
            const HRESULT hr = vyxcdtws_documentVerifyUniqueness(error, &count, nullptr, profile, className.c_str(), 0,
                                                                 0, 1, driver);
            // Anything but S_OK stops the add, including success codes such as S_FALSE, and is
            // returned unchanged.
            if (hr != S_OK)
                return hr;
        }
        if (checkWips) {
            const HRESULT hr = vyxcdtws_documentVerifyNumOfActiveWips(error, &count, 0, profile, className.c_str(),
                                                                      driver);
            if (hr != S_OK)
                return hr;
        }
    }

    DocCommand doc(driver, vyxDmDocCmdAdd);
    if (!doc)
        return E_OUTOFMEMORY;
    doc->docId.lLibType = libType;
    fillAddCommand(doc.get(), cmd, path, className, libType, classOfProfile, driver);
    // The profile and the security list are lent to the driver command and remain the caller's.
    // The profile was completed just before, so the driver sees the chosen document type.
    doc.lend(cmd->pProfile, cmd->pSecurity);
    const HRESULT hr = doc.send(extra);
    if (FAILED(hr)) {
        // The driver reports into the inner command; its error must be copied before that command
        // goes out of scope.
        doc.copyErrorTo(cmd);
        return hr;
    }
    DocId& newId = currentDocId(cmd);
    // The driver returned the new document's identity in its own command. It is taken over whole,
    // and then the file name is set from the path that was really used.
    std::memcpy(&newId, &doc->docId, sizeof(DocId));
    vyxutil_utlSafeStrcpy(newId.achFileName, sizeof newId.achFileName, fileNamePart(path.c_str()).c_str());

    linkNewDocument(cmd, postSteps, extra, driver, libType);
    return S_OK;
}

// The name of the transfer's first file; the transfer itself when the slot
// holds one.
HRESULT uploadedFileName(std::string* name, bool* hasTransfer, DmCmd* cmd)
{
    *hasTransfer = false;
    // A reference of its own, released below on success and failure alike.
    IVyxDmsTransferMulti* transfer = heldMultiTransfer(cmd);
    if (!transfer)
        return S_OK;
    *hasTransfer = true;
    HRESULT hr = vyxutil_cpermSetIdentityOnInterfaceAndProxyToAnonymous(transfer);
    BSTR file = nullptr;
    if (SUCCEEDED(hr))
        hr = transfer->GetFileName(&file, 0);
    if (SUCCEEDED(hr)) {
        try {
            *name = file ? plat::bstrToUtf8(file) : std::string();
        } catch (...) {
            // A failed conversion becomes an error code, so that the string and the reference are
            // still released and no exception leaves the function.
            hr = E_FAIL;
        }
    }
    plat::SysFreeString(file);
    transfer->Release();
    return hr;
}

// Fetches the source into a temporary folder, lends its children to the command and runs the
// normal add. The folder must outlive the add, which reads the file from it.
HRESULT addFromLibrary(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    char* local = localFileOf(cmd);
    local[0] = '\0';
    char folder[kPathSize] = {};
    HRESULT hr = vyxcduts_createServerTempDir(folder, sizeof folder, ownModule());
    if (FAILED(hr))
        return hr;
    DocId& source = field<DocId>(cmd, kDmCmdAddSourceId);
    // A source without content is not fetched. The local path was cleared above, so addDocument
    // then adds without a file.
    if (!(source.dwRowFlags & kDocIdNoContent)) {
        hr = vyxcdtws_documentGetFromLibrary(errorBlockOf(cmd), local, folder, &source, -1, vyxDmDocCmdCopy, driver);
        if (FAILED(hr)) {
            vyxutil_fileDeleteDirAndAllFiles(folder);
            return hr;
        }
    }

    // The source's compound-document children, so that the new document
    // gets the same links.
    DmObj* set = nullptr;
    vyxdmobj_ObjectAllocInitialize(&set, libType, vyxDmObjTypeCpDocLink, nullptr);
    auto lentSet = plat::Slot<DmObj>::adopt(set);
    if (set)
        gatherChildren(lentSet, source, 1, kRelationMaskDefault, 0, extra, driver);
    // The caller's set is put aside during the add and restored before the gathered one is freed;
    // otherwise the command would name a freed object.
    const plat::Slot<DmObj> callersSet = cmd->pCpDoc;
    cmd->pCpDoc = lentSet;

    if (DmObj* profile = cmd->pProfile.get())
        vyxdmobj_DocProfileSetApplyFlag(profile, 0, 1);
    hr = vyxcdtws_documentAdd(cmd, 1, extra, driver);
    vyxcdtws_validateDocIdData(&currentDocId(cmd), cmd->pProfile.get(), 1, 1, 1, 1, 0, nullptr, driver);

    cmd->pCpDoc = callersSet;
    lentSet.release();
    // Frees what the set holds first and the record itself after it. The result returned is that
    // of the add, not of this cleanup.
    if (set)
        vyxdmobj_ObjectFree(set);
    vyxdmobj_ObjectAllocFree(&set);
    vyxutil_fileDeleteDirAndAllFiles(folder);
    return hr;
}

} // namespace

namespace cdtws {

// Lets other handlers apply a template to a document they already have; the library type is taken
// from the driver.
HRESULT applyDocumentTemplate(const char* templateName, DocId* docId, DmObj* profile, VARIANT* extra,
                              IVyxDmsLibrary* driver)
{
    return applyTemplate(templateName, docId, profile, extra, driver, libraryType(driver));
}

// Puts the uploaded file's name into the command's local path and hands the old path back in
// remembered, which is written only when replaced becomes true. The check comes after the
// exchange, so replaced can be true even when access is denied; a caller that restores the path
// must look at it on failure too.
HRESULT useUploadedFile(DmCmd* cmd, bool verify, std::string* remembered, bool* replaced)
{
    *replaced = false;
    std::string uploaded;
    bool hasTransfer = false;
    const HRESULT hr = uploadedFileName(&uploaded, &hasTransfer, cmd);
    if (FAILED(hr))
        return hr;
    char* local = localFileOf(cmd);
    if (hasTransfer) {
        *remembered = std::string(local, strnlen(local, kPathSize));
        vyxutil_utlSafeStrcpy(local, kPathSize, uploaded.c_str());
        *replaced = true;
    }
    // Whatever names the file, it must be one of the command's own: the
    // client's local path is never a server path.
    if (verify && local[0] && vyxcduts_fileVerifyClientPath(local, cmd, nullptr) != S_OK) {
        CDTWS_ERROR("The file is not one of the command's transfer");
        vyxdmerror_formatArgs(errorBlockOf(cmd), E_ACCESSDENIED);
        return E_ACCESSDENIED;
    }
    return S_OK;
}

// True only if the command has no compound-document children and its transfer reports exactly one
// file. No transfer, or a failed count, gives false.
bool uploadIsSoleFile(DmCmd* cmd)
{
    if (const DmObj* set = cmd->pCpDoc.get(); set && reinterpret_cast<const CpDoc*>(set)->children.dwNumInList > 0)
        return false;
    IVyxDmsTransferMulti* transfer = heldMultiTransfer(cmd);
    if (!transfer)
        return false;
    SHORT count = 0;
    const HRESULT hr = transfer->get_NumFiles(&count);
    transfer->Release();
    return SUCCEEDED(hr) && count == 1;
}

// Returns null when the slot is empty or its object lacks the interface. Otherwise QueryInterface
// has added a reference, which the caller must release.
IVyxDmsTransferMulti* heldMultiTransfer(DmCmd* cmd)
{
    std::uint32_t id = 0;
    std::memcpy(&id, reinterpret_cast<BYTE*>(cmd) + kDmCmdTransferSlot, sizeof id);
    IUnknown* unknown = plat::Slot<IUnknown>::fromId(id).get();
    IVyxDmsTransferMulti* transfer = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&transfer))))
        return nullptr;
    return transfer;
}

// Gives up the reference held by the command's slot and then zeroes the slot, so the command no
// longer names the released object.
void releaseTransfer(DmCmd* cmd)
{
    BYTE* slot = reinterpret_cast<BYTE*>(cmd) + kDmCmdTransferSlot;
    std::uint32_t id = 0;
    std::memcpy(&id, slot, sizeof id);
    auto held = plat::Slot<IUnknown>::fromId(id);
    if (IUnknown* transfer = held.release())
        transfer->Release();
    std::memset(slot, 0, sizeof id);
}

} // namespace cdtws

HRESULT vyxcdtws_documentAdd(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentAdd", cmd, [&] {
        const HRESULT hr = addDocument(cmd, postSteps, extra, driver);
        // Written on success too, so an older failure in the command record does not survive a
        // good add.
        failureOf(cmd) = hr;
        return hr;
    });
}

HRESULT vyxcdtws_documentAddFromTransfer(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentAddFromTransfer", cmd, [&] {
        // The profile change and the add run as a callback of storeUploadedFile. The inner add
        // uses the same command and records its own result there.
        return storeUploadedFile(cmd, true, [&] {
            if (DmObj* profile = cmd->pProfile.get())
                vyxdmobj_DocProfileSetApplyFlag(profile, 0, 1);
            return vyxcdtws_documentAdd(cmd, 1, extra, driver);
        });
    });
}

HRESULT vyxcdtws_documentAddFromLibrary(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentAddFromLibrary", cmd, [&] { return addFromLibrary(cmd, extra, driver); });
}

