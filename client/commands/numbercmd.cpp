// client/commands/numbercmd.cpp — document numbering (command 55): the
// number dialog reserves new numbered documents of a class at the library,
// optionally made from a source document and then assigned to folders or
// checked out; the list dialog shows what came back and copies it to the
// clipboard or exports it as delimited text.

#include "client/commands/numbercmd.h"

#include "client/dialogs/clientdlg.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/filedialog.h"
#include "core/util/filepath.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace clcmd;

namespace {

namespace fs = std::filesystem;
using plat::ControlKind;
namespace style = plat::style;

constexpr UINT kNumberingStatus = 8164;
constexpr UINT kFilterText = 140;
constexpr UINT kBrowseTitle = 150;
constexpr UINT kPickFolderTitle = 2000;
constexpr UINT kOpenCaption = 2048;
constexpr UINT kReplaceCaption = 2049;
constexpr UINT kOpenQuestion = 4096;
constexpr UINT kReplaceQuestion = 10240;
constexpr UINT kRowHeading = 4100;
constexpr UINT kNameHeading = 4101;
// Longest separator taken from the export dialog; exportRows cuts whatever is typed to this many
// characters.
constexpr std::size_t kSeparatorChars = 40;
constexpr const char* kNumLibraryCfgName = "Library Configuration";
constexpr std::size_t kNumLibraryClassProperty = 508;

// The class configuration (kind 9).
constexpr std::size_t kClassFlags = 2428;
// Class configurations without this bit are left out of the class list of the number dialog.
constexpr DWORD kClassNumbers = 1u << 10;
// Byte offset of the 65-character field that names the number configuration of the class. It links
// the two records: the class is read first, then the configuration under this name.
constexpr std::size_t kClassNumberCfg = 2692;
constexpr std::size_t kClassNumberAttribute = 2757;

// Flags of the number configuration.
constexpr DWORD kSeveral = 0x1;
// These bits decide which controls can be used. The three further options keep a pair of bits each
// from bit 4 upwards, see classChosen.
constexpr DWORD kMayChooseSource = 0x2;
constexpr DWORD kBasedOn = 0x4;
constexpr DWORD kBasedMayChange = 0x8;

// Command options of command 55.
constexpr DWORD kOptBased = 0x1;
// Without this option, run puts the file name of the source document over the names that came
// back, before the folder and checkout steps.
constexpr DWORD kOptKeepNames = 0x2;
constexpr DWORD kOptFolders = 0x4;
constexpr DWORD kOptCheckout = 0x8;

constexpr LONG kFolderAssignCmd = 20;
constexpr LONG kCheckoutCmd = 11;
constexpr LONG kProfileFormCmd = 5;
constexpr std::size_t kCmdActionOptionWord = 2248;
constexpr std::size_t kCmdCompoundWord = 2252;

// A field needs quotes when it holds the separator, a double quote or a line break. With "," the
// name "a,b" is quoted; with a tab it is not. An empty separator is skipped because find would
// report a match in every field.
bool needsQuotes(std::string_view field, std::string_view separator)
{
    return (!separator.empty() && field.find(separator) != std::string_view::npos) ||
           field.find_first_of("\"\r\n") != std::string_view::npos;
}

// Appends the field as it stands, or in double quotes with each inner quote doubled: a"b becomes
// "a""b".
void appendField(std::string& out, std::string_view field, std::string_view separator)
{
    if (!needsQuotes(field, separator)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// Reads a configuration by kind and name through the client cache into a record the caller owns.
// Any result other than S_OK counts as not read, so callers must not use the record's contents
// after false.
bool readCached(DmObj* object, LONG kind, const std::string& name, ClientLib* lib)
{
    const CacheKeys keys = cacheKeys(lib);
    return vyxcache_clientReadObject(object, keys.library, keys.cacheMachine, keys.soapUrl, kind, name.c_str()) ==
           S_OK;
}

// "%s [%s]": the file name and the item id; empty for an empty id.
std::string sourceText(const DocId& id)
{
    // The item id sits at a different offset in the DocId for this library type, so the type has
    // to be checked before the field is read.
    const std::size_t item = id.lLibType == vyxLibTypeBrixomDS ? 472 : 468;
    const std::string itemId = fieldText(&id, item, 65);
    if (itemId.empty())
        return {};
    return fieldText(&id, offsetof(DocId, achFileName), kPathSize) + " [" + itemId + "]";
}

// A missing configuration gives 0, which reads as every option switched off and nothing
// changeable.
DWORD numberCfgFlags(const DmObj* cfg) noexcept { return cfg ? wordAt(cfg, kNumCfgFlags) : 0; }

} // namespace

namespace clcmd {

// Builds one line per name, numbered from 1 and ended by a line feed. The names A and B,C with ","
// give 1,A and then 2,"B,C". The number goes through appendField as well, since a separator may
// itself contain a digit. No names give an empty string.
std::string numberListText(const std::vector<std::string>& names, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        appendField(out, std::to_string(i + 1), separator);
        out.append(separator);
        appendField(out, names[i], separator);
        out.push_back('\n');
    }
    return out;
}

// Adds an extension only where the file name has none: "list" becomes "list.csv" with a comma and
// "list.rep" with any other separator, while "list.txt" stays. Dots in folder names do not count.
// An empty path stays empty, which exportRows takes as a reason to stop.
std::string numberListPath(const std::string& path, std::string_view separator)
{
    if (path.empty() || fs::path(path).has_extension())
        return path;
    return path + (separator == "," ? ".csv" : ".rep");
}

// Cuts at the last dot, so "a.tar.gz" gives "a.tar". A name whose only dot comes first, such as
// ".profile", is kept whole, as cutting it would leave nothing.
std::string nameWithoutExtension(const DocId& id)
{
    const std::string name = fieldText(&id, offsetof(DocId, achFileName), kPathSize);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// ---- The number dialog -------------------------------------------------------------------

const plat::DialogTemplate& docNumberTemplate()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. classChosen shows and hides controls by the id range 4110 to 4125; a new
    // control that depends on the class needs an id within it.
    static const plat::DialogTemplate tpl{
        kDocNumberDialog,
        "Document Numbers",
        {
            {4101, ControlKind::kStatic, "Class:"},
            {kDocNumberClass, ControlKind::kCombo, {}, style::kSorted},
            {4112, ControlKind::kStatic, "Number configuration:"},
            {kDocNumberCfgName, ControlKind::kEdit, {}, style::kReadOnly},
            {4115, ControlKind::kStatic, "Number of documents:"},
            {kDocNumberCount, ControlKind::kEdit, {}, style::kReadOnly | style::kNumber},
            {kDocNumberSpin, ControlKind::kSpin},
            {kDocNumberBased, ControlKind::kCheckBox, "Make the documents from a source document"},
            {kDocNumberSourceLabel, ControlKind::kStatic, "Source document:"},
            {kDocNumberSource, ControlKind::kEdit, {}, style::kReadOnly},
            {kDocNumberChoose, ControlKind::kButton, "Choose..."},
            {kDocNumberKeepNames, ControlKind::kCheckBox, "Keep the file names the library gives"},
            {kDocNumberFolders, ControlKind::kCheckBox, "Assign the documents to folders"},
            {kDocNumberCheckout, ControlKind::kCheckBox, "Check the documents out"},
            {kDocNumberRun, ControlKind::kButton, "Number", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

DocNumberDialog::DocNumberDialog(DmCmd* cmd, ClientLib* lib)
    : Dialog(docNumberTemplate(), resources()), cmd_(cmd), lib_(lib),
      cfg_(libraryType(lib), vyxDmObjTypeDocNumberCfg)
{
}

DocNumberDialog::~DocNumberDialog() = default;

DWORD DocNumberDialog::flags() const noexcept { return numberCfgFlags(cfg_.get()); }

// Fills the class list, then calls classChosen directly so that the other controls match the first
// selection, or are hidden when no class qualifies.
bool DocNumberDialog::onInitDialog()
{
    centerOn(owner());
    plat::Control* classes = control(kDocNumberClass);
    const CacheKeys keys = cacheKeys(lib_);
    utlVyxList names{};
    vyxcache_clientReadObjectNamesList(&names, keys.library, keys.cacheMachine, keys.soapUrl, vyxDmObjTypeClassCfg);
    // Points into the list, so it must not be used after vyxdmobj_PartialObjectListFree below.
    const auto* entries = static_cast<const PartialObject*>(names.pArray.get());
    // The two records are reused as read buffers for every entry; classChosen reads the chosen
    // class again into its own.
    ObjectRecord classCfg(libraryType(lib_), vyxDmObjTypeClassCfg);
    ObjectRecord numberCfg(libraryType(lib_), vyxDmObjTypeDocNumberCfg);
    for (DWORD i = 0; entries && classCfg && numberCfg && i < names.dwNumInList; ++i) {
        const std::string name = fieldText(entries[i].hdr.achName, 0, 65);
        if (!readCached(classCfg.get(), vyxDmObjTypeClassCfg, name, lib_))
            continue;
        if (!(wordAt(classCfg.get(), kClassFlags) & kClassNumbers))
            continue;
        const std::string cfgName = fieldText(classCfg.get(), kClassNumberCfg, 65);
        // A class is offered only if its number configuration can be read now, not merely because
        // it names one.
        if (cfgName.empty() || !readCached(numberCfg.get(), vyxDmObjTypeDocNumberCfg, cfgName, lib_))
            continue;
        classes->addItem(name);
    }
    vyxdmobj_PartialObjectListFree(&names);
    if (classes->itemCount() > 0)
        classes->setSelection(0);
    classChosen();
    return true;
}

// Reloads everything that depends on the class: cfg_, className_, attribute_, source_ and the
// state of the controls. Without a selection or a readable configuration it clears the names and
// the source, hides the dependent controls and disables the Number button.
void DocNumberDialog::classChosen()
{
    const plat::Control* classes = control(kDocNumberClass);
    const int row = classes->selection();
    const std::string name = row >= 0 ? classes->itemText(row) : std::string();
    ObjectRecord classCfg(libraryType(lib_), vyxDmObjTypeClassCfg);
    // The order matters: the name of the number configuration comes from classCfg, so that record
    // must be read before cfg_.
    const bool loaded = !name.empty() && classCfg && cfg_ &&
                        readCached(classCfg.get(), vyxDmObjTypeClassCfg, name, lib_) &&
                        readCached(cfg_.get(), vyxDmObjTypeDocNumberCfg,
                                   fieldText(classCfg.get(), kClassNumberCfg, 65), lib_);
    for (int id = 4110; id <= 4125; ++id)
        showControl(id, loaded);
    if (!loaded) {
        className_.clear();
        attribute_.clear();
        source_ = {};
        enableControl(kDocNumberRun, false);
        return;
    }
    enableControl(kDocNumberRun, true);
    className_ = name;
    attribute_ = fieldText(classCfg.get(), kClassNumberAttribute, 65);
    // The source starts as the one stored in the configuration, so changing the class drops a
    // document picked earlier with chooseSource.
    std::memcpy(&source_, textAt(cfg_.get(), kNumCfgSource), sizeof source_);

    const DWORD f = flags();
    const bool based = (f & kBasedOn) != 0;
    setChecked(kDocNumberBased, based);
    enableControl(kDocNumberBased, (f & kBasedMayChange) != 0);
    const int subOptions[] = {kDocNumberKeepNames, kDocNumberFolders, kDocNumberCheckout};
    for (int i = 0; i < 3; ++i) {
        // Each option has two bits: bits 4, 6 and 8 give the initial tick, bits 5, 7 and 9 let the
        // user change it. With f = 0x34, bit 2 makes the run source-based, bit 4 ticks the
        // keep-names box and bit 5 enables it; the other two stay unticked and disabled.
        setChecked(subOptions[i], (f >> (4 + 2 * i)) & 1);
        enableControl(subOptions[i], based && ((f >> (5 + 2 * i)) & 1));
    }
    // A stored maximum of 0 becomes 1, so the spin range is never empty. A value too large for int
    // turns negative in the cast and ends up as 1 too.
    const int maximum = std::max<int>(1, static_cast<int>(wordAt(cfg_.get(), kNumCfgMaximum)));
    plat::Control* spin = control(kDocNumberSpin);
    spin->setRange(1, maximum);
    spin->setValue(1);
    setItemText(kDocNumberCount, "1");
    enableControl(kDocNumberSpin, (f & kSeveral) != 0);
    enableControl(kDocNumberCount, (f & kSeveral) != 0 && maximum > 1);
    setItemText(kDocNumberCfgName, fieldText(cfg_.get()->hdr.achName, 0, 65));
    showSource();
    enableControl(kDocNumberSourceLabel, (f & kMayChooseSource) != 0);
    enableControl(kDocNumberChoose, (f & kMayChooseSource) != 0);
}

void DocNumberDialog::showSource() { setItemText(kDocNumberSource, sourceText(source_)); }

// Changes only which boxes can be clicked, not their ticks. An option can therefore stay ticked
// while disabled, which is why run tests kOptBased again before the folder and checkout steps. The
// masks 0x20, 0x80 and 0x200 are the bits 5, 7 and 9 used in classChosen.
void DocNumberDialog::basedClicked()
{
    const DWORD f = flags();
    const bool based = isChecked(kDocNumberBased) != 0;
    enableControl(kDocNumberKeepNames, based && (f & 0x20));
    enableControl(kDocNumberFolders, based && (f & 0x80));
    enableControl(kDocNumberCheckout, based && (f & 0x200));
    for (int id : {kDocNumberSourceLabel, kDocNumberSource, kDocNumberChoose})
        enableControl(id, (f & kMayChooseSource) != 0);
}

void DocNumberDialog::chooseSource()
{
    constexpr LONG kSelectOne = 512;
    utlVyxList picked{};
    LONG status = 0;
    if (vyxdsktpcmd_documentSelectDocuments(&picked, lib_, 1, nullptr, nullptr, kSelectOne, &status, handle(),
                                            nullptr) == S_OK &&
        picked.dwNumInList > 0) {
        // The id is copied by value, because the list that holds it is freed below.
        source_ = static_cast<const DocId*>(picked.pArray.get())[0];
        showSource();
    }
    vyxdmobj_DocIdListFree(&picked);
}

void DocNumberDialog::onEvent(const plat::ControlEvent& event)
{
    if (event.controlId == kDocNumberClass && event.kind == plat::ControlEvent::kSelectionChanged) {
        classChosen();
        return;
    }
    // The count field is read-only and merely mirrors the spin control; run takes the number from
    // the spin control itself.
    if (event.controlId == kDocNumberSpin && event.kind == plat::ControlEvent::kValueChanged) {
        setItemText(kDocNumberCount, std::to_string(control(kDocNumberSpin)->value()));
        return;
    }
    Dialog::onEvent(event);
}

void DocNumberDialog::onCommand(UINT id)
{
    switch (id) {
    case kDocNumberBased: basedClicked(); break;
    case kDocNumberChoose: chooseSource(); break;
    case kDocNumberRun: run(); break;
    default: Dialog::onCommand(id);
    }
}

// Builds a fresh command 55 from the controls, lets the user complete a profile when there is a
// source, runs the numbering and then the follow-up commands on the returned ids. The early
// returns before the numbering leave the dialog open, as endDialog is reached only at the end.
void DocNumberDialog::run()
{
    const LONG libType = libraryType(lib_);
    CommandRecord a(libType, 55);
    if (!a || className_.empty())
        return;
    DmCmd* cmd = a.get();
    // The new command takes over the flags of the command that opened the dialog; cmd_ may be
    // null.
    if (cmd_)
        setWordAt(cmd, kCmdFlags, cmdFlags(cmd_));
    DWORD options = 0;
    if (isChecked(kDocNumberBased))
        options |= kOptBased;
    if (isChecked(kDocNumberKeepNames))
        options |= kOptKeepNames;
    if (isChecked(kDocNumberFolders))
        options |= kOptFolders;
    if (isChecked(kDocNumberCheckout))
        options |= kOptCheckout;
    setWordAt(cmd, kNumOptions, options);
    std::memcpy(textAt(cmd, kNumSource), &source_, sizeof source_);
    setWordAt(cmd, kNumCount, static_cast<DWORD>(std::max(1, control(kDocNumberSpin)->value())));
    setFieldText(cmd, kNumSourceText, kPathSize, itemText(kDocNumberSource));
    setFieldText(cmd, kNumCfgName, 65, itemText(kDocNumberCfgName));
    setFieldText(cmd, kNumClass, 65, className_);
    setFieldText(cmd, kNumAttribute, 65, attribute_);

    ObjectRecord profile(libType, vyxDmObjTypeDocProfile);
    if (options & kOptBased) {
        // A source without an item id gives an empty text, so this catches a source-based run for
        // which no document has been set.
        if (sourceText(source_).empty() || !profile)
            return;
        if (vyxutilcmd_getDocumentData(&source_, nullptr, nullptr, profile.get(), nullptr, handle(), lib_) != S_OK)
            return;
        vyxdmobj_DocProfileSetApplyFlag(profile.get(), 0, 1);
        ObjectRecord library(libType, vyxDmObjTypeLibCfg);
        // The class name is written into the profile under the property the library configuration
        // names. If that configuration or property is missing, the form still opens, just without
        // this preset value.
        if (library && readCached(library.get(), vyxDmObjTypeLibCfg, kNumLibraryCfgName, lib_)) {
            const std::string classProperty = fieldText(library.get(), kNumLibraryClassProperty, 33);
            if (!classProperty.empty())
                vyxdmobj_DocProfileSetAttrValue(className_.c_str(), classProperty.c_str(), profile.get());
        }
        CommandRecord b(libType, kProfileFormCmd);
        if (!b)
            return;
        setWordAt(b.get(), kCmdFlags, cmdFlags(cmd));
        // Copies all numbering fields in one block, from the options up to the end of the
        // 65-character attribute. This relies on kNumOptions being the lowest offset and
        // kNumAttribute the highest of them.
        std::memcpy(textAt(b.get(), kNumOptions), textAt(cmd, kNumOptions), kNumAttribute + 65 - kNumOptions);
        // Replaces the options just copied, in the form's command only. As options holds just the
        // four kOpt bits, the result is always 0x6: for 0x9, 0x9 | 0x6 is 0xF, and clearing 0x1
        // and 0x8 leaves 0x6.
        setWordAt(b.get(), kNumOptions, (options | 0x6) & ~(kOptBased | kOptCheckout));
        const HRESULT form = vyxclientdlg_cmdProcess(nullptr, profile.get(), kProfileFormCmd, b.get(), nullptr, lib_,
                                                     handle());
        // Anything but S_OK from the form ends the run before any number is requested.
        if (form != S_OK)
            return;
        // Lends the profile to the command for the call below. The ObjectRecord above still holds
        // the same pointer.
        cmd->pProfile = plat::Slot<DmObj>::adopt(profile.get());
    }

    utlVyxList returned{};
    lastResult = vyxdocnumcmd_runNumbering(&returned, cmd, handle(), lib_);
    // Takes the borrowed profile out of the command again, so that the command and the
    // ObjectRecord do not both free it. This must happen before run returns; with no profile set
    // there is nothing to give up.
    cmd->pProfile.release();
    {
        // The list dialog copies the names in its constructor, so it shows them as they came back,
        // before the loop below overwrites them. It also opens when nothing was returned.
        NumberListDialog list(&returned, lib_);
        list.doModal(handle());
    }
    auto* ids = static_cast<DocId*>(returned.pArray.get());
    const DWORD count = returned.dwNumInList;
    if ((options & kOptBased) && !(options & kOptKeepNames)) {
        // All returned ids get the same file name, that of the source; the folder and checkout
        // commands below then work with it.
        for (DWORD i = 0; i < count; ++i)
            std::memcpy(ids[i].achFileName, source_.achFileName, sizeof ids[i].achFileName);
    }
    if ((options & kOptBased) && (options & kOptFolders) && count > 0) {
        CommandRecord folders(libType, kFolderAssignCmd);
        if (folders) {
            // kFromMenu is cleared before the other flags are added, so the folder command does
            // not inherit it from the command that opened the dialog.
            setWordAt(folders.get(), kCmdFlags,
                      (cmdFlags(cmd) & ~flag::kFromMenu) | flag::kPerDocument | flag::kWholeList |
                          flag::kInteractive);
            setWordAt(folders.get(), kCmdDocsPerBatch, 10);
            vyxmaincmd_cmdProcess(&returned, folders.get(), nullptr, handle(), lib_);
        }
    }
    if ((options & kOptBased) && (options & kOptCheckout) && count > 0) {
        LONG chosen = kCheckoutCmd;
        // For a single document the launch option may replace the checkout command with another
        // one; 0 skips this step. Several documents always use kCheckoutCmd.
        if (count == 1)
            vyxutilcmd_cmdGetLaunchOption(&chosen, handle());
        if (chosen != 0) {
            CommandRecord checkout(libType, chosen);
            if (checkout) {
                DmCmd* c = checkout.get();
                setWordAt(c, kCmdActionOptionWord, wordAt(c, kCmdActionOptionWord) & ~0x1u);
                // Clears bits 1, 2, 6 and 9 and sets bit 0, leaving the rest alone: 0x247 becomes
                // 0x1.
                setWordAt(c, kCmdCompoundWord, (wordAt(c, kCmdCompoundWord) & ~0x246u) | 0x1u);
                // The mask is applied after the flags are added, so bits 7 to 10 are off in the
                // result whatever was set before.
                setWordAt(c, kCmdFlags,
                          (cmdFlags(cmd) | flag::kPerDocument | flag::kInteractive) & ~0x780u);
                vyxutilcmd_dmcmdSetVyxCommandData(c, &returned, lib_);
                // Masked once more after vyxutilcmd_dmcmdSetVyxCommandData, which is handed the
                // whole command, so bits 0 and 1 are off when the command is processed.
                setWordAt(c, kCmdActionOptionWord, wordAt(c, kCmdActionOptionWord) & ~0x3u);
                char folder[kPathSize] = {};
                // The folder is looked up under kCheckoutCmd even when another command was chosen
                // above. Without a folder the command is not run.
                if (vyxutilcmd_inifileGetPathByCmdId(folder, kCheckoutCmd, handle()) == S_OK) {
                    setFieldText(c, kCmdDefaultFolder, kPathSize, folder);
                    vyxmaincmd_cmdProcess(&returned, c, nullptr, handle(), lib_);
                }
            }
        }
    }
    // ids points into this list and both follow-up commands read it, so it is freed last.
    vyxdmobj_DocIdListFree(&returned);
    endDialog(plat::IDOK);
}

// ---- The list of numbered documents -------------------------------------------------------

const plat::DialogTemplate& numberListTemplate()
{
    static const plat::DialogTemplate tpl{
        kNumberListDialog,
        "Numbered Documents",
        {
            {kNumberList, ControlKind::kListView},
            {kNumberListCopy, ControlKind::kRadio, "Copy to the clipboard", style::kGroup},
            {kNumberListToFile, ControlKind::kRadio, "Export to a file"},
            {kNumberListPathLabel, ControlKind::kStatic, "File:"},
            {kNumberListPath, ControlKind::kEdit},
            {kNumberListBrowse, ControlKind::kButton, "Browse..."},
            {kNumberListSeparatorLabel, ControlKind::kStatic, "Separator:"},
            {kNumberListSeparator, ControlKind::kEdit},
            {kNumberListExport, ControlKind::kButton, "Export", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Close"},
        }};
    return tpl;
}

// Copies the names without extensions, so the dialog does not need the id list afterwards. A null
// list or an empty array gives a dialog without rows.
NumberListDialog::NumberListDialog(const utlVyxList* docIds, ClientLib* lib)
    : Dialog(numberListTemplate(), resources()), lib_(lib)
{
    const auto* ids = docIds ? static_cast<const DocId*>(docIds->pArray.get()) : nullptr;
    for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i)
        names_.push_back(nameWithoutExtension(ids[i]));
}

bool NumberListDialog::onInitDialog()
{
    centerOn(owner());
    plat::Control* list = control(kNumberList);
    for (UINT heading : {kRowHeading, kNameHeading}) {
        const std::string text = rscText(heading);
        // Eight units per character with a floor of 60: a heading of 4 characters gets 60, one of
        // 10 gets 80.
        list->addColumn(text, std::max(60, static_cast<int>(text.size()) * 8));
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // The row number starts at 1 like the one in numberListText, so the display and the export
        // agree. The name goes to the row addItem returns.
        const int row = list->addItem(std::to_string(i + 1), static_cast<DWORD>(i));
        list->setItemText(row, 1, names_[i]);
    }
    setItemText(kNumberListSeparator, ",");
    setChecked(kNumberListCopy, 1);
    // Copying is preselected, so the file controls start disabled. The loop needs the ids from the
    // path label to the separator to be consecutive, with no unrelated control between them;
    // onCommand uses the same range.
    for (int id = kNumberListPathLabel; id <= kNumberListSeparator; ++id)
        enableControl(id, false);
    return true;
}

void NumberListDialog::onCommand(UINT id)
{
    switch (id) {
    case kNumberListCopy:
    case kNumberListToFile:
        for (int c = kNumberListPathLabel; c <= kNumberListSeparator; ++c)
            enableControl(c, id == kNumberListToFile);
        break;
    case kNumberListBrowse: {
        char path[kPathSize] = {};
        const std::string filter = rscText(kFilterText);
        const std::string title = rscText(kBrowseTitle);
        if (vyxutil_fileFileOpen(path, filter.c_str(), title.c_str(), 0, 1) == S_OK)
            setItemText(kNumberListPath, path);
        break;
    }
    case kNumberListExport: exportRows(); break;
    default: Dialog::onCommand(id);
    }
}

// Copies the rows to the clipboard, or writes them to a file and offers to open it. Declining a
// question or failing to get a folder or file ends the export quietly, with the dialog still open.
void NumberListDialog::exportRows()
{
    if (!isChecked(kNumberListToFile)) {
        // The clipboard takes the list with tabs, straight from memory.
        const std::string text = numberListText(names_, "\t");
        // An empty list leaves the present clipboard contents untouched.
        if (!text.empty())
            plat::setClipboardText(text);
        return;
    }
    // The text is used literally, so a typed \t stays a backslash and a t. The comma fallback has
    // to come before numberListPath, which picks the extension by the separator.
    std::string separator = itemText(kNumberListSeparator).substr(0, kSeparatorChars);
    if (separator.empty())
        separator = ",";
    std::string path = numberListPath(itemText(kNumberListPath), separator);
    if (path.empty())
        return;
    const fs::path target(path);
    std::error_code error;
    // A bare name such as "list.csv" has no parent path, and a typed folder may not exist; both
    // lead to the folder picker, and only the file name is kept. The error_code overload reports a
    // failed lookup as false instead of throwing.
    if (!target.has_parent_path() || !fs::is_directory(target.parent_path(), error)) {
        char folder[kPathSize] = {};
        if (vyxdmmsg_dialogsPickDirectory(folder, handle(), resources(), kPickFolderTitle) != S_OK)
            return;
        char joined[kPathSize] = {};
        if (vyxutil_fileBuildPathSpec(joined, sizeof joined, folder, target.filename().string().c_str()) != S_OK)
            return;
        path = joined;
    }
    // Shows the final path, including an added extension or picked folder, before any question
    // about it.
    setItemText(kNumberListPath, path);
    if (fs::exists(path, error)) {
        if (vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_YESNO, kReplaceCaption, kReplaceQuestion,
                                       path.c_str()) != plat::IDYES)
            return;
        // The stream below opens in append mode, so the old file has to go first or the new rows
        // would follow its contents.
        fs::remove(path, error);
    }
    {
        // Binary mode keeps the line feeds as numberListText wrote them. The enclosing block
        // closes the file before it may be launched.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        if (!out)
            return;
        out << numberListText(names_, separator);
        if (!out)
            return;
    }
    if (vyxdmmsg_dialogsDisplayMsg(handle(), resources(), plat::MB_YESNO | plat::MB_ICONQUESTION, kOpenCaption,
                                   kOpenQuestion, path.c_str()) != plat::IDYES)
        return;
    // Both records are filled by the call below; the launch needs the tools held in the client
    // configuration.
    ObjectRecord library(libraryType(lib_), vyxDmObjTypeLibCfg);
    ObjectRecord client(libraryType(lib_), vyxDmObjTypeClientCfg);
    if (!library || !client)
        return;
    vyxdsktpcmd_clientLibraryGetLibAndClientCfg(library.get(), client.get(), lib_, nullptr);
    vyxlaunchcmd_launchFile(path.c_str(), nullptr, nullptr, nullptr, vyxLaunchModeEdit,
                            reinterpret_cast<const ClientCfg*>(client.get())->tools, lib_, 1, handle());
}

} // namespace clcmd

// ---- The command -----------------------------------------------------------------------------

HRESULT vyxdocnumcmd_runNumbering(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxdocnumcmd_runNumbering");
    // Shared by both status calls, so the closing call gets what the opening one stored here.
    LONG opened = 0;
    const HWND window = ownerOr(parent);
    vyxdmmsg_dialogsStatusMsgDisplay(window, &opened, resources(), kVyxStatusAddLine, 0, kNumberingStatus);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(docIds, cmd, nullptr, 1, window, lib);
    // Runs whatever hr is, so the status line does not outlast a failed command.
    vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return hr;
}

HRESULT vyxdocnumcmd_showDialog(DmCmd* cmd, HWND parent, ClientLib* lib)
{
    // Closes a status message still showing before the modal dialog takes over.
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    DocNumberDialog dialog(cmd, lib);
    dialog.doModal(ownerOr(parent));
    return S_OK;
}

HRESULT vyxdocnumcmd_cmdDocNumber(DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxdocnumcmd_cmdDocNumber");
    // A missing library is an error, while a missing or non-interactive command returns S_OK with
    // nothing done, since the numbering here is driven from the dialog.
    if (!lib)
        return E_FAIL;
    if (!cmd || !isInteractive(cmd))
        return S_OK;
    return vyxdocnumcmd_showDialog(cmd, parent, lib);
}
