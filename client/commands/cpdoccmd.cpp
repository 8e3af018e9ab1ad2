// client/commands/cpdoccmd.cpp — compound documents: the references of a
// drawing kept in step with the library's links when the drawing is checked
// in, added, updated or its check-out cancelled. Each reference that matches
// a link keeps (5), follows the child's latest version (6) or drops (4) that
// link; a reference without a link is looked up and linked anew (3); a link
// whose reference is gone is dropped. The children the user has checked out
// are checked in, updated or cancelled with the parent.

#include "client/commands/doccmdinternal.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/files/tracking.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/queries/query.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "core/util/vyxlist.h"
#include "library/cache/vyxcache.h"
#include "library/cadf/vyxreff.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"

#include <algorithm>
#include <filesystem>
#include <string>

using namespace clcmd;

namespace clcmd {

// Compares the references found in a drawing with the links stored for it, decides what becomes of
// each link, and runs the matching command on children that are checked out.
// vyxcpdoccmd_cpdocExtractReferences fills the reference tree, and
// vyxcpdoccmd_cpdocProcessReferences then makes three passes: over the references, over reference
// links left without one, and over links of other relations. Decisions are left in each link's
// lOperation, and new links are appended to the tree. Document ids and processed marks are kept
// inside the reference entries, so repeated and nested references see what was settled earlier.
// Objects lent to a command record are released from it before the record goes.
DWORD cpdocChildCount(const CpDoc* node) noexcept
{
    return node ? vyxutil_utlVyxListHeldCount(&node->children, sizeof(CpDoc)) : 0;
}

// The node must not be null here, unlike in cpdocChildCount; loops are bounded by that count,
// which is 0 for a null node.
CpDoc* cpdocChild(const CpDoc* node, DWORD i) noexcept
{
    return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&node->children, i, sizeof(CpDoc)));
}

// The size is narrowed to a DWORD, so it must fit in 32 bits. The allocation result is not kept,
// so users have to test the block itself.
MemBlock::MemBlock(std::size_t size) noexcept
{
    vyxutil_utlMemAlloc(&block_, 1, 1, static_cast<DWORD>(size));
}

MemBlock::~MemBlock()
{
    vyxutil_utlMemFree(&block_);
}

// The insert is a variadic argument, so it is passed only when there is one, for texts that take
// it.
void statusLine(HWND window, LONG* opened, UINT id, const char* insert) noexcept
{
    if (insert)
        vyxdmmsg_dialogsStatusMsgDisplay(window, opened, resources(), kVyxStatusAddLine, 0, id, insert);
    else
        vyxdmmsg_dialogsStatusMsgDisplay(window, opened, resources(), kVyxStatusAddLine, 0, id);
}

// A missing file or a null path counts as not in use; only a file that exists and cannot be had
// exclusively gives true.
bool fileInUse(const char* path) noexcept
{
    return path && vyxutil_fileDoesFileExist(path) == 1 && vyxutil_fileExistsAndHaveExclusive(path) != S_OK;
}

} // namespace clcmd

namespace {

// Status lines of the processing.
constexpr UINT kReading = 3079, kHeading = 3080, kLinkFound = 3081, kMovesToLatest = 3082, kKept = 3083,
               kUnknown = 3084, kSkipped = 3085, kFoundHere = 3086, kSearching = 3087, kNotHere = 3088,
               kNotInLibrary = 3089, kDropped = 3090, kNotCarriedOn = 3091, kNumberFound = 3092,
               kOtherKindNotCarried = 3093;
constexpr UINT kDeleteOutsideQuestion = 3094, kDropQuestion = 3095, kQuestionCaption = 101;

// Fields of a reference entry as this processing reads them.
constexpr std::size_t kRefPlacedCopy = 784;
// Set to 1 once an entry has been handled, so that a repeated reference does not run the child's
// command or delete its file a second time.
constexpr std::size_t kRefProcessed = 792;
constexpr std::size_t kRefDocId = 812;

// Fields of a link.
constexpr std::size_t kLinkMatchName = kCpDocFileName;
// Together 0x58. newLink sets these and clears 0x20, so flags of 0x21 become 0x59.
constexpr DWORD kLinkNewFlags = 0x08 | 0x10 | 0x40;
constexpr DWORD kLinkNeverFlags = 0x20;
constexpr DWORD kScopeAllCommands = 0x1;
constexpr LONG kRelationChild = 1;
constexpr LONG kRelationReference = 2;
constexpr LONG kRelationMarkup = 3;
constexpr LONG kRelationOtherReference = 4;

// Answers of the link-to-document options.
constexpr int kAnswerLinkChosen = 1, kAnswerAddNew = 2, kAnswerDeleteLocal = 4;
// Answers of the check-in options of a child.
constexpr int kChildCheckin = 1, kChildCancel = 2, kChildUpdate = 3;

// The byte of the add options (command 4, +3828).
constexpr std::size_t kCmdAddOptions = 3828;

// Accepts both separators, even mixed: "jobs/a\plan.dwg" gives "plan.dwg". A path that ends in a
// separator gives an empty name.
std::string cpdocNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Returns the part before the last separator, without it; a bare file name has no folder and gives
// an empty string.
std::string cpdocFolderOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Cuts at the last dot only: "plan.v2.dwg" gives "plan.v2", and a name without a dot comes back
// whole.
std::string baseOf(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Gives a writable reference straight into the record. The offset counts bytes and must lie inside
// the record, aligned for a LONG.
LONG& longAt(void* record, std::size_t offset) { return *reinterpret_cast<LONG*>(static_cast<BYTE*>(record) + offset); }

DocId* refDocId(ExternalFileEntry* e) { return reinterpret_cast<DocId*>(reinterpret_cast<BYTE*>(e) + kRefDocId); }
bool docIdEmpty(const DocId* id) { return vyxdmobj_DocIdIsEmpty(const_cast<DocId*>(id)) != 0; }

DWORD referenceCount(const ExternalFileEntry* e)
{
    return vyxutil_utlVyxListHeldCount(&e->children, sizeof(ExternalFileEntry));
}
ExternalFileEntry* reference(const ExternalFileEntry* e, DWORD i)
{
    return static_cast<ExternalFileEntry*>(vyxutil_utlVyxListItem(&e->children, i, sizeof(ExternalFileEntry)));
}

void status(HWND window, UINT id, const char* insert = nullptr)
{
    statusLine(window, nullptr, id, insert);
}

// True for relations 2 and 4 whose target kind is not 1; child (1) and markup (3) links are left
// to the last pass of the processing. The cast only serves longAt, nothing is written.
bool isReferenceLink(const CpDoc* link)
{
    return longAt(const_cast<CpDoc*>(link), kLinkTargetKind) != 1 &&
           (link->lCommandId == kRelationReference || link->lCommandId == kRelationOtherReference);
}

// Compares without regard to case and returns the first match. It reads kLinkMatchName, so callers
// must first fill that field from the child's file name, as the processing functions do for each
// level they enter.
CpDoc* linkForName(CpDoc* tree, const std::string& name)
{
    for (DWORD i = 0; i < cpdocChildCount(tree); ++i) {
        CpDoc* link = cpdocChild(tree, i);
        if (isReferenceLink(link) && equalsIgnoringCase(fieldText(link, kLinkMatchName, kPathSize), name))
            return link;
    }
    return nullptr;
}

// What the parent's command asks of this processing.
struct Options {
    LONG cmdId = 0;
    bool localCleanup = false;
    bool lookupLocal = false;
    bool searchLibrary = false;
    bool processUnknown = false;
    bool copyProfile = false;
    bool confirmNew = false;
    bool askBeforeDrop = false;
};

// Turns the action's option word into switches. Command 50 is treated as 10, command 8 only cleans
// up locally, and commands other than 4, 8 and 10 leave all switches off.
Options optionsOf(const DmCmd* cmd)
{
    Options o;
    o.cmdId = cmd->cmdId == 50 ? 10 : cmd->cmdId;
    const DWORD bits = wordAt(cmd, kCmdActionOptions3);
    if (o.cmdId == 8) {
        o.localCleanup = true;
        return o;
    }
    if (o.cmdId != 10 && o.cmdId != 4)
        return o;
    o.processUnknown = (bits & 0x1) != 0;
    o.copyProfile = (bits & 0x2) != 0;
    o.localCleanup = (bits & 0x4) != 0;
    // Bits 3 to 5 hold one number: 0 looks locally, 1 in the library, 2 in both, and higher values
    // in neither. A word of 0x10 gives 2, so both switches go on.
    const DWORD lookup = (bits >> 3) & 0x7;
    o.lookupLocal = lookup == 0 || lookup == 2;
    o.searchLibrary = lookup == 1 || lookup == 2;
    o.confirmNew = (bits & (o.cmdId == 10 ? (1u << 9) : (1u << 6))) != 0;
    // Bits 6 to 8 form a number of their own for command 10, and only the value 1 asks. For
    // command 4, bit 6 is the confirm bit instead.
    o.askBeforeDrop = o.cmdId == 10 && ((bits >> 6) & 0x7) == 1;
    return o;
}

} // namespace

namespace clcmd {

// Builds a command for a child from its parent's: the flags are copied, the child's data is read
// in, and the action settings come from the child's own configuration or, failing that, from the
// parent. Test the object before use, since it stays unfilled when either record could not be
// created.
ChildCommand::ChildCommand(LONG cmdId, const DocId& child, const DmCmd* parentCmd, HWND window, ClientLib* lib)
    : record_(libraryType(lib), cmdId), profile_(libraryType(lib), vyxDmObjTypeDocProfile)
{
    if (!record_ || !profile_)
        return;
    DmCmd* cmd = record_.get();
    setWordAt(cmd, kCmdFlags, cmdFlags(parentCmd));
    std::memcpy(cmdDocId(cmd), &child, sizeof child);
    vyxcache_clientCreateBlankDocProfile(profile_.get(), 0, lib);
    // The profile is only lent: profile_ remains its owner, and the destructor takes it back out
    // of the command.
    cmd->pProfile = plat::Slot<DmObj>::adopt(profile_.get());
    vyxlbcmd_cmdProcessDocumentDataCmd(&child, cmd, 1, 1, 0, 0, window, lib);
    // Taken after the read above, since that step can complete the id; the configuration lookup
    // below uses a field of this copy.
    std::memcpy(&docId, cmdDocId(cmd), sizeof docId);
    // Without a configuration for the child, the parent's header and the three option words (12
    // bytes) are used as they are.
    if (!copyActionConfiguration(cmd, docId.achDisplay2, 10, lib)) {
        std::memcpy(textAt(cmd, kCmdActionHeader), textAt(parentCmd, kCmdActionHeader),
                    kCmdActionOptions - kCmdActionHeader);
        std::memcpy(textAt(cmd, kCmdActionOptions), textAt(parentCmd, kCmdActionOptions), 12);
    }
}

ChildCommand::~ChildCommand()
{
    // Releases the slot before the members are destroyed; otherwise the command record and
    // profile_ would both free the same profile.
    if (record_)
        record_.get()->pProfile.release();
}

// Lends a copy of a reference entry to a child's command as its context: the
// child's command takes the block over. Its own references stay the
// caller's.
void lendContextCopy(DmCmd* cmd, const ExternalFileEntry* ref)
{
    void* block = nullptr;
    // With no reference or no memory the command simply goes without a context; callers are not
    // told.
    if (!ref || vyxutil_utlMemAlloc(&block, 1, 1, sizeof(ExternalFileEntry)) != S_OK)
        return;
    std::memcpy(block, ref, sizeof(ExternalFileEntry));
    cmd->pExternalFiles = plat::Slot<BYTE>::adopt(static_cast<BYTE*>(block));
}

// Checks in, updates or cancels a checked-out child with the parent.
void runChildCommand(utlVyxList* refresh, CpDoc* link, const DocId& childId, const ExternalFileEntry* ref,
                     const std::string& path, LONG childMode, const DmCmd* parentCmd, HWND window, ClientLib* lib)
{
    // An update (50) counts as a check-in here, so its children are checked in unless the options
    // dialog says otherwise.
    const LONG parentId = parentCmd->cmdId == 50 ? 10 : parentCmd->cmdId;
    ChildCommand child(10, childId, parentCmd, window, lib);
    if (!child)
        return;
    DmCmd* cmd = child.get();
    // The default answer follows the parent: check-in for 10, cancel for 8. For other parents it
    // is 0, and the child is left alone unless the dialog below supplies an answer.
    int answer = parentId == 10 ? kChildCheckin : parentId == 8 ? kChildCancel : 0;
    const DWORD childOptions = wordAt(cmd, kCmdActionOptions3);
    // Bit 10 of the child's own options asks the user, and bits 11 to 14 are handed to the dialog
    // as switches. The tracked size and time are passed so that the dialog has them beside the
    // local path.
    if (childOptions & (1u << 10)) {
        LONG size = 0, time = 0;
        vyxtracking_objectGetDataByDocId(nullptr, 0, nullptr, 0, nullptr, 0, &size, &time, nullptr, &childId, 11);
        answer = vyxutilcmd_cmdDisplayCheckinOptions(&childId, cmd->pProfile.get(), nullptr, path.c_str(), size,
                                                     time, (childOptions >> 11) & 1, (childOptions >> 13) & 1,
                                                     (childOptions >> 14) & 1, (childOptions >> 12) & 1, window);
    }
    // Any other answer, including a dismissed dialog, leaves the child checked out and untouched.
    if (answer != kChildCheckin && answer != kChildCancel && answer != kChildUpdate)
        return;
    setFieldText(cmd, kCmdLocalPath, kPathSize, path);
    lendContextCopy(cmd, ref);
    // The link travels as a tree of its own: a record inside the parent's
    // child list cannot be read back in place.
    ObjectRecord tree(libraryType(lib), vyxDmObjTypeCpDocLink);
    // The copy is adopted only when it succeeded; otherwise the child's command runs without a
    // link tree.
    if (link && tree && vyxdmobj_ObjectCopy(tree.get(), reinterpret_cast<const DmObj*>(link)) == S_OK)
        cmd->pCpDoc = plat::Slot<DmObj>::adopt(tree.get());
    // Handlers get a copy of the id, so what they change in it does not reach the link in the
    // parent's tree.
    DocId id = childId;
    if (answer == kChildCheckin) {
        cmd->cmdId = 10;
        vyxcheckincmd_checkinDocument(refresh, &id, cmd, childMode, window, lib);
    } else if (answer == kChildCancel) {
        cmd->cmdId = 8;
        vyxcheckincmd_cancelCheckoutDocument(refresh, &id, cmd, childMode, window, lib);
    } else {
        cmd->cmdId = 50;
        // The update goes through the general handler, which works on a list of ids, so the single
        // id is wrapped in one.
        utlVyxList one{};
        vyxdmobj_DocIdListAddObject(&one, &id);
        runHandler(50, {refresh, &one, 0, cmd, nullptr, window, lib});
        vyxdmobj_DocIdListFree(&one);
    }
    // The local tree object still owns the link copy, so the slot must let go of it before both
    // are destroyed.
    cmd->pCpDoc.release();
    // A context block the child's command did not consume is freed here; one it took over has left
    // the slot empty.
    if (void* left = cmd->pExternalFiles.release())
        vyxutil_utlMemFree(&left);
}

// Shows a line for each place that was searched, then pauses so the user can read it before the
// status window is cleared for the next reference.
void holdNotFound(HWND window, const Options& o)
{
    if (o.lookupLocal)
        status(window, kNotHere);
    if (o.searchLibrary)
        status(window, kNotInLibrary);
    vyxutil_utlMsgDelay(1, 4);
}

// A new link of the parent to the reference's document.
CpDoc newLink(const ExternalFileEntry* context, const ExternalFileEntry* ref, LONG cmdId, LONG libType)
{
    CpDoc link{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), libType, vyxDmObjTypeCpDocLink, nullptr);
    // Target kind 0 together with relation 2 or 4 makes isReferenceLink accept the new link, so a
    // later reference of the same name finds it instead of creating another.
    longAt(&link, kLinkTargetKind) = 0;
    // The parent end comes from the context entry, whose id must therefore be set before
    // references are processed.
    std::memcpy(&link.parent, refDocId(const_cast<ExternalFileEntry*>(context)), sizeof(DocId));
    const LONG kind = ref->fileType;
    // File type 1 and types 3 to 9 become relation 2; the rest, 2 or 10 for example, become
    // relation 4.
    link.lCommandId = (kind == 1 || (kind >= 3 && kind <= 9)) ? kRelationReference : kRelationOtherReference;
    link.dwFlags = (link.dwFlags | kLinkNewFlags) & ~kLinkNeverFlags;
    longAt(&link, kLinkOnline) = 5;
    link.dwAllowedCommands |= kScopeAllCommands;
    // Only an add (4) carries the relation type and property over, and only when the reference
    // names both.
    if (cmdId == 4 && ref->logicalName[0] && ref->schemaUri[0]) {
        setFieldText(&link, offsetof(CpDoc, achRelationType), sizeof link.achRelationType,
                     fieldText(ref, offsetof(ExternalFileEntry, logicalName), sizeof ref->logicalName));
        setFieldText(&link, offsetof(CpDoc, achLinkProperty), sizeof link.achLinkProperty,
                     fieldText(ref, offsetof(ExternalFileEntry, schemaUri), sizeof ref->schemaUri));
    }
    // The match name is the key linkForName compares, so a link without it would not be found
    // again.
    setFieldText(&link, kLinkMatchName, kPathSize, ref->fileName);
    setFieldText(&link, kCpDocLocalPath, kPathSize, ref->fullPath);
    return link;
}

// Adds the reference's file as a new child document through the add
// command; its id goes to the link. False when it was not added.
bool addChildDocument(DocId* added, const char* path, const ExternalFileEntry* ref, bool withProfile,
                      const DmCmd* parentCmd, HWND window, ClientLib* lib)
{
    // Command 4 is run from a record of its own, so the parent's command keeps its file, context
    // and id.
    CommandRecord add(libraryType(lib), 4);
    ObjectRecord profile(libraryType(lib), vyxDmObjTypeDocProfile);
    if (!add || !profile)
        return false;
    DmCmd* cmd = add.get();
    std::memcpy(textAt(cmd, kCmdActionHeader), textAt(parentCmd, kCmdActionHeader), kCmdActionOptions - kCmdActionHeader);
    std::memcpy(textAt(cmd, kCmdActionOptions), textAt(parentCmd, kCmdActionOptions), 12);
    std::memcpy(textAt(cmd, kCmdFlags), textAt(parentCmd, kCmdFlags), kCmdActionHeader - kCmdFlags);
    // Clears bits 0x1 and 0x4, sets 0x8, and sets 0x2 only with a profile. Options of 0x7 become
    // 0xA with a profile and 0x8 without.
    DWORD addOptions = wordAt(cmd, kCmdAddOptions) & ~(0x1u | 0x4u);
    addOptions = (addOptions | 0x8u) & ~0x2u;
    if (withProfile)
        addOptions |= 0x2u;
    setWordAt(cmd, kCmdAddOptions, addOptions);
    vyxcache_clientCreateBlankDocProfile(profile.get(), 0, lib);
    // The parent's profile is copied, not shared, so changes made while adding the child stay out
    // of the parent.
    if (withProfile && parentCmd->pProfile.get()) {
        vyxdmobj_ObjectCopy(profile.get(), parentCmd->pProfile.get());
        vyxdmobj_DocProfileSetApplyFlag(profile.get(), 0, 1);
    }
    cmd->pProfile = plat::Slot<DmObj>::adopt(profile.get());
    lendContextCopy(cmd, ref);
    setFieldText(cmd, kCmdLocalPath, kPathSize, path);
    DocId id{};
    utlVyxList one{};
    vyxdmobj_DocIdListAddObject(&one, &id);
    // The handler takes a list; one empty id goes in, and the new document's id is expected back
    // in the same place.
    const HRESULT hr = runHandler(4, {nullptr, &one, 0, cmd, nullptr, window, lib});
    if (hr == S_OK && one.dwNumInList > 0)
        std::memcpy(&id, one.pArray.get(), sizeof id);
    vyxdmobj_DocIdListFree(&one);
    // If the list did not bring the id back, the one in the command record is tried before the add
    // is treated as failed.
    if (hr == S_OK && vyxdmobj_DocIdIsEmpty(&id))
        std::memcpy(&id, cmdDocId(cmd), sizeof id);
    // The profile record of this function remains the owner, so it is taken out of the command
    // before both are destroyed.
    cmd->pProfile.release();
    if (void* left = cmd->pExternalFiles.release())
        vyxutil_utlMemFree(&left);
    if (hr != S_OK || vyxdmobj_DocIdIsEmpty(&id))
        return false;
    *added = id;
    return true;
}

} // namespace clcmd

// Fills the context with the parent's path and its references, then gives each reference a file
// name and, where its stored path does not exist, a path beside the parent. A null context or path
// is no error and leaves everything as it is.
HRESULT vyxcpdoccmd_cpdocExtractReferences(ExternalFileEntry* context, const char* parentPath, HWND parent)
{
    if (!context || !parentPath)
        return S_OK;
    // Overwrites the whole entry without freeing anything, so the caller must hand in a context
    // that owns no references yet.
    std::memset(static_cast<void*>(context), 0, sizeof *context);
    vyxutil_utlSafeStrcpy(context->fullPath, sizeof context->fullPath, parentPath);
    status(ownerOr(parent), kReading);
    const std::string path = parentPath;
    const std::string extension = path.substr(path.find_last_of('.') == std::string::npos ? path.size()
                                                                                          : path.find_last_of('.'));
    // The Word schema setting is looked up only for XML and XSD files and has to be in place
    // before the extraction, which receives it through the context.
    if (equalsIgnoringCase(extension, ".XML") || equalsIgnoringCase(extension, ".XSD")) {
        auto appInt = std::make_unique<AppIntegrationCfg>();
        context->manageWordMlSchemas =
            vyxcheckoutcmd_getLibraryAndIntegrationCfg(nullptr, 0, nullptr, 0, nullptr, 0,
                                                       reinterpret_cast<DmObj*>(appInt.get())) == S_OK &&
                    (appInt->dwType & 0x10)
                ? 1
                : 0;
    }
    const HRESULT hr = vyxcadf_reffExtract(context, 1);
    const std::string folder = cpdocFolderOf(path);
    // Runs even if the extraction failed, so whatever references were found are still usable; the
    // extraction's result is what the caller gets.
    for (DWORD i = 0; i < referenceCount(context); ++i) {
        ExternalFileEntry* ref = reference(context, i);
        const std::string name = cpdocNameOf(ref->fullPath);
        vyxutil_utlSafeStrcpy(ref->fileName, sizeof ref->fileName, name.c_str());
        // For a parent /job/a.dwg and a missing /old/b.dwg, the path becomes /job/b.dwg. It is not
        // checked here; the processing tests for the file itself.
        if (!vyxutil_fileDoesFileExist(ref->fullPath) && plat::isPlainFileName(name)) {
            const std::string beside = folder + "/" + name;
            vyxutil_utlSafeStrcpy(ref->fullPath, sizeof ref->fullPath, beside.c_str());
        }
    }
    return hr;
}

// Collects the library's documents whose file name equals the last part of path. The hits go
// straight into the caller's list, which the caller frees.
HRESULT vyxcpdoccmd_cpdocSearchByFileName(utlVyxList* found, const char* path, HWND parent, ClientLib* lib)
{
    if (!found || !path || !lib)
        return E_FAIL;
    ObjectRecord search(libraryType(lib), vyxDmObjTypeVyxSearch);
    CommandRecord cmd(libraryType(lib), 38);
    if (!search || !cmd)
        return E_OUTOFMEMORY;
    auto* record = reinterpret_cast<VyxSearch*>(search.get());
    record->lSearchType = 7;
    record->lSubType = 21;
    record->lLimit1 = 1000;
    record->lLimit2 = 1000;
    // Each library type stores the file name under its own property; types other than the two
    // tested use "FileName".
    const char* property = libraryType(lib) == vyxLibTypeBrixomDS  ? "brxVerFileName"
                           : libraryType(lib) == vyxLibTypeVelcorDoc ? "Filename"
                                                                     : "FileName";
    VyxCriteria criterion{};
    vyxutil_utlSafeStrcpy(criterion.achPropertyName, sizeof criterion.achPropertyName, property);
    vyxutil_utlSafeStrcpy(criterion.achSearchOp, sizeof criterion.achSearchOp, "=");
    vyxutil_utlSafeStrcpy(criterion.achValue, sizeof criterion.achValue, cpdocNameOf(path).c_str());
    vyxdmobj_VyxQueryCriteriaListAdd(&record->criteria, &criterion);
    setCmdFlags(cmd.get(), flag::kInteractive | flag::kFromMenu | flag::kValidate | flag::kShowErrors,
                0x1 | 0x1C | 0x700);
    cmd.get()->pVyxSearch = plat::Slot<DmObj>::adopt(search.get());
    // The caller's list is only lent to the command, so the results land in it directly.
    cmd.get()->pDocIds = plat::Slot<utlVyxList>::adopt(found);
    const HRESULT hr = vyxmaincmd_cmdProcess(nullptr, cmd.get(), nullptr, parent, lib);
    // Both slots are released whatever the result; otherwise the command record would also free
    // the search object and the caller's list.
    cmd.get()->pVyxSearch.release();
    cmd.get()->pDocIds.release();
    return hr;
}

// Removes the local copy of a child, looking first in the parent's folder, then at the path built
// from the link, and last at the reference's own path. S_OK also covers a missing file or one left
// alone because it is in use; E_FAIL means the user declined.
HRESULT vyxcpdoccmd_cpdocDeleteLocalChildFile(CpDoc* link, ExternalFileEntry* ref, const ExternalFileEntry* context,
                                              LONG cmdId, HWND parent, ClientLib* /*lib*/)
{
    if (!context)
        return S_OK;
    const std::string folder = cpdocFolderOf(context->fullPath);
    // The reference's name is preferred and the link's match name is the substitute; with neither
    // the name is empty.
    const std::string name = ref ? std::string(ref->fileName) : link ? fieldText(link, kLinkMatchName, kPathSize) : "";
    if (!plat::isPlainFileName(name))
        return S_OK;
    std::string candidate = folder + "/" + name;
    // If the parent's folder does not hold the file, the path is rebuilt from the link, which
    // writes the result into the link's local path field.
    if (!vyxutil_fileDoesFileExist(candidate.c_str()) && link &&
        vyxlbcmd_cpdocBuildPathFromlinkObject(link, nullptr, folder.c_str(), cmdId, 0, 0, parent) == S_OK)
        candidate = fieldText(link, kCpDocLocalPath, kPathSize);
    if (vyxutil_fileDoesFileExist(candidate.c_str())) {
        if (!fileInUse(candidate.c_str()))
            std::filesystem::remove(candidate);
        return S_OK;
    }
    // A file found only at the reference's own path lies elsewhere than the other two candidates,
    // so it is deleted only after a question whose default button is No.
    if (ref && vyxutil_fileDoesFileExist(ref->fullPath) && !fileInUse(ref->fullPath)) {
        const int answer = vyxdmmsg_dialogsDisplayMsg(ownerOr(parent), resources(),
                                                      plat::MB_YESNO | plat::MB_DEFBUTTON2 | plat::MB_ICONQUESTION,
                                                      kQuestionCaption, kDeleteOutsideQuestion, ref->fileName,
                                                      ref->fullPath, folder.c_str());
        if (answer != plat::IDYES)
            return E_FAIL;
        std::filesystem::remove(ref->fullPath);
    }
    return S_OK;
}

// Goes one level down: each reference inside ref is matched by name to a link below link.
// Checked-out grandchildren are processed recursively, while placed copies that are not in use are
// deleted. References without a link are passed over.
HRESULT vyxcpdoccmd_cpdocProcessNestedReferences(utlVyxList* refresh, ExternalFileEntry* ref, CpDoc* link,
                                                 LONG compoundMode, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!ref || !link || !cmd)
        return S_OK;
    for (DWORD i = 0; i < cpdocChildCount(link); ++i) {
        CpDoc* grandchild = cpdocChild(link, i);
        // Fills the match names of this level before linkForName is used on it.
        setFieldText(grandchild, kLinkMatchName, kPathSize, grandchild->child.achFileName);
    }
    for (DWORD i = 0; i < referenceCount(ref); ++i) {
        ExternalFileEntry* inner = reference(ref, i);
        CpDoc* grandchild = linkForName(link, inner->fileName);
        if (!grandchild)
            continue;
        if (longAt(grandchild, kCpDocCheckedOut) == 1) {
            ChildCommand child(10, grandchild->child, cmd, parent, lib);
            if (!child)
                continue;
            // The entry needs its id before the recursion, which treats it as the parent of the
            // next level.
            std::memcpy(refDocId(inner), &grandchild->child, sizeof(DocId));
            setFieldText(child.get(), kCmdLocalPath, kPathSize, inner->fullPath);
            vyxcpdoccmd_cpdocProcessReferences(refresh, inner, grandchild, compoundMode, child.get(), parent, lib);
        } else if (longAt(inner, kRefPlacedCopy) == 1 && !fileInUse(inner->fullPath)) {
            // A copy that cannot be deleted is ignored, so it does not stop the remaining
            // references.
            std::error_code ignored;
            std::filesystem::remove(inner->fullPath, ignored);
        }
    }
    return S_OK;
}

// Settles the links of one document and leaves the outcome in the tree. Returns S_OK without
// touching anything when an argument is missing, the mode lacks kCompoundReferences, or there are
// neither references nor links.
HRESULT vyxcpdoccmd_cpdocProcessReferences(utlVyxList* refresh, ExternalFileEntry* context, CpDoc* tree,
                                           LONG compoundMode, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcpdoccmd_cpdocProcessReferences");
    if (!context || !tree || !cmd || !lib || !(compoundMode & kCompoundReferences))
        return S_OK;
    // Links without references still have to be processed, since they may have to be dropped.
    if (referenceCount(context) == 0 && cpdocChildCount(tree) == 0)
        return S_OK;
    const HWND window = ownerOr(parent);
    longAt(context, kRefProcessed) = 1;
    vyxutil_utlSafeStrcpy(context->fileName, sizeof context->fileName, cpdocNameOf(context->fullPath).c_str());
    // newLink reads the parent's id from the context, so this must precede the loop over the
    // references.
    std::memcpy(refDocId(context), cmdDocId(cmd), sizeof(DocId));
    const std::string parentBase = baseOf(context->fileName);
    const Options o = optionsOf(cmd);

    for (DWORD i = 0; i < cpdocChildCount(tree); ++i) {
        CpDoc* link = cpdocChild(tree, i);
        // Keep is the starting value of every link; the second pass relies on it to tell links
        // still undecided from those already dropped, moved on or newly made.
        link->lOperation = kCpDocOpKeep;
        setFieldText(link, kLinkMatchName, kPathSize, link->child.achFileName);
    }

    // Shared by all references: emptied before each search and once more at the end, so the early
    // continues leak nothing.
    utlVyxList found{};
    LONG childMode = 0;
    for (DWORD r = 0; r < referenceCount(context); ++r) {
        ExternalFileEntry* ref = reference(context, r);
        // A repeated reference is redirected to its first entry, so the id and the processed mark
        // are held in one place.
        ExternalFileEntry* e = ref->repeat == 1 && ref->firstEntry.get() ? ref->firstEntry.get() : ref;
        const bool exists = vyxutil_fileDoesFileExist(e->fullPath) == 1;
        // A missing file is worth pursuing only if the library may be searched for it; any link it
        // has then stays at keep.
        if (!exists && !o.searchLibrary)
            continue;
        if (!e->fileName[0])
            vyxutil_utlSafeStrcpy(e->fileName, sizeof e->fileName, cpdocNameOf(e->fullPath).c_str());
        vyxdmmsg_dialogsStatusMsgDisplay(window, nullptr, resources(), kVyxStatusClear, 0, 0);
        status(window, kHeading, e->fileName);
        // Mode 1 applies when child and parent share a base name, as plan.dxf and plan.dwg do;
        // other children get 7.
        childMode = equalsIgnoringCase(baseOf(e->fileName), parentBase) ? 1 : 7;

        if (CpDoc* link = linkForName(tree, e->fileName)) {
            // Done for repeated references as well, before the processed mark is tested, since the
            // entry's id is needed either way.
            std::memcpy(refDocId(e), &link->child, sizeof(DocId));
            if (longAt(e, kRefProcessed) == 0) {
                longAt(e, kRefProcessed) = 1;
                if (longAt(link, kCpDocCheckedOut) == 1) {
                    char tracked[kPathSize] = {};
                    vyxtracking_objectGetValueByDocId(tracked, sizeof tracked, "VYXFileSpec", &link->child, 11);
                    std::string path = tracked;
                    // Tracked paths may contain backslashes; they are unified before the path is
                    // stored in the entry.
                    std::replace(path.begin(), path.end(), '\\', '/');
                    // The tracked location replaces the path in the drawing, because the child may
                    // be checked out to another folder. Without a tracked path the reference's own
                    // is used.
                    if (!path.empty())
                        vyxutil_utlSafeStrcpy(e->fullPath, sizeof e->fullPath, path.c_str());
                    runChildCommand(refresh, link, link->child, e, e->fullPath, childMode, cmd, window, lib);
                } else if (o.localCleanup && longAt(e, kRefPlacedCopy) == 1) {
                    // The nested references are handled only if the user did not refuse to delete
                    // the child's file.
                    if (vyxcpdoccmd_cpdocDeleteLocalChildFile(link, e, context, o.cmdId, window, lib) == S_OK)
                        vyxcpdoccmd_cpdocProcessNestedReferences(refresh, e, link, childMode, cmd, window, lib);
                }
            }
            // Cancelling a check-out makes no decision here, so the matched link stays at keep.
            if (o.cmdId != 8) {
                if (!(link->dwFlags & kLinkCarriedOn)) {
                    status(window, kNotCarriedOn);
                    link->lOperation = kCpDocOpDrop;
                } else {
                    status(window, kLinkFound);
                    const bool latest = (link->dwFlags & kLinkFollowsLatest) != 0;
                    status(window, latest ? kMovesToLatest : kKept);
                    link->lOperation = latest ? kCpDocOpLatest : kCpDocOpKeep;
                }
            }
            continue;
        }

        // No link for the reference yet.
        vyxdmobj_DocIdListFree(&found);
        // A file that is already tracked locally supplies its id, which spares the user the
        // question further down.
        if (o.lookupLocal && exists) {
            DocId tracked{};
            if (vyxtracking_objectGetDataByFileSpec(nullptr, 0, &tracked, nullptr, 0, nullptr, nullptr, nullptr,
                                                    e->fullPath) == S_OK &&
                !docIdEmpty(&tracked)) {
                status(window, kFoundHere);
                std::memcpy(refDocId(e), &tracked, sizeof tracked);
            }
        }
        if (o.searchLibrary) {
            status(window, kSearching);
            vyxcpdoccmd_cpdocSearchByFileName(&found, e->fullPath, window, lib);
            vyxdmmsg_dialogsStatusMsgDisplay(window, nullptr, resources(), kVyxStatusAddLine, 0, kNumberFound,
                                             static_cast<LONG>(found.dwNumInList), e->fileName);
        }
        // With neither a local file nor a library hit there is nothing a link could point to.
        const bool nothingFound = !exists && found.dwNumInList == 0;
        if (longAt(e, kRefProcessed) == 0) {
            longAt(e, kRefProcessed) = 1;
            if (!o.processUnknown) {
                status(window, kSkipped);
                continue;
            }
            if (nothingFound) {
                holdNotFound(window, o);
                continue;
            }
        }

        CpDoc link = newLink(context, e, o.cmdId, libraryType(lib));
        bool keep = true;
        // The user is asked only when local tracking gave no id; the dialog offers the library's
        // hits and, if the file exists, adding it.
        if (docIdEmpty(refDocId(e))) {
            status(window, kUnknown);
            if (nothingFound) {
                holdNotFound(window, o);
                keep = false;
            } else {
                const int answer = vyxutilcmd_cmdDisplayLinkToDocumentOptions(
                    &link.child, &found, e->fullPath, exists && o.lookupLocal, exists, o.searchLibrary, lib, 0,
                    window);
                // The reference ends without a link whether or not the file could be deleted; a
                // file in use stays.
                if (answer == kAnswerDeleteLocal) {
                    if (!fileInUse(e->fullPath))
                        std::filesystem::remove(e->fullPath);
                    keep = false;
                } else if (answer == kAnswerAddNew) {
                    // The add writes the new id into the link; a failed or abandoned add keeps the
                    // link out of the tree.
                    keep = addChildDocument(&link.child, e->fullPath, e, o.copyProfile, cmd, window, lib);
                } else {
                    // Choosing a link counts only if the dialog actually returned a document.
                    keep = answer == kAnswerLinkChosen && !docIdEmpty(&link.child);
                }
            }
        } else {
            std::memcpy(&link.child, refDocId(e), sizeof(DocId));
        }
        // Links are confirmed one by one where the action asks for it; the
        // link properties dialog belongs to the links command.
        if (keep && !docIdEmpty(&link.child) && e->fileName[0]) {
            // Later passes and the tree's users match by the child's file name, so an id without
            // one takes the reference's name.
            if (!link.child.achFileName[0])
                vyxutil_utlSafeStrcpy(link.child.achFileName, sizeof link.child.achFileName, e->fileName);
            // This mark also keeps the second pass from testing the new link as if it were an old
            // one.
            link.lOperation = kCpDocOpNewLink;
            vyxutil_utlVyxListAdd(&tree->children, &link, sizeof link);
            std::memcpy(refDocId(e), &link.child, sizeof(DocId));
            // A repeated entry gets the id too, since until now only its first entry was written.
            if (ref != e && docIdEmpty(refDocId(ref)))
                std::memcpy(refDocId(ref), &link.child, sizeof(DocId));
        }
    }

    // Only a check-in or an update drops links whose reference has gone; an add or a cancelled
    // check-out leaves them.
    if (o.cmdId == 10) {
        for (DWORD i = 0; i < cpdocChildCount(tree); ++i) {
            CpDoc* link = cpdocChild(tree, i);
            if (!isReferenceLink(link) || link->lOperation != kCpDocOpKeep)
                continue;
            // A link that is not carried on is dropped without a question, whether or not its
            // reference is still there.
            if (!(link->dwFlags & kLinkCarriedOn)) {
                link->lOperation = kCpDocOpDrop;
                continue;
            }
            // The names are compared again because a reference whose file is missing may have been
            // skipped in the first pass; its link must not be taken for an orphan.
            bool stillThere = false;
            const std::string name = fieldText(link, kLinkMatchName, kPathSize);
            for (DWORD r = 0; r < referenceCount(context) && !stillThere; ++r)
                stillThere = equalsIgnoringCase(reference(context, r)->fileName, name);
            if (stillThere)
                continue;
            // Anything but Yes keeps the link, and No is the default button.
            if (o.askBeforeDrop &&
                vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_YESNO | plat::MB_DEFBUTTON2 | plat::MB_ICONQUESTION,
                                           kQuestionCaption, kDropQuestion, name.c_str()) != plat::IDYES)
                continue;
            status(window, kDropped, name.c_str());
            link->lOperation = kCpDocOpDrop;
        }
    }

    for (DWORD i = 0; i < cpdocChildCount(tree); ++i) {
        CpDoc* link = cpdocChild(tree, i);
        const LONG relation = link->lCommandId;
        // References (2, 4) were settled above and markups (3) are left alone; child links (1) are
        // handled here only when the mode lacks kCompoundNested. Links added in the first pass are
        // of relation 2 or 4, so they are skipped too.
        if (relation == kRelationReference || relation == kRelationMarkup || relation == kRelationOtherReference ||
            (relation == kRelationChild && (compoundMode & kCompoundNested)))
            continue;
        const std::string name = fieldText(link, kLinkMatchName, kPathSize);
        if (longAt(link, kCpDocCheckedOut) == 1) {
            char tracked[kPathSize] = {};
            vyxtracking_objectGetValueByDocId(tracked, sizeof tracked, "VYXFileSpec", &link->child, 11);
            std::string path = tracked;
            std::replace(path.begin(), path.end(), '\\', '/');
            setFieldText(link, kCpDocLocalPath, kPathSize, path);
            // A checked-out child whose file is unknown, missing or open elsewhere is left as it
            // is, and its link stays at keep.
            if (path.empty() || !vyxutil_fileDoesFileExist(path.c_str()) || fileInUse(path.c_str()))
                continue;
            runChildCommand(refresh, link, link->child, nullptr, path, childMode | kCompoundNested, cmd, window, lib);
            // A child checked in on its own leaves no file for the parent's
            // command to send.
            if (!vyxutil_fileDoesFileExist(path.c_str()))
                setFieldText(link, kCpDocLocalPath, kPathSize, "");
        } else if (o.localCleanup) {
            // A child that is not checked out only loses its local copy; an answer of No to the
            // deletion does not affect the link's fate below.
            vyxcpdoccmd_cpdocDeleteLocalChildFile(link, nullptr, context, o.cmdId, window, lib);
        }
        // Links carried on follow the latest version or stay; all others are dropped, with a
        // different status text when the target kind is not 0.
        if (link->dwFlags & kLinkCarriedOn) {
            const bool latest = (link->dwFlags & kLinkFollowsLatest) != 0;
            status(window, latest ? kMovesToLatest : kKept);
            link->lOperation = latest ? kCpDocOpLatest : kCpDocOpKeep;
        } else {
            status(window, longAt(link, kLinkTargetKind) != 0 ? kOtherKindNotCarried : kNotCarriedOn);
            status(window, kDropped, name.c_str());
            link->lOperation = kCpDocOpDrop;
        }
    }
    vyxdmobj_DocIdListFree(&found);
    return S_OK;
}
