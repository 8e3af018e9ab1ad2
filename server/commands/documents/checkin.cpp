// server/commands/documents/checkin.cpp — storing a new version of a
// checked-out document (check-in, from the uploaded file), storing it again
// under a new file name (rename), making the next revision of a document with
// chosen compound-document children (revise), and checking the content of
// one document in as the new version of another.

#include "server/commands/documents/checkin.h"

#include "server/commands/documents/cdlinks.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"

#include <cstring>
#include <string>

using namespace cdtws;
using cdlinks::kRelationRedline;

namespace {


// Revise options (first word of the argument area).
constexpr DWORD kReviseCheckSingleParent = 1u << 2;
// Besides running the single-parent check on each gathered child, this bit lets a child whose
// lCleared is 1 be revised along with its parent.
constexpr DWORD kReviseBrixomChildProfile = 1u << 3;
// Only matters for library type vyxLibTypeBrixomDS, where a revised child is added without its
// profile unless this bit is set; for other library types the profile is lent regardless.
constexpr DWORD kReviseMoveFolders = 1u << 4;
// Switches the gathering mask to 0x10402 and makes redline children get a revision of their own
// instead of keeping their link.
constexpr DWORD kReviseRedlines = 1u << 5;

// Relation types of compound-document links.
constexpr LONG kRelationDropped[] = {3, 20, 21, 25};


// The low three bits of a class's dwMode. A dwMode of 9 gives mode 1 (9 & 7), which lets a child
// be revised under a parent of another class and keep its own state.
constexpr DWORD kClassModeMask = 0x7;

// The next revision number into the class's revision property, when the
// command asks for one and the class numbers revisions that way.
void assignRevisionNumber(DmCmd* cmd, const ClassCfg* cls, IVyxDmsLibrary* driver)
{
    const DWORD options = field<DWORD>(cmd, kDmCmdAddOptions);
    // Both sides must agree: the command asks for the number and the low four bits of the class's
    // setting are not zero. A zeroed class record therefore never leads to a number.
    const bool major = (options & kAddOptionMajorRevision) && (cls->dwMajorRevision & 0xF) != 0;
    const bool minor = (options & kAddOptionMinorRevision) && (cls->dwMinorRevision & 0xF) != 0;
    DmObj* profile = cmd->pProfile.get();
    if (!(major || minor) || !profile)
        return;
    // Only the first key property with flag 0x2 is numbered; the loop ends there whether or not a
    // number was found.
    for (const ClassKeyProperty& key : cls->aKeyProperties) {
        if (!(key.dwFlags & 0x2))
            continue;
        const std::string property = text(key.achName, sizeof key.achName);
        char value[257] = {};
        vyxdmobj_DocProfileGetAttrValue(value, sizeof value, property.c_str(), profile);
        // The buffer goes in with the property's present value and comes back with the next one.
        // The profile is written on S_OK alone, so any other result leaves the old value in place.
        if (vyxcdtws_revisionnumberGetByDocId(errorBlockOf(cmd), value, &currentDocId(cmd), profile,
                                              (options & kAddOptionMajorRevision) ? 1 : 0,
                                              (options & kAddOptionMinorRevision) ? 1 : 0, 0, driver) == S_OK)
            vyxdmobj_DocProfileSetAttrValue(value, property.c_str(), profile);
        return;
    }
}

// The core of the check-in, for a file that already lies on the server. File name, profile and
// revision number are settled first because they travel in the driver's command. Links, folder
// actions and the lifecycle follow because they need the id of the stored version. Results of
// those later steps are not returned: once the driver has accepted the version, the answer is
// S_OK.
HRESULT checkIn(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    DocId& docId = currentDocId(cmd);
    OwnedObject cls(libType, vyxDmObjTypeClassCfg);
    // When the class cannot be read, everything behind the header is zeroed. The record keeps its
    // kind, and its revision settings read as "no numbering", so the check-in goes on without a
    // number.
    if (cls.object && FAILED(readClassCfg(cls.object, text(docId.achDisplay2, kClassSize).c_str(), driver)))
        std::memset(reinterpret_cast<BYTE*>(cls.object) + sizeof(DmObjHeader), 0,
                    sizeof(ClassCfg) - sizeof(DmObjHeader));

    // A document without content keeps an empty path and skips the existence test, so a check-in
    // of its profile alone is possible.
    const bool hasContent = !(docId.dwRowFlags & kDocIdNoContent);
    std::string path = hasContent ? text(localFileOf(cmd), kPathSize) : std::string();
    if (hasContent && vyxutil_fileDoesFileExist(path.c_str()) != 1) {
        vyxdmerror_formatArgs(errorBlockOf(cmd), kLocalFileMissing, path.c_str());
        return kLocalFileMissing;
    }
    // This must come before the driver command is built, since the number can change both the
    // profile and the file's name, and both are sent.
    if (field<DWORD>(cmd, kDmCmdAddOptions) & kAddOptionDocNumber) {
        char numbered[kPathSize] = {};
        vyxutil_utlSafeStrcpy(numbered, sizeof numbered, path.c_str());
        vyxcdtws_docnumberGenerateAndAssign(errorBlockOf(cmd), cmd->pProfile.get(), numbered, driver);
        path = numbered;   // the file may now carry the number
    }
    if (cls.object)
        assignRevisionNumber(cmd, cls.as<ClassCfg>(), driver);

    DocCommand doc(driver, vyxDmDocCmdCheckin, &docId);
    if (!doc)
        return E_OUTOFMEMORY;
    setDocCmdPaths(doc.get(), path.c_str());
    // Indexing is requested only for this library type, and only when there is content and bit 0
    // of the command's index options is set.
    if (libType == vyxLibTypeBrixomDS && hasContent && (field<DWORD>(cmd, kDmCmdIndexOptions) & 1u)) {
        doc->lUseIndex = 1;
        doc->lIndex = 1;
    }
    if (field<LONG>(cmd, kDmCmdArguments) == 1)
        doc->args.lCmdFlags |= 1;
    // The command's own profile and security list are lent, so what the driver returns in them is
    // visible to the caller and to the folder actions below.
    doc.lend(cmd->pProfile, cmd->pSecurity);
    const HRESULT hr = doc.send(extra);
    // Set on success too, so a failure code left by an earlier step does not survive in the
    // command record.
    failureOf(cmd) = hr;
    if (FAILED(hr)) {
        doc.copyErrorTo(cmd);
        return hr;
    }
    // docId refers into the command record, so this also hands the new version to the caller.
    // Everything below relies on it and would otherwise work on the version that was checked out.
    std::memcpy(&docId, &doc->docId, sizeof(DocId));

    // The links of the set, or of none, now start from the new version.
    OwnedObject fresh(libType, vyxDmObjTypeCpDocLink);
    // Without a set from the client an empty one is used, so the link update runs for the new
    // version in both cases. It is skipped only when no record could be allocated.
    DmObj* set = cmd->pCpDoc.get() ? cmd->pCpDoc.get() : fresh.object;
    if (set) {
        std::memcpy(&reinterpret_cast<CpDoc*>(set)->parent, &docId, sizeof(DocId));
        vyxcdcpdocs_cpdocUpdateRelTypeObjects(0, set, 1, driver);
    }
    if (utlVyxList* actions = cmd->pFolderActions.get()) {
        const DWORD count = vyxutil_utlVyxListHeldCount(actions, kFolderActionSize);
        for (DWORD i = 0; i < count; ++i)
            vyxcdtws_processFolderAction(
                static_cast<const FolderAction*>(vyxutil_utlVyxListItem(actions, i, kFolderActionSize)), &docId,
                cmd->pProfile.get(), driver);
    }
    if (postSteps) {
        // Called for its side effect: it sets the lifecycle bit in docId that the next line tests.
        // Its result is not used, since the version is already stored.
        vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &docId, cmd->cmdId, 0, driver);
        if (docId.dwRowFlags & kDocIdLifecycleControl)
            vyxcdtws_transitionDocId(&docId, 1, cmd->cmdId, driver);
    }
    return S_OK;
}

// ---- revise --------------------------------------------------------------------------------

struct ReviseContext {
    // The command of the revise itself. Its profile is the parent's, with which a child's class is
    // compared and from which its state is taken.
    DmCmd* cmd;
    DWORD options;
    LONG libType;
    VARIANT* extra;
    IVyxDmsLibrary* driver;
};

// The child's profile, read through the document data command.
HRESULT readChildProfile(DmObj* profile, const DocId& child, const ReviseContext& c)
{
    constexpr LONG kCmdDocumentData = 216;
    OwnedCmd read(c.libType, kCmdDocumentData);
    if (!read)
        return E_OUTOFMEMORY;
    field<LONG>(read.get(), kDmCmdSubCommand) = 1;
    field<DWORD>(read.get(), kDmCmdModeFlags) = 0x12;   // profile, latest version
    std::memcpy(&currentDocId(read.get()), &child, sizeof(DocId));
    // The slot only borrows the caller's profile for the call. It is released before returning, on
    // failure as well, so that the object keeps its single owner.
    auto lent = plat::Slot<DmObj>::adopt(profile);
    read.lendProfile(lent);
    const HRESULT hr = vyxcdtws_documentData(read.get(), c.extra, c.driver);
    lent.release();
    return hr;
}

// Whether the child goes into the new revision; a revised child's node
// then names its new revision.
bool reviseChild(CpDoc* node, const ReviseContext& c)
{
    OwnedObject profile(c.libType, vyxDmObjTypeDocProfile);
    // A child whose profile cannot be read is not revised, and the caller then leaves it out of
    // the new revision altogether.
    if (!profile.object || FAILED(readChildProfile(profile.object, node->child, c)))
        return false;
    // Redlines skip the class and state rules, so they are revised whatever their class. Other
    // children skip them only when the library configuration cannot be read or names no class
    // property.
    if (node->lCommandId != kRelationRedline) {
        OwnedObject library(c.libType, vyxDmObjTypeLibCfg);
        if (library.object && SUCCEEDED(vyxcduts_cfgRead(library.object, c.driver, 1))) {
            const auto* lib = library.as<LibCfg>();
            const std::string classProperty = text(lib->properties.achClass, sizeof lib->properties.achClass);
            if (!classProperty.empty()) {
                char parentClass[kClassSize] = {};
                char childClass[kClassSize] = {};
                vyxdmobj_DocProfileGetAttrValue(parentClass, sizeof parentClass, classProperty.c_str(),
                                                c.cmd->pProfile.get());
                vyxdmobj_DocProfileGetAttrValue(childClass, sizeof childClass, classProperty.c_str(), profile.object);
                OwnedObject cls(c.libType, vyxDmObjTypeClassCfg);
                // Stays 0 when the child's class cannot be read, so such a child is revised only
                // if its class name equals the parent's.
                DWORD mode = 0;
                if (cls.object && SUCCEEDED(readClassCfg(cls.object, childClass, c.driver)))
                    mode = cls.as<ClassCfg>()->dwMode & kClassModeMask;
                // Class names are compared without regard to case. With a parent of class
                // "Drawing", a child "drawing" in mode 0 passes and takes the parent's state, a
                // child "Spec" in mode 0 is refused, and a child "Spec" in mode 1 passes and keeps
                // its own state.
                if (vyxutil_utlStricmp(parentClass, childClass) != 0 && mode != 1)
                    return false;   // neither revised nor linked
                if (mode != 1) {
                    const std::string stateProperty =
                        text(lib->properties.achState, sizeof lib->properties.achState);
                    char state[kClassSize] = {};
                    if (!stateProperty.empty() &&
                        SUCCEEDED(vyxdmobj_DocProfileGetAttrValue(state, sizeof state, stateProperty.c_str(),
                                                                  c.cmd->pProfile.get())))
                        vyxdmobj_DocProfileSetAttrValue(state, stateProperty.c_str(), profile.object);
                }
            }
        }
    }
    OwnedCmd add(c.libType, kCmdAdd);
    if (!add)
        return false;
    // The old child goes in as the source of the add; the id of the document made from it comes
    // back as the command's current document.
    std::memcpy(&field<DocId>(add.get(), kDmCmdAddSourceId), &node->child, sizeof(DocId));
    auto lent = plat::Slot<DmObj>::adopt(profile.object);
    // When the profile is not lent, the state set above does not travel with the add either.
    const bool ownProfile = c.libType != vyxLibTypeBrixomDS || (c.options & kReviseBrixomChildProfile);
    if (ownProfile)
        add.lendProfile(lent);
    const HRESULT hr = vyxcdtws_documentAddFromLibrary(add.get(), c.extra, c.driver);
    lent.release();
    if (FAILED(hr))
        return false;
    // The node lies in the gathered list and is changed in place, so the copy that appendNode
    // makes afterwards links to the new revision.
    std::memcpy(&node->child, &currentDocId(add.get()), sizeof(DocId));
    return true;
}

// Appends a copy of the node, with copies of its children, to the set's
// children: nodes one compound-document node apart.
void appendNode(CpDoc* set, const CpDoc* node)
{
    // Starts zeroed so that the object copy finds no stray pointers in its target.
    CpDoc copy{};
    vyxdmobj_ObjectCopy(reinterpret_cast<DmObj*>(&copy), reinterpret_cast<const DmObj*>(node));
    vyxdmobj_CpDocListAddObject(&set->children, reinterpret_cast<DmObj*>(&copy));
}

// The children of the new revision: revised ones, and the others that keep
// their link, in the order of the old document's links.
void buildRevisionSet(CpDoc* newSet, const DocId& old, const ReviseContext& c)
{
    OwnedObject gathered(c.libType, vyxDmObjTypeCpDocLink);
    // Without a working set the new revision is simply made without children.
    if (!gathered.object)
        return;
    auto lent = plat::Slot<DmObj>::adopt(gathered.object);
    const DWORD mask = (c.options & kReviseRedlines) ? 0x10402 : kRelationMaskDefault;
    gatherChildren(lent, old, 0, mask, 0x20, c.extra, c.driver);
    lent.release();
    utlVyxList& children = gathered.as<CpDoc>()->children;
    const DWORD count = vyxutil_utlVyxListHeldCount(&children, sizeof(CpDoc));
    for (DWORD i = 0; i < count; ++i) {
        auto* node = static_cast<CpDoc*>(vyxutil_utlVyxListItem(&children, i, sizeof(CpDoc)));
        if (c.options & kReviseCheckSingleParent)
            vyxcdcpdocs_verifySingleParentForCpDoc(reinterpret_cast<DmObj*>(node), c.driver);
        const bool revised = ((c.options & kReviseRedlines) && node->lCommandId == kRelationRedline) ||
                             ((c.options & kReviseCheckSingleParent) && node->lCleared == 1);
        // A child chosen for revision that reviseChild turns down is left out; it does not fall
        // back to a link to its old revision.
        if (revised) {
            if (reviseChild(node, c))
                appendNode(newSet, node);
            continue;
        }
        bool dropped = false;
        for (LONG type : kRelationDropped)
            dropped = dropped || node->lCommandId == type;
        // A child that is not revised keeps its link to the same document unless its relation type
        // is 3, 20, 21 or 25. A node with lCommandId 20, for example, is left out.
        if (!dropped)
            appendNode(newSet, node);
    }
}

// Makes a revision by adding a new document. The old content is fetched as a copy, the children
// are chosen, and the whole goes to documentAdd under the old class. Folders and lifecycle come
// last, since they need the new document's id.
HRESULT revise(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    DocId& docId = currentDocId(cmd);
    const HRESULT allowed = vyxcduts_wipverifyCmdAuthorityByDocId(cmd, &docId, kCmdRevise, 1, driver);
    // Anything but S_OK ends the revise, including success codes with another value.
    if (allowed != S_OK)
        return allowed;
    // Taken now because the authority check has just set the bit in docId, which is overwritten
    // with the new revision's id after the add.
    const bool underLifecycle = (docId.dwRowFlags & kDocIdLifecycleControl) != 0;
    const DocId old = docId;

    OwnedCmd add(libType, kCmdAdd);
    if (!add)
        return E_OUTOFMEMORY;
    add.copyLending(cmd);
    // The slot is blanked as raw bytes, so no reference is released here. With the path emptied as
    // well, a document without content is added without a file.
    std::memset(reinterpret_cast<BYTE*>(add.get()) + kDmCmdTransferSlot, 0, sizeof(std::uint32_t));
    localFileOf(add.get())[0] = '\0';
    WorkingFolder folder;
    if (!(old.dwRowFlags & kDocIdNoContent)) {
        if (FAILED(folder.hr))
            return folder.hr;
        // The fetch writes the driver's document id back, so it works on a copy; old must stay as
        // it was for the class, the children and the folders.
        DocId source = old;
        const HRESULT hr = vyxcdtws_documentGetFromLibrary(errorBlockOf(add.get()), localFileOf(add.get()),
                                                           folder.path, &source, -1, vyxDmDocCmdCopy, driver);
        if (FAILED(hr)) {
            // The fetch reported into the add record, which goes away on return, so its error
            // block is copied to the caller's command first.
            std::memcpy(errorBlockOf(cmd), errorBlockOf(add.get()), sizeof(VyxErrorBlock));
            return hr;
        }
    }

    OwnedObject newSet(libType, vyxDmObjTypeCpDocLink);
    if (newSet.object) {
        const ReviseContext context{cmd, field<DWORD>(cmd, kDmCmdArguments), libType, extra, driver};
        // The options are the first word of the argument area, read from cmd and not from the add
        // record.
        buildRevisionSet(newSet.as<CpDoc>(), old, context);
    }
    auto lentSet = plat::Slot<DmObj>::adopt(newSet.object);
    add.lendCpDoc(lentSet);
    add.lendProfile(cmd->pProfile);
    add->cmdId = kCmdAdd;
    char* cls = &field<char>(add.get(), kDmCmdClass);
    vyxutil_utlSafeStrcpy(cls, kClassSize, text(old.achDisplay2, kClassSize).c_str());
    vyxutil_utlTrimSpace(cls);
    if (DmObj* profile = cmd->pProfile.get())
        vyxdmobj_DocProfileSetApplyFlag(profile, 0, 1);
    const HRESULT added = vyxcdtws_documentAdd(add.get(), 0, extra, driver);
    // The set still belongs to newSet, so the slot gives it up as soon as the add has returned,
    // before any of the exits below.
    lentSet.release();

    std::memcpy(&docId, &currentDocId(add.get()), sizeof(DocId));
    std::memcpy(errorBlockOf(cmd), errorBlockOf(add.get()), sizeof(VyxErrorBlock));
    // The add can report a failure in its error block while returning success, so both are tested
    // and the returned code wins. With added S_OK and hrCode 0x80004005, the result is 0x80004005.
    if (errorBlockOf(cmd)->hrCode < 0 || FAILED(added))
        return FAILED(added) ? added : errorBlockOf(cmd)->hrCode;

    // No profile is given, so it is read afresh; class, state, version and file name are filled
    // in, the check-out bit is not.
    vyxcdtws_validateDocIdData(&docId, nullptr, 1, 1, 1, 1, 0, nullptr, driver);
    if (field<DWORD>(cmd, kDmCmdArguments) & kReviseMoveFolders) {
        OwnedCmd move(libType, kCmdFolderAssign);
        if (move) {
            field<LONG>(move.get(), kFolderAssignMode) = kFolderAssignModeCopyToRevision;
            std::memcpy(&field<DocId>(move.get(), kFolderAssignOldDocId), &old, sizeof(DocId));
            std::memcpy(&field<DocId>(move.get(), kFolderAssignNewDocId), &docId, sizeof(DocId));
            utlVyxList ids{};
            // Uses the variant that does not judge rights again, because the revise was already
            // allowed. The id list stays empty: the old and new documents travel in the argument
            // area. The result does not affect the revise.
            cdtws::folderassignAccepted(move.get(), &ids, driver);
            vyxdmobj_DocIdListFree(&ids);
        }
    }
    if (underLifecycle) {
        vyxcdtws_validateDocIdData(&docId, cmd->pProfile.get(), 1, 1, 1, 1, 0, nullptr, driver);
        // No authority check has run on the new id, so the bit found on the old document is
        // carried over by hand before the transition.
        docId.dwRowFlags |= kDocIdLifecycleControl;
        vyxcdtws_transitionDocId(&docId, 0, kCmdRevise, driver);
    }
    return S_OK;
}

// Renames the fetched file to the new name, in its folder; the new path, or
// "" when it cannot be renamed.
std::string renameInFolder(const std::string& fetched, const std::string& newName)
{
    // Cuts the name off the end and keeps the separator: "C:\work\a.txt" has 13 characters, the
    // name 5, so the first 8, "C:\work\", remain.
    const std::string folder = fetched.substr(0, fetched.size() - fileNamePart(fetched.c_str()).size());
    const std::string path = folder + newName;
    // The target path comes first in the call, the existing file second. An unchanged name needs
    // no rename and counts as success.
    if (path != fetched && FAILED(vyxutil_fileRenameFile(path.c_str(), fetched.c_str())))
        return {};
    return path;
}

// A rename is a check-out followed by a check-in under the new name, so it leaves a new version
// behind. The caller's command record is turned into the check-in command on the way.
HRESULT renameDocument(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    // Only the new name's own file name counts; a name that gives none is
    // refused before the document is checked out.
    const std::string newName = fileNamePart(text(&field<char>(cmd, kDmCmdArguments), kPathSize).c_str());
    // "." and ".." are not empty but name folders, so they are refused along with an empty name.
    if (newName.empty() || newName == "." || newName == "..") {
        CDTWS_ERROR("The new file name is not a file name");
        vyxdmerror_formatArgs(errorBlockOf(cmd), E_INVALIDARG);
        return E_INVALIDARG;
    }
    WorkingFolder folder;
    if (FAILED(folder.hr))
        return folder.hr;
    DocId& docId = currentDocId(cmd);
    char fetched[kPathSize] = {};
    HRESULT hr = vyxcdtws_documentGetFromLibrary(errorBlockOf(cmd), fetched, folder.path, &docId, -1,
                                                 vyxDmDocCmdCheckout, driver);
    if (FAILED(hr))
        return hr;
    // Saved after the check-out, which updates docId, and before the check-in, which replaces it
    // with the new version. The link update below needs both ids.
    const DocId old = docId;
    const std::string path = renameInFolder(fetched, newName);
    if (path.empty()) {
        CDTWS_ERROR("Unable to give the file its new name");
        return E_FAIL;
    }
    vyxutil_utlSafeStrcpy(docId.achFileName, sizeof docId.achFileName, fileNamePart(path.c_str()).c_str());
    vyxutil_utlSafeStrcpy(localFileOf(cmd), kPathSize, path.c_str());
    // From here on the record counts as a check-in, so the authority check below is made for
    // command 10, while the transition still names the rename, 34.
    cmd->cmdId = kCmdCheckin;
    // Post steps are off so that checkIn does not run the check-in's own transition; the rename's
    // transition is run below instead.
    hr = vyxcdtws_documentCheckin(cmd, 0, extra, driver);
    if (SUCCEEDED(hr)) {
        DocId oldId = old;
        vyxcdcpdocs_updateToNewDocIdVersion(errorBlockOf(cmd), &docId, &oldId, 1, 1, 0, driver);
        vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &docId, cmd->cmdId, 0, driver);
        if (docId.dwRowFlags & kDocIdLifecycleControl)
            vyxcdtws_transitionDocId(&docId, 0, kCmdRename, driver);
    }
    return hr;
}

} // namespace

// Expects the file to be on the server already, with its path in the command record. Rename and
// checkinNewVersionDocId call it directly; a client's upload comes through checkinByTransfer.
HRESULT vyxcdtws_documentCheckin(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentCheckin", cmd, [&] { return checkIn(cmd, postSteps, extra, driver); });
}

HRESULT vyxcdtws_checkinByTransfer(DmCmd* cmd, LONG postSteps, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_checkinByTransfer", cmd, [&] {
        // A document without content sends no path: none is read.
        const bool readsPath = !(currentDocId(cmd).dwRowFlags & kDocIdNoContent);
        return storeUploadedFile(cmd, readsPath,
                                 [&] { return vyxcdtws_documentCheckin(cmd, postSteps, extra, driver); });
    });
}

HRESULT vyxcdtws_renameDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_renameDocId", cmd, [&] { return renameDocument(cmd, extra, driver); });
}
HRESULT vyxcdtws_reviseDocId(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_reviseDocId", cmd, [&] { return revise(cmd, extra, driver); });
}

// Stores the source's content as the next version of the target. The target is checked out, the
// source is copied into the same folder and given the target's file name, and the result is
// checked in. options may be null; it only serves to supply a profile.
HRESULT vyxcdtws_checkinNewVersionDocId(VyxErrorBlock* error, DocId* target, DocId* source, DmCmd* options,
                                        VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_checkinNewVersionDocId");
    if (!error || !target || !source) {
        timing.end(E_POINTER);
        return E_POINTER;
    }
    const LONG libType = libraryType(driver);
    OwnedCmd command(libType, kCmdCheckin);
    WorkingFolder folder;
    // Each step below runs only while hr is a success, so the first failure skips the rest and is
    // the one returned.
    HRESULT hr = !command ? E_OUTOFMEMORY : folder.hr;
    char targetPath[kPathSize] = {};
    char sourcePath[kPathSize] = {};
    if (SUCCEEDED(hr))
        hr = vyxcdtws_documentGetFromLibrary(error, targetPath, folder.path, target, -1, vyxDmDocCmdCheckout,
                                             driver);
    if (SUCCEEDED(hr))
        hr = vyxcdtws_documentGetFromLibrary(error, sourcePath, folder.path, source, -1, vyxDmDocCmdCopy, driver);
    // The check-in must carry the target's file name, so the source's file is moved to the
    // target's path. Equal paths mean that both documents have the same file name and nothing
    // needs moving.
    if (SUCCEEDED(hr) && std::strcmp(targetPath, sourcePath) != 0 &&
        FAILED(vyxutil_fileRenameFile(targetPath, sourcePath)))
        hr = E_FAIL;
    if (FAILED(hr)) {
        timing.end(hr);
        return hr;
    }
    DmCmd* cmd = command.get();
    DocId& current = currentDocId(cmd);
    // target now holds the id as the check-out returned it, and the check-in is made against that.
    std::memcpy(&current, target, sizeof(DocId));
    vyxutil_utlSafeStrcpy(current.achFileName, sizeof current.achFileName, fileNamePart(targetPath).c_str());
    vyxutil_utlSafeStrcpy(localFileOf(cmd), kPathSize, targetPath);
    // The profile is lent only when bit 5 of the word 396 bytes into the argument area is set and
    // options has one. Otherwise the check-in runs without a profile, and thus without a revision
    // number.
    if (options && (field<DWORD>(options, kDmCmdArguments + 396) & (1u << 5)) && options->pProfile.get()) {
        vyxdmobj_DocProfileSetApplyFlag(options->pProfile.get(), 0, 1);
        command.lendProfile(options->pProfile);
    }
    hr = vyxcdtws_documentCheckin(cmd, 0, extra, driver);
    if (FAILED(hr)) {
        // The failure sits in the local command's error block, which goes away on return, so it is
        // copied to the caller's.
        std::memcpy(error, errorBlockOf(cmd), sizeof(VyxErrorBlock));
    } else {
        // The check-in has put the new version's id into current. It must reach target before the
        // link update, which takes target as the new id and source as the old one.
        std::memcpy(target, &current, sizeof(DocId));
        vyxcdcpdocs_updateToNewDocIdVersion(error, target, source, 1, 1, 0, driver);
    }
    timing.end(hr);
    return hr;
}
