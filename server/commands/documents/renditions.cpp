// server/commands/documents/renditions.cpp — renditions (52) and markups.
//
// A stored rendition goes to the object layer as document command 17; a
// linked one is a library document of its own, joined to its source by a
// compound-document link of the rendition's relation type. Links are listed,
// added and deleted by the link manager (16) through this library's own entry,
// as every other link of the library.

#include "server/commands/documents/renditions.h"

#include "server/commands/documents/cdlinks.h"
#include "server/commands/documents/checkin.h"
#include "server/commands/documents/docdata.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "server/drivers/librarylog.h"

#include <cstring>
#include <string>

using namespace cdtws;
using docdata::kCmdFlags;

namespace {

// Equals the rendition type a markup link carries in lCommandId; relationMask turns it into
// kMarkupMask. Both masks below are single bits or sums of bits, so they combine with OR: 0x3800
// is 0x800 + 0x1000 + 0x2000, and adding markups gives 0x3c00.
constexpr LONG kRelationMarkup = 3;
constexpr LONG kCpDocOpAdd = 1;
constexpr LONG kCpDocOpDelete = 4;
constexpr LONG kCpDocOpList = 5;
constexpr DWORD kMarkupMask = 0x400;
constexpr DWORD kEveryRenditionMask = 0x3800;

// Fields of command 52's argument area.
constexpr std::size_t kRenditionArgType = kDmCmdArguments;                // LONG, the rendition type
// These offsets are a fixed layout inside the command block, so a field cannot move without its
// neighbours. The DocId at 8 has to end by 648; the template takes 65 bytes, 648 to 712, and the
// mode follows at 716, the next multiple of four.
constexpr std::size_t kRenditionArgOperation = kDmCmdArguments + 4;       // LONG, the operation
constexpr std::size_t kRenditionArgRenditionId = kDmCmdArguments + 8;     // DocId, look-up result
constexpr std::size_t kRenditionArgTemplate = kDmCmdArguments + 648;      // char[65], template of a new rendition
constexpr std::size_t kRenditionArgMode = kDmCmdArguments + 716;          // LONG, mode of the add or check-in
// The delete command's word that asks for documents on hold too.
constexpr std::size_t kDeleteArgOnHold = kDmCmdArguments + 12;
// The mask 0x700 is 7 shifted left by 8. deleteLinkedDocuments clears these three bits and leaves
// the other flags of the new command as they were.
constexpr DWORD kCmdAuthorityBits = 0x700;                       // command flags bits 8-10

// The link flags a new rendition link clears.
constexpr DWORD kLinkFlagsCleared = (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6);

// Placed in the upload's own folder, so setting the upload aside and bringing it back are renames
// within one folder.
constexpr const char* kRenditionSetAsideName = "tmp.ren";

// Maps a rendition or relation type to the bit the link filter selects by. Type 21, for example,
// gives 0x1000, while kRenditionAll gives the union 0x3800, which leaves markups out. A type not
// listed gives 0, so a new linked type needs a case here and its bit in kEveryRenditionMask.
DWORD relationMask(LONG type)
{
    switch (type) {
    case 20: return 0x800;
    case 21: return 0x1000;
    case 25: return 0x2000;
    case kRenditionAll: return kEveryRenditionMask;
    case kRelationMarkup: return kMarkupMask;
    default: return 0;
    }
}

// Command 16 through the library's entry, the node lent to it.
HRESULT runLinkManager(LONG operation, CpDoc* node, BYTE* filter, VARIANT* extra, IVyxDmsLibrary* driver)
{
    // The node stays the caller's property throughout. Its parent must be filled in before the
    // call, because that id becomes the command's current document. For a list operation the links
    // found come back as the children of this same node, which is where Links::count and Links::at
    // read them.
    OwnedCmd links(libraryType(driver), kCmdCpDocs);
    if (!links || !node)
        return E_OUTOFMEMORY;
    field<LONG>(links.get(), kDmCmdArguments) = operation;
    std::memcpy(&currentDocId(links.get()), &node->parent, sizeof(DocId));
    // adopt makes a slot around a pointer this function does not own. Each such slot has to be
    // released before it goes out of scope, or its destructor would treat the caller's memory as
    // its own.
    auto lentNode = plat::Slot<DmObj>::adopt(reinterpret_cast<DmObj*>(node));
    auto lentFilter = plat::Slot<BYTE>::adopt(filter);
    links.lendCpDoc(lentNode);
    if (filter)
        links->pBlock = lentFilter;
    const HRESULT hr = VyxDmCmdServerDocIdCmd(links.get(), nullptr, extra, driver);
    // The order matters: the command's slots are emptied first, then the local ones give up their
    // pointers. After that neither the command's destruction nor the slots' can touch the node or
    // the filter, and listChildLinks can free the filter itself exactly once.
    links->pCpDoc = {};
    links->pBlock = {};
    lentNode.release();
    lentFilter.release();
    return hr;
}

// Shorthand for the renditions' own searches. With exactVersion false, links of every version of
// the source match; the download and the look-up pass true, the add and the delete pass false. The
// add alone passes retired as true.
HRESULT listLinks(Links& out, const DocId& source, DWORD mask, bool exactVersion, bool retired, VARIANT* extra,
                  IVyxDmsLibrary* driver)
{
    return listChildLinks(out, source, LinkSelection{mask, exactVersion, retired, true}, extra, driver);
}

// ---- stored renditions ------------------------------------------------------------------

// A document command 17 for the document, rendition type and operation.
void prepareStored(DocCommand& doc, LONG type, LONG operation)
{
    // The same command 17 serves add, download, delete and look-up; these two fields tell them
    // apart. The caller sets the paths or the document id separately, before sending.
    doc->rendition.lRenditionType = type;
    doc->rendition.lRenditionOp = operation;
}

// ---- add ---------------------------------------------------------------------------------

// The version text of an id ("version.draft" for type 1).
std::string versionOf(const DocId& id)
{
    char version[32] = {};
    vyxdmobj_DocIdGetIdAndVersion(nullptr, 0, version, sizeof version, &id);
    return version;
}

// Keeps the trailing separator, so a file name can be appended directly: "/a/b/x.doc" has 10
// characters, the name part 5, and the result is "/a/b/". A path without a folder gives an empty
// string.
std::string folderOf(const std::string& path) { return path.substr(0, path.size() - fileNamePart(path.c_str()).size()); }

// The new content of an existing linked rendition: its document checked out
// beside the upload (set aside meanwhile), the checked-out file replaced by
// the upload, and checked in as its new version.
HRESULT replaceLinkedRendition(DmCmd* cmd, const CpDoc& first, LONG mode, VARIANT* extra, IVyxDmsLibrary* driver)
{
    // A copy, not a pointer into the command: the path is needed again after the checkout to
    // rename the file back.
    const std::string upload = localFileOf(cmd);
    const std::string folder = folderOf(upload);
    const std::string setAside = folder + kRenditionSetAsideName;
    // vyxutil_fileRenameFile takes the new name first and the present name second. The upload has
    // to move away before the checkout, since the checkout writes into the same folder and its
    // file could carry the same name. An empty path skips the renames, and the checkout still
    // runs.
    if (!upload.empty() && FAILED(vyxutil_fileRenameFile(setAside.c_str(), upload.c_str()))) {
        vyxdmerror_formatArgs(errorBlockOf(cmd), kLocalFileMissing, upload.c_str());
        return kLocalFileMissing;
    }
    // A local copy, because the checkout takes the id by pointer and the link passed in is const.
    // What the call leaves in it is what the command receives below.
    DocId rendition = first.child;
    char checkedOut[kPathSize] = {};
    HRESULT hr = vyxcdtws_documentGetFromLibrary(errorBlockOf(cmd), checkedOut, folder.c_str(), &rendition,
                                                 first.lCommandId, vyxDmDocCmdCheckout, driver);
    // On a failed checkout the upload gets its own name back, so the folder is as it was found.
    // The command then names the rendition, not the source, as its current document.
    if (FAILED(hr)) {
        if (!upload.empty())
            vyxutil_fileRenameFile(upload.c_str(), setAside.c_str());
        std::memcpy(&currentDocId(cmd), &rendition, sizeof(DocId));
        return hr;
    }
    // The check-in reads the upload's own path: the new content goes back
    // there, whatever name the checked-out file had.
    if (checkedOut[0])
        vyxutil_fileDeleteFile(checkedOut);
    if (!upload.empty())
        vyxutil_fileRenameFile(upload.c_str(), setAside.c_str());
    // The document is about to receive content, so the no-content mark is taken off before the id
    // goes into the command. The check-in works on that current document, and
    // vyxcdtws_docrenditionCpDocTypeAdd afterwards reads the same field to learn which document to
    // link.
    rendition.dwRowFlags &= ~kDocIdNoContent;
    std::memcpy(&currentDocId(cmd), &rendition, sizeof(DocId));
    return vyxcdtws_documentCheckin(cmd, mode, extra, driver);
}

// A new rendition document from the upload, with the command's template,
// checks, profile and lists.
HRESULT addRenditionDocument(DmCmd* cmd, LONG mode, VARIANT* extra, IVyxDmsLibrary* driver)
{
    // The add runs on a command of its own so that the rendition command keeps its argument area.
    // Just the values a document add needs are carried over: template, the two checks, local file,
    // profile, security and folder actions.
    OwnedCmd add(libraryType(driver), kCmdAdd);
    if (!add)
        return E_OUTOFMEMORY;
    vyxutil_utlSafeStrcpy(&field<char>(add.get(), kDmCmdTemplateName), kClassSize,
                          &field<char>(cmd, kRenditionArgTemplate));
    field<LONG>(add.get(), kDmCmdCheckWips) = field<LONG>(cmd, kDmCmdCheckWips);
    field<LONG>(add.get(), kDmCmdCheckUnique) = field<LONG>(cmd, kDmCmdCheckUnique);
    vyxutil_utlSafeStrcpy(localFileOf(add.get()), kPathSize, localFileOf(cmd));
    add.lendProfile(cmd->pProfile);
    add.lendSecurity(cmd->pSecurity);
    add->pFolderActions = cmd->pFolderActions;
    const HRESULT hr = vyxcdtws_documentAdd(add.get(), mode, extra, driver);
    // The caller sees the rendition command alone, so the inner result has to be brought across:
    // the error text on failure, the new document's id on success. On failure the current document
    // stays the source.
    if (FAILED(hr))
        std::memcpy(cmd->errorDesc, add->errorDesc, sizeof cmd->errorDesc);
    else
        std::memcpy(&currentDocId(cmd), &currentDocId(add.get()), sizeof(DocId));
    // Profile, security and folder actions belong to the rendition command and were lent. The
    // slots are emptied before the inner command is destroyed at the end of this function.
    add->pProfile = {};
    add->pSecurity = {};
    add->pFolderActions = {};
    return hr;
}

// The link from the source to its rendition.
HRESULT linkRendition(const DocId& source, const DocId& rendition, LONG type, VARIANT* extra, IVyxDmsLibrary* driver)
{
    const LONG libType = libraryType(driver);
    // Links supplies the node and keeps owning it; runLinkManager borrows it for the add. The
    // parent must be set before that call, which copies it into the link command.
    Links link(libType);
    CpDoc* node = link.node();
    if (!node)
        return E_OUTOFMEMORY;
    std::memcpy(&node->parent, &source, sizeof(DocId));
    std::memcpy(&node->child, &rendition, sizeof(DocId));
    // Set after the ids are copied, because the copies overwrite the whole DocId including its
    // library type. Source and rendition are in the same library, so both ends get the type of the
    // current driver.
    node->parent.lLibType = libType;
    node->child.lLibType = libType;
    // This is the value replaceLinkedRendition later hands to the checkout as first.lCommandId,
    // and the type whose bit relationMask gives for searches.
    node->lCommandId = type;          // relation type
    node->lRelationFromFlag = 0;      // a document link
    node->lSequence = 0;
    node->lInitMark = 0;              // online limit
    // The mask is 8 + 16 + 32 + 64 = 0x78; other flags the fresh node came with are kept, as are
    // the other bits of dwAllowedCommands below.
    node->dwFlags &= ~kLinkFlagsCleared;
    node->dwAllowedCommands |= 1u;
    node->lCleared = 1;               // single parent
    return runLinkManager(kCpDocOpAdd, node, nullptr, extra, driver);
}

// ---- delete ------------------------------------------------------------------------------

// Deletes the children of the document's links of the mask (any version,
// retired links left out) with the delete command.
HRESULT deleteLinkedChildren(DocId* docId, DWORD mask, VARIANT* extra, IVyxDmsLibrary* driver)
{
    // Starts zeroed so that freeing it below is valid even when the listing failed before adding
    // an id. The list is freed on both paths, after the delete has finished with it.
    utlVyxList children{};
    HRESULT hr = linkedChildren(&children, *docId, mask, extra, driver);
    if (SUCCEEDED(hr))
        hr = deleteLinkedDocuments(&children, extra, driver);
    vyxdmobj_DocIdListFree(&children);
    return hr;
}

}  // namespace

namespace cdtws {

// Lists links of any version of the document, leaves retired ones out, and collects the document
// ids from them into out. The node and its links go away with the local Links object; out is the
// caller's to free with vyxdmobj_DocIdListFree, as deleteLinkedChildren does. When the listing
// fails, out is left as it was passed.
HRESULT linkedChildren(utlVyxList* out, const DocId& docId, DWORD mask, VARIANT* extra, IVyxDmsLibrary* driver)
{
    Links links(libraryType(driver));
    const HRESULT hr = listLinks(links, docId, mask, false, false, extra, driver);
    if (SUCCEEDED(hr))
        vyxdmobj_CpDocGetDocIdListByCpDocOpFilter(out, links.node(), 0);
    return hr;
}

HRESULT linkedRenditionsAndMarkups(utlVyxList* out, const DocId& docId, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return linkedChildren(out, docId, kEveryRenditionMask | kMarkupMask, extra, driver);
}

// The ids must name the linked documents themselves, not their source. The command is built here
// rather than taken from the caller, so the caller's flags and arguments do not reach the delete:
// the authority bits are cleared and documents on hold are not asked for.
HRESULT deleteLinkedDocuments(utlVyxList* ids, VARIANT* extra, IVyxDmsLibrary* driver)
{
    OwnedCmd remove(libraryType(driver), kCmdDelete);
    if (!remove)
        return E_OUTOFMEMORY;
    field<DWORD>(remove.get(), kCmdFlags) &= ~kCmdAuthorityBits;
    field<LONG>(remove.get(), kDeleteArgOnHold) = 0;
    return vyxcdtws_deleteDocIdList(remove.get(), ids, extra, driver);
}

// A missing node counts as zero links, which makes count the guard for at.
DWORD Links::count() const { return node() ? vyxutil_utlVyxListHeldCount(&node()->children, sizeof(CpDoc)) : 0; }

// Does not check the node itself: call it with i below count(). The pointer refers into the node's
// own list, so it is valid no longer than the Links object.
CpDoc* Links::at(DWORD i) const
{
    return static_cast<CpDoc*>(vyxutil_utlVyxListItem(&node()->children, i, sizeof(CpDoc)));
}

HRESULT listChildLinks(Links& out, const DocId& parent, const LinkSelection& spec, VARIANT* extra,
                       IVyxDmsLibrary* driver)
{
    void* block = nullptr;
    // The node is tested first, so nothing has been allocated when it is missing and the early
    // return has nothing to free.
    if (!out.node() || FAILED(vyxutil_utlMemAlloc(&block, 1, 1, kCmdBlockSize)))
        return E_OUTOFMEMORY;
    auto* filter = static_cast<BYTE*>(block);
    const cdlinks::LinkFilter built =
        cdlinks::makeFilter(cdlinks::kDirectionChildren, spec.relationMask,
                            spec.exactVersion ? cdlinks::kVersionExact : 0u, spec.keepDuplicates, spec.retired);
    // The filter structure is copied to the start of a command-sized block, since the link manager
    // takes its filter as such a block through pBlock. The block is lent for the call and freed
    // here whether the listing succeeds or not.
    std::memcpy(filter, &built, sizeof built);
    std::memcpy(&out.node()->parent, &parent, sizeof(DocId));
    out.node()->parent.lLibType = libraryType(driver);
    const HRESULT hr = runLinkManager(kCpDocOpList, out.node(), filter, extra, driver);
    vyxutil_utlMemFree(&block);
    return hr;
}

// Requires a transfer that came with the command; without one the result is E_FAIL and no file is
// looked for. The pointer serves as a test of presence and is not used after its release. The last
// two results of useUploadedFile are not needed by a rendition, so they end in locals.
HRESULT useUploadedFileOnly(DmCmd* cmd)
{
    IVyxDmsTransferMulti* transfer = heldMultiTransfer(cmd);
    if (!transfer)
        return E_FAIL;
    transfer->Release();
    std::string remembered;
    bool replaced = false;
    return useUploadedFile(cmd, true, &remembered, &replaced);
}

}  // namespace cdtws

// ---- the command -------------------------------------------------------------------------

HRESULT vyxcdtws_docrenditionCmd(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_docrenditionCmd", cmd, [&]() -> HRESULT {
        switch (field<LONG>(cmd, kRenditionArgOperation)) {
        case kRenditionOpAdd: return vyxcdtws_docrenditionAdd(cmd, extra, driver);
        case kRenditionOpDownload: return vyxcdtws_docrenditionGetFileList(cmd, docIds, extra, driver);
        case kRenditionOpDelete: return vyxcdtws_docrenditionDelete(cmd, docIds, extra, driver);
        // The look-up writes its answer into the command's own argument area, where the caller
        // reads it back after the call; the document asked about is the command's current one.
        case kRenditionOpGetId:
            return vyxcdtws_docrenditionGetDocId(&field<DocId>(cmd, kRenditionArgRenditionId),
                                                 field<LONG>(cmd, kRenditionArgType), &currentDocId(cmd), extra,
                                                 driver);
        default: return E_FAIL;
        }
    });
}

HRESULT vyxcdtws_docrenditionAdd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_docrenditionAdd", cmd, [&]() -> HRESULT {
        // The upload has to be in place before either kind of add, as both take the new content
        // from localFileOf(cmd).
        HRESULT hr = useUploadedFileOnly(cmd);
        if (SUCCEEDED(hr)) {
            // The profile is the command's, else the document's own.
            docdata::Profile read(driver);
            plat::Slot<DmObj> profile = cmd->pProfile;
            if (!profile.get()) {
                // The read gets a copy of the id, so the command's current document cannot change
                // through the pointer before the add uses it.
                DocId id = currentDocId(cmd);
                docdata::runDocumentData(driver, &id, docdata::kDataRead, docdata::kDataProfile, read.slot(), {});
                profile = read.slot();
            }
            if (field<LONG>(cmd, kRenditionArgType) == kRenditionStored) {
                hr = vyxcdtws_docrenditionStandardAdd(cmd, profile.get(), nullptr, extra, driver);
            } else {
                // addRenditionDocument takes the profile from cmd->pProfile, so the chosen one is
                // put there for the call. Afterwards the slot gets back what the caller had in it,
                // which may be nothing, and the profile read here does not outlive the add inside
                // the command.
                const plat::Slot<DmObj> callers = cmd->pProfile;
                cmd->pProfile = profile;
                hr = vyxcdtws_docrenditionCpDocTypeAdd(cmd, extra, driver);
                cmd->pProfile = callers;
            }
        }
        // Reached on success and on failure alike, including when the upload could not be used, so
        // the command does not keep the transfer after an add.
        releaseTransfer(cmd);
        return hr;
    });
}

HRESULT vyxcdtws_docrenditionStandardAdd(DmCmd* cmd, DmObj* profile, utlVyxList*, VARIANT* extra,
                                         IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_docrenditionStandardAdd", cmd, [&]() -> HRESULT {
        DocCommand doc(driver, vyxDmDocCmdDocRendition, &currentDocId(cmd));
        if (!doc)
            return E_FAIL;
        prepareStored(doc, field<LONG>(cmd, kRenditionArgType), kRenditionOpAdd);
        setDocCmdPaths(doc.get(), localFileOf(cmd));
        // The command's own profile is lent as it stands; another one for the call.
        const bool own = profile == cmd->pProfile.get();
        // Two cases: the command's own profile is shared through its slot, while a profile read
        // for this add is wrapped without ownership and released after sending. If no profile was
        // found, profile is null and equals the command's empty slot, so the first case applies
        // and there is nothing to release.
        plat::Slot<DmObj> lent = own ? cmd->pProfile : plat::Slot<DmObj>::adopt(profile);
        doc.lend(lent, {});
        const HRESULT hr = doc.send(extra);
        if (!own)
            lent.release();
        // Callers get just S_OK or E_FAIL; the more exact code from the driver is not passed on.
        return SUCCEEDED(hr) ? S_OK : E_FAIL;
    });
}

HRESULT vyxcdtws_docrenditionCpDocTypeAdd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_docrenditionCpDocTypeAdd", cmd, [&]() -> HRESULT {
        const LONG type = field<LONG>(cmd, kRenditionArgType);
        const LONG mode = field<LONG>(cmd, kRenditionArgMode);
        // Copied at the start because both branches below overwrite the command's current document
        // with the rendition's id. linkRendition needs the source as it was.
        const DocId source = currentDocId(cmd);
        const bool hasSource = !vyxdmobj_DocIdIsEmpty(const_cast<DocId*>(&source));
        Links existing(libraryType(driver));
        // The search covers every version and retired links too, so a rendition made for an
        // earlier version is found and gets a new version instead of a second document. With no
        // source document the search is skipped, a new document is added, and no link is made.
        if (hasSource)
            listLinks(existing, source, relationMask(type), false, true, extra, driver);
        HRESULT hr = S_OK;
        if (existing.count() > 0) {
            // The links of the source's own version go; the new version is linked below.
            for (DWORD i = 0; i < existing.count(); ++i) {
                CpDoc* link = existing.at(i);
                // Example: the source is version 2 and the links found belong to versions 1 and 2.
                // The link of version 2 is deleted, the one of version 1 stays. The content is
                // then replaced in the child of the first link in the list, and version 2 is
                // linked to the result.
                if (versionOf(link->parent) == versionOf(source))
                    runLinkManager(kCpDocOpDelete, link, nullptr, extra, driver);
            }
            hr = replaceLinkedRendition(cmd, *existing.at(0), mode, extra, driver);
        } else {
            hr = addRenditionDocument(cmd, mode, extra, driver);
        }
        if (SUCCEEDED(hr) && hasSource)
            linkRendition(source, currentDocId(cmd), type, extra, driver);
        return hr;
    });
}

// ---- download ----------------------------------------------------------------------------

namespace {

// Types 1 and 3 keep renditions with the object layer; a rendition added
// there as a document of its own (any type but 20) is found by its link
// when the object layer has none.
bool linkedFallback(LONG libType, LONG type)
{
    // False for the Brixom type, whose linked renditions are searched by link in the first place;
    // a second search would repeat the first.
    return type != kRenditionStored && (libType == vyxLibTypeVelcorDoc || libType == vyxLibTypeHoldfastMgr);
}

// A prepared document command to the driver and back.
HRESULT sendPrepared(DocCmd* prepared, VARIANT* extra, IVyxDmsLibrary* driver)
{
    plat::Variant command;
    // The driver takes commands as variants, so the structure is written out, sent, and then
    // filled again from the same variant. Results such as the file path and the rendition id reach
    // the caller through that read-back.
    HRESULT hr = vyxdmobj_ObjectWriteToVariant(&command, reinterpret_cast<DmObj*>(prepared));
    if (FAILED(hr))
        return hr;
    plat::Variant local;
    hr = driver->DocCmd(&command, extra ? extra : &local);
    // The read-back comes before the SUCCEEDED test, so it also runs after a failed command and
    // brings back what the driver put there. Its own failure becomes E_FAIL only when the driver
    // had succeeded; otherwise the driver's code is kept. An empty variant leaves the structure
    // unchanged.
    if (command.vt != plat::VT_EMPTY && FAILED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(prepared),
                                                                                  &command)) && SUCCEEDED(hr))
        hr = E_FAIL;
    return hr;
}

}  // namespace

HRESULT vyxcdtws_docrenditionGetFileList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docrenditionGetFileList");
    HRESULT outcome = S_OK;
    if (cmd) {
        const LONG libType = libraryType(driver);
        const LONG type = field<LONG>(cmd, kRenditionArgType);
        IVyxDmsTransferMulti* transfer = nullptr;
        char folder[kPathSize] = {};
        // One byte less than the buffer is offered, which leaves room for the separator added
        // below. The buffer starts zeroed: "/tmp/x" has length 6, so '/' goes to index 6 and the
        // zero after it still ends the string.
        outcome = vyxcdtws_transferCreateServerDownload(&transfer, folder, sizeof folder - 1, driver);
        DocCommand doc(driver, vyxDmDocCmdDocRendition);
        if (SUCCEEDED(outcome) && !doc)
            outcome = E_OUTOFMEMORY;
        if (SUCCEEDED(outcome)) {
            const std::size_t length = std::strlen(folder);
            if (length > 0 && folder[length - 1] != '/' && folder[length - 1] != '\\')
                folder[length] = '/';
            prepareStored(doc, type, kRenditionOpDownload);
            vyxutil_utlSafeStrcpy(doc->achWorkingFolder, sizeof doc->achWorkingFolder, folder);
            auto* ids = docIds ? static_cast<DocId*>(docIds->pArray.get()) : nullptr;
            for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
                // One command is reused for the whole list. Without this reset, a document with no
                // rendition would still show the previous document's path, and that file would be
                // added to the transfer again.
                doc->achFullFileSpec[0] = '\0';
                doc->achFileName[0] = '\0';
                std::memcpy(&doc->docId, &ids[i], sizeof(DocId));
                HRESULT hr = S_OK;
                if (libType == vyxLibTypeBrixomDS && type != kRenditionStored)
                    hr = vyxcdtws_docrenditionBrixomGetFileByDocId(doc.get(), extra, driver);
                else
                    hr = vyxcdtws_docrenditionStandardGetFileByDocId(doc.get(), extra, driver);
                // A non-empty path is the sign that a file was found, more than the result code
                // is. The fallback replaces hr, so a failure of the object layer is forgotten once
                // the search by link succeeds.
                if (!doc->achFullFileSpec[0] && linkedFallback(libType, type))
                    hr = vyxcdtws_docrenditionBrixomGetFileByDocId(doc.get(), extra, driver);
                if (doc->achFullFileSpec[0])
                    hr = vyxcdtws_transferAddFile(transfer, doc->achFullFileSpec, driver);
                // A failure does not stop the loop. The last one is kept for the log, and the
                // files of the other documents are still handed back.
                if (FAILED(hr))
                    outcome = hr;
            }
            vyxcdtws_transferHandBack(cmd, transfer);
        }
        if (transfer)
            transfer->Release();
    }
    // The outcome is the log's only: a document without a rendition is
    // simply missing from the transfer.
    timing.end(outcome);
    return S_OK;
}

HRESULT vyxcdtws_docrenditionStandardGetFileByDocId(DocCmd* docCmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docrenditionStandardGetFileByDocId");
    HRESULT hr = E_INVALIDARG;
    if (docCmd) {
        docCmd->achFullFileSpec[0] = '\0';
        hr = sendPrepared(docCmd, extra, driver);
        // Keeps the rule GetFileList relies on: after a failure the path is empty, even if the
        // read-back filled it in.
        if (FAILED(hr))
            docCmd->achFullFileSpec[0] = '\0';
    }
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_docrenditionBrixomGetFileByDocId(DocCmd* docCmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docrenditionBrixomGetFileByDocId");
    HRESULT hr = E_INVALIDARG;
    if (docCmd) {
        Links links(libraryType(driver));
        // Asks for links of exactly this version, so a rendition of another version is not
        // downloaded in its place. With no such link the result is still success and the path
        // stays as the caller cleared it.
        hr = listLinks(links, docCmd->docId, relationMask(docCmd->rendition.lRenditionType), true, false, extra,
                       driver);
        if (SUCCEEDED(hr) && links.count() > 0) {
            // The child is fetched as a copy, without the checkout replaceLinkedRendition needs.
            // Error text goes straight into the document command's own buffer, and the path into
            // the field the caller tests.
            DocId child = links.at(0)->child;
            hr = vyxcdtws_documentGetFromLibrary(reinterpret_cast<VyxErrorBlock*>(docCmd->errorDesc),
                                                 docCmd->achFullFileSpec, docCmd->achWorkingFolder, &child, -1,
                                                 vyxDmDocCmdCopy, driver);
        }
    }
    timing.end(hr);
    return hr;
}

// ---- delete ------------------------------------------------------------------------------

HRESULT vyxcdtws_docrenditionDelete(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_docrenditionDelete", cmd, [&]() -> HRESULT {
        const LONG type = field<LONG>(cmd, kRenditionArgType);
        // Without a document there is nothing deleted: E_FAIL. A document
        // whose renditions were refused (a hold) keeps the command's result
        // failed, whatever the documents after it do.
        HRESULT result = E_FAIL;
        HRESULT refused = S_OK;
        auto* ids = docIds ? static_cast<DocId*>(docIds->pArray.get()) : nullptr;
        for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
            // Stored renditions go through the first call, linked ones through the second, and
            // kRenditionAll takes both. In that case the second result replaces the first, which
            // is S_OK in every case, so the linked delete decides.
            if (type == kRenditionStored || type == kRenditionAll)
                result = vyxcdtws_docrenditionStandardDelete(type, &ids[i], extra, driver);
            if (type != kRenditionStored)
                result = vyxcdtws_docrenditionCpDocTypeDelete(cmd, &ids[i], extra, driver);
            // The first failure is the one kept. If three documents give success, a refusal and
            // success, all three are processed and the refusal's code is returned.
            if (FAILED(result) && refused == S_OK)
                refused = result;
        }
        return refused != S_OK ? refused : result;
    });
}

// Reports S_OK whatever the driver answers, so a caller cannot tell from the result whether a
// stored rendition existed or was deleted.
HRESULT vyxcdtws_docrenditionStandardDelete(LONG renditionType, DocId* docId, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docrenditionStandardDelete");
    DocCommand doc(driver, vyxDmDocCmdDocRendition, docId);
    if (doc) {
        prepareStored(doc, renditionType, kRenditionOpDelete);
        doc.send(extra);
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_docrenditionCpDocTypeDelete(DmCmd* cmd, DocId* docId, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_docrenditionCpDocTypeDelete", cmd, [&]() -> HRESULT {
        const LONG type = field<LONG>(cmd, kRenditionArgType);
        // Here the stored rendition is asked for by its own type, not by kRenditionAll. The linked
        // ones follow with the mask 0x3800, so markups are not deleted by this command.
        if (type == kRenditionAll)
            vyxcdtws_docrenditionStandardDelete(kRenditionStored, docId, extra, driver);
        return deleteLinkedChildren(docId, relationMask(type), extra, driver);
    });
}

HRESULT vyxcdtws_docmarkupDelete(void*, DocId* docId, VARIANT* extra, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docmarkupDelete");
    const HRESULT hr = docId ? deleteLinkedChildren(docId, kMarkupMask, extra, driver) : E_INVALIDARG;
    timing.end(hr);
    return hr;
}

// ---- look-up -----------------------------------------------------------------------------

HRESULT vyxcdtws_docrenditionGetDocId(DocId* out, LONG renditionType, DocId* docId, VARIANT* extra,
                                      IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docrenditionGetDocId");
    const LONG libType = libraryType(driver);
    if (out && docId) {
        if (libType == vyxLibTypeBrixomDS && renditionType != kRenditionStored) {
            vyxcdtws_docrenditionCpDocTypeGetDocId(out, renditionType, docId, extra, driver);
        } else if (libType == vyxLibTypeBrixomDS || libType == vyxLibTypeVelcorDoc ||
                   libType == vyxLibTypeHoldfastMgr) {
            // The standard look-up overwrites out even when it finds nothing. Putting the earlier
            // value back before the search by link means that, if no link matches either, the
            // caller finds its id unchanged. For library types outside the three named here out is
            // not touched at all.
            const DocId before = *out;
            vyxcdtws_docrenditionStandardGetDocId(out, renditionType, docId, extra, driver);
            if (linkedFallback(libType, renditionType) && vyxdmobj_DocIdIsEmpty(out)) {
                *out = before;
                vyxcdtws_docrenditionCpDocTypeGetDocId(out, renditionType, docId, extra, driver);
            }
        }
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_docrenditionStandardGetDocId(DocId* out, LONG renditionType, DocId* docId, VARIANT* extra,
                                              IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docrenditionStandardGetDocId");
    DocCommand doc(driver, vyxDmDocCmdDocRendition, docId);
    if (doc && out) {
        prepareStored(doc, renditionType, kRenditionOpGetId);
        doc.send(extra);
        // Copied whatever the send returned; an empty id is how vyxcdtws_docrenditionGetDocId
        // recognises that the object layer has no such rendition.
        std::memcpy(out, &doc->rendition.renditionDocId, sizeof(DocId));
    }
    timing.end(S_OK);
    return S_OK;
}

HRESULT vyxcdtws_docrenditionCpDocTypeGetDocId(DocId* out, LONG renditionType, DocId* docId, VARIANT* extra,
                                               IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_docrenditionCpDocTypeGetDocId");
    Links links(libraryType(driver));
    // Takes the first link of exactly this version. Out is written just when one is found, and the
    // result is S_OK either way, so callers have to judge by the id.
    if (out && docId && SUCCEEDED(listLinks(links, *docId, relationMask(renditionType), true, false, extra, driver)) &&
        links.count() > 0)
        std::memcpy(out, &links.at(0)->child, sizeof(DocId));
    timing.end(S_OK);
    return S_OK;
}
