// client/commands/doccmdinternal.h — the document commands that move files
// between the library and the user's machine, and the compound-document
// processing around them: check-out, check-in and cancel check-out, the
// children chosen at a check-out, the references of a drawing kept in step
// with the library's links, associated files and markups. Internal to
// QanClCmd: the add, update and view commands call these too.
#pragma once

#include "client/commands/clcmdinternal.h"
#include "client/commands/doccmd.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/records/cfgrecords.h"
#include "library/cadf/extfile.h"

#include <cstddef>

namespace clcmd {

// ---- Fields of the command record the document commands share (besides doccmd.h) --

inline constexpr std::size_t kCmdActionOptions1 = 2244;
inline constexpr std::size_t kCmdDocFileName = 2527;      // file name of the id at 2328
inline constexpr std::size_t kCmdDocIdSettings = 2788;    // settings word of the id at 2328
inline constexpr std::size_t kCmdTransferCmd = 2968;
inline constexpr std::size_t kCmdLocalPath = 2972;        // char[261]
inline constexpr std::size_t kCmdLocalFolder = 3233;      // char[261]
inline constexpr std::size_t kCmdKeepExisting = 3756;
inline constexpr std::size_t kCmdDownload = 3760;
inline constexpr std::size_t kCmdCheckinFolder = 3836;    // default folder of the check-in options block
inline constexpr std::size_t kCmdLibraryError = 10556;

inline constexpr DWORD kActionShowProfileForm = 0x100;    // bit 0 of byte 1265
inline constexpr DWORD kDocNoContent = 0x2;               // settings bit 1 of a document id
inline constexpr DWORD kDocCheckedOut = 0x1;
inline constexpr std::size_t kCpDocFilterSize = 376;
inline constexpr HRESULT kLocalFileNotFound = plat::hresult(0x80044A01);

// Operation flags of a link at a check-in.
inline constexpr LONG kCpDocOpNothing = 0;
inline constexpr LONG kCpDocOpCheckout = 1;
inline constexpr LONG kCpDocOpCopy = 2;
inline constexpr LONG kCpDocOpNewLink = 3;
inline constexpr LONG kCpDocOpDrop = 4;
inline constexpr LONG kCpDocOpKeep = 5;
inline constexpr LONG kCpDocOpLatest = 6;

// Link flags (CpDoc +500) of the links made by the client.
inline constexpr DWORD kLinkFollowsLatest = 0x10;
inline constexpr DWORD kLinkCarriedOn = 0x40;

// Compound mode bits handed to the compound-document processing.
inline constexpr LONG kCompoundReferences = 0x1;
inline constexpr LONG kCompoundSupportFiles = 0x2;
inline constexpr LONG kCompoundNested = 0x8;

// Fields of a link the client reads or fills.
inline constexpr std::size_t kLinkOnline = 4472;

inline bool isSilent(const DmCmd* cmd) noexcept { return (cmdFlags(cmd) & flag::kSilent) != 0; }
inline bool hasContentFile(const DocId* id) noexcept { return (wordAt(id, kDocSettings) & kDocNoContent) == 0; }
// A line in the status window (with an insert when one is given).
void statusLine(HWND window, LONG* opened, UINT id, const char* insert = nullptr) noexcept;

inline DocId* cmdDocId(DmCmd* cmd) noexcept { return reinterpret_cast<DocId*>(textAt(cmd, kCmdDocArea)); }

// The child nodes of a compound-document node.
DWORD cpdocChildCount(const CpDoc* node) noexcept;
CpDoc* cpdocChild(const CpDoc* node, DWORD i) noexcept;

// A zeroed block of the memory allocator (filter records, reference
// contexts) that can travel in a command record's slot.
class MemBlock {
public:
    explicit MemBlock(std::size_t size) noexcept;
    ~MemBlock();
    MemBlock(const MemBlock&) = delete;
    MemBlock& operator=(const MemBlock&) = delete;
    BYTE* get() const noexcept { return static_cast<BYTE*>(block_); }
    // A slot naming the block for a command record; the borrower releases
    // the slot (the block stays with its owner).
    plat::Slot<BYTE> lend() const noexcept { return plat::Slot<BYTE>::adopt(get()); }

private:
    void* block_ = nullptr;
};

// Whether the local file is held open by another program.
bool fileInUse(const char* path) noexcept;

// A command record for a child document: its own data, a blank profile and
// the action configuration of its class for check-in (the parent's when that
// cannot be read). Freed with the scope.
class ChildCommand {
public:
    ChildCommand(LONG cmdId, const DocId& child, const DmCmd* parentCmd, HWND window, ClientLib* lib);
    ~ChildCommand();
    ChildCommand(const ChildCommand&) = delete;
    ChildCommand& operator=(const ChildCommand&) = delete;
    explicit operator bool() const noexcept { return record_ && profile_; }
    DmCmd* get() const noexcept { return record_.get(); }
    DocId docId{};

private:
    CommandRecord record_;
    ObjectRecord profile_;
};

// Lends a copy of a reference entry to a command as its context: the
// command's run takes the block over; the entry's own references stay the
// caller's.
void lendContextCopy(DmCmd* cmd, const ExternalFileEntry* ref);
// Checks in, updates or cancels a checked-out child with its parent's
// command (10, 50 or 8), as the child's action asks: the link (may be null)
// as the child's tree, the reference (may be null) as its context.
void runChildCommand(utlVyxList* refresh, CpDoc* link, const DocId& childId, const ExternalFileEntry* ref,
                     const std::string& path, LONG childMode, const DmCmd* parentCmd, HWND window, ClientLib* lib);
// Adds the file as a new document through the add command, with the
// parent's action configuration and, when asked, a copy of its profile.
// False when it was not added.
bool addChildDocument(DocId* added, const char* path, const ExternalFileEntry* ref, bool withProfile,
                      const DmCmd* parentCmd, HWND window, ClientLib* lib);
// True when the library has classes and none of them takes an add from
// the user: the person is told so, and whom to ask, in a message.
bool noClassTakesAnAdd(ClientLib* lib, HWND parent);

} // namespace clcmd

// ---- Check-out, check-in, cancel check-out -------------------------------------------

QAN_EXPORT_C HRESULT vyxcheckoutcmd_cmdCheckout(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcheckoutcmd_checkoutDocument(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                     ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcheckoutcmd_checkoutTransfer(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                     ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcheckoutcmd_getLibraryAndIntegrationCfg(char* library, DWORD librarySize, char* cacheMachine,
                                                                DWORD cacheMachineSize, char* soapUrl,
                                                                DWORD soapUrlSize, DmObj* appIntCfg);
QAN_EXPORT_C HRESULT vyxcheckincmd_cmdCheckin(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                              ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcheckincmd_checkinDocument(utlVyxList* refresh, DocId* docId, DmCmd* cmd, LONG compoundMode,
                                                   HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcheckincmd_cmdCancelCheckout(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent,
                                                     ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcheckincmd_cancelCheckoutDocument(utlVyxList* refresh, DocId* docId, DmCmd* cmd,
                                                          LONG compoundMode, HWND parent, ClientLib* lib);

// ---- Compound documents ------------------------------------------------------------------

// The children of a check-out, copy or view chosen by the user (the
// operation flags of the tree). 0 after OK; E_FAIL after Cancel, for missing
// arguments, or when no child passes the filter.
QAN_EXPORT_C HRESULT vyxcpdoccmd_cpdocSelectChildren(CpDoc* tree, CpDocFilter* filter, LONG cmdId, HWND parent,
                                                     ClientLib* lib);

// Fills the context (cleared first) with the references read from the
// parent's local file; a reference whose file is not where the drawing names
// it is looked for beside the drawing.
QAN_EXPORT_C HRESULT vyxcpdoccmd_cpdocExtractReferences(ExternalFileEntry* context, const char* parentPath,
                                                        HWND parent);
// Keeps the links of the parent's tree in step with the references of the
// context (operation flags 3 to 6 left in the links for the parent's command)
// and runs the children's own commands. The command record is the parent's
// (check-in 10, update 50, add 4, cancel 8). Always 0.
QAN_EXPORT_C HRESULT vyxcpdoccmd_cpdocProcessReferences(utlVyxList* refresh, ExternalFileEntry* context, CpDoc* tree,
                                                        LONG compoundMode, DmCmd* cmd, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcpdoccmd_cpdocProcessNestedReferences(utlVyxList* refresh, ExternalFileEntry* reference,
                                                              CpDoc* link, LONG compoundMode, DmCmd* cmd, HWND parent,
                                                              ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcpdoccmd_cpdocDeleteLocalChildFile(CpDoc* link, ExternalFileEntry* reference,
                                                           const ExternalFileEntry* context, LONG cmdId, HWND parent,
                                                           ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcpdoccmd_cpdocSearchByFileName(utlVyxList* found, const char* path, HWND parent,
                                                       ClientLib* lib);

// Associated files: the document's sibling files by the extensions of its
// action configuration, added and linked or checked in with it.
QAN_EXPORT_C HRESULT vyxcpdoccmd_cpdocProcessSupportFiles(utlVyxList* refresh, CpDoc* tree, LONG compoundMode,
                                                          DmCmd* cmd, HWND parent, ClientLib* lib);
// The markup files beside a document's local file (entries of 1800 bytes
// appended to found; null: counted only). The number found.
QAN_EXPORT_C LONG vyxcpdoccmd_cpdocFindMarkupFiles(utlVyxList* found, LONG unused, const char* localPath,
                                                   const DmObj* actionCfg, LONG cmdId, HWND parent, ClientLib* lib);
QAN_EXPORT_C HRESULT vyxcpdoccmd_cpdocProcessMarkups(utlVyxList* refresh, CpDoc* tree, utlVyxList* markups,
                                                     const char* localPath, const DocId* docId, const DmObj* profile,
                                                     DmCmd* cmd, HWND parent, ClientLib* lib);
