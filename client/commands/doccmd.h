// client/commands/doccmd.h — what the document commands that put, change
// and remove documents share (add, update library, delete, properties,
// revise, compound-document links, markup selection): the follow-up
// commands they chain, the fields of the command record they use, and their
// dialogs as models for the entry functions and the tests. Internal to
// QanClCmd.
#pragma once

#include "client/commands/clcmdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"

#include <array>
#include <string>
#include <vector>

struct ExternalFileEntry;

namespace clcmd {

// The relation type of a markup's link to its document.
inline constexpr LONG kMarkupRelation = 3;

// ---- Fields of the command record -----------------------------------------------------

inline constexpr std::size_t kCmdActionName = 852;        // char[65]
inline constexpr std::size_t kCmdProfileFormByte = 1265;  // bit 0: show the profile form
inline constexpr std::size_t kCmdActionOptions2 = 2248;   // bit 0 confirmation; numbering bits
inline constexpr std::size_t kCmdActionOptions3 = 2252;   // compound mode, launch option
inline constexpr std::size_t kCmdDocSettings = 2788;      // settings word of the command's document id
inline constexpr std::size_t kCmdNewFileName = 3494;      // char[262]
inline constexpr std::size_t kCmdNewFileNameSize = 262;
inline constexpr std::size_t kCmdNewFileNameSet = 3764;   // 1: the new file name was filled here
inline constexpr std::size_t kCmdNoLifecycle = 3768;      // 1: the class has no lifecycle
inline constexpr std::size_t kCmdClassFolder = 3772;      // 1: the class names a default folder
inline constexpr std::size_t kCmdTransferOption = 3776;
inline constexpr std::size_t kCmdTransferValue = 3784;
inline constexpr std::size_t kCmdClassName = 4545;        // char[65]

// Action options 1 (command +2244).
namespace action {
inline constexpr DWORD kKeepLocalFile = 0x4;
inline constexpr DWORD kSecurity = 0x10;
inline constexpr DWORD kFolderAssign = 0x40;
inline constexpr DWORD kAskNewFileName = 0x100;
inline constexpr DWORD kRendition = 0x400;
inline constexpr DWORD kPrint = 0x1000;
} // namespace action

inline bool profileFormAsked(const DmCmd* cmd) noexcept
{
    return (reinterpret_cast<const BYTE*>(cmd)[kCmdProfileFormByte] & 0x1) != 0;
}
inline DWORD actionOptions(const DmCmd* cmd) noexcept { return wordAt(cmd, kCmdActionOptions); }
inline DWORD actionOptions2(const DmCmd* cmd) noexcept { return wordAt(cmd, kCmdActionOptions2); }
inline DWORD actionOptions3(const DmCmd* cmd) noexcept { return wordAt(cmd, kCmdActionOptions3); }

// Reads the action configuration of the class for the command, for the
// user and group, and copies it into the command. False when it cannot be read.
bool copyActionCfg(DmCmd* cmd, const char* className, LONG cmdId, const ClientLib* lib, const std::string& user,
                   const std::string& group);

// A configuration object of the library from the client cache; false when
// the name is empty or it cannot be read.
bool readCachedObject(DmObj* object, LONG kind, const std::string& name, const ClientLib* lib);
// "Function '<name>' returned not successful." in the trace.
void traceNotSuccessful(const char* function);
// A string of the language library, or the fallback when it has none.
std::string rscTextOr(UINT id, const char* fallback);
// The extension of a path's file name with its dot; empty when none.
std::string dottedExtension(const std::string& path);
// Opens, adds a line to or closes the status window (textId with an optional text insert).
void statusText(HWND window, LONG* opened, int operation, UINT textId, const char* insert = nullptr);

// The records a command carries (its tree, its filter block) travel with it
// and are read back into the same blocks, so they live in the library's
// allocator. A filter block of the command (376 bytes), zeroed.
class CommandBlock {
public:
    CommandBlock() noexcept;
    ~CommandBlock();
    CommandBlock(const CommandBlock&) = delete;
    CommandBlock& operator=(const CommandBlock&) = delete;
    BYTE* get() const noexcept { return data_; }

private:
    BYTE* data_ = nullptr;
};
// A link record (kind 4) of the library's type in the library's allocator,
// holding a copy of the given link without its children; freed with
// whatever children the library put under it.
class HeldLink {
public:
    HeldLink(const CpDoc& link, LONG libType) noexcept;
    ~HeldLink();
    HeldLink(const HeldLink&) = delete;
    HeldLink& operator=(const HeldLink&) = delete;
    CpDoc* get() const noexcept { return reinterpret_cast<CpDoc*>(object_); }
    DmObj* object() const noexcept { return object_; }

private:
    DmObj* object_ = nullptr;
};

// ---- Follow-up commands -------------------------------------------------------------------

// One follow-up of an action configuration: run when its option bit of
// action options 1 is set (and, for needsContent, when the document has a
// content file), with the flags of the command changed.
struct FollowUp {
    DWORD option;
    LONG cmdId;
    DWORD set;
    DWORD clear;
    bool needsContent;
};

// The follow-ups of an add or a revise: folder assignment, security, print
// and rendition, in this order.
extern const std::array<FollowUp, 4> kAddFollowUps;

// Runs one command on the one document through the processor, in a fresh
// command record of the library's type whose flags are those of from,
// changed; ten documents per batch. The processor's result.
HRESULT runFollowUpCommand(LONG cmdId, const DocId& doc, const DmCmd* from, DWORD set, DWORD clear, HWND window,
                           ClientLib* lib);
// Runs the follow-ups of the table that the options of from ask for.
void runFollowUps(const FollowUp* table, std::size_t count, const DocId& doc, const DmCmd* from, bool hasContent,
                  HWND window, ClientLib* lib);

// Puts the document and the documents of the top level of its compound tree
// (may be null) into the refresh list (may be null).
void addToRefresh(utlVyxList* refresh, const DocId& doc, const DmObj* tree);

// Deletes the local file of a new document or revision unless the action
// keeps it or the file is in use, and clears up a drawing's side files.
void removeLocalCopy(const char* path, const DmCmd* cmd);

// A file name that came from the library or from the user becomes part of a
// local path only when it stays in its folder: a plain name, no folders and
// no "..". Traced when refused.
bool isSafeFileName(const std::string& name);

// Draws a document number for the class of an add or a revise (command 55)
// into the profile attribute the class names; when the numbering makes it
// the file name, the new file name is the number with the extension of
// extensionSource. nothingReturned tells that the library gave no number.
HRESULT drawDocumentNumber(DmCmd* cmd, DmObj* profile, const DmObj* cls, const std::string& extensionSource,
                           bool* nothingReturned, HWND window, ClientLib* lib);
// Draws a revision number by the class's first and/or second rule (command
// 213) into the profile attribute marked for it; declined tells that the
// user did not take a number the rule shows.
HRESULT drawRevisionNumber(DmObj* profile, const DmObj* cls, const DocId* doc, bool firstRule,
                           bool secondRule, bool* declined, HWND window, ClientLib* lib);

// The handler of command 4: a dropped list, a named local file, or the
// files the user picks.
HRESULT addCommand(const HandlerCall& call);

// ---- Compound-document references -------------------------------------------------------

// The external-reference context of a document command. One the caller
// attached to the command (+3796) is taken over: the slot is emptied and its
// block freed here, while the references it lists stay with whoever read
// them. Without one the run has an empty context of its own, whose
// references (read from the local file) are freed with it.
class ReferenceContext {
public:
    explicit ReferenceContext(DmCmd* cmd) noexcept;
    ~ReferenceContext();
    ReferenceContext(const ReferenceContext&) = delete;
    ReferenceContext& operator=(const ReferenceContext&) = delete;

    bool ok() const noexcept { return block_ != nullptr; }
    ExternalFileEntry* get() const noexcept { return static_cast<ExternalFileEntry*>(block_); }
    bool given() const noexcept { return given_; }
    // A context was handed in or read from the local file.
    bool present() const noexcept { return given_ || read_; }
    // Reads the references of the local file into the context. A file whose
    // references cannot be read leaves an empty list: the links are handled
    // alone.
    void read(const char* localPath, HWND window);

private:
    void* block_ = nullptr;
    bool given_ = false;
    bool read_ = false;
};

// The references and associated files of a local file that goes to the
// library: the references of the context, when one is present, are
// matched with the links of the tree (new children are added and linked,
// checked-out ones go along); then the associated files the action
// configuration lists are added and linked. Both as the compound mode asks.
void processCompoundReferences(utlVyxList* refresh, ReferenceContext& context, CpDoc* tree, LONG mode, DmCmd* cmd,
                               HWND window, ClientLib* lib);

// ---- Relation types of compound-document links ------------------------------------------

// Relation types and the string naming each.
struct RelationType {
    LONG type;
    UINT nameId;
};
inline constexpr std::array<RelationType, 11> kRelationTypes{{
    {0, 3020}, {1, 3021}, {2, 3022}, {3, 3023}, {4, 3024}, {5, 3025},
    {6, 3026}, {10, 3027}, {20, 3028}, {21, 3029}, {25, 3032},
}};
std::string relationTypeName(LONG type);

// Fields of a link record (CpDoc) that the dialogs show under their own names.
inline constexpr std::size_t kLinkFlags = 500;
inline constexpr std::size_t kLinkScope = 504;
inline constexpr std::size_t kLinkTargetText = 868;       // char[257]
inline constexpr std::size_t kLinkTypeText = 1389;        // char[1791]
inline constexpr std::size_t kLinkParent = 3180;
inline constexpr std::size_t kLinkChild = 3820;
inline constexpr std::size_t kLinkRelationType = 4460;
inline constexpr std::size_t kLinkTargetKind = 4464;
inline constexpr std::size_t kLinkOnlineCount = 4472;
inline constexpr std::size_t kLinkFolder11 = 4476;
inline constexpr std::size_t kLinkFolder13 = 4737;
inline constexpr std::size_t kLinkFolder42 = 4998;

// ---- The link properties dialog (template 3300) ---------------------------------------------

inline constexpr UINT kLinkPropsDialog = 3300;
namespace linkprops {
inline constexpr int kOk = 3301;
inline constexpr int kTabs = 3302;
inline constexpr int kParentNumber = 3313;
inline constexpr int kParentVersion = 3315;
inline constexpr int kParentFile = 3317;
inline constexpr int kChildNumber = 3320;
inline constexpr int kChildVersion = 3322;
inline constexpr int kChildFile = 3324;
inline constexpr int kTargetKind = 3331;
inline constexpr int kRelationType = 3333;
inline constexpr int kLinkFlag = 3334;
inline constexpr int kFollowLatest = 3335;
inline constexpr int kKeepOnline = 3336;
inline constexpr int kOnlineCount = 3337;
inline constexpr int kOnlineSpin = 3338;
inline constexpr int kCarryOn = 3339;
inline constexpr int kTypeNumber = 3352;
inline constexpr int kTypeNumberSpin = 3353;
inline constexpr int kTypeText = 3355;
inline constexpr int kTargetText = 3372;
inline constexpr int kAllCommands = 3392;
inline constexpr int kWithView = 3393;
inline constexpr int kWithCheckout = 3394;
inline constexpr int kWithCopy = 3395;
inline constexpr int kWithPrint = 3396;
inline constexpr int kWithRender = 3397;
inline constexpr int kWithMarkupView = 3398;
inline constexpr int kWithRevise = 3399;
inline constexpr int kCheckoutLabel = 3400;
inline constexpr int kCheckoutMode = 3401;
inline constexpr int kFolderList = 3410;
inline constexpr int kFolderEditLabel = 3411;
inline constexpr int kFolder = 3412;
inline constexpr int kApplyFolder = 3413;
inline constexpr int kOwnFolder = 3414;
inline constexpr int kTypeSixFlag = 3445;
} // namespace linkprops

class LinkPropertiesDialog : public plat::Dialog {
public:
    enum Mode : LONG { kNew = 3, kExisting = 5, kReadOnly = 10 };
    LinkPropertiesDialog(const ClientLib* lib, LONG mode);
    CpDoc link{};   // the dialog's own copy

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onOK() override;

private:
    void placeControls();
    void loadLink();
    void storeLink();
    void showPage(int page);
    void updateForRelationType();
    void enableScopeByRelationType();
    void allCommandsSwitched();
    void fillFolderList();
    void applyFolder();
    void applyMode();
    void enableFolderButtons();
    LONG selectedType() const;
    LONG selectedTargetKind() const;
    bool holdfast() const;
    const ClientLib* lib_;
    LONG mode_;
    int page_ = -1;
};

// ---- The link manager (3000), the several-documents dialog (3200), the relation type (3600)

inline constexpr UINT kCpDocManagerDialog = 3000;
namespace cpdocmgr {
inline constexpr int kList = 3001;
inline constexpr int kDirection = 3003;
inline constexpr int kDepth = 3005;
inline constexpr int kListLinks = 3006;
inline constexpr int kAdd = 3007;
inline constexpr int kDelete = 3008;
inline constexpr int kEdit = 3009;
inline constexpr int kReport = 3010;
inline constexpr int kClose = 3011;
inline constexpr int kNumber = 3041;
inline constexpr int kVersion = 3043;
} // namespace cpdocmgr

class CpDocManagerDialog : public plat::Dialog {
public:
    CpDocManagerDialog(const DocId& doc, DmCmd* cmd, ClientLib* lib);
    ~CpDocManagerDialog() override;
    std::string contextMenu;
    // The listed links, in list order.
    const std::vector<CpDoc>& links() const noexcept { return links_; }

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void fillDepth();
    void enableButtons();
    void listLinks();
    void addLinks();
    void deleteLinks();
    void editLinks();
    LONG direction() const;
    std::vector<int> selectedRows() const;
    DocId doc_;
    DmCmd* cmd_;
    ClientLib* lib_;
    std::vector<CpDoc> links_;
};

inline constexpr UINT kCpDocMultiDialog = 3200;
namespace cpdocmulti {
inline constexpr int kList = 3201;
inline constexpr int kAdd = 3202;
inline constexpr int kRemove = 3203;
} // namespace cpdocmulti

class CpDocMultiDialog : public plat::Dialog {
public:
    CpDocMultiDialog(utlVyxList* docs, DmCmd* cmd, ClientLib* lib);
    std::string contextMenu;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;

private:
    void addLinks();
    void removeLinks();
    // Sends the link with the sub-operation for every document of the
    // dialog as parent, with the chosen documents less every parent so far.
    void sendForEachParent(CpDoc& link, LONG subOperation, utlVyxList* chosen);
    utlVyxList* docs_;
    DmCmd* cmd_;
    ClientLib* lib_;
};

inline constexpr UINT kRelTypeDialog = 3600;
namespace reltype {
inline constexpr int kOk = 3601;
inline constexpr int kCombo = 3603;
} // namespace reltype

class RelationTypeDialog : public plat::Dialog {
public:
    RelationTypeDialog();
    LONG type = 0;

protected:
    bool onInitDialog() override;
    void onCommand(UINT id) override;
};

// A new link of relation type 0 from the document (may be null), as the
// manager and the several-documents dialog start one.
CpDoc newLink(const DocId* parent, LONG libType);

// ---- The property update dialog (template 2450) ---------------------------------------------

inline constexpr UINT kPropertyUpdateDialog = 2450;
namespace propupd {
inline constexpr int kEntries = 2451;
inline constexpr int kAdd = 2452;
inline constexpr int kRemove = 2453;
inline constexpr int kApply = 2454;
inline constexpr int kStatus = 2455;
inline constexpr int kProperty = 2459;
inline constexpr int kOperation = 2461;
inline constexpr int kVersionLabel = 2462;
inline constexpr int kVersionChoice = 2463;
inline constexpr int kNumberLabel = 2464;
inline constexpr int kNumber = 2465;
inline constexpr int kNumberSpin = 2466;
inline constexpr int kValue = 2467;
inline constexpr int kValueChoice = 2468;
inline constexpr int kDate = 2470;
} // namespace propupd

// One property change as it travels in the command record (536 bytes).
struct PropertyChange {
    char achValue[256];
    char achName[260];
    LONG lOperation;        // 0 replace, 1 append, 3 clear
    LONG lVersionChoice;    // Brixom only
    char achVersion[10];
    BYTE pad[2];
};
static_assert(sizeof(PropertyChange) == 536);
inline constexpr std::size_t kMaxPropertyChanges = 10;

class PropertyUpdateDialog : public plat::Dialog {
public:
    PropertyUpdateDialog(utlVyxList* docs, ClientLib* lib, DmCmd* callerCmd);
    ~PropertyUpdateDialog() override;
    bool applied = false;
    // The filled entries, in order.
    std::vector<PropertyChange> entries() const;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void addEntry();
    void removeEntries();
    void apply();
    void setButtonStates();
    void propertyChosen();
    bool brixom() const;
    const ProfileAttr* chosenProperty() const;
    utlVyxList* docs_;
    ClientLib* lib_;
    DmCmd* callerCmd_;
    DmObj* profile_ = nullptr;
    CommandRecord own_;
    int rows_ = 0;
};

// ---- The class selection of an add (template 2600) ----------------------------------------

inline constexpr UINT kAddClassSelectDialog = 2600;
namespace addclass {
inline constexpr int kOk = 2601;
inline constexpr int kClass = 2603;
inline constexpr int kNoFile = 2604;
inline constexpr int kWithFile = 2605;
} // namespace addclass

class AddClassSelectDialog : public plat::Dialog {
public:
    explicit AddClassSelectDialog(ClientLib* lib);
    std::string className;
    bool withoutFile = false;

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    ClientLib* lib_;
};

// ---- The markup selection (template 2800) -------------------------------------------------

inline constexpr UINT kMarkupSelectDialog = 2800;
namespace markupsel {
inline constexpr int kList = 2802;
inline constexpr int kSelect = 2803;
inline constexpr int kFromLibrary = 2804;
inline constexpr int kAddFiles = 2805;
} // namespace markupsel

class MarkupSelectDialog : public plat::Dialog {
public:
    MarkupSelectDialog(utlVyxList* out, const AppIntDoc* doc, ClientLib* lib);

protected:
    bool onInitDialog() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onCommand(UINT id) override;

private:
    void loadList();
    void select();
    void fromLibrary();
    void addFiles();
    utlVyxList* out_;
    const AppIntDoc* doc_;
    ClientLib* lib_;
    std::vector<AppIntDoc> tracked_;
};

} // namespace clcmd
