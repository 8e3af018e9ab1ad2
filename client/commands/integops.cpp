// client/commands/integops.cpp — integration operations that simply run a
// client command: per document of the operation or once without documents,
// the command named by the operation, by its command block, or chosen by the
// user in the command-choice dialog; and the check-out-or-copy question.

#include "client/commands/macrocmd.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/files/tracking.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"

#include <algorithm>

using namespace clcmd;
using namespace clcmd::appint;
using plat::ControlKind;
namespace style = plat::style;

namespace {

constexpr int kChooserColumnWidth = 200;
constexpr std::size_t kCommandTextSize = 65;

struct CommandKind {
    bool withoutDocuments = false;
    bool onDocuments = false;
    std::string name;
};

// When the lookup fails, the default comes back: both flags false and an empty name. opRunCommand
// then finds nothing it may run, and the chooser leaves the id out.
CommandKind commandKind(LONG cmdId)
{
    DmCmdTypeData data{};
    CommandKind kind;
    if (vyxdmobj_DmCmdGetDataByCmdType(&data, cmdId) != S_OK)
        return kind;
    kind.withoutDocuments = data.settings[0] == 1;
    kind.onDocuments = data.settings[1] == 1;
    kind.name = fieldText(&data, offsetof(DmCmdTypeData, achName), sizeof data.achName);
    return kind;
}

// Ids a library type never offers in the chooser.
bool leftOutFor(LONG libType, LONG cmdId) noexcept
{
    // For this type, 6 and the range 44 to 49 with both ends are held back; 43 and 50 pass this
    // check.
    if (libType == vyxLibTypeVelcorDoc)
        return cmdId == 6 || (cmdId >= 44 && cmdId <= 49);
    if (libType == vyxLibTypeBrixomDS || libType == vyxLibTypeHoldfastMgr)
        return cmdId == 32 || cmdId == 33;
    return false;
}

// Zero stands for no choice, whatever way the dialog ended other than by OK, so callers stop on
// zero instead of making a command of it.
LONG chooseCommand(LONG libType, bool withoutDocuments, bool onDocuments, HWND parent)
{
    CmdChooseDialog dialog(libType, withoutDocuments, onDocuments);
    return dialog.doModal(parent) == plat::IDOK ? dialog.chosen : 0;
}

// The text offsets are counted from the same start as kCommandBlock, while block points at the
// command block itself, hence the subtraction. A null block or an empty text leaves the command's
// argument as it was.
void copyCommandTexts(DmCmd* cmd, const BYTE* block)
{
    if (!block)
        return;
    const std::string first = fieldText(block, kCommandText1 - kCommandBlock, kCommandTextSize);
    const std::string second = fieldText(block, kCommandText2 - kCommandBlock, kCommandTextSize);
    if (!first.empty())
        setFieldText(cmd, kCmdArgument1, kCmdArgumentSize, first);
    if (!second.empty())
        setFieldText(cmd, kCmdArgument2, kCmdArgumentSize, second);
}

// The local copy behind an entry: from its file's tracking record, or for
// the return commands from the record of the document's check-out.
void completeFromTracking(AppIntDoc* entry, LONG cmdId)
{
    if (!entryFile(entry).empty()) {
        entryFromTracking(entry);
        return;
    }
    // Without a file, the lookup is made for a document with an id and for commands 8, 10 and 50.
    // Other entries stay unchanged, and so does one whose lookup fails.
    if (!hasDocumentId(entryDocId(entry)) || (cmdId != 8 && cmdId != 10 && cmdId != 50))
        return;
    char file[kPathSize] = {}, library[kLibraryNameSize] = {};
    LONG size = 0;
    if (vyxtracking_objectGetDataByDocId(nullptr, 0, file, sizeof file, library, sizeof library, &size, nullptr,
                                         nullptr, entryDocId(entry), 11) == S_OK) {
        std::string path = file;
        std::replace(path.begin(), path.end(), '\\', '/');   // recorded with the other separator
        setFieldText(entry, kDocFileSpec, kPathSize, path);
        setFieldText(entry, kDocLibrary, kLibraryNameSize, library);
        setWordAt(entry, kDocFileSize, static_cast<DWORD>(size));
    }
}

} // namespace

namespace clcmd {

// Without documents the command runs once; otherwise the documents are taken one after the other,
// each with a command record of its own, while one OperationLibrary moves from library to library.
// A cmdId of zero asks the user. S_OK comes back on every path, also after a cancelled choice or a
// failed library change, so the result tells the caller nothing about the outcome.
int opRunCommand(AppIntOperation* op, const BYTE* block, LONG cmdId)
{
    const HWND window = operationParent(op);
    OperationLibrary library;
    if (op->documents.dwNumInList == 0) {
        if (library.change({}, false, window) != S_OK)
            return S_OK;
        ClientLib* lib = library.get();
        if (cmdId == 0)
            cmdId = chooseCommand(libraryType(lib), true, false, window);
        // The chooser has already filtered its commands, but a cmdId given by the caller has not
        // been tested yet, so both pass through this check.
        if (cmdId == 0 || !commandKind(cmdId).withoutDocuments)
            return S_OK;
        CommandRecord cmd(libraryType(lib), cmdId);
        if (!cmd)
            return S_OK;
        setIntegrationOptions(cmd.get(), true);
        copyCommandTexts(cmd.get(), block);
        vyxmaincmd_cmdProcess(nullptr, cmd.get(), nullptr, window, lib);
        return S_OK;
    }

    for (DWORD i = 0; i < op->documents.dwNumInList; ++i) {
        AppIntDoc* entry = entryAt(op, i);
        // This comes before the library is asked for, since the lookup may write the entry's
        // library field.
        completeFromTracking(entry, cmdId);
        const std::string libraryName = entryLibrary(entry);
        // A break here, as after a cancelled choice or without a command record, ends the whole
        // run: the documents before it stay processed and the later ones are not tried.
        if (library.change(libraryName, false, window) != S_OK)
            break;
        ClientLib* lib = library.get();
        // The answer stays in cmdId, so the question comes up once and the later documents get the
        // same command, even if they lie in another library. Commands on documents are offered
        // only if the entry at hand names a library.
        if (cmdId == 0) {
            cmdId = chooseCommand(libraryType(lib), true, !libraryName.empty(), window);
            if (cmdId == 0)
                break;
        }
        const bool hasId = hasDocumentId(entryDocId(entry));
        // Declared before cmd and so destroyed after it, which lets the command borrow this record
        // below.
        ObjectRecord profile(libraryType(lib), vyxDmObjTypeDocProfile);
        if (hasId && profile)
            readCurrentData(entry, profile.get(), window, lib);
        CommandRecord cmd(libraryType(lib), cmdId);
        if (!cmd)
            break;
        setIntegrationOptions(cmd.get(), true);
        copyCommandTexts(cmd.get(), block);
        const CommandKind kind = commandKind(cmdId);
        // With an id, either flag is enough to run the command. An entry without an id can run
        // only a command that works without documents; otherwise it is passed over.
        if (hasId && (kind.withoutDocuments || kind.onDocuments)) {
            utlVyxList one{};
            vyxdmobj_DocIdListAddObject(&one, entryDocId(entry));
            vyxutilcmd_dmcmdSetVyxCommandData(cmd.get(), &one, lib);
            std::memcpy(textAt(cmd.get(), kDmCmdDocId), entry->docId, sizeof entry->docId);
            // The entry's own profile goes before the one just read. The command merely borrows
            // it: adopt puts the pointer in the command's slot, and the release after the run
            // takes it out before cmd is destroyed, so the profile is not freed by two owners.
            DmObj* given = entry->profile.get() ? entry->profile.get() : profile.get();
            if (given)
                cmd.get()->pProfile = plat::Slot<DmObj>::adopt(given);
            vyxmaincmd_cmdProcess(&one, cmd.get(), nullptr, window, lib);
            cmd.get()->pProfile.release();
            vyxdmobj_DocIdListFree(&one);
        } else if (!hasId && kind.withoutDocuments) {
            vyxmaincmd_cmdProcess(nullptr, cmd.get(), nullptr, window, lib);
        }
    }
    return S_OK;
}

// ---- The command chooser ------------------------------------------------------------------

const plat::DialogTemplate& chooseTemplate()
{
    static const plat::DialogTemplate tpl{kCmdChooseDialog,
                                          "Choose a Command",
                                          {
                                              {kCmdChooseList, ControlKind::kListView},
                                              {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
                                              {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
                                          }};
    return tpl;
}

CmdChooseDialog::CmdChooseDialog(LONG libType, bool withoutDocuments, bool onDocuments)
    : Dialog(chooseTemplate(), resources()), libType_(libType), withoutDocuments_(withoutDocuments),
      onDocuments_(onDocuments)
{
}

// The list is built by trying each id from 0 to kChooserHighestId, as the names and abilities of
// the commands are known only through commandKind.
bool CmdChooseDialog::onInitDialog()
{
    centerOn(owner());
    plat::Control* list = control(kCmdChooseList);
    const std::string header = rscText(kCmdChooseColumnText);
    list->addColumn(header, kChooserColumnWidth);
    // The width allows 8 per character, counting the header too: a longest text of 40 characters
    // gives 320, while 20 characters would give 160 and are raised to 200.
    std::size_t widest = header.size();
    for (LONG id = 0; id <= kChooserHighestId; ++id) {
        const CommandKind kind = commandKind(id);
        if (kind.name.empty() || leftOutFor(libType_, id))
            continue;
        // One shared ability is enough. A command that works only on documents is missing when the
        // caller asked for commands without documents alone; one with both flags still makes a
        // single row.
        if (!((kind.withoutDocuments && withoutDocuments_) || (kind.onDocuments && onDocuments_)))
            continue;
        // The id travels as the row's data, because row numbers and ids drift apart as soon as one
        // id is skipped.
        list->addItem(kind.name, static_cast<DWORD>(id));
        widest = std::max(widest, kind.name.size());
    }
    // Widened to its contents, never below the header.
    list->setColumnWidth(0, std::max<int>(kChooserColumnWidth, static_cast<int>(widest) * 8));
    return true;
}

void CmdChooseDialog::onCommand(UINT id)
{
    if (id == plat::IDOK) {
        const int row = control(kCmdChooseList)->selection();
        if (row < 0)
            return;   // nothing chosen yet
        // chooseCommand reads this member after doModal has returned, so it is set before the
        // dialog ends.
        chosen = static_cast<LONG>(control(kCmdChooseList)->itemData(row));
        endDialog(plat::IDOK);
        return;
    }
    if (id == plat::IDCANCEL) {
        chosen = 0;
        endDialog(plat::IDCANCEL);
        return;
    }
    Dialog::onCommand(id);
}

// ---- Check out or copy ----------------------------------------------------------------------

const plat::DialogTemplate& checkoutOrCopyTemplate()
{
    static const plat::DialogTemplate tpl{
        kCheckoutOrCopyDialog,
        "Check Out",
        {
            {11203, ControlKind::kStatic, "Copy the document instead of checking it out?"},
            {kCheckoutOrCopyYes, ControlKind::kButton, "Copy"},
            {kCheckoutOrCopyNo, ControlKind::kButton, "Check Out", style::kDefaultButton},
        }};
    return tpl;
}

CheckoutOrCopyDialog::CheckoutOrCopyDialog() : Dialog(checkoutOrCopyTemplate(), resources()) {}

bool CheckoutOrCopyDialog::onInitDialog()
{
    centerOn(owner());
    return true;
}

// All three buttons end the dialog with IDOK, so the answer is found in copy and not in the
// dialog's result. Cancel leaves copy false, the same as the Check Out button.
void CheckoutOrCopyDialog::onCommand(UINT id)
{
    if (id == kCheckoutOrCopyYes || id == kCheckoutOrCopyNo || id == plat::IDCANCEL) {
        copy = id == kCheckoutOrCopyYes;
        endDialog(plat::IDOK);
        return;
    }
    Dialog::onCommand(id);
}

} // namespace clcmd
