// designer/areas/application/clientdlg.cpp — the client settings editor,
// its pages and the CAD programs dialog, and the rules they keep on the
// record the desktop reads.

#include "designer/areas/application/clientdlg.h"

#include "designer/areas/application/editorrun.h"

#include "core/objects/records/cfgrecords2.h"
#include "core/util/filedialog.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace cfgtw {
namespace {

using plat::ControlKind;
namespace st = plat::style;

// Page numbers are the string ids of the tab texts. Several also occur as control ids, such as
// 30110; the two are looked up separately and do not clash.
constexpr UINT kPageFirst = 30110;
constexpr UINT kReplicaPage = 30121;
constexpr UINT kNoMenu = 30125, kNoMessages = 30126, kNoView = 30132, kNoSearch = 30137;
constexpr UINT kFlagSet = 30148, kFlagClear = 30149, kRegisteredText = 30170, kViewText = 30171, kEditText = 30172;
constexpr UINT kCadKind3 = 30185, kCadKind2 = 30186;
constexpr LONG kErrorMessageType = 65, kStatusMessageType = 66;
constexpr LONG kExtraLow = 20, kExtraHigh = 100, kExtraStart = 50;
constexpr int kCmdLow = 1, kCmdHigh = 1000, kCmdStart = 10, kCmdStep = 25;
// The spin counts steps and the edit shows documents. The starting position 10 times the step of
// 25 gives 250, the same number shown for a position of zero, so the spin and the text agree at
// the start.
constexpr LONG kCmdShownForNone = 250;
constexpr int kExtraChecks[6] = {30260, 30262, 30266, 30268, 30272, 30267};
constexpr int kExtraEdits[3] = {30264, 30270, 30274};
// The choice combos and the bits of the choice word they give.
struct Choice {
    // One combo whose item data is stored in a few bits of dwFlags3. The mask applies after
    // shifting down, so writing has to shift it up again.
    int combo;
    int shift;
    DWORD mask;
};
// The four fields lie side by side in bits 0-1, 2-4, 5-6 and 7-8. A word of 0xA5, which is 1 + 4 +
// 32 + 128, therefore puts the value 1 in all four combos. An overlap here would make one choice
// overwrite another on save.
constexpr Choice kChoices[] = {{30283, 0, 0x3}, {30285, 2, 0x7}, {30287, 5, 0x3}, {30289, 7, 0x3}};
constexpr int kKind6Lists = 30291, kKind7Lists = 30293;
constexpr int kAppList = 30220, kAppType = 30223, kAppSetting = 30225, kAppAdd = 30226, kAppRemove = 30227;
constexpr int kAppMax = static_cast<int>(kClientNameCount);
constexpr LONG kAppIntegrationType = 33;

// Display name of an application type. An empty result means the type is not offered, and the
// application list uses the name as its row key, so two types with the same name would share a
// row.
std::string appTypeName(LONG type)
{
    char name[256] = {};
    vyxcfgutil_apptypeGetDisplayName(name, type);
    return name;
}
constexpr UINT kNoValueList = 30127;
// Position of page 30119 in the list given to buildTabs, counted from zero. It must follow if
// pages are inserted ahead of it, because save uses it to bring the viewer settings into view.
constexpr int kProgramsTab = 9;
// The default viewer cannot be stored as it is set (message 41600).
constexpr HRESULT kMsgViewerNotStorable = plat::hresult(0x8004A280);

// A page and the inclusive range of control ids shown with it.
struct PageRange {
    UINT page;
    int first, last;
};
constexpr PageRange kRanges[] = {{30110, 30110, 30120}, {30111, 30130, 30154}, {30112, 30180, 30187},
                                 {30113, 30200, 30207}, {30114, 30220, 30228}, {30115, 30240, 30243}, {30116, 30260, 30276},
                                 {30117, 30160, 30174}, {30118, 30280, 30294}, {30119, 30310, 30333},
                                 {30120, 30335, 30336},
                                 {30121, 30340, 30344}};

// Built on the first call and kept in a local static, so later dialogs share the same template.
// Labels must carry the ids the page ranges and enabling code expect, because controls are shown,
// hidden and disabled by runs of ids.
const plat::DialogTemplate& clientTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kClientSettingsDialog, "Client Settings");
        add.head(kCsTabs, 30102, kCsName, 30104, kCsDescription);
        add(30110, ControlKind::kStatic, "Language:");
        add(kCsLanguage, ControlKind::kCombo);
        add(30112, ControlKind::kStatic, "Date picture:");
        add(kCsDatePicture, ControlKind::kEdit);
        add(30114, ControlKind::kStatic, "Time picture:");
        add(kCsTimePicture, ControlKind::kEdit);
        add(30116, ControlKind::kStatic, "Error messages:");
        add(kCsErrorMessages, ControlKind::kCombo);
        add(30118, ControlKind::kStatic, "Status messages:");
        add(kCsStatusMessages, ControlKind::kCombo);
        // Named by what the desktop makes of each slot.
        static const char* const menuLabels[9] = {"Main menu:",          "Library toolbar:", "Lower toolbar:",
                                                  "Document list menu:", "Folder menu:",     "View menu:",
                                                  "Window menu:",        "File menu:",       "Double-click menu:"};
        // Each label takes the id just below its combo. The label order must match kMenuCombos and
        // the menus arrays in load and save; otherwise a combo would edit a slot other than the
        // one its label names.
        for (int i = 0; i < 9; ++i) {
            add(kMenuCombos[i] - 1, ControlKind::kStatic, menuLabels[i]);
            add(kMenuCombos[i], ControlKind::kCombo);
        }
        add(30135, ControlKind::kCheckBox, "Labels on the library toolbar");
        add(30138, ControlKind::kCheckBox, "Labels on the lower toolbar");
        add(30157, ControlKind::kRadio, "Small buttons");
        add(30158, ControlKind::kRadio, "Large buttons");
        add(30155, ControlKind::kRadio, "Texts below");
        add(30156, ControlKind::kRadio, "Texts beside");
        add(kCsAllViews, ControlKind::kListView, "", st::kMultiSelect);
        add(kCsViewAdd, ControlKind::kButton, "Add");
        add(kCsViews, ControlKind::kListView, "", st::kMultiSelect);
        add(kCsViewRemove, ControlKind::kButton, "Remove");
        add(30185, ControlKind::kStatic, "Default view:");
        add(kCsDefaultView, ControlKind::kCombo);
        add(kCsAllSearches, ControlKind::kListView);
        add(kCsSearchAdd, ControlKind::kButton, "Add");
        add(kCsSearches, ControlKind::kListView);
        add(kCsSearchRemove, ControlKind::kButton, "Remove");
        add(30205, ControlKind::kStatic, "Default search:");
        add(kCsDefaultSearch, ControlKind::kCombo);
        add(kAppList, ControlKind::kListView);
        add(30222, ControlKind::kStatic, "Application:");
        add(kAppType, ControlKind::kCombo);
        add(30224, ControlKind::kStatic, "Settings:");
        add(kAppSetting, ControlKind::kCombo);
        add(kAppAdd, ControlKind::kButton, "Add");
        add(kAppRemove, ControlKind::kButton, "Remove");
        add(30240, ControlKind::kCheckBox, "Show the document count");
        add(30242, ControlKind::kCheckBox, "Keep the list sorted");
        add(30260, ControlKind::kCheckBox, "Show the preview");
        add(30262, ControlKind::kCheckBox, "Limit the list pane");
        add(30263, ControlKind::kStatic, "Percent:");
        add(30264, ControlKind::kEdit, "", st::kNumber);
        add(30265, ControlKind::kSpin, "", st::kWrap);
        add(30266, ControlKind::kCheckBox, "Show the folder pane");
        add(30267, ControlKind::kCheckBox, "Show the status bar");
        add(30268, ControlKind::kCheckBox, "Limit the folder pane");
        add(30269, ControlKind::kStatic, "Percent:");
        add(30270, ControlKind::kEdit, "", st::kNumber);
        add(30271, ControlKind::kSpin, "", st::kWrap);
        add(30272, ControlKind::kCheckBox, "Limit the preview pane");
        add(30273, ControlKind::kStatic, "Percent:");
        add(30274, ControlKind::kEdit, "", st::kNumber);
        add(30275, ControlKind::kSpin, "", st::kWrap);
        add(kCsCmdOption, ControlKind::kCheckBox, "Fetch documents in steps");
        add(30161, ControlKind::kStatic, "Documents per step:");
        add(kCsCmdValue, ControlKind::kEdit, "", st::kNumber);
        add(kCsCmdSpin, ControlKind::kSpin, "", st::kWrap);
        add(kCsFolders, ControlKind::kListView);
        add(kCsFolderBit0, ControlKind::kCheckBox, "Use this folder");
        add(kCsFolderBit1, ControlKind::kCheckBox, "Ask each time");
        add(kCsFolderBit2, ControlKind::kCheckBox, "Empty it when the library closes");
        add(30170, ControlKind::kStatic, "Folder:");
        add(kCsFolderPath, ControlKind::kEdit);
        add(kCsFolderSet, ControlKind::kButton, "Set");
        static const char* const choiceLabels[4] = {"Open documents:", "Check in:", "Copies:", "Versions:"};
        for (int i = 0; i < 4; ++i) {
            add(kChoices[i].combo - 1, ControlKind::kStatic, choiceLabels[i]);
            add(kChoices[i].combo, ControlKind::kCombo);
        }
        add(30290, ControlKind::kStatic, "Keywords list:");
        add(kKind6Lists, ControlKind::kCombo);
        add(30292, ControlKind::kStatic, "Categories list:");
        add(kKind7Lists, ControlKind::kCombo);
        add(kCsPrograms, ControlKind::kListView);
        add(30312, ControlKind::kStatic, "Extension:");
        add(kCsExtension, ControlKind::kEdit);
        add(30314, ControlKind::kStatic, "To:");
        add(kCsOperation, ControlKind::kCombo);
        add(kCsRegistered, ControlKind::kCheckBox, "The program registered for the file");
        add(30316, ControlKind::kStatic, "Program:");
        add(kCsProgramPath, ControlKind::kEdit);
        add(kCsProgramBrowse, ControlKind::kButton, "Program...");
        add(30318, ControlKind::kStatic, "Parameters:");
        add(kCsParameters, ControlKind::kEdit);
        add(kCsProgramAdd, ControlKind::kButton, "Add");
        add(kCsProgramRemove, ControlKind::kButton, "Remove");
        // The two radios side by side, so that choosing one clears the other.
        add(kCsViewerByPath, ControlKind::kRadio, "Default viewer:", st::kGroup);
        add(kCsViewerRegistered, ControlKind::kRadio, "The registered viewer");
        add(kCsViewerPathLabel, ControlKind::kStatic, "Viewer:");
        add(kCsViewerPath, ControlKind::kEdit);
        add(kCsViewerBrowse, ControlKind::kButton, "Viewer...");
        add(30330, ControlKind::kStatic, "Parameters:");
        add(kCsViewerParameters, ControlKind::kEdit);
        add(kCsCadPrograms, ControlKind::kButton, "CAD...");
        add(kCsGeneralFlag, ControlKind::kCheckBox, "Keep the desktop's window places");
        add.tail(30340, kCsClose, kCsApply);
        return add.done();
    }();
    return tpl;
}

// Template of the separate CAD dialog, built once like the main one. Its ids from 30352 to 30365
// are disabled as a block in view mode.
const plat::DialogTemplate& cadTemplate()
{
    static const plat::DialogTemplate tpl = [] {
        TemplateBuilder add(kCadProgramsDialog, "CAD Programs");
        add(kCadList, ControlKind::kListView);
        add(30354, ControlKind::kStatic, "Kind:");
        add(kCadKind, ControlKind::kCombo);
        add(30356, ControlKind::kStatic, "To:");
        add(kCadOperation, ControlKind::kCombo);
        add(kCadRegistered, ControlKind::kCheckBox, "The registered program");
        add(30358, ControlKind::kStatic, "Program:");
        add(kCadPath, ControlKind::kEdit);
        add(kCadBrowse, ControlKind::kButton, "Browse...");
        add(30360, ControlKind::kStatic, "Parameters:");
        add(kCadParameters, ControlKind::kEdit);
        add(kCadAdd, ControlKind::kButton, "Add");
        add(kCadRemove, ControlKind::kButton, "Remove");
        add(kCadOk, ControlKind::kButton, "OK", st::kDefaultButton);
        add(plat::IDCANCEL, ControlKind::kButton, "Cancel");
        return add.done();
    }();
    return tpl;
}

// A program chosen with the open dialog (an existing file) into the edit;
// cancelling leaves the edit as it was.
void browseProgram(plat::Window& dialog, int edit)
{
    constexpr UINT kProgramDialogTitle = 30169;
    char path[261] = {};
    // A successful call that leaves the path empty is treated like a cancel, so the edit keeps its
    // text.
    if (SUCCEEDED(vyxutil_fileFileOpen(path, "", areaString(kProgramDialogTitle).c_str(), 1, 1)) && path[0])
        dialog.setItemText(edit, path);
}

// Tells whether a slot is unused. Extension entries are recognised by their name. CAD entries have
// no name, so one is in use when it has a path or when bit 0 says that the registered program is
// meant, in which case the path is empty.
bool freeEntry(const ClientToolEntry& e, bool byCadKind)
{
    return byCadKind ? !(e.dwFlags & 1u) && !e.achText1[0] : !e.achName[0];
}

} // namespace

// ---- Rules -----------------------------------------------------------------------------------

int keepExistingNames(ClientTextEntry (&slots)[kClientTextCount], const std::vector<std::string>& existing)
{
    int kept = 0;
    for (int i = 0; i < kChosenMax;) {
        const std::string name = fieldText(slots[i].achText);
        if (name.empty())
            break;
        const bool there = std::any_of(existing.begin(), existing.end(),
                                       [&](const std::string& e) { return equalNoCase(e, name); });
        if (there) {
            ++kept;
            ++i;
            continue;
        }
        // The index stays where it is after a removal, because the next name has just moved into
        // this slot. For the last slot the moved length is zero. The freed end slot is cleared so
        // that the last name does not appear twice.
        std::memmove(&slots[i], &slots[i + 1], (kChosenMax - i - 1) * sizeof slots[0]);
        slots[kChosenMax - 1] = ClientTextEntry{};
    }
    return kept;
}

// Returns the remembered default if it is still among the chosen names, in the spelling of the
// list, and an empty string otherwise. An empty remembered name matches nothing.
std::string keptDefault(const std::string& remembered, const std::vector<std::string>& chosen)
{
    for (const std::string& c : chosen)
        if (!remembered.empty() && equalNoCase(c, remembered))
            return c;
    return {};
}

// Counts the entries up to the first free slot. The tables are kept packed, so this is also the
// index where the next entry goes.
int programEntryCount(const ClientToolEntry* tools, int count, bool byCadKind)
{
    int n = 0;
    while (n < count && !freeEntry(tools[n], byCadKind))
        ++n;
    return n;
}

// Replaces the entry with the same key or appends a new one, returning its index. The key is the
// extension, or the CAD kind, together with the operation: "doc" for viewing and "doc" for editing
// are two entries, while "DOC" for viewing replaces the first. A full table still accepts a
// replacement; a new key then gives -1 and changes nothing.
int putProgramEntry(ClientToolEntry* tools, int count, const ClientToolEntry& entry, bool byCadKind)
{
    const int used = programEntryCount(tools, count, byCadKind);
    for (int i = 0; i < used; ++i) {
        const bool same = byCadKind ? programCadKind(tools[i]) == programCadKind(entry)
                                    : equalNoCase(fieldText(tools[i].achName), fieldText(entry.achName));
        if (same && programOperation(tools[i]) == programOperation(entry)) {
            tools[i] = entry;
            return i;
        }
    }
    if (used >= count)
        return -1;
    tools[used] = entry;
    return used;
}

// Moves the later entries up and clears the last slot, which keeps the table packed as
// programEntryCount needs it. An index outside the table is ignored. Several removals must go from
// the highest index down.
void removeProgramEntry(ClientToolEntry* tools, int count, int index)
{
    if (index < 0 || index >= count)
        return;
    std::memmove(&tools[index], &tools[index + 1], (count - index - 1) * sizeof tools[0]);
    tools[count - 1] = ClientToolEntry{};
}

// Loading raises a value only to the lower limit, so 5 becomes 20 while 120 stays 120. Storing
// applies both limits, and 120 then becomes 100.
LONG loadedExtraValue(LONG stored) { return std::max(stored, kExtraLow); }
LONG storedExtraValue(LONG typed) { return std::clamp(typed, kExtraLow, kExtraHigh); }
// Converts documents to spin steps by whole division. A stored 310 gives position 12, which is
// shown as 300; a stored 0 gives position 0, which is shown as 250.
int commandOptionPosition(LONG stored) { return static_cast<int>(stored / kCmdStep); }
LONG commandOptionShown(int position) { return position <= 0 ? kCmdShownForNone : static_cast<LONG>(position) * kCmdStep; }
// Limits the typed number to 25 through 25000, the same span the spin covers, without rounding to
// a step: a typed 310 is stored as 310.
LONG storedCommandOption(LONG typed) { return std::clamp<LONG>(typed, kCmdStep, kCmdHigh * kCmdStep); }
bool isDefaultSettings(const std::string& name) { return equalNoCase(name, areaString(kDefaultSettingsName, 64)); }

// ---- The dialog ------------------------------------------------------------------------------

ClientSettingsDialog::ClientSettingsDialog(ClientLib* lib, ClientCfg* record, LONG mode, std::string sourceName)
    : EditorDialog(clientTemplate(), lib, reinterpret_cast<DmObj*>(record), mode, std::move(sourceName), kCsApply,
                   kCsClose)
{
}

// Refills a combo with the names and puts the text for no choice at the end, selected. selectName
// and chosenName must be given the same string id as this call, because they recognise that entry
// by its text.
void ClientSettingsDialog::fillNameCombo(int combo, const std::vector<std::string>& names, UINT none)
{
    plat::Control* c = control(combo);
    c->clearItems();
    for (const std::string& n : names)
        c->addItem(n);
    c->addItem(areaString(none));
    c->setSelection(c->itemCount() - 1);
}

// An empty name, or one the combo no longer offers, falls back to the entry for no choice.
void ClientSettingsDialog::selectName(int combo, const std::string& name, UINT none)
{
    if (name.empty() || selectByText(combo, name) < 0)
        selectByText(combo, areaString(none));
}

// Turns the entry for no choice back into an empty string, so the record holds a real name or
// nothing and not the translated text.
std::string ClientSettingsDialog::chosenName(int combo, UINT none) const
{
    const std::string text = selectedText(combo);
    return equalNoCase(text, areaString(none)) ? std::string() : text;
}

// Fills the combos and lists first, then reads the record, because load can select only what is
// already offered. Controls get their starting values here, and a new record gets matching ones
// further down. The rows and the visible page come last, once the record is settled.
bool ClientSettingsDialog::onInitDialog()
{
    // Remembers whether the library was activated here; releaseLibrary gets the answer once the
    // last read is done, before either way out of the method.
    const bool activated = activateLibrary();
    const UINT title = mode_ == kModeCopy ? 30101 : mode_ == kModeEdit ? 30102 : mode_ == kModeView ? 30103 : 30100;
    if (const std::string t = areaString(title); !t.empty())
        setTitle(t);
    enableControl(kCsName, mode_ != kModeEdit);
    const std::string area = fieldText(client()->hdr.achName2);
    // Each spin has the id of its edit plus one, which onEvent also relies on to find the edit a
    // changed spin belongs to.
    for (int i = 0; i < 3; ++i) {
        control(kExtraEdits[i] + 1)->setRange(kExtraLow, kExtraHigh);
        control(kExtraEdits[i] + 1)->setValue(kExtraStart);
        setItemText(kExtraEdits[i], std::to_string(kExtraStart));
    }
    control(kCsLanguage)->addItem("English", 0);
    control(kCsLanguage)->setSelection(0);
    // The message settings are offered in every mode that shows them.
    fillNameCombo(kCsErrorMessages, configurationNames(lib_, kErrorMessageType, area), kNoMessages);
    fillNameCombo(kCsStatusMessages, configurationNames(lib_, kStatusMessageType, area), kNoMessages);
    const std::vector<std::string> menus = configurationNames(lib_, vyxDmObjTypeMenuCfg, area);
    for (int combo : kMenuCombos)
        fillNameCombo(combo, menus, kNoMenu);
    setChecked(30158, 1);
    setChecked(30156, 1);
    allViews_ = configurationNames(lib_, vyxDmObjTypeViewCfg, area);
    allSearches_ = configurationNames(lib_, vyxDmObjTypeSearchCfg, area);
    const std::pair<int, UINT> lists[] = {{kCsAllViews, 30130}, {kCsViews, 30131}, {kCsAllSearches, 30135},
                                          {kCsSearches, 30136}};
    for (const auto& [list, header] : lists)
        control(list)->addColumn(areaString(header), 200);
    for (const std::string& v : allViews_)
        control(kCsAllViews)->addItem(v);
    for (const std::string& s : allSearches_)
        control(kCsAllSearches)->addItem(s);
    // This must happen before the record is read, because rebuildDefault also writes the default
    // name into the record. Run later with an empty name, it would wipe the stored default.
    rebuildDefault(true, {});
    rebuildDefault(false, {});
    // The application-integration settings, each under its application type.
    for (const std::string& name : configurationNames(lib_, kAppIntegrationType, area)) {
        // The list of names does not tell the application type, so each setting is read to get it
        // from the low four bits of dwType. A setting that cannot be read is left out of the
        // choices.
        OwnedRecord<AppIntegrationCfg> setting(lib_->session.hdr.libType, kAppIntegrationType);
        putField(setting.get()->hdr.achName, name);
        if (SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(reinterpret_cast<DmObj*>(setting.get()), lib_, handle(), 0)))
            appSettings_.push_back({static_cast<LONG>(setting.get()->dwType & 0xF), name});
    }
    control(kAppList)->addColumn(areaString(30160), 200);
    control(kAppList)->addColumn(areaString(30161), 200);
    // Only types with a display name are offered. The type number travels as item data, which lets
    // fillAppSettings and addAppSetting work without translating the text back.
    for (LONG type = 2; type <= 10; ++type)
        if (!appTypeName(type).empty())
            control(kAppType)->addItem(appTypeName(type), static_cast<DWORD>(type));
    control(kAppType)->setSelection(control(kAppType)->itemCount() ? 0 : -1);
    // Needs both the collected settings and the selected type, so it follows them.
    fillAppSettings();
    const bool holdfast = lib_->session.hdr.libType == vyxLibTypeHoldfastMgr;
    for (const Choice& ch : kChoices) {
        plat::Control* combo = control(ch.combo);
        // This combo has a choice of three values, of which a Holdfast library offers just the
        // value 1. The other combos offer 1 and 0 in both cases.
        if (ch.combo == 30285) {
            combo->addItem(areaString(30153), 1);
            if (!holdfast) {
                combo->addItem(areaString(30154), 2);
                combo->addItem(areaString(30155), 0);
            }
        } else {
            combo->addItem(areaString(30150), 1);
            combo->addItem(areaString(30151), 0);
        }
        // These selections agree with the choice word of a new record: 1 << 2 puts 1 in the field
        // of combo 30285 and 0 in the others.
        selectByData(ch.combo, ch.combo == 30285 ? 1 : 0);
    }
    if (holdfast) {
        // The kind of a value list is read from the list itself.
        std::vector<std::string> kind6, kind7;
        for (const std::string& name : configurationNames(lib_, vyxDmObjTypeCvlListCfg, area)) {
            OwnedRecord<CvlListCfg> list(lib_->session.hdr.libType, vyxDmObjTypeCvlListCfg);
            putField(list.get()->hdr.achName, name);
            if (FAILED(vyxcfgutil_cfgobjRetrieveCfgDisplayErrMsg(reinterpret_cast<DmObj*>(list.get()), lib_, handle(), 0)))
                continue;
            // Lists of kind 6 and kind 7 go to their own combos, and other kinds are passed over.
            // Outside a Holdfast library the two combos stay empty, and load and save leave their
            // fields alone.
            const DWORD kind = list.get()->dwFlags & 0xF;
            if (kind == 6)
                kind6.push_back(name);
            else if (kind == 7)
                kind7.push_back(name);
        }
        for (const auto& [combo, names] : {std::pair{kKind6Lists, kind6}, std::pair{kKind7Lists, kind7}}) {
            control(combo)->addItem(areaString(kNoValueList));
            for (const std::string& n : names)
                control(combo)->addItem(n);
            control(combo)->setSelection(0);
        }
    }
    control(kCsCmdSpin)->setRange(kCmdLow, kCmdHigh);
    control(kCsCmdSpin)->setValue(kCmdStart);
    setItemText(kCsCmdValue, std::to_string(kCmdShownForNone));
    plat::Control* folders = control(kCsFolders);
    for (UINT h = 30140; h <= 30143; ++h)
        folders->addColumn(areaString(h), 200);
    // Three fixed rows whose positions are the indexes into the options array. They are added
    // once; writeFolderRows later changes just their other columns.
    for (UINT row = 30145; row <= 30147; ++row)
        folders->addItem(areaString(row));
    plat::Control* programs = control(kCsPrograms);
    for (UINT h = 30165; h <= 30168; ++h)
        programs->addColumn(areaString(h), 200);
    control(kCsOperation)->addItem(areaString(kViewText), 0);
    control(kCsOperation)->addItem(areaString(kEditText), 1);
    control(kCsOperation)->setSelection(0);
    setChecked(kCsViewerByPath, 1);
    setChecked(kCsRegistered, 1);
    setChecked(kCsGeneralFlag, 1);
    vyxcfgutil_editLimitNameLengthByLibraryType(control(kCsName)->handle(), lib_->session.hdr.libType);
    control(kCsDescription)->setTextLimit(kDescriptionLimit);
    for (int edit : {kCsDatePicture, kCsTimePicture})
        control(edit)->setTextLimit(64);
    control(kCsExtension)->setTextLimit(20);
    for (int edit : {kCsProgramPath, kCsParameters, kCsViewerPath, kCsViewerParameters})
        control(edit)->setTextLimit(260);
    control(kCsFolderPath)->setTextLimit(255);
    // Builds the tabs without the replica page for a start. load builds them again when the
    // record's header flag calls for that page.
    buildTabs(false);

    ClientCfg& c = *client();
    bool readOk = true;
    // Modes other than new read the record under the name and area its header already holds. A
    // failed read closes the dialog, except for the default settings.
    if (mode_ != kModeNew) {
        readOk = SUCCEEDED(vyxcfgutil_cfgobjRetrieveCfg(record_, lib_, handle()));
        // The default settings may not be stored yet: their editor starts empty.
        if (!readOk && isDefaultSettings(fieldText(c.hdr.achName))) {
            readOk = true;
            setItemText(kCsName, fieldText(c.hdr.achName));
        } else if (readOk) {
            load();
        }
    } else {
        // Starting values of a new record, matching the controls set above: bits 1 and 3 belong to
        // the checked radios 30158 and 30156, the step is 250 documents and the three percentages
        // are 50.
        c.dwFlags = (1u << 1) | (1u << 3);
        c.lValue1 = kCmdShownForNone;
        c.dwFlags3 = 1u << 2;
        c.lValue2 = c.lValue3 = c.lValue4 = kExtraStart;
        c.dwFlags6 = 1;
    }
    releaseLibrary(activated);
    // Checked after the library has been released, so a dialog closing on a failed read does not
    // leave it activated.
    if (!readOk) {
        endDialog(plat::IDCANCEL);
        return true;
    }
    // Both lists are written from the record and so must follow the read. For a new record the
    // program list comes out empty.
    writeFolderRows();
    writeProgramRows();
    showPage();
    return true;
}

// Copies the record into the controls. Along the way it also corrects the record: chosen views and
// searches that no longer exist are dropped, and percentages below the limit are raised. The
// combos and lists must have been filled before.
void ClientSettingsDialog::load()
{
    ClientCfg& c = *client();
    setItemText(kCsName, fieldText(c.hdr.achName));
    setItemText(kCsDescription, fieldText(c.achDescription));
    selectByData(kCsLanguage, static_cast<DWORD>(c.lValue5));
    setItemText(kCsDatePicture, fieldText(c.achText301));
    setItemText(kCsTimePicture, fieldText(c.achText304));
    selectName(kCsErrorMessages, fieldText(c.achText302), kNoMessages);
    selectName(kCsStatusMessages, fieldText(c.achText303), kNoMessages);
    // The fields are in the order of kMenuCombos, not of their own numbers, and save repeats the
    // same order. Changing one of the arrays alone would exchange menus between slots.
    const char* menus[9] = {c.achText40, c.achText41, c.achText42, c.achText47, c.achText48,
                            c.achText45, c.achText46, c.achText43, c.achText44};
    for (int i = 0; i < 9; ++i)
        selectName(kMenuCombos[i], fieldText(menus[i], 65), kNoMenu);
    // Both radios of a pair are set from one bit, so that exactly one is checked. With dwFlags
    // 0xA, bits 1 and 3 are on: 30158 and 30156 are checked, and 30157, 30155 and both label boxes
    // are clear.
    setChecked(30135, c.dwFlags & 1u);
    setChecked(30158, (c.dwFlags >> 1) & 1u);
    setChecked(30157, !((c.dwFlags >> 1) & 1u));
    setChecked(30138, (c.dwFlags >> 2) & 1u);
    setChecked(30156, (c.dwFlags >> 3) & 1u);
    setChecked(30155, !((c.dwFlags >> 3) & 1u));
    loadChosen(true);
    loadChosen(false);
    writeAppRows();
    setChecked(30240, c.dwFlags5 & 1u);
    setChecked(30242, (c.dwFlags5 >> 1) & 1u);
    // The bit number is the position in kExtraChecks, which does not follow the control ids: 30267
    // stands last and holds bit 5.
    for (int bit = 0; bit < 6; ++bit)
        setChecked(kExtraChecks[bit], (c.dwFlags4 >> bit) & 1u);
    // The raised percentages go back into the record as well as into the spin and the edit, so the
    // three agree from the start.
    LONG* values[3] = {&c.lValue2, &c.lValue3, &c.lValue4};
    for (int i = 0; i < 3; ++i) {
        *values[i] = loadedExtraValue(*values[i]);
        control(kExtraEdits[i] + 1)->setValue(static_cast<int>(*values[i]));
        setItemText(kExtraEdits[i], std::to_string(*values[i]));
    }
    // A stored value the library type does not offer shows the first choice.
    for (const Choice& ch : kChoices)
        if (selectByData(ch.combo, (c.dwFlags3 >> ch.shift) & ch.mask) < 0)
            control(ch.combo)->setSelection(0);
    if (lib_->session.hdr.libType == vyxLibTypeHoldfastMgr) {
        selectName(kKind6Lists, fieldText(c.achText148), kNoValueList);
        selectName(kKind7Lists, fieldText(c.achText149), kNoValueList);
    }
    setChecked(kCsCmdOption, c.dwFlags2 & 1u);
    control(kCsCmdSpin)->setValue(commandOptionPosition(c.lValue1));
    setItemText(kCsCmdValue, std::to_string(commandOptionShown(commandOptionPosition(c.lValue1))));
    const ClientToolEntry& viewer = c.mainTool;
    setChecked(kCsViewerRegistered, viewer.dwFlags & 1u);
    setChecked(kCsViewerByPath, !(viewer.dwFlags & 1u));
    // The path is shown only for a viewer given by path. With the registered viewer the edit stays
    // empty, and save leaves the stored path untouched in that case.
    if (!(viewer.dwFlags & 1u))
        setItemText(kCsViewerPath, fieldText(viewer.achText1));
    setItemText(kCsViewerParameters, fieldText(viewer.achText2));
    setChecked(kCsGeneralFlag, c.dwFlags6 & 1u);
    showReplica(kCsSource, kCsTime);
    // Comes at the end because the replica page depends on the header flag just read. Rebuilding
    // also resets the remembered page, so the next showPage lays the controls out afresh.
    buildTabs((c.hdr.dwFlags & kDmObjFlagStored) != 0);
}

// Packs the stored names first and then fills the list from them, so that list row r and slot r
// hold the same name. Adding and removing rely on that pairing. The record has a count field for
// the views but none is set for the searches.
void ClientSettingsDialog::loadChosen(bool views)
{
    ClientCfg& c = *client();
    auto& slots = views ? c.texts81 : c.texts91;
    const int kept = keepExistingNames(slots, views ? allViews_ : allSearches_);
    if (views)
        c.lText81Count = kept;
    plat::Control* list = control(views ? kCsViews : kCsSearches);
    list->clearItems();
    for (int i = 0; i < kept; ++i)
        list->addItem(fieldText(slots[i].achText));
    // The default is chosen after the list is filled, because rebuildDefault accepts only a name
    // that stands in the list.
    rebuildDefault(views, fieldText(views ? c.achText80 : c.achText90));
}

// Rebuilds the combo of possible defaults from the chosen list and keeps the remembered one if it
// is still there. The result is written to the record too, so a default whose view or search was
// removed becomes empty at once.
void ClientSettingsDialog::rebuildDefault(bool views, const std::string& remembered)
{
    const int combo = views ? kCsDefaultView : kCsDefaultSearch;
    const UINT none = views ? kNoView : kNoSearch;
    std::vector<std::string> chosen;
    const plat::Control* list = control(views ? kCsViews : kCsSearches);
    for (int r = 0; r < list->itemCount(); ++r)
        chosen.push_back(list->itemText(r));
    plat::Control* c = control(combo);
    c->clearItems();
    c->addItem(areaString(none));
    for (const std::string& n : chosen)
        c->addItem(n);
    const std::string kept = keptDefault(remembered, chosen);
    selectName(combo, kept, none);
    ClientCfg& cfg = *client();
    putField(views ? cfg.achText80 : cfg.achText90, 65, kept);
}

// Adds the selected names to the end of the chosen list and to the slots behind it. With A, B and
// C selected and B chosen already, A is added and the loop ends at B, so C is not taken. Names are
// cut to 64 characters before the comparison, since that is the form stored.
void ClientSettingsDialog::addChosen(bool views)
{
    ClientCfg& c = *client();
    auto& slots = views ? c.texts81 : c.texts91;
    const plat::Control* all = control(views ? kCsAllViews : kCsAllSearches);
    plat::Control* list = control(views ? kCsViews : kCsSearches);
    for (int row : all->selectedItems()) {
        const std::string name = all->itemText(row).substr(0, 64);
        bool there = false;
        for (int r = 0; r < list->itemCount(); ++r)
            there = there || equalNoCase(list->itemText(r), name);
        if (there)
            break;   // the add stops at a name chosen already
        if (list->itemCount() >= kChosenMax)
            break;
        // The slot is written before the row is added, because the row count is the index of the
        // first free slot. In the other order the name would land one slot too far.
        putField(slots[list->itemCount()].achText, name);
        list->addItem(name);
    }
    if (views)
        c.lText81Count = list->itemCount();
    // The current default is read from the combo before it is emptied and rebuilt, so adding names
    // does not lose it.
    rebuildDefault(views, chosenName(views ? kCsDefaultView : kCsDefaultSearch, views ? kNoView : kNoSearch));
}

// Removes the selected rows and their slots together, which keeps both in step.
void ClientSettingsDialog::removeChosen(bool views)
{
    ClientCfg& c = *client();
    auto& slots = views ? c.texts81 : c.texts91;
    plat::Control* list = control(views ? kCsViews : kCsSearches);
    std::vector<int> selected = list->selectedItems();
    // Going from the last row to the first keeps the remaining indexes valid: with rows 1 and 3
    // selected, removing 3 leaves row 1 in its place.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        std::memmove(&slots[*it], &slots[*it + 1], (kChosenMax - *it - 1) * sizeof slots[0]);
        slots[kChosenMax - 1] = ClientTextEntry{};
        list->deleteItem(*it);
    }
    if (views)
        c.lText81Count = list->itemCount();
    rebuildDefault(views, chosenName(views ? kCsDefaultView : kCsDefaultSearch, views ? kNoView : kNoSearch));
}

// Offers the settings of the selected application type and selects the first. With no match
// nothing is selected, and addAppSetting would read an empty name.
void ClientSettingsDialog::fillAppSettings()
{
    plat::Control* combo = control(kAppSetting);
    combo->clearItems();
    const LONG type = static_cast<LONG>(selectedData(kAppType, 0));
    for (const auto& [t, name] : appSettings_)
        if (t == type)
            combo->addItem(name);
    combo->setSelection(combo->itemCount() ? 0 : -1);
}

// Shows one row for each application type with its setting. Empty slots are passed over, so a row
// number is not a slot number, and removal looks the slot up by type name.
void ClientSettingsDialog::writeAppRows()
{
    plat::Control* list = control(kAppList);
    list->clearItems();
    for (const ClientNameEntry& e : client()->names) {
        if (!e.achName[0])
            continue;
        const std::string type = appTypeName(e.lValue);
        const int same = list->findItemText(type);
        // The row found is used only if its whole text equals the type name. Otherwise the type
        // gets a new row.
        const int row = same >= 0 && equalNoCase(list->itemText(same), type) ? same : list->addItem(type);
        list->setItemText(row, 1, fieldText(e.achName));
    }
    widenColumns(list);
}

void ClientSettingsDialog::addAppSetting()
{
    ClientCfg& c = *client();
    const LONG type = static_cast<LONG>(selectedData(kAppType, 0));
    if (!type)
        return;
    int slot = 0;
    // Stops at the slot that already has this type or at the first free one. With types 2 and 5
    // stored, adding 5 replaces slot 1 and adding 3 fills slot 2. When neither turns up the table
    // is full and nothing changes.
    while (slot < kAppMax && c.names[slot].achName[0] && c.names[slot].lValue != type)
        ++slot;
    if (slot >= kAppMax)
        return;
    c.names[slot].lValue = type;
    putField(c.names[slot].achName, selectedText(kAppSetting));
    writeAppRows();
}

// Goes from the selected row to its type name and from there to the first used slot of that type.
// The slots behind move up and the last one is cleared, so that addAppSetting still finds a free
// slot at the end.
void ClientSettingsDialog::removeAppSetting()
{
    ClientCfg& c = *client();
    plat::Control* list = control(kAppList);
    std::vector<int> selected = list->selectedItems();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const std::string type = list->itemText(*it);
        for (int i = 0; i < kAppMax; ++i) {
            if (c.names[i].achName[0] && equalNoCase(appTypeName(c.names[i].lValue), type)) {
                std::memmove(&c.names[i], &c.names[i + 1], (kAppMax - i - 1) * sizeof c.names[0]);
                c.names[kAppMax - 1] = ClientNameEntry{};
                break;
            }
        }
    }
    writeAppRows();
}

// Rewrites the three value columns of the fixed rows and leaves their first column alone. The
// third flag of the first folder has no column and is seen only in its check box.
void ClientSettingsDialog::writeFolderRows()
{
    plat::Control* list = control(kCsFolders);
    const ClientCfg& c = *client();
    for (int r = 0; r < 3; ++r) {
        const ClientOptionEntry& e = c.options[r];
        list->setItemText(r, 1, fieldText(e.achText));
        list->setItemText(r, 2, areaString(e.dwFlags & 1u ? kFlagSet : kFlagClear));
        list->setItemText(r, 3, areaString(e.dwFlags & 2u ? kFlagSet : kFlagClear));
    }
    widenColumns(list);
}

// Puts the first selected folder into the edit fields. The third check box belongs to the first
// folder alone, so it appears only when just that row is selected. The tab is tested as well,
// which keeps the box from turning up on another page.
void ClientSettingsDialog::showFolder()
{
    const std::vector<int> selected = control(kCsFolders)->selectedItems();
    const bool first = selected.size() == 1 && selected.front() == 0;
    showControl(kCsFolderBit2, first && equalNoCase(selectedTab(kCsTabs), areaString(30117)));
    if (selected.empty())
        return;
    const ClientOptionEntry& e = client()->options[selected.front()];
    setChecked(kCsFolderBit0, e.dwFlags & 1u);
    setChecked(kCsFolderBit1, (e.dwFlags >> 1) & 1u);
    setChecked(kCsFolderBit2, (e.dwFlags >> 2) & 1u);
    setItemText(kCsFolderPath, fieldText(e.achText));
}

// Row i shows entry i of the packed table, and the remove command uses the row numbers directly as
// indexes. For a registered program a fixed text stands where the path would be.
void ClientSettingsDialog::writeProgramRows()
{
    plat::Control* list = control(kCsPrograms);
    list->clearItems();
    const ClientCfg& c = *client();
    for (int i = 0; i < programEntryCount(c.tools, kProgramMax, false); ++i) {
        const ClientToolEntry& e = c.tools[i];
        const int row = list->addItem(fieldText(e.achName));
        list->setItemText(row, 1, areaString(programOperation(e) ? kEditText : kViewText));
        list->setItemText(row, 2, e.dwFlags & 1u ? areaString(kRegisteredText) : fieldText(e.achText1));
        list->setItemText(row, 3, fieldText(e.achText2));
    }
    widenColumns(list);
}

void ClientSettingsDialog::buildTabs(bool replicated)
{
    buildPageTabs(kCsTabs, {30110, 30111, 30112, 30113, 30114, 30115, 30116, 30117, 30118, 30119, 30120}, kReplicaPage,
                  replicated);
    // No tab has position -1, so the next showPage sees a change and sets the visibility again.
    page_ = -1;
}

// Enables the fields that depend on a check box or radio. The buttons are updated last, because
// that step switches the controls off in view mode and must have the final word.
void ClientSettingsDialog::applyEnabling()
{
    const bool cmd = isChecked(kCsCmdOption) == 1;
    for (int id = 30161; id <= 30164; ++id)
        enableControl(id, cmd);
    const std::pair<int, int> extras[] = {{30262, 30263}, {30268, 30269}, {30272, 30273}};
    // A percentage's label, edit and spin have consecutive ids, so the first id is enough; box
    // 30262 governs 30263 to 30265.
    for (const auto& [check, first] : extras)
        for (int id = first; id <= first + 2; ++id)
            enableControl(id, isChecked(check) == 1);
    const bool path = isChecked(kCsRegistered) != 1;
    enableControl(30316, path);
    enableControl(kCsProgramPath, path);
    enableControl(kCsProgramBrowse, path);
    for (int id : {int(kCsViewerPathLabel), int(kCsViewerPath), int(kCsViewerBrowse)})
        enableControl(id, isChecked(kCsViewerByPath) == 1);
    updateButtons();
}

// When the tab has changed, hides the whole id range and shows the part belonging to the new page.
// Pages are matched by tab text and not by position. The enabling is redone even if the tab is the
// same.
void ClientSettingsDialog::showPage()
{
    const int selected = control(kCsTabs)->selection();
    if (selected != page_) {
        page_ = selected;
        showRange(kPageFirst, 30344, false);
        const std::string tab = selectedTab(kCsTabs);
        for (const PageRange& r : kRanges)
            if (equalNoCase(tab, areaString(r.page)))
                showRange(r.first, r.last, true);
        // Must follow the range being shown, which would bring the folder pane box back.
        if (equalNoCase(tab, areaString(30116)) && lib_->session.hdr.libType == vyxLibTypeHoldfastMgr)
            showControl(30266, false);
        if (equalNoCase(tab, areaString(30117)))
            showFolder();
    }
    applyEnabling();
}

// Sets the buttons from the row counts and selections. Searches are added and removed singly, so
// their buttons want exactly one selected row, whereas views can be handled several at a time.
void ClientSettingsDialog::updateButtons()
{
    enableControl(kCsViewAdd, control(kCsViews)->itemCount() < kChosenMax);
    enableControl(kCsViewRemove, control(kCsViews)->itemCount() > 0);
    enableControl(kCsSearchAdd,
                  control(kCsSearches)->itemCount() < kChosenMax && control(kCsAllSearches)->selectedItems().size() == 1);
    enableControl(kCsSearchRemove, control(kCsSearches)->selectedItems().size() == 1);
    enableControl(kAppRemove, control(kAppList)->selectedItems().size() == 1);
    enableControl(kCsProgramAdd, control(kCsPrograms)->itemCount() < kProgramMax);
    enableControl(kCsProgramRemove, !control(kCsPrograms)->selectedItems().empty());
    // Comes last so that it overrides the states set above. The CAD button stays usable because
    // its dialog receives the mode and disables its own fields.
    if (mode_ == kModeView)
        disableRange(30102, 30344, {kCsClose, kCsCadPrograms});
}

// List actions change the record in memory straight away, and the library sees them only when save
// stores it. Cases that leave the switch by break refresh the buttons at the end; the check boxes
// do so through applyEnabling.
void ClientSettingsDialog::onCommand(UINT id)
{
    ClientCfg& c = *client();
    switch (id) {
    case kCsViewAdd: addChosen(true); break;
    case kCsViewRemove: removeChosen(true); break;
    case kCsSearchAdd: addChosen(false); break;
    case kCsSearchRemove: removeChosen(false); break;
    case kAppAdd: addAppSetting(); break;
    case kAppRemove: removeAppSetting(); break;
    case kCsFolderSet:
        for (int row : control(kCsFolders)->selectedItems()) {
            ClientOptionEntry& e = c.options[row];
            putField(e.achText, itemText(kCsFolderPath).substr(0, 255));
            // Only the bits shown for the row are replaced. With flags 0xD, "Ask each time"
            // checked and the other boxes clear, the first row gives (0xD & ~0x7) | 0x2 = 0xA.
            // Another row has mask 0x3 and gives 0xE, keeping bit 2.
            DWORD mask = 3u | (row == 0 ? 4u : 0u);
            DWORD bits = (isChecked(kCsFolderBit0) == 1 ? 1u : 0u) | (isChecked(kCsFolderBit1) == 1 ? 2u : 0u) |
                         (row == 0 && isChecked(kCsFolderBit2) == 1 ? 4u : 0u);
            e.dwFlags = (e.dwFlags & ~mask) | bits;
        }
        writeFolderRows();
        break;
    case kCsProgramAdd: {
        const std::string extension = trimmed(itemText(kCsExtension));
        const bool registered = isChecked(kCsRegistered) == 1;
        const std::string path = itemText(kCsProgramPath);
        // An entry needs an extension, and a path unless the registered program is used. Without
        // them nothing is added and the fields stay as typed.
        if (extension.empty() || (!registered && path.empty()))
            break;
        ClientToolEntry e{};
        putField(e.achName, extension.substr(0, 20));
        if (!registered)
            putField(e.achText1, path);
        putField(e.achText2, itemText(kCsParameters));
        // Bit 0 marks the registered program and bits 1 to 3 hold the operation, so editing with
        // the registered program gives 1 | (1 << 1) = 3. The path stays empty for a registered
        // program.
        e.dwFlags = (registered ? 1u : 0u) | ((selectedData(kCsOperation, 0) & 0x7) << 1);
        if (putProgramEntry(c.tools, kProgramMax, e, false) >= 0)
            writeProgramRows();
        break;
    }
    case kCsProgramRemove: {
        std::vector<int> selected = control(kCsPrograms)->selectedItems();
        // Highest row first, because each removal moves the later entries up by one.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            removeProgramEntry(c.tools, kProgramMax, *it);
        writeProgramRows();
        break;
    }
    case kCsProgramBrowse: browseProgram(*this, kCsProgramPath); return;
    case kCsViewerBrowse: browseProgram(*this, kCsViewerPath); return;
    case kCsCadPrograms: {
        // The dialog gets the record's own table by reference and writes to it when it is closed
        // with OK.
        CadProgramsDialog cad(c.extraTools, mode_);
        cad.doModal(handle());
        break;
    }
    case kCsCmdOption:
    case 30262:
    case 30268:
    case 30272:
    case kCsRegistered:
    case kCsViewerByPath:
    case kCsViewerRegistered: applyEnabling(); return;
    default: EditorDialog::onCommand(id); return;
    }
    updateButtons();
}

// Keeps the page, the folder fields, the setting choices and the edits next to the spins in step
// with what the user changes. The event goes on to the base class in every case.
void ClientSettingsDialog::onEvent(const plat::ControlEvent& e)
{
    if (e.kind == plat::ControlEvent::kSelectionChanged) {
        if (e.controlId == kCsTabs)
            showPage();
        else if (e.controlId == kCsFolders)
            showFolder();
        else if (e.controlId == kAppType)
            fillAppSettings();
        else
            updateButtons();
    } else if (e.kind == plat::ControlEvent::kValueChanged) {
        // The edit shows documents and not the spin's position: position 12 appears as 300. The
        // percentage spins below need no conversion.
        if (e.controlId == kCsCmdSpin)
            setItemText(kCsCmdValue, std::to_string(commandOptionShown(control(kCsCmdSpin)->value())));
        for (int edit : kExtraEdits)
            if (e.controlId == edit + 1)
                setItemText(edit, std::to_string(control(e.controlId)->value()));
    }
    plat::Dialog::onEvent(e);
}

// Checks the name and the viewer first and then writes the controls into the record, so a refusal
// leaves the remaining fields unchanged. Bits without a control here are preserved in the flag
// words. View mode reports success without storing.
bool ClientSettingsDialog::save()
{
    if (mode_ == kModeView)
        return true;
    ClientCfg& c = *client();
    if (!takeName(kCsName, 65))
        return false;
    // The library keeps client settings only with a default viewer it can
    // write, and a viewer given by its path alone is not one: the user is
    // shown the viewer to set before anything is stored.
    if (isChecked(kCsViewerRegistered) != 1 && c.mainTool.achName[0] == '\0') {
        control(kCsTabs)->setSelection(kProgramsTab);
        showPage();
        refuse(kMsgViewerNotStorable);
        return false;
    }
    putField(c.achDescription, itemText(kCsDescription));
    c.lValue5 = static_cast<LONG>(selectedData(kCsLanguage, 0));
    putField(c.achText301, trimmed(itemText(kCsDatePicture)).substr(0, 64));
    putField(c.achText304, trimmed(itemText(kCsTimePicture)).substr(0, 64));
    putField(c.achText302, chosenName(kCsErrorMessages, kNoMessages));
    putField(c.achText303, chosenName(kCsStatusMessages, kNoMessages));
    char* menus[9] = {c.achText40, c.achText41, c.achText42, c.achText47, c.achText48,
                      c.achText45, c.achText46, c.achText43, c.achText44};
    for (int i = 0; i < 9; ++i)
        putField(menus[i], 65, chosenName(kMenuCombos[i], kNoMenu));
    // One radio of each pair is enough, since the other is its opposite. The pairs of control and
    // bit must agree with the ones load uses.
    const std::pair<int, int> menuBits[] = {{30135, 0}, {30158, 1}, {30138, 2}, {30156, 3}};
    for (const auto& [check, bit] : menuBits)
        c.dwFlags = (c.dwFlags & ~(1u << bit)) | (isChecked(check) == 1 ? 1u << bit : 0u);
    putField(c.achText80, 65, chosenName(kCsDefaultView, kNoView));
    putField(c.achText90, 65, chosenName(kCsDefaultSearch, kNoSearch));
    c.dwFlags5 = (c.dwFlags5 & ~3u) | (isChecked(30240) == 1 ? 1u : 0u) | (isChecked(30242) == 1 ? 2u : 0u);
    for (int bit = 0; bit < 6; ++bit)
        c.dwFlags4 = (c.dwFlags4 & ~(1u << bit)) | (isChecked(kExtraChecks[bit]) == 1 ? 1u << bit : 0u);
    LONG* values[3] = {&c.lValue2, &c.lValue3, &c.lValue4};
    for (int i = 0; i < 3; ++i)
        *values[i] = storedExtraValue(numberOf(kExtraEdits[i]));
    // The old field is cleared at its place before the new value goes in. With a word of 0x1FF and
    // value 0 in combo 30285, the mask 0x7 << 2 is 0x1C and 0x1E3 remains. A combo without a
    // selection stores 0.
    for (const Choice& ch : kChoices)
        c.dwFlags3 = (c.dwFlags3 & ~(ch.mask << ch.shift)) | ((selectedData(ch.combo, 0) & ch.mask) << ch.shift);
    if (lib_->session.hdr.libType == vyxLibTypeHoldfastMgr) {
        putField(c.achText148, chosenName(kKind6Lists, kNoValueList));
        putField(c.achText149, chosenName(kKind7Lists, kNoValueList));
    }
    c.dwFlags2 = (c.dwFlags2 & ~1u) | (isChecked(kCsCmdOption) == 1 ? 1u : 0u);
    c.lValue1 = storedCommandOption(numberOf(kCsCmdValue));
    ClientToolEntry& viewer = c.mainTool;
    const bool registered = isChecked(kCsViewerRegistered) == 1;
    viewer.dwFlags = (viewer.dwFlags & ~1u) | (registered ? 1u : 0u);
    // With the registered viewer chosen, the path in the record is kept and not overwritten by the
    // edit.
    if (!registered)
        putField(viewer.achText1, itemText(kCsViewerPath));
    putField(viewer.achText2, itemText(kCsViewerParameters));
    c.dwFlags6 = (c.dwFlags6 & ~1u) | (isChecked(kCsGeneralFlag) == 1 ? 1u : 0u);
    c.lText81Count = control(kCsViews)->itemCount();
    return store();
}

// ---- The CAD programs dialog ----------------------------------------------------------------

CadProgramsDialog::CadProgramsDialog(ClientToolEntry (&entries)[kClientExtraToolCount], LONG mode)
    : plat::Dialog(cadTemplate(), areaResources()), entries_(entries), mode_(mode)
{
    // Editing happens on a private copy, so closing the dialog with Cancel leaves the caller's
    // table as it was.
    std::copy(std::begin(entries), std::end(entries), std::begin(edited_));
}

bool CadProgramsDialog::onInitDialog()
{
    const UINT title = mode_ == kModeCopy ? 30101 : mode_ == kModeEdit ? 30102 : mode_ == kModeView ? 30103 : 30100;
    if (const std::string t = areaString(title); !t.empty())
        setTitle(t);
    plat::Control* list = control(kCadList);
    for (UINT h = 30180; h <= 30183; ++h)
        list->addColumn(areaString(h), 200);
    // The kind travels as item data, 3 for the first entry and 2 for the second, and goes from
    // there into the flags of a new entry.
    control(kCadKind)->addItem(areaString(kCadKind3), 3);
    control(kCadKind)->addItem(areaString(kCadKind2), 2);
    control(kCadKind)->setSelection(0);
    control(kCadOperation)->addItem(areaString(kViewText), 0);
    control(kCadOperation)->addItem(areaString(kEditText), 1);
    control(kCadOperation)->setSelection(0);
    setChecked(kCadRegistered, 1);
    for (int id : {kCadPath, kCadParameters})
        control(id)->setTextLimit(260);
    writeRows();
    // Runs after writeRows so that nothing enables these controls again; writeRows itself leaves
    // the enabling alone in view mode.
    if (mode_ == kModeView)
        for (int id = 30352; id <= 30365; ++id)
            enableControl(id, false);
    return true;
}

// Lists the working copy with row i for entry i, the pairing that removal needs. It also sets the
// buttons and the path fields, which is why a click on the registered box calls it although no
// entry has changed.
void CadProgramsDialog::writeRows()
{
    plat::Control* list = control(kCadList);
    list->clearItems();
    for (int i = 0; i < programEntryCount(edited_, kCadMax, true); ++i) {
        const ClientToolEntry& e = edited_[i];
        const int row = list->addItem(areaString(programCadKind(e) == 3 ? kCadKind3 : kCadKind2));
        list->setItemText(row, 1, areaString(programOperation(e) ? kEditText : kViewText));
        list->setItemText(row, 2, e.dwFlags & 1u ? areaString(kRegisteredText) : fieldText(e.achText1));
        list->setItemText(row, 3, fieldText(e.achText2));
    }
    widenColumns(list);
    if (mode_ != kModeView) {
        enableControl(kCadAdd, list->itemCount() < kCadMax);
        for (int id : {30358, int(kCadPath), int(kCadBrowse)})
            enableControl(id, isChecked(kCadRegistered) != 1);
    }
}

void CadProgramsDialog::onCommand(UINT id)
{
    if (id == kCadAdd) {
        const bool registered = isChecked(kCadRegistered) == 1;
        const std::string path = itemText(kCadPath);
        if (registered || !path.empty()) {
            ClientToolEntry e{};
            if (!registered)
                putField(e.achText1, path);
            putField(e.achText2, itemText(kCadParameters));
            // Without a selection the index would be -1, so the first item is used instead.
            const DWORD kind = control(kCadKind)->itemData(std::max(0, control(kCadKind)->selection()));
            const DWORD op = control(kCadOperation)->itemData(std::max(0, control(kCadOperation)->selection()));
            // Bit 0 marks the registered program, bits 1 to 3 the operation and bits 4 to 8 the
            // kind. Kind 3 for editing with the registered program gives 1 + 2 + 0x30 = 0x33. An
            // entry of the same kind and operation is replaced.
            e.dwFlags = (registered ? 1u : 0u) | ((op & 0x7) << 1) | ((kind & 0x1F) << 4);
            putProgramEntry(edited_, kCadMax, e, true);
        }
        writeRows();
    } else if (id == kCadRemove) {
        std::vector<int> selected = control(kCadList)->selectedItems();
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            removeProgramEntry(edited_, kCadMax, *it);
        writeRows();
    } else if (id == kCadRegistered) {
        writeRows();
    } else if (id == kCadBrowse) {
        browseProgram(*this, kCadPath);
    } else if (id == kCadOk) {
        onOK();
    } else {
        plat::Dialog::onCommand(id);
    }
}

// Copies the whole working table back over the caller's. This changes the record in memory; the
// library gets it when the settings dialog itself is saved.
void CadProgramsDialog::onOK()
{
    if (mode_ != kModeView)
        std::copy(std::begin(edited_), std::end(edited_), std::begin(entries_));
    endDialog(plat::IDOK);
}

// Page nodes take no commands. The others go through the shared command handling, with a function
// that opens this dialog on a client settings record.
int clientSettingsCommand(CfgNode**, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)
{
    if (node->nodeType == kNodeClientSettingsPage)
        return 0;
    return editorFamilyCommand(tree, node, command, kNodeClientSettings,
                               [](ClientLib* lib, CfgNode* n, LONG mode, plat::HWND owner) {
                                   return runRecordEditor<ClientCfg, ClientSettingsDialog>(lib, n, mode, owner,
                                                                                           vyxDmObjTypeClientCfg);
                               },
                               false);
}

} // namespace cfgtw

namespace cfgtw {

// Opens two kinds of node: a stored setting gets its group and user folders, and the settings
// folder gets its settings. The default settings have no children.
void clientSettingsExpand(CfgNode* node)
{
    if (node->nodeType == kNodeClientSetting) {
        if (isDefaultSettings(vyxcfgNodeName(node)))
            return;
        CfgNode groups = linkFolderNode(kNodeGroups, 31202, 13, vyxDmObjTypeGroupCfg, true);
        vyxcfgutil_cfgobjAddToList(&groups, node);
        CfgNode users = linkFolderNode(kNodeUsers, 31203, 13, vyxDmObjTypeUserCfg, true);
        vyxcfgutil_cfgobjAddToList(&users, node);
        return;
    }
    if (node->nodeType != kNodeClientSettings)
        return;
    CfgNode object{};
    object.area = kAreaApplication;
    object.nodeType = kNodeClientSetting;
    object.image = 15;
    object.openImage = 16;
    object.header.objType = vyxDmObjTypeClientCfg;
    object.stored = 1;
    object.draggable = 1;
    object.hasChildren = 1;
    const bool underArea = adminAreaAbove(node);
    // Remembers where this call's entries begin. The default entry, if added, stands at this index
    // and the stored settings follow it, so children already there are not touched.
    const DWORD before = node->childCount;
    bool placeholder = false;
    if (!underArea && storedOwnerAbove(node) == nullptr) {
        CfgNode standard = object;
        standard.editable = 1;
        standard.hasChildren = 0;
        putField(standard.header.achName, areaString(kDefaultSettingsName, 64));
        vyxcfgutil_cfgobjAddToList(&standard, node);
        placeholder = true;
    }
    listFolderObjects(node, object);
    // A stored object of the default name takes the default entry's place;
    // under an administration area there is no default entry.
    for (DWORD i = before + (placeholder ? 1 : 0); i < node->childCount;) {
        // The child now at i is checked, and i advances only when it stays. After a deletion the
        // next child has moved to the same index.
        CfgNode* child = vyxcfgNodeChild(node, i);
        if (!isDefaultSettings(vyxcfgNodeName(child))) {
            ++i;
            continue;
        }
        if (placeholder) {
            CfgNode* standard = vyxcfgNodeChild(node, before);
            // The stored entry is copied before its node is deleted. Only the header and the
            // replica mark pass to the default entry, which keeps its own place, stays editable
            // and has no children.
            const CfgNode stored = *child;
            standard->header = stored.header;
            standard->replicated = stored.replicated;
        }
        // With a default entry in place, or under an administration area, the listed object is
        // removed. In the remaining case, below a stored owner, it stays in the list but cannot be
        // opened further.
        if (placeholder || underArea)
            vyxcfgutil_cfgobjDeleteFromList(i, vyxcfgNodeChildList(node));
        else
            child->hasChildren = 0, ++i;
    }
}

} // namespace cfgtw
