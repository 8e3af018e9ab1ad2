// client/commands/addcmd.cpp — putting new documents into a library: local
// files (4), a copy of a library document (5), a document without content
// (6), a document from a template (59) and an add for a class the user
// chooses (66). Every add ends in vyxaddcmd_addDocument, which fills the
// profile, draws document and revision numbers, sends the add, deletes the
// local file and runs the follow-up commands. The document and revision
// numbers are shared with the revise command.

#include "client/commands/doccmd.h"
#include "client/commands/doccmdinternal.h"
#include "client/commands/dropcmd.h"
#include "client/commands/macrocmd.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/dutl/dutl.h"
#include "core/util/file.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"

#include <filesystem>
#include <memory>
#include <vector>

using namespace clcmd;

namespace {

// The add options word (command +3828) and the other fields of an add.
constexpr std::size_t kAddOptions = kCmdData1;
// The options word is a set of bits that each entry point prepares before it calls
// vyxaddcmd_addDocument. The entry points clear the bits they do not mean as well as setting their
// own, because one command record can serve several adds in a row.
constexpr DWORD kAddNoFile = 0x1;
constexpr DWORD kAddProfileFilled = 0x2;
constexpr DWORD kAddClassPreset = 0x4;
constexpr DWORD kAddNew = 0x8;
constexpr std::size_t kAddCount = kCmdData2;
constexpr std::size_t kAddSource = kCmdData3;                // DocId of the source document
// This offset and the two below point into the source DocId that starts at kAddSource. Copying a
// whole DocId there therefore also sets the file name and the item ids; subtracting kAddSource
// gives the offset inside a DocId on its own.
constexpr std::size_t kAddSourceFileName = kCmdData3 + 199;
constexpr std::size_t kAddSourceHoldfastItem = kCmdData3 + 468;
constexpr std::size_t kAddSourceBrixomItem = kCmdData3 + 472;
constexpr std::size_t kAddTemplateName = 4480;
constexpr std::size_t kAdNameSize = 65;

// Fields of the class configuration (kind 9).
constexpr std::size_t kAdClassDefaultFolder = 508;
constexpr std::size_t kAdClassRevScheme1 = 1004;
constexpr std::size_t kAdClassRevScheme2 = 1340;
constexpr std::size_t kAdClassAttributes = 504;   // six entries of 40 bytes
constexpr std::size_t kAdClassAttributeSize = 40;
constexpr std::size_t kAdClassFixesBinder = 1412;
constexpr std::size_t kAdClassBinder = 1768;
constexpr std::size_t kAdClassDocType = 2165;
constexpr std::size_t kAdClassMode = 2428;
constexpr std::size_t kAdClassNumberCfg = 2692;
// Follows directly on the 65 bytes of the numbering configuration's name: 2692 + 65 = 2757.
constexpr std::size_t kAdClassNumberAttribute = 2757;
// The same offset as kAdClassFixesBinder. The library type decides which meaning holds: the binder
// flag is read only for a Velcor library, the item type only for a Holdfast one.
constexpr std::size_t kAdClassItemType = 1412;
constexpr DWORD kAdNumberDocuments = 1u << 10;
// The low four bits of a revision scheme word. Zero there means the class draws no number by that
// scheme; a scheme word of 0x203 has kind 3 and also asks for confirmation through 0x200.
constexpr DWORD kAdSchemeKind = 0xF;
constexpr DWORD kAdSchemeConfirm = 0x200;

// Other records.
constexpr std::size_t kAdNumberCfgOptions = 956;     // kind 60: bit 4, the number names the file
constexpr DWORD kAdNumberIsFileName = 0x10;
constexpr std::size_t kAdLibraryEmptyAttribute = 574;   // kind 1
constexpr std::size_t kAdLibraryClassAttribute = 508;
constexpr std::size_t kAdLibraryStateAttribute = 541;
constexpr std::size_t kAdClientTransferOptions = 1352;   // kind 21
constexpr std::size_t kAdClientTransferValue = 1356;
constexpr std::size_t kAdActionWord = 760;               // kind 13
constexpr std::size_t kAdActionCreateWord = 48680;
constexpr std::size_t kAdItemTypeBase = 500;             // kind 37

// Fields of the numbering commands.
constexpr std::size_t kAdNumberClass = 4802;
constexpr std::size_t kAdNumberCfgName = 4737;
constexpr std::size_t kAdNumberCount = 4472;
constexpr std::size_t kAdRevisionClass = 3893;
constexpr std::size_t kAdRevisionRules = 3960;

// Texts and messages.
constexpr UINT kAdStatusAdd = 8146;
constexpr UINT kAdStatusFile = 8140;
constexpr UINT kAdStatusNumber = 8164;
constexpr UINT kAdStatusRevision = 8165;
constexpr UINT kAdStatusNoLifecycle = 8170;
constexpr UINT kAdStatusLifecycle = 8171;
constexpr UINT kAdStatusFolder = 8172;
constexpr UINT kAdStopCreatesText = 10000;
constexpr UINT kAdStopAddsText = 10001;
constexpr UINT kAdQuestionCaption = 102;
constexpr UINT kAdErrorCaption = 2050;
constexpr UINT kAdFilterText = 2600;
constexpr UINT kAdTitleText = 2601;
constexpr HRESULT kAdFileInUse = plat::hresult(0x80044A06);
constexpr HRESULT kAdNoStateForClass = plat::hresult(0x8004510E);
constexpr HRESULT kAdNotPlainFileName = plat::hresult(0x80044A2C);
constexpr DWORD kAdFileBufferSize = 200000;
// The reference context: the document it resolves to, and the kind whose
// label and data name the links of the tree.
constexpr std::size_t kAdContextDocId = 812;
constexpr LONG kAdContextLabelledKind = 16;

// Called once after a whole run of adds rather than by vyxaddcmd_addDocument, so the status
// display is not closed between two documents of the same run.
void addCloseStatus()
{
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
}

// The profile that a handler attaches for its own run, detached and freed
// at the end of the scope; a profile the caller attached stays.
class AddOwnProfile {
public:
    // Leaves profile_ null in two cases, a profile already attached by the caller and a failed
    // allocation, and the destructor then does nothing. A failed allocation is not reported: the
    // command stays without a profile, and the add takes the class from the command's own field.
    AddOwnProfile(DmCmd* cmd, ClientLib* lib) : cmd_(cmd)
    {
        if (cmd->pProfile.get())
            return;
        if (vyxdmobj_ObjectAllocInitialize(&profile_, libraryType(lib), vyxDmObjTypeDocProfile, nullptr) != S_OK)
            return;
        vyxcache_clientCreateBlankDocProfile(profile_, 0, lib);
        cmd->pProfile = plat::Slot<DmObj>::adopt(profile_);
    }
    ~AddOwnProfile()
    {
        if (!profile_)
            return;
        // The command outlives this guard, so its slot has to let go first; freeing first would
        // leave the slot holding a pointer to freed memory.
        cmd_->pProfile.release();
        vyxdmobj_ObjectAllocFree(&profile_);
    }
    // A copy would hold the same pointer and free the profile a second time.
    AddOwnProfile(const AddOwnProfile&) = delete;
    AddOwnProfile& operator=(const AddOwnProfile&) = delete;
    bool attachedHere() const noexcept { return profile_ != nullptr; }

private:
    DmCmd* cmd_;
    DmObj* profile_ = nullptr;
};

void addPresetClass(DmCmd* cmd, const char* className, ClientLib* lib)
{
    // Needs the profile to be in place already, so callers construct AddOwnProfile before this
    // call. Without a class name, or without a profile, the options word stays as it was and the
    // class is left open.
    if (!className || !className[0] || !cmd->pProfile.get())
        return;
    vyxutilcmd_setClassAndStateFromProfile(className, nullptr, cmd->pProfile.get(), lib);
    setWordAt(cmd, kAddOptions, wordAt(cmd, kAddOptions) | kAddProfileFilled | kAddClassPreset);
}

// True means stop: Yes answers the question with an end to the run, and any other answer carries
// on.
bool addAskToStop(HWND window, UINT textId)
{
    return vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_YESNO | plat::MB_ICONQUESTION, kAdQuestionCaption,
                                      textId) == plat::IDYES;
}

} // namespace

namespace clcmd {

// Asks the library for one number of the class's numbering configuration and puts it into the
// profile and, where the configuration says so, into the new file name. An S_OK result alone does
// not prove that a number came: *nothingReturned tells an empty answer apart from a failure, so
// callers look at both.
HRESULT drawDocumentNumber(DmCmd* cmd, DmObj* profile, const DmObj* cls, const std::string& extensionSource,
                           bool* nothingReturned, HWND window, ClientLib* lib)
{
    *nothingReturned = false;
    LONG opened = 0;
    statusText(window, &opened, kVyxStatusAddLine, kAdStatusNumber);
    const std::string cfgName = fieldText(cls, kAdClassNumberCfg, kAdNameSize);
    ObjectRecord numberCfg(libraryType(lib), vyxDmObjTypeDocNumberCfg);
    // A configuration that cannot be read does not stop the draw. The number still goes into the
    // profile, but it cannot name the file, because the option for that is in the unread record.
    const bool cfgRead = numberCfg && readCachedObject(numberCfg.get(), vyxDmObjTypeDocNumberCfg, cfgName, lib);

    CommandRecord number(libraryType(lib), 55);
    if (!number)
        return E_OUTOFMEMORY;
    setFieldText(number.get(), kAdNumberClass, kAdNameSize, std::string(cls->hdr.achName));
    setFieldText(number.get(), kAdNumberCfgName, kAdNameSize, cfgName);
    setWordAt(number.get(), kAdNumberCount, 1);
    setWordAt(number.get(), kCmdData1, wordAt(number.get(), kCmdData1) & ~0x1u);
    utlVyxList numbers{};
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(&numbers, number.get(), nullptr, 1, window, lib);
    const HRESULT libraryError = static_cast<HRESULT>(wordAt(number.get(), kCmdErrorCode));
    // The error code in the command record wins over the return value, since it carries what the
    // library itself reported; the return value counts only when that code is S_OK.
    HRESULT result = libraryError != S_OK ? libraryError : hr;
    if (result == S_OK && numbers.dwNumInList == 0)
        *nothingReturned = true;
    if (result == S_OK && numbers.dwNumInList > 0) {
        const std::string value = fieldText(numbers.pArray.get(), offsetof(DocId, achFileName), kPathSize);
        if (cfgRead && (wordAt(numberCfg.get(), kAdNumberCfgOptions) & kAdNumberIsFileName)) {
            // The number gets the extension of the file it will name. With the number A-100 and a
            // source whose extension comes back as .docx, the name is A-100.docx, while the
            // profile attribute further down gets plain A-100.
            const std::string name = value + dottedExtension(extensionSource);
            // The number comes from the library's numbering and is about to become a file name, so
            // it must pass as a plain one. When refused, the command's new name stays unset, and
            // the changed result also keeps the number out of the profile.
            if (!isSafeFileName(name)) {
                vyxclientdlg_FillOutAndDisplayError(kAdNotPlainFileName, 0, lib, window, name.c_str(), nullptr,
                                                    nullptr, nullptr, nullptr);
                result = kAdNotPlainFileName;
            } else {
                setFieldText(cmd, kCmdNewFileName, kCmdNewFileNameSize, name);
                setWordAt(cmd, kCmdNewFileNameSet, 1);
            }
        }
        if (result == S_OK && profile)
            vyxdmobj_DocProfileSetAttrValue(value.c_str(),
                                            fieldText(cls, kAdClassNumberAttribute, kAdNameSize).c_str(), profile);
    }
    // Every path after the library call comes through here, refused names included, so the
    // returned list is freed exactly once. Leave no return between the call and this line.
    vyxdmobj_DocIdListFree(&numbers);
    return result;
}

// Draws the next revision number by one or both schemes and writes it into the profile. Three
// outcomes have to be told apart: an error code, S_OK with *declined set when the person turned
// the number down, and S_OK with the number stored. doc may be null, as it is for a document that
// does not exist yet.
HRESULT drawRevisionNumber(DmObj* profile, const DmObj* cls, const DocId* doc, bool firstRule,
                           bool secondRule, bool* declined, HWND window, ClientLib* lib)
{
    *declined = false;
    LONG opened = 0;
    statusText(window, &opened, kVyxStatusAddLine, kAdStatusRevision);
    CommandRecord revision(libraryType(lib), 213);
    if (!revision)
        return E_OUTOFMEMORY;
    if (doc)
        std::memcpy(textAt(revision.get(), kCmdDocArea), doc, sizeof *doc);
    // The profile is only lent to this record. No return lies between here and the release below,
    // so the caller still owns the profile whichever way the draw ends.
    revision.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    // One bit for each scheme asked for: the first alone gives 2, the second alone 4, both
    // together 6.
    setWordAt(revision.get(), kAdRevisionRules, (firstRule ? 0x2u : 0u) | (secondRule ? 0x4u : 0u));
    setFieldText(revision.get(), kCmdData1, kAdNameSize, "");
    setFieldText(revision.get(), kAdRevisionClass, kAdNameSize, std::string(cls->hdr.achName));
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, revision.get(), nullptr, 1, window, lib);
    revision.get()->pProfile.release();
    const HRESULT libraryError = static_cast<HRESULT>(wordAt(revision.get(), kCmdErrorCode));
    if (libraryError != S_OK)
        return libraryError;
    if (hr != S_OK)
        return hr;
    // A scheme can demand confirmation only if it was asked for in this call; the confirm bit of
    // the other scheme is ignored.
    const bool confirm = (firstRule && (wordAt(cls, kAdClassRevScheme1) & kAdSchemeConfirm)) ||
                         (secondRule && (wordAt(cls, kAdClassRevScheme2) & kAdSchemeConfirm));
    // The dialog is handed the record's own number field, and the profile is filled from that same
    // field afterwards, so whatever the field holds when the dialog closes is what gets stored.
    if (confirm && vyxutilcmd_cmdDisplayRevNumber(textAt(revision.get(), kCmdData1), 1, window) != S_OK) {
        *declined = true;
        return S_OK;
    }
    // Each entry is a flag word followed by the attribute's name in the remaining 36 bytes. Entry
    // 2, for example, starts at 504 + 2 * 40 = 584 and its name at 588. The first entry with flag
    // 0x2 receives the number, and the search ends there, so a second flagged entry gets nothing.
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t entry = kAdClassAttributes + i * kAdClassAttributeSize;
        if (wordAt(cls, entry) & 0x2) {
            if (profile)
                vyxdmobj_DocProfileSetAttrValue(fieldText(revision.get(), kCmdData1, kAdNameSize).c_str(),
                                                fieldText(cls, entry + 4, kAdClassAttributeSize - 4).c_str(), profile);
            break;
        }
    }
    return S_OK;
}

// The references and associated files of a new document become its links:
// the context resolves to the new document, and a tree that then has
// children is written for it.
static void recordReferences(utlVyxList* refresh, ReferenceContext& context, CpDoc* tree, const DocId& created,
                      LONG compoundMode, DmCmd* cmd, HWND window, ClientLib* lib)
{
    ExternalFileEntry* entry = context.get();
    // The new document's id has to be in the context before the references are processed, because
    // they are resolved against it.
    std::memcpy(reinterpret_cast<BYTE*>(entry) + kAdContextDocId, &created, sizeof created);
    processCompoundReferences(refresh, context, tree, compoundMode, cmd, window, lib);
    if (entry->fileType == kAdContextLabelledKind) {
        setFieldText(tree, offsetof(CpDoc, achRelationType), sizeof tree->achRelationType,
                     fieldText(entry, offsetof(ExternalFileEntry, logicalName), sizeof entry->logicalName));
        setFieldText(tree, offsetof(CpDoc, achLinkProperty), sizeof tree->achLinkProperty,
                     fieldText(entry, offsetof(ExternalFileEntry, schemaUri), sizeof entry->schemaUri));
    }
    // Without children there is no link to record, so the library is not called.
    if (cpdocChildCount(tree) == 0)
        return;
    CommandRecord write(libraryType(lib), 216);
    if (!write)
        return;
    // The tree is lent in the same way as the profile in drawRevisionNumber: it goes in for the
    // one call and is released straight after, before the record goes out of scope.
    write.get()->pCpDoc = plat::Slot<DmObj>::adopt(reinterpret_cast<DmObj*>(tree));
    vyxlbcmd_cmdProcessDocumentDataCmd(&created, write.get(), 5, 0, 0, 1, window, lib);
    write.get()->pCpDoc.release();
}

// A named file that is not there: said so (a silent caller, such as a
// script, reads it from the command's error record), and nothing is added.
static HRESULT fileNotFound(DmCmd* cmd, const std::string& file, HWND window, ClientLib* lib)
{
    constexpr HRESULT kFileNotFound = plat::hresult(0x80044B01);
    vyxdmerror_formatArgs(reinterpret_cast<VyxErrorBlock*>(cmd->errorDesc), kFileNotFound, file.c_str());
    if (!isSilent(cmd))
        vyxclientdlg_FillOutAndDisplayError(kFileNotFound, 0, lib, window, file.c_str(), nullptr, nullptr, nullptr,
                                            nullptr);
    return kFileNotFound;
}

// Picks the way of adding from what the command carries, in a fixed order: dropped items first,
// then a named file that exists, then a named file that does not, which is an error. With no file
// named, a silent command fails, because the last choice is a file selection that needs a person
// to answer it.
HRESULT addCommand(const HandlerCall& call)
{
    if (wordAt(call.cmd, kCmdDropItems) != 0) {
        // Dropped items are added by the drop handling. A list that is no
        // longer there is refused there.
        const auto* dropped = reinterpret_cast<const plat::Slot<VyxDragDropEvent>*>(textAt(call.cmd, kCmdDropItems));
        return vyxdropcmd_cmdAddDropped(call.refresh, call.cmd, dropped->get(), call.window, call.lib);
    }
    const std::string file = fieldText(call.cmd, kDmCmdLocalFile, kPathSize);
    if (!file.empty() && vyxutil_fileDoesFileExist(file.c_str()) == 1)
        return vyxaddcmd_cmdAddFile(call.refresh, call.cmd, call.window, call.lib);
    if (!file.empty())
        return fileNotFound(call.cmd, file, call.window, call.lib);
    if (cmdFlags(call.cmd) & flag::kSilent)
        return E_FAIL;
    return vyxaddcmd_cmdAddFiles(call.refresh, call.cmd, nullptr, call.window, call.lib);
}

} // namespace clcmd

// Carries one document through numbered steps that share the command, the profile and the class
// record. A step that fails does not return; it calls end, which makes the later steps skip
// themselves so that the cleanup in step 21 always runs. newId may be null and is filled only
// after a successful add. Bit 0 of compoundMode decides whether the references of the local file
// are read. A null command or library fails before anything is allocated.
HRESULT vyxaddcmd_addDocument(utlVyxList* refresh, DocId* newId, DmCmd* cmd, LONG compoundMode, HWND parent,
                              ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxaddcmd_addDocument");
    if (!cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const LONG type = libraryType(lib);
    const LONG cmdId = cmd->cmdId;
    DmObj* profile = cmd->pProfile.get();
    LONG opened = 0;

    // 1. The tree, the class configuration and the reference context.
    DmObj* tree = nullptr;
    vyxdmobj_ObjectAllocInitialize(&tree, type, vyxDmObjTypeCpDocLink, nullptr);
    // Tells apart who put the tree into the command. A tree of the caller stays attached and is
    // the one used; the tree allocated here is then merely freed at the end.
    const bool treeAttachedHere = tree && !cmd->pCpDoc.get();
    if (treeAttachedHere)
        cmd->pCpDoc = plat::Slot<DmObj>::adopt(tree);
    ObjectRecord cls(type, vyxDmObjTypeClassCfg);
    ReferenceContext context(cmd);
    HRESULT result = S_OK;
    const std::string local = fieldText(cmd, kDmCmdLocalFile, kPathSize);
    const std::string sourceName = fieldText(cmd, kAddSourceFileName, kPathSize);
    bool hasFile = false;
    bool finished = false;

    // Use this instead of return in the steps below. A direct return would leave the command
    // holding the tree allocated above and would leak it.
    const auto end = [&](HRESULT hr) {
        result = hr;
        finished = true;
    };

    // 2. Whether a content file travels.
    if (!(wordAt(cmd, kAddOptions) & kAddNoFile) && cmdId == 4) {
        // The exclusive check fails both for a missing file and for one held open elsewhere, so a
        // second check separates the two and each gets its own message.
        if (vyxutil_fileExistsAndHaveExclusive(local.c_str()) != S_OK) {
            if (vyxutil_fileDoesFileExist(local.c_str()) != 1) {
                end(fileNotFound(cmd, local, window, lib));
            } else {
                // The message's text id is the low half of the error code: 0x80044A06 & 0xFFFF is
                // 0x4A06, or 18950.
                vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, kAdErrorCaption,
                                           static_cast<UINT>(kAdFileInUse & 0xFFFF), local.c_str());
                end(E_FAIL);
            }
        } else {
            hasFile = true;
        }
    } else if (cmdId == 5 || cmdId == 59) {
        // These commands take their content from a library document, not from disk. A source
        // without a file name has no content, and the new document then gets none either.
        hasFile = !sourceName.empty();
    }

    // 3. Status; the binder of a Velcor profile starts empty.
    if (!finished) {
        statusText(window, &opened, kVyxStatusSetText, kAdStatusAdd);
        if (!local.empty())
            statusText(window, &opened, kVyxStatusAddLine, kAdStatusFile, local.c_str());
        if (type == vyxLibTypeVelcorDoc && profile)
            vyxdmobj_DocProfileSetAttrValue("", "BinderId", profile);
    }

    // 4. Template values.
    const std::string templateName = fieldText(cmd, kAddTemplateName, kAdNameSize);
    // Runs once, before the loop. Inside it, a form that comes back would have the template's
    // values merged again over the fields the person had just edited.
    if (!finished && !templateName.empty() && profile) {
        ObjectRecord docTemplate(type, vyxDmObjTypeDocTemplateCfg);
        if (docTemplate && readCachedObject(docTemplate.get(), vyxDmObjTypeDocTemplateCfg, templateName, lib))
            vyxdmobj_DocProfileSetFromDocTemplate(profile, docTemplate.get(), vyxProfileMergeIntoEmpty);
    }

    // 5 to 14, once more for each add whose server was not reached: the
    // add has told so, and the form comes back as the person left it, so
    // that what was typed is not lost; its OK adds once more (the server
    // back, say), Cancel gives it up. A server that was reached but did not
    // answer may have added the document, and is not asked again.
    bool formShown = false;
    bool referencesRead = false;
    bool newNameAsked = false;
    bool numberNamesFile = false;   // the number drawn names the file: no new name is asked
    // A repeated pass sets kAddProfileFilled for its own purposes. The word as the caller gave it
    // is kept so that this one bit can be put back after the loop.
    const DWORD optionsAsGiven = wordAt(cmd, kAddOptions);
    for (;;) {
        // 5. The profile form.
        if (!finished && (isInteractive(cmd) || profileFormAsked(cmd))) {
            // When the caller wants no id back, the form works on the command's own document area.
            auto* formDoc = newId ? newId : reinterpret_cast<DocId*>(textAt(cmd, kCmdDocArea));
            const std::string action = fieldText(cmd, kCmdActionName, kAdNameSize);
            const HRESULT form = vyxclientdlg_cmdProcess(formDoc, profile, cmdId, cmd, action.c_str(), lib, window);
            formShown = true;
            if (form != S_OK)
                end(form);
            // The person can switch the references on or off in the form, so bit 0 is taken afresh
            // from the command and the other bits stay. Mode 7 with the option clear becomes 6 and
            // no references are read; mode 0 with it set becomes 1. This must precede step 6,
            // which tests the bit.
            compoundMode = (compoundMode & ~1) | static_cast<LONG>(actionOptions3(cmd) & 0x1);
        }

        // 6. References of the local file.
        if (!finished && hasFile && !context.given() && (compoundMode & 1) && !referencesRead) {
            context.read(local.c_str(), window);
            referencesRead = true;
        }

        // 7. The class and its lifecycle.
        std::string className;
        if (!finished && profile) {
            char classBuffer[257] = {};
            char stateBuffer[257] = {};
            vyxutilcmd_readClassAndStateFromProfile(classBuffer, stateBuffer, profile, lib);
            className = classBuffer;
            // The profile's class comes first; the class named in the command stands in only when
            // the profile has none.
            if (className.empty())
                className = fieldText(cmd, kCmdClassName, kAdNameSize);
            const bool classRead = cls && readCachedObject(cls.get(), vyxDmObjTypeClassCfg, className, lib);
            const bool interactive = isInteractive(cmd) || profileFormAsked(cmd);
            // Mode bits 0x7 at zero mean that the class has no lifecycle, so somebody has to
            // choose the starting state. The check applies only where the form is part of the add;
            // other callers leave a missing state to the library.
            if (classRead && (wordAt(cls.get(), kAdClassMode) & 0x7) == 0 && interactive && !stateBuffer[0]) {
                vyxclientdlg_FillOutAndDisplayError(kAdNoStateForClass, 0, lib, window, className.c_str(), nullptr,
                                                    nullptr, nullptr, nullptr);
                end(kAdNoStateForClass);
            }
        } else if (!finished) {
            className = fieldText(cmd, kCmdClassName, kAdNameSize);
            if (cls)
                readCachedObject(cls.get(), vyxDmObjTypeClassCfg, className, lib);
        }
        const DmObj* clsCfg = cls.get();

        // 8. The document number.
        if (!finished && clsCfg && (actionOptions2(cmd) & 0x40) &&
            (wordAt(clsCfg, kAdClassMode) & kAdNumberDocuments) &&
            !fieldText(clsCfg, kAdClassNumberCfg, kAdNameSize).empty()) {
            bool nothing = false;
            // The extension comes from the source document's file name if there is one, otherwise
            // from the local file, so a number that names the file keeps the type of the content.
            const HRESULT hr = drawDocumentNumber(cmd, profile, clsCfg, sourceName.empty() ? local : sourceName,
                                                  &nothing, window, lib);
            if (hr != S_OK || nothing)
                end(hr);
            numberNamesFile = wordAt(cmd, kCmdNewFileNameSet) == 1;
            // The request is cleared once the number is drawn. If the server is then not reached
            // and the form comes back, the next pass keeps this number instead of using up
            // another.
            setWordAt(cmd, kCmdActionOptions2, actionOptions2(cmd) & ~0x40u);
        }

        // 9. The revision number.
        if (!finished && clsCfg) {
            // Both sides have to agree: the action asks for the number, and the class has a scheme
            // of that kind. A scheme word of 0x200 alone has kind 0, so nothing is drawn even
            // though its confirm bit is set.
            const bool first = (actionOptions2(cmd) & 0x10) && (wordAt(clsCfg, kAdClassRevScheme1) & kAdSchemeKind);
            const bool second = (actionOptions2(cmd) & 0x20) && (wordAt(clsCfg, kAdClassRevScheme2) & kAdSchemeKind);
            if (first || second) {
                bool declined = false;
                const HRESULT hr = drawRevisionNumber(profile, clsCfg, nullptr, first, second, &declined, window, lib);
                if (hr != S_OK)
                    end(hr);
                else if (declined)
                    end(E_FAIL);
            }
        }

        // 10. A new file name.
        if (!finished && hasFile && !numberNamesFile && (actionOptions(cmd) & action::kAskNewFileName) &&
            !newNameAsked) {
            // Set before the dialog opens, so a cancelled question also counts as asked and does
            // not return with a repeated form.
            newNameAsked = true;
            const std::string proposal =
                !local.empty() ? std::filesystem::path(local).filename().string() : sourceName;
            // Emptied first so that a name left from an earlier file cannot pass for the person's
            // answer. Cancelling or leaving the field empty does not end the add; the new name is
            // simply not marked as set.
            setFieldText(cmd, kCmdNewFileName, kCmdNewFileNameSize, "");
            if (vyxutilcmd_cmdGetNewFileName(textAt(cmd, kCmdNewFileName), proposal.c_str(), window) == S_OK &&
                !fieldText(cmd, kCmdNewFileName, kCmdNewFileNameSize).empty()) {
                if (!isSafeFileName(fieldText(cmd, kCmdNewFileName, kCmdNewFileNameSize))) {
                    vyxclientdlg_FillOutAndDisplayError(kAdNotPlainFileName, 0, lib, window,
                                                        fieldText(cmd, kCmdNewFileName, kCmdNewFileNameSize).c_str(),
                                                        nullptr, nullptr, nullptr, nullptr);
                    end(kAdNotPlainFileName);
                } else {
                    setWordAt(cmd, kCmdNewFileNameSet, 1);
                }
            }
        }

        // 11. Velcor: the document type and the binder.
        if (!finished && type == vyxLibTypeVelcorDoc && profile && clsCfg) {
            char docType[257] = {};
            vyxdmobj_DocProfileGetAttrValue(docType, sizeof docType, "DocumentType", profile);
            // An empty document type is filled from the class's configured type, or from the class
            // name when there is none. A type already in the profile is left alone.
            if (!docType[0]) {
                std::string fallback = fieldText(clsCfg, kAdClassDocType, 257);
                vyxdmobj_DocProfileSetAttrValue(fallback.empty() ? className.c_str() : fallback.c_str(), "DocumentType",
                                                profile);
            }
            char binder[101] = {};
            vyxdmobj_DocProfileGetAttrValue(binder, sizeof binder, "BinderId", profile);
            // The profile's binder is only a starting value: a class that fixes its binder
            // replaces it, even where the person entered another one.
            std::string chosen = binder;
            if (wordAt(clsCfg, kAdClassFixesBinder) & 0x1)
                chosen = fieldText(clsCfg, kAdClassBinder, 100);
            // The cabinet and binder selection belongs to the folder commands;
            // without it an empty binder is left to the library to refuse.
            if (chosen.empty())
                plat::tracef(trace(), plat::kTraceError, "The document has no binder.");
            vyxdmobj_DocProfileSetAttrValue(chosen.c_str(), "BinderId", profile);
        }

        // 12, 13. The command's add fields.
        if (!finished) {
            setWordAt(cmd, kDmCmdCpDocCmdId, 4);
            const bool noLifecycle = clsCfg && (wordAt(clsCfg, kAdClassMode) & 0x7) == 0;
            const bool classFolder = clsCfg && !fieldText(clsCfg, kAdClassDefaultFolder, kAdNameSize).empty();
            // Both marks are written as 0 too, not only as 1. The same command record serves file
            // after file, and a mark left from the previous document's class would otherwise apply
            // to this one.
            setWordAt(cmd, kCmdNoLifecycle, noLifecycle ? 1 : 0);
            setWordAt(cmd, kCmdClassFolder, classFolder ? 1 : 0);
            statusText(window, &opened, kVyxStatusSetText, kAdStatusAdd);
            statusText(window, &opened, kVyxStatusAddLine, noLifecycle ? kAdStatusNoLifecycle : kAdStatusLifecycle);
            if (classFolder)
                statusText(window, &opened, kVyxStatusAddLine, kAdStatusFolder);
            setFieldText(cmd, kCmdClassName, kAdNameSize, className);

            // If either record cannot be read, the transfer fields keep the values the command
            // came with and the add goes on.
            ObjectRecord library(type, vyxDmObjTypeLibCfg);
            ObjectRecord client(type, vyxDmObjTypeClientCfg);
            if (library && client &&
                vyxdsktpcmd_clientLibraryGetLibAndClientCfg(library.get(), client.get(), lib, nullptr) == S_OK) {
                setWordAt(cmd, kCmdTransferOption, wordAt(client.get(), kAdClientTransferOptions) & 0x1);
                setWordAt(cmd, kCmdTransferValue, wordAt(client.get(), kAdClientTransferValue));
                const std::string empty = fieldText(library.get(), kAdLibraryEmptyAttribute, 33);
                // The library configuration may name one attribute that new documents have to
                // start without. It is blanked after the form, so a value typed or copied into it
                // does not reach the library.
                if (!empty.empty() && profile)
                    vyxdmobj_DocProfileSetAttrValue("", empty.c_str(), profile);
            }
        }

        // 14. The add.
        if (!finished) {
            // A silent command passes 0 where others pass 1. As in the number draws, the outcome
            // comes in two parts, the return value and the error code in the record, and the
            // record's code is preferred where both are set.
            const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd, nullptr,
                                                              (cmdFlags(cmd) & flag::kSilent) ? 0 : 1, window, lib);
            const HRESULT libraryError = static_cast<HRESULT>(wordAt(cmd, kCmdErrorCode));
            // A file moved or deleted while the form was open fails its
            // upload before the library is asked, which tells nothing.
            if (libraryError == S_OK && hr != S_OK && hasFile && vyxutil_fileDoesFileExist(local.c_str()) != 1)
                end(fileNotFound(cmd, local, window, lib));
            else if (libraryError != S_OK || hr != S_OK)
                end(libraryError != S_OK ? libraryError : hr);
        }

        // Success leaves the loop, and so does a failure without a form, since nobody could press
        // OK again. The unreached server may have been noticed by an earlier step than the add
        // itself, such as a number draw; the form comes back for that as well.
        if (!finished || !formShown || !serverNotReached(result))
            break;
        // The profile holds the class and the values the person chose: the
        // form comes back with them.
        finished = false;
        result = S_OK;
        // The old error code has to go, because step 14 reads this field after the next attempt
        // and could take it for a new failure. The filled mark set below it belongs to the values
        // the person already entered.
        setWordAt(cmd, kCmdErrorCode, 0);
        setWordAt(cmd, kAddOptions, wordAt(cmd, kAddOptions) | kAddProfileFilled);
    }
    // Puts only kAddProfileFilled back to what the caller gave; other bits of the word keep
    // changes made during the add.
    setWordAt(cmd, kAddOptions, (wordAt(cmd, kAddOptions) & ~kAddProfileFilled) | (optionsAsGiven & kAddProfileFilled));

    if (!finished) {
        // 15. The new document.
        auto* added = reinterpret_cast<DocId*>(textAt(cmd, kCmdDocArea));
        // Row flag 0x2 marks a document without content. It is written both ways because the area
        // may still hold the flag of an earlier document added with the same command.
        if (wordAt(cmd, kAddOptions) & kAddNoFile)
            added->dwRowFlags |= 0x2;
        else
            added->dwRowFlags &= ~0x2u;
        const bool newHasFile = hasFile && !(added->dwRowFlags & 0x2);
        if (actionOptions2(cmd) & 0x1)
            vyxutilcmd_cmdDisplayDmCmdConfirmation(added, 4, window);
        if (newId)
            std::memcpy(newId, added, sizeof *added);
        // A copy, because the steps below are also handed the command whose document area this is;
        // they need an id that stays put even if that area is written again.
        const DocId created = *added;

        // 16. Follow-ups.
        runFollowUps(kAddFollowUps.data(), kAddFollowUps.size(), created, cmd, newHasFile, window, lib);

        // 17. The references recorded for the new document.
        if (auto* links = reinterpret_cast<CpDoc*>(cmd->pCpDoc.get()); context.present() && context.ok() && links)
            recordReferences(refresh, context, links, created, compoundMode, cmd, window, lib);

        // 18. The local file.
        if (newHasFile && cmdId == 4)
            removeLocalCopy(local.c_str(), cmd);

        // 19. The refresh list.
        addToRefresh(refresh, created, cmd->pCpDoc.get());

        // 20. Launch option or records declaration.
        LONG next = 0;
        // set and clear are changes to the flags of the adding command, applied when the follow-up
        // command is built below. next at 0 means that nothing follows.
        DWORD set = 0;
        DWORD clear = 0;
        const DWORD options3 = actionOptions3(cmd);
        // The launch question goes first and hides the other choice: with 0x100 set, bits 9 to 11
        // are not looked at. The person may also leave next at 0.
        if (options3 & 0x100) {
            vyxutilcmd_cmdGetLaunchOption(&next, window);
            set = flag::kPerDocument;
            clear = flag::kWholeList;
        } else if ((options3 >> 9) & 0x7) {
            // The three bits from bit 9 form a small number. 0x200 gives 1 and leads to command
            // 72; 0x400 gives 2 and, like the other values up to 7, leads to command 65.
            next = ((options3 >> 9) & 0x7) == 1 ? 72 : 65;
            set = flag::kPerDocument | flag::kWholeList;
        }
        if (next != 0) {
            CommandRecord follow(type, next);
            if (follow) {
                setWordAt(follow.get(), kCmdFlags, (cmdFlags(cmd) & ~clear) | set);
                // The follow-up is a command of its own run with its own dialogs and messages, so
                // it is made interactive even when the add that starts it was not.
                setCmdFlags(follow.get(),
                            flag::kInteractive | flag::kFromMenu | flag::kValidate | flag::kStatusWindow |
                                flag::kShowErrors,
                            flag::kLibraryOption1 | flag::kLibraryOption2 | flag::kLibraryOption3);
                utlVyxList one{};
                vyxdmobj_DocIdListAddObject(&one, &created);
                vyxutilcmd_dmcmdSetVyxCommandData(follow.get(), &one, lib);
                // The outcome is deliberately not stored in result: the document has been added by
                // now, and a follow-up that fails or is cancelled does not change that.
                vyxmaincmd_cmdProcess(&one, follow.get(), nullptr, window, lib);
                vyxdmobj_DocIdListFree(&one);
            }
        }
        result = S_OK;
    }

    // 21. What was attached here goes.
    if (treeAttachedHere)
        cmd->pCpDoc.release();
    // The slot was released just above if it held this tree, so the tree has a single owner when
    // it is freed. This also covers a tree that was allocated but never attached.
    if (tree) {
        vyxdmobj_ObjectFree(tree);
        vyxdmobj_ObjectAllocFree(&tree);
    }
    plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(result));
    return result;
}

// Adds the one file named in the command. A file that is missing or held open elsewhere fails here
// without a message, before the options word is touched.
HRESULT vyxaddcmd_cmdAddFile(utlVyxList* refresh, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxaddcmd_cmdAddFile");
    if (!cmd || !lib)
        return E_FAIL;
    const std::string local = fieldText(cmd, kDmCmdLocalFile, kPathSize);
    if (vyxutil_fileExistsAndHaveExclusive(local.c_str()) != S_OK)
        return E_FAIL;
    setWordAt(cmd, kAddOptions, wordAt(cmd, kAddOptions) & ~kAddNoFile);
    // The marks about a filled profile and a preset class describe a profile the caller attached.
    // Without one they would be wrong for the blank profile that follows. The test has to come
    // before AddOwnProfile, which attaches a profile and would make it fail.
    if (!cmd->pProfile.get())
        setWordAt(cmd, kAddOptions, (wordAt(cmd, kAddOptions) & ~(kAddProfileFilled | kAddClassPreset)) | kAddNew);
    AddOwnProfile profile(cmd, lib);
    // A silent add starts with mode 0 and so reads no references from the file; otherwise 7 has
    // bit 0 set and they are read.
    const LONG mode = (cmdFlags(cmd) & flag::kSilent) ? 0 : 7;
    return vyxaddcmd_addDocument(refresh, nullptr, cmd, mode, parent, lib);
}

// Lets the person choose files and adds them one after another with the same command and profile.
// Choosing nothing is no error and returns S_OK; otherwise the result is that of the last file
// tried, so an earlier failure can be followed by S_OK.
HRESULT vyxaddcmd_cmdAddFiles(utlVyxList* refresh, DmCmd* cmd, const char* presetClassName, HWND parent,
                              ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxaddcmd_cmdAddFiles");
    if (!cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    // Told before the person chooses a file that no class would take it.
    if ((!presetClassName || !presetClassName[0]) && noClassTakesAnAdd(lib, window))
        return E_ACCESSDENIED;
    // Clears the marks for no file, filled profile and preset class in one go. addPresetClass sets
    // the last two again if a class was given, so it has to come after this line.
    setWordAt(cmd, kAddOptions, (wordAt(cmd, kAddOptions) & ~0x7u) | kAddNew);
    AddOwnProfile profile(cmd, lib);
    addPresetClass(cmd, presetClassName, lib);

    std::vector<char> buffer;
    // If memory is short, the buffer shrinks by a third at each try: 200000, 133333, 88888 and so
    // on. The size ends at 0 by integer division, so the loop terminates, and an empty buffer then
    // means that even the smallest try failed.
    for (DWORD size = kAdFileBufferSize; size > 0 && buffer.empty(); size = size * 2 / 3) {
        try {
            buffer.assign(size, '\0');
        } catch (const std::bad_alloc&) {
            buffer.clear();
        }
    }
    if (buffer.empty())
        return E_OUTOFMEMORY;
    char folder[kPathSize] = {};
    if (vyxutilcmd_inifileGetLastDirectoryByCmdId(folder, 4, 1) != S_OK || !folder[0])
        vyxutil_utlSafeStrcpy(folder, sizeof folder, std::filesystem::current_path().string().c_str());
    // The buffer works in both directions: it goes in with the folder to start in and comes back
    // with the chosen names separated by bars.
    vyxutil_utlSafeStrcpy(buffer.data(), buffer.size(), folder);
    const std::string title = rscText(kAdTitleText);
    const std::string filter = rscText(kAdFilterText);
    const int count = vyxdutl_fileMultiFileOpen(buffer.data(), static_cast<DWORD>(buffer.size()), title.c_str(),
                                                filter.c_str(), 0, 1, "|", window);
    HRESULT result = S_OK;
    std::string names(buffer.data(), strnlen(buffer.data(), buffer.size()));
    for (int i = 0; i < count; ++i) {
        const std::size_t bar = names.find('|');
        // Takes one name off the front on each turn. From "C:\in\a.txt | C:\in\b.txt" the first
        // turn gets C:\in\a.txt after trimming and leaves the rest; on the last name no bar is
        // found, so substr takes everything and names becomes empty.
        std::string name = names.substr(0, bar);
        names = bar == std::string::npos ? std::string() : names.substr(bar + 1);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(0, 1);
        // An empty name ends the run even if count promised more, so an add without a file name is
        // never started.
        if (name.empty())
            break;
        setFieldText(cmd, kDmCmdLocalFile, kPathSize, name);
        result = vyxaddcmd_addDocument(refresh, nullptr, cmd, 7, window, lib);
        // Added from the menu, it goes where the person is in the tree.
        if (result == S_OK)
            fileIntoSelectedFolder(refresh, reinterpret_cast<const DocId*>(textAt(cmd, kCmdDocArea)), window, lib);
        // The question comes only while files remain; after the last one there is nothing left to
        // stop.
        if (result == 2 && i + 1 < count && addAskToStop(window, kAdStopAddsText))
            break;
        // The profile now holds the values of the file just handled, so the next form starts from
        // them. The preset mark is dropped because it applied to the first file only.
        setWordAt(cmd, kAddOptions, (wordAt(cmd, kAddOptions) & ~kAddClassPreset) | kAddProfileFilled | kAddNew);
        char last[kPathSize] = {};
        vyxutil_utlSafeStrcpy(last, sizeof last, std::filesystem::path(name).parent_path().string().c_str());
        // The last argument gives the direction: 1 reads the remembered folder, as above, and 0
        // stores this one, so the next selection opens where this file was.
        vyxutilcmd_inifileGetLastDirectoryByCmdId(last, 4, 0);
    }
    addCloseStatus();
    return result;
}

// Adds documents that have no content. The number of documents is not an argument: the count in
// the command starts at 1 and is read again after each add, so a higher one entered during the add
// makes the loop go round again.
HRESULT vyxaddcmd_cmdCreate(utlVyxList* refresh, DmCmd* cmd, const char* presetClassName, HWND parent,
                            ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxaddcmd_cmdCreate");
    if (!cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    // A silent caller skips this check because it could open a message; the library still decides
    // on the add itself.
    if ((!presetClassName || !presetClassName[0]) && !isSilent(cmd) && noClassTakesAnAdd(lib, window))
        return E_ACCESSDENIED;
    setWordAt(cmd, kAddOptions, (wordAt(cmd, kAddOptions) & ~(kAddProfileFilled | kAddClassPreset)) | kAddNoFile |
                                    kAddNew);
    setWordAt(cmd, kAddCount, 1);
    setFieldText(cmd, kDmCmdLocalFile, kPathSize, "");
    AddOwnProfile profile(cmd, lib);
    addPresetClass(cmd, presetClassName, lib);
    HRESULT result = S_OK;
    while (static_cast<LONG>(wordAt(cmd, kAddCount)) > 0) {
        setFieldText(cmd, kDmCmdLocalFile, kPathSize, "");
        result = vyxaddcmd_addDocument(refresh, nullptr, cmd, 0, window, lib);
        const LONG left = static_cast<LONG>(wordAt(cmd, kAddCount));
        if (result == 2 && left > 1 && addAskToStop(window, kAdStopCreatesText))
            break;
        // From the second document on, the shared profile already carries the values of the first.
        setWordAt(cmd, kAddOptions, wordAt(cmd, kAddOptions) | kAddProfileFilled);
        // Caps what is left before counting down. A count of 3 becomes 2; a count of 250 becomes
        // 99, which together with the document just handled makes 100 in one run. A count of 1
        // becomes 0 and ends the loop.
        setWordAt(cmd, kAddCount, static_cast<DWORD>(std::min<LONG>(left, 100) - 1));
    }
    addCloseStatus();
    return result;
}

// Makes a new document from a library document, starting from the source's own profile. The
// profile is read into a record owned here and lent to the command for the add only; if it cannot
// be read, the command is left unchanged and the error is returned.
HRESULT vyxaddcmd_cmdAddFromDocument(utlVyxList* refresh, const DocId* source, DmCmd* cmd, HWND parent,
                                     ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxaddcmd_cmdAddFromDocument");
    if (!cmd || !lib || !source)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    DmObj* profile = nullptr;
    if (vyxdmobj_ObjectAllocInitialize(&profile, libraryType(lib), vyxDmObjTypeDocProfile, nullptr) != S_OK)
        return E_OUTOFMEMORY;
    HRESULT result = vyxutilcmd_getDocumentData(source, nullptr, nullptr, profile, nullptr, window, lib);
    if (result == S_OK) {
        setWordAt(cmd, kAddOptions, (wordAt(cmd, kAddOptions) & ~(kAddNoFile | kAddClassPreset)) | kAddProfileFilled |
                                        kAddNew);
        // Copying the whole id also fills the source file name, which vyxaddcmd_addDocument reads
        // to decide whether the new document has content.
        std::memcpy(textAt(cmd, kAddSource), source, sizeof *source);
        setFieldText(cmd, kDmCmdLocalFile, kPathSize, "");
        cmd->pProfile = plat::Slot<DmObj>::adopt(profile);
        vyxdmobj_DocProfileSetApplyFlag(profile, 0, 1);
        result = vyxaddcmd_addDocument(refresh, nullptr, cmd, 0, window, lib);
        cmd->pProfile.release();
    }
    // Reached on both paths. After an add the slot has already been released, so the profile is
    // freed once and the command keeps no pointer to it.
    vyxdmobj_ObjectAllocFree(&profile);
    return result;
}

namespace {

// The class of a template without a source document: the template value of
// the library's class attribute (by its name or display name).
std::string addTemplateClass(const DmObj* docTemplate, ClientLib* lib)
{
    ObjectRecord library(libraryType(lib), vyxDmObjTypeLibCfg);
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (!library || !client ||
        vyxdsktpcmd_clientLibraryGetLibAndClientCfg(library.get(), client.get(), lib, nullptr) != S_OK)
        return {};
    const std::string attribute = fieldText(library.get(), kAdLibraryClassAttribute, 33);
    // The internal name stands in for the display name until a blank profile gives the real one,
    // so the comparison below still works if that profile cannot be made.
    std::string display = attribute;
    DmObj* blank = nullptr;
    if (vyxdmobj_ObjectAllocInitialize(&blank, libraryType(lib), vyxDmObjTypeDocProfile, nullptr) == S_OK) {
        vyxcache_clientCreateBlankDocProfile(blank, 0, lib);
        ProfileAttr* attr = nullptr;
        if (vyxdmobj_DocProfileGetAttrPtr(&attr, attribute.c_str(), blank) == S_OK && attr)
            display = attr->achDisplayName;
        vyxdmobj_ObjectAllocFree(&blank);
    }
    // The values lie in pairs, the attribute name and then its text, each kDocTemplateTextSize
    // long; hence the step of two sizes per pair. The first pair that matches wins, and no match
    // gives an empty class.
    for (std::size_t i = 0; i < kDocTemplateValueCount; ++i) {
        const std::size_t entry = kDocTemplateValues + i * 2 * kDocTemplateTextSize;
        const std::string name = fieldText(docTemplate, entry, kDocTemplateTextSize);
        if (!name.empty() && (equalsIgnoringCase(name, attribute) || equalsIgnoringCase(name, display)))
            return fieldText(docTemplate, entry + kDocTemplateTextSize, kDocTemplateTextSize);
    }
    return {};
}

} // namespace

// Works in two ways, depending on the second argument. Without a source document the template only
// supplies a class and values, and the add by class takes over. With one, the library first
// completes the source's id, and then the document is added with the source's content.
HRESULT vyxaddcmd_cmdAddFromTemplate(DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxaddcmd_cmdAddFromTemplate");
    const std::string templateName = cmd ? fieldText(cmd, kCmdArgument1, kCmdArgumentSize) : std::string();
    if (!cmd || !lib || templateName.empty())
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const LONG type = libraryType(lib);
    ObjectRecord docTemplate(type, vyxDmObjTypeDocTemplateCfg);
    if (!docTemplate || !readCachedObject(docTemplate.get(), vyxDmObjTypeDocTemplateCfg, templateName, lib))
        return S_OK;
    const std::string sourceText = fieldText(cmd, kCmdArgument2, kCmdArgumentSize);
    if (sourceText.empty()) {
        // May be empty when the template has no value for the class; vyxaddcmd_cmdAddByClass then
        // asks the person. The template name goes along in the command, where step 4 of the add
        // picks it up.
        setFieldText(cmd, kCmdClassName, kAdNameSize, addTemplateClass(docTemplate.get(), lib));
        setFieldText(cmd, kAddTemplateName, kAdNameSize, templateName);
        cmd->cmdId = 66;
        vyxaddcmd_cmdAddByClass(nullptr, cmd, window, lib);
        return S_OK;
    }
    setFieldText(cmd, kAddTemplateName, kAdNameSize, templateName);
    setWordAt(cmd, kAddOptions, (wordAt(cmd, kAddOptions) & ~kAddNoFile) | kAddProfileFilled | kAddClassPreset |
                                    kAddNew);
    AddOwnProfile profile(cmd, lib);
    setFieldText(cmd, kDmCmdLocalFile, kPathSize, "");
    DocId source{};
    source.lLibType = type;
    // Only an item id is known at this point, and its place in the DocId depends on the library
    // type: 472 bytes in for Brixom, 468 for the others.
    if (type == vyxLibTypeBrixomDS)
        setFieldText(&source, kAddSourceBrixomItem - kAddSource, 10, sourceText);
    else
        setFieldText(&source, kAddSourceHoldfastItem - kAddSource, 27, sourceText);

    // The library checks the id and answers with the document's full id.
    CommandRecord check(type, 53);
    HRESULT result = check ? S_OK : E_OUTOFMEMORY;
    if (result == S_OK) {
        ObjectRecord library(type, vyxDmObjTypeLibCfg);
        ObjectRecord client(type, vyxDmObjTypeClientCfg);
        if (library && client &&
            vyxdsktpcmd_clientLibraryGetLibAndClientCfg(library.get(), client.get(), lib, nullptr) == S_OK) {
            // The check needs to know which attributes hold class and state in this library. If
            // the configuration cannot be read, the fields stay as they are and the check is still
            // sent.
            setFieldText(check.get(), kCmdData1, 33, fieldText(library.get(), kAdLibraryClassAttribute, 33));
            setFieldText(check.get(), kAdRevisionClass, 33, fieldText(library.get(), kAdLibraryStateAttribute, 33));
        }
        // Sets five words, at 3960, 3964, 3968, 3972 and 3976.
        for (std::size_t offset = 3960; offset <= 3976; offset += 4)
            setWordAt(check.get(), offset, 1);
        utlVyxList one{};
        vyxdmobj_DocIdListAddObject(&one, &source);
        result = vyxlbcmd_cmdProcessDocumentCmd(&one, check.get(), nullptr, 1, window, lib);
        // The answer replaces the bare id. It matters for the content: only the full id carries
        // the file name by which the add decides that a file travels.
        if (result == S_OK && one.dwNumInList > 0)
            std::memcpy(&source, one.pArray.get(), sizeof source);
        vyxdmobj_DocIdListFree(&one);
    }
    if (result == S_OK) {
        std::memcpy(textAt(cmd, kAddSource), &source, sizeof source);
        result = vyxaddcmd_addDocument(nullptr, nullptr, cmd, 0, window, lib);
    }
    return result;
}

namespace {

// Whether documents of the class, in a Holdfast library, are items without
// content: the class's item type says so. False when the class or its item
// type cannot be read.
bool itemsHaveNoContent(const std::string& className, ClientLib* lib)
{
    const LONG type = libraryType(lib);
    ObjectRecord cls(type, vyxDmObjTypeClassCfg);
    ObjectRecord itemType(type, vyxDmObjTypeHFItemTypeCfg);
    // The order of the tests matters, since the item type's name is read from the class record and
    // is valid only after that read succeeded. Low bits of zero mean no content: a base word of 4
    // gives true, 5 gives false.
    return cls && itemType && readCachedObject(cls.get(), vyxDmObjTypeClassCfg, className, lib) &&
           readCachedObject(itemType.get(), vyxDmObjTypeHFItemTypeCfg,
                            fieldText(cls.get(), kAdClassItemType, kAdNameSize), lib) &&
           (wordAt(itemType.get(), kAdItemTypeBase) & 0x3) == 0;
}

} // namespace

// Settles two things, the class and whether a file is needed, and then hands over to the create or
// the add-files command. A class given by the caller skips the dialog, and only a Holdfast library
// can then say that its items have no content.
HRESULT vyxaddcmd_cmdAddByClass(utlVyxList* refresh, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxaddcmd_cmdAddByClass");
    if (!cmd || !lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    const LONG type = libraryType(lib);
    std::string className = fieldText(cmd, kCmdClassName, kAdNameSize);
    bool withoutFile = false;
    if (!className.empty()) {
        if (type == vyxLibTypeHoldfastMgr)
            withoutFile = itemsHaveNoContent(className, lib);
    } else {
        AddClassSelectDialog dialog(lib);
        if (dialog.doModal(window) != plat::IDOK)
            return E_FAIL;
        className = dialog.className;
        withoutFile = dialog.withoutFile;
    }

    setCmdFlags(cmd, flag::kInteractive);
    // Together with the interactive flag this makes the profile form appear, even for a command
    // that arrived without it: the class alone is not enough for the add.
    reinterpret_cast<BYTE*>(cmd)[kCmdProfileFormByte] |= 0x1;
    std::string user, group;
    sessionUserAndGroup(lib, 100, user, group);
    ObjectRecord actionCfg(type, vyxDmObjTypeActionCfg);
    const CacheKeys keys = cacheKeys(lib);
    bool createAllowed = false;
    // A configuration that cannot be read is no error; it leaves createAllowed false, so a file is
    // asked for unless the class or the person has ruled one out.
    if (actionCfg && vyxcache_clientReadGetActionCfg(actionCfg.get(), className.c_str(), keys.library,
                                                     keys.cacheMachine, keys.soapUrl, user.c_str(), group.c_str(),
                                                     4) == S_OK) {
        const DWORD word = wordAt(actionCfg.get(), kAdActionWord);
        if (word & 0x100) {
            setWordAt(cmd, kCmdActionFlags, wordAt(cmd, kCmdActionFlags) | 0x100);
            setFieldText(cmd, kCmdActionName, kAdNameSize, actionCfg.get()->hdr.achName);
        }
        // Two bits in two places are needed. The create word is looked at only when the action
        // word has 0x200, and adding without a file then depends on its bit 0x2.
        createAllowed = (word & 0x200) && (wordAt(actionCfg.get(), kAdActionCreateWord) & 0x2);
    }
    if (createAllowed || withoutFile) {
        // The id has to be changed before the call, because vyxaddcmd_addDocument goes by it:
        // command 4 checks for a local file, command 6 does not.
        cmd->cmdId = 6;
        return vyxaddcmd_cmdCreate(refresh, cmd, className.c_str(), window, lib);
    }
    cmd->cmdId = 4;
    return vyxaddcmd_cmdAddFiles(refresh, cmd, className.c_str(), window, lib);
}

// ---- The class selection ---------------------------------------------------------------------

namespace {

constexpr std::size_t kAdStateFlags = 968;   // state configuration: bit 0, documents may start here
constexpr std::size_t kAdStateShownName = 3804;

const plat::DialogTemplate& addClassSelectTemplate()
{
    // Built on the first call and reused for later dialogs. The two check boxes start hidden;
    // onInitDialog shows them for a Brixom library only.
    static const plat::DialogTemplate tpl{
        kAddClassSelectDialog,
        "Add a document",
        {
            {2602, plat::ControlKind::kStatic, "Class:"},
            {addclass::kClass, plat::ControlKind::kCombo, "", plat::style::kSorted},
            {addclass::kNoFile, plat::ControlKind::kCheckBox, "Create without a file", plat::style::kHidden},
            {addclass::kWithFile, plat::ControlKind::kCheckBox, "Add a file", plat::style::kHidden},
            {addclass::kOk, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, plat::ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

// Whether an add of a document of the class may start in one of its states:
// one that lets documents start there, for which the add of a document of
// that class and state is valid for the user (without messages). The trial
// names the state as each validation reads it: by the state's own name, or
// by its shown name. Without such a state, *startStates is false.
bool addMayStart(const std::string& className, ClientLib* lib, bool byShownName, bool* startStates)
{
    const LONG type = libraryType(lib);
    const CacheKeys keys = cacheKeys(lib);
    // A link with a single node, the class, is the question; the cache answers with the states
    // linked to that class. If the list cannot be read, the result is false and *startStates stays
    // false as well.
    auto link = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), type, vyxDmObjTypeCfgLink, nullptr);
    link->aNodes[0].objType = vyxDmObjTypeClassCfg;
    vyxutil_utlSafeStrcpy(link->aNodes[0].achName, sizeof link->aNodes[0].achName, className.c_str());
    link->lNodeCount = 1;
    utlVyxList states{};
    bool offered = false;
    *startStates = false;
    if (vyxcache_clientReadCfgLinksList(&states, keys.library, keys.cacheMachine, keys.soapUrl,
                                        reinterpret_cast<const DmObj*>(link.get()), vyxDmObjTypeStateCfg,
                                        nullptr) == S_OK) {
        // Stops at the first state that works, so for most questions not every state has to be
        // validated.
        for (DWORD i = 0; i < states.dwNumInList && !offered; ++i) {
            const auto& entry = static_cast<const PartialObject*>(states.pArray.get())[i];
            ObjectRecord state(type, vyxDmObjTypeStateCfg);
            if (!state || !readCachedObject(state.get(), vyxDmObjTypeStateCfg, entry.hdr.achName, lib) ||
                !(wordAt(state.get(), kAdStateFlags) & 0x1))
                continue;
            *startStates = true;
            // No document exists yet, so a made-up id carries the class and the state in its
            // display fields, which is all this validation of command 4 is given.
            DocId trial{};
            trial.lLibType = type;
            vyxutil_utlSafeStrcpy(trial.achDisplay2, sizeof trial.achDisplay2, className.c_str());
            const std::string stateName = byShownName ? fieldText(state.get(), kAdStateShownName, kAdNameSize)
                                                      : std::string(entry.hdr.achName);
            vyxutil_utlSafeStrcpy(trial.achDisplay3, sizeof trial.achDisplay3, stateName.c_str());
            offered = vyxvalidatecmd_wipcmdValidate(&trial, 4, 0, {}, lib) == S_OK;
        }
    }
    vyxdmobj_PartialObjectListFree(&states);
    return offered;
}

// A class of a lifecycle is offered when one of its states lets documents
// start there and the add of a document of that class and state is valid.
bool addClassOffered(const std::string& className, ClientLib* lib)
{
    ObjectRecord cls(libraryType(lib), vyxDmObjTypeClassCfg);
    // A class that cannot be read is offered all the same; the add itself then decides. Hiding it
    // would take away a class over a mere read failure.
    if (!cls || !readCachedObject(cls.get(), vyxDmObjTypeClassCfg, className, lib))
        return true;
    const DWORD kind = wordAt(cls.get(), kAdClassMode) & 0x7;
    // Only kinds 1 and 2 are checked by state here. Others, including the classes without a
    // lifecycle, are offered unchecked.
    if (kind != 1 && kind != 2)
        return true;
    bool startStates = false;
    return addMayStart(className, lib, false, &startStates);
}

// Whether the user may add a document of the class at all: as the class
// selection offers it, and for a class whose documents start in states of
// its own, when his roles allow the add in one of the states new documents
// start in (a class without such states is left to the add to judge).
bool addClassTakesTheUser(const std::string& className, ClientLib* lib)
{
    // The cheaper answer comes first: a class the selection would not offer is out. What remains
    // to be checked are the readable classes with mode bits of zero, which addClassOffered lets
    // through.
    if (!addClassOffered(className, lib))
        return false;
    ObjectRecord cls(libraryType(lib), vyxDmObjTypeClassCfg);
    if (!cls || !readCachedObject(cls.get(), vyxDmObjTypeClassCfg, className, lib) ||
        (wordAt(cls.get(), kAdClassMode) & 0x7) != 0)
        return true;
    bool startStates = false;
    const bool takes = addMayStart(className, lib, true, &startStates);
    // Refuses only when start states exist and none of them is allowed. Takes false with
    // startStates true gives false; without start states the answer is true whatever takes says.
    return takes || !startStates;
}

constexpr UINT kAdNoClassForUserText = 10129;
constexpr UINT kAdNoClassForUserWithoutGroupText = 10130;

} // namespace

// Answers true only after it has told the person so, and callers then just return a refusal
// without a message of their own. When the class list cannot be read or holds no named class,
// nothing is proved and the answer is false, so the add goes ahead.
bool clcmd::noClassTakesAnAdd(ClientLib* lib, HWND parent)
{
    const CacheKeys keys = cacheKeys(lib);
    utlVyxList classes{};
    if (vyxcache_clientReadObjectNamesList(&classes, keys.library, keys.cacheMachine, keys.soapUrl,
                                           vyxDmObjTypeClassCfg) != S_OK) {
        vyxdmobj_PartialObjectListFree(&classes);
        return false;
    }
    bool named = false;
    bool offered = false;
    // One class that takes the add is enough, and the loop ends there. The full list is walked
    // only when the answer is going to be a refusal, or when no class has a name.
    for (DWORD i = 0; i < classes.dwNumInList && !offered; ++i) {
        const std::string name = static_cast<const PartialObject*>(classes.pArray.get())[i].hdr.achName;
        named = named || !name.empty();
        offered = !name.empty() && addClassTakesTheUser(name, lib);
    }
    vyxdmobj_PartialObjectListFree(&classes);
    if (offered || !named)
        return false;
    std::string user, group;
    sessionUserAndGroup(lib, 255, user, group);
    const std::string libraryName = fieldText(lib, offsetof(ClientLib, session.hdr.achName), 65);
    plat::tracef(trace(), plat::kTraceError, "No class of library %s takes an add from %s.", libraryName.c_str(),
                 user.c_str());
    // The two texts take different arguments: without a group only user and library are filled in,
    // otherwise the group goes between them. Keep the argument order in step with the texts.
    if (group.empty())
        vyxdmmsg_dialogsDisplayMsg(ownerOr(parent), resources(), plat::MB_ICONSTOP, kAdErrorCaption,
                                   kAdNoClassForUserWithoutGroupText, user.c_str(), libraryName.c_str());
    else
        vyxdmmsg_dialogsDisplayMsg(ownerOr(parent), resources(), plat::MB_ICONSTOP, kAdErrorCaption,
                                   kAdNoClassForUserText, user.c_str(), group.c_str(), libraryName.c_str());
    return true;
}

int vyxmacrocmd_libraryTakesAdds(const char* library, HWND parent)
{
    const plat::TraceScope scope(trace(), "vyxmacrocmd_libraryTakesAdds");
    // Holds the library for the length of this call and hands it to the check through get(), so
    // the check has to finish before held goes out of scope.
    clcmd::OperationLibrary held;
    // Only a completed check can refuse. If the library cannot be opened here, no statement about
    // its classes is possible, and the caller goes on.
    if (held.change(library ? library : "", false, parent) != S_OK)
        return S_OK;
    return clcmd::noClassTakesAnAdd(held.get(), parent) ? E_ACCESSDENIED : S_OK;
}

namespace clcmd {

AddClassSelectDialog::AddClassSelectDialog(ClientLib* lib) : Dialog(addClassSelectTemplate(), resources()), lib_(lib) {}

bool AddClassSelectDialog::onInitDialog()
{
    plat::Control* combo = control(addclass::kClass);
    const CacheKeys keys = cacheKeys(lib_);
    utlVyxList classes{};
    if (vyxcache_clientReadObjectNamesList(&classes, keys.library, keys.cacheMachine, keys.soapUrl,
                                           vyxDmObjTypeClassCfg) == S_OK) {
        for (DWORD i = 0; i < classes.dwNumInList; ++i) {
            const std::string name = static_cast<const PartialObject*>(classes.pArray.get())[i].hdr.achName;
            // Offers only classes that pass the start state check, so validation can run several
            // times for each class while the dialog opens.
            if (!name.empty() && addClassOffered(name, lib_))
                combo->addItem(name);
        }
    }
    vyxdmobj_PartialObjectListFree(&classes);
    std::string user, group;
    sessionUserAndGroup(lib_, 257, user, group);
    ObjectRecord prefs(libraryType(lib_), vyxDmObjTypeClientPrefsCfg);
    if (prefs && vyxcache_clientReadUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                              libraryType(lib_), user.c_str(), 0) == S_OK) {
        const auto* p = reinterpret_cast<const ClientPrefsCfg*>(prefs.get());
        // The search runs before the test for an empty default, but both must hold before anything
        // is selected. A default class that was not offered above is not found, and the box stays
        // without a selection.
        if (const int found = combo->findItemText(p->achDefaultClass); p->achDefaultClass[0] && found >= 0)
            combo->setSelection(found);
    }
    // Comes after the preference and before the OK button is set, because the button's state
    // depends on whatever is selected by then.
    combo->selectSoleItem();
    enableControl(addclass::kOk, combo->selection() >= 0);
    const bool brixom = libraryType(lib_) == vyxLibTypeBrixomDS;
    showControl(addclass::kNoFile, brixom);
    showControl(addclass::kWithFile, brixom);
    if (brixom)
        setChecked(addclass::kWithFile, 1);
    return true;
}

void AddClassSelectDialog::onEvent(const plat::ControlEvent& event)
{
    // Keeps OK in step with the selection while the dialog is open, as onInitDialog did at the
    // start. The event still goes to the base class afterwards.
    if (event.controlId == addclass::kClass && event.kind == plat::ControlEvent::kSelectionChanged)
        enableControl(addclass::kOk, control(addclass::kClass)->selection() >= 0);
    Dialog::onEvent(event);
}

void AddClassSelectDialog::onCommand(UINT id)
{
    if (id != static_cast<UINT>(addclass::kOk)) {
        Dialog::onCommand(id);
        return;
    }
    const plat::Control* combo = control(addclass::kClass);
    // Without a class the dialog stays open, even if OK arrives while nothing is selected; the
    // lookup below needs a valid row.
    if (combo->selection() < 0)
        return;
    // className and withoutFile are the dialog's answer. The caller reads them after doModal
    // returns IDOK, so both must be set before endDialog.
    className = combo->itemText(combo->selection());
    const LONG type = libraryType(lib_);
    if (type == vyxLibTypeBrixomDS) {
        // Only the box for creating without a file is read; the state of the other one has no say
        // in the result.
        withoutFile = isChecked(addclass::kNoFile) == 1;
    } else if (type == vyxLibTypeHoldfastMgr) {
        // A class whose item type cannot be read adds with a file, as a class
        // given to the command does: OK once did nothing then, and the person
        // was left with a dialog that neither added nor said why.
        withoutFile = itemsHaveNoContent(className, lib_);
    } else {
        withoutFile = false;
    }
    endDialog(plat::IDOK);
}

} // namespace clcmd
